// Cost of one goods-document line on the stand-in (LX 79 post with the movement settling) by the
// number of movement rows its goods item already has.
#include "shop/docpost.h"
#include "shop/shopschema.h"
#include "shop/stockcost.h"
#include "tsqlengine.h"

#include <QUuid>
#include <benchmark/benchmark.h>

namespace {

// One goods item with Rows mixed movements (purchases and sales, two branches, two years).
void seed(tsql::Engine &e, int rows)
{
    e.execNative(QStringLiteral("BEGIN"));
    e.execNative(
        QStringLiteral("INSERT INTO ML_ZCA(PID,IsMJ,TM,MC,GG,DW,JHJ) VALUES(1,1,'B1','基准货品','标准','个',10)"));
    for (int i = 0; i < rows; ++i) {
        const bool in = i % 3 != 2;
        const int date = 20230101 + (i * 730 / qMax(rows, 1)) / 365 * 10000 + (i % 12) * 100 + i % 28;
        e.execNative(QStringLiteral("INSERT INTO ZC_SF(DJID,RQ,RQF,CKID,ML_ID,SL,YDJ,DJ,JE,CKJ,ZDZK,FX,FXF,Enabled) "
                                    "VALUES(?1,?2,?2,?3,1000,?4,?5,?5,?4*?5,?6,1,?7,?7,1)"),
                     {QStringLiteral("%1%2%3")
                          .arg(in ? QStringLiteral("JH") : QStringLiteral("XS"))
                          .arg(date)
                          .arg(i % 100000, 5, 10, QLatin1Char('0')),
                      date, 1 + i % 2, 1 + i % 5, 10.0 + i % 7, in ? 10.0 + i % 7 : 0.0, in ? 1 : -1});
    }
    e.execNative(QStringLiteral("COMMIT"));
}

// One sale line posted on an item of range(0) rows, settled as range(1) says: 0 from the new row's
// place on, 1 the item from its start.
void BM_OneSaleLine(benchmark::State &state)
{
    StockCost::setSettleMode(state.range(1) == 0 ? StockCost::SettleMode::Changed : StockCost::SettleMode::Full);
    tsql::Engine e(QStringLiteral(":memory:"));
    QString error;
    if (!ShopSchema::create(e, &error) || !StockCost::install(e, &error)) {
        state.SkipWithError(qPrintable(error));
        return;
    }
    seed(e, int(state.range(0)));
    const qint64 goods = e.execNative(QStringLiteral("SELECT ID FROM ML_ZCA WHERE TM='B1'"))
                             .sets.first()
                             .rows.first()
                             .value(0)
                             .toLongLong();
    e.execNative(QStringLiteral("UPDATE ZC_SF SET ML_ID=?1 WHERE ML_ID=1000"), {goods});
    e.execNative(QStringLiteral("BEGIN"));
    StockCost::settle(e, &error);
    e.execNative(QStringLiteral("COMMIT"));
    const QString packet =
        QStringLiteral("<?xml version='1.0' encoding='gb2312' ?><root><REC><DJID>XS20250101</DJID><MC>货品销售单</MC>"
                       "<RQA>20250101</RQA><CKA>1</CKA><CKB>1</CKB><FX>1</FX></REC><REC><ZC_ID>B1</ZC_ID>"
                       "<ZC_MC>基准货品</ZC_MC><SL>1</SL><YDJ>20</YDJ><ZKB>100</ZKB><DJ>20</DJ><JE>20</JE>"
                       "<ML_ID>%1</ML_ID></REC></root>")
            .arg(goods);
    for (auto _ : state) {
        const QString reply = DocPost::postDocument(e, 79, -1, QString(), packet);
        if (!reply.startsWith(QStringLiteral("XS"))) {
            state.SkipWithError(qPrintable(reply));
            return;
        }
    }
    StockCost::setSettleMode(StockCost::SettleMode::Changed);
}
BENCHMARK(BM_OneSaleLine)
    ->ArgNames({"rows", "mode"})
    ->Args({100, 0})
    ->Args({100, 1})
    ->Args({10000, 0})
    ->Args({10000, 1})
    ->Args({100000, 0})
    ->Args({100000, 1})
    ->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
