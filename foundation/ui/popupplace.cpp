/*
 * Finds a pop-up's position with plain rectangles. place makes the decision in whatever coordinate
 * system it is given; placeBeside supplies screen coordinates for a window and the parent's
 * coordinates for a child widget, then applies the answer.
 */
#include "popupplace.h"

#include <QGuiApplication>
#include <QScreen>
#include <QWidget>

namespace PopupPlace {

QRect place(const QSize &Size, const QRect &Anchor, const QRect &Room)
{
    int w = Size.width(), h = Size.height();
    // bottom() is the last row inside, so both values count free rows.
    const int below = Room.bottom() - Anchor.bottom();
    const int above = Anchor.top() - Room.top();
    int y = Anchor.bottom() + 1;
    if (h > below) {
        // With rows 0 to 99 and an anchor on 60 to 79, 20 rows are free below and 60 above: height
        // 50 goes to y = 10, height 70 is cut to 60 at y = 0.
        if (h <= above || above > below) {
            h = std::min(h, above);
            y = Anchor.top() - h;
        } else {
            h = std::max(0, below);
        }
    }
    int x = Anchor.left();
    if (x + w > Room.right() + 1)
        x = Room.right() + 1 - w;
    // The left edge is applied last, so a pop-up wider than the room starts there and runs over on
    // the right.
    x = std::max(x, Room.left());
    return QRect(x, y, w, h);
}

QRect screenRoom(const QPoint &Global)
{
    QScreen *s = QGuiApplication::screenAt(Global);
    if (!s)
        s = QGuiApplication::primaryScreen();
    // two pixels clear of either side, as the pop-ups have always kept
    return (s ? s->availableGeometry() : QRect(0, 0, 1024, 768)).adjusted(2, 0, -2, 0);
}

void placeBeside(QWidget *Popup, const QRect &AnchorGlobal)
{
    if (!Popup)
        return;
    QSize size = Popup->size();
    if (Popup->isWindow()) {
        // the frame the window system adds counts against the room too (known once shown; the
        // pop-ups are frameless)
        QMargins m;
        if (Popup->isVisible()) {
            const QRect frame = Popup->frameGeometry(), inner = Popup->geometry();
            m = QMargins(std::max(0, inner.left() - frame.left()), std::max(0, inner.top() - frame.top()),
                         std::max(0, frame.right() - inner.right()), std::max(0, frame.bottom() - inner.bottom()));
        }
        const QRect r = place(size.grownBy(m), AnchorGlobal, screenRoom(AnchorGlobal.center()));
        // resize sets the inner size, so the frame margins come off again, while move positions
        // the frame. The minimum height wins over the cut.
        if (r.height() != size.height() + m.top() + m.bottom())
            Popup->resize(size.width(), std::max(Popup->minimumHeight(), r.height() - m.top() - m.bottom()));
        Popup->move(r.topLeft());
        return;
    }
    QWidget *host = Popup->parentWidget();
    if (!host)
        return;
    const QRect anchor(host->mapFromGlobal(AnchorGlobal.topLeft()), AnchorGlobal.size());
    const QRect r = place(size, anchor, host->rect());
    if (r.height() != size.height())
        Popup->resize(size.width(), std::max(Popup->minimumHeight(), r.height()));
    Popup->move(r.topLeft());
}

void keepOnScreen(QWidget *Popup)
{
    // An anchor of height 0 has its bottom one row above its top, so "below" it is exactly the
    // current position.
    if (Popup && Popup->isWindow())
        placeBeside(Popup, QRect(Popup->pos(), QSize(1, 0)));
}

QRect globalRect(const QWidget *W)
{
    return W ? QRect(W->mapToGlobal(QPoint(0, 0)), W->size()) : QRect();
}

QRect globalRect(const QWidget *W, const QRect &Local)
{
    return W ? QRect(W->mapToGlobal(Local.topLeft()), Local.size()) : QRect();
}

} // namespace PopupPlace
