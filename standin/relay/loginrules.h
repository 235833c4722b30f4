#pragma once
// The login rules the relay, the session server and the central service's web login share: the
// account is a number with a central record, the password digest matches, and a number of wrong
// passwords in a row lock the account for a while (on the clock seam).
#include <QHash>
#include <QString>
#include <mutex>

class CentralServer;
class TNodeList;

class LoginRules
{
public:
    enum Verdict { Accepted, BadPassword, Locked };

    LoginRules(int lockAfterFailures, int lockSeconds) : m_lockAfter(lockAfterFailures), m_lockSeconds(lockSeconds) {}

    // Checks the login body (UseName, PassWord); uid receives the account number when accepted.
    Verdict check(CentralServer &central, const TNodeList &body, qint64 *uid);
    // The verdict for a login of account (-1: not a number) whose password matched or not.
    Verdict judge(qint64 account, bool passwordMatches);

private:
    struct Failures {
        int count = 0;
        qint64 lockedUntil = 0;
    };
    // Accounts kept with failures before the ones no longer locked are dropped.
    static constexpr int MaxKept = 10000;
    int m_lockAfter;
    int m_lockSeconds;
    std::mutex m_lock;
    QHash<qint64, Failures> m_failures;
};
