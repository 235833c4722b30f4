#pragma once
// Checks of a laid-out window: no text wider than the control that shows it, no two controls on
// top of each other, none sticking out of its parent, and no standard button left in English.
#include <QStringList>
#include <functional>

class QWidget;
class TQorExGrid;

// A short name of a widget with its place, for the fault lines.
QString WidgetPlace(const QWidget *W);
// The faults of W and of everything under it that is visible within Root. Extra checks one widget
// more (a grid's columns, say).
void CheckLayout(const QWidget *Root, const QWidget *W, QStringList &Faults,
                 const std::function<void(const QWidget *, QStringList &)> &Extra = {});
// The texts of a grid: column captions (the lower line of a two-level one) within their columns,
// the header high enough for its lines, and in a read-only grid every code, barcode, document,
// serial and phone number whole within its column.
void CheckGridTexts(const TQorExGrid *G, QStringList &Faults);
