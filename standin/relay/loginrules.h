#pragma once
// The login rules the relay, the session server, the central service and the shop server share,
// and the one trade-off they make between keeping guessers slow and keeping users in. An account
// is a number with a record, and its password matches or not. Wrong passwords are counted per
// account and address, on the clock seam:
// - After lockAfterFailures wrong ones (3 at the relay and the session server, 5 at the central
//   service and the shop server) the address waits 15 s, twice as long at each further one, at
//   most the longest wait (60 s everywhere); while it waits even its right password is refused.
//   A count is forgotten after 10 minutes without a wrong one.
// - So a guesser on the user's own address (a shop behind one router) makes that address wait,
//   for that account only; the account from an address that has not been failing is let in with
//   its right password at once. No one who knows no password keeps a user out for over a minute.
// - Once an account has had lockAfterFailures wrong ones from all addresses within a minute, each
//   further address has one try and then waits 60 s: many addresses get one try each, about
//   lockAfterFailures guesses a minute plus one per fresh address.
// - Only accounts that exist are counted, so a flood of unknown numbers grows nothing. At most
//   65,536 counts are kept; a full table forgets the oldest ones (those failing longest ago) and
//   never refuses a right password from an address without a count.
#include <QHash>
#include <QPair>
#include <QSet>
#include <QString>
#include <list>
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
    // Counts of accounts and addresses kept at most; when full, the oldest is forgotten.
    static constexpr qsizetype MaxPairs = 1 << 16;

    LoginRules(int lockAfterFailures, int longestWaitSeconds)
        : m_lockAfter(lockAfterFailures), m_longestMs(qint64(longestWaitSeconds) * 1000)
    {
    }

    // Checks the login body (UseName, PassWord) from peer; uid receives the account number when
    // accepted, and stored its password as the table kept it then.
    Verdict check(CentralServer &central, const TNodeList &body, qint64 *uid, const QString &peer = {},
                  QString *stored = nullptr);
    // The verdict for a try of peer at account, which exists or not, whose password matched or
    // not. Locked: peer waits; the try was not checked.
    Verdict judge(qint64 account, bool exists, bool passwordMatches, const QString &peer = {});
    // How long peer still waits before its next try at account is checked (0: it is checked now).
    qint64 waitMs(qint64 account, const QString &peer);

    // A login that a password change ended (its account and the run's session number), so that
    // coming back with the old password it is told why, once, instead of "wrong password". The
    // server cannot tell the login that made the change apart: that one comes back with the new.
    void endedByPasswordChange(qint64 account, quint32 session);
    // True once for a login body (UseName, SFYZ) of a login ended so; any login of it forgets it.
    bool takeEndedByPasswordChange(const TNodeList &loginBody);
    static QString passwordChangedText();

private:
    using Key = QPair<qint64, QString>;
    struct Pair {
        int failed = 0;
        qint64 waitUntil = 0; // Clock::tickMs()
        qint64 last = 0;
        std::list<Key>::iterator age; // its place in m_age
    };
    struct Window {
        qint64 since = 0;
        int failed = 0;
    };
    void sweep(qint64 now);

    int m_lockAfter;
    qint64 m_longestMs;
    std::mutex m_lock;
    QHash<Key, Pair> m_pairs;
    std::list<Key> m_age; // the keys of m_pairs, the one that failed longest ago first
    QHash<qint64, Window> m_accounts;
    qint64 m_lastSweep = 0;
    QSet<QPair<qint64, quint32>> m_ended;
};
