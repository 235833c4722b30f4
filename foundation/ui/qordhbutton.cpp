/*
 * Paints a small icon button by hand and reports hovering and left clicks through callbacks. The
 * setters store a value and ask for a repaint; paintEvent then reads those values together with
 * MouseInside, which the enter and leave handlers keep.
 */
#include "qordhbutton.h"

#include "qorctrls.h"

#include <QMouseEvent>
#include <QPainter>

TQorSmallButton::TQorSmallButton(QWidget *parent) : QWidget(parent)
{
    setCursor(Qt::ArrowCursor);
}

void TQorSmallButton::SetPng(const QPixmap &png)
{
    m_png = png;
    update();
}

void TQorSmallButton::SetBordereColor(int c)
{
    m_borderColor = c;
    update();
}

void TQorSmallButton::SetColor(int c)
{
    m_color = c;
    update();
}

void TQorSmallButton::SetIsRightButton(bool v)
{
    m_isRightButton = v;
    update();
}

void TQorSmallButton::SetHIGHTBorderColor(int c)
{
    m_hightColor = c;
    update();
}

void TQorSmallButton::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    const int w = width(), h = height();
    p.fillRect(QRect(0, 0, w - 1, h - 1), QorColor(m_color));
    p.setPen(QPen(QorColor(MouseInside ? m_hightColor : m_borderColor), 1));
    // A right button leaves its left side open, so that it reads as one box with the edit it
    // joins.
    if (m_isRightButton) {
        p.drawLine(0, 0, w - 1, 0);
        p.drawLine(w - 1, h - 1, w - 1, 0);
        p.drawLine(0, h - 1, w - 1, h - 1);
    } else {
        p.drawRect(0, 0, w - 1, h - 1);
    }
    if (!m_png.isNull() && m_png.width() > 0)
        p.drawPixmap((w + 1 - m_png.width()) / 2 - 1, (h - m_png.height()) / 2, m_png);
}

void TQorSmallButton::enterEvent(QEnterEvent *e)
{
    QWidget::enterEvent(e);
    MouseInside = true;
    if (HoverChanged)
        HoverChanged(true);
    update();
}

void TQorSmallButton::leaveEvent(QEvent *e)
{
    QWidget::leaveEvent(e);
    MouseInside = false;
    if (HoverChanged)
        HoverChanged(false);
    update();
}

void TQorSmallButton::mouseReleaseEvent(QMouseEvent *e)
{
    QWidget::mouseReleaseEvent(e);
    // The release must land inside the button, so a press can be called off by dragging away
    // before letting go.
    if (e->button() == Qt::LeftButton && rect().contains(e->position().toPoint()) && OnClick)
        OnClick(this);
}
