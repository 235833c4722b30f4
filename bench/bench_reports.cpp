// The goods flow, gross-profit and warning reports, each path beside its baseline in the same run:
//  - LoadAllPages of 货品流水报表 over 10,000 goods and 200,000 lines: every page of 45 answered by
//    the stand-in's native HPKCLS_MX, against the same page as the procedure's T-SQL on the dialect
//    engine;
//  - a sealed 20,000-row gross-profit reply to the filled grid with its profit columns, against
//    QDomDocument and QStandardItemModel, with the heap grown while each is held (bytes_held);
//  - 积压预警 over 5,000 goods and 100,000 receipts: the native slow-moving functions, against the same
//    rule as SQL on SQLite (a running sum over the receipts, newest first).
#include "clock.h"
#include "gbk.h"
#include "myxml.h"
#include "pubfununit.h"
#include "qorexgrid.h"
#include "recordreply.h"
#include "shop/reportprocs.h"
#include "shop/shopschema.h"
#include "tradegrid.h"
#include "tsqlengine.h"
#include "xsmlbbunit.h"
#include "yjbbunit.h"

#include <QApplication>
#include <QDomDocument>
#include <QStandardItemModel>
#include <benchmark/benchmark.h>
#include <malloc.h>

namespace {

// kFrom and kTo are yyyymmdd integers, so comparing them as numbers compares the dates. At 45
// goods to a page, 10,000 goods make 222 full pages and a last one of 10.
constexpr int kGoods = 10000, kLines = 200000, kFrom = 20261201, kTo = 20261231;

// The engine is filled on the first call and kept until the process ends. allPages calls this
// before its timing loop, so the filling is not timed, and both goods-flow benchmarks read the
// same data.
tsql::Engine &engine()
{
    static tsql::Engine *e = [] {
        auto *x = new tsql::Engine;
        QString error;
        if (!ShopSchema::create(*x, &error) || !ReportProcs::install(*x, &error))
            qFatal("%s", qPrintable(error));
        x->execNative(QStringLiteral("CREATE INDEX IF NOT EXISTS ZC_SF_MLID ON ZC_SF(ML_ID)"));
        // One transaction around all the inserts spares SQLite a commit per row.
        x->execNative(QStringLiteral("BEGIN"));
        for (int g = 1; g <= kGoods; ++g)
            x->execNative(QStringLiteral("INSERT INTO ML_ZCA(ID,PID,IsMJ,JGBM,TM,MC,PY,GG,DW) VALUES(?1,0,1,?2,?3,?4,"
                                         "'HP','标准','个')"),
                          {g, QStringLiteral("01%1").arg(g, 6, 10, QLatin1Char('0')),
                           QStringLiteral("69%1").arg(g, 11, 10, QLatin1Char('0')), QStringLiteral("货品%1").arg(g)});
        // 7919 shares no factor with 10,000, so the 200,000 lines give each goods exactly 20. Half
        // the lines fall in November, outside kFrom..kTo, and half in December; i % 28 keeps the
        // day within 1 to 28. For i = 32 the line is XS with FX -1, dated 20261205, for goods
        // 3409, with SL 3 and JE 30.
        for (int i = 0; i < kLines; ++i) {
            const bool in = i % 3 != 2;
            x->execNative(QStringLiteral("INSERT INTO ZC_SF(DJID,RQ,CKID,ML_ID,SL,DJ,JE,CKJ,FX,FXF,Enabled) "
                                         "VALUES(?1,?2,?3,?4,?5,10,?5*10,8,?6,?6,1)"),
                          {QStringLiteral("%1%2").arg(in ? "JH" : "XS").arg(i, 12, 10, QLatin1Char('0')),
                           20261101 + (i % 60 < 30 ? 0 : 100) + i % 28, 1 + i % 2, 1 + (i * 7919) % kGoods, 1 + i % 5,
                           in ? 1 : -1});
        }
        x->execNative(QStringLiteral("COMMIT"));
        return x;
    }();
    return *e;
}

// Page 2, for example, asks for XH 46 to 90. The LEFT JOIN keeps goods without movement in the
// period, which the row count in allPages relies on. The subquery is not limited to the page's
// goods, so its totals are asked for again with every page. 0=0 makes the CKID test pass for every
// line.
QString tsqlPage(int Page)
{
    return QStringLiteral("SELECT V.ID,V.TM,V.MC,V.GG,V.DW,S.SL1,S.SL2 FROM HPSFMLView V LEFT JOIN (SELECT ML_ID,"
                          "SUM(CASE WHEN FX=1 THEN SL END) SL1,SUM(CASE WHEN FX=-1 THEN SL END) SL2 FROM ZC_SF WHERE "
                          "Enabled=1 AND RQ BETWEEN %1 AND %2 AND (0=0 OR CKID=0) GROUP BY ML_ID) S ON S.ML_ID=V.ID "
                          "WHERE V.XH BETWEEN %3 AND %4 ORDER BY V.XH")
        .arg(kFrom)
        .arg(kTo)
        .arg((Page - 1) * 45 + 1)
        .arg(Page * 45);
}

// Pages until a short one, as LoadAllPages asks for them.
template <class Ask> void allPages(benchmark::State &state, Ask ask)
{
    tsql::Engine &e = engine();
    int rows = 0;
    for (auto _ : state) {
        rows = 0;
        // Runs 223 requests for 10,000 goods. If the count were a multiple of 45, one more request
        // with an empty page would end the loop. The 45 here must match the page size in both the
        // EXEC text and tsqlPage; otherwise the loop stops early or runs on.
        for (int page = 1;; ++page) {
            const tsql::ExecResult r = e.exec(ask(page));
            // -1 sets a failed statement, or one without a result set, apart from an empty page,
            // which is a normal end.
            const int n = r.ok && !r.sets.isEmpty() ? int(r.sets.first().rows.size()) : -1;
            if (n < 0) {
                state.SkipWithError(qPrintable(r.error));
                return;
            }
            rows += n;
            if (n < 45)
                break;
        }
    }
    // Both paths must return every goods once over all pages; a faster time over fewer rows would
    // be no comparison.
    if (rows != kGoods)
        state.SkipWithError("wrong number of rows");
    state.counters["rows"] = rows;
}

void BM_GoodsFlowAllPages_Native(benchmark::State &state)
{
    allPages(state,
             [](int Page) { return QStringLiteral("EXEC HPKCLS_MX %1,45,%2,%3,0,0").arg(Page).arg(kFrom).arg(kTo); });
}
BENCHMARK(BM_GoodsFlowAllPages_Native)->Unit(benchmark::kMillisecond)->Iterations(1);

void BM_GoodsFlowAllPages_Baseline_Tsql(benchmark::State &state)
{
    allPages(state, tsqlPage);
}
BENCHMARK(BM_GoodsFlowAllPages_Baseline_Tsql)->Unit(benchmark::kMillisecond)->Iterations(1);

// ---- the gross-profit reply ----
constexpr int kProfitRows = 20000;

// Built once and shared by both profit benchmarks, which call it ahead of their loops, so making
// the reply is not timed and both read identical bytes.
const QByteArray &sealedReply()
{
    static const QByteArray bytes = [] {
        tsql::ResultSet set;
        set.columns = QStringList{"ML_ID", "SL", "JE", "CBJE", "TM", "MC", "GG", "DW"};
        // Row 1 has SL 2, JE 31 and CBJE 20.5, which gives a profit of 10.50 and a rate of 51.22%.
        // Every 50th row, 400 in all, has a cost of zero, so the branch that must not divide by
        // the cost is exercised too.
        for (int i = 1; i <= kProfitRows; ++i)
            set.rows << QVariantList{i,
                                     1 + i % 9,
                                     (1 + i % 9) * 15.5,
                                     i % 50 == 0 ? 0.0 : (1 + i % 9) * 10.25,
                                     QStringLiteral("69%1").arg(i, 11, 10, QLatin1Char('0')),
                                     QStringLiteral("毛利货品%1").arg(i),
                                     QStringLiteral("标准"),
                                     QStringLiteral("个")};
        // The check prefix is put on the GBK bytes, after the encoding, so readers must take it
        // off before they decode.
        return AddCrcPrefix(Gbk::encode(RecordReply::recXml(&set)));
    }();
    return bytes;
}

// The form is made on the first call and never deleted, which keeps the returned grid reference
// valid. It is a widget, so the QApplication in main must exist by then.
TQorExGrid &profitGrid()
{
    static TXSMLBBForm *f = new TXSMLBBForm;
    return *f->QorExGrid1;
}

// Counts the bytes malloc has handed out and not got back, for the whole process. The difference
// of two readings is therefore net growth: whatever was freed in between does not show.
size_t heapInUse()
{
    return mallinfo2().uordblks;
}

void BM_ProfitReply_TMyXMLGrid(benchmark::State &state)
{
    const QByteArray &reply = sealedReply();
    TQorExGrid &g = profitGrid();
    size_t held = 0;
    for (auto _ : state) {
        // Taken before the reply is opened, so the growth covers the checked text, the parsed
        // document and the filled grid together.
        const size_t before = heapInUse();
        TCrcDec dec;
        CheckCrcPrefix(reply, dec);
        TMyXML doc;
        doc.LoadXmlGbk(dec.Text);
        TradeGrid::FillRows(g, doc);
        // The hook and the MX column index are fetched once, ahead of the row loop. Grid rows
        // count from 1 to LineCount.
        const ReportFormBase::RowHook profit = TXSMLBBForm::ProfitHook(&g, true);
        const int mx = g.IndexOfColName(QStringLiteral("MX"));
        for (int r = 1; r <= g.LineCount; ++r) {
            profit(&g, r);
            g.SetCells(mx, r, QStringLiteral("明细"));
        }
        // Comes after the loop, when the hook has been through every row.
        TXSMLBBForm::RateFooter(&g);
        // Must be read while dec and doc are still in scope and the grid is still full. Each pass
        // overwrites it, so the counter reports the last one.
        held = heapInUse() - before;
        // The grid outlives the pass, so it is emptied here, with the clock stopped, for the next
        // pass to start from an empty one. dec and doc go at the end of the body, after the clock
        // has resumed.
        state.PauseTiming();
        g.ClearRows();
        g.SetRowCount(50);
        g.SetLineCount(0);
        state.ResumeTiming();
    }
    state.counters["rows"] = kProfitRows;
    state.counters["bytes_held"] = double(held);
}
BENCHMARK(BM_ProfitReply_TMyXMLGrid)->Unit(benchmark::kMillisecond)->Iterations(20);

// Does the same work with Qt's classes: the same check, then a decode to QString, a DOM and one
// item per cell, with the profit columns and totals worked out inline.
void BM_ProfitReply_Baseline_DomModel(benchmark::State &state)
{
    const QByteArray &reply = sealedReply();
    size_t held = 0;
    int rows = 0;
    for (auto _ : state) {
        const size_t before = heapInUse();
        TCrcDec dec;
        CheckCrcPrefix(reply, dec);
        QDomDocument dom;
        dom.setContent(Gbk::decode(dec.Text));
        QStandardItemModel model;
        const QStringList cols{"TM", "MC", "GG", "DW", "SL", "JE", "CBJE", "MLR", "MLL", "MX"};
        model.setColumnCount(int(cols.size()));
        double profit = 0, cost = 0;
        for (QDomElement rec = dom.documentElement().firstChildElement(); !rec.isNull();
             rec = rec.nextSiblingElement()) {
            QList<QStandardItem *> items;
            // The first seven names are columns of the reply and are copied by name; MLR, MLL and
            // MX are not in it and are appended below in the order of cols.
            for (const QString &c : cols.mid(0, 7))
                items << new QStandardItem(rec.firstChildElement(c).text());
            const double je = rec.firstChildElement(QStringLiteral("JE")).text().toDouble();
            const double cb = rec.firstChildElement(QStringLiteral("CBJE")).text().toDouble();
            // With no cost the whole JE counts as profit and the rate is shown as 0, which avoids
            // a division by zero. The totals below follow the same rule.
            items << new QStandardItem(cb != 0 ? QString::asprintf("%0.2f", je - cb) : QString::number(je))
                  << new QStandardItem(cb != 0 ? QString::asprintf("%0.2f", (je - cb) / cb * 100) : QStringLiteral("0"))
                  << new QStandardItem(QStringLiteral("明细"));
            profit += cb != 0 ? je - cb : je;
            cost += cb;
            // The model takes ownership of the items, so they are freed with it at the end of the
            // pass.
            model.appendRow(items);
        }
        // Nothing else uses the totals; without this the compiler could drop the sums from the
        // measured work.
        benchmark::DoNotOptimize(cost != 0 ? profit / cost : 0);
        rows = model.rowCount();
        held = heapInUse() - before;
    }
    if (rows != kProfitRows)
        state.SkipWithError("wrong number of rows");
    state.counters["rows"] = rows;
    state.counters["bytes_held"] = double(held);
}
BENCHMARK(BM_ProfitReply_Baseline_DomModel)->Unit(benchmark::kMillisecond)->Iterations(3);

// ---- slow-moving stock ----
constexpr int kSlowGoods = 5000, kSlowLines = 100000;

// A separate engine from the goods-flow one, also filled on first use and kept for the whole run,
// so the two data sets do not mix.
tsql::Engine &slowEngine()
{
    static tsql::Engine *e = [] {
        auto *x = new tsql::Engine;
        QString error;
        if (!ShopSchema::create(*x, &error) || !ReportProcs::install(*x, &error))
            qFatal("%s", qPrintable(error));
        x->execNative(QStringLiteral("CREATE INDEX IF NOT EXISTS ZC_SF_MLID ON ZC_SF(ML_ID)"));
        // Receipts are dated back from today, so their ages stay the same whichever day the
        // benchmark runs. The SQL baseline takes its cutoff from the same clock.
        const QDate today = Clock::now().date();
        x->execNative(QStringLiteral("BEGIN"));
        for (int g = 1; g <= kSlowGoods; ++g) {
            x->execNative(
                QStringLiteral("INSERT INTO ML_ZCA(ID,PID,IsMJ,TM,MC,GG,DW,KCZQ) VALUES(?1,0,1,?2,?3,'标准','个',30)"),
                {g, QStringLiteral("69%1").arg(g, 11, 10, QLatin1Char('0')), QStringLiteral("货品%1").arg(g)});
            // The stock goes in under CKID 0, the row the baseline joins on, and ranges from 20 to
            // 59.
            x->execNative(QStringLiteral("INSERT INTO ML_CKKC(ML_ID,CKID,KC) VALUES(?1,0,?2)"), {g, 20 + g % 40});
        }
        for (int i = 0; i < kSlowLines; ++i) {
            // Ages run from 0 to 199 days, so there are receipts on both sides of the 30-day
            // period. Each goods gets 20 of them.
            const QDate d = today.addDays(-(i * 37 % 200));
            x->execNative(QStringLiteral("INSERT INTO ZC_SF(DJID,RQ,CKID,ML_ID,SL,DJ,JE,CKJ,FX,FXF,Enabled) "
                                         "VALUES(?1,?2,1,?3,?4,10,?4*10,?5,1,1,1)"),
                          {QStringLiteral("JH%1").arg(i, 12, 10, QLatin1Char('0')),
                           d.year() * 10000 + d.month() * 100 + d.day(), 1 + (i * 7919) % kSlowGoods, 1 + i % 4,
                           5.0 + i % 9});
        }
        x->execNative(QStringLiteral("COMMIT"));
        return x;
    }();
    return *e;
}

void BM_SlowMoving_Native(benchmark::State &state)
{
    tsql::Engine &e = slowEngine();
    // The form's own ReportSql supplies the statement. It is built once outside the loop, so only
    // its execution is timed.
    const QString sql = TYJBBForm::ReportSql(1, 0, QString());
    int rows = 0;
    for (auto _ : state) {
        const tsql::ExecResult r = e.exec(sql);
        if (!r.ok || r.sets.isEmpty()) {
            state.SkipWithError(qPrintable(r.error));
            return;
        }
        rows = int(r.sets.first().rows.size());
    }
    state.counters["rows"] = rows;
}
BENCHMARK(BM_SlowMoving_Native)->Unit(benchmark::kMillisecond)->Iterations(3);

// The same rule in SQL: receipts newest first fill the stock (a running sum), the part of those
// older than the period is slow-moving.
void BM_SlowMoving_Baseline_Sql(benchmark::State &state)
{
    tsql::Engine &e = slowEngine();
    // The 30 days must equal the KCZQ that slowEngine gives every goods; the cutoff is one value
    // for all of them, not read per row.
    const QDate cut = Clock::now().date().addDays(-30);
    // How much of receipt R is still in stock; CUM includes R itself. With KC 25 and receipts of
    // 4, the first six count in full (CUM 24), the seventh (CUM 28) gives 25-24 = 1 and the eighth
    // (CUM 32) gives 0.
    const QString taken = QStringLiteral("(CASE WHEN R.CUM-R.SL>=B.KC THEN 0 WHEN R.CUM<=B.KC THEN R.SL ELSE "
                                         "B.KC-(R.CUM-R.SL) END)");
    // The running sum is formed inside, over all receipts of the goods, and the date test comes
    // outside it. Filtering first would leave out the newer receipts, which must use up the stock
    // before the older ones. Z.ID settles the order of receipts of the same day.
    const QString receipts = QStringLiteral("(SELECT Z.RQ,Z.SL,Z.CKJ,SUM(Z.SL) OVER (ORDER BY Z.RQ DESC,Z.ID DESC) CUM "
                                            "FROM ZC_SF Z WHERE Z.ML_ID=A.ID AND Z.FX=1 AND Z.Enabled=1 AND "
                                            "(0=0 OR Z.CKID=0)) R WHERE R.RQ<?1");
    // SL>0 also drops goods with no receipt before the cutoff, whose SUM is NULL.
    const QString sql =
        QStringLiteral("SELECT * FROM(SELECT A.ID,A.TM,A.MC,A.GG,A.DW,A.KCZQ,B.KC,(SELECT SUM(%1) FROM %2) SL,"
                       "(SELECT SUM(%1*R.CKJ) FROM %2) JE FROM ML_ZCA A INNER JOIN ML_CKKC B ON A.ID=B.ML_ID AND "
                       "B.CKID=0 WHERE A.KCZQ>0) C WHERE SL>0 ORDER BY SL DESC")
            .arg(taken, receipts);
    const int cutoff = cut.year() * 10000 + cut.month() * 100 + cut.day();
    int rows = 0;
    for (auto _ : state) {
        const tsql::ExecResult r = e.execNative(sql, {cutoff});
        if (!r.ok || r.sets.isEmpty()) {
            state.SkipWithError(qPrintable(r.error));
            return;
        }
        rows = int(r.sets.first().rows.size());
    }
    state.counters["rows"] = rows;
}
BENCHMARK(BM_SlowMoving_Baseline_Sql)->Unit(benchmark::kMillisecond)->Iterations(3);

} // namespace

// The platform is set before QApplication, which reads it when constructed, and the application
// exists before any benchmark creates the form.
int main(int argc, char **argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
