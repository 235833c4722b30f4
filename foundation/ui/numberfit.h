#pragma once
// A number shown in a box too narrow for it: whole in a smaller font, or "###".
#include <QFont>
#include <QString>

class QPaintDevice;

// A number in a room of Room pixels: whole in the font when it fits there, whole in a smaller one
// (down to SmallestPx pixels) when that fits, otherwise "###": a part of a number would read as
// another one. Widths are measured on Device (the screen when none).
struct FittedNumber {
    QString text;
    QFont font;
    bool changed = false; // another font or "###"
};
FittedNumber FitNumber(const QString &text, const QFont &font, int room, const QPaintDevice *device = nullptr,
                       int smallestPx = 7);

// A text that reads as a plain number ("-1234.5", "12,345.60", ".5"), spaces around it aside.
bool IsNumberText(const QString &text);
