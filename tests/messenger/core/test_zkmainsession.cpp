// The main window over its session as two users meet it: offline and online again from the tray
// with a message typed in between, both closed by the server and back, the sender's name on group
// messages, the own chat style, the heads kept between starts, the own head in the header, the
// state the tray's exit writes, the presence after the servers restart and a removal from a group.
#include "chatbody.h"
#include "chatpageview.h"
#include "gbk.h"
#include "localdb.h"
#include "mainfixture.h"
#include "otherlogin.h"
#include "session/sessioncore.h"
#include "talkbase.h"
#include "talkqununit.h"
#include "talkunit.h"
#include "testmain.h"
#include "tppanel.h"
#include "widgetseams.h"
#include "zkqqgroup.h"
#include "zksetunit.h"
#include "zkweb.h"

#include <QAction>
#include <QBuffer>
#include <QMessageBox>
#include <QNetworkCookie>
#include <QNetworkCookieJar>
#include <QPushButton>
#include <QShowEvent>
#include <QTimer>
#include <QUrl>

namespace {
QByteArray solidPng(QRgb colour)
{
    QImage img(8, 8, QImage::Format_RGB32);
    img.fill(colour);
    QByteArray png;
    QBuffer buf(&png);
    buf.open(QIODevice::WriteOnly);
    img.save(&buf, "PNG");
    return png;
}

bool isColour(const QImage &img, QRgb colour)
{
    if (img.isNull())
        return false;
    const QColor c = img.pixelColor(img.width() / 2, img.height() / 2);
    const QColor want(colour);
    return std::abs(c.red() - want.red()) < 40 && std::abs(c.green() - want.green()) < 40 &&
           std::abs(c.blue() - want.blue()) < 40;
}

// Opens the conversation of a row the way the user does: a double click on it in its list.
template <class Form> Form *openFromList(TZkQQGroup *group, int uid, int kind)
{
    if (!group)
        return nullptr;
    TZkQQUser *row = group->FindUser(uid, quint8(kind));
    if (!row)
        return nullptr;
    group->SetExPand(true);
    QTest::mouseDClick(group, Qt::LeftButton, {}, group->RowRect(row).center());
    for (Form *w : MainFixture::windows<Form>())
        if (w->AID == uid)
            return w;
    return nullptr;
}

void typeAndSend(TTalkBaseForm *w, const QString &text)
{
    QTest::keyClicks(w->WebBrowser2, text);
    QTest::mouseClick(w->bsSkinSpeedButton1, Qt::LeftButton);
}
} // namespace

class TestZkMainSession : public QObject
{
    Q_OBJECT
private slots:
    // The password changed from another login: the run's session comes back with the old one and
    // is forced off. Whatever the window was doing, the notice shows once and the run ends.
    void aForcedLogoutEndsTheRun_data()
    {
        QTest::addColumn<QString>("state");
        QTest::newRow("最小化") << QStringLiteral("minimised");
        QTest::newRow("托盘") << QStringLiteral("tray");
        QTest::newRow("留在托盘") << QStringLiteral("tray, left there");
        QTest::newRow("对话框") << QStringLiteral("box");
    }
    void aForcedLogoutEndsTheRun()
    {
        QFETCH(QString, state);
        MainFixture f;
        QVERIFY(f.startA());
        TZkMainForm *main = f.main.get();
        bool ended = false;
        QObject::connect(main, &QDialog::finished, main, [&ended] { ended = true; });
        const QString notice = SessionCore::passwordChangedText();
        QStringList notices, others;
        auto forcedOff = [&] {
            QVERIFY(OtherLogin::changePassword(f.servers->centralPort(), QStringLiteral("20001"), "123456", "abcdef"));
            // The service closed the session; the window's re-login brings the notice.
            QVERIFY(MainFixture::pump([&] { return !notices.isEmpty(); }, 100));
        };
        Dialogs::setResponder([&](const Dialogs::Request &r) -> Dialogs::Answer {
            if (r.text == notice) {
                notices << r.text;
                // While the notice is up the user brings the window back.
                if (state == QLatin1String("minimised")) {
                    main->showNormal();
                    QShowEvent shown;
                    QCoreApplication::sendEvent(main, &shown);
                } else if (state == QLatin1String("tray")) {
                    main->RzTrayIcon1Click();
                }
                MainFixture::idle(200);
                return {Dialogs::IdOk, {}};
            }
            if (state == QLatin1String("box") && r.text.contains(QStringLiteral("隐身状态"))) {
                forcedOff();
                return {Dialogs::IdCancel, {}};
            }
            others << r.caption + u'|' + r.text;
            return {Dialogs::IdCancel, {}};
        });
        const auto unhook = qScopeGuard([] { Dialogs::setResponder({}); });
        if (state == QLatin1String("minimised")) {
            main->showMinimized();
            forcedOff();
        } else if (state.startsWith(QLatin1String("tray"))) {
            main->hide();
            forcedOff();
        } else {
            main->NHideLogin->trigger();
        }
        QVERIFY(MainFixture::pump([&] { return ended; }, 100));
        QCOMPARE(notices, QStringList{notice});
        QCOMPARE(others, QStringList());
        QVERIFY(!main->isVisible());
        QVERIFY(!f.login->parentWidget());
        QVERIFY(f.login->Session->Kicked);
        // Nothing logs in again afterwards.
        MainFixture::idle(2 * TZkSession::ReLoginMs);
        QVERIFY(!f.login->Session->Connected());
        QCOMPARE(notices.size(), 1);
    }

    // Forced off with any other window open: the real notice comes to the front, and once it is
    // answered no window of the program is left and the run ends.
    void aForcedLogoutClosesEveryWindow_data()
    {
        QTest::addColumn<QString>("window");
        for (const char *w : {"修改密码", "对话", "群", "聊天记录", "网盘", "相册", "对话框"})
            QTest::newRow(w) << QString::fromUtf8(w);
    }
    void aForcedLogoutClosesEveryWindow()
    {
        QFETCH(QString, window);
        MainFixture f;
        QVERIFY(f.startA());
        TZkMainForm *main = f.main.get();
        bool ended = false;
        QObject::connect(main, &QDialog::finished, main, [&ended] { ended = true; });
        const QString notice = SessionCore::passwordChangedText();
        const auto forcedOff = [&] {
            QVERIFY(OtherLogin::changePassword(f.servers->centralPort(), QStringLiteral("20001"), "123456", "abcdef"));
        };
        if (window == QStringLiteral("修改密码")) {
            QTest::mouseClick(main->TransPanelSZ, Qt::LeftButton);
            TZkSetForm *set = MainFixture::windows<TZkSetForm>().value(0);
            QVERIFY(set && set->isVisible());
            QTest::mouseClick(set->RowPassword, Qt::LeftButton);
            QVERIFY(set->CurrentPage() != 0);
        } else if (window == QStringLiteral("对话") || window == QStringLiteral("聊天记录")) {
            auto *talk = openFromList<TTalkForm>(FindFriendGroupByID(false, 501), 20002, 0);
            QVERIFY(talk && talk->isVisible());
            if (window == QStringLiteral("聊天记录"))
                talk->ToggleHistory();
        } else if (window == QStringLiteral("群")) {
            auto *talk = openFromList<TTalkQunForm>(FindQunGroupByID(false, 601), 30001, 1);
            QVERIFY(talk && talk->isVisible());
        } else if (window == QStringLiteral("网盘")) {
            QTest::mouseClick(main->AlphaPanel4, Qt::LeftButton);
        } else if (window == QStringLiteral("相册")) {
            QTest::mouseClick(main->AlphaPanel5, Qt::LeftButton);
        }
        MainFixture::idle(100);
        if (window != QStringLiteral("对话框")) {
            int others = 0;
            for (QWidget *w : QApplication::topLevelWidgets())
                others += w != main && w->isVisible() ? 1 : 0;
            QVERIFY(others > 0);
        }

        // The real boxes: the notice is read off the screen and answered with its button.
        Dialogs::setResponder({});
        InstallWidgetSeams();
        const auto unhook = qScopeGuard([] { Dialogs::setBackend({}); });
        int notices = 0;
        bool inFront = false;
        QTimer user, modal;
        // The modal dialog is open while the password changes elsewhere.
        QObject::connect(&modal, &QTimer::timeout, &modal, [&] {
            auto *box = qobject_cast<QMessageBox *>(QApplication::activeModalWidget());
            if (!box || !box->isVisible() || box->text() == notice)
                return;
            modal.stop();
            forcedOff();
            MainFixture::pump([&] { return ended; }, 200);
        });
        QObject::connect(&user, &QTimer::timeout, &user, [&] {
            auto *box = qobject_cast<QMessageBox *>(QApplication::activeModalWidget());
            if (!box || !box->isVisible() || box->text() != notice || !box->isActiveWindow())
                return;
            ++notices;
            inFront = box->windowHandle() && box->windowHandle()->flags().testFlag(Qt::WindowStaysOnTopHint);
            QTest::mouseClick(box->button(QMessageBox::Ok), Qt::LeftButton);
        });
        user.start(20);
        if (window == QStringLiteral("对话框")) {
            modal.start(20);
            QTimer::singleShot(0, main, [main] { main->NHideLogin->trigger(); });
        } else
            forcedOff();
        QVERIFY(MainFixture::pump([&] { return ended; }, 200));
        user.stop();
        QCOMPARE(notices, 1);
        MainFixture::idle(100);
        QStringList left;
        for (QWidget *w : QApplication::topLevelWidgets())
            if (w->isVisible())
                left << QString::fromLatin1(w->metaObject()->className());
        QCOMPARE(left, QStringList());
        QVERIFY(!main->RzTrayIcon1->Visible());
        QVERIFY(inFront);
    }

    // The running copy holds its account whoever started it: a second copy of the account is
    // refused before anything reaches the server.
    void aSecondCopyOfTheRunningAccountIsRefused()
    {
        MainFixture f;
        QVERIFY(f.started);
        QVERIFY(f.startA());
        QCOMPARE(f.servers->session().onlineCount(20001), 1);
        f.script.expect(QStringLiteral("您已登录了 20001 ,不能重复登录!"), Dialogs::IdOk);
        TZkLoginForm second;
        second.FormShow();
        QVERIFY(MainFixture::pump([&] { return second.TransPanelOK->isEnabled(); }));
        second.CombBoxEditUseID->SetText(QStringLiteral("20001"));
        QTest::keyClicks(second.EditPassWord, QStringLiteral("123456"));
        second.TransPanelOK->click();
        QVERIFY2(f.script.allUsed(), qPrintable(f.script.seen().join(u'\n')));
        MainFixture::idle(200);
        QCOMPARE(f.servers->session().onlineCount(20001), 1);
        QCOMPARE(second.Session->OwnUID, 0);
    }

    void offlineThenOnlineDeliversTheMessageOnce()
    {
        MainFixture f;
        QVERIFY(f.bOnline());
        QList<QPair<qint64, bool>> presence;
        int notices = 0;
        QObject::connect(f.b.get(), &TZkSession::HYIsOnLine, f.b.get(),
                         [&presence](qint64 uid, bool offline) { presence << qMakePair(uid, offline); });
        QObject::connect(f.b.get(), &TZkSession::HaveMsg, f.b.get(), [&notices] { ++notices; });
        QVERIFY(f.startA());
        presence.clear();

        f.main->N15->trigger(); // tray: 离线
        QVERIFY(MainFixture::pump([&] { return presence.contains(qMakePair(qint64(20001), true)); }));
        QCOMPARE(f.main->RzTrayIcon1->IconIndex(), 0);
        // Longer than the re-login timer: the user stays offline until going online.
        for (int i = 0; i < 40; ++i)
            MainFixture::step(500);
        QVERIFY(!f.login->Session->Online);
        QVERIFY(!presence.contains(qMakePair(qint64(20001), false)));

        auto *talk = openFromList<TTalkForm>(FindFriendGroupByID(false, 501), 20002, 0);
        QVERIFY(talk);
        typeAndSend(talk, QStringLiteral("offline-note"));
        QVERIFY(MainFixture::pump([&f] {
            return f.value(QStringLiteral("SELECT COUNT(*) FROM MSGTable WHERE FYID=20001 AND CKID=20002 AND MSG "
                                          "LIKE '%offline-note%'"))
                       .toInt() == 1;
        }));
        // The window says at once that the friend hears of it when the user is online again.
        const QString held = QStringLiteral("您当前处于离线状态，对方将在您上线后收到此消息。");
        QVERIFY(MainFixture::pump([&] { return talk->MessageView->PlainText().contains(held); }));
        MainFixture::idle(300);
        QCOMPARE(notices, 0);
        QVERIFY(!talk->MessageView->PlainText().contains(QStringLiteral("发送失败")));
        TZkQQGroup *friends = FindFriendGroupByID(false, 501);
        QCOMPARE(friends->LineOn(), 0);

        f.main->N11->trigger(); // tray: 我在线上
        QVERIFY(MainFixture::pump([&] { return presence.contains(qMakePair(qint64(20001), false)) && notices > 0; }));
        QVERIFY(MainFixture::pump([&f] { return f.main->RzTrayIcon1->IconIndex() == 1; }));
        QVERIFY(f.login->Session->MainReady);
        // Back online the friends show as they are, B online beside the user, as after a login.
        QVERIFY(!friends->FindUser(20002, 0)->DownLine());
        QCOMPARE(friends->LineOn(), 2);
        MainFixture::idle(500);
        QCOMPARE(notices, 1);
        QCOMPARE(f.value(QStringLiteral("SELECT COUNT(*) FROM MSGTable WHERE FYID=20001 AND MSG LIKE '%offline-note%'"))
                     .toInt(),
                 1);
        // Online now: the next message is announced at once, and only once.
        typeAndSend(talk, QStringLiteral("online-note"));
        QVERIFY(MainFixture::pump([&notices] { return notices == 2; }));
        MainFixture::idle(300);
        QCOMPARE(notices, 2);
        QCOMPARE(talk->MessageView->PlainText().count(held), 1);
    }

    // Sent while the user is offline, a message to a friend the window shows online reaches the
    // friend's next look; only one to a friend shown offline says it waits for the user.
    void theOfflineLineOnlyForAReceiverOffline_data()
    {
        QTest::addColumn<bool>("peerOnline");
        QTest::newRow("对方在线") << true;
        QTest::newRow("对方离线") << false;
    }
    void theOfflineLineOnlyForAReceiverOffline()
    {
        QFETCH(bool, peerOnline);
        MainFixture f;
        if (peerOnline)
            QVERIFY(f.bOnline());
        QVERIFY(f.startA());
        auto *talk = openFromList<TTalkForm>(FindFriendGroupByID(false, 501), 20002, 0);
        QVERIFY(talk);
        QVERIFY(MainFixture::pump([&] { return talk->PeerOnline == peerOnline; }));
        f.main->N15->trigger(); // tray: 离线
        QVERIFY(MainFixture::pump([&f] { return !f.login->Session->Online; }));
        typeAndSend(talk, QStringLiteral("while-offline"));
        QVERIFY(MainFixture::pump([&f] {
            return f.value(QStringLiteral("SELECT COUNT(*) FROM MSGTable WHERE FYID=20001 AND MSG LIKE "
                                          "'%while-offline%'"))
                       .toInt() == 1;
        }));
        QVERIFY(MainFixture::pump([&] { return talk->Sender->Waiting() && talk->SendQueue.Count() == 0; }));
        MainFixture::idle(200);
        const QString held = QStringLiteral("您当前处于离线状态，对方将在您上线后收到此消息。");
        QCOMPARE(talk->MessageView->PlainText().count(held), peerOnline ? 0 : 1);
    }

    void closedByTheServerBothLogInAgainAsThemselves()
    {
        // A busy machine can run the pump's clock past the server's silence limit: the server
        // closes the user's and B's connections, and each session logs in again by itself, B as
        // B (not as the user named by the process-wide globals) and the user without a conflict.
        MainFixture f;
        QVERIFY(f.bOnline());
        QVERIFY(f.startA());
        TZkSession *a = f.login->Session;
        // Three probes left unanswered close a connection (no events run between the calls).
        for (int i = 0; i < 4; ++i)
            f.servers->session().probeHeartbeats();
        QVERIFY(MainFixture::pump([&] { return !a->Online && !f.b->Online; }));
        QVERIFY(MainFixture::pump([&] { return a->Online && f.b->Online; }));
        QCOMPARE(a->OwnUID, 20001);
        QCOMPARE(f.b->OwnUID, 20002);
        QCOMPARE(f.servers->session().onlineCount(20001), 1);
        QCOMPARE(f.servers->session().onlineCount(20002), 1);
        QCOMPARE(LoginAccount, QStringLiteral("20001"));
        QCOMPARE(ZkNetConst::MyNickName, QStringLiteral("小王"));
        // B still reaches the user.
        f.post(0, 0, 20002, QStringLiteral("小李"), 20001, QStringLiteral("又在线了"));
        f.announce();
        QVERIFY(MainFixture::pump([&f] { return f.main->MsgsBox->WaitingCount() == 1; }));
    }

    void presenceComesBackAfterTheServersRestart()
    {
        MainFixture f;
        QVERIFY(f.bOnline());
        QVERIFY(f.startA());
        TZkSession *a = f.login->Session;
        TZkQQGroup *friends = FindFriendGroupByID(false, 501);
        QVERIFY(MainFixture::pump([&] { return !friends->FindUser(20002, 0)->DownLine(); }));
        QVERIFY(MainFixture::pump([&f] { return f.polls() == 1; })); // the start-up's poll is done
        const int sessionPort = f.servers->sessionPort(), centralPort = f.servers->centralPort();

        // The session and web servers stop and start again on their database and ports; the web
        // logins are forgotten. B happens to be back first (its check of the web login, which in
        // this process is the user's, finds the web server not yet started).
        f.servers->session().stop();
        f.servers->central().stop();
        QVERIFY(MainFixture::pump([&] { return !a->Online && !f.b->Online; }));
        QVERIFY(friends->FindUser(20002, 0)->DownLine());
        QVERIFY(f.servers->session().start());
        QCOMPARE(f.servers->sessionPort(), sessionPort);
        f.b->OpenSession();
        QVERIFY(MainFixture::waitFor([&] { return f.b->Online; }));
        QTest::qWait(100);
        QVERIFY(f.servers->central().start());
        QCOMPARE(f.servers->centralPort(), centralPort);
        QVERIFY(MainFixture::pump([&] { return a->Online; }));

        // The user sees B online again, without logging in anew.
        QVERIFY(MainFixture::pump([&] { return !friends->FindUser(20002, 0)->DownLine(); }));
        QCOMPARE(friends->LineOn(), 2);
        f.post(0, 0, 20002, QStringLiteral("小李"), 20001, QStringLiteral("重启后"));
        f.announce();
        QVERIFY(MainFixture::pump([&f] { return f.main->MsgsBox->WaitingCount() == 1; }));
    }

    // The web service restarts under a running messenger and forgets its web login; the session
    // server stays, so nothing logs in again before the user's next message. That message goes
    // once, with no failure shown, and B hears of it: sent after the restart, or while the service
    // is still down right after the user's last message and back a moment later. Only with the
    // service down longer than the send thread tries does the failure show. No timer is started
    // from another thread meanwhile.
    void firstMessageAfterTheWebServiceRestarts_data()
    {
        QTest::addColumn<int>("back"); // 0 before the send, 1 while it is tried, 2 not in time
        QTest::newRow("restarted") << 0;
        QTest::newRow("sent while restarting") << 1;
        QTest::newRow("still down") << 2;
    }
    void firstMessageAfterTheWebServiceRestarts()
    {
        QFETCH(int, back);
        const QtMessageWatch messages;
        MainFixture f;
        QVERIFY(f.bOnline());
        QVERIFY(f.startA());
        QVERIFY(MainFixture::pump([&f] { return f.polls() == 1; }));
        auto *talk = openFromList<TTalkForm>(FindFriendGroupByID(false, 501), 20002, 0);
        QVERIFY(talk);
        int notices = 0;
        QObject::connect(f.b.get(), &TZkSession::HaveMsg, f.b.get(), [&notices] { ++notices; });
        typeAndSend(talk, QStringLiteral("before-restart"));
        auto stored = [&f](const QString &text) {
            return f
                .value(QStringLiteral("SELECT COUNT(*) FROM MSGTable WHERE FYID=20001 AND CKID=20002 AND MSG LIKE ?1"),
                       {QStringLiteral("%") + text + u'%'})
                .toInt();
        };
        QVERIFY(MainFixture::pump([&] { return stored(QStringLiteral("before-restart")) == 1; }));

        const int centralPort = f.servers->centralPort();
        f.servers->central().stop();
        if (back == 0) {
            QVERIFY(f.servers->central().start());
            QCOMPARE(f.servers->centralPort(), centralPort);
        }
        typeAndSend(talk, QStringLiteral("first-after-restart"));
        const QString failed = QStringLiteral("由于网络方面原因,消息“first-after-restart”发送失败。");
        if (back == 2) {
            QVERIFY(MainFixture::pump([&] { return talk->MessageView->PlainText().contains(failed); }, 50));
            QCOMPARE(messages.matching(QStringLiteral("thread")), QStringList());
            return;
        }
        if (back == 1) {
            // Tried and not answered for a while, the service comes back.
            MainFixture::idle(1500);
            QVERIFY(!talk->MessageView->PlainText().contains(failed));
            QVERIFY(f.servers->central().start());
            QCOMPARE(f.servers->centralPort(), centralPort);
        }
        QVERIFY(MainFixture::pump([&] { return stored(QStringLiteral("first-after-restart")) == 1 && notices == 2; }));
        typeAndSend(talk, QStringLiteral("second-after-restart"));
        QVERIFY(MainFixture::pump([&] { return stored(QStringLiteral("second-after-restart")) == 1 && notices == 3; }));
        MainFixture::idle(300);
        QCOMPARE(stored(QStringLiteral("first-after-restart")), 1);
        QVERIFY(!talk->MessageView->PlainText().contains(QStringLiteral("发送失败")));
        QVERIFY(f.value(QStringLiteral("SELECT MAX(ID) FROM MSGTable WHERE MSG LIKE '%first-after-restart%'"))
                    .toLongLong() <
                f.value(QStringLiteral("SELECT MAX(ID) FROM MSGTable WHERE MSG LIKE '%second-after-restart%'"))
                    .toLongLong());
        QCOMPARE(messages.matching(QStringLiteral("thread")), QStringList());
    }

    void removedFromAGroupLeavesItsLists()
    {
        MainFixture f;
        // B owns the group, the user is a plain member with its window open and a recent row.
        f.sql(QStringLiteral("UPDATE ZkCrods SET IsMange=2 WHERE CrdID=30001 AND UseID=20002"));
        QVERIFY(f.bOnline());
        QVERIFY(f.startA());
        TZkQQGroup *groups = FindQunGroupByID(false, 601);
        auto *talk = openFromList<TTalkQunForm>(groups, 30001, 1);
        QVERIFY(talk);
        f.post(1, 1, 20002, QStringLiteral("小李"), 30001, QStringLiteral("群里的话"), 20001);
        f.announce();
        QVERIFY(MainFixture::pump([&] { return talk->MessageView->PlainText().contains(u"群里的话"); }));
        QVERIFY(f.main->FindRecentRow(30001, 1));
        QVERIFY(MainFixture::pump([&] { return talk->MemberList && talk->MemberList->FindUser(20001, 0); }));

        // B removes the user as B's group window does: the word under B's web login, then the
        // notice to the removed member.
        const QList<QNetworkCookie> own = WebCookieJar()->cookiesForUrl(QUrl(WebBase));
        const MainFixture::UserGlobals user;
        ClearWebCookies();
        MessengerFixture::useAccount(QStringLiteral("20002"));
        QVERIFY(WebLogin());
        TCrcDec dec;
        WebCallParams(QStringLiteral("QID=30001\aUID=20001\aGLYMC=小李\aQunMC=门店群"), QStringLiteral("ReMoveQun"),
                      dec);
        QCOMPARE(Gbk::decode(dec.Text), QStringLiteral("移除成功"));
        ClearWebCookies();
        WebCookieJar()->setCookiesFromUrl(own, QUrl(WebBase));
        user.restoreAccount();
        f.b->SendMsgNotice(20001, XXLB_GeRen);

        // The group leaves the user's lists; its open window says why nothing goes out any more.
        QVERIFY(MainFixture::pump([&] { return !groups->FindUser(30001, 1); }));
        QVERIFY(!FindUserRow(30001, 1));
        QVERIFY(!f.main->FindRecentRow(30001, 1));
        const QString removed = QStringLiteral("你被移出了群，已不是本群成员。");
        QVERIFY(talk->MessageView->PlainText().contains(removed));
        // The window lists the members no more, the user among them.
        QCOMPARE(talk->MemberList->Count(), 0);
        QCOMPARE(talk->PanelQHD->text(), QStringLiteral("    群成员[0]"));
        // A message typed there afterwards is not sent, and the network is not blamed.
        typeAndSend(talk, QStringLiteral("still-there"));
        MainFixture::idle(300);
        QCOMPARE(talk->MessageView->PlainText().count(removed), 2);
        QVERIFY(!talk->MessageView->PlainText().contains(QStringLiteral("发送失败")));
        QCOMPARE(f.value(QStringLiteral("SELECT COUNT(*) FROM MSGTable WHERE MSG LIKE '%still-there%'")).toInt(), 0);
        // The row names the group, not a person of that number (user 30001 exists).
        QVERIFY(!f.main->FindRecentRow(30001, 0));
        QVERIFY(FindUserRow(20002, 0));
        // The message centre's line says so and names the group.
        TZkQQUser *line = f.main->MsgsBox->RowOf(30001, 0);
        QVERIFY(line);
        QCOMPARE(line->ANC(), QStringLiteral("系统消息"));
        QCOMPARE(line->BZName(), QStringLiteral("你被移出了群【门店群】"));
    }

    void groupMessageCarriesTheSenderName()
    {
        MainFixture f;
        QVERIFY(f.startA());
        auto *talk = openFromList<TTalkQunForm>(FindQunGroupByID(false, 601), 30001, 1);
        QVERIFY(talk);
        // A group of no category shows its size alone, no stray number.
        QVERIFY(MainFixture::pump([talk] { return talk->LabelGM->text() == QStringLiteral("(100人群)"); }));
        typeAndSend(talk, QStringLiteral("hello-all"));
        QVERIFY(MainFixture::pump([&f] {
            return f.value(QStringLiteral("SELECT COUNT(*) FROM MSGTable WHERE XXLB=1 AND FYID=20001")).toInt() >= 2;
        }));
        // The history row and the member's row both name the sender.
        QCOMPARE(f.value(QStringLiteral("SELECT GROUP_CONCAT(DISTINCT FYXM) FROM MSGTable WHERE XXLB=1 AND "
                                        "FYID=20001"))
                     .toString(),
                 QStringLiteral("小王"));
    }

    void ownStyleShowsInTheChatPage()
    {
        MainFixture f;
        f.sql(QStringLiteral("UPDATE ZkUsers SET MySendstyle='font-size:14px;color:#C00000;' WHERE ID=20001"));
        QVERIFY(f.startA());
        auto *talk = openFromList<TTalkForm>(FindFriendGroupByID(false, 501), 20002, 0);
        QVERIFY(talk);
        typeAndSend(talk, QStringLiteral("colour-check"));
        const ChatPageView *page = talk->MessageView;
        QVERIFY(page->RecordCount() >= 2);
        const QString body = page->RecordHtml(page->RecordCount() - 1);
        QVERIFY2(body.contains(QStringLiteral("color:#C00000")), qPrintable(body));
        // The input page is written with it too.
        QFile input(ZkNetConst::UserDir + QStringLiteral("bminling.bin"));
        QVERIFY(input.open(QIODevice::ReadOnly));
        QVERIFY(input.readAll().contains("color:#C00000"));
    }

    void headNotFetchedTwice()
    {
        MainFixture f;
        QVERIFY(f.bOnline());
        // B's new head goes up through the session; its time is the server's.
        QImage red(8, 8, QImage::Format_RGB32);
        red.fill(qRgb(220, 0, 0));
        QVERIFY(f.b->SendOwnHead(red));
        QVERIFY(MainFixture::pump([&f] {
            return f.value(QStringLiteral("SELECT Crc FROM ZkHeadPic WHERE UID=20002 AND GR='G'")).toInt() != 7;
        }));
        QVERIFY(f.startA());
        QImage head;
        QVERIFY(f.login->Db.GetHead(head, TLocalDb::KindFriend, 40, 20002));
        QVERIFY(isColour(head, qRgb(220, 0, 0)));
        // A cached copy that differs shows whether the next start fetches the head again.
        QVERIFY(f.login->Db.SaveHeadToDb(solidPng(qRgb(0, 200, 0)), 20002, TLocalDb::KindFriend));
        f.main.reset();
        f.login.reset();
        QVERIFY(f.startA());
        QVERIFY(!f.trace(QStringLiteral("GetHeadPic")).isEmpty());
        QVERIFY(f.login->Db.GetHead(head, TLocalDb::KindFriend, 40, 20002));
        QVERIFY(isColour(head, qRgb(0, 200, 0)));
    }

    void ownHeadShownOnceFetched()
    {
        MainFixture f;
        const QByteArray png = solidPng(qRgb(0, 0, 210));
        f.sql(QStringLiteral("INSERT OR REPLACE INTO ZkHeadPic(UID,GR,Pic,Crc,ATime) VALUES(20001,'G',?1,99,1000)"),
              {png});
        f.sql(QStringLiteral("UPDATE ZkUsers SET HeadCrc=99 WHERE ID=20001"));
        QVERIFY(f.startA());
        QVERIFY(MainFixture::pump([&f] { return isColour(f.main->TPPanel1->IconBmp(), qRgb(0, 0, 210)); }));
        QImage own;
        QVERIFY(f.login->Db.GetHead(own, TLocalDb::KindAccount, 60, 20001));
    }

    void countsLeaveTheOwnRowOut()
    {
        MainFixture f;
        // Without a row for the user among the own friends: one follow (B), one fan (B).
        f.sql(QStringLiteral("DELETE FROM ZkFrnds WHERE UseID=20001 AND FrdID=20001"));
        QVERIFY(f.startA());
        QCOMPARE(f.main->LabelGZS->text(), QStringLiteral("1"));
        QCOMPARE(f.main->LabelFSS->text(), QStringLiteral("1"));
    }

    void expandedGroupsComeBackAfterARestart()
    {
        MainFixture f;
        QVERIFY(f.startA());
        // Without the file every group starts as loaded.
        TZkQQGroup *friends = FindFriendGroupByID(false, 501);
        TZkQQGroup *colleagues = FindFriendGroupByID(false, 502);
        QVERIFY(friends && colleagues);
        QVERIFY(friends->ExPand() && colleagues->ExPand());
        // On the friends' tab the user collapses 朋友 with a click on its title; the tray's 退出
        // writes what is open.
        QTest::mouseClick(f.main->findChild<QWidget *>(QStringLiteral("TransPanel1")), Qt::LeftButton); // 联系人
        QTest::mouseClick(f.main->AlphaPLXR1, Qt::LeftButton);                                          // 好友
        QVERIFY(friends->isVisible());
        QTest::mouseClick(friends->GroupTitle, Qt::LeftButton, {}, QPoint(40, 10));
        QVERIFY(!friends->ExPand());
        const QString path = ZkNetConst::UserDir + QStringLiteral("GroupExpand.XC");
        QFile::remove(path);
        f.main->MenuClose->trigger(); // tray: 退出
        QFile state(path);
        QVERIFY(state.open(QIODevice::ReadOnly));
        const QStringList lines = Gbk::decode(state.readAll()).split(QStringLiteral("\r\n"));
        QVERIFY(lines.contains(QStringLiteral("同事")));
        QVERIFY(!lines.contains(QStringLiteral("朋友")));
        QVERIFY(f.login->Session->Kicked);

        // Started again: 同事 open, 朋友 (with its rows) still collapsed.
        f.main.reset();
        f.login.reset();
        QVERIFY(f.startA());
        friends = FindFriendGroupByID(false, 501);
        colleagues = FindFriendGroupByID(false, 502);
        QVERIFY(friends && colleagues && friends->Count() == 2);
        QVERIFY(colleagues->ExPand());
        QVERIFY(!friends->ExPand());
    }
};

QUELBO_TEST_MAIN(TestZkMainSession)
#include "test_zkmainsession.moc"
