#pragma once
// Small fixtures of the print and export tests: a grid from rows, PDF text and page count.
#include "bandreport.h"
#include "gridformat.h"
#include "jhexcelunit.h"
#include "printtable.h"
#include "qorexgrid.h"
#include "testsupport.h"

#include <QMap>
#include <QProcess>
#include <QRegularExpression>
#include <QStringList>
#include <QTemporaryDir>
#include <memory>
#include <pugixml.hpp>

// An export saved as Name in a folder of its own: the save dialog answered through Script, the
// files the export opened after writing in Opened.
struct ExportTo {
    QTemporaryDir Dir;
    QString File;
    QStringList Opened;
    ExportTo(DialogScript &Script, const QString &Name) : File(Dir.filePath(Name))
    {
        Script.expect(QStringLiteral("另存为"), Dialogs::IdOk, File);
        ExcelOpenHook() = [this](const QString &f) { Opened << f; };
    }
    ~ExportTo() { ExcelOpenHook() = {}; }
};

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

// A written workbook's first sheet read back: each cell by reference ("B3") with its value text,
// whether it is a number and its number format ("General", "0.00", "@" ...).
struct XlsxCell {
    QString Text;
    bool Number = false;
    QString Format;
};
struct XlsxSheet {
    QMap<QString, XlsxCell> Cells;
    QString Xml;
    XlsxCell at(const QString &Ref) const { return Cells.value(Ref); }
    // The column letters of the first cell of Row whose text is Text (empty when none).
    QString columnOf(int Row, const QString &Text) const
    {
        for (auto i = Cells.cbegin(); i != Cells.cend(); ++i) {
            const QString ref = i.key();
            const qsizetype digit = ref.indexOf(QRegularExpression(QStringLiteral("\\d")));
            if (ref.mid(digit).toInt() == Row && i.value().Text == Text)
                return ref.left(digit);
        }
        return {};
    }
    // The last row that holds a cell.
    int lastRow() const
    {
        int last = 0;
        for (const QString &ref : Cells.keys())
            last = std::max(last, ref.mid(ref.indexOf(QRegularExpression(QStringLiteral("\\d")))).toInt());
        return last;
    }
};

inline XlsxSheet readXlsx(const QString &File)
{
    const auto load = [&](pugi::xml_document &Doc, const char *Entry) {
        const QByteArray xml =
            runTool(QStringLiteral("unzip"), {QStringLiteral("-p"), File, QLatin1String(Entry)}).toUtf8();
        Doc.load_buffer(xml.constData(), size_t(xml.size()));
        return QString::fromUtf8(xml);
    };
    XlsxSheet s;
    pugi::xml_document sst, styles, sheet;
    load(sst, "xl/sharedStrings.xml");
    load(styles, "xl/styles.xml");
    s.Xml = load(sheet, "xl/worksheets/sheet1.xml");
    QStringList shared;
    for (pugi::xml_node si : sst.child("sst").children("si"))
        shared << QString::fromUtf8(si.child("t").text().get());
    QMap<int, QString> formats{{0, QStringLiteral("General")},
                               {1, QStringLiteral("0")},
                               {2, QStringLiteral("0.00")},
                               {49, QStringLiteral("@")}};
    const pugi::xml_node ss = styles.child("styleSheet");
    for (pugi::xml_node f : ss.child("numFmts").children("numFmt"))
        formats[f.attribute("numFmtId").as_int()] = QString::fromUtf8(f.attribute("formatCode").value());
    QList<int> xfs;
    for (pugi::xml_node xf : ss.child("cellXfs").children("xf"))
        xfs << xf.attribute("numFmtId").as_int();
    for (pugi::xml_node row : sheet.child("worksheet").child("sheetData").children("row"))
        for (pugi::xml_node c : row.children("c")) {
            if (c.child("v").empty())
                continue;
            const QString t = QString::fromUtf8(c.attribute("t").value());
            const QString v = QString::fromUtf8(c.child("v").text().get());
            XlsxCell cell;
            cell.Number = t.isEmpty() || t == QLatin1String("n");
            cell.Text = t == QLatin1String("s") ? shared.value(v.toInt()) : v;
            cell.Format = formats.value(xfs.value(c.attribute("s").as_int(), 0), QStringLiteral("General"));
            s.Cells[QString::fromUtf8(c.attribute("r").value())] = cell;
        }
    return s;
}
