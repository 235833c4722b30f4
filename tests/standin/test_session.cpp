// The messenger's session server over real sockets: login rules, a second login, presence,
// notices to users and groups, heartbeats, heads, and what it does with bad input.
#include "centralserver.h"
#include "demo/messengerseed.h"
#include "netpeer.h"
#include "session/sessionserver.h"
#include "standin.h"
#include "tsqlengine.h"

#include "testmain.h"
#include <QSet>
#include <QTest>

class TestSession : public QObject
{
    Q_OBJECT
    std::unique_ptr<Standin::Servers> m_servers;
    int m_port = 0;

    void loggedIn(NetPeer &c, const QString &account, quint32 session, int isHide = 1)
    {
        QVERIFY(c.open(m_port));
        QCOMPARE(int(c.next().Head.Cmd), 39);
        c.login(account, QStringLiteral("123456"), session, isHide);
        const TNetMessage ok = c.next();
        QCOMPARE(int(ok.Head.Cmd), 4);
        QCOMPARE(qint64(ok.Head.UserID), account.toLongLong());
    }
    int presence(const QString &statement)
    {
        int v = -1;
        m_servers->central().withEngine([&](tsql::Engine &e) {
            const tsql::ExecResult r = e.exec(statement);
            if (r.ok && !r.sets.isEmpty() && !r.sets.first().rows.isEmpty())
                v = r.sets.first().rows.first().value(0).toInt();
        });
        return v;
    }

private slots:
    void init()
    {
        Standin::Options o;
        o.demo = true;
        m_servers = std::make_unique<Standin::Servers>(o);
        QString error;
        QVERIFY2(m_servers->start(&error), qPrintable(error));
        m_port = m_servers->sessionPort();
        QVERIFY(m_port > 0);
        QVERIFY(m_servers->infoJson().contains("\"sessionPort\""));
    }
    void cleanup() { m_servers.reset(); }

    void loginAnswersWithNicknameAndHeadCrc()
    {
        NetPeer c;
        loggedIn(c, QStringLiteral("10001"), 1);
        // 10001 has a demo head: its CRC comes with the login.
        QCOMPARE(m_servers->session().onlineCount(10001), 1);
        NetPeer d;
        QVERIFY(d.open(m_port));
        QCOMPARE(int(d.next().Head.Cmd), 39);
        d.login(QStringLiteral("10002"), QStringLiteral("123456"), 2);
        const TNetMessage ok = d.next();
        QCOMPARE(NetPeer::value(ok, QStringLiteral("NC")), QStringLiteral("王小明"));
        QCOMPARE(NetPeer::value(ok, QStringLiteral("CRC")), QStringLiteral("0"));
    }

    void refusedLogins_data()
    {
        QTest::addColumn<QString>("account");
        QTest::addColumn<QString>("password");
        QTest::addColumn<QList<int>>("answers");
        QTest::newRow("bad password three times") << "10002"
                                                  << "x" << QList<int>{6, 6, 7};
        QTest::newRow("not a number") << "abc"
                                      << "123456" << QList<int>{6};
        QTest::newRow("injected text") << "1 OR 1=1"
                                       << "123456" << QList<int>{6};
        QTest::newRow("unknown account") << "99999"
                                         << "123456" << QList<int>{6};
    }
    void refusedLogins()
    {
        QFETCH(QString, account);
        QFETCH(QString, password);
        QFETCH(QList<int>, answers);
        NetPeer c;
        QVERIFY(c.open(m_port));
        QCOMPARE(int(c.next().Head.Cmd), 39);
        for (int expected : answers) {
            c.login(account, password, 5);
            QCOMPARE(int(c.next().Head.Cmd), expected);
        }
        // Locked: even the right password is refused now.
        if (answers.last() == 7) {
            c.login(account, QStringLiteral("123456"), 5);
            QCOMPARE(int(c.next().Head.Cmd), 7);
        }
    }

    void secondLogin_data()
    {
        QTest::addColumn<QString>("answer");
        QTest::addColumn<bool>("oldKicked");
        QTest::newRow("继续") << QStringLiteral("继续") << true;
        QTest::newRow("取消") << QStringLiteral("取消") << false;
    }
    void secondLogin()
    {
        QFETCH(QString, answer);
        QFETCH(bool, oldKicked);
        NetPeer a;
        loggedIn(a, QStringLiteral("10002"), 100);
        NetPeer b;
        QVERIFY(b.open(m_port));
        QCOMPARE(int(b.next().Head.Cmd), 39);
        b.login(QStringLiteral("10002"), QStringLiteral("123456"), 200);
        const TNetMessage conflict = b.next();
        QCOMPARE(int(conflict.Head.Cmd), 5);
        QCOMPARE(NetPeer::value(conflict, QStringLiteral("NC")), QStringLiteral("王小明"));
        b.sendCmd(5, Gbk::encode(QStringLiteral("<Msg>%1</Msg>").arg(answer)));
        if (oldKicked) {
            const TNetMessage kick = a.next();
            QCOMPARE(int(kick.Head.Cmd), 2);
            QVERIFY(!NetPeer::value(kick, QStringLiteral("Msg")).isEmpty());
            QVERIFY(a.closedByPeer());
            QTRY_COMPARE(m_servers->session().onlineCount(10002), 1);
            // The new connection is the logged-in one: its notices go through.
            NetPeer other;
            loggedIn(other, QStringLiteral("10001"), 300);
            other.sendCmd(32, {}, 10002, 0);
            QCOMPARE(int(b.nextOf(32).Head.Cmd), 32);
        } else {
            QCOMPARE(int(a.next(300).Head.Cmd), 0);
            QCOMPARE(m_servers->session().onlineCount(10002), 1);
            QVERIFY(a.socket().state() == QAbstractSocket::ConnectedState);
        }
    }

    void sameSessionNumberReplacesItsStaleConnection()
    {
        NetPeer a;
        loggedIn(a, QStringLiteral("10003"), 777);
        NetPeer again;
        loggedIn(again, QStringLiteral("10003"), 777);
        // No kick: the stale connection is simply closed.
        QCOMPARE(int(a.next(1000).Head.Cmd), 0);
        QVERIFY(a.closedByPeer());
        QTRY_COMPARE(m_servers->session().onlineCount(10003), 1);
    }

    void presenceReachesFriendsOnce_data()
    {
        QTest::addColumn<int>("hideFromStrangersOnly");
        QTest::addColumn<int>("offlineNotices");
        QTest::newRow("hidden is offline") << 0 << 1;
        QTest::newRow("HideFW 1 spares friends") << 1 << 0;
    }
    void presenceReachesFriendsOnce()
    {
        QFETCH(int, hideFromStrangersOnly);
        QFETCH(int, offlineNotices);
        m_servers->central().withEngine([&](tsql::Engine &e) {
            e.execNative(QStringLiteral("UPDATE ZkUsers SET HideFW=?1 WHERE ID=10002"), {hideFromStrangersOnly});
        });
        NetPeer watcher;
        loggedIn(watcher, QStringLiteral("10001"), 1);
        NetPeer user;
        loggedIn(user, QStringLiteral("10002"), 2);
        const TNetMessage online = watcher.next();
        QCOMPARE(int(online.Head.Cmd), 11);
        QCOMPARE(online.Body, QByteArray("10002"));
        QCOMPARE(presence(QStringLiteral("dbo.GETLineZT 10002")), 1);
        user.sendCmd(37, {}, 0);
        user.sendCmd(37, {}, 0); // no change the second time
        int offline = 0;
        for (TNetMessage m = watcher.next(500); m.Head.Cmd; m = watcher.next(300))
            offline += m.Head.Cmd == 12 ? 1 : 0;
        QCOMPARE(offline, offlineNotices);
        QCOMPARE(presence(QStringLiteral("dbo.GETLineZT 10002")), 0);
        QCOMPARE(presence(QStringLiteral("SELECT dbo.GETLineZT(10002)")), 0);
        QCOMPARE(presence(QStringLiteral("SELECT dbo.GETLineZT(10001)")), 1);
    }

    void hiddenLoginTellsNobody()
    {
        NetPeer watcher;
        loggedIn(watcher, QStringLiteral("10001"), 1);
        NetPeer user;
        loggedIn(user, QStringLiteral("10002"), 2, 0);
        QCOMPARE(int(watcher.next(500).Head.Cmd), 0);
        QCOMPARE(presence(QStringLiteral("dbo.GETLineZT 10002")), 0);
        user.socket().disconnectFromHost();
        QCOMPARE(int(watcher.next(500).Head.Cmd), 0);
    }

    void noticesReachTheirReceivers_data()
    {
        QTest::addColumn<int>("kind");
        QTest::addColumn<int>("target");
        QTest::addColumn<QList<int>>("reached"); // of 10002, 10003 (10001 sends)
        QTest::newRow("one-to-one") << 0 << 10002 << QList<int>{1, 0};
        QTest::newRow("follow") << 4 << 10003 << QList<int>{0, 1};
        QTest::newRow("group, not the sender") << 1 << 20001 << QList<int>{1, 1};
        QTest::newRow("sub-group") << 2 << 30001 << QList<int>{0, 1};
        // The demo's own sub-group (10001 and 10002), as the demo and the client store members.
        QTest::newRow("demo sub-group") << 2 << 29001 << QList<int>{1, 0};
        QTest::newRow("system kind goes nowhere") << 3 << 10002 << QList<int>{0, 0};
    }
    void noticesReachTheirReceivers()
    {
        QFETCH(int, kind);
        QFETCH(int, target);
        QFETCH(QList<int>, reached);
        m_servers->central().withEngine([&](tsql::Engine &e) {
            e.execNative(QStringLiteral("INSERT INTO ZkChildMenber(CGID,UID) VALUES(30001,10003),(30001,10001)"));
        });
        NetPeer sender, two, three;
        loggedIn(sender, QStringLiteral("10001"), 1);
        loggedIn(two, QStringLiteral("10002"), 2);
        loggedIn(three, QStringLiteral("10003"), 3);
        sender.sendCmd(32, {}, target, kind);
        const QList<NetPeer *> peers = {&two, &three};
        for (int i = 0; i < 2; ++i) {
            const TNetMessage m = peers[i]->nextOf(32, reached[i] ? 3000 : 400);
            QCOMPARE(m.Head.Cmd == 32, reached[i] == 1);
            if (reached[i]) {
                QCOMPARE(m.Head.Param3 & 0xFF, kind);
                QCOMPARE(m.Head.UserID, 10001);
            }
        }
        QCOMPARE(int(sender.nextOf(32, 300).Head.Cmd), 0);
    }

    void badInputClosesOnlyItsConnection_data()
    {
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<bool>("closed");
        QByteArray badCheck = BuildNetMessage(TNetHead{}, {});
        badCheck[0] = char(badCheck[0] ^ 0x5A);
        TNetHead login;
        login.Cmd = 1;
        QByteArray badCrc = BuildNetMessage(login, "<UseName>10002</UseName>");
        badCrc[badCrc.size() - 1] = 'X';
        QTest::newRow("garbage") << QByteArray(100, 'x') << true;
        QTest::newRow("bad check word") << badCheck << true;
        QTest::newRow("body not matching its CRC") << badCrc << true;
        QTest::newRow("truncated header waits") << BuildNetMessage(login, {}).left(20) << false;
        QTest::newRow("notice before login ignored") << BuildNetMessage(
                                                            [] {
                                                                TNetHead h;
                                                                h.Cmd = 32;
                                                                h.TargetID = 10001;
                                                                return h;
                                                            }(),
                                                            {})
                                                     << false;
    }
    void badInputClosesOnlyItsConnection()
    {
        QFETCH(QByteArray, bytes);
        QFETCH(bool, closed);
        NetPeer good;
        loggedIn(good, QStringLiteral("10001"), 1);
        NetPeer bad;
        QVERIFY(bad.open(m_port));
        QCOMPARE(int(bad.next().Head.Cmd), 39);
        bad.sendRaw(bytes);
        if (closed)
            QVERIFY(bad.closedByPeer());
        else
            QCOMPARE(int(bad.next(400).Head.Cmd), 0);
        QCOMPARE(int(good.next(200).Head.Cmd), 0); // nothing reached the others
        // Others keep working.
        NetPeer two;
        loggedIn(two, QStringLiteral("10002"), 2);
        two.sendCmd(32, {}, 10001, 0);
        QCOMPARE(int(good.nextOf(32).Head.Cmd), 32);
    }

    void threeMissedHeartbeatsClose()
    {
        NetPeer mute, alive;
        loggedIn(mute, QStringLiteral("10001"), 1);
        loggedIn(alive, QStringLiteral("10002"), 2);
        for (int round = 0; round < 3; ++round) {
            m_servers->session().probeHeartbeats();
            QCOMPARE(int(mute.nextOf(38).Head.Cmd), 38);
            TNetMessage probe = alive.nextOf(38);
            QCOMPARE(int(probe.Head.Cmd), 38);
            probe.Head.Param1 = qint32(quint32(probe.Head.Param1) + quint32(SessionServer::HeartbeatStep));
            alive.send(probe.Head);
            QTRY_VERIFY(m_servers->session().heartbeatAnswered(10002));
        }
        m_servers->session().probeHeartbeats(); // the third probe stayed unanswered
        QVERIFY(mute.closedByPeer());
        QVERIFY(alive.socket().state() == QAbstractSocket::ConnectedState);
    }

    void headsAreStoredAndHandedOut()
    {
        NetPeer owner, viewer;
        loggedIn(owner, QStringLiteral("10002"), 1);
        loggedIn(viewer, QStringLiteral("10003"), 2);
        const QByteArray png = MessengerSeed::demoHead();
        TNetHead up;
        up.Cmd = 28;
        up.UserID = 10003; // another user's head: refused
        owner.send(up, png);
        up.UserID = 10002;
        owner.send(up, png);
        const qint32 crc = qint32(StrCrc32(png));
        TNetHead ask;
        ask.Cmd = 29;
        ask.TargetID = 0;
        ask.UserID = 10002;
        ask.Param1 = 100;
        ask.Param2 = 1;
        ask.Param3 = 2;
        ask.SeqNo = 4711;
        QTRY_VERIFY([&] {
            viewer.send(ask);
            const TNetMessage m = viewer.nextOf(29);
            return m.Body == png;
        }());
        const TNetMessage reply = [&] {
            viewer.send(ask);
            return viewer.nextOf(29);
        }();
        QCOMPARE(reply.Head.SeqNo, 4711);
        // The reply names the picture by its id.
        QCOMPARE(reply.Head.Param2, 0);
        QVERIFY(reply.Head.Param3 > 0);
        QCOMPARE(reply.Head.PicCrc, crc);
        ask.PicCrc = crc; // current copy: nothing to send
        viewer.send(ask);
        const TNetMessage current = viewer.nextOf(29);
        QCOMPARE(int(current.Head.Cmd), 29);
        QVERIFY(current.Body.isEmpty());
        ask.UserID = 10003; // no head stored
        ask.PicCrc = 0;
        viewer.send(ask);
        QVERIFY(viewer.nextOf(29).Body.isEmpty());
    }

    void groupHeadsOnlyFromTheOwner()
    {
        NetPeer owner, admin;
        loggedIn(owner, QStringLiteral("10001"), 1);
        loggedIn(admin, QStringLiteral("10002"), 2);
        const QByteArray png = MessengerSeed::demoHead();
        TNetHead up;
        up.Cmd = 33;
        up.UserID = 20001;
        TNetHead ask;
        ask.Cmd = 35;
        ask.UserID = 20001;
        ask.SeqNo = 7;
        // An administrator's upload is dropped; asked on the same connection, after it.
        admin.send(up, png + QByteArray("admin"));
        admin.send(ask);
        QVERIFY(admin.nextOf(35).Body.isEmpty());
        owner.send(up, png);
        owner.send(ask);
        const TNetMessage current = owner.nextOf(35);
        QCOMPARE(current.Body, png);
        TNetHead set = ask;
        set.Cmd = 34;
        set.Param3 = current.Head.Param3;
        admin.send(set);
        QVERIFY(admin.nextOf(35).Body.isEmpty());
        owner.send(set);
        QCOMPARE(owner.nextOf(35).Body, png);
    }

    void fiveHeadsPerUserAndGroup()
    {
        NetPeer owner, member;
        loggedIn(owner, QStringLiteral("10001"), 1);
        loggedIn(member, QStringLiteral("10002"), 2);
        auto picture = [](int n) { return MessengerSeed::demoHead() + QByteArray::number(n); };
        auto ask = [](NetPeer &c, int cmd, qint64 owner, int slot, qint64 picId = 0) {
            TNetHead h;
            h.Cmd = quint8(cmd);
            h.TargetID = slot;
            h.UserID = qint32(owner);
            h.Param1 = 40;
            h.Param2 = qint32(picId >> 32);
            h.Param3 = qint32(quint32(picId));
            h.SeqNo = 100 + slot;
            c.send(h);
            return c.nextOf(cmd == 34 ? 35 : cmd == 31 ? 29 : cmd);
        };
        // Six group heads of 20001 (the demo's group of 10001): the first is gone.
        TNetHead up;
        up.Cmd = 33;
        up.UserID = 20001;
        for (int n = 1; n <= 6; ++n)
            owner.send(up, picture(n));
        QTRY_COMPARE(ask(member, 35, 20001, 0).Body, picture(6));
        QList<qint64> ids;
        for (int slot = 0; slot < 5; ++slot) {
            const TNetMessage m = ask(member, 35, 20001, slot);
            QCOMPARE(m.Body, picture(6 - slot));
            QCOMPARE(m.Head.SeqNo, 100 + slot);
            QCOMPARE(m.Head.TargetID, slot);
            QCOMPARE(m.Head.PicCrc, qint32(StrCrc32(picture(6 - slot))));
            ids << ((qint64(m.Head.Param2) << 32) | quint32(m.Head.Param3));
        }
        QCOMPARE(QSet<qint64>(ids.begin(), ids.end()).size(), 5);
        QVERIFY(ask(member, 35, 20001, 5).Body.isEmpty());
        // A member cannot bring back a former head; the owner can, and it becomes slot 0.
        QVERIFY(ask(member, 34, 20001, 0, ids[3]).Body.isEmpty());
        QCOMPARE(ask(member, 35, 20001, 0).Body, picture(6));
        QCOMPARE(ask(owner, 34, 20001, 0, ids[3]).Body, picture(3));
        QCOMPARE(ask(member, 35, 20001, 0).Body, picture(3));
        QCOMPARE(ask(member, 35, 20001, 1).Body, picture(6));
        // Another group's or a user's picture id is not this group's.
        TNetHead own;
        own.Cmd = 28;
        own.UserID = 10001;
        owner.send(own, picture(9));
        const TNetMessage mine = ask(owner, 29, 10001, 0);
        QCOMPARE(mine.Body, picture(9));
        const qint64 mineId = (qint64(mine.Head.Param2) << 32) | quint32(mine.Head.Param3);
        QVERIFY(ask(owner, 34, 20001, 0, mineId).Body.isEmpty());
        QCOMPARE(ask(member, 35, 20001, 0).Body, picture(3));
        // The user's own former heads: the demo head first, then the new one; slot 1 is the demo's.
        QCOMPARE(ask(owner, 29, 10001, 1).Body, MessengerSeed::demoHead());
        const TNetMessage former = ask(owner, 29, 10001, 1);
        const qint64 formerId = (qint64(former.Head.Param2) << 32) | quint32(former.Head.Param3);
        // Another user cannot set it; the user can, and the login CRC follows.
        QVERIFY(ask(member, 31, 10001, 0, formerId).Body.isEmpty());
        QCOMPARE(ask(owner, 31, 10001, 0, formerId).Body, MessengerSeed::demoHead());
        QCOMPARE(presence(QStringLiteral("SELECT HeadCrc FROM ZkUsers WHERE ID=10001")),
                 qint32(StrCrc32(MessengerSeed::demoHead())));
    }

    void controlSendsTextAndKicks()
    {
        NetPeer c;
        loggedIn(c, QStringLiteral("10002"), 1);
        m_servers->session().sendText(10002, QStringLiteral("系统维护"));
        const TNetMessage text = c.next();
        QCOMPARE(int(text.Head.Cmd), 30);
        QCOMPARE(Gbk::decode(text.Body), QStringLiteral("系统维护"));
        m_servers->session().kick(10002, QStringLiteral("下线"));
        QCOMPARE(int(c.next().Head.Cmd), 2);
        QVERIFY(c.closedByPeer());
    }
};

QUELBO_TEST_MAIN(TestSession)
#include "test_session.moc"
