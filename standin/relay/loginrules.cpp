#include "relay/loginrules.h"

#include "centralserver.h"
#include "clock.h"
#include "nodelist.h"

LoginRules::Verdict LoginRules::check(CentralServer &central, const TNodeList &body, qint64 *uid)
{
    bool numeric = false;
    const qint64 id = body.GetValue(QStringLiteral("UseName")).trimmed().toLongLong(&numeric);
    const std::optional<CentralServer::Account> account = numeric ? central.account(id) : std::nullopt;
    const QString digest = body.GetValue(QStringLiteral("PassWord")).trimmed();
    const bool matches = account && !digest.isEmpty() && account->mm.compare(digest, Qt::CaseInsensitive) == 0;
    const Verdict v = judge(numeric ? id : -1, matches);
    if (v == Accepted && uid)
        *uid = id;
    return v;
}

LoginRules::Verdict LoginRules::judge(qint64 account, bool passwordMatches)
{
    std::lock_guard lock(m_lock);
    const qint64 now = Clock::now().toMSecsSinceEpoch();
    if (m_failures.size() > MaxKept)
        m_failures.removeIf([now](const auto &it) { return it.value().lockedUntil <= now; });
    const auto found = m_failures.constFind(account);
    if (found != m_failures.constEnd() && found->lockedUntil > now)
        return Locked;
    if (!passwordMatches) {
        Failures &f = m_failures[account];
        if (++f.count >= m_lockAfter) {
            f = Failures{0, now + qint64(m_lockSeconds) * 1000};
            return Locked;
        }
        return BadPassword;
    }
    m_failures.remove(account);
    return Accepted;
}
