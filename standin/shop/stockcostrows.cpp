#include "stockcostrows.h"

#include "stockledger.h"

#include <algorithm>
#include <array>
#include <cctype>
#include <limits>
#include <memory>

namespace StockCost {

namespace {

// Items are read together up to this many rows in all, as they are held at once, and up to this
// many items, each a parameter of the read.
constexpr qint64 kReadTogether = 250000;
constexpr qsizetype kItemsTogether = 500;

// What a recompute reads of each row, in this order.
const QByteArray kRowColumns =
    "ID,DJID,FX,SL,RQ,RQF,IDF,Enabled,CKJ,BakID,CKID,LunXu,JSCKJBZ,LJJE,YDJ,ZKB,DJ,JE,ZDZK,JCJJ,TZJE";

// A bill's number as the bills are matched by it: case and trailing blanks aside.
std::string billKey(const char *number, int length)
{
    while (length > 0 && number[length - 1] == ' ')
        --length;
    std::string key(number, size_t(length));
    for (char &c : key)
        if (c >= 'a' && c <= 'z')
            c = char(c - 'a' + 'A');
    return key;
}

bool ascii(const std::string &text)
{
    return std::all_of(text.cbegin(), text.cend(), [](char c) { return (static_cast<unsigned char>(c) & 0x80) == 0; });
}

// A row's columns as a statement steps over them.
struct StatementColumns {
    sqlite3_stmt *st;
    bool null(int i) const { return sqlite3_column_type(st, i) == SQLITE_NULL; }
    qint64 integer(int i) const { return sqlite3_column_int64(st, i); }
    double real(int i) const { return sqlite3_column_double(st, i); }
    QByteArray text(int i) const
    {
        return QByteArray::fromRawData(reinterpret_cast<const char *>(sqlite3_column_text(st, i)),
                                       sqlite3_column_bytes(st, i));
    }
};

// And as a read of the engine answers them.
struct ValueColumns {
    const QVariantList &v;
    bool null(int i) const { return v.value(i).isNull(); }
    qint64 integer(int i) const { return v.value(i).toLongLong(); }
    double real(int i) const { return v.value(i).toDouble(); }
    QByteArray text(int i) const { return v.value(i).toString().toUtf8(); }
};

// The row whose columns start at At; false for a price protection.
template <typename Columns> bool readRow(const Columns &c, int at, Row &r)
{
    const QByteArray number = c.text(at + 1);
    if (number.size() >= 2)
        r.prefix = {char(std::toupper(static_cast<unsigned char>(number[0]))),
                    char(std::toupper(static_cast<unsigned char>(number[1])))};
    if (r.prefix == QLatin1String("JB"))
        return false;
    r.id = c.integer(at);
    r.fx = int(c.integer(at + 2));
    if (r.prefix == QLatin1String("BS") || r.prefix == QLatin1String("BY") || r.prefix == QLatin1String("ZC"))
        r.djid = QString::fromUtf8(number);
    // sales and returns as their bills are joined: by the number's own case
    if (number.startsWith("XS") || number.startsWith("TH"))
        r.bill = billKey(number.constData(), int(number.size()));
    r.sl = c.real(at + 3);
    r.rq = c.integer(at + 4);
    r.storedRqf = !c.null(at + 5);
    r.rqf = r.storedRqf ? c.integer(at + 5) : r.rq;
    r.storedIdf = !c.null(at + 6);
    r.idf = r.storedIdf ? c.integer(at + 6) : r.id;
    r.enabled = c.integer(at + 7) == 1;
    r.ckj = r.ckj0 = c.real(at + 8);
    r.bakId = c.integer(at + 9);
    r.branch = c.integer(at + 10);
    r.lunxu = r.lunxu0 = c.real(at + 11);
    r.mark0 = c.integer(at + 12) != 0;
    r.ljje0 = c.real(at + 13);
    r.ydj = r.ydj0 = c.real(at + 14);
    r.zkb = r.zkb0 = c.real(at + 15);
    r.dj = r.dj0 = c.real(at + 16);
    r.je = r.je0 = c.real(at + 17);
    r.zdzk = c.null(at + 18) ? 1.0 : c.real(at + 18);
    if (!c.null(at + 19))
        r.avg = r.avg0 = c.real(at + 19);
    r.tzje0 = c.real(at + 20);
    return true;
}

// Where an item's rows lie in the table: its first and last row id, and how many there are.
struct Span {
    qint64 first = 0, last = -1, rows = 0;
    // A pass over the rows between its ends costs less than a seek for each of its own: what it
    // passes over of other items is dropped after one column.
    bool passable() const { return last - first + 1 <= 4 * rows; }
};

Span spanOf(tsql::Engine &engine, qint64 goods)
{
    const QVariantList v =
        rowsOf(engine.execNative(QStringLiteral("SELECT MIN(ID),MAX(ID),COUNT(*) FROM ZC_SF WHERE ML_ID=?1"), {goods}))
            .value(0);
    return {v.value(0).toLongLong(), v.value(1).toLongLong(), v.value(2).toLongLong()};
}

// The rows Read answers, each under the item's id in its column 0 when Grouped, else under Goods.
void readRows(RowStatement &read, bool grouped, qint64 goods, QHash<qint64, QList<Row>> &items)
{
    while (read.next()) {
        QList<Row> &rows = items[grouped ? sqlite3_column_int64(read.get(), 0) : goods];
        if (!readRow(StatementColumns{read.get()}, grouped ? 1 : 0, rows.emplace_back()))
            rows.removeLast();
    }
}

} // namespace

void Partners::fill(qint64 goods, QList<Row> &rows, bool whole)
{
    // the partners count only where a return is costed
    if (std::none_of(rows.cbegin(), rows.cend(), [](const Row &r) { return r.prefix == QLatin1String("TH"); }))
        return;
    // a few rows look their bills up one by one, on the same join as the item's
    if (!whole && rows.size() <= 200) {
        RowStatement one(m_engine.handle(),
                         "SELECT D.RYAID FROM ZC_SF S CROSS JOIN DANJU D ON D.DJID=S.DJID WHERE S.ID=?1");
        for (Row &r : rows)
            if (!r.bill.empty()) {
                sqlite3_reset(one.get());
                sqlite3_bind_int64(one.get(), 1, r.id);
                r.partner = one.next() ? sqlite3_column_int64(one.get(), 0) : 0;
            }
        return;
    }
    qsizetype lines = 0;
    bool matchable = true; // the bills' own matching of numbers beyond ASCII is left to the join
    for (const Row &r : std::as_const(rows))
        if (!r.bill.empty()) {
            ++lines;
            matchable = matchable && ascii(r.bill);
        }
    if (matchable && wholesale(lines)) {
        for (Row &r : rows)
            if (!r.bill.empty())
                if (const auto it = m_byNumber->find(r.bill); it != m_byNumber->end())
                    r.partner = it->second;
        return;
    }
    QHash<qint64, qint64> partner;
    RowStatement sales(m_engine.handle(), "SELECT S.ID,D.RYAID FROM ZC_SF S JOIN DANJU D ON D.DJID=S.DJID WHERE "
                                          "S.ML_ID=?1 AND substr(S.DJID,1,2) IN ('XS','TH')");
    sqlite3_bind_int64(sales.get(), 1, goods);
    while (sales.next())
        partner.insert(sqlite3_column_int64(sales.get(), 0), sqlite3_column_int64(sales.get(), 1));
    for (Row &r : rows)
        r.partner = partner.value(r.id);
}

bool Partners::wholesale(qsizetype lines)
{
    if (m_byNumber)
        return true;
    // a lookup costs a few times what a bill of the pass over them all does
    if (lines * 4 <
        rowsOf(m_engine.execNative(QStringLiteral("SELECT MAX(rowid) FROM DANJU"))).value(0).value(0).toLongLong())
        return false;
    std::unordered_map<std::string, qint64> byNumber;
    RowStatement bills(m_engine.handle(), "SELECT DJID,RYAID FROM DANJU WHERE upper(substr(DJID,1,2)) IN ('XS','TH')");
    while (bills.next()) {
        sqlite3_stmt *st = bills.get();
        byNumber.insert_or_assign(
            billKey(reinterpret_cast<const char *>(sqlite3_column_text(st, 0)), sqlite3_column_bytes(st, 0)),
            sqlite3_column_int64(st, 1));
    }
    m_byNumber = std::move(byNumber);
    return true;
}

QList<Row> readItem(tsql::Engine &engine, qint64 goods)
{
    const Span span = spanOf(engine, goods);
    QHash<qint64, QList<Row>> items;
    items[goods].reserve(span.rows);
    RowStatement read(engine.handle(),
                      "SELECT " + kRowColumns + " FROM ZC_SF " +
                          (span.passable() ? "NOT INDEXED WHERE ID BETWEEN ?2 AND ?3 AND " : "WHERE ") + "ML_ID=?1");
    sqlite3_bind_int64(read.get(), 1, goods);
    if (span.passable()) {
        sqlite3_bind_int64(read.get(), 2, span.first);
        sqlite3_bind_int64(read.get(), 3, span.last);
    }
    readRows(read, false, goods, items);
    return items.take(goods);
}

QList<Row> readItemFrom(tsql::Engine &engine, qint64 goods, const Place &from)
{
    // a few rows: the engine keeps the reads prepared. The place's own date first, then the dates
    // after it: each seeks exactly on the item's index of places
    QList<Row> rows;
    const QString columns = QString::fromLatin1(kRowColumns);
    for (const QString &terms :
         {QStringLiteral("COALESCE(RQF,RQ)=?2 AND COALESCE(IDF,ID)>=?3 AND (COALESCE(IDF,ID)>?3 OR ID>=?4)"),
          QStringLiteral("COALESCE(RQF,RQ)>?2 AND ?3=?3 AND ?4=?4")})
        for (const QVariantList &v : rowsOf(
                 engine.execNative(QStringLiteral("SELECT %1 FROM ZC_SF INDEXED BY ZC_SF_Place WHERE ML_ID=?1 AND %2")
                                       .arg(columns, terms),
                                   {goods, from.rqf, from.idf, from.id})))
            if (!readRow(ValueColumns{v}, 0, rows.emplace_back()))
                rows.removeLast();
    return rows;
}

QHash<qint64, QList<Row>> readItems(tsql::Engine &engine, const QList<qint64> &goods)
{
    if (goods.size() < 2 || goods.size() > kItemsTogether)
        return {};
    // one pass over the rows between the first and the last of them all, holding all at once
    Span all{std::numeric_limits<qint64>::max(), -1, 0};
    QList<Span> spans;
    for (const qint64 g : goods) {
        const Span &span = spans.emplace_back(spanOf(engine, g));
        if (span.rows > 0) {
            all.first = std::min(all.first, span.first);
            all.last = std::max(all.last, span.last);
            all.rows += span.rows;
        }
        if (all.rows > kReadTogether)
            return {};
    }
    if (all.rows == 0 || !all.passable())
        return {};
    QHash<qint64, QList<Row>> items;
    QByteArray sql =
        "SELECT ML_ID," + kRowColumns + " FROM ZC_SF NOT INDEXED WHERE ID BETWEEN ?1 AND ?2 AND ML_ID IN (";
    for (qsizetype i = 0; i < goods.size(); ++i) {
        sql += (i ? ",?" : "?") + QByteArray::number(i + 3);
        items[goods.at(i)].reserve(spans.at(i).rows);
    }
    RowStatement read(engine.handle(), sql + ')');
    sqlite3_bind_int64(read.get(), 1, all.first);
    sqlite3_bind_int64(read.get(), 2, all.last);
    for (qsizetype i = 0; i < goods.size(); ++i)
        sqlite3_bind_int64(read.get(), int(i + 3), goods.at(i));
    readRows(read, true, 0, items);
    return items;
}

// Writes back what settling changed, setting only the columns that changed: an index holding a
// column that is set is rewritten, whether its value changed or not. The statements are prepared
// once for each set of columns. Documents priced at cost whose amounts moved are in Repriced.
void writeSettled(tsql::Engine &e, const QList<Row> &rows, QSet<QString> &repriced)
{
    static const char *const kNames[] = {"LunXu", "CKJ", "JSCKJBZ", "LJJE", "JCJJ", "TZJE",
                                         "YDJ",   "ZKB", "DJ",      "JE",   "RQF",  "IDF"};
    constexpr size_t kCount = std::size(kNames);
    // a few rows through the engine, which keeps the statements prepared; many with statements of
    // their own
    constexpr qsizetype kFew = 64;
    const bool few = rows.size() <= kFew;
    QHash<quint32, std::shared_ptr<RowStatement>> statements;
    QHash<quint32, QString> texts;
    for (const Row &r : rows) {
        const bool prices = r.pricedAtCost() && r.moving();
        // a branch holds its quantity at the shop's average
        const double held = r.avg && std::abs(r.lunxu) > kTiny ? money(cents(r.lunxu * *r.avg)) : 0.0;
        const std::optional<double> values[kCount] = {r.lunxu, r.ckj, 0.0,  held, r.avg,         money(r.tz),
                                                      r.ydj,   r.zkb, r.dj, r.je,         double(r.rqf), double(r.idf)};
        const bool moved[kCount] = {changed(r.lunxu, r.lunxu0),
                                    changed(r.ckj, r.ckj0),
                                    r.mark0,
                                    changed(held, r.ljje0),
                                    r.avg.has_value() != r.avg0.has_value() || (r.avg && changed(*r.avg, *r.avg0)),
                                    changed(money(r.tz), r.tzje0),
                                    prices && changed(r.ydj, r.ydj0),
                                    prices && changed(r.zkb, r.zkb0),
                                    prices && changed(r.dj, r.dj0),
                                    prices && changed(r.je, r.je0),
                                    !r.storedRqf,
                                    !r.storedIdf};
        std::array<std::optional<double>, kCount> set;
        size_t count = 0;
        quint32 mask = 0;
        for (size_t i = 0; i < kCount; ++i)
            if (moved[i]) {
                set[count++] = values[i];
                mask |= quint32(1) << i;
            }
        if (mask == 0)
            continue;
        if (!r.djid.isEmpty() && ((prices && changed(r.je, r.je0)) || r.assembly()))
            repriced.insert(r.djid);
        QString &sql = texts[mask];
        if (sql.isEmpty()) {
            sql = QStringLiteral("UPDATE ZC_SF SET ");
            for (size_t i = 0, at = 2; i < kCount; ++i)
                if (mask & (quint32(1) << i)) {
                    sql += QStringLiteral("%1%2=?%3")
                               .arg(at > 2 ? QStringLiteral(",") : QString(), QLatin1String(kNames[i]))
                               .arg(at);
                    ++at;
                }
            sql += QStringLiteral(" WHERE ID=?1");
        }
        if (few) {
            QVariantList params{r.id};
            for (size_t i = 0; i < count; ++i)
                params << (set[i] ? QVariant(*set[i]) : QVariant());
            must(e, sql, params);
            continue;
        }
        std::shared_ptr<RowStatement> &st = statements[mask];
        if (!st)
            st = std::make_shared<RowStatement>(e.handle(), sql.toUtf8());
        st->write(std::span<const std::optional<double>>(set.data(), count), r.id);
    }
}

} // namespace StockCost
