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

inline char lowerAscii(char c)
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
    for (int i = 0; i < copies.size(); ++i) {
        const std::shared_ptr<Copy> c = copies[i];
        if (c->table.compare(table, Qt::CaseInsensitive) != 0 || c->columns != columns)
            continue;
        copies.removeAt(i);
        if (c->stamp == now) {
            copies.prepend(c);
            return c.get();
        }
        break;
    }
    // Rows written in an open transaction may still be rolled back, with the count of changes
    // staying as it is: such a state is never copied.
    if (sqlite3_txn_state(db, nullptr) == SQLITE_TXN_WRITE)
        return nullptr;
    QStringList cols;
    for (const QString &c : columns)
        cols << quoteIdent(c);
    const QByteArray sql =
        QStringLiteral("SELECT rowid,%1 FROM %2 ORDER BY rowid").arg(cols.join(u','), quoteIdent(table)).toUtf8();
    sqlite3_stmt *st = nullptr;
    if (sqlite3_prepare_v2(db, sql.constData(), int(sql.size()), &st, nullptr) != SQLITE_OK) {
        sqlite3_finalize(st);
        return nullptr;
    }
    auto copy = std::make_shared<Copy>();
    copy->table = table;
    copy->columns = columns;
    copy->stamp = now;
    const int n = int(columns.size());
    int rc;
    while ((rc = sqlite3_step(st)) == SQLITE_ROW) {
        copy->rowids.push_back(sqlite3_column_int64(st, 0));
        copy->starts.push_back(copy->text.size());
        for (int i = 1; i <= n; ++i) {
            const char *t = reinterpret_cast<const char *>(sqlite3_column_text(st, i));
            const int len = sqlite3_column_bytes(st, i);
            for (int k = 0; t && k < len; ++k)
                copy->text.push_back(lowerAscii(t[k]));
            copy->text.push_back('\0');
        }
    }
    sqlite3_finalize(st);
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
        c = lowerAscii(c);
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
    return out;
}

} // namespace tsql
