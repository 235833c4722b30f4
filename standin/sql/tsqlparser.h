#pragma once
// Recursive-descent parser of the dialect subset the business client sends. Anything outside
// the subset is refused with an error that names the construct and where it stood.
#include "tsqlast.h"
#include "tsqllexer.h"

namespace tsql {

// Parses a whole batch into its statements; false with *error on anything not understood.
bool parseBatch(const QString &text, QList<StmtPtr> *out, QString *error);

} // namespace tsql
