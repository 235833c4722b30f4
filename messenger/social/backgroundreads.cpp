/*
 * Runs reads on a pool that can be stopped from outside. Each object enters itself in a shared,
 * locked set, which a routine run at the application's end walks to shut every pool down. Stopping
 * is cooperative: a flag is set, and the read has to look at it.
 */
#include "backgroundreads.h"

#include <QCoreApplication>
#include <QMutex>
#include <QSet>

namespace {
QMutex g_liveLock;
QSet<TBackgroundReads *> &liveReads()
{
    static QSet<TBackgroundReads *> s;
    return s;
}

// Runs early in the application's destructor: every read still under way stops before the
// objects it uses go.
void shutdownAllReads()
{
    const QMutexLocker lock(&g_liveLock);
    for (TBackgroundReads *r : std::as_const(liveReads()))
        r->Shutdown();
}

void registerReads(TBackgroundReads *r)
{
    static const bool routine = [] {
        qAddPostRoutine(shutdownAllReads);
        return true;
    }();
    Q_UNUSED(routine);
    const QMutexLocker lock(&g_liveLock);
    liveReads().insert(r);
}

void unregisterReads(TBackgroundReads *r)
{
    const QMutexLocker lock(&g_liveLock);
    liveReads().remove(r);
}
} // namespace

TBackgroundReads::TBackgroundReads(int MaxThreads)
{
    m_pool.setMaxThreadCount(std::max(1, MaxThreads));
    m_pool.setExpiryTimeout(5000);
    registerReads(this);
}

TBackgroundReads::~TBackgroundReads()
{
    // Leaving the set first keeps the exit routine from reaching an object that is being
    // destroyed.
    unregisterReads(this);
    Shutdown();
}

std::shared_ptr<std::atomic_bool> TBackgroundReads::Start(std::function<void(const Cancelled &)> Read)
{
    std::erase_if(m_flags, [](const std::weak_ptr<std::atomic_bool> &f) { return f.expired(); });
    auto flag = std::make_shared<std::atomic_bool>(false);
    m_flags.push_back(flag);
    ++*m_active;
    // The task holds the flag and the counter itself, so CancelAll may drop its list while reads
    // still run.
    m_pool.start([read = std::move(Read), flag, active = m_active] {
        if (!flag->load())
            read([flag] { return flag->load(); });
        --*active;
    });
    return flag;
}

void TBackgroundReads::CancelAll()
{
    for (const std::weak_ptr<std::atomic_bool> &f : m_flags)
        if (const auto flag = f.lock())
            flag->store(true);
    m_flags.clear();
}

void TBackgroundReads::Shutdown()
{
    // The flags must be set before the wait, or it would last until each read finished by itself.
    CancelAll();
    // Reads not started yet never run: their flags are set, so they end at once.
    m_pool.waitForDone();
}
