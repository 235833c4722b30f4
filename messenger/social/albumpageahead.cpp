#include "albumpageahead.h"

#include "clock.h"
#include "myxml.h"
#include "zkweb.h"

#include <QCoreApplication>
#include <QEventLoop>
#include <QMutex>
#include <algorithm>

struct TAlbumPageAhead::TPage {
    QString Sql;
    QMutex Lock;
    bool Finished = false;
    bool Ok = false;
    qint64 DoneAt = 0;
    std::unique_ptr<TMyXML> Doc;
    std::shared_ptr<std::atomic_bool> Cancel;
    QEventLoop *Waiting = nullptr; // user-interface thread only
};

TAlbumPageAhead::TAlbumPageAhead() = default;

TAlbumPageAhead::~TAlbumPageAhead()
{
    Drop();
}

void TAlbumPageAhead::Keep(const QStringList &Sqls)
{
    std::vector<std::shared_ptr<TPage>> kept;
    for (const QString &sql : Sqls) {
        auto it = std::find_if(m_pages.begin(), m_pages.end(), [&sql](const auto &p) { return p->Sql == sql; });
        if (it != m_pages.end()) {
            kept.push_back(*it);
            continue;
        }
        auto p = std::make_shared<TPage>();
        p->Sql = sql;
        kept.push_back(p);
        // The worker holds the page, not the window; the window's reads are waited for when it goes.
        p->Cancel = m_reads.Start([p](const TBackgroundReads::Cancelled &cancelled) {
            auto doc = std::make_unique<TMyXML>();
            const ZkWeb::TWorkerRequests worker(cancelled);
            const bool ok = SeleSQLToDoc(*doc, p->Sql);
            {
                QMutexLocker lock(&p->Lock);
                p->Ok = ok && !cancelled();
                p->Doc = std::move(doc);
                p->DoneAt = Clock::tickMs();
                p->Finished = true;
            }
            QMetaObject::invokeMethod(
                qApp,
                [p] {
                    if (p->Waiting)
                        p->Waiting->quit();
                },
                Qt::QueuedConnection);
        });
    }
    for (const auto &p : m_pages)
        if (std::find(kept.begin(), kept.end(), p) == kept.end() && p->Cancel)
            p->Cancel->store(true);
    m_pages = std::move(kept);
}

std::unique_ptr<TMyXML> TAlbumPageAhead::Take(const QString &Sql)
{
    auto it = std::find_if(m_pages.begin(), m_pages.end(), [&Sql](const auto &p) { return p->Sql == Sql; });
    if (it == m_pages.end())
        return nullptr;
    const std::shared_ptr<TPage> p = *it;
    m_pages.erase(it);
    bool finished;
    {
        QMutexLocker lock(&p->Lock);
        finished = p->Finished;
    }
    if (!finished) {
        QEventLoop loop;
        p->Waiting = &loop;
        loop.exec();
        p->Waiting = nullptr;
    }
    QMutexLocker lock(&p->Lock);
    if (!p->Finished || !p->Ok || Clock::tickMs() - p->DoneAt > FreshMs)
        return nullptr;
    return std::move(p->Doc);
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
            return p->Finished;
        }
    return false;
}
