/*
 * Takes a member's points, with some cash, in exchange for goods. Picking a member shows the
 * points available, and changed lines run through QorExGrid1JEChange, which renews LinesTotal and
 * the received amount. SpeedButtonPOSTClick checks header, lines and points and calls
 * SubmitDocument, which sends the packet, takes the final number from the reply, books the points
 * earned and reloads the stored lines. LinesTotal, PointsUsed, DocDate and DocNo pass between the
 * two as members, so SubmitDocument relies on the checks having run just before.
 */
#include "jfdhdunit.h"

#include "cardkinds.h"
#include "companyinfo.h"
#include "dataunit.h"
#include "dialogs.h"
#include "docpacket.h"
#include "httpcomm.h"
#include "immeedit.h"
#include "msgeditunit.h"
#include "pointsrules.h"
#include "pubfunutil.h"
#include "pubvarunit.h"
#include "qorexgrid.h"
#include "qorfindedit.h"
#include "rights.h"
#include "textfmt.h"
#include "tradeedits.h"
#include "tradegrid.h"
#include "tradeprint.h"
#include "tradesql.h"
#include "tradesteps.h"
#include "xpdypub.h"

#include <QLabel>
#include <QPushButton>
#include <vector>

using namespace PubVar;

namespace {
const QString kJfTip = QStringLiteral("消息");
}

TJFDHDForm::TJFDHDForm(QWidget *parent) : TDocFrameForm(PointsExchangeKind(), parent)
{
    // the exchange keeps the points, the received amount, the account and the memo
    for (TQorLabeledEdit *e : {QorLabeledZDZK, QorLabeledEditYHLT, QorLabeledYSJE, QorLabeledBDQK}) {
        e->hide();
        e->EditLabel()->hide();
    }
    QorLabeledLSQK->EditLabel()->setText(QStringLiteral("可用积分"));
    SetupLineColumns();
    QorLabeledWLDW->TagChange = [this](QObject *, qint32 tag) { ShowMemberPoints(tag); };
    QorExGrid1->OnJEChange = [this](QObject *) { QorExGrid1JEChange(); };
    QorLabeledSSJE->OnChange = nullptr;
    // Enter in the last number typed (quantity beside the attribute column, else the points)
    // starts the next line
    QorExGrid1->NewKeyDown = [this](QObject *, int &key, Qt::KeyboardModifiers) {
        TQorExGrid *g = QorExGrid1;
        const TGridCol *c = g->Column(g->Col());
        const QString last = Flags().LineAttrColumn != 0 ? QStringLiteral("SL") : QStringLiteral("JF");
        if ((key == Qt::Key_Return || key == Qt::Key_Enter) && c && c->ColName == last &&
            g->Row() + 1 < g->RowCount()) {
            // The line is calculated before the cursor leaves it. The row test in the condition
            // keeps the jump inside the grid: with 50 rows, Enter in row 48 goes to row 49, and in
            // row 49 the key is left as it is.
            g->CalcLine(g->Col(), false);
            g->FocusCell(g->IndexOfColName(QStringLiteral("ZC_ID")), g->Row() + 1);
            key = 0;
        } else if (key == Qt::Key_Up && g->Row() == 1) {
            QorLabeledYWY->setFocus();
            key = 0;
        }
    };
}

// Runs in the constructor and again just before docking, so whatever is added here must bear being
// run twice.
void TJFDHDForm::SetupLineColumns()
{
    TQorExGrid *g = QorExGrid1;
    const bool attr = Flags().LineAttrColumn != 0;
    // The five lists run in parallel with 11 entries each, so a new column needs an entry in all
    // of them. The fourth turns QT on when LineAttrColumn is set.
    g->SetupColumns({"HH", "ZC_ID", "ZC_MC", "GG", "QT", "DW", "SL", "JF", "YDJ", "JE", "SMEMO"},
                    {QStringLiteral("行号"), QStringLiteral("代码"), QStringLiteral("品名"), QStringLiteral("规格型号"),
                     Flags().LineAttrCaption, QStringLiteral("单位"), QStringLiteral("数量"),
                     QStringLiteral("所需积分"), QStringLiteral("兑换单价"), QStringLiteral("金额"),
                     QStringLiteral("备注")},
                    {48, 94, 91, 175, 60, 44, 62, 62, 62, 62, 92}, {1, 1, 1, 1, attr ? 1 : 0, 1, 1, 1, 1, 1, 1},
                    {0, 0, 0, 0, 1, 0, 0, 0, 0, 0, 0});
    g->FitColumnToSample(QStringLiteral("ZC_ID"), TradeGrid::FullBarcodeSample);
    // Hidden columns go in at the end, so the others keep their positions, and before the lookups
    // below, since ZKB and DJ are looked up there.
    for (const char *n : {"ZKB", "DJ", "ML_ID", "PID"}) {
        g->EnsureColumn(QString::fromLatin1(n), g->ColCount());
        g->HideColumnByName(QString::fromLatin1(n));
    }
    // The grid is given positions, not names, so these must be read again after a change of the
    // column order. CheckInputCol also picks the cell quoted in the automatic memo.
    g->CheckInputCol = g->ColIndexOfName(QStringLiteral("GG"));
    g->JSSL_Col = g->ColIndexOfName(QStringLiteral("SL"));
    g->JSYDJ_Col = g->ColIndexOfName(QStringLiteral("YDJ"));
    g->JSZKB_Col = g->ColIndexOfName(QStringLiteral("ZKB"));
    g->JSDJ_Col = g->ColIndexOfName(QStringLiteral("DJ"));
    g->JSJE_Col = g->ColIndexOfName(QStringLiteral("JE"));
    for (const char *n : {"SL", "JF", "JE"})
        g->ColByName(QString::fromLatin1(n))->SetDataTypePro(dpCurrency);
    for (const char *n : {"YDJ", "DJ", "ZKB"})
        g->ColByName(QString::fromLatin1(n))->SetDataTypePro(dpPrice);
    // the columns keep the kinds of the frame's layout they replace: the note sits where the
    // amount was and must not be sent as a number (an untouched note would be stored as "0")
    TGridCol *memo = g->ColByName(QStringLiteral("SMEMO"));
    memo->SetDataTypePro(dpString);
    memo->ColSumFooter = false;
    g->ColByName(QStringLiteral("JE"))->ColSumFooter = true;
    g->ColByName(QStringLiteral("JF"))->ColSumFooter = true;
    if (TGridCol *dw = g->ColByName(QStringLiteral("DW"))) {
        dw->SetControlType(ctCombo);
        dw->SetComboItems(UnitNames());
    }
    for (const char *n : {"ZC_MC", "GG"})
        g->ColByName(QString::fromLatin1(n))->SetControlType(ctButton);
    if (g->RowCount() < 50)
        g->SetRowCount(50);
}

void TJFDHDForm::QorExGrid1JEChange()
{
    // Totals comes first because LinesTotal is read right after it. The received amount is
    // overwritten with that total, whatever the edit held.
    Totals();
    QorLabeledSSJE->setText(TextFmt::floatToStr(LinesTotal));
}

void TJFDHDForm::ShowMemberPoints(int MemberId)
{
    if (MemberId == 0) {
        QorLabeledLSQK->clear();
        return;
    }
    // The query matches no row for a stopped member or a plain partner. A result of 0 is shown as
    // an empty edit, which SpeedButtonPOSTClick later reads back as a number.
    const double points =
        TradeGrid::Num(DataForm ? DataForm->QueryScalar(PointsRules::AvailablePointsSql(MemberId)) : QString());
    QorLabeledLSQK->setText(points == 0 ? QString() : TextFmt::floatToStr(points));
}

double TJFDHDForm::UnpaidAmount() const
{
    return LinesTotal - TradeGrid::Num(QorLabeledSSJE->text());
}

// A picked goods item is priced at its retail price and the user types its points next; a
// scanned one is priced 0 and the user types the exchange price.
void TJFDHDForm::fillLineFromGoods(int Row, const TGoods &G, bool Scanned)
{
    if (Row < 1)
        return;
    TQorExGrid *g = QorExGrid1;
    // The press count is taken before the fill and compared after it. If it has changed, the user
    // has pressed something meanwhile, and the cursor is not pulled to YDJ or JF.
    const int presses = g->UserPresses();
    TradeEdits::FillGoodsLine(g, Row, G, Scanned ? 0 : G.DJ, false, AttrKind);
    QorExGrid1JEChange();
    g->ListClear();
    if (g->ListBox())
        g->ListBox()->hide();
    SetModified(true);
    if (g->UserPresses() == presses)
        ClickGridCell(g, Scanned ? QStringLiteral("YDJ") : QStringLiteral("JF"), false);
}

void TJFDHDForm::SpeedButtonPOSTClick()
{
    TradeSteps::SaveAttempt attempt(SpeedButtonPOST, HasRight(this, QStringLiteral("保存")),
                                    QStringLiteral("您未获得保存权限"), m_saving);
    if (!attempt.Started())
        return;
    if (!TradeSteps::HeaderNamed(QorLabeledWLDW, K.PartnerTip, QorLabeledYWY))
        return;
    TQorExGrid *g = QorExGrid1;
    // The line under the cursor is calculated first and the totals after it, so the packet carries
    // what the grid holds now.
    g->CalcLine(g->Col(), false);
    QorExGrid1JEChange();
    const QList<int> rows = TradeSteps::EnteredLines(g);
    if (rows.isEmpty() || !TradeSteps::CodesAgree(g, rows))
        return;
    if (UnpaidAmount() > 0.005 && !TradeEdits::AskOk(QStringLiteral("收款金额低于应收金额,确定将忽略此问题!")))
        return;
    // the points are read again: another exchange may have spent them since the member was picked
    PointsUsed = TradeGrid::Num(g->GetSumText(QStringLiteral("JF")));
    // The fresh balance goes into the edit and is read back from there. With 120 points available
    // and 150 in the JF sum the post is refused; exactly 150 passes. The negated >= also refuses a
    // value that is not a number.
    ShowMemberPoints(QorLabeledWLDW->Tag());
    const double available = TradeGrid::Num(QorLabeledLSQK->text());
    if (!(available >= PointsUsed)) {
        ShowControlTip(g, QStringLiteral("积分不够!"), kJfTip);
        return;
    }
    if (LabeledZY->text().isEmpty())
        LabeledZY->setText(K.MemoFormat.arg(g->CellsByIndex(g->CheckInputCol, rows.first()), QorLabeledWLDW->text()));
    DocDate = TextFmt::dateToInt(QorDatePicker1->date());
    if (CheckFirstBizDate(DocDate))
        return;
    // This is just the stem, the prefix and the date. SubmitDocument replaces it with the number
    // from the server's reply.
    DocNo = K.Prefix + QString::number(DocDate);
    if (!SubmitDocument())
        return;
    attempt.Saved();
    // Renewed after success and not on the returns above, so posting again after a refusal sends
    // the same PGUID.
    PGUID = TDataForm::NewGuid();
    SetModified(false);
}

bool TJFDHDForm::SubmitDocument()
{
    const double received = TradeGrid::Num(QorLabeledSSJE->text());
    PointsRules::Header h;
    h.Stem = DocNo;
    h.Memo = LabeledZY->text();
    h.Date = DocDate;
    h.Branch = DataForm ? DataForm->DefaultWarehouseId : 0;
    h.Maker = DataForm ? DataForm->UserName : QString();
    h.MakerId = DataForm ? DataForm->UserIdText : QString();
    h.Member = QorLabeledWLDW->text();
    h.MemberId = QorLabeledWLDW->Tag();
    h.Salesman = QorLabeledYWY->text();
    h.SalesmanId = QorLabeledYWY->Tag();
    h.AccountId = MsgComboBox1->currentData().toInt();
    h.LinesTotal = LinesTotal;
    h.Received = received;
    h.PointsUsed = PointsUsed;
    QString reply;
    PostDocument(K.UrlFX, PointsRules::Packet(h, *QorExGrid1), PGUID, 79, reply);
    // DocNo still holds the stem here; number receives the number of the stored document. On a
    // refusal DocNo, the lines and the buttons stay as they were.
    QString number;
    if (!DocPacket::ReplyAccepted(reply, DocNo, number))
        return false;
    // the exchange is stored with its points spent; the points earned on its cash follow, and a
    // failure is told
    QStringList failed;
    // The text is empty when no cash was received, and then nothing is run or reported. A missing
    // DataForm counts as a failure, because the row was due but not written.
    const QString earned = PointsRules::PointsRowsSql(h.MemberId, received, number);
    if (!earned.isEmpty() && (!DataForm || !DataForm->ExecSql(earned)))
        failed << QStringLiteral("会员积分");
    DocNo = number;
    LabelDJH->setText(QStringLiteral("单据编号:") + number);
    LoadLines(PointsRules::SavedLinesSql(number), QorExGrid1);
    if (DataForm)
        CreateTime = DataForm->ServerNow(number);
    bsSkinSpeedButtonCancel->setText(QStringLiteral("新增(&C)"));
    SetSavedState(true);
    ShowMemberPoints(QorLabeledWLDW->Tag());
    TradeSteps::FollowUpFailed(failed);
    // True even if the earned points failed: the exchange itself is stored, and false would make
    // SpeedButtonPOSTClick treat it as unsaved.
    return true;
}

void TJFDHDForm::DelallClick()
{
    // The frame clears first; caption and points are then set for whatever member it leaves in the
    // edit. The modified flag is dropped last.
    TDocFrameForm::DelallClick();
    QorLabeledLSQK->EditLabel()->setText(QStringLiteral("可用积分"));
    ShowMemberPoints(QorLabeledWLDW->Tag());
    PointsUsed = 0;
    SetModified(false);
}

void TJFDHDForm::DelLineClick()
{
    TDocFrameForm::DelLineClick();
    QorExGrid1JEChange();
}

void TJFDHDForm::QueryDocumentList()
{
    const int from = TextFmt::dateToInt(QorDatePicker2->date()), to = TextFmt::dateToInt(QorDatePicker3->date());
    TradeSteps::FillList(QorExGrid2, PointsRules::ListSql(from, to, ImmeEdit1->Text().trimmed()), K.ListSums,
                         [this](int r) { DecorateListRow(QorExGrid2, r); });
}

void TJFDHDForm::PreparePrint()
{
    const double received = TradeGrid::Num(QorLabeledSSJE->text());
    // DocNo and CreateTime are printed as SubmitDocument left them and the lines come from the
    // grid itself, so the form must still hold the document being printed.
    TradePrint::DocPrintData d;
    d.Title = K.PrintTitle;
    d.NumberLine = QStringLiteral("单据号:") + DocNo;
    d.Date = TextFmt::dateToInt(QorDatePicker1->date());
    d.PrintTime = CreateTime;
    d.PartnerCaption = K.PartnerCaption;
    d.PartnerName = QorLabeledWLDW->text();
    d.PartnerId = QorLabeledWLDW->Tag();
    d.Summary = K.PrintSummary.arg(TextFmt::fixed(LinesTotal, 2), TextFmt::fixed(received, 2));
    d.Lines = QorExGrid1;
    d.Amount = received;
    d.Paid = received; // no signature
    d.Staff = TradePrint::StaffLine(QorLabeledYWY->text());
    TradePrint::FillDocPrinter(Printer, d);
}
