#pragma once
// An album's pages: the one shown and its neighbours read ahead on workers of the album's own,
// so a page change takes rows already read. A page is used only for the very same request and
// while fresh; anything else is read again. The owner drops the pages whenever the album may have
// changed and when it closes (reads under way stop); the reads are waited for when it goes.
#include "backgroundreads.h"

#include <QObject>
#include <QString>
#include <QStringList>
#include <functional>
#include <memory>
#include <vector>

class TMyXML;

class TAlbumPageAhead
{
public:
    // A page read longer ago than this is read again.
    static constexpr qint64 FreshMs = 30000;

    TAlbumPageAhead();
    ~TAlbumPageAhead();
    TAlbumPageAhead(const TAlbumPageAhead &) = delete;
    TAlbumPageAhead &operator=(const TAlbumPageAhead &) = delete;

    // The rows of Sql: the page kept or read ahead when successful and fresh (a read under way is
    // waited for in a local event loop, as a plain request would), else read now and kept; null
    // when it cannot be read.
    std::shared_ptr<const TMyXML> Read(const QString &Sql);
    // Keeps exactly these pages: ones kept or under way stay, the others are read ahead; every
    // other page is dropped (its read stops).
    void Keep(const QStringList &Sqls);
    // The album changed or its window closes: nothing read so far is used, reads under way stop.
    void Drop();
    // Sql is kept, read (tests and the benchmark).
    bool Done(const QString &Sql) const;
    // Reads started and not finished (tests).
    int Active() const { return m_reads.Active(); }
    // Told of each page read ahead successfully, on this thread, while this lives.
    std::function<void(const TMyXML &Doc)> OnReadAhead;

private:
    struct TPage;
    std::vector<std::shared_ptr<TPage>> m_pages;
    QObject m_context; // what the workers' answers are posted to
    TBackgroundReads m_reads{2};
};
