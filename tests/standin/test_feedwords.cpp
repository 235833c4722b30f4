// The feed's picture words and delete checks on the central stand-in: pictures only for the
// caller's own post, JPEG pairs under the size cap, a repeat replaces, GetOnePhoto by kind and
// size, skins (own and system, GetOnePhoto "ZPQ"), and deletes and like inserts only in the
// caller's name.
#include "central/feedwords.h"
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

class TestFeedWords : public QObject
{
    Q_OBJECT
    std::unique_ptr<Standin::Servers> m_servers;
    int m_port = 0;

    std::string login(const QString &account) { return messengerLogin(m_port, account); }
    static std::string jpeg(int w, int h) { return jpegBytes(w, h, Qt::red); }
    // Sends count picture pairs with the same bytes as large and small file: count 2 gives
    // maxFile1, minFile1, maxFile2, minFile2. UID stays 10001 whoever calls, so account 10002
    // getting 200 for its own post shows that the cookie decides. Returns the HTTP status, or -1
    // when no answer came, in which case reply is left untouched.
    int upload(const std::string &cookie, qint64 post, int count, const std::string &pic, QString *reply = nullptr)
    {
        httplib::Client cli("127.0.0.1", m_port);
        httplib::MultipartFormDataItems items = {{"UID", "10001", "", ""},
                                                 {"DTID", std::to_string(post), "", ""},
                                                 {"ImageCount", std::to_string(count), "", ""}};
        for (int i = 1; i <= count; ++i) {
            items.push_back({"maxFile" + std::to_string(i), pic, "../../etc/x.jpg", "image/jpeg"});
            items.push_back({"minFile" + std::to_string(i), pic, "m.jpg", "image/jpeg"});
        }
        auto r = cli.Post("/ClentForm.aspx?LX=SendDTPhotos", httplib::Headers{{"Cookie", cookie}}, items);
        if (!r)
            return -1;
        if (reply)
            *reply = Gbk::decode(QByteArray::fromStdString(r->body));
        return r->status;
    }
    // Gives the body of a 200 answer and an empty string for anything else, so a refusal and a
    // lost connection look alike here.
    std::string photo(const std::string &cookie, qint64 id, const char *kind, const char *size)
    {
        httplib::Client cli("127.0.0.1", m_port);
        auto r = cli.Get(
            ("/ClentForm.aspx?LX=GetOnePhoto&ID=" + std::to_string(id) + "&PhotoLX=" + kind + "&PhotoGG=" + size)
                .c_str(),
            httplib::Headers{{"Cookie", cookie}});
        return r && r->status == 200 ? r->body : std::string();
    }
    int runSql(const std::string &cookie, const QString &sql)
    {
        httplib::Client cli("127.0.0.1", m_port);
        auto r =
            cli.Post("/ClentForm.aspx?LX=RunSql", httplib::Headers{{"Cookie", cookie}},
                     bytes(recXml({{QStringLiteral("SQL"), sql}, {QStringLiteral("IsReturn"), QStringLiteral("NO")}})),
                     "text/plain");
        return r ? r->status : -1;
    }
    // Reads the first column of the first row. A failed query or an empty result leaves the
    // QVariant invalid, which toInt() turns into 0. The lambda writes to a local by reference, so
    // it has to run before withEngine() returns.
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

private slots:
    void init()
    {
        Standin::Options o;
        // skins() counts on the ten system skins that come with the demo data.
        o.demo = true;
        m_servers = std::make_unique<Standin::Servers>(o);
        QString error;
        // A failed check in init() makes Qt Test skip the test itself, so no test runs against
        // servers that did not start.
        QVERIFY2(m_servers->start(&error), qPrintable(error));
        m_port = m_servers->centralPort();
        m_servers->central().withEngine([](tsql::Engine &e) {
            // Post 1 belongs to 10001 and post 2 to 10002; the tests name them by these fixed IDs.
            e.execNative(
                QStringLiteral("INSERT INTO MSGDongTai(ID,PID,UID,UMC,PLText,PicNum) VALUES(1,0,10001,'a','x',2),"
                               "(2,0,10002,'b','y',1)"));
            // Both comments hang on post 1, one from each account, so post 2 has none.
            e.execNative(QStringLiteral("INSERT INTO MsgDTPL(ID,PID,UID,LX,PLTxt) VALUES(5,1,10001,'评','a'),"
                                        "(6,1,10002,'评','b')"));
        });
    }
    void cleanup() { m_servers.reset(); }

    void picturesOfTheOwnPost()
    {
        const std::string a = login(QStringLiteral("10001")), b = login(QStringLiteral("10002"));
        QVERIFY(!a.empty() && !b.empty());
        const std::string pic = jpeg(40, 30);
        QString reply;
        QCOMPARE(upload(a, 1, 2, pic, &reply), 200);
        QCOMPARE(reply, QStringLiteral("11"));
        // One row for each pair: the large and the small picture share an ID, as the reads by id
        // below show.
        QCOMPARE(scalar(QStringLiteral("SELECT COUNT(*) FROM MSGDTPhotos WHERE DTID=1")).toInt(), 2);
        // A repeat replaces; another's post takes none.
        QCOMPARE(upload(a, 1, 1, pic), 200);
        // Down from two rows to one: the new upload removes all the earlier pictures, not just the
        // one with the same number.
        QCOMPARE(scalar(QStringLiteral("SELECT COUNT(*) FROM MSGDTPhotos WHERE DTID=1")).toInt(), 1);
        QCOMPARE(upload(b, 1, 1, pic), 403);
        // A post that does not exist is answered like somebody else's.
        QCOMPARE(upload(a, 99, 1, pic), 403);
        // Not JPEG, too many, too big.
        QCOMPARE(upload(a, 1, 1, "GIF89a-not-a-jpeg"), 400);
        // The picture itself is good, so the count of ten alone causes the refusal.
        QCOMPARE(upload(a, 1, 10, pic), 400);
        // Over the cap (or over the body limit before it): refused either way.
        QVERIFY(upload(a, 1, 1, "\xFF\xD8" + std::string(FeedWords::MaxPictureBytes, 'x')) != 200);
        QCOMPARE(scalar(QStringLiteral("SELECT COUNT(*) FROM MSGDTPhotos WHERE DTID=1")).toInt(), 1);
        // Back by id, kind and size; the sent file name plays no part.
        const qint64 id = scalar(QStringLiteral("SELECT ID FROM MSGDTPhotos WHERE DTID=1")).toLongLong();
        QCOMPARE(photo(b, id, "DT", "Max"), pic);
        QCOMPARE(photo(b, id, "DT", "Min"), pic);
        QVERIFY(photo(b, id, "XC", "Max").empty());
        QVERIFY(photo(b, id, "DT", "Huge").empty());
        QVERIFY(photo(b, id + 100, "DT", "Max").empty());
        // photo() returns the text of any 200 answer, so this compares with the picture instead of
        // expecting an empty string.
        QVERIFY(photo(std::string(), id, "DT", "Max") != pic); // "已经过期"
    }

    void deletedPostTakesItsPictures()
    {
        const std::string a = login(QStringLiteral("10001")), b = login(QStringLiteral("10002"));
        QVERIFY(!a.empty() && !b.empty());
        // B reposts A's post with a picture of its own.
        m_servers->central().withEngine([](tsql::Engine &e) {
            // PID 1 ties post 3 to post 1, which makes it the row a delete reaching too far would
            // hit.
            e.execNative(
                QStringLiteral("INSERT INTO MSGDongTai(ID,PID,UID,UMC,PLText,PicNum) VALUES(3,1,10002,'b','z',1)"));
        });
        const std::string pic = jpeg(40, 30);
        QCOMPARE(upload(a, 1, 2, pic), 200);
        QCOMPARE(upload(b, 2, 1, pic), 200);
        QCOMPARE(upload(b, 3, 1, pic), 200);
        // Must be read while the row exists; after the delete there is no ID left to ask for.
        const qint64 gone = scalar(QStringLiteral("SELECT MIN(ID) FROM MSGDTPhotos WHERE DTID=1")).toLongLong();
        // Another's delete of the post is refused and takes nothing.
        QCOMPARE(runSql(b, QStringLiteral("DELETE MSGDongTai WHERE ID=1;DELETE MsgDTPL WHERE PID=1")), 403);
        // 2 + 1 + 1 rows from the three uploads, all still there.
        QCOMPARE(scalar(QStringLiteral("SELECT COUNT(*) FROM MSGDTPhotos")).toInt(), 4);

        // The owner's delete as the feed sends it: the post's pictures (kept in their rows) go with it.
        QCOMPARE(runSql(a, QStringLiteral("DELETE MSGDongTai WHERE ID=1;DELETE MsgDTPL WHERE PID=1")), 200);
        QCOMPARE(scalar(QStringLiteral("SELECT COUNT(*) FROM MSGDTPhotos WHERE DTID=1")).toInt(), 0);
        QVERIFY(photo(b, gone, "DT", "Max").empty());
        QVERIFY(photo(b, gone, "DT", "Min").empty());
        // What is not the post's own stays: the other post's and the repost's pictures, the repost.
        QCOMPARE(scalar(QStringLiteral("SELECT GROUP_CONCAT(DTID) FROM (SELECT DTID FROM MSGDTPhotos ORDER BY DTID)"))
                     .toString(),
                 QStringLiteral("2,3"));
        QCOMPARE(scalar(QStringLiteral("SELECT COUNT(*) FROM MSGDongTai WHERE ID=3")).toInt(), 1);
        const qint64 kept = scalar(QStringLiteral("SELECT ID FROM MSGDTPhotos WHERE DTID=3")).toLongLong();
        QCOMPARE(photo(a, kept, "DT", "Max"), pic);
    }

    // Qt Test runs only slots without parameters, so this helper is not taken for a test although
    // it stands among the slots. A null pic leaves the file part out altogether, which is how a
    // system skin is asked for by its XH.
    int sendSkin(const std::string &cookie, const char *uid, const char *xh, const std::string *pic,
                 QString *reply = nullptr)
    {
        httplib::Client cli("127.0.0.1", m_port);
        httplib::MultipartFormDataItems items = {{"UID", uid, "", ""}, {"XH", xh, "", ""}};
        if (pic)
            items.push_back({"maxFile", *pic, "../skin.jpg", "image/jpeg"});
        auto r = cli.Post("/ClentForm.aspx?LX=SendPFPhotos", httplib::Headers{{"Cookie", cookie}}, items);
        if (!r)
            return -1;
        if (reply)
            *reply = Gbk::decode(QByteArray::fromStdString(r->body));
        return r->status;
    }

    // The steps build on each other: the rows left by one call are what the next replaces or must
    // leave alone, so their order matters.
    void skins()
    {
        const std::string a = login(QStringLiteral("10001")), b = login(QStringLiteral("10002"));
        // The demo's ten system skins, 400 x 200 JPEGs at XH 1..10.
        QCOMPARE(scalar(QStringLiteral("SELECT COUNT(*) FROM SpacePhotos WHERE UID=0 AND FLX='GRPIFU'")).toInt(), 10);
        const qint64 seventh =
            scalar(QStringLiteral("SELECT ID FROM SpacePhotos WHERE UID=0 AND FLX='GRPIFU' AND XH=7")).toLongLong();
        const std::string sys = photo(b, seventh, "ZPQ", "Min");
        QCOMPARE(QImage::fromData(QByteArray::fromStdString(sys), "JPG").size(), QSize(400, 200));
        // A skin gives the same bytes for both sizes, unlike a post's picture, which is sent as a
        // pair.
        QCOMPARE(photo(b, seventh, "ZPQ", "Max"), sys);
        QVERIFY(photo(b, seventh, "DT", "Min").empty());

        // A system skin as one's own: a copy, no file sent; a repeat replaces the row.
        QString reply;
        QCOMPARE(sendSkin(a, "10001", "7", nullptr, &reply), 200);
        QCOMPARE(reply, QStringLiteral("11"));
        QCOMPARE(sendSkin(a, "10001", "3", nullptr), 200);
        // Skin 3 comes in between so that the comparison with skin 7 below proves the last call
        // won.
        QCOMPARE(sendSkin(a, "10001", "7", nullptr), 200);
        QCOMPARE(scalar(QStringLiteral("SELECT COUNT(*) FROM SpacePhotos WHERE UID=10001")).toInt(), 1);
        const qint64 own =
            scalar(QStringLiteral("SELECT ID FROM SpacePhotos WHERE UID=10001 AND FLX='GRPIFU'")).toLongLong();
        QCOMPARE(photo(a, own, "ZPQ", "Min"), sys);
        // One's own picture.
        const std::string pic = jpeg(298, 148);
        QCOMPARE(sendSkin(a, "10001", "0", &pic), 200);
        QCOMPARE(scalar(QStringLiteral("SELECT COUNT(*) FROM SpacePhotos WHERE UID=10001")).toInt(), 1);
        // The ID is read again because replacing a skin may give its row a new one.
        const qint64 own2 =
            scalar(QStringLiteral("SELECT ID FROM SpacePhotos WHERE UID=10001 AND FLX='GRPIFU'")).toLongLong();
        QCOMPARE(photo(a, own2, "ZPQ", "Min"), pic);
        // Published for everybody: the next XH.
        QCOMPARE(sendSkin(b, "0", "0", &pic), 200);
        // UID 0 is the shared set: XH 0 was sent, and the server gave 10 + 1 = 11.
        QCOMPARE(scalar(QStringLiteral("SELECT MAX(XH) FROM SpacePhotos WHERE UID=0")).toInt(), 11);

        // Refused: another's skin, a missing or non-JPEG file, an unknown system skin, no session.
        const std::string png = "\x89PNG\r\n\x1a\n-not-a-jpeg";
        QCOMPARE(sendSkin(b, "10001", "3", nullptr), 400);
        QCOMPARE(sendSkin(a, "10001", "0", nullptr), 400);
        QCOMPARE(sendSkin(a, "10001", "0", &png), 400);
        QCOMPARE(sendSkin(a, "10001", "99", nullptr), 400);
        // Publishing for everybody needs a picture; a system skin's number is not enough.
        QCOMPARE(sendSkin(a, "0", "3", nullptr), 400);
        sendSkin(std::string(), "0", "0", &pic, &reply);
        // reply still holds "11" from the first call, so a request that got no answer fails this
        // check too.
        QVERIFY(reply != QStringLiteral("11"));
        QCOMPARE(photo(a, own2, "ZPQ", "Min"), pic);
        // Ten from the demo, one published by 10002 and one of 10001's own: the refused calls
        // added nothing.
        QCOMPARE(scalar(QStringLiteral("SELECT COUNT(*) FROM SpacePhotos WHERE FLX='GRPIFU'")).toInt(), 12);
    }

    void deletesAndInsertsInTheOwnName()
    {
        const std::string b = login(QStringLiteral("10002"));
        QCOMPARE(runSql(b, QStringLiteral("DELETE MSGDongTai WHERE ID=1;DELETE MsgDTPL WHERE PID=1")), 403);
        QCOMPARE(scalar(QStringLiteral("SELECT COUNT(*) FROM MSGDongTai WHERE ID=1")).toInt(), 1);
        QCOMPARE(runSql(b, QStringLiteral("DELETE MsgDTPL WHERE ID=5")), 403);
        // Choosing rows by their owner is refused like choosing them by ID, and so is the delete
        // without a condition below.
        QCOMPARE(runSql(b, QStringLiteral("DELETE MSGDongTai WHERE UID=10001")), 403);
        QCOMPARE(runSql(b, QStringLiteral("DELETE FROM MsgDTPL")), 403);
        // The like names 10001 while the session is 10002's. The same statement with 10002 in both
        // places passes at the end of this test.
        QCOMPARE(runSql(b, QStringLiteral("IF NOT EXISTS(SELECT * FROM MsgDTPL WHERE PID=1 AND UID=10001 AND LX='赞') "
                                          "INSERT MsgDTPL(PID,UID,LX) VALUES(1,10001,'赞')")),
                 403);
        QCOMPARE(scalar(QStringLiteral("SELECT COUNT(*) FROM MsgDTPL")).toInt(), 2);
        // The own rows go (with their post: no client deletes a comment alone).
        QCOMPARE(runSql(b, QStringLiteral("DELETE MsgDTPL WHERE ID=6")), 403);
        // Post 2 has no comments, so the second delete matches nothing and the pair still
        // succeeds.
        QCOMPARE(runSql(b, QStringLiteral("DELETE MSGDongTai WHERE ID=2;DELETE MsgDTPL WHERE PID=2")), 200);
        QCOMPARE(scalar(QStringLiteral("SELECT COUNT(*) FROM MSGDongTai")).toInt(), 1);
        QCOMPARE(runSql(b, QStringLiteral("IF NOT EXISTS(SELECT * FROM MsgDTPL WHERE PID=1 AND UID=10002 AND LX='赞') "
                                          "INSERT MsgDTPL(PID,UID,LX) VALUES(1,10002,'赞')")),
                 200);
    }
};

// Q_OBJECT in a .cpp file needs the .moc include that follows, or the class's meta-object code is
// not built in.
QUELBO_TEST_MAIN(TestFeedWords)
#include "test_feedwords.moc"
