#pragma once
// Small fixtures of the print and export tests: a grid from rows, PDF text and page count.
#include "bandreport.h"
#include "gridformat.h"
#include "printtable.h"
#include "qorexgrid.h"

#include <QProcess>
#include <QRegularExpression>
#include <QStringList>
#include <memory>

struct GridSpec {
    QStringList Names; // index 0 is the row-number column
    QStringList Captions;
    std::vector<int> Widths;
};

inline std::unique_ptr<TQorExGrid> makeGrid(const GridSpec &s, const std::vector<QStringList> &Rows, int SpareRows = 1)
{
    auto g = std::make_unique<TQorExGrid>();
    std::vector<int> visible(s.Widths.size(), 1);
    g->SetupColumns(s.Names, s.Captions, s.Widths, visible, {});
    g->SetRowCount(int(Rows.size()) + 1 + SpareRows);
    for (size_t r = 0; r < Rows.size(); ++r)
        for (int c = 1; c < s.Names.size() && c - 1 < Rows[r].size(); ++c)
            g->SetCell(s.Names[c], int(r) + 1, Rows[r][c - 1]);
    return g;
}

inline QString runTool(const QString &Tool, const QStringList &Args)
{
    QProcess p;
    p.start(Tool, Args);
    p.waitForFinished(60000);
    return QString::fromUtf8(p.readAllStandardOutput());
}

inline QString pdfText(const QString &Pdf)
{
    return runTool(QStringLiteral("pdftotext"), {QStringLiteral("-layout"), Pdf, QStringLiteral("-")});
}

inline int pdfPages(const QString &Pdf)
{
    const QString info = runTool(QStringLiteral("pdfinfo"), {Pdf});
    for (const QString &line : info.split(QLatin1Char('\n')))
        if (line.startsWith(QLatin1String("Pages:")))
            return line.mid(6).trimmed().toInt();
    return -1;
}

// Text without white space, so words split over PDF runs still match.
inline QString squeezedText(QString s)
{
    return s.remove(QRegularExpression(QStringLiteral("\\s")));
}

// Every text of the report's last run (Prepare or Render), pages joined by "|".
inline QString renderedText(const TBandReport &r)
{
    QStringList all;
    for (const TRenderedPage &p : r.RenderedPages())
        all << p.Texts;
    return all.join(QLatin1Char('|'));
}

// Texts of the report's last run that ran into each other or out of their boxes.
inline QStringList printFaults(const TBandReport &r)
{
    QStringList faults;
    for (const TRenderedPage &p : r.RenderedPages()) {
        for (size_t i = 0; i < p.Items.size(); ++i) {
            const TRenderedItem &a = p.Items[i];
            if (a.Clipped)
                faults << QStringLiteral("\"%1\" (%2) cut").arg(a.Text, a.Name);
            for (size_t j = i + 1; j < p.Items.size(); ++j)
                if (a.Box.intersects(p.Items[j].Box))
                    faults << QStringLiteral("\"%1\" over \"%2\"").arg(a.Text, p.Items[j].Text);
        }
    }
    return faults;
}

// Money as the clerk reads it: two decimals (or nothing).
inline bool twoDecimals(const QString &Text)
{
    static const QRegularExpression money(QStringLiteral("^-?\\d+\\.\\d\\d$"));
    return Text.trimmed().isEmpty() || money.match(Text.trimmed()).hasMatch();
}

// The named money columns of G without two decimals: in the cells and the footer as the grid draws
// them, and in the rows and the totals row the list printer prints.
inline QStringList moneyFaults(TQorExGrid &G, const QStringList &Columns, TBandReport *Printed = nullptr)
{
    QStringList faults;
    TPrintTable table;
    GridToDataSet(&G, table, QString());
    for (const QString &name : Columns) {
        const int c = G.IndexOfColName(name);
        const TGridCol *col = c < 0 ? nullptr : G.Column(c);
        if (!col) {
            faults << name + QStringLiteral(": no such column");
            continue;
        }
        for (int r = 1; r <= G.LineCount; ++r)
            if (!twoDecimals(G.ShownText(c, r)))
                faults << QStringLiteral("%1 row %2 shows \"%3\"").arg(name).arg(r).arg(G.ShownText(c, r));
        if (G.DrawFooter() && col->ColSumFooter) {
            // a listing draws its totals as text with the column's mask, ledger digits off
            NumFormatSwitches sw = G.NumSwitches();
            sw.ledgerDigits = false;
            const QString foot = G.IsReadOnly()
                                     ? GridFormat::formatCellValue(G.GetColSumText(c), GridFormat::maskFor(*col, sw))
                                     : G.GetColSumText(c);
            if (!twoDecimals(foot))
                faults << QStringLiteral("%1 footer shows \"%2\"").arg(name, foot);
        }
        for (int rec = 0; rec < table.RecordCount(); ++rec)
            if (!twoDecimals(table.Text(rec, name)))
                faults << QStringLiteral("%1 prints \"%2\" in record %3").arg(name, table.Text(rec, name)).arg(rec);
    }
    // the printed list's totals row under these columns, labelled once
    if (Printed) {
        int labels = 0;
        for (int k = 0;; ++k) {
            const TQRItem *cell = Printed->DetailBand1.Find(QStringLiteral("QRDetai%1").arg(k));
            const TQRItem *total = Printed->SummaryBand1.Find(QStringLiteral("QRSumTxt%1").arg(k));
            if (!cell || !total)
                break;
            if (cell->Left >= 0 && Columns.contains(cell->DataField) && !twoDecimals(total->Caption))
                faults << QStringLiteral("the printed total of %1 reads \"%2\"").arg(cell->DataField, total->Caption);
            if (total->Left >= 0 && total->Caption == QStringLiteral("合计"))
                ++labels;
        }
        if (Printed->SummaryBand1.Enabled && labels != 1)
            faults << QStringLiteral("the printed totals row is labelled 合计 %1 times").arg(labels);
    }
    return faults;
}
