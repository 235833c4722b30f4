#pragma once
// The send thread of a conversation window: it posts the queued messages strictly in order, one
// at a time, encoding each (pictures uploaded) first. The first failure stops the drain; what is
// left goes with the next start. A post refused only because the service no longer knows the web
// login (it was restarted) stays first in line and is sent once more after the login is renewed.
// Nothing here touches a widget: results come as queued signals.
#include "talkcommon.h"

#include <QThread>
#include <atomic>

class TTalkSender : public QThread
{
    Q_OBJECT
public:
    // Posts one encoded body of an item; false with the reply on failure.
    using TPost = std::function<bool(const TMSGText &Item, const QString &Body, QString &Reply)>;
    TTalkSender(TSendQueue *Queue, TPost Post, QObject *parent = nullptr);
    ~TTalkSender() override;
    // The words of a service that no longer knows the caller's web login.
    static bool IsSessionLost(const QString &Reply);
    // Starts a drain unless one runs; a start while running is remembered and drains again.
    void Kick();
    // On close: drains everything, a failed item no longer stopping the rest; waits for the end.
    void DrainAll();

signals:
    void Posted(const TMSGText &Item);
    // Picture: a picture of the message could not be uploaded (nothing was posted).
    void Failed(const TMSGText &Item, const QString &Why, bool Picture);
    // The service forgot the web login: the first item waits for a renewal and the next start.
    void SessionLost();

protected:
    void run() override;

private:
    TSendQueue *m_queue;
    TPost m_post;
    // Starts asked for, and the count a drain has seen: a start asked for while the thread was
    // ending is not lost (the finished handler starts it again).
    std::atomic_int m_kicks{0};
    std::atomic_int m_seen{0};
    std::atomic_bool m_all{false};
    // The first item was held once for a renewed login; a second such refusal is a failure.
    std::atomic_bool m_held{false};
};
Q_DECLARE_METATYPE(TMSGText)
