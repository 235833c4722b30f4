#pragma once
// The two watchers of the business client: the server-alive probe of the shop server (LX=110,
// one pass every 60 x 100 ms) and the internet check that probes the central web service every
// 5000 ms while the relay connection is down. Each probe runs on a worker thread; the waits
// between passes are clock-seam timers, and the results come back on the user-interface thread.
#include <QObject>
#include <QString>
#include <functional>

class SeamTimer;

// Opens a TCP connection to Host:Port and closes it; false when none could be made.
bool IsTcpPortReachable(const QString &Host, int Port, int TimeoutMs = 5000);

// Runs Work on a worker thread and hands its result to Done on Context's thread.
void RunProbe(QObject *Context, std::function<QString()> Work, std::function<void(const QString &)> Done);

class TCheckInternetOnLine : public QObject
{
    Q_OBJECT
public:
    static constexpr int PassMs = 5000;
    // Created suspended.
    TCheckInternetOnLine(const QString &Url, QObject *parent = nullptr);

    QString URL;
    std::function<void(bool Ok)> Callback;
    bool SuspendAfterProbe = false;
    int SkipCount = 0;

    // SkipCount 0, no suspension pending, run a pass now.
    void Restart();
    bool Suspended() const { return m_suspended; }
    bool Probing() const { return m_probing; }
    int Passes() const { return m_passes; }

private:
    void pass();
    void afterPass();
    void NotifyOwner();
    SeamTimer *m_sleep;
    bool m_suspended = true;
    bool m_probing = false;
    int m_passes = 0;
};

// The server-alive watcher (IdThreadSrvOnLine).
class TSrvOnLine : public QObject
{
    Q_OBJECT
public:
    static constexpr int WaitMs = 60 * 100;
    explicit TSrvOnLine(QObject *parent = nullptr);

    // Consecutive failed probes, 0..19.
    int Tag = 0;
    // Called on the user-interface thread after a failed probe, before Tag moves on.
    std::function<void(int Tag)> OnProbeFailed;
    // Called after a good probe with the Tag it had before.
    std::function<void(int PreviousTag)> OnProbeOk;

    void Start();
    void Stop();
    bool Running() const { return m_running; }
    int Probes() const { return m_probes; }

private:
    void pass();
    SeamTimer *m_wait;
    bool m_running = false;
    bool m_probing = false;
    int m_probes = 0;
};
