#pragma once
// The one source of time. Delays that are behaviour (save timers, polls, retries, scanner flush)
// use SeamTimer: a QTimer in the program; under a fake clock, advance() fires them in order.
#include <QDateTime>
#include <QObject>
#include <functional>

class QTimer;

namespace Clock {
QDateTime now();
// Milliseconds since an arbitrary start (the system tick count).
qint64 tickMs();

// Test control.
void useFake(const QDateTime &start);
void useReal();
bool isFake();
void setNow(const QDateTime &when);
// Moves the fake clock forward, firing every timer that falls due on the way, in due order.
void advance(qint64 ms);
// Sleeps ms on the real clock or advances the fake one (for the few routines that truly wait).
void sleepMs(int ms);
} // namespace Clock

class SeamTimer : public QObject
{
    Q_OBJECT
public:
    explicit SeamTimer(QObject *parent = nullptr);
    ~SeamTimer() override;

    void setInterval(int ms);
    int interval() const { return m_interval; }
    void setSingleShot(bool on) { m_singleShot = on; }
    bool isSingleShot() const { return m_singleShot; }
    bool isActive() const;
    // Starting an active timer restarts it, as QTimer does.
    void start();
    void start(int ms);
    void stop();

    // Fires f once after ms, unless context is destroyed first.
    static void singleShot(int ms, QObject *context, std::function<void()> f);

signals:
    void timeout();

private:
    friend struct FakeClockState;
    friend void Clock::advance(qint64);
    friend void Clock::useReal();
    void fire();
    int m_interval = 0;
    bool m_singleShot = false;
    bool m_fakeActive = false;
    qint64 m_due = 0;
    quint64 m_order = 0;
    QTimer *m_timer = nullptr;
};
