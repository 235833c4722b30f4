// Online state of the main window on the fake clock: a stopped shop server gives the offline
// notice 25 s after the failed probe, said under the work area; once it answers again the login is
// renewed, the window is online and says so for a while.
#include "shelltestutil.h"

#include "livenessunit.h"
#include "shopserver.h"
#include "testmain.h"

class TestShellLiveness : public QObject
{
    Q_OBJECT
private slots:
    void shopServerDownThenBack();
};

void TestShellLiveness::shopServerDownThenBack()
{
    ShellWorld world;
    QVERIFY2(world.ok(), qPrintable(world.error));
    FakeClock clock;
    DialogScript script;
    TMainForm w;
    answerLogin(script, QStringLiteral("10001"), QStringLiteral("123456"));
    QVERIFY(w.StartUp());
    TSrvOnLine *alive = w.IdThreadSrvOnLine;
    QTRY_COMPARE(alive->Probes(), 1);
    QCOMPARE(alive->Tag, 0);

    world.servers->shop().stop();
    clock.advance(TSrvOnLine::WaitMs);
    QTRY_COMPARE(alive->Probes(), 2);
    QCOMPARE(alive->Tag, 1);
    QCOMPARE(w.TrayImage(), 1);
    QVERIFY(w.TimerYianShiDX->isActive());
    // Failed probes alone do not disable the business area: only the notice does, 25 s later.
    QVERIFY(w.Online);
    clock.advance(TSrvOnLine::WaitMs);
    QTRY_COMPARE(alive->Probes(), 3);
    QVERIFY(w.Online);
    clock.advance(25000 - TSrvOnLine::WaitMs - 1);
    QVERIFY(w.Online);
    QCOMPARE(w.LinkWords(), QString());
    clock.advance(1);
    QVERIFY(!w.Online);
    QVERIFY(!w.Panel3->isEnabled());
    QVERIFY(w.ReLoginCB->isEnabled());
    // the window says why its work area is greyed, and that it tries again
    QCOMPARE(w.LinkWords(), TMainForm::OfflineWords);
    QVERIFY(!w.LabelLinkState->isHidden());

    QString error;
    QVERIFY2(world.servers->shop().start(&error), qPrintable(error));
    // The next good probe renews the login (the pending probe may still report the outage).
    for (int round = 0; round < 4 && !w.Online; ++round) {
        const int before = alive->Probes();
        clock.advance(TSrvOnLine::WaitMs);
        (void)QTest::qWaitFor([&] { return alive->Probes() > before; }, 5000);
        (void)QTest::qWaitFor([&] { return w.Online; }, 3000);
    }
    QVERIFY(w.Online);
    QVERIFY(w.Panel3->isEnabled());
    QCOMPARE(w.TrayImage(), 0);
    QVERIFY(!w.TimerYianShiDX->isActive());
    QCOMPARE(w.LinkWords(), TMainForm::BackOnlineWords);
    clock.advance(TMainForm::BackOnlineShownMs);
    QCOMPARE(w.LinkWords(), QString());
    w.IdThreadSrvOnLine->Stop();
}

QUELBO_TEST_MAIN(TestShellLiveness)
#include "test_shellliveness.moc"
