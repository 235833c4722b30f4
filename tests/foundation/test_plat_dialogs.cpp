/*
 * Runs the application's small dialogs without a user: supervisor sign-in, date, input, tree
 * target, region picker, message strip and busy animation. A DialogScript holds the answers:
 * expect answers a box, and expectForm hands the opened form to a function that fills it in and
 * returns its result. The script must therefore be filled before the call that opens the dialog,
 * and allUsed shows that nothing scripted was left over. Database questions are answered by
 * functions set on the forms, and the timed windows run on a fake clock.
 */
#include "automsgboxunit.h"
#include "cjglysqunit.h"
#include "clock.h"
#include "dateunit.h"
#include "dialogexec.h"
#include "idhashcrc.h"
#include "inputunit.h"
#include "pubfunutil.h"
#include "qorctrls.h"
#include "seletreeunit.h"
#include "selexzqyunit.h"
#include "testsupport.h"
#include "waitunit.h"
#include "widgetseams.h"

#include <QApplication>
#include <QCalendarWidget>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <QTreeWidget>
#include <QWindow>
#include "testmain.h"

namespace {
// A central service and shop that know supervisor 1001 (password "secret") of shop 88 as staff 5.
TCJGLYSQChecks supervisorChecks(QStringList *sqls, bool hasRight = true, int supervisorShop = 88)
{
    TCJGLYSQChecks c;
    // The text is compared as a whole, with the password as its MD5. Any other account or password
    // gives an empty row, which the form takes as a wrong login. The row holds the member's shop
    // and staff number.
    c.CentralFirstRow = [=](const QString &sql) -> QStringList {
        *sqls << sql;
        if (sql == QStringLiteral("SELECT LinkQbID,QbZYID FROM ZkUsers WHERE ID=1001 AND MM='%1'")
                       .arg(MD5HexAnsi(QStringLiteral("secret"))))
            return {QString::number(supervisorShop), QStringLiteral("5")};
        return {};
    };
    // The form compares this shop with the one in the central row, so passing 77 as supervisorShop
    // makes the member a stranger.
    c.ShopId = [] { return 88; };
    c.HasReversalRight = [hasRight](int staff) { return hasRight && staff == 5; };
    c.ShopScalar = [sqls](const QString &sql) {
        *sqls << sql;
        return sql == QLatin1String("SELECT XM FROM RY_ZIYUAN WHERE ID=5") ? QStringLiteral("张三") : QString();
    };
    return c;
}

// Types account and password and presses OK as often as passwords are given.
std::function<int(QDialog *)> signIn(const QString &account, const QStringList &passwords)
{
    // Account and passwords are copied into the function, because it runs only later, when the
    // dialog opens.
    return [=](QDialog *d) {
        auto *f = qobject_cast<TCJGLYSQForm *>(d);
        f->LabeledEdit1->setText(account);
        for (const QString &p : passwords) {
            f->LabeledEdit2->setText(p);
            f->OkClick();
        }
        return f->result();
    };
}
} // namespace

class TestPlatDialogs : public QObject
{
    Q_OBJECT
private slots:
    // A real dialog over an owner that is shown but not yet on the screen (the login window at an
    // automatic login) waits until the owner is there, so it opens over it.
    void aDialogWaitsForItsOwnerOnScreen()
    {
        QWidget owner;
        auto *field = new QLineEdit(&owner);
        owner.resize(300, 120);
        owner.show();
        // The window exists but is not exposed yet. Without this state the wait below would have
        // nothing to prove.
        QVERIFY(owner.windowHandle() && !owner.windowHandle()->isExposed());
        // The argument is a field inside the window, so the wait has to find the window that field
        // belongs to.
        WaitUntilOnScreen(field);
        QVERIFY(owner.windowHandle()->isExposed());
    }

    // A form run while one of its own boxes is the modal window in front (a login form whose
    // notice is open) stays a window of its own: borrowed by its box it would own itself.
    void aFormIsNeverLentToItsOwnBox()
    {
        QDialog form;
        form.setWindowTitle(QStringLiteral("自己的框"));
        QDialog box(&form);
        box.setModal(true);
        box.show();
        // The box is now the front window that a dialog would normally take as its owner, and it
        // is itself a child of the form about to run.
        QCOMPARE(QApplication::activeModalWidget(), &box);
        DialogScript script;
        script.expectForm(QStringLiteral("自己的框"), [&form](QDialog *d) {
            // This is evaluated while the form is running, the only time a borrowed owner would be
            // seen. The result carries the verdict out of the dialog.
            return d == &form && !form.parentWidget() ? int(QDialog::Accepted) : int(QDialog::Rejected);
        });
        QCOMPARE(Dialogs::execDialog(&form), int(QDialog::Accepted));
        QVERIFY(!form.parentWidget());
        QCOMPARE(box.parentWidget(), &form);
    }

    void supervisorRightPassword()
    {
        DialogScript script;
        QStringList sqls;
        TCJGLYSQForm f;
        f.Checks = supervisorChecks(&sqls);
        // The blanks around the password are removed before it is hashed, or the MD5 would not
        // match.
        script.expectForm(QStringLiteral("操作授权登录"), signIn(QStringLiteral("1001"), {QStringLiteral(" secret ")}));
        // Authorize returns true when no authorization was given, so success is false here. The
        // refusals below expect true.
        QVERIFY(!f.Authorize()); // not cancelled
        QCOMPARE(f.AuthorizerId, 5);
        QCOMPARE(f.AuthorizerName, QStringLiteral("张三"));
        QCOMPARE(f.Label1->text(), QStringLiteral("红冲验证"));
        // One query finds the account at the central service, the other fetches the name of staff
        // 5 from the shop.
        QCOMPARE(sqls.size(), 2);
        QVERIFY(script.allUsed());
    }

    void supervisorWrongPasswordThreeTimes()
    {
        DialogScript script;
        QStringList sqls, tips;
        SetTipObserver([&](const QString &text, const QString &title) { tips << title + '|' + text; });
        TCJGLYSQForm f;
        f.Checks = supervisorChecks(&sqls);
        script.expect(QStringLiteral("帐号或密码多次错误,授权失败!"), Dialogs::IdOk);
        script.expectForm(
            QStringLiteral("操作授权登录"),
            signIn(QStringLiteral("1001"), {QStringLiteral("a"), QStringLiteral("b"), QStringLiteral("c")}));
        QVERIFY(f.Authorize(QStringLiteral("红冲单据需要验证")));
        SetTipObserver({});
        // The first two wrong passwords give a tip each. The third gives the scripted message box
        // instead, and the form gives up.
        QCOMPARE(tips, (QStringList{"消息|帐号或密码错误!", "消息|帐号或密码错误!"}));
        QCOMPARE(f.FailCount, 3);
        QVERIFY(script.allUsed());

        // Each showing counts afresh: one wrong answer, then the right one.
        script.expectForm(QStringLiteral("操作授权登录"),
                          signIn(QStringLiteral("1001"), {QStringLiteral("x"), QStringLiteral("secret")}));
        SetTipObserver([&](const QString &, const QString &) {});
        QVERIFY(!f.Authorize());
        SetTipObserver({});
        // The count was 3 after the first showing. It is 1 now, for the one wrong answer, and the
        // right one adds nothing.
        QCOMPARE(f.FailCount, 1);
    }

    void supervisorRefusals()
    {
        QStringList sqls;
        {
            DialogScript script; // another shop's member, even with the right password
            TCJGLYSQForm f;
            f.Checks = supervisorChecks(&sqls, true, 77);
            script.expect(QStringLiteral("您不是本Quelbo的绑定成员，不能授权！"), Dialogs::IdOk);
            script.expectForm(QStringLiteral("操作授权登录"),
                              signIn(QStringLiteral("1001"), {QStringLiteral("secret")}));
            QVERIFY(f.Authorize());
            QVERIFY(script.allUsed());
        }
        {
            DialogScript script; // no reversal right: the dialog stays until cancelled
            TCJGLYSQForm f;
            f.Checks = supervisorChecks(&sqls, false);
            script.expect(QStringLiteral("由于权限不够,不能进行相应操作!"), Dialogs::IdOk);
            script.expect(QStringLiteral("帐号输入错误!"), Dialogs::IdOk);
            script.expectForm(QStringLiteral("操作授权登录"), [](QDialog *d) {
                auto *f = qobject_cast<TCJGLYSQForm *>(d);
                f->LabeledEdit1->setText(QStringLiteral("1001"));
                f->LabeledEdit2->setText(QStringLiteral("secret"));
                // Account, password and shop are right here, so the refusal comes from the missing
                // right alone. The next attempt fails earlier, as "abc" is not an account number.
                f->OkClick();
                f->LabeledEdit1->setText(QStringLiteral("abc"));
                f->OkClick();
                // Stands for the user cancelling, since neither refusal closes the form.
                return int(QDialog::Rejected);
            });
            QVERIFY(f.Authorize());
            QVERIFY(script.allUsed());
        }
    }

    void dateFormLockedPeriod()
    {
        DialogScript script;
        TDateForm f;
        f.LockedPeriod = QStringLiteral("202403");
        script.expect(QStringLiteral("日期超出【帐务期间】范围,请重新输入!"), Dialogs::IdOk);
        script.expectForm(QStringLiteral("编辑日期"), [](QDialog *d) {
            auto *f = qobject_cast<TDateForm *>(d);
            // The period 202403 allows 1 to 31 March 2024. 2 April is refused with the box, and
            // the calendar moves to the last allowed day, 31 March.
            f->MonthCalendar1->setSelectedDate(QDate(2024, 4, 2));
            f->OkClick();
            // QVERIFY returns without a value and does not fit a function that returns int. Each
            // check here has a negative code of its own, which then makes Execute fail.
            if (f->MonthCalendar1->selectedDate() != QDate(2024, 3, 31))
                return -1;
            if (f->ButtonCancel->isEnabled()) // a locked period is left only through OK
                return -2;
            f->MonthCalendar1->setSelectedDate(QDate(2024, 3, 15));
            f->OkClick();
            return f->result();
        });
        // The date goes in as the starting value and comes back as the chosen one.
        QDate d(2024, 3, 1);
        QVERIFY(f.Execute(d));
        QCOMPARE(d, QDate(2024, 3, 15));
        QVERIFY(script.allUsed());
        // An empty period sets no limit, so any date is inside it.
        QVERIFY(DateInPeriod(QDate(2030, 1, 1), QString()));
        // February 2024 has 29 days, so the last day is worked out from the year and is not a
        // fixed number.
        QCOMPARE(PeriodLastDay(QStringLiteral("202402")), QDate(2024, 2, 29));
    }

    void inputForm()
    {
        DialogScript script;
        TInputForm f;
        script.expectForm(QStringLiteral("输入"), [](QDialog *d) {
            auto *f = qobject_cast<TInputForm *>(d);
            if (f->ButtonOK->isEnabled()) // blanks only
                return -1;
            f->Edit1->setText(QStringLiteral(" 12.5 "));
            f->ButtonOK->click();
            return f->result();
        });
        // The starting text is three blanks, which counts as empty and keeps OK disabled. The text
        // typed later loses its outer blanks and is given both as "12.5" and as the number 12.5.
        QVERIFY(f.InputWithHint(QStringLiteral("数量"), QStringLiteral("   "), QStringLiteral("请输入数量:"), true));
        QCOMPARE(f.Label1->text(), QStringLiteral("请输入数量:"));
        QCOMPARE(f.Edit1->Hint(), QStringLiteral("数量"));
        QCOMPARE(f.ResultText, QStringLiteral("12.5"));
        QCOMPARE(f.ResultValue, 12.5);

        script.expect(QStringLiteral("输入"), QDialog::Rejected);
        QVERIFY(!f.Input(QStringLiteral("abc"), QStringLiteral("名称"), false));
        // The 12.5 of the first run must not remain as the result of a cancelled one.
        QCOMPARE(f.ResultValue, 0.0);
    }

    void treeTargetRules()
    {
        QTreeWidget tree;
        auto *root = new QTreeWidgetItem(&tree, {QStringLiteral("全部")});
        auto *a = new QTreeWidgetItem(root, {QStringLiteral("A")});
        auto *a1 = new QTreeWidgetItem(a, {QStringLiteral("A1")});
        auto *b = new QTreeWidgetItem(root, {QStringLiteral("B")});
        QVERIFY(!SeleTreeTargetValid(a1, a, 1));   // own child
        // The last argument decides about the current parent: 1 refuses it as a move that changes
        // nothing, 0 allows it. The node itself and its own children are refused either way.
        QVERIFY(!SeleTreeTargetValid(root, a, 1)); // current parent
        QVERIFY(SeleTreeTargetValid(root, a, 0));
        QVERIFY(SeleTreeTargetValid(b, a, 1));
        QVERIFY(!SeleTreeTargetValid(a, a, 0));

        DialogScript script;
        TSeleTreeForm f;
        script.expectForm(QStringLiteral("选择"), [](QDialog *d) {
            auto *f = qobject_cast<TSeleTreeForm *>(d);
            // Nodes are counted from the top as they are listed: 0 is the root, 1 is A, 2 is A1
            // and 3 is B.
            f->TreeView1->setCurrentItem(NodeAtAbsoluteIndex(f->TreeView1, 2)); // A1
            if (f->ButtonOK->isEnabled())
                return -1;
            f->TreeView1->setCurrentItem(NodeAtAbsoluteIndex(f->TreeView1, 3)); // B
            f->ButtonOK->click();
            return f->result();
        });
        // Node 1 is A, the one to be moved, and the second 1 refuses its current parent. That
        // leaves B as the only valid target.
        QTreeWidgetItem *target = f.ChooseTarget(&tree, 1, 1, QStringLiteral("移动到"));
        QVERIFY(target);
        QCOMPARE(target->text(0), QStringLiteral("B"));
        QCOMPARE(target->treeWidget(), f.TreeView1); // a node of the copy
        QCOMPARE(f.Label1->text(), QStringLiteral("移动到"));
    }

    void regionPicker()
    {
        TSeleXZQYForm f;
        QStringList sqls;
        f.Query = [&](const QString &sql) -> std::optional<QList<QPair<int, QString>>> {
            sqls << sql;
            // Takes the number between "PID=" and the next blank: "PID=11 ORDER BY Sort" gives 11.
            const int pid = sql.section(QStringLiteral("PID="), 1).section(' ', 0, 0).toInt();
            if (pid == 0)
                return QList<QPair<int, QString>>{{1, QStringLiteral("广东省")}, {2, QStringLiteral("湖南省")}};
            if (pid == 1)
                return QList<QPair<int, QString>>{{11, QStringLiteral("深圳市")}, {12, QStringLiteral("广州市")}};
            if (pid == 11)
                return QList<QPair<int, QString>>{{111, QStringLiteral("南山区")}};
            if (pid == 2)
                return std::nullopt; // a failed query
            // An empty list means that the region has no children, while nullopt above means that
            // the query failed. The picker must accept the choice in both cases.
            return QList<QPair<int, QString>>{};
        };
        QLineEdit target;
        f.TargetControl = &target;
        // The given text is matched level by level: both names are found and selected, and the
        // children of the second one are loaded into the third box.
        f.PopupAt(QStringLiteral("广东省 深圳市"), QRect(10, 10, 100, 20));
        QCOMPARE(sqls.first(), QStringLiteral("SELECT ID,NameJC FROM XZQuYu WHERE PID=0 ORDER BY Sort"));
        QCOMPARE(f.ComboBox1->currentText(), QStringLiteral("广东省"));
        QCOMPARE(f.ComboBox2->currentText(), QStringLiteral("深圳市"));
        QVERIFY(f.ComboBox3->isEnabled());
        QCOMPARE(f.ComboBox3->count(), 1);
        // Even a single entry is not chosen for the user.
        QCOMPARE(f.ComboBox3->currentIndex(), -1);
        QVERIFY(!f.ComboBox4->isEnabled());

        // setCurrentIndex does not emit activated, which Qt keeps for choices made by the user, so
        // the signal is sent by hand.
        f.ComboBox3->setCurrentIndex(0);
        emit f.ComboBox3->activated(0); // 南山区 has no children: accepted
        QCOMPARE(target.text(), QStringLiteral("广东省 深圳市 南山区"));
        QCOMPARE(f.windowTitle(), target.text());

        // A failed query accepts the levels above it.
        f.ComboBox1->setCurrentIndex(1);
        emit f.ComboBox1->activated(1);
        QCOMPARE(target.text(), QStringLiteral("湖南省"));
        QVERIFY(!f.ComboBox2->isEnabled());

        const QRect screen(0, 0, 1000, 800), work(0, 0, 1000, 760);
        // The normal place is directly below the field with the same left edge: 100 + 20 = 120.
        QCOMPARE(SeleXZQYPlace(QSize(315, 62), QRect(100, 100, 80, 20), screen, work), QPoint(100, 120));
        // 900 + 315 would pass the right edge at 1000, so the picker moves left to 682 and keeps a
        // margin of 3.
        QCOMPARE(SeleXZQYPlace(QSize(315, 62), QRect(900, 100, 80, 20), screen, work), QPoint(1000 - 315 - 3, 120));
        // Below the field it would reach 740 + 62 = 802, past the work area's 760, so it goes
        // above the field to 658.
        QCOMPARE(SeleXZQYPlace(QSize(315, 62), QRect(100, 720, 80, 20), screen, work), QPoint(100, 720 - 62));
    }

    void autoMessageStrip()
    {
        const QRect screen(0, 0, 1000, 800), work(0, 0, 1000, 760);
        // A point far off the screen centres the strip on the whole screen: (1000 - 200) / 2 = 400
        // and (800 - 32) / 2 = 384.
        QCOMPARE(AutoMsgBoxPlace(QSize(200, 32), QPoint(-2000, 0), work, screen), QPoint(400, 384));
        QCOMPARE(AutoMsgBoxPlace(QSize(200, 32), QPoint(900, 100), work, screen), QPoint(700, 100));
        // 750 + 32 passes 760, so the strip is put above the point, at 718. Pushing it just inside
        // the work area would give 728.
        QCOMPARE(AutoMsgBoxPlace(QSize(200, 32), QPoint(100, 750), work, screen), QPoint(100, 718));

        FakeClock clock;
        TAutoMsgBox box;
        box.ShowAt(QStringLiteral("保存成功"), QPoint(-2000, 0));
        QVERIFY(box.isVisible());
        QCOMPARE(box.Label1->text(), QStringLiteral("保存成功"));
        // The strip moves in steps of 150 ms. It stays opaque for 24 steps, is at 127 after the
        // 25th and at 0 after the 32nd. Only the 33rd hides it and stops the timer, so full
        // transparency and hiding are separate steps.
        clock.advance(150 * 24);
        QCOMPARE(box.Opacity(), 255);
        clock.advance(150);
        QCOMPARE(box.Opacity(), 127);
        clock.advance(150 * 7);
        QCOMPARE(box.Opacity(), 0);
        QVERIFY(box.isVisible());
        clock.advance(150);
        QVERIFY(!box.isVisible());
        QVERIFY(!box.Timer1->isActive());

        // The same box can be shown again after it has faded out.
        box.ShowAt(QStringLiteral("again"), QPoint(10, 10));
        QTest::mouseClick(box.Image1, Qt::LeftButton); // a click closes at once
        QVERIFY(!box.isVisible());
    }

    void busyAnimation()
    {
        FakeClock clock;
        QWidget page;
        page.setGeometry(100, 100, 400, 300);
        TWaitForm w;
        w.PageArea = &page;
        w.ShowBusy();
        QVERIFY(w.Animating());
        QCOMPARE(w.size(), QSize(24, 24));
        // The form is a window of its own, so the middle of the page, (200, 150), is mapped to the
        // screen and half its size of 24 is taken off.
        QCOMPARE(w.pos(), page.mapToGlobal(QPoint(200 - 12, 150 - 12)));
        clock.advance(160);
        QCOMPARE(w.Frame(), 2);
        w.close();
        // Closing must also stop the animation, so that it does not go on for a form nobody sees.
        QVERIFY(!w.Animating());
    }
};

QUELBO_TEST_MAIN(TestPlatDialogs)
#include "test_plat_dialogs.moc"
