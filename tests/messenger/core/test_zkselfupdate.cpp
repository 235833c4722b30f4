// The messenger's version check and self-update against the stand-in central service with a
// download folder: a newer published version swaps the program (ending another copy of it), a
// missing file opens the installer page, and a download cut short leaves the program alone.
#include "centralserver.h"
#include "gbk.h"
#include "httpcomm.h"
#include "idhashcrc.h"
#include "processlist.h"
#include "replaceexe.h"
#include "standin.h"
#include "testsupport.h"
#include "tsqlengine.h"
#include "updatedownload.h"
#include "zkconst.h"
#include "zkselfupdate.h"

#include "testmain.h"
#include <QApplication>
#include <QCryptographicHash>
#include <QDir>
#include <QProcess>
#include <QStandardPaths>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTemporaryDir>

namespace {
// The missing parent folders are made first, so callers can name a path several levels deep. A
// file that cannot be opened is passed over quietly and shows up later as a failed check.
void writeFile(const QString &path, const QByteArray &bytes)
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile f(path);
    if (f.open(QIODevice::WriteOnly))
        f.write(bytes);
}

// A missing or unreadable file gives an empty array, so comparing the result with non-empty bytes
// also proves that the file is there.
QByteArray readFile(const QString &path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

struct World {
    QTemporaryDir files;
    std::unique_ptr<Standin::Servers> servers;
    bool ok = false;
    explicit World(const QString &published)
    {
        Standin::Options o;
        o.demo = true;
        o.filesDir = files.path();
        servers = std::make_unique<Standin::Servers>(o);
        QString error;
        ok = servers->start(&error);
        // WebBase is shared by the whole program, and each test that needs a service points it at
        // its own.
        WebBase = QStringLiteral("http://127.0.0.1:%1/").arg(servers->centralPort());
        servers->central().withEngine([&](tsql::Engine &e) {
            e.execNative(QStringLiteral("UPDATE SoftVer SET Ver=?1 WHERE QbBS='MiravoClent2.0'"), {published});
        });
    }
};

// A web service whose file download stops half way: the digest is that of the whole file. With
// cut off and announced set, the whole file comes with the digest of announced instead.
class CutShortServer : public QTcpServer
{
public:
    // The full file. Its size is what Content-Length states, even when only half of it is sent.
    QByteArray whole;
    QByteArray announced;
    bool cut = true;
    // Counts the requests that were answered with file data, so a test can tell a single try from
    // a retry.
    int downloads = 0;
    // No port is given to listen, so the system picks a free one and tests read it from
    // serverPort().
    CutShortServer()
    {
        listen(QHostAddress::LocalHost);
        connect(this, &QTcpServer::newConnection, this, [this] {
            // One signal may stand for several waiting connections, hence the loop. The socket is
            // the context of the inner connection, so the handler goes away with it.
            while (QTcpSocket *s = nextPendingConnection())
                connect(s, &QTcpSocket::readyRead, s, [this, s] { answer(s); });
        });
    }
    // Runs on each readyRead and answers only once the whole request is there. The bytes are
    // peeked, not read, so an incomplete request stays in the buffer and is examined again from
    // its start when more arrives.
    void answer(QTcpSocket *s)
    {
        const QByteArray req = s->peek(s->bytesAvailable());
        const qsizetype end = req.indexOf("\r\n\r\n");
        if (end < 0)
            return;
        const QByteArray head = req.left(end);
        // Stays 0 for a request without a Content-Length line, which is then complete at the blank
        // line.
        qsizetype len = 0;
        // Splitting at the newline leaves a carriage return on each line; trimmed() removes it
        // before the number is parsed. The 15 is the length of the header name with its colon.
        for (const QByteArray &line : head.split('\n'))
            if (line.toLower().startsWith("content-length:"))
                len = line.mid(15).trimmed().toLongLong();
        // The 4 is the blank line's separator: a head of 120 bytes with a body of 30 needs 154
        // bytes.
        if (req.size() < end + 4 + len)
            return;
        s->readAll();
        // Only the request line and headers are searched. A request without this mark is taken as
        // the file download.
        if (head.contains("LX=7")) {
            const QByteArray md5 =
                QCryptographicHash::hash(announced.isEmpty() ? whole : announced, QCryptographicHash::Md5)
                    .toHex()
                    .toUpper();
            // The digest travels behind a CRC prefix, while the file below is sent bare.
            const QByteArray body = AddCrcPrefix(md5);
            s->write("HTTP/1.1 200 OK\r\nContent-Length: " + QByteArray::number(body.size()) +
                     "\r\nConnection: close\r\n\r\n" + body);
        } else {
            ++downloads;
            s->write("HTTP/1.1 200 OK\r\nContent-Length: " + QByteArray::number(whole.size()) +
                     "\r\nConnection: close\r\n\r\n" + (cut ? whole.left(whole.size() / 2) : whole));
        }
        s->flush();
        // Closes only after the pending bytes are written. For a cut file this is where the client
        // sees the end too early: 2048 bytes of an announced 4096.
        s->disconnectFromHost();
    }
};

// A form that still exists but is hidden does not count as showing.
bool progressShowing()
{
    for (QWidget *w : QApplication::topLevelWidgets())
        if (qobject_cast<TJDTForm *>(w) && w->isVisible())
            return true;
    return false;
}
} // namespace

// The hooks and paths set here are global, and the hooks refer to locals of the test that set
// them. A test that can reach the swap or the start therefore installs its own before it calls the
// update.
class TestZkSelfUpdate : public QObject
{
    Q_OBJECT
private slots:
    void versionsCompareAsDecimals_data();
    void versionsCompareAsDecimals();
    void newerVersionSwapsTheProgram();
    void missingFileOpensTheInstallerPage();
    void downloadCutShortLeavesTheProgram();
    void wrongDigestWritesNothing();
    void failedSwapLeavesTheProgram();
    void sameVersionGoesOn();
};

void TestZkSelfUpdate::versionsCompareAsDecimals_data()
{
    QTest::addColumn<QString>("published");
    QTest::addColumn<bool>("newer");
    QTest::newRow("higher") << "1.1" << true;
    QTest::newRow("same") << "1.0" << false;
    QTest::newRow("decimal, not parts") << "1.10" << true;
    QTest::newRow("older") << "0.9" << false;
    // Text that is no number must not count as newer, or a garbled answer would set off an update.
    QTest::newRow("not a number") << "abc" << false;
}

void TestZkSelfUpdate::versionsCompareAsDecimals()
{
    QFETCH(QString, published);
    QFETCH(bool, newer);
    QCOMPARE(ZkVersionNewer(published, QStringLiteral("1.0")), newer);
}

void TestZkSelfUpdate::newerVersionSwapsTheProgram()
{
    World world(QStringLiteral("9.9"));
    QVERIFY(world.ok);
    writeFile(world.files.filePath(QStringLiteral("MiravoClent2.0/Miravo")), "#!/bin/sh\necho new\n");

    QTemporaryDir programDir;
    const QString program = programDir.filePath(QStringLiteral("Miravo"));
    // A second messenger running from the same program file.
    const QString sleeper = QStandardPaths::findExecutable(QStringLiteral("sleep"));
    // The copied program has to be a real executable, since the update is to end a process that
    // runs from this very path.
    QVERIFY(!sleeper.isEmpty());
    QVERIFY(QFile::copy(sleeper, program));
    // Read before the update, because afterwards the path holds the new program.
    const QByteArray old = readFile(program);
    QProcess second;
    // Thirty seconds is far longer than the five waited for below, so an end within that time
    // comes from the update and not from the sleep running out.
    second.start(program, {QStringLiteral("30")});
    QVERIFY(second.waitForStarted());
    UpdateProgramPath() = program;
    QString started;
    // Records the path instead of launching anything; returning true reports a successful start.
    StartUpdatedProgram() = [&started](const QString &p) {
        started = p;
        return true;
    };
    DialogScript script;
    script.expect(QStringLiteral("【Miravo1.0】升级成功!"), Dialogs::IdOk);
    // False tells the caller not to go on with the running copy; true, as in sameVersionGoesOn,
    // lets it continue.
    QVERIFY(!ZkCheckVersion(nullptr));
    QVERIFY2(script.allUsed(), qPrintable(script.seen().join(u';')));
    QCOMPARE(readFile(program), QByteArray("#!/bin/sh\necho new\n"));
    // The old program is kept under this name beside the new one, byte for byte.
    QCOMPARE(readFile(programDir.filePath(QStringLiteral("FD12345AB99FH.TMP"))), old);
    QCOMPARE(readFile(programDir.filePath(QStringLiteral("updatetb/Miravo"))), QByteArray("#!/bin/sh\necho new\n"));
    // The served file was written without execute permission, so the update itself has to grant
    // it.
    QVERIFY(QFileInfo(program).isExecutable());
    QCOMPARE(started, program);
    QVERIFY(second.waitForFinished(5000));
    QVERIFY(!progressShowing());
}

void TestZkSelfUpdate::missingFileOpensTheInstallerPage()
{
    // A newer version is published, but no program file is put into the served folder.
    World world(QStringLiteral("2.0"));
    QVERIFY(world.ok);
    QTemporaryDir programDir;
    const QString program = programDir.filePath(QStringLiteral("Miravo"));
    writeFile(program, "old program");
    UpdateProgramPath() = program;
    QString opened;
    OpenWebPage() = [&opened](const QString &url) { opened = url; };
    bool started = false;
    // The assignment is also the return value: it notes the call and reports success.
    StartUpdatedProgram() = [&started](const QString &) { return started = true; };
    DialogScript script;
    script.expect(QStringLiteral("直接升级的文件不存在,下面将下载安装程序!"), Dialogs::IdOk);
    script.expect(QStringLiteral("自动升级失败,请联系生产商!"), Dialogs::IdOk);
    QVERIFY(!ZkCheckVersion(nullptr));
    QVERIFY(script.allUsed());
    QCOMPARE(opened, WebBase + QStringLiteral("MiravoClent2.0/MiravoPC版.EXE"));
    // The download folder is not even created when the server has no file.
    QVERIFY(!QFileInfo::exists(programDir.filePath(QStringLiteral("updatetb"))));
    QCOMPARE(readFile(program), QByteArray("old program"));
    QVERIFY(!started);
}

// An update that fails on the server's side: the user is told once, one download was made, and
// the old program stays in place, not started.
void expectFailedUpdate(CutShortServer &server, const std::function<void(const QTemporaryDir &)> &alsoCheck)
{
    WebBase = QStringLiteral("http://127.0.0.1:%1/").arg(server.serverPort());
    QTemporaryDir programDir;
    const QString program = programDir.filePath(QStringLiteral("Miravo"));
    writeFile(program, "old program");
    UpdateProgramPath() = program;
    bool started = false;
    StartUpdatedProgram() = [&started](const QString &) { return started = true; };
    DialogScript script;
    script.expect(QStringLiteral("本次系统升级失败,请另行安排时间升级!"), Dialogs::IdOk);
    // Called directly, without the version check, because CutShortServer knows only the digest and
    // the file.
    QVERIFY(!ZkSelfUpdate(nullptr));
    QVERIFY(script.allUsed());
    QCOMPARE(server.downloads, 1);
    // Runs while the temporary folder still exists. A failed QVERIFY in the callback leaves only
    // the callback; the checks after it still run, and the test is marked as failed all the same.
    alsoCheck(programDir);
    QCOMPARE(readFile(program), QByteArray("old program"));
    QVERIFY(!started);
}

void TestZkSelfUpdate::downloadCutShortLeavesTheProgram()
{
    CutShortServer server;
    server.whole = QByteArray(4096, 'x');
    expectFailedUpdate(server, [](const QTemporaryDir &programDir) {
        QVERIFY(!progressShowing());
        // No saved copy means that the old program was never moved aside.
        QVERIFY(!QFileInfo::exists(programDir.filePath(QStringLiteral("FD12345AB99FH.TMP"))));
    });
}

void TestZkSelfUpdate::wrongDigestWritesNothing()
{
    CutShortServer server;
    server.whole = QByteArray(1 << 20, 'x');
    // The digest is made from these bytes, so the file arrives with its full length and only the
    // digest can give it away.
    server.announced = "another file";
    server.cut = false;
    expectFailedUpdate(server, [](const QTemporaryDir &programDir) {
        // The whole megabyte came, but nothing of it was kept.
        QVERIFY(QDir(programDir.filePath(QStringLiteral("updatetb"))).isEmpty());
    });
}

void TestZkSelfUpdate::failedSwapLeavesTheProgram()
{
    World world(QStringLiteral("9.9"));
    QVERIFY(world.ok);
    // The file is served whole, so the download succeeds and the failure falls into the swap.
    writeFile(world.files.filePath(QStringLiteral("MiravoClent2.0/Miravo")), "new program");
    QTemporaryDir programDir;
    const QString program = programDir.filePath(QStringLiteral("Miravo"));
    writeFile(program, "old program");
    // The place the new file is written to first is taken: the swap cannot happen.
    writeFile(program + QStringLiteral(".new/keep"), "x");
    UpdateProgramPath() = program;
    bool started = false;
    StartUpdatedProgram() = [&started](const QString &) { return started = true; };
    DialogScript script;
    script.expect(QStringLiteral("升级成功"), Dialogs::IdOk);
    script.expect(QStringLiteral("自动升级失败,请联系生产商!"), Dialogs::IdOk);
    QVERIFY(!ZkCheckVersion(nullptr));
    QVERIFY(script.allUsed());
    QCOMPARE(readFile(program), QByteArray("old program"));
    QVERIFY(!started);
}

void TestZkSelfUpdate::sameVersionGoesOn()
{
    World world(QStringLiteral("1.0"));
    QVERIFY(world.ok);
    // Nothing is expected, so the empty seen() below proves that no dialog came up.
    DialogScript script;
    QVERIFY(ZkCheckVersion(nullptr));
    QVERIFY(script.seen().isEmpty());
    // No answer at all: the program goes on as well.
    WebBase = QStringLiteral("http://127.0.0.1:1/");
    QVERIFY(ZkCheckVersion(nullptr));
}

QUELBO_TEST_MAIN(TestZkSelfUpdate)
#include "test_zkselfupdate.moc"
