#pragma once
// Shared by the client's screen tests of this folder.
#include "adminpages.h"
#include "dataunit.h"
#include "demoshopsession.h"
#include "dialogs.h"
#include "inputmmunit.h"
#include "mainunit.h"
#include "masterdatapages.h"
#include "pageregistry.h"
#include "reportpages.h"
#include "rights.h"
#include "shellpages.h"
#include "stockcashpages.h"
#include "testsupport.h"
#include "tradepages.h"
#include "uilocale.h"

#include <QMap>
#include <QObject>
#include <QStringList>
#include <QTest>
#include <functional>
#include <memory>

// Answers OK to every message box, noting each text and the icon it carried, and the password
// prompt with the given password.
struct OkToAll {
    QStringList seen;
    QMap<QString, int> icons; // text -> icon flags
    // looks at the screen while a message shows
    std::function<void(const QString &)> whileShown;
    explicit OkToAll(const QString &Password = {})
    {
        Dialogs::setResponder([this, Password](const Dialogs::Request &r) {
            Dialogs::Answer a;
            if (r.kind == Dialogs::Kind::Form) {
                if (auto *f = qobject_cast<TInputMMForm *>(r.dialog)) {
                    f->LabeledEdit2->setText(Password);
                    f->SpeedButton1Click();
                    a.result = f->result();
                }
                return a;
            }
            seen << r.text;
            icons.insert(r.text, r.flags & 0xF0);
            if (whileShown)
                whileShown(r.text);
            a.result = Dialogs::IdOk;
            return a;
        });
    }
    ~OkToAll() { Dialogs::setResponder({}); }
};

// Every page of the client, with the owner's rights (pages that ask for a view right open).
inline void registerPages(bool Reports)
{
    RightsKind = QStringLiteral("2");
    PageRegistry::Clear();
    RegisterShellPages();
    RegisterAdminPages();
    RegisterStockCashPages();
    RegisterTradePages();
    RegisterMasterDataPages();
    if (Reports)
        RegisterReportPages();
}

// A test of the docked main window: the client logged in to the demo shop as its owner, every page
// registered, the window shown. Open it in init() and close it in cleanup().
class MainWindowTest : public QObject
{
protected:
    std::unique_ptr<TempRoot> root;
    std::unique_ptr<DemoShopSession> s;
    std::unique_ptr<TMainForm> w;

    QString one(const QString &sql) { return s->shopRows(sql).value(0); }

    // The window with the report pages or without; BeforeShow runs once logged in. False (and the
    // reason in Error) when the shop, the login or the window failed.
    bool openMainWindow(bool Reports, QString &Error, const std::function<void()> &BeforeShow = {})
    {
        InstallChineseUi();
        root = std::make_unique<TempRoot>();
        s = std::make_unique<DemoShopSession>();
        if (!s->ok()) {
            Error = s->error();
            return false;
        }
        DataForm->UserName = QStringLiteral("系统管理员");
        registerPages(Reports);
        w = std::make_unique<TMainForm>();
        // the main window's login dialog starts without a session: take the test's again
        if (!s->loginAs(s->login().staffId, s->login().serverPassword)) {
            Error = QStringLiteral("the demo login was refused");
            return false;
        }
        DataForm->UserName = QStringLiteral("系统管理员");
        // what the client reads after its login: options, accounts, unit names
        w->LoadSessionSettings();
        if (BeforeShow)
            BeforeShow();
        w->show();
        if (!QTest::qWaitForWindowExposed(w.get())) {
            Error = QStringLiteral("the main window was not shown");
            return false;
        }
        return true;
    }

    void closeMainWindow()
    {
        w.reset();
        PageRegistry::DestroyForms();
        PageRegistry::Clear();
        s.reset();
        root.reset();
    }
};
