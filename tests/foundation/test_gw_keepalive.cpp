// The gateway keeps a thread's connections between requests: reused while the server keeps
// them, never a reason for a failed, hung or repeated request when the server went away (a new
// one on the same port included), and closed when their thread ends.
#include "test_gw_fakeserver.h"

#include "httpcomm.h"

#include "testmain.h"
#include <QTest>
#include <QThread>

namespace {

FakeResponse echo(const FakeRequest &r)
{
    FakeResponse out;
    out.body = r.method + ' ' + r.body;
    return out;
}

QString urlOf(const FakeHttpServer &s, const char *path)
{
    return QStringLiteral("http://127.0.0.1:%1/%2").arg(s.port()).arg(QLatin1String(path));
}

} // namespace

class TestGwKeepAlive : public QObject
{
    Q_OBJECT

private slots:
    void keptConnectionServesTheNextRequests()
    {
        FakeHttpServer server(echo, 0, FakeHttpServer::Conn::KeepAlive);
        THttpClient c;
        for (int i = 0; i < 3; ++i) {
            const THttpResult get = c.Get(urlOf(server, "a"));
            QVERIFY2(get.Ok, qPrintable(get.Error));
            QCOMPARE(get.Body, QByteArray("GET "));
            // A new client of the same thread uses the same connection.
            THttpClient other;
            const THttpResult post = other.Post(urlOf(server, "b"), "x" + QByteArray::number(i));
            QVERIFY2(post.Ok, qPrintable(post.Error));
            QCOMPARE(post.Body, "POST x" + QByteArray::number(i));
        }
        QCOMPARE(server.count(), 6);
        QCOMPARE(server.connections(), 1);
    }

    // The first server goes away with the connection kept; a new one answers on the same port.
    void serverRestartedOnTheSamePort()
    {
        auto first = std::make_unique<FakeHttpServer>(echo, 0, FakeHttpServer::Conn::KeepAlive);
        const quint16 port = quint16(first->port());
        THttpClient c;
        QVERIFY(c.Get(urlOf(*first, "warm")).Ok);
        QCOMPARE(first->openConnections(), 1);
        first.reset();
        FakeHttpServer second(echo, port, FakeHttpServer::Conn::KeepAlive);
        QCOMPARE(second.port(), int(port));
        const THttpResult get = c.Get(urlOf(second, "get"));
        QVERIFY2(get.Ok, qPrintable(get.Error));
        const THttpResult post = c.Post(urlOf(second, "post"), "once");
        QVERIFY2(post.Ok, qPrintable(post.Error));
        QCOMPARE(post.Body, QByteArray("POST once"));
        // Each reached the new server once.
        const QList<FakeRequest> seen = second.requests();
        QCOMPARE(seen.size(), 2);
        QCOMPARE(seen.at(0).page, QByteArray("get"));
        QCOMPARE(seen.at(1).page, QByteArray("post"));
        QCOMPARE(seen.at(1).body, QByteArray("once"));
    }

    // A server that closes each connection after its reply without saying so: the next request
    // may meet the closed connection, and still goes out once and succeeds.
    void silentlyClosedConnections()
    {
        FakeHttpServer server(echo, 0, FakeHttpServer::Conn::SilentClose);
        THttpClient c;
        for (int i = 0; i < 20; ++i) {
            const QByteArray body = "n" + QByteArray::number(i);
            const THttpResult r = i % 2 ? c.Get(urlOf(server, "g")) : c.Post(urlOf(server, "p"), body);
            QVERIFY2(r.Ok, qPrintable(QStringLiteral("%1: %2").arg(i).arg(r.Error)));
            QCOMPARE(r.Body, i % 2 ? QByteArray("GET ") : "POST " + body);
        }
        QCOMPARE(server.count(), 20);
    }

    // A stopped server and nothing on its port: the request fails at once, the next one to a
    // live server succeeds.
    void goneServerFailsThenRecovers()
    {
        auto gone = std::make_unique<FakeHttpServer>(echo, 0, FakeHttpServer::Conn::KeepAlive);
        const QString url = urlOf(*gone, "x");
        THttpClient c;
        c.TimeoutMs = 10000;
        QVERIFY(c.Get(url).Ok);
        gone.reset();
        QElapsedTimer t;
        t.start();
        QVERIFY(!c.Post(url, "lost").Ok);
        QVERIFY(t.elapsed() < 5000);
        FakeHttpServer live(echo, 0, FakeHttpServer::Conn::KeepAlive);
        QVERIFY(c.Post(urlOf(live, "y"), "kept").Ok);
        QCOMPARE(live.count(), 1);
    }

    // A worker thread has its own connection; it closes when the thread ends.
    void workerThreadRequests()
    {
        FakeHttpServer server(echo, 0, FakeHttpServer::Conn::KeepAlive);
        QList<THttpResult> results;
        QThread *worker = QThread::create([&] {
            THttpClient c;
            results << c.Get(urlOf(server, "w1")) << c.Post(urlOf(server, "w2"), "from worker");
        });
        worker->start();
        QVERIFY(worker->wait(30000));
        delete worker;
        QCOMPARE(results.size(), 2);
        QVERIFY2(results.at(0).Ok, qPrintable(results.at(0).Error));
        QCOMPARE(results.at(1).Body, QByteArray("POST from worker"));
        QCOMPARE(server.connections(), 1);
        QTRY_COMPARE(server.openConnections(), 0);
        // The main thread's connection is another one and stays.
        THttpClient c;
        QVERIFY(c.Get(urlOf(server, "main")).Ok);
        QVERIFY(c.Get(urlOf(server, "main")).Ok);
        QCOMPARE(server.connections(), 2);
        QCOMPARE(server.openConnections(), 1);
    }

    // A proxy set on a client takes effect for its request only.
    void proxyPerRequest()
    {
        FakeHttpServer direct(echo, 0, FakeHttpServer::Conn::KeepAlive);
        FakeHttpServer proxy(echo, 0, FakeHttpServer::Conn::KeepAlive);
        THttpClient plain;
        QVERIFY(plain.Get(urlOf(direct, "one")).Ok);
        THttpClient viaProxy;
        viaProxy.ProxyServer = QStringLiteral("127.0.0.1");
        viaProxy.ProxyPort = proxy.port();
        QVERIFY(viaProxy.Get(urlOf(direct, "two")).Ok);
        viaProxy.ProxyServer.clear();
        viaProxy.ProxyPort = 0;
        QVERIFY(viaProxy.Get(urlOf(direct, "three")).Ok);
        QCOMPARE(direct.count(), 2);
        QCOMPARE(proxy.count(), 1);
        QVERIFY(proxy.requests().first().target.startsWith("http://127.0.0.1:"));
    }
};

QUELBO_TEST_MAIN_GUILESS(TestGwKeepAlive)
#include "test_gw_keepalive.moc"
