// Local data-server service setup: when the setup is offered, the account check against the
// central service, and the service settings written in the scrambled form.
#include "shelltestutil.h"

#include "centralserver.h"
#include "inifile.h"
#include "serverunit.h"
#include "servicesetunit.h"
#include "tsqlengine.h"

#include <QDir>
#include "testmain.h"

class TestShellService : public QObject
{
    Q_OBJECT
private slots:
    void setupOfferedUntilConfigured();
    void accountCheckAgainstTheCentralService();
};

void TestShellService::setupOfferedUntilConfigured()
{
    TempRoot root;
    QStandardPaths::setTestModeEnabled(true);
    QVERIFY(!TServiceSetForm::NeedsSetup()); // no service program: no setup at all
    QDir().mkpath(TServiceSetForm::ServiceFolder());
    QFile program(TServiceSetForm::ServiceProgram());
    QVERIFY(program.open(QIODevice::WriteOnly));
    program.close();
    QVERIFY(TServiceSetForm::NeedsSetup());
    {
        TIniFile ini(TServiceSetForm::ServiceIniPath());
        ini.WriteInteger(QStringLiteral("本地"), QStringLiteral("QbSLoginOK"), 2);
    }
    QVERIFY(TServiceSetForm::NeedsSetup()); // cancelled, but no account yet
    TServiceSetForm::WriteServiceIni(QStringLiteral("10001"), QStringLiteral("123456"), 1);
    QVERIFY(!TServiceSetForm::NeedsSetup());
    TIniFile ini(TServiceSetForm::ServiceIniPath());
    const QString mm = ini.ReadString(QStringLiteral("本地"), QStringLiteral("LoginMM"), QString());
    QCOMPARE(mm.size(), 98);
    QCOMPARE(TServerForm::UnscrambleCredential(mm), QStringLiteral("123456"));
    QCOMPARE(TServerForm::UnscrambleCredential(ini.ReadString(QStringLiteral("本地"), QStringLiteral("LoginQbID"), {})),
             QStringLiteral("1"));
}

void TestShellService::accountCheckAgainstTheCentralService()
{
    ShellWorld world;
    QVERIFY2(world.ok(), qPrintable(world.error));
    QCOMPARE(
        TServiceSetForm::CheckServerAccount(QStringLiteral("10001"), QStringLiteral("wrong"), QStringLiteral("Check")),
        0);
    QCOMPARE(
        TServiceSetForm::CheckServerAccount(QStringLiteral("10001"), QStringLiteral("123456"), QStringLiteral("Check")),
        1);
    world.servers->central().withEngine([](tsql::Engine &e) {
        e.execNative(QStringLiteral("UPDATE ZkQbServer SET ServiceBSMac='another machine' WHERE QbID=1"));
    });
    QCOMPARE(
        TServiceSetForm::CheckServerAccount(QStringLiteral("10001"), QStringLiteral("123456"), QStringLiteral("Check")),
        -1);
    QCOMPARE(TServiceSetForm::CheckServerAccount(QStringLiteral("10001"), QStringLiteral("123456"),
                                                 QStringLiteral("QZBande")),
             1);
}

QUELBO_TEST_MAIN(TestShellService)
#include "test_shellservice.moc"
