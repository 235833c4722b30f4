#pragma once
// The shop database: every table and column the client's texts and packets name, the views the
// reports read, and sysobjects/syscolumns. Created when missing.
#include <QString>

struct sqlite3;

namespace tsql {
bool createSchema(sqlite3 *db, QString *error = nullptr);
} // namespace tsql
