#pragma once
// Picture routines of the messenger's own controls: the colour averager of the skin builder, one
// pixel's alpha scaled, and the grey copy of offline heads.
#include <QImage>
#include <QRgb>

class TAvgColor
{
public:
    void Clear();
    void Add(QRgb Color);
    QRgb Average() const;
    int Alpha() const { return avg(m_a); }
    int Red() const { return avg(m_r); }
    int Green() const { return avg(m_g); }
    int Blue() const { return avg(m_b); }

private:
    int avg(quint32 sum) const;
    quint32 m_a = 0, m_r = 0, m_g = 0, m_b = 0;
    quint16 m_count = 0;
};

// The pixel at (x, y) keeps its colour and gets alpha Factor * alpha / 255 (outside: nothing).
void ScaleBitmapAlpha(QImage &Bitmap, int X, int Y, int Factor);
// A new ARGB picture of Source's size whose pixels have (R + G + B) / 3 as grey, alpha kept.
QImage GrayBitmap(const QImage &Source);
// A copy of Head whose corner pixels are transparent and their edge neighbours at 150/255.
QImage SoftCorners(const QImage &Head);
