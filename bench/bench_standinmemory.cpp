// Memory of the stand-in servers under a long mixed load: shop logins that never log out, shop
// reads and writes, central words without a login, session logins, abrupt disconnects and garbage
// on every port. Resident memory is read at the start, after 10 % of the requests and at the end;
// what matters is the growth from 10 % to the end (a flat line, not a slope).
#include "gbk.h"
#include "idhashcrc.h"
#include "nodelist.h"
#include "pubfununit.h"
#include "qornode.h"
#include "shopserver.h"
#include "standin.h"
#include "zknetconst.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QTcpSocket>
#include <benchmark/benchmark.h>
#include <cstdio>
#include <httplib.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace {

// The figure covers the whole process, so the benchmark's own clients and buffers are in it too.
// If statm can't be opened or parsed the result is 0.
double residentMiB()
{
    long pages = 0, resident = 0;
    if (FILE *f = std::fopen("/proc/self/statm", "r")) {
        // The first field is the total program size, read just to reach the second, the resident
        // pages. 25,600 pages of 4,096 bytes give 100 MiB.
        if (std::fscanf(f, "%ld %ld", &pages, &resident) != 2)
            resident = 0;
        std::fclose(f);
    }
    return double(resident) * double(::sysconf(_SC_PAGESIZE)) / (1024.0 * 1024.0);
}

// Builds the body of an SQL request. The text is encoded to GBK before AddCrcPrefix, so the prefix
// is made from the bytes that go on the wire. The size is passed on explicitly, so a zero byte
// would not cut the string short.
std::string sealedSql(const QString &sql)
{
    TQORNode node;
    node.AddValue(QStringLiteral("SQL"), sql);
    const QByteArray b = AddCrcPrefix(Gbk::encode(node.Text));
    return std::string(b.constData(), size_t(b.size()));
}

// Logs in on a fresh session connection and drops it without a goodbye.
void sessionLogin(int port, int i)
{
    QTcpSocket s;
    s.connectToHost(QHostAddress::LocalHost, quint16(port));
    if (!s.waitForConnected(2000))
        return;
    TNetHead h;
    h.Cmd = 1;
    // The two-string arg fills %1 and %2 together, and the second arg puts i into %3, so SFYZ
    // differs from call to call. The user is 10002 when i is divisible by 3, otherwise 10003.
    const QByteArray body = Gbk::encode(
        QStringLiteral("<UseLX>1</UseLX><UseName>%1</UseName><PassWord>%2</PassWord>"
                       "<IsHide>1</IsHide><SFYZ>%3</SFYZ>")
            .arg(i % 3 == 0 ? QStringLiteral("10002") : QStringLiteral("10003"), MD5Hex(QByteArray("123456")))
            .arg(i));
    s.write(BuildNetMessage(h, body));
    s.waitForBytesWritten(2000);
    // The reply is waited for but not read: this gives the server time to handle the login before
    // the connection goes. Without the wait, abort could cut the login off halfway.
    s.waitForReadyRead(2000);
    s.abort();
}

// Connects, sends bytes (half a header, or garbage) and goes.
void rawBytes(int port, const QByteArray &bytes)
{
    QTcpSocket s;
    s.connectToHost(QHostAddress::LocalHost, quint16(port));
    if (!s.waitForConnected(2000))
        return;
    s.write(bytes);
    // abort discards whatever is still in the write buffer, so the bytes have to be written out
    // first.
    s.waitForBytesWritten(2000);
    s.abort();
}

void BM_StandinMixedLoadMemory(benchmark::State &state)
{
    const int total = int(state.range(0));
    for (auto _ : state) {
        Standin::Options o;
        o.demo = true;
        Standin::Servers servers(o);
        QString error;
        if (!servers.start(&error)) {
            state.SkipWithError(qPrintable(error));
            return;
        }
        const int shopPort = servers.shopPort();
        httplib::Client shop("127.0.0.1", shopPort);
        httplib::Client central("127.0.0.1", servers.centralPort());
        shop.set_keep_alive(true);
        central.set_keep_alive(true);
        // Derived from the running server's own password for staff number 3, the same number that
        // set_basic_auth sends as the user.
        const std::string password = ShopServer::staffPassword(servers.shop().serverPassword(), 3).toStdString();
        std::string token;
        const std::string query = sealedSql(QStringLiteral("SELECT ID,MC FROM ML_CK WHERE Stop=0"));
        const std::string write = sealedSql(QStringLiteral("UPDATE ML_CK SET Phone=Phone WHERE ID=1"));
        const std::string centralBody(1000, 'x');
        QByteArray garbage(512, '\0');
        // A fixed pattern keeps runs comparable. As 131 is odd, the sequence 7, 138, 13 and so on
        // passes through all 256 byte values before repeating, so 512 bytes hold each value twice.
        for (int i = 0; i < garbage.size(); ++i)
            garbage[i] = char((i * 131 + 7) & 0xFF);
        TNetHead half;
        half.Cmd = 1;
        // The first 20 bytes of a well-formed message, so the receiver sees a proper beginning
        // whose rest doesn't arrive.
        const QByteArray halfHeader = BuildNetMessage(half, QByteArray(64, 'a')).left(20);

        const double start = residentMiB();
        double tenth = start;
        for (int i = 0; i < total; ++i) {
            // Read before request total / 10 is sent. With 200,000 requests that is i = 20,000, so
            // the growth figure covers the last 180,000 and leaves out the warm-up.
            if (i == total / 10)
                tenth = residentMiB();
            // The last digit of i picks the request, so the mix is the same throughout the run:
            // 200,000 requests are 20,000 rounds of the ten cases.
            switch (i % 10) {
            case 0: { // a shop login that never says goodbye
                shop.set_basic_auth("3", password);
                auto r = shop.Get("/login?ZTH=1&RID=1");
                if (r) {
                    const std::string &b = r->body;
                    // The token lies between the first two 0x1F bytes of the reply. With them at
                    // positions 2 and 6, substr(3, 3) takes the three characters between. If
                    // either is missing, the token from the previous login stays in use.
                    const size_t a = b.find('\x1f'), e = a == std::string::npos ? a : b.find('\x1f', a + 1);
                    if (e != std::string::npos)
                        token = b.substr(a + 1, e - a - 1);
                }
                break;
            }
            case 1:
            case 2:
                shop.Post("/SQLForm.aspx?LX=1", {{"Accept", token}}, query, "text/plain");
                break;
            case 3:
                shop.Post("/SQLForm.aspx?LX=3", {{"Accept", token}}, write, "text/plain");
                break;
            case 4:
                central.Post("/ClentForm.aspx?LX=Authenticated", centralBody, "text/plain");
                break;
            case 5:
                central.Get("/UserLogin.aspx?FS=GETIP&ID=10002&MM=0");
                break;
            case 6:
                sessionLogin(servers.sessionPort(), i);
                break;
            case 7:
                // i ends in 7 here, so i % 20 is 7 or 17 and the two ports take turns.
                rawBytes(i % 20 < 10 ? servers.relayPort() : servers.sessionPort(), halfHeader);
                break;
            case 8:
                // i / 10 counts the rounds, so the garbage goes to the shop, relay and session
                // ports in turn: i = 8, 18, 28.
                rawBytes((i / 10) % 3 == 0   ? shopPort
                         : (i / 10) % 3 == 1 ? servers.relayPort()
                                             : servers.sessionPort(),
                         garbage);
                break;
            default:
                shop.Post("/SQLForm.aspx?LX=1", {{"Accept", "not a token"}}, query, "text/plain");
                break;
            }
            // This thread doesn't run exec(), so events posted to objects living on it would stay
            // queued, and count as growth, without this call.
            QCoreApplication::processEvents();
        }
        // Read while the servers and both HTTP clients still exist, so whatever the servers keep
        // for open logins is included.
        const double end = residentMiB();
        state.counters["requests"] = total;
        state.counters["rss_start_MiB"] = start;
        state.counters["rss_10pct_MiB"] = tenth;
        state.counters["rss_end_MiB"] = end;
        state.counters["growth_10pct_to_end_MiB"] = end - tenth;
        state.counters["shop_tokens"] = servers.shop().tokenCount();
    }
}
// One iteration is already the whole load. The counters are assigned, not added up, so further
// iterations would overwrite the earlier figures.
BENCHMARK(BM_StandinMixedLoadMemory)->Arg(200000)->Iterations(1)->Unit(benchmark::kSecond);

// Linux lists one directory per live thread of the process here, so client threads count as well
// as the servers' own.
int threadCount()
{
    return int(QDir(QStringLiteral("/proc/self/task")).entryList(QDir::Dirs | QDir::NoDotAndDotDot).size());
}

// Fifty clients at once, each on connections of its own to the shop and the central service, then
// quiet: resident memory and threads at the start, when the load stops and once the idle workers
// have ended (after workerIdleMs). What matters is how far the last figures come back to the first.
void BM_StandinIdleAfterBurst(benchmark::State &state)
{
    const int clients = 50;
    const int perClient = int(state.range(0));
    for (auto _ : state) {
        Standin::Options o;
        o.demo = true;
        o.workerIdleMs = 1000;
        Standin::Servers servers(o);
        QString error;
        if (!servers.start(&error)) {
            state.SkipWithError(qPrintable(error));
            return;
        }
        const int shopPort = servers.shopPort(), centralPort = servers.centralPort();
        const std::string password = ShopServer::staffPassword(servers.shop().serverPassword(), 3).toStdString();
        const std::string query = sealedSql(QStringLiteral("SELECT ID,MC,Phone FROM ML_CK WHERE Stop=0"));
        const std::string goods = sealedSql(QStringLiteral("SELECT TOP 200 * FROM ML_ZCA"));
        const std::string write = sealedSql(QStringLiteral("UPDATE ML_CK SET Phone=Phone WHERE ID=1"));
        const std::string centralBody(1000, 'x');
        // The baseline is taken with the servers started and the request bodies built, but before
        // the first client thread exists.
        const double rssStart = residentMiB();
        const int threadsStart = threadCount();
        QElapsedTimer loadTime;
        loadTime.start();
        std::vector<std::thread> load;
        for (int c = 0; c < clients; ++c)
            load.emplace_back([&, c] {
                // The clients and the token belong to this thread. The ports, bodies and password
                // are captured by reference, which holds because the threads are joined before
                // those locals go; c is copied because the loop changes it.
                httplib::Client shop("127.0.0.1", shopPort);
                httplib::Client central("127.0.0.1", centralPort);
                // Even clients keep the shop connection alive and odd ones the central connection,
                // so both services see 25 lasting clients and 25 that reconnect.
                shop.set_keep_alive(c % 2 == 0);
                central.set_keep_alive(c % 2 == 1);
                shop.set_basic_auth("3", password);
                std::string token;
                if (auto r = shop.Get("/login?ZTH=1&RID=1")) {
                    const std::string &b = r->body;
                    const size_t a = b.find('\x1f'), e = a == std::string::npos ? a : b.find('\x1f', a + 1);
                    if (e != std::string::npos)
                        token = b.substr(a + 1, e - a - 1);
                }
                for (int i = 0; i < perClient; ++i) {
                    switch (i % 5) {
                    case 0:
                        shop.Post("/SQLForm.aspx?LX=1", {{"Accept", token}}, query, "text/plain");
                        break;
                    case 1:
                        shop.Post("/SQLForm.aspx?LX=1", {{"Accept", token}}, goods, "text/plain");
                        break;
                    case 2:
                        shop.Post("/SQLForm.aspx?LX=3", {{"Accept", token}}, write, "text/plain");
                        break;
                    case 3:
                        central.Post("/ClentForm.aspx?LX=Authenticated", centralBody, "text/plain");
                        break;
                    default:
                        central.Get("/UserLogin.aspx?FS=GETIP&ID=10002&MM=0");
                        break;
                    }
                }
            });
        // Once joined, the client threads and their connections are gone, so threads still above
        // the starting count are not the load's own.
        for (std::thread &t : load)
            t.join();
        state.counters["load_s"] = double(loadTime.elapsed()) / 1000.0;
        const double rssLoaded = residentMiB();
        const int threadsLoaded = threadCount();
        // the idle workers end a second after their last connection (closed after 5 s idle)
        QElapsedTimer quiet;
        quiet.start();
        // Polls until the thread count is back at its starting value, and gives up after 20 s so
        // that a worker that stays can't hang the run; threads_idle then shows the remainder.
        while (threadCount() > threadsStart && quiet.elapsed() < 20000)
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
        std::this_thread::sleep_for(std::chrono::milliseconds(200));
        // 50 clients with 2,000 requests each make 100,000. The one login per client is not
        // counted.
        state.counters["requests"] = double(clients) * perClient;
        state.counters["rss_start_MiB"] = rssStart;
        state.counters["rss_loaded_MiB"] = rssLoaded;
        state.counters["rss_idle_MiB"] = residentMiB();
        state.counters["threads_start"] = threadsStart;
        state.counters["threads_loaded"] = threadsLoaded;
        state.counters["threads_idle"] = threadCount();
        // Includes the 200 ms pause above, so a run that hits the limit shows a little over 20 s.
        state.counters["idle_after_s"] = double(quiet.elapsed()) / 1000.0;
    }
}
BENCHMARK(BM_StandinIdleAfterBurst)->Arg(2000)->Iterations(1)->Unit(benchmark::kSecond);

} // namespace

int main(int argc, char **argv)
{
    // The application object has to exist before the benchmarks run, as they use Qt sockets and
    // process events, so main is written out here in place of BENCHMARK_MAIN.
    QCoreApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
