#pragma once
// What the shop server's movement trigger does, done natively: every change of goods-movement
// rows (ZC_SF) marks its goods; settling a batch goes, per marked goods item, over its rows in
// running order from the earliest place the batch touched, inside the caller's transaction: the
// whole shop's stock of an item is one moving average held in cents, every row's cost price (CKJ)
// is the value it moved divided by its quantity, transfers (which move quantity alone), losses and
// overflows are priced at the value they moved, and the purchase price and the stock per branch
// follow (ML_CKKC: each branch its quantity at the shop's average; CKID 0: the shop).
#include "tsqlengine.h"

#include <QSet>
#include <QString>
#include <optional>
#include <tuple>

namespace StockCost {

// How settle works: from the earliest place a batch touched on, starting from what the rows before
// it stored (Changed), or every item from its start (Full): both store the same.
enum class SettleMode { Changed, Full };
void setSettleMode(SettleMode Mode);

// Adds the columns and marking triggers to the open database and registers GETKCCBJE; a file
// settled by an older method, or changed while no server watched it, is settled again whole.
bool install(tsql::Engine &engine, QString *error = nullptr);
// Registers the procedures alone, on a connection that only reads.
void registerProcedures(tsql::Engine &engine);

// A read or write of the settling that failed: settle answers its reason, so that the post that
// moved the goods fails with it instead of being stored with its stock unmoved.
struct Failure {
    QString error;
};
// The rows of a statement's first set; a failed statement throws Failure.
QList<QVariantList> rowsOf(const tsql::ExecResult &r);
// A statement of the settling that has to succeed; a failed one throws Failure.
tsql::ExecResult must(tsql::Engine &engine, const QString &sql, const QVariantList &params = {});
// The header's amount, and those of its amounts that were the same (due, paid), follow the sum of
// the lines of each document repriced at cost.
void headersFollowLines(tsql::Engine &engine, const QSet<QString> &repriced);

// A row's place in the running order: date, order number within the date, id.
struct Place {
    qint64 rqf = 0, idf = 0, id = 0;
    bool operator<(const Place &o) const { return std::tie(rqf, idf, id) < std::tie(o.rqf, o.idf, o.id); }
};
// The rows of Sql nearest a place in the running order: those before it newest first, or those
// from it on oldest first; at most Limit of them (0: all). Sql selects from ZC_SF with %1 where
// the place's terms go and %2 for their order; its own parameters come first. Throws Failure.
// Table names the alias of ZC_SF that the terms qualify their columns with ("S.").
QList<QVariantList> rowsNear(tsql::Engine &engine, const QString &sql, QVariantList params, const Place &at,
                             bool before, int limit = 0, const QString &table = QString());

// Recomputes every goods item marked since the last settle. Call inside the transaction that
// made the changes.
bool settle(tsql::Engine &engine, QString *error = nullptr);

// A client batch in one transaction together with the settling of what it moved.
tsql::ExecResult execSettled(tsql::Engine &engine, const QString &batch);

// What a goods item's branch (0: all branches) holds at the end of a date yyyymmdd: the quantity
// as its last row up to then left it, and its share in cents of the shop's value then, at the
// shop's average (the branches add up to the shop to the cent). Throws Failure when a read fails.
struct Holding {
    double qty = 0;
    qint64 cents = 0;
};
Holding heldAt(tsql::Engine &engine, qint64 goodsId, qint64 branchId, qint64 endDate);
// Its value as money (GETKCCBJE).
double stockValue(tsql::Engine &engine, qint64 goodsId, qint64 branchId, qint64 endDate);

} // namespace StockCost
