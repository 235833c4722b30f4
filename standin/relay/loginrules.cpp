#include "relay/loginrules.h"

#include "centralserver.h"
#include "nodelist.h"

#include <QDateTime>

LoginRules::Verdict LoginRules::check(CentralServer &central, const TNodeList &body, qint64 *uid)
{
    bool numeric = false;
    const qint64 id = body.GetValue(QStringLiteral("UseName")).trimmed().toLongLong(&numeric);
    Failures &f = m_failures[numeric ? id : -1];
    const qint64 now = QDateTime::currentMSecsSinceEpoch();
    if (f.lockedUntil > now)
        return Locked;
    const std::optional<CentralServer::Account> account = numeric ? central.account(id) : std::nullopt;
    const QString digest = body.GetValue(QStringLiteral("PassWord")).trimmed();
    if (!account || digest.isEmpty() || account->mm.compare(digest, Qt::CaseInsensitive) != 0) {
        if (++f.count >= m_lockAfter) {
            f = Failures{0, now + qint64(m_lockSeconds) * 1000};
            return Locked;
        }
        return BadPassword;
    }
    m_failures.remove(id);
    if (uid)
        *uid = id;
    return Accepted;
}
