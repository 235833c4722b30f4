/*
 * Keeps files sent to users or groups on the disk and hands them out through claims, one row per
 * receiver. handle first ends overdue uploads, then drops files past their seven days, and only
 * then serves the request. The last part of an upload leads from sendFile to finishChain, which
 * writes the file's row, its content, the messages and the claims within one transaction. The ID
 * of each message is the key of its claim, and both download and drop go through claimOf, which
 * wants that ID together with the calling account. The tables of prepare must exist before the
 * rest can work.
 */
#include "central/offlinefiles.h"

#include "central/keptfiles.h"
#include "central/messengerschema.h"
#include "centralserver.h"
#include "clock.h"
#include "gbk.h"
#include "httpcommon.h"
#include "msgpicid.h"
#include "qornode.h"
#include "tsqlengine.h"
#include "txguard.h"

#include <QDir>
#include <QFile>
#include <QHash>
#include <httplib.h>
#include <memory>

using namespace StandinHttp;

namespace OfflineFilesImpl {

// Bytes in one part: 2097152 is 2 MiB.
constexpr qint64 PartLimit = 2097152;
// 4294967295 bytes, one short of 4 GiB, for the whole file.
constexpr qint64 SizeLimit = 0xFFFFFFFFLL;
// Shared by purgeExpired and noClaimText, so that the text about an expired file agrees with what
// the purge really drops.
constexpr qint64 KeepDays = 7;

void reply(httplib::Response &res, int status, const QString &text)
{
    sendText(res, status, text);
}

// A kept file's content: named by its id among the kept files, never by a text of a table.
QString keptName(qint64 fileId)
{
    // File 42 is kept as "offline-42". storedFiles lists by the same prefix and keptNames builds
    // the same names, so the three have to change together.
    return QStringLiteral("offline-%1").arg(fileId);
}

// First column of the first row. A failed query and an empty result both give an invalid QVariant,
// which callers read as an empty text or as 0.
QVariant firstOf(CentralServer &central, const QString &sql, const QVariantList &args)
{
    QVariant v;
    central.withEngine([&](tsql::Engine &e) {
        const tsql::ExecResult r = e.execNative(sql, args);
        if (r.ok && !r.sets.isEmpty() && !r.sets.first().rows.isEmpty())
            v = r.sets.first().rows.first().value(0);
    });
    return v;
}

// The largest unit comes first and the width is fixed, so comparing two such texts in SQL orders
// them by time: "2024-01-09 23:59:59" sorts before "2024-01-10 00:00:00".
QString nowText()
{
    return Clock::now().toString(QStringLiteral("yyyy-MM-dd HH:mm:ss"));
}

// Files older than a week go, with every claim on them.
void purgeExpired(CentralServer &central)
{
    // At 2024-05-10 12:00:00 the limit is 2024-05-03 12:00:00. The comparison is strict, so a file
    // created at exactly that second stays for now.
    const QString limit = Clock::now().addDays(-KeepDays).toString(QStringLiteral("yyyy-MM-dd HH:mm:ss"));
    QStringList names;
    central.withEngine([&](tsql::Engine &e) {
        const tsql::ExecResult r =
            e.execNative(QStringLiteral("SELECT ID FROM ZkOfflineFile WHERE Created<?1"), {limit});
        // Nothing expired is the usual case on a request, and it ends here without opening a
        // transaction.
        if (!r.ok || r.sets.isEmpty() || r.sets.first().rows.isEmpty())
            return;
        TxGuard tx(e);
        for (const QVariantList &row : r.sets.first().rows) {
            names << keptName(row.value(0).toLongLong());
            tx.exec(QStringLiteral("DELETE FROM ZkOfflineClaim WHERE FileID=?1"), {row.value(0)});
            tx.exec(QStringLiteral("DELETE FROM ZkOfflineFile WHERE ID=?1"), {row.value(0)});
        }
        // A file whose row stays is kept.
        if (!tx.commit())
            names.clear();
    });
    // The content goes only after the rows are committed away. An interruption in between leaves a
    // file without a row, never a row whose content this loop has already removed.
    for (const QString &name : std::as_const(names))
        central.keptFiles().remove(name);
}

QString lastComponent(const QString &path)
{
    // Both separators count, whatever system the sender uses: "C:\a\b.txt" gives "b.txt". With no
    // separator both searches return -1 and the whole text is the name; a trailing separator gives
    // an empty name.
    const qsizetype cut = std::max(path.lastIndexOf(u'/'), path.lastIndexOf(u'\\'));
    return cut >= 0 ? path.mid(cut + 1) : path;
}

// The receivers of an offer: the user, or the other members of the group or sub-group. Blocked:
// the user has blocked the sender (or that cannot be checked).
QList<qint64> receiversOf(CentralServer &central, qint64 account, int kind, qint64 target, bool *allowed, bool *blocked)
{
    QList<qint64> out;
    *allowed = false;
    *blocked = false;
    central.withEngine([&](tsql::Engine &e) {
        if (kind == 0) {
            // The target must exist and differ from the sender. Only then is the block looked up,
            // and a block takes the permission away again, so allowed and blocked are never both
            // true.
            const tsql::ExecResult r = e.execNative(QStringLiteral("SELECT ID FROM ZkUsers WHERE ID=?1"), {target});
            *allowed = r.ok && !r.sets.isEmpty() && !r.sets.first().rows.isEmpty() && target != account;
            *blocked = *allowed && MessengerSchema::blocks(e, target, account) != 0;
            *allowed = *allowed && !*blocked;
            if (*allowed)
                out << target;
            return;
        }
        const QString sql = kind == 1 ? QStringLiteral("SELECT UseID FROM ZkCrods WHERE CrdID=?1")
                                      : QStringLiteral("SELECT UID FROM ZkChildMenber WHERE CGID=?1");
        const tsql::ExecResult r = e.execNative(sql, {target});
        if (!r.ok || r.sets.isEmpty())
            return;
        // The sender's own row is what permits the offer, and it is left out of the receivers.
        // With members 5, 8 and 9, account 5 gets {8, 9} and allowed. Account 7 gets all three but
        // no permission, so callers must check allowed and not just the list.
        for (const QVariantList &row : r.sets.first().rows) {
            const qint64 uid = row.value(0).toLongLong();
            if (uid == account)
                *allowed = true;
            else
                out << uid;
        }
    });
    return out;
}

// Turns a completed upload into an offer. Permission is checked here, once the last part is in, so
// it reflects membership and blocks at that moment.
void finishChain(CentralServer &central, qint64 account, const httplib::Request &req, httplib::Response &res,
                 const KeptFiles::Chain &chain, const QString &sentPath)
{
    const int kind = param(req, "XXLB").toInt();
    bool allowed = false, blocked = false;
    const QList<qint64> receivers = kind >= 0 && kind <= 2
                                        ? receiversOf(central, account, kind, chain.target, &allowed, &blocked)
                                        : QList<qint64>();
    // No row will refer to this upload, so its content is removed before the refusal. A group
    // whose only member is the sender ends here too.
    if (!allowed || receivers.isEmpty()) {
        central.keptFiles().remove(chain.path);
        return reply(res, 403,
                     QStringLiteral("错误:") +
                         (blocked ? MessengerSchema::blockedFileText() : QStringLiteral("没有接收者")));
    }
    // Only the last component of the sent path goes into the offer, so receivers do not see the
    // sender's folders. The same text serves all receivers.
    const QString offer = [&] {
        TQORNode n;
        n.AddValue(QStringLiteral("FN"), lastComponent(sentPath));
        n.AddInt(QStringLiteral("FNHM"), param(req, "FNHM").toLongLong());
        n.AddInt(QStringLiteral("Size"), chain.size);
        return n.Text;
    }();
    const QString nick = firstOf(central, QStringLiteral("SELECT NC FROM ZkUsers WHERE ID=?1"), {account}).toString();
    qint64 firstId = 0;
    KeptFiles &kept = central.keptFiles();
    KeptFiles::Failure failure = KeptFiles::Failure::None;
    central.withEngine([&](tsql::Engine &e) {
        TxGuard tx(e);
        // The row comes first because its new ID forms the kept name. Path stays empty, as the
        // place on the disk is worked out from the ID.
        const qint64 fileId =
            tx.exec(QStringLiteral("INSERT INTO ZkOfflineFile(Owner,Path,Size,Created) VALUES(?1,'',?2,?3)"),
                    {account, chain.size, nowText()})
                .lastIdentity;
        if (!tx.ok()) {
            failure = KeptFiles::failureOf(tx.error());
            return;
        }
        // The content is on the disk under its kept name before its row can be committed.
        if ((failure = kept.place(chain.path, keptName(fileId))) != KeptFiles::Failure::None)
            return;
        // One message and one claim for each receiver, all on the same file: a group with three
        // other members gets three MSGTable rows and three claims. For a single user ToID is NULL,
        // since CKID already names the receiver; for a group CKID is the group and ToID the
        // member.
        for (qint64 to : receivers) {
            const qint64 mid =
                tx.exec(QStringLiteral("INSERT INTO MSGTable(XXLB,CKLB,FYID,FYXM,FYSJ,CKID,FYDT,MSG,ZQID,ToID) "
                                       "VALUES(?1,11,?2,?3,?4,?5,?4,?6,?7,?8)"),
                        {kind, account, nick, nowText(), chain.target, offer, param(req, "ZQID").toLongLong(),
                         kind == 0 ? QVariant() : QVariant(to)})
                    .lastIdentity;
            tx.exec(QStringLiteral("INSERT INTO ZkOfflineClaim(MID,FileID,UID) VALUES(?1,?2,?3)"), {mid, fileId, to});
            // The sender is answered with one number only, the ID of the first message, even when
            // a group got several.
            if (!firstId)
                firstId = mid;
        }
        // The content is already in place by now. Without its row nothing would lead to it, so a
        // failed commit takes it away again.
        if (!tx.commit()) {
            failure = KeptFiles::failureOf(tx.error());
            kept.remove(keptName(fileId));
        }
    });
    if (failure != KeptFiles::Failure::None) {
        kept.remove(chain.path);
        return reply(res, 500, KeptFiles::refusal(failure));
    }
    reply(res, 200, QString::number(firstId));
}

void sendFile(CentralServer &central, qint64 account, const httplib::Request &req, httplib::Response &res)
{
    // One request carries one part. finishChain runs only when takePart reports the last one; for
    // other outcomes nothing is added here, as both calls are given res.
    StandinHttp::UploadPartRequest part;
    if (!StandinHttp::readUploadPart(req, res, FileReqMainID(), PartLimit, part))
        return;
    KeptFiles::Chain chain;
    KeptFiles &kept = central.keptFiles();
    if (kept.takePart(kept.offline, central, account, part, SizeLimit, res, chain) == KeptFiles::Part::Last)
        finishChain(central, account, req, res, chain, part.fileName);
}

void abandonChain(CentralServer &central, qint64 account, const httplib::Request &req, httplib::Response &res)
{
    // The outcome is not looked at, so a GUID with no upload behind it also gets "11" and a
    // repeated cancel does no harm.
    central.keptFiles().abandon(central.keptFiles().offline, account, param(req, "GUID"));
    reply(res, 200, QStringLiteral("11"));
}

// The file of the caller's claim MID: its id, path (from the id, inside the store) and size;
// false when the caller has none.
bool claimOf(CentralServer &central, qint64 account, const httplib::Request &req, qint64 *fileId, QString *path,
             qint64 *size)
{
    bool found = false;
    central.withEngine([&](tsql::Engine &e) {
        // Both MID and UID must fit, so knowing the number of another member's message does not
        // give access to the file. On false the output values are left as they were.
        const tsql::ExecResult r = e.execNative(
            QStringLiteral("SELECT f.ID, f.Size FROM ZkOfflineClaim c JOIN ZkOfflineFile f ON f.ID=c.FileID "
                           "WHERE c.MID=?1 AND c.UID=?2"),
            {param(req, "MID").toLongLong(), account});
        if (r.ok && !r.sets.isEmpty() && !r.sets.first().rows.isEmpty()) {
            const QVariantList row = r.sets.first().rows.first();
            *fileId = row.value(0).toLongLong();
            *path = central.keptFiles().path(keptName(*fileId));
            *size = row.value(1).toLongLong();
            found = true;
        }
    });
    return found;
}

// Why the caller has no claim MID: an offer made to the caller whose file was kept its seven
// days and dropped is told as such; anything else is no file.
QString noClaimText(CentralServer &central, qint64 account, const httplib::Request &req)
{
    const QString limit = Clock::now().addDays(-KeepDays).toString(QStringLiteral("yyyy-MM-dd HH:mm:ss"));
    // COALESCE picks the receiver for both kinds of offer: ToID for a group member, CKID where
    // ToID is NULL. The message outlives the claim, which is why it can still be asked. A claim
    // the caller dropped on day two reads as no such file until the seven days are over, and as
    // expired afterwards.
    const QVariant lapsed = firstOf(
        central,
        QStringLiteral("SELECT COUNT(*) FROM MSGTable WHERE ID=?1 AND CKLB=11 AND COALESCE(ToID,CKID)=?2 AND FYSJ<?3"),
        {param(req, "MID").toLongLong(), account, limit});
    return lapsed.toLongLong() > 0 ? QStringLiteral("错误:文件已过期") : QStringLiteral("错误:文件不存在");
}

void download(CentralServer &central, qint64 account, const httplib::Request &req, httplib::Response &res)
{
    if (param(req, "MainID") != FileReqMainID())
        return reply(res, 400, QStringLiteral("错误:MainID不正确"));
    qint64 fileId = 0, size = 0;
    QString path;
    if (!claimOf(central, account, req, &fileId, &path, &size))
        return reply(res, 404, noClaimText(central, account, req));
    // Ownership is shared because streamMarkedFile takes the open file over; it must not end with
    // this function while content is still being sent.
    auto file = std::make_shared<QFile>(path);
    // The size on the disk must equal the size in the row, so a cut or replaced file is answered
    // as not existing instead of being sent.
    if (!file->open(QIODevice::ReadOnly) || file->size() != size)
        return reply(res, 404, QStringLiteral("错误:文件不存在"));
    // The claim stays after a download, so the receiver can fetch the file again until
    // DelOfflineFile or the purge ends it.
    StandinHttp::streamMarkedFile(res, file, size);
}

void drop(CentralServer &central, qint64 account, const httplib::Request &req, httplib::Response &res)
{
    if (param(req, "MainID") != FileReqMainID())
        return reply(res, 400, QStringLiteral("错误:MainID不正确"));
    qint64 fileId = 0, size = 0;
    QString path;
    if (!claimOf(central, account, req, &fileId, &path, &size))
        return reply(res, 404, noClaimText(central, account, req));
    // A group offer keeps the file for the members who have not taken or refused it yet.
    bool last = false;
    QString why;
    central.withEngine([&](tsql::Engine &e) {
        TxGuard tx(e);
        tx.exec(QStringLiteral("DELETE FROM ZkOfflineClaim WHERE MID=?1 AND UID=?2"),
                {param(req, "MID").toLongLong(), account});
        // Counted after the delete and in the same transaction, so the caller's own claim is no
        // longer in the number. With three claims the drops see 2, 1 and 0, and only the third
        // removes the file's row. If the count cannot be read, last stays false and the file is
        // kept.
        const tsql::ExecResult r =
            tx.exec(QStringLiteral("SELECT COUNT(*) FROM ZkOfflineClaim WHERE FileID=?1"), {fileId});
        last = r.ok && !r.sets.isEmpty() && r.sets.first().rows.first().value(0).toLongLong() == 0;
        if (last)
            tx.exec(QStringLiteral("DELETE FROM ZkOfflineFile WHERE ID=?1"), {fileId});
        if (!tx.commit())
            why = tx.error();
    });
    if (!why.isEmpty())
        return reply(res, 500, QStringLiteral("错误:") + why);
    // Only after a successful commit; a failed one has already returned above with row and content
    // both untouched here.
    if (last)
        central.keptFiles().remove(path);
    reply(res, 200, QStringLiteral("11"));
}

} // namespace OfflineFilesImpl

using namespace OfflineFilesImpl;

bool OfflineFiles::handle(CentralServer &central, qint64 account, const httplib::Request &req, httplib::Response &res,
                          const QString &lx)
{
    // Stands before the check of the word, so overdue uploads also end on requests that are not
    // for offline files.
    OfflineFiles::endUploads(central, 0);
    auto is = [&lx](const char *w) { return lx.compare(QLatin1String(w), Qt::CaseInsensitive) == 0; };
    if (!is("FKSendFile") && !is("FKSendFileQX") && !is("DownOfflineFile") && !is("DelOfflineFile"))
        return false;
    // Purging before the dispatch means a file past its time is no longer found by the very
    // request that asks for it.
    OfflineFilesImpl::purgeExpired(central);
    if (is("FKSendFile"))
        OfflineFilesImpl::sendFile(central, account, req, res);
    else if (is("FKSendFileQX"))
        OfflineFilesImpl::abandonChain(central, account, req, res);
    else if (is("DownOfflineFile"))
        OfflineFilesImpl::download(central, account, req, res);
    else
        OfflineFilesImpl::drop(central, account, req, res);
    return true;
}

void OfflineFiles::endUploads(CentralServer &central, qint64 account)
{
    central.keptFiles().endUploads(central.keptFiles().offline, central, account);
}

bool OfflineFiles::prepare(tsql::Engine &e, QString *error)
{
    // IF NOT EXISTS lets this run at every start. AUTOINCREMENT keeps SQLite from giving out an ID
    // again, so the kept name of a dropped file never comes to mean a later one. MID as the
    // primary key allows one claim per message.
    for (const char *sql : {"CREATE TABLE IF NOT EXISTS ZkOfflineFile(ID INTEGER PRIMARY KEY AUTOINCREMENT, Owner "
                            "INTEGER, Path TEXT, Size INTEGER, Created TEXT)",
                            "CREATE TABLE IF NOT EXISTS ZkOfflineClaim(MID INTEGER PRIMARY KEY, FileID INTEGER, UID "
                            "INTEGER)"}) {
        const tsql::ExecResult r = e.execNative(QString::fromLatin1(sql));
        if (!r.ok) {
            if (error)
                *error = QStringLiteral("central: ") + r.error;
            return false;
        }
    }
    return true;
}

void OfflineFiles::start(CentralServer &central)
{
    OfflineFilesImpl::purgeExpired(central);
}

bool OfflineFiles::keptNames(CentralServer &central, QSet<QString> &out)
{
    bool ok = false;
    central.withEngine([&](tsql::Engine &e) {
        const tsql::ExecResult r = e.execNative(QStringLiteral("SELECT ID FROM ZkOfflineFile"));
        // An empty table is a success that adds nothing. Callers must look at the result, because
        // out alone does not tell no files from a failed read.
        ok = r.ok && !r.sets.isEmpty();
        if (ok)
            for (const QVariantList &row : r.sets.first().rows)
                out.insert(OfflineFilesImpl::keptName(row.value(0).toLongLong()));
    });
    return ok;
}

QStringList OfflineFiles::storedFiles(CentralServer &central)
{
    return central.keptFiles().names(QStringLiteral("offline-"));
}
