#pragma once
// The shared look-up lists of PubVar put into the own controls.
#include "pubvarunit.h"

class TQorFindEdit;

namespace PubVar {
void FillWarehouseEdit(TQorFindEdit *FindEdit, bool WithAll);
} // namespace PubVar
