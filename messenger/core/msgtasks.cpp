/*
 * Runs two timer-driven queues that work from the front. TTask holds keyed records; each timeout
 * stops its timer before OnTimer runs, so another round needs a call of SetActive(true).
 * TThearList passes its front item to OnTask and removes it only in Done, which starts the timer
 * again while items remain.
 */
#include "msgtasks.h"

#include "clock.h"

TTask::TTask(QObject *parent) : QObject(parent), m_timer(new SeamTimer(this))
{
    m_timer->setInterval(Interval);
    connect(m_timer, &SeamTimer::timeout, this, [this] {
        m_timer->stop();
        if (OnTimer)
            OnTimer();
    });
}

int TTask::NewKey()
{
    static int counter = 0;
    if (++counter <= 0)
        counter = 1;
    return counter;
}

int TTask::Add(int key, const TTaskType &task)
{
    if (key <= 0)
        key = m_list.isEmpty() ? 1 : m_list.last().first.toInt() + 1;
    AddKey(QString::number(key), task);
    return key;
}

QString TTask::AddKey(const QString &keyText, const TTaskType &task)
{
    // Text that reads as no positive int, such as "abc", gets a number from Add, which comes back
    // here with it.
    if (keyText.toInt() <= 0)
        return QString::number(Add(0, task));
    for (auto &entry : m_list)
        if (entry.first == keyText) {
            // A repeated key keeps its place but gets a new record, so a pointer taken earlier
            // from Find or First dangles.
            entry.second = std::make_shared<TTaskType>(task);
            return keyText;
        }
    m_list.append({keyText, std::make_shared<TTaskType>(task)});
    return keyText;
}

void TTask::Remove(int key)
{
    RemoveKey(QString::number(key));
}

void TTask::RemoveKey(const QString &keyText)
{
    for (qsizetype i = 0; i < m_list.size(); ++i)
        if (m_list[i].first == keyText) {
            m_list.removeAt(i);
            // Stops even when other records remain, so the caller has to restart it; an unknown
            // key leaves it running.
            m_timer->stop();
            return;
        }
}

void TTask::Clear()
{
    m_list.clear();
    m_timer->stop();
}

TTaskType *TTask::Find(int key)
{
    return FindKey(QString::number(key));
}

TTaskType *TTask::FindKey(const QString &keyText)
{
    for (auto &entry : m_list)
        if (entry.first == keyText)
            return entry.second.get();
    return nullptr;
}

TTaskType *TTask::First()
{
    return m_list.isEmpty() ? nullptr : m_list.first().second.get();
}

int TTask::FirstKey() const
{
    return m_list.isEmpty() ? 0 : m_list.first().first.toInt();
}

void TTask::SetActive(bool on)
{
    if (on)
        m_timer->start();
    else
        m_timer->stop();
}

bool TTask::Active() const
{
    return m_timer->isActive();
}

TTask &PicTasks()
{
    static TTask *tasks = new TTask;
    return *tasks;
}

TThearList::TThearList(QObject *parent) : QObject(parent), m_timer(new SeamTimer(this))
{
    m_timer->setInterval(50);
    connect(m_timer, &SeamTimer::timeout, this, &TThearList::tick);
}

void TThearList::AddItem(Item item, bool start)
{
    m_items.append(std::move(item));
    if (start)
        m_timer->start();
}

void TThearList::Start()
{
    m_timer->start();
}

void TThearList::tick()
{
    if (Busy)
        return;
    m_timer->stop();
    if (m_items.isEmpty())
        return;
    Busy = true;
    // This copy shares ownership and keeps the record alive when OnTask calls Done, which removes
    // the front entry.
    const Item first = m_items.first();
    if (OnTask)
        OnTask(first);
    Busy = false;
}

void TThearList::Done()
{
    if (!m_items.isEmpty()) {
        m_items.removeFirst();
        Busy = false;
    }
    if (!m_items.isEmpty())
        m_timer->start();
}
