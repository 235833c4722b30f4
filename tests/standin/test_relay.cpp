// The relay over real sockets: login accepted, refused and locked, conflict and kick, heartbeat,
// server information, staff binding; and then the shop login with what the relay handed out.
#include "centralserver.h"
#include "idhashcrc.h"
#include "nodelist.h"
#include "relayserver.h"
#include "standin.h"
#include "standintestutil.h"
#include "testsupport.h"
#include "zknetconst.h"

#include "testmain.h"
#include <QTcpSocket>
#include <QTest>

using namespace StandinTest;

namespace {

class RelayClient
{
public:
    bool open(int port)
    {
        m_socket.connectToHost(QHostAddress::LocalHost, quint16(port));
        return m_socket.waitForConnected(5000);
    }
    void send(TNetHead head, const QByteArray &body = {})
    {
        m_socket.write(BuildNetMessage(head, body));
        m_socket.waitForBytesWritten(2000);
    }
    // A header-only message sent as is (BodyCrc may carry a value of its own), Check recomputed.
    void sendHeadOnly(TNetHead head)
    {
        head.BodyLen = 0;
        head.Check = CalcHeadCheck(head);
        m_socket.write(head.toBytes());
        m_socket.waitForBytesWritten(2000);
    }
    void sendCmd(quint8 cmd, const QByteArray &body = {})
    {
        TNetHead h;
        h.Cmd = cmd;
        send(h, body);
    }
    void login(const QString &account, const QString &password, quint32 session)
    {
        TNodeList body;
        body.Add(QStringLiteral("UseLX"), QStringLiteral("1"));
        body.Add(QStringLiteral("UseName"), account);
        body.Add(QStringLiteral("PassWord"), MD5Hex(Gbk::encode(password)));
        body.Add(QStringLiteral("SFYZ"), QString::number(session));
        sendCmd(1, Gbk::encode(body.GetText()));
    }
    // The next message; Cmd 0 when none came within the time.
    TNetMessage next(int timeoutMs = 5000)
    {
        while (m_inbox.isEmpty()) {
            if (m_socket.bytesAvailable() == 0 && !m_socket.waitForReadyRead(timeoutMs))
                return {};
            m_inbox += m_reader.feed(m_socket.readAll());
        }
        return m_inbox.takeFirst();
    }
    TNodeList body(const TNetMessage &m) { return TNodeList(Gbk::decode(m.Body)); }
    bool closedByPeer(int timeoutMs = 5000)
    {
        return m_socket.state() == QAbstractSocket::UnconnectedState || m_socket.waitForDisconnected(timeoutMs);
    }
    QTcpSocket &socket() { return m_socket; }

private:
    QTcpSocket m_socket;
    TNetReader m_reader;
    QList<TNetMessage> m_inbox;
};

} // namespace

class TestRelay : public QObject
{
    Q_OBJECT
    std::unique_ptr<Standin::Servers> m_servers;
    int m_port = 0;

    // A client that got "ready" and logged in with the account.
    void loggedIn(RelayClient &c, const QString &account, quint32 session)
    {
        QVERIFY(c.open(m_port));
        QCOMPARE(int(c.next().Head.Cmd), 39);
        c.login(account, QStringLiteral("123456"), session);
        const TNetMessage ok = c.next();
        QCOMPARE(int(ok.Head.Cmd), 4);
        QCOMPARE(qint64(ok.Head.UserID), account.toLongLong());
    }

    // The binding command of the shop's master (shop 1, account set 1).
    static TNetHead bindHead(qint32 account, qint32 staff, qint32 current, const QString &password)
    {
        TNetHead h;
        h.Cmd = 41;
        h.TargetID = 1;
        h.UserID = account;
        h.Param1 = staff;
        h.Param2 = 1;
        h.Param3 = current;
        h.BodyCrc = password.isEmpty() ? 0 : StrCrc32(MD5Hex(password.toUtf8()).toLatin1());
        return h;
    }

private slots:
    void init()
    {
        Standin::Options o;
        o.demo = true;
        m_servers = std::make_unique<Standin::Servers>(o);
        QString error;
        QVERIFY2(m_servers->start(&error), qPrintable(error));
        m_port = m_servers->relayPort();
    }
    void cleanup() { m_servers.reset(); }

    void loginThenServerInfoThenShopQuery()
    {
        RelayClient c;
        loggedIn(c, QStringLiteral("10002"), 77);
        // The acknowledgement: the received header as command 40 without body.
        TNetHead ack;
        ack.Cmd = 40;
        ack.UserID = 10002;
        c.send(ack);
        const TNetMessage info = c.next();
        QCOMPARE(int(info.Head.Cmd), 40);
        const TNodeList f = c.body(info);
        QCOMPARE(f.GetValue(QStringLiteral("PubIP")), QStringLiteral("127.0.0.1"));
        QCOMPARE(f.GetValue(QStringLiteral("Port")).toInt(), m_servers->shopPort());
        QCOMPARE(f.GetValue(QStringLiteral("QbID")), QStringLiteral("1"));
        QCOMPARE(f.GetValue(QStringLiteral("MUID")), QStringLiteral("10001"));
        QCOMPARE(f.GetValue(QStringLiteral("QbZYID")), QStringLiteral("3"));
        QVERIFY(f.GetValue(QStringLiteral("SXJG")).toInt() <= 30);
        QCOMPARE(f.GetValue(QStringLiteral("ZTName")), QStringLiteral("演示帐套"));

        // What the relay handed out opens the shop server, whose LX=1 answers the warehouses.
        const QStringList login =
            shopLogin(f.GetValue(QStringLiteral("Port")).toInt(), f.GetValue(QStringLiteral("QbZYID")).toInt(),
                      f.GetValue(QStringLiteral("PubPassword")));
        QCOMPARE(login.value(0), QStringLiteral("1"));
        QCOMPARE(login.value(2), QStringLiteral("王小明"));
        // It is staff 3's own: the administrator's login stays shut to it.
        QCOMPARE(shopLogin(m_servers->shopPort(), 1, f.GetValue(QStringLiteral("PubPassword"))).value(0),
                 QStringLiteral("0"));
        const Reply r = post(m_servers->shopPort(), QStringLiteral("SQLForm.aspx?LX=1"),
                             sealedNode({{"SQL", QStringLiteral("SELECT ID,MC FROM ML_CK WHERE Stop=0 ORDER BY ID")}}),
                             login.value(1));
        QVERIFY(r.sealOk);
        QVERIFY(r.text.contains(
            QStringLiteral("<REC><ID>1</ID><MC>总店</MC></REC><REC><ID>2</ID><MC>西城分店</MC></REC>")));
    }

    // A password change closes the relay connections opened with the old password, as it closes
    // the sessions: none of them hands out the shop's password any more. Another account's
    // connection stays, and the new password logs in.
    void passwordChangeClosesItsConnections()
    {
        RelayClient mine, other;
        loggedIn(mine, QStringLiteral("10002"), 31);
        loggedIn(other, QStringLiteral("10003"), 32);
        const auto info = [](RelayClient &c, qint32 uid) {
            TNetHead ask;
            ask.Cmd = 40;
            ask.UserID = uid;
            c.send(ask);
            return c.next(2000);
        };
        QCOMPARE(int(info(mine, 10002).Head.Cmd), 40);
        const int central = m_servers->centralPort();
        const std::string cookie = messengerLogin(central, QStringLiteral("10002"));
        QVERIFY(!cookie.empty());
        httplib::Client cli("127.0.0.1", central);
        const QString sql = QStringLiteral("UPDATE ZkUsers SET MM='%1' WHERE ID=10002 AND MM='%2'")
                                .arg(MD5Hex(QByteArray("abcdef")).toUpper(), MD5Hex(QByteArray("123456")).toUpper());
        const Reply changed = toReply(
            cli.Post("/ClentForm.aspx?LX=RunSql", {{"Cookie", cookie}},
                     bytes(recXml({{QStringLiteral("SQL"), sql}, {QStringLiteral("IsReturn"), QStringLiteral("NO")}})),
                     "text/plain"));
        QVERIFY2(changed.sealOk, qPrintable(changed.text));
        QVERIFY(mine.closedByPeer());
        QTRY_COMPARE(m_servers->relay().onlineCount(10002), 0);
        QCOMPARE(int(info(other, 10003).Head.Cmd), 40);

        // The ended run back with the old password is told why, once, and closed; a second try
        // of it is a wrong password like any other.
        RelayClient back;
        QVERIFY(back.open(m_port));
        QCOMPARE(int(back.next().Head.Cmd), 39);
        back.login(QStringLiteral("10002"), QStringLiteral("123456"), 31);
        const TNetMessage told = back.next();
        QCOMPARE(int(told.Head.Cmd), 2);
        QCOMPARE(back.body(told).GetValue(QStringLiteral("Msg")),
                 QStringLiteral("您的帐号密码已在别处修改,您被迫下线!"));
        QVERIFY(back.closedByPeer());
        RelayClient twice;
        QVERIFY(twice.open(m_port));
        QCOMPARE(int(twice.next().Head.Cmd), 39);
        twice.login(QStringLiteral("10002"), QStringLiteral("123456"), 31);
        QCOMPARE(int(twice.next().Head.Cmd), 6);

        RelayClient again;
        QVERIFY(again.open(m_port));
        QCOMPARE(int(again.next().Head.Cmd), 39);
        again.login(QStringLiteral("10002"), QStringLiteral("abcdef"), 33);
        QCOMPARE(int(again.next().Head.Cmd), 4);
    }

    void wrongPasswordThenLocked()
    {
        RelayClient c;
        QVERIFY(c.open(m_port));
        QCOMPARE(int(c.next().Head.Cmd), 39);
        c.login(QStringLiteral("10003"), QStringLiteral("bad"), 1);
        QCOMPARE(int(c.next().Head.Cmd), 6);
        c.login(QStringLiteral("99999"), QStringLiteral("123456"), 1); // no such account
        QCOMPARE(int(c.next().Head.Cmd), 6);
        c.login(QStringLiteral("10003"), QStringLiteral("bad"), 1);
        QCOMPARE(int(c.next().Head.Cmd), 6);
        c.login(QStringLiteral("10003"), QStringLiteral("bad"), 1);
        QCOMPARE(int(c.next().Head.Cmd), 7);
        // Locked: even the right password is refused for a while.
        c.login(QStringLiteral("10003"), QStringLiteral("123456"), 1);
        QCOMPARE(int(c.next().Head.Cmd), 7);
        QCOMPARE(m_servers->relay().onlineCount(10003), 0);
    }

    void conflictAndKick()
    {
        RelayClient first;
        loggedIn(first, QStringLiteral("10001"), 11);
        RelayClient second;
        QVERIFY(second.open(m_port));
        QCOMPARE(int(second.next().Head.Cmd), 39);
        second.login(QStringLiteral("10001"), QStringLiteral("123456"), 22);
        const TNetMessage conflict = second.next();
        QCOMPARE(int(conflict.Head.Cmd), 5);
        QCOMPARE(conflict.Head.UserID, 10001);
        QCOMPARE(m_servers->relay().onlineCount(10001), 1);

        // The newcomer takes over: the first session is told and closed.
        second.sendCmd(5, Gbk::encode(QStringLiteral("<Msg>下线</Msg>")));
        TNetHead ack = conflict.Head;
        ack.Cmd = 40;
        ack.BodyLen = 0;
        second.send(ack);
        const TNetMessage kicked = first.next();
        QCOMPARE(int(kicked.Head.Cmd), 2);
        QVERIFY(!first.body(kicked).GetValue(QStringLiteral("Msg")).isEmpty());
        QVERIFY(first.closedByPeer());
        QCOMPARE(int(second.next().Head.Cmd), 40);
        QCOMPARE(m_servers->relay().onlineCount(10001), 1);

        // The same run reconnecting (same session number) replaces its stale connection quietly.
        RelayClient again;
        loggedIn(again, QStringLiteral("10001"), 22);
        QVERIFY(second.closedByPeer());
    }

    void heartbeat()
    {
        RelayClient c;
        loggedIn(c, QStringLiteral("10002"), 5);
        m_servers->relay().probeHeartbeats();
        const TNetMessage probe = c.next();
        QCOMPARE(int(probe.Head.Cmd), 38);
        QVERIFY(!m_servers->relay().heartbeatAnswered(10002));
        TNetHead answer = probe.Head;
        answer.Param1 = qint32(quint32(answer.Param1) + quint32(RelayServer::HeartbeatStep));
        c.send(answer);
        QTRY_VERIFY(m_servers->relay().heartbeatAnswered(10002));

        // A probe from the client side is answered the same way, only Param1 and Check differ.
        TNetHead mine;
        mine.Cmd = 38;
        mine.UserID = 10002;
        mine.Param1 = 1000;
        mine.SeqNo = 9;
        c.send(mine);
        const TNetMessage back = c.next();
        QCOMPARE(int(back.Head.Cmd), 38);
        QCOMPARE(back.Head.Param1, 1000 + RelayServer::HeartbeatStep);
        QCOMPARE(back.Head.SeqNo, 9);
        QCOMPARE(back.Head.UserID, 10002);
    }

    void bindAndUnbind()
    {
        RelayClient master;
        loggedIn(master, QStringLiteral("10001"), 3);
        master.sendHeadOnly(bindHead(10009, 5, 0, QStringLiteral("wrong")));
        TNetMessage r = master.next();
        QCOMPARE(int(r.Head.Cmd), 41);
        QCOMPARE(r.Head.Param1 & 0xFF, 2);
        master.sendHeadOnly(bindHead(10009, 5, 0, QStringLiteral("123456")));
        r = master.next();
        QVERIFY2((r.Head.Param1 & 0xFF) == 1, qPrintable(Gbk::decode(r.Body)));
        QCOMPARE(Gbk::decode(r.Body), QStringLiteral("绑定成功"));
        QCOMPARE(m_servers->central().account(10009)->staffId, 5);
        QCOMPARE(m_servers->central().account(10009)->shopId, 1);

        // A bound user who is online is told when the binding goes.
        RelayClient bound;
        loggedIn(bound, QStringLiteral("10009"), 4);
        master.sendHeadOnly(bindHead(0, 5, 10009, {}));
        r = master.next();
        QCOMPARE(r.Head.Param1 & 0xFF, 1);
        QCOMPARE(int(bound.next().Head.Cmd), 42);
        QCOMPARE(m_servers->central().account(10009)->staffId, 0);

        // Only the shop's master binds.
        RelayClient clerk;
        loggedIn(clerk, QStringLiteral("10002"), 6);
        clerk.sendHeadOnly(bindHead(10009, 4, 0, QStringLiteral("123456")));
        QCOMPARE(clerk.next().Head.Param1 & 0xFF, 2);
    }

    // One address holds at most its share; at the share its oldest connection not logged in makes
    // room, so a flood from the clients' own address never locks a login out.
    void addressShareGivesWayToLogins()
    {
        RelayServer::Options o;
        o.maxPerPeer = 4;
        RelayServer relay(m_servers->central(), o);
        QVERIFY(relay.start());
        m_port = relay.port();
        RelayClient in[3];
        loggedIn(in[0], QStringLiteral("10002"), 1);
        loggedIn(in[1], QStringLiteral("10003"), 2);
        loggedIn(in[2], QStringLiteral("10004"), 3);
        RelayClient waiting;
        QVERIFY(waiting.open(m_port));
        QCOMPARE(int(waiting.next().Head.Cmd), 39);
        RelayClient newcomer;
        loggedIn(newcomer, QStringLiteral("10001"), 4);
        QVERIFY(waiting.closedByPeer());
        // With every connection of the address logged in, a further one is closed at once.
        RelayClient extra;
        QVERIFY(extra.open(m_port));
        QVERIFY(extra.closedByPeer());
        QCOMPARE(relay.connectionCount(), 4);
        for (RelayClient &c : in)
            QCOMPARE(c.socket().state(), QAbstractSocket::ConnectedState);
    }

    // A user typing his password keeps the connection a minute; while a crowd waits without
    // logging in, each has a few seconds.
    void crowdedLoginWaitsAreShort()
    {
        FakeClock clock;
        RelayServer::Options o;
        o.crowdedAt = 2;
        o.crowdedLoginMs = 5000;
        o.sweepMs = 3600000; // swept by hand below
        RelayServer relay(m_servers->central(), o);
        QVERIFY(relay.start());
        RelayClient typing[2];
        for (RelayClient &c : typing)
            QVERIFY(c.open(relay.port()));
        QTRY_COMPARE(relay.connectionCount(), 2);
        clock.advance(5000);
        relay.sweep();
        QCOMPARE(relay.connectionCount(), 2);
        RelayClient third;
        QVERIFY(third.open(relay.port()));
        QTRY_COMPARE(relay.connectionCount(), 3);
        relay.sweep();
        QTRY_COMPARE(relay.connectionCount(), 1);
        QVERIFY(typing[0].closedByPeer() && typing[1].closedByPeer());
        // alone again: a minute
        clock.advance(59999);
        relay.sweep();
        QCOMPARE(relay.connectionCount(), 1);
        clock.advance(1);
        relay.sweep();
        QTRY_COMPARE(relay.connectionCount(), 0);
    }

    // The bound account's password is checked under its lockout: five wrong ones, and the right one
    // binds nothing while the lock lasts.
    void bindingProofIsLockedOut()
    {
        RelayClient master;
        loggedIn(master, QStringLiteral("10001"), 3);
        auto bind = [&master](const QString &password) {
            master.sendHeadOnly(bindHead(10009, 5, 0, password));
            return master.next();
        };
        for (int i = 0; i < 5; ++i)
            QCOMPARE(bind(QStringLiteral("wrong")).Head.Param1 & 0xFF, 2);
        const TNetMessage r = bind(QStringLiteral("123456"));
        QCOMPARE(r.Head.Param1 & 0xFF, 2);
        QVERIFY2(Gbk::decode(r.Body).contains(QStringLiteral("锁定")), qPrintable(Gbk::decode(r.Body)));
        QCOMPARE(m_servers->central().account(10009)->staffId, 0);
    }
};

QUELBO_TEST_MAIN_GUILESS(TestRelay)
#include "test_relay.moc"
