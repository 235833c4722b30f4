#include "httpcommon.h"

#include "httpguard.h"

#include "gbk.h"
#include "pubfununit.h"

#include <QFile>
#include <QStringDecoder>
#include <algorithm>
#include <cerrno>
#include <cstring>
#include <httplib.h>
#include <mutex>

namespace StandinHttp {

QString withoutStrings(const QString &sql)
{
    QString out;
    out.reserve(sql.size());
    bool inString = false;
    for (const QChar c : sql) {
        if (c == u'\'') {
            // A doubled quote inside a string closes and opens again: one mark all the same.
            if (!inString && out.endsWith(QStringLiteral("'…'")))
                out.chop(1);
            else
                out += inString ? QStringLiteral("'") : QStringLiteral("'…");
            inString = !inString;
        } else if (!inString) {
            out += c == u'\r' || c == u'\n' ? QChar(u' ') : c;
        }
    }
    return out;
}

void appendToNamedLog(const char *variable, const QString &line)
{
    const QString path = qEnvironmentVariable(variable);
    if (path.isEmpty())
        return;
    static std::mutex lock;
    std::lock_guard held(lock);
    QFile f(path);
    if (f.open(QIODevice::Append | QIODevice::WriteOnly))
        f.write(line.toUtf8() + '\n');
}

QString pageOf(const std::string &path)
{
    QString p = QString::fromUtf8(path.data(), qsizetype(path.size()));
    // Absolute form: the whole URL arrives as the path.
    const qsizetype scheme = p.indexOf(QLatin1String("://"));
    if (scheme >= 0 && scheme < p.indexOf(u'/')) {
        const qsizetype slash = p.indexOf(u'/', scheme + 3);
        p = slash < 0 ? QString() : p.mid(slash);
    }
    const qsizetype q = p.indexOf(u'?');
    if (q >= 0)
        p.truncate(q);
    while (p.endsWith(u'/'))
        p.chop(1);
    return p.section(u'/', -1).toLower();
}

static QString decodeValue(const std::string &v)
{
    const QByteArray bytes(v.data(), qsizetype(v.size()));
    QStringDecoder utf8(QStringDecoder::Utf8);
    QString text = utf8(bytes);
    if (!utf8.hasError())
        return text;
    return Gbk::decode(bytes);
}

QString param(const httplib::Request &req, const char *name)
{
    // Query keys are matched without regard to case, as the original pages do.
    for (const auto &[key, value] : req.params)
        if (QString::fromStdString(key).compare(QLatin1String(name), Qt::CaseInsensitive) == 0)
            return decodeValue(value);
    return {};
}

bool hasParam(const httplib::Request &req, const char *name)
{
    for (const auto &kv : req.params)
        if (QString::fromStdString(kv.first).compare(QLatin1String(name), Qt::CaseInsensitive) == 0)
            return true;
    return false;
}

QByteArray bodyBytes(const httplib::Request &req)
{
    return QByteArray(req.body.data(), qsizetype(req.body.size()));
}

QByteArray sealedGbk(const QString &text)
{
    return AddCrcPrefix(Gbk::encode(text));
}

QByteArray sealedUtf8(const QString &text)
{
    return (WebCrcHexUtf8(text) + text).toUtf8();
}

QString formField(const httplib::Request &req, const char *name)
{
    if (req.has_file(name))
        return QString::fromUtf8(req.get_file_value(name).content.c_str());
    return param(req, name);
}

bool looksLikeJpeg(const std::string &bytes)
{
    return bytes.size() > 4 && uchar(bytes[0]) == 0xFF && uchar(bytes[1]) == 0xD8;
}

void send(httplib::Response &res, int status, const QByteArray &body, bool utf8)
{
    res.status = status;
    // A text reply would be compressed for a client that accepts it: on loopback the encoder
    // (brotli) costs about 2 ms a kilobyte and half a millisecond even for a two-byte answer, and
    // saves nothing, so every reply goes out as it is (the clients read the bytes, not the type).
    Q_UNUSED(utf8);
    res.set_content(std::string(body.constData(), size_t(body.size())), "application/octet-stream");
}

void sendText(httplib::Response &res, int status, const QString &text, bool utf8)
{
    send(res, status, utf8 ? text.toUtf8() : Gbk::encode(text), utf8);
}

bool readUploadPart(const httplib::Request &req, httplib::Response &res, const QString &mainId, qint64 partLimit,
                    UploadPartRequest &out)
{
    if (param(req, "MainID") != mainId) {
        sendText(res, 400, QStringLiteral("错误:MainID不正确"));
        return false;
    }
    const auto found = req.files.find("FD1");
    if (found == req.files.end()) {
        sendText(res, 400, QStringLiteral("错误:没有文件"));
        return false;
    }
    const std::string &content = found->second.content;
    if (content.empty() || qint64(content.size()) > partLimit) {
        sendText(res, 400, QStringLiteral("错误:文件大小不对"));
        return false;
    }
    out.content = &content;
    out.fileName = QString::fromUtf8(found->second.filename.c_str());
    out.target = param(req, "CKID").toLongLong();
    out.guid = param(req, "GUID");
    out.last = param(req, "IsEnd").compare(QLatin1String("YES"), Qt::CaseInsensitive) == 0;
    return true;
}

QString busyText()
{
    return QStringLiteral("错误:服务器忙,请稍后再试");
}

bool unseal(const httplib::Request &req, httplib::Response &res, QString &text)
{
    TCrcDec dec;
    CheckCrcPrefix(bodyBytes(req), dec);
    if (dec.Flag != 0) {
        sendText(res, 400, QStringLiteral("错误:请求校验失败"));
        return false;
    }
    text = Gbk::decode(dec.Text);
    return true;
}

Listener::Listener() = default;

Listener::~Listener()
{
    stop();
}

// The declared body length, checked before any of the body is read: digits only, within the cap.
// Bodies without a length (chunked) are not taken, as none of the clients sends them.
static bool admitLength(const httplib::Request &req, httplib::Response &res, size_t maxBody)
{
    if (req.has_header("Transfer-Encoding")) {
        sendText(res, 411, QStringLiteral("错误:请求须带长度"));
        return false;
    }
    if (!req.has_header("Content-Length"))
        return true;
    const std::string v = req.get_header_value("Content-Length");
    const bool digits =
        !v.empty() && v.size() <= 18 && std::all_of(v.begin(), v.end(), [](char c) { return c >= '0' && c <= '9'; });
    if (req.get_header_value_count("Content-Length") != 1 || !digits) {
        sendText(res, 400, QStringLiteral("错误:请求长度错误"));
        return false;
    }
    if (std::stoull(v) > maxBody) {
        sendText(res, 413, QStringLiteral("错误:请求过大"));
        return false;
    }
    return true;
}

bool Listener::start(int port, size_t maxBody, Handler handler, QString *error, Admit admit)
{
    stop();
    Limits limits = m_limits;
    limits.maxBody = maxBody;
    m_server = std::make_unique<GuardedServer>(limits, m_onIdle);
    GuardedServer *guard = m_server.get();
    m_server->set_pre_routing_handler([maxBody, admit, guard](const httplib::Request &req, httplib::Response &res) {
        if (admitLength(req, res, maxBody)) {
            // The liveness probe costs nothing and must never read as the server being gone.
            const QString page = pageOf(req.path);
            const bool probe =
                page.isEmpty() || (page == QLatin1String("sqlform.aspx") && param(req, "LX") == QLatin1String("110"));
            if (!probe && !guard->takeTurn())
                sendText(res, 503, busyText());
            else if (!admit || admit(req, res))
                return httplib::Server::HandlerResponse::Unhandled;
        }
        if (res.status == 503)
            res.set_header("Retry-After", "1");
        // The unread body must not be taken for the next request.
        res.set_header("Connection", "close");
        GuardedServer::closeAfterReply();
        return httplib::Server::HandlerResponse::Handled;
    });
    auto h = [handler, guard](const httplib::Request &req, httplib::Response &res) {
        GuardedServer::handling();
        handler(req, res);
        // Busy is worth trying again shortly.
        if (res.status == 503 && !res.has_header("Retry-After"))
            res.set_header("Retry-After", "1");
        // A stopping server answers what it took and then closes.
        if (guard->stopping()) {
            res.set_header("Connection", "close");
            GuardedServer::closeAfterReply();
        }
    };
    // Every page goes through one handler; absolute-form request lines carry the whole URL as path.
    m_server->Get(".*", h);
    m_server->Post(".*", h);
    m_server->Put(".*", h);
    m_server->set_exception_handler([](const httplib::Request &, httplib::Response &res, std::exception_ptr) {
        sendText(res, 500, QStringLiteral("错误:服务器内部错误"));
    });
    // The library's default options share the port (SO_REUSEPORT): a second server started on a
    // taken port would split the clients with the first. Only a port in TIME_WAIT is reused.
    m_server->set_socket_options([](socket_t sock) {
        const int yes = 1;
        ::setsockopt(sock, SOL_SOCKET, SO_REUSEADDR, &yes, sizeof yes);
    });
    errno = 0;
    const int bound =
        port == 0 ? m_server->bind_to_any_port("127.0.0.1") : (m_server->bind_to_port("127.0.0.1", port) ? port : -1);
    if (bound <= 0) {
        const int why = errno;
        if (error)
            *error = QStringLiteral("cannot bind 127.0.0.1:%1 (%2)")
                         .arg(port)
                         .arg(why ? QString::fromLocal8Bit(std::strerror(why)) : QStringLiteral("refused"));
        m_server.reset();
        return false;
    }
    m_port = bound;
    m_server->widenBacklog();
    httplib::Server *server = m_server.get();
    m_thread = std::thread([server] { server->listen_after_bind(); });
    // stop() only reaches a server that has entered its accept loop.
    for (int i = 0; i < 5000 && !server->is_running(); ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    return true;
}

int Listener::activeRequests() const
{
    return m_server ? m_server->activeRequests() : 0;
}

void Listener::stop()
{
    if (m_server) {
        m_server->beginStop();
        m_server->stop();
    }
    if (m_thread.joinable())
        m_thread.join();
    m_server.reset();
    m_port = 0;
}

void streamMarkedFile(httplib::Response &res, std::shared_ptr<QFile> file, qint64 size)
{
    res.status = 200;
    res.set_content_provider(size_t(size + 2), "application/octet-stream",
                             [file](size_t offset, size_t length, httplib::DataSink &sink) {
                                 QByteArray chunk;
                                 if (offset < 2) {
                                     chunk = QByteArray("11").mid(qsizetype(offset));
                                 } else {
                                     if (!file->seek(qint64(offset - 2)))
                                         return false;
                                     chunk = file->read(qint64(std::min<size_t>(length, 256 * 1024)));
                                     if (chunk.isEmpty())
                                         return false;
                                 }
                                 return sink.write(chunk.constData(), size_t(chunk.size()));
                             });
}

} // namespace StandinHttp
