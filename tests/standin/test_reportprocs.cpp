// The report objects of the shop database: the goods flow procedures (pages by the goods view's
// running number, the moved goods only, the filters, the totals), the cash movements of accounts
// including goods documents' paid amounts, and the stock differences as a view that reversal and
// clearing write to without harm.
#include "shop/shoprows.h"
#include "shopserver.h"
#include "tsqlengine.h"

#include "testmain.h"
#include <QTest>

class TestReportProcs : public QObject
{
    Q_OBJECT
    std::unique_ptr<ShopServer> m_shop;

    tsql::ExecResult run(const QString &Sql)
    {
        tsql::ExecResult out;
        m_shop->withEngine([&](tsql::Engine &e) { out = e.exec(Sql); });
        return out;
    }
    void native(const QString &Sql)
    {
        m_shop->withEngine([&](tsql::Engine &e) {
            const tsql::ExecResult r = e.execNative(Sql);
            QVERIFY2(r.ok, qPrintable(r.error + " / " + Sql));
        });
    }
    QList<QVariantList> rows(const QString &Sql)
    {
        const tsql::ExecResult r = run(Sql);
        if (!r.ok)
            qWarning() << r.error;
        return r.ok && !r.sets.isEmpty() ? r.sets.first().rows : QList<QVariantList>{};
    }
    void line(const QString &No, int Date, int Goods, int FX, double SL, double CKJ, int Branch = 1, int Enabled = 1)
    {
        native(
            QStringLiteral("INSERT INTO ZC_SF(DJID,RQ,CKID,ML_ID,SL,CKJ,FX,Enabled) VALUES('%1',%2,%3,%4,%5,%6,%7,%8)")
                .arg(No)
                .arg(Date)
                .arg(Branch)
                .arg(Goods)
                .arg(SL)
                .arg(CKJ)
                .arg(FX)
                .arg(Enabled));
    }

private slots:
    void initTestCase()
    {
        ShopServer::Options o;
        m_shop = std::make_unique<ShopServer>(o);
        QString error;
        QVERIFY2(m_shop->open(&error), qPrintable(error));
        // 100 goods (ids 1..100) in categories 001 and 002, one category row that is no goods item
        native("INSERT INTO ML_ZCA(ID,IsMJ,JGBM,TM,MC) VALUES(1000,0,'001','','饮料')");
        for (int i = 1; i <= 100; ++i)
            native(QStringLiteral("INSERT INTO ML_ZCA(ID,IsMJ,JGBM,TM,MC,GG,DW,PY) VALUES(%1,1,'%2','T%1','货品%1','G',"
                                  "'个',%3)")
                       .arg(i)
                       .arg(i <= 50 ? QStringLiteral("001%1").arg(i, 3, 10, QLatin1Char('0'))
                                    : QStringLiteral("002%1").arg(i, 3, 10, QLatin1Char('0')))
                       .arg(i == 7 ? QStringLiteral("'KELE'") : QStringLiteral("NULL")));
        // goods 3: in 10, out 4 (branch 1), out 1 (branch 2); goods 60: in 5; goods 61: a reversed line
        line("JH202612010001", 20261201, 3, 1, 10, 10);
        line("XS202612020001", 20261202, 3, -1, 4, 10);
        line("XS202612030001", 20261203, 3, -1, 1, 10, 2);
        line("JH202612040001", 20261204, 60, 1, 5, 10);
        line("JH202612050001", 20261205, 61, 1, 5, 10, 1, 0);
        line("JH202611010001", 20261101, 3, 1, 100, 10); // before the period
    }

    void pagesFollowTheRunningNumber()
    {
        QList<QVariantList> p1 = rows("EXEC HPKCLS_MX 1,45,20261201,20261231,0,0");
        QCOMPARE(p1.size(), 45);
        QCOMPARE(p1.first().value(0).toInt(), 1);
        QCOMPARE(p1[2].value(5).toDouble(), 10.0);
        QCOMPARE(p1[2].value(6).toDouble(), 5.0);
        QVERIFY(p1[0].value(5).isNull()); // no lines: null, shown empty
        QCOMPARE(rows("EXEC HPKCLS_MX 2,45,20261201,20261231,0,0").size(), 45);
        QList<QVariantList> p3 = rows("EXEC HPKCLS_MX 3,45,20261201,20261231,0,0");
        QCOMPARE(p3.size(), 10);
        QCOMPARE(p3.last().value(0).toInt(), 100);
        QCOMPARE(rows("EXEC HPKCLS_MX 4,45,20261201,20261231,0,0").size(), 0);
        // no length: 35 a page; the branch limits the sums
        QCOMPARE(rows("EXEC HPKCLS_MX 1,0,20261201,20261231,0,0").size(), 35);
        QCOMPARE(rows("EXEC HPKCLS_MX 1,45,20261201,20261231,1,0")[2].value(6).toDouble(), 4.0);
        // hide-empty: every moved goods item whatever the page; the reversed line moves nothing
        QList<QVariantList> moved = rows("EXEC HPKCLS_MX 9,45,20261201,20261231,0,1");
        QCOMPARE(moved.size(), 2);
        QCOMPARE(moved[0].value(0).toInt(), 3);
        QCOMPARE(moved[1].value(0).toInt(), 60);
        QVERIFY(moved[1].value(6).isNull());
    }

    void filtersAndTotals()
    {
        auto ids = [this](const QString &Sql) {
            QList<int> out;
            for (const QVariantList &r : rows(Sql))
                out << r.value(0).toInt();
            return out;
        };
        QCOMPARE(ids("EXEC HPKCLS_MX_TJ 0,20261201,20261231,0,'3',0"), QList<int>{3});
        QCOMPARE(ids("EXEC HPKCLS_MX_TJ 1,20261201,20261231,0,'kele',0"), QList<int>{7}); // the pinyin
        QCOMPARE(ids("EXEC HPKCLS_MX_TJ 1,20261201,20261231,0,'T6',1"), QList<int>{60});
        QCOMPARE(ids("EXEC HPKCLS_MX_TJ 2,20261201,20261231,0,'1000',0").size(), 50);
        QCOMPARE(ids("EXEC HPKCLS_MX_TJ 2,20261201,20261231,0,'1000',1"), QList<int>{3});
        QCOMPARE(ids("EXEC HPKCLS_MX_TJ 2,20261201,20261231,0,'999',0").size(), 0);
        // keywords are plain text: quotes, percent signs and brackets match literally
        for (const char *k : {"O''Neil", "50%", "[a]", "%", "_"})
            QCOMPARE(ids(QStringLiteral("EXEC HPKCLS_MX_TJ 1,20261201,20261231,0,'%1',0").arg(QLatin1String(k))).size(),
                     0);
        // the condition is cut to its 50 characters
        const QString longKey = QStringLiteral("货品1") + QString(60, QLatin1Char('x'));
        QVERIFY(run(QStringLiteral("EXEC HPKCLS_MX_TJ 1,20261201,20261231,0,'%1',0").arg(longKey)).ok);
        QList<QVariantList> sum = rows("EXEC HPKCLS_MX_SUM 20261201,20261231,0");
        QCOMPARE(sum.size(), 1);
        QCOMPARE(sum[0].value(0).toDouble(), 15.0);
        QCOMPARE(sum[0].value(1).toDouble(), 5.0);
        QCOMPARE(rows("EXEC HPKCLS_MX_SUM 20261201,20261231,2")[0].value(1).toDouble(), 1.0);
        // the goods view carries pinyin and category code
        QList<QVariantList> v = rows("SELECT XH,PY,JGBM FROM HPSFMLView WHERE ID=7");
        QCOMPARE(v.size(), 1);
        QCOMPARE(v[0].value(0).toInt(), 7);
        QCOMPARE(v[0].value(1).toString(), QStringLiteral("KELE"));
        QCOMPARE(v[0].value(2).toString(), QStringLiteral("001007"));
    }

    // A paid goods document books its payment as a cash line of its own; the header's paid amount
    // is not a second movement.
    void cashMovementsOncePerPayment()
    {
        native(
            "INSERT INTO DANJU(DJID,RQA,MC,JSZH,JEF,FX,Enabled) VALUES('XS202612100001',20261210,'销售单',1,300,1,1)");
        native(
            "INSERT INTO DANJU(DJID,RQA,MC,JSZH,JEF,FX,Enabled) VALUES('JH202612100001',20261210,'进货单',2,120,-1,1)");
        native(
            "INSERT INTO DANJU(DJID,RQA,MC,JSZH,JEF,FX,Enabled) VALUES('TH202612100001',20261210,'退货单',1,20,-1,0)");
        native("INSERT INTO XJYHMX(DJID,RQ,LBMC,RZFS,CZFS,JE,FX,Enabled) VALUES"
               "('XS202612100001',20261210,'销售单收款',1,NULL,300,1,1),"
               "('JH202612100001',20261210,'进货单付款',NULL,2,120,-1,1),"
               "('TH202612100001',20261210,'销售退货单付款',NULL,1,20,0,0)");
        native(
            "INSERT INTO XJYHMX(DJID,RQ,LBMC,RZFS,CZFS,JE,Enabled) VALUES('YH202612110001',20261211,'转帐',2,1,50,1)");
        QList<QVariantList> r =
            rows("SELECT DJID,JSFS,JE,FX FROM XJYHView WHERE RQ BETWEEN 20261210 AND 20261211 ORDER BY DJID,FX");
        QCOMPARE(r.size(), 4);
        QCOMPARE(r[0], (QVariantList{"JH202612100001", 2, 120.0, -1}));
        QCOMPARE(r[1], (QVariantList{"XS202612100001", 1, 300.0, 1}));
        QCOMPARE(r[2], (QVariantList{"YH202612110001", 1, 50.0, -1}));
        QCOMPARE(r[3], (QVariantList{"YH202612110001", 2, 50.0, 1}));
    }

    void stockDifferencesFollowTheLines()
    {
        line("BS202612080001", 20261208, 3, -1, 1, 100);
        line("BY202612090001", 20261209, 3, 1, 2, 100);
        line("ZC202612100001", 20261210, 4, 1, 1, 250);
        line("ZC202612100001", 20261210, 3, -1, 2, 100);
        const QString sql = "SELECT SUM(JE) JE,LEFT(DJID,2) LB FROM BSBYCE WHERE Enabled=1 AND LEFT(DJID,2) IN "
                            "('BS','BY','ZC') AND RQ BETWEEN 20261201 AND 20261231 GROUP BY LEFT(DJID,2) ORDER BY LB";
        QCOMPARE(rows(sql), (QList<QVariantList>{{100.0, "BS"}, {200.0, "BY"}, {50.0, "ZC"}}));
        // the reversal batch writes to it and changes nothing there; the lines decide
        const tsql::ExecResult u = run("UPDATE BSBYCE SET FX=0,Enabled=0 WHERE DJID='BS202612080001'");
        QVERIFY2(u.ok, qPrintable(u.error));
        QCOMPARE(rows(sql).size(), 3);
        native("UPDATE ZC_SF SET Enabled=0 WHERE DJID='BS202612080001'");
        QCOMPARE(rows(sql), (QList<QVariantList>{{200.0, "BY"}, {50.0, "ZC"}}));
        QVERIFY(run("DELETE FROM BSBYCE").ok);
    }

    void pagedTotalsOfArithmetic()
    {
        const QString sql = "SELECT ID,SL,FX FROM ZC_SF WHERE DJID LIKE 'XS2026120%'";
        ShopRows::Answer a;
        m_shop->withEngine([&](tsql::Engine &e) {
            a = ShopRows::pagedQuery(e, sql, "SUM(SL*FX*SIGN(FX+1)) INN,SUM(ABS(SL*FX)) ALLSL", 1, 65);
        });
        QCOMPARE(a.status, 200);
        QVERIFY2(a.text.contains("<INN>0</INN>") && a.text.contains("<ALLSL>5</ALLSL>"), qPrintable(a.text));
        // nothing but arithmetic over the columns
        for (const char *bad :
             {"SUM(SL+(SELECT 1)) X", "SUM(LOWER(SL)) X", "SUM(SL;DROP TABLE ZC_SF) X", "SUM(SL)) X", "SUM('1') X"}) {
            m_shop->withEngine([&](tsql::Engine &e) { a = ShopRows::pagedQuery(e, sql, QLatin1String(bad), 1, 65); });
            QVERIFY2(a.status != 200, bad);
        }
    }

    void cleanupTestCase() { m_shop.reset(); }
};

QUELBO_TEST_MAIN_GUILESS(TestReportProcs)
#include "test_reportprocs.moc"
