#include "talksender.h"

#include "chatbody.h"
#include "gbk.h"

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
            if (!ok && enc.Ok && !m_all && !m_held && IsSessionLost(reply)) {
                m_held = true;
                m_seen = int(m_kicks);
                emit SessionLost();
                return;
            }
            m_held = false;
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
