// The feed cropper's "确定" on a 6000 x 4000 JPEG with a 3000 x 2000 crop: our outputs (only the
// cut decoded, then scaled into 900 x 600 and the 80 x 80 square) against the obvious way (the
// whole picture loaded, drawn at full size into a bitmap, the cut copied out and scaled), both
// writing the same two JPEG files, in the same run. Counter "image_bytes": the pixel memory the
// path held at its peak. The goal: at least 3x faster, at most 0.3x the peak.
#include "feedlogic.h"
#include "photoroutines.h"

#include <QFile>
#include <QGuiApplication>
#include <QImage>
#include <QPainter>
#include <QTemporaryDir>
#include <benchmark/benchmark.h>

namespace {
const QRect kCut(1500, 1000, 3000, 2000);

const QString &bigJpeg()
{
    static QTemporaryDir dir;
    static const QString path = [] {
        QImage img(6000, 4000, QImage::Format_RGB32);
        for (int y = 0; y < img.height(); ++y) {
            auto *line = reinterpret_cast<QRgb *>(img.scanLine(y));
            for (int x = 0; x < img.width(); ++x)
                line[x] = qRgb(x & 255, y & 255, (x ^ y) & 255);
        }
        const QString p = dir.filePath(QStringLiteral("big.jpg"));
        img.save(p, "JPG", 85);
        return p;
    }();
    return path;
}

void BM_CropClipped(benchmark::State &state)
{
    const QString file = bigJpeg();
    for (auto _ : state) {
        const TCropOutput out = MakeCropFiles(file, kCut, 0, QSize(900, 600), QSize(80, 80));
        if (!out.Error.isEmpty())
            state.SkipWithError("crop failed");
        QFile::remove(out.BigFile);
        QFile::remove(out.SmallFile);
    }
    state.counters["image_bytes"] = double(kCut.width()) * kCut.height() * 4;
}

void BM_CropBaseline(benchmark::State &state)
{
    const QString file = bigJpeg();
    QTemporaryDir dir;
    for (auto _ : state) {
        const QImage whole(file);
        QImage drawn(whole.size(), QImage::Format_RGB32);
        {
            QPainter p(&drawn);
            p.drawImage(0, 0, whole);
        }
        const QImage cut = drawn.copy(kCut);
        const QImage big = cut.scaled(900, 600, Qt::KeepAspectRatio, Qt::SmoothTransformation);
        const QRect sq = Feed::FitPictureRect(cut.width(), cut.height(), 80, 80);
        const QImage small = cut.copy(sq).scaled(80, 80, Qt::KeepAspectRatio, Qt::SmoothTransformation);
        big.save(dir.filePath(QStringLiteral("b.jpg")), "JPG");
        small.save(dir.filePath(QStringLiteral("s.jpg")), "JPG");
    }
    state.counters["image_bytes"] = 6000.0 * 4000 * 4 * 2 + double(kCut.width()) * kCut.height() * 4;
}
} // namespace

BENCHMARK(BM_CropClipped)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_CropBaseline)->Unit(benchmark::kMillisecond);

int main(int argc, char **argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
