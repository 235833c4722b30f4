#pragma once
#include <optional>
// Helpers shared by the native SQLite functions (tsqlfunctions.cpp, tsqldbofunctions.cpp).
#include <QDateTime>
#include <QString>
#include <QVariant>

struct sqlite3;
struct sqlite3_context;
struct sqlite3_value;

namespace tsql {
namespace native {
QString argText(sqlite3_value *v);
QVariant argVariant(sqlite3_value *v);
bool anyNull(int argc, sqlite3_value **argv);
void resultText(sqlite3_context *ctx, const QString &s);
void resultError(sqlite3_context *ctx, const QString &s);
bool dateArg(sqlite3_context *ctx, sqlite3_value *v, QDateTime *out);
QDateTime now(); // the clock's now without time zone
void def(sqlite3 *db, const char *name, int argc, void (*fn)(sqlite3_context *, int, sqlite3_value **),
         const void *data = nullptr, bool deterministic = true);
} // namespace native

// The shop server's dbo.* functions, registered as dbo_<name>.
void registerDboFunctions(sqlite3 *db);
// The cost price of a goods item at the end of a date yyyymmdd as the shop's costing tells it:
// Kvd_CKJ_RQ and Kvd_CFHP_CKJ answer it instead of the last incoming cost; none where a read
// failed, which fails the statement with the connection's error.
using CostAtDate = std::optional<double> (*)(sqlite3 *db, qint64 goods, qint64 date);
void registerCostAtDate(sqlite3 *db, CostAtDate cost);
} // namespace tsql
