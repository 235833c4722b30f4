// A password change and the account's logins, after a real start-up against the stand-ins: the
// client that changed it carries on with the new password, and every other login of the account
// (the messenger's, or this client when the change came from elsewhere) hears the reason once.
#include "shelltestutil.h"

#include "../../messenger/core/otherlogin.h"
#include "centralserver.h"
#include "pageregistry.h"
#include "qorctrls.h"
#include "relayserver.h"
#include "repasswordunit.h"
#include "shellpages.h"

#include <QDeadlineTimer>
#include <QScopeGuard>
#include <QThread>
#include "testmain.h"

namespace {
const QString kAccount = QStringLiteral("10001");
const QString kReason = QStringLiteral("您的帐号密码已在别处修改,您被迫下线!");

bool waitUntil(const std::function<bool()> &done, int ms)
{
    const QDeadlineTimer limit(ms);
    while (!done()) {
        if (limit.hasExpired())
            return false;
        QThread::msleep(5);
    }
    return true;
}
} // namespace

class TestAdminPassword : public QObject
{
    Q_OBJECT

private slots:
    void init()
    {
        PageRegistry::Clear();
        RegisterShellPages();
    }
    void cleanup()
    {
        PageRegistry::DestroyForms();
        PageRegistry::Clear();
    }

    // The relay ends the client's login held with the old password while the client still waits
    // for the change's answer (a slow service): the login again waits for that answer and goes
    // with the new password; the messenger's login comes back with the old one and is told why.
    void changedHereCarriesOnAndTheMessengerIsToldOnce()
    {
        ShellWorld world;
        DialogScript script;
        TMainForm w;
        QVERIFY2(startUpLoggedIn(world, w, script), qPrintable(world.error));
        QVERIFY(w.Login->LoggedIn);
        bool ended = false;
        w.Login->EndProgram = [&ended] { ended = true; };

        RawRelayClient messenger;
        QVERIFY(messenger.connect(world.servers->sessionPort()));
        messenger.login(kAccount, QStringLiteral("123456"), 4711);
        QVERIFY(messenger.waitFor(Relay::cmdLoginOK));

        // The service answers the change only once the client has connected to the relay again
        // and had time to log in there. Its watcher is told after every other one (the highest
        // key), so the relay has already been told to end the old login.
        CentralServer &central = world.servers->central();
        RelayServer &relay = world.servers->relay();
        std::atomic<bool> held{false};
        const void *last = reinterpret_cast<const void *>(~quintptr(0));
        central.watchPasswords(last, [&](qint64 account) {
            if (account != 10001 || held.exchange(true))
                return;
            if (waitUntil([&] { return relay.onlineCount(10001) == 0; }, 5000) &&
                waitUntil([&] { return relay.connectionCount() > 0; }, 5000))
                waitUntil([&] { return relay.onlineCount(10001) > 0; }, 1000);
        });
        const auto unwatch = qScopeGuard([&] { central.unwatchPasswords(last); });

        auto *f = qobject_cast<TRePassWordForm *>(w.OpenPage(PageTable::System, QStringLiteral("修改密码")));
        QVERIFY(f);
        QTest::keyClicks(f->QorLabeledYHMM, QStringLiteral("123456"));
        QTest::keyClicks(f->QorLabeledEdit1, QStringLiteral("abc789"));
        QTest::keyClicks(f->QorLabeledEdit2, QStringLiteral("abc789"));
        script.expect(QStringLiteral("密码修改完成!"), Dialogs::IdOk);
        QTest::mouseClick(f->bsSkinSpeedButton11, Qt::LeftButton);
        QVERIFY(held);

        // Back at the relay with the new password, no word of a wrong one, still running.
        QVERIFY(QTest::qWaitFor([&] { return relay.onlineCount(10001) == 1 && w.Online; }, 10000));
        QCOMPARE(LoginPassword, QStringLiteral("abc789"));
        QCOMPARE(script.seen(), (QStringList{QStringLiteral("登录|"), QStringLiteral("消息|密码修改完成!")}));
        QVERIFY(!ended);

        // The messenger's login, ended by the change, is told the reason once when it comes back.
        QVERIFY(QTest::qWaitFor([&] { return messenger.socket.state() == QAbstractSocket::UnconnectedState; }, 10000));
        RawRelayClient again;
        QVERIFY(again.connect(world.servers->sessionPort()));
        again.login(kAccount, QStringLiteral("123456"), 4711);
        QVERIFY(again.waitFor(Relay::cmdKicked));
        QCOMPARE(again.texts(Relay::cmdKicked), QStringList{kReason});
        QVERIFY(again.texts(Relay::cmdLoginBadPassword).isEmpty());
    }

    // Changed from another login (the messenger's page, another computer): this client's login
    // ends, and coming back with the old password it is told the reason once and ends.
    void changedElsewhereEndsThisClientWithTheReason()
    {
        ShellWorld world;
        DialogScript script;
        TMainForm w;
        QVERIFY2(startUpLoggedIn(world, w, script), qPrintable(world.error));
        QVERIFY(w.Login->LoggedIn);
        int ends = 0;
        w.Login->EndProgram = [&ends] { ++ends; };
        script.expect(kReason, Dialogs::IdOk);

        QVERIFY(OtherLogin::changePassword(world.servers->centralPort(), kAccount, "123456", "abc789"));
        QVERIFY(QTest::qWaitFor([&] { return ends > 0; }, 15000));
        // Connected to the relay again, it does not log in: no second word.
        QVERIFY(QTest::qWaitFor([&] { return w.Login->Connected; }, 15000));
        QCOMPARE(ends, 1);
        QCOMPARE(script.seen(), (QStringList{QStringLiteral("登录|"), QStringLiteral("消息|") + kReason}));
        QVERIFY(!w.Login->LoggedIn);
        QCOMPARE(world.servers->relay().onlineCount(10001), 0);
    }
};

QUELBO_TEST_MAIN(TestAdminPassword)
#include "test_admin_password.moc"
