// The SMS pickers and the reminder settings against the demo shop: partner phones chosen by
// category, the cycle texts, the reminder and birthday rows.
#include "dxqfunit.h"
#include "masterfixture.h"
#include "qorctrls.h"
#include "qordatetime.h"
#include "smspickers.h"

#include "testmain.h"
#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTest>

// Drives the SMS page and its picker forms and checks both what the widgets show and what reaches
// the database. The partner and reminder tests each open their own MasterFixture and stop at once
// if its shop did not start. The two tests between them need no shop: they hand a QLineEdit to a
// picker as its target and read back what the picker writes there. Modal dialogs are answered by a
// DialogScript, which has to know the expected title and answer before the click that opens the
// dialog.
class TestMdSmsPickers : public QObject
{
    Q_OBJECT
    static QString chosen(const TStrings2 &s)
    {
        QStringList out;
        for (int i = 0; i < s.Count(); ++i)
            out << s.Item(i, false) + u'=' + s.Item(i, true);
        // Sorted so that the comparison does not depend on the order in which the partners were
        // picked.
        out.sort();
        return out.join(u',');
    }

private slots:
    void partnerPhones()
    {
        MasterFixture fx;
        QVERIFY2(fx.shop.ok(), qPrintable(fx.shop.error()));
        TDXQFForm page;
        page.show();
        DialogScript dialogs;
        // The handler returns the dialog's result code, so the QVERIFY macros, which leave with a
        // bare return, cannot be used in it. A mismatch inside leaves with Rejected, and the
        // checks after the click have to notice it.
        dialogs.expectForm(QStringLiteral("选择往来单位电话"), [&](QDialog *d) {
            auto *p = static_cast<TSeleWldwDHForm *>(d);
            p->show();
            QTreeWidgetItem *suppliers = treeNode(p->QorTreeView1, QStringLiteral("供应商"));
            QTreeWidgetItem *customers = treeNode(p->QorTreeView1, QStringLiteral("客户"));
            if (!suppliers || !customers)
                return int(QDialog::Rejected);
            suppliers->setCheckState(0, Qt::Checked);
            customers->setCheckState(0, Qt::Checked);
            // Checking a category node takes in all its partners: 10 to 12 are the customers, 20
            // and 21 the suppliers.
            if (chosen(p->Chosen) != QStringLiteral("10=13900000010,11=13900000011,12=13900000012,20=13700000020,"
                                                    "21=13700000021"))
                return int(QDialog::Rejected);
            // Unchecking one category removes only its partners.
            suppliers->setCheckState(0, Qt::Unchecked);
            p->hide();
            return int(QDialog::Accepted);
        });
        page.ButtonContacts->click();
        QVERIFY(dialogs.allUsed());
        QCOMPARE(chosen(page.SeleWldwDHForm->Chosen), QStringLiteral("10=13900000010,11=13900000011,12=13900000012"));
        // The page takes over the phone numbers alone, one to a line, without the partner ids.
        QCOMPARE(page.MsgMemo2->toPlainText(), QStringLiteral("13900000010\n13900000011\n13900000012"));

        // A click in the check column of a leaf category's grid sets its node's state.
        TSeleWldwDHForm *p = page.SeleWldwDHForm;
        p->show();
        // Chosen still held three partners after the dialog was accepted, so showing the form
        // again has to start an empty choice.
        QVERIFY(p->Chosen.Count() == 0);
        p->QorTreeView1->setCurrentItem(treeNode(p->QorTreeView1, QStringLiteral("客户")));
        QCOMPARE(p->QorExGrid1->LineCount, 3);
        // Sets the cell and then calls the handler, as a click in the check column would. Rows
        // count from 1, so row 2 of the partners 10, 11 and 12 is partner 11.
        p->QorExGrid1->SetCell(QStringLiteral("XZ"), 2, QStringLiteral("1"));
        p->CheckClicked(2);
        QCOMPARE(chosen(p->Chosen), QStringLiteral("11=13900000011"));
        // One of three partners is checked, which makes the node neither checked nor unchecked.
        QCOMPARE(treeNode(p->QorTreeView1, QStringLiteral("客户"))->checkState(0), Qt::PartiallyChecked);
        // A search keyword is no pattern.
        p->QorLabeledEdit1->setText(QStringLiteral("%"));
        p->Search();
        QCOMPARE(p->QorExGrid1->LineCount, 0);
        // CG stands for the pinyin initials of 晨光 and does not occur in the name itself, so the
        // search has to look further than DWMC.
        p->QorLabeledEdit1->setText(QStringLiteral("CG"));
        p->Search();
        QCOMPARE(p->QorExGrid1->GetCell(QStringLiteral("DWMC"), 1), QStringLiteral("晨光超市"));
        p->hide();
    }

    void cyclePicker()
    {
        QLineEdit target;
        TSelectZQForm z;
        for (const QString &t :
             {QStringLiteral("每周 星期日 0时"), QStringLiteral("每日 20时"), QStringLiteral("每月 月末 23时")}) {
            // Each text goes through the combos and back and must come out unchanged. The three
            // cover the weekly, daily and monthly forms, with the first hour 0时, the last hour 23时
            // and the month-end entry 月末.
            z.Execute(t, &target);
            z.DoneClick();
            QCOMPARE(target.text(), t);
        }
        // A daily text after a monthly one: no day combo.
        z.Execute(QStringLiteral("每日 5时"), &target);
        QVERIFY(z.MsgComboBox2->isHidden());
        // Text that cannot be read leaves the combos as they were, here at 每日 and 5时 from the call
        // before.
        z.Execute(QStringLiteral("abc def"), &target);
        QCOMPARE(z.MsgComboBox1->currentText(), QStringLiteral("每日"));
        QCOMPARE(z.MsgComboBox3->currentText(), QStringLiteral("5时"));
        z.close();
    }

    void dateTimePicker()
    {
        QLineEdit target;
        TSeleDateTimeForm f;
        f.Target = &target;
        f.QORDateTime1->SetDateTime(QDateTime(QDate(2025, 1, 2), QTime(3, 4, 5)));
        // The point lies far off the screen; the form has to pull its left edge from -100 to 2 or
        // more.
        f.ShowAt(QPoint(-100, 100000));
        QVERIFY(f.x() >= 2);
        f.OkClick();
        QCOMPARE(target.text(), QStringLiteral("2025-01-02 03:04:05"));
    }

    void reminders()
    {
        MasterFixture fx;
        QVERIFY2(fx.shop.ok(), qPrintable(fx.shop.error()));
        TDXQFForm page;
        page.show();
        page.ButtonReminders->click();
        // Loading the rows fills the same widgets a user edits, and that must not count as a
        // change.
        QVERIFY(!page.ButtonSaveReminders->isEnabled());
        page.ReminderBox[2]->setChecked(true);
        QVERIFY(page.ButtonSaveReminders->isEnabled());
        // A checked row needs its recipient.
        page.SaveReminders();
        QCOMPARE(fx.tips.last(), QStringLiteral("没有选择短信接收人"));
        QVERIFY(page.ButtonSaveReminders->isEnabled());
        // The name holds a comma, which is also the separator of the stored value. The row still
        // reads back because the flag ends at the first comma and the time starts after the last
        // one.
        page.ReminderTo[2]->setText(QStringLiteral("王,小明(13800000003)"));
        page.ReminderTime[2]->setText(QStringLiteral("每周 星期三 9时"));
        // This row gets a recipient but stays unchecked. It is saved all the same, with the flag 0
        // and an empty time.
        page.ReminderTo[4]->setText(QStringLiteral("李丽(13800000005)"));
        page.QorLabeledEditSRTQ->setText(QStringLiteral("3"));
        page.MsgMemo3->setPlainText(QStringLiteral("生日快乐"));
        {
            DialogScript dialogs;
            dialogs.expect(QStringLiteral("数据保存成功"), Dialogs::IdOk);
            page.ButtonSaveReminders->click();
            QVERIFY(dialogs.allUsed());
        }
        // XMMC counts from 1 while the widget arrays count from 0, so box 2 is stored as '3' and
        // box 4 as '5'.
        QCOMPARE(fx.one(QStringLiteral("SELECT VAL FROM ML_SMS WHERE LX='业务提醒' AND XMMC='3'")),
                 QStringLiteral("1,王,小明(13800000003),每周 星期三 9时"));
        QCOMPARE(fx.one(QStringLiteral("SELECT VAL FROM ML_SMS WHERE LX='业务提醒' AND XMMC='5'")),
                 QStringLiteral("0,李丽(13800000005),"));
        // The birthday key is the state of QorCheckBoxFSSR as 0 or 1 followed by the number:
        // unchecked with 3 gives 03, and checked with 5 further down gives 15.
        QCOMPARE(fx.shop.shopRows(QStringLiteral("SELECT XMMC,VAL FROM ML_SMS WHERE LX='生日祝福'")),
                 QStringList{QStringLiteral("03\t生日快乐")});
        // Leaving right after a save raises no question. The values checked next must survive the
        // round trip through the page's back button.
        page.ButtonRemindersBack->click();
        page.ButtonReminders->click();
        QVERIFY(page.ReminderBox[2]->isChecked());
        QCOMPARE(page.ReminderTo[2]->text(), QStringLiteral("王,小明(13800000003)"));
        QCOMPARE(page.ReminderTime[2]->text(), QStringLiteral("每周 星期三 9时"));
        QVERIFY(!page.ReminderBox[4]->isChecked());
        QVERIFY(!page.QorCheckBoxFSSR->isChecked());
        QCOMPARE(page.QorLabeledEditSRTQ->text(), QStringLiteral("3"));
        QVERIFY(!page.ButtonSaveReminders->isEnabled());

        page.QorCheckBoxFSSR->setChecked(true);
        page.QorLabeledEditSRTQ->setText(QStringLiteral("5"));
        {
            DialogScript dialogs;
            dialogs.expect(QStringLiteral("数据保存成功"), Dialogs::IdOk);
            page.SaveReminders();
        }
        // The key itself changed from 03 to 15, so the save has to replace the old row; a second
        // row would show up here.
        QCOMPARE(fx.shop.shopRows(QStringLiteral("SELECT XMMC FROM ML_SMS WHERE LX='生日祝福'")),
                 QStringList{QStringLiteral("15")});
        // Leaving with unsaved changes asks first.
        page.ReminderBox[0]->setChecked(true);
        {
            DialogScript dialogs;
            dialogs.expect(QStringLiteral("更改数据后未保存,确定放弃保存数据吗?"), Dialogs::IdCancel);
            page.ButtonRemindersBack->click();
        }
        QCOMPARE(page.RzPageControl1->currentIndex(), int(TDXQFForm::PageReminders));

        // A save the server refuses says so and can be tried again.
        page.ReminderBox[0]->setChecked(false);
        // Box 0 was unchecked first, because a checked row without a recipient stops the save
        // before it gets to the server. With the table gone, the save fails there.
        fx.shop.shopRows(QStringLiteral("DROP TABLE ML_SMS"));
        {
            DialogScript dialogs;
            dialogs.expect(QStringLiteral("数据提交错误！"), Dialogs::IdOk);
            page.SaveReminders();
            QVERIFY(dialogs.allUsed());
        }
        QVERIFY(page.ButtonSaveReminders->isEnabled());
    }
};

QUELBO_TEST_MAIN(TestMdSmsPickers)
#include "test_md_smspickers.moc"
