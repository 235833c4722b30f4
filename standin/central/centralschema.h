#pragma once
// Tables of the central service that the client's SQL texts name, and the stand-in's message table.
#include "tsqlengine.h"

namespace CentralSchema {
bool create(tsql::Engine &engine, QString *error = nullptr);
}
