// The stand-in started again on its databases when the disk is full, as a shop's server after a
// reboot with no room left: it serves what it can read, refuses writes in words the client shows,
// and once there is room brings its database up to date and writes again, stock moving with every
// sale. A database it cannot make fails the start with the reason. Passwords an older build kept in
// the clear still log their accounts in on a full disk, and are sealed once there is room.
#include "central/passwordseal.h"
#include "centralserver.h"
#include "fulldisk.h"
#include "netpeer.h"
#include "session/sessionserver.h"
#include "shopserver.h"
#include "standin.h"
#include "standintestutil.h"
#include "tsqlengine.h"

#include "testmain.h"
#include <QTemporaryDir>
#include <QTest>
#include <QUuid>
#include <sqlite3.h>

using namespace StandinTest;

namespace {

// A sale of one bottle of water (goods 15, branch 1) as the client's writer builds it.
QString saleOfOneWater()
{
    return QStringLiteral("<?xml version='1.0' encoding='gb2312' ?><root><REC><EDITFS>E</EDITFS><DJID>XS20250105</DJID>"
                          "<MC>货品销售单</MC><RQA>20250105</RQA><CKA>1</CKA><CKB>1</CKB><ZDR>系统管理员</ZDR>"
                          "<ZDRID>1</ZDRID><RYA>晨光超市</RYA><RYAID>10</RYAID><JE>2</JE><YSYFJE>2</YSYFJE><JEF>2</JEF>"
                          "<ZDZK>100</ZDZK><FX>1</FX></REC><REC><EDITFS>E</EDITFS><ZC_ID>6903000000024</ZC_ID>"
                          "<ZC_MC>矿泉水</ZC_MC><GG>550ml</GG><QT></QT><DW>瓶</DW><SL>1</SL><YDJ>2</YDJ><ZKB>100</ZKB>"
                          "<DJ>2</DJ><JE>2</JE><SMEMO></SMEMO><ML_ID>15</ML_ID><PID>1</PID><IsDJXS></IsDJXS></REC>"
                          "</root>");
}

Reply sellOneWater(int port, const QString &token)
{
    return post(port, QStringLiteral("SQLForm.aspx?LX=79&FX=-1&PGUID=%1").arg(QUuid::createUuid().toString()),
                AddCrcPrefix(Gbk::encode(saleOfOneWater())), token, true);
}

// The goods list as the client asks for it: a record page of the goods table.
Reply goodsPage(int port, const QString &token)
{
    return post(port, QStringLiteral("SQLForm.aspx?LX=1"),
                sealedNode({{"SQL", QStringLiteral("SELECT ID,MC FROM ML_ZCA WHERE IsMJ=1 ORDER BY ID")}}), token);
}

Reply postChat(int port, const std::string &cookie)
{
    httplib::Client cli("127.0.0.1", port);
    cli.set_read_timeout(10, 0);
    const httplib::Headers h{{"Cookie", cookie}};
    const QByteArray body = recXml({{QStringLiteral("FYID"), QStringLiteral("10001")},
                                    {QStringLiteral("XXLB"), QStringLiteral("0")},
                                    {QStringLiteral("CKLB"), QStringLiteral("0")},
                                    {QStringLiteral("CKID"), QStringLiteral("10002")},
                                    {QStringLiteral("MSG"), QStringLiteral("满盘")}});
    return toReply(cli.Post("/ClentForm.aspx?LX=PostQQMsg", h, bytes(body), "text/plain"));
}

// The messenger's fetch for 10002, naming a row it took by its ID and token.
Reply fetchChats(int port, const std::string &cookie)
{
    httplib::Client cli("127.0.0.1", port);
    cli.set_read_timeout(10, 0);
    const QByteArray body = recXml({{QStringLiteral("CKID"), QStringLiteral("10002")},
                                    {QStringLiteral("IsFirst"), QStringLiteral("1")},
                                    {QStringLiteral("LastID"), QStringLiteral("1")},
                                    {QStringLiteral("LastToken"), QStringLiteral("0123456789abcdef")}});
    return toReply(cli.Post("/ClentForm.aspx?LX=GetQQMsg", {{"Cookie", cookie}}, bytes(body), "text/plain"));
}

bool webSessionAlive(int port, const std::string &cookie)
{
    httplib::Client cli("127.0.0.1", port);
    const auto r = cli.Post("/ClentForm.aspx?LX=Authenticated", {{"Cookie", cookie}}, "", "text/plain");
    return r && QString::fromUtf8(qbytes(r->body)) == QStringLiteral("没有过期");
}

// The answer to a login over the 37-byte header (the relay's and the session server's): 4 when
// let in; 0 when nothing came.
int headerLogin(NetPeer &peer, int port, const QString &account, const QString &password)
{
    if (!peer.open(port) || peer.next().Head.Cmd != 39)
        return 0;
    peer.login(account, password, 7);
    return peer.next().Head.Cmd;
}

// What ZkUsers.MM holds, read with a connection of its own.
QMap<qint64, QString> storedPasswords(const QString &path)
{
    QMap<qint64, QString> out;
    tsql::Engine db(path, false);
    int keep = 1; // the log's index stays, as the stand-in leaves it
    sqlite3_file_control(db.handle(), "main", SQLITE_FCNTL_PERSIST_WAL, &keep);
    const tsql::ExecResult r = db.execNative(QStringLiteral("SELECT ID, MM FROM ZkUsers"));
    for (const QVariantList &row : r.sets.value(0).rows)
        out.insert(row.value(0).toLongLong(), row.value(1).toString());
    return out;
}

// The demo shop's files in Dir.
Standin::Options demoOptions(const QTemporaryDir &dir)
{
    Standin::Options o;
    o.dbPath = dir.filePath(QStringLiteral("shop.db"));
    o.demo = true;
    return o;
}

// The servers started once on their files and stopped, as a shop that ran before.
bool startedOnce(const Standin::Options &o, QString *error)
{
    Standin::Servers first(o);
    return first.start(error);
}

} // namespace

class TestFullDiskStart : public QObject
{
    Q_OBJECT
    FullDisk m_disk; // before any database is opened

private slots:
    void cleanup() { m_disk.setFull(false); }

    void startOnAFullDiskServesReads_data()
    {
        QTest::addColumn<bool>("demo");
        QTest::addColumn<QString>("file");    // the database an earlier version left, beside the shop's
        QTest::addColumn<QString>("earlier"); // what makes it that version's; the start brings it up to date
        QTest::addColumn<QString>("current"); // counts more than 0 once it is up to date
        QTest::newRow("as it was left") << true << QString() << QString() << QString();
        QTest::newRow("a report view of an earlier version")
            << true << QString() << "DROP VIEW HPSFMLView"
            << "SELECT COUNT(*) FROM sqlite_master WHERE name='HPSFMLView'";
        QTest::newRow("a staff trigger of an earlier version, no demo")
            << false << QString() << "DROP TRIGGER WorkLog_ToA"
            << "SELECT COUNT(*) FROM sqlite_master WHERE name='WorkLog_ToA'";
        QTest::newRow("a price protection line stored with a direction")
            << true << QString()
            << "INSERT INTO ZC_SF(DJID,RQ,RQF,CKID,ML_ID,SL,FX,FXF,Enabled) "
               "VALUES('JB2025010400001',20250104,20250104,1,15,1,1,1,1)"
            << "SELECT COUNT(*) FROM ZC_SF WHERE DJID='JB2025010400001' AND FX=0";
        QTest::newRow("the stock stamp of an earlier version")
            << true << QString()
            << "DROP TRIGGER standin_cost_ins; ALTER TABLE standin_cost_stamp RENAME TO standin_plain_stamp; "
               "CREATE TRIGGER standin_plain_ins AFTER INSERT ON ZC_SF "
               "BEGIN UPDATE standin_plain_stamp SET Moves=Moves+1; END"
            << "SELECT COUNT(*) FROM sqlite_master WHERE name='standin_cost_ins' AND instr(sql,'OR IGNORE')>0 AND "
               "NOT EXISTS(SELECT 1 FROM sqlite_master WHERE name IN ('standin_plain_ins','standin_plain_stamp'))";
        QTest::newRow("an album trigger of an earlier version")
            << true << "-central"
            << "DROP TRIGGER MSGXCPL_Thread"
            << "SELECT COUNT(*) FROM sqlite_master WHERE name='MSGXCPL_Thread'";
        QTest::newRow("a message table without tokens")
            << true << "-central"
            << "DROP TRIGGER MSGTable_Token; ALTER TABLE MSGTable DROP COLUMN Token"
            << "SELECT COUNT(*) FROM pragma_table_info('MSGTable') WHERE name='Token'";
    }
    void startOnAFullDiskServesReads()
    {
        QFETCH(bool, demo);
        QFETCH(QString, file);
        QFETCH(QString, earlier);
        QFETCH(QString, current);
        QTemporaryDir dir;
        Standin::Options o = demoOptions(dir);
        QString error;
        QVERIFY2(startedOnce(o, &error), qPrintable(error));
        const QByteArray path = (o.dbPath + file).toUtf8();
        auto count = [](const QByteArray &file, const QString &sql) {
            tsql::Engine db(QString::fromUtf8(file), false);
            int keep = 1; // the log's index stays, as the stand-in leaves it
            sqlite3_file_control(db.handle(), "main", SQLITE_FCNTL_PERSIST_WAL, &keep);
            const tsql::ExecResult r = db.execNative(sql);
            return r.ok && !r.sets.isEmpty() ? r.sets.first().rows.value(0).value(0).toDouble() : -1.0;
        };
        // the water the sale takes, in its branch and over all branches
        const QByteArray shopDb = o.dbPath.toUtf8();
        const QString stockSql = QStringLiteral("SELECT COALESCE(SUM(KC),0) FROM ML_CKKC WHERE ML_ID=15 AND CKID=%1");
        const double branchStock = count(shopDb, stockSql.arg(1)), allStock = count(shopDb, stockSql.arg(0));
        if (!earlier.isEmpty()) {
            // on a connection with the engine's collations, as the earlier version wrote
            tsql::Engine db(QString::fromUtf8(path), false);
            int keep = 1; // the log's index stays, as the stand-in leaves it
            sqlite3_file_control(db.handle(), "main", SQLITE_FCNTL_PERSIST_WAL, &keep);
            const tsql::ExecResult made = db.execNative(earlier);
            QVERIFY2(made.ok, qPrintable(made.error));
        }
        m_disk.setFull(true);
        o.demo = demo;
        auto servers = std::make_unique<Standin::Servers>(o);
        QVERIFY2(servers->start(&error), qPrintable(error));
        // no room to bring it up to date
        if (!current.isEmpty())
            QCOMPARE(count(path, current), 0.0);

        const int shop = servers->shopPort();
        const QString token =
            shopLogin(shop, 1, ShopServer::staffPassword(servers->shop().serverPassword(), 1)).value(1);
        QVERIFY(!token.isEmpty());
        const Reply goods = goodsPage(shop, token);
        QVERIFY2(goods.sealOk && goods.text.contains(QStringLiteral("矿泉水")), qPrintable(goods.text));
        const Reply refused = sellOneWater(shop, token);
        QVERIFY(refused.sealOk);
        QCOMPARE(refused.text, QStringLiteral("错误:磁盘空间不足"));

        const int central = servers->centralPort();
        const std::string cookie = messengerLogin(central, QStringLiteral("10001"));
        QVERIFY(!cookie.empty());
        const Reply unsent = postChat(central, cookie);
        QCOMPARE(unsent.status, 500);
        QVERIFY2(!unsent.sealOk, qPrintable(unsent.text));
        // what waits for a receiver still goes out
        const std::string receiver = messengerLogin(central, QStringLiteral("10002"));
        QVERIFY(!receiver.empty());
        const Reply waiting = fetchChats(central, receiver);
        QVERIFY2(waiting.sealOk && waiting.text.contains(QLatin1String("<REC>")), qPrintable(waiting.text));

        // room again: both write without a restart, and the sale moves its stock
        m_disk.setFull(false);
        const Reply sold = sellOneWater(shop, token);
        QVERIFY2(sold.text.startsWith(QStringLiteral("XS20250105")), qPrintable(sold.text));
        QCOMPARE(count(shopDb, stockSql.arg(1)), branchStock - 1);
        QCOMPARE(count(shopDb, stockSql.arg(0)), allStock - 1);
        const Reply sent = postChat(central, cookie);
        QVERIFY2(sent.sealOk && sent.text.toLongLong() > 0, qPrintable(sent.text));
        // the shop's server brought its database up to date before the sale; the central one does
        // at the next start
        if (!current.isEmpty() && file.isEmpty())
            QVERIFY(count(path, current) > 0);

        servers.reset();
        Standin::Servers again(o);
        QVERIFY2(again.start(&error), qPrintable(error));
        if (!current.isEmpty())
            QVERIFY(count(path, current) > 0);
    }

    // An older build kept each password's digest in the clear. Started on a full disk the stand-in
    // cannot seal them: each digest still logs its own account in, on the web, the session server
    // and the relay, and no other. Once there is room the first login or client write seals them
    // all, without a restart, and what was logged in before stays logged in.
    void olderPasswordsOnAFullDisk_data()
    {
        QTest::addColumn<bool>("writeFirst"); // what comes first once there is room: a write or a login
        QTest::newRow("a login") << false;
        QTest::newRow("a client's write") << true;
    }
    void olderPasswordsOnAFullDisk()
    {
        QFETCH(bool, writeFirst);
        QTemporaryDir dir;
        Standin::Options o = demoOptions(dir);
        QString error;
        QVERIFY2(startedOnce(o, &error), qPrintable(error));
        const QString central = o.dbPath + QStringLiteral("-central");
        const QString digest = MD5Hex(QByteArray("123456")), other = MD5Hex(QByteArray("654321"));
        {
            tsql::Engine db(central, false);
            int keep = 1;
            sqlite3_file_control(db.handle(), "main", SQLITE_FCNTL_PERSIST_WAL, &keep);
            QVERIFY(db.execNative(QStringLiteral("UPDATE ZkUsers SET MM=CASE WHEN ID=10004 THEN ?2 ELSE ?1 END"),
                                  {digest, other})
                        .ok);
        }
        m_disk.setFull(true);
        o.demo = false;
        Standin::Servers servers(o);
        QVERIFY2(servers.start(&error), qPrintable(error));
        QCOMPARE(storedPasswords(central).value(10002), digest);

        NetPeer session, relay, wrong;
        QCOMPARE(headerLogin(session, servers.sessionPort(), QStringLiteral("10002"), QStringLiteral("123456")), 4);
        QCOMPARE(headerLogin(relay, servers.relayPort(), QStringLiteral("10002"), QStringLiteral("123456")), 4);
        QCOMPARE(headerLogin(wrong, servers.sessionPort(), QStringLiteral("10004"), QStringLiteral("123456")), 6);
        const int port = servers.centralPort();
        const std::string cookie = messengerLogin(port, QStringLiteral("10001"));
        QVERIFY(!cookie.empty());
        QVERIFY(messengerLogin(port, QStringLiteral("10004")).empty());
        const Reply unsent = postChat(port, cookie);
        QVERIFY2(!unsent.sealOk, qPrintable(unsent.text));
        QVERIFY(webSessionAlive(port, cookie));
        QCOMPARE(storedPasswords(central).value(10002), digest);

        m_disk.setFull(false);
        NetPeer later;
        if (writeFirst) {
            const Reply sent = postChat(port, cookie);
            QVERIFY2(sent.sealOk && sent.text.toLongLong() > 0, qPrintable(sent.text));
        } else {
            QCOMPARE(headerLogin(later, servers.sessionPort(), QStringLiteral("10003"), QStringLiteral("123456")), 4);
        }
        const QMap<qint64, QString> sealed = storedPasswords(central);
        QVERIFY(sealed.size() >= 4);
        for (auto it = sealed.cbegin(); it != sealed.cend(); ++it)
            QVERIFY2(PasswordSeal::isSealed(it.value()), qPrintable(QString::number(it.key())));
        // The same passwords, sealed now: those logged in stay, and every way in still takes them.
        QVERIFY(webSessionAlive(port, cookie));
        QCOMPARE(session.socket().state(), QAbstractSocket::ConnectedState);
        QCOMPARE(servers.session().onlineCount(10002), 1);
        const QString ip = get(port, QStringLiteral("UserLogin.aspx?FS=GETIP&ID=10002&MM=%1").arg(digest)).text;
        QCOMPARE(ip, QStringLiteral("OK,127.0.0.1"));
        NetPeer again, relayAgain;
        QCOMPARE(headerLogin(again, servers.sessionPort(), QStringLiteral("10004"), QStringLiteral("654321")), 4);
        QCOMPARE(headerLogin(relayAgain, servers.relayPort(), QStringLiteral("10003"), QStringLiteral("123456")), 4);
    }

    // A connection whose seals could not be made ready writes no password (a new account or a
    // changed one would be kept in the clear) until a later attach succeeds.
    void noPasswordWritesWithoutSeals()
    {
        tsql::Engine db(QStringLiteral(":memory:"), false);
        QVERIFY(db.execNative(QStringLiteral("CREATE TABLE ZkUsers(ID INTEGER PRIMARY KEY, MM TEXT, NC TEXT)")).ok);
        QVERIFY(db.execNative(QStringLiteral("INSERT INTO ZkUsers(ID,MM,NC) VALUES(10002,'','王')")).ok);
        const QByteArray key = PasswordSeal::keyFrom(QStringLiteral("a key of this test, thirty-two or more"));
        const QString digest = MD5Hex(QByteArray("123456"));
        QVERIFY(db.execNative(QStringLiteral("PRAGMA query_only=1")).ok);
        QString why;
        QVERIFY(!PasswordSeal::attach(db, key, &why));
        QVERIFY2(why.startsWith(QStringLiteral("central: ")), qPrintable(why));
        QVERIFY(db.execNative(QStringLiteral("PRAGMA query_only=0")).ok);
        QVERIFY(!db.execNative(QStringLiteral("UPDATE ZkUsers SET MM=?1 WHERE ID=10002"), {digest}).ok);
        QVERIFY(!db.execNative(QStringLiteral("INSERT INTO ZkUsers(ID,MM) VALUES(10005,?1)"), {digest}).ok);
        QVERIFY(db.execNative(QStringLiteral("UPDATE ZkUsers SET NC='王小明' WHERE ID=10002")).ok);
        QVERIFY(!db.execNative(QStringLiteral("SELECT MM FROM ZkUsers"))
                     .sets.value(0)
                     .rows.value(0)
                     .value(0)
                     .toString()
                     .contains(digest));
        QVERIFY(PasswordSeal::attach(db, key));
        QVERIFY(db.execNative(QStringLiteral("UPDATE ZkUsers SET MM=?1 WHERE ID=10002"), {digest}).ok);
        const QString stored = db.execNative(QStringLiteral("SELECT MM FROM ZkUsers WHERE ID=10002"))
                                   .sets.value(0)
                                   .rows.value(0)
                                   .value(0)
                                   .toString();
        QVERIFY(PasswordSeal::isSealed(stored));
        QVERIFY(PasswordSeal::matches(key, stored, digest));
    }

    void freshDatabaseOnAFullDiskIsRefused()
    {
        QTemporaryDir dir;
        Standin::Options o;
        o.dbPath = dir.filePath(QStringLiteral("shop.db"));
        m_disk.setFull(true);
        Standin::Servers servers(o);
        QString error;
        QVERIFY(!servers.start(&error));
        QVERIFY2(error.startsWith(QStringLiteral("shop: ")) && error.contains(tsql::diskFullText()), qPrintable(error));
    }
};

QUELBO_TEST_MAIN(TestFullDiskStart)
#include "test_fulldiskstart.moc"
