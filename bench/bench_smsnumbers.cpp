// The SMS page's numbers box with 20,000 numbers (10 % repeated, mixed separators, some in
// full-width digits): CleanNumbers beside the literal algorithm (a QStringList of taken numbers
// searched for every run) in the same run, and the recount after one typed character.
#include "smstext.h"

#include <QApplication>
#include <QPlainTextEdit>
#include <QTextCursor>
#include <benchmark/benchmark.h>

namespace {
constexpr int kNumbers = 20000;

QStringList boxLines()
{
    static const QStringList seps = {QStringLiteral(","), QStringLiteral(";"), QStringLiteral("，"),
                                     QStringLiteral("；"), QStringLiteral(" , ")};
    QStringList lines;
    QString line;
    for (int i = 0; i < kNumbers; ++i) {
        // Every tenth number repeats an earlier one.
        const int n = i % 10 == 9 ? (i * 7) % (i + 1) : i;
        QString num = QStringLiteral("13%1").arg(100000000 + n * 37, 9, 10, QLatin1Char('0'));
        if (i % 7 == 0)
            for (QChar &c : num)
                c = QChar(char16_t(c.unicode() + 0xFEE0));
        line += num;
        if (i % 5 == 4) {
            lines << line;
            line.clear();
        } else {
            line += seps.at(i % seps.size());
        }
    }
    if (!line.isEmpty())
        lines << line;
    return lines;
}

// The algorithm as first written: runs collected per line, the taken numbers in a list.
QStringList literalClean(const QStringList &Lines)
{
    QStringList taken, out;
    for (qsizetype i = Lines.size() - 1; i >= 0; --i) {
        const QString line = ToHalfWidth(Lines.at(i));
        QString run, result;
        auto take = [&] {
            if (run.size() == 11 && run.startsWith(u'1') && !taken.contains(run)) {
                taken << run;
                result += result.isEmpty() ? run : u',' + run;
            }
            run.clear();
        };
        for (QChar c : line) {
            if (c.isDigit())
                run += c;
            else if (c == u',' || c == u';')
                take();
        }
        take();
        if (!result.isEmpty())
            out.prepend(result);
    }
    return out;
}

void BM_CleanNumbers(benchmark::State &st)
{
    const QStringList lines = boxLines();
    qsizetype kept = 0;
    for (auto _ : st) {
        const QStringList out = CleanNumbers(lines);
        kept = out.size();
        benchmark::DoNotOptimize(out);
    }
    st.counters["numbers"] = CountBoxNumbers(CleanNumbers(lines));
    st.counters["lines"] = double(kept);
}

void BM_CleanNumbersLiteral(benchmark::State &st)
{
    const QStringList lines = boxLines();
    for (auto _ : st) {
        const QStringList out = literalClean(lines);
        benchmark::DoNotOptimize(out);
    }
    st.counters["numbers"] = CountBoxNumbers(literalClean(lines));
}

// One character typed into the box, then the count as the page's change handler takes it.
void BM_CountAfterTyping(benchmark::State &st)
{
    QPlainTextEdit box;
    box.setPlainText(boxLines().join(u'\n'));
    int count = 0;
    for (auto _ : st) {
        QTextCursor c(box.document());
        c.movePosition(QTextCursor::End);
        c.insertText(QStringLiteral("1"));
        count = CountBoxNumbers(box.toPlainText());
        benchmark::DoNotOptimize(count);
    }
    st.counters["numbers"] = count;
}
} // namespace

BENCHMARK(BM_CleanNumbers)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_CleanNumbersLiteral)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_CountAfterTyping)->Unit(benchmark::kMillisecond);

int main(int argc, char **argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    return 0;
}
