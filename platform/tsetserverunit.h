#pragma once
// Service queries and synchronous command lines for the local data server's setup and the
// uninstaller. "sc" command lines are carried out by the service registry.
#include <QString>

// 1 stopped, 4 running; 0 when the service is not installed or the machine is not this one.
int ServiceState(const QString &machine, const QString &serviceName);
bool ServiceNotInstalled(const QString &machine, const QString &serviceName);
bool ServiceRunning(const QString &machine, const QString &serviceName);
QString ServiceBinaryPath(const QString &machine, const QString &serviceName);

// Show-window states of the callers (no window is shown either way).
enum { SW_HIDE = 0, SW_SHOWNORMAL = 1 };

// Runs the command line, waits for its end and answers its exit code; 0 when it cannot start.
int RunAndWait(const QString &commandLine, int showWindow);
// Starts the command line without waiting ("sc" lines are carried out at once).
bool RunNoWait(const QString &commandLine, int showWindow);
