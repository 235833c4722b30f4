#include "programdir.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QStandardPaths>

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
    while (r.startsWith(QLatin1Char('/')))
        r.remove(0, 1);
    return root() + QLatin1Char('/') + r;
}

} // namespace ProgramDir
