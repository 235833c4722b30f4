#include "relay/loginrules.h"

#include "centralserver.h"
#include "nodelist.h"

#include <QDateTime>

LoginRules::Verdict LoginRules::check(CentralServer &central, const TNodeList &body, qint64 *uid)
{
    bool numeric = false;
    const qint64 id = body.GetValue(QStringLiteral("UseName")).trimmed().toLongLong(&numeric);
    const qint64 now = QDateTime::currentMSecsSinceEpoch();
    // Numbers tried once each do not grow the table without end: past a size, runs of wrong
    // passwords that locked nothing are forgotten, and so are locks that are over.
    if (m_failures.size() >= 4096)
        for (auto it = m_failures.begin(); it != m_failures.end();)
            it = it->lockedUntil <= now ? m_failures.erase(it) : std::next(it);
    Failures &f = m_failures[numeric ? id : -1];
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
