/*
 * Runs uploads and downloads against the fixture's central service and checks three traces of
 * each: the events the transfer reports, the rows in MSGTable and the bytes that arrive. A test
 * logs in as 10001, uploads with sendOffline(), reads the rows back with offers(), then logs in as
 * a receiver and fetches the file with receive() or a bare get(). The web login is global state,
 * so webAs() has to run before any step that acts for another account. Where a test needs to watch
 * or replace replies it installs a handler with setClentOverride(): returning false leaves the
 * request to the service, returning true makes the handler's own reply final.
 */
#include "../core/messengerfixture.h"
#include "central/offlinefiles.h"
#include "filetransfer.h"
#include "testmain.h"
#include "transferfixture.h"
#include "tsqlengine.h"

#include <httplib.h>
#include <mutex>

// Offline files through the web stand-in: the upload in parts, the offer row, the download by the
// receiver, refusals, and what the service refuses.
class TestOfflineFiles : public QObject
{
    Q_OBJECT

    struct Offer {
        // The row's ID in MSGTable, which download and delete requests pass as MID.
        qint64 mid = 0;
        qint64 to = 0;
        QString msg;
    };
    // Reads the offers sent by 10001 straight from the service's database. A query that fails or
    // brings no set gives an empty list.
    static QList<Offer> offers(MessengerFixture &f)
    {
        QList<Offer> out;
        f.servers->central().withEngine([&](tsql::Engine &e) {
            // COALESCE falls back to CKID where ToID is NULL, so one column names the receiver
            // either way. The order by ID lets tests address rows by position.
            const tsql::ExecResult r = e.execNative(QStringLiteral(
                "SELECT ID, COALESCE(ToID,CKID), MSG FROM MSGTable WHERE CKLB=11 AND FYID=10001 ORDER BY ID"));
            if (r.ok && !r.sets.isEmpty())
                for (const QVariantList &row : r.sets.first().rows)
                    out << Offer{row.value(0).toLongLong(), row.value(1).toLongLong(), row.value(2).toString()};
        });
        return out;
    }

    // The FKSendFile requests' IsEnd values, in order.
    struct Requests {
        // httplib serves requests on its own threads, so the handler that appends to isEnd takes
        // this lock.
        std::mutex lock;
        QStringList isEnd;
    };

    // Clears the old cookies first, so that nothing of the previous account's session goes along
    // with the new login. A failing QVERIFY leaves only this function: the calling test is marked
    // failed but runs on.
    static void webAs(const QString &account)
    {
        ClearWebCookies();
        MessengerFixture::useAccount(account);
        QVERIFY(WebLogin());
    }

    // Sends the file offline from 10001 to 10002 (or the group); the events of the sender.
    static QList<quint8> sendOffline(TransferFixture &f, const QString &path, TTransferMode mode, qint32 to,
                                     quint8 kind = 0, QString *refusal = nullptr)
    {
        // The transfer lives only as long as this call, so the events and the refusal text are
        // copied out before it returns.
        FileTransfer t;
        f.setUp(t, true);
        TransferEvents ev;
        // Watching starts before Start(), which can already report teOffered.
        ev.watch(t);
        t.TransferNo = 5151;
        // A transfer that does not start returns no events and leaves *refusal as it was.
        if (!t.Start(path, 10001, 0, kind, mode, to))
            return {};
        // An online send first makes its offer and is then switched over, giving teOffered and
        // teToOffline before the result. A group send goes offline by itself and reports only the
        // result.
        if (mode == tmSendOnline)
            t.SendOffline();
        // If the wait runs out, the events so far are returned and the caller's comparison shows
        // what is missing.
        MessengerFixture::waitFor([&] { return ev.finished; }, 20000);
        if (refusal)
            *refusal = t.Refusal;
        return ev.codes;
    }

    // Plays the receiver 10002 for an offer from 10001; both accounts are fixed here, so another
    // member's download has to go through get(). Name and size come from the offer's message text,
    // as a client would learn them. An offer that cannot be parsed returns no events.
    static QList<quint8> receive(TransferFixture &f, const Offer &o, QString *saved, bool refuse = false)
    {
        TFileOffer offer;
        if (!ParseFileOffer(o.msg, offer))
            return {};
        FileTransfer t;
        f.setUp(t, false);
        TransferEvents ev;
        ev.watch(t);
        // Ties the transfer to its row at the service; it has to be set before the transfer is
        // accepted or refused.
        t.MessageId = o.mid;
        if (!t.Start(offer.FN, 10002, offer.Size, 0, tmRecvOffline, 10001))
            return {};
        if (refuse)
            t.Cancel();
        else
            t.Accept();
        MessengerFixture::waitFor([&] { return ev.finished; }, 20000);
        if (saved)
            *saved = t.FilePath;
        return ev.codes;
    }

    // Sends one bare request with the cookies of the current login. A served file comes back as
    // "11" followed by its bytes, so the tests take that prefix as the sign of a download.
    static THttpResult get(const QString &query)
    {
        THttpClient http;
        http.UseCookies = true;
        return http.Get(WebBase + QStringLiteral("ClentForm.aspx?") + query);
    }

private slots:
    void upAndDownInTwoMegabyteParts_data()
    {
        QTest::addColumn<qint64>("size");
        QTest::addColumn<QStringList>("isEnd");
        // 2097152 is 2 * 1024 * 1024 and fills one part exactly: that part must already say YES,
        // with no empty part after it.
        QTest::newRow("one part") << qint64(2097152) << QStringList{QStringLiteral("YES")};
        // One byte more leaves a full first part marked NO and a second part of a single byte
        // marked YES.
        QTest::newRow("two parts") << qint64(2097153) << QStringList{QStringLiteral("NO"), QStringLiteral("YES")};
    }
    void upAndDownInTwoMegabyteParts()
    {
        QFETCH(qint64, size);
        QFETCH(QStringList, isEnd);
        TransferFixture f;
        QVERIFY(f.ready);
        Requests seen;
        // Only listens: it returns false, so the service still stores the parts.
        f.servers->central().setClentOverride([&](const QString &lx, const httplib::Request &req, httplib::Response &) {
            if (lx == QLatin1String("FKSendFile")) {
                std::lock_guard lock(seen.lock);
                seen.isEnd << QString::fromStdString(req.get_param_value("IsEnd"));
            }
            return false;
        });
        webAs(QStringLiteral("10001"));
        const QString path = f.makeFile(QStringLiteral("off.bin"), size);
        QCOMPARE(sendOffline(f, path, tmSendOnline, 10002), (QList<quint8>{teOffered, teToOffline, teOfflineSent}));
        QCOMPARE(seen.isEnd, isEnd);
        const QList<Offer> rows = offers(f);
        QCOMPARE(rows.size(), 1);
        QCOMPARE(rows.first().to, 10002);
        TFileOffer offer;
        QVERIFY(ParseFileOffer(rows.first().msg, offer));
        QCOMPARE(offer.FN, QStringLiteral("off.bin"));
        // The offer's FNHM is the TransferNo that sendOffline() gave the sender.
        QCOMPARE(offer.FNHM, 5151);
        QCOMPARE(offer.Size, size);

        // Nobody but the receiver gets it, and never without the right MainID or a cookie.
        const QString mid = QString::number(rows.first().mid);
        // The login is still that of 10001, so here the sender asks for its own upload.
        QVERIFY(!get(QStringLiteral("LX=DownOfflineFile&MID=%1&MainID=%2").arg(mid, FileReqMainID()))
                     .Body.startsWith("11"));
        webAs(QStringLiteral("10002"));
        // The right account this time, but with another MainID.
        QVERIFY(!get(QStringLiteral("LX=DownOfflineFile&MID=%1&MainID=1000000000001").arg(mid)).Body.startsWith("11"));
        ClearWebCookies();
        QVERIFY(!get(QStringLiteral("LX=DownOfflineFile&MID=%1&MainID=%2").arg(mid, FileReqMainID()))
                     .Body.startsWith("11"));

        // The cookies were just cleared, so the receiver needs a new login before the real
        // download.
        webAs(QStringLiteral("10002"));
        QString saved;
        QCOMPARE(receive(f, rows.first(), &saved), QList<quint8>{teOfflineReceived});
        QCOMPARE(saved, f.root.file(QStringLiteral("10002/RecvFiles/off.bin")));
        QCOMPARE(TransferFixture::bytesOf(saved), TransferFixture::bytesOf(path));
        QVERIFY(!QFile::exists(saved + QStringLiteral(".part")));
        // The service's copy is gone.
        QVERIFY(!get(QStringLiteral("LX=DownOfflineFile&MID=%1&MainID=%2").arg(mid, FileReqMainID()))
                     .Body.startsWith("11"));
        // The handler refers to seen, which is destroyed before the fixture, so it is taken out
        // first.
        f.servers->central().setClentOverride({});
    }

    void refusedUploadReplyFailsTheSend()
    {
        TransferFixture f;
        QVERIFY(f.ready);
        // Answers in place of the service with status 200, so only the text of the body tells the
        // sender that the upload failed.
        f.servers->central().setClentOverride([](const QString &lx, const httplib::Request &, httplib::Response &res) {
            if (lx != QLatin1String("FKSendFile"))
                return false;
            res.status = 200;
            res.set_content("错误:x", "text/plain; charset=utf-8");
            return true;
        });
        webAs(QStringLiteral("10001"));
        const QString path = f.makeFile(QStringLiteral("bad.bin"), 100);
        QCOMPARE(sendOffline(f, path, tmSendOnline, 10002), (QList<quint8>{teOffered, teToOffline, teError}));
        QVERIFY(offers(f).isEmpty());
        f.servers->central().setClentOverride({});
    }

    // An upload the service refuses (the receiver blocked the sender) keeps the service's words;
    // the service's own failure is no refusal.
    void refusedUploadsKeepTheServicesWords()
    {
        TransferFixture f;
        QVERIFY(f.ready);
        webAs(QStringLiteral("10001"));
        const QString path = f.makeFile(QStringLiteral("blocked.bin"), 100);
        // Both halves of the test expect the same events; only the refusal text tells them apart.
        const QList<quint8> failed{teOffered, teToOffline, teError};
        // The row says that 10002 has blocked 10001, so the refusal comes from the service itself
        // and not from a handler.
        f.servers->central().withEngine([](tsql::Engine &e) {
            e.execNative(QStringLiteral("INSERT INTO ZkBlack(UseID,FrdID) VALUES(10002,10001)"));
        });
        QString refusal;
        QCOMPARE(sendOffline(f, path, tmSendOnline, 10002, 0, &refusal), failed);
        QCOMPARE(refusal, QStringLiteral("对方拒绝接收您的文件"));
        f.servers->central().setClentOverride([](const QString &lx, const httplib::Request &, httplib::Response &res) {
            if (lx != QLatin1String("FKSendFile"))
                return false;
            res.status = 500;
            res.set_content("错误:磁盘空间不足", "text/plain; charset=utf-8");
            return true;
        });
        // refusal still holds the first half's words. sendOffline() overwrites it with the new
        // transfer's text, so an empty string here belongs to the second attempt.
        QCOMPARE(sendOffline(f, path, tmSendOnline, 10002, 0, &refusal), failed);
        QVERIFY2(refusal.isEmpty(), qPrintable(refusal));
        f.servers->central().setClentOverride({});
        QVERIFY(offers(f).isEmpty());
    }

    void failedDownloadKeepsTheCopy()
    {
        TransferFixture f;
        QVERIFY(f.ready);
        webAs(QStringLiteral("10001"));
        const QString path = f.makeFile(QStringLiteral("keep.bin"), 5000);
        QCOMPARE(sendOffline(f, path, tmSendOnline, 10002).last(), quint8(teOfflineSent));
        // value(0) gives a default Offer if there is no row, where first() would need one.
        const Offer o = offers(f).value(0);
        webAs(QStringLiteral("10002"));
        // A reply cut short: nothing is saved and the service keeps the file.
        f.servers->central().setClentOverride([](const QString &lx, const httplib::Request &, httplib::Response &res) {
            if (lx != QLatin1String("DownOfflineFile"))
                return false;
            res.status = 200;
            // Three bytes follow the "11", while the offer promised 5000, so the success prefix
            // alone must not count as a finished file.
            res.set_content("11abc", "application/octet-stream");
            return true;
        });
        QString saved;
        QCOMPARE(receive(f, o, &saved), QList<quint8>{teError});
        QVERIFY(QDir(f.root.file(QStringLiteral("10002/RecvFiles"))).entryList(QDir::Files).isEmpty());
        f.servers->central().setClentOverride({});
        // The same offer works a second time, which shows that the failed attempt did not make the
        // service drop its copy.
        QCOMPARE(receive(f, o, &saved), QList<quint8>{teOfflineReceived});
        QCOMPARE(TransferFixture::bytesOf(saved), TransferFixture::bytesOf(path));
    }

    void filesAreKeptForSevenDays()
    {
        TransferFixture f;
        QVERIFY(f.ready);
        FakeClock clock;
        webAs(QStringLiteral("10001"));
        const QString path = f.makeFile(QStringLiteral("week.bin"), 1000);
        QCOMPARE(sendOffline(f, path, tmSendOnline, 10002).last(), quint8(teOfflineSent));
        const Offer o = offers(f).value(0);
        webAs(QStringLiteral("10002"));
        const QString down = QStringLiteral("LX=DownOfflineFile&MID=%1&MainID=%2").arg(o.mid).arg(FileReqMainID());
        // The web session has expired by then: the receiver logs in again each time.
        Clock::setNow(Clock::now().addDays(6));
        webAs(QStringLiteral("10002"));
        QVERIFY(get(down).Body.startsWith("11"));
        // 6 + 2 = 8 days since the upload, one past the limit; the download at day 6 was still
        // inside it.
        Clock::setNow(Clock::now().addDays(2));
        webAs(QStringLiteral("10002"));
        QVERIFY(!get(down).Body.startsWith("11"));
    }

    void groupOfferIsClaimedPerMember()
    {
        TransferFixture f;
        QVERIFY(f.ready);
        webAs(QStringLiteral("10001"));
        // Stored files are counted against this baseline, not against zero.
        const QStringList before = OfflineFiles::storedFiles(f.servers->central());
        const QString path = f.makeFile(QStringLiteral("group.bin"), 3000);
        QCOMPARE(sendOffline(f, path, tmSendToGroup, 20001, 1), QList<quint8>{teOfflineSent});
        const QList<Offer> rows = offers(f);
        // One row for each other member of the group; the sender 10001 gets none.
        QCOMPARE(rows.size(), 2);
        QCOMPARE(rows.at(0).to, 10002);
        QCOMPARE(rows.at(1).to, 10003);
        // Two offers share a single stored file.
        QCOMPARE(OfflineFiles::storedFiles(f.servers->central()).size(), before.size() + 1);

        // 10002 refuses: only its claim goes.
        webAs(QStringLiteral("10002"));
        QCOMPARE(receive(f, rows.at(0), nullptr, true), QList<quint8>{teOfflineRefused});
        QCOMPARE(OfflineFiles::storedFiles(f.servers->central()).size(), before.size() + 1);
        // 10002 cannot take 10003's claim either.
        QVERIFY(!get(QStringLiteral("LX=DownOfflineFile&MID=%1&MainID=%2").arg(rows.at(1).mid).arg(FileReqMainID()))
                     .Body.startsWith("11"));
        webAs(QStringLiteral("10003"));
        // Uses get() because receive() always acts as 10002.
        const THttpResult r =
            get(QStringLiteral("LX=DownOfflineFile&MID=%1&MainID=%2").arg(rows.at(1).mid).arg(FileReqMainID()));
        QCOMPARE(r.Body, "11" + TransferFixture::bytesOf(path));
        // Gives up the last claim, and with it the shared file goes: the count below is back at
        // the baseline.
        QVERIFY(get(QStringLiteral("LX=DelOfflineFile&MID=%1&MainID=%2").arg(rows.at(1).mid).arg(FileReqMainID())).Ok);
        QCOMPARE(OfflineFiles::storedFiles(f.servers->central()).size(), before.size());
    }

    void subGroupOfferReachesItsMembers()
    {
        // The demo's sub-group 29001 holds 10001 and 10002 the way the client stores members.
        TransferFixture f;
        QVERIFY(f.ready);
        webAs(QStringLiteral("10001"));
        const QString path = f.makeFile(QStringLiteral("sub.bin"), 2000);
        QCOMPARE(sendOffline(f, path, tmSendToGroup, 29001, 2), QList<quint8>{teOfflineSent});
        const QList<Offer> rows = offers(f);
        // 10001 belongs to the sub-group too, but as the sender it gets no row, so two members
        // make one offer.
        QCOMPARE(rows.size(), 1);
        QCOMPARE(rows.at(0).to, 10002);
        webAs(QStringLiteral("10002"));
        const THttpResult r =
            get(QStringLiteral("LX=DownOfflineFile&MID=%1&MainID=%2").arg(rows.at(0).mid).arg(FileReqMainID()));
        QCOMPARE(r.Body, "11" + TransferFixture::bytesOf(path));
    }
};

QUELBO_TEST_MAIN(TestOfflineFiles)
#include "test_offlinefiles.moc"
