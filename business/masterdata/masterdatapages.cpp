/*
 * Registers the master data pages, the card pages and the SMS page with the page registry, once
 * the card document kinds have been added. Each entry is filled in full and then handed to
 * PageRegistry::Add, with a caption, a table, a form maker and, where needed, flags or a step
 * before docking.
 */
#include "masterdatapages.h"

#include "cardkinds.h"
#include "ckczdunit.h"
#include "ckxfdunit.h"
#include "ckxfxmunit.h"
#include "czxfbbunit.h"
#include "dxqfunit.h"
#include "hpkcunit.h"
#include "hyglunit.h"
#include "jfdhdunit.h"
#include "pageregistry.h"
#include "wldwunit.h"
#include "xsdjunit.h"

void RegisterMasterDataPages()
{
    // The kinds go in before the page entries, so they are there by the time a registered page
    // builds its form.
    AddCardDocFrameKinds();
    PageEntry goods;
    goods.Caption = QStringLiteral("货品库存");
    goods.Table = PageTable::Business;
    goods.Form = PageRegistry::Single<THPKCForm>();
    // The columns are laid out just before docking. qobject_cast gives null for a widget of
    // another class, and the step is then skipped.
    goods.BeforeDocking = [](QWidget *w) {
        if (auto *f = qobject_cast<THPKCForm *>(w))
            f->SetupLineColumns();
    };
    // FirstPage is set on five of the entries; the others keep PageEntry's default.
    goods.FirstPage = true;
    PageRegistry::Add(goods);

    PageEntry partners;
    partners.Caption = QStringLiteral("往来单位");
    partners.Table = PageTable::Business;
    partners.Form = PageRegistry::Single<TWLDWForm>();
    partners.FirstPage = true;
    PageRegistry::Add(partners);

    PageEntry members;
    members.Caption = QStringLiteral("会员管理");
    members.Table = PageTable::Business;
    members.Form = PageRegistry::Single<THYGLForm>();
    members.FirstPage = true;
    PageRegistry::Add(members);

    PageEntry prices;
    prices.Caption = QStringLiteral("销售定价");
    prices.Table = PageTable::Business;
    prices.Form = PageRegistry::Single<TXSDJForm>();
    prices.FirstPage = true;
    PageRegistry::Add(prices);

    PageEntry cardItems;
    cardItems.Caption = QStringLiteral("消费项目设置");
    cardItems.Table = PageTable::Business;
    cardItems.Form = PageRegistry::Single<TCKXFXMForm>();
    PageRegistry::Add(cardItems);

    PageEntry exchange;
    exchange.Caption = QStringLiteral("积分兑换单");
    exchange.Table = PageTable::Business;
    exchange.Form = PageRegistry::Single<TJFDHDForm>();
    // TJFDHDForm has already laid out its columns in the constructor, so this is a second run.
    exchange.BeforeDocking = [](QWidget *w) {
        if (auto *f = qobject_cast<TJFDHDForm *>(w))
            f->SetupLineColumns();
    };
    exchange.FirstPage = true;
    PageRegistry::Add(exchange);

    PageEntry topUp;
    topUp.Caption = QStringLiteral("持卡充值单");
    topUp.Table = PageTable::Business;
    topUp.Form = PageRegistry::Single<TCKCZDForm>();
    PageRegistry::Add(topUp);

    PageEntry use;
    use.Caption = QStringLiteral("消费单");
    use.Table = PageTable::Business;
    use.Form = PageRegistry::Single<TCKXFDForm>();
    PageRegistry::Add(use);

    PageEntry report;
    report.Caption = QStringLiteral("充值消费报表");
    report.Table = PageTable::Business;
    report.Form = PageRegistry::Single<TCZXFBBForm>();
    PageRegistry::Add(report);

    PageEntry sms;
    sms.Caption = QStringLiteral("短信群发");
    // The one entry here in the System table, and the one with RefusedOffline set.
    sms.Table = PageTable::System;
    sms.Form = PageRegistry::Single<TDXQFForm>();
    sms.RefusedOffline = true;
    PageRegistry::Add(sms);
}
