#pragma once
// One text looked for in several columns of a table (a look-up over code, name, pinyin...): the
// rows holding it are found in an in-memory copy of those columns instead of a pass over the
// table per look-up. After changes only the rows they touched are read again: those of this
// connection as they are made, those of the other connections of this process from a log of what
// each commit changed. The copy is read whole after a schema change or a commit the log does not
// name row by row. The log holds this process's commits (a server's file is its own while it
// runs); one of another program is seen when no commit of this process came with it.
#include <QList>
#include <QString>
#include <QStringList>
#include <memory>
#include <optional>
#include <vector>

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
    // The connection is about to open a read transaction (none is open): what it reads until that
    // transaction ends holds every commit logged as done by now.
    void readBegins();
    // The connection is back in autocommit: what it committed is in the file.
    void settle();

    // What the data looks like to this connection: equal stamps, equal data.
    struct Stamp {
        qint64 changes = -1;
        unsigned dataVersion = 0; // moves with every commit
        qint64 others = -1;       // moves with commits of other connections
        qint64 schema = -1;
        bool operator==(const Stamp &) const = default;
    };
    Stamp stamp() const;

    struct ChangeLog;

private:
    struct Copy;
    struct Pending;
    const Copy *copyOf(const QString &table, const QStringList &columns);
    bool readAll(Copy &copy);
    bool refresh(Copy &copy, std::vector<qint64> ids);
    bool plainTable(const QString &table);
    static void copyRow(sqlite3_context *ctx, int argc, sqlite3_value **argv);
    static void changed(void *self, int op, const char *database, const char *table, long long rowid);
    static int committing(void *self);
    static void rolledBack(void *self);

    sqlite3 *db;
    quint64 id = 0;                      // this connection's number in the logs
    qint64 hooked = 0;                   // rows the update hook was told of, ever
    Copy *building = nullptr;            // the copy tsql_copy_row() appends to
    QList<std::shared_ptr<Copy>> copies; // most recently used first
    // Shared by the connections of this process to the same file; none for a database in memory.
    std::shared_ptr<ChangeLog> log;
    std::unique_ptr<Pending> pending; // rows of the open transaction, for the log
    quint64 readFrom = 0;             // log entries done before the connection's read began
};

} // namespace tsql
