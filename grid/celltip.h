#pragma once
// The tip of a cell whose text is cut: the whole text, broken into lines of a readable width, the
// same in every grid.
#include <QString>

class QFont;
class QPoint;
class QRect;
class QWidget;

// Widest line of a tip in Font: sixty average characters.
int CellTipWidth(const QFont &Font);
// Text broken into lines no wider than Width in Font, at word boundaries where there are any and
// between any two characters otherwise; a break only adds a line feed, nothing is dropped.
QString WrapTipText(const QString &Text, const QFont &Font, int Width);
// Shows the whole of Text as Widget's tip at GlobalPos; it goes when the mouse leaves Rect (in
// Widget's coordinates; empty: when it moves).
void ShowCellTip(QWidget *Widget, const QPoint &GlobalPos, const QString &Text, const QRect &Rect);
