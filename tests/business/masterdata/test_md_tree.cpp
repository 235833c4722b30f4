// The category trees against the demo shop: order and hidden branches, category maintenance with
// the server's hierarchy and pinyin codes, and the rights the menu needs.
#include "categorytree.h"
#include "hpkcunit.h"
#include "inputunit.h"
#include "masterfixture.h"
#include "qorctrls.h"
#include "wldwunit.h"

#include "testmain.h"
#include <QPushButton>
#include <QTest>

// Opens the goods and partner pages on the demo shop and works their category trees through the
// page's Categories object. Each result is checked twice, in the tree the user sees and in the
// tables behind it, where the server derives the hierarchy code JGBM and the pinyin code. Some
// rows are inserted by SQL before a page is shown, so that its first load already has them. Each
// test builds its own MasterFixture and page.
class TestMdTree : public QObject
{
    Q_OBJECT
private slots:
    void siblingsReversedAndStoppedBranchesHidden()
    {
        MasterFixture fx;
        QVERIFY2(fx.shop.ok(), qPrintable(fx.shop.error()));
        // Inserted as A, B, C under category 3, 食品饮料, and expected in the tree as C, B, A: the
        // newest sibling comes first.
        for (const char *name : {"A", "B", "C"})
            fx.shop.shopRows(QStringLiteral("INSERT ML_ZCA(PID,MC,IsMJ) VALUES(3,'%1',0)").arg(QLatin1String(name)));
        fx.shop.shopRows(QStringLiteral("INSERT ML_ZCA(PID,MC,IsMJ,Stop) VALUES(0,'停用类',0,1)"));
        const QString stoppedId = fx.one(QStringLiteral("SELECT ID FROM ML_ZCA WHERE MC='停用类'"));
        // This category is not stopped itself. It has to vanish because its parent is, so the tree
        // must hide whole branches and not just single rows.
        fx.shop.shopRows(QStringLiteral("INSERT ML_ZCA(PID,MC,IsMJ) VALUES(%1,'其下活动类',0)").arg(stoppedId));

        THPKCForm page;
        page.show();
        QTreeWidgetItem *food = treeNode(page.QorTreeView1, QStringLiteral("食品饮料"));
        QVERIFY(food);
        QStringList order;
        for (int i = 0; i < food->childCount(); ++i)
            order << food->child(i)->text(0);
        QCOMPARE(order, (QStringList{"C", "B", "A"}));
        QVERIFY(!treeNode(page.QorTreeView1, QStringLiteral("停用类")));
        QVERIFY(!treeNode(page.QorTreeView1, QStringLiteral("其下活动类")));

        // Shown once the toggle asks for stopped categories.
        page.bsSkinSpeedButton7->click();
        QVERIFY(treeNode(page.QorTreeView1, QStringLiteral("其下活动类")));
        // The expected value is cast because QCOMPARE needs both sides to have the same type.
        QCOMPARE(TCategoryTree::NodeData(treeNode(page.QorTreeView1, QStringLiteral("停用类"))).Stopped, quint8(1));
    }

    // A category with a quote in its name, its pinyin and a goods item below; moved under
    // another category, the whole subtree takes the new codes.
    void addAndMoveCategoryRecodesSubtree()
    {
        MasterFixture fx;
        QVERIFY2(fx.shop.ok(), qPrintable(fx.shop.error()));
        THPKCForm page;
        page.show();
        DialogScript dialogs;
        dialogs.expectForm(QStringLiteral("输入"), [](QDialog *d) {
            static_cast<TInputForm *>(d)->Edit1->setText(QStringLiteral("饮料'S"));
            return int(QDialog::Accepted);
        });
        // The current node becomes the parent of the category that AddCategory creates, hence the
        // PID 3 checked below.
        page.QorTreeView1->setCurrentItem(treeNode(page.QorTreeView1, QStringLiteral("食品饮料")));
        page.Categories->AddCategory();
        QTreeWidgetItem *drinks = treeNode(page.QorTreeView1, QStringLiteral("饮料'S"));
        QVERIFY(drinks);
        // The id is kept because the quote in the name would have to be doubled in every statement
        // that looked the category up by name.
        const int id = NodeSel(drinks);
        // The quote is skipped in the pinyin code: 饮料'S gives YLS.
        QCOMPARE(fx.shop.shopRows(QStringLiteral("SELECT MC,PY,PID FROM ML_ZCA WHERE ID=%1").arg(id)),
                 QStringList{QStringLiteral("饮料'S\tYLS\t3")});
        const QString foodCode = fx.one(QStringLiteral("SELECT JGBM FROM ML_ZCA WHERE ID=3"));
        const QString code = fx.one(QStringLiteral("SELECT JGBM FROM ML_ZCA WHERE ID=%1").arg(id));
        // A child's code is its parent's code plus six characters, so a prefix match on JGBM finds
        // a whole subtree.
        QVERIFY2(code.startsWith(foodCode) && code.size() == foodCode.size() + 6, qPrintable(code));
        // Added behind the page's back, below the new category, to show that a move recodes the
        // descendants as well as the moved row.
        fx.shop.shopRows(QStringLiteral("INSERT ML_ZCA(PID,MC,GG,DW,IsMJ) VALUES(%1,'橙汁','1L','瓶',1)").arg(id));

        page.QorTreeView1->setCurrentItem(drinks);
        // Queues the answer for the picker; it has to stand before MoveCategory, which opens it.
        chooseInPicker(dialogs, QStringLiteral("服装鞋帽"));
        page.Categories->MoveCategory();
        QVERIFY(dialogs.allUsed());
        const QString clothes = fx.one(QStringLiteral("SELECT JGBM FROM ML_ZCA WHERE ID=2"));
        const QString moved = fx.one(QStringLiteral("SELECT JGBM FROM ML_ZCA WHERE ID=%1").arg(id));
        QVERIFY2(moved.startsWith(clothes) && moved.size() == clothes.size() + 6, qPrintable(moved));
        QVERIFY(fx.one(QStringLiteral("SELECT JGBM FROM ML_ZCA WHERE MC='橙汁'")).startsWith(moved));
        QCOMPARE(page.Categories->Selected(), id);
        // Both nodes are looked up again, since the pointer in drinks would dangle if the move
        // rebuilt the tree.
        QVERIFY(treeNode(page.QorTreeView1, QStringLiteral("服装鞋帽"))
                    ->indexOfChild(treeNode(page.QorTreeView1, QStringLiteral("饮料'S"))) >= 0);
        // The goods of the subtree follow it into the listing of its new parent.
        page.QorTreeView1->setCurrentItem(treeNode(page.QorTreeView1, QStringLiteral("服装鞋帽")));
        QVERIFY(gridRow(page.QorExGrid1, QStringLiteral("MC"), QStringLiteral("橙汁")) > 0);

        // The server refuses a move below itself, whoever sends it.
        QVERIFY(fx.one(QStringLiteral("UPDATE ML_ZCA SET PID=(SELECT ID FROM ML_ZCA WHERE MC='饮料''S') WHERE ID=2"))
                    .startsWith(QStringLiteral("ERROR")));
        // 饮料'S now lies below category 2, so the update would have closed a loop between the two.
        // Category 2 must still be at the top level.
        QCOMPARE(fx.one(QStringLiteral("SELECT PID FROM ML_ZCA WHERE ID=2")), QStringLiteral("0"));
    }

    void categoryActionsNeedTheirRights()
    {
        MasterFixture fx;
        QVERIFY2(fx.shop.ok(), qPrintable(fx.shop.error()));
        QVERIFY(fx.loginAs(4)); // 李丽: partners' 保存 only
        TWLDWForm page;
        page.show();
        // A category is selected so that the refusals below come from the missing rights and not
        // from an empty selection.
        page.QorTreeView1->setCurrentItem(treeNode(page.QorTreeView1, QStringLiteral("客户")));
        const QString before = fx.one(QStringLiteral("SELECT COUNT(*) FROM RY_GYS"));
        page.Categories->AddCategory();
        page.Categories->MoveCategory();
        page.Categories->DeleteCategory();
        page.Categories->StopCategory(true);
        // One tip for each call, in the order of the calls. No dialog is scripted, as the rights
        // are expected to be checked before anything is asked.
        QCOMPARE(fx.tips,
                 (QStringList{"您未获得新增权限", "您未获得移动权限", "您未获得删除权限", "您未获得停用启用权限"}));
        QCOMPARE(fx.one(QStringLiteral("SELECT COUNT(*) FROM RY_GYS")), before);
    }
};

QUELBO_TEST_MAIN(TestMdTree)
#include "test_md_tree.moc"
