/*
 * Runs look-ups one at a time and lets the newest request win. AddTask stores the request and
 * calls Run, which takes the last queue entry, drops the rest and hands it to OnTask. Requests
 * arriving during that call stay queued. A 10 ms timer then calls Run again to pick them up, and
 * the cycle ends once the queue is empty.
 */
#include "sockettask.h"

#include "clock.h"

TSocketTask::TSocketTask(QObject *parent) : QObject(parent), m_timer(new SeamTimer(this))
{
    m_timer->setInterval(10);
    connect(m_timer, &SeamTimer::timeout, this, &TSocketTask::TimerTick);
}

TSocketTask::~TSocketTask() = default;

void TSocketTask::AddTask(QWidget *control, quint8 kind, const QString &sql, const QRect &rect, const QString &keyText)
{
    {
        // The inner block frees the lock before Run, because TakeLatest locks the same
        // non-recursive mutex and would deadlock.
        QMutexLocker lock(&m_lock);
        auto it = std::find_if(m_tasks.begin(), m_tasks.end(), [kind](const TTaskRec &t) { return t.Kind == kind; });
        if (it != m_tasks.end()) {
            // A newer keystroke of the same look-up replaces the stale one but keeps its place.
            it->Control = control;
            it->Sql = sql;
            it->Rect = rect;
            it->KeyText = keyText;
        } else {
            m_tasks.push_back(TTaskRec{control, kind, rect, sql, keyText});
        }
    }
    Run();
}

void TSocketTask::Run()
{
    // OnTask may re-enter through AddTask; the new entry then waits for the timer tick.
    if (m_running)
        return;
    m_running = true;
    TTaskRec task;
    if (TakeLatest(task) && OnTask) {
        try {
            OnTask(task.Control.data(), task.Kind, task.Sql, task.Rect, task.KeyText);
        } catch (...) {
            // A failed look-up must not stop the queue.
        }
        // Started after a failed look-up too, so entries queued meanwhile still get their turn.
        m_timer->start();
    }
    m_running = false;
}

bool TSocketTask::TakeLatest(TTaskRec &task)
{
    QMutexLocker lock(&m_lock);
    if (m_tasks.empty())
        return false;
    task = m_tasks.back();
    m_tasks.clear();
    return true;
}

int TSocketTask::PendingCount() const
{
    QMutexLocker lock(&m_lock);
    return int(m_tasks.size());
}

bool TSocketTask::TimerActive() const
{
    return m_timer->isActive();
}

void TSocketTask::TimerTick()
{
    m_timer->stop();
    Run();
}
