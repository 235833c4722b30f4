#pragma once
// Moves and resizes one current target control (a selection box) inside DragBounds and keeps
// eight grab handles around it. The capture form and the croppers attach their box to it. Its
// mouse handling runs through event filters that go with the controller, so a target outliving
// it is left alone.
#include "udragpoint.h"

#include <QList>
#include <QObject>
#include <QPointer>

namespace uDragJTX {

struct TBounds {
    int Left = 0, Top = 0, Right = 0, Bottom = 0;
};

class TDragClass : public QObject
{
    Q_OBJECT
public:
    explicit TDragClass(QWidget *Owner);
    ~TDragClass() override;

    QList<QPointer<QWidget>> Targets;
    int CurIndex = -1;
    TDragPoint *HTopLeft, *HBottomLeft, *HTopRight, *HBottomRight, *HLeft, *HTop, *HRight, *HBottom;
    bool Moving = false;
    QPoint LastPos;
    TBounds DragBounds;

    // False when the control has no parent or is attached already.
    bool AddControl(QWidget *Control);
    void SetHandlesVisible(bool Visible);
    void PlaceHandles(int L, int T, int R, int B);
    void PlaceHandles(const QRect &r) { PlaceHandles(r.left(), r.top(), r.left() + r.width(), r.top() + r.height()); }
    void SetHandlesParent(QWidget *Parent);
    void SelectTarget(QWidget *Control);
    QWidget *Current() const;

    // The mouse steps (screen positions), also driven by the event filters.
    void TargetMouseDown(QWidget *Target, Qt::MouseButton Button, const QPoint &ScreenPos);
    void TargetMouseMove(QWidget *Target, Qt::MouseButtons Buttons, Qt::KeyboardModifiers Mods,
                         const QPoint &ScreenPos);
    void TargetMouseUp();
    void HandleMouseDown(TDragPoint *Handle, Qt::MouseButton Button, const QPoint &ScreenPos);
    void HandleMouseMove(Qt::MouseButtons Buttons, Qt::KeyboardModifiers Mods, const QPoint &ScreenPos);
    void HandleMouseUp(TDragPoint *Handle, Qt::MouseButton Button);

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    QList<TDragPoint *> handles() const;
    void moveHandle(TDragPoint *h, const QPoint &cur);
    void alignHandles(TDragPoint *moved);
    void fitTargetToHandles();
};

} // namespace uDragJTX
