// The shop's reports tie where owed units are covered that the shop owes after a transfer out, or
// that were carried forward owed: the value goes onto the rows the reports read, so the sales
// profit report (销售毛利报表), the net profit report (经营净利润报表) and the stock report
// (库存报表) tell one story, read in their own statement texts. Also: every row's average follows
// its value when covering reprices it, the card's purchase price a return came in at is settled
// alike however it is settled, and a cost function whose read fails fails.
#include "shop/docpost.h"
#include "shop/reportprocs.h"
#include "shop/shopschema.h"
#include "shop/stockcost.h"
#include "shop/stockreport.h"
#include "standintestutil.h"
#include "tsqlengine.h"

#include "testmain.h"
#include <QTest>

namespace StockCostTie {

struct Doc {
    const char *prefix;
    int urlFx, day, from, to;
    qint64 goods;
    double sl, dj;
    int partner = 0;
    qint64 other = 0; // assemblies: the goods taken out (1 of them)
    double otherDj = 0;
};

// A goods document as the client's forms write it, posted (LX 79).
QString post(tsql::Engine &e, const Doc &d)
{
    const QString stem = QLatin1String(d.prefix) + QString::number(20250100 + d.day);
    QString p = QStringLiteral("<?xml version='1.0' encoding='gb2312' ?><root><REC><DJID>%1</DJID><MC>单</MC>"
                               "<RQA>%2</RQA><CKA>%3</CKA><CKB>%4</CKB><ZDZK>100</ZDZK><RYAID>%5</RYAID><FX>1</FX>"
                               "%6</REC>")
                    .arg(stem)
                    .arg(20250100 + d.day)
                    .arg(d.from)
                    .arg(d.to)
                    .arg(d.partner);
    // a sale's lines share what the bill is owed, so a bill says it as the client's does
    const bool sale = QByteArrayView(d.prefix) == "XS" || QByteArrayView(d.prefix) == "TH";
    p = p.arg(sale ? QStringLiteral("<JE>%1</JE><YSYFJE>%1</YSYFJE>").arg(d.sl * d.dj) : QString());
    const auto line = [&](qint64 goods, double sl, double dj, int fx) {
        p +=
            QStringLiteral("<REC><ZC_ID>G%1</ZC_ID><ZC_MC>货%1</ZC_MC><SL>%2</SL><YDJ>%3</YDJ><ZKB>100</ZKB><DJ>%3</DJ>"
                           "<JE>%4</JE><ML_ID>%1</ML_ID><FX>%5</FX></REC>")
                .arg(goods)
                .arg(sl)
                .arg(dj)
                .arg(sl * dj)
                .arg(fx);
    };
    if (d.other) {
        line(d.other, 1, d.otherDj, -1);
        line(d.goods, d.sl, d.dj, 1);
    } else {
        line(d.goods, d.sl, d.dj, 0);
    }
    return DocPost::postDocument(e, 79, d.urlFx, QString(), p + QStringLiteral("</root>"));
}

QStringList rows(tsql::Engine &e, const QString &sql, bool client = false)
{
    return StandinTest::resultRows(client ? e.exec(sql) : e.execNative(sql), QLatin1Char('|'));
}

QString money(const QVariant &v)
{
    return QString::number(v.toDouble(), 'f', 2);
}

// The first value of a client read, as money.
QString first(tsql::Engine &e, const QString &sql, int column = 0)
{
    return StockCostTie::money(StockCostTie::rows(e, sql, true).value(0).section(u'|', column, column));
}

// 经营净利润报表: cost of sales, and the losses, overflows and assemblies' difference.
QString costOfSales(tsql::Engine &e)
{
    return StockCostTie::first(
        e,
        QStringLiteral("SELECT SUM(-FX*JE*ZDZK) ZHJE,SUM(-FX*SL*CKJ) CBJE FROM ZC_SF WHERE Enabled=1 AND "
                       "LEFT(DJID,2) IN ('XS','TH','JF') AND RQ BETWEEN 20250101 AND 20251231"),
        1);
}
// Its table of losses, overflows and assemblies: the line of a kind.
QString stockDifference(tsql::Engine &e, const QString &kind)
{
    for (const QString &line : StockCostTie::rows(
             e,
             QStringLiteral("SELECT SUM(JE) JE,LEFT(DJID,2) LB FROM BSBYCE WHERE Enabled=1 AND LEFT(DJID,2) IN "
                            "('BS','BY','ZC') AND RQ BETWEEN 20250101 AND 20251231 GROUP BY LEFT(DJID,2) ORDER BY LB"),
             true))
        if (line.section(u'|', 1, 1) == kind)
            return StockCostTie::money(line.section(u'|', 0, 0));
    return QStringLiteral("0.00");
}
// 销售毛利报表 by goods: quantity, amount, cost.
QString salesProfit(tsql::Engine &e, qint64 goods)
{
    const QStringList r =
        StockCostTie::rows(
            e,
            QStringLiteral(
                "SELECT A.*,B.TM,B.MC,B.GG,B.DW FROM(SELECT ML_ID,SUM(-FX*SL) SL,SUM(-FX*JE*ZDZK) JE,"
                "SUM(-FX*CKJ*SL) CBJE FROM ZC_SF WHERE Enabled=1 AND ML_ID=%1 AND LEFT(DJID,2) IN ('XS','TH') "
                "AND RQ BETWEEN 20250101 AND 20251231 GROUP BY ML_ID)A INNER JOIN ML_ZCA B ON A.ML_ID=B.ID")
                .arg(goods),
            true)
            .value(0)
            .split(u'|');
    return QStringLiteral("%1 %2 %3")
        .arg(StockCostTie::money(r.value(1)), StockCostTie::money(r.value(2)), StockCostTie::money(r.value(3)));
}
// 库存报表 of a goods item and branch (0: all): opening, received, issued and closing values.
QString stockReport(tsql::Engine &e, qint64 goods, int branch, int from = 20250101)
{
    for (const QString &line :
         StockCostTie::rows(e, QStringLiteral("EXEC HPKC_MX 1,100000,%1,20251231,%2,1").arg(from).arg(branch), true)) {
        const QStringList f = line.split(u'|');
        if (f.value(0).toLongLong() == goods)
            return QStringLiteral("%1 %2 %3 %4")
                .arg(StockCostTie::money(f.value(6)), StockCostTie::money(f.value(8)), StockCostTie::money(f.value(10)),
                     StockCostTie::money(f.value(12)));
    }
    return QStringLiteral("none");
}

} // namespace StockCostTie

class TestStockCostTie : public QObject
{
    Q_OBJECT
    std::unique_ptr<tsql::Engine> m_e;

    tsql::Engine &e() { return *m_e; }
    void postAll(std::initializer_list<StockCostTie::Doc> docs)
    {
        for (const StockCostTie::Doc &d : docs) {
            const QString answer = StockCostTie::post(e(), d);
            QVERIFY2(answer.startsWith(QLatin1String(d.prefix)), qPrintable(answer));
        }
    }
    // Settling every item whole stores what the posts stored, and no row keeps a value apart.
    void storedAsWhole()
    {
        const QString all = QStringLiteral("SELECT ID,LunXu,CKJ,LJJE,JCJJ,TZJE,JE FROM ZC_SF ORDER BY ID");
        const QStringList posted = StockCostTie::rows(e(), all);
        StockCost::setSettleMode(StockCost::SettleMode::Full);
        e().execNative(QStringLiteral("BEGIN;UPDATE ZC_SF SET RQ=RQ"));
        QString error;
        QVERIFY2(StockCost::settle(e(), &error), qPrintable(error));
        e().execNative(QStringLiteral("COMMIT"));
        StockCost::setSettleMode(StockCost::SettleMode::Changed);
        QCOMPARE(StockCostTie::rows(e(), all), posted);
        // a value apart only on a receipt that covered stock carried forward owed
        QCOMPARE(StockCostTie::rows(e(), QStringLiteral("SELECT COUNT(*) FROM ZC_SF WHERE TZJE<>0 AND NOT (FX=1 AND "
                                                        "SL>0 AND substr(DJID,1,2)<>'QC')")),
                 QStringList{"0"});
        // each row's average is its branch's value over its quantity
        QCOMPARE(StockCostTie::rows(
                     e(), QStringLiteral("SELECT ID,LunXu,LJJE,JCJJ FROM ZC_SF WHERE Enabled=1 AND FX IN (1,-1) AND "
                                         "abs(LunXu)>1e-9 AND abs(JCJJ*LunXu-LJJE)>0.005")),
                 QStringList());
    }

private slots:
    void init()
    {
        m_e = std::make_unique<tsql::Engine>(QStringLiteral(":memory:"));
        QString error;
        QVERIFY2(ShopSchema::create(e(), &error) && StockCost::install(e(), &error) &&
                     ReportProcs::install(e(), &error) && StockReport::install(e(), &error),
                 qPrintable(error));
        QVERIFY(e().execNative(QStringLiteral("INSERT INTO ML_CK(ID,PID,IsMJ,MC,Stop) VALUES(1,0,1,'总店',0),"
                                              "(2,0,1,'西城',0),(3,0,1,'东城',0)"))
                    .ok);
        QVERIFY(e().execNative(QStringLiteral("INSERT INTO ML_ZCA(ID,PID,IsMJ,TM,MC,JHJ) VALUES(11,0,1,'G11','鞋',0),"
                                              "(12,0,1,'G12','鞋底',0)"))
                    .ok);
        QVERIFY(e().execNative(QStringLiteral("INSERT INTO RY_GYS(ID,DWMC) VALUES(7,'顾客甲'),(8,'顾客乙')")).ok);
    }
    void cleanup() { m_e.reset(); }

    // The second branch buys 1 at 100.00 and sells it (customer 7), buys 1 at 500.00 and sells it
    // (customer 8), then transfers 1 it does not hold to the head office while the shop holds none:
    // at the shop's last average (500.00), moving quantity, not value; then one receipt covers
    // what the shop owes. Nothing is booked for the transfer: what came in less the cost of
    // sales, plus the assemblies' difference, is what the stock report closes at, and the head
    // office holds the unit at the shop's average, not at what it was sent at.
    void transferOwedCoveredTies_data()
    {
        QTest::addColumn<int>("cover"); // 0: the first customer returns, 1: bought at 100.00, 2: assembled
        QTest::addColumn<QString>("cost");
        QTest::addColumn<QString>("closing");
        QTest::newRow("the first customer returns his unit") << 0 << "500.00"
                                                             << "100.00";
        QTest::newRow("bought at 100.00") << 1 << "600.00"
                                          << "100.00";
        QTest::newRow("assembled from another item at 50.00") << 2 << "600.00"
                                                              << "50.00";
    }
    void transferOwedCoveredTies()
    {
        QFETCH(int, cover);
        QFETCH(QString, cost);
        QFETCH(QString, closing);
        postAll({{"JH", 1, 1, 2, 2, 11, 1, 100},
                 {"XS", -1, 2, 2, 2, 11, 1, 300, 7},
                 {"JH", 1, 3, 2, 2, 11, 1, 500},
                 {"XS", -1, 4, 2, 2, 11, 1, 900, 8},
                 {"DB", 0, 5, 2, 1, 11, 1, 0}});
        if (cover == 2)
            postAll({{"JH", 1, 6, 2, 2, 12, 1, 50}});
        if (cover == 0)
            postAll({{"TH", 1, 7, 2, 2, 11, 1, 300, 7}});
        else if (cover == 1)
            postAll({{"JH", 1, 7, 2, 2, 11, 1, 100}});
        else
            postAll({{"ZC", 3, 7, 2, 2, 11, 1, 50, 0, 12, 50}});
        QCOMPARE(
            StockCostTie::rows(e(), QStringLiteral("SELECT CKID,FX,CKJ FROM ZC_SF WHERE DJID LIKE 'DB%' ORDER BY FX")),
            (QStringList{"2|-1|500.000000", "1|1|500.000000"}));
        QCOMPARE(StockCostTie::costOfSales(e()), cost);
        QCOMPARE(StockCostTie::stockDifference(e(), QStringLiteral("BY")), QStringLiteral("0.00"));
        QCOMPARE(StockCostTie::stockDifference(e(), QStringLiteral("BS")), QStringLiteral("0.00"));
        QCOMPARE(StockCostTie::stockDifference(e(), QStringLiteral("ZC")), QStringLiteral("0.00"));
        QCOMPARE(StockCostTie::rows(e(), QStringLiteral("SELECT COUNT(*) FROM DANJU WHERE substr(DJID,1,2) IN "
                                                        "('BS','BY')")),
                 QStringList{"0"});
        // goods 11: the head office holds the unit at the shop's average, the second branch nothing
        QCOMPARE(StockCostTie::stockReport(e(), 11, 1).section(u' ', 3), closing);
        QCOMPARE(StockCostTie::stockReport(e(), 11, 2).section(u' ', 3), QStringLiteral("0.00"));
        QCOMPARE(StockCostTie::stockReport(e(), 11, 0).section(u' ', 3), closing);
        // the whole shop: purchases at their own amounts less the cost of sales, plus the
        // assemblies' difference, is what the stock report closes at
        const double bought = cover == 1 ? 700 : cover == 2 ? 650 : 600;
        const double stock =
            StockCostTie::first(e(), QStringLiteral("EXEC HPKC_MX_SUM 20250101,20251231,0"), 7).toDouble();
        QCOMPARE(StockCostTie::money(stock), closing);
        QCOMPARE(StockCostTie::money(bought - cost.toDouble()), closing);
        storedAsWhole();
    }

    // A new item: 西城 (holding none) transfers 2 to the head office, which sells them at 90.00;
    // then 西城 buys 2 at 70.00. The sale costs 140.00 (profit 40.00), the head office received
    // 140.00, and the purchase's 140.00 is in the stock report.
    void soldAtTheBranchTheOwedUnitsWereSentTo()
    {
        postAll({{"DB", 0, 1, 2, 1, 11, 2, 0}, {"XS", -1, 2, 1, 1, 11, 2, 90, 7}});
        QCOMPARE(StockCostTie::salesProfit(e(), 11), QStringLiteral("2.00 180.00 0.00"));
        postAll({{"JH", 1, 3, 2, 2, 11, 2, 70}});
        QCOMPARE(StockCostTie::salesProfit(e(), 11), QStringLiteral("2.00 180.00 140.00"));
        QCOMPARE(StockCostTie::costOfSales(e()), QStringLiteral("140.00"));
        QCOMPARE(StockCostTie::stockReport(e(), 11, 1), QStringLiteral("0.00 140.00 140.00 0.00"));
        QCOMPARE(StockCostTie::stockReport(e(), 11, 2), QStringLiteral("0.00 140.00 140.00 0.00"));
        QCOMPARE(StockCostTie::stockReport(e(), 11, 0), QStringLiteral("0.00 280.00 280.00 0.00"));
        storedAsWhole();
    }

    // Carried forward owed, then covered by a purchase: the purchase is its own amount in the stock
    // report, the opening line keeps its value, and what the owed units cost beyond it is a loss
    // (or less: a gain) in net profit's table and the stock report, so that the whole shop ties
    // across the carry.
    void carriedForwardOwedChargedOnItsOpeningLine_data()
    {
        QTest::addColumn<double>("owed");    // carried forward, at
        QTest::addColumn<double>("carried"); // this value
        QTest::addColumn<double>("bought");  // then bought at 1 a unit... at this price
        QTest::addColumn<double>("price");
        QTest::addColumn<QString>("difference"); // what net profit reads of it, its kind
        QTest::addColumn<QString>("amount");
        QTest::addColumn<QString>("report"); // the stock report of the head office from 20250101
        QTest::newRow("5 at nothing, 10 at 12.50") << 5.0 << 0.0 << 10.0 << 12.5 << "BS" << "62.50"
                                                   << "0.00 125.00 62.50 62.50";
        // the value stays in the new period: the receipt's 2.00 leaves 398.00 of gain
        QTest::newRow("2 at 400.00, 2 at 1.00") << 2.0 << -400.0 << 2.0 << 1.0 << "BY" << "398.00"
                                                << "-400.00 400.00 0.00 0.00";
    }
    void carriedForwardOwedChargedOnItsOpeningLine()
    {
        QFETCH(double, owed);
        QFETCH(double, carried);
        QFETCH(double, bought);
        QFETCH(double, price);
        QFETCH(QString, difference);
        QFETCH(QString, amount);
        QFETCH(QString, report);
        QVERIFY(e().execNative(QStringLiteral("INSERT INTO DANJU(DJID,MC,RQA,CKA,FX,Enabled) VALUES('QC0001000000001',"
                                              "'期初',0,1,1,1)"))
                    .ok);
        QVERIFY(e().execNative(QStringLiteral("BEGIN")).ok);
        QVERIFY(e().execNative(QStringLiteral("INSERT INTO ZC_SF(DJID,RQ,RQF,CKID,ML_ID,SL,YDJ,DJ,JE,CKJ,ZDZK,FX,FXF,"
                                              "Enabled) VALUES('QC0001000000001',0,0,1,11,?1,?2,?2,?3,?2,1,1,1,1)"),
                               {-owed, carried / -owed, carried})
                    .ok);
        QString error;
        QVERIFY2(StockCost::settle(e(), &error), qPrintable(error));
        QVERIFY(e().execNative(QStringLiteral("COMMIT")).ok);
        postAll({{"JH", 1, 1, 1, 1, 11, bought, price}});
        QCOMPARE(StockCostTie::rows(e(), QStringLiteral("SELECT CKJ FROM ZC_SF WHERE DJID LIKE 'JH%'")),
                 QStringList{QString::number(price, 'f', 6)});
        QCOMPARE(StockCostTie::rows(e(), QStringLiteral("SELECT JE FROM ZC_SF WHERE DJID LIKE 'QC%'")),
                 QStringList{QString::number(carried, 'f', 6)});
        QCOMPARE(StockCostTie::stockDifference(e(), difference), amount);
        // the stock report issues a loss and receives a gain, and adds up
        QCOMPARE(StockCostTie::stockReport(e(), 11, 1), report);
        QCOMPARE(StockCostTie::stockReport(e(), 11, 0), report);
        QCOMPARE(report.section(u' ', 3), StockCostTie::money((bought - owed) * price));
        storedAsWhole();
    }

    // Sold beyond the stock, then covered at another cost: the sales' values and averages follow.
    void averageFollowsWhatCoveringCharged()
    {
        postAll({{"JH", 1, 1, 1, 1, 11, 1, 100},
                 {"XS", -1, 2, 1, 1, 11, 3, 200, 7},
                 {"XS", -1, 3, 1, 1, 11, 3, 200, 7},
                 {"JH", 1, 4, 1, 1, 11, 5, 130}});
        QCOMPARE(StockCostTie::rows(
                     e(), QStringLiteral("SELECT LunXu,LJJE,JCJJ FROM ZC_SF WHERE DJID LIKE 'XS%' ORDER BY ID")),
                 (QStringList{"-2.000000|-260.000000|130.000000", "-5.000000|-650.000000|130.000000"}));
        storedAsWhole();
    }

    // The head office buys 1 at 10,000.00; 西城 holds none and only ever pays 1.00. A return at the
    // head office of a sale of 西城 that left the shop owing comes back at the sale's final charge,
    // which its own units, taken back, no longer owe: the day's cost of sales is the unit the
    // customer kept, and the head office holds its 2 at the shop's average (1.00 after 西城's
    // purchase), not at what the return was credited.
    void returnOfAnOwingSaleAtItsFinalCharge()
    {
        postAll({{"JH", 1, 1, 1, 1, 11, 1, 10000},
                 {"XS", -1, 2, 2, 2, 11, 2, 150, 7},
                 {"TH", 1, 2, 1, 1, 11, 1, 150, 7},
                 {"JH", 1, 2, 2, 2, 11, 2, 1}});
        QCOMPARE(StockCostTie::rows(e(), QStringLiteral("SELECT upper(substr(DJID,1,2)),CKJ FROM ZC_SF WHERE "
                                                        "substr(DJID,1,2) IN ('XS','TH') ORDER BY ID")),
                 (QStringList{"XS|10000.000000", "TH|10000.000000"}));
        QCOMPARE(StockCostTie::salesProfit(e(), 11), QStringLiteral("1.00 150.00 10000.00"));
        QCOMPARE(StockCost::heldAt(e(), 11, 1, 20250102).cents, qint64(200));
        QCOMPARE(StockCost::heldAt(e(), 11, 2, 20250102).cents, qint64(0));
        QCOMPARE(StockCostTie::stockReport(e(), 11, 0).section(u' ', 3), QStringLiteral("2.00"));
        storedAsWhole();
    }

    // Goods found while the shop owes (西城 sold 2 of the head office's 1) come in at the price the
    // form sent (the cost function: 10,000.00) and cover what is owed at it: the sale keeps
    // 10,000.00 a unit, no value moves between them, and the purchase after is what the shop
    // holds. Found again once 西城 is covered back to 0, goods come in at the shop's average then.
    void goodsFoundWhileTheShopOwes()
    {
        postAll({{"JH", 1, 1, 1, 1, 11, 1, 10000}, {"XS", -1, 2, 2, 2, 11, 2, 150, 7}});
        const auto costOn = [&](int day) {
            return StockCostTie::first(e(), QStringLiteral("SELECT dbo.Kvd_CKJ_RQ(11,%1,1)").arg(20250100 + day))
                .toDouble();
        };
        postAll({{"BY", 1, 3, 2, 2, 11, 1, costOn(3)}, {"JH", 1, 4, 2, 2, 11, 1, 1}});
        QCOMPARE(StockCostTie::rows(e(), QStringLiteral("SELECT upper(substr(DJID,1,2)),SL*CKJ FROM ZC_SF WHERE "
                                                        "substr(DJID,1,2) IN ('XS','BY') ORDER BY ID")),
                 (QStringList{"XS|20000.000000", "BY|10000.000000"}));
        QCOMPARE(StockCostTie::stockDifference(e(), QStringLiteral("BY")), QStringLiteral("10000.00"));
        QCOMPARE(StockCostTie::costOfSales(e()), QStringLiteral("20000.00"));
        QCOMPARE(costOn(4), 1.0);
        postAll({{"BY", 1, 5, 2, 2, 11, 1, costOn(5)}});
        QCOMPARE(StockCostTie::stockDifference(e(), QStringLiteral("BY")), QStringLiteral("10001.00"));
        QCOMPARE(StockCostTie::stockReport(e(), 11, 0).section(u' ', 3), QStringLiteral("2.00"));
        storedAsWhole();
    }

    // 西城 sells 1 (the shop's only unit, 10,000.00), sends 1 it does not hold to 东城, then buys 2 at
    // 1.00: the transfer moves quantity and no value, nothing is booked for it, and 东城 holds its
    // unit at the shop's 1.00: cost of sales 10,000.00, stock 2.00, no profit from nothing.
    void transferWhileTheShopHoldsNone()
    {
        postAll({{"JH", 1, 1, 1, 1, 11, 1, 10000},
                 {"XS", -1, 2, 2, 2, 11, 1, 150, 7},
                 {"DB", 0, 3, 2, 3, 11, 1, 0},
                 {"JH", 1, 4, 2, 2, 11, 2, 1}});
        QCOMPARE(StockCostTie::rows(e(), QStringLiteral("SELECT COUNT(*) FROM DANJU WHERE substr(DJID,1,2) IN "
                                                        "('BS','BY')")),
                 QStringList{"0"});
        QCOMPARE(StockCostTie::costOfSales(e()), QStringLiteral("10000.00"));
        QCOMPARE(StockCost::heldAt(e(), 11, 3, 20250104).cents, qint64(100));
        QCOMPARE(StockCost::heldAt(e(), 11, 1, 20250104).cents, qint64(100));
        QCOMPARE(StockCost::heldAt(e(), 11, 0, 20250104).cents, qint64(200));
        storedAsWhole();
    }

    // The shop covered back to exactly 0 by 西城's purchase at 1.00: the cost functions answer 1.00
    // on the days it owed and after, not what it went out at; the next transfer and goods found at
    // what the form reads go at that, and an assembly priced from it holds that.
    void coveredBackToNothingKnowsWhatCoveredIt()
    {
        postAll({{"JH", 1, 1, 1, 1, 11, 1, 10000}, {"XS", -1, 2, 2, 2, 11, 2, 150, 7}, {"JH", 1, 3, 2, 2, 11, 1, 1}});
        QCOMPARE(StockCostTie::rows(e(), QStringLiteral("SELECT SL*CKJ FROM ZC_SF WHERE DJID LIKE 'XS%'")),
                 QStringList{"10001.000000"});
        for (int day : {2, 3})
            for (const char *fn : {"Kvd_CKJ_RQ(11,%1,1)", "Kvd_CFHP_CKJ(11,%1)"})
                QCOMPARE(StockCostTie::first(e(), QStringLiteral("SELECT dbo.") +
                                                      QString::fromLatin1(fn).arg(20250100 + day)),
                         QStringLiteral("1.00"));
        const double cost =
            StockCostTie::first(e(), QStringLiteral("SELECT dbo.Kvd_CKJ_RQ(11,20250104,1)")).toDouble();
        postAll({{"DB", 0, 4, 1, 2, 11, 1, 0},
                 {"BY", 1, 4, 3, 3, 11, 1, cost},
                 {"ZC", 3, 5, 3, 3, 12, 1, cost, 0, 11, cost}});
        QCOMPARE(StockCostTie::rows(e(), QStringLiteral("SELECT upper(substr(DJID,1,2)),FX,CKJ FROM ZC_SF WHERE "
                                                        "substr(DJID,1,2) IN ('DB','BY','ZC') ORDER BY ID")),
                 (QStringList{"DB|-1|1.000000", "DB|1|1.000000", "BY|1|1.000000", "ZC|-1|1.000000",
                              "ZC|1|1.000000"}));
        storedAsWhole();
    }

    // A reversed purchase leaves nothing behind: the card's purchase price (10.00) comes back when no
    // purchase stands, and a branch holding none transfers at it, not at the reversed 20.00.
    void reversedPurchaseLeavesTheCardAsItWas()
    {
        QVERIFY(e().execNative(QStringLiteral("UPDATE ML_ZCA SET JHJ=10 WHERE ID=11")).ok);
        postAll({{"JH", 1, 1, 1, 1, 11, 5, 20}});
        const QString card = QStringLiteral("SELECT JHJ FROM ML_ZCA WHERE ID=11");
        QCOMPARE(StockCostTie::rows(e(), card), QStringList{"20.000000"});
        const QString bought =
            StockCostTie::rows(e(), QStringLiteral("SELECT DJID FROM DANJU WHERE DJID LIKE 'JH%'")).value(0);
        QVERIFY(StockCost::execSettled(e(), QStringLiteral("UPDATE DANJU SET FX=0,Enabled=0 WHERE DJID='%1';UPDATE "
                                                           "ZC_SF SET FX=0,Enabled=0 WHERE DJID='%1'")
                                                .arg(bought))
                    .ok);
        QCOMPARE(StockCostTie::rows(e(), card), QStringList{"10.000000"});
        postAll({{"DB", 0, 2, 2, 1, 11, 3, 0}});
        QCOMPARE(StockCostTie::rows(e(), QStringLiteral("SELECT DISTINCT CKJ FROM ZC_SF WHERE DJID LIKE 'DB%'")),
                 QStringList{"10.000000"});
        QCOMPARE(StockCostTie::rows(e(), card), QStringList{"10.000000"});
        // bought again: the card follows the standing purchase
        postAll({{"JH", 1, 3, 1, 1, 11, 1, 30}});
        QCOMPARE(StockCostTie::rows(e(), card), QStringList{"30.000000"});
        storedAsWhole();
    }

    // Goods never bought: a return with nothing to go by comes in at the card's purchase price;
    // the price edited afterwards, the return follows it, as a whole settle stores it.
    void cardPriceEditSettlesItsReturns()
    {
        QVERIFY(e().execNative(QStringLiteral("UPDATE ML_ZCA SET JHJ=20 WHERE ID=11")).ok);
        postAll({{"TH", 1, 1, 1, 1, 11, 10, 50, 7}});
        QCOMPARE(StockCostTie::rows(e(), QStringLiteral("SELECT CKJ FROM ZC_SF WHERE DJID LIKE 'TH%'")),
                 QStringList{"20.000000"});
        // the pricing page's edit, a client batch
        QVERIFY(StockCost::execSettled(e(), QStringLiteral("UPDATE ML_ZCA SET JHJ=35 WHERE ID=11")).ok);
        QCOMPARE(StockCostTie::rows(e(), QStringLiteral("SELECT CKJ FROM ZC_SF WHERE DJID LIKE 'TH%'")),
                 QStringList{"35.000000"});
        storedAsWhole();
    }

    // The cost function fails where its read fails (here its index is gone), instead of answering
    // the card's purchase price.
    void costFunctionFailsOnAFailedRead()
    {
        QVERIFY(e().execNative(QStringLiteral("UPDATE ML_ZCA SET JHJ=20 WHERE ID=11")).ok);
        postAll({{"JH", 1, 1, 1, 1, 11, 2, 15}});
        QCOMPARE(StockCostTie::first(e(), QStringLiteral("SELECT dbo.Kvd_CKJ_RQ(11,20250101,1)")),
                 QStringLiteral("15.00"));
        QVERIFY(e().execNative(QStringLiteral("DROP INDEX ZC_SF_Place")).ok);
        const tsql::ExecResult r = e().exec(QStringLiteral("SELECT dbo.Kvd_CKJ_RQ(11,20250101,1)"));
        QVERIFY2(!r.ok, qPrintable(StandinTest::resultRows(r, u'|').join(u' ')));
    }
};

QUELBO_TEST_MAIN_GUILESS(TestStockCostTie)
#include "test_stockcosttie.moc"
