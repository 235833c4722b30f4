// The HTTP stand-ins' connections as a flood, an overload and a slow reader see them: half-sent
// requests from one or several local addresses never keep another client waiting, work beyond
// what the server can serve is answered busy at once while what it took is finished, and a reader
// taking a byte now and then does not hold a thread past its reply's time.
#include "centralserver.h"
#include "httpcommon.h"
#include "shopserver.h"
#include "standin.h"
#include "standintestutil.h"
#include "testsupport.h"

#include <QDir>
#include <QElapsedTimer>
#include <atomic>
#include <condition_variable>
#include <mutex>
#include <sys/resource.h>
#include <thread>
#include <vector>

#include "testmain.h"
#include <QTest>

using namespace StandinTest;

namespace {

// Connections that send half a request head and never finish it, each reopened as soon as the
// server closes it, until the flood ends; from 127.0.0.1, or spread over 127.0.0.2 and on.
class HalfSentFlood
{
public:
    HalfSentFlood(int port, int count, int addresses) : m_port(port), m_count(count), m_addresses(addresses) {}
    ~HalfSentFlood() { stop(); }
    void start()
    {
        m_thread = std::thread([this] { run(); });
    }
    void stop()
    {
        m_stop = true;
        if (m_thread.joinable())
            m_thread.join();
    }
    bool opened() const { return m_opened; }
    int reopened() const { return m_reopened; }

private:
    int open(int i) const
    {
        const int fd = rawConnect(m_port, 0, m_addresses > 1 ? 2 + i % m_addresses : 0);
        if (fd >= 0)
            sendAll(fd, "GET /SQLForm.aspx?LX=110 HTTP/1.1\r\nHost: x\r\nX-Slow: ");
        return fd;
    }
    void run()
    {
        std::vector<pollfd> fds(size_t(m_count), pollfd{-1, POLLIN, 0});
        for (int i = 0; i < m_count && !m_stop; ++i)
            fds[size_t(i)].fd = open(i);
        m_opened = true;
        while (!m_stop) {
            if (::poll(fds.data(), fds.size(), 50) < 0)
                break;
            for (size_t i = 0; i < fds.size() && !m_stop; ++i)
                if (fds[i].fd < 0 || fds[i].revents != 0) {
                    if (fds[i].fd >= 0)
                        ::close(fds[i].fd);
                    fds[i].fd = open(int(i));
                    fds[i].revents = 0;
                    ++m_reopened;
                }
        }
        for (const pollfd &p : fds)
            if (p.fd >= 0)
                ::close(p.fd);
    }

    const int m_port;
    const int m_count;
    const int m_addresses;
    std::thread m_thread;
    std::atomic<bool> m_stop{false};
    std::atomic<bool> m_opened{false};
    std::atomic<int> m_reopened{0};
};

// A handler that holds every request until released.
struct Gate {
    std::mutex lock;
    std::condition_variable cv;
    bool open = false;
    std::atomic<int> entered{0};
    void pass()
    {
        ++entered;
        std::unique_lock l(lock);
        cv.wait(l, [this] { return open; });
    }
    void release()
    {
        {
            std::lock_guard l(lock);
            open = true;
        }
        cv.notify_all();
    }
};

} // namespace

class TestNetGuard : public QObject
{
    Q_OBJECT

private slots:
    // 384 half-sent requests from the clients' own address (the shop) or 2,000 from seven local
    // addresses (the central service), reopened as they are closed: another local client is
    // answered within 2 s throughout.
    void halfSentFloodLeavesOthersServed_data()
    {
        QTest::addColumn<bool>("shop");
        QTest::addColumn<int>("count");
        QTest::addColumn<int>("addresses");
        QTest::newRow("shop, one address") << true << 384 << 1;
        QTest::newRow("central, seven addresses") << false << 2000 << 7;
    }
    void halfSentFloodLeavesOthersServed()
    {
        QFETCH(bool, shop);
        QFETCH(int, count);
        QFETCH(int, addresses);
        // the flood's sockets, the server's and some to spare
        rlimit files{};
        ::getrlimit(RLIMIT_NOFILE, &files);
        files.rlim_cur = std::max<rlim_t>(files.rlim_cur, std::min<rlim_t>(files.rlim_max, 3 * rlim_t(count) + 1024));
        ::setrlimit(RLIMIT_NOFILE, &files);
        if (files.rlim_cur < 2 * rlim_t(count) + 512)
            QSKIP("too few file descriptors for the flood");

        std::unique_ptr<ShopServer> shopServer;
        std::unique_ptr<CentralServer> central;
        int port = 0;
        if (shop) {
            shopServer = std::make_unique<ShopServer>(ShopServer::Options{});
            QVERIFY(shopServer->start());
            port = shopServer->port();
        } else {
            central = std::make_unique<CentralServer>(CentralServer::Options{});
            QVERIFY(central->start());
            port = central->port();
        }
        HalfSentFlood flood(port, count, addresses);
        flood.start();
        QTRY_VERIFY_WITH_TIMEOUT(flood.opened(), 20000);
        qint64 worst = 0;
        int answered = 0;
        QList<int> failed;
        QElapsedTimer run;
        run.start();
        while (run.elapsed() < 3000) {
            QElapsedTimer t;
            t.start();
            const Reply r =
                shop ? get(port, QStringLiteral("SQLForm.aspx?LX=110"), {}, false, 5) : get(port, {}, {}, false, 5);
            worst = std::max(worst, t.elapsed());
            if (r.status == 200)
                ++answered;
            else
                failed << r.status;
            QTest::qWait(50);
        }
        flood.stop();
        qInfo("%d trivial requests answered, the slowest in %lld ms, %d flood connections reopened", answered, worst,
              flood.reopened());
        QCOMPARE(failed, QList<int>());
        QVERIFY(answered > 0);
        QVERIFY2(worst < 2000 * slowBuildFactor(), qPrintable(QString::number(worst)));
    }

    // Many clients at once, then none: the workers they took end after their idle time, on the
    // shop's and on the central service's port, and a client after that is served as before.
    void idleWorkersEndAfterABurst()
    {
        Standin::Options o;
        o.workerIdleMs = 300;
        Standin::Servers servers(o);
        QString error;
        QVERIFY2(servers.start(&error), qPrintable(error));
        const int ports[] = {servers.shopPort(), servers.centralPort()};
        auto probe = [&](int port) {
            return port == servers.shopPort() ? get(port, QStringLiteral("SQLForm.aspx?LX=110")).text
                                              : QString::number(get(port, {}).status);
        };
        const QString answers[] = {QStringLiteral("LinkIsOK"), QStringLiteral("200")};
        auto threads = [] {
            return int(QDir(QStringLiteral("/proc/self/task")).entryList(QDir::Dirs | QDir::NoDotAndDotDot).size());
        };
        const int atRest = threads();

        // 60 connections on each port, each in the middle of a keep-alive conversation
        const int perPort = 60;
        Fds held;
        for (int port : ports)
            for (int i = 0; i < perPort; ++i) {
                const int fd = rawConnect(port);
                QVERIFY(fd >= 0);
                held.fds.push_back(fd);
                QVERIFY(sendAll(fd, port == servers.shopPort() ? "GET /SQLForm.aspx?LX=110 HTTP/1.1\r\nHost: x\r\n\r\n"
                                                               : "GET / HTTP/1.1\r\nHost: x\r\n\r\n"));
            }
        for (int fd : std::as_const(held.fds)) {
            QByteArray head;
            char buf[4096];
            for (pollfd p{fd, POLLIN, 0}; !head.contains("\r\n\r\n") && ::poll(&p, 1, 5000) > 0;) {
                const ssize_t n = ::recv(fd, buf, sizeof buf, 0);
                if (n <= 0)
                    break;
                head.append(buf, n);
            }
            QVERIFY2(head.startsWith("HTTP/1.1 200 "), head.constData());
        }
        QVERIFY2(threads() >= atRest + 2 * perPort, qPrintable(QString::number(threads())));
        for (int fd : std::as_const(held.fds))
            ::close(fd);
        held.fds.clear();
        QTRY_VERIFY_WITH_TIMEOUT(threads() <= atRest, 5000);
        for (int i = 0; i < 2; ++i)
            QCOMPARE(probe(ports[i]), answers[i]);
    }

    // Beyond its turns, or with every worker in a request, a request hears busy (503 with a
    // retry hint) at once; the requests the server took are answered.
    void beyondItsMeansTheServerAnswersBusy_data()
    {
        QTest::addColumn<int>("workers");
        QTest::newRow("no turn left") << 3;
        QTest::newRow("no worker left") << 2;
    }
    void beyondItsMeansTheServerAnswersBusy()
    {
        QFETCH(int, workers);
        StandinHttp::Limits limits;
        limits.maxWorkers = workers;
        limits.maxActive = 2;
        limits.busyWaitMs = 300;
        Gate gate;
        StandinHttp::Listener listener;
        listener.setLimits(limits);
        QVERIFY(listener.start(
            0, 1024,
            [&gate](const httplib::Request &, httplib::Response &res) {
                gate.pass();
                StandinHttp::sendText(res, 200, QStringLiteral("OK"));
            },
            nullptr));
        const int port = listener.port();
        Reply taken[2];
        std::thread a([&] { taken[0] = get(port, QStringLiteral("a")); });
        std::thread b([&] { taken[1] = get(port, QStringLiteral("b")); });
        QTRY_COMPARE(gate.entered.load(), 2);
        QElapsedTimer t;
        t.start();
        httplib::Client cli("127.0.0.1", port);
        cli.set_read_timeout(5, 0);
        const httplib::Result busy = cli.Get("/c");
        const qint64 waited = t.elapsed();
        gate.release();
        a.join();
        b.join();
        QVERIFY(busy);
        QCOMPARE(busy->status, 503);
        QCOMPARE(busy->get_header_value("Retry-After"), std::string("1"));
        QVERIFY2(waited < 2000 * slowBuildFactor(), qPrintable(QString::number(waited)));
        for (const Reply &r : taken) {
            QCOMPARE(r.status, 200);
            QCOMPARE(r.text, QStringLiteral("OK"));
        }
        QCOMPARE(get(port, QStringLiteral("d")).status, 200);
    }

    // A reader that takes a little now and then, each part of the reply in good time but the
    // whole never: the server gives the reply up once its time is over.
    void slowReaderIsCutAtTheReplysTime()
    {
        StandinHttp::Limits limits;
        limits.writeMs = 500;
        std::atomic<qint64> gaveUpAfter{-1};
        QElapsedTimer since;
        since.start();
        StandinHttp::Listener listener;
        listener.setLimits(limits);
        QVERIFY(listener.start(
            0, 1024,
            [&](const httplib::Request &, httplib::Response &res) {
                const size_t total = size_t(256) << 20;
                res.set_content_provider(
                    total, "application/octet-stream",
                    [](size_t, size_t length, httplib::DataSink &sink) {
                        static const std::string chunk(4096, 'x');
                        return sink.write(chunk.data(), std::min(length, chunk.size()));
                    },
                    [&](bool) { gaveUpAfter = since.elapsed(); });
            },
            nullptr));
        const int fd = rawConnect(listener.port(), 4096);
        Fds held{{fd}};
        QVERIFY(sendAll(fd, "GET / HTTP/1.1\r\nHost: x\r\n\r\n"));
        const qint64 asked = since.elapsed();
        // 4 KiB every 50 ms
        char buf[4096];
        qint64 taken = 0;
        while (since.elapsed() - asked < 4000 && gaveUpAfter < 0) {
            QTest::qWait(50);
            const ssize_t n = ::recv(fd, buf, sizeof buf, MSG_DONTWAIT);
            taken += std::max<ssize_t>(0, n);
        }
        qInfo("%lld bytes taken, given up after %lld ms", taken, gaveUpAfter < 0 ? -1 : gaveUpAfter - asked);
        QVERIFY2(gaveUpAfter >= 0 && gaveUpAfter - asked < 2000 * slowBuildFactor(),
                 qPrintable(QString::number(gaveUpAfter - asked)));
    }
};

QUELBO_TEST_MAIN_GUILESS(TestNetGuard)
#include "test_netguard.moc"
