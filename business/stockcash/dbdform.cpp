// The transfer ("调拨单"): goods leave the from-branch (调出, CKA) and enter the to-branch (调入,
// CKB). The server books both sides; the form checks, posts and prints.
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

#include <QGridLayout>
#include <QLabel>
#include <QPushButton>

using namespace PubVar;

// The base constructor runs first and builds the shared page for the "DB" kind, so the edits and
// the grid used below already exist. What is left here is to add the from-branch edit, rearrange
// the header, wire the keys and set up the line columns.
TDBDForm::TDBDForm(QWidget *parent) : TStockDocForm(StockDocFrameKindOf(QStringLiteral("DB")), parent)
{
    QorDCCK = NewBranchEdit(QStringLiteral("调出"), QStringLiteral("输入分店名称"), "QorDCCK");
    // 调入, 调出, 业务, 配送, then the date
    if (auto *head = qobject_cast<QGridLayout *>(TabSheet1->layout()->itemAt(0)->layout())) {
        // Taking a widget out of a layout neither deletes it nor changes its parent. These have to
        // leave their old cells before they are added again in a new column, as a widget should
        // sit in one cell only.
        for (QWidget *w : std::initializer_list<QWidget *>{QorLabeledYWY->EditLabel(), QorLabeledYWY,
                                                           QorLabeledSHR->EditLabel(), QorLabeledSHR, QorDatePicker1})
            head->removeWidget(w);
        int c = 1;
        // Each edit shares a column with its label: labels in row 1, edits in row 2. The counter
        // moves on only after both are placed, so the three edits take columns 1, 2 and 3 and the
        // date lands in column 4.
        for (TQorFindEdit *e : {QorDCCK, QorLabeledYWY, QorLabeledSHR}) {
            head->addWidget(e->EditLabel(), 1, c);
            head->addWidget(e, 2, c++);
        }
        head->addWidget(QorDatePicker1, 2, c);
        // room for each edit's picker button beside it
        head->setHorizontalSpacing(QorDCCK->RightButton() ? QorDCCK->RightButton()->width() + 8 : 24);
    }
    // Tab as Enter: out-of, into, the salesman, on to the lines
    QWidget *prev = QorLabeledWLDW;
    for (QWidget *w : std::initializer_list<QWidget *>{QorDCCK, QorLabeledYWY, QorLabeledSHR, QorExGrid1}) {
        QWidget::setTabOrder(prev, w);
        prev = w;
    }
    wireBranchEdit(QorLabeledWLDW, true, QorDCCK, QorDCCK);
    wireBranchEdit(QorDCCK, true, QorLabeledYWY, QorLabeledYWY);
    for (TQorFindEdit *e : {QorLabeledYWY, QorLabeledSHR}) {
        // The handler already on the edit is copied before it is replaced, so the new one can pass
        // on every key it does not use itself. Only Down with the list closed is taken here; with
        // the list open, Down goes to the earlier handler.
        auto keys = e->OnKeyDown;
        e->OnKeyDown = [e, keys](QObject *s, int &key, Qt::KeyboardModifiers m) {
            if (key == Qt::Key_Down && !e->ListVisible()) {
                TradeEdits::OpenStaffPicker(e);
                return;
            }
            keys(s, key, m);
        };
    }
    SetupLineColumns();
    wireLines(QorExGrid1, QorLabeledYWY, QStringLiteral("SL"));
}

// The QT column is set up whether or not the attribute flag is on. The flag changes only one entry
// of the fourth list, so names and column order are the same in both cases and code that finds
// cells by name needs no second variant.
void TDBDForm::SetupLineColumns()
{
    const bool attr = Flags().LineAttrColumn != 0;
    QorExGrid1->SetupColumns(
        {"HH", "ZC_ID", "ZC_MC", "GG", "QT", "DW", "SL", "SMEMO"},
        {QStringLiteral("行号"), QStringLiteral("代码"), QStringLiteral("品名"), QStringLiteral("规格型号"),
         Flags().LineAttrCaption, QStringLiteral("单位"), QStringLiteral("数量"), QStringLiteral("备注")},
        {48, 111, 140, 208, 58, 46, 77, 162}, {1, 1, 1, 1, attr ? 1 : 0, 1, 1, 1}, {0, 0, 0, 0, 1, 0, 0, 0});
    // These columns carry data of the line that the user does not see. Each is appended at the
    // current column count, so the indexes of the columns before it do not move.
    for (const char *n : {"ML_ID", "PID", "InFJ"}) {
        QorExGrid1->EnsureColumn(QString::fromLatin1(n), QorExGrid1->ColCount());
        QorExGrid1->HideColumnByName(QString::fromLatin1(n));
    }
    SetQuantityOnly(*QorExGrid1);
    QorExGrid1->ColByName(QStringLiteral("SL"))->SetDataTypePro(dpCurrency);
    QorExGrid1->ColByName(QStringLiteral("SL"))->ColSumFooter = true;
    for (const char *n : {"ZC_MC", "GG"})
        QorExGrid1->ColByName(QString::fromLatin1(n))->SetControlType(ctButton);
    if (TGridCol *dw = QorExGrid1->ColByName(QStringLiteral("DW"))) {
        dw->SetControlType(ctCombo);
        dw->SetComboItems(UnitNames());
    }
    // The row count is only raised, never lowered, so a grid that is already longer than 50 rows
    // keeps its lines.
    if (QorExGrid1->RowCount() < 50)
        QorExGrid1->SetRowCount(50);
}

// The base step has to run first: the from-branch is filled on top of what it leaves, and the
// focus set last ends in the to-branch.
void TDBDForm::ShowStep()
{
    TStockDocForm::ShowStep();
    FillUserBranch(QorDCCK);
    QorLabeledWLDW->setFocus();
}

// The from-branch counts here, not the to-branch, because the goods leave from there. The edit is
// read at each call, so a changed branch takes effect at once.
int TDBDForm::attrBranch() const
{
    return BranchId(QorDCCK);
}

// The from-branch id kept from the last save attempt is dropped together with the lines.
// SpeedButtonPOSTClick looks it up again before SubmitDocument reads it.
void TDBDForm::DelallClick()
{
    TStockDocForm::DelallClick();
    m_fromId = 0;
}

// The checks go from the header down to the lines, and the first one that fails ends the attempt
// before anything is sent. On the way the method sets m_fromId, DocDate, DocNo and m_summary,
// which SubmitDocument reads instead of taking parameters.
void TDBDForm::SpeedButtonPOSTClick()
{
    // The attempt is a local object, so it ends on whichever path the method returns. Saved() is
    // reached only after SubmitDocument has returned true.
    TradeSteps::SaveAttempt attempt(SpeedButtonPOST, HasRight(this, QStringLiteral("保存")),
                                    QStringLiteral("您未获得保存权限"), m_saving);
    if (!attempt.Started())
        return;
    if (QorLabeledWLDW->text().trimmed().isEmpty())
        return tip(QorLabeledWLDW, QStringLiteral("请输入分店名称"));
    if (QorDCCK->text().trimmed().isEmpty())
        return tip(QorDCCK, QStringLiteral("请输入分店名称"));
    // This compares the ids held by the edits. A typed to-branch gets its id only in
    // SubmitDocument, so the comparison is made there once more.
    if (QorLabeledWLDW->Tag() == QorDCCK->Tag())
        return tip(QorLabeledWLDW, QStringLiteral("相同分店不能调拨"));
    // a typed from-branch is found by its exact name, never created
    m_fromId = BranchId(QorDCCK);
    // Zero means that no branch was found, so a packet never goes out with CKA 0.
    if (m_fromId == 0)
        return tip(QorDCCK, QStringLiteral("请输入分店名称"));
    if (QorLabeledYWY->text().trimmed().isEmpty())
        return tip(QorLabeledYWY, QStringLiteral("请输入业务员"));
    // The entered rows are gathered once, so the code check, the attribute check and the summary
    // all look at the same lines. The test for an empty list must stay ahead of rows.first(),
    // which needs at least one row.
    const QList<int> rows = TradeSteps::EnteredLines(QorExGrid1);
    if (rows.isEmpty() || !TradeSteps::CodesAgree(QorExGrid1, rows))
        return;
    const QString first = QorExGrid1->CellsByIndex(QorExGrid1->CheckInputCol, rows.first());
    if (!attrsEntered(QorExGrid1, rows))
        return;
    DocDate = TextFmt::dateToInt(QorDatePicker1->date());
    if (CheckFirstBizDate(DocDate))
        return;
    // The number is only the prefix and the date, so two transfers of the same day start from the
    // same text.
    DocNo = K.Prefix + QString::number(DocDate);
    // the generated summary names the branches of this attempt: it is shown only once the
    // document is stored, so a refused attempt leaves none behind for the next one
    if (LabeledZY->text().isEmpty())
        m_summary = StockDocSteps::TransferSummary(QorDCCK->text(), first, QorLabeledWLDW->text());
    const bool stored = SubmitDocument();
    // Cleared on success and on failure alike. If the document was stored, SubmitDocument has
    // already put the text into the summary edit.
    m_summary.clear();
    if (!stored)
        return;
    attempt.Saved();
    // The id changes only after a stored document. A new try after a refused one is therefore
    // posted under the same PGUID, and the next document gets its own.
    PGUID = TDataForm::NewGuid();
    SetModified(false);
}

// Settles the to-branch, sends header and lines in one packet and, once the reply is accepted,
// turns the form into a view of the stored document. The caller must have set m_fromId, DocDate
// and DocNo. A false return leaves the edits and lines as entered, so the user can correct them
// and save again.
bool TDBDForm::SubmitDocument()
{
    // a typed to-branch is found by name or created as a top-level branch
    int to = QorLabeledWLDW->Tag();
    if (to == 0 && DataForm)
        to = DataForm->QueryScalar(StockDocSteps::BranchFindOrCreateSql(QorLabeledWLDW->text())).toInt();
    // Example: the from-branch has id 3 and the same name was typed as to-branch, so its Tag is 0.
    // The check in SpeedButtonPOSTClick compares 0 with 3 and passes; the query then gives 3 and
    // the transfer stops here.
    if (to == m_fromId) {
        tip(QorLabeledWLDW, QStringLiteral("相同分店不能调拨"));
        return false;
    }
    const QString summary = LabeledZY->text().isEmpty() ? m_summary : LabeledZY->text();
    QString delivery = QorLabeledSHR->text().trimmed();
    if (delivery.isEmpty())
        delivery = QStringLiteral("客户自提");
    // The prologue leaves the root element open. The header is the first REC, the grid lines
    // follow it, and the closing root tag comes after the last line.
    QString packet = DocPacket::Prologue() + QStringLiteral("<REC>");
    packet += XmlField(QStringLiteral("EDITFS"), QStringLiteral("E")) + XmlField(QStringLiteral("DJID"), DocNo) +
              XmlField(QStringLiteral("MC"), K.MC) + XmlField(QStringLiteral("ZY"), DocPacket::CleanMemo(summary)) +
              XmlFieldInt(QStringLiteral("RQA"), DocDate) + XmlFieldInt(QStringLiteral("CKA"), m_fromId) +
              XmlFieldInt(QStringLiteral("CKB"), to) +
              XmlField(QStringLiteral("ZDR"), DataForm ? DataForm->UserName : QString()) +
              XmlField(QStringLiteral("ZDRID"), DataForm ? DataForm->UserIdText : QString()) +
              XmlField(QStringLiteral("RYB"), QorLabeledYWY->text()) +
              XmlFieldInt(QStringLiteral("RYBID"), QorLabeledYWY->Tag()) + XmlField(QStringLiteral("RYC"), delivery) +
              XmlFieldInt(QStringLiteral("RYCID"), QorLabeledSHR->Tag()) +
              XmlFieldInt(QStringLiteral("FX"), K.HeaderFX);
    packet += QStringLiteral("</REC>") + GridRowsToRecXml(*QorExGrid1, QStringLiteral("CKJ,InFJ"), true) +
              QStringLiteral("</root>");
    QString reply;
    PostDocument(K.UrlFX, packet, PGUID, 79, reply);
    if (!replyAccepted(reply))
        return false;
    // A summary typed by the user stays as it is; only an empty edit takes the generated text.
    if (LabeledZY->text().isEmpty())
        LabeledZY->setText(summary);
    markAttrGoods({QorExGrid1});
    // The entered lines are replaced by those the server holds under DocNo, so the page and the
    // print show what was stored.
    LoadLines(StockDocSql::TransferLines(DocNo), QorExGrid1);
    if (DataForm)
        CreateTime = DataForm->ServerNow(DocNo);
    bsSkinSpeedButtonCancel->setText(QStringLiteral("新增(&C)"));
    SetSavedState(true);
    return true;
}

// One switch for both directions: true locks the inputs named here and opens preview and print,
// false does the reverse. Preview and print are thus enabled only while these inputs are locked.
void TDBDForm::SetSavedState(bool Saved)
{
    for (QLineEdit *e : std::initializer_list<QLineEdit *>{QorLabeledWLDW, QorLabeledYWY, LabeledZY})
        e->setReadOnly(Saved);
    QorDatePicker1->setEnabled(!Saved);
    QorExGrid1->SetGridReadOnly(Saved);
    SpeedButtonPView->setEnabled(Saved);
    SpeedButtonPrint->setEnabled(Saved);
}

void TDBDForm::QueryDocumentList()
{
    const int from = TextFmt::dateToInt(QorDatePicker2->date()), to = TextFmt::dateToInt(QorDatePicker3->date());
    TradeSteps::FillList(QorExGrid2, StockDocSql::TransferList(from, to, ImmeEdit1->Text().trimmed()), K.ListSums,
                         [this](int r) { TradeSteps::DecorateRow(QorExGrid2, r); });
}

// The summary comes from the given row of the document list, not from the transfer open on the
// entry page.
QString TDBDForm::reversalNote(int Row) const
{
    return QStringLiteral("调拨单,摘要:%1").arg(QorExGrid2->GetCell(QStringLiteral("ZY"), Row));
}

// The print takes its texts from the edits and the grid as they stand, while DocNo and CreateTime
// are those left by the save.
void TDBDForm::PreparePrint()
{
    DocSetTitle(Printer, K.PrintTitle);
    DocSetNumber(Printer, QStringLiteral("单据号:") + DocNo);
    DocSetDate(Printer, TradePrint::PrintDate(TextFmt::dateToInt(QorDatePicker1->date())));
    DocSetCopiesNote(Printer, ReceiptCopiesText);
    DocSetPrintTime(Printer, CreateTime);
    DocSetPartner(Printer, QStringLiteral("单位部门:%1").arg(CompanyFullName));
    // Both names go into one arg call, which fills the places in a single pass. A percent sign
    // followed by a digit inside a branch name is then not taken for a place to fill.
    DocSetSummary(Printer, QStringLiteral("调出:%1 调入:%2").arg(QorDCCK->text(), QorLabeledWLDW->text()));
    DocLoadGrid(Printer, QorExGrid1);
    // The lines of a transfer carry quantities and no prices, so both amounts are zero.
    DocSetAmountInWords(Printer, 0);
    DocSetAmountFigures(Printer, 0);
    DocSetCompany(Printer, CompanyShortName);
    DocSetHotline(Printer, QStringLiteral("电话:") + CompanyPhone);
    // the delivery as typed: a blank one prints blank, though the packet says "客户自提"
    DocSetSalesman(Printer,
                   QStringLiteral("业务:%1  制单:%2 配送:%3")
                       .arg(QorLabeledYWY->text(), DataForm ? DataForm->UserName : QString(), QorLabeledSHR->text()));
    DocSetSignature(Printer, QStringLiteral("签名:"));
}
