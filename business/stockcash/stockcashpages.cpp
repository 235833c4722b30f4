/*
 * Makes the stock and cash pages known to the program. Each page is registered under its title
 * with a factory for its form, and some with a step that runs before docking. The document frame
 * kinds and the view frames are registered after the pages, and last a hook is set through which
 * other code can have the settlement accounts reloaded.
 */
#include "stockcashpages.h"

#include "cashdocform.h"
#include "cashviewframe.h"
#include "hppcunit.h"
#include "jszhunit.h"
#include "pageregistry.h"
#include "qclrunit.h"
#include "stockdocform.h"
#include "stockkinds.h"
#include "stockviewframe.h"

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
    // The entry is built as a variable here because its docking step has to be filled in before
    // Add. The cast leaves a widget of another type untouched.
    qc.BeforeDocking = [](QWidget *w) {
        if (auto *f = qobject_cast<TQCLRForm *>(w))
            f->SetupLineColumns();
    };
    PageRegistry::Add(qc);
    // the goods stock documents: their line grid follows the shop's attribute setting at docking
    const auto setupLines = [](QWidget *w) {
        if (auto *f = qobject_cast<TDocFrameForm *>(w))
            f->SetupLineColumns();
    };
    PageRegistry::Add(
        {QStringLiteral("调拨单"), PageTable::Business, PageRegistry::Single<TDBDForm>(), setupLines, true, false});
    PageRegistry::Add(
        {QStringLiteral("拆装单"), PageTable::Business, PageRegistry::Single<TCZDForm>(), setupLines, true, false});
    PageRegistry::Add(
        {QStringLiteral("报损单"), PageTable::Business, PageRegistry::Single<TBSDForm>(), setupLines, true, false});
    PageRegistry::Add(
        {QStringLiteral("报溢单"), PageTable::Business, PageRegistry::Single<TBYDForm>(), setupLines, true, false});
    for (const CashKind &k : CashKinds())
        AddDocFrameKind(k.Frame);
    for (const DocFrameKind &k : StockDocFrameKinds())
        AddDocFrameKind(k);
    RegisterCashViewFrames();
    RegisterStockViewFrames();
    // Single returns a factory, and the second pair of brackets calls it to get the form. The
    // accounts picker calls this hook after adding a name, without having to know the accounts
    // page.
    ShellHooks::LoadAccounts = [] {
        if (auto *f = qobject_cast<TJSZHForm *>(PageRegistry::Single<TJSZHForm>()()))
            f->LoadAccounts();
    };
}
