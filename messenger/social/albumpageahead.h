#pragma once
// The neighbour pages of an album read ahead on workers of the album's own, so a page change
// takes rows already read. A page read ahead is used only for the very same request and while
// fresh; anything else is read again. The owner drops the pages whenever the album may have
// changed and cancels them when it closes; the reads are waited for when the owner goes.
#include "backgroundreads.h"

#include <QString>
#include <QStringList>
#include <memory>
#include <vector>

class TMyXML;

class TAlbumPageAhead
{
public:
    // A page read ahead longer ago than this is read again.
    static constexpr qint64 FreshMs = 30000;

    TAlbumPageAhead();
    ~TAlbumPageAhead();
    TAlbumPageAhead(const TAlbumPageAhead &) = delete;
    TAlbumPageAhead &operator=(const TAlbumPageAhead &) = delete;

    // Keeps reading exactly these requests ahead: ones already under way stay, others are cancelled.
    void Keep(const QStringList &Sqls);
    // The rows of Sql when read ahead, successfully and fresh (waits for a read still under way,
    // in a local event loop as a plain request would); null otherwise. A page is taken once.
    std::unique_ptr<TMyXML> Take(const QString &Sql);
    // The album changed or its window closes: nothing read so far is used, reads under way stop.
    void Drop();
    // Sql has been read ahead (tests and the benchmark).
    bool Done(const QString &Sql) const;
    // Reads started and not finished (tests).
    int Active() const { return m_reads.Active(); }

private:
    struct TPage;
    std::vector<std::shared_ptr<TPage>> m_pages;
    TBackgroundReads m_reads{2};
};
