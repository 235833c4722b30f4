#include "stockcashpages.h"

#include "jszhunit.h"
#include "pageregistry.h"

void RegisterStockCashPages()
{
    PageRegistry::Add(
        {QStringLiteral("结算帐户"), PageTable::System, PageRegistry::Single<TJSZHForm>(), {}, false, false});
    ShellHooks::LoadAccounts = [] {
        if (auto *f = qobject_cast<TJSZHForm *>(PageRegistry::Single<TJSZHForm>()()))
            f->LoadAccounts();
    };
}
