#include "httpguard.h"

#include <algorithm>
#include <arpa/inet.h>
#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <cstring>
#include <deque>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace StandinHttp {

namespace {

using SteadyClock = std::chrono::steady_clock;

thread_local bool t_closeAfterReply = false;

// Waits in short slices so that a stopping server never waits out a peer's silence.
bool waitFor(int fd, short events, SteadyClock::time_point deadline, const GuardedServer &server)
{
    for (;;) {
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - SteadyClock::now()).count();
        if (left <= 0 || server.stopping())
            return false;
        pollfd p{fd, events, 0};
        const int n = ::poll(&p, 1, int(std::min<long long>(left, 50)));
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

// A socket whose reads of one request share one deadline, armed when the request starts.
class DeadlineStream : public httplib::Stream
{
public:
    DeadlineStream(int fd, const GuardedServer &server) : m_fd(fd), m_server(server) {}
    void arm(SteadyClock::time_point deadline) { m_deadline = deadline; }
    bool buffered() const { return m_pos < m_len; }

    bool is_readable() const override { return buffered() || waitFor(m_fd, POLLIN, m_deadline, m_server); }
    bool is_writable() const override
    {
        return waitFor(m_fd, POLLOUT, SteadyClock::now() + std::chrono::milliseconds(m_server.limits().writeMs),
                       m_server);
    }

    ssize_t read(char *ptr, size_t size) override
    {
        if (!buffered()) {
            if (!waitFor(m_fd, POLLIN, m_deadline, m_server))
                return -1;
            const ssize_t n = ::recv(m_fd, m_buf, sizeof(m_buf), 0);
            if (n <= 0)
                return n;
            // Acknowledged at once: a client that sends a request's head and body in two writes
            // waits for this before the body goes (some 40 ms a request otherwise).
            const int on = 1;
            ::setsockopt(m_fd, IPPROTO_TCP, TCP_QUICKACK, &on, sizeof on);
            m_pos = 0;
            m_len = size_t(n);
        }
        const size_t n = std::min(size, m_len - m_pos);
        std::memcpy(ptr, m_buf + m_pos, n);
        m_pos += n;
        return ssize_t(n);
    }

    ssize_t write(const char *ptr, size_t size) override
    {
        if (!is_writable())
            return -1;
        return ::send(m_fd, ptr, size, MSG_NOSIGNAL);
    }

    void get_remote_ip_and_port(std::string &ip, int &port) const override { addressOf(m_fd, true, ip, port); }
    void get_local_ip_and_port(std::string &ip, int &port) const override { addressOf(m_fd, false, ip, port); }
    socket_t socket() const override { return m_fd; }

private:
    int m_fd;
    const GuardedServer &m_server;
    SteadyClock::time_point m_deadline = SteadyClock::now();
    char m_buf[65536];
    size_t m_pos = 0;
    size_t m_len = 0;
};

// Threads are started as connections need them, up to a cap; further connections wait their turn.
class GrowingPool : public httplib::TaskQueue
{
public:
    explicit GrowingPool(size_t max) : m_max(std::max<size_t>(1, max)) {}

    void enqueue(std::function<void()> fn) override
    {
        std::unique_lock lock(m_lock);
        m_jobs.push_back(std::move(fn));
        // Idle workers already woken may not have taken their job yet: count jobs, not wake-ups.
        if (m_jobs.size() > m_idle && m_threads.size() < m_max)
            m_threads.emplace_back([this] { work(); });
        else
            m_wake.notify_one();
    }

    void shutdown() override
    {
        {
            std::unique_lock lock(m_lock);
            m_shutdown = true;
        }
        m_wake.notify_all();
        for (std::thread &t : m_threads)
            t.join();
        m_threads.clear();
    }

private:
    void work()
    {
        for (;;) {
            std::function<void()> fn;
            {
                std::unique_lock lock(m_lock);
                ++m_idle;
                m_wake.wait(lock, [this] { return !m_jobs.empty() || m_shutdown; });
                --m_idle;
                if (m_jobs.empty())
                    return;
                fn = std::move(m_jobs.front());
                m_jobs.pop_front();
            }
            fn();
        }
    }

    const size_t m_max;
    std::mutex m_lock;
    std::condition_variable m_wake;
    std::deque<std::function<void()>> m_jobs;
    std::vector<std::thread> m_threads;
    size_t m_idle = 0;
    bool m_shutdown = false;
};

} // namespace

GuardedServer::GuardedServer(const Limits &limits) : m_limits(limits)
{
    new_task_queue = [max = size_t(limits.maxWorkers)] { return new GrowingPool(max); };
    set_payload_max_length(limits.maxBody);
    set_keep_alive_max_count(size_t(std::max(1, limits.keepAliveMax)));
}

void GuardedServer::widenBacklog()
{
    const socket_t sock = svr_sock_;
    if (sock != INVALID_SOCKET)
        ::listen(sock, 1024);
}

void GuardedServer::closeAfterReply()
{
    t_closeAfterReply = true;
}

bool GuardedServer::enter(const std::string &peer)
{
    std::lock_guard lock(m_peerLock);
    int &n = m_peers[peer];
    if (n >= m_limits.maxPerPeer)
        return false;
    ++n;
    return true;
}

void GuardedServer::leave(const std::string &peer)
{
    std::lock_guard lock(m_peerLock);
    const auto it = m_peers.find(peer);
    if (it != m_peers.end() && --it->second <= 0)
        m_peers.erase(it);
}

bool GuardedServer::process_and_close_socket(socket_t sock)
{
    std::string peer;
    int port = 0;
    addressOf(sock, true, peer, port);
    // A reply goes out as its head and then its body: without this the body waits for the
    // peer's delayed acknowledgement of the head (some 40 ms a request on loopback).
    const int on = 1;
    ::setsockopt(sock, IPPROTO_TCP, TCP_NODELAY, &on, sizeof on);
    if (enter(peer)) {
        serve(sock);
        leave(peer);
    }
    ::shutdown(sock, SHUT_RDWR);
    ::close(sock);
    return true;
}

void GuardedServer::serve(socket_t sock)
{
    DeadlineStream stream(sock, *this);
    for (int served = 0; served < m_limits.keepAliveMax && !m_stopping; ++served) {
        const auto waitUntil = SteadyClock::now() + std::chrono::milliseconds(m_limits.idleMs);
        if (!stream.buffered() && !waitFor(sock, POLLIN, waitUntil, *this))
            return;
        stream.arm(SteadyClock::now() + std::chrono::milliseconds(m_limits.requestMs));
        t_closeAfterReply = false;
        const bool last = served + 1 == m_limits.keepAliveMax;
        bool closed = false;
        if (!process_request(stream, last, closed, nullptr) || closed || t_closeAfterReply)
            return;
    }
}

} // namespace StandinHttp
