/*
 * Reads /proc to list, inspect and end processes of the current user. Listing, path lookup and
 * termination are gated by ownedByUs, while ProcessAlive and ProcessStartTime read the stat entry
 * of the id they are given. The two functions that kill by program walk a snapshot from
 * ProcessList and hand their matches to TerminateProcessById.
 */
#include "processlist.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <csignal>
#include <sys/stat.h>
#include <unistd.h>

namespace {
QString procPath(qint64 pid, const char *entry)
{
    return QStringLiteral("/proc/%1/%2").arg(pid).arg(QLatin1String(entry));
}

bool ownedByUs(qint64 pid)
{
    struct stat st {
    };
    const QByteArray p = QFile::encodeName(QStringLiteral("/proc/%1").arg(pid));
    return ::stat(p.constData(), &st) == 0 && st.st_uid == getuid();
}

// Fields of /proc/<pid>/stat after the command name: state is [0], start time [19].
QList<QByteArray> statFields(qint64 pid)
{
    QFile f(procPath(pid, "stat"));
    if (!f.open(QIODevice::ReadOnly))
        return {};
    const QByteArray line = f.readAll();
    // The command name may itself hold spaces or ')', so fields are counted from the last ')'. "7
    // (a b) S 1" leaves "S 1", with the state at index 0.
    const qsizetype close = line.lastIndexOf(')');
    if (close < 0)
        return {};
    return line.mid(close + 2).trimmed().split(' ');
}
} // namespace

QList<TProcessEntry> ProcessList()
{
    QList<TProcessEntry> out;
    const QStringList entries = QDir(QStringLiteral("/proc")).entryList(QDir::Dirs | QDir::NoDotAndDotDot);
    for (const QString &e : entries) {
        bool ok = false;
        const qint64 pid = e.toLongLong(&ok);
        if (!ok || !ownedByUs(pid))
            continue;
        TProcessEntry p;
        p.Pid = pid;
        p.ExePath = GetProcessExePath(pid);
        p.ExeName = QFileInfo(p.ExePath).fileName();
        out << p;
    }
    return out;
}

QString GetProcessExePath(qint64 pid)
{
    if (pid <= 0 || !ownedByUs(pid))
        return {};
    QString target = QFile::symLinkTarget(procPath(pid, "exe"));
    // Linux adds this 10-character suffix once the program file was removed or replaced; without
    // the cut such a process would no longer match its path.
    if (target.endsWith(QLatin1String(" (deleted)")))
        target.chop(10);
    return target;
}

bool ProcessAlive(qint64 pid)
{
    if (pid <= 0)
        return false;
    const QList<QByteArray> f = statFields(pid);
    return !f.isEmpty() && f.at(0) != "Z" && f.at(0) != "X";
}

quint64 ProcessStartTime(qint64 pid)
{
    const QList<QByteArray> f = statFields(pid);
    return f.size() > 19 ? f.at(19).toULongLong() : 0;
}

bool TerminateProcessById(qint64 pid)
{
    if (pid <= 0 || !ownedByUs(pid))
        return false;
    if (pid == getpid())
        ::_exit(0);
    return ::kill(pid_t(pid), SIGKILL) == 0;
}

bool SameShortPath(const QString &a, const QString &b)
{
    const QString ca = QFileInfo(a).canonicalFilePath();
    const QString cb = QFileInfo(b).canonicalFilePath();
    // A missing file has an empty canonical path, so two missing files would be equal without the
    // first test.
    return !ca.isEmpty() && ca == cb;
}

void KillProcessesByExePath(const QString &file)
{
    for (const TProcessEntry &p : ProcessList()) {
        // The own process is skipped because terminating it would exit in the middle of the loop.
        if (p.ExePath.isEmpty() || p.Pid == getpid())
            continue;
        if (SameShortPath(p.ExePath, file))
            TerminateProcessById(p.Pid);
    }
}

void KillSameExeProcesses(quint32 windowHandle, bool includeOwn)
{
    // A window handle is the id of the process that serves it.
    const qint64 owner = qint64(windowHandle);
    const QString exe = GetProcessExePath(owner);
    if (exe.isEmpty())
        return;
    const QString name = QFileInfo(exe).fileName().toUpper();
    for (const TProcessEntry &p : ProcessList()) {
        if (p.Pid == owner || p.Pid == getpid())
            continue;
        if (p.ExeName.toUpper() == name || p.ExePath.toUpper() == exe.toUpper())
            TerminateProcessById(p.Pid);
    }
    // The owner comes last because it may be this very process, and then the call does not return.
    if (includeOwn)
        TerminateProcessById(owner);
}
