/*
 * Draws a tile with a caption, an optional icon and a translucent background. Its current look
 * sits in m_color and m_blend, which the pointer and the pressed state overwrite from CTLeave,
 * CTEnter and CTDown. Entering starts HoverTimer, whose timeouts run the same check as a leave
 * event. A click is only reported; the pressed state changes through SetIsDown or SelectInGroup.
 */
#include "alphapanel.h"

#include <QCursor>
#include <QEnterEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <cmath>

TAlphaPanel::TAlphaPanel(QWidget *parent) : QWidget(parent)
{
    resize(85, 85);
    Badge = new TNumImage(this);
    Badge->SetCount(0);
    m_color = CTLeave.Color;
    m_blend = CTLeave.Tran;
    HoverTimer = new SeamTimer(this);
    HoverTimer->setInterval(300);
    // The check reads the cursor position itself, so the hover look can end even when no leave
    // event arrives.
    connect(HoverTimer, &SeamTimer::timeout, this, &TAlphaPanel::CheckMouseLeave);
    SetIsDown(false);
}

void TAlphaPanel::SetCaption(const QString &c)
{
    m_caption = c;
    update();
}

void TAlphaPanel::SetBorder(bool b)
{
    m_border = b;
    update();
}

void TAlphaPanel::SetColor(int c)
{
    m_color = c;
    update();
}

void TAlphaPanel::SetBlendValue(TBlendValue v)
{
    m_blend = qBound(0, v, 100);
    update();
}

void TAlphaPanel::SetNoBorder(TNoBorder n)
{
    m_noBorder = n;
    update();
}

void TAlphaPanel::SetNoBorderShow(bool on)
{
    m_noBorderShow = on;
    update();
}

void TAlphaPanel::SetBoxNum(int n)
{
    // A negative count is raised to 0 first; -1 cast to quint32 would show as 4294967295.
    Badge->SetCount(quint32(qMax(0, n)));
    update();
}

void TAlphaPanel::SetPicUp(const QPixmap &p)
{
    m_picUp = p;
    update();
}

void TAlphaPanel::SetPicDown(const QPixmap &p)
{
    m_picDown = p;
    update();
}

void TAlphaPanel::SetEnabled(bool on)
{
    setEnabled(on);
    update();
}

void TAlphaPanel::SetVisible(bool V)
{
    setVisible(V);
    // The callback runs on every call, even when the visibility stays the same.
    if (VisibleChange)
        VisibleChange(this);
}

void TAlphaPanel::SetIsDown(bool V)
{
    if (V) {
        m_blend = CTDown.Tran;
        m_color = CTDown.Color;
    } else {
        // A released tile takes the leave look even with the pointer over it; the hover look
        // returns at the next enter event.
        m_color = CTLeave.Color;
        m_blend = CTLeave.Tran;
    }
    m_down = V;
    update();
}

void TAlphaPanel::SelectInGroup()
{
    if (QWidget *p = parentWidget()) {
        // Only direct children of the same parent form a group; tiles with an equal GroupIndex in
        // another container are left alone.
        for (TAlphaPanel *o : p->findChildren<TAlphaPanel *>(Qt::FindDirectChildrenOnly))
            if (o != this && o->GroupIndex == GroupIndex && o->IsDown())
                o->SetIsDown(false);
    }
    SetIsDown(true);
}

void TAlphaPanel::enterEvent(QEnterEvent *e)
{
    QWidget::enterEvent(e);
    if (m_down)
        return;
    m_color = CTEnter.Color;
    m_blend = CTEnter.Tran;
    update();
    HoverTimer->start();
}

void TAlphaPanel::leaveEvent(QEvent *e)
{
    QWidget::leaveEvent(e);
    CheckMouseLeave();
}

void TAlphaPanel::CheckMouseLeave()
{
    // A pressed tile keeps its look. This returns without stopping the timer, so a later timeout
    // can still finish the hover once the tile is released.
    if (m_down || rect().contains(mapFromGlobal(QCursor::pos())))
        return;
    HoverTimer->stop();
    m_color = CTLeave.Color;
    m_blend = CTLeave.Tran;
    update();
}

void TAlphaPanel::mouseReleaseEvent(QMouseEvent *e)
{
    // Releasing the button outside the tile gives no click.
    if (e->button() == Qt::LeftButton && rect().contains(e->position().toPoint())) {
        emit clicked();
        if (OnClick)
            OnClick(this);
    }
}

void TAlphaPanel::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    const QColor c = VclColor::toQColor(isEnabled() ? m_color : DisEnabledColor, TColorTran::alpha(m_blend));
    // Without a bottom line the shape reaches below the tile so its bottom corners are cut off.
    const int extra = (m_noBorder == ntBottom && !m_noBorderShow) ? 3 : 0;
    // An 85 pixel high tile with extra 3 gets a shape 87 high, and the widget's edge clips the
    // rest.
    const QRectF r(0, 0, width() - 1, height() - 1 + extra);
    QPainterPath rounded;
    rounded.addRoundedRect(r, 1.5, 1.5);
    p.fillPath(rounded, c);
    p.setPen(m_border ? VclColor::toQColor(BorderColor) : c);
    if (IsRounded)
        p.drawPath(rounded);
    else
        p.drawRect(r);

    p.setFont(font());
    const QFontMetricsF fm(font());
    const qreal tw = std::trunc(fm.horizontalAdvance(m_caption));
    const qreal th = fm.height();
    const QPixmap icon = m_down ? m_picDown : m_picUp;
    p.setPen(palette().color(QPalette::WindowText));
    // A null pixmap has width 0, so the caption is then centred alone.
    if (icon.width() < 1) {
        const int x = (width() - int(tw)) / 2 + 1;
        const int y = int(std::nearbyint((height() - th) / 2)) + 1;
        p.drawText(QRectF(x, y, tw + 1, th), Qt::AlignLeft, m_caption);
        return;
    }
    // Icon, a gap of 3 and caption are centred together: width 85, icon 24 and text 30 give left
    // 14 and the caption at 42.
    const int left = (width() - (icon.width() + 3) - int(tw)) / 2;
    p.drawPixmap(left, (height() - icon.height()) / 2, icon);
    p.drawText(QRectF(left + 1 + icon.width() + 3, std::trunc((height() - th) / 2) + 1, tw + 1, th), Qt::AlignLeft,
               m_caption);
}
