/*
 * Runs blocking network checks off the interface thread and turns their outcomes into callbacks.
 * Both watchers share one cycle: a pass sets the probing flag and hands work to RunProbe, then the
 * done handler clears the flag and starts a single-shot timer for the next pass. Probes of one
 * watcher therefore cannot overlap, and the wait counts from the end of a probe, not from its
 * start. The done handlers run on the watcher's own thread, so the flags and counters need no
 * lock.
 */
#include "livenessunit.h"

#include "clock.h"
#include "httpcomm.h"

#include <QPointer>
#include <QTcpSocket>
#include <QThread>
#include <memory>

bool IsTcpPortReachable(const QString &Host, int Port, int TimeoutMs)
{
    QTcpSocket s;
    s.connectToHost(Host, quint16(Port));
    const bool ok = s.waitForConnected(TimeoutMs);
    s.abort();
    return ok;
}

void RunProbe(QObject *Context, std::function<QString()> Work, std::function<void(const QString &)> Done)
{
    QPointer<QObject> ctx(Context);
    QThread *t = QThread::create([ctx, Work = std::move(Work), Done = std::move(Done)]() mutable {
        const QString result = Work();
        if (ctx)
            QMetaObject::invokeMethod(
                ctx.data(), [Done = std::move(Done), result] { Done(result); }, Qt::QueuedConnection);
    });
    // The thread object has no parent and nothing waits for it; it deletes itself once Work has
    // returned.
    QObject::connect(t, &QThread::finished, t, &QObject::deleteLater);
    t->start();
}

TCheckInternetOnLine::TCheckInternetOnLine(const QString &Url, QObject *parent) : QObject(parent), URL(Url)
{
    m_sleep = new SeamTimer(this);
    m_sleep->setSingleShot(true);
    m_sleep->setInterval(PassMs);
    connect(m_sleep, &SeamTimer::timeout, this, &TCheckInternetOnLine::pass);
}

// When a probe is already running, clearing the flags is enough: its done handler reaches
// afterPass, which then starts the timer.
void TCheckInternetOnLine::Restart()
{
    SkipCount = 0;
    SuspendAfterProbe = false;
    m_suspended = false;
    if (!m_probing) {
        m_sleep->stop();
        pass();
    }
}

void TCheckInternetOnLine::pass()
{
    if (m_suspended || m_probing)
        return;
    ++m_passes;
    // A good probe sets the count to 1. The next 19 passes only step it from 1 up to 19 and back
    // to 0, so the next probe comes about 100 seconds later. A failed probe leaves 0, and the next
    // pass probes again.
    if (SkipCount != 0) {
        SkipCount = (SkipCount + 1) % 20;
        return afterPass();
    }
    SuspendAfterProbe = false;
    m_probing = true;
    const QString url = URL;
    RunProbe(
        this,
        [url] {
            THttpClient c;
            c.TimeoutMs = 4000;
            return c.Get(url).Ok ? QStringLiteral("1") : QString();
        },
        [this](const QString &r) {
            m_probing = false;
            if (!r.isEmpty()) {
                // Must be set before NotifyOwner, which derives its Ok argument from the count.
                SkipCount = 1;
                NotifyOwner();
            } else {
                SkipCount = 0;
            }
            afterPass();
        });
}

void TCheckInternetOnLine::afterPass()
{
    if (SuspendAfterProbe) {
        m_suspended = true;
        return;
    }
    if (!m_suspended)
        m_sleep->start();
}

void TCheckInternetOnLine::NotifyOwner()
{
    if (Callback)
        Callback(SkipCount > 0);
}

TSrvOnLine::TSrvOnLine(QObject *parent) : QObject(parent)
{
    m_wait = new SeamTimer(this);
    m_wait->setSingleShot(true);
    m_wait->setInterval(WaitMs);
    connect(m_wait, &SeamTimer::timeout, this, &TSrvOnLine::pass);
}

void TSrvOnLine::Start()
{
    if (m_running)
        return;
    m_running = true;
    if (!m_probing)
        pass();
}

// A probe in flight still reports after this, but its handler sees m_running false and starts no
// timer. If Start is called meanwhile, m_probing prevents a second probe and the handler resumes
// the cycle.
void TSrvOnLine::Stop()
{
    m_running = false;
    m_wait->stop();
}

void TSrvOnLine::pass()
{
    if (!m_running || m_probing)
        return;
    m_probing = true;
    // The proxy is decided here, on the user-interface thread that owns the session globals.
    auto client = std::make_shared<THttpClient>();
    SetShopProxy(*client, false);
    client->TimeoutMs = 5000;
    const QString url = ShopBaseUrl + QStringLiteral("SQLForm.aspx?LX=110");
    RunProbe(
        this, [client, url] { return QString::fromLatin1(client->Get(url).Body); },
        [this](const QString &reply) {
            m_probing = false;
            ++m_probes;
            if (reply == QLatin1String("LinkIsOK")) {
                const int previous = Tag;
                Tag = 0;
                if (OnProbeOk)
                    OnProbeOk(previous);
            } else {
                // The callback gets the count before this failure: 0 for the first in a row, 19
                // for the twentieth, after which Tag wraps to 0.
                if (OnProbeFailed)
                    OnProbeFailed(Tag);
                Tag = (Tag + 1) % 20;
            }
            if (m_running)
                m_wait->start();
        });
}
