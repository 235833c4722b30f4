/*
 * Builds the standard goods-line grid, fills grids from query replies and reads the lines back for
 * the save checks. Columns must exist before rows are loaded, because FillRows matches fields to
 * columns by name and drops those without one. The shop's line-attribute flag decides both whether
 * the QT column shows and which saved QT values are kept. Lines start at row 1, and EnteredRows
 * tells used lines from blank ones by the grid's check column.
 */
#include "tradegrid.h"

#include "httpcomm.h"
#include "myxml.h"
#include "pubvarunit.h"
#include "qorexgrid.h"
#include "textfmt.h"

#include <vector>

using namespace PubVar;

namespace TradeGrid {

void SetupDocLines(TQorExGrid &G, bool DiscountOn, bool NoAttr, const QStringList &Extra)
{
    QStringList names, captions;
    std::vector<int> widths, visible, readOnly;
    const auto &vis = DiscountOn ? DocLineColumns::VisibleOn : DocLineColumns::VisibleOff;
    for (int i = 0; i < DocLineColumns::Count; ++i) {
        names << QString::fromUtf8(DocLineColumns::Fields[size_t(i)]);
        QString cap = QString::fromUtf8(DocLineColumns::Captions[size_t(i)]);
        int v = vis[size_t(i)];
        // The attribute column takes its caption from the shop's flags instead of the table, and
        // is hidden regardless of the discount set when there is no attribute to show.
        if (i == cQT) {
            cap = Flags().LineAttrCaption;
            if (NoAttr || Flags().LineAttrColumn == 0)
                v = 0;
        }
        captions << cap;
        widths.push_back(DocLineColumns::Widths[size_t(i)]);
        visible.push_back(v);
        readOnly.push_back(DocLineColumns::ReadOnly[size_t(i)]);
    }
    G.SetupColumns(names, captions, widths, visible, readOnly);
    G.FitColumnToSample(QStringLiteral("ZC_ID"), FullBarcodeSample);
    for (const QString &e : Extra) {
        // Extra columns are appended behind the standard ones, so the positions in the enum stay
        // valid; they are hidden but still reached by name.
        G.EnsureColumn(e, G.ColCount());
        G.HideColumnByName(e);
    }
    // This makes the model (GG) decide whether a line counts as entered: EnteredRows skips a line
    // whose GG is blank, even if other cells hold text.
    G.CheckInputCol = cGG;
    G.JSSL_Col = cSL;
    G.JSYDJ_Col = cYDJ;
    G.JSZKB_Col = cZKB;
    G.JSDJ_Col = cDJ;
    G.JSJE_Col = cJE;
    // SL gets the currency kind as well, so that kind alone does not mean money. ShowMoneyFixed,
    // which must run after these settings, also goes by name and therefore takes JE but leaves SL.
    G.ColByName(QStringLiteral("SL"))->SetDataTypePro(dpCurrency);
    G.ColByName(QStringLiteral("JE"))->SetDataTypePro(dpCurrency);
    G.ColByName(QStringLiteral("JE"))->ColSumFooter = true;
    for (const char *n : {"YDJ", "ZKB", "DJ"})
        G.ColByName(QString::fromLatin1(n))->SetDataTypePro(dpPrice);
    ShowMoneyFixed(G);
    G.MaxAmountTotal = MaxBillTotal;
    G.GrowLines = true;
    if (G.RowCount() < 50)
        G.SetRowCount(50);
}

bool IsMoneyColumn(const QString &ColName)
{
    // balances, and the gross profit of the profit reports
    static const QStringList others{QStringLiteral("YSYF"), QStringLiteral("YSYE"), QStringLiteral("YFYE"),
                                    QStringLiteral("YE"), QStringLiteral("MLR")};
    // JE matches anywhere in the name and is case-sensitive; the other names must match whole, so
    // YE does not catch every name that contains it.
    return ColName.contains(QLatin1String("JE")) || others.contains(ColName);
}

void ShowMoneyFixed(TQorExGrid &G, const QString &Money)
{
    // the grid's own switch: columns of the currency kind show two decimals always
    G.FixTotal2Decimal = true;
    // Names are split at the comma and not trimmed, so a list is passed as QC,QM without blanks.
    const QStringList declared = Money.split(QLatin1Char(','), Qt::SkipEmptyParts);
    for (int c = 0; c < G.GridCols()->Count(); ++c) {
        TGridCol *col = G.Column(c);
        if (!col || !(declared.contains(col->ColName, Qt::CaseInsensitive) ||
                      (col->DataTypePro() == dpCurrency && IsMoneyColumn(col->ColName))))
            continue;
        // a balance kept out of the totals (a price kind) stays out of them as money
        const TDataTypePro t = col->DataTypePro();
        // Judged by the kind the column had before the switch to ctCurrency. A dpPrice column is
        // not in this list and loses its footer sum, while a dpCurrency column keeps the setting
        // it had.
        const bool summed = t == dpInteger || t == dpDecimal || t == dpQuantity || t == dpCurrency;
        col->SetControlType(ctCurrency);
        if (!summed)
            col->ColSumFooter = false;
    }
}

void FillRows(TQorExGrid &G, const TMyXML &Doc)
{
    const auto &recs = Doc.Records();
    // Cleared first, so that a field absent from the new reply does not leave an old value in its
    // cell.
    G.ClearRows();
    // The extra row allows for row 0: 60 records give 61 rows and fill 1 to 60, while 12 records
    // still give 50.
    G.SetRowCount(std::max(50, int(recs.size()) + 1));
    const QString attr = QString::number(Flags().LineAttrColumn);
    // The records of a reply carry their fields in one order: the column of each field position is
    // looked up once and reused while the names agree, not searched by name for every cell.
    struct Slot {
        QByteArray Name;
        int Col = -1;
        bool QT = false;
    };
    std::vector<Slot> fields;
    int row = 1;
    for (const pugi::xml_node &rec : recs) {
        size_t i = 0;
        for (pugi::xml_node f = rec.first_child(); f; f = f.next_sibling(), ++i) {
            const char *n = f.name();
            if (i >= fields.size())
                fields.emplace_back();
            Slot &slot = fields[i];
            // A name differing from the one last seen at this position is looked up again, so a
            // record that omits a field is still placed correctly. A field without a column keeps
            // -1 and costs no further search.
            if (slot.Name != n) {
                const QString name = QString::fromUtf8(n);
                slot.Name = n;
                slot.Col = G.IndexOfColName(name);
                slot.QT = name == QLatin1String("QT");
            }
            if (slot.Col < 0)
                continue;
            QString v = TMyXML::NodeText(f);
            // With attribute column 2, a text ending in 2 is kept and one ending in 1 is blanked,
            // as it belongs to another attribute.
            if (slot.QT && !v.endsWith(attr))
                v.clear();
            G.SetCells(slot.Col, row, v);
        }
        ++row;
    }
    G.SetLineCount(int(recs.size()));
    if (G.RowCount() > 1)
        G.SetRow(1);
}

bool LoadRows(TQorExGrid &G, const QString &SQL)
{
    TMyXML doc;
    // The reply is read into a local document first because FillRows clears the grid; a failed
    // query returns before that.
    if (!QueryToDocument(doc, 1, SQL, false))
        return false;
    FillRows(G, doc);
    return true;
}

QList<int> EnteredRows(const TQorExGrid &G)
{
    QList<int> rows;
    for (int r = 1; r < G.RowCount(); ++r)
        if (!G.CellsByIndex(G.CheckInputCol, r).trimmed().isEmpty())
            rows << r;
    return rows;
}

QString FirstEmptyRequiredCol(const TQorExGrid &G, int Row)
{
    for (const char *n : {"ZC_MC", "GG", "DW"}) {
        const QString name = QString::fromLatin1(n);
        if (G.GetCell(name, Row).trimmed().isEmpty())
            return name;
    }
    return {};
}

QString FirstEmptyRequired(const TQorExGrid &G, int Row)
{
    const QString name = FirstEmptyRequiredCol(G, Row);
    // Falls back to the bare column name when the grid has no such column to take a caption from.
    return name.isEmpty() || !G.ColByName(name) ? name : G.ColByName(name)->Caption();
}

QString LineName(const TQorExGrid &G, int Row)
{
    return G.GetCell(QStringLiteral("ZC_MC"), Row) + QLatin1Char(':') + G.GetCell(QStringLiteral("GG"), Row) +
           QLatin1Char('/') + G.GetCell(QStringLiteral("DW"), Row);
}

double Num(const QString &Text)
{
    return TextFmt::strToFloatDef(Text.trimmed(), 0);
}

} // namespace TradeGrid
