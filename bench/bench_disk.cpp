// The personal cloud disk on the in-process stand-in, a disk of 5,000 files, each figure beside its
// baseline of the same run:
// - the count and page N as the window asks for them (the T-SQL texts run by the stand-in's
//   engine) against hand-written SQLite COUNT and LIMIT/OFFSET on the same index (goal: within
//   1.5x); the window's own page load through the gateway is shown too;
// - DISK_BENCH_MIB (default 1024) up and down with the rows' transfers (parts read as sent, the
//   download streamed to a file) against the way of reading the whole file, posting 2 MiB slices
//   and taking the reply whole, on a thread per file (goal: at most 32 MiB of heap over idle,
//   client and stand-in together, and no lower throughput);
// - 500 files chosen at once (DISK_BENCH_CHOSEN_KIB each, default 256): the rows on screen
//   (goal: within 200 ms), the heap over idle and the threads, against a thread per file;
// - a suggestion per keystroke (goal: at most 20 ms), with only the newest answer shown.
#include "centralserver.h"
#include "clouddisk.h"
#include "clouddiskform.h"
#include "clouddisktransfer.h"
#include "cloudfilerow.h"
#include "httpcomm.h"
#include "programdir.h"
#include "standin.h"
#include "tsqlengine.h"
#include "zkconst.h"
#include "zknetconst.h"
#include "zkweb.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QLineEdit>
#include <QListWidget>
#include <QPointer>
#include <QRandomGenerator>
#include <QTemporaryDir>
#include <QThread>
#include <atomic>
#include <benchmark/benchmark.h>
#include <malloc.h>
#include <thread>

namespace {
// At eight rows a page this makes 625 full pages.
constexpr int kFiles = 5000;
constexpr qint64 kUid = 10001;
constexpr int kChosen = 500;

// An unset variable, a text that is no number, zero and a negative value all give the fallback, so
// the sizes below are positive.
qint64 envInt(const char *name, qint64 fallback)
{
    bool ok = false;
    const qint64 v = qEnvironmentVariable(name).toLongLong(&ok);
    return ok && v > 0 ? v : fallback;
}
qint64 bigBytes()
{
    // envInt returns a 64-bit value, so the product is worked out in 64 bits; the default of 1024
    // gives 1,073,741,824 bytes.
    return envInt("DISK_BENCH_MIB", 1024) * 1024 * 1024;
}
qint64 chosenBytes()
{
    // The default of 256 KiB is 262,144 bytes a file, or 125 MiB for the 500 files.
    return envInt("DISK_BENCH_CHOSEN_KIB", 256) * 1024;
}

size_t heapInUse()
{
    const struct mallinfo2 m = mallinfo2();
    // hblkhd adds the blocks that malloc maps on their own. They matter here, because a buffer
    // holding a whole file is such a block and uordblks alone would miss it.
    return m.uordblks + m.hblkhd;
}

int threadCount()
{
    QFile f(QStringLiteral("/proc/self/status"));
    if (!f.open(QIODevice::ReadOnly))
        return 0;
    // The kernel writes a line such as "Threads: 12"; the first eight characters are the label.
    // Without that file the result is 0, which cannot raise the maximum kept by HeapWatch.
    for (const QByteArray &line : f.readAll().split('\n'))
        if (line.startsWith("Threads:"))
            return line.mid(8).trimmed().toInt();
    return 0;
}

// The heap's high mark over its level at the start (client and stand-in share the process),
// sampled off the user-interface thread; the most threads seen.
class HeapWatch
{
public:
    // The starting level is read before the sampler thread exists. The thread is assigned in the
    // body, after the atomics it uses have been initialised, so a HeapWatch should be made just
    // before the work it is to measure.
    HeapWatch() : m_base(heapInUse())
    {
        m_thread = std::thread([this] {
            while (!m_stop) {
                const size_t now = heapInUse();
                size_t peak = m_peak;
                // When the exchange fails, peak is reloaded with the stored value, so the loop
                // ends once the new maximum is stored or a larger one is found there.
                while (now > peak && !m_peak.compare_exchange_weak(peak, now)) {
                }
                const int t = threadCount();
                int most = m_threads;
                while (t > most && !m_threads.compare_exchange_weak(most, t)) {
                }
                // A sample about every 2 ms; a peak that comes and goes between two samples is not
                // seen.
                std::this_thread::sleep_for(std::chrono::milliseconds(2));
            }
        });
    }
    ~HeapWatch() { stop(); }
    // May be called twice, by the benchmark and then by the destructor: joinable is false after
    // the first join. Joining matters, since destroying a std::thread that is still joinable ends
    // the program.
    void stop()
    {
        m_stop = true;
        if (m_thread.joinable())
            m_thread.join();
    }
    // The comparison comes first because both values are unsigned, and a peak below the base would
    // wrap to a huge number. 33,554,432 bytes over the base give 32.
    double overMiB() const { return m_peak > m_base ? double(m_peak - m_base) / 1048576.0 : 0; }
    int threads() const { return m_threads; }

private:
    size_t m_base;
    std::atomic<size_t> m_peak{0};
    std::atomic<int> m_threads{0};
    std::atomic_bool m_stop{false};
    std::thread m_thread;
};

// Runs the event loop of the calling thread while waiting, so signals and timers that belong to it
// still arrive. The result is pred's final answer, also after a timeout. With a predicate that
// stays false it is a plain pause during which the windows can lay out and paint.
template <class Pred> bool waitFor(Pred pred, int timeoutMs)
{
    QElapsedTimer t;
    t.start();
    while (!pred() && t.elapsed() < timeoutMs)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    return pred();
}

void writeRandom(const QString &path, qint64 size, quint32 seed)
{
    QFile f(path);
    f.open(QIODevice::WriteOnly);
    QByteArray chunk(1 << 20, '\0');
    // A fixed seed gives the same file in each run, while the different seeds passed by World keep
    // the chosen files from being alike.
    QRandomGenerator gen(seed);
    for (qint64 done = 0; done < size; done += chunk.size()) {
        for (qsizetype i = 0; i + 4 <= chunk.size(); i += 4) {
            const quint32 v = gen.generate();
            memcpy(chunk.data() + i, &v, 4);
        }
        // A full 1 MiB chunk is generated each time and the last write is cut to what is left: a
        // file of 256 KiB takes one chunk and writes 262,144 bytes of it.
        f.write(chunk.constData(), std::min<qint64>(chunk.size(), size - done));
    }
}

// dir is declared first and so removed last, after the servers are gone. ready stays false when
// the constructor returns early, and main checks it before running anything.
struct World {
    QTemporaryDir dir;
    std::unique_ptr<Standin::Servers> servers;
    QString big;
    QStringList chosen;
    bool ready = false;

    World()
    {
        Standin::Options o;
        o.demo = true;
        servers = std::make_unique<Standin::Servers>(o);
        if (!servers->start())
            return;
        // The port is known once the servers have started, so the address can be set only here.
        // These globals must be in place before WebLogin, which signs in with them.
        WebBase = QStringLiteral("http://127.0.0.1:%1/").arg(servers->centralPort());
        LoginAccount = QString::number(kUid);
        LoginAccountNo = kUid;
        LoginPassword = QStringLiteral("123456");
        ZkNetConst::MyNickName = QStringLiteral("店主");
        ZkNetConst::UserDir = dir.filePath(QStringLiteral("user/"));
        if (!WebLogin())
            return;
        servers->central().withEngine([](tsql::Engine &e) {
            // One transaction for the 5,000 inserts, so the database does not commit after each
            // row.
            e.execNative(QStringLiteral("BEGIN"));
            // Row 21 belongs to user 10002 (21 divides by 3), is named 报表0021.xlsx, has 1,021
            // bytes, the caption 月报 v21 (21 divides by 7) and the time 00:21:00. The times are a
            // minute apart, so ordering by MKRQ leaves no ties and a page's contents are fixed.
            for (int i = 1; i <= kFiles; ++i)
                e.execNative(QStringLiteral("INSERT INTO MSGFile(DID,FLX,UID,MID,SHowFName,FSize,DownNum,ACap,MKRQ) "
                                            "VALUES(?1,'YUNCUN',?2,?2,?3,?4,0,?5,?6)"),
                             {kUid, i % 3 == 0 ? 10002 : kUid, QStringLiteral("报表%1.xlsx").arg(i, 4, 10, QChar(u'0')),
                              1000 + i, i % 7 == 0 ? QStringLiteral("月报 v%1").arg(i) : QString(),
                              QDateTime(QDate(2026, 1, 1), QTime(0, 0))
                                  .addSecs(i * 60)
                                  .toString(QStringLiteral("yyyy-MM-dd HH:mm:ss"))});
            e.execNative(QStringLiteral("COMMIT"));
        });
        big = dir.filePath(QStringLiteral("big.bin"));
        writeRandom(big, bigBytes(), 7);
        QDir().mkpath(dir.filePath(QStringLiteral("chosen")));
        // The files are written during setup, so the upload benchmarks do not pay for generating
        // them.
        for (int i = 0; i < kChosen; ++i) {
            chosen << dir.filePath(QStringLiteral("chosen/c%1.bin").arg(i));
            writeRandom(chosen.last(), chosenBytes(), quint32(100 + i));
        }
        ready = true;
    }

    // Leaves the disk at its 5,000 files (stored contents dropped).
    void dropUploads()
    {
        // Relies on the prepared rows having ids up to 5,000 and on uploads getting higher ones.
        servers->central().withEngine(
            [](tsql::Engine &e) { e.execNative(QStringLiteral("DELETE FROM MSGFile WHERE ID>?1"), {kFiles}); });
    }
    qint64 lastId()
    {
        // Stays 0 when the table is empty or the statement fails. Otherwise it is the newest row,
        // which after an upload is the file just sent.
        qint64 id = 0;
        servers->central().withEngine([&](tsql::Engine &e) {
            const tsql::ExecResult r = e.execNative(QStringLiteral("SELECT MAX(ID) FROM MSGFile"));
            if (r.ok && !r.sets.isEmpty() && !r.sets.first().rows.isEmpty())
                id = r.sets.first().rows.first().value(0).toLongLong();
        });
        return id;
    }
};

// Gone before the application object: its servers stop their timers on the threads that run them.
std::unique_ptr<World> theWorld;

World &world()
{
    // Made on the first call. main makes that call once the application object exists and before
    // the benchmarks start, so the setup is not timed.
    if (!theWorld)
        theWorld = std::make_unique<World>();
    return *theWorld;
}

// ---- count and page N ----

double g_countBase = 0, g_pageBase[3] = {0, 0, 0};
// The first, middle and last page: offsets 0, 2,496 and 4,992, so the cost of skipping rows shows
// up.
const qint64 kPages[3] = {1, 313, 625};

// Gives the mean time of one run in microseconds, 2,000,000 ns over 100 runs being 20. It has a
// clock of its own because the caller needs the number at once, to store it as a baseline or
// divide by one. The library may call a benchmark several times with growing counts; the last
// call's value is the one that stays.
template <class F> double timeEach(benchmark::State &st, F run)
{
    QElapsedTimer t;
    qint64 n = 0;
    t.start();
    for (auto _ : st) {
        run();
        ++n;
    }
    return n ? double(t.nsecsElapsed()) / 1000.0 / double(n) : 0;
}

void BM_Baseline_SqliteCount(benchmark::State &st)
{
    World &w = world();
    qint64 count = 0;
    // Kept for BM_DiskCount, which divides by it, so this benchmark has to be registered first.
    g_countBase = timeEach(st, [&] {
        w.servers->central().withEngine([&](tsql::Engine &e) {
            count = e.execNative(QStringLiteral("SELECT COUNT(*) FROM MSGFile WHERE FLX='YUNCUN' AND DID=?1"), {kUid})
                        .sets.first()
                        .rows.first()
                        .value(0)
                        .toLongLong();
        });
    });
    st.counters["count"] = double(count);
}
BENCHMARK(BM_Baseline_SqliteCount)->Unit(benchmark::kMicrosecond);

void BM_DiskCount(benchmark::State &st)
{
    World &w = world();
    // The text is built once outside the loop, so the timing covers the engine's handling of the
    // statement and not the making of the string.
    const QString sql = CloudDisk::DiskCountSql(kUid, QString());
    qint64 count = 0;
    const double us = timeEach(st, [&] {
        w.servers->central().withEngine([&](tsql::Engine &e) {
            const tsql::ExecResult r = e.exec(sql);
            // A failed statement shows up as a count of -1 in place of a plausible number.
            count = r.ok ? r.sets.first().rows.first().value(0).toLongLong() : -1;
        });
    });
    st.counters["count"] = double(count);
    // 0 means there is no baseline to compare with, for example when a filter left it out.
    st.counters["x_sqlite"] = g_countBase > 0 ? us / g_countBase : 0;
}
BENCHMARK(BM_DiskCount)->Unit(benchmark::kMicrosecond);

void BM_Baseline_SqlitePage(benchmark::State &st)
{
    World &w = world();
    // The benchmark's argument is an index into kPages and g_pageBase, not the page number itself.
    const qint64 page = kPages[st.range(0)];
    int rows = 0;
    g_pageBase[st.range(0)] = timeEach(st, [&] {
        w.servers->central().withEngine([&](tsql::Engine &e) {
            // Page N skips (N - 1) * 8 rows and takes the next eight.
            rows = int(e.execNative(QStringLiteral("SELECT ID,UID,dbo_getncfrommid(MID,UID) NC,SHowFName,MKRQ,FSize,"
                                                   "DownNum,ACap FROM MSGFile WHERE FLX='YUNCUN' AND DID=?1 "
                                                   "ORDER BY MKRQ DESC LIMIT 8 OFFSET ?2"),
                                    {kUid, (page - 1) * 8})
                           .sets.first()
                           .rows.size());
        });
    });
    st.counters["page"] = double(page);
    st.counters["rows"] = rows;
}
BENCHMARK(BM_Baseline_SqlitePage)->Arg(0)->Arg(1)->Arg(2)->Unit(benchmark::kMicrosecond);

void BM_DiskPage(benchmark::State &st)
{
    World &w = world();
    const qint64 page = kPages[st.range(0)];
    const QString sql = CloudDisk::DiskPageSql(kUid, page, QString());
    int rows = 0;
    const double us = timeEach(st, [&] {
        w.servers->central().withEngine([&](tsql::Engine &e) {
            const tsql::ExecResult r = e.exec(sql);
            rows = r.ok ? int(r.sets.first().rows.size()) : -1;
        });
    });
    st.counters["page"] = double(page);
    st.counters["rows"] = rows;
    // Compared with the baseline of the same page, since a later page has more rows to skip.
    st.counters["x_sqlite"] = g_pageBase[st.range(0)] > 0 ? us / g_pageBase[st.range(0)] : 0;
}
BENCHMARK(BM_DiskPage)->Arg(0)->Arg(1)->Arg(2)->Unit(benchmark::kMicrosecond);

// Every page in turn, 1 to 625 and again, each page's text as the window sends it: a text not
// asked for lately (more pages than a connection keeps texts), beside the hand-written SQLite
// of the same pages. Time per page.
double g_walkBase = 0;
// Rounds up, so a last page with fewer than eight rows would count as well: (5000 + 7) / 8 is 625.
constexpr qint64 kWalkPages = (kFiles + 7) / 8;

void BM_Baseline_SqlitePageWalk(benchmark::State &st)
{
    World &w = world();
    qint64 page = 0;
    int rows = 0;
    g_walkBase = timeEach(st, [&] {
        // Goes 1, 2, ... 625 and back to 1: 0 % 625 + 1 is 1, and 625 % 625 + 1 is 1 again.
        page = page % kWalkPages + 1;
        w.servers->central().withEngine([&](tsql::Engine &e) {
            rows += int(e.execNative(QStringLiteral("SELECT ID,UID,dbo_getncfrommid(MID,UID) NC,SHowFName,MKRQ,FSize,"
                                                    "DownNum,ACap FROM MSGFile WHERE FLX='YUNCUN' AND DID=?1 "
                                                    "ORDER BY MKRQ DESC LIMIT 8 OFFSET ?2"),
                                     {kUid, (page - 1) * 8})
                            .sets.first()
                            .rows.size());
        });
    });
    st.counters["rows"] = rows;
}
BENCHMARK(BM_Baseline_SqlitePageWalk)->Unit(benchmark::kMicrosecond);

void BM_DiskPageWalk(benchmark::State &st)
{
    World &w = world();
    qint64 page = 0;
    int rows = 0;
    const double us = timeEach(st, [&] {
        page = page % kWalkPages + 1;
        // Built inside the loop because the text differs from page to page, so its making is part
        // of the time here, unlike in BM_DiskPage.
        const QString sql = CloudDisk::DiskPageSql(kUid, page, QString());
        w.servers->central().withEngine([&](tsql::Engine &e) {
            const tsql::ExecResult r = e.exec(sql);
            // rows adds up over the iterations, eight for a full page. The large negative number
            // makes a single failure plain in the total.
            rows += r.ok ? int(r.sets.first().rows.size()) : -1000000;
        });
    });
    st.counters["rows"] = rows;
    st.counters["x_sqlite"] = g_walkBase > 0 ? us / g_walkBase : 0;
}
BENCHMARK(BM_DiskPageWalk)->Unit(benchmark::kMicrosecond);

// A client's statement as the stand-in runs it (its connection included), for scale.
void BM_StandinClientSql(benchmark::State &st)
{
    World &w = world();
    for (auto _ : st)
        w.servers->central().runClientSql(CloudDisk::DiskCountSql(kUid, QString()));
}
BENCHMARK(BM_StandinClientSql)->Unit(benchmark::kMillisecond);

// A bare request on the web session, for scale.
void BM_GatewayRoundTrip(benchmark::State &st)
{
    // Called for what it sets up: the address in WebBase and the web session that UseCookies
    // relies on.
    world();
    for (auto _ : st) {
        THttpClient http;
        http.UseCookies = true;
        // Argument 0 sends a GET, 1 posts 300 bytes and 2 posts 65,536, which shows what the size
        // of the body adds to a round trip.
        if (st.range(0))
            http.Post(WebBase + QStringLiteral("ClentForm.aspx?LX=Authenticated"),
                      QByteArray(st.range(0) == 1 ? 300 : 65536, 'x'));
        else
            http.Get(WebBase + QStringLiteral("ClentForm.aspx?LX=Authenticated"));
    }
}
BENCHMARK(BM_GatewayRoundTrip)->Arg(0)->Arg(1)->Arg(2)->Unit(benchmark::kMillisecond);

// The count and page N as the window sends them through the gateway (reply parsed, no rows).
void BM_GatewayCountAndPage(benchmark::State &st)
{
    world();
    const qint64 page = kPages[st.range(0)];
    int rows = 0;
    qint64 count = 0;
    for (auto _ : st) {
        // Two requests per iteration, the count and then the page, each with its SQL text built
        // anew.
        count = QueryValue(CloudDisk::DiskCountSql(kUid, QString())).toLongLong();
        TMyXML doc;
        SeleSQLToDoc(doc, CloudDisk::DiskPageSql(kUid, page, QString()));
        rows = doc.RecordCount();
    }
    st.counters["page"] = double(page);
    st.counters["rows"] = rows;
    st.counters["count"] = double(count);
}
BENCHMARK(BM_GatewayCountAndPage)->Arg(0)->Arg(2)->Unit(benchmark::kMillisecond);

// The window's count and page N through the gateway, rows made.
void BM_WindowPage(benchmark::State &st)
{
    world();
    // One form serves all iterations, so opening the window is not timed, while replacing the rows
    // of the page before is.
    TMYYunCunForm form;
    form.show();
    const qint64 page = kPages[st.range(0)];
    for (auto _ : st) {
        // The count is renewed before the page is loaded, so an iteration includes both requests
        // and the making of the rows.
        form.Recount();
        form.LoadPage(page);
    }
    st.counters["page"] = double(page);
    st.counters["rows"] = double(form.Rows().size());
}
BENCHMARK(BM_WindowPage)->Arg(0)->Arg(2)->Unit(benchmark::kMillisecond);

// ---- 1 GiB up and down ----

double g_upBase = 0, g_downBase = 0;

// The whole file read, then 2 MiB slices posted one after another; the full path goes as name.
bool uploadReadAll(const QString &path)
{
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        return false;
    // The file is held in memory until the function returns, which is the cost the streaming
    // transfer is compared with.
    const QByteArray all = f.readAll();
    // The first slice goes out with "NO". The reply to each slice becomes the guid of the next,
    // which ties the slices to one upload, so they have to be sent in order.
    QString guid = QStringLiteral("NO");
    qint64 pos = 0;
    THttpClient http;
    http.UseCookies = true;
    while (pos < all.size()) {
        const qint64 remaining = all.size() - pos;
        // The test includes equality, so a file that is an exact multiple of the slice size still
        // has a last slice: 4 MiB goes as 2 and 2, and 5 MiB as 2, 2 and 1. The last slice uses
        // the query that carries the file's details.
        const bool last = remaining <= CloudDisk::PartSize;
        // mid copies the slice, and MultipartBody builds the posted body from that copy, so a
        // slice takes up memory beside the whole file.
        const QByteArray part = all.mid(pos, last ? remaining : CloudDisk::PartSize);
        QByteArray type;
        const QByteArray body =
            MultipartBody({TFormPart{"FD1", part, true, path.toUtf8(), "multipart/form-data"}}, type);
        http.ContentType = type;
        const QString query =
            last ? CloudDisk::UploadLastQuery(kUid, kUid, 2, guid) : CloudDisk::UploadPartQuery(kUid, guid);
        const THttpResult r = http.Post(WebBase + QStringLiteral("ClentForm.aspx?") + query, body);
        if (!r.Ok)
            return false;
        guid = QString::fromUtf8(r.Body);
        pos += part.size();
    }
    return true;
}

// The reply read whole, then its rest after "11" written out.
bool downloadReadAll(qint64 id, const QString &target)
{
    THttpClient http;
    http.UseCookies = true;
    const THttpResult r = http.Get(WebBase + QStringLiteral("ClentForm.aspx?") + CloudDisk::DownloadQuery(id));
    if (!r.Ok || !r.Body.startsWith("11"))
        return false;
    QFile out(target);
    // The file must open and take every byte after the two-character mark; a short write counts as
    // a failure.
    return out.open(QIODevice::WriteOnly) && out.write(r.Body.constData() + 2, r.Body.size() - 2) == r.Body.size() - 2;
}

// Runs blocking work away from the calling thread, which goes on handling events so that nothing
// depending on its event loop stands still.
template <class F> bool onThread(F work, int timeoutMs)
{
    bool ok = false;
    QThread *t = QThread::create([&] { ok = work(); });
    t->start();
    waitFor([t] { return t->isFinished(); }, timeoutMs);
    // Waits for the thread even when the timeout has passed. The lambda refers to ok and work on
    // this stack frame, so returning earlier would leave the thread with dangling references.
    t->wait();
    delete t;
    return ok;
}

void BM_Baseline_UploadReadAll(benchmark::State &st)
{
    World &w = world();
    const double mib = double(bigBytes()) / 1048576.0;
    for (auto _ : st) {
        // Made before the transfer starts, so its base is the idle heap.
        HeapWatch watch;
        QElapsedTimer t;
        t.start();
        const bool ok = onThread([&] { return uploadReadAll(w.big); }, 3600000);
        const double secs = double(t.nsecsElapsed()) / 1e9;
        // The sampler is joined before its figures are read, so they are final.
        watch.stop();
        // The benchmark is registered with manual time, so this value is what gets reported and
        // the setup of the watch stays out of it.
        st.SetIterationTime(secs);
        // Kept for BM_Upload, which reports its own rate divided by this one.
        g_upBase = mib / secs;
        st.counters["MiB_per_s"] = g_upBase;
        st.counters["heap_over_idle_MiB"] = watch.overMiB();
        st.counters["ok"] = ok;
    }
}
BENCHMARK(BM_Baseline_UploadReadAll)->Iterations(1)->UseManualTime()->Unit(benchmark::kMillisecond);

void BM_Upload(benchmark::State &st)
{
    World &w = world();
    const double mib = double(bigBytes()) / 1048576.0;
    for (auto _ : st) {
        HeapWatch watch;
        QElapsedTimer t;
        t.start();
        CloudTransfer up;
        // 255 stands for "not finished"; the handler replaces it with the transfer's final state,
        // and the wait below ends on that.
        quint8 state = 255;
        // Connected before the transfer starts, so that an early end is not missed.
        QObject::connect(&up, &CloudTransfer::Finished, [&](quint8 s, qint64, const QString &) { state = s; });
        up.StartUpload(w.big, kUid, kUid, 2);
        waitFor([&] { return state != 255; }, 3600000);
        const double secs = double(t.nsecsElapsed()) / 1e9;
        watch.stop();
        st.SetIterationTime(secs);
        st.counters["MiB_per_s"] = mib / secs;
        st.counters["x_baseline"] = g_upBase > 0 ? mib / secs / g_upBase : 0;
        st.counters["heap_over_idle_MiB"] = watch.overMiB();
        // Finishing is not enough: the final state must be the uploaded one.
        st.counters["ok"] = state == ctsUploaded;
    }
}
BENCHMARK(BM_Upload)->Iterations(1)->UseManualTime()->Unit(benchmark::kMillisecond);

void BM_Baseline_DownloadReadAll(benchmark::State &st)
{
    World &w = world();
    const double mib = double(bigBytes()) / 1048576.0;
    // The newest row is the large file sent by the upload benchmarks, so those have to run before
    // this one.
    const qint64 id = w.lastId();
    // The whole reply is taken into memory here, so the limit is raised to the file size plus 64
    // MiB, 1,088 MiB by default.
    SetHttpMaxReplyBytes(bigBytes() + (64 << 20));
    for (auto _ : st) {
        const QString target = w.dir.filePath(QStringLiteral("down-base.bin"));
        HeapWatch watch;
        QElapsedTimer t;
        t.start();
        const bool ok = onThread([&] { return downloadReadAll(id, target); }, 3600000);
        const double secs = double(t.nsecsElapsed()) / 1e9;
        watch.stop();
        st.SetIterationTime(secs);
        g_downBase = mib / secs;
        st.counters["MiB_per_s"] = g_downBase;
        st.counters["heap_over_idle_MiB"] = watch.overMiB();
        // The size on disk is compared too, so a reply that was cut short does not pass.
        st.counters["ok"] = ok && QFileInfo(target).size() == bigBytes();
        // Removed after the time has been taken, so deleting a large file is not measured.
        QFile::remove(target);
    }
}
BENCHMARK(BM_Baseline_DownloadReadAll)->Iterations(1)->UseManualTime()->Unit(benchmark::kMillisecond);

void BM_Download(benchmark::State &st)
{
    World &w = world();
    const double mib = double(bigBytes()) / 1048576.0;
    const qint64 id = w.lastId();
    for (auto _ : st) {
        const QString target = w.dir.filePath(QStringLiteral("down.bin"));
        HeapWatch watch;
        QElapsedTimer t;
        t.start();
        CloudTransfer down;
        quint8 state = 255;
        QObject::connect(&down, &CloudTransfer::Finished, [&](quint8 s, qint64, const QString &) { state = s; });
        // The content goes to the target file as it arrives, so heap_over_idle_MiB should not grow
        // with the size of the file.
        down.StartDownload(id, target);
        waitFor([&] { return state != 255; }, 3600000);
        const double secs = double(t.nsecsElapsed()) / 1e9;
        watch.stop();
        st.SetIterationTime(secs);
        st.counters["MiB_per_s"] = mib / secs;
        st.counters["x_baseline"] = g_downBase > 0 ? mib / secs / g_downBase : 0;
        st.counters["heap_over_idle_MiB"] = watch.overMiB();
        // Both the final state and the file's size have to be right.
        st.counters["ok"] = state == ctsDownloaded && QFileInfo(target).size() == bigBytes();
        QFile::remove(target);
    }
    // The uploaded copies are needed by both download benchmarks, so they are dropped only here,
    // after the second one. The benchmarks that follow start from the 5,000 rows again.
    w.dropUploads();
}
BENCHMARK(BM_Download)->Iterations(1)->UseManualTime()->Unit(benchmark::kMillisecond);

// One chosen file up, alone: what each of the 500 costs.
void BM_UploadOneChosen(benchmark::State &st)
{
    World &w = world();
    for (auto _ : st) {
        CloudTransfer up;
        quint8 state = 255;
        QObject::connect(&up, &CloudTransfer::Finished, [&](quint8 s, qint64, const QString &) { state = s; });
        up.StartUpload(w.chosen.first(), kUid, kUid, 2);
        // The wait is part of the timed loop, so the figure is the full time of one file from
        // start to finish.
        waitFor([&] { return state != 255; }, 60000);
    }
    w.dropUploads();
}
BENCHMARK(BM_UploadOneChosen)->Iterations(20)->Unit(benchmark::kMillisecond);

// ---- 500 files chosen at once ----

double g_chosenBase = 0;

void BM_Baseline_Chosen500ThreadEach(benchmark::State &st)
{
    World &w = world();
    const double mib = double(chosenBytes()) * kChosen / 1048576.0;
    for (auto _ : st) {
        TMYYunCunForm form;
        form.show();
        // Gives the new window time to settle before the heap level and the clock are started.
        waitFor([] { return false; }, 50);
        HeapWatch watch;
        QElapsedTimer t;
        t.start();
        // The rows as listed ones (no transfer of their own), each file on a thread of its own.
        QList<QThread *> threads;
        // Several threads add to these two counters at once, hence the atomics.
        std::atomic<int> done{0}, good{0};
        for (const QString &path : w.chosen) {
            form.AddGongXiangFile(kUid, kUid, 1, QString(), 0, true, QStringLiteral("2026-01-01 00:00:00"),
                                  chosenBytes(), ZkNetConst::MyNickName, path, 0);
            // The path is copied into the lambda because the loop goes on while the thread runs.
            // The counters are taken by reference and remain valid, as the threads are joined
            // further down in the same scope.
            QThread *th = QThread::create([&, path] {
                if (uploadReadAll(path))
                    ++good;
                // Counted after good, so when done reaches 500 the number of successes is final.
                ++done;
            });
            th->start();
            threads << th;
        }
        QCoreApplication::processEvents();
        form.repaint();
        // The time from the choice to the painted rows; the transfers may still be running at this
        // point.
        const double rowsMs = double(t.nsecsElapsed()) / 1e6;
        waitFor([&] { return done == kChosen; }, 3600000);
        const double secs = double(t.nsecsElapsed()) / 1e9;
        watch.stop();
        for (QThread *th : threads) {
            // done is raised inside the thread's function, so a thread can still be ending when
            // the count is full. It has to be waited for before its object is deleted.
            th->wait();
            delete th;
        }
        st.SetIterationTime(secs);
        // The rate of the 500 files together, kept for BM_Chosen500.
        g_chosenBase = mib / secs;
        st.counters["rows_ms"] = rowsMs;
        st.counters["MiB_per_s"] = g_chosenBase;
        st.counters["heap_over_idle_MiB"] = watch.overMiB();
        st.counters["threads"] = watch.threads();
        st.counters["ok"] = good == kChosen;
    }
    w.dropUploads();
}
BENCHMARK(BM_Baseline_Chosen500ThreadEach)->Iterations(1)->UseManualTime()->Unit(benchmark::kMillisecond);

void BM_Chosen500(benchmark::State &st)
{
    World &w = world();
    const double mib = double(chosenBytes()) * kChosen / 1048576.0;
    for (auto _ : st) {
        TMYYunCunForm form;
        form.show();
        waitFor([] { return false; }, 50);
        HeapWatch watch;
        QElapsedTimer t;
        t.start();
        // The rows already shown when the files are chosen. Comparing with them afterwards picks
        // out the rows that belong to the uploads.
        const QList<TYunCunFrame *> listed = form.Rows();
        form.UploadFiles(w.chosen);
        QCoreApplication::processEvents();
        form.repaint();
        const double rowsMs = double(t.nsecsElapsed()) / 1e6;
        // A row whose upload failed leaves the list.
        QList<QPointer<TYunCunFrame>> rows;
        for (TYunCunFrame *r : form.Rows())
            if (!listed.contains(r))
                rows << r;
        // A deleted row counts as no longer busy; otherwise a failed upload would keep the wait
        // going until the timeout.
        auto busy = [&rows] {
            return std::any_of(rows.begin(), rows.end(),
                               [](const QPointer<TYunCunFrame> &r) { return r && r->Busy(); });
        };
        waitFor([&] { return !busy(); }, 3600000);
        const double secs = double(t.nsecsElapsed()) / 1e9;
        watch.stop();
        int good = 0;
        // A file counts as stored when its row still exists and has a FileID. If two of the 500
        // rows were gone, good would be 498 and failed 2.
        for (const QPointer<TYunCunFrame> &r : rows)
            good += r && r->FileID != 0;
        st.SetIterationTime(secs);
        st.counters["rows_ms"] = rowsMs;
        st.counters["MiB_per_s"] = mib / secs;
        st.counters["x_baseline"] = g_chosenBase > 0 ? mib / secs / g_chosenBase : 0;
        st.counters["heap_over_idle_MiB"] = watch.overMiB();
        st.counters["threads"] = watch.threads();
        st.counters["failed"] = kChosen - good;
        st.counters["ok"] = good == kChosen;
    }
    w.dropUploads();
}
BENCHMARK(BM_Chosen500)->Iterations(1)->UseManualTime()->Unit(benchmark::kMillisecond);

// 500 listed rows made and shown, no transfer: what the rows alone cost.
void BM_Rows500(benchmark::State &st)
{
    World &w = world();
    for (auto _ : st) {
        st.PauseTiming();
        auto form = std::make_unique<TMYYunCunForm>();
        form->show();
        // Runs the event loop with the clock paused, so showing the empty window is not charged to
        // the rows.
        waitFor([] { return false; }, 20);
        st.ResumeTiming();
        // With argument 1 the list is hidden while the rows go in and shown once afterwards; with
        // 0 it stays visible throughout. The two results show what visibility costs during the
        // filling.
        if (st.range(0))
            form->ListBox->hide();
        for (const QString &path : w.chosen)
            form->AddGongXiangFile(kUid, kUid, 1, QString(), 0, true, QStringLiteral("2026-01-01 00:00:00"),
                                   chosenBytes(), ZkNetConst::MyNickName, path, 1);
        if (st.range(0))
            form->ListBox->show();
        // Runs the layout that the new rows asked for, so the timed part ends with rows that are
        // placed and painted.
        QCoreApplication::processEvents();
        form->repaint();
        st.PauseTiming();
        // Deleting the form and its 500 rows is left out of the time.
        form.reset();
        st.ResumeTiming();
    }
}
BENCHMARK(BM_Rows500)->Arg(0)->Arg(1)->Iterations(3)->Unit(benchmark::kMillisecond);

// ---- suggestions ----

// Each keystroke of "报表12" then back to "报": the list that follows each one.
void BM_SuggestPerKeystroke(benchmark::State &st)
{
    world();
    TMYYunCunForm form;
    form.show();
    // The window is on screen before the first key, as for a user (its first paint is no keystroke's).
    waitFor([] { return false; }, 50);
    // Seven texts in a row, growing to 报表12 and shrinking again, so the list is both narrowed and
    // widened in one iteration.
    const QStringList keys = {QStringLiteral("报"),     QStringLiteral("报表"),  QStringLiteral("报表1"),
                              QStringLiteral("报表12"), QStringLiteral("报表1"), QStringLiteral("报表"),
                              QStringLiteral("报")};
    double worst = 0;
    qint64 n = 0;
    int shown = 0;
    for (auto _ : st) {
        for (const QString &k : keys) {
            QElapsedTimer t;
            t.start();
            // setText sends textChanged before it returns, so the clock covers the work the window
            // does directly in answer to the key.
            form.EditSearch->setText(k);
            // The slowest key over all iterations is kept, since the goal is a limit for a single
            // key and not a mean.
            worst = std::max(worst, double(t.nsecsElapsed()) / 1e6);
            ++n;
        }
        // Read after the last key, so it is the length of the list for 报.
        shown = form.ListSuggest->count();
    }
    st.counters["keystrokes"] = double(n);
    st.counters["worst_ms"] = worst;
    st.counters["shown"] = shown;
}
BENCHMARK(BM_SuggestPerKeystroke)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char **argv)
{
    // A platform chosen by the user is kept. It has to be set before QApplication, which reads it
    // on creation.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    // the program's folder outlives the application object, which saves its log there last
    QTemporaryDir programDir;
    ProgramDir::setRoot(programDir.path());
    QApplication app(argc, argv);
    // Builds the servers, the rows and the files before the benchmark library starts. Without a
    // login there is nothing to measure, so the program ends with 1.
    if (!world().ready) {
        fprintf(stderr, "stand-in not ready\n");
        return 1;
    }
    // DISK_BENCH_PLAN=1: the SQLite text of the page query and its plan, beside the baseline's.
    if (!qEnvironmentVariableIsEmpty("DISK_BENCH_PLAN"))
        world().servers->central().withEngine([](tsql::Engine &e) {
            // The same page query as BM_DiskPage runs for page 625, turned into SQLite text but
            // not run.
            const QString native = e.translate(CloudDisk::DiskPageSql(kUid, 625, QString()));
            // The baseline's text with its values written in: offset 4992 is (625 - 1) * 8.
            const QString base =
                QStringLiteral("SELECT ID,UID,dbo_getncfrommid(MID,UID) NC,SHowFName,MKRQ,FSize,DownNum,"
                               "ACap FROM MSGFile WHERE FLX='YUNCUN' AND DID=10001 ORDER BY MKRQ DESC "
                               "LIMIT 8 OFFSET 4992");
            for (const QString &sql : {native, base}) {
                printf("%s\n", qPrintable(sql));
                // EXPLAIN QUERY PLAN describes how SQLite would run the statement and does not run
                // it; the fourth column, index 3, holds the readable description.
                const tsql::ExecResult r = e.execNative(QStringLiteral("EXPLAIN QUERY PLAN ") + sql);
                if (r.ok && !r.sets.isEmpty())
                    for (const QVariantList &row : r.sets.first().rows)
                        printf("  %s\n", qPrintable(row.value(3).toString()));
            }
        });
    // Notices after a transfer would wait for a click.
    CloudRows::ShowDiskProc() = [] {};
    // Comes after QApplication, which has taken its own options out of argv by then.
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    theWorld.reset();
    return 0;
}
