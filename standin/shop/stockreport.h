#pragma once
// The stock report's server procedures, done natively: HPKC_MX (all goods, paged by the goods'
// running number, or every non-empty row), HPKC_MX_TJ (one goods item, a keyword or a category
// subtree), HPKC_MX_SUM (the column totals of HPKC_MX); rows are numbered as the goods view HPSFMLView
// numbers them (by id). Each sum is one grouped pass over the movement rows of the goods asked for.
#include "tsqlengine.h"

#include <QString>

namespace StockReport {

// Registers the procedures, the covering index of the movement sums and the index of a
// document's line of one goods item in one branch (the opening-stock listing joins by it).
bool install(tsql::Engine &engine, QString *error = nullptr);
// Registers the procedures alone, on a connection that only reads.
void registerProcedures(tsql::Engine &engine);

} // namespace StockReport
