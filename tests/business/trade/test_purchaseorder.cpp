// The purchase order against the demo shop: an order with a deposit, a receipt of part of it, the
// rest received with "全部收货", the order's reversal refused while receipts stand, and a reversed
// receipt that gives its quantities back and reopens the order.
#include "../reports/reportstestutil.h"
#include "banbenmanage.h"
#include "clock.h"
#include "dataunit.h"
#include "demoshopsession.h"
#include "docframe.h"
#include "gridrows.h"
#include "pageregistry.h"
#include "pubfunutil.h"
#include "pubvarunit.h"
#include "qorexgrid.h"
#include "qorfindedit.h"
#include "qrdjcxb.h"
#include "rights.h"
#include "testsupport.h"
#include "textfmt.h"
#include "tradeedits.h"
#include "tradepages.h"
#include "tradetestutil.h"
#include "xsddunit.h"

#include "testmain.h"
#include <QCheckBox>
#include <QLabel>
#include <QPushButton>
#include <QTabWidget>
#include <QTest>

using namespace PubVar;

// Follows one order through its life, from entry through two receipts to the reversal of the
// second, and after each step compares the order's state, the received quantities and the stock in
// the shop's tables. The main test is a single chain: each step starts from what the one before it
// stored, so its steps cannot be reordered or run alone. The order form posts both the order and
// its receipts, while the reversal of a receipt goes through the list of the purchase form. The
// document numbers expected assume no earlier order or purchase that day.
class TestPurchaseOrder : public QObject
{
    Q_OBJECT
    std::unique_ptr<DemoShopSession> s;
    QString today;

    // Gives the first row with its columns separated by tabs, or an empty string when there is
    // none.
    QString one(const QString &sql) { return s->shopRows(sql).value(0); }
    double stock(int Goods)
    {
        return one(QString("SELECT KC FROM ML_CKKC WHERE ML_ID=%1 AND CKID=1").arg(Goods)).toDouble();
    }
    // The received quantities of the order's lines in the order of their IDs, joined by slashes:
    // "6/0" means 6 of the first line and none of the second. Going through a number drops
    // trailing zeros.
    QString received(const QString &Order)
    {
        QStringList q;
        for (const QString &r : s->shopRows("SELECT YFSL FROM ZC_DH WHERE DJID='" + Order + "' ORDER BY ID"))
            q << QString::number(r.toDouble());
        return q.join('/');
    }

    // The row is made current before the goods are added, as AddGoodsLine takes no row. Cells
    // written from code are followed by an explicit calculation of the line and then of the
    // order's totals.
    static void line(TJHDDForm &F, int Row, const TGoods &G, const QString &Qty, const QString &Price)
    {
        TQorExGrid *g = F.QorExGrid1;
        g->FocusCell(1, Row);
        F.AddGoodsLine(G);
        g->SetCell("SL", Row, Qty);
        g->SetCell("YDJ", Row, Price);
        g->FocusCell(g->IndexOfColName("YDJ"), Row);
        g->CalcLine(g->Col(), false);
        F.OrderTotals();
    }

    // The order's detail page from the list.
    static void openOrder(TJHDDForm &F, const QString &No)
    {
        F.RzPageControl1->setCurrentIndex(1);
        // The list is queried again each time, so the order is opened from rows that include the
        // latest postings.
        F.QueryDocumentList();
        const int row = listRow(F.QorExGrid2, No);
        QVERIFY(row > 0);
        F.QorExGrid2SelectCell(F.QorExGrid2->IndexOfColName("MX"), row);
        QCOMPARE(F.RzPageControl1->currentIndex(), 2);
    }

private slots:
    // The session is opened before the process-wide settings are made, and each form created later
    // reads the same rights, accounts and flags.
    void initTestCase()
    {
        s = std::make_unique<DemoShopSession>();
        QVERIFY2(s->ok(), qPrintable(s->error()));
        DataForm->DefaultWarehouseId = 1;
        RightsKind = "2";
        AccountList() = {{"现金", 1}};
        Flags().SerialNumbersOn = false;
        Flags().LineAttrColumn = 0;
        ShopOptions.SetOptionText(QString());
        today = QString::number(TextFmt::dateToInt(Clock::now().date()));
    }

    void cleanupTestCase()
    {
        FreePrintServices();
        s.reset();
    }

    void pageDocksByCaption()
    {
        PageRegistry::Clear();
        RegisterTradePages();
        const PageEntry *e = PageRegistry::Find(PageTable::Business, "进货订单");
        QVERIFY(e);
        QWidget *w = e->Form();
        QCOMPARE(w->objectName(), QString("JHDDForm"));
        QVERIFY(e->FirstPage);
        // This page has a step to run before docking, so the test calls it on the form as part of
        // the check.
        e->BeforeDocking(w);
        PageRegistry::DestroyForms();
        PageRegistry::Clear();
    }

    void orderReceivedInTwoStepsAndReopened()
    {
        DialogScript dialogs;
        dialogs.always("本单有欠款", Dialogs::IdOk);
        const TGoods earphones = testGoods(11, "6901234567891", "蓝牙耳机", "标准版", "副", 199);
        const TGoods phone = testGoods(10, "6901234567890", "华为手机P60", "8G+256G", "台", 4999);
        // Stock is compared with this starting value, so the test does not depend on how much the
        // demo shop holds.
        const double before = stock(11);

        TJHDDForm dh;
        dh.show();
        dh.AttrKind = 0;
        QCOMPARE(dh.windowTitle(), QString("进货订单"));
        TradeEdits::TakeItem(dh.QorLabeledWLDW, "深圳数码批发", 20);
        TradeEdits::TakeItem(dh.QorLabeledYWY, "王小明", 3);
        line(dh, 1, earphones, "10", "120");
        line(dh, 2, phone, "2", "4200");
        // 10 × 120 + 2 × 4200 = 9600.
        QCOMPARE(dh.QorLabeledYSJE->text(), QString("9600.00"));
        dh.QorLabeledSSJE->setText("500");
        dh.SpeedButtonPOST->click();
        const QString order = "DH" + today + "00001";
        QCOMPARE(dh.LabelDJH->text(), "单据编号:" + order);
        // On an order, DDBH holds its state and JEF the deposit of 500.
        QCOMPARE(one("SELECT DDBH,CAST(DHJE AS INT),CAST(JEF AS INT),FX,MC,ZY FROM DANJU WHERE DJID='" + order + "'")
                     .split('\t'),
                 QStringList({"执行中", "9600", "500", "-1", "进货订单", "从【深圳数码批发】预订了【标准版】等货品"}));
        QCOMPARE(stock(11), before); // an order moves no stock

        // 6 earphones received, paid in full
        openOrder(dh, order);
        const QStringList faults = moneyFaults(*dh.QorExGrid2, {"JE", "JEF"});
        QVERIFY2(faults.isEmpty(), qPrintable(faults.join('\n')));
        QCOMPARE(dh.QorCheckBox1->text(), QString("全部收货"));
        QVERIFY(dh.bsSkinSpeedButton1->isEnabled());
        // Only the first line gets a quantity, 6 of the 10 ordered; the receipt comes to 6 × 120 =
        // 720.
        dh.QorExGrid3->SetCell("XFSL", 1, "6");
        dh.bsSkinSpeedButton1Click();
        QCOMPARE(dh.RzPageControl1->currentIndex(), 3);
        QCOMPARE(dh.QorExGrid4->GetCell("SL", 1), QString("6"));
        QCOMPARE(dh.QorLabeledYSJEG->text(), QString("720.00"));
        QCOMPARE(dh.QorLabeledSSJEG->Hint(), QString("输入实付金额"));
        dh.QorLabeledSSJEG->setText("720");
        dh.SpeedButtonPOSTGClick();
        const QString first = "JH" + today + "00001";
        QCOMPARE(dh.LabelDJHG->text(), "单据编号:" + first);
        // On a receipt, DDBH holds the number of its order instead of a state. The whole 720 is
        // recorded as paid; the deposit is not taken off.
        QCOMPARE(one("SELECT DDBH,FX,CAST(JEF AS INT) FROM DANJU WHERE DJID='" + first + "'").split('\t'),
                 QStringList({order, "-1", "720"}));
        QCOMPARE(received(order), QString("6/0"));
        QCOMPARE(one("SELECT DDBH FROM DANJU WHERE DJID='" + order + "'"), QString("执行中"));
        QCOMPARE(stock(11), before + 6);

        // the rest with "全部收货"
        openOrder(dh, order);
        dh.QorCheckBox1->setChecked(true);
        // Setting a check box from code does not emit clicked, so its handler is called by hand.
        // It fills in what is still due: 10 − 6 = 4 and 2 − 0 = 2.
        dh.QorCheckBox1Click();
        QCOMPARE(dh.QorExGrid3->GetCell("XFSL", 1).toDouble(), 4.0);
        QCOMPARE(dh.QorExGrid3->GetCell("XFSL", 2).toDouble(), 2.0);
        dh.bsSkinSpeedButton1Click();
        dh.SpeedButtonPOSTGClick();
        const QString second = "JH" + today + "00002";
        QCOMPARE(dh.LabelDJHG->text(), "单据编号:" + second);
        // With both lines received in full, the order changes to 已完成 by itself.
        QCOMPARE(received(order), QString("10/2"));
        QCOMPARE(one("SELECT DDBH FROM DANJU WHERE DJID='" + order + "'"), QString("已完成"));

        // the order is not reversed while its receipts stand
        dh.RzPageControl1->setCurrentIndex(1);
        dh.QueryDocumentList();
        // The refusal is a dialog, and the supervisor hook is not yet set at this point. That the
        // dialog really came is checked by allUsed at the end.
        dialogs.expect("须先红冲已生成的进货单,才能红冲本单!", Dialogs::IdOk);
        dh.QorExGrid2SelectCell(dh.QorExGrid2->IndexOfColName("HC"), listRow(dh.QorExGrid2, order));

        // the second receipt reversed from the purchase list reopens the order
        TJHDForm jh;
        jh.show();
        jh.bsSkinSpeedButtonHostClick();
        const int row = listRow(jh.QorExGrid2, second);
        QVERIFY(row > 0);
        DataForm->SupervisorAuthorize = [](const QString &) { return TSupervisorAnswer{true, 1, "系统管理员"}; };
        // Clears the hook on every way out, including a failed check.
        auto restore = qScopeGuard([] { DataForm->SupervisorAuthorize = {}; });
        dialogs.expect("确定要红冲单据吗", Dialogs::IdOk);
        dialogs.expect("单据红冲成功", Dialogs::IdOk);
        jh.QorExGrid2SelectCell(jh.QorExGrid2->IndexOfColName("HC"), row);
        QCOMPARE(one("SELECT DDBH FROM DANJU WHERE DJID='" + order + "'"), QString("执行中"));
        // The reversal takes 4 and 2 off "10/2", and the stock drops from 10 above the start to 6.
        QCOMPARE(received(order), QString("6/0"));
        QCOMPARE(stock(11), before + 6);
        QVERIFY(dialogs.allUsed());
    }
};

QUELBO_TEST_MAIN(TestPurchaseOrder)
#include "test_purchaseorder.moc"
