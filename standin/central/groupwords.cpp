/*
 * Settles a waiting group invitation or join request stored in MSGTable. handle picks agree or
 * refuseJoin by the word; both read the group and the user from the request fields, look for the
 * waiting row inside withEngine and write through one TxGuard. The outcome leaves the engine
 * callback in a local string, and the reply is sent only afterwards: an empty string means
 * success.
 */
#include "central/groupwords.h"

#include "centralserver.h"
#include "clock.h"
#include "httpcommon.h"
#include "tsqlengine.h"
#include "txguard.h"

#include <httplib.h>

using namespace StandinHttp;

namespace GroupWords {

namespace {

// The first matching name wins. A missing field gives a null string, which the callers' toLongLong
// turns into 0.
QString valueOf(const Fields &fields, const QString &name)
{
    for (const auto &[n, v] : fields)
        if (n.compare(name, Qt::CaseInsensitive) == 0)
            return v;
    return {};
}

// A failed statement and an empty result both come back as a null value, which toLongLong reads as
// 0. Row IDs count up from 1, so the callers take 0 as "no such row".
QVariant firstOf(tsql::Engine &e, const QString &sql, const QVariantList &args)
{
    const tsql::ExecResult r = e.execNative(sql, args);
    return r.ok && !r.sets.isEmpty() && !r.sets.first().rows.isEmpty() ? r.sets.first().rows.first().value(0)
                                                                       : QVariant();
}

int roleIn(tsql::Engine &e, qint64 group, qint64 uid)
{
    // COALESCE keeps a member whose IsMange is NULL apart from a non-member: the first gives 0,
    // the second has no row and gives -1.
    const QVariant v =
        firstOf(e, QStringLiteral("SELECT COALESCE(IsMange,0) FROM ZkCrods WHERE CrdID=?1 AND UseID=?2"), {group, uid});
    return v.isNull() ? -1 : v.toInt();
}

// The waiting row an answer is about: an invitation of the caller (kind 2) when the caller is
// the user, else a join request of the user to a group the caller manages (kind 3).
qint64 waitingRow(tsql::Engine &e, qint64 caller, qint64 group, qint64 user)
{
    if (caller == user)
        return firstOf(e,
                       QStringLiteral("SELECT ID FROM MSGTable WHERE XXLB=0 AND CKLB=2 AND CKID=?1 AND ZQID=?2 "
                                      "ORDER BY ID"),
                       {user, group})
            .toLongLong();
    // Below 1 covers plain members (0) and non-members (-1) alike, so neither can answer another
    // user's request.
    if (roleIn(e, group, caller) < 1)
        return 0;
    return firstOf(
               e, QStringLiteral("SELECT ID FROM MSGTable WHERE XXLB=0 AND CKLB=3 AND FYID=?1 AND ZQID=?2 ORDER BY ID"),
               {user, group})
        .toLongLong();
}

void refuse(httplib::Response &res, const QString &why)
{
    // The status stays 200 even for a refusal; the client tells it by the prefix of the text.
    sendText(res, 200, QStringLiteral("错误:") + why);
}

void agree(CentralServer &central, qint64 account, const Fields &f, httplib::Response &res)
{
    const qint64 group = valueOf(f, QStringLiteral("CrdID")).trimmed().toLongLong();
    const qint64 user = valueOf(f, QStringLiteral("UseID")).trimmed().toLongLong();
    // A return inside the callback leaves only the callback. The early return for an existing
    // member keeps this empty, so a repeated answer is told "1" like the first.
    QString why;
    central.withEngine([&](tsql::Engine &e) {
        // A repeated answer finds the member there already and writes nothing.
        if (roleIn(e, group, user) >= 0)
            return;
        // An invitation lets the caller in only when the group's owner or a manager wrote it.
        const qint64 row =
            account == user
                ? firstOf(e,
                          QStringLiteral("SELECT ID FROM MSGTable WHERE XXLB=0 AND CKLB=2 AND CKID=?1 AND ZQID=?2 AND "
                                         "(FYID IN (SELECT CJID FROM ZkCrowd WHERE ID=?2) OR FYID IN (SELECT UseID "
                                         "FROM ZkCrods WHERE CrdID=?2 AND (COALESCE(IsMange,0)>=1 OR "
                                         "COALESCE(IsGLY,0)<>0))) ORDER BY ID"),
                          {user, group})
                      .toLongLong()
                : waitingRow(e, account, group, user);
        if (row == 0) {
            why = QStringLiteral("没有待处理的邀请或申请");
            return;
        }
        TxGuard tx(e);
        // Joins as a plain member, with ?3 filling both JRDT and RQ. The table's UNIQUE(CrdID,
        // UseID) makes a second row for the same member fail.
        tsql::ExecResult r = tx.exec(QStringLiteral("INSERT INTO ZkCrods(CrdID,UseID,IsMange,IsGLY,JRDT,RQ,BZName) "
                                                    "VALUES(?1,?2,0,0,?3,?3,NULL)"),
                                     {group, user, Clock::now().toString(QStringLiteral("yyyy-MM-dd HH:mm:ss"))});
        // Clears every waiting row of this user for this group, not just the one found: with two
        // invitations and one request open, all three go, so none can be answered after joining.
        // It is skipped when the INSERT failed, so r still holds that error.
        if (r.ok)
            r = tx.exec(QStringLiteral("DELETE FROM MSGTable WHERE XXLB=0 AND ZQID=?1 AND "
                                       "((CKLB=2 AND CKID=?2) OR (CKLB=3 AND FYID=?2))"),
                        {group, user});
        tx.finish(r);
        if (!r.ok)
            why = r.error;
    });
    if (!why.isEmpty())
        return refuse(res, why);
    send(res, 200, sealedGbk(QStringLiteral("1")));
}

void refuseJoin(CentralServer &central, qint64 account, const Fields &f, httplib::Response &res)
{
    const qint64 group = valueOf(f, QStringLiteral("CrdID")).trimmed().toLongLong();
    const qint64 user = valueOf(f, QStringLiteral("UseID")).trimmed().toLongLong();
    const QString reason = valueOf(f, QStringLiteral("DonTxt"));
    QString why;
    central.withEngine([&](tsql::Engine &e) {
        const qint64 row = waitingRow(e, account, group, user);
        if (row == 0) {
            why = QStringLiteral("没有待处理的邀请或申请");
            return;
        }
        // The other side: the inviter of an invitation, the requester of a join request.
        const qint64 other = firstOf(e, QStringLiteral("SELECT FYID FROM MSGTable WHERE ID=?1"), {row}).toLongLong();
        const QString name = firstOf(e, QStringLiteral("SELECT NC FROM ZkUsers WHERE ID=?1"), {account}).toString();
        const QString when = Clock::now().toString(QStringLiteral("yyyy-MM-dd HH:mm:ss"));
        TxGuard tx(e);
        // Only this one row goes, unlike in agree; a second invitation to the same group stays
        // waiting.
        tsql::ExecResult r = tx.exec(QStringLiteral("DELETE FROM MSGTable WHERE ID=?1"), {row});
        // The notice runs the opposite way to the deleted row. If manager 3 refuses user 9 for
        // group 5, it has FYID 3, CKID 9 and ZQID 5, with the reason as MSG.
        if (r.ok)
            r = tx.exec(QStringLiteral("INSERT INTO MSGTable(XXLB,CKLB,FYID,FYXM,FYSJ,CKID,FYDT,MSG,ZQID) "
                                       "VALUES(0,7,?1,?2,?3,?4,?3,?5,?6)"),
                        {account, name, when, other, reason, group});
        tx.finish(r);
        if (!r.ok)
            why = r.error;
    });
    if (!why.isEmpty())
        return refuse(res, why);
    send(res, 200, sealedGbk(QStringLiteral("1")));
}

} // namespace

// True means the reply is already in res, be it success or refusal. On false res is untouched, so
// the caller can still answer the word otherwise.
bool handle(CentralServer &central, qint64 account, const Fields &fields, httplib::Response &res, const QString &lx)
{
    auto is = [&lx](const char *w) { return lx.compare(QLatin1String(w), Qt::CaseInsensitive) == 0; };
    if (is("AgreeGroup"))
        return agree(central, account, fields, res), true;
    if (is("DonAddGroup"))
        return refuseJoin(central, account, fields, res), true;
    return false;
}

} // namespace GroupWords
