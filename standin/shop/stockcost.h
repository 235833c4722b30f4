#pragma once
// What the shop server's movement trigger does, done natively: every change of goods-movement
// rows (ZC_SF) marks its goods; settling a batch recomputes, per marked goods item, the running
// sequence of each branch (LunXu), the cost price of every row (CKJ: what leaves a branch costs
// what the branch received), the prices of losses and overflows (entered at cost), the purchase
// price and the stock per branch in ML_CKKC (CKID 0: all branches), inside the caller's
// transaction.
#include "tsqlengine.h"

#include <QSet>
#include <QString>
#include <array>
#include <optional>
#include <tuple>

namespace StockCost {

// How settle works: rows that only append to an item are settled from its kept totals (Append);
// Full reads the whole item every time; FullNaive also filters and sorts the incoming rows again
// for every outgoing row (the shapes the benchmark compares).
enum class SettleMode { Append, Full, FullNaive };
void setSettleMode(SettleMode Mode);

// Adds the columns and marking triggers to the open database and registers GETKCCBJE.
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
QList<QVariantList> rowsNear(tsql::Engine &engine, const QString &sql, QVariantList params, const Place &at,
                             bool before, int limit = 0);
// Keeps what the append path knows of a branch of an item: its running ends and its first outgoing
// rows that took less than they wanted, in the first pass and in their final cost.
void keepBranch(tsql::Engine &engine, qint64 goods, qint64 branch, double in, double out,
                const std::array<std::optional<Place>, 2> &open);

// Recomputes every goods item marked since the last settle. Call inside the transaction that
// made the changes.
bool settle(tsql::Engine &engine, QString *error = nullptr);

// A client batch in one transaction together with the settling of what it moved.
tsql::ExecResult execSettled(tsql::Engine &engine, const QString &batch);

// Stock value of a goods item in a branch (0: all) at the end of a date yyyymmdd: a branch's
// stock at the cost of its own newest receipts (the others' for what it never received), all
// branches as the sum of the branches, so that the branches always add up to the total; stock
// owed (below 0) at the cost of the newest receipt. Both
// throw Failure when a read fails.
double stockValue(tsql::Engine &engine, qint64 goodsId, qint64 branchId, qint64 endDate);
// The value of Stock of one branch (not 0) so read.
double branchStockValue(tsql::Engine &engine, qint64 goodsId, qint64 branchId, double stock, qint64 endDate);

} // namespace StockCost
