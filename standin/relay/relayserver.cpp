/*
 * Runs a RelayCore on a thread of its own and carries the control calls over to it. Each such call
 * is queued to the relay thread and blocks its caller until done, so it must not come from the
 * relay thread itself, which would wait for itself forever. A null m_core means not running:
 * commands then do nothing and queries answer false or 0.
 */
#include "relayserver.h"

#include "centralserver.h"
#include "relay/relaycore.h"

RelayServer::RelayServer(CentralServer &central, const Options &options) : m_central(central), m_options(options)
{
    m_thread.setObjectName(QStringLiteral("relay"));
}

RelayServer::~RelayServer()
{
    stop();
}

bool RelayServer::start(QString *error)
{
    stop();
    // The core has no parent, since Qt does not move an object that has one. It changes thread
    // before listen() is queued, so listen() runs on the relay thread.
    m_core = new RelayCore(m_central, m_options);
    m_core->moveToThread(&m_thread);
    m_thread.start();
    QString why;
    int port = 0;
    // The blocking wait lets the lambda fill port and why by reference; port 0 means that
    // listening failed.
    QMetaObject::invokeMethod(
        m_core, [&] { port = m_core->listen(&why); }, Qt::BlockingQueuedConnection);
    if (port == 0) {
        if (error)
            *error = QStringLiteral("relay: ") + why;
        stop();
        return false;
    }
    m_port = port;
    // Queued without waiting, so a password change is not held up by the relay. The callback keeps
    // the raw core pointer, which is why stop() ends the watch before deleting the core.
    m_central.watchPasswords(this, [core = m_core](qint64 account) {
        QMetaObject::invokeMethod(
            core, [core, account] { core->passwordChanged(account); }, Qt::QueuedConnection);
    });
    return true;
}

void RelayServer::stop()
{
    if (!m_core)
        return;
    m_central.unwatchPasswords(this);
    if (m_thread.isRunning()) {
        // shutdown() must run while the thread's event loop still turns; after quit() nothing
        // would take up the call and this wait would not end.
        QMetaObject::invokeMethod(
            m_core, [this] { m_core->shutdown(); }, Qt::BlockingQueuedConnection);
        m_thread.quit();
        m_thread.wait();
    }
    // Deleted only after wait(), when the relay thread no longer runs any of the core's code.
    delete m_core;
    m_core = nullptr;
    m_port = 0;
}

void RelayServer::probeHeartbeats()
{
    if (m_core)
        QMetaObject::invokeMethod(
            m_core, [this] { m_core->probeHeartbeats(); }, Qt::BlockingQueuedConnection);
}

bool RelayServer::heartbeatAnswered(qint64 account) const
{
    bool ok = false;
    if (m_core)
        QMetaObject::invokeMethod(
            m_core, [&] { ok = m_core->heartbeatAnswered(account); }, Qt::BlockingQueuedConnection);
    return ok;
}

int RelayServer::onlineCount(qint64 account) const
{
    int n = 0;
    if (m_core)
        QMetaObject::invokeMethod(
            m_core, [&] { n = m_core->onlineCount(account); }, Qt::BlockingQueuedConnection);
    return n;
}

void RelayServer::kick(qint64 account, const QString &message)
{
    if (m_core)
        QMetaObject::invokeMethod(
            m_core, [&] { m_core->kick(account, message); }, Qt::BlockingQueuedConnection);
}

void RelayServer::notifyUnbound(qint64 account)
{
    if (m_core)
        QMetaObject::invokeMethod(
            m_core, [&] { m_core->notifyUnbound(account); }, Qt::BlockingQueuedConnection);
}

void RelayServer::sweep()
{
    if (m_core)
        QMetaObject::invokeMethod(
            m_core, [this] { m_core->sweep(); }, Qt::BlockingQueuedConnection);
}

int RelayServer::connectionCount() const
{
    int n = 0;
    if (m_core)
        QMetaObject::invokeMethod(
            m_core, [&] { n = m_core->connectionCount(); }, Qt::BlockingQueuedConnection);
    return n;
}
