// File transfer between two engines of two logged-in users on the in-process stand-in, against a
// plain QTcpSocket file -> socket -> file copy and a bare 8000-byte QUdpSocket ping-pong, in the
// same run: 64 MiB direct (goal: >= 0.12x the TCP copy, >= 0.8x the ping-pong), through the relay
// (>= 0.04x), offline up and down (>= 0.1x); the heap the transfer adds (the stand-in's included)
// and the longest gap of a 20 ms timer of the user-interface thread while it runs (< 50 ms late).
#include "centralserver.h"
#include "clock.h"
#include "filetransfer.h"
#include "httpcomm.h"
#include "programdir.h"
#include "session/sessionserver.h"
#include "socketsend.h"
#include "standin.h"
#include "tsqlengine.h"
#include "zkconst.h"
#include "zksession.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QNetworkDatagram>
#include <QRandomGenerator>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <QThread>
#include <QTimer>
#include <QUdpSocket>
#include <benchmark/benchmark.h>
#include <malloc.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <thread>
#include <unistd.h>

namespace {
// Every benchmark moves this much, 67,108,864 bytes; the rates below divide the literal 64 (MiB)
// by the seconds, so the two must change together.
constexpr qint64 kSize = 64LL * 1024 * 1024;

// Seconds of the two baselines, kept for the later benchmarks to divide by their own time. They
// are filled in registration order, so a run filtered to leave a baseline out reports its ratio as
// 0.
double g_tcpSeconds = 0;
double g_pingSeconds = 0;

// Counts the malloc blocks in use in the whole process, so both engines and the servers started
// here share one figure.
size_t heapInUse()
{
    return mallinfo2().uordblks;
}

// Runs this thread's event loop until the condition holds or the time is up. The loop sleeps until
// an event comes, and the clock is looked at only between two wake-ups, so the condition should be
// changed by something this thread handles.
template <class Pred> bool waitFor(Pred pred, int timeoutMs)
{
    QElapsedTimer t;
    t.start();
    // Sleeps until something happens, as the program's event loop does.
    while (!pred() && t.elapsed() < timeoutMs)
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
    // Asked once more, so a condition met by the very last batch of events counts as success even
    // when the time ran out in it.
    return pred();
}

// The 20 ms timer of the user-interface thread and the heap's high mark while a transfer runs.
struct Watch {
    QTimer timer;
    QElapsedTimer clock;
    // Both in ms on the clock started in the constructor. A tick at 20 followed by one at 75 gives
    // 75 - 20 - 20 = 35 ms late.
    qint64 last = 0, worstLate = 0;
    // The base is read when the object is built, so build a Watch after the set-up that should not
    // count as the transfer's own heap.
    size_t base = heapInUse(), peak = 0;
    Watch()
    {
        clock.start();
        timer.setInterval(20);
        // Runs on the thread that built the Watch, so anything that blocks that thread's event
        // loop shows up as lateness. The heap is sampled at these ticks only.
        QObject::connect(&timer, &QTimer::timeout, [this] {
            const qint64 now = clock.elapsed();
            worstLate = std::max(worstLate, now - last - 20);
            last = now;
            peak = std::max(peak, heapInUse());
        });
        timer.start();
    }
    void report(benchmark::State &st) const
    {
        st.counters["ui_late_ms"] = double(worstLate);
        // The sizes are unsigned: without the comparison a peak below the base would wrap to a
        // huge number. A transfer that ends before the first tick leaves the peak at 0 and reports
        // 0.
        st.counters["extra_heap_MiB"] = double(peak > base ? peak - base : 0) / 1048576.0;
    }
};

// The servers and two logged-in users that the transfer benchmarks share. Members are destroyed in
// reverse order, so the sessions go before the servers they are connected to, and the folder goes
// last.
struct World {
    QTemporaryDir dir;
    std::unique_ptr<Standin::Servers> servers;
    TZkSession a, b;
    // One checksum per user. The login leaves it in a single global, which the next login
    // overwrites.
    QString crcA, crcB, source;
    bool ready = false;

    // Logs one session in through the global account fields and waits up to 10 s for its
    // acceptance. Since the fields are shared, a second login may start only after the first has
    // been accepted.
    static bool logIn(TZkSession &s, const QString &account)
    {
        LoginAccount = account;
        LoginAccountNo = account.toLongLong();
        LoginPassword = QStringLiteral("123456");
        bool done = false;
        QObject::connect(&s, &TZkSession::LoginAccepted, &s, [&done] { done = true; });
        s.AutoLogin = true;
        s.OpenSession();
        return waitFor([&] { return done; }, 10000);
    }

    // The order matters: the ports are known once the servers run, the addresses must be in the
    // globals before a session opens, and each user's checksum is copied before the next login. A
    // failed step returns early and leaves ready false.
    World()
    {
        Standin::Options o;
        o.demo = true;
        servers = std::make_unique<Standin::Servers>(o);
        if (!servers->start())
            return;
        ZkNetConst::ServerHost = QStringLiteral("127.0.0.1");
        ZkNetConst::ServerPort = servers->sessionPort();
        WebBase = QStringLiteral("http://127.0.0.1:%1/").arg(servers->centralPort());
        ZkNetConst::MyHideLog = 1;
        if (!logIn(a, QStringLiteral("10001")))
            return;
        crcA = ZkNetConst::MyHeadCrc;
        if (!logIn(b, QStringLiteral("10002")))
            return;
        crcB = ZkNetConst::MyHeadCrc;
        // Both users live in this one process, so the peer addresses either session hears of go to
        // the same routing function.
        for (TZkSession *s : {&a, &b})
            QObject::connect(s, &TZkSession::FilePeerAddress, s,
                             [](qint32 uid, qint32 no, int port, int cmd, const QString &ip) {
                                 RouteFilePeerAddress(uid, no, port, quint8(cmd), ip);
                             });
        source = dir.filePath(QStringLiteral("source.bin"));
        QFile f(source);
        f.open(QIODevice::WriteOnly);
        QByteArray chunk(1 << 20, '\0');
        // A fixed seed gives the same file contents on every run, so the results stay comparable.
        QRandomGenerator gen(7);
        // 64 rounds of 1 MiB, each filled with new random bytes, so the whole file never has to be
        // in memory.
        for (qint64 done = 0; done < kSize; done += chunk.size()) {
            for (char &c : chunk)
                c = char(gen.generate() & 0xFF);
            f.write(chunk);
        }
        ready = true;
    }
    // Gives an engine the identity of its end, user a for the sender and user b for the receiver,
    // and a receive folder of its own under the shared one.
    void setUp(FileTransfer &t, bool sender, const QString &sub)
    {
        t.HeadCrc = sender ? crcA : crcB;
        t.RecvDir = dir.filePath(sub + QStringLiteral("/"));
    }
};

// Gone before the application object: its servers stop their timers on the threads that run them.
std::unique_ptr<World> theWorld;

// Built at first use, which is inside a benchmark and therefore after main has made the
// application object that the sockets and timers need. The UDP and relay-shape baselines never
// call it and so run without the servers.
World &world()
{
    if (!theWorld)
        theWorld = std::make_unique<World>();
    return *theWorld;
}

// Both ends of the copy run on this thread's event loop: the client reads the source and writes to
// the socket, the accepted peer writes what arrives to the second file. Only the span from
// connecting to the closed output file is timed.
void BM_Baseline_TcpCopy(benchmark::State &st)
{
    World &w = world();
    for (auto _ : st) {
        QTcpServer server;
        server.listen(QHostAddress::LocalHost, 0);
        QFile in(w.source), out(w.dir.filePath(QStringLiteral("tcp.bin")));
        in.open(QIODevice::ReadOnly);
        out.open(QIODevice::WriteOnly | QIODevice::Truncate);
        QTcpSocket client;
        QTcpSocket *peer = nullptr;
        qint64 received = 0;
        QObject::connect(&server, &QTcpServer::newConnection, [&] {
            peer = server.nextPendingConnection();
            QObject::connect(peer, &QTcpSocket::readyRead, [&] {
                const QByteArray b = peer->readAll();
                out.write(b);
                received += b.size();
            });
        });
        // Tops the socket's queue up to about 1 MiB and stops. Each bytesWritten calls it again,
        // so the file is streamed through a bounded buffer instead of being queued whole.
        auto pump = [&] {
            while (client.bytesToWrite() < (1 << 20) && !in.atEnd())
                client.write(in.read(65536));
        };
        QObject::connect(&client, &QTcpSocket::bytesWritten, pump);
        QElapsedTimer t;
        t.start();
        client.connectToHost(QHostAddress::LocalHost, server.serverPort());
        // The first fill comes with the connection; from then on bytesWritten keeps the copy
        // going.
        QObject::connect(&client, &QTcpSocket::connected, pump);
        waitFor([&] { return received == kSize; }, 60000);
        // Closed before the time is taken, so flushing the file's buffer belongs to the measured
        // copy.
        out.close();
        g_tcpSeconds = t.elapsed() / 1000.0;
        st.SetIterationTime(g_tcpSeconds);
    }
    st.counters["MiB_per_s"] = 64 / g_tcpSeconds;
}
// Manual time keeps the set-up, such as building the shared servers, out of the result.
BENCHMARK(BM_Baseline_TcpCopy)->Iterations(1)->UseManualTime()->Unit(benchmark::kMillisecond);

// Stop and wait with one datagram in flight: the next 8,000 bytes leave only when the 37-byte
// answer to the last ones is back. 67,108,864 / 8,000 is not whole, so it takes 8,389 rounds and
// ends at 67,112,000 bytes, which is why the tests are for reaching the size, not for equalling
// it.
void BM_Baseline_UdpPingPong(benchmark::State &st)
{
    for (auto _ : st) {
        QUdpSocket sender, receiver;
        receiver.bind(QHostAddress::LocalHost, 0);
        sender.bind(QHostAddress::LocalHost, 0);
        const QByteArray part(8000, 'x');
        qint64 done = 0;
        QObject::connect(&receiver, &QUdpSocket::readyRead, [&] {
            while (receiver.hasPendingDatagrams()) {
                const QNetworkDatagram d = receiver.receiveDatagram();
                receiver.writeDatagram(QByteArray(37, 'a'), d.senderAddress(), quint16(d.senderPort()));
            }
        });
        QObject::connect(&sender, &QUdpSocket::readyRead, [&] {
            while (sender.hasPendingDatagrams()) {
                sender.receiveDatagram();
                done += part.size();
                // The answer to the last part starts no new one, so the exchange stops by itself.
                if (done < kSize)
                    sender.writeDatagram(part, QHostAddress::LocalHost, receiver.localPort());
            }
        });
        QElapsedTimer t;
        t.start();
        sender.writeDatagram(part, QHostAddress::LocalHost, receiver.localPort());
        waitFor([&] { return done >= kSize; }, 60000);
        g_pingSeconds = t.elapsed() / 1000.0;
        st.SetIterationTime(g_pingSeconds);
    }
    st.counters["MiB_per_s"] = 64 / g_pingSeconds;
}
BENCHMARK(BM_Baseline_UdpPingPong)->Iterations(1)->UseManualTime()->Unit(benchmark::kMillisecond);

// The relay's shape with nothing but forwarding: a 4,133-byte message one way and a 37-byte answer
// back, stop and wait, both ends on this thread and a bare forwarder on a thread of its own, all on
// TCP loopback without delay. Qt: the same sockets and event loops as the transfer and the relay;
// raw: blocking calls and poll() only, the floor of the machine for this exchange.
constexpr int kRelayMessage = 4096 + 37;
constexpr int kAnswer = 37;

// Only the 4,096 payload bytes of a message count, not its other 37. That makes 16,384 parts, so a
// run of 2 s comes to about 122 microseconds per part.
void reportRelayShape(benchmark::State &st, double secs)
{
    st.SetIterationTime(secs);
    st.counters["MiB_per_s"] = 64 / secs;
    st.counters["x_tcp"] = g_tcpSeconds / secs;
    st.counters["us_per_part"] = secs * 1e6 / double(kSize / 4096);
}

void BM_Baseline_RelayShapeQt(benchmark::State &st)
{
    for (auto _ : st) {
        // The forwarder's two accepted sockets, numbered in the order they connect, so 1 - i is
        // always the other side. The sockets are touched on the forwarder's thread only; this
        // thread reads just the atomic count.
        struct Pair {
            QTcpSocket *s[2] = {};
            std::atomic<int> n{0};
        };
        auto pair = std::make_shared<Pair>();
        QThread thread;
        auto *server = new QTcpServer;
        server->listen(QHostAddress::LocalHost, 0);
        const quint16 port = server->serverPort();
        // The server is the context object, so once it has moved the handler runs on the
        // forwarder's thread, and the sockets it accepts belong there too.
        QObject::connect(server, &QTcpServer::newConnection, server, [server, pair] {
            while (QTcpSocket *s = server->nextPendingConnection()) {
                const int i = pair->n.load();
                s->setSocketOption(QAbstractSocket::LowDelayOption, 1);
                pair->s[i] = s;
                QObject::connect(s, &QTcpSocket::readyRead, s, [pair, i] {
                    const QByteArray b = pair->s[i]->readAll();
                    // Empty until the second end has connected.
                    if (QTcpSocket *to = pair->s[1 - i])
                        SendNow(to, b);
                });
                // Raised last: whoever sees the new count can rely on the socket being stored and
                // its handler connected.
                pair->n = i + 1;
            }
        });
        // Listening and reading the port are done before the move, while the server still belongs
        // to this thread.
        server->moveToThread(&thread);
        thread.start();
        QTcpSocket a, b;
        for (QTcpSocket *s : {&a, &b}) {
            s->connectToHost(QHostAddress::LocalHost, port);
            waitFor([s] { return s->state() == QAbstractSocket::ConnectedState; }, 5000);
            s->setSocketOption(QAbstractSocket::LowDelayOption, 1);
            // the forwarder's accept wakes nothing here
            const int want = s == &a ? 1 : 2;
            // Waits up to about 5 s for this end to be accepted before the next one connects,
            // which fixes a as number 0 and b as number 1 and makes sure the first message finds
            // its way to b.
            for (int i = 0; i < 5000 && pair->n.load() < want; ++i)
                QThread::msleep(1);
        }
        const QByteArray part(kRelayMessage, 'x'), answer(kAnswer, 'a');
        qint64 atA = 0, atB = 0, done = 0;
        QObject::connect(&b, &QTcpSocket::readyRead, [&] {
            // TCP keeps no message borders, so bytes are added up until a whole message is there:
            // 3,000 and then 1,133 bytes give one answer, and two messages arriving together give
            // two.
            for (atB += b.readAll().size(); atB >= kRelayMessage; atB -= kRelayMessage)
                SendNow(&b, answer);
        });
        QObject::connect(&a, &QTcpSocket::readyRead, [&] {
            // Every complete answer credits one payload of 4,096 bytes and releases the next
            // message, until the full size is reached.
            for (atA += a.readAll().size(); atA >= kAnswer; atA -= kAnswer)
                if ((done += 4096) < kSize)
                    SendNow(&a, part);
        });
        QElapsedTimer t;
        t.start();
        SendNow(&a, part);
        waitFor([&] { return done >= kSize; }, 120000);
        reportRelayShape(st, t.elapsed() / 1000.0);
        a.abort();
        b.abort();
        // The server and the accepted sockets, its children, must be deleted on their own thread.
        // The call blocks until that is done and needs the thread's event loop, so it comes before
        // quit.
        QMetaObject::invokeMethod(
            server, [server] { delete server; }, Qt::BlockingQueuedConnection);
        thread.quit();
        // The thread object is on the stack and must have finished before it is destroyed.
        thread.wait();
    }
}
BENCHMARK(BM_Baseline_RelayShapeQt)->Iterations(1)->UseManualTime()->Unit(benchmark::kMillisecond);

// The same exchange with blocking sockets: this thread plays both ends, a second one forwards.
// Port 0 lets the system choose, and getsockname reads the choice back into addr for the connects.
void BM_Baseline_RelayShapeRaw(benchmark::State &st)
{
    for (auto _ : st) {
        const int listener = ::socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in addr{};
        addr.sin_family = AF_INET;
        addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t len = sizeof addr;
        ::bind(listener, reinterpret_cast<sockaddr *>(&addr), len);
        ::listen(listener, 4);
        ::getsockname(listener, reinterpret_cast<sockaddr *>(&addr), &len);
        const int one = 1;
        auto noDelay = [&](int fd) { ::setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one); };
        int ends[2], relayed[2];
        for (int i = 0; i < 2; ++i) {
            ends[i] = ::socket(AF_INET, SOCK_STREAM, 0);
            ::connect(ends[i], reinterpret_cast<sockaddr *>(&addr), len);
            // The blocking connect completes through the listen queue, so one thread can connect
            // first and accept afterwards; relayed[i] is then the far side of ends[i].
            relayed[i] = ::accept(listener, nullptr, nullptr);
            noDelay(ends[i]);
            noDelay(relayed[i]);
        }
        ::close(listener);
        // Passes on whatever a read brings without looking for message borders; the ends put the
        // messages together again. It stops when a read returns 0 or an error, as the shutdown
        // below causes.
        std::thread forwarder([&] {
            char buf[16384];
            pollfd p[2] = {{relayed[0], POLLIN, 0}, {relayed[1], POLLIN, 0}};
            for (;;) {
                ::poll(p, 2, -1);
                for (int i = 0; i < 2; ++i)
                    if (p[i].revents) {
                        const ssize_t n = ::read(relayed[i], buf, sizeof buf);
                        if (n <= 0)
                            return;
                        ::send(relayed[1 - i], buf, size_t(n), MSG_NOSIGNAL);
                    }
            }
        });
        const QByteArray part(kRelayMessage, 'x'), answer(kAnswer, 'a');
        QByteArray in(kRelayMessage, '\0');
        // Reads exactly n bytes, since one read may return only part of a message; false means the
        // connection closed or failed. The buffer holds the longer message, so it serves for both
        // directions.
        auto readAll = [&](int fd, int n) {
            for (int got = 0; got < n;) {
                const ssize_t r = ::read(fd, in.data() + got, size_t(n - got));
                if (r <= 0)
                    return false;
                got += int(r);
            }
            return true;
        };
        QElapsedTimer t;
        t.start();
        qint64 done = 0;
        ::send(ends[0], part.constData(), size_t(part.size()), MSG_NOSIGNAL);
        pollfd p[2] = {{ends[0], POLLIN, 0}, {ends[1], POLLIN, 0}};
        // Messages and answers strictly alternate, so at most one of the two polled sockets has
        // something whole on its way, and the blocking readAll waits only for the rest of it.
        while (done < kSize) {
            ::poll(p, 2, -1);
            if (p[1].revents) {
                if (!readAll(ends[1], kRelayMessage))
                    break;
                ::send(ends[1], answer.constData(), size_t(answer.size()), MSG_NOSIGNAL);
            }
            if (p[0].revents) {
                if (!readAll(ends[0], kAnswer))
                    break;
                if ((done += 4096) < kSize)
                    ::send(ends[0], part.constData(), size_t(part.size()), MSG_NOSIGNAL);
            }
        }
        reportRelayShape(st, t.elapsed() / 1000.0);
        // The forwarder sleeps in poll without a time limit; the shutdown wakes it and makes its
        // read return 0. The descriptors are closed only after the join, so it never works on a
        // closed or reused number.
        for (int i = 0; i < 2; ++i)
            ::shutdown(relayed[i], SHUT_RDWR);
        forwarder.join();
        for (int i = 0; i < 2; ++i) {
            ::close(ends[i]);
            ::close(relayed[i]);
        }
    }
}
BENCHMARK(BM_Baseline_RelayShapeRaw)->Iterations(1)->UseManualTime()->Unit(benchmark::kMillisecond);

// One online transfer; relay: the direct path is kept from opening.
void online(benchmark::State &st, bool relay, qint32 no)
{
    World &w = world();
    // Set on every call, for the direct run as well, so the setting of an earlier run does not
    // carry over.
    SessionServer::FileControl c;
    c.rendezvousOff = relay;
    w.servers->session().setFileControl(c);
    // From here the program's clock moves only where this function advances it, while the measured
    // time comes from QElapsedTimer and stays real. The real clock is put back at the end for the
    // benchmarks that follow.
    Clock::useFake(QDateTime::currentDateTime());
    for (auto _ : st) {
        FileTransfer send, recv;
        w.setUp(send, true, QStringLiteral("out"));
        w.setUp(recv, false, QStringLiteral("in%1").arg(no));
        // Both ends carry the same number, which ties them together as one transfer; it also names
        // the receive folder, in7001 or in7002.
        send.TransferNo = recv.TransferNo = no;
        bool done = false;
        QObject::connect(&recv, &FileTransfer::Finished, [&] { done = true; });
        send.Start(w.source, 10001, 0, 0, tmSendOnline, 10002);
        recv.Start(QStringLiteral("source.bin"), 10002, kSize, 0, tmRecvOnline, 10001);
        // The receiver accepts only after the sender is connected to the relay, and timing starts
        // only after both are.
        waitFor([&] { return send.RelayConnected(); }, 5000);
        recv.Accept();
        waitFor([&] { return recv.RelayConnected(); }, 5000);
        if (relay) {
            waitFor([&] { return w.servers->session().fileStats().notices >= 2; }, 5000);
            // both joins reach the relay before the first part: a part lost to that race would
            // wait for the resend tick inside the measured time
            bool settled = false;
            // 100 ms of real time in which events go on being handled; the timer is also what
            // wakes the waiting loop.
            QTimer::singleShot(100, [&settled] { settled = true; });
            waitFor([&] { return settled; }, 1000);
            // Moves the program's clock on by 5 s in all, handling the events due after each half
            // second, before the measurement begins.
            for (int i = 0; i < 10; ++i) {
                Clock::advance(500);
                QCoreApplication::processEvents();
            }
        }
        Watch watch;
        QElapsedTimer t;
        t.start();
        // A part sent before the peer's join reached the relay goes again on the resend tick, as
        // in the program; the clock is moved on only when nothing has happened for a while.
        int stalls = 0;
        // Each round waits up to 200 ms for the receiver's byte count to change. The 20 ms timer
        // of the Watch keeps waking the loop, so that limit is noticed even when the network is
        // silent.
        while (!done && t.elapsed() < 600000) {
            const qint64 before = recv.DoneBytes();
            waitFor([&] { return done || recv.DoneBytes() != before; }, 200);
            if (!done && recv.DoneBytes() == before) {
                Clock::advance(500);
                // Each stall leaves its 200 ms wait in the measured time and moves the program's
                // clock by 500 ms: three of them cost 0.6 s and advance it by 1.5 s.
                ++stalls;
            }
        }
        const double secs = t.elapsed() / 1000.0;
        st.SetIterationTime(secs);
        watch.report(st);
        st.counters["MiB_per_s"] = 64 / secs;
        st.counters["x_tcp"] = g_tcpSeconds / secs;
        if (!relay)
            st.counters["x_udp_pingpong"] = g_pingSeconds / secs;
        // 1 only if the receiver ended with result 3 and its file has the full length; the
        // contents are not compared.
        st.counters["ok"] = recv.Result == 3 && QFileInfo(recv.FilePath).size() == kSize;
        st.counters["stalls"] = stalls;
        QFile::remove(recv.FilePath);
    }
    Clock::useReal();
}

void BM_Direct(benchmark::State &st)
{
    online(st, false, 7001);
}
BENCHMARK(BM_Direct)->Iterations(1)->UseManualTime()->Unit(benchmark::kMillisecond);

void BM_Relay(benchmark::State &st)
{
    online(st, true, 7002);
}
BENCHMARK(BM_Relay)->Iterations(1)->UseManualTime()->Unit(benchmark::kMillisecond);

void BM_OfflineUpDown(benchmark::State &st)
{
    World &w = world();
    for (auto _ : st) {
        // The web login is global to the process, so changing the user means dropping the cookies
        // and setting the account fields before logging in again.
        auto webAs = [](const QString &account) {
            ClearWebCookies();
            LoginAccount = account;
            LoginAccountNo = account.toLongLong();
            LoginPassword = QStringLiteral("123456");
            WebLogin();
        };
        webAs(QStringLiteral("10001"));
        Watch watch;
        QElapsedTimer t;
        t.start();
        // Uploaded at once (a one-to-one row in the group mode), then taken by the receiver.
        FileTransfer send;
        w.setUp(send, true, QStringLiteral("out"));
        bool sent = false;
        QObject::connect(&send, &FileTransfer::Finished, [&] { sent = true; });
        send.TransferNo = 7003;
        send.Start(w.source, 10001, 0, 0, tmSendToGroup, 10002);
        waitFor([&] { return sent; }, 600000);
        const qint64 upMs = t.elapsed();
        // Stays 0 if the query fails or finds no row.
        qint64 mid = 0;
        w.servers->central().withEngine([&](tsql::Engine &e) {
            const tsql::ExecResult r = e.execNative(
                QStringLiteral("SELECT MAX(ID) FROM MSGTable WHERE CKLB=11 AND COALESCE(ToID,CKID)=10002"));
            if (r.ok && !r.sets.isEmpty() && !r.sets.first().rows.isEmpty())
                mid = r.sets.first().rows.first().value(0).toLongLong();
        });
        // The second login is part of neither direction, so its time is taken out: 3,000 ms in all
        // with a login of 200 ms counts as 2.8 s.
        QElapsedTimer login;
        login.start();
        webAs(QStringLiteral("10002"));
        const qint64 loginMs = login.elapsed();
        FileTransfer recv;
        w.setUp(recv, false, QStringLiteral("off"));
        // Set before Start, because the offline receiver has no sender online to take the file
        // from and goes by this row.
        recv.MessageId = mid;
        bool got = false;
        QObject::connect(&recv, &FileTransfer::Finished, [&] { got = true; });
        recv.Start(QStringLiteral("source.bin"), 10002, kSize, 0, tmRecvOffline, 10001);
        recv.Accept();
        waitFor([&] { return got; }, 600000);
        const double secs = (t.elapsed() - loginMs) / 1000.0;
        st.SetIterationTime(secs);
        watch.report(st);
        st.counters["up_ms"] = double(upMs);
        // The 64 MiB are counted once although they travel up and down, so this is the rate of the
        // whole round trip.
        st.counters["MiB_per_s"] = 64 / secs;
        st.counters["x_tcp"] = g_tcpSeconds / secs;
        st.counters["ok"] = send.Result == 0 && recv.Result == 3 && QFileInfo(recv.FilePath).size() == kSize;
        QFile::remove(recv.FilePath);
    }
}
BENCHMARK(BM_OfflineUpDown)->Iterations(1)->UseManualTime()->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char **argv)
{
    // Must be in the environment before the application object is made, which picks its platform
    // then; offscreen needs no display.
    qputenv("QT_QPA_PLATFORM", "offscreen");
    // the program's folder outlives the application object, which saves its log there last
    QTemporaryDir programDir;
    ProgramDir::setRoot(programDir.path());
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    // Done by hand because a global would otherwise be destroyed after main returns, when the
    // application object is already gone.
    theWorld.reset();
    return 0;
}
