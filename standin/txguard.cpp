#include "txguard.h"

TxGuard::TxGuard(tsql::Engine &engine) : m_engine(engine)
{
    // The write lock at once: what is read inside is what the writes build on, and another
    // connection's write in between cannot fail the first write of a read-then-write.
    const tsql::ExecResult r = m_engine.beginWrite();
    if (r.ok)
        m_open = true;
    else
        m_error = r.error.isEmpty() ? QStringLiteral("BEGIN failed") : r.error;
}

TxGuard::~TxGuard()
{
    if (m_open)
        rollback();
}

tsql::ExecResult TxGuard::exec(const QString &sql, const QVariantList &args)
{
    if (!ok()) {
        tsql::ExecResult r;
        r.ok = false;
        r.error = m_error;
        return r;
    }
    tsql::ExecResult r = m_engine.execNative(sql, args);
    check(r);
    return r;
}

bool TxGuard::check(const tsql::ExecResult &r)
{
    if (!r.ok)
        fail(r.error.isEmpty() ? QStringLiteral("write failed") : r.error);
    return r.ok;
}

void TxGuard::fail(const QString &why)
{
    if (m_error.isEmpty())
        m_error = why;
}

bool TxGuard::commit()
{
    if (!m_open)
        return false;
    if (!ok()) {
        rollback();
        return false;
    }
    // the engine rolls a failed commit back itself
    m_open = false;
    const tsql::ExecResult r = m_engine.commit();
    if (r.ok)
        return true;
    m_error = r.error.isEmpty() ? QStringLiteral("COMMIT failed") : r.error;
    return false;
}

bool TxGuard::finish(tsql::ExecResult &r)
{
    check(r);
    if (commit())
        return true;
    r.ok = false;
    r.error = m_error;
    return false;
}

void TxGuard::rollback()
{
    m_open = false;
    m_engine.rollback();
}
