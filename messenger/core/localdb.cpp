#include "localdb.h"

#include "clock.h"
#include "headcache.h"

#include <QBuffer>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QPainter>
#include <QRandomGenerator>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QSqlRecord>

namespace {

const char *const kLoginColumns =
    "(ID INTEGER PRIMARY KEY AUTOINCREMENT,UID INT NOT NULL UNIQUE,MC varchar(50),PIC BLOB,P80 BLOB,P60 BLOB,"
    "P40 BLOB,P20 BLOB,LogDT DATETIME,MM varchar(120),CRC INT,HideLog INT DEFAULT 1)";
const char *const kCacheColumns =
    "(ID INTEGER PRIMARY KEY AUTOINCREMENT,UID INT NOT NULL UNIQUE,MC varchar(50),P60 BLOB,P40 BLOB,P20 BLOB,CRC INT)";

// Per account, the last message row this program took from the server, named with each fetch by
// its ID and token (no token: kept by an older build), and the tokens of the rows it was shown.
const char *const kTakenTable =
    "CREATE TABLE IF NOT EXISTS MsgTaken(UID INT NOT NULL UNIQUE,LastID INTEGER,Token TEXT)";
const char *const kShownTable =
    "CREATE TABLE IF NOT EXISTS MsgShown(UID INT NOT NULL,Token TEXT NOT NULL,TakenDT DATETIME,UNIQUE(UID,Token))";
// The fetched rows the user has not opened yet, in fetch order.
const char *const kKeptTable =
    "CREATE TABLE IF NOT EXISTS MsgKept(Seq INTEGER PRIMARY KEY AUTOINCREMENT,UID INT NOT NULL,ID INTEGER,Token TEXT,"
    "XXLB INT,CKLB INT,FYID INT,CKID INT,ZQID INT,FYXM TEXT,FYSJ TEXT,MSG TEXT,FYDT DATETIME)";

// A row restored with an older copy of the server's database is recognised for as long as this.
constexpr int kShownDays = 366;

// Chat texts are in the conversation's history on the server, so the oldest of them may leave the
// kept rows; notices, requests and file offers never do.
const char *const kChatText = "((XXLB=0 AND CKLB IN (0,19)) OR (XXLB=1 AND CKLB=1) OR (XXLB=2 AND CKLB=6))";

bool hasColumn(QSqlQuery &q, const QString &table, const QString &column)
{
    q.prepare(QStringLiteral("SELECT 1 FROM pragma_table_info(?) WHERE name=?"));
    q.addBindValue(table);
    q.addBindValue(column);
    return q.exec() && q.next();
}

// Version 1: the taken mark, the shown tokens and the kept rows (the mark's token came later).
bool stepTakenTables(QSqlDatabase &db)
{
    QSqlQuery q(db);
    if (!q.exec(QLatin1String(kTakenTable)) || !q.exec(QLatin1String(kShownTable)) ||
        !q.exec(QLatin1String(kKeptTable)))
        return false;
    return hasColumn(q, QStringLiteral("MsgTaken"), QStringLiteral("Token")) ||
           q.exec(QStringLiteral("ALTER TABLE MsgTaken ADD COLUMN Token TEXT"));
}

// Version 2: the kept rows are found by account, and bounded (what was kept beyond the bound is
// counted on the row that stays).
bool stepKeptBound(QSqlDatabase &db)
{
    QSqlQuery q(db);
    if (!hasColumn(q, QStringLiteral("MsgKept"), QStringLiteral("Gone")) &&
        !q.exec(QStringLiteral("ALTER TABLE MsgKept ADD COLUMN Gone INT NOT NULL DEFAULT 0")))
        return false;
    if (!q.exec(QStringLiteral("CREATE INDEX IF NOT EXISTS MsgKeptOwner ON MsgKept(UID,Seq)")))
        return false;
    QList<qint64> accounts;
    if (!q.exec(QStringLiteral("SELECT DISTINCT UID FROM MsgKept")))
        return false;
    while (q.next())
        accounts << q.value(0).toLongLong();
    for (qint64 uid : std::as_const(accounts))
        if (!TLocalDb::BoundKeptMsgs(db, uid))
            return false;
    return true;
}

// Each step runs once on a file, in its own transaction with the version it brings the file to.
bool upgradeSchema(QSqlDatabase &db)
{
    using Step = bool (*)(QSqlDatabase &);
    static const Step steps[] = {stepTakenTables, stepKeptBound};
    QSqlQuery q(db);
    if (!q.exec(QStringLiteral("PRAGMA user_version")) || !q.next())
        return false;
    const int version = q.value(0).toInt();
    q.finish();
    for (int v = version; v < int(std::size(steps)); ++v) {
        if (!db.transaction())
            return false;
        if (!steps[v](db) || !q.exec(QStringLiteral("PRAGMA user_version=%1").arg(v + 1)) || !db.commit()) {
            db.rollback();
            return false;
        }
    }
    return true;
}

// The scrambler's keys; only this program reads what it wrote.
const char *const kKeys[4] = {"Mv7#qL2@xP9!rT4$wK8%zN3^bH6&cJ1*dF5(", "hX2)mQ9_pW4+nR7=kS1{tY6}vB3[gD8]fL5|",
                              "Zc4;uE8:oI1'aG6\"yM3<jK9>lP2,qW7.rT5?", "Tq1/bN6~sV3`eC8!gH4@iJ9#kL2$mO7%pQ5^"};

quint8 keyByte(int key, int index)
{
    const char *k = kKeys[key];
    return quint8(k[index % int(qstrlen(k))]);
}

QByteArray pngOf(const QImage &img)
{
    QByteArray out;
    QBuffer b(&out);
    b.open(QIODevice::WriteOnly);
    img.save(&b, "PNG");
    return out;
}

} // namespace

TLocalDb::TLocalDb()
{
    static int counter = 0;
    m_name = QStringLiteral("zklocal%1").arg(++counter);
}

TLocalDb::~TLocalDb()
{
    {
        QSqlDatabase db = QSqlDatabase::database(m_name, false);
        if (db.isOpen())
            db.close();
    }
    QSqlDatabase::removeDatabase(m_name);
}

TLocalDb::OpenResult TLocalDb::Open(const QString &path)
{
    QSqlDatabase db = QSqlDatabase::contains(m_name) ? QSqlDatabase::database(m_name, false)
                                                     : QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), m_name);
    OpenResult result = Opened;
    QDir().mkpath(QFileInfo(path).absolutePath());
    db.setDatabaseName(path);
    if (!db.open()) {
        result = CannotCreateFile;
    } else {
        // Remembered passwords and heads are this user's only.
        QFile::setPermissions(path, QFile::ReadOwner | QFile::WriteOwner);
        QSqlQuery q(db);
        if (!q.exec(QStringLiteral("CREATE TABLE IF NOT EXISTS LoginUserHD") + QLatin1String(kLoginColumns)) ||
            !upgradeSchema(db))
            result = CannotCreateTable;
    }
    if (result != Opened) {
        db.close();
        db.setDatabaseName(QStringLiteral(":memory:"));
        m_inMemory = db.open();
        QSqlQuery(db).exec(QStringLiteral("CREATE TABLE IF NOT EXISTS LoginUserHD") + QLatin1String(kLoginColumns));
        upgradeSchema(db);
    }
    return result;
}

QString TLocalDb::ScramblePassword(const QString &text)
{
    const QByteArray pw = text.toUtf8().left(48);
    auto *rnd = QRandomGenerator::global();
    const int key = int(rnd->bounded(4));
    QByteArray b(49, '\0');
    b[0] = char((key << 6) | pw.size());
    for (int i = 1; i < 49; ++i) {
        const quint8 plain = i <= pw.size() ? quint8(pw[i - 1]) : quint8(rnd->bounded(32, 160));
        b[i] = char(plain ^ keyByte(key, i));
    }
    return QString::fromLatin1(b.toHex().toUpper());
}

QString TLocalDb::UnscramblePassword(const QString &text)
{
    if (text.size() != 98)
        return {};
    QByteArray b(49, '\0');
    for (int i = 0; i < 49; ++i) {
        bool ok = false;
        const int v = text.mid(i * 2, 2).toInt(&ok, 16);
        b[i] = char(ok ? v : 0);
    }
    const int key = (quint8(b[0]) >> 6) & 3;
    const int len = quint8(b[0]) & 0x3F;
    QByteArray out;
    for (int i = 1; i <= len && i < 49; ++i)
        out += char(quint8(b[i]) ^ keyByte(key, i));
    return QString::fromUtf8(out);
}

int TLocalDb::UserCount() const
{
    QSqlQuery q(QSqlDatabase::database(m_name));
    return q.exec(QStringLiteral("SELECT COUNT(*) FROM LoginUserHD")) && q.next() ? q.value(0).toInt() : 0;
}

static TLoginUserRow rowOf(const QSqlQuery &q)
{
    TLoginUserRow r;
    const QSqlRecord rec = q.record();
    r.UID = q.value(rec.indexOf(QStringLiteral("UID"))).toLongLong();
    r.MC = q.value(rec.indexOf(QStringLiteral("MC"))).toString();
    r.MM = q.value(rec.indexOf(QStringLiteral("MM"))).toString();
    r.HideLog = q.value(rec.indexOf(QStringLiteral("HideLog"))).toInt();
    r.CRC = q.value(rec.indexOf(QStringLiteral("CRC"))).toInt();
    r.LogDT = q.value(rec.indexOf(QStringLiteral("LogDT"))).toDateTime();
    r.PIC = q.value(rec.indexOf(QStringLiteral("PIC"))).toByteArray();
    r.P80 = q.value(rec.indexOf(QStringLiteral("P80"))).toByteArray();
    r.P60 = q.value(rec.indexOf(QStringLiteral("P60"))).toByteArray();
    r.P40 = q.value(rec.indexOf(QStringLiteral("P40"))).toByteArray();
    r.P20 = q.value(rec.indexOf(QStringLiteral("P20"))).toByteArray();
    return r;
}

std::optional<TLoginUserRow> TLocalDb::User(qint64 uid) const
{
    QSqlQuery q(QSqlDatabase::database(m_name));
    q.prepare(QStringLiteral("SELECT * FROM LoginUserHD WHERE UID=?"));
    q.addBindValue(uid);
    if (!q.exec() || !q.next())
        return std::nullopt;
    return rowOf(q);
}

qint64 TLocalDb::LatestUid() const
{
    QSqlQuery q(QSqlDatabase::database(m_name));
    return q.exec(QStringLiteral("SELECT UID FROM LoginUserHD ORDER BY LogDT DESC LIMIT 1")) && q.next()
               ? q.value(0).toLongLong()
               : 0;
}

QList<TLoginUserRow> TLocalDb::Users() const
{
    QList<TLoginUserRow> out;
    QSqlQuery q(QSqlDatabase::database(m_name));
    if (q.exec(QStringLiteral("SELECT * FROM LoginUserHD ORDER BY LogDT DESC")))
        while (q.next())
            out << rowOf(q);
    return out;
}

void TLocalDb::SaveLoginUser(qint64 uid, const QString &nick, const QString &password, bool remember)
{
    QSqlQuery q(QSqlDatabase::database(m_name));
    q.prepare(QStringLiteral("INSERT INTO LoginUserHD(UID,MC,MM,LogDT) VALUES(?,?,?,?) ON CONFLICT(UID) DO UPDATE "
                             "SET MC=excluded.MC, MM=excluded.MM, LogDT=excluded.LogDT"));
    q.addBindValue(uid);
    q.addBindValue(nick);
    q.addBindValue(ScramblePassword(remember ? password : QString()));
    // The latest login must sort first even when two saves fall in the same millisecond.
    QDateTime at = QDateTime::currentDateTime();
    QSqlQuery newest(QSqlDatabase::database(m_name));
    if (newest.exec(QStringLiteral("SELECT MAX(LogDT) FROM LoginUserHD")) && newest.next()) {
        const QDateTime last = newest.value(0).toDateTime();
        if (last.isValid() && at <= last)
            at = last.addMSecs(1);
    }
    q.addBindValue(at);
    q.exec();
}

void TLocalDb::DeleteUser(qint64 uid)
{
    QSqlQuery q(QSqlDatabase::database(m_name));
    q.prepare(QStringLiteral("DELETE FROM LoginUserHD WHERE UID=?"));
    q.addBindValue(uid);
    q.exec();
    HeadCache::Forget(KindAccount, uid);
}

void TLocalDb::DeleteAllUsers()
{
    QSqlQuery(QSqlDatabase::database(m_name)).exec(QStringLiteral("DELETE FROM LoginUserHD"));
    HeadCache::Clear();
}

void TLocalDb::SetCurrentAccount(qint64 uid)
{
    // The cached heads of lists belong to the account's tables.
    if (uid != m_account)
        HeadCache::Clear();
    m_account = uid;
}

void TLocalDb::SetHideLog(qint64 uid, int hideLog)
{
    QSqlQuery q(QSqlDatabase::database(m_name));
    q.prepare(QStringLiteral("UPDATE LoginUserHD SET HideLog=? WHERE UID=?"));
    q.addBindValue(hideLog);
    q.addBindValue(uid);
    q.exec();
}

bool TLocalDb::CreateAccountTables(qint64 uid)
{
    if (uid <= 0)
        return false;
    QSqlQuery q(QSqlDatabase::database(m_name));
    return q.exec(QStringLiteral("CREATE TABLE IF NOT EXISTS Frend%1").arg(uid) + QLatin1String(kCacheColumns)) &&
           q.exec(QStringLiteral("CREATE TABLE IF NOT EXISTS MyQun%1").arg(uid) + QLatin1String(kCacheColumns));
}

TTakenMsg TLocalDb::LastTakenMsg(qint64 uid) const
{
    QSqlQuery q(QSqlDatabase::database(m_name));
    q.prepare(QStringLiteral("SELECT LastID,Token FROM MsgTaken WHERE UID=?"));
    q.addBindValue(uid);
    TTakenMsg last;
    if (q.exec() && q.next())
        last = {q.value(0).toLongLong(), q.value(1).toString()};
    return last;
}

QSet<QString> TLocalDb::ShownMsgTokens(qint64 uid)
{
    QSqlQuery q(QSqlDatabase::database(m_name));
    q.prepare(QStringLiteral("DELETE FROM MsgShown WHERE UID=? AND TakenDT<?"));
    q.addBindValue(uid);
    q.addBindValue(Clock::now().addDays(-kShownDays));
    q.exec();
    q.prepare(QStringLiteral("SELECT Token FROM MsgShown WHERE UID=?"));
    q.addBindValue(uid);
    QSet<QString> tokens;
    if (q.exec())
        while (q.next())
            tokens.insert(q.value(0).toString());
    return tokens;
}

bool TLocalDb::SaveTakenMsgs(qint64 uid, const TTakenMsg &last, const QStringList &shown, QList<TKeptMsg> *kept)
{
    QList<TKeptMsg> none;
    QList<TKeptMsg> &rows = kept ? *kept : none;
    QSqlDatabase db = QSqlDatabase::database(m_name);
    if (!db.transaction())
        return false;
    QSqlQuery q(db);
    q.prepare(QStringLiteral("INSERT OR IGNORE INTO MsgShown(UID,Token,TakenDT) VALUES(?,?,?)"));
    const QDateTime now = Clock::now();
    bool ok = true;
    for (const QString &token : shown) {
        q.bindValue(0, uid);
        q.bindValue(1, token);
        q.bindValue(2, now);
        ok = ok && q.exec();
    }
    q.prepare(QStringLiteral("INSERT INTO MsgKept(UID,ID,Token,XXLB,CKLB,FYID,CKID,ZQID,FYXM,FYSJ,MSG,FYDT) "
                             "VALUES(?,?,?,?,?,?,?,?,?,?,?,?)"));
    for (TKeptMsg &m : rows) {
        const QVariantList values = {uid,    m.ID,   m.Token, m.XXLB, m.CKLB, m.FYID,
                                     m.CKID, m.ZQID, m.FYXM,  m.FYSJ, m.MSG,  m.FYDT};
        for (int i = 0; i < values.size(); ++i)
            q.bindValue(i, values.at(i));
        ok = ok && q.exec();
        m.Key = ok ? q.lastInsertId().toLongLong() : 0;
    }
    q.prepare(QStringLiteral("INSERT OR REPLACE INTO MsgTaken(UID,LastID,Token) VALUES(?,?,?)"));
    q.addBindValue(uid);
    q.addBindValue(last.ID);
    q.addBindValue(last.Token);
    ok = ok && q.exec() && (rows.isEmpty() || BoundKeptMsgs(db, uid));
    if (ok && db.commit())
        return true;
    db.rollback();
    for (TKeptMsg &m : rows)
        m.Key = 0;
    return false;
}

bool TLocalDb::BoundKeptMsgs(QSqlDatabase &db, qint64 uid)
{
    QSqlQuery q(db);
    q.prepare(QStringLiteral("SELECT COUNT(*) FROM MsgKept WHERE UID=?"));
    q.addBindValue(uid);
    if (!q.exec() || !q.next())
        return false;
    if (q.value(0).toLongLong() <= KeptBound)
        return true;
    q.prepare(QStringLiteral("SELECT Seq,XXLB,CASE WHEN XXLB IN (1,2) THEN CKID ELSE FYID END,Gone FROM MsgKept "
                             "WHERE UID=? AND %1 ORDER BY Seq DESC")
                  .arg(QLatin1String(kChatText)));
    q.addBindValue(uid);
    if (!q.exec())
        return false;
    // Newest first: the newest rows stay, and the newest of every conversation, which counts the
    // conversation's rows that leave.
    using Conversation = QPair<int, qint64>;
    QHash<Conversation, qint64> oldestStaying, gone;
    QList<qint64> leaving;
    int staying = 0;
    while (q.next()) {
        const qint64 seq = q.value(0).toLongLong();
        const Conversation c{q.value(1).toInt(), q.value(2).toLongLong()};
        if (staying < KeptBound || !oldestStaying.contains(c)) {
            oldestStaying[c] = seq;
            ++staying;
        } else {
            leaving << seq;
            gone[c] += 1 + q.value(3).toLongLong();
        }
    }
    q.finish();
    if (!q.prepare(QStringLiteral("DELETE FROM MsgKept WHERE Seq=?")))
        return false;
    for (qint64 seq : std::as_const(leaving)) {
        q.bindValue(0, seq);
        if (!q.exec())
            return false;
    }
    if (!q.prepare(QStringLiteral("UPDATE MsgKept SET Gone=Gone+? WHERE Seq=?")))
        return false;
    for (auto it = gone.cbegin(); it != gone.cend(); ++it) {
        q.bindValue(0, it.value());
        q.bindValue(1, oldestStaying.value(it.key()));
        if (!q.exec())
            return false;
    }
    return true;
}

QList<TKeptMsg> TLocalDb::KeptMsgs(qint64 uid) const
{
    QSqlQuery q(QSqlDatabase::database(m_name));
    q.prepare(QStringLiteral("SELECT Seq,ID,Token,XXLB,CKLB,FYID,CKID,ZQID,FYXM,FYSJ,MSG,FYDT,Gone FROM MsgKept "
                             "WHERE UID=? ORDER BY Seq"));
    q.addBindValue(uid);
    QList<TKeptMsg> out;
    if (q.exec())
        while (q.next()) {
            TKeptMsg m;
            m.Key = q.value(0).toLongLong();
            m.ID = q.value(1).toLongLong();
            m.Token = q.value(2).toString();
            m.XXLB = q.value(3).toInt();
            m.CKLB = q.value(4).toInt();
            m.FYID = q.value(5).toInt();
            m.CKID = q.value(6).toInt();
            m.ZQID = q.value(7).toInt();
            m.FYXM = q.value(8).toString();
            m.FYSJ = q.value(9).toString();
            m.MSG = q.value(10).toString();
            m.FYDT = q.value(11).toDateTime();
            m.Gone = q.value(12).toInt();
            out << m;
        }
    return out;
}

bool TLocalDb::DropKeptMsgs(const QList<qint64> &keys)
{
    if (keys.isEmpty())
        return true;
    QSqlDatabase db = QSqlDatabase::database(m_name);
    if (!db.transaction())
        return false;
    QSqlQuery q(db);
    q.prepare(QStringLiteral("DELETE FROM MsgKept WHERE Seq=?"));
    bool ok = true;
    for (qint64 key : keys) {
        q.bindValue(0, key);
        ok = ok && q.exec();
    }
    if (ok && db.commit())
        return true;
    db.rollback();
    return false;
}

QString TLocalDb::table(Kind kind) const
{
    switch (kind) {
    case KindFriend:
        return QStringLiteral("Frend%1").arg(m_account);
    case KindGroup:
        return QStringLiteral("MyQun%1").arg(m_account);
    case KindAccount:
        return QStringLiteral("LoginUserHD");
    }
    return {};
}

bool TLocalDb::knownField(const QString &field)
{
    static const QStringList fields = {QStringLiteral("CRC"), QStringLiteral("HideLog")};
    return fields.contains(field);
}

int TLocalDb::LookupInt(Kind kind, const QString &field, qint64 uid, int Default) const
{
    if (!knownField(field))
        return Default;
    QSqlQuery q(QSqlDatabase::database(m_name));
    q.prepare(QStringLiteral("SELECT %1 FROM %2 WHERE UID=?").arg(field, table(kind)));
    q.addBindValue(uid);
    if (!q.exec() || !q.next() || q.value(0).isNull())
        return Default;
    return q.value(0).toInt();
}

bool TLocalDb::UpdateInt(Kind kind, qint64 uid, const QString &field, qint64 value)
{
    if (!knownField(field))
        return false;
    QSqlQuery q(QSqlDatabase::database(m_name));
    q.prepare(QStringLiteral("UPDATE %1 SET %2=? WHERE UID=?").arg(table(kind), field));
    q.addBindValue(value);
    q.addBindValue(uid);
    return q.exec() && q.numRowsAffected() == 1;
}

bool TLocalDb::SetFriendName(qint64 account, qint64 uid, const QString &name)
{
    QSqlQuery q(QSqlDatabase::database(m_name));
    q.prepare(QStringLiteral("UPDATE Frend%1 SET MC=? WHERE UID=?").arg(account));
    q.addBindValue(name);
    q.addBindValue(uid);
    return q.exec();
}

QImage TLocalDb::ScaleHead(const QImage &source, int size)
{
    return source.scaled(size, size, Qt::IgnoreAspectRatio, Qt::SmoothTransformation)
        .convertToFormat(QImage::Format_ARGB32);
}

QImage TLocalDb::DefaultHead(bool group, int size)
{
    // Drawn once per kind and size: a plain silhouette on a soft square.
    QImage img(size, size, QImage::Format_ARGB32);
    img.fill(group ? QColor(96, 160, 220) : QColor(120, 180, 120));
    QPainter p(&img);
    p.setRenderHint(QPainter::Antialiasing);
    p.setBrush(Qt::white);
    p.setPen(Qt::NoPen);
    p.drawEllipse(QRectF(size * 0.3, size * 0.15, size * 0.4, size * 0.4));
    p.drawEllipse(QRectF(size * 0.15, size * 0.6, size * 0.7, size * 0.6));
    return img;
}

bool TLocalDb::SaveHeadToDb(const QByteArray &png, qint64 uid, Kind kind)
{
    QImage src;
    if (!src.loadFromData(png, "PNG"))
        return false;
    QSqlQuery q(QSqlDatabase::database(m_name));
    const QString t = table(kind);
    q.prepare(QStringLiteral("INSERT OR IGNORE INTO %1(UID) VALUES(?)").arg(t));
    q.addBindValue(uid);
    if (!q.exec())
        return false;
    QStringList sets = {QStringLiteral("P60=?"), QStringLiteral("P40=?"), QStringLiteral("P20=?")};
    QVariantList values = {pngOf(ScaleHead(src, 60)), pngOf(ScaleHead(src, 40)), pngOf(ScaleHead(src, 20))};
    if (kind == KindAccount) {
        sets << QStringLiteral("PIC=?") << QStringLiteral("P80=?");
        values << png << pngOf(ScaleHead(src, 80));
    }
    q.prepare(QStringLiteral("UPDATE %1 SET %2 WHERE UID=?").arg(t, sets.join(u',')));
    for (const QVariant &v : values)
        q.addBindValue(v);
    q.addBindValue(uid);
    const bool ok = q.exec();
    HeadCache::Forget(kind, uid);
    return ok;
}

namespace {
// The column of a head of that kind and size; empty when GetHead refuses them.
QString headColumn(int kind, int size)
{
    if (kind != TLocalDb::KindFriend && kind != TLocalDb::KindGroup && kind != TLocalDb::KindAccount)
        return {};
    const bool account = kind == TLocalDb::KindAccount;
    if (!(size == 20 || size == 40 || size == 60 || (account && (size == 80 || size == 100))))
        return {};
    return size == 100 ? QStringLiteral("PIC") : QStringLiteral("P%1").arg(size);
}
} // namespace

QHash<qint64, QByteArray> TLocalDb::HeadBytes(int kind, int size, const QList<qint64> &uids) const
{
    QHash<qint64, QByteArray> out;
    const QString column = headColumn(kind, size);
    if (column.isEmpty() || uids.isEmpty())
        return out;
    // SQLite builds of old take at most 999 bound values a statement.
    constexpr qsizetype Chunk = 500;
    QSqlQuery q(QSqlDatabase::database(m_name));
    q.setForwardOnly(true);
    for (qsizetype from = 0; from < uids.size(); from += Chunk) {
        const qsizetype n = std::min(Chunk, uids.size() - from);
        QString marks = QStringLiteral("?");
        marks.reserve(int(n * 2));
        for (qsizetype i = 1; i < n; ++i)
            marks += QStringLiteral(",?");
        if (!q.prepare(QStringLiteral("SELECT UID,%1 FROM %2 WHERE UID IN (%3)").arg(column, table(Kind(kind)), marks)))
            return out;
        for (qsizetype i = 0; i < n; ++i)
            q.addBindValue(uids.at(from + i));
        if (!q.exec())
            return out;
        while (q.next())
            out.insert(q.value(0).toLongLong(), q.value(1).toByteArray());
    }
    return out;
}

bool TLocalDb::GetHead(QImage &bitmap, int kind, int size, qint64 uid) const
{
    const QString column = headColumn(kind, size);
    if (column.isEmpty())
        return false;
    QSqlQuery q(QSqlDatabase::database(m_name));
    q.prepare(QStringLiteral("SELECT %1 FROM %2 WHERE UID=?").arg(column, table(Kind(kind))));
    q.addBindValue(uid);
    if (!q.exec() || !q.next()) {
        bitmap = DefaultHead(kind == KindGroup, size);
        return false;
    }
    const QByteArray data = q.value(0).toByteArray();
    if (data.isEmpty())
        return false;
    QImage img;
    if (!img.loadFromData(data))
        return false;
    bitmap = img;
    return true;
}
