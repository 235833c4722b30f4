#include "automsgboxunit.h"
#include "cjglysqunit.h"
#include "dataunit.h"
#include "dateunit.h"
#include "qorctrls.h"
#include "shareddialogs.h"
#include "testsupport.h"
#include "waitunit.h"

#include <QCalendarWidget>
#include <QLabel>
#include <QTest>
#include "testmain.h"

class TestPlatSharedDialogs : public QObject
{
    Q_OBJECT
private slots:
    void dataModuleRunsTheSharedDialogs()
    {
        TempRoot root;
        FakeClock clock;
        QWidget owner;
        TDataForm data;
        CreateSharedDialogs(&owner, &data);
        TSharedDialogs &d = SharedDialogs();
        QVERIFY(d.DateForm && d.CJGLYSQForm && d.AutoMsgBox && d.WaitForm);

        DialogScript script;
        // Cancelled with a locked period: the period's first day.
        d.DateForm->LockedPeriod = QStringLiteral("202403");
        script.expect(QStringLiteral("选择日期"), QDialog::Rejected);
        QCOMPARE(data.PickDate(0, QString()), 20240301);
        // OK: the chosen day.
        script.expectForm(QStringLiteral("开单日期"), [](QDialog *dlg) {
            auto *f = qobject_cast<TDateForm *>(dlg);
            f->MonthCalendar1->setSelectedDate(QDate(2024, 3, 15));
            f->OkClick();
            return f->result();
        });
        QCOMPARE(data.PickDate(20240310, QStringLiteral("开单日期")), 20240315);
        d.DateForm->LockedPeriod.clear();
        script.expect(QStringLiteral("选择日期"), QDialog::Rejected);
        QCOMPARE(data.PickDate(0, QString()), 0);

        // The supervisor authorization answers with who signed in.
        TCJGLYSQChecks c;
        c.CentralFirstRow = [](const QString &) { return QStringList{QStringLiteral("0"), QStringLiteral("9")}; };
        c.ShopId = [] { return 0; };
        c.HasReversalRight = [](int id) { return id == 9; };
        c.ShopScalar = [](const QString &) { return QStringLiteral("李四"); };
        d.CJGLYSQForm->Checks = c;
        script.expectForm(QStringLiteral("操作授权登录"), [](QDialog *dlg) {
            auto *f = qobject_cast<TCJGLYSQForm *>(dlg);
            f->LabeledEdit1->setText(QStringLiteral("1"));
            f->LabeledEdit2->setText(QStringLiteral("p"));
            f->OkClick();
            return f->result();
        });
        const TSupervisorAnswer a = data.SupervisorAuthorize(QStringLiteral("红冲单据需要验证"));
        QVERIFY(a.Authorized);
        QCOMPARE(a.AuthorizerId, 9);
        QCOMPARE(a.AuthorizerName, QStringLiteral("李四"));
        QCOMPARE(d.CJGLYSQForm->Label1->text(), QStringLiteral("红冲单据需要验证"));

        // A reversal opens the dialog with neither the last supervisor's account nor password.
        QString accountShown = QStringLiteral("unset"), passwordShown = QStringLiteral("unset");
        script.expectForm(QStringLiteral("操作授权登录"), [&](QDialog *dlg) {
            auto *f = qobject_cast<TCJGLYSQForm *>(dlg);
            accountShown = f->LabeledEdit1->text();
            passwordShown = f->LabeledEdit2->text();
            return int(QDialog::Rejected);
        });
        bool authorized = false;
        QVERIFY(!data.ReverseDocument(QStringLiteral("XS202403150001"), QString(), authorized));
        QVERIFY(!authorized);
        QCOMPARE(accountShown, QString());
        QCOMPARE(passwordShown, QString());

        data.ShowAutoMessage(QStringLiteral("已保存"), 10, 10);
        QVERIFY(d.AutoMsgBox->isVisible());
        QCOMPARE(d.AutoMsgBox->Label1->text(), QStringLiteral("已保存"));
        QVERIFY(script.allUsed());
    }
};

QUELBO_TEST_MAIN(TestPlatSharedDialogs)
#include "test_plat_shareddialogs.moc"
