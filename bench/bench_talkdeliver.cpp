// A conversation window taking messages as the main window delivers them (the body decoded, the
// sender's style, the head and body appended, the peer marked online) against the same lines
// append()ed to a QTextBrowser, in the same run: 10,000 messages from 50 senders; the time of the
// last 100 deliveries onto a page of 9,900 (goal: >= 20x per message) and the heap each page holds
// (goal: <= 0.2x).
#include "chatbody.h"
#include "chatpageview.h"
#include "facialunit.h"
#include "programdir.h"
#include "talkforms.h"

#include <QApplication>
#include <QPixmap>
#include <QScrollBar>
#include <QTemporaryDir>
#include <QTextBrowser>
#include <benchmark/benchmark.h>
#include <malloc.h>

namespace {
constexpr int kMessages = 10000;
constexpr int kPreloaded = 9900;
constexpr int kSenders = 50;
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
        // Every sender's style known, as after the first message of each.
        for (int s = 0; s < kSenders; ++s)
            SendStyleCache.Add(QString::number(10000 + s),
                               QStringLiteral("font-family:'宋体';font-size:%1px;color:#0000%2;font-weight:bold;")
                                   .arg(12 + s % 6)
                                   .arg(s * 5, 2, 16, QLatin1Char('0')));
        return true;
    }();
    (void)done;
}

struct Msg {
    int uid;
    QString body, name, time;
};

Msg message(int i)
{
    const int s = i % kSenders;
    return {10000 + s,
            QStringLiteral("<p>今天的第%1条消息|~货已经到了，请查收。<IMG src=\"[|0%2]\"></p>").arg(i).arg(i % 96),
            QStringLiteral("店员%1").arg(s),
            QStringLiteral("12月14日 10:%1:%2")
                .arg(i / 60 % 60, 2, 10, QLatin1Char('0'))
                .arg(i % 60, 2, 10, QLatin1Char('0'))};
}

// What the main window's DeliverToWindow does for a text of the peer.
void deliver(TTalkForm &w, const Msg &m)
{
    w.ShowIncomingMessage(m.uid, m.body, m.name, m.time);
    w.SetPeerOnline(true);
}

// The same two lines for the baseline, made the same way.
QString lines(const Msg &m)
{
    return PeerHeadLine(m.name, m.time) +
           QStringLiteral("<div style=\"%1\">%2</div>")
               .arg(SafePeerStyle(GetSendStyleOf(m.uid)).toHtmlEscaped(), ChatTextDecode(m.body));
}

void fillWindow(TTalkForm &w, int n)
{
    for (int i = 0; i < n; ++i) {
        deliver(w, message(i));
        if (i % 100 == 99)
            QCoreApplication::processEvents();
    }
    QCoreApplication::processEvents();
}

void BM_Deliver_TalkForm(benchmark::State &st)
{
    ensureRoot();
    TTalkForm w;
    w.AID = 10000;
    w.show();
    QCoreApplication::processEvents();
    fillWindow(w, kPreloaded);
    QPixmap pm(w.WebBrowser1->viewport()->size());
    int i = kPreloaded;
    for (auto _ : st) {
        deliver(w, message(i++));
        w.WebBrowser1->viewport()->render(&pm);
    }
    st.counters["records"] = w.WebBrowser1->RecordCount();
}
BENCHMARK(BM_Deliver_TalkForm)->Iterations(kMessages - kPreloaded)->Unit(benchmark::kMillisecond);

void BM_Deliver_QTextBrowser(benchmark::State &st)
{
    ensureRoot();
    QTextBrowser v;
    v.resize(kViewSize);
    v.show();
    QCoreApplication::processEvents();
    QString html;
    for (int i = 0; i < kPreloaded; ++i)
        html += lines(message(i));
    v.setHtml(html);
    QPixmap pm(kViewSize);
    int i = kPreloaded;
    for (auto _ : st) {
        v.append(lines(message(i++)));
        v.verticalScrollBar()->setValue(v.verticalScrollBar()->maximum());
        v.viewport()->render(&pm);
    }
}
BENCHMARK(BM_Deliver_QTextBrowser)->Iterations(10)->Unit(benchmark::kMillisecond);

void BM_Memory_TalkForm(benchmark::State &st)
{
    ensureRoot();
    for (auto _ : st) {
        auto w = std::make_unique<TTalkForm>();
        w->AID = 10000;
        w->show();
        QCoreApplication::processEvents();
        const size_t before = heapInUse();
        fillWindow(*w, kMessages);
        QPixmap pm(kViewSize);
        w->WebBrowser1->viewport()->render(&pm);
        QCoreApplication::processEvents();
        st.counters["heap_MiB"] = double(heapInUse() - before) / 1048576.0;
    }
}
BENCHMARK(BM_Memory_TalkForm)->Iterations(1)->Unit(benchmark::kMillisecond);

void BM_Memory_QTextBrowser(benchmark::State &st)
{
    ensureRoot();
    for (auto _ : st) {
        auto v = std::make_unique<QTextBrowser>();
        v->resize(kViewSize);
        v->show();
        QCoreApplication::processEvents();
        const size_t before = heapInUse();
        for (int i = 0; i < kMessages; ++i)
            v->append(lines(message(i)));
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
