/*
 * Runs the TCP side of a messenger: accepts connections, logs accounts in, relays notices between
 * them and answers requests for head pictures. Bytes go from readFrom() through the connection's
 * reader to dispatch(), whose handlers query the engine behind m_central and reply through
 * sendTo(). Every connection is a Conn record in m_conns, and a nonzero uid is what makes it
 * logged in. Closing takes two steps: the socket is closed first, and a queued drop() later frees
 * the record and updates presence. listen() comes first and starts the timer behind sweep(), which
 * ends silent or unfinished connections.
 */
#include "session/sessioncore.h"

#include "session/sessionheads.h"

#include "central/messengerschema.h"
#include "centralserver.h"
#include "clock.h"
#include "gbk.h"
#include "idhashcrc.h"
#include "nodelist.h"
#include "tsqlengine.h"

#include <QDateTime>
#include <QRandomGenerator>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTimer>

#include <algorithm>

namespace {

// Values of the Cmd byte in a message head. Clients send and expect these exact numbers, so an
// existing one cannot be renumbered on this side alone.
enum : std::uint8_t {
    cmdLogin = 1,
    cmdKicked = 2,
    cmdLoginOK = 4,
    cmdLoginConflict = 5,
    cmdBadPassword = 6,
    cmdLocked = 7,
    cmdQuit = 9,
    cmdFriendOnline = 11,
    cmdFriendOffline = 12,
    cmdUploadHead = 28,
    cmdGetHead = 29,
    cmdServerText = 30,
    cmdSetHeadFromPhoto = 31,
    cmdNewMsgNotice = 32,
    cmdUploadGroupHead = 33,
    cmdSetGroupHeadFromPhoto = 34,
    cmdGetGroupPics = 35,
    cmdSetStatus = 37,
    cmdHeartbeat = 38,
    cmdServerReady = 39,
};

// Packs name/value pairs into the text form of a TNodeList, in GBK. login() and answerConflict()
// unpack the clients' bodies by the same two steps in reverse.
QByteArray nodeBody(const QList<QPair<QString, QString>> &pairs)
{
    TNodeList list;
    for (const auto &[name, value] : pairs)
        list.Add(name, value);
    return Gbk::encode(list.GetText());
}

} // namespace

// The options are copied, but central and presence are held by reference and must outlive this
// object. No socket exists until listen().
SessionCore::SessionCore(CentralServer &central, SessionPresence &presence, const SessionServer::Options &options)
    : m_central(central), m_presence(presence), m_options(options),
      m_rules(options.lockAfterFailures, options.lockSeconds)
{
}

// Returns the bound port, or 0 on failure. Judge success by the return value: error may still hold
// the text of an earlier failed try when a later one succeeded. error may be null.
int SessionCore::listen(QString *error)
{
    // The session port P carries the TCP sessions and the UDP rendezvous, P + 1 the file relay:
    // all three are bound together, and with no port given another P is tried while any is held.
    const bool anyPort = m_options.port == 0;
    // A fixed port gets a single try, since trying the same number again would gain nothing; port
    // 0 lets the system pick a new one each time, up to 64 times.
    for (int attempt = 0; attempt < (anyPort ? 64 : 1); ++attempt) {
        m_server = new QTcpServer(this);
        if (!m_server->listen(QHostAddress::LocalHost, quint16(m_options.port))) {
            if (error)
                *error =
                    QStringLiteral("cannot bind 127.0.0.1:%1 (%2)").arg(m_options.port).arg(m_server->errorString());
            delete m_server;
            m_server = nullptr;
            continue;
        }
        const quint16 p = m_server->serverPort();
        // Port 65535 has no P + 1, so the file endpoints are not even tried there.
        if (p < 65535 && bindFileEndpoints(p, error))
            break;
        if (p >= 65535 && error)
            *error = QStringLiteral("cannot bind 127.0.0.1:%1 (no port above it for the file relay)").arg(p);
        // Deleting the server releases P before the next try, and the null pointer is what tells
        // the code after the loop that nothing was bound.
        delete m_server;
        m_server = nullptr;
    }
    if (!m_server)
        return 0;
    connect(m_server, &QTcpServer::newConnection, this, &SessionCore::accept);
    m_sweep = new QTimer(this);
    connect(m_sweep, &QTimer::timeout, this, &SessionCore::sweep);
    // The interval is at least 10 ms, so a zero or tiny sweepMs does not keep the event loop busy
    // with sweeps.
    m_sweep->start(std::max(10, m_options.sweepMs));
    return m_server->serverPort();
}

// Frees everything at once instead of through drop(), so presence is not updated and no watcher is
// told that anyone went offline.
void SessionCore::shutdown()
{
    for (Conn *c : std::as_const(m_conns)) {
        // Disconnected before the abort, which would otherwise queue a drop() for a socket deleted
        // two lines later.
        c->socket->disconnect(this);
        c->socket->abort();
        delete c->socket;
        delete c;
    }
    m_conns.clear();
    m_perPeer.clear();
    m_heldBytes = 0;
    delete m_sweep;
    m_sweep = nullptr;
    delete m_server;
    m_server = nullptr;
    closeFileEndpoints();
}

void SessionCore::accept()
{
    // One newConnection signal can stand for several waiting sockets, so the queue is emptied each
    // time.
    while (QTcpSocket *s = m_server->nextPendingConnection()) {
        // one address holds a bounded number of connections; the rest are closed at once
        const QHostAddress peer = s->peerAddress();
        // A new address starts at 0 here. With maxPerPeer at 3, the fourth connection finds held
        // at 3 and is refused; it never enters m_conns and has no drop() connected, so the count
        // must not be raised for it.
        int &held = m_perPeer[peer];
        if (held >= m_options.maxPerPeer) {
            s->abort();
            s->deleteLater();
            continue;
        }
        ++held;
        auto *c = new Conn;
        c->socket = s;
        c->peer = peer;
        c->reader = TNetReader(m_options.maxBody);
        c->openedAt = c->lastHeard = Clock::tickMs();
        m_conns.insert(s, c);
        connect(s, &QTcpSocket::readyRead, this, [this, s] { readFrom(s); });
        // Queued on purpose: handlers and loops abort sockets while they still use the Conn or
        // iterate over m_conns. A direct call would free the record under them.
        connect(
            s, &QTcpSocket::disconnected, this, [this, s] { drop(s); }, Qt::QueuedConnection);
        // The server speaks first: the client gets this message before it has sent anything.
        TNetHead ready;
        ready.Cmd = cmdServerReady;
        sendTo(*c, ready);
    }
}

// The one place where a single connection's record is freed. Taking the entry out first makes a
// repeated call for the same socket harmless.
void SessionCore::drop(QTcpSocket *socket)
{
    Conn *c = m_conns.take(socket);
    if (!c)
        return;
    const qint64 uid = c->uid;
    const bool wasVisible = uid && c->visible;
    const auto held = m_perPeer.find(c->peer);
    // The address's entry goes when its count reaches zero, so the hash does not grow with every
    // address ever seen.
    if (held != m_perPeer.end() && --held.value() <= 0)
        m_perPeer.erase(held);
    // Gives back what the reader still held. After closeHolding() this is already 0, so nothing is
    // subtracted twice.
    m_heldBytes -= c->held;
    delete c;
    socket->deleteLater();
    // The account is offline only when its last connection is gone. A connection replaced by a
    // newer login had its uid set to 0 beforehand, so its end does not disturb the new one's
    // presence.
    if (uid && onlineCount(uid) == 0) {
        m_presence.set(uid, 0);
        if (wasVisible)
            tellWatchers(uid, false);
    }
}

// A graceful close: unlike abort(), it lets output already written, such as a kick message, go out
// first.
void SessionCore::closeConn(Conn &c)
{
    c.socket->disconnectFromHost();
}

void SessionCore::readFrom(QTcpSocket *socket)
{
    Conn *c = m_conns.value(socket);
    if (!c)
        return;
    const QByteArray bytes = socket->readAll();
    const qint64 now = Clock::tickMs();
    if (!bytes.isEmpty())
        c->lastHeard = now;
    // The reader returns the messages completed by these bytes and keeps an unfinished rest for
    // the next call.
    const QList<TNetMessage> messages = c->reader.feed(bytes);
    noteHeld(*c);
    // The partial clock starts with an unfinished message and restarts only when some message was
    // completed. A body begun at 1000 that gets a few more bytes at 4000 still counts from 1000,
    // so trickling does not extend its deadline.
    if (c->held == 0) {
        c->partial = false;
    } else if (!c->partial || !messages.isEmpty()) {
        c->partial = true;
        c->partialSince = now;
    }
    // Garbage or an oversized body: this peer does not speak the protocol.
    if (c->reader.badHeaders() > 0) {
        closeHolding(*c);
        return;
    }
    if (!withinBounds(*c))
        return;
    for (const TNetMessage &m : messages) {
        // A handler may have closed the connection during the previous round; messages that follow
        // a quit in the same batch are dropped here.
        if (socket->state() != QAbstractSocket::ConnectedState || !m_conns.contains(socket))
            return;
        // The checksum is compared only when there is a body. A mismatch ends the connection
        // instead of skipping the one message.
        if (m.Head.BodyLen > 0 && StrCrc32(m.Body) != m.Head.BodyCrc) {
            socket->abort();
            return;
        }
        dispatch(*c, m);
    }
}

// Moves the shared total by the difference: a reader going from 100 to 40 bytes lowers m_heldBytes
// by 60. It must follow every feed() or reset(), or the total drifts from the sum of the held
// fields.
void SessionCore::noteHeld(Conn &c)
{
    const int held = c.reader.held();
    m_heldBytes += held - c.held;
    c.held = held;
}

// The bytes held for messages not yet complete are bounded per connection before its login and
// across all connections; a logged-in one first makes room by closing those not logged in.
bool SessionCore::withinBounds(Conn &c)
{
    // A login still waiting for its conflict answer has uid 0 and falls under this limit too.
    if (!c.uid && c.held > m_options.maxLoginFrame) {
        closeHolding(c);
        return false;
    }
    if (m_heldBytes <= m_options.maxHeldBytes)
        return true;
    // Stops as soon as the total fits, so no more connections are closed than needed. Those
    // holding nothing are passed over, as closing them would free no room.
    if (c.uid)
        for (Conn *other : std::as_const(m_conns)) {
            if (m_heldBytes <= m_options.maxHeldBytes)
                return true;
            if (!other->uid && other->held > 0)
                closeHolding(*other);
        }
    if (m_heldBytes <= m_options.maxHeldBytes)
        return true;
    // Reached by a connection without a login when the total is over the limit, or by a logged-in
    // one when closing the others was not enough.
    closeHolding(c);
    return false;
}

// Empties the reader and corrects the total now, not in the later drop(). Otherwise the loop in
// withinBounds() would see no gain and go on closing others.
void SessionCore::closeHolding(Conn &c)
{
    c.reader.reset();
    noteHeld(c);
    c.partial = false;
    // drop() runs queued: the entry stays until the loop that closes it is done
    c.socket->abort();
}

// Silently sends nothing on a socket that is already closing, so a farewell message has to be sent
// before disconnectFromHost().
void SessionCore::sendTo(Conn &c, TNetHead head, const QByteArray &body)
{
    if (c.socket->state() != QAbstractSocket::ConnectedState)
        return;
    const QByteArray message = BuildNetMessage(head, body);
    // A peer that leaves its answers unread does not make the server hold them without bound.
    if (c.socket->bytesToWrite() + message.size() > m_options.maxPendingOutput) {
        c.socket->abort();
        return;
    }
    c.socket->write(message);
}

// Reaches every connection of the account. One awaiting its conflict answer or already taken over
// has uid 0 and is not matched.
void SessionCore::sendToUser(qint64 uid, const TNetHead &head, const QByteArray &body)
{
    for (Conn *c : std::as_const(m_conns))
        if (c->uid == uid)
            sendTo(*c, head, body);
}

// Login, conflict answer, quit and heartbeat work without a login; every other command is ignored
// until uid is set.
void SessionCore::dispatch(Conn &c, const TNetMessage &m)
{
    const std::uint8_t cmd = m.Head.Cmd;
    if (cmd == cmdLogin)
        return login(c, m);
    if (cmd == cmdLoginConflict)
        return answerConflict(c, m);
    if (cmd == cmdQuit)
        return closeConn(c);
    if (cmd == cmdHeartbeat) {
        // The answer to our probe is the probe number plus the step: with a probe of 100 and a
        // step of 1, it would be 101. The sum is done unsigned because it may pass the largest
        // qint32, where signed overflow is undefined.
        if (c.probing && m.Head.Param1 == qint32(quint32(c.probe) + quint32(SessionServer::HeartbeatStep))) {
            c.probing = false;
            c.missed = 0;
            c.heartbeatOk = true;
            return;
        }
        // Any other heartbeat is taken as the client's own probe and answered by the same rule. A
        // late answer to a probe since replaced also ends here and does not count.
        TNetHead h = m.Head;
        h.Param1 = qint32(quint32(h.Param1) + quint32(SessionServer::HeartbeatStep));
        return sendTo(c, h);
    }
    // Everything else needs a logged-in connection.
    if (!c.uid)
        return;
    switch (cmd) {
    case cmdSetStatus:
        return setVisible(c, m.Head.TargetID != 0);
    case cmdNewMsgNotice:
        return forwardNotice(c, m.Head);
    case cmdUploadHead:
    case cmdUploadGroupHead:
        return storeHead(c, m);
    case cmdGetHead:
    case cmdSetHeadFromPhoto:
    case cmdSetGroupHeadFromPhoto:
    case cmdGetGroupPics:
        return answerPicture(c, m.Head);
    default:
        return;
    }
}

// Ends in one of three ways: a refusal, a conflict question that leaves the login pending, or
// acceptLogin(). After a plain wrong password or a lock the connection stays open for another try.
void SessionCore::login(Conn &c, const TNetMessage &m)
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
        h.Cmd = cmdLocked;
        return sendTo(c, h, nodeBody({{QStringLiteral("Msg"), QStringLiteral("帐号或密码错误超过三次!")}}));
    case LoginRules::BadPassword:
        if (m_rules.takeEndedByPasswordChange(body)) {
            // A login that a password change ended, coming back with the old password: its user
            // is told why, and it does not try again.
            h.Cmd = cmdKicked;
            h.UserID = qint32(body.GetValue(QStringLiteral("UseName")).toLongLong());
            sendTo(c, h, nodeBody({{QStringLiteral("Msg"), passwordChangedText()}}));
            c.socket->disconnectFromHost();
            return;
        }
        h.Cmd = cmdBadPassword;
        return sendTo(c, h, nodeBody({{QStringLiteral("Msg"), QStringLiteral("帐号或密码错误,请重输!")}}));
    case LoginRules::Accepted:
        break;
    }
    // The result is not needed here; the call is made for its effect on m_rules.
    m_rules.takeEndedByPasswordChange(body);
    // Despite the field's name, "0" is the value that makes the login invisible; anything else
    // makes it visible.
    const bool visible = body.GetValue(QStringLiteral("IsHide")).trimmed() != QLatin1String("0");
    // A missing or unreadable number becomes 0, which the loop below never treats as the same run.
    c.session = body.GetValue(QStringLiteral("SFYZ")).toUInt();
    // Kept before the conflict question, so passwordChanged() can also judge a login that is still
    // pending.
    c.mm = stored;
    for (Conn *other : std::as_const(m_conns)) {
        if (other == &c || other->uid != uid)
            continue;
        // With uid cleared first, the later drop() of the stale connection does not report the
        // account offline.
        if (other->session == c.session && c.session != 0) {
            // The same run logging in again on a new connection: the old one is stale.
            other->uid = 0;
            other->socket->disconnectFromHost();
            continue;
        }
        // c.uid stays 0 while the user decides, so the connection can do nothing yet;
        // answerConflict() finishes the login from these two fields.
        c.pendingUid = uid;
        c.pendingVisible = visible;
        TNetHead conflict;
        conflict.Cmd = cmdLoginConflict;
        conflict.UserID = qint32(uid);
        return sendTo(c, conflict, profileBody(uid));
    }
    acceptLogin(c, uid, visible);
}

// Completes a login held back by another one of the same account. Without a pending login the
// message is ignored.
void SessionCore::answerConflict(Conn &c, const TNetMessage &m)
{
    if (!c.pendingUid)
        return;
    const qint64 uid = c.pendingUid;
    // Cleared before the body is read: one question takes one answer. After a refusal or
    // unreadable text the connection is again simply not logged in, and sweep() applies the login
    // deadline to it.
    c.pendingUid = 0;
    TNodeList body;
    try {
        body.SetText(Gbk::decode(m.Body));
    } catch (const NodeListError &) {
        return;
    }
    if (body.GetValue(QStringLiteral("Msg")) != QStringLiteral("继续"))
        return;
    for (Conn *other : std::as_const(m_conns))
        if (other != &c && other->uid == uid) {
            // The order matters: the notice goes out while the socket is still connected, then uid
            // is cleared so that drop() leaves the account's presence alone, then the socket
            // closes.
            TNetHead h;
            h.Cmd = cmdKicked;
            h.UserID = qint32(uid);
            sendTo(*other, h, nodeBody({{QStringLiteral("Msg"), QStringLiteral("您的帐号已在别处登录,您被迫下线!")}}));
            other->uid = 0;
            other->socket->disconnectFromHost();
        }
    // The taken-over session answered its own login already; no second reply.
    c.uid = uid;
    c.crc = headCrcText(uid);
    c.visible = c.pendingVisible;
    m_presence.set(uid, c.visible ? 1 : 0);
}

void SessionCore::acceptLogin(Conn &c, qint64 uid, bool visible)
{
    // Read before c gets its uid. Afterwards c would count as visible itself, and the watchers
    // would never hear of the login.
    const bool wasVisible = isVisibleOnline(uid);
    c.uid = uid;
    c.crc = headCrcText(uid);
    c.pendingUid = 0;
    c.visible = visible;
    TNetHead ok;
    ok.Cmd = cmdLoginOK;
    ok.UserID = qint32(uid);
    sendTo(c, ok, profileBody(uid));
    m_presence.set(uid, visible ? 1 : 0);
    if (visible && !wasVisible)
        tellWatchers(uid, true);
}

bool SessionCore::isVisibleOnline(qint64 uid) const
{
    for (const Conn *c : m_conns)
        if (c->uid == uid && c->visible)
            return true;
    return false;
}

// Repeating the current state has no effect, so watchers get one notice per change.
void SessionCore::setVisible(Conn &c, bool visible)
{
    if (c.visible == visible)
        return;
    c.visible = visible;
    m_presence.set(c.uid, visible ? 1 : 0);
    // Friends of an account that hides from strangers only still see it.
    const QList<qint64> hideFromFriends = column(QStringLiteral("SELECT HideFW FROM ZkUsers WHERE ID=?1"), {c.uid});
    // With HideFW at 1, going invisible sends friends no offline notice. A missing row or failed
    // query yields 0, and the watchers are told.
    if (!visible && hideFromFriends.value(0) == 1)
        return;
    tellWatchers(c.uid, visible);
}

void SessionCore::tellWatchers(qint64 uid, bool online)
{
    // Watchers are the users who have uid on their own list, not those on uid's list. DISTINCT
    // keeps a doubled row from sending the notice twice.
    const QList<qint64> watchers =
        column(QStringLiteral("SELECT DISTINCT UseID FROM ZkFrnds WHERE FrdID=?1 AND UseID<>?1"), {uid});
    TNetHead h;
    h.Cmd = online ? cmdFriendOnline : cmdFriendOffline;
    // The body is the bare number in decimal digits, such as 1001, not a name/value list.
    const QByteArray body = QByteArray::number(uid);
    for (qint64 w : watchers)
        sendToUser(w, h, body);
}

// Passes on only the fact that something new exists: the notice has no body. Receivers who are
// offline get nothing.
void SessionCore::forwardNotice(Conn &c, const TNetHead &head)
{
    // Only the low byte selects the kind: 0x0102 is kind 2. A kind handled by no branch below
    // leaves the receivers empty, so nothing is sent.
    const int kind = head.Param3 & 0xFF;
    QList<qint64> receivers;
    if (kind == 1)
        receivers = column(QStringLiteral("SELECT UseID FROM ZkCrods WHERE CrdID=?1"), {qint64(head.TargetID)});
    else if (kind == 2)
        receivers = column(QStringLiteral("SELECT UID FROM ZkChildMenber WHERE CGID=?1 UNION "
                                          "SELECT UID FROM ZkChildMain WHERE ID=?1"),
                           {qint64(head.TargetID)});
    else if (kind == 0 || kind == 4 || kind == 6)
        receivers << head.TargetID;
    // A group's conversation is its members': a notice from outside goes nowhere.
    if ((kind == 1 || kind == 2) && !receivers.contains(c.uid))
        return;
    // A person who blocked the sender hears nothing from it (nor when the check fails).
    if (kind != 1 && kind != 2 && blocks(head.TargetID, c.uid))
        return;
    // A fresh head is built instead of passing on the client's. The sender's id comes from the
    // login, so a client cannot put another name on a notice.
    TNetHead h;
    h.Cmd = cmdNewMsgNotice;
    h.TargetID = head.TargetID;
    h.UserID = qint32(c.uid);
    h.Param3 = kind;
    for (qint64 r : receivers)
        if (r != c.uid)
            sendToUser(r, h);
}

// UserID names whose head it is: the user for cmdUploadHead, the group for cmdUploadGroupHead. A
// refused or empty upload gets no reply.
void SessionCore::storeHead(Conn &c, const TNetMessage &m)
{
    const bool group = m.Head.Cmd == cmdUploadGroupHead;
    const qint64 owner = m.Head.UserID;
    if (m.Body.isEmpty())
        return;
    if (!group && owner != c.uid)
        return;
    // A group's head is the owner's to change.
    if (group && !ownsGroup(owner, c.uid))
        return;
    // withEngine() has run the function by the time it returns; other methods rely on this when
    // they read captured results right after the call.
    m_central.withEngine([&](tsql::Engine &e) { SessionHeads::store(e, owner, group, m.Body); });
}

// Serves both looking up a head and setting one from a former picture. A refused request is still
// answered, with the values of an empty Head.
void SessionCore::answerPicture(Conn &c, const TNetHead &head)
{
    const bool group = head.Cmd == cmdSetGroupHeadFromPhoto || head.Cmd == cmdGetGroupPics;
    const bool reuse = head.Cmd == cmdSetHeadFromPhoto || head.Cmd == cmdSetGroupHeadFromPhoto;
    const qint64 owner = head.UserID;
    // Only the user sets the own head, only the owner a group's.
    const bool allowed = !reuse || (group ? ownsGroup(owner, c.uid) : owner == c.uid);
    SessionHeads::Head h;
    if (allowed)
        m_central.withEngine([&](tsql::Engine &e) {
            // The picture's 64-bit id travels in two halves: Param2 of 1 and Param3 of 5 give
            // 4294967301. The quint32 cast matters, as a negative Param3 would otherwise fill the
            // upper half with ones. A lookup uses only the low byte of TargetID as the slot.
            h = reuse ? SessionHeads::reuse(e, owner, group, (qint64(head.Param2) << 32) | quint32(head.Param3))
                      : SessionHeads::slot(e, owner, group, quint8(head.TargetID));
        });
    // Starting from the request returns its other fields unchanged, so the client can match the
    // reply to it.
    TNetHead reply = head;
    reply.Cmd = group ? cmdGetGroupPics : cmdGetHead;
    reply.PicCrc = h.crc;
    // The picture's id comes back with it: the editor picks a former head by it.
    reply.Param2 = qint32(h.id >> 32);
    reply.Param3 = qint32(quint32(h.id));
    QByteArray pic = h.pic;
    // The client's copy is current (or there is none): nothing to send.
    if (!reuse && head.PicCrc == h.crc)
        pic.clear();
    sendTo(c, reply, pic);
}

// Gives "0" when the account has no row or the query fails, so callers always get a number.
QString SessionCore::headCrcText(qint64 uid)
{
    qint64 crc = 0;
    m_central.withEngine([&](tsql::Engine &e) {
        const tsql::ExecResult r = e.execNative(QStringLiteral("SELECT HeadCrc FROM ZkUsers WHERE ID=?1"), {uid});
        if (r.ok && !r.sets.isEmpty() && !r.sets.first().rows.isEmpty())
            crc = r.sets.first().rows.first().value(0).toLongLong();
    });
    return QString::number(crc);
}

// The body of both the login reply and the conflict question. The name is empty when it cannot be
// read, and the reply is still sent.
QByteArray SessionCore::profileBody(qint64 uid)
{
    QString nick;
    m_central.withEngine([&](tsql::Engine &e) {
        const tsql::ExecResult r = e.execNative(QStringLiteral("SELECT NC FROM ZkUsers WHERE ID=?1"), {uid});
        if (r.ok && !r.sets.isEmpty() && !r.sets.first().rows.isEmpty())
            nick = r.sets.first().rows.first().value(0).toString();
    });
    return nodeBody({{QStringLiteral("NC"), nick}, {QStringLiteral("CRC"), headCrcText(uid)}});
}

bool SessionCore::blocks(qint64 owner, qint64 other)
{
    // Starts at -1 so that a check which never sets it counts as blocked; only a plain 0 lets the
    // message through.
    int blocked = -1;
    m_central.withEngine([&](tsql::Engine &e) { blocked = MessengerSchema::blocks(e, owner, other); });
    return blocked != 0;
}

void SessionCore::refuseTransfer(const TNetHead &head)
{
    // the sender repeats its datagram until answered: one word is enough
    const QString key =
        QStringLiteral("%1-%2-%3-%4").arg(head.UserID).arg(head.TargetID).arg(head.Param2).arg(head.Cmd);
    // UserID 7, TargetID 9 and Param2 3 give a key beginning 7-9-3-. Another transfer between the
    // same two has another Param2, and its sender is told again.
    if (m_refusedOffers.contains(key))
        return;
    // Forgetting everything at 4096 keys bounds the memory. The price is that a sender still
    // repeating an old offer may be told once more.
    if (m_refusedOffers.size() >= 4096)
        m_refusedOffers.clear();
    m_refusedOffers.insert(key);
    // the peer, the refused command and the transfer, so that the sender can end it
    TNetHead h;
    h.Cmd = cmdServerText;
    h.UserID = head.TargetID;
    h.Param1 = head.Cmd;
    h.Param2 = head.Param2;
    sendToUser(head.UserID, h, Gbk::encode(MessengerSchema::blockedFileText()));
}

// A failed query gives an empty list, value(0) turns that into 0, and the answer is no: rights are
// refused when they cannot be read.
bool SessionCore::ownsGroup(qint64 group, qint64 uid)
{
    return column(QStringLiteral("SELECT COUNT(*) FROM ZkCrods WHERE CrdID=?1 AND UseID=?2 AND IsMange=2"),
                  {group, uid})
               .value(0) > 0;
}

// Returns the first column of the first result set. A failed query and one without rows both give
// an empty list, so callers need a default that suits both, as value(0) does.
QList<qint64> SessionCore::column(const QString &sql, const QVariantList &args)
{
    QList<qint64> out;
    m_central.withEngine([&](tsql::Engine &e) {
        const tsql::ExecResult r = e.execNative(sql, args);
        if (r.ok && !r.sets.isEmpty())
            for (const QVariantList &row : r.sets.first().rows)
                out << row.value(0).toLongLong();
    });
    return out;
}

void SessionCore::probeHeartbeats()
{
    QList<QTcpSocket *> late;
    for (Conn *c : std::as_const(m_conns)) {
        if (!c->uid)
            continue;
        // With missedHeartbeats at 3, the first call probes, the second and third count 1 and 2
        // and probe again, and the fourth reaches 3 and ends the connection. The right answer in
        // between resets the count.
        if (c->probing && ++c->missed >= m_options.missedHeartbeats) {
            late << c->socket;
            continue;
        }
        probe(*c);
    }
    // drop() runs queued, so aborting here never frees an entry under the loop above.
    for (QTcpSocket *s : std::as_const(late))
        s->abort();
}

// Each probe replaces the previous number, so only an answer to the latest one counts, and
// heartbeatOk stays false until it arrives.
void SessionCore::probe(Conn &c)
{
    // The mask keeps the number between 0 and 2147483647, so it is never negative.
    c.probe = qint32(QRandomGenerator::global()->generate() & 0x7FFFFFFF);
    c.probing = true;
    c.heartbeatOk = false;
    TNetHead h;
    h.Cmd = cmdHeartbeat;
    h.UserID = qint32(c.uid);
    h.Param1 = c.probe;
    sendTo(c, h);
}

void SessionCore::sweep()
{
    const qint64 now = Clock::tickMs();
    // One waiting for a login may be a user typing his password; a crowd of them is a flood.
    const auto waiting =
        std::count_if(m_conns.cbegin(), m_conns.cend(), [](const Conn *c) { return !c->uid && !c->pendingUid; });
    // More than half of the byte limit in use counts as crowded too, so deadlines tighten before
    // withinBounds() has to close anyone.
    const bool crowded = waiting > m_options.crowdedAt || m_heldBytes > m_options.maxHeldBytes / 2;
    // The smaller value wins, so a large crowdedMs cannot give more time in a crowd than in quiet
    // hours.
    const qint64 deadline =
        crowded ? std::min(m_options.crowdedMs, m_options.loginTimeoutMs) : m_options.loginTimeoutMs;
    QList<QTcpSocket *> late;
    for (Conn *c : std::as_const(m_conns)) {
        const qint64 silent = now - c->lastHeard;
        // Three reasons end a connection: no login in time, a message left unfinished too long, or
        // plain silence. A pending conflict is spared the first, as the user may still be
        // deciding. A quiet logged-in connection is probed once, and any bytes it sends restart
        // its silence.
        if ((!c->uid && !c->pendingUid && now - c->openedAt >= deadline) ||
            (c->partial && now - c->partialSince >= deadline) || silent >= m_options.silenceLimitMs)
            late << c->socket;
        else if (c->uid && silent >= m_options.heartbeatMs && !c->probing)
            probe(*c);
    }
    for (QTcpSocket *s : std::as_const(late))
        s->abort();
    // a transfer side lasts as long as its login, and as long as its deadlines
    if (m_fileRelay)
        m_fileRelay->sweep();
}

bool SessionCore::heartbeatAnswered(qint64 account) const
{
    for (const Conn *c : m_conns)
        if (c->uid == account && c->heartbeatOk)
            return true;
    return false;
}

// Counts invisible connections too, but not pending logins. drop() relies on its own entry being
// gone already when it asks.
int SessionCore::onlineCount(qint64 account) const
{
    int n = 0;
    for (const Conn *c : m_conns)
        if (c->uid == account)
            ++n;
    return n;
}

// Unlike a takeover, this keeps uid set, so drop() marks the account offline and tells its
// watchers.
void SessionCore::kick(qint64 account, const QString &message)
{
    for (Conn *c : std::as_const(m_conns))
        if (c->uid == account) {
            TNetHead h;
            h.Cmd = cmdKicked;
            h.UserID = qint32(account);
            sendTo(*c, h, nodeBody({{QStringLiteral("Msg"), message}}));
            c->socket->disconnectFromHost();
        }
}

void SessionCore::passwordChanged(qint64 account)
{
    // As the web sessions: one opened with another password than the account's now ends. The
    // login that changed it comes back with the new one; any other comes back with the old one and
    // is then told (the server cannot tell the two apart before).
    for (Conn *c : std::as_const(m_conns))
        if ((c->uid == account || c->pendingUid == account) && !m_central.keepsPassword(account, c->mm)) {
            // Recorded so that login() can explain the end when this run returns with the old
            // password; nothing is sent to it now.
            m_rules.endedByPasswordChange(account, c->session);
            // Otherwise a later conflict answer could still complete a login made with the old
            // password.
            c->pendingUid = 0;
            closeConn(*c);
        }
}

QString SessionCore::passwordChangedText()
{
    return LoginRules::passwordChangedText();
}

// The body is the plain text in GBK, without a name/value list. An account that is not logged in
// gets nothing, and the text is not kept for later.
void SessionCore::sendText(qint64 account, const QString &text)
{
    TNetHead h;
    h.Cmd = cmdServerText;
    sendToUser(account, h, Gbk::encode(text));
}
