#pragma once
// A time budget for the statements run on one SQLite connection: past it, SQLite stops the
// running statement (progress handler), the engine's loops of batches, procedures and functions
// stop (the thread's deadline), and the batch fails. While it lasts no single value grows past
// MaxValueBytes. The previous handler of the connection is not kept; the budget removes its own
// when it ends.
#include <QString>
#include <chrono>

struct sqlite3;
class WriterQueue;

namespace tsql {
struct ExecResult;
}

class StatementBudget
{
public:
    StatementBudget(sqlite3 *db, int ms);
    ~StatementBudget();
    StatementBudget(const StatementBudget &) = delete;
    StatementBudget &operator=(const StatementBudget &) = delete;

    // A batch holding the one writer: once its own statements have run holdMs while a write of
    // another account waits for the writer, it stops too, so that no write waits long behind
    // another. The server's own work for it (tsql::OwnWork: settling the stock it moved, the
    // administrator's data management) is neither stopped nor counted.
    void yieldAfter(const WriterQueue &writer, int holdMs);

    bool spent() const { return m_spent; }
    // Stopped because others waited for the writer.
    bool cut() const { return m_cut; }
    // Replaces the error of a batch stopped by this budget with the time-out or the cut text.
    void explain(tsql::ExecResult &r) const;

    static QString timeoutText();
    static QString cutText();
    // Largest string or blob a statement may make while the budget lasts.
    static constexpr int MaxValueBytes = 32 * 1024 * 1024;

private:
    static int check(void *self);
    static bool stopNow(void *self);
    sqlite3 *m_db;
    std::chrono::steady_clock::time_point m_deadline;
    std::chrono::steady_clock::time_point m_yieldAt;
    qint64 m_ownMs = 0; // the thread's own work before the batch
    const WriterQueue *m_writer = nullptr;
    mutable bool m_spent = false;
    bool m_cut = false;
    int m_oldLength = -1;
};
