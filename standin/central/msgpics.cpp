/*
 * Stores the pictures of chat messages and hands them back to those a message carried them to. An
 * upload writes the contents to kept files and a row each to ZkMsgPic, and replies with the row
 * ids; those ids name the files and are what a message quotes as XH=number. A fetch finds the
 * picture's sender by that id, then works out from the rows of MSGTable whether the caller may see
 * it. The table must have been prepared before the other calls, as they all query it. Upload
 * limits are counted from the same rows, so no separate tally has to be kept in step.
 */
#include "central/msgpics.h"

#include "central/centralauthwords.h"
#include "central/keptfiles.h"
#include "centralserver.h"
#include "clock.h"
#include "gbk.h"
#include "httpcommon.h"
#include "msgpicid.h"
#include "tsqlengine.h"
#include "txguard.h"

#include <QFile>
#include <QStringList>
#include <httplib.h>
#include <mutex>

namespace {
// A picture's content is named by its number, the id of its row.
QString picName(qint64 n)
{
    // Row 7 gives "pic-7". Upload, fetch and the list of kept names all go through here, so a
    // change of the form would cut existing rows off from their files.
    return QStringLiteral("pic-%1").arg(n);
}

void picReply(httplib::Response &res, int status, const QString &text)
{
    StandinHttp::sendText(res, status, text);
}

// Largest picture kept (the service's own limit is not ours to know; this keeps the stand-in small).
constexpr size_t MaxPictureBytes = 16 * 1024 * 1024;

// One MSGTable row without its text: kind is XXLB, sender FYID, target CKID and to ToID (0 when
// null). What target identifies depends on kind: a user for 0, a group for 1, a sub-group for 2.
struct PicMessage {
    int kind = 0;
    qint64 sender = 0, target = 0, to = 0;
};

// Whether uid is one the message reached: its receiver, or a member of its group or sub-group.
bool reached(tsql::Engine &e, const PicMessage &m, qint64 uid)
{
    // CKID is read as a user only for kind 0; in the other kinds it is a group's number, which
    // could equal some user's id.
    if (m.to == uid || (m.kind == 0 && m.target == uid))
        return true;
    auto any = [&e](const QString &sql, const QVariantList &args) {
        const tsql::ExecResult r = e.execNative(sql, args);
        return r.ok && !r.sets.isEmpty() && !r.sets.first().rows.isEmpty();
    };
    // Membership is looked up as it stands now, not as it was when the message was sent.
    if (m.kind == 1)
        return any(QStringLiteral("SELECT 1 FROM ZkCrods WHERE CrdID=?1 AND UseID=?2"), {m.target, uid});
    // A sub-group's own row in ZkChildMain also names a user, who counts as reached even without a
    // row in ZkChildMenber.
    if (m.kind == 2)
        return any(QStringLiteral("SELECT 1 FROM ZkChildMenber WHERE CGID=?1 AND UID=?2 UNION "
                                  "SELECT 1 FROM ZkChildMain WHERE ID=?1 AND UID=?2"),
                   {m.target, uid});
    // An unknown kind reaches no one beyond its ToID.
    return false;
}

// The messages carrying picture n are read in order: one counts when its sender is the picture's
// sender or was reached by an earlier one that counts (a forward); the caller may see the
// picture when a counting message reached it.
bool mayView(CentralServer &central, qint64 account, qint64 n, qint64 sender)
{
    // The uploader needs no message at all, so a picture can be fetched before it has been sent.
    if (account == sender)
        return true;
    bool allowed = false;
    central.withEngine([&](tsql::Engine &e) {
        const QString mark = QStringLiteral("XH=%1").arg(n);
        // The instr test only narrows the rows; the exact number is checked below. Order by ID
        // matters, because a forward counts only through messages that came before it.
        const tsql::ExecResult r = e.execNative(QStringLiteral("SELECT XXLB, FYID, CKID, COALESCE(ToID,0), MSG FROM "
                                                               "MSGTable WHERE instr(MSG, ?1)>0 ORDER BY ID"),
                                                {mark});
        // A failed query leaves allowed false, so the picture is refused.
        if (!r.ok || r.sets.isEmpty())
            return;
        QList<PicMessage> counting;
        for (const QVariantList &row : r.sets.first().rows) {
            const QString msg = row.value(4).toString();
            bool exact = false;
            // Looks for the number as a whole: for picture 12, "XH=123" is passed over since a
            // digit follows, but a later "XH=12" in the same text still matches, at its end or
            // before a non-digit.
            for (qsizetype at = msg.indexOf(mark); at >= 0 && !exact; at = msg.indexOf(mark, at + 1)) {
                const qsizetype after = at + mark.size();
                exact = after >= msg.size() || !msg.at(after).isDigit();
            }
            if (!exact)
                continue;
            const PicMessage m{row.value(0).toInt(), row.value(1).toLongLong(), row.value(2).toLongLong(),
                               row.value(3).toLongLong()};
            // Example: A uploads 7 and sends it to B, then B forwards it to C. The first counts as
            // A is the uploader, the second as the first reached B, so C may see it. Someone never
            // reached who writes XH=7 in a message opens nothing by it.
            bool counts = m.sender == sender;
            for (const PicMessage &earlier : std::as_const(counting))
                counts = counts || reached(e, earlier, m.sender);
            if (!counts)
                continue;
            if (reached(e, m, account)) {
                allowed = true;
                return;
            }
            // Kept only once it counts, so a message that does not count can never vouch for a
            // later one.
            counting << m;
        }
    });
    return allowed;
}
} // namespace

void MsgPics::upload(CentralServer &central, qint64 account, const httplib::Request &req, httplib::Response &res)
{
    // An expired session is told by the text, with status 200, not by an error status.
    if (account <= 0)
        return picReply(res, 200, QStringLiteral("已经过期"));
    if (QString::fromStdString(req.get_param_value("MainID")) != MsgPicMainID())
        return picReply(res, 400, QStringLiteral("错误:MainID不正确"));
    const auto range = req.files.equal_range("file1");
    if (range.first == range.second)
        return picReply(res, 400, QStringLiteral("错误:没有图片"));
    // The identity of the message the pictures go with; older clients send none.
    const QString sendId = QString::fromStdString(req.get_param_value("SendID")).trimmed();
    if (sendId.size() > 64)
        return picReply(res, 400, QStringLiteral("错误:消息标识错误"));
    qint64 count = 0, bytes = 0;
    for (auto it = range.first; it != range.second; ++it) {
        // Sizes are checked for the whole upload before anything is stored, so one empty or
        // oversized picture refuses them all.
        if (it->second.content.empty() || it->second.content.size() > MaxPictureBytes)
            return picReply(res, 400, QStringLiteral("错误:图片大小不对"));
        ++count;
        bytes += qint64(it->second.content.size());
    }
    KeptFiles &kept = central.keptFiles();
    // Held until the reply: otherwise two copies of one upload could both find nothing stored, or
    // two uploads could both pass the account's limit on the same old count.
    std::lock_guard lock(kept.pictures);
    // A repeat (the answer to the first upload was lost) is answered with the pictures stored then.
    if (!sendId.isEmpty()) {
        QStringList stored;
        central.withEngine([&](tsql::Engine &e) {
            const tsql::ExecResult r = e.execNative(
                QStringLiteral("SELECT ID FROM ZkMsgPic WHERE Sender=?1 AND SendID=?2 ORDER BY ID"), {account, sendId});
            if (r.ok && !r.sets.isEmpty())
                for (const QVariantList &row : r.sets.first().rows)
                    stored << row.value(0).toString();
        });
        // Only a full match in number is taken for a repeat; the same SendID with another count of
        // pictures is stored as a new upload. Ordering by ID gives the numbers in the order of the
        // first reply.
        if (stored.size() == count)
            return picReply(res, 200, stored.join(QLatin1Char(',')));
    }
    qint64 usedBytes = 0;
    const qint64 used = keptBy(central, account, &usedBytes);
    // Reaching a limit exactly is still allowed. This comes after the repeat check, so a repeat is
    // answered even when the account is full.
    if (used + count > CentralAuthWords::PicturesPerAccount ||
        usedBytes + bytes > CentralAuthWords::PictureBytesPerAccount)
        return picReply(res, 413, QStringLiteral("错误:您保存在服务器上的聊天图片已达上限"));
    // Every picture on the disk first; then their rows, each with its content under its number.
    QStringList temps;
    KeptFiles::Failure failure = KeptFiles::Failure::None;
    // Stops at the first failure. Without one, temps holds one name for each picture in upload
    // order, which the indexing below relies on.
    for (auto it = range.first; it != range.second && failure == KeptFiles::Failure::None; ++it) {
        const QString temp = kept.newTemp(QStringLiteral("pic-"), &failure);
        if (!temp.isEmpty())
            failure = kept.append(temp, it->second.content.data(), qint64(it->second.content.size()));
        if (failure == KeptFiles::Failure::None)
            temps << temp;
    }
    QStringList numbers, placed;
    if (failure == KeptFiles::Failure::None)
        central.withEngine([&](tsql::Engine &e) {
            TxGuard tx(e);
            qsizetype i = 0;
            for (auto it = range.first; it != range.second; ++it, ++i) {
                // The content can take its final name only after the insert, as the row's id is
                // that name. A missing SendID is stored as null, which keeps the row out of the
                // index on SendID.
                const qint64 n =
                    tx.exec(QStringLiteral("INSERT INTO ZkMsgPic(Sender,Size,Created,SendID) VALUES(?1,?2,?3,?4)"),
                            {account, qint64(it->second.content.size()),
                             Clock::now().toString(QStringLiteral("yyyy-MM-dd HH:mm:ss")),
                             sendId.isEmpty() ? QVariant() : QVariant(sendId)})
                        .lastIdentity;
                if (!tx.ok()) {
                    failure = KeptFiles::failureOf(tx.error());
                    return;
                }
                if ((failure = kept.place(temps.at(i), picName(n))) != KeptFiles::Failure::None)
                    return;
                placed << picName(n);
                numbers << QString::number(n);
            }
            // The files already bear their final names here, so a failed commit must go through
            // the removal below, or they would stay without rows.
            if (!tx.commit())
                failure = KeptFiles::failureOf(tx.error());
        });
    if (failure != KeptFiles::Failure::None) {
        for (const QString &name : std::as_const(temps) + placed)
            kept.remove(name);
        return picReply(res, 500,
                        failure == KeptFiles::Failure::Full ? KeptFiles::refusal(failure)
                                                            : QStringLiteral("错误:无法保存图片"));
    }
    picReply(res, 200, numbers.join(QLatin1Char(',')));
}

void MsgPics::get(CentralServer &central, qint64 account, const httplib::Request &req, httplib::Response &res)
{
    if (account <= 0)
        return picReply(res, 200, QStringLiteral("已经过期"));
    bool ok = false;
    const qint64 n = QString::fromStdString(req.get_param_value("XH")).toLongLong(&ok);
    // A number that does not parse and one without a row both end as sender 0, which is refused
    // below.
    const QVariantList row =
        ok ? central.firstRow(QStringLiteral("SELECT Sender FROM ZkMsgPic WHERE ID=?1"), {n}) : QVariantList();
    const qint64 sender = row.value(0).toLongLong();
    // The same reply as for a picture that does not exist, so a caller cannot learn which numbers
    // are in use.
    if (sender == 0 || !mayView(central, account, n, sender))
        return picReply(res, 404, QStringLiteral("错误:图片不存在"));
    QFile f(central.keptFiles().path(picName(n)));
    if (!f.open(QIODevice::ReadOnly))
        return picReply(res, 404, QStringLiteral("错误:图片不存在"));
    const QByteArray bytes = f.readAll();
    res.status = 200;
    res.set_content(std::string(bytes.constData(), size_t(bytes.size())), "application/octet-stream");
}

// Can be run at each start, as every step leaves alone what is already there. A step runs only
// while the earlier ones succeeded, and the first error is the one reported.
bool MsgPics::prepare(tsql::Engine &e, QString *error)
{
    tsql::ExecResult r =
        e.execNative(QStringLiteral("CREATE TABLE IF NOT EXISTS ZkMsgPic(ID INTEGER PRIMARY KEY AUTOINCREMENT, "
                                    "Sender INTEGER, Size INTEGER, Created TEXT)"));
    if (r.ok)
        r = e.execNative(QStringLiteral("CREATE INDEX IF NOT EXISTS ZkMsgPic_Sender ON ZkMsgPic(Sender)"));
    // The message identity of an upload, added once to an older database.
    if (r.ok && e.execNative(QStringLiteral("SELECT 1 FROM pragma_table_info('ZkMsgPic') WHERE name='SendID'"))
                    .sets.value(0)
                    .rows.isEmpty())
        r = e.execNative(QStringLiteral("ALTER TABLE ZkMsgPic ADD COLUMN SendID TEXT"));
    // Has to follow the added column, which a newly created table also gets only from the step
    // above.
    if (r.ok)
        r = e.execNative(QStringLiteral(
            "CREATE INDEX IF NOT EXISTS ZkMsgPic_SendID ON ZkMsgPic(Sender,SendID) WHERE SendID IS NOT NULL"));
    if (!r.ok && error)
        *error = QStringLiteral("central: ") + r.error;
    return r.ok;
}

// Adds to out without clearing it. False means the rows could not be read, so out must not be
// taken as the full list; true with nothing added means there are no pictures.
bool MsgPics::keptNames(CentralServer &central, QSet<QString> &out)
{
    bool ok = false;
    central.withEngine([&](tsql::Engine &e) {
        const tsql::ExecResult r = e.execNative(QStringLiteral("SELECT ID FROM ZkMsgPic"));
        ok = r.ok && !r.sets.isEmpty();
        if (ok)
            for (const QVariantList &row : r.sets.first().rows)
                out.insert(picName(row.value(0).toLongLong()));
    });
    return ok;
}

// Counts only pictures newer than PictureCapSeconds, so the limit is a moving window and older
// pictures stop counting though their rows remain. bytes may be null.
qint64 MsgPics::keptBy(CentralServer &central, qint64 account, qint64 *bytes)
{
    const QString since =
        Clock::now().addSecs(-CentralAuthWords::PictureCapSeconds).toString(QStringLiteral("yyyy-MM-dd HH:mm:ss"));
    // Created is compared as text, which sorts by time because the format has fixed width and runs
    // from year to second; it must stay the same as the one upload writes.
    const QVariantList r = central.firstRow(
        QStringLiteral("SELECT COUNT(*), COALESCE(SUM(Size),0) FROM ZkMsgPic WHERE Sender=?1 AND Created>?2"),
        {account, since});
    if (bytes)
        *bytes = r.value(1).toLongLong();
    return r.value(0).toLongLong();
}
