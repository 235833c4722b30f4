// The net-profit statement against the demo shop: sales, returns, points, discounts, cash income
// and expenses, stock losses, gains and assembly differences of a month; a reversed document
// counted nowhere; an empty month of zeros; a failed query that leaves its rows and the net empty.
#include "clock.h"
#include "dataunit.h"
#include "demoshopsession.h"
#include "jyjlrbbunit.h"
#include "msgeditunit.h"
#include "pubfunutil.h"
#include "qorctrls.h"
#include "qorexgrid.h"
#include "rights.h"
#include "testsupport.h"

#include "testmain.h"
#include <QPushButton>
#include <QTest>

class TestJYJLRBB : public QObject
{
    Q_OBJECT
    std::unique_ptr<DemoShopSession> s;
    std::unique_ptr<FakeClock> clock;
    QStringList tips;

    void exec(const QString &Sql) { s->shopRows(Sql); }
    // A goods line (FX 1 into stock, -1 out) and its document header.
    void line(const QString &No, int Date, int FX, double SL, double DJ, double CKJ, double JEZK = 0, int Goods = 1)
    {
        exec(QStringLiteral(
                 "INSERT INTO ZC_SF(DJID,RQ,ML_ID,SL,DJ,JE,CKJ,FX,Enabled) VALUES('%1',%2,%8,%3,%4,%5,%6,%7,1)")
                 .arg(No)
                 .arg(Date)
                 .arg(SL)
                 .arg(DJ)
                 .arg(SL * DJ)
                 .arg(CKJ)
                 .arg(FX)
                 .arg(Goods));
        exec(QStringLiteral("INSERT INTO DANJU(DJID,MC,RQA,FX,JEZK,Enabled) VALUES('%1','',%2,%3,%4,1)")
                 .arg(No)
                 .arg(Date)
                 .arg(-FX) // the header counts money: a sale is owed to the shop
                 .arg(JEZK));
    }

    static QStringList amounts(TQorExGrid *G)
    {
        QStringList out;
        for (int r = 1; r <= G->LineCount; ++r)
            out << G->GetCell("JE", r);
        return out;
    }
    static double amount(TQorExGrid *G, const QString &Caption)
    {
        for (int r = 1; r <= G->LineCount; ++r)
            if (G->GetCell("LB", r) == Caption)
                return G->GetCellFloat("JE", r);
        return -1;
    }

private slots:
    void initTestCase()
    {
        clock = std::make_unique<FakeClock>();
        s = std::make_unique<DemoShopSession>();
        QVERIFY2(s->ok(), qPrintable(s->error()));
        RightsKind = "2";
        SetTipObserver([this](const QString &text, const QString &) { tips << text; });
        // purchase 10@100 with 3 off, sale 4@150 with 5 off, a return of 1, a purchase return 2@110,
        // a points redemption, other income 80, an expense 30, a loss of 1, a gain of 2@100 and a
        // kit (another goods item) of 250 assembled from 2×100
        line("JH202612010001", 20261201, 1, 10, 100, 100, 3);
        line("XS202612020001", 20261202, -1, 4, 150, 100, 5);
        line("TH202612030001", 20261203, 1, 1, 150, 100);
        line("FH202612040001", 20261204, -1, 2, 110, 100);
        line("JF202612050001", 20261205, -1, 1, 20, 100);
        exec("INSERT INTO XJYHMX(DJID,RQ,YSYF,JE,Enabled) VALUES('SR202612060001',20261206,80,80,1)");
        exec("INSERT INTO XJYHMX(DJID,RQ,YSYF,JE,Enabled) VALUES('FY202612070001',20261207,30,30,1)");
        line("BS202612080001", 20261208, -1, 1, 100, 100);
        line("BY202612090001", 20261209, 1, 2, 100, 100);
        line("ZC202612100001", 20261210, 1, 1, 250, 250, 0, 2);
        exec("INSERT INTO ZC_SF(DJID,RQ,ML_ID,SL,DJ,JE,CKJ,FX,Enabled) VALUES('ZC202612100001',20261210,1,2,100,200,"
             "100,-1,1)");
    }

    void cleanupTestCase()
    {
        SetTipObserver({});
        s.reset();
        clock.reset();
    }

    void statementOfTheMonth()
    {
        DialogScript dialogs;
        TJYJLRBBForm f;
        f.show();
        QCOMPARE(f.QorExGrid1->LineCount, 14);
        QStringList want{"470", "20", "400", "100", "20", "5", "3", "80", "30", "100", "200", "50", "", "288"};
        QStringList got = amounts(f.QorExGrid1);
        for (QString &v : got)
            if (!v.isEmpty())
                v = QString::number(v.toDouble());
        QCOMPARE(got, want);
        QCOMPARE(f.QorExGrid1->GetCell("LB", 2), QStringLiteral("  其中:积分兑换收入"));
        QCOMPARE(f.QorExGrid1->GetCell("LB", 14), QStringLiteral("净利润"));

        // the loss reversed counts nowhere
        exec("UPDATE ZC_SF SET Enabled=0 WHERE DJID='BS202612080001'");
        f.bsSkinSpeedButton1->click();
        QCOMPARE(amount(f.QorExGrid1, "净利润"), 388.0);
        QCOMPARE(amount(f.QorExGrid1, "减：报损"), 0.0);
        exec("UPDATE ZC_SF SET Enabled=1 WHERE DJID='BS202612080001'");

        // an empty month: every row 0
        f.MsgComboBox1->setCurrentIndex(3);
        f.QorDatePicker1->setDate(QDate(2026, 10, 1));
        f.QorDatePicker2->setDate(QDate(2026, 10, 31));
        f.bsSkinSpeedButton1->click();
        got = amounts(f.QorExGrid1);
        got.removeAt(12);
        for (const QString &v : got)
            QCOMPARE(v.toDouble(), 0.0);
        QCOMPARE(f.QorExGrid1->GetCell("JE", 14), QStringLiteral("0"));
        QVERIFY(dialogs.seen().isEmpty());
    }

    // A purchase return's line is stored in cents (2.5 at 0.825: 2.06, not 2.0625): its gain is that
    // amount less its cost (goods with no cost known: none), so the report ties to the stock.
    void purchaseReturnGainIsItsStoredAmount()
    {
        exec("INSERT INTO ZC_SF(DJID,RQ,ML_ID,SL,DJ,JE,CKJ,FX,Enabled) VALUES('FH202610040001',20261004,999,2.5,0.825,"
             "2.06,0,-1,1)");
        TJYJLRBBForm f;
        f.show();
        f.MsgComboBox1->setCurrentIndex(3);
        f.QorDatePicker1->setDate(QDate(2026, 10, 1));
        f.QorDatePicker2->setDate(QDate(2026, 10, 31));
        f.bsSkinSpeedButton1->click();
        QCOMPARE(amount(f.QorExGrid1, "加:进货退货盈亏"), 2.06);
        exec("UPDATE ZC_SF SET Enabled=0 WHERE DJID='FH202610040001'");
    }

    void failedQueryLeavesNetEmpty()
    {
        TJYJLRBBForm f;
        f.show();
        QCOMPARE(amount(f.QorExGrid1, "净利润"), 288.0);
        tips.clear();
        s->servers().stop();
        f.bsSkinSpeedButton1->click();
        QCOMPARE(f.QorExGrid1->LineCount, 14);
        for (int r = 1; r <= 14; ++r)
            QVERIFY2(f.QorExGrid1->GetCell("JE", r).isEmpty(), qPrintable(QString::number(r)));
        QCOMPARE(tips.size(), 1);
    }
};

QUELBO_TEST_MAIN(TestJYJLRBB)
#include "test_jyjlrbb.moc"
