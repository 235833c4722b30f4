#include "tradepages.h"

#include "pageregistry.h"
#include "tradebill.h"
#include "xsddunit.h"

void RegisterTradePages()
{
    PageEntry xs;
    xs.Caption = QStringLiteral("销售单");
    xs.Table = PageTable::Business;
    xs.Form = PageRegistry::Single<TXSDForm>();
    xs.BeforeDocking = [](QWidget *w) {
        if (auto *f = qobject_cast<TXSDForm *>(w))
            f->SetupLineColumns();
    };
    PageRegistry::Add(xs);

    PageEntry jh;
    jh.Caption = QStringLiteral("进货单");
    jh.Table = PageTable::Business;
    jh.Form = PageRegistry::Single<TJHDForm>();
    jh.BeforeDocking = [](QWidget *w) {
        if (auto *f = qobject_cast<TJHDForm *>(w))
            f->SetupLineColumns();
    };
    PageRegistry::Add(jh);

    PageEntry xd;
    xd.Caption = QStringLiteral("销售订单");
    xd.Table = PageTable::Business;
    xd.Form = PageRegistry::Single<TXSDDForm>();
    xd.BeforeDocking = [](QWidget *w) {
        if (auto *f = qobject_cast<TXSDDForm *>(w))
            f->SetupLineColumns();
    };
    xd.FirstPage = true;
    PageRegistry::Add(xd);
    ShellHooks::LoadUnitNames = [] { TTradeBillForm::LoadUnitNames(); };
}
