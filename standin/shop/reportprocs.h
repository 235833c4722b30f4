#pragma once
// The server objects the report forms read, done natively: the goods view with its running number,
// the cash movements of every settlement account, the stock differences of losses, overflows and
// assemblies, and the goods flow procedures the client installs.
#include "tsqlengine.h"

#include <QString>

namespace ReportProcs {

// Views and procedures on the open shop database (re-created at every open).
bool install(tsql::Engine &engine, QString *error = nullptr);
// Registers the procedures and functions alone (the warning reports' too), on a connection that only reads.
void registerProcedures(tsql::Engine &engine);

// The goods flow answers (columns ID, TM, MC, GG, DW, SL1, SL2; null sums for goods without lines).
// One page of the goods view by its running number, or with HideEmpty every goods item that moved.
tsql::ResultSet goodsFlowPage(tsql::Engine &engine, qint64 page, qint64 length, qint64 from, qint64 to, qint64 branch,
                              bool hideEmpty);
// Kind 0 one goods id, 1 code/name/model/pinyin containing Condition, 2 a category subtree.
tsql::ResultSet goodsFlowFiltered(tsql::Engine &engine, int kind, qint64 from, qint64 to, qint64 branch,
                                  const QString &condition, bool hideEmpty);
// One row SL1, SL2 over all goods.
tsql::ResultSet goodsFlowTotals(tsql::Engine &engine, qint64 from, qint64 to, qint64 branch);

} // namespace ReportProcs
