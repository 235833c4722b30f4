#pragma once
// One grab handle of a move-and-resize controller: a 5 x 5 red square whose X and Y are its
// centre. The controller that owns it handles its mouse events.
#include <QPoint>
#include <QWidget>

class TDragPoint : public QWidget
{
    Q_OBJECT
public:
    explicit TDragPoint(QWidget *parent = nullptr);

    int X() const { return x() + 2; }
    int Y() const { return y() + 2; }
    void SetX(int X) { move(X - 2, y()); }
    void SetY(int Y) { move(x(), Y - 2); }
    void MoveTo(const QPoint &centre) { move(centre.x() - 2, centre.y() - 2); }

    bool Dragging = false;
    QPoint LastPos; // screen points of the drag
    QPoint CurPos;

protected:
    void paintEvent(QPaintEvent *) override;
    void showEvent(QShowEvent *) override;
};
