// The simulated mouse click into a cell of the business grid.
#include "qorexgrid.h"

#include <QCoreApplication>
#include <QMouseEvent>

void ClickGridCell(TQorExGrid *Grid, const QString &FieldName, bool Twice)
{
    if (!Grid)
        return;
    const int c = Grid->IndexOfColName(FieldName);
    const int r = Grid->Row();
    if (c < 0 || r < 0 || r >= Grid->RowCount())
        return;
    QRect cell = Grid->CellRect(c, r);
    // A cell out of sight is scrolled in first: the pointer could not reach it either.
    if (cell.isEmpty() || !Grid->viewport()->rect().contains(cell.center())) {
        Grid->FocusCell(c, r);
        cell = Grid->CellRect(c, r);
        if (cell.isEmpty())
            return;
    }
    QWidget *target = Grid->viewport();
    const QPointF local((cell.left() + cell.right() + 1) / 2, (cell.top() + cell.bottom() + 1) / 2);
    const QPointF global = target->mapToGlobal(local);
    const auto send = [&](QEvent::Type type, Qt::MouseButtons buttons) {
        QMouseEvent e(type, local, global, Qt::LeftButton, buttons, Qt::NoModifier);
        QCoreApplication::sendEvent(target, &e);
    };
    send(QEvent::MouseButtonPress, Qt::LeftButton);
    send(QEvent::MouseButtonRelease, Qt::NoButton);
    if (Twice) {
        send(QEvent::MouseButtonDblClick, Qt::LeftButton);
        send(QEvent::MouseButtonRelease, Qt::NoButton);
    }
}
