#include "dongtaiframe.h"
#include "testmain.h"
#include "thumbloader.h"

#include <QBuffer>
#include <QElapsedTimer>
#include <QLabel>
#include <QMutex>
#include <QSemaphore>
#include <QSet>
#include <memory>

// The feed's thumbnail loader: off the UI thread, a cap on requests in flight, an LRU cache, and
// receivers freed while their pictures are on the way.
class TestThumbLoader : public QObject
{
    Q_OBJECT

    // A fetcher held at a gate, counting what runs at once and what was fetched or given up.
    struct Gate {
        QSemaphore open;
        std::atomic_int running{0}, peak{0};
        QMutex lock;
        QList<qint64> fetched, abandoned, started;

        TThumbLoader::Fetcher fetcher()
        {
            return [this](qint64 id, const std::function<bool()> &cancelled) -> QByteArray {
                {
                    QMutexLocker l(&lock);
                    started.append(id);
                }
                const int now = ++running;
                int seen = peak.load();
                while (now > seen && !peak.compare_exchange_weak(seen, now)) {
                }
                QElapsedTimer t;
                t.start();
                bool gaveUp = false;
                while (!open.tryAcquire(1, 5)) {
                    if (cancelled() || t.elapsed() > 10000) {
                        gaveUp = true;
                        break;
                    }
                }
                --running;
                QMutexLocker l(&lock);
                (gaveUp ? abandoned : fetched).append(id);
                return gaveUp ? QByteArray() : jpeg(id);
            };
        }
    };

    // A picture whose width tells its id.
    static QByteArray jpeg(qint64 id)
    {
        QImage img(int(8 + id % 100), 8, QImage::Format_RGB32);
        img.fill(Qt::darkGreen);
        QByteArray out;
        QBuffer b(&out);
        b.open(QIODevice::WriteOnly);
        img.save(&b, "JPG");
        return out;
    }

    template <class Pred> static bool waitFor(Pred pred, int ms = 10000)
    {
        QElapsedTimer t;
        t.start();
        while (!pred() && t.elapsed() < ms)
            QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
        return pred();
    }

private slots:
    void manyReceiversAtMostSixInFlight()
    {
        TThumbLoader loader;
        Gate gate;
        loader.SetFetcher(gate.fetcher());
        std::vector<std::unique_ptr<QLabel>> frames;
        QHash<QLabel *, QList<int>> widths;
        for (int f = 0; f < 20; ++f) {
            frames.push_back(std::make_unique<QLabel>());
            QLabel *label = frames.back().get();
            for (int n = 0; n < 3; ++n) {
                const qint64 id = f * 3 + n + 1;
                loader.Request(label, id, [&widths, label](const QImage &img) { widths[label] << img.width(); });
            }
        }
        // A photo shared by two frames is fetched once.
        loader.Request(frames[1].get(), 1,
                       [&widths, l = frames[1].get()](const QImage &img) { widths[l] << img.width(); });
        QVERIFY(waitFor([&] { return gate.running.load() == TThumbLoader::MaxInFlight; }));
        QCOMPARE(loader.InFlight(), TThumbLoader::MaxInFlight);
        QCOMPARE(loader.Waiting(), 60 - TThumbLoader::MaxInFlight);
        QVERIFY(widths.isEmpty());
        gate.open.release(1000);
        QVERIFY(waitFor([&] { return loader.InFlight() == 0 && loader.Waiting() == 0; }));
        QVERIFY(waitFor([&] { return widths.size() == 20; }));
        QCOMPARE(gate.peak.load(), TThumbLoader::MaxInFlight);
        QCOMPARE(gate.fetched.size(), 60);
        for (int f = 0; f < 20; ++f) {
            QList<int> got = widths.value(frames[f].get());
            std::sort(got.begin(), got.end());
            QList<int> want{8 + f * 3 + 1, 8 + f * 3 + 2, 8 + f * 3 + 3};
            if (f == 1)
                want.prepend(9);
            QCOMPARE(got, want);
        }
    }

    // Kept as compressed bytes: asked again, a picture is decoded anew from them without a fetch
    // and comes later, never inside the call; the budget counts the bytes, not the pixels.
    void bytesCacheDecodesAgainWithoutFetching()
    {
        TThumbLoader loader;
        Gate gate;
        gate.open.release(1000);
        loader.SetFetcher(gate.fetcher());
        loader.SetCacheBytes(true);
        QLabel receiver;
        QList<QImage> got;
        for (qint64 id = 1; id <= 20; ++id)
            loader.Request(&receiver, id, [&got](const QImage &img) { got << img; });
        QVERIFY(waitFor([&] { return got.size() == 20; }));
        QCOMPARE(gate.fetched.size(), 20);
        for (qint64 id = 1; id <= 20; ++id)
            QVERIFY(loader.IsCached(id));
        // 20 small pictures of at most a KiB or two each, not 20 decoded ones.
        QVERIFY2(loader.CachedKiB() <= 40, qPrintable(QString::number(loader.CachedKiB())));
        QList<QImage> again;
        loader.Request(&receiver, 7, [&again](const QImage &img) { again << img; });
        QVERIFY(again.isEmpty());
        QVERIFY(waitFor([&] { return again.size() == 1; }));
        QCOMPARE(again.first().width(), 15);
        const auto first = std::find_if(got.begin(), got.end(), [](const QImage &i) { return i.width() == 15; });
        QVERIFY(first != got.end());
        QCOMPARE(again.first(), *first);
        QCOMPARE(gate.fetched.size(), 20);
        // A budget of a few KiB keeps only the latest, the one just decoded again among them.
        loader.SetCacheKiB(3);
        int kept = 0;
        for (qint64 id = 1; id <= 20; ++id)
            kept += loader.IsCached(id) ? 1 : 0;
        QVERIFY(kept >= 1 && kept <= 3);
        QVERIFY(loader.IsCached(7));
        QVERIFY(loader.CachedKiB() <= 3);
    }

    void prefetchWaitsForRequestsAndGoesWithItsOwner()
    {
        Gate gate; // outlives the loader's fetches
        TThumbLoader loader;
        loader.SetFetcher(gate.fetcher());
        loader.SetCacheBytes(true);
        QObject owner;
        QLabel tile;
        for (qint64 id = 11; id <= 16; ++id)
            loader.Request(&tile, id, [](const QImage &) {});
        QVERIFY(waitFor([&] { return gate.running.load() == 6; }));
        // Pictures asked for go before the ones fetched ahead, whenever they were asked for.
        for (qint64 id = 1; id <= 3; ++id)
            loader.Prefetch(&owner, id);
        loader.Request(&tile, 17, [](const QImage &) {});
        QCOMPARE(loader.Waiting(), 4);
        gate.open.release(1);
        QVERIFY(waitFor([&] { return gate.started.size() == 7; }));
        QCOMPARE(gate.started.last(), 17);
        // The owner gives its prefetches up: the waiting ones never start...
        loader.Cancel(&owner);
        QCOMPARE(loader.Waiting(), 0);
        gate.open.release(6);
        QVERIFY(waitFor([&] { return loader.InFlight() == 0; }));
        QCOMPARE(gate.started.size(), 7);
        // ...and a running one stops, nothing kept of it.
        loader.Prefetch(&owner, 5);
        QVERIFY(waitFor([&] { return gate.running.load() == 1; }));
        loader.Cancel(&owner);
        QVERIFY(waitFor([&] { return loader.InFlight() == 0; }));
        QCOMPARE(gate.abandoned, QList<qint64>{5});
        QVERIFY(!loader.IsCached(5));
        QVERIFY(loader.IsCached(17));
    }

    void freedReceiverCancelsWithoutWaiting()
    {
        TThumbLoader loader;
        Gate gate;
        loader.SetFetcher(gate.fetcher());
        auto first = std::make_unique<QLabel>();
        auto second = std::make_unique<QLabel>();
        int firstCalls = 0, secondCalls = 0;
        // Eight of the first: six start, two wait; then the second's one waits too.
        for (qint64 id = 1; id <= 8; ++id)
            loader.Request(first.get(), id, [&firstCalls](const QImage &) { ++firstCalls; });
        loader.Request(second.get(), 100, [&secondCalls](const QImage &img) { secondCalls += img.isNull() ? 0 : 1; });
        QVERIFY(waitFor([&] { return gate.running.load() == 6; }));
        // Freed while every fetch is held at the gate: returns at once.
        QLabel *gone = first.get();
        loader.Cancel(gone);
        first.reset();
        QCOMPARE(loader.Waiting(), 1);
        // The six running ones are told to stop and free their places for the second's picture.
        QVERIFY(waitFor([&] { return gate.abandoned.size() == 6; }));
        QVERIFY(waitFor([&] { return gate.running.load() == 1; }));
        gate.open.release(10);
        QVERIFY(waitFor([&] { return secondCalls == 1; }));
        QCOMPARE(gate.fetched, QList<qint64>{100});
        QCOMPARE(firstCalls, 0);
        // Nothing of the freed receiver's was cached, and it never started 7 or 8.
        for (qint64 id = 1; id <= 8; ++id)
            QVERIFY(!loader.IsCached(id));
    }

    void freedFrameWithoutCancelGetsNothing()
    {
        // A receiver deleted without a cancel (a plain QObject) is skipped when the answer comes.
        TThumbLoader loader;
        Gate gate;
        loader.SetFetcher(gate.fetcher());
        auto label = std::make_unique<QLabel>();
        bool called = false;
        loader.Request(label.get(), 5, [&called](const QImage &) { called = true; });
        QVERIFY(waitFor([&] { return gate.running.load() == 1; }));
        label.reset();
        gate.open.release();
        QVERIFY(waitFor([&] { return loader.InFlight() == 0; }));
        QCoreApplication::processEvents();
        QVERIFY(!called);
        QVERIFY(loader.IsCached(5));
    }

    void postFrameCancelsItsThumbnailsWhenFreed()
    {
        TThumbLoader &loader = TThumbLoader::Instance();
        Gate gate;
        loader.SetFetcher(gate.fetcher());
        loader.ClearCache();
        auto frame = std::make_unique<TDongTaiFrame>();
        bool called = false;
        for (qint64 id = 501; id <= 509; ++id)
            loader.Request(frame.get(), id, [&called](const QImage &) { called = true; });
        QVERIFY(waitFor([&] { return gate.running.load() == 6; }));
        frame.reset();
        QCOMPARE(loader.Waiting(), 0);
        QVERIFY(waitFor([&] { return loader.InFlight() == 0; }));
        QCOMPARE(gate.abandoned.size(), 6);
        QVERIFY(!called);
        loader.SetFetcher({});
    }

    void leastRecentlyUsedIsDroppedFirst()
    {
        TThumbLoader loader;
        Gate gate;
        gate.open.release(1000);
        loader.SetFetcher(gate.fetcher());
        loader.SetCacheKiB(2); // two of these small pictures
        QLabel label;
        int calls = 0;
        // True when the answer came queued (never inside the request) and the fetches grew by Fetches.
        const auto ask = [&](qint64 id, int Fetches) {
            const int before = calls;
            const int fetched = int(gate.fetched.size());
            loader.Request(&label, id, [&calls](const QImage &) { ++calls; });
            return calls == before && waitFor([&] { return calls == before + 1; }) &&
                   int(gate.fetched.size()) == fetched + Fetches;
        };
        QVERIFY(ask(1, 1));
        QVERIFY(ask(2, 1));
        QVERIFY(ask(3, 1)); // 1 goes
        QVERIFY(!loader.IsCached(1));
        QVERIFY(ask(2, 0)); // from the cache, and now the most recent
        QVERIFY(ask(4, 1)); // 3 goes, not 2
        QVERIFY(loader.IsCached(2) && loader.IsCached(4) && !loader.IsCached(3));
        QVERIFY(ask(3, 1));
    }
};

QUELBO_TEST_MAIN(TestThumbLoader)
#include "test_thumbloader.moc"
