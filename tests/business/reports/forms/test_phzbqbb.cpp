// The batch report against the demo shop (婴儿奶粉 with batches B20240105 and B20240301): a sale of
// 5 today from one batch in this month's balances, the batch found by its dates' digits, the
// batches of a goods item, the movements with a reversed line, and typed text taken literally.
#include "clock.h"
#include "dataunit.h"
#include "demoshopsession.h"
#include "msgeditunit.h"
#include "phzbqbbunit.h"
#include "pubfunutil.h"
#include "qorexgrid.h"
#include "qorfindedit.h"
#include "qorlistbox.h"
#include "rights.h"
#include "testsupport.h"

#include "testmain.h"
#include <QLabel>
#include <QPushButton>
#include <QTabWidget>
#include <QTest>

// Checks a batch report from the batch look-up through the balances to the movements behind them.
// initTestCase books two sales of goods 14 from batch B20240105, 5 pieces enabled and 1 piece
// reversed, and the tests read them back through a form of their own. They write nothing to the
// shop themselves, so they do not depend on each other's order; the tips list is shared and has to
// be cleared before it is checked.
class TestPHZBQBB : public QObject
{
    Q_OBJECT
    std::unique_ptr<DemoShopSession> s;
    std::unique_ptr<FakeClock> clock;
    QStringList tips;

    // An SQL error comes back as a first row starting with ERROR, while an empty answer is fine. A
    // failed check marks the running test but leaves only exec, not its caller.
    void exec(const QString &Sql)
    {
        const QStringList r = s->shopRows(Sql);
        QVERIFY2(r.isEmpty() || !r.first().startsWith("ERROR"), qPrintable(r.value(0)));
    }

private slots:
    void initTestCase()
    {
        clock = std::make_unique<FakeClock>();
        s = std::make_unique<DemoShopSession>();
        QVERIFY2(s->ok(), qPrintable(s->error()));
        RightsKind = "2";
        DataForm->DefaultWarehouseId = 0;
        DataForm->DefaultWarehouseName = QStringLiteral("全部");
        SetTipObserver([this](const QString &text, const QString &) { tips << text; });
        exec("INSERT INTO DANJU(DJID,MC,RQA,RYA,RYAID,FX,Enabled) "
             "VALUES('XS202612140001','销售单',20261214,'张三',11,1,1),"
             "('XS202612100001','销售单',20261210,'李四',12,1,0)");
        exec(
            "INSERT INTO ZC_SF(DJID,RQ,CKID,ML_ID,SL,DJ,JE,FX,FXF,Enabled) VALUES('XS202612140001',20261214,1,14,5,268,"
            "1340,-1,-1,1),('XS202612100001',20261210,1,14,1,268,268,-1,-1,0)");
        for (const char *no : {"XS202612140001", "XS202612100001"}) {
            // The batch row points to its sale line by the ID the database gave it, so the ID is
            // read back; each document has one line, which makes DJID enough to find it.
            const QString line =
                s->shopRows(QStringLiteral("SELECT ID FROM ZC_SF WHERE DJID='%1'").arg(QLatin1String(no))).value(0);
            exec(QStringLiteral(
                     "INSERT INTO ZC_SF_PHZBQ(SFID,ML_ID,PH,SCRQ,DQRQ,FX,SL,Enabled) VALUES(%1,14,'B20240105',"
                     "20240105,20260105,-1,%2,%3)")
                     .arg(line)
                     .arg(QLatin1String(no) == QLatin1String("XS202612140001") ? 5 : 1)
                     .arg(QLatin1String(no) == QLatin1String("XS202612140001") ? 1 : 0));
        }
    }

    void cleanupTestCase()
    {
        // The observer holds this object's pointer, so it is taken off before the object goes.
        SetTipObserver({});
        s.reset();
        clock.reset();
    }

    void batchOfThisMonth()
    {
        DialogScript dialogs;
        TPHZBQBBForm f;
        f.show();
        QCOMPARE(f.QorExGrid1->LineCount, 0); // nothing chosen, nothing runs
        f.MsgComboBox3->setCurrentIndex(1);   // 本月
        f.QorFindEditPHHP->setText("0301");
        // The list is read after the fake clock has moved on by 50, so the look-up behind the
        // typing needs no real waiting.
        clock->advance(50);
        QCOMPARE(f.QorFindEditPHHP->Count(), 1);
        QCOMPARE(f.QorFindEditPHHP->ListBox()->item(0)->text(), QStringLiteral("B20240301,20240301,20260301"));
        f.ChooseBatch("B20240105", 20240105, 20260105);
        TQorExGrid *g = f.QorExGrid1;
        QCOMPARE(g->LineCount, 1);
        // Opening 12, in 0, out 5, closing 12 + 0 - 5 = 7. Had the reversed piece counted, out
        // would be 6 and closing 6.
        QCOMPARE(g->GetCellFloat("QC", 1), 12.0);
        QCOMPARE(g->GetCellFloat("QJJH", 1), 0.0);
        QCOMPARE(g->GetCellFloat("QJCH", 1), 5.0);
        QCOMPARE(g->GetCellFloat("QM", 1), 7.0);

        bool can = true;
        g->OnSelectCell(g, g->IndexOfColName("MX"), 1, can);
        QCOMPARE(f.RzPageControl1->currentWidget(), f.MovesPage);
        TQorExGrid *m = f.QorExGrid2;
        QCOMPARE(m->LineCount, 2); // the sale and the reversed one
        // The order of the two lines is left open: if the reversed one is in row 2, the sale is in
        // row 3 - 2 = 1.
        const int rev = m->GetCell("Enabled", 1) == "0" ? 1 : 2;
        QCOMPARE(m->GetCellFloat("SL", rev), -1.0);
        QCOMPARE(m->GetCellFloat("SL", 3 - rev), -5.0);
        QCOMPARE(m->GetCell("PH", 2), QStringLiteral("B20240105"));
        QCOMPARE(m->GetCell("MX", 2), QStringLiteral("单据"));
        QVERIFY(dialogs.seen().isEmpty());
    }

    void batchesOfAGoodsItem()
    {
        TPHZBQBBForm f;
        f.show();
        f.TileClicked(1);
        f.ChooseGoods(14);
        QCOMPARE(f.QorExGrid1->LineCount, 2);
        // the query button runs it again
        f.ChooseGoods(14);
        // Empties the grid first, so that the 2 lines afterwards can only come from the button's
        // own query.
        f.QorExGrid1->ClearRows();
        f.QorExGrid1->SetLineCount(0);
        f.bsSkinSpeedButton1->click();
        QCOMPARE(f.QorExGrid1->LineCount, 2);
    }

    void typedTextIsLiteral()
    {
        DialogScript dialogs;
        TPHZBQBBForm f;
        f.show();
        tips.clear();
        for (const QString &k :
             {QStringLiteral("O'Neil"), QStringLiteral("50%"), QStringLiteral("[a]"), QString(60, QLatin1Char('x'))}) {
            f.QorFindEditPHHP->setText(k);
            clock->advance(50);
            QCOMPARE(f.QorFindEditPHHP->Count(), 0);
            // Hands the typed text over as a batch number without a pick from the list, so the
            // report query meets the raw characters too. Dates of 0 go with it, as there is no
            // real batch behind it.
            f.ChooseBatch(k, 0, 0);
            QCOMPARE(f.QorExGrid1->LineCount, 0);
        }
        // An empty grid alone could also mean a query that failed; a tip or a dialog on the way
        // fails the test here.
        QVERIFY(tips.isEmpty());
        QVERIFY(dialogs.seen().isEmpty());
    }
};

QUELBO_TEST_MAIN(TestPHZBQBB)
#include "test_phzbqbb.moc"
