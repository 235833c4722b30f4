// Online state of the main window on the fake clock: a stopped shop server gives the offline
// notice 25 s after the failed probe, said under the work area; once it answers again the login is
// renewed, the window is online and says so for a while.
#include "shelltestutil.h"

#include "livenessunit.h"
#include "shopserver.h"
#include "testmain.h"

#include <QTcpServer>
#include <QTimer>

namespace {
// The main window logged in to the stand-ins on the fake clock, its first probe answered.
struct LoggedInWindow {
    ShellWorld world;
    FakeClock clock;
    DialogScript script;
    TMainForm w;
    bool start()
    {
        if (!world.ok())
            return false;
        answerLogin(script, QStringLiteral("10001"), QStringLiteral("123456"));
        return w.StartUp() && QTest::qWaitFor([this] { return w.IdThreadSrvOnLine->Probes() == 1; });
    }
};
} // namespace

class TestShellLiveness : public QObject
{
    Q_OBJECT
private slots:
    void shopServerDownThenBack();
    void addressAskedBesideTheClerksWork();
};

void TestShellLiveness::shopServerDownThenBack()
{
    LoggedInWindow l;
    QVERIFY2(l.start(), qPrintable(l.world.error));
    ShellWorld &world = l.world;
    FakeClock &clock = l.clock;
    TMainForm &w = l.w;
    TSrvOnLine *alive = w.IdThreadSrvOnLine;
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

// A failed probe asks the central service for the shop server's address. That request goes beside
// the user-interface thread: with the central service hanging, no wait of that thread holds it, so
// a save or query waiting meanwhile is not held until the address request gives up.
void TestShellLiveness::addressAskedBesideTheClerksWork()
{
    LoggedInWindow l;
    QVERIFY2(l.start(), qPrintable(l.world.error));
    TMainForm &w = l.w;
    TSrvOnLine *alive = w.IdThreadSrvOnLine;

    QTcpServer hanging;
    QVERIFY(hanging.listen(QHostAddress::LocalHost, 0));
    const QString web = WebBase;
    WebBase = QStringLiteral("http://127.0.0.1:%1/").arg(hanging.serverPort());
    bool uiWaited = false;
    QTimer watch;
    QObject::connect(&watch, &QTimer::timeout, [&] { uiWaited = uiWaited || HttpWaitDepth() > 0; });
    watch.start(1);
    l.world.servers->shop().stop();
    l.clock.advance(TSrvOnLine::WaitMs);
    QTRY_COMPARE(alive->Probes(), 2);
    QCOMPARE(alive->Tag, 1);
    QVERIFY(hanging.hasPendingConnections() || hanging.waitForNewConnection(5000));
    QCoreApplication::processEvents();
    QVERIFY(!uiWaited);
    QCOMPARE(HttpWaitDepth(), 0);
    WebBase = web;
    w.IdThreadSrvOnLine->Stop();
}

QUELBO_TEST_MAIN(TestShellLiveness)
#include "test_shellliveness.moc"
