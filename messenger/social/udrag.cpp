/*
 * Resizes and moves a square frame with the mouse. The positions of four small handle widgets hold
 * the frame's state: Corners reads them, DragCorner computes the next four points, and the handles
 * and the target are placed from those. Moving the target goes the other way, with the handles
 * following its geometry. AddControl must come first for the target to be moved, since it installs
 * the event filter there.
 */
#include "udrag.h"

#include <QMouseEvent>
#include <QPainter>

namespace uDrag {

// R and B lie one past the last pixel, while the points lie on pixels: L 10 and R 110 give points
// at x 10 and x 109.
TCorners PlaceCorners(int L, int T, int R, int B)
{
    TCorners c;
    c.P[TopLeft] = QPoint(L, T);
    c.P[BottomLeft] = QPoint(L, B - 1);
    c.P[TopRight] = QPoint(R - 1, T);
    c.P[BottomRight] = QPoint(R - 1, B - 1);
    return c;
}

// Reverses PlaceCorners: points at x 10 and 109 give a width of 109 - 10 + 1 = 100. BottomRight is
// not read, so it has to agree with the other three.
QRect FitTarget(const TCorners &C)
{
    const int l = C.P[TopLeft].x(), t = C.P[TopLeft].y();
    return QRect(l, t, C.P[TopRight].x() - l + 1, C.P[BottomLeft].y() - t + 1);
}

// The vertical step is derived from the horizontal one at equal size, which keeps a square frame
// square. When the result would be too narrow, C comes back unchanged, and the caller detects this
// by comparing.
TCorners DragCorner(const TCorners &C, TCorner Which, int D, const TBounds &Bounds)
{
    const QPoint cur = C.P[Which];
    int d = D;
    if ((Which == TopLeft || Which == BottomLeft) && cur.x() < Bounds.Left)
        d = Bounds.Left - cur.x();
    if ((Which == TopRight || Which == BottomRight) && cur.x() > Bounds.Right)
        d = Bounds.Right - cur.x();
    // TopLeft and BottomRight move along the diagonal, the others against it.
    const int sign = Which == TopLeft || Which == BottomRight ? 1 : -1;
    // With D 10, TopRight moves by (10, -10) and the frame grows, while TopLeft moves by (10, 10)
    // and it shrinks.
    int dx = d, dy = sign * d;
    const int ny = cur.y() + dy;
    int limit = 0;
    bool hit = false;
    if ((Which == TopLeft || Which == TopRight) && ny < Bounds.Top) {
        limit = Bounds.Top;
        hit = true;
    } else if (Which == BottomLeft && ny > Bounds.Bottom - 1) {
        limit = Bounds.Bottom - 1;
        hit = true;
    } else if (Which == BottomRight && ny > Bounds.Bottom) {
        limit = Bounds.Bottom;
        hit = true;
    }
    // At a vertical limit the shortened dy decides and dx follows. TopLeft at (30, 8) with D -20
    // and Top 0 would reach y -12; instead both steps become -8 and it stops at (22, 0).
    if (hit) {
        dy = limit - cur.y();
        dx = sign * dy;
    }
    const QPoint moved = cur + QPoint(dx, dy);
    // The other corner of the same edge.
    const QPoint other = C.P[Which == TopLeft      ? TopRight
                             : Which == TopRight   ? TopLeft
                             : Which == BottomLeft ? BottomRight
                                                   : BottomLeft];
    // Measured between handle centres: a distance of 15 is accepted and makes a target 16 pixels
    // wide, 14 is refused.
    if (std::abs(other.x() - moved.x()) < 15)
        return C;
    TCorners out = C;
    out.P[Which] = moved;
    // The diagonally opposite corner stays put; each neighbour takes over the one coordinate it
    // shares with the moved corner.
    switch (Which) {
    case TopLeft:
        out.P[BottomLeft].setX(moved.x());
        out.P[TopRight].setY(moved.y());
        break;
    case BottomLeft:
        out.P[TopLeft].setX(moved.x());
        out.P[BottomRight].setY(moved.y());
        break;
    case TopRight:
        out.P[TopLeft].setY(moved.y());
        out.P[BottomRight].setX(moved.x());
        break;
    case BottomRight:
        out.P[BottomLeft].setY(moved.y());
        out.P[TopRight].setX(moved.x());
        break;
    }
    return out;
}

TDragPoint::TDragPoint(QWidget *parent) : QWidget(parent)
{
    resize(5, 5);
    hide();
}

void TDragPoint::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.fillRect(rect(), Qt::red);
}

TDragClass::TDragClass(QWidget *Owner) : QObject(Owner)
{
    HTopLeft = new TDragPoint(Owner);
    HBottomLeft = new TDragPoint(Owner);
    HTopRight = new TDragPoint(Owner);
    HBottomRight = new TDragPoint(Owner);
    HTopLeft->setCursor(Qt::SizeFDiagCursor);
    HBottomRight->setCursor(Qt::SizeFDiagCursor);
    HBottomLeft->setCursor(Qt::SizeBDiagCursor);
    HTopRight->setCursor(Qt::SizeBDiagCursor);
    for (TDragPoint *h : {HTopLeft, HBottomLeft, HTopRight, HBottomRight})
        h->installEventFilter(this);
}

TDragClass::~TDragClass()
{
    if (m_target)
        m_target->removeEventFilter(this);
    for (TDragPoint *h : {HTopLeft, HBottomLeft, HTopRight, HBottomRight})
        delete h;
}

TDragPoint *TDragClass::handle(TCorner c) const
{
    switch (c) {
    case TopLeft:
        return HTopLeft;
    case BottomLeft:
        return HBottomLeft;
    case TopRight:
        return HTopRight;
    default:
        return HBottomRight;
    }
}

void TDragClass::AddControl(QWidget *Target)
{
    if (m_target)
        m_target->removeEventFilter(this);
    m_target = Target;
    // As siblings of the target, the handles share its coordinate system. Qt hides a widget that
    // gets a new parent, so SetHandlesVisible(true) is needed afterwards.
    for (TDragPoint *h : {HTopLeft, HBottomLeft, HTopRight, HBottomRight})
        h->setParent(Target->parentWidget());
    Target->installEventFilter(this);
    PlaceHandles(Target->geometry());
}

TCorners TDragClass::Corners() const
{
    TCorners c;
    for (int i = 0; i < 4; ++i)
        c.P[i] = handle(TCorner(i))->Centre();
    return c;
}

void TDragClass::PlaceHandles(const QRect &R)
{
    const TCorners c = PlaceCorners(R.left(), R.top(), R.left() + R.width(), R.top() + R.height());
    for (int i = 0; i < 4; ++i)
        handle(TCorner(i))->MoveTo(c.P[i]);
}

void TDragClass::SetHandlesVisible(bool V)
{
    for (TDragPoint *h : {HTopLeft, HBottomLeft, HTopRight, HBottomRight}) {
        h->setVisible(V);
        // Raised because the target, a sibling, could otherwise cover them.
        if (V)
            h->raise();
    }
}

void TDragClass::HandleMouseDown(TCorner Which, const QPoint &ScreenPos)
{
    m_dragging = Which;
    m_last = ScreenPos;
}

void TDragClass::HandleMouseMove(TCorner Which, const QPoint &ScreenPos)
{
    if (m_dragging != Which)
        return;
    const TCorners before = Corners();
    const TCorners after = DragCorner(before, Which, ScreenPos.x() - m_last.x(), DragBounds);
    // A refused step leaves m_last alone, so movement adds up: after a refusal at D -5, a pointer
    // 5 pixels further left is tried as -10.
    if (after == before)
        return;
    m_last = ScreenPos;
    for (int i = 0; i < 4; ++i)
        handle(TCorner(i))->MoveTo(after.P[i]);
    if (m_target) {
        m_target->setGeometry(FitTarget(after));
        m_target->update();
    }
}

void TDragClass::HandleMouseUp(TCorner Which)
{
    if (m_dragging != Which)
        return;
    // Cleared before the callback, which thus finds the drag over; -1 matches no TCorner.
    m_dragging = -1;
    if (OnChange)
        OnChange(handle(Which));
}

bool TDragClass::eventFilter(QObject *o, QEvent *e)
{
    const auto type = e->type();
    // The cast below is valid only for mouse events, so other types leave here.
    if (type != QEvent::MouseButtonPress && type != QEvent::MouseMove && type != QEvent::MouseButtonRelease)
        return QObject::eventFilter(o, e);
    auto *me = static_cast<QMouseEvent *>(e);
    // Screen positions are used because the widget moves under the pointer, and its own
    // coordinates would shift with it.
    const QPoint g = me->globalPosition().toPoint();
    for (int i = 0; i < 4; ++i)
        if (o == handle(TCorner(i))) {
            if (type == QEvent::MouseButtonPress && me->button() == Qt::LeftButton)
                HandleMouseDown(TCorner(i), g);
            else if (type == QEvent::MouseMove)
                HandleMouseMove(TCorner(i), g);
            else if (type == QEvent::MouseButtonRelease && me->button() == Qt::LeftButton)
                HandleMouseUp(TCorner(i));
            return true;
        }
    if (o == m_target) {
        if (type == QEvent::MouseButtonPress && me->button() == Qt::LeftButton) {
            Moving = true;
            m_last = g;
            m_moveStart = m_target->pos();
        } else if (type == QEvent::MouseMove && Moving) {
            // The offset counts from the press, not from the last event, so clamping loses
            // nothing. With Left 0, a target pressed at x 10 and pulled 30 left stops at 0; once
            // the pointer is only 5 left of the press, it stands at 5.
            QPoint p = m_moveStart + (g - m_last);
            // std::clamp needs an upper bound not below the lower one. For bounds 0 to 100 and a
            // width of 120, 100 - 120 is -20, max raises it to 0, and the target stays at the left
            // edge.
            p.setX(std::clamp(p.x(), DragBounds.Left, std::max(DragBounds.Left, DragBounds.Right - m_target->width())));
            p.setY(std::clamp(p.y(), DragBounds.Top, std::max(DragBounds.Top, DragBounds.Bottom - m_target->height())));
            m_target->move(p);
            PlaceHandles(m_target->geometry());
        } else if (type == QEvent::MouseButtonRelease) {
            Moving = false;
            if (OnChange)
                OnChange(m_target);
        }
        return true;
    }
    return QObject::eventFilter(o, e);
}

} // namespace uDrag
