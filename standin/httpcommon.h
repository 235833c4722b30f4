#pragma once
// Pieces both HTTP stand-ins share: page names from request lines in origin or absolute form,
// sealed replies, query values and the start/stop of a cpp-httplib server on its own thread.
#include <QByteArray>
#include <QDateTime>
#include <QFile>
#include <QString>
#include <functional>
#include <memory>
#include <string>
#include <thread>

namespace httplib {
struct Request;
struct Response;
} // namespace httplib

namespace StandinHttp {

// Lower-case last path part without scheme and authority: "http://h:1/SQLFOrm.aspx" -> "sqlform.aspx".
QString pageOf(const std::string &path);
// A query value; UTF-8 when it decodes cleanly, otherwise GBK bytes.
QString param(const httplib::Request &req, const char *name);
bool hasParam(const httplib::Request &req, const char *name);
QByteArray bodyBytes(const httplib::Request &req);
// A multipart field as UTF-8 text, else the query value of that name.
QString formField(const httplib::Request &req, const char *name);
// True when the bytes start as a JPEG.
bool looksLikeJpeg(const std::string &bytes);

// Seal over the GBK bytes; sent as GBK, or re-encoded to UTF-8 for the pages whose replies are read so.
QByteArray sealedGbk(const QString &text);
QByteArray sealedUtf8(const QString &text);

void send(httplib::Response &res, int status, const QByteArray &body, bool utf8 = false);
void sendText(httplib::Response &res, int status, const QString &text, bool utf8 = false);
// Streams the open file after a "11" mark, 256 KiB at a time, as the download words answer.
void streamMarkedFile(httplib::Response &res, std::shared_ptr<class QFile> file, qint64 size);

// One part of a chained upload (FD1 with CKID, GUID, IsEnd), read after the MainID check.
struct UploadPartRequest {
    const std::string *content = nullptr;
    QString fileName;
    qint64 target = 0;
    QString guid;
    bool last = false;
};
// False (and the refusal already answered) when MainID, the part or its size is wrong.
bool readUploadPart(const httplib::Request &req, httplib::Response &res, const QString &mainId, qint64 partLimit,
                    UploadPartRequest &out);

// A client's statement as the logs show it: its strings may hold passwords or their digests, so
// only the shape is kept.
QString withoutStrings(const QString &sql);
// Appends one line to the file named by the environment variable, when it is set (the clients'
// tests set it, and fail on what a stand-in wrote there).
void appendToNamedLog(const char *variable, const QString &line);

// The answer of a server too busy for the request (sent with status 503).
QString busyText();

// Decodes a GBK body, checking its seal. False (and a 400 reply already set) when the seal is bad.
bool unseal(const httplib::Request &req, httplib::Response &res, QString &text);

// What one HTTP server allows its peers.
struct Limits {
    size_t maxBody = 8u * 1024 * 1024;
    int maxWorkers = 512;   // connections served at once, a thread each, started as needed
    int maxPerPeer = 384;   // connections of one peer address
    int headMs = 3000;      // the head of a request, from its first byte
    int requestMs = 15000;  // the whole head and body of one request
    int idleMs = 5000;      // waiting for the first or the next request on a connection
    int writeMs = 15000;    // the whole reply, and a second more for each MiB of it
    int keepAliveMax = 100; // requests on one connection
    int maxActive = 64;     // requests handled at once; further ones wait for a turn
    int busyWaitMs = 1000;  // and are answered busy (503) when none comes within this
    int stopGraceMs = 5000; // a stopping server's time to finish the requests it has begun
    // a worker without a connection this long ends
    int workerIdleMs = 10000;
};

class GuardedServer;

// One cpp-httplib server bound to 127.0.0.1 and listening on its own thread.
class Listener
{
public:
    using Handler = std::function<void(const httplib::Request &, httplib::Response &)>;
    // Sees the request head only (query and headers, the body not read yet); false refuses the
    // request with the reply it set, and the connection closes without reading the body.
    using Admit = std::function<bool(const httplib::Request &, httplib::Response &)>;
    Listener();
    ~Listener();
    // Limits of the next start (maxBody of start() wins).
    void setLimits(const Limits &limits) { m_limits = limits; }
    // Called on a worker of the next start when the last idle worker ends (the server has had no
    // connection for a while): caches worth dropping until the next client comes.
    void setOnIdle(std::function<void()> onIdle) { m_onIdle = std::move(onIdle); }
    bool start(int port, size_t maxBody, Handler handler, QString *error, Admit admit = {});
    // Takes no new connection, answers the requests already begun (within the stop grace) and
    // closes the rest.
    void stop();
    int port() const { return m_port; }
    // Requests being handled now.
    int activeRequests() const;

private:
    Limits m_limits;
    std::function<void()> m_onIdle;
    std::unique_ptr<GuardedServer> m_server;
    std::thread m_thread;
    int m_port = 0;
};

} // namespace StandinHttp
