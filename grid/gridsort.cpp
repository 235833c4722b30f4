/*
 * Sorts the data rows of a grid by a clicked column and optional secondary columns, leaving row 0
 * in place. headerClick chooses the direction and calls sort, which picks a comparison style,
 * extracts the keys of each column once and orders row numbers instead of moving cells. The
 * columns are sorted from least to most important, each pass keeping the earlier order among equal
 * keys, and the grid's rows are permuted once at the end. Numbers, dates and times compare as
 * doubles, other texts by their GBK codes. compareKeys and compareNumericExtended offer the
 * comparison for single pairs of texts.
 */
#include "gridsort.h"

#include "gbk.h"
#include "stringexgrid.h"

#include <QDateTime>
#include <algorithm>
#include <cmath>
#include <cstring>
#include <vector>

namespace GridSort {
namespace {

// Folds only the ASCII letters A to Z; other characters stay as they are.
QString lowerAZ(const QString &s)
{
    QString r = s;
    for (QChar &c : r)
        if (c >= QLatin1Char('A') && c <= QLatin1Char('Z'))
            c = QChar(c.unicode() + 32);
    return r;
}

// memcmp compares bytes as unsigned values; if the common part is equal the shorter one comes
// first, "AB" before "ABC".
int byteCompare(const QByteArray &a, const QByteArray &b)
{
    const int r = std::memcmp(a.constData(), b.constData(), size_t(std::min(a.size(), b.size())));
    if (r != 0)
        return r < 0 ? -1 : 1;
    return a.size() < b.size() ? -1 : (a.size() > b.size() ? 1 : 0);
}

// Returns false for empty text and for text the style cannot read; v has a meaning only when the
// result is true.
bool toNumber(const QString &s, double &v, TSortStyle style)
{
    const QString t = s.trimmed();
    if (t.isEmpty())
        return false;
    bool ok = false;
    switch (style) {
    case ssNumeric:
        v = t.toDouble(&ok);
        return ok && !std::isnan(v);
    case ssDateTime: {
        QDateTime d = QDateTime::fromString(t, QStringLiteral("yyyy-MM-dd HH:mm:ss"));
        // A date without a time counts as midnight, so it sorts before any later time of the same
        // day.
        if (!d.isValid())
            d = QDateTime(QDate::fromString(t, QStringLiteral("yyyy-MM-dd")), QTime(0, 0));
        if (!d.isValid())
            return false;
        v = double(d.toMSecsSinceEpoch());
        return true;
    }
    case ssTime: {
        QTime tm = QTime::fromString(t, QStringLiteral("HH:mm:ss"));
        if (!tm.isValid())
            tm = QTime::fromString(t, QStringLiteral("HH:mm"));
        if (!tm.isValid())
            return false;
        // Milliseconds since midnight: "08:30" becomes 30600000.
        v = tm.msecsSinceStartOfDay();
        return true;
    }
    default:
        return false;
    }
}

TSortStyle styleOf(TDataTypePro t)
{
    switch (t) {
    case dpInteger:
    case dpDecimal:
    case dpQuantity:
    case dpPrice:
    case dpCurrency:
    case dpDiscount:
    case dpTaxRate:
    case dpOrderNo:
        return ssNumeric;
    case dpDate:
        return ssDateTime;
    default:
        return ssNormal;
    }
}

// A key prepared once per row so that the comparisons do no conversions.
struct Key {
    bool isNum = false;
    double num = 0;
    QByteArray bytes;
    QString text;
};

Key makeKey(const QString &raw, TSortStyle style, bool caseSensitive)
{
    Key k;
    k.text = caseSensitive ? raw : lowerAZ(raw);
    if (style == ssNumeric || style == ssDateTime || style == ssTime)
        k.isNum = toNumber(k.text, k.num, style);
    // Bytes are prepared only for keys compared as text; numbers do not need them and
    // ssNumericExtended works on the text itself.
    if (!k.isNum && style != ssNumericExtended)
        k.bytes = Gbk::encode(k.text);
    return k;
}

int compareKey(const Key &a, const Key &b, TSortStyle style)
{
    if (style == ssNumericExtended)
        return compareNumericExtended(a.text, b.text);
    if (a.isNum && b.isNum)
        return a.num < b.num ? -1 : (a.num > b.num ? 1 : 0);
    // Readable numbers come before everything that is none, empty cells included.
    if (a.isNum != b.isNum)
        return a.isNum ? -1 : 1;
    return byteCompare(a.bytes, b.bytes);
}

// Takes the first style that reads all rows from 1 to n - 1. A single empty or unreadable cell
// rules a style out, and if none fits the column is sorted as text.
TSortStyle automaticStyle(const TStringExGrid &g, int col, int n)
{
    for (TSortStyle s : {ssNumeric, ssDateTime, ssTime}) {
        bool all = true;
        double v;
        for (int r = 1; r < n && all; ++r)
            all = toNumber(g.Cells(col, r), v, s);
        if (all)
            return s;
    }
    return ssNormal;
}
} // namespace

int compareKeys(const QString &a, const QString &b, TSortStyle style, bool caseSensitive)
{
    return compareKey(makeKey(a, style, caseSensitive), makeKey(b, style, caseSensitive), style);
}

// Strips the common non-digit characters and compares what is left as integers; texts that are
// no integers fall back to the byte order. An empty text sorts first; two empty texts are equal.
int compareNumericExtended(const QString &a, const QString &b)
{
    if (a.isEmpty() || b.isEmpty())
        return a.isEmpty() && b.isEmpty() ? 0 : (a.isEmpty() ? -1 : 1);
    const int n = int(std::min(a.size(), b.size()));
    QString x, y;
    // Drops non-digits that both texts have at the same position. At the last common position the
    // whole remainder of each is appended: "A-12" and "A-7" lose "A-" and leave "12" and "7", so
    // 12 is the greater.
    for (int i = 0; i < n; ++i) {
        if (i == n - 1) {
            x += a.mid(i);
            y += b.mid(i);
        } else if (!(a[i] == b[i] && !a[i].isDigit())) {
            x += a[i];
            y += b[i];
        }
    }
    // Removes a common tail of non-digits. "12kg" and "7kg" come through the first loop unchanged,
    // lose "kg" here and compare as 12 and 7.
    const int steps = int(std::min(x.size(), y.size()));
    for (int k = 0; k < steps; ++k) {
        const QChar cx = x.back(), cy = y.back();
        if (cx == cy && !cx.isDigit()) {
            x.chop(1);
            y.chop(1);
        } else {
            break;
        }
    }
    if (x == y)
        return 0;
    // An empty remainder or a number beyond 64 bits fails the conversion. If only one side
    // converts it comes first; if neither does, the bytes decide.
    bool okx = false, oky = false;
    const qint64 ix = x.toLongLong(&okx), iy = y.toLongLong(&oky);
    if (okx && oky)
        return ix < iy ? -1 : (ix > iy ? 1 : 0);
    if (okx != oky)
        return okx ? -1 : 1;
    return byteCompare(Gbk::encode(x), Gbk::encode(y));
}

// A click on the column that is already sorted ascending turns it to descending; any other click
// starts ascending. With CanSort off only the direction changes, as the sorted column is recorded
// in sort.
void headerClick(TStringExGrid &grid, TSortOptions &opt, int col)
{
    if (opt.SortDirection == sdAscending && opt.SortCol == col && grid.SortedCol == col)
        opt.SortDirection = sdDescending;
    else
        opt.SortDirection = sdAscending;
    grid.SortAscending = opt.SortDirection == sdAscending;
    if (opt.CanSort)
        sort(grid, opt, col);
}

namespace {
// The keys of one column, extracted once per row: numbers parsed into doubles, texts turned into
// their GBK codes (case-folded when asked) with a packed prefix that decides most comparisons.
struct ColumnKeys {
    TSortStyle style = ssNormal;
    std::vector<char> isNum;
    std::vector<double> num;
    std::vector<quint32> codes;
    std::vector<quint32> start; // codes of row r: [start[r], start[r + 1])
    std::vector<quint64> prefix;
    std::vector<QString> text; // ssNumericExtended only

    // Compares the full code sequences of two rows; when one is the beginning of the other, the
    // shorter comes first.
    int compareText(int a, int b) const
    {
        const quint32 *pa = codes.data() + start[size_t(a)], *ea = codes.data() + start[size_t(a) + 1];
        const quint32 *pb = codes.data() + start[size_t(b)], *eb = codes.data() + start[size_t(b) + 1];
        for (; pa != ea && pb != eb; ++pa, ++pb)
            if (*pa != *pb)
                return *pa < *pb ? -1 : 1;
        return pa != ea ? 1 : (pb != eb ? -1 : 0);
    }
    int compare(int a, int b) const
    {
        if (style == ssNumericExtended)
            return compareNumericExtended(text[size_t(a)], text[size_t(b)]);
        if (isNum[size_t(a)] != isNum[size_t(b)])
            return isNum[size_t(a)] ? -1 : 1;
        if (isNum[size_t(a)]) {
            const double x = num[size_t(a)], y = num[size_t(b)];
            return x < y ? -1 : (x > y ? 1 : 0);
        }
        // Different prefixes settle the order at once. Equal ones prove nothing about longer
        // texts, so the full codes are compared then.
        const quint64 x = prefix[size_t(a)], y = prefix[size_t(b)];
        if (x != y)
            return x < y ? -1 : 1;
        return compareText(a, b);
    }
};

// Plain decimals ("-12.25") exactly as the full conversion reads them: the digits make an integer
// below 2^53 and the power of ten is exact, so one division rounds correctly. Anything else: false.
bool plainDecimal(QStringView t, double &v)
{
    static const double pow10[] = {1e0,  1e1,  1e2,  1e3,  1e4,  1e5,  1e6,  1e7,  1e8,  1e9,  1e10, 1e11,
                                   1e12, 1e13, 1e14, 1e15, 1e16, 1e17, 1e18, 1e19, 1e20, 1e21, 1e22};
    qsizetype i = 0;
    const qsizetype n = t.size();
    bool neg = false;
    if (i < n && (t[i] == QLatin1Char('-') || t[i] == QLatin1Char('+')))
        neg = t[i++] == QLatin1Char('-');
    quint64 m = 0;
    int digits = 0, frac = -1;
    for (; i < n; ++i) {
        const char16_t c = t[i].unicode();
        if (c >= u'0' && c <= u'9') {
            // Leading zeros count too, so a text of 16 digits goes to the full conversion. The
            // limit also keeps frac within the table.
            if (++digits > 15)
                return false;
            m = m * 10 + (c - u'0');
            if (frac >= 0)
                ++frac;
        } else if (c == u'.' && frac < 0) {
            frac = 0;
        } else {
            return false;
        }
    }
    if (digits == 0)
        return false;
    // "-12.25" gives m 1225 and frac 2, so 1225 / 100 = 12.25, negated afterwards.
    v = double(m) / pow10[frac < 0 ? 0 : frac];
    if (neg)
        v = -v;
    return true;
}

bool parseNumber(QStringView t, TSortStyle style, double &v)
{
    if (style == ssNumeric) {
        t = t.trimmed();
        if (t.isEmpty())
            return false;
        // The quick reading comes first; forms it rejects, such as "1e5", still get the full
        // conversion.
        if (plainDecimal(t, v))
            return true;
        bool ok = false;
        v = t.toDouble(&ok);
        return ok && !std::isnan(v); // NaN has no place in an order
    }
    return toNumber(t.toString(), v, style);
}

// The vectors are indexed by the grid's row number, so slot 0 stays unused and compare can take
// row numbers directly.
ColumnKeys extractKeys(const TStringExGrid &g, int col, int n, TSortStyle style, bool caseSensitive)
{
    ColumnKeys k;
    k.style = style;
    const CellStore &store = g.Store();
    if (style == ssNumericExtended) {
        k.text.resize(size_t(n));
        for (int r = 1; r < n; ++r)
            k.text[size_t(r)] = caseSensitive ? g.Cells(col, r) : lowerAZ(g.Cells(col, r));
        return k;
    }
    k.isNum.assign(size_t(n), 0);
    k.num.resize(size_t(n));
    k.start.resize(size_t(n) + 1);
    const bool numeric = style == ssNumeric || style == ssDateTime || style == ssTime;
    int texts = 0;
    bool narrow = true; // every code fits 16 bits: four units go into the prefix, else two
    for (int r = 1; r < n; ++r) {
        // Set for numeric rows as well. They add no codes and get an empty range, which keeps the
        // end of the row before correct.
        k.start[size_t(r)] = quint32(k.codes.size());
        const QStringView t = store.view(col, r);
        double v = 0;
        if (numeric && parseNumber(t, style, v)) {
            k.isNum[size_t(r)] = 1;
            k.num[size_t(r)] = v;
            continue;
        }
        ++texts;
        for (QChar ch : t) {
            if (!caseSensitive && ch >= QLatin1Char('A') && ch <= QLatin1Char('Z'))
                ch = QChar(ch.unicode() + 32);
            const quint32 code = Gbk::sortCode(ch);
            narrow = narrow && (code & 0xFFFF) == 0;
            k.codes.push_back(code);
        }
    }
    // The extra last entry closes the range of row n - 1.
    k.start[size_t(n)] = quint32(k.codes.size());
    k.start[0] = k.start.size() > 1 ? k.start[1] : 0;
    if (texts == 0)
        return k; // numbers only: no text is ever compared
    k.prefix.assign(size_t(n), 0);
    for (int r = 1; r < n; ++r) {
        const quint32 *p = k.codes.data() + k.start[size_t(r)];
        const int len = int(k.start[size_t(r) + 1] - k.start[size_t(r)]);
        quint64 x = 0;
        // The first code goes into the highest bits, so comparing two prefixes compares the codes
        // in sequence. Missing places are 0 and cannot rank above a real code.
        if (narrow)
            for (int i = 0; i < 4; ++i)
                x |= quint64(i < len ? p[i] >> 16 : 0) << (48 - 16 * i);
        else
            for (int i = 0; i < 2; ++i)
                x |= quint64(i < len ? p[i] : 0) << (32 - 32 * i);
        k.prefix[size_t(r)] = x;
    }
    return k;
}
} // namespace

// A column out of range changes nothing. Otherwise the column is recorded as sorted even if there
// are too few rows to move.
void sort(TStringExGrid &grid, TSortOptions &opt, int col)
{
    if (col < 0 || col >= grid.ColCount())
        return;
    grid.SortedCol = col;
    opt.SortCol = col;
    TSortStyle style = opt.SortStyle;
    if (style == ssCustom)
        style = grid.Column(col) ? styleOf(grid.Column(col)->DataTypePro()) : ssNormal;
    const CellStore &store = grid.Store();
    int n = grid.RowCount();
    // The data ends at the first row that is empty in both column 0 and the sorted column; that
    // row and those below it keep their places.
    for (int r = 1; r < grid.RowCount(); ++r)
        if (store.view(0, r).isEmpty() && store.view(col, r).isEmpty()) {
            n = r;
            break;
        }
    if (n <= 2)
        return;
    std::vector<int> keys{col};
    // A comma-separated list of column numbers. Entries that are no number, out of range or equal
    // to the main column are skipped: "3, x, 5" with col 5 leaves the keys 5 and 3.
    for (const QString &s : opt.SecondaryIndex.split(QLatin1Char(','), Qt::SkipEmptyParts)) {
        bool ok = false;
        const int c = s.trimmed().toInt(&ok);
        if (ok && c != col && c >= 0 && c < grid.ColCount())
            keys.push_back(c);
    }
    // order: the rows in their sequence so far; rank[row]: its place there (the tie-break).
    std::vector<int> order(size_t(n - 1));
    std::vector<int> rank(static_cast<size_t>(n));
    for (int r = 1; r < n; ++r)
        order[size_t(r - 1)] = r;
    const bool desc = opt.SortDirection == sdDescending;
    // Runs from the last key to the main one. With the keys 5 and 3 the rows are ordered by 3
    // first, then by 5, and the fresh rank keeps the order by 3 among equal values in 5.
    for (auto it = keys.rbegin(); it != keys.rend(); ++it) {
        for (size_t i = 0; i < order.size(); ++i)
            rank[size_t(order[i])] = int(i);
        // Under ssAutomatic each key column finds its own style; otherwise the style of the main
        // column also applies to the secondary ones.
        const TSortStyle ks = style == ssAutomatic ? automaticStyle(grid, *it, n) : style;
        const ColumnKeys k = extractKeys(grid, *it, n, ks, opt.SortCaseSensitive);
        // Equal keys keep their sequence in both directions, so the order is total.
        auto less = [&](int a, int b) {
            const int c = k.compare(a, b);
            // The direction applies to the secondary columns as well, not just to the main one.
            if (c != 0)
                return desc ? c > 0 : c < 0;
            return rank[size_t(a)] < rank[size_t(b)];
        };
        if (ks == ssNumericExtended)
            std::stable_sort(order.begin(), order.end(), less); // that comparison is not transitive
        else
            std::sort(order.begin(), order.end(), less);
    }
    // The cursor returns to the same row number, not to the record it was on before.
    const int current = grid.Row();
    grid.BeginBulkUpdate();
    grid.PermuteRows(1, order);
    grid.EndBulkUpdate();
    if (current >= 0 && current < grid.RowCount())
        grid.SetRow(current);
}

// Counts from 1: 26 is Z, 27 is AA, 52 is AZ and 53 is BA. Two letters reach up to 702, which is
// ZZ, so n must lie between 1 and 702.
QString columnLetters(int n)
{
    if (n <= 26)
        return QString(QChar('A' + n - 1));
    return QString(QChar('A' + (n - 1) / 26 - 1)) + QChar('A' + (n - 1) % 26);
}

} // namespace GridSort
