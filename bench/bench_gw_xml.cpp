// A 10,000-row, 20-column sealed reply: seal check + GBK decoding + loading into TMyXML, beside
// QDomDocument on the same bytes. GBK decoding and parsing are also measured on their own.
// Where page faults are dear (some sandboxes), a run with the heap kept between iterations shows the
// steady state of a long-running client:
//   GLIBC_TUNABLES=glibc.malloc.trim_threshold=1000000000:glibc.malloc.mmap_threshold=1000000000
#include "gbk.h"
#include "myxml.h"
#include "pubfununit.h"

#include <QDomDocument>
#include <benchmark/benchmark.h>

namespace {

// Built on the first call and shared by the benchmarks below, so each works on the same bytes.
// Every row has the same twenty elements and no white space between records, which leaves the root
// with exactly 10,000 children; the checks further down rely on that number.
const QByteArray &sealedReply()
{
    static const QByteArray reply = [] {
        QString s = QStringLiteral("<?xml version=\"1.0\" encoding=\"gb2312\"?>\r\n<root>");
        // Room for about four million UTF-16 units, about 8 MB, so that the appends below seldom
        // or never have to move the text.
        s.reserve(4 * 1024 * 1024);
        for (int r = 0; r < 10000; ++r) {
            s += QStringLiteral("<REC>");
            s += QStringLiteral("<ID>%1</ID>").arg(r + 1);
            s += QStringLiteral("<BH>HP%1</BH>").arg(r, 6, 10, QLatin1Char('0'));
            s += QStringLiteral("<MC>联想笔记本电脑%1型</MC>").arg(r % 97);
            s += QStringLiteral("<GG>14寸 i5/8G</GG><DW>台</DW>");
            // Row r = 1234 gives SL 12, DJ 234.5 and JE 3702.75. Each arg() fills the lowest
            // marker left, and the numbers put in hold no percent sign, so the chain cannot mix
            // them up.
            s += QStringLiteral("<SL>%1</SL><DJ>%2.5</DJ><JE>%3.75</JE>").arg(r % 13).arg(r % 1000).arg(r * 3);
            // Padded to three digits and repeating every 1000 rows: r = 7 and r = 1007 both end in
            // 007, so DJID is no key; ID is.
            s += QStringLiteral("<CK>总店仓库</CK><CKID>1</CKID><RQ>20240115</RQ><DJID>XS2024011500%1</DJID>")
                     .arg(r % 1000, 3, 10, QLatin1Char('0'));
            s += QStringLiteral("<WLDW>北京市海淀区某某科技有限公司</WLDW><WLDWID>%1</WLDWID>").arg(r % 50);
            s += QStringLiteral("<ZDR>管理员</ZDR><ZDRID>1</ZDRID><BZ/><ZKL>100</ZKL><CBJ>%1.2</CBJ>").arg(r % 777);
            s += QStringLiteral("<Enabled>1</Enabled></REC>");
        }
        s += QStringLiteral("</root>");
        // Encoding comes first because the seal is put before the GBK bytes, not the text.
        return AddCrcPrefix(Gbk::encode(s));
    }();
    return reply;
}

// The document is made and destroyed inside the loop, so freeing it is part of the time, as it is
// for the QDom runs.
void BM_TMyXML_SealDecodeLoad(benchmark::State &state)
{
    const QByteArray &reply = sealedReply();
    for (auto _ : state) {
        TCrcDec dec;
        CheckCrcPrefix(reply, dec);
        TMyXML x;
        // A flag other than 0 stops here without parsing and counts as a failed load.
        const bool ok = dec.Flag == 0 && x.LoadXmlGbk(dec.Text);
        if (!ok || x.RecordCount() != 10000)
            state.SkipWithError("load failed");
        benchmark::DoNotOptimize(x.Root);
    }
    // The sealed size, prefix included, is also what both QDom runs and the seal check report, so
    // their bytes per second compare directly.
    state.SetBytesProcessed(state.iterations() * reply.size());
}
BENCHMARK(BM_TMyXML_SealDecodeLoad)->Unit(benchmark::kMillisecond);

void BM_QDomDocument_SealLoad(benchmark::State &state)
{
    const QByteArray &reply = sealedReply();
    for (auto _ : state) {
        TCrcDec dec;
        CheckCrcPrefix(reply, dec);
        QDomDocument doc;
        // The declaration names gb2312: QDom decodes the bytes itself.
        const bool ok = dec.Flag == 0 && bool(doc.setContent(dec.Text));
        // Counts the root's direct children, the counterpart of RecordCount() above.
        if (!ok || doc.documentElement().childNodes().count() != 10000)
            state.SkipWithError("load failed");
        benchmark::DoNotOptimize(doc);
    }
    state.SetBytesProcessed(state.iterations() * reply.size());
}
BENCHMARK(BM_QDomDocument_SealLoad)->Unit(benchmark::kMillisecond);

void BM_QDomDocument_SealDecodeLoad(benchmark::State &state)
{
    const QByteArray &reply = sealedReply();
    for (auto _ : state) {
        TCrcDec dec;
        CheckCrcPrefix(reply, dec);
        QDomDocument doc;
        // The same GBK decoding as TMyXML, then QDom on the text.
        const bool ok = dec.Flag == 0 && bool(doc.setContent(Gbk::decode(dec.Text)));
        if (!ok || doc.documentElement().childNodes().count() != 10000)
            state.SkipWithError("load failed");
        benchmark::DoNotOptimize(doc);
    }
    state.SetBytesProcessed(state.iterations() * reply.size());
}
BENCHMARK(BM_QDomDocument_SealDecodeLoad)->Unit(benchmark::kMillisecond);

// The seal's share of the three full loads above.
void BM_SealCheckOnly(benchmark::State &state)
{
    const QByteArray &reply = sealedReply();
    for (auto _ : state) {
        TCrcDec dec;
        CheckCrcPrefix(reply, dec);
        benchmark::DoNotOptimize(dec.Flag);
    }
    state.SetBytesProcessed(state.iterations() * reply.size());
}
BENCHMARK(BM_SealCheckOnly)->Unit(benchmark::kMillisecond);

void BM_GbkDecodeOnly(benchmark::State &state)
{
    // Drops the eight-byte seal prefix unchecked; the copy is made before timing starts.
    const QByteArray body = sealedReply().mid(8);
    for (auto _ : state) {
        // The time covers both steps, GBK to UTF-16 and UTF-16 to UTF-8.
        QByteArray utf8 = Gbk::decode(body).toUtf8();
        benchmark::DoNotOptimize(utf8.data());
    }
    state.SetBytesProcessed(state.iterations() * body.size());
}
BENCHMARK(BM_GbkDecodeOnly)->Unit(benchmark::kMillisecond);

void BM_TMyXML_ParseUtf8Only(benchmark::State &state)
{
    // Seal and decoding stay outside the loop, leaving the parser alone to be timed.
    const QByteArray utf8 = Gbk::decode(sealedReply().mid(8)).toUtf8();
    for (auto _ : state) {
        TMyXML x;
        if (!x.LoadXmlUtf8(utf8))
            state.SkipWithError("load failed");
        benchmark::DoNotOptimize(x.Root);
    }
    // Counted in UTF-8 bytes: a Chinese character takes three here and two in GBK, so compare this
    // run with the others by time, not by throughput.
    state.SetBytesProcessed(state.iterations() * utf8.size());
}
BENCHMARK(BM_TMyXML_ParseUtf8Only)->Unit(benchmark::kMillisecond);

// Loads once, then times look-ups by row and name on the finished document: JE as a number and MC
// as text, 20,000 reads per iteration.
void BM_TMyXML_ReadAllFields(benchmark::State &state)
{
    TCrcDec dec;
    CheckCrcPrefix(sealedReply(), dec);
    TMyXML x;
    x.LoadXmlGbk(dec.Text);
    for (auto _ : state) {
        double sum = 0;
        for (int i = 0; i < x.RecordCount(); ++i) {
            sum += x.GetFloat(i, QStringLiteral("JE"), 0);
            benchmark::DoNotOptimize(x.GetStr(i, QStringLiteral("MC"), QString()));
        }
        // Keeps the additions from being dropped as unused; the JE values of one pass add up to
        // 149,992,500.
        benchmark::DoNotOptimize(sum);
    }
}
BENCHMARK(BM_TMyXML_ReadAllFields)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char **argv)
{
    sealedReply(); // built once, outside every timing
    benchmark::Initialize(&argc, argv);
    // Initialize has already taken out the flags it knows, so anything left is a mistyped option
    // and ends the run before measuring.
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
