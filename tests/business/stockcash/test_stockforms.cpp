// The stock document forms against the demo shop: an overflow, a transfer and a loss with its
// reversal in sequence (stock and costs as the server books them), the assembly with a new kit
// and its cost question, the transfer's refusals and its attribute lines.
#include "../reports/reportstestutil.h"
#include "bandreport.h"
#include "clock.h"
#include "dataunit.h"
#include "demoshopsession.h"
#include "dialogs.h"
#include "docviewframe.h"
#include "gridrows.h"
#include "httpcomm.h"
#include "immeedit.h"
#include "lineattrs.h"
#include "pageregistry.h"
#include "pubfunutil.h"
#include "pubvarunit.h"
#include "qorctrls.h"
#include "qorexgrid.h"
#include "qorfindedit.h"
#include "qrdjcxb.h"
#include "rights.h"
#include "sockettask.h"
#include "stockcashpages.h"
#include "stockdocform.h"
#include "stockviewframe.h"
#include "testsupport.h"
#include "textfmt.h"
#include "tradeedits.h"

#include "findlistcheck.h"
#include "testmain.h"
#include <QApplication>
#include <QLabel>
#include <QPushButton>
#include <QScopeGuard>
#include <QTabWidget>
#include <QTest>
#include <QTreeWidget>

using namespace PubVar;

namespace {
// Calls the grid's OnSelectCell handler directly, with no mouse event. The flag passed in starts
// true and the handler may clear it, so Refused becomes true when the handler keeps the cell from
// being selected. With no handler attached, Refused comes back false. The tests expect a refusal
// from cells that act as buttons, such as HC, or that open a picker.
void clickCell(TQorExGrid *G, const QString &Col, int Row, bool *Refused = nullptr)
{
    bool can = true;
    if (G->OnSelectCell)
        G->OnSelectCell(G, G->IndexOfColName(Col), Row, can);
    if (Refused)
        *Refused = !can;
}

// Each key to whatever has the focus, at a clerk's pace on the clock (faster keys are a scan).
void typeKeys(FakeClock &Clock, const QString &Text)
{
    // The focus widget is looked up again for each key, because handling the previous key may have
    // moved the focus. Some widget must have the focus here. toLatin1 limits the text to Latin-1
    // characters, enough for the initials typed below.
    for (const QChar c : Text) {
        QTest::keyClick(QApplication::focusWidget(), c.toLatin1());
        Clock.advance(150);
        QCoreApplication::processEvents();
    }
    // Three more steps of 60 ms, 180 ms in all after the last key's own 150, let work that waits
    // for a pause in typing come due. Events are processed after each step so that due work runs
    // before the clock moves on.
    for (int i = 0; i < 3; ++i) {
        Clock.advance(60);
        QCoreApplication::processEvents();
    }
}
} // namespace

// Qt Test runs the private slots in the order they are declared, and they share one shop session,
// so documents and stock carry over from slot to slot. scansAndKeywordLists needs the kit document
// from assemblyMakesANewKit and the three transfers saved before it, and fixed numbers ending in
// 00001 need their test to be the first to save that type. Moving, adding or skipping a slot that
// saves can change the figures expected later.
class TestStockForms : public QObject
{
    Q_OBJECT
    std::unique_ptr<DemoShopSession> s;
    // Collects the tip texts from every slot through the observer set in initTestCase. A check for
    // an exact list must clear it first; the failure messages join it as it stands to show what
    // the form said.
    QStringList tips;

    // First row of the result with its columns joined by tabs, which is why expected values
    // contain \t. No rows give an empty string, so a missing record shows up as a failed
    // comparison.
    QString one(const QString &sql) { return s->shopRows(sql).value(0); }
    QString stock(int Goods, int Branch)
    {
        // Returned as text, so a branch with no stock record gives an empty string and can be told
        // from a stock of "0".
        return one(QStringLiteral("SELECT KC FROM ML_CKKC WHERE ML_ID=%1 AND CKID=%2").arg(Goods).arg(Branch));
    }
    TGoods goods(int Id)
    {
        // Builds the record a goods picker would hand over, read from the shop so that it agrees
        // with the stored item. An unknown id leaves the text fields empty and ML_ID at 0.
        const QStringList f = one(QStringLiteral("SELECT PID,TM,MC,GG,DW FROM ML_ZCA WHERE ID=%1").arg(Id)).split('\t');
        TGoods g;
        g.ID = Id;
        // ML_ID takes the item's PID, its category, and not the goods id that a column of the same
        // name holds in ML_CKKC and ZC_SF.
        g.ML_ID = f.value(0).toInt();
        g.TM = f.value(1);
        g.MC = f.value(2);
        g.GG = f.value(3);
        g.DW = f.value(4);
        return g;
    }
    // Counts all rows of DANJU whatever their type or state. Taken before and after a refused
    // save, an equal count shows that no document header was stored.
    int documents() { return one(QStringLiteral("SELECT COUNT(*) FROM DANJU")).toInt(); }

private slots:
    void initTestCase()
    {
        // The session comes first because everything after it assumes a shop to talk to; if it
        // fails, Qt Test skips the test slots.
        s = std::make_unique<DemoShopSession>();
        QVERIFY2(s->ok(), qPrintable(s->error()));
        DataForm->UserName = QStringLiteral("系统管理员");
        // Branch 1 is the user's own. The forms are expected to offer it as the from-branch, and
        // the serial number dialog to search it first.
        DataForm->DefaultWarehouseId = 1;
        DataForm->DefaultWarehouseName = QStringLiteral("总店");
        RightsKind = QStringLiteral("2");
        PageRegistry::Clear();
        RegisterStockCashPages();
        FirstBizDateCache = 0;
        // Attribute columns are off for the whole run. transferSerialNumbers switches them on and
        // has to put this state back for the slots after it.
        Flags().LineAttrColumn = 0;
        SetTipObserver([this](const QString &text, const QString &) { tips << text; });
    }

    void cleanupTestCase()
    {
        // The hooks go first: the tip observer captures this, and the print hooks capture local
        // variables of tests that have ended, so neither may be called during the teardown that
        // follows. The session goes last, after the shared dialogs and registered forms that work
        // with it.
        SetTipObserver({});
        TBandReport::PrintHook() = nullptr;
        FreePrintServices();
        TSeleSPLBForm::Destroy();
        TInputXLHDengForm::Destroy();
        PageRegistry::DestroyForms();
        PageRegistry::Clear();
        s.reset();
    }

    void pagesAndViewFrames()
    {
        for (const auto &[caption, form] : {std::pair{"调拨单", "DBDForm"}, std::pair{"拆装单", "CZDForm"},
                                            std::pair{"报损单", "BSDForm"}, std::pair{"报溢单", "BYDForm"}}) {
            // A page is found by its caption, while the form it opens is recognised by its object
            // name. Both are pinned here, as is the presence of a BeforeDocking step, which is
            // then run on the form.
            const PageEntry *e = PageRegistry::Find(PageTable::Business, QString::fromUtf8(caption));
            QVERIFY2(e, caption);
            QWidget *w = e->Form();
            QCOMPARE(w->objectName(), QString::fromLatin1(form));
            QCOMPARE(w->windowTitle(), QString::fromUtf8(caption));
            QVERIFY(e->BeforeDocking);
            e->BeforeDocking(w);
        }
        // The table is looked up by the two-letter type that begins a document number. These are
        // samples of one setting per type, not a full check of the table.
        QCOMPARE(DocFrameKindOf(QStringLiteral("ZC")).UrlFX, 3);
        QCOMPARE(DocFrameKindOf(QStringLiteral("BS")).RightNo, 13);
        QCOMPARE(DocFrameKindOf(QStringLiteral("DB")).PaperKey, QStringLiteral("调拨单列表纸张"));
        QWidget owner;
        for (const auto &[no, object] : {std::pair{"DB2026121500001", "DBDKJFrame"}, std::pair{"ZC1", "CZDKJFrame"},
                                         std::pair{"BS1", "BSDKJFrame"}, std::pair{"BY1", "BYDKJFrame"}}) {
            // The prefix of the number alone picks the frame class, so a short number such as ZC1
            // is enough. The unique_ptr deletes each frame before owner goes, and a deleted
            // QObject removes itself from its parent, so nothing is deleted twice.
            std::unique_ptr<TDocViewFrame> f(NewViewFrame(QString::fromLatin1(no), &owner));
            QVERIFY2(f, no);
            QCOMPARE(f->objectName(), QString::fromLatin1(object));
        }
    }

    // Overflow 10 at 总店, transfer 4 to 西城分店, loss 1 there and its reversal: numbers, costs,
    // summaries and stock as the server keeps them, and the view of each.
    void overflowTransferLossAndReversal()
    {
        // Queues the answers for message boxes and records the ones seen. It is declared before
        // the forms so that it outlives them.
        DialogScript dialogs;
        {
            TBYDForm by;
            by.show();
            QCOMPARE(by.QorLabeledYWY->EditLabel()->text(), QStringLiteral("经管人"));
            TradeEdits::TakeItem(by.QorLabeledWLDW, QStringLiteral("总店"), 1);
            TradeEdits::TakeItem(by.QorLabeledYWY, QStringLiteral("王小明"), 3);
            by.QorExGrid1->FocusCell(1, 1);
            by.PickGoods(goods(11));
            // Only the quantity is typed. The price of 120 comes with the picked goods, and 10 at
            // 120 makes the 1200 expected in the header and on the line.
            typeCell(by.QorExGrid1, QStringLiteral("SL"), 1, QStringLiteral("10"));
            by.SpeedButtonPOST->click();
            // A number is the type, the day and a five-digit counter. This is the day's first
            // overflow, hence 00001.
            const QString no = QStringLiteral("BY") + today() + QStringLiteral("00001");
            QVERIFY2(by.LabelDJH->text() == QStringLiteral("单据编号:") + no,
                     qPrintable(by.LabelDJH->text() + tips.join(',') + dialogs.seen().join(',')));
            // The generated summary quotes the item's GG text, 标准版, and not its name 蓝牙耳机. The
            // other summaries in these tests follow the same pattern.
            QCOMPARE(one(QStringLiteral("SELECT ZY,JE,RYD,RYDID,FX FROM DANJU WHERE DJID='%1'").arg(no)),
                     QStringLiteral("【总店】报溢了【标准版】等货品\t1200\t总店\t1\t1"));
            QCOMPARE(one(QStringLiteral("SELECT YDJ,DJ,ZKB,JE,FX,RQ FROM ZC_SF WHERE DJID='%1'").arg(no)),
                     QStringLiteral("120\t120\t100\t1200\t1\t") + today());
            // The 10 are added to the 30 already at 总店.
            QCOMPARE(stock(11, 1), QStringLiteral("40"));
            // After a save the button is off, which keeps the same document from being posted
            // twice, and the cancel button turns into the one for a new document. The lines stay
            // on screen.
            QVERIFY(!by.SpeedButtonPOST->isEnabled());
            QCOMPARE(by.bsSkinSpeedButtonCancel->text(), QStringLiteral("新增(&C)"));
            QCOMPARE(by.QorExGrid1->GetCell(QStringLiteral("SL"), 1).toDouble(), 10.0);
        }

        TDBDForm db;
        db.show();
        // the from-branch is the user's
        QCOMPARE(db.QorDCCK->text(), QStringLiteral("总店"));
        // Tag holds the branch id: 1 for a branch that was filled in or picked, 0 for a name that
        // was only typed. Several checks below depend on that difference.
        QCOMPARE(db.QorDCCK->Tag(), 1);
        TradeEdits::TakeItem(db.QorLabeledWLDW, QStringLiteral("西城分店"), 2);
        TradeEdits::TakeItem(db.QorLabeledYWY, QStringLiteral("王小明"), 3);
        db.QorExGrid1->FocusCell(1, 1);
        db.PickGoods(goods(11));
        typeCell(db.QorExGrid1, QStringLiteral("SL"), 1, QStringLiteral("4"));
        db.resize(1000, 640);
        QVERIFY(grabNotBlank(&db, QStringLiteral("stockforms_transfer_entry")));
        db.SpeedButtonPOST->click();
        const QString dbNo = QStringLiteral("DB") + today() + QStringLiteral("00001");
        QVERIFY2(db.LabelDJH->text() == QStringLiteral("单据编号:") + dbNo,
                 qPrintable(db.LabelDJH->text() + tips.join(',') + dialogs.seen().join(',')));
        QCOMPARE(one(QStringLiteral("SELECT CKA,CKB,RYC,ZY FROM DANJU WHERE DJID='%1'").arg(dbNo)),
                 QStringLiteral("1\t2\t客户自提\t从【总店】调拨【标准版】等货品到【西城分店】"));
        // One line on the form is stored as two, in this order: FX -1 at branch 1, then FX 1 at
        // branch 2, both 4 at 120 for 480. Stock therefore moves from 40 to 36 and from nothing to
        // 4.
        QCOMPARE(
            s->shopRows(
                QStringLiteral("SELECT CKID,FX,YDJ,DJ,CKJ,ZKB,JE FROM ZC_SF WHERE DJID='%1' ORDER BY ID").arg(dbNo)),
            (QStringList{QStringLiteral("1\t-1\t120\t120\t120\t100\t480"),
                         QStringLiteral("2\t1\t120\t120\t120\t100\t480")}));
        QCOMPARE(stock(11, 1), QStringLiteral("36"));
        QCOMPARE(stock(11, 2), QStringLiteral("4"));
        // the reloaded outgoing line; the from-branch stays editable
        QCOMPARE(db.QorExGrid1->GetCell(QStringLiteral("ZC_MC"), 1), QStringLiteral("蓝牙耳机"));
        // Of the two stored lines the form reloads just the outgoing one. A filled second row
        // would show the transfer twice.
        QVERIFY(db.QorExGrid1->GetCell(QStringLiteral("ZC_MC"), 2).isEmpty());
        QVERIFY(!db.QorDCCK->isReadOnly());
        // The to-branch is locked once saved, unlike the from-branch checked above.
        QVERIFY(db.QorLabeledWLDW->isReadOnly());
        TBandReport *printed = nullptr;
        // The hook hands over the report in place of printing it. The test keeps a plain pointer
        // and does not own the report; it prepares and reads it after the click has returned.
        TBandReport::PrintHook() = [&](TBandReport *r) { printed = r; };
        db.SpeedButtonPrint->click();
        QVERIFY(printed);
        printed->Prepare();
        {
            const QString text = squeezedText(renderedText(*printed));
            // The expected texts run label and value together because squeezedText takes the
            // spacing out, so the check doesn't depend on how the columns are laid out.
            for (const QString &want : {QStringLiteral("货品调拨单"), QStringLiteral("调出:总店调入:西城分店"),
                                        QStringLiteral("业务:王小明制单:系统管理员配送:")})
                QVERIFY2(text.contains(want), qPrintable(want + QStringLiteral(" in ") + text));
            // The document was stored with 客户自提 as its delivery entry, but on paper the field
            // after 配送 stays blank for it.
            QVERIFY(!text.contains(QStringLiteral("客户自提")));
        }
        // its view from the list
        db.bsSkinSpeedButtonHost->click();
        // Grid rows count from 1, so a result above 0 means the document was found in the list.
        const int dbRow = listRow(db.QorExGrid2, dbNo);
        QVERIFY(dbRow > 0);
        QCOMPARE(db.QorExGrid2->GetCell(QStringLiteral("CKA"), dbRow), QStringLiteral("总店"));
        QCOMPARE(db.QorExGrid2->GetCell(QStringLiteral("CKB"), dbRow), QStringLiteral("西城分店"));
        // Selecting the MX cell opens the document's view inside the form, where ViewFrame then
        // points to it. The cast also proves that the frame is the transfer's own class.
        clickCell(db.QorExGrid2, QStringLiteral("MX"), dbRow);
        auto *dbView = qobject_cast<TDBDKJFrame *>(db.ViewFrame);
        QVERIFY(dbView);
        QCOMPARE(dbView->QorDCCKF->text(), QStringLiteral("总店"));
        QCOMPARE(dbView->QorLabeledWLDWF->text(), QStringLiteral("西城分店"));
        QCOMPARE(dbView->QorLabeledSHR->text(), QStringLiteral("客户自提"));
        QCOMPARE(dbView->QorExGrid1->GetCell(QStringLiteral("SL"), 1).toDouble(), 4.0);
        db.resize(1000, 640);
        QVERIFY(grabNotBlank(&db, QStringLiteral("stockforms_transfer_view")));
        // The view, like the form, leaves out the incoming half of the pair.
        QVERIFY(dbView->QorExGrid1->GetCell(QStringLiteral("ZC_MC"), 2).isEmpty());

        // the newest receipt of the goods is now the head office's, at another cost than 西城分店's
        const QString dearer = QStringLiteral("JH") + today() + QStringLiteral("90001");
        // Written straight to the tables, so no posting rule touches its price of 150. The number
        // ends in 90001 to stay clear of the counter's own numbers.
        s->shopRows(
            QStringLiteral("INSERT INTO DANJU(DJID,MC,RQA,CKA,RYA,RYAID,FX,Enabled) VALUES('%1','货品进货单',%2,1,"
                           "'深圳数码批发',20,-1,1);INSERT INTO ZC_SF(DJID,RQ,CKID,ML_ID,SL,YDJ,ZKB,DJ,JE,CKJ,"
                           "ZDZK,FX,FXF,Enabled) VALUES('%1',%2,1,11,1,150,100,150,150,150,1,1,1,1)")
                .arg(dearer, today()));
        // The stock follows the inserted line without any posting: 36 and 1 make 37.
        QCOMPARE(stock(11, 1), QStringLiteral("37"));

        // the loss at a branch typed by its exact name, worth the shop's average, the head office's
        // dearer receipt with the rest
        TBSDForm bs;
        bs.show();
        bs.QorLabeledWLDW->setText(QStringLiteral("西城分店"));
        // Setting the text does not look the branch up, so Tag stays 0 and the name has to be
        // resolved on saving. RYDID 2 in the stored header below shows that it was.
        QCOMPARE(bs.QorLabeledWLDW->Tag(), 0);
        TradeEdits::TakeItem(bs.QorLabeledYWY, QStringLiteral("王小明"), 3);
        bs.QorExGrid1->FocusCell(1, 1);
        bs.PickGoods(goods(11));
        // No quantity is typed on this line. The stock falling from 4 to 3 shows that a picked
        // item starts with 1.
        typeCell(bs.QorExGrid1, QStringLiteral("ZRR"), 1, QStringLiteral("李丽"));
        bs.SpeedButtonPOST->click();
        const QString bsNo = QStringLiteral("BS") + today() + QStringLiteral("00001");
        QVERIFY2(bs.LabelDJH->text() == QStringLiteral("单据编号:") + bsNo,
                 qPrintable(bs.LabelDJH->text() + tips.join(',') + dialogs.seen().join(',')));
        // The average covers both branches: 40 at 120 and 1 at 150 are 4950 over 41, or 120.73. A
        // cost taken from the branch's own receipts would be 120, and one from the newest receipt
        // 150.
        QCOMPARE(one(QStringLiteral("SELECT CKID,FX,CKJ,ZRR FROM ZC_SF WHERE DJID='%1'").arg(bsNo)),
                 QStringLiteral("2\t-1\t120.73\t李丽"));
        QCOMPARE(one(QStringLiteral("SELECT RYD,RYDID,JE FROM DANJU WHERE DJID='%1'").arg(bsNo)),
                 QStringLiteral("西城分店\t2\t120.73"));
        // The price fields hold the cost as well. With a quantity of 1 the amount is the same
        // figure.
        QCOMPARE(one(QStringLiteral("SELECT YDJ,DJ,JE FROM ZC_SF WHERE DJID='%1'").arg(bsNo)),
                 QStringLiteral("120.73\t120.73\t120.73"));
        QCOMPARE(stock(11, 2), QStringLiteral("3"));
        // its 3 at the shop's average (4,829.27 over 40)
        QCOMPARE(one(QStringLiteral("SELECT JE FROM ML_CKKC WHERE ML_ID=11 AND CKID=2")), QStringLiteral("362.2"));
        // Takes the receipt at 150 out of the reckoning again. The assembly test later expects the
        // same goods to come up at 120.
        s->shopRows(QStringLiteral("UPDATE ZC_SF SET FX=0,Enabled=0 WHERE DJID='%1'").arg(dearer));

        bs.bsSkinSpeedButtonHost->click();
        const int row = listRow(bs.QorExGrid2, bsNo);
        QVERIFY(row > 0);
        QCOMPARE(bs.QorExGrid2->GetCell(QStringLiteral("RYD"), row), QStringLiteral("西城分店"));
        // A reversal needs a supervisor's approval, answered here without a dialog. The guard
        // clears the handler even when a failed check returns early, so later tests don't inherit
        // the approval.
        DataForm->SupervisorAuthorize = [](const QString &) { return TSupervisorAnswer{true, 1, "系统管理员"}; };
        auto restore = qScopeGuard([] { DataForm->SupervisorAuthorize = {}; });
        // Both answers must be queued before the click, since the question and the success message
        // appear while the click is being handled. allUsed then proves that both were shown.
        dialogs.expect(QStringLiteral("确定要红冲单据吗"), Dialogs::IdOk);
        dialogs.expect(QStringLiteral("单据红冲成功"), Dialogs::IdOk);
        bool refused = false;
        clickCell(bs.QorExGrid2, QStringLiteral("HC"), row, &refused);
        // HC acts as a button: the reversal runs from the selection handler, which refuses the
        // selection itself.
        QVERIFY(refused);
        QVERIFY2(dialogs.allUsed(), qPrintable(dialogs.seen().join(" / ")));
        QCOMPARE(bs.QorExGrid2->GetCell(QStringLiteral("HC"), row), QStringLiteral("已红冲"));
        // The reversal returns the lost piece, 3 back to 4.
        QCOMPARE(stock(11, 2), QStringLiteral("4"));
        clickCell(bs.QorExGrid2, QStringLiteral("MX"), row);
        auto *view = qobject_cast<TBSDKJFrame *>(bs.ViewFrame);
        QVERIFY(view);
        // The view of a reversed document knows its state and switches one of its buttons off,
        // while branch and responsible person stay readable.
        QVERIFY(view->Reversed);
        QVERIFY(!view->bsSkinSpeedButton11->isEnabled());
        QCOMPARE(view->QorLabeledWLDWF->text(), QStringLiteral("西城分店"));
        QCOMPARE(view->QorExGrid1->GetCell(QStringLiteral("ZRR"), 1), QStringLiteral("李丽"));
    }

    // Same branch on both sides in its three forms, a from-branch that names none, and a new
    // to-branch with a quote created once for two transfers.
    void transferRefusalsAndNewBranch()
    {
        DialogScript dialogs;
        TDBDForm f;
        f.show();
        TradeEdits::TakeItem(f.QorLabeledYWY, QStringLiteral("王小明"), 3);
        f.QorExGrid1->FocusCell(1, 1);
        f.PickGoods(goods(15));
        // The count is taken after the form is filled, so the refusals below are measured against
        // a form that could otherwise be saved.
        const int before = documents();
        // Expects exactly one tip, a save button that still works and no new document. Tips are
        // cleared first so that an earlier refusal cannot satisfy the check. A failed QCOMPARE
        // leaves only this lambda, though the test still counts as failed.
        const auto refusedWith = [&](const QString &Tip) {
            tips.clear();
            f.SpeedButtonPOST->click();
            QCOMPARE(tips, QStringList{Tip});
            QVERIFY(f.SpeedButtonPOST->isEnabled());
            QCOMPARE(documents(), before);
        };
        // picked the same
        TradeEdits::TakeItem(f.QorLabeledWLDW, QStringLiteral("总店"), 1);
        refusedWith(QStringLiteral("相同分店不能调拨"));
        // both typed, never picked
        f.QorLabeledWLDW->setText(QStringLiteral("西城分店"));
        // With both ids at 0 the form cannot tell the branches by Tag. The picked 总店 is cleared
        // first, then typed, and the refusal must still come from what the names stand for.
        f.QorDCCK->clear();
        f.QorDCCK->setText(QStringLiteral("总店"));
        QCOMPARE(f.QorDCCK->Tag(), 0);
        refusedWith(QStringLiteral("相同分店不能调拨"));
        // the from-branch's name typed as the to-branch, and the save button clicked
        f.FillUserBranch(f.QorDCCK);
        f.QorLabeledWLDW->clear();
        f.QorLabeledWLDW->insert(QStringLiteral("总店")); // as an input method types it
        tips.clear();
        // Sends real press and release events to the button, where click() in the other cases
        // calls it directly.
        QTest::mouseClick(f.SpeedButtonPOST, Qt::LeftButton);
        QCOMPARE(tips, QStringList{QStringLiteral("相同分店不能调拨")});
        QCOMPARE(documents(), before);
        // a refused save leaves no generated summary behind for the next one
        QCOMPARE(f.LabeledZY->text(), QString());
        // a typed from-branch is looked up, never made
        TradeEdits::TakeItem(f.QorLabeledWLDW, QStringLiteral("西城分店"), 2);
        f.QorDCCK->setText(QStringLiteral("没有这家店"));
        // The tip asks for a branch name although one is typed: a from-branch must exist already,
        // since goods cannot leave an unknown place.
        refusedWith(QStringLiteral("请输入分店名称"));
        QCOMPARE(one(QStringLiteral("SELECT COUNT(*) FROM ML_CK WHERE MC='没有这家店'")), QStringLiteral("0"));

        f.FillUserBranch(f.QorDCCK);
        // The second pass enters the to-branch, handler and goods again but not the from-branch,
        // which must still read 总店 after DelallClick. By then the new branch exists and has to be
        // found by name, not created again.
        for (int i = 0; i < 2; ++i) {
            // The quote in the name would end an SQL string early if it were not escaped. It
            // passes through the branch table and the summary, and both are read back below.
            f.QorLabeledWLDW->setText(QStringLiteral("O'Neil店"));
            TradeEdits::TakeItem(f.QorLabeledYWY, QStringLiteral("王小明"), 3);
            f.QorExGrid1->FocusCell(1, 1);
            f.PickGoods(goods(15));
            f.SpeedButtonPOST->click();
            QVERIFY2(f.LabelDJH->text().startsWith(QStringLiteral("单据编号:DB")),
                     qPrintable(f.LabelDJH->text() + tips.join(',') + dialogs.seen().join(',')));
            // Drops the five characters of the label 单据编号 and its colon, leaving the number.
            const QString no = f.LabelDJH->text().mid(5);
            const QString summary = QStringLiteral("从【总店】调拨【550ml】等货品到【O'Neil店】");
            QCOMPARE(f.LabeledZY->text(), summary);
            QCOMPARE(one(QStringLiteral("SELECT ZY FROM DANJU WHERE DJID='%1'").arg(no)), summary);
            f.DelallClick();
        }
        // A single row proves that two transfers made one branch. The quote is doubled here
        // because the statement is written by hand.
        QCOMPARE(s->shopRows(QStringLiteral("SELECT PID,MC FROM ML_CK WHERE MC LIKE 'O''Neil%'")),
                 QStringList{QStringLiteral("0\tO'Neil店")});
        const QString id = one(QStringLiteral("SELECT ID FROM ML_CK WHERE MC='O''Neil店'"));
        // One piece arrives with each of the two transfers.
        QCOMPARE(stock(15, id.toInt()), QStringLiteral("2"));
    }

    // Serial numbers on: an item that carries them needs its entries; the outgoing dialog offers
    // the serials the from-branch holds, not those of every branch.
    void transferSerialNumbers()
    {
        Flags().SerialNumbersOn = true;
        Flags().LineAttrColumn = 1;
        Flags().LineAttrCaption = QStringLiteral("序列号");
        // Restores the three flags on any way out of the test, including a failed check.
        auto restore = qScopeGuard([] {
            Flags().SerialNumbersOn = false;
            Flags().LineAttrColumn = 0;
            Flags().LineAttrCaption = QStringLiteral("颜色尺码");
        });
        DialogScript dialogs;
        TDBDForm f;
        // Called after the flags are set, so that the grid's columns are laid out for them before
        // the form is shown.
        f.SetupLineColumns();
        f.show();
        TradeEdits::TakeItem(f.QorLabeledWLDW, QStringLiteral("西城分店"), 2);
        TradeEdits::TakeItem(f.QorLabeledYWY, QStringLiteral("王小明"), 3);
        TQorExGrid *g = f.QorExGrid1;
        g->FocusCell(1, 1);
        f.PickGoods(goods(10));
        // The picked item is marked as one that needs attribute entries, and the save refuses
        // while they are missing.
        QCOMPARE(g->GetCell(QStringLiteral("InFJ"), 1), QStringLiteral("1"));
        const int before = documents();
        tips.clear();
        f.SpeedButtonPOST->click();
        QCOMPARE(tips, QStringList{QStringLiteral("请输入:序列号")});
        QCOMPARE(documents(), before);

        bool refused = false;
        clickCell(g, QStringLiteral("QT"), 1, &refused);
        QVERIFY(refused);
        // The dialog is one shared instance, so the same reference serves both openings. Direction
        // -1 and branch 1 mean goods leaving 总店.
        TInputXLHDengForm &d = TInputXLHDengForm::Instance();
        QCOMPARE(d.Direction, -1);
        QCOMPARE(d.Branch, 1);
        const int xlh = d.PageGrid()->IndexOfColName(QStringLiteral("XLH"));
        QStringList offered = d.ColumnItems(xlh, 1);
        // Sorted because the order of the offered serials isn't part of what is checked. The same
        // goes for the second list.
        offered.sort();
        QCOMPARE(offered, (QStringList{"P60SN00001", "P60SN00002", "P60SN00003"}));
        d.close();
        // With the branches swapped, opening the dialog again must offer the stock of the new
        // from-branch. A list kept from the first opening would still show the three serials of
        // 总店.
        TradeEdits::TakeItem(f.QorDCCK, QStringLiteral("西城分店"), 2);
        TradeEdits::TakeItem(f.QorLabeledWLDW, QStringLiteral("总店"), 1);
        clickCell(g, QStringLiteral("QT"), 1);
        offered = d.ColumnItems(xlh, 1);
        offered.sort();
        QCOMPARE(offered, (QStringList{"P60SN00004", "P60SN00005"}));
        d.close();
    }

    // Two phones' parts out, a kit typed by hand made at the same cost with its category picked
    // under the quantity cell: no question, the kit created under the category with its stock.
    void assemblyMakesANewKit()
    {
        DialogScript dialogs;
        TCZDForm f;
        f.show();
        QCOMPARE(f.QorDCCK->text(), QStringLiteral("总店"));
        // Both sides start at the user's branch. An assembly may stay within one branch, which a
        // transfer refuses.
        QCOMPARE(f.QorLabeledWLDW->text(), QStringLiteral("总店"));
        TradeEdits::TakeItem(f.QorLabeledYWY, QStringLiteral("王小明"), 3);
        TQorExGrid *out = f.QorExGrid1, *made = f.QorExGrid4;
        out->FocusCell(1, 1);
        f.PickGoods(goods(10));
        QCOMPARE(out->GetCell(QStringLiteral("YDJ"), 1).toDouble(), 4200.0);
        out->FocusCell(1, 2);
        f.PickGoods(goods(11));
        QCOMPARE(out->GetCell(QStringLiteral("YDJ"), 2).toDouble(), 120.0);
        // The difference is the made total less the taken-out total: 0 less 4200 and 120.
        QCOMPARE(f.QorLabeledCE->text(), QStringLiteral("-4320.00"));
        made->FocusCell(1, 1);
        typeCell(made, QStringLiteral("ZC_MC"), 1, QStringLiteral("手机耳机套装"));
        typeCell(made, QStringLiteral("GG"), 1, QStringLiteral("礼盒"));
        typeCell(made, QStringLiteral("DW"), 1, QStringLiteral("套"));
        typeCell(made, QStringLiteral("SL"), 1, QStringLiteral("1"));
        typeCell(made, QStringLiteral("YDJ"), 1, QStringLiteral("4320"));
        // Recalculates the line from its price column before the difference is read: 4320 made
        // less 4320 taken out gives 0.00.
        made->CalcLineByName(QStringLiteral("YDJ"));
        QCOMPARE(f.QorLabeledCE->text(), QStringLiteral("0.00"));
        // the quantity cell of the typed line offers the categories
        bool refused = false;
        // For a line typed by hand the quantity cell opens the category picker and refuses the
        // selection. The category is needed because the kit is to be created as a new item.
        clickCell(made, QStringLiteral("SL"), 1, &refused);
        QVERIFY(refused);
        TSeleSPLBForm &p = TSeleSPLBForm::Instance();
        QVERIFY(p.isVisible());
        QCOMPARE(p.Label2->text(), QStringLiteral("请选择【礼盒】的类别"));
        QTreeWidgetItem *root = p.QorTreeView1->topLevelItem(0);
        QCOMPARE(root->text(0), QStringLiteral("全部类别"));
        QTreeWidgetItem *phones = nullptr;
        for (int i = 0; i < root->childCount(); ++i)
            if (root->child(i)->text(0) == QStringLiteral("手机数码"))
                phones = root->child(i);
        QVERIFY2(phones, qPrintable(QString::number(root->childCount()) + root->child(0)->text(0)));
        p.QorTreeView1->setCurrentItem(phones);
        // Picking closes the dialog and writes the category's id into the PID cell, from where the
        // new item gets its category.
        p.PickSelected();
        QVERIFY(!p.isVisible());
        QCOMPARE(made->GetCell(QStringLiteral("PID"), 1), QStringLiteral("1"));

        f.SpeedButtonPOST->click();
        const QString no = QStringLiteral("ZC") + today() + QStringLiteral("00001");
        QVERIFY2(f.LabelDJH->text() == QStringLiteral("单据编号:") + no,
                 qPrintable(f.LabelDJH->text() + tips.join(',') + dialogs.seen().join(',')));
        // Equal totals raise no cost question, so no dialog at all may have appeared.
        QVERIFY2(dialogs.seen().isEmpty(), qPrintable(dialogs.seen().join(" / ")));
        // The taken-out lines are stored before the made one, so sorting by ID gives -1, -1, 1.
        QCOMPARE(s->shopRows(QStringLiteral("SELECT FX FROM ZC_SF WHERE DJID='%1' ORDER BY ID").arg(no)),
                 (QStringList{"-1", "-1", "1"}));
        // An assembly's header stores the difference between the two sides, here 0, and not a
        // turnover.
        QCOMPARE(one(QStringLiteral("SELECT ZY,JE FROM DANJU WHERE DJID='%1'").arg(no)),
                 QStringLiteral("将【8G+256G】等货品拆装成【礼盒】等货品\t0"));
        const QString kit = one(QStringLiteral("SELECT ID FROM ML_ZCA WHERE MC='手机耳机套装'"));
        QVERIFY(!kit.isEmpty());
        QCOMPARE(one(QStringLiteral("SELECT PID,GG,DW FROM ML_ZCA WHERE ID=%1").arg(kit)),
                 QStringLiteral("1\t礼盒\t套"));
        QCOMPARE(stock(kit.toInt(), 1), QStringLiteral("1"));
        // The whole cost of the parts goes to the one kit made: 4200 and 120 over 1.
        QCOMPARE(one(QStringLiteral("SELECT CKJ FROM ZC_SF WHERE DJID='%1' AND FX=1").arg(no)), QStringLiteral("4320"));
        // One of the three phones at 总店 went into the kit.
        QCOMPARE(stock(10, 1), QStringLiteral("2"));
        QCOMPARE(f.QorLabeledCE->text(), QStringLiteral("0.00"));
        QCOMPARE(made->GetCell(QStringLiteral("ZC_MC"), 1), QStringLiteral("手机耳机套装"));
        f.resize(1000, 640);
        QVERIFY(grabNotBlank(&f, QStringLiteral("stockforms_assembly_saved")));

        // the printout marks both sides
        TBandReport *printed = nullptr;
        TBandReport::PrintHook() = [&](TBandReport *r) { printed = r; };
        f.SpeedButtonPrint->click();
        QVERIFY(printed);
        printed->Prepare();
        const QString text = squeezedText(renderedText(*printed));
        // Positions in the text show which heading each item stands under: the phone between the
        // two headings, the kit after the second.
        QVERIFY2(text.indexOf(QStringLiteral("拆装前")) < text.indexOf(QStringLiteral("华为手机P60")) &&
                     text.indexOf(QStringLiteral("华为手机P60")) < text.indexOf(QStringLiteral("拆装后")) &&
                     text.indexOf(QStringLiteral("拆装后")) < text.indexOf(QStringLiteral("手机耳机套装")),
                 qPrintable(text));
        // The frame has f as its parent as well as this unique_ptr. Declared later, it is
        // destroyed first and detaches itself from the form.
        std::unique_ptr<TDocViewFrame> v(NewViewFrame(no, &f));
        auto *view = qobject_cast<TCZDKJFrame *>(v.get());
        QVERIFY(view);
        // Opened without the list, the frame has to be told which document to load.
        view->LoadDocument(no);
        QCOMPARE(view->QorDCCKF->text(), QStringLiteral("总店"));
        QCOMPARE(view->QorLabeledCE->text(), QStringLiteral("0.00"));
        QCOMPARE(view->QorExGrid2->GetCell(QStringLiteral("ZC_MC"), 1), QStringLiteral("手机耳机套装"));
    }

    // Totals 100 and 125 ask; Cancel leaves the form editable and nothing posted. 100 and 111 do
    // not ask; lines the server does not know are refused with its reply, nothing stored.
    void assemblyCostQuestion()
    {
        DialogScript dialogs;
        TCZDForm f;
        f.show();
        TradeEdits::TakeItem(f.QorLabeledYWY, QStringLiteral("王小明"), 3);
        // Fills row 1 of a grid by hand, with no goods picked and no category. Used again on the
        // same grid, it overwrites the row.
        const auto line = [](TQorExGrid *g, const QString &Price) {
            g->FocusCell(1, 1);
            typeCell(g, QStringLiteral("ZC_MC"), 1, QStringLiteral("零件"));
            typeCell(g, QStringLiteral("GG"), 1, QStringLiteral("无此货"));
            typeCell(g, QStringLiteral("DW"), 1, QStringLiteral("个"));
            typeCell(g, QStringLiteral("SL"), 1, QStringLiteral("1"));
            typeCell(g, QStringLiteral("YDJ"), 1, Price);
            g->CalcLineByName(QStringLiteral("YDJ"));
        };
        line(f.QorExGrid1, QStringLiteral("100"));
        line(f.QorExGrid4, QStringLiteral("125"));
        const int before = documents();
        // 125 against 100 is far enough apart to ask, where 111 against 100 further down is not.
        dialogs.expect(QStringLiteral("拆装前后成本相差太大,取消返回修改,确定继续!"), Dialogs::IdCancel);
        f.SpeedButtonPOST->click();
        QVERIFY2(dialogs.allUsed(), qPrintable(dialogs.seen().join(" / ")));
        QVERIFY(f.SpeedButtonPOST->isEnabled());
        // The summary still accepts input, so the form was not locked as it is after a save.
        QVERIFY(!f.LabeledZY->isReadOnly());
        QCOMPARE(documents(), before);

        line(f.QorExGrid4, QStringLiteral("111"));
        QCOMPARE(f.QorLabeledCE->text(), QStringLiteral("11.00"));
        // Marks how many dialogs have been seen so far. The search below skips them, as the
        // earlier cost question would otherwise match.
        const int asked = int(dialogs.seen().size());
        dialogs.expect(QStringLiteral("不存在"), Dialogs::IdOk);
        f.SpeedButtonPOST->click();
        QVERIFY2(dialogs.allUsed(), qPrintable(dialogs.seen().join(" / ")));
        QVERIFY(!dialogs.seen().mid(asked).join(' ').contains(QStringLiteral("相差太大")));
        QVERIFY(f.SpeedButtonPOST->isEnabled());
        QCOMPARE(documents(), before);

        // an emptied in-branch is refused before the find-or-create could make a nameless branch
        TradeEdits::ClearEdit(f.QorLabeledWLDW);
        tips.clear();
        f.SpeedButtonPOST->click();
        QCOMPARE(tips, QStringList{QStringLiteral("请输入分店名称")});
        // A to-branch that isn't known is created on saving, so an empty name has to be stopped
        // before that step. The count shows that no such row was made.
        QCOMPARE(one(QStringLiteral("SELECT COUNT(*) FROM ML_CK WHERE MC=''")), QStringLiteral("0"));
    }

    // A scanned code goes to the made grid while it has the focus, else to the taken-out grid; an
    // unknown code lands in the code cell; the list finds a document by a goods code on its lines
    // and the transfer list by a branch name.
    void scansAndKeywordLists()
    {
        TCZDForm f;
        f.show();
        // A widget gets the keyboard focus only in the active window, and the focus decides which
        // grid receives the scan.
        QApplication::setActiveWindow(&f);
        f.QorExGrid4->setFocus();
        f.QorExGrid4->FocusCell(1, 1);
        f.OnScanCode(nullptr, QStringLiteral("6901234567891"));
        // A scan is only queued by OnScanCode. Running the task queue does the lookup and fills
        // the row.
        f.Tasks->Run();
        QCOMPARE(f.QorExGrid4->GetCell(QStringLiteral("ZC_MC"), 1), QStringLiteral("蓝牙耳机"));
        QCOMPARE(f.QorExGrid4->GetCell(QStringLiteral("ML_ID"), 1), QStringLiteral("11"));
        QVERIFY(f.QorExGrid1->GetCell(QStringLiteral("ZC_MC"), 1).isEmpty());
        // Moves the focus out of the made grid, so the next code goes to the taken-out grid.
        f.LabeledZY->setFocus();
        f.OnScanCode(nullptr, QStringLiteral("NOSUCHCODE"));
        f.Tasks->Run();
        QCOMPARE(f.QorExGrid1->GetCell(QStringLiteral("ZC_ID"), 1), QStringLiteral("NOSUCHCODE"));

        // the list by a barcode of the kit made earlier (the phone taken out)
        f.RzPageControl1->setCurrentIndex(1);
        // The barcode appears on a line of the document and not in its number. The one match is
        // the assembly that used up the phone.
        f.ImmeEdit1->SetText(QStringLiteral("6901234567890"));
        f.QueryDocumentList();
        QCOMPARE(f.QorExGrid2->LineCount, 1);
        QVERIFY(f.QorExGrid2->GetCell(QStringLiteral("DJID"), 1).startsWith(QStringLiteral("ZC")));
        // A keyword with a quote must run as a plain search. The documents for that branch are
        // transfers, so the assembly list stays empty.
        f.ImmeEdit1->SetText(QStringLiteral("O'Neil"));
        f.QueryDocumentList();
        QCOMPARE(f.QorExGrid2->LineCount, 0);

        TDBDForm db;
        db.show();
        db.RzPageControl1->setCurrentIndex(1);
        db.QorDatePicker2->setDate(Clock::now().date().addDays(-1));
        db.QorDatePicker3->setDate(Clock::now().date());
        db.ImmeEdit1->SetText(QStringLiteral("DB"));
        db.QueryDocumentList();
        // the keyword must be in the number and in a branch name: "DB" names no branch
        QCOMPARE(db.QorExGrid2->LineCount, 0);
        // These digits are part of the transfer numbers but of no branch name, so this search
        // finds nothing either.
        db.ImmeEdit1->SetText(QStringLiteral("0000"));
        db.QueryDocumentList();
        QCOMPARE(db.QorExGrid2->LineCount, 0);
        db.ImmeEdit1->SetText(QString());
        db.QueryDocumentList();
        // One transfer was saved in overflowTransferLossAndReversal and two in
        // transferRefusalsAndNewBranch. An empty keyword doesn't narrow the list.
        QVERIFY(db.QorExGrid2->LineCount >= 3);
    }

    // Every header find edit's drop-down closes on Esc and on a click elsewhere in the form.
    void findListsCloseOnEscAndClickOut()
    {
        // Declared before the forms, so it is destroyed after them and stays in place for as long
        // as they may read the time.
        FakeClock clock(Clock::now());
        TDBDForm db;
        TCZDForm cz;
        TBSDForm bs;
        struct Case {
            TStockDocForm *form;
            TQorFindEdit *edit;
            QString typed;
        };
        // The typed text is the pinyin initials of an entry: XCFD for 西城分店, LL for 李丽, WXM for
        // 王小明.
        const Case cases[] = {
            {&db, db.QorLabeledWLDW, "XCFD"}, {&db, db.QorDCCK, "XCFD"},        {&db, db.QorLabeledYWY, "LL"},
            {&db, db.QorLabeledSHR, "WXM"},   {&cz, cz.QorDCCK, "XCFD"},        {&cz, cz.QorLabeledWLDW, "XCFD"},
            {&cz, cz.QorLabeledYWY, "LL"},    {&bs, bs.QorLabeledWLDW, "XCFD"}, {&bs, bs.QorLabeledYWY, "LL"},
        };
        for (const Case &c : cases) {
            // Names the form and edit in failure messages. It is kept in a variable because
            // constData points into it and must stay valid through the checks.
            const QByteArray what =
                c.form->metaObject()->className() + QByteArray(" ") + c.edit->objectName().toLatin1();
            c.form->resize(1280, 760);
            c.form->show();
            c.form->activateWindow();
            // Typed keys go to the focus widget, and that needs this form's window to be active.
            QVERIFY(QTest::qWaitForWindowActive(c.form));
            auto typeUntilShown = [&] {
                QTest::mouseClick(c.edit, Qt::LeftButton);
                // Selects what an earlier round left behind so that the new keys replace it. The
                // lambda can therefore be run repeatedly on the same edit.
                c.edit->selectAll();
                typeKeys(clock, c.typed);
                QVERIFY2(c.edit->ListVisible(), what.constData());
            };
            CheckListCloses(c.edit, c.form->LabelDJH, typeUntilShown, true, what.constData());
            // Hidden before the next case, so that only the form under test is on screen.
            c.form->hide();
        }
    }

    // The loss and overflow refusals: branch, handler, lines; a typed branch unknown is not made.
    void lossRefusals()
    {
        DialogScript dialogs;
        TBSDForm f;
        f.show();
        const int before = documents();
        const auto refusedWith = [&](const QString &Tip) {
            tips.clear();
            f.SpeedButtonPOST->click();
            QCOMPARE(tips, QStringList{Tip});
            QVERIFY(f.SpeedButtonPOST->isEnabled());
            QCOMPARE(documents(), before);
        };
        // The checks run in the order branch, handler, lines. The form starts empty, and each
        // entry added below uncovers the next refusal.
        refusedWith(QStringLiteral("请输入单位部门"));
        f.QorLabeledWLDW->setText(QStringLiteral("东城分店"));
        refusedWith(QStringLiteral("请输入单位部门"));
        // A loss must name an existing branch. The same unknown name as a transfer's to-branch
        // would be created.
        QCOMPARE(one(QStringLiteral("SELECT COUNT(*) FROM ML_CK WHERE MC='东城分店'")), QStringLiteral("0"));
        TradeEdits::TakeItem(f.QorLabeledWLDW, QStringLiteral("总店"), 1);
        refusedWith(QStringLiteral("请输入经管人"));
        TradeEdits::TakeItem(f.QorLabeledYWY, QStringLiteral("王小明"), 3);
        refusedWith(QStringLiteral("请输入货品信息"));
    }

    // Earphones taken out at a price typed below their stock cost: the saved form shows the lines
    // and the difference as the server booked them, the same as the stored document.
    void assemblyShowsWhatWasBooked()
    {
        DialogScript dialogs;
        TCZDForm f;
        f.show();
        TradeEdits::TakeItem(f.QorLabeledYWY, QStringLiteral("王小明"), 3);
        TQorExGrid *out = f.QorExGrid1, *made = f.QorExGrid4;
        out->FocusCell(1, 1);
        f.PickGoods(goods(11));
        typeCell(out, QStringLiteral("SL"), 1, QStringLiteral("2"));
        // 2 at a typed 100 make 200 against the kit's 210, so the form shows 10.00 before saving.
        typeCell(out, QStringLiteral("YDJ"), 1, QStringLiteral("100"));
        out->CalcLineByName(QStringLiteral("YDJ"));
        made->FocusCell(1, 1);
        typeCell(made, QStringLiteral("ZC_MC"), 1, QStringLiteral("耳机对装"));
        typeCell(made, QStringLiteral("GG"), 1, QStringLiteral("双只"));
        typeCell(made, QStringLiteral("DW"), 1, QStringLiteral("对"));
        typeCell(made, QStringLiteral("SL"), 1, QStringLiteral("1"));
        typeCell(made, QStringLiteral("YDJ"), 1, QStringLiteral("210"));
        made->CalcLineByName(QStringLiteral("YDJ"));
        // Sets the category directly, where assemblyMakesANewKit goes through the picker.
        made->SetCell(QStringLiteral("PID"), 1, QStringLiteral("1"));
        QCOMPARE(out->GetSumText(QStringLiteral("JE")).toDouble(), 200.0);
        QCOMPARE(f.QorLabeledCE->text(), QStringLiteral("10.00"));

        f.SpeedButtonPOST->click();
        // Takes the number from the label instead of assuming it, since an assembly was already
        // saved today.
        const QString no = f.LabelDJH->text().section(QLatin1Char(':'), 1);
        QVERIFY2(no.startsWith(QStringLiteral("ZC")), qPrintable(f.LabelDJH->text() + tips.join(',')));
        const double booked =
            one(QStringLiteral("SELECT ROUND(SUM(SL*CKJ),2) FROM ZC_SF WHERE DJID='%1' AND FX=-1").arg(no)).toDouble();
        // The server books the parts at their stock cost and not at the typed price. At 120
        // apiece, for instance, that is 240 and not 200.
        QVERIFY2(booked > 200.0, qPrintable(QString::number(booked)));
        QCOMPARE(out->GetSumText(QStringLiteral("JE")).toDouble(), booked);
        // There is a single taken-out line, so its amount and the column total must both equal the
        // booked cost.
        QCOMPARE(out->GetCell(QStringLiteral("JE"), 1).toDouble(), booked);
        const QString stored = one(QStringLiteral("SELECT JE FROM DANJU WHERE DJID='%1'").arg(no));
        QCOMPARE(f.QorLabeledCE->text(), QString::number(stored.toDouble(), 'f', 2));
        // The stored difference uses the booked cost: with 240 it would be 210 less 240, or -30,
        // shown as -30.00. QCOMPARE compares doubles with a small tolerance, so rounding in the
        // subtraction does no harm.
        QCOMPARE(stored.toDouble(), 210.0 - booked);
        QCOMPARE(made->GetSumText(QStringLiteral("JE")).toDouble(), 210.0);
    }
};

// The class is declared with Q_OBJECT in a .cpp file, so the moc output has to be included at the
// end of the same file. Without it the slots would have no meta-object to be found through.
QUELBO_TEST_MAIN(TestStockForms)
#include "test_stockforms.moc"
