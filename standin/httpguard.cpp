#include "httpguard.h"

#include "gbk.h"

#include <algorithm>
#include <arpa/inet.h>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <iterator>
#include <malloc.h>
#include <mutex>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <unistd.h>

namespace StandinHttp {

struct GuardedServer::Conn {
    Conn(int f, std::string p, SteadyClock::time_point now) : fd(f), peer(std::move(p)), since(now) {}
    const int fd;
    const std::string peer;
    // Guarded by the server's lock.
    Phase phase = Phase::Queued;
    SteadyClock::time_point since;
    // Set once another connection needs this one's place: it ends at its next wait.
    std::atomic<bool> closing{false};
};

namespace {

using SteadyClock = GuardedServer::SteadyClock;

thread_local bool t_closeAfterReply = false;
thread_local bool t_turn = false;
thread_local GuardedServer *t_server = nullptr;
thread_local GuardedServer::Conn *t_conn = nullptr;

// Waits in short slices so that a stopping server or a closing connection never waits out a
// peer's silence. A request already begun may go on until the stop grace is over; a wait for the
// next request ends as the server stops.
bool waitFor(const GuardedServer::Conn &c, short events, SteadyClock::time_point deadline, const GuardedServer &server,
             bool betweenRequests = false)
{
    for (;;) {
        if (c.closing || (betweenRequests && server.stopping()))
            return false;
        const auto until = server.stopping() ? std::min(deadline, server.stopDeadline()) : deadline;
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(until - SteadyClock::now()).count();
        if (left <= 0)
            return false;
        pollfd p{c.fd, events, 0};
        const int n = ::poll(&p, 1, int(std::min<long long>(left, 100)));
        if (n > 0)
            return (p.revents & (events | POLLHUP | POLLERR)) != 0;
        if (n < 0 && errno != EINTR)
            return false;
    }
}

void addressOf(int fd, bool peer, std::string &ip, int &port)
{
    sockaddr_storage addr{};
    socklen_t len = sizeof(addr);
    const int rc = peer ? ::getpeername(fd, reinterpret_cast<sockaddr *>(&addr), &len)
                        : ::getsockname(fd, reinterpret_cast<sockaddr *>(&addr), &len);
    ip.clear();
    port = 0;
    if (rc != 0)
        return;
    char buf[INET6_ADDRSTRLEN] = {};
    if (addr.ss_family == AF_INET) {
        const auto *a = reinterpret_cast<const sockaddr_in *>(&addr);
        ::inet_ntop(AF_INET, &a->sin_addr, buf, sizeof(buf));
        port = ntohs(a->sin_port);
    } else if (addr.ss_family == AF_INET6) {
        const auto *a = reinterpret_cast<const sockaddr_in6 *>(&addr);
        ::inet_ntop(AF_INET6, &a->sin6_addr, buf, sizeof(buf));
        port = ntohs(a->sin6_port);
    }
    ip = buf;
}

// A socket whose reads of one request share its deadlines (the head's, then the whole
// request's) and whose writes share the reply's.
class DeadlineStream : public httplib::Stream
{
public:
    DeadlineStream(GuardedServer::Conn &c, GuardedServer &server) : m_conn(c), m_server(server) {}
    void begin(SteadyClock::time_point now)
    {
        m_requestDeadline = now + std::chrono::milliseconds(m_server.limits().requestMs);
        m_readDeadline = std::min(m_requestDeadline, now + std::chrono::milliseconds(m_server.limits().headMs));
        m_replying = false;
        m_inBody = false;
        m_sent = 0;
    }
    void headDone()
    {
        m_readDeadline = m_requestDeadline;
        m_inBody = true;
        m_server.setPhase(m_conn, GuardedServer::Phase::Body);
    }
    bool buffered() const { return m_pos < m_len; }

    bool is_readable() const override { return buffered() || waitFor(m_conn, POLLIN, m_readDeadline, m_server); }
    bool is_writable() const override
    {
        const_cast<DeadlineStream *>(this)->startReply();
        return waitFor(m_conn, POLLOUT, replyDeadline(), m_server);
    }

    ssize_t read(char *ptr, size_t size) override
    {
        if (!buffered()) {
            if (!waitFor(m_conn, POLLIN, m_readDeadline, m_server))
                return -1;
            const ssize_t n = ::recv(m_conn.fd, m_buf, sizeof(m_buf), MSG_DONTWAIT);
            if (n <= 0)
                return n;
            // Acknowledged at once: a client that sends a request's head and body in two writes
            // waits for this before the body goes (some 40 ms a request otherwise).
            const int on = 1;
            ::setsockopt(m_conn.fd, IPPROTO_TCP, TCP_QUICKACK, &on, sizeof on);
            m_pos = 0;
            m_len = size_t(n);
            // A body on its way is young again: only a stalled one gives way to others.
            if (m_inBody && !m_replying)
                m_server.setPhase(m_conn, GuardedServer::Phase::Body);
        }
        const size_t n = std::min(size, m_len - m_pos);
        std::memcpy(ptr, m_buf + m_pos, n);
        m_pos += n;
        return ssize_t(n);
    }

    // Never blocks past the reply's deadline, however slowly the peer takes it.
    ssize_t write(const char *ptr, size_t size) override
    {
        startReply();
        for (;;) {
            const ssize_t n = ::send(m_conn.fd, ptr, size, MSG_DONTWAIT | MSG_NOSIGNAL);
            if (n >= 0) {
                m_sent += size_t(n);
                return n;
            }
            if (errno == EINTR)
                continue;
            if ((errno != EAGAIN && errno != EWOULDBLOCK) || !waitFor(m_conn, POLLOUT, replyDeadline(), m_server))
                return -1;
        }
    }

    void get_remote_ip_and_port(std::string &ip, int &port) const override { addressOf(m_conn.fd, true, ip, port); }
    void get_local_ip_and_port(std::string &ip, int &port) const override { addressOf(m_conn.fd, false, ip, port); }
    socket_t socket() const override { return m_conn.fd; }

private:
    void startReply()
    {
        if (m_replying)
            return;
        m_replying = true;
        m_replyStart = SteadyClock::now();
        m_server.setPhase(m_conn, GuardedServer::Phase::Busy);
    }
    // A long reply (a download) earns a second for each MiB the peer has taken, not for what
    // merely waits in the socket's buffer.
    SteadyClock::time_point replyDeadline() const
    {
        int unsent = 0;
        if (::ioctl(m_conn.fd, TIOCOUTQ, &unsent) != 0 || unsent < 0)
            unsent = 0;
        const size_t taken = m_sent - std::min(m_sent, size_t(unsent));
        return m_replyStart + std::chrono::milliseconds(m_server.limits().writeMs) + std::chrono::seconds(taken >> 20);
    }

    GuardedServer::Conn &m_conn;
    GuardedServer &m_server;
    SteadyClock::time_point m_readDeadline = SteadyClock::now();
    SteadyClock::time_point m_requestDeadline = SteadyClock::now();
    SteadyClock::time_point m_replyStart = SteadyClock::now();
    bool m_replying = false;
    bool m_inBody = false;
    size_t m_sent = 0;
    char m_buf[65536];
    size_t m_pos = 0;
    size_t m_len = 0;
};

QByteArray busyReply()
{
    const QByteArray body = Gbk::encode(busyText());
    return "HTTP/1.1 503 Service Unavailable\r\nRetry-After: 1\r\nConnection: close\r\n"
           "Content-Type: application/octet-stream\r\nContent-Length: " +
           QByteArray::number(body.size()) + "\r\n\r\n" + body;
}

bool mayGiveWay(GuardedServer::Phase p)
{
    return p == GuardedServer::Phase::Idle || p == GuardedServer::Phase::Head || p == GuardedServer::Phase::Body;
}

} // namespace

// The library's accept loop hands each connection over at once: admission, eviction and the
// workers are the server's own.
class InlineQueue : public httplib::TaskQueue
{
public:
    explicit InlineQueue(GuardedServer &server) : m_server(server) {}
    void enqueue(std::function<void()> fn) override { fn(); }
    void shutdown() override { m_server.shutdownWorkers(); }

private:
    GuardedServer &m_server;
};

GuardedServer::GuardedServer(const Limits &limits, std::function<void()> onIdle)
    : m_limits(limits), m_onIdle(std::move(onIdle))
{
    // A worker thread would otherwise get an arena of its own (up to eight per core), and each
    // arena keeps some of what its threads freed while the server stays idle. Too few, though, and
    // a post waits for the arena lock while the threads sharing its arena allocate for their
    // reports: two per core. The allocator's own setting in the environment wins.
    static std::once_flag arenas;
    std::call_once(arenas, [] {
        if (!std::getenv("MALLOC_ARENA_MAX"))
            mallopt(M_ARENA_MAX, int(std::max(8u, 2 * std::thread::hardware_concurrency())));
    });
    new_task_queue = [this] { return new InlineQueue(*this); };
    set_payload_max_length(limits.maxBody);
    set_keep_alive_max_count(size_t(std::max(1, limits.keepAliveMax)));
}

GuardedServer::~GuardedServer()
{
    shutdownWorkers();
}

void GuardedServer::beginStop()
{
    const auto deadline = SteadyClock::now() + std::chrono::milliseconds(m_limits.stopGraceMs);
    m_stopDeadline = deadline.time_since_epoch().count();
    m_stopping = true;
    // Connections between requests close now; the ones in a request finish it.
    std::lock_guard lock(m_lock);
    for (const auto &c : m_conns)
        if (c->phase == Phase::Idle && !c->closing) {
            c->closing = true;
            ::shutdown(c->fd, SHUT_RDWR);
        }
}

GuardedServer::SteadyClock::time_point GuardedServer::stopDeadline() const
{
    return SteadyClock::time_point(SteadyClock::duration(m_stopDeadline.load()));
}

void GuardedServer::widenBacklog()
{
    const socket_t sock = svr_sock_;
    if (sock != INVALID_SOCKET)
        ::listen(sock, 4096);
}

void GuardedServer::closeAfterReply()
{
    t_closeAfterReply = true;
}

bool GuardedServer::peerStillThere()
{
    if (!t_conn)
        return true;
    char b = 0;
    const ssize_t n = ::recv(t_conn->fd, &b, 1, MSG_PEEK | MSG_DONTWAIT);
    return n > 0 || (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR));
}

bool GuardedServer::peerTookReply()
{
    if (!t_server || !t_conn)
        return true;
    GuardedServer &server = *t_server;
    const Conn &c = *t_conn;
    // Waiting for the peer takes no turn from other requests.
    server.endTurn();
    // A peer that reads the reply acknowledges every byte and then asks again or closes in order;
    // one that went away without reading it resets the connection (at once when it had closed
    // before the reply came, on closing when the reply lay unread in its buffer). A peer that stays
    // quiet with everything acknowledged holds the reply.
    constexpr auto quiet = std::chrono::milliseconds(250);
    const auto start = SteadyClock::now();
    const auto deadline = start + std::chrono::milliseconds(server.m_limits.writeMs);
    for (;;) {
        int error = 0;
        socklen_t len = sizeof error;
        if (::getsockopt(c.fd, SOL_SOCKET, SO_ERROR, &error, &len) != 0 || error != 0)
            return false;
        int unsent = 0;
        if (::ioctl(c.fd, TIOCOUTQ, &unsent) != 0)
            return false;
        pollfd p{c.fd, POLLIN | POLLRDHUP, 0};
        if (::poll(&p, 1, 0) > 0) {
            if (p.revents & POLLERR)
                return false;
            char b = 0;
            const ssize_t n = ::recv(c.fd, &b, 1, MSG_PEEK | MSG_DONTWAIT);
            if (n > 0)
                return true; // the next request: this reply was read
            if (n < 0 && errno != EAGAIN && errno != EWOULDBLOCK && errno != EINTR)
                return false;
            if (n == 0 && unsent == 0)
                return true; // closed in order after taking everything
        } else if (unsent == 0 && SteadyClock::now() - start >= quiet) {
            return true;
        }
        if (c.closing || server.stopping() || SteadyClock::now() >= deadline)
            return false;
        ::poll(nullptr, 0, 1);
    }
}

void GuardedServer::handling()
{
    if (t_server && t_conn)
        t_server->setPhase(*t_conn, Phase::Busy);
}

bool GuardedServer::takeTurn()
{
    std::unique_lock lock(m_turnLock);
    if (m_limits.maxActive > 0 &&
        !m_turnFree.wait_for(lock, std::chrono::milliseconds(std::max(0, m_limits.busyWaitMs)),
                             [this] { return m_active < m_limits.maxActive; }))
        return false;
    ++m_active;
    t_turn = true;
    return true;
}

void GuardedServer::endTurn()
{
    if (!t_turn)
        return;
    t_turn = false;
    {
        std::lock_guard lock(m_turnLock);
        --m_active;
    }
    m_turnFree.notify_one();
}

int GuardedServer::activeRequests() const
{
    std::lock_guard lock(m_turnLock);
    return m_active;
}

void GuardedServer::setPhase(Conn &c, Phase phase)
{
    std::lock_guard lock(m_lock);
    c.phase = phase;
    c.since = SteadyClock::now();
}

bool GuardedServer::process_and_close_socket(socket_t sock)
{
    admit(sock);
    return true;
}

GuardedServer::Conn *GuardedServer::oldestIdle(const std::string *peer)
{
    // Oldest by the time it entered its wait: a newcomer whose request is on its way is the
    // youngest, whatever the phase the flood around it is in.
    Conn *best = nullptr;
    for (const auto &c : m_conns)
        if (mayGiveWay(c->phase) && !c->closing && (!peer || c->peer == *peer) && (!best || c->since < best->since))
            best = c.get();
    return best;
}

void GuardedServer::evict(Conn &c)
{
    c.closing = true;
    ::shutdown(c.fd, SHUT_RDWR);
    --m_live;
    const auto it = m_peers.find(c.peer);
    if (it != m_peers.end() && --it->second <= 0)
        m_peers.erase(it);
}

void GuardedServer::closeLater(int fd)
{
    ::shutdown(fd, SHUT_WR);
    m_closing.emplace_back(SteadyClock::now(), fd);
}

namespace {

// Threads that have ended, joined once the server's lock is let go.
struct Reaped {
    std::vector<std::thread> threads;
    ~Reaped()
    {
        for (std::thread &t : threads)
            t.join();
    }
};

} // namespace

void GuardedServer::admit(int fd)
{
    Reaped reaped; // after the lock below is let go
    std::string peer;
    int port = 0;
    addressOf(fd, true, peer, port);
    // A reply goes out as its head and then its body: without this the body waits for the
    // peer's delayed acknowledgement of the head (some 40 ms a request on loopback).
    const int on = 1;
    ::setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &on, sizeof on);
    const auto now = SteadyClock::now();
    std::unique_lock lock(m_lock);
    reaped.threads.swap(m_retired);
    // Busy answers get a moment to be read before their sockets go.
    while (!m_closing.empty() && (m_closing.size() > 1024 || now - m_closing.front().first > std::chrono::seconds(1))) {
        ::close(m_closing.front().second);
        m_closing.pop_front();
    }
    if (m_stopping || m_shutdown) {
        lock.unlock();
        ::close(fd);
        return;
    }
    // Every client on the shop's machine comes from one address: a peer at its share makes room
    // from its own idle or half-sent connections rather than being turned away.
    const auto held = m_peers.find(peer);
    if (held != m_peers.end() && held->second >= m_limits.maxPerPeer) {
        Conn *victim = oldestIdle(&peer);
        if (!victim) {
            lock.unlock();
            ::shutdown(fd, SHUT_RDWR);
            ::close(fd);
            return;
        }
        evict(*victim);
    }
    if (m_live >= std::max(1, m_limits.maxWorkers)) {
        Conn *victim = oldestIdle(nullptr);
        if (!victim) {
            // Every worker is in a request: refused politely, at once.
            static const QByteArray busy = busyReply();
            [[maybe_unused]] const ssize_t n =
                ::send(fd, busy.constData(), size_t(busy.size()), MSG_DONTWAIT | MSG_NOSIGNAL);
            closeLater(fd);
            return;
        }
        evict(*victim);
    }
    auto c = std::make_shared<Conn>(fd, peer, now);
    m_conns.push_back(c);
    ++m_live;
    ++m_peers[peer];
    m_jobs.push_back(std::move(c));
    if (m_jobs.size() > m_idleThreads && m_threads.size() < size_t(std::max(1, m_limits.maxWorkers)))
        m_threads.emplace_back([this] { work(); });
    else
        m_wake.notify_one();
}

void GuardedServer::work()
{
    for (;;) {
        std::shared_ptr<Conn> c;
        {
            std::unique_lock lock(m_lock);
            ++m_idleThreads;
            const bool woken = m_wake.wait_for(lock, std::chrono::milliseconds(std::max(1, m_limits.workerIdleMs)),
                                               [this] { return !m_jobs.empty() || m_shutdown; });
            --m_idleThreads;
            if (!woken) {
                // Past a burst of clients the workers it took end; the last one hands the memory
                // they freed back to the system (the allocator keeps it otherwise).
                retire();
                const bool last = m_threads.empty();
                lock.unlock();
                if (last) {
                    if (m_onIdle)
                        m_onIdle();
                    malloc_trim(0);
                }
                return;
            }
            if (m_jobs.empty())
                return;
            c = std::move(m_jobs.front());
            m_jobs.pop_front();
        }
        serve(*c);
        {
            std::lock_guard lock(m_lock);
            if (!c->closing) {
                --m_live;
                const auto it = m_peers.find(c->peer);
                if (it != m_peers.end() && --it->second <= 0)
                    m_peers.erase(it);
            }
            m_conns.remove(c);
        }
        ::shutdown(c->fd, SHUT_RDWR);
        ::close(c->fd);
    }
}

void GuardedServer::serve(Conn &c)
{
    DeadlineStream stream(c, *this);
    t_server = this;
    t_conn = &c;
    for (int served = 0; served < m_limits.keepAliveMax && !m_stopping; ++served) {
        setPhase(c, Phase::Idle);
        const auto waitUntil = SteadyClock::now() + std::chrono::milliseconds(m_limits.idleMs);
        if (!stream.buffered() && !waitFor(c, POLLIN, waitUntil, *this, true))
            break;
        setPhase(c, Phase::Head);
        stream.begin(SteadyClock::now());
        t_closeAfterReply = false;
        const bool last = served + 1 == m_limits.keepAliveMax;
        bool closed = false;
        const bool ok = process_request(stream, last, closed, [&stream](httplib::Request &) { stream.headDone(); });
        endTurn();
        if (!ok || closed || t_closeAfterReply)
            break;
    }
    t_server = nullptr;
    t_conn = nullptr;
}

void GuardedServer::retire()
{
    const auto self = std::find_if(m_threads.begin(), m_threads.end(),
                                   [](const std::thread &t) { return t.get_id() == std::this_thread::get_id(); });
    if (self == m_threads.end())
        return;
    m_retired.push_back(std::move(*self));
    m_threads.erase(self);
}

void GuardedServer::shutdownWorkers()
{
    std::vector<std::thread> threads;
    {
        std::lock_guard lock(m_lock);
        m_shutdown = true;
        threads.swap(m_threads);
        std::move(m_retired.begin(), m_retired.end(), std::back_inserter(threads));
        m_retired.clear();
    }
    m_wake.notify_all();
    for (std::thread &t : threads)
        t.join();
    std::lock_guard lock(m_lock);
    for (const auto &[when, fd] : m_closing)
        ::close(fd);
    m_closing.clear();
}

} // namespace StandinHttp
