#pragma once
// The process list as the system's callers use it, limited to this user's own processes
// (read from /proc; other users' processes are never listed, signalled or ended).
#include <QList>
#include <QString>
#include <QtGlobal>

struct TProcessEntry {
    qint64 Pid = 0;
    QString ExePath; // full path of the program file; empty when it cannot be read
    QString ExeName; // its file name
};

QList<TProcessEntry> ProcessList();
// The program file of a process of this user; empty when it cannot be read.
QString GetProcessExePath(qint64 pid);
// True while the process exists (and is not a zombie).
bool ProcessAlive(qint64 pid);
// The process's start time in clock ticks after boot; 0 when unknown.
quint64 ProcessStartTime(qint64 pid);
// Ends a process of this user at once; the own process exits with code 0.
bool TerminateProcessById(qint64 pid);
// Both paths name the same existing file. A path that does not exist matches nothing.
bool SameShortPath(const QString &a, const QString &b);
// Ends every process of this user whose program is file.
void KillProcessesByExePath(const QString &file);
// Ends every process running the program of the process behind the window handle (same file
// name, compared without regard to case); that process itself last, and only when includeOwn.
void KillSameExeProcesses(quint32 windowHandle, bool includeOwn);
