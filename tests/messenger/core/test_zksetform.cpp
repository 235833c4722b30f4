// The settings window against the stand-ins and the SMTP sink: e-mail binding with the mailed
// code, hidden presence, the password, the black list, the follow choice, and version publishing.
#include "dialogs.h"
#include "gbk.h"
#include "idhashcrc.h"
#include "inifile.h"
#include "mainfixture.h"
#include "smtp/smtpsink.h"
#include "testmain.h"
#include "zkconst.h"
#include "zkqqgroup.h"
#include "zksetunit.h"

#include <QComboBox>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QRegularExpression>
#include <QStackedWidget>

class TestZkSetForm : public QObject
{
    Q_OBJECT
private slots:
    void addressCheck_data();
    void addressCheck();
    void bindMail();
    void hiddenModeAndFollow();
    void passwordAndClosing();
    void blackList();
    void publishVersion();
};

void TestZkSetForm::addressCheck_data()
{
    QTest::addColumn<QString>("address");
    QTest::addColumn<bool>("ok");
    QTest::newRow("four, at second") << "a@bc" << false;
    QTest::newRow("at first") << "@bcd.cn" << false;
    QTest::newRow("none") << "abcdef" << false;
    QTest::newRow("short host") << "ab@c.d" << true;
    QTest::newRow("plain") << "shop@miravo.net" << true;
}

void TestZkSetForm::addressCheck()
{
    QFETCH(QString, address);
    QFETCH(bool, ok);
    QCOMPARE(ValidMailAddress(address), ok);
}

void TestZkSetForm::bindMail()
{
    MainFixture f;
    const TZkMailAccount shipped = ZkMailAccount();
    QCOMPARE(shipped.Password, QStringLiteral("k7#Rq!mZ2^pW9&vB"));
    QCOMPARE(shipped.Port, 25);
    // The sink is given the shipped user and password, so the settings have to override only host
    // and port. It is started before port() is read, and both values are written before startA.
    SmtpSink sink(shipped.User, shipped.Password);
    QVERIFY(sink.start());
    TIniFile ini(ZkNetConst::SettingsPath());
    ini.WriteString(QStringLiteral("邮件"), QStringLiteral("MailHost"), QStringLiteral("127.0.0.1"));
    ini.WriteString(QStringLiteral("邮件"), QStringLiteral("MailPort"), QString::number(sink.port()));
    QVERIFY(f.startA());
    f.main->TransPanelSZClick();
    TZkSetForm *s = f.main->SetForm;
    QVERIFY(s && s->isVisible());
    QCOMPARE(s->windowTitle(), QStringLiteral("Miravo1.0的设置"));
    QCOMPARE(s->LabelEmaiF->text(), QStringLiteral("未绑定"));
    s->RowMail->click();
    QCOMPARE(s->CurrentPage(), 1);
    QCOMPARE(s->LabeledEdit0->text(), QStringLiteral("20001"));
    QVERIFY(!s->LabeledEdit1->isEnabled());
    s->SpeedButton2->click(); // "修改"
    QCOMPARE(s->SpeedButton1->text(), QStringLiteral("绑定"));

    // Address and password are both bad here, yet the box announced is the password's: the
    // password is checked first, and the address gets its turn only with the right one. No mail
    // has left after either refusal.
    s->LabeledEdit1->setText(QStringLiteral("a@bc"));
    s->LabeledEdit2->setText(QStringLiteral("wrong"));
    f.script.expect(QStringLiteral("Miravo登录密码错误!"), Dialogs::IdOk);
    s->SpeedButton1->click();
    s->LabeledEdit2->setText(QStringLiteral("123456"));
    f.script.expect(QStringLiteral("请输入有效的邮箱地址!"), Dialogs::IdOk);
    s->SpeedButton1->click();
    QVERIFY(sink.mails().isEmpty());

    s->LabeledEdit1->setText(QStringLiteral("shop@miravo.net"));
    f.script.expect(QStringLiteral("请登录你绑定的邮箱获取验证码，并填写在下方输入框中!"), Dialogs::IdOk);
    s->SpeedButton1->click();
    QCOMPARE(sink.mails().size(), 1);
    const QString mail = sink.mails().last().data;
    const QRegularExpressionMatch m = QRegularExpression(QStringLiteral("验证码为 (\\d+)")).match(mail);
    QVERIFY2(m.hasMatch(), qPrintable(mail));
    QVERIFY(mail.contains(u"您正在进行:邮箱绑定,Miravo号为【20001】"));
    const int code = m.captured(1).toInt();
    QVERIFY(code >= 1234 && code <= 6867);
    QCOMPARE(s->SpeedButton1->text(), QStringLiteral("确定"));

    // A wrong code that stays within the range: 5000 becomes 4999, and 1234 becomes 1235 because
    // 1233 would fall below the lowest code.
    s->LabeledEdit3->setText(QString::number(code == 1234 ? 1235 : code - 1));
    f.script.expect(QStringLiteral("验证码错误!"), Dialogs::IdOk);
    s->SpeedButton1->click();
    // The wrong code must leave the account unbound; a NULL column and an empty text both read as
    // empty here.
    QVERIFY(f.value(QStringLiteral("SELECT BindEmail FROM ZkUsers WHERE ID=20001")).toString().isEmpty());
    s->LabeledEdit3->setText(m.captured(1));
    s->SpeedButton1->click();
    QCOMPARE(f.value(QStringLiteral("SELECT BindEmail FROM ZkUsers WHERE ID=20001")).toString(),
             QStringLiteral("shop@miravo.net"));
    QCOMPARE(s->CurrentPage(), 0);
    QCOMPARE(s->LabelEmaiF->text(), QStringLiteral("已绑定"));
    QCOMPARE(s->LabelEmai->text(), QStringLiteral("shop@miravo.net"));

    // The same address again needs no mail.
    s->RowMail->click();
    s->SpeedButton2->click();
    // Only the password is typed: the address field is left alone and still holds the bound
    // address when the page comes up again. The sink's count staying at 1 proves that the repeat
    // is stopped before sending.
    s->LabeledEdit2->setText(QStringLiteral("123456"));
    f.script.expect(QStringLiteral("所输入的邮箱原来已经绑定过,不必重复绑定!"), Dialogs::IdOk);
    s->SpeedButton1->click();
    QCOMPARE(sink.mails().size(), 1);
    QVERIFY(f.script.allUsed());
    sink.stop();
}

void TestZkSetForm::hiddenModeAndFollow()
{
    MainFixture f;
    QVERIFY(f.startA());
    f.main->TransPanelSZClick();
    TZkSetForm *s = f.main->SetForm;
    QCOMPARE(s->Label7->text(), QStringLiteral("对所有人隐身"));
    s->RowHide->click();
    QVERIFY(!s->SpeedButton3->isEnabled());
    QVERIFY(s->RadioOnline->isChecked());
    // Hidden, and the scope for friends; both reach the server and the presence is sent.
    s->RadioHide->click();
    // QComboBox emits activated only for a user's choice, not for setCurrentIndex, so the test
    // sends the signal itself to reach the form's handler.
    s->ComboBox3->setCurrentIndex(1);
    emit s->ComboBox3->activated(1);
    QVERIFY(s->SpeedButton3->isEnabled());
    s->SpeedButton3->click();
    // Hidden is MyHideLog 0 with icon 2, online is 1 with icon 1, as the second half shows; the
    // scope is stored as the combo index, here 1.
    QCOMPARE(ZkNetConst::MyHideLog, quint8(0));
    QCOMPARE(f.main->PresenceIcon, 2);
    QCOMPARE(f.value(QStringLiteral("SELECT HideFW FROM ZkUsers WHERE ID=20001")).toInt(), 1);
    QCOMPARE(s->Label7->text(), QStringLiteral("仅好友不隐身"));
    QCOMPARE(s->CurrentPage(), 0);

    // Back online while the scope request fails: the presence still changes.
    f.servers->central().setClentOverride([](const QString &lx, const httplib::Request &, httplib::Response &res) {
        if (lx != QLatin1String("RunSql"))
            return false;
        StandinHttp::sendText(res, 500, QStringLiteral("错误:不行"));
        return true;
    });
    s->RowHide->click();
    s->RadioOnline->click();
    s->ComboBox3->setCurrentIndex(0);
    emit s->ComboBox3->activated(0);
    s->SpeedButton3->click();
    QCOMPARE(ZkNetConst::MyHideLog, quint8(1));
    QCOMPARE(f.main->PresenceIcon, 1);
    // The scope label keeps its old text although the combo stands at index 0: it follows what the
    // server accepted, not what was picked.
    QCOMPARE(s->Label7->text(), QStringLiteral("仅好友不隐身"));
    f.servers->central().setClentOverride(nullptr);

    // The follow choice: "确定" only while it differs.
    s->RowFollow->click();
    QVERIFY(!s->SpeedButton8->isEnabled());
    s->RadioFollowYes->click();
    QVERIFY(s->SpeedButton8->isEnabled());
    s->SpeedButton8->click();
    QCOMPARE(f.value(QStringLiteral("SELECT GZJCHY FROM ZkUsers WHERE ID=20001")).toString(), QStringLiteral("1"));
    QCOMPARE(s->Label15->text(), QStringLiteral("是"));
    QCOMPARE(s->CurrentPage(), 0);
}

void TestZkSetForm::passwordAndClosing()
{
    MainFixture f;
    QVERIFY(f.startA());
    f.main->TransPanelSZClick();
    TZkSetForm *s = f.main->SetForm;
    int changed = 0;
    s->OnPasswordChanged = [&changed](QObject *) { ++changed; };
    s->RowPassword->click();
    s->LabeledEdit4->setText(QStringLiteral("654321"));
    f.script.expect(QStringLiteral("旧密码错误!"), Dialogs::IdOk);
    s->SpeedButton5->click();
    s->LabeledEdit4->setText(QStringLiteral("123456"));
    s->LabeledEdit5->setText(QStringLiteral("新密码1"));
    s->LabeledEdit6->setText(QStringLiteral("新密码2"));
    f.script.expect(QStringLiteral("两次新密码不相同!"), Dialogs::IdOk);
    s->SpeedButton5->click();
    QCOMPARE(changed, 0);

    // Closing on a page goes back to the overview.
    s->close();
    QVERIFY(s->isVisible());
    QCOMPARE(s->CurrentPage(), 0);

    s->RowPassword->click();
    s->LabeledEdit4->setText(QStringLiteral("123456"));
    // The apostrophe would end an SQL string literal early if the password were pasted into a
    // statement as it is, so this value also tests how the change travels to the server.
    s->LabeledEdit5->setText(QStringLiteral("abc'9"));
    s->LabeledEdit6->setText(QStringLiteral("abc'9"));
    f.script.expect(QStringLiteral("密码修改完成!"), Dialogs::IdOk);
    s->SpeedButton5->click();
    // The digest is taken over the GBK bytes of the password and written as upper-case hex; MD5
    // has 16 bytes, hence the 32 characters checked below.
    const QString mm = MD5Hex(Gbk::encode(QStringLiteral("abc'9"))).toUpper();
    // The server keeps a seal of the new digest: the new password is the account's now.
    QVERIFY(f.servers->central().digestMatches(*f.servers->central().account(20001), mm));
    QCOMPARE(mm.size(), 32);
    QCOMPARE(LoginPassword, QStringLiteral("abc'9"));
    QCOMPARE(changed, 1);
    QVERIFY(s->LabeledEdit5->text().isEmpty());
    QCOMPARE(s->CurrentPage(), 0);
    // The form is already on page 0, so this close really hides the window, unlike the earlier one
    // that only left the password page.
    s->close();
    QVERIFY(!s->isVisible());
    QVERIFY(f.script.allUsed());
}

void TestZkSetForm::blackList()
{
    MainFixture f;
    f.sql(QStringLiteral("INSERT INTO ZkBlack(UseID,FrdID) VALUES(20001,20003),(20001,30001)"));
    QVERIFY(f.startA());
    f.main->TransPanelSZClick();
    TZkSetForm *s = f.main->SetForm;
    s->RowBlack->click();
    TZkQQGroup *g = s->BlackList;
    QVERIFY(g);
    QCOMPARE(g->GroupName(), QStringLiteral("黑名单"));
    QCOMPARE(g->Count(), 2);
    QCOMPARE(g->FindUser(20003, 5)->SZD(), QStringLiteral("广东 深圳 南山"));

    f.script.expect(QStringLiteral("已解除!"), Dialogs::IdOk);
    // The handler is called with the row itself instead of through a button. It has to delete the
    // ZkBlack row and take the entry out of the group, so Count falls from 2 to 1.
    QVERIFY(s->UnblockClick(g->FindUser(30001, 5)));
    QVERIFY(f.value(QStringLiteral("SELECT 1 FROM ZkBlack WHERE UseID=20001 AND FrdID=30001")).isNull());
    QCOMPARE(g->Count(), 1);

    // "解除并关注": unblocked and followed; the main window reloads its follows.
    const qsizetype friends = f.trace(QStringLiteral("MyFrend")).size();
    f.script.expect(QStringLiteral("已解除,并关注成功!"), Dialogs::IdOk);
    QCOMPARE(s->UnblockAndFollowClick(g->FindUser(20003, 5)), QStringLiteral("已解除,并关注成功!"));
    QCOMPARE(g->Count(), 0);
    QVERIFY(!f.value(QStringLiteral("SELECT 1 FROM ZkGuanZhu WHERE UseID=20001 AND GZID=20003")).isNull());
    // The reload may arrive after the call has returned, so the test pumps events until the trace
    // holds more MyFrend requests than the number noted before the click.
    QVERIFY(MainFixture::pump([&] { return f.trace(QStringLiteral("MyFrend")).size() > friends; }));
    // The answer code chooses the ending: 1 has its own sentence, and a code without one, such as
    // 9, leaves the bare opening part.
    QCOMPARE(UnblockFollowText(QStringLiteral("1")), QStringLiteral("已解除,已将对方拉黑,关注失败!"));
    QCOMPARE(UnblockFollowText(QStringLiteral("9")), QStringLiteral("已解除,"));
    QVERIFY(f.script.allUsed());
}

void TestZkSetForm::publishVersion()
{
    MainFixture f;
    f.sql(QStringLiteral("INSERT INTO ZkUsers(ID,MM,NC) VALUES(10000,?1,'管理员')"), {MD5Hex(QByteArray("admin9"))});
    // Deleting first leaves exactly one SoftVer row for this client; its 0.9 differs from the
    // local 1.0, so there is something to publish.
    f.sql(QStringLiteral("DELETE FROM SoftVer WHERE QbBS=?1"), {ZkNetConst::ClientID});
    f.sql(QStringLiteral("INSERT INTO SoftVer(QbBS,Ver) VALUES(?1,'0.9')"), {ZkNetConst::ClientID});
    QVERIFY(f.startA());
    f.main->TransPanelSZClick();
    TZkSetForm *s = f.main->SetForm;
    s->ShowPage(10);
    QCOMPARE(s->LabeledEditServer->text(), QStringLiteral("0.9"));
    QCOMPARE(s->LabeledEditLocal->text(), QStringLiteral("1.0"));
    QVERIFY(s->SpeedButton10->isEnabled());
    s->LabeledEdit7->setText(QStringLiteral("wrong"));
    f.script.expect(QStringLiteral("检查密码是否输入正确,版本号设置失败!"), Dialogs::IdOk);
    s->SpeedButton10->click();
    QCOMPARE(f.value(QStringLiteral("SELECT Ver FROM SoftVer WHERE QbBS=?1"), {ZkNetConst::ClientID}).toString(),
             QStringLiteral("0.9"));
    s->LabeledEdit7->setText(QStringLiteral("admin9"));
    f.script.expect(QStringLiteral("版本号设置成功!"), Dialogs::IdOk);
    s->SpeedButton10->click();
    QCOMPARE(f.value(QStringLiteral("SELECT Ver FROM SoftVer WHERE QbBS=?1"), {ZkNetConst::ClientID}).toString(),
             QStringLiteral("1.0"));
    QCOMPARE(s->CurrentPage(), 0);
    // Publishing made both versions 1.0, so the same button now ends in the equal-versions
    // message.
    s->ShowPage(10);
    f.script.expect(QStringLiteral("版本号相同,无须设置!"), Dialogs::IdOk);
    s->SpeedButton10->click();
    QVERIFY(f.script.allUsed());
}

QUELBO_TEST_MAIN(TestZkSetForm)
#include "test_zksetform.moc"
