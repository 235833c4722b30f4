#pragma once
// Test helpers: sealed requests to the stand-in's pages over cpp-httplib's client.
#include "gbk.h"
#include "pubfununit.h"
#include "qornode.h"
#include "standin.h"
#include "tsqlengine.h"

#include <QBuffer>
#include <QByteArray>
#include <QDate>
#include <QElapsedTimer>
#include <QImage>
#include <QString>
#include <QUuid>
#include <arpa/inet.h>
#include <httplib.h>
#include <memory>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

namespace StandinTest {

inline std::string bytes(const QByteArray &b)
{
    return std::string(b.constData(), size_t(b.size()));
}

inline QByteArray qbytes(const std::string &s)
{
    return QByteArray(s.data(), qsizetype(s.size()));
}

inline QByteArray sealedNode(std::initializer_list<std::pair<const char *, QString>> items)
{
    TQORNode node;
    for (const auto &[name, value] : items)
        node.AddValue(QString::fromLatin1(name), value);
    return AddCrcPrefix(Gbk::encode(node.Text));
}

// Status and the text behind a good seal; sealOk false when the reply carries none.
struct Reply {
    int status = 0;
    bool sealOk = false;
    QString text;
    QByteArray raw;
};

inline Reply toReply(const httplib::Result &r, bool utf8 = false)
{
    Reply out;
    if (!r)
        return out;
    out.status = r->status;
    out.raw = qbytes(r->body);
    // the seal is over the bytes sent, whichever encoding they are in
    TCrcDec dec;
    CheckCrcPrefix(out.raw, dec);
    out.sealOk = dec.Flag == 0;
    const QByteArray text = out.sealOk ? dec.Text : out.raw;
    out.text = utf8 ? QString::fromUtf8(text) : Gbk::decode(text);
    return out;
}

inline Reply post(int port, const QString &query, const QByteArray &body, const QString &token = {}, bool utf8 = false,
                  int readTimeoutS = 10)
{
    httplib::Client cli("127.0.0.1", port);
    cli.set_read_timeout(readTimeoutS, 0);
    httplib::Headers h;
    if (!token.isEmpty())
        h.emplace("Accept", token.toStdString());
    return toReply(cli.Post(("/" + query).toUtf8().constData(), h, bytes(body), "text/plain"), utf8);
}

inline Reply get(int port, const QString &query, const QString &token = {}, bool utf8 = false, int readTimeoutS = 10)
{
    httplib::Client cli("127.0.0.1", port);
    cli.set_read_timeout(readTimeoutS, 0);
    httplib::Headers h;
    if (!token.isEmpty())
        h.emplace("Accept", token.toStdString());
    return toReply(cli.Get(("/" + query).toUtf8().constData(), h), utf8);
}

// A client of 127.0.0.1:port that connects from 127.0.0.<source> when given.
inline std::unique_ptr<httplib::Client> clientFrom(int port, int source = 0)
{
    auto cli = std::make_unique<httplib::Client>("127.0.0.1", port);
    if (source > 0)
        cli->set_interface("127.0.0." + std::to_string(source));
    return cli;
}

// A POST from 127.0.0.<source>.
inline Reply postFrom(int source, int port, const QString &query, const QByteArray &body)
{
    return toReply(clientFrom(port, source)->Post(("/" + query).toUtf8().constData(), bytes(body), "text/plain"));
}

// The login page: the reply fields split at character 31; from 127.0.0.<source> when given.
inline QStringList shopLogin(int port, int staffId, const QString &password, int source = 0)
{
    const std::unique_ptr<httplib::Client> owner = clientFrom(port, source);
    httplib::Client &cli = *owner;
    cli.set_basic_auth(std::to_string(staffId), password.toStdString());
    const httplib::Result r = cli.Get("/login?ZTH=1&RID=-12345");
    if (!r)
        return {};
    return Gbk::decode(qbytes(r->body)).split(QChar(31));
}

// One sealed REC of the record pages (GBK XML).
inline QByteArray recXml(const QList<std::pair<QString, QString>> &fields)
{
    QString xml = QStringLiteral("<?xml version=\"1.0\" encoding=\"gb2312\"?><root><REC>");
    for (const auto &[name, value] : fields)
        xml += QStringLiteral("<%1>%2</%1>").arg(name, value.toHtmlEscaped());
    return AddCrcPrefix(Gbk::encode(xml + QStringLiteral("</REC></root>")));
}

// The rows of a read, each its values joined by Separator (floats with six decimals); the error
// as one row when it failed.
inline QStringList resultRows(const tsql::ExecResult &r, QChar separator)
{
    if (!r.ok)
        return {QStringLiteral("ERROR: ") + r.error};
    QStringList out;
    for (const tsql::ResultSet &s : r.sets)
        for (const QVariantList &row : s.rows) {
            QStringList f;
            for (const QVariant &v : row)
                f << (v.typeId() == QMetaType::Double ? QString::number(v.toDouble(), 'f', 6) : v.toString());
            out << f.join(separator);
        }
    return out;
}

// The stand-in servers with the demo data, started; null (with the reason) when they did not start.
inline std::unique_ptr<Standin::Servers> demoServers(QString *error)
{
    Standin::Options o;
    o.demo = true;
    auto servers = std::make_unique<Standin::Servers>(o);
    if (!servers->start(error))
        servers.reset();
    return servers;
}

// Logs a messenger account in (password 123456); the session cookie, empty on failure.
inline std::string messengerLogin(int port, const QString &account)
{
    httplib::Client cli("127.0.0.1", port);
    auto ok = cli.Post(
        "/ClentForm.aspx?LX=UserCheck",
        bytes(recXml({{QStringLiteral("UserName"), account}, {QStringLiteral("Password"), QStringLiteral("123456")}})),
        "text/plain");
    if (!ok)
        return {};
    const std::string cookie = ok->get_header_value("Set-Cookie");
    return cookie.substr(0, cookie.find(';'));
}

// A plain JPEG of one colour.
inline std::string jpegBytes(int w, int h, Qt::GlobalColor colour)
{
    QImage img(w, h, QImage::Format_RGB32);
    img.fill(colour);
    QByteArray b;
    QBuffer buf(&b);
    buf.open(QIODevice::WriteOnly);
    img.save(&buf, "JPG");
    return b.toStdString();
}

// A document's GUID as the clients write it (upper case, no braces).
inline QString newGuid()
{
    return QUuid::createUuid().toString(QUuid::WithoutBraces).toUpper();
}

// Today as the documents number it (yyyymmdd).
inline QString today()
{
    return QDate::currentDate().toString(QStringLiteral("yyyyMMdd"));
}

// A plain blocking connection to 127.0.0.1:port, -1 on failure; from 127.0.0.<source> when given.
inline int rawConnect(int port, int receiveBuffer = 0, int source = 0)
{
    const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    if (fd < 0)
        return -1;
    if (receiveBuffer > 0)
        ::setsockopt(fd, SOL_SOCKET, SO_RCVBUF, &receiveBuffer, sizeof(receiveBuffer));
    if (source > 0) {
        sockaddr_in from{};
        from.sin_family = AF_INET;
        from.sin_addr.s_addr = htonl(INADDR_LOOPBACK - 1 + quint32(source));
        if (::bind(fd, reinterpret_cast<sockaddr *>(&from), sizeof(from)) != 0) {
            ::close(fd);
            return -1;
        }
    }
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_port = htons(quint16(port));
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (::connect(fd, reinterpret_cast<sockaddr *>(&a), sizeof(a)) != 0) {
        ::close(fd);
        return -1;
    }
    return fd;
}

inline bool sendAll(int fd, const QByteArray &bytes)
{
    qsizetype done = 0;
    while (done < bytes.size()) {
        const ssize_t n = ::send(fd, bytes.constData() + done, size_t(bytes.size() - done), MSG_NOSIGNAL);
        if (n <= 0)
            return false;
        done += n;
    }
    return true;
}

// Reads until the bytes end with what is awaited (nothing awaited: everything), the peer closes
// or ms pass.
inline QByteArray readUntil(int fd, const QByteArray &end, int ms)
{
    QByteArray out;
    QElapsedTimer t;
    t.start();
    char buf[4096];
    while ((end.isEmpty() || !out.endsWith(end)) && t.elapsed() < ms) {
        pollfd p{fd, POLLIN, 0};
        if (::poll(&p, 1, int(ms - t.elapsed())) <= 0)
            break;
        const ssize_t n = ::recv(fd, buf, sizeof(buf), 0);
        if (n <= 0)
            break;
        out.append(buf, n);
    }
    return out;
}

// What arrives within ms (the reply of a request the server refuses without reading its body).
inline QByteArray readFor(int fd, int ms)
{
    return readUntil(fd, {}, ms);
}

struct Fds {
    QList<int> fds;
    ~Fds()
    {
        for (int fd : std::as_const(fds))
            ::close(fd);
    }
};

} // namespace StandinTest
