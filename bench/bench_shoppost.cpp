// Bill posts on the shop stand-in as the bills accumulate, and beside clients that read.
// BM_PostAtBills: one post (LX 79, one line) into a shop already holding range(0) bills.
// BM_PostLookups: what each post asks of all the bills (its next number, its PGUID seen before),
// the old way (a pass over DANJU for both) against the number index and the PGUID index.
// BM_PostsBesideReaders: one client posting over HTTP while range(0) clients read; posts refused
// and the posts' 99th percentile.
// BM_CrossJoinMemory: a clerk's cross join over the goods lines (LX 1): the answer, and the
// resident memory before, at its peak and after.
#include "gbk.h"
#include "idhashcrc.h"
#include "pubfununit.h"
#include "qornode.h"
#include "shop/docpost.h"
#include "shop/stockcost.h"
#include "shopserver.h"
#include "standin.h"
#include "tsqlengine.h"

#include <QCoreApplication>
#include <QDate>
#include <QFile>
#include <QUuid>
#include <algorithm>
#include <atomic>
#include <benchmark/benchmark.h>
#include <chrono>
#include <httplib.h>
#include <thread>

namespace {

QString newGuid()
{
    return QUuid::createUuid().toString(QUuid::WithoutBraces).toUpper();
}

// A one-line purchase of goods on day 20250101 + the days after it.
QString purchase(const QString &day, qint64 goods)
{
    return QStringLiteral("<?xml version='1.0' encoding='gb2312' ?><root><REC><DJID>JH%1</DJID><MC>货品进货单</MC>"
                          "<RQA>%1</RQA><CKA>1</CKA><CKB>1</CKB><JE>10.00</JE><YSYFJE>10.00</YSYFJE><FX>-1</FX></REC>"
                          "<REC><ZC_ID>B1</ZC_ID><ZC_MC>基准货品</ZC_MC><SL>1</SL><YDJ>10</YDJ><ZKB>100</ZKB>"
                          "<DJ>10</DJ><JE>10</JE><ML_ID>%2</ML_ID></REC></root>")
        .arg(day)
        .arg(goods);
}

// Bills of 1000 a day, each with one line of another goods item than the posted one.
void seedBills(tsql::Engine &e, int bills)
{
    e.execNative(QStringLiteral("BEGIN"));
    for (int i = 0; i < bills; ++i) {
        const QString number = QStringLiteral("JH%1%2")
                                   .arg(QDate(2025, 1, 1).addDays(i / 1000).toString(QStringLiteral("yyyyMMdd")))
                                   .arg(i % 1000 + 1, 5, 10, QLatin1Char('0'));
        e.execNative(QStringLiteral("INSERT INTO DANJU(DJID,PGUID,MC,RQA,CKA,CKB,JE,YSYFJE,FX,Enabled) "
                                    "VALUES(?1,?2,'货品进货单',?3,1,1,10,10,-1,1)"),
                     {number, newGuid(), number.mid(2, 8).toLongLong()});
        e.execNative(QStringLiteral("INSERT INTO ZC_SF(DJID,RQ,RQF,CKID,ML_ID,SL,DJ,JE,CKJ,FX,FXF,Enabled) "
                                    "VALUES(?1,?2,?2,1,900000,1,10,10,10,1,1,1)"),
                     {number, number.mid(2, 8).toLongLong()});
    }
    // their stock settled as the posts would have: the measured post settles its own goods only
    QString error;
    StockCost::settle(e, &error);
    e.execNative(QStringLiteral("COMMIT"));
}

qint64 seedGoods(tsql::Engine &e)
{
    e.execNative(
        QStringLiteral("INSERT INTO ML_ZCA(PID,IsMJ,TM,MC,GG,DW,JHJ) VALUES(1,1,'B1','基准货品','标准','个',10)"));
    return e.execNative(QStringLiteral("SELECT ID FROM ML_ZCA WHERE TM='B1'"))
        .sets.value(0)
        .rows.value(0)
        .value(0)
        .toLongLong();
}

// The shop server's database as it opens it (schema, indexes, procedures), not served.
std::unique_ptr<ShopServer> openShop()
{
    ShopServer::Options o;
    auto shop = std::make_unique<ShopServer>(o);
    return shop->open() ? std::move(shop) : nullptr;
}

void BM_PostAtBills(benchmark::State &state)
{
    auto shop = openShop();
    if (!shop) {
        state.SkipWithError("shop did not open");
        return;
    }
    const int bills = int(state.range(0));
    qint64 goods = 0;
    shop->withEngine([&](tsql::Engine &e) {
        goods = seedGoods(e);
        seedBills(e, bills);
    });
    // posted on the last seeded day, after its bills
    const QString day = QDate(2025, 1, 1).addDays((bills - 1) / 1000).toString(QStringLiteral("yyyyMMdd"));
    const QString packet = purchase(day, goods);
    for (auto _ : state) {
        QString reply;
        shop->withEngine([&](tsql::Engine &e) { reply = DocPost::postDocument(e, 79, 1, newGuid(), packet); });
        if (!reply.startsWith(QStringLiteral("JH"))) {
            state.SkipWithError(qPrintable(reply));
            return;
        }
    }
}
BENCHMARK(BM_PostAtBills)->ArgName("bills")->Arg(100)->Arg(100000)->Unit(benchmark::kMillisecond);

void BM_PostLookups(benchmark::State &state)
{
    auto shop = openShop();
    if (!shop) {
        state.SkipWithError("shop did not open");
        return;
    }
    const bool old = state.range(1) == 0;
    shop->withEngine([&](tsql::Engine &e) { seedBills(e, int(state.range(0))); });
    const QString stem = QStringLiteral("JH20250101");
    for (auto _ : state) {
        shop->withEngine([&](tsql::Engine &e) {
            const tsql::ExecResult number =
                old ? e.execNative(QStringLiteral("SELECT MAX(CAST(substr(DJID,11) AS INTEGER)) FROM DANJU WHERE "
                                                  "substr(DJID,1,10)=?1 AND length(DJID)=15"),
                                   {stem})
                    : e.execNative(QStringLiteral("SELECT CAST(substr(DJID,11) AS INTEGER) FROM DANJU WHERE DJID "
                                                  "BETWEEN ?1 AND ?2 AND length(DJID)=15 AND substr(DJID,11) GLOB "
                                                  "'[0-9][0-9][0-9][0-9][0-9]' ORDER BY DJID DESC LIMIT 1"),
                                   {stem + QStringLiteral("00000"), stem + QStringLiteral("99999")});
            const tsql::ExecResult seen =
                e.execNative(old ? QStringLiteral("SELECT DJID FROM DANJU NOT INDEXED WHERE PGUID=?1 LIMIT 1")
                                 : QStringLiteral("SELECT DJID FROM DANJU WHERE PGUID=?1 LIMIT 1"),
                             {newGuid()});
            benchmark::DoNotOptimize(number.sets.size() + seen.sets.size());
        });
    }
}
BENCHMARK(BM_PostLookups)
    ->ArgNames({"bills", "indexed"})
    ->Args({100, 0})
    ->Args({100, 1})
    ->Args({100000, 0})
    ->Args({100000, 1})
    ->Unit(benchmark::kMicrosecond);

std::string sealed(const QString &text)
{
    const QByteArray b = AddCrcPrefix(Gbk::encode(text));
    return std::string(b.constData(), size_t(b.size()));
}

// The demo stand-ins, started, and a clerk's token on the shop; no servers (the benchmark skipped)
// when they did not start.
struct DemoShop {
    std::unique_ptr<Standin::Servers> servers;
    int port = 0;
    std::string token;
};

DemoShop startDemoShop(benchmark::State &state)
{
    Standin::Options o;
    o.demo = true;
    DemoShop shop;
    shop.servers = std::make_unique<Standin::Servers>(o);
    QString error;
    if (!shop.servers->start(&error)) {
        state.SkipWithError(qPrintable(error));
        shop.servers.reset();
        return shop;
    }
    shop.port = shop.servers->shopPort();
    httplib::Client login("127.0.0.1", shop.port);
    login.set_basic_auth("3", ShopServer::staffPassword(shop.servers->shop().serverPassword(), 3).toStdString());
    const auto answer = login.Get("/login?ZTH=1&RID=1");
    if (answer)
        shop.token = Gbk::decode(QByteArray::fromStdString(answer->body)).split(QChar(31)).value(1).toStdString();
    return shop;
}

void BM_PostsBesideReaders(benchmark::State &state)
{
    const int readerCount = int(state.range(0));
    for (auto _ : state) {
        const DemoShop shop = startDemoShop(state);
        if (!shop.servers)
            return;
        Standin::Servers &servers = *shop.servers;
        const int port = shop.port;
        const std::string &token = shop.token;
        qint64 goods = 0;
        servers.shop().withEngine([&](tsql::Engine &e) {
            goods = e.execNative(QStringLiteral("SELECT MIN(ID) FROM ML_ZCA WHERE IsMJ=1"))
                        .sets.value(0)
                        .rows.value(0)
                        .value(0)
                        .toLongLong();
        });
        TQORNode node;
        node.AddValue(QStringLiteral("SQL"), QStringLiteral("SELECT 1 AS N"));
        const std::string read = sealed(node.Text);
        std::atomic<bool> stop{false};
        std::atomic<long> reads{0};
        std::vector<std::thread> readers;
        for (int i = 0; i < readerCount; ++i)
            readers.emplace_back([&] {
                httplib::Client c("127.0.0.1", port);
                c.set_keep_alive(true);
                while (!stop)
                    if (c.Post("/SQLForm.aspx?LX=1", {{"Accept", token}}, read, "text/plain"))
                        ++reads;
            });
        httplib::Client poster("127.0.0.1", port);
        poster.set_keep_alive(true);
        const std::string bill = sealed(purchase(QDate::currentDate().toString(QStringLiteral("yyyyMMdd")), goods));
        std::vector<double> ms;
        int refused = 0;
        const auto began = std::chrono::steady_clock::now();
        for (int i = 0; i < 300; ++i) {
            const auto t0 = std::chrono::steady_clock::now();
            const auto r = poster.Post(("/SQLForm.aspx?LX=79&FX=1&PGUID=" + newGuid().toStdString()).c_str(),
                                       {{"Accept", token}}, bill, "text/plain");
            ms.push_back(std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - t0).count());
            // a number is 8 seal digits and 15 characters
            if (!r || r->status != 200 || r->body.size() != 23)
                ++refused;
        }
        const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - began).count();
        stop = true;
        for (std::thread &t : readers)
            t.join();
        std::sort(ms.begin(), ms.end());
        state.counters["posts"] = double(ms.size());
        state.counters["refused"] = refused;
        state.counters["p50_ms"] = ms[ms.size() / 2];
        state.counters["p99_ms"] = ms[ms.size() * 99 / 100];
        state.counters["max_ms"] = ms.back();
        state.counters["reads_per_s"] = double(reads) / seconds;
    }
}
BENCHMARK(BM_PostsBesideReaders)->ArgName("readers")->Arg(1)->Arg(12)->Arg(24)->Iterations(1)->Unit(benchmark::kSecond);

// Resident and peak resident memory of the process, MiB.
double statusMiB(const char *field)
{
    QFile f(QStringLiteral("/proc/self/status"));
    if (!f.open(QIODevice::ReadOnly))
        return 0;
    for (const QByteArray &line : f.readAll().split('\n'))
        if (line.startsWith(field))
            return line.mid(qstrlen(field)).trimmed().split(' ').value(0).toDouble() / 1024.0;
    return 0;
}

void BM_CrossJoinMemory(benchmark::State &state)
{
    for (auto _ : state) {
        const DemoShop shop = startDemoShop(state);
        if (!shop.servers)
            return;
        shop.servers->shop().withEngine([](tsql::Engine &e) { seedBills(e, 11000); });
        httplib::Client c("127.0.0.1", shop.port);
        TQORNode node;
        node.AddValue(QStringLiteral("SQL"), QStringLiteral("SELECT A.*,B.* FROM ZC_SF A CROSS JOIN ZC_SF B"));
        c.set_read_timeout(60, 0);
        const double before = statusMiB("VmRSS:");
        const auto r = c.Post("/SQLForm.aspx?LX=1", {{"Accept", shop.token}}, sealed(node.Text), "text/plain");
        state.counters["status"] = r ? r->status : 0;
        state.counters["rss_before_MiB"] = before;
        state.counters["rss_peak_MiB"] = statusMiB("VmHWM:");
        state.counters["rss_after_MiB"] = statusMiB("VmRSS:");
    }
}
BENCHMARK(BM_CrossJoinMemory)->Iterations(1)->Unit(benchmark::kSecond);

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
