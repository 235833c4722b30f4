// A document list of 20,000 sealed DANJU rows x 15 fields: seal check, parse, fill by element name
// and the Enabled-weighted footer sums, as the list tab does it (TradeSteps::FillDocumentList),
// beside QDomDocument + QStandardItemModel with a name->column hash on the same bytes. The last
// lines print the time and heap ratios of the two in this run.
#include "gbk.h"
#include "myxml.h"
#include "pubfununit.h"
#include "qorexgrid.h"
#include "tradesteps.h"

#include <QApplication>
#include <QDomDocument>
#include <QElapsedTimer>
#include <QHash>
#include <QStandardItemModel>
#include <benchmark/benchmark.h>
#include <malloc.h>

#include <algorithm>
#include <cstdio>
#include <memory>

namespace {
// Both fills report success only when they end with exactly this many rows. The five-digit serial
// in DJID holds every row number up to 19999.
constexpr int kRows = 20000;

// Bytes malloc currently has handed out. Subtracting two readings gives what a fill left alive, as
// temporaries freed in between cancel out.
size_t heapInUse()
{
    return mallinfo2().uordblks;
}

// Built once, on the first call, then shared, so both fills read identical bytes.
const QByteArray &sealedReply()
{
    static const QByteArray reply = [] {
        QString s = QStringLiteral("<?xml version=\"1.0\" encoding=\"gb2312\"?>\r\n<root>");
        s.reserve(8 * 1024 * 1024);
        for (int r = 0; r < kRows; ++r) {
            // The day cycles through 01 to 28: row 0 gives 20241201, row 27 gives 20241228 and row
            // 28 starts again at 20241201, with DJID DH2024120100028.
            s += QStringLiteral("<REC><RQA>202412%1</RQA>").arg(r % 28 + 1, 2, 10, QLatin1Char('0'));
            s += QStringLiteral("<DJID>DH202412%1%2</DJID>")
                     .arg(r % 28 + 1, 2, 10, QLatin1Char('0'))
                     .arg(r, 5, 10, QLatin1Char('0'));
            s += QStringLiteral("<RYA>深圳数码批发%1</RYA>").arg(r % 50);
            s += QStringLiteral("<JE>%1.50</JE><DHJE>%2.25</DHJE><JEF>%3</JEF>")
                     .arg(r % 9000)
                     .arg(r % 8000)
                     .arg(r % 500);
            s += QStringLiteral("<DDBH>%1</DDBH>").arg(r % 3 ? QStringLiteral("执行中") : QStringLiteral("已完成"));
            s += QStringLiteral("<RYB>张三</RYB><ZY>从【深圳数码批发】预订了【蓝牙耳机】等货品</ZY>");
            s += QStringLiteral("<ZDZK>100</ZDZK><JEZK>0</JEZK><JSZH>1</JSZH>");
            // Enabled is 0 on every row divisible by 17 (0, 17, 34 and so on, 1177 rows), which
            // gives the weighted sums and the HC text both cases to handle.
            s += QStringLiteral("<Enabled>%1</Enabled><RYAID>%2</RYAID><RYBID>3</RYBID></REC>")
                     .arg(r % 17 ? 1 : 0)
                     .arg(r % 50 + 1);
        }
        s += QStringLiteral("</root>");
        // Encoding comes first because the seal is put on the GBK bytes, not on the QString.
        return AddCrcPrefix(Gbk::encode(s));
    }();
    return reply;
}

const QString kSums = QStringLiteral("JE,JEF");

std::unique_ptr<TQorExGrid> listGrid()
{
    auto g = std::make_unique<TQorExGrid>();
    // Names, headings, widths and flags are parallel lists of ten, so a new column needs an entry
    // in each at the same position.
    g->SetupColumns({"HH", "RQA", "DJID", "RYA", "JE", "JEF", "ZY", "DDBH", "HC", "MX"},
                    {QStringLiteral("行号"), QStringLiteral("单据日期"), QStringLiteral("单据编号"),
                     QStringLiteral("供应商名称"), QStringLiteral("金额"), QStringLiteral("订金"),
                     QStringLiteral("摘要"), QStringLiteral("订单状态"), QStringLiteral("红冲"),
                     QStringLiteral("单据")},
                    {48, 80, 120, 120, 80, 80, 120, 80, 50, 50}, {1, 1, 1, 1, 1, 1, 1, 1, 1, 1}, {});
    TradeSteps::SetupListGrid(g.get(), {"ZDZK", "DHJE", "JSZH", "Enabled", "RYAID", "RYB", "RYBID", "JEZK"});
    return g;
}

// The list tab's way: one reply document, the grid filled by name, rows decorated, product sums.
bool fillGrid(TQorExGrid &G)
{
    TCrcDec dec;
    CheckCrcPrefix(sealedReply(), dec);
    TMyXML x;
    // The seal result is tested first; a nonzero Flag ends the fill before any parsing.
    if (dec.Flag != 0 || !x.LoadXmlGbk(dec.Text))
        return false;
    TradeSteps::FillDocumentList(&G, x, kSums, [&G](int r) { TradeSteps::DecorateRow(&G, r); });
    return G.LineCount == kRows;
}

// The baseline: QDom on the decoded text, a standard model, columns found through a name hash.
bool fillModel(QStandardItemModel &M, double &SumJE, double &SumJEF)
{
    TCrcDec dec;
    CheckCrcPrefix(sealedReply(), dec);
    QDomDocument doc;
    // The text is decoded here, inside the timed fill, so the baseline pays for GBK conversion
    // too.
    if (dec.Flag != 0 || !doc.setContent(Gbk::decode(dec.Text)))
        return false;
    // The position in this list is the model column: JE is 3, HC is 7, Enabled is 12. HC and MX
    // have no element in the reply and are set after each row's fields.
    static const QStringList cols = {"RQA",  "DJID", "RYA",  "JE",      "JEF",   "ZY",  "DDBH",  "HC",  "MX",
                                     "ZDZK", "DHJE", "JSZH", "Enabled", "RYAID", "RYB", "RYBID", "JEZK"};
    QHash<QString, int> at;
    for (int i = 0; i < cols.size(); ++i)
        at.insert(cols[i], i);
    const QDomNodeList recs = doc.documentElement().childNodes();
    M.clear();
    M.setColumnCount(int(cols.size()));
    M.setRowCount(recs.count());
    SumJE = SumJEF = 0;
    for (int r = 0; r < recs.count(); ++r) {
        // Elements whose name is not in the hash are skipped. The model takes ownership of each
        // item passed to setItem.
        for (QDomElement f = recs.at(r).firstChildElement(); !f.isNull(); f = f.nextSiblingElement()) {
            const auto c = at.constFind(f.tagName());
            if (c != at.cend())
                M.setItem(r, *c, new QStandardItem(f.text()));
        }
        // item() returns null for a cell never set, so this row code relies on every REC carrying
        // Enabled, JE and JEF, as sealedReply writes them.
        const bool on = M.item(r, at.value(QStringLiteral("Enabled")))->text() == QLatin1String("1");
        M.setItem(r, at.value(QStringLiteral("HC")),
                  new QStandardItem(on ? QStringLiteral("红冲") : QStringLiteral("已红冲")));
        M.setItem(r, at.value(QStringLiteral("MX")), new QStandardItem(QStringLiteral("单据")));
        // Enabled serves as the weight: row 17 (JE 17.50, Enabled 0) adds nothing, row 18 adds
        // 18.50 to SumJE and 18 to SumJEF.
        const double e = M.item(r, at.value(QStringLiteral("Enabled")))->text().toDouble();
        SumJE += M.item(r, at.value(QStringLiteral("JE")))->text().toDouble() * e;
        SumJEF += M.item(r, at.value(QStringLiteral("JEF")))->text().toDouble() * e;
    }
    return M.rowCount() == kRows;
}

// Result of one fill; a negative ms marks a failed one, which main checks for.
struct Run {
    double ms = 0;
    size_t bytes = 0;
};

Run oneGrid()
{
    auto g = listGrid();
    const size_t before = heapInUse();
    QElapsedTimer t;
    t.start();
    const bool ok = fillGrid(*g);
    // Braced initialisers run left to right, so the clock is read before the heap query. The grid
    // is still alive here, while the parsed document went away when fillGrid returned.
    Run r{double(t.nsecsElapsed()) / 1e6, heapInUse() - before};
    if (!ok)
        r.ms = -1;
    return r;
}

Run oneModel()
{
    auto m = std::make_unique<QStandardItemModel>();
    const size_t before = heapInUse();
    QElapsedTimer t;
    t.start();
    double a = 0, b = 0;
    const bool ok = fillModel(*m, a, b);
    Run r{double(t.nsecsElapsed()) / 1e6, heapInUse() - before};
    if (!ok)
        r.ms = -1;
    return r;
}

void BM_DocList_Grid(benchmark::State &st)
{
    Run r;
    for (auto _ : st) {
        st.PauseTiming();
        auto g = listGrid();
        const size_t before = heapInUse();
        st.ResumeTiming();
        if (!fillGrid(*g))
            st.SkipWithError("fill failed");
        // The heap reading and the grid's destruction stay off the clock; without the explicit
        // reset the grid would be destroyed after timing resumes.
        st.PauseTiming();
        // Overwritten on each pass, so the counter shows the last iteration.
        r.bytes = heapInUse() - before;
        g.reset();
        st.ResumeTiming();
    }
    st.counters["heap_MB"] = double(r.bytes) / (1024 * 1024);
}

void BM_DocList_DomStandardModel(benchmark::State &st)
{
    Run r;
    for (auto _ : st) {
        st.PauseTiming();
        auto m = std::make_unique<QStandardItemModel>();
        const size_t before = heapInUse();
        st.ResumeTiming();
        double a = 0, b = 0;
        if (!fillModel(*m, a, b))
            st.SkipWithError("fill failed");
        st.PauseTiming();
        r.bytes = heapInUse() - before;
        m.reset();
        st.ResumeTiming();
    }
    st.counters["heap_MB"] = double(r.bytes) / (1024 * 1024);
}
} // namespace

BENCHMARK(BM_DocList_Grid)->Unit(benchmark::kMillisecond)->Iterations(5);
BENCHMARK(BM_DocList_DomStandardModel)->Unit(benchmark::kMillisecond)->Iterations(5);

int main(int argc, char **argv)
{
    // Must precede the QApplication constructor, which picks the platform plugin; a value already
    // set is kept.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    // Builds the reply now, so that its cost does not fall into the first timed fill.
    sealedReply();
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    // Ratios of this run: the best of five alternating fills of each.
    Run g{1e18, 0}, m{1e18, 0};
    for (int i = 0; i < 5; ++i) {
        const Run a = oneGrid(), b = oneModel();
        if (a.ms < 0 || b.ms < 0)
            return 1;
        // Time keeps the minimum, starting from 1e18 so the first round always replaces it; bytes
        // keep the last round.
        g.ms = std::min(g.ms, a.ms);
        m.ms = std::min(m.ms, b.ms);
        g.bytes = a.bytes;
        m.bytes = b.bytes;
    }
    std::printf("doclist %d rows: grid %.1f ms %.1f MB, QDom+QStandardItemModel %.1f ms %.1f MB\n", kRows, g.ms,
                double(g.bytes) / (1024 * 1024), m.ms, double(m.bytes) / (1024 * 1024));
    // The ratios run in opposite directions: 100 ms against 600 ms prints 6.00x, 30 MB against 120
    // MB prints 0.25x. The targets are only printed and do not affect the exit code.
    std::printf("speed-up %.2fx (target >= 5), memory %.2fx of the baseline (target <= 0.3)\n", m.ms / g.ms,
                double(g.bytes) / double(m.bytes));
    return 0;
}
