// The local account database: the password scrambler, one row per account, heads by kind and
// size, values that are bound rather than written into statements, and the messages taken.
#include "localdb.h"
#include "testsupport.h"

#include "testmain.h"
#include <QBuffer>
#include <QDir>
#include <QFileInfo>
#include <QMap>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QTest>

namespace {
QByteArray png(int w, int h, QColor c)
{
    QImage img(w, h, QImage::Format_ARGB32);
    img.fill(c);
    QByteArray out;
    QBuffer b(&out);
    b.open(QIODevice::WriteOnly);
    img.save(&b, "PNG");
    return out;
}
} // namespace

class TestLocalDb : public QObject
{
    Q_OBJECT

private slots:
    void scramblerRoundTrips_data()
    {
        QTest::addColumn<QString>("password");
        QTest::addColumn<QString>("expected");
        QTest::newRow("digits") << "123456"
                                << "123456";
        QTest::newRow("empty") << ""
                               << "";
        QTest::newRow("quote and blank") << "O'Neil x"
                                         << "O'Neil x";
        QTest::newRow("48 kept") << QString(48, u'a') << QString(48, u'a');
        QTest::newRow("49 cut to 48") << QString(49, u'b') << QString(48, u'b');
    }
    void scramblerRoundTrips()
    {
        QFETCH(QString, password);
        QFETCH(QString, expected);
        const QString a = TLocalDb::ScramblePassword(password);
        QCOMPARE(a.size(), 98);
        QVERIFY(QRegularExpression(QStringLiteral("^[0-9A-F]{98}$")).match(a).hasMatch());
        QCOMPARE(TLocalDb::UnscramblePassword(a), expected);
        // Random key and fill: scrambling again gives another text for the same password.
        bool differs = false;
        for (int i = 0; i < 5 && !differs; ++i)
            differs = TLocalDb::ScramblePassword(password) != a;
        QVERIFY(differs);
    }

    void unscrambleRefusesOtherLengths_data()
    {
        QTest::addColumn<int>("length");
        QTest::newRow("97") << 97;
        QTest::newRow("99") << 99;
        QTest::newRow("0") << 0;
    }
    void unscrambleRefusesOtherLengths()
    {
        QFETCH(int, length);
        const QString text = (TLocalDb::ScramblePassword(QStringLiteral("123456")) + QStringLiteral("00")).left(length);
        QCOMPARE(TLocalDb::UnscramblePassword(text), QString());
    }

    void oneRowPerAccountAndBoundValues()
    {
        TempRoot root;
        TLocalDb db;
        QCOMPARE(db.Open(root.file(QStringLiteral("Dat/UserInfo.mdb"))), TLocalDb::Opened);
        db.SaveLoginUser(10002, QStringLiteral("O'Neil"), QStringLiteral("pw"), true);
        db.SaveLoginUser(10002, QStringLiteral("王小明'; DROP TABLE LoginUserHD; --"), QStringLiteral("pw"), false);
        QCOMPARE(db.UserCount(), 1);
        const std::optional<TLoginUserRow> row = db.User(10002);
        QVERIFY(row);
        QCOMPARE(row->MC, QStringLiteral("王小明'; DROP TABLE LoginUserHD; --"));
        QCOMPARE(TLocalDb::UnscramblePassword(row->MM), QString());
        QCOMPARE(row->HideLog, 1);
        QCOMPARE(db.LatestUid(), 10002);
        QVERIFY(!db.User(10003));
    }

    void headsByKindAndSize_data()
    {
        QTest::addColumn<int>("kind");
        QTest::addColumn<int>("size");
        QTest::addColumn<bool>("stored"); // the head was saved
        QTest::addColumn<bool>("result");
        QTest::addColumn<int>("edge"); // of the picture afterwards, 0: left alone
        QTest::newRow("account 80") << 3 << 80 << true << true << 80;
        QTest::newRow("account 100 as received") << 3 << 100 << true << true << 30;
        QTest::newRow("friend 40") << 0 << 40 << true << true << 40;
        QTest::newRow("friend 80 does not exist") << 0 << 80 << true << false << 0;
        QTest::newRow("group missing: default") << 1 << 20 << false << false << 20;
        QTest::newRow("other kind") << 2 << 20 << true << false << 0;
    }
    void headsByKindAndSize()
    {
        QFETCH(int, kind);
        QFETCH(int, size);
        QFETCH(bool, stored);
        QFETCH(bool, result);
        QFETCH(int, edge);
        TempRoot root;
        TLocalDb db;
        QCOMPARE(db.Open(root.file(QStringLiteral("Dat/UserInfo.mdb"))), TLocalDb::Opened);
        db.SetCurrentAccount(10002);
        QVERIFY(db.CreateAccountTables(10002));
        if (stored && kind != 2)
            QVERIFY(db.SaveHeadToDb(png(30, 30, Qt::red), 10001, TLocalDb::Kind(kind)));
        QImage img;
        QCOMPARE(db.GetHead(img, kind, size, 10001), result);
        QCOMPARE(img.isNull() ? 0 : img.width(), edge);
    }

    void accountRowWithoutHeadLeavesThePicture()
    {
        TempRoot root;
        TLocalDb db;
        QCOMPARE(db.Open(root.file(QStringLiteral("Dat/UserInfo.mdb"))), TLocalDb::Opened);
        db.SaveLoginUser(10002, QStringLiteral("x"), {}, false);
        QImage img(5, 5, QImage::Format_ARGB32);
        QVERIFY(!db.GetHead(img, TLocalDb::KindAccount, 20, 10002));
        QCOMPARE(img.width(), 5);
        QVERIFY(db.UpdateInt(TLocalDb::KindAccount, 10002, QStringLiteral("CRC"), 77));
        QCOMPARE(db.LookupInt(TLocalDb::KindAccount, QStringLiteral("CRC"), 10002, 0), 77);
        QVERIFY(!db.UpdateInt(TLocalDb::KindAccount, 10002, QStringLiteral("CRC=0,MC"), 1));
        QVERIFY(!db.UpdateInt(TLocalDb::KindAccount, 10009, QStringLiteral("CRC"), 1));
    }

    // The mark an older build kept (an ID, no token) is read from its file as it was; marks and
    // the tokens of rows shown are kept together, the tokens for about a year.
    void takenMessagesOfAnOlderFile()
    {
        TempRoot root;
        const QString path = root.file(QStringLiteral("Dat/UserInfo.mdb"));
        QVERIFY(QDir().mkpath(QFileInfo(path).absolutePath()));
        {
            QSqlDatabase old = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QStringLiteral("older"));
            old.setDatabaseName(path);
            QVERIFY(old.open());
            QSqlQuery q(old);
            QVERIFY(q.exec(QStringLiteral("CREATE TABLE MsgTaken(UID INT NOT NULL UNIQUE,LastID INTEGER)")));
            QVERIFY(q.exec(QStringLiteral("INSERT INTO MsgTaken(UID,LastID) VALUES(20001,17)")));
            old.close();
        }
        QSqlDatabase::removeDatabase(QStringLiteral("older"));
        FakeClock clock;
        TLocalDb db;
        QCOMPARE(db.Open(path), TLocalDb::Opened);
        QCOMPARE(db.LastTakenMsg(20001).ID, 17);
        QVERIFY(db.LastTakenMsg(20001).Token.isEmpty());
        QVERIFY(db.SaveTakenMsgs(20001, {18, QStringLiteral("b1")}, {QStringLiteral("a1"), QStringLiteral("b1")}));
        clock.advance(qint64(300) * 24 * 3600 * 1000);
        QVERIFY(db.SaveTakenMsgs(20001, {9, QStringLiteral("c1")}, {QStringLiteral("c1")}));
        QVERIFY(db.SaveTakenMsgs(20002, {5, QStringLiteral("d1")}, {QStringLiteral("d1")}));
        QCOMPARE(db.LastTakenMsg(20001).ID, 9); // another database's row: the mark goes back with it
        QCOMPARE(db.LastTakenMsg(20001).Token, QStringLiteral("c1"));
        QCOMPARE(db.ShownMsgTokens(20001),
                 (QSet<QString>{QStringLiteral("a1"), QStringLiteral("b1"), QStringLiteral("c1")}));
        clock.advance(qint64(100) * 24 * 3600 * 1000);
        QCOMPARE(db.ShownMsgTokens(20001), QSet<QString>{QStringLiteral("c1")});
        QCOMPARE(db.ShownMsgTokens(20002), QSet<QString>{QStringLiteral("d1")});
    }

    // A file of the build before the bound: kept rows without their count of rows gone and no
    // index. Its first open brings it up to date once: the account's newest chat texts stay, and
    // the newest of every conversation, counting what left; notices stay whatever their age.
    // Saves after that keep the bound; a second open changes nothing.
    void keptRowsOfAnOlderFileAreBounded()
    {
        TempRoot root;
        const QString path = root.file(QStringLiteral("Dat/UserInfo.mdb"));
        QVERIFY(QDir().mkpath(QFileInfo(path).absolutePath()));
        const int bound = TLocalDb::KeptBound;
        {
            QSqlDatabase old = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QStringLiteral("older"));
            old.setDatabaseName(path);
            QVERIFY(old.open());
            QSqlQuery q(old);
            QVERIFY(q.exec(QStringLiteral("CREATE TABLE MsgTaken(UID INT NOT NULL UNIQUE,LastID INTEGER,Token TEXT)")));
            QVERIFY(q.exec(QStringLiteral(
                "CREATE TABLE MsgKept(Seq INTEGER PRIMARY KEY AUTOINCREMENT,UID INT NOT NULL,ID INTEGER,Token TEXT,"
                "XXLB INT,CKLB INT,FYID INT,CKID INT,ZQID INT,FYXM TEXT,FYSJ TEXT,MSG TEXT,FYDT DATETIME)")));
            QVERIFY(old.transaction());
            q.prepare(QStringLiteral("INSERT INTO MsgKept(UID,ID,XXLB,CKLB,FYID,CKID,MSG) VALUES(?,?,?,?,?,?,?)"));
            auto row = [&q](int uid, int id, int xxlb, int cklb, int fyid, int ckid) {
                q.addBindValue(uid);
                q.addBindValue(id);
                q.addBindValue(xxlb);
                q.addBindValue(cklb);
                q.addBindValue(fyid);
                q.addBindValue(ckid);
                q.addBindValue(QStringLiteral("第%1条").arg(id));
                return q.exec();
            };
            // 20001: a friend request, five chats of 20002, then bound + 100 texts of group 30001
            // and a chat of 20003 amid them; 20002: three chats, untouched.
            QVERIFY(row(20001, 1, 0, 2, 20004, 20001));
            for (int id = 2; id <= 6; ++id)
                QVERIFY(row(20001, id, 0, 0, 20002, 20001));
            for (int id = 7; id < 7 + bound + 100; ++id)
                QVERIFY(id == 60 ? row(20001, id, 0, 19, 20003, 20001) : row(20001, id, 1, 1, 20002, 30001));
            for (int id = 1; id <= 3; ++id)
                QVERIFY(row(20002, 1000 + id, 0, 0, 20001, 20002));
            QVERIFY(old.commit());
            old.close();
        }
        QSqlDatabase::removeDatabase(QStringLiteral("older"));
        auto summary = [](const QList<TKeptMsg> &rows) {
            QMap<QString, QPair<int, int>> out; // conversation: rows kept, rows gone
            for (const TKeptMsg &m : rows) {
                auto &s = out[QStringLiteral("%1-%2").arg(m.XXLB).arg(m.XXLB == 1 ? m.CKID : m.FYID)];
                ++s.first;
                s.second += m.Gone;
            }
            return out;
        };
        using Kept = QMap<QString, QPair<int, int>>;
        {
            TLocalDb db;
            QCOMPARE(db.Open(path), TLocalDb::Opened);
            const QList<TKeptMsg> kept = db.KeptMsgs(20001);
            // The group keeps its newest texts up to the bound; the older chat of 20003 stays as
            // its conversation's newest, and so does 20002's, counting the four before it.
            QCOMPARE(summary(kept), (Kept{{QStringLiteral("0-20004"), {1, 0}},
                                          {QStringLiteral("0-20002"), {1, 4}},
                                          {QStringLiteral("0-20003"), {1, 0}},
                                          {QStringLiteral("1-30001"), {bound, 99}}}));
            QCOMPARE(kept.first().CKLB, 2);
            QCOMPARE(kept.at(1).ID, 6);
            QCOMPARE(kept.at(1).Gone, 4);
            QCOMPARE(kept.last().ID, 6 + bound + 100);
            QCOMPARE(db.KeptMsgs(20002).size(), 3);
            QSqlQuery q(QSqlDatabase::database(db.ConnectionName()));
            QVERIFY(q.exec(QStringLiteral("EXPLAIN QUERY PLAN SELECT Seq FROM MsgKept WHERE UID=20001 ORDER BY Seq")));
            QString plan;
            while (q.next())
                plan += q.value(3).toString();
            QVERIFY2(plan.contains(QLatin1String("MsgKeptOwner")), qPrintable(plan));

            // Ten more group texts: the ten oldest staying ones leave, and with them the count the
            // oldest of them carried, all counted on the group's oldest staying text.
            QList<TKeptMsg> more;
            for (int i = 0; i < 10; ++i)
                more << TKeptMsg{0, 5000 + i, QStringLiteral("t%1").arg(i), 1, 1, 20002, 30001, 0, {}, {}, {}, {}};
            QVERIFY(db.SaveTakenMsgs(20001, {5009, QStringLiteral("t9")}, {}, &more));
            QCOMPARE(summary(db.KeptMsgs(20001)).value(QStringLiteral("1-30001")), qMakePair(bound, 109));
            // Rows kept beyond the bound by hand: the upgrade does not run again.
            QVERIFY(q.exec(QStringLiteral("INSERT INTO MsgKept(UID,ID,XXLB,CKLB,FYID,CKID) "
                                          "SELECT UID,ID,XXLB,CKLB,FYID,CKID FROM MsgKept WHERE UID=20001")));
        }
        TLocalDb again;
        QCOMPARE(again.Open(path), TLocalDb::Opened);
        QCOMPARE(again.KeptMsgs(20001).size(), 2 * (bound + 3));
    }
};

QUELBO_TEST_MAIN(TestLocalDb)
#include "test_localdb.moc"
