// Local data-server service setup: when the setup is offered, the account check against the
// central service, and the service settings written in the scrambled form.
#include "shelltestutil.h"

#include "centralserver.h"
#include "inifile.h"
#include "serverunit.h"
#include "servicesetunit.h"
#include "tsqlengine.h"

#include <QDir>
#include <QFileInfo>
#include <QUrl>
#include <QUrlQuery>
#include "testmain.h"

class TestShellService : public QObject
{
    Q_OBJECT
private slots:
    void setupOfferedUntilConfigured();
    void accountCheckAgainstTheCentralService();
    void accountCheckQueryKeepsEveryValue_data();
    void accountCheckQueryKeepsEveryValue();
    void serviceFileClosedToOthers();
};

// Each account holds a character that has a meaning of its own in a URL and would change the query
// if it were sent unencoded.
void TestShellService::accountCheckQueryKeepsEveryValue_data()
{
    QTest::addColumn<QString>("account");
    QTest::newRow("slash") << "a/b";
    QTest::newRow("plus") << "x+y";
    QTest::newRow("ampersand") << "&";
    QTest::newRow("hash") << "#";
    // This text already looks percent-encoded; its % signs have to be encoded again, or it would
    // arrive as "a/b%3".
    QTest::newRow("percent two") << "a%2Fb%3";
    QTest::newRow("blank and equals") << "a b=c";
}

void TestShellService::accountCheckQueryKeepsEveryValue()
{
    QFETCH(QString, account);
    const QString query =
        TServiceSetForm::CheckServerAccountQuery(account, QStringLiteral("ABC"), 123, QStringLiteral("Check"));
    QVERIFY(query.startsWith(QStringLiteral("Default.aspx?FS=CheckQbServerAccount&")));
    const QUrl url(QStringLiteral("http://h/") + query);
    QVERIFY(url.isValid());
    // An unencoded # would end the query there and push the remaining values into the fragment.
    QCOMPARE(url.fragment(), QString());
    const QUrlQuery q(url);
    QCOMPARE(q.queryItemValue(QStringLiteral("ServerLogoID"), QUrl::FullyDecoded), account);
    QCOMPARE(q.queryItemValue(QStringLiteral("ServerLogoMM")), QStringLiteral("ABC"));
    QCOMPARE(q.queryItemValue(QStringLiteral("ServiceBSMac")), QStringLiteral("123"));
    QCOMPARE(q.queryItemValue(QStringLiteral("CheckLX")), QStringLiteral("Check"));
    // FS and the four values make five items; an unencoded & in the account would add a sixth.
    QCOMPARE(q.queryItems().size(), 5);
}

void TestShellService::serviceFileClosedToOthers()
{
    TempRoot root;
    QStandardPaths::setTestModeEnabled(true);
    TServiceSetForm::WriteServiceIni(QStringLiteral("10001"), QStringLiteral("123456"), 1);
    // Only read and write for group and others are masked; the owner's bits and the execute bits
    // play no part in the comparison.
    const QFile::Permissions others = QFile::ReadGroup | QFile::WriteGroup | QFile::ReadOther | QFile::WriteOther;
    QCOMPARE(QFileInfo(TServiceSetForm::ServiceIniPath()).permissions() & others, QFile::Permissions());
    // The settings file of the client, which keeps the saved login and credentials, too.
    TIniFile settings(root.file(QStringLiteral("s.ini")));
    // Set before the first write, so that the file created by that write is already closed to
    // others.
    settings.SetPrivate(true);
    QVERIFY(settings.WriteString(QStringLiteral("Setup"), QStringLiteral("MailPassword"), QStringLiteral("x")));
    QCOMPARE(QFileInfo(settings.FileName()).permissions() & others, QFile::Permissions());
}

void TestShellService::setupOfferedUntilConfigured()
{
    TempRoot root;
    QStandardPaths::setTestModeEnabled(true);
    QVERIFY(!TServiceSetForm::NeedsSetup()); // no service program: no setup at all
    // The setup looks for the program file only, so an empty file in its place is enough to have
    // it offered.
    QDir().mkpath(TServiceSetForm::ServiceFolder());
    QFile program(TServiceSetForm::ServiceProgram());
    QVERIFY(program.open(QIODevice::WriteOnly));
    program.close();
    QVERIFY(TServiceSetForm::NeedsSetup());
    {
        // The inner block ends this TIniFile before WriteServiceIni works on the same file.
        TIniFile ini(TServiceSetForm::ServiceIniPath());
        ini.WriteInteger(QStringLiteral("本地"), QStringLiteral("QbSLoginOK"), 2);
    }
    QVERIFY(TServiceSetForm::NeedsSetup()); // cancelled, but no account yet
    TServiceSetForm::WriteServiceIni(QStringLiteral("10001"), QStringLiteral("123456"), 1);
    QVERIFY(!TServiceSetForm::NeedsSetup());
    // Opened anew after the write, so the values come from the file and not from an earlier
    // object.
    TIniFile ini(TServiceSetForm::ServiceIniPath());
    const QString mm = ini.ReadString(QStringLiteral("本地"), QStringLiteral("LoginMM"), QString());
    QCOMPARE(mm.size(), 98);
    QCOMPARE(TServerForm::UnscrambleCredential(mm), QStringLiteral("123456"));
    // The server number 1 is stored scrambled like the password, and comes back as the text "1".
    QCOMPARE(TServerForm::UnscrambleCredential(ini.ReadString(QStringLiteral("本地"), QStringLiteral("LoginQbID"), {})),
             QStringLiteral("1"));
}

// Covers three answers: 0 for a wrong password, 1 for a match, and -1 when the account is bound to
// another machine.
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
    // Only the stored machine changes, so the -1 that follows cannot come from the account or the
    // password.
    world.servers->central().withEngine([](tsql::Engine &e) {
        e.execNative(QStringLiteral("UPDATE ZkQbServer SET ServiceBSMac='another machine' WHERE QbID=1"));
    });
    QCOMPARE(
        TServiceSetForm::CheckServerAccount(QStringLiteral("10001"), QStringLiteral("123456"), QStringLiteral("Check")),
        -1);
    // With QZBande the same account is accepted although the central service still held another
    // machine's mark before the call.
    QCOMPARE(TServiceSetForm::CheckServerAccount(QStringLiteral("10001"), QStringLiteral("123456"),
                                                 QStringLiteral("QZBande")),
             1);
}

QUELBO_TEST_MAIN(TestShellService)
#include "test_shellservice.moc"
