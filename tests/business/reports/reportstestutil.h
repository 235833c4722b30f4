#pragma once
// Small fixtures of the print and export tests: a grid from rows, PDF text and page count.
#include "bandreport.h"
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
