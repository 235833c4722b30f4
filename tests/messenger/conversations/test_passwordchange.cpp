#include "../core/messengerfixture.h"
#include "../core/otherlogin.h"
#include "central/offlinefiles.h"
#include "filetransfer.h"
#include "session/sessioncore.h"
#include "testmain.h"
#include "transferfixture.h"

#include <atomic>
#include <httplib.h>

// The account's password changed by another login while the user uploads a file: the upload ends
// in words, the service keeps no part of it, and the user's login, ended by the change, is told so.
class TestPasswordChange : public QObject
{
    Q_OBJECT

private slots:
    void uploadEndsInWordsAndLeavesNothing()
    {
        FakeClock clock;
        TransferFixture f;
        QVERIFY(f.ready);
        ClearWebCookies();
        MessengerFixture::useAccount(QStringLiteral("10001"));
        QVERIFY(WebLogin());
        const int port = f.servers->centralPort();
        // The change comes while the upload's second part is on its way: the first is kept.
        std::atomic<int> parts{0};
        std::atomic<bool> changed{false};
        std::atomic<int> heldThen{-1};
        f.servers->central().setClentOverride([&](const QString &lx, const httplib::Request &, httplib::Response &) {
            if (lx == QLatin1String("FKSendFile") && ++parts == 2) {
                heldThen = int(OfflineFiles::storedFiles(f.servers->central()).size());
                changed = OtherLogin::changePassword(port, QStringLiteral("10001"), "123456", "abcdef");
            }
            return false;
        });
        QString kickedWith;
        QObject::connect(&f.a, &TZkSession::KickedOut, &f.a, [&](const QString &m) { kickedWith = m; });

        FileTransfer t;
        f.setUp(t, true);
        TransferEvents ev;
        ev.watch(t);
        t.TransferNo = 7070;
        QVERIFY(t.Start(f.makeFile(QStringLiteral("big.bin"), 3 * OfflinePartSize), 10001, 0, 0, tmSendOnline, 10002));
        t.SendOffline();
        QVERIFY(MessengerFixture::waitFor([&] { return ev.finished; }, 20000));
        QVERIFY(changed);
        QCOMPARE(heldThen.load(), 1);

        // The transfer ends with the reason, which the window shows in place of a bare error.
        QCOMPARE(ev.codes, (QList<quint8>{teOffered, teToOffline, teError}));
        QCOMPARE(t.Refusal, UploadLoginEndedText());
        // The service holds no part of it.
        QCOMPARE(OfflineFiles::storedFiles(f.servers->central()), QStringList());
        QCOMPARE(parts.load(), 2);

        // The user's session, ended by the change, comes back with the old password and is told.
        QVERIFY(MessengerFixture::waitFor([&] { return !f.a.Connected(); }));
        QVERIFY(kickedWith.isEmpty());
        for (int i = 0; i < 20 && kickedWith.isEmpty(); ++i) {
            Clock::advance(1000);
            TransferFixture::settle(50);
        }
        QCOMPARE(kickedWith, SessionCore::passwordChangedText());
        QVERIFY(f.a.Kicked);
        // ... and does not keep trying.
        QVERIFY(MessengerFixture::waitFor([&] { return !f.a.Connected(); }));
        Clock::advance(20000);
        TransferFixture::settle(100);
        QVERIFY(!f.a.Connected());
        // Another account's session is untouched.
        QVERIFY(f.b.Connected());
    }

    // The login that changed the password comes back with the new one, and is not told anything.
    void theChangingLoginStaysSilent()
    {
        FakeClock clock;
        MessengerFixture f;
        QVERIFY(f.started);
        TZkSession s;
        QVERIFY(MessengerFixture::logIn(s, QStringLiteral("10001")));
        QString kickedWith;
        QObject::connect(&s, &TZkSession::KickedOut, &s, [&](const QString &m) { kickedWith = m; });
        bool again = false;
        QObject::connect(&s, &TZkSession::LoginAccepted, &s, [&](bool a) { again = a; });
        QVERIFY(OtherLogin::changePassword(f.servers->centralPort(), QStringLiteral("10001"), "123456", "abcdef"));
        QVERIFY(MessengerFixture::waitFor([&] { return !s.Connected(); }));
        LoginPassword = QStringLiteral("abcdef");
        for (int i = 0; i < 20 && !again; ++i) {
            Clock::advance(1000);
            TransferFixture::settle(50);
        }
        QVERIFY(again);
        QVERIFY(kickedWith.isEmpty());
    }
};

QUELBO_TEST_MAIN(TestPasswordChange)
#include "test_passwordchange.moc"
