// The sales, purchase and return reports: their statements against the written texts, and the
// forms against the demo shop with a month posted through the stand-in: totals by goods and by
// customer, the drill-down to goods totals, the flow and the bill, the document list with returns
// negative and its weighted footer, a reversed return, quoted keywords, rights and a failed run.
#include "alphapanel.h"
#include "dataunit.h"
#include "demoshopsession.h"
#include "docframe.h"
#include "docviewframe.h"
#include "goodsreport.h"
#include "gridrows.h"
#include "httpcomm.h"
#include "pubfunutil.h"
#include "qorexgrid.h"
#include "qorfindedit.h"
#include "qorlistbox.h"
#include "reportseed.h"
#include "rights.h"
#include "shopserver.h"
#include "shopserverplace.h"
#include "testsupport.h"
#include "tsqlengine.h"
#include "unreachablenotice.h"

#include "testmain.h"
#include <QApplication>
#include <QCursor>
#include <QLabel>
#include <QPushButton>
#include <QScopeGuard>
#include <QTabWidget>
#include <QTest>
#include <QTimer>

namespace {
// The texts' own format: "%0:s" by position, a plain "%s"/"%d" the next argument, "%%" one percent.
QString format(const QString &Pattern, const QStringList &Args)
{
    // Arguments are pasted in and never scanned again, so a percent inside one stays as it is.
    // That lets a finished text serve as the argument of the next pattern, as the tests below do
    // when they nest one query in another.
    QString out;
    int next = 0;
    for (int i = 0; i < Pattern.size(); ++i) {
        if (Pattern[i] != QLatin1Char('%')) {
            out += Pattern[i];
            continue;
        }
        ++i;
        if (Pattern[i] == QLatin1Char('%')) {
            out += QLatin1Char('%');
            continue;
        }
        // The conversion letter is stepped over unread, so "%d" and "%s" paste the same string. In
        // '%%%0:s%%' with the argument 耳''机 the first pair gives a percent, "%0:s" the argument
        // and the last pair a percent: '%耳''机%'.
        int index = next;
        if (Pattern[i].isDigit()) {
            index = Pattern[i].digitValue();
            i += 2; // the digit and ':'
        }
        // An index past the end of the list pastes an empty string, because value() falls back to
        // a default.
        out += Args.value(index);
        // A plain placeholder goes on from the last one used, positional or not: after "%0:s" a
        // bare "%s" takes argument 1.
        next = index + 1;
    }
    return out;
}

// Turns a text written for the sales report into the one expected of another kind. The quoted
// prefix list is swapped for the kind's own, and with DropMinus the sign in front of FX goes as
// well: SUM(-FX*SL) becomes SUM(FX*SL).
QString withPrefixes(QString Text, const GoodsReportKind &K, bool DropMinus)
{
    Text.replace(QStringLiteral("'XS','TH'"), K.Prefixes);
    // Both spellings are needed: the tiles that join DANJU write A.FX, while the goods and branch
    // tiles read ZC_SF alone and write plain FX.
    if (DropMinus)
        Text.replace(QStringLiteral("-A.FX*"), QStringLiteral("A.FX*"))
            .replace(QStringLiteral("-FX*"), QStringLiteral("FX*"));
    return Text;
}
} // namespace

// All tests share one session and one seeded month, and Qt Test runs the slots in the order they
// are declared. The reversal of the return therefore comes after the tests that count it, and the
// test that stops the server comes last. A test that adds rows or changes a global has to undo
// that before the next one starts.
class TestGoodsReports : public QObject
{
    Q_OBJECT
    std::unique_ptr<DemoShopSession> s;
    std::unique_ptr<FakeClock> clock;
    // Filled by the tip observer across all tests; a test that counts tips clears the list just
    // before the action it measures.
    QStringList tips;
    // The numbers of the seeded documents. The sale XS has 5 earphones for 995 and the return TH
    // has 2 for 398, so the net figures expected below are 3 and 597.
    ReportSeed::Month month;

    // Straight on the database, past the statement translation.
    void native(const char *Sql)
    {
        // QVERIFY inside the lambda returns from the lambda only: a failed statement is recorded
        // as a test failure, but the calling test runs on to its next line.
        s->servers().shop().withEngine([Sql](tsql::Engine &E) { QVERIFY(E.execNative(QLatin1String(Sql)).ok); });
    }

private slots:
    void initTestCase()
    {
        // The fake clock stands before the session and the forms are created. The tests compare
        // against a default period of 20261201 to 20261214 that they never pick themselves.
        clock = std::make_unique<FakeClock>();
        s = std::make_unique<DemoShopSession>();
        // A failure in initTestCase makes Qt Test skip all the test functions, so a session that
        // did not come up is reported once, with its own error text.
        QVERIFY2(s->ok(), qPrintable(s->error()));
        // A global that outlives each form. The rights test lowers it and puts "2" back through
        // scope guards, since the other tests need a user who may view everything.
        RightsKind = "2";
        SetTipObserver([this](const QString &text, const QString &) { tips << text; });
        month = ReportSeed::seedMonth(*s);
        // A document that was posted has a number of 15 characters. Any other length stops the run
        // here and shows the returned text, before later tests look up rows by these numbers.
        for (const QString &no : {month.XS, month.TH, month.SK, month.FY})
            QVERIFY2(no.size() == 15, qPrintable(no));
    }

    // The observer goes first because it captures this object and writes to its list. The clock
    // goes last, the reverse of the order of creation.
    void cleanupTestCase()
    {
        SetTipObserver({});
        s.reset();
        clock.reset();
    }

    // Tiles 0 to 4 in their four states, the texts of the sales report; the purchase report and the
    // returns follow by their sign rules.
    void statementsFollowTheTexts_data()
    {
        // The columns id, isItem and keyword make up the four states: id 0 with an empty keyword
        // is no filter, id 0 with a keyword is a search, an id with isItem true is one record, and
        // an id with isItem false is a category.
        QTest::addColumn<int>("tile");
        QTest::addColumn<int>("id");
        QTest::addColumn<bool>("isItem");
        QTest::addColumn<QString>("keyword");
        QTest::addColumn<QString>("text");
        // the sales report's arguments: prefix list, period, filter
        const auto sales = [](const QString &Pattern, const QString &Filter = QString()) {
            // The filter is argument 3. It is empty unless a row passes one, and a pattern without
            // "%3" simply leaves it out.
            return format(Pattern, {"'XS','TH'", "20261201", "20261214", Filter});
        };
        const QString goods = QStringLiteral(
            "SELECT A.*,B.TM,B.MC,B.GG,B.DW FROM(SELECT ML_ID,SUM(-FX*SL) SL,SUM(-FX*JE) JE FROM ZC_SF WHERE Enabled=1 "
            "AND LEFT(DJID,2) IN (%0:s) AND RQ BETWEEN %1:d AND %2:d GROUP BY ML_ID)A INNER JOIN ML_ZCA B ON "
            "A.ML_ID=B.ID");
        QTest::newRow("goods none") << 0 << 0 << true << "" << sales(goods);
        // The apostrophe is typed once and expected doubled in each of the three LIKE terms. The
        // filter stands inside the subquery, before GROUP BY, because it searches the name, code
        // and specification kept on the document lines themselves.
        QTest::newRow("goods keyword")
            << 0 << 0 << true << "耳'机"
            << sales(QStringLiteral("SELECT A.*,B.TM,B.MC,B.GG,B.DW FROM(SELECT ML_ID,SUM(-FX*SL) SL,SUM(-FX*JE) JE "
                                    "FROM ZC_SF WHERE Enabled=1 AND LEFT(DJID,2) IN (%s) AND RQ BETWEEN %1:d AND %2:d "
                                    "AND (%3:s) GROUP BY ML_ID)A INNER JOIN ML_ZCA B ON A.ML_ID=B.ID"),
                     format("ZC_ID LIKE '%%%0:s%%' OR ZC_MC LIKE '%%%0:s%%' OR GG LIKE '%%%0:s%%'", {"耳''机"}));
        // Here the filter comes before the prefix list in the text although it is argument 3,
        // which is why the placeholders carry positions.
        QTest::newRow("goods item")
            << 0 << 11 << true << ""
            << sales(
                   QStringLiteral("SELECT A.*,B.TM,B.MC,B.GG,B.DW FROM(SELECT ML_ID,SUM(-FX*SL) SL,SUM(-FX*JE) JE "
                                  "FROM ZC_SF WHERE Enabled=1 AND ML_ID=%3:d AND LEFT(DJID,2) IN (%0:s) AND RQ BETWEEN "
                                  "%1:d AND %2:d GROUP BY ML_ID)A INNER JOIN ML_ZCA B ON A.ML_ID=B.ID"),
                   "11");
        // The category filter stands outside the grouped subquery, on the goods table. It takes
        // the JGBM of record 1 and adds a percent, so it matches that code and each code beginning
        // with it.
        QTest::newRow("goods category") << 0 << 1 << false << ""
                                        << sales(goods + QStringLiteral(" WHERE JGBM LIKE %3:s"),
                                                 format("(SELECT JGBM FROM ML_ZCA WHERE ID=%d)+'%%'", {"1"}));
        // What sets tiles 1 to 3 apart: the DANJU column they group by, the table that supplies
        // the name, and the columns a keyword searches. Tiles 2 and 3 differ in the column alone,
        // RYBID against ZDRID.
        struct Dim {
            int tile;
            const char *col, *outer, *table, *keyword;
        };
        const Dim dims[] = {
            {1, "RYAID", "SELECT DWMC MC,C.* FROM(%s)C INNER JOIN RY_GYS D ON C.ID=D.ID", "RY_GYS",
             "WHERE (PY LIKE '%%%0:s%%' OR DWMC LIKE '%%%0:s%%' OR XM LIKE '%%%0:s%%' OR Phone LIKE '%%%0:s%%' OR "
             "ZJPhone LIKE '%%%0:s%%' OR D.ID LIKE '%%%0:s%%')"},
            {2, "RYBID", "SELECT XM MC,C.* FROM(%s)C INNER JOIN RY_ZiYuan D ON C.ID=D.ID", "RY_ZiYuan",
             "WHERE (PY LIKE '%%%0:s%%' OR XM LIKE '%%%0:s%%' OR Phone LIKE '%%%0:s%%' OR ZJPhone LIKE '%%%0:s%%')"},
            {3, "ZDRID", "SELECT XM MC,C.* FROM(%s)C INNER JOIN RY_ZiYuan D ON C.ID=D.ID", "RY_ZiYuan",
             "WHERE (PY LIKE '%%%0:s%%' OR XM LIKE '%%%0:s%%' OR Phone LIKE '%%%0:s%%' OR ZJPhone LIKE '%%%0:s%%')"},
        };
        for (const Dim &d : dims) {
            const QString col = QLatin1String(d.col);
            // Written for RYAID, then changed for the tile. The replacement hits both places, the
            // selected ID and the GROUP BY, which have to name the same column for the statement
            // to be valid.
            const QString inner =
                QStringLiteral("SELECT RYAID ID,SUM(-A.FX*A.SL) SL,SUM(-A.FX*A.JE) JE FROM ZC_SF A "
                               "INNER JOIN DANJU B ON A.DJID=B.DJID WHERE A.Enabled=1 AND "
                               "LEFT(A.DJID,2) IN (%0:s) AND RQ BETWEEN %1:d AND %2:d GROUP BY B.RYAID")
                    .replace(QStringLiteral("RYAID"), col);
            // Works on a copy, since replace() changes the string it is called on and the
            // unfiltered text is still needed for the other three states.
            const QString innerItem =
                QString(inner).replace(QStringLiteral(" GROUP BY"), QStringLiteral(" AND %3:s GROUP BY"));
            const QString outer = QLatin1String(d.outer);
            const QString tag = QString::number(d.tile);
            // The inner text is completed first and then pasted into the outer one as a single
            // argument, so the two patterns number their placeholders independently.
            QTest::newRow(qPrintable(tag + " none")) << d.tile << 0 << true << "" << format(outer, {sales(inner)});
            QTest::newRow(qPrintable(tag + " item"))
                << d.tile << 7 << true << "" << format(outer, {sales(innerItem, format(col + "=%d", {"7"}))});
            // Unlike a picked record, a keyword filters after the join: the names, phones and
            // short codes it searches are in the joined table and not on the documents. The two
            // plain "%s" take the inner query and the condition in turn.
            QTest::newRow(qPrintable(tag + " keyword"))
                << d.tile << 0 << true << "O'Neil"
                << format(outer + QStringLiteral(" %s"), {sales(inner), format(QLatin1String(d.keyword), {"O''Neil"})});
            // arg() has to put in the table name before format() runs, because format() would take
            // "%1" for a position and swallow the two characters that follow it.
            QTest::newRow(qPrintable(tag + " category"))
                << d.tile << 7 << false << ""
                << format(outer + QStringLiteral(" %s"),
                          {sales(inner), format(QStringLiteral("WHERE JGBM LIKE (SELECT JGBM FROM %1 WHERE ID=%d)+'%%'")
                                                    .arg(QLatin1String(d.table)),
                                                {"7"})});
        }
        // The branch is stored on the stock line, so this tile needs no join with DANJU and its
        // columns have no alias.
        const QString branch = QStringLiteral("SELECT CKID ID,SUM(-FX*SL) SL,SUM(-FX*JE) JE FROM ZC_SF WHERE Enabled=1 "
                                              "AND LEFT(DJID,2) IN (%0:s) AND RQ BETWEEN %1:d AND %2:d GROUP BY CKID");
        const QString branchItem = QStringLiteral(
            "SELECT CKID ID,SUM(-FX*SL) SL,SUM(-FX*JE) JE FROM ZC_SF WHERE Enabled=1 AND LEFT(DJID,2) IN (%0:s) AND RQ "
            "BETWEEN %1:d AND %2:d AND %3:s GROUP BY CKID");
        const QString outer = QStringLiteral("SELECT MC,C.* FROM(%s)C INNER JOIN ML_CK D ON C.ID=D.ID");
        QTest::newRow("4 none") << 4 << 0 << true << "" << format(outer, {sales(branch)});
        QTest::newRow("4 item") << 4 << 2 << true << "" << format(outer, {sales(branchItem, format("CKID=%d", {"2"}))});
        QTest::newRow("4 keyword")
            << 4 << 0 << true << "西城"
            << format(outer + QStringLiteral(" %s"),
                      {sales(branch), format("WHERE (PY LIKE '%%%0:s%%' OR MC LIKE '%%%0:s%%' OR Phone LIKE '%%%0:s%%' "
                                             "OR Adress LIKE '%%%0:s%%')",
                                             {"西城"})});
        QTest::newRow("4 category")
            << 4 << 2 << false << ""
            << format(outer + QStringLiteral(" %s"),
                      {sales(branch), format("WHERE JGBM LIKE (SELECT JGBM FROM ML_CK WHERE ID=%d)+'%%'", {"2"})});
    }

    // Each data row is checked against all four kinds, so one written text covers four statements.
    void statementsFollowTheTexts()
    {
        QFETCH(int, tile);
        QFETCH(int, id);
        QFETCH(bool, isItem);
        QFETCH(QString, keyword);
        QFETCH(QString, text);
        const GoodsReportSql::Choice c{id, isItem, keyword};
        // sales as written; purchases and sales returns without the minus; purchase returns with it
        const bool drop[] = {false, true, true, false};
        for (int k = 0; k < 4; ++k) {
            const GoodsReportKind &K = GoodsReportKindOf(k);
            QCOMPARE(GoodsReportSql::Main(K, tile, c, 20261201, 20261214), withPrefixes(text, K, drop[k]));
        }
    }

    void documentListsFlowsAndTotals()
    {
        using namespace GoodsReportSql;
        const GoodsReportKind &xs = GoodsReportKindOf(0), &th = GoodsReportKindOf(2);
        // Tile 5 lists the documents themselves, so it filters on DANJU's date RQA and sorts by
        // date, then by creation time, newest first. The apostrophe is doubled here too.
        QCOMPARE(Main(xs, 5, {0, true, "O'N"}, 20261201, 20261214),
                 QStringLiteral("SELECT RQA,DJID,RYA,JE,YSYFJE,JEF,DDBH,RYB,ZY,ZDZK,JEZK,JSZH,Enabled,RYAID FROM DANJU "
                                "WHERE LEFT(DJID,2) IN ('XS','TH') AND RQA BETWEEN 20261201 AND 20261214 AND (RYA LIKE "
                                "'%O''N%' OR DJID LIKE '%O''N%') ORDER BY RQA DESC,CreateDT DESC"));
        // Without a keyword no condition is added, and the return list has no DDBH column, which
        // the sales list does have.
        QCOMPARE(
            Main(th, 5, {}, 20261201, 20261214),
            QStringLiteral("SELECT RQA,DJID,RYA,JE,YSYFJE,JEF,RYB,ZY,ZDZK,JEZK,JSZH,Enabled,RYAID FROM DANJU WHERE "
                           "LEFT(DJID,2) IN ('TH') AND RQA BETWEEN 20261201 AND 20261214 ORDER BY RQA "
                           "DESC,CreateDT DESC"));
        // the zero-price run is the sales report's, never a return report's
        QCOMPARE(Main(xs, 0, {}, 1, 2, true),
                 QStringLiteral("SELECT A.*,B.TM,B.MC,B.GG,B.DW FROM(SELECT ML_ID,SUM(-FX*SL) SL,SUM(-FX*JE) JE FROM "
                                "ZC_SF WHERE DJ=0 AND Enabled=1 AND LEFT(DJID,2) IN ('XS','TH') AND RQ BETWEEN 1 AND 2 "
                                "GROUP BY ML_ID)A INNER JOIN ML_ZCA B ON A.ML_ID=B.ID"));
        QVERIFY(!Main(th, 0, {}, 1, 2, true).contains(QStringLiteral("DJ=0")));
        // Goods totals for one row of a tile. Tile 2 is reached through the documents whose RYBID
        // is 3, while a branch, as in the next check, is filtered directly on the line's CKID.
        QCOMPARE(Totals(xs, 2, "3", 1, 2),
                 QStringLiteral("SELECT A.*,B.TM,B.MC,B.GG,B.DW FROM(SELECT ML_ID,SUM(-FX*SL) SL,SUM(-FX*JE) JE FROM "
                                "ZC_SF WHERE Enabled=1 AND LEFT(DJID,2) IN ('XS','TH') AND RQ BETWEEN 1 AND 2 AND DJID "
                                "IN (SELECT DJID FROM DANJU WHERE RYBID=3) GROUP BY ML_ID)A INNER JOIN ML_ZCA B ON "
                                "A.ML_ID=B.ID"));
        QCOMPARE(Totals(xs, 4, "2", 1, 2).contains(QStringLiteral(" AND CKID=2 GROUP BY ML_ID")), true);
        // A row of tile 5 is already a document and has no goods totals, which shows as an empty
        // statement.
        QVERIFY(Totals(xs, 5, "2", 1, 2).isEmpty());
        // The lines of one goods item, narrowed to the customer the user came from. The sales flow
        // flips the sign with -FX, so a return shows as negative among the sales.
        QCOMPARE(
            Flow(xs, "11", DimensionFilter(1, "10"), 1, 2),
            QStringLiteral("SELECT RQ,DJID,ZC_MC,ZC_ID,GG,DW,-FX*SL SL,DJ,-FX*JE JE,FX,RYA=(SELECT RYA FROM DANJU "
                           "WHERE DJID=A.DJID) FROM ZC_SF A WHERE Enabled=1 AND LEFT(DJID,2) IN ('XS','TH') AND RQ "
                           "BETWEEN 1 AND 2 AND ML_ID=11 AND DJID IN (SELECT DJID FROM DANJU WHERE RYAID=10)"));
        // A return report holds one direction only, so quantity and amount are read as stored,
        // with no factor. The empty dimension filter adds no condition.
        QCOMPARE(Flow(th, "11", QString(), 1, 2),
                 QStringLiteral("SELECT RQ,DJID,ZC_MC,ZC_ID,GG,DW,SL,DJ,JE,FX,RYA=(SELECT RYA FROM DANJU WHERE "
                                "DJID=A.DJID) FROM ZC_SF A WHERE Enabled=1 AND LEFT(DJID,2) IN ('TH') AND RQ BETWEEN 1 "
                                "AND 2 AND ML_ID=11"));
        // a cell that is not a number names nothing
        QCOMPARE(Flow(xs, "11) OR (1=1", QString(), 1, 2).endsWith(QStringLiteral("AND ML_ID=0")), true);
        // The title names the tile's dimension only where there is one; goods, tile 0, adds
        // nothing after the period.
        QCOMPARE(RunTitle(xs, 1, 20261201, 20261214), QStringLiteral("销售查询: 日期 20261201 至 20261214 往来单位"));
        QCOMPARE(RunTitle(xs, 0, 20261201, 20261214), QStringLiteral("销售查询: 日期 20261201 至 20261214"));
    }

    // Walks the whole drill-down and back: customer, goods totals, flow, bill, then one page back
    // for each return button. RzPageControl2 changes with the tile, RzPageControl1 with the depth.
    void salesByGoodsCustomerAndDocument()
    {
        DialogScript dialogs;
        TXSBBForm f;
        f.show();
        QCOMPARE(f.PeriodFrom, 20261201);
        QCOMPARE(f.PeriodTo, 20261214);
        TQorExGrid *g1 = f.QorExGrid1;
        QCOMPARE(g1->LineCount, 1);
        QCOMPARE(g1->GetCell("MC", 1), QStringLiteral("蓝牙耳机"));
        // 5 sold less 2 returned, and 995 less 398.
        QCOMPARE(g1->GetCellFloat("SL", 1), 3.0);
        QCOMPARE(g1->GetCellFloat("JE", 1), 597.0);
        QCOMPARE(g1->GetCell("MX", 1), QStringLiteral("明细"));

        f.Tiles[1]->clicked();
        QCOMPARE(f.RzPageControl2->currentIndex(), 1);
        QCOMPARE(f.QorExGrid2->Column(1)->Caption(), QStringLiteral("客户"));
        const int cust = rowOf(f.QorExGrid2, "MC", "晨光超市");
        QVERIFY(cust > 0);
        QCOMPARE(f.QorExGrid2->GetCellFloat("SL", cust), 3.0);
        QCOMPARE(f.QorExGrid2->GetCellFloat("JE", cust), 597.0);
        clickLink(f.QorExGrid2, cust);
        QCOMPARE(f.RzPageControl1->currentWidget(), f.TotalsPage);
        // The clicked row's name is added to the run's title, so the page says whose totals it
        // shows.
        QCOMPARE(f.Totals.Period->text(), QStringLiteral("销售查询: 日期 20261201 至 20261214 往来单位:晨光超市"));
        QCOMPARE(f.QorExGrid5->LineCount, 1);
        QCOMPARE(f.QorExGrid5->GetCellFloat("SL", 1), 3.0);
        QCOMPARE(f.QorExGrid5->GetCellFloat("JE", 1), 597.0);
        clickLink(f.QorExGrid5, 1);
        QCOMPARE(f.RzPageControl1->currentWidget(), f.FlowPage);
        TQorExGrid *flow = f.QorExGrid4;
        // The single totals row splits into the two lines behind it: 5 and -2 make the 3 above,
        // 995 and -398 the 597.
        QCOMPARE(flow->LineCount, 2);
        const int sale = rowOf(flow, "DJID", month.XS), ret = rowOf(flow, "DJID", month.TH);
        QVERIFY(sale > 0 && ret > 0);
        QCOMPARE(flow->GetCell("XZ", sale), QStringLiteral("销售"));
        QCOMPARE(flow->GetCellFloat("SL", sale), 5.0);
        QCOMPARE(flow->GetCellFloat("JE", sale), 995.0);
        QCOMPARE(flow->GetCell("XZ", ret), QStringLiteral("退货"));
        QCOMPARE(flow->GetCellFloat("SL", ret), -2.0);
        QCOMPARE(flow->GetCellFloat("JE", ret), -398.0);
        QCOMPARE(flow->GetCell("RYA", sale), QStringLiteral("晨光超市"));

        // the bill on the document page, back to the flow, back to the goods totals
        clickLink(flow, sale);
        QCOMPARE(f.RzPageControl1->currentWidget(), f.DocPage);
        QVERIFY(f.DocFrame);
        QCOMPARE(f.DocFrame->K.Prefix, QStringLiteral("XS"));
        f.DocFrame->ButtonReturn->click();
        QCOMPARE(f.RzPageControl1->currentWidget(), f.FlowPage);
        f.Flow.Return->click();
        QCOMPARE(f.RzPageControl1->currentWidget(), f.TotalsPage);
        f.Totals.Return->click();
        QCOMPARE(f.RzPageControl1->currentIndex(), 0);

        // the document list: the return negative, the footer its net
        f.Tiles[5]->clicked();
        TQorExGrid *g6 = f.QorExGrid6;
        QCOMPARE(g6->LineCount, 2);
        QCOMPARE(g6->GetCell("DJID", 1), month.TH); // newest first
        QCOMPARE(g6->GetCellFloat("JE", 1), -398.0);
        QCOMPARE(g6->GetCellFloat("JEF", 1), -398.0);
        QCOMPARE(g6->GetCell("JSZH_MC", 2), QStringLiteral("现金"));
        QCOMPARE(g6->GetCell("HC", 2), QString());
        QCOMPARE(g6->GetSumText("JE").toDouble(), 597.0);
        QCOMPARE(g6->GetSumText("YSYFJE").toDouble(), 597.0);
        // The sale's own JEF is 500, not its full 995; less the 398 of the return that leaves 102.
        QCOMPARE(g6->GetSumText("JEF").toDouble(), 102.0);
        QVERIFY(dialogs.seen().isEmpty());
    }

    void salesReturnsCountPositive()
    {
        TXSTHBBForm f;
        f.show();
        QCOMPARE(f.QorExGrid1->LineCount, 1);
        // The same line that shows as -2 in the sales report.
        QCOMPARE(f.QorExGrid1->GetCellFloat("SL", 1), 2.0);
        QCOMPARE(f.QorExGrid1->GetCellFloat("JE", 1), 398.0);
        // A goods row leads straight to the flow. The totals page comes in between only when the
        // user starts from another dimension.
        clickLink(f.QorExGrid1, 1);
        QCOMPARE(f.QorExGrid4->LineCount, 1);
        QCOMPARE(f.QorExGrid4->GetCell("XZ", 1), QStringLiteral("退货"));
        QCOMPARE(f.QorExGrid4->GetCellFloat("SL", 1), 2.0);
        f.Tiles[5]->clicked();
        QCOMPARE(f.QorExGrid6->GetCellFloat("JE", 1), 398.0);
        QCOMPARE(f.QorExGrid6->ColByName("ZY")->Caption(), QStringLiteral("摘要"));
        // a sales bill is no document of this report: nothing opens
        QVERIFY(!f.ShowDocument(month.XS, f.K.DocPrefixes));
    }

    // Every goods report, every tile: a keyword with an apostrophe runs and finds nothing.
    void quotedKeywordFindsNothing()
    {
        for (int k = 0; k < 4; ++k) {
            // Builds the form from its kind alone, so the loop reaches all four reports without
            // naming their classes.
            TGoodsReportForm f(GoodsReportKindOf(k), nullptr);
            f.show();
            for (int tile = 0; tile < 6; ++tile) {
                f.Tiles[tile]->clicked();
                // Cleared after the tile click, so that only tips from the typing and the run
                // below are counted.
                tips.clear();
                f.QorLabeledWLDW->setText(QStringLiteral("O'Neil"));
                QVERIFY(f.QorLabeledWLDW->Count() == 0);
                f.bsSkinSpeedButton1->click();
                // Both checks are needed: a statement broken by the apostrophe would leave a tip,
                // and a filter that was ignored would leave rows.
                QVERIFY2(tips.isEmpty(), qPrintable(f.K.Caption + QString::number(tile) + tips.join(',')));
                QVERIFY2(f.TileGrid()->LineCount == 0, qPrintable(f.K.Caption + QString::number(tile)));
            }
        }
    }

    // Typing lists the tile's records; a pick filters the run by that record.
    void typeAheadAndPick()
    {
        TXSBBForm f;
        f.show();
        f.QorLabeledWLDW->setText(QStringLiteral("蓝牙"));
        QCOMPARE(f.QorLabeledWLDW->Count(), 1);
        const QString line = f.QorLabeledWLDW->ListBox()->item(0)->text();
        // A pick hands over the record's id, which the box keeps in its Tag for the run; a Tag of
        // 0 means the text is a keyword.
        f.QorLabeledWLDW->SeleItemEvent(f.QorLabeledWLDW, line, 11);
        QVERIFY(!f.QorLabeledWLDW->text().contains(QLatin1Char(' ')));
        QCOMPARE(f.QorLabeledWLDW->Tag(), 11);
        QCOMPARE(f.QorExGrid1->LineCount, 1);
        // typing again makes the text a keyword
        f.QorLabeledWLDW->setText(QStringLiteral("华为"));
        QCOMPARE(f.QorLabeledWLDW->Tag(), 0);
        f.bsSkinSpeedButton1->click();
        QCOMPARE(f.QorExGrid1->LineCount, 0);
        // the branch tile's button lists every active branch
        f.Tiles[4]->clicked();
        // Changing the tile empties the box, because an id picked among goods means nothing among
        // branches.
        QCOMPARE(f.QorLabeledWLDW->text(), QString());
        f.QorLabeledWLDW->ButtonClick(f.QorLabeledWLDW);
        QCOMPARE(f.QorLabeledWLDW->Count(), 2);
        f.QorLabeledWLDW->SeleItemEvent(f.QorLabeledWLDW, QStringLiteral("西城分店"), 2);
        // The pick runs the report by itself, without the query button. The seeded month lies
        // wholly in branch 1, so branch 2 gives no row and branch 1 the full 597.
        QCOMPARE(f.QorExGrid2->LineCount, 0);
        f.QorLabeledWLDW->SeleItemEvent(f.QorLabeledWLDW, QStringLiteral("总店"), 1);
        QCOMPARE(f.QorExGrid2->LineCount, 1);
        QCOMPARE(f.QorExGrid2->GetCellFloat("JE", 1), 597.0);
    }

    void linkClickWhileBusyIsIgnored()
    {
        TXSBBForm f;
        f.show();
        ListViewBusy = true;
        clickLink(f.QorExGrid1, 1);
        // Reset before the comparison: a failed QCOMPARE leaves the function at once and would
        // leave the global set for later tests.
        ListViewBusy = false;
        QCOMPARE(f.RzPageControl1->currentIndex(), 0);
        // below the last filled line nothing is chosen
        bool can = true;
        f.QorExGrid1->OnSelectCell(f.QorExGrid1, 1, f.QorExGrid1->LineCount + 1, can);
        QVERIFY(!can);
    }

    void rights()
    {
        {
            // 李丽 holds no right of the sales report
            DialogScript dialogs;
            dialogs.expect(QStringLiteral("您未获得查看权限!"), Dialogs::IdOk);
            QVERIFY(s->loginAs(4, s->passwordOf(4)));
            TByte blob;
            QVERIFY(GetBlob(4, blob));
            UserRights = blob;
            // The first byte of the rights data is the kind, written as a number. An empty blob
            // counts as 0.
            RightsKind = QString::number(blob.isEmpty() ? 0 : quint8(blob.at(0)));
            // Declared before the form, so the form is destroyed first and the usual login comes
            // back only after it is gone.
            auto restore = qScopeGuard([this] {
                s->loginAs(s->login().staffId, s->login().serverPassword);
                RightsKind = "2";
            });
            TXSBBForm f;
            f.show();
            QCOMPARE(dialogs.seen().size(), 1);
            QVERIFY(dialogs.seen().first().startsWith(QStringLiteral("系统错误|")));
            QCOMPARE(f.QorExGrid1->LineCount, 0);
            // Polled instead of checked once, because the window may close only when the event
            // loop runs again.
            QTRY_VERIFY(!f.isVisible());
        }
        // viewing without printing
        TXSBBForm f;
        // Everything is zero but the kind in byte 0 and the top bit of byte 26. With that the form
        // lists its rows and yet refuses both buttons.
        QByteArray blob(257, '\0');
        blob[0] = 1;
        blob[26] = char(0x80);
        UserRights = blob;
        RightsKind = "1";
        auto restore = qScopeGuard([] { RightsKind = "2"; });
        f.show();
        QCOMPARE(f.QorExGrid1->LineCount, 1);
        tips.clear();
        f.bsSkinSpeedButton3->click();
        f.bsSkinSpeedButton4->click();
        QCOMPARE(tips, QStringList({QStringLiteral("您未获得打印权限"), QStringLiteral("您未获得打印权限")}));
    }

    // A failed run keeps rows, titles and period; the drill-down then reads the old period.
    void failedRunChangesNothing()
    {
        TXSBBForm f;
        f.show();
        const QString title = f.GoodsTitle;
        // Moves the picker only. PeriodFrom is the period of the rows on show and changes when a
        // run succeeds.
        f.QorDatePicker1->setDate(QDate(2026, 11, 1));
        // Takes the table away under a running server, so the query itself fails. The name is put
        // back before the comparisons, which could otherwise leave the function with the table
        // still missing.
        native("ALTER TABLE ZC_SF RENAME TO ZC_SF_AWAY");
        tips.clear();
        f.bsSkinSpeedButton1->click();
        native("ALTER TABLE ZC_SF_AWAY RENAME TO ZC_SF");
        QCOMPARE(tips.size(), 1);
        QCOMPARE(f.PeriodFrom, 20261201);
        QCOMPARE(f.GoodsTitle, title);
        QCOMPARE(f.QorExGrid1->LineCount, 1);
        // an older sale outside the shown period stays out of the flow
        s->shopRows("INSERT INTO ZC_SF(DJID,RQ,ML_ID,SL,DJ,JE,FX,Enabled) VALUES('XS202611100001',20261110,11,7,199,"
                    "1393,-1,1)");
        clickLink(f.QorExGrid1, 1);
        QCOMPARE(f.QorExGrid4->LineCount, 2);
        QCOMPARE(f.Flow.Period->text(), title);
        s->shopRows("DELETE FROM ZC_SF WHERE DJID='XS202611100001'");
    }

    // 查询 with the shop server away: the report's own tip is the one word, no box over it, and
    // again a few seconds later; the rows stay. With the server back the run takes the period now
    // picked, and so does its drill-down.
    void serverAwayThenBack()
    {
        DialogScript dialogs;
        TUnreachableNotice notice(nullptr);
        TXSBBForm f;
        f.show();
        // The clicks below are real mouse events, so the window has to be on screen first.
        QVERIFY(QTest::qWaitForWindowExposed(&f));
        QCOMPARE(f.QorExGrid1->GetCellFloat("SL", 1), 3.0);
        s->shopRows("INSERT INTO ZC_SF(DJID,RQ,ML_ID,SL,DJ,JE,FX,Enabled) VALUES('XS202611100001',20261110,11,7,199,"
                    "1393,-1,1)");
        auto older = qScopeGuard([&] { s->shopRows("DELETE FROM ZC_SF WHERE DJID='XS202611100001'"); });
        f.QorDatePicker1->setDate(QDate(2026, 11, 1));
        tips.clear();
        {
            // Scoped by the braces: the server is back when this object is destroyed, and the
            // click after the block reaches it.
            ShopServerElsewhere away(ShopServerElsewhere::Away);
            for (int i = 0; i < 2; ++i) {
                clock->advance(4000);
                QTest::mouseClick(f.bsSkinSpeedButton1, Qt::LeftButton);
                QCoreApplication::processEvents();
                // The list is not cleared between rounds, so it holds one tip after the first and
                // two after the second.
                QCOMPARE(tips, QStringList(i + 1, QStringLiteral("查询失败，请稍后再试")));
                QCOMPARE(dialogs.seen(), QStringList());
                QCOMPARE(f.QorExGrid1->GetCellFloat("SL", 1), 3.0);
                QCOMPARE(f.PeriodFrom, 20261201);
            }
        }
        QTest::mouseClick(f.bsSkinSpeedButton1, Qt::LeftButton);
        QCoreApplication::processEvents();
        QCOMPARE(f.PeriodFrom, 20261101);
        // The 3 of December and the 7 of the older sale inserted above.
        QCOMPARE(f.QorExGrid1->GetCellFloat("SL", 1), 10.0);
        TQorExGrid *g = f.QorExGrid1;
        const QRect link = g->CellRect(g->IndexOfColName("MX"), 1);
        QVERIFY(!link.isEmpty());
        // The cell's rectangle is in viewport coordinates, so the click goes to the viewport and
        // not to the grid.
        QTest::mouseClick(g->viewport(), Qt::LeftButton, {}, link.center());
        QCOMPARE(f.RzPageControl1->currentWidget(), f.FlowPage);
        // The November sale, the December sale and the return.
        QCOMPARE(f.QorExGrid4->LineCount, 3);
        QVERIFY2(f.Flow.Period->text().contains("20261101"), qPrintable(f.Flow.Period->text()));
        QCOMPARE(tips.size(), 2);
        QCOMPARE(dialogs.seen(), QStringList());
    }

    // 查询 against a server that takes the request and never answers: after a second the wait
    // cursor shows and 查询 is greyed; at the time-out the report's tip says it failed, the rows
    // stay, and cursor and button are back.
    void pausedServerShowsTheWait()
    {
        DialogScript dialogs;
        TUnreachableNotice notice(nullptr);
        TXSBBForm f;
        f.show();
        QVERIFY(QTest::qWaitForWindowExposed(&f));
        QCOMPARE(f.QorExGrid1->GetCellFloat("SL", 1), 3.0);
        ShopServerElsewhere paused(ShopServerElsewhere::Paused);
        tips.clear();
        // Set up before the click, which returns only when the run is over. It moves the fake
        // clock and notes cursor and button while the request is pending.
        WaitSeen seen([this](qint64 Ms) { clock->advance(Ms); }, f.bsSkinSpeedButton1);
        QTest::mouseClick(f.bsSkinSpeedButton1, Qt::LeftButton);
        QCoreApplication::processEvents();
        QVERIFY(!seen.CursorAtOnce);
        QVERIFY(seen.WaitCursorAfterASecond);
        QVERIFY(seen.ButtonGreyed);
        QCOMPARE(tips, QStringList{QStringLiteral("查询失败，请稍后再试")});
        QCOMPARE(dialogs.seen(), QStringList());
        QVERIFY(!QApplication::overrideCursor());
        QVERIFY(f.bsSkinSpeedButton1->isEnabled());
        QCOMPARE(f.QorExGrid1->GetCellFloat("SL", 1), 3.0);
    }

    void reversedReturnCountsNowhere()
    {
        // Not undone, so tests after this one see the month without the return.
        ReportSeed::reverse(*s, month.TH);
        TXSBBForm f;
        f.show();
        // The sale alone, now that the return no longer offsets it.
        QCOMPARE(f.QorExGrid1->GetCellFloat("SL", 1), 5.0);
        QCOMPARE(f.QorExGrid1->GetCellFloat("JE", 1), 995.0);
        f.Tiles[5]->clicked();
        const int th = rowOf(f.QorExGrid6, "DJID", month.TH);
        QVERIFY(th > 0);
        QCOMPARE(f.QorExGrid6->GetCell("HC", th), QStringLiteral("已红冲"));
        // The list still shows the reversed return, marked as such, but the footer leaves it out:
        // 995 and not 597.
        QCOMPARE(f.QorExGrid6->GetSumText("JE").toDouble(), 995.0);
    }

    // Last: the stand-in goes away during a run.
    void stoppedServerLeavesTheLastRun()
    {
        TXSBBForm f;
        f.show();
        f.Tiles[1]->clicked();
        // Taken from the form instead of written as a number, so the test does not depend on what
        // earlier ones did to the month.
        const int lines = f.QorExGrid2->LineCount;
        const QString title = f.DimensionCaption;
        f.QorDatePicker1->setDate(QDate(2026, 1, 1));
        // The server is not started again, so a test added after this one would find none.
        s->servers().stop();
        tips.clear();
        f.bsSkinSpeedButton1->click();
        QCOMPARE(tips.size(), 1);
        QCOMPARE(f.QorExGrid2->LineCount, lines);
        QCOMPARE(f.DimensionCaption, title);
        QCOMPARE(f.PeriodFrom, 20261201);
        // a drill-down that fails leaves the page where it was
        clickLink(f.QorExGrid2, 1);
        QCOMPARE(f.RzPageControl1->currentIndex(), 0);
    }
};

QUELBO_TEST_MAIN(TestGoodsReports)
#include "test_goodsreports.moc"
