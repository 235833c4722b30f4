// Settling every goods item of a large shop on the stand-in: 1,000 goods of 1,000 mixed movement
// rows each (two branches, two years) plus one item of 100,000 rows, against the same moving
// average written as plain SQL in SQLite (each branch's rows numbered by a window, the running
// stock by a recursive walk over them; it leaves stock owed aside, which the counters show as
// mismatches). Peak memory of the process as a counter.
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
    StockCost::setSettleMode(StockCost::SettleMode::Changed);
    state.counters["peak_MB"] = peakMb();
}

const char *const kPlainSql[] = {
    "DROP TABLE IF EXISTS temp.b_seq",
    "DROP TABLE IF EXISTS temp.b_cost",
    "DROP TABLE IF EXISTS temp.b_stock",
    "DROP TABLE IF EXISTS temp.b_value",
    // each branch's rows in running order
    "CREATE TEMP TABLE b_seq AS SELECT ID,ML_ID,CKID,FX,SL,DJ*COALESCE(ZDZK,1) AS OWN,ROW_NUMBER() OVER (PARTITION BY "
    "ML_ID,CKID ORDER BY RQF,COALESCE(IDF,ID),ID) AS N FROM ZC_SF WHERE Enabled=1 AND FX IN (1,-1)",
    "CREATE INDEX temp.b_seq_i ON b_seq(ML_ID,CKID,N)",
    // the running stock and value in cents: receipts at their own cost, an outgoing row at the
    // average, all that is left when it empties the branch
    "CREATE TEMP TABLE b_cost AS WITH RECURSIVE run(ML_ID,CKID,N,ID,SL,Q,V,M) AS (SELECT ML_ID,CKID,N,ID,SL,FX*SL,"
    "CASE WHEN FX=1 THEN ROUND(SL*OWN*100) ELSE 0 END,CASE WHEN FX=1 THEN ROUND(SL*OWN*100) ELSE 0 END FROM b_seq "
    "WHERE N=1 UNION ALL SELECT s.ML_ID,s.CKID,s.N,s.ID,s.SL,r.Q+s.FX*s.SL,r.V+(CASE WHEN s.FX=1 THEN "
    "ROUND(s.SL*s.OWN*100) WHEN r.Q>0 AND s.SL>=r.Q THEN -r.V WHEN r.Q>0 THEN -ROUND(s.SL*r.V/r.Q) ELSE 0 END),"
    "CASE WHEN s.FX=1 THEN ROUND(s.SL*s.OWN*100) WHEN r.Q>0 AND s.SL>=r.Q THEN r.V WHEN r.Q>0 THEN "
    "ROUND(s.SL*r.V/r.Q) ELSE 0 END FROM run r JOIN b_seq s ON s.ML_ID=r.ML_ID AND s.CKID=r.CKID AND s.N=r.N+1) "
    "SELECT ID,M/100.0/SL AS CKJ,ML_ID,CKID,N,Q,V FROM run",
    "CREATE TEMP TABLE b_stock AS SELECT c.ML_ID,c.CKID,c.Q AS KC,c.V/100.0 AS JE FROM b_cost c WHERE c.N=(SELECT "
    "MAX(N) FROM b_seq s WHERE s.ML_ID=c.ML_ID AND s.CKID=c.CKID)",
    "CREATE TEMP TABLE b_value AS SELECT ML_ID,SUM(JE) JE FROM b_stock GROUP BY ML_ID",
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
