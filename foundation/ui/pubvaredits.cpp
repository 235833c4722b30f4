#include "pubvaredits.h"

#include "qorfindedit.h"

namespace PubVar {

void FillWarehouseEdit(TQorFindEdit *FindEdit, bool WithAll)
{
    if (!FindEdit)
        return;
    FindEdit->ClearItems();
    IdList l;
    LoadWarehouseList(l, WithAll);
    for (const auto &p : l)
        FindEdit->AddItemData(p.first, p.second);
    FindEdit->ShowList(false);
}

} // namespace PubVar
