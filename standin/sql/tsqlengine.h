#pragma once
// Runs the SQL Server dialect texts the business client sends on SQLite: each batch is parsed,
// translated statement by statement and executed inside one transaction.
#include <QList>
#include <QString>
#include <QStringList>
#include <QVariant>
#include <QVariantList>
#include <QVariantMap>
#include <chrono>
#include <functional>
#include <memory>

struct sqlite3;

namespace tsql {

struct ResultSet {
    QStringList columns;
    QList<QVariantList> rows;
};

struct ExecResult {
    bool ok = true;
    QString error;           // names what failed or was not understood
    QList<ResultSet> sets;   // one per SELECT that returns rows to the client, in order
    qint64 rowsAffected = 0; // of the last INSERT/UPDATE/DELETE
    qint64 lastIdentity = 0; // @@IDENTITY after the batch
    bool dataRan = false;    // an INSERT, UPDATE, DELETE or procedure of the batch was executed
    // Another connection held the database past the busy timeout: nothing of the batch stays, and
    // the same request may be tried again.
    bool busy = false;
};

// Longest value of a character type that is not (max), as the database server keeps it.
constexpr int MaxCharLength = 8000;

// What the result sets of one batch may hold in all (rows, and bytes as held in memory); a batch
// asking for more fails, so that one query cannot take the server's memory.
constexpr qint64 MaxResultRows = 500000;
constexpr qint64 MaxResultBytes = 64LL * 1024 * 1024;
// Nesting of EXEC strings, sp_executesql and procedures within one batch.
constexpr int MaxExecNesting = 32;

// The error text of a statement that found the disk (or the database's size limit) full.
QString diskFullText();
QString resultTooLargeText();

// The deadline of the work the calling thread runs now (a steady-clock time in ms; 0: none). The
// loops of batches, procedures and functions stop past it, where SQLite's own progress check
// does not reach.
void setThreadDeadline(qint64 steadyMs);
// A further reason for the calling thread's work to stop early, asked with the deadline (null: none).
void setThreadStop(bool (*stop)(void *), void *context);
bool pastThreadDeadline();
// The server's own work on behalf of a batch (the settling of what the batch moved, the
// administrator's data management) while it lasts: the further stop does not stop it, only the
// deadline does.
class OwnWork
{
public:
    OwnWork();
    ~OwnWork();
    OwnWork(const OwnWork &) = delete;
    OwnWork &operator=(const OwnWork &) = delete;

private:
    std::chrono::steady_clock::time_point m_began;
};
bool inOwnWork();
// The time the calling thread has spent in its own work so far, in ms.
qint64 ownWorkMs();

class Engine
{
public:
    // Creates the schema when missing, unless the connection only reads a database another made.
    explicit Engine(const QString &dbPath = QStringLiteral(":memory:"), bool createSchema = true);
    ~Engine();
    Engine(const Engine &) = delete;
    Engine &operator=(const Engine &) = delete;

    // Whole batch in one transaction; any error rolls it all back.
    ExecResult exec(const QString &batch);
    // The SQLite text a batch becomes (statements separated by ";\n"); for tests and benchmarks.
    QString translate(const QString &tsql, QString *error = nullptr);

    // A procedure answers EXEC name args (named arguments keyed "@name" in lower case). A table-valued
    // function in FROM (SELECT * FROM dbo.F(1,2)) calls the procedure of the same name with the
    // arguments as positional values; its first result set is the table the query reads.
    // Further dbo.* scalar functions: register a SQLite function "dbo_<name>" on handle().
    using Procedure = std::function<ExecResult(Engine &, const QVariantList &positional, const QVariantMap &named)>;
    // Names are case-insensitive and "dbo." is optional; calling an unknown procedure is an error naming it.
    void registerProcedure(const QString &name, Procedure proc);
    // Whether a batch's own statements run now (exec(), outside the procedures it calls): a
    // statement compiled meanwhile is the client's text or one of its triggers.
    bool runningBatchText() const;
    // Asked at the end of each outermost batch that ran well, before it is kept: a non-empty
    // answer refuses the whole batch in those words (a rule over what the batch changed as a whole).
    void setBatchCheck(std::function<QString()> check);
    // Asked before a statement the engine would answer as done without doing it (a DROP of a
    // procedure, function, trigger or other object whose work the stand-in does natively), with
    // its kind and name: a non-empty answer refuses it in those words.
    void setNoOpRefusal(std::function<QString(const QString &kind, const QString &name)> refusal);
    // Before a kept connection runs another client's batch: @@IDENTITY and @@ROWCOUNT start
    // empty, and the tables are read again when another connection changed the schema or the defaults.
    void resetSession();
    // Plain SQLite for the stand-in's own code (inside the current transaction if one runs). A
    // text of one statement asked again is kept prepared.
    ExecResult execNative(const QString &sqliteSql, const QVariantList &params = {});
    // The stand-in's own write transaction: BEGIN IMMEDIATE takes the write lock first, waiting
    // for it as long as the connection's busy timeout, so that no write fails half-way because a
    // reader's snapshot went stale. Fails busy when the lock stayed taken.
    ExecResult beginWrite();
    // Commits it. A COMMIT that fails (a full disk) rolls everything back: the result says why,
    // and nothing of the transaction stays.
    ExecResult commit();
    void rollback();
    // One plain SQLite statement the connection keeps prepared (a check asked around every
    // client's batch), for a connection one thread uses at a time.
    ExecResult execKept(const QString &sqliteSql, const QVariantList &params = {});
    // One plain SQLite read (a total over many rows) whose answer the connection keeps while no
    // connection changes the data or the schema. Texts whose answer may change by itself (the
    // clock, chance, another database) run every time.
    ExecResult readKept(const QString &sqliteSql);
    // The connection's authorizer (sqlite3_set_authorizer's), to be set here rather than on
    // handle(): statements kept prepared are asked of it again before each run. Policy, where
    // given, names with a key what the answers depend on at the moment (0: anything, ask
    // again); a statement already asked under the same key is not asked again.
    using Authorizer = int (*)(void *, int, const char *, const char *, const char *, const char *);
    using AuthorizerPolicy = quint64 (*)(void *);
    void setAuthorizer(Authorizer authorizer, void *data, AuthorizerPolicy policy = nullptr);
    sqlite3 *handle();

    struct Private;

private:
    std::unique_ptr<Private> d;
};

} // namespace tsql
