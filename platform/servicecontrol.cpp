/*
 * Manages background programs as services by means of two files each: a JSON record says what to
 * run, a pid file says which process runs it. install writes the record, start launches the
 * program and writes the pid file, and stop and remove undo these steps. Whether a service runs is
 * worked out from the files and the live process at each call, with no state kept in memory. Names
 * must pass validName before they become part of a path, and runSc maps command words to the same
 * functions.
 */
#include "servicecontrol.h"

#include "processlist.h"
#include "programdir.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QRegularExpression>
#include <QSaveFile>
#include <QThread>

#include <csignal>

namespace ServiceControl {

namespace {
QString recordPath(const QString &name)
{
    return registryDir() + QLatin1Char('/') + name + QStringLiteral(".json");
}

QString pidPath(const QString &name)
{
    return registryDir() + QLatin1Char('/') + name + QStringLiteral(".pid");
}

bool readRecord(const QString &name, QJsonObject &rec)
{
    // A bad name, an unreadable file and broken JSON all give false, so callers ask validName
    // again to choose the error code. rec is changed only on success.
    if (!validName(name))
        return false;
    QFile f(recordPath(name));
    if (!f.open(QIODevice::ReadOnly))
        return false;
    const QJsonDocument doc = QJsonDocument::fromJson(f.readAll());
    if (!doc.isObject())
        return false;
    rec = doc.object();
    return true;
}

bool writeFile(const QString &path, const QByteArray &data)
{
    QSaveFile f(path);
    if (!f.open(QIODevice::WriteOnly))
        return false;
    f.write(data);
    return f.commit();
}

// The id of the running service process, checked against its start time so that a reused id
// of another program is never taken for the service.
qint64 livePid(const QString &name)
{
    QFile f(pidPath(name));
    if (!f.open(QIODevice::ReadOnly))
        return 0;
    const QList<QByteArray> parts = f.readAll().trimmed().split(' ');
    // value() gives an empty entry for a missing part, which then reads as 0.
    const qint64 pid = parts.value(0).toLongLong();
    const quint64 started = parts.value(1).toULongLong();
    // With "500 9000" in the file and process 500 now showing start time 12000, the id was reused
    // and the answer is 0.
    if (pid <= 0 || !ProcessAlive(pid) || ProcessStartTime(pid) != started)
        return 0;
    return pid;
}

bool waitGone(qint64 pid, int ms)
{
    QElapsedTimer t;
    t.start();
    // A detached process is not our child and cannot be waited for directly, so its state is
    // polled.
    while (ProcessAlive(pid)) {
        if (t.elapsed() > ms)
            return false;
        QThread::msleep(10); // waiting for another process to end, not a behaviour delay
    }
    return true;
}
} // namespace

QString registryDir()
{
    const QString dir = ProgramDir::path(QStringLiteral("services"));
    QDir().mkpath(dir);
    return dir;
}

bool validName(const QString &name)
{
    // A name has at most 1 + 127 = 128 of these characters. Slashes are excluded and the first
    // character is no dot, so ".." cannot lead out of the folder.
    static const QRegularExpression re(QStringLiteral("^[A-Za-z0-9_-][A-Za-z0-9_.-]{0,127}$"));
    return re.match(name).hasMatch();
}

int install(const QString &name, const QString &program, const QStringList &arguments, const QString &displayName)
{
    if (!validName(name))
        return ErrorInvalidName;
    if (program.isEmpty())
        return ErrorInvalidParameter;
    if (QFile::exists(recordPath(name)))
        return ErrorServiceExists;
    QJsonObject rec;
    rec.insert(QStringLiteral("name"), name);
    rec.insert(QStringLiteral("displayName"), displayName.isEmpty() ? name : displayName);
    // The path is made absolute because a later start may come from another working directory.
    rec.insert(QStringLiteral("binaryPath"), QFileInfo(program).absoluteFilePath());
    rec.insert(QStringLiteral("arguments"), QJsonArray::fromStringList(arguments));
    return writeFile(recordPath(name), QJsonDocument(rec).toJson()) ? Ok : ErrorInvalidParameter;
}

int remove(const QString &name)
{
    QJsonObject rec;
    if (!readRecord(name, rec))
        return validName(name) ? ErrorServiceDoesNotExist : ErrorInvalidName;
    // The process must end before the record goes: stop reads the record first and would otherwise
    // answer that the service does not exist.
    if (livePid(name))
        stop(name);
    QFile::remove(pidPath(name));
    QFile::remove(recordPath(name));
    return Ok;
}

int start(const QString &name)
{
    QJsonObject rec;
    if (!readRecord(name, rec))
        return validName(name) ? ErrorServiceDoesNotExist : ErrorInvalidName;
    if (livePid(name))
        return ErrorServiceAlreadyRunning;
    const QString program = rec.value(QStringLiteral("binaryPath")).toString();
    QStringList args;
    for (const QJsonValue &v : rec.value(QStringLiteral("arguments")).toArray())
        args << v.toString();
    qint64 pid = 0;
    if (!QProcess::startDetached(program, args, QFileInfo(program).absolutePath(), &pid) || pid <= 0)
        return ErrorServiceStartFailed;
    // The start time is stored beside the id because livePid accepts the process only when both
    // agree.
    const QByteArray line = QByteArray::number(pid) + ' ' + QByteArray::number(ProcessStartTime(pid)) + '\n';
    if (!writeFile(pidPath(name), line)) {
        // Without its pid file the process could not be found again by stop or state, so it is
        // ended at once.
        TerminateProcessById(pid);
        return ErrorServiceStartFailed;
    }
    return Ok;
}

int stop(const QString &name)
{
    QJsonObject rec;
    if (!readRecord(name, rec))
        return validName(name) ? ErrorServiceDoesNotExist : ErrorInvalidName;
    const qint64 pid = livePid(name);
    if (!pid) {
        // The id in this file no longer belongs to a running service, so the file is cleared away.
        QFile::remove(pidPath(name));
        return ErrorServiceNotActive;
    }
    ::kill(pid_t(pid), SIGTERM);
    // SIGTERM lets the service finish its work for up to ten seconds; SIGKILL follows only when it
    // is still there.
    if (!waitGone(pid, 10000)) {
        ::kill(pid_t(pid), SIGKILL);
        waitGone(pid, 5000);
    }
    QFile::remove(pidPath(name));
    return Ok;
}

State state(const QString &name)
{
    QJsonObject rec;
    if (!readRecord(name, rec))
        return NotInstalled;
    return livePid(name) ? Running : Stopped;
}

qint64 runningPid(const QString &name)
{
    return validName(name) ? livePid(name) : 0;
}

QString binaryPath(const QString &name)
{
    QJsonObject rec;
    if (!readRecord(name, rec))
        return {};
    return rec.value(QStringLiteral("binaryPath")).toString();
}

int runSc(const QStringList &args)
{
    if (args.size() < 2)
        return ErrorInvalidParameter;
    const QString verb = args.at(0).toLower();
    const QString name = args.at(1);
    if (!validName(name))
        return ErrorInvalidName;
    if (verb == QLatin1String("start"))
        return start(name);
    if (verb == QLatin1String("stop"))
        return stop(name);
    if (verb == QLatin1String("delete"))
        return remove(name);
    if (verb == QLatin1String("query"))
        return state(name) == NotInstalled ? ErrorServiceDoesNotExist : Ok;
    if (verb == QLatin1String("create")) {
        // Options come as "key=" followed by the value as the next argument.
        QString binPath, display;
        // Keys and values are taken in pairs from index 2; unknown pairs are skipped, and so is a
        // last key without a value.
        for (int i = 2; i + 1 < args.size(); i += 2) {
            const QString key = args.at(i).toLower();
            if (key == QLatin1String("binpath="))
                binPath = args.at(i + 1);
            else if (key == QLatin1String("displayname="))
                display = args.at(i + 1);
        }
        // The value holds program and arguments together: "/opt/demo -x" is installed as
        // "/opt/demo" with the argument "-x". A program path with spaces needs double quotes
        // inside the value.
        const QStringList cmd = QProcess::splitCommand(binPath);
        if (cmd.isEmpty())
            return ErrorInvalidParameter;
        return install(name, cmd.first(), cmd.mid(1), display);
    }
    return ErrorInvalidParameter;
}

} // namespace ServiceControl
