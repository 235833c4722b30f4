// The price protection form against the demo shop: two purchases protected newest first, a
// second protection of the same quantity that takes the first one's lines (not the purchases'
// again), no stock moved, the list and view, and the refusals of the form and of the server.
#include "banbenmanage.h"
#include "clock.h"
#include "dataunit.h"
#include "demoshopsession.h"
#include "docframe.h"
#include "docpacket.h"
#include "docviewframe.h"
#include "httpcomm.h"
#include "inplaceedit.h"
#include "jgbhdunit.h"
#include "pageregistry.h"
#include "pubfunutil.h"
#include "pubvarunit.h"
#include "qorexgrid.h"
#include "qorfindedit.h"
#include "qorjcunit.h"
#include "qrdjcxb.h"
#include "rights.h"
#include "testsupport.h"
#include "textfmt.h"
#include "tmscanmsg.h"
#include "tradeedits.h"
#include "tradepages.h"
#include "tradetestutil.h"

#include "testmain.h"
#include <QLabel>
#include <QPushButton>
#include <QTabWidget>
#include <QTest>

using namespace PubVar;

namespace {
// Reads one named column of the grid from row 1 to LineCount as text with two decimals, so "6" and
// "6.0000" compare equal. A grid without lines gives an empty list, which makes a comparison check
// the number of lines as well as their values. Text that is not a number comes out as "0.00".
QStringList column(TQorExGrid *G, const char *Name)
{
    QStringList out;
    for (int r = 1; r <= G->LineCount; ++r)
        out << TextFmt::fixed(G->GetCell(QString::fromLatin1(Name), r).toDouble(), 2);
    return out;
}
} // namespace

// Drives the entry form, its list and its view, and then the server directly, checking each result
// in the grids and by SQL in the shop's tables. All tests share one shop session, and Qt Test runs
// the slots in the order they are declared, so documents posted by one test are still there for
// the next. That order matters: the empty case needs a shop without protections, and the numbers
// ending in 00001 and 00002 need no earlier protection that day. Purchases are made through the
// real purchase form, so the protected lines are the ones it saves.
class TestPriceProtection : public QObject
{
    Q_OBJECT
    std::unique_ptr<DemoShopSession> s;
    // Filled by the tip observer and never emptied by it; a test clears the list just before the
    // click whose tips it compares.
    QStringList tips;
    // The dates in the integer form that document numbers carry after their two letters, kept as
    // text for building and matching numbers.
    QString today, yesterday;

    // The first row of the result, its columns separated by tabs. A query without rows gives an
    // empty string, not an error.
    QString one(const QString &sql) { return s->shopRows(sql).value(0); }
    double stock() { return one("SELECT KC FROM ML_CKKC WHERE ML_ID=11 AND CKID=1").toDouble(); }

    // A purchase of earphones from 深圳数码批发 on Date; its number.
    QString buy(const QDate &Date, const QString &Qty, const QString &Price)
    {
        // Supplier 20 and the earphones are the same pair that enter() uses, so these purchases
        // are what its entry line can protect.
        return buyFrom(Date, Qty, Price, "深圳数码批发", 20, earphones());
    }

    // A purchase of Goods from a supplier on Date; its number.
    QString buyFrom(const QDate &Date, const QString &Qty, const QString &Price, const QString &Supplier,
                    int SupplierId, const TGoods &Goods)
    {
        // The purchase is posted without a payment, so the form asks about the debt; the script
        // answers that for as long as this function runs.
        DialogScript dialogs;
        dialogs.always("本单有欠款", Dialogs::IdOk);
        TJHDForm jh;
        jh.show();
        jh.AttrKind = 0;
        jh.QorDatePicker1->setDate(Date);
        TradeEdits::TakeItem(jh.QorLabeledWLDW, Supplier, SupplierId);
        TradeEdits::TakeItem(jh.QorLabeledYWY, "王小明", 3);
        TQorExGrid *g = jh.QorExGrid1;
        // AddGoodsLine takes no row, so row 1 is made current before the goods are added and the
        // cells of that row are written.
        g->FocusCell(g->Col(), 1);
        jh.AddGoodsLine(Goods);
        g->SetCell("SL", 1, Qty);
        g->SetCell("YDJ", 1, Price);
        g->FocusCell(g->IndexOfColName("YDJ"), 1);
        // Quantity and price were written from code, so the line and then the totals are
        // calculated by hand before posting. The price column is made current first because
        // CalcLine is given the current column.
        g->CalcLine(g->Col(), false);
        jh.Totals();
        jh.SpeedButtonPOST->click();
        // Cuts off the five characters of "单据编号:" and leaves the bare number.
        return jh.LabelDJH->text().mid(5);
    }

    // The entry line: earphones, Qty at Price, supplier 深圳数码批发.
    static void enter(TJGBHDForm &F, const QString &Qty, const QString &Price)
    {
        // The supplier is taken last, when goods, quantity and price are already in place. The
        // callers read the detail grid straight afterwards, so it has to be filled by the time
        // this returns.
        TradeEdits::TakeItem(F.QorLabeledYWY, "王小明", 3);
        F.QorExGrid1->FocusCell(1, 1);
        F.AddGoodsLine(earphones());
        F.QorExGrid1->SetCell("SL", 1, Qty);
        F.QorExGrid1->SetCell("DJ", 1, Price);
        TradeEdits::TakeItem(F.QorLabeledWLDW, "深圳数码批发", 20);
    }

private slots:
    // The session comes first because the settings below and every test work on the shop it opens.
    // The rights, accounts, flags and options are shared by all forms of the process, so they are
    // fixed here to give each test the same columns and checks.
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
        // The observer holds a pointer to this object, which is why cleanupTestCase takes it away
        // again.
        SetTipObserver([this](const QString &text, const QString &) { tips << text; });
        today = QString::number(TextFmt::dateToInt(Clock::now().date()));
        yesterday = QString::number(TextFmt::dateToInt(Clock::now().date().addDays(-1)));
    }

    // The observer goes first, so no tip raised during the teardown reaches it, and the session
    // goes last, after the print services.
    void cleanupTestCase()
    {
        SetTipObserver({});
        FreePrintServices();
        s.reset();
    }

    // The registry is shared by the whole process, so it is emptied before and after. The forms it
    // made are destroyed before the entries are cleared.
    void pageDocksWithoutLineSetUp()
    {
        PageRegistry::Clear();
        RegisterTradePages();
        const PageEntry *e = PageRegistry::Find(PageTable::Business, "价保单");
        QVERIFY(e);
        QCOMPARE(e->Form()->objectName(), QString("JGBHDForm"));
        QVERIFY(e->FirstPage);
        QVERIFY(!e->BeforeDocking);
        PageRegistry::DestroyForms();
        PageRegistry::Clear();
    }

    // Has to run before any test that buys: with no purchase to draw on, the detail grid stays
    // empty although the entry line is complete.
    void nothingBoughtNothingStored()
    {
        TJGBHDForm jb;
        jb.show();
        enter(jb, "10", "100");
        QCOMPARE(jb.QorExGrid3->LineCount, 0);
        tips.clear();
        jb.SpeedButtonPOST->click();
        QCOMPARE(tips, QStringList{"价保货品明细为空,不能保存!"});
        QVERIFY(jb.SpeedButtonPOST->isEnabled());
        QCOMPARE(one("SELECT COUNT(*) FROM DANJU WHERE DJID LIKE 'JB%'"), QString("0"));
        // the entry checks name what is missing
        jb.DelallClick();
        // With the entry emptied as well, both the goods and the details are missing, and the tip
        // about the goods is the one that comes.
        tips.clear();
        jb.SpeedButtonPOST->click();
        QCOMPARE(tips, QStringList{"请输入一个已存在的价保货品!"});
    }

    void protectedNewestFirstThenProtectedAgain()
    {
        // Two purchases at different prices and dates show both the order of use and the
        // splitting: 8 at 120 yesterday, 6 at 115 today.
        const QString older = buy(Clock::now().date().addDays(-1), "8", "120");
        const QString newer = buy(Clock::now().date(), "6", "115");
        QVERIFY2(older.startsWith("JH" + yesterday) && newer.startsWith("JH" + today), qPrintable(older + newer));
        const double before = stock();

        TJGBHDForm jb;
        jb.show();
        QCOMPARE(jb.windowTitle(), QString("价保单"));
        QVERIFY(!jb.QorLabeledYSJE->isVisible());
        enter(jb, "10", "100");
        TQorExGrid *d = jb.QorExGrid3;
        // The 10 units take all 6 of today's purchase and 4 of yesterday's 8. The differences are
        // 6 × (100 − 115) = −90 and 4 × (100 − 120) = −80.
        QCOMPARE(column(d, "SL"), QStringList({"6.00", "4.00"}));
        QCOMPARE(column(d, "CE"), QStringList({"-90.00", "-80.00"}));
        QCOMPARE(d->GetCell("DJID", 1), newer);
        jb.SpeedButtonPOST->click();
        const QString no = "JB" + today + "00001";
        QCOMPARE(jb.LabelDJH->text(), "单据编号:" + no);
        // The document's amount is the sum of the differences without the sign, 90 + 80 = 170, and
        // DHJE holds the protected quantity, 10.
        QCOMPARE(
            one("SELECT FX,CAST(YSYFJE AS INT),CAST(DHJE AS INT),ZY FROM DANJU WHERE DJID='" + no + "'").split('\t'),
            QStringList({"1", "170", "10", "【蓝牙耳机 标准版】被【深圳数码批发】进行了价保"}));
        QCOMPARE(stock(), before);
        // the saved lines, read back beside the lines they protect
        QCOMPARE(column(d, "YDDJ"), QStringList({"115.00", "120.00"}));
        QCOMPARE(column(d, "CE"), QStringList({"-90.00", "-80.00"}));
        QVERIFY(!jb.SpeedButtonPOST->isEnabled());

        // protected again: the protection lines answer for themselves, the purchases' rests are 0 and 4
        jb.DelallClick();
        enter(jb, "10", "90");
        // The quantities are the same as before, so the old price tells the source: 100 is the
        // price set by the first protection, where the purchases would show 115 and 120. The
        // differences are 6 × 10 = 60 and 4 × 10 = 40.
        QCOMPARE(column(d, "SL"), QStringList({"6.00", "4.00"}));
        QCOMPARE(column(d, "YDDJ"), QStringList({"100.00", "100.00"}));
        QCOMPARE(column(d, "CE"), QStringList({"-60.00", "-40.00"}));
        QCOMPARE(d->GetCell("DJID", 1), no);
        jb.SpeedButtonPOST->click();
        const QString second = "JB" + today + "00002";
        QCOMPARE(jb.LabelDJH->text(), "单据编号:" + second);
        QCOMPARE(column(d, "CE"), QStringList({"-60.00", "-40.00"}));
        QCOMPARE(stock(), before);

        // the list: reversal note with the amount, the view by its frame
        jb.bsSkinSpeedButtonHostClick();
        TQorExGrid *list = jb.QorExGrid2;
        // Grid rows start at 1, so 0 stands for not found.
        int row = 0;
        for (int r = 1; r <= list->LineCount; ++r)
            if (list->GetCell("DJID", r) == no)
                row = r;
        QVERIFY(row > 0);
        QCOMPARE(list->GetCell("YSYFJE", row).toDouble(), 170.0);
        // The cell handler is called directly with the MX column, which opens the document on the
        // third tab.
        jb.QorExGrid2SelectCell(list->IndexOfColName("MX"), row);
        QCOMPARE(jb.RzPageControl1->currentIndex(), 2);
        QVERIFY(qobject_cast<TJBDKJFrame *>(jb.ViewFrame));
        TQorExGrid *view = jb.ViewFrame->QorExGrid1;
        QCOMPARE(column(view, "CE"), QStringList({"-90.00", "-80.00"}));
        QVERIFY(jb.ViewFrame->bsSkinSpeedButton11->isEnabled());
        // no editor box left over the read-only lines, and the protected bills' numbers whole
        QCoreApplication::processEvents();
        // Pending events are handled first, so an editor that is hidden or removed through the
        // event loop is already gone when the boxes are looked at.
        for (TInplaceEdit *e : view->findChildren<TInplaceEdit *>())
            QVERIFY2(e->isHidden(), qPrintable(e->text()));
        QCOMPARE(view->GetCell("DJID", 1), newer);
        // The number has to fit into the column width less 4 pixels, measured with the view's own
        // font.
        QVERIFY(view->fontMetrics().horizontalAdvance(newer) <= view->ColWidths(view->IndexOfColName("DJID")) - 4);
        QVERIFY(grabNotBlank(jb.ViewFrame, "jb_view"));

        // the second protection reversed: its note names the protected amount, and the first
        // protection's lines are protectable again
        jb.ViewFrame->ButtonReturn->click();
        QCOMPARE(jb.RzPageControl1->currentIndex(), 1);
        const int row2 = [&] {
            for (int r = 1; r <= list->LineCount; ++r)
                if (list->GetCell("DJID", r) == second)
                    return r;
            return 0;
        }();
        QVERIFY(row2 > 0);
        DialogScript dialogs;
        // Reversing asks for a supervisor; the hook answers yes at once. The guard takes the hook
        // away even when a failed check leaves the test early, so it cannot leak into later tests.
        DataForm->SupervisorAuthorize = [](const QString &) { return TSupervisorAnswer{true, 1, "系统管理员"}; };
        auto restore = qScopeGuard([] { DataForm->SupervisorAuthorize = {}; });
        dialogs.expect("确定要红冲单据吗", Dialogs::IdOk);
        dialogs.expect("单据红冲成功", Dialogs::IdOk);
        jb.QorExGrid2SelectCell(list->IndexOfColName("HC"), row2);
        QVERIFY(dialogs.allUsed());
        QCOMPARE(list->GetCell("HC", row2), QString("已红冲"));
        // The amount in the work log is that of the second protection, 60 + 40 = 100.
        QVERIFY2(one("SELECT Txt FROM WorkLog WHERE Txt LIKE '%" + second + "%'").endsWith("，发生额:100"),
                 qPrintable(one("SELECT Txt FROM WorkLog WHERE Txt LIKE '%" + second + "%'")));
        jb.DelallClick();
        enter(jb, "10", "95");
        // Old prices of 100 show that the lines come from the first protection again, with their
        // full 6 and 4. This entry is not posted.
        QCOMPARE(column(d, "YDDJ"), QStringList({"100.00", "100.00"}));
        QCOMPARE(column(d, "SL"), QStringList({"6.00", "4.00"}));
        QCOMPARE(stock(), before);
    }

    // By the keyboard, as a clerk enters it: the supplier by pinyin, the goods by its pinyin from the
    // list or by the scanner, the caret then in 价保数量, Enter to 价保后单价. Both save the same lines.
    void typedLineSaves_data()
    {
        QTest::addColumn<bool>("scanned");
        QTest::addColumn<bool>("clicked"); // the quantity and price cells clicked rather than reached by the keys
        QTest::newRow("picked by pinyin") << false << false;
        QTest::newRow("scanned") << true << false;
        QTest::newRow("picked by pinyin, cells clicked") << false << true;
        QTest::newRow("scanned, cells clicked") << true << true;
    }

    void typedLineSaves()
    {
        QFETCH(bool, scanned);
        QFETCH(bool, clicked);
        const TGoods shoes = testGoods(13, "6902000000028", "运动鞋", "跑步款", "双", 399);
        // Every data row buys its own 8 pairs. The newest purchase is used first, so the 5
        // protected pairs fit into this one whatever earlier rows left behind, and the saved line
        // can be traced to this number.
        const QString jh = buyFrom(Clock::now().date(), "8", "200", "广州服装厂", 21, shoes);
        QVERIFY(jh.startsWith("JH"));
        // The gaps between keys are made by this clock rather than by waiting, so the typing speed
        // is exact: 8 for the scanner and 150 for a clerk.
        FakeClock clock(Clock::now());
        FormScanner scan;
        const auto keys = [&clock](const QString &Text, int Gap) {
            for (const QChar c : Text) {
                // The focus widget is asked for anew at each character, because a key may move the
                // focus or open an editor that must get the next one.
                QTest::keyClick(QApplication::focusWidget(), c.toLatin1());
                clock.advance(Gap);
                QCoreApplication::processEvents();
            }
        };
        const auto key = [&clock](Qt::Key K) {
            QTest::keyClick(QApplication::focusWidget(), K);
            // The clock moves on in three steps with events handled after each, so work that waits
            // for time to pass gets its turn before the next key.
            for (int i = 0; i < 3; ++i) {
                clock.advance(60);
                QCoreApplication::processEvents();
            }
        };
        TJGBHDForm jb;
        jb.resize(1280, 760);
        jb.show();
        jb.activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(&jb));
        QTest::mouseClick(jb.QorLabeledWLDW, Qt::LeftButton);
        keys("gzfzc", 150);
        key(Qt::Key_Return);
        QCOMPARE(jb.QorLabeledWLDW->Tag(), 21);
        TradeEdits::TakeItem(jb.QorLabeledYWY, "王小明", 3);
        TQorExGrid *g = jb.QorExGrid1;
        const QRect code = g->CellRect(g->IndexOfColName("ZC_ID"), 1);
        QTest::mouseClick(g->viewport(), Qt::LeftButton, {}, code.center());
        if (scanned) {
            keys("6902000000028", 8);
            key(Qt::Key_Return);
        } else {
            // The first Enter brings up the list of matches and the second takes the current one;
            // a scanned code needs only one.
            keys("ydx", 150);
            key(Qt::Key_Return);
            QVERIFY(g->ListCount() > 0);
            key(Qt::Key_Return);
        }
        QCOMPARE(g->GetCell("ML_ID", 1), QString("13"));
        const auto clickCell = [g](const char *Col) {
            const QRect r = g->CellRect(g->IndexOfColName(Col), 1);
            // A mouse event sent by QTest goes to the widget named, not to what lies on top. If an
            // editor covers the cell, the click is sent to it with the point converted to its
            // coordinates.
            QWidget *on = g->viewport()->childAt(r.center());
            if (on)
                QTest::mouseClick(on, Qt::LeftButton, {}, on->mapFrom(g->viewport(), r.center()));
            else
                QTest::mouseClick(g->viewport(), Qt::LeftButton, {}, r.center());
            QCoreApplication::processEvents();
        };
        if (clicked)
            clickCell("SL");
        // Without a click, the caret must have come to the quantity by itself once the goods were
        // taken.
        QCOMPARE(g->Col(), g->IndexOfColName("SL"));
        keys("5", 150);
        if (clicked)
            clickCell("DJ");
        else
            key(Qt::Key_Return);
        QCOMPARE(g->Col(), g->IndexOfColName("DJ"));
        keys("160", 150);
        key(Qt::Key_Return);
        QCOMPARE(g->GetCell("SL", 1), QString("5"));
        QCOMPARE(g->GetCell("DJ", 1), QString("160"));
        // 5 × (160 − 200) = −200, on one line since the purchase of 8 covers it.
        QCOMPARE(column(jb.QorExGrid3, "CE"), QStringList{"-200.00"});
        tips.clear();
        QTest::mouseClick(jb.SpeedButtonPOST, Qt::LeftButton);
        QVERIFY2(jb.LabelDJH->text().startsWith("单据编号:JB"), qPrintable(tips.join('|')));
        const QString no = jb.LabelDJH->text().mid(5);
        QCOMPARE(s->shopRows("SELECT ML_ID,SL,DJ FROM ZC_SF WHERE DJID='" + no + "'"), QStringList{"13\t5\t160"});
        // the saved line protects the purchase
        QCOMPARE(one("SELECT B.DJID FROM ZC_SF A INNER JOIN ZC_SF B ON A.IDF=B.ID WHERE A.DJID='" + no + "'"), jh);
        QCOMPARE(one("SELECT FX,YSYFJE,RYAID FROM DANJU WHERE DJID='" + no + "'"), QString("1\t200\t21"));
    }

    // The server takes a protection line only for an enabled purchase line of the same goods
    // from the document's supplier, and no more than its unprotected rest.
    void serverRefusesForeignLines()
    {
        const QString jh = buy(Clock::now().date(), "2", "130");
        const QString line = one("SELECT ID FROM ZC_SF WHERE DJID='" + jh + "'");
        // Builds the packet by hand and posts it past the form's own checks, so the answer is the
        // server's. Gives the new document number if accepted, otherwise the reply without its
        // first 8 characters. Each call has a new GUID, so the posts are separate requests.
        const auto post = [&](int Supplier, const QString &Qty) {
            DocPacket::Header h = DocPacket::SessionHeader("JB" + today, "货品价保单", "x", today.toInt());
            h.Partner = "p";
            h.PartnerId = Supplier;
            // 5.00 off each unit protected
            h.Receivable = 5 * Qty.toDouble();
            h.OrderAmount = Qty.toDouble();
            const QString packet = DocPacket::Prologue() + DocPacket::HeaderRecord(DocPacket::Layout::Protection, h) +
                                   "<REC><EDITFS>E</EDITFS><ZC_ID>x</ZC_ID><ZC_MC>蓝牙耳机</ZC_MC><GG>标准版</GG>"
                                   "<DW>副</DW><SL>" +
                                   Qty + "</SL><YDDJ>130</YDDJ><DJ>125</DJ><ML_ID>11</ML_ID><IDF>" + line +
                                   "</IDF><RQF>" + today + "</RQF></REC></root>";
            QString reply;
            PostDocument(0, packet, TDataForm::NewGuid(), 70, reply);
            QString number;
            return DocPacket::CheckReply(reply, "JB" + today, number) == DocPacket::Reply::Accepted ? number
                                                                                                    : reply.mid(8);
        };
        // Earlier tests have stored protections, so the refusals are checked against this count
        // rather than against 0.
        const QString count = one("SELECT COUNT(*) FROM DANJU WHERE DJID LIKE 'JB%'");
        QCOMPARE(post(10, "1"), QString("错误:价保的原进货明细不存在或不属于该供应商")); // another supplier
        QCOMPARE(post(20, "3"), QString("错误:价保数量超出原进货明细可价保的数量"));     // beyond the rest
        QCOMPARE(one("SELECT COUNT(*) FROM DANJU WHERE DJID LIKE 'JB%'"), count);
        // The purchase was of 2, so 3 is refused and exactly 2 is accepted: the limit itself is
        // allowed.
        QVERIFY(post(20, "2").startsWith("JB" + today));
    }
};

// The class with Q_OBJECT stands in this source file, so its moc output is included here after it.
QUELBO_TEST_MAIN(TestPriceProtection)
#include "test_priceprotection.moc"
