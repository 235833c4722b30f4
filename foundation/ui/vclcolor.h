#pragma once
// The framework's colour numbers as the own controls use them: low byte red, then green, then
// blue; negative values name system colours, drawn here with the classic desktop scheme so that
// pictures look the same on every machine.
#include <QColor>

namespace VclColor {
constexpr int clBlack = 0x000000;
constexpr int clWhite = 0xFFFFFF;
constexpr int clRed = 0x0000FF;
constexpr int clBlue = 0xFF0000;
constexpr int clYellow = 0x00FFFF;
constexpr int clGray = 0x808080;
constexpr int clWindow = int(0xFF000005);
constexpr int clWindowText = int(0xFF000008);
constexpr int clInactiveBorder = int(0xFF00000B);
constexpr int clBtnFace = int(0xFF00000F);
constexpr int clBtnShadow = int(0xFF000010);
constexpr int clBtnHighlight = int(0xFF000014);
constexpr int cl3DDkShadow = int(0xFF000015);
constexpr int clActiveCaption = int(0xFF000002);
constexpr int clInactiveCaptionText = int(0xFF000013);
constexpr int clGradientActiveCaption = int(0xFF00001B);
constexpr int clGradientInactiveCaption = int(0xFF00001C);

QColor toQColor(int value);
// The same with an alpha value 0..255.
QColor toQColor(int value, int alpha);
} // namespace VclColor

namespace TextFmt {
// 32-bit colour value: low byte red, then green, then blue.
QColor color(int value);
int colorValue(const QColor &c);
} // namespace TextFmt
