#pragma once
// The messenger's session server: a TCP server speaking the 37-byte header. It logs accounts in
// by the relay's rules, settles a second login of one account, keeps presence (visible, hidden,
// offline) and tells online friends about it, forwards new-message notices to users and group
// members, probes heartbeats, stores and hands out heads. It runs on its own thread.
#include "sealconst.h"

#include <QHash>
#include <QList>
#include <QMutex>
#include <QPair>
#include <QString>
#include <QThread>

class CentralServer;
class SessionCore;
namespace tsql {
class Engine;
}

// Live presence, read by the central service (dbo.GETLineZT, GetOnLines) from its threads.
class SessionPresence
{
public:
    // 1 online and visible, 0 offline or hidden.
    int state(qint64 uid) const;
    void set(qint64 uid, int state);
    void clear();
    // dbo.GETLineZT on the engine (procedure and scalar) reads this presence from then on.
    void attachTo(tsql::Engine &engine);

private:
    mutable QMutex m_lock;
    QHash<qint64, int> m_states;
};

class SessionServer
{
public:
    static constexpr qint32 HeartbeatStep = SealConst::kHeartbeatStep;

    struct Options {
        int port = 0;
        int maxBody = 65535;
        int lockAfterFailures = 3; // as the relay's
        int lockSeconds = 60;
        int missedHeartbeats = 3; // unanswered probes in a row that close a connection
        // The relay's limits: a connection logs in (and completes a message it began) within
        // loginTimeoutMs; a logged-in one silent heartbeatMs is probed and closed when silent
        // silenceLimitMs; unread answers beyond maxPendingOutput close it; one address holds at
        // most maxPerPeer connections. Times are Clock::tickMs(), checked every sweepMs.
        int loginTimeoutMs = 60000;
        int heartbeatMs = 60000;
        int silenceLimitMs = 180000;
        qint64 maxPendingOutput = 1 << 20;
        int maxPerPeer = 256;
        int sweepMs = 1000;
        // Bytes held for messages not yet complete, over all connections; one not logged in holds
        // at most maxLoginFrame of them (a login is a few hundred bytes). Past the bound the
        // connection adding to it is closed, after those not logged in when it is logged in.
        qint64 maxHeldBytes = 8 << 20;
        int maxLoginFrame = 4096;
        // While more than crowdedAt connections wait for a login, or the held bytes pass half
        // their bound, both deadlines above are crowdedMs.
        int crowdedAt = 32;
        int crowdedMs = 5000;
        // The file relay: a connection joins within fileJoinTimeoutMs and its side is paired
        // within filePairTimeoutMs (the sender joins when it offers, so this waits for the
        // receiver's answer); one address keeps at most fileIdlePerPeer connections outside a
        // transfer.
        int fileJoinTimeoutMs = 10000;
        int filePairTimeoutMs = 600000;
        int fileIdlePerPeer = 32;
    };

    // Test controls of the file transfers: the rendezvous hands out an address where nobody
    // answers (so only the relay carries data); or it hands out a UDP proxy that drops or corrupts
    // the n-th data datagram passing it (1-based, 0 none); the relay forwards nothing while muted.
    struct FileControl {
        bool rendezvousOff = false;
        bool proxy = false;
        int dropNth = 0;
        int corruptNth = 0;
        bool relayMuted = false;
    };
    struct FileStats {
        int notices = 0;                // address notices passed on the session
        QList<quint32> proxiedOffsets;  // offset of every data datagram that reached the proxy
        QList<QPair<int, int>> relayed; // command and body length of every relayed message
        int badJoins = 0;
        int sides = 0;        // relay connections in a transfer now
        int waitingJoins = 0; // joins waiting for their transfer to be arranged
        int relayConnections = 0;
    };

    SessionServer(CentralServer &central, const Options &options);
    ~SessionServer();
    SessionServer(const SessionServer &) = delete;
    SessionServer &operator=(const SessionServer &) = delete;

    bool start(QString *error = nullptr);
    void stop();
    int port() const { return m_port; }
    SessionPresence &presence() { return m_presence; }

    // Control from any thread; each call waits until the session thread has done it.
    void probeHeartbeats(); // command 38 to every logged-in connection
    bool heartbeatAnswered(qint64 account) const;
    int onlineCount(qint64 account) const;              // logged-in connections of the account
    void kick(qint64 account, const QString &message);  // command 2, then the connection closes
    void sendText(qint64 account, const QString &text); // command 30
    int connectionCount() const;
    qint64 heldBytes() const; // held for messages not yet complete
    // Applies the limits above now (also done every sweepMs).
    void sweep();
    // The file relay listens on port() + 1 and the rendezvous on UDP port(); all three are bound
    // together at start.
    int rendezvousPort() const { return m_port; }
    int fileRelayPort() const { return m_port ? m_port + 1 : 0; }
    void setFileControl(const FileControl &control);
    FileStats fileStats() const;

private:
    CentralServer &m_central;
    Options m_options;
    SessionPresence m_presence;
    QThread m_thread;
    SessionCore *m_core = nullptr;
    int m_port = 0;
};
