// The stock report's procedures and the opening-stock page on the stand-in over 1,000,000
// movement rows of 10,000 goods in 2 branches: the native HPKC_MX (empty rows hidden, and a page
// of 45), HPKC_MX_SUM, against the procedure's own text (grouped subqueries joined to the goods
// view) run as plain SQL in SQLite; and one page of 65 of the opening-stock query (LX=71) against
// the same query read whole for every page on a database without the movement indexes.
#include "shop/shoprows.h"
#include "shop/shopschema.h"
#include "shop/stockcost.h"
#include "shop/stockreport.h"
#include "tsqlengine.h"

#include <benchmark/benchmark.h>
#include <memory>
#include <sqlite3.h>

namespace {

constexpr int kGoods = 10000;
constexpr int kRows = 1000000;

// Goods 1..10000 under one category; movements spread over two branches and three years.
// Indexes: 0 none, 1 the movement indexes the stand-in had before (document, goods), 2 all.
std::unique_ptr<tsql::Engine> makeShop(int indexes)
{
    auto e = std::make_unique<tsql::Engine>(QStringLiteral(":memory:"));
    QString error;
    if (!ShopSchema::create(*e, &error) || !StockCost::install(*e, &error) ||
        (indexes == 2 && !StockReport::install(*e, &error)))
        return nullptr;
    if (indexes > 0) {
        e->execNative(QStringLiteral("CREATE INDEX IF NOT EXISTS ZC_SF_DJID ON ZC_SF(DJID)"));
        e->execNative(QStringLiteral("CREATE INDEX IF NOT EXISTS ZC_SF_MLID ON ZC_SF(ML_ID)"));
    }
    e->execNative(QStringLiteral("BEGIN"));
    e->execNative(QStringLiteral("INSERT INTO ML_ZCA(ID,PID,IsMJ,JGBM,MC) VALUES(1,0,0,'01','基准类别')"));
    // the texts carry SQL's own % operators: the counts are joined in, not formatted
    const QString goods = QString::number(kGoods), rows = QString::number(kRows);
    e->execNative(QStringLiteral("WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i+1 FROM n WHERE i<") + goods +
                  QStringLiteral(") INSERT INTO ML_ZCA(ID,PID,IsMJ,JGBM,TM,MC,GG,DW,PY,Stop) SELECT i+1,1,1,"
                                 "'01'||printf('%05d',i),'T'||i,'货品'||i,'规格','个','HP'||i,0 FROM n"));
    const QString day = QStringLiteral("(20230101+(i%3)*10000+(i%12)*100+i%28)");
    e->execNative(QStringLiteral("WITH RECURSIVE n(i) AS (SELECT 0 UNION ALL SELECT i+1 FROM n WHERE i<") + rows +
                  QStringLiteral("-1) INSERT INTO ZC_SF(DJID,RQ,RQF,CKID,ML_ID,SL,DJ,JE,CKJ,FX,FXF,Enabled) SELECT "
                                 "CASE WHEN i%3=2 THEN 'XS' ELSE 'JH' END||") +
                  day + QStringLiteral("||printf('%05d',i%100000),") + day + u',' + day +
                  QStringLiteral(",1+i%2,2+i%") + goods +
                  QStringLiteral(",1+i%5,10+i%7,(1+i%5)*(10+i%7),10+i%7,CASE WHEN i%3=2 THEN -1 ELSE 1 END,"
                                 "CASE WHEN i%3=2 THEN -1 ELSE 1 END,1 FROM n"));
    // the opening stock of branch 1: one line for every tenth goods item
    e->execNative(QStringLiteral("INSERT INTO ZC_SF(DJID,RQ,RQF,CKID,ML_ID,SL,YDJ,ZKB,DJ,JE,CKJ,FX,FXF,Enabled) "
                                 "SELECT 'QC0001000000001',0,0,1,ID,5,10,100,10,50,10,1,1,1 FROM ML_ZCA WHERE "
                                 "IsMJ=1 AND ID%10=0"));
    e->execNative(QStringLiteral("DELETE FROM temp.standin_moved"));
    e->execNative(QStringLiteral("COMMIT"));
    return e;
}

tsql::Engine *shop()
{
    static std::unique_ptr<tsql::Engine> e = makeShop(2);
    return e.get();
}

tsql::Engine *plainShop()
{
    static std::unique_ptr<tsql::Engine> e = makeShop(0);
    return e.get();
}

tsql::Engine *earlierShop()
{
    static std::unique_ptr<tsql::Engine> e = makeShop(1);
    return e.get();
}

void run(benchmark::State &state, tsql::Engine *e, const QString &sql, bool native)
{
    if (!e) {
        state.SkipWithError("seed failed");
        return;
    }
    for (auto _ : state) {
        const tsql::ExecResult r = native ? e->execNative(sql) : e->exec(sql);
        if (!r.ok) {
            state.SkipWithError(qPrintable(r.error));
            return;
        }
        benchmark::DoNotOptimize(r.sets.size());
    }
}

// The procedure's text: every sum a grouped subquery over the movement rows, joined to the view.
QString procedureText(bool hide)
{
    auto part = [](const QString &cols, const QString &where) {
        return QStringLiteral("(SELECT ML_ID,%1 FROM ZC_SF WHERE CKID=1 AND %2 GROUP BY ML_ID)").arg(cols, where);
    };
    const QString body =
        QStringLiteral("SELECT A.ID,A.TM,A.MC,A.GG,A.DW,B.SL0,B.JE0,C.SL1,C.JE1,D.SL2,D.JE2,E.SL3,E.JE3 FROM "
                       "HPSFMLView A LEFT JOIN %1 B ON A.ID=B.ML_ID LEFT JOIN %2 C ON A.ID=C.ML_ID LEFT JOIN %3 D ON "
                       "A.ID=D.ML_ID LEFT JOIN %4 E ON A.ID=E.ML_ID")
            .arg(part(QStringLiteral("SUM(FX*SL) SL0,SUM(FX*SL*CKJ) JE0"), QStringLiteral("RQ<20250101")),
                 part(QStringLiteral("SUM(FX*SL) SL1,SUM(FX*SL*CKJ) JE1"),
                      QStringLiteral("FX=1 AND RQ BETWEEN 20250101 AND 20251231")),
                 part(QStringLiteral("SUM(-FX*SL) SL2,SUM(-FX*SL*CKJ) JE2"),
                      QStringLiteral("FX=-1 AND RQ BETWEEN 20250101 AND 20251231")),
                 part(QStringLiteral("SUM(FX*SL) SL3,SUM(FX*SL*CKJ) JE3"), QStringLiteral("RQ<=20251231")));
    if (!hide)
        return body + QStringLiteral(" WHERE A.XH BETWEEN 1 AND 45 ORDER BY A.XH");
    return QStringLiteral("SELECT * FROM (%1) T WHERE IFNULL(SL0,0)<>0 OR IFNULL(SL1,0)<>0 OR IFNULL(SL2,0)<>0 OR "
                          "IFNULL(JE0,0)<>0 OR IFNULL(JE1,0)<>0 OR IFNULL(JE3,0)<>0")
        .arg(body);
}

void BM_HpkcMxHidden(benchmark::State &state)
{
    run(state, shop(), QStringLiteral("EXEC HPKC_MX 1,45,20250101,20251231,1,1"), false);
}
void BM_HpkcMxHiddenAsText(benchmark::State &state)
{
    run(state, shop(), procedureText(true), true);
}
// The same text on a database without the stand-in's movement indexes.
void BM_HpkcMxHiddenAsTextNoIndex(benchmark::State &state)
{
    run(state, plainShop(), procedureText(true), true);
}
// The floor of the page above: one bare read of the movement rows of the branch (the five columns
// the sums need, from the covering index), stepped with no work per row.
void BM_HpkcMxScanFloor(benchmark::State &state)
{
    tsql::Engine *e = shop();
    if (!e) {
        state.SkipWithError("seed failed");
        return;
    }
    for (auto _ : state) {
        sqlite3_stmt *st = nullptr;
        sqlite3_prepare_v2(e->handle(), "SELECT ML_ID,RQ,FX,SL,CKJ FROM ZC_SF WHERE CKID=1", -1, &st, nullptr);
        qint64 n = 0;
        while (sqlite3_step(st) == SQLITE_ROW)
            n += sqlite3_column_int64(st, 0) + sqlite3_column_int64(st, 1) + sqlite3_column_int(st, 2) +
                 qint64(sqlite3_column_double(st, 3) + sqlite3_column_double(st, 4));
        sqlite3_finalize(st);
        benchmark::DoNotOptimize(n);
    }
}
void BM_HpkcMxPage(benchmark::State &state)
{
    run(state, shop(), QStringLiteral("EXEC HPKC_MX 100,45,20250101,20251231,1,0"), false);
}
void BM_HpkcMxPageAsText(benchmark::State &state)
{
    run(state, shop(), procedureText(false), true);
}
void BM_HpkcMxSum(benchmark::State &state)
{
    run(state, shop(), QStringLiteral("EXEC HPKC_MX_SUM 20250101,20251231,1"), false);
}
void BM_HpkcMxSumAsText(benchmark::State &state)
{
    run(state, shop(),
        QStringLiteral("SELECT SUM(SL0),SUM(JE0),SUM(SL1),SUM(JE1),SUM(SL2),SUM(JE2),SUM(SL3),SUM(JE3) FROM (%1)")
            .arg(procedureText(false).section(QStringLiteral(" WHERE A.XH"), 0, 0)),
        true);
}

const QString kOpening = QStringLiteral(
    "SELECT PID=B.ID,ML_ID=A.ID,ZC_ID=TM,ZC_MC=MC,A.GG,QT=ALLQT,A.DW,SL,YDJ,ZKB,DJ,JE FROM ML_ZCA A LEFT JOIN ZC_SF B "
    "ON A.ID=B.ML_ID AND DJID='QC0001000000001' AND B.CKID=1 WHERE IsMJ=1");

void openingPage(benchmark::State &state, tsql::Engine *e)
{
    if (!e) {
        state.SkipWithError("seed failed");
        return;
    }
    for (auto _ : state) {
        const ShopRows::Answer a = ShopRows::pagedQuery(*e, kOpening, QString(), 77, 65);
        if (a.status != 200) {
            state.SkipWithError(qPrintable(a.text));
            return;
        }
    }
}
void BM_OpeningPage(benchmark::State &state)
{
    openingPage(state, shop());
}
// The same page with the movement indexes the stand-in had before this one.
void BM_OpeningPageEarlierIndexes(benchmark::State &state)
{
    openingPage(state, earlierShop());
}
// The whole query read for every page, without any movement index.
void BM_OpeningPageWhole(benchmark::State &state)
{
    tsql::Engine *e = plainShop();
    QString error;
    const QString sql = e ? e->translate(kOpening, &error) : QString();
    for (auto _ : state) {
        const tsql::ExecResult r = e->execNative(sql);
        if (!r.ok) {
            state.SkipWithError(qPrintable(r.error));
            return;
        }
        benchmark::DoNotOptimize(r.sets.value(0).rows.mid(76 * 65, 65).size());
    }
}

BENCHMARK(BM_HpkcMxHidden)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_HpkcMxHiddenAsText)->Unit(benchmark::kMillisecond)->Iterations(2);
BENCHMARK(BM_HpkcMxScanFloor)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_HpkcMxHiddenAsTextNoIndex)->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK(BM_HpkcMxPage)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_HpkcMxPageAsText)->Unit(benchmark::kMillisecond)->Iterations(2);
BENCHMARK(BM_HpkcMxSum)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_HpkcMxSumAsText)->Unit(benchmark::kMillisecond)->Iterations(2);
BENCHMARK(BM_OpeningPage)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_OpeningPageEarlierIndexes)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_OpeningPageWhole)->Unit(benchmark::kMillisecond)->Iterations(3);

} // namespace

BENCHMARK_MAIN();
