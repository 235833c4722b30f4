/*
 * Serves the time from one shared state, which either passes the system clock through or holds a
 * fake clock. Under the fake clock a started SeamTimer joins a list here, and advance() steps from
 * one due timer to the next and emits its timeout. Under the real clock the same object drives a
 * child QTimer, created on its first start. The shared state has no lock.
 */
#include "clock.h"

#include <QElapsedTimer>
#include <QThread>
#include <QTimer>
#include <QPointer>
#include <algorithm>
#include <vector>

struct FakeClockState {
    bool fake = false;
    QDateTime start;
    qint64 tick = 0;
    quint64 order = 0;
    std::vector<SeamTimer *> timers;

    void remove(SeamTimer *t) { timers.erase(std::remove(timers.begin(), timers.end(), t), timers.end()); }
    // Equal due times go to the timer started first: with limit 100 and timers due at 50 (order
    // 3), 50 (order 2) and 120, the one with order 2 is returned. Null means nothing is due.
    SeamTimer *nextDue(qint64 limit)
    {
        SeamTimer *best = nullptr;
        for (SeamTimer *t : timers) {
            if (t->m_due > limit)
                continue;
            if (!best || t->m_due < best->m_due || (t->m_due == best->m_due && t->m_order < best->m_order))
                best = t;
        }
        return best;
    }
};

namespace {
FakeClockState &state()
{
    static FakeClockState s;
    return s;
}
QElapsedTimer &realTick()
{
    static QElapsedTimer t = [] { QElapsedTimer e; e.start(); return e; }();
    return t;
}
} // namespace

namespace Clock {

QDateTime now()
{
    auto &s = state();
    if (s.fake)
        return s.start.addMSecs(s.tick);
    return QDateTime::currentDateTime();
}

qint64 tickMs()
{
    auto &s = state();
    return s.fake ? s.tick : realTick().elapsed();
}

void useFake(const QDateTime &start)
{
    auto &s = state();
    s.fake = true;
    s.start = start;
    s.tick = 0;
    s.timers.clear();
}

void useReal()
{
    auto &s = state();
    // Without this, isActive() would stay true for timers no longer listed.
    for (SeamTimer *t : s.timers)
        t->m_fakeActive = false;
    s.timers.clear();
    s.fake = false;
}

bool isFake()
{
    return state().fake;
}

void setNow(const QDateTime &when)
{
    auto &s = state();
    // The tick stays put, so pending timers keep their remaining wait. At tick 5000, setting
    // 12:00:00 makes start 11:59:55.
    s.start = when.addMSecs(-s.tick);
}

void advance(qint64 ms)
{
    auto &s = state();
    const qint64 target = s.tick + std::max<qint64>(ms, 0);
    // Asks again after each timeout, because a slot may start, stop or delete timers. A 30 ms
    // repeating timer started at tick 0 fires at 30, 60 and 90 during advance(100).
    while (SeamTimer *t = s.nextDue(target)) {
        s.tick = std::max(s.tick, t->m_due);
        if (t->m_singleShot) {
            t->m_fakeActive = false;
            s.remove(t);
        } else {
            // At least 1 ms on, or a repeating timer with interval 0 would stay due and the loop
            // would not end.
            t->m_due = s.tick + std::max(1, t->m_interval);
            t->m_order = ++s.order;
        }
        QPointer<SeamTimer> guard(t);
        emit t->timeout();
    }
    s.tick = target;
}

void sleepMs(int ms)
{
    if (isFake())
        advance(ms);
    else
        QThread::msleep(ms);
}

} // namespace Clock

SeamTimer::SeamTimer(QObject *parent) : QObject(parent) {}

SeamTimer::~SeamTimer()
{
    // Otherwise advance() would reach a deleted timer through the list.
    state().remove(this);
}

void SeamTimer::setInterval(int ms)
{
    m_interval = ms;
    if (m_timer)
        m_timer->setInterval(ms);
}

bool SeamTimer::isActive() const
{
    return m_fakeActive || (m_timer && m_timer->isActive());
}

void SeamTimer::start(int ms)
{
    setInterval(ms);
    start();
}

void SeamTimer::start()
{
    // As a real timer: only its own thread starts it (the fake clock's list is that thread's too),
    // whichever clock runs.
    if (thread() != QThread::currentThread()) {
        qWarning("QObject::startTimer: Timers cannot be started from another thread");
        return;
    }
    auto &s = state();
    if (s.fake) {
        if (m_timer)
            m_timer->stop();
        // A restart must not list the timer twice.
        s.remove(this);
        m_due = s.tick + std::max(0, m_interval);
        m_order = ++s.order;
        m_fakeActive = true;
        s.timers.push_back(this);
        return;
    }
    if (!m_timer) {
        m_timer = new QTimer(this);
        connect(m_timer, &QTimer::timeout, this, &SeamTimer::fire);
    }
    // Under the real clock, a changed single-shot setting takes effect only here, at the next
    // start.
    m_timer->setSingleShot(m_singleShot);
    m_timer->start(m_interval);
}

void SeamTimer::stop()
{
    if (m_fakeActive) {
        m_fakeActive = false;
        state().remove(this);
    }
    if (m_timer)
        m_timer->stop();
}

void SeamTimer::fire()
{
    emit timeout();
}

void SeamTimer::singleShot(int ms, QObject *context, std::function<void()> f)
{
    auto *t = new SeamTimer(context);
    t->setSingleShot(true);
    t->setInterval(ms);
    connect(t, &SeamTimer::timeout, context, [t, f = std::move(f)] {
        // Deferred, since the timer is still emitting its signal here.
        t->deleteLater();
        f();
    });
    t->start();
}
