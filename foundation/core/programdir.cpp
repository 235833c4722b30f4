/*
 * Resolves names to places under one root folder, which is worked out anew on each call: the
 * override first, then QUELBO_ROOT, then a writable program folder, then a folder in the user's
 * home.
 */
#include "programdir.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QStandardPaths>
#include <unistd.h>

namespace {
QString g_override;
}

namespace ProgramDir {

void setRoot(const QString &dir)
{
    g_override = dir;
}

QString root()
{
    QString dir = g_override;
    if (dir.isEmpty())
        dir = qEnvironmentVariable("QUELBO_ROOT");
    if (dir.isEmpty()) {
        const QString app = QCoreApplication::instance() ? QCoreApplication::applicationDirPath() : QString();
        if (!app.isEmpty() && QFileInfo(app).isWritable())
            dir = app;
        else
            dir = QDir::homePath() + QStringLiteral("/.local/share/quelbo");
    }
    QDir().mkpath(dir);
    return QDir::cleanPath(dir);
}

QString path(const QString &rel)
{
    QString r = rel;
    r.replace(QLatin1Char('\\'), QLatin1Char('/'));
    // Leading separators go, so "\Data\a.ini" becomes root + "/Data/a.ini".
    while (r.startsWith(QLatin1Char('/')))
        r.remove(0, 1);
    return root() + QLatin1Char('/') + r;
}

QString privateDir(const QString &rel)
{
    const QString dir = path(rel);
    const QFileInfo before(dir);
    // Tested before exists(), which follows links and reports a dangling one as missing.
    if (before.isSymLink())
        return {};
    if (!before.exists() && !QDir().mkpath(dir))
        return {};
    // A fresh QFileInfo, since the first one describes the state before mkpath; owner and type are
    // judged on what is there now.
    const QFileInfo fi(dir);
    if (fi.isSymLink() || !fi.isDir() || fi.ownerId() != uint(::getuid()))
        return {};
    const QFile::Permissions owner =
        QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner | QFile::ReadUser | QFile::WriteUser | QFile::ExeUser;
    if (!QFile::setPermissions(dir, owner))
        return {};
    return dir;
}

} // namespace ProgramDir
