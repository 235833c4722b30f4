/*
 * Judges a login try as accepted, wrong or locked, by counting wrong passwords per account and
 * address and, over a minute, per account. check() looks the account up and compares the password
 * before judge() takes m_lock and does the counting. m_pairs and m_age hold the same keys and must
 * change together: a Pair keeps its iterator into the list, which runs from the oldest failure to
 * the newest. The record of logins ended by a password change is separate and shares just the
 * lock.
 */
#include "relay/loginrules.h"

#include "centralserver.h"
#include "clock.h"
#include "nodelist.h"

#include <algorithm>

namespace {
constexpr qint64 kSweepMs = 60 * 1000;
}

LoginRules::Verdict LoginRules::check(CentralServer &central, const TNodeList &body, qint64 *uid, const QString &peer,
                                      QString *stored)
{
    bool numeric = false;
    const qint64 id = body.GetValue(QStringLiteral("UseName")).trimmed().toLongLong(&numeric);
    const std::optional<CentralServer::Account> account = numeric ? central.account(id) : std::nullopt;
    const QString digest = body.GetValue(QStringLiteral("PassWord")).trimmed();
    const bool matches = account && central.digestMatches(*account, digest);
    const Verdict v = judge(id, account.has_value(), matches, peer);
    if (v == Accepted && uid)
        *uid = id;
    if (v == Accepted && stored)
        *stored = account->mm;
    return v;
}

void LoginRules::sweep(qint64 now)
{
    // Runs with m_lock already held by judge(); the mutex is not recursive, so this must not lock
    // it again.
    m_lastSweep = now;
    m_pairs.removeIf([&](const auto &it) {
        if (it.value().waitUntil > now || now - it.value().last < RestMs)
            return false;
        m_age.erase(it.value().age);
        return true;
    });
    m_accounts.removeIf([&](const auto &it) { return now - it.value().since >= AccountWindowMs; });
}

LoginRules::Verdict LoginRules::judge(qint64 account, bool exists, bool passwordMatches, const QString &peer)
{
    if (!exists)
        return BadPassword;
    std::lock_guard lock(m_lock);
    const qint64 now = Clock::tickMs();
    if (now - m_lastSweep >= kSweepMs || now < m_lastSweep)
        sweep(now);
    const Key key(account, peer);
    auto pair = m_pairs.find(key);
    // A try during the wait changes no count and does not lengthen the wait.
    if (pair != m_pairs.end() && pair->waitUntil > now)
        return Locked;
    Window &window = m_accounts[account];
    if (now - window.since >= AccountWindowMs || now < window.since)
        window = Window{now, 0};
    // Guessed at from elsewhere within the minute: an address with no count of its own has one try.
    const bool guessedAt = window.failed >= m_lockAfter;
    if (passwordMatches) {
        // Success clears this address's count but leaves the account's window as it is.
        if (pair != m_pairs.end()) {
            m_age.erase(pair->age);
            m_pairs.erase(pair);
        }
        return Accepted;
    }
    ++window.failed;
    if (pair == m_pairs.end()) {
        if (m_pairs.size() >= MaxPairs) {
            m_pairs.remove(m_age.front());
            m_age.pop_front();
        }
        pair = m_pairs.insert(key, Pair{0, 0, 0, m_age.insert(m_age.end(), key)});
    } else {
        m_age.splice(m_age.end(), m_age, pair->age);
    }
    Pair &p = *pair;
    ++p.failed;
    p.last = now;
    qint64 wait = 0;
    // With a limit of 3 and 60 s at most, the third failure waits 15 s, the fourth 30 s, the fifth
    // 60 s and the sixth min(60, 120) = 60 s. The shift stops at 16, which keeps the result within
    // 64 bits.
    if (guessedAt)
        wait = m_longestMs;
    else if (p.failed >= m_lockAfter)
        wait = std::min(m_longestMs, FirstWaitMs << std::min(p.failed - m_lockAfter, 16));
    if (wait <= 0)
        return BadPassword;
    p.waitUntil = now + wait;
    return Locked;
}

qint64 LoginRules::waitMs(qint64 account, const QString &peer)
{
    std::lock_guard lock(m_lock);
    const auto pair = m_pairs.constFind(qMakePair(account, peer));
    return pair == m_pairs.constEnd() ? 0 : std::max<qint64>(0, pair->waitUntil - Clock::tickMs());
}

void LoginRules::endedByPasswordChange(qint64 account, quint32 session)
{
    if (session == 0)
        return;
    std::lock_guard lock(m_lock);
    // Emptying the set bounds it; a forgotten entry costs its user just the explanation.
    if (m_ended.size() >= 4096)
        m_ended.clear();
    m_ended.insert({account, session});
}

bool LoginRules::takeEndedByPasswordChange(const TNodeList &loginBody)
{
    const QPair<qint64, quint32> key(loginBody.GetValue(QStringLiteral("UseName")).trimmed().toLongLong(),
                                     loginBody.GetValue(QStringLiteral("SFYZ")).toUInt());
    std::lock_guard lock(m_lock);
    return m_ended.remove(key);
}

QString LoginRules::passwordChangedText()
{
    return QStringLiteral("您的帐号密码已在别处修改,您被迫下线!");
}
