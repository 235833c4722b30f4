#pragma once
// The login rules the relay, the session server, the central service and the shop server share:
// the account is a number with a record, the password matches, and a number of wrong passwords in
// a row lock the account for a while (on the clock seam). Only accounts that exist are counted, so
// a flood of unknown numbers neither grows the table nor pushes a real account's count out; and
// one peer may fail only so often a minute.
#include <QHash>
#include <QString>
#include <mutex>

class CentralServer;
class TNodeList;

class LoginRules
{
public:
    enum Verdict { Accepted, BadPassword, Locked };

    // Failed tries one peer may make within a minute; further tries of it are refused unchecked.
    static constexpr int PeerFailuresPerMinute = 60;

    LoginRules(int lockAfterFailures, int lockSeconds) : m_lockAfter(lockAfterFailures), m_lockSeconds(lockSeconds) {}

    // Checks the login body (UseName, PassWord) from peer; uid receives the account number when
    // accepted.
    Verdict check(CentralServer &central, const TNodeList &body, qint64 *uid, const QString &peer = {});
    // The verdict for a try of peer (empty: not limited) at account, which exists or not, whose
    // password matched or not.
    Verdict judge(qint64 account, bool exists, bool passwordMatches, const QString &peer = {});

private:
    struct Failures {
        int count = 0;
        qint64 lockedUntil = 0; // Clock::tickMs()
        qint64 last = 0;
    };
    struct PeerTries {
        qint64 since = 0; // start of the peer's minute
        int failed = 0;
    };
    void sweep(qint64 now);

    int m_lockAfter;
    int m_lockSeconds;
    std::mutex m_lock;
    QHash<qint64, Failures> m_failures;
    QHash<QString, PeerTries> m_peers;
    qint64 m_lastSweep = 0;
};
