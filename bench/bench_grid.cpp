// The editable grid against QStandardItemModel + QTableView on the same data in the same run:
// filling 100,000 rows x 20 columns, scrolling one page with a repaint, and memory per cell.
// Page scrolls are also compared by instruction count, which a loaded machine does not change:
//   valgrind --tool=callgrind --collect-atstart=no '--toggle-collect=QWidget::render(QPaintDevice*'
//     '--toggle-collect=TCustomExGrid::SetTopRow*' '--toggle-collect=QAbstractSlider::setValue*'
//     bench_grid --benchmark_filter=BM_PageScroll_Grid   (and BM_PageScroll_StandardModel)
// and fills the same way with '--toggle-collect=(anonymous namespace)::fillGrid*' (fillModel*,
// QTableView::setModel*): their times swing with the page faults of fresh memory on a busy machine.
#include "stringexgrid.h"

#include <QApplication>
#include <QHeaderView>
#include <QScrollBar>
#include <QStandardItemModel>
#include <QTableView>
#include <benchmark/benchmark.h>
#include <malloc.h>

namespace {
constexpr int kRows = 100000;
constexpr int kCols = 20;

size_t heapInUse()
{
    return mallinfo2().uordblks;
}

QString cellText(int r, int c)
{
    // Typical document-line texts: codes, names, numbers.
    switch (c % 4) {
    case 0:
        return QString::number(r * 7 + c);
    case 1:
        return QStringLiteral("商品%1").arg(r % 997);
    case 2:
        return QString::number((r % 113) * 1.25);
    default:
        return QStringLiteral("SP%1").arg(r, 6, 10, QLatin1Char('0'));
    }
}

// The texts are made once, before any timing: making them costs the same on both sides and is
// not the containers' work, so the fill figures compare storing them only.
const std::vector<QString> &texts()
{
    static const std::vector<QString> t = [] {
        std::vector<QString> v;
        v.reserve(size_t(kRows) * kCols);
        for (int r = 1; r <= kRows; ++r)
            for (int c = 1; c <= kCols; ++c)
                v.push_back(cellText(r, c));
        return v;
    }();
    return t;
}

const QString &text(int r, int c)
{
    return texts()[size_t(r - 1) * kCols + size_t(c - 1)];
}

void fillGrid(TStringExGrid &g)
{
    for (int r = 1; r <= kRows; ++r)
        for (int c = 1; c <= kCols; ++c)
            g.SetCells(c, r, text(r, c));
}

std::unique_ptr<TStringExGrid> makeGrid()
{
    auto g = std::make_unique<TStringExGrid>();
    g->SetColCount(kCols + 1);
    g->SetRowCount(kRows + 1);
    g->resize(1200, 700);
    g->show();
    return g;
}

void fillModel(QStandardItemModel &m)
{
    for (int r = 0; r < kRows; ++r)
        for (int c = 0; c < kCols; ++c)
            m.setItem(r, c, new QStandardItem(text(r + 1, c + 1)));
}

// The baseline gets its fastest path: the model is filled before the view is attached (filling
// through an attached, shown view is far slower still). Its sections match the grid's cells plus
// their grid line (64 x 18 and 1), its headers the grid's fixed column and header row, so both
// show the same cells in the same window.
struct Baseline {
    QStandardItemModel model{kRows, kCols};
    QTableView view;
    Baseline()
    {
        view.resize(1200, 700);
        QHeaderView *h = view.horizontalHeader(), *v = view.verticalHeader();
        h->setMinimumSectionSize(1);
        v->setMinimumSectionSize(1);
        h->setDefaultSectionSize(64 + 1);
        v->setDefaultSectionSize(18 + 1);
        h->setFixedHeight(18 + 1);
        v->setFixedWidth(64 + 1);
        view.show();
    }
    void attach() { view.setModel(&model); }
    int visibleCells()
    {
        const QRect vp = view.viewport()->rect();
        const int rows = view.rowAt(vp.bottom()) - view.rowAt(0) + 1;
        const int cols = view.columnAt(vp.right()) - view.columnAt(0) + 1;
        return rows * cols;
    }
};

void BM_Fill_Grid(benchmark::State &st)
{
    double bytesPerCell = 0;
    for (auto _ : st) {
        st.PauseTiming();
        const size_t before = heapInUse();
        auto g = makeGrid();
        st.ResumeTiming();
        fillGrid(*g);
        st.PauseTiming();
        bytesPerCell = double(heapInUse() - before) / (double(kRows) * kCols);
        g.reset();
        st.ResumeTiming();
    }
    st.counters["bytes_per_cell"] = bytesPerCell;
}

void BM_Fill_StandardModel(benchmark::State &st)
{
    double bytesPerCell = 0;
    for (auto _ : st) {
        st.PauseTiming();
        const size_t before = heapInUse();
        auto b = std::make_unique<Baseline>();
        st.ResumeTiming();
        fillModel(b->model);
        b->attach();
        st.PauseTiming();
        bytesPerCell = double(heapInUse() - before) / (double(kRows) * kCols);
        b.reset();
        st.ResumeTiming();
    }
    st.counters["bytes_per_cell"] = bytesPerCell;
}

// Both sides render the whole widget (frame, header, cells, scroll bars) into the same picture,
// which paints every visible cell, as a page scroll does on screen.
void BM_PageScroll_Grid(benchmark::State &st)
{
    auto g = makeGrid();
    fillGrid(*g);
    QImage img(g->size(), QImage::Format_ARGB32_Premultiplied);
    g->render(&img);
    for (auto _ : st) {
        const int page = std::max(1, g->VisibleRowCount());
        int top = g->TopRow() + page;
        if (top > kRows - page)
            top = 1;
        g->SetTopRow(top);
        g->render(&img);
    }
    st.counters["rows_per_page"] = g->VisibleRowCount();
    // Cells painted, the partly visible last row and column included.
    const TGridDrawInfo di = g->CalcDrawInfo();
    st.counters["cells"] = double(gridAxisCoord(di.Vert, di.Vert.GridBoundary - 1) - g->TopRow() + 1) *
                           double(gridAxisCoord(di.Horz, di.Horz.GridBoundary - 1) - g->LeftCol() + 1);
}

void BM_PageScroll_StandardModel(benchmark::State &st)
{
    Baseline b;
    fillModel(b.model);
    b.attach();
    QImage img(b.view.size(), QImage::Format_ARGB32_Premultiplied);
    b.view.render(&img);
    QScrollBar *bar = b.view.verticalScrollBar();
    for (auto _ : st) {
        int v = bar->value() + bar->pageStep();
        if (v > bar->maximum() - bar->pageStep())
            v = 0;
        bar->setValue(v);
        b.view.render(&img);
    }
    st.counters["rows_per_page"] = bar->pageStep();
    st.counters["cells"] = b.visibleCells();
}
} // namespace

BENCHMARK(BM_Fill_Grid)->Unit(benchmark::kMillisecond)->Iterations(2);
BENCHMARK(BM_Fill_StandardModel)->Unit(benchmark::kMillisecond)->Iterations(2);
BENCHMARK(BM_PageScroll_Grid)->Unit(benchmark::kMicrosecond)->Iterations(200);
BENCHMARK(BM_PageScroll_StandardModel)->Unit(benchmark::kMicrosecond)->Iterations(200);

int main(int argc, char **argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    texts();
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
