#include "tsqlsearch.h"

#include "tsqltranslator.h"

#include <sqlite3.h>

#include <algorithm>
#include <cstring>
#include <string>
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
} // namespace

struct SearchCache::Copy {
    QString table;
    QStringList columns;
    Stamp stamp;
    std::string text; // the columns' texts with ASCII letters in lower case, each ended by '\0'
    std::vector<qint64> rowids;
    std::vector<size_t> starts; // where each row's texts begin, and the end
};

SearchCache::SearchCache(sqlite3 *db) : db(db)
{
    sqlite3_create_function_v2(db, "tsql_copy_row", -1, SQLITE_UTF8, this, copyRow, nullptr, nullptr, nullptr);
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

SearchCache::~SearchCache() = default;

// Changes of this connection (also by triggers, also of a whole table) count at once; those of
// other connections and schema changes when they are committed.
SearchCache::Stamp SearchCache::stamp() const
{
    Stamp s;
    // reading the schema version opens the read transaction, which takes note of other writers
    s.schema = pragmaValue(db, "PRAGMA main.schema_version") * 65536 + pragmaValue(db, "PRAGMA temp.schema_version");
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
    QStringList cols;
    for (const QString &c : columns)
        cols << quoteIdent(c);
    const QByteArray sql = QStringLiteral("SELECT count(tsql_copy_row(rowid,%1)) FROM %2")
                               .arg(cols.join(u','), quoteIdent(table))
                               .toUtf8();
    // The outdated copy's buffers are filled again: their memory is already in place, where fresh
    // buffers would grow by copies and touch every page anew.
    std::shared_ptr<Copy> copy = stale && stale.use_count() == 1 ? stale : std::make_shared<Copy>();
    stale.reset();
    copy->text.clear();
    copy->rowids.clear();
    copy->starts.clear();
    copy->table = table;
    copy->columns = columns;
    copy->stamp = now;
    building = copy.get();
    sqlite3_stmt *st = nullptr;
    int rc = sqlite3_prepare_v2(db, sql.constData(), int(sql.size()), &st, nullptr);
    if (rc == SQLITE_OK)
        while ((rc = sqlite3_step(st)) == SQLITE_ROW) {
        }
    sqlite3_finalize(st);
    building = nullptr;
    if (rc != SQLITE_DONE)
        return nullptr;
    copy->starts.push_back(copy->text.size());
    copies.prepend(copy);
    while (copies.size() > kCopies)
        copies.removeLast();
    return copy.get();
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
