// Start-up of the business client against the stand-ins: the relay login, its refusals, the
// conflict between two logins of one account, and what the main window loads afterwards.
#include "shelltestutil.h"

#include "gbk.h"
#include "livenessunit.h"
#include "nodelist.h"
#include "serverunit.h"
#include "shopserver.h"
#include "tsqlengine.h"
#include "zknetconst.h"

#include <QLabel>
#include "testmain.h"

class TestShellLogin : public QObject
{
    Q_OBJECT
private slots:
    void loginShowsCompanyBranchAndUser();
    void wrongPasswordShowsThePartsMessage();
    void secondClientOfTheSameAccountKicksTheFirst();
    void conflictAnsweredOkTakesTheLoginOver();
    void relayAddressOnlyAsDottedIPv4_data();
    void relayAddressOnlyAsDottedIPv4();
};

// An empty baseUrl means the address is refused; an accepted one becomes the base URL together
// with the port from the node list, here 80.
void TestShellLogin::relayAddressOnlyAsDottedIPv4_data()
{
    QTest::addColumn<QString>("pubIp");
    QTest::addColumn<QString>("baseUrl");
    QTest::newRow("address") << "127.0.0.1"
                             << "http://127.0.0.1:80/";
    QTest::newRow("host name") << "evil.example"
                               << "";
    QTest::newRow("port and path") << "127.0.0.1:81/x?"
                                   << "";
    // In a URL whatever stands before the @ is user information, so the request would go to the
    // host after it and not to 127.0.0.1.
    QTest::newRow("user part") << "127.0.0.1@evil.example"
                               << "";
    QTest::newRow("part over 255") << "1.2.3.256"
                                   << "";
}

void TestShellLogin::relayAddressOnlyAsDottedIPv4()
{
    QFETCH(QString, pubIp);
    QFETCH(QString, baseUrl);
    ShellWorld world;
    QVERIFY2(world.ok(), qPrintable(world.error));
    TLoginForm f;
    TNodeList n;
    n.Add(QStringLiteral("ZTName"), QStringLiteral("x"));
    n.Add(QStringLiteral("PubIP"), pubIp);
    n.Add(QStringLiteral("QbID"), QStringLiteral("0")); // stops before any request to that address
    n.Add(QStringLiteral("Port"), QStringLiteral("80"));
    // A value is set beforehand so that an empty result proves a refused address clears the old
    // base URL instead of leaving it in use.
    ShopBaseUrl = QStringLiteral("http://before/");
    f.ApplyServerInfo(n.GetText());
    QCOMPARE(ShopBaseUrl, baseUrl);
    QCOMPARE(ShopServerIP, baseUrl.isEmpty() ? QString() : pubIp);
}

// Checks one good login from the outside in: the labels, the session globals, the scripts received
// by the shop server, then the files written on this machine.
void TestShellLogin::loginShowsCompanyBranchAndUser()
{
    ShellWorld world;
    QVERIFY2(world.ok(), qPrintable(world.error));
    DialogScript script;
    TMainForm w;
    answerLogin(script, QStringLiteral("10001"), QStringLiteral("123456"));
    QVERIFY(w.StartUp());
    QCOMPARE(w.LabelDWMC->text(), QStringLiteral("单位:演示商贸有限公司  分店:总店  登录:系统管理员(10001)"));
    QCOMPARE(w.LabelCaption->text(), QStringLiteral("QuelboUra管理软件 - 通用版 V1.2"));
    QVERIFY(w.Online);
    QCOMPARE(w.TrayImage(), 0);
    QVERIFY(w.IdThreadSrvOnLine->Running());
    QVERIFY(!ShopAccessToken.isEmpty());
    QCOMPARE(DataForm->DecimalPlaces, 2);
    QVERIFY(DataForm->ShowMemberLevels);

    // The server scripts reached the shop server, each under its upgrade title.
    QStringList titles;
    world.servers->shop().withEngine([&](tsql::Engine &e) {
        const tsql::ExecResult r =
            e.execNative(QStringLiteral("SELECT SJBT, Script FROM Standin_Scripts ORDER BY SJBT"));
        for (const QVariantList &row : r.sets.value(0).rows) {
            titles << row.value(0).toString();
            // A failing check here leaves only the lambda; the test is marked as failed but the
            // lines after the withEngine call still run.
            QVERIFY2(row.value(1).toString().contains(QLatin1String("CREATE ")), qPrintable(row.value(0).toString()));
        }
    });
    QCOMPARE(titles.size(), 16);
    QVERIFY(titles.contains(QStringLiteral("SengJiKCBBCCGC2")));
    QVERIFY(titles.contains(QStringLiteral("JGBHFunction1")));
    QVERIFY(titles.contains(QStringLiteral("REPY_ML_KM")));

    // Recent account and the remembered choice; the password is not kept in the clear.
    QFile list(TLoginForm::LoginListPath());
    QVERIFY(list.open(QIODevice::ReadOnly));
    QCOMPARE(QString::fromLatin1(list.readAll()).trimmed(), QStringLiteral("10001"));
    QCOMPARE(DataForm->IniFile->ReadString(QStringLiteral("本地"), QStringLiteral("登录帐号"), {}),
             QStringLiteral("10001"));
    QFile ini(DataForm->IniFile->FileName());
    QVERIFY(ini.open(QIODevice::ReadOnly));
    // Searches the raw bytes of the whole settings file, so the password would be found under
    // whatever section or key it was written.
    QVERIFY(!ini.readAll().contains("123456"));
    const QString saved =
        DataForm->IniFile->ReadString(QStringLiteral("本地10001"), QStringLiteral("SavePassword"), QString());
    QCOMPARE(saved.size(), 98);
    QCOMPARE(TServerForm::UnscrambleSavedPassword(saved), QStringLiteral("123456"));
    QVERIFY(script.allUsed());
}

// The form's handler logs in with a bad password, waits for the message and then closes the form
// itself, which makes StartUp return false.
void TestShellLogin::wrongPasswordShowsThePartsMessage()
{
    ShellWorld world;
    QVERIFY2(world.ok(), qPrintable(world.error));
    DialogScript script;
    // Registered before the form's handler because this box appears while the login form is still
    // open.
    script.expect(QStringLiteral("帐号或密码错误,请重输!"), Dialogs::IdOk);
    TMainForm w;
    script.expectForm(QStringLiteral("登录"), [&script](QDialog *d) {
        auto *f = static_cast<TLoginForm *>(d);
        (void)QTest::qWaitFor([f] { return f->TransPanelOK->isEnabled(); }, 10000);
        f->LabeledTXH->setEditText(QStringLiteral("10001"));
        f->LabeledEditMM->setText(QStringLiteral("wrong"));
        // The refusal comes back from the relay after the click has returned, hence the wait on
        // the boxes seen so far.
        f->TransPanelOK->click();
        (void)QTest::qWaitFor([&] { return script.seen().join(u'\n').contains(QStringLiteral("请重输")); }, 10000);
        // The OK button is offered again for another try.
        return f->TransPanelOK->isVisibleTo(f) ? int(QDialog::Rejected) : 99;
    });
    QVERIFY(!w.StartUp());
    QVERIFY(script.allUsed());
    QVERIFY(!w.Login->LoggedIn);
    QVERIFY(ShopAccessToken.isEmpty());
}

void TestShellLogin::secondClientOfTheSameAccountKicksTheFirst()
{
    ShellWorld world;
    QVERIFY2(world.ok(), qPrintable(world.error));
    DialogScript script;
    TMainForm w;
    answerLogin(script, QStringLiteral("10001"), QStringLiteral("123456"));
    QVERIFY(w.StartUp());
    bool ended = false;
    // Replaced before the second client logs in, so that being forced offline only sets a flag and
    // the test process goes on.
    w.Login->EndProgram = [&ended] { ended = true; };
    script.expect(QStringLiteral("您被迫下线"), Dialogs::IdOk);

    RawRelayClient other;
    QVERIFY(other.connect(world.servers->relayPort()));
    other.login(QStringLiteral("10001"), QStringLiteral("123456"));
    // The relay first asks the newcomer; the running client is put offline only after the newcomer
    // has answered the conflict.
    QVERIFY(other.waitFor(Relay::cmdLoginConflict));
    // The newcomer confirms: the first client is forced offline and ends.
    other.send(Relay::cmdLoginConflict, Gbk::encode(QStringLiteral("<Msg>下线</Msg>")));
    // qWaitFor keeps the event loop turning, which the main window needs to receive the relay's
    // message.
    QVERIFY(QTest::qWaitFor([&] { return ended; }, 10000));
    QVERIFY(!w.Login->LoggedIn);
    QVERIFY(script.allUsed());
}

// The reverse of the previous case: the raw client holds the account and the main window is the
// newcomer that answers OK.
void TestShellLogin::conflictAnsweredOkTakesTheLoginOver()
{
    ShellWorld world;
    QVERIFY2(world.ok(), qPrintable(world.error));
    RawRelayClient first;
    QVERIFY(first.connect(world.servers->relayPort()));
    first.login(QStringLiteral("10001"), QStringLiteral("123456"));
    // Without this wait the two logins could overlap and it would be open which of them meets the
    // conflict.
    QVERIFY(first.waitFor(Relay::cmdLoginOK));

    DialogScript script;
    script.expect(QStringLiteral("您的用户已在别处登录"), Dialogs::IdOk);
    TMainForm w;
    answerLogin(script, QStringLiteral("10001"), QStringLiteral("123456"));
    QVERIFY(w.StartUp());
    QVERIFY(w.Login->LoggedIn);
    QVERIFY(first.waitFor(Relay::cmdKicked));
    QVERIFY(script.allUsed());
}

QUELBO_TEST_MAIN(TestShellLogin)
#include "test_shelllogin.moc"
