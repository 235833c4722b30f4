#pragma once
// The relay's work inside its own thread: one object owning the listening socket and every
// connection with its reassembly state.
#include "relay/loginrules.h"
#include "relayserver.h"
#include "zknetconst.h"

#include <QHash>
#include <QHostAddress>
#include <QObject>

class QTcpServer;
class QTimer;
class QTcpSocket;

class RelayCore : public QObject
{
    Q_OBJECT
public:
    RelayCore(CentralServer &central, const RelayServer::Options &options);

    // Called on the relay thread.
    int listen(QString *error);
    void shutdown();
    void probeHeartbeats();
    bool heartbeatAnswered(qint64 account) const;
    int onlineCount(qint64 account) const;
    void kick(qint64 account, const QString &message);
    void notifyUnbound(qint64 account);
    // The account's password may have changed: its connections logged in with the old one close.
    void passwordChanged(qint64 account);
    void sweep();
    int connectionCount() const { return int(m_conns.size()); }

private:
    struct Conn {
        QTcpSocket *socket = nullptr;
        TNetReader reader;
        qint64 uid = 0;        // logged-in account, 0 before
        qint64 pendingUid = 0; // account waiting for the conflict answer
        QString mm;            // the account's password as stored at the login
        quint32 session = 0;
        qint32 probe = 0;
        bool probing = false;
        bool heartbeatOk = false;
        qint64 openedAt = 0;  // Clock::tickMs()
        qint64 lastHeard = 0; // last bytes received
        QHostAddress peer;
        bool counted = true; // still in its address's count
    };

    void accept();
    void readFrom(QTcpSocket *socket);
    void dispatch(Conn &c, const TNetMessage &m);
    void login(Conn &c, const TNetMessage &m);
    void acceptLogin(Conn &c, qint64 uid);
    void sendServerInfo(Conn &c);
    void bind(Conn &c, const TNetMessage &m);
    void sendTo(Conn &c, TNetHead head, const QByteArray &body = {});
    void drop(QTcpSocket *socket);
    void uncount(Conn &c);
    bool waitingForLogin(const Conn &c) const { return !c.uid && !c.pendingUid; }
    void probe(Conn &c);

    CentralServer &m_central;
    RelayServer::Options m_options;
    QTcpServer *m_server = nullptr;
    QTimer *m_sweep = nullptr;
    QHash<QTcpSocket *, Conn *> m_conns;
    QHash<QHostAddress, int> m_perPeer;
    LoginRules m_rules;
};
