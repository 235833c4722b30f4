// The stand-ins probed as a hostile program on the same machine would: idle and slow peers, long
// statements, SQL without a session, unread relay answers, oversized restores, a clerk's backup and
// password guessing. Everything on loopback with bounded counts.
#include "centralserver.h"
#include "idhashcrc.h"
#include "relay/loginrules.h"
#include "relayserver.h"
#include "session/sessionserver.h"
#include "shopserver.h"
#include "standin.h"
#include "standintestutil.h"
#include "statementbudget.h"
#include "testsupport.h"
#include "tsqlengine.h"
#include "zknetconst.h"

#include <QElapsedTimer>
#include <sqlite3.h>
#include <thread>

#include "testmain.h"
#include <QTest>

using namespace StandinTest;

namespace {

// Builds one complete message with a header and an empty body. The tests use it in two ways:
// whole, as traffic the server has to answer, and cut to its first 20 bytes, as a header that
// never completes, so the connection is open but no message has arrived on it.
QByteArray heartbeat()
{
    TNetHead h;
    h.Cmd = Relay::cmdHeartbeat;
    h.Param1 = 7;
    return BuildNetMessage(h, {});
}

} // namespace

// The slots share one pair of demo servers and two shop tokens made in initTestCase, and Qt Test
// runs them in the order they are declared. That order matters: the long-write test needs the
// clerk's branch right, and backupNeedsTheRights later sends the same clerk a new set of rights. A
// slot that needs its own limits starts its own server, and one that needs time to pass puts up a
// FakeClock and advances it, so an hour of idling costs no real time.
class TestHardening : public QObject
{
    Q_OBJECT
    std::unique_ptr<Standin::Servers> m_servers;
    // Tokens for the Accept header of shop requests, one per demo login. An empty string would
    // mean the login was refused; initTestCase rules that out, so the slots use them unchecked.
    QString m_adminToken;
    QString m_clerkToken;

    // Wraps a statement in the XML envelope that some words of the central service read. The text
    // is HTML-escaped so that a < or & in the SQL cannot break the XML, then encoded as GBK, and
    // the CRC prefix is computed last, over the encoded bytes. A statement changed after this step
    // would no longer match its prefix.
    static QByteArray recXml(const QString &sql)
    {
        return AddCrcPrefix(Gbk::encode(QStringLiteral("<?xml version=\"1.0\" encoding=\"gb2312\"?><root><REC><SQL>") +
                                        sql.toHtmlEscaped() + QStringLiteral("</SQL></REC></root>")));
    }

    // Logs in at the central service and returns the name=value part of its Set-Cookie header,
    // ready to be sent back as a Cookie header. The attributes after the first semicolon are
    // dropped, since they are meant for the client only. The result is empty when no answer came
    // or the answer set no cookie, so a caller that depends on the session should check it.
    static std::string sessionCookie(int port, const char *account, const char *password)
    {
        httplib::Client cli("127.0.0.1", port);
        const QString xml =
            QStringLiteral("<?xml version=\"1.0\" encoding=\"gb2312\"?><root><REC><UserName>%1</UserName>"
                           "<Password>%2</Password></REC></root>")
                .arg(QLatin1String(account), QLatin1String(password));
        auto r = cli.Post("/ClentForm.aspx?LX=UserCheck", bytes(AddCrcPrefix(Gbk::encode(xml))), "text/plain");
        if (!r)
            return {};
        const std::string c = r->get_header_value("Set-Cookie");
        return c.substr(0, c.find(';'));
    }

    // Heartbeats whose answers are never read: at most 100 MB before the server gives up.
    template <class Server> void unreadAnswersCloseTheConnection()
    {
        CentralServer central({});
        QVERIFY(central.open());
        typename Server::Options o;
        // A small cap on unsent output, 256 KB against the 100 MB the loop is ready to send, so
        // the server reaches its cap long before the loop reaches its own.
        o.maxPendingOutput = 256 * 1024;
        Server server(central, o);
        QVERIFY(server.start());
        const int fd = rawConnect(server.port(), 4096);
        QVERIFY(fd >= 0);
        Fds held{{fd}};
        // Many messages go out in one write: 4096 heartbeats per chunk keep the number of send
        // calls low and let the answers pile up quickly.
        QByteArray chunk;
        for (int i = 0; i < 4096; ++i)
            chunk += heartbeat();
        qint64 sent = 0;
        // The loop ends in one of two ways: the 100 MB are used up, or sendAll fails because the
        // server has closed the connection. Only the second is a pass, which the check after the
        // loop tells apart by the count. A chunk that failed halfway is not counted in sent.
        while (sent < 100 * 1024 * 1024 && sendAll(fd, chunk))
            sent += chunk.size();
        QVERIFY2(sent < 100 * 1024 * 1024, qPrintable(QString::number(sent)));
        // The server takes the connection off its count in its own time, so the test polls for
        // zero instead of reading the number once.
        QTRY_COMPARE(server.connectionCount(), 0);
    }

private slots:
    void initTestCase()
    {
        Standin::Options o;
        o.demo = true;
        m_servers = std::make_unique<Standin::Servers>(o);
        QString error;
        QVERIFY2(m_servers->start(&error), qPrintable(error));
        const QList<Standin::DemoLogin> logins = m_servers->demoLogins();
        // The login answer is a list whose first field is 1 or 0 and whose second is the token, or
        // the reason for a refusal. value(1) gives an empty string when the field is absent, which
        // the check below turns into a failure here and not in some later slot.
        m_adminToken = shopLogin(m_servers->shopPort(), logins.at(0).staffId, logins.at(0).serverPassword).value(1);
        m_clerkToken = shopLogin(m_servers->shopPort(), logins.at(1).staffId, logins.at(1).serverPassword).value(1);
        QVERIFY(!m_adminToken.isEmpty() && !m_clerkToken.isEmpty());
        // the clerk (staff 3) keeps the branches: 分店管理's 保存
        m_servers->shop().withEngine([](tsql::Engine &e) {
            // QX holds two hex digits per form, so form n starts at character 2n-1. For form 14
            // that is characters 27 and 28: the first 26 are kept, 40 is put in, and the rest
            // follows from character 29. The string must keep its length, or the rights of the
            // later forms would shift.
            QVERIFY(e.execNative(QStringLiteral("UPDATE Standin_Rights SET QX=substr(QX,1,26)||'40'||substr(QX,29) "
                                                "WHERE ID=3"))
                        .ok);
        });
    }
    void cleanupTestCase() { m_servers.reset(); }

    void slowAndIdlePeersDoNotStallTheServers_data()
    {
        QTest::addColumn<bool>("shop");
        QTest::newRow("shop") << true;
        QTest::newRow("central") << false;
    }
    // Holds 216 connections open, 16 with an unfinished head and 200 that have sent nothing, and
    // then makes one ordinary request. If each open connection tied up a worker until it finished,
    // that request would have to wait; it must be answered within a second, stretched by
    // slowBuildFactor on slow builds.
    void slowAndIdlePeersDoNotStallTheServers()
    {
        QFETCH(bool, shop);
        const int port = shop ? m_servers->shopPort() : m_servers->centralPort();
        Fds held;
        for (int i = 0; i < 16; ++i) {
            // A head that never ends, as a peer dribbling one byte at a time would leave it.
            const int fd = rawConnect(port);
            QVERIFY(fd >= 0);
            held.fds << fd;
            QVERIFY(sendAll(fd, "GET /SQLForm.aspx?LX=110 HTTP/1.1\r\nHost: x\r\nX-Slow: "));
        }
        for (int i = 0; i < 200; ++i) {
            const int fd = rawConnect(port);
            QVERIFY(fd >= 0);
            held.fds << fd;
        }
        QElapsedTimer t;
        t.start();
        const Reply r = shop ? get(port, QStringLiteral("SQLForm.aspx?LX=110")) : get(port, QString());
        QCOMPARE(r.status, 200);
        // The two servers are asked different harmless questions, so the expected words differ:
        // the shop's liveness word answers LinkIsOK, the central service's root page OK.
        QCOMPARE(QString::fromLatin1(r.raw), shop ? QStringLiteral("LinkIsOK") : QStringLiteral("OK"));
        QVERIFY2(t.elapsed() < 1000 * slowBuildFactor(), qPrintable(QString::number(t.elapsed())));
    }

    // Uses a listener of its own, so that its short limits do not touch the shared servers. The
    // first half checks the time allowed for one request, the second the number of connections one
    // peer may keep. held.fds is indexed by position later on: 0 is the slow connection, 1 to 4
    // are the kept ones and 5 is the one too many.
    void requestTimeIsTotalAndPeersAreCapped()
    {
        StandinHttp::Limits limits;
        // The request limit is far below the idle limit, so when the slow connection is ended
        // within 1.5 s it can only be the 400 ms total that did it.
        limits.requestMs = 400;
        limits.idleMs = 5000;
        limits.maxPerPeer = 4;
        StandinHttp::Listener listener;
        listener.setLimits(limits);
        QVERIFY(listener.start(
            0, 1024,
            [](const httplib::Request &, httplib::Response &res) {
                StandinHttp::sendText(res, 200, QStringLiteral("OK"));
            },
            nullptr));
        // One byte every 50 ms never lets a per-byte time-out fire; the total limit ends it.
        const int slow = rawConnect(listener.port());
        Fds held{{slow}};
        QElapsedTimer t;
        t.start();
        // 73 bytes with no blank line at the end. At 50 ms a byte the whole text would take about
        // 3.6 s, while the 400 ms limit falls after roughly eight bytes, so the cut has to come
        // well before the text runs out.
        const QByteArray head = "GET / HTTP/1.1\r\nHost: x\r\nX-Slow: 0123456789012345678901234567890123456789";
        bool cut = false;
        for (int i = 0; i < head.size() && !cut; ++i) {
            // Three things set cut: a failed send, an answer from the server, or 3 s gone by. The
            // last is only a way out of the loop, because the check below then fails on its 1500
            // ms bound. readFor doubles as the 50 ms pause between bytes.
            cut = !sendAll(slow, head.mid(i, 1)) || (!readFor(slow, 50).isEmpty() || t.elapsed() > 3000);
            // A poll without waiting catches a connection closed with no answer at all: readFor
            // gives back nothing in that case, but the socket reports readable or hung up.
            pollfd p{slow, POLLIN, 0};
            cut = cut || (::poll(&p, 1, 0) > 0 && (p.revents & (POLLIN | POLLHUP)));
        }
        QVERIFY2(cut && t.elapsed() < 1500, qPrintable(QString::number(t.elapsed())));

        // Four connections of one peer are served and kept; a fifth of that peer is served too,
        // and an idle one of them closes to make room.
        for (int i = 0; i < 4; ++i) {
            const int fd = rawConnect(listener.port());
            held.fds << fd;
            QVERIFY(sendAll(fd, "GET / HTTP/1.1\r\nHost: x\r\n\r\n"));
            // Reading up to the end of the answer matters, as a connection still being answered is
            // not idle and could not be the one closed to make room.
            QVERIFY(readUntil(fd, "OK", 3000).endsWith("OK"));
        }
        const int fifth = rawConnect(listener.port());
        held.fds << fifth;
        QVERIFY(sendAll(fifth, "GET / HTTP/1.1\r\nHost: x\r\n\r\n"));
        QVERIFY(readUntil(fifth, "OK", 3000).endsWith("OK"));
        // One of the four closes. Which one depends on when each worker marked its connection
        // idle after answering, which a loaded machine can delay past the next connects.
        QElapsedTimer f;
        f.start();
        int closed = -1;
        // Watches for 1.5 s, much less than the 5 s idle limit, so a close seen here is the one
        // that made room for the fifth connection and not an ordinary idle time-out.
        while (closed < 0 && f.elapsed() < 1500) {
            pollfd p[4];
            for (int i = 0; i < 4; ++i)
                p[i] = pollfd{held.fds.at(1 + i), POLLIN, 0};
            if (::poll(p, 4, 50) <= 0)
                continue;
            for (int i = 0; i < 4 && closed < 0; ++i) {
                char b;
                // A closed connection reports readable too, so the event alone proves nothing. The
                // recv settles it: 0 or an error means closed, while 1 would mean that data was
                // waiting. MSG_DONTWAIT keeps it from blocking. The stored value is the position
                // in held.fds, 1 to 4, which leaves -1 free to mean none.
                if ((p[i].revents & (POLLIN | POLLHUP)) && ::recv(p[i].fd, &b, 1, MSG_DONTWAIT) <= 0)
                    closed = 1 + i;
            }
        }
        QVERIFY2(closed > 0, qPrintable(QString::number(f.elapsed())));
        // Picks one of the four that was not seen to close: the second if the first was closed,
        // otherwise the first. A second request on it shows that making room did not cost the peer
        // its other connection.
        const int open = closed == 1 ? 2 : 1;
        QVERIFY(sendAll(held.fds.at(open), "GET / HTTP/1.1\r\nHost: x\r\n\r\n"));
        QVERIFY(readUntil(held.fds.at(open), "OK", 3000).endsWith("OK"));
    }

    void headsRefusedBeforeTheirBodies_data()
    {
        QTest::addColumn<QByteArray>("head");
        QTest::addColumn<QByteArray>("status");
        // No row carries a token, yet only the one with an acceptable length is answered 401. The
        // others get 400, 413 or 411, which pins the order of the checks: how the body is
        // announced is judged before who is asking.
        const QByteArray sql = "POST /SQLForm.aspx?LX=1 HTTP/1.1\r\nHost: x\r\n";
        QTest::newRow("no token, big body") << sql + "Content-Length: 1000000\r\n\r\n" << QByteArray(" 401 ");
        QTest::newRow("negative length") << sql + "Content-Length: -1\r\n\r\n" << QByteArray(" 400 ");
        // The number is larger than 64 bits can hold, so it must be refused as unreadable. Were it
        // to wrap round, it could pass for a small length.
        QTest::newRow("absurd length") << sql + "Content-Length: 99999999999999999999999\r\n\r\n"
                                       << QByteArray(" 400 ");
        // 314572800 is 300 MB (300 * 1024 * 1024), a well-formed length that is simply too large,
        // hence 413 and not 400.
        QTest::newRow("above the cap") << sql + "Content-Length: 314572800\r\n\r\n" << QByteArray(" 413 ");
        QTest::newRow("chunked") << sql + "Transfer-Encoding: chunked\r\n\r\n" << QByteArray(" 411 ");
    }
    void headsRefusedBeforeTheirBodies()
    {
        QFETCH(QByteArray, head);
        QFETCH(QByteArray, status);
        const int fd = rawConnect(m_servers->shopPort());
        QVERIFY(fd >= 0);
        Fds held{{fd}};
        QVERIFY(sendAll(fd, head));
        // The answer comes at once and the connection ends: no body was waited for.
        const QByteArray reply = readFor(fd, 3000);
        // The code is looked for with a space on each side, as it stands in the status line, so
        // the same digits inside a length or a date do not count.
        QVERIFY2(reply.startsWith("HTTP/1.1") && reply.contains(status), reply.constData());
        // The announced body was never read, so the connection cannot be used again: whatever the
        // client sent next would be taken for the start of a new request.
        QVERIFY(reply.contains("Connection: close"));
    }

    void longStatementStoppedWhileOthersRun()
    {
        CentralServer::Options o;
        // The limit is set short enough to wait for in real time; the measured run further down is
        // compared with this same 1500 ms.
        o.statementMs = 1500;
        CentralServer central(o);
        QString error;
        QVERIFY2(central.start(&error), qPrintable(error));
        central.withEngine([](tsql::Engine &e) {
            e.execNative(QStringLiteral("INSERT INTO ZkUsers(ID,MM,NC,LinkQbID) VALUES(20001,?1,'a',1)"),
                         {MD5Hex("pw")});
            e.execNative(QStringLiteral("INSERT INTO ZkQbServer(QbID,MUID,PubIP,Port) VALUES(1,20001,'127.0.0.1',80)"));
            // The 60 rows are there for the join: five copies of the table make 60^5, about 778
            // million, combinations, far more than can be counted in 1.5 s. With only a few rows
            // the join would finish and there would be nothing to stop.
            for (int i = 0; i < 60; ++i)
                e.execNative(QStringLiteral("INSERT INTO SoftVer(QbBS,Ver) VALUES('k','1')"));
        });
        const std::string cookie = sessionCookie(central.port(), "20001", "pw");
        QVERIFY(!cookie.empty());

        // No client sends a statement this long (the service refuses it), so it runs where every
        // client statement runs.
        std::atomic<bool> done{false};
        tsql::ExecResult join;
        qint64 joinMs = 0;
        // The worker writes its result and its time before it sets done, and the main thread reads
        // them only after join(), so the two need no lock of their own. Only done is read while
        // both run, which is why it alone is atomic.
        std::thread worker([&] {
            QElapsedTimer t;
            t.start();
            join = central.runClientSql(
                QStringLiteral("SELECT COUNT(*) FROM SoftVer A,SoftVer B,SoftVer C,SoftVer D,SoftVer E"), 20001);
            joinMs = t.elapsed();
            done = true;
        });
        // The relay's account lookups and the address page answer while the join runs.
        int answeredDuring = 0;
        while (!done) {
            QElapsedTimer t;
            t.start();
            const Reply ip =
                get(central.port(), QStringLiteral("UserLogin.aspx?FS=GETIP&ID=20001&MM=%1").arg(MD5Hex("pw")));
            QCOMPARE(QString::fromLatin1(ip.raw), QStringLiteral("OK,127.0.0.1"));
            QVERIFY(central.account(20001).has_value());
            QVERIFY2(t.elapsed() < 500 * slowBuildFactor(), qPrintable(QString::number(t.elapsed())));
            // An answer counts only if the join is still running after it came back. One that
            // arrived as the join ended proves nothing about the two running side by side.
            if (!done)
                ++answeredDuring;
        }
        worker.join();
        QVERIFY(answeredDuring > 0);
        QVERIFY(!join.ok);
        QVERIFY2(join.error.contains(StatementBudget::timeoutText()), qPrintable(join.error));
        // The limit plus 1.5 s of slack: the statement has to end soon after its time is up, not
        // merely at some point.
        QVERIFY2(joinMs < 1500 + 1500, qPrintable(QString::number(joinMs)));
    }

    // One clerk's long write beside another's one-row write: the short one is answered within
    // about a second, the long one is stopped with a clear answer and leaves nothing behind.
    void longWriteGivesWayToAShortOne_data()
    {
        QTest::addColumn<QString>("longPart");
        QTest::newRow("one heavy statement")
            << QStringLiteral("UPDATE ML_CK SET MC=MC WHERE ID IN (SELECT a.id FROM syscolumns a, syscolumns b, "
                              "syscolumns c, syscolumns d)");
        // Each pass of this loop is quick, so a limit that looked at single statements would never
        // stop it; the batch as a whole has to give way. Setting MC to itself alters no value but
        // still makes it a write.
        QTest::newRow("a loop of small statements")
            << QStringLiteral("DECLARE @i INT SET @i=0 WHILE @i<100000000 BEGIN UPDATE ML_CK SET MC=MC WHERE ID=%1 "
                              "SET @i=@i+1 END");
    }
    void longWriteGivesWayToAShortOne()
    {
        QFETCH(QString, longPart);
        const int port = m_servers->shopPort();
        QByteArray path;
        qint64 first = 0, second = 0;
        m_servers->shop().withEngine([&](tsql::Engine &e) {
            // The path of the database file is needed for the probe below, which opens the same
            // file through a connection of its own, outside the shop's engine.
            path = sqlite3_db_filename(e.handle(), "main");
            const tsql::ExecResult r = e.execNative(QStringLiteral("SELECT MIN(ID), MAX(ID) FROM ML_CK"));
            first = r.sets.value(0).rows.value(0).value(0).toLongLong();
            second = r.sets.value(0).rows.value(0).value(1).toLongLong();
        });
        // Two different rows are needed: the first receives the change that must be undone, the
        // second the short write that must stay. With a single row the two results could not be
        // told apart.
        QVERIFY(first > 0 && second > first);
        // Reads one field of one ML_CK row as text. The column name is put into the statement
        // because a name cannot be bound; the ID is bound. A missing row gives an empty string
        // through the chain of value(0) calls.
        auto column = [&](const char *name, qint64 id) {
            QString out;
            m_servers->shop().withEngine([&](tsql::Engine &e) {
                out = e.execNative(QStringLiteral("SELECT %1 FROM ML_CK WHERE ID=?1").arg(QLatin1String(name)), {id})
                          .sets.value(0)
                          .rows.value(0)
                          .value(0)
                          .toString();
            });
            return out;
        };
        const QString name = column("MC", first);

        // the long write's first statement changes a row: it must not stay
        const QString longSql = QStringLiteral("UPDATE ML_CK SET MC='half' WHERE ID=%1\n").arg(first) +
                                QString(longPart).replace(QLatin1String("%1"), QString::number(second));
        Reply longReply;
        // Runs under the clerk's token and relies on the branch right given in initTestCase.
        // Without it the statement would be refused at once and never hold the lock.
        std::thread clerk([&] {
            longReply = post(port, QStringLiteral("SQLForm.aspx?LX=3"), sealedNode({{"SQL", longSql}}), m_clerkToken,
                             false, 30);
        });
        // another program's try for the write lock fails once the long write holds it
        sqlite3 *probe = nullptr;
        QCOMPARE(sqlite3_open(path.constData(), &probe), SQLITE_OK);
        auto writerHeld = [probe] {
            // BEGIN IMMEDIATE asks for the write lock without changing anything. A fresh SQLite
            // connection has no busy time-out, so it fails straight away while another writer is
            // active.
            if (sqlite3_exec(probe, "BEGIN IMMEDIATE", nullptr, nullptr, nullptr) != SQLITE_OK)
                return true;
            // Gives the lock back at once when the probe did get it, or the probe itself would
            // keep the long write from starting.
            sqlite3_exec(probe, "ROLLBACK", nullptr, nullptr, nullptr);
            return false;
        };
        // Starting the short write any earlier would prove nothing, since it might simply run
        // before the long one had begun.
        QTRY_VERIFY_WITH_TIMEOUT(writerHeld(), 5000);
        sqlite3_close(probe);

        QElapsedTimer t;
        t.start();
        const Reply shortReply =
            post(port, QStringLiteral("SQLForm.aspx?LX=3"),
                 sealedNode({{"SQL", QStringLiteral("UPDATE ML_CK SET Phone='5550123' WHERE ID=%1").arg(second)}}),
                 m_adminToken, false, 30);
        // Taken before join(), so it measures the short write alone and not the time the other
        // thread needs to finish.
        const qint64 waited = t.elapsed();
        clerk.join();
        QCOMPARE(shortReply.status, 200);
        QVERIFY2(waited < 1500 * slowBuildFactor(), qPrintable(QString::number(waited)));
        QCOMPARE(longReply.status, 500);
        QCOMPARE(longReply.text, QStringLiteral("错误:") + StatementBudget::cutText());
        // The long text began by setting this field to 'half'. Finding the old name again shows
        // that the statements already done were rolled back along with the one that was cut.
        QCOMPARE(column("MC", first), name);
        QCOMPARE(column("Phone", second), QStringLiteral("5550123"));
    }

    void centralSqlLimitedToTheClientsStatements_data()
    {
        QTest::addColumn<QString>("lx");
        QTest::addColumn<QString>("sql");
        QTest::addColumn<bool>("withSession");
        QTest::addColumn<bool>("runs");
        const QString readPasswords = QStringLiteral("SELECT ID,MM FROM ZkUsers");
        QTest::newRow("passwords, no session") << "1" << readPasswords << false << false;
        QTest::newRow("passwords, session") << "1" << readPasswords << true << false;
        QTest::newRow("server password") << "2"
                                         << "SELECT PubPassword FROM ZkQbServer WHERE QbID=1" << true << false;
        QTest::newRow("every column") << "GetAnyRecList"
                                      << "SELECT * FROM ZkQbServer" << true << false;
        QTest::newRow("address rewrite") << "0"
                                         << "UPDATE ZkQbServer SET PubIP='6.6.6.6' WHERE QbID=1" << false << false;
        // The first statement has the shape of one the client really sends, so a check that looked
        // only at the start of the text would let the second through. The central shop's address
        // is compared after each row for this reason.
        QTest::newRow("two statements")
            << "2"
            << "SELECT Ver FROM SoftVer WHERE QbBS='a';UPDATE ZkQbServer SET PubIP='6.6.6.6'" << false << false;
        QTest::newRow("client's options") << "2"
                                          << "SELECT QbBBMannage FROM ZkQbServer WHERE QbID=1" << true << true;
        QTest::newRow("client's options, no session")
            << "2"
            << "SELECT QbBBMannage FROM ZkQbServer WHERE QbID=1" << false << false;
        // The doubled quote stands for one quote inside the literal. A name written this way is
        // still the client's own statement and has to run; ending the literal at the first quote
        // would refuse it.
        QTest::newRow("client's version") << "2"
                                          << "SELECT Ver FROM SoftVer WHERE QbBS='O''Neil'" << true << true;
        QTest::newRow("client's bindings") << "1"
                                           << "SELECT BDZTAndZYID,ID FROM ZkUsers WHERE LinkQbID=1" << true << true;
        // The same text as the row above but for the number: the session's account is not linked
        // to shop -1, so the value in the statement decides and not its shape alone.
        QTest::newRow("another shop's bindings")
            << "1"
            << "SELECT BDZTAndZYID,ID FROM ZkUsers WHERE LinkQbID=-1" << true << false;
        QTest::newRow("session, a messenger statement") << "2"
                                                        << "SELECT NC,BZ FROM ZkUsers WHERE ID=10001" << true << true;
    }
    void centralSqlLimitedToTheClientsStatements()
    {
        QFETCH(QString, lx);
        QFETCH(QString, sql);
        QFETCH(bool, withSession);
        QFETCH(bool, runs);
        const int port = m_servers->centralPort();
        httplib::Headers h;
        if (withSession)
            h.emplace("Cookie", sessionCookie(port, "10001", "123456"));
        // Each word reads its body in a form of its own: 0 takes the XML envelope, GetAnyRecList
        // the bare text behind a CRC, the remaining words a sealed node. A body in the wrong form
        // could be refused for that reason, and the row would pass without testing the statement.
        const QByteArray body = lx == QLatin1String("0")               ? recXml(sql)
                                : lx == QLatin1String("GetAnyRecList") ? AddCrcPrefix(Gbk::encode(sql))
                                                                       : sealedNode({{"SQL", sql}});
        httplib::Client cli("127.0.0.1", port);
        const Reply r = toReply(cli.Post(("/SQLForm.aspx?LX=" + lx).toStdString(), h, bytes(body), "text/plain"));
        // A sealed answer is the mark of a statement that ran; refusals come back unsealed. The
        // status alone would not do, because a request without a session is refused with 200 and
        // the words 已经过期, while one with a session gets 403.
        QCOMPARE(r.sealOk, runs);
        if (!runs && !withSession)
            QCOMPARE(QString::fromUtf8(r.raw), QStringLiteral("已经过期"));
        if (!runs) {
            QCOMPARE(r.status, withSession ? 403 : 200);
            // The demo account's password digest must not show up in a refusal in either letter
            // case, as hex digits can be written both ways.
            QVERIFY(!r.text.contains(MD5Hex("123456"), Qt::CaseInsensitive));
        }
        QCOMPARE(m_servers->central().shop(1)->pubIp, QStringLiteral("127.0.0.1"));
    }

    void messengerWordsKeepThePasswords_data()
    {
        QTest::addColumn<QString>("lx");
        QTest::addColumn<QString>("sql");
        QTest::addColumn<bool>("runs");
        QTest::newRow("digests") << "SeleSQL"
                                 << "SELECT ID,MM FROM ZkUsers" << false;
        QTest::newRow("every column") << "SeleSQL"
                                      << "SELECT * FROM ZkUsers WHERE ID=10001" << false;
        QTest::newRow("joined every column") << "SeleSQL"
                                             << "SELECT B.* FROM ZkQbMsg A INNER JOIN ZkUsers B ON 1=1" << false;
        QTest::newRow("server password") << "GetOneFieldValue"
                                         << "SELECT PubPassword FROM ZkQbServer WHERE QbID=1" << false;
        // Refused although the inner SELECT names only ID and NC: the star outside it is enough.
        // The count below is refused as well, though it returns no column of the table.
        QTest::newRow("named columns in a derived table")
            << "SeleSQL"
            << "SELECT TOP 1 * FROM (SELECT ID,NC FROM ZkUsers WHERE ID=10001) X" << false;
        QTest::newRow("address rewrite") << "SeleSQL"
                                         << "UPDATE ZkQbServer SET PubIP='6.6.6.6' WHERE QbID=1" << false;
        QTest::newRow("count") << "SeleSQL"
                               << "SELECT COUNT(*) FROM ZkUsers" << false;
        // The one row that runs: named columns, none of them the digest, of the account the
        // session belongs to. It also shows that the refusals above are not due to a bad cookie or
        // body.
        QTest::newRow("own value") << "GetOneFieldValue"
                                   << "SELECT NC,BZ FROM ZkUsers WHERE ID=10001" << true;
    }
    void messengerWordsKeepThePasswords()
    {
        QFETCH(QString, lx);
        QFETCH(QString, sql);
        QFETCH(bool, runs);
        const int port = m_servers->centralPort();
        // SeleSQL takes a sealed node and GetOneFieldValue the XML envelope, so the body follows
        // the word here too.
        const QByteArray body = lx == QLatin1String("SeleSQL") ? sealedNode({{"SQL", sql}}) : recXml(sql);
        httplib::Client cli("127.0.0.1", port);
        const Reply r =
            toReply(cli.Post(("/ClentForm.aspx?LX=" + lx).toStdString(),
                             {{"Cookie", sessionCookie(port, "10001", "123456")}}, bytes(body), "text/plain"));
        QCOMPARE(r.sealOk, runs);
        QVERIFY(!r.text.contains(MD5Hex("123456"), Qt::CaseInsensitive));
        QCOMPARE(m_servers->central().shop(1)->pubIp, QStringLiteral("127.0.0.1"));
    }

    void unreadRelayAnswersCloseTheConnection() { unreadAnswersCloseTheConnection<RelayServer>(); }

    void relayClosesSilentAndLoginlessConnections()
    {
        FakeClock clock;
        CentralServer central({});
        QVERIFY(central.open());
        RelayServer::Options o;
        o.loginTimeoutMs = 30000;
        o.sweepMs = 3600000; // swept by hand below
        RelayServer relay(central, o);
        QVERIFY(relay.start());
        const int idle = rawConnect(relay.port());
        const int partial = rawConnect(relay.port());
        Fds held{{idle, partial}};
        QVERIFY(sendAll(partial, heartbeat().left(20)));
        // Both connections must be known to the server before the clock moves. One accepted after
        // the advance would start its 30 s late and still be open at the last check.
        QTRY_COMPARE(relay.connectionCount(), 2);
        clock.advance(29000);
        relay.sweep();
        QCOMPARE(relay.connectionCount(), 2);
        // 29 s and then one more make exactly the 30 s of loginTimeoutMs, so the limit is pinned
        // from both sides: kept just below it, closed on reaching it. The 20 bytes sent by the
        // second connection buy it no extra time.
        clock.advance(1000);
        relay.sweep();
        QTRY_COMPARE(relay.connectionCount(), 0);
    }

    void sessionPortHasTheRelaysLimits()
    {
        FakeClock clock;
        CentralServer central({});
        QVERIFY(central.open());
        SessionServer::Options o;
        o.sweepMs = 3600000; // swept by hand below
        // Two connections are open already, so of the three opened next, two fit under the cap of
        // 4 and the last is turned away.
        o.maxPerPeer = 4;
        SessionServer session(central, o);
        QVERIFY(session.start());
        const int idle = rawConnect(session.port());
        const int partial = rawConnect(session.port());
        Fds held{{idle, partial}};
        QVERIFY(sendAll(partial, heartbeat().left(20)));
        QTRY_COMPARE(session.connectionCount(), 2);
        // a cap on the connections of one address
        const int more[] = {rawConnect(session.port()), rawConnect(session.port()), rawConnect(session.port())};
        held.fds << more[0] << more[1] << more[2];
        QTRY_COMPARE(session.connectionCount(), 4);
        QVERIFY(readFor(more[2], 2000).size() <= 37); // closed at once, at most the ready notice
        ::close(more[0]);
        ::close(more[1]);
        // The closed descriptors are taken off the list at once, because the system may give the
        // same numbers to later connections, which a second close would then hit.
        held.fds.removeAll(more[0]);
        held.fds.removeAll(more[1]);
        QTRY_COMPARE(session.connectionCount(), 2);
        // no login and half a header: closed after a minute, not before
        clock.advance(59000);
        session.sweep();
        QCOMPARE(session.connectionCount(), 2);
        clock.advance(1000);
        session.sweep();
        QTRY_COMPARE(session.connectionCount(), 0);
    }

    // Follows one login through the stages of silence. The probe goes out 60 s after the login; at
    // 179 s (60 + 119) the user is still online, and at 180 s the connection is closed, which is
    // 120 s after the probe went unanswered.
    void sessionProbesAndClosesSilentLogins()
    {
        FakeClock clock;
        Standin::Options so;
        so.demo = true;
        Standin::Servers servers(so);
        QVERIFY(servers.start());
        SessionServer::Options o;
        o.sweepMs = 3600000;
        SessionServer session(servers.central(), o);
        QVERIFY(session.start());
        const int fd = rawConnect(session.port());
        Fds held{{fd}};
        TNetHead login;
        login.Cmd = 1;
        const QByteArray body = Gbk::encode(QStringLiteral("<UseLX>1</UseLX><UseName>10002</UseName><PassWord>%1"
                                                           "</PassWord><IsHide>1</IsHide><SFYZ>9</SFYZ>")
                                                .arg(MD5Hex(QByteArray("123456"))));
        QVERIFY(sendAll(fd, BuildNetMessage(login, body)));
        QTRY_COMPARE(session.onlineCount(10002), 1);
        // Reads away what the server sends on a login, so that the later read holds the probe and
        // not these first messages.
        readFor(fd, 200);
        // Silent for a minute: the running server probes by itself, on the clock seam.
        clock.advance(60000);
        session.sweep();
        const QByteArray probe = readFor(fd, 1000);
        QVERIFY(probe.size() >= TNetHead::Size);
        // Looks at the last TNetHead::Size bytes of what arrived. A heartbeat has no body, so if
        // it came last those bytes are its header, whatever other messages came before it.
        QCOMPARE(int(TNetHead::fromBytes(probe.constData() + probe.size() - TNetHead::Size).Cmd),
                 int(Relay::cmdHeartbeat));
        clock.advance(119000);
        session.sweep();
        QCOMPARE(session.onlineCount(10002), 1);
        clock.advance(1000);
        session.sweep();
        QTRY_COMPARE(session.connectionCount(), 0);
    }

    void unreadSessionAnswersCloseTheConnection() { unreadAnswersCloseTheConnection<SessionServer>(); }

    void shopTokensExpireAndAreCapped()
    {
        FakeClock clock;
        ShopServer::Options o;
        o.serverPassword = QStringLiteral("777");
        // The numbers work together: a token used within the last 60 s is in use, 4 is the usual
        // number per staff member, 6 the most that tokens in use can stretch it to, and an hour
        // without use ends a token. The steps below advance the clock to just short of these
        // bounds or right onto them.
        o.tokenIdleMs = 3600000;
        o.tokensPerStaff = 4;
        o.tokenInUseMs = 60000;
        o.tokensPerStaffMax = 6;
        ShopServer shop(o);
        QVERIFY(shop.start());
        shop.withEngine([](tsql::Engine &e) {
            e.execNative(QStringLiteral("INSERT INTO RY_ZiYuan(ID,PID,IsMJ,XM,OUTQY,GLJB) VALUES(1,0,1,'a',0,2)"));
        });
        const QString password = ShopServer::staffPassword(o.serverPassword, 1);
        // Sends a harmless request with the token and returns the status: 200 while the token
        // lives, 401 once it is gone. Asking also counts as a use and renews the token, so a probe
        // in the wrong place changes what the later lines find.
        auto probe = [&](const QString &token) {
            return post(shop.port(), QStringLiteral("SQLForm.aspx?LX=47"), {}, token).status;
        };
        // Clients that never say goodbye: one staff member keeps his latest few tokens.
        QStringList tokens;
        for (int i = 0; i < 10; ++i) {
            tokens << shopLogin(shop.port(), 1, password).value(1);
            clock.advance(60000);
        }
        // Each login came 60 s after the one before, so the older tokens were out of use when the
        // next was made and could be dropped. Of the ten, numbers 6 to 9 are left.
        QCOMPARE(shop.tokenCount(), 4);
        QCOMPARE(probe(tokens.first()), 401);
        QCOMPARE(probe(tokens.last()), 200);
        // Tokens in use are never taken from their clients: the cap gives way up to its bound,
        // and a login beyond that hears busy.
        const QList<int> used = {6, 7, 8, 9};
        for (int i : used)
            QCOMPARE(probe(tokens.at(i)), 200);
        const QString fifth = shopLogin(shop.port(), 1, password).value(1);
        const QString sixth = shopLogin(shop.port(), 1, password).value(1);
        QVERIFY(!fifth.isEmpty() && !sixth.isEmpty());
        // The four just probed and the two new ones are all in use, which makes the 6 allowed. A
        // seventh login therefore fails with 0 and the busy text, and no client loses its token to
        // it.
        const QStringList refused = shopLogin(shop.port(), 1, password);
        QCOMPARE(refused.value(0), QStringLiteral("0"));
        QCOMPARE(refused.value(1), QStringLiteral("服务器忙,请稍后再试"));
        for (int i : used)
            QCOMPARE(probe(tokens.at(i)), 200);
        // A running client's liveness probe keeps its token in use; the idlest of the others go.
        for (int s = 0; s < 10; ++s) {
            clock.advance(6000);
            QCOMPARE(get(shop.port(), QStringLiteral("SQLForm.aspx?LX=110"), tokens.at(6)).text,
                     QStringLiteral("LinkIsOK"));
        }
        // Ten steps of 6 s make 60 s, in which only token 6 was used. The other five have fallen
        // out of use, so this login is let in and brings the number back from 6 to 4: token 6, the
        // new one and two of the others.
        QVERIFY(!shopLogin(shop.port(), 1, password).value(1).isEmpty());
        QCOMPARE(probe(tokens.at(6)), 200);
        QCOMPARE(probe(tokens.at(7)), 401);
        QCOMPARE(shop.tokenCount(), 4);
        // A token in use stays; one left idle past its time is gone, and the sweep forgets it.
        clock.advance(3599000);
        QCOMPARE(probe(tokens.at(6)), 200);
        clock.advance(3599000);
        // 3599 s is just within the hour, and the probe before it started the hour afresh. Token 6
        // thus lives through 7198 s in two halves, while token 9, not used in that time, is
        // refused.
        QCOMPARE(probe(tokens.at(6)), 200);
        QCOMPARE(probe(tokens.at(9)), 401);
        shop.sweep();
        QCOMPARE(shop.tokenCount(), 1);
    }

    void restoreCappedBeforeBuffering()
    {
        ShopServer::Options o;
        // The 1 MB cap is chosen to fit the parts of 400 KB below: two come to 800 KB and pass, a
        // third would make 1200 KB and must be refused.
        o.maxRestore = 1024 * 1024;
        o.serverPassword = QStringLiteral("777");
        ShopServer shop(o);
        QVERIFY(shop.start());
        shop.withEngine([](tsql::Engine &e) {
            e.execNative(QStringLiteral("INSERT INTO RY_ZiYuan(ID,PID,IsMJ,XM,OUTQY,GLJB) VALUES(1,0,1,'a',0,2)"));
        });
        const QString token = shopLogin(shop.port(), 1, ShopServer::staffPassword(QStringLiteral("777"), 1)).value(1);
        QVERIFY(!token.isEmpty());
        // 300 MB announced: refused on the head.
        const int fd = rawConnect(shop.port());
        Fds held{{fd}};
        QVERIFY(sendAll(fd, "POST /SQLForm.aspx?LX=102&JTM=11&MD5M=0 HTTP/1.1\r\nHost: x\r\nAccept: " +
                                token.toLatin1() + "\r\nContent-Length: 314572800\r\n\r\n"));
        QVERIFY(readFor(fd, 3000).contains(" 413 "));
        // Parts beyond the total cap: the part that would pass it is refused and the restore dropped.
        const QByteArray part(400 * 1024, 'x');
        QCOMPARE(post(shop.port(), QStringLiteral("SQLForm.aspx?LX=102&JTM=10"), part, token).text,
                 QStringLiteral("成功一段"));
        QCOMPARE(post(shop.port(), QStringLiteral("SQLForm.aspx?LX=102&JTM=00"), part, token).text,
                 QStringLiteral("成功一段"));
        QCOMPARE(post(shop.port(), QStringLiteral("SQLForm.aspx?LX=102&JTM=00"), part, token).status, 413);
        // The last part arrives after the restore was dropped, so it has nothing to complete and
        // is answered as out of order. Had the first two parts been kept, this one could have
        // finished a restore with a piece missing.
        QCOMPARE(post(shop.port(), QStringLiteral("SQLForm.aspx?LX=102&JTM=01"), part, token).text,
                 QStringLiteral("错误:还原顺序错误"));
    }

    void backupNeedsTheRights()
    {
        const int port = m_servers->shopPort();
        QCOMPARE(post(port, QStringLiteral("SQLForm.aspx?LX=100"), {}, m_clerkToken).status, 403);
        QCOMPARE(post(port, QStringLiteral("SQLForm.aspx?LX=101"), {}, m_clerkToken).status, 403);
        QCOMPARE(post(port, QStringLiteral("SQLForm.aspx?LX=102&JTM=11"), "x", m_clerkToken).status, 403);
        // Granted "备份" (right 42, first sub-right) but not "恢复".
        QByteArray rights(256, '\0');
        // Right n is byte n - 1 of the set and its first sub-right is the top bit, so right 42 is
        // index 41 with 0x80. The remaining bytes are zero, so the set grants the clerk nothing
        // else.
        rights[41] = char(0x80);
        httplib::Client cli("127.0.0.1", port);
        auto set = cli.Post("/SQLForm.aspx?LX=6&ID=3", {{"Accept", m_adminToken.toStdString()}}, bytes(rights),
                            "application/octet-stream");
        QVERIFY(set && set->status == 200);
        QVERIFY(post(port, QStringLiteral("SQLForm.aspx?LX=100"), {}, m_clerkToken)
                    .text.startsWith(QStringLiteral("已成功备份,")));
        // The clerk can now make a backup but still not restore one: the two are separate
        // sub-rights, and being given the first must not bring the second.
        QCOMPARE(post(port, QStringLiteral("SQLForm.aspx?LX=102&JTM=11"), "x", m_clerkToken).status, 403);
        QVERIFY(post(port, QStringLiteral("SQLForm.aspx?LX=100"), {}, m_adminToken)
                    .text.startsWith(QStringLiteral("已成功备份,")));
    }

    void shopLoginLocksAfterWrongPasswords()
    {
        FakeClock clock;
        // Uses the third demo login, so the wrong tries counted here are not held against the
        // administrator or the clerk whose logins other slots need.
        const Standin::DemoLogin clerk = m_servers->demoLogins().at(2);
        const int port = m_servers->shopPort();
        for (int i = 0; i < 5; ++i)
            QCOMPARE(shopLogin(port, clerk.staffId, QStringLiteral("000000")).value(0), QStringLiteral("0"));
        // The sixth try from that address is refused even with the right password, until its wait
        // has passed.
        const QStringList locked = shopLogin(port, clerk.staffId, clerk.serverPassword);
        QCOMPARE(locked.value(0), QStringLiteral("0"));
        QCOMPARE(locked.value(1), QStringLiteral("密码错误次数过多,请稍后再试"));
        // Moving the clock by exactly the first wait shows that the lock ends by itself and that
        // the try refused while it lasted did not lengthen it.
        clock.advance(LoginRules::FirstWaitMs);
        QCOMPARE(shopLogin(port, clerk.staffId, clerk.serverPassword).value(0), QStringLiteral("1"));
    }

    // A flood from many addresses: unknown staff numbers by the thousand and wrong passwords for
    // the administrator. The addresses that failed still wait (their counts are not pushed out),
    // while the administrator from his own address, and clerks from the flooding address, are let
    // in at once. His password is 64 bits, not six digits.
    void shopLockSurvivesAFlood()
    {
        FakeClock clock;
        const QList<Standin::DemoLogin> logins = m_servers->demoLogins();
        const Standin::DemoLogin admin = logins.at(0), clerk = logins.at(1);
        QCOMPARE(admin.serverPassword.size(), 20);
        QVERIFY(std::all_of(admin.serverPassword.cbegin(), admin.serverPassword.cend(),
                            [](QChar c) { return c.isDigit(); }));
        const int port = m_servers->shopPort();
        constexpr int addresses = 32;
        for (int a = 0; a < addresses; ++a) {
            const auto cli = clientFrom(port, 10 + a);
            // Each address makes 136 logins, 4352 over the 32 addresses. Sending them over one
            // kept connection saves opening a new one for every try.
            cli->set_keep_alive(true);
            auto login = [&cli](int staff, const QString &password) {
                const std::string auth =
                    QByteArray(QByteArray::number(staff) + ':' + password.toLatin1()).toBase64().toStdString();
                const auto r = cli->Get("/login?ZTH=1&RID=1", {{"Authorization", "Basic " + auth}});
                return r ? Gbk::decode(QByteArray::fromStdString(r->body)).split(QChar(31)) : QStringList();
            };
            for (int i = 0; i < 128; ++i)
                QCOMPARE(login(100000 + a * 128 + i, QStringLiteral("123456")).value(0), QStringLiteral("0"));
            // Eight wrong tries are more than the five that bring on a wait, so after this loop
            // each of the 32 addresses is waiting on the administrator's account. The clock stands
            // still meanwhile, so no wait runs out during the flood.
            for (int i = 0; i < 8; ++i)
                QCOMPARE(login(admin.staffId, QStringLiteral("123456")).value(0), QStringLiteral("0"));
        }
        QCOMPARE(shopLogin(port, admin.staffId, admin.serverPassword, 1).value(0), QStringLiteral("1"));
        // Address 10 is one of those that flooded, but it never failed on this clerk's account.
        // Counts belong to an account together with an address, so neither the address nor the
        // account is shut out as a whole.
        QCOMPARE(shopLogin(port, clerk.staffId, clerk.serverPassword, 10).value(0), QStringLiteral("1"));
        for (int a = 0; a < addresses; ++a)
            QCOMPARE(shopLogin(port, admin.staffId, admin.serverPassword, 10 + a).value(1),
                     QStringLiteral("密码错误次数过多,请稍后再试"));
        // Within a minute each is let in again.
        clock.advance(60 * 1000);
        QCOMPARE(shopLogin(port, admin.staffId, admin.serverPassword, 10).value(0), QStringLiteral("1"));
    }

    // The rules themselves, on the clock seam: how many guesses at one account are checked a
    // minute while addresses try every second, and whether the real user's right password from an
    // address of his own is let in at every moment.
    void guessingStaysSlowAndNoOneIsKeptOut_data()
    {
        QTest::addColumn<int>("addresses");
        QTest::addColumn<int>("firstMinute"); // checked guesses at most
        QTest::addColumn<int>("laterMinutes");
        // The account's free tries, then one per address and wait.
        QTest::newRow("one address") << 1 << 6 << 1;
        // Five free tries for the account and then one for each of the 40 addresses make 45. In
        // later minutes an address gets one checked try per 60 s wait, which stays within the same
        // 45.
        QTest::newRow("forty addresses") << 40 << 45 << 45;
    }
    void guessingStaysSlowAndNoOneIsKeptOut()
    {
        QFETCH(int, addresses);
        QFETCH(int, firstMinute);
        QFETCH(int, laterMinutes);
        FakeClock clock;
        LoginRules rules(5, 60);
        QList<int> checked(10, 0);
        for (int second = 0; second < 600; ++second) {
            for (int a = 0; a < addresses; ++a) {
                const QString peer = QStringLiteral("10.0.0.%1").arg(a);
                // Asked just before judge() with the same account and peer: no wait means that the
                // guess which follows is really checked. Guesses made during a wait are refused
                // unseen and are not counted.
                if (rules.waitMs(10001, peer) == 0)
                    ++checked[second / 60];
                QVERIFY(rules.judge(10001, true, false, peer) != LoginRules::Accepted);
            }
            // Made in each of the 600 seconds, after that second's wrong guesses at the same
            // account. A single refusal would mean that others' failures can keep the user out.
            QCOMPARE(rules.judge(10001, true, true, QStringLiteral("192.168.1.7")), LoginRules::Accepted);
            clock.advance(1000);
        }
        QVERIFY2(checked.first() <= firstMinute, qPrintable(QString::number(checked.first())));
        for (int m = 1; m < checked.size(); ++m)
            QVERIFY2(checked.at(m) <= laterMinutes, qPrintable(QString::number(checked.at(m))));
        // A failing address waits at most a minute; then its right password is let in.
        clock.advance(60 * 1000);
        QCOMPARE(rules.judge(10001, true, true, QStringLiteral("10.0.0.0")), LoginRules::Accepted);
    }

    // A table of counts grown full by wrong tries at many accounts from many addresses: an account
    // that has had its wrong tries this minute still lets its right password in from an address
    // that has not been failing, and the table forgets its oldest counts, not the newest.
    void fullTableKeepsNoOneOut()
    {
        FakeClock clock;
        LoginRules rules(5, 60);
        auto peer = [](int n) { return QStringLiteral("10.%1.%2.%3").arg(n >> 16).arg((n >> 8) & 255).arg(n & 255); };
        // the oldest count: an address that made 20001 wait
        for (int i = 0; i < 5; ++i)
            rules.judge(20001, true, false, QStringLiteral("192.168.0.9"));
        QVERIFY(rules.waitMs(20001, QStringLiteral("192.168.0.9")) > 0);
        // Each n has an address of its own, so this makes MaxPairs different pairs of account and
        // address, enough to fill the table by themselves. The clock is not advanced in this test,
        // so a count that disappears was pushed out and did not expire.
        for (int n = 0; n < LoginRules::MaxPairs; ++n)
            QVERIFY(rules.judge(30000 + n % 64, true, false, peer(n)) != LoginRules::Accepted);
        // 10001 guessed at from one address, then once from each of a few more: all of them wait
        for (int i = 0; i < 5; ++i)
            QVERIFY(rules.judge(10001, true, false, QStringLiteral("172.16.0.1")) != LoginRules::Accepted);
        for (int a = 1; a <= 8; ++a) {
            const QString guesser = QStringLiteral("172.16.0.%1").arg(a);
            // The first address has had its five tries above. For the others one wrong try is
            // enough to be locked, because the account's free tries for this minute are already
            // spent.
            if (a > 1)
                QCOMPARE(rules.judge(10001, true, false, guesser), LoginRules::Locked);
            QVERIFY(rules.waitMs(10001, guesser) > 0);
        }
        QCOMPARE(rules.judge(10001, true, true, QStringLiteral("127.0.0.1")), LoginRules::Accepted);
        QCOMPARE(rules.judge(10001, true, true, QStringLiteral("192.168.1.7")), LoginRules::Accepted);
        // The right password is refused from an address that failed only once. This is the other
        // side of the two lines above: what decides is whether the address itself has failed on
        // this account.
        QCOMPARE(rules.judge(10001, true, true, QStringLiteral("172.16.0.8")), LoginRules::Locked);
        // the oldest count is forgotten, the newest kept
        QCOMPARE(rules.waitMs(20001, QStringLiteral("192.168.0.9")), qint64(0));
        QCOMPARE(rules.judge(20001, true, true, QStringLiteral("192.168.0.9")), LoginRules::Accepted);
        // The last pair put in by the filling loop is still waiting, though the pairs of 10001
        // came after it: room was made at the old end of the table.
        QVERIFY(rules.waitMs(30000 + (LoginRules::MaxPairs - 1) % 64, peer(LoginRules::MaxPairs - 1)) > 0);
    }
};

QUELBO_TEST_MAIN_GUILESS(TestHardening)
#include "test_hardening.moc"
