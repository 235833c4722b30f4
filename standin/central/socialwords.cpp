/*
 * Makes groups, records follows and finds users for the messenger. handle() sends the two writing
 * words to makeGroup() and follow(), which compare the user named in the request with the
 * session's account, then write their rows and messages in one transaction so that a failure
 * leaves none of them. Their sealed replies carry results, while errors go out as plain text. The
 * search stands apart: findByKeyword() returns rows with the birth date and place columns that
 * addAgeAndPlace() looks up by name and turns into two more columns.
 */
#include "central/socialwords.h"

#include "central/messengerschema.h"
#include "centralserver.h"
#include "clock.h"
#include "httpcommon.h"
#include "qornode.h"
#include "sqlquote.h"
#include "tsqlengine.h"
#include "txguard.h"

#include <QDateTime>
#include <QSet>
#include <httplib.h>

using namespace StandinHttp;

namespace SocialWords {

namespace {

// The first field of the name wins when it is sent twice. A missing one gives an empty text, which
// the callers' number conversions read as 0.
QString socialField(const FieldList &fields, const QString &name)
{
    for (const auto &[n, v] : fields)
        if (n.compare(name, Qt::CaseInsensitive) == 0)
            return v;
    return {};
}

// No result set, no row and a null value all come out as a null variant, so isNull() on it means
// "nothing found".
QVariant socialFirst(const tsql::ExecResult &r)
{
    return r.sets.isEmpty() || r.sets.first().rows.isEmpty() ? QVariant() : r.sets.first().rows.first().value(0);
}

QString socialNow()
{
    return Clock::now().toString(QStringLiteral("yyyy-MM-dd HH:mm:ss"));
}

// MakeQun: the group, its owner's member row (IsMange 2) and one invitation (CKLB 2) to every
// other existing user of QunCY. Only the session's own user may make a group, of 500, 1000 or
// 2000 members and not above the user's QunMenBerS (500 when unset).
void makeGroup(CentralServer &central, qint64 account, const FieldList &fields, httplib::Response &res)
{
    const qint64 owner = socialField(fields, QStringLiteral("UID")).toLongLong();
    const int size = socialField(fields, QStringLiteral("QunGM")).toInt();
    const QString name = socialField(fields, QStringLiteral("QunMC"));
    if (owner != account)
        return sendText(res, 200, QStringLiteral("错误:只能以自己的身份创建群"));
    if (name.trimmed().isEmpty())
        return sendText(res, 200, QStringLiteral("错误:缺少群名称"));
    if (size != 500 && size != 1000 && size != 2000)
        return sendText(res, 200, QStringLiteral("错误:群规模只能是500、1000或2000人"));
    QString error;
    qint64 id = 0;
    central.withEngine([&](tsql::Engine &e) {
        const QVariant quota =
            socialFirst(e.execNative(QStringLiteral("SELECT QunMenBerS FROM ZkUsers WHERE ID=?1"), {owner}));
        bool ok = false;
        int limit = quota.toInt(&ok);
        // Null or text that is no number falls back to 500. With a quota of 1000, groups of 500
        // and 1000 pass and 2000 is refused.
        if (!ok || quota.isNull())
            limit = 500;
        if (size > limit) {
            error = QStringLiteral("群规模超过了您的会员等级允许的人数");
            return;
        }
        TxGuard tx(e);
        // Read inside the transaction that inserts it. The first group gets 1, and the same id
        // goes into the member row, the invitations and the reply.
        id = socialFirst(tx.exec(QStringLiteral("SELECT COALESCE(MAX(ID),0)+1 FROM ZkCrowd"))).toLongLong();
        const QString now = socialNow();
        tsql::ExecResult r = tx.exec(
            QStringLiteral("INSERT INTO ZkCrowd(ID,CName,BZ,QunLB,QunGM,QunJS,QunXY,MainID,CJID,CJDT) "
                           "VALUES(?1,?2,?3,?4,?5,?3,?6,?7,?7,?8)"),
            {id, name, socialField(fields, QStringLiteral("QunJS")), socialField(fields, QStringLiteral("QunLB")), size,
             socialField(fields, QStringLiteral("QunXY")).toInt(), owner, now});
        // The owner's row goes into his ZkCroGp folder with LB 1, or into 0 when he has none.
        if (r.ok)
            r = tx.exec(QStringLiteral("INSERT INTO ZkCrods(CrdID,UseID,GrpID,QunMC,IsGLY,IsMange,JRDT) "
                                       "VALUES(?1,?2,COALESCE((SELECT ID FROM ZkCroGp WHERE UID=?2 AND LB=1),0),"
                                       "'',1,2,?3)"),
                        {id, owner, now});
        const QString ownerName =
            socialFirst(tx.exec(QStringLiteral("SELECT NC FROM ZkUsers WHERE ID=?1"), {owner})).toString();
        // With owner 5, the list "5, 7,7,x" invites only 7, and once: the owner, repeats and
        // anything that is no number are passed over.
        QSet<qint64> invited;
        for (const QString &part : socialField(fields, QStringLiteral("QunCY")).split(u',', Qt::SkipEmptyParts)) {
            bool isNumber = false;
            const qint64 uid = part.trimmed().toLongLong(&isNumber);
            // r.ok is tested here too, so that after a failed insert nothing more is written and r
            // keeps that error for the reply.
            if (!r.ok || !isNumber || uid == owner || invited.contains(uid))
                continue;
            // An id without a user is skipped silently and does not spoil the group.
            if (socialFirst(tx.exec(QStringLiteral("SELECT ID FROM ZkUsers WHERE ID=?1"), {uid})).isNull())
                continue;
            invited.insert(uid);
            r = tx.exec(QStringLiteral("INSERT INTO MSGTable(XXLB,CKLB,FYID,FYXM,FYSJ,CKID,FYDT,MSG,ZQID) "
                                       "VALUES(0,2,?1,?2,?3,?4,?5,?6,?7)"),
                        {owner, ownerName, socialField(fields, QStringLiteral("FYSJ")), uid, now, name, id});
        }
        tx.finish(r);
        error = r.ok ? QString() : r.error;
    });
    if (!error.isEmpty())
        return sendText(res, 200, QStringLiteral("错误:") + error);
    send(res, 200, sealedGbk(QString::number(id)));
}

// AddFrend: the caller follows FrdID into the folder GrpMC with the remark of the BZName node;
// the followed user gets a follow request (CKLB 4) whose FYSJ is the folder.
void follow(CentralServer &central, qint64 account, const FieldList &fields, httplib::Response &res)
{
    const qint64 me = socialField(fields, QStringLiteral("UseID")).toLongLong();
    const qint64 other = socialField(fields, QStringLiteral("FrdID")).toLongLong();
    const QString folder = socialField(fields, QStringLiteral("GrpMC"));
    const QString nodeText = socialField(fields, QStringLiteral("BZName"));
    // An FrdID that is missing or no number reads as 0 and is refused here.
    if (me != account || other <= 0)
        return sendText(res, 200, QStringLiteral("错误:请求格式错误"));
    if (me == other)
        return send(res, 200, sealedGbk(QStringLiteral("不能对自己进行关注!")));
    TQORNode node;
    node.SetText(nodeText);
    QString remark;
    // A node that cannot be read only costs the remark: the follow goes on with an empty one.
    try {
        remark = node.GetValue(QStringLiteral("BZName"));
    } catch (...) {
    }
    QString reply;
    central.withEngine([&](tsql::Engine &e) {
        auto has = [&e](const QString &sql, const QVariantList &args) {
            return !socialFirst(e.execNative(sql, args)).isNull();
        };
        if (socialFirst(e.execNative(QStringLiteral("SELECT ID FROM ZkUsers WHERE ID=?1"), {other})).isNull()) {
            reply = QStringLiteral("错误:用户不存在");
            return;
        }
        const int mine = MessengerSchema::blocks(e, me, other);
        // The other side is asked only when the caller has no block of his own. Below 0 means the
        // check itself failed, and that refuses the follow instead of passing for "not blocked".
        const int theirs = mine == 0 ? MessengerSchema::blocks(e, other, me) : 0;
        if (mine < 0 || theirs < 0) {
            reply = QStringLiteral("错误:黑名单检查失败");
            return;
        }
        if (mine > 0) {
            reply = QStringLiteral("已将对方拉黑,关注失败!");
            return;
        }
        if (theirs > 0) {
            reply = QStringLiteral("已被对方拉黑,关注失败!");
            return;
        }
        // Stops a second follow before anything is written, so the other user gets no second
        // request.
        if (has(QStringLiteral("SELECT 1 FROM ZkFrnds WHERE UseID=?1 AND FrdID=?2"), {me, other})) {
            reply = QStringLiteral("曾经关注过对方!!");
            return;
        }
        TxGuard tx(e);
        // COALESCE also finds folders whose UID is null and whose owner stands in UseID. Of
        // several with the same name, the lowest ID is taken.
        qint64 grp = socialFirst(tx.exec(QStringLiteral("SELECT ID FROM ZkGroup WHERE COALESCE(UID,UseID)=?1 AND "
                                                        "GName=?2 ORDER BY ID"),
                                         {me, folder}))
                         .toLongLong();
        // An unknown folder name falls back to the user's folder with LB 1, and to 0 if there is
        // none.
        if (grp == 0)
            grp =
                socialFirst(tx.exec(QStringLiteral("SELECT ID FROM ZkGroup WHERE UID=?1 AND LB=1"), {me})).toLongLong();
        const QString now = socialNow();
        tsql::ExecResult r = tx.exec(QStringLiteral("INSERT INTO ZkFrnds(UseID,FrdID,GrpID,BZName,JRDT) "
                                                    "VALUES(?1,?2,?3,?4,?5)"),
                                     {me, other, grp, remark, now});
        // The follows list shows whom the count counts.
        if (r.ok &&
            socialFirst(tx.exec(QStringLiteral("SELECT 1 FROM ZkGuanZhu WHERE UseID=?1 AND GZID=?2"), {me, other}))
                .isNull())
            r = tx.exec(QStringLiteral("INSERT INTO ZkGuanZhu(UseID,GZID,GZDT) VALUES(?1,?2,?3)"), {me, other, now});
        if (r.ok)
            // The follower's name is its own record's, whatever the request says.
            r = tx.exec(QStringLiteral("INSERT INTO MSGTable(XXLB,CKLB,FYID,FYXM,FYSJ,CKID,FYDT,MSG) "
                                       "SELECT 0,4,ID,NC,?2,?3,?4,?5 FROM ZkUsers WHERE ID=?1"),
                        {me, folder, other, now, nodeText});
        tx.finish(r);
        reply = r.ok ? QStringLiteral("关注成功!") : QStringLiteral("错误:") + r.error;
    });
    // The prefix alone decides how the reply travels: errors go as plain text, while the block and
    // repeat notices lack it and are sealed like a success. A new message has to be worded with
    // that in mind.
    if (reply.startsWith(QStringLiteral("错误:")))
        return sendText(res, 200, reply);
    send(res, 200, sealedGbk(reply));
}

} // namespace

tsql::ExecResult findByKeyword(CentralServer &central, const QString &Keyword)
{
    // The backslash is doubled first; done last, it would double those just put before % and _.
    // The keyword "5%" becomes "%5\%%", which finds a literal "5%" anywhere in the ID or the name.
    QString pattern = Keyword;
    pattern.replace(u'\\', QLatin1String("\\\\"))
        .replace(u'%', QLatin1String("\\%"))
        .replace(u'_', QLatin1String("\\_"));
    pattern = u'%' + pattern + u'%';
    tsql::ExecResult r;
    central.withEngine([&](tsql::Engine &e) {
        r = e.execNative(QStringLiteral("SELECT ID,NC,BZ,XB,CSDate,Guo,Seng,Shi,QuXan,0 AS JGSJ FROM ZkUsers "
                                        "WHERE CAST(ID AS TEXT) LIKE ?1 ESCAPE '\\' OR NC LIKE ?1 ESCAPE '\\' "
                                        "ORDER BY ID"),
                         {pattern});
    });
    return r;
}

void addAgeAndPlace(tsql::ExecResult &r)
{
    // A failed or empty result is passed through unchanged, without the two columns.
    if (!r.ok || r.sets.isEmpty())
        return;
    tsql::ResultSet &set = r.sets.first();
    auto col = [&set](const char *name) {
        for (int i = 0; i < set.columns.size(); ++i)
            if (set.columns.at(i).compare(QLatin1String(name), Qt::CaseInsensitive) == 0)
                return i;
        // A missing column is no error: the callers below test for -1 and leave its part out.
        return -1;
    };
    const int birth = col("CSDate");
    const int parts[] = {col("Guo"), col("Seng"), col("Shi"), col("QuXan")};
    const int year = Clock::now().date().year();
    // The heads are added in the order in which the loop adds the cells, age and then place, so
    // the two must be changed together.
    set.columns << QStringLiteral("NN") << QStringLiteral("DZ");
    for (QVariantList &row : set.rows) {
        const qint64 born = birth < 0 ? 0 : row.value(birth).toLongLong();
        // CSDate is read as a yyyymmdd number: 19900512 / 10000 gives 1990, so in 2024 the age is
        // 34. Only the years count, not whether the birthday has passed. A missing or zero date
        // gives an empty age.
        row << (born > 0 ? QString::number(year - int(born / 10000)) : QString());
        QStringList place;
        // Blank parts are left out, so the joined place has no doubled spaces.
        for (int p : parts)
            if (p >= 0 && !row.value(p).toString().trimmed().isEmpty())
                place << row.value(p).toString().trimmed();
        row << place.join(u' ');
    }
}

// False leaves res untouched for words that are not handled here.
bool handle(CentralServer &central, qint64 account, const FieldList &fields, httplib::Response &res, const QString &lx)
{
    auto is = [&lx](const char *w) { return lx.compare(QLatin1String(w), Qt::CaseInsensitive) == 0; };
    if (is("MakeQun"))
        return makeGroup(central, account, fields, res), true;
    if (is("AddFrend"))
        return follow(central, account, fields, res), true;
    return false;
}

} // namespace SocialWords
