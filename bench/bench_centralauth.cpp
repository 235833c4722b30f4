// What the central service's authorisation of a statement costs beside the word that carries it:
// three typical words of the messenger sent to the in-process demo stand-in over loopback
// (SeleSQL of a profile line, the feed's first page with its longest shape, GetFieldList of a
// message whose owner rule reads the database), and in the same run the check of the same
// statement alone (shape match and owner rule). The goal: the check at most 5 % of the word.
#include "central/centralauth.h"
#include "centralserver.h"
#include "gbk.h"
#include "pubfununit.h"
#include "qornode.h"
#include "standin.h"
#include "tsqlengine.h"

#include <QCoreApplication>
#include <benchmark/benchmark.h>
#include <httplib.h>
#include <memory>

namespace {
constexpr qint64 kMe = 10002;

struct World {
    std::unique_ptr<Standin::Servers> servers;
    std::string cookie;
    World()
    {
        Standin::Options o;
        o.demo = true;
        servers = std::make_unique<Standin::Servers>(o);
        QString error;
        if (!servers->start(&error))
            qFatal("stand-in: %s", qPrintable(error));
        httplib::Client cli("127.0.0.1", servers->centralPort());
        const QString xml =
            QStringLiteral("<?xml version=\"1.0\" encoding=\"gb2312\"?><root><REC><UserName>%1</UserName>"
                           "<Password>123456</Password></REC></root>")
                .arg(kMe);
        const QByteArray body = AddCrcPrefix(Gbk::encode(xml));
        auto r =
            cli.Post("/ClentForm.aspx?LX=UserCheck", std::string(body.constData(), size_t(body.size())), "text/plain");
        if (!r)
            qFatal("no login");
        const std::string c = r->get_header_value("Set-Cookie");
        cookie = c.substr(0, c.find(';'));
        servers->central().withEngine([](tsql::Engine &e) {
            e.execNative(QStringLiteral("BEGIN"));
            for (int i = 0; i < 200; ++i)
                e.execNative(
                    QStringLiteral("INSERT INTO MSGDongTai(UID,UMC,PLText,MKRQ) VALUES(?1,'x',?2,'2024-01-01')"),
                    {qint64(10001 + i % 3), QStringLiteral("第%1条").arg(i)});
            e.execNative(QStringLiteral("COMMIT"));
        });
    }
};

// Gone before the application object: its servers stop their timers on the threads that run them.
std::unique_ptr<World> theWorld;

World &world()
{
    if (!theWorld)
        theWorld = std::make_unique<World>();
    return *theWorld;
}

const QString kProfile = QStringLiteral("SELECT NC,BZ FROM ZkUsers WHERE ID=10001");
const QString kFeed = QStringLiteral(
    "SELECT TOP 8 ID,PID,UID,UMC,PLText,DATEDIFF(minute,MKRQ,GETDATE()) MKRQ,PicNum FROM MSGDongTai WHERE UID IN "
    "(SELECT FrdID FROM ZkFrnds WHERE UseID=10002) AND UID IN (SELECT UseID FROM ZkFrnds WHERE FrdID=10002) AND "
    "UID<>10002 ORDER BY ID DESC");
const QString kMessage = QStringLiteral("SELECT MSG FROM MSGTable WHERE ID=1");

void word(benchmark::State &state, const char *lx, const QString &sql, bool node)
{
    World &w = world();
    httplib::Client cli("127.0.0.1", w.servers->centralPort());
    cli.set_keep_alive(true);
    QByteArray body;
    if (node) {
        TQORNode n;
        n.AddValue(QStringLiteral("SQL"), sql);
        body = AddCrcPrefix(Gbk::encode(n.Text));
    } else {
        body = AddCrcPrefix(Gbk::encode(sql));
    }
    const std::string b(body.constData(), size_t(body.size()));
    const std::string path = std::string("/ClentForm.aspx?LX=") + lx;
    for (auto _ : state) {
        auto r = cli.Post(path, {{"Cookie", w.cookie}}, b, "text/plain");
        if (!r || r->status != 200)
            state.SkipWithError("word failed");
        benchmark::DoNotOptimize(r);
    }
}

void check(benchmark::State &state, const char *lx, const QString &sql)
{
    World &w = world();
    const QString word = QString::fromLatin1(lx);
    for (auto _ : state) {
        const CentralAuth::Verdict v = CentralAuth::checkStatement(w.servers->central(), kMe, word, sql);
        if (!v.ok)
            state.SkipWithError("refused");
        benchmark::DoNotOptimize(v);
    }
}

void BM_WordProfile(benchmark::State &s)
{
    word(s, "SeleSQL", kProfile, true);
}
void BM_CheckProfile(benchmark::State &s)
{
    check(s, "SeleSQL", kProfile);
}
void BM_WordFeedPage(benchmark::State &s)
{
    word(s, "SeleSQL", kFeed, true);
}
void BM_CheckFeedPage(benchmark::State &s)
{
    check(s, "SeleSQL", kFeed);
}
void BM_WordMessage(benchmark::State &s)
{
    word(s, "GetFieldList", kMessage, false);
}
void BM_CheckMessage(benchmark::State &s)
{
    check(s, "GetFieldList", kMessage);
}
} // namespace

BENCHMARK(BM_WordProfile)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_CheckProfile)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_WordFeedPage)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_CheckFeedPage)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_WordMessage)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_CheckMessage)->Unit(benchmark::kMicrosecond);

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    theWorld.reset();
    return 0;
}
