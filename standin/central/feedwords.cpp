/*
 * Stores and serves the pictures of posts and skins. handle matches the word and passes the
 * request to one function, which checks it before anything is written; the storing functions then
 * make their changes inside a TxGuard. Each request ends in one reply: a short text with a status,
 * or the raw picture from getOnePhoto. Errors met inside the engine callback are carried out in a
 * local string and answered after it returns.
 */
#include "central/feedwords.h"

#include "centralserver.h"
#include "gbk.h"
#include "httpcommon.h"
#include "tsqlengine.h"
#include "txguard.h"

#include <httplib.h>

namespace FeedWords {

namespace {
void reply(httplib::Response &res, int status, const QString &text)
{
    StandinHttp::sendText(res, status, text);
}

// -1 covers both an unknown post and a failed read, so sendDTPhotos turns these away like someone
// else's post.
qint64 ownerOfPost(CentralServer &central, qint64 id)
{
    qint64 owner = -1;
    central.withEngine([&](tsql::Engine &e) {
        const tsql::ExecResult r = e.execNative(QStringLiteral("SELECT UID FROM MSGDongTai WHERE ID=?1"), {id});
        if (r.ok && !r.sets.isEmpty() && !r.sets.first().rows.isEmpty())
            owner = r.sets.first().rows.first().value(0).toLongLong();
    });
    return owner;
}

void sendDTPhotos(CentralServer &central, qint64 account, const httplib::Request &req, httplib::Response &res)
{
    bool ok = false;
    const qint64 post = StandinHttp::formField(req, "DTID").toLongLong(&ok);
    const int count = StandinHttp::formField(req, "ImageCount").toInt();
    if (!ok || count < 1 || count > 9)
        return reply(res, 400, QStringLiteral("错误:参数不对"));
    // Only the caller's own post takes pictures, whatever UID the form says.
    if (ownerOfPost(central, post) != account)
        return reply(res, 403, QStringLiteral("错误:不是自己的动态"));
    // Every pair is checked and copied before the transaction starts, so a missing or unsuitable
    // picture leaves the stored ones untouched. With ImageCount 2 the parts maxFile1, minFile1,
    // maxFile2 and minFile2 are required.
    QList<QPair<QByteArray, QByteArray>> pairs;
    for (int i = 1; i <= count; ++i) {
        const std::string maxName = "maxFile" + std::to_string(i), minName = "minFile" + std::to_string(i);
        if (!req.has_file(maxName) || !req.has_file(minName))
            return reply(res, 400, QStringLiteral("错误:缺少图片%1").arg(i));
        // Binding a reference to the content member keeps a returned temporary alive until this
        // turn of the loop ends, so the bytes are still there for the copy below.
        const std::string &big = req.get_file_value(maxName).content;
        const std::string &small = req.get_file_value(minName).content;
        if (!StandinHttp::looksLikeJpeg(big) || !StandinHttp::looksLikeJpeg(small) || big.size() > MaxPictureBytes ||
            small.size() > MaxPictureBytes)
            return reply(res, 400, QStringLiteral("错误:图片不对"));
        pairs.append(
            {QByteArray(big.data(), qsizetype(big.size())), QByteArray(small.data(), qsizetype(small.size()))});
    }
    QString error;
    central.withEngine([&](tsql::Engine &e) {
        TxGuard tx(e);
        // A repeat for the same post replaces its pictures.
        tsql::ExecResult r = tx.exec(QStringLiteral("DELETE FROM MSGDTPhotos WHERE DTID=?1"), {post});
        // After a failed insert the rest are skipped, and r keeps that failure for finish and for
        // the error text.
        for (const auto &p : pairs)
            if (r.ok)
                r = tx.exec(QStringLiteral("INSERT INTO MSGDTPhotos(DTID,MaxPic,MinPic) VALUES(?1,?2,?3)"),
                            {post, p.first, p.second});
        tx.finish(r);
        error = r.ok ? QString() : r.error;
    });
    if (!error.isEmpty())
        return reply(res, 500, QStringLiteral("错误:") + error);
    reply(res, 200, QStringLiteral("11"));
}

// SendPFPhotos: UID the caller (own skin, one row, replaced) or 0 (a new system skin at the next
// XH); XH non-zero copies that system skin, else the JPEG part maxFile is the picture.
void sendPFPhotos(CentralServer &central, qint64 account, const httplib::Request &req, httplib::Response &res)
{
    bool uidOk = false, xhOk = false;
    const qint64 uid = StandinHttp::formField(req, "UID").toLongLong(&uidOk);
    const int xh = StandinHttp::formField(req, "XH").toInt(&xhOk);
    // A missing or non-numeric field fails here as well. UID 0 with a non-zero XH is refused: a
    // system skin can be copied to an account, not to another system skin.
    if (!uidOk || !xhOk || (uid != 0 && uid != account) || (uid == 0 && xh != 0))
        return reply(res, 400, QStringLiteral("错误:参数不对"));
    QByteArray pic;
    if (xh == 0) {
        if (!req.has_file("maxFile"))
            return reply(res, 400, QStringLiteral("错误:缺少图片"));
        const std::string &bytes = req.get_file_value("maxFile").content;
        if (!StandinHttp::looksLikeJpeg(bytes) || bytes.size() > MaxPictureBytes)
            return reply(res, 400, QStringLiteral("错误:图片不对"));
        pic = QByteArray(bytes.data(), qsizetype(bytes.size()));
    }
    QString error;
    central.withEngine([&](tsql::Engine &e) {
        // The skin to copy is looked up before the transaction, so an unknown XH leaves the
        // caller's present skin in place.
        if (xh != 0) {
            const tsql::ExecResult r = e.execNative(
                QStringLiteral("SELECT Pic FROM SpacePhotos WHERE UID=0 AND FLX='GRPIFU' AND XH=?1"), {xh});
            if (r.ok && !r.sets.isEmpty() && !r.sets.first().rows.isEmpty())
                pic = r.sets.first().rows.first().value(0).toByteArray();
            if (pic.isEmpty()) {
                error = QStringLiteral("皮肤不存在");
                return;
            }
        }
        TxGuard tx(e);
        tsql::ExecResult r;
        // The stored XH tells where an own skin came from: 0 for an upload, otherwise the number
        // of the copied system skin.
        if (uid != 0) {
            r = tx.exec(QStringLiteral("DELETE FROM SpacePhotos WHERE UID=?1 AND FLX='GRPIFU'"), {uid});
            if (r.ok)
                r = tx.exec(QStringLiteral("INSERT INTO SpacePhotos(UID,FLX,XH,Pic) VALUES(?1,'GRPIFU',?2,?3)"),
                            {uid, xh, pic});
        } else {
            // Numbers follow the highest one in use: after 4 comes 5, and with no system skin yet
            // COALESCE makes the first one 1. XH 0 thus stays free to mean an uploaded picture.
            r = tx.exec(QStringLiteral("INSERT INTO SpacePhotos(UID,FLX,XH,Pic) VALUES(0,'GRPIFU',"
                                       "(SELECT COALESCE(MAX(XH),0)+1 FROM SpacePhotos WHERE UID=0 AND "
                                       "FLX='GRPIFU'),?1)"),
                        {pic});
        }
        tx.finish(r);
        error = r.ok ? QString() : r.error;
    });
    if (!error.isEmpty())
        return reply(res, 400, QStringLiteral("错误:") + error);
    reply(res, 200, QStringLiteral("11"));
}

void getOnePhoto(CentralServer &central, const httplib::Request &req, httplib::Response &res)
{
    const QString kind = StandinHttp::formField(req, "PhotoLX");
    const QString size = StandinHttp::formField(req, "PhotoGG");
    const qint64 id = StandinHttp::formField(req, "ID").toLongLong();
    const bool skin = kind == QLatin1String("ZPQ");
    // Kind and size have to match in case, unlike the word itself in handle.
    if ((kind != QLatin1String("DT") && !skin) || (size != QLatin1String("Min") && size != QLatin1String("Max")))
        return reply(res, 404, QStringLiteral("错误:图片不存在"));
    QByteArray pic;
    // A column name cannot be bound as a parameter, so for posts it is picked from two fixed
    // names. For a skin the size is an ordinary value bound as ?2, and a row without MinPic gives
    // Pic for "Min".
    central.withEngine([&](tsql::Engine &e) {
        // A skin keeps one picture, served for both sizes; a wall photo has its small one.
        const tsql::ExecResult r =
            skin ? e.execNative(QStringLiteral("SELECT CASE WHEN ?2='Min' THEN COALESCE(MinPic,Pic) ELSE Pic END "
                                               "FROM SpacePhotos WHERE ID=?1 AND FLX IN ('GRPIFU','GRZPQ','QUNZPQ')"),
                                {id, size})
                 : e.execNative(
                       QStringLiteral("SELECT %1 FROM MSGDTPhotos WHERE ID=?1")
                           .arg(size == QLatin1String("Max") ? QStringLiteral("MaxPic") : QStringLiteral("MinPic")),
                       {id});
        if (r.ok && !r.sets.isEmpty() && !r.sets.first().rows.isEmpty())
            pic = r.sets.first().rows.first().value(0).toByteArray();
    });
    // An unknown ID, a failed read and an empty column all end as 404.
    if (pic.isEmpty())
        return reply(res, 404, QStringLiteral("错误:图片不存在"));
    // The string is built with an explicit size because JPEG data can contain zero bytes, which
    // would otherwise cut it short.
    res.status = 200;
    res.set_content(std::string(pic.constData(), size_t(pic.size())), "image/jpeg");
}
} // namespace

// True means that the request has been answered, possibly with an error, so the caller must not
// write a second reply.
bool handle(CentralServer &central, qint64 account, const httplib::Request &req, httplib::Response &res,
            const QString &lx)
{
    if (lx.compare(QLatin1String("SendDTPhotos"), Qt::CaseInsensitive) == 0) {
        sendDTPhotos(central, account, req, res);
        return true;
    }
    if (lx.compare(QLatin1String("SendPFPhotos"), Qt::CaseInsensitive) == 0) {
        sendPFPhotos(central, account, req, res);
        return true;
    }
    if (lx.compare(QLatin1String("GetOnePhoto"), Qt::CaseInsensitive) == 0) {
        getOnePhoto(central, req, res);
        return true;
    }
    return false;
}

} // namespace FeedWords
