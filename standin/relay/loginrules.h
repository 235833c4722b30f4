#pragma once
// The login rules the relay, the session server, the central service and the shop server share:
// the account is a number with a record and the password matches. Wrong passwords are counted per
// account and address (on the clock seam): the address that keeps failing waits, a little longer
// at each step and at most a minute, while the same account from an address that has not been
// failing is let in with its right password. So no one who knows no password keeps a user out for
// more than a minute (an address shared with the guesser shares its wait for that account only).
// Guessing stays at a few tries per account a minute: once an account has had its wrong ones
// within the minute, each further address has one try and waits the longest.
// Only accounts that exist are counted, so a flood of unknown numbers neither grows the tables nor
// pushes a real account's count out.
#include <QHash>
#include <QPair>
#include <QString>
#include <mutex>

class CentralServer;
class TNodeList;

class LoginRules
{
public:
    enum Verdict { Accepted, BadPassword, Locked };

    // The first wait of an address after lockAfterFailures wrong passwords of one account; each
    // further one doubles it, up to the longest wait.
    static constexpr qint64 FirstWaitMs = 15 * 1000;
    // The window of an account's wrong passwords from all addresses: with lockAfterFailures of
    // them in it, each further wrong one makes its address wait the longest at once.
    static constexpr qint64 AccountWindowMs = 60 * 1000;
    // An address's count for an account is forgotten after this long without a wrong password.
    static constexpr qint64 RestMs = 10 * 60 * 1000;
    // Counts of accounts and addresses kept at most; when full, an account with its window full
    // takes no try from an address it has no count of.
    static constexpr qsizetype MaxPairs = 1 << 16;

    LoginRules(int lockAfterFailures, int longestWaitSeconds)
        : m_lockAfter(lockAfterFailures), m_longestMs(qint64(longestWaitSeconds) * 1000)
    {
    }

    // Checks the login body (UseName, PassWord) from peer; uid receives the account number when
    // accepted.
    Verdict check(CentralServer &central, const TNodeList &body, qint64 *uid, const QString &peer = {});
    // The verdict for a try of peer at account, which exists or not, whose password matched or
    // not. Locked: peer waits; the try was not checked.
    Verdict judge(qint64 account, bool exists, bool passwordMatches, const QString &peer = {});
    // How long peer still waits before its next try at account is checked (0: it is checked now).
    qint64 waitMs(qint64 account, const QString &peer);

private:
    struct Pair {
        int failed = 0;
        qint64 waitUntil = 0; // Clock::tickMs()
        qint64 last = 0;
    };
    struct Window {
        qint64 since = 0;
        int failed = 0;
    };
    void sweep(qint64 now);

    int m_lockAfter;
    qint64 m_longestMs;
    std::mutex m_lock;
    QHash<QPair<qint64, QString>, Pair> m_pairs;
    QHash<qint64, Window> m_accounts;
    qint64 m_lastSweep = 0;
};
