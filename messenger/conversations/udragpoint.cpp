/*
 * Fills the fixed-size handle with opaque red and raises it above its siblings when shown.
 */
#include "udragpoint.h"

#include <QPainter>

TDragPoint::TDragPoint(QWidget *parent) : QWidget(parent)
{
    setFixedSize(5, 5);
    setAttribute(Qt::WA_OpaquePaintEvent);
}

void TDragPoint::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.fillRect(rect(), Qt::red);
}

void TDragPoint::showEvent(QShowEvent *)
{
    raise();
}
