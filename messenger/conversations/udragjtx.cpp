/*
 * Lets the user move a target widget by dragging it and resize it through eight handles around it.
 * The event filter turns mouse events into steps: a drag on the target shifts its geometry and
 * places the handles round it again, while a drag on a handle moves that handle, lines up the
 * other seven and then fits the current target to them. Pressing a target makes it current, and
 * CurIndex decides which one a handle resizes. Handles and target must share a parent, because
 * their positions are compared directly.
 */
#include "udragjtx.h"

#include <QMouseEvent>

namespace uDragJTX {

namespace {
// With the left handles at x 98, a right handle may go to 113 but not to 112. A gap of 15 gives a
// target 16 pixels wide, as fitTargetToHandles adds one.
constexpr int MinGap = 15; // between the Lefts (Tops) of opposite handles
}

TDragClass::TDragClass(QWidget *Owner) : QObject(Owner)
{
    // Creates the handles through the addresses of the members, so this loop must come before any
    // use of them. They stay hidden until SetHandlesVisible.
    for (TDragPoint **h : {&HTopLeft, &HBottomLeft, &HTopRight, &HBottomRight, &HLeft, &HTop, &HRight, &HBottom}) {
        *h = new TDragPoint(Owner);
        (*h)->hide();
        (*h)->installEventFilter(this);
    }
    HTopLeft->setCursor(Qt::SizeFDiagCursor);
    HBottomRight->setCursor(Qt::SizeFDiagCursor);
    HBottomLeft->setCursor(Qt::SizeBDiagCursor);
    HTopRight->setCursor(Qt::SizeBDiagCursor);
    HLeft->setCursor(Qt::SizeHorCursor);
    HRight->setCursor(Qt::SizeHorCursor);
    HTop->setCursor(Qt::SizeVerCursor);
    HBottom->setCursor(Qt::SizeVerCursor);
}

TDragClass::~TDragClass()
{
    // Attached controls stay, without our handlers.
    for (const QPointer<QWidget> &t : std::as_const(Targets))
        if (t)
            t->removeEventFilter(this);
    // The handles are children of a widget, not of the controller, so it deletes them itself.
    for (TDragPoint *h : handles())
        delete h;
}

QList<TDragPoint *> TDragClass::handles() const
{
    return {HTopLeft, HBottomLeft, HTopRight, HBottomRight, HLeft, HTop, HRight, HBottom};
}

QWidget *TDragClass::Current() const
{
    // Null when nothing is attached, and also when the current target has been destroyed, since
    // the QPointer then reads null.
    return CurIndex >= 0 && CurIndex < Targets.size() ? Targets.at(CurIndex).data() : nullptr;
}

bool TDragClass::AddControl(QWidget *Control)
{
    // A parent is required because the handles are put beside the control, in its parent's
    // coordinates.
    if (!Control || !Control->parentWidget() || Targets.contains(Control))
        return false;
    Targets.append(Control);
    // The newest control becomes the current one. Its handles are placed but not shown yet.
    CurIndex = int(Targets.size()) - 1;
    Control->setCursor(Qt::SizeAllCursor);
    Control->installEventFilter(this);
    SetHandlesParent(Control->parentWidget());
    PlaceHandles(Control->geometry());
    return true;
}

void TDragClass::SetHandlesVisible(bool Visible)
{
    for (TDragPoint *h : handles()) {
        h->setVisible(Visible);
        if (Visible)
            h->raise();
    }
}

// R and B lie one past the last pixel. For a target at x 100 and 50 wide, L is 100 and R 150: the
// left handles go to 98 and the right ones to 147, so their centres (+2) sit on columns 100 and
// 149, the first and last of the target.
void TDragClass::PlaceHandles(int L, int T, int R, int B)
{
    const int mx = (L + R) / 2, my = (T + B) / 2;
    HTopLeft->move(L - 2, T - 2);
    HBottomLeft->move(L - 2, B - 3);
    HTopRight->move(R - 3, T - 2);
    HBottomRight->move(R - 3, B - 3);
    HLeft->move(L - 2, my - 2);
    HTop->move(mx - 2, T - 2);
    HRight->move(R - 3, my - 2);
    HBottom->move(mx - 3, B - 3);
}

void TDragClass::SetHandlesParent(QWidget *Parent)
{
    for (TDragPoint *h : handles())
        if (h->parentWidget() != Parent) {
            // setParent hides a widget and moves it to (0, 0), so visibility is restored here and
            // the callers place the handles afterwards.
            const bool visible = h->isVisible();
            h->setParent(Parent);
            h->setVisible(visible);
        }
}

void TDragClass::SelectTarget(QWidget *Control)
{
    const int i = int(Targets.indexOf(Control));
    if (i >= 0)
        CurIndex = i;
}

void TDragClass::TargetMouseDown(QWidget *Target, Qt::MouseButton Button, const QPoint &ScreenPos)
{
    // Any button selects the target and shows its handles, but just the left one starts a move.
    if (Button == Qt::LeftButton) {
        Moving = true;
        LastPos = ScreenPos;
    }
    SetHandlesParent(Target->parentWidget());
    PlaceHandles(Target->geometry());
    SetHandlesVisible(true);
    SelectTarget(Target);
}

void TDragClass::TargetMouseMove(QWidget *Target, Qt::MouseButtons Buttons, Qt::KeyboardModifiers Mods,
                                 const QPoint &ScreenPos)
{
    if (!Moving || Buttons != Qt::LeftButton || Mods != Qt::NoModifier)
        return;
    int dx = ScreenPos.x() - LastPos.x();
    int dy = ScreenPos.y() - LastPos.y();
    QRect g = Target->geometry();
    const TBounds &b = DragBounds;
    // A target at or past a bound that is pushed further out is put on the bound and loses that
    // axis of the step; the other axis still moves. With Right at 800, a target 100 wide at x 700
    // stays there for dx 5 but follows dx -5.
    if (b.Left >= g.left() && dx < 0) {
        g.moveLeft(b.Left);
        dx = 0;
    }
    if (b.Top >= g.top() && dy < 0) {
        g.moveTop(b.Top);
        dy = 0;
    }
    if (g.left() + g.width() >= b.Right && dx > 0) {
        g.moveLeft(b.Right - g.width());
        dx = 0;
    }
    if (g.top() + g.height() >= b.Bottom && dy > 0) {
        g.moveTop(b.Bottom - g.height());
        dy = 0;
    }
    g.translate(dx, dy);
    Target->setGeometry(g);
    PlaceHandles(g);
    // The next step counts from here, so dx and dy are differences between two events, not since
    // the press.
    LastPos = ScreenPos;
}

void TDragClass::TargetMouseUp()
{
    Moving = false;
}

void TDragClass::HandleMouseDown(TDragPoint *Handle, Qt::MouseButton Button, const QPoint &ScreenPos)
{
    if (Button != Qt::LeftButton)
        return;
    Handle->Dragging = true;
    Handle->LastPos = ScreenPos;
}

void TDragClass::HandleMouseMove(Qt::MouseButtons Buttons, Qt::KeyboardModifiers Mods, const QPoint &ScreenPos)
{
    if (Buttons != Qt::LeftButton || Mods != Qt::NoModifier)
        return;
    // The Dragging flag, not the widget that got the event, picks the handle to move. The target
    // is fitted last, since it is measured from the aligned handles.
    for (TDragPoint *h : handles())
        if (h->Dragging) {
            moveHandle(h, ScreenPos);
            fitTargetToHandles();
            return;
        }
}

void TDragClass::HandleMouseUp(TDragPoint *Handle, Qt::MouseButton Button)
{
    if (Button == Qt::LeftButton)
        Handle->Dragging = false;
}

void TDragClass::moveHandle(TDragPoint *h, const QPoint &cur)
{
    h->CurPos = cur;
    const bool left = h == HTopLeft || h == HBottomLeft || h == HLeft;
    const bool right = h == HTopRight || h == HBottomRight || h == HRight;
    const bool top = h == HTopLeft || h == HTopRight || h == HTop;
    const bool bottom = h == HBottomLeft || h == HBottomRight || h == HBottom;
    const bool edge = h == HLeft || h == HTop || h == HRight || h == HBottom;
    // Edge handles move along one axis, corners along both.
    int dx = left || right ? cur.x() - h->LastPos.x() : 0;
    int dy = top || bottom ? cur.y() - h->LastPos.y() : 0;
    const TBounds &b = DragBounds;
    // A centre outside the bounds is put back on them instead of following the pointer.
    if (left && h->X() < b.Left)
        dx = b.Left - h->X();
    if (right && h->X() > b.Right)
        dx = b.Right - h->X();
    if (top && h->Y() < b.Top)
        dy = b.Top - h->Y();
    if (bottom && h->Y() > b.Bottom)
        dy = b.Bottom - h->Y();
    const int nl = h->x() + dx, nt = h->y() + dy;
    bool refuseX = false, refuseY = false;
    // The new place is measured against the opposite handle, so the box can neither shrink below
    // MinGap nor turn inside out.
    if (left)
        refuseX = HRight->x() - nl < MinGap;
    if (right)
        refuseX = nl - HLeft->x() < MinGap;
    if (top)
        refuseY = (h == HTopLeft ? HBottomLeft->y() : h == HTopRight ? HBottomRight->y() : HBottom->y()) - nt < MinGap;
    if (bottom)
        refuseY = nt - (h == HBottomLeft ? HTopLeft->y() : h == HBottomRight ? HTopRight->y() : HTop->y()) < MinGap;
    if (edge && (refuseX || refuseY))
        return; // the whole move is ignored and LastPos stays
    // A corner refused on one axis can still follow the pointer on the other.
    if (refuseX)
        dx = 0;
    if (refuseY)
        dy = 0;
    h->move(h->x() + dx, h->y() + dy);
    // Both axes count from here next time, even one that was just refused.
    h->LastPos = cur;
    alignHandles(h);
}

void TDragClass::alignHandles(TDragPoint *moved)
{
    // The moved handle's coordinates replace those of its side: HLeft dragged from 98 to 90 takes
    // both left corners to 90 as well.
    int leftX = HTopLeft->x(), rightX = HTopRight->x(), topY = HTopLeft->y(), bottomY = HBottomLeft->y();
    if (moved == HTopLeft || moved == HBottomLeft || moved == HLeft)
        leftX = moved->x();
    if (moved == HTopRight || moved == HBottomRight || moved == HRight)
        rightX = moved->x();
    if (moved == HTopLeft || moved == HTopRight || moved == HTop)
        topY = moved->y();
    if (moved == HBottomLeft || moved == HBottomRight || moved == HBottom)
        bottomY = moved->y();
    HTopLeft->move(leftX, topY);
    HBottomLeft->move(leftX, bottomY);
    HTopRight->move(rightX, topY);
    HBottomRight->move(rightX, bottomY);
    // The edge handles are centred from the corners, so the corners have to be moved first.
    HLeft->move(leftX, (HTopLeft->y() + HBottomLeft->y()) / 2);
    HRight->move(rightX, (HTopRight->y() + HBottomRight->y()) / 2);
    HTop->move((HTopLeft->x() + HTopRight->x()) / 2, topY);
    HBottom->move((HBottomLeft->x() + HBottomRight->x()) / 2, bottomY);
}

void TDragClass::fitTargetToHandles()
{
    QWidget *t = Current();
    if (!t)
        return;
    const int left = HTopLeft->x() + 2, top = HTopLeft->y() + 2;
    // Reverses PlaceHandles: left handles at 98 and right ones at 147 give left 100 and width 147
    // - 100 + 3 = 50.
    t->setGeometry(left, top, HTopRight->x() - left + 3, HBottomLeft->y() - top + 3);
}

bool TDragClass::eventFilter(QObject *watched, QEvent *event)
{
    const QEvent::Type type = event->type();
    if (type != QEvent::MouseButtonPress && type != QEvent::MouseMove && type != QEvent::MouseButtonRelease)
        return QObject::eventFilter(watched, event);
    auto *me = static_cast<QMouseEvent *>(event);
    // Screen positions, because the watched widget moves during the drag and local ones would
    // shift with it.
    const QPoint pos = me->globalPosition().toPoint();
    if (auto *h = qobject_cast<TDragPoint *>(watched); h && handles().contains(h)) {
        if (type == QEvent::MouseButtonPress)
            HandleMouseDown(h, me->button(), pos);
        else if (type == QEvent::MouseMove)
            HandleMouseMove(me->buttons(), me->modifiers(), pos);
        else
            HandleMouseUp(h, me->button());
        // Handle events end here, while those of a target return false below and still reach its
        // own handlers.
        return true;
    }
    auto *w = qobject_cast<QWidget *>(watched);
    if (!w || !Targets.contains(w))
        return QObject::eventFilter(watched, event);
    if (type == QEvent::MouseButtonPress)
        TargetMouseDown(w, me->button(), pos);
    else if (type == QEvent::MouseMove)
        TargetMouseMove(w, me->buttons(), me->modifiers(), pos);
    else
        TargetMouseUp();
    return false;
}

} // namespace uDragJTX
