#pragma once
// The demo shop: company, branches, staff with rights, goods with stock (serial numbers, colours
// and sizes, batches), customers, suppliers, members with levels, settlement accounts; and on the
// central side its accounts and shop record.
#include "standin.h"
#include "tsqlengine.h"

namespace DemoSeed {
constexpr int kShopId = 1;
// The shop server's password number of the demo shop.
QString serverPassword();
QList<Standin::DemoLogin> logins();
// Each seeds only an empty database; true when the data are there afterwards.
bool seedShop(tsql::Engine &shop, QString *error = nullptr);
bool seedCentral(tsql::Engine &central, QString *error = nullptr);
} // namespace DemoSeed
