/*
 * Keeps album pages by their exact SQL text and reads some of them ahead on workers. Keep starts
 * the reads; each worker fills its page under the page's Lock, then posts to m_context, which
 * either wakes a waiting Read or calls OnReadAhead. The list m_pages has no lock of its own, so
 * Keep, Read, Drop and Done belong on the user-interface thread.
 */
#include "albumpageahead.h"

#include "clock.h"
#include "myxml.h"
#include "zkweb.h"

#include <QCoreApplication>
#include <QEventLoop>
#include <QMutex>
#include <algorithm>

// Shared by the list and the worker, so a page dropped from the list lives until its read returns.
// Lock guards Finished, Ok, DoneAt and Doc; Sql is set before the worker starts and then stays as
// it is.
struct TAlbumPageAhead::TPage {
    QString Sql;
    QMutex Lock;
    bool Finished = false;
    bool Ok = false;
    qint64 DoneAt = 0;
    std::shared_ptr<const TMyXML> Doc;
    std::shared_ptr<std::atomic_bool> Cancel;
    QEventLoop *Waiting = nullptr; // user-interface thread only
};

TAlbumPageAhead::TAlbumPageAhead() = default;

TAlbumPageAhead::~TAlbumPageAhead()
{
    // The cancel flags go up first, so Shutdown waits for reads already told to stop. The workers
    // use this object and m_context, so they must end before the members go.
    Drop();
    m_reads.Shutdown();
}

void TAlbumPageAhead::Keep(const QStringList &Sqls)
{
    std::vector<std::shared_ptr<TPage>> kept;
    for (const QString &sql : Sqls) {
        // A page already listed is carried over even if its read failed or has aged; Read decides
        // about that later.
        auto it = std::find_if(m_pages.begin(), m_pages.end(), [&sql](const auto &p) { return p->Sql == sql; });
        if (it != m_pages.end()) {
            kept.push_back(*it);
            continue;
        }
        auto p = std::make_shared<TPage>();
        p->Sql = sql;
        kept.push_back(p);
        // The worker holds the page, not the window; the answer goes to m_context, which outlives
        // every read (the reads are waited for before it goes).
        p->Cancel = m_reads.Start([this, p](const TBackgroundReads::Cancelled &cancelled) {
            auto doc = std::make_shared<TMyXML>();
            const ZkWeb::TWorkerRequests worker(cancelled);
            const bool ok = SeleSQLToDoc(*doc, p->Sql) && !cancelled();
            {
                QMutexLocker lock(&p->Lock);
                p->Ok = ok;
                p->Doc = std::move(doc);
                p->DoneAt = Clock::tickMs();
                p->Finished = true;
            }
            // Posted after Finished is set, so whoever is woken finds the result in place. A
            // waiting Read uses the page itself, so OnReadAhead is skipped then, as it is for a
            // page dropped meanwhile.
            QMetaObject::invokeMethod(
                &m_context,
                [this, p, ok] {
                    if (p->Waiting)
                        p->Waiting->quit();
                    else if (ok && OnReadAhead && std::find(m_pages.begin(), m_pages.end(), p) != m_pages.end())
                        OnReadAhead(*p->Doc);
                },
                Qt::QueuedConnection);
        });
    }
    for (const auto &p : m_pages)
        if (std::find(kept.begin(), kept.end(), p) == kept.end() && p->Cancel)
            p->Cancel->store(true);
    m_pages = std::move(kept);
}

std::shared_ptr<const TMyXML> TAlbumPageAhead::Read(const QString &Sql)
{
    auto it = std::find_if(m_pages.begin(), m_pages.end(), [&Sql](const auto &p) { return p->Sql == Sql; });
    if (it != m_pages.end()) {
        // A copy of the pointer, because Keep or Drop may change m_pages while the loop below
        // runs.
        const std::shared_ptr<TPage> p = *it;
        bool finished;
        {
            QMutexLocker lock(&p->Lock);
            finished = p->Finished;
        }
        if (!finished) {
            // The wake-up cannot be lost: if the worker finishes between the check and exec, its
            // posted call stays queued until this loop takes it.
            QEventLoop loop;
            p->Waiting = &loop;
            loop.exec();
            p->Waiting = nullptr;
        }
        QMutexLocker lock(&p->Lock);
        if (p->Finished && p->Ok && Clock::tickMs() - p->DoneAt <= FreshMs)
            return p->Doc;
        lock.unlock();
        // Failed or stale: read again below (the page may have been dropped meanwhile).
        m_pages.erase(std::remove(m_pages.begin(), m_pages.end(), p), m_pages.end());
    }
    auto doc = std::make_shared<TMyXML>();
    if (!SeleSQLToDoc(*doc, Sql))
        return nullptr;
    // A page read here has no worker and so no Cancel flag, which is why Keep and Drop test for
    // null. A failed read has already returned and is not kept.
    auto p = std::make_shared<TPage>();
    p->Sql = Sql;
    p->Finished = p->Ok = true;
    p->DoneAt = Clock::tickMs();
    p->Doc = doc;
    m_pages.push_back(p);
    return doc;
}

void TAlbumPageAhead::Drop()
{
    for (const auto &p : m_pages)
        if (p->Cancel)
            p->Cancel->store(true);
    m_pages.clear();
}

bool TAlbumPageAhead::Done(const QString &Sql) const
{
    for (const auto &p : m_pages)
        if (p->Sql == Sql) {
            QMutexLocker lock(&p->Lock);
            return p->Finished && p->Ok;
        }
    return false;
}
