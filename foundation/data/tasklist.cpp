/*
 * Queues texts and hands them to OnTask one per timer tick, so the caller of Add returns before
 * its text is handled.
 */
#include "tasklist.h"

#include "clock.h"

TSingleTask::TSingleTask(QObject *parent) : QObject(parent), m_timer(new SeamTimer(this))
{
    m_timer->setInterval(5);
    connect(m_timer, &SeamTimer::timeout, this, &TSingleTask::Tick);
}

TSingleTask::~TSingleTask() = default;

void TSingleTask::Add(const QString &text)
{
    List.append(text);
    if (!m_timer->isActive())
        m_timer->start();
}

void TSingleTask::AddInt(qint64 value)
{
    Add(QString::number(value));
}

void TSingleTask::Tick()
{
    if (List.isEmpty()) {
        m_timer->stop();
        return;
    }
    // Taken out before the callback runs, so OnTask may itself call Add.
    const QString first = List.takeFirst();
    if (OnTask)
        OnTask(first);
}

bool TSingleTask::TimerActive() const
{
    return m_timer->isActive();
}
