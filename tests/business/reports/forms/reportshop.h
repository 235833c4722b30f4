#pragma once
// The demo shop as the report tests open it: on the test clock, with every right, and the tips
// the reports show kept in order.
#include "demoshopsession.h"
#include "pubfunutil.h"
#include "rights.h"
#include "testsupport.h"

#include <QStringList>

struct ReportShop {
    FakeClock Clock; // before the session: its requests are stamped on the test clock
    DemoShopSession Session;
    QStringList Tips;

    ReportShop()
    {
        RightsKind = QStringLiteral("2");
        SetTipObserver([this](const QString &text, const QString &) { Tips << text; });
    }
    ~ReportShop() { SetTipObserver({}); }
    ReportShop(const ReportShop &) = delete;
    ReportShop &operator=(const ReportShop &) = delete;
};
