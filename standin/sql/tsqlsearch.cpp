#include "tsqlsearch.h"

#include "tsqltranslator.h"

#include <QFileInfo>
#include <sqlite3.h>

#include <algorithm>
#include <atomic>
#include <cstring>
#include <deque>
#include <map>
#include <mutex>
#include <string>
#include <unordered_map>
#include <vector>

namespace tsql {
namespace {
constexpr int kCopies = 4;

inline char lowerLetter(char c)
{
    return c >= 'A' && c <= 'Z' ? char(c + 32) : c;
}

qint64 pragmaValue(sqlite3 *db, const char *sql)
{
    sqlite3_stmt *st = nullptr;
    qint64 v = -1;
    if (sqlite3_prepare_v2(db, sql, -1, &st, nullptr) == SQLITE_OK && sqlite3_step(st) == SQLITE_ROW)
        v = sqlite3_column_int64(st, 0);
    sqlite3_finalize(st);
    return v;
}

// Rowids changed per table, in the order the tables were first changed.
using TableRows = std::vector<std::pair<QByteArray, std::vector<qint64>>>;

// A transaction that changes more rows than this is logged as changing "everything".
constexpr size_t kLoggedRowsPerCommit = 4096;
} // namespace

// What the connections of this process committed to one database file, a commit an entry in
// order. An entry goes in before its commit takes effect, so a commit another connection can see
// is always in the log; it is done once its connection has finished the commit.
struct SearchCache::ChangeLog {
    struct Entry {
        quint64 seq = 0;
        quint64 writer = 0; // the connection's number
        bool done = false;
        bool whole = false; // more rows changed than an entry names
        TableRows rows;
        size_t count = 0;
    };
    // What a connection needs of the entries after the last one its copy has taken in.
    struct View {
        bool others = false; // entries of other connections follow the last taken in
        bool known = true;   // their rows of the table are all named (and not too many)
        std::vector<qint64> rows;
    };
    static constexpr size_t kMaxEntries = 4096;
    static constexpr size_t kMaxRows = 1 << 16;

    std::mutex m;
    std::deque<Entry> entries; // seq ascending, without gaps
    quint64 last = 0;
    quint64 forgotten = 0;        // entries up to this one are no longer held
    size_t rows = 0;              // rows named, over all entries
    std::vector<quint64> notDone; // at most one per connection
    std::atomic<quint64> done{0}; // every entry up to this one is done (read without the lock)

    void updateDone() { done = notDone.empty() ? last : *std::min_element(notDone.cbegin(), notDone.cend()) - 1; }
    void markDone(std::vector<quint64> &seqs)
    {
        for (quint64 seq : seqs) {
            if (!entries.empty() && seq >= entries.front().seq && seq <= last)
                entries[size_t(seq - entries.front().seq)].done = true;
            notDone.erase(std::remove(notDone.begin(), notDone.end(), seq), notDone.end());
        }
        seqs.clear();
        updateDone();
    }
    quint64 add(quint64 writer, bool whole, TableRows &&changed, size_t count)
    {
        Entry e;
        e.seq = ++last;
        e.writer = writer;
        e.whole = whole;
        e.rows = std::move(changed);
        e.count = count;
        rows += count;
        entries.push_back(std::move(e));
        notDone.push_back(last);
        updateDone();
        while (entries.size() > kMaxEntries || rows > kMaxRows) {
            forgotten = entries.front().seq;
            rows -= entries.front().count;
            entries.pop_front();
        }
        return last;
    }
    View since(quint64 taken, quint64 reader, const QByteArray &table, size_t limit)
    {
        View v;
        if (taken < forgotten)
            v.known = false;
        if (entries.empty())
            return v;
        const quint64 first = entries.front().seq;
        for (size_t i = taken >= first ? size_t(taken - first + 1) : 0; i < entries.size(); ++i) {
            const Entry &e = entries[i];
            if (e.writer == reader)
                continue;
            v.others = true;
            if (e.whole)
                v.known = false;
            if (!v.known)
                continue;
            for (const auto &[name, ids] : e.rows)
                if (sqlite3_stricmp(name.constData(), table.constData()) == 0)
                    v.rows.insert(v.rows.end(), ids.cbegin(), ids.cend());
            if (v.rows.size() > limit)
                v.known = false;
        }
        return v;
    }
};

// The rows the open transaction of this connection changed in the main database.
struct SearchCache::Pending {
    TableRows rows;
    size_t count = 0;
    bool whole = false;
    std::vector<quint64> published; // entries of this connection not known to be done
};

namespace {
// One log per database file (by its real path) while a connection to it is open.
std::shared_ptr<SearchCache::ChangeLog> logOf(sqlite3 *db)
{
    const char *file = sqlite3_db_filename(db, "main");
    if (!file || !*file)
        return nullptr;
    const QString path = QFileInfo(QString::fromUtf8(file)).canonicalFilePath();
    if (path.isEmpty())
        return nullptr;
    static std::mutex lock;
    static std::map<QString, std::weak_ptr<SearchCache::ChangeLog>> logs;
    std::lock_guard guard(lock);
    std::erase_if(logs, [](const auto &l) { return l.second.expired(); });
    std::weak_ptr<SearchCache::ChangeLog> &slot = logs[path];
    std::shared_ptr<SearchCache::ChangeLog> log = slot.lock();
    if (!log) {
        log = std::make_shared<SearchCache::ChangeLog>();
        slot = log;
    }
    return log;
}
} // namespace

struct SearchCache::Copy {
    QString table;
    QByteArray tableName; // as the update hook names it
    QStringList columns;
    Stamp stamp;
    qint64 hooked = 0; // the hook's count at the stamp
    std::string text;  // the columns' texts with ASCII letters in lower case, each ended by '\0'
    std::vector<qint64> rowids;
    std::vector<size_t> starts; // where each row's texts begin, and the end
    // Rows [0, ordered) were read in one pass in ascending rowid order; rows read again since then
    // follow them, their older texts blanked (no text looked for holds a '\0').
    size_t ordered = 0;
    std::unordered_map<qint64, size_t> reread; // the row of each rowid read again
    // An ordinary table of the main database, read in rowid order: the rows this connection
    // changes can be read again one by one.
    bool patchable = false;
    std::vector<qint64> touched; // rowids changed on this connection since the stamp
    bool tooMany = false;
    quint64 logged = 0; // the changes of other connections are taken in up to this log entry
    size_t rereadLimit() const { return 64 + ordered / 32; }
};

SearchCache::SearchCache(sqlite3 *db) : db(db), log(logOf(db)), pending(std::make_unique<Pending>())
{
    static std::atomic<quint64> connections{0};
    id = ++connections;
    sqlite3_create_function_v2(db, "tsql_copy_row", -1, SQLITE_UTF8, this, copyRow, nullptr, nullptr, nullptr);
    sqlite3_update_hook(db, changed, this);
    if (log) {
        sqlite3_commit_hook(db, committing, this);
        sqlite3_rollback_hook(db, rolledBack, this);
    }
}

// Told of every row inserted, updated or deleted on this connection, also by triggers.
void SearchCache::changed(void *self, int, const char *database, const char *table, long long rowid)
{
    auto *cache = static_cast<SearchCache *>(self);
    ++cache->hooked;
    if (Pending &p = *cache->pending; cache->log && !p.whole && std::strcmp(database, "main") == 0) {
        auto t = std::find_if(p.rows.rbegin(), p.rows.rend(),
                              [table](const auto &r) { return std::strcmp(r.first.constData(), table) == 0; });
        if (t == p.rows.rend()) {
            p.rows.emplace_back(QByteArray(table), std::vector<qint64>());
            t = p.rows.rbegin();
        }
        t->second.push_back(rowid);
        if (++p.count > kLoggedRowsPerCommit) {
            p.whole = true;
            p.rows.clear();
            p.count = 0;
        }
    }
    for (const std::shared_ptr<Copy> &c : std::as_const(cache->copies)) {
        if (!c->patchable || c->tooMany || sqlite3_stricmp(c->tableName.constData(), table) != 0)
            continue;
        if (c->touched.size() >= c->rereadLimit()) {
            c->tooMany = true;
            c->touched = {};
            continue;
        }
        c->touched.push_back(rowid);
    }
}

// Before a commit of this connection takes effect: its rows go into the log. The hook is not told
// of rows a table emptied at once or a REPLACE takes away; a copy holding such a row finds nothing
// there, and a commit of nothing else leaves no entry, so the copies read it whole.
int SearchCache::committing(void *self)
{
    auto *cache = static_cast<SearchCache *>(self);
    Pending &p = *cache->pending;
    std::lock_guard lock(cache->log->m);
    // the connection's earlier commit is over: this is a new one
    cache->log->markDone(p.published);
    if (p.count > 0 || p.whole)
        p.published.push_back(cache->log->add(cache->id, p.whole, std::move(p.rows), p.count));
    p.rows.clear();
    p.count = 0;
    p.whole = false;
    return 0;
}

// Nothing of the transaction stays; an entry of a commit that failed names rows as they were.
void SearchCache::rolledBack(void *self)
{
    auto *cache = static_cast<SearchCache *>(self);
    Pending &p = *cache->pending;
    p.rows.clear();
    p.count = 0;
    p.whole = false;
    std::lock_guard lock(cache->log->m);
    cache->log->markDone(p.published);
}

void SearchCache::readBegins()
{
    if (log)
        readFrom = log->done;
}

void SearchCache::settle()
{
    if (!log || pending->published.empty() || sqlite3_get_autocommit(db) == 0)
        return;
    std::lock_guard lock(log->m);
    log->markDone(pending->published);
}

// Called by SQLite for each row read into a copy: the values come without a call through the
// connection's mutex each.
void SearchCache::copyRow(sqlite3_context *ctx, int argc, sqlite3_value **argv)
{
    Copy *copy = static_cast<SearchCache *>(sqlite3_user_data(ctx))->building;
    if (!copy || argc < 1)
        return sqlite3_result_null(ctx);
    copy->rowids.push_back(sqlite3_value_int64(argv[0]));
    copy->starts.push_back(copy->text.size());
    for (int i = 1; i < argc; ++i) {
        const char *t = reinterpret_cast<const char *>(sqlite3_value_text(argv[i]));
        const size_t at = copy->text.size();
        if (t)
            copy->text.append(t, size_t(sqlite3_value_bytes(argv[i])));
        std::transform(copy->text.begin() + qsizetype(at), copy->text.end(), copy->text.begin() + qsizetype(at),
                       lowerLetter);
        copy->text.push_back('\0');
    }
    sqlite3_result_int(ctx, 1);
}

// The connection is closed before the cache goes (its hooks go with it).
SearchCache::~SearchCache()
{
    if (!log)
        return;
    std::lock_guard lock(log->m);
    log->markDone(pending->published);
}

// Changes of this connection (also by triggers, also of a whole table) count at once; those of
// other connections and schema changes when they are committed.
SearchCache::Stamp SearchCache::stamp() const
{
    Stamp s;
    // reading the schema version opens the read transaction, which takes note of other writers
    s.schema = pragmaValue(db, "PRAGMA main.schema_version") * 65536 + pragmaValue(db, "PRAGMA temp.schema_version");
    s.others = pragmaValue(db, "PRAGMA main.data_version");
    s.changes = sqlite3_total_changes64(db);
    sqlite3_file_control(db, "main", SQLITE_FCNTL_DATA_VERSION, &s.dataVersion);
    return s;
}

const SearchCache::Copy *SearchCache::copyOf(const QString &table, const QStringList &columns)
{
    const Stamp now = stamp();
    std::shared_ptr<Copy> stale;
    for (int i = 0; i < copies.size(); ++i) {
        const std::shared_ptr<Copy> c = copies[i];
        if (c->table.compare(table, Qt::CaseInsensitive) != 0 || c->columns != columns)
            continue;
        copies.removeAt(i);
        if (c->stamp == now) {
            copies.prepend(c);
            return c.get();
        }
        stale = c;
        break;
    }
    // Rows written in an open transaction may still be rolled back, with the count of changes
    // staying as it is: such a state is never copied.
    if (sqlite3_txn_state(db, nullptr) == SQLITE_TXN_WRITE)
        return nullptr;
    // The outdated copy's buffers are filled again: their memory is already in place, where fresh
    // buffers would grow by copies and touch every page anew.
    std::shared_ptr<Copy> copy = stale && stale.use_count() == 1 ? stale : std::make_shared<Copy>();
    stale.reset();
    const bool same = copy->table == table && copy->columns == columns;
    // The log is read after the stamp: every commit the stamp takes in has its entry there by then.
    const bool othersWrote = same && copy->stamp.others != now.others;
    ChangeLog::View view;
    if (log) {
        std::lock_guard lock(log->m);
        view = log->since(same ? copy->logged : log->last, id, copy->tableName, copy->rereadLimit());
    }
    std::vector<qint64> ids = std::move(copy->touched);
    bool patched = same && copy->patchable && !copy->tooMany && copy->stamp.schema == now.schema &&
                   now.changes - copy->stamp.changes == hooked - copy->hooked;
    if (patched && othersWrote) {
        // a commit the log does not hold was made by a connection outside this process
        patched = log && view.others && view.known;
        ids.insert(ids.end(), view.rows.cbegin(), view.rows.cend());
    }
    patched = patched && refresh(*copy, std::move(ids));
    if (!patched) {
        copy->table = table;
        copy->tableName = table.toUtf8();
        copy->columns = columns;
        if (!readAll(*copy))
            return nullptr;
    }
    // The entries done before this read began are in what it read or read again; later ones are
    // read again with the next commit the stamp shows.
    if (!patched || othersWrote)
        copy->logged = readFrom;
    copy->stamp = now;
    copy->hooked = hooked;
    copy->touched.clear();
    copy->tooMany = false;
    copies.prepend(copy);
    while (copies.size() > kCopies)
        copies.removeLast();
    return copy.get();
}

// The whole copy, in one pass over the table.
bool SearchCache::readAll(Copy &copy)
{
    copy.text.clear();
    copy.rowids.clear();
    copy.starts.clear();
    copy.reread.clear();
    copy.ordered = 0;
    copy.patchable = false;
    QStringList cols;
    for (const QString &c : copy.columns)
        cols << quoteIdent(c);
    // the table itself, not an index of the searched columns: its rows come in rowid order
    const QByteArray sql = QStringLiteral("SELECT count(tsql_copy_row(rowid,%1)) FROM %2 NOT INDEXED")
                               .arg(cols.join(u','), quoteIdent(copy.table))
                               .toUtf8();
    building = &copy;
    sqlite3_stmt *st = nullptr;
    int rc = sqlite3_prepare_v2(db, sql.constData(), int(sql.size()), &st, nullptr);
    if (rc == SQLITE_OK)
        while ((rc = sqlite3_step(st)) == SQLITE_ROW) {
        }
    sqlite3_finalize(st);
    building = nullptr;
    if (rc != SQLITE_DONE)
        return false;
    copy.starts.push_back(copy.text.size());
    copy.ordered = copy.rowids.size();
    copy.patchable = std::is_sorted(copy.rowids.begin(), copy.rowids.end()) && plainTable(copy.table);
    return true;
}

// Only the rows changed since the stamp are read again. False when that is
// not done (the copy must then be read whole).
bool SearchCache::refresh(Copy &copy, std::vector<qint64> ids)
{
    std::sort(ids.begin(), ids.end());
    ids.erase(std::unique(ids.begin(), ids.end()), ids.end());
    if (copy.rowids.size() - copy.ordered + ids.size() > copy.rereadLimit())
        return false;
    QStringList cols;
    for (const QString &c : copy.columns)
        cols << quoteIdent(c);
    const QByteArray sql = QStringLiteral("SELECT tsql_copy_row(rowid,%1) FROM %2 WHERE rowid=?1")
                               .arg(cols.join(u','), quoteIdent(copy.table))
                               .toUtf8();
    sqlite3_stmt *st = nullptr;
    if (sqlite3_prepare_v2(db, sql.constData(), int(sql.size()), &st, nullptr) != SQLITE_OK) {
        sqlite3_finalize(st);
        return false;
    }
    auto blank = [&copy](size_t row) {
        std::fill(copy.text.begin() + qsizetype(copy.starts[row]), copy.text.begin() + qsizetype(copy.starts[row + 1]),
                  '\0');
    };
    building = &copy;
    bool ok = true;
    for (qint64 id : ids) {
        const auto first = copy.rowids.cbegin(), last = first + qsizetype(copy.ordered);
        const auto at = std::lower_bound(first, last, id);
        if (at != last && *at == id)
            blank(size_t(at - first));
        if (const auto again = copy.reread.find(id); again != copy.reread.end()) {
            blank(again->second);
            copy.reread.erase(again);
        }
        // the row, when it still exists, is appended
        const size_t row = copy.rowids.size();
        copy.starts.pop_back();
        sqlite3_bind_int64(st, 1, id);
        int rc;
        while ((rc = sqlite3_step(st)) == SQLITE_ROW) {
        }
        sqlite3_reset(st);
        copy.starts.push_back(copy.text.size());
        if (rc != SQLITE_DONE) {
            ok = false;
            break;
        }
        if (copy.rowids.size() > row)
            copy.reread[id] = row;
    }
    building = nullptr;
    sqlite3_finalize(st);
    return ok;
}

// A table of the main database that no other table, view or index of the same name shadows or
// stands for, and no virtual table, with no other database attached: every change of its rows is
// told to the update hook under its name. (The servers' connections refuse most pragmas, so the
// attached databases are asked of the connection itself.)
bool SearchCache::plainTable(const QString &table)
{
    if (sqlite3_db_name(db, 2))
        return false;
    static const char sql[] =
        "SELECT (SELECT count(*) FROM main.sqlite_schema WHERE name=?1 COLLATE NOCASE)"
        "+(SELECT count(*) FROM temp.sqlite_schema WHERE name=?1 COLLATE NOCASE),"
        "(SELECT count(*) FROM main.sqlite_schema WHERE name=?1 COLLATE NOCASE AND type='table' AND "
        "sql NOT LIKE 'CREATE VIRTUAL%')";
    sqlite3_stmt *st = nullptr;
    bool plain = false;
    const QByteArray name = table.toUtf8();
    if (sqlite3_prepare_v2(db, sql, -1, &st, nullptr) == SQLITE_OK &&
        sqlite3_bind_text(st, 1, name.constData(), int(name.size()), SQLITE_TRANSIENT) == SQLITE_OK &&
        sqlite3_step(st) == SQLITE_ROW)
        plain = sqlite3_column_int(st, 0) == 1 && sqlite3_column_int(st, 1) == 1;
    sqlite3_finalize(st);
    return plain;
}

std::optional<QList<qint64>> SearchCache::rowsHolding(const QString &table, const QStringList &columns,
                                                      const QString &text, int limit)
{
    QByteArray needle = text.toUtf8();
    if (needle.isEmpty() || needle.contains('\0'))
        return std::nullopt;
    for (char &c : needle)
        c = lowerLetter(c);
    const Copy *copy = copyOf(table, columns);
    if (!copy)
        return std::nullopt;
    const char *hay = copy->text.data();
    const size_t end = copy->text.size();
    QList<qint64> out;
    size_t at = 0;
    while (at < end) {
        const void *hit = memmem(hay + at, end - at, needle.constData(), size_t(needle.size()));
        if (!hit)
            break;
        // the row the match lies in; the search goes on after it
        const size_t pos = size_t(static_cast<const char *>(hit) - hay);
        const auto next = std::upper_bound(copy->starts.cbegin(), copy->starts.cend(), pos);
        out << copy->rowids[size_t(next - copy->starts.cbegin()) - 1];
        if (out.size() > limit)
            return std::nullopt;
        at = *next;
    }
    std::sort(out.begin(), out.end()); // the copy holds the rows in the order SQLite read them
    return out;
}

} // namespace tsql
