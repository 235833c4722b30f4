/*
 * Turns one posted form into a new arrangement of the SpacePhotos rows of a single wall. The form
 * is parsed and its pictures are checked before the database is touched, so a malformed post costs
 * no query. Inside one withEngine call the right to edit is checked, the stored positions are
 * read, and the edit is tried out on an in-memory map; rows are written once the resulting
 * positions fit. A refusal inside that call travels out through the shared error text, whose being
 * empty means success.
 */
#include "central/spacewords.h"

#include "central/feedwords.h"
#include "centralserver.h"
#include "gbk.h"
#include "httpcommon.h"
#include "tsqlengine.h"
#include "txguard.h"

#include <QMap>
#include <QSet>
#include <httplib.h>

namespace SpaceWords {

namespace {
void reply(httplib::Response &res, int status, const QString &text)
{
    StandinHttp::sendText(res, status, text);
}

bool isJpeg(const std::string &s)
{
    return StandinHttp::looksLikeJpeg(s) && s.size() <= FeedWords::MaxPictureBytes;
}

// "1,2,3" (empty: none); false on anything that is not a position number.
bool positions(const QString &text, QList<int> &out)
{
    // Empty parts are skipped, so ",2,,3" yields 2 and 3. Values are appended as they are read:
    // after a false return, out may already hold the ones before the bad part.
    for (const QString &p : text.split(u',', Qt::SkipEmptyParts)) {
        bool ok = false;
        const int v = p.trimmed().toInt(&ok);
        if (!ok || v < 1 || v > 32767)
            return false;
        out << v;
    }
    return true;
}

bool isOwner(tsql::Engine &e, qint64 account, qint64 uid, const QString &flx)
{
    // A personal wall's UID is the account itself. For the other kind UID is a group id, and
    // either a ZkCrowd row naming the account as MainID or a ZkCrods row with IsMange=2 is enough.
    if (flx == QLatin1String("GRZPQ"))
        return uid == account;
    const tsql::ExecResult r =
        e.execNative(QStringLiteral("SELECT (SELECT COUNT(*) FROM ZkCrowd WHERE ID=?1 AND MainID=?2)+"
                                    "(SELECT COUNT(*) FROM ZkCrods WHERE CrdID=?1 AND UseID=?2 AND IsMange=2)"),
                     {uid, account});
    // A failed query counts as not being the owner, so the edit is refused.
    return r.ok && !r.sets.isEmpty() && !r.sets.first().rows.isEmpty() &&
           r.sets.first().rows.first().value(0).toInt() > 0;
}

void sendKJPhotos(CentralServer &central, qint64 account, const httplib::Request &req, httplib::Response &res)
{
    bool uidOk = false;
    const qint64 uid = StandinHttp::formField(req, "UID").toLongLong(&uidOk);
    const QString flx = StandinHttp::formField(req, "FLX");
    QList<int> del, add, reFrom, reTo;
    bool listsOk =
        positions(StandinHttp::formField(req, "DELXH"), del) && positions(StandinHttp::formField(req, "AddXH"), add);
    // Each move is "from-to" by position, as in "3-1,4-2". Both halves are appended to the same
    // pair, so "3-" leaves one number and is refused by the size check, while "1-2-3" fails on the
    // count of dashes.
    for (const QString &m : StandinHttp::formField(req, "ReXH").split(u',', Qt::SkipEmptyParts)) {
        QList<int> pair;
        listsOk = listsOk && m.count(u'-') == 1 && positions(m.section(u'-', 0, 0), pair) &&
                  positions(m.section(u'-', 1, 1), pair) && pair.size() == 2;
        if (listsOk) {
            reFrom << pair[0];
            reTo << pair[1];
        }
    }
    // From here on flx is one of two exact spellings, which lets isOwner treat whatever is not
    // GRZPQ as a group.
    if (!uidOk || (flx != QLatin1String("GRZPQ") && flx != QLatin1String("QUNZPQ")) || !listsOk)
        return reply(res, 400, QStringLiteral("错误:参数不对"));
    // Runs parallel to add: pics[k] holds the large and small picture for position add[k], and the
    // inserts below rely on that.
    QList<QPair<QByteArray, QByteArray>> pics;
    for (int i : add) {
        const std::string maxName = "maxFile" + std::to_string(i), minName = "minFile" + std::to_string(i);
        if (!req.has_file(maxName) || !req.has_file(minName))
            return reply(res, 400, QStringLiteral("错误:缺少图片%1").arg(i));
        const std::string &big = req.get_file_value(maxName).content;
        const std::string &small = req.get_file_value(minName).content;
        if (!isJpeg(big) || !isJpeg(small))
            return reply(res, 400, QStringLiteral("错误:图片不对"));
        pics.append({QByteArray(big.data(), qsizetype(big.size())), QByteArray(small.data(), qsizetype(small.size()))});
    }
    QString error;
    central.withEngine([&](tsql::Engine &e) {
        if (!isOwner(e, account, uid, flx)) {
            error = QStringLiteral("只能修改自己的照片墙");
            return;
        }
        // The positions as stored before this post.
        QMap<int, qint64> byXH;
        const tsql::ExecResult cur =
            e.execNative(QStringLiteral("SELECT ID,XH FROM SpacePhotos WHERE UID=?1 AND FLX=?2"), {uid, flx});
        if (!cur.ok) {
            error = cur.error;
            return;
        }
        if (!cur.sets.isEmpty())
            for (const QVariantList &row : cur.sets.first().rows)
                byXH.insert(row.value(1).toInt(), row.value(0).toLongLong());
        // Starts with every photo in its stored place, so those the post doesn't mention still
        // count in the check of the final positions.
        QMap<qint64, int> result; // ID -> new XH
        for (auto it = byXH.cbegin(); it != byXH.cend(); ++it)
            result.insert(it.value(), it.key());
        // Old positions already deleted or moved; naming one twice is refused.
        QSet<int> touched;
        for (int x : del) {
            if (!byXH.contains(x) || touched.contains(x)) {
                error = QStringLiteral("要删除的位置%1不存在").arg(x);
                return;
            }
            touched.insert(x);
            result.remove(byXH.value(x));
        }
        for (int k = 0; k < reFrom.size(); ++k) {
            if (!byXH.contains(reFrom[k]) || touched.contains(reFrom[k])) {
                error = QStringLiteral("要移动的位置%1不存在").arg(reFrom[k]);
                return;
            }
            touched.insert(reFrom[k]);
            // The target may still be occupied here, so "1-2,2-1" swaps two photos. Two photos
            // ending on one position are caught by the check below.
            result[byXH.value(reFrom[k])] = reTo[k];
        }
        QList<int> final = result.values();
        final += add;
        std::sort(final.begin(), final.end());
        // With positions 1,2,3 stored, deleting 1, moving "2-1,3-2" and adding 3 gives 1,2,3 and
        // passes; without the moves it would be 2,3,3 and be refused. An empty result passes too,
        // so a wall can be cleared.
        bool contiguous = final.size() <= MaxWallPhotos;
        for (int k = 0; contiguous && k < final.size(); ++k)
            contiguous = final[k] == k + 1;
        if (!contiguous) {
            error = QStringLiteral("照片墙的位置不连续");
            return;
        }
        TxGuard tx(e);
        tsql::ExecResult r;
        // Set by hand because each loop runs only while r.ok holds, and the first ones may have
        // nothing to execute.
        r.ok = true;
        for (int x : del)
            if (r.ok)
                r = tx.exec(QStringLiteral("DELETE FROM SpacePhotos WHERE ID=?1"), {byXH.value(x)});
        // Rows are addressed by ID, not by position, so the order of the updates can't mix up
        // photos that trade places.
        for (auto it = result.cbegin(); it != result.cend() && r.ok; ++it)
            r = tx.exec(QStringLiteral("UPDATE SpacePhotos SET XH=?2 WHERE ID=?1"), {it.key(), it.value()});
        for (int k = 0; k < add.size() && r.ok; ++k)
            r = tx.exec(QStringLiteral("INSERT INTO SpacePhotos(UID,FLX,XH,Pic,MinPic) VALUES(?1,?2,?3,?4,?5)"),
                        {uid, flx, add[k], pics[k].first, pics[k].second});
        tx.finish(r);
        error = r.ok ? QString() : r.error;
    });
    if (!error.isEmpty())
        return reply(res, 400, QStringLiteral("错误:") + error);
    reply(res, 200, QStringLiteral("11"));
}
} // namespace

// True means the word was answered, including with a refusal; on false res is untouched and the
// caller may offer the word elsewhere.
bool handle(CentralServer &central, qint64 account, const httplib::Request &req, httplib::Response &res,
            const QString &lx)
{
    if (lx.compare(QLatin1String("SendKJPhotos"), Qt::CaseInsensitive) != 0)
        return false;
    sendKJPhotos(central, account, req, res);
    return true;
}

} // namespace SpaceWords
