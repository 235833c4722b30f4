#pragma once
// The session server's work inside its own thread: the listening socket and every connection.
#include "relay/loginrules.h"
#include "session/sessionserver.h"
#include "zknetconst.h"

#include <QHash>
#include <QHostAddress>
#include <QObject>
#include <QSet>

class TNodeList;

class FileRelay;
class QTcpServer;
class QTcpSocket;
class QUdpSocket;
class UdpProxy;

class SessionCore : public QObject
{
    Q_OBJECT
public:
    SessionCore(CentralServer &central, SessionPresence &presence, const SessionServer::Options &options);

    int listen(QString *error);
    void shutdown();
    void probeHeartbeats();
    void sweep();
    bool heartbeatAnswered(qint64 account) const;
    int onlineCount(qint64 account) const;
    int connectionCount() const { return int(m_conns.size()); }
    qint64 heldBytes() const { return m_heldBytes; }
    void kick(qint64 account, const QString &message);
    // The account's password may have changed: its connections logged in with the old one close.
    void passwordChanged(qint64 account);
    // What a login that a password change ended is told when it comes back with the old password.
    static QString passwordChangedText();
    void sendText(qint64 account, const QString &text);
    void setFileControl(const SessionServer::FileControl &control);
    SessionServer::FileStats fileStats() const;

private:
    struct Conn {
        QTcpSocket *socket = nullptr;
        TNetReader reader;
        qint64 uid = 0;
        qint64 pendingUid = 0;
        QString mm; // the account's password as stored at the login
        bool pendingVisible = true;
        bool visible = true;
        quint32 session = 0;
        qint32 probe = 0;
        bool probing = false;
        int missed = 0;
        bool heartbeatOk = false;
        QString crc;             // the CRC text of the login reply (file relay joins)
        qint64 openedAt = 0;     // Clock::tickMs()
        qint64 lastHeard = 0;    // last bytes received
        bool partial = false;    // a message begun and not completed
        qint64 partialSince = 0; // since then
        int held = 0;            // bytes its reader holds for it
        QHostAddress peer;
    };
    void probe(Conn &c);

    void accept();
    void readFrom(QTcpSocket *socket);
    void drop(QTcpSocket *socket);
    void dispatch(Conn &c, const TNetMessage &m);
    void login(Conn &c, const TNetMessage &m);
    void answerConflict(Conn &c, const TNetMessage &m);
    void acceptLogin(Conn &c, qint64 uid, bool visible);
    void setVisible(Conn &c, bool visible);
    void forwardNotice(Conn &c, const TNetHead &head);
    void storeHead(Conn &c, const TNetMessage &m);
    void answerPicture(Conn &c, const TNetHead &head);
    void tellWatchers(qint64 uid, bool online);
    void closeConn(Conn &c);
    void noteHeld(Conn &c);
    bool withinBounds(Conn &c);
    void closeHolding(Conn &c);
    void sendTo(Conn &c, TNetHead head, const QByteArray &body = {});
    void sendToUser(qint64 uid, const TNetHead &head, const QByteArray &body = {});
    bool isVisibleOnline(qint64 uid) const;
    QByteArray profileBody(qint64 uid);
    QList<qint64> column(const QString &sql, const QVariantList &args);
    bool ownsGroup(qint64 group, qint64 uid);
    QString headCrcText(qint64 uid);
    bool bindFileEndpoints(quint16 port, QString *error);
    void closeFileEndpoints();
    void readRendezvous();
    void passAddress(const TNetHead &head, const QHostAddress &from, quint16 fromPort);
    // Whether owner has blocked other (or that cannot be read).
    bool blocks(qint64 owner, qint64 other);
    // Tells the sender of a file address frame that its target blocked it, once per transfer.
    void refuseTransfer(const TNetHead &head);
    // A logged-in connection of the account, from the address when one is given.
    const Conn *loggedIn(qint64 uid, const QHostAddress &from = {}) const;

    CentralServer &m_central;
    SessionPresence &m_presence;
    SessionServer::Options m_options;
    LoginRules m_rules;
    QTcpServer *m_server = nullptr;
    class QTimer *m_sweep = nullptr;
    QHash<QTcpSocket *, Conn *> m_conns;
    QHash<QHostAddress, int> m_perPeer;
    QUdpSocket *m_rendezvous = nullptr;
    QUdpSocket *m_deadEnd = nullptr; // the address handed out while the rendezvous is off
    FileRelay *m_fileRelay = nullptr;
    UdpProxy *m_proxy = nullptr;
    SessionServer::FileControl m_fileControl;
    int m_notices = 0;
    QSet<QString> m_refusedOffers; // the transfers whose senders were told of a block
    qint64 m_heldBytes = 0; // the sum of every connection's held
};
