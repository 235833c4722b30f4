/*
 * Puts the shell's four system pages into the page registry and connects their callbacks to the
 * main window's hooks. The options and company pages have factory lambdas of their own because
 * OnSaved must be set on the new form; the other two need no wiring and use the plain Single
 * factory.
 */
#include "shellpages.h"

#include "banbenmanage.h"
#include "httpcomm.h"
#include "pageregistry.h"
#include "repasswordunit.h"
#include "setverunit.h"
#include "userinfounit.h"
#include "wlkdunit.h"

void RegisterShellPages()
{
    PageEntry options{QStringLiteral("参数设置"), PageTable::System, {}, {}, false, false};
    options.Form = [] {
        return PageRegistry::SingleForm(typeid(TSetVerForm).name(), [] {
            auto *f = new TSetVerForm();
            // With no hook installed, the flags are still brought in line with ShopOptions.
            f->OnSaved = [](QObject *) {
                if (ShellHooks::ApplyShopOptions)
                    ShellHooks::ApplyShopOptions();
                else
                    ApplyOptionFlags(ShopOptions);
            };
            return f;
        });
    };
    PageRegistry::Add(options);

    PageEntry company{QStringLiteral("单位信息"), PageTable::System, {}, {}, false, false};
    company.Form = []() -> QWidget * {
        QWidget *w = PageRegistry::SingleForm(typeid(TUserInfoForm).name(), [] {
            auto *f = new TUserInfoForm();
            f->OnSaved = [](QObject *) {
                if (ShellHooks::RefreshCompanyCaption)
                    ShellHooks::RefreshCompanyCaption();
            };
            return f;
        });
        // The page saves the central copy under the shop of the current login.
        if (auto *f = qobject_cast<TUserInfoForm *>(w))
            f->ShopId = CurrentShopId;
        return w;
    };
    // Set again here, outside the factory lambda, so that a form built under an earlier login
    // still gets the current shop.
    company.BeforeDocking = [](QWidget *w) {
        if (auto *f = qobject_cast<TUserInfoForm *>(w))
            f->ShopId = CurrentShopId;
    };
    PageRegistry::Add(company);
    // This loader fills the company globals; the page itself only shows them.
    ShellHooks::LoadCompanyInfo = [] { TUserInfoForm::LoadCompanyInfo(); };

    PageRegistry::Add(
        {QStringLiteral("修改密码"), PageTable::System, PageRegistry::Single<TRePassWordForm>(), {}, false, false});
    PageRegistry::Add(
        {QStringLiteral("物流快递"), PageTable::System, PageRegistry::Single<TWLKDForm>(), {}, false, false});
}
