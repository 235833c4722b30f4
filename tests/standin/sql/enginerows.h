// Statements and their rows on an engine for the engine's tests: a failed statement fails the
// test (exec) or reads as one "<failed>" row (rows), so a wrong answer never passes as empty.
#pragma once

#include "tsqlengine.h"

#include <QTest>

namespace EngineRows {

inline void exec(tsql::Engine &e, const QString &sql)
{
    const tsql::ExecResult r = e.exec(sql);
    QVERIFY2(r.ok, qPrintable(sql + QStringLiteral(" -> ") + r.error));
}

inline QList<QVariantList> rows(tsql::Engine &e, const QString &sql)
{
    const tsql::ExecResult r = e.exec(sql);
    if (!r.ok)
        qWarning().noquote() << sql << "->" << r.error;
    return r.ok && !r.sets.isEmpty() ? r.sets.last().rows : QList<QVariantList>{{QStringLiteral("<failed>")}};
}

} // namespace EngineRows
