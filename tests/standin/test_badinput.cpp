// The stand-ins refuse bad input with a clear answer or a closed connection and keep serving;
// a request that fails leaves nothing half-written.
#include "centralserver.h"
#include "relayserver.h"
#include "shopserver.h"
#include "standin.h"
#include "standintestutil.h"
#include "zknetconst.h"

#include "testmain.h"
#include <QTcpSocket>
#include <QTest>
#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

using namespace StandinTest;

namespace {

// Sends raw bytes, ends the sending side, and returns the status of the reply, or 0 when the
// connection closed without one.
int rawStatus(int port, const QByteArray &bytes)
{
    // A plain socket sends the bytes exactly as given, including request lines that an HTTP client
    // library would refuse to build.
    const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_port = htons(quint16(port));
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (::connect(fd, reinterpret_cast<sockaddr *>(&addr), sizeof addr) != 0) {
        ::close(fd);
        // A failed connect gives -1 and not 0, because rawHttp accepts 0 as a closed connection
        // for the error rows; a server that no longer listens must fail there.
        return -1;
    }
    // The limit applies to each recv, so a server that keeps the connection open without sending
    // cannot hang the test run.
    timeval tv{10, 0};
    ::setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &tv, sizeof tv);
    // The server may refuse and close before it has taken all the bytes, so the result of send is
    // not checked, and MSG_NOSIGNAL keeps a write to a closed connection from ending the process
    // with SIGPIPE. The shutdown that follows gives the server an end of input, while the reply
    // can still be read.
    [[maybe_unused]] const ssize_t sent = ::send(fd, bytes.constData(), size_t(bytes.size()), MSG_NOSIGNAL);
    ::shutdown(fd, SHUT_WR);
    QByteArray reply;
    char buf[4096];
    ssize_t n;
    while ((n = ::recv(fd, buf, sizeof buf, 0)) > 0)
        reply.append(buf, n);
    ::close(fd);
    if (!reply.startsWith("HTTP/1."))
        return 0;
    // In "HTTP/1.1 400 Bad Request" the first nine characters are "HTTP/1.1 ", so the three from
    // index 9 are "400".
    return reply.mid(9, 3).toInt();
}

// Builds a well-formed request around a body that may be bad. Each header passed in must end with
// its own CRLF, since Content-Length follows directly. The length is taken from the body, so an
// empty one sends 0. "Connection: close" asks the server to hang up after the reply, which ends
// the read loop of rawStatus.
QByteArray request(const QByteArray &line, const QByteArray &body = {}, const QByteArray &headers = {})
{
    return line + "\r\nHost: 127.0.0.1\r\nConnection: close\r\n" + headers +
           "Content-Length: " + QByteArray::number(body.size()) + "\r\n\r\n" + body;
}

} // namespace

// One demo shop, started in initTestCase, serves all the tests here. Each data row sends one bad
// input and then calls stillServing on the same servers, so damage done by one row shows at that
// row.
class TestBadInput : public QObject
{
    Q_OBJECT
    std::unique_ptr<Standin::Servers> m_servers;
    // Session token of the first demo login. The raw requests carry it in their Accept header.
    QString m_token;

    // Counts through the shop's own SQL page and not in its database directly, so a number also
    // proves that token, seal and engine still work. A reply whose seal does not hold gives -1,
    // which no table can have as its count.
    qint64 count(const QString &table)
    {
        const Reply r = post(m_servers->shopPort(), QStringLiteral("SQLForm.aspx?LX=8"),
                             sealedNode({{"SQL", QStringLiteral("SELECT COUNT(*) N FROM ") + table}}), m_token);
        TQORNode n;
        n.SetText(r.text);
        return r.sealOk ? n.GetValueAt(0).toLongLong() : -1;
    }
    void stillServing()
    {
        QCOMPARE(get(m_servers->shopPort(), QStringLiteral("SQLForm.aspx?LX=110")).raw, QByteArray("LinkIsOK"));
        // The demo shop has two rows in ML_CK. The two bad-seal rows try to insert a third, so had
        // either statement run, this would read 3.
        QCOMPARE(count(QStringLiteral("ML_CK")), 2);
        // A caller without a session cookie is told that it has expired; here that is the normal
        // answer of a working central service.
        QCOMPARE(get(m_servers->centralPort(), QStringLiteral("ClentForm.aspx?LX=Authenticated"), {}, true).text,
                 QStringLiteral("已经过期"));
    }

private slots:
    void initTestCase()
    {
        Standin::Options o;
        o.demo = true;
        m_servers = std::make_unique<Standin::Servers>(o);
        QString error;
        QVERIFY2(m_servers->start(&error), qPrintable(error));
        const Standin::DemoLogin l = m_servers->demoLogins().first();
        // The token is the second entry of the login's answer. value(1) gives an empty text if the
        // entry is not there, which the next check reports.
        m_token = shopLogin(m_servers->shopPort(), l.staffId, l.serverPassword).value(1);
        QVERIFY(!m_token.isEmpty());
    }
    void cleanupTestCase() { m_servers.reset(); }

    void rawHttp_data()
    {
        QTest::addColumn<bool>("central");
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<int>("status"); // 0: closed without reply is also fine when expected is 0
        const QByteArray token = "Accept: " + m_token.toLatin1() + "\r\n";
        // Only the header is sent and no body follows, so the 413 has to come from the announced
        // length alone.
        const QByteArray bigLength = "POST /SQLForm.aspx?LX=1 HTTP/1.1\r\nHost: x\r\nAccept: " + m_token.toLatin1() +
                                     "\r\nContent-Length: 900000000\r\n\r\n";
        // The space after \xff ends the hex escape, so the text after it stays text.
        QTest::newRow("garbage") << false << QByteArray("\x01\x02\xff hello\r\n\r\n") << 400;
        QTest::newRow("no version") << false << QByteArray("GET\r\n\r\n") << 400;
        QTest::newRow("oversize body") << false << bigLength << 413;
        // Eight zeros stand where the seal of the statement belongs.
        QTest::newRow("bad seal") << false
                                  << request("POST /SQLForm.aspx?LX=30 HTTP/1.1",
                                             "00000000INSERT INTO ML_CK(MC) VALUES('x')", token)
                                  << 400;
        QTest::newRow("lower-case seal") << false
                                         << request(
                                                "POST /SQLForm.aspx?LX=30 HTTP/1.1",
                                                AddCrcPrefix(QByteArray("INSERT INTO ML_CK(MC) VALUES('x')")).toLower(),
                                                token)
                                         << 400;
        QTest::newRow("no body") << false << request("POST /SQLForm.aspx?LX=1 HTTP/1.1", {}, token) << 400;
        QTest::newRow("unknown code") << false << request("POST /SQLForm.aspx?LX=999 HTTP/1.1", {}, token) << 400;
        // a stock-take without its header: refused by a sealed error the form shows
        QTest::newRow("stock-take") << false
                                    << request("POST /SQLForm.aspx?LX=76 HTTP/1.1", AddCrcPrefix(QByteArray("<root/>")),
                                               token)
                                    << 200;
        QTest::newRow("unknown page") << false << request("GET /Other.aspx HTTP/1.1") << 404;
        // The seal is right here, so the refusal comes from reading the text behind it.
        QTest::newRow("broken escape") << false
                                       << request("POST /SQLForm.aspx?LX=1 HTTP/1.1",
                                                  AddCrcPrefix(QByteArray("{SQL}!ZZZZ{/SQL}")), token)
                                       << 400;
        // Well sealed and well formed as a request: the statement itself fails in the engine,
        // hence 500 where the malformed requests get 400.
        QTest::newRow("not the dialect") << false
                                         << request("POST /SQLForm.aspx?LX=30 HTTP/1.1",
                                                    AddCrcPrefix(QByteArray("SELEC * FORM nowhere")), token)
                                         << 500;
        // one clerk's statement must not end every server of the process
        QTest::newRow("ten thousand brackets")
            << false
            << request("POST /SQLForm.aspx?LX=1 HTTP/1.1",
                       sealedNode({{"SQL", QStringLiteral("SELECT %1 1 %2")
                                               .arg(QStringLiteral("(").repeated(10000),
                                                    QStringLiteral(")").repeated(10000))}}),
                       token)
            << 500;
        QTest::newRow("broken rows xml") << false
                                         << request("POST /SQLForm.aspx?LX=74&FX=&PGUID=ML_HYGS&KEY=ID HTTP/1.1",
                                                    AddCrcPrefix(
                                                        QByteArray("<?xml version=\"1.0\"?><root><REC><ID>1</REC>")),
                                                    token)
                                         << 400;
        // The rows are sound XML, unlike in the row above, and PGUID carries the table name; the
        // text after the semicolon is what must be refused.
        QTest::newRow("table name injected")
            << false
            << request("POST /SQLForm.aspx?LX=74&FX=&PGUID=ML_HYGS;DROP&KEY=ID HTTP/1.1",
                       AddCrcPrefix(QByteArray("<root><REC><ID>1</ID></REC></root>")), token)
            << 400;
        QTest::newRow("central broken xml")
            << true << request("POST /SQLForm.aspx?LX=0 HTTP/1.1", AddCrcPrefix(QByteArray("<root><REC><SQL>x</SQL>")))
            << 400;
        QTest::newRow("central bad seal")
            << true << request("POST /SQLForm.aspx?LX=1 HTTP/1.1", "ABCDEFGH{SQL}x{/SQL}") << 400;
        QTest::newRow("central unknown word") << true << request("GET /SQLForm.aspx?LX=Nothing HTTP/1.1") << 400;
    }

    void rawHttp()
    {
        QFETCH(bool, central);
        QFETCH(QByteArray, bytes);
        QFETCH(int, status);
        const int got = rawStatus(central ? m_servers->centralPort() : m_servers->shopPort(), bytes);
        // A server may drop a bad request without an answer, so 0 passes for rows expecting 400 or
        // more. The stock-take row expects 200 and needs exactly that, and -1 passes for none.
        QVERIFY2(got == status || (status >= 400 && got == 0), qPrintable(QStringLiteral("status %1").arg(got)));
        stillServing();
    }

    // The first INSERT is valid and the second names a table that does not exist. The count
    // afterwards shows that the first was taken back together with the failed one.
    void failedBatchLeavesNothing()
    {
        const qint64 before = count(QStringLiteral("ML_KM"));
        const Reply r = post(m_servers->shopPort(), QStringLiteral("SQLForm.aspx?LX=30"),
                             AddCrcPrefix(Gbk::encode(QStringLiteral("INSERT INTO ML_KM(MC) VALUES('a');"
                                                                     "INSERT INTO NoSuchTable(X) VALUES(1)"))),
                             m_token);
        QCOMPARE(r.status, 500);
        QVERIFY(!r.sealOk);
        QCOMPARE(count(QStringLiteral("ML_KM")), before);
    }

    void relayGarbage_data()
    {
        QTest::addColumn<QByteArray>("bytes");
        TNetHead h;
        h.Cmd = 1;
        QByteArray badCheck = BuildNetMessage(h, "<UseName>1</UseName>");
        // XOR with a value other than 0 always changes the byte, whatever the check word happens
        // to be.
        badCheck[0] = char(badCheck[0] ^ 0x55);
        TNetHead big;
        big.Cmd = 1;
        big.BodyLen = 60000; // longer than any relay message
        // Computed after BodyLen is set, so the header's own check holds and only the length is
        // left to refuse.
        big.Check = CalcHeadCheck(big);
        TNetHead crc;
        crc.Cmd = 1;
        QByteArray badBody = BuildNetMessage(crc, "<UseName>1</UseName>");
        // The header stays as built and only the end of the body changes, so it is the body's
        // checksum that no longer fits.
        badBody[badBody.size() - 1] = 'X';
        // Both checks hold for this message; only its content is not what the relay can read.
        QByteArray notNodes = BuildNetMessage(crc, "no tags here");
        QTest::newRow("garbage") << QByteArray(80, '\x7f');
        QTest::newRow("bad check word") << badCheck;
        QTest::newRow("oversize body") << big.toBytes();
        QTest::newRow("body crc") << badBody;
        QTest::newRow("not a node list") << notNodes;
    }

    void relayGarbage()
    {
        QFETCH(QByteArray, bytes);
        QTcpSocket s;
        s.connectToHost(QHostAddress::LocalHost, quint16(m_servers->relayPort()));
        QVERIFY(s.waitForConnected(5000));
        // The relay speaks first. Its greeting is read away before the bad bytes go out, so the
        // disconnect awaited below is the answer to them.
        QVERIFY(s.waitForReadyRead(5000)); // "ready"
        s.readAll();
        s.write(bytes);
        QVERIFY(s.waitForDisconnected(5000));
        // A truncated header just waits; the relay serves the next connection.
        QTcpSocket half;
        half.connectToHost(QHostAddress::LocalHost, quint16(m_servers->relayPort()));
        QVERIFY(half.waitForConnected(5000));
        half.write(QByteArray(20, '\0'));
        // Opened while the half-sent connection still exists, so a relay that waited on that one
        // alone would never greet this one.
        QTcpSocket next;
        next.connectToHost(QHostAddress::LocalHost, quint16(m_servers->relayPort()));
        QVERIFY(next.waitForConnected(5000));
        QVERIFY(next.waitForReadyRead(5000));
        TNetReader reader;
        const QList<TNetMessage> m = reader.feed(next.readAll());
        QVERIFY(!m.isEmpty());
        // The greeting arrives as a complete message that the reader can parse, with command 39.
        QCOMPARE(int(m.first().Head.Cmd), 39);
        stillServing();
    }
};

QUELBO_TEST_MAIN_GUILESS(TestBadInput)
#include "test_badinput.moc"
