// Loss ("报损单", stock out) and overflow ("报溢单", stock in) of one branch: each line priced at
// the goods' cost on the document date when it is saved, with a responsible person per line.
#include "stockdocform.h"

#include "companyinfo.h"
#include "dataunit.h"
#include "docpacket.h"
#include "httpcomm.h"
#include "immeedit.h"
#include "msgeditunit.h"
#include "pubvarunit.h"
#include "qorexgrid.h"
#include "qorfindedit.h"
#include "rights.h"
#include "stockdocsql.h"
#include "stockkinds.h"
#include "textfmt.h"
#include "tradeedits.h"
#include "tradegrid.h"
#include "tradeprint.h"
#include "tradesteps.h"
#include "xpdypub.h"

#include <QLabel>
#include <QPushButton>
#include <QTabWidget>

using namespace PubVar;

// The prefix decides everything that differs between the two documents: it picks the frame kind
// for the base class and the settings in S, among them the direction FX, the texts and the print
// title. The columns are set up before wireLines is told to use ZRR, so that the column exists by
// then.
TLossOverflowForm::TLossOverflowForm(const QString &Prefix, QWidget *parent)
    : TStockDocForm(StockDocFrameKindOf(Prefix), parent), S(LossOverflowKind(Prefix))
{
    QorLabeledYWY->EditLabel()->setText(QStringLiteral("经管人"));
    QorLabeledYWY->SetHint(QStringLiteral("输入经管人"));
    wireBranchEdit(QorLabeledWLDW, false, QorLabeledYWY, QorLabeledYWY);
    SetupLineColumns();
    wireLines(QorExGrid1, QorLabeledYWY, QStringLiteral("ZRR"));
}

void TLossOverflowForm::SetupLineColumns()
{
    // The settings decide whether lines carry an attribute. QT is always created, so code can
    // address it by name, and gets 0 instead of 1 in the fourth list when attributes are off.
    const bool attr = Flags().LineAttrColumn != 0;
    TQorExGrid *g = QorExGrid1;
    g->SetupColumns({"HH", "ZC_ID", "ZC_MC", "GG", "QT", "DW", "SL", "ZRR", "SMEMO"},
                    {QStringLiteral("行号"), QStringLiteral("代码"), QStringLiteral("品名"), QStringLiteral("规格型号"),
                     Flags().LineAttrCaption, QStringLiteral("单位"), QStringLiteral("数量"), QStringLiteral("责任人"),
                     QStringLiteral("备注")},
                    {48, 101, 128, 183, 63, 48, 70, 80, 194}, {1, 1, 1, 1, attr ? 1 : 0, 1, 1, 1, 1},
                    {0, 0, 0, 0, 1, 0, 0, 0, 1});
    // Working columns the user does not see: the goods id that the cost query needs, and the
    // prices and amounts filled in when saving. They have to exist before the ColByName calls
    // below, whose results are mostly used without a null check.
    for (const char *n : {"ML_ID", "PID", "ZRRID", "YDJ", "ZKB", "DJ", "JE", "InFJ"}) {
        g->EnsureColumn(QString::fromLatin1(n), g->ColCount());
        g->HideColumnByName(QString::fromLatin1(n));
    }
    SetQuantityOnly(*g);
    g->ColByName(QStringLiteral("SL"))->SetDataTypePro(dpCurrency);
    g->ColByName(QStringLiteral("SL"))->ColSumFooter = true;
    for (const char *n : {"YDJ", "DJ"})
        g->ColByName(QString::fromLatin1(n))->SetDataTypePro(dpPrice);
    g->ColByName(QStringLiteral("JE"))->SetDataTypePro(dpCurrency);
    for (const char *n : {"ZC_MC", "GG", "ZRR"})
        g->ColByName(QString::fromLatin1(n))->SetControlType(ctButton);
    if (TGridCol *dw = g->ColByName(QStringLiteral("DW"))) {
        dw->SetControlType(ctCombo);
        dw->SetComboItems(UnitNames());
    }
    if (g->RowCount() < 50)
        g->SetRowCount(50);
}

void TLossOverflowForm::ShowStep()
{
    // Read before the base step runs, as that step may switch the page and the loss form has to
    // return to this one.
    const int page = RzPageControl1->currentIndex();
    TStockDocForm::ShowStep();
    // the loss form leaves the active page as it was, the overflow form shows the entry page
    if (S.FX == -1)
        RzPageControl1->setCurrentIndex(page);
    QorLabeledWLDW->setFocus();
}

// Runs the checks in order, stopping at the first that fails: right, branch, person, lines, date
// and attributes. Pricing happens between the last two. The document is sent after all have
// passed, and the attempt is marked as saved only when SubmitDocument succeeds.
void TLossOverflowForm::SpeedButtonPOSTClick()
{
    TradeSteps::SaveAttempt attempt(SpeedButtonPOST, HasRight(this, QStringLiteral("保存")),
                                    QStringLiteral("您未获得保存权限"), m_saving);
    if (!attempt.Started())
        return;
    if (QorLabeledWLDW->text().trimmed().isEmpty())
        return tip(QorLabeledWLDW, QStringLiteral("请输入单位部门"));
    // a typed branch is found by its exact name, never created: stock is not booked to no branch
    m_branchId = BranchId(QorLabeledWLDW);
    if (m_branchId == 0)
        return tip(QorLabeledWLDW, QStringLiteral("请输入单位部门"));
    if (QorLabeledYWY->text().trimmed().isEmpty())
        return tip(QorLabeledYWY, QStringLiteral("请输入经管人"));
    TQorExGrid *g = QorExGrid1;
    // With no entered line, or when CodesAgree refuses, the save ends here without a message from
    // this method.
    const QList<int> rows = TradeSteps::EnteredLines(g);
    if (rows.isEmpty() || !TradeSteps::CodesAgree(g, rows))
        return;
    // This one date is used for the first business date check, the cost lookup, the document
    // number and the packet.
    DocDate = TextFmt::dateToInt(QorDatePicker1->date());
    if (CheckFirstBizDate(DocDate))
        return;
    // every line at its cost on the document date, written before any later check can stop
    DocTotal = 0;
    // The first line's GG goes into the generated summary further down.
    const QString first = g->GetCell(QStringLiteral("GG"), rows.first());
    for (int r : rows) {
        const QString cost =
            DataForm
                ? DataForm->QueryScalar(StockDocSteps::GoodsCostSql(g->GetCell(QStringLiteral("ML_ID"), r), DocDate))
                : QString();
        g->SetCell(QStringLiteral("YDJ"), r, cost);
        // A rate of 100 per cent goes with equal prices: YDJ and DJ both receive the cost.
        g->SetCell(QStringLiteral("ZKB"), r, QStringLiteral("100"));
        g->SetCell(QStringLiteral("DJ"), r, cost);
        // Each line is rounded to cents on its own: 3 pieces at 1.334 make 4.002, stored as 4.
        const QString je = TextFmt::floatToStr(
            TextFmt::roundCents(TradeGrid::Num(g->GetCell(QStringLiteral("SL"), r)) * TradeGrid::Num(cost)));
        g->SetCell(QStringLiteral("JE"), r, je);
        // Adds the rounded text of the line rather than the raw product, so the header total
        // equals the sum of the amounts in the grid.
        DocTotal += TradeGrid::Num(je);
    }
    if (!attrsEntered(g, rows))
        return;
    // A summary the user typed is kept. A generated one is put into the field itself, from where
    // SubmitDocument reads it.
    if (LabeledZY->text().isEmpty())
        LabeledZY->setText(StockDocSteps::LossOverflowSummary(S, QorLabeledWLDW->text(), first));
    DocNo = K.Prefix + QString::number(DocDate);
    if (!SubmitDocument())
        return;
    attempt.Saved();
    // A new id is drawn after success only. After a refusal the next attempt sends the same PGUID
    // as before.
    PGUID = TDataForm::NewGuid();
    SetModified(false);
}

// Builds one packet from a header record and the grid lines, posts it and, if the reply is
// accepted, turns the page into the view of a saved document. On a refusal it returns before
// anything is locked or reloaded, so the user can correct and save again.
bool TLossOverflowForm::SubmitDocument()
{
    QString packet = DocPacket::Prologue() + QStringLiteral("<REC>");
    // The document concerns one branch, so CKA, CKB and RYDID all carry m_branchId. The person's
    // id comes from the Tag of the edit, his name from its text.
    packet +=
        XmlField(QStringLiteral("EDITFS"), QStringLiteral("E")) + XmlField(QStringLiteral("DJID"), DocNo) +
        XmlField(QStringLiteral("MC"), S.MC) + XmlField(QStringLiteral("ZY"), DocPacket::CleanMemo(LabeledZY->text())) +
        XmlFieldInt(QStringLiteral("RQA"), DocDate) + XmlFieldInt(QStringLiteral("CKA"), m_branchId) +
        XmlFieldInt(QStringLiteral("CKB"), m_branchId) +
        XmlField(QStringLiteral("ZDR"), DataForm ? DataForm->UserName : QString()) +
        XmlField(QStringLiteral("ZDRID"), DataForm ? DataForm->UserIdText : QString()) +
        XmlField(QStringLiteral("RYD"), QorLabeledWLDW->text()) + XmlFieldInt(QStringLiteral("RYDID"), m_branchId) +
        XmlField(QStringLiteral("RYB"), QorLabeledYWY->text()) +
        XmlFieldInt(QStringLiteral("RYBID"), QorLabeledYWY->Tag()) + XmlFieldInt(QStringLiteral("FX"), S.FX) +
        XmlFieldFloat(QStringLiteral("JE"), DocTotal);
    packet += QStringLiteral("</REC>") + GridRowsToRecXml(*QorExGrid1, QStringLiteral("CKJ,InFJ"), true) +
              QStringLiteral("</root>");
    QString reply;
    PostDocument(S.FX, packet, PGUID, 79, reply);
    if (!replyAccepted(reply))
        return false;
    markAttrGoods({QorExGrid1});
    // The lines are read back under the document number, so the grid shows what was stored and no
    // longer what was typed.
    LoadLines(StockDocSql::LossOverflowLines(S.FX, DocNo), QorExGrid1);
    // Kept for PreparePrint, which prints it as the creation time.
    if (DataForm)
        CreateTime = DataForm->ServerNow(DocNo);
    bsSkinSpeedButtonCancel->setText(QStringLiteral("新增(&C)"));
    SetSavedState(true);
    return true;
}

// Switches between entry and saved view. Inputs and printing are opposites: while the fields can
// be edited, preview and print are off, so the paper cannot differ from the stored document.
void TLossOverflowForm::SetSavedState(bool Saved)
{
    // The list type is spelled out because the edits are of different classes; QLineEdit is their
    // common base.
    for (QLineEdit *e : std::initializer_list<QLineEdit *>{QorLabeledWLDW, QorLabeledYWY, LabeledZY})
        e->setReadOnly(Saved);
    QorDatePicker1->setEnabled(!Saved);
    QorExGrid1->SetGridReadOnly(Saved);
    SpeedButtonPView->setEnabled(Saved);
    SpeedButtonPrint->setEnabled(Saved);
}

// Fills the list page from the two date pickers and the trimmed search text, narrowed to this
// form's document prefix. Each row passed to the callback is finished by DecorateRow.
void TLossOverflowForm::QueryDocumentList()
{
    const int from = TextFmt::dateToInt(QorDatePicker2->date()), to = TextFmt::dateToInt(QorDatePicker3->date());
    TradeSteps::FillList(QorExGrid2, StockDocSql::LossOverflowList(S.Prefix, from, to, ImmeEdit1->Text().trimmed()),
                         K.ListSums, [this](int r) { TradeSteps::DecorateRow(QorExGrid2, r); });
}

// Puts the summary of the document being reversed into the reversal text.
QString TLossOverflowForm::reversalNote(int Row) const
{
    return S.ReversalFormat.arg(QorExGrid2->GetCell(QStringLiteral("ZY"), Row));
}

void TLossOverflowForm::PreparePrint()
{
    DocSetTitle(Printer, S.PrintTitle);
    DocSetNumber(Printer, QStringLiteral("单据号:") + DocNo);
    DocSetDate(Printer, TradePrint::PrintDate(TextFmt::dateToInt(QorDatePicker1->date())));
    DocSetCopiesNote(Printer, ReceiptCopiesText);
    DocSetPrintTime(Printer, CreateTime);
    DocSetPartner(Printer, QStringLiteral("单位部门:%1").arg(QorLabeledWLDW->text()));
    // The summary is left blank and both amounts are 0, so DocTotal does not reach the printout.
    DocSetSummary(Printer, QString());
    DocLoadGrid(Printer, QorExGrid1);
    DocSetAmountInWords(Printer, 0);
    DocSetAmountFigures(Printer, 0);
    DocSetCompany(Printer, CompanyShortName);
    DocSetHotline(Printer, QStringLiteral("电话:") + CompanyPhone);
    DocSetSalesman(
        Printer,
        QStringLiteral("经管人:%1  制单:%2").arg(QorLabeledYWY->text(), DataForm ? DataForm->UserName : QString()));
    DocSetSignature(Printer, QStringLiteral("签名:"));
}

// Differs from TBYDForm in nothing but the prefix handed to the base class.
TBSDForm::TBSDForm(QWidget *parent) : TLossOverflowForm(QStringLiteral("BS"), parent)
{
}

TBYDForm::TBYDForm(QWidget *parent) : TLossOverflowForm(QStringLiteral("BY"), parent)
{
}
