/*
 * Puts data and secrets on disk so that a reader finds either the whole file or none, and makes or
 * reuses the key kept beside a database. New contents go to a temporary file in the target's
 * folder first, then get their real name by rename (replace) or link (only if free). Key creation
 * takes the link way, after asking the database whether any row depends on a lost key. Failures
 * below travel in errno, so it is saved around clean-up calls until the message is built.
 */
#include "privatefiles.h"

#include "tsqlengine.h"

#include <QDir>
#include <QFileInfo>
#include <QRandomGenerator>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace PrivateFiles {

namespace {
// Reads errno, so it must be called before any other call can change it.
QString reason(const QString &path)
{
    return QStringLiteral("cannot write %1: %2").arg(path, QString::fromLocal8Bit(std::strerror(errno)));
}
} // namespace

namespace {
// data in a new file beside path (mkstemp makes it 0600), flushed to the disk; its name, empty
// on failure.
QByteArray written(const QString &path, const QByteArray &data)
{
    // Same folder means same file system, which both rename() and link() need. For "a/shop.json"
    // the name starts as "a/shop.json.XXXXXX", and mkstemp fills in the X's in place.
    QByteArray temp = QFile::encodeName(path) + ".XXXXXX";
    const int fd = ::mkstemp(temp.data());
    if (fd < 0)
        return {};
    // Flushed before the caller gives the file its real name, so that name does not come to stand
    // for data still unwritten if the machine goes down.
    const bool ok = writeAll(fd, data.constData(), data.size()) && ::fsync(fd) == 0;
    // close() stands first so that it runs even after a failed write; it can also report a write
    // error of its own.
    if (::close(fd) != 0 || !ok) {
        const int why = errno;
        ::unlink(temp.constData());
        errno = why;
        return {};
    }
    return temp;
}

// Whether the database at path holds a row that sql finds. One that cannot be read counts as
// holding one; a table not made yet holds none.
bool holdsRows(const QString &path, const char *sql)
{
    if (!QFileInfo::exists(path))
        return false;
    // Reached only for an existing file, so a first start without a database counts as having no
    // rows.
    tsql::Engine db(path, false);
    const tsql::ExecResult r = db.execNative(QString::fromUtf8(sql));
    if (!r.ok)
        return !r.error.contains(QLatin1String("no such table"));
    return !r.sets.isEmpty() && !r.sets.first().rows.isEmpty();
}
} // namespace

bool writeNew(const QString &path, const QByteArray &data, QString *error)
{
    const QByteArray temp = written(path, data);
    // link() makes the name only where none is: a file there is left as it is.
    const bool ok = !temp.isEmpty() && ::link(temp.constData(), QFile::encodeName(path).constData()) == 0;
    // The unlink below runs on success too, since the linked name keeps the data, and it could
    // change the errno that the message needs.
    const int why = errno;
    if (!temp.isEmpty())
        ::unlink(temp.constData());
    errno = why;
    if (!ok && error)
        *error = reason(path);
    return ok;
}

QString keyBeside(const QString &dbPath, const KeyUse &use, QString *error)
{
    // 24 random bytes give 48 hex characters, which passes the minimum of 32 when the key is read
    // back.
    auto fresh = [] {
        QByteArray bytes(24, '\0');
        for (char &c : bytes)
            c = char(QRandomGenerator::system()->bounded(256));
        return QString::fromLatin1(bytes.toHex());
    };
    if (dbPath.isEmpty())
        return fresh();
    const QString path = dbPath + QStringLiteral("-secret");
    QFile in(path);
    QString problem;
    if (in.open(QIODevice::ReadOnly)) {
        const QString kept = QString::fromLatin1(in.readAll()).trimmed();
        if (kept.size() >= 32) {
            // one an older run left readable by others is made the owner's only
            in.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner);
            return kept;
        }
        // exists() follows links, so a link to nowhere looks missing; the isSymLink test makes it
        // a problem to report, not a free name.
        problem = QStringLiteral("is shorter than 32 characters");
    } else if (QFileInfo::exists(path) || QFileInfo(path).isSymLink()) {
        problem = QStringLiteral("cannot be read (%1)").arg(in.errorString());
    }
    // Three outcomes follow. With dependent rows the start is refused whatever is wrong with the
    // key file; without them a damaged file is still refused, and only a missing one leads to a
    // new key.
    const bool depended = holdsRows(dbPath, use.rows);
    auto refuse = [&](const QString &what) {
        if (error)
            *error = QStringLiteral("%1: the key file %2 %3").arg(QLatin1String(use.server), path, what);
        return QString();
    };
    if (depended)
        return refuse(QStringLiteral("%1, and %2 in %3 depend on it: put the saved copy of the key file back "
                                     "(a new key would lock them out), or move %3 aside to start anew")
                          .arg(problem.isEmpty() ? QStringLiteral("is missing") : problem,
                               QLatin1String(use.dependents), dbPath));
    // Nothing depends on it yet, but a file there is never written over.
    if (!problem.isEmpty())
        return refuse(QStringLiteral("%1: remove it, and the next start makes a new key").arg(problem));
    const QString secret = fresh();
    QString why;
    // Should another process make the file after the check above, link() fails and this start
    // refuses, leaving the other's key in place.
    if (!writeNew(path, secret.toLatin1(), &why))
        return refuse(QStringLiteral("cannot be made (%1)").arg(why));
    return secret;
}

bool write(const QString &path, const QByteArray &data, QString *error)
{
    const QByteArray temp = written(path, data);
    // The new file brings its 0600 mode along, whatever mode the replaced one had.
    if (temp.isEmpty() || ::rename(temp.constData(), QFile::encodeName(path).constData()) != 0) {
        if (error)
            *error = reason(path);
        if (!temp.isEmpty())
            ::unlink(temp.constData());
        return false;
    }
    return true;
}

bool writeAll(int fd, const char *data, qint64 n)
{
    qint64 done = 0;
    while (done < n) {
        // A write may take fewer bytes than asked: of 10 bytes with 4 taken, the next round offers
        // 6 from offset 4.
        const ssize_t w = ::write(fd, data + done, size_t(n - done));
        if (w < 0 && errno == EINTR)
            continue;
        if (w <= 0) {
            // A result of 0 sets no errno, so one is supplied for the message.
            if (w == 0)
                errno = ENOSPC;
            return false;
        }
        done += w;
    }
    return true;
}

bool makeFolder(const QString &path)
{
    const QString abs = QFileInfo(path).absoluteFilePath();
    if (QFileInfo(abs).isDir())
        return true;
    const QString parent = QFileInfo(abs).path();
    // Parents come first: for /a/b/c with only /a there, /a/b is made, then c. The root is its own
    // parent, which ends the recursion.
    if (parent != abs && !makeFolder(parent))
        return false;
    // EEXIST is accepted when a folder is there now, as another process may have made it since the
    // check above.
    return ::mkdir(QFile::encodeName(abs).constData(), 0700) == 0 || (errno == EEXIST && QFileInfo(abs).isDir());
}

bool prepareDatabase(const QString &path, QString *error)
{
    const QByteArray name = QFile::encodeName(path);
    // Without O_TRUNC an existing database keeps its contents. The mode given here counts only for
    // a new file, hence the fchmod after it.
    const int fd = ::open(name.constData(), O_RDONLY | O_CREAT | O_CLOEXEC, 0600);
    if (fd < 0 || ::fchmod(fd, 0600) != 0) {
        if (error)
            *error = reason(path);
        if (fd >= 0)
            ::close(fd);
        return false;
    }
    ::close(fd);
    for (const char *beside : {"-wal", "-shm", "-journal"}) {
        const QByteArray other = name + beside;
        // These files are often absent, so ENOENT is no failure; any other error stops the
        // preparation.
        if (::chmod(other.constData(), 0600) != 0 && errno != ENOENT) {
            if (error)
                *error = reason(path + QLatin1String(beside));
            return false;
        }
    }
    return true;
}

} // namespace PrivateFiles
