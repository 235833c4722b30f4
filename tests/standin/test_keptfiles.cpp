// The files the central service acknowledged (offline files, disk and group files, chat pictures)
// outlive the service as their rows do: through a restart and a kill, byte for byte, in its data
// folder and private. What a kill or a full disk cut short leaves neither a row nor a file, and a
// file goes with its row. Every request is the one the messenger sends.
#include "central/centralauthwords.h"
#include "central/keptfiles.h"
#include "central/msgpics.h"
#include "centralserver.h"
#include "clock.h"
#include "fulldisk.h"
#include "msgpicid.h"
#include "standin.h"
#include "standintestutil.h"
#include "testsupport.h"
#include "tsqlengine.h"

#include "testmain.h"
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QRandomGenerator>
#include <QTemporaryDir>
#include <QTest>
#include <sys/stat.h>

using namespace StandinTest;

namespace {

constexpr qint64 PartSize = 2097152; // the messenger's upload part

// What a file is sent as, in the messenger's words.
enum class Kind { Offline, Disk, Group, Picture };

QByteArray randomBytes(qint64 n)
{
    QByteArray b(n, Qt::Uninitialized);
    QRandomGenerator::global()->fillRange(reinterpret_cast<quint32 *>(b.data()), int(n / 4));
    return b;
}

// One account's web session with the central service.
struct Client {
    int port = 0;
    std::string cookie;

    Reply request(const QString &query, const httplib::MultipartFormDataItems *items = nullptr) const
    {
        httplib::Client cli("127.0.0.1", port);
        cli.set_read_timeout(30, 0);
        const httplib::Headers h{{"Cookie", cookie}};
        const std::string path = ("/" + query).toUtf8().toStdString();
        return toReply(items ? cli.Post(path, h, *items) : cli.Get(path, h));
    }

    // An upload in parts as the conversation window (offline) or the shared-files page sends it;
    // stops before part number stopBefore when given. The last reply.
    Reply upload(Kind kind, qint64 target, const QByteArray &content, int stopBefore = -1) const
    {
        const QString id = FileReqMainID();
        const QString word = kind == Kind::Offline ? QStringLiteral("FKSendFile") : QStringLiteral("GXFKSendFile");
        QString guid = QStringLiteral("NO");
        Reply r;
        for (qint64 pos = 0, n = 0;; ++n) {
            if (n == stopBefore)
                return r;
            const qint64 len = std::min(PartSize, content.size() - pos);
            const bool last = pos + len >= content.size();
            QString query;
            if (!last)
                query = QStringLiteral("ClentForm.aspx?LX=%1&CKID=%2&MainID=%3&GUID=%4&IsEnd=NO")
                            .arg(word)
                            .arg(target)
                            .arg(id, guid);
            else if (kind == Kind::Offline)
                query = QStringLiteral("ClentForm.aspx?LX=FKSendFile&FYID=0&CKID=%1&FNHM=77&MainID=%2&QX=7&FLX=LXFILE&"
                                       "XXLB=0&GUID=%3&IsEnd=YES&ZQID=0")
                            .arg(target)
                            .arg(id, guid);
            else
                query = QStringLiteral("ClentForm.aspx?LX=GXFKSendFile&FYID=0&CKID=%1&FNHM=0&MainID=%2&QX=0&FLX=%3&"
                                       "GUID=%4&IsEnd=YES&ZQID=0")
                            .arg(target)
                            .arg(id, kind == Kind::Disk ? QStringLiteral("YUNCUN") : QStringLiteral("GXFILE"), guid);
            const httplib::MultipartFormDataItems items{
                {"FD1", content.mid(pos, len).toStdString(), "/home/me/下载/big.bin", "multipart/form-data"}};
            r = request(query, &items);
            if (last || r.status != 200)
                return r;
            guid = r.text;
            pos += len;
        }
    }

    Reply postPicture(const QByteArray &content) const
    {
        const httplib::MultipartFormDataItems items{{"file1", content.toStdString(), "a.jpg", "image/jpeg"}};
        return request(QStringLiteral("ClentForm.aspx?LX=PostMsgPic&MainID=") + MsgPicMainID(), &items);
    }

    // The kept content of a stored file, as its receiver or owner fetches it; empty when refused.
    QByteArray fetch(Kind kind, const QString &number) const
    {
        if (kind == Kind::Picture) {
            const Reply r = request(QStringLiteral("OneGetMsgPic.aspx?LX=GetMsgPic&XH=") + number);
            return r.status == 200 ? r.raw : QByteArray();
        }
        const QString word =
            kind == Kind::Offline ? QStringLiteral("DownOfflineFile") : QStringLiteral("DownShareFile");
        const Reply r =
            request(QStringLiteral("ClentForm.aspx?LX=%1&MID=%2&MainID=%3").arg(word, number, FileReqMainID()));
        return r.status == 200 && r.raw.startsWith("11") ? r.raw.mid(2) : QByteArray();
    }
};

// Sender 10001 stores one file of each kind: the number each is fetched by, with its content.
struct Sent {
    Kind kind;
    QString number;
    QByteArray content;
};

QList<Sent> sendEachKind(const Client &sender)
{
    QList<Sent> out;
    const QList<std::pair<Kind, qint64>> kinds = {
        {Kind::Offline, 3 * PartSize + 123}, {Kind::Disk, PartSize + 1}, {Kind::Group, 5000}, {Kind::Picture, 4000}};
    for (const auto &[kind, size] : kinds) {
        const QByteArray content = randomBytes(size);
        const Reply r = kind == Kind::Picture   ? sender.postPicture(content)
                        : kind == Kind::Offline ? sender.upload(kind, 10002, content)
                        : kind == Kind::Disk    ? sender.upload(kind, 10001, content)
                                                : sender.upload(kind, 20001, content);
        if (r.status != 200 || r.text.toLongLong() <= 0) {
            qWarning() << "not stored:" << int(kind) << r.status << r.text;
            return {};
        }
        out << Sent{kind, r.text, content};
    }
    return out;
}

// Who fetches what was sent: the offline file's receiver, the sender for the rest.
bool allFetched(const QList<Sent> &sent, const Client &sender, const Client &receiver)
{
    for (const Sent &s : sent) {
        const QByteArray got = (s.kind == Kind::Offline ? receiver : sender).fetch(s.kind, s.number);
        if (got != s.content) {
            qWarning() << "kind" << int(s.kind) << "number" << s.number << "gave" << got.size() << "bytes of"
                       << s.content.size();
            return false;
        }
    }
    return true;
}

Client loggedIn(int port, const char *account)
{
    return Client{port, messengerLogin(port, QString::fromLatin1(account))};
}

QStringList filesIn(const QString &folder)
{
    return QDir(folder).entryList(QDir::Files | QDir::Hidden | QDir::System, QDir::Name);
}

QString buildDir()
{
    const QString d = qEnvironmentVariable("QUELBO_TEST_BUILD_DIR");
    return d.isEmpty() ? QDir::currentPath() : d;
}

// The stand-in program on a database file, started and killed as a whole process.
class Program
{
public:
    explicit Program(const QString &db) : m_db(db), m_info(db + QStringLiteral(".info.json")) {}
    ~Program() { kill(); }
    bool start(bool demo)
    {
        QFile::remove(m_info);
        m_p.setProgram(buildDir() + QStringLiteral("/standin/standin"));
        QStringList args{QStringLiteral("--db"), m_db, QStringLiteral("--info"), m_info};
        if (demo)
            args << QStringLiteral("--demo");
        m_p.setArguments(args);
        m_p.setProcessChannelMode(QProcess::ForwardedChannels);
        m_p.start();
        if (!m_p.waitForStarted(10000 * slowBuildFactor()) ||
            !QTest::qWaitFor([&] { return QFileInfo(m_info).size() > 0 || m_p.state() == QProcess::NotRunning; },
                             20000 * slowBuildFactor()))
            return false;
        QFile f(m_info);
        if (!f.open(QIODevice::ReadOnly))
            return false;
        m_port = QJsonDocument::fromJson(f.readAll()).object().value(QStringLiteral("centralPort")).toInt();
        return m_port > 0;
    }
    // SIGKILL: nothing of the program runs after it.
    bool kill()
    {
        if (m_p.state() == QProcess::NotRunning)
            return true;
        m_p.kill();
        return m_p.waitForFinished(10000 * slowBuildFactor());
    }
    int port() const { return m_port; }

private:
    QString m_db, m_info;
    QProcess m_p;
    int m_port = 0;
};

std::unique_ptr<Standin::Servers> serversOn(const QString &db, bool demo, QString *error)
{
    Standin::Options o;
    o.dbPath = db;
    o.demo = demo;
    auto servers = std::make_unique<Standin::Servers>(o);
    if (!servers->start(error))
        servers.reset();
    return servers;
}

// A new demo shop on db, sent one file of each kind by 10001, then stopped: what was sent, or
// nothing and why.
QList<Sent> eachKindSentAndStopped(const QString &db, QString *error)
{
    const auto servers = serversOn(db, true, error);
    if (!servers)
        return {};
    const QList<Sent> sent = sendEachKind(loggedIn(servers->centralPort(), "10001"));
    if (sent.size() != 4)
        *error = QStringLiteral("not every kind was stored");
    return sent;
}

qint64 count(CentralServer &central, const QString &table)
{
    return central.firstRow(QStringLiteral("SELECT COUNT(*) FROM ") + table, {}).value(0).toLongLong();
}

qint64 countIn(const QString &db, const QString &table)
{
    tsql::Engine e(db, false);
    const tsql::ExecResult r = e.execNative(QStringLiteral("SELECT COUNT(*) FROM ") + table);
    return r.ok && !r.sets.isEmpty() ? r.sets.first().rows.value(0).value(0).toLongLong() : -1;
}

// What the service holds of the files: its rows and its kept files.
QString holding(CentralServer &central, const QString &folder)
{
    QStringList out;
    for (const char *t : {"ZkOfflineFile", "ZkOfflineClaim", "MSGFile", "ZkMsgPic", "MSGTable"})
        out << QStringLiteral("%1=%2").arg(QLatin1String(t)).arg(count(central, QLatin1String(t)));
    return out.join(u' ') + u' ' + filesIn(folder).join(u',');
}

} // namespace

class TestKeptFiles : public QObject
{
    Q_OBJECT
    FullDisk m_disk; // before any database is opened: every one goes through it

private slots:
    void cleanup()
    {
        m_disk.setFull(false);
        Clock::useReal();
    }

    // Stopped and started again on its database: every kept file is fetched as it was sent, from
    // the private folder beside the database.
    void keptThroughARestart()
    {
        QTemporaryDir dir;
        const QString db = dir.filePath(QStringLiteral("shop.db"));
        const QString folder = db + QStringLiteral("-central-files");
        QString error;
        const QList<Sent> sent = eachKindSentAndStopped(db, &error);
        QVERIFY2(sent.size() == 4, qPrintable(error));

        QFileInfo info(folder);
        QVERIFY(info.isDir());
        QCOMPARE(info.permissions() & ~(QFile::ReadUser | QFile::WriteUser | QFile::ExeUser | QFile::ReadOwner |
                                        QFile::WriteOwner | QFile::ExeOwner),
                 QFile::Permissions());
        const QStringList kept = filesIn(folder);
        QCOMPARE(kept.size(), 4);
        for (const QString &name : kept) {
            struct stat st = {};
            QCOMPARE(::stat(QFile::encodeName(QDir(folder).filePath(name)).constData(), &st), 0);
            QCOMPARE(st.st_mode & 0777, mode_t(0600));
        }

        auto servers = serversOn(db, false, &error);
        QVERIFY2(servers, qPrintable(error));
        const int port = servers->centralPort();
        QVERIFY(allFetched(sent, loggedIn(port, "10001"), loggedIn(port, "10002")));
        QCOMPARE(filesIn(folder), kept);
    }

    // Killed (SIGKILL) with files stored and an upload half-way: started again, the stored ones
    // are fetched byte for byte; the unfinished upload left neither a row nor a file.
    void keptThroughAKill()
    {
        QTemporaryDir dir;
        const QString db = dir.filePath(QStringLiteral("shop.db"));
        const QString folder = db + QStringLiteral("-central-files");
        Program program(db);
        QVERIFY(program.start(true));
        Client sender = loggedIn(program.port(), "10001");
        const QList<Sent> sent = sendEachKind(sender);
        QCOMPARE(sent.size(), 4);
        const QStringList kept = filesIn(folder);
        QCOMPARE(kept.size(), 4);
        // Two of three parts of an offline file and of a disk file are in when the kill comes.
        const QByteArray big = randomBytes(3 * PartSize);
        const QString centralDb = db + QStringLiteral("-central");
        const qint64 offline = countIn(centralDb, QStringLiteral("ZkOfflineFile"));
        const qint64 shared = countIn(centralDb, QStringLiteral("MSGFile"));
        QVERIFY(offline > 0 && shared > 0);
        QCOMPARE(sender.upload(Kind::Offline, 10002, big, 2).status, 200);
        QCOMPARE(sender.upload(Kind::Disk, 10001, big, 2).status, 200);
        QCOMPARE(filesIn(folder).size(), 6);
        QVERIFY(program.kill());
        QCOMPARE(countIn(centralDb, QStringLiteral("ZkOfflineFile")), offline);
        QCOMPARE(countIn(centralDb, QStringLiteral("MSGFile")), shared);

        QVERIFY(program.start(false));
        const int port = program.port();
        QVERIFY(allFetched(sent, loggedIn(port, "10001"), loggedIn(port, "10002")));
        QCOMPARE(filesIn(folder), kept);
        QVERIFY(program.kill());
        QCOMPARE(countIn(centralDb, QStringLiteral("ZkOfflineFile")), offline);
        QCOMPARE(countIn(centralDb, QStringLiteral("MSGFile")), shared);

        // Killed again: what was kept before is still there.
        QVERIFY(program.start(false));
        QVERIFY(allFetched(sent, loggedIn(program.port(), "10001"), loggedIn(program.port(), "10002")));
    }

    // A file a run left without a row (killed between the file and its row) and the temporaries
    // go at the next start; kept files and what is not the service's stay.
    void filesWithoutARowGoAtStart()
    {
        QTemporaryDir dir;
        const QString db = dir.filePath(QStringLiteral("shop.db"));
        const QString folder = db + QStringLiteral("-central-files");
        QString error;
        const QList<Sent> sent = eachKindSentAndStopped(db, &error);
        QVERIFY2(sent.size() == 4, qPrintable(error));
        const QStringList kept = filesIn(folder);
        const QStringList orphans = {QStringLiteral("offline-9999"),
                                     QStringLiteral("file-9999-d10001"),
                                     QStringLiteral("file-%1-g10001").arg(sent.at(1).number), // another owner's
                                     QStringLiteral("pic-9999"),
                                     QStringLiteral("offline-chain-0a1b.part"),
                                     QStringLiteral("pic-0a1b.part")};
        for (const QString &name : orphans + QStringList{QStringLiteral("notes.txt")}) {
            QFile f(QDir(folder).filePath(name));
            QVERIFY(f.open(QIODevice::WriteOnly));
            f.write("left");
        }
        auto servers = serversOn(db, false, &error);
        QVERIFY2(servers, qPrintable(error));
        QStringList expected = kept + QStringList{QStringLiteral("notes.txt")};
        expected.sort();
        QCOMPARE(filesIn(folder), expected);
        const int port = servers->centralPort();
        QVERIFY(allFetched(sent, loggedIn(port, "10001"), loggedIn(port, "10002")));
    }

    // A disk without room for the file, or for its row: refused in words, with neither a row nor
    // a file kept; with room again the same upload is kept.
    void fullDiskKeepsNothing_data()
    {
        QTest::addColumn<int>("kindNumber");
        QTest::addColumn<qint64>("size");
        QTest::addColumn<bool>("rowOnly"); // the file fits, its row does not
        for (bool rowOnly : {false, true}) {
            const char *where = rowOnly ? "row" : "file";
            QTest::addRow("offline file, %s", where) << int(Kind::Offline) << 2 * PartSize + 9 << rowOnly;
            QTest::addRow("disk file, %s", where) << int(Kind::Disk) << qint64(3000) << rowOnly;
            QTest::addRow("group file, %s", where) << int(Kind::Group) << PartSize + 1 << rowOnly;
            QTest::addRow("chat picture, %s", where) << int(Kind::Picture) << qint64(3000) << rowOnly;
        }
    }
    void fullDiskKeepsNothing()
    {
        QFETCH(int, kindNumber);
        const Kind kind = Kind(kindNumber);
        QFETCH(qint64, size);
        QFETCH(bool, rowOnly);
        QTemporaryDir dir;
        const QString db = dir.filePath(QStringLiteral("shop.db"));
        const QString folder = db + QStringLiteral("-central-files");
        QString error;
        auto servers = serversOn(db, true, &error);
        QVERIFY2(servers, qPrintable(error));
        CentralServer &central = servers->central();
        const Client sender = loggedIn(servers->centralPort(), "10001");
        const QByteArray content = randomBytes(size);
        auto send = [&] {
            return kind == Kind::Picture   ? sender.postPicture(content)
                   : kind == Kind::Offline ? sender.upload(kind, 10002, content)
                   : kind == Kind::Disk    ? sender.upload(kind, 10001, content)
                                           : sender.upload(kind, 20001, content);
        };
        const QString before = holding(central, folder);
        Reply refused;
        {
            std::unique_ptr<NoRoom> noRoom;
            if (rowOnly)
                m_disk.setFull(true);
            else
                noRoom = std::make_unique<NoRoom>();
            refused = send();
            m_disk.setFull(false);
        }
        QCOMPARE(refused.status, 500);
        QCOMPARE(refused.text, QStringLiteral("错误:磁盘空间不足"));
        QCOMPARE(holding(central, folder), before);

        const Reply kept = send();
        QCOMPARE(kept.status, 200);
        const Client receiver = loggedIn(servers->centralPort(), "10002");
        QVERIFY(allFetched({Sent{kind, kept.text, content}}, sender, receiver));
    }

    // A copy to another disk whose row finds no room keeps no second name of the content.
    void fullDiskKeepsNoCopy()
    {
        QString error;
        auto servers = demoServers(&error);
        QVERIFY2(servers, qPrintable(error));
        CentralServer &central = servers->central();
        const QString folder = central.keptFiles().folder();
        const Client owner = loggedIn(servers->centralPort(), "10001");
        const QByteArray content = randomBytes(7000);
        const Reply up = owner.upload(Kind::Disk, 10001, content);
        QCOMPARE(up.status, 200);
        const QString copy =
            QStringLiteral("ClentForm.aspx?LX=CopySharFile&MID=%1&UID=10002&FLX=YUNCUN&ACap=x").arg(up.text);
        const QString before = holding(central, folder);
        m_disk.setFull(true);
        const Reply refused = owner.request(copy);
        m_disk.setFull(false);
        QCOMPARE(refused.text, QStringLiteral("错误:磁盘空间不足"));
        QCOMPARE(holding(central, folder), before);
        QCOMPARE(owner.request(copy).text, QStringLiteral("11"));
        QCOMPARE(filesIn(folder).size(), 2);
    }

    // Pictures stay for the messages that show them, so an account's cap is a day's: one that
    // reached it sends again the next day, and what it sent before is still fetched.
    void picturesCappedByTheDay()
    {
        QString error;
        auto servers = demoServers(&error);
        QVERIFY2(servers, qPrintable(error));
        Clock::useFake(QDateTime::currentDateTime());
        Client sender = loggedIn(servers->centralPort(), "10001");
        const qint64 before = MsgPics::keptBy(servers->central(), 10001);
        httplib::MultipartFormDataItems many;
        for (qint64 i = 0; i < CentralAuthWords::PicturesPerAccount - before; ++i)
            many.push_back({"file1", "p", "a.jpg", "image/jpeg"});
        const Reply all =
            sender.request(QStringLiteral("ClentForm.aspx?LX=PostMsgPic&MainID=") + MsgPicMainID(), &many);
        QCOMPARE(all.status, 200);
        const QByteArray content = randomBytes(4000);
        QCOMPARE(sender.postPicture(content).status, 413);

        Clock::setNow(Clock::now().addSecs(CentralAuthWords::PictureCapSeconds + 1));
        sender = loggedIn(servers->centralPort(), "10001");
        const Reply next = sender.postPicture(content);
        QCOMPARE(next.status, 200);
        QCOMPARE(sender.fetch(Kind::Picture, next.text), content);
        QCOMPARE(sender.fetch(Kind::Picture, all.text.section(u',', 0, 0)), QByteArray("p"));
    }

    // A file goes from the disk with its row: taken or refused by its last receiver, after its
    // week (at a request, or at the next start), deleted from a disk; a copy keeps its own.
    void fileGoesWithItsRow()
    {
        QTemporaryDir dir;
        const QString db = dir.filePath(QStringLiteral("shop.db"));
        QString error;
        auto servers = serversOn(db, true, &error);
        QVERIFY2(servers, qPrintable(error));
        CentralServer &central = servers->central();
        const QString folder = central.keptFiles().folder();
        int port = servers->centralPort();
        Client sender = loggedIn(port, "10001");
        Client receiver = loggedIn(port, "10002");
        auto offer = [&] {
            const Reply r = sender.upload(Kind::Offline, 10002, randomBytes(1000));
            return r.status == 200 ? r.text : QString();
        };
        auto offline = [&] { return filesIn(folder).filter(QStringLiteral("offline-")).size(); };

        // refused by its receiver
        const QString refused = offer();
        QCOMPARE(offline(), 1);
        QCOMPARE(
            receiver
                .request(
                    QStringLiteral("ClentForm.aspx?LX=DelOfflineFile&MID=%1&MainID=%2").arg(refused, FileReqMainID()))
                .status,
            200);
        QCOMPARE(offline(), 0);

        // its week ends while the service runs: the next request finds it gone
        Clock::useFake(QDateTime::currentDateTime());
        const QString expired = offer();
        QCOMPARE(offline(), 1);
        Clock::setNow(Clock::now().addDays(8));
        receiver = loggedIn(port, "10002");
        QVERIFY(receiver.fetch(Kind::Offline, expired).isEmpty());
        QCOMPARE(offline(), 0);
        QCOMPARE(count(central, QStringLiteral("ZkOfflineFile")), 0);

        // its week ends while the service is stopped: the start takes it
        sender = loggedIn(port, "10001");
        QVERIFY(!offer().isEmpty());
        QCOMPARE(offline(), 1);
        servers.reset();
        Clock::setNow(Clock::now().addDays(8));
        servers = serversOn(db, false, &error);
        QVERIFY2(servers, qPrintable(error));
        QCOMPARE(filesIn(folder).filter(QStringLiteral("offline-")), QStringList());
        port = servers->centralPort();
        sender = loggedIn(port, "10001");
        Clock::useReal();

        // deleted from a disk; its copy on another disk stays
        const QByteArray content = randomBytes(5000);
        const Reply own = sender.upload(Kind::Disk, 10001, content);
        QCOMPARE(own.status, 200);
        QCOMPARE(
            sender
                .request(
                    QStringLiteral("ClentForm.aspx?LX=CopySharFile&MID=%1&UID=10002&FLX=YUNCUN&ACap=x").arg(own.text))
                .text,
            QStringLiteral("11"));
        const QString copyId =
            servers->central().firstRow(QStringLiteral("SELECT MAX(ID) FROM MSGFile"), {}).value(0).toString();
        QCOMPARE(filesIn(folder).filter(QStringLiteral("file-")).size(), 2);
        const Reply gone = sender.request(
            QStringLiteral("ClentForm.aspx?LX=RunSimpleWeb&LXF=DelGXFile&IsOk=IsOK&ID=%1").arg(own.text));
        QCOMPARE(gone.text, QStringLiteral("IsOK"));
        QCOMPARE(filesIn(folder).filter(QStringLiteral("file-")),
                 QStringList{QStringLiteral("file-%1-d10002").arg(copyId)});
        QCOMPARE(loggedIn(port, "10002").fetch(Kind::Disk, copyId), content);
    }
};

QUELBO_TEST_MAIN(TestKeptFiles)
#include "test_keptfiles.moc"
