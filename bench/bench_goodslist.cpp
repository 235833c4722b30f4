// The goods list of "货品库存" over 100,000 goods in 200 categories, in-process on the stand-in's
// engine, each path beside its baseline in the same run:
//  - page 1 of 全部类别 (65 rows with the stock total) from the query to the filled grid, against
//    the former listing that materialised the whole result and sliced it; also right after a
//    stock change, when the total is summed again;
//  - the rest of the listing (LoadRest) parsed and filled into the grid, against QDomDocument and
//    QStandardItemModel, with the heap grown while both are held (bytes_held);
//  - the type-ahead for "HWSJ", for a 13-digit barcode and the Enter search, against copies of the
//    former LIKE and CHARINDEX that fold every text through QString; the type-ahead also right
//    after a change of the goods, when the engine reads the searched columns again, made on the same
//    connection or on another one;
//  - the same type-ahead sent through the gateway to the demo shop's server with 100,000 more
//    goods, answered on one of its reading connections, alone and right after the server's own
//    connection changed a goods item.
#include "demoshopsession.h"
#include "hpkcunit.h"
#include "httpcomm.h"
#include "myxml.h"
#include "pinyincode.h"
#include "qorexgrid.h"
#include "recordreply.h"
#include "shop/masterrules.h"
#include "shop/shoprows.h"
#include "shopserver.h"
#include "tsqlengine.h"
#include "tsqlnative.h"

#include <QApplication>
#include <QDomDocument>
#include <QRegularExpression>
#include <QStandardItemModel>
#include <QTemporaryDir>
#include <benchmark/benchmark.h>
#include <malloc.h>
#include <sqlite3.h>

namespace {

using tsql::native::argText;

// ---- the former LIKE and CHARINDEX, as they were ----
bool oldLikeMatch(const QString &s, int si, const QString &p, int pi)
{
    while (pi < p.size()) {
        const QChar c = p[pi];
        if (c == u'%') {
            while (pi < p.size() && p[pi] == u'%')
                ++pi;
            if (pi == p.size())
                return true;
            for (int k = si; k <= s.size(); ++k)
                if (oldLikeMatch(s, k, p, pi))
                    return true;
            return false;
        }
        if (si >= s.size())
            return false;
        if (c != u'_' && s[si] != c)
            return false;
        ++si;
        ++pi;
    }
    return si == s.size();
}

void oldLike(sqlite3_context *ctx, int, sqlite3_value **argv)
{
    if (tsql::native::anyNull(2, argv))
        return sqlite3_result_null(ctx);
    const QString s = argText(argv[0]).toCaseFolded(), p = argText(argv[1]).toCaseFolded();
    sqlite3_result_int(ctx, oldLikeMatch(s, 0, p, 0) ? 1 : 0);
}

void oldCharIndex(sqlite3_context *ctx, int, sqlite3_value **argv)
{
    if (tsql::native::anyNull(2, argv))
        return sqlite3_result_null(ctx);
    const QString needle = argText(argv[0]), hay = argText(argv[1]);
    if (needle.isEmpty())
        return sqlite3_result_int(ctx, 0);
    sqlite3_result_int(ctx, hay.indexOf(needle, 0, Qt::CaseInsensitive) + 1);
}

constexpr int kGoods = 100000, kCategories = 200;

void seed(tsql::Engine &e)
{
    MasterRules::install(e, nullptr);
    e.execNative(QStringLiteral("BEGIN"));
    for (int c = 1; c <= kCategories; ++c)
        e.execNative(QStringLiteral("INSERT INTO ML_ZCA(ID,PID,IsMJ,JGBM,MC,PY) VALUES(?1,0,0,?2,?3,'LB')"),
                     {c, QStringLiteral("%1").arg(c, 6, 10, QLatin1Char('0')), QStringLiteral("类别%1").arg(c)});
    const QStringList names = {"矿泉水", "纯棉T恤", "运动鞋", "婴儿奶粉", "蓝牙耳机", "笔记本", "洗发水", "大米"};
    for (int g = 1; g <= kGoods; ++g) {
        const int c = (g - 1) % kCategories + 1;
        const QString name = g == 77777 ? QStringLiteral("华为手机") : names.at(g % names.size()) + QString::number(g);
        e.execNative(
            QStringLiteral("INSERT INTO ML_ZCA(ID,PID,IsMJ,JGBM,TM,MC,PY,GG,DW,Stop) "
                           "VALUES(?1,?2,1,?3,?4,?5,?6,'标准','个',0)"),
            {kCategories + g, c, QStringLiteral("%1%2").arg(c, 6, 10, QLatin1Char('0')).arg(g, 6, 10, QLatin1Char('0')),
             QStringLiteral("69%1").arg(g, 11, 10, QLatin1Char('0')), name, PinYinCode::GetPinYin(name, 0, 50)});
        e.execNative(QStringLiteral("INSERT INTO ML_CKKC(ML_ID,CKID,KC) VALUES(?1,0,?2)"), {kCategories + g, g % 7});
    }
    e.execNative(QStringLiteral("COMMIT"));
}

tsql::Engine &engine()
{
    static tsql::Engine *e = [] {
        auto *x = new tsql::Engine;
        seed(*x);
        return x;
    }();
    return *e;
}

// The same data with the former LIKE and CHARINDEX.
tsql::Engine &oldEngine()
{
    static tsql::Engine *e = [] {
        auto *x = new tsql::Engine;
        seed(*x);
        sqlite3_create_function_v2(x->handle(), "tsql_like", 2, SQLITE_UTF8, nullptr, oldLike, nullptr, nullptr,
                                   nullptr);
        sqlite3_create_function_v2(x->handle(), "tsql_charindex", 2, SQLITE_UTF8, nullptr, oldCharIndex, nullptr,
                                   nullptr, nullptr);
        return x;
    }();
    return *e;
}

TQorExGrid &grid()
{
    static TQorExGrid *g = [] {
        auto *x = new THPKCForm;
        return x->QorExGrid1;
    }();
    return *g;
}

// The page as the form fills it.
void fillGrid(TQorExGrid &g, const TMyXML &doc, bool firstPage)
{
    const int n = doc.RecordCount();
    int line = firstPage ? 0 : g.LineCount;
    if (firstPage) {
        g.ClearRows();
        g.SetRowCount(std::max(50, n + 1));
        g.SetLineCount(0);
    } else {
        g.SetRowCount(g.RowCount() + n);
    }
    for (int i = firstPage ? 1 : 0; i < n; ++i) {
        const int r = ++line;
        for (const char *c : {"ID", "TM", "MC", "GG", "DW", "KC"})
            g.SetCell(QLatin1String(c), r, doc.GetStr(i, QLatin1String(c), {}));
        g.SetCell(QStringLiteral("XG"), r, QStringLiteral("详情"));
        g.SetCell(QStringLiteral("Stop"), r, QStringLiteral("停用"));
        g.SetCell(QStringLiteral("SC"), r, QStringLiteral("删除"));
        g.SetCell(QStringLiteral("YD"), r, QStringLiteral("移动"));
    }
    g.SetLineCount(line);
}

const QString &listSql()
{
    static const QString s = GoodsListSql(0, 0, false, true);
    return s;
}

void BM_Page1_InQuery(benchmark::State &state)
{
    tsql::Engine &e = engine();
    for (auto _ : state) {
        const ShopRows::Answer a = ShopRows::pagedQuery(e, listSql(), QStringLiteral("SUM(KC) KC"), 1, 65);
        TMyXML doc;
        doc.LoadXml(a.text);
        fillGrid(grid(), doc, true);
    }
}
BENCHMARK(BM_Page1_InQuery)->Unit(benchmark::kMillisecond);

// Page 1 right after a stock change: the connection sums the stock again.
void BM_Page1_AfterStockChange(benchmark::State &state)
{
    tsql::Engine &e = engine();
    int kc = 0;
    for (auto _ : state) {
        state.PauseTiming();
        e.execNative(QStringLiteral("UPDATE ML_CKKC SET KC=?1 WHERE ML_ID=?2"), {++kc % 7, kCategories + 1});
        state.ResumeTiming();
        const ShopRows::Answer a = ShopRows::pagedQuery(e, listSql(), QStringLiteral("SUM(KC) KC"), 1, 65);
        TMyXML doc;
        doc.LoadXml(a.text);
        fillGrid(grid(), doc, true);
    }
}
BENCHMARK(BM_Page1_AfterStockChange)->Unit(benchmark::kMillisecond);

// The former LX=71: the whole result materialised, totals summed over it, one page sliced.
void BM_Page1_Baseline_MaterialiseSlice(benchmark::State &state)
{
    tsql::Engine &e = engine();
    for (auto _ : state) {
        const tsql::ExecResult r = e.exec(listSql());
        const tsql::ResultSet &set = r.sets.first();
        const int kc = int(set.columns.indexOf(QStringLiteral("KC")));
        double sum = 0;
        for (const QVariantList &row : set.rows)
            sum += row.value(kc).toDouble();
        const QString text = RecordReply::recXmlWithLead({QStringLiteral("KC")}, {sum}, &set, 0, 65);
        TMyXML doc;
        doc.LoadXml(text);
        fillGrid(grid(), doc, true);
    }
}
BENCHMARK(BM_Page1_Baseline_MaterialiseSlice)->Unit(benchmark::kMillisecond);

const QString &restReply()
{
    static const QString text = ShopRows::pagedQuery(engine(), listSql(), QString(), -2, 65).text;
    return text;
}

size_t heapInUse()
{
    return mallinfo2().uordblks;
}

void BM_LoadRest_TMyXMLGrid(benchmark::State &state)
{
    const QByteArray utf8 = restReply().toUtf8();
    size_t held = 0;
    for (auto _ : state) {
        const size_t before = heapInUse();
        TMyXML doc;
        doc.LoadXmlUtf8(utf8);
        fillGrid(grid(), doc, false);
        held = heapInUse() - before;
        state.PauseTiming();
        grid().SetRowCount(50);
        grid().SetLineCount(0);
        state.ResumeTiming();
    }
    TMyXML rows;
    rows.LoadXmlUtf8(utf8);
    state.counters["rows"] = double(rows.RecordCount());
    state.counters["bytes_held"] = double(held);
}
BENCHMARK(BM_LoadRest_TMyXMLGrid)->Unit(benchmark::kMillisecond)->Iterations(3);

void BM_LoadRest_Baseline_DomModel(benchmark::State &state)
{
    size_t held = 0;
    int rows = 0;
    for (auto _ : state) {
        const size_t before = heapInUse();
        QDomDocument dom;
        dom.setContent(restReply());
        QStandardItemModel model;
        model.setColumnCount(10);
        int r = 0;
        for (QDomElement rec = dom.documentElement().firstChildElement(); !rec.isNull();
             rec = rec.nextSiblingElement(), ++r) {
            QList<QStandardItem *> items;
            for (const char *c : {"ID", "TM", "MC", "GG", "DW", "KC"})
                items << new QStandardItem(rec.firstChildElement(QLatin1String(c)).text());
            for (const char *c : {"详情", "停用", "删除", "移动"})
                items << new QStandardItem(QString::fromUtf8(c));
            model.appendRow(items);
        }
        held = heapInUse() - before;
        rows = model.rowCount();
    }
    state.counters["rows"] = double(rows);
    state.counters["bytes_held"] = double(held);
}
BENCHMARK(BM_LoadRest_Baseline_DomModel)->Unit(benchmark::kMillisecond)->Iterations(3);

QString typeAheadSql(const QString &text)
{
    return QStringLiteral("SELECT TOP 20 ID,TM,MC,GG,DW FROM ML_ZCA WHERE IsMJ=1 AND Stop=0 AND (TM LIKE '%%1%' OR TMF "
                          "LIKE '%%1%' OR MC LIKE '%%1%' OR GG LIKE '%%1%' OR PY LIKE '%%1%')")
        .arg(text);
}

void runSearch(benchmark::State &state, tsql::Engine &e, const QString &sql, int expected)
{
    int rows = 0;
    for (auto _ : state) {
        const tsql::ExecResult r = e.exec(sql);
        rows = r.sets.isEmpty() ? -1 : int(r.sets.first().rows.size());
    }
    if (rows != expected)
        state.SkipWithError("wrong number of rows");
}

// The text as the former translation gave it: every LIKE and CHARINDEX a call of the folding
// functions, run natively on the engine that has the former ones.
QString formerText(tsql::Engine &e, const QString &sql, const QString &needle)
{
    QString t = e.translate(sql);
    static const QRegularExpression like(QStringLiteral("\\((\"[A-Za-z]+\"\\.)?(\"[A-Za-z]+\") LIKE ('[^']*')\\)"));
    t.replace(like, QStringLiteral("tsql_like(\\1\\2,\\3)"));
    t.replace(QStringLiteral("instr(lower("), QStringLiteral("tsql_charindex('%1',").arg(needle));
    t.replace(QStringLiteral("),lower('%1'))").arg(needle), QStringLiteral(")"));
    // One look into several columns was an OR of LIKEs (a look-up) or a CHARINDEX over the
    // joined columns (the search).
    static const QRegularExpression any(QStringLiteral("\\(tsql_contains_any\\('([^']*)',(.*?)\\) = 1\\)|"
                                                       "tsql_contains_any\\('([^']*)',([^)]*)\\)"));
    for (QRegularExpressionMatch m = any.match(t); m.hasMatch(); m = any.match(t)) {
        if (!m.captured(1).isEmpty()) {
            const QStringList parts = m.captured(2).split(QStringLiteral("),"));
            QString joined;
            for (int i = 0; i < parts.size(); ++i)
                joined += (i ? QStringLiteral(" || ',' || ") : QString()) + parts.at(i) +
                          (i + 1 < parts.size() ? QStringLiteral(")") : QString());
            t.replace(m.capturedStart(), m.capturedLength(),
                      QStringLiteral("(tsql_charindex('%1',%2) > 0)").arg(m.captured(1), joined));
        } else {
            QStringList ors;
            for (const QString &col : m.captured(4).split(u','))
                ors << QStringLiteral("tsql_like(%1,'%%2%')").arg(col, m.captured(3));
            t.replace(m.capturedStart(), m.capturedLength(), u'(' + ors.join(QStringLiteral(" OR ")) + u')');
        }
    }
    return t;
}

void runFormer(benchmark::State &state, const QString &sql, const QString &needle, int expected)
{
    tsql::Engine &e = oldEngine();
    const QString text = formerText(e, sql, needle);
    if (text.contains(QLatin1String(" LIKE ")) || text.contains(QLatin1String("instr(")) ||
        text.contains(QLatin1String("contains_any")))
        return state.SkipWithError("former text not rebuilt");
    int rows = 0;
    for (auto _ : state) {
        const tsql::ExecResult r = e.execNative(text);
        rows = r.sets.isEmpty() ? -1 : int(r.sets.first().rows.size());
    }
    if (rows != expected)
        state.SkipWithError("wrong number of rows");
}

const QString kBarcode = QStringLiteral("6900000077777");

void BM_TypeAhead_HWSJ(benchmark::State &s)
{
    runSearch(s, engine(), typeAheadSql(QStringLiteral("HWSJ")), 1);
}
void BM_TypeAhead_HWSJ_Baseline(benchmark::State &s)
{
    runFormer(s, typeAheadSql(QStringLiteral("HWSJ")), {}, 1);
}
// A new value each time: writing a row as it stands changes nothing other connections would see.
int changeCount = 0;

// The first look-up after a change of the goods reads the searched columns again.
void BM_TypeAhead_HWSJ_AfterChange(benchmark::State &state)
{
    tsql::Engine &e = engine();
    const QString sql = typeAheadSql(QStringLiteral("HWSJ"));
    int rows = 0;
    for (auto _ : state) {
        state.PauseTiming();
        e.execNative(QStringLiteral("UPDATE ML_ZCA SET BZ=?1 WHERE ID=1"), {++changeCount});
        state.ResumeTiming();
        const tsql::ExecResult r = e.exec(sql);
        rows = r.sets.isEmpty() ? -1 : int(r.sets.first().rows.size());
    }
    if (rows != 1)
        state.SkipWithError("wrong number of rows");
}
// The same when the change was written by another connection of the same database (the shop
// server writes on one connection and reads on others).
void BM_TypeAhead_HWSJ_AfterOtherChange(benchmark::State &state)
{
    static QTemporaryDir dir;
    static tsql::Engine *writer = [] {
        auto *x = new tsql::Engine(dir.filePath(QStringLiteral("shop.db")));
        x->execNative(QStringLiteral("PRAGMA journal_mode=WAL"));
        seed(*x);
        return x;
    }();
    static tsql::Engine reader(dir.filePath(QStringLiteral("shop.db")), false);
    const QString sql = typeAheadSql(QStringLiteral("HWSJ"));
    reader.exec(sql);
    int rows = 0;
    for (auto _ : state) {
        state.PauseTiming();
        const bool written =
            writer->execNative(QStringLiteral("UPDATE ML_ZCA SET BZ=?1 WHERE ID=1"), {++changeCount}).ok;
        state.ResumeTiming();
        if (!written)
            return state.SkipWithError("not written");
        const tsql::ExecResult r = reader.exec(sql);
        rows = r.sets.isEmpty() ? -1 : int(r.sets.first().rows.size());
    }
    if (rows != 1)
        state.SkipWithError("wrong number of rows");
}
// Gone before the application object, as the servers' timers want.
std::unique_ptr<DemoShopSession> theShop;

DemoShopSession *shopWithManyGoods()
{
    if (!theShop) {
        theShop = std::make_unique<DemoShopSession>();
        if (theShop->ok())
            theShop->servers().shop().withEngine([](tsql::Engine &e) {
                e.execNative(
                    QStringLiteral("WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i+1 FROM n WHERE i<100000) "
                                   "INSERT INTO ML_ZCA(ID,PID,IsMJ,JGBM,TM,MC,PY,GG,DW,Stop) SELECT 1000000+i,0,1,"
                                   "printf('9%06d',i),printf('68%011d',i),'货品'||i,'HP'||i,'标准','个',0 FROM n"));
            });
    }
    return theShop->ok() ? theShop.get() : nullptr;
}

void throughServer(benchmark::State &state, bool afterChange)
{
    DemoShopSession *shop = shopWithManyGoods();
    if (!shop)
        return state.SkipWithError("no demo shop");
    const QString sql = typeAheadSql(QStringLiteral("HWSJ"));
    int rows = 0;
    for (auto _ : state) {
        if (afterChange) {
            state.PauseTiming();
            shop->servers().shop().withEngine([](tsql::Engine &e) {
                e.execNative(QStringLiteral("UPDATE ML_ZCA SET BZ=?1 WHERE ID=1000001"), {++changeCount});
            });
            state.ResumeTiming();
        }
        TMyXML doc;
        rows = QueryToDocument(doc, 1, sql, false) ? doc.RecordCount() : -1;
    }
    if (rows < 1)
        state.SkipWithError("not found");
}
void BM_TypeAhead_HWSJ_ThroughServer(benchmark::State &s)
{
    throughServer(s, false);
}
void BM_TypeAhead_HWSJ_ThroughServerAfterChange(benchmark::State &s)
{
    throughServer(s, true);
}
void BM_TypeAhead_Barcode(benchmark::State &s)
{
    runSearch(s, engine(), typeAheadSql(kBarcode), 1);
}
void BM_TypeAhead_Barcode_Baseline(benchmark::State &s)
{
    runFormer(s, typeAheadSql(kBarcode), {}, 1);
}
const QString &searchSql()
{
    static const QString s = GoodsSearchSql(0, QStringLiteral("HWSJ"), 0, false, false);
    return s;
}
void BM_SearchGoods(benchmark::State &s)
{
    runSearch(s, engine(), searchSql(), 1);
}
void BM_SearchGoods_Baseline(benchmark::State &s)
{
    runFormer(s, searchSql(), QStringLiteral("HWSJ"), 1);
}
BENCHMARK(BM_TypeAhead_HWSJ)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_TypeAhead_HWSJ_Baseline)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_TypeAhead_HWSJ_AfterChange)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_TypeAhead_HWSJ_AfterOtherChange)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_TypeAhead_HWSJ_ThroughServer)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_TypeAhead_HWSJ_ThroughServerAfterChange)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_TypeAhead_Barcode)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_TypeAhead_Barcode_Baseline)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SearchGoods)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SearchGoods_Baseline)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char **argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    theShop.reset();
    return 0;
}
