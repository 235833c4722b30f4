// The serial-number report against the demo shop: a serial number sold and the sale reversed, its
// movements with the reversed line marked, the serial numbers of a goods item by status, the
// document behind a movement, queued look-ups and typed text taken literally.
#include "clock.h"
#include "dataunit.h"
#include "demoshopsession.h"
#include "docframe.h"
#include "docviewframe.h"
#include "msgeditunit.h"
#include "pubfunutil.h"
#include "qorexgrid.h"
#include "qorfindedit.h"
#include "rights.h"
#include "testsupport.h"
#include "xlhbbunit.h"

#include "testmain.h"
#include <QLabel>
#include <QTabWidget>
#include <QTest>

// Drives the serial-number form directly through its grids, tiles and edit boxes, and checks what
// it reads from one demo shop session that the cases share. Setup books a sale of one serial
// number. The reversal case switches that sale off and on again, because the goods-item case after
// it counts the serial as sold. Time is a fake clock, so a queued look-up runs only when a case
// advances it. Tips collect in a shared list, which a case clears before it compares them.
class TestXLHBB : public QObject
{
    Q_OBJECT
    std::unique_ptr<DemoShopSession> s;
    std::unique_ptr<FakeClock> clock;
    QStringList tips;

    void exec(const QString &Sql)
    {
        // A failed statement comes back as a first row starting with "ERROR", while an empty list
        // counts as success. The check returns only from this helper, so the calling case carries
        // on after a failure.
        const QStringList r = s->shopRows(Sql);
        QVERIFY2(r.isEmpty() || !r.first().startsWith("ERROR"), qPrintable(r.value(0)));
    }
    static void click(TQorExGrid *G, int Row)
    {
        // Starts as true so that false afterwards proves the form's handler took the click on the
        // MX column as an action.
        bool can = true;
        G->OnSelectCell(G, G->IndexOfColName("MX"), Row, can);
        QVERIFY(!can);
    }

private slots:
    void initTestCase()
    {
        // The clock is created before the session and released after it, so the session lives
        // entirely under fake time.
        clock = std::make_unique<FakeClock>();
        s = std::make_unique<DemoShopSession>();
        QVERIFY2(s->ok(), qPrintable(s->error()));
        RightsKind = "2";
        SetTipObserver([this](const QString &text, const QString &) { tips << text; });
        // P60SN00002 sold today to 晨光超市
        exec("INSERT INTO DANJU(DJID,MC,RQA,RYA,RYAID,FX,Enabled) "
             "VALUES('XS202612140001','销售单',20261214,'晨光超市',10,1,1)");
        exec("INSERT INTO ZC_SF(DJID,RQ,CKID,ML_ID,SL,DJ,JE,FX,FXF,Enabled) "
             "VALUES('XS202612140001',20261214,1,10,1,4999,"
             "4999,-1,-1,1)");
        // The serial row refers to the sale line by its generated ID, so the line has to be
        // inserted first and its ID read back.
        const QString line = s->shopRows("SELECT ID FROM ZC_SF WHERE DJID='XS202612140001'").value(0);
        exec(QStringLiteral("INSERT INTO ZC_SF_XLH(SFID,ML_ID,XLH,FX,SL,Enabled) VALUES(%1,10,'P60SN00002',-1,1,1)")
                 .arg(line));
    }

    void cleanupTestCase()
    {
        // The observer captures this object, so it is removed before the fixture goes.
        SetTipObserver({});
        s.reset();
        clock.reset();
    }

    void soldThenReversed()
    {
        DialogScript dialogs;
        TXLHBBForm f;
        f.show();
        QCOMPARE(f.QorExGrid1->LineCount, 0); // nothing runs on opening
        QVERIFY(f.MsgComboBox1->isHidden());
        f.ChooseSerial("P60SN00002");
        QCOMPARE(f.QorExGrid1->LineCount, 1);
        QCOMPARE(f.QorExGrid1->GetCell("ZT", 1), QStringLiteral("已出库"));
        QCOMPARE(f.QorExGrid1->GetCell("TM", 1), QStringLiteral("6901234567890"));

        // the sale reversed as the reversal batch does it: Enabled only
        exec("UPDATE DANJU SET Enabled=0 WHERE DJID='XS202612140001'");
        exec("UPDATE ZC_SF SET Enabled=0 WHERE DJID='XS202612140001'");
        exec("UPDATE ZC_SF_XLH SET Enabled=0 WHERE SFID IN (SELECT ID FROM ZC_SF WHERE DJID='XS202612140001')");
        // The grid still holds what was read before the updates, so the form's kept query is run
        // again.
        f.RunSerialQuery(f.SerialQuery);
        QCOMPARE(f.QorExGrid1->GetCell("ZT", 1), QStringLiteral("未出库"));
        click(f.QorExGrid1, 1);
        QCOMPARE(f.RzPageControl1->currentWidget(), f.MovesPage);
        QCOMPARE(f.Label5->text(), QStringLiteral("代码:6901234567890 品名:华为手机P60 规格型号:8G+256G 单位:台"));
        TQorExGrid *m = f.QorExGrid2;
        // The receipt and the reversed sale: a reversed line stays in the list with its own status
        // instead of dropping out.
        QCOMPARE(m->LineCount, 2);
        QCOMPARE(m->GetCell("ZT", 1), QStringLiteral("入库"));
        QCOMPARE(m->GetCell("ZT", 2), QStringLiteral("已红冲"));
        QCOMPARE(m->GetCell("Enabled", 2), QStringLiteral("0"));
        QCOMPARE(m->HongChongFiledName, QStringLiteral("Enabled"));
        click(m, 2);
        QCOMPARE(f.RzPageControl1->currentWidget(), f.DocPage);
        QVERIFY(f.DocFrame);
        // Coming back from the document lands on the movements page it was opened from, not on the
        // first page.
        f.ReturnFromDocument();
        QCOMPARE(f.RzPageControl1->currentWidget(), f.MovesPage);
        QVERIFY(dialogs.seen().isEmpty());
        // Puts the sale back in force in the same three tables, since the next case expects this
        // serial to be sold.
        exec("UPDATE DANJU SET Enabled=1 WHERE DJID='XS202612140001'");
        exec("UPDATE ZC_SF SET Enabled=1 WHERE DJID='XS202612140001'");
        exec("UPDATE ZC_SF_XLH SET Enabled=1 WHERE SFID IN (SELECT ID FROM ZC_SF WHERE DJID='XS202612140001')");
    }

    void serialsOfAGoodsItem()
    {
        TXLHBBForm f;
        f.show();
        // The status chosen here still applies once a goods item is picked, which is why
        // ChooseGoods below lists one row.
        f.MsgComboBox1->setCurrentIndex(1); // nothing chosen yet: nothing runs
        QCOMPARE(f.QorExGrid1->LineCount, 0);
        f.TileClicked(1);
        QVERIFY(!f.MsgComboBox1->isHidden());
        f.ChooseGoods(10);
        QCOMPARE(f.QorExGrid1->LineCount, 1); // only the sold one
        QCOMPARE(f.QorExGrid1->GetCell("XLH", 1), QStringLiteral("P60SN00002"));
        // Of the item's five serials one is sold, so the unsold status gives 4 and the first
        // entry, without a status filter, gives 5.
        f.MsgComboBox1->setCurrentIndex(2);
        QCOMPARE(f.QorExGrid1->LineCount, 4);
        f.MsgComboBox1->setCurrentIndex(0);
        QCOMPARE(f.QorExGrid1->LineCount, 5);
    }

    void lookupsQueued()
    {
        TXLHBBForm f;
        f.show();
        // Typing only queues the look-up; advancing the clock by 50 lets it run. The text sits in
        // the middle of P60SN00002, so the match is not tied to the start of a serial.
        f.QorFindEditHP->setText("SN0000");
        clock->advance(50);
        QCOMPARE(f.QorFindEditHP->Count(), 5);
        f.QorFindEditHP->ButtonClick(f.QorFindEditHP); // the first 30 serial numbers
        clock->advance(50);
        QCOMPARE(f.QorFindEditHP->Count(), 5);
    }

    void unknownSerialAndLiteralText()
    {
        DialogScript dialogs;
        TXLHBBForm f;
        f.show();
        // A quote would end an SQL string early, % and [a] are patterns in LIKE, and the last
        // value is 60 characters long. None may match a serial or raise a dialog.
        for (const QString &k :
             {QStringLiteral("O'Neil"), QStringLiteral("50%"), QStringLiteral("[a]"), QString(60, QLatin1Char('x'))}) {
            // Cleared for each value so that the comparison below proves exactly one tip per
            // failed search.
            tips.clear();
            f.QorFindEditHP->setText(k);
            clock->advance(50);
            QCOMPARE(f.QorFindEditHP->Count(), 0);
            f.ChooseSerial(k);
            QCOMPARE(f.QorExGrid1->LineCount, 0);
            QCOMPARE(tips, QStringList{QStringLiteral("没有找到匹配的记录!")});
        }
        QVERIFY(dialogs.seen().isEmpty());
    }
};

QUELBO_TEST_MAIN(TestXLHBB)
#include "test_xlhbb.moc"
