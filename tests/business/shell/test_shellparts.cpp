// Small pieces of the shell: the credential scrambler, the copy-data record, the partner start.
#include "partnerlink.h"
#include "serverunit.h"
#include "testsupport.h"

#include <QStandardPaths>
#include <QTest>
#include "testmain.h"

// Checks three parts of the shell that need no server: scrambling credentials, packing a text into
// a copy-data block, and reading a partner's start arguments. The tests do not build on each
// other, but initTestCase has to run first, since it switches QStandardPaths to its test
// locations. The partner test works on process-wide state, the environment and the last start
// read, so the order of its own calls matters.
class TestShellParts : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase() { QStandardPaths::setTestModeEnabled(true); }
    void scramblerRoundTrips();
    void copyDataRecord();
    void partnerPasswordNeverFromTheEnvironmentTwice();
};

void TestShellParts::scramblerRoundTrips()
{
    // The four texts cover empty, plain, non-Latin and overlong input. The scrambled form has 98
    // characters for each of them, and only the first 48 characters of the text survive, so the 60
    // x's come back as 48.
    for (const QString &text : {QString(), QStringLiteral("123456"), QStringLiteral("密码Pass"), QString(60, u'x')}) {
        const QString a = TServerForm::ScrambleCredential(text);
        QCOMPARE(a.size(), 98);
        QCOMPARE(a, a.toUpper());
        QCOMPARE(TServerForm::UnscrambleCredential(a), text.left(48));
        const QString saved = TServerForm::ScrambleSavedPassword(text);
        QCOMPARE(TServerForm::UnscrambleSavedPassword(saved), text.left(48));
        // The user's keys are not the shared ones.
        if (!text.isEmpty())
            QVERIFY(TServerForm::UnscrambleCredential(saved) != text.left(48));
    }
    // Scrambling the same text twice should give different results. Two pairs are tried, so one
    // chance match does not fail the test.
    QVERIFY(TServerForm::ScrambleCredential(QStringLiteral("abc")) !=
                TServerForm::ScrambleCredential(QStringLiteral("abc")) ||
            TServerForm::ScrambleCredential(QStringLiteral("abc")) !=
                TServerForm::ScrambleCredential(QStringLiteral("abc")));
    // Input too short to be a scrambled text yields an empty string.
    QCOMPARE(TServerForm::UnscrambleCredential(QStringLiteral("ABC")), QString());
    QVERIFY(QFile(TServerForm::UserKeyFile()).permissions() & QFileDevice::ReadOwner);
    QVERIFY(!(QFile(TServerForm::UserKeyFile()).permissions() & QFileDevice::ReadOther));
}

void TestShellParts::copyDataRecord()
{
    // The 300 characters are cut to 255, and the block is 258 bytes long, three more than the
    // text.
    const QByteArray block = BuildCopyDataBlock(cdOpenDisk, QString(300, u'a'));
    QCOMPARE(block.size(), 258);
    const TCopyDataRec rec = ParseCopyDataBlock(block);
    QCOMPARE(rec.Cmd, quint8(cdOpenDisk));
    QCOMPARE(rec.Text, QString(255, u'a'));
    QCOMPARE(ParseCopyDataBlock(BuildCopyDataBlock(cdRequest, QStringLiteral("请求Quelbo相关信息"))).Text,
             QStringLiteral("请求Quelbo相关信息"));
}

void TestShellParts::partnerPasswordNeverFromTheEnvironmentTwice()
{
    // The second argument is read as the partner's window number; "abc" is no number and gives 0,
    // while the account after it is still taken.
    ReadPartnerStart({QStringLiteral("Quelbo"), QStringLiteral("abc"), QStringLiteral("10001"), QString()});
    QVERIFY(PartnerStart().HasArguments);
    QCOMPARE(PartnerStart().PartnerWnd, 0u);
    QCOMPARE(PartnerStart().Account, QStringLiteral("10001"));
    QCOMPARE(PartnerStart().Password, QString());

    qputenv("QUELBO_LOGIN_ACCOUNT", "10002");
    qputenv("QUELBO_LOGIN_PASSWORD", "secret");
    ReadPartnerStart({QStringLiteral("Quelbo")});
    QCOMPARE(PartnerStart().Account, QStringLiteral("10002"));
    QCOMPARE(PartnerStart().Password, QStringLiteral("secret"));
    QVERIFY(qgetenv("QUELBO_LOGIN_PASSWORD").isEmpty());
    // The same call as before now finds nothing: the first read removed the password from the
    // environment, and this read also replaces the start remembered from it.
    ReadPartnerStart({QStringLiteral("Quelbo")});
    QVERIFY(!PartnerStart().HasArguments);
}

QUELBO_TEST_MAIN(TestShellParts)
#include "test_shellparts.moc"
