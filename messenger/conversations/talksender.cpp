#include "talksender.h"

#include "chatbody.h"

TTalkSender::TTalkSender(TSendQueue *Queue, TPost Post, QObject *parent)
    : QThread(parent), m_queue(Queue), m_post(std::move(Post))
{
    qRegisterMetaType<TMSGText>();
    connect(this, &QThread::finished, this, [this] {
        if (m_kicks != m_seen && m_queue->Count() > 0 && !m_all)
            start();
    });
}

TTalkSender::~TTalkSender()
{
    wait();
}

void TTalkSender::Kick()
{
    ++m_kicks;
    if (!isRunning())
        start();
}

void TTalkSender::DrainAll()
{
    wait();
    m_all = true;
    if (m_queue->Count() > 0) {
        start();
        wait();
    }
}

void TTalkSender::run()
{
    for (;;) {
        m_seen = int(m_kicks);
        TMSGText item;
        bool failed = false;
        while (m_queue->First(item)) {
            const TChatEncoded enc = ChatTextEncode(item.Text);
            QString reply = enc.Error;
            const bool ok = enc.Ok && m_post(item, enc.Body, reply);
            m_queue->RemoveFirst();
            if (ok) {
                emit Posted(item);
                continue;
            }
            // Starts asked for before the failure are used up by it.
            m_seen = int(m_kicks);
            emit Failed(item, reply, !enc.Ok);
            if (!m_all) {
                failed = true;
                break;
            }
        }
        // After a failure the rest waits for the next start; a start asked for during a good
        // drain is served at once.
        if (failed || m_all || m_kicks == m_seen || m_queue->Count() == 0)
            return;
    }
}
