#pragma once
// What the administration tests share: a logged-in demo shop under a fresh program root, the
// shared dialogs, and the rights of whoever is logged in read from the shop server.
#include "dataunit.h"
#include "demoshopsession.h"
#include "httpcomm.h"
#include "pubfunutil.h"
#include "rights.h"
#include "shareddialogs.h"
#include "testsupport.h"

#include <QStringList>
#include <QWidget>
#include <memory>

struct AdminFixture {
    TempRoot root;
    DemoShopSession shop;
    std::unique_ptr<QWidget> owner = std::make_unique<QWidget>();
    QStringList tips;

    AdminFixture()
    {
        CreateSharedDialogs(owner.get(), DataForm);
        SetTipObserver([this](const QString &text, const QString &) { tips << text; });
        loadRights();
    }
    ~AdminFixture() { SetTipObserver({}); }

    // The login's copy of the rights, as the shop login leaves it.
    bool loadRights()
    {
        TByte blob;
        if (!GetBlob(DataForm->UserIdText.toInt(), blob))
            return false;
        UserRights = blob;
        RightsKind = QString::number(blob.isEmpty() ? 0 : quint8(blob.at(0)));
        return true;
    }
    bool loginAs(int staffId) { return shop.loginAs(staffId, shop.passwordOf(staffId)) && loadRights(); }
};
