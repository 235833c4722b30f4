/*
 * Limits how long, and with how large values, statements may run on one connection. SQLite's
 * progress handler and the engine's own loops both end in check(), which records why it stopped
 * the work; explain() later turns that record into the batch's error text. The object must live
 * around the whole batch, on one thread, because the deadline and stop hook it sets belong to the
 * thread.
 */
#include "statementbudget.h"

#include "tsqlengine.h"
#include "writerqueue.h"

#include <algorithm>
#include <sqlite3.h>

StatementBudget::StatementBudget(sqlite3 *db, int ms)
    : m_db(db), m_deadline(std::chrono::steady_clock::now() + std::chrono::milliseconds(ms))
{
    // Checked every few thousand virtual machine steps: cheap, and a cross join stops within ms.
    if (m_db && ms > 0) {
        sqlite3_progress_handler(m_db, 4000, &StatementBudget::check, this);
        tsql::setThreadDeadline(
            std::chrono::duration_cast<std::chrono::milliseconds>(m_deadline.time_since_epoch()).count());
    }
    // sqlite3_limit returns the previous limit, which the destructor puts back.
    if (m_db)
        m_oldLength = sqlite3_limit(m_db, SQLITE_LIMIT_LENGTH, MaxValueBytes);
}

StatementBudget::~StatementBudget()
{
    tsql::setThreadDeadline(0);
    if (m_writer)
        tsql::setThreadStop(nullptr, nullptr);
    if (m_db) {
        sqlite3_progress_handler(m_db, 0, nullptr, nullptr);
        if (m_oldLength > 0)
            sqlite3_limit(m_db, SQLITE_LIMIT_LENGTH, m_oldLength);
    }
}

// The queue is kept by address, so it must outlive the budget.
void StatementBudget::yieldAfter(const WriterQueue &writer, int holdMs)
{
    if (!m_db)
        return;
    m_writer = &writer;
    m_yieldAt = std::chrono::steady_clock::now() + std::chrono::milliseconds(std::max(0, holdMs));
    m_ownMs = tsql::ownWorkMs();
    // the engine's own loops ask too: a loop of small statements never reaches the progress check
    tsql::setThreadStop(&StatementBudget::stopNow, this);
}

// A non-zero return makes SQLite interrupt the running statement. The deadline is tested first, so
// it wins over yielding.
int StatementBudget::check(void *self)
{
    auto *b = static_cast<StatementBudget *>(self);
    const auto now = std::chrono::steady_clock::now();
    if (now >= b->m_deadline)
        b->m_spent = true;
    else if (b->m_writer && !tsql::inOwnWork() &&
             now >= b->m_yieldAt + std::chrono::milliseconds(tsql::ownWorkMs() - b->m_ownMs) &&
             b->m_writer->othersWaiting())
        b->m_cut = true;
    return b->m_spent || b->m_cut ? 1 : 0;
}

bool StatementBudget::stopNow(void *self)
{
    return check(self) != 0;
}

QString StatementBudget::timeoutText()
{
    return QStringLiteral("执行超时,语句已中止");
}

QString StatementBudget::cutText()
{
    return QStringLiteral("写入时间过长,其他写入正在等待,语句已中止");
}

void StatementBudget::explain(tsql::ExecResult &r) const
{
    // An engine loop may stop on the thread's deadline without calling check(), so a failure past
    // the deadline is counted as a time-out here.
    if (!r.ok && !m_spent && !m_cut && std::chrono::steady_clock::now() >= m_deadline)
        m_spent = true;
    if (m_spent && !r.ok)
        r.error = timeoutText();
    else if (m_cut && !r.ok) {
        r.error = cutText();
        // not busy: the same batch sent again would be stopped again
        r.busy = false;
    }
}
