#include "stockcostrows.h"

#include <algorithm>
#include <cctype>
#include <limits>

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

// The row whose columns start at At; false for a price protection.
bool readRow(sqlite3_stmt *st, int at, Row &r)
{
    const auto *number = reinterpret_cast<const char *>(sqlite3_column_text(st, at + 1));
    const int length = sqlite3_column_bytes(st, at + 1);
    if (number && length >= 2)
        r.prefix = {char(std::toupper(static_cast<unsigned char>(number[0]))),
                    char(std::toupper(static_cast<unsigned char>(number[1])))};
    if (r.prefix == QLatin1String("JB"))
        return false;
    r.id = sqlite3_column_int64(st, at);
    r.fx = sqlite3_column_int(st, at + 2);
    if (r.prefix == QLatin1String("BS") || r.prefix == QLatin1String("BY"))
        r.djid = QString::fromUtf8(number, length);
    // sales and returns as their bills are joined: by the number's own case
    if (number && length >= 2 && ((number[0] == 'X' && number[1] == 'S') || (number[0] == 'T' && number[1] == 'H')))
        r.bill = billKey(number, length);
    r.sl = sqlite3_column_double(st, at + 3);
    r.rq = sqlite3_column_int64(st, at + 4);
    r.storedRqf = sqlite3_column_type(st, at + 5) != SQLITE_NULL;
    r.rqf = r.storedRqf ? sqlite3_column_int64(st, at + 5) : r.rq;
    r.storedIdf = sqlite3_column_type(st, at + 6) != SQLITE_NULL;
    r.idf = r.storedIdf ? sqlite3_column_int64(st, at + 6) : r.id;
    r.enabled = sqlite3_column_int(st, at + 7) == 1;
    r.ckj = r.ckj0 = sqlite3_column_double(st, at + 8);
    r.bakId = sqlite3_column_int64(st, at + 9);
    r.branch = sqlite3_column_int64(st, at + 10);
    r.lunxu = r.lunxu0 = sqlite3_column_double(st, at + 11);
    r.mark0 = sqlite3_column_int(st, at + 12) != 0;
    r.ljje0 = sqlite3_column_double(st, at + 13);
    r.ydj = r.ydj0 = sqlite3_column_double(st, at + 14);
    r.zkb = r.zkb0 = sqlite3_column_double(st, at + 15);
    r.dj = r.dj0 = sqlite3_column_double(st, at + 16);
    r.je = r.je0 = sqlite3_column_double(st, at + 17);
    r.zdzk = sqlite3_column_type(st, at + 18) == SQLITE_NULL ? 1.0 : sqlite3_column_double(st, at + 18);
    if (sqlite3_column_type(st, at + 19) != SQLITE_NULL)
        r.avg = r.avg0 = sqlite3_column_double(st, at + 19);
    r.tzje0 = sqlite3_column_double(st, at + 20);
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
        if (!readRow(read.get(), grouped ? 1 : 0, rows.emplace_back()))
            rows.removeLast();
    }
}

} // namespace

void Partners::fill(qint64 goods, QList<Row> &rows)
{
    // the partners count only where a return is costed
    if (std::none_of(rows.cbegin(), rows.cend(), [](const Row &r) { return r.prefix == QLatin1String("TH"); }))
        return;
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
    RowStatement read(engine.handle(), "SELECT " + kRowColumns + " FROM ZC_SF " +
                                           (span.passable() ? "NOT INDEXED WHERE ID BETWEEN ?2 AND ?3 AND " : "WHERE ") +
                                           "ML_ID=?1");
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
    QHash<qint64, QList<Row>> items;
    // the place's own date first, then the dates after it: each seeks exactly on the item's index
    // of places
    RowStatement sameDate(engine.handle(), "SELECT " + kRowColumns +
                                               " FROM ZC_SF INDEXED BY ZC_SF_Place WHERE ML_ID=?1 AND "
                                               "COALESCE(RQF,RQ)=?2 AND COALESCE(IDF,ID)>=?3 AND "
                                               "(COALESCE(IDF,ID)>?3 OR ID>=?4)");
    sqlite3_bind_int64(sameDate.get(), 1, goods);
    sqlite3_bind_int64(sameDate.get(), 2, from.rqf);
    sqlite3_bind_int64(sameDate.get(), 3, from.idf);
    sqlite3_bind_int64(sameDate.get(), 4, from.id);
    readRows(sameDate, false, goods, items);
    RowStatement later(engine.handle(), "SELECT " + kRowColumns +
                                            " FROM ZC_SF INDEXED BY ZC_SF_Place WHERE ML_ID=?1 AND COALESCE(RQF,RQ)>?2");
    sqlite3_bind_int64(later.get(), 1, goods);
    sqlite3_bind_int64(later.get(), 2, from.rqf);
    readRows(later, false, goods, items);
    return items.take(goods);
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

} // namespace StockCost
