#include "stockcashpages.h"

#include "cashdocform.h"
#include "cashviewframe.h"
#include "hppcunit.h"
#include "jszhunit.h"
#include "pageregistry.h"
#include "qclrunit.h"

void RegisterStockCashPages()
{
    PageRegistry::Add(
        {QStringLiteral("结算帐户"), PageTable::System, PageRegistry::Single<TJSZHForm>(), {}, false, false});
    PageRegistry::Add(
        {QStringLiteral("收款单"), PageTable::Business, PageRegistry::Single<TSKDForm>(), {}, true, false});
    PageRegistry::Add(
        {QStringLiteral("付款单"), PageTable::Business, PageRegistry::Single<TFKDForm>(), {}, true, false});
    PageRegistry::Add(
        {QStringLiteral("费用单"), PageTable::Business, PageRegistry::Single<TFYDForm>(), {}, true, false});
    PageRegistry::Add(
        {QStringLiteral("其它收入单"), PageTable::Business, PageRegistry::Single<TQTSRDForm>(), {}, true, false});
    PageRegistry::Add(
        {QStringLiteral("现金银行"), PageTable::Business, PageRegistry::Single<TXJYHForm>(), {}, true, false});
    PageRegistry::Add(
        {QStringLiteral("盘存"), PageTable::Business, PageRegistry::Single<THPPCForm>(), {}, true, false});
    PageEntry qc{QStringLiteral("期初"), PageTable::Business, PageRegistry::Single<TQCLRForm>(), {}, true, false};
    qc.BeforeDocking = [](QWidget *w) {
        if (auto *f = qobject_cast<TQCLRForm *>(w))
            f->SetupLineColumns();
    };
    PageRegistry::Add(qc);
    for (const CashKind &k : CashKinds())
        AddDocFrameKind(k.Frame);
    RegisterCashViewFrames();
    ShellHooks::LoadAccounts = [] {
        if (auto *f = qobject_cast<TJSZHForm *>(PageRegistry::Single<TJSZHForm>()()))
            f->LoadAccounts();
    };
}
