#pragma once
// The relay: a TCP server whose messages carry the 37-byte header. It accepts the login of an
// account (checking the password digest against the central account table), settles conflicts
// between two logins of one account, keeps heartbeats, hands out the shop server's address and
// credentials, and binds staff to accounts. It runs on its own thread with its own event loop.
#include "sealconst.h"

#include <QObject>
#include <QString>
#include <QThread>
#include <memory>

class CentralServer;
class RelayCore;

class RelayServer
{
public:
    // The amount by which a heartbeat answer changes Param1; client and relay share it.
    static constexpr qint32 HeartbeatStep = SealConst::kHeartbeatStep;

    struct Options {
        int port = 0;
        int maxBody = 8192;
        // wrong passwords of an account from one address before the address waits, and its longest wait
        int lockAfterFailures = 3;
        int lockSeconds = 60;
        int loginTimeoutMs = 60000; // a connection must log in within this (a user may be typing)
        // While more than crowdedAt connections wait for a login, each has only crowdedLoginMs.
        int crowdedAt = 32;
        int crowdedLoginMs = 5000;
        // Connections of one address; at the cap its oldest one not logged in makes room, and
        // with none such the newcomer is closed.
        int maxPerPeer = 256;
        int listenBacklog = 4096;          // a burst of logins never waits for a second try to connect
        int heartbeatMs = 60000;           // a logged-in connection silent this long is probed
        int silenceLimitMs = 180000;       // and closed when silent this long
        qint64 maxPendingOutput = 1 << 20; // unread answers beyond this close the connection
        int sweepMs = 1000;                // how often the limits above are checked
    };

    RelayServer(CentralServer &central, const Options &options);
    ~RelayServer();
    RelayServer(const RelayServer &) = delete;
    RelayServer &operator=(const RelayServer &) = delete;

    bool start(QString *error = nullptr);
    void stop();
    int port() const { return m_port; }

    // Control from any thread; each call waits until the relay thread has done it.
    void probeHeartbeats();                            // command 38 to every logged-in connection
    bool heartbeatAnswered(qint64 account) const;      // the last probe got its right answer
    int onlineCount(qint64 account) const;             // logged-in connections of the account
    void kick(qint64 account, const QString &message); // command 2, then the connection closes
    void notifyUnbound(qint64 account);                // command 42
    // Applies the login and silence limits now (also done every sweepMs); times are Clock::tickMs().
    void sweep();
    int connectionCount() const;

private:
    CentralServer &m_central;
    Options m_options;
    QThread m_thread;
    RelayCore *m_core = nullptr;
    int m_port = 0;
};
