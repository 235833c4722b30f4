/*
 * Pairs connections two by two and passes whole messages from one to the other. A connection
 * starts as Connected, becomes Waiting once join() has accepted its signed header, and In once its
 * transfer is found in m_arranged; since join() and arrange() both lead to letIn(), the two may
 * come in either order. m_conns owns the Conn records by socket. Outside shutdown(), closing a
 * connection aborts its socket and the queued drop() frees the record later, so a Conn outlives
 * the call that closes it. Deadlines of connections take effect when sweep() is called; no timer
 * runs here.
 */
#include "relay/filerelay.h"

#include "clock.h"
#include "socketsend.h"

#include <QTcpServer>
#include <QTcpSocket>
#include <algorithm>
#include <cstring>

namespace {
constexpr quint8 cmdJoin = 1;
}

FileRelay::FileRelay(LoginCrc crcOf, const Limits &limits, QObject *parent)
    : QObject(parent), m_crcOf(std::move(crcOf)), m_limits(limits)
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
    // Disconnecting first keeps abort() from queuing a drop() for a socket that is deleted here.
    // The sockets go before m_server because Qt makes them its children, and deleting the server
    // would delete them first.
    for (Conn *c : std::as_const(m_conns)) {
        c->socket->disconnect(this);
        c->socket->abort();
        delete c->socket;
        delete c;
    }
    m_conns.clear();
    m_arranged.clear();
    delete m_server;
    m_server = nullptr;
}

int FileRelay::sides() const
{
    return int(std::count_if(m_conns.cbegin(), m_conns.cend(), [](const Conn *c) { return c->stage == Stage::In; }));
}

int FileRelay::waiting() const
{
    return int(
        std::count_if(m_conns.cbegin(), m_conns.cend(), [](const Conn *c) { return c->stage == Stage::Waiting; }));
}

FileRelay::Key FileRelay::keyOf(qint64 a, qint64 b, qint32 number)
{
    // Sorting the two accounts lets both sides find one entry: (7, 3, 12) and (3, 7, 12) both give
    // {3, 7, 12}.
    return {std::min(a, b), std::max(a, b), number};
}

void FileRelay::arrange(qint64 registering, qint64 peer, qint32 number)
{
    const qint64 now = Clock::tickMs();
    const Key key = keyOf(registering, peer, number);
    auto it = m_arranged.find(key);
    if (it != m_arranged.end()) {
        // A repeat renews the time alone; the account recorded first stays the registering one.
        it->second.last = now;
        return;
    }
    // One account's arrangements are bounded: the oldest goes.
    QList<Key> own;
    for (const auto &[k, a] : m_arranged)
        if (a.registering == registering)
            own << k;
    // With the default of 64, a 65th transfer removes the one passed longest ago and the account
    // stays at 64.
    if (own.size() >= m_limits.arrangedPerAccount) {
        const auto oldest = std::min_element(own.cbegin(), own.cend(), [this](const Key &x, const Key &y) {
            return m_arranged.at(x).last < m_arranged.at(y).last;
        });
        m_arranged.erase(*oldest);
    }
    m_arranged[key] = Arranged{now, now, registering};
    // The joins that waited for this transfer: the other side's (it joined when it offered) are
    // let in, the oldest first; the registering side's only when they came with its registration.
    QList<Conn *> waiting;
    for (Conn *c : std::as_const(m_conns))
        if (c->stage == Stage::Waiting && keyOf(c->uid, c->peer, c->number) == key)
            waiting << c;
    std::sort(waiting.begin(), waiting.end(), [registering](const Conn *a, const Conn *b) {
        if ((a->uid == registering) != (b->uid == registering))
            return a->uid != registering;
        // the other side's oldest join first; the registering side's latest first
        return a->uid == registering ? a->joinedAt > b->joinedAt : a->joinedAt < b->joinedAt;
    });
    for (Conn *c : std::as_const(waiting)) {
        // At now = 50000 with the default 2000, a registering side's join from 47999 is refused
        // and one from 48000 is let in. Of several joins of one side letIn() keeps the first,
        // which is why the order above matters.
        const bool ahead = c->uid == registering && c->joinedAt < now - m_limits.joinAheadMs;
        if (ahead)
            refuse(*c);
        else
            letIn(*c);
    }
}

bool FileRelay::arrangedBy(qint64 registering, qint64 peer, qint32 number) const
{
    const auto it = m_arranged.find(keyOf(registering, peer, number));
    return it != m_arranged.end() && it->second.registering == registering &&
           Clock::tickMs() - it->second.last < m_limits.pairTimeoutMs;
}

const FileRelay::Arranged *FileRelay::arranged(const Conn &c, qint64 now)
{
    auto it = m_arranged.find(keyOf(c.uid, c.peer, c.number));
    if (it == m_arranged.end())
        return nullptr;
    // An entry past its time counts as absent even before sweep() has come round to it.
    if (now - it->second.last >= m_limits.pairTimeoutMs) {
        m_arranged.erase(it);
        return nullptr;
    }
    return &it->second;
}

void FileRelay::sweep()
{
    const qint64 now = Clock::tickMs();
    for (auto it = m_arranged.begin(); it != m_arranged.end();)
        it = now - it->second.last >= m_limits.pairTimeoutMs ? m_arranged.erase(it) : std::next(it);
    QList<QTcpSocket *> gone;
    for (const Conn *c : std::as_const(m_conns)) {
        // A paired side has no deadline. One that loses its partner is measured again from its own
        // join, not from the moment of the loss.
        const bool late = c->stage == Stage::Connected ? now - c->openedAt >= m_limits.joinTimeoutMs
                                                       : !c->partner && now - c->joinedAt >= m_limits.pairTimeoutMs;
        if (late || (c->stage != Stage::Connected && !m_crcOf(c->uid, c->from)))
            gone << c->socket;
    }
    // drop() runs queued, so aborting here never frees an entry under the loop above.
    for (QTcpSocket *s : std::as_const(gone))
        s->abort();
}

void FileRelay::accept()
{
    while (QTcpSocket *s = m_server->nextPendingConnection()) {
        const QHostAddress from = s->peerAddress();
        // One address keeps a bounded number of connections outside a transfer: the oldest goes.
        QList<Conn *> idle;
        // A connection already aborted stays in m_conns until its queued drop(), so the state is
        // checked to leave it out of the count.
        for (Conn *c : std::as_const(m_conns))
            if (c->stage != Stage::In && c->from == from && c->socket->state() == QAbstractSocket::ConnectedState)
                idle << c;
        if (idle.size() >= m_limits.maxIdlePerAddress) {
            Conn *oldest = *std::min_element(idle.cbegin(), idle.cend(),
                                             [](const Conn *a, const Conn *b) { return a->openedAt < b->openedAt; });
            oldest->socket->abort();
        }
        auto *c = new Conn;
        c->socket = s;
        c->from = from;
        c->openedAt = Clock::tickMs();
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
    // The remaining side stays In with no partner, so letIn() can pair it with a new crossed join.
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
    // Checked before the messages are handled, so good ones from the same read are dropped with
    // the bad header.
    if (c->reader.badHeaders() > 0) {
        socket->abort();
        return;
    }
    for (const TNetMessage &m : messages) {
        if (!m_conns.contains(socket) || socket->state() != QAbstractSocket::ConnectedState)
            return;
        if (c->stage == Stage::Connected) {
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

void FileRelay::refuse(Conn &c)
{
    ++badJoins;
    // Taken back to Connected, the closed connection no longer counts in sides() or waiting(), and
    // letIn() does not match it while drop() is pending.
    c.stage = Stage::Connected;
    c.socket->abort();
}

void FileRelay::join(Conn &c, const TNetHead &h)
{
    const std::optional<QString> crc =
        h.Cmd == cmdJoin && h.BodyLen == 0 && h.UserID > 0 && h.TargetID > 0 ? m_crcOf(h.UserID, c.from) : std::nullopt;
    // For account 7, login text ABCD and peer 9 the CRC is taken over 7-ABCD-9. Without a login
    // the text is built with an empty middle, and the !crc test below refuses it whatever its CRC.
    const QByteArray signedText =
        QStringLiteral("%1-%2-%3").arg(h.UserID).arg(crc.value_or(QString())).arg(h.TargetID).toLatin1();
    if (!crc || StrCrc32(signedText) != h.BodyCrc || h.UserID == h.TargetID)
        return refuse(c);
    // One the peer blocked reaches it only in the peer's own transfer.
    if (blocks && blocks(h.TargetID, h.UserID) && !arrangedBy(h.TargetID, h.UserID, h.Param2))
        return refuse(c);
    // arranged() builds its key from these fields, so they are set before it is called. If it
    // finds nothing, the join stays Waiting until arrange() or sweep() deals with it.
    c.uid = h.UserID;
    c.peer = h.TargetID;
    c.number = h.Param2;
    c.joinedAt = Clock::tickMs();
    c.stage = Stage::Waiting;
    if (arranged(c, c.joinedAt))
        letIn(c);
}

bool FileRelay::letIn(Conn &c)
{
    // The side that is in keeps its place: a second join of it is refused.
    const bool taken = std::any_of(m_conns.cbegin(), m_conns.cend(), [&](const Conn *other) {
        return other != &c && other->stage == Stage::In && other->uid == c.uid && other->peer == c.peer &&
               other->number == c.number && other->socket->state() == QAbstractSocket::ConnectedState;
    });
    if (taken) {
        refuse(c);
        return false;
    }
    c.stage = Stage::In;
    // The partner is the crossed side: 7 to 9 with number 3 meets 9 to 7 with number 3. Both
    // pointers are set together. If none is there yet, this side stays In and the later join finds
    // it.
    for (Conn *other : std::as_const(m_conns))
        if (other != &c && other->stage == Stage::In && !other->partner && other->uid == c.peer &&
            other->peer == c.uid && other->number == c.number &&
            other->socket->state() == QAbstractSocket::ConnectedState) {
            other->partner = &c;
            c.partner = other;
            break;
        }
    return true;
}
