/*
 * Answers service queries and runs command lines for callers that think in machine names and "sc"
 * commands. Queries for this machine go to ServiceControl, those for another get 0 or an empty
 * path without a lookup. Command lines are split first; "sc" ones go to ServiceControl::runSc,
 * others start as processes.
 */
#include "tsetserverunit.h"

#include "servicecontrol.h"

#include <QFileInfo>
#include <QHostInfo>
#include <QProcess>

namespace {
bool isLocalMachine(const QString &machine)
{
    QString m = machine.trimmed();
    // Leading backslashes go first, so "\\." and "\\localhost" count as this machine, as an empty
    // name does.
    while (m.startsWith(QLatin1Char('\\')))
        m.remove(0, 1);
    return m.isEmpty() || m == QLatin1String(".") || m.compare(QLatin1String("localhost"), Qt::CaseInsensitive) == 0 ||
           m.compare(QHostInfo::localHostName(), Qt::CaseInsensitive) == 0;
}

bool isSc(const QString &program)
{
    const QString f = QFileInfo(program).fileName().toLower();
    return f == QLatin1String("sc") || f == QLatin1String("sc.exe");
}

// "…\Prog.exe" names the program file "…/Prog" when only that exists.
QString resolveProgram(QString program)
{
    program.replace(QLatin1Char('\\'), QLatin1Char('/'));
    if (!QFileInfo::exists(program) && program.endsWith(QLatin1String(".exe"), Qt::CaseInsensitive)) {
        // "bin\Prog.exe" has 12 characters; without the last 4 it is "bin/Prog". If that is
        // missing too, the .exe name is kept.
        const QString bare = program.left(program.size() - 4);
        if (QFileInfo::exists(bare))
            return bare;
    }
    return program;
}
} // namespace

int ServiceState(const QString &machine, const QString &serviceName)
{
    if (!isLocalMachine(machine))
        return 0;
    return ServiceControl::state(serviceName);
}

bool ServiceNotInstalled(const QString &machine, const QString &serviceName)
{
    // Also true for another machine, because ServiceState answers 0 there.
    return ServiceState(machine, serviceName) == 0;
}

bool ServiceRunning(const QString &machine, const QString &serviceName)
{
    return ServiceState(machine, serviceName) == 4;
}

QString ServiceBinaryPath(const QString &machine, const QString &serviceName)
{
    if (!isLocalMachine(machine))
        return {};
    return ServiceControl::binaryPath(serviceName);
}

int RunAndWait(const QString &commandLine, int showWindow)
{
    Q_UNUSED(showWindow);
    const QStringList cmd = QProcess::splitCommand(commandLine);
    if (cmd.isEmpty())
        return 0;
    if (isSc(cmd.first()))
        return ServiceControl::runSc(cmd.mid(1));
    QProcess p;
    p.setProcessChannelMode(QProcess::ForwardedChannels);
    p.start(resolveProgram(cmd.first()), cmd.mid(1));
    if (!p.waitForStarted(-1))
        return 0;
    p.waitForFinished(-1);
    // Qt's exitCode is valid only after a normal exit, so a crash answers 0.
    return p.exitStatus() == QProcess::NormalExit ? p.exitCode() : 0;
}

bool RunNoWait(const QString &commandLine, int showWindow)
{
    Q_UNUSED(showWindow);
    const QStringList cmd = QProcess::splitCommand(commandLine);
    if (cmd.isEmpty())
        return false;
    if (isSc(cmd.first())) {
        // The error code is dropped; true only tells that runSc was called.
        ServiceControl::runSc(cmd.mid(1));
        return true;
    }
    return QProcess::startDetached(resolveProgram(cmd.first()), cmd.mid(1));
}
