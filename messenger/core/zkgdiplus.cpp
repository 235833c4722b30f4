/*
 * Computes colour averages and edits picture pixels. The averager keeps a running sum per channel
 * and divides only when asked. The picture functions work in 32-bit ARGB; GrayBitmap and
 * SoftCorners return copies, while ScaleBitmapAlpha changes the caller's image.
 */
#include "zkgdiplus.h"

#include <cmath>

void TAvgColor::Clear()
{
    *this = TAvgColor();
}

void TAvgColor::Add(QRgb Color)
{
    m_a += qAlpha(Color);
    m_r += qRed(Color);
    m_g += qGreen(Color);
    m_b += qBlue(Color);
    ++m_count;
}

int TAvgColor::avg(quint32 sum) const
{
    // With nothing added the result is 0, which avoids dividing by zero and makes the average
    // transparent black. Halves round up: 1 and 2 give 2.
    return m_count < 1 ? 0 : int(std::lround(double(sum) / m_count));
}

QRgb TAvgColor::Average() const
{
    return qRgba(Red(), Green(), Blue(), Alpha());
}

void ScaleBitmapAlpha(QImage &Bitmap, int X, int Y, int Factor)
{
    if (!Bitmap.valid(X, Y))
        return;
    // Other formats may have no alpha channel to write to, so the caller's image itself is
    // converted.
    if (Bitmap.format() != QImage::Format_ARGB32)
        Bitmap.convertTo(QImage::Format_ARGB32);
    const QRgb p = Bitmap.pixel(X, Y);
    // The integer division truncates: factor 150 on alpha 128 gives 75. Factor is expected within
    // 0 to 255.
    Bitmap.setPixel(X, Y, qRgba(qRed(p), qGreen(p), qBlue(p), Factor * qAlpha(p) / 255));
}

QImage GrayBitmap(const QImage &Source)
{
    QImage out = Source.convertToFormat(QImage::Format_ARGB32);
    for (int y = 0; y < out.height(); ++y) {
        auto *line = reinterpret_cast<QRgb *>(out.scanLine(y));
        for (int x = 0; x < out.width(); ++x) {
            const QRgb p = line[x];
            const int g = (qRed(p) + qGreen(p) + qBlue(p)) / 3;
            line[x] = qRgba(g, g, g, qAlpha(p));
        }
    }
    return out;
}

QImage SoftCorners(const QImage &Head)
{
    QImage out = Head.convertToFormat(QImage::Format_ARGB32);
    const int r = out.width() - 1, b = out.height() - 1;
    // A picture less than two pixels wide or high has no separate corners and comes back
    // unsoftened.
    if (r < 1 || b < 1)
        return out;
    const QPoint corners[] = {{0, 0}, {r, 0}, {0, b}, {r, b}};
    for (const QPoint c : corners) {
        ScaleBitmapAlpha(out, c.x(), c.y(), 0);
        // The neighbour lies one step inwards along each edge; in a 20-pixel row these are columns
        // 1 and 18.
        ScaleBitmapAlpha(out, c.x() == 0 ? 1 : r - 1, c.y(), 150);
        ScaleBitmapAlpha(out, c.x(), c.y() == 0 ? 1 : b - 1, 150);
    }
    return out;
}
