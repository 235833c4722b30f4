#include "privatefiles.h"

#include <QDir>
#include <QFileInfo>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace PrivateFiles {

namespace {
QString reason(const QString &path)
{
    return QStringLiteral("cannot write %1: %2").arg(path, QString::fromLocal8Bit(std::strerror(errno)));
}
} // namespace

bool write(const QString &path, const QByteArray &data, QString *error)
{
    const QByteArray target = QFile::encodeName(path);
    QByteArray temp = target + ".XXXXXX";
    // mkstemp makes the file 0600.
    const int fd = ::mkstemp(temp.data());
    if (fd < 0) {
        if (error)
            *error = reason(path);
        return false;
    }
    qsizetype done = 0;
    while (done < data.size()) {
        const ssize_t n = ::write(fd, data.constData() + done, size_t(data.size() - done));
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            break;
        done += n;
    }
    const bool ok = done == data.size() && ::fsync(fd) == 0;
    if (::close(fd) != 0 || !ok || ::rename(temp.constData(), target.constData()) != 0) {
        if (error)
            *error = reason(path);
        ::unlink(temp.constData());
        return false;
    }
    return true;
}

bool makeFolder(const QString &path)
{
    const QString abs = QFileInfo(path).absoluteFilePath();
    if (QFileInfo(abs).isDir())
        return true;
    const QString parent = QFileInfo(abs).path();
    if (parent != abs && !makeFolder(parent))
        return false;
    return ::mkdir(QFile::encodeName(abs).constData(), 0700) == 0 || (errno == EEXIST && QFileInfo(abs).isDir());
}

bool prepareDatabase(const QString &path, QString *error)
{
    const QByteArray name = QFile::encodeName(path);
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
        if (::chmod(other.constData(), 0600) != 0 && errno != ENOENT) {
            if (error)
                *error = reason(path + QLatin1String(beside));
            return false;
        }
    }
    return true;
}

} // namespace PrivateFiles
