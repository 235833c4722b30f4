#include "talksender.h"

#include "chatbody.h"
#include "clock.h"
#include "gbk.h"
#include "zkweb.h"

TTalkSender::TTalkSender(TSendQueue *Queue, TPost Post, QObject *parent)
    : QThread(parent), m_queue(Queue), m_post(std::move(Post))
{
    qRegisterMetaType<TMSGText>();
}

TTalkSender::~TTalkSender()
{
    Stop();
}

bool TTalkSender::IsSessionLost(const QString &Reply)
{
    // Said before anything is stored: sending the item again cannot double it. The words come
    // as UTF-8, as the session check reads them, though the reply was read as GBK.
    static const QString words = QStringLiteral("已经过期");
    const QString text = Reply.trimmed();
    return text == words || QString::fromUtf8(Gbk::encode(text)) == words;
}

void TTalkSender::Kick()
{
    {
        QMutexLocker lock(&m_lock);
        m_kicked = true;
        m_wake.wakeAll();
    }
    if (!isRunning())
        start();
}

void TTalkSender::StopTrying()
{
    m_all = true;
    QMutexLocker lock(&m_lock);
    m_wake.wakeAll();
}

void TTalkSender::Stop()
{
    StopTrying();
    {
        QMutexLocker lock(&m_lock);
        m_quit = true;
        m_wake.wakeAll();
    }
    wait();
}

void TTalkSender::DrainAll()
{
    StopTrying();
    {
        QMutexLocker lock(&m_lock);
        m_ending = true;
        m_wake.wakeAll();
    }
    if (!isRunning() && m_queue->Count() > 0)
        start();
    wait();
}

bool TTalkSender::Waiting() const
{
    QMutexLocker lock(&m_lock);
    return !m_busy && !(m_queue->Count() > 0 && (m_kicked || m_all));
}

bool TTalkSender::nextRound()
{
    QMutexLocker lock(&m_lock);
    for (;;) {
        if (m_quit)
            break;
        // Looked at under the lock a start takes: one asked for after this look wakes the wait.
        if (m_queue->Count() > 0 && (m_kicked || m_all)) {
            m_busy = true;
            return true;
        }
        if (m_ending)
            break;
        m_busy = false;
        m_wake.wait(&m_lock);
    }
    m_busy = false;
    return false;
}

void TTalkSender::hold()
{
    // Starts asked for before a failure are used up by it: the rest waits for the next one.
    QMutexLocker lock(&m_lock);
    m_kicked = false;
}

void TTalkSender::pause(qint64 Until)
{
    QMutexLocker lock(&m_lock);
    while (!m_all && Clock::tickMs() < Until)
        m_wake.wait(&m_lock, 10);
}

TTalkSender::TOutcome TTalkSender::send(const TMSGText &Item, QString &Reply, bool &Picture)
{
    // The tries of one message are counted and timed from its first, across renewed logins.
    if (Item.SendID != m_tryingId || m_tryingId.isEmpty()) {
        m_tryingId = Item.SendID;
        m_until = Clock::tickMs() + RetryForMs;
        m_tries = 0;
        m_renewals = 0;
        m_body.clear();
        m_encoded = false;
    }
    for (;;) {
        bool answered = false;
        Reply.clear();
        ++m_tries;
        // Its pictures go first, with the same tries and renewed logins as the post itself.
        Picture = !m_encoded;
        if (!m_encoded) {
            const TChatEncoded enc =
                ChatTextEncode(Item.Text, [&](const QStringList &Paths, QStringList &Numbers, QString &Error) {
                    return PostMsgPics(Paths, Numbers, Error, answered, Item.SendID);
                });
            if (enc.Ok) {
                m_body = enc.Body;
                m_encoded = true;
                Picture = false;
            } else {
                Reply = enc.Error;
            }
        }
        if (m_encoded && m_post(Item, m_body, Reply, answered)) {
            m_tryingId.clear();
            return TOutcome::Posted;
        }
        // A lost login is renewed however long the message has been tried: the service answers.
        const bool lost = answered && IsSessionLost(Reply);
        if (lost && !m_all && m_renewals < MaxRenewals) {
            ++m_renewals;
            return TOutcome::Held;
        }
        // Unanswered, a message is tried for a while and a few times at least: one try that took
        // all the time (a connection that hung) still leaves its repeats.
        const bool tried = m_tries >= MinTries && Clock::tickMs() >= m_until;
        if (m_all || answered || tried) {
            m_tryingId.clear();
            return TOutcome::Failed;
        }
        pause(Clock::tickMs() + RetryGapMs);
    }
}

void TTalkSender::run()
{
    // The web login is the window's to renew, on its own thread: a lost one is told, not renewed here.
    const ZkWeb::TWorkerRequests worker({});
    TMSGText item;
    while (nextRound()) {
        if (!m_queue->First(item))
            continue;
        QString reply;
        bool picture = false;
        switch (send(item, reply, picture)) {
        case TOutcome::Posted:
            m_queue->RemoveFirst();
            ReadStoredAnswer(reply, item.StoredID, item.StoredAt);
            emit Posted(item);
            break;
        case TOutcome::Held:
            hold();
            emit SessionLost();
            break;
        case TOutcome::Failed:
            m_queue->RemoveFirst();
            if (!m_all)
                hold();
            emit Failed(item, reply, picture);
            break;
        }
    }
}
