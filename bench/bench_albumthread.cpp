// An album photo's comment thread of 500 lines (50 threads of 10, every fourth line with an
// emoticon) against the in-process stand-ins: the viewer opened on it and scrolled through to
// its end, the next page read each time the end comes near (28 lines, then 7 a page), a frame
// painted after every page; ms per page and for the whole thread, the worst page, and the heap
// the lines hold; once scrolled as fast as the pages come, once as a reader who reads each page
// before scrolling on (the next page is read ahead meanwhile; only the wait after a scroll counts). Beside it in the
// same run the obvious way: the same queries, a QTextEdit per line in a QScrollArea. The goal: at least 5x faster per
// page and thread, at most 0.5x the heap.
#include <QLayout>

#include "centralserver.h"
#include "feedfixture.h"
#include "maxpicform.h"
#include "photothread.h"
#include "threadlinesview.h"
#include "urichedit.h"
#include "zkweb.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QScrollArea>
#include <QScrollBar>
#include <QTextEdit>
#include <QVBoxLayout>
#include <benchmark/benchmark.h>
#include <malloc.h>

namespace {
constexpr qint64 kPhoto = 77;
constexpr int kThreads = 50;
constexpr int kPerThread = 10;
const QSize kView(260, 480);

size_t heapInUse()
{
    return mallinfo2().uordblks;
}

void pump()
{
    QCoreApplication::processEvents(QEventLoop::AllEvents);
}

struct ThreadWorld {
    FeedFixture f;
    bool ok = false;
    ThreadWorld()
    {
        f.sql(QStringLiteral("BEGIN"));
        for (int t = 0; t < kThreads; ++t) {
            f.sql(QStringLiteral("INSERT INTO MSGXCPL(XCID,UID,UMC,PID,PLText) VALUES(?1,20002,'小李',0,?2)"),
                  {kPhoto, QStringLiteral("第%1个话题:今天到的新货不错,价钱也合适[|2776]").arg(t + 1)});
            const qint64 thread = f.value(QStringLiteral("SELECT MAX(ID) FROM MSGXCPL")).toLongLong();
            for (int r = 1; r < kPerThread; ++r)
                f.sql(QStringLiteral("INSERT INTO MSGXCPL(XCID,UID,UMC,PID,PLText) VALUES(?1,?2,?3,?4,?5)"),
                      {kPhoto, r % 2 ? 20001 : 20002, r % 2 ? QStringLiteral("小王") : QStringLiteral("小李"), thread,
                       QStringLiteral("回复%1:好的,明天去店里看看%2")
                           .arg(r)
                           .arg(r % 4 == 0 ? QStringLiteral("[|2712]") : QString())});
        }
        f.sql(QStringLiteral("COMMIT"));
        ok = f.as(20001) && f.value(QStringLiteral("SELECT COUNT(*) FROM MSGXCPL WHERE XCID=?1"), {kPhoto}).toInt() ==
                                kThreads * kPerThread;
    }
};

ThreadWorld &world()
{
    static ThreadWorld *w = new ThreadWorld; // kept to the end: the stand-ins outlive every run
    return *w;
}

void BM_ThreadOurs(benchmark::State &state)
{
    if (!world().ok)
        return state.SkipWithError("stand-in not ready");
    for (auto _ : state) {
        const size_t heap0 = heapInUse();
        auto *w = new TMaxGRPicForm;
        w->resize(1068, kView.height() + 120);
        w->show(); // on no photo: an empty thread
        pump();
        w->PhotoID = kPhoto;
        QImage frame(w->ScrollBox1->viewport()->size(), QImage::Format_RGB32);
        QScrollBar *bar = w->ScrollBox1->verticalScrollBar();
        QElapsedTimer t;
        t.start();
        int pages = 0;
        double worst = 0;
        double reading = 0;
        for (bool first = true;; first = false) {
            if (state.range(0) && !first) {
                // The user reads the lines shown while the next page is read ahead.
                QElapsedTimer r;
                r.start();
                while (!w->ReadAheadDone() && r.elapsed() < 5000)
                    QCoreApplication::processEvents(QEventLoop::AllEvents, 1);
                reading += r.nsecsElapsed() / 1e6;
            }
            QElapsedTimer p;
            p.start();
            if (first) {
                w->LoadComments(true);
            } else {
                bar->setValue(bar->maximum());
                if (!w->TimerReadPL->isActive())
                    break;
                w->TimerReadPLTimer();
            }
            w->ScrollBox1->viewport()->render(&frame);
            worst = std::max(worst, p.nsecsElapsed() / 1e6);
            ++pages;
        }
        const double ms = t.nsecsElapsed() / 1e6 - reading;
        pump();
        const size_t heap1 = heapInUse();
        state.counters["lines"] = w->ScrollBox1->LineCount();
        state.counters["pages"] = pages;
        state.counters["thread_ms"] = ms;
        state.counters["ms_per_page"] = ms / pages;
        state.counters["worst_page_ms"] = worst;
        state.counters["heap_MB"] = (double(heap1) - double(heap0)) / 1e6;
        delete w;
    }
}

// The obvious way: the same pages, each line a QTextEdit of its rich text, stacked in a scroll area.
void BM_ThreadBaseline(benchmark::State &state)
{
    if (!world().ok)
        return state.SkipWithError("stand-in not ready");
    for (auto _ : state) {
        const size_t heap0 = heapInUse();
        auto *area = new QScrollArea;
        area->setWidgetResizable(true);
        area->resize(kView);
        auto *box = new QWidget;
        auto *lay = new QVBoxLayout(box);
        lay->setSpacing(0);
        area->setWidget(box);
        area->show();
        QImage frame(area->viewport()->size(), QImage::Format_RGB32);
        QElapsedTimer t;
        t.start();
        int pages = 0, lines = 0;
        double worst = 0;
        qint64 lastPid = 0;
        int lastXh = 0;
        for (bool first = true;; first = false) {
            QElapsedTimer p;
            p.start();
            if (!first) {
                area->verticalScrollBar()->setValue(area->verticalScrollBar()->maximum());
                pump();
            }
            const std::unique_ptr<TMyXML> doc = WebQueryToXml(
                first ? PhotoThread::FirstPageSql(kPhoto) : PhotoThread::NextPageSql(kPhoto, lastPid, lastXh), true);
            const QList<PhotoThread::TLine> rows = PhotoThread::LinesOf(*doc);
            for (const PhotoThread::TLine &l : rows) {
                auto *edit = new QTextEdit(box);
                edit->setReadOnly(true);
                edit->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
                TextToRichEdit(edit, l.PLText);
                edit->document()->setTextWidth(kView.width() - 20);
                edit->setFixedHeight(int(edit->document()->size().height()) + 4);
                lay->addWidget(edit);
                lastPid = l.PID;
                lastXh = l.XH;
                ++lines;
            }
            pump();
            area->viewport()->render(&frame);
            worst = std::max(worst, p.nsecsElapsed() / 1e6);
            ++pages;
            if (rows.size() < (first ? PhotoThread::FirstPageRows : PhotoThread::NextPageRows))
                break;
        }
        const double ms = t.nsecsElapsed() / 1e6;
        pump();
        const size_t heap1 = heapInUse();
        state.counters["lines"] = lines;
        state.counters["pages"] = pages;
        state.counters["thread_ms"] = ms;
        state.counters["ms_per_page"] = ms / pages;
        state.counters["worst_page_ms"] = worst;
        state.counters["heap_MB"] = (double(heap1) - double(heap0)) / 1e6;
        delete area;
    }
}

// The queries alone, as both ways send them: what a page costs before any line is made.
void BM_ThreadFetchOnly(benchmark::State &state)
{
    if (!world().ok)
        return state.SkipWithError("stand-in not ready");
    for (auto _ : state) {
        QElapsedTimer t;
        t.start();
        int pages = 0;
        qint64 lastPid = 0;
        int lastXh = 0;
        for (bool first = true;; first = false) {
            const std::unique_ptr<TMyXML> doc = WebQueryToXml(
                first ? PhotoThread::FirstPageSql(kPhoto) : PhotoThread::NextPageSql(kPhoto, lastPid, lastXh), true);
            const QList<PhotoThread::TLine> rows = PhotoThread::LinesOf(*doc);
            if (!rows.isEmpty()) {
                lastPid = rows.last().PID;
                lastXh = rows.last().XH;
            }
            ++pages;
            if (rows.size() < (first ? PhotoThread::FirstPageRows : PhotoThread::NextPageRows))
                break;
        }
        state.counters["pages"] = pages;
        state.counters["thread_ms"] = t.nsecsElapsed() / 1e6;
        state.counters["ms_per_page"] = t.nsecsElapsed() / 1e6 / pages;
    }
}
} // namespace

// Arg 0: scrolled through as fast as the pages come; 1: the user reads each page before
// scrolling on (the reading time is not counted, what is counted is the wait after a scroll).
// The same pages' statements run by the stand-in alone, as it runs a client's (its kept
// connection and the caller's view of the photos included), without the request around them:
// the stand-in's engine's part of a page.
void BM_ThreadFetchEngineOnly(benchmark::State &state)
{
    if (!world().ok)
        return state.SkipWithError("stand-in not ready");
    CentralServer &central = world().f.servers->central();
    for (auto _ : state) {
        QElapsedTimer t;
        t.start();
        int pages = 0;
        qint64 lastPid = 0;
        int lastXh = 0;
        for (bool first = true;; first = false) {
            const tsql::ExecResult r = central.runClientSql(
                first ? PhotoThread::FirstPageSql(kPhoto) : PhotoThread::NextPageSql(kPhoto, lastPid, lastXh), 20001);
            const QList<QVariantList> rows = r.ok && !r.sets.isEmpty() ? r.sets.first().rows : QList<QVariantList>();
            if (!rows.isEmpty()) {
                lastPid = rows.last().value(1).toLongLong();
                lastXh = rows.last().value(2).toInt();
            }
            ++pages;
            if (rows.size() < (first ? PhotoThread::FirstPageRows : PhotoThread::NextPageRows))
                break;
        }
        state.counters["pages"] = pages;
        state.counters["ms_per_page"] = t.nsecsElapsed() / 1e6 / pages;
    }
}

BENCHMARK(BM_ThreadOurs)->Unit(benchmark::kMillisecond)->Iterations(1)->Repetitions(3)->Arg(0)->Arg(1);
BENCHMARK(BM_ThreadBaseline)->Unit(benchmark::kMillisecond)->Iterations(1)->Repetitions(3);
BENCHMARK(BM_ThreadFetchOnly)->Unit(benchmark::kMillisecond)->Iterations(1)->Repetitions(3);
BENCHMARK(BM_ThreadFetchEngineOnly)->Unit(benchmark::kMillisecond)->Iterations(1)->Repetitions(3);

int main(int argc, char **argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
