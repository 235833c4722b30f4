/*
 * Reads comment pages on a worker thread into a short queue and hands them out singly on the
 * user-interface thread. Continue starts a chain at a given line, Take removes its next page, and
 * Drop abandons it. The threads share one TChain through a shared_ptr, so an abandoned chain lives
 * on until its worker has let go. Asking Take for another photo or line than the chain expects
 * drops the chain.
 */
#include "threadpageahead.h"

#include "clock.h"
#include "myxml.h"
#include "zkweb.h"

#include <QCoreApplication>
#include <QEventLoop>
#include <QMutex>
#include <QWaitCondition>
#include <deque>

// Lock guards Pages and Ended, which the worker changes while the other thread looks at them.
// PhotoID is set before the worker starts and only read afterwards.
struct TThreadPageAhead::TChain {
    struct TKey {
        qint64 PID = 0;
        int XH = 0;
        bool operator==(const TKey &) const = default;
    };
    qint64 PhotoID = 0;
    struct TPage {
        TKey After; // the line the page was read after
        bool Ok = false;
        qint64 DoneAt = 0;
        QList<PhotoThread::TLine> Lines;
    };
    QMutex Lock;
    QWaitCondition Room;
    std::deque<TPage> Pages; // read and not taken, in order
    bool Ended = false;      // no more reads: the last page, a failure or cancelled
    TKey Expect;             // the line the next page taken follows (user-interface thread only)
    std::shared_ptr<std::atomic_bool> Cancel;
    QEventLoop *Waiting = nullptr; // user-interface thread only
};

namespace {
// After every page read and at the end of the reads.
void wakeWaiter(const std::shared_ptr<TThreadPageAhead::TChain> &c)
{
    // The queued call runs on the application's thread, so Waiting needs no lock. The captured c
    // keeps the chain alive should Drop run first.
    QMetaObject::invokeMethod(
        qApp,
        [c] {
            if (c->Waiting)
                c->Waiting->quit();
        },
        Qt::QueuedConnection);
}
} // namespace

TThreadPageAhead::TThreadPageAhead() = default;

TThreadPageAhead::~TThreadPageAhead()
{
    Drop();
}

void TThreadPageAhead::Continue(qint64 PhotoID, qint64 LastPID, int LastXH)
{
    const TChain::TKey from{LastPID, LastXH};
    if (m_chain && m_chain->PhotoID == PhotoID && m_chain->Expect == from) {
        // A chain that has ended with no page left has nothing more to give, so a new one replaces
        // it.
        QMutexLocker lock(&m_chain->Lock);
        if (!m_chain->Ended || !m_chain->Pages.empty())
            return;
    }
    Drop();
    auto c = std::make_shared<TChain>();
    c->PhotoID = PhotoID;
    c->Expect = from;
    m_chain = c;
    c->Cancel = m_reads.Start([c, from](const TBackgroundReads::Cancelled &cancelled) {
        const ZkWeb::TWorkerRequests worker(cancelled);
        TChain::TKey after = from;
        for (;;) {
            {
                QMutexLocker lock(&c->Lock);
                // With Depth 2, a third read waits here until Take removes a page. The 20 ms limit
                // lets the loop see the stop flag even without a wake.
                while (int(c->Pages.size()) >= Depth && !cancelled())
                    c->Room.wait(&c->Lock, 20);
                if (cancelled())
                    break;
            }
            TMyXML doc;
            TChain::TPage page;
            page.After = after;
            page.Ok = SeleSQLToDoc(doc, PhotoThread::NextPageSql(c->PhotoID, after.PID, after.XH)) && !cancelled();
            if (page.Ok)
                page.Lines = PhotoThread::LinesOf(doc);
            page.DoneAt = Clock::tickMs();
            // A short page is the last. If the thread ends on a full one, a further read brings an
            // empty page and ends the chain.
            const bool more = page.Ok && page.Lines.size() >= PhotoThread::NextPageRows;
            if (more)
                after = {page.Lines.last().PID, page.Lines.last().XH};
            {
                QMutexLocker lock(&c->Lock);
                c->Pages.push_back(std::move(page));
                c->Ended = !more;
            }
            wakeWaiter(c);
            if (!more)
                return;
        }
        {
            QMutexLocker lock(&c->Lock);
            c->Ended = true;
        }
        wakeWaiter(c);
    });
}

bool TThreadPageAhead::Take(qint64 PhotoID, qint64 LastPID, int LastXH, QList<PhotoThread::TLine> &Lines)
{
    const std::shared_ptr<TChain> c = m_chain;
    const TChain::TKey from{LastPID, LastXH};
    if (!c || c->PhotoID != PhotoID || c->Expect != from) {
        Drop();
        return false;
    }
    for (;;) {
        QMutexLocker lock(&c->Lock);
        // Pages are looked at before Ended: the last page is pushed together with Ended and must
        // still be handed out.
        if (!c->Pages.empty()) {
            TChain::TPage page = std::move(c->Pages.front());
            c->Pages.pop_front();
            c->Room.wakeAll();
            lock.unlock();
            // A page 30000 ms old still passes, one of 30001 ms does not. One refused page
            // discards the whole chain, later pages included.
            if (page.After != from || !page.Ok || Clock::tickMs() - page.DoneAt > FreshMs)
                break;
            if (!page.Lines.isEmpty())
                c->Expect = {page.Lines.last().PID, page.Lines.last().XH};
            Lines = std::move(page.Lines);
            return true;
        }
        if (c->Ended)
            break;
        lock.unlock();
        // As a plain request would: the window keeps painting while it waits. Every page read
        // and the end of the reads wake this loop (a wake of a page taken before only turns it
        // once more).
        QEventLoop loop;
        // No wake is lost between the unlock and exec: it is a queued call for this same thread
        // and cannot run before the loop does.
        c->Waiting = &loop;
        loop.exec();
        c->Waiting = nullptr;
    }
    Drop();
    return false;
}

void TThreadPageAhead::Drop()
{
    const std::shared_ptr<TChain> c = std::exchange(m_chain, nullptr);
    if (!c)
        return;
    if (c->Cancel)
        c->Cancel->store(true);
    QMutexLocker lock(&c->Lock);
    c->Room.wakeAll();
}

bool TThreadPageAhead::Done() const
{
    // A failed read is queued as a page too, so true does not promise that Take will succeed.
    if (!m_chain)
        return false;
    QMutexLocker lock(&m_chain->Lock);
    return !m_chain->Pages.empty();
}
