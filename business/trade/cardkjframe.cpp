// The views of saved stored-value card documents: item, unit, quantity and amount per line.
#include "dataunit.h"
#include "docviewframe.h"
#include "qorctrls.h"
#include "qorexgrid.h"
#include "sqlquote.h"
#include "textfmt.h"
#include "tradegrid.h"
#include "tradeprint.h"

#include <QLabel>

// Prefix must have a view kind, as the pointer that ViewFrameKindOf returns is dereferenced at
// once. The money edits of the common view are hidden with their labels; the amounts stand in the
// lines.
TCardKJFrame::TCardKJFrame(const QString &Prefix, QWidget *Owner) : TDocViewFrame(*ViewFrameKindOf(Prefix), Owner)
{
    for (TQorLabeledEdit *e : {QorLabeledSSJEF, QorLabeledYSYFF, QorLabeledZDZKF, QorLabeledJSZHF, QorLabeledYHLTF}) {
        e->hide();
        e->EditLabel()->hide();
    }
    for (QLabel *l : findChildren<QLabel *>())
        if (l->text() == QLatin1String("%"))
            l->hide();
    // KX is worded as consumption; any other prefix gets the top-up captions.
    const bool use = Prefix == QLatin1String("KX");
    TQorExGrid *g = QorExGrid1;
    g->SetupColumns({"HH", "MC", "DW", "SL", "JE"},
                    {QStringLiteral("行号"), use ? QStringLiteral("消费项目名称") : QStringLiteral("充值项目名称"),
                     QStringLiteral("项目单位"), use ? QStringLiteral("消费数量") : QStringLiteral("充值数量"),
                     use ? QStringLiteral("消费金额") : QStringLiteral("充值金额")},
                    {48, 345, 113, 139, 174}, {1, 1, 1, 1, 1}, {}); // the amount ends within the view
    g->CheckInputCol = 1;
    g->JSDJ_Col = 0;
    g->ColByName(QStringLiteral("SL"))->SetDataTypePro(dpPrice);
    g->ColByName(QStringLiteral("JE"))->SetDataTypePro(dpCurrency);
    // nothing is typed here: the amounts show two decimals as the document printed them
    TradeGrid::ShowMoneyFixed(*g);
    g->InitOptions(false);
}

void TCardKJFrame::LoadLines(const QString &Number)
{
    TQorExGrid *g = QorExGrid1;
    g->SetGridReadOnly(false);
    // Only a KX document is narrowed to the rows with FXF -1; for another prefix the document
    // number alone selects the lines.
    const QString use = K.Prefix == QLatin1String("KX") ? QStringLiteral("FXF=-1 AND ") : QString();
    TradeGrid::LoadRows(*g,
                        QStringLiteral("SELECT MC,DW,SL,JE FROM FCXM_SF WHERE %1DJID='%2'").arg(use, Sql::esc(Number)));
    if (Reversed)
        for (int r = 1; r < g->RowCount(); ++r)
            g->SetRowColor(r, QColor(Qt::red));
    g->SetGridReadOnly(true);
}

// Adds up the filled lines from 1 to LineCount, so spare rows below them are not read; with no
// lines it is 0.
double TCardKJFrame::Total() const
{
    double total = 0;
    for (int r = 1; r <= QorExGrid1->LineCount; ++r)
        total += TradeGrid::Num(QorExGrid1->GetCell(QStringLiteral("JE"), r));
    return total;
}

void TCardKJFrame::PreparePrint()
{
    // Reckoned once and used for the summary, the amount and the paid amount, so the three agree
    // on the printout.
    const double total = Total();
    TradePrint::DocPrintData d;
    d.Title = K.PrintTitle;
    d.NumberLine = LabelDJID->text();
    d.Date = TradePrint::ShownDate(QorLabeledDJRQF->text());
    d.PrintTime = DataForm ? DataForm->ServerNow() : QString();
    d.PartnerCaption = QStringLiteral("持卡人");
    d.PartnerName = QorLabeledWLDWF->text();
    // Fills the place in the kind's summary pattern with the total at two decimals.
    d.Summary = K.Summary.arg(TextFmt::fixed(total, 2));
    d.Lines = QorExGrid1;
    d.Amount = total;
    d.Paid = total; // no arrears signature
    d.Staff = TradePrint::StaffLine(QorLabeledYWYF->text());
    TradePrint::FillDocPrinter(Printer, d);
}
