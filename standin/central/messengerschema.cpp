#include "central/messengerschema.h"

#include "clock.h"
#include "schemautil.h"
#include "tsqlengine.h"

#include <QCryptographicHash>
#include <functional>

namespace MessengerSchema {

static const char *const kTables[] = {
    "ZkUsers(ID INTEGER PRIMARY KEY, BZ TEXT DEFAULT '', XM TEXT, CSDate REAL DEFAULT 0, HideFW INTEGER DEFAULT 0,"
    " Guo TEXT, Seng TEXT, Shi TEXT, QuXan TEXT, JGSJ TEXT, HeadCrc INTEGER DEFAULT 0, ZCDT TEXT, Company TEXT,"
    " BindEmail TEXT, QunMenBerS INTEGER)",
    // LB 1: the default group "我的好友".
    // UseID: the owner of a folder made by the follow dialog's SQL text (UID otherwise).
    "ZkGroup(ID INTEGER PRIMARY KEY AUTOINCREMENT, UID INTEGER, GName TEXT, XH INTEGER DEFAULT 0,"
    " LB INTEGER DEFAULT 0, UseID INTEGER)",
    "ZkFrnds(ID INTEGER PRIMARY KEY AUTOINCREMENT, UseID INTEGER, FrdID INTEGER, GrpID INTEGER DEFAULT 0,"
    " BZName TEXT DEFAULT '', JRDT TEXT, UNIQUE(UseID, FrdID))",
    "ZkCroGp(ID INTEGER PRIMARY KEY AUTOINCREMENT, UID INTEGER, GName TEXT, XH INTEGER DEFAULT 0,"
    " LB INTEGER DEFAULT 0)",
    "ZkCrowd(ID INTEGER PRIMARY KEY AUTOINCREMENT, CName TEXT, BZ TEXT DEFAULT '', QunLB INTEGER DEFAULT 0,"
    " QunGM INTEGER DEFAULT 100, QunJS TEXT, CJID INTEGER, CJDT TEXT, HeadCrc INTEGER DEFAULT 0,"
    // The group's place and trade, which the group search filters by.
    " Guo TEXT, Seng TEXT, Shi TEXT, QuXan TEXT, SuoSuXY TEXT, MainID INTEGER DEFAULT 0, QunXY INTEGER DEFAULT 0)",
    // BZQun: the member's name in the group (dbo.GetQunBZMC), else the nickname.
    "ZkCrods(ID INTEGER PRIMARY KEY AUTOINCREMENT, CrdID INTEGER, UseID INTEGER, GrpID INTEGER DEFAULT 0,"
    " QunMC TEXT DEFAULT '', IsGLY INTEGER DEFAULT 0, JRDT TEXT, BZQun TEXT DEFAULT '', IsMange INTEGER DEFAULT 0,"
    " UNIQUE(CrdID, UseID))",
    // CID the group it belongs to, UID its maker.
    "ZkChildMain(ID INTEGER PRIMARY KEY AUTOINCREMENT, QID INTEGER, MC TEXT, CJID INTEGER, CJDT TEXT,"
    " CID INTEGER DEFAULT 0, UID INTEGER DEFAULT 0)",
    "ZkChildMenber(ID INTEGER PRIMARY KEY AUTOINCREMENT, CGID INTEGER, UID INTEGER, UNIQUE(CGID, UID))",
    "ZkBlack(ID INTEGER PRIMARY KEY AUTOINCREMENT, UseID INTEGER, FrdID INTEGER)",
    "ZkGuanZhu(ID INTEGER PRIMARY KEY AUTOINCREMENT, UseID INTEGER, GZID INTEGER, GZDT TEXT)",
    // IsRead: the receiver took the row (GetQQMsg). ToID: the receiver of a group row (CKID is the group);
    // empty for a person's row, whose receiver is CKID. Token (added by addRowTokens): the row's own,
    // by which its receiver names it. SendID (added by addSendIds): the sender's identity of the post.
    "MSGTable(ID INTEGER PRIMARY KEY AUTOINCREMENT, XXLB INTEGER DEFAULT 0, CKLB INTEGER DEFAULT 0, FYID INTEGER,"
    " FYXM TEXT, FYSJ TEXT, CKID INTEGER, FYDT TEXT, MSG TEXT, ZQID INTEGER DEFAULT 0, IsRead INTEGER DEFAULT 0,"
    " ToID INTEGER)",
    // Regions: countries have PID 0.
    "ZkAddress(ID INTEGER PRIMARY KEY, PID INTEGER DEFAULT 0, Name TEXT)",
    // Visits of a user's space: UseID the visited, FKID the visitor.
    "ZkFangKe(ID INTEGER PRIMARY KEY AUTOINCREMENT, UseID INTEGER, FKID INTEGER, FWDT TEXT, FWCS INTEGER DEFAULT 0)",
    // Recent contacts the user removed (RQ: when); a later message brings them back.
    "ZkDelZJLXR(ID INTEGER PRIMARY KEY AUTOINCREMENT, FYID INTEGER, UseID INTEGER, XXLB INTEGER DEFAULT 0, RQ TEXT)",
    "MSGDongTai(ID INTEGER PRIMARY KEY AUTOINCREMENT, PID INTEGER DEFAULT 0, UID INTEGER, UMC TEXT, PLText TEXT,"
    " MKRQ TEXT, PicNum INTEGER DEFAULT 0)",
    // GR: G a user's head, Q a group's; ATime in seconds since 1970, the
    // unit of dbo.GETDATETOSECOND that the clients' freshness marks come in.
    "ZkHeadPic(UID INTEGER, GR TEXT, Pic BLOB, Crc INTEGER DEFAULT 0, ATime INTEGER DEFAULT 0, PRIMARY KEY(UID, GR))",
    // The last five heads of a user or group (Seq: newest highest); ID is the picture id the
    // avatar editor picks a former head by.
    "ZkHeadHis(ID INTEGER PRIMARY KEY AUTOINCREMENT, UID INTEGER, GR TEXT, Pic BLOB, Crc INTEGER DEFAULT 0,"
    " Seq INTEGER DEFAULT 0)",
    // IsMange: 0 member, 1 administrator, 2 owner; BZName the remark the managers gave.
    "ZkCrods(ID INTEGER PRIMARY KEY AUTOINCREMENT, IsMange INTEGER DEFAULT 0, BZName TEXT DEFAULT '')",
    // RQ: when the member joined, the order of the member lists.
    "ZkCrods(ID INTEGER PRIMARY KEY AUTOINCREMENT, RQ TEXT)",
    // A sub-group: CID its group, UID its maker, LX 0; members by CGID/UID.
    "ZkChildMain(ID INTEGER PRIMARY KEY AUTOINCREMENT, LX INTEGER DEFAULT 0)",
    "ZkChildMenber(ID INTEGER PRIMARY KEY AUTOINCREMENT, CGID INTEGER, UID INTEGER)",
    // The social rows the record words write.
    "MsgExpose(ID INTEGER PRIMARY KEY AUTOINCREMENT, UID INTEGER, LX TEXT, RID INTEGER, Txt TEXT)",
    "MSGXCPL(ID INTEGER PRIMARY KEY AUTOINCREMENT, XCID INTEGER, UID INTEGER, UMC TEXT, PID INTEGER DEFAULT 0,"
    " PLText TEXT, FBDT TEXT, XH INTEGER)",
    "MsgDTPL(ID INTEGER PRIMARY KEY AUTOINCREMENT, PID INTEGER, HFID INTEGER DEFAULT 0, UID INTEGER, UMC TEXT,"
    " HFMC TEXT, LX TEXT, PLTxt TEXT, FBDT TEXT)",
    "ZkDelMsg(ID INTEGER PRIMARY KEY AUTOINCREMENT, MsgID INTEGER, UseID INTEGER)",
    // Feed pictures, kept by their row id.
    "MSGDTPhotos(ID INTEGER PRIMARY KEY AUTOINCREMENT, DTID INTEGER, MaxPic BLOB, MinPic BLOB)",
    // Album photo pictures, kept by the MSGPhotos row id.
    "MSGPhotoPics(ID INTEGER PRIMARY KEY, MaxPic BLOB, MinPic BLOB)",
    // Photo-wall pictures; FLX 'GRPIFU' rows are skins (UID 0 the system skins, by XH).
    "SpacePhotos(ID INTEGER PRIMARY KEY AUTOINCREMENT, UID INTEGER, FLX TEXT, XH INTEGER DEFAULT 0, Pic BLOB)",
    // The group space's fields; MKDate when the group was made.
    "ZkCrowd(ID INTEGER PRIMARY KEY AUTOINCREMENT, QunNetAdress TEXT, DengJI INTEGER DEFAULT 0, JianJie TEXT,"
    " QunDiDian TEXT, Company TEXT, DHHM TEXT, MKDate TEXT)",
    // Reports of a person (LX 'GeRen') or a group ('Qun'): UseID the reported, JuBaoID the reporter.
    "ZkJuBao(ID INTEGER PRIMARY KEY AUTOINCREMENT, UseID INTEGER, JuBaoID INTEGER, JuBaoTxt TEXT, LX TEXT)",
    // A wall photo's small size (Pic the large one).
    "SpacePhotos(ID INTEGER PRIMARY KEY AUTOINCREMENT, MinPic BLOB)",
    // The last-read mark of a conversation.
    "ZkLookRQ(UseID INTEGER, FrdID INTEGER, HYorQunLB INTEGER, SunID INTEGER, RQ TEXT)",
};

namespace {
QVariant firstOf(tsql::Engine &e, const QString &sql, const QVariantList &args)
{
    const tsql::ExecResult r = e.execNative(sql, args);
    return r.ok && !r.sets.isEmpty() && !r.sets.first().rows.isEmpty() ? r.sets.first().rows.first().value(0)
                                                                       : QVariant();
}

// dbo.GuanZhuPeople me, other: 0 followed, 1 I blocked them, 2 they blocked me, 3 followed
// before, 4 followed and they follow back by their setting (GZJCHY 1): both become friends; -1
// with the error when a write failed (the caller's batch is rolled back).
int followPeople(tsql::Engine &e, qint64 me, qint64 other, QString *error)
{
    auto write = [&](const QString &sql, const QVariantList &args) {
        const tsql::ExecResult r = e.execNative(sql, args);
        if (!r.ok && error->isEmpty())
            *error = r.error;
        return r.ok;
    };
    const int mine = blocks(e, me, other);
    const int theirs = mine == 0 ? blocks(e, other, me) : 0;
    if (mine < 0 || theirs < 0) {
        *error = QStringLiteral("黑名单检查失败");
        return -1;
    }
    if (mine > 0)
        return 1;
    if (theirs > 0)
        return 2;
    if (!firstOf(e, QStringLiteral("SELECT 1 FROM ZkGuanZhu WHERE UseID=?1 AND GZID=?2"), {me, other}).isNull())
        return 3;
    const QString now = Clock::now().toString(QStringLiteral("yyyy-MM-dd HH:mm:ss"));
    if (!write(QStringLiteral("INSERT INTO ZkGuanZhu(UseID,GZID,GZDT) VALUES(?1,?2,?3)"), {me, other, now}))
        return -1;
    // A follow puts the user into the follower's default folder, as the search window's follow does,
    // so the follows count counts it.
    if (firstOf(e, QStringLiteral("SELECT 1 FROM ZkFrnds WHERE UseID=?1 AND FrdID=?2"), {me, other}).isNull())
        if (!write(QStringLiteral("INSERT INTO ZkFrnds(UseID,FrdID,GrpID,JRDT) VALUES(?1,?2,"
                                  "COALESCE((SELECT ID FROM ZkGroup WHERE UID=?1 AND LB=1),0),?3)"),
                   {me, other, now}))
            return -1;
    if (firstOf(e, QStringLiteral("SELECT GZJCHY FROM ZkUsers WHERE ID=?1"), {other}).toString().trimmed() !=
        QLatin1String("1"))
        return 0;
    if (firstOf(e, QStringLiteral("SELECT 1 FROM ZkGuanZhu WHERE UseID=?1 AND GZID=?2"), {other, me}).isNull())
        if (!write(QStringLiteral("INSERT INTO ZkGuanZhu(UseID,GZID,GZDT) VALUES(?1,?2,?3)"), {other, me, now}))
            return -1;
    for (const auto &[a, b] : {std::pair{me, other}, std::pair{other, me}})
        if (firstOf(e, QStringLiteral("SELECT 1 FROM ZkFrnds WHERE UseID=?1 AND FrdID=?2"), {a, b}).isNull())
            if (!write(QStringLiteral("INSERT INTO ZkFrnds(UseID,FrdID,GrpID,JRDT) VALUES(?1,?2,"
                                      "COALESCE((SELECT ID FROM ZkGroup WHERE UID=?1 AND LB=1),0),?3)"),
                       {a, b, now}))
                return -1;
    return 4;
}
} // namespace

int blocks(tsql::Engine &engine, qint64 owner, qint64 other)
{
    const tsql::ExecResult r =
        engine.execNative(QStringLiteral("SELECT COUNT(*) FROM ZkBlack WHERE UseID=?1 AND FrdID=?2"), {owner, other});
    if (!r.ok || r.sets.isEmpty() || r.sets.first().rows.isEmpty())
        return -1;
    return r.sets.first().rows.first().value(0).toLongLong() > 0 ? 1 : 0;
}

QString blockedFileText()
{
    return QStringLiteral("对方拒绝接收您的文件");
}

int anyBlocks(tsql::Engine &engine, const QList<qint64> &owners, qint64 other)
{
    for (const qint64 owner : owners)
        if (owner > 0 && owner != other)
            if (const int b = blocks(engine, owner, other); b != 0)
                return b;
    return 0;
}

void attach(tsql::Engine &engine)
{
    engine.registerProcedure(
        QStringLiteral("GuanZhuPeople"), [](tsql::Engine &e, const QVariantList &positional, const QVariantMap &) {
            tsql::ExecResult r;
            const int v = followPeople(e, positional.value(0).toLongLong(), positional.value(1).toLongLong(), &r.error);
            r.ok = v >= 0;
            r.sets << tsql::ResultSet{{QStringLiteral("JG")}, {{v}}};
            return r;
        });
}

// The token every row gets when stored: random, so that a row of another database with the same
// ID (a database made anew) never has it.
static const char *const kNewToken = "lower(hex(randomblob(8)))";

bool rowTokens(tsql::Engine &engine)
{
    return !firstOf(engine, QStringLiteral("SELECT 1 FROM pragma_table_info('MSGTable') WHERE name='Token'"), {})
                .isNull();
}

// The columns a row is stored with and never changes (IsRead does), which its upgrade token is made of.
static const char *const kTokenSource = "ID, XXLB, CKLB, FYID, FYXM, FYSJ, CKID, FYDT, MSG, ZQID, ToID";

static QString upgradeToken(const QVariantList &row)
{
    QCryptographicHash hash(QCryptographicHash::Sha1);
    for (const QVariant &v : row) {
        // Each value with its kind and length, so that no two rows run together into the same bytes.
        const QByteArray text = v.isNull() ? QByteArray() : v.toString().toUtf8();
        hash.addData(QByteArray(v.isNull() ? "N" : "V") + QByteArray::number(text.size()) + ':' + text);
    }
    return QString::fromLatin1(hash.result().left(8).toHex());
}

// The tokens the rows of an older database get once are made from the rows themselves: every copy of
// the same database (one restored from before this step) gives its rows the same ones, so that a
// receiver recognises the rows it already took.
static tsql::ExecResult giveUpgradeTokens(tsql::Engine &engine)
{
    const tsql::ExecResult rows =
        engine.execNative(QStringLiteral("SELECT %1 FROM MSGTable").arg(QLatin1String(kTokenSource)));
    if (!rows.ok || rows.sets.isEmpty())
        return rows;
    for (const QVariantList &row : rows.sets.first().rows) {
        const tsql::ExecResult r = engine.execNative(QStringLiteral("UPDATE MSGTable SET Token=?1 WHERE ID=?2"),
                                                     {upgradeToken(row), row.value(0)});
        if (!r.ok)
            return r;
    }
    return rows;
}

// The column, its tokens and the trigger that gives new rows theirs, all or nothing: a column
// without tokens would never be filled, as the step runs only while the column is missing.
static bool addRowTokens(tsql::Engine &engine, QString *error)
{
    if (rowTokens(engine))
        return true;
    const QString token = QLatin1String(kNewToken);
    const std::function<tsql::ExecResult()> steps[] = {
        [&] { return engine.execNative(QStringLiteral("SAVEPOINT MsgTokens")); },
        [&] { return engine.execNative(QStringLiteral("ALTER TABLE MSGTable ADD COLUMN Token TEXT")); },
        [&] { return giveUpgradeTokens(engine); },
        [&] {
            return engine.execNative(
                QStringLiteral("CREATE TRIGGER IF NOT EXISTS MSGTable_Token AFTER INSERT ON MSGTable WHEN NEW.Token "
                               "IS NULL BEGIN UPDATE MSGTable SET Token=%1 WHERE ID=NEW.ID; END")
                    .arg(token));
        },
        [&] { return engine.execNative(QStringLiteral("RELEASE MsgTokens")); },
    };
    for (size_t i = 0; i < std::size(steps); ++i) {
        const tsql::ExecResult r = steps[i]();
        if (r.ok)
            continue;
        if (i > 0)
            engine.execNative(QStringLiteral("ROLLBACK TO MsgTokens; RELEASE MsgTokens"));
        if (error)
            *error = r.error;
        return false;
    }
    return true;
}

bool sendIds(tsql::Engine &engine)
{
    return !firstOf(engine, QStringLiteral("SELECT 1 FROM pragma_table_info('MSGTable') WHERE name='SendID'"), {})
                .isNull();
}

// The identity a sender gives a message when its user sends it: the same post repeated (its answer
// was lost) finds the row stored the first time. Added once to an older database; rows of older
// clients have none and are never matched.
static bool addSendIds(tsql::Engine &engine, QString *error)
{
    if (!sendIds(engine)) {
        const tsql::ExecResult r = engine.execNative(QStringLiteral("ALTER TABLE MSGTable ADD COLUMN SendID TEXT"));
        if (!r.ok) {
            if (error)
                *error = r.error;
            return false;
        }
    }
    const tsql::ExecResult r = engine.execNative(QStringLiteral(
        "CREATE UNIQUE INDEX IF NOT EXISTS MSGTable_SendID ON MSGTable(FYID,SendID) WHERE SendID IS NOT NULL"));
    if (!r.ok && error)
        *error = r.error;
    return r.ok;
}

bool create(tsql::Engine &engine, QString *error)
{
    if (!SchemaUtil::ensure(engine, kTables, int(std::size(kTables)), error) || !addRowTokens(engine, error) ||
        !addSendIds(engine, error))
        return false;
    // Whether a user follows back whoever follows them.
    if (firstOf(engine, QStringLiteral("SELECT 1 FROM pragma_table_info('ZkUsers') WHERE name='GZJCHY'"), {}).isNull())
        engine.execNative(QStringLiteral("ALTER TABLE ZkUsers ADD COLUMN GZJCHY TEXT"));
    // A disk's or a group's files, newest first: counted and paged by owner.
    engine.execNative(QStringLiteral("CREATE INDEX IF NOT EXISTS MSGFile_Owner ON MSGFile(DID,FLX,MKRQ)"));
    // A post's likes, comments and reposts; a photo's comment threads; an album's photos.
    engine.execNative(QStringLiteral("CREATE INDEX IF NOT EXISTS MsgDTPL_Post ON MsgDTPL(PID,LX)"));
    engine.execNative(QStringLiteral("CREATE INDEX IF NOT EXISTS MSGDongTai_Repost ON MSGDongTai(PID)"));
    // A post's pictures are its own: they go with it, whoever deletes it and however. Reposts are
    // their authors' posts and stay.
    engine.execNative(QStringLiteral("CREATE INDEX IF NOT EXISTS MSGDTPhotos_Post ON MSGDTPhotos(DTID)"));
    const tsql::ExecResult photos =
        engine.execNative(QStringLiteral("CREATE TRIGGER IF NOT EXISTS MSGDongTai_Photos AFTER DELETE ON MSGDongTai "
                                         "BEGIN DELETE FROM MSGDTPhotos WHERE DTID=OLD.ID; END"));
    if (!photos.ok) {
        if (error)
            *error = photos.error;
        return false;
    }
    engine.execNative(QStringLiteral("CREATE INDEX IF NOT EXISTS MSGXCPL_Photo ON MSGXCPL(XCID,PID,XH)"));
    // An album's photos, newest first: a page numbers them in the index's order, no sort of all.
    engine.execNative(QStringLiteral("DROP INDEX IF EXISTS MSGPhotos_Album"));
    engine.execNative(QStringLiteral("CREATE INDEX IF NOT EXISTS MSGPhotos_Page ON MSGPhotos(DID,FLX,MKRQ)"));
    return true;
}

QStringList columns(tsql::Engine &engine, const QString &table)
{
    static const QStringList known = {
        QStringLiteral("ZkUsers"),     QStringLiteral("ZkGroup"),       QStringLiteral("ZkFrnds"),
        QStringLiteral("ZkCroGp"),     QStringLiteral("ZkCrowd"),       QStringLiteral("ZkCrods"),
        QStringLiteral("ZkChildMain"), QStringLiteral("ZkChildMenber"), QStringLiteral("ZkBlack"),
        QStringLiteral("ZkGuanZhu"),   QStringLiteral("MSGTable"),      QStringLiteral("ZkAddress"),
        QStringLiteral("MsgExpose"),   QStringLiteral("MSGXCPL"),       QStringLiteral("MsgDTPL"),
        QStringLiteral("MSGDongTai"),  QStringLiteral("ZkDelZJLXR"),    QStringLiteral("ZkDelMsg"),
        QStringLiteral("ZkFangKe")};
    // The shared files and album photos the searches of the disk and albums read.
    static const QStringList shared = {QStringLiteral("MSGFile"), QStringLiteral("MSGPhotos")};
    QString name;
    for (const QString &k : known + shared)
        if (k.compare(table, Qt::CaseInsensitive) == 0)
            name = k;
    QStringList out;
    if (name.isEmpty())
        return out;
    const tsql::ExecResult r = engine.execNative(QStringLiteral("SELECT name FROM pragma_table_info('%1')").arg(name));
    if (r.ok && !r.sets.isEmpty())
        for (const QVariantList &row : r.sets.first().rows)
            out << row.value(0).toString();
    // The password digest is never a column a client may read or write through a word.
    out.removeAll(QStringLiteral("MM"));
    return out;
}

} // namespace MessengerSchema
