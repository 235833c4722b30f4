/*
 * Turns picture IDs into decoded thumbnails through one job per ID, which collects the waiters for
 * that ID. Request and Prefetch add waiters and queue the job, pump starts jobs while slots are
 * free, and a worker posts its result back to finished, which fills the cache, tells the waiters
 * and pumps again. Jobs, queues and caches are touched only on the loader's own thread; a worker
 * gets copies and shares just the stop flag.
 */
#include "thumbloader.h"

#include "photoroutines.h"

#include <QCoreApplication>
#include <QSet>

namespace {
QByteArray fetchThumb(qint64 ID, const std::function<bool()> &Cancelled)
{
    return DownloadPhotoBytes(QStringLiteral("DT"), QStringLiteral("Min"), ID, Cancelled);
}

// Cost in KiB, at least 1 so that a tiny picture still counts towards the limit. An 80 x 80
// picture with 4 bytes a pixel has 25600 bytes and costs 25.
int costOf(const QImage &Img)
{
    return std::max(1, int(Img.sizeInBytes() / 1024));
}

int costOf(const QByteArray &Bytes)
{
    return std::max(1, int(Bytes.size() / 1024));
}

// The loaders alive (user-interface thread only).
QSet<TThumbLoader *> &liveLoaders()
{
    static QSet<TThumbLoader *> s;
    return s;
}
} // namespace

// Runs at the start of the application's destructor: once it has gone on, a worker's request
// gets no more events (neither its answer nor its stop flag's poll) and would never end.
void TThumbLoader::ShutdownAll()
{
    for (TThumbLoader *l : std::as_const(liveLoaders()))
        l->shutdown();
}

TThumbLoader &TThumbLoader::Instance()
{
    // The QPointer turns null when the application object deletes the loader, so a later call
    // makes a new one.
    static QPointer<TThumbLoader> one;
    if (!one)
        one = new TThumbLoader(QCoreApplication::instance());
    return *one;
}

TThumbLoader::TThumbLoader(QObject *parent) : QObject(parent), m_fetcher(fetchThumb)
{
    m_pool.setMaxThreadCount(MaxInFlight);
    m_pool.setExpiryTimeout(5000);
    // 8 MiB: about 320 thumbnails of 80 x 80, several screens of posts; rows paint from here.
    m_cache.setMaxCost(8 * 1024);
    m_bytes.setMaxCost(8 * 1024);
    // The static initialiser registers the routine once, however many loaders are made.
    static const bool routine = [] {
        qAddPostRoutine(&TThumbLoader::ShutdownAll);
        return true;
    }();
    Q_UNUSED(routine);
    liveLoaders().insert(this);
}

TThumbLoader::~TThumbLoader()
{
    liveLoaders().remove(this);
    shutdown();
}

// The flags are set before the wait, which would otherwise last as long as the downloads. The wait
// itself is needed because running workers still use this object to post their results. A second
// call finds empty queues and an idle pool and does nothing more.
void TThumbLoader::shutdown()
{
    m_queue.clear();
    m_prefetch.clear();
    for (const std::weak_ptr<std::atomic_bool> &f : m_runFlags)
        if (const auto flag = f.lock())
            flag->store(true);
    // The fetches look at their flag every few milliseconds.
    m_pool.waitForDone();
}

void TThumbLoader::SetFetcher(Fetcher F)
{
    // An empty function brings back the default. Fetches already started keep the copy they were
    // given.
    m_fetcher = F ? std::move(F) : Fetcher(fetchThumb);
}

void TThumbLoader::SetCacheKiB(int KiB)
{
    m_cache.setMaxCost(std::max(1, KiB));
    m_bytes.setMaxCost(std::max(1, KiB));
}

// Only one cache is in use at a time, so the other is emptied. Fetches under way are stored by the
// setting in force when they finish.
void TThumbLoader::SetCacheBytes(bool On)
{
    m_keepBytes = On;
    if (On)
        m_cache.clear();
    else
        m_bytes.clear();
}

QImage TThumbLoader::Cached(qint64 ID)
{
    const QImage *img = m_cache.object(ID);
    return img ? *img : QImage();
}

void TThumbLoader::ClearCache()
{
    m_cache.clear();
    m_bytes.clear();
}

void TThumbLoader::Request(QObject *Receiver, qint64 ID, std::function<void(const QImage &)> Done)
{
    if (!Receiver || !Done)
        return;
    // Only decoded pictures are answered here. When bytes are kept, the request goes on as a job,
    // and the worker decodes them without fetching.
    if (const QImage *hit = m_cache.object(ID)) {
        QMetaObject::invokeMethod(
            Receiver, [done = std::move(Done), img = *hit] { done(img); }, Qt::QueuedConnection);
        return;
    }
    TJob &job = m_jobs[ID];
    job.Waiters.append({QPointer<QObject>(Receiver), Receiver, std::move(Done)});
    // A job that is not running sits in one of the two lists. Asking for a prefetched ID moves it
    // to m_queue; left in both, it would be started twice.
    if (!job.Running && !m_queue.contains(ID)) {
        m_prefetch.removeOne(ID);
        m_queue.append(ID);
    }
    pump();
}

void TThumbLoader::Prefetch(QObject *Owner, qint64 ID)
{
    if (!Owner || IsCached(ID) || m_jobs.contains(ID))
        return;
    // A waiter told nothing: the owner's Cancel gives the fetch up.
    m_jobs[ID].Waiters.append({QPointer<QObject>(Owner), Owner, {}});
    m_prefetch.append(ID);
    pump();
}

void TThumbLoader::Cancel(QObject *Receiver)
{
    for (auto it = m_jobs.begin(); it != m_jobs.end();) {
        TJob &job = it.value();
        // Key is only compared as an address, so it still matches when the QPointer has already
        // turned null. Waiters of other receivers that are gone are cleared out on the way.
        job.Waiters.removeIf([Receiver](const TWaiter &w) { return w.Key == Receiver || !w.Receiver; });
        if (!job.Waiters.isEmpty()) {
            ++it;
        } else if (job.Running) {
            // The running job stays in m_jobs until finished sees it, so a new request for the ID
            // joins it instead of starting a second fetch alongside.
            job.Cancelled->store(true);
            ++it;
        } else {
            m_queue.removeOne(it.key());
            m_prefetch.removeOne(it.key());
            it = m_jobs.erase(it);
        }
    }
}

void TThumbLoader::pump()
{
    // With eight IDs queued and MaxInFlight 6, six start now and the other two as finished frees
    // slots.
    while (m_running < MaxInFlight && (!m_queue.isEmpty() || !m_prefetch.isEmpty())) {
        const qint64 id = !m_queue.isEmpty() ? m_queue.takeFirst() : m_prefetch.takeFirst();
        TJob &job = m_jobs[id];
        job.Running = true;
        job.Cancelled = std::make_shared<std::atomic_bool>(false);
        // Flags whose job and worker are both gone are removed, which keeps the list from growing
        // with each fetch.
        std::erase_if(m_runFlags, [](const std::weak_ptr<std::atomic_bool> &f) { return f.expired(); });
        m_runFlags.push_back(job.Cancelled);
        ++m_running;
        const QByteArray *kept = m_bytes.object(id);
        m_pool.start([this, id, fetch = m_fetcher, cancelled = job.Cancelled, kept = kept ? *kept : QByteArray()] {
            const QByteArray bytes = !kept.isEmpty() ? kept : fetch(id, [cancelled] { return cancelled->load(); });
            QImage img;
            // Cancelled, empty and undecodable results all leave a null image, which finished does
            // not cache, so a later request tries again.
            if (!cancelled->load() && !bytes.isEmpty())
                img.loadFromData(bytes, "JPG");
            QMetaObject::invokeMethod(
                this, [this, id, img, bytes] { finished(id, img, bytes); }, Qt::QueuedConnection);
        });
    }
}

void TThumbLoader::finished(qint64 ID, const QImage &Img, const QByteArray &Bytes)
{
    --m_running;
    auto it = m_jobs.find(ID);
    if (it != m_jobs.end()) {
        const bool cancelled = it->Cancelled && it->Cancelled->load();
        it->Waiters.removeIf([](const TWaiter &w) { return !w.Receiver; });
        if (cancelled && !it->Waiters.isEmpty()) {
            // Asked for again after it was given up: once more.
            it->Running = false;
            m_queue.prepend(ID);
        } else {
            // The job is taken out before the callbacks run, because a callback may call Request
            // or Cancel and change m_jobs under the iterator.
            const QList<TWaiter> waiters = std::move(it->Waiters);
            m_jobs.erase(it);
            if (!Img.isNull() && !m_keepBytes)
                m_cache.insert(ID, new QImage(Img), costOf(Img));
            // A copy of exactly the picture's bytes: the fetched ones may sit in a larger buffer.
            if (!Img.isNull() && m_keepBytes && !m_bytes.contains(ID))
                m_bytes.insert(ID, new QByteArray(Bytes.constData(), Bytes.size()), costOf(Bytes));
            for (const TWaiter &w : waiters)
                if (w.Receiver && w.Done)
                    w.Done(Img);
        }
    }
    pump();
}
