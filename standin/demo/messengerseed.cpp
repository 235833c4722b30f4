/*
 * Fills an empty messenger database with demo people, groups, messages and pictures. The seeding
 * function first builds one long SQL script of plain text rows, runs it in a transaction, then
 * adds the head picture and the skins as bound parameters. The head is built into the code, while
 * the skins are read from compiled-in resources. Accounts 10001 to 10003 are only updated here, so
 * their rows must already be in ZkUsers for their profile data to appear.
 */
#include "demo/messengerseed.h"

#include "clock.h"
#include "idhashcrc.h"

#include <QDateTime>
#include <QFile>
#include <algorithm>

// Outside any namespace: the resource's init function is a global one.
static void initDemoSkins()
{
    // Resources linked in from a static library are not registered by themselves, so their paths
    // could not be opened without this.
    Q_INIT_RESOURCE(demoskins);
}

namespace MessengerSeed {

// Returns the skins in file order. A file that can't be opened is left out, so the list may hold
// fewer than ten, or none.
QList<QByteArray> demoSkins()
{
    initDemoSkins();
    QList<QByteArray> skins;
    for (int i = 1; i <= 10; ++i) {
        // The number is padded to two digits: 1 gives skin01.jpg and 10 gives skin10.jpg.
        QFile f(QStringLiteral(":/demoskins/skin%1.jpg").arg(i, 2, 10, QLatin1Char('0')));
        if (f.open(QIODevice::ReadOnly))
            skins << f.readAll();
    }
    return skins;
}

QByteArray demoHead()
{
    // 2 x 2 PNG, opaque blue.
    return QByteArray::fromHex("89504e470d0a1a0a0000000d4948445200000002000000020802000000fdd49a730000000f49444154789c6"
                               "36060f80f46600a0017f603fd7eeb37f30000000049454e44ae426082");
}

bool seed(tsql::Engine &e, QString *error)
{
    // ZkGroup alone decides whether the data are there. A failed or empty count falls through to
    // the seeding, whose own result is then reported.
    const tsql::ExecResult has = e.execNative(QStringLiteral("SELECT COUNT(*) FROM ZkGroup"));
    if (has.ok && !has.sets.isEmpty() && has.sets.first().rows.value(0).value(0).toLongLong() > 0)
        return true;
    const QString mm = MD5Hex(QByteArray("123456"));
    const QString now = QDateTime::currentDateTime().toString(QStringLiteral("yyyy-MM-dd HH:mm:ss"));
    // The fixed IDs tie the rows together: GrpID 1 to 3 in ZkCrods are the ZkCroGp rows of the
    // same users. Account 10004 is inserted with OR IGNORE, so an existing one keeps its password
    // and name.
    QString script =
        QStringLiteral(
            "UPDATE ZkUsers SET BZ='店主的签名', XB='男', CSDate=19800101 WHERE ID=10001;"
            "UPDATE ZkUsers SET BZ='今天也要加油', XB='男', CSDate=19900101 WHERE ID=10002;"
            "UPDATE ZkUsers SET XB='女' WHERE ID=10003;"
            "INSERT OR IGNORE INTO ZkUsers(ID,MM,NC,XB) VALUES(10004,'%1','张伟','男');"
            "INSERT INTO ZkGroup(ID,UID,GName,XH,LB) VALUES(1,10001,'我的好友',0,1),(2,10002,'我的好友',0,1),"
            " (3,10003,'我的好友',0,1),(4,10004,'我的好友',0,1);"
            "INSERT INTO ZkCroGp(ID,UID,GName,XH,LB) VALUES(1,10001,'我的群',0,1),(2,10002,'我的群',0,1),"
            " (3,10003,'我的群',0,1);"
            "INSERT INTO ZkCrowd(ID,CName,BZ,QunLB,QunGM,CJID,CJDT) "
            "VALUES(20001,'演示店员群','店里的同事',0,100,10001,'%2');"
            "INSERT INTO ZkCrods(CrdID,UseID,GrpID,QunMC,IsGLY,JRDT) VALUES(20001,10001,1,'',1,'%2'),"
            " (20001,10002,2,'',0,'%2'),(20001,10003,3,'',0,'%2');"
            "INSERT INTO ZkGuanZhu(UseID,GZID,GZDT) VALUES(10004,10002,'%2');"
            // The group's owner, administrator and member; the owner's sub-group with the administrator.
            "UPDATE ZkCrods SET IsMange=2 WHERE CrdID=20001 AND UseID=10001;"
            "UPDATE ZkCrods SET IsMange=1 WHERE CrdID=20001 AND UseID=10002;"
            "INSERT INTO ZkChildMain(ID,CID,UID,MC,LX) VALUES(29001,20001,10001,'收银组',0);"
            "INSERT INTO ZkChildMenber(CGID,UID) VALUES(29001,10001),(29001,10002);"
            // A few regions so the profile's region picker has something to offer.
            "INSERT OR IGNORE INTO XZQuYu(ID,PID,NameJC,Sort) VALUES(1,0,'中国',1),(11,1,'北京',1),(12,1,'上海',2),"
            " (13,1,'广东',3),(14,1,'浙江',4),(111,11,'东城区',1),(112,11,'海淀区',2),(121,12,'浦东新区',1),"
            " (131,13,'广州',1),(132,13,'深圳',2),(141,14,'杭州',1),(142,14,'宁波',2);")
            .arg(mm, now);
    // Ten older messages between 10001 and 10002, already read: five the day before, five today
    // in the minutes before now (none earlier than midnight), all in time order.
    const QDateTime current = QDateTime::currentDateTime();
    for (int i = 0; i < 10; ++i) {
        const bool fromOwner = i % 2 == 0;
        // Rows 0 to 4 fall at 09:00 to 09:04 yesterday, rows 5 to 9 at five minutes to one minute
        // ago. At 00:02 rows 5 to 7 are all held at midnight, and their insertion order keeps them
        // apart.
        const QDateTime at = i < 5 ? current.addDays(-1).date().startOfDay().addSecs(9 * 3600 + i * 60)
                                   : std::max(current.date().startOfDay(), current.addSecs(-(10 - i) * 60));
        const QString when = at.toString(QStringLiteral("yyyy-MM-dd HH:mm:ss"));
        script += QStringLiteral("INSERT INTO MSGTable(XXLB,CKLB,FYID,FYXM,FYSJ,CKID,FYDT,MSG,IsRead) "
                                 "VALUES(0,0,%1,'%2','%3',%4,'%3','第%5条消息',1);")
                      .arg(fromOwner ? 10001 : 10002)
                      .arg(fromOwner ? QStringLiteral("店主") : QStringLiteral("王小明")) // the senders' nicknames
                      .arg(when)
                      .arg(fromOwner ? 10002 : 10001)
                      .arg(i + 1);
    }
    // The newest, unread, last: the history reads in the order the rows were stored.
    script +=
        QStringLiteral("INSERT INTO MSGTable(XXLB,CKLB,FYID,FYXM,FYSJ,CKID,FYDT,MSG) VALUES(0,0,10001,'店主','%1',"
                       "10002,'%1','你好,今天的货到了吗?');")
            .arg(now);
    // Two rows for each pair, one in each direction. The group is the user's own ZkGroup row:
    // 10002 - 10000 = 2.
    for (int uid = 10001; uid <= 10003; ++uid)
        for (int friendId = 10001; friendId <= 10003; ++friendId)
            if (friendId != uid)
                script += QStringLiteral("INSERT INTO ZkFrnds(UseID,FrdID,GrpID,JRDT) VALUES(%1,%2,%3,'%4');")
                              .arg(uid)
                              .arg(friendId)
                              .arg(uid - 10000)
                              .arg(now);
    // Without the transaction, a failure after the ZkGroup insert would leave rows there, and the
    // next call would take the half-filled database as done.
    e.execNative(QStringLiteral("BEGIN"));
    tsql::ExecResult r = e.execNative(script);
    if (r.ok) {
        const QByteArray head = demoHead();
        // Stored as a signed 32-bit value: 0xFFFFFFFF becomes -1. ZkHeadPic and ZkUsers.HeadCrc
        // get this same number, so change both together.
        const qint64 crc = qint64(qint32(StrCrc32(head)));
        r = e.execNative(
            QStringLiteral("INSERT OR REPLACE INTO ZkHeadPic(UID,GR,Pic,Crc,ATime) VALUES(10001,'G',?1,?2,?3)"),
            {head, crc, Clock::now().toSecsSinceEpoch()});
        if (r.ok)
            r = e.execNative(QStringLiteral("UPDATE ZkUsers SET HeadCrc=?1 WHERE ID=10001"), {crc});
    }
    // Counts the skins actually loaded, so a missing file leaves no gap in XH.
    int xh = 0;
    for (const QByteArray &skin : demoSkins())
        if (r.ok)
            r = e.execNative(QStringLiteral("INSERT INTO SpacePhotos(UID,FLX,XH,Pic) VALUES(0,'GRPIFU',?1,?2)"),
                             {++xh, skin});
    e.execNative(r.ok ? QStringLiteral("COMMIT") : QStringLiteral("ROLLBACK"));
    // This is the first failing step's error, because later steps are skipped and the ROLLBACK
    // result is not kept in r.
    if (!r.ok && error)
        *error = QStringLiteral("messenger seed: ") + r.error;
    return r.ok;
}

} // namespace MessengerSeed
