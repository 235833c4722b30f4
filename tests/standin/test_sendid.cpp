// PostQQMsg with the identity a sender gives a message: the same post repeated (its answer was lost)
// is stored once and answered with the row stored the first time; a post without one (an older
// client) is stored each time, as before; an older database gets the column once (the chat
// pictures' table too).
#include "centralserver.h"
#include "standin.h"
#include "standintestutil.h"
#include "testsupport.h"
#include "tsqlengine.h"

#include "testmain.h"
#include <QTemporaryDir>
#include <QTest>

using namespace StandinTest;

namespace {

QByteArray identityBody(const QString &from, int kind, const QString &to, const QString &msg, const QString &sendId)
{
    QList<std::pair<QString, QString>> f = {{QStringLiteral("FYID"), from},
                                            {QStringLiteral("XXLB"), QString::number(kind)},
                                            {QStringLiteral("CKLB"), QString::number(kind)},
                                            {QStringLiteral("CKID"), to},
                                            {QStringLiteral("MSG"), msg}};
    if (!sendId.isNull())
        f.append({QStringLiteral("SendID"), sendId});
    return recXml(f);
}

Reply identityPost(int port, const std::string &cookie, const QByteArray &body)
{
    httplib::Client cli("127.0.0.1", port);
    return toReply(cli.Post("/ClentForm.aspx?LX=PostQQMsg", {{"Cookie", cookie}}, bytes(body), "text/plain"));
}

} // namespace

class TestSendId : public QObject
{
    Q_OBJECT

    static qint64 count(Standin::Servers &s, const QString &where)
    {
        qint64 n = -1;
        s.central().withEngine([&](tsql::Engine &e) {
            n = e.execNative(QStringLiteral("SELECT COUNT(*) FROM MSGTable WHERE ") + where)
                    .sets.value(0)
                    .rows.value(0)
                    .value(0)
                    .toLongLong();
        });
        return n;
    }

    static QString value(Standin::Servers &s, const QString &sql)
    {
        QString v;
        s.central().withEngine(
            [&](tsql::Engine &e) { v = e.execNative(sql).sets.value(0).rows.value(0).value(0).toString(); });
        return v;
    }

private slots:
    void aRepeatIsStoredOnce_data()
    {
        QTest::addColumn<int>("kind");
        QTest::addColumn<QString>("to");
        QTest::addColumn<QString>("sendId");
        QTest::addColumn<int>("rowsPerPost"); // a person's row, or the history's and one per other member
        QTest::addColumn<int>("stored");      // posts stored of three
        QTest::newRow("to a person") << 0 << QStringLiteral("10002") << QStringLiteral("a1b2c3") << 1 << 1;
        QTest::newRow("to a group") << 1 << QStringLiteral("20001") << QStringLiteral("a1b2c3") << 0 << 1;
        QTest::newRow("an older client") << 0 << QStringLiteral("10002") << QString() << 1 << 3;
        QTest::newRow("an empty identity") << 0 << QStringLiteral("10002") << QStringLiteral("") << 1 << 3;
    }
    void aRepeatIsStoredOnce()
    {
        QFETCH(int, kind);
        QFETCH(QString, to);
        QFETCH(QString, sendId);
        QFETCH(int, rowsPerPost);
        QFETCH(int, stored);
        QString error;
        auto servers = demoServers(&error);
        QVERIFY2(servers, qPrintable(error));
        const int port = servers->centralPort();
        const std::string sender = messengerLogin(port, QStringLiteral("10001"));
        QVERIFY(!sender.empty());
        const QString msg = QStringLiteral("<p>一次</p>");
        const QString where = QStringLiteral("FYID=10001 AND MSG='%1'").arg(msg);
        QSet<qint64> ids;
        qint64 perPost = 0;
        for (int i = 0; i < 3; ++i) {
            const Reply r = identityPost(port, sender, identityBody(QStringLiteral("10001"), kind, to, msg, sendId));
            QVERIFY2(r.sealOk, qPrintable(r.text));
            // A named message is answered with its stored row: the ID and the time it was stored.
            ids.insert(r.text.section(u',', 0, 0).toLongLong());
            QCOMPARE(r.text.contains(u','), !sendId.isEmpty());
            if (!sendId.isEmpty())
                QCOMPARE(r.text.section(u',', 1),
                         value(*servers,
                               QStringLiteral("SELECT FYDT FROM MSGTable WHERE ID=%1").arg(r.text.section(u',', 0, 0)))
                             .left(19));
            if (i == 0)
                perPost = count(*servers, where);
        }
        if (rowsPerPost > 0)
            QCOMPARE(perPost, qint64(rowsPerPost));
        QCOMPARE(count(*servers, where), perPost * stored);
        // A repeat is answered with the row stored the first time.
        QCOMPARE(ids.size(), stored);
        QVERIFY(ids.values().first() > 0);
        if (stored == 1)
            QCOMPARE(count(*servers, where + QStringLiteral(" AND SendID IS NOT NULL")), 1);
    }

    // The identity is the sender's: another sender's message with the same one is its own message;
    // a repeat is the stored row even where the sender could no longer post (it was sent).
    void theIdentityIsPerSender()
    {
        QString error;
        auto servers = demoServers(&error);
        QVERIFY2(servers, qPrintable(error));
        const int port = servers->centralPort();
        const std::string a = messengerLogin(port, QStringLiteral("10001"));
        const std::string b = messengerLogin(port, QStringLiteral("10002"));
        const QString id = QStringLiteral("0123456789abcdef0123456789abcdef");
        const Reply first = identityPost(
            port, a, identityBody(QStringLiteral("10001"), 0, QStringLiteral("10002"), QStringLiteral("甲"), id));
        const Reply other = identityPost(
            port, b, identityBody(QStringLiteral("10002"), 0, QStringLiteral("10001"), QStringLiteral("乙"), id));
        QVERIFY(first.sealOk && other.sealOk);
        QVERIFY(first.text != other.text);
        servers->central().withEngine([](tsql::Engine &e) {
            e.execNative(QStringLiteral("INSERT INTO ZkBlack(UseID,FrdID) VALUES(10002,10001)"));
        });
        const Reply again = identityPost(
            port, a, identityBody(QStringLiteral("10001"), 0, QStringLiteral("10002"), QStringLiteral("甲"), id));
        QVERIFY2(again.sealOk, qPrintable(again.text));
        QCOMPARE(again.text, first.text);
        QCOMPARE(count(*servers, QStringLiteral("MSG IN ('甲','乙')")), 2);
        // An identity no client makes is refused before anything is stored.
        const Reply tooLong = identityPost(
            port, a,
            identityBody(QStringLiteral("10001"), 0, QStringLiteral("10002"), QStringLiteral("丙"), QString(65, u'x')));
        QVERIFY(!tooLong.sealOk);
        QCOMPARE(count(*servers, QStringLiteral("MSG='丙'")), 0);
    }

    // A database of an older build gets the column and its index at its first start, once; its rows
    // stay, and its later starts leave it as it is.
    void anOlderDatabaseGetsTheColumnOnce()
    {
        QTemporaryDir dir;
        Standin::Options o;
        o.dbPath = dir.filePath(QStringLiteral("shop.db"));
        o.demo = true;
        const QString central = o.dbPath + QStringLiteral("-central");
        QString error;
        {
            Standin::Servers first(o);
            QVERIFY2(first.start(&error), qPrintable(error));
        }
        {
            tsql::Engine db(central, false);
            QVERIFY(db.execNative(QStringLiteral("DROP INDEX MSGTable_SendID; ALTER TABLE MSGTable DROP COLUMN SendID"))
                        .ok);
            // The chat pictures' table of a build before their uploads named their message.
            QVERIFY(db.execNative(QStringLiteral("DROP INDEX ZkMsgPic_SendID; ALTER TABLE ZkMsgPic DROP COLUMN SendID"))
                        .ok);
        }
        auto column = [&central](const QString &table = QStringLiteral("MSGTable")) {
            tsql::Engine db(central, false);
            return db
                .execNative(
                    QStringLiteral("SELECT COUNT(*) FROM pragma_table_info('%1') WHERE name='SendID'").arg(table))
                .sets.value(0)
                .rows.value(0)
                .value(0)
                .toInt();
        };
        QCOMPARE(column(), 0);
        QCOMPARE(column(QStringLiteral("ZkMsgPic")), 0);
        o.demo = false;
        for (int start = 0; start < 2; ++start) {
            Standin::Servers servers(o);
            QVERIFY2(servers.start(&error), qPrintable(error));
            QCOMPARE(column(), 1);
            QCOMPARE(column(QStringLiteral("ZkMsgPic")), 1);
            const int port = servers.centralPort();
            const std::string a = messengerLogin(port, QStringLiteral("10001"));
            const QByteArray body = identityBody(QStringLiteral("10001"), 0, QStringLiteral("10002"),
                                                 QStringLiteral("升级"), QStringLiteral("feedface"));
            const Reply r1 = identityPost(port, a, body);
            const Reply r2 = identityPost(port, a, body);
            QVERIFY2(r1.sealOk && r2.sealOk, qPrintable(r1.text + r2.text));
            QCOMPARE(r1.text, r2.text);
            QCOMPARE(count(servers, QStringLiteral("MSG='升级'")), 1);
        }
    }
};

QUELBO_TEST_MAIN(TestSendId)
#include "test_sendid.moc"
