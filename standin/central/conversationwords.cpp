/*
 * Answers the conversation windows' requests from the message and group tables. handle picks the
 * function for a word; it reads the form fields, runs its SQL inside central.withEngine and
 * carries the outcome out in captured locals, from which the reply is written after the callback.
 * History, counts and deletion marks share scopeOf, which decides both whether the caller may read
 * a conversation and which rows belong to it. Group rights rest on roleOf and inSubGroup. Changes
 * that take several statements go through a TxGuard, and its commit decides between success and
 * error.
 */
#include "central/conversationwords.h"

#include "central/messengerschema.h"
#include "centralserver.h"
#include "clock.h"
#include "httpcommon.h"
#include "recordreply.h"
#include "tsqlengine.h"
#include "txguard.h"

#include <httplib.h>

using namespace StandinHttp;

namespace ConversationWords {

namespace {

// Names match without regard to case and the first match wins. An absent field and one sent empty
// both come back as an empty string, so callers cannot tell them apart.
QString fieldOf(const Fields &fields, const QString &name)
{
    for (const auto &[n, v] : fields)
        if (n.compare(name, Qt::CaseInsensitive) == 0)
            return v;
    return {};
}

// Absent, non-numeric and out-of-range text all give 0, since toLongLong returns 0 on failure. A
// request without XXLB is thus treated as kind 0, a conversation between two users.
qint64 numberOf(const Fields &fields, const QString &name)
{
    return fieldOf(fields, name).trimmed().toLongLong();
}

// Gives the first column of the first row. A failed statement, a missing result set and an empty
// one all give a null QVariant, so the existence checks built on it treat a database failure as
// "not found" and refuse.
QVariant first(tsql::Engine &e, const QString &sql, const QVariantList &args)
{
    const tsql::ExecResult r = e.execNative(sql, args);
    return r.ok && !r.sets.isEmpty() && !r.sets.first().rows.isEmpty() ? r.sets.first().rows.first().value(0)
                                                                       : QVariant();
}

// The format is relied on elsewhere: histories take the day with SUBSTR(FYDT,1,10), deleteMessages
// hands the column to julianday, and postMessage cuts the time to 19 characters, the length of
// "2024-05-06 10:20:30".
QString now()
{
    return Clock::now().toString(QStringLiteral("yyyy-MM-dd HH:mm:ss"));
}

void refuse(httplib::Response &res, const QString &why)
{
    // Unsealed: the client reads it as a failure and shows the text.
    sendText(res, 200, QStringLiteral("错误:") + why);
}

// Returns -1 for someone who is not in the group, otherwise the role from IsMange. COALESCE turns
// a member's NULL role into 0, so a null result can only mean that no row was read. Callers test
// for 0 or more for membership, 1 or more for the right to remove members and 2 or more for the
// role that cannot be removed.
int roleOf(tsql::Engine &e, qint64 group, qint64 uid)
{
    const QVariant v =
        first(e, QStringLiteral("SELECT COALESCE(IsMange,0) FROM ZkCrods WHERE CrdID=?1 AND UseID=?2"), {group, uid});
    return v.isNull() ? -1 : v.toInt();
}

// The creator is recorded in ZkChildMain and need not have a row in ZkChildMenber, so both tables
// are asked.
bool inSubGroup(tsql::Engine &e, qint64 sub, qint64 uid)
{
    return !first(e,
                  QStringLiteral("SELECT 1 FROM ZkChildMenber WHERE CGID=?1 AND UID=?2 UNION "
                                 "SELECT 1 FROM ZkChildMain WHERE ID=?1 AND UID=?2"),
                  {sub, uid})
                .isNull();
}

// The rows of one conversation as the caller sees it: (condition, its arguments); empty when the
// caller may not read it.
struct Scope {
    // Placeholders are numbered by position in args: ?1 is the account and ?2 the other user,
    // group or sub-group. Whoever extends the condition appends the value first and then uses
    // args.size() as its number.
    QString where;
    QVariantList args;
};

// Fills s only after checking the caller's claim: FYID (kinds 0 and 1) or LogID (kind 2) has to
// equal the account, and groups also need membership. On false, s must not be used.
bool scopeOf(tsql::Engine &e, qint64 account, const Fields &f, Scope &s)
{
    const int kind = int(numberOf(f, QStringLiteral("XXLB")));
    const qint64 target = numberOf(f, QStringLiteral("CKID"));
    if (kind == 0) {
        if (numberOf(f, QStringLiteral("FYID")) != account)
            return false;
        // Both directions of the conversation: with account 5 and target 9 this takes rows from 5
        // to 9 and from 9 to 5. The CKLB test keeps other private rows out, such as the
        // invitations (2) and removal notices (7) written below.
        s.where = QStringLiteral("XXLB=0 AND CKLB IN (0,19) AND ((FYID=?1 AND CKID=?2) OR (FYID=?2 AND CKID=?1))");
        s.args = {account, target};
    } else if (kind == 1) {
        if (numberOf(f, QStringLiteral("FYID")) != account || roleOf(e, target, account) < 0)
            return false;
        // ToID=0 picks the single history row of each message; without it the members' copies
        // would show as repeats. ?1=?1 restricts nothing and keeps the account bound as ?1 in this
        // variant too.
        s.where = QStringLiteral("XXLB=1 AND CKLB=1 AND CKID=?2 AND ToID=0 AND ?1=?1");
        s.args = {account, target};
    } else if (kind == 2) {
        if (numberOf(f, QStringLiteral("LogID")) != account || !inSubGroup(e, target, account))
            return false;
        s.where = QStringLiteral("XXLB=2 AND CKLB=6 AND CKID=?2 AND ToID=0 AND ?1=?1");
        s.args = {account, target};
    } else {
        return false;
    }
    // Rows the account has marked in deleteMessages are hidden from that account only. This is
    // also why repeating a deletion adds no second mark.
    s.where += QStringLiteral(" AND ID NOT IN (SELECT MsgID FROM ZkDelMsg WHERE UseID=?1)");
    const QString finds = fieldOf(f, QStringLiteral("Finds"));
    if (!finds.isEmpty()) {
        s.args << (u'%' + finds + u'%');
        s.where += QStringLiteral(" AND MSG LIKE ?%1").arg(s.args.size());
    }
    return true;
}

// Checks a message, stores it and answers with the row's ID. The callback reports through its
// locals: a repeat sets id and at, a refusal sets why, and a storage error sets why and failed.
// The code after it picks the reply from these.
void postMessage(CentralServer &central, qint64 account, const Fields &f, httplib::Response &res)
{
    if (numberOf(f, QStringLiteral("FYID")) != account)
        return refuse(res, QStringLiteral("发送人错误"));
    const int kind = int(numberOf(f, QStringLiteral("XXLB")));
    const int cklb = int(numberOf(f, QStringLiteral("CKLB")));
    const qint64 target = numberOf(f, QStringLiteral("CKID"));
    const QString fysj = fieldOf(f, QStringLiteral("FYSJ"));
    const QString msg = fieldOf(f, QStringLiteral("MSG"));
    // The identity the sender made when its user sent the message; older clients send none.
    const QString sendId = fieldOf(f, QStringLiteral("SendID")).trimmed();
    if (sendId.size() > 64)
        return refuse(res, QStringLiteral("消息标识错误"));
    QString why, id, at;
    bool failed = false;
    central.withEngine([&](tsql::Engine &e) {
        const bool identified = !sendId.isEmpty() && MessengerSchema::sendIds(e);
        // A repeat (the answer to the first post was lost) is answered with the row stored then,
        // whatever changed since: the message was sent.
        if (identified) {
            const tsql::ExecResult stored = e.execNative(
                QStringLiteral("SELECT ID,FYDT FROM MSGTable WHERE FYID=?1 AND SendID=?2"), {account, sendId});
            if (stored.ok && !stored.sets.isEmpty() && !stored.sets.first().rows.isEmpty()) {
                id = stored.sets.first().rows.first().value(0).toString();
                at = stored.sets.first().rows.first().value(1).toString();
                return;
            }
        }
        const QString when = now();
        at = when;
        QList<qint64> to;
        qint64 zqid = 0;
        if (kind == 0) {
            if (first(e, QStringLiteral("SELECT 1 FROM ZkUsers WHERE ID=?1"), {target}).isNull())
                why = QStringLiteral("用户不存在");
            else if (MessengerSchema::blocks(e, target, account) != 0)
                // A file's offer and its turns (8 offered, 9 cancelled, 10 sent offline) are a file's.
                why = cklb >= 8 && cklb <= 10 ? MessengerSchema::blockedFileText()
                                              : QStringLiteral("对方拒绝接收您的消息");
        } else if (kind == 1) {
            if (roleOf(e, target, account) < 0)
                why = QStringLiteral("您不是该群的成员");
        } else if (kind == 2) {
            // The parent group is read from the database and the request's ZQID has to agree with
            // it, so the stored ZQID is the real parent. For kinds 0 and 1 it stays 0.
            zqid = first(e, QStringLiteral("SELECT CID FROM ZkChildMain WHERE ID=?1"), {target}).toLongLong();
            if (!inSubGroup(e, target, account) || zqid != numberOf(f, QStringLiteral("ZQID")))
                why = QStringLiteral("您不是该成员组的成员");
        } else {
            why = QStringLiteral("消息类别错误");
        }
        if (!why.isEmpty())
            return;
        // The sender's name is the caller's own, whatever the request says.
        const QString name = first(e, QStringLiteral("SELECT NC FROM ZkUsers WHERE ID=?1"), {account}).toString();
        TxGuard tx(e);
        // A group message: one row kept for the history (ToID 0) and one handed to each other member.
        const QString insert = QStringLiteral("INSERT INTO MSGTable(XXLB,CKLB,FYID,FYXM,FYSJ,CKID,FYDT,MSG,ZQID,ToID,"
                                              "IsRead) VALUES(?1,?2,?3,?4,?5,?6,?7,?8,?9,?10,?11)");
        // A private message has ToID NULL and starts unread. For a group this row is the history
        // copy, with ToID 0 and marked read, and it has to be inserted before the members' copies:
        // pageMessages finds it as the nearest lower ID.
        const tsql::ExecResult r = tx.exec(insert, {kind, cklb, account, name, fysj, target, when, msg, zqid,
                                                    kind == 0 ? QVariant() : QVariant(0), kind == 0 ? 0 : 1});
        // The identity goes with the first row only (the history's for a group): one per message.
        if (r.ok && identified)
            tx.exec(QStringLiteral("UPDATE MSGTable SET SendID=?1 WHERE ID=?2"), {sendId, r.lastIdentity});
        id = QString::number(r.lastIdentity);
        if (r.ok && kind != 0) {
            // UNION drops duplicates, so a creator who is also listed in ZkChildMenber gets one
            // copy. The sender is skipped below and sees the message through the history row.
            const tsql::ExecResult m =
                kind == 1 ? e.execNative(QStringLiteral("SELECT UseID FROM ZkCrods WHERE CrdID=?1"), {target})
                          : e.execNative(QStringLiteral("SELECT UID FROM ZkChildMenber WHERE CGID=?1 UNION "
                                                        "SELECT UID FROM ZkChildMain WHERE ID=?1"),
                                         {target});
            if (!tx.check(m))
                to.clear();
            else if (!m.sets.isEmpty())
                for (const QVariantList &row : m.sets.first().rows)
                    if (row.value(0).toLongLong() != account)
                        to << row.value(0).toLongLong();
            for (qint64 uid : to)
                tx.exec(insert, {kind, cklb, account, name, fysj, target, when, msg, zqid, uid, 0});
        }
        if (!tx.commit()) {
            why = tx.error();
            failed = true;
        }
    });
    // Storage that failed is the server's failure, worth trying again; a refusal is final.
    if (failed)
        return sendText(res, 500, QStringLiteral("错误:") + why);
    if (!why.isEmpty())
        return refuse(res, why);
    // A sender that names its message places it by the stored row: its ID and the time stored.
    send(res, 200, sealedGbk(sendId.isEmpty() || at.isEmpty() ? id : id + u',' + at.left(19)));
}

void countMessages(CentralServer &central, qint64 account, const Fields &f, httplib::Response &res)
{
    QString reply, why;
    central.withEngine([&](tsql::Engine &e) {
        Scope s;
        if (!scopeOf(e, account, f, s)) {
            why = QStringLiteral("无权查看");
            return;
        }
        const qint64 n =
            first(e, QStringLiteral("SELECT COUNT(*) FROM MSGTable WHERE ") + s.where, s.args).toLongLong();
        // Distinct days, newest first, with the dashes dropped: "2024-05-06 10:20:30" becomes
        // 20240506. That is the form pageMessages takes as iPage to show a day.
        const tsql::ExecResult d = e.execNative(
            QStringLiteral("SELECT DISTINCT REPLACE(SUBSTR(FYDT,1,10),'-','') D FROM MSGTable WHERE %1 ORDER BY D DESC")
                .arg(s.where),
            s.args);
        QStringList dates;
        if (d.ok && !d.sets.isEmpty())
            for (const QVariantList &row : d.sets.first().rows)
                dates << row.value(0).toString();
        reply = QStringLiteral("<?xml version=\"1.0\" encoding=\"GBK\"?><root><N>%1</N><RQ>%2</RQ></root>")
                    .arg(n)
                    .arg(dates.join(u','));
    });
    if (!why.isEmpty())
        return refuse(res, why);
    send(res, 200, sealedGbk(reply));
}

// Pages in one of three ways: an iPage holding a date wins, then a positive BeforeID, then iPage
// as a page number counted from the newest messages. Each answers in ascending ID order.
void pageMessages(CentralServer &central, qint64 account, const Fields &f, httplib::Response &res)
{
    tsql::ExecResult r;
    QString why;
    central.withEngine([&](tsql::Engine &e) {
        Scope s;
        if (!scopeOf(e, account, f, s)) {
            why = QStringLiteral("无权查看");
            return;
        }
        const qint64 page = numberOf(f, QStringLiteral("iPage"));
        const int len = int(std::clamp<qint64>(numberOf(f, QStringLiteral("PageLen")), 1, 100));
        const QString cols = QStringLiteral("ID, FYXM, FYDT, MSG, FYID");
        // Values from 20000001 up are read as a year, month and day: 20240506 splits into 2024, 5
        // and 6 and is padded to "2024-05-06". Smaller values stay page numbers.
        if (page >= 20000001) {
            // A date: that day's messages, oldest first.
            s.args << QStringLiteral("%1-%2-%3")
                          .arg(page / 10000, 4, 10, QLatin1Char('0'))
                          .arg(page / 100 % 100, 2, 10, QLatin1Char('0'))
                          .arg(page % 100, 2, 10, QLatin1Char('0'));
            r = e.execNative(QStringLiteral("SELECT %1 FROM MSGTable WHERE %2 AND SUBSTR(FYDT,1,10)=?%3 ORDER BY ID "
                                            "LIMIT %4")
                                 .arg(cols, s.where)
                                 .arg(s.args.size())
                                 .arg(len),
                             s.args);
        } else if (const qint64 before = numberOf(f, QStringLiteral("BeforeID")); before > 0) {
            // The page before a message the caller shows, by row: rows stored meanwhile move
            // nothing. A group member shows its own copy of a message, stored in one go right after
            // the message's history row: that row is the group's last one before the copy.
            qint64 anchor = before;
            // Example: history row 100 has copies 101, 102 and 103, the caller's being 102. The
            // join finds 100, so the page starts below 100 and the message is not shown twice. If
            // BeforeID is already a history row, c.ToID does not match the account, nothing is
            // found and the ID is used as it is.
            if (numberOf(f, QStringLiteral("XXLB")) != 0) {
                const QVariant history =
                    first(e,
                          QStringLiteral("SELECT MAX(h.ID) FROM MSGTable c JOIN MSGTable h ON h.XXLB=c.XXLB AND "
                                         "h.CKID=c.CKID AND h.ToID=0 AND h.ID<c.ID WHERE c.ID=?1 AND c.ToID=?2"),
                          {before, account});
                if (!history.isNull())
                    anchor = history.toLongLong();
            }
            s.args << anchor;
            // The inner query runs downwards to take the rows nearest to the anchor, and the outer
            // one puts them back in ascending order. Ascending order alone with LIMIT would give
            // the oldest rows of the conversation.
            r = e.execNative(QStringLiteral("SELECT %1 FROM (SELECT %1 FROM MSGTable WHERE %2 AND ID<?%3 ORDER BY ID "
                                            "DESC LIMIT %4) ORDER BY ID")
                                 .arg(cols, s.where)
                                 .arg(s.args.size())
                                 .arg(len),
                             s.args);
        } else {
            // Page 3 with 20 a page skips 40 rows. Page 0 or below counts as 1, so the offset is
            // never negative.
            const qint64 offset = (std::max<qint64>(page, 1) - 1) * len;
            r = e.execNative(QStringLiteral("SELECT %1 FROM (SELECT %1 FROM MSGTable WHERE %2 ORDER BY ID DESC LIMIT "
                                            "%3 OFFSET %4) ORDER BY ID")
                                 .arg(cols, s.where)
                                 .arg(len)
                                 .arg(offset),
                             s.args);
        }
        if (!r.ok)
            why = r.error;
    });
    if (!why.isEmpty())
        return refuse(res, why);
    send(res, 200, sealedGbk(RecordReply::recXml(r.sets.isEmpty() ? nullptr : &r.sets.first())));
}

// Days since 1900-01-01 (the client's date values lowered by 2); 0/0 deletes everything.
void deleteMessages(CentralServer &central, qint64 account, const Fields &f, httplib::Response &res)
{
    if (numberOf(f, QStringLiteral("UseID")) != account)
        return refuse(res, QStringLiteral("无权删除"));
    // Recasts the request in the names scopeOf reads: DFID is the other side, and both FYID and
    // LogID are the account because the kinds check different fields. Finds is left out, so no
    // search narrows the deletion.
    Fields scope = {{QStringLiteral("XXLB"), fieldOf(f, QStringLiteral("XXLB"))},
                    {QStringLiteral("CKID"), fieldOf(f, QStringLiteral("DFID"))},
                    {QStringLiteral("FYID"), QString::number(account)},
                    {QStringLiteral("LogID"), QString::number(account)}};
    const double begin = fieldOf(f, QStringLiteral("BGDate")).toDouble();
    const double end = fieldOf(f, QStringLiteral("EDDate")).toDouble();
    QString why;
    central.withEngine([&](tsql::Engine &e) {
        Scope s;
        if (!scopeOf(e, account, scope, s)) {
            why = QStringLiteral("无权删除");
            return;
        }
        QString where = s.where;
        QVariantList args = s.args;
        // One non-zero bound is enough to apply both, ends included. The time of day counts as a
        // fraction: "1900-01-02 12:00:00" is 1.5, so it falls between 1 and 2 but not between 0
        // and 1. The two values follow the account and target as ?3 and ?4.
        if (begin != 0 || end != 0) {
            args << begin << end;
            where += QStringLiteral(" AND julianday(FYDT)-julianday('1900-01-01') BETWEEN ?%1 AND ?%2")
                         .arg(args.size() - 1)
                         .arg(args.size());
        }
        // Deleting only adds marks; MSGTable keeps its rows and the other participants still see
        // them. ?1 serves as the marking user as well, which relies on scopeOf putting the account
        // first.
        const tsql::ExecResult r = e.execNative(
            QStringLiteral("INSERT INTO ZkDelMsg(MsgID,UseID) SELECT ID,?1 FROM MSGTable WHERE %1").arg(where), args);
        if (!r.ok)
            why = r.error;
    });
    if (!why.isEmpty())
        return refuse(res, why);
    send(res, 200, sealedGbk(QStringLiteral("1")));
}

// UID holds the group's ID, or the sub-group's when sub is set, in which case the parent group is
// looked up and membership is checked there.
void groupMembers(CentralServer &central, qint64 account, const Fields &f, httplib::Response &res, bool sub)
{
    tsql::ExecResult r;
    QString why;
    central.withEngine([&](tsql::Engine &e) {
        const qint64 id = numberOf(f, QStringLiteral("UID"));
        const qint64 grID = sub ? id : numberOf(f, QStringLiteral("GrID"));
        const qint64 group =
            sub ? first(e, QStringLiteral("SELECT CID FROM ZkChildMain WHERE ID=?1"), {id}).toLongLong() : id;
        if (roleOf(e, group, account) < 0) {
            why = QStringLiteral("您不是该群的成员");
            return;
        }
        const QString cols = QStringLiteral(
            "SELECT c.UseID AS FrdID, COALESCE(NULLIF(c.BZName,''),dbo_getqunbzmc(c.CrdID,c.UseID)) AS BZName, "
            "u.BZ, COALESCE(c.IsMange,0) AS IsMange FROM ZkCrods c JOIN ZkUsers u ON "
            "u.ID=c.UseID WHERE c.CrdID=?1");
        r = grID > 0 ? e.execNative(cols + QStringLiteral(" AND c.UseID IN (SELECT UID FROM ZkChildMenber WHERE "
                                                          "CGID=?2) ORDER BY c.IsMange DESC, c.UseID"),
                                    {group, grID})
                     : e.execNative(cols + QStringLiteral(" ORDER BY c.IsMange DESC, c.UseID"), {group});
        if (!r.ok)
            why = r.error;
    });
    if (!why.isEmpty())
        return refuse(res, why);
    send(res, 200, sealedGbk(RecordReply::recXml(r.sets.isEmpty() ? nullptr : &r.sets.first())));
}

void removeMember(CentralServer &central, qint64 account, const Fields &f, httplib::Response &res)
{
    const qint64 group = numberOf(f, QStringLiteral("QID")), uid = numberOf(f, QStringLiteral("UID"));
    QString reply, why;
    central.withEngine([&](tsql::Engine &e) {
        const int own = roleOf(e, group, account), their = roleOf(e, group, uid);
        // The caller needs role 1 or higher, the target has to be a member, and neither role 2 nor
        // the caller itself can be removed. Someone with role 1 can therefore remove another with
        // role 1.
        if (own < 1)
            reply = QStringLiteral("您没有权限移除群成员");
        else if (their < 0)
            reply = QStringLiteral("该成员不在群中");
        else if (their >= 2 || uid == account)
            reply = QStringLiteral("不能移除群主");
        if (!reply.isEmpty())
            return;
        TxGuard tx(e);
        tx.exec(QStringLiteral("DELETE FROM ZkCrods WHERE CrdID=?1 AND UseID=?2"), {group, uid});
        // Sub-group rows go in the same transaction; otherwise a removed user still listed there
        // would pass inSubGroup and could go on reading and posting.
        tx.exec(QStringLiteral("DELETE FROM ZkChildMenber WHERE UID=?2 AND CGID IN (SELECT ID FROM ZkChildMain "
                               "WHERE CID=?1)"),
                {group, uid});
        const QString when = now();
        // The notice is a private row from the group's ID to the removed user, with ?3 filling
        // both FYSJ and FYDT. The two-value arg call substitutes both names at once, so a "%2"
        // inside the first name stays plain text.
        tx.exec(QStringLiteral("INSERT INTO MSGTable(XXLB,CKLB,FYID,FYXM,FYSJ,CKID,FYDT,MSG,ZQID) "
                               "VALUES(0,7,?1,?2,?3,?4,?3,?5,0)"),
                {group, fieldOf(f, QStringLiteral("QunMC")), when, uid,
                 QStringLiteral("您已被【%1】移出群【%2】。")
                     .arg(fieldOf(f, QStringLiteral("GLYMC")), fieldOf(f, QStringLiteral("QunMC")))});
        if (tx.commit())
            reply = QStringLiteral("移除成功");
        else
            why = tx.error();
    });
    if (!why.isEmpty())
        return refuse(res, why);
    send(res, 200, sealedGbk(reply));
}

// Only sends invitations, which any member may do; no row is added to ZkCrods here.
void invite(CentralServer &central, qint64 account, const Fields &f, httplib::Response &res)
{
    const qint64 group = numberOf(f, QStringLiteral("QunID"));
    QString why;
    central.withEngine([&](tsql::Engine &e) {
        if (numberOf(f, QStringLiteral("GLID")) != account || roleOf(e, group, account) < 0) {
            why = QStringLiteral("您不是该群的成员");
            return;
        }
        const QString when = now();
        const QString name = first(e, QStringLiteral("SELECT NC FROM ZkUsers WHERE ID=?1"), {account}).toString();
        TxGuard tx(e);
        // IDs that are not positive numbers, already in the group or unknown in ZkUsers are
        // skipped without an error, so the answer is 1 even when nobody was invited.
        for (const QString &piece : fieldOf(f, QStringLiteral("QunCY")).split(u',', Qt::SkipEmptyParts)) {
            const qint64 uid = piece.trimmed().toLongLong();
            if (uid <= 0 || roleOf(e, group, uid) >= 0 ||
                first(e, QStringLiteral("SELECT 1 FROM ZkUsers WHERE ID=?1"), {uid}).isNull())
                continue;
            tx.exec(QStringLiteral("INSERT INTO MSGTable(XXLB,CKLB,FYID,FYXM,FYSJ,CKID,FYDT,MSG,ZQID) "
                                   "VALUES(0,2,?1,?2,?3,?4,?5,?6,?7)"),
                    {account, name, fieldOf(f, QStringLiteral("FYSJ")), uid, when, fieldOf(f, QStringLiteral("QunMC")),
                     group});
        }
        if (!tx.commit())
            why = tx.error();
    });
    if (!why.isEmpty())
        return refuse(res, why);
    send(res, 200, sealedGbk(QStringLiteral("1")));
}

// Replaces the whole member list with Users: anyone left out is removed, and an empty list clears
// it. The creator still passes inSubGroup through ZkChildMain.
void editSubGroup(CentralServer &central, qint64 account, const Fields &f, httplib::Response &res)
{
    const qint64 sub = numberOf(f, QStringLiteral("SunQunID"));
    QString why;
    central.withEngine([&](tsql::Engine &e) {
        // Matching UID makes this both the lookup of the parent group and the check that the
        // caller created the sub-group.
        const qint64 group =
            first(e, QStringLiteral("SELECT CID FROM ZkChildMain WHERE ID=?1 AND UID=?2"), {sub, account}).toLongLong();
        if (group == 0) {
            why = QStringLiteral("只有成员组的创建者可以编辑");
            return;
        }
        TxGuard tx(e);
        tx.exec(QStringLiteral("DELETE FROM ZkChildMenber WHERE CGID=?1"), {sub});
        for (const QString &piece : fieldOf(f, QStringLiteral("Users")).split(u',', Qt::SkipEmptyParts)) {
            const qint64 uid = piece.trimmed().toLongLong();
            // Only members of the parent group get in. The second lookup sees the rows inserted
            // before it, so "7,7,9" stores 7 once.
            if (roleOf(e, group, uid) >= 0 &&
                first(e, QStringLiteral("SELECT 1 FROM ZkChildMenber WHERE CGID=?1 AND UID=?2"), {sub, uid}).isNull())
                tx.exec(QStringLiteral("INSERT INTO ZkChildMenber(CGID,UID) VALUES(?1,?2)"), {sub, uid});
        }
        if (!tx.commit())
            why = tx.error();
    });
    if (!why.isEmpty())
        return refuse(res, why);
    send(res, 200, sealedGbk(QStringLiteral("1")));
}

// Keeps one row per account, FrdID, HYorQunLB and SunID by deleting the old one before inserting.
// The same key list fills ?1 to ?4 in both statements, so its order has to match them; the time
// follows as ?5.
void setLook(CentralServer &central, qint64 account, const Fields &f, httplib::Response &res)
{
    QString why;
    central.withEngine([&](tsql::Engine &e) {
        const QVariantList key = {account, numberOf(f, QStringLiteral("FrdID")),
                                  numberOf(f, QStringLiteral("HYorQunLB")), numberOf(f, QStringLiteral("SunID"))};
        TxGuard tx(e);
        tx.exec(QStringLiteral("DELETE FROM ZkLookRQ WHERE UseID=?1 AND FrdID=?2 AND HYorQunLB=?3 AND SunID=?4"), key);
        tx.exec(QStringLiteral("INSERT INTO ZkLookRQ(UseID,FrdID,HYorQunLB,SunID,RQ) VALUES(?1,?2,?3,?4,?5)"),
                key + QVariantList{now()});
        if (!tx.commit())
            why = tx.error();
    });
    if (!why.isEmpty())
        return refuse(res, why);
    send(res, 200, sealedGbk(QStringLiteral("1")));
}

} // namespace

// The comma expression runs the void function and then yields true, so true means that the word
// was answered, even if with a refusal.
bool handle(CentralServer &central, qint64 account, const Fields &fields, httplib::Response &res, const QString &lx)
{
    auto is = [&lx](const char *w) { return lx.compare(QLatin1String(w), Qt::CaseInsensitive) == 0; };
    if (is("PostQQMsg"))
        return postMessage(central, account, fields, res), true;
    if (is("GetQQRecn"))
        return countMessages(central, account, fields, res), true;
    if (is("GetQQHostTMsg"))
        return pageMessages(central, account, fields, res), true;
    if (is("DeleteAnyMsg"))
        return deleteMessages(central, account, fields, res), true;
    if (is("GetQunCY") || is("GetZiQunCY"))
        return groupMembers(central, account, fields, res, is("GetZiQunCY")), true;
    if (is("ReMoveQun"))
        return removeMember(central, account, fields, res), true;
    if (is("QunDDYQCY"))
        return invite(central, account, fields, res), true;
    if (is("EditSunQun"))
        return editSubGroup(central, account, fields, res), true;
    if (is("SetLookRQ"))
        return setLook(central, account, fields, res), true;
    return false;
}

} // namespace ConversationWords
