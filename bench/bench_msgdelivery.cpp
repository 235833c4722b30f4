// Chat messages under bad luck against the stand-in program: 100 accounts post to each other at 50
// messages a second (run with --seconds=N, default 120), and every receiver fetches as the
// messenger does (naming the last row it took, skipping a row it took already) whenever a post to
// it was acknowledged, and at least once a second. 15 receivers reset every connection right
// after reading a reply; of the other fetches some are reset before the reply is read, and some
// are read whole and dropped (a program killed before it showed them), at once or 400 ms later.
// Halfway the stand-in is killed (SIGKILL) and started again on its database. Reported:
// acknowledged messages lost, shown twice, shown out of order per sender (all must be 0), rows
// handed out again that their receiver skipped, and the delay from posting to showing.
#include "gbk.h"
#include "idhashcrc.h"
#include "pubfununit.h"
#include "tsqlengine.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QRegularExpression>
#include <QSet>
#include <QTemporaryDir>
#include <QThread>
#include <algorithm>
#include <arpa/inet.h>
#include <atomic>
#include <benchmark/benchmark.h>
#include <chrono>
#include <condition_variable>
#include <csignal>
#include <map>
#include <mutex>
#include <netinet/in.h>
#include <poll.h>
#include <random>
#include <sys/socket.h>
#include <thread>
#include <unistd.h>

namespace {

constexpr int kClients = 100;
constexpr int kResetting = 15; // receivers that reset every connection after a reply
constexpr int kRate = 50;      // messages a second, all senders together
constexpr int kPosters = 10;
constexpr qint64 kFirstUid = 40001;
int g_seconds = 120;

using SteadyClock = std::chrono::steady_clock;

qint64 nowMs()
{
    return std::chrono::duration_cast<std::chrono::milliseconds>(SteadyClock::now().time_since_epoch()).count();
}

QByteArray recXml(const QList<std::pair<QString, QString>> &fields)
{
    QString xml = QStringLiteral("<?xml version=\"1.0\" encoding=\"gb2312\"?><root><REC>");
    for (const auto &[name, value] : fields)
        xml += QStringLiteral("<%1>%2</%1>").arg(name, value.toHtmlEscaped());
    return AddCrcPrefix(Gbk::encode(xml + QStringLiteral("</REC></root>")));
}

// What becomes of one reply on the receiver's side.
enum class Fate { Take, TakeThenReset, ResetBeforeReading, ReadAndDrop, ReadHoldAndDrop };

struct HttpReply {
    bool ok = false; // a whole reply was read and is to be used
    int status = 0;
    QByteArray head, body;
};

void resetClose(int fd)
{
    const linger l{1, 0};
    ::setsockopt(fd, SOL_SOCKET, SO_LINGER, &l, sizeof l);
    ::close(fd);
}

bool sendAll(int fd, const QByteArray &b)
{
    qsizetype done = 0;
    while (done < b.size()) {
        const ssize_t n = ::send(fd, b.constData() + done, size_t(b.size() - done), MSG_NOSIGNAL);
        if (n <= 0)
            return false;
        done += n;
    }
    return true;
}

// One request on a connection of its own.
HttpReply exchange(int port, const QByteArray &path, const QByteArray &cookie, const QByteArray &body, Fate fate)
{
    HttpReply r;
    const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    if (fd < 0)
        return r;
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_port = htons(quint16(port));
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (::connect(fd, reinterpret_cast<sockaddr *>(&a), sizeof a) != 0) {
        ::close(fd);
        return r;
    }
    QByteArray req = "POST " + path + " HTTP/1.1\r\nHost: 127.0.0.1\r\n";
    if (!cookie.isEmpty())
        req += "Cookie: " + cookie + "\r\n";
    req += "Content-Type: text/plain\r\nContent-Length: " + QByteArray::number(body.size()) + "\r\n\r\n" + body;
    if (!sendAll(fd, req)) {
        ::close(fd);
        return r;
    }
    if (fate == Fate::ResetBeforeReading) {
        resetClose(fd);
        return r;
    }
    QByteArray in;
    qsizetype headEnd = -1;
    qsizetype length = -1;
    const qint64 deadline = nowMs() + 15000;
    char buf[16384];
    while (nowMs() < deadline) {
        if (headEnd >= 0 && in.size() >= headEnd + 4 + length)
            break;
        pollfd p{fd, POLLIN, 0};
        if (::poll(&p, 1, 200) <= 0)
            continue;
        const ssize_t n = ::recv(fd, buf, sizeof buf, 0);
        if (n <= 0)
            break;
        in.append(buf, n);
        if (headEnd < 0 && (headEnd = in.indexOf("\r\n\r\n")) >= 0) {
            r.head = in.left(headEnd);
            length = 0;
            for (const QByteArray &line : r.head.split('\n'))
                if (line.toLower().startsWith("content-length:"))
                    length = line.mid(15).trimmed().toLongLong();
            r.status = r.head.mid(9, 3).toInt();
        }
    }
    const bool whole = headEnd >= 0 && in.size() >= headEnd + 4 + length;
    // A program that read the reply and dies a while later, the line quiet in between.
    if (fate == Fate::ReadHoldAndDrop)
        std::this_thread::sleep_for(std::chrono::milliseconds(400));
    if (fate == Fate::Take)
        ::close(fd);
    else
        resetClose(fd);
    if (!whole || fate == Fate::ReadAndDrop || fate == Fate::ReadHoldAndDrop)
        return r;
    r.body = in.mid(headEnd + 4, length);
    r.ok = true;
    return r;
}

// The sealed text of a reply; false when it carries no good seal.
bool unsealed(const HttpReply &r, QString &text)
{
    if (!r.ok || r.status != 200)
        return false;
    TCrcDec dec;
    CheckCrcPrefix(r.body, dec);
    if (dec.Flag != 0)
        return false;
    text = Gbk::decode(dec.Text);
    return true;
}

struct Tally {
    std::mutex lock;
    std::map<std::pair<int, int>, int> acked;       // (sender, seq) -> receiver
    std::map<std::pair<int, int>, int> shown;       // (sender, seq) -> times shown
    std::map<std::pair<int, int>, int> lastSeq;     // (receiver, sender) -> last seq shown
    std::map<std::pair<int, int>, qint64> postedAt; // (sender, seq) -> when the post began
    std::vector<qint64> latencies;
    int outOfOrder = 0;
    std::atomic<int> fetches{0}, resetFetches{0}, failedPosts{0};
    int skipped = 0; // rows handed out again and skipped by their receiver
};

struct Client {
    int index = 0;
    qint64 uid = 0;
    bool resets = false;
    std::mutex lock;
    std::condition_variable wake;
    bool announced = false;
    QByteArray cookie; // guarded by lock
    // The last row taken, named by its ID and token, and the tokens of the rows shown, as the
    // messenger keeps them.
    qint64 lastTaken = 0;
    QString lastToken;
    QSet<QString> shownTokens;
    int nextSeq = 1; // of the posts it sends
};

class Run
{
public:
    std::atomic<int> port{0};
    std::atomic<bool> posting{true}, running{true}, badLuck{true};
    Client clients[kClients];
    Tally tally;

    QByteArray login(Client &c)
    {
        const HttpReply r = exchange(port, "/ClentForm.aspx?LX=UserCheck", {},
                                     recXml({{QStringLiteral("UserName"), QString::number(c.uid)},
                                             {QStringLiteral("Password"), QStringLiteral("123456")}}),
                                     Fate::Take);
        for (const QByteArray &line : r.head.split('\n'))
            if (line.toLower().startsWith("set-cookie:")) {
                const QByteArray v = line.mid(11).trimmed();
                return v.left(v.indexOf(';'));
            }
        return {};
    }
    QByteArray cookieOf(Client &c, bool fresh)
    {
        std::lock_guard g(c.lock);
        if (fresh || c.cookie.isEmpty())
            c.cookie = login(c);
        return c.cookie;
    }
    // A word within the client's session: logs in again when the server no longer knows it.
    HttpReply word(Client &c, const QByteArray &lx, const QByteArray &body, Fate fate)
    {
        HttpReply r = exchange(port, "/ClentForm.aspx?LX=" + lx, cookieOf(c, false), body, fate);
        if (r.ok && QString::fromUtf8(r.body) == QStringLiteral("已经过期"))
            r = exchange(port, "/ClentForm.aspx?LX=" + lx, cookieOf(c, true), body, fate);
        return r;
    }

    void poster(int t)
    {
        std::mt19937 rnd(unsigned(t) * 7919u + 1u);
        const qint64 every = 1000LL * kPosters / kRate;
        qint64 next = nowMs() + t * every / kPosters;
        while (posting) {
            const qint64 wait = next - nowMs();
            if (wait > 0)
                std::this_thread::sleep_for(std::chrono::milliseconds(wait));
            next += every;
            // The senders of this thread post one after another: their order is theirs.
            const int s = t + kPosters * int(rnd() % (kClients / kPosters));
            int r = int(rnd() % (kClients - 1));
            if (r >= s)
                ++r;
            Client &from = clients[s];
            Client &to = clients[r];
            const int seq = from.nextSeq++;
            const qint64 at = nowMs();
            {
                std::lock_guard g(tally.lock);
                tally.postedAt[{s, seq}] = at;
            }
            const QString text = QStringLiteral("B|%1|%2").arg(s).arg(seq);
            const HttpReply rep = word(from, "PostQQMsg",
                                       recXml({{QStringLiteral("FYID"), QString::number(from.uid)},
                                               {QStringLiteral("XXLB"), QStringLiteral("0")},
                                               {QStringLiteral("CKLB"), QStringLiteral("0")},
                                               {QStringLiteral("CKID"), QString::number(to.uid)},
                                               {QStringLiteral("MSG"), text}}),
                                       Fate::Take);
            QString id;
            if (!unsealed(rep, id) || id.toLongLong() <= 0) {
                ++tally.failedPosts; // not acknowledged: may arrive or not, but once and in order
                continue;
            }
            {
                std::lock_guard g(tally.lock);
                tally.acked[{s, seq}] = r;
            }
            {
                std::lock_guard g(to.lock);
                to.announced = true;
            }
            to.wake.notify_one();
        }
    }

    void receiver(Client &c)
    {
        std::mt19937 rnd(unsigned(c.index) * 104729u + 3u);
        static const QRegularExpression rec(
            QStringLiteral("<ID>(\\d+)</ID>.*?<MSG>B\\|(\\d+)\\|(\\d+)</MSG>.*?<Token>(\\w+)</Token>"),
            QRegularExpression::DotMatchesEverythingOption);
        while (running) {
            {
                std::unique_lock g(c.lock);
                c.wake.wait_for(g, std::chrono::milliseconds(1000), [&] { return c.announced || !running; });
                c.announced = false;
            }
            if (!running)
                break;
            Fate fate = Fate::Take;
            if (badLuck) {
                const unsigned roll = rnd() % 100;
                fate = c.resets   ? Fate::TakeThenReset
                       : roll < 3 ? Fate::ResetBeforeReading
                       : roll < 6 ? Fate::ReadAndDrop
                       : roll < 9 ? Fate::ReadHoldAndDrop
                                  : Fate::Take;
            }
            ++tally.fetches;
            if (fate != Fate::Take)
                ++tally.resetFetches;
            const HttpReply r = word(c, "GetQQMsg",
                                     recXml({{QStringLiteral("CKID"), QString::number(c.uid)},
                                             {QStringLiteral("IsFirst"), QStringLiteral("1")},
                                             {QStringLiteral("LastID"), QString::number(c.lastTaken)},
                                             {QStringLiteral("LastToken"), c.lastToken}}),
                                     fate);
            QString text;
            if (!unsealed(r, text)) {
                // Nothing shown: asked again shortly, as the next announcement would.
                std::this_thread::sleep_for(std::chrono::milliseconds(200));
                std::lock_guard g(c.lock);
                c.announced = true;
                continue;
            }
            const qint64 at = nowMs();
            std::lock_guard g(tally.lock);
            for (auto it = rec.globalMatch(text); it.hasNext();) {
                const auto m = it.next();
                c.lastTaken = m.captured(1).toLongLong();
                c.lastToken = m.captured(4);
                if (c.shownTokens.contains(c.lastToken)) {
                    ++tally.skipped; // taken before: the server had not heard so yet
                    continue;
                }
                c.shownTokens.insert(c.lastToken);
                const std::pair<int, int> key{m.captured(2).toInt(), m.captured(3).toInt()};
                if (++tally.shown[key] == 1)
                    tally.latencies.push_back(at - tally.postedAt[key]);
                int &last = tally.lastSeq[{c.index, key.first}];
                if (key.second <= last)
                    ++tally.outOfOrder;
                last = std::max(last, key.second);
            }
        }
    }
};

QString standinPath()
{
    return QCoreApplication::applicationDirPath() + QStringLiteral("/../standin/standin");
}

// Starts the stand-in on the database and ports; the central port, 0 when it did not start.
int startStandin(QProcess &p, const QString &db, const QString &info, bool demo, int centralPort)
{
    for (int attempt = 0; attempt < 50; ++attempt) {
        QFile::remove(info);
        QStringList args{QStringLiteral("--db"),           db,
                         QStringLiteral("--info"),         info,
                         QStringLiteral("--central-port"), QString::number(centralPort)};
        if (demo)
            args << QStringLiteral("--demo");
        p.setProgram(standinPath());
        p.setArguments(args);
        p.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        p.setStandardOutputFile(QProcess::nullDevice());
        p.start();
        if (!p.waitForStarted(10000))
            return 0;
        const qint64 until = nowMs() + 30000;
        while (nowMs() < until && QFileInfo(info).size() == 0 && p.state() == QProcess::Running)
            QThread::msleep(20);
        QFile f(info);
        if (p.state() == QProcess::Running && f.open(QIODevice::ReadOnly))
            return QJsonDocument::fromJson(f.readAll()).object().value(QStringLiteral("centralPort")).toInt();
        p.waitForFinished(5000);
        QThread::msleep(200); // the port is still held: try again
    }
    return 0;
}

double percentile(std::vector<qint64> v, double q)
{
    if (v.empty())
        return 0;
    std::sort(v.begin(), v.end());
    return double(v[std::min(v.size() - 1, size_t(q * double(v.size())))]);
}

void BM_MsgDeliveryUnderBadLuck(benchmark::State &state)
{
    for (auto _ : state) {
        QTemporaryDir dir;
        const QString db = dir.filePath(QStringLiteral("shop.db"));
        const QString info = dir.filePath(QStringLiteral("info.json"));
        QProcess standin;
        // The demo first, then the accounts added to its database while it is down.
        int port = startStandin(standin, db, info, true, 0);
        if (port <= 0)
            return state.SkipWithError("the stand-in did not start");
        standin.terminate();
        standin.waitForFinished(20000);
        {
            tsql::Engine e(db + QStringLiteral("-central"));
            const QString mm = MD5Hex(QByteArray("123456"));
            for (int i = 0; i < kClients; ++i)
                e.execNative(QStringLiteral("INSERT OR REPLACE INTO ZkUsers(ID,MM,NC,XB) VALUES(?1,?2,?3,'男')"),
                             {kFirstUid + i, mm, QStringLiteral("压测%1").arg(i)});
        }
        port = startStandin(standin, db, info, false, port);
        if (port <= 0)
            return state.SkipWithError("the stand-in did not start again");

        Run run;
        run.port = port;
        for (int i = 0; i < kClients; ++i) {
            run.clients[i].index = i;
            run.clients[i].uid = kFirstUid + i;
            run.clients[i].resets = i < kResetting;
            if (run.cookieOf(run.clients[i], true).isEmpty())
                return state.SkipWithError("a login failed");
        }
        std::vector<std::thread> threads;
        for (Client &c : run.clients)
            threads.emplace_back([&run, &c] { run.receiver(c); });
        for (int t = 0; t < kPosters; ++t)
            threads.emplace_back([&run, t] { run.poster(t); });

        const qint64 start = nowMs();
        QThread::msleep(ulong(g_seconds) * 500);
        // Killed in the middle of everything, and started again on what it stored.
        ::kill(pid_t(standin.processId()), SIGKILL);
        standin.waitForFinished(10000);
        const int again = startStandin(standin, db, info, false, port);
        QThread::msleep(ulong(std::max<qint64>(0, start + qint64(g_seconds) * 1000 - nowMs())));
        run.posting = false;
        for (int t = 0; t < kPosters; ++t)
            threads[size_t(kClients + t)].join();
        // The line behaves again: what was acknowledged arrives (within a minute).
        run.badLuck = false;
        const qint64 drainUntil = nowMs() + 60000;
        for (;;) {
            int missing = 0;
            {
                std::lock_guard g(run.tally.lock);
                for (const auto &[key, receiver] : run.tally.acked)
                    if (!run.tally.shown.count(key))
                        ++missing;
            }
            if (missing == 0 || nowMs() > drainUntil)
                break;
            for (Client &c : run.clients) {
                std::lock_guard g(c.lock);
                c.announced = true;
                c.wake.notify_one();
            }
            QThread::msleep(200);
        }
        run.running = false;
        for (Client &c : run.clients)
            c.wake.notify_one();
        for (int i = 0; i < kClients; ++i)
            threads[size_t(i)].join();
        standin.terminate();
        standin.waitForFinished(20000);

        Tally &t = run.tally;
        int lost = 0, doubled = 0, unackedShown = 0;
        for (const auto &[key, receiver] : t.acked)
            if (!t.shown.count(key)) {
                ++lost;
                // Where it went: its row, and how far its receiver got.
                tsql::Engine e(db + QStringLiteral("-central"));
                const tsql::ExecResult r = e.execNative(QStringLiteral("SELECT ID, IsRead FROM MSGTable WHERE MSG=?1"),
                                                        {QStringLiteral("B|%1|%2").arg(key.first).arg(key.second)});
                const QVariantList row = r.sets.value(0).rows.value(0);
                std::fprintf(
                    stderr, "lost B|%d|%d to %d, posted at %lld ms: row %s IsRead %s, receiver took up to %lld\n",
                    key.first, key.second, receiver, t.postedAt[key] - start, qPrintable(row.value(0).toString()),
                    qPrintable(row.value(1).toString()), run.clients[receiver].lastTaken);
            }
        for (const auto &[key, n] : t.shown) {
            doubled += n - 1;
            if (!t.acked.count(key))
                ++unackedShown;
        }
        state.counters["seconds"] = double(g_seconds);
        state.counters["acknowledged"] = double(t.acked.size());
        state.counters["not_acknowledged"] = t.failedPosts.load();
        state.counters["unacknowledged_shown"] = unackedShown;
        state.counters["fetches"] = t.fetches.load();
        state.counters["fetches_reset_or_dropped"] = t.resetFetches.load();
        state.counters["rows_handed_again_skipped"] = t.skipped;
        state.counters["restarted"] = again > 0 ? 1 : 0;
        state.counters["lost"] = lost;
        state.counters["doubled"] = doubled;
        state.counters["out_of_order"] = t.outOfOrder;
        state.counters["latency_p50_ms"] = percentile(t.latencies, 0.50);
        state.counters["latency_p99_ms"] = percentile(t.latencies, 0.99);
    }
}
BENCHMARK(BM_MsgDeliveryUnderBadLuck)->Iterations(1)->Unit(benchmark::kSecond)->UseRealTime();

} // namespace

int main(int argc, char **argv)
{
    // --seconds=N: the length of the run (the kill comes halfway).
    std::vector<char *> args;
    for (int i = 0; i < argc; ++i) {
        const QByteArray a(argv[i]);
        if (a.startsWith("--seconds="))
            g_seconds = std::max(10, a.mid(10).toInt());
        else
            args.push_back(argv[i]);
    }
    int n = int(args.size());
    QCoreApplication app(n, args.data());
    benchmark::Initialize(&n, args.data());
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
