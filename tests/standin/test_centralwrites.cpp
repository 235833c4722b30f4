// The central service's writes on a full disk: nothing it acknowledges is missing, a write that
// could not be stored is answered with an error, and once there is room again it writes as
// before. Sign-ups without a login are limited per peer address, mobile number and e-mail address.
#include "centralserver.h"
#include "clock.h"
#include "fulldisk.h"
#include "sharedsecrets.h"
#include "standin.h"
#include "standintestutil.h"
#include "tsqlengine.h"

#include "testmain.h"
#include <QCryptographicHash>
#include <QTemporaryDir>
#include <QTest>
#include <future>
#include <sqlite3.h>
#include <thread>

using namespace StandinTest;
using WordFields = QList<std::pair<QString, QString>>;

namespace {
Reply word(int port, const QString &lx, const WordFields &fields, const std::string &cookie)
{
    httplib::Client cli("127.0.0.1", port);
    cli.set_read_timeout(10, 0);
    const httplib::Headers h{{"Cookie", cookie}};
    return toReply(cli.Post(("/ClentForm.aspx?LX=" + lx).toUtf8().constData(), h, bytes(recXml(fields)), "text/plain"));
}

QVariant scalar(CentralServer &central, const QString &sql)
{
    QVariant v;
    central.withEngine([&](tsql::Engine &e) {
        const tsql::ExecResult r = e.execNative(sql);
        if (r.ok && !r.sets.isEmpty() && !r.sets.first().rows.isEmpty())
            v = r.sets.first().rows.first().value(0);
    });
    return v;
}

// Every row of the tables the words below write, as one digest.
QByteArray fingerprint(CentralServer &central)
{
    QCryptographicHash h(QCryptographicHash::Sha256);
    central.withEngine([&](tsql::Engine &e) {
        for (const char *t : {"MSGTable", "ZkCrods", "ZkChildMenber", "ZkLookRQ", "ZkUsers"}) {
            const tsql::ExecResult r = e.execNative(QStringLiteral("SELECT * FROM %1 ORDER BY rowid").arg(t));
            if (r.ok && !r.sets.isEmpty())
                for (const QVariantList &row : r.sets.first().rows)
                    for (const QVariant &v : row)
                        h.addData(v.toString().toUtf8() + '\x1f');
        }
    });
    return h.result();
}

QString signUpQuery(const QString &nick, const QString &mobile, const QString &mail)
{
    const QString mm = QStringLiteral("secret9");
    return QStringLiteral("SQLForm.aspx?LX=ZhuCeMiravoHM&NC=%1&MM=%2&XB=1&SR=19900101&SZD=x&SJHM=%3&YZYX=%4&JMMM=%5")
        .arg(nick, mm, mobile, mail, SignUpCheckCode(nick, mm));
}
} // namespace

class TestCentralWrites : public QObject
{
    Q_OBJECT
    FullDisk m_disk; // before any database is opened
    std::unique_ptr<Standin::Servers> m_servers;

private slots:
    void initTestCase()
    {
        QString error;
        m_servers = demoServers(&error);
        QVERIFY2(m_servers, qPrintable(error));
    }
    void cleanupTestCase() { m_servers.reset(); }
    void cleanup()
    {
        m_disk.setFull(false);
        Clock::useReal();
    }

    void fullDiskAcknowledgesOnlyWhatItStored_data()
    {
        QTest::addColumn<QString>("lx");
        QTest::addColumn<WordFields>("fields");
        QTest::addColumn<QString>("success"); // the text of a success; empty: any sealed reply
        // The status of the refused write: a chat message that could not be stored is the server's
        // failure, which the messenger offers to send again.
        QTest::addColumn<int>("status");
        using F = WordFields;
        QTest::newRow("message to a user")
            << "PostQQMsg" << F{{"FYID", "10001"}, {"XXLB", "0"}, {"CKLB", "0"}, {"CKID", "10002"}, {"MSG", "满盘"}}
            << "" << 500;
        QTest::newRow("message to a group")
            << "PostQQMsg" << F{{"FYID", "10001"}, {"XXLB", "1"}, {"CKLB", "1"}, {"CKID", "20001"}, {"MSG", "满盘"}}
            << "" << 500;
        QTest::newRow("sub-group edited")
            << "EditSunQun" << F{{"SunQunID", "29001"}, {"Users", "10001,10003"}} << "1" << 200;
        QTest::newRow("member removed")
            << "ReMoveQun" << F{{"QID", "20001"}, {"UID", "10003"}, {"GLYMC", "店主"}, {"QunMC", "演示店员群"}}
            << "移除成功" << 200;
        QTest::newRow("members invited")
            << "QunDDYQCY" << F{{"GLID", "10001"}, {"QunID", "20001"}, {"QunCY", "10004"}, {"QunMC", "演示店员群"}}
            << "1" << 200;
        QTest::newRow("last look") << "SetLookRQ" << F{{"FrdID", "10002"}, {"HYorQunLB", "0"}, {"SunID", "0"}} << "1"
                                   << 200;
    }
    void fullDiskAcknowledgesOnlyWhatItStored()
    {
        QFETCH(QString, lx);
        QFETCH(WordFields, fields);
        QFETCH(QString, success);
        QFETCH(int, status);
        FullDisk &disk = m_disk;
        CentralServer &central = m_servers->central();
        const int port = m_servers->centralPort();
        const std::string cookie = messengerLogin(port, QStringLiteral("10001"));
        QVERIFY(!cookie.empty());

        const QByteArray before = fingerprint(central);
        disk.setFull(true);
        for (int i = 0; i < 3; ++i) {
            const Reply r = word(port, lx, fields, cookie);
            QCOMPARE(r.status, status);
            QVERIFY2(!r.sealOk || (!success.isEmpty() && r.text != success), qPrintable(r.text));
        }
        // Reads still work.
        QCOMPARE(scalar(central, QStringLiteral("SELECT NC FROM ZkUsers WHERE ID=10001")).toString(),
                 QStringLiteral("店主"));
        disk.setFull(false);
        QCOMPARE(fingerprint(central), before);

        // With room again the same word is stored, and what it answers is there.
        const Reply r = word(port, lx, fields, cookie);
        QVERIFY2(r.sealOk, qPrintable(r.text));
        if (!success.isEmpty())
            QCOMPARE(r.text, success);
        QVERIFY(fingerprint(central) != before);
        if (lx == QLatin1String("PostQQMsg"))
            QCOMPARE(scalar(central, QStringLiteral("SELECT MSG FROM MSGTable WHERE ID=%1").arg(r.text.toLongLong()))
                         .toString(),
                     QStringLiteral("满盘"));
    }

    // Messages already stored are handed out while the disk is full, though the fetch cannot mark
    // the rows it names as read: the next fetch with room marks them.
    void fullDiskStillHandsOutStoredMessages()
    {
        CentralServer &central = m_servers->central();
        const int port = m_servers->centralPort();
        const std::string sender = messengerLogin(port, QStringLiteral("10001"));
        const std::string receiver = messengerLogin(port, QStringLiteral("10002"));
        QVERIFY(!sender.empty() && !receiver.empty());
        const auto fetch = [&](qint64 lastTaken) {
            return word(port, QStringLiteral("GetQQMsg"),
                        {{"CKID", "10002"}, {"IsFirst", "1"}, {"LastID", QString::number(lastTaken)}}, receiver);
        };
        QVERIFY(fetch(0).sealOk);
        const qint64 start = scalar(central, QStringLiteral("SELECT COALESCE(MAX(ID),0) FROM MSGTable")).toLongLong();
        QVERIFY(fetch(start).sealOk); // every earlier row taken
        QStringList ids;
        for (const char *text : {"满盘前一", "满盘前二"}) {
            const Reply posted =
                word(port, QStringLiteral("PostQQMsg"),
                     {{"FYID", "10001"}, {"XXLB", "0"}, {"CKLB", "0"}, {"CKID", "10002"}, {"MSG", text}}, sender);
            QVERIFY2(posted.sealOk, qPrintable(posted.text));
            ids << posted.text;
        }
        const auto unread = [&] {
            return scalar(central, QStringLiteral("SELECT COUNT(*) FROM MSGTable WHERE CKID=10002 AND IsRead=0 AND "
                                                  "ID>%1")
                                       .arg(start))
                .toInt();
        };
        m_disk.setFull(true);
        // naming the first row: it cannot be marked, and both still go out
        const Reply full = fetch(ids[0].toLongLong());
        QVERIFY2(full.sealOk, qPrintable(full.text));
        QVERIFY(full.text.contains(QStringLiteral("满盘前一")) && full.text.contains(QStringLiteral("满盘前二")));
        QCOMPARE(unread(), 2);
        m_disk.setFull(false);
        const Reply room = fetch(ids[0].toLongLong());
        QVERIFY2(room.sealOk, qPrintable(room.text));
        QVERIFY(!room.text.contains(QStringLiteral("满盘前一")) && room.text.contains(QStringLiteral("满盘前二")));
        QCOMPARE(unread(), 1);
    }

    // A like reads before it writes. Another connection writing beside it made it fail at once
    // ("database is locked") however often it was run again; it waits its turn instead.
    void readThenWriteWaitsForAnotherWriter()
    {
        QTemporaryDir dir;
        Standin::Options o;
        o.demo = true;
        o.dbPath = dir.filePath(QStringLiteral("shop.db"));
        Standin::Servers servers(o);
        QString error;
        QVERIFY2(servers.start(&error), qPrintable(error));
        CentralServer &central = servers.central();
        central.withEngine([](tsql::Engine &e) {
            QVERIFY(
                e.execNative(QStringLiteral("INSERT INTO MSGDongTai(ID,UID,UMC,PLText) VALUES(9001,10002,'x','开业')"))
                    .ok);
        });
        const std::string liker = messengerLogin(servers.centralPort(), QStringLiteral("10001"));
        QVERIFY(!liker.empty());

        std::promise<void> holding;
        std::promise<void> done;
        std::shared_future<void> release = done.get_future().share();
        std::thread other([&, path = (o.dbPath + QStringLiteral("-central")).toStdString()] {
            sqlite3 *db = nullptr;
            sqlite3_open(path.c_str(), &db);
            sqlite3_busy_timeout(db, 5000);
            sqlite3_exec(db, "BEGIN IMMEDIATE", nullptr, nullptr, nullptr);
            holding.set_value();
            release.wait_for(std::chrono::milliseconds(500));
            sqlite3_exec(db, "COMMIT", nullptr, nullptr, nullptr);
            sqlite3_close(db);
        });
        holding.get_future().wait();
        const Reply like =
            word(servers.centralPort(), QStringLiteral("RunSql"),
                 {{"SQL", "IF NOT EXISTS(SELECT * FROM MsgDTPL WHERE PID=9001 AND UID=10001 AND LX='赞') INSERT "
                          "MsgDTPL(PID,UID,LX) VALUES(9001,10001,'赞')"},
                  {"IsReturn", "NO"}},
                 liker);
        done.set_value();
        other.join();
        QVERIFY2(like.sealOk, qPrintable(QString::number(like.status) + u' ' + like.text));
        QCOMPARE(like.text, QStringLiteral("1"));
        QCOMPARE(scalar(central, QStringLiteral("SELECT COUNT(*) FROM MsgDTPL WHERE PID=9001 AND UID=10001")).toInt(),
                 1);
    }

    void signUpsLimited()
    {
        Clock::useFake(QDateTime(QDate(2026, 12, 1), QTime(9, 0)));
        const int port = m_servers->centralPort();
        const QString refused = QStringLiteral("注册过于频繁,请一小时后再试");
        auto signUp = [port](const QString &nick, const QString &mobile, const QString &mail) {
            return get(port, signUpQuery(nick, mobile, mail), {}, true);
        };
        // (mobile, e-mail) of each sign-up from this address in one hour, and whether it is taken
        struct Case {
            const char *mobile;
            const char *mail;
            bool taken;
        };
        const Case cases[] = {
            {"13900000001", "a@example.com", true},  {"13900000001", "b@example.com", true},
            {"13900000001", "c@example.com", true},  {"13900000001", "d@example.com", false}, // fourth on one mobile
            {"13900000002", "A@example.com", true},  {"13900000003", "a@example.com", true},
            {"13900000004", "a@example.com", false}, // fourth on one e-mail, whatever its case
            {"13900000005", "e@example.com", false}, // sixth from one address
        };
        int n = 0;
        for (const Case &c : cases) {
            const Reply r =
                signUp(QStringLiteral("user%1").arg(++n), QString::fromLatin1(c.mobile), QString::fromLatin1(c.mail));
            QVERIFY2(r.sealOk == c.taken, qPrintable(QStringLiteral("%1: %2").arg(n).arg(r.text)));
            if (!c.taken)
                QCOMPARE(r.text, refused);
        }
        QCOMPARE(
            scalar(m_servers->central(), QStringLiteral("SELECT COUNT(*) FROM ZkUsers WHERE SJHM LIKE '139%'")).toInt(),
            5);
        // An hour after the first ones, there is room again.
        Clock::advance(59 * 60 * 1000);
        QVERIFY(
            !signUp(QStringLiteral("user9"), QStringLiteral("13900000006"), QStringLiteral("f@example.com")).sealOk);
        Clock::advance(2 * 60 * 1000);
        const Reply again =
            signUp(QStringLiteral("user9"), QStringLiteral("13900000001"), QStringLiteral("a@example.com"));
        QVERIFY2(again.sealOk, qPrintable(again.text));
        QVERIFY(again.text.toLongLong() > 10010);
    }
};

QUELBO_TEST_MAIN(TestCentralWrites)
#include "test_centralwrites.moc"
