/*
 * Takes, serves, copies and deletes the messenger's shared files. Each file is a MSGFile row plus
 * a content whose name contentName() derives from that row, so row and content have to be made and
 * removed in step; insertRow() does this for uploads and copies alike. Rights come from the row's
 * FLX and DID: a disk belongs to one account, and a group's files go by roleIn(). Finished uploads
 * are remembered by token in a table shared by the request threads.
 */
#include "central/sharedfiles.h"

#include "central/keptfiles.h"
#include "centralserver.h"
#include "clock.h"
#include "httpcommon.h"
#include "msgpicid.h"
#include "tsqlengine.h"
#include "txguard.h"

#include <QDir>
#include <QFile>
#include <QHash>
#include <httplib.h>
#include <memory>
#include <mutex>

namespace SharedFilesImpl {

constexpr qint64 PartLimit = 2097152;

// Chains already finished, by token: a repeated last part answers the same id.
struct Finished {
    // Guards ids, as the HTTP server runs its handlers on several threads.
    std::mutex lock;
    QHash<QString, qint64> ids;
};

Finished &finished()
{
    // Made once, even when two first calls meet. It lives as long as the process, so after a
    // restart a repeated last part is no longer recognised here.
    static Finished f;
    return f;
}

// A content is named by its row id and the disk or group it was kept for: a row whose owner was
// changed afterwards finds no content.
QString contentName(qint64 id, const QString &flx, qint64 did)
{
    const bool disk = flx.compare(QLatin1String("YUNCUN"), Qt::CaseInsensitive) == 0;
    // Row 12 on the disk of account 7 gives "file-12-d7", and in group 7 "file-12-g7". Changing
    // this form would cut existing rows off from their contents.
    return QStringLiteral("file-%1-%2%3").arg(id).arg(QLatin1Char(disk ? 'd' : 'g')).arg(did);
}

void reply(httplib::Response &res, int status, const QString &text)
{
    StandinHttp::sendText(res, status, text);
}

QString nowText()
{
    return Clock::now().toString(QStringLiteral("yyyy-MM-dd HH:mm:ss"));
}

// Both separators count, as a client may send a Windows path: "C:\docs\a.txt" gives "a.txt". A
// name without either comes back whole.
QString lastComponent(const QString &path)
{
    const qsizetype cut = std::max(path.lastIndexOf(u'/'), path.lastIndexOf(u'\\'));
    return cut >= 0 ? path.mid(cut + 1) : path;
}

// 0 not a member, 1 member, 2 administrator, 3 owner (the maker, or IsMange 2).
int roleIn(CentralServer &central, qint64 account, qint64 group)
{
    // The maker is the owner even without a member row, so this is asked first.
    const QVariantList owner = central.firstRow(QStringLiteral("SELECT CJID FROM ZkCrowd WHERE ID=?1"), {group});
    if (!owner.isEmpty() && owner.value(0).toLongLong() == account)
        return 3;
    const QVariantList m = central.firstRow(
        QStringLiteral("SELECT COALESCE(IsMange,0), COALESCE(IsGLY,0) FROM ZkCrods WHERE CrdID=?1 AND UseID=?2"),
        {group, account});
    if (m.isEmpty())
        return 0;
    if (m.value(0).toInt() >= 2)
        return 3;
    // Either IsMange 1 or a set IsGLY is enough for an administrator.
    return m.value(0).toInt() == 1 || m.value(1).toInt() != 0 ? 2 : 1;
}

bool userExists(CentralServer &central, qint64 uid)
{
    return !central.firstRow(QStringLiteral("SELECT ID FROM ZkUsers WHERE ID=?1"), {uid}).isEmpty();
}

// did is the disk owner's account or the group's id, depending on flx; uid is the uploader.
struct FileRow {
    qint64 id = 0, uid = 0, did = 0, size = 0;
    QString flx, name;
};

bool fileRow(CentralServer &central, qint64 id, FileRow *out)
{
    // The size is column 5 but goes fourth, because the braces below fill FileRow in the order of
    // its fields. *out stays as it was when there is no row.
    const QVariantList r =
        central.firstRow(QStringLiteral("SELECT ID,UID,DID,FLX,SHowFName,FSize FROM MSGFile WHERE ID=?1"), {id});
    if (r.isEmpty())
        return false;
    *out = FileRow{r.value(0).toLongLong(), r.value(1).toLongLong(), r.value(2).toLongLong(),
                   r.value(5).toLongLong(), r.value(3).toString(),   r.value(4).toString()};
    return true;
}

bool isDisk(const QString &flx)
{
    return flx.compare(QLatin1String("YUNCUN"), Qt::CaseInsensitive) == 0;
}
bool isGroup(const QString &flx)
{
    return flx.compare(QLatin1String("GXFILE"), Qt::CaseInsensitive) == 0;
}

// The disk's owner, or a member of the file's group.
bool visible(CentralServer &central, qint64 account, const FileRow &f)
{
    if (isDisk(f.flx))
        return f.did == account;
    return isGroup(f.flx) && roleIn(central, account, f.did) > 0;
}

// A new MSGFile row with its content (the temporary from, or the kept file from): its id, 0 with
// the failure when it could not be kept.
qint64 insertRow(CentralServer &central, qint64 uid, qint64 did, const QString &flx, const QString &name, qint64 size,
                 const QString &remark, const QString &from, bool move, KeptFiles::Failure *failure)
{
    qint64 id = 0;
    KeptFiles &kept = central.keptFiles();
    *failure = KeptFiles::Failure::None;
    // The row comes first because the content's name needs its id. The content is placed while the
    // transaction is still open, so a failure there leaves before the commit.
    central.withEngine([&](tsql::Engine &e) {
        TxGuard tx(e);
        id = tx.exec(QStringLiteral("INSERT INTO MSGFile(DID,FLX,UID,MID,SHowFName,FSize,DownNum,ACap,MKRQ) "
                                    "VALUES(?1,?2,?3,?3,?4,?5,0,?6,?7)"),
                     {did, flx, uid, name, size, remark, nowText()})
                 .lastIdentity;
        if (!tx.ok()) {
            *failure = KeptFiles::failureOf(tx.error());
            return;
        }
        // The content is on the disk under its kept name before its row can be committed.
        const QString to = contentName(id, flx, did);
        *failure = move ? kept.place(from, to) : kept.duplicate(from, to);
        if (*failure != KeptFiles::Failure::None)
            return;
        if (!tx.commit()) {
            *failure = KeptFiles::failureOf(tx.error());
            // The row did not hold, so its content goes too; otherwise it would stay behind with
            // no row naming it.
            kept.remove(to);
        }
    });
    // id may already be set when a later step failed, so *failure decides and not id.
    if (*failure != KeptFiles::Failure::None)
        return 0;
    return id;
}

// Collects the parts and, at the last one, turns the chain into a row with its content. Earlier
// parts are answered inside takePart(), and the final reply is the new id.
void upload(CentralServer &central, qint64 account, const httplib::Request &req, httplib::Response &res)
{
    using StandinHttp::param;
    StandinHttp::UploadPartRequest part;
    if (!StandinHttp::readUploadPart(req, res, FileReqMainID(), PartLimit, part))
        return;
    // The first part has no token yet and says "NO". A file sent in one part is first and last at
    // once, so it is neither looked up nor remembered.
    const bool first = part.guid.compare(QLatin1String("NO"), Qt::CaseInsensitive) == 0;
    // Asked before takePart(), because the chain of a finished upload has already been moved into
    // its kept file.
    if (part.last && !first) {
        std::lock_guard lock(finished().lock);
        if (finished().ids.contains(part.guid))
            return reply(res, 200, QString::number(finished().ids.value(part.guid)));
    }
    KeptFiles &kept = central.keptFiles();
    KeptFiles::Chain chain;
    // Anything but Last has nothing to store yet; res was handed over for the answer.
    if (kept.takePart(kept.shared, central, account, part, SharedFiles::SizeLimit, res, chain) != KeptFiles::Part::Last)
        return;
    const qint64 owner = part.target;
    const QString flx = param(req, "FLX");
    // Checked when the last part is in, with that request's FLX and the group role of this moment.
    const bool allowed = isDisk(flx) ? owner == account : isGroup(flx) && roleIn(central, account, owner) > 0;
    if (!allowed) {
        // No row will name this content, so it is dropped before the refusal.
        kept.remove(chain.path);
        return reply(res, 403, QStringLiteral("错误:没有权限"));
    }
    KeptFiles::Failure failure = KeptFiles::Failure::None;
    const qint64 id =
        insertRow(central, account, owner, isDisk(flx) ? QStringLiteral("YUNCUN") : QStringLiteral("GXFILE"),
                  lastComponent(part.fileName), chain.size, QString(), chain.path, true, &failure);
    if (!id) {
        kept.remove(chain.path);
        return reply(res, 500, KeptFiles::refusal(failure));
    }
    // Remembered only once the row is committed, so a repeat cannot be given an id that does not
    // exist.
    if (!first) {
        std::lock_guard lock(finished().lock);
        finished().ids.insert(part.guid, id);
    }
    reply(res, 200, QString::number(id));
}

// True when the token was one of these chains.
bool abandon(CentralServer &central, qint64 account, const httplib::Request &req, httplib::Response &res)
{
    // False leaves res untouched, so the token can still be tried against other kinds of chains.
    if (!central.keptFiles().abandon(central.keptFiles().shared, account, StandinHttp::param(req, "GUID")))
        return false;
    reply(res, 200, QStringLiteral("11"));
    return true;
}

void download(CentralServer &central, qint64 account, const httplib::Request &req, httplib::Response &res)
{
    using StandinHttp::param;
    if (param(req, "MainID") != FileReqMainID())
        return reply(res, 400, QStringLiteral("错误:MainID不正确"));
    FileRow f;
    // A file the caller may not see gets the same answer as one that is not there.
    if (!fileRow(central, param(req, "MID").toLongLong(), &f) || !visible(central, account, f))
        return reply(res, 404, QStringLiteral("错误:文件不存在"));
    // Held by a shared pointer, so that whatever streams it can keep the file open after this
    // function has returned.
    auto file = std::make_shared<QFile>(central.keptFiles().path(contentName(f.id, f.flx, f.did)));
    if (!file->open(QIODevice::ReadOnly))
        return reply(res, 404, QStringLiteral("错误:文件不存在"));
    const qint64 size = file->size();
    StandinHttp::streamMarkedFile(res, file, size);
}

// The copy gets a row and a content of its own, so deleting either file later leaves the other
// whole. UID names the target here, an account or a group according to FLX: any existing user's
// disk will do, but a group must be one the caller belongs to.
void copy(CentralServer &central, qint64 account, const httplib::Request &req, httplib::Response &res)
{
    using StandinHttp::param;
    FileRow f;
    if (!fileRow(central, param(req, "MID").toLongLong(), &f) || !visible(central, account, f))
        return reply(res, 200, QStringLiteral("错误:文件不存在"));
    const qint64 target = param(req, "UID").toLongLong();
    const QString flx = param(req, "FLX");
    const bool allowed =
        isDisk(flx) ? userExists(central, target) : isGroup(flx) && roleIn(central, account, target) > 0;
    if (!allowed)
        return reply(res, 200, QStringLiteral("错误:没有权限"));
    KeptFiles::Failure failure = KeptFiles::Failure::None;
    // Name and size come from the source row, not from the request, and false makes insertRow()
    // duplicate the content instead of moving it.
    const qint64 id =
        insertRow(central, account, target, isDisk(flx) ? QStringLiteral("YUNCUN") : QStringLiteral("GXFILE"), f.name,
                  f.size, param(req, "ACap"), contentName(f.id, f.flx, f.did), false, &failure);
    reply(res, 200, id ? QStringLiteral("11") : KeptFiles::refusal(failure));
}

void remove(CentralServer &central, qint64 account, const httplib::Request &req, httplib::Response &res)
{
    using StandinHttp::param;
    const QString isOk = param(req, "IsOk");
    FileRow f;
    bool allowed = fileRow(central, param(req, "ID").toLongLong(), &f);
    // On a disk only its owner may delete, even if somebody else copied the file there. In a group
    // it is the uploader or a role of 2 and up.
    if (allowed)
        allowed = isDisk(f.flx) ? f.did == account
                                : isGroup(f.flx) && (f.uid == account || roleIn(central, account, f.did) >= 2);
    if (!allowed)
        return reply(res, 200, QStringLiteral("NO"));
    bool deleted = false;
    // The row goes before the content: if this fails, the file is still complete and can be
    // downloaded.
    central.withEngine(
        [&](tsql::Engine &e) { deleted = e.execNative(QStringLiteral("DELETE FROM MSGFile WHERE ID=?1"), {f.id}).ok; });
    if (!deleted)
        return reply(res, 200, QStringLiteral("NO"));
    central.keptFiles().remove(contentName(f.id, f.flx, f.did));
    reply(res, 200, isOk);
}

} // namespace SharedFilesImpl

bool SharedFiles::handle(CentralServer &central, qint64 account, const httplib::Request &req, httplib::Response &res,
                         const QString &lx)
{
    SharedFiles::endUploads(central, 0);
    auto is = [&lx](const char *w) { return lx.compare(QLatin1String(w), Qt::CaseInsensitive) == 0; };
    if (is("GXFKSendFile"))
        return SharedFilesImpl::upload(central, account, req, res), true;
    // Returns abandon()'s own answer rather than true, since the same word also serves chains that
    // are not of this kind.
    if (is("FKSendFileQX"))
        return SharedFilesImpl::abandon(central, account, req, res);
    if (is("DownShareFile"))
        return SharedFilesImpl::download(central, account, req, res), true;
    if (is("CopySharFile"))
        return SharedFilesImpl::copy(central, account, req, res), true;
    if (is("RunSimpleWeb") &&
        StandinHttp::param(req, "LXF").compare(QLatin1String("DelGXFile"), Qt::CaseInsensitive) == 0)
        return SharedFilesImpl::remove(central, account, req, res), true;
    return false;
}

void SharedFiles::endUploads(CentralServer &central, qint64 account)
{
    central.keptFiles().endUploads(central.keptFiles().shared, central, account);
}

int SharedFiles::roleInGroup(CentralServer &central, qint64 account, qint64 group)
{
    return SharedFilesImpl::roleIn(central, account, group);
}

// False must not be read as "no files": a caller comparing the stored contents with out would take
// them all for leftovers. out is added to and not cleared first.
bool SharedFiles::keptNames(CentralServer &central, QSet<QString> &out)
{
    bool ok = false;
    central.withEngine([&](tsql::Engine &e) {
        const tsql::ExecResult r = e.execNative(QStringLiteral("SELECT ID,FLX,DID FROM MSGFile"));
        ok = r.ok && !r.sets.isEmpty();
        if (ok)
            for (const QVariantList &row : r.sets.first().rows)
                out.insert(SharedFilesImpl::contentName(row.value(0).toLongLong(), row.value(1).toString(),
                                                        row.value(2).toLongLong()));
    });
    return ok;
}

QStringList SharedFiles::storedFiles(CentralServer &central)
{
    // The prefix is the one contentName() gives, so the two have to change together.
    return central.keptFiles().names(QStringLiteral("file-"));
}
