#pragma once
// The service registry that stands in for the service control manager: one record per
// service in QUELBO_ROOT/services/<name>.json; a running service is a program started detached
// whose id and start time sit in <name>.pid.
#include <QString>
#include <QStringList>

namespace ServiceControl {

// Service states as the system's callers know them.
enum State { NotInstalled = 0, Stopped = 1, StartPending = 2, StopPending = 3, Running = 4 };

// Windows error codes that "sc" answers with.
enum Error {
    Ok = 0,
    ErrorInvalidName = 123,
    ErrorServiceAlreadyRunning = 1056,
    ErrorServiceNotActive = 1062,
    ErrorServiceDoesNotExist = 1060,
    ErrorServiceExists = 1073,
    ErrorServiceStartFailed = 1053,
    ErrorInvalidParameter = 87,
};

QString registryDir();
// Letters, digits, '_', '-' and '.', not starting with '.'; nothing that leaves the folder.
bool validName(const QString &name);

int install(const QString &name, const QString &program, const QStringList &arguments, const QString &displayName = {});
int remove(const QString &name); // stops it first when it runs
int start(const QString &name);
int stop(const QString &name);
State state(const QString &name);
qint64 runningPid(const QString &name);
// The configured program path; empty when not installed.
QString binaryPath(const QString &name);

// "sc create|start|stop|delete|query <name> [binPath= "<program> <args>"] [DisplayName= <text>]".
// Answers 0 or one of the error codes above.
int runSc(const QStringList &args);

} // namespace ServiceControl
