/*
 * Paints a tile from an icon, a caption and a hover fill, and blinks the icon from a timer. The
 * setters store a value and ask for a repaint, so the look is worked out afresh in paintEvent.
 * MouseInside switches the fill and is updated before the MouseEnter or MouseLeave callback runs;
 * IconPhase decides whether the icon is drawn.
 */
#include "qordhbuttonnav.h"

#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>

TQorDHButton::TQorDHButton(QWidget *parent) : QWidget(parent)
{
    BlinkTimer = new SeamTimer(this);
    BlinkTimer->setInterval(500);
    connect(BlinkTimer, &SeamTimer::timeout, this, &TQorDHButton::BlinkTick);
}

// Stamps out the setters that store an int unchecked and repaint. Those that limit the value or
// take another type are written by hand.
#define QOR_SETTER(Name, member)                                                                                       \
    void TQorDHButton::Set##Name(int v)                                                                                \
    {                                                                                                                  \
        member = v;                                                                                                    \
        update();                                                                                                      \
    }
QOR_SETTER(BorderColor, m_borderColor)
QOR_SETTER(EnterFillColor, m_enterFill)
QOR_SETTER(IconTop, m_iconTop)
QOR_SETTER(IconBottom, m_iconBottom)
QOR_SETTER(IconLetf, m_iconLeft)
QOR_SETTER(IconToCapton, m_iconGap)
#undef QOR_SETTER

void TQorDHButton::SetEnterFillTMD(int a)
{
    // Values out of range are clamped, so 300 is stored as 255 and -5 as 0.
    m_enterTmd = qBound(0, a, 255);
    update();
}

void TQorDHButton::SetPng(const QPixmap &p)
{
    m_png = p;
    update();
}

void TQorDHButton::SetCaption(const QString &c)
{
    m_caption = c.left(255);
    update();
}

void TQorDHButton::SetIconLayout(TIconLayout l)
{
    m_layout = l;
    update();
}

void TQorDHButton::SetBlinking(bool On)
{
    if (On) {
        // IconPhase is left alone here, so the icon first changes when the timer ticks.
        BlinkTimer->start();
        return;
    }
    BlinkTimer->stop();
    // The timer may have stopped in the hidden half of a blink; without this the icon would stay
    // away.
    IconPhase = true;
    update();
}

void TQorDHButton::BlinkTick()
{
    IconPhase = !IconPhase;
    update();
}

void TQorDHButton::enterEvent(QEnterEvent *e)
{
    QWidget::enterEvent(e);
    MouseInside = true;
    update();
    if (MouseEnter)
        MouseEnter(this);
}

void TQorDHButton::leaveEvent(QEvent *e)
{
    QWidget::leaveEvent(e);
    MouseInside = false;
    update();
    if (MouseLeave)
        MouseLeave(this);
}

void TQorDHButton::mousePressEvent(QMouseEvent *e)
{
    // The press is the tile's own: passed on, it would reach a title bar that starts a window move
    // with it, and the window manager would take the next click to end that move.
    e->accept();
}

void TQorDHButton::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    if (MouseInside) {
        // One pixel short in each direction, so that the outline's right and bottom edges stay
        // inside the widget.
        const QRectF r(0, 0, width() - 1, height() - 1);
        QPainterPath path;
        path.addRoundedRect(r, 1.5, 1.5);
        p.fillPath(path, VclColor::toQColor(m_enterFill, m_enterTmd));
        p.setPen(VclColor::toQColor(m_borderColor));
        p.drawPath(path);
    }
    const bool icon = !m_png.isNull() && IconPhase;
    const QFontMetricsF fm(font());
    const qreal tw = fm.horizontalAdvance(m_caption);
    const qreal th = fm.height();
    p.setFont(font());
    p.setPen(palette().color(QPalette::WindowText));
    if (m_layout == blIocnTop) {
        if (icon)
            p.drawPixmap((width() - m_png.width()) / 2, m_iconTop, m_png);
        // The caption is measured up from the bottom edge: in a tile 60 high with text 14 high and
        // the default 6 below, it starts at 40.
        p.drawText(QRectF((width() - tw) / 2 + 1, height() - m_iconBottom - th, tw + 1, th), Qt::AlignLeft, m_caption);
        return;
    }
    qreal x = m_iconLeft;
    if (icon) {
        p.drawPixmap(m_iconLeft, (height() - m_png.height()) / 2, m_png);
        // With the default margins and an icon 16 wide the caption starts at 3 + 16 + 3 = 22;
        // without an icon it starts at 3.
        x = m_iconLeft + m_png.width() + m_iconGap;
    }
    p.drawText(QRectF(x, (height() - th) / 2 + 1, tw + 1, th), Qt::AlignLeft, m_caption);
}
