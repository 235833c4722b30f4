#pragma once
// The warning reports' server objects, done natively: slow-moving stock (the newest receipts fill
// the stock; what came in longer ago than the goods item's period is slow-moving), batches near or
// past their expiry, and batch balances of a period. Branch 0 means all branches; enabled lines only.
#include "tsqlengine.h"

#include <QList>
#include <QString>

struct sqlite3;

namespace WarnProcs {

struct SlowPart {
    qint64 RQ = 0; // receipt date yyyymmdd
    qint64 TS = 0; // days in stock
    double SL = 0, JE = 0;
};

// The receipts of a goods item whose part of Stock is slow-moving after Days days, newest first.
QList<SlowPart> slowMoving(sqlite3 *db, qint64 goods, qint64 branch, qint64 days, double stock);

// The columns the reports read.
bool install(tsql::Engine &engine, QString *error = nullptr);
// dbo.GET_HPJYSL, dbo.GET_HPJYJE, GETHPJYMX, HP_ZBQ_BJ, HP_ZBQ_BJMX, dbo.GET_PH_ZBQ, on any connection.
void registerProcedures(tsql::Engine &engine);

} // namespace WarnProcs
