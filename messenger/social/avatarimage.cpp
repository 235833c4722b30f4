/*
 * Works out how a picture is fitted into a view and makes the pixel copies that go with it. Scale
 * gives the reduction, PictureRect turns it into a centred rectangle, and SourceRect leads from a
 * frame on the shown picture back to picture pixels. DarkenBitmap and SmoothResize both pass
 * through WholeBytes first, so their loops can rely on three or four bytes a pixel.
 */
#include "avatarimage.h"

#include <algorithm>
#include <cmath>

namespace Avatar {

double Scale(QSize Picture, QSize View)
{
    if (Picture.width() <= View.width() && Picture.height() <= View.height())
        return 1.0;
    if (View.width() <= 0 || View.height() <= 0)
        return 1.0;
    // The larger ratio makes both sides fit: 800x600 in a 400x400 view gives max(2, 1.5) = 2,
    // which PictureRect shows as 400x300 at (0, 50).
    return std::max(double(Picture.width()) / View.width(), double(Picture.height()) / View.height());
}

QRect PictureRect(QSize Picture, QSize View, double Scale)
{
    if (Scale <= 0)
        return {};
    const int w = int(std::trunc(Picture.width() / Scale));
    const int h = int(std::trunc(Picture.height() / Scale));
    return QRect((View.width() - w) / 2, (View.height() - h) / 2, w, h);
}

QImage WholeBytes(const QImage &Picture)
{
    if (Picture.format() == QImage::Format_RGB888 || Picture.format() == QImage::Format_RGB32 ||
        Picture.format() == QImage::Format_ARGB32)
        return Picture;
    return Picture.convertToFormat(Picture.hasAlphaChannel() ? QImage::Format_ARGB32 : QImage::Format_RGB32);
}

QImage DarkenBitmap(const QImage &Picture, int By)
{
    QImage img = WholeBytes(Picture).copy();
    const bool four = img.depth() == 32;
    const int bpp = four ? 4 : 3;
    for (int y = 0; y < img.height(); ++y) {
        uchar *line = img.scanLine(y);
        for (int x = 0; x < img.width(); ++x) {
            uchar *px = line + x * bpp;
            // RGB32/ARGB32 keep their alpha in the fourth byte (host order); only colours darken.
            for (int i = 0; i < 3; ++i) {
                const int k = four && QSysInfo::ByteOrder == QSysInfo::BigEndian ? i + 1 : i;
                // The limit comes before the cast, since 20 - 60 would otherwise wrap round to
                // 216.
                px[k] = uchar(std::max(0, px[k] - By));
            }
        }
    }
    return img;
}

QImage SmoothResize(const QImage &Source, QSize TargetSize)
{
    const QImage src = WholeBytes(Source);
    if (src.isNull() || TargetSize.isEmpty())
        return {};
    QImage dst(TargetSize, src.format());
    const int bpp = src.depth() / 8;
    const int sw = src.width(), sh = src.height();
    // A one-pixel target side has no spread: it takes the first source row or column.
    const int b = std::max(1, TargetSize.height() - 1);
    const int d = std::max(1, TargetSize.width() - 1);
    for (int y = 0; y < TargetSize.height(); ++y) {
        // First and last rows map onto each other exactly. From 3 source rows to 5 target rows, b
        // is 4: y = 1 gives ry = 2, so r = 0 and c = 2, halfway between rows 0 and 1.
        const qint64 ry = qint64(sh - 1) * y;
        const int r = int(ry / b);
        const int c = int(ry % b);
        const uchar *q = src.constScanLine(r);
        const uchar *p = c ? src.constScanLine(std::min(r + 1, sh - 1)) : q;
        uchar *out = dst.scanLine(y);
        for (int x = 0; x < TargetSize.width(); ++x) {
            const qint64 rx = qint64(sw - 1) * x;
            const int col = int(rx / d);
            const int g = int(rx % d);
            const int right = g ? std::min(col + 1, sw - 1) : col;
            for (int i = 0; i < bpp; ++i) {
                // The four weights add up to b * d, and the extra half of that rounds to nearest.
                // With b = 4, c = 2, d = 1 and g = 0, bytes 10 and 21 give (20 + 42 + 2) / 4 = 16.
                const qint64 v = qint64(b - c) * (d - g) * q[col * bpp + i] + qint64(b - c) * g * q[right * bpp + i] +
                                 qint64(c) * (d - g) * p[col * bpp + i] + qint64(c) * g * p[right * bpp + i] +
                                 qint64(d) * b / 2;
                out[x * bpp + i] = uchar(v / (qint64(d) * b));
            }
        }
    }
    return dst;
}

QRect SourceRect(const QRect &FrameInPicture, double Scale)
{
    return QRect(int(std::trunc(FrameInPicture.x() * Scale)), int(std::trunc(FrameInPicture.y() * Scale)),
                 int(std::trunc(FrameInPicture.width() * Scale)), int(std::trunc(FrameInPicture.height() * Scale)));
}

} // namespace Avatar
