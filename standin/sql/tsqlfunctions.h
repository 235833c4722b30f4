#pragma once
// Native SQLite functions behind the translated texts: the TSQL collation (case-insensitive,
// trailing blanks ignored), `+` with SQL Server's typing, integer division, LIKE with [..] classes,
// CONVERT styles, the date functions, the string functions and the shop server's dbo.* functions
// (registered as dbo_<name>; further dbo_* functions registered on the connection are picked up
// by the engine the same way).
#include <QDateTime>
#include <QHash>
#include <QString>
#include <QVariant>

struct sqlite3;

namespace tsql {

void registerFunctions(sqlite3 *db);
// Result classes of the built-in dbo functions ('t' text, 'i' integer, 'r' float).
QHash<QString, char> builtinDboTypes();

// Shared helpers, also used by the engine.
QString dateText(const QDateTime &dt); // "yyyy-MM-dd hh:mm:ss.zzz"
bool parseDate(const QVariant &v, QDateTime *out);
QString floatText(double v); // SQL Server's float-to-varchar (style 0)
bool textCompareEqual(const QString &a, const QString &b);

} // namespace tsql
