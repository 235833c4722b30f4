#pragma once
// A time budget for the statements run on one SQLite connection: past it, SQLite stops the
// running statement (progress handler), the engine's loops of batches, procedures and functions
// stop (the thread's deadline), and the batch fails. While it lasts no single value grows past
// MaxValueBytes. The previous handler of the connection is not kept; the budget removes its own
// when it ends.
#include <QString>
#include <chrono>

struct sqlite3;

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

    bool spent() const { return m_spent; }
    // Replaces the error of a batch stopped by this budget with the time-out text.
    void explain(tsql::ExecResult &r) const;

    static QString timeoutText();
    // Largest string or blob a statement may make while the budget lasts.
    static constexpr int MaxValueBytes = 32 * 1024 * 1024;

private:
    static int check(void *self);
    sqlite3 *m_db;
    std::chrono::steady_clock::time_point m_deadline;
    mutable bool m_spent = false;
    int m_oldLength = -1;
};
