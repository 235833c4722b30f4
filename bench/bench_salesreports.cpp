// The reports' server side on the stand-in with a large shop: 100,000 documents (70% sales and
// sales returns), 300,000 goods lines, 2,000 partners, 100,000 cash lines.
// - the partners' balances (SELECT * FROM YSYFView) through the grouped view, beside the view as it
//   was defined before (a correlated sum per partner) in the same run;
// - the sales report's partner totals and document list as the statements reach the stand-in's SQL
//   engine, beside the same statements run directly on SQLite;
// - the sales report form's document list of the year (70,000 rows) through the gateway to an
//   in-process stand-in: reply parsed, grid filled with the row hook and the Enabled-weighted footer.
// The last lines print the figures and their ratios.
#include "alphapanel.h"
#include "demoshopsession.h"
#include "goodsreport.h"
#include "goodsreportsql.h"
#include "httpcomm.h"
#include "myxml.h"
#include "qorctrls.h"
#include "qorexgrid.h"
#include "rights.h"
#include "shop/shopschema.h"
#include "shopserver.h"
#include "tsqlengine.h"

#include <QApplication>
#include <QElapsedTimer>
#include <benchmark/benchmark.h>
#include <malloc.h>

#include <cstdio>

namespace {
// Three lines per document make the 300,000 goods lines, and each partner gets 50 documents.
constexpr int kDocs = 100000, kLinesPerDoc = 3, kPartners = 2000, kCash = 100000;

// The inner SELECT runs once per partner and finds its documents by RYAID, so its cost depends
// heavily on an index there. COALESCE gives 0 to partners without enabled documents.
const char kOldView[] =
    "CREATE VIEW IF NOT EXISTS YSYFViewOld AS SELECT A.ID AS ID, A.DWMC AS DWMC, COALESCE((SELECT SUM((B.YSYFJE - "
    "B.JEF) * B.FX) FROM DANJU B WHERE B.RYAID = A.ID AND B.Enabled = 1), 0) AS YE FROM RY_GYS A WHERE A.IsMJ = 1";

// Partners and goods take ids from Base on, clear of a demo shop's own.
void seed(tsql::Engine &x, int Base)
{
    x.execNative(QStringLiteral("BEGIN"));
    for (int p = 1; p <= kPartners; ++p)
        x.execNative(
            QStringLiteral("INSERT INTO RY_GYS(ID,PID,IsMJ,JGBM,DWMC,PY) VALUES(?1,0,1,?2,?3,'DW')"),
            {Base + p, QStringLiteral("9%1").arg(p, 4, 10, QLatin1Char('0')), QStringLiteral("单位%1").arg(p)});
    for (int g = 1; g <= 200; ++g)
        x.execNative(QStringLiteral("INSERT INTO ML_ZCA(ID,PID,IsMJ,JGBM,TM,MC,GG,DW) VALUES(?1,0,1,?2,?3,?4,'标准',"
                                    "'个')"),
                     {Base + g, QStringLiteral("9%1").arg(g, 4, 10, QLatin1Char('0')), QStringLiteral("690%1").arg(g),
                      QStringLiteral("货品%1").arg(g)});
    // Indexed by d % 10, so six in ten documents are XS and one each TH, JH, FH and SK.
    static const char *const kinds[] = {"XS", "XS", "XS", "XS", "XS", "XS", "TH", "JH", "FH", "SK"};
    for (int d = 0; d < kDocs; ++d) {
        const QString prefix = QLatin1String(kinds[d % 10]);
        // Months 1 to 11 and days 1 to 28, so every date is valid and inside the year the reports
        // ask for. For d = 7 the kind is JH, the date 20260808 and the number JH2026080800007.
        const int date = 20260101 + (d % 11) * 100 + d % 28;
        const QString no = QStringLiteral("%1%2%3").arg(prefix).arg(date).arg(d, 5, 10, QLatin1Char('0'));
        // DANJU gets FX 1 for these two kinds, while their goods lines below get -1; the two
        // tables carry opposite signs.
        const bool out = prefix == QLatin1String("XS") || prefix == QLatin1String("FH");
        // An enabled document moves its partner's balance by (300-100)*FX, so 200 up or down.
        // Every 31st document is disabled, starting with d = 0, and its goods lines carry the same
        // flag.
        x.execNative(QStringLiteral("INSERT INTO DANJU(DJID,RQA,RYA,RYAID,RYBID,ZDRID,JE,YSYFJE,JEF,JSZH,FX,Enabled,"
                                    "CreateDT) VALUES(?1,?2,?3,?4,3,1,300,300,100,1,?5,?6,'2026-01-01 10:00:00')"),
                     {no, date, QStringLiteral("单位%1").arg(d % kPartners + 1), Base + d % kPartners + 1, out ? 1 : -1,
                      d % 31 ? 1 : 0});
        for (int l = 0; l < kLinesPerDoc; ++l)
            x.execNative(QStringLiteral("INSERT INTO ZC_SF(DJID,RQ,ML_ID,ZC_ID,ZC_MC,GG,DW,SL,DJ,JE,CKID,FX,Enabled) "
                                        "VALUES(?1,?2,?3,'690','货品','标准','个',2,50,100,1,?4,?5)"),
                         {no, date, Base + (d + l) % 200 + 1, out ? -1 : 1, d % 31 ? 1 : 0});
    }
    for (int c = 0; c < kCash; ++c)
        x.execNative(QStringLiteral("INSERT INTO XJYHMX(DJID,RQ,LBID,LBMC,RZFS,JE,FX,Enabled) VALUES(?1,?2,1,'收款',"
                                    "1,100,1,1)"),
                     {QStringLiteral("SK2026%1").arg(c, 9, 10, QLatin1Char('0')), 20260101 + c % 28});
    x.execNative(QStringLiteral("COMMIT"));
    // The indexes are made after the rows, which is cheaper than keeping them up to date through
    // every insert. IF NOT EXISTS lets this run on an engine that already has one of that name.
    for (const char *index : {"CREATE INDEX IF NOT EXISTS DANJU_RYAID ON DANJU(RYAID)",
                              "CREATE INDEX IF NOT EXISTS DANJU_RQA ON DANJU(RQA)",
                              "CREATE INDEX IF NOT EXISTS XJYHMX_DJID ON XJYHMX(DJID)",
                              "CREATE INDEX IF NOT EXISTS ZC_SF_DJID ON ZC_SF(DJID)"})
        x.execNative(QLatin1String(index));
    // Collects the statistics SQLite's planner uses to choose among the indexes, so it has to
    // follow both the data and the indexes.
    x.execNative(QStringLiteral("ANALYZE"));
}

// Filled on the first call and kept until the process ends. The old view is added only here, so
// YSYFViewOld can be queried on this engine but not on the session's. Without a schema there is
// nothing to measure, so a failure ends the program.
tsql::Engine &shop()
{
    static tsql::Engine *e = [] {
        auto *engine = new tsql::Engine(QStringLiteral(":memory:"));
        QString error;
        if (!ShopSchema::create(*engine, &error)) {
            std::fprintf(stderr, "schema: %s\n", qPrintable(error));
            std::exit(1);
        }
        seed(*engine, 0);
        engine->execNative(QLatin1String(kOldView));
        return engine;
    }();
    return *e;
}

size_t heapInUse()
{
    return mallinfo2().uordblks;
}

// -1 stands for a failed statement or one without a result set, so callers can tell it from a
// result with no rows.
int rowsOf(const tsql::ExecResult &R)
{
    return R.ok && !R.sets.isEmpty() ? int(R.sets.first().rows.size()) : -1;
}

// Times a single run, including the fetching of the rows, and passes the row count back through
// Rows, which overwrites the previous count.
double msOf(const std::function<int()> &Run, int &Rows)
{
    QElapsedTimer t;
    t.start();
    Rows = Run();
    return double(t.nsecsElapsed()) / 1e6;
}

const GoodsReportKind &sales()
{
    return GoodsReportKindOf(0);
}

QString tileSql(int Tile)
{
    return GoodsReportSql::Main(sales(), Tile, {}, 20260101, 20261231);
}

// The same statement as SQLite reads it without the dialect's translation.
QString nativeSql(int Tile)
{
    // Works on the text, so it catches only these exact spellings. If the report's SQL writes the
    // call another way, it stays as it is and reaches SQLite untranslated. substr counts from 1,
    // so both forms take the first two characters.
    QString s = tileSql(Tile);
    s.replace(QStringLiteral("LEFT(DJID,2)"), QStringLiteral("substr(DJID,1,2)"))
        .replace(QStringLiteral("LEFT(A.DJID,2)"), QStringLiteral("substr(A.DJID,1,2)"));
    return s;
}

// The check against kPartners catches a failed statement as well as a wrong result, since rowsOf
// gives -1 on failure.
void BM_YSYFView_Grouped(benchmark::State &st)
{
    for (auto _ : st)
        if (rowsOf(shop().exec(QStringLiteral("SELECT * FROM YSYFView"))) != kPartners)
            st.SkipWithError("wrong rows");
}

void BM_YSYFView_Correlated(benchmark::State &st)
{
    for (auto _ : st)
        if (rowsOf(shop().exec(QStringLiteral("SELECT * FROM YSYFViewOld"))) != kPartners)
            st.SkipWithError("wrong rows");
}

void BM_SalesTile(benchmark::State &st)
{
    // The tile number comes from Arg() at the registration. The statement is built before the
    // loop, so only its execution is timed.
    const QString sql = tileSql(int(st.range(0)));
    for (auto _ : st)
        if (rowsOf(shop().exec(sql)) <= 0)
            st.SkipWithError("no rows");
}

void BM_SalesTileNative(benchmark::State &st)
{
    const QString sql = nativeSql(int(st.range(0)));
    // <= 0 covers both a failure and an empty list; the exact count depends on the tile, so it is
    // not checked.
    for (auto _ : st)
        if (rowsOf(shop().execNative(sql)) <= 0)
            st.SkipWithError("no rows");
}
} // namespace

BENCHMARK(BM_YSYFView_Grouped)->Unit(benchmark::kMillisecond)->Iterations(5);
BENCHMARK(BM_YSYFView_Correlated)->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK(BM_SalesTile)->Arg(1)->Arg(5)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_SalesTileNative)->Arg(1)->Arg(5)->Unit(benchmark::kMillisecond)->Iterations(3);

int main(int argc, char **argv)
{
    // Offscreen is only the default; a platform already set in the environment is kept.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    // Fills the engine now, so that the first benchmark does not pay for it.
    shop();
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    int rows = 0;
    // A single timing of each view for the printed ratio, apart from the benchmark's own figures.
    // The max() in the ratios keeps a time near zero from dividing by zero.
    const double grouped = msOf([] { return rowsOf(shop().exec(QStringLiteral("SELECT * FROM YSYFView"))); }, rows);
    const double correlated =
        msOf([] { return rowsOf(shop().exec(QStringLiteral("SELECT * FROM YSYFViewOld"))); }, rows);
    std::printf("YSYFView: grouped %.1f ms, correlated %.1f ms, %.1fx faster (%d partners, DANJU(RYAID) indexed)\n",
                grouped, correlated, correlated / std::max(grouped, 0.001), rows);
    // without the partner index the correlated sum reads every document once per partner
    shop().execNative(QStringLiteral("DROP INDEX DANJU_RYAID"));
    const double groupedBare = msOf([] { return rowsOf(shop().exec(QStringLiteral("SELECT * FROM YSYFView"))); }, rows);
    const double correlatedBare =
        msOf([] { return rowsOf(shop().exec(QStringLiteral("SELECT * FROM YSYFViewOld"))); }, rows);
    // Put back because the tile timings below use the same engine and should run with the full set
    // of indexes.
    shop().execNative(QStringLiteral("CREATE INDEX DANJU_RYAID ON DANJU(RYAID)"));
    std::printf("YSYFView without the index: grouped %.1f ms, correlated %.1f ms, %.1fx faster\n", groupedBare,
                correlatedBare, correlatedBare / std::max(groupedBare, 0.001));
    for (int tile : {1, 5}) {
        const double engine = msOf([tile] { return rowsOf(shop().exec(tileSql(tile))); }, rows);
        const double native = msOf([tile] { return rowsOf(shop().execNative(nativeSql(tile))); }, rows);
        std::printf("sales report tile %d: stand-in %.1f ms, SQLite %.1f ms, %.2fx (%d rows)\n", tile, engine, native,
                    engine / std::max(native, 0.001), rows);
    }
    benchmark::Shutdown();

    // The form's document list of the year through the gateway.
    DemoShopSession session;
    if (!session.ok()) {
        std::printf("stand-in: %s\n", qPrintable(session.error()));
        return 1;
    }
    // With a base of 5000 the added partners take ids 5001 to 7000 and the goods 5001 to 5200.
    session.servers().shop().withEngine([](tsql::Engine &E) { seed(E, 5000); });
    RightsKind = "2";
    TXSBBForm form;
    form.show();
    // The same year as in tileSql, so the form's list can be compared with the statements timed
    // directly.
    form.QorDatePicker1->setDate(QDate(2026, 1, 1));
    form.QorDatePicker2->setDate(QDate(2026, 12, 31));
    double share = 0, direct = 0;
    // Both statements run directly on the session's engine, without the gateway, so the time the
    // form needs can be set against the part that is the statement itself.
    session.servers().shop().withEngine([&](tsql::Engine &E) {
        direct = msOf([&] { return rowsOf(E.execNative(nativeSql(5))); }, rows);
        share = msOf([&] { return rowsOf(E.exec(tileSql(5))); }, rows);
    });
    {
        QElapsedTimer q;
        q.start();
        TMyXML doc;
        // Request, transfer and parsing without a grid; the difference from the form's time below
        // is roughly the cost of filling it. The enclosing block frees the document before the
        // heap is read.
        const bool ok = QueryToDocument(doc, 1, tileSql(5), false);
        std::printf("tile 5 request and reply through the gateway alone: %.1f ms (%s, %d rows)\n",
                    double(q.nsecsElapsed()) / 1e6, ok ? "good" : "failed", doc.RecordCount());
    }
    const size_t before = heapInUse();
    QElapsedTimer t;
    t.start();
    // The clock stops when this returns, and the row count and the footer are read straight
    // afterwards, so the list has to be complete by then.
    form.TileClicked(5);
    const double all = double(t.nsecsElapsed()) / 1e6;
    const size_t heap = heapInUse() - before;
    std::printf("sales report tile 5 through the gateway: %.1f ms in all (%d rows, footer JE %s), heap +%.1f MB; "
                "the stand-in's statement %.1f ms against %.1f ms on SQLite (%.2fx)\n",
                all, form.QorExGrid6->LineCount, qPrintable(form.QorExGrid6->GetSumText(QStringLiteral("JE"))),
                double(heap) / (1024 * 1024), share, direct, share / std::max(direct, 0.001));
    return 0;
}
