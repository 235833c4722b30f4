// The return forms on the document frame against the demo shop: a sales return priced as the
// customer bought, with the member card scanned and the points taken back; a purchase return on
// credit; the customer's related sales; the return views chosen by prefix, printed and reversed.
#include "../reports/reportstestutil.h"
#include "banbenmanage.h"
#include "bandreport.h"
#include "clock.h"
#include "dataunit.h"
#include "demoshopsession.h"
#include "docframe.h"
#include "docviewframe.h"
#include "gridformat.h"
#include "gridrows.h"
#include "httpcomm.h"
#include "inplaceedit.h"
#include "pageregistry.h"
#include "pubfunutil.h"
#include "pubvarunit.h"
#include "qorexgrid.h"
#include "qorfindedit.h"
#include "qrdjcxb.h"
#include "rights.h"
#include "sockettask.h"
#include "testsupport.h"
#include "textfmt.h"
#include "tradeedits.h"
#include "tradepages.h"
#include "tradesteps.h"
#include "tradetestutil.h"

#include "testmain.h"
#include <QLabel>
#include <QPushButton>
#include <QTabWidget>
#include <QTest>

using namespace PubVar;

// Runs sales and purchase returns through the real forms and checks each step twice: on the form,
// and in the shop's database by SQL. One demo shop session serves the whole class, so documents,
// stock and running numbers carry over between tests. Qt Test runs the slots in the order they are
// declared, and the numbers ending in 00001 hold only because those tests save the first TH and
// the first FH document of the day. Tips reach the tests through an observer, message boxes
// through a DialogScript that is told the expected texts before the click that raises them.
class TestReturnForms : public QObject
{
    Q_OBJECT
    std::unique_ptr<DemoShopSession> s;
    // Grows for the whole run, so a test clears it just before the click whose tips it compares;
    // otherwise tips of earlier steps would be in the list too.
    QStringList tips;

    // Only the first row comes back, its columns parted by tabs, which is why callers split it on
    // a tab. A query that finds nothing gives an empty string, and that reads as 0 once turned
    // into a number.
    QString one(const QString &sql) { return s->shopRows(sql).value(0); }
    double stock(int Goods)
    {
        // CKID=1 is the warehouse that initTestCase makes the default, so the bills saved here
        // move this figure.
        return one(QString("SELECT KC FROM ML_CKKC WHERE ML_ID=%1 AND CKID=1").arg(Goods)).toDouble();
    }

    // Quantity and price typed into line Row, the line and the totals recalculated.
    static void typeLine(TDocFrameForm &F, int Row, const QString &Qty, const QString &Price)
    {
        // SetCell puts the values straight into the grid, so the recalculation is asked for by
        // hand: the focus goes to the price cell, CalcLine works from that column, and Totals then
        // carries the line into the header fields. An empty Price leaves the price that
        // AddGoodsLine chose, which the sale to a member relies on.
        TQorExGrid *g = F.QorExGrid1;
        g->SetCell("SL", Row, Qty);
        if (!Price.isEmpty())
            g->SetCell("YDJ", Row, Price);
        g->FocusCell(g->IndexOfColName("YDJ"), Row);
        g->CalcLine(g->Col(), false);
        F.Totals();
    }

    // A sales bill of Qty earphones to 张三 (member level price), paid in full; its number.
    QString sellToZhangSan(const QString &Qty)
    {
        // The amount received is copied from the amount due, so the bill has no arrears and raises
        // no question that the caller's dialog script would have to answer. The label reads 单据编号:
        // followed by the number; mid(5) drops those four characters and the colon.
        TXSDForm xs;
        xs.show();
        xs.AttrKind = 0;
        TradeEdits::TakeItem(xs.QorLabeledWLDW, "张三", 11);
        TradeEdits::TakeItem(xs.QorLabeledYWY, "王小明", 3);
        xs.QorExGrid1->FocusCell(1, 1);
        xs.AddGoodsLine(earphones());
        typeLine(xs, 1, Qty, QString());
        xs.QorLabeledSSJE->setText(xs.QorLabeledYSJE->text());
        xs.SpeedButtonPOST->click();
        return xs.LabelDJH->text().mid(5);
    }

private slots:
    // The globals set here are what the later figures rest on: a points rate of 1 turns 180 into
    // 180 points, and with serial numbers off a line needs no further entry before it is saved.
    void initTestCase()
    {
        s = std::make_unique<DemoShopSession>();
        QVERIFY2(s->ok(), qPrintable(s->error()));
        DataForm->DefaultWarehouseId = 1;
        DataForm->UserName = QStringLiteral("系统管理员");
        RightsKind = "2";
        AccountList() = {{"现金", 1}, {"建设银行", 2}};
        PointsRate = 1;
        Flags().SerialNumbersOn = false;
        Flags().LineAttrColumn = 0;
        ShopOptions.SetOptionText(QString());
        SetTipObserver([this](const QString &text, const QString &) { tips << text; });
    }

    void cleanupTestCase()
    {
        // The print hook and the tip observer are lambdas holding references into the tests, so
        // both are dropped before the session goes. The session is released last because the forms
        // and services work against it.
        TBandReport::PrintHook() = nullptr;
        FreePrintServices();
        SetTipObserver({});
        s.reset();
    }

    void returnPagesDockByCaption()
    {
        // The registry is global. It is emptied before registering, so that Find can answer only
        // with what RegisterTradePages adds, and emptied again at the end, after the forms made
        // through it are destroyed.
        PageRegistry::Clear();
        RegisterTradePages();
        for (const auto &[caption, form] :
             {std::pair{"销售退货单", "XSTHDForm"}, std::pair{"进货退货单", "JHTHDForm"}}) {
            const PageEntry *e = PageRegistry::Find(PageTable::Business, caption);
            QVERIFY2(e, caption);
            QWidget *w = e->Form();
            QCOMPARE(w->objectName(), QString(form));
            QVERIFY(e->FirstPage);
            QVERIFY(e->BeforeDocking);
            e->BeforeDocking(w);
        }
        PageRegistry::DestroyForms();
        PageRegistry::Clear();
    }

    // The rows drive what differs: directions, names and the steps each return takes.
    void rowsOfTheReturns()
    {
        // The signs are opposite for the two returns. A sales return has HeaderFX -1 and brings
        // goods in; a purchase return has 1 and sends them out. The tests below find the same
        // values in DANJU.FX, with stock up by 1 for TH and down by 2 for FH. PointsFX is -1 where
        // points are taken back and 0 where none are involved.
        const DocFrameKind &th = DocFrameKindOf("TH"), &fh = DocFrameKindOf("FH");
        QCOMPARE(th.Caption, QString("销售退货单"));
        QCOMPARE(QList<int>({th.RightNo, th.UrlFX, th.HeaderFX, th.PrintKind}), QList<int>({9, 1, -1, 11}));
        QCOMPARE(QList<int>({fh.RightNo, fh.UrlFX, fh.HeaderFX, fh.PrintKind}), QList<int>({8, -1, 1, 12}));
        QCOMPARE(th.PaperKey, QString("销售退货单列表纸张"));
        QCOMPARE(fh.CashCategory, QString("进货退货单收款"));
        QVERIFY(th.Price == DocFrameKind::LinePrice::Return && fh.Price == DocFrameKind::LinePrice::Typed);
        QCOMPARE(th.PointsFX, -1);
        QCOMPARE(fh.PointsFX, 0);
    }

    // Points are the product rounded to 6 decimals, then cut: 0.57 x 100 is 57, not the 56 of its double.
    void pointsOfAnAmount()
    {
        // The other cases show that the cut never rounds up: 1.5 x 99.9 is 149.85 and gives 149,
        // and 179.99 at rate 1 gives 179.
        struct Case {
            double rate, amount;
            int points;
        };
        for (const Case &c : {Case{0.57, 100, 57}, Case{1.5, 99.9, 149}, Case{1, 180, 180}, Case{1, 179.99, 179}}) {
            PointsRate = c.rate;
            QCOMPARE(TradeSteps::PointsOf(c.amount), c.points);
        }
        // The sales return test that follows expects 180 points for 180, so the rate must be 1
        // again.
        PointsRate = 1;
    }

    // Needs a sale first: the price of the returned line comes from what this customer paid, 189,
    // not from the list price of 199 that the last part of the test sees without a customer.
    void salesReturnPricedAsSoldWithCardAndPoints()
    {
        DialogScript dialogs;
        const QString xsNo = sellToZhangSan("2");
        QVERIFY2(xsNo.startsWith("XS" + today()), qPrintable(xsNo));
        // Read after the sale of 2, so the return of 1 must show as exactly one more.
        const double before = stock(11);

        TXSTHDForm th;
        th.show();
        th.AttrKind = 0;
        QCOMPARE(th.windowTitle(), QString("销售退货单"));
        TradeEdits::TakeItem(th.QorLabeledYWY, "王小明", 3);
        // the member card scanned outside the grid picks the customer
        th.QorLabeledZDZK->setFocus();
        // The focus decides what a scanned code means: outside the grid it is tried as a member
        // card, inside the grid, as further down, as goods. Running the form's tasks right away
        // makes the outcome ready for the checks that follow.
        th.ScanCode(nullptr, "VIP0001");
        th.Tasks->Run();
        QCOMPARE(th.QorLabeledWLDW->text(), QString("张三"));
        QCOMPARE(th.QorLabeledWLDW->Tag(), 11);
        // the returned item carries the price and discount of the sale
        th.QorExGrid1->FocusCell(1, 1);
        th.AddGoodsLine(earphones());
        QCOMPARE(th.QorExGrid1->GetCell("YDJ", 1), QString("189"));
        QCOMPARE(th.QorExGrid1->GetCell("ZKB", 1), QString("100"));
        // One item at 189 less the 9 taken off leaves 180.00 due. With 200 entered as paid, the
        // difference field changes its caption to 找回金额 and shows 20.00.
        th.QorLabeledEditYHLT->setText("9");
        QCOMPARE(th.QorLabeledYSJE->text(), QString("180.00"));
        th.QorLabeledSSJE->setText("200");
        QCOMPARE(th.QorLabeledBDQK->EditLabel()->text(), QString("找回金额"));
        QCOMPARE(th.QorLabeledBDQK->text(), QString("20.00"));
        th.SpeedButtonPOST->click();
        const QString no = "TH" + today() + "00001";
        QCOMPARE(th.LabelDJH->text(), "单据编号:" + no);
        QVERIFY(!th.SpeedButtonPOST->isEnabled());
        // The casts give whole numbers, so the row can be compared as text whatever decimals the
        // database writes. The 20 of change is not stored: the paid amount is 180 and the arrears
        // are 0.
        QCOMPARE(one("SELECT CAST(JEF AS INT),CAST(BDQK AS INT),CAST(YSYFJE AS INT),FX,MC FROM DANJU WHERE DJID='" +
                     no + "'")
                     .split('\t'),
                 QStringList({"180", "0", "180", "-1", "销售退货单"}));
        QCOMPARE(stock(11), before + 1);
        // The points row keeps a positive 180, and the -1 in FX says that they are taken away.
        QCOMPARE(one("SELECT ID,ReJF,FX,BZ FROM HY_JFInfo WHERE DJID='" + no + "'").split('\t'),
                 QStringList({"11", "180", "-1", "退货积分"}));
        // the grid shows the stored lines
        QCOMPARE(th.QorExGrid1->GetCell("ZC_MC", 1), QString("蓝牙耳机"));
        QCOMPARE(th.QorExGrid1->GetCell("SL", 1).toDouble(), 1.0);
        QVERIFY(dialogs.allUsed());

        // a goods code scanned into the grid adds a line; without a customer the list price at 100
        th.DelallClick();
        // DelallClick has emptied the form, so no customer is left to take a price from.
        th.QorExGrid1->setFocus();
        th.QorExGrid1->FocusCell(1, 1);
        th.ScanCode(nullptr, "6901234567891");
        th.Tasks->Run();
        QCOMPARE(th.QorExGrid1->GetCell("ZC_MC", 1), QString("蓝牙耳机"));
        QCOMPARE(th.QorExGrid1->GetCell("YDJ", 1), QString("199"));
        QCOMPARE(th.QorExGrid1->GetCell("ZKB", 1), QString("100"));
    }

    // Nothing is paid here, so the whole amount becomes arrears and the form has to ask before it
    // saves. On this form the amount is due to the shop, hence the caption 应收金额.
    void purchaseReturnOnCredit()
    {
        DialogScript dialogs;
        const double before = stock(11);
        TJHTHDForm fh;
        fh.show();
        fh.AttrKind = 0;
        TradeEdits::TakeItem(fh.QorLabeledWLDW, "深圳数码批发", 20);
        TradeEdits::TakeItem(fh.QorLabeledYWY, "王小明", 3);
        fh.QorExGrid1->FocusCell(1, 1);
        fh.AddGoodsLine(earphones());
        QCOMPARE(fh.QorExGrid1->GetCell("YDJ", 1), QString("0")); // the return price is typed
        // 2 x 115 gives the 230.00 checked next, and the same 230 is later found as arrears in
        // DANJU.
        typeLine(fh, 1, "2", "115");
        QCOMPARE(fh.QorLabeledYSJE->text(), QString("230.00"));
        QCOMPARE(fh.QorLabeledYSJE->EditLabel()->text(), QString("应收金额"));
        // Registered before the click, because the box comes up while the click is still being
        // handled.
        dialogs.expect("本单有欠款，【取消】返回进行修改，【确定】继续保存！", Dialogs::IdOk);
        fh.SpeedButtonPOST->click();
        QVERIFY(dialogs.allUsed());
        const QString no = "FH" + today() + "00001";
        QCOMPARE(fh.LabelDJH->text(), "单据编号:" + no);
        QCOMPARE(one("SELECT CAST(BDQK AS INT),CAST(JEF AS INT),FX,ZY FROM DANJU WHERE DJID='" + no + "'").split('\t'),
                 QStringList({"230", "0", "1", "退回【标准版】等货品给供应商【深圳数码批发】"}));
        QCOMPARE(stock(11), before - 2);
        QCOMPARE(fh.QorExGrid1->GetCell("JE", 1).toDouble(), 230.0);
    }

    // A post that finds no server says so: nothing changes on the form, and the retry posts with the
    // same GUID and stores one document.
    void badReplyKeepsTheEntryAndItsGuid()
    {
        DialogScript dialogs;
        // Both attempts to post raise the arrears question, so it gets a standing answer, while
        // the connection error is expected once.
        dialogs.always("本单有欠款", Dialogs::IdOk);
        TJHTHDForm fh;
        fh.show();
        fh.AttrKind = 0;
        TradeEdits::TakeItem(fh.QorLabeledWLDW, "深圳数码批发", 20);
        TradeEdits::TakeItem(fh.QorLabeledYWY, "王小明", 3);
        fh.QorExGrid1->FocusCell(1, 1);
        fh.AddGoodsLine(earphones());
        typeLine(fh, 1, "1", "110");
        // Taken before the first attempt: the retry must send this very value, as it is what lets
        // the server know a repeated document.
        const QString guid = fh.PGUID;
        const QString count = one("SELECT COUNT(*) FROM DANJU WHERE DJID LIKE 'FH%'");
        const QString url = ShopBaseUrl;
        const auto port = ShopServerPort;
        ShopBaseUrl = "http://127.0.0.1:1/"; // nobody answers
        ShopServerPort = 1;
        dialogs.expect("无法连接Quelbo服务器", Dialogs::IdOk);
        fh.SpeedButtonPOST->click();
        // The address is put back before the first check, because a failing QVERIFY leaves the
        // function at once and later tests would then find no server.
        ShopBaseUrl = url;
        ShopServerPort = port;
        QVERIFY2(dialogs.allUsed(), qPrintable(dialogs.seen().join(" / ") + " " + fh.LabelDJH->text()));
        QVERIFY(fh.SpeedButtonPOST->isEnabled());
        QVERIFY(fh.LabelDJH->text().isEmpty());
        QCOMPARE(fh.PGUID, guid);
        QCOMPARE(one("SELECT COUNT(*) FROM DANJU WHERE DJID LIKE 'FH%'"), count);
        fh.SpeedButtonPOST->click();
        QVERIFY(fh.LabelDJH->text().startsWith("单据编号:FH"));
        QCOMPARE(one("SELECT COUNT(*) FROM DANJU WHERE PGUID='" + guid + "'"), QString("1"));
        // Once a post is accepted the form must move to a new GUID, or its next document would be
        // sent under the identity of this one.
        QVERIFY(fh.PGUID != guid);
    }

    // Goes through three states of the customer field in turn: empty, a name nobody carries, and a
    // name typed but not picked. Only the last may leave page 0.
    void relatedSalesOfTypedCustomer()
    {
        const QString xsNo = sellToZhangSan("1");
        TXSTHDForm th;
        th.show();
        QVERIFY(th.bsSkinSpeedButtonXG);
        QCOMPARE(th.bsSkinSpeedButtonXG->text(), QString("查看相关销售单"));

        tips.clear();
        th.bsSkinSpeedButtonXG->click();
        QCOMPARE(tips, QStringList{"还未输入客户,不能查看相关销售单据!"});

        // a quoted name finds nobody and changes nothing
        const QString tables = one("SELECT COUNT(*) FROM ML_CK");
        tips.clear();
        th.QorLabeledWLDW->setText("O'Neil'); DROP TABLE ML_CK;--");
        th.bsSkinSpeedButtonXG->click();
        QCOMPARE(tips, QStringList{"输入客户目前还没有相关销售单据!"});
        QCOMPARE(th.RzPageControl1->currentIndex(), 0);
        QCOMPARE(one("SELECT COUNT(*) FROM ML_CK"), tables);

        // a typed name that a customer carries becomes the picked customer
        th.QorLabeledWLDW->setText("张三");
        th.bsSkinSpeedButtonXG->click();
        QCOMPARE(th.QorLabeledWLDW->Tag(), 11);
        QCOMPARE(th.RzPageControl1->currentIndex(), 3);
        QCOMPARE(th.Label2->text(), QString("相关销售单列表 - 张三"));
        // listRow gives a positive row when the number is in the list. The row is kept, as both
        // the cell check and the opening of the view use it.
        const int row = listRow(th.QorExGrid4, xsNo);
        QVERIFY(row > 0);
        for (int r = 1; r <= th.QorExGrid4->LineCount; ++r)
            QVERIFY(th.QorExGrid4->GetCell("DJID", r).startsWith("XS"));
        QCOMPARE(th.QorExGrid4->GetCell("MX", row), QString("单据"));
        // its view is the sales bill's, and goes back to the related list
        th.QorExGrid4SelectCell(th.QorExGrid4->IndexOfColName("MX"), row);
        QCOMPARE(th.RzPageControl1->currentIndex(), 4);
        QVERIFY(qobject_cast<TXSDKJFrame *>(th.ViewFrame));
        QCOMPARE(th.ViewFrame->LabelDJID->text(), "单据号:" + xsNo);
        // The way back depends on where the view was opened: from the related sales on page 3 it
        // returns there, while a view opened from the form's own list returns to page 1.
        th.ViewFrame->ButtonReturn->click();
        QCOMPARE(th.RzPageControl1->currentIndex(), 3);
    }

    // The number's first two letters choose the frame class. A prefix without a view, such as QC,
    // gives null, so callers must test the result. Each frame is held by a unique_ptr and deleted
    // before its host, which by Qt's rules also takes it off the host's child list, so it is not
    // deleted twice.
    void viewFramesByPrefix()
    {
        QWidget host;
        struct Case {
            const char *number;
            const char *frame;
        };
        for (const Case &c : {Case{"XS2024120100001", "XSDKJFrame"}, Case{"JH2024120100001", "JHDKJFrame"},
                              Case{"TH2024120100001", "XSTHDKJFrame"}, Case{"FH2024120100001", "JHTHDKJFrame"}}) {
            std::unique_ptr<TDocViewFrame> f(NewViewFrame(c.number, &host));
            QVERIFY2(f, c.number);
            QCOMPARE(f->objectName(), QString(c.frame));
        }
        QVERIFY(!NewViewFrame("QC0001000000001", &host));
        std::unique_ptr<TDocViewFrame> fh(NewViewFrame("FH2024120100001", &host));
        QCOMPARE(fh->Label7->text(), QString("进货退货单"));
        QCOMPARE(fh->QorLabeledYSYFF->EditLabel()->text(), QString("应收金额"));
        QVERIFY(!fh->QorLabeledSHR);
    }

    // What a read-only grid shows in a cell (numbers formatted as painted; money drawn in ledger
    // digits has its two cent places always).
    static QString shown(TQorExGrid *G, const char *Col, int Row)
    {
        // GetCell gives the stored text, which may lack the decimals the user sees. A currency
        // column with ledger digits on is therefore written with two places, 100 as 100.00, and
        // other columns go through the grid's own mask.
        const TGridCol *col = G->ColByName(QString::fromLatin1(Col));
        const QString text = G->GetCell(QString::fromLatin1(Col), Row);
        if (col->ControlType() == ctCurrency && G->NumSwitches().ledgerDigits)
            return QString::number(GridFormat::readNumber(text), 'f', 2);
        return GridFormat::formatCellValue(text, GridFormat::maskFor(*col, G->NumSwitches()));
    }
    // No editor box drawn over the rows of a read-only view.
    static bool noEditorShown(TDocViewFrame *F)
    {
        // shown on a page not in front yet counts too: it appears with the page
        for (TInplaceEdit *e : F->QorExGrid1->findChildren<TInplaceEdit *>())
            if (!e->isHidden())
                return false;
        return true;
    }

    // A return of 100 at 90 % paid 90: the view shows and prints the four figures with two
    // decimals; reversed it shows red, prints no more and draws no editor over its lines.
    void returnViewPrintsThenShowsReversed()
    {
        // The document is a line of 100 with 90 % on the whole bill, so 100.00 stays the total of
        // the lines, 10.00 is the discount, and 90.00 is both due and paid. Paying in full keeps
        // the arrears question away.
        DialogScript dialogs;
        TXSTHDForm th;
        th.show();
        th.AttrKind = 0;
        TradeEdits::TakeItem(th.QorLabeledYWY, "王小明", 3);
        th.QorLabeledWLDW->setText("散客");
        th.QorExGrid1->FocusCell(1, 1);
        th.AddGoodsLine(testGoods(15, "6903000000024", "矿泉水", "550ml", "瓶", 0));
        typeLine(th, 1, "1", "100");
        th.QorLabeledZDZK->setText("90");
        th.QorLabeledSSJE->setText("90");
        th.SpeedButtonPOST->click();
        const QString no = th.LabelDJH->text().mid(5);
        QVERIFY2(no.startsWith("TH" + today()), qPrintable(th.LabelDJH->text()));

        th.bsSkinSpeedButtonHostClick();
        QCOMPARE(th.RzPageControl1->currentIndex(), 1);
        const int row = listRow(th.QorExGrid2, no);
        QVERIFY(row > 0);
        QCOMPARE(th.QorExGrid2->GetCell("ZY", row), QString("客户【散客】退回了【550ml】等货品"));
        th.QorExGrid2SelectCell(th.QorExGrid2->IndexOfColName("MX"), row);
        QCOMPARE(th.RzPageControl1->currentIndex(), 2);
        QVERIFY(qobject_cast<TXSTHDKJFrame *>(th.ViewFrame));
        // The list and the lines show the amount before the discount; only the two header fields
        // of the view show the 90.00.
        QCOMPARE(shown(th.QorExGrid2, "JE", row), QString("100.00"));
        QCOMPARE(th.ViewFrame->QorLabeledYSYFF->text(), QString("90.00"));
        QCOMPARE(th.ViewFrame->QorLabeledSSJEF->text(), QString("90.00"));
        QCOMPARE(shown(th.ViewFrame->QorExGrid1, "JE", 1), QString("100.00"));
        // the footer draws its total in the same ledger digits
        QCOMPARE(th.ViewFrame->QorExGrid1->GetSumText(QStringLiteral("JE")).toDouble(), 100.0);
        QVERIFY(noEditorShown(th.ViewFrame));
        TBandReport *printed = nullptr;
        // The hook receives the report in place of the printing, so the test can prepare it and
        // read its text.
        TBandReport::PrintHook() = [&](TBandReport *r) { printed = r; };
        th.ViewFrame->bsSkinSpeedButton11->click();
        QVERIFY(printed);
        printed->Prepare();
        const QString text = renderedText(*printed);
        for (const QString &want :
             {QString("销 售 退 货 单"), QString("本单合计:100.00元 优惠:10.00元 应付:90.00元 实付:90.00元"),
              QString("客户签名:")})
            QVERIFY2(text.contains(want), qPrintable(want + " in " + text));
        QCOMPARE(printed->ReportTitle, QString("销售退货单"));
        th.ViewFrame->ButtonReturn->click();
        QCOMPARE(th.RzPageControl1->currentIndex(), 1);

        DataForm->SupervisorAuthorize = [](const QString &) { return TSupervisorAnswer{true, 1, "系统管理员"}; };
        auto restore = qScopeGuard([] { DataForm->SupervisorAuthorize = {}; });
        dialogs.expect("确定要红冲单据吗", Dialogs::IdOk);
        dialogs.expect("单据红冲成功", Dialogs::IdOk);
        th.QorExGrid2SelectCell(th.QorExGrid2->IndexOfColName("HC"), row);
        QCOMPARE(th.QorExGrid2->GetCell("HC", row), QString("已红冲"));
        // The view is opened again after the reversal, since the state of its buttons follows the
        // document as it is now.
        th.QorExGrid2SelectCell(th.QorExGrid2->IndexOfColName("MX"), row);
        QVERIFY(th.ViewFrame->Reversed);
        QVERIFY(!th.ViewFrame->bsSkinSpeedButton11->isEnabled());
        QVERIFY(!th.ViewFrame->bsSkinSpeedButton12->isEnabled());
        // Pending events are handled first, so an editor that would appear only with a delay is
        // caught. The real mouse click then tries the usual way of opening one.
        QCoreApplication::processEvents();
        QVERIFY(noEditorShown(th.ViewFrame));
        QTest::mouseClick(th.ViewFrame->QorExGrid1->viewport(), Qt::LeftButton, {},
                          th.ViewFrame->QorExGrid1->CellRect(2, 1).center());
        QVERIFY(noEditorShown(th.ViewFrame));
        QVERIFY(dialogs.allUsed());
    }
};

// The .moc include after this line is needed because the Q_OBJECT class is defined in a .cpp file.
QUELBO_TEST_MAIN(TestReturnForms)
#include "test_returnforms.moc"
