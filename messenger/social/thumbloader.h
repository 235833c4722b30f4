#pragma once
// The feed's thumbnails: fetched and decoded on a small pool off the UI thread, at most
// MaxInFlight requests at a time, the decoded pictures (or, with SetCacheBytes, their compressed
// bytes, decoded again off the UI thread when asked for) kept in a least-recently-used cache.
// Results reach a receiver by a queued call while it lives; a freed receiver's requests are
// dropped without waiting for them. Every fetch still under way is stopped and waited for early in
// the application's end, while events still reach the workers.
#include <QCache>
#include <QHash>
#include <QImage>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QThreadPool>
#include <atomic>
#include <functional>
#include <memory>
#include <vector>

class TThumbLoader : public QObject
{
    Q_OBJECT
public:
    // Bytes of the picture ID; Cancelled turns true when nobody waits for it any more.
    using Fetcher = std::function<QByteArray(qint64 ID, const std::function<bool()> &Cancelled)>;
    static constexpr int MaxInFlight = 6;

    // The loader of the run (owned by the application object).
    static TThumbLoader &Instance();
    // Stops and waits for the fetches of every loader (run at the application's end).
    static void ShutdownAll();

    explicit TThumbLoader(QObject *parent = nullptr);
    ~TThumbLoader() override;

    // The thumbnail of ID for Receiver: Done runs later on this thread (never inside this call),
    // only while Receiver lives; a null image when the picture could not be had.
    void Request(QObject *Receiver, qint64 ID, std::function<void(const QImage &)> Done);
    // Fetches ID into the cache for Owner when idle (after every thumbnail asked for); nobody is
    // told. Cancel(Owner) gives it up like a request.
    void Prefetch(QObject *Owner, qint64 ID);
    // Forgets every request of Receiver: waiting ones never start, running ones are told to stop.
    // Returns at once.
    void Cancel(QObject *Receiver);

    // How the bytes are had (default GetOnePhoto "DT" "Min"); for tests and benchmarks.
    void SetFetcher(Fetcher F);
    // Largest total of decoded pixels kept, in KiB.
    void SetCacheKiB(int KiB);
    // Keeps the fetched bytes instead of the decoded pictures: a fraction of the memory.
    void SetCacheBytes(bool On);
    void ClearCache();
    bool IsCached(qint64 ID) const { return m_cache.contains(ID) || m_bytes.contains(ID); }
    int CachedKiB() const { return int(m_cache.totalCost() + m_bytes.totalCost()); }
    // The cached decoded picture (now the most recently used), null when not cached so (the
    // bytes cache has none).
    QImage Cached(qint64 ID);
    int InFlight() const { return m_running; }
    int Waiting() const { return int(m_queue.size() + m_prefetch.size()); }

private:
    struct TWaiter {
        QPointer<QObject> Receiver;
        const QObject *Key = nullptr;
        std::function<void(const QImage &)> Done;
    };
    struct TJob {
        QList<TWaiter> Waiters;
        std::shared_ptr<std::atomic_bool> Cancelled;
        bool Running = false;
    };
    void pump();
    // Stops every fetch and waits for them (the destructor, and the application's end).
    void shutdown();
    void finished(qint64 ID, const QImage &Img, const QByteArray &Bytes);

    QThreadPool m_pool;
    // The stop flag of every fetch started and not yet done.
    std::vector<std::weak_ptr<std::atomic_bool>> m_runFlags;
    Fetcher m_fetcher;
    QHash<qint64, TJob> m_jobs;
    QList<qint64> m_queue;
    QList<qint64> m_prefetch; // fetched only when m_queue is empty
    QCache<qint64, QImage> m_cache;
    QCache<qint64, QByteArray> m_bytes;
    bool m_keepBytes = false;
    int m_running = 0;
};
