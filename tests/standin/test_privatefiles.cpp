// What the stand-in leaves on the disk, read as another user or a stolen copy would: every file
// is its owner's only, the central database holds no secret and nothing that logs in, and a secret
// never stands on the command line.
#include "central/centraladmin.h"
#include "centralserver.h"
#include "netpeer.h"
#include "session/sessionserver.h"
#include "sharedsecrets.h"
#include "shopserver.h"
#include "standin.h"
#include "standintestutil.h"
#include "testsupport.h"

#include "testmain.h"
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>
#include <QUrl>
#include <sqlite3.h>
#include <sys/stat.h>

using namespace StandinTest;

namespace {

QString program()
{
    const QString d = qEnvironmentVariable("QUELBO_TEST_BUILD_DIR");
    return (d.isEmpty() ? QDir::currentPath() : d) + QStringLiteral("/standin/standin");
}

int modeOf(const QString &path)
{
    struct stat st {
    };
    return ::stat(QFile::encodeName(path).constData(), &st) == 0 ? int(st.st_mode & 0777) : -1;
}

// Every text of every table of a database file, read with a connection of its own.
QStringList allTexts(const QString &path)
{
    QStringList out;
    sqlite3 *db = nullptr;
    if (sqlite3_open_v2(QFile::encodeName(path).constData(), &db, SQLITE_OPEN_READONLY, nullptr) != SQLITE_OK) {
        sqlite3_close(db);
        return out;
    }
    QStringList tables;
    sqlite3_stmt *st = nullptr;
    sqlite3_prepare_v2(db, "SELECT name FROM sqlite_master WHERE type='table'", -1, &st, nullptr);
    while (sqlite3_step(st) == SQLITE_ROW)
        tables << QString::fromUtf8(reinterpret_cast<const char *>(sqlite3_column_text(st, 0)));
    sqlite3_finalize(st);
    for (const QString &t : tables) {
        const QByteArray sql = "SELECT * FROM \"" + t.toUtf8() + "\"";
        if (sqlite3_prepare_v2(db, sql.constData(), -1, &st, nullptr) != SQLITE_OK)
            continue;
        while (sqlite3_step(st) == SQLITE_ROW)
            for (int c = 0; c < sqlite3_column_count(st); ++c)
                if (sqlite3_column_type(st, c) == SQLITE_TEXT)
                    out << QString::fromUtf8(reinterpret_cast<const char *>(sqlite3_column_text(st, c)));
        sqlite3_finalize(st);
    }
    sqlite3_close(db);
    return out;
}

bool execFile(const QString &path, const char *sql)
{
    sqlite3 *db = nullptr;
    const bool ok = sqlite3_open(QFile::encodeName(path).constData(), &db) == SQLITE_OK &&
                    sqlite3_exec(db, sql, nullptr, nullptr, nullptr) == SQLITE_OK;
    sqlite3_close(db);
    return ok;
}

// The standin program, started with args under a umask that would leave files readable by all.
class StandinRun
{
public:
    explicit StandinRun(const QStringList &args)
    {
        const mode_t old = ::umask(022);
        m_p.setProgram(program());
        m_p.setArguments(args);
        m_p.setProcessChannelMode(QProcess::MergedChannels);
        m_p.start();
        ::umask(old);
    }
    ~StandinRun()
    {
        if (m_p.state() != QProcess::NotRunning) {
            m_p.terminate();
            m_p.waitForFinished(20000 * slowBuildFactor());
        }
    }
    // Whether it came up and wrote info.
    bool up(const QString &info)
    {
        return m_p.waitForStarted(10000 * slowBuildFactor()) &&
               QTest::qWaitFor([&] { return QFileInfo(info).size() > 0 || m_p.state() == QProcess::NotRunning; },
                               20000 * slowBuildFactor()) &&
               m_p.state() == QProcess::Running;
    }
    QProcess &process() { return m_p; }

private:
    QProcess m_p;
};

} // namespace

class TestPrivateFiles : public QObject
{
    Q_OBJECT

private slots:
    // Every file a demo start makes, and those of an older run left readable by all, are the
    // owner's only while the servers run; the download folders it makes too.
    void filesArePrivateAfterADemoStart()
    {
        QTemporaryDir dir;
        const QString db = dir.filePath(QStringLiteral("demo.db"));
        const QString info = dir.filePath(QStringLiteral("info.json"));
        const QString files = dir.filePath(QStringLiteral("files"));
        const QStringList made = {db,
                                  db + QStringLiteral("-wal"),
                                  db + QStringLiteral("-shm"),
                                  db + QStringLiteral("-secret"),
                                  db + QStringLiteral("-central"),
                                  db + QStringLiteral("-central-wal"),
                                  db + QStringLiteral("-central-shm"),
                                  db + QStringLiteral("-central-secret"),
                                  info};
        for (int run = 0; run < 2; ++run) {
            QFile::remove(info);
            StandinRun p({QStringLiteral("--demo"), QStringLiteral("--db"), db, QStringLiteral("--info"), info,
                          QStringLiteral("--files"), files});
            QVERIFY2(p.up(info), p.process().readAll().constData());
            for (const QString &f : made)
                QVERIFY2(modeOf(f) == 0600, qPrintable(QStringLiteral("%1: %2").arg(f).arg(modeOf(f), 0, 8)));
            for (const QString &d : {files, files + QStringLiteral("/MiravoClent2.0")})
                QVERIFY2(modeOf(d) == 0700, qPrintable(QStringLiteral("%1: %2").arg(d).arg(modeOf(d), 0, 8)));
            // The info file names the demo's messenger logins; the shop server's passwords are the
            // relay's to hand out.
            QFile in(info);
            QVERIFY(in.open(QIODevice::ReadOnly));
            const QByteArray text = in.readAll();
            QVERIFY(QJsonDocument::fromJson(text).object().contains(QStringLiteral("demo")));
            QFile secretFile(db + QStringLiteral("-secret"));
            QVERIFY(secretFile.open(QIODevice::ReadOnly));
            const QString secret = QString::fromLatin1(secretFile.readAll());
            QVERIFY(secret.size() >= 32);
            for (int staff : {1, 3, 4})
                QVERIFY(!text.contains(ShopServer::staffPassword(secret, staff).toLatin1()));
            QVERIFY(!text.contains("serverPassword"));
            p.process().terminate();
            QVERIFY(p.process().waitForFinished(20000 * slowBuildFactor()));
            // Left as an older run would have left them: readable by all.
            for (const QString &f : made)
                QFile::setPermissions(f, QFile::Permissions(0x6644));
        }
    }

    // The central database, read as a stolen copy: no shop secret and nothing the shop's staff
    // passwords derive from, no password digest, and what it keeps of the passwords logs in nowhere;
    // an older database that held both is mended on its next start.
    void centralDatabaseHoldsNoSecret()
    {
        QTemporaryDir dir;
        Standin::Options o;
        o.demo = true;
        o.dbPath = dir.filePath(QStringLiteral("demo.db"));
        const QString central = o.dbPath + QStringLiteral("-central");
        const QString digest = MD5Hex(QByteArray("123456"));
        for (int start = 0; start < 2; ++start) {
            Standin::Servers servers(o);
            QString error;
            QVERIFY2(servers.start(&error), qPrintable(error));
            const QString secret = servers.shop().serverPassword();
            const QString admin = ShopServer::staffPassword(secret, 1);
            QCOMPARE(shopLogin(servers.shopPort(), 1, admin).value(0), QStringLiteral("1"));
            const QStringList texts = allTexts(central);
            QVERIFY(texts.size() > 100);
            QStringList stored;
            for (const QString &t : texts) {
                QVERIFY2(!t.contains(secret) && !t.contains(digest, Qt::CaseInsensitive), qPrintable(t));
                QVERIFY(ShopServer::staffPassword(t, 1) != admin);
                if (t.startsWith(QLatin1String("$1$")))
                    stored << t;
            }
            QVERIFY(stored.size() >= 4);
            // each try from an address of its own, so that none waits
            int source = 1;
            auto getIp = [&](const QString &mm) {
                const auto r = clientFrom(servers.centralPort(), ++source)
                                   ->Get(QStringLiteral("/UserLogin.aspx?FS=GETIP&ID=10002&MM=%1")
                                             .arg(QString::fromLatin1(QUrl::toPercentEncoding(mm)))
                                             .toStdString());
                return r ? Gbk::decode(QByteArray::fromStdString(r->body)) : QString();
            };
            for (const QString &mm : stored)
                QCOMPARE(getIp(mm), QStringLiteral("ERR,帐号或密码错误"));
            QCOMPARE(getIp(digest), QStringLiteral("OK,127.0.0.1"));
            // Nor does the session server take what the file holds for the digest.
            NetPeer peer;
            QVERIFY(peer.open(servers.sessionPort()));
            QCOMPARE(int(peer.next().Head.Cmd), 39);
            for (const QString &password : {servers.central().account(10003)->mm, digest}) {
                peer.sendCmd(1, Gbk::encode(QStringLiteral("<UseLX>1</UseLX><UseName>10003</UseName><PassWord>%1"
                                                           "</PassWord><IsHide>1</IsHide><SFYZ>7</SFYZ>")
                                                .arg(password)));
                QCOMPARE(int(peer.next().Head.Cmd), password == digest ? 4 : 6);
            }
            servers.stop();
            if (start == 0) {
                // As an older stand-in kept them: the digests in the clear, the secret in the shop's row.
                const QByteArray old = "UPDATE ZkUsers SET MM='" + digest.toLatin1() +
                                       "' WHERE ID<>10004; UPDATE ZkQbServer SET PubPassword='" + secret.toLatin1() +
                                       "'";
                QVERIFY(execFile(central, old.constData()));
                QVERIFY(allTexts(central).contains(secret));
            }
        }
    }

    // A key that stored data depends on is never replaced: a start that finds it missing,
    // unreadable or short refuses, naming the file and what to do, and leaves what is there as it
    // is; with the key put back everyone logs in as before. A key file left beside a database that
    // holds nothing yet is not written over either.
    void keysAreNeverReplaced_data()
    {
        QTest::addColumn<QString>("file");   // beside the shop's database
        QTest::addColumn<QString>("damage"); // "missing", "short" or "folder"
        QTest::addColumn<bool>("used");      // the servers ran on the database before
        QTest::addColumn<QString>("advice");
        const QString restore = QStringLiteral("put the saved copy of the key file back");
        QTest::newRow("central key missing") << "-central-secret"
                                             << "missing" << true << restore;
        QTest::newRow("central key short") << "-central-secret"
                                           << "short" << true << restore;
        QTest::newRow("central key unreadable") << "-central-secret"
                                                << "folder" << true << restore;
        QTest::newRow("shop key missing") << "-secret"
                                          << "missing" << true << restore;
        QTest::newRow("shop key short") << "-secret"
                                        << "short" << true << restore;
        QTest::newRow("short key beside a new database") << "-central-secret"
                                                         << "short" << false << "remove it";
    }
    void keysAreNeverReplaced()
    {
        QFETCH(QString, file);
        QFETCH(QString, damage);
        QFETCH(bool, used);
        QFETCH(QString, advice);
        QTemporaryDir dir;
        Standin::Options o;
        o.demo = true;
        o.dbPath = dir.filePath(QStringLiteral("shop.db"));
        const QString key = o.dbPath + file;
        QString error;
        QByteArray kept;
        if (used) {
            Standin::Servers first(o);
            QVERIFY2(first.start(&error), qPrintable(error));
            QFile in(key);
            QVERIFY(in.open(QIODevice::ReadOnly));
            kept = in.readAll();
            QVERIFY(QFile::remove(key));
        }
        if (damage == QLatin1String("short")) {
            QFile out(key);
            QVERIFY(out.open(QIODevice::WriteOnly));
            out.write("0123456789abcdef");
        } else if (damage == QLatin1String("folder")) {
            QVERIFY(QDir().mkdir(key));
        }
        // every other file's bytes, the databases' above all (a log's index, rebuilt by every
        // reader, is no content)
        const auto files = [&dir, &key] {
            QMap<QString, QByteArray> out;
            for (const QFileInfo &f : QDir(dir.path()).entryInfoList(QDir::Files | QDir::Hidden))
                if (f.absoluteFilePath() != QFileInfo(key).absoluteFilePath() && !f.fileName().endsWith(u"-shm")) {
                    QFile in(f.absoluteFilePath());
                    out.insert(f.fileName(), in.open(QIODevice::ReadOnly) ? in.readAll() : QByteArray("unreadable"));
                }
            return out;
        };
        const QMap<QString, QByteArray> before = files();
        {
            Standin::Servers refused(o);
            QVERIFY(!refused.start(&error));
            QVERIFY2(error.contains(key) && error.contains(advice), qPrintable(error));
        }
        QCOMPARE(files(), before);
        // what was there is as it was
        if (damage == QLatin1String("missing"))
            QVERIFY(!QFileInfo::exists(key));
        if (damage == QLatin1String("folder"))
            QVERIFY(QFileInfo(key).isDir());
        if (damage == QLatin1String("short")) {
            QFile in(key);
            QVERIFY(in.open(QIODevice::ReadOnly));
            QCOMPARE(in.readAll(), QByteArray("0123456789abcdef"));
        }
        // put back (or, with nothing depending on it, taken away): everyone logs in as before
        if (damage == QLatin1String("folder"))
            QVERIFY(QDir().rmdir(key));
        else
            QFile::remove(key);
        if (used) {
            QFile out(key);
            QVERIFY(out.open(QIODevice::WriteOnly));
            out.write(kept);
        }
        Standin::Servers servers(o);
        QVERIFY2(servers.start(&error), qPrintable(error));
        QVERIFY(!messengerLogin(servers.centralPort(), QStringLiteral("10002")).empty());
        QCOMPARE(
            shopLogin(servers.shopPort(), 1, ShopServer::staffPassword(servers.shop().serverPassword(), 1)).value(0),
            QStringLiteral("1"));
        QFile now(key);
        QVERIFY(now.open(QIODevice::ReadOnly));
        if (used)
            QCOMPARE(now.readAll(), kept);
        else
            QVERIFY(now.readAll().trimmed().size() >= 32);
    }

    // The payment secret comes from a file of the owner's only, never from the command line: a
    // confirmation signed with it is taken, and the program refuses a file others may read.
    void paymentSecretFromAFile()
    {
        QTemporaryDir dir;
        const QString info = dir.filePath(QStringLiteral("info.json"));
        const QString file = dir.filePath(QStringLiteral("payment"));
        const QByteArray secret = "a payment secret of this test, thirty-two or more";
        {
            QFile f(file);
            QVERIFY(f.open(QIODevice::WriteOnly) && f.write(secret + '\n') > 0);
        }
        QFile::setPermissions(file, QFile::ReadOwner | QFile::WriteOwner | QFile::ReadGroup | QFile::ReadOther);
        {
            StandinRun open({QStringLiteral("--payment-secret-file"), file, QStringLiteral("--info"), info});
            QVERIFY(open.process().waitForFinished(20000 * slowBuildFactor()));
            QCOMPARE(open.process().exitCode(), 2);
            QVERIFY(!QFileInfo::exists(info));
        }
        QFile::setPermissions(file, QFile::ReadOwner | QFile::WriteOwner);
        StandinRun p(
            {QStringLiteral("--demo"), QStringLiteral("--payment-secret-file"), file, QStringLiteral("--info"), info});
        QVERIFY2(p.up(info), p.process().readAll().constData());
        QFile cmdline(QStringLiteral("/proc/%1/cmdline").arg(p.process().processId()));
        QVERIFY(cmdline.open(QIODevice::ReadOnly));
        QVERIFY(!cmdline.readAll().contains(secret));
        QFile in(info);
        QVERIFY(in.open(QIODevice::ReadOnly));
        const int port = QJsonDocument::fromJson(in.readAll()).object().value(QStringLiteral("centralPort")).toInt();
        const QString order =
            get(port,
                QStringLiteral("SQLForm.aspx?LX=QbXiaoFei&QbID=1&UID=10004&XFUS=0&XFYS=0&DXJE=5000&CrCMA=%1")
                    .arg(MD5HexUtf8(QStringLiteral("1") + TopUpSaltText())),
                {}, true)
                .text.section(u',', 0, 0);
        QVERIFY2(order.startsWith(QStringLiteral("QB")), qPrintable(order));
        const QString page = QStringLiteral("alipaysendrecv.aspx?DDHM=%1&JE=5000.00&Sign=%2")
                                 .arg(order, CentralAdmin::paymentSignature(QString::fromLatin1(secret), order,
                                                                            QStringLiteral("5000.00")));
        QVERIFY(get(port, page, {}, true).raw.contains("支付成功"));
    }
};

QUELBO_TEST_MAIN_GUILESS(TestPrivateFiles)
#include "test_privatefiles.moc"
