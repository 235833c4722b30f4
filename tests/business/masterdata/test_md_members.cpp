// "会员管理" against the demo shop: level checks and saves (members follow their points), the
// member page with a points adjustment, card numbers held once, points clearing.
#include "hyglunit.h"
#include "masterfixture.h"
#include "memberlevels.h"
#include "qorfindedit.h"
#include "shopserver.h"
#include "staffrights.h"
#include "tsqlengine.h"

#include "testmain.h"
#include <QLineEdit>
#include <QPushButton>
#include <QTabWidget>
#include <QTest>

namespace {
// Replaces the whole level table on the page, with rows given as name, points and icon. It stores
// nothing: a test that needs the levels on the server calls SaveLevelsClick afterwards. Row 1 is
// the first level, and value() turns a missing entry into an empty cell.
void setLevels(THYGLForm &page, const QList<QStringList> &rows)
{
    page.ShowLevels();
    page.QorExGrid2->ClearRows();
    page.QorExGrid2->SetLineCount(0);
    for (int i = 0; i < rows.size(); ++i) {
        page.QorExGrid2->SetCell(QStringLiteral("MC"), i + 1, rows[i].value(0));
        page.QorExGrid2->SetCell(QStringLiteral("DJFS"), i + 1, rows[i].value(1));
        page.QorExGrid2->SetCell(QStringLiteral("TXH"), i + 1, rows[i].value(2));
        // Called once the three cells of a row are in, so the page is told of a complete row and
        // not of a half-filled one.
        page.LevelCellChanged(i + 1);
    }
}
} // namespace

// The level rules are checked on plain rows first, without a page or a shop. The other tests work
// on a page of their own and then read the tables, since points and levels of a member are settled
// on the server and the page has to agree with them.
class TestMdMembers : public QObject
{
    Q_OBJECT
private slots:
    // Each row gives the levels as name, points and icon, with the expected tip. An empty tip
    // means the table is accepted.
    void levelChecks_data()
    {
        QTest::addColumn<QList<QStringList>>("rows");
        QTest::addColumn<QString>("refusal");
        // 100 may follow 100: the points must not fall, but they need not rise.
        QTest::newRow("equal points allowed")
            << QList<QStringList>{{"a", "0", "0"}, {"b", "100", "1"}, {"c", "100", "2"}, {"d", "500", "3"}}
            << QString();
        QTest::newRow("falling points") << QList<QStringList>{{"a", "0", "0"}, {"b", "100", "1"}, {"c", "50", "2"}}
                                        << "注意【所需积分】从上到下应按照从小到大的顺序排列";
        // The rows are in order and complete, so only their number can be refused.
        QTest::newRow("five levels")
            << QList<QStringList>{{"a", "0", "0"}, {"b", "1", "1"}, {"c", "2", "2"}, {"d", "3", "3"}, {"e", "4", "4"}}
            << "会员等级不能超过4个!";
        // The first level may leave its points empty, while its icon is required. From the second
        // level on both are needed, and one tip covers either of them missing.
        QTest::newRow("first without points") << QList<QStringList>{{"a", "", "0"}} << QString();
        QTest::newRow("first without icon") << QList<QStringList>{{"a", "0", ""}} << "请将【等级图标】输入完整";
        QTest::newRow("second without icon")
            << QList<QStringList>{{"a", "0", "0"}, {"b", "10", ""}} << "请将【所需积分】及【等级图标】输入完整";
    }
    void levelChecks()
    {
        QFETCH(QList<QStringList>, rows);
        QFETCH(QString, refusal);
        QList<TLevelRow> levels;
        for (const QStringList &r : rows)
            levels.append({0, r.value(0), r.value(1), r.value(2)});
        QCOMPARE(CheckLevelRows(levels), refusal);
    }

    // Saves three levels, takes one away and then tries a table that is refused, each step
    // starting from what the last one stored.
    void levelsSavedAndMembersFollow()
    {
        MasterFixture fx;
        QVERIFY2(fx.shop.ok(), qPrintable(fx.shop.error()));
        THYGLForm page;
        page.show();
        QCOMPARE(fx.one(QStringLiteral("SELECT LJJF FROM RY_GYS WHERE ID=12")).toDouble(), 1580.0);
        setLevels(page, {{"普通会员", "0", "0"}, {"银卡", "100", "1"}, {"金卡", "500", "2"}});
        page.QorLabeledEditJFXS->setText(QStringLiteral("1.50"));
        page.RateChanged = true;
        page.SaveLevelsClick();
        // The IDs follow the order of the rows, 1 to 3, so a member's HYDJ can be read as a row
        // number.
        QCOMPARE(fx.shop.shopRows(QStringLiteral("SELECT ID,MC,DJFS FROM ML_HYDJ ORDER BY ID")),
                 (QStringList{"1\t普通会员\t0", "2\t银卡\t100", "3\t金卡\t500"}));
        // Members are sorted in by their total points: 320 lies between 100 and 500 and gives
        // level 2, 1580 is past 500 and gives level 3.
        QCOMPARE(fx.shop.shopRows(QStringLiteral("SELECT HYDJ FROM RY_GYS WHERE ID IN (11,12) ORDER BY ID")),
                 (QStringList{"2", "3"}));
        QCOMPARE(fx.one(QStringLiteral("SELECT QZ FROM SysIni WHERE MC='定价积分系数'")), QStringLiteral("1.5"));
        QCOMPARE(LevelName(3), QStringLiteral("金卡"));
        // One point below the 500 of level 3, so still level 2.
        QCOMPARE(LevelForPoints(499), 2);

        // The third level removed: nobody keeps it.
        DialogScript dialogs;
        dialogs.expect(QStringLiteral("确定要删除当前记录吗?"), Dialogs::IdOk);
        // Row 3 holds 金卡. The deletion changes the table on the page; the server learns of it with
        // the save that follows.
        page.LevelDontSelectClick(5, 3);
        page.SaveLevelsClick();
        QVERIFY(dialogs.allUsed());
        QCOMPARE(fx.one(QStringLiteral("SELECT COUNT(*) FROM ML_HYDJ")), QStringLiteral("2"));
        // With 金卡 gone, 1580 points lead to the highest level left.
        QCOMPARE(fx.one(QStringLiteral("SELECT HYDJ FROM RY_GYS WHERE ID=12")), QStringLiteral("2"));

        // Refused tables leave the stored levels alone.
        setLevels(page, {{"a", "0", "0"}, {"b", "100", "1"}, {"c", "50", "2"}});
        page.SaveLevelsClick();
        QCOMPARE(fx.tips.last(), QStringLiteral("注意【所需积分】从上到下应按照从小到大的顺序排列"));
        // The button stays enabled, so the clerk can correct the row and save again.
        QVERIFY(page.bsSkinSpeedButtonSaveDJ->isEnabled());
        // Two levels are still stored although the refused table had three.
        QCOMPARE(fx.one(QStringLiteral("SELECT COUNT(*) FROM ML_HYDJ")), QStringLiteral("2"));
    }

    // The steps build on each other: partner 10 goes from 90 to 110 and back to 80 points, and
    // each save is checked both on the page and in the ledger.
    void adjustmentPreviewAndSave()
    {
        MasterFixture fx;
        QVERIFY2(fx.shop.ok(), qPrintable(fx.shop.error()));
        THYGLForm page;
        page.show();
        setLevels(page, {{"普通会员", "0", "0"}, {"银卡", "100", "1"}, {"金卡", "500", "2"}});
        page.SaveLevelsClick();
        // The ledger row is inserted directly, and the server carries it into the member's points:
        // the page below reads 90.
        fx.shop.shopRows(QStringLiteral("INSERT HY_JFInfo(ID,ReJF,FX,BZ) VALUES(10,90,1,'消费积分')"));

        // A partner that is no member yet can be saved at once.
        page.RzPageControl1->setCurrentIndex(2);
        page.LoadMemberDetail(10);
        QVERIFY(page.bsSkinSpeedButtonSaveHY->isEnabled());
        QCOMPARE(page.Edits.value(QStringLiteral("LJJF"))->text(), QStringLiteral("90"));
        page.Edits.value(QStringLiteral("JFTZ"))->setText(QStringLiteral("20"));
        // Worked out on the page before any save: 90 + 20 = 110, which passes the 100 of 银卡.
        QCOMPARE(page.Edits.value(QStringLiteral("LJJF"))->text(), QStringLiteral("110"));
        QCOMPARE(page.Edits.value(QStringLiteral("HYDJ"))->text(), QStringLiteral("银卡"));
        page.SaveMemberClick();
        QVERIFY(!page.bsSkinSpeedButtonSaveHY->isEnabled());
        QVERIFY(page.ReloadOnReturn);
        DialogScript dialogs;
        QCOMPARE(
            fx.shop.shopRows(QStringLiteral("SELECT ReJF,FX,YXKY,BZ FROM HY_JFInfo WHERE ID=10 AND BZ='积分调整'")),
            QStringList{QStringLiteral("20\t1\t0\t积分调整")});
        // The total rises to 110 while the usable points stay at 90: an adjustment is written with
        // YXKY 0 and counts towards the level only.
        QCOMPARE(fx.shop.shopRows(QStringLiteral("SELECT LJJF,HYJF,HYDJ,IsHY FROM RY_GYS WHERE ID=10")),
                 QStringList{QStringLiteral("110\t90\t2\t1")});
        // Emptied after the save, so that saving again does not book the same 20 twice.
        QVERIFY(page.Edits.value(QStringLiteral("JFTZ"))->text().isEmpty());
        page.Edits.value(QStringLiteral("JFTZ"))->setText(QStringLiteral("-30"));
        QCOMPARE(page.Edits.value(QStringLiteral("LJJF"))->text(), QStringLiteral("80"));
        page.SaveMemberClick();
        // The ledger keeps the amount positive and puts the direction in FX, so -30 becomes 30 and
        // -1.
        QCOMPARE(fx.one(QStringLiteral("SELECT LTRIM(ReJF)+'|'+LTRIM(FX) FROM HY_JFInfo WHERE ID=10 AND ReJF=30")),
                 QStringLiteral("30|-1"));

        // A failed adjustment is told and kept for another try; the member itself is saved.
        fx.shop.servers().shop().withEngine([](tsql::Engine &e) {
            // The trigger turns away adjustment rows only, so the update of the member itself
            // still goes through. That separates the two writes.
            e.execNative(QStringLiteral("CREATE TRIGGER test_refuse BEFORE INSERT ON HY_JFInfo WHEN NEW.BZ='积分调整' "
                                        "BEGIN SELECT RAISE(ABORT,'refused'); END"));
        });
        page.SetEditText(QStringLiteral("XM"), QStringLiteral("新联系人"));
        page.Edits.value(QStringLiteral("JFTZ"))->setText(QStringLiteral("5"));
        dialogs.expect(QStringLiteral("积分调整未能写入"), Dialogs::IdOk);
        page.SaveMemberClick();
        QVERIFY(dialogs.allUsed());
        QCOMPARE(page.Edits.value(QStringLiteral("JFTZ"))->text(), QStringLiteral("5"));
        QVERIFY(page.bsSkinSpeedButtonSaveHY->isEnabled());
        QCOMPARE(fx.one(QStringLiteral("SELECT XM FROM RY_GYS WHERE ID=10")), QStringLiteral("新联系人"));
        fx.shop.servers().shop().withEngine(
            [](tsql::Engine &e) { e.execNative(QStringLiteral("DROP TRIGGER test_refuse")); });

        // A card number held by another member is refused.
        page.LoadMemberDetail(12);
        page.SetEditText(QStringLiteral("HYKH"), QStringLiteral("VIP0001"));
        page.SaveMemberClick();
        QCOMPARE(fx.tips.last(), QStringLiteral("卡号已经存在,不能重复建立"));
        // The refusal stops the whole save and the member keeps the old number.
        QCOMPARE(fx.one(QStringLiteral("SELECT HYKH FROM RY_GYS WHERE ID=12")), QStringLiteral("VIP0002"));

        // A row that cannot be read leaves nothing of the previous member and nothing to save.
        page.LoadMemberDetail(9999);
        QVERIFY(page.QorFindEditDWMC->text().isEmpty());
        QVERIFY(page.Edits.value(QStringLiteral("Phone"))->text().isEmpty());
        page.SetEditText(QStringLiteral("Phone"), QStringLiteral("1"));
        // Typing normally makes a member ready to save. Here no row was read, so the text must not
        // lead to one being written.
        QVERIFY(!page.bsSkinSpeedButtonSaveHY->isEnabled());

        // A new member with a quote in the name, filed under the root.
        page.LoadMemberDetail(0);
        // Loading ID 0 starts a new member. The first save lacks the phone number and is refused
        // with a tip; the second goes through.
        page.SetEditText(QStringLiteral("DWMC"), QStringLiteral("O'Neil"));
        page.SaveMemberClick();
        QCOMPARE(fx.tips.last(), QStringLiteral("请输入手机号码"));
        page.SetEditText(QStringLiteral("Phone"), QStringLiteral("13700000001"));
        page.SaveMemberClick();
        // After the save the edit's Tag holds the new member's ID, which the query below uses to
        // find the row.
        QVERIFY(page.QorFindEditDWMC->Tag() > 0);
        QCOMPARE(
            fx.shop.shopRows(
                QStringLiteral("SELECT DWMC,IsHY,IsMJ,PID FROM RY_GYS WHERE ID=%1").arg(page.QorFindEditDWMC->Tag())),
            QStringList{QStringLiteral("O'Neil\t1\t1\t0")});
    }

    // The server writes an adjustment for a clerk holding the member page's "保存" right only; the
    // member is saved either way and a refused adjustment is told and kept for another try.
    void adjustmentNeedsTheMemberPagesRight()
    {
        MasterFixture fx;
        QVERIFY2(fx.shop.ok(), qPrintable(fx.shop.error()));
        QVERIFY(fx.loginAs(3));
        THYGLForm page;
        page.show();
        page.RzPageControl1->setCurrentIndex(2);
        page.LoadMemberDetail(11);
        page.SetEditText(QStringLiteral("XM"), QStringLiteral("张先生"));
        page.Edits.value(QStringLiteral("JFTZ"))->setText(QStringLiteral("20"));
        DialogScript dialogs;
        dialogs.expect(QStringLiteral("积分调整未能写入"), Dialogs::IdOk);
        page.SaveMemberClick();
        QVERIFY(dialogs.allUsed());
        // The member's own fields are written although the adjustment is refused.
        QCOMPARE(fx.one(QStringLiteral("SELECT XM FROM RY_GYS WHERE ID=11")), QStringLiteral("张先生"));
        QCOMPARE(fx.one(QStringLiteral("SELECT COUNT(*) FROM HY_JFInfo WHERE BZ='积分调整'")), QStringLiteral("0"));
        QCOMPARE(page.Edits.value(QStringLiteral("JFTZ"))->text(), QStringLiteral("20"));

        // the member page's right (23), sub-right "保存"
        fx.shop.servers().shop().withEngine(
            [](tsql::Engine &e) { QVERIFY(StaffRights::grant(e, 3, {{23, 0x80}})); });
        // The same click again with nothing retyped: the 20 that was kept is written now. The
        // right was granted on the server while login and page stayed as they were.
        page.SaveMemberClick();
        QCOMPARE(fx.shop.shopRows(QStringLiteral("SELECT ReJF,FX,YXKY FROM HY_JFInfo WHERE ID=11 AND BZ='积分调整'")),
                 QStringList{QStringLiteral("20\t1\t0")});
        QVERIFY(page.Edits.value(QStringLiteral("JFTZ"))->text().isEmpty());
    }

    // Points that change after the page has loaded must be cleared in full, so the amount has to
    // come from the server and not from the grid.
    void clearingTakesTheServersPoints()
    {
        MasterFixture fx;
        QVERIFY2(fx.shop.ok(), qPrintable(fx.shop.error()));
        THYGLForm page;
        page.show();
        const int row = gridRow(page.QorExGrid1, QStringLiteral("DWMC"), QStringLiteral("张三"));
        QCOMPARE(page.QorExGrid1->GetCell(QStringLiteral("HYJF"), row), QStringLiteral("320"));
        // Raises the member to 320 + 10 = 330 behind the page's back, while the grid goes on
        // showing 320.
        fx.shop.shopRows(QStringLiteral("INSERT HY_JFInfo(ID,ReJF,FX,BZ) VALUES(11,10,1,'消费积分')"));
        page.QorExGrid1->SetRow(row);
        DialogScript dialogs;
        dialogs.expect(QStringLiteral("将会员【张三】可用积分清零"), Dialogs::IdOk);
        page.ClearPointsOne();
        QVERIFY(dialogs.allUsed());
        // 330 is what the server held. Clearing the 320 from the grid would have left 10 usable
        // points.
        QCOMPARE(fx.one(QStringLiteral("SELECT ReJF FROM HY_JFInfo WHERE ID=11 AND BZ='积分清零'")).toDouble(), 330.0);
        QCOMPARE(fx.one(QStringLiteral("SELECT HYJF FROM RY_GYS WHERE ID=11")).toDouble(), 0.0);
        // The total that decides the level is untouched by the clearing.
        QCOMPARE(fx.one(QStringLiteral("SELECT LJJF FROM RY_GYS WHERE ID=11")).toDouble(), 330.0);
        QCOMPARE(page.QorExGrid1->GetCell(QStringLiteral("HYJF"), row), QStringLiteral("0"));
        dialogs.expect(QStringLiteral("可用积分已经为零,不必再清零"), Dialogs::IdOk);
        // The grid cell now reads 0, and the second try is answered with a message instead of the
        // question.
        page.ClearPointsOne();
        QVERIFY(dialogs.allUsed());

        // Clearing needs the right of the main window.
        QVERIFY(fx.loginAs(3));
        page.ClearPointsAll();
        QCOMPARE(fx.tips.last(), QStringLiteral("您未获得积分清零权限"));
        // Member 12 still has all the points, so the missing right stopped the clearing before
        // anything was written.
        QCOMPARE(fx.one(QStringLiteral("SELECT HYJF FROM RY_GYS WHERE ID=12")).toDouble(), 1580.0);
    }
};

QUELBO_TEST_MAIN(TestMdMembers)
#include "test_md_members.moc"
