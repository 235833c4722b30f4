// Cloud file transfers and requests against the web stand-in: uploads in 2 MiB parts read from
// the file, downloads streamed beside the target, cancelling, copies, counts and who may delete.
#include "../core/messengerfixture.h"
#include "../core/otherlogin.h"
#include "central/sharedfiles.h"
#include "clouddisk.h"
#include "clouddisktransfer.h"
#include "filetransfer.h"
#include "testmain.h"
#include "tsqlengine.h"

#include <QFile>
#include <QSignalSpy>
#include <QTest>
#include <atomic>
#include <httplib.h>
#include <mutex>

namespace {

// The request hook writes these lists while the tests read them, so lock is held around both.
// guid, isEnd, names and sizes grow together, one entry for a GXFKSendFile post, so equal indexes
// describe the same part; words takes the LX of the requests the hook sees.
struct Posts {
    std::mutex lock;
    QStringList guid, isEnd, names;
    QList<qint64> sizes;
    QStringList words;
};

// Depends on size alone, so a test can build the expected bytes again instead of keeping them. The
// i / 7 term matters: 131 * i repeats after 256 bytes, and 2097152 is a multiple of 256, so
// without it all parts would look alike. With it part one starts with 0 and part two with 299593 &
// 0xff = 73, and swapped parts show.
QByteArray pattern(qint64 size)
{
    // Left unfilled because the loop below writes each byte.
    QByteArray b(size, Qt::Uninitialized);
    for (qint64 i = 0; i < size; ++i)
        b[i] = char((i * 131 + i / 7) & 0xff);
    return b;
}

} // namespace

class TestCloudDiskTransfer : public QObject
{
    Q_OBJECT

    std::unique_ptr<MessengerFixture> f;
    Posts posts;

    // Names of the stored parts of uploads that have not ended. An empty list means the service
    // keeps nothing of an unfinished upload.
    QStringList chains() { return SharedFiles::storedFiles(f->servers->central()).filter(QStringLiteral("chain-")); }

    // Changes who the following requests are made as. A test calls it before acting for another
    // user, since the server judges rights by the web login and not by the uploader number passed
    // to a transfer.
    static void webAs(const QString &account)
    {
        // The cookies carry the login, so the previous user's must go before the new one logs in.
        ClearWebCookies();
        MessengerFixture::useAccount(account);
        QVERIFY(WebLogin());
    }

    // Returns an empty path if the file cannot be opened. The QFile closes as the function
    // returns, so the whole content is on disk before a transfer reads it; size 0 gives an empty
    // file that exists.
    QString file(const QString &name, qint64 size)
    {
        const QString p = f->root.path() + u'/' + name;
        QFile out(p);
        if (!out.open(QIODevice::WriteOnly))
            return {};
        out.write(pattern(size));
        return p;
    }

    // Gives the first row of the first result set, asked of the engine directly, so no login or
    // right plays a part. A failed query, no result set and no rows all give an empty list, which
    // is why callers read it with value(i) and not at(i).
    QVariantList row(const QString &sql)
    {
        QVariantList out;
        f->servers->central().withEngine([&](tsql::Engine &e) {
            const tsql::ExecResult r = e.execNative(sql);
            // The order of the tests matters: first() may be called only on a list already known
            // to hold something.
            if (r.ok && !r.sets.isEmpty() && !r.sets.first().rows.isEmpty())
                out = r.sets.first().rows.first();
        });
        return out;
    }

    // What Finished reported. State 255 means it never came in time, so a comparison with an
    // expected state then fails. For a download saved is the path written; for a failed upload it
    // can be the message to show.
    struct Done {
        quint8 state = 255;
        qint64 id = 0;
        QString saved;
    };
    // Listens before the transfer starts: a transfer that fails at once may end before the
    // caller would have connected.
    template <class Start> static Done run(CloudTransfer &t, Start start)
    {
        Done d;
        bool finished = false;
        // The transfer is also the context object, so the connection ends with it.
        QObject::connect(&t, &CloudTransfer::Finished, &t, [&](quint8 s, qint64 id, const QString &saved) {
            d = Done{s, id, saved};
            finished = true;
        });
        start();
        // The result of the wait is not needed: after 30 seconds without Finished, d still holds
        // state 255 and the caller's check fails.
        MessengerFixture::waitFor([&] { return finished; }, 30000);
        return d;
    }
    // The owner ends up in DID and the uploader in UID. The tests pass mode 2 for a user's own
    // disk, stored as YUNCUN, and mode 0 for a group's files, stored as GXFILE.
    static Done upload(const QString &path, qint64 owner, qint64 uploader, quint8 mode)
    {
        CloudTransfer t;
        return run(t, [&] { t.StartUpload(path, owner, uploader, mode); });
    }
    // Callers should open the returned saved path, which names the file really written.
    static Done download(qint64 id, const QString &target)
    {
        CloudTransfer t;
        return run(t, [&] { t.StartDownload(id, target); });
    }

private slots:
    void init()
    {
        // A new server for each test, so counts over the whole MSGFile table start at 0.
        f = std::make_unique<MessengerFixture>();
        QVERIFY(f->started);
        {
            // QTest runs all tests and data rows on one object, so the lists would otherwise carry
            // over. The inner block gives the lock back before the login below makes requests.
            std::lock_guard l(posts.lock);
            posts.guid.clear();
            posts.isEnd.clear();
            posts.names.clear();
            posts.sizes.clear();
            posts.words.clear();
        }
        f->servers->central().setClentOverride(
            [this](const QString &lx, const httplib::Request &req, httplib::Response &) {
                std::lock_guard l(posts.lock);
                posts.words << lx;
                if (lx == QLatin1String("GXFKSendFile")) {
                    posts.guid << QString::fromStdString(req.get_param_value("GUID"));
                    posts.isEnd << QString::fromStdString(req.get_param_value("IsEnd"));
                    // A post without the FD1 part still adds an entry, with an empty name and size
                    // -1, so the lists stay in step and a missing part differs from an empty one
                    // of size 0.
                    const auto it = req.files.find("FD1");
                    posts.names << (it == req.files.end() ? QString() : QString::fromStdString(it->second.filename));
                    posts.sizes << (it == req.files.end() ? -1 : qint64(it->second.content.size()));
                }
                return false;
            });
        webAs(QStringLiteral("10001"));
    }
    void cleanup()
    {
        // The hook writes into this object and is reached through f, so it has to be taken off
        // before f is reset.
        f->servers->central().setClentOverride({});
        f.reset();
    }

    void uploadInParts_data()
    {
        QTest::addColumn<qint64>("size");
        QTest::addColumn<QStringList>("isEnd");
        QTest::addColumn<QList<qint64>>("sizes");
        QTest::newRow("2,097,152") << qint64(2097152) << QStringList{"YES"} << QList<qint64>{2097152};
        QTest::newRow("2,097,153") << qint64(2097153) << QStringList{"NO", "YES"} << QList<qint64>{2097152, 1};
        // Two full parts and the rest: 2 * 2097152 + 1048577 = 5242881. The rows above stand on
        // either side of the limit: a file of exactly one part must not be followed by an empty
        // one, and one byte more needs a second part.
        QTest::newRow("5,242,881") << qint64(5242881) << QStringList{"NO", "NO", "YES"}
                                   << QList<qint64>{2097152, 2097152, 1048577};
    }
    void uploadInParts()
    {
        QFETCH(qint64, size);
        const QString path = file(QStringLiteral("月报.bin"), size);
        const Done d = upload(path, 10001, 10001, 2);
        QCOMPARE(d.state, quint8(ctsUploaded));
        QVERIFY(d.id > 0);
        {
            // Held for these checks only. The hook takes the same lock, which is not recursive, so
            // requests made further down must find it free.
            std::lock_guard l(posts.lock);
            QTEST(posts.isEnd, "isEnd");
            QTEST(posts.sizes, "sizes");
            // The first part has no identifier yet and sends NO; the service's answer supplies the
            // one that later parts carry. A file of one part has no second entry, hence the size
            // check.
            QCOMPARE(posts.guid.first(), QStringLiteral("NO"));
            if (posts.guid.size() > 1)
                QVERIFY(posts.guid.at(1) != QLatin1String("NO"));
            // The bare name, never the local path.
            QCOMPARE(posts.names, QStringList(posts.names.size(), QStringLiteral("月报.bin")));
        }
        const QVariantList r =
            row(QStringLiteral("SELECT SHowFName,FSize,FLX,DID,UID FROM MSGFile WHERE ID=%1").arg(d.id));
        QCOMPARE(r.value(0).toString(), QStringLiteral("月报.bin"));
        QCOMPARE(r.value(1).toLongLong(), size);
        QCOMPARE(r.value(2).toString(), QStringLiteral("YUNCUN"));
        QCOMPARE(r.value(3).toLongLong(), 10001);
        // What comes back is what went up.
        const Done back = download(d.id, f->root.path() + QStringLiteral("/back.bin"));
        QCOMPARE(back.state, quint8(ctsDownloaded));
        QFile in(back.saved);
        QVERIFY(in.open(QIODevice::ReadOnly));
        // The whole content is compared, so a part lost, sent twice or joined in the wrong order
        // is found even where the size is right.
        QVERIFY(in.readAll() == pattern(size));
    }

    // The same file is sent to group 20001 twice, first by 10004, who is no member, then by 10002,
    // who is. Only the login and uploader differ, so the refusal comes from membership.
    void groupUploadOnlyForMembers()
    {
        const QString path = file(QStringLiteral("a.txt"), 10);
        webAs(QStringLiteral("10004"));
        QCOMPARE(upload(path, 20001, 10004, 0).state, quint8(ctsUploadFailed));
        webAs(QStringLiteral("10002"));
        const Done d = upload(path, 20001, 10002, 0);
        QCOMPARE(d.state, quint8(ctsUploaded));
        // For a group file DID holds the group and UID the person who uploaded it.
        QCOMPARE(row(QStringLiteral("SELECT FLX,DID,UID FROM MSGFile WHERE ID=%1").arg(d.id)),
                 (QVariantList{QStringLiteral("GXFILE"), 20001, 10002}));
    }

    void downloadTwiceBesideTheFirst()
    {
        const Done up = upload(file(QStringLiteral("报表.xlsx"), 300000), 10001, 10001, 2);
        QCOMPARE(up.state, quint8(ctsUploaded));
        const QString dir = f->root.path() + QStringLiteral("/recv");
        QVERIFY(QDir().mkpath(dir));
        QStringList saved;
        for (int i = 0; i < 2; ++i) {
            // Counting is a request of its own: downloading does not raise DownNum, so two passes
            // with one count each give the 2 checked below.
            QVERIFY(CloudDisk::CountDownloadOnServer(up.id));
            // The free name is looked up anew in each pass, because only after the first download
            // does the plain name exist and (1) become the answer.
            const Done d = download(up.id, CloudDisk::FreeFileName(dir + QStringLiteral("/报表.xlsx")));
            QCOMPARE(d.state, quint8(ctsDownloaded));
            saved << d.saved;
        }
        QCOMPARE(saved, (QStringList{dir + QStringLiteral("/报表.xlsx"), dir + QStringLiteral("/报表(1).xlsx")}));
        for (const QString &p : saved) {
            QFile in(p);
            QVERIFY(in.open(QIODevice::ReadOnly));
            QVERIFY(in.readAll() == pattern(300000));
            // The mask keeps just the three unwanted bits, and none may be set: a received file
            // cannot be written by group or others, nor run by its owner.
            QCOMPARE(in.permissions() & (QFileDevice::WriteGroup | QFileDevice::WriteOther | QFileDevice::ExeOwner),
                     QFileDevice::Permissions());
        }
        QCOMPARE(row(QStringLiteral("SELECT DownNum FROM MSGFile WHERE ID=%1").arg(up.id)).value(0).toInt(), 2);
        // Exactly the two results: no partly written file may stay under a visible name.
        QCOMPARE(QDir(dir).entryList(QDir::Files).size(), 2);
    }

    void downloadRefusedLeavesNothing()
    {
        const Done up = upload(file(QStringLiteral("私密.txt"), 100), 10001, 10001, 2);
        webAs(QStringLiteral("10002"));
        const QString dir = f->root.path() + QStringLiteral("/recv2");
        QVERIFY(QDir().mkpath(dir));
        const Done d = download(up.id, dir + QStringLiteral("/私密.txt"));
        QCOMPARE(d.state, quint8(ctsNotDownloaded));
        // Hidden files are listed too, so a partial download left under a dot name would be
        // noticed. The file lies on the disk of 10001, and the login is 10002.
        QVERIFY(QDir(dir).entryList(QDir::Files | QDir::Hidden).isEmpty());
    }

    void cancelMidwayKeepsNothing()
    {
        // 3 * 2097152 + 5 bytes make four parts, so two are still unsent when the second is
        // cancelled.
        const QString path = file(QStringLiteral("big.bin"), 3 * 2097152 + 5);
        CloudTransfer t;
        // Cancelled while the second part travels: the kept parts are dropped, no row is made.
        f->servers->central().setClentOverride(
            [&](const QString &lx, const httplib::Request &req, httplib::Response &) {
                std::lock_guard l(posts.lock);
                posts.words << lx;
                // A GUID other than NO marks a part after the first, here the second. This hook
                // replaces the one from init, so in this test only words is filled.
                if (lx == QLatin1String("GXFKSendFile") && req.get_param_value("GUID") != "NO")
                    t.Cancel();
                return false;
            });
        const Done d = run(t, [&] { t.StartUpload(path, 10001, 10001, 2); });
        QCOMPARE(d.state, quint8(ctsUploadCancelled));
        QCOMPARE(row(QStringLiteral("SELECT COUNT(*) FROM MSGFile")).value(0).toInt(), 0);
        // The parts are dropped by a separate request, FKSendFileQX, which may reach the service
        // after Finished was reported, so the state is waited for.
        QVERIFY(MessengerFixture::waitFor([this] { return chains().isEmpty(); }));
        // Taken only after the wait, as the hook needs this lock to let requests through.
        std::lock_guard l(posts.lock);
        QVERIFY(posts.words.contains(QStringLiteral("FKSendFileQX")));
        // Parts one and two were posted; three and four must never leave.
        QCOMPARE(posts.words.count(QStringLiteral("GXFKSendFile")), 2);
    }

    // The account's password changed by another login while the second part travels: the upload
    // fails in words, not as a file of id 0, and the service keeps none of its parts.
    void passwordChangedMidwayEndsInWords()
    {
        // Four parts, so the second is neither the first nor the last and the upload still has
        // work to do when the login ends.
        const QString path = file(QStringLiteral("big.bin"), 3 * 2097152 + 5);
        const int port = f->servers->centralPort();
        // Set while the server handles a request and read by the test thread, so it is atomic.
        // Once true it also keeps the password from being changed again by a later part.
        std::atomic<bool> changed{false};
        f->servers->central().setClentOverride(
            [&](const QString &lx, const httplib::Request &req, httplib::Response &) {
                if (lx == QLatin1String("GXFKSendFile") && req.get_param_value("GUID") != "NO" && !changed)
                    changed = OtherLogin::changePassword(port, QStringLiteral("10001"), "123456", "abcdef");
                return false;
            });
        const Done d = upload(path, 10001, 10001, 2);
        QVERIFY(changed);
        QCOMPARE(d.state, quint8(ctsUploadFailed));
        // On this failure the third argument of Finished carries the message and not a path.
        QCOMPARE(d.saved, UploadLoginEndedText());
        QCOMPARE(row(QStringLiteral("SELECT COUNT(*) FROM MSGFile")).value(0).toInt(), 0);
        QCOMPARE(chains(), QStringList());
    }

    // An upload whose next part never comes is given up after half an hour, its parts with it.
    void unfinishedUploadIsGivenUp()
    {
        // The half hour passes by Clock::advance, without real waiting.
        FakeClock clock;
        THttpClient http;
        // Sends the part under the web login made in init.
        http.UseCookies = true;
        QByteArray type;
        const QByteArray body =
            MultipartBody({TFormPart{"FD1", pattern(1000), true, "part.bin", "multipart/form-data"}}, type);
        // MultipartBody has filled type with the boundary used in body, so the two must be sent
        // together.
        http.ContentType = type;
        QVERIFY(http.Post(WebBase + QStringLiteral("ClentForm.aspx?") +
                              CloudDisk::UploadPartQuery(10001, QStringLiteral("NO")),
                          body)
                    .Ok);
        QCOMPARE(chains().size(), 1);
        // Old uploads are cleared when a request comes in, so time alone shows nothing and
        // something has to be asked. An answer of whatever status will do; only its arrival
        // counts.
        auto anyRequest = [] {
            THttpClient other;
            other.UseCookies = true;
            return other.Get(WebBase + QStringLiteral("ClentForm.aspx?LX=DownShareFile&MID=0")).Status > 0;
        };
        // At 29 minutes the part must still be there; 2 more make 31, past the limit. The request
        // made in between does not start the half hour again.
        Clock::advance(29 * 60 * 1000);
        QVERIFY(anyRequest());
        QCOMPARE(chains().size(), 1);
        Clock::advance(2 * 60 * 1000);
        QVERIFY(anyRequest());
        QCOMPARE(chains(), QStringList());
    }

    void emptyOrMissingFileFails()
    {
        QCOMPARE(upload(file(QStringLiteral("empty.txt"), 0), 10001, 10001, 2).state, quint8(ctsUploadFailed));
        QCOMPARE(upload(f->root.path() + QStringLiteral("/none"), 10001, 10001, 2).state, quint8(ctsUploadFailed));
        std::lock_guard l(posts.lock);
        // Both fail before a part is posted, so the service never hears of them.
        QVERIFY(!posts.words.contains(QStringLiteral("GXFKSendFile")));
    }

    void copiesToUsersAndGroups()
    {
        const Done up = upload(file(QStringLiteral("月报.doc"), 64), 10001, 10001, 2);
        // For each receiver the download is counted and then the copy made, in two requests.
        // DownNum on the original therefore reaches 3, with no file fetched.
        for (const char *uid : {"10002", "10003", "10004"}) {
            QVERIFY(CloudDisk::CountDownloadOnServer(up.id));
            QVERIFY(CloudDisk::CopySharedFile(
                CloudDisk::CopyToUserQuery(up.id, QString::fromLatin1(uid), QStringLiteral("月报 v2"))));
        }
        QCOMPARE(row(QStringLiteral("SELECT DownNum FROM MSGFile WHERE ID=%1").arg(up.id)).value(0).toInt(), 3);
        // The copies keep the sender in UID and the remark in ACap. The original row has no such
        // remark, so the count is 3 and not 4.
        QCOMPARE(row(QStringLiteral("SELECT COUNT(*) FROM MSGFile WHERE FLX='YUNCUN' AND UID=10001 AND ACap='月报 v2'"))
                     .value(0)
                     .toInt(),
                 3);
        // The receiver's "云收件" lists it, "云发件" does not.
        QCOMPARE(row(CloudDisk::DiskCountSql(10002, CloudDisk::FilterText({}, CloudDisk::kfReceived))).value(0).toInt(),
                 1);
        // The copy on the disk of 10002 has UID 10001, so it counts as received and not as sent.
        QCOMPARE(row(CloudDisk::DiskCountSql(10002, CloudDisk::FilterText({}, CloudDisk::kfSent))).value(0).toInt(), 0);

        QVERIFY(CloudDisk::CopySharedFile(CloudDisk::CopyToGroupQuery(up.id, QStringLiteral("20001"))));
        webAs(QStringLiteral("10004"));
        // The copy made above is the only row on the disk of 10004, so the first row is the right
        // one.
        const qint64 theirs = row(QStringLiteral("SELECT ID FROM MSGFile WHERE DID=10004")).value(0).toLongLong();
        // Not a member of the group; and a file of another's disk is not his to copy.
        QVERIFY(!CloudDisk::CopySharedFile(CloudDisk::CopyToGroupQuery(theirs, QStringLiteral("20001"))));
        QVERIFY(!CloudDisk::CopySharedFile(CloudDisk::CopyToUserQuery(up.id, QStringLiteral("10004"), {})));
        // Shows that 10004 can copy a file of his own, so the two refusals above come from the
        // group and the ownership and not from a lost login.
        QVERIFY(CloudDisk::CopySharedFile(CloudDisk::CopyToUserQuery(theirs, QStringLiteral("10002"), {})));
    }

    // Demo group 20001: 10001 its owner, 10002 an administrator, 10003 a member.
    void whoMayDelete()
    {
        // Each file is uploaded under its uploader's login, hence the changes of account before
        // the deletions begin.
        webAs(QStringLiteral("10003"));
        const Done own = upload(file(QStringLiteral("b.txt"), 5), 20001, 10003, 0);
        webAs(QStringLiteral("10001"));
        const Done owners = upload(file(QStringLiteral("a.txt"), 5), 20001, 10001, 0);
        const Done disk = upload(file(QStringLiteral("c.txt"), 5), 10001, 10001, 2);
        webAs(QStringLiteral("10003"));
        // A plain member may delete his own group file, but neither the group owner's nor one on
        // another user's disk.
        QVERIFY(!CloudDisk::DeleteSharedFile(owners.id));
        QVERIFY(!CloudDisk::DeleteSharedFile(disk.id));
        QVERIFY(CloudDisk::DeleteSharedFile(own.id));
        // The row is already gone, so a second delete reports failure.
        QVERIFY(!CloudDisk::DeleteSharedFile(own.id));
        webAs(QStringLiteral("10002"));
        // An administrator's right covers the group's files and ends there: the owner's private
        // disk stays closed to him.
        QVERIFY(!CloudDisk::DeleteSharedFile(disk.id));
        QVERIFY(CloudDisk::DeleteSharedFile(owners.id));
        webAs(QStringLiteral("10001"));
        QVERIFY(CloudDisk::DeleteSharedFile(disk.id));
        QCOMPARE(row(QStringLiteral("SELECT COUNT(*) FROM MSGFile")).value(0).toInt(), 0);
        // The stored content must go with the row. The dash after the number keeps id 1 from
        // matching the file of id 12.
        for (qint64 id : {own.id, owners.id, disk.id})
            QVERIFY(
                SharedFiles::storedFiles(f->servers->central()).filter(QStringLiteral("file-%1-").arg(id)).isEmpty());
    }

    void repeatedLastPartGivesTheSameFile()
    {
        // Posts one part by hand, because CloudTransfer gives no way to send the same last part
        // twice.
        auto post = [](const QString &query, const QByteArray &data, const QByteArray &name) {
            THttpClient http;
            http.UseCookies = true;
            QByteArray type;
            const QByteArray body = MultipartBody({TFormPart{"FD1", data, true, name, "multipart/form-data"}}, type);
            http.ContentType = type;
            return http.Post(WebBase + QStringLiteral("ClentForm.aspx?") + query, body);
        };
        // A full first part, not marked as last; the body of the answer is the identifier the last
        // part must name.
        const THttpResult first = post(CloudDisk::UploadPartQuery(10001, QStringLiteral("NO")),
                                       QByteArray(CloudDisk::PartSize, 'a'), "C:\\tmp\\x.bin");
        QVERIFY(first.Ok);
        const QString guid = QString::fromUtf8(first.Body);
        const QString last = CloudDisk::UploadLastQuery(10001, 10001, 2, guid);
        const THttpResult end1 = post(last, "b", "C:\\tmp\\x.bin");
        const THttpResult end2 = post(last, "b", "C:\\tmp\\x.bin");
        QVERIFY(end1.Ok && end2.Ok);
        // The repeat is answered like the first time, as a client that missed the first answer
        // would need. It adds neither a row nor another byte to the file.
        QCOMPARE(end2.Body, end1.Body);
        QCOMPARE(row(QStringLiteral("SELECT COUNT(*) FROM MSGFile")).value(0).toInt(), 1);
        // The stored name is the last component of the one sent.
        QCOMPARE(row(QStringLiteral("SELECT SHowFName,FSize FROM MSGFile")),
                 (QVariantList{QStringLiteral("x.bin"), CloudDisk::PartSize + 1}));
        // A part over 2 MiB is refused.
        QVERIFY(!post(CloudDisk::UploadLastQuery(10001, 10001, 2, QStringLiteral("NO")),
                      QByteArray(CloudDisk::PartSize + 1, 'a'), "y.bin")
                     .Ok);
    }

    void uploadsBeyondTwoWaitInLine()
    {
        const QString path = file(QStringLiteral("two-parts.bin"), CloudDisk::PartSize + 10);
        std::vector<std::unique_ptr<CloudTransfer>> ups;
        // 255 marks an upload not yet finished. Both lists have their full length from the start,
        // so handlers can write by index in whatever order the uploads end.
        QList<quint8> states(5, 255);
        QList<qint64> ids(5, 0);
        for (int i = 0; i < 5; ++i) {
            ups.push_back(std::make_unique<CloudTransfer>());
            QObject::connect(ups.back().get(), &CloudTransfer::Finished, ups.back().get(),
                             [&, i](quint8 s, qint64 id, const QString &) {
                                 states[i] = s;
                                 ids[i] = id;
                             });
        }
        for (auto &u : ups)
            u->StartUpload(path, 10001, 10001, 2);
        // Read before the event loop turns again, so no upload can have ended: two of the five
        // travel and three wait.
        QCOMPARE(CloudTransfer::UploadsInFlight(), 2);
        QCOMPARE(CloudTransfer::UploadsWaiting(), 3);
        // An upload that is only waiting counts as busy too.
        QVERIFY(ups[4]->Busy());
        // A waiting upload cancelled leaves the line and sends nothing.
        ups[3]->Cancel();
        // The line shrinks within Cancel() itself, with no wait needed.
        QCOMPARE(CloudTransfer::UploadsWaiting(), 2);
        QVERIFY(MessengerFixture::waitFor([&] { return !states.contains(255); }, 30000));
        QCOMPARE(states, (QList<quint8>{ctsUploaded, ctsUploaded, ctsUploaded, ctsUploadCancelled, ctsUploaded}));
        QCOMPARE(ids[3], 0);
        QCOMPARE(row(QStringLiteral("SELECT COUNT(*) FROM MSGFile")).value(0).toInt(), 4);
        {
            std::lock_guard l(posts.lock);
            // Each file has two parts and one of them is last, so four YES posts mean four whole
            // uploads and nothing sent for the cancelled one.
            QCOMPARE(posts.isEnd.count(QStringLiteral("YES")), 4);
        }
        // A place may be given back a little after Finished, so this is waited for.
        QVERIFY(MessengerFixture::waitFor([] { return CloudTransfer::UploadsInFlight() == 0; }));
        QCOMPARE(CloudTransfer::UploadsWaiting(), 0);
        // An upload freed while waiting gives its place up.
        ups.clear();
        ups.push_back(std::make_unique<CloudTransfer>());
        ups.push_back(std::make_unique<CloudTransfer>());
        ups.push_back(std::make_unique<CloudTransfer>());
        for (auto &u : ups)
            u->StartUpload(path, 10001, 10001, 2);
        // The third upload was the waiting one; freeing it must leave no entry behind that could
        // be started later.
        ups.pop_back();
        QCOMPARE(CloudTransfer::UploadsWaiting(), 0);
        ups.clear();
        // The two that were travelling give their places back as they are destroyed.
        QCOMPARE(CloudTransfer::UploadsInFlight(), 0);
    }

    void destroyingCancels()
    {
        // Exactly four parts, so the upload is far from done when its object goes.
        const QString path = file(QStringLiteral("big2.bin"), 4 * 2097152);
        {
            // The block ends the transfer right after its start, with no turn of the event loop
            // between.
            CloudTransfer t;
            t.StartUpload(path, 10001, 10001, 2);
        }
        QCOMPARE(CloudTransfer::UploadsInFlight(), 0);
        // A part may already be on its way when the object goes, so the service is given time to
        // drop it, while the place in flight above must be free at once.
        QVERIFY(MessengerFixture::waitFor([this] { return chains().isEmpty(); }));
        QCOMPARE(row(QStringLiteral("SELECT COUNT(*) FROM MSGFile")).value(0).toInt(), 0);
    }
};

// The class uses Q_OBJECT inside a .cpp file, so its moc output has to be included here, after the
// class.
QUELBO_TEST_MAIN(TestCloudDiskTransfer)
#include "test_clouddisktransfer.moc"
