#include "central/sharedfiles.h"

#include "centralserver.h"
#include "clock.h"
#include "httpcommon.h"
#include "msgpicid.h"
#include "tsqlengine.h"

#include <QDir>
#include <QFile>
#include <QHash>
#include <QTemporaryDir>
#include <QUuid>
#include <httplib.h>
#include <memory>
#include <mutex>

namespace SharedFilesImpl {

constexpr qint64 PartLimit = 2097152;

struct Chain {
    qint64 account = 0;
    qint64 owner = 0;
    QString path;
    qint64 size = 0;
    QString mm; // the account's password digest when the upload began: a changed one ends it
    QDateTime lastPart;
};

struct Store {
    std::mutex lock;
    QTemporaryDir dir;
    QHash<QString, Chain> chains;
    // Chains already finished, by token: a repeated last part answers the same id.
    QHash<QString, qint64> finished;
};

Store &store()
{
    static Store s;
    return s;
}

// A content is named by its row id and the disk or group it was kept for, inside the store: a
// row whose owner was changed afterwards finds no content.
QString contentPath(qint64 id, const QString &flx, qint64 did)
{
    const bool disk = flx.compare(QLatin1String("YUNCUN"), Qt::CaseInsensitive) == 0;
    return QDir(store().dir.path()).filePath(QStringLiteral("file-%1-%2%3").arg(id).arg(disk ? u'd' : u'g').arg(did));
}

void reply(httplib::Response &res, int status, const QString &text)
{
    StandinHttp::sendText(res, status, text);
}

QString nowText()
{
    return Clock::now().toString(QStringLiteral("yyyy-MM-dd HH:mm:ss"));
}

QString lastComponent(const QString &path)
{
    const qsizetype cut = std::max(path.lastIndexOf(u'/'), path.lastIndexOf(u'\\'));
    return cut >= 0 ? path.mid(cut + 1) : path;
}

// 0 not a member, 1 member, 2 administrator, 3 owner (the maker, or IsMange 2).
int roleIn(CentralServer &central, qint64 account, qint64 group)
{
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
    return m.value(0).toInt() == 1 || m.value(1).toInt() != 0 ? 2 : 1;
}

bool userExists(CentralServer &central, qint64 uid)
{
    return !central.firstRow(QStringLiteral("SELECT ID FROM ZkUsers WHERE ID=?1"), {uid}).isEmpty();
}

struct FileRow {
    qint64 id = 0, uid = 0, did = 0, size = 0;
    QString flx, name;
};

bool fileRow(CentralServer &central, qint64 id, FileRow *out)
{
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

// A new MSGFile row with its content; 0 when it could not be kept.
qint64 insertRow(CentralServer &central, qint64 uid, qint64 did, const QString &flx, const QString &name, qint64 size,
                 const QString &remark, const QString &from, bool move)
{
    qint64 id = 0;
    central.withEngine([&](tsql::Engine &e) {
        const tsql::ExecResult r =
            e.execNative(QStringLiteral("INSERT INTO MSGFile(DID,FLX,UID,MID,SHowFName,FSize,DownNum,ACap,MKRQ) "
                                        "VALUES(?1,?2,?3,?3,?4,?5,0,?6,?7)"),
                         {did, flx, uid, name, size, remark, nowText()});
        if (r.ok)
            id = e.execNative(QStringLiteral("SELECT last_insert_rowid()"))
                     .sets.first()
                     .rows.first()
                     .value(0)
                     .toLongLong();
    });
    if (!id)
        return 0;
    // Ids are never given twice by one table: a file already there is left from an earlier run.
    const QString to = contentPath(id, flx, did);
    QFile::remove(to);
    const bool kept = move ? QFile::rename(from, to) : QFile::copy(from, to);
    if (!kept) {
        central.withEngine(
            [&](tsql::Engine &e) { e.execNative(QStringLiteral("DELETE FROM MSGFile WHERE ID=?1"), {id}); });
        return 0;
    }
    return id;
}

void upload(CentralServer &central, qint64 account, const httplib::Request &req, httplib::Response &res)
{
    StandinHttp::UploadPartRequest part;
    if (!StandinHttp::readUploadPart(req, res, FileReqMainID(), PartLimit, part))
        return;
    const qint64 owner = part.target;
    const QString guid = part.guid;
    const bool last = part.last;
    Chain chain;
    QString token = guid;
    const bool first = guid.compare(QLatin1String("NO"), Qt::CaseInsensitive) == 0;
    const std::optional<CentralServer::Account> uploader = first ? central.account(account) : std::nullopt;
    {
        std::lock_guard lock(store().lock);
        if (last && store().finished.contains(guid))
            return reply(res, 200, QString::number(store().finished.value(guid)));
        if (first) {
            token = QUuid::createUuid().toString(QUuid::Id128);
            chain.account = account;
            chain.owner = owner;
            chain.path = QDir(store().dir.path()).filePath(QStringLiteral("chain-") + token);
            chain.mm = uploader ? uploader->mm : QString();
        } else {
            const auto it = store().chains.find(guid);
            if (it == store().chains.end() || it->account != account || it->owner != owner)
                return reply(res, 400, QStringLiteral("错误:上传已失效"));
            chain = *it;
        }
        int status = 0;
        const QString refused =
            StandinHttp::appendUploadPart(chain.path, chain.size, *part.content, SharedFiles::SizeLimit, &status);
        if (!refused.isEmpty()) {
            if (status == 400)
                store().chains.remove(token);
            return reply(res, status, refused);
        }
        chain.lastPart = Clock::now();
        if (last)
            store().chains.remove(token);
        else
            store().chains.insert(token, chain);
    }
    if (!last)
        return reply(res, 200, token);
    const QString flx = param(req, "FLX");
    const bool allowed = isDisk(flx) ? owner == account : isGroup(flx) && roleIn(central, account, owner) > 0;
    if (!allowed) {
        QFile::remove(chain.path);
        return reply(res, 403, QStringLiteral("错误:没有权限"));
    }
    const qint64 id =
        insertRow(central, account, owner, isDisk(flx) ? QStringLiteral("YUNCUN") : QStringLiteral("GXFILE"),
                  lastComponent(part.fileName), chain.size, QString(), chain.path, true);
    if (!id) {
        QFile::remove(chain.path);
        return reply(res, 500, QStringLiteral("错误:无法保存文件"));
    }
    {
        std::lock_guard lock(store().lock);
        if (guid.compare(QLatin1String("NO"), Qt::CaseInsensitive) != 0)
            store().finished.insert(guid, id);
    }
    reply(res, 200, QString::number(id));
}

// True when the token was one of these chains.
bool abandon(qint64 account, const httplib::Request &req, httplib::Response &res)
{
    std::lock_guard lock(store().lock);
    const auto it = store().chains.find(StandinHttp::param(req, "GUID"));
    if (it == store().chains.end())
        return false;
    if (it->account == account) {
        QFile::remove(it->path);
        store().chains.erase(it);
    }
    reply(res, 200, QStringLiteral("11"));
    return true;
}

void download(CentralServer &central, qint64 account, const httplib::Request &req, httplib::Response &res)
{
    using StandinHttp::param;
    if (param(req, "MainID") != FileReqMainID())
        return reply(res, 400, QStringLiteral("错误:MainID不正确"));
    FileRow f;
    if (!fileRow(central, param(req, "MID").toLongLong(), &f) || !visible(central, account, f))
        return reply(res, 404, QStringLiteral("错误:文件不存在"));
    auto file = std::make_shared<QFile>(contentPath(f.id, f.flx, f.did));
    if (!file->open(QIODevice::ReadOnly))
        return reply(res, 404, QStringLiteral("错误:文件不存在"));
    const qint64 size = file->size();
    StandinHttp::streamMarkedFile(res, file, size);
}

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
    const qint64 id =
        insertRow(central, account, target, isDisk(flx) ? QStringLiteral("YUNCUN") : QStringLiteral("GXFILE"), f.name,
                  f.size, param(req, "ACap"), contentPath(f.id, f.flx, f.did), false);
    reply(res, 200, id ? QStringLiteral("11") : QStringLiteral("错误:无法保存文件"));
}

void remove(CentralServer &central, qint64 account, const httplib::Request &req, httplib::Response &res)
{
    using StandinHttp::param;
    const QString isOk = param(req, "IsOk");
    FileRow f;
    bool allowed = fileRow(central, param(req, "ID").toLongLong(), &f);
    if (allowed)
        allowed = isDisk(f.flx) ? f.did == account
                                : isGroup(f.flx) && (f.uid == account || roleIn(central, account, f.did) >= 2);
    if (!allowed)
        return reply(res, 200, QStringLiteral("NO"));
    bool deleted = false;
    central.withEngine(
        [&](tsql::Engine &e) { deleted = e.execNative(QStringLiteral("DELETE FROM MSGFile WHERE ID=?1"), {f.id}).ok; });
    if (!deleted)
        return reply(res, 200, QStringLiteral("NO"));
    QFile::remove(contentPath(f.id, f.flx, f.did));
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
    if (is("FKSendFileQX"))
        return SharedFilesImpl::abandon(account, req, res);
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
    std::lock_guard lock(SharedFilesImpl::store().lock);
    StandinHttp::endUploadChains(SharedFilesImpl::store().chains, Clock::now(), [&](const SharedFilesImpl::Chain &c) {
        return account > 0 && c.account == account && !central.keepsPassword(account, c.mm);
    });
}

int SharedFiles::roleInGroup(CentralServer &central, qint64 account, qint64 group)
{
    return SharedFilesImpl::roleIn(central, account, group);
}

QStringList SharedFiles::storedFiles()
{
    std::lock_guard lock(SharedFilesImpl::store().lock);
    return QDir(SharedFilesImpl::store().dir.path()).entryList(QDir::Files);
}
