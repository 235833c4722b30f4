#pragma once
// A cpp-httplib server that a handful of idle or slow peers cannot stall: workers grow on demand
// up to a cap, each request head and body must arrive within one total time limit (not per byte),
// a connection waits a short while for its next request, and one peer address holds a bounded
// number of connections.
#include "httpcommon.h"

#include <atomic>
#include <map>
#include <mutex>
#include <string>

#include <httplib.h>

namespace StandinHttp {

class GuardedServer : public httplib::Server
{
public:
    explicit GuardedServer(const Limits &limits);
    // Makes every connection end after its current request; set before stop().
    void beginStop() { m_stopping = true; }
    bool stopping() const { return m_stopping; }
    const Limits &limits() const { return m_limits; }
    // After binding: room for many connections waiting to be accepted (the library asks for 5;
    // a full queue makes new peers retry only after a second).
    void widenBacklog();
    // Ends the connection of the request now being served on this thread once its reply is out.
    static void closeAfterReply();

private:
    bool process_and_close_socket(socket_t sock) override;
    void serve(socket_t sock);
    bool enter(const std::string &peer);
    void leave(const std::string &peer);

    Limits m_limits;
    std::atomic<bool> m_stopping{false};
    std::mutex m_peerLock;
    std::map<std::string, int> m_peers;
};

} // namespace StandinHttp
