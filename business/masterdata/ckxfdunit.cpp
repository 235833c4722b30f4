/*
 * Enters a card use: each item line is set against the holder's remaining balance, and what the
 * balance does not cover is charged in cash. A new holder, a picked item or a changed quantity
 * leads to RecalcCashAmount, which derives the row's JE from SL, KYSL and DJ. On saving, the lines
 * are checked, the cash quantity of each is stored in CZSL and the received amount is compared
 * with the total. SubmitDocument then builds the packet from the grid, so CZSL must have been
 * written before it runs.
 */
#include "ckxfdunit.h"

#include "banbenmanage.h"
#include "cardkinds.h"
#include "cardrules.h"
#include "dataunit.h"
#include "httpcomm.h"
#include "pubfunutil.h"
#include "qorexgrid.h"
#include "qorfindedit.h"
#include "rights.h"
#include "textfmt.h"
#include "tradegrid.h"
#include "tradesteps.h"

#include <QEvent>
#include <QLabel>
#include <QPushButton>

namespace {
const QString kKxTip = QStringLiteral("消息");

// A cell read as a whole number; text that is not one counts 0.
long long wholeOrZero(const QString &Text)
{
    // toLongLong takes the whole text or nothing: "3" gives 3, while "2.5" and an empty cell give
    // 0.
    bool ok = false;
    const long long v = Text.trimmed().toLongLong(&ok);
    return ok ? v : 0;
}
} // namespace

TCKXFDForm::TCKXFDForm(QWidget *parent) : TCardDocForm(CardUseKind(), parent)
{
    // DJ and CZSL ride along with ML_ID without a caption: the price that RecalcCashAmount
    // multiplies by, and the cash quantity written just before posting.
    setupCardGrid({"HH", "MC", "DW", "KYSL", "SL", "JE"},
                  {QStringLiteral("行号"), QStringLiteral("消费项目名称"), QStringLiteral("项目单位"),
                   QStringLiteral("可用数量"), QStringLiteral("消费数量"), QStringLiteral("收现金额")},
                  {48, 260, 90, 110, 110, 110}, {QStringLiteral("DW"), QStringLiteral("KYSL")},
                  {QStringLiteral("ML_ID"), QStringLiteral("DJ"), QStringLiteral("CZSL")});
    // the received amount is the one money edit of the footer
    QorLabeledEditSSJE = QorLabeledSSJE;
    QorLabeledEditSSJE->EditLabel()->setText(QStringLiteral("实收金额"));
    QorLabeledEditSSJE->show();
    QorLabeledEditSSJE->EditLabel()->show();
    // Lets eventFilter see a double-click on the label as well, which copies the JE total into the
    // edit.
    QorLabeledEditSSJE->EditLabel()->installEventFilter(this);
    // Detaches any handler the base class put on this edit; the save handler reads the amount when
    // it needs it.
    QorLabeledSSJE->OnChange = nullptr;
    TQorExGrid *g = QorExGrid1;
    g->OnColumnJJS = [this](QObject *, int, int Row) { RecalcCashAmount(Row); };
    // The handler already in place is kept and called first, since assigning CellValueChange
    // replaces it.
    auto typed = g->CellValueChange;
    g->CellValueChange = [this, g, typed](QObject *s, int c, int row) {
        if (typed)
            typed(s, c, row);
        // Restricted to SL on purpose: RecalcCashAmount writes JE, so reacting to JE as well would
        // overwrite an amount typed by hand.
        if (g->Column(c) && g->Column(c)->ColName == QLatin1String("SL"))
            RecalcCashAmount(row);
    };
    g->OnSelectCell = [this](TCustomExGrid *, int c, int r, bool &can) { selectCell(c, r, can); };
    g->NewKeyDown = [this, g](QObject *, int &key, Qt::KeyboardModifiers) {
        const bool enter = key == Qt::Key_Return || key == Qt::Key_Enter;
        // Enter in JE jumps to the item name of the next row, if there is one; on the last row the
        // key passes through unchanged. Setting key to 0 marks it as handled.
        if (enter && g->Column(g->Col()) && g->Column(g->Col())->ColName == QLatin1String("JE") &&
            g->Row() + 1 < g->RowCount()) {
            g->FocusCell(g->IndexOfColName(QStringLiteral("MC")), g->Row() + 1);
            key = 0;
        } else if (key == Qt::Key_Up && g->Row() == 1) {
            // Row 1 is the first data row, below the captions, so Up leaves the grid for the
            // salesman edit.
            QorLabeledYWY->setFocus();
            key = 0;
        }
    };
}

void TCKXFDForm::ShowStep()
{
    TCardDocForm::ShowStep();
    QorLabeledWLDW->SetHint(QStringLiteral("输入姓名、") + ShopOptions.CardKeyCaption +
                            QStringLiteral("、手机号关键字"));
    // The balance comes from the server, and a typed value would falsify the cash amount computed
    // from it.
    QorExGrid1->SetColEditReadOnly(QStringLiteral("KYSL"), true);
}

bool TCKXFDForm::eventFilter(QObject *o, QEvent *e)
{
    // Takes over the JE total as the received amount unless the edit is read-only. The event is
    // swallowed either way, so the edit's own double-click selection does not happen.
    if ((o == QorLabeledEditSSJE || o == QorLabeledEditSSJE->EditLabel()) && e->type() == QEvent::MouseButtonDblClick) {
        if (!QorLabeledEditSSJE->isReadOnly())
            QorLabeledEditSSJE->setText(QorExGrid1->GetSumText(QStringLiteral("JE")));
        return true;
    }
    return TCardDocForm::eventFilter(o, e);
}

QString TCKXFDForm::LoadItemBalance(int HolderId, int ItemId)
{
    // An item picked before the holder gets an empty balance here; RefreshBalances asks for it
    // once a holder is known.
    if (HolderId <= 0 || ItemId <= 0)
        return {};
    // a request that failed is not "no movements": charging the whole use in cash would be wrong
    return QueryValueDef(CardRules::ItemBalanceSql(ItemId, HolderId), CardRules::BalanceFailed);
}

void TCKXFDForm::RecalcCashAmount(int Row)
{
    TQorExGrid *g = QorExGrid1;
    // Row 0 holds the captions, and a row without an item id has no price to work with, so its JE
    // stays untouched.
    if (Row < 1 || g->GetCellInt(QStringLiteral("ML_ID"), Row) <= 0)
        return;
    const double sl = TradeGrid::Num(g->GetCell(QStringLiteral("SL"), Row));
    const double kysl = TradeGrid::Num(g->GetCell(QStringLiteral("KYSL"), Row));
    const double dj = TradeGrid::Num(g->GetCell(QStringLiteral("DJ"), Row));
    // Replaces whatever JE held. With 5 used, 3 still on the card and a price of 20, 2 uses remain
    // to be paid, giving 40.
    g->SetCell(QStringLiteral("JE"), Row, TextFmt::floatToStr(CardRules::CashAmount(sl, kysl, dj)));
}

void TCKXFDForm::RefreshBalances(int HolderId)
{
    TQorExGrid *g = QorExGrid1;
    // Sends one request for each row that has an item, then recomputes that row, since a balance
    // of another holder would give a wrong cash amount.
    for (int r = 1; r < g->RowCount(); ++r) {
        const int item = g->GetCellInt(QStringLiteral("ML_ID"), r);
        if (item <= 0)
            continue;
        g->SetCell(QStringLiteral("KYSL"), r, LoadItemBalance(HolderId, item));
        RecalcCashAmount(r);
    }
}

void TCKXFDForm::HolderChanged()
{
    // With a Tag of 0 the balances come back empty, so those of the previous holder do not linger.
    RefreshBalances(QorLabeledWLDW->Tag());
}

void TCKXFDForm::ItemPicked(int Row, int Id, const QString &Name, const QString &Unit, double Price)
{
    TQorExGrid *g = QorExGrid1;
    g->SetCell(QStringLiteral("MC"), Row, Name);
    g->SetCell(QStringLiteral("ML_ID"), Row, QString::number(Id));
    g->SetCell(QStringLiteral("DW"), Row, Unit);
    g->SetCell(QStringLiteral("DJ"), Row, TextFmt::floatToStr(Price));
    // ML_ID, DJ and KYSL must be in the row before the amount is computed: RecalcCashAmount reads
    // all three and skips a row without an item id.
    g->SetCell(QStringLiteral("KYSL"), Row, LoadItemBalance(QorLabeledWLDW->Tag(), Id));
    g->SetCell(QStringLiteral("SL"), Row, QStringLiteral("1"));
    // Called directly, so the amount is right whether or not SetCell raises CellValueChange for
    // the SL above.
    RecalcCashAmount(Row);
    g->FocusCell(g->IndexOfColName(QStringLiteral("SL")), Row);
}

// Nothing to pay in cash when the balance covers the use: the amount cell is then not edited.
void TCKXFDForm::selectCell(int ACol, int ARow, bool &)
{
    TQorExGrid *g = QorExGrid1;
    const TGridCol *c = g->Column(ACol);
    // Acts on JE cells of data rows only, and not while the post button is disabled.
    if (!c || c->ColName != QLatin1String("JE") || ARow < 1 || !SpeedButtonPOST->isEnabled())
        return;
    const long long item = wholeOrZero(g->GetCell(QStringLiteral("ML_ID"), ARow));
    const long long kysl = wholeOrZero(g->GetCell(QStringLiteral("KYSL"), ARow));
    const long long sl = wholeOrZero(g->GetCell(QStringLiteral("SL"), ARow));
    // A balance of 3 covers a use of 2 or 3 but not of 5. Requiring KYSL above 0 keeps a row with
    // neither balance nor quantity from counting as covered.
    const bool covered = item > 0 && kysl > 0 && kysl >= sl;
    if (covered)
        ShowPointTip(g->CellCenter(ACol, ARow), QStringLiteral("充值余额足够,不必输入收现金额!"), kKxTip);
    // The lock applies to the whole column, not to one cell, so it has to be set anew at each
    // selection; moving on to an uncovered row opens JE again.
    g->SetColEditReadOnly(QStringLiteral("JE"), covered);
}

void TCKXFDForm::SpeedButtonPOSTClick()
{
    TradeSteps::SaveAttempt attempt(SpeedButtonPOST, HasRight(this, QStringLiteral("保存")),
                                    QStringLiteral("您未获得保存权限"), m_saving);
    if (!attempt.Started())
        return;
    if (QorLabeledWLDW->text().trimmed().isEmpty() || QorLabeledWLDW->Tag() <= 0) {
        ShowEditTip(QorLabeledWLDW, QStringLiteral("请输入持卡人"), kKxTip);
        return;
    }
    if (QorLabeledYWY->text().trimmed().isEmpty()) {
        ShowEditTip(QorLabeledYWY, QStringLiteral("请输入业务员"), kKxTip);
        return;
    }
    TQorExGrid *g = QorExGrid1;
    QList<CardRules::EntryLine> lines;
    for (int r : TradeGrid::EnteredRows(*g))
        lines << CardRules::EntryLine{r,
                                      g->GetCell(QStringLiteral("MC"), r),
                                      g->GetCell(QStringLiteral("ML_ID"), r),
                                      g->GetCell(QStringLiteral("SL"), r),
                                      g->GetCell(QStringLiteral("JE"), r),
                                      g->GetCell(QStringLiteral("KYSL"), r)};
    // The entries carry KYSL, so the check can judge the quantity against the balance. As in the
    // top-up, a Row of 0 or below concerns the whole grid.
    if (const CardRules::Refusal no = CardRules::CheckUse(lines)) {
        if (no.Row > 0) {
            const int c = g->IndexOfColName(no.Column);
            ShowPointTip(g->CellCenter(c, no.Row), no.Tip, kKxTip);
        } else {
            ShowControlTip(g, no.Tip, kKxTip);
        }
        return;
    }
    // Stores the part of each use that is paid in cash, for example 2 of 5 when 3 are left. It is
    // done after the checks and before SubmitDocument, which reads CZSL from the grid.
    for (const CardRules::EntryLine &l : lines)
        g->SetCell(QStringLiteral("CZSL"), l.Row,
                   TextFmt::floatToStr(CardRules::CashQuantity(TradeGrid::Num(l.SL), TradeGrid::Num(l.KYSL))));
    const double cash = Total();
    const double received = TradeGrid::Num(QorLabeledEditSSJE->text());
    // The tolerance absorbs rounding: against a total of 40, 39.99995 passes and 39.99 is refused.
    // Written as a negated comparison, it also refuses a value that is not a number.
    if (!(received >= cash - 0.0001)) {
        ShowEditTip(QorLabeledEditSSJE, QStringLiteral("实收金额低于消费金额!"), kKxTip);
        return;
    }
    if (LabeledZY->text().isEmpty())
        LabeledZY->setText(QStringLiteral("【%1】消费了【%2】等项目").arg(QorLabeledWLDW->text(), lines.first().MC));
    DocDate = TextFmt::dateToInt(QorDatePicker1->date());
    if (CheckFirstBizDate(DocDate))
        return;
    DocNo = K.Prefix + QString::number(DocDate);
    if (!SubmitDocument())
        return;
    attempt.Saved();
    // Reached only after a successful post, so a repeated try after a failure keeps the PGUID it
    // had.
    PGUID = TDataForm::NewGuid();
    SetModified(false);
}

bool TCKXFDForm::SubmitDocument()
{
    TQorExGrid *g = QorExGrid1;
    CardRules::Header h;
    h.Stem = DocNo;
    h.Holder = HolderName;
    h.HolderId = QorLabeledWLDW->Tag();
    h.Salesman = QorLabeledYWY->text();
    h.SalesmanId = QorLabeledYWY->Tag();
    h.Memo = LabeledZY->text();
    h.Date = DocDate;
    h.Maker = DataForm ? DataForm->UserName : QString();
    h.MakerId = DataForm ? DataForm->UserIdText : QString();
    QList<CardRules::Line> lines;
    // The same EnteredRows selection as in the save handler, so the rows sent are those whose CZSL
    // was just written.
    for (int r : TradeGrid::EnteredRows(*g))
        lines << CardRules::Line{g->GetCell(QStringLiteral("MC"), r),
                                 g->GetCell(QStringLiteral("DW"), r),
                                 TradeGrid::Num(g->GetCell(QStringLiteral("SL"), r)),
                                 TradeGrid::Num(g->GetCell(QStringLiteral("JE"), r)),
                                 g->GetCellInt(QStringLiteral("ML_ID"), r),
                                 TradeGrid::Num(g->GetCell(QStringLiteral("CZSL"), r))};
    // The true marks a use, whose lines carry the cash quantity as their last value.
    return PostCard(CardRules::Packet(true, h, lines));
}
