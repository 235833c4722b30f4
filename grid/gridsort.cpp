#include "gridsort.h"

#include "gbk.h"
#include "stringexgrid.h"

#include <QDateTime>
#include <algorithm>
#include <cstring>
#include <vector>

namespace GridSort {
namespace {

QString lowerAZ(const QString &s)
{
    QString r = s;
    for (QChar &c : r)
        if (c >= QLatin1Char('A') && c <= QLatin1Char('Z'))
            c = QChar(c.unicode() + 32);
    return r;
}

int byteCompare(const QByteArray &a, const QByteArray &b)
{
    const int r = std::memcmp(a.constData(), b.constData(), size_t(std::min(a.size(), b.size())));
    if (r != 0)
        return r < 0 ? -1 : 1;
    return a.size() < b.size() ? -1 : (a.size() > b.size() ? 1 : 0);
}

bool toNumber(const QString &s, double &v, TSortStyle style)
{
    const QString t = s.trimmed();
    if (t.isEmpty())
        return false;
    bool ok = false;
    switch (style) {
    case ssNumeric:
        v = t.toDouble(&ok);
        return ok;
    case ssDateTime: {
        QDateTime d = QDateTime::fromString(t, QStringLiteral("yyyy-MM-dd HH:mm:ss"));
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
    if (a.isNum != b.isNum)
        return a.isNum ? -1 : 1;
    return byteCompare(a.bytes, b.bytes);
}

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
    for (int i = 0; i < n; ++i) {
        if (i == n - 1) {
            x += a.mid(i);
            y += b.mid(i);
        } else if (!(a[i] == b[i] && !a[i].isDigit())) {
            x += a[i];
            y += b[i];
        }
    }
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
    bool okx = false, oky = false;
    const qint64 ix = x.toLongLong(&okx), iy = y.toLongLong(&oky);
    if (okx && oky)
        return ix < iy ? -1 : (ix > iy ? 1 : 0);
    if (okx != oky)
        return okx ? -1 : 1;
    return byteCompare(Gbk::encode(x), Gbk::encode(y));
}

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

void sort(TStringExGrid &grid, TSortOptions &opt, int col)
{
    if (col < 0 || col >= grid.ColCount())
        return;
    grid.SortedCol = col;
    opt.SortCol = col;
    TSortStyle style = opt.SortStyle;
    if (style == ssCustom)
        style = grid.Column(col) ? styleOf(grid.Column(col)->DataTypePro()) : ssNormal;
    int n = grid.RowCount();
    for (int r = 1; r < grid.RowCount(); ++r)
        if (grid.Cells(0, r).isEmpty() && grid.Cells(col, r).isEmpty()) {
            n = r;
            break;
        }
    if (n <= 2)
        return;
    std::vector<int> keys{col};
    for (const QString &s : opt.SecondaryIndex.split(QLatin1Char(','), Qt::SkipEmptyParts)) {
        bool ok = false;
        const int c = s.trimmed().toInt(&ok);
        if (ok && c != col && c >= 0 && c < grid.ColCount())
            keys.push_back(c);
    }
    // order[p] = original row of the row that goes to p (rows 1..n-1)
    std::vector<int> order;
    for (int r = 1; r < n; ++r)
        order.push_back(r);
    const bool desc = opt.SortDirection == sdDescending;
    for (auto it = keys.rbegin(); it != keys.rend(); ++it) {
        const int kc = *it;
        const TSortStyle ks = style == ssAutomatic ? automaticStyle(grid, kc, n) : style;
        std::vector<Key> prepared(static_cast<size_t>(n));
        for (int r = 1; r < n; ++r)
            prepared[size_t(r)] = makeKey(grid.Cells(kc, r), ks, opt.SortCaseSensitive);
        // Stable sort of the current order: the tie-break is the earlier position.
        std::stable_sort(order.begin(), order.end(), [&](int a, int b) {
            const int c = compareKey(prepared[size_t(a)], prepared[size_t(b)], ks);
            return desc ? c > 0 : c < 0;
        });
    }
    const int current = grid.Row();
    grid.BeginBulkUpdate();
    const int cols = grid.ColCount();
    std::vector<QStringList> texts(static_cast<size_t>(n));
    std::vector<std::vector<QObject *>> objs(static_cast<size_t>(n));
    std::vector<QColor> colors(static_cast<size_t>(n));
    std::vector<QFont> fonts(static_cast<size_t>(n));
    std::vector<bool> marks(static_cast<size_t>(n));
    for (int r = 1; r < n; ++r) {
        for (int c = 0; c < cols; ++c) {
            texts[size_t(r)] << grid.Cells(c, r);
            objs[size_t(r)].push_back(grid.Objects(c, r));
        }
        colors[size_t(r)] = grid.RowColor(r);
        fonts[size_t(r)] = grid.RowFont(r);
        marks[size_t(r)] = grid.RowChecked(r);
    }
    std::vector<QStringList> linkTexts(static_cast<size_t>(n));
    TStringExGrid *link = grid.LinkGrid();
    if (link)
        for (int r = 1; r < n && r < link->RowCount(); ++r)
            for (int c = 0; c < link->ColCount(); ++c)
                linkTexts[size_t(r)] << link->Cells(c, r);
    for (int p = 1; p < n; ++p) {
        const int src = order[size_t(p - 1)];
        for (int c = 0; c < cols; ++c) {
            grid.SetCells(c, p, texts[size_t(src)][c]);
            grid.SetObjects(c, p, objs[size_t(src)][size_t(c)]);
        }
        if (link)
            for (int c = 0; c < linkTexts[size_t(src)].size() && p < link->RowCount(); ++c)
                link->SetCells(c, p, linkTexts[size_t(src)][c]);
        grid.SetRowColor(p, colors[size_t(src)]);
        grid.SetRowFont(p, fonts[size_t(src)]);
        grid.SetRowChecked(p, marks[size_t(src)]);
    }
    grid.EndBulkUpdate();
    if (current >= 0 && current < grid.RowCount())
        grid.SetRow(current);
}

QString columnLetters(int n)
{
    if (n <= 26)
        return QString(QChar('A' + n - 1));
    return QString(QChar('A' + (n - 1) / 26 - 1)) + QChar('A' + (n - 1) % 26);
}

} // namespace GridSort
