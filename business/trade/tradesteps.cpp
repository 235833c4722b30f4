/*
 * Holds the steps that the goods document forms share when saving and listing. On a save,
 * SaveAttempt blocks a second run, EnteredLines yields the rows, and the checks that follow take
 * those rows; a check that returns false has already shown its tip or question, so the caller only
 * has to stop. The footer functions keep change and arrears in one edit whose caption tells which
 * of the two it holds. For lists, FillList queries and fills the grid, and ReverseRow later
 * changes a row and the totals in place.
 */
#include "tradesteps.h"

#include "dataunit.h"
#include "dialogs.h"
#include "docpacket.h"
#include "httpcomm.h"
#include "inifile.h"
#include "msgeditunit.h"
#include "myxml.h"
#include "pubfunutil.h"
#include "pubvarunit.h"
#include "qorexgrid.h"
#include "qorfindedit.h"
#include "qorjcunit.h"
#include "textfmt.h"
#include "tradeedits.h"
#include "tradegrid.h"
#include "tradesql.h"

#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <cmath>

namespace TradeSteps {

namespace {
const QString kTitle = QStringLiteral("消息");
// These two captions are also state: ShowBalance writes them and ArrearsAccepted finds the arrears
// by comparing the caption, so both must use the same constant.
const QString kChange = QStringLiteral("找回金额");
const QString kArrears = QStringLiteral("本单欠款");
} // namespace

void FillAccounts(TMsgComboBox *Combo)
{
    Combo->clear();
    for (const auto &a : PubVar::AccountList())
        Combo->addItem(a.first, a.second);
    if (Combo->count() > 0)
        Combo->setCurrentIndex(0);
}

// Busy is kept by reference, so the caller's flag has to outlive this object. The destructor
// undoes the lock, which makes the object's scope the length of the save.
SaveAttempt::SaveAttempt(QPushButton *Button, bool Allowed, const QString &RefusedTip, bool &Busy)
    : m_button(Button), m_busy(Busy)
{
    if (!Allowed) {
        ShowControlTip(Button, RefusedTip, kTitle);
        return;
    }
    // A second save started while the first still runs ends here without a tip. m_started stays
    // false, so its destructor leaves the flag and the button to the first one.
    if (m_busy)
        return;
    m_busy = true;
    m_started = true;
    m_button->setEnabled(false);
}

SaveAttempt::~SaveAttempt()
{
    if (!m_started)
        return;
    m_busy = false;
    // The button comes back only when the save didn't go through, whichever way the scope was
    // left. After a save it stays disabled, so the same document isn't sent twice.
    if (!m_saved)
        m_button->setEnabled(true);
}

bool HeaderNamed(TQorFindEdit *Partner, const QString &PartnerTip, TQorFindEdit *Staff)
{
    // Only the text is tested here, not whether a partner id belongs to it.
    if (Partner->text().trimmed().isEmpty()) {
        ShowEditTip(Partner, PartnerTip, kTitle);
        return false;
    }
    if (Staff->text().trimmed().isEmpty()) {
        ShowEditTip(Staff, QStringLiteral("请输入业务员"), kTitle);
        return false;
    }
    return true;
}

QList<int> EnteredLines(TQorExGrid *Grid)
{
    // a line holding what was typed or pasted but no goods item would be left out of the save
    // without a word: the clerk is shown it instead
    for (int r = 1; r < Grid->RowCount(); ++r) {
        // Row 0 is the header, so lines start at 1. A complete line is left to EnteredRows below.
        if (Grid->IsLineEntered(r))
            continue;
        for (int c = Grid->FixedCols(); c < Grid->ColCount(); ++c) {
            if (!Grid->TypableCol(c) || Grid->Cells(c, r).trimmed().isEmpty())
                continue;
            const int code = Grid->IndexOfColName(QStringLiteral("ZC_ID"));
            // The focus goes to the code cell, where the missing goods item can be entered; if
            // that column is absent or not typable, it goes to the cell that holds the stray text.
            const int at = code >= 0 && Grid->TypableCol(code) ? code : c;
            Grid->FocusCell(at, r);
            ShowPointTip(Grid->CellCenter(at, r), QStringLiteral("请输入货品信息"), kTitle);
            // An empty list means stop, here as well as for a grid without lines, and the tip has
            // been shown in both cases.
            return {};
        }
    }
    const QList<int> rows = TradeGrid::EnteredRows(*Grid);
    if (rows.isEmpty())
        ShowControlTip(Grid, QStringLiteral("请输入货品信息"), kTitle);
    return rows;
}

bool RequiredFilled(TQorExGrid *Grid, const QList<int> &Rows)
{
    for (int r : Rows) {
        const QString cap = TradeGrid::FirstEmptyRequired(*Grid, r);
        if (cap.isEmpty())
            continue;
        // at the line that lacks it, not the one the clerk happens to be on
        const int empty = Grid->IndexOfColName(TradeGrid::FirstEmptyRequiredCol(*Grid, r));
        const int code = Grid->IndexOfColName(QStringLiteral("ZC_ID"));
        // A required column the clerk can't type in is filled by way of the goods item, so the
        // focus goes to the code cell instead. If neither column exists, the tip appears at the
        // grid as a whole.
        const int at = Grid->TypableCol(empty) || code < 0 ? empty : code;
        if (at >= 0) {
            Grid->FocusCell(at, r);
            ShowPointTip(Grid->CellCenter(at, r), QStringLiteral("请输入【%1】").arg(cap), kTitle);
        } else {
            ShowControlTip(Grid, QStringLiteral("请输入【%1】").arg(cap), kTitle);
        }
        return false;
    }
    return true;
}

bool CodesAgree(TQorExGrid *Grid, const QList<int> &Rows, bool MayCreate)
{
    const int c = Grid->IndexOfColName(QStringLiteral("ZC_ID"));
    if (!DataForm || c < 0)
        return true;
    // a count of 0 refuses; a failed answer other than no server leaves the judgement to the
    // server's own check
    bool silent = false;
    const auto none = [&silent](const QString &Sql) {
        // Only the text 0 counts as none. A failed query doesn't answer 0, so it raises no tip
        // about the code.
        const bool zero = DataForm->QueryScalar(Sql).trimmed() == QLatin1String("0");
        silent = !ServerAnswered();
        return zero;
    };
    for (int r : Rows) {
        const QString code = Grid->GetCell(QStringLiteral("ZC_ID"), r).trimmed();
        const int goods = Grid->GetCellInt(QStringLiteral("ML_ID"), r);
        QString tip;
        // A line with a goods id must show a code of that very item, which catches a code changed
        // after the item was taken. An empty code is checked too and passes for an item without
        // one.
        if (goods != 0) {
            if (none(TradeSql::GoodsCarriesCode(goods, code)))
                tip = QStringLiteral("代码【%1】不是货品【%2】的代码")
                          .arg(code, Grid->GetCell(QStringLiteral("ZC_MC"), r).trimmed());
        } else if (!code.isEmpty() && !MayCreate && none(TradeSql::GoodsWithCode(code))) {
            // Reached only for a code without goods id when MayCreate is false; with MayCreate an
            // unknown code is let through.
            tip = QStringLiteral("没有代码为【%1】的货品").arg(code);
        }
        // ServerAnswered has already shown its message, so the check ends without a second tip and
        // without asking for the remaining lines.
        if (silent)
            return false;
        if (!tip.isEmpty()) {
            Grid->FocusCell(c, r);
            ShowPointTip(Grid->CellCenter(c, r), tip, kTitle);
            return false;
        }
    }
    return true;
}

bool ServerAnswered()
{
    // An answer that reports an error still counts as an answer; only a failed query together with
    // an unreachable server or a timeout gives false.
    if (!DataForm || !DataForm->LastQueryFailed || !(LastRequestUnreachable() || LastRequestTimedOut()))
        return true;
    Dialogs::messageBox(SubmitErrorText(), kTitle, Dialogs::IconError);
    return false;
}

bool ZeroPriceAccepted(TQorExGrid *Grid, const QList<int> &Rows)
{
    // The first line with price zero asks, and the reply stands for all lines, so the clerk sees
    // one question at most.
    for (int r : Rows)
        if (TradeGrid::Num(Grid->GetCell(QStringLiteral("YDJ"), r)) == 0)
            return TradeEdits::AskOk(
                QStringLiteral("货品的单价有为零的情况，【取消】返回进行修改，【确定】继续保存！"));
    return true;
}

bool BelowCostAccepted(TQorExGrid *Grid, const QList<int> &Rows)
{
    // Compares the net price DJ, after discount, with the cost CKJ. Only the first line below cost
    // is named, and its reply decides for the rest.
    for (int r : Rows)
        if (TradeGrid::Num(Grid->GetCell(QStringLiteral("DJ"), r)) <
            TradeGrid::Num(Grid->GetCell(QStringLiteral("CKJ"), r)))
            return TradeEdits::AskOk(QStringLiteral("【%1】低于成本价，【取消】返回进行修改，【确定】继续保存！")
                                         .arg(TradeGrid::LineName(*Grid, r)));
    return true;
}

bool DiscountAccepted(QLineEdit *Edit)
{
    double rate = 100;
    if (DocPacket::DiscountRate(Edit->text(), rate))
        return true;
    ShowEditTip(Edit, QStringLiteral("整单折扣须为0到100之间的数字"), kTitle);
    return false;
}

bool FooterAmountAccepted(QLineEdit *Edit, const QString &Caption)
{
    const QString t = Edit->text().trimmed();
    if (t.isEmpty())
        return true;
    bool ok = false;
    const double v = t.toDouble(&ok);
    if (ok && std::isfinite(v) && std::llabs(TextFmt::toCents(v)) <= TextFmt::toCents(TradeGrid::MaxBillTotal))
        return true;
    ShowEditTip(Edit,
                ok ? QStringLiteral("【%1】不能超过%2").arg(Caption, TextFmt::fixed(TradeGrid::MaxBillTotal, 2))
                   : QStringLiteral("请在【%1】输入正确的数字").arg(Caption),
                kTitle);
    return false;
}

bool ArrearsAccepted(const TQorLabeledEdit *Balance)
{
    // Under the change caption BalanceUnder gives 0, so the question comes up only for real
    // arrears.
    return BalanceUnder(Balance, kArrears) <= 0 ||
           TradeEdits::AskOk(QStringLiteral("本单有欠款，【取消】返回进行修改，【确定】继续保存！"));
}

qint64 WholePoints(double Points)
{
    // Rounding to six decimals first removes binary noise before the fraction is cut: 0.29 * 100
    // is stored as 28.999999999999996 and would lose a point, but here it gives 29. A true 28.9
    // still gives 28.
    return qint64(std::trunc(std::round(Points * 1e6) / 1e6));
}

int PointsOf(double Amount)
{
    return int(WholePoints(PointsRate * Amount));
}

bool WriteMemberPoints(int PartnerId, double Receivable, const QString &DocNo, int FX, const QString &Note)
{
    return DataForm && DataForm->ExecSql(TradeSql::MemberPoints(PartnerId, PointsOf(Receivable), DocNo, FX, Note));
}

void FollowUpFailed(const QStringList &What)
{
    // Callers can pass their list of failed follow-ups unconditionally; an empty one shows
    // nothing.
    if (What.isEmpty())
        return;
    Dialogs::messageBox(QStringLiteral("单据已保存，但%1未能写入，请核对！").arg(What.join(QStringLiteral("、"))),
                        kTitle, Dialogs::IconWarning);
}

void ShowBalance(TQorLabeledEdit *Balance, double Received, double Receivable)
{
    // in cents, so 341.15 taken for 341.15 due leaves 0.00
    const qint64 x = TextFmt::toCents(Received) - TextFmt::toCents(Receivable);
    // The edit shows the amount without sign and the caption carries the direction. 100 received
    // for 341.15 gives 10000 - 34115 = -24115 cents, shown as 241.15 under 本单欠款; an exact payment
    // shows 0 as change.
    Balance->setText(TextFmt::moneyText(double(x >= 0 ? x : -x) / 100));
    Balance->EditLabel()->setText(x >= 0 ? kChange : kArrears);
}

double BalanceUnder(const TQorLabeledEdit *Balance, const QString &Caption)
{
    // 0 can mean a zero balance or one shown under the other caption.
    return Balance->EditLabel()->text() == Caption ? TradeGrid::Num(Balance->text()) : 0;
}

void ShowPartnerBalanceIn(TQorLabeledEdit *Edit, int PartnerId)
{
    QString label, value;
    ShowPartnerBalance(PartnerId, label, value);
    Edit->EditLabel()->setText(label);
    Edit->setText(value);
}

bool RepriceLines(TQorExGrid *Grid, int Level)
{
    bool any = false;
    for (int r = 1; r < Grid->RowCount(); ++r) {
        const int id = Grid->GetCellInt(QStringLiteral("ML_ID"), r);
        if (id <= 0)
            continue;
        const double price = LevelPrice(Level, id);
        // No price at this level leaves the line as it stands, price and amount included.
        if (price == 0)
            continue;
        Grid->SetCell(QStringLiteral("YDJ"), r, TextFmt::floatToStr(price));
        // ZKB is a percentage of the list price: price 200 with ZKB 90 gives DJ 180, and SL 3
        // gives JE 540. The line's own discount survives the change of level.
        const double dj = TradeGrid::Num(Grid->GetCell(QStringLiteral("ZKB"), r)) * price / 100;
        Grid->SetCell(QStringLiteral("DJ"), r, TextFmt::floatToStr(dj));
        Grid->SetCell(QStringLiteral("JE"), r,
                      TextFmt::floatToStr(TextFmt::roundCents(TradeGrid::Num(Grid->GetCell(QStringLiteral("SL"), r)) * dj)));
        const int keep = Grid->Row();
        // CalcLine takes no row, so r is made the current row for the call and the clerk's row is
        // restored afterwards.
        Grid->FocusCell(Grid->Col(), r);
        Grid->CalcLine(Grid->JSYDJ_Col, true);
        Grid->FocusCell(Grid->Col(), keep);
        any = true;
    }
    return any;
}

bool FillFindEdit(quint8 Kind, QWidget *Control, const TMyXML &Doc, TQorFindEdit *Customer)
{
    // Kind 3 lists partners by DWMC and kind 4 staff by XM. The result is true even when Control
    // is no TQorFindEdit, since the kind itself has been dealt with.
    if (Kind == 3 || Kind == 4) {
        if (auto *e = qobject_cast<TQorFindEdit *>(Control))
            TradeEdits::FillEditList(e, Doc, Kind == 3 ? QStringLiteral("DWMC") : QStringLiteral("XM"));
        return true;
    }
    // False tells the caller that the answer is of another kind and still has to be handled.
    if (Kind != 5)
        return false;
    // A member card names one person, so a single record is taken over at once with its id. No
    // record gives a tip and the focus back to the customer, and several are offered as a list.
    const int n = Doc.RecordCount();
    if (n == 0) {
        ShowEditTip(Customer, QStringLiteral("会员卡号没有对应的会员信息,卡号可能还未录入系统"), kTitle);
        Customer->setFocus();
    } else if (n == 1) {
        TradeEdits::TakeItem(Customer, Doc.GetStr(0, QStringLiteral("DWMC"), QString()),
                             Doc.GetInt(0, QStringLiteral("ID"), 0));
    } else {
        TradeEdits::FillEditList(Customer, Doc, QStringLiteral("DWMC"));
    }
    return true;
}

void SetupListGrid(TQorExGrid *Grid, const QStringList &Hidden)
{
    // The ratios are saved before the extra columns are added. Those columns stay hidden but keep
    // values that are needed later, such as the Enabled value ReverseRow reads.
    Grid->SaveColumnRatios();
    for (const QString &n : Hidden) {
        Grid->EnsureColumn(n, Grid->ColCount());
        Grid->HideColumnByName(n);
    }
    Grid->HongChongFiledName = QStringLiteral("Enabled");
    Grid->IsFixColSumValue = true;
    Grid->SetDrawFooter(true);
    Grid->SetRowCount(50);
    Grid->SetGridReadOnly(true);
}

bool FirstListShow(TQORJCForm *Form, TQorDatePicker *From, TQorDatePicker *To, const QDate &EntryDate)
{
    // Option bit 0 marks that the list was shown before. Later calls return false and leave the
    // period the user has chosen.
    if (Form->GetOptionBit(0))
        return false;
    Form->SetOptionBit(0, true);
    From->setDate(PeriodBound(2, false, EntryDate));
    To->setDate(EntryDate);
    return true;
}

void FillDocumentList(TQorExGrid *Grid, const TMyXML &Doc, const QString &SumCols,
                      const std::function<void(int)> &Decorate)
{
    TradeGrid::FillRows(*Grid, Doc);
    // LineCount covers the rows just filled, so the blank rows below get no link texts.
    for (int r = 1; r <= Grid->LineCount; ++r)
        Decorate(r);
    // The sums weigh each amount by Enabled: 100 with 1 and 50 with 0 give 100, so reversed
    // documents don't count.
    Grid->SetProductSums(SumCols, QStringLiteral("Enabled"));
    Grid->SetGridReadOnly(true);
}

bool FillList(TQorExGrid *Grid, const QString &SQL, const QString &SumCols, const std::function<void(int)> &Decorate)
{
    TMyXML doc;
    // After a failed query FillDocumentList isn't reached, and the caller learns of it by the
    // false result.
    if (!AskFor(Grid, [&] { return QueryToDocument(doc, 1, SQL, false); }))
        return false;
    FillDocumentList(Grid, doc, SumCols, Decorate);
    return true;
}

void DecorateRow(TQorExGrid *Grid, int Row)
{
    // Anything other than 1 in Enabled, an empty cell included, shows as already reversed, the
    // same test ReverseRow makes.
    Grid->SetCell(QStringLiteral("HC"), Row,
                  Grid->GetCell(QStringLiteral("Enabled"), Row) != QLatin1String("1") ? QStringLiteral("已红冲")
                                                                                      : QStringLiteral("红冲"));
    Grid->SetCell(QStringLiteral("MX"), Row, QStringLiteral("单据"));
}

bool ReverseRow(TQorExGrid *Grid, int Row, const QString &Memo, const QString &SumCols)
{
    if (Grid->GetCell(QStringLiteral("Enabled"), Row) != QLatin1String("1")) {
        // at the cell it speaks of, wherever the mouse pointer happens to be
        const QRect cell = Grid->CellRect(Grid->IndexOfColName(QStringLiteral("HC")), Row);
        ShowPointTip(Grid->viewport()->mapToGlobal(cell.center()), QStringLiteral("单据已红冲"), kTitle);
        return false;
    }
    bool authorized = false;
    // The grid is touched only after the reversal has succeeded; on refusal or failure the row and
    // the totals stay as they were.
    if (!DataForm || !DataForm->ReverseDocument(Grid->GetCell(QStringLiteral("DJID"), Row), Memo, authorized))
        return false;
    Grid->SetCell(QStringLiteral("HC"), Row, QStringLiteral("已红冲"));
    // The row is updated in place without a new query. Enabled 0 takes it out of the sums below
    // and makes a second reversal stop at the check above.
    Grid->SetCell(QStringLiteral("Enabled"), Row, QStringLiteral("0"));
    // the totals change with the row, before the message: behind it the list shows no stale total
    Grid->SetProductSums(SumCols, QStringLiteral("Enabled"));
    Grid->update();
    Dialogs::messageBox(QStringLiteral("单据红冲成功"), kTitle, Dialogs::IconInformation);
    return true;
}

} // namespace TradeSteps
