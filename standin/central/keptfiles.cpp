/*
 * Puts contents on disk in steps, so that a crash leaves a temporary rather than a half-written
 * file under a kept name. The order is newTemp, append as often as needed, then place. takePart
 * drives the first two across several requests, holding the state between them in Uploads::chains
 * by token, and leaves place or remove to its caller. abandon and endUploads drop unfinished
 * chains under the same lock. Failures are derived from errno, so it has to be read or saved
 * before another call changes it.
 */
#include "central/keptfiles.h"

#include "centralserver.h"
#include "clock.h"
#include "httpcommon.h"
#include "privatefiles.h"
#include "tsqlengine.h"

#include <QDir>
#include <QFile>
#include <QUuid>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <httplib.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// Temporaries end so; a start removes every one.
const QLatin1String kTempSuffix(".part");

// An unfinished upload with no part for this long is given up, its temporary with it.
constexpr qint64 UploadChainIdleSeconds = 30 * 60;

// A file that may not grow (no room, a quota or a size cap) is a full disk to the sender.
KeptFiles::Failure failureOfErrno(int e)
{
    return e == ENOSPC || e == EDQUOT || e == EFBIG ? KeptFiles::Failure::Full : KeptFiles::Failure::Other;
}

// The bytes live only as long as the returned array, so callers use constData() within the same
// expression.
QByteArray nameOf(const QString &path)
{
    return QFile::encodeName(path);
}

// fsync of a file or folder by its name.
bool synced(const QString &path, bool folder)
{
    // A folder cannot be opened for writing, so it is opened read-only; syncing it is what makes a
    // new or changed name in it last.
    const int fd = ::open(nameOf(path).constData(), (folder ? O_RDONLY | O_DIRECTORY : O_WRONLY) | O_CLOEXEC);
    if (fd < 0)
        return false;
    const bool ok = ::fsync(fd) == 0;
    // close() may overwrite errno, and callers read it after a false result to choose the Failure.
    const int why = errno;
    ::close(fd);
    errno = why;
    return ok;
}

} // namespace

QString KeptFiles::refusal(Failure f)
{
    return QStringLiteral("错误:") + (f == Failure::Full ? tsql::diskFullText() : QStringLiteral("无法保存文件"));
}

KeptFiles::Failure KeptFiles::failureOf(const QString &dbError)
{
    // Recognised by its wording, so the database's error must carry the text of diskFullText()
    // unchanged.
    return dbError.contains(tsql::diskFullText()) ? Failure::Full : Failure::Other;
}

bool KeptFiles::open(const QString &folder, QString *error)
{
    // Made absolute so that a later change of working directory does not move it, and so that
    // remove() can tell full paths from bare names.
    m_folder = QFileInfo(folder).absoluteFilePath();
    // one an older run made otherwise is made the owner's only
    if (!PrivateFiles::makeFolder(m_folder) || ::chmod(nameOf(m_folder).constData(), 0700) != 0) {
        if (error)
            *error = QStringLiteral("central: cannot make the folder of kept files %1: %2")
                         .arg(m_folder, QString::fromLocal8Bit(std::strerror(errno)));
        return false;
    }
    return true;
}

QString KeptFiles::path(const QString &name) const
{
    return QDir(m_folder).filePath(name);
}

QString KeptFiles::newTemp(const QString &prefix, Failure *failure)
{
    const QString temp = path(prefix + QUuid::createUuid().toString(QUuid::Id128) + kTempSuffix);
    // O_EXCL fails on an existing name instead of opening it, so two uploads cannot share a
    // temporary. The descriptor is closed again at once; append reopens the file by name.
    const int fd = ::open(nameOf(temp).constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
    if (fd < 0) {
        *failure = failureOfErrno(errno);
        return {};
    }
    ::close(fd);
    *failure = Failure::None;
    return temp;
}

KeptFiles::Failure KeptFiles::append(const QString &temp, const char *data, qint64 n)
{
    // Without O_CREAT, a temporary removed in the meantime makes the append fail instead of
    // starting a new file that lacks the earlier parts.
    const int fd = ::open(nameOf(temp).constData(), O_WRONLY | O_APPEND | O_CLOEXEC);
    const bool ok = fd >= 0 && PrivateFiles::writeAll(fd, data, n);
    const int why = errno;
    // close() can be the first to report a failed write, so it counts as one. When the write
    // itself failed, its saved errno takes precedence over that of close().
    if ((fd >= 0 && ::close(fd) != 0) || !ok) {
        const Failure f = failureOfErrno(ok ? errno : why);
        ::unlink(nameOf(temp).constData());
        return f;
    }
    return Failure::None;
}

KeptFiles::Failure KeptFiles::place(const QString &temp, const QString &name)
{
    const QString to = path(name);
    // The content is synced before the rename; the other way round, a crash could leave the kept
    // name on content that never reached the disk.
    if (!synced(temp, false) || ::rename(nameOf(temp).constData(), nameOf(to).constData()) != 0) {
        const Failure f = failureOfErrno(errno);
        ::unlink(nameOf(temp).constData());
        return f;
    }
    // Until the folder is synced the new name may not survive a crash, so on failure it is taken
    // back and the caller is left with no file.
    if (!synced(m_folder, true)) {
        const Failure f = failureOfErrno(errno);
        ::unlink(nameOf(to).constData());
        return f;
    }
    return Failure::None;
}

// The two names must differ: whatever holds the new name is unlinked first, which would otherwise
// be the source itself.
KeptFiles::Failure KeptFiles::duplicate(const QString &from, const QString &name)
{
    // The same content under a second name costs no room; a folder that cannot link copies it.
    const QString to = path(name);
    ::unlink(nameOf(to).constData());
    // link() refuses a name already in use, hence the unlink before it. Any failure here, whatever
    // its cause, leads to the copy below.
    if (::link(nameOf(path(from)).constData(), nameOf(to).constData()) == 0) {
        if (synced(m_folder, true))
            return Failure::None;
        // as place(): a name that may not outlast a crash is not left for a row that is not kept
        const Failure f = failureOfErrno(errno);
        ::unlink(nameOf(to).constData());
        return f;
    }
    Failure f = Failure::None;
    const QString temp = newTemp(name + u'-', &f);
    if (temp.isEmpty())
        return f;
    QFile in(path(from));
    if (!in.open(QIODevice::ReadOnly)) {
        ::unlink(nameOf(temp).constData());
        return Failure::Other;
    }
    while (!in.atEnd()) {
        const QByteArray chunk = in.read(1 << 20);
        // An empty read before the end is a read error; without this check the loop would never
        // finish.
        if (chunk.isEmpty() && !in.atEnd()) {
            ::unlink(nameOf(temp).constData());
            return Failure::Other;
        }
        // append has already removed the temporary when it fails, so nothing is unlinked here.
        if ((f = append(temp, chunk.constData(), chunk.size())) != Failure::None)
            return f;
    }
    return place(temp, name);
}

// Takes a bare kept name or the full path newTemp gave. A file already gone is no error, and the
// folder is not synced.
void KeptFiles::remove(const QString &nameOrPath)
{
    ::unlink(nameOf(QDir::isAbsolutePath(nameOrPath) ? nameOrPath : path(nameOrPath)).constData());
}

void KeptFiles::sweep(const QStringList &prefixes, const std::function<bool(const QString &name)> &kept)
{
    const QStringList all = QDir(m_folder).entryList(QDir::Files | QDir::Hidden | QDir::System);
    bool removed = false;
    for (const QString &name : all) {
        const bool ours =
            name.endsWith(kTempSuffix) ||
            std::any_of(prefixes.begin(), prefixes.end(), [&](const QString &p) { return name.startsWith(p); });
        // Temporaries go without asking kept(), even those of running uploads, so this must run
        // before any upload begins. With the prefix "a-", "a-1" goes only if kept() refuses it,
        // "a-1.part" goes regardless and "b-1" stays.
        if (ours && (name.endsWith(kTempSuffix) || !kept(name))) {
            remove(name);
            removed = true;
        }
    }
    if (removed)
        synced(m_folder, true);
}

QStringList KeptFiles::names(const QString &prefix) const
{
    // The prefix becomes part of a wildcard pattern, so it should hold no *, ? or [ of its own.
    // Temporaries begun with it are listed too.
    return QDir(m_folder).entryList({prefix + u'*'}, QDir::Files);
}

KeptFiles::Part KeptFiles::takePart(Uploads &u, CentralServer &central, qint64 account,
                                    const StandinHttp::UploadPartRequest &part, qint64 sizeLimit,
                                    httplib::Response &res, Chain &chain)
{
    const bool first = part.guid.compare(QLatin1String("NO"), Qt::CaseInsensitive) == 0;
    // Looked up before u.lock is taken, so that other uploads do not wait for it.
    const std::optional<CentralServer::Account> uploader = first ? central.account(account) : std::nullopt;
    auto refuse = [&res](int status, const QString &text) {
        StandinHttp::sendText(res, status, text);
        return Part::Refused;
    };
    // Held during the write as well, so that two parts of one chain cannot mix in its temporary.
    std::unique_lock lock(u.lock);
    QString token = part.guid;
    if (first) {
        Failure f = Failure::None;
        token = QUuid::createUuid().toString(QUuid::Id128);
        // The chain stays local until its part is written; a first part that fails leaves no entry
        // in u.chains.
        chain = Chain{account, part.target, newTemp(u.tempPrefix, &f), 0, uploader ? uploader->mm : QString(), {}};
        if (chain.path.isEmpty())
            return refuse(500, refusal(f));
    } else {
        const auto it = u.chains.find(part.guid);
        // An unknown token, another account's and another target's all get the same answer, and a
        // chain that exists is left as it was.
        if (it == u.chains.end() || it->account != account || it->target != part.target)
            return refuse(400, QStringLiteral("错误:上传已失效"));
        chain = *it;
    }
    const qint64 n = qint64(part.content->size());
    // The total counts, not the part: with a limit of 100 and 90 stored, a part of 10 fits and one
    // of 11 ends the upload.
    if (chain.size + n > sizeLimit) {
        remove(chain.path);
        u.chains.remove(token);
        return refuse(400, QStringLiteral("错误:文件太大"));
    }
    // Nothing half-kept: a part the disk could not take ends the upload.
    if (const Failure f = append(chain.path, part.content->data(), n); f != Failure::None) {
        u.chains.remove(token);
        return refuse(500, refusal(f));
    }
    chain.size += n;
    chain.lastPart = Clock::now();
    if (part.last) {
        // Once out of u.chains the temporary can no longer be reached by abandon or endUploads,
        // which is what allows the unlocking below.
        u.chains.remove(token);
        // Synced here, so that placing it beside its row (under the database's lock) is quick, and
        // without the chains' lock: every request of the messenger takes it to end overdue chains.
        lock.unlock();
        if (!synced(chain.path, false)) {
            const Failure f = failureOfErrno(errno);
            remove(chain.path);
            return refuse(500, refusal(f));
        }
        // No reply has been written yet; the caller answers once it has placed the file.
        return Part::Last;
    }
    u.chains.insert(token, chain);
    StandinHttp::sendText(res, 200, token);
    return Part::More;
}

bool KeptFiles::abandon(Uploads &u, qint64 account, const QString &token)
{
    std::lock_guard lock(u.lock);
    const auto it = u.chains.find(token);
    if (it == u.chains.end())
        return false;
    // Another account's token still gives true, but its chain is left alone.
    if (it->account == account) {
        remove(it->path);
        u.chains.erase(it);
    }
    return true;
}

void KeptFiles::endUploads(Uploads &u, CentralServer &central, qint64 account)
{
    const QDateTime now = Clock::now();
    std::lock_guard lock(u.lock);
    for (auto it = u.chains.begin(); it != u.chains.end();) {
        // With account 0 only overdue chains end. The password is checked last, so only for the
        // account's own chains.
        const bool ends = account > 0 && it->account == account && !central.keepsPassword(account, it->mm);
        // The limit is 1800 seconds since the last part: one taken at 12:00:00 is still good at
        // 12:29:59 and given up at 12:30:00.
        if (ends || it->lastPart.secsTo(now) >= UploadChainIdleSeconds) {
            remove(it->path);
            it = u.chains.erase(it);
        } else {
            ++it;
        }
    }
}
