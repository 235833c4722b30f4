// SendKJPhotos on the central stand-in: one edit of a wall applied as a whole against the
// positions stored before it, the result contiguous 1..n (at most 40), only the owner's own wall
// or a group wall by the group's owner; a refused edit changes nothing. GetOnePhoto "ZPQ" gives
// a wall photo's two sizes.
#include "centralserver.h"
#include "gbk.h"
#include "standin.h"
#include "standintestutil.h"
#include "testmain.h"
#include "tsqlengine.h"

#include <QBuffer>
#include <QImage>
#include <QTest>

using namespace StandinTest;

// Posts photo wall edits to the central server over HTTP and then reads the stored rows straight
// from its engine, so the reply and the database are checked separately. init gives every test,
// and every data row, new servers with a wall of five photos and one group. A test logs in for a
// cookie, sends an edit through post, and compares wall or scalar results with the state expected.
// Positions in an edit refer to the wall as it stood before that edit.
class TestSpaceWords : public QObject
{
    Q_OBJECT
    std::unique_ptr<Standin::Servers> m_servers;
    int m_port = 0;

    // Returns the session cookie, which post and the photo requests send back to say who is
    // asking.
    std::string login(const QString &account) { return messengerLogin(m_port, account); }
    static std::string jpeg(int w, int h) { return jpegBytes(w, h, Qt::blue); }
    // Tests fill this by position, so the field order matters: owner, kind, deleted positions,
    // moves as old-new pairs, added positions, files. For example {10001, "GRZPQ", "3", "4-3,5-4",
    // "5", {5}} deletes 3, closes the gap and adds a photo at 5.
    struct Post {
        qint64 uid = 10001;
        std::string flx = "GRZPQ", del, re, add;
        QList<int> files; // positions given a file pair
    };
    // Gives the HTTP status, or -1 when no response came at all; in that case *reply is left as it
    // was. The body is decoded from GBK.
    int post(const std::string &cookie, const Post &p, QString *reply = nullptr)
    {
        httplib::Client cli("127.0.0.1", m_port);
        httplib::MultipartFormDataItems items = {{"UID", std::to_string(p.uid), "", ""},
                                                 {"FLX", p.flx, "", ""},
                                                 {"DELXH", p.del, "", ""},
                                                 {"ReXH", p.re, "", ""},
                                                 {"AddXH", p.add, "", ""}};
        // File parts are named by position, such as maxFile5 and minFile5. They follow files and
        // not add, so a test can announce a photo without sending it. The sides 60 and 8 tell the
        // two sizes apart later.
        for (int i : p.files) {
            items.push_back({"maxFile" + std::to_string(i), jpeg(60, 60), "a.jpg", "image/jpeg"});
            items.push_back({"minFile" + std::to_string(i), jpeg(8, 8), "b.jpg", "image/jpeg"});
        }
        auto r = cli.Post("/ClentForm.aspx?LX=SendKJPhotos", httplib::Headers{{"Cookie", cookie}}, items);
        if (!r)
            return -1;
        if (reply)
            *reply = Gbk::decode(QByteArray::fromStdString(r->body));
        return r->status;
    }
    // First column of the first row. A failed statement or an empty result gives an invalid
    // QVariant, which toInt turns into 0.
    QVariant scalar(const QString &sql)
    {
        QVariant v;
        m_servers->central().withEngine([&](tsql::Engine &e) {
            const tsql::ExecResult r = e.execNative(sql);
            if (r.ok && !r.sets.isEmpty() && !r.sets.first().rows.isEmpty())
                v = r.sets.first().rows.first().value(0);
        });
        return v;
    }
    // "ID:XH ..." of a wall in XH order.
    QString wall(qint64 uid, const QString &flx = QStringLiteral("GRZPQ"))
    {
        // The row ID stays with a photo while XH changes, so "504:3" says that the photo first
        // stored at 4 now stands at 3. An empty wall and a failed query both give an empty string.
        QStringList out;
        m_servers->central().withEngine([&](tsql::Engine &e) {
            const tsql::ExecResult r = e.execNative(
                QStringLiteral("SELECT ID,XH FROM SpacePhotos WHERE UID=?1 AND FLX=?2 ORDER BY XH"), {uid, flx});
            if (r.ok && !r.sets.isEmpty())
                for (const QVariantList &row : r.sets.first().rows)
                    out << QStringLiteral("%1:%2").arg(row.value(0).toLongLong()).arg(row.value(1).toInt());
        });
        return out.join(u' ');
    }

private slots:
    // Qt Test calls this before each test function and each data row, so an edit made in one
    // cannot disturb the next. The port is read again as the servers are new.
    void init()
    {
        Standin::Options o;
        o.demo = true;
        m_servers = std::make_unique<Standin::Servers>(o);
        QString error;
        QVERIFY2(m_servers->start(&error), qPrintable(error));
        m_port = m_servers->centralPort();
        m_servers->central().withEngine([](tsql::Engine &e) {
            // 10001's wall of five (IDs 501..505); group 30001 owned by 10001, 10002 a member.
            for (int i = 1; i <= 5; ++i)
                e.execNative(
                    QStringLiteral("INSERT INTO SpacePhotos(ID,UID,FLX,XH,Pic) VALUES(?1,10001,'GRZPQ',?2,x'FFD8')"),
                    {500 + i, i});
            // The group's number doubles as the UID of its wall. User 10001 is its MainID, and
            // 10002 has IsMange 0.
            e.execNative(QStringLiteral("INSERT INTO ZkCrowd(ID,CName,QunGM,MainID) VALUES(30001,'门店群',500,10001)"));
            e.execNative(
                QStringLiteral("INSERT INTO ZkCrods(CrdID,UseID,IsMange) VALUES(30001,10001,2),(30001,10002,0)"));
        });
    }
    void cleanup() { m_servers.reset(); }

    void deleteMoveAddInOneEdit()
    {
        const std::string a = login(QStringLiteral("10001"));
        QVERIFY(!a.empty());
        QString reply;
        // Traced on the wall 1 to 5: photo 503 at 3 goes, 504 moves from 4 to 3, 505 from 5 to 4,
        // and the new photo takes the freed 5. The move 5-4 means the photo that stood at 5 before
        // the edit.
        QCOMPARE(post(a, {10001, "GRZPQ", "3", "4-3,5-4", "5", {5}}, &reply), 200);
        QCOMPARE(reply, QStringLiteral("11"));
        const qint64 added = scalar(QStringLiteral("SELECT ID FROM SpacePhotos WHERE UID=10001 AND XH=5")).toLongLong();
        // The seeded IDs end at 505, so a higher one shows that position 5 holds a new row.
        QVERIFY(added > 505);
        QCOMPARE(wall(10001), QStringLiteral("501:1 502:2 504:3 505:4 %1:5").arg(added));
        // Both sizes come back by id.
        httplib::Client cli("127.0.0.1", m_port);
        auto big =
            cli.Get(("/ClentForm.aspx?LX=GetOnePhoto&PhotoLX=ZPQ&PhotoGG=Max&ID=" + std::to_string(added)).c_str(),
                    httplib::Headers{{"Cookie", a}});
        auto small =
            cli.Get(("/ClentForm.aspx?LX=GetOnePhoto&PhotoLX=ZPQ&PhotoGG=Min&ID=" + std::to_string(added)).c_str(),
                    httplib::Headers{{"Cookie", a}});
        QVERIFY(big && small && big->status == 200 && small->status == 200);
        // Only the dimensions are compared, which is enough to tell that Max gives the large file
        // and Min the small one.
        QCOMPARE(QImage::fromData(QByteArray::fromStdString(big->body)).size(), QSize(60, 60));
        QCOMPARE(QImage::fromData(QByteArray::fromStdString(small->body)).size(), QSize(8, 8));
    }

    // The same positional edit sent twice: the second no longer fits the stored wall.
    void repeatedEditIsRefused()
    {
        const std::string a = login(QStringLiteral("10001"));
        QCOMPARE(post(a, {10001, "GRZPQ", "3", "4-3,5-4", "", {}}), 200);
        const QString after = wall(10001);
        QCOMPARE(after, QStringLiteral("501:1 502:2 504:3 505:4"));
        QString reply;
        // Four photos are left after the first edit, so 5-4 names a position that no longer
        // exists. Were it applied again, photo 504, now at 3, would be lost.
        QCOMPARE(post(a, {10001, "GRZPQ", "3", "4-3,5-4", "", {}}, &reply), 400);
        QVERIFY(reply.startsWith(QStringLiteral("错误:")));
        QCOMPARE(wall(10001), after);
    }

    // The streamed values must follow the column order. files says whether a file pair goes with
    // the added position.
    void refusedEditsChangeNothing_data()
    {
        QTest::addColumn<QString>("who");
        QTest::addColumn<qint64>("uid");
        QTest::addColumn<QString>("flx");
        QTest::addColumn<QString>("del");
        QTest::addColumn<QString>("re");
        QTest::addColumn<QString>("add");
        QTest::addColumn<bool>("files");
        QTest::newRow("another's wall") << "10002" << qint64(10001) << "GRZPQ"
                                        << "1"
                                        << ""
                                        << "" << false;
        // Deleting 3 without moving the rest would leave 1, 2, 4, 5.
        QTest::newRow("a gap") << "10001" << qint64(10001) << "GRZPQ"
                               << "3"
                               << ""
                               << "" << false;
        // The photo at 5 would land on 1, where photo 501 still stands.
        QTest::newRow("two on one place") << "10001" << qint64(10001) << "GRZPQ"
                                          << ""
                                          << "5-1"
                                          << "" << false;
        // With five photos stored the next place is 6, so adding at 7 would leave 6 empty, even
        // though the files are sent.
        QTest::newRow("added beyond the end") << "10001" << qint64(10001) << "GRZPQ"
                                              << ""
                                              << ""
                                              << "7" << true;
        // Position 6 is the right next place here; what is lacking is the file pair.
        QTest::newRow("added without files") << "10001" << qint64(10001) << "GRZPQ"
                                             << ""
                                             << ""
                                             << "6" << false;
        QTest::newRow("unknown position") << "10001" << qint64(10001) << "GRZPQ"
                                          << "9"
                                          << ""
                                          << "" << false;
        QTest::newRow("not a number") << "10001" << qint64(10001) << "GRZPQ"
                                      << "1;DROP"
                                      << ""
                                      << "" << false;
        // The edit is empty and the wall is the user's own, so the kind is what must be refused.
        QTest::newRow("other kind") << "10001" << qint64(10001) << "GRPIFU"
                                    << ""
                                    << ""
                                    << "" << false;
        // Position 1 on the empty group wall is acceptable from the owner, as groupWallByItsOwner
        // shows, so the refusal rests on who is asking.
        QTest::newRow("group wall by a member") << "10002" << qint64(30001) << "QUNZPQ"
                                                << ""
                                                << ""
                                                << "1" << true;
    }
    void refusedEditsChangeNothing()
    {
        QFETCH(QString, who);
        QFETCH(qint64, uid);
        QFETCH(QString, flx);
        QFETCH(QString, del);
        QFETCH(QString, re);
        QFETCH(QString, add);
        QFETCH(bool, files);
        const std::string c = login(who);
        // The count runs over all walls, so a photo stored under another owner or kind would show
        // too. The wall text adds what a count misses, such as a changed order.
        const int before = scalar(QStringLiteral("SELECT COUNT(*) FROM SpacePhotos")).toInt();
        const QString mine = wall(10001);
        Post p{uid, flx.toStdString(), del.toStdString(), re.toStdString(), add.toStdString(), {}};
        // The add column holds a single number in the rows that send files, so it converts
        // directly to the file position.
        if (files)
            p.files = {add.toInt()};
        QString reply;
        QVERIFY(post(c, p, &reply) != 200);
        QVERIFY(reply != QLatin1String("11"));
        QCOMPARE(scalar(QStringLiteral("SELECT COUNT(*) FROM SpacePhotos")).toInt(), before);
        QCOMPARE(wall(10001), mine);
    }

    void fortyAtMost()
    {
        const std::string a = login(QStringLiteral("10001"));
        // Five seeded photos and positions 6 to 40 make 35 more, which fills the wall to exactly
        // 40.
        m_servers->central().withEngine([](tsql::Engine &e) {
            for (int i = 6; i <= 40; ++i)
                e.execNative(QStringLiteral("INSERT INTO SpacePhotos(UID,FLX,XH,Pic) VALUES(10001,'GRZPQ',?1,x'FFD8')"),
                             {i});
        });
        // Position 41 would be contiguous and its files are sent, so the limit alone is left to
        // refuse it.
        QCOMPARE(post(a, {10001, "GRZPQ", "", "", "41", {41}}), 400);
        QCOMPARE(scalar(QStringLiteral("SELECT COUNT(*) FROM SpacePhotos WHERE UID=10001")).toInt(), 40);
    }

    void groupWallByItsOwner()
    {
        const std::string a = login(QStringLiteral("10001"));
        // UID is the group's number while the cookie is that of its owner. The wall starts empty,
        // so 1 and 2 are the first contiguous positions, each with its own file pair.
        QCOMPARE(post(a, {30001, "QUNZPQ", "", "", "1,2", {1, 2}}), 200);
        QCOMPARE(scalar(QStringLiteral("SELECT COUNT(*) FROM SpacePhotos WHERE UID=30001 AND FLX='QUNZPQ'")).toInt(),
                 2);
        // The personal wall of the same number is another wall.
        QCOMPARE(scalar(QStringLiteral("SELECT COUNT(*) FROM SpacePhotos WHERE UID=10001")).toInt(), 5);
    }
};

QUELBO_TEST_MAIN_GUILESS(TestSpaceWords)
#include "test_spacewords.moc"
