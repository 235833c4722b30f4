/*
 * Registers seven goods document forms as pages of the business table, in the order of the calls
 * below. Each form comes from PageRegistry::Single for its class, and six entries carry a
 * BeforeDocking hook that sets up the line columns of that same class. After the last page a shell
 * hook is installed, through which the main window can reach the document frame's unit names.
 */
#include "tradepages.h"

#include "docframe.h"
#include "jgbhdunit.h"
#include "pageregistry.h"
#include "xsddunit.h"

void RegisterTradePages()
{
    PageEntry xs;
    xs.Caption = QStringLiteral("销售单");
    xs.Table = PageTable::Business;
    xs.Form = PageRegistry::Single<TXSDForm>();
    // The hook gets a plain QWidget, so the cast decides: for a null pointer or another class it
    // yields null and no columns are set up. The cast type must match the class given to Single
    // above.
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

    PageEntry th;
    th.Caption = QStringLiteral("销售退货单");
    th.Table = PageTable::Business;
    th.Form = PageRegistry::Single<TXSTHDForm>();
    th.BeforeDocking = [](QWidget *w) {
        if (auto *f = qobject_cast<TXSTHDForm *>(w))
            f->SetupLineColumns();
    };
    // The two entries above leave FirstPage at its PageEntry default; the entries from here on set
    // it.
    th.FirstPage = true;
    PageRegistry::Add(th);

    PageEntry fh;
    fh.Caption = QStringLiteral("进货退货单");
    fh.Table = PageTable::Business;
    fh.Form = PageRegistry::Single<TJHTHDForm>();
    fh.BeforeDocking = [](QWidget *w) {
        if (auto *f = qobject_cast<TJHTHDForm *>(w))
            f->SetupLineColumns();
    };
    fh.FirstPage = true;
    PageRegistry::Add(fh);

    // its entry line keeps its designed columns: no set-up before docking
    PageEntry jb;
    jb.Caption = QStringLiteral("价保单");
    jb.Table = PageTable::Business;
    jb.Form = PageRegistry::Single<TJGBHDForm>();
    jb.FirstPage = true;
    PageRegistry::Add(jb);

    PageEntry dh;
    dh.Caption = QStringLiteral("进货订单");
    dh.Table = PageTable::Business;
    dh.Form = PageRegistry::Single<TJHDDForm>();
    dh.BeforeDocking = [](QWidget *w) {
        if (auto *f = qobject_cast<TJHDDForm *>(w))
            f->SetupLineColumns();
    };
    dh.FirstPage = true;
    PageRegistry::Add(dh);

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
    // Only stores the call: the unit names are loaded when the shell runs the hook, not during
    // registration.
    ShellHooks::LoadUnitNames = [] { TDocFrameForm::LoadUnitNames(); };
}
