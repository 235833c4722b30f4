// The album words on the central stand-in: SendPhotos into the caller's own personal album or a
// group the caller belongs to, pictures by row id, GetOnePhoto "XC", DelPhoto for the owner, the
// uploader and the group's managers, and photos hidden from everybody but their owner. The demo
// group 20001: 10001 owner, 10002 administrator, 10003 member; 10004 outside.
#include "central/photowords.h"
#include "centralserver.h"
#include "gbk.h"
#include "standin.h"
#include "standintestutil.h"
#include "testmain.h"
#include "tsqlengine.h"

#include <QBuffer>
#include <QImage>
#include <QTest>
#include <atomic>
#include <thread>

using namespace StandinTest;

// Starts the demo servers afresh for each test and drives the album words over HTTP as several
// accounts, then compares the replies with what the database holds. Requests go through small
// helpers that log an account in on first use and replay its cookie, while direct engine reads
// supply the unfiltered truth behind the filtered answers. The tests cover uploads, deletions,
// group membership, hiding, and the hiding filter when statements of different callers share
// connections. Photo ids are read back from the table right after an upload, so uploads and id
// lookups must stay in step.
class TestPhotoWords : public QObject
{
    Q_OBJECT
    std::unique_ptr<Standin::Servers> m_servers;
    int m_port = 0;
    // Cookie by account, filled on first use. The map is not guarded, so helpers that send a
    // cookie belong on the test's own thread; the threaded test calls the server object directly
    // instead.
    std::map<QString, std::string> m_cookies;

    // Logs the account in once with the demo password and returns the cached cookie afterwards. A
    // failed login leaves the entry empty, so the next call tries again. The returned reference
    // stays valid while other accounts are added, because std::map does not move its nodes.
    const std::string &as(const QString &account)
    {
        std::string &c = m_cookies[account];
        if (!c.empty())
            return c;
        httplib::Client cli("127.0.0.1", m_port);
        auto ok = cli.Post("/ClentForm.aspx?LX=UserCheck",
                           bytes(recXml({{QStringLiteral("UserName"), account},
                                         {QStringLiteral("Password"), QStringLiteral("123456")}})),
                           "text/plain");
        if (ok) {
            const std::string cookie = ok->get_header_value("Set-Cookie");
            // Keeps the name=value part and drops the attributes: "a=b; path=/" becomes "a=b".
            // Without a semicolon, find gives npos and the whole header is kept.
            c = cookie.substr(0, cookie.find(';'));
        }
        return c;
    }
    static std::string jpeg(int w, int h, Qt::GlobalColor colour = Qt::red) { return jpegBytes(w, h, colour); }
    // Posts one upload as a multipart form and decodes the GBK reply. The caption goes out as the
    // bytes given, UTF-8 here. If no response arrives, the Reply keeps its defaults, so a
    // comparison with an expected status or text is what reveals it.
    Reply send(const QString &account, const char *did, const char *flx, const std::string &caption,
               const std::string &big, const std::string &small)
    {
        httplib::Client cli("127.0.0.1", m_port);
        httplib::MultipartFormDataItems items = {{"UID", account.toStdString(), "", ""},
                                                 {"DID", did, "", ""},
                                                 {"ACap", caption, "", ""},
                                                 {"FLX", flx, "", ""},
                                                 {"maxFile", big, "../../etc/passwd", "image/jpeg"},
                                                 {"minFile", small, "m.jpg", "image/jpeg"}};
        Reply out;
        auto r = cli.Post("/ClentForm.aspx?LX=SendPhotos", httplib::Headers{{"Cookie", as(account)}}, items);
        if (r) {
            out.status = r->status;
            out.text = Gbk::decode(QByteArray::fromStdString(r->body));
        }
        return out;
    }
    // Fetches one picture's bytes. Any status but 200, and a lost connection, become an empty
    // string, which the tests read as "not shown".
    std::string photo(const QString &account, qint64 id, const char *size)
    {
        httplib::Client cli("127.0.0.1", m_port);
        auto r =
            cli.Get(("/ClentForm.aspx?LX=GetOnePhoto&ID=" + std::to_string(id) + "&PhotoLX=XC&PhotoGG=" + size).c_str(),
                    httplib::Headers{{"Cookie", as(account)}});
        return r && r->status == 200 ? r->body : std::string();
    }
    // Asks for a deletion and returns the answer's text. A lost connection gives a null string,
    // which equals neither "IsOK" nor "NO", so it cannot pass for a refusal.
    QString del(const QString &account, qint64 id)
    {
        httplib::Client cli("127.0.0.1", m_port);
        auto r = cli.Get(("/ClentForm.aspx?LX=RunSimpleWeb&LXF=DelPhoto&IsOk=IsOK&ID=" + std::to_string(id)).c_str(),
                         httplib::Headers{{"Cookie", as(account)}});
        return r ? Gbk::decode(QByteArray::fromStdString(r->body)) : QString();
    }
    // Sends a statement through the word for writes, under the account's cookie. The tests tell
    // acceptance from refusal by the reply's sealOk.
    Reply runSql(const QString &account, const QString &sql)
    {
        httplib::Client cli("127.0.0.1", m_port);
        return toReply(
            cli.Post("/ClentForm.aspx?LX=RunSql", httplib::Headers{{"Cookie", as(account)}},
                     bytes(recXml({{QStringLiteral("SQL"), sql}, {QStringLiteral("IsReturn"), QStringLiteral("NO")}})),
                     "text/plain"));
    }
    // Sends a statement through the word for result sets. Its SQL travels in a sealed node, unlike
    // the plain record the other two SQL helpers build.
    Reply select(const QString &account, const QString &sql)
    {
        httplib::Client cli("127.0.0.1", m_port);
        return toReply(cli.Post("/ClentForm.aspx?LX=SeleSQL", httplib::Headers{{"Cookie", as(account)}},
                                bytes(sealedNode({{"SQL", sql}})), "text/plain"));
    }
    Reply fieldValue(const QString &account, const QString &sql)
    {
        httplib::Client cli("127.0.0.1", m_port);
        return toReply(cli.Post("/ClentForm.aspx?LX=GetOneFieldValue", httplib::Headers{{"Cookie", as(account)}},
                                bytes(recXml({{QStringLiteral("SQL"), sql}})), "text/plain"));
    }
    // Reads the first column of the first row straight from the engine, with no caller attached,
    // so hidden photos are seen too. A failed statement or an empty result gives an invalid
    // QVariant, which converts to 0.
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
    // The newest photo's id, provided ids ascend and nothing else uploads meanwhile. After a
    // refused upload this is still the previous photo's id; with an empty table MAX gives NULL and
    // the result is 0.
    qint64 lastPhoto() { return scalar(QStringLiteral("SELECT MAX(ID) FROM MSGPhotos")).toLongLong(); }

private slots:
    // Gives each test its own servers, so the exact counts below do not depend on which tests ran
    // before.
    void init()
    {
        Standin::Options o;
        o.demo = true;
        m_servers = std::make_unique<Standin::Servers>(o);
        QString error;
        QVERIFY2(m_servers->start(&error), qPrintable(error));
        // The port is read after the start has succeeded, and the cookies are dropped because they
        // were issued by the previous test's servers.
        m_port = m_servers->centralPort();
        m_cookies.clear();
    }
    void cleanup() { m_servers.reset(); }

    void uploadsIntoAlbumsTheCallerMayFill()
    {
        // The two pictures differ in size and colour, so their bytes differ and a mix-up of "Max"
        // and "Min" would fail the comparisons.
        const std::string big = jpeg(90, 60), small = jpeg(18, 12, Qt::blue);
        // The own personal album, the caption as sent in UTF-8.
        Reply r = send(QStringLiteral("10001"), "10001", "GRPhoto", "开业", big, small);
        QCOMPARE(r.status, 200);
        QCOMPARE(r.text, QStringLiteral("11"));
        const qint64 id = lastPhoto();
        // Joins six columns into one text so that a single comparison covers the row: kind, album,
        // uploader, caption, hidden flag and size. The size expected is the byte count of the
        // large picture, not its dimensions.
        QCOMPARE(scalar(QStringLiteral("SELECT FLX||'/'||DID||'/'||UID||'/'||ACap||'/'||IsHide||'/'||FSize "
                                       "FROM MSGPhotos WHERE ID=%1")
                            .arg(id))
                     .toString(),
                 QStringLiteral("GRPhoto/10001/10001/开业/0/%1").arg(big.size()));
        // Kept by id: the sent file names play no part.
        QCOMPARE(photo(QStringLiteral("10004"), id, "Max"), big);
        QCOMPARE(photo(QStringLiteral("10004"), id, "Min"), small);
        // An unknown size name and an id that has no row both yield no picture.
        QVERIFY(photo(QStringLiteral("10004"), id, "Huge").empty());
        QVERIFY(photo(QStringLiteral("10004"), id + 50, "Max").empty());

        // A group album: members only.
        QCOMPARE(send(QStringLiteral("10003"), "20001", "GXPhoto", "", big, small).text, QStringLiteral("11"));
        QCOMPARE(scalar(QStringLiteral("SELECT UID FROM MSGPhotos WHERE ID=%1").arg(lastPhoto())).toLongLong(), 10003);

        // Refused, nothing kept: another's personal album, a group not his, no such kind, not JPEG,
        // a missing picture.
        const qint64 before = scalar(QStringLiteral("SELECT COUNT(*) FROM MSGPhotos")).toLongLong();
        QCOMPARE(send(QStringLiteral("10001"), "10002", "GRPhoto", "x", big, small).status, 403);
        QCOMPARE(send(QStringLiteral("10004"), "20001", "GXPhoto", "x", big, small).status, 403);
        QCOMPARE(send(QStringLiteral("10001"), "10001", "GRFile", "x", big, small).status, 400);
        QCOMPARE(send(QStringLiteral("10001"), "10001", "GRPhoto", "x", "GIF89a-not-a-jpeg", small).status, 400);
        QCOMPARE(send(QStringLiteral("10001"), "x", "GRPhoto", "x", big, small).status, 400);
        QCOMPARE(scalar(QStringLiteral("SELECT COUNT(*) FROM MSGPhotos")).toLongLong(), before);
        // Compared with the count of photo rows: there is one picture row per photo, so a refused
        // upload that left a picture behind would show up here.
        QCOMPARE(scalar(QStringLiteral("SELECT COUNT(*) FROM MSGPhotoPics")).toLongLong(), before);
    }

    void deletesForOwnerUploaderAndManagers()
    {
        const std::string big = jpeg(90, 60), small = jpeg(18, 12);
        // Uploads as the given account and returns the new row's id, which is why each call has to
        // finish before the next begins.
        auto up = [&](const char *who, const char *did, const char *flx) {
            send(QString::fromLatin1(who), did, flx, "", big, small);
            return lastPhoto();
        };
        const qint64 ownerGroup = up("10001", "20001", "GXPhoto");
        const qint64 memberGroup = up("10003", "20001", "GXPhoto");
        const qint64 personal = up("10001", "10001", "GRPhoto");
        const qint64 another = up("10002", "20001", "GXPhoto");
        // Plants a comment by another account under the personal photo, directly in the table, so
        // that the last check can show the thread disappearing with its photo.
        m_servers->central().withEngine([&](tsql::Engine &e) {
            e.execNative(QStringLiteral("INSERT INTO MSGXCPL(XCID,UID,UMC,PID,PLText) VALUES(?1,10002,'b',0,'x')"),
                         {personal});
        });
        // A member deletes only his own; outsiders nothing; the administrator and owner any.
        QCOMPARE(del(QStringLiteral("10003"), ownerGroup), QStringLiteral("NO"));
        QCOMPARE(del(QStringLiteral("10004"), personal), QStringLiteral("NO"));
        // 10002 administers the group, but that role gives no right over the owner's personal
        // album.
        QCOMPARE(del(QStringLiteral("10002"), personal), QStringLiteral("NO"));
        QCOMPARE(del(QStringLiteral("10003"), memberGroup), QStringLiteral("IsOK"));
        // The administrator removes a photo uploaded by the group's owner, and the next line has
        // the owner remove the administrator's.
        QCOMPARE(del(QStringLiteral("10002"), ownerGroup), QStringLiteral("IsOK"));
        QCOMPARE(del(QStringLiteral("10001"), another), QStringLiteral("IsOK"));
        QCOMPARE(del(QStringLiteral("10001"), personal), QStringLiteral("IsOK"));
        // The same request a second time: the row is gone, so the answer is "NO" even for its
        // owner.
        QCOMPARE(del(QStringLiteral("10001"), personal), QStringLiteral("NO"));
        // Pictures and comment threads go with the photo.
        QCOMPARE(scalar(QStringLiteral("SELECT COUNT(*) FROM MSGPhotos")).toInt(), 0);
        QCOMPARE(scalar(QStringLiteral("SELECT COUNT(*) FROM MSGPhotoPics")).toInt(), 0);
        QCOMPARE(scalar(QStringLiteral("SELECT COUNT(*) FROM MSGXCPL")).toInt(), 0);
    }

    // A group's album, as its files: counted, listed and shown to its members only.
    void groupAlbumOnlyForMembers()
    {
        const std::string big = jpeg(90, 60), small = jpeg(18, 12);
        QCOMPARE(send(QStringLiteral("10003"), "20001", "GXPhoto", "聚餐", big, small).text, QStringLiteral("11"));
        const qint64 id = lastPhoto();
        const QString count = QStringLiteral("SELECT COUNT(*) FROM MSGPhotos WHERE FLX='GXPhoto' AND DID=20001");
        // The paged listing: the inner query numbers the rows newest first, and the outer
        // condition MMTMP_ID>0 selects the first page of up to nine. The table sits inside a
        // subquery with an alias and a join, so the membership rule has to hold there as well as
        // in the plain count.
        const QString page = QStringLiteral(
            "SELECT TOP 9 * FROM (SELECT TOP 9 ROW_NUMBER() OVER (ORDER BY MKRQ DESC) AS MMTMP_ID,A.ID,UID,B.NC,ACap,"
            "CONVERT(varchar,MKRQ,120) MKRQ,FSize,DownNum FROM MSGPhotos A INNER JOIN ZkUsers B ON A.UID=B.ID WHERE "
            "FLX='GXPhoto' AND DID=20001 ) X WHERE MMTMP_ID>0");
        QCOMPARE(fieldValue(QStringLiteral("10002"), count).text, QStringLiteral("1"));
        QVERIFY(select(QStringLiteral("10002"), page).text.contains(QStringLiteral("聚餐")));
        QCOMPARE(photo(QStringLiteral("10002"), id, "Min"), small);
        // A caller outside the group gets a refusal rather than a count of 0.
        QVERIFY(!fieldValue(QStringLiteral("10004"), count).sealOk);
        const Reply listed = select(QStringLiteral("10004"), page);
        QVERIFY(!listed.sealOk);
        // Checked besides the missing seal, so that a refusal whose text carried the caption would
        // fail too.
        QVERIFY(!listed.text.contains(QStringLiteral("聚餐")));
        QVERIFY(photo(QStringLiteral("10004"), id, "Min").empty());
        QVERIFY(photo(QStringLiteral("10004"), id, "Max").empty());
    }

    void hiddenPhotosOnlyForTheirOwner()
    {
        const std::string big = jpeg(90, 60), small = jpeg(18, 12);
        // Three photos in one album; the last becomes the hidden one. The ids are taken to be
        // consecutive, so hidden - 1 further down is a photo that stays visible.
        for (int i = 0; i < 3; ++i)
            send(QStringLiteral("10001"), "10001", "GRPhoto", "p", big, small);
        const qint64 hidden = lastPhoto();
        const QString toggle = QStringLiteral("UPDATE MSGPhotos SET IsHide=1 WHERE ID=%1").arg(hidden);
        // Only the owner toggles; no other write of the table gets through.
        QVERIFY(!runSql(QStringLiteral("10002"), toggle).sealOk);
        QVERIFY(!runSql(QStringLiteral("10002"), QStringLiteral("DELETE MSGPhotos WHERE ID=%1").arg(hidden)).sealOk);
        // The same update sent through the word for reading is refused as well.
        QVERIFY(!select(QStringLiteral("10002"), toggle).sealOk);
        // Even the owner may not slip another column in beside the flag: this one would move the
        // photo into another account's album.
        QVERIFY(!runSql(QStringLiteral("10001"),
                        QStringLiteral("UPDATE MSGPhotos SET IsHide=0,DID=10002 WHERE ID=%1").arg(hidden))
                     .sealOk);
        // After the four refusals the flag must still be unset; COALESCE lets NULL count as 0.
        QCOMPARE(scalar(QStringLiteral("SELECT COALESCE(IsHide,0) FROM MSGPhotos WHERE ID=%1").arg(hidden)).toInt(), 0);
        const Reply done = runSql(QStringLiteral("10001"), toggle);
        QVERIFY(done.sealOk);
        QCOMPARE(done.text, QStringLiteral("1"));
        QCOMPARE(scalar(QStringLiteral("SELECT IsHide FROM MSGPhotos WHERE ID=%1").arg(hidden)).toInt(), 1);

        // Counts, pages and pictures: the owner sees three (one marked), everybody else two.
        const QString count = QStringLiteral("SELECT COUNT(*) FROM MSGPhotos WHERE FLX='GRPhoto' AND DID=10001");
        QCOMPARE(fieldValue(QStringLiteral("10001"), count).text, QStringLiteral("3"));
        QCOMPARE(fieldValue(QStringLiteral("10002"), count).text, QStringLiteral("2"));
        // Naming the table by its schema gets no further.
        for (const char *schema : {"main.", "dbo.", "[main].", "\"main\".", "main .", "MAIN.", "temp."}) {
            QString qualified = count;
            qualified.replace(QStringLiteral("FROM MSGPhotos"),
                              QStringLiteral("FROM %1MSGPhotos").arg(QLatin1String(schema)));
            const Reply r = fieldValue(QStringLiteral("10002"), qualified);
            QVERIFY2(!r.sealOk || r.text == QStringLiteral("2"), schema);
        }
        const QString page = QStringLiteral(
            "SELECT TOP 9 * FROM (SELECT TOP 9 ROW_NUMBER() OVER (ORDER BY MKRQ DESC) AS MMTMP_ID,A.ID,UID,B.NC,"
            "ACap,CONVERT(varchar,MKRQ,120) MKRQ,FSize,DownNum,A.IsHide FROM MSGPhotos A INNER JOIN ZkUsers B ON "
            "A.UID=B.ID WHERE FLX='GRPhoto' AND DID=10001) X WHERE MMTMP_ID>0");
        const Reply own = select(QStringLiteral("10001"), page), other = select(QStringLiteral("10002"), page);
        QVERIFY(own.sealOk && other.sealOk);
        // The reply holds one REC element per row, so counting the opening tags counts the photos
        // listed.
        QCOMPARE(own.text.count(QStringLiteral("<REC>")), 3);
        QCOMPARE(other.text.count(QStringLiteral("<REC>")), 2);
        QVERIFY(own.text.contains(QStringLiteral("<ID>%1</ID>").arg(hidden)));
        QVERIFY(!other.text.contains(QStringLiteral("<ID>%1</ID>").arg(hidden)));
        QCOMPARE(photo(QStringLiteral("10001"), hidden, "Max"), big);
        QVERIFY(photo(QStringLiteral("10002"), hidden, "Max").empty());
        // The neighbouring photo is still served to the same caller, which shows that the refusal
        // above concerns the hidden row and not the whole album.
        QVERIFY(!photo(QStringLiteral("10002"), hidden - 1, "Max").empty());
        // The type-ahead reads through the same view.
        httplib::Client cli("127.0.0.1", m_port);
        // LIKE '%' matches all three captions, so the drop from three records to two can come only
        // from the hiding filter.
        httplib::MultipartFormDataItems items = {{"TN", "MSGPhotos", "", ""},
                                                 {"FDS", "ACap", "", ""},
                                                 {"Wheres", "DID=10001 AND ACap LIKE '%'", "", ""},
                                                 {"OrderBy", "MKRQ DESC", "", ""}};
        const auto ff = toReply(cli.Post("/ClentForm.aspx?LX=FastFindFrend",
                                         httplib::Headers{{"Cookie", as(QStringLiteral("10002"))}}, items));
        QCOMPARE(ff.text.count(QStringLiteral("<REC>")), 2);
        // Shown again: everybody sees it.
        QVERIFY(runSql(QStringLiteral("10001"), QStringLiteral("UPDATE MSGPhotos SET IsHide=0 WHERE ID=%1").arg(hidden))
                    .sealOk);
        QCOMPARE(fieldValue(QStringLiteral("10002"), count).text, QStringLiteral("3"));
    }

    // Clients' statements share kept connections: the hidden photo's filter must follow each
    // statement's caller, alternating and from several threads at once, and the hide toggle
    // between them still writes the table.
    void keptConnectionsFilterForEachCaller()
    {
        const std::string big = jpeg(90, 60), small = jpeg(18, 12);
        for (int i = 0; i < 3; ++i)
            send(QStringLiteral("10001"), "10001", "GRPhoto", "p", big, small);
        const qint64 hidden = lastPhoto();
        QVERIFY(runSql(QStringLiteral("10001"), QStringLiteral("UPDATE MSGPhotos SET IsHide=1 WHERE ID=%1").arg(hidden))
                    .sealOk);
        CentralServer &central = m_servers->central();
        const QString count = QStringLiteral("SELECT COUNT(*) FROM MSGPhotos WHERE FLX='GRPhoto' AND DID=10001");
        // Counts the album as the given account by calling the server directly, without HTTP or
        // cookies. A failure gives -1, which no expected count equals.
        auto seen = [&](qint64 account) {
            const tsql::ExecResult r = central.runClientSql(count, account);
            return r.ok && !r.sets.isEmpty() && !r.sets.first().rows.isEmpty()
                       ? r.sets.first().rows.first().value(0).toInt()
                       : -1;
        };
        // The order matters: the owner's reads stand directly before and after those of others, so
        // a filter left over from the previous caller would give 3 instead of 2 or the reverse.
        // Account 0 owns no photo here and must see 2.
        for (int round = 0; round < 3; ++round) {
            QCOMPARE(seen(10001), 3);
            QCOMPARE(seen(10002), 2);
            QCOMPARE(seen(0), 2);
            QCOMPARE(seen(10001), 3);
            // A statement that does not touch the photos comes between two callers, and the filter
            // must still be right on the next read.
            QVERIFY(central.runClientSql(QStringLiteral("SELECT COUNT(*) FROM ZkUsers"), 10001).ok);
            QCOMPARE(seen(10002), 2);
        }
        // Over the wire, alternating callers.
        for (int round = 0; round < 2; ++round) {
            QCOMPARE(fieldValue(QStringLiteral("10002"), count).text, QStringLiteral("2"));
            QCOMPARE(fieldValue(QStringLiteral("10001"), count).text, QStringLiteral("3"));
        }
        // Several callers at once, each on whichever connection is free.
        std::atomic_int wrong{0};
        std::vector<std::thread> threads;
        for (int t = 0; t < 4; ++t)
            threads.emplace_back([&, t] {
                for (int i = 0; i < 40; ++i) {
                    // Each thread switches account at every step and neighbouring threads are out
                    // of phase: at i = 0 thread 0 reads as 10003 and thread 1 as 10001, at i = 1
                    // the other way round.
                    const qint64 account = (t + i) % 2 ? 10001 : 10003;
                    if (seen(account) != (account == 10001 ? 3 : 2))
                        ++wrong;
                }
            });
        // All threads must be joined before the total is read, and before the locals they hold by
        // reference go out of scope.
        for (std::thread &th : threads)
            th.join();
        QCOMPARE(wrong.load(), 0);
        // The toggle between reads writes the table, and the next reads see the change.
        QCOMPARE(seen(10002), 2);
        QVERIFY(
            central.runClientSql(QStringLiteral("UPDATE MSGPhotos SET IsHide=0 WHERE ID=%1").arg(hidden), 10001).ok);
        QCOMPARE(seen(10002), 3);
        QVERIFY(
            central.runClientSql(QStringLiteral("UPDATE MSGPhotos SET IsHide=1 WHERE ID=%1").arg(hidden), 10001).ok);
        QCOMPARE(seen(10002), 2);
        QCOMPARE(seen(10001), 3);
        // Other writes still meet the view, whoever had the connection before.
        QVERIFY(
            !central.runClientSql(QStringLiteral("SELECT 1 AS X; DELETE FROM MSGPhotos WHERE ID=%1").arg(hidden), 10001)
                 .ok);
        // The delete stood behind a harmless SELECT and came from the photo's own owner, yet the
        // row must still exist. The count is read through the engine, where the hiding filter
        // cannot affect it.
        QCOMPARE(scalar(QStringLiteral("SELECT COUNT(*) FROM MSGPhotos WHERE ID=%1").arg(hidden)).toInt(), 1);
    }
};

// The class is declared in a .cpp file, so the moc output for its Q_OBJECT has to be included
// after it.
QUELBO_TEST_MAIN(TestPhotoWords)
#include "test_photowords.moc"
