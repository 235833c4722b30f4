/*
 * Hands out texts in the order they came: AddItem starts an idle timer, and the first tick that
 * finds the queue empty stops it.
 */
#include "mytimer.h"

#include "clock.h"

TMyTimer::TMyTimer(QObject *parent) : QObject(parent), m_timer(new SeamTimer(this))
{
    m_timer->setInterval(10);
    connect(m_timer, &SeamTimer::timeout, this, &TMyTimer::Tick);
}

void TMyTimer::AddItem(const QString &Text, QObject *O)
{
    m_queue.append({Text, O});
    if (!m_timer->isActive())
        m_timer->start();
}

bool TMyTimer::Enabled() const
{
    return m_timer->isActive();
}

void TMyTimer::Tick()
{
    if (m_queue.isEmpty()) {
        m_timer->stop();
        return;
    }
    // Taken off first, so an entry is dropped when MyOnTimer is unset.
    const auto item = m_queue.takeFirst();
    if (MyOnTimer)
        MyOnTimer(item.first, item.second);
}
