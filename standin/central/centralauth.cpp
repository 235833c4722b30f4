#include "central/centralauth.h"

#include "central/centralauthwords.h"
#include "central/messengerschema.h"
#include "central/photowords.h"
#include "central/sharedfiles.h"
#include "centralserver.h"
#include "httpcommon.h"
#include "tsqlengine.h"
#include "tsqllexer.h"
#include "zknetconst.h"

#include <QDebug>
#include <QFile>
#include <QHash>
#include <QRegularExpression>
#include <algorithm>
#include <functional>
#include <mutex>

namespace CentralAuth {

namespace {

// ---- The rules: checked after a shape matched, against the database ----

// What a matched statement names: its placeholders' values by name.
struct Match {
    CentralServer &central;
    qint64 me = 0;
    QHash<QString, QString> values;
    qint64 n(const char *name) const { return values.value(QLatin1String(name)).toLongLong(); }
    QList<qint64> list(const char *name) const
    {
        QList<qint64> out;
        for (const QString &v : values.value(QLatin1String(name)).split(u',', Qt::SkipEmptyParts))
            out << v.toLongLong();
        return out;
    }
};

using Rule = bool (*)(const Match &m, QString *why);

QVariant firstValue(CentralServer &central, const QString &sql, const QVariantList &args)
{
    return central.firstRow(sql, args).value(0);
}

bool refuse(QString *why, const char *text)
{
    *why = QString::fromUtf8(text);
    return false;
}

// A write of the caller's row. One that is not there is no one's: the write may go on only when
// it then touches nothing at all (no rows hanging on it either). A read of such a row is refused.
bool rowOf(const Match &m, const QString &sql, qint64 id, const char *hanging = nullptr)
{
    const QVariantList row = m.central.firstRow(sql, {id});
    if (!row.isEmpty())
        return !row.value(0).isNull() && row.value(0).toLongLong() == m.me;
    return !hanging || firstValue(m.central, QString::fromLatin1(hanging), {id}).isNull();
}

// A password digest given in a statement is checked under the lockout of UserCheck, and the
// caller's session may fail only so often a minute.
bool passwordProof(const Match &m, qint64 account, const QString &digest, QString *why, bool *matches = nullptr)
{
    const LoginRules::Verdict v = m.central.checkPassword(account, digest, QStringLiteral("#%1").arg(m.me));
    if (matches)
        *matches = v == LoginRules::Accepted;
    if (v != LoginRules::Locked)
        return true;
    *why = CentralServer::lockedText();
    return false;
}

int role(const Match &m, qint64 group)
{
    return SharedFiles::roleInGroup(m.central, m.me, group);
}

// A member of group "g".
bool member(const Match &m, QString *why)
{
    return role(m, m.n("g")) > 0 || refuse(why, "不是该群的成员");
}
// A manager (administrator or owner) of group "g".
bool manager(const Match &m, QString *why)
{
    return role(m, m.n("g")) >= 2 || refuse(why, "不是该群的管理员");
}
// Feed post "post" is the caller's.
bool ownPost(const Match &m, QString *why)
{
    return rowOf(m, QStringLiteral("SELECT UID FROM MSGDongTai WHERE ID=?1"), m.n("post"),
                 "SELECT 1 FROM MsgDTPL WHERE PID=?1") ||
           refuse(why, "只能删除自己的动态");
}
// The owner of feed post "p" has not blocked the caller (nor is that unreadable).
bool postOwnerHears(const Match &m, QString *why)
{
    int blocked = -1;
    m.central.withEngine([&](tsql::Engine &e) {
        const tsql::ExecResult r = e.execNative(QStringLiteral("SELECT UID FROM MSGDongTai WHERE ID=?1"), {m.n("p")});
        if (r.ok)
            blocked = MessengerSchema::anyBlocks(
                e, {r.sets.isEmpty() ? 0 : r.sets.first().rows.value(0).value(0).toLongLong()}, m.me);
    });
    if (blocked == 0)
        return true;
    *why = CentralAuthWords::blockedLikeText();
    return false;
}
// Album comment thread "c": its first line is the caller's.
bool ownAlbumComment(const Match &m, QString *why)
{
    return rowOf(m, QStringLiteral("SELECT UID FROM MSGXCPL WHERE ID=?1"), m.n("c"),
                 "SELECT 1 FROM MSGXCPL WHERE PID=?1") ||
           refuse(why, "只能删除自己的评论");
}
// Photo "photo": the album's owner or its uploader; a group album's managers too.
bool ownPhoto(const Match &m, QString *why)
{
    const QVariantList row =
        m.central.firstRow(QStringLiteral("SELECT UID,DID,FLX FROM main.MSGPhotos WHERE ID=?1"), {m.n("photo")});
    if (row.isEmpty())
        return true; // one table, one row: nothing is touched
    const QString flx = row.value(2).toString();
    const bool ok =
        row.value(0).toLongLong() == m.me ||
        (flx.compare(QLatin1String("GRPhoto"), Qt::CaseInsensitive) == 0 && row.value(1).toLongLong() == m.me) ||
        (flx.compare(QLatin1String("GXPhoto"), Qt::CaseInsensitive) == 0 && role(m, row.value(1).toLongLong()) >= 2);
    return ok || refuse(why, "只能更改自己的照片");
}
// File "file": a disk file of the caller's, or a group file the caller may see.
bool seeFile(const Match &m, QString *why)
{
    const QVariantList row =
        m.central.firstRow(QStringLiteral("SELECT DID,FLX FROM MSGFile WHERE ID=?1"), {m.n("file")});
    if (row.isEmpty())
        return true; // a count of a file that is not there: nothing is touched
    const bool ok = row.value(1).toString().compare(QLatin1String("GXFILE"), Qt::CaseInsensitive) == 0
                        ? role(m, row.value(0).toLongLong()) > 0
                        : row.value(0).toLongLong() == m.me;
    return ok || refuse(why, "没有权限");
}
// The comments of photo "photo": for whoever may see the photo.
bool seePhoto(const Match &m, QString *why)
{
    return PhotoWords::maySee(m.central, m.me, m.n("photo")) || refuse(why, "没有权限");
}
// Message "msg": its sender or receiver, or a member of its group.
bool messageParty(const Match &m, QString *why)
{
    const QVariantList row = m.central.firstRow(
        QStringLiteral("SELECT FYID,CKID,COALESCE(ToID,0),XXLB,COALESCE(ZQID,0) FROM MSGTable WHERE ID=?1"),
        {m.n("msg")});
    if (row.isEmpty())
        return refuse(why, "没有权限");
    bool ok =
        row.value(0).toLongLong() == m.me || row.value(1).toLongLong() == m.me || row.value(2).toLongLong() == m.me;
    if (!ok && row.value(3).toInt() != 0)
        ok = role(m, row.value(4).toLongLong() > 0 ? row.value(4).toLongLong() : row.value(1).toLongLong()) > 0;
    return ok || refuse(why, "没有权限");
}
// Friend group "grp" (ZkGroup) is the caller's.
bool ownFriendGroup(const Match &m, QString *why)
{
    return rowOf(m, QStringLiteral("SELECT COALESCE(UID,UseID) FROM ZkGroup WHERE ID=?1"), m.n("grp")) ||
           refuse(why, "没有权限");
}
// Group category "grp" (ZkCroGp) is the caller's.
bool ownGroupCategory(const Match &m, QString *why)
{
    return rowOf(m, QStringLiteral("SELECT UID FROM ZkCroGp WHERE ID=?1"), m.n("grp")) || refuse(why, "没有权限");
}
// Sub-group "sub": its maker, or a manager of its group.
bool ownSubGroup(const Match &m, QString *why)
{
    const QVariantList row =
        m.central.firstRow(QStringLiteral("SELECT UID,CID FROM ZkChildMain WHERE ID=?1"), {m.n("sub")});
    const bool ok =
        row.isEmpty()
            ? firstValue(m.central, QStringLiteral("SELECT 1 FROM ZkChildMenber WHERE CGID=?1"), {m.n("sub")}).isNull()
            : row.value(0).toLongLong() == m.me || role(m, row.value(1).toLongLong()) >= 2;
    return ok || refuse(why, "没有权限");
}
// A member of the group of sub-group "sub".
bool subGroupMember(const Match &m, QString *why)
{
    const QVariant group =
        firstValue(m.central, QStringLiteral("SELECT CID FROM ZkChildMain WHERE ID=?1"), {m.n("sub")});
    return (!group.isNull() && SharedFiles::roleInGroup(m.central, m.me, group.toLongLong()) > 0) ||
           refuse(why, "不是该群的成员");
}
// The shop "shop" is the one the caller administers (its bound account).
bool shopAdmin(const Match &m, QString *why)
{
    const QVariant admin =
        firstValue(m.central, QStringLiteral("SELECT MUID FROM ZkQbServer WHERE QbID=?1"), {m.n("shop")});
    return (!admin.isNull() && admin.toLongLong() == m.me) || refuse(why, "只有本店的管理员可以更改");
}
// The shop "shop" is the caller's (bound to it, staff or administrator).
bool shopMember(const Match &m, QString *why)
{
    const QVariant bound = firstValue(m.central, QStringLiteral("SELECT LinkQbID FROM ZkUsers WHERE ID=?1"), {m.me});
    return (!bound.isNull() && bound.toLongLong() == m.n("shop") && m.n("shop") > 0) || shopAdmin(m, why) ||
           refuse(why, "不是本店的帐号");
}
// The caller's own account, and "old" is its password digest now.
bool oldPassword(const Match &m, QString *why)
{
    bool matches = false;
    if (!passwordProof(m, m.me, m.values.value(QStringLiteral("old")), why, &matches))
        return false;
    return matches || refuse(why, "旧密码错误");
}
// An authoriser's account and digest: counted as a login of that account, so it answers nothing
// while the account is locked.
bool authoriser(const Match &m, QString *why)
{
    return passwordProof(m, m.n("who"), m.values.value(QStringLiteral("proof")), why);
}
// The administrator's proof that publishes a client version, under the same lockout. The
// account is fixed in the shape: no other account's password publishes one.
bool administratorProof(const Match &m, QString *why)
{
    constexpr qint64 administrator = 10000;
    return passwordProof(m, administrator, m.values.value(QStringLiteral("proof")), why);
}
// A client kind's first version: only the business client adds its own row.
bool ownClientKind(const Match &m, QString *why)
{
    return m.values.value(QStringLiteral("key")) == ClientProductKey || refuse(why, "没有权限");
}
// The order "order" was made for the caller.
bool ownOrder(const Match &m, QString *why)
{
    const QVariant owner = firstValue(m.central, QStringLiteral("SELECT UID FROM ZkOrder WHERE OrderID=?1"),
                                      {m.values.value(QStringLiteral("order"))});
    return (!owner.isNull() && owner.toLongLong() == m.me) || refuse(why, "没有权限");
}

bool paramUpdate(const Match &m, QString *why);

// ---- The shapes ----
//
// Tokens as the engine's lexer reads them; [X], dbo.X and X are alike, keywords and names in any
// case. Placeholders: %n number, %s string, %l list of numbers, %v an @variable, %me the caller's own
// account (a number); a name after a colon (%n:post) hands the value to the rule, and the values of one name
// must be equal. %( a %| b %) one of several, %( ... %)? optional, %( ... %)* repeated.
struct Shape {
    const char *text;
    Rule rule = nullptr;
    bool open = false; // also without a session (public lists)
};

// The disk list's filter: a name, and what was received or sent.
#define DISK_FILTER "%( AND SHowFName LIKE %s %)? %( AND UID<>DID %| AND UID=DID %)?"
// The feed lists' conditions: the region's, mutual friends, followed, followers, one author's.
#define FEED_WHERE                                                                                                     \
    "%( (UID IN (SELECT ID FROM ZkUsers WHERE Guo+Seng+Shi=(SELECT Guo+Seng+Shi FROM ZkUsers WHERE ID=%me))) "         \
    "%| UID IN (SELECT FrdID FROM ZkFrnds WHERE UseID=%me) AND UID IN (SELECT UseID FROM ZkFrnds WHERE FrdID=%me) "    \
    "AND UID<>%me %| UID IN (SELECT FrdID FROM ZkFrnds WHERE UseID=%me) AND UID<>%me "                                 \
    "%| UID IN (SELECT UseID FROM ZkFrnds WHERE FrdID=%me) AND UID<>%me %| UID=%n %)"
#define POST_COLUMNS "ID,PID,UID,UMC,PLText,DATEDIFF(minute,MKRQ,GETDATE()) MKRQ,PicNum FROM MSGDongTai"
// The rows FastFindFrend adds to a search of files and photos: the ones the caller may see.
#define FILE_SCOPE                                                                                                     \
    "((FLX='YUNCUN' AND DID=%me) OR (FLX='GXFILE' AND DID IN (SELECT CrdID FROM ZkCrods WHERE UseID=%me)))"
#define PHOTO_SCOPE                                                                                                    \
    "((FLX='GRPhoto' AND (COALESCE(IsHide,0)=0 OR DID=%me OR UID=%me)) OR (FLX='GXPhoto' AND DID IN (SELECT CrdID "    \
    "FROM ZkCrods WHERE UseID=%me) AND (COALESCE(IsHide,0)=0 OR UID=%me)))"
#define PAGE_HEAD "SELECT TOP %n * FROM (SELECT TOP %n ROW_NUMBER() OVER (ORDER BY MKRQ DESC) AS MMTMP_ID,"

const Shape kShapes[] = {
    // ---- The business client (SQLForm.aspx) ----
    {"SELECT BDZTAndZYID,ID FROM ZkUsers WHERE LinkQbID=%n:shop", shopMember},
    {"SELECT TOP 300 BGDT,LX,JE,CASE WHEN LX='短信' AND JE>0 THEN '短信充值' ELSE '发送短信' END AS BZ FROM Qb_CZXF "
     "WHERE QbID=%n:shop ORDER BY DT DESC",
     shopMember},
    {"SELECT SUM(JE) JE FROM Qb_CZXF WHERE QbID=%n:shop AND LX='短信'", shopMember},
    {"SELECT QbBBMannage FROM ZkQbServer WHERE QbID=%n:shop", shopMember},
    {"UPDATE ZkQbServer SET QbBBMannage=%s WHERE QbID=%n:shop", shopAdmin},
    {"UPDATE ZkQbServer SET QbDWMC=%s,QbDWFZR=%s,QbLXDH=%s,QbDWDZ=%s WHERE QbID=%n:shop", shopAdmin},
    {"UPDATE ZkUsers SET LinkQbID=0 WHERE LinkQbID=(SELECT MUID FROM ZkQbServer WHERE QbID=%n:shop) AND ID<>LinkQbID",
     shopAdmin},
    {"SELECT FKOK FROM ZkOrder WHERE OrderID=%s:order", ownOrder},
    {"SELECT ID,NameJC FROM XZQuYu WHERE PID=%n ORDER BY Sort", nullptr, true},
    {"SELECT Ver FROM SoftVer WHERE QbBS=%s"},
    {"IF NOT EXISTS(SELECT * FROM SoftVer WHERE QbBS=%s:key) INSERT SoftVer(QbBS,Ver) VALUES(%s:key,%s)",
     ownClientKind},
    // An authoriser's account and password digest; the messenger's version setting by the
    // administrator's proof (its account is fixed).
    {"SELECT LinkQbID,QbZYID FROM ZkUsers WHERE ID=%n:who AND MM=%s:proof", authoriser},
    {"IF EXISTS(SELECT * FROM ZkUsers WHERE ID=10000 AND MM=%s:proof) UPDATE SoftVer SET Ver=%s WHERE QbBS=%s",
     administratorProof},
    // Both clients' password change: one's own, with the old password's digest.
    {"UPDATE ZkUsers SET MM=%s WHERE ID=%me AND MM=%s:old", oldPassword},

    // ---- Profiles and settings ----
    {"SELECT NC,BZ FROM ZkUsers WHERE ID=%n"},
    {"SELECT BZ FROM ZkUsers WHERE ID=%n"},
    {"SELECT NC FROM ZkUsers WHERE ID=%n"},
    {"SELECT BZ,GETLineZT(ID) IsOnLine FROM ZkUsers WHERE ID=%n"},
    {"SELECT CSDate,XB,Seng,Shi FROM ZkUsers WHERE ID=%n"},
    {"SELECT MySendstyle FROM ZkUsers WHERE ID=%n"},
    {"SELECT CSDate,INDate,XB,Seng,Shi,DHHM,GRNetAdress,Company,SuoSuXY,JinYinXM,XinQuAH,GeRenSM FROM ZkUsers "
     "WHERE ID=%n"},
    {"SELECT JinYinXM,XinQuAH,GeRenSM,NC,XM,EnName,XB,CSDate,XueXing,SuoSuXY,ZhiYie,ZhiWu,XueLi,QingGan,XueXiao,DHHM,"
     "PHID,GRNetAdress,Email,Company,Adress,SuoZaiDi,GuXiang,YouBian FROM ZkUsers WHERE ID=%n"},
    {"SELECT BindEmail,HideFW,GZJCHY FROM ZkUsers WHERE ID=%me"},
    {"SELECT QunMenBerS FROM ZkUsers WHERE ID=%me"},
    {"UPDATE ZkUsers SET MySendstyle=%s WHERE ID=%me"},
    {"UPDATE ZkUsers SET BZ=%s WHERE ID=%me"},
    {"UPDATE ZkUsers SET BindEmail=%s WHERE ID=%me"},
    {"UPDATE ZkUsers SET HideFW=%n WHERE ID=%me"},
    {"UPDATE ZkUsers SET GZJCHY=%n WHERE ID=%me"},
    // The profile and group-space editors: their columns only, as parameters (see paramUpdate).
    {"EXEC sp_executesql %s:stmt , %s:decl %( , %s %)*", paramUpdate},
    {"GETLineZT %n"},
    {"SELECT A=GETDATETOSECOND(GETDATE())"},
    {"SELECT ID FROM SpacePhotos WHERE UID=%me AND FLX='GRPIFU'"},
    {"SELECT ID,XH FROM SpacePhotos WHERE UID=0 AND FLX='GRPIFU' ORDER BY XH DESC"},
    {"SELECT TOP 40 ID,XH FROM SpacePhotos WHERE UID=%n AND FLX=%s ORDER BY XH"},

    // ---- Friends, follows, blacklist, reports ----
    {"SELECT COUNT(*) N FROM ZkFrnds WHERE UseID=%me AND FrdID=%n"},
    {"SELECT (SELECT COUNT(*) FROM ZkFrnds WHERE UseID=%me AND FrdID<>%me) GZ,(SELECT COUNT(*) FROM ZkFrnds WHERE "
     "FrdID=%me AND UseID<>%me) FS,(SELECT SUM(FWCS) FROM ZkFangKe WHERE UseID=%me) FK"},
    {"SELECT TOP 15 ID,NC FROM ZkUsers WHERE ID IN (SELECT FrdID FROM ZkFrnds WHERE UseID=%me UNION ALL SELECT UseID "
     "FROM ZkFrnds WHERE FrdID=%me) AND ID<>%me AND (ID LIKE %s OR NC LIKE %s)"},
    {"EXEC GuanZhuPeople %me,%n"},
    {"DELETE ZkFrnds WHERE UseID=%me AND FrdID=%n"},
    {"UPDATE ZkFrnds SET BZName=%s WHERE UseID=%me AND FrdID=%n"},
    {"IF NOT EXISTS(SELECT * FROM ZkGroup WHERE UseID=%me AND GName=%s:name) INSERT ZkGroup(UseID,GName) "
     "VALUES(%me,%s:name)"},
    {"SELECT GName FROM ZkGroup WHERE UID=%me"},
    {"UPDATE ZkGroup SET GName=%s WHERE ID=%n:grp", ownFriendGroup},
    {"DELETE ZkGroup WHERE ID=%n:grp", ownFriendGroup},
    {"UPDATE ZkCroGp SET GName=%s WHERE ID=%n:grp", ownGroupCategory},
    {"DELETE ZkCroGp WHERE ID=%n:grp", ownGroupCategory},
    {"SELECT ID,NC,XB,Seng,Shi,QuXan,CSDate,BZ FROM ZkUsers WHERE ID IN (SELECT FrdID FROM ZkBlack WHERE UseID=%me)"},
    {"DELETE ZkBlack WHERE UseID=%me AND FrdID=%n"},
    {"DELETE ZkBlack WHERE UseID=%me AND FrdID=%n:who;EXEC GuanZhuPeople %me,%n:who"},
    {"IF NOT EXISTS(SELECT * FROM ZkBlack WHERE UseID=%me AND FrdID=%n:who) INSERT ZkBlack(UseID,FrdID) "
     "VALUES(%me,%n:who);DELETE ZkFrnds WHERE (UseID=%me AND FrdID=%n:who) OR (UseID=%n:who AND FrdID=%me)"},
    {"INSERT ZkJuBao(UseID,JuBaoID,JuBaoTxt,LX) VALUES(%n,%me,%s,%( 'GeRen' %| 'Qun' %))"},

    // ---- Groups and sub-groups ----
    {"SELECT CName FROM ZkCrowd WHERE ID=%n"},
    {"SELECT CName,BZ FROM ZkCrowd WHERE ID=%n"},
    {"SELECT CName NC,BZ FROM ZkCrowd WHERE ID=%n"},
    {"SELECT QunGM,QunLB FROM ZkCrowd WHERE ID=%n"},
    {"SELECT QunGM,QunLB,CName FROM ZkCrowd WHERE ID=%n"},
    {"SELECT BZ,QunGM,QunLB FROM ZkCrowd WHERE ID=%n"},
    {"SELECT BZ,QunGM,(SELECT COUNT(*) FROM ZkCrods WHERE CrdID=%n:g) QCYSum,QunNetAdress,DengJI,MainID,(SELECT NC "
     "FROM ZkUsers WHERE ID=MainID) NC,JianJie,QunLB,QunDiDian,Company,DHHM,SuoSuXY,MKDate FROM ZkCrowd WHERE ID=%n:g"},
    {"SELECT TOP 1 ID,CName,(SELECT COUNT(*) FROM ZkCrods WHERE UseID=%n:u) GS FROM ZkCrowd WHERE MainID=%n:u ORDER "
     "BY MKDATE DESC"},
    {"SELECT CrdID,B.CName,B.BZ,IsMange FROM ZkCrods A LEFT JOIN ZkCrowd B ON A.CrdID=B.ID WHERE UseID=%n ORDER BY "
     "IsMange DESC,RQ DESC"},
    {"SELECT TOP 6 UseID,IsMange,ISNULL(BZName,B.NC) NC FROM ZkCrods A LEFT JOIN ZkUsers B ON A.UseID=B.ID WHERE "
     "CrdID=%n:g ORDER BY IsMange DESC,RQ",
     member},
    {"SELECT UseID FrdID,ISNULL(BZName,NC) BZName,BZ,IsMange FROM ZkCrods A INNER JOIN ZkUsers B ON A.UseID=B.ID "
     "WHERE CrdID=%n:g ORDER BY IsMange DESC,RQ",
     member},
    {"SELECT ISNULL(BZName,NC) BZName,BZ FROM ZkCrods A INNER JOIN ZkUsers B ON A.UseID=B.ID WHERE CrdID=%n:g AND "
     "UseID=%n",
     member},
    {"SELECT COUNT(*) N FROM ZkCrods WHERE UseID=%me AND CrdID=%n"},
    {"SELECT IsMange FROM ZkCrods WHERE CrdID=%n AND UseID=%me"},
    {"UPDATE ZkCrods SET BZQun=%s WHERE CrdID=%n AND UseID=%me"},
    // A member's name in the group: one's own, or anyone's by a manager.
    {"UPDATE ZkCrods SET BZName=%s WHERE CrdID=%n:g AND UseID=%me", member},
    {"UPDATE ZkCrods SET BZName=%s WHERE CrdID=%n:g AND UseID=%n", manager},
    {"DELETE ZkCrods WHERE UseID=%me AND CrdID=%n AND IsMange<>2"},
    {"SELECT ID,MC,UID,CID,LX,GetQunBZMC(CID,UID) MakeMC FROM ZkChildMain WHERE CID=%n:g AND (ID IN (SELECT CGID "
     "FROM ZkChildMenber WHERE UID=%me) OR UID=%me)",
     member},
    {"SELECT COUNT(*) N FROM ZkChildMain WHERE UID=%me AND CID=%n AND LX=0"},
    {"INSERT ZkChildMain(CID,UID,MC,LX) VALUES(%n:g,%me,%s,0) SELECT @@identity", member},
    {"DELETE ZkChildMain WHERE ID=%n:sub;DELETE ZkChildMenber WHERE CGID=%n:sub", ownSubGroup},
    {"SELECT MC+'('+GetQunBZMC(CID,UID)+')' ZQMC FROM ZkChildMain WHERE ID=%n:sub", subGroupMember},
    {"SELECT MC,GetQunBZMC(CID,UID) MakeMC FROM ZkChildMain WHERE ID=%n:sub", subGroupMember},

    // ---- Messages ----
    {"SELECT MSG FROM MSGTable WHERE ID=%n:msg", messageParty},

    // ---- The feed ----
    {"SELECT TOP %n " POST_COLUMNS " %( WHERE %( ID<%n %| " FEED_WHERE " %| (" FEED_WHERE ") AND (ID<%n) %) %)? "
     "ORDER BY ID DESC"},
    {"SELECT " POST_COLUMNS " WHERE ID=%n"},
    {"SELECT PLText,PicNum FROM MSGDongTai WHERE ID=%n"},
    {"SELECT (SELECT COUNT(*) FROM MsgDTPL WHERE PID=%n:p AND LX='赞') A, (SELECT COUNT(*) FROM MsgDTPL WHERE "
     "PID=%n:p AND LX='评') B,(SELECT COUNT(*) FROM MSGDongTai WHERE PID=%n:p) C"},
    {"SELECT ID,UID,HFID,UMC,HFMC,LX,PLTxt FROM MsgDTPL WHERE PID=%n AND LX='评' ORDER BY DT"},
    {"SELECT ID FROM MSGDTPhotos WHERE DTID=%n ORDER BY ID"},
    {"SELECT TOP 1 B.ID ID,PLText FROM MSGDongTai A LEFT JOIN MSGDTPhotos B ON B.DTID=A.ID WHERE A.UID=%n ORDER BY "
     "MKRQ DESC"},
    {"IF NOT EXISTS(SELECT * FROM MsgDTPL WHERE PID=%n:p AND UID=%me AND LX='赞') INSERT MsgDTPL(PID,UID,LX) "
     "VALUES(%n:p,%me,'赞')",
     postOwnerHears},
    {"DELETE MSGDongTai WHERE ID=%n:post;DELETE MsgDTPL WHERE PID=%n:post", ownPost},

    // ---- Albums and their comments ----
    {"SELECT COUNT(*) FROM MSGPhotos WHERE FLX='GRPhoto' AND DID=%n"},
    {"SELECT TOP 1 ID,ACap FROM MSGPhotos WHERE DID=%n AND FLX='GRPhoto' ORDER BY MKRQ DESC"},
    {PAGE_HEAD "A.ID,UID,B.NC,ACap,CONVERT(varchar,MKRQ,120) MKRQ,FSize,DownNum,A.IsHide FROM MSGPhotos A INNER JOIN "
               "ZkUsers B ON A.UID=B.ID WHERE FLX='GRPhoto' AND DID=%n) X WHERE MMTMP_ID>%n"},
    {"SELECT COUNT(*) FROM MSGPhotos WHERE FLX='GXPhoto' AND DID=%n:g %( AND ACap=%s %)?", member},
    {PAGE_HEAD "A.ID,UID,B.NC,ACap,CONVERT(varchar,MKRQ,120) MKRQ,FSize,DownNum FROM MSGPhotos A INNER JOIN ZkUsers B "
               "ON A.UID=B.ID WHERE FLX='GXPhoto' AND DID=%n:g %( AND ACap=%s %)? ) X WHERE MMTMP_ID>%n",
     member},
    {"SELECT TOP 100 ACap FROM MSGPhotos WHERE (DID=%n AND ACap LIKE %s) AND " PHOTO_SCOPE " ORDER BY MKRQ DESC"},
    {"UPDATE MSGPhotos SET IsHide=%( 0 %| 1 %) WHERE ID=%n:photo", ownPhoto},
    {"SELECT TOP %n ID,PID,XH,UID,XCID,UMC,PLText FROM MSGXCPL WHERE XCID=%n:photo ORDER BY PID DESC,XH", seePhoto},
    {"SELECT TOP %n ID,PID,XH,UID,XCID,UMC,PLText FROM MSGXCPL WHERE XCID=%n:photo AND ((PID=%n:p AND XH>%n) OR "
     "(PID<%n:p)) ORDER BY PID DESC,XH",
     seePhoto},
    {"DELETE MSGXCPL WHERE ID=%n:c OR PID=%n:c", ownAlbumComment},
    {"DELETE MSGXCPL WHERE ID=%n AND UID=%me"},

    // ---- The cloud disk and group files ----
    {"SELECT COUNT(*) FROM MSGFile WHERE FLX='YUNCUN' AND DID=%me " DISK_FILTER},
    {PAGE_HEAD "ID,UID,GetNCFromMID(MID,UID) NC,SHowFName,CONVERT(varchar,MKRQ,120) MKRQ,FSize,DownNum,ACap FROM "
               "MSGFile WHERE FLX='YUNCUN' AND DID=%me " DISK_FILTER ") X WHERE MMTMP_ID>%n"},
    {"SELECT SUM(FSize) FROM MSGFile WHERE FLX='YUNCUN' AND DID=%me"},
    {"SELECT TOP 100 SHowFName FROM MSGFile WHERE (DID=%me AND FLX='YUNCUN' AND (SHowFName LIKE %s OR ACap LIKE %s)) "
     "AND " FILE_SCOPE " ORDER BY MKRQ DESC"},
    {"SELECT COUNT(*) FROM MSGFile WHERE FLX='GXFILE' AND DID=%n:g %( AND SHowFName LIKE %s %)?", member},
    {PAGE_HEAD "A.ID,UID,B.NC,SHowFName,CONVERT(varchar,MKRQ,120) MKRQ,FSize,DownNum FROM MSGFile A INNER JOIN "
               "ZkUsers B ON A.UID=B.ID WHERE FLX='GXFILE' AND DID=%n:g %( AND SHowFName LIKE %s %)? ) X WHERE "
               "MMTMP_ID>%n",
     member},
    {"SELECT TOP 100 SHowFName FROM MSGFile WHERE (DID=%n:g AND FLX='GXFILE' AND (SHowFName LIKE %s OR ACap LIKE "
     "%s)) AND " FILE_SCOPE " ORDER BY MKRQ DESC",
     member},
    {"UPDATE MSGFile SET DownNum=DownNum+1 WHERE ID=%n:file", seeFile},

    // ---- People pickers (FastFindFrend) ----
    {"SELECT TOP 100 ID,NC FROM ZkUsers WHERE ID LIKE %s OR NC LIKE %s"},
    {"SELECT TOP 100 ID,NC FROM ZkUsers WHERE (ID LIKE %s OR NC LIKE %s) AND ID NOT IN (SELECT UseID FROM ZkCrods "
     "WHERE CrdID=%n)"},
};

#undef DISK_FILTER
#undef FEED_WHERE
#undef POST_COLUMNS
#undef PAGE_HEAD
#undef FILE_SCOPE
#undef PHOTO_SCOPE

// The parts of a search condition (FindFrend, FindAhotherQun), joined by AND.
const char *const kConditionAtoms[] = {
    "(CSDate/10000 BETWEEN %n AND %n)",
    "(CSDate/10000<%n)",
    "XB=%s",
    "Guo=%s",
    "Seng=%s",
    "Shi=%s",
    "QuXan=%s",
    "(ID LIKE %s OR NC LIKE %s OR Company LIKE %s)",
    "SuoSuXY LIKE %s",
};

// ---- Matching ----

struct Node {
    enum Kind { Tok, Num, Str, List, Var, Me, Group } kind = Tok;
    tsql::Token tok;
    QString name;
    QList<QList<Node>> alts;
    char rep = '1';
};
using Seq = QList<Node>;
using Tokens = QList<tsql::Token>;

// A comment outside strings and brackets. The clients send none, and a statement that carries one
// is not the text a shape was written from.
bool hasComment(const QString &sql)
{
    QChar close;
    for (qsizetype i = 0; i < sql.size(); ++i) {
        const QChar c = sql.at(i);
        if (!close.isNull()) {
            if (c == close)
                close = QChar();
            continue;
        }
        if (c == u'\'' || c == u'"')
            close = c;
        else if (c == u'[')
            close = u']';
        else if (i + 1 < sql.size() && ((c == u'-' && sql.at(i + 1) == u'-') || (c == u'/' && sql.at(i + 1) == u'*')))
            return true;
    }
    return false;
}

// A statement's tokens: [X] read as X, dbo. dropped, no end mark, no closing semicolons.
bool normalise(const QString &sql, Tokens &out)
{
    QString error;
    Tokens t;
    out.clear();
    if (hasComment(sql) || !tsql::tokenize(sql, &t, &error))
        return false;
    out.reserve(t.size());
    for (qsizetype i = 0; i < t.size(); ++i) {
        tsql::Token k = t.at(i);
        if (k.kind == tsql::Token::End)
            break;
        if (k.kind == tsql::Token::QuotedIdent)
            k.kind = tsql::Token::Ident;
        if (k.kind == tsql::Token::Ident && k.text.compare(QLatin1String("dbo"), Qt::CaseInsensitive) == 0 &&
            i + 1 < t.size() && t.at(i + 1).isOp(".")) {
            ++i;
            continue;
        }
        out << k;
    }
    while (!out.isEmpty() && out.last().isOp(";"))
        out.removeLast();
    return true;
}

// Shape text to nodes: the metas become words the lexer keeps whole.
Seq compile(const QByteArray &text)
{
    static const QRegularExpression metas(QStringLiteral("%(n|s|l|v|me)(?::(\\w+))?|%\\(|%\\||%\\)([?*]?)"));
    const QString src = QString::fromUtf8(text);
    QString out;
    qsizetype at = 0;
    for (auto it = metas.globalMatch(src); it.hasNext();) {
        const QRegularExpressionMatch m = it.next();
        out += src.mid(at, m.capturedStart() - at);
        at = m.capturedEnd();
        const QString all = m.captured(0);
        if (all == QLatin1String("%("))
            out += QLatin1String(" __GB ");
        else if (all == QLatin1String("%|"))
            out += QLatin1String(" __GA ");
        else if (all.startsWith(QLatin1String("%)")))
            out += m.captured(3) == QLatin1String("?")   ? QLatin1String(" __GEO ")
                   : m.captured(3) == QLatin1String("*") ? QLatin1String(" __GER ")
                                                         : QLatin1String(" __GE ");
        else
            out += QStringLiteral(" __P%1_%2 ").arg(m.captured(1), m.captured(2));
    }
    out += src.mid(at);
    Tokens t;
    if (!normalise(out, t))
        qFatal("central shape does not read: %s", text.constData());
    // Nested groups by a stack of open sequences.
    QList<Node> stack;
    stack << Node{Node::Group, {}, {}, {Seq()}, '1'};
    for (const tsql::Token &k : t) {
        const QString w = k.kind == tsql::Token::Ident ? k.text : QString();
        if (w == QLatin1String("__GB")) {
            stack << Node{Node::Group, {}, {}, {Seq()}, '1'};
        } else if (w == QLatin1String("__GA")) {
            stack.last().alts << Seq();
        } else if (w.startsWith(QLatin1String("__GE"))) {
            Node g = stack.takeLast();
            g.rep = w == QLatin1String("__GEO") ? '?' : w == QLatin1String("__GER") ? '*' : '1';
            stack.last().alts.last() << g;
        } else if (w.startsWith(QLatin1String("__P"))) {
            Node p;
            const QString kind = w.mid(3).section(u'_', 0, 0);
            p.name = w.mid(3).section(u'_', 1);
            p.kind = kind == QLatin1String("n")   ? Node::Num
                     : kind == QLatin1String("s") ? Node::Str
                     : kind == QLatin1String("l") ? Node::List
                     : kind == QLatin1String("v") ? Node::Var
                                                  : Node::Me;
            stack.last().alts.last() << p;
        } else {
            Node n;
            n.tok = k;
            stack.last().alts.last() << n;
        }
    }
    if (stack.size() != 1)
        qFatal("central shape has an open group: %s", text.constData());
    return stack.first().alts.first();
}

struct Matcher {
    const Tokens &t;
    qint64 me;
    QList<QPair<QString, QString>> caps;

    using Cont = std::function<bool(qsizetype)>;

    // A plain integer at j (a minus sign first too), as the rules read it; the index after it, -1
    // when none. "11.0" or "1e1" name the same row to the engine but not to a rule, so they are
    // no number here.
    qsizetype number(qsizetype j, QString *value) const
    {
        QString sign;
        if (j < t.size() && t.at(j).isOp("-")) {
            sign = QStringLiteral("-");
            ++j;
        }
        if (j >= t.size() || t.at(j).kind != tsql::Token::Number)
            return -1;
        const QString &digits = t.at(j).text;
        bool ok = false;
        const qint64 v = (sign + digits).toLongLong(&ok);
        if (!ok || std::any_of(digits.begin(), digits.end(), [](QChar c) { return c < u'0' || c > u'9'; }))
            return -1;
        *value = QString::number(v);
        return j + 1;
    }

    bool capture(const Node &n, const QString &value, qsizetype next, const Cont &cont)
    {
        if (n.name.isEmpty())
            return cont(next);
        caps << qMakePair(n.name, value);
        if (cont(next))
            return true;
        caps.removeLast();
        return false;
    }

    bool one(const Node &n, qsizetype j, const Cont &cont)
    {
        switch (n.kind) {
        case Node::Tok: {
            if (j >= t.size())
                return false;
            const tsql::Token &k = t.at(j);
            if (k.kind != n.tok.kind)
                return false;
            if (k.kind == tsql::Token::Ident ? k.text.compare(n.tok.text, Qt::CaseInsensitive) != 0
                                             : k.text != n.tok.text)
                return false;
            return cont(j + 1);
        }
        case Node::Num:
        case Node::Me: {
            QString v;
            const qsizetype next = number(j, &v);
            if (next < 0)
                return false;
            if (n.kind == Node::Me) {
                bool ok = false;
                if (v.toLongLong(&ok) != me || !ok || me <= 0)
                    return false;
            }
            return capture(n, v, next, cont);
        }
        case Node::Var:
            if (j >= t.size() || t.at(j).kind != tsql::Token::Variable)
                return false;
            return capture(n, t.at(j).text, j + 1, cont);
        case Node::Str:
            if (j >= t.size() || t.at(j).kind != tsql::Token::String)
                return false;
            return capture(n, t.at(j).text, j + 1, cont);
        case Node::List: {
            QStringList values;
            QString v;
            qsizetype next = number(j, &v);
            if (next < 0)
                return false;
            values << v;
            while (next < t.size() && t.at(next).isOp(",")) {
                const qsizetype after = number(next + 1, &v);
                if (after < 0)
                    break;
                values << v;
                next = after;
            }
            return capture(n, values.join(u','), next, cont);
        }
        case Node::Group:
            return group(n, j, cont);
        }
        return false;
    }

    bool alts(const Node &g, qsizetype j, const Cont &cont)
    {
        for (const Seq &s : g.alts)
            if (seq(s, 0, j, cont))
                return true;
        return false;
    }

    bool group(const Node &g, qsizetype j, const Cont &cont)
    {
        if (g.rep == '1')
            return alts(g, j, cont);
        if (g.rep == '?')
            return alts(g, j, cont) || cont(j);
        // Repeated: each round must take a token, so it ends.
        const Cont again = [&, j](qsizetype k) { return k > j && group(g, k, cont); };
        return alts(g, j, again) || cont(j);
    }

    bool seq(const Seq &s, qsizetype i, qsizetype j, const Cont &cont)
    {
        if (i == s.size())
            return cont(j);
        return one(s.at(i), j, [&](qsizetype k) { return seq(s, i + 1, k, cont); });
    }

    bool whole(const Seq &s)
    {
        caps.clear();
        return seq(s, 0, 0, [this](qsizetype k) {
            if (k != t.size())
                return false;
            // One name, one value.
            for (qsizetype a = 0; a < caps.size(); ++a)
                for (qsizetype b = a + 1; b < caps.size(); ++b)
                    if (caps.at(a).first == caps.at(b).first && caps.at(a).second != caps.at(b).second)
                        return false;
            return true;
        });
    }
};

struct Compiled {
    QList<Seq> shapes;
    // Shapes by their first word (upper case); those that open with a group or placeholder under "".
    QHash<QString, QList<int>> byFirst;
};

const Compiled &compiled()
{
    static const Compiled all = [] {
        Compiled c;
        for (const Shape &s : kShapes) {
            const Seq seq = compile(s.text);
            const QString first =
                !seq.isEmpty() && seq.first().kind == Node::Tok ? seq.first().tok.text.toUpper() : QString();
            c.byFirst[first] << int(c.shapes.size());
            c.shapes << seq;
        }
        return c;
    }();
    return all;
}

int find(const Tokens &t, qint64 account, QList<QPair<QString, QString>> *caps)
{
    if (t.isEmpty())
        return -1;
    const Compiled &c = compiled();
    Matcher m{t, account, {}};
    for (const QString &key : {t.first().text.toUpper(), QString()}) {
        const auto it = c.byFirst.constFind(key);
        if (it == c.byFirst.constEnd())
            continue;
        for (int i : *it)
            if (m.whole(c.shapes.at(i))) {
                if (caps)
                    *caps = m.caps;
                return i;
            }
    }
    return -1;
}

// The statement of the profile and group-space editors: "EXEC sp_executesql N'UPDATE <table> SET
// C=@C,... WHERE ID=<id>',N'@C varchar(n),...','value',...", only with the columns the editors
// save; one's own profile, or a group space by its managers.
bool paramUpdate(const Match &m, QString *why)
{
    static const char *const users[] = {
        "JinYinXM", "XinQuAH",  "GeRenSM", "XB",      "XueXing", "XueLi", "QingGan", "CSDate",      "NC",    "XM",
        "EnName",   "SuoSuXY",  "ZhiYie",  "ZhiWu",   "XueXiao", "DHHM",  "PHID",    "GRNetAdress", "Email", "Company",
        "Adress",   "SuoZaiDi", "GuXiang", "YouBian", "Guo",     "Seng",  "Shi",     "QuXan"};
    static const char *const crowd[] = {"QunNetAdress", "JianJie", "QunLB",   "QunDiDian",
                                        "Company",      "DHHM",    "SuoSuXY", "BZ"};
    auto sets = [](const auto &columns) {
        QStringList alts;
        for (const char *c : columns)
            alts << QStringLiteral("%1=@%1").arg(QLatin1String(c));
        const QString one = QStringLiteral("%( ") + alts.join(QLatin1String(" %| ")) + QStringLiteral(" %)");
        return one + QStringLiteral(" %( , ") + one + QStringLiteral(" %)*");
    };
    static const Seq ownProfile =
        compile((QStringLiteral("UPDATE ZkUsers SET ") + sets(users) + QStringLiteral(" WHERE ID=%me")).toUtf8());
    static const Seq groupSpace =
        compile((QStringLiteral("UPDATE ZkCrowd SET ") + sets(crowd) + QStringLiteral(" WHERE ID=%n:g")).toUtf8());
    static const Seq declarations = compile("%v varchar(%n) %( , %v varchar(%n) %)*");
    Tokens stmt, decl;
    if (!normalise(m.values.value(QStringLiteral("stmt")), stmt) ||
        !normalise(m.values.value(QStringLiteral("decl")), decl))
        return refuse(why, "不允许执行该语句");
    Matcher d{decl, m.me, {}};
    if (!d.whole(declarations))
        return refuse(why, "不允许执行该语句");
    Matcher own{stmt, m.me, {}};
    if (own.whole(ownProfile))
        return true;
    Matcher group{stmt, m.me, {}};
    if (!group.whole(groupSpace))
        return refuse(why, "不允许执行该语句");
    Match g{m.central, m.me, {}};
    for (const auto &[name, value] : group.caps)
        g.values.insert(name, value);
    return manager(g, why);
}

void logRefusal(const QString &word, qint64 account, const QString &sql, const QString &why, bool noShape = false)
{
    const QString flat = StandinHttp::withoutStrings(sql);
    qWarning().noquote() << QStringLiteral("central: refused %1 of %2 (%3): %4").arg(word).arg(account).arg(why, flat);
    if (noShape)
        StandinHttp::appendToNamedLog("QUELBO_CENTRAL_SQL_LOG",
                                      QStringLiteral("%1\t%2\t%3").arg(word).arg(account).arg(flat));
}

} // namespace

QString refusalLogPath()
{
    return qEnvironmentVariable("QUELBO_CENTRAL_SQL_LOG");
}

int shapeOf(const QString &sql, qint64 account)
{
    Tokens t;
    return normalise(sql, t) ? find(t, account, nullptr) : -1;
}

QStringList shapeTexts()
{
    QStringList out;
    for (const Shape &s : kShapes)
        out << QString::fromUtf8(s.text);
    return out;
}

Verdict checkStatement(CentralServer &central, qint64 account, const QString &word, const QString &sql)
{
    Verdict v;
    if (account <= 0) {
        // The region lists are the same for everyone and asked before a login.
        const int i = shapeOf(sql, 0);
        if (i >= 0 && kShapes[i].open) {
            v.ok = true;
            return v;
        }
        v.why = QStringLiteral("请先登录");
        logRefusal(word, account, sql, v.why);
        return v;
    }
    Tokens t;
    QList<QPair<QString, QString>> caps;
    const int i = normalise(sql, t) ? find(t, account, &caps) : -1;
    if (i < 0) {
        v.why = QStringLiteral("不允许执行该语句");
        logRefusal(word, account, sql, v.why, true);
        return v;
    }
    const Rule rule = kShapes[i].rule;
    if (rule) {
        Match m{central, account, {}};
        for (const auto &[name, value] : caps)
            m.values.insert(name, value);
        if (!rule(m, &v.why)) {
            logRefusal(word, account, sql, v.why);
            return v;
        }
    }
    v.ok = true;
    return v;
}

bool isSearchCondition(const QString &text)
{
    static const Seq condition = [] {
        QString atoms;
        for (const char *a : kConditionAtoms)
            atoms += (atoms.isEmpty() ? QString() : QStringLiteral(" %| ")) + QString::fromUtf8(a);
        return compile(QStringLiteral("%( %1 %) %( AND %( %1 %) %)*").arg(atoms).toUtf8());
    }();
    Tokens t;
    if (!normalise(text, t) || t.isEmpty())
        return false;
    Matcher m{t, 0, {}};
    return m.whole(condition);
}

} // namespace CentralAuth
