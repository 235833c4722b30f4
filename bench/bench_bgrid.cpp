// Sorting 100,000 rows by a numeric and by a text column, and the pinyin "contains" filter, beside
// QSortFilterProxyModel on the same data in the same run.
#include "gridfilter.h"
#include "gridsort.h"
#include "pinyincode.h"
#include "stringexgrid.h"

#include <QApplication>
#include <QSortFilterProxyModel>
#include <QStandardItemModel>
#include <benchmark/benchmark.h>

namespace {
constexpr int kRows = 100000;
const QStringList kNames = {"中国银行", "苹果", "华为手机", "矿泉水", "面包", "牛奶", "Apple", "大米"};

QString numText(int r)
{
    return QString::number(((r * 7919) % 100003) * 0.25);
}
QString nameText(int r)
{
    return kNames[(r * 31) % kNames.size()] + QString::number((r * 13) % 997);
}

void fillGrid(TStringExGrid &g)
{
    g.SetColCount(3);
    g.SetRowCount(kRows + 1);
    g.Column(1)->SetDataTypePro(dpQuantity);
    g.Column(1)->SetCaption(QStringLiteral("数量"));
    g.Column(2)->SetCaption(QStringLiteral("名称"));
    for (int r = 1; r <= kRows; ++r) {
        g.SetCells(1, r, numText(r));
        g.SetCells(2, r, nameText(r));
    }
}

void fillModel(QStandardItemModel &m)
{
    m.setRowCount(kRows);
    m.setColumnCount(2);
    for (int r = 0; r < kRows; ++r) {
        m.setItem(r, 0, new QStandardItem(numText(r + 1)));
        m.item(r, 0)->setData(numText(r + 1).toDouble(), Qt::UserRole);
        m.setItem(r, 1, new QStandardItem(nameText(r + 1)));
    }
}

void BM_GridSortNumeric(benchmark::State &st)
{
    TStringExGrid g;
    fillGrid(g);
    TSortOptions opt;
    for (auto _ : st) {
        opt.SortDirection = opt.SortDirection == sdAscending ? sdDescending : sdAscending;
        GridSort::sort(g, opt, 1);
    }
}
void BM_GridSortText(benchmark::State &st)
{
    TStringExGrid g;
    fillGrid(g);
    TSortOptions opt;
    for (auto _ : st) {
        opt.SortDirection = opt.SortDirection == sdAscending ? sdDescending : sdAscending;
        GridSort::sort(g, opt, 2);
    }
}
void BM_ProxySortNumeric(benchmark::State &st)
{
    QStandardItemModel m;
    fillModel(m);
    QSortFilterProxyModel p;
    p.setSourceModel(&m);
    p.setSortRole(Qt::UserRole);
    Qt::SortOrder o = Qt::AscendingOrder;
    for (auto _ : st) {
        o = o == Qt::AscendingOrder ? Qt::DescendingOrder : Qt::AscendingOrder;
        p.sort(0, o);
    }
}
void BM_ProxySortText(benchmark::State &st)
{
    QStandardItemModel m;
    fillModel(m);
    QSortFilterProxyModel p;
    p.setSourceModel(&m);
    Qt::SortOrder o = Qt::AscendingOrder;
    for (auto _ : st) {
        o = o == Qt::AscendingOrder ? Qt::DescendingOrder : Qt::AscendingOrder;
        p.sort(1, o);
    }
}

// The proxy tests every column with the same "包含" match as the grid's search over all columns.
class PinyinProxy : public QSortFilterProxyModel
{
public:
    QString typed;
    void refresh() { invalidateFilter(); }

protected:
    bool filterAcceptsRow(int r, const QModelIndex &parent) const override
    {
        for (int c = 0; c < sourceModel()->columnCount(); ++c)
            if (GridFilter::FilterMatch(dpString, QStringLiteral("包含"),
                                        sourceModel()->index(r, c, parent).data().toString(), typed))
                return true;
        return false;
    }
};

// The grid's own search (every column, "或者"): rows shared back from the snapshot, which keeps the
// keys of each row from one run to the next.
void BM_GridPinyinFilter(benchmark::State &st)
{
    TStringExGrid g;
    fillGrid(g);
    g.Filter(true, QStringLiteral("ZG")); // the snapshot and its keys, made once
    for (auto _ : st) {
        g.Filter(true, QStringLiteral("ZG"));
        benchmark::DoNotOptimize(g.Store().rowData(1));
    }
    st.counters["kept"] = double(g.FilterSnapshot() ? g.FilterSnapshot()->Shown.size() : 0);
}
// The same with the keys made afresh every time (the first search after a snapshot).
void BM_GridPinyinFilterCold(benchmark::State &st)
{
    TStringExGrid g;
    fillGrid(g);
    for (auto _ : st) {
        g.Filter(true, QString()); // back to all rows, snapshot dropped
        g.Filter(true, QStringLiteral("ZG"));
    }
}
void BM_ProxyPinyinFilter(benchmark::State &st)
{
    QStandardItemModel m;
    fillModel(m);
    PinyinProxy p;
    p.setSourceModel(&m);
    p.typed = QStringLiteral("ZG");
    for (auto _ : st) {
        p.refresh();
        benchmark::DoNotOptimize(p.rowCount());
    }
    st.counters["kept"] = double(p.rowCount());
}
} // namespace

BENCHMARK(BM_GridSortNumeric)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ProxySortNumeric)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_GridSortText)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ProxySortText)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_GridPinyinFilter)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_GridPinyinFilterCold)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ProxyPinyinFilter)->Unit(benchmark::kMillisecond);

int main(int argc, char **argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    return 0;
}
