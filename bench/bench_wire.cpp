// Seal checksum and standard CRC-32 over 1 MiB beside zlib's crc32; reassembly throughput.
#include "idhashcrc.h"
#include "pubfununit.h"
#include "zknetconst.h"

#include <benchmark/benchmark.h>
#include <zlib.h>

namespace {
// The shifted term changes every 128 bytes, so the data doesn't just repeat every 256: byte 1 is
// 0x83, and byte 128 is 0x80 ^ 1 = 0x81.
QByteArray mebibyte()
{
    QByteArray b(1 << 20, '\0');
    for (int i = 0; i < b.size(); ++i)
        b[i] = char((i * 131) ^ (i >> 7));
    return b;
}

void BM_SealWebCrc32(benchmark::State &state)
{
    const QByteArray data = mebibyte();
    for (auto _ : state)
        benchmark::DoNotOptimize(WebCrc32(data));
    state.SetBytesProcessed(state.iterations() * data.size());
}
BENCHMARK(BM_SealWebCrc32);

void BM_StrCrc32(benchmark::State &state)
{
    const QByteArray data = mebibyte();
    for (auto _ : state)
        benchmark::DoNotOptimize(StrCrc32(data));
    state.SetBytesProcessed(state.iterations() * data.size());
}
BENCHMARK(BM_StrCrc32);

void BM_ZlibCrc32(benchmark::State &state)
{
    const QByteArray data = mebibyte();
    for (auto _ : state)
        benchmark::DoNotOptimize(crc32(0, reinterpret_cast<const Bytef *>(data.constData()), uInt(data.size())));
    state.SetBytesProcessed(state.iterations() * data.size());
}
BENCHMARK(BM_ZlibCrc32);

void BM_Reassembly64(benchmark::State &state)
{
    // Head and body together come to 64 bytes, so 16384 messages make a 1 MiB stream, built once
    // outside the timed loop.
    QByteArray stream;
    TNetHead h;
    h.Cmd = 38;
    const QByteArray body(64 - TNetHead::Size, 'x');
    for (int i = 0; i < 16384; ++i)
        stream += BuildNetMessage(h, body);
    // At 1460 a chunk holds 22 messages and the first 52 bytes of the next, so messages are split
    // across feeds; at 65536 each chunk ends on a message boundary.
    const int chunk = int(state.range(0));
    for (auto _ : state) {
        // A new reader for each pass, so no state carries over from the previous one.
        TNetReader reader;
        qsizetype n = 0;
        for (qsizetype pos = 0; pos < stream.size(); pos += chunk)
            n += reader.feed(stream.mid(pos, chunk)).size();
        benchmark::DoNotOptimize(n);
    }
    state.SetBytesProcessed(state.iterations() * stream.size());
    state.SetItemsProcessed(state.iterations() * 16384);
}
BENCHMARK(BM_Reassembly64)->Arg(1460)->Arg(65536);
} // namespace

BENCHMARK_MAIN();
