#pragma once
// Moving a frameless window by a part of it (a title bar, a bare panel, a picture). A press arms
// the drag; once the pointer has left the press point the window follows it, and only while the
// left button is down: the release, or any move with the button up, ends it. The window moves
// itself: a move handed to the window system races the release of a quick flick and, when it
// loses, holds the window to the pointer. Only where a program cannot place its own windows is the
// move handed over.
#include <QObject>
#include <QPoint>
#include <functional>

class QMouseEvent;
class QWidget;
class QWindow;

class TWindowDrag : public QObject
{
public:
    explicit TWindowDrag(QWidget *Window);
    ~TWindowDrag() override;

    // A left press at Global (a screen point) on a part that moves the window.
    void Arm(const QPoint &Global);
    void End();
    bool Active() const { return m_armed || m_dragging; }

    // Hands a move to the window system; used only where windows cannot place themselves (see
    // SelfPlaced). Tests put a window manager of their own here.
    static std::function<bool(QWindow *)> SystemMoveProc;
    // False on platforms where a program cannot move its own windows (Wayland).
    static std::function<bool()> SelfPlaced;

protected:
    bool eventFilter(QObject *Watched, QEvent *Event) override;

private:
    void follow(QMouseEvent *Event);
    void handToSystem();
    QWidget *m_window;
    bool m_armed = false;
    bool m_dragging = false;
    QPoint m_press;
    QPoint m_offset;
};
