#include "relay/filerelay.h"

#include "socketsend.h"

#include <QTcpServer>
#include <QTcpSocket>
#include <algorithm>
#include <cstring>

namespace {
constexpr quint8 cmdJoin = 1;
}

FileRelay::FileRelay(LoginCrc crcOf, QObject *parent) : QObject(parent), m_crcOf(std::move(crcOf))
{
}

FileRelay::~FileRelay()
{
    shutdown();
}

bool FileRelay::listen(quint16 port, QString *error)
{
    m_server = new QTcpServer(this);
    if (!m_server->listen(QHostAddress::LocalHost, port)) {
        if (error)
            *error = m_server->errorString();
        delete m_server;
        m_server = nullptr;
        return false;
    }
    connect(m_server, &QTcpServer::newConnection, this, &FileRelay::accept);
    return true;
}

void FileRelay::shutdown()
{
    for (Conn *c : std::as_const(m_conns)) {
        c->socket->disconnect(this);
        c->socket->abort();
        delete c->socket;
        delete c;
    }
    m_conns.clear();
    delete m_server;
    m_server = nullptr;
}

int FileRelay::sides() const
{
    return int(std::count_if(m_conns.cbegin(), m_conns.cend(), [](const Conn *c) { return c->joined; }));
}

void FileRelay::dropStrays()
{
    QList<QTcpSocket *> gone;
    for (const Conn *c : std::as_const(m_conns))
        if (c->joined && !m_crcOf(c->uid, c->from))
            gone << c->socket;
    // drop() runs queued, so aborting here never frees an entry under the loop above.
    for (QTcpSocket *s : std::as_const(gone))
        s->abort();
}

void FileRelay::accept()
{
    while (QTcpSocket *s = m_server->nextPendingConnection()) {
        auto *c = new Conn;
        c->socket = s;
        c->from = s->peerAddress();
        s->setSocketOption(QAbstractSocket::LowDelayOption, 1);
        m_conns.insert(s, c);
        connect(s, &QTcpSocket::readyRead, this, [this, s] { readFrom(s); });
        connect(
            s, &QTcpSocket::disconnected, this, [this, s] { drop(s); }, Qt::QueuedConnection);
    }
}

void FileRelay::drop(QTcpSocket *socket)
{
    Conn *c = m_conns.take(socket);
    if (!c)
        return;
    if (c->partner)
        c->partner->partner = nullptr;
    delete c;
    socket->deleteLater();
}

void FileRelay::readFrom(QTcpSocket *socket)
{
    Conn *c = m_conns.value(socket);
    if (!c)
        return;
    const QList<TNetMessage> messages = c->reader.feed(socket->readAll());
    if (c->reader.badHeaders() > 0) {
        socket->abort();
        return;
    }
    for (const TNetMessage &m : messages) {
        if (!m_conns.contains(socket) || socket->state() != QAbstractSocket::ConnectedState)
            return;
        if (!c->joined) {
            join(*c, m.Head);
            continue;
        }
        if (m.Head.Cmd == cmdJoin) {
            socket->abort();
            return;
        }
        // Until the peer has joined, or while muted, a message goes nowhere (the sender resends);
        // one that claims another sender or receiver goes nowhere either.
        if (!c->partner || muted || m.Head.UserID != c->uid || m.Head.TargetID != c->peer)
            continue;
        // the test aid keeps the latest messages only: a long-running relay holds no history
        if (passed.size() >= 4096)
            passed.remove(0, passed.size() / 2);
        passed.append({m.Head.Cmd, int(m.Body.size())});
        // as it came: the header is not rebuilt, a spoilt body keeps its check for the receiver
        QByteArray out(TNetHead::Size + m.Body.size(), Qt::Uninitialized);
        m.Head.write(out.data());
        std::memcpy(out.data() + TNetHead::Size, m.Body.constData(), size_t(m.Body.size()));
        SendNow(c->partner->socket, out);
    }
}

void FileRelay::join(Conn &c, const TNetHead &h)
{
    const std::optional<QString> crc =
        h.Cmd == cmdJoin && h.BodyLen == 0 && h.UserID > 0 && h.TargetID > 0 ? m_crcOf(h.UserID, c.from) : std::nullopt;
    const QByteArray signedText =
        QStringLiteral("%1-%2-%3").arg(h.UserID).arg(crc.value_or(QString())).arg(h.TargetID).toLatin1();
    // The side that is in keeps its place: a second join of it is refused.
    const bool taken = std::any_of(m_conns.cbegin(), m_conns.cend(), [&](const Conn *other) {
        return other != &c && other->joined && other->uid == h.UserID && other->peer == h.TargetID &&
               other->number == h.Param2;
    });
    if (!crc || StrCrc32(signedText) != h.BodyCrc || taken) {
        ++badJoins;
        c.socket->abort();
        return;
    }
    c.joined = true;
    c.uid = h.UserID;
    c.peer = h.TargetID;
    c.number = h.Param2;
    for (Conn *other : std::as_const(m_conns))
        if (other != &c && other->joined && !other->partner && other->uid == c.peer && other->peer == c.uid &&
            other->number == c.number) {
            other->partner = &c;
            c.partner = other;
            return;
        }
}
