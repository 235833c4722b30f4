#pragma once
// The send thread of a conversation window: it posts the queued messages strictly in order, one
// at a time, encoding each (pictures uploaded) first; an upload is tried as the post is. A post
// (or upload) that got no answer (no connection, a
// kept connection the restarted service closed, a reply cut off) goes again with the same identity
// until the service answers or RetryForMs have passed: the service stores it once, whichever try
// reached it. A post refused only because the service no longer knows the web login (it was
// restarted) stays first in line and goes again once the window renewed the login. A failure stops
// the drain; what is left goes with the next start. The thread lives as long as the window and
// sleeps while there is nothing to do, so a start is never lost between the end of one drain and
// the next. Nothing here touches a widget: results come as queued signals.
#include "talkcommon.h"

#include <QMutex>
#include <QThread>
#include <QWaitCondition>
#include <atomic>

class TTalkSender : public QThread
{
    Q_OBJECT
public:
    // Posts one encoded body of an item; false with the reply on failure. Answered: the service's
    // reply came (a refusal included); false when none did.
    using TPost = std::function<bool(const TMSGText &Item, const QString &Body, QString &Reply, bool &Answered)>;
    // How long and how often at least an unanswered message is tried (on the clock seam), and the
    // pause between tries.
    static constexpr qint64 RetryForMs = 20000;
    static constexpr int MinTries = 3;
    static constexpr int RetryGapMs = 1000;
    // Renewed logins one message may wait for.
    static constexpr int MaxRenewals = 3;

    TTalkSender(TSendQueue *Queue, TPost Post, QObject *parent = nullptr);
    ~TTalkSender() override;
    // The words of a service that no longer knows the caller's web login.
    static bool IsSessionLost(const QString &Reply);
    // Starts a drain: now, or after the running one when it is still at work.
    void Kick();
    // On close: drains everything, a failed item no longer stopping the rest and nothing tried
    // again; the thread ends then.
    void DrainAll();
    // No post is tried again from now on (the window goes): a pause between tries ends at once.
    void StopTrying();
    // The window goes: the thread ends after the post under way, nothing more is sent.
    void Stop();
    // Nothing to do until the next start: the queue is empty or waits after a failure or for a
    // renewed login.
    bool Waiting() const;

signals:
    void Posted(const TMSGText &Item);
    // Picture: a picture of the message could not be uploaded (nothing was posted).
    void Failed(const TMSGText &Item, const QString &Why, bool Picture);
    // The service forgot the web login: the first item waits for a renewal and the next start.
    void SessionLost();

protected:
    void run() override;

private:
    // Waits for work; false when the thread is to end.
    bool nextRound();
    void hold();
    // One item until it is posted, given up or held for a renewed login.
    enum class TOutcome { Posted, Failed, Held };
    TOutcome send(const TMSGText &Item, QString &Reply, bool &Picture);
    // Waits until the clock reaches Until or the window closes.
    void pause(qint64 Until);

    TSendQueue *m_queue;
    TPost m_post;
    mutable QMutex m_lock;
    QWaitCondition m_wake;
    // Under the lock: a drain was asked for since the last failure or hold; the thread works (not
    // asleep); it is to end once the queue is done (DrainAll) or at once (the window goes).
    bool m_kicked = false;
    bool m_busy = false;
    bool m_ending = false;
    bool m_quit = false;
    std::atomic_bool m_all{false};
    // The first item's tries: its identity, until when it is tried, its tries and the logins renewed
    // for it.
    QString m_tryingId;
    qint64 m_until = 0;
    int m_tries = 0;
    int m_renewals = 0;
    // Its body once its pictures were uploaded: a repeat of the post uploads nothing again.
    QString m_body;
    bool m_encoded = false;
};
Q_DECLARE_METATYPE(TMSGText)
