/*
 * Keeps, gives back and deletes album photos, and filters what client SQL sees of them. handle()
 * picks the word and passes on the caller's account; the word functions then check that account
 * against the photo's row or the group role before they touch a picture. A photo is a MSGPhotos
 * row plus a MSGPhotoPics row under the same ID, so both are written and deleted inside one
 * transaction. Client statements take another path: prepareReads() has to run on the same
 * connection before each of them, because the filter is a temp view that lives on that connection.
 */
#include "central/photowords.h"

#include "central/sharedfiles.h"
#include "centralserver.h"
#include "clock.h"
#include "httpcommon.h"
#include "tsqlengine.h"
#include "txguard.h"

#include <QRegularExpression>
#include <httplib.h>
#include <sqlite3.h>

namespace PhotoWords {

namespace {
void reply(httplib::Response &res, int status, const QString &text)
{
    StandinHttp::sendText(res, status, text);
}

// The columns the right checks need. The meaning of did hangs on flx: the owner's account for
// GRPhoto, the group's id for GXPhoto.
struct Photo {
    qint64 id = 0, did = 0, uid = 0;
    QString flx;
    bool hidden = false;
};

// False stands for a missing row and for a failed query alike, and *out is then left as it was, so
// a caller must stop there. A null IsHide counts as shown.
bool photoRow(CentralServer &central, qint64 id, Photo *out)
{
    bool found = false;
    central.withEngine([&](tsql::Engine &e) {
        const tsql::ExecResult r =
            e.execNative(QStringLiteral("SELECT ID,DID,UID,FLX,COALESCE(IsHide,0) FROM MSGPhotos WHERE ID=?1"), {id});
        if (!r.ok || r.sets.isEmpty() || r.sets.first().rows.isEmpty())
            return;
        const QVariantList &row = r.sets.first().rows.first();
        *out = Photo{row.value(0).toLongLong(), row.value(1).toLongLong(), row.value(2).toLongLong(),
                     row.value(3).toString(), row.value(4).toInt() != 0};
        found = true;
    });
    return found;
}

bool isPersonal(const QString &flx)
{
    return flx.compare(QLatin1String("GRPhoto"), Qt::CaseInsensitive) == 0;
}
bool isGroup(const QString &flx)
{
    return flx.compare(QLatin1String("GXPhoto"), Qt::CaseInsensitive) == 0;
}

// The album's owner or the uploader: the one who may hide it and still sees it hidden.
bool ownsPhoto(const Photo &p, qint64 account)
{
    // Without account > 0 a caller numbered 0 would own rows whose UID is null, as null reads as
    // 0. DID is compared for personal albums only: in a group album it is a group's id, and group
    // 7 has nothing to do with account 7.
    return account > 0 && (p.uid == account || (isPersonal(p.flx) && p.did == account));
}

void sendPhotos(CentralServer &central, qint64 account, const httplib::Request &req, httplib::Response &res)
{
    bool ok = false;
    // ok tells a missing or malformed DID from a real number; toLongLong() alone would give 0 for
    // both.
    const qint64 did = StandinHttp::formField(req, "DID").toLongLong(&ok);
    const QString flx = StandinHttp::formField(req, "FLX");
    if (!ok || (!isPersonal(flx) && !isGroup(flx)))
        return reply(res, 400, QStringLiteral("错误:参数不对"));
    // A personal album takes only the caller's own photos; a group album those of its members.
    if (isPersonal(flx) ? did != account : SharedFiles::roleInGroup(central, account, did) <= 0)
        return reply(res, 403, QStringLiteral("错误:没有权限"));
    if (!req.has_file("maxFile") || !req.has_file("minFile"))
        return reply(res, 400, QStringLiteral("错误:缺少图片"));
    const std::string &big = req.get_file_value("maxFile").content;
    const std::string &small = req.get_file_value("minFile").content;
    // Both pictures have to pass, since they are kept together. A picture of exactly 4194304 bytes
    // is still taken.
    if (!StandinHttp::looksLikeJpeg(big) || !StandinHttp::looksLikeJpeg(small) || big.size() > MaxPictureBytes ||
        small.size() > MaxPictureBytes)
        return reply(res, 400, QStringLiteral("错误:图片不对"));
    // A longer caption is cut to its first 50 UTF-16 units, not refused.
    const QString caption = StandinHttp::formField(req, "ACap").left(CaptionLimit);
    const QString now = Clock::now().toString(QStringLiteral("yyyy-MM-dd hh:mm:ss.zzz"));
    QString error;
    central.withEngine([&](tsql::Engine &e) {
        TxGuard tx(e);
        // FLX goes in with its fixed spelling whatever case the client sent, because the filter in
        // prepareReads() compares it with the literal 'GRPhoto'.
        tsql::ExecResult r = tx.exec(QStringLiteral("INSERT INTO MSGPhotos(DID,FLX,UID,ACap,IsHide,MKRQ,FSize,DownNum) "
                                                    "VALUES(?1,?2,?3,?4,0,?5,?6,0)"),
                                     {did, isPersonal(flx) ? QStringLiteral("GRPhoto") : QStringLiteral("GXPhoto"),
                                      account, caption, now, qint64(big.size())});
        // last_insert_rowid() is the photo row just inserted on this connection, which is what
        // ties the pictures to it. Another insert between the two statements would break that tie.
        if (r.ok)
            r = tx.exec(
                QStringLiteral("INSERT INTO MSGPhotoPics(ID,MaxPic,MinPic) "
                               "VALUES(last_insert_rowid(),?1,?2)"),
                {QByteArray(big.data(), qsizetype(big.size())), QByteArray(small.data(), qsizetype(small.size()))});
        tx.finish(r);
        error = r.ok ? QString() : r.error;
    });
    if (!error.isEmpty())
        return reply(res, 500, QStringLiteral("错误:") + error);
    reply(res, 200, QStringLiteral("11"));
}

// A hidden photo, a foreign group's photo and a missing one get the same 404, so the answer does
// not tell whether the photo exists. A personal photo that is not hidden goes to any account.
void getOnePhoto(CentralServer &central, qint64 account, const httplib::Request &req, httplib::Response &res)
{
    const QString size = StandinHttp::formField(req, "PhotoGG");
    const qint64 id = StandinHttp::formField(req, "ID").toLongLong();
    Photo p;
    // A group album is its members' only, as the group's files are.
    if ((size != QLatin1String("Min") && size != QLatin1String("Max")) || !photoRow(central, id, &p) ||
        (p.hidden && !ownsPhoto(p, account)) ||
        (isGroup(p.flx) && SharedFiles::roleInGroup(central, account, p.did) <= 0))
        return reply(res, 404, QStringLiteral("错误:图片不存在"));
    QByteArray pic;
    central.withEngine([&](tsql::Engine &e) {
        // A column name cannot be a bound parameter, so it is put into the text. It is one of two
        // fixed names, not the client's word.
        const tsql::ExecResult r =
            e.execNative(QStringLiteral("SELECT %1 FROM MSGPhotoPics WHERE ID=?1")
                             .arg(size == QLatin1String("Max") ? QStringLiteral("MaxPic") : QStringLiteral("MinPic")),
                         {id});
        if (r.ok && !r.sets.isEmpty() && !r.sets.first().rows.isEmpty())
            pic = r.sets.first().rows.first().value(0).toByteArray();
    });
    if (pic.isEmpty())
        return reply(res, 404, QStringLiteral("错误:图片不存在"));
    res.status = 200;
    res.set_content(std::string(pic.constData(), size_t(pic.size())), "image/jpeg");
}

// Refusals go out with status 200 and "NO"; success echoes the IsOk text the client sent along.
void delPhoto(CentralServer &central, qint64 account, const httplib::Request &req, httplib::Response &res)
{
    const QString isOk = StandinHttp::param(req, "IsOk");
    Photo p;
    bool allowed = photoRow(central, StandinHttp::param(req, "ID").toLongLong(), &p);
    // Role 2 is an administrator and 3 the owner. A plain member (1) may delete only what he
    // uploaded himself.
    if (allowed)
        allowed = ownsPhoto(p, account) || (isGroup(p.flx) && SharedFiles::roleInGroup(central, account, p.did) >= 2);
    if (!allowed)
        return reply(res, 200, QStringLiteral("NO"));
    // The photo goes with its pictures and its comment threads.
    bool deleted = false;
    central.withEngine([&](tsql::Engine &e) {
        TxGuard tx(e);
        tx.exec(QStringLiteral("DELETE FROM MSGPhotos WHERE ID=?1"), {p.id});
        tx.exec(QStringLiteral("DELETE FROM MSGPhotoPics WHERE ID=?1"), {p.id});
        tx.exec(QStringLiteral("DELETE FROM MSGXCPL WHERE XCID=?1"), {p.id});
        // The commit alone decides the answer: if it fails, the client gets "NO".
        deleted = tx.commit();
    });
    reply(res, 200, deleted ? isOk : QStringLiteral("NO"));
}

// Anchored at both ends, so nothing can ride along: "UPDATE MSGPhotos SET IsHide=1 WHERE ID=12"
// matches and captures 12, while the same text with " OR ID=13" behind it does not.
const QRegularExpression &toggleShape()
{
    static const QRegularExpression toggle(
        QStringLiteral(
            "^\\s*UPDATE\\s+(?:\\[?dbo\\]?\\s*\\.\\s*)?\\[?MSGPhotos\\]?\\s+SET\\s+\\[?IsHide\\]?\\s*=\\s*[01]\\s+"
            "WHERE\\s+\\[?ID\\]?\\s*=\\s*(\\d+)\\s*;?\\s*$"),
        QRegularExpression::CaseInsensitiveOption);
    return toggle;
}

// The word boundaries keep longer names such as MSGPhotos2 out. A mention inside a string literal
// counts too, which merely sets up the view.
bool namesPhotos(const QString &sql)
{
    static const QRegularExpression re(QStringLiteral("\\bMSGPhotos\\b"), QRegularExpression::CaseInsensitiveOption);
    return sql.contains(re);
}
} // namespace

// The main. prefix matters: SQLite looks in temp first and could otherwise find a view left there
// for a different account. This rule, ownsPhoto() and the filter in prepareReads() have to agree
// on who sees a hidden photo.
bool maySee(CentralServer &central, qint64 account, qint64 id)
{
    // Beside the caller's view of the table: the rule sees every row.
    const QVariantList row = central.firstRow(
        QStringLiteral("SELECT ID,DID,UID,FLX,COALESCE(IsHide,0) FROM main.MSGPhotos WHERE ID=?1"), {id});
    if (row.isEmpty())
        return false;
    const Photo p{row.value(0).toLongLong(), row.value(1).toLongLong(), row.value(2).toLongLong(),
                  row.value(3).toString(), row.value(4).toInt() != 0};
    if (p.hidden && !ownsPhoto(p, account))
        return false;
    return !isGroup(p.flx) || SharedFiles::roleInGroup(central, account, p.did) > 0;
}

// False leaves res untouched, so the request can still be offered to other handlers. The comma
// expressions run the word and then report it as taken, even when the word itself refused.
bool handle(CentralServer &central, qint64 account, const httplib::Request &req, httplib::Response &res,
            const QString &lx)
{
    auto is = [&lx](const char *w) { return lx.compare(QLatin1String(w), Qt::CaseInsensitive) == 0; };
    if (is("SendPhotos"))
        return sendPhotos(central, account, req, res), true;
    if (is("GetOnePhoto") && StandinHttp::formField(req, "PhotoLX") == QLatin1String("XC"))
        return getOnePhoto(central, account, req, res), true;
    if (is("RunSimpleWeb") &&
        StandinHttp::param(req, "LXF").compare(QLatin1String("DelPhoto"), Qt::CaseInsensitive) == 0)
        return delPhoto(central, account, req, res), true;
    return false;
}

void prepareReads(tsql::Engine &engine, const QString &sql, qint64 account)
{
    // The hide toggle (checked before it gets here) writes the table itself; every other
    // statement sees a view of the same name that shadows the table on this connection, so any
    // other write fails. Connections are kept between callers: the view is checked against this
    // caller before every statement and made anew when it was left by another.
    const bool filtered = namesPhotos(sql) && !toggleShape().match(sql).hasMatch();
    // For account 12 this ends in "(12>0 AND (UID=12 OR (FLX='GRPhoto' AND DID=12)))", the same
    // rule as ownsPhoto(). For account 0 only the photos that are not hidden remain.
    const QString filter = QStringLiteral("WHERE COALESCE(IsHide,0)=0 OR (%1>0 AND (UID=%1 OR "
                                          "(FLX='GRPhoto' AND DID=%1)))")
                               .arg(account);
    // The view's own SQL text tells whose filter is in place, so no separate record can fall out
    // of step with the connection.
    const tsql::ExecResult r = engine.execKept(
        QStringLiteral("SELECT sql FROM sqlite_temp_master WHERE type='view' AND name='MSGPhotos' COLLATE NOCASE"));
    const QString have = r.ok && !r.sets.isEmpty() && !r.sets.first().rows.isEmpty()
                             ? r.sets.first().rows.first().value(0).toString()
                             : QString();
    // Only the end is compared, because SQLite rewrites the start of a stored CREATE statement.
    // The literal here and the one in the CREATE below must stay alike, or the view would be
    // rebuilt for each statement.
    if (filtered && have.endsWith(QLatin1String(" AS SELECT * FROM main.MSGPhotos ") + filter))
        return;
    if (!filtered && have.isEmpty())
        return;
    // Directly on the connection: the view is no table of the catalog, which needs no new reading.
    sqlite3 *db = engine.handle();
    // The old view goes first: creating a second one of the same name would fail, and the hide
    // toggle needs the real table back.
    if (!have.isEmpty())
        sqlite3_exec(db, "DROP VIEW IF EXISTS temp.MSGPhotos", nullptr, nullptr, nullptr);
    if (filtered)
        sqlite3_exec(db,
                     (QStringLiteral("CREATE TEMP VIEW MSGPhotos AS SELECT * FROM main.MSGPhotos ") + filter)
                         .toUtf8()
                         .constData(),
                     nullptr, nullptr, nullptr);
}

} // namespace PhotoWords
