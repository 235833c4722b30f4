// Settling every goods item of a large shop on the stand-in: 1,000 goods of 1,000 mixed movement
// rows each (two branches, two years) plus one item of 100,000 rows, against the same computation
// written as plain SQL in SQLite (sequence by window SUM, costs as a range join of outgoing on
// incoming spans, stock and value by GROUP BY). Peak memory of the process as a counter.
#include "shop/shopschema.h"
#include "shop/stockcost.h"
#include "tsqlengine.h"

#include <benchmark/benchmark.h>
#include <memory>
#include <sys/resource.h>

namespace {

double peakMb()
{
    rusage u{};
    getrusage(RUSAGE_SELF, &u);
    return double(u.ru_maxrss) / 1024.0;
}

// Rows movements of Items goods from FirstId on, Rows / Items each.
void seed(tsql::Engine &e, int Rows, int Items, int FirstId)
{
    const int each = Rows / Items;
    e.execNative(QStringLiteral("WITH RECURSIVE n(i) AS (SELECT 0 UNION ALL SELECT i+1 FROM n WHERE i<?1-1) "
                                "INSERT INTO ML_ZCA(ID,PID,IsMJ,TM,MC,JHJ) SELECT ?2+i,0,1,'B'||i,'货品'||i,10 FROM n"),
                 {Items, FirstId});
    e.execNative(
        QStringLiteral(
            "WITH RECURSIVE n(i) AS (SELECT 0 UNION ALL SELECT i+1 FROM n WHERE i<?1-1) "
            "INSERT INTO ZC_SF(DJID,RQ,RQF,CKID,ML_ID,SL,YDJ,DJ,JE,CKJ,ZDZK,FX,FXF,Enabled) "
            "SELECT (CASE WHEN i%3=2 THEN 'XS' ELSE 'JH' END)||d||printf('%05d',i%100000),d,d,1+i%2,?2+i/?3,1+i%5,"
            "10+i%7,10+i%7,(1+i%5)*(10+i%7),CASE WHEN i%3=2 THEN 0 ELSE 10+i%7 END,1,CASE WHEN i%3=2 THEN -1 ELSE 1 "
            "END,CASE WHEN i%3=2 THEN -1 ELSE 1 END,1 FROM (SELECT i,CAST(strftime('%Y%m%d','2023-01-01','+'||"
            "((i%?3)*730/?3)||' days') AS INTEGER) d FROM n)"),
        {Rows, FirstId, each});
}

tsql::Engine &shop()
{
    static std::unique_ptr<tsql::Engine> e;
    if (!e) {
        e = std::make_unique<tsql::Engine>(QStringLiteral(":memory:"));
        QString error;
        ShopSchema::create(*e, &error);
        StockCost::install(*e, &error);
        e->execNative(QStringLiteral("BEGIN"));
        seed(*e, 1000000, 1000, 2001);
        seed(*e, 100000, 1, 5000);
        StockCost::setSettleMode(StockCost::SettleMode::Full);
        StockCost::settle(*e, &error);
        e->execNative(QStringLiteral("COMMIT"));
    }
    return *e;
}

void BM_SettleEveryItem(benchmark::State &state)
{
    tsql::Engine &e = shop();
    StockCost::setSettleMode(StockCost::SettleMode::Full);
    for (auto _ : state) {
        e.execNative(QStringLiteral("BEGIN"));
        e.execNative(QStringLiteral("INSERT OR REPLACE INTO temp.standin_moved(ML_ID,Other) SELECT ID,1 FROM ML_ZCA"));
        QString error;
        if (!StockCost::settle(e, &error))
            state.SkipWithError(qPrintable(error));
        e.execNative(QStringLiteral("COMMIT"));
    }
    StockCost::setSettleMode(StockCost::SettleMode::Append);
    state.counters["peak_MB"] = peakMb();
}

const char *const kPlainSql[] = {
    "DROP TABLE IF EXISTS temp.b_seq",
    "DROP TABLE IF EXISTS temp.b_cost",
    "DROP TABLE IF EXISTS temp.b_stock",
    "DROP TABLE IF EXISTS temp.b_value",
    // sequence: the quantity of the earlier rows of the same direction in the same branch
    "CREATE TEMP TABLE b_seq AS SELECT ID,ML_ID,FX,SL,CKJ,CKID,COALESCE(SUM(SL) OVER (PARTITION BY ML_ID,CKID,FX "
    "ORDER BY RQF,COALESCE(IDF,ID),ID ROWS BETWEEN UNBOUNDED PRECEDING AND 1 PRECEDING),0) AS LX FROM ZC_SF WHERE "
    "Enabled=1 AND FX IN (1,-1)",
    "CREATE INDEX temp.b_seq_i ON b_seq(ML_ID,CKID,FX,LX)",
    // costs: each outgoing span over the incoming spans of its branch it overlaps, from the one
    // holding its start
    "CREATE TEMP TABLE b_cost AS SELECT o.ID,ROUND(SUM((MIN(i.LX+i.SL,o.LX+o.SL)-MAX(i.LX,o.LX))*i.CKJ)/"
    "SUM(MIN(i.LX+i.SL,o.LX+o.SL)-MAX(i.LX,o.LX)),2) AS CKJ FROM b_seq o JOIN b_seq i ON i.ML_ID=o.ML_ID AND "
    "i.CKID=o.CKID AND i.FX=1 AND i.LX<o.LX+o.SL AND i.LX>=(SELECT MAX(s.LX) FROM b_seq s WHERE s.ML_ID=o.ML_ID AND "
    "s.CKID=o.CKID AND s.FX=1 AND s.LX<=o.LX) WHERE o.FX=-1 GROUP BY o.ID",
    // stock per branch, each valued at its own newest receipts; all branches are their sum
    "CREATE TEMP TABLE b_stock AS SELECT ML_ID,CKID,SUM(SL*FX) KC FROM b_seq GROUP BY ML_ID,CKID",
    "CREATE TEMP TABLE b_value AS SELECT w.ML_ID,SUM(MIN(w.SL,k.KC-(w.RUN-w.SL))*w.CKJ) JE FROM (SELECT ML_ID,CKID,"
    "SL,CKJ,SUM(SL) OVER (PARTITION BY ML_ID,CKID ORDER BY LX DESC ROWS UNBOUNDED PRECEDING) RUN FROM b_seq WHERE "
    "FX=1) w JOIN b_stock k ON k.ML_ID=w.ML_ID AND k.CKID=w.CKID WHERE w.RUN-w.SL<k.KC GROUP BY w.ML_ID",
};

void BM_SettleEveryItemPlainSql(benchmark::State &state)
{
    tsql::Engine &e = shop();
    for (auto _ : state)
        for (const char *sql : kPlainSql) {
            const tsql::ExecResult r = e.execNative(QString::fromLatin1(sql));
            if (!r.ok) {
                state.SkipWithError(qPrintable(r.error));
                return;
            }
        }
    // the two agree on every outgoing cost and every item's total stock value
    const auto count = [&](const char *sql) {
        const tsql::ExecResult r = e.execNative(QString::fromLatin1(sql));
        return r.ok && !r.sets.isEmpty() && !r.sets.first().rows.isEmpty()
                   ? r.sets.first().rows.first().value(0).toDouble()
                   : -1.0;
    };
    state.counters["cost_mismatches"] =
        count("SELECT COUNT(*) FROM temp.b_cost c JOIN ZC_SF s ON s.ID=c.ID WHERE ABS(s.CKJ-c.CKJ)>0.005");
    state.counters["value_mismatches"] = count(
        "SELECT COUNT(*) FROM temp.b_value v JOIN ML_CKKC k ON k.ML_ID=v.ML_ID AND k.CKID=0 WHERE ABS(k.JE-v.JE)>0.01");
    state.counters["peak_MB"] = peakMb();
}

BENCHMARK(BM_SettleEveryItem)->Unit(benchmark::kMillisecond)->Iterations(2);
BENCHMARK(BM_SettleEveryItemPlainSql)->Unit(benchmark::kMillisecond)->Iterations(2);

} // namespace

BENCHMARK_MAIN();
