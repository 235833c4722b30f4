// "往来单位" against the demo shop: only changed columns are written, the search and its move
// refusal, partners named in documents kept.
#include "masterfixture.h"
#include "wldwunit.h"

#include "testmain.h"
#include <QLineEdit>
#include <QPushButton>
#include <QTest>

class TestMdPartners : public QObject
{
    Q_OBJECT
private slots:
    void editSearchMoveAndDelete()
    {
        MasterFixture fx;
        QVERIFY2(fx.shop.ok(), qPrintable(fx.shop.error()));
        TWLDWForm page;
        page.show();
        int row = gridRow(page.QorExGrid1, QStringLiteral("DWMC"), QStringLiteral("晨光超市"));
        QVERIFY(row > 0);

        // Only the contact is written: a phone changed on the server meanwhile stays.
        page.QorExGrid1->SetRow(row);
        page.OpenDetail(10);
        QCOMPARE(page.Edits.value(QStringLiteral("ZJPhone"))->text(), QStringLiteral("010-61234567"));
        fx.shop.shopRows(QStringLiteral("UPDATE RY_GYS SET Phone='13900000099' WHERE ID=10"));
        page.SetEditText(QStringLiteral("XM"), QStringLiteral("O'Neil"));
        QVERIFY(page.SavePartner());
        QCOMPARE(fx.shop.shopRows(QStringLiteral("SELECT XM,Phone FROM RY_GYS WHERE ID=10")),
                 QStringList{QStringLiteral("O'Neil\t13900000099")});
        fx.shop.shopRows(QStringLiteral("UPDATE RY_GYS SET Phone='13900000010' WHERE ID=10"));

        // Search by phone; a search result cannot be moved.
        page.ThinkEditFind->setText(QStringLiteral("13900000010"));
        page.ThinkEditFindEnterClick();
        QVERIFY(page.SearchShown);
        QCOMPARE(page.QorExGrid1->LineCount, 1);
        QCOMPARE(page.QorExGrid1->GetCell(QStringLiteral("DWMC"), 1), QStringLiteral("晨光超市"));
        bool can = true;
        page.QorExGrid1SelectCell(6, 1, can);
        QVERIFY(!can);
        QCOMPARE(fx.tips.last(), QStringLiteral("搜索状态下不能移动"));
        // Wildcards are no wildcards.
        page.ThinkEditFind->setText(QStringLiteral("%"));
        page.ThinkEditFindEnterClick();
        QCOMPARE(page.QorExGrid1->LineCount, 0);

        // A new partner with a quote in its name, filed under the selected category with pinyin.
        page.QorTreeView1->setCurrentItem(treeNode(page.QorTreeView1, QStringLiteral("供应商")));
        page.bsSkinSpeedButton1->click();
        page.SetEditText(QStringLiteral("DWMC"), QStringLiteral("好又多'超市"));
        QVERIFY(page.SavePartner());
        QCOMPARE(fx.shop.shopRows(QStringLiteral("SELECT PID,PY FROM RY_GYS WHERE DWMC='好又多''超市'")),
                 QStringList{QStringLiteral("2\tHYDCS")});

        // A partner named in a document is kept, by the page and by the server.
        fx.shop.shopRows(QStringLiteral("INSERT DANJU(DJID,RYAID,RQA) VALUES('XS2026121400001',20,20261214)"));
        row = gridRow(page.QorExGrid1, QStringLiteral("DWMC"), QStringLiteral("深圳数码批发"));
        QVERIFY(row > 0);
        page.QorExGrid1SelectCell(7, row, can);
        QCOMPARE(fx.tips.last(), QStringLiteral("由于该往来单位已有单据,不能删除!"));
        QVERIFY(fx.one(QStringLiteral("DELETE RY_GYS WHERE ID=20")).startsWith(QStringLiteral("ERROR")));
        DialogScript dialogs;
        row = gridRow(page.QorExGrid1, QStringLiteral("DWMC"), QStringLiteral("好又多'超市"));
        dialogs.expect(QStringLiteral("确定要删除往来单位【好又多'超市】吗?"), Dialogs::IdOk);
        page.QorExGrid1SelectCell(7, row, can);
        QVERIFY(dialogs.allUsed());
        QCOMPARE(fx.one(QStringLiteral("SELECT COUNT(*) FROM RY_GYS WHERE DWMC='好又多''超市'")), QStringLiteral("0"));
    }
};

QUELBO_TEST_MAIN(TestMdPartners)
#include "test_md_partners.moc"
