#pragma once
// The square crop frame of the social croppers: four corner handles around a target control;
// a corner drag keeps the frame square and inside DragBounds; OnChange after each drag.
#include <QObject>
#include <QPoint>
#include <QPointer>
#include <QWidget>
#include <functional>

namespace uDrag {

struct TBounds {
    int Left = 0, Top = 0, Right = 0, Bottom = 0;
};

enum TCorner { TopLeft, BottomLeft, TopRight, BottomRight };

// The four handle centres.
struct TCorners {
    QPoint P[4];
    bool operator==(const TCorners &o) const
    {
        return P[0] == o.P[0] && P[1] == o.P[1] && P[2] == o.P[2] && P[3] == o.P[3];
    }
};

// The handle centres for a rectangle L, T, R, B (R and B exclusive).
TCorners PlaceCorners(int L, int T, int R, int B);
// The target's rectangle from the handles.
QRect FitTarget(const TCorners &C);
// One corner dragged by the pointer's horizontal movement D: square, inside the bounds, at least
// 15 pixels wide; the neighbours follow.
TCorners DragCorner(const TCorners &C, TCorner Which, int D, const TBounds &Bounds);

class TDragPoint : public QWidget
{
    Q_OBJECT
public:
    explicit TDragPoint(QWidget *parent);
    QPoint Centre() const { return pos() + QPoint(2, 2); }
    void MoveTo(const QPoint &c) { move(c - QPoint(2, 2)); }

protected:
    void paintEvent(QPaintEvent *) override;
};

class TDragClass : public QObject
{
    Q_OBJECT
public:
    explicit TDragClass(QWidget *Owner);
    ~TDragClass() override;
    TDragPoint *HTopLeft, *HBottomLeft, *HTopRight, *HBottomRight;
    TBounds DragBounds;
    bool Moving = false;
    std::function<void(QObject *Sender)> OnChange;

    void AddControl(QWidget *Target);
    QWidget *Target() const { return m_target; }
    void PlaceHandles(const QRect &R);
    void SetHandlesVisible(bool V);
    // The mouse steps (screen positions).
    void HandleMouseMove(TCorner Which, const QPoint &ScreenPos);
    void HandleMouseDown(TCorner Which, const QPoint &ScreenPos);
    void HandleMouseUp(TCorner Which);
    TCorners Corners() const;

protected:
    bool eventFilter(QObject *o, QEvent *e) override;

private:
    TDragPoint *handle(TCorner c) const;
    QPointer<QWidget> m_target;
    QPoint m_last;
    QPoint m_moveStart;
    int m_dragging = -1;
};

} // namespace uDrag
