#pragma once
// Makes tables as the stand-in needs them: a missing table is created, and a table that exists
// already (the SQL engine brings its own schema) gets the columns it lacks.
#include "tsqlengine.h"

namespace SchemaUtil {
// defs: "Name(col type ..., col type ..., UNIQUE(...))" in SQLite syntax.
bool ensure(tsql::Engine &engine, const char *const *defs, int count, QString *error);
} // namespace SchemaUtil
