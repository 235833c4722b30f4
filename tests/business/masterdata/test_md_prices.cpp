// "销售定价" against the demo shop: level columns and their captions, only changed rows and
// existing levels saved, unsaved prices asked about, goods never created by a price save, prices
// shown whole and long names shown cut with "…", the purchase price kept over a carry-forward.
#include "clock.h"
#include "excomctrls.h"
#include "inputmmunit.h"
#include "masterfixture.h"
#include "paintedtext.h"
#include "pubfununit.h"
#include "sjglunit.h"
#include "xsdjunit.h"

#include "testmain.h"
#include <QApplication>
#include <QPushButton>
#include <QTest>
#include <QToolTip>

// Drives the price page the way a clerk would and compares three views of a price: the grid, the
// painted pixels' text and the shop's ML_ZCA rows. Edits reach the page by real mouse and key
// events or by SetCell followed by PriceEdited. SaveClick or an answered question then sends them,
// and SQL reads the result. Each test builds its own MasterFixture before any page, so the page is
// destroyed while the fixture still exists. Changes to the shop that a page should show are made
// before that page is built.
class TestMdPrices : public QObject
{
    Q_OBJECT
private slots:
    // A clerk clicks a price once and types: the typed price replaces the old one and is saved.
    void clickedPriceIsReplacedByWhatIsTyped()
    {
        MasterFixture fx;
        QVERIFY2(fx.shop.ok(), qPrintable(fx.shop.error()));
        TXSDJForm page;
        page.resize(1300, 700);
        page.show();
        page.activateWindow();
        // Keys are sent to QApplication::focusWidget(), which is null while no window of the
        // application is active, so the test has to wait here.
        QVERIFY(QTest::qWaitForWindowActive(&page));
        TQorExGrid *g = page.QorExGrid1;
        g->setFocus();
        const int row = gridRow(g, QStringLiteral("MC"), QStringLiteral("蓝牙耳机"));
        QVERIFY(row > 0);
        for (const char *col : {"DJ1", "DJ2"}) {
            const QRect r = g->CellRect(g->IndexOfColName(QLatin1String(col)), row);
            QVERIFY(g->viewport()->rect().contains(r.center()));
            // One single click has to be enough to start editing; the test neither double-clicks
            // nor selects the old text itself.
            QTest::mouseClick(g->viewport(), Qt::LeftButton, {}, r.center());
            // The keys go to whatever widget took the focus after the click. If the old price were
            // not replaced, the two digits would be added to it and the cell would not read 88.
            QTest::keyClicks(QApplication::focusWidget(), QStringLiteral("88"));
            // Return ends the edit, so that GetCell reads the grid's value and not text still held
            // by an editor.
            QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
            QCOMPARE(g->GetCell(QLatin1String(col), row).toDouble(), 88.0);
        }
        page.SaveClick();
        QCOMPARE(fx.shop.shopRows(QStringLiteral("SELECT DJ1,DJ2 FROM ML_ZCA WHERE ID=11")),
                 QStringList{QStringLiteral("88\t88")});
    }

    void levelColumnsAndChangedRowsSaved()
    {
        MasterFixture fx;
        QVERIFY2(fx.shop.ok(), qPrintable(fx.shop.error()));
        // Level 1 heads column DJ2 and level 2 heads DJ3, so each level's caption sits one column
        // number higher than its ID. The names must be in place before the page is built.
        fx.shop.shopRows(QStringLiteral("UPDATE ML_HYDJ SET MC='金卡' WHERE ID=1"));
        fx.shop.shopRows(QStringLiteral("UPDATE ML_HYDJ SET MC='白金会员' WHERE ID=2"));
        // DJ4 has no level in this shop. The value 77 is planted to show after the save that a
        // hidden column was left alone.
        fx.shop.shopRows(QStringLiteral("UPDATE ML_ZCA SET DJ4=77 WHERE ID=10"));
        TXSDJForm page;
        page.show();
        QCOMPARE(page.QorExGrid1->ColByName(QStringLiteral("DJ2"))->Caption(), QStringLiteral("金卡"));
        // The four-character level name is broken after its second character, while the
        // two-character one above stays in one piece.
        QCOMPARE(page.QorExGrid1->ColByName(QStringLiteral("DJ3"))->Caption(), QStringLiteral("白金|会员"));
        for (const char *c : {"DJ4", "DJ5", "DJ6"})
            QVERIFY(page.QorExGrid1->IsColumnHiddenByName(QLatin1String(c)));
        QCOMPARE(page.LastPriceCol, 7);

        const int row = gridRow(page.QorExGrid1, QStringLiteral("MC"), QStringLiteral("华为手机P60"));
        QVERIFY(row > 0);
        // SetCell only fills the cell; PriceEdited is called with the same row to run the page's
        // handling of a finished edit.
        page.QorExGrid1->SetCell(QStringLiteral("DJ2"), row, QStringLiteral("4700"));
        page.PriceEdited(row);
        page.QorExGrid1->SetCell(QStringLiteral("DJ1"), row + 1, QStringLiteral("abc"));
        page.PriceEdited(row + 1);
        QVERIFY(page.bsSkinSpeedButtonSave->isEnabled());
        page.SaveClick();
        QVERIFY(!page.bsSkinSpeedButtonSave->isEnabled());
        // Only DJ2 moved, to 4700. DJ1 and DJ3 still hold 4999 and 4799, and the planted 77 in DJ4
        // survived the save.
        QCOMPARE(fx.shop.shopRows(QStringLiteral("SELECT DJ1,DJ2,DJ3,DJ4 FROM ML_ZCA WHERE ID=10")),
                 QStringList{QStringLiteral("4999\t4700\t4799\t77")});
        // A price that is no number is saved as 0.
        QCOMPARE(fx.one(QStringLiteral("SELECT DJ1 FROM ML_ZCA WHERE ID=%1")
                            .arg(page.QorExGrid1->GetCell(QStringLiteral("ID"), row + 1))),
                 QStringLiteral("0"));
        // IsChange marks a row with unsaved edits. It has to be empty again after the save, or the
        // row would still count as pending.
        QVERIFY(page.QorExGrid1->GetCell(QStringLiteral("IsChange"), row).isEmpty());

        // Another category with a change pending asks first; No drops it, Yes saves it.
        DialogScript dialogs;
        page.QorExGrid1->SetCell(QStringLiteral("DJ1"), row, QStringLiteral("1"));
        page.PriceEdited(row);
        // The answer is queued before the tree selection changes, because the question is asked
        // inside that call.
        dialogs.expect(QStringLiteral("数据修改后没有保存,是否要保存?"), Dialogs::IdNo);
        page.QorTreeView1->setCurrentItem(treeNode(page.QorTreeView1, QStringLiteral("手机数码")));
        // After No the typed 1 is gone and the server still has 4999 from before.
        QCOMPARE(fx.one(QStringLiteral("SELECT DJ1 FROM ML_ZCA WHERE ID=10")), QStringLiteral("4999"));
        page.QorExGrid1->SetCell(QStringLiteral("DJ1"), 1, QStringLiteral("5100"));
        page.PriceEdited(1);
        dialogs.expect(QStringLiteral("数据修改后没有保存,是否要保存?"), Dialogs::IdYes);
        page.ThinkEditFind->setText(QStringLiteral("P60"));
        // A search refills the grid just as a category does, so it has to ask too. Yes must save
        // the 5100 before the new rows replace the edited one.
        page.ThinkEditFindEnterClick();
        QVERIFY(dialogs.allUsed());
        // The ID is read after the search, so this relies on row 1 of the search result being the
        // goods edited in row 1 of the category.
        QCOMPARE(fx.one(QStringLiteral("SELECT DJ1 FROM ML_ZCA WHERE ID=%1")
                            .arg(page.QorExGrid1->GetCell(QStringLiteral("ID"), 1))),
                 QStringLiteral("5100"));
    }

    void closingAsksAboutChangedPrices()
    {
        MasterFixture fx;
        QVERIFY2(fx.shop.ok(), qPrintable(fx.shop.error()));
        TXSDJForm page;
        page.show();
        const int row = gridRow(page.QorExGrid1, QStringLiteral("MC"), QStringLiteral("矿泉水"));
        page.QorExGrid1->SetCell(QStringLiteral("DJ1"), row, QStringLiteral("2.5"));
        page.PriceEdited(row);
        DialogScript dialogs;
        // close() asks before it returns, so the answer must already be queued.
        dialogs.expect(QStringLiteral("数据修改后没有保存,是否要保存?"), Dialogs::IdYes);
        page.close();
        QVERIFY(dialogs.allUsed());
        QCOMPARE(fx.one(QStringLiteral("SELECT DJ1 FROM ML_ZCA WHERE ID=15")), QStringLiteral("2.5"));
    }

    // A retail price of 12,345,678.90 and a member price of 99,999,999.99, read back from what the
    // grid paints, show whole (smaller when they must) or as "###", never cut to another price; a
    // 206-character name ends with "…" in its cell and the cell's tip holds it whole.
    void pricesWholeAndNamesSayTheyAreCut()
    {
        MasterFixture fx;
        QVERIFY2(fx.shop.ok(), qPrintable(fx.shop.error()));
        // The eight leading characters include a quote and a percent sign; with 198 more the name
        // reaches 206. The search below uses only the six characters before the quote.
        const QString name = QStringLiteral("超长品名测试'%") + QString(198, QChar(0x540D));
        QCOMPARE(name.size(), 206);
        fx.shop.shopRows(QStringLiteral("UPDATE ML_HYDJ SET MC='金卡' WHERE ID=1"));
        // The quote is doubled for the SQL literal only. A single arg() call inserts the name, so
        // its percent sign is not read as another place marker.
        fx.shop.shopRows(QStringLiteral("UPDATE ML_ZCA SET DJ1=12345678.9,DJ2=99999999.99,MC='%1' WHERE ID=10")
                             .arg(QString(name).replace(QLatin1Char('\''), QStringLiteral("''"))));
        TXSDJForm page;
        page.resize(1400, 500);
        page.show();
        QVERIFY(QTest::qWaitForWindowExposed(&page));
        page.ThinkEditFind->setText(QStringLiteral("超长品名测试"));
        page.ThinkEditFindEnterClick();
        TQorExGrid *g = page.QorExGrid1;
        QCOMPARE(g->GetCell(QStringLiteral("MC"), 1), name);
        // Each column lists the spellings that count as the whole price; DJ1 may be shown with or
        // without its trailing zero.
        const std::pair<const char *, QStringList> prices[] = {{"DJ1", {"12345678.90", "12345678.9"}},
                                                               {"DJ2", {"99999999.99"}}};
        // the price columns as the form designs them, the whole row in sight
        for (const auto &[col, whole] : prices)
            g->SetColWidths(g->IndexOfColName(QLatin1String(col)), 66);
        // The recording comes after the widths are set, because the cell rectangles used below
        // must match the layout that was painted.
        const std::vector<PaintedText> drawn = TextRecorder::of(g->viewport());
        for (const auto &[col, whole] : prices) {
            const QRect cell = g->CellRect(g->IndexOfColName(QLatin1String(col)), 1);
            // Proves that the narrow width took effect. In a wider column the price would fit
            // anyway and the check would show nothing.
            QCOMPARE(cell.width(), 66);
            // The helpers return an empty string when all is well and otherwise a description,
            // which becomes the failure message.
            const QString fault = numberCellFault(textInCell(drawn, cell), cell, whole);
            QVERIFY2(fault.isEmpty(), qPrintable(QStringLiteral("%1 %2").arg(QLatin1String(col), fault)));
        }
        const QRect cell = g->CellRect(g->IndexOfColName(QStringLiteral("MC")), 1);
        const QString fault = cutTextFault(textInCell(drawn, cell), cell, name);
        QVERIFY2(fault.isEmpty(), qPrintable(fault));
        // The tip is requested by a synthetic event instead of hovering, so no tooltip delay is
        // involved. It takes the same point in viewport and in screen coordinates.
        QHelpEvent help(QEvent::ToolTip, cell.center(), g->viewport()->mapToGlobal(cell.center()));
        QCoreApplication::sendEvent(g->viewport(), &help);
        const QString tip = wholeTipFault(name);
        QVERIFY2(tip.isEmpty(), qPrintable(tip));
        // Takes the tip off the screen so that it does not outlast this test.
        QToolTip::hideText();
    }

    void priceSaveNeverCreatesGoods()
    {
        MasterFixture fx;
        QVERIFY2(fx.shop.ok(), qPrintable(fx.shop.error()));
        const QString before = fx.one(QStringLiteral("SELECT COUNT(*) FROM ML_ZCA"));
        QString reply;
        // Calls the save directly, below the page, with one ID that exists and one that does not.
        // The unknown ID 99999 must neither be inserted nor let the price of ID 10 through.
        SaveTableRows(
            QString(),
            QStringLiteral("<?xml version='1.0' encoding='gb2312' ?><root><REC><ID>10</ID><DJ1>1.00</DJ1></REC>"
                           "<REC><ID>99999</ID><DJ1>2.00</DJ1></REC></root>"),
            QStringLiteral("ML_ZCA"), QStringLiteral("ID"), reply);
        TCrcDec dec;
        CheckCrcPrefix(reply.toUtf8(), dec);
        // A refusal shows either as an empty reply or as a nonzero flag after the reply's prefix
        // is decoded; both are accepted.
        QVERIFY(reply.isEmpty() || dec.Flag != 0);
        QCOMPARE(fx.one(QStringLiteral("SELECT COUNT(*) FROM ML_ZCA")), before);
        // All or nothing: the existing row is not changed either.
        QCOMPARE(fx.one(QStringLiteral("SELECT DJ1 FROM ML_ZCA WHERE ID=10")), QStringLiteral("4999"));
    }

    // A purchase at 130.00 over the opening stock at 120.00, then 数据结转 on the data page: the
    // card's 进货价 stays the last purchase's, on the price page and on the server.
    void purchasePriceKeptOverCarryForward()
    {
        MasterFixture fx;
        QVERIFY2(fx.shop.ok(), qPrintable(fx.shop.error()));
        FakeClock clock;
        // The document and its stock line share one DJID. The line takes in 10 pieces of goods 11
        // at 130, which gives the amount of 1300.
        fx.shop.shopRows(QStringLiteral(
            "INSERT INTO DANJU(DJID,MC,RQA,CKA,RYA,RYAID,FX,Enabled) VALUES('JH202412010001','货品进货单',"
            "20241201,1,'深圳数码批发',20,-1,1);INSERT INTO ZC_SF(DJID,RQ,CKID,ML_ID,SL,YDJ,ZKB,DJ,JE,CKJ,"
            "ZDZK,FX,FXF,Enabled) VALUES('JH202412010001',20241201,1,11,10,130,100,130,1300,130,1,1,1,1)"));
        const auto shown = [] {
            TXSDJForm prices;
            prices.show();
            const int row = gridRow(prices.QorExGrid1, QStringLiteral("MC"), QStringLiteral("蓝牙耳机"));
            return row > 0 ? prices.QorExGrid1->GetCell(QStringLiteral("JHJ"), row) : QStringLiteral("no row");
        };
        QCOMPARE(shown().toDouble(), 130.0);

        // The same text is typed into the password form below, so the two must be changed
        // together.
        DataForm->UserPassword = QStringLiteral("pw");
        TSJGLForm page;
        page.show();
        DialogScript d;
        // The callback works on the form while it is open and returns the result set by the form's
        // own button. The cast relies on the form with this title being a TInputMMForm.
        d.expectForm(QStringLiteral("输入密码"), [](QDialog *dlg) {
            auto *f = static_cast<TInputMMForm *>(dlg);
            f->LabeledEdit2->setText(QStringLiteral("pw"));
            f->SpeedButton1Click();
            return f->result();
        });
        d.expect(QStringLiteral("数据结转将会删除各种单据,仅保留余额部份"), Dialogs::IdOk);
        d.expect(QStringLiteral("数据结转成功"), Dialogs::IdOk);
        QTest::mouseClick(page.bsSkinSpeedButton5, Qt::LeftButton);
        QVERIFY2(d.allUsed(), qPrintable(d.seen().join(u'\n')));
        // The purchase lines are gone by now, so the 130 read below can no longer be worked out
        // from them.
        QCOMPARE(fx.one(QStringLiteral("SELECT COUNT(*) FROM ZC_SF WHERE DJID LIKE 'JH%'")), QStringLiteral("0"));

        QCOMPARE(shown().toDouble(), 130.0);
        QCOMPARE(fx.one(QStringLiteral("SELECT JHJ FROM ML_ZCA WHERE ID=11")).toDouble(), 130.0);
    }
};

// The Q_OBJECT class is defined in a .cpp, so moc's output has to be included at the end of that
// same file.
QUELBO_TEST_MAIN(TestMdPrices)
#include "test_md_prices.moc"
