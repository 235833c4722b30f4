#pragma once
// The pages of a photo's comment thread read ahead on a worker of the viewer's own: as soon as a
// page arrives the one after it is read (each page's request names the last line of the one
// before), up to Depth pages not yet shown, so scrolling on waits for no round trip of the
// window's own. A page is used only when it follows exactly the line shown last and while fresh;
// anything else is read again in the foreground.
#include "backgroundreads.h"
#include "photothread.h"

#include <memory>

class TThreadPageAhead
{
public:
    // A page read ahead longer ago than this is read again.
    static constexpr qint64 FreshMs = 30000;
    // Pages read and not yet taken, at most.
    static constexpr int Depth = 2;

    TThreadPageAhead();
    ~TThreadPageAhead();
    TThreadPageAhead(const TThreadPageAhead &) = delete;
    TThreadPageAhead &operator=(const TThreadPageAhead &) = delete;

    // Reads ahead from the page after line (LastPID, LastXH) of the photo, unless the reads under
    // way already continue from there.
    void Continue(qint64 PhotoID, qint64 LastPID, int LastXH);
    // The page after (LastPID, LastXH) when read ahead, successfully and fresh (waits for a read
    // under way in a local event loop, as a plain request would); false otherwise, and then
    // nothing read ahead is kept.
    bool Take(qint64 PhotoID, qint64 LastPID, int LastXH, QList<PhotoThread::TLine> &Lines);
    // Nothing read so far is used; the reads under way stop.
    void Drop();
    // The next page is in (tests and the benchmark).
    bool Done() const;

    struct TChain;

private:
    std::shared_ptr<TChain> m_chain;
    TBackgroundReads m_reads{2};
};
