#include "pubvaredits.h"

#include "pubfunutil.h"
#include "qorfindedit.h"

namespace PubVar {

void FillWarehouseEdit(TQorFindEdit *FindEdit, bool WithAll)
{
    if (!FindEdit)
        return;
    FindEdit->ClearItems();
    IdList l;
    // a list that could not be had is said at the edit, not shown as if the shop had no branches
    if (!LoadWarehouseList(l, WithAll))
        return QueryFailedTipAt(FindEdit);
    for (const auto &p : l)
        FindEdit->AddItemData(p.first, p.second);
    FindEdit->ShowList(false);
}

} // namespace PubVar
