#include "statementbudget.h"

#include "tsqlengine.h"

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
    if (m_db)
        m_oldLength = sqlite3_limit(m_db, SQLITE_LIMIT_LENGTH, MaxValueBytes);
}

StatementBudget::~StatementBudget()
{
    tsql::setThreadDeadline(0);
    if (m_db) {
        sqlite3_progress_handler(m_db, 0, nullptr, nullptr);
        if (m_oldLength > 0)
            sqlite3_limit(m_db, SQLITE_LIMIT_LENGTH, m_oldLength);
    }
}

int StatementBudget::check(void *self)
{
    auto *b = static_cast<StatementBudget *>(self);
    if (std::chrono::steady_clock::now() >= b->m_deadline)
        b->m_spent = true;
    return b->m_spent ? 1 : 0;
}

QString StatementBudget::timeoutText()
{
    return QStringLiteral("执行超时,语句已中止");
}

void StatementBudget::explain(tsql::ExecResult &r) const
{
    if (!r.ok && !m_spent && std::chrono::steady_clock::now() >= m_deadline)
        m_spent = true;
    if (m_spent && !r.ok)
        r.error = timeoutText();
}
