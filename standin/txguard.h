#pragma once
// One write of the stand-in's own code as a transaction whose BEGIN and COMMIT are checked. On a
// full disk the commit is what fails: everything is rolled back and the caller answers an error
// instead of acknowledging what was never stored. After the first failed statement nothing more
// runs (SQLite may have rolled the transaction back already, and a later write would then be
// committed on its own).
#include "tsqlengine.h"

#include <QString>
#include <QVariantList>

class TxGuard
{
public:
    explicit TxGuard(tsql::Engine &engine);
    // Rolls back unless committed.
    ~TxGuard();
    TxGuard(const TxGuard &) = delete;
    TxGuard &operator=(const TxGuard &) = delete;

    // Nothing has failed yet (BEGIN included).
    bool ok() const { return m_error.isEmpty(); }
    const QString &error() const { return m_error; }
    // A statement inside the transaction; after a failure it is not run and fails too.
    tsql::ExecResult exec(const QString &sql, const QVariantList &args = {});
    // Takes the result of a statement run otherwise (a procedure, a helper): false when it failed.
    bool check(const tsql::ExecResult &r);
    // Marks the transaction failed with the caller's reason, so that it is rolled back.
    void fail(const QString &why);
    // COMMIT when nothing failed, else ROLLBACK; false with error() when nothing was stored.
    bool commit();
    // check(r) and commit(): r then fails with the reason when nothing was stored.
    bool finish(tsql::ExecResult &r);

private:
    void rollback();
    tsql::Engine &m_engine;
    QString m_error;
    bool m_open = false;
};
