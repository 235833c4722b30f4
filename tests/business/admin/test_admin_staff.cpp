// Staff, branch rights and branches against the demo shop: a department and an employee are
// added, rights granted, and the employee sees only the granted actions after logging in.
#include "adminfixture.h"
#include "adminpages.h"
#include "fdglunit.h"
#include "inputunit.h"
#include "mxqxunit.h"
#include "pageregistry.h"
#include "qorctrls.h"
#include "qorexgrid.h"
#include "qorfindedit.h"
#include "sjglunit.h"
#include "xtrzunit.h"
#include "zyglunit.h"

#include <QComboBox>
#include <QLineEdit>
#include <QPushButton>
#include <QTreeWidget>
#include <QTest>
#include "testmain.h"

namespace {
// Grid lines count from 1 up to and including LineCount. The first match wins and -1 means none,
// so callers test for a result above 0.
int rowOf(TQorExGrid *g, const QString &col, const QString &text)
{
    for (int r = 1; r <= g->LineCount; ++r)
        if (g->GetCell(col, r) == text)
            return r;
    return -1;
}

// Searches all levels of the tree for the whole caption, not a part of it. With equal captions the
// first one found is returned, and null when there is none.
QTreeWidgetItem *findNode(QTreeWidget *t, const QString &text)
{
    const QList<QTreeWidgetItem *> found = t->findItems(text, Qt::MatchExactly | Qt::MatchRecursive);
    return found.isEmpty() ? nullptr : found.first();
}

// Ticks the sub-right of a right caption in the rights tree.
void tick(TQorTreeCheck *tree, const QString &right, const QString &sub)
{
    // The tree has three levels: one root, the rights, and their sub-rights. It must be filled
    // before this call, since the root is used unchecked. A caption that is not found ticks
    // nothing, which shows up only in the later right checks.
    QTreeWidgetItem *root = tree->topLevelItem(0);
    for (int i = 0; i < root->childCount(); ++i)
        if (root->child(i)->text(0) == right)
            for (int j = 0; j < root->child(i)->childCount(); ++j)
                if (root->child(i)->child(j)->text(0) == sub)
                    root->child(i)->child(j)->setCheckState(0, Qt::Checked);
}
} // namespace

class TestAdminStaff : public QObject
{
    Q_OBJECT
private slots:
    // The right registry is shared by the whole program, so it is emptied before each test and, as
    // Qt calls init() for data rows too, before each row.
    void init() { ClearRightRegistry(); }
    // Forms fetched through PageRegistry are destroyed here, so tests must not delete them. By
    // this time the test's own fixture is already gone, because it is a local of the test
    // function.
    void cleanup() { PageRegistry::DestroyForms(); }

    void rightsBlob_data()
    {
        QTest::addColumn<int>("number");
        QTest::addColumn<QList<int>>("positions");
        QTest::addColumn<int>("byte");
        QTest::newRow("first sub-right is the high bit") << 4 << QList<int>{1} << 0x80;
        // Positions count from the high bit: 1, 2 and 4 give 0x80 + 0x40 + 0x10 = 0xD0.
        QTest::newRow("fewer than eight leave low bits") << 14 << QList<int>{1, 2, 4} << 0xD0;
        QTest::newRow("eighth is the low bit") << 1 << QList<int>{8} << 0x01;
        // Number 256 is the last byte, at index 255. Positions 0 and 9 lie outside 1 to 8 and must
        // set no bit, neither here nor in a neighbouring byte.
        QTest::newRow("out of range ignored") << 256 << QList<int>{0, 9} << 0x00;
    }
    void rightsBlob()
    {
        QFETCH(int, number);
        QFETCH(QList<int>, positions);
        QFETCH(int, byte);
        const TByte blob = BuildRightsBlob({{number, positions}});
        // The blob has its full length even with a single right in it, one byte per right number,
        // with number n at index n - 1.
        QCOMPARE(blob.size(), 256);
        // The cast to quint8 matters because char may be signed, and 0x80 would then read as -128.
        QCOMPARE(int(quint8(blob.at(number - 1))), byte);
    }

    // The second argument decides for right 54, which is refused with 3 and offered with 5. Right
    // 53 is offered with 0, where right 50 is not.
    void cardRightsOnlyInCardVariant()
    {
        QVERIFY(!RightOffered(50, 0));
        QVERIFY(!RightOffered(54, 3));
        QVERIFY(RightOffered(54, 5));
        QVERIFY(RightOffered(53, 0));
    }

    // The whole path: department, employee, rights, login as the employee.
    void addEmployeeGrantRightsAndLogin()
    {
        AdminFixture fx;
        QVERIFY2(fx.shop.ok(), qPrintable(fx.shop.error()));
        QCOMPARE(RightsKind, QStringLiteral("2"));
        RegisterAdminPages();
        // static_cast checks nothing, so each caption must belong to a page of exactly the type
        // named here.
        auto *staff =
            static_cast<TZYGLForm *>(PageRegistry::Find(PageTable::System, QStringLiteral("职员管理"))->Form());
        auto *branches =
            static_cast<TFDGLForm *>(PageRegistry::Find(PageTable::System, QStringLiteral("分店管理"))->Form());
        auto *log = static_cast<TXTRZForm *>(PageRegistry::Find(PageTable::System, QStringLiteral("系统日志"))->Form());
        staff->show();
        QVERIFY(rowOf(staff->QorExGrid1, QStringLiteral("XM"), QStringLiteral("王小明")) > 0);

        // A new department under the company.
        DialogScript dialogs;
        dialogs.expectForm(QStringLiteral("输入"), [](QDialog *d) {
            auto *f = static_cast<TInputForm *>(d);
            f->Edit1->setText(QStringLiteral("采购部"));
            return int(QDialog::Accepted);
        });
        // The selected node decides where the new department goes, so the root is selected first.
        staff->QorTreeView1->setCurrentItem(staff->QorTreeView1->topLevelItem(0));
        staff->AddDepartment();
        QTreeWidgetItem *dept = findNode(staff->QorTreeView1, QStringLiteral("采购部"));
        QVERIFY(dept);
        const int deptId = NodeSel(dept);
        // Departments and employees share this table: IsMJ is 0 for the department here and 1 for
        // the employee below, whose PID is the department's ID. shopRows() gives one string per
        // row with tabs between the columns.
        QCOMPARE(fx.shop.shopRows(QStringLiteral("SELECT XM,IsMJ FROM RY_ZiYuan WHERE ID=%1").arg(deptId)),
                 QStringList{QStringLiteral("采购部\t0")});

        // An employee in it; the quote in the name is stored as typed.
        staff->QorTreeView1->setCurrentItem(dept);
        staff->bsSkinSpeedButton4->click();
        QVERIFY(staff->EditPanelOpen);
        staff->SetFieldText(QStringLiteral("XM"), QStringLiteral("周'敏"));
        staff->SetFieldText(QStringLiteral("Phone"), QStringLiteral("13912345678"));
        staff->SetFieldText(QStringLiteral("XB"), QStringLiteral("女"));
        staff->bsSkinSpeedButtonSave->click();
        QVERIFY(!staff->EditPanelOpen);
        // Finding the row by the name with its quote shows that the quote survived both saving and
        // loading. The ID for the later queries is taken from the same row.
        const int row = rowOf(staff->QorExGrid1, QStringLiteral("XM"), QStringLiteral("周'敏"));
        QVERIFY(row > 0);
        const int empId = staff->QorExGrid1->GetCell(QStringLiteral("ID"), row).toInt();
        QCOMPARE(fx.shop.shopRows(QStringLiteral("SELECT PID,XB,Phone,IsMJ FROM RY_ZiYuan WHERE ID=%1").arg(empId)),
                 QStringList{QStringLiteral("%1\t女\t13912345678\t1").arg(deptId)});
        // Written straight to the table because the edit panel steps above do not enter it. It has
        // to be in place before the login as this employee.
        fx.shop.shopRows(QStringLiteral("UPDATE RY_ZiYuan SET GLJB=1 WHERE ID=%1").arg(empId));

        // Detail rights: branch 西城分店, branches may be added and saved, the log only viewed.
        branches->show();
        log->show();
        // This only sets up the answer; it runs when the cell below opens the dialog. LoadRights()
        // comes first because tick() needs a filled tree. If loading fails the dialog is rejected,
        // the success message never comes, and allUsed() fails.
        dialogs.expectForm(QStringLiteral("明细权限"), [](QDialog *d) {
            auto *f = static_cast<TMXQXForm *>(d);
            if (!f->LoadRights())
                return int(QDialog::Rejected);
            f->ChooseBranch(2, QStringLiteral("西城分店"));
            tick(f->QorTreeCheck1, QStringLiteral("分店管理"), QStringLiteral("新增"));
            tick(f->QorTreeCheck1, QStringLiteral("分店管理"), QStringLiteral("保存"));
            tick(f->QorTreeCheck1, QStringLiteral("系统日志"), QStringLiteral("查看"));
            f->bsSkinSpeedButtonSaveClick();
            // Returns the result that saving left in the dialog, so a refused save is not passed
            // off as accepted.
            return f->result();
        });
        dialogs.expect(QStringLiteral("的权限设置成功"), Dialogs::IdOk);
        staff->QorExGrid1->SetRow(row);
        bool can = true;
        // Column 6 opens the detail rights. The cell acts as a button, so the handler sets its
        // last argument to false and the cell is not selected.
        staff->QorExGrid1SelectCell(6, row, can);
        QVERIFY(!can);
        // The branch chosen in the dialog, number 2, is stored with the employee.
        QCOMPARE(fx.shop.shopRows(QStringLiteral("SELECT DefaultCKH FROM RY_ZiYuan WHERE ID=%1").arg(empId)),
                 QStringList{QStringLiteral("2")});
        QVERIFY(dialogs.allUsed());
        // The pages are hidden so that show() after the login really shows them again. Calling
        // show() on a visible widget sends no show event.
        staff->hide();
        branches->hide();
        log->hide();

        // Logged in as the employee: branch add and save pass, delete and stop do not, the log
        // is visible but cannot be emptied.
        QVERIFY(fx.loginAs(empId));
        // The fixture's own login had kind 2. With kind 1 the granted rights decide, so the checks
        // below cover both ticked and unticked ones.
        QCOMPARE(RightsKind, QStringLiteral("1"));
        QVERIFY(HasRight(branches, QStringLiteral("新增")));
        QVERIFY(HasRight(branches, QStringLiteral("保存")));
        QVERIFY(!HasRight(branches, QStringLiteral("删除")));
        QVERIFY(!HasRight(staff, QStringLiteral("保存")));
        QVERIFY(HasRight(log, QStringLiteral("查看")));

        branches->show();
        branches->bsSkinSpeedButton4->click();
        branches->QorLabeledWLDW->setText(QStringLiteral("南城分店"));
        // Qt sends textEdited only for typing, not for setText(), so it is emitted here to let the
        // page notice the new name.
        emit branches->QorLabeledWLDW->textEdited(branches->QorLabeledWLDW->text());
        branches->bsSkinSpeedButtonSaveClick();
        QCOMPARE(fx.shop.shopRows(QStringLiteral("SELECT COUNT(*) FROM ML_CK WHERE MC='南城分店' AND IsMJ=1")),
                 QStringList{QStringLiteral("1")});
        const int bRow = rowOf(branches->QorExGrid1, QStringLiteral("MC"), QStringLiteral("南城分店"));
        QVERIFY(bRow > 0);
        // The flag is passed by reference and was set to false by the earlier call, so it is reset
        // before being used again.
        can = true;
        branches->QorExGrid1SelectCell(4, bRow, can); // 删除
        QVERIFY(fx.tips.contains(QStringLiteral("您未获得删除权限")));
        // Tips pile up in the fixture, so they are cleared to make the next check see only what
        // the staff page raises.
        fx.tips.clear();
        staff->show();
        staff->bsSkinSpeedButton4->click();
        staff->SetFieldText(QStringLiteral("XM"), QStringLiteral("不该保存"));
        // Calling the handler directly tests the refusal inside it, whatever state the button is
        // in. The count after it shows that nothing was written.
        staff->bsSkinSpeedButtonSaveClick();
        QVERIFY(fx.tips.contains(QStringLiteral("您未获得该项权限")));
        QCOMPARE(fx.shop.shopRows(QStringLiteral("SELECT COUNT(*) FROM RY_ZiYuan WHERE XM='不该保存'")),
                 QStringList{QStringLiteral("0")});

        DialogScript refuse;
        // The log page refuses in a dialog, where the other two pages raise a tip, so it needs a
        // script.
        refuse.expect(QStringLiteral("您未获得删除日志的权限"), Dialogs::IdOk);
        log->bsSkinSpeedButton1Click();
        QVERIFY(refuse.allUsed());
    }

    void branchDuplicateAndMovedBranchRefused()
    {
        AdminFixture fx;
        QVERIFY2(fx.shop.ok(), qPrintable(fx.shop.error()));
        TFDGLForm page;
        page.show();
        fx.shop.shopRows(QStringLiteral("UPDATE ML_CK SET Stop=1 WHERE ID=2"));
        // The page was shown before the table changed, so it must load again. Only 总店 is left,
        // since the stopped branch is not listed.
        page.LoadBranches(true);
        QCOMPARE(page.QorExGrid1->LineCount, 1);
        // Renaming 总店 to the stopped 西城分店 is refused.
        page.OpenBranch(1);
        page.QorLabeledWLDW->setText(QStringLiteral("西城分店"));
        emit page.QorLabeledWLDW->textEdited(page.QorLabeledWLDW->text());
        DialogScript dialogs;
        // The name check has to look at stopped branches too, because the clash is with one that
        // the grid no longer shows.
        dialogs.expect(QStringLiteral("分店名称已经存在或被隐藏!"), Dialogs::IdOk);
        page.bsSkinSpeedButtonSaveClick();
        QVERIFY(dialogs.allUsed());
        // After a refusal the panel stays open, so the user can correct the name.
        QVERIFY(page.EditPanelOpen);
        // A branch with goods movements cannot be deleted.
        page.CloseEditPanel();
        bool can = true;
        // Row 1 is the only line left, 总店, and column 4 is the delete cell.
        page.QorExGrid1SelectCell(4, 1, can);
        QVERIFY(fx.tips.contains(QStringLiteral("由于该分店已有商品收发记录,不能删除!")));
    }

    // The detail rights' branch edit: typing shows the matching branches; Esc closes the list and
    // leaves the dialog open; a click outside closes it; Enter picks without saving.
    void detailRightsBranchList()
    {
        AdminFixture fx;
        QVERIFY2(fx.shop.ok(), qPrintable(fx.shop.error()));
        TMXQXForm f;
        f.EmployeeId = 3;
        f.EmployeeName = QStringLiteral("王小明");
        f.PresetBranch(1, QStringLiteral("总店"));
        f.show();
        // The typing and clicking below need a window that is really on the screen, for focus and
        // for the list.
        QVERIFY(QTest::qWaitForWindowExposed(&f));
        TQorFindEdit *e = f.QorFindEdit1;
        // Tag() holds the ID of the chosen branch. It is 1 from the preset, falls to 0 once
        // something is typed, and becomes 2 when 西城分店 is picked. Text that was only typed
        // therefore never counts as a choice.
        QCOMPARE(e->Tag(), 1);
        // Selecting all first makes the typed letters replace the old text, so each round starts
        // alike whatever the one before left in the edit.
        auto typeXcfd = [&] {
            e->setFocus();
            e->selectAll();
            QTest::keyClicks(e, QStringLiteral("XCFD"));
            QVERIFY(e->ListVisible());
            QCOMPARE(e->Tag(), 0);
        };
        typeXcfd();
        // A QDialog closes on Esc by default, so the edit must keep the key to itself while its
        // list is open.
        QTest::keyClick(e, Qt::Key_Escape);
        QVERIFY(!e->ListVisible());
        QVERIFY(f.isVisible());
        typeXcfd();
        // The click goes to the viewport because that is the part of a scrolling widget that
        // receives mouse events.
        QTest::mouseClick(f.QorTreeCheck1->viewport(), Qt::LeftButton);
        QVERIFY(!e->ListVisible());
        typeXcfd();
        // Enter in a dialog can also press a default button. The dialog still being visible
        // afterwards shows that the key only picked the branch.
        QTest::keyClick(e, Qt::Key_Return);
        QCoreApplication::processEvents();
        QCOMPARE(e->Tag(), 2);
        QCOMPARE(e->text(), QStringLiteral("西城分店"));
        QVERIFY(!e->ListVisible());
        QVERIFY(f.isVisible());
        QVERIFY(f.bsSkinSpeedButtonSave->isEnabled());
    }

    void employeeReferencedByDocumentNotDeleted()
    {
        AdminFixture fx;
        QVERIFY2(fx.shop.ok(), qPrintable(fx.shop.error()));
        // Employee 3 is 王小明, and naming him in a document is what must block the deletion.
        fx.shop.shopRows(QStringLiteral("UPDATE DANJU SET ZDRID=3 WHERE ID=1"));
        TZYGLForm page;
        page.show();
        const int row = rowOf(page.QorExGrid1, QStringLiteral("XM"), QStringLiteral("王小明"));
        bool can = true;
        // Deleting is column 8 in this grid, not column 4 as in the branch grid.
        page.QorExGrid1SelectCell(8, row, can);
        QVERIFY(fx.tips.contains(QStringLiteral("由于该人员已有操作商品收发记录,不能删除!")));
        // The departed 赵强 is hidden until departed are shown.
        QCOMPARE(rowOf(page.QorExGrid1, QStringLiteral("XM"), QStringLiteral("赵强")), -1);
        // The handler refreshes the grid in place, so the same search goes from -1 to a real row
        // without opening the page again.
        page.bsSkinSpeedButton6Click();
        QVERIFY(rowOf(page.QorExGrid1, QStringLiteral("XM"), QStringLiteral("赵强")) > 0);
    }
};

QUELBO_TEST_MAIN(TestAdminStaff)
#include "test_admin_staff.moc"
