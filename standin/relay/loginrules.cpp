#include "relay/loginrules.h"

#include "centralserver.h"
#include "clock.h"
#include "nodelist.h"

namespace {
constexpr qint64 kMinuteMs = 60 * 1000;
}

LoginRules::Verdict LoginRules::check(CentralServer &central, const TNodeList &body, qint64 *uid, const QString &peer)
{
    bool numeric = false;
    const qint64 id = body.GetValue(QStringLiteral("UseName")).trimmed().toLongLong(&numeric);
    const std::optional<CentralServer::Account> account = numeric ? central.account(id) : std::nullopt;
    const QString digest = body.GetValue(QStringLiteral("PassWord")).trimmed();
    const bool matches = account && !digest.isEmpty() && account->mm.compare(digest, Qt::CaseInsensitive) == 0;
    const Verdict v = judge(id, account.has_value(), matches, peer);
    if (v == Accepted && uid)
        *uid = id;
    return v;
}

void LoginRules::sweep(qint64 now)
{
    m_lastSweep = now;
    // A run of wrong passwords is forgotten once its lock is over and it has rested as long.
    const qint64 rest = qint64(m_lockSeconds) * 1000;
    m_failures.removeIf([&](const auto &it) { return it.value().lockedUntil <= now && now - it.value().last >= rest; });
    m_peers.removeIf([&](const auto &it) { return now - it.value().since >= kMinuteMs; });
}

LoginRules::Verdict LoginRules::judge(qint64 account, bool exists, bool passwordMatches, const QString &peer)
{
    std::lock_guard lock(m_lock);
    const qint64 now = Clock::tickMs();
    if (now - m_lastSweep >= kMinuteMs || now < m_lastSweep)
        sweep(now);
    PeerTries *tries = nullptr;
    if (!peer.isEmpty()) {
        tries = &m_peers[peer];
        if (now - tries->since >= kMinuteMs || now < tries->since)
            *tries = PeerTries{now, 0};
        if (tries->failed >= PeerFailuresPerMinute)
            return Locked;
    }
    if (exists) {
        const auto found = m_failures.constFind(account);
        if (found != m_failures.constEnd() && found->lockedUntil > now)
            return Locked;
    }
    if (exists && passwordMatches) {
        m_failures.remove(account);
        return Accepted;
    }
    if (tries)
        ++tries->failed;
    if (!exists)
        return BadPassword;
    Failures &f = m_failures[account];
    f.last = now;
    if (++f.count >= m_lockAfter) {
        f = Failures{0, now + qint64(m_lockSeconds) * 1000, now};
        return Locked;
    }
    return BadPassword;
}
