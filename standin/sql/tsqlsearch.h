#pragma once
// One text looked for in several columns of a table (a look-up over code, name, pinyin...): the
// rows holding it are found in an in-memory copy of those columns instead of a pass over the
// table per look-up. After changes made on this connection only the rows they touched are read
// again; after any other change the whole copy is.
#include <QList>
#include <QString>
#include <QStringList>
#include <memory>
#include <optional>

struct sqlite3;
struct sqlite3_context;
struct sqlite3_value;

namespace tsql {

class SearchCache
{
public:
    explicit SearchCache(sqlite3 *db);
    ~SearchCache();
    SearchCache(const SearchCache &) = delete;
    SearchCache &operator=(const SearchCache &) = delete;

    // Rowids, ascending, of the rows of `table` where one of `columns` holds `text`, ASCII letters
    // without regard to case (as tsql_contains_any compares). None when the copy cannot be had
    // (no such rowid table, a write transaction before it was read) or more than `limit` rows
    // hold the text: the caller searches the table itself then.
    std::optional<QList<qint64>> rowsHolding(const QString &table, const QStringList &columns, const QString &text,
                                             int limit);

private:
    struct Copy;
    struct Stamp {
        qint64 changes = -1;
        unsigned dataVersion = 0; // moves with every commit
        qint64 others = -1;       // moves with commits of other connections
        qint64 schema = -1;
        bool operator==(const Stamp &) const = default;
    };
    Stamp stamp() const;
    const Copy *copyOf(const QString &table, const QStringList &columns);
    bool readAll(Copy &copy);
    bool refresh(Copy &copy);
    bool plainTable(const QString &table);
    static void copyRow(sqlite3_context *ctx, int argc, sqlite3_value **argv);
    static void changed(void *self, int op, const char *database, const char *table, long long rowid);

    sqlite3 *db;
    qint64 hooked = 0;                   // rows the update hook was told of, ever
    Copy *building = nullptr;            // the copy tsql_copy_row() appends to
    QList<std::shared_ptr<Copy>> copies; // most recently used first
};

} // namespace tsql
