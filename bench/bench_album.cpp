// The personal album against the in-process stand-ins: 500 photos (56 pages of 9). Every page
// from the first to the last and back with every thumbnail in (ms per page), and the tiles laid
// out again between four and five a row (ms per relayout), with the heap the window holds after
// the walk; beside the obvious way in the same run: new QWidget tiles per page in row widgets,
// each thumbnail fetched on the user-interface thread, decoded there and set with
// QLabel::setPixmap. "page_query_ms" is the time in the page change itself (ours: taking the page
// read ahead, or waiting for it; the obvious way: its SQL request); the rest of "ms_per_page" is
// the thumbnails'. Both ways sit in the same window (the form's caption bar, head, bar and page
// navigator, the same size, so the same tile area and backing store): "heap_MB" is all the
// window holds after the walk, built and walked, "walk_MB" what the walk adds to the window
// showing its first page with its thumbnails. The heap is all malloc holds, mapped blocks
// included (a backing store may come either way). The stand-in runs in this process: its work
// on every request counts in the times.
#include <QLayout>

#include "albumfixture.h"
#include "albumlogic.h"
#include "albumtiles.h"
#include "anypageframe.h"
#include "centralserver.h"
#include "gerenxcform.h"
#include "myunit.h"
#include "photoroutines.h"
#include "thumbloader.h"
#include "tppanel.h"
#include "zkweb.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScrollArea>
#include <QVBoxLayout>
#include <benchmark/benchmark.h>
#include <malloc.h>

namespace {
constexpr int kPhotos = 500;
constexpr int kRelayouts = 40;

size_t heapInUse()
{
    const struct mallinfo2 m = mallinfo2();
    return m.uordblks + m.hblkhd;
}

struct AlbumWorld {
    AlbumFixture f;
    bool ok = false;
    AlbumWorld()
    {
        // Distinct thumbnails, so no decoder shortcut.
        QList<QByteArray> pics;
        for (int i = 0; i < 16; ++i)
            pics << AlbumFixture::jpegBytes(180, 120, QColor::fromHsv(i * 22, 180, 200));
        f.seedPhotos(kPhotos, 20001, 20001);
        f.servers->central().withEngine([&](tsql::Engine &e) {
            e.execNative(QStringLiteral("BEGIN"));
            for (int i = 1; i <= kPhotos; ++i)
                e.execNative(QStringLiteral("UPDATE MSGPhotoPics SET MinPic=?1 WHERE ID=?2"), {pics[i % 16], i});
            e.execNative(QStringLiteral("COMMIT"));
        });
        ok = f.asUser(20001);
        // The stand-in keeps its connections for clients' statements: had before either side
        // measures, so neither counts the server's memory as the window's.
        TMyXML doc;
        ok = ok && SeleSQLToDoc(doc, Album::PersonalPageSql(20001, 0));
        // Its database cache likewise: every thumbnail read once, so the side measured first does
        // not pay for the server's page cache filling up.
        for (int i = 1; ok && i <= kPhotos; ++i)
            ok = !DownloadPhotoBytes(QStringLiteral("XC"), QStringLiteral("Min"), i).isEmpty();
    }
};

AlbumWorld &world()
{
    static AlbumWorld *w = new AlbumWorld; // kept to the end: the stand-ins outlive every run
    return *w;
}

void pump(int ms = 0)
{
    QCoreApplication::processEvents(QEventLoop::AllEvents, ms);
}

QList<qint64> walk(qint64 pages)
{
    QList<qint64> order;
    for (qint64 p = 0; p < pages; ++p)
        order << p;
    for (qint64 p = pages - 2; p >= 0; --p)
        order << p;
    return order;
}

// The obvious way: a row widget per row, a new QWidget tile per photo with a QLabel thumbnail
// and the bar's labels, the thumbnail fetched and decoded on this thread.
QWidget *baseTile(const TMyXML &doc, int row)
{
    auto *tile = new QWidget;
    tile->setFixedSize(188, 128);
    auto *img = new QLabel(tile);
    img->setGeometry(4, 4, 180, 120);
    auto *bar = new QWidget(tile);
    bar->setGeometry(4, 99, 180, 25);
    for (const char *t : {"赞", "评论", "转载", "举报", "删除"})
        new QLabel(QString::fromUtf8(t), bar);
    bar->hide();
    QImage pic;
    pic.loadFromData(DownloadPhotoBytes(QStringLiteral("XC"), QStringLiteral("Min"),
                                        doc.GetStr(row, QStringLiteral("ID"), {}).toLongLong()),
                     "JPG");
    img->setPixmap(QPixmap::fromImage(pic));
    return tile;
}

// The same window as ours around it: the form's caption bar, the head, the bar and the page navigator.
struct BaseAlbum {
    TMyForm form;
    QScrollArea *area = new QScrollArea;
    QWidget *box = new QWidget;
    QVBoxLayout *rows = new QVBoxLayout(box);
    QList<QWidget *> tiles;
    QList<QWidget *> rowWidgets;
    double queryMs = 0;
    BaseAlbum()
    {
        form.resize(820, 600);
        auto *lay = new QVBoxLayout(&form);
        lay->setContentsMargins(6, 34, 6, 6);
        auto *head = new QHBoxLayout;
        auto *icon = new TTPPanel(&form);
        icon->SetWidth(60);
        head->addWidget(icon);
        auto *texts = new QVBoxLayout;
        texts->addWidget(new QLabel(QStringLiteral("小王(20001)"), &form));
        texts->addWidget(new QLabel(&form));
        head->addLayout(texts, 1);
        lay->addLayout(head);
        auto *bar = new QHBoxLayout;
        bar->addWidget(new QPushButton(QStringLiteral("上传照片"), &form));
        bar->addWidget(new QPushButton(QStringLiteral("刷新"), &form));
        bar->addWidget(new QLineEdit(&form), 1);
        bar->addWidget(new QLabel(Album::CountText(kPhotos), &form));
        lay->addLayout(bar);
        area->setParent(&form);
        area->setWidgetResizable(true);
        area->setWidget(box);
        rows->addStretch(1);
        lay->addWidget(area, 1);
        auto *pager = new QHBoxLayout;
        auto *pages = new TAnyPageFrame(&form);
        pages->setFixedSize(pages->size());
        pages->SetPageCount(Album::PageCountOf(kPhotos));
        pager->addStretch(1);
        pager->addWidget(pages);
        pager->addStretch(1);
        lay->addLayout(pager);
    }
    int perRow() const { return Album::TilesPerRow(area->width(), 188); }
    QWidget *rowAt(int r)
    {
        while (rowWidgets.size() <= r) {
            auto *w = new QWidget(box);
            new QHBoxLayout(w);
            w->layout()->setAlignment(Qt::AlignLeft);
            rows->insertWidget(rows->count() - 1, w);
            rowWidgets << w;
        }
        return rowWidgets[r];
    }
    void place()
    {
        for (int n = 0; n < tiles.size(); ++n)
            static_cast<QHBoxLayout *>(rowAt(n / perRow())->layout())->addWidget(tiles[n]);
    }
    void load(qint64 page)
    {
        qDeleteAll(tiles);
        tiles.clear();
        qDeleteAll(rowWidgets);
        rowWidgets.clear();
        TMyXML doc;
        QElapsedTimer q;
        q.start();
        const bool ok = SeleSQLToDoc(doc, Album::PersonalPageSql(20001, page));
        queryMs += q.nsecsElapsed() / 1e6;
        if (!ok)
            return;
        for (int i = 0; i < doc.RecordCount(); ++i)
            tiles << baseTile(doc, i);
        place();
    }
};

// What a process pays once, whichever window comes first (fonts and glyphs, the style, the
// picture decoder, the album loader's workers): had before either side measures.
void warmUp()
{
    static bool done = false;
    if (std::exchange(done, true))
        return;
    TGeRenXCForm *form = OpenPersonalAlbum(20001, QStringLiteral("小王"), QString(), QImage());
    for (qint64 page : {0, 1, 0}) {
        form->LoadPage(page);
        const QList<TXcMLFrame *> tiles = form->Tiles();
        while (!std::all_of(tiles.begin(), tiles.end(), [](TXcMLFrame *x) { return !x->Image1->Picture().isNull(); }))
            pump(1);
    }
    form->close();
    delete form;
    auto *base = new BaseAlbum;
    base->form.show();
    for (qint64 page : {0, 1, 0})
        base->load(page);
    pump();
    delete base;
    pump();
}

void BM_AlbumOurs(benchmark::State &state)
{
    AlbumWorld &w = world();
    if (!w.ok)
        return state.SkipWithError("stand-in not ready");
    warmUp();
    for (auto _ : state) {
        AlbumThumbLoader().ClearCache();
        const size_t heap0 = heapInUse();
        TGeRenXCForm *form = OpenPersonalAlbum(20001, QStringLiteral("小王"), QString(), QImage());
        form->resize(form->width() - form->ScrollBox3->width() + 18 + 4 * form->TileWidth + 20, 600);
        pump();
        const auto thumbsIn = [form] {
            const QList<TXcMLFrame *> tiles = form->Tiles();
            return std::all_of(tiles.begin(), tiles.end(),
                               [](TXcMLFrame *x) { return !x->Image1->Picture().isNull(); });
        };
        while (!thumbsIn())
            pump(1);
        // Measured with no request under way (the obvious way has none when it is measured).
        const auto settle = [form] {
            while (AlbumThumbLoader().InFlight() || AlbumThumbLoader().Waiting() || form->PageAhead.Active())
                pump(1);
            pump();
        };
        settle();
        const size_t heapOpen = heapInUse();
        state.counters["area_w"] = form->ScrollBox3->width();
        state.counters["area_h"] = form->ScrollBox3->height();
        const QList<qint64> order = walk(form->PageCount);
        QElapsedTimer t;
        t.start();
        double worst = 0, loadMs = 0;
        for (qint64 page : order) {
            QElapsedTimer p;
            p.start();
            QElapsedTimer q;
            q.start();
            form->LoadPage(page);
            loadMs += q.nsecsElapsed() / 1e6;
            while (!thumbsIn())
                pump(1);
            worst = std::max(worst, p.nsecsElapsed() / 1e6);
        }
        const double pagesMs = t.nsecsElapsed() / 1e6;
        settle();
        const size_t heap1 = heapInUse();
        QElapsedTimer r;
        r.start();
        const int narrow = form->width();
        for (int i = 0; i < kRelayouts; ++i) {
            form->resize(i % 2 ? narrow : narrow + form->TileWidth, 600);
            pump();
        }
        const double relayoutMs = r.nsecsElapsed() / 1e6;
        state.counters["pages"] = double(order.size());
        state.counters["ms_per_page"] = pagesMs / order.size();
        state.counters["worst_page_ms"] = worst;
        state.counters["ms_per_relayout"] = relayoutMs / kRelayouts;
        state.counters["heap_MB"] = (double(heap1) - double(heap0)) / 1e6;
        state.counters["walk_MB"] = (double(heap1) - double(heapOpen)) / 1e6;
        state.counters["page_query_ms"] = loadMs / order.size();
        // Of the heap: what the thumbnail cache keeps for going back.
        state.counters["cache_MB"] = AlbumThumbLoader().CachedKiB() * 1024.0 / 1e6;
        form->close();
        delete form;
        pump();
    }
}

void BM_AlbumBaseline(benchmark::State &state)
{
    AlbumWorld &w = world();
    if (!w.ok)
        return state.SkipWithError("stand-in not ready");
    warmUp();
    for (auto _ : state) {
        const size_t heap0 = heapInUse();
        auto *base = new BaseAlbum;
        base->form.show();
        pump();
        base->form.resize(base->form.width() - base->area->width() + 18 + 4 * 188 + 20, 600);
        pump();
        base->load(0);
        pump();
        const size_t heapOpen = heapInUse();
        state.counters["area_w"] = base->area->width();
        state.counters["area_h"] = base->area->height();
        const qint64 pages = Album::PageCountOf(kPhotos);
        const QList<qint64> order = walk(pages);
        QElapsedTimer t;
        t.start();
        double worst = 0;
        for (qint64 page : order) {
            QElapsedTimer p;
            p.start();
            base->load(page);
            pump();
            worst = std::max(worst, p.nsecsElapsed() / 1e6);
        }
        const double pagesMs = t.nsecsElapsed() / 1e6;
        const size_t heap1 = heapInUse();
        QElapsedTimer r;
        r.start();
        const int narrow = base->form.width();
        for (int i = 0; i < kRelayouts; ++i) {
            base->form.resize(i % 2 ? narrow : narrow + 188, 600);
            base->place();
            pump();
        }
        const double relayoutMs = r.nsecsElapsed() / 1e6;
        state.counters["pages"] = double(order.size());
        state.counters["ms_per_page"] = pagesMs / order.size();
        state.counters["worst_page_ms"] = worst;
        state.counters["ms_per_relayout"] = relayoutMs / kRelayouts;
        state.counters["heap_MB"] = (double(heap1) - double(heap0)) / 1e6;
        state.counters["walk_MB"] = (double(heap1) - double(heapOpen)) / 1e6;
        state.counters["page_query_ms"] = base->queryMs / order.size();
        delete base;
        pump();
    }
}

// The page walk's statements run by the stand-in alone, as it runs a client's (its kept
// connection and the caller's view of the photos included), without the request around them:
// the stand-in's engine's part of "page_query_ms".
void BM_AlbumPageEngineOnly(benchmark::State &state)
{
    AlbumWorld &w = world();
    if (!w.ok)
        return state.SkipWithError("stand-in not ready");
    CentralServer &central = w.f.servers->central();
    const qint64 pages = (kPhotos + Album::PhotosPerPage - 1) / Album::PhotosPerPage;
    for (auto _ : state) {
        const QList<qint64> order = walk(pages);
        QElapsedTimer t;
        t.start();
        int rows = 0;
        for (qint64 page : order) {
            const tsql::ExecResult r = central.runClientSql(Album::PersonalPageSql(20001, page), 20001);
            rows += r.ok && !r.sets.isEmpty() ? int(r.sets.first().rows.size()) : 0;
        }
        state.counters["pages"] = double(order.size());
        state.counters["rows"] = rows;
        state.counters["page_query_ms"] = t.nsecsElapsed() / 1e6 / order.size();
    }
}

// ---- The photo viewer's comment thread (500 lines, scrolled through): built with the viewers.
} // namespace

BENCHMARK(BM_AlbumOurs)->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK(BM_AlbumBaseline)->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK(BM_AlbumPageEngineOnly)->Unit(benchmark::kMillisecond)->Iterations(1)->Repetitions(3);

int main(int argc, char **argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
