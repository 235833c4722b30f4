#include "central/offlinefiles.h"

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
#include <QTemporaryDir>
#include <QUuid>
#include <httplib.h>
#include <memory>
#include <mutex>

using namespace StandinHttp;

namespace OfflineFilesImpl {

constexpr qint64 PartLimit = 2097152;
constexpr qint64 SizeLimit = 0xFFFFFFFFLL;
constexpr qint64 KeepDays = 7;

// Uploads in progress, by chain token; the parts collect in a file of their own.
struct Chain {
    qint64 account = 0;
    qint64 target = 0;
    QString path;
    qint64 size = 0;
    QString mm; // the account's password digest when the upload began: a changed one ends it
    QDateTime lastPart;
};

struct Store {
    std::mutex lock;
    QTemporaryDir dir;
    QHash<QString, Chain> chains;
};

Store &store()
{
    static Store s;
    return s;
}

void reply(httplib::Response &res, int status, const QString &text)
{
    sendText(res, status, text);
}

// A kept file's content: named by its id inside the store, never by a text of a table.
QString keptPath(qint64 fileId)
{
    return QDir(store().dir.path()).filePath(QStringLiteral("offline-%1").arg(fileId));
}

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

void ensureTables(CentralServer &central)
{
    central.withEngine([](tsql::Engine &e) {
        e.execNative(QStringLiteral("CREATE TABLE IF NOT EXISTS ZkOfflineFile(ID INTEGER PRIMARY KEY AUTOINCREMENT, "
                                    "Owner INTEGER, Path TEXT, Size INTEGER, Created TEXT)"));
        e.execNative(
            QStringLiteral("CREATE TABLE IF NOT EXISTS ZkOfflineClaim(MID INTEGER PRIMARY KEY, FileID INTEGER, "
                           "UID INTEGER)"));
    });
}

QString nowText()
{
    return Clock::now().toString(QStringLiteral("yyyy-MM-dd HH:mm:ss"));
}

// Files older than a week go, with every claim on them.
void purgeExpired(CentralServer &central)
{
    const QString limit = Clock::now().addDays(-KeepDays).toString(QStringLiteral("yyyy-MM-dd HH:mm:ss"));
    QStringList paths;
    central.withEngine([&](tsql::Engine &e) {
        const tsql::ExecResult r =
            e.execNative(QStringLiteral("SELECT ID FROM ZkOfflineFile WHERE Created<?1"), {limit});
        if (!r.ok || r.sets.isEmpty())
            return;
        TxGuard tx(e);
        for (const QVariantList &row : r.sets.first().rows) {
            paths << keptPath(row.value(0).toLongLong());
            tx.exec(QStringLiteral("DELETE FROM ZkOfflineClaim WHERE FileID=?1"), {row.value(0)});
            tx.exec(QStringLiteral("DELETE FROM ZkOfflineFile WHERE ID=?1"), {row.value(0)});
        }
        // A file whose row stays is kept.
        if (!tx.commit())
            paths.clear();
    });
    for (const QString &p : std::as_const(paths))
        QFile::remove(p);
}

QString lastComponent(const QString &path)
{
    const qsizetype cut = std::max(path.lastIndexOf(u'/'), path.lastIndexOf(u'\\'));
    return cut >= 0 ? path.mid(cut + 1) : path;
}

// The receivers of an offer: the user, or the other members of the group or sub-group. Blocked:
// the user has blocked the sender (or that cannot be checked).
QList<qint64> receiversOf(CentralServer &central, qint64 account, int kind, qint64 target, bool *allowed,
                          bool *blocked)
{
    QList<qint64> out;
    *allowed = false;
    *blocked = false;
    central.withEngine([&](tsql::Engine &e) {
        if (kind == 0) {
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

void finishChain(CentralServer &central, qint64 account, const httplib::Request &req, httplib::Response &res,
                 Chain chain, const QString &sentPath)
{
    const int kind = param(req, "XXLB").toInt();
    bool allowed = false, blocked = false;
    const QList<qint64> receivers = kind >= 0 && kind <= 2
                                        ? receiversOf(central, account, kind, chain.target, &allowed, &blocked)
                                        : QList<qint64>();
    if (!allowed || receivers.isEmpty()) {
        QFile::remove(chain.path);
        return reply(res, 403,
                     QStringLiteral("错误:") + (blocked ? MessengerSchema::blockedFileText() : QStringLiteral("没有接收者")));
    }
    const QString offer = [&] {
        TQORNode n;
        n.AddValue(QStringLiteral("FN"), lastComponent(sentPath));
        n.AddInt(QStringLiteral("FNHM"), param(req, "FNHM").toLongLong());
        n.AddInt(QStringLiteral("Size"), chain.size);
        return n.Text;
    }();
    const QString nick = firstOf(central, QStringLiteral("SELECT NC FROM ZkUsers WHERE ID=?1"), {account}).toString();
    qint64 firstId = 0;
    bool kept = true;
    central.withEngine([&](tsql::Engine &e) {
        TxGuard tx(e);
        const qint64 fileId =
            tx.exec(QStringLiteral("INSERT INTO ZkOfflineFile(Owner,Path,Size,Created) VALUES(?1,'',?2,?3)"),
                    {account, chain.size, nowText()})
                .lastIdentity;
        if (!tx.ok()) {
            kept = false;
            return;
        }
        // Ids are never given twice by the table: a file there is left from an earlier run.
        QFile::remove(keptPath(fileId));
        if (!QFile::rename(chain.path, keptPath(fileId))) {
            kept = false;
            return;
        }
        for (qint64 to : receivers) {
            const qint64 mid =
                tx.exec(QStringLiteral("INSERT INTO MSGTable(XXLB,CKLB,FYID,FYXM,FYSJ,CKID,FYDT,MSG,ZQID,ToID) "
                                       "VALUES(?1,11,?2,?3,?4,?5,?4,?6,?7,?8)"),
                        {kind, account, nick, nowText(), chain.target, offer, param(req, "ZQID").toLongLong(),
                         kind == 0 ? QVariant() : QVariant(to)})
                    .lastIdentity;
            tx.exec(QStringLiteral("INSERT INTO ZkOfflineClaim(MID,FileID,UID) VALUES(?1,?2,?3)"), {mid, fileId, to});
            if (!firstId)
                firstId = mid;
        }
        if (!tx.commit()) {
            kept = false;
            QFile::remove(keptPath(fileId));
        }
    });
    if (!kept) {
        QFile::remove(chain.path);
        return reply(res, 500, QStringLiteral("错误:无法保存文件"));
    }
    reply(res, 200, QString::number(firstId));
}

void sendFile(CentralServer &central, qint64 account, const httplib::Request &req, httplib::Response &res)
{
    StandinHttp::UploadPartRequest part;
    if (!StandinHttp::readUploadPart(req, res, FileReqMainID(), PartLimit, part))
        return;
    const qint64 target = part.target;
    const QString guid = part.guid;
    const bool last = part.last;
    Chain chain;
    QString token = guid;
    const bool first = guid.compare(QLatin1String("NO"), Qt::CaseInsensitive) == 0;
    const std::optional<CentralServer::Account> uploader = first ? central.account(account) : std::nullopt;
    {
        std::lock_guard lock(store().lock);
        if (first) {
            token = QUuid::createUuid().toString(QUuid::Id128);
            chain.account = account;
            chain.target = target;
            chain.path = QDir(store().dir.path()).filePath(token);
            chain.mm = uploader ? uploader->mm : QString();
        } else {
            const auto it = store().chains.find(guid);
            if (it == store().chains.end() || it->account != account || it->target != target)
                return reply(res, 400, QStringLiteral("错误:上传已失效"));
            chain = *it;
        }
        int status = 0;
        const QString refused =
            StandinHttp::appendUploadPart(chain.path, chain.size, *part.content, SizeLimit, &status);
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
    finishChain(central, account, req, res, chain, part.fileName);
}

void abandonChain(qint64 account, const httplib::Request &req, httplib::Response &res)
{
    std::lock_guard lock(store().lock);
    const auto it = store().chains.find(param(req, "GUID"));
    if (it != store().chains.end() && it->account == account) {
        QFile::remove(it->path);
        store().chains.erase(it);
    }
    reply(res, 200, QStringLiteral("11"));
}

// The file of the caller's claim MID: its id, path (from the id, inside the store) and size;
// false when the caller has none.
bool claimOf(CentralServer &central, qint64 account, const httplib::Request &req, qint64 *fileId, QString *path,
             qint64 *size)
{
    bool found = false;
    central.withEngine([&](tsql::Engine &e) {
        const tsql::ExecResult r = e.execNative(
            QStringLiteral("SELECT f.ID, f.Size FROM ZkOfflineClaim c JOIN ZkOfflineFile f ON f.ID=c.FileID "
                           "WHERE c.MID=?1 AND c.UID=?2"),
            {param(req, "MID").toLongLong(), account});
        if (r.ok && !r.sets.isEmpty() && !r.sets.first().rows.isEmpty()) {
            const QVariantList row = r.sets.first().rows.first();
            *fileId = row.value(0).toLongLong();
            *path = keptPath(*fileId);
            *size = row.value(1).toLongLong();
            found = true;
        }
    });
    return found;
}

void download(CentralServer &central, qint64 account, const httplib::Request &req, httplib::Response &res)
{
    if (param(req, "MainID") != FileReqMainID())
        return reply(res, 400, QStringLiteral("错误:MainID不正确"));
    qint64 fileId = 0, size = 0;
    QString path;
    if (!claimOf(central, account, req, &fileId, &path, &size))
        return reply(res, 404, QStringLiteral("错误:文件不存在"));
    auto file = std::make_shared<QFile>(path);
    if (!file->open(QIODevice::ReadOnly) || file->size() != size)
        return reply(res, 404, QStringLiteral("错误:文件不存在"));
    StandinHttp::streamMarkedFile(res, file, size);
}

void drop(CentralServer &central, qint64 account, const httplib::Request &req, httplib::Response &res)
{
    if (param(req, "MainID") != FileReqMainID())
        return reply(res, 400, QStringLiteral("错误:MainID不正确"));
    qint64 fileId = 0, size = 0;
    QString path;
    if (!claimOf(central, account, req, &fileId, &path, &size))
        return reply(res, 404, QStringLiteral("错误:文件不存在"));
    // A group offer keeps the file for the members who have not taken or refused it yet.
    bool last = false;
    QString why;
    central.withEngine([&](tsql::Engine &e) {
        TxGuard tx(e);
        tx.exec(QStringLiteral("DELETE FROM ZkOfflineClaim WHERE MID=?1 AND UID=?2"),
                {param(req, "MID").toLongLong(), account});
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
    if (last)
        QFile::remove(path);
    reply(res, 200, QStringLiteral("11"));
}

} // namespace OfflineFilesImpl

using namespace OfflineFilesImpl;

bool OfflineFiles::handle(CentralServer &central, qint64 account, const httplib::Request &req, httplib::Response &res,
                          const QString &lx)
{
    OfflineFiles::endUploads(central, 0);
    auto is = [&lx](const char *w) { return lx.compare(QLatin1String(w), Qt::CaseInsensitive) == 0; };
    if (!is("FKSendFile") && !is("FKSendFileQX") && !is("DownOfflineFile") && !is("DelOfflineFile"))
        return false;
    OfflineFilesImpl::ensureTables(central);
    OfflineFilesImpl::purgeExpired(central);
    if (is("FKSendFile"))
        OfflineFilesImpl::sendFile(central, account, req, res);
    else if (is("FKSendFileQX"))
        OfflineFilesImpl::abandonChain(account, req, res);
    else if (is("DownOfflineFile"))
        OfflineFilesImpl::download(central, account, req, res);
    else
        OfflineFilesImpl::drop(central, account, req, res);
    return true;
}

void OfflineFiles::endUploads(CentralServer &central, qint64 account)
{
    std::lock_guard lock(OfflineFilesImpl::store().lock);
    StandinHttp::endUploadChains(OfflineFilesImpl::store().chains, Clock::now(), [&](const OfflineFilesImpl::Chain &c) {
        return account > 0 && c.account == account && !central.keepsPassword(account, c.mm);
    });
}

QStringList OfflineFiles::storedFiles()
{
    std::lock_guard lock(OfflineFilesImpl::store().lock);
    return QDir(OfflineFilesImpl::store().dir.path()).entryList(QDir::Files);
}
