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

// The closing stock of every goods item in one branch as the report shows it after the last date:
// quantity and value (items with neither left out). False with the reason when a read failed.
struct Closing {
    qint64 goods = 0;
    double qty = 0, value = 0;
};
bool closing(tsql::Engine &engine, qint64 branch, QList<Closing> &out, QString *error);

} // namespace StockReport
