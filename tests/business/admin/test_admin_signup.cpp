// Account sign-up: the verification code travels through the SMTP sink, the application goes to
// the central stand-in, and the new account can log in.
#include "adminfixture.h"
#include "centralserver.h"
#include "selexzqyunit.h"
#include "smtp/smtpsink.h"
#include "tsqlengine.h"
#include "usezcunit.h"
#include "wnlunit.h"
#include "zknetconst.h"

#include <QAction>
#include <QCheckBox>
#include <QComboBox>
#include <QDateEdit>
#include <QLineEdit>
#include <QRegularExpression>
#include <QStackedWidget>
#include <QTest>
#include "testmain.h"

namespace {
// The service's mail host is the sink.
void pointMailAt(const SmtpSink &sink)
{
    // Call this once the sink has started, so that port() gives the port it really listens on, and
    // before the form sends its first mail. Both values go through the shared IniFile as text,
    // hence the number conversion.
    DataForm->IniFile->WriteString(QStringLiteral("Setup"), QStringLiteral("MailHost"), QStringLiteral("127.0.0.1"));
    DataForm->IniFile->WriteString(QStringLiteral("Setup"), QStringLiteral("MailPort"), QString::number(sink.port()));
}
} // namespace

// The mail tests follow one order: fixture, sink started, settings pointed at the sink, and only
// then the form. The form's click handlers are mostly called directly, so a handler's own checks
// are tested even where the button would be disabled.
class TestAdminSignUp : public QObject
{
    Q_OBJECT
private slots:
    // The tip column is the exact return value expected, and an empty tip means the number is
    // accepted.
    void mobileCheck_data()
    {
        QTest::addColumn<QString>("mobile");
        QTest::addColumn<QString>("tip");
        QTest::newRow("empty") << ""
                               << "请输入手机号码";
        // Eleven digits long, so the length is right and only the second digit can cause the
        // refusal.
        QTest::newRow("second digit 0") << "10912345678"
                                        << "请输入正确的手机号码";
        QTest::newRow("ten digits") << "1391234567"
                                    << "请输入正确的手机号码";
        // Ten digits and a letter make eleven characters, so a check of the length alone would let
        // this one through.
        QTest::newRow("not a number") << "1391234567a"
                                      << "请输入正确的手机号码";
        QTest::newRow("good") << "13912345678"
                              << "";
    }
    void mobileCheck()
    {
        QFETCH(QString, mobile);
        QFETCH(QString, tip);
        QCOMPARE(CheckMobileText(mobile), tip);
    }

    void signUpWithMailedCode()
    {
        AdminFixture fx;
        QVERIFY2(fx.shop.ok(), qPrintable(fx.shop.error()));
        const TMailAccount shipped = ServiceMailAccount();
        // The sink gets the same user and password that the program sends with. With another
        // password no mail arrives, as wrongMailPasswordReported() shows.
        SmtpSink sink(shipped.User, shipped.Password);
        QVERIFY(sink.start());
        pointMailAt(sink);

        TUserZCForm f;
        f.show();
        f.QorLabeledEditNC->setText(QStringLiteral("小周"));
        f.QorLabeledEditMM->setText(QStringLiteral("secret9"));
        f.QorLabeledEditMMF->setText(QStringLiteral("secret9"));
        // The birthday and location edits are read-only for the user, but setText() still works,
        // so this test can skip the calendar and the region picker.
        f.QorLabeledEditGL->setText(QStringLiteral("1990年05月06日"));
        f.QorLabeledEditSZD->setText(QStringLiteral("北京 海淀"));
        f.QorLabeledEditSJH->setText(QStringLiteral("13912345678"));
        f.QorLabeledEditYZYX->setText(QStringLiteral("zhou@example.com"));
        // Checked separately because the handler is called directly below and would run even if
        // the button were disabled.
        QVERIFY(f.bsSkinSpeedButtonYZ->isEnabled());

        // Without the code the application is refused before anything is sent.
        f.TransPanelOKClick();
        // value(0) gives an empty string when no tip was raised, so a missing tip fails the
        // comparison instead of reading past the end of the list.
        QCOMPARE(fx.tips.value(0), QStringLiteral("请通过验证邮箱获取并输入邮箱验证码"));

        DialogScript d;
        // The answer is set up before the click because the dialog appears while the handler is
        // running. allUsed() then proves that it did appear.
        d.expect(QStringLiteral("请登录你的邮箱获取验证码"), Dialogs::IdOk);
        f.bsSkinSpeedButtonYZClick();
        QVERIFY(d.allUsed());
        QCOMPARE(sink.mails().size(), 1);
        const SmtpSink::Mail mail = sink.mails().first();
        QVERIFY(mail.to.first().contains(QStringLiteral("zhou@example.com")));
        // The test can learn the code only from the mail text. The group captures its four digits,
        // and the mail is printed when the pattern does not match.
        const QRegularExpressionMatch m = QRegularExpression(QStringLiteral("邮箱验证码为 (\\d{4})")).match(mail.data);
        QVERIFY2(m.hasMatch(), qPrintable(mail.data));
        f.QorLabeledEditYZ->setText(m.captured(1));

        f.TransPanelOKClick();
        // Page 1 follows an accepted application. A refused one stays on page 0, as the next test
        // checks.
        QCOMPARE(f.RzPageControl1->currentIndex(), 1);
        QVERIFY(!f.NewAccount.isEmpty());
        QCOMPARE(f.NewPassword, QStringLiteral("secret9"));
        QStringList rows;
        // The values are copied out as strings inside the callback, so nothing of the engine is
        // used after it returns. A missing row gives an empty list, which fails the comparison
        // below.
        fx.shop.servers().central().withEngine([&](tsql::Engine &e) {
            const tsql::ExecResult r = e.execNative(
                QStringLiteral("SELECT NC, SJHM, SZD, SR, XB FROM ZkUsers WHERE ID=?1"), {f.NewAccount.toLongLong()});
            for (const QVariant &v : r.sets.value(0).rows.value(0))
                rows << v.toString();
        });
        // The birthday typed as 1990年05月06日 is stored as the digits 19900506. The test never
        // enters 男, so that value comes from the form itself.
        QCOMPARE(rows, (QStringList{"小周", "13912345678", "北京 海淀", "19900506", "男"}));
        // The new account logs in to the central service with its password.
        LoginAccount = f.NewAccount;
        LoginPassword = f.NewPassword;
        // WebLogin() takes no arguments, so the new account and password must be in the two
        // globals before the call.
        QVERIFY(WebLogin());
        sink.stop();
    }

    // One mailed code is tried twice, first with a different address and then with the one it was
    // sent to. Success the second time shows that the refusal did not use up the code.
    void onlyTheVerifiedAddressIsSubmitted()
    {
        AdminFixture fx;
        QVERIFY2(fx.shop.ok(), qPrintable(fx.shop.error()));
        const TMailAccount shipped = ServiceMailAccount();
        SmtpSink sink(shipped.User, shipped.Password);
        QVERIFY(sink.start());
        pointMailAt(sink);

        TUserZCForm f;
        f.show();
        f.QorLabeledEditNC->setText(QStringLiteral("小周"));
        f.QorLabeledEditMM->setText(QStringLiteral("secret9"));
        f.QorLabeledEditMMF->setText(QStringLiteral("secret9"));
        f.QorLabeledEditGL->setText(QStringLiteral("1990年05月06日"));
        f.QorLabeledEditSZD->setText(QStringLiteral("北京 海淀"));
        f.QorLabeledEditSJH->setText(QStringLiteral("13912345678"));
        f.QorLabeledEditYZYX->setText(QStringLiteral("zhou@example.com"));
        DialogScript d;
        d.expect(QStringLiteral("请登录你的邮箱获取验证码"), Dialogs::IdOk);
        f.bsSkinSpeedButtonYZClick();
        QVERIFY(d.allUsed());
        const QRegularExpressionMatch m =
            QRegularExpression(QStringLiteral("邮箱验证码为 (\\d{4})")).match(sink.mails().value(0).data);
        QVERIFY(m.hasMatch());

        // Another address typed after the code came: the code does not vouch for it.
        f.QorLabeledEditYZYX->setText(QStringLiteral("other@example.com"));
        f.QorLabeledEditYZ->setText(m.captured(1));
        f.TransPanelOKClick();
        // The code itself is right, yet the form stays on its first page and gives the same tip as
        // when no code was entered.
        QCOMPARE(f.RzPageControl1->currentIndex(), 0);
        QCOMPARE(fx.tips.value(0), QStringLiteral("请通过验证邮箱获取并输入邮箱验证码"));

        // Only the address goes back to the earlier one. No second mail is requested, so the first
        // code must still count.
        f.QorLabeledEditYZYX->setText(QStringLiteral("zhou@example.com"));
        f.QorLabeledEditYZ->setText(m.captured(1));
        f.TransPanelOKClick();
        QCOMPARE(f.RzPageControl1->currentIndex(), 1);
        QString stored;
        fx.shop.servers().central().withEngine([&](tsql::Engine &e) {
            stored = e.execNative(QStringLiteral("SELECT YZYX FROM ZkUsers WHERE ID=?1"), {f.NewAccount.toLongLong()})
                         .sets.value(0)
                         .rows.value(0)
                         .value(0)
                         .toString();
        });
        QCOMPARE(stored, QStringLiteral("zhou@example.com"));
        sink.stop();
    }

    // The location button: the region picker under the edit, from "中国" when it is empty, and
    // from the edit's text the next time.
    void locationFromRegionPicker()
    {
        AdminFixture fx;
        QVERIFY2(fx.shop.ok(), qPrintable(fx.shop.error()));
        fx.shop.servers().central().withEngine([](tsql::Engine &e) {
            // Only these regions, whatever the demo data brings.
            e.execNative(QStringLiteral("DELETE FROM XZQuYu"));
            // PID names the parent: 北京 and 广东省 lie under 中国, and 深圳市 under 广东省. The second box
            // therefore has two entries, with 广东省 at index 1 by its Sort value.
            e.execNative(QStringLiteral("INSERT INTO XZQuYu(ID,PID,NameJC,Sort) VALUES(1,0,'中国',1),(2,1,'北京',1),"
                                        "(3,1,'广东省',2),(4,3,'深圳市',1)"));
        });
        TUserZCForm f;
        f.show();
        QVERIFY(f.QorLabeledEditSZD->isReadOnly());
        f.QorLabeledEditSZD->actions().first()->trigger();
        // The picker belongs to the shared dialogs, not to this form. TargetControl tells it which
        // edit receives the text.
        TSeleXZQYForm *picker = SharedDialogs().SeleXZQYForm;
        QVERIFY(picker->isVisible());
        QCOMPARE(picker->TargetControl, f.QorLabeledEditSZD);
        QCOMPARE(picker->ComboBox1->currentText(), QStringLiteral("中国"));
        QCOMPARE(picker->ComboBox2->count(), 2);
        // Either side of the edit is accepted, below its bottom edge or above its top edge,
        // because the screen may not have room underneath. What matters is that the picker does
        // not cover the edit.
        QVERIFY(picker->y() >= f.QorLabeledEditSZD->mapToGlobal(QPoint(0, f.QorLabeledEditSZD->height())).y() ||
                picker->y() + picker->height() <= f.QorLabeledEditSZD->mapToGlobal(QPoint(0, 0)).y());

        picker->ComboBox2->setCurrentIndex(1);
        // Qt sends activated only for a choice made by the user, not for setCurrentIndex(), so the
        // test emits it. The third box is used only after this, since its entries depend on the
        // province.
        emit picker->ComboBox2->activated(1);
        picker->ComboBox3->setCurrentIndex(0);
        emit picker->ComboBox3->activated(0);
        QCOMPARE(f.QorLabeledEditSZD->text(), QStringLiteral("中国 广东省 深圳市"));
        QVERIFY(!picker->isVisible());

        // The second opening has to split the edit's text at the spaces and find each part again
        // in its box.
        f.QorLabeledEditSZD->actions().first()->trigger();
        QCOMPARE(picker->ComboBox2->currentText(), QStringLiteral("广东省"));
        QCOMPARE(picker->ComboBox3->currentText(), QStringLiteral("深圳市"));
        // No choice is made this time, so nothing else closes the shared picker.
        picker->hide();
    }

    void birthdayFromPerpetualCalendar()
    {
        AdminFixture fx;
        QVERIFY2(fx.shop.ok(), qPrintable(fx.shop.error()));
        // The fixed day is what the calendar must open at while the birthday is still empty.
        FakeClock clock(QDateTime(QDate(2024, 2, 10), QTime(9, 0)));
        TUserZCForm f;
        f.show();
        QVERIFY(f.QorLabeledEditGL->isReadOnly());
        QDate shown;
        {
            DialogScript d;
            // The callback plays the user while trigger() runs. It reads the date after show(), so
            // it gets the date a user would see, and its return value stands for the button
            // pressed.
            d.expectForm(QStringLiteral("万年历精简版"), [&](QDialog *dlg) {
                auto *w = qobject_cast<TWnlForm *>(dlg);
                dlg->show();
                shown = w->DateTimePicker1->date();
                w->DateTimePicker1->setDate(QDate(1990, 5, 6));
                return int(QDialog::Accepted);
            });
            f.QorLabeledEditGL->actions().first()->trigger();
        }
        QCOMPARE(shown, QDate(2024, 2, 10));
        QCOMPARE(f.QorLabeledEditGL->text(), QStringLiteral("1990年05月06日"));
        // The lunar edit is filled along with the birthday, and LunarDateText() takes the day as
        // one number, 19900506. The check after this one is needed because two empty texts would
        // also compare equal.
        QCOMPARE(f.QorLabeledEditLL->text(), LunarDateText(19900506));
        QVERIFY(!f.QorLabeledEditLL->text().isEmpty());
        // It opens at the birthday next time; Cancel keeps it.
        {
            DialogScript d;
            d.expectForm(QStringLiteral("万年历精简版"), [&](QDialog *dlg) {
                dlg->show();
                shown = qobject_cast<TWnlForm *>(dlg)->DateTimePicker1->date();
                // The date is left alone and the dialog rejected, so the edit must keep the text
                // it had.
                return int(QDialog::Rejected);
            });
            f.QorLabeledEditGL->actions().first()->trigger();
        }
        QCOMPARE(shown, QDate(1990, 5, 6));
        QCOMPARE(f.QorLabeledEditGL->text(), QStringLiteral("1990年05月06日"));
    }

    void wrongMailPasswordReported()
    {
        AdminFixture fx;
        QVERIFY2(fx.shop.ok(), qPrintable(fx.shop.error()));
        // The user name is right and only the password differs, so the failure comes from the mail
        // login. The form holds nothing but the address, which is enough to reach the sending
        // step.
        SmtpSink sink(ServiceMailAccount().User, QStringLiteral("another"));
        QVERIFY(sink.start());
        pointMailAt(sink);
        TUserZCForm f;
        f.show();
        f.QorLabeledEditYZYX->setText(QStringLiteral("zhou@example.com"));
        DialogScript d;
        d.expect(QStringLiteral("发送验证码到您绑定的邮箱失败,请检查!"), Dialogs::IdOk);
        f.bsSkinSpeedButtonYZClick();
        QVERIFY(d.allUsed());
        QVERIFY(sink.mails().isEmpty());
    }
};

QUELBO_TEST_MAIN(TestAdminSignUp)
#include "test_admin_signup.moc"
