/*
 * Serves the business clients: greets a connection, logs it in, and answers requests for shop
 * data, heartbeats and staff bindings. Bytes go from readFrom() through dispatch() to a handler,
 * whose answer leaves through sendTo(). A non-zero uid in a Conn means logged in; pendingUid holds
 * an account whose password was right but which another connection still has. m_conns owns the
 * records, and apart from shutdown() they are freed by the queued drop(), so a Conn outlives the
 * call that closes it. Accounts and shop data come from m_central, and login tries are counted by
 * m_rules.
 */
#include "relay/relaycore.h"

#include "shopserver.h"

#include "centralserver.h"
#include "clock.h"
#include "gbk.h"
#include "idhashcrc.h"
#include "nodelist.h"

#include <QDateTime>
#include <QRandomGenerator>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTimer>

#include <algorithm>

namespace {
QByteArray relayBody(const QList<QPair<QString, QString>> &pairs)
{
    TNodeList list;
    for (const auto &[name, value] : pairs)
        list.Add(name, value);
    return Gbk::encode(list.GetText());
}
} // namespace

RelayCore::RelayCore(CentralServer &central, const RelayServer::Options &options)
    : m_central(central), m_options(options), m_rules(options.lockAfterFailures, options.lockSeconds)
{
}

int RelayCore::listen(QString *error)
{
    m_server = new QTcpServer(this);
    // The backlog has to be set before listen() to take effect. With port 0 the system picks a
    // free port, which is why the port in use is returned; 0 means failure.
    m_server->setListenBacklogSize(m_options.listenBacklog);
    if (!m_server->listen(QHostAddress::LocalHost, quint16(m_options.port))) {
        if (error)
            *error = QStringLiteral("cannot bind 127.0.0.1:%1 (%2)").arg(m_options.port).arg(m_server->errorString());
        delete m_server;
        m_server = nullptr;
        return 0;
    }
    connect(m_server, &QTcpServer::newConnection, this, &RelayCore::accept);
    m_sweep = new QTimer(this);
    connect(m_sweep, &QTimer::timeout, this, &RelayCore::sweep);
    // At least 10 ms, since a zero interval would run the sweep on every pass of the event loop.
    m_sweep->start(std::max(10, m_options.sweepMs));
    return m_server->serverPort();
}

void RelayCore::shutdown()
{
    for (Conn *c : std::as_const(m_conns)) {
        c->socket->disconnect(this);
        c->socket->abort();
        delete c->socket;
        delete c;
    }
    m_conns.clear();
    m_perPeer.clear();
    delete m_sweep;
    m_sweep = nullptr;
    delete m_server;
    m_server = nullptr;
}

void RelayCore::accept()
{
    while (QTcpSocket *s = m_server->nextPendingConnection()) {
        // Every client on the shop's machine comes from one address: at its cap the oldest of its
        // connections that has not logged in gives way, so a flood cannot lock genuine logins out.
        const QHostAddress peer = s->peerAddress();
        if (m_perPeer.value(peer) >= m_options.maxPerPeer) {
            Conn *oldest = nullptr;
            for (Conn *c : std::as_const(m_conns))
                if (c->counted && c->peer == peer && waitingForLogin(*c) && (!oldest || c->openedAt < oldest->openedAt))
                    oldest = c;
            if (!oldest) {
                s->abort();
                s->deleteLater();
                continue;
            }
            // Uncounted now because drop() runs later: the count falls by one and rises by one for
            // the newcomer, so it stays at the cap. The counted flag keeps drop() from subtracting
            // it again.
            uncount(*oldest);
            oldest->socket->abort();
        }
        ++m_perPeer[peer];
        auto *c = new Conn;
        c->socket = s;
        c->peer = peer;
        c->reader = TNetReader(m_options.maxBody);
        c->openedAt = c->lastHeard = Clock::tickMs();
        m_conns.insert(s, c);
        connect(s, &QTcpSocket::readyRead, this, [this, s] { readFrom(s); });
        // Queued, so that closing a connection never deletes it under a loop over m_conns.
        connect(
            s, &QTcpSocket::disconnected, this, [this, s] { drop(s); }, Qt::QueuedConnection);
        TNetHead ready;
        ready.Cmd = Relay::cmdServerReady;
        sendTo(*c, ready);
    }
}

void RelayCore::uncount(Conn &c)
{
    if (!c.counted)
        return;
    c.counted = false;
    // An address leaves the table with its last counted connection, so the table does not grow
    // with past visitors.
    const auto held = m_perPeer.find(c.peer);
    if (held != m_perPeer.end() && --held.value() <= 0)
        m_perPeer.erase(held);
}

void RelayCore::drop(QTcpSocket *socket)
{
    Conn *c = m_conns.take(socket);
    if (!c)
        return;
    uncount(*c);
    delete c;
    socket->deleteLater();
}

void RelayCore::readFrom(QTcpSocket *socket)
{
    Conn *c = m_conns.value(socket);
    if (!c)
        return;
    const QByteArray bytes = socket->readAll();
    if (!bytes.isEmpty())
        c->lastHeard = Clock::tickMs();
    const QList<TNetMessage> messages = c->reader.feed(bytes);
    // Garbage or an oversized body: this peer does not speak the protocol.
    if (c->reader.badHeaders() > 0) {
        socket->abort();
        return;
    }
    for (const TNetMessage &m : messages) {
        if (socket->state() != QAbstractSocket::ConnectedState)
            return;
        // The check is limited to messages with a body, because one without may use BodyCrc for
        // something else: bind() reads a password proof from it.
        if (m.Head.BodyLen > 0 && StrCrc32(m.Body) != m.Head.BodyCrc) {
            socket->abort();
            return;
        }
        dispatch(*c, m);
    }
}

void RelayCore::sendTo(Conn &c, TNetHead head, const QByteArray &body)
{
    // A message for a closing connection is dropped without a word, so callers send before they
    // disconnect.
    if (c.socket->state() != QAbstractSocket::ConnectedState)
        return;
    const QByteArray message = BuildNetMessage(head, body);
    // A peer that leaves its answers unread does not make the relay hold them without bound.
    if (c.socket->bytesToWrite() + message.size() > m_options.maxPendingOutput) {
        c.socket->abort();
        return;
    }
    c.socket->write(message);
}

void RelayCore::sweep()
{
    const qint64 now = Clock::tickMs();
    // One waiting for a login may be a user typing his password; a crowd of them is a flood.
    const auto waiting =
        std::count_if(m_conns.cbegin(), m_conns.cend(), [this](const Conn *c) { return waitingForLogin(*c); });
    // If crowdedAt were 50, the 51st waiting connection would bring in the shorter time for all
    // that wait. The min() keeps the crowded time from exceeding the normal one.
    const int loginMs = waiting > m_options.crowdedAt ? std::min(m_options.crowdedLoginMs, m_options.loginTimeoutMs)
                                                      : m_options.loginTimeoutMs;
    QList<QTcpSocket *> late;
    for (Conn *c : std::as_const(m_conns)) {
        const qint64 silent = now - c->lastHeard;
        // The login deadline runs from the opening, so traffic does not extend it; silence runs
        // from the last bytes and ends logged-in connections too. A quiet one is probed once, and
        // not again by this loop until it has answered.
        if ((waitingForLogin(*c) && now - c->openedAt >= loginMs) || silent >= m_options.silenceLimitMs)
            late << c->socket;
        else if (c->uid && silent >= m_options.heartbeatMs && !c->probing)
            probe(*c);
    }
    // drop() runs queued, so aborting here never frees an entry under the loop above.
    for (QTcpSocket *s : std::as_const(late))
        s->abort();
}

void RelayCore::probe(Conn &c)
{
    // The mask keeps the number within 31 bits, so it is never negative as qint32. A new probe
    // replaces the last one, and an answer to the old number is then treated as the client's own
    // heartbeat.
    c.probe = qint32(QRandomGenerator::global()->generate() & 0x7FFFFFFF);
    c.probing = true;
    c.heartbeatOk = false;
    TNetHead h;
    h.Cmd = Relay::cmdHeartbeat;
    h.UserID = qint32(c.uid);
    h.Param1 = c.probe;
    sendTo(c, h);
}

void RelayCore::dispatch(Conn &c, const TNetMessage &m)
{
    switch (m.Head.Cmd) {
    case Relay::cmdLogin:
        return login(c, m);
    case Relay::cmdLoginConflict:
        // The new login confirmed the takeover: the older one goes.
        if (c.pendingUid) {
            // pendingUid is set by login() after a right password, so this command alone logs
            // nobody in.
            const qint64 uid = c.pendingUid;
            c.pendingUid = 0;
            for (Conn *other : std::as_const(m_conns))
                if (other != &c && other->uid == uid) {
                    TNetHead h;
                    h.Cmd = Relay::cmdKicked;
                    h.UserID = qint32(uid);
                    sendTo(*other, h,
                           relayBody({{QStringLiteral("Msg"), QStringLiteral("您的帐号已在别处登录,您被迫下线!")}}));
                    // Cleared before the close: the connection no longer counts as the account's
                    // while disconnectFromHost() still sends out the notice.
                    other->uid = 0;
                    other->socket->disconnectFromHost();
                }
            c.uid = uid;
        }
        return;
    case Relay::cmdServerInfo:
        if (c.uid)
            sendServerInfo(c);
        return;
    case Relay::cmdHeartbeat: {
        // The answer to a probe of 100 is 100 + HeartbeatStep; any other value is a heartbeat from
        // the client and goes back with the step added. The sums are unsigned because they may
        // pass the largest qint32, where signed overflow is undefined.
        if (c.probing && m.Head.Param1 == qint32(quint32(c.probe) + quint32(RelayServer::HeartbeatStep))) {
            c.probing = false;
            c.heartbeatOk = true;
            return;
        }
        TNetHead h = m.Head;
        h.Param1 = qint32(quint32(h.Param1) + quint32(RelayServer::HeartbeatStep));
        return sendTo(c, h);
    }
    case Relay::cmdBindAccount:
        return bind(c, m);
    default:
        return; // other commands are not the business client's
    }
}

void RelayCore::login(Conn &c, const TNetMessage &m)
{
    TNodeList body;
    try {
        body.SetText(Gbk::decode(m.Body));
    } catch (const NodeListError &) {
        c.socket->abort();
        return;
    }
    TNetHead h;
    qint64 uid = 0;
    QString stored;
    switch (m_rules.check(m_central, body, &uid, c.socket->peerAddress().toString(), &stored)) {
    case LoginRules::Locked:
        h.Cmd = Relay::cmdLoginLocked;
        return sendTo(c, h, relayBody({{QStringLiteral("Msg"), QStringLiteral("帐号或密码错误超过三次!")}}));
    case LoginRules::BadPassword:
        // Asked after a wrong password and true once per ended login, so the next wrong try gets
        // the ordinary answer.
        if (m_rules.takeEndedByPasswordChange(body)) {
            // Ended by a password change and back with the old one: told why, the client ends.
            h.Cmd = Relay::cmdKicked;
            h.UserID = qint32(body.GetValue(QStringLiteral("UseName")).toLongLong());
            sendTo(c, h, relayBody({{QStringLiteral("Msg"), LoginRules::passwordChangedText()}}));
            c.socket->disconnectFromHost();
            return;
        }
        h.Cmd = Relay::cmdLoginBadPassword;
        return sendTo(c, h, relayBody({{QStringLiteral("Msg"), QStringLiteral("帐号或密码错误,请重输!")}}));
    case LoginRules::Accepted:
        break;
    }
    // The result is not needed: the call forgets the mark, so that a later wrong password is not
    // blamed on the change.
    m_rules.takeEndedByPasswordChange(body);
    c.session = body.GetValue(QStringLiteral("SFYZ")).toUInt();
    c.mm = stored;
    for (Conn *other : std::as_const(m_conns)) {
        if (other == &c || other->uid != uid)
            continue;
        // Session 0 names no run, so two connections of one account with 0 are treated as a
        // conflict.
        if (other->session == c.session && c.session != 0) {
            // The same run logging in again on a new connection: the old one is stale.
            other->uid = 0;
            other->socket->disconnectFromHost();
            continue;
        }
        // This login goes no further until the client sends cmdLoginConflict back; dispatch() then
        // removes the older connection.
        c.pendingUid = uid;
        TNetHead conflict;
        conflict.Cmd = Relay::cmdLoginConflict;
        conflict.UserID = qint32(uid);
        return sendTo(c, conflict, relayBody({{QStringLiteral("CRC"), QStringLiteral("0")}}));
    }
    acceptLogin(c, uid);
}

void RelayCore::acceptLogin(Conn &c, qint64 uid)
{
    c.uid = uid;
    c.pendingUid = 0;
    TNetHead ok;
    ok.Cmd = Relay::cmdLoginOK;
    ok.UserID = qint32(uid);
    sendTo(c, ok, relayBody({{QStringLiteral("CRC"), QStringLiteral("0")}}));
}

void RelayCore::sendServerInfo(Conn &c)
{
    // The shop and its server's password go only to an account the binding word bound there.
    std::optional<CentralServer::Account> a = m_central.account(c.uid);
    // Dropping the account also drops the shop below, so the reply still goes out with the same
    // fields: empty texts, zeros and port 80.
    if (a && !m_central.genuinelyBound(*a))
        a.reset();
    const std::optional<CentralServer::ShopInfo> s = a ? m_central.shop(a->shopId) : std::nullopt;
    TNetHead h;
    h.Cmd = Relay::cmdServerInfo;
    h.UserID = qint32(c.uid);
    sendTo(c, h,
           relayBody({{QStringLiteral("ZTName"), s ? s->ztName : QString()},
                      {QStringLiteral("PubIP"), s ? s->pubIp : QString()},
                      {QStringLiteral("QbID"), QString::number(s ? s->shopId : 0)},
                      {QStringLiteral("MUID"), QString::number(s ? s->muid : 0)},
                      {QStringLiteral("QbZYID"), QString::number(a ? a->staffId : 0)},
                      // the password of this account's own staff member, derived from the shop's secret
                      {QStringLiteral("PubPassword"),
                       s && a ? ShopServer::staffPassword(s->pubPassword, a->staffId) : QString()},
                      {QStringLiteral("Port"), QString::number(s ? s->port : 80)},
                      {QStringLiteral("SXJG"), QString::number(s ? s->minutesSinceReport : 0)}}));
}

void RelayCore::bind(Conn &c, const TNetMessage &m)
{
    // The reply starts as a copy of the request's header. answer() overwrites Param1 in that copy
    // with 1 for done or 2 for refused, while m.Head keeps the Param1 that bindStaff() needs
    // below.
    TNetHead reply = m.Head;
    reply.Cmd = Relay::cmdBindAccount;
    auto answer = [&](int result, const QString &text) {
        reply.Param1 = result;
        sendTo(c, reply, Gbk::encode(text));
    };
    const std::optional<CentralServer::ShopInfo> s = m_central.shop(m.Head.TargetID);
    if (!c.uid || !s || s->muid != c.uid)
        return answer(2, QStringLiteral("您不是该Quelbo的管理员,不能绑定"));
    const qint64 account = m.Head.UserID;
    const qint64 old = m.Head.Param3;
    // An account above 0 is to be bound and must prove its password; 0 unbinds and skips these
    // checks.
    if (account > 0) {
        std::optional<CentralServer::Account> a = m_central.account(account);
        if (!a)
            return answer(2, QStringLiteral("Miravo帐号不存在"));
        // The bound account's password, proved by its digest's CRC, counts as a login of it.
        switch (m_central.checkPassword(
            account, [&](const CentralServer::Account &a) { return m_central.crcMatches(a, m.Head.BodyCrc); },
            c.socket->peerAddress().toString(), &a)) {
        case LoginRules::Locked:
            return answer(2, CentralServer::lockedText());
        case LoginRules::BadPassword:
            return answer(2, QStringLiteral("Miravo帐号或密码错误"));
        case LoginRules::Accepted:
            break;
        }
        // A shopId of 0 means not bound yet; binding again within the same shop passes.
        if (a->shopId != 0 && a->shopId != s->shopId)
            return answer(2, QStringLiteral("该Miravo帐号已绑定到其它Quelbo"));
    }
    QString why;
    if (!m_central.bindStaff(s->shopId, m.Head.Param2, m.Head.Param1, account, old, &why))
        return answer(2, why);
    if (account == 0 && old > 0)
        notifyUnbound(old);
    answer(1, account > 0 ? QStringLiteral("绑定成功") : QStringLiteral("解除绑定成功"));
}

void RelayCore::probeHeartbeats()
{
    // Works with heartbeatAnswered(): a probe clears heartbeatOk, and the answer comes in through
    // readFrom(), so the event loop has to run between the two calls.
    for (Conn *c : std::as_const(m_conns))
        if (c->uid)
            probe(*c);
}

bool RelayCore::heartbeatAnswered(qint64 account) const
{
    for (const Conn *c : m_conns)
        if (c->uid == account && c->heartbeatOk)
            return true;
    return false;
}

int RelayCore::onlineCount(qint64 account) const
{
    int n = 0;
    for (const Conn *c : m_conns)
        if (c->uid == account)
            ++n;
    return n;
}

void RelayCore::kick(qint64 account, const QString &message)
{
    for (Conn *c : std::as_const(m_conns))
        if (c->uid == account) {
            // The notice goes first, as sendTo() writes just to a connected socket. With uid
            // cleared, onlineCount() leaves the connection out at once, before drop() frees it.
            TNetHead h;
            h.Cmd = Relay::cmdKicked;
            h.UserID = qint32(account);
            sendTo(*c, h, relayBody({{QStringLiteral("Msg"), message}}));
            c->uid = 0;
            c->socket->disconnectFromHost();
        }
}

void RelayCore::notifyUnbound(qint64 account)
{
    for (Conn *c : std::as_const(m_conns))
        if (c->uid == account) {
            TNetHead h;
            h.Cmd = Relay::cmdUnbound;
            h.UserID = qint32(account);
            sendTo(*c, h);
        }
}

void RelayCore::passwordChanged(qint64 account)
{
    // As the session server's: one opened with another password than the account's now ends, and
    // answers nothing more (the shop's password least of all).
    for (Conn *c : std::as_const(m_conns))
        if ((c->uid == account || c->pendingUid == account) && !m_central.keepsPassword(account, c->mm)) {
            // A login waiting on its conflict is ended too, or its confirmation could still bring
            // it in with the old password. The session is stored before the close, so a return
            // with that password finds the reason in login().
            m_rules.endedByPasswordChange(account, c->session);
            c->uid = 0;
            c->pendingUid = 0;
            c->socket->disconnectFromHost();
        }
}
