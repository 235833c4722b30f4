#include "windowdrag.h"

#include <QApplication>
#include <QMouseEvent>
#include <QWidget>
#include <QWindow>

std::function<bool(QWindow *)> TWindowDrag::SystemMoveProc = [](QWindow *w) { return w && w->startSystemMove(); };
std::function<bool()> TWindowDrag::SelfPlaced = [] {
    return !QGuiApplication::platformName().startsWith(QLatin1String("wayland"));
};

TWindowDrag::TWindowDrag(QWidget *Window) : QObject(Window), m_window(Window)
{
}

TWindowDrag::~TWindowDrag()
{
    End();
}

void TWindowDrag::Arm(const QPoint &Global)
{
    m_armed = true;
    m_dragging = false;
    m_press = Global;
    // Every move and release of the application, whichever control the press went to.
    qApp->installEventFilter(this);
}

void TWindowDrag::End()
{
    m_armed = m_dragging = false;
    if (qApp)
        qApp->removeEventFilter(this);
}

bool TWindowDrag::eventFilter(QObject *, QEvent *Event)
{
    if (Event->type() == QEvent::MouseButtonRelease)
        End();
    else if (Event->type() == QEvent::MouseMove)
        follow(static_cast<QMouseEvent *>(Event));
    return false;
}

void TWindowDrag::follow(QMouseEvent *Event)
{
    if (!Active())
        return;
    // A move with the button up ends any drag whose release went elsewhere.
    if (!(Event->buttons() & Qt::LeftButton)) {
        End();
        return;
    }
    const QPoint global = Event->globalPosition().toPoint();
    // A click is no drag: the window moves only once the pointer left the press point.
    if (m_armed && (global - m_press).manhattanLength() >= QApplication::startDragDistance()) {
        m_armed = false;
        m_dragging = true;
        m_offset = m_press - m_window->pos();
        if (SelfPlaced && !SelfPlaced())
            QMetaObject::invokeMethod(this, &TWindowDrag::handToSystem, Qt::QueuedConnection);
    }
    if (m_dragging)
        m_window->move(global - m_offset);
}

void TWindowDrag::handToSystem()
{
    // Only a drag still running: its release may already have ended it.
    if (m_dragging && SystemMoveProc && SystemMoveProc(m_window->windowHandle()))
        End();
}
