// The view of a saved price protection: each protected line beside the line it protects, with the
// difference per line.
#include "dataunit.h"
#include "docviewframe.h"
#include "qorctrls.h"
#include "qorexgrid.h"
#include "textfmt.h"
#include "tradegrid.h"
#include "tradeprint.h"
#include "tradesql.h"

#include <QLabel>

// The base constructor first builds the complete goods layout from the JB row; this one then hides
// what a price protection does not have and gives the grid its own columns.
TJBDKJFrame::TJBDKJFrame(QWidget *Owner) : TDocViewFrame(*ViewFrameKindOf(QStringLiteral("JB")), Owner)
{
    // The edits are hidden rather than deleted because the base LoadDocument still writes to them.
    for (TQorLabeledEdit *e : {QorLabeledSSJEF, QorLabeledYSYFF, QorLabeledZDZKF, QorLabeledJSZHF, QorLabeledYHLTF}) {
        e->hide();
        e->EditLabel()->hide();
    }
    // The percent sign beside the rate has no member of its own, so it is found by its text among
    // the child labels.
    for (QLabel *l : findChildren<QLabel *>())
        if (l->text() == QLatin1String("%"))
            l->hide();
    TQorExGrid *g = QorExGrid1;
    // Names, captions, widths and visibility flags are parallel lists of eleven entries. A new
    // column needs an entry in each at the same position, and the ColByName calls below depend on
    // these names.
    g->SetupColumns({"HH", "DJID", "ZC_ID", "ZC_MC", "GG", "DW", "YDSL", "SL", "YDDJ", "DJ", "CE"},
                    {QStringLiteral("行号"), QStringLiteral("原单据编号"), QStringLiteral("代码"),
                     QStringLiteral("品名"), QStringLiteral("规格型号"), QStringLiteral("单位"),
                     QStringLiteral("原单据数量"), QStringLiteral("价保数量"), QStringLiteral("原成本单价"),
                     QStringLiteral("价保单价"), QStringLiteral("价保差额")},
                    {48, 107, 106, 85, 96, 37, 67, 58, 66, 59, 52}, {1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1}, {});
    g->CheckInputCol = 4;
    g->JSDJ_Col = 0;
    for (const char *n : {"YDSL", "SL", "CE"})
        g->ColByName(QString::fromLatin1(n))->SetDataTypePro(dpCurrency);
    for (const char *n : {"YDDJ", "DJ"})
        g->ColByName(QString::fromLatin1(n))->SetDataTypePro(dpPrice);
    // the difference is money: two decimals
    g->ColByName(QStringLiteral("CE"))->SetControlType(ctCurrency);
    g->FixTotal2Decimal = true;
    g->InitOptions(false);
}

void TJBDKJFrame::LoadLines(const QString &Number)
{
    TQorExGrid *g = QorExGrid1;
    g->SetGridReadOnly(false);
    // The difference is worked out here for each loaded line: protected price less original price,
    // times the protected quantity, rounded to cents. With an original price of 100, a protected
    // price of 95 and quantity 3, CE is (95 - 100) * 3 = -15.
    if (TradeGrid::LoadRows(*g, TradeSql::ProtectedLines(Number)))
        for (int r = 1; r <= g->LineCount; ++r)
            g->SetCell(QStringLiteral("CE"), r,
                       TextFmt::floatToStr(TextFmt::roundCents(
                           (TradeGrid::Num(g->GetCell(QStringLiteral("DJ"), r)) -
                            TradeGrid::Num(g->GetCell(QStringLiteral("YDDJ"), r))) *
                           TradeGrid::Num(g->GetCell(QStringLiteral("SL"), r)))));
    if (Reversed)
        for (int r = 1; r < g->RowCount(); ++r)
            g->SetRowColor(r, QColor(Qt::red));
    g->SetGridReadOnly(true);
}

void TJBDKJFrame::PreparePrint()
{
    // The total is the grid's sum of the CE column, so the lines must be loaded before printing.
    const double ce = TradeGrid::Num(QorExGrid1->GetSumText(QStringLiteral("CE")));
    TradePrint::DocPrintData d;
    d.Title = K.PrintTitle;
    d.NumberLine = LabelDJID->text();
    d.Date = TradePrint::ShownDate(QorLabeledDJRQF->text());
    d.PrintTime = DataForm ? DataForm->ServerNow() : QString();
    d.PartnerCaption = K.PartnerCaption;
    d.PartnerName = QorLabeledWLDWF->text();
    d.PartnerId = PartnerId;
    // The sum serves as both total and amount due, and received is printed as 0.00. This text is
    // separate from d.Paid below, which equals d.Amount so that no balance is left between them.
    d.Summary = K.Summary.arg(TextFmt::fixed(ce, 2), TextFmt::fixed(ce, 2), TextFmt::fixed(0, 2));
    d.Lines = QorExGrid1;
    d.Amount = ce;
    d.Paid = ce; // no arrears signature
    d.Staff = TradePrint::StaffLine(QorLabeledYWYF->text());
    TradePrint::FillDocPrinter(Printer, d);
}

QString TJBDKJFrame::ReportTitle(const QWidget *) const
{
    // The print job is named after the document kind, not after the caption of the host form.
    return K.Name;
}
