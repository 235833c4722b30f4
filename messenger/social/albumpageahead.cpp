#include "albumpageahead.h"

#include "clock.h"
#include "myxml.h"
#include "zkweb.h"

#include <QCoreApplication>
#include <QEventLoop>
#include <QMutex>
#include <QThreadPool>
#include <algorithm>

struct TAlbumPageAhead::TPage {
    QString Sql;
    QMutex Lock;
    bool Finished = false;
    bool Ok = false;
    qint64 DoneAt = 0;
    std::unique_ptr<TMyXML> Doc;
    QEventLoop *Waiting = nullptr; // user-interface thread only
};

TAlbumPageAhead::TAlbumPageAhead() = default;
TAlbumPageAhead::~TAlbumPageAhead() = default;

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
        // The worker holds the page, not the form: a form gone before the answer loses nothing.
        QThreadPool::globalInstance()->start([p] {
            auto doc = std::make_unique<TMyXML>();
            const bool ok = SeleSQLToDoc(*doc, p->Sql);
            {
                QMutexLocker lock(&p->Lock);
                p->Ok = ok;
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
    if (!p->Ok || Clock::tickMs() - p->DoneAt > FreshMs)
        return nullptr;
    return std::move(p->Doc);
}

void TAlbumPageAhead::Drop()
{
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
