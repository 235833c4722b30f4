#pragma once
// The one writer of a database, handed out in turn. Writers are served in the order they came,
// except that an account whose write has just run, or that has earlier writes waiting, lets the
// others' writes go first: however many connections one account keeps writing, another account's
// write waits at most for the write under way. Usable with std::unique_lock (lock, try_lock,
// try_lock_for, unlock take the turn of account 0, the server's own work).
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <list>
#include <mutex>

class WriterQueue
{
public:
    // Waits at most `wait` for the writer (negative: as long as it takes); true when it is held.
    bool take(int account, std::chrono::milliseconds wait);
    void release();
    // Whether a write of another account than the one holding the writer waits for it.
    bool othersWaiting() const;

    void lock() { take(0, std::chrono::milliseconds(-1)); }
    bool try_lock() { return take(0, std::chrono::milliseconds(0)); }
    template <class Rep, class Period> bool try_lock_for(const std::chrono::duration<Rep, Period> &wait)
    {
        return take(0, std::chrono::duration_cast<std::chrono::milliseconds>(wait));
    }
    void unlock() { release(); }

private:
    struct Waiter {
        std::uint64_t arrival = 0;
        int account = 0;
        bool granted = false;
    };
    // The waiter to be served next (under m_lock); end() when none waits.
    std::list<Waiter>::iterator next();
    mutable std::mutex m_lock;
    std::condition_variable m_turn;
    std::list<Waiter> m_waiting; // in arrival order
    std::uint64_t m_arrivals = 0;
    bool m_held = false;
    int m_holder = 0;     // account holding the writer
    int m_lastServed = 0; // account the writer was last handed to
};
