// The file-transfer side of the session server: the UDP rendezvous on the session port, which
// passes a transfer side's public address to its peer's session, the file relay on port + 1, and
// the test proxy that may stand between the two sides.
#include "session/sessioncore.h"

#include "gbk.h"
#include "nodelist.h"
#include "relay/filerelay.h"

#include <QNetworkDatagram>
#include <QTcpServer>
#include <QTcpSocket>
#include <QUdpSocket>

// Stands between the two sides of a transfer: each side's address as the other learns it is a
// socket of the proxy, which forwards to the side's real address and may drop or spoil the n-th
// data datagram.
class UdpProxy : public QObject
{
public:
    explicit UdpProxy(QObject *parent) : QObject(parent) {}

    SessionServer::FileControl control;
    QList<quint32> dataOffsets;

    // The port that stands for uid (whose real address is real:realPort) in the transfer number.
    quint16 faceOf(qint64 uid, qint64 peer, qint32 number, const QHostAddress &real, quint16 realPort)
    {
        Pair &p = pairOf(uid, peer, number);
        Side &s = p.sides[uid == p.low ? 0 : 1];
        s.real = real;
        s.realPort = realPort;
        return s.face->localPort();
    }

private:
    struct Side {
        QUdpSocket *face = nullptr;
        QHostAddress real;
        quint16 realPort = 0;
    };
    struct Pair {
        qint64 low = 0;
        Side sides[2];
    };

    Pair &pairOf(qint64 a, qint64 b, qint32 number)
    {
        const QString key = QStringLiteral("%1-%2-%3").arg(std::min(a, b)).arg(std::max(a, b)).arg(number);
        auto it = m_pairs.find(key);
        if (it != m_pairs.end())
            return *it;
        Pair &p = m_pairs[key];
        p.low = std::min(a, b);
        for (int i = 0; i < 2; ++i) {
            p.sides[i].face = new QUdpSocket(this);
            p.sides[i].face->bind(QHostAddress::LocalHost, 0);
            connect(p.sides[i].face, &QUdpSocket::readyRead, this, [this, key, i] { forward(key, i); });
        }
        return p;
    }

    // A datagram to side i's face comes from the other side and goes to side i.
    void forward(const QString &key, int i)
    {
        Pair &p = m_pairs[key];
        Side &to = p.sides[i];
        Side &via = p.sides[1 - i];
        while (to.face->hasPendingDatagrams()) {
            QByteArray data = to.face->receiveDatagram().data();
            if (data.size() >= TNetHead::Size && quint8(data.at(8)) == 16) {
                const int n = int(dataOffsets.size()) + 1;
                dataOffsets << TNetHead::fromBytes(data.constData()).Param1;
                if (n == control.dropNth)
                    continue;
                if (n == control.corruptNth && data.size() > TNetHead::Size)
                    data[data.size() - 1] = char(data.at(data.size() - 1) ^ 0x5A);
            }
            if (!to.real.isNull() && to.realPort)
                via.face->writeDatagram(data, to.real, to.realPort);
        }
    }

    QHash<QString, Pair> m_pairs;
};

bool SessionCore::bindFileEndpoints(quint16 port, QString *error)
{
    closeFileEndpoints();
    m_rendezvous = new QUdpSocket(this);
    FileRelay::Limits limits;
    limits.joinTimeoutMs = m_options.fileJoinTimeoutMs;
    limits.pairTimeoutMs = m_options.filePairTimeoutMs;
    limits.maxIdlePerAddress = m_options.fileIdlePerPeer;
    m_fileRelay = new FileRelay(
        [this](qint64 uid, const QHostAddress &from) -> std::optional<QString> {
            if (const Conn *c = loggedIn(uid, from))
                return c->crc;
            return std::nullopt;
        },
        limits, this);
    m_fileRelay->blocks = [this](qint64 owner, qint64 other) { return blocks(owner, other); };
    // Not shared: a second server on this port would take some of the datagrams.
    if (!m_rendezvous->bind(QHostAddress::LocalHost, port, QAbstractSocket::DontShareAddress)) {
        if (error)
            *error = QStringLiteral("cannot bind UDP 127.0.0.1:%1 (%2)").arg(port).arg(m_rendezvous->errorString());
        closeFileEndpoints();
        return false;
    }
    QString why;
    if (!m_fileRelay->listen(quint16(port + 1), &why)) {
        if (error)
            *error = QStringLiteral("cannot bind 127.0.0.1:%1 (%2)").arg(port + 1).arg(why);
        closeFileEndpoints();
        return false;
    }
    connect(m_rendezvous, &QUdpSocket::readyRead, this, &SessionCore::readRendezvous);
    m_deadEnd = new QUdpSocket(this);
    m_deadEnd->bind(QHostAddress::LocalHost, 0);
    m_proxy = new UdpProxy(this);
    m_proxy->control = m_fileControl;
    m_fileRelay->muted = m_fileControl.relayMuted;
    return true;
}

void SessionCore::closeFileEndpoints()
{
    delete m_rendezvous;
    m_rendezvous = nullptr;
    delete m_fileRelay;
    m_fileRelay = nullptr;
    delete m_deadEnd;
    m_deadEnd = nullptr;
    delete m_proxy;
    m_proxy = nullptr;
}

const SessionCore::Conn *SessionCore::loggedIn(qint64 uid, const QHostAddress &from) const
{
    for (const Conn *c : m_conns)
        if (uid > 0 && c->uid == uid && c->socket->state() == QAbstractSocket::ConnectedState &&
            (from.isNull() || c->peer.isEqual(from, QHostAddress::TolerantConversion)))
            return c;
    return nullptr;
}

void SessionCore::readRendezvous()
{
    while (m_rendezvous && m_rendezvous->hasPendingDatagrams()) {
        const QNetworkDatagram dg = m_rendezvous->receiveDatagram();
        const QByteArray data = dg.data();
        if (data.size() != TNetHead::Size)
            continue;
        const TNetHead h = TNetHead::fromBytes(data.constData());
        if (!HeadCheckOK(h) || (h.Cmd != 21 && h.Cmd != 22) || h.BodyLen != 0)
            continue;
        bool ok = false;
        const QHostAddress from(dg.senderAddress().toIPv4Address(&ok));
        if (!ok)
            continue;
        passAddress(h, from, quint16(dg.senderPort()));
    }
}

void SessionCore::passAddress(const TNetHead &head, const QHostAddress &from, quint16 fromPort)
{
    // Only a logged-in user, from the machine of its session, may announce itself, and only to a
    // logged-in peer.
    const Conn *sender = loggedIn(head.UserID);
    if (!sender || !loggedIn(head.TargetID) || head.TargetID == head.UserID)
        return;
    bool ok = false;
    if (QHostAddress(sender->socket->peerAddress().toIPv4Address(&ok)) != from || !ok)
        return;
    // A person who blocked the sender gets neither its offer nor its address, only the answer to
    // an offer of its own.
    if (blocks(head.TargetID, head.UserID) &&
        !(head.Cmd == 22 && m_fileRelay && m_fileRelay->arrangedBy(head.TargetID, head.UserID, head.Param2)))
        return refuseTransfer(head);
    QString ip = from.toString();
    quint16 port = fromPort;
    if (m_fileControl.rendezvousOff) {
        port = m_deadEnd->localPort();
    } else if (m_fileControl.proxy) {
        ip = QStringLiteral("127.0.0.1");
        port = m_proxy->faceOf(head.UserID, head.TargetID, head.Param2, from, fromPort);
    }
    // What the relay admits: a transfer of these two accounts that the rendezvous arranged.
    if (m_fileRelay)
        m_fileRelay->arrange(head.UserID, head.TargetID, head.Param2);
    TNodeList body;
    body.Add(QStringLiteral("IP"), ip);
    body.Add(QStringLiteral("PT"), QString::number(port));
    TNetHead h;
    h.Cmd = head.Cmd;
    h.UserID = head.UserID;
    h.TargetID = head.TargetID;
    h.Param2 = head.Param2;
    ++m_notices;
    sendToUser(head.TargetID, h, Gbk::encode(body.GetText()));
}

void SessionCore::setFileControl(const SessionServer::FileControl &control)
{
    m_fileControl = control;
    if (m_proxy) {
        m_proxy->control = control;
        m_proxy->dataOffsets.clear();
    }
    if (m_fileRelay) {
        m_fileRelay->muted = control.relayMuted;
        m_fileRelay->passed.clear();
        m_fileRelay->badJoins = 0;
    }
    m_notices = 0;
}

SessionServer::FileStats SessionCore::fileStats() const
{
    SessionServer::FileStats s;
    s.notices = m_notices;
    if (m_proxy)
        s.proxiedOffsets = m_proxy->dataOffsets;
    if (m_fileRelay) {
        s.relayed = m_fileRelay->passed;
        s.badJoins = m_fileRelay->badJoins;
        s.sides = m_fileRelay->sides();
        s.waitingJoins = m_fileRelay->waiting();
        s.relayConnections = m_fileRelay->connections();
    }
    return s;
}
