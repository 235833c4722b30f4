// The conversation view against QTextBrowser, in the same run: 10,000 messages (a head line, a
// styled body with an emoticon, every tenth a notice). Appending the 10,000th message to a page
// of 9,900 (goal: >= 20x faster), a page-by-page pass over the whole page with its layouts, each
// page rendered at 407 x 302 (goal: >= 0.5x the baseline's speed), and the heap each page holds
// (goal: <= 0.2x). Only the emoticons in sight animate (QTextBrowser animates none).
#include "chatbody.h"
#include "chatpageview.h"
#include "facialunit.h"
#include "programdir.h"

#include <QAbstractTextDocumentLayout>
#include <QApplication>
#include <QPixmap>
#include <QScrollBar>
#include <QTemporaryDir>
#include <QTextBlock>
#include <QTextBrowser>
#include <benchmark/benchmark.h>
#include <malloc.h>

namespace {
constexpr int kMessages = 10000;
constexpr int kPreloaded = 9900;
const QSize kViewSize(407, 302);

size_t heapInUse()
{
    return mallinfo2().uordblks;
}

void ensureRoot()
{
    static QTemporaryDir dir;
    static bool done = [] {
        ProgramDir::setRoot(dir.path());
        EnsureEmoticonFiles();
        FacialDir = ProgramDir::path(QStringLiteral("ZkFacial")) + QLatin1Char('/');
        return true;
    }();
    (void)done;
}

QString message(int i)
{
    if (i % 10 == 9)
        return QStringLiteral("<div class=\"CWDX\">您已成功接收了文件“价目表%1.xlsx”(12.50KB)。"
                              "<a href=\"Open://打开=%1\">打开</a></div>")
            .arg(i);
    const bool own = i % 2 == 0;
    return QStringLiteral("<div class=\"%1\">%2 10:%3:%4</div><div style=\"font-family:宋体;font-size:10pt;"
                          "color:#000080;font-weight:bold\">今天的第%5条消息，货已经到了，请查收。"
                          "<img src=\"%6\"></div>")
        .arg(own ? QStringLiteral("FYDX") : QStringLiteral("JSDX"),
             own ? QStringLiteral("店主") : QStringLiteral("店员"))
        .arg(i / 60 % 60, 2, 10, QLatin1Char('0'))
        .arg(i % 60, 2, 10, QLatin1Char('0'))
        .arg(i)
        .arg(FileUrlOf(FacialDir + QStringLiteral("%1.gif").arg(i % 96)));
}

QString css()
{
    return QStringLiteral("<style>.FYDX{color:#008040}.JSDX{color:#0000FF}.CWDX{color:#808080}</style>");
}

// As a window fills its page: the events each append posts are handled as they come.
void fillView(ChatPageView &v, int n)
{
    for (int i = 0; i < n; ++i) {
        v.Append(message(i), i % 10 == 9 ? ChatPageView::FromWindow : ChatPageView::FromBody);
        if (i % 100 == 99)
            QCoreApplication::processEvents();
    }
    QCoreApplication::processEvents();
}

QString pageHtml(int n)
{
    QString html = QStringLiteral("<html><head>") + css() + QStringLiteral("</head><body>");
    for (int i = 0; i < n; ++i)
        html += message(i);
    return html + QStringLiteral("</body></html>");
}

// Every page from the top to the end, each rendered.
template <class View> int pageThrough(View &v)
{
    QPixmap pm(kViewSize);
    QScrollBar *bar = v.verticalScrollBar();
    int pages = 0;
    for (int y = 0;; y += bar->pageStep()) {
        bar->setValue(y);
        v.viewport()->render(&pm);
        ++pages;
        if (y >= bar->maximum())
            break;
    }
    benchmark::DoNotOptimize(pm.cacheKey());
    return pages;
}

void BM_Append_ChatPageView(benchmark::State &st)
{
    ensureRoot();
    ChatPageView v;
    v.resize(kViewSize);
    v.show();
    QCoreApplication::processEvents();
    fillView(v, kPreloaded);
    v.ScrollToEnd();
    QPixmap pm(kViewSize);
    int i = kPreloaded;
    for (auto _ : st) {
        v.Append(message(i++));
        v.ScrollToEnd();
        v.viewport()->render(&pm);
    }
    st.counters["records"] = v.RecordCount();
    st.counters["animated"] = v.AnimatedCount(); // the visible records' emoticons only
}
BENCHMARK(BM_Append_ChatPageView)->Iterations(kMessages - kPreloaded)->Unit(benchmark::kMillisecond);

void BM_Append_QTextBrowser(benchmark::State &st)
{
    ensureRoot();
    QTextBrowser v;
    v.resize(kViewSize);
    v.show();
    QCoreApplication::processEvents();
    v.setHtml(pageHtml(kPreloaded));
    QPixmap pm(kViewSize);
    int i = kPreloaded;
    for (auto _ : st) {
        v.append(message(i++));
        v.verticalScrollBar()->setValue(v.verticalScrollBar()->maximum());
        v.viewport()->render(&pm);
    }
}
BENCHMARK(BM_Append_QTextBrowser)->Iterations(10)->Unit(benchmark::kMillisecond);

void BM_PageThrough_ChatPageView(benchmark::State &st)
{
    ensureRoot();
    for (auto _ : st) {
        st.PauseTiming();
        auto v = std::make_unique<ChatPageView>();
        v->resize(kViewSize);
        v->show();
        QCoreApplication::processEvents();
        fillView(*v, kMessages);
        st.ResumeTiming();
        st.counters["pages"] = pageThrough(*v);
        st.counters["laid_out"] = v->LaidOutCount();
    }
}
BENCHMARK(BM_PageThrough_ChatPageView)->Iterations(1)->Unit(benchmark::kMillisecond);

void BM_PageThrough_QTextBrowser(benchmark::State &st)
{
    ensureRoot();
    for (auto _ : st) {
        st.PauseTiming();
        auto v = std::make_unique<QTextBrowser>();
        v->resize(kViewSize);
        v->show();
        QCoreApplication::processEvents();
        const QString html = pageHtml(kMessages);
        st.ResumeTiming();
        // The baseline lays out the first screen at once and the rest from a timer: the whole page
        // is laid out here so the pass covers all of it.
        v->setHtml(html);
        QTextDocument *doc = v->document();
        doc->documentLayout()->blockBoundingRect(doc->lastBlock());
        for (int last = -1; last != v->verticalScrollBar()->maximum();) {
            last = v->verticalScrollBar()->maximum();
            QCoreApplication::processEvents();
        }
        st.counters["height"] = doc->size().height();
        st.counters["pages"] = pageThrough(*v);
    }
}
BENCHMARK(BM_PageThrough_QTextBrowser)->Iterations(1)->Unit(benchmark::kMillisecond);

void BM_Memory_ChatPageView(benchmark::State &st)
{
    ensureRoot();
    for (auto _ : st) {
        const size_t before = heapInUse();
        auto v = std::make_unique<ChatPageView>();
        v->resize(kViewSize);
        v->show();
        QCoreApplication::processEvents();
        fillView(*v, kMessages);

        v->ScrollToEnd();
        QPixmap pm(kViewSize);
        v->viewport()->render(&pm);
        QCoreApplication::processEvents();
        st.counters["heap_MiB"] = double(heapInUse() - before) / 1048576.0;
    }
}
BENCHMARK(BM_Memory_ChatPageView)->Iterations(1)->Unit(benchmark::kMillisecond);

void BM_Memory_QTextBrowser(benchmark::State &st)
{
    ensureRoot();
    for (auto _ : st) {
        const size_t before = heapInUse();
        auto v = std::make_unique<QTextBrowser>();
        v->resize(kViewSize);
        v->show();
        QCoreApplication::processEvents();
        v->setHtml(pageHtml(kMessages));
        v->verticalScrollBar()->setValue(v->verticalScrollBar()->maximum());
        QPixmap pm(kViewSize);
        v->viewport()->render(&pm);
        QCoreApplication::processEvents();
        st.counters["heap_MiB"] = double(heapInUse() - before) / 1048576.0;
    }
}
BENCHMARK(BM_Memory_QTextBrowser)->Iterations(1)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char **argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
