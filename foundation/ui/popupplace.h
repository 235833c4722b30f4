#pragma once
// Where a pop-up (a picker, a drop-down list, a calendar) goes beside what opened it: below it when
// the room below holds it, else above it when the room above does, else on the side with more room,
// cut to that room; moved left when it would run off the right edge. Every pop-up is placed here,
// so none opens off the screen or past the window that hosts it.
#include <QRect>

class QWidget;

namespace PopupPlace {
// Anchor and Room in one coordinate system. The answer has Size, its height cut only when neither
// side holds it.
QRect place(const QSize &Size, const QRect &Anchor, const QRect &Room);
// The work area of the screen at a global point (the primary screen's when none is there), two
// pixels in from its left and right edges.
QRect screenRoom(const QPoint &Global);
// Places Popup beside AnchorGlobal (a rectangle in screen coordinates): a window within the work
// area of its screen, a child widget within its parent.
void placeBeside(QWidget *Popup, const QRect &AnchorGlobal);
// A window shown where it was put: placed by the same rule as if opened from its top left point
// (where it is when it fits there).
void keepOnScreen(QWidget *Popup);
// The global rectangle of a widget, or of a part of it given in its own coordinates.
QRect globalRect(const QWidget *W);
QRect globalRect(const QWidget *W, const QRect &Local);
} // namespace PopupPlace
