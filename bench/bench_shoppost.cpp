// Bill posts on the shop stand-in as the bills accumulate, and beside clients that read.
// BM_PostAtBills: one post (LX 79, one line) into a shop already holding range(0) bills.
// BM_PostLookups: what each post asks of all the bills (its next number, its PGUID seen before),
// the old way (a pass over DANJU for both) against the number index and the PGUID index.
// BM_PostsBesideReaders: one client posting over HTTP while range(0) clients read; posts refused
// and the posts' 99th percentile.
// BM_PostFlat: 3-line sales posted over HTTP as the client sends them (the demo goods, the client's
// packet) into a demo shop holding range(0) bills made by posting, by range(1) posters beside 12
// clients reading the goods list and the stock report and one logging in again and again: the
// posts' p50/p99 and bills/s, the logins' p50/p99, against a bare SQLite loop writing the same
// header and 3 lines per transaction into a copy of the same tables (WAL, same synchronous).
// BM_CrossJoinMemory: a clerk's cross join over the goods lines (LX 1): the answer, and the
// resident memory before, at its peak and after.
// BM_ReverseGrown: the client's reversal of the oldest, a middle and the newest sale of the
// 50,000-bill history, alone and beside 8 posters: its time and whether it went through.
// BM_WriteBesideLoops: another clerk's one-row edit while 20 connections of one clerk loop a
// batch that runs until stopped: the edits' p50/p99 and the ones not stored.
#include "dataunit.h"
#include "doclimits.h"
#include "gbk.h"
#include "idhashcrc.h"
#include "pubfununit.h"
#include "qornode.h"
#include "shop/docpost.h"
#include "shop/shopschema.h"
#include "shop/stockcost.h"
#include "shopserver.h"
#include "standin.h"
#include "tsqlengine.h"
#include "tsqlfunctions.h"

#include <QCoreApplication>
#include <QDate>
#include <QDir>
#include <QFile>
#include <QHash>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QUuid>
#include <algorithm>
#include <atomic>
#include <benchmark/benchmark.h>
#include <chrono>
#include <httplib.h>
#include <mutex>
#include <sqlite3.h>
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
    ->Args({10000, 1})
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

DemoShop startDemoShop(benchmark::State &state, const QString &dbPath = {})
{
    Standin::Options o;
    o.demo = true;
    o.dbPath = dbPath;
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

// The central service's grant of the reversal of number by the demo administrator (account
// 10001), asked within the clerk's session (account 10002) as the client asks it once the
// supervisor dialog passed; empty when none came.
std::string administratorsGrant(const DemoShop &shop, const QString &number)
{
    httplib::Client c("127.0.0.1", shop.servers->centralPort());
    c.set_read_timeout(10, 0);
    const auto login = c.Post("/ClentForm.aspx?LX=UserCheck",
                              sealed(QStringLiteral("<?xml version=\"1.0\" encoding=\"gb2312\"?><root><REC><UserName>"
                                                    "10002</UserName><Password>123456</Password></REC></root>")),
                              "text/plain");
    if (!login)
        return {};
    const std::string cookie = login->get_header_value("Set-Cookie");
    TQORNode n;
    n.AddValue(QStringLiteral("ID"), QStringLiteral("10001"));
    n.AddValue(QStringLiteral("MM"), MD5HexAnsi(QStringLiteral("123456")));
    n.AddValue(QStringLiteral("QbID"), QStringLiteral("1"));
    n.AddValue(QStringLiteral("DJID"), number);
    const auto r =
        c.Post("/SQLForm.aspx?LX=HCSQ", {{"Cookie", cookie.substr(0, cookie.find(';'))}}, sealed(n.Text), "text/plain");
    TCrcDec dec;
    if (r && r->status == 200)
        CheckCrcPrefix(QByteArray::fromStdString(r->body), dec);
    return r && r->status == 200 && dec.Flag == 0 ? dec.Text.toStdString() : std::string();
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

// ---- BM_PostFlat ----

QString field(const QString &name, const QString &value)
{
    return QLatin1Char('<') + name + QLatin1Char('>') + value + QStringLiteral("</") + name + QLatin1Char('>');
}

QString number(double v)
{
    return QString::number(v, 'f', 6);
}

// A goods line as the sales and purchase forms write it; qt: the attribute text.
struct ClientLine {
    qint64 goods = 0;
    QString code, name, model, unit, qt;
    qint64 category = 0;
    double qty = 0, price = 0;
};

// The client's document packet (the sales bill's header layout; a purchase the same with the
// supplier and the other sign), paid in full from account 1.
QString clientPacket(const QString &stem, const QString &kind, int day, qint64 partnerId, const QString &partner,
                     int sign, const QList<ClientLine> &lines)
{
    double total = 0;
    for (const ClientLine &l : lines)
        total += l.qty * l.price;
    QString s =
        QStringLiteral("<?xml version='1.0' encoding='gb2312' ?><root><REC>") +
        field(QStringLiteral("EDITFS"), QStringLiteral("E")) + field(QStringLiteral("DJID"), stem) +
        field(QStringLiteral("MC"), kind) + field(QStringLiteral("ZY"), QString()) +
        field(QStringLiteral("RQA"), QString::number(day)) + field(QStringLiteral("CKA"), QStringLiteral("1")) +
        field(QStringLiteral("CKB"), QStringLiteral("1")) + field(QStringLiteral("ZDR"), QStringLiteral("王小明")) +
        field(QStringLiteral("ZDRID"), QStringLiteral("3")) + field(QStringLiteral("RYA"), partner) +
        field(QStringLiteral("RYAID"), QString::number(partnerId)) + field(QStringLiteral("RYB"), QString()) +
        field(QStringLiteral("RYBID"), QStringLiteral("0")) + field(QStringLiteral("RYCID"), QStringLiteral("0")) +
        field(QStringLiteral("RYC"), QStringLiteral("客户自提")) + field(QStringLiteral("JSZH"), QStringLiteral("1")) +
        field(QStringLiteral("JE"), number(total)) + field(QStringLiteral("YSYFJE"), number(total)) +
        field(QStringLiteral("JEF"), number(total)) + field(QStringLiteral("BDQK"), number(0)) +
        field(QStringLiteral("ZDZK"), number(100)) + field(QStringLiteral("JEZK"), number(0)) +
        field(QStringLiteral("FX"), QString::number(sign)) + QStringLiteral("</REC>");
    for (const ClientLine &l : lines)
        s += QStringLiteral("<REC>") + field(QStringLiteral("EDITFS"), QStringLiteral("E")) +
             field(QStringLiteral("ZC_ID"), l.code) + field(QStringLiteral("ZC_MC"), l.name) +
             field(QStringLiteral("GG"), l.model) + field(QStringLiteral("QT"), l.qt) +
             field(QStringLiteral("DW"), l.unit) + field(QStringLiteral("SL"), QString::number(l.qty)) +
             field(QStringLiteral("YDJ"), QString::number(l.price)) +
             field(QStringLiteral("ZKB"), QStringLiteral("100")) +
             field(QStringLiteral("DJ"), QString::number(l.price)) +
             field(QStringLiteral("JE"), QString::number(l.qty * l.price)) + field(QStringLiteral("SMEMO"), QString()) +
             field(QStringLiteral("ML_ID"), QString::number(l.goods)) +
             field(QStringLiteral("PID"), QString::number(l.category)) + field(QStringLiteral("IsDJXS"), QString()) +
             QStringLiteral("</REC>");
    return s + QStringLiteral("</root>");
}

// The demo goods a counter sells: earphones, a T-shirt by colour and size, water.
QList<ClientLine> demoLines(tsql::Engine &e, bool purchase)
{
    QList<ClientLine> lines;
    for (const QVariantList &v : e.execNative(QStringLiteral("SELECT ID,TM,MC,GG,DW,PID,DJ1,JHJ FROM ML_ZCA WHERE ID "
                                                             "IN (11,12,15) ORDER BY ID"))
                                     .sets.value(0)
                                     .rows) {
        ClientLine l;
        l.goods = v.value(0).toLongLong();
        l.code = v.value(1).toString();
        l.name = v.value(2).toString();
        l.model = v.value(3).toString();
        l.unit = v.value(4).toString();
        l.category = v.value(5).toLongLong();
        // a purchase brings back what nine sales took
        l.qty = (l.goods == 15 ? 2 : 1) * (purchase ? 9 : 1);
        l.price = purchase ? v.value(7).toDouble() : v.value(6).toDouble();
        if (l.goods == 12)
            l.qt = QStringLiteral("红色`M`%1,2").arg(l.qty);
        lines << l;
    }
    return lines;
}

QString salePacket(const QList<ClientLine> &lines, int day)
{
    return clientPacket(QStringLiteral("XS%1").arg(day), QStringLiteral("货品销售单"), day, 10,
                        QStringLiteral("晨光超市"), 1, lines);
}

QString purchasePacket(const QList<ClientLine> &lines, int day)
{
    return clientPacket(QStringLiteral("JH%1").arg(day), QStringLiteral("货品进货单"), day, 20,
                        QStringLiteral("深圳数码批发"), -1, lines);
}

int dayAfter(int first, int days)
{
    return QDate::fromString(QString::number(first), QStringLiteral("yyyyMMdd"))
        .addDays(days)
        .toString(QStringLiteral("yyyyMMdd"))
        .toInt();
}

constexpr int kFirstDay = 20250101;
constexpr int kBillsPerDay = 500;

QStringList columnsOf(tsql::Engine &e, const QString &table)
{
    QStringList out;
    for (const QVariantList &v :
         e.execNative(QStringLiteral("SELECT name FROM pragma_table_info(?1)"), {table}).sets.value(0).rows)
        if (v.value(0).toString().compare(QLatin1String("ID"), Qt::CaseInsensitive) != 0)
            out << v.value(0).toString();
    return out;
}

// The rows of a posted bill in one table, by column, to be written again under other numbers.
struct Template {
    QStringList columns;
    QList<QVariantList> rows;
};

Template templateOf(tsql::Engine &e, const QString &table, const QString &number)
{
    Template t;
    t.columns = columnsOf(e, table);
    t.rows =
        e.execNative(QStringLiteral("SELECT %1 FROM %2 WHERE DJID=?1 ORDER BY rowid").arg(t.columns.join(u','), table),
                     {number})
            .sets.value(0)
            .rows;
    return t;
}

void bindValue(sqlite3_stmt *st, int at, const QVariant &v)
{
    if (v.isNull())
        sqlite3_bind_null(st, at);
    else if (v.typeId() == QMetaType::LongLong || v.typeId() == QMetaType::Int)
        sqlite3_bind_int64(st, at, v.toLongLong());
    else if (v.typeId() == QMetaType::Double)
        sqlite3_bind_double(st, at, v.toDouble());
    else
        sqlite3_bind_text(st, at, v.toString().toUtf8().constData(), -1, SQLITE_TRANSIENT);
}

// Writes a template's rows under another number, date and PGUID, as posting left them before
// settling (sequence and running value to come); answers the ids of the rows written.
QList<qint64> writeAgain(sqlite3 *db, sqlite3_stmt *st, const Template &t, const QString &number, int day,
                         const QString &guid)
{
    QList<qint64> ids;
    for (const QVariantList &row : t.rows) {
        for (qsizetype c = 0; c < t.columns.size(); ++c) {
            const QString name = t.columns[c].toUpper();
            QVariant v = row.value(c);
            if (name == QLatin1String("DJID"))
                v = number;
            else if (name == QLatin1String("RQ") || name == QLatin1String("RQA"))
                v = day;
            else if (name == QLatin1String("PGUID"))
                v = guid;
            else if (name == QLatin1String("RQF") || name == QLatin1String("IDF"))
                v = QVariant();
            else if (name == QLatin1String("LUNXU") || name == QLatin1String("LJJE"))
                v = 0.0;
            bindValue(st, int(c) + 1, v);
        }
        if (sqlite3_step(st) != SQLITE_DONE) {
            sqlite3_reset(st);
            return {};
        }
        sqlite3_reset(st);
        ids << sqlite3_last_insert_rowid(db);
    }
    return ids;
}

// A shop holding `bills` bills made by posting: one sale and one purchase are posted through
// the real path, then written again (every tenth bill a purchase of what nine sales took, 500
// bills a day) with their lines, attributes and payments, and every goods item settled again
// from all its rows as posting leaves it. Answers the last day.
int makeHistory(tsql::Engine &e, int bills, QString *why)
{
    const QList<ClientLine> sale = demoLines(e, false), purchase = demoLines(e, true);
    const QString saleNo = DocPost::postDocument(e, 79, -1, newGuid(), salePacket(sale, kFirstDay));
    const QString buyNo = DocPost::postDocument(e, 79, 1, newGuid(), purchasePacket(purchase, kFirstDay));
    if (!saleNo.startsWith(QStringLiteral("XS")) || !buyNo.startsWith(QStringLiteral("JH"))) {
        *why = saleNo + buyNo;
        return 0;
    }
    const qint64 have =
        e.execNative(QStringLiteral("SELECT COUNT(*) FROM DANJU")).sets.value(0).rows.value(0).value(0).toLongLong();
    const QStringList tables = {QStringLiteral("DANJU"), QStringLiteral("ZC_SF"), QStringLiteral("XJYHMX")};
    QList<Template> sold, bought;
    for (const QString &table : tables) {
        sold << templateOf(e, table, saleNo);
        bought << templateOf(e, table, buyNo);
    }
    sqlite3 *db = e.handle();
    std::vector<sqlite3_stmt *> st(4, nullptr);
    for (int i = 0; i < 3; ++i) {
        QStringList marks;
        for (qsizetype c = 1; c <= sold[i].columns.size(); ++c)
            marks << QStringLiteral("?%1").arg(c);
        const QByteArray sql = QStringLiteral("INSERT INTO %1(%2) VALUES(%3)")
                                   .arg(tables[i], sold[i].columns.join(u','), marks.join(u','))
                                   .toUtf8();
        sqlite3_prepare_v2(db, sql.constData(), -1, &st[size_t(i)], nullptr);
    }
    // the T-shirt's colour and size (the only goods with attributes here)
    sqlite3_prepare_v2(db,
                       "INSERT INTO ZC_SF_YSCM(SFID,ML_ID,YS,CM,SL,FX,Enabled) SELECT ID,ML_ID,'红色','M',SL,FX,1 FROM "
                       "ZC_SF WHERE ID=?1 AND ML_ID=12",
                       -1, &st[3], nullptr);
    auto finish = [&] {
        for (sqlite3_stmt *f : st)
            sqlite3_finalize(f);
    };
    for (sqlite3_stmt *s : st)
        if (!s) {
            *why = QString::fromUtf8(sqlite3_errmsg(db));
            finish();
            return 0;
        }
    QHash<QString, int> numbered = {{saleNo.left(10), 1}, {buyNo.left(10), 1}};
    int day = kFirstDay;
    const qint64 made = std::max<qint64>(0, bills - have - 2);
    for (qint64 i = 0; i < made; ++i) {
        if (i % 10000 == 0)
            e.execNative(QStringLiteral("BEGIN IMMEDIATE"));
        day = dayAfter(kFirstDay, int(i / kBillsPerDay));
        const bool buy = i % 10 == 9;
        const QString stem = (buy ? QStringLiteral("JH") : QStringLiteral("XS")) + QString::number(day);
        const QString number = stem + QStringLiteral("%1").arg(++numbered[stem], 5, 10, QLatin1Char('0'));
        const QList<Template> &from = buy ? bought : sold;
        const QString guid = newGuid();
        bool ok = !writeAgain(db, st[0], from[0], number, day, guid).isEmpty();
        const QList<qint64> lines = ok ? writeAgain(db, st[1], from[1], number, day, guid) : QList<qint64>();
        ok = ok && !lines.isEmpty() && !writeAgain(db, st[2], from[2], number, day, guid).isEmpty();
        for (const qint64 id : lines) {
            sqlite3_bind_int64(st[3], 1, id);
            ok = ok && sqlite3_step(st[3]) == SQLITE_DONE;
            sqlite3_reset(st[3]);
        }
        if (!ok) {
            *why = QString::fromUtf8(sqlite3_errmsg(db));
            e.execNative(QStringLiteral("ROLLBACK"));
            finish();
            return 0;
        }
        if (i % 10000 == 9999 || i + 1 == made)
            e.execNative(QStringLiteral("COMMIT"));
    }
    finish();
    // every item settled again from all its rows, as the posts left it
    e.execNative(QStringLiteral("BEGIN IMMEDIATE"));
    e.execNative(QStringLiteral("UPDATE temp.standin_moved SET Other=1"));
    const bool settled = StockCost::settle(e, why);
    e.execNative(QStringLiteral("COMMIT"));
    return settled ? day : 0;
}

double percentile(std::vector<double> v, double p)
{
    if (v.empty())
        return 0;
    std::sort(v.begin(), v.end());
    return v[std::min(v.size() - 1, size_t(double(v.size()) * p))];
}

// Pages the last bare loop wrote per transaction.
double g_barePagesPerBill = 0;

// The same rows a post writes, one header and 3 lines per transaction, with prepared statements
// into a copy of the shop's DANJU and ZC_SF (their indexes, their rows): bills per second.
double bareLoop(const QString &shopFile, int synchronous, int bills, int day, QString *why)
{
    QTemporaryDir dir;
    sqlite3 *db = nullptr;
    if (sqlite3_open(dir.filePath(QStringLiteral("bare.db")).toUtf8().constData(), &db) != SQLITE_OK) {
        *why = QStringLiteral("bare: cannot open");
        return 0;
    }
    // the tables' own collation and defaults
    tsql::registerFunctions(db);
    const std::unique_ptr<sqlite3, int (*)(sqlite3 *)> closer(db, sqlite3_close);
    auto run = [db, why](const QString &sql) {
        char *message = nullptr;
        const bool ok = sqlite3_exec(db, sql.toUtf8().constData(), nullptr, nullptr, &message) == SQLITE_OK;
        if (!ok && why->isEmpty())
            *why = QStringLiteral("bare: %1: %2").arg(sql.left(60), QString::fromUtf8(message));
        sqlite3_free(message);
        return ok;
    };
    run(QStringLiteral("PRAGMA journal_mode=WAL"));
    run(QStringLiteral("PRAGMA synchronous=%1").arg(synchronous));
    run(QStringLiteral("ATTACH '%1' AS s").arg(QString(shopFile).replace(u'\'', QStringLiteral("''"))));
    QStringList schema;
    sqlite3_stmt *q = nullptr;
    sqlite3_prepare_v2(db,
                       "SELECT sql FROM s.sqlite_master WHERE tbl_name IN ('DANJU','ZC_SF') AND sql IS NOT NULL AND "
                       "type IN ('table','index') ORDER BY type DESC",
                       -1, &q, nullptr);
    while (sqlite3_step(q) == SQLITE_ROW)
        schema << QString::fromUtf8(reinterpret_cast<const char *>(sqlite3_column_text(q, 0)));
    sqlite3_finalize(q);
    run(QStringLiteral("BEGIN"));
    for (const QString &sql : std::as_const(schema))
        run(sql);
    run(QStringLiteral("INSERT INTO main.DANJU SELECT * FROM s.DANJU"));
    run(QStringLiteral("INSERT INTO main.ZC_SF SELECT * FROM s.ZC_SF"));
    run(QStringLiteral("COMMIT"));
    run(QStringLiteral("DETACH s"));
    sqlite3_stmt *head = nullptr, *line = nullptr;
    if (sqlite3_prepare_v2(
            db,
            "INSERT INTO DANJU(DJID,PGUID,MC,ZY,RQA,CKA,CKB,ZDR,ZDRID,RYA,RYAID,RYB,RYBID,RYC,RYCID,RYD,"
            "RYDID,JSZH,JE,YSYFJE,JEF,BDQK,ZDZK,JEZK,DHJE,JF,DDBH,FX,Enabled) VALUES(?1,?2,'货品销售单',"
            "'',?3,1,1,'王小明',3,'晨光超市',10,'',0,'客户自提',0,'',0,1,292,292,292,0,100,0,0,0,NULL,1,1)",
            -1, &head, nullptr) != SQLITE_OK ||
        sqlite3_prepare_v2(db,
                           "INSERT INTO ZC_SF(DJID,RQ,RQF,CKID,ML_ID,ZC_ID,ZC_MC,GG,DW,QT,ALLQT,SL,YDJ,ZKB,DJ,JE,SMEMO,"
                           "PID,FX,FXF,Enabled,ZDZK,CKJ,BakID,ZRR,ZRRID,JF) VALUES(?1,?2,?2,1,?3,'6903000000024',"
                           "'矿泉水','550ml','瓶','','',2,2,100,2,4,'',3,-1,-1,1,1,0,NULL,'',0,0)",
                           -1, &line, nullptr) != SQLITE_OK) {
        if (why->isEmpty())
            *why = QStringLiteral("bare: ") + QString::fromUtf8(sqlite3_errmsg(db));
        sqlite3_finalize(head);
        return 0;
    }
    bool ok = why->isEmpty();
    int written = 0, high = 0;
    sqlite3_db_status(db, SQLITE_DBSTATUS_CACHE_WRITE, &written, &high, 1);
    const auto began = std::chrono::steady_clock::now();
    for (int i = 0; i < bills && ok; ++i) {
        const std::string no = QStringLiteral("XS%1%2").arg(day + 1).arg(i + 1, 5, 10, QLatin1Char('0')).toStdString();
        const std::string guid = newGuid().toStdString();
        ok = run(QStringLiteral("BEGIN IMMEDIATE"));
        sqlite3_bind_text(head, 1, no.c_str(), -1, SQLITE_TRANSIENT);
        sqlite3_bind_text(head, 2, guid.c_str(), -1, SQLITE_TRANSIENT);
        sqlite3_bind_int(head, 3, day + 1);
        ok = ok && sqlite3_step(head) == SQLITE_DONE;
        sqlite3_reset(head);
        for (const int goods : {11, 12, 15}) {
            sqlite3_bind_text(line, 1, no.c_str(), -1, SQLITE_TRANSIENT);
            sqlite3_bind_int(line, 2, day + 1);
            sqlite3_bind_int(line, 3, goods);
            ok = ok && sqlite3_step(line) == SQLITE_DONE;
            sqlite3_reset(line);
        }
        ok = ok && run(QStringLiteral("COMMIT"));
    }
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - began).count();
    sqlite3_db_status(db, SQLITE_DBSTATUS_CACHE_WRITE, &written, &high, 0);
    g_barePagesPerBill = bills > 0 ? double(written) / bills : 0;
    if (!ok && why->isEmpty())
        *why = QStringLiteral("bare: ") + QString::fromUtf8(sqlite3_errmsg(db));
    sqlite3_finalize(head);
    sqlite3_finalize(line);
    return ok ? bills / seconds : 0;
}

// What posting beside readers measured: each post's and each login's time, and the counts.
struct LoadRun {
    std::vector<double> posts, logins;
    double seconds = 0;
    long refused = 0, reads = 0, readFailures = 0, loginFailures = 0;
};

// Posts bills over HTTP from Posters clients at once, Posts in all, while ReaderCount clients send
// the given reads in turn (10 ms apart, as a clerk's client reads) and a clerk logs in and out again
// and again.
LoadRun postBesideReaders(ShopServer &server, int port, const std::string &token, const std::string &bill, int posters,
                          int posts, int readerCount, const std::vector<std::pair<std::string, std::string>> &readsSent)
{
    LoadRun run;
    std::atomic<bool> stop{false};
    std::atomic<long> reads{0}, readFailures{0}, loginFailures{0}, refused{0};
    std::vector<std::thread> readers;
    for (int i = 0; i < readerCount && !readsSent.empty(); ++i)
        readers.emplace_back([&, i] {
            httplib::Client c("127.0.0.1", port);
            c.set_keep_alive(true);
            c.set_read_timeout(60, 0);
            for (size_t n = size_t(i); !stop; ++n) {
                const auto &[path, body] = readsSent[n % readsSent.size()];
                const auto r = c.Post(path, {{"Accept", token}}, body, "text/plain");
                ++(r && r->status == 200 ? reads : readFailures);
                std::this_thread::sleep_for(std::chrono::milliseconds(10));
            }
        });
    std::thread loginThread([&] {
        const std::string password = ShopServer::staffPassword(server.serverPassword(), 3).toStdString();
        while (!stop) {
            httplib::Client c("127.0.0.1", port);
            c.set_basic_auth("3", password);
            const auto t0 = std::chrono::steady_clock::now();
            const auto r = c.Get("/login?ZTH=1&RID=1");
            run.logins.push_back(
                std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - t0).count());
            const QStringList fields =
                r ? Gbk::decode(QByteArray::fromStdString(r->body)).split(QChar(31)) : QStringList();
            if (fields.value(0) != QLatin1String("1"))
                ++loginFailures;
            else
                c.Post("/SQLForm.aspx?LX=7", {{"Accept", fields.value(1).toStdString()}}, std::string(), "text/plain");
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
    });
    std::atomic<int> next{0};
    std::vector<std::vector<double>> took(static_cast<size_t>(posters));
    const auto began = std::chrono::steady_clock::now();
    std::vector<std::thread> threads;
    for (int p = 0; p < posters; ++p)
        threads.emplace_back([&, p] {
            httplib::Client c("127.0.0.1", port);
            c.set_keep_alive(true);
            c.set_read_timeout(60, 0);
            while (next++ < posts) {
                const auto t0 = std::chrono::steady_clock::now();
                const auto r = c.Post(("/SQLForm.aspx?LX=79&FX=-1&PGUID=" + newGuid().toStdString()).c_str(),
                                      {{"Accept", token}}, bill, "text/plain");
                took[size_t(p)].push_back(
                    std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - t0).count());
                if (!r || r->status != 200 || r->body.size() != 23)
                    ++refused;
            }
        });
    for (std::thread &t : threads)
        t.join();
    run.seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - began).count();
    stop = true;
    for (std::thread &t : readers)
        t.join();
    loginThread.join();
    for (const std::vector<double> &v : took)
        run.posts.insert(run.posts.end(), v.begin(), v.end());
    run.refused = refused;
    run.reads = reads;
    run.readFailures = readFailures;
    run.loginFailures = loginFailures;
    return run;
}

// The shop's database file and its synchronous setting, which the bare loop copies.
void shopFile(tsql::Engine &e, QString *file, int *synchronous)
{
    *file = QString::fromUtf8(sqlite3_db_filename(e.handle(), "main"));
    *synchronous = e.execNative(QStringLiteral("PRAGMA synchronous")).sets.value(0).rows.value(0).value(0).toInt();
}

// What both posting benchmarks report of a run beside the bare loop's bills per second.
void countRun(benchmark::State &state, const LoadRun &run, int posts, double bare)
{
    state.counters["post_p50_ms"] = percentile(run.posts, 0.5);
    state.counters["post_p99_ms"] = percentile(run.posts, 0.99);
    state.counters["bills_per_s"] = posts / run.seconds;
    state.counters["bare_bills_per_s"] = bare;
    state.counters["vs_bare"] = bare > 0 ? posts / run.seconds / bare : 0;
    state.counters["refused"] = double(run.refused);
    state.counters["login_p50_ms"] = percentile(run.logins, 0.5);
    state.counters["reads_per_s"] = double(run.reads) / run.seconds;
    state.counters["reads_failed"] = double(run.readFailures);
}

void BM_PostFlat(benchmark::State &state)
{
    const int bills = int(state.range(0));
    const int posters = int(state.range(1));
    const int readerCount = int(state.range(2));
    constexpr int kPosts = 600;
    for (auto _ : state) {
        // a database file, as a shop's server keeps it (its synchronous setting too)
        QTemporaryDir dir;
        const DemoShop shop = startDemoShop(state, dir.filePath(QStringLiteral("shop.db")));
        if (!shop.servers)
            return;
        ShopServer &server = shop.servers->shop();
        QString why, file;
        int day = 0, synchronous = 0;
        QList<ClientLine> sale;
        const auto made = std::chrono::steady_clock::now();
        server.withEngine([&](tsql::Engine &e) {
            day = makeHistory(e, bills, &why);
            sale = demoLines(e, false);
            shopFile(e, &file, &synchronous);
        });
        if (!day) {
            state.SkipWithError(qPrintable(why));
            return;
        }
        state.counters["history_s"] = std::chrono::duration<double>(std::chrono::steady_clock::now() - made).count();
        const int port = shop.port;
        const std::string &token = shop.token;

        // readers: the goods list's first page (as the goods list asks it) and the stock report's
        TQORNode list;
        list.AddValue(QStringLiteral("SQL"), QStringLiteral("SELECT ID,TM,MC,GG,DW,KC,Stop FROM ML_ZCA A LEFT JOIN "
                                                            "ML_CKKC B ON A.ID=B.ML_ID AND CKID=1 WHERE IsMJ=1 ORDER "
                                                            "BY JGBM"));
        list.AddInt(QStringLiteral("PageHM"), 1);
        list.AddInt(QStringLiteral("PageLen"), 65);
        list.AddValue(QStringLiteral("SumFDS"), QStringLiteral("SUM(KC) KC"));
        TQORNode report;
        report.AddValue(QStringLiteral("SQL"), QStringLiteral("EXEC HPKC_MX 1,45,%1,%2,1,0").arg(kFirstDay).arg(day));
        const LoadRun run = postBesideReaders(
            server, port, token, sealed(salePacket(sale, day)), posters, kPosts, readerCount,
            {{"/SQLForm.aspx?LX=71", sealed(list.Text)}, {"/SQLForm.aspx?LX=1", sealed(report.Text)}});
        const double bare = bareLoop(file, synchronous, 1000, day, &why);
        if (bare == 0) {
            state.SkipWithError(qPrintable(why));
            return;
        }
        countRun(state, run, kPosts, bare);
        state.counters["synchronous"] = synchronous;
        state.counters["login_p99_ms"] = percentile(run.logins, 0.99);
        state.counters["login_failed"] = double(run.loginFailures);
    }
}
BENCHMARK(BM_PostFlat)
    ->ArgNames({"bills", "posters", "readers"})
    ->Args({100, 1, 0})
    ->Args({100000, 1, 0})
    ->Args({100, 1, 12})
    ->Args({100000, 1, 12})
    ->Args({100, 8, 12})
    ->Args({100000, 8, 12})
    ->Iterations(1)
    ->Unit(benchmark::kSecond);

// ---- BM_PostGrown ----

// One document of the history: the kinds a shop posts over a day, on the demo goods, with stock
// kept near its level (what the sales take the purchases bring back).
struct GrownDoc {
    QString prefix;
    int urlFx = 0, lx = 79;
};

GrownDoc grownKind(qint64 i)
{
    switch (i % 20) {
    case 12:
    case 13:
        return {QStringLiteral("JH"), 1};
    case 14:
        return {QStringLiteral("TH"), 1};
    case 15:
        return {QStringLiteral("FH"), -1};
    case 16:
    case 17:
        return {QStringLiteral("DB"), 0};
    case 18:
        return {QStringLiteral("BS"), -1};
    case 19:
        return {QStringLiteral("BY"), 1};
    default:
        return {QStringLiteral("XS"), -1};
    }
}

// Posts bill i of the history through the server's posting path; an error text on failure.
QString postGrown(tsql::Engine &e, qint64 i, int day, const QList<ClientLine> &sale)
{
    const GrownDoc k = grownKind(i);
    QList<ClientLine> lines = sale;
    const bool purchaseLike = k.prefix == QLatin1String("JH") || k.prefix == QLatin1String("FH");
    for (ClientLine &l : lines) {
        if (k.prefix == QLatin1String("JH"))
            l.qty *= 6;
        if (purchaseLike)
            l.price = l.goods == 15 ? 0.8 : l.goods == 11 ? 120 : 40;
        if (l.goods == 12)
            l.qt = QStringLiteral("红色`M`%1,2").arg(l.qty);
    }
    const bool supplier = purchaseLike;
    int branchA = 1, branchB = 1;
    // transfers go to the second branch and back
    if (k.prefix == QLatin1String("DB"))
        (i % 20 == 17 ? branchA : branchB) = 2;
    // the stock documents' forms send their own sign and owe nothing
    static const QHash<QString, int> stockSigns = {
        {QStringLiteral("DB"), 0}, {QStringLiteral("BS"), -1}, {QStringLiteral("BY"), 1}};
    const bool stock = stockSigns.contains(k.prefix);
    QString packet = clientPacket(k.prefix + QString::number(day), QStringLiteral("单据"), day, supplier ? 20 : 10,
                                  supplier ? QStringLiteral("深圳数码批发") : QStringLiteral("晨光超市"),
                                  stock          ? stockSigns.value(k.prefix)
                                  : k.urlFx == 0 ? 1
                                                 : -k.urlFx,
                                  lines);
    if (stock)
        packet.remove(QRegularExpression(QStringLiteral("<(YSYFJE|JEF)>[^<]*</(YSYFJE|JEF)>")));
    packet.replace(QStringLiteral("<CKB>1</CKB>"), QStringLiteral("<CKB>%1</CKB>").arg(branchB));
    packet.replace(QStringLiteral("<CKA>1</CKA>"), QStringLiteral("<CKA>%1</CKA>").arg(branchA));
    const QString number = DocPost::postDocument(e, 79, k.urlFx, newGuid(), packet);
    if (!number.startsWith(k.prefix))
        return k.prefix + QStringLiteral(": ") + number;
    // now and then a price protection of the newest purchase line, and a sale reversed as the
    // client reverses it
    if (i % 100 == 50) {
        const QVariantList line = e.execNative(QStringLiteral("SELECT ID,ML_ID,DJ FROM ZC_SF WHERE DJID LIKE 'JH%' AND "
                                                              "Enabled=1 AND ML_ID=11 ORDER BY ID DESC LIMIT 1"))
                                      .sets.value(0)
                                      .rows.value(0);
        const QString jb =
            QStringLiteral("<?xml version='1.0' encoding='gb2312' ?><root><REC><DJID>JB%1</DJID>"
                           "<MC>价保单</MC><RQA>%1</RQA><CKA>1</CKA><RYAID>20</RYAID><YSYFJE>1.00</YSYFJE>"
                           "<DHJE>1.00</DHJE><FX>1</FX></REC>"
                           "<REC><ZC_ID>x</ZC_ID><ML_ID>11</ML_ID><SL>1</SL><YDDJ>%3</YDDJ><DJ>%4</DJ>"
                           "<IDF>%2</IDF></REC></root>")
                .arg(day)
                .arg(line.value(0).toLongLong())
                .arg(line.value(2).toDouble())
                .arg(line.value(2).toDouble() - 1);
        const QString p = DocPost::postDocument(e, 70, 0, newGuid(), jb);
        if (!p.startsWith(QStringLiteral("JB")))
            return QStringLiteral("JB: ") + p;
    }
    if (i % 100 == 99) {
        const QString no = number.startsWith(QStringLiteral("XS"))
                               ? number
                               : e.execNative(QStringLiteral("SELECT MAX(DJID) FROM DANJU WHERE DJID LIKE 'XS%' AND "
                                                             "Enabled=1"))
                                     .sets.value(0)
                                     .rows.value(0)
                                     .value(0)
                                     .toString();
        const tsql::ExecResult r = StockCost::execSettled(
            e, QStringLiteral("UPDATE DANJU SET FX=0,Enabled=0,HCR='系统管理员' WHERE DJID='%1';"
                              "UPDATE XJYHMX SET FX=0,Enabled=0 WHERE DJID='%1';"
                              "UPDATE ZC_SF SET FX=0,Enabled=0 WHERE DJID='%1';"
                              "UPDATE ZC_SF_YSCM SET Enabled=0 WHERE SFID IN (SELECT ID FROM ZC_SF WHERE DJID='%1')")
                   .arg(no));
        if (!r.ok)
            return QStringLiteral("reversal: ") + r.error;
        // and entered again corrected, so the stock stays at its level
        const QString again = DocPost::postDocument(e, 79, -1, newGuid(), salePacket(sale, day));
        if (!again.startsWith(QStringLiteral("XS")))
            return QStringLiteral("XS: ") + again;
    }
    return QString();
}

// Posts bill i of a busy day at the counter: four sales to one purchase, which brings back what
// nine sales took, so that the stock grows through the day; an error text on failure.
QString postBusyDay(tsql::Engine &e, qint64 i, int day, const QList<ClientLine> &sale, const QList<ClientLine> &restock)
{
    const bool buy = i % 5 == 4;
    const QString number = DocPost::postDocument(e, 79, buy ? 1 : -1, newGuid(),
                                                 buy ? purchasePacket(restock, day) : salePacket(sale, day));
    return number.startsWith(buy ? QStringLiteral("JH") : QStringLiteral("XS")) ? QString() : number;
}

constexpr int kGrownPerDay = 400;

// The history of `bills` posted bills in a shop's files, 400 a day or a busy day's, made once per
// run and copied for each case (kept in QUELBO_BENCH_HISTORY when set, for another build to measure
// on the same history); the folder holding shop.db, empty with *why on failure. The last day is in
// *lastDay.
QString grownHistory(int bills, bool oneDay, int *lastDay, QString *why)
{
    static QTemporaryDir temp;
    static const QString kept = qEnvironmentVariable("QUELBO_BENCH_HISTORY");
    static QHash<QString, int> days;
    const QString name = QString::number(bills) + (oneDay ? QStringLiteral("-oneday") : QString());
    const QString folder = (kept.isEmpty() ? temp.path() : kept) + u'/' + name;
    QFile mark(folder + QStringLiteral("/lastday"));
    if (!days.contains(name) && mark.open(QIODevice::ReadOnly))
        days.insert(name, mark.readAll().toInt());
    if (days.contains(name)) {
        *lastDay = days.value(name);
        return folder;
    }
    QDir().mkpath(folder);
    Standin::Options o;
    o.demo = true;
    o.shopOnly = true;
    o.dbPath = folder + QStringLiteral("/shop.db");
    Standin::Servers servers(o);
    if (!servers.start(why))
        return QString();
    int day = kFirstDay;
    const auto began = std::chrono::steady_clock::now();
    servers.shop().withEngine([&](tsql::Engine &e) {
        const QList<ClientLine> sale = demoLines(e, false), restock = demoLines(e, true);
        // made without waiting for the disk: what is measured later waits as the server does
        e.execNative(QStringLiteral("PRAGMA synchronous=OFF"));
        for (qint64 i = 0; i < bills && why->isEmpty(); ++i) {
            day = oneDay ? kFirstDay : dayAfter(kFirstDay, int(i / kGrownPerDay));
            *why = oneDay ? postBusyDay(e, i, day, sale, restock) : postGrown(e, i, day, sale);
        }
        e.execNative(QStringLiteral("PRAGMA wal_checkpoint(TRUNCATE)"));
    });
    servers.stop();
    if (!why->isEmpty())
        return QString();
    fprintf(stderr, "history of %d bills made in %.1f s\n", bills,
            std::chrono::duration<double>(std::chrono::steady_clock::now() - began).count());
    days.insert(name, day);
    if (mark.open(QIODevice::WriteOnly))
        mark.write(QByteArray::number(day));
    *lastDay = day;
    return folder;
}

// A copy of the grown history in dir, served; no servers (and the state skipped) when it could not
// be made. Its last day in *day.
DemoShop startGrownShop(benchmark::State &state, int bills, bool oneDay, const QTemporaryDir &dir, int *day)
{
    QString why;
    const QString made = grownHistory(bills, oneDay, day, &why);
    if (made.isEmpty()) {
        state.SkipWithError(qPrintable(why));
        return {};
    }
    for (const QString &name : QDir(made).entryList({QStringLiteral("shop.db*")}, QDir::Files))
        QFile::copy(made + u'/' + name, dir.filePath(name));
    return startDemoShop(state, dir.filePath(QStringLiteral("shop.db")));
}

void BM_PostGrown(benchmark::State &state)
{
    const int bills = int(state.range(0));
    const int posters = int(state.range(1));
    const int readerCount = int(state.range(2));
    // the history all on one day, and the posts on that day too
    const bool oneDay = state.range(3) != 0;
    // long enough for the log to be copied into the database several times over, and for the
    // pages read at the start to weigh little; fewer on a busy day, where a post of the older
    // build took a tenth of a second and more
    const int posts = oneDay ? 500 : 2000;
    for (auto _ : state) {
        int day = kFirstDay;
        QTemporaryDir dir;
        const DemoShop shop = startGrownShop(state, bills, oneDay, dir, &day);
        if (!shop.servers)
            return;
        ShopServer &server = shop.servers->shop();
        QList<ClientLine> sale;
        QString file;
        int synchronous = 0;
        server.withEngine([&](tsql::Engine &e) {
            sale = demoLines(e, false);
            shopFile(e, &file, &synchronous);
        });
        const int today = oneDay ? day : dayAfter(day, 1);
        const int port = shop.port;
        const std::string &token = shop.token;

        // what a shop's clients open: the bill list's first page with its sums, today's sales by
        // goods, the branch's stock
        TQORNode list;
        list.AddValue(QStringLiteral("SQL"), QStringLiteral("SELECT DJID,MC,RQA,RYA,JE,YSYFJE,JEF,Enabled FROM DANJU "
                                                            "WHERE RQA BETWEEN %1 AND %2 ORDER BY DJID DESC")
                                                 .arg(dayAfter(today, -30))
                                                 .arg(today));
        list.AddInt(QStringLiteral("PageHM"), 1);
        list.AddInt(QStringLiteral("PageLen"), 65);
        list.AddValue(QStringLiteral("SumFDS"), QStringLiteral("SUM(JE) JE,SUM(YSYFJE) YSYFJE"));
        TQORNode sales;
        sales.AddValue(QStringLiteral("SQL"),
                       QStringLiteral("SELECT ML_ID,ZC_MC,SUM(SL) SL,SUM(JE) JE FROM ZC_SF WHERE RQ=%1 AND DJID LIKE "
                                      "'XS%' AND Enabled=1 GROUP BY ML_ID,ZC_MC")
                           .arg(today));
        TQORNode stock;
        stock.AddValue(QStringLiteral("SQL"), QStringLiteral("SELECT ID,TM,MC,GG,DW,KC,JE FROM ML_ZCA A LEFT JOIN "
                                                             "ML_CKKC B ON A.ID=B.ML_ID AND CKID=1 WHERE IsMJ=1 ORDER "
                                                             "BY JGBM"));
        stock.AddInt(QStringLiteral("PageHM"), 1);
        stock.AddInt(QStringLiteral("PageLen"), 65);
        stock.AddValue(QStringLiteral("SumFDS"), QStringLiteral("SUM(KC) KC,SUM(JE) JE"));
        // the writer's page cache misses, pages asked for (hits too) and page writes, which the
        // shop's size may grow
        struct Pages {
            int miss = 0, read = 0, write = 0;
        };
        const auto pageCounts = [&server] {
            Pages p;
            int hit = 0, high = 0;
            server.withEngine([&](tsql::Engine &e) {
                sqlite3_db_status(e.handle(), SQLITE_DBSTATUS_CACHE_MISS, &p.miss, &high, 0);
                sqlite3_db_status(e.handle(), SQLITE_DBSTATUS_CACHE_HIT, &hit, &high, 0);
                sqlite3_db_status(e.handle(), SQLITE_DBSTATUS_CACHE_WRITE, &p.write, &high, 0);
            });
            p.read = p.miss + hit;
            return p;
        };
        const Pages pagesBefore = pageCounts();
        const LoadRun run =
            postBesideReaders(server, port, token, sealed(salePacket(sale, today)), posters, posts, readerCount,
                              {{"/SQLForm.aspx?LX=71", sealed(list.Text)},
                               {"/SQLForm.aspx?LX=1", sealed(sales.Text)},
                               {"/SQLForm.aspx?LX=71", sealed(stock.Text)}});
        const Pages pagesAfter = pageCounts();
        QString why;
        const double bare = bareLoop(file, synchronous, 1000, today, &why);
        if (bare == 0) {
            state.SkipWithError(qPrintable(why));
            return;
        }
        countRun(state, run, posts, bare);
        state.counters["post_max_ms"] = percentile(run.posts, 1.0);
        state.counters["page_misses_per_post"] = double(pagesAfter.miss - pagesBefore.miss) / posts;
        state.counters["pages_read_per_post"] = double(pagesAfter.read - pagesBefore.read) / posts;
        state.counters["pages_written_per_post"] = double(pagesAfter.write - pagesBefore.write) / posts;
        state.counters["bare_pages_written_per_bill"] = g_barePagesPerBill;
    }
}
BENCHMARK(BM_PostGrown)
    ->ArgNames({"bills", "posters", "readers", "oneday"})
    ->ArgsProduct({{0, 10000, 50000}, {1, 8}, {0, 12}, {0}})
    ->ArgsProduct({{0, 10000, 50000}, {1}, {0, 12}, {1}})
    // a busy shop's day: 20,000 bills of one day
    ->Args({20000, 1, 0, 1})
    ->Iterations(1)
    ->Unit(benchmark::kSecond);

// ---- BM_ReverseGrown ----

// Clients posting one-bill sales over HTTP until stopped, each on its own connection: how many
// were stored and refused, and the slowest post since the last reset.
struct Posters {
    std::atomic<bool> stop{false};
    std::atomic<long> posted{0}, refused{0};
    std::mutex lock;
    double slowest = 0;
    std::vector<std::thread> threads;

    Posters(int count, int port, const std::string &token, const std::string &bill)
    {
        for (int p = 0; p < count; ++p)
            threads.emplace_back([this, port, token, bill] {
                httplib::Client c("127.0.0.1", port);
                c.set_keep_alive(true);
                c.set_read_timeout(60, 0);
                while (!stop) {
                    const auto t0 = std::chrono::steady_clock::now();
                    const auto r = c.Post(("/SQLForm.aspx?LX=79&FX=-1&PGUID=" + newGuid().toStdString()).c_str(),
                                          {{"Accept", token}}, bill, "text/plain");
                    const double ms =
                        std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - t0).count();
                    ++(r && r->status == 200 ? posted : refused);
                    std::lock_guard held(lock);
                    slowest = std::max(slowest, ms);
                }
            });
        // under way first
        while (!threads.empty() && posted < 20 * long(threads.size()))
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        std::lock_guard held(lock);
        slowest = 0;
    }
    ~Posters() { end(); }
    void end()
    {
        stop = true;
        for (std::thread &t : threads)
            t.join();
        threads.clear();
    }
};

// The client's reversal batch (LX 30) of one sale of the 50,000-bill
// history: range(0) 0 the oldest, 1 the middle one, 2 the newest; beside range(1) clients posting
// sales all the while. Its time, its answer and whether the sale was reversed; the time of its
// supervisor's grant from the central service beside it.
void BM_ReverseGrown(benchmark::State &state)
{
    const int which = int(state.range(0));
    const int posters = int(state.range(1));
    for (auto _ : state) {
        int day = kFirstDay;
        QTemporaryDir dir;
        const DemoShop shop = startGrownShop(state, 50000, false, dir, &day);
        if (!shop.servers)
            return;
        ShopServer &server = shop.servers->shop();
        QList<ClientLine> sale;
        QString number;
        auto enabled = [&server](const QString &no) {
            int on = -1;
            server.withEngine([&](tsql::Engine &e) {
                on = e.execNative(QStringLiteral("SELECT Enabled FROM DANJU WHERE DJID=?1"), {no})
                         .sets.value(0)
                         .rows.value(0)
                         .value(0)
                         .toInt();
            });
            return on;
        };
        server.withEngine([&](tsql::Engine &e) {
            sale = demoLines(e, false);
            const qint64 sales = e.execNative(QStringLiteral("SELECT COUNT(*) FROM DANJU WHERE DJID LIKE 'XS%' AND "
                                                             "Enabled=1"))
                                     .sets.value(0)
                                     .rows.value(0)
                                     .value(0)
                                     .toLongLong();
            number = e.execNative(QStringLiteral("SELECT DJID FROM DANJU WHERE DJID LIKE 'XS%' AND Enabled=1 ORDER BY "
                                                 "RQA,DJID LIMIT 1 OFFSET ?1"),
                                  {which == 0   ? 0
                                   : which == 1 ? sales / 2
                                                : sales - 1})
                         .sets.value(0)
                         .rows.value(0)
                         .value(0)
                         .toString();
        });
        const int today = dayAfter(day, 1);
        Posters others(posters, shop.port, shop.token, sealed(salePacket(sale, today)));
        const QString batch = ReversalBatch(number, QStringLiteral("系统管理员"));
        // the clerk's reversal, authorized by the administrator: his grant goes with the batch
        const auto g0 = std::chrono::steady_clock::now();
        const std::string grant = administratorsGrant(shop, number);
        state.counters["grant_ms"] =
            std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - g0).count();
        httplib::Client c("127.0.0.1", shop.port);
        c.set_read_timeout(60, 0);
        const long postedBefore = others.posted;
        const auto t0 = std::chrono::steady_clock::now();
        const auto r =
            c.Post("/SQLForm.aspx?LX=30&HCSQ=" + grant, {{"Accept", shop.token}}, sealed(batch), "text/plain");
        const double ms = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - t0).count();
        const long postedDuring = others.posted - postedBefore;
        others.end();
        if (r && r->status != 200)
            fprintf(stderr, "reversal of %s: %d %s\n", qPrintable(number), r->status,
                    qPrintable(Gbk::decode(QByteArray::fromStdString(r->body))));
        state.counters["reverse_ms"] = ms;
        state.counters["status"] = r ? r->status : 0;
        state.counters["reversed"] = enabled(number) == 0 ? 1 : 0;
        state.counters["posted_during"] = double(postedDuring);
        state.counters["posts_refused"] = double(others.refused);
    }
}
BENCHMARK(BM_ReverseGrown)
    ->ArgNames({"sale", "posters"})
    ->ArgsProduct({{0, 1, 2}, {0, 8}})
    ->Iterations(1)
    ->Unit(benchmark::kMillisecond);

// ---- BM_PostLargest ----

// The largest sale the client may send (DocLimits::kMaxLines lines of the demo goods) posted into
// the 50,000-bill history, alone and beside range(0) clients posting one-bill sales all the while:
// its time and answer, and the slowest of the others' posts meanwhile.
void BM_PostLargest(benchmark::State &state)
{
    const int posters = int(state.range(0));
    for (auto _ : state) {
        int day = kFirstDay;
        QTemporaryDir dir;
        const DemoShop shop = startGrownShop(state, 50000, false, dir, &day);
        if (!shop.servers)
            return;
        QList<ClientLine> sale;
        shop.servers->shop().withEngine([&](tsql::Engine &e) { sale = demoLines(e, false); });
        const int today = dayAfter(day, 1);
        QList<ClientLine> large;
        while (large.size() < DocLimits::kMaxLines)
            large << sale.value(large.size() % sale.size());
        Posters others(posters, shop.port, shop.token, sealed(salePacket(sale, today)));
        httplib::Client c("127.0.0.1", shop.port);
        c.set_read_timeout(60, 0);
        const std::string body = sealed(salePacket(large, today));
        const auto t0 = std::chrono::steady_clock::now();
        const auto r = c.Post(("/SQLForm.aspx?LX=79&FX=-1&PGUID=" + newGuid().toStdString()).c_str(),
                              {{"Accept", shop.token}}, body, "text/plain");
        const double ms = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - t0).count();
        others.end();
        const QString answer = r ? QString::fromUtf8(QByteArray::fromStdString(r->body).mid(8)) : QString();
        state.counters["post_ms"] = ms;
        state.counters["lines"] = double(large.size());
        state.counters["body_mib"] = double(body.size()) / 1048576.0;
        state.counters["stored"] = answer.startsWith(QStringLiteral("XS")) ? 1 : 0;
        state.counters["others_slowest_ms"] = others.slowest;
        state.counters["others_refused"] = double(others.refused);
    }
}
BENCHMARK(BM_PostLargest)->ArgName("posters")->Arg(0)->Arg(8)->Iterations(1)->Unit(benchmark::kMillisecond);

// ---- BM_CarryForward ----

// The administrator's carry-forward (数据结转, LX 3 as the data page sends it) of the 50,000-bill
// history: its time and answer, and the documents left (the opening ones).
void BM_CarryForward(benchmark::State &state)
{
    for (auto _ : state) {
        int day = kFirstDay;
        QTemporaryDir dir;
        const DemoShop shop = startGrownShop(state, 50000, false, dir, &day);
        if (!shop.servers)
            return;
        httplib::Client c("127.0.0.1", shop.port);
        c.set_read_timeout(120, 0);
        c.set_basic_auth("1", ShopServer::staffPassword(shop.servers->shop().serverPassword(), 1).toStdString());
        const auto login = c.Get("/login?ZTH=1&RID=1");
        const std::string token =
            login ? Gbk::decode(QByteArray::fromStdString(login->body)).split(QChar(31)).value(1).toStdString()
                  : std::string();
        TQORNode n;
        n.AddValue(QStringLiteral("SQL"),
                   QStringLiteral("EXEC DATAJIEZUAN '7C3E9A1F5B2D4E6A8C0B1D3F5A7E9C2B','系统管理员',1"));
        n.AddValue(QStringLiteral("IsReturn"), QStringLiteral("YES"));
        const auto t0 = std::chrono::steady_clock::now();
        const auto r = c.Post("/SQLForm.aspx?LX=3", {{"Accept", token}}, sealed(n.Text), "text/plain");
        const double ms = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - t0).count();
        const QString answer = r ? Gbk::decode(QByteArray::fromStdString(r->body)).mid(8) : QString();
        if (answer != QStringLiteral("成功"))
            fprintf(stderr, "carry-forward: %d %s\n", r ? r->status : 0, qPrintable(answer));
        qint64 left = -1;
        shop.servers->shop().withEngine([&](tsql::Engine &e) {
            left = e.execNative(QStringLiteral("SELECT COUNT(*) FROM DANJU"))
                       .sets.value(0)
                       .rows.value(0)
                       .value(0)
                       .toLongLong();
        });
        state.counters["carry_ms"] = ms;
        state.counters["done"] = answer == QStringLiteral("成功") ? 1 : 0;
        state.counters["documents_left"] = double(left);
    }
}
BENCHMARK(BM_CarryForward)->Iterations(1)->Unit(benchmark::kMillisecond);

// ---- BM_WriteBesideLoops ----

// One clerk's one-row goods edit (LX 30) while range(0) connections of another clerk send, again
// and again, a batch that writes a row and then loops until it is stopped: the edits' p50/p99/max
// and how many were not stored, of them how many answered 500.
void BM_WriteBesideLoops(benchmark::State &state)
{
    const int loopers = int(state.range(0));
    constexpr int kEdits = 20;
    for (auto _ : state) {
        const DemoShop shop = startDemoShop(state);
        if (!shop.servers)
            return;
        httplib::Client login("127.0.0.1", shop.port);
        login.set_basic_auth("4", ShopServer::staffPassword(shop.servers->shop().serverPassword(), 4).toStdString());
        const auto answer = login.Get("/login?ZTH=1&RID=1");
        const std::string other =
            answer ? Gbk::decode(QByteArray::fromStdString(answer->body)).split(QChar(31)).value(1).toStdString()
                   : std::string();
        const std::string loop = sealed(QStringLiteral("UPDATE ML_ZCA SET MC=MC WHERE ID=-1; DECLARE @i INT = 0; "
                                                       "WHILE @i < 2000000 SET @i = @i + 1"));
        std::atomic<bool> stop{false};
        std::atomic<long> loops{0};
        std::vector<std::thread> threads;
        for (int p = 0; p < loopers; ++p)
            threads.emplace_back([&] {
                httplib::Client c("127.0.0.1", shop.port);
                c.set_keep_alive(true);
                c.set_read_timeout(60, 0);
                while (!stop) {
                    c.Post("/SQLForm.aspx?LX=30", {{"Accept", shop.token}}, loop, "text/plain");
                    ++loops;
                }
            });
        std::this_thread::sleep_for(std::chrono::milliseconds(300));
        httplib::Client c("127.0.0.1", shop.port);
        c.set_keep_alive(true);
        c.set_read_timeout(60, 0);
        std::vector<double> ms;
        int failed = 0, status500 = 0;
        for (int i = 0; i < kEdits; ++i) {
            const std::string edit = sealed(QStringLiteral("UPDATE ML_ZCA SET DJ1=%1 WHERE ID=11").arg(199 + i % 2));
            const auto t0 = std::chrono::steady_clock::now();
            const auto r = c.Post("/SQLForm.aspx?LX=30", {{"Accept", other}}, edit, "text/plain");
            ms.push_back(std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - t0).count());
            if (!r || r->status != 200)
                ++failed;
            if (r && r->status == 500)
                ++status500;
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
        }
        stop = true;
        for (std::thread &t : threads)
            t.join();
        state.counters["edit_p50_ms"] = percentile(ms, 0.5);
        state.counters["edit_p99_ms"] = percentile(ms, 0.99);
        state.counters["edit_max_ms"] = percentile(ms, 1.0);
        state.counters["edits_failed"] = failed;
        state.counters["edits_500"] = status500;
        state.counters["loop_batches"] = double(loops);
    }
}
BENCHMARK(BM_WriteBesideLoops)->ArgName("loopers")->Arg(20)->Iterations(1)->Unit(benchmark::kSecond);

// ---- BM_CoverOwed ----

// A purchase that covers 10,000 sale lines sold while the branch owed the goods, posted as the
// client posts it: its time, and the sale lines it charged. Transfer (1): the 10,000 units were
// sent on to another branch that sold them there line by line; the purchase covers the transfer.
void BM_CoverOwed(benchmark::State &state)
{
    const bool transfer = state.range(0) != 0;
    constexpr int kLines = 10000;
    for (auto _ : state) {
        state.PauseTiming();
        tsql::Engine e(QStringLiteral(":memory:"));
        QString error;
        bool ok = ShopSchema::create(e, &error) && StockCost::install(e, &error) &&
                  e.execNative(QStringLiteral("INSERT INTO ML_CK(ID,PID,IsMJ,MC,Stop) VALUES(1,0,1,'A',0),"
                                              "(2,0,1,'B',0)"))
                      .ok &&
                  e.execNative(QStringLiteral("INSERT INTO ML_ZCA(ID,PID,IsMJ,TM,MC,JHJ) VALUES(11,0,1,'G11','货11',10)"))
                      .ok;
        const int seller = transfer ? 2 : 1;
        ok = ok && e.execNative(QStringLiteral("BEGIN")).ok;
        if (transfer) {
            const qint64 out = e.execNative(QStringLiteral("INSERT INTO ZC_SF(DJID,RQ,RQF,CKID,ML_ID,SL,YDJ,DJ,JE,CKJ,ZDZK,"
                                                           "FX,FXF,Enabled) VALUES('DB2025010100001',20250101,20250101,"
                                                           "1,11,?1,0,0,0,0,1,-1,-1,1)"),
                                            {kLines})
                                   .lastIdentity;
            ok = ok && e.execNative(QStringLiteral("INSERT INTO ZC_SF(DJID,RQ,RQF,CKID,ML_ID,SL,YDJ,DJ,JE,CKJ,ZDZK,FX,FXF,"
                                                   "Enabled,BakID) VALUES('DB2025010100001',20250101,20250101,2,11,?1,0,"
                                                   "0,0,0,1,1,1,1,?2)"),
                                    {kLines, out})
                           .ok;
        }
        ok = ok && e.execNative(QStringLiteral("WITH RECURSIVE n(i) AS (SELECT 0 UNION ALL SELECT i+1 FROM n WHERE "
                                               "i<?1-1) INSERT INTO ZC_SF(DJID,RQ,RQF,CKID,ML_ID,SL,YDJ,DJ,JE,CKJ,ZDZK,"
                                               "FX,FXF,Enabled) SELECT 'XS'||printf('%010d',i),20250102,20250102,?2,11,"
                                               "1,20,20,20,0,1,-1,-1,1 FROM n"),
                                {kLines, seller})
                       .ok;
        StockCost::setSettleMode(StockCost::SettleMode::Full);
        ok = ok && StockCost::settle(e, &error) && e.execNative(QStringLiteral("COMMIT")).ok;
        StockCost::setSettleMode(StockCost::SettleMode::Changed);
        if (!ok) {
            state.SkipWithError(qPrintable(error));
            return;
        }
        const QString packet =
            QStringLiteral("<?xml version='1.0' encoding='gb2312' ?><root><REC><DJID>JH20250103</DJID><MC>单</MC>"
                           "<RQA>20250103</RQA><CKA>1</CKA><CKB>1</CKB><ZDZK>100</ZDZK><RYAID>0</RYAID><FX>1</FX>"
                           "</REC><REC><ZC_ID>G11</ZC_ID><ZC_MC>货11</ZC_MC><SL>%1</SL><YDJ>12.5</YDJ><ZKB>100</ZKB>"
                           "<DJ>12.5</DJ><JE>%2</JE><ML_ID>11</ML_ID><FX>0</FX></REC></root>")
                .arg(kLines)
                .arg(kLines * 12.5);
        state.ResumeTiming();
        const auto t0 = std::chrono::steady_clock::now();
        const QString answer = DocPost::postDocument(e, 79, 1, QString(), packet);
        const double ms = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - t0).count();
        state.PauseTiming();
        state.counters["post_ms"] = ms;
        state.counters["stored"] = answer.startsWith(QStringLiteral("JH")) ? 1 : 0;
        state.counters["lines_charged"] =
            e.execNative(QStringLiteral("SELECT COUNT(*) FROM ZC_SF WHERE DJID LIKE 'XS%' AND abs(CKJ-12.5)<1e-6"))
                .sets.value(0)
                .rows.value(0)
                .value(0)
                .toDouble();
        state.ResumeTiming();
    }
}
BENCHMARK(BM_CoverOwed)->ArgName("transfer")->Arg(0)->Arg(1)->Iterations(1)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
