// The view of a saved points exchange: the goods lines with the points each used, the member, the
// received amount and the settlement account.
#include "dataunit.h"
#include "docviewframe.h"
#include "pubvarunit.h"
#include "qorctrls.h"
#include "qorexgrid.h"
#include "sqlquote.h"
#include "textfmt.h"
#include "tradegrid.h"
#include "tradeprint.h"
#include "xpdypub.h"

#include <QLabel>
#include <vector>

using namespace PubVar;

// Starts from the base layout and removes the amount due, the discount rate and the odd amount.
// The received amount and the settlement account stay visible, and the grid gets columns for
// points and exchange price.
TJFDHDKJFrame::TJFDHDKJFrame(QWidget *Owner) : TDocViewFrame(*ViewFrameKindOf(QStringLiteral("JF")), Owner)
{
    setObjectName(QStringLiteral("JFDHDKJFrame"));
    for (TQorLabeledEdit *e : {QorLabeledYSYFF, QorLabeledZDZKF, QorLabeledYHLTF}) {
        e->hide();
        e->EditLabel()->hide();
    }
    for (QLabel *l : findChildren<QLabel *>())
        if (l->text() == QLatin1String("%"))
            l->hide();
    TQorExGrid *g = QorExGrid1;
    // The QT column is always created, so the positions after it stay fixed; this switch only
    // decides whether it is shown.
    const bool attr = Flags().LineAttrColumn != 0;
    g->SetupColumns({"HH", "ZC_ID", "ZC_MC", "GG", "QT", "DW", "SL", "JF", "YDJ", "JE", "SMEMO"},
                    {QStringLiteral("行号"), QStringLiteral("代码"), QStringLiteral("品名"), QStringLiteral("规格型号"),
                     Flags().LineAttrCaption, QStringLiteral("单位"), QStringLiteral("数量"),
                     QStringLiteral("所需积分"), QStringLiteral("兑换单价"), QStringLiteral("金额"),
                     QStringLiteral("备注")},
                    {48, 94, 91, 175, 60, 44, 62, 62, 62, 62, 92}, {1, 1, 1, 1, attr ? 1 : 0, 1, 1, 1, 1, 1, 1},
                    {0, 0, 0, 0, 1, 0, 0, 0, 0, 0, 0});
    g->FitColumnToSample(QStringLiteral("ZC_ID"), TradeGrid::FullBarcodeSample);
    // PID is appended behind the visible columns and hidden. It carries the line's id, which the
    // base selectCell reads when it shows the line attributes.
    g->EnsureColumn(QStringLiteral("PID"), g->ColCount());
    g->HideColumnByName(QStringLiteral("PID"));
    g->CheckInputCol = 3;
    g->JSDJ_Col = 0;
    g->ColByName(QStringLiteral("SL"))->SetDataTypePro(dpCurrency);
    g->ColByName(QStringLiteral("JE"))->SetDataTypePro(dpCurrency);
    for (const char *n : {"JF", "YDJ"})
        g->ColByName(QString::fromLatin1(n))->SetDataTypePro(dpPrice);
    // nothing is typed here: the amounts show two decimals as the exchange printed them
    TradeGrid::ShowMoneyFixed(*g);
    g->InitOptions(false);
}

// Replaces the base loading with a query of its own, because the exchange needs the points, the
// exchange price and the line memo.
void TJFDHDKJFrame::LoadLines(const QString &Number)
{
    // the header was read just before: its received amount is the printed one
    DocTotal = TradeGrid::Num(QorLabeledSSJEF->text());
    TQorExGrid *g = QorExGrid1;
    g->SetGridReadOnly(false);
    // PID=ID returns the row's id under the name of the hidden grid column. The number goes
    // through Sql::esc since it is placed inside a quoted literal.
    TradeGrid::LoadRows(*g, QStringLiteral("SELECT PID=ID,ZC_MC,ZC_ID,GG,QT,DW,SL,JF,YDJ,JE,SMEMO FROM ZC_SF WHERE "
                                           "DJID='%1'")
                                .arg(Sql::esc(Number)));
    // Colouring follows the loading so that it covers the rows just added; Reversed was set by
    // LoadDocument.
    if (Reversed)
        for (int r = 1; r < g->RowCount(); ++r)
            g->SetRowColor(r, QColor(Qt::red));
    g->SetGridReadOnly(true);
}

void TJFDHDKJFrame::PreparePrint()
{
    TradePrint::DocPrintData d;
    d.Title = K.PrintTitle;
    d.NumberLine = LabelDJID->text();
    d.Date = TradePrint::ShownDate(QorLabeledDJRQF->text());
    d.PrintTime = DataForm ? DataForm->ServerNow() : QString();
    // The paper says 客户 where the screen caption from the JF row says 会员.
    d.PartnerCaption = QStringLiteral("客户");
    d.PartnerName = QorLabeledWLDWF->text();
    d.PartnerId = PartnerId;
    // The first value is the lines total from the header, the second the amount received: 50 and
    // 20 print as 50.00 and 20.00. DocTotal is set in LoadLines, so a document must be loaded
    // first.
    d.Summary = K.Summary.arg(TextFmt::fixed(LinesTotal, 2), TextFmt::fixed(DocTotal, 2));
    d.Lines = QorExGrid1;
    // The amount is what was received, not the lines total. With Paid equal to it there is no
    // difference, even when the lines total is higher because points covered part of it.
    d.Amount = DocTotal;
    d.Paid = DocTotal; // no signature
    d.Staff = TradePrint::StaffLine(QorLabeledYWYF->text());
    TradePrint::FillDocPrinter(Printer, d);
    // the summary band's frame does not print
    if (Printer && Printer->QRShape21)
        Printer->QRShape21->Pen = Qt::NoPen;
}

QString TJFDHDKJFrame::ReportTitle(const QWidget *) const
{
    // As with the price protection, the job carries the kind's name and ignores the host.
    return K.Name;
}
