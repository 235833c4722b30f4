/*
 * Puts a fresh program file from the same folder in place of the current one and starts it, while
 * the calling process keeps running and is left to end itself. The program path and the start
 * function live in statics handed out by reference, so a caller can exchange them before the swap.
 */
#include "replaceexe.h"

#include "dialogs.h"
#include "processlist.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <cstdio>
#include <unistd.h>

QString &UpdateProgramPath()
{
    static QString path = QCoreApplication::applicationFilePath();
    return path;
}

std::function<bool(const QString &)> &StartUpdatedProgram()
{
    static std::function<bool(const QString &)> start = [](const QString &path) {
        // The first argument is the program name, which startDetached supplies itself.
        return QProcess::startDetached(path, QCoreApplication::arguments().mid(1));
    };
    return start;
}

bool ReplaceRunningExe(const QString &RelativeName)
{
    const QString program = UpdateProgramPath();
    const QDir folder = QFileInfo(program).absoluteDir();
    const QString fresh = folder.filePath(RelativeName);
    const QString old = folder.filePath(QStringLiteral("FD12345AB99FH.TMP"));
    if (!QFileInfo::exists(fresh)) {
        Dialogs::messageBox(QStringLiteral("升级文件不存在,不能升级"), QStringLiteral("错误"), Dialogs::IconError);
        return false;
    }
    // Other running copies of this program end first; this one ends after the new one started.
    for (const TProcessEntry &p : ProcessList())
        if (p.Pid != getpid() && SameShortPath(p.ExePath, program))
            TerminateProcessById(p.Pid);
    // QFile::copy does not overwrite, so a backup left by an earlier swap must go first.
    QFile::remove(old);
    if (QFileInfo::exists(program) && !QFile::copy(program, old))
        return false;
    // Written beside, then renamed over the running file: the running process keeps its old image.
    const QString beside = program + QStringLiteral(".new");
    QFile::remove(beside);
    if (!QFile::copy(fresh, beside))
        return false;
    // The copy takes over the permissions of its source, which may lack the execute right.
    QFile::setPermissions(beside, QFile::permissions(beside) | QFileDevice::ExeOwner | QFileDevice::ReadOwner |
                                      QFileDevice::ExeGroup | QFileDevice::ExeOther);
    // A rename replaces the target in one step, but only within one file system, hence the copy in
    // the same folder.
    if (::rename(QFile::encodeName(beside).constData(), QFile::encodeName(program).constData()) != 0) {
        QFile::remove(beside);
        return false;
    }
    return StartUpdatedProgram() ? StartUpdatedProgram()(program) : false;
}
