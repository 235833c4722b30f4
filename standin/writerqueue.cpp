#include "writerqueue.h"

#include <QHash>

std::list<WriterQueue::Waiter>::iterator WriterQueue::next()
{
    // each waiter's place among its own account's: the first write of every account goes before
    // the second of any, and the account served last goes behind the others
    auto best = m_waiting.end();
    int bestRank = 0;
    QHash<int, int> ahead;
    for (auto it = m_waiting.begin(); it != m_waiting.end(); ++it) {
        int &seen = ahead[it->account];
        const int rank = seen++ + (it->account == m_lastServed ? 1 : 0);
        if (best == m_waiting.end() || rank < bestRank) {
            best = it;
            bestRank = rank;
        }
    }
    return best;
}

bool WriterQueue::take(int account, std::chrono::milliseconds wait)
{
    std::unique_lock lock(m_lock);
    if (!m_held && m_waiting.empty()) {
        m_held = true;
        m_holder = m_lastServed = account;
        return true;
    }
    if (wait.count() == 0)
        return false;
    const auto me = m_waiting.insert(m_waiting.end(), Waiter{++m_arrivals, account, false});
    const auto granted = [&me] { return me->granted; };
    if (wait.count() < 0)
        m_turn.wait(lock, granted);
    else
        m_turn.wait_for(lock, wait, granted);
    const bool got = me->granted;
    m_waiting.erase(me);
    return got;
}

void WriterQueue::release()
{
    std::lock_guard lock(m_lock);
    const auto it = next();
    if (it == m_waiting.end()) {
        m_held = false;
        return;
    }
    // handed over, never free in between: nobody who came later takes it first
    it->granted = true;
    m_holder = m_lastServed = it->account;
    m_turn.notify_all();
}

bool WriterQueue::othersWaiting() const
{
    std::lock_guard lock(m_lock);
    for (const Waiter &w : m_waiting)
        if (!w.granted && w.account != m_holder)
            return true;
    return false;
}
