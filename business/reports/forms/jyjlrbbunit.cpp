/*
 * Builds a net profit statement for a period as a fixed list of captioned amounts. RunReport takes
 * the period, puts eight queries to the server one after another, and only then writes the rows
 * and the net profit worked out from them. A missing value travels as an empty optional, so a
 * failed query shows as a blank amount and withholds the net profit. The grid is shared by
 * overlapping runs, so a run that a newer one has overtaken stops before it writes a row.
 */
#include "jyjlrbbunit.h"

#include "httpcomm.h"
#include "msgeditunit.h"
#include "myxml.h"
#include "qorexgrid.h"
#include "rights.h"
#include "textfmt.h"

#include <QPushButton>
#include <QTabWidget>
#include <cmath>
#include <optional>

namespace {
const QString kJyTitle = QStringLiteral("经营净利润报表");
const QString kJyPrintTitle = QStringLiteral("经营利润报表");
const QString kJyPaperKey = QStringLiteral("经营利润报表纸张");

// Both sums turn the sign of FX: a line with FX -1, JE 100, ZDZK 0.9, SL 2 and CKJ 30 adds 90 to
// ZHJE and 60 to CBJE, and the same line with FX 1 takes them off again. Prefixes goes into the IN
// list as it is, so it must arrive quoted and comma-separated.
QString linesSql(const QString &Prefixes, int From, int To)
{
    return QStringLiteral("SELECT SUM(-FX*JE*ZDZK) ZHJE,SUM(-FX*SL*CKJ) CBJE FROM ZC_SF WHERE Enabled=1 AND "
                          "LEFT(DJID,2) IN (%1) AND RQ BETWEEN %2 AND %3")
        .arg(Prefixes)
        .arg(From)
        .arg(To);
}

// The first reply row of a query; empty when the query failed.
std::unique_ptr<TMyXML> ask(const QString &Sql, bool &Failed)
{
    auto doc = QueryToXml(Sql);
    if (!doc || doc->Error) {
        // Failed is only ever set here, not reset, so one flag passed to several queries tells
        // whether any of them failed.
        Failed = true;
        return nullptr;
    }
    return doc;
}
} // namespace

TJYJLRBBForm::TJYJLRBBForm(QWidget *Owner) : ReportFormBase(Owner)
{
    setObjectName(QStringLiteral("JYJLRBBForm"));
    setWindowTitle(kJyTitle);
    TitleLabel->setText(kJyTitle);
    bsSkinSpeedButton1 = AddButton(QStringLiteral("查询(&F)"));
    bsSkinSpeedButton2 = AddButton(QStringLiteral("导出(&S)"));
    bsSkinSpeedButton3 = AddButton(QStringLiteral("预览(&V)"));
    bsSkinSpeedButton4 = AddButton(QStringLiteral("打印(&P)"));
    QorExGrid1 = NewReportGrid(FirstPage, QStringLiteral("QorExGrid1"), {"GridCol0", "LB", "JE"},
                               {QStringLiteral("行号"), QStringLiteral("类别"), QStringLiteral("发生金额")},
                               {48, 461, 349}, {}, QStringLiteral("JE"));
    // A column sum would add the deductions to the income and count the points rows twice, so no
    // footer is drawn.
    QorExGrid1->SetDrawFooter(false);
    FirstLayout->addWidget(QorExGrid1, 1);

    connect(MsgComboBox1, &QComboBox::currentIndexChanged, this, [this] {
        if (PeriodChanged())
            RunReport();
    });
    connect(bsSkinSpeedButton1, &QPushButton::clicked, this, &TJYJLRBBForm::RunReport);
    connect(bsSkinSpeedButton2, &QPushButton::clicked, this,
            [this] { ExportReportGrid(bsSkinSpeedButton2, QorExGrid1, kJyPrintTitle, QString(), QString(), true); });
    connect(bsSkinSpeedButton3, &QPushButton::clicked, this, [this] {
        PrintReportGrid(bsSkinSpeedButton3, QorExGrid1, kJyPrintTitle, kJyPaperKey, QStringLiteral("MX"), true, false);
    });
    connect(bsSkinSpeedButton4, &QPushButton::clicked, this, [this] {
        PrintReportGrid(bsSkinSpeedButton4, QorExGrid1, kJyPrintTitle, kJyPaperKey, QStringLiteral("MX"), false, false);
    });
    RegisterRight(objectName(), kJyTitle, 31, QStringLiteral("查看,打印,导出"), 4);
}

// The period is reset before the run because RunReport takes its dates from it. CanClose stays
// false until the report and the paper setting are loaded.
void TJYJLRBBForm::ShowStep()
{
    if (!CheckViewRight())
        return;
    CanClose = false;
    RzPageControl1->setCurrentIndex(0);
    QorExGrid1->InitOptions(false);
    ResetPeriod();
    RunReport();
    LoadPaper(kJyPaperKey);
    CanClose = true;
}

// Clears the grid first, so amounts of the former period do not stand there while the queries are
// awaited.
void TJYJLRBBForm::RunReport()
{
    TakePeriod();
    const int from = PeriodFrom, to = PeriodTo;
    TQorExGrid *g = QorExGrid1;
    g->ClearRows();
    g->SetRowCount(50);
    g->SetLineCount(0);
    // a failed query leaves its rows empty and the net profit unknown, never a made-up 0
    bool anyFailed = false;
    // Appends one line to the grid. Without a value the amount cell stays empty, which sets an
    // unknown amount apart from a real 0.
    auto row = [g](const QString &Caption, std::optional<double> Value) {
        const int r = g->LineCount + 1;
        g->SetLineCount(r);
        g->SetCell(QStringLiteral("LB"), r, Caption);
        if (Value)
            g->SetCellFloat(QStringLiteral("JE"), r, *Value);
    };
    // For queries that sum without grouping. Such a sum returns a row even when no record matches,
    // so only a failed query, seen as a null document, gives an empty value.
    auto first = [](const TMyXML *Doc, const char *Field) -> std::optional<double> {
        if (!Doc)
            return std::nullopt;
        return Doc->GetFloat(0, QLatin1String(Field), 0);
    };
    // A grouped query has no row for a kind without documents: if only SR was booked, FY is not in
    // the answer and counts as 0. That differs from a null document, which means unknown.
    auto byKind = [](const TMyXML *Doc, const char *Kind) -> std::optional<double> {
        if (!Doc)
            return std::nullopt;
        for (int i = 0; i < Doc->RecordCount(); ++i)
            if (Doc->GetStr(i, QStringLiteral("LB"), QString()) == QLatin1String(Kind))
                return Doc->GetFloat(i, QStringLiteral("JE"), 0);
        return 0.0;
    };

    // a newer run begun while one of these waited has filled the grid: this one stops
    bool overtaken = false;
    auto askFor = [&](const QString &Sql, bool &Failed) {
        auto doc = AskFor(g, [&] { return ask(Sql, Failed); });
        // The flag is gathered after every query and stays set, so being overtaken during an early
        // one is not forgotten by the last.
        overtaken = overtaken || Overtaken();
        return doc;
    };
    // JF is part of this sum and is queried again on its own just below, only to show its share.
    auto sales = askFor(linesSql(QStringLiteral("'XS','TH','JF'"), from, to), anyFailed);
    auto points = askFor(linesSql(QStringLiteral("'JF'"), from, to), anyFailed);
    // a purchase return's gain is what came back of its line (the bill's amount shared over its
    // lines in cents, the whole discount with it) less what the goods cost
    auto returns = askFor(QStringLiteral("SELECT SUM(-FX*(JE*ZDZK-SL*CKJ)) CBJE FROM ZC_SF WHERE Enabled=1 AND LEFT(DJID,2) "
                                         "IN ('FH') AND RQ BETWEEN %1 AND %2")
                              .arg(from)
                              .arg(to),
                          anyFailed);
    // Discounts given are summed with FX and those received with -FX, so the same FX counts in
    // opposite directions in the two queries. Both select by the document date RQA, whereas the
    // line queries use RQ.
    auto given = askFor(QStringLiteral("SELECT SUM(FX*JEZK) JEZK FROM DANJU WHERE Enabled=1 AND LEFT(DJID,2) IN "
                                       "('XS','TH','SK') AND RQA BETWEEN %1 AND %2")
                            .arg(from)
                            .arg(to),
                        anyFailed);
    auto received = askFor(QStringLiteral("SELECT SUM(-FX*JEZK) JEZK FROM DANJU WHERE Enabled=1 AND LEFT(DJID,2) IN "
                                          "('JH','FH','FK') AND RQA BETWEEN %1 AND %2")
                               .arg(from)
                               .arg(to),
                           anyFailed);
    auto cash =
        askFor(QStringLiteral("SELECT SUM(YSYF) JE,LEFT(DJID,2) LB FROM XJYHMX WHERE Enabled=1 AND LEFT(DJID,2) IN "
                              "('SR','FY') AND RQ BETWEEN %1 AND %2 GROUP BY LEFT(DJID,2) ORDER BY LB DESC")
                   .arg(from)
                   .arg(to),
               anyFailed);
    auto stock =
        askFor(QStringLiteral("SELECT SUM(JE) JE,LEFT(DJID,2) LB FROM BSBYCE WHERE Enabled=1 AND LEFT(DJID,2) IN "
                              "('BS','BY','ZC') AND RQ BETWEEN %1 AND %2 GROUP BY LEFT(DJID,2) ORDER BY LB")
                   .arg(from)
                   .arg(to),
               anyFailed);
    if (overtaken)
        return;

    const auto income = first(sales.get(), "ZHJE"), cost = first(sales.get(), "CBJE");
    const auto returnGain = first(returns.get(), "CBJE");
    const auto discountGiven = first(given.get(), "JEZK"), discountReceived = first(received.get(), "JEZK");
    const auto otherIncome = byKind(cash.get(), "SR"), expenses = byKind(cash.get(), "FY");
    const auto loss = byKind(stock.get(), "BS"), gain = byKind(stock.get(), "BY"), assembly = byKind(stock.get(), "ZC");
    // Deductions are written with the sign their query gives; the minus is only in the caption
    // here and is applied in the net formula below.
    row(QStringLiteral("销售收入"), income);
    row(QStringLiteral("  其中:积分兑换收入"), first(points.get(), "ZHJE"));
    row(QStringLiteral("减：销售成本"), cost);
    row(QStringLiteral("  其中:积分兑换成本"), first(points.get(), "CBJE"));
    row(QStringLiteral("加:进货退货盈亏"), returnGain);
    row(QStringLiteral("减：收款优惠零头"), discountGiven);
    row(QStringLiteral("加：付款优惠零头"), discountReceived);
    row(QStringLiteral("加：其它收入"), otherIncome);
    row(QStringLiteral("减：费用"), expenses);
    row(QStringLiteral("减：报损"), loss);
    row(QStringLiteral("加：报溢"), gain);
    row(QStringLiteral("加：拆装差额"), assembly);
    row(QString(), std::nullopt);
    // Read before the call that appends the line, so it is the number that line is about to get:
    // 14, after twelve amounts and one blank line.
    const int netRow = g->LineCount + 1;
    row(QStringLiteral("净利润"), std::nullopt);
    // the points rows are parts of the sales rows: counted once
    const bool known = !anyFailed;
    // This test also protects the dereferences below: a failed query leaves its optional empty,
    // and reading that would be undefined behaviour.
    if (known) {
        // With income 1000, cost 600, discounts 5 given and 2 received, other income 50, expenses
        // 100, loss 10, gain 3 and the rest 0, the net is 340. Rounding to cents is done once, on
        // the result, so the terms' fractions do not add up to an error.
        const double net = *income - *cost + *returnGain - *discountGiven + *discountReceived + *otherIncome -
                           *expenses - *loss + *gain + *assembly;
        g->SetCell(QStringLiteral("JE"), netRow, TextFmt::floatToStr(TextFmt::roundCents(net)));
    } else {
        // The rows whose queries succeeded stay visible; only the net profit is left blank.
        QueryFailedTip(bsSkinSpeedButton1);
    }
    g->SetGridReadOnly(true);
    g->SetRow(1);
}
