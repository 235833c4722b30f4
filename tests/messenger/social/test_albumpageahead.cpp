// The album's neighbour pages read ahead: a page taken from the read-ahead is the page a fresh
// request gives; one read too long ago, or before the album was reloaded, is read again. Reads
// under way stop when their window closes, even on a service that never answers.
#include "albumfixture.h"
#include "albumlogic.h"
#include "albumtiles.h"
#include "anypageframe.h"
#include "backgroundreads.h"
#include "gerenxcform.h"
#include "testmain.h"
#include "thumbloader.h"
#include "zkweb.h"

#include <QElapsedTimer>
#include <QPointer>
#include <QPushButton>
#include <QTcpServer>
#include <algorithm>

class TestAlbumPageAhead : public QObject
{
    Q_OBJECT

    static TGeRenXCForm *open()
    {
        TGeRenXCForm *w = OpenPersonalAlbum(20001, QStringLiteral("小王"), QString(), QImage());
        FeedFixture::settle();
        return w;
    }
    static QStringList shown(TGeRenXCForm *w)
    {
        QStringList out;
        for (TXcMLFrame *t : w->Tiles())
            out << QStringLiteral("%1/%2/%3").arg(t->PhotoID).arg(t->PhotoCaption).arg(t->IsHide);
        return out;
    }
    static bool aheadDone(TGeRenXCForm *w, qint64 page)
    {
        return QTest::qWaitFor([w, page] { return w->PageAhead.Done(Album::PersonalPageSql(w->AID, page)); }, 5000);
    }
    static QString firstCaption(TGeRenXCForm *w) { return w->Tiles().first()->PhotoCaption; }

private slots:
    void init() { AlbumThumbLoader().ClearCache(); }

    void pageReadAheadEqualsAFreshRead()
    {
        AlbumFixture f;
        QVERIFY(f.started && f.asUser(20001));
        f.seedPhotos(30, 20001, 20001);
        // The owner sees a hidden photo, marked, on page 2 (photos 21 down to 13).
        f.sql(QStringLiteral("UPDATE MSGPhotos SET IsHide=1 WHERE ACap='照片18'"));
        TGeRenXCForm *w = open();
        QCOMPARE(firstCaption(w), QStringLiteral("照片30"));
        // Page 0 has no page before it.
        QVERIFY(aheadDone(w, 1));
        QVERIFY(!w->PageAhead.Done(Album::PersonalPageSql(20001, -1)));
        w->AnyPageFrame1->SpeedPhoto[1]->click();
        // Shown and kept for going back.
        QVERIFY(w->PageAhead.Done(Album::PersonalPageSql(20001, 1)));
        const QStringList ahead = shown(w);
        QCOMPARE(ahead.size(), 9);
        QCOMPARE(w->Tiles().first()->PhotoCaption, QStringLiteral("照片21"));
        QCOMPARE(std::count_if(ahead.begin(), ahead.end(), [](const QString &s) { return s.endsWith("/照片18/1"); }),
                 1);
        QVERIFY(aheadDone(w, 0) && aheadDone(w, 2));
        // A page two away is no longer kept.
        w->AnyPageFrame1->SpeedPhoto[2]->click();
        QVERIFY(!w->PageAhead.Done(Album::PersonalPageSql(20001, 0)));
        QVERIFY(aheadDone(w, 1) && aheadDone(w, 3));
        // The same page read afresh.
        w->PageAhead.Drop();
        w->LoadPage(1);
        QCOMPARE(shown(w), ahead);
        w->close();
    }

    void staleOrReloadedIsReadAgain()
    {
        AlbumFixture f;
        QVERIFY(f.started && f.asUser(20001));
        f.seedPhotos(30, 20001, 20001);
        TGeRenXCForm *w = open();
        QVERIFY(aheadDone(w, 1));
        // Fresh: the page read ahead is used, even with a photo added since.
        f.seedPhotos(1, 20001, 20001);
        w->AnyPageFrame1->SpeedPhoto[1]->click();
        QCOMPARE(firstCaption(w), QStringLiteral("照片21"));
        QVERIFY(aheadDone(w, 0));
        // The page shown before is kept as it was read, within the half minute.
        w->AnyPageFrame1->SpeedPhoto[0]->click();
        QCOMPARE(firstCaption(w), QStringLiteral("照片30"));
        QVERIFY(aheadDone(w, 1));
        // Read longer ago than half a minute: read again, the server's state.
        f.seedPhotos(1, 20001, 20001);
        f.clock.advance(TAlbumPageAhead::FreshMs + 1000);
        w->AnyPageFrame1->SpeedPhoto[1]->click();
        QCOMPARE(firstCaption(w), QStringLiteral("照片23"));
        QVERIFY(aheadDone(w, 0));
        w->AnyPageFrame1->SpeedPhoto[0]->click();
        QVERIFY(aheadDone(w, 1));
        // A reload (as after an upload or a delete) drops what was read before it.
        f.seedPhotos(2, 20001, 20001);
        w->TransPanel4->click();
        QCOMPARE(w->LabelXPNum->text(), QStringLiteral("共34张照片"));
        QCOMPARE(firstCaption(w), QStringLiteral("照片34"));
        w->AnyPageFrame1->SpeedPhoto[1]->click();
        QCOMPARE(firstCaption(w), QStringLiteral("照片25"));
        w->close();
    }

    void readsStopWhenTheWindowCloses()
    {
        AlbumFixture f;
        QVERIFY(f.started && f.asUser(20001));
        f.seedPhotos(30, 20001, 20001);
        TGeRenXCForm *w = open();
        QVERIFY(aheadDone(w, 1));
        // The service now takes requests and never answers: the page read ahead (page 0 is kept)
        // waits on it.
        QTcpServer silent;
        QVERIFY(silent.listen(QHostAddress::LocalHost));
        const QString served = WebBase;
        WebBase = QStringLiteral("http://127.0.0.1:%1/").arg(silent.serverPort());
        w->AnyPageFrame1->SpeedPhoto[1]->click();
        QCOMPARE(firstCaption(w), QStringLiteral("照片21"));
        QTRY_VERIFY(silent.hasPendingConnections());
        QCOMPARE(w->PageAhead.Active(), 1);
        QVERIFY(!w->PageAhead.Done(Album::PersonalPageSql(20001, 2)));
        // Closing stops them; the window goes at once, not after the request's time-out.
        QElapsedTimer t;
        t.start();
        QPointer<TGeRenXCForm> alive(w);
        w->close();
        QTRY_VERIFY_WITH_TIMEOUT(!alive, 3000);
        QVERIFY2(t.elapsed() < 3000, qPrintable(QString::number(t.elapsed())));
        WebBase = served;
    }

    void workerReadsStopOnShutdown()
    {
        QTcpServer silent;
        QVERIFY(silent.listen(QHostAddress::LocalHost));
        const QString served = WebBase;
        WebBase = QStringLiteral("http://127.0.0.1:%1/").arg(silent.serverPort());
        auto reads = std::make_unique<TBackgroundReads>(2);
        std::atomic_int failed = 0;
        for (int i = 0; i < 3; ++i)
            reads->Start([&failed](const TBackgroundReads::Cancelled &cancelled) {
                const ZkWeb::TWorkerRequests worker(cancelled);
                TMyXML doc;
                if (!SeleSQLToDoc(doc, QStringLiteral("SELECT 1")))
                    ++failed;
            });
        QTRY_VERIFY(silent.hasPendingConnections());
        QCOMPARE(reads->Active(), 3);
        // The two running stop within a poll; the third never starts.
        QElapsedTimer t;
        t.start();
        reads.reset();
        QVERIFY2(t.elapsed() < 2000, qPrintable(QString::number(t.elapsed())));
        QCOMPARE(failed.load(), 2);
        WebBase = served;
    }
};

QUELBO_TEST_MAIN(TestAlbumPageAhead)
#include "test_albumpageahead.moc"
