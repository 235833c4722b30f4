/*
 * Lets a later start find an earlier one through a local channel named after the program and a
 * suffix, and read its window handle from it. The single Mapping of the process tells its role:
 * with a server it owns the name, open without one it only read the owner's handle.
 * RegisterRunningInstance drops the old mapping, opens a new one under a lock, and then either
 * restores the window it found or stores its own handle for the server to answer.
 */
#include "runoncetest.h"

#include "localchannel.h"
#include "windowhandle.h"

#include <QCoreApplication>
#include <QDataStream>
#include <QFileInfo>
#include <QLockFile>
#include <memory>
#include <optional>

namespace {
enum : quint8 { OpReadHandle = 1 };

struct Mapping {
    bool open = false;
    TLocalChannelServer *server = nullptr; // set when this instance created the mapping
    quint32 stored = 0;                    // the handle held (ours, or the one read from the owner)
};

Mapping &mapping()
{
    static Mapping m;
    return m;
}

QByteArray handleBytes(quint32 h)
{
    QByteArray b;
    QDataStream(&b, QIODevice::WriteOnly) << h;
    return b;
}

std::optional<quint32> readHandle(const QString &name)
{
    const auto answer = LocalChannelRequest(name, OpReadHandle, {});
    // The handle travels as four bytes. An unknown op is answered with none, so it fails here like
    // a missing answer.
    if (!answer || answer->size() != 4)
        return std::nullopt;
    quint32 h = 0;
    QDataStream(*answer) >> h;
    return h;
}

QString ownProgram()
{
    return QCoreApplication::applicationFilePath();
}

// Opening and claiming happen under one lock, so two starts at the same moment see each other.
std::unique_ptr<QLockFile> lockFor(const QString &name)
{
    // The lock lasts as long as the returned pointer, so callers keep it in a local until they are
    // done with the mapping.
    auto lock = std::make_unique<QLockFile>(LocalChannelPath(name) + QStringLiteral(".lock"));
    lock->setStaleLockTime(10000);
    lock->tryLock(10000);
    return lock;
}

void openMapping(const QString &name)
{
    Mapping &m = mapping();
    if (auto h = readHandle(name)) {
        m.open = true;
        m.stored = *h;
        return;
    }
    auto *server = new TLocalChannelServer(qApp);
    server->OnRequest = [](quint8 op, const QByteArray &) {
        // The handle is read at request time, so one claimed after listen is served without
        // further steps.
        return op == OpReadHandle ? handleBytes(mapping().stored) : QByteArray();
    };
    if (!server->listen(name)) {
        delete server;
        return; // no view
    }
    m.server = server;
    m.open = true;
    m.stored = 0;
}
} // namespace

QString RunMappingName(const QString &programPath, const QString &suffix)
{
    const QString file = QFileInfo(QString(programPath).replace(QLatin1Char('\\'), QLatin1Char('/'))).fileName();
    // "bin/demo.exe" gives "demo"; the test for more than 0 keeps a name such as ".demo" whole.
    const qsizetype dot = file.lastIndexOf(QLatin1Char('.'));
    const QString base = dot > 0 ? file.left(dot) : file;
    return QStringLiteral("FAB678BB-9123-8125-7664-") + base + QStringLiteral("Map-") + suffix;
}

void OpenRunMapping(const QString &suffix)
{
    const QString name = RunMappingName(ownProgram(), suffix);
    auto lock = lockFor(name);
    openMapping(name);
}

void CloseRunMapping()
{
    Mapping &m = mapping();
    delete m.server;
    m.server = nullptr;
    m.open = false;
    m.stored = 0;
}

bool RegisterRunningInstance(quint32 ownHandle, const QString &suffix, bool *handedOver)
{
    if (handedOver)
        *handedOver = false;
    // A server left from an earlier call would answer our own request and pass for another
    // instance.
    CloseRunMapping();
    const QString name = RunMappingName(ownProgram(), suffix);
    auto lock = lockFor(name);
    openMapping(name);
    Mapping &m = mapping();
    if (!m.open)
        return false;
    // A new server starts with handle 0, so any other value was read from another instance.
    if (m.stored != 0) {
        const bool restored = WindowHandle::restore(m.stored);
        if (handedOver)
            *handedOver = restored;
        CloseRunMapping();
        return true;
    }
    if (!m.server) {
        // The owner has not claimed its mapping yet; we cannot write into it.
        CloseRunMapping();
        return false;
    }
    m.stored = ownHandle;
    return false;
}

bool ActivateRunningInstance(const QString &programPath, const QString &suffix)
{
    const QString name = RunMappingName(programPath.isEmpty() ? ownProgram() : programPath, suffix);
    const auto h = readHandle(name);
    // Handle 0 means the owner has opened its mapping but not registered a window.
    if (!h || *h == 0)
        return false;
    WindowHandle::restore(*h);
    return true;
}
