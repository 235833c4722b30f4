#pragma once
// Makes tables as the stand-in needs them: a missing table is created, and a table that exists
// already (the SQL engine brings its own schema) gets the columns it lacks.
#include "tsqlengine.h"

#include <functional>

namespace SchemaUtil {
// defs: "Name(col type ..., col type ..., UNIQUE(...))" in SQLite syntax.
bool ensure(tsql::Engine &engine, const char *const *defs, int count, QString *error);

// Runs a server's install of its tables, triggers and procedures on a connection. When the disk
// has no room for what the install would write on a database that has its tables already, the
// install runs again inside a transaction that is rolled back: the connection gets its procedures
// and the database is served as it is, its writes refused until there is room. A database that
// cannot be made fails with the reason. who: the server's name for the log and the error. behind:
// set when the database is so served, not up to date (the rollback took the install's temporary
// objects with it too), so that the server can refuse what needs them until an install goes through.
bool install(tsql::Engine &engine, const QString &who, const std::function<bool(QString *)> &steps, QString *error,
             bool *behind = nullptr);
} // namespace SchemaUtil
