#pragma once
// Scroll box of the main window: while the mouse is over it, it holds the keyboard focus so the
// arrow keys and the wheel scroll it; it reports when the user scrolls near its end.
#include "clock.h"

#include <QPointer>
#include <QScrollArea>
#include <functional>

class QLineEdit;

class TQpScrollBox : public QScrollArea
{
    Q_OBJECT
    Q_PROPERTY(int ScrollStep MEMBER ScrollStep)
    Q_PROPERTY(bool CanMouseEnterLeave MEMBER CanMouseEnterLeave)
public:
    using TMouseWheelEvent = std::function<void(QObject *Sender, Qt::KeyboardModifiers Shift, int WheelDelta,
                                                QPoint MousePos, bool &Handled)>;
    using TCanResizeEvent = std::function<void(QObject *Sender, int &NewWidth, int &NewHeight, bool &Resize)>;

    explicit TQpScrollBox(QWidget *parent = nullptr);

    void KeyScroll(int &Key, Qt::KeyboardModifiers Shift);
    void WheelScroll(Qt::KeyboardModifiers Shift, int WheelDelta, QPoint MousePos, bool &Handled);
    // Watches the scroll position: moving down to within 90 pixels of the end starts BottomTimer.
    void ScrollWatch();
    void BottomTick();
    int Position() const;

    int ScrollStep = 120;
    bool CanMouseEnterLeave = true;
    std::function<void(QObject *)> OnScrollBottom;
    TMouseWheelEvent OnMouseWheel;
    TCanResizeEvent OnCanResize;
    QLineEdit *FocusCatcher;
    QPointer<QWidget> SavedFocus;
    int LastPosition = 0;
    SeamTimer *BottomTimer;

protected:
    void enterEvent(QEnterEvent *e) override;
    void leaveEvent(QEvent *e) override;
    void wheelEvent(QWheelEvent *e) override;
    void resizeEvent(QResizeEvent *e) override;
    bool eventFilter(QObject *o, QEvent *e) override;
};
