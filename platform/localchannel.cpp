/*
 * Carries small requests and their answers between processes of one user over a local socket. Both
 * directions use the same frame, an operation byte, a length and a body, and both ends check the
 * user at the other side before exchanging any. A server enters itself in a table for its process,
 * and LocalChannelRequest looks there first, calling the handler directly instead of connecting.
 */
#include "localchannel.h"

#include <QDataStream>
#include <QDir>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QHash>
#include <QLocalServer>
#include <QLocalSocket>
#include <QPointer>
#include <QStandardPaths>

#include <sys/socket.h>
#include <unistd.h>

namespace {
// 1048576 bytes, checked by the side that reads a frame.
constexpr quint32 kMaxBody = 1 << 20;

// Needed because a blocking request through the socket would hold up the very thread that has to
// run the server's answer.
QHash<QString, QPointer<TLocalChannelServer>> &ownServers()
{
    static QHash<QString, QPointer<TLocalChannelServer>> h;
    return h;
}

// The kernel supplies the peer's user ID; if it cannot be had, the peer counts as another user.
bool peerIsSameUser(qintptr fd)
{
    struct ucred cred {
    };
    socklen_t len = sizeof cred;
    if (getsockopt(int(fd), SOL_SOCKET, SO_PEERCRED, &cred, &len) != 0)
        return false;
    return cred.uid == getuid();
}

// Op 3 with body "abc" becomes the 8 bytes 03 00 00 00 03 61 62 63. The body is appended by hand
// because the stream would put a length of its own before it.
QByteArray frame(quint8 op, const QByteArray &body)
{
    QByteArray out;
    QDataStream ds(&out, QIODevice::WriteOnly);
    ds << op << quint32(body.size());
    out.append(body);
    return out;
}

// Reads a [op][len][body] frame once complete; false while more bytes are needed.
bool takeFrame(QByteArray &buf, quint8 &op, QByteArray &body, bool &bad)
{
    if (buf.size() < 5)
        return false;
    QDataStream ds(buf);
    quint32 len = 0;
    ds >> op >> len;
    // Checked before the sum below, which a length near the 32-bit maximum would wrap round to a
    // small number.
    if (len > kMaxBody) {
        bad = true;
        return false;
    }
    // The buffer stays untouched until the frame is whole: with a length of 3, seven bytes still
    // wait for the eighth.
    if (quint32(buf.size()) < 5 + len)
        return false;
    body = buf.mid(5, len);
    buf.remove(0, 5 + len);
    return true;
}
} // namespace

QString LocalChannelPath(const QString &name)
{
    QString dir = QStandardPaths::writableLocation(QStandardPaths::RuntimeLocation);
    if (dir.isEmpty())
        dir = QDir::tempPath() + QStringLiteral("/quelbo-runtime-") + QString::number(getuid());
    QDir().mkpath(dir);
    QFile::setPermissions(dir, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    QString safe = name;
    safe.replace(QLatin1Char('/'), QLatin1Char('_'));
    return dir + QLatin1Char('/') + safe;
}

TLocalChannelServer::TLocalChannelServer(QObject *parent) : QObject(parent)
{
}

TLocalChannelServer::~TLocalChannelServer()
{
    close();
}

bool TLocalChannelServer::listen(const QString &name)
{
    close();
    const QString path = LocalChannelPath(name);
    // The probe reaches a live server's OnRequest as op 0 with an empty body, so handlers must
    // expect it. Even an empty answer shows that the name is taken.
    if (LocalChannelRequest(name, 0, {}, 1000))
        return false; // somebody live answers there
    m_server = new QLocalServer(this);
    m_server->setSocketOptions(QLocalServer::UserAccessOption);
    // The socket file is removed only after the probe went unanswered and listening failed;
    // removing it sooner could cut off a live server.
    if (!m_server->listen(path)) {
        QLocalServer::removeServer(path); // stale file of a process that ended without closing
        if (!m_server->listen(path)) {
            delete m_server;
            m_server = nullptr;
            return false;
        }
    }
    m_name = name;
    ownServers().insert(name, this);
    connect(m_server, &QLocalServer::newConnection, this, &TLocalChannelServer::onConnection);
    return true;
}

void TLocalChannelServer::close()
{
    if (!m_server)
        return;
    if (ownServers().value(m_name) == this)
        ownServers().remove(m_name);
    // Accepted sockets are children of the QLocalServer, so deleting it ends open connections too.
    m_server->close();
    delete m_server;
    m_server = nullptr;
    m_name.clear();
}

bool TLocalChannelServer::isListening() const
{
    return m_server && m_server->isListening();
}

void TLocalChannelServer::onConnection()
{
    while (QLocalSocket *s = m_server->nextPendingConnection()) {
        connect(s, &QLocalSocket::disconnected, s, &QObject::deleteLater);
        if (!peerIsSameUser(s->socketDescriptor())) {
            s->abort();
            continue;
        }
        // One buffer per connection, kept alive by the lambda, because a read may bring part of a
        // frame or several at once.
        auto buf = std::make_shared<QByteArray>();
        connect(s, &QLocalSocket::readyRead, this, [this, s, buf] {
            buf->append(s->readAll());
            quint8 op = 0;
            QByteArray body;
            bool bad = false;
            while (takeFrame(*buf, op, body, bad)) {
                const QByteArray answer = OnRequest ? OnRequest(op, body) : QByteArray();
                s->write(frame(op, answer));
                s->flush();
            }
            // After a bad length the start of the next frame cannot be found, so the connection
            // ends.
            if (bad)
                s->abort();
        });
    }
}

// No value means that no answer came; an empty array is a valid answer. The time limit applies
// separately to connecting, writing and waiting for the answer, so 1000 ms can add up to about 3
// seconds. A direct call to a server of this process has no limit.
std::optional<QByteArray> LocalChannelRequest(const QString &name, quint8 op, const QByteArray &body, int timeoutMs)
{
    if (auto own = ownServers().value(name); own && own->isListening())
        return own->OnRequest ? own->OnRequest(op, body) : QByteArray();
    QLocalSocket s;
    s.connectToServer(LocalChannelPath(name));
    if (!s.waitForConnected(timeoutMs))
        return std::nullopt;
    if (!peerIsSameUser(s.socketDescriptor()))
        return std::nullopt;
    s.write(frame(op, body));
    if (!s.waitForBytesWritten(timeoutMs))
        return std::nullopt;
    QElapsedTimer t;
    t.start();
    QByteArray buf;
    while (t.elapsed() < timeoutMs) {
        if (!s.waitForReadyRead(int(timeoutMs - t.elapsed())))
            break;
        buf.append(s.readAll());
        quint8 gotOp = 0;
        QByteArray answer;
        bool bad = false;
        if (takeFrame(buf, gotOp, answer, bad))
            return answer;
        if (bad)
            break;
    }
    return std::nullopt;
}
