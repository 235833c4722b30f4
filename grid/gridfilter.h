#pragma once
// Narrowing a string grid's rows by up to 20 conditions joined by "并且" and "或者", without widgets:
// the snapshot of the unfiltered rows, the matching of one cell, the apply and restore steps. The
// filter dialog and the grid's Filter call these.
#include "cellstore.h"
#include "excomctrls.h"

#include <QColor>
#include <QFont>
#include <QString>
#include <array>
#include <memory>
#include <optional>
#include <stdexcept>
#include <vector>

class TStringExGrid;

namespace GridFilter {
constexpr int ConditionCount = 20;

struct Condition {
    QString Relation; // "并且", "或者" or empty
    QString Field;    // a column caption
    QString Operator;
    QString Content;
};
// Slots 1 to 20 are used.
using Conditions = std::array<Condition, ConditionCount + 1>;

// A text that is no date in a date column.
class EConvertError : public std::runtime_error
{
public:
    using std::runtime_error::runtime_error;
};

// One data row as it stood when the filter began (and its linked row), shared with the grid
// until one of them changes it.
struct SnapshotRow {
    int Number = 0;
    std::shared_ptr<const CellStore::Row> Cells, LinkCells;
    QColor Color;
    std::optional<QFont> Font;
    bool Mark = false;
};

// The "contains" keys of one column, made once when first needed: per row the text with a to z
// raised, a 1, its pinyin initials and a 0, all rows in one buffer, so that one scan finds every
// row that holds the typed text.
struct ContainsKeys {
    std::u16string Buf;
    std::vector<quint32> Start; // row i: [Start[i], Start[i + 1])
    // One flag per snapshot row: the row's key holds Needle.
    std::vector<char> matchAll(const QString &Needle) const;
};

struct Snapshot {
    std::vector<SnapshotRow> Rows;
    mutable std::vector<std::unique_ptr<ContainsKeys>> Keys; // per column position, null until needed
    // Target row p (1-based) shows Rows[Shown[p - 1]] after an apply step.
    std::vector<int> Shown;
    QStringView cell(int row, int col) const;
    void dropKeys(int row);
};

// a to z raised; nothing else changes.
QString UpperAZ(QStringView s);
// True when the cell satisfies the condition; throws EConvertError for a date column whose cell
// or content is no date.
bool FilterMatch(TDataTypePro Kind, const QString &Operator, QStringView Cell, const QString &Content);
// The "contains" keys of a column of the snapshot, made when first asked for.
const ContainsKeys &KeysOf(const Snapshot &S, int Col);

std::shared_ptr<Snapshot> TakeSnapshot(const TStringExGrid &Grid);
// Writes what the user changed in the shown rows back into their snapshot rows.
void SyncShown(const TStringExGrid &Grid, Snapshot &S);
// Rows 1 to n get the snapshot rows in order.
void Restore(TStringExGrid &Grid, const Snapshot &S);
// Clears the grid and copies the matching snapshot rows into it; a conversion error stops it with
// the rows copied so far shown.
void Apply(TStringExGrid &Grid, Snapshot &S, const Conditions &C);
bool AnyContent(const Conditions &C);
// One condition per column from the first non-fixed one up to slot 20: relation empty for the
// first and Relation for the others, operator "包含", content Text.
void FillColumns(const TStringExGrid &Grid, Conditions &C, const QString &Relation, const QString &Text);
} // namespace GridFilter
