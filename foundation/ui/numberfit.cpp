/*
 * Measures a number's text against a pixel width and lowers the font size step by step until it
 * fits, or falls back to # marks in the original font. A separate pattern test tells whether a
 * text is a number.
 */
#include "numberfit.h"

#include <QFontInfo>
#include <QFontMetricsF>
#include <QRegularExpression>
#include <cmath>

FittedNumber FitNumber(const QString &text, const QFont &font, int room, const QPaintDevice *device, int smallestPx)
{
    const auto width = [device, &text](const QFont &f) {
        const QFontMetricsF fm = device ? QFontMetricsF(f, device) : QFontMetricsF(f);
        return int(std::ceil(fm.horizontalAdvance(text)));
    };
    FittedNumber out{text, font, false};
    if (width(font) <= room)
        return out;
    out.changed = true;
    QFont f = font;
    // pixelSize is -1 for a font set in points, so each kind is reduced in its own unit.
    const bool pixels = f.pixelSize() > 0;
    for (;;) {
        // The limit is tested before each step: from 9 pixels with a limit of 7, sizes 8 and 7 are
        // tried.
        const QFontInfo now(f);
        if (now.pixelSize() <= smallestPx || (!pixels && f.pointSizeF() <= 1))
            break;
        if (pixels)
            f.setPixelSize(f.pixelSize() - 1);
        else
            f.setPointSizeF(f.pointSizeF() - 0.5);
        if (width(f) <= room) {
            out.font = f;
            return out;
        }
    }
    // as a spreadsheet does: a box that shows the number cannot fit, never a part of it
    const QFontMetricsF fm = device ? QFontMetricsF(font, device) : QFontMetricsF(font);
    out.text = QStringLiteral("###");
    // At least one mark stays, even if it is too wide.
    while (out.text.size() > 1 && fm.horizontalAdvance(out.text) > room)
        out.text.chop(1);
    return out;
}

bool IsNumberText(const QString &text)
{
    // The lookahead demands a digit because both number parts are optional: ".5" passes, "-" and
    // "1,23" do not.
    static const QRegularExpression number(QStringLiteral("^(?=.*\\d)[-+]?(\\d+|\\d{1,3}(,\\d{3})+)?(\\.\\d+)?$"));
    return number.match(text.trimmed()).hasMatch();
}
