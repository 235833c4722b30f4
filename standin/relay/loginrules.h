#pragma once
// The login rules the relay and the session server share: the account is a number with a
// central record, the password digest matches, and three wrong passwords in a row lock the
// account for a while.
#include <QHash>
#include <QString>

class CentralServer;
class TNodeList;

class LoginRules
{
public:
    enum Verdict { Accepted, BadPassword, Locked };

    LoginRules(int lockAfterFailures, int lockSeconds) : m_lockAfter(lockAfterFailures), m_lockSeconds(lockSeconds) {}

    // Checks the login body (UseName, PassWord); uid receives the account number when accepted.
    Verdict check(CentralServer &central, const TNodeList &body, qint64 *uid);

private:
    struct Failures {
        int count = 0;
        qint64 lockedUntil = 0;
    };
    int m_lockAfter;
    int m_lockSeconds;
    QHash<qint64, Failures> m_failures;
};
