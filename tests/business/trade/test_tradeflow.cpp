// Goods bills end to end against the stand-in shop: purchase and sale of serial-numbered goods,
// reversal from the list, the order cycle, a repeated post, quoted texts and keyboard entry.
#include "banbenmanage.h"
#include "clock.h"
#include "dataunit.h"
#include "demoshopsession.h"
#include "docframe.h"
#include "docpacket.h"
#include "docviewframe.h"
#include "gridrows.h"
#include "httpcomm.h"
#include "immeedit.h"
#include "lineattrs.h"
#include "pageregistry.h"
#include "pickers.h"
#include "pubfunutil.h"
#include "pubvarunit.h"
#include "qorexgrid.h"
#include "qorfindedit.h"
#include "rights.h"
#include "shopserver.h"
#include "testsupport.h"
#include "textfmt.h"
#include "tradeedits.h"
#include "tradegrid.h"
#include "tradepages.h"
#include "tradetestutil.h"
#include "tsqlengine.h"
#include "xsddunit.h"

#include "testmain.h"
#include <QCheckBox>
#include <QLabel>
#include <QPushButton>
#include <QTabWidget>
#include <QTest>

using namespace PubVar;

class TestTradeFlow : public QObject
{
    Q_OBJECT

    std::unique_ptr<DemoShopSession> s;
    // Filled by the observer for as long as the class runs, so a test empties it before the step
    // whose tips it looks at.
    QStringList tips;
    int phoneId = 0; // the serial-numbered goods item added for the test

    QString one(const QString &sql) { return s->shopRows(sql).value(0); }

    // Line 1.. of a bill grid takes a goods item with quantity and price.
    void addLine(TDocFrameForm &f, int Row, const TGoods &g, const QString &Qty, const QString &Price)
    {
        TQorExGrid *grid = f.QorExGrid1;
        // The order matters. The focus goes to Row first, as AddGoodsLine fills the current line;
        // quantity and price come after it, as it sets a price of its own. Cells written with
        // SetCell need the explicit CalcLine and Totals before the header fields are right.
        grid->FocusCell(grid->Col(), Row);
        f.AddGoodsLine(g);
        grid->SetCell("SL", Row, Qty);
        grid->SetCell("YDJ", Row, Price);
        grid->FocusCell(grid->IndexOfColName("YDJ"), Row);
        grid->CalcLine(grid->Col(), false);
        f.Totals();
    }

private slots:
    // Sets the global options the forms read, then adds one item with prices 1000, 950 and 900 and
    // zero stock. Starting from zero lets the serial test state stock as plain numbers: 3, then 1,
    // then 3 again.
    void initTestCase()
    {
        s = std::make_unique<DemoShopSession>();
        QVERIFY2(s->ok(), qPrintable(s->error()));
        DataForm->DefaultWarehouseId = 1;
        RightsKind = "2";
        AccountList() = {{"现金", 1}, {"建设银行", 2}};
        PointsRate = 1;
        Flags().SerialNumbersOn = true;
        Flags().LineAttrColumn = 1;
        Flags().LineAttrCaption = "序列号";
        ShopOptions.SetOptionText(QString());
        SetTipObserver([this](const QString &text, const QString &) { tips << text; });
        // a serial-numbered goods item with no stock yet
        const QStringList inserted =
            s->shopRows("INSERT INTO ML_ZCA(PID,IsMJ,JGBM,TM,MC,PY,GG,DW,DJ1,DJ2,DJ3,JHJ,KCXX,KCSX,SRXLH,Stop) "
                        "VALUES(1,1,'0103','6901234567999','测试手机','CSSJ','标准','台',1000,950,900,600,0,0,1,0)");
        // An INSERT that works returns no rows, so anything that does come back is shown as the
        // reason for the failure.
        QVERIFY2(inserted.isEmpty(), qPrintable(inserted.join(' ')));
        // The database assigns the ID, so it is read back by the barcode, which no other goods may
        // share.
        phoneId = one("SELECT ID FROM ML_ZCA WHERE TM='6901234567999'").toInt();
        QVERIFY(phoneId > 0);
    }

    // The serial entry form and the pickers outlive the single tests, so they are destroyed here,
    // while the session still exists. The observer captures this object and is removed as well.
    void cleanupTestCase()
    {
        TInputXLHDengForm::Destroy();
        DestroyPickers();
        SetTipObserver({});
        s.reset();
    }

    void pagesDockByCaption()
    {
        // Other registrations in the global registry would blur the result, so it is cleared
        // before and after. The forms are destroyed while their entries are still there.
        PageRegistry::Clear();
        RegisterTradePages();
        struct Case {
            const char *caption;
            const char *form;
            bool firstPage;
        };
        for (const Case &c :
             {Case{"销售单", "XSDForm", false}, Case{"进货单", "JHDForm", false}, Case{"销售订单", "XSDDForm", true}}) {
            const PageEntry *e = PageRegistry::Find(PageTable::Business, c.caption);
            QVERIFY2(e, c.caption);
            QWidget *w = e->Form();
            QCOMPARE(w->objectName(), QString(c.form));
            QCOMPARE(e->Form(), w); // one form for the run
            QVERIFY(e->BeforeDocking);
            e->BeforeDocking(w);
            QCOMPARE(e->FirstPage, c.firstPage);
        }
        PageRegistry::DestroyForms();
        PageRegistry::Clear();
    }

    // Follows three serials through their life: CS-SN1 to CS-SN3 are bought, 1 and 3 are sold, and
    // the reversal brings them back. Stock goes from 3 to 1 and to 3 again.
    void serialPurchaseSaleAndReversal()
    {
        DialogScript dialogs;
        dialogs.always("本单有欠款", Dialogs::IdOk);
        const TGoods phone = testGoods(phoneId, "6901234567999", "测试手机", "标准", "台", 1000);

        // buy 3 serial-numbered items
        TJHDForm jh;
        jh.show();
        TradeEdits::TakeItem(jh.QorLabeledWLDW, "深圳数码批发", 20);
        TradeEdits::TakeItem(jh.QorLabeledYWY, "王小明", 3);
        // The quantity of 1 is only a start: accepting three serials in the entry form sets it to
        // 3.
        addLine(jh, 1, phone, "1", "600");
        QCOMPARE(jh.QorExGrid1->GetCell("InFJ", 1), QString("1"));
        // The direction differs between the two uses: 1 here for goods coming in, where there is
        // nothing to choose from, and -1 in the sale, where the serials in stock are offered.
        EditLineAttrs(1, phoneId, jh.QorExGrid1, 1, "", 1);
        // There is a single entry form for all callers. This reference therefore also shows what
        // the later calls for the sale load into it, and stays good until cleanupTestCase destroys
        // the form.
        TInputXLHDengForm &attrs = TInputXLHDengForm::Instance();
        QVERIFY(attrs.ColumnItems(1, 1).isEmpty()); // typed on the way in
        for (int r = 1; r <= 3; ++r)
            attrs.QorExGrid1->SetCell("XLH", r, QString("CS-SN%1").arg(r));
        QVERIFY(attrs.BitBtn1Click());
        // The 1 at the end is not the number of serials: the sale of two further down ends in 1 as
        // well.
        QCOMPARE(jh.QorExGrid1->GetCell("QT", 1), QString("CS-SN1,CS-SN2,CS-SN3,1"));
        QCOMPARE(jh.QorExGrid1->GetCell("SL", 1), QString("3"));
        jh.SpeedButtonPOST->click();
        const QString jhNo = "JH" + today() + "00001";
        QCOMPARE(jh.LabelDJH->text(), "单据编号:" + jhNo);
        QVERIFY(!jh.SpeedButtonPOST->isEnabled());
        // After a save the post button is off and the cancel button offers a new bill, so the same
        // bill cannot be posted twice by a second click.
        QCOMPARE(jh.bsSkinSpeedButtonCancel->text(), QString("新增(&C)"));
        QCOMPARE(one(QString("SELECT KC FROM ML_CKKC WHERE ML_ID=%1 AND CKID=1").arg(phoneId)).toDouble(), 3.0);

        // sell 2 of them to a member, the serials chosen from stock
        TXSDForm xs;
        xs.show();
        TradeEdits::TakeItem(xs.QorLabeledWLDW, "张三", 11);
        TradeEdits::TakeItem(xs.QorLabeledYWY, "王小明", 3);
        xs.QorExGrid1->FocusCell(1, 1);
        xs.AddGoodsLine(phone);
        QCOMPARE(xs.QorExGrid1->GetCell("YDJ", 1), QString("950")); // member level 1 price
        EditLineAttrs(1, phoneId, xs.QorExGrid1, -1, "", 1);
        const QStringList inStock = attrs.ColumnItems(1, 1);
        QCOMPARE(inStock.size(), 3);
        QVERIFY(inStock.contains("CS-SN2"));
        // The second argument is the line in the entry form, so two choices fill two lines and the
        // sale's quantity becomes 2.
        attrs.ChooseItem(1, 1, "CS-SN1");
        attrs.ChooseItem(1, 2, "CS-SN3");
        QVERIFY(attrs.BitBtn1Click());
        QCOMPARE(xs.QorExGrid1->GetCell("SL", 1), QString("2"));
        xs.Totals();
        // 2 x 950 is 1900.00. With 2000 received, the difference of 100 is change, which the
        // caption 找回金额 says.
        QCOMPARE(xs.QorLabeledYSJE->text(), QString("1900.00"));
        xs.QorLabeledSSJE->setText("2000");
        QCOMPARE(xs.QorLabeledBDQK->EditLabel()->text(), QString("找回金额"));
        xs.SpeedButtonPOST->click();
        const QString xsNo = "XS" + today() + "00001";
        QCOMPARE(xs.LabelDJH->text(), "单据编号:" + xsNo);
        QCOMPARE(one(QString("SELECT KC FROM ML_CKKC WHERE ML_ID=%1 AND CKID=1").arg(phoneId)).toDouble(), 1.0);
        // received 2000 less 100 change, no arrears, picked up by the customer
        const QStringList head = one("SELECT JEF,BDQK,RYC,RYCID FROM DANJU WHERE DJID='" + xsNo + "'").split('\t');
        QCOMPARE(head.value(0).toDouble(), 1900.0);
        QCOMPARE(head.value(1).toDouble(), 0.0);
        QCOMPARE(head.mid(2), QStringList({"客户自提", "0"}));
        QCOMPARE(one("SELECT ReJF FROM HY_JFInfo WHERE DJID='" + xsNo + "' AND ID=11").toDouble(), 1900.0);
        // the sold serials left stock
        EditLineAttrs(1, phoneId, xs.QorExGrid1, -1, "", 2);
        // With two of three sold, CS-SN2 is all that may be offered.
        QCOMPARE(attrs.ColumnItems(1, 1), QStringList{"CS-SN2"});
        attrs.close();

        // reverse the sale from the list
        xs.bsSkinSpeedButtonHostClick();
        QCOMPARE(xs.RzPageControl1->currentIndex(), 1);
        // The row is looked up once and used again after the reversal, so this relies on the
        // reversed bill keeping its place in the list.
        const int row = listRow(xs.QorExGrid2, xsNo);
        QVERIFY(row > 0);
        QCOMPARE(xs.QorExGrid2->GetCell("HC", row), QString("红冲"));
        // Answers in place of a supervisor, so that the reversal goes on to its confirmation. It
        // is cleared at the end of the test.
        DataForm->SupervisorAuthorize = [](const QString &) { return TSupervisorAnswer{true, 1, "系统管理员"}; };
        // The two boxes are expected in the order they come: the question first, then the success
        // message.
        dialogs.expect("确定要红冲单据吗", Dialogs::IdOk);
        dialogs.expect("单据红冲成功", Dialogs::IdOk);
        xs.QorExGrid2SelectCell(xs.QorExGrid2->IndexOfColName("HC"), row);
        QCOMPARE(xs.QorExGrid2->GetCell("HC", row), QString("已红冲"));
        QCOMPARE(xs.QorExGrid2->GetCell("Enabled", row), QString("0"));
        QCOMPARE(one(QString("SELECT KC FROM ML_CKKC WHERE ML_ID=%1 AND CKID=1").arg(phoneId)).toDouble(), 3.0);
        // a reversed bill refuses a second reversal with a tip
        tips.clear();
        // No dialog is expected for this second try. The refusal comes as a tip, before any
        // question is asked.
        xs.QorExGrid2SelectCell(xs.QorExGrid2->IndexOfColName("HC"), row);
        QCOMPARE(tips, QStringList{"单据已红冲"});

        // its quick view: red lines, no print
        xs.QorExGrid2SelectCell(xs.QorExGrid2->IndexOfColName("MX"), row);
        QCOMPARE(xs.RzPageControl1->currentIndex(), 2);
        QVERIFY(xs.ViewFrame);
        QCOMPARE(xs.ViewFrame->LabelDJID->text(), "单据号:" + xsNo);
        QVERIFY(!xs.ViewFrame->bsSkinSpeedButton11->isEnabled());
        // The view of a reversed bill still shows the serials that were sold, though they are back
        // in stock.
        QCOMPARE(xs.ViewFrame->QorExGrid1->GetCell("QT", 1), QString("CS-SN1,CS-SN3,1"));
        QVERIFY(dialogs.allUsed());
        DataForm->SupervisorAuthorize = {};
    }

    // Each line of 5 would pass alone against a stock of 8; only their sum of 10 is too much. The
    // test fails if the check looks at the lines one at a time.
    void stockCheckCountsLinesOfOneItemTogether()
    {
        DialogScript dialogs;
        ShopOptions.SetNegativeStockAllowed(false);
        // Later tests rely on negative stock being allowed, so the guard restores it even when a
        // check ends the test early.
        auto restore = qScopeGuard([] { ShopOptions.SetNegativeStockAllowed(true); });
        const TGoods shoes = testGoods(13, "6902000000028", "运动鞋", "跑步款", "双", 399); // 8 in stock
        TXSDForm xs;
        xs.show();
        TradeEdits::TakeItem(xs.QorLabeledWLDW, "晨光超市", 10);
        TradeEdits::TakeItem(xs.QorLabeledYWY, "王小明", 3);
        Flags().SerialNumbersOn = false;
        xs.AttrKind = 0;
        addLine(xs, 1, shoes, "5", "399");
        addLine(xs, 2, shoes, "5", "399");
        // Paid in full, so that the arrears question does not come up and the stock message is the
        // only box.
        xs.QorLabeledSSJE->setText(xs.QorLabeledYSJE->text());
        dialogs.expect("货品【运动鞋:跑步款/双】库存不足，单据不能保存！", Dialogs::IdOk);
        xs.SpeedButtonPOST->click();
        // Switched back before the checks, since a failing QVERIFY returns at once and would leave
        // the flag off for the next tests.
        Flags().SerialNumbersOn = true;
        QVERIFY(dialogs.allUsed());
        // A refused bill stays open for correction: the post button still works and no number was
        // given. The first delivery of the next test getting 00002 confirms that no XS number was
        // used up.
        QVERIFY(xs.SpeedButtonPOST->isEnabled());
        QVERIFY(xs.LabelDJH->text().isEmpty());
    }

    // An order of 10 is delivered as 6 and 4, which completes it; reversing the 4 reopens it. A
    // delivery of 3 then leaves it open at 9, and a last one has its write-back refused. YFSL in
    // ZC_DH is the delivered quantity, and DDBH in the order's DANJU row is its state.
    void orderDeliveredInTwoStepsAndReopened()
    {
        DialogScript dialogs;
        dialogs.always("本单有欠款", Dialogs::IdOk);
        Flags().SerialNumbersOn = false;
        auto restore = qScopeGuard([] { Flags().SerialNumbersOn = true; });
        TXSDDForm xd;
        startOrder(xd, 199);
        xd.QorExGrid1->SetCell("SL", 1, "10");
        xd.QorExGrid1->FocusCell(xd.QorExGrid1->IndexOfColName("SL"), 1);
        xd.QorExGrid1->CalcLine(xd.QorExGrid1->Col(), false);
        xd.OrderTotals();
        xd.QorLabeledSSJE->setText("100");
        xd.SpeedButtonPOST->click();
        const QString xdNo = "XD" + today() + "00001";
        QCOMPARE(xd.LabelDJH->text(), "单据编号:" + xdNo);
        // 10 x 199 gives the order amount of 1990, and the 100 entered as received is stored
        // beside it.
        QCOMPARE(one("SELECT DDBH,DHJE,JEF FROM DANJU WHERE DJID='" + xdNo + "'"), QString("执行中\t1990\t100"));
        const double stockBefore = one("SELECT KC FROM ML_CKKC WHERE ML_ID=11 AND CKID=1").toDouble();

        // The steps of a clerk: refresh the list, open the order, enter the quantity to deliver,
        // go on to the delivery page, pay in full and post. The list is queried anew on each call
        // because the row and its state may have changed since the last delivery.
        auto deliver = [&](const QString &qty) {
            xd.RzPageControl1->setCurrentIndex(1);
            xd.QueryDocumentList();
            const int row = listRow(xd.QorExGrid2, xdNo);
            QVERIFY(row > 0);
            xd.QorExGrid2SelectCell(xd.QorExGrid2->IndexOfColName("MX"), row);
            QCOMPARE(xd.RzPageControl1->currentIndex(), 2);
            QCOMPARE(xd.QorExGrid2->GetCell("DDBH", row) + "|" + xd.QorExGrid2->GetCell("Enabled", row),
                     QString("执行中|1"));
            QVERIFY(xd.bsSkinSpeedButton1->isEnabled());
            xd.QorExGrid3->SetCell("XFSL", 1, qty);
            xd.bsSkinSpeedButton1Click();
            QCOMPARE(xd.RzPageControl1->currentIndex(), 3);
            QCOMPARE(xd.QorExGrid4->GetCell("SL", 1), qty);
            QCOMPARE(xd.QorExGrid4->GetCell("IsZ", 1), QString("1"));
            xd.QorLabeledSSJEG->setText(xd.QorLabeledYSJEG->text());
            xd.SpeedButtonPOSTGClick();
            QVERIFY(!xd.SpeedButtonPOSTG->isEnabled());
        };
        deliver("6");
        const QString first = "XS" + today() + "00002";
        QCOMPARE(xd.LabelDJHG->text(), "单据编号:" + first);
        QCOMPARE(one("SELECT YFSL FROM ZC_DH WHERE DJID='" + xdNo + "'").toDouble(), 6.0);
        QCOMPARE(one("SELECT DDBH FROM DANJU WHERE DJID='" + xdNo + "'"), QString("执行中"));
        // DDBH has two uses: on an order it holds the state, on a sales bill made from an order it
        // holds that order's number. This link is what the reversal goes by.
        QCOMPARE(one("SELECT DDBH FROM DANJU WHERE DJID='" + first + "'"), xdNo);
        deliver("4");
        const QString second = "XS" + today() + "00003";
        QCOMPARE(xd.LabelDJHG->text(), "单据编号:" + second);
        QCOMPARE(one("SELECT YFSL FROM ZC_DH WHERE DJID='" + xdNo + "'").toDouble(), 10.0);
        QCOMPARE(one("SELECT DDBH FROM DANJU WHERE DJID='" + xdNo + "'"), QString("已完成"));
        // Only the deliveries move stock, 6 and 4 together, and not the saving of the order
        // itself.
        QCOMPARE(one("SELECT KC FROM ML_CKKC WHERE ML_ID=11 AND CKID=1").toDouble(), stockBefore - 10);
        // an order with enabled deliveries cannot be reversed
        xd.RzPageControl1->setCurrentIndex(1);
        xd.QueryDocumentList();
        // The refusal is the only box expected here, so the order must be turned down before the
        // usual question whether to reverse.
        dialogs.expect("须先红冲已生成的销售单,才能红冲本单!", Dialogs::IdOk);
        xd.QorExGrid2SelectCell(xd.QorExGrid2->IndexOfColName("HC"), listRow(xd.QorExGrid2, xdNo));

        // reversing the second delivery reopens the order
        TXSDForm xs;
        xs.show();
        xs.bsSkinSpeedButtonHostClick();
        xs.QueryDocumentList();
        // The delivery is an ordinary sales bill and is reversed from the sales form's list, not
        // from the order form.
        const int row = listRow(xs.QorExGrid2, second);
        QVERIFY(row > 0);
        QCOMPARE(xs.QorExGrid2->GetCell("DDBH", row), xdNo);
        DataForm->SupervisorAuthorize = [](const QString &) { return TSupervisorAnswer{true, 1, "系统管理员"}; };
        dialogs.expect("确定要红冲单据吗", Dialogs::IdOk);
        dialogs.expect("单据红冲成功", Dialogs::IdOk);
        xs.QorExGrid2SelectCell(xs.QorExGrid2->IndexOfColName("HC"), row);
        DataForm->SupervisorAuthorize = {};
        QCOMPARE(one("SELECT DDBH FROM DANJU WHERE DJID='" + xdNo + "'"), QString("执行中"));
        // 10 delivered less the 4 reversed leaves 6, so 4 are open again, the figure the next step
        // starts from.
        QCOMPARE(one("SELECT YFSL FROM ZC_DH WHERE DJID='" + xdNo + "'").toDouble(), 6.0);
        QVERIFY(dialogs.allUsed());

        // All that is open asked for, then lowered on the delivery page: the order stays open.
        auto lowered = [&](const QString &open, const QString &qty) {
            // The checkbox fills in all that is still open, which is compared with the expected
            // figure: 10 - 6 = 4 on the first call, 10 - 9 = 1 on the second. The quantity is then
            // lowered on the delivery page, so what counts for the order must be taken from there
            // and not from the quantity first asked for.
            xd.RzPageControl1->setCurrentIndex(1);
            xd.QueryDocumentList();
            xd.QorExGrid2SelectCell(xd.QorExGrid2->IndexOfColName("MX"), listRow(xd.QorExGrid2, xdNo));
            xd.QorCheckBox1->setChecked(true);
            xd.QorCheckBox1Click();
            QCOMPARE(xd.QorExGrid3->GetCell("XFSL", 1), open);
            xd.bsSkinSpeedButton1Click();
            xd.QorExGrid4->SetCell("SL", 1, qty);
            xd.QorExGrid4->FocusCell(xd.QorExGrid4->IndexOfColName("SL"), 1);
            xd.QorExGrid4->CalcLine(xd.QorExGrid4->Col(), false);
            xd.DeliveryTotals();
            xd.QorLabeledSSJEG->setText(xd.QorLabeledYSJEG->text());
            xd.SpeedButtonPOSTGClick();
        };
        lowered("4", "3");
        // 6 and the lowered 3 make 9. Had the 4 first asked for been counted, the order would be
        // complete.
        QCOMPARE(one("SELECT YFSL FROM ZC_DH WHERE DJID='" + xdNo + "'").toDouble(), 9.0);
        QCOMPARE(one("SELECT DDBH FROM DANJU WHERE DJID='" + xdNo + "'"), QString("执行中"));

        // A delivered-quantity batch the server refuses: the bill is kept and the user is told.
        s->servers().shop().withEngine([](tsql::Engine &e) {
            // The trigger makes every update of YFSL fail while other writes go through, so the
            // sales bill is stored and only the order's delivered quantity is not.
            e.execNative("CREATE TEMP TRIGGER refuse_yfsl BEFORE UPDATE OF YFSL ON ZC_DH BEGIN "
                         "SELECT RAISE(ABORT,'locked'); END");
        });
        dialogs.expect("单据已保存，但订单【" + xdNo + "】的已发货数量未能写入，请核对！", Dialogs::IdOk);
        lowered("1", "0.5");
        // Removed before the checks, so that a failure among them cannot leave the shop refusing
        // updates for the tests that follow.
        s->servers().shop().withEngine(
            [](tsql::Engine &e) { e.execNative("DROP TRIGGER IF EXISTS temp.refuse_yfsl"); });
        QVERIFY(dialogs.allUsed());
        QVERIFY(xd.LabelDJHG->text().startsWith("单据编号:XS"));
        // Still 9 and not 9.5: the refused write changed nothing, although the bill has its
        // number.
        QCOMPARE(one("SELECT YFSL FROM ZC_DH WHERE DJID='" + xdNo + "'").toDouble(), 9.0);
        QCOMPARE(one("SELECT DDBH FROM DANJU WHERE DJID='" + xdNo + "'"), QString("执行中"));
    }

    // Leaves the forms out and builds the packet directly, because a form that has saved disables
    // its post button and could not send the same packet again.
    void samePacketTwiceIsOneDocument()
    {
        TQorExGrid lines;
        TradeGrid::SetupDocLines(lines, true, false, {"ML_ID", "PID", "InFJ"});
        const QStringList cells{"6903000000024", "矿泉水", "550ml", "", "瓶", "1", "0.8", "100", "0.8", "0.8"};
        // The texts go in by position, starting at column 1. The goods ID is set by name, as it is
        // one of the extra columns named in the set-up call.
        for (int c = 0; c < cells.size(); ++c)
            lines.SetCells(c + 1, 1, cells[c]);
        lines.SetCell("ML_ID", 1, "15");
        DocPacket::Header h;
        h.Stem = "JH" + today();
        h.MC = "货品进货单";
        h.Date = today().toInt();
        h.WarehouseA = h.WarehouseB = 1;
        h.Partner = "广州服装厂";
        h.PartnerId = 21;
        h.Staff = "王小明";
        h.StaffId = 3;
        h.Sign = -1;
        // One bottle at 0.8 with nothing paid: line total, amount due and arrears are all the
        // same.
        h.LinesTotal = h.Receivable = h.Arrears = 0.8;
        const QString packet = DocPacket::Build(DocPacket::Layout::PurchaseBill, h, lines, "CKJ,InFJ");
        // One GUID for both posts. It is what makes the second a repeat and not a second purchase
        // of the same goods.
        const QString guid = TDataForm::NewGuid();
        QString a, b, na, nb;
        PostDocument(1, packet, guid, 79, a);
        PostDocument(1, packet, guid, 79, b);
        // The repeat must be answered as accepted, with the number of the first. A sender that
        // lost the first reply then still learns its number. The counts below show that neither
        // the header nor the line was stored twice.
        QCOMPARE(int(DocPacket::CheckReply(a, h.Stem, na)), int(DocPacket::Reply::Accepted));
        QCOMPARE(int(DocPacket::CheckReply(b, h.Stem, nb)), int(DocPacket::Reply::Accepted));
        QCOMPARE(na, nb);
        QCOMPARE(one("SELECT COUNT(*) FROM DANJU WHERE DJID='" + na + "'"), QString("1"));
        QCOMPARE(one("SELECT COUNT(*) FROM ZC_SF WHERE DJID='" + na + "'"), QString("1"));
    }

    // The same two texts make the whole round: typed, stored, searched for and shown again. Quotes
    // doubled for the SQL must not end up in the data, and the & must not cut the packet short.
    void apostrophesReadBackUnchanged()
    {
        DialogScript dialogs;
        dialogs.always("本单有欠款", Dialogs::IdOk);
        Flags().SerialNumbersOn = false;
        auto restore = qScopeGuard([] { Flags().SerialNumbersOn = true; });
        TXSDForm xs;
        xs.show();
        xs.AttrKind = 0;
        xs.QorLabeledWLDW->setText("O'Brien's Shop"); // typed, not chosen
        TradeEdits::TakeItem(xs.QorLabeledYWY, "王小明", 3);
        addLine(xs, 1, testGoods(15, "6903000000024", "矿泉水", "550ml", "瓶", 2), "3", "2");
        xs.LabeledZY->setText("Bob's order & more");
        xs.SpeedButtonPOST->click();
        QVERIFY(xs.LabelDJH->text().startsWith("单据编号:XS"));
        const QString no = xs.LabelDJH->text().mid(5);
        // The name was typed and not picked, so the bill keeps it with a customer ID of 0.
        QCOMPARE(one("SELECT RYA,RYAID,ZY FROM DANJU WHERE DJID='" + no + "'"),
                 QString("O'Brien's Shop\t0\tBob's order & more"));
        // the list finds it by a keyword holding the apostrophe, the view shows both texts
        xs.bsSkinSpeedButtonHostClick();
        xs.ImmeEdit1->SetText("O'Brien");
        xs.QueryDocumentList();
        QCOMPARE(xs.QorExGrid2->LineCount, 1);
        xs.QorExGrid2SelectCell(xs.QorExGrid2->IndexOfColName("MX"), 1);
        QCOMPARE(xs.ViewFrame->QorLabeledWLDWF->text(), QString("O'Brien's Shop"));
        QCOMPARE(xs.ViewFrame->QorLabeledZYF->text(), QString("Bob's order & more"));
        QCOMPARE(xs.ViewFrame->QorExGrid1->GetCell("ZC_MC", 1), QString("矿泉水"));
    }

    // Enters a whole bill through key events alone, so it also checks where the focus goes after
    // each key: customer, salesman, lines, and within a line from code to price.
    void keyboardOnlyThreeLineBill()
    {
        DialogScript dialogs;
        dialogs.always("本单有欠款", Dialogs::IdOk);
        FakeClock clock(Clock::now());
        Flags().SerialNumbersOn = false;
        auto restore = qScopeGuard([] { Flags().SerialNumbersOn = true; });
        TXSDForm xs;
        xs.show();
        xs.activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(&xs));
        xs.AttrKind = 0;
        // The look-ups wait for time to pass, and the clock here is a fake one that the test moves
        // itself. There are two rounds because work done in the first may start another short
        // wait.
        auto settle = [&] {
            clock.advance(20);
            QCoreApplication::processEvents();
            clock.advance(20);
            QCoreApplication::processEvents();
        };
        xs.QorLabeledWLDW->setFocus();
        QTest::keyClicks(xs.QorLabeledWLDW, "CGCS");
        settle();
        QVERIFY(xs.QorLabeledWLDW->Count() > 0);
        QTest::keyClick(xs.QorLabeledWLDW, Qt::Key_Return); // takes the first item of the drop-down
        settle();
        QCOMPARE(xs.QorLabeledWLDW->Tag(), 10);
        // The right arrow leaves the field only when the caret is at the end of the text, which is
        // the case after an item has been taken.
        QTest::keyClick(xs.QorLabeledWLDW, Qt::Key_Right); // caret at the end: on to the salesman
        QCOMPARE(QApplication::focusWidget(), xs.QorLabeledYWY);
        QTest::keyClicks(xs.QorLabeledYWY, "LL");
        settle();
        QTest::keyClick(xs.QorLabeledYWY, Qt::Key_Return);
        settle();
        QCOMPARE(xs.QorLabeledYWY->Tag(), 4);
        QTest::keyClick(xs.QorLabeledYWY, Qt::Key_Right); // on to the lines

        TQorExGrid *g = xs.QorExGrid1;
        QVERIFY(g->hasFocus() || g->isAncestorOf(QApplication::focusWidget()));
        g->FocusCell(g->IndexOfColName("ZC_ID"), 1);
        const char *codes[] = {"6903000000024", "6901234567891", "6902000000011"};
        for (int line = 1; line <= 3; ++line) {
            QCOMPARE(g->Row(), line);
            typeKeys(codes[line - 1]);
            settle();
            QVERIFY2(g->ListCount() > 0, codes[line - 1]);
            QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
            settle();
            QCOMPARE(g->GetCell("ZC_ID", line), QString(codes[line - 1]));
            // the price cell has the focus: back to the quantity, type it, Enter to the next line
            QCOMPARE(g->Col(), g->IndexOfColName("YDJ"));
            // Shift+Tab is a key of its own in Qt, Key_Backtab with the Shift modifier, so sending
            // Key_Tab would not do.
            QTest::keyClick(QApplication::focusWidget(), Qt::Key_Backtab, Qt::ShiftModifier);
            settle();
            QCOMPARE(g->Col(), g->IndexOfColName("SL"));
            typeKeys("2");
            QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
            settle();
        }
        // The last Enter moves on to a fourth line, which must stay blank and not be counted or
        // stored.
        QCOMPARE(TradeGridLines(g), 3);
        tips.clear();
        xs.SpeedButtonPOST->setFocus();
        // A push button with the focus reacts to Space, so the save too is done without the mouse.
        QTest::keyClick(xs.SpeedButtonPOST, Qt::Key_Space);
        settle();
        QVERIFY2(xs.LabelDJH->text().startsWith("单据编号:XS" + today()), qPrintable(tips.join('|')));
        const QString no = xs.LabelDJH->text().mid(5);
        QCOMPARE(one("SELECT COUNT(*) FROM ZC_SF WHERE DJID='" + no + "'"), QString("3"));
    }

private:
    // Each key to whatever has the focus at that moment (the grid hands typing to its editor).
    static void typeKeys(const QString &Text)
    {
        // The focus is asked for anew for each character, as the first one may open the editor,
        // which then has to get the rest. toLatin1 limits this to plain Latin keys, enough for
        // codes and figures.
        for (const QChar c : Text)
            QTest::keyClick(QApplication::focusWidget(), c.toLatin1());
    }

    static int TradeGridLines(TQorExGrid *g)
    {
        // Row 0 is the heading, so counting starts at 1. A line counts when its GG cell has text,
        // so goods without a size would be missed; the three used here have one.
        int n = 0;
        for (int r = 1; r < g->RowCount(); ++r)
            if (!g->GetCell("GG", r).trimmed().isEmpty())
                ++n;
        return n;
    }
};

// The class with Q_OBJECT lives in this .cpp, so the .moc include after this line has to bring in
// its generated code.
QUELBO_TEST_MAIN(TestTradeFlow)
#include "test_tradeflow.moc"
