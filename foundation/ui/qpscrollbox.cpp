/*
 * Scrolls a vertical bar by keys and wheel and reports, after a short delay, that the end is near.
 * When the mouse enters, the focused widget is remembered and a line edit of no size takes the
 * focus, so that the event filter can turn its key presses into scroll steps; leaving gives the
 * focus back. Position changes reach ScrollWatch through the scroll bar's signal, and it compares
 * them with LastPosition before starting the timer.
 */
#include "qpscrollbox.h"

#include <QApplication>
#include <QEnterEvent>
#include <QKeyEvent>
#include <QLineEdit>
#include <QScrollBar>
#include <QWheelEvent>

TQpScrollBox::TQpScrollBox(QWidget *parent) : QScrollArea(parent)
{
    FocusCatcher = new QLineEdit(this);
    FocusCatcher->setObjectName(QStringLiteral("FocusCatcher"));
    FocusCatcher->setReadOnly(true);
    // It has no area but is not hidden, because enterEvent gives it the focus only while it is
    // visible and enabled.
    FocusCatcher->setGeometry(0, 0, 0, 0);
    FocusCatcher->installEventFilter(this);
    BottomTimer = new SeamTimer(this);
    BottomTimer->setInterval(5);
    BottomTimer->setSingleShot(true);
    connect(BottomTimer, &SeamTimer::timeout, this, &TQpScrollBox::BottomTick);
    connect(verticalScrollBar(), &QScrollBar::valueChanged, this, &TQpScrollBox::ScrollWatch);
}

int TQpScrollBox::Position() const
{
    return verticalScrollBar()->value();
}

void TQpScrollBox::enterEvent(QEnterEvent *e)
{
    QScrollArea::enterEvent(e);
    if (!CanMouseEnterLeave)
        return;
    // Held in a QPointer, so a widget deleted while the mouse is inside reads as null and
    // leaveEvent skips it.
    SavedFocus = QApplication::focusWidget();
    if (FocusCatcher->isEnabled() && FocusCatcher->isVisible())
        FocusCatcher->setFocus();
}

void TQpScrollBox::leaveEvent(QEvent *e)
{
    QScrollArea::leaveEvent(e);
    if (!CanMouseEnterLeave)
        return;
    if (SavedFocus && SavedFocus->isEnabled() && SavedFocus->isVisible())
        SavedFocus->setFocus();
}

bool TQpScrollBox::eventFilter(QObject *o, QEvent *e)
{
    if (o == FocusCatcher && e->type() == QEvent::KeyPress) {
        auto *k = static_cast<QKeyEvent *>(e);
        int key = k->key();
        KeyScroll(key, k->modifiers());
        return true; // every key is swallowed
    }
    return QScrollArea::eventFilter(o, e);
}

void TQpScrollBox::KeyScroll(int &Key, Qt::KeyboardModifiers)
{
    // Keys other than Up and Down give 0: the position stays and OnMouseWheel is not called.
    const int delta = Key == Qt::Key_Up ? -ScrollStep : Key == Qt::Key_Down ? ScrollStep : 0;
    verticalScrollBar()->setValue(Position() + delta);
    if (delta != 0 && OnMouseWheel) {
        bool handled = true;
        OnMouseWheel(this, Qt::NoModifier, delta, QPoint(0, 0), handled);
    }
    Key = 0;
}

void TQpScrollBox::WheelScroll(Qt::KeyboardModifiers Shift, int WheelDelta, QPoint MousePos, bool &Handled)
{
    // Only the sign of WheelDelta matters, not its size. With the default ScrollStep of 120, a
    // positive delta moves up by 40, and zero or a negative one moves down by 40. The handler
    // receives this step, not the raw delta.
    int step = ScrollStep / 3;
    if (WheelDelta < 1)
        step = -step;
    verticalScrollBar()->setValue(Position() - step);
    if (OnMouseWheel)
        OnMouseWheel(this, Shift, step, MousePos, Handled);
}

void TQpScrollBox::wheelEvent(QWheelEvent *e)
{
    // Starts as true; a handler that clears it makes the event ignored, so Qt offers it to the
    // parent widget.
    bool handled = true;
    WheelScroll(e->modifiers(), e->angleDelta().y(), e->position().toPoint(), handled);
    e->setAccepted(handled);
}

void TQpScrollBox::resizeEvent(QResizeEvent *e)
{
    QScrollArea::resizeEvent(e);
    ScrollWatch();
}

void TQpScrollBox::ScrollWatch()
{
    const int pos = Position();
    const int range = widget() ? widget()->height() : 0;
    // Content 1000 high in a viewport of 300 starts the timer from position 611 on, since 910 must
    // be less than 300 + 611. Moving up never starts it.
    if (pos > LastPosition && range - 90 < viewport()->height() + pos)
        BottomTimer->start();
    LastPosition = pos;
    if (OnCanResize) {
        int w = width(), h = height();
        bool resize = true;
        OnCanResize(this, w, h, resize);
    }
}

void TQpScrollBox::BottomTick()
{
    BottomTimer->stop();
    if (OnScrollBottom)
        OnScrollBottom(this);
}
