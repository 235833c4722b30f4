#pragma once
// Tables of the shop database as the business client's SQL texts name them, plus the stand-in's
// own bookkeeping tables (prefixed "Standin_").
#include "tsqlengine.h"

namespace ShopSchema {
// Creates every missing table; false with the SQLite error when one cannot be made.
bool create(tsql::Engine &engine, QString *error = nullptr);
} // namespace ShopSchema
