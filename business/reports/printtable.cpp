/*
 * Holds the rows a report prints and copies them in from a grid or from reply records.
 * GridToDataSet and XmlToDataSet first lay out one field per printed column; like AppendGridRows,
 * they then append records and end on First. Numbers are stored as given and formatted only when
 * Text reads them, so a field reference sees the display form. Scrolling calls AfterScroll, while
 * adding a record moves the current one silently.
 */
#include "printtable.h"

#include "pubfunutil.h"
#include "qorexgrid.h"
#include "textfmt.h"

#include <pugixml.hpp>

QString TPrintFieldRef::AsString() const
{
    return m_table ? m_table->Text(m_table->RecNo(), m_field) : QString();
}

// Parses the text AsString returns, so a money field comes back with two decimals only: a stored
// 1.234 reads as 1.23. Text that is no number gives 0.
double TPrintFieldRef::AsFloat() const
{
    return TextFmt::strToFloatDef(AsString(), 0.0);
}

void TPrintFieldRef::SetAsString(const QString &Value)
{
    if (m_table)
        m_table->SetText(m_table->RecNo(), m_field, Value);
}

void TPrintFieldRef::SetAsFloat(double Value)
{
    SetAsString(TextFmt::floatToStr(Value));
}

void TPrintTable::Clear()
{
    m_fields.clear();
    m_records.clear();
    m_cur = -1;
}

// Money counts only together with IsFloat. Records already present get an empty cell, which keeps
// each record as long as the field list; Text and SetText index by field on that footing.
void TPrintTable::AddField(const QString &Name, bool IsFloat, bool Money)
{
    m_fields.push_back({Name, IsFloat, IsFloat && Money});
    for (QStringList &r : m_records)
        r.append(QString());
}

int TPrintTable::FieldIndex(const QString &Name) const
{
    for (size_t i = 0; i < m_fields.size(); ++i)
        if (m_fields[i].Name.compare(Name, Qt::CaseInsensitive) == 0)
            return int(i);
    return -1;
}

bool TPrintTable::IsFloatField(const QString &Name) const
{
    const int f = FieldIndex(Name);
    return f >= 0 && m_fields[size_t(f)].IsFloat;
}

void TPrintTable::scrolled()
{
    // No call on an empty table, where there is no current record to place.
    if (AfterScroll && m_cur >= 0)
        AfterScroll();
}

void TPrintTable::First()
{
    m_cur = m_records.empty() ? -1 : 0;
    scrolled();
}

void TPrintTable::MoveTo(int Rec)
{
    if (Rec < 0 || Rec >= RecordCount())
        return;
    m_cur = Rec;
    scrolled();
}

// Leaves AfterScroll uncalled, as the new record is still blank; the copy functions end with
// First, which calls it.
void TPrintTable::Append()
{
    QStringList r;
    for (size_t i = 0; i < m_fields.size(); ++i)
        r.append(QString());
    m_records.push_back(r);
    m_cur = RecordCount() - 1;
}

void TPrintTable::Insert()
{
    QStringList r;
    for (size_t i = 0; i < m_fields.size(); ++i)
        r.append(QString());
    // With record 2 current, the new one takes index 2 and the old one moves to 3; an empty table
    // gets index 0.
    const int at = m_cur < 0 ? 0 : m_cur;
    m_records.insert(m_records.begin() + at, r);
    m_cur = at;
}

QString TPrintTable::Text(int Rec, const QString &Name) const
{
    return Text(Rec, FieldIndex(Name));
}

QString TPrintTable::Text(int Rec, int Field) const
{
    if (Rec < 0 || Rec >= RecordCount() || Field < 0 || Field >= int(m_fields.size()))
        return {};
    const QString &v = m_records[size_t(Rec)].at(Field);
    const TPrintField &f = m_fields[size_t(Field)];
    // Blank or unreadable numbers print as zero: an empty money cell shows 0.00, and 3.5 shows
    // 3.50.
    if (f.Money)
        return TextFmt::fixed(TextFmt::strToFloatDef(v.trimmed(), 0.0), 2);
    if (f.IsFloat)
        return TextFmt::floatToStr(TextFmt::strToFloatDef(v.trimmed(), 0.0));
    return v;
}

void TPrintTable::SetText(int Rec, int Field, const QString &Value)
{
    if (Rec < 0 || Rec >= RecordCount() || Field < 0 || Field >= int(m_fields.size()))
        return;
    // Text fields hold at most 255 characters, as the dataset's string fields did.
    m_records[size_t(Rec)][Field] = m_fields[size_t(Field)].IsFloat ? Value : Value.left(255);
}

namespace {
bool columnPrinted(const TQorExGrid &g, int c, const QString &excluded)
{
    const TGridCol *col = g.Column(c);
    return col && !g.IsColumnHidden(c) && !InCommaList(col->ColName, excluded);
}

// A list grid marks no check-input column; there any non-blank row counts.
bool rowFilled(const TQorExGrid &g, int r)
{
    if (g.CheckInputCol > 0)
        return g.IsLineEntered(r);
    return !g.IsRowBlank(r);
}
} // namespace

int VisibleColWidth(const TQorExGrid *GridP, const QString &Excluded)
{
    if (!GridP)
        return 0;
    const TQorExGrid &Grid = *GridP;
    int w = 0;
    for (int c = 1; c < Grid.ColCount(); ++c)
        if (columnPrinted(Grid, c, Excluded))
            w += Grid.ColWidths(c);
    return w;
}

namespace {
// Returns the grid column behind each field: with columns 1 and 3 printed the result is {1, 3}, so
// field 1 takes its cells from column 3. Column 0 is never copied.
std::vector<int> fieldsFromGrid(const TQorExGrid &Grid, TPrintTable &DataSet, const QString &Excluded)
{
    DataSet.Clear();
    std::vector<int> cols;
    for (int c = 1; c < Grid.ColCount(); ++c)
        if (columnPrinted(Grid, c, Excluded)) {
            const TGridCol *col = Grid.Column(c);
            DataSet.AddField(col->ColName, col->DataTypePro() == dpCurrency, col->IsMoney());
            cols.push_back(c);
        }
    return cols;
}
} // namespace

void XmlToDataSet(const TQorExGrid *GridP, const std::vector<pugi::xml_node> &Records, TPrintTable &DataSet,
                  const QString &Excluded)
{
    if (!GridP) {
        DataSet.Clear();
        return;
    }
    const TQorExGrid &Grid = *GridP;
    fieldsFromGrid(Grid, DataSet, Excluded);
    for (const pugi::xml_node &rec : Records) {
        DataSet.Append();
        // Filled by index, so fields of the same name each get their value. Element names are
        // matched with case, unlike in FieldIndex; a missing element yields an empty text.
        for (size_t f = 0; f < DataSet.Fields().size(); ++f)
            DataSet.SetText(DataSet.RecNo(), int(f),
                            QString::fromUtf8(rec.child(DataSet.Fields()[f].Name.toUtf8().constData()).text().get()));
    }
    DataSet.First();
}

void GridToDataSet(const TQorExGrid *GridP, TPrintTable &DataSet, const QString &Excluded)
{
    if (!GridP) {
        DataSet.Clear();
        return;
    }
    const TQorExGrid &Grid = *GridP;
    const std::vector<int> cols = fieldsFromGrid(Grid, DataSet, Excluded);
    for (int r = 1; r < Grid.RowCount(); ++r) {
        if (!rowFilled(Grid, r))
            continue;
        DataSet.Append();
        for (size_t i = 0; i < cols.size(); ++i)
            DataSet.SetText(DataSet.RecNo(), int(i), Grid.Cells(cols[i], r));
    }
    DataSet.First();
}

// Keeps the fields and records there are and looks cells up by field name, so this grid may order
// its columns differently from the one that built the table.
void AppendGridRows(const TQorExGrid *GridP, TPrintTable &DataSet)
{
    if (!GridP)
        return;
    const TQorExGrid &Grid = *GridP;
    for (int r = 1; r < Grid.RowCount(); ++r) {
        if (!rowFilled(Grid, r))
            continue;
        DataSet.Append();
        for (size_t f = 0; f < DataSet.Fields().size(); ++f)
            DataSet.SetText(DataSet.RecNo(), int(f), Grid.GetCell(DataSet.Fields()[f].Name, r));
    }
    DataSet.First();
}
