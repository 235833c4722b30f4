// The receipts, payments and expense reports against the demo shop with a month posted through
// the stand-in: goods documents' payments booked as cash lines, the lines and their sums by account
// and category, the detail list of a sum and its document, a reversed return, quoted keywords.
#include "alphapanel.h"
#include "cashreport.h"
#include "cashviewframe.h"
#include "demoshopsession.h"
#include "docframe.h"
#include "docviewframe.h"
#include "gridrows.h"
#include "pubfunutil.h"
#include "qorexgrid.h"
#include "qorfindedit.h"
#include "reportseed.h"
#include "rights.h"
#include "testsupport.h"

#include "testmain.h"
#include <QLabel>
#include <QPushButton>
#include <QTabWidget>
#include <QTest>

// Checks the receipt, payment and expense reports, first as generated SQL and then as forms on a
// demo shop. The shop, the clock and the posted month are created once in initTestCase and shared
// by all the tests. Qt runs the tests in the order they are declared, and the last one reverses a
// document of the shared month, so a test that needs the full month has to stand before it. The
// tips the reports show are collected through an observer.
class TestCashReports : public QObject
{
    Q_OBJECT
    std::unique_ptr<DemoShopSession> s;
    // Members are destroyed in reverse order, which would take the clock away before the session.
    // cleanupTestCase therefore resets the session first by hand.
    std::unique_ptr<FakeClock> clock;
    QStringList tips;
    ReportSeed::Month month;

private slots:
    void initTestCase()
    {
        // The clock comes before the session so that the session's requests are already stamped
        // with the test time.
        clock = std::make_unique<FakeClock>();
        s = std::make_unique<DemoShopSession>();
        QVERIFY2(s->ok(), qPrintable(s->error()));
        RightsKind = "2";
        SetTipObserver([this](const QString &text, const QString &) { tips << text; });
        month = ReportSeed::seedMonth(*s);
        RegisterCashViewFrames(); // as the program does at start
    }

    void cleanupTestCase()
    {
        // The observer captures this object, so it is removed before anything else goes.
        SetTipObserver({});
        s.reset();
        clock.reset();
    }

    void statements()
    {
        using namespace CashReportSql;
        // The kinds 0, 1 and 2 are receipts, payments and expenses. They differ in the document
        // prefixes they admit, in the sign of their sums and, for expenses, in the extra column
        // YSYF.
        const CashReportKind &sk = CashReportKindOf(0), &fk = CashReportKindOf(1), &fy = CashReportKindOf(2);
        // Tile 0 lists single lines; the tiles 1 to 5 give sums by category, partner, account,
        // RYBID and ZDRID.
        QCOMPARE(Main(sk, 0, {}, 20261201, 20261214),
                 QStringLiteral("SELECT RQ,A.DJID,LBMC,RZFS,A.JE,B.RYA,B.RYB FROM XJYHMX A INNER JOIN DANJU B ON "
                                "A.DJID=B.DJID WHERE A.JE<>0 AND A.Enabled=1 AND LEFT(A.DJID,2) IN "
                                "('SK','XS','FH','XD','JF','SR') AND RQ BETWEEN 20261201 AND 20261214 ORDER BY A.RQ "
                                "DESC,A.ID"));
        // Payments are summed as -FX*JE, so that money going out, booked with FX -1, shows as a
        // positive amount. The quote in the keyword is doubled in both LIKE patterns.
        QCOMPARE(
            Main(fk, 1, {0, true, "O'N"}, 1, 2),
            QStringLiteral("SELECT MC,A.* FROM(SELECT LBID ID,SUM(-FX*JE) JE FROM XJYHMX WHERE JE<>0 AND "
                           "Enabled=1 AND LEFT(DJID,2) IN ('FK','JH','TH','DH','FY') AND RQ BETWEEN 1 AND 2 GROUP BY "
                           "LBID) A INNER JOIN ML_XJYHLB B ON A.ID=B.ID WHERE MC LIKE '%O''N%' OR PY LIKE "
                           "'%O''N%'"));
        QCOMPARE(Main(sk, 3, {5, false, QString()}, 1, 2),
                 QStringLiteral("SELECT MC,A.* FROM(SELECT RZFS ID,SUM(FX*JE) JE FROM XJYHMX WHERE JE<>0 AND Enabled=1 "
                                "AND LEFT(DJID,2) IN ('SK','XS','FH','XD','JF','SR') AND RQ BETWEEN 1 AND 2 GROUP BY "
                                "RZFS)A INNER JOIN ML_JSZH B ON A.ID=B.ID WHERE A.ID=5"));
        QCOMPARE(
            Main(fk, 2, {10, true, QString()}, 1, 2),
            QStringLiteral("SELECT DWMC MC,C.* FROM(SELECT RYAID ID,SUM(-A.FX*A.JE) JE FROM XJYHMX A INNER JOIN "
                           "DANJU B ON A.DJID=B.DJID WHERE A.JE<>0 AND A.Enabled=1 AND LEFT(A.DJID,2) IN "
                           "('FK','JH','TH','DH','FY') AND RQ BETWEEN 1 AND 2 AND RYAID=10 GROUP BY B.RYAID)C INNER "
                           "JOIN RY_GYS D ON C.ID=D.ID"));
        // With the flag false, id 2 stands for a branch here: everyone whose JGBM starts with the
        // code of 2 is included. The partner case above, with the flag true, filters on the single
        // id.
        QCOMPARE(
            Main(sk, 4, {2, false, QString()}, 1, 2),
            QStringLiteral("SELECT XM MC,C.* FROM(SELECT RYBID ID,SUM(A.FX*A.JE) JE FROM XJYHMX A INNER JOIN DANJU "
                           "B ON A.DJID=B.DJID WHERE A.JE<>0 AND A.Enabled=1 AND LEFT(A.DJID,2) IN "
                           "('SK','XS','FH','XD','JF','SR') AND RQ BETWEEN 1 AND 2 GROUP BY B.RYBID)C INNER JOIN "
                           "RY_ZiYuan D ON C.ID=D.ID WHERE JGBM LIKE (SELECT JGBM FROM RY_ZiYuan WHERE ID=2)+'%'"));
        // The expense statements leave out the JE<>0 condition, because an expense owed but not
        // yet paid has JE 0 and must still be listed with its YSYF.
        QCOMPARE(Main(fy, 5, {}, 1, 2),
                 QStringLiteral("SELECT XM MC,C.* FROM(SELECT ZDRID ID,SUM(-A.FX*A.YSYF) YSYF,SUM(-A.FX*A.JE) JE FROM "
                                "XJYHMX A INNER JOIN DANJU B ON A.DJID=B.DJID WHERE A.Enabled=1 AND LEFT(A.DJID,2) IN "
                                "('FY') AND RQ BETWEEN 1 AND 2 GROUP BY B.ZDRID)C INNER JOIN RY_ZiYuan D ON "
                                "C.ID=D.ID"));
        // Payments take the account from CZFS where receipts take it from RZFS.
        QCOMPARE(Detail(fk, 3, "1", 1, 2),
                 QStringLiteral("SELECT RQ,A.DJID,LBMC,CZFS,A.JE,B.RYA,B.RYB FROM XJYHMX A INNER JOIN DANJU B ON "
                                "A.DJID=B.DJID WHERE A.JE<>0 AND A.Enabled=1 AND LEFT(A.DJID,2) IN "
                                "('FK','JH','TH','DH','FY') AND RQ BETWEEN 1 AND 2 AND A.Enabled=1 AND CZFS=1 ORDER BY "
                                "A.RQ DESC,A.ID"));
        QCOMPARE(
            Detail(fy, 1, "9", 1, 2),
            QStringLiteral("SELECT RQ,A.DJID,LBMC,CZFS,A.YSYF,A.JE,B.RYA,B.RYB FROM XJYHMX A INNER JOIN DANJU B ON "
                           "A.DJID=B.DJID WHERE A.Enabled=1 AND LEFT(A.DJID,2) IN ('FY') AND RQ BETWEEN 1 AND 2 AND "
                           "LBID=9 ORDER BY A.RQ DESC,A.ID"));
        // The brackets around the OR matter: without them LX='FY' would restrict the pinyin match
        // alone, and names of other kinds would get in.
        QCOMPARE(Lookup(fy, 1, "电"),
                 QStringLiteral("SELECT TOP 20 ID,MC FROM ML_XJYHLB WHERE (MC LIKE '%电%' OR PY LIKE '%电%') AND "
                                "LX='FY'"));
        QCOMPARE(ButtonList(sk, 1), QStringLiteral("SELECT ID,MC FROM ML_XJYHLB WHERE LX IN "
                                                   "('SK','XS','FH','XD','JF','SR')"));
        QCOMPARE(RunTitle(sk, 2, 1, 2), QStringLiteral("收款查询: 日期 1 至 2 往来单位"));
        QCOMPARE(RunTitle(sk, 3, 1, 2), QStringLiteral("收款查询: 日期 1 至 2"));
    }

    void receiptsLinesAccountsAndDrillDown()
    {
        DialogScript dialogs;
        TSKBBForm f;
        f.show();
        QVERIFY(!f.QorLabeledWLDW->isEnabled());
        TQorExGrid *g = f.QorExGrid1;
        // Two lines, the receipt and the payment booked from the sale. The return and the expense
        // start with TH and FY, which are not among the receipt prefixes.
        QCOMPARE(g->LineCount, 2);
        // rowOf gives 0 when no row matches, as grid rows count from 1.
        const int sk = rowOf(g, "DJID", month.SK), xs = rowOf(g, "DJID", month.XS);
        QVERIFY(sk > 0 && xs > 0);
        QCOMPARE(g->GetCellFloat("JE", sk), 200.0);
        QCOMPARE(g->GetCellFloat("JE", xs), 500.0);
        QCOMPARE(g->GetCell("RZFS", xs), QStringLiteral("现金"));
        QCOMPARE(g->GetCell("LBMC", xs), QStringLiteral("销售单收款"));
        QCOMPARE(g->GetCell("RYA", sk), QStringLiteral("晨光超市"));

        f.Tiles[3]->clicked();
        QCOMPARE(f.QorExGrid2->Column(1)->Caption(), QStringLiteral("结算帐户"));
        QCOMPARE(f.QorExGrid2->LineCount, 1);
        QCOMPARE(f.QorExGrid2->GetCell("MC", 1), QStringLiteral("现金"));
        // 500 paid on the sale plus 200 from the receipt.
        QCOMPARE(f.QorExGrid2->GetCellFloat("JE", 1), 700.0);

        f.Tiles[2]->clicked();
        const int cust = rowOf(f.QorExGrid2, "MC", "晨光超市");
        QVERIFY(cust > 0);
        clickLink(f.QorExGrid2, cust);
        QCOMPARE(f.RzPageControl1->currentWidget(), f.DetailPage);
        // The name of the clicked partner is appended to the run title, and the period of the main
        // list carries over.
        QCOMPARE(f.Detail.Period->text(), QStringLiteral("收款查询: 日期 20261201 至 20261214 往来单位:晨光超市"));
        QCOMPARE(f.QorExGrid5->LineCount, 2);
        const int line = rowOf(f.QorExGrid5, "DJID", month.SK);
        clickLink(f.QorExGrid5, line);
        QCOMPARE(f.RzPageControl1->currentWidget(), f.DocPage);
        // The link opens the frame that belongs to the document's kind, which relies on
        // RegisterCashViewFrames having run in initTestCase.
        QVERIFY(qobject_cast<TSKDKJFrame *>(f.DocFrame));
        f.DocFrame->ButtonReturn->click();
        // Return leads one step back to the detail list, not to the main page.
        QCOMPARE(f.RzPageControl1->currentWidget(), f.DetailPage);
        QVERIFY(dialogs.seen().isEmpty());
    }

    void paymentsAndExpenses()
    {
        TFKBBForm fk;
        fk.show();
        // the expense line paid 0 is in no list
        QCOMPARE(fk.QorExGrid1->LineCount, 1);
        QCOMPARE(fk.QorExGrid1->GetCell("DJID", 1), month.TH);
        QCOMPARE(fk.QorExGrid1->GetCell("CZFS", 1), QStringLiteral("现金"));
        fk.Tiles[3]->clicked();
        QCOMPARE(fk.QorExGrid2->GetCell("MC", 1), QStringLiteral("现金"));
        // The return was posted with FX -1, and the sign change for payments makes its 398
        // positive.
        QCOMPARE(fk.QorExGrid2->GetCellFloat("JE", 1), 398.0);

        TFYBBForm fy;
        fy.show();
        QCOMPARE(fy.QorExGrid1->LineCount, 1);
        // Nothing has been paid on this expense, yet it is listed with the 80 it owes.
        QCOMPARE(fy.QorExGrid1->GetCellFloat("YSYF", 1), 80.0);
        fy.Tiles[1]->clicked();
        QCOMPARE(fy.QorExGrid2->LineCount, 1);
        QCOMPARE(fy.QorExGrid2->GetCell("MC", 1), QStringLiteral("电费"));
        QCOMPARE(fy.QorExGrid2->GetCellFloat("YSYF", 1), 80.0);
        QCOMPARE(fy.QorExGrid2->GetCellFloat("JE", 1), 0.0);
        // the category tile's button lists the expense categories only
        fy.QorLabeledWLDW->ButtonClick(fy.QorLabeledWLDW);
        // Of the two categories seeded, 销售收款 has the kind SK and 电费 the kind FY, so one entry
        // remains.
        QCOMPARE(fy.QorLabeledWLDW->Count(), 1);
    }

    void quotedKeywordFindsNothing()
    {
        for (int k = 0; k < 3; ++k) {
            TCashReportForm f(CashReportKindOf(k), nullptr);
            f.show();
            // Starts at 1 because tile 0 has no keyword to search by.
            for (int tile = 1; tile < 6; ++tile) {
                f.Tiles[tile]->clicked();
                // Cleared after the tile's own query, so that the check below sees just the tips
                // of the keyword search.
                tips.clear();
                f.QorLabeledWLDW->setText(QStringLiteral("O'Neil"));
                f.bsSkinSpeedButton1->click();
                // The tips are checked as well as the rows, because a statement broken by the
                // quote could also leave the grid empty.
                QVERIFY2(tips.isEmpty(), qPrintable(f.K.Caption + QString::number(tile) + tips.join(',')));
                QVERIFY2(f.QorExGrid2->LineCount == 0, qPrintable(f.K.Caption + QString::number(tile)));
            }
        }
    }

    void reversedReturnLeavesThePayments()
    {
        // Sets FX and Enabled to 0 on the document and its lines. The reports ask for Enabled=1,
        // so the return drops out, and it was the only payment of the month.
        ReportSeed::reverse(*s, month.TH);
        TFKBBForm f;
        f.show();
        QCOMPARE(f.QorExGrid1->LineCount, 0);
        f.Tiles[3]->clicked();
        // With no line left to group, the account has no row at all instead of a row with the sum
        // 0.
        QCOMPARE(rowOf(f.QorExGrid2, "MC", "现金"), 0);
    }
};

QUELBO_TEST_MAIN(TestCashReports)
#include "test_cashreports.moc"
