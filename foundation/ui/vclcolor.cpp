#include "vclcolor.h"

#include "textfmt.h"

namespace VclColor {

QColor toQColor(int value)
{
    if (value >= 0)
        return TextFmt::color(value);
    switch (quint32(value) & 0xFF) {
    case 5:  // window
    case 20: // button highlight
        return QColor(255, 255, 255);
    case 8: // window text
        return QColor(0, 0, 0);
    case 11: // inactive border
        return QColor(244, 247, 252);
    case 15: // button face
        return QColor(240, 240, 240);
    case 16: // button shadow
        return QColor(160, 160, 160);
    case 21: // 3-D dark shadow
        return QColor(105, 105, 105);
    case 2: // active caption
        return QColor(153, 180, 209);
    case 19: // inactive caption text
        return QColor(67, 78, 84);
    case 27: // gradient active caption
        return QColor(185, 209, 234);
    case 28: // gradient inactive caption
        return QColor(215, 228, 242);
    default:
        return QColor(240, 240, 240);
    }
}

QColor toQColor(int value, int alpha)
{
    QColor c = toQColor(value);
    c.setAlpha(qBound(0, alpha, 255));
    return c;
}

} // namespace VclColor

namespace TextFmt {

QColor color(int value)
{
    const quint32 v = quint32(value);
    return QColor(v & 0xFF, (v >> 8) & 0xFF, (v >> 16) & 0xFF);
}

int colorValue(const QColor &c)
{
    return c.red() | (c.green() << 8) | (c.blue() << 16);
}

} // namespace TextFmt
