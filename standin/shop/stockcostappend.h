#pragma once
// The stock cost's append path (stockcost.cpp keeps the full recompute and the marking).
#include "tsqlengine.h"

#include <QString>

namespace StockCostAppend {

enum class Result { Done, Full, Failed };
// Settles the item's rows inserted since the last settle when they only append to an item kept
// (temp.standin_plain); Changed: rows were also changed, removed or put before others, and every
// row from the earliest place touched is settled again. Full when the full recompute must run
// instead. A failed read or write throws StockCost::Failure, which StockCost::settle answers.
Result settle(tsql::Engine &e, qint64 goods, bool changed, QString *error);

} // namespace StockCostAppend
