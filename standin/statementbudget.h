#pragma once
// A time budget for the statements run on one SQLite connection: past it, SQLite stops the
// running statement (progress handler), the engine's loops of batches, procedures and functions
// stop (the thread's deadline), and the batch fails. While it lasts no single value grows past
// MaxValueBytes. The previous handler of the connection is not kept; the budget removes its own
// when it ends.
#include <QString>
#include <atomic>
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

    // A batch holding the one writer: once it has run holdMs while waiting > 0 (other writes wait
    // for the writer), it stops too, so that no write waits long behind another.
    void yieldAfter(const std::atomic<int> &waiting, int holdMs);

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
    const std::atomic<int> *m_waiting = nullptr;
    mutable bool m_spent = false;
    bool m_cut = false;
    int m_oldLength = -1;
};
