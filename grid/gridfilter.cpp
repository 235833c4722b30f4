/*
 * Filters a grid in place by clearing it and copying back the rows that match, while a snapshot
 * holds on to the data rows. TakeSnapshot comes first; Apply then refills the grid from it and
 * notes in Shown which snapshot row each grid row holds. SyncShown uses that list to carry edits
 * back, so it has to run before the next Apply or Restore overwrites the grid. "包含" is normally
 * answered by one search through a buffer cached per column; the other operators go cell by cell
 * through FilterMatch, which ranks dates and amounts as whole numbers.
 */
#include "gridfilter.h"

#include "gbk.h"
#include "pinyincode.h"
#include "stringexgrid.h"

#include <QDate>
#include <algorithm>
#include <cmath>
#include <string_view>

namespace GridFilter {
namespace {
const QString kContains = QStringLiteral("包含");
const QString kNotContains = QStringLiteral("不包含");
const QString kAnd = QStringLiteral("并且");

// A money value with four decimals, in ten-thousandths.
bool readMoney(QStringView s, qint64 &v)
{
    bool ok = false;
    const double d = s.trimmed().toDouble(&ok);
    if (!ok || !std::isfinite(d))
        return false;
    // Rounding to whole ten-thousandths makes equality exact: "1.1" and "1.10" both become 11000.
    v = std::llround(d * 10000.0);
    return true;
}

// Julian day of a date text. Whatever follows the first space is cut off, so a text with a time
// ranks by its day alone.
qint64 dayNumber(QStringView s)
{
    QString t = s.trimmed().toString();
    const int space = int(t.indexOf(QLatin1Char(' ')));
    if (space > 0)
        t = t.left(space);
    // Tried in order: "2024-1-5" fails the two-digit pattern and is read by the second.
    for (const char *f : {"yyyy-MM-dd", "yyyy-M-d", "yyyy/M/d"}) {
        const QDate d = QDate::fromString(t, QLatin1String(f));
        if (d.isValid())
            return d.toJulianDay();
    }
    throw EConvertError(QStringLiteral("'%1' is not a valid date").arg(s.toString()).toStdString());
}

// The number a cell or content is ranked by: days for a date column, ten-thousandths for the
// others. Blank text ranks as 0, and so does text outside a date column that is no number; only a
// date column can throw here.
qint64 key(TDataTypePro kind, QStringView s)
{
    if (s.trimmed().isEmpty())
        return 0;
    if (kind == dpDate)
        return dayNumber(s);
    qint64 v = 0;
    return readMoney(s, v) ? v : 0;
}

bool compareKeys(const QString &op, qint64 a, qint64 b)
{
    if (op == QLatin1String("<>"))
        return a != b;
    if (op == QLatin1String(">="))
        return a >= b;
    if (op == QLatin1String(">"))
        return a > b;
    if (op == QLatin1String("<="))
        return a <= b;
    if (op == QLatin1String("<"))
        return a < b;
    // "=" is settled in FilterMatch before this is called; an operator not listed above matches
    // nothing.
    return false;
}

void readSides(const TStringExGrid &g, int r, SnapshotRow &row)
{
    g.RowSides(r, row.Color, row.Font, row.Mark);
}
} // namespace

// row counts from 0, one less than the row's number in the grid. A row without stored cells reads
// as empty. The view owns no text, so it must not outlive the row it came from.
QStringView Snapshot::cell(int row, int col) const
{
    const CellStore::Row *c = Rows[size_t(row)].Cells.get();
    return c ? c->cell(col) : QStringView();
}

// Frees the keys of every column, whichever row is passed, so a reference obtained from KeysOf
// must not be used after this.
void Snapshot::dropKeys(int)
{
    // A changed row changes its column's buffer: made again when next needed.
    Keys.clear();
}

// Needle must be raised already, not empty and free of the separators 0 and 1, or a hit could run
// across two rows; Apply checks this before calling.
std::vector<char> ContainsKeys::matchAll(const QString &Needle) const
{
    std::vector<char> hit(Start.empty() ? 0 : Start.size() - 1, 0);
    const std::u16string_view hay(Buf), n(reinterpret_cast<const char16_t *>(Needle.utf16()), size_t(Needle.size()));
    size_t pos = 0;
    while ((pos = hay.find(n, pos)) != std::u16string_view::npos) {
        // The last start at or before pos names the row. With Start {0, 6, 12} a hit at 7 gives
        // upper_bound index 2, so row 1; the search goes on at 12, since further hits in the same
        // row add nothing.
        const size_t row = size_t(std::upper_bound(Start.begin(), Start.end(), quint32(pos)) - Start.begin()) - 1;
        hit[row] = 1;
        pos = Start[row + 1]; // the next row
    }
    return hit;
}

namespace {
// The pinyin initials of single UTF-16 units, made on first sight. GBK is stateless and every
// character's bytes stand alone in it, so a text's initials are its characters' initials one after
// another; a unit whose initials are no short plain-ASCII text (or a surrogate) sends its text
// the whole way round.
class InitialsCache
{
public:
    // False when Text must go through PinyinInitials itself.
    bool append(QStringView Text, std::u16string &Out)
    {
        const size_t start = Out.size();
        for (QChar c : Text) {
            const Entry &e = entry(c.unicode());
            if (e.Len > 3) {
                // Takes back what this text has added so far, because the caller then appends the
                // initials of the whole text.
                Out.resize(start);
                return false;
            }
            Out.append(e.Chars, e.Len);
        }
        if (Out.size() - start > kMaxLen)
            Out.resize(start + kMaxLen);
        return true;
    }

private:
    static constexpr size_t kMaxLen = 100; // PinyinInitials' own cut
    // Both marks lie above 3, the room in Chars, so append needs just one test to tell a usable
    // entry from a slow one.
    static constexpr quint8 kNotMade = 0xFF, kSlow = 0xFE;
    struct Entry {
        quint8 Len = kNotMade;
        char16_t Chars[3] = {};
    };
    const Entry &entry(char16_t u)
    {
        Entry &e = m_units[u];
        if (e.Len == kNotMade)
            make(u, e);
        return e;
    }
    static void make(char16_t u, Entry &e)
    {
        // Set before the tests, so that each early return below leaves the unit marked slow and it
        // is not tried again.
        e.Len = kSlow;
        const QChar c(u);
        if (c.isSurrogate() || PinYinCode::StartsWordOfOwnReading(c))
            return;
        // A lone byte from 0x81 up would be read as the lead of a pair with the next character.
        const QByteArray b = Gbk::encode(QString(c));
        const bool alone = (b.size() == 1 && uchar(b[0]) < 0x81) || (b.size() == 2 && uchar(b[1]) >= 0x40);
        if (!alone)
            return;
        // Plain ASCII before PinyinInitials raises it: its cut and raise then act per character.
        const QString one = PinYinCode::GetPinYin(QString(c), PinYinCode::pyKeepOthers, int(kMaxLen));
        if (one.size() > 3)
            return;
        for (QChar o : one)
            if (o.unicode() >= 0x80)
                return;
        for (qsizetype i = 0; i < one.size(); ++i) {
            const char16_t o = one.at(i).unicode();
            e.Chars[i] = o >= u'a' && o <= u'z' ? char16_t(o - 32) : o;
        }
        e.Len = quint8(one.size());
    }
    // One entry for each 16-bit value, so a unit indexes it without a range check. At 8 bytes an
    // entry this is 512 KB, which is why KeysOf keeps a single cache per thread for all columns
    // and snapshots.
    std::vector<Entry> m_units = std::vector<Entry>(0x10000);
};
} // namespace

// Works on a const snapshot because Keys is mutable. The keys sit behind a pointer, so widening
// the list for a later column leaves earlier references valid; dropKeys ends them.
const ContainsKeys &KeysOf(const Snapshot &S, int Col)
{
    if (S.Keys.size() <= size_t(Col))
        S.Keys.resize(size_t(Col) + 1);
    auto &k = S.Keys[size_t(Col)];
    if (!k) {
        thread_local std::unique_ptr<InitialsCache> initials;
        if (!initials)
            initials = std::make_unique<InitialsCache>();
        k = std::make_unique<ContainsKeys>();
        // One pass for the size keeps the buffer from growing by copies.
        size_t chars = 0;
        for (size_t r = 0; r < S.Rows.size(); ++r)
            chars += size_t(S.cell(int(r), Col).size()) * 2 + 2;
        // Counts each text twice, for itself and its initials, plus two separators: 10 characters
        // give 22. The extra quarter allows for characters with more than one initial.
        k->Buf.reserve(chars + chars / 4);
        k->Start.reserve(S.Rows.size() + 1);
        for (size_t r = 0; r < S.Rows.size(); ++r) {
            k->Start.push_back(quint32(k->Buf.size()));
            const QStringView t = S.cell(int(r), Col);
            for (QChar c : t)
                k->Buf.push_back(c >= QLatin1Char('a') && c <= QLatin1Char('z') ? char16_t(c.unicode() - 32)
                                                                                : c.unicode());
            // Keeps a needle from matching half in the text and half in the initials; the 0 after
            // the initials does the same between rows.
            k->Buf.push_back(u'\x1');
            if (!initials->append(t, k->Buf)) {
                const QString slow = PinYinCode::PinyinInitials(t.toString());
                k->Buf.append(reinterpret_cast<const char16_t *>(slow.utf16()), size_t(slow.size()));
            }
            k->Buf.push_back(u'\0');
        }
        // The closing entry gives the last row an end too, so Start holds one entry more than
        // there are rows and matchAll can read Start[row + 1] for any of them.
        k->Start.push_back(quint32(k->Buf.size()));
    }
    return *k;
}

// Must raise exactly as KeysOf does for its buffer, or a needle would miss there. QString::toUpper
// would not do, as it also changes other letters and can lengthen the text.
QString UpperAZ(QStringView s)
{
    QString r = s.toString();
    for (QChar &c : r)
        if (c >= QLatin1Char('a') && c <= QLatin1Char('z'))
            c = QChar(c.unicode() - 32);
    return r;
}

// The order of the tests matters: empty content accepts any cell, even an empty one, and after
// that an empty cell fails whatever the operator, "不包含" included.
bool FilterMatch(TDataTypePro Kind, const QString &Operator, QStringView Cell, const QString &Content)
{
    if (Content.isEmpty())
        return true;
    if (Cell.isEmpty())
        return false;
    if (Operator == kContains) {
        const QString needle = UpperAZ(Content);
        return UpperAZ(Cell).contains(needle) || PinYinCode::PinyinInitials(Cell.toString()).contains(needle);
    }
    if (Operator == kNotContains)
        return !UpperAZ(Cell).contains(UpperAZ(Content));
    if (Operator == QLatin1String("=")) {
        qint64 c = 0;
        // Content that is no number, a date such as "2024-01-05" among them, must equal the cell's
        // text exactly. Otherwise the keys decide, so "1.5" finds "1.50".
        if (!readMoney(Content, c))
            return Cell == Content;
        return key(Kind, Cell) == key(Kind, Content);
    }
    return compareKeys(Operator, key(Kind, Cell), key(Kind, Content));
}

// Row 0 is the header and stays out, so Rows[r - 1] is grid row r. Rows are held by shared pointer
// and their texts are not copied here.
std::shared_ptr<Snapshot> TakeSnapshot(const TStringExGrid &Grid)
{
    auto s = std::make_shared<Snapshot>();
    const TStringExGrid *link = Grid.LinkGrid();
    s->Rows.resize(size_t(std::max(0, Grid.RowCount() - 1)));
    for (int r = 1; r < Grid.RowCount(); ++r) {
        SnapshotRow &row = s->Rows[size_t(r - 1)];
        row.Number = r;
        row.Cells = Grid.Store().sharedRow(r);
        if (link)
            row.LinkCells = link->Store().sharedRow(r);
        readSides(Grid, r, row);
    }
    return s;
}

// Relies on Shown still describing the grid, that is, on Apply having been the last to fill it.
void SyncShown(const TStringExGrid &Grid, Snapshot &S)
{
    const TStringExGrid *link = Grid.LinkGrid();
    for (size_t p = 0; p < S.Shown.size(); ++p) {
        const int r = int(p) + 1;
        if (r >= Grid.RowCount())
            break;
        if (S.Shown[p] < 0)
            continue;
        SnapshotRow &row = S.Rows[size_t(S.Shown[p])];
        std::shared_ptr<const CellStore::Row> now = Grid.Store().sharedRow(r);
        // The pointer test settles untouched rows cheaply. A row stored anew with the same content
        // also counts as unchanged, which spares the costly rebuilding of the keys.
        const bool same = now == row.Cells || (now && row.Cells && now->chars == row.Cells->chars &&
                                               now->ends == row.Cells->ends && now->objs == row.Cells->objs);
        if (!same) {
            row.Cells = std::move(now);
            S.dropKeys(S.Shown[p]);
        }
        if (link)
            row.LinkCells = link->Store().sharedRow(r);
        readSides(Grid, r, row);
    }
}

// Expects the grid to have room for all snapshot rows. Shown is left as the last Apply made it and
// no longer fits the grid, so SyncShown must not run again until after another Apply.
void Restore(TStringExGrid &Grid, const Snapshot &S)
{
    TStringExGrid *link = Grid.LinkGrid();
    for (size_t i = 0; i < S.Rows.size(); ++i) {
        const int r = int(i) + 1;
        const SnapshotRow &row = S.Rows[i];
        Grid.PutRowRaw(r, row.Cells, row.Color, row.Font);
        if (link)
            link->PutRowRaw(r, row.LinkCells, QColor(), std::nullopt);
    }
    Grid.InvalidateGrid();
}

// Conditions up to the next "并且" form a group, and a row enters when one of them accepts it. Rows
// are added condition by condition, so the order can change: if the first condition accepts row 2
// and the second row 0, Shown becomes {2, 0}.
void Apply(TStringExGrid &Grid, Snapshot &S, const Conditions &C)
{
    Grid.ClearAll();
    TStringExGrid *link = Grid.LinkGrid();
    // The working set: snapshot row numbers, -1 for an empty row.
    std::vector<int> work(S.Rows.size());
    for (size_t i = 0; i < work.size(); ++i)
        work[i] = int(i);
    // One flag per entry of work, so a row accepted by two conditions of a group is shown once.
    std::vector<char> taken(work.size(), 0);
    S.Shown.clear();
    int next = 1;
    try {
        for (int i = 1; i <= ConditionCount; ++i) {
            const Condition &cond = C[size_t(i)];
            const int col = Grid.IndexOfCaption(cond.Field);
            if (cond.Relation == kAnd) {
                // Later groups narrow what the groups before them kept: the grid's rows as they are.
                work = S.Shown;
                // The grid's unused rows take part as empty ones: with 5 data rows and 2 kept,
                // work is two row numbers and three times -1.
                work.resize(size_t(std::max(0, Grid.RowCount() - 1)), -1);
                taken.assign(work.size(), 0);
                Grid.ClearAll();
                S.Shown.clear();
                next = 1;
            }
            if (col < 0)
                continue;
            const TDataTypePro kind = Grid.Column(col)->DataTypePro();
            const QString upper = UpperAZ(cond.Content);
            // "包含" is answered for every row at once from the column's keys (a typed text cannot
            // hold the separators).
            const bool contains = cond.Operator == kContains && !cond.Content.isEmpty() && !upper.contains(QChar(0)) &&
                                  !upper.contains(QChar(1));
            // Indexed by snapshot row, not by position in work, hence hits[src] below.
            const std::vector<char> hits = contains ? KeysOf(S, col).matchAll(upper) : std::vector<char>();
            for (size_t w = 0; w < work.size(); ++w) {
                if (taken[w])
                    continue;
                const int src = work[w];
                bool match;
                // An empty row passes just when the condition has no content, as an empty cell
                // does in FilterMatch.
                if (src < 0)
                    match = cond.Content.isEmpty();
                else if (contains)
                    match = hits[size_t(src)] && !S.cell(src, col).isEmpty();
                else
                    match = FilterMatch(kind, cond.Operator, S.cell(src, col), cond.Content);
                if (!match)
                    continue;
                // The grid is full. This ends the current condition only; a later "并且" starts
                // again at row 1.
                if (next >= Grid.RowCount())
                    break;
                taken[w] = 1;
                if (src >= 0) {
                    const SnapshotRow &row = S.Rows[size_t(src)];
                    Grid.PutRowRaw(next, row.Cells, row.Color, row.Font);
                    if (link)
                        link->PutRowRaw(next, row.LinkCells, QColor(), std::nullopt);
                    S.Shown.push_back(src);
                } else {
                    // Takes up a grid row that ClearAll left blank, which keeps Shown and next in
                    // step.
                    S.Shown.push_back(-1);
                }
                ++next;
            }
        }
    } catch (...) {
        // FilterMatch throws before a row is placed, so Shown agrees with the grid here and
        // SyncShown still works.
        Grid.InvalidateGrid();
        throw;
    }
    Grid.InvalidateGrid();
}

bool AnyContent(const Conditions &C)
{
    for (int i = 1; i <= ConditionCount; ++i)
        if (!C[size_t(i)].Content.isEmpty())
            return true;
    return false;
}

// Slots past the last one filled keep what they held, so clear C first if it was used before. With
// one fixed column of four, slots 1 to 3 get columns 1 to 3.
void FillColumns(const TStringExGrid &Grid, Conditions &C, const QString &Relation, const QString &Text)
{
    int slot = 1;
    for (int p = Grid.FixedCols(); p < Grid.ColCount() && slot <= ConditionCount; ++p, ++slot) {
        Condition &c = C[size_t(slot)];
        c.Relation = slot == 1 ? QString() : Relation;
        c.Field = Grid.Column(p)->Caption();
        c.Operator = kContains;
        c.Content = Text;
    }
}
} // namespace GridFilter
