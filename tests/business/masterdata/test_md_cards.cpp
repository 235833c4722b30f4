// The stored-value card rules against the demo shop: the cash part of a use, the look-up texts
// with quoted input, and top-up and use packets posted and read back through the balance query.
#include "cardrules.h"
#include "ckxfxmunit.h"
#include "docpacket.h"
#include "docviewframe.h"
#include "masterfixture.h"
#include "newckrunit.h"
#include "qorctrls.h"
#include "sqlquote.h"

#include "testmain.h"
#include <QDate>
#include <QLineEdit>
#include <QPushButton>
#include <QUuid>
#include <QTest>

namespace {
// Text that does not parse as a number comes back as 0, so the grid figures checked through this
// must be non-zero: 12 or 20 cannot be matched by an empty or malformed cell.
double TradeGridNum(const QString &t)
{
    return t.toDouble();
}
} // namespace

// The first two slots check pure functions. The others each build their own MasterFixture and
// count on its fresh data: topUpAndUseThroughTheGateway inserts an item, yet itemsMaster expects
// ML_FCXM to start empty, and both it and newHolder create the card C001. Sharing one fixture
// between slots would break these counts.
class TestMdCards : public QObject
{
    Q_OBJECT
private slots:
    // Each row gives a quantity used, the balance, the price, and the expected cash quantity and
    // cash amount. A use of 12 against a balance of 10 leaves 2 to pay in cash, and 2 x 10 is 20.
    void cashPart_data()
    {
        QTest::addColumn<double>("sl");
        QTest::addColumn<double>("kysl");
        QTest::addColumn<double>("dj");
        QTest::addColumn<double>("czsl");
        QTest::addColumn<double>("je");
        QTest::newRow("balance enough") << 3.0 << 5.0 << 10.0 << 0.0 << 0.0;
        QTest::newRow("balance short") << 5.0 << 2.0 << 10.0 << 3.0 << 30.0;
        QTest::newRow("no movements") << 4.0 << 0.0 << 10.0 << 4.0 << 40.0;
        QTest::newRow("car wash 12 of 10") << 12.0 << 10.0 << 10.0 << 2.0 << 20.0;
        // The balance exceeds the use by 0.5, and the cash part must stop at 0 rather than become
        // -0.5.
        QTest::newRow("fractional balance") << 2.0 << 2.5 << 10.0 << 0.0 << 0.0;
    }
    void cashPart()
    {
        // QFETCH finds a column by its name and type, so a renamed or retyped variable here needs
        // the same change in cashPart_data.
        QFETCH(double, sl);
        QFETCH(double, kysl);
        QFETCH(double, dj);
        QFETCH(double, czsl);
        QFETCH(double, je);
        QCOMPARE(CardRules::CashQuantity(sl, kysl), czsl);
        QCOMPARE(CardRules::CashAmount(sl, kysl, dj), je);
    }

    // The SQL is compared as whole text, so a change of spacing or column order fails here. The
    // column order matters to the readers of the rows: the tests below take the ID from the first
    // field.
    void textsAndQuoting()
    {
        QCOMPARE(CardRules::HolderText(QStringLiteral("王五"), QStringLiteral("C001"), QStringLiteral("车牌号")),
                 QStringLiteral("王五(C001)"));
        // With no card number the caption itself is used after 无, so the caption has to suit the
        // shop's own wording for the card.
        QCOMPARE(CardRules::HolderText(QStringLiteral("王五"), QString(), QStringLiteral("会员号")),
                 QStringLiteral("王五(无会员号)"));
        QCOMPARE(CardRules::ReversalNote(QStringLiteral("洗车"), QStringLiteral("20.00")),
                 QStringLiteral("摘要:洗车，发生额:20.00"));
        QCOMPARE(CardRules::ScanCardSql(QStringLiteral("C'1")),
                 QStringLiteral("SELECT ID,DWMC,HYKH=ISNULL(HYKH,CPH) FROM RY_GYS WHERE IsMJ=1 AND HYKH ='C''1'"));
        QCOMPARE(CardRules::ItemLookupSql(QStringLiteral("洗"), true),
                 QStringLiteral("SELECT TOP 20 ID,MC,DW,DJ FROM ML_FCXM WHERE Stop=0 AND (MC LIKE '%洗%' OR PY LIKE "
                                "'%洗%')"));
        // Both ends of the date range are included, as yyyyMMdd integers, and the empty last
        // argument adds no further condition.
        QCOMPARE(CardRules::DocumentListSql(QStringLiteral("KX"), 20260101, 20261231, {}),
                 QStringLiteral("SELECT RQA,DJID,RYA,YSYFJE,JEF,RYB,ZY,Enabled,RYAID FROM DANJU WHERE DJID LIKE "
                                "'KX%' AND RQA BETWEEN 20260101 AND 20261231 ORDER BY RQA DESC,CreateDT DESC"));
        // The same typed text is treated in two ways. In LIKE the percent sign becomes [%] so that
        // it matches itself instead of acting as a wildcard; in DIFFERENCE, which takes no
        // pattern, it stays as typed. The apostrophe is doubled in both.
        const QString holder = CardRules::HolderLookupSql(QStringLiteral("O'Neil%"));
        QVERIFY(holder.contains(QStringLiteral("CPH LIKE '%O''Neil[%]%'")));
        QVERIFY(holder.endsWith(QStringLiteral("ORDER BY DIFFERENCE('O''Neil%',PY) DESC")));
    }

    // Top-up 10 washes for 100, then use 12 with 2 bought for cash: the balance reads 10, then 0;
    // holder and item names with an apostrophe are stored and found.
    void topUpAndUseThroughTheGateway()
    {
        MasterFixture f;
        QVERIFY2(f.shop.ok(), qPrintable(f.shop.error()));
        // The one escaped name fills both XM and DWMC. IsMJ must be 1, because ScanCardSql looks
        // only at such rows.
        QVERIFY(RunSqlNoReturn(QStringLiteral("INSERT RY_GYS(PID,XM,DWMC,Phone,HYKH,CPH,IsMJ,IsHY) "
                                              "VALUES(0,'%1','%1','13700001111','C001','C001',1,1)")
                                   .arg(Sql::esc(QStringLiteral("O'Neil")))));
        QVERIFY(RunSqlNoReturn(QStringLiteral("INSERT ML_FCXM(MC,DW,DJ) VALUES('%1','次',%2)")
                                   .arg(Sql::esc(QStringLiteral("O'Neil洗车")), Sql::num(10.0))));
        const QStringList holder = f.shop.shopRows(CardRules::ScanCardSql(QStringLiteral("C001")));
        QCOMPARE(holder.size(), 1);
        // Rows arrive as tab-separated text, and ScanCardSql selects ID first, so field 0 is the
        // holder's key used by every later step.
        const int holderId = holder.first().section(u'\t', 0, 0).toInt();
        QVERIFY(!f.shop.shopRows(CardRules::HolderLookupSql(QStringLiteral("O'Neil"))).isEmpty());
        const QStringList items = f.shop.shopRows(CardRules::ItemLookupSql(QStringLiteral("O'Neil"), true));
        QCOMPARE(items.size(), 1);
        const int itemId = items.first().section(u'\t', 0, 0).toInt();

        // The clock is read once: the header date, both number stems and the report range come
        // from this value and so agree even when the run passes midnight.
        const QString day = QDate::currentDate().toString(QStringLiteral("yyyyMMdd"));
        CardRules::Header h;
        h.Holder = QStringLiteral("O'Neil");
        h.HolderId = holderId;
        h.Salesman = DataForm->UserName;
        h.SalesmanId = DataForm->UserIdText.toInt();
        h.Date = day.toInt();
        h.Maker = DataForm->UserName;
        h.MakerId = DataForm->UserIdText;
        // The packet gets the plain name. Only text placed into SQL by hand, as in the inserts
        // above, goes through Sql::esc; escaping here as well would risk storing a doubled
        // apostrophe.
        const QString item = QStringLiteral("O'Neil洗车");

        h.Stem = QStringLiteral("CK") + day;
        QString reply, number;
        // The first argument is 1 for a top-up and -1 for a use. The line holds name, unit,
        // quantity, amount, item ID and cash quantity, here 10 washes for 100 with no cash part.
        // Each post carries a new UUID.
        PostCardDocument(1, CardRules::Packet(false, h, {{item, QStringLiteral("次"), 10, 100, itemId, 0}}),
                         QUuid::createUuid().toString(QUuid::WithoutBraces), reply);
        // CheckReply does two jobs: it judges the reply against the stem and fills in the document
        // number, so number is meaningful only after this call.
        QCOMPARE(DocPacket::CheckReply(reply, h.Stem, number), DocPacket::Reply::Accepted);
        QCOMPARE(number, h.Stem + QStringLiteral("00001"));
        QCOMPARE(f.one(CardRules::ItemBalanceSql(itemId, holderId)).toDouble(), 10.0);

        h.Stem = QStringLiteral("KX") + day;
        // The use takes 12 from a balance of 10, so 2 are bought for cash at 10 each. The balance
        // then runs 10 + 2 - 12 = 0, and the amount of the line is the cash 20, not the value of
        // all 12 washes.
        const double czsl = CardRules::CashQuantity(12, 10);
        PostCardDocument(
            -1,
            CardRules::Packet(true, h,
                              {{item, QStringLiteral("次"), 12, CardRules::CashAmount(12, 10, 10), itemId, czsl}}),
            QUuid::createUuid().toString(QUuid::WithoutBraces), reply);
        QCOMPARE(DocPacket::CheckReply(reply, h.Stem, number), DocPacket::Reply::Accepted);
        // FXF=-1 narrows the document to its use row, since the 2 washes bought for cash are a
        // movement of their own.
        QCOMPARE(f.shop.shopRows(QStringLiteral("SELECT SL,JE FROM FCXM_SF WHERE FXF=-1 AND DJID='%1'").arg(number)),
                 QStringList{QStringLiteral("12\t20")});
        QCOMPARE(f.one(QStringLiteral("SELECT RYA FROM DANJU WHERE DJID='%1'").arg(number)), QStringLiteral("O'Neil"));
        QCOMPARE(f.one(CardRules::ItemBalanceSql(itemId, holderId)).toDouble(), 0.0);

        // the use's view shows the use row only; the top-up's every row
        QWidget host;
        // The host is declared before the frames, so they are destroyed first. In the reverse
        // order a parent deleting its children would leave the unique_ptr to delete them a second
        // time.
        std::unique_ptr<TDocViewFrame> view(NewViewFrame(number, &host));
        // The frame class follows from the number's prefix, KX here and CK below. Checking it
        // first also rules out null and makes the later static_cast to TCardKJFrame sound.
        QVERIFY(qobject_cast<TCKXFDKJFrame *>(view.get()));
        view->LoadDocument(number);
        QCOMPARE(view->QorExGrid1->LineCount, 1);
        QCOMPARE(TradeGridNum(view->QorExGrid1->GetCell(QStringLiteral("SL"), 1)), 12.0);
        QCOMPARE(TradeGridNum(view->QorExGrid1->GetCell(QStringLiteral("JE"), 1)), 20.0);
        QCOMPARE(view->QorLabeledWLDWF->text(), QStringLiteral("O'Neil"));
        QCOMPARE(static_cast<TCardKJFrame *>(view.get())->Total(), 20.0);
        // The top-up number is built again because number now holds that of the use.
        const QString topUp = QStringLiteral("CK") + day + QStringLiteral("00001");
        std::unique_ptr<TDocViewFrame> topUpView(NewViewFrame(topUp, &host));
        QVERIFY(qobject_cast<TCKCZDKJFrame *>(topUpView.get()));
        topUpView->LoadDocument(topUp);
        QCOMPARE(topUpView->QorExGrid1->LineCount, 1);
        QCOMPARE(static_cast<TCardKJFrame *>(topUpView.get())->Total(), 100.0);
        QVERIFY(topUpView->bsSkinSpeedButton11->isEnabled());

        // the report per holder: top-up amount less use amount, quantities topped up (with the cash
        // part) and used; a typed name finds the holder, the detail shows both movements signed
        const int d = day.toInt();
        // With holder ID 0 the typed name does the filtering. The figures are 100 - 20 = 80 for
        // the amount, 10 + 2 = 12 topped up and 12 used.
        QCOMPARE(f.shop.shopRows(CardRules::ReportSumsSql(1, d, d, 0, false, QStringLiteral("O'Neil"))),
                 QStringList{QStringLiteral("O'Neil\t%1\t80\t12\t12").arg(holderId)});
        QCOMPARE(f.shop.shopRows(CardRules::ReportSumsSql(1, d, d, holderId, true, {})).size(), 1);
        QVERIFY(f.shop.shopRows(CardRules::ReportSumsSql(1, d, d, 0, false, QStringLiteral("nobody"))).isEmpty());
        const QStringList detail = f.shop.shopRows(CardRules::ReportDetailSql(1, d, d, QString::number(holderId)));
        // Two documents give three movements: the top-up of 10, the 2 bought for cash and the use
        // of 12.
        QCOMPARE(detail.size(), 3);
        QCOMPARE(f.shop.shopRows(CardRules::ReportMovementsSql(d, d)).size(), 3);
        QVERIFY(detail.join(u'\n').contains(QStringLiteral("使用\t-12\t20")));

        // a use beyond the balance is refused with the server's text and stores nothing
        PostCardDocument(-1, CardRules::Packet(true, h, {{item, QStringLiteral("次"), 1, 0, itemId, 0}}),
                         QUuid::createUuid().toString(QUuid::WithoutBraces), reply);
        // The balance is 0 by now and the packet declares no cash part, so even a single wash is
        // too many. The stem is still the one for KX.
        QCOMPARE(DocPacket::CheckReply(reply, h.Stem, number), DocPacket::Reply::Refused);
        QCOMPARE(f.one(QStringLiteral("SELECT COUNT(*) FROM DANJU WHERE DJID LIKE 'KX%'")), QStringLiteral("1"));
    }
    // The items master: a new item with its checks, a rename onto a stopped item refused, an item
    // with movements kept, names with an apostrophe stored and found by the search.
    void itemsMaster()
    {
        MasterFixture f;
        QVERIFY2(f.shop.ok(), qPrintable(f.shop.error()));
        TCKXFXMForm page;
        page.show();
        // QLineEdit emits textEdited only for user input, not for setText, so the signal is sent
        // by hand to let the page react as it does to typing.
        auto type = [](QLineEdit *e, const QString &text) {
            e->setText(text);
            emit e->textEdited(text);
        };
        struct Bad {
            QString name, unit, price, tip;
        };
        // Every row has exactly one faulty field, so the expected tip does not depend on the order
        // in which SaveItem makes its checks. A price that is zero, negative or not a number gives
        // the same tip.
        const QList<Bad> bad = {
            {{}, QStringLiteral("次"), QStringLiteral("10"), QStringLiteral("请输入项目名称!")},
            {QStringLiteral("洗车"), {}, QStringLiteral("10"), QStringLiteral("请输入计量单位!")},
            {QStringLiteral("洗车"), QStringLiteral("次"), QStringLiteral("0"), QStringLiteral("请输入收现单价!")},
            {QStringLiteral("洗车"), QStringLiteral("次"), QStringLiteral("-5"), QStringLiteral("请输入收现单价!")},
            {QStringLiteral("洗车"), QStringLiteral("次"), QStringLiteral("abc"), QStringLiteral("请输入收现单价!")}};
        page.bsSkinSpeedButton4->click();
        QVERIFY(page.EditorOpen);
        // The editor stays open between rows, so all three fields are typed again each time;
        // otherwise the fault of one row would carry over into the next.
        for (const Bad &b : bad) {
            f.tips.clear();
            type(page.QorLabeledWLDW, b.name);
            type(page.QorLabeledEdit4, b.unit);
            type(page.QorLabeledEdit9, b.price);
            page.SaveItem();
            QCOMPARE(f.tips, QStringList{b.tip});
            QCOMPARE(f.one(QStringLiteral("SELECT COUNT(*) FROM ML_FCXM")), QStringLiteral("0"));
        }
        // Name and unit still hold the valid values of the last bad row, so correcting the price
        // is enough to save.
        type(page.QorLabeledEdit9, QStringLiteral("10"));
        page.SaveItem();
        QVERIFY(!page.EditorOpen);
        // Nobody typed PY: saving derives XC from the initials of 洗车, which is what lets
        // ItemLookupSql find the item by its PY column.
        QCOMPARE(f.shop.shopRows(QStringLiteral("SELECT MC,DW,DJ,PY FROM ML_FCXM")),
                 QStringList{QStringLiteral("洗车\t次\t10\tXC")});
        QCOMPARE(page.QorExGrid1->GetCell(QStringLiteral("DJ"), 1), QStringLiteral("10.0000"));

        // ID 0 opens the editor for a new item, while the rename below passes the ID of an
        // existing one.
        page.OpenEditor(0);
        type(page.QorLabeledWLDW, QStringLiteral("O'Neil打蜡"));
        type(page.QorLabeledEdit4, QStringLiteral("次"));
        type(page.QorLabeledEdit9, QStringLiteral("25.5"));
        page.SaveItem();
        QCOMPARE(f.one(QStringLiteral("SELECT DJ FROM ML_FCXM WHERE MC='O''Neil打蜡'")), QStringLiteral("25.5"));
        page.ThinkEditFind->setText(QStringLiteral("O'Neil"));
        page.ThinkEditFindEnterClick();
        QCOMPARE(page.QorExGrid1->LineCount, 1);
        QCOMPARE(page.QorExGrid1->GetCell(QStringLiteral("MC"), 1), QStringLiteral("O'Neil打蜡"));

        // renaming 洗车 to the stopped O'Neil打蜡 is refused; the editor stays open
        f.shop.shopRows(QStringLiteral("UPDATE ML_FCXM SET Stop=1 WHERE MC='O''Neil打蜡'"));
        // The grid is read again because the item was stopped behind the page's back. One row must
        // remain, and the rename below takes it as 洗车.
        page.LoadItems(true);
        QCOMPARE(page.QorExGrid1->LineCount, 1);
        page.QorExGrid1->SetRow(1);
        page.OpenEditor(page.QorExGrid1->GetCell(QStringLiteral("ID"), 1).toInt());
        type(page.QorLabeledWLDW, QStringLiteral("O'Neil打蜡"));
        DialogScript dialogs;
        // The expected message is registered before SaveItem, which raises it while it runs;
        // allUsed afterwards proves that it really appeared.
        dialogs.expect(QStringLiteral("项目名称已经存在或被停用!"), Dialogs::IdOk);
        page.SaveItem();
        QVERIFY(dialogs.allUsed());
        QVERIFY(page.EditorOpen);
        QCOMPARE(f.one(QStringLiteral("SELECT COUNT(*) FROM ML_FCXM WHERE MC='洗车'")), QStringLiteral("1"));
        page.CloseEditor();

        // an item with a top-up is not deleted
        const QString washId = page.QorExGrid1->GetCell(QStringLiteral("ID"), 1);
        // The movement is written straight to the table without posting a document, so the refusal
        // has to come from a row in FCXM_SF that carries the item's ID.
        f.shop.shopRows(
            QStringLiteral("INSERT FCXM_SF(DJID,ML_ID,SL,FX,FXF) VALUES('CK2026010100001',%1,1,1,1)").arg(washId));
        f.tips.clear();
        // The flag starts as true so that the check below shows the click itself cleared it.
        bool can = true;
        page.ItemCellClick(4, 1, can);
        QVERIFY(!can);
        QCOMPARE(f.tips.size(), 1);
        QCOMPARE(f.one(QStringLiteral("SELECT COUNT(*) FROM ML_FCXM WHERE ID=%1").arg(washId)), QStringLiteral("1"));
    }

    // A new holder without key takes the card number as key; a second one with the same card is
    // refused at the card edit; the dialog opens empty again.
    void newHolder()
    {
        MasterFixture f;
        QVERIFY2(f.shop.ok(), qPrintable(f.shop.error()));
        TNewCKRForm dialog;
        DialogScript script;
        // The function runs while the dialog is open and its return value becomes the dialog's
        // outcome. The first SaveHolder lacks the phone number and only gives a tip; the second
        // completes the form, and result() tells whether it was accepted.
        script.expectForm(QStringLiteral("新建持卡人"), [](QDialog *d) {
            auto *n = static_cast<TNewCKRForm *>(d);
            n->LabeledEdit1->setText(QStringLiteral("王五"));
            n->SaveHolder();
            n->LabeledEdit2->setText(QStringLiteral("13700001111"));
            n->LabeledEdit3->setText(QStringLiteral("C001"));
            n->SaveHolder();
            return n->result();
        });
        QVERIFY(dialog.ShowNewHolder(QStringLiteral("车牌号")));
        QCOMPARE(f.tips, QStringList{QStringLiteral("请输入【电  话】")});
        QCOMPARE(dialog.Label4->text(), QStringLiteral("车牌号"));
        QVERIFY(dialog.NewHolderId > 0);
        // One typed name fills XM and DWMC, and one card number fills HYKH and CPH, the latter
        // because no key was entered.
        QCOMPARE(f.shop.shopRows(QStringLiteral("SELECT XM,DWMC,Phone,HYKH,CPH,IsMJ,IsHY FROM RY_GYS WHERE ID=%1")
                                     .arg(dialog.NewHolderId)),
                 QStringList{QStringLiteral("王五\t王五\t13700001111\tC001\tC001\t1\t1")});
        QCOMPARE(CardRules::HolderText(dialog.HolderName, dialog.CardNo, QStringLiteral("车牌号")),
                 QStringLiteral("王五(C001)"));

        f.tips.clear();
        script.expectForm(QStringLiteral("新建持卡人"), [](QDialog *d) {
            auto *n = static_cast<TNewCKRForm *>(d);
            if (!n->LabeledEdit1->text().isEmpty())
                return int(QDialog::Accepted); // not emptied: fail below
            n->LabeledEdit1->setText(QStringLiteral("O'Neil"));
            n->LabeledEdit2->setText(QStringLiteral("13700002222"));
            n->LabeledEdit3->setText(QStringLiteral("C001"));
            n->SaveHolder();
            // Rejected is returned whatever SaveHolder did, so the proof of the refusal lies in
            // the tip and in the count of one holder with this card.
            return int(QDialog::Rejected);
        });
        QVERIFY(!dialog.ShowNewHolder(QStringLiteral("车牌号")));
        QCOMPARE(f.tips, QStringList{QStringLiteral("卡  号已经存在,不能重复建立")});
        QCOMPARE(f.one(QStringLiteral("SELECT COUNT(*) FROM RY_GYS WHERE HYKH='C001'")), QStringLiteral("1"));
    }
};

// The Q_OBJECT class is defined in a .cpp, so its moc output has to be included after it, or the
// meta-object code would be missing at link time.
QUELBO_TEST_MAIN(TestMdCards)
#include "test_md_cards.moc"
