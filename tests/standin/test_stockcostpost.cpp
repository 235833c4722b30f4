// A post settles its goods from the earliest place it touched on, starting from what the rows
// before it stored; every post of a long mixed run of documents must leave the same running stock,
// costs, stock and stock values as settling each item from its start would.
#include "costinvariants.h"
#include "shop/docpost.h"
#include "shop/masterrules.h"
#include "shop/reportprocs.h"
#include "shop/shopschema.h"
#include "shop/stockcost.h"
#include "shop/stockcostrows.h"
#include "standintestutil.h"
#include "tsqlengine.h"

#include "testmain.h"
#include <QRandomGenerator>
#include <QTemporaryDir>
#include <QTest>
#include <cmath>

namespace {
struct LineSpec {
    int goods;
    double sl, dj;
    int fx; // assembly lines only
};

QString packet(const QString &Stem, int Date, int BranchA, int BranchB, double Zdzk, const QList<LineSpec> &Lines,
               int Partner = 0)
{
    QString p = QStringLiteral("<?xml version='1.0' encoding='gb2312' ?><root><REC><DJID>%1</DJID><MC>单</MC>"
                               "<RQA>%2</RQA><CKA>%3</CKA><CKB>%4</CKB><ZDZK>%5</ZDZK><RYAID>%6</RYAID><FX>1</FX>"
                               "</REC>")
                    .arg(Stem)
                    .arg(Date)
                    .arg(BranchA)
                    .arg(BranchB)
                    .arg(Zdzk)
                    .arg(Partner);
    for (const LineSpec &l : Lines)
        p +=
            QStringLiteral("<REC><ZC_ID>G%1</ZC_ID><ZC_MC>货%1</ZC_MC><SL>%2</SL><YDJ>%3</YDJ><ZKB>100</ZKB><DJ>%3</DJ>"
                           "<JE>%4</JE><ML_ID>%1</ML_ID><FX>%5</FX></REC>")
                .arg(l.goods)
                .arg(l.sl)
                .arg(l.dj, 0, 'g', 15)
                .arg(l.sl * l.dj, 0, 'g', 15)
                .arg(l.fx);
    return p + QStringLiteral("</root>");
}

QStringList rows(tsql::Engine &e, const QString &sql)
{
    return StandinTest::resultRows(e.execNative(sql), QLatin1Char('\t'));
}

// A shop of its own: the schema, the stock cost's objects, the branches and goods given.
bool makeShop(tsql::Engine &e, const QString &branches, const QString &goods, QString *error)
{
    return ShopSchema::create(e, error) && StockCost::install(e, error) &&
           e.execNative(QStringLiteral("INSERT INTO ML_CK(ID,PID,IsMJ,MC,Stop) VALUES") + branches).ok &&
           e.execNative(QStringLiteral("INSERT INTO ML_ZCA(ID,PID,IsMJ,TM,MC,JHJ) VALUES") + goods).ok;
}

QStringList snapshot(tsql::Engine &e)
{
    return rows(e,
                QStringLiteral("SELECT ID,LunXu,CKJ,LJJE,JCJJ,TZJE,RQF,IDF,JSCKJBZ,YDJ,ZKB,DJ,JE FROM ZC_SF ORDER BY "
                               "ID")) +
           rows(e, QStringLiteral("SELECT DJID,JE,YSYFJE,JEF FROM DANJU ORDER BY DJID")) +
           rows(e, QStringLiteral("SELECT ML_ID,CKID,KC,JE FROM ML_CKKC ORDER BY ML_ID,CKID")) +
           rows(e, QStringLiteral("SELECT ID,JHJ FROM ML_ZCA ORDER BY ID"));
}

// The same shop after the full recompute of every item.
QStringList afterFullRecompute(tsql::Engine &e)
{
    StockCost::setSettleMode(StockCost::SettleMode::Full);
    e.execNative(QStringLiteral("BEGIN;UPDATE ZC_SF SET RQ=RQ"));
    QString error;
    const bool ok = StockCost::settle(e, &error);
    e.execNative(QStringLiteral("COMMIT"));
    StockCost::setSettleMode(StockCost::SettleMode::Changed);
    return ok ? snapshot(e) : QStringList{QStringLiteral("ERROR: ") + error};
}
} // namespace

class TestStockCostPost : public QObject
{
    Q_OBJECT

private slots:
    void cleanup() { StockCost::setSettleMode(StockCost::SettleMode::Changed); }

    // Purchases, sales, losses, overflows and assemblies of two items at two branches, mostly in
    // date order, now and then back-dated, returns late (or every kind throughout: returns from one
    // customer or two, transfers, purchase returns, price protections, earlier documents reversed);
    // after each post the full recompute of every item must change nothing.
    void postsStoreWhatSettlingWholeGives_data()
    {
        QTest::addColumn<int>("mix");
        QTest::addColumn<quint32>("seed");
        // every seed that ever failed, per mix; the mix the environment names (STANDIN_MIX), else all
        const char *const names[] = {"returns late", "every kind, one customer", "every kind, two customers",
                                     "every kind, stock held", "second branch fed by transfers"};
        const QList<quint32> fixed[] = {
            {20261215u}, {20261216u, 7u, 1038834524u}, {20261217u}, {11u, 12u, 1038834524u}, {21u, 22u, 23u}};
        const QString only = qEnvironmentVariable("STANDIN_MIX");
        for (int mix = 0; mix < 5; ++mix)
            if (only.isEmpty() || only == QString::number(mix))
                for (const quint32 seed : CostInvariants::seeds(fixed[mix]))
                    QTest::addRow("%s, seed %u", names[mix], seed) << mix << seed;
    }
    void postsStoreWhatSettlingWholeGives()
    {
        QFETCH(int, mix);
        QFETCH(quint32, seed);
        tsql::Engine e(QStringLiteral(":memory:"));
        QString error;
        QVERIFY2(makeShop(e, QStringLiteral("(1,0,1,'A',0),(2,0,1,'B',0)"),
                          QStringLiteral("(1,0,0,NULL,'类',0),(11,1,1,'G11','货11',5),(12,1,1,'G12','货12',7)"),
                          &error),
                 qPrintable(error));
        QRandomGenerator rnd(seed);
        QDate day(2025, 1, 1);
        for (int i = 0; i < 160; ++i) {
            const int pick = int(rnd.bounded(100));
            const int goods = rnd.bounded(2) ? 11 : 12;
            int branch = 1 + int(rnd.bounded(2));
            const double sl = 1 + rnd.bounded(6);
            const double dj = 5 + rnd.bounded(20);
            QDate postDay = day;
            if (pick < 5)
                postDay = day.addDays(-30); // back-dated: the full recompute
            else if (rnd.bounded(3) == 0)
                day = day.addDays(1);
            const int postDate = postDay.toString(QStringLiteral("yyyyMMdd")).toInt();
            QString prefix;
            int urlFx = 1;
            double zdzk = 100;
            QList<LineSpec> lines{{goods, sl, dj, 0}};
            const int partner = mix == 2 ? 1 + int(rnd.bounded(2)) : 1;
            int lx = 79;
            if (mix == 4) {
                // the second branch gets goods only by transfers from the first and sends some
                // back, until it buys on its own late in the run
                branch = 1;
                lines.first().sl = 1 + rnd.bounded(3);
                if (pick < 30 || (pick >= 92 && i < 110)) {
                    prefix = QStringLiteral("JH");
                    lines.first().sl *= 4;
                } else if (pick < 55) {
                    // now and then goods given for points
                    prefix = pick < 51 ? QStringLiteral("XS") : QStringLiteral("JF");
                    urlFx = -1;
                    branch = 1 + int(rnd.bounded(2));
                } else if (pick < 80) {
                    prefix = QStringLiteral("DB");
                    urlFx = 0;
                    branch = pick < 70 ? 1 : 2;
                } else if (pick < 85) {
                    prefix = QStringLiteral("TH");
                    branch = 1 + int(rnd.bounded(2));
                } else if (pick < 92) {
                    prefix = pick < 88 ? QStringLiteral("BS") : QStringLiteral("BY");
                    urlFx = pick < 88 ? -1 : 1;
                    branch = 1 + int(rnd.bounded(2));
                } else {
                    prefix = QStringLiteral("JH");
                    branch = 2;
                }
            } else if (mix != 0 && rnd.bounded(100) < 30) {
                // returns, transfers, purchase returns and protections among the others all along
                static const QStringList kinds = {QStringLiteral("TH"), QStringLiteral("DB"), QStringLiteral("FH"),
                                                  QStringLiteral("JB")};
                prefix = kinds.at(int(rnd.bounded(4)));
                urlFx = prefix == QLatin1String("TH") ? 1 : prefix == QLatin1String("DB") ? 0 : -1;
                lines.first().sl = 1 + rnd.bounded(3);
                if (prefix == QLatin1String("JB")) {
                    const QStringList line = rows(e, QStringLiteral("SELECT ID,DJ FROM ZC_SF WHERE DJID LIKE 'JH%' AND "
                                                                    "Enabled=1 AND ML_ID=%1 ORDER BY ID DESC LIMIT 1")
                                                         .arg(goods));
                    if (line.isEmpty())
                        continue;
                    const QStringList f = line.first().split(QLatin1Char('\t'));
                    lx = 70;
                    urlFx = 0;
                    const QString stem = prefix + QString::number(postDate);
                    const QString jb =
                        QStringLiteral("<?xml version='1.0' encoding='gb2312' ?><root><REC><DJID>%1</DJID><MC>单</MC>"
                                       "<RQA>%2</RQA><CKA>1</CKA><RYAID>%3</RYAID><FX>1</FX></REC><REC><ZC_ID>G</ZC_ID>"
                                       "<ML_ID>%4</ML_ID><SL>1</SL><YDDJ>%5</YDDJ><DJ>1</DJ><IDF>%6</IDF></REC></root>")
                            .arg(stem)
                            .arg(postDate)
                            .arg(partner)
                            .arg(goods)
                            .arg(f.value(1))
                            .arg(f.value(0));
                    const QString number = DocPost::postDocument(e, lx, urlFx, QString(), jb);
                    QVERIFY2(number.startsWith(stem) || number.contains(QStringLiteral("价保")), qPrintable(number));
                    continue;
                }
            } else if (pick < 45 || (pick >= 96 && i < 140)) {
                prefix = QStringLiteral("JH");
                if (mix == 3)
                    lines.first().sl *= 4; // received well ahead of what is sold
                zdzk = rnd.bounded(4) == 0 ? 90 : 100;
            } else if (pick < 75) {
                prefix = QStringLiteral("XS");
                urlFx = -1;
                lines.first().sl = 1 + rnd.bounded(3);
            } else if (pick < 82) {
                prefix = QStringLiteral("BY");
            } else if (pick < 89) {
                prefix = QStringLiteral("BS");
                urlFx = -1;
            } else if (pick < 96) {
                prefix = QStringLiteral("ZC");
                urlFx = 3;
                lines = {{goods, sl, dj, -1}, {goods == 11 ? 12 : 11, 1, dj * sl, 1}};
            } else {
                prefix = QStringLiteral("TH"); // a return, late in the run: the item leaves the append path
            }
            const QString stem = prefix + QString::number(postDate);
            // now and then an earlier document reversed as the client reverses it, instead
            const QStringList earlier =
                mix != 0 && mix != 2 && rnd.bounded(100) < 8
                    ? rows(e, QStringLiteral("SELECT DJID FROM DANJU WHERE Enabled=1 ORDER BY DJID LIMIT 1 OFFSET %1")
                                  .arg(rnd.bounded(i + 1)))
                    : QStringList();
            if (!earlier.isEmpty()) {
                const tsql::ExecResult r =
                    StockCost::execSettled(e, QStringLiteral("UPDATE DANJU SET FX=0,Enabled=0 WHERE DJID='%1';"
                                                             "UPDATE ZC_SF SET FX=0,Enabled=0 WHERE DJID='%1'")
                                                  .arg(earlier.first()));
                QVERIFY2(r.ok, qPrintable(r.error));
            } else {
                const QString number = DocPost::postDocument(
                    e, lx, urlFx, QString(), packet(stem, postDate, branch, 3 - branch, zdzk, lines, partner));
                QVERIFY2(number.startsWith(stem), qPrintable(number));
            }
            const QStringList afterPost = snapshot(e);
            const QStringList full = afterFullRecompute(e);
            if (afterPost != full) {
                for (qsizetype k = 0; k < qMin(afterPost.size(), full.size()); ++k)
                    if (afterPost[k] != full[k])
                        qWarning() << "post" << i << stem << "posted:" << afterPost[k] << "full:" << full[k];
            }
            QCOMPARE(afterPost, full);
            if (i % 8 == 7 || i == 159) {
                const QString fault = CostInvariants::firstFault(e);
                QVERIFY2(fault.isEmpty(),
                         qPrintable(QStringLiteral("seed %1 post %2 %3: ").arg(seed).arg(i).arg(stem) + fault));
            }
            // the kept stock values are those the value procedure reads
            for (const QString &k : rows(e, QStringLiteral("SELECT ML_ID,CKID,JE FROM ML_CKKC"))) {
                const QStringList f = k.split(QLatin1Char('\t'));
                QVERIFY2(std::abs(StockCost::stockValue(e, f[0].toLongLong(), f[1].toLongLong(), 99991231) -
                                  f[2].toDouble()) < 1e-5,
                         qPrintable(k));
            }
        }
    }

    // Three branches, prices from 1.00 to 10,000.00, half units, transfers every way, any earlier
    // document reversed (the losses and overflows the settling booked too), now and then back-dated:
    // after each post the full recompute changes nothing, twice, and every cost holds its range.
    void threeBranchesStoreWhatSettlingWholeGives_data()
    {
        QTest::addColumn<quint32>("seed");
        // every seed that ever failed; alone where the environment names its mix (STANDIN_MIX: three)
        const QString only = qEnvironmentVariable("STANDIN_MIX");
        if (only.isEmpty() || only == QLatin1String("three"))
            for (const quint32 seed : CostInvariants::seeds({4u, 2762190448u}))
                QTest::addRow("three branches, seed %u", seed) << seed;
    }
    void threeBranchesStoreWhatSettlingWholeGives()
    {
        QFETCH(quint32, seed);
        tsql::Engine e(QStringLiteral(":memory:"));
        QString error;
        QVERIFY2(makeShop(e, QStringLiteral("(1,0,1,'A',0),(2,0,1,'B',0),(3,0,1,'C',0)"),
                          QStringLiteral("(1,0,0,NULL,'类',0),(11,1,1,'G11','货11',5),(12,1,1,'G12','货12',7)"),
                          &error),
                 qPrintable(error));
        QRandomGenerator rnd(seed);
        QDate day(2025, 1, 1);
        for (int i = 0; i < 200; ++i) {
            const int pick = int(rnd.bounded(100));
            const int goods = rnd.bounded(2) ? 11 : 12;
            const int branch = 1 + int(rnd.bounded(3));
            int other = 1 + int(rnd.bounded(3));
            if (other == branch)
                other = 1 + other % 3;
            const double sl = rnd.bounded(4) == 0 ? 0.5 + rnd.bounded(5) : 1 + rnd.bounded(6);
            const double dj = std::round(std::pow(10.0, rnd.bounded(4.0)) * 100) / 100;
            QDate postDay = day;
            if (pick % 10 == 0)
                postDay = day.addDays(-int(rnd.bounded(8)));
            else if (rnd.bounded(3) == 0)
                day = day.addDays(1);
            const int postDate = postDay.toString(QStringLiteral("yyyyMMdd")).toInt();
            QString prefix;
            int urlFx = 1;
            QList<LineSpec> lines{{goods, sl, dj, 0}};
            if (pick < 8) {
                const QStringList earlier =
                    rows(e, QStringLiteral("SELECT DJID FROM DANJU WHERE Enabled=1 ORDER BY DJID LIMIT 1 OFFSET %1")
                                .arg(rnd.bounded(i + 1)));
                if (earlier.isEmpty())
                    continue;
                const tsql::ExecResult r =
                    StockCost::execSettled(e, QStringLiteral("UPDATE DANJU SET FX=0,Enabled=0 WHERE DJID='%1';"
                                                             "UPDATE ZC_SF SET FX=0,Enabled=0 WHERE DJID='%1'")
                                                  .arg(earlier.first()));
                QVERIFY2(r.ok, qPrintable(r.error));
            } else {
                if (pick < 28)
                    prefix = QStringLiteral("JH");
                else if (pick < 50) {
                    prefix = QStringLiteral("XS");
                    urlFx = -1;
                } else if (pick < 80) {
                    prefix = QStringLiteral("DB");
                    urlFx = 0;
                } else if (pick < 86)
                    prefix = QStringLiteral("TH");
                else if (pick < 90) {
                    prefix = QStringLiteral("BS");
                    urlFx = -1;
                } else if (pick < 94)
                    prefix = QStringLiteral("BY");
                else {
                    prefix = QStringLiteral("FH");
                    urlFx = -1;
                }
                const QString stem = prefix + QString::number(postDate);
                const QString number =
                    DocPost::postDocument(e, 79, urlFx, QString(),
                                          packet(stem, postDate, branch, other, 100, lines, 1 + int(rnd.bounded(2))));
                QVERIFY2(number.startsWith(stem), qPrintable(number));
            }
            const QStringList afterPost = snapshot(e);
            const QStringList full = afterFullRecompute(e);
            if (afterPost != full) {
                for (qsizetype k = 0; k < qMin(afterPost.size(), full.size()); ++k)
                    if (afterPost[k] != full[k])
                        qWarning() << "post" << i << "posted:" << afterPost[k] << "full:" << full[k];
            }
            QCOMPARE(afterPost, full);
            QCOMPARE(afterFullRecompute(e), full);
            const QString fault = CostInvariants::firstFault(e);
            QVERIFY2(fault.isEmpty(), qPrintable(QStringLiteral("seed %1 post %2: ").arg(seed).arg(i) + fault));
        }
    }

    // A client's batch that reverses the oldest documents of long items has them read on
    // connections of their own, from the file as it stood before the batch: what the batch changed
    // (reversed, requantified, moved to another item, removed or added rows) is read again, and
    // what is stored is what settling every item whole gives.
    void aBatchReadAsideSeesWhatItChanged()
    {
        QTemporaryDir dir;
        tsql::Engine e(dir.filePath(QStringLiteral("shop.db")));
        e.execNative(QStringLiteral("PRAGMA journal_mode=WAL"));
        e.execNative(QStringLiteral("PRAGMA synchronous=OFF"));
        QString error;
        QVERIFY2(makeShop(e, QStringLiteral("(1,0,1,'A',0),(2,0,1,'B',0)"),
                          QStringLiteral("(1,0,0,NULL,'类',0),(11,1,1,'G11','货11',5),(12,1,1,'G12','货12',7)"),
                          &error),
                 qPrintable(error));
        const quint32 seed = CostInvariants::seeds({20261218u}).constLast();
        QRandomGenerator rnd(seed);
        // past the reach of a seek from the oldest place on: each item is read whole, and written
        // with the triggers off
        for (int i = 0; i < 4400; ++i) {
            const int goods = 11 + i % 2, pick = int(rnd.bounded(100));
            const int day = QDate(2025, 1, 1).addDays(i / 100).toString(QStringLiteral("yyyyMMdd")).toInt();
            static const struct {
                const char *prefix;
                int urlFx;
            } kinds[] = {{"JH", 1}, {"XS", -1}, {"DB", 0}, {"BY", 1}, {"TH", 1}};
            const auto &k = kinds[pick < 35 ? 0 : pick < 80 ? 1 : pick < 90 ? 2 : pick < 95 ? 3 : 4];
            const QString stem = QLatin1String(k.prefix) + QString::number(day);
            const int branch = 1 + int(rnd.bounded(2));
            const QString number = DocPost::postDocument(
                e, 79, k.urlFx, QString(),
                packet(stem, day, branch, 3 - branch, 100,
                       {{goods, double(1 + rnd.bounded(k.urlFx > 0 ? 6 : 3)), 5.0 + rnd.bounded(2000) / 100.0, 0}}));
            QVERIFY2(number.startsWith(stem), qPrintable(number));
        }
        StockCost::setAsideFrom(1);
        // the number of an item's oldest standing document of a kind, and the id of its newest line
        const auto first = [&](const char *column, const char *kind, int goods, const char *order) {
            return rows(e, QStringLiteral("SELECT %1 FROM ZC_SF WHERE DJID LIKE '%2%' AND ML_ID=%3 AND Enabled=1 "
                                          "ORDER BY %4 LIMIT 1")
                               .arg(QLatin1String(column), QLatin1String(kind))
                               .arg(goods)
                               .arg(QLatin1String(order)))
                .value(0);
        };
        const auto oldest = [&](const char *kind, int goods) { return first("DJID", kind, goods, "RQ,ID"); };
        const auto newest = [&](const char *kind, int goods) { return first("ID", kind, goods, "ID DESC"); };
        const QString reverse = QStringLiteral("UPDATE DANJU SET FX=0,Enabled=0 WHERE DJID='%1';"
                                               "UPDATE ZC_SF SET FX=0,Enabled=0 WHERE DJID='%1';");
        const QStringList batches = {
            // the oldest sale of one item and purchase of the other reversed, a late purchase
            // requantified, a late sale's running stock spoilt
            reverse.arg(oldest("XS", 11)) + reverse.arg(oldest("JH", 12)) +
                QStringLiteral("UPDATE ZC_SF SET SL=SL+2,JE=(SL+2)*DJ WHERE ID=%1;"
                               "UPDATE ZC_SF SET LunXu=999 WHERE ID=%2")
                    .arg(newest("JH", 12), newest("XS", 11)),
            // a late sale moved to the other item, another removed, a purchase added
            reverse.arg(oldest("XS", 12)) + reverse.arg(oldest("JH", 11)) +
                QStringLiteral("UPDATE ZC_SF SET ML_ID=12 WHERE ID=%1;DELETE FROM ZC_SF WHERE ID=%2;"
                               "INSERT INTO ZC_SF(DJID,RQ,ML_ID,SL,YDJ,ZKB,DJ,JE,ZDZK,CKID,FX,Enabled) SELECT DJID,RQ,"
                               "ML_ID,SL+1,YDJ,ZKB,DJ,(SL+1)*DJ,ZDZK,CKID,FX,Enabled FROM ZC_SF WHERE ID=%3")
                    .arg(newest("XS", 11), newest("XS", 12), newest("JH", 11)),
        };
        const QString triggers =
            QStringLiteral("SELECT name,sql FROM sqlite_temp_master WHERE type='trigger' ORDER BY 1");
        const QStringList made = rows(e, triggers);
        QVERIFY(made.size() > 3);
        for (const QString &batch : batches) {
            const qint64 before = StockCost::readsAside();
            const tsql::ExecResult r = StockCost::execSettled(e, batch);
            QVERIFY2(r.ok, qPrintable(r.error));
            QVERIFY(StockCost::readsAside() > before);
            QVERIFY2(snapshot(e) == afterFullRecompute(e),
                     qPrintable(QStringLiteral("seed %1: stored differs from a whole settle after %2")
                                    .arg(seed)
                                    .arg(batch)));
            const QString fault = CostInvariants::firstFault(e);
            QVERIFY2(fault.isEmpty(), qPrintable(QStringLiteral("seed %1: ").arg(seed) + fault));
            // the connection's own triggers stand again as they were
            QCOMPARE(rows(e, triggers), made);
        }
        StockCost::setAsideFrom(20000);
    }

    // Many rows are written with the triggers off; whichever step of that fails, the post fails
    // with it, and the connection is left with its triggers on and its temporary ones as they
    // were: the rules and the change count work again.
    void triggersComeBackWhateverStepFails_data()
    {
        QTest::addColumn<int>("step");
        QTest::addColumn<int>("nth"); // 0: the last
        const auto add = [](const char *name, StockCost::TriggerStep step, int nth) {
            QTest::newRow(name) << int(step) << nth;
        };
        add("switching off", StockCost::TriggerStep::SwitchOff, 1);
        add("first drop", StockCost::TriggerStep::Drop, 1);
        add("last drop", StockCost::TriggerStep::Drop, 0);
        add("writing", StockCost::TriggerStep::Work, 1);
        add("first made again", StockCost::TriggerStep::Create, 1);
        add("last made again", StockCost::TriggerStep::Create, 0);
        add("switching on", StockCost::TriggerStep::SwitchOn, 1);
    }
    void triggersComeBackWhateverStepFails()
    {
        QFETCH(int, step);
        QFETCH(int, nth);
        tsql::Engine e(QStringLiteral(":memory:"));
        QString error;
        // with the rule that keeps goods in use
        const auto shop = [&error](tsql::Engine &e) {
            return makeShop(e, QStringLiteral("(1,0,1,'A',0)"), QStringLiteral("(11,0,1,'G11','货11',1)"), &error) &&
                   MasterRules::install(e, &error);
        };
        QVERIFY2(shop(e), qPrintable(error));
        QList<LineSpec> lines;
        for (int i = 1; i <= 2500; ++i)
            lines << LineSpec{11, 1, double(i % 90 + 1), 0};
        QVERIFY(
            DocPost::postDocument(e, 79, 1, QString(), packet(QStringLiteral("JH20250101"), 20250101, 1, 1, 100, lines))
                .startsWith(QStringLiteral("JH")));
        const QString temporary = QStringLiteral("SELECT type,name,tbl_name,sql FROM sqlite_temp_master ORDER BY name");
        const QString triggers =
            QStringLiteral("SELECT name,tbl_name,sql FROM sqlite_master WHERE type='trigger' ORDER BY name");
        const QStringList temporaryBefore = rows(e, temporary), triggersBefore = rows(e, triggers);
        const int onRows =
            rows(e, QStringLiteral("SELECT COUNT(*) FROM sqlite_temp_master WHERE type='trigger' AND tbl_name='ZC_SF'"))
                .value(0)
                .toInt();
        QVERIFY(onRows >= 2);
        const QString firstLine = QStringLiteral("(SELECT MIN(ID) FROM ZC_SF)");
        const QStringList stockBefore = snapshot(e);

        int seen = 0;
        const int failAt = nth > 0 ? nth : onRows;
        StockCost::setTriggerStepHook([&](StockCost::TriggerStep s) {
            if (int(s) == step && ++seen == failAt)
                throw StockCost::Failure{QStringLiteral("injected")};
        });
        // an early line changed: every later line's running stock moves and is written again
        const tsql::ExecResult r =
            StockCost::execSettled(e, QStringLiteral("UPDATE ZC_SF SET SL=2,JE=2*DJ WHERE ID=") + firstLine);
        StockCost::setTriggerStepHook({});
        QVERIFY(seen >= failAt);
        QVERIFY(!r.ok);
        QCOMPARE(r.error, QStringLiteral("injected"));
        QCOMPARE(snapshot(e), stockBefore);

        int on = 0;
        sqlite3_db_config(e.handle(), SQLITE_DBCONFIG_ENABLE_TRIGGER, -1, &on);
        QCOMPARE(on, 1);
        QCOMPARE(rows(e, temporary), temporaryBefore);
        QCOMPARE(rows(e, triggers), triggersBefore);
        tsql::Engine fresh(QStringLiteral(":memory:"));
        QVERIFY2(shop(fresh), qPrintable(error));
        QCOMPARE(rows(e, temporary), rows(fresh, temporary));

        const tsql::ExecResult removed = e.execNative(QStringLiteral("DELETE FROM ML_ZCA WHERE ID=11"));
        QVERIFY(!removed.ok);
        QVERIFY2(removed.error.contains(QStringLiteral("货品已有单据使用,不能删除")), qPrintable(removed.error));
        const QString moves = QStringLiteral("SELECT Moves FROM standin_cost_stamp");
        const QStringList movesBefore = rows(e, moves);
        QVERIFY(e.execNative(QStringLiteral("UPDATE ZC_SF SET SL=SL WHERE ID=") + firstLine).ok);
        QVERIFY(rows(e, moves) != movesBefore);

        // and the same post, nothing failing, settles
        const tsql::ExecResult again =
            StockCost::execSettled(e, QStringLiteral("UPDATE ZC_SF SET SL=2,JE=2*DJ WHERE ID=") + firstLine);
        QVERIFY2(again.ok, qPrintable(again.error));
        QCOMPARE(rows(e, temporary), temporaryBefore);
        QCOMPARE(snapshot(e), afterFullRecompute(e));
    }

    // A transfer moves quantity, not value: both its rows go at the shop's average when it is met,
    // goods that arrive later leave its price alone, a branch that owes while the shop holds
    // simply takes the average, and nothing is booked for it.
    void transferPriceStaysWhenLaterGoodsArrive()
    {
        tsql::Engine e(QStringLiteral(":memory:"));
        QString error;
        QVERIFY2(makeShop(e, QStringLiteral("(1,0,1,'A',0),(2,0,1,'B',0)"), QStringLiteral("(11,0,1,'G11','货11',1)"),
                          &error),
                 qPrintable(error));
        struct Doc {
            const char *prefix;
            int urlFx, day, from, to;
            double sl, dj;
        };
        const Doc docs[] = {{"JH", 1, 1, 1, 1, 10, 10}, {"DB", 0, 2, 1, 2, 5, 0},    {"DB", 0, 3, 2, 1, 2, 0},
                            {"JH", 1, 4, 1, 1, 10, 30}, {"XS", -1, 5, 1, 1, 15, 50}, {"DB", 0, 6, 1, 2, 3, 0},
                            {"DB", 0, 7, 2, 1, 1, 0}};
        for (const Doc &d : docs) {
            const QString stem = QLatin1String(d.prefix) + QString::number(20250100 + d.day);
            QVERIFY(DocPost::postDocument(e, 79, d.urlFx, QString(),
                                          packet(stem, 20250100 + d.day, d.from, d.to, 100, {{11, d.sl, d.dj, 0}}))
                        .startsWith(stem));
        }
        const QString sent = QStringLiteral("SELECT DJ,JE FROM ZC_SF WHERE DJID='%1' ORDER BY FX");
        QCOMPARE(rows(e, sent.arg(QStringLiteral("DB2025010300001"))),
                 QStringList({QStringLiteral("10.000000\t20.000000"), QStringLiteral("10.000000\t20.000000")}));
        // the shop: 10 for 100.00 and 10 at 30.00, 15 sold at the average (20.00): 5 for 100.00. The
        // head office sends 3 of its 2, owing one while the shop holds: at the shop's average
        QCOMPARE(rows(e, sent.arg(QStringLiteral("DB2025010600001"))),
                 QStringList({QStringLiteral("20.000000\t60.000000"), QStringLiteral("20.000000\t60.000000")}));
        QCOMPARE(rows(e, sent.arg(QStringLiteral("DB2025010700001"))),
                 QStringList({QStringLiteral("20.000000\t20.000000"), QStringLiteral("20.000000\t20.000000")}));
        QCOMPARE(rows(e, QStringLiteral("SELECT COUNT(*) FROM ZC_SF WHERE DJID LIKE 'B%'")),
                 QStringList{QStringLiteral("0")});
        QCOMPARE(rows(e, QStringLiteral("SELECT CKID,KC,JE FROM ML_CKKC WHERE ML_ID=11 ORDER BY CKID")),
                 QStringList({QStringLiteral("0\t5.000000\t100.000000"), QStringLiteral("1\t0.000000\t0.000000"),
                              QStringLiteral("2\t5.000000\t100.000000")}));
        // and the full recompute of the item agrees
        const QStringList posted = snapshot(e);
        QCOMPARE(afterFullRecompute(e), posted);
    }

    // Losses, overflows and transfers are priced at cost, whose decimals may run past cents: the
    // amounts stored on their lines and headers are cents all the same (half up from the decimal
    // product), and a header is the sum of its stored lines; by either way of settling.
    void amountsPricedAtCostAreCents_data()
    {
        QTest::addColumn<bool>("full");
        QTest::newRow("append") << false;
        QTest::newRow("full recompute") << true;
    }
    void amountsPricedAtCostAreCents()
    {
        QFETCH(bool, full);
        StockCost::setSettleMode(full ? StockCost::SettleMode::Full : StockCost::SettleMode::Changed);
        tsql::Engine e(QStringLiteral(":memory:"));
        QString error;
        QVERIFY2(makeShop(e, QStringLiteral("(1,0,1,'A',0),(2,0,1,'B',0)"),
                          QStringLiteral("(11,0,1,'G11','货11',1),(12,0,1,'G12','货12',1)"), &error),
                 qPrintable(error));
        struct Doc {
            const char *prefix;
            int urlFx, day, from, to;
            QList<LineSpec> lines;
        };
        // unit costs of three decimals; a loss, an overflow or a transfer moves its quantity at the
        // branch's average, to the cent
        const Doc docs[] = {
            {"JH", 1, 1, 1, 1, {{11, 10, 0.333, 0}, {12, 10, 0.11, 0}}},
            {"BS", -1, 2, 1, 1, {{11, 1.5, 0, 0}, {12, 1.5, 0, 0}}}, // 1.5 x 0.33, 1.5 x 0.11
            {"BY", 1, 3, 1, 1, {{11, 2, 0, 0}, {11, 0.5, 0, 0}}},    // 2 x 0.333, 0.5 x 0.333
            {"DB", 0, 4, 1, 2, {{12, 1.5, 0, 0}}},                   // 1.5 x 0.11
        };
        for (const Doc &d : docs) {
            const QString stem = QLatin1String(d.prefix) + QString::number(20250100 + d.day);
            QVERIFY(DocPost::postDocument(e, 79, d.urlFx, QString(),
                                          packet(stem, 20250100 + d.day, d.from, d.to, 100, d.lines))
                        .startsWith(stem));
        }
        const auto cents = [](double v) { return std::abs(v * 100 - std::round(v * 100)) < 1e-7; };
        const tsql::ExecResult lines = e.execNative(QStringLiteral("SELECT DJID,JE FROM ZC_SF ORDER BY ID"));
        QVERIFY(lines.ok && !lines.sets.isEmpty());
        QHash<QString, double> sums;
        for (const QVariantList &l : lines.sets.first().rows) {
            QVERIFY2(cents(l.value(1).toDouble()), qPrintable(l.value(0).toString() + u' ' + l.value(1).toString()));
            sums[l.value(0).toString()] += l.value(1).toDouble();
        }
        QCOMPARE(rows(e, QStringLiteral("SELECT JE FROM ZC_SF WHERE DJID LIKE 'BS%' OR DJID LIKE 'BY%' OR "
                                        "(DJID LIKE 'DB%' AND FX=-1) ORDER BY ID")),
                 (QStringList{QStringLiteral("0.500000"), QStringLiteral("0.170000"), QStringLiteral("0.670000"),
                              QStringLiteral("0.170000"), QStringLiteral("0.160000")}));
        for (const char *stem : {"BS", "BY"}) {
            const QString number = QLatin1String(stem) + QStringLiteral("2025010%1").arg(stem[1] == 'S' ? 2 : 3);
            const QStringList header =
                rows(e, QStringLiteral("SELECT JE,YSYFJE,JEF FROM DANJU WHERE DJID LIKE '%1%'").arg(number))
                    .value(0)
                    .split(u'\t');
            QCOMPARE(header.size(), 3);
            for (const QString &amount : header)
                QVERIFY2(cents(amount.toDouble()), qPrintable(number + u' ' + amount));
            QVERIFY2(std::abs(header[0].toDouble() - sums.value(number + QStringLiteral("00001"))) < 1e-9,
                     qPrintable(number + u' ' + header[0]));
        }
    }

    // A shop's file is settled again whole when it opens, once: when its costs were settled by an
    // older method, or its movements were changed by another program while no server watched; a
    // file left as the server left it is not read again. No row is lost.
    void fileSettledAgainWhenItOpens_data()
    {
        QTest::addColumn<bool>("changedWhileDown");
        QTest::addColumn<bool>("olderFile");
        QTest::addColumn<QString>("change");
        QTest::newRow("nothing changed") << false << false << QString();
        QTest::newRow("a receipt changed by another program")
            << true << false << QStringLiteral("UPDATE ZC_SF SET SL=SL+5 WHERE DJID='JH2025010100001'");
        // every column settling reads counts, the price of a line too
        QTest::newRow("a receipt's price changed by another program")
            << true << false << QStringLiteral("UPDATE ZC_SF SET DJ=DJ+5,JE=JE+50 WHERE DJID='JH2025010100001'");
        // settled by an older method, its stamp bumped by the triggers an older server made: they
        // are made again at the start
        QTest::newRow("an older file") << false << true << QString();
    }
    void fileSettledAgainWhenItOpens()
    {
        QFETCH(bool, changedWhileDown);
        QFETCH(bool, olderFile);
        QFETCH(QString, change);
        QTemporaryDir dir;
        const QString file = dir.filePath(QStringLiteral("shop.db"));
        QString error;
        const auto post = [](tsql::Engine &e, const char *prefix, int urlFx, int day, double sl, double dj) {
            const QString stem = QLatin1String(prefix) + QString::number(20250100 + day);
            return DocPost::postDocument(e, 79, urlFx, QString(),
                                         packet(stem, 20250100 + day, 1, 1, 100, {{11, sl, dj, 0}}))
                .startsWith(stem);
        };
        {
            tsql::Engine e(file);
            QVERIFY2(makeShop(e, QStringLiteral("(1,0,1,'A',0)"), QStringLiteral("(11,0,1,'G11','货11',1)"), &error),
                     qPrintable(error));
            QVERIFY(post(e, "JH", 1, 1, 10, 10) && post(e, "XS", -1, 2, 4, 30) && post(e, "JH", 1, 3, 10, 20));
        }
        const QStringList stampTriggers = {QStringLiteral("standin_cost_ins"), QStringLiteral("standin_cost_del"),
                                           QStringLiteral("standin_cost_upd")};
        {
            tsql::Engine other(file, false);
            // a cost no settling gives: it stays where nothing calls for settling again
            // (the stamp then as the server leaves it: the cost is a column settling reads)
            QVERIFY(other
                        .execNative(QStringLiteral("UPDATE ZC_SF SET CKJ=1 WHERE DJID='XS2025010200001';UPDATE "
                                                   "standin_cost_stamp SET Seen=Moves"))
                        .ok);
            if (olderFile) {
                const QStringList on = {QStringLiteral("INSERT"), QStringLiteral("DELETE"),
                                        QStringLiteral("UPDATE OF ML_ID,SL,FX,Enabled,RQ,CKID,DJID")};
                for (int i = 0; i < stampTriggers.size(); ++i)
                    QVERIFY(other
                                .execNative(QStringLiteral("DROP TRIGGER %1; CREATE TRIGGER %1 AFTER %2 ON ZC_SF BEGIN "
                                                           "UPDATE standin_cost_stamp SET Moves=Moves+1; END")
                                                .arg(stampTriggers[i], on[i]))
                                .ok);
                QVERIFY(other.execNative(QStringLiteral("UPDATE standin_cost_method SET Version=1")).ok);
            }
            if (changedWhileDown)
                QVERIFY(other.execNative(change).ok);
        }
        tsql::Engine e(file);
        QVERIFY2(StockCost::install(e, &error), qPrintable(error));
        QCOMPARE(
            rows(e, QStringLiteral("SELECT COUNT(*) FROM sqlite_master WHERE type='trigger' AND name IN ('%1') AND "
                                   "instr(sql,'UPDATE OR IGNORE')>0")
                        .arg(stampTriggers.join(QStringLiteral("','")))),
            QStringList{QStringLiteral("3")});
        QCOMPARE(rows(e, QStringLiteral("SELECT Version FROM standin_cost_method")), QStringList{QStringLiteral("6")});
        QCOMPARE(rows(e, QStringLiteral("SELECT COUNT(*) FROM ZC_SF")), QStringList{QStringLiteral("3")});
        const bool again = changedWhileDown || olderFile;
        QCOMPARE(rows(e, QStringLiteral("SELECT CKJ FROM ZC_SF WHERE DJID='XS2025010200001'")),
                 QStringList{!again                                  ? QStringLiteral("1.000000")
                             : change.contains(QLatin1String("DJ=")) ? QStringLiteral("15.000000")
                                                                     : QStringLiteral("10.000000")});
        // the next post settles from what the rows before it hold
        QVERIFY(post(e, "XS", -1, 4, 12, 30));
        if (again) {
            const QStringList posted = snapshot(e);
            QCOMPARE(afterFullRecompute(e), posted);
        }
        QCOMPARE(rows(e, QStringLiteral("SELECT KC FROM ML_CKKC WHERE ML_ID=11 AND CKID=1")),
                 QStringList{QStringLiteral("%1.000000").arg(change.contains(QLatin1String("SL=")) ? 9 : 4)});
        // a change early in an item moves the running stock, the shop's average and what goes out
        // at it on every later row: no index holds them
        QCOMPARE(rows(e, QStringLiteral("SELECT COUNT(*) FROM pragma_index_list('ZC_SF') L WHERE EXISTS(SELECT 1 FROM "
                                        "pragma_index_info(L.name) WHERE name IN ('LunXu','LJJE','JCJJ','CKJ'))")),
                 QStringList{QStringLiteral("0")});
    }

    // A file settled when the server booked losses and overflows of its own for what transfers took:
    // opened, those documents are reversed, named after the system with the reason, and nothing is
    // booked again; a clerk's loss stands as it was, and the file is settled by the current method.
    void differencesTheServerBookedAreReversedWhenTheFileOpens()
    {
        QTemporaryDir dir;
        const QString file = dir.filePath(QStringLiteral("shop.db"));
        QString error;
        const auto post = [](tsql::Engine &e, const char *prefix, int urlFx, int day, int from, int to, double sl,
                             double dj) {
            const QString stem = QLatin1String(prefix) + QString::number(20250100 + day);
            return DocPost::postDocument(e, 79, urlFx, QString(), packet(stem, 20250100 + day, from, to, 100, {{11, sl, dj, 0}}));
        };
        QString receipt, clerks;
        {
            tsql::Engine e(file);
            QVERIFY2(makeShop(e, QStringLiteral("(1,0,1,'A',0),(2,0,1,'B',0)"),
                              QStringLiteral("(11,0,1,'G11','货11',1)"), &error),
                     qPrintable(error));
            QVERIFY(post(e, "JH", 1, 1, 1, 1, 4, 10).startsWith(QLatin1String("JH")));
            QVERIFY(post(e, "DB", 0, 2, 2, 1, 1, 0).startsWith(QLatin1String("DB")));
            receipt = post(e, "JH", 1, 3, 2, 2, 1, 30);
            clerks = post(e, "BS", -1, 3, 1, 1, 1, 10);
            QVERIFY(clerks.startsWith(QLatin1String("BS")));
            // as the older method left it: a loss of a value alone at the receipt
            const QString id = rows(e, QStringLiteral("SELECT ID FROM ZC_SF WHERE DJID='%1'").arg(receipt)).value(0);
            QVERIFY(e.execNative(QStringLiteral(
                                     "INSERT INTO DANJU(DJID,MC,ZY,RQA,CKA,CKB,JE,FX,Enabled) VALUES('BS2025010300009',"
                                     "'货品报损单','%1 调出欠货的成本差额',20250103,2,2,20,-1,1);INSERT INTO ZC_SF(DJID,"
                                     "RQ,RQF,CKID,ML_ID,SL,DJ,JE,CKJ,FX,FXF,Enabled,BakID) VALUES('BS2025010300009',"
                                     "20250103,20250103,2,11,0,20,20,20,-1,-1,1,%2);UPDATE standin_cost_method SET "
                                     "Version=5;UPDATE standin_cost_stamp SET Seen=Moves")
                                     .arg(receipt, id))
                        .ok);
        }
        tsql::Engine e(file);
        QVERIFY2(StockCost::install(e, &error), qPrintable(error));
        QCOMPARE(rows(e, QStringLiteral("SELECT Version FROM standin_cost_method")), QStringList{QStringLiteral("6")});
        QCOMPARE(rows(e, QStringLiteral("SELECT DJID,FX,Enabled,HCR,BZ FROM DANJU WHERE DJID LIKE 'B%' ORDER BY DJID")),
                 QStringList({clerks + QStringLiteral("\t1\t1\t\t"),
                              QStringLiteral("BS2025010300009\t0\t0\t系统\t系统红冲:调拨改按全店平均成本计价,"
                                             "不再产生成本差额")}));
        QCOMPARE(rows(e, QStringLiteral("SELECT COUNT(*) FROM ZC_SF WHERE DJID='BS2025010300009' AND Enabled=1")),
                 QStringList{QStringLiteral("0")});
        // settled whole by the current method: the shop's 4 at 10.00 and 1 at 30.00, 1 lost
        QCOMPARE(rows(e, QStringLiteral("SELECT CKID,KC,JE FROM ML_CKKC WHERE ML_ID=11 ORDER BY CKID")),
                 QStringList({QStringLiteral("0\t4.000000\t56.000000"), QStringLiteral("1\t4.000000\t56.000000"),
                              QStringLiteral("2\t0.000000\t0.000000")}));
        const QStringList posted = snapshot(e);
        QCOMPARE(afterFullRecompute(e), posted);
    }

    // Opening stock as the year's carry-forward writes it: each branch's quantity left, owed too,
    // and its value in cents. Together they are the shop's stock: the value is kept to the cent,
    // stock the shop carried forward owed keeps its value on its opening line, and what the
    // purchase covering it paid beyond is its difference (TZJE), a gain that reaches net profit as
    // an overflow; the purchase keeps its own cost, and the stock that empties a branch takes its
    // share of the shop's.
    void openingStockCarriedInCents()
    {
        tsql::Engine e(QStringLiteral(":memory:"));
        QString error;
        QVERIFY2(makeShop(e, QStringLiteral("(1,0,1,'A',0),(2,0,1,'B',0)"), QStringLiteral("(11,0,1,'G11','货11',1)"),
                          &error),
                 qPrintable(error));
        QVERIFY(e.execNative(QStringLiteral("BEGIN")).ok);
        QVERIFY(e.execNative(
                     QStringLiteral("INSERT INTO ZC_SF(DJID,RQ,RQF,CKID,ML_ID,SL,YDJ,DJ,JE,CKJ,ZDZK,FX,FXF,Enabled) "
                                    "VALUES('QC0001000000001',0,0,1,11,-5,100,100,-500,100,1,1,1,1),"
                                    "('QC0001000000002',0,0,2,11,3,?1,?1,10,?1,1,1,1,1)"),
                     {10.0 / 3})
                    .ok);
        QVERIFY2(StockCost::settle(e, &error), qPrintable(error));
        QVERIFY(e.execNative(QStringLiteral("COMMIT")).ok);
        const auto held = [&e](qint64 branch) {
            const StockCost::Holding h = StockCost::heldAt(e, 11, branch, 99991231);
            return QStringLiteral("%1 %2").arg(h.qty).arg(h.cents);
        };
        // the shop owes 2 carried at -490.00: each branch its quantity at that average
        QCOMPARE(held(0), QStringLiteral("-2 -49000"));
        QCOMPARE(held(1), QStringLiteral("-5 -122500"));
        QCOMPARE(held(2), QStringLiteral("3 73500"));
        QCOMPARE(rows(e, QStringLiteral("SELECT COUNT(*) FROM ZC_SF WHERE TZJE<>0")), QStringList{QStringLiteral("0")});
        // 2 owed at 490.00 covered by 10 at 50.00: the opening lines keep their values, the
        // purchase its cost, and the 390.00 it paid less is its gain
        QVERIFY(DocPost::postDocument(e, 79, 1, QString(),
                                      packet(QStringLiteral("JH20250101"), 20250101, 1, 1, 100, {{11, 10, 50, 0}}))
                    .startsWith(QStringLiteral("JH")));
        QCOMPARE(rows(e, QStringLiteral("SELECT CKJ,TZJE FROM ZC_SF WHERE DJID LIKE 'JH%'")),
                 QStringList{QStringLiteral("50.000000\t390.000000")});
        QCOMPARE(rows(e, QStringLiteral("SELECT CKJ FROM ZC_SF WHERE DJID LIKE 'QC%' ORDER BY ID")),
                 QStringList({QStringLiteral("100.000000"), QStringLiteral("3.333333")}));
        QVERIFY2(ReportProcs::install(e, &error), qPrintable(error));
        QCOMPARE(rows(e, QStringLiteral("SELECT LB,JE FROM BSBYCE WHERE RQ=20250101")),
                 QStringList{QStringLiteral("BY\t390.000000")});
        QCOMPARE(held(1), QStringLiteral("5 25000"));
        QCOMPARE(held(2), QStringLiteral("3 15000"));
        QVERIFY(DocPost::postDocument(e, 79, -1, QString(),
                                      packet(QStringLiteral("XS20250101"), 20250101, 2, 2, 100, {{11, 3, 9, 0}}))
                    .startsWith(QStringLiteral("XS")));
        QCOMPARE(held(2), QStringLiteral("0 0"));
        QCOMPARE(rows(e, QStringLiteral("SELECT CKID,KC,JE FROM ML_CKKC WHERE ML_ID=11 ORDER BY CKID")),
                 (QStringList{QStringLiteral("0\t5.000000\t250.000000"), QStringLiteral("1\t5.000000\t250.000000"),
                              QStringLiteral("2\t0.000000\t0.000000")}));
        const QStringList posted = snapshot(e);
        QCOMPARE(afterFullRecompute(e), posted);
    }

    // Goods sold while the branch owes them cost what later covered them: the profit report's own
    // statement charges the sales that, the purchases keep no adjustment, and both ways of
    // settling store the same. A return with nothing to go by comes in at the first purchase's
    // cost, not its selling price.
    void owedGoodsChargedAtWhatCoveredThem_data()
    {
        QTest::addColumn<QStringList>("docs"); // prefix,urlFx,day,qty,price,customer
        QTest::addColumn<QString>("costOfSales");
        QTest::addColumn<QString>("costs"); // each sale's and return's unit cost, in posting order
        QTest::newRow("held 8, sold 12, then bought")
            << QStringList{"JH,1,1,8,220,1", "XS,-1,2,12,399,1", "JH,1,3,10,250,1", "XS,-1,4,3,399,1"}
            << QStringLiteral("3510.00") << QStringLiteral("230.000000 250.000000");
        QTest::newRow("sold before any cost was known") << QStringList{"XS,-1,1,5,30,1", "JH,1,2,10,12.5,1"}
                                                        << QStringLiteral("62.50") << QStringLiteral("12.500000");
        QTest::newRow("a return with nothing to go by")
            << QStringList{"XS,-1,1,5,30,1", "TH,1,2,1,30,2", "JH,1,3,10,12.5,1"} << QStringLiteral("50.00")
            << QStringLiteral("12.500000 12.500000");
        // the units still owed after the first purchase are known at its cost until the second
        QTest::newRow("covered by two purchases, the earliest owed first")
            << QStringList{"XS,-1,1,4,50,1", "XS,-1,2,4,50,1", "JH,1,3,6,10,1", "JH,1,4,10,20,1"}
            << QStringLiteral("100.00") << QStringLiteral("10.000000 15.000000");
    }
    void owedGoodsChargedAtWhatCoveredThem()
    {
        QFETCH(QStringList, docs);
        QFETCH(QString, costOfSales);
        QFETCH(QString, costs);
        tsql::Engine e(QStringLiteral(":memory:"));
        QString error;
        QVERIFY2(makeShop(e, QStringLiteral("(1,0,1,'A',0)"), QStringLiteral("(11,0,1,'G11','运动鞋',0)"), &error),
                 qPrintable(error));
        for (const QString &doc : docs) {
            const QStringList f = doc.split(u',');
            const int date = 20250100 + f[2].toInt();
            const QString stem = f[0] + QString::number(date);
            QVERIFY(DocPost::postDocument(
                        e, 79, f[1].toInt(), QString(),
                        packet(stem, date, 1, 1, 100, {{11, f[3].toDouble(), f[4].toDouble(), 0}}, f[5].toInt()))
                        .startsWith(stem));
        }
        const tsql::ExecResult report =
            e.exec(QStringLiteral("SELECT SUM(-FX*JE*ZDZK) ZHJE,SUM(-FX*SL*CKJ) CBJE FROM ZC_SF WHERE Enabled=1 AND "
                                  "LEFT(DJID,2) IN ('XS','TH') AND RQ BETWEEN 20250101 AND 20250131"));
        QVERIFY2(report.ok && !report.sets.isEmpty(), qPrintable(report.error));
        QCOMPARE(QString::number(report.sets.first().rows.value(0).value(1).toDouble(), 'f', 2), costOfSales);
        QCOMPARE(rows(e, QStringLiteral("SELECT CKJ FROM ZC_SF WHERE substr(DJID,1,2) IN ('XS','TH') ORDER BY ID"))
                     .join(u' '),
                 costs);
        QCOMPARE(rows(e, QStringLiteral("SELECT COUNT(*) FROM ZC_SF WHERE TZJE<>0")), QStringList{QStringLiteral("0")});
        // what came in is what left and what is held
        QCOMPARE(rows(e, QStringLiteral("SELECT printf('%.2f',SUM(FX*SL*CKJ)-(SELECT JE FROM ML_CKKC WHERE ML_ID=11 "
                                        "AND CKID=1)) FROM ZC_SF")),
                 QStringList{QStringLiteral("0.00")});
        const QStringList posted = snapshot(e);
        QCOMPARE(afterFullRecompute(e), posted);
    }

    // A return is costed by its customer's sales: a bill whose customer changes is settled again,
    // by a post and by the full recompute alike.
    void returnFollowsItsBillsCustomer()
    {
        tsql::Engine e(QStringLiteral(":memory:"));
        QString error;
        QVERIFY2(makeShop(e, QStringLiteral("(1,0,1,'A',0)"), QStringLiteral("(11,0,1,'G11','货11',0)"), &error),
                 qPrintable(error));
        const struct {
            const char *stem;
            int urlFx, day;
            double sl, dj;
            int customer;
        } docs[] = {{"JH", 1, 1, 10, 10, 1}, {"XS", -1, 2, 5, 30, 1}, {"JH", 1, 3, 10, 40, 1}, {"TH", 1, 4, 1, 30, 1}};
        for (const auto &d : docs) {
            const QString stem = QLatin1String(d.stem) + QString::number(20250100 + d.day);
            QVERIFY(DocPost::postDocument(e, 79, d.urlFx, QString(),
                                          packet(stem, 20250100 + d.day, 1, 1, 100, {{11, d.sl, d.dj, 0}}, d.customer))
                        .startsWith(stem));
        }
        const QString returned = QStringLiteral("SELECT CKJ FROM ZC_SF WHERE DJID LIKE 'TH%'");
        QCOMPARE(rows(e, returned), QStringList{QStringLiteral("10.000000")}); // what the sale cost
        // another customer, who bought nothing: the branch's average (5 at 10.00, 10 at 40.00)
        const tsql::ExecResult r =
            StockCost::execSettled(e, QStringLiteral("UPDATE DANJU SET RYAID=2 WHERE DJID LIKE 'TH%'"));
        QVERIFY2(r.ok, qPrintable(r.error));
        QCOMPARE(rows(e, returned), QStringList{QStringLiteral("30.000000")});
        const QStringList posted = snapshot(e);
        QCOMPARE(afterFullRecompute(e), posted);
    }

    // The cost functions answer the moving average the settling charges at the date, over all
    // branches: another branch's cheap opening stock does not stand for it.
    void costFunctionsAnswerTheAverage()
    {
        tsql::Engine e(QStringLiteral(":memory:"));
        QString error;
        QVERIFY2(makeShop(e, QStringLiteral("(1,0,1,'A',0),(2,0,1,'B',0)"), QStringLiteral("(11,0,1,'G11','T恤',9)"),
                          &error),
                 qPrintable(error));
        const auto cost = [&e](const char *fn, int date) {
            return rows(e, QStringLiteral("SELECT printf('%.4f',%1(11,%2%3))")
                               .arg(QLatin1String(fn))
                               .arg(date)
                               .arg(QLatin1String(fn).endsWith(QLatin1String("rq")) ? QStringLiteral(",1") : QString()))
                .value(0);
        };
        QCOMPARE(cost("dbo_kvd_cfhp_ckj", 20250101), QStringLiteral("9.0000")); // nothing known: the card's
        QVERIFY(DocPost::postDocument(e, 79, 1, QString(),
                                      packet(QStringLiteral("JH20250102"), 20250102, 1, 1, 100, {{11, 10, 40, 0}}))
                    .startsWith(QStringLiteral("JH")));
        QVERIFY(DocPost::postDocument(e, 79, 1, QString(),
                                      packet(QStringLiteral("JH20250103"), 20250103, 2, 2, 100, {{11, 3, 10, 0}}))
                    .startsWith(QStringLiteral("JH")));
        for (const char *fn : {"dbo_kvd_cfhp_ckj", "dbo_kvd_ckj_rq"}) {
            QCOMPARE(cost(fn, 20250102), QStringLiteral("40.0000"));
            QCOMPARE(cost(fn, 20250103), QStringLiteral("33.0769")); // 430.00 over 13
        }
        // sold out everywhere: the shop's newest average (330.77 over the 10 left)
        QVERIFY(DocPost::postDocument(e, 79, -1, QString(),
                                      packet(QStringLiteral("XS20250104"), 20250104, 2, 2, 100, {{11, 3, 50, 0}}))
                    .startsWith(QStringLiteral("XS")));
        QVERIFY(DocPost::postDocument(e, 79, -1, QString(),
                                      packet(QStringLiteral("XS20250105"), 20250105, 1, 1, 100, {{11, 10, 50, 0}}))
                    .startsWith(QStringLiteral("XS")));
        QCOMPARE(cost("dbo_kvd_cfhp_ckj", 20250105), QStringLiteral("33.0770"));
    }

    // Stock held by many receipts: 70 single purchases at 1..70, one sold at their average; the 69
    // left are worth the rest, as stored and as the value procedure reads it at each date.
    void stockOfManyReceipts()
    {
        tsql::Engine e(QStringLiteral(":memory:"));
        QString error;
        QVERIFY2(makeShop(e, QStringLiteral("(1,0,1,'A',0)"), QStringLiteral("(11,0,1,'G11','货11',1)"), &error),
                 qPrintable(error));
        for (int i = 1; i <= 70; ++i)
            QVERIFY(DocPost::postDocument(
                        e, 79, 1, QString(),
                        packet(QStringLiteral("JH20250101"), 20250101, 1, 1, 100, {{11, 1, double(i), 0}}))
                        .startsWith(QStringLiteral("JH")));
        QVERIFY(DocPost::postDocument(e, 79, -1, QString(),
                                      packet(QStringLiteral("XS20250102"), 20250102, 1, 1, 100, {{11, 1, 99, 0}}))
                    .startsWith(QStringLiteral("XS")));
        const double worth = 70 * 71 / 2 - 35.5;
        QCOMPARE(rows(e, QStringLiteral("SELECT CKID,KC,JE FROM ML_CKKC WHERE ML_ID=11 ORDER BY CKID")),
                 QStringList({QStringLiteral("0\t69.000000\t%1").arg(worth, 0, 'f', 6),
                              QStringLiteral("1\t69.000000\t%1").arg(worth, 0, 'f', 6)}));
        QCOMPARE(StockCost::stockValue(e, 11, 1, 99991231), worth);
        QCOMPARE(StockCost::stockValue(e, 11, 1, 20250101), 70 * 71 / 2.0);
        const StockCost::Holding held = StockCost::heldAt(e, 11, 0, 20250102);
        QCOMPARE(held.qty, 69.0);
        QCOMPARE(held.cents, qint64(244950));
    }
};

QUELBO_TEST_MAIN_GUILESS(TestStockCostPost)
#include "test_stockcostpost.moc"
