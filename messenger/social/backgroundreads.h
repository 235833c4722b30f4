#pragma once
// Requests a window runs on workers of its own. Every read gets a stop flag its request looks at
// while it waits; the window cancels its reads when it closes and waits for them when it goes, and
// the application's end cancels and waits for every such pool before its objects go away, so no
// read outlives what it uses nor holds the program open on a server that no longer answers.
#include <QThreadPool>

#include <atomic>
#include <functional>
#include <memory>
#include <vector>

class TBackgroundReads
{
public:
    using Cancelled = std::function<bool()>;

    explicit TBackgroundReads(int MaxThreads = 2);
    // Cancels and waits (a cancelled request stops within a few milliseconds).
    ~TBackgroundReads();
    TBackgroundReads(const TBackgroundReads &) = delete;
    TBackgroundReads &operator=(const TBackgroundReads &) = delete;

    // Runs Read on a worker; Read passes the flag on to its request. Returns the read's flag.
    std::shared_ptr<std::atomic_bool> Start(std::function<void(const Cancelled &)> Read);
    // Tells every read started so far to stop; returns at once.
    void CancelAll();
    // Cancels, drops the reads not started and waits for the running ones.
    void Shutdown();
    // Reads started and not finished (tests).
    int Active() const { return m_active->load(); }

private:
    QThreadPool m_pool;
    std::vector<std::weak_ptr<std::atomic_bool>> m_flags;
    std::shared_ptr<std::atomic_int> m_active = std::make_shared<std::atomic_int>(0);
};
