#pragma once
// Shared by the client's screen tests of this folder.
#include "adminpages.h"
#include "dialogs.h"
#include "inputmmunit.h"
#include "masterdatapages.h"
#include "pageregistry.h"
#include "reportpages.h"
#include "rights.h"
#include "shellpages.h"
#include "stockcashpages.h"
#include "tradepages.h"

#include <QMap>
#include <QStringList>

// Answers OK to every message box, noting each text and the icon it carried, and the password
// prompt with the given password.
struct OkToAll {
    QStringList seen;
    QMap<QString, int> icons; // text -> icon flags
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
