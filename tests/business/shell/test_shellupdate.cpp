// Version check and self-update in a temporary program folder: a newer published version is
// downloaded, checked and swapped in; the program then closes.
#include "shelltestutil.h"

#include "centralserver.h"
#include "selfupdate.h"
#include "textfmt.h"
#include "tsqlengine.h"

#include <QDir>
#include <QTemporaryDir>
#include "testmain.h"

class TestShellUpdate : public QObject
{
    Q_OBJECT
private slots:
    void versionComparison_data();
    void versionComparison();
    void newerVersionUpdatesTheProgram();
    void missingUpdateFileLeavesTheProgram();
};

// The start-up loop compares the texts as numbers (the table of cases is the foundation's).
void TestShellUpdate::versionComparison_data()
{
    QTest::addColumn<QString>("published");
    QTest::addColumn<QString>("own");
    QTest::addColumn<bool>("newer");
    QTest::newRow("same") << "1.200"
                          << "1.200" << false;
    QTest::newRow("higher") << "1.300"
                            << "1.200" << true;
    // The texts are compared as decimal numbers, not part by part: 1.3 is more than 1.2, although
    // 3 is less than 200.
    QTest::newRow("1.3 over 1.200") << "1.3"
                                    << "1.200" << true;
    QTest::newRow("shorter and smaller") << "1.2"
                                         << "1.201" << false;
    QTest::newRow("major") << "2.0"
                           << "1.999" << true;
    // A published text that is not a number never counts as newer, so it cannot set off an update;
    // the empty text behaves the same way.
    QTest::newRow("not a number") << "abc"
                                  << "1.200" << false;
    QTest::newRow("empty") << ""
                           << "1.200" << false;
}

void TestShellUpdate::versionComparison()
{
    QFETCH(QString, published);
    QFETCH(QString, own);
    QFETCH(bool, newer);
    QCOMPARE(TextFmt::versionNewer(published, own), newer);
}

namespace {
// Sets the version in every row of SoftVer. It has to run before StartUp, which reads the
// published version.
void publish(ShellWorld &world, const QString &version)
{
    world.servers->central().withEngine(
        [&](tsql::Engine &e) { e.execNative(QStringLiteral("UPDATE SoftVer SET Ver=?1"), {version}); });
}
// Creates the missing folders and replaces earlier content. A failed open ends only this helper;
// the calling test runs on, though marked as failed.
void writeFile(const QString &path, const QByteArray &bytes)
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile f(path);
    QVERIFY(f.open(QIODevice::WriteOnly));
    f.write(bytes);
}
// A file that cannot be opened reads as empty, so callers compare with non-empty content to notice
// a missing file.
QByteArray readFile(const QString &path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}
} // namespace

void TestShellUpdate::newerVersionUpdatesTheProgram()
{
    QTemporaryDir files;
    writeFile(files.filePath(QStringLiteral("QuelboE客户端/Quelbo")), "#!/bin/sh\necho new\n");
    ShellWorld world(files.path());
    QVERIFY2(world.ok(), qPrintable(world.error));
    publish(world, QStringLiteral("9.9"));

    QTemporaryDir programDir;
    const QString program = programDir.filePath(QStringLiteral("Quelbo"));
    writeFile(program, "old program");
    UpdateProgramPath() = program;
    QString started;
    // The hook notes the path and reports success instead of starting a process. It captures a
    // local variable, so each test has to install its own.
    StartUpdatedProgram() = [&started](const QString &p) {
        started = p;
        return true;
    };
    DialogScript script;
    script.expect(QStringLiteral("自动升级成功,系统将会重新启动!"), Dialogs::IdOk);
    TMainForm w;
    // False although the update succeeds: this process has to end so that the swapped-in program
    // can take over.
    QVERIFY(!w.StartUp());
    QVERIFY(script.allUsed());
    QCOMPARE(readFile(program), QByteArray("#!/bin/sh\necho new\n"));
    // The old program is moved aside under this name, not overwritten.
    QCOMPARE(readFile(programDir.filePath(QStringLiteral("FD12345AB99FH.TMP"))), QByteArray("old program"));
    // writeFile sets no execute permission, so it must come from the update itself.
    QVERIFY(QFileInfo(program).isExecutable());
    QCOMPARE(started, program);
    QCOMPARE(ServerVersionText, QStringLiteral("9.9"));
}

void TestShellUpdate::missingUpdateFileLeavesTheProgram()
{
    // Left empty, so the newer version is announced but its file cannot be downloaded.
    QTemporaryDir files;
    ShellWorld world(files.path());
    QVERIFY2(world.ok(), qPrintable(world.error));
    publish(world, QStringLiteral("9.9"));
    QTemporaryDir programDir;
    const QString program = programDir.filePath(QStringLiteral("Quelbo"));
    writeFile(program, "old program");
    UpdateProgramPath() = program;
    QString opened;
    // Keeps the address instead of opening a browser; at the end it shows that a failed update
    // falls back to the full installer's page.
    OpenWebPage() = [&opened](const QString &url) { opened = url; };
    bool started = false;
    StartUpdatedProgram() = [&started](const QString &) { return started = true; };
    DialogScript script;
    script.expect(QStringLiteral("直接升级的文件不存在"), Dialogs::IdOk);
    script.expect(QStringLiteral("自动升级失败,请联系生产或销售商!"), Dialogs::IdOk);
    TMainForm w;
    QVERIFY(!w.StartUp());
    QVERIFY(script.allUsed());
    // The download fails before the swap, so the program's bytes are unchanged.
    QCOMPARE(readFile(program), QByteArray("old program"));
    QVERIFY(!started);
    QVERIFY(opened.endsWith(QStringLiteral("/QuelboUra通用版.EXE")));
}

QUELBO_TEST_MAIN(TestShellUpdate)
#include "test_shellupdate.moc"
