#pragma once
// A cpp-httplib server that idle, slow or half-sent peers cannot stall: workers grow on demand up
// to a cap, a request head must arrive within a short time and head and body within one total
// time (not per byte), a reply must be taken within its own time, one peer address holds a
// bounded number of connections, and when the workers or a peer's share run out the connection
// waiting longest (idle, a half-sent head, a stalled body) is closed for the newcomer. Beyond
// that the server answers busy (503) at once. A stopping server finishes and answers the requests
// it has begun. Workers without work for a while end, and the last to go gives freed memory back.
#include "httpcommon.h"

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <deque>
#include <functional>
#include <list>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include <httplib.h>

namespace StandinHttp {

class GuardedServer : public httplib::Server
{
public:
    using SteadyClock = std::chrono::steady_clock;

    // Where a connection is: waiting for a worker or a request, receiving a request's head or
    // body, or handling and answering it (then it never gives way to another).
    enum class Phase { Queued, Idle, Head, Body, Busy };
    struct Conn;

    GuardedServer(const Limits &limits, std::function<void()> onIdle = {});
    ~GuardedServer() override;
    // Takes no new connection; connections waiting for a request close, requests already begun
    // are finished and answered within limits().stopGraceMs. Set before stop().
    void beginStop();
    bool stopping() const { return m_stopping; }
    // The latest time a request still running may read or write.
    SteadyClock::time_point stopDeadline() const;
    const Limits &limits() const { return m_limits; }
    // After binding: room for many connections waiting to be accepted (the library asks for 5;
    // a full queue drops new peers' first tries, which come again only a second later).
    void widenBacklog();
    // Ends the connection of the request now being served on this thread once its reply is out.
    static void closeAfterReply();
    // The request on this thread is being handled: its connection stays until it is answered.
    static void handling();
    // After the whole reply of the request on this thread was written: whether the peer took it
    // (acknowledged every byte, then asked again, closed in order or stayed quiet a moment). A
    // peer that went away without reading it has not. Ends the request's turn.
    static bool peerTookReply();
    // Whether the peer of the request on this thread still waits for its reply (an HTTP client
    // that has closed its side, or reset the connection, reads nothing more).
    static bool peerStillThere();
    // A turn for the request now on this thread, waited for up to limits().busyWaitMs; false when
    // the server is too busy. The turn ends with the request.
    bool takeTurn();
    // Requests holding a turn now.
    int activeRequests() const;
    void setPhase(Conn &c, Phase phase);

private:
    bool process_and_close_socket(socket_t sock) override;
    void admit(int fd);
    Conn *oldestIdle(const std::string *peer);
    void evict(Conn &c);
    void closeLater(int fd);
    void work();
    void serve(Conn &c);
    void endTurn();
    // Hands the calling worker's thread to m_retired (under m_lock).
    void retire();
    void shutdownWorkers();
    friend class InlineQueue;

    Limits m_limits;
    std::function<void()> m_onIdle;
    std::atomic<bool> m_stopping{false};
    std::atomic<SteadyClock::rep> m_stopDeadline{0};

    mutable std::mutex m_lock;
    std::condition_variable m_wake;
    std::list<std::shared_ptr<Conn>> m_conns; // every connection held, oldest first
    std::deque<std::shared_ptr<Conn>> m_jobs; // accepted, waiting for a worker
    std::map<std::string, int> m_peers;       // connections held per peer address (not closing)
    int m_live = 0;                           // connections held and not closing
    std::vector<std::thread> m_threads;
    std::vector<std::thread> m_retired; // ended for want of work, joined by the next admit or shutdown
    size_t m_idleThreads = 0;
    bool m_shutdown = false;
    std::deque<std::pair<SteadyClock::time_point, int>> m_closing; // answered busy, closed a little later

    mutable std::mutex m_turnLock;
    std::condition_variable m_turnFree;
    int m_active = 0;
};

} // namespace StandinHttp
