/*
 * Shows a saved cash document without letting it be edited, and prints it. One base frame does the
 * work for all kinds: viewKind translates the CashKind into the document frame's settings, the
 * constructor shapes the grid with the same SetupLineGrid as the entry lines, LoadLines fills it
 * and PreparePrint copies what is shown to the printer. The subclasses only choose a kind by its
 * code.
 */
#include "cashviewframe.h"

#include "cashkinds.h"
#include "cashsql.h"
#include "cashsteps.h"
#include "companyinfo.h"
#include "dataunit.h"
#include "docpacket.h"
#include "httpcomm.h"
#include "myxml.h"
#include "pubvarunit.h"
#include "qorctrls.h"
#include "qorexgrid.h"
#include "tradegrid.h"
#include "tradeprint.h"
#include "xpdypub.h"

#include <QLabel>

namespace {
ViewFrameKind viewKind(const CashKind &C)
{
    ViewFrameKind k;
    k.Prefix = C.Frame.Prefix;
    // Cuts the last four characters, so a FormName of SKDForm would give SKDKJFrame. The name has
    // to end in a suffix of that length.
    k.ObjectName = C.Frame.FormName.left(C.Frame.FormName.size() - 4) + QStringLiteral("KJFrame");
    k.Name = C.ViewTitle;
    k.PartnerCaption = C.Frame.PartnerCaption;
    k.PrintKind = C.Frame.PrintKind;
    k.PrintTitle = C.Frame.PrintTitle;
    k.SignLabel = QStringLiteral("签名:");
    return k;
}
} // namespace

// C is kept as a reference, so the CashKind passed in has to outlive the frame.
TCashViewFrame::TCashViewFrame(const CashKind &Kind, QWidget *Owner) : TDocViewFrame(viewKind(Kind), Owner), C(Kind)
{
    CashSteps::SetupLineGrid(C, *QorExGrid1);
    // nothing is typed here: the amounts show two decimals as the bill printed them
    TradeGrid::ShowMoneyFixed(*QorExGrid1);
    for (TQorLabeledEdit *e : {QorLabeledZDZKF, QorLabeledYSYFF, QorLabeledSSJEF, QorLabeledJSZHF})
        e->EditLabel()->hide(), e->hide();
    // Only the Money layout has a discount; HeaderRecord writes JEZK for no other.
    if (C.Layout != CashKind::Lines::Money)
        QorLabeledYHLTF->EditLabel()->hide(), QorLabeledYHLTF->hide();
    // The percent signs are found by their text among all child labels.
    for (QLabel *l : findChildren<QLabel *>())
        if (l->text() == QLatin1String("%"))
            l->hide();
}

// Runs last in LoadDocument: the transfer's header names its department, then the lines.
void TCashViewFrame::LoadLines(const QString &Number)
{
    if (C.Layout == CashKind::Lines::Transfer) {
        auto doc = QueryToXml(CashSql::ViewHeader(C, Number));
        // A failed or empty query leaves the partner text and PartnerId as they were.
        if (doc && !doc->Error && doc->RecordCount() > 0) {
            QorLabeledWLDWF->setText(doc->GetStr(0, QStringLiteral("RYD"), QString()));
            PartnerId = doc->GetInt(0, QStringLiteral("RYDID"), 0);
        }
    }
    // The grid is opened for the load and locked again at the end, so an early return added in
    // between would leave it editable.
    QorExGrid1->SetGridReadOnly(false);
    if (TradeGrid::LoadRows(*QorExGrid1, CashSql::Lines(C, Number)))
        CashSteps::NameAccounts(C, *QorExGrid1);
    // Colouring comes after the load so that it covers the rows the load produced.
    if (Reversed)
        for (int r = 1; r < QorExGrid1->RowCount(); ++r)
            QorExGrid1->SetRowColor(r, QColor(Qt::red));
    QorExGrid1->SetGridReadOnly(true);
}

void TCashViewFrame::PreparePrint()
{
    // The total comes from the grid's footer, and the amount in words and in figures are both made
    // from this one number.
    const double amount = DocPacket::AmountOr(QorExGrid1->GetSumText(C.AmountColumn), 0);
    DocSetTitle(Printer, C.Frame.PrintTitle);
    DocSetNumber(Printer, LabelDJID->text());
    DocSetDate(Printer, TradePrint::PrintDate(TradePrint::ShownDate(QorLabeledDJRQF->text())));
    // the frame prints the shop's copies note, the transfer form its own
    DocSetCopiesNote(Printer, ReceiptCopiesText);
    DocSetPrintTime(Printer, DataForm ? DataForm->ServerNow() : QString());
    DocSetPartner(Printer, C.PartnerLine.arg(QorLabeledWLDWF->text()));
    DocSetSummary(Printer, QString());
    DocLoadGrid(Printer, QorExGrid1);
    DocSetAmountInWords(Printer, amount);
    DocSetAmountFigures(Printer, amount);
    DocSetCompany(Printer, CompanyShortName);
    DocSetHotline(Printer, QStringLiteral("电话:") + CompanyPhone);
    DocSetSalesman(Printer, TradePrint::StaffLine(QorLabeledYWYF->text()));
    DocSetSignature(Printer, QStringLiteral("签名:"));
}

TSKDKJFrame::TSKDKJFrame(QWidget *Owner) : TCashViewFrame(CashKindOf(QStringLiteral("SK")), Owner)
{
}
TFKDKJFrame::TFKDKJFrame(QWidget *Owner) : TCashViewFrame(CashKindOf(QStringLiteral("FK")), Owner)
{
}
TFYDKJFrame::TFYDKJFrame(QWidget *Owner) : TCashViewFrame(CashKindOf(QStringLiteral("FY")), Owner)
{
}
TQTSRDKJFrame::TQTSRDKJFrame(QWidget *Owner) : TCashViewFrame(CashKindOf(QStringLiteral("SR")), Owner)
{
}
TXJYHKJFrame::TXJYHKJFrame(QWidget *Owner) : TCashViewFrame(CashKindOf(QStringLiteral("YH")), Owner)
{
}

// Each code here has to match the one its class hands to CashKindOf, or a number would open with
// another kind's columns and printout.
void RegisterCashViewFrames()
{
    RegisterViewFrame(QStringLiteral("SK"), [](QWidget *o) { return new TSKDKJFrame(o); });
    RegisterViewFrame(QStringLiteral("FK"), [](QWidget *o) { return new TFKDKJFrame(o); });
    RegisterViewFrame(QStringLiteral("FY"), [](QWidget *o) { return new TFYDKJFrame(o); });
    RegisterViewFrame(QStringLiteral("SR"), [](QWidget *o) { return new TQTSRDKJFrame(o); });
    RegisterViewFrame(QStringLiteral("YH"), [](QWidget *o) { return new TXJYHKJFrame(o); });
}
