// The messenger's session server over real sockets: login rules, a second login, presence,
// notices to users and groups, heartbeats, heads, and what it does with bad input.
#include "centralserver.h"
#include "demo/messengerseed.h"
#include "gbk.h"
#include "netpeer.h"
#include "session/sessionserver.h"
#include "standin.h"
#include "standintestutil.h"
#include "testsupport.h"
#include "tsqlengine.h"

#include "testmain.h"
#include <QSet>
#include <QTest>
#include <QUdpSocket>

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
    // A transfer side's join on the file relay: uid to peer in the transfer, signed with the CRC text.
    static void relayJoin(NetPeer &p, qint32 uid, qint32 peer, qint32 number, const QString &crc = QStringLiteral("0"))
    {
        TNetHead h;
        h.Cmd = 1;
        h.UserID = uid;
        h.TargetID = peer;
        h.Param2 = number;
        h.BodyCrc = StrCrc32(QStringLiteral("%1-%2-%3").arg(uid).arg(crc).arg(peer).toLatin1());
        h.Check = CalcHeadCheck(h);
        p.sendRaw(h.toBytes());
    }
    // The rendezvous registration of a transfer side from 127.0.0.1 (22: the receiver's, after it
    // accepted), which arranges the transfer; back once the server passed it on.
    void arrange(qint32 registering, qint32 peer, qint32 number, quint8 cmd = 22)
    {
        const int before = m_servers->session().fileStats().notices;
        announceAddress(registering, peer, number, cmd);
        QTRY_VERIFY(m_servers->session().fileStats().notices > before);
    }
    void announceAddress(qint32 registering, qint32 peer, qint32 number, quint8 cmd)
    {
        TNetHead h;
        h.Cmd = cmd;
        h.UserID = registering;
        h.TargetID = peer;
        h.Param2 = number;
        h.Check = CalcHeadCheck(h);
        QUdpSocket u;
        QVERIFY(u.bind(QHostAddress::LocalHost, 0));
        u.writeDatagram(h.toBytes(), QHostAddress::LocalHost, quint16(m_servers->session().rendezvousPort()));
    }
    static void sendPart(NetPeer &p, qint32 uid, qint32 peer, qint32 number, const QByteArray &body)
    {
        TNetHead part;
        part.Cmd = 16;
        part.UserID = uid;
        part.TargetID = peer;
        part.Param2 = number;
        p.send(part, body);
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
        QTest::addColumn<int>("sender");
        QTest::addColumn<int>("kind");
        QTest::addColumn<int>("target");
        QTest::addColumn<QList<int>>("reached"); // of 10001, 10002, 10003, 10004
        QTest::newRow("one-to-one") << 10001 << 0 << 10002 << QList<int>{0, 1, 0, 0};
        QTest::newRow("follow") << 10001 << 4 << 10003 << QList<int>{0, 0, 1, 0};
        QTest::newRow("group, not the sender") << 10001 << 1 << 20001 << QList<int>{0, 1, 1, 0};
        QTest::newRow("sub-group") << 10001 << 2 << 30001 << QList<int>{0, 0, 1, 0};
        // The demo's own sub-group (10001 and 10002), as the demo and the client store members.
        QTest::newRow("demo sub-group") << 10001 << 2 << 29001 << QList<int>{0, 1, 0, 0};
        QTest::newRow("system kind goes nowhere") << 10001 << 3 << 10002 << QList<int>{0, 0, 0, 0};
        // Only members speak in a group's conversation.
        QTest::newRow("group, from outside") << 10004 << 1 << 20001 << QList<int>{0, 0, 0, 0};
        QTest::newRow("sub-group, from its group outside it") << 10003 << 2 << 29001 << QList<int>{0, 0, 0, 0};
    }
    void noticesReachTheirReceivers()
    {
        QFETCH(int, sender);
        QFETCH(int, kind);
        QFETCH(int, target);
        QFETCH(QList<int>, reached);
        m_servers->central().withEngine([&](tsql::Engine &e) {
            e.execNative(QStringLiteral("INSERT INTO ZkChildMenber(CGID,UID) VALUES(30001,10003),(30001,10001)"));
        });
        NetPeer peers[4];
        for (int i = 0; i < 4; ++i)
            loggedIn(peers[i], QString::number(10001 + i), quint32(i + 1));
        peers[sender - 10001].sendCmd(32, {}, target, kind);
        for (int i = 0; i < 4; ++i) {
            const TNetMessage m = peers[i].nextOf(32, reached[i] ? 3000 : 300);
            QCOMPARE(m.Head.Cmd == 32, reached[i] == 1);
            if (reached[i]) {
                QCOMPARE(m.Head.Param3 & 0xFF, kind);
                QCOMPARE(m.Head.UserID, sender);
            }
        }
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

    // 10002 sends 10003 a file through the relay, transfer number 10003 (the sender's uid + 1). A
    // stranger knows the receiver's join (head CRC 0) and tries to take its side: with no login
    // from another address, or from the receiver's own address once the receiver is in.
    void relaySideIsItsLoginsOnly_data()
    {
        QTest::addColumn<int>("source");  // the stranger's 127.0.0.x
        QTest::addColumn<int>("inFirst"); // sides in before the stranger: the receiver, then the sender
        QTest::newRow("no login, before both") << 2 << 0;
        QTest::newRow("no login, after the receiver") << 2 << 1;
        QTest::newRow("no login, after both") << 2 << 2;
        QTest::newRow("the receiver's address, after the receiver") << 1 << 1;
    }
    void relaySideIsItsLoginsOnly()
    {
        QFETCH(int, source);
        QFETCH(int, inFirst);
        NetPeer senderSession, receiverSession;
        loggedIn(senderSession, QStringLiteral("10002"), 1);
        loggedIn(receiverSession, QStringLiteral("10003"), 2);
        const int relay = m_servers->session().fileRelayPort();
        arrange(10003, 10002, 10003);
        NetPeer sender, receiver, stranger;
        QVERIFY(sender.open(relay));
        QVERIFY(receiver.open(relay));
        QVERIFY(stranger.open(relay, source));
        int in = 0;
        auto joinUpTo = [&](int n) {
            for (; in < n; ++in) {
                if (in == 0)
                    relayJoin(receiver, 10003, 10002, 10003);
                else
                    relayJoin(sender, 10002, 10003, 10003);
                QTRY_COMPARE(m_servers->session().fileStats().sides, in + 1);
            }
        };
        joinUpTo(inFirst);
        relayJoin(stranger, 10003, 10002, 10003);
        QVERIFY(stranger.closedByPeer());
        QCOMPARE(m_servers->session().fileStats().badJoins, 1);
        joinUpTo(2);
        TNetHead part;
        part.Cmd = 16;
        part.UserID = 10002;
        part.TargetID = 10003;
        part.Param2 = 10003;
        sender.send(part, "the first part");
        const TNetMessage got = receiver.next();
        QCOMPARE(int(got.Head.Cmd), 16);
        QCOMPARE(got.Body, QByteArray("the first part"));
    }

    // A transfer side lasts as long as its login.
    void relaySideEndsWithItsLogin()
    {
        NetPeer senderSession, receiverSession;
        loggedIn(senderSession, QStringLiteral("10002"), 1);
        loggedIn(receiverSession, QStringLiteral("10003"), 2);
        const int relay = m_servers->session().fileRelayPort();
        arrange(10003, 10002, 10003);
        NetPeer sender, receiver;
        QVERIFY(sender.open(relay));
        QVERIFY(receiver.open(relay));
        relayJoin(receiver, 10003, 10002, 10003);
        relayJoin(sender, 10002, 10003, 10003);
        QTRY_COMPARE(m_servers->session().fileStats().sides, 2);
        receiverSession.socket().disconnectFromHost();
        QTRY_COMPARE(m_servers->session().onlineCount(10003), 0);
        m_servers->session().sweep();
        QVERIFY(receiver.closedByPeer());
        QCOMPARE(sender.socket().state(), QAbstractSocket::ConnectedState);
    }

    // One shop behind one address: 10002 offers 10003 a file (transfer 10003); 10004, logged in
    // from the same address, joins that transfer as itself. It is never let in, whichever side it
    // names, and goes at the pairing deadline; the two of the transfer are paired as ever.
    void relayThirdAccountNeverJoins()
    {
        FakeClock clock;
        NetPeer sessions[3];
        for (int i = 0; i < 3; ++i)
            loggedIn(sessions[i], QString::number(10002 + i), quint32(i + 1));
        const int relay = m_servers->session().fileRelayPort();
        NetPeer sender, receiver, third[2];
        QVERIFY(sender.open(relay));
        relayJoin(sender, 10002, 10003, 10003); // when it offers
        QTRY_COMPARE(m_servers->session().fileStats().waitingJoins, 1);
        arrange(10003, 10002, 10003); // the receiver accepted
        QTRY_COMPARE(m_servers->session().fileStats().sides, 1);
        QVERIFY(third[0].open(relay));
        relayJoin(third[0], 10004, 10002, 10003);
        QVERIFY(third[1].open(relay));
        relayJoin(third[1], 10004, 10003, 10003);
        QVERIFY(receiver.open(relay));
        relayJoin(receiver, 10003, 10002, 10003);
        QTRY_COMPARE(m_servers->session().fileStats().sides, 2);
        QTRY_COMPARE(m_servers->session().fileStats().waitingJoins, 2);
        sendPart(sender, 10002, 10003, 10003, "for the receiver");
        QCOMPARE(receiver.next().Body, QByteArray("for the receiver"));
        sendPart(third[0], 10004, 10002, 10003, "from the third");
        QCOMPARE(int(sender.next(300).Head.Cmd), 0);
        clock.advance(SessionServer::Options().filePairTimeoutMs);
        m_servers->session().sweep();
        QVERIFY(third[0].closedByPeer());
        QVERIFY(third[1].closedByPeer());
    }

    // Joins made ahead of any offer, from the receiver's address with its public check value, for
    // the transfer numbers to come, keep no place: the real receiver takes its side when it accepts.
    void relayJoinsAheadOfAnOfferKeepNoOneOut()
    {
        FakeClock clock;
        NetPeer senderSession, receiverSession;
        loggedIn(senderSession, QStringLiteral("10002"), 1);
        loggedIn(receiverSession, QStringLiteral("10003"), 2);
        const int relay = m_servers->session().fileRelayPort();
        NetPeer ahead[20];
        for (int i = 0; i < 20; ++i) {
            QVERIFY(ahead[i].open(relay));
            relayJoin(ahead[i], 10003, 10002, 10003 + i);
        }
        QTRY_COMPARE(m_servers->session().fileStats().waitingJoins, 20);
        QCOMPARE(m_servers->session().fileStats().sides, 0);
        clock.advance(5000);
        NetPeer sender, receiver;
        QVERIFY(sender.open(relay));
        relayJoin(sender, 10002, 10003, 10003);
        QTRY_COMPARE(m_servers->session().fileStats().waitingJoins, 21);
        arrange(10003, 10002, 10003);
        QVERIFY(ahead[0].closedByPeer());
        QVERIFY(receiver.open(relay));
        relayJoin(receiver, 10003, 10002, 10003);
        QTRY_COMPARE(m_servers->session().fileStats().sides, 2);
        sendPart(sender, 10002, 10003, 10003, "the first part");
        QCOMPARE(receiver.next().Body, QByteArray("the first part"));
    }

    // Hundreds of connections from one address that never join: a few are kept, and not for long.
    void relayIdleConnectionsAreCapped()
    {
        FakeClock clock;
        const int relay = m_servers->session().fileRelayPort();
        const int cap = SessionServer::Options().fileIdlePerPeer;
        StandinTest::Fds idle;
        for (int i = 0; i < 300; ++i)
            idle.fds << StandinTest::rawConnect(relay, 0, 5);
        QTRY_COMPARE(m_servers->session().fileStats().relayConnections, cap);
        // another address still comes in
        NetPeer other;
        QVERIFY(other.open(relay, 6));
        QTRY_COMPARE(m_servers->session().fileStats().relayConnections, cap + 1);
        clock.advance(SessionServer::Options().fileJoinTimeoutMs);
        m_servers->session().sweep();
        QTRY_COMPARE(m_servers->session().fileStats().relayConnections, 0);
        QVERIFY(other.closedByPeer());
    }

    // 10002 has blocked 10001: no notice of 10001's reaches 10002, a message's nor a follow's, nor
    // its file offer.
    void blockedSenderNoticesGoNowhere()
    {
        m_servers->central().withEngine([&](tsql::Engine &e) {
            QVERIFY(e.execNative(QStringLiteral("INSERT INTO ZkBlack(UseID,FrdID) VALUES(10002,10001)")).ok);
        });
        NetPeer peers[3];
        for (int i = 0; i < 3; ++i)
            loggedIn(peers[i], QString::number(10001 + i), quint32(i + 1));
        peers[0].sendCmd(32, {}, 10002, 0);
        peers[0].sendCmd(32, {}, 10002, 4);
        peers[0].sendCmd(32, {}, 10003, 0);
        QCOMPARE(peers[2].nextOf(32).Head.UserID, 10001);
        QCOMPARE(int(peers[1].nextOf(32, 300).Head.Cmd), 0);
        // the other way round it is not blocked
        peers[1].sendCmd(32, {}, 10001, 0);
        QCOMPARE(peers[0].nextOf(32).Head.UserID, 10002);

        // Nor does 10001's file offer: 10002 gets no address, 10001 is told once (the peer, the
        // refused frame and the transfer), and its relay join is closed.
        const int relay = m_servers->session().fileRelayPort();
        for (int i = 0; i < 3; ++i)
            announceAddress(10001, 10002, 7, 21);
        const TNetMessage told = peers[0].nextOf(30);
        QCOMPARE(told.Head.UserID, 10002);
        QCOMPARE(told.Head.Param1, 21);
        QCOMPARE(told.Head.Param2, 7);
        QCOMPARE(Gbk::decode(told.Body), QStringLiteral("对方拒绝接收您的文件"));
        QCOMPARE(int(peers[0].nextOf(30, 300).Head.Cmd), 0);
        QCOMPARE(int(peers[1].nextOf(21, 300).Head.Cmd), 0);
        QCOMPARE(m_servers->session().fileStats().notices, 0);
        // signed as its login's CRC text bids: only the block refuses it
        QString crc;
        m_servers->central().withEngine([&](tsql::Engine &e) {
            crc = QString::number(e.execNative(QStringLiteral("SELECT HeadCrc FROM ZkUsers WHERE ID=10001"))
                                      .sets.value(0)
                                      .rows.value(0)
                                      .value(0)
                                      .toLongLong());
        });
        NetPeer offering;
        QVERIFY(offering.open(relay));
        relayJoin(offering, 10001, 10002, 7, crc);
        QVERIFY(offering.closedByPeer());
        QCOMPARE(m_servers->session().fileStats().badJoins, 1);
        // 10002's own offer to 10001 goes on: 10001's answer passes and it joins
        arrange(10002, 10001, 8, 21);
        arrange(10001, 10002, 8, 22);
        QCOMPARE(peers[1].nextOf(22).Head.UserID, 10001);
        NetPeer sender, receiver;
        QVERIFY(sender.open(relay) && receiver.open(relay));
        relayJoin(sender, 10002, 10001, 8);
        relayJoin(receiver, 10001, 10002, 8, crc);
        QTRY_COMPARE(m_servers->session().fileStats().sides, 2);
    }

    // Connections that stop inside a message hold its bytes: inside a login, a few kilobytes each
    // and no more, and over all connections the bound. A logged-in user's picture still comes in
    // whole, the room made by closing those that never logged in.
    void unfinishedMessagesAreBounded()
    {
        SessionServer::Options o;
        o.maxHeldBytes = 64 * 1024;
        o.sweepMs = 3600000; // no deadline interferes
        SessionServer server(m_servers->central(), o);
        QVERIFY(server.start());
        m_port = server.port();
        NetPeer user;
        loggedIn(user, QStringLiteral("10002"), 1);
        auto begun = [](int bodyLen, int sent) {
            TNetHead h;
            h.Cmd = 1;
            h.BodyLen = std::uint16_t(bodyLen);
            h.BodyCrc = 1;
            h.Check = CalcHeadCheck(h);
            return h.toBytes() + QByteArray(sent, 'x');
        };
        StandinTest::Fds held;
        // Inside a login past what a login is: closed at once.
        for (int i = 0; i < 8; ++i) {
            held.fds << StandinTest::rawConnect(m_port, 0, 2 + i % 4);
            QVERIFY(StandinTest::sendAll(held.fds.last(), begun(65000, 60000)));
        }
        // 100 logins of 4,000 bytes stopped at 3,000, from four addresses: 16 fit the bound.
        for (int i = 0; i < 100; ++i) {
            held.fds << StandinTest::rawConnect(m_port, 0, 2 + i % 4);
            QVERIFY(StandinTest::sendAll(held.fds.last(), begun(4000, 3000)));
        }
        QTRY_COMPARE(server.connectionCount(), 1 + 16);
        QCOMPARE(server.heldBytes(), qint64(16 * 4000));
        // The user's head of 60,000 bytes, in two halves.
        TNetHead up;
        up.Cmd = 28;
        up.UserID = 10002;
        const QByteArray head = QByteArray(60000, 'h');
        const QByteArray whole = BuildNetMessage(up, head);
        user.sendRaw(whole.left(30000));
        QTRY_VERIFY(server.heldBytes() >= 60000);
        QVERIFY(server.heldBytes() <= o.maxHeldBytes);
        user.sendRaw(whole.mid(30000));
        TNetHead beat;
        beat.Cmd = 38;
        beat.Param1 = 5;
        user.send(beat);
        QCOMPARE(user.nextOf(38).Head.Param1, qint32(5 + SessionServer::HeartbeatStep));
        QVERIFY(server.heldBytes() < 60000);
        // and a new login is served
        NetPeer later;
        loggedIn(later, QStringLiteral("10003"), 2);
    }

    // A user typing his password keeps the connection a minute; while a crowd waits without
    // logging in, each has a few seconds.
    void crowdedLoginWaitsAreShort()
    {
        FakeClock clock;
        SessionServer::Options o;
        o.crowdedAt = 2;
        o.crowdedMs = 5000;
        o.sweepMs = 3600000; // swept by hand below
        SessionServer server(m_servers->central(), o);
        QVERIFY(server.start());
        NetPeer typing[2];
        for (NetPeer &c : typing)
            QVERIFY(c.open(server.port()));
        QTRY_COMPARE(server.connectionCount(), 2);
        clock.advance(5000);
        server.sweep();
        QCOMPARE(server.connectionCount(), 2);
        NetPeer third;
        QVERIFY(third.open(server.port()));
        QTRY_COMPARE(server.connectionCount(), 3);
        server.sweep();
        QTRY_COMPARE(server.connectionCount(), 1);
        QVERIFY(typing[0].closedByPeer() && typing[1].closedByPeer());
        // alone again: a minute
        clock.advance(59999);
        server.sweep();
        QCOMPARE(server.connectionCount(), 1);
        clock.advance(1);
        server.sweep();
        QTRY_COMPARE(server.connectionCount(), 0);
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

    // A password change ends the sessions opened with the old password, as it ends the account's
    // web sessions; a refused change ends none, another account's session stays, and the new
    // password logs in where the old one no longer does.
    void passwordChangeClosesItsSessions()
    {
        NetPeer mine, other;
        loggedIn(mine, QStringLiteral("10002"), 21);
        loggedIn(other, QStringLiteral("10003"), 22);
        const int central = m_servers->centralPort();
        const std::string cookie = StandinTest::messengerLogin(central, QStringLiteral("10002"));
        QVERIFY(!cookie.empty());
        auto change = [&](const char *old, const char *now) {
            httplib::Client cli("127.0.0.1", central);
            const QString sql = QStringLiteral("UPDATE ZkUsers SET MM='%1' WHERE ID=10002 AND MM='%2'")
                                    .arg(MD5Hex(QByteArray(now)).toUpper(), MD5Hex(QByteArray(old)).toUpper());
            return StandinTest::toReply(
                cli.Post("/ClentForm.aspx?LX=RunSql", {{"Cookie", cookie}},
                         StandinTest::bytes(StandinTest::recXml(
                             {{QStringLiteral("SQL"), sql}, {QStringLiteral("IsReturn"), QStringLiteral("NO")}})),
                         "text/plain"));
        };
        // Answered heartbeats: the connection is still served.
        auto served = [](NetPeer &p) {
            TNetHead h;
            h.Cmd = 38;
            h.Param1 = 5;
            p.send(h);
            return p.nextOf(38).Head.Cmd == 38;
        };
        QVERIFY(!change("654321", "abcdef").sealOk);
        QVERIFY(served(mine));
        const StandinTest::Reply changed = change("123456", "abcdef");
        QVERIFY2(changed.sealOk, qPrintable(changed.text));
        QVERIFY(mine.closedByPeer());
        QTRY_COMPARE(m_servers->session().onlineCount(10002), 0);
        QVERIFY(served(other));
        QCOMPARE(m_servers->session().onlineCount(10003), 1);
        for (const auto &[password, answer] : {std::pair{"123456", 6}, std::pair{"abcdef", 4}}) {
            NetPeer again;
            QVERIFY(again.open(m_port));
            QCOMPARE(int(again.next().Head.Cmd), 39);
            again.login(QStringLiteral("10002"), QString::fromLatin1(password), 23);
            QCOMPARE(int(again.next().Head.Cmd), answer);
        }
    }
};

QUELBO_TEST_MAIN(TestSession)
#include "test_session.moc"
