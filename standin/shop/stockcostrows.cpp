#include "stockcostrows.h"

#include "stockledger.h"

#include <algorithm>
#include <array>
#include <cctype>
#include <atomic>
#include <limits>
#include <memory>
#include <numeric>
#include <thread>
#include <vector>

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

// Many rows of settled costs are written with no trigger on the movement table: nothing a trigger
// does follows from them (the marking skips a settle's writes, the rules answer clients' texts
// only, and the change count is caught up when the settle ends), while a trigger makes every
// write carry a statement journal and a program of its own. The file's own triggers are turned
// off and the connection's temporary ones dropped and made again; either has every prepared
// statement of the connection made again, hence only for many rows.
constexpr qsizetype kManyWrites = 2000;

std::function<void(TriggerStep)> g_stepHook;

void step(TriggerStep s)
{
    if (g_stepHook)
        g_stepHook(s);
}

// Whatever step fails, the connection is left with its triggers on and each temporary trigger
// made again from its text, and the failure goes on to the caller.
class TriggersOff
{
public:
    explicit TriggersOff(sqlite3 *db) : m_db(db)
    {
        RowStatement read(db, "SELECT name,sql FROM sqlite_temp_master WHERE type='trigger' AND tbl_name='ZC_SF'");
        while (read.next())
            m_temporary.push_back({QByteArray(reinterpret_cast<const char *>(sqlite3_column_text(read.get(), 0))),
                                   QByteArray(reinterpret_cast<const char *>(sqlite3_column_text(read.get(), 1)))});
        sqlite3_db_config(m_db, SQLITE_DBCONFIG_ENABLE_TRIGGER, -1, &m_was);
        try {
            step(TriggerStep::SwitchOff);
            if (m_was && sqlite3_db_config(m_db, SQLITE_DBCONFIG_ENABLE_TRIGGER, 0, nullptr) != SQLITE_OK)
                fail();
            for (const auto &trigger : std::as_const(m_temporary)) {
                step(TriggerStep::Drop);
                run("DROP TRIGGER temp.\"" + trigger.first + '"');
            }
        } catch (const Failure &) {
            // no destructor follows a constructor that throws; a step that failed is tried again
            if (bringBack())
                bringBack();
            throw;
        }
    }
    // Throws Failure where the switch or a trigger could not be brought back.
    void restore()
    {
        if (const std::optional<QString> error = bringBack())
            throw Failure{*error};
    }
    ~TriggersOff()
    {
        if (!m_back)
            bringBack();
    }
    TriggersOff(const TriggersOff &) = delete;
    TriggersOff &operator=(const TriggersOff &) = delete;

private:
    [[noreturn]] void fail() { throw Failure{QString::fromUtf8(sqlite3_errmsg(m_db))}; }
    void run(const QByteArray &sql)
    {
        if (sqlite3_exec(m_db, sql.constData(), nullptr, nullptr, nullptr) != SQLITE_OK)
            fail();
    }
    // Every step taken however the others go; the first failure, if any.
    std::optional<QString> bringBack()
    {
        std::optional<QString> first;
        const auto attempt = [&](const auto &f) {
            try {
                f();
            } catch (const Failure &x) {
                if (!first)
                    first = x.error;
            }
        };
        if (m_was)
            attempt([&] {
                step(TriggerStep::SwitchOn);
                if (sqlite3_db_config(m_db, SQLITE_DBCONFIG_ENABLE_TRIGGER, 1, nullptr) != SQLITE_OK)
                    fail();
            });
        for (const auto &trigger : std::as_const(m_temporary))
            attempt([&] {
                // kept as "CREATE TRIGGER name ...": made again in the temporary schema, where
                // it is not there still
                QByteArray sql = trigger.second;
                sql.replace(0, int(qstrlen("CREATE TRIGGER")), "CREATE TEMP TRIGGER IF NOT EXISTS");
                step(TriggerStep::Create);
                run(sql);
            });
        m_back = !first;
        return first;
    }

    sqlite3 *m_db;
    QList<std::pair<QByteArray, QByteArray>> m_temporary;
    int m_was = 1;
    bool m_back = false;
};

// Reads aside: set while a settle may read many rows on connections of its own; from how many rows
// on it does.
thread_local bool t_aside = false;
std::atomic<qint64> g_asideFrom{20000};
std::atomic<qint64> g_readsAside{0};
// Rows each connection reading aside takes at least.
constexpr qint64 kAsidePart = 20000;

// A read aside: the items it reads, between their ends.
struct AsidePart {
    QList<qint64> goods;
    qint64 first = std::numeric_limits<qint64>::max(), last = -1, rows = 0;
};

// The rows of Goods (whose places in the table are Spans), read on threads of their own, each with
// a connection of its own, from the file as it stood before the open transaction; then the rows
// the transaction changed, read again through Engine. Several items are shared out whole among
// the threads; one item is read in stretches, one a thread. None where that cannot be done: no
// settle that may, too few rows, no file, or a connection that could not read (one that would
// wait for the open write is told so at once).
std::optional<QHash<qint64, QList<Row>>> readAside(tsql::Engine &engine, const QList<qint64> &goods,
                                                   const QList<Span> &spans)
{
    qint64 total = 0;
    for (const Span &span : spans)
        total += span.rows;
    if (!t_aside || total < g_asideFrom.load() || goods.isEmpty() || goods.size() != spans.size())
        return std::nullopt;
    sqlite3 *db = engine.handle();
    const char *file = sqlite3_db_filename(db, "main");
    if (!file || !*file)
        return std::nullopt;
    sqlite3_vfs *vfs = nullptr;
    sqlite3_file_control(db, "main", SQLITE_FCNTL_VFS_POINTER, &vfs);
    const qint64 cores = std::max(2u, std::min(4u, std::thread::hardware_concurrency()));
    const qint64 threads = std::clamp<qint64>(total / kAsidePart, 2, cores);
    std::vector<AsidePart> parts;
    if (goods.size() == 1) {
        const Span &one = spans.first();
        const qint64 width = (one.last - one.first) / threads + 1;
        for (qint64 p = 0; p < threads; ++p)
            parts.push_back({goods, one.first + p * width, std::min(one.last, one.first + (p + 1) * width - 1), 0});
    } else {
        // the largest items first, each to the part holding fewest rows
        parts.resize(size_t(std::min<qint64>(threads, goods.size())));
        QList<qsizetype> order(goods.size());
        std::iota(order.begin(), order.end(), 0);
        std::sort(order.begin(), order.end(), [&](qsizetype a, qsizetype b) { return spans[a].rows > spans[b].rows; });
        for (const qsizetype i : std::as_const(order)) {
            if (spans[i].rows == 0)
                continue;
            AsidePart &p = *std::min_element(parts.begin(), parts.end(),
                                             [](const AsidePart &a, const AsidePart &b) { return a.rows < b.rows; });
            p.goods << goods[i];
            p.first = std::min(p.first, spans[i].first);
            p.last = std::max(p.last, spans[i].last);
            p.rows += spans[i].rows;
        }
    }
    const auto inList = [](const QList<qint64> &ids) {
        QByteArray in;
        for (const qint64 id : ids)
            in += (in.isEmpty() ? "" : ",") + QByteArray::number(id);
        return in;
    };
    std::vector<QHash<qint64, QList<Row>>> got(parts.size());
    std::vector<char> done(parts.size(), 0);
    std::vector<std::thread> running;
    const std::string path(file);
    for (size_t p = 0; p < parts.size(); ++p)
        running.emplace_back([&, p] {
            const AsidePart &part = parts[p];
            if (part.goods.isEmpty()) {
                done[p] = 1;
                return;
            }
            sqlite3 *own = nullptr;
            if (sqlite3_open_v2(path.c_str(), &own, SQLITE_OPEN_READONLY | SQLITE_OPEN_NOMUTEX,
                                vfs ? vfs->zName : nullptr) == SQLITE_OK) {
                try {
                    RowStatement rows(own, "SELECT ML_ID," + kRowColumns +
                                               " FROM ZC_SF NOT INDEXED WHERE ID BETWEEN ?1 AND ?2 AND ML_ID IN (" +
                                               inList(part.goods) + ')');
                    sqlite3_bind_int64(rows.get(), 1, part.first);
                    sqlite3_bind_int64(rows.get(), 2, part.last);
                    for (const qint64 g : part.goods)
                        got[p][g].reserve(goods.size() == 1 ? spans.first().rows / qsizetype(parts.size()) + 16
                                                            : spans[goods.indexOf(g)].rows);
                    readRows(rows, true, 0, got[p]);
                    done[p] = 1;
                } catch (const Failure &) {
                }
            }
            sqlite3_close_v2(own);
        });
    for (std::thread &t : running)
        t.join();
    if (std::find(done.cbegin(), done.cend(), 0) != done.cend())
        return std::nullopt;
    QHash<qint64, QList<Row>> items;
    if (goods.size() == 1) {
        QList<Row> &rows = items[goods.first()];
        rows = std::move(got.front()[goods.first()]);
        for (size_t p = 1; p < got.size(); ++p) {
            QList<Row> &more = got[p][goods.first()];
            std::move(more.begin(), more.end(), std::back_inserter(rows));
        }
    } else {
        for (auto &part : got)
            for (auto it = part.begin(); it != part.end(); ++it)
                items.insert(it.key(), std::move(it.value()));
    }
    got.clear();
    // what the transaction changed is read again as it now stands: every change of what is read
    // here is marked
    const QByteArray changed = "SELECT ID FROM temp.standin_changed UNION SELECT ID FROM temp.standin_new";
    QSet<qint64> again;
    RowStatement ids(db, changed);
    while (ids.next())
        again.insert(sqlite3_column_int64(ids.get(), 0));
    if (!again.isEmpty()) {
        for (QList<Row> &rows : items)
            rows.removeIf([&](const Row &r) { return again.contains(r.id); });
        // by id: the goods' indexes would pass over all their rows
        RowStatement fresh(db, "SELECT ML_ID," + kRowColumns + " FROM ZC_SF WHERE ID IN (" + changed +
                                   ") AND +ML_ID IN (" + inList(goods) + ')');
        readRows(fresh, true, 0, items);
    }
    ++g_readsAside;
    return items;
}

} // namespace

AsideReads::AsideReads(bool allowed) : m_was(t_aside)
{
    t_aside = allowed;
}

AsideReads::~AsideReads()
{
    t_aside = m_was;
}

void setAsideFrom(qint64 rows)
{
    g_asideFrom = rows;
}

void setTriggerStepHook(std::function<void(TriggerStep)> hook)
{
    g_stepHook = std::move(hook);
}

qint64 readsAside()
{
    return g_readsAside;
}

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
    byNumber.reserve(size_t(lines));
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
    if (span.passable())
        if (auto aside = readAside(engine, {goods}, {span}))
            return aside->take(goods);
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
    if (auto aside = readAside(engine, goods, spans))
        return std::move(*aside);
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

namespace {

// The columns settling writes, in the order of a row's mask bits.
const char *const kNames[] = {"LunXu", "CKJ", "JSCKJBZ", "LJJE", "JCJJ", "TZJE",
                              "YDJ",   "ZKB", "DJ",      "JE",   "RQF",  "IDF"};
constexpr size_t kCount = std::size(kNames);

// Column I of a settled row as it is written.
std::optional<double> valueOf(const Row &r, size_t i)
{
    switch (i) {
    case 0: return r.lunxu;
    case 1: return r.ckj;
    case 2: return 0.0;
    // a branch holds its quantity at the shop's average
    case 3: return r.avg && std::abs(r.lunxu) > kTiny ? money(cents(r.lunxu * *r.avg)) : 0.0;
    case 4: return r.avg;
    case 5: return money(r.tz);
    case 6: return r.ydj;
    case 7: return r.zkb;
    case 8: return r.dj;
    case 9: return r.je;
    case 10: return double(r.rqf);
    default: return double(r.idf);
    }
}

// The columns of a settled row that changed, one bit each.
quint32 movedOf(const Row &r)
{
    const bool prices = r.pricedAtCost() && r.moving();
    const bool moved[kCount] = {changed(r.lunxu, r.lunxu0),
                                changed(r.ckj, r.ckj0),
                                r.mark0,
                                changed(*valueOf(r, 3), r.ljje0),
                                r.avg.has_value() != r.avg0.has_value() || (r.avg && changed(*r.avg, *r.avg0)),
                                changed(money(r.tz), r.tzje0),
                                prices && changed(r.ydj, r.ydj0),
                                prices && changed(r.zkb, r.zkb0),
                                prices && changed(r.dj, r.dj0),
                                prices && changed(r.je, r.je0),
                                !r.storedRqf,
                                !r.storedIdf};
    quint32 mask = 0;
    for (size_t i = 0; i < kCount; ++i)
        if (moved[i])
            mask |= quint32(1) << i;
    return mask;
}

} // namespace

// Writes back what settling changed, setting only the columns that changed: an index holding a
// column that is set is rewritten, whether its value changed or not. A few rows go through the
// engine, which keeps the statements prepared; more through statements of their own, one for each
// set of columns. Documents priced at cost whose amounts moved are in Repriced.
void writeSettled(tsql::Engine &e, const QList<Row> &rows, QSet<QString> &repriced)
{
    constexpr qsizetype kFew = 64;
    // each row written with what changed of it
    std::vector<std::pair<const Row *, quint32>> written;
    for (const Row &r : rows) {
        const quint32 mask = movedOf(r);
        if (mask == 0)
            continue;
        if (!r.djid.isEmpty() && ((r.pricedAtCost() && r.moving() && changed(r.je, r.je0)) || r.assembly()))
            repriced.insert(r.djid);
        written.emplace_back(&r, mask);
    }
    const auto setText = [](quint32 mask) {
        QByteArray sql = "UPDATE ZC_SF SET ";
        for (size_t i = 0, at = 2; i < kCount; ++i)
            if (mask & (quint32(1) << i)) {
                sql += (at > 2 ? "," : "") + QByteArray(kNames[i]) + "=?" + QByteArray::number(qulonglong(at));
                ++at;
            }
        return sql + " WHERE ID=?1";
    };
    if (written.size() <= size_t(kFew)) {
        for (const auto &[r, mask] : written) {
            QVariantList params{r->id};
            for (size_t i = 0; i < kCount; ++i)
                if (mask & (quint32(1) << i)) {
                    const std::optional<double> v = valueOf(*r, i);
                    params << (v ? QVariant(*v) : QVariant());
                }
            must(e, QString::fromLatin1(setText(mask)), params);
        }
        return;
    }
    std::optional<TriggersOff> off;
    if (written.size() >= size_t(kManyWrites))
        off.emplace(e.handle());
    QHash<quint32, std::shared_ptr<RowStatement>> statements;
    for (const auto &[r, mask] : written) {
        std::array<std::optional<double>, kCount> set;
        size_t count = 0;
        for (size_t i = 0; i < kCount; ++i)
            if (mask & (quint32(1) << i))
                set[count++] = valueOf(*r, i);
        std::shared_ptr<RowStatement> &st = statements[mask];
        if (!st)
            st = std::make_shared<RowStatement>(e.handle(), setText(mask));
        st->write(std::span<const std::optional<double>>(set.data(), count), r->id);
    }
    if (off)
        step(TriggerStep::Work);
    statements.clear();
    if (off)
        off->restore();
}

} // namespace StockCost
