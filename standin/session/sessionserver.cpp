/*
 * Owns the session thread and the SessionCore living on it, and passes calls from other threads to
 * that core. Most calls block until the core has run them, which lets them capture locals by
 * reference; password changes are queued instead. Presence is shared state behind its own mutex,
 * so SQL can read it without entering the session thread. The core exists between a successful
 * start and the next stop.
 */
#include "session/sessionserver.h"

#include "session/sessioncore.h"

#include "centralserver.h"
#include "tsqlengine.h"
#include "tsqlnative.h"

#include <sqlite3.h>

namespace {
void presenceOf(sqlite3_context *ctx, int, sqlite3_value **argv)
{
    const auto *presence = static_cast<const SessionPresence *>(sqlite3_user_data(ctx));
    sqlite3_result_int(ctx, presence->state(sqlite3_value_int64(argv[0])));
}
} // namespace

void SessionPresence::attachTo(tsql::Engine &engine)
{
    // The engine keeps this raw pointer, here and in the lambda below, so the presence must
    // outlive its use by the engine.
    tsql::native::def(engine.handle(), "dbo_getlinezt", 1, presenceOf, this, false);
    engine.registerProcedure(
        QStringLiteral("GETLineZT"), [this](tsql::Engine &, const QVariantList &positional, const QVariantMap &named) {
            // A positional argument wins over @uid; with neither, the invalid variant converts to
            // account 0.
            const QVariant uid = positional.isEmpty() ? named.value(QStringLiteral("@uid")) : positional.first();
            tsql::ExecResult r;
            r.sets << tsql::ResultSet{{QStringLiteral("ZT")}, {{state(uid.toLongLong())}}};
            return r;
        });
}

int SessionPresence::state(qint64 uid) const
{
    QMutexLocker lock(&m_lock);
    return m_states.value(uid, 0);
}

void SessionPresence::set(qint64 uid, int state)
{
    QMutexLocker lock(&m_lock);
    // Zero is stored as absence, so the hash holds just the nonzero states and a lookup falls back
    // to 0.
    if (state)
        m_states.insert(uid, state);
    else
        m_states.remove(uid);
}

void SessionPresence::clear()
{
    QMutexLocker lock(&m_lock);
    m_states.clear();
}

SessionServer::SessionServer(CentralServer &central, const Options &options) : m_central(central), m_options(options)
{
    m_thread.setObjectName(QStringLiteral("session"));
}

SessionServer::~SessionServer()
{
    stop();
}

bool SessionServer::start(QString *error)
{
    stop();
    // Started again after a stop: the same port, the one its clients know.
    Options options = m_options;
    // On a first start m_port is still 0, so the core receives 0; a configured port is left as it
    // is.
    if (options.port == 0)
        options.port = m_port;
    m_core = new SessionCore(m_central, m_presence, options);
    m_core->moveToThread(&m_thread);
    m_thread.start();
    QString why;
    int port = 0;
    // The core has to listen on its own thread. Blocking keeps port and why alive until the lambda
    // has filled them.
    QMetaObject::invokeMethod(
        m_core, [&] { port = m_core->listen(&why); }, Qt::BlockingQueuedConnection);
    // A port of 0 means failure. stop() then takes down the thread and core, while m_port keeps
    // the value of the last successful start.
    if (port == 0) {
        if (error)
            *error = QStringLiteral("session: ") + why;
        stop();
        return false;
    }
    m_port = port;
    // Queued, so whoever reports the change does not wait for the session thread; account is
    // copied because the inner lambda runs later.
    m_central.watchPasswords(this, [core = m_core](qint64 account) {
        QMetaObject::invokeMethod(
            core, [core, account] { core->passwordChanged(account); }, Qt::QueuedConnection);
    });
    return true;
}

// The order matters: unwatching comes first so that no new password calls are posted to the core,
// then shutdown runs on the core's own thread, and the core is deleted once that thread has ended.
// Presence is cleared last, when the core can no longer write to it. m_port is kept for a restart.
void SessionServer::stop()
{
    if (!m_core)
        return;
    m_central.unwatchPasswords(this);
    if (m_thread.isRunning()) {
        // This would deadlock if called from the session thread itself, as would the other
        // blocking calls here.
        QMetaObject::invokeMethod(
            m_core, [this] { m_core->shutdown(); }, Qt::BlockingQueuedConnection);
        m_thread.quit();
        m_thread.wait();
    }
    delete m_core;
    m_core = nullptr;
    m_presence.clear();
}

void SessionServer::sweep()
{
    if (m_core)
        QMetaObject::invokeMethod(
            m_core, [this] { m_core->sweep(); }, Qt::BlockingQueuedConnection);
}

void SessionServer::probeHeartbeats()
{
    if (m_core)
        QMetaObject::invokeMethod(
            m_core, [this] { m_core->probeHeartbeats(); }, Qt::BlockingQueuedConnection);
}

// Reads false when no core is running; the counters below likewise give 0.
bool SessionServer::heartbeatAnswered(qint64 account) const
{
    bool ok = false;
    if (m_core)
        QMetaObject::invokeMethod(
            m_core, [&] { ok = m_core->heartbeatAnswered(account); }, Qt::BlockingQueuedConnection);
    return ok;
}

int SessionServer::onlineCount(qint64 account) const
{
    int n = 0;
    if (m_core)
        QMetaObject::invokeMethod(
            m_core, [&] { n = m_core->onlineCount(account); }, Qt::BlockingQueuedConnection);
    return n;
}

int SessionServer::connectionCount() const
{
    int n = 0;
    if (m_core)
        QMetaObject::invokeMethod(
            m_core, [&] { n = m_core->connectionCount(); }, Qt::BlockingQueuedConnection);
    return n;
}

qint64 SessionServer::heldBytes() const
{
    qint64 n = 0;
    if (m_core)
        QMetaObject::invokeMethod(
            m_core, [&] { n = m_core->heldBytes(); }, Qt::BlockingQueuedConnection);
    return n;
}

void SessionServer::kick(qint64 account, const QString &message)
{
    if (m_core)
        QMetaObject::invokeMethod(
            m_core, [&] { m_core->kick(account, message); }, Qt::BlockingQueuedConnection);
}

void SessionServer::sendText(qint64 account, const QString &text)
{
    if (m_core)
        QMetaObject::invokeMethod(
            m_core, [&] { m_core->sendText(account, text); }, Qt::BlockingQueuedConnection);
}

void SessionServer::setFileControl(const FileControl &control)
{
    // The control goes to the running core and is not kept here: with no core it is dropped, and
    // start() does not pass it to a new one.
    if (m_core)
        QMetaObject::invokeMethod(
            m_core, [&] { m_core->setFileControl(control); }, Qt::BlockingQueuedConnection);
}

SessionServer::FileStats SessionServer::fileStats() const
{
    FileStats stats;
    // The stats are copied out on the session thread, so the caller gets its own snapshot, or the
    // defaults when stopped.
    if (m_core)
        QMetaObject::invokeMethod(
            m_core, [&] { stats = m_core->fileStats(); }, Qt::BlockingQueuedConnection);
    return stats;
}
