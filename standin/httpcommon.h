#pragma once
// Pieces both HTTP stand-ins share: page names from request lines in origin or absolute form,
// sealed replies, query values and the start/stop of a cpp-httplib server on its own thread.
#include <QByteArray>
#include <QString>
#include <functional>
#include <memory>
#include <string>
#include <thread>

namespace httplib {
class Server;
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

// Seal over the GBK bytes; sent as GBK, or re-encoded to UTF-8 for the pages whose replies are read so.
QByteArray sealedGbk(const QString &text);
QByteArray sealedUtf8(const QString &text);

void send(httplib::Response &res, int status, const QByteArray &body, bool utf8 = false);
void sendText(httplib::Response &res, int status, const QString &text, bool utf8 = false);

// Decodes a GBK body, checking its seal. False (and a 400 reply already set) when the seal is bad.
bool unseal(const httplib::Request &req, httplib::Response &res, QString &text);

// One cpp-httplib server bound to 127.0.0.1 and listening on its own thread.
class Listener
{
public:
    using Handler = std::function<void(const httplib::Request &, httplib::Response &)>;
    Listener();
    ~Listener();
    bool start(int port, size_t maxBody, Handler handler, QString *error);
    void stop();
    int port() const { return m_port; }

private:
    std::unique_ptr<httplib::Server> m_server;
    std::thread m_thread;
    int m_port = 0;
};

} // namespace StandinHttp
