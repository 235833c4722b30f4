// Cost of the stand-in's SQL dialect: translation per statement over the client's corpus, and a
// report query grouped by goods over 100,000 stock lines.
#include "tsqlengine.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <benchmark/benchmark.h>

namespace {

// The path is built from __FILE__, so the corpus is looked up in the source tree and not beside
// the binary. A file that can't be opened gives an empty list. The # test looks at the untrimmed
// line, so a # after leading spaces doesn't mark a comment.
QStringList corpus()
{
    QFile f(QFileInfo(QStringLiteral(__FILE__)).dir().filePath(QStringLiteral("../tests/standin/sql/corpus.txt")));
    QStringList out;
    if (f.open(QIODevice::ReadOnly))
        for (const QString &line : QString::fromUtf8(f.readAll()).split(u'\n'))
            if (!line.trimmed().isEmpty() && !line.startsWith(u'#'))
                out << line;
    return out;
}

void BM_TranslateCorpus(benchmark::State &state)
{
    tsql::Engine engine;
    const QStringList texts = corpus();
    qint64 statements = 0;
    for (auto _ : state) {
        for (const QString &t : texts) {
            QString err;
            benchmark::DoNotOptimize(engine.translate(t, &err));
        }
        statements += texts.size();
    }
    // items/s is statements translated per second; µs per statement = 1e6 / that
    state.SetItemsProcessed(statements);
    // kIsRate divides the value by the elapsed seconds and kInvert turns the quotient over, which
    // leaves microseconds per statement. For 2,000 statements in 0.5 s: 0.002 / 0.5 = 0.004,
    // inverted 250.
    state.counters["us_per_statement"] =
        benchmark::Counter(double(statements) / 1e6, benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}
BENCHMARK(BM_TranslateCorpus)->Unit(benchmark::kMillisecond);

void BM_GroupByGoods100k(benchmark::State &state)
{
    tsql::Engine engine;
    engine.execNative(QStringLiteral("BEGIN"));
    for (int g = 1; g <= 1000; ++g)
        engine.execNative(QStringLiteral("INSERT INTO ML_ZCA(PID,IsMJ,TM,MC,GG,DW,JHJ) VALUES(0,1,?1,?2,'','个',1)"),
                          {QStringLiteral("T%1").arg(g), QStringLiteral("货品%1").arg(g)});
    // i % 1000 + 1 spreads the lines evenly, 100 for each goods ID from 1 to 1000, and relies on
    // the inserts above having been numbered from 1. Each number starts with XS and each date lies
    // between 20240101 and 20240128, so the query's filters drop no line. Goods 3 has SL 3 on all
    // its lines and sums to 300.
    for (int i = 0; i < 100000; ++i)
        engine.execNative(QStringLiteral("INSERT INTO ZC_SF(DJID,RQ,ML_ID,SL,JE,CKJ,ZDZK,FX,FXF,Enabled,CKID) "
                                         "VALUES(?1,?2,?3,?4,?5,1,1,-1,-1,1,1)"),
                          {QStringLiteral("XS20240%1%2").arg(i % 9 + 1).arg(i, 5, 10, QLatin1Char('0')),
                           20240101 + (i % 28), i % 1000 + 1, 1 + i % 5, 3.5 * (1 + i % 5)});
    engine.execNative(QStringLiteral("COMMIT"));
    const QString sql = QStringLiteral(
        "SELECT A.*,B.TM,B.MC,B.GG,B.DW FROM(SELECT ML_ID,SUM(-FX*SL) SL,SUM(-FX*JE*ZDZK) JE,SUM(-FX*CKJ*SL) CBJE "
        "FROM ZC_SF WHERE Enabled=1 AND LEFT(DJID,2) IN ('XS','XT') AND RQ BETWEEN 20240101 AND 20241231 GROUP BY "
        "ML_ID)A INNER JOIN ML_ZCA B ON A.ML_ID=B.ID");
    for (auto _ : state) {
        const tsql::ExecResult r = engine.exec(sql);
        // One row per goods item is expected. A smaller result would make the query look faster
        // than it is, so the count is checked as well as r.ok.
        if (!r.ok || r.sets.value(0).rows.size() != 1000)
            state.SkipWithError("query failed");
        benchmark::DoNotOptimize(r);
    }
}
BENCHMARK(BM_GroupByGoods100k)->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
