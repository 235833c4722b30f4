#pragma once
// The printers' data table (the client dataset of the report layouts): named fields, float or
// text, and records of texts with a current record. GridToDataSet and its kin copy grid rows in.
#include <QString>
#include <QStringList>
#include <functional>
#include <vector>

class TQorExGrid;
namespace pugi {
class xml_node;
}

struct TPrintField {
    QString Name;
    bool IsFloat = false;
    bool Money = false; // a float field holding an amount: printed with two decimals
};

class TPrintTable;

// A field of the current record, as `DocField` hands it out.
class TPrintFieldRef
{
public:
    TPrintFieldRef(TPrintTable *table, int field) : m_table(table), m_field(field) {}
    bool IsNull() const { return m_field < 0; }
    QString AsString() const;
    double AsFloat() const;
    void SetAsString(const QString &Value);
    void SetAsFloat(double Value);
    TPrintFieldRef &operator=(const QString &Value)
    {
        SetAsString(Value);
        return *this;
    }

private:
    TPrintTable *m_table;
    int m_field;
};

class TPrintTable
{
public:
    // Drops fields and records.
    void Clear();
    void AddField(const QString &Name, bool IsFloat, bool Money = false);
    const std::vector<TPrintField> &Fields() const { return m_fields; }
    int FieldIndex(const QString &Name) const; // case-insensitive; -1 when absent
    bool IsFloatField(const QString &Name) const;

    int RecordCount() const { return int(m_records.size()); }
    int RecNo() const { return m_cur; } // 0-based; -1 when empty
    void First();
    void MoveTo(int Rec);
    // Append adds a record at the end, Insert before the current one; either becomes current.
    void Append();
    void Insert();
    void Post() {}
    TPrintFieldRef Field(const QString &Name) { return TPrintFieldRef(this, FieldIndex(Name)); }

    // The display text of a field: money with two decimals, other float fields in the short general
    // form (blank read as 0), text fields as stored. Empty for an unknown field or record.
    QString Text(int Rec, const QString &Name) const;
    QString Text(int Rec, int Field) const;
    QString CurText(const QString &Name) const { return Text(m_cur, Name); }
    void SetText(int Rec, int Field, const QString &Value);

    // Runs each time the current record moves (the layouts re-place their two-line cells here).
    std::function<void()> AfterScroll;

private:
    void scrolled();
    std::vector<TPrintField> m_fields;
    std::vector<QStringList> m_records;
    int m_cur = -1;
};

// Sum of the widths of the grid's visible columns (1 .. ColCount-1) not in the comma list.
int VisibleColWidth(const TQorExGrid *Grid, const QString &Excluded);
// Rebuilds the table: one field per visible, not excluded column (float for currency columns, money
// for the grid's money columns), one record per filled row; positioned on the first record.
void GridToDataSet(const TQorExGrid *Grid, TPrintTable &DataSet, const QString &Excluded);
// The same fields as GridToDataSet, one record per reply record, each field from the record's
// element of that name (empty when the record lacks it).
void XmlToDataSet(const TQorExGrid *Grid, const std::vector<pugi::xml_node> &Records, TPrintTable &DataSet,
                  const QString &Excluded);
// Appends the grid's filled rows to the table's existing fields by name; first record after.
void AppendGridRows(const TQorExGrid *Grid, TPrintTable &DataSet);
