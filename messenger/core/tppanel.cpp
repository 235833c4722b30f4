/*
 * Draws two picture controls that render ahead of time: a setter or event calls Redraw, which
 * composes background, icons and frame into m_picture, and paintEvent just copies that picture to
 * the screen. A change behind a control, such as a new skin or parent colour, therefore shows only
 * after its next Redraw. Clicks are reported through std::function members that may be empty and
 * are tested before the call.
 */
#include "tppanel.h"

#include "myskin.h"
#include "vclcolor.h"
#include "zkgdiplus.h"

#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>

namespace {
// What lies under a control: the skin piece at its place when asked and present, else the parent
// drawn into it.
void paintBackground(QPainter &p, QWidget *w, bool skin, bool oneColour)
{
    // oneColour wins over the skin, but needs a parent to take the colour from; without parent and
    // skin the picture stays transparent.
    QWidget *parent = w->parentWidget();
    if (oneColour && parent) {
        p.fillRect(w->rect(), parent->palette().color(parent->backgroundRole()));
        return;
    }
    const QImage &bg = Skin().SkinBackground;
    if (skin && !bg.isNull()) {
        // Shifting the skin by the control's place in its window makes the two line up: for a
        // control at (40, 60) the skin is drawn at (-40, -60), so skin pixel (40, 60) lands in its
        // top left corner.
        const QPoint at = parent ? w->mapTo(w->window(), QPoint(0, 0)) : w->pos();
        p.drawImage(-at, bg);
        return;
    }
    if (parent)
        p.fillRect(w->rect(), parent->palette().color(parent->backgroundRole()));
}

void roundFrame(QPainter &p, const QRectF &r, const QColor &c)
{
    QPainterPath path;
    // Callers pass coordinates ending in .5, so the one-pixel pen covers whole pixels instead of
    // blurring over two.
    path.addRoundedRect(r, 1.5, 1.5);
    p.setPen(QPen(c, 1));
    p.setBrush(Qt::NoBrush);
    p.drawPath(path);
}
} // namespace

TTPPanel::TTPPanel(QWidget *parent) : QWidget(parent)
{
    resize(80, 80);
}

QColor TTPPanel::FrameColor(int State)
{
    static const int colours[] = {16119289, 16440073, 0};
    // States outside 0..2 are clamped, so 7 takes the colour of 2.
    return VclColor::toQColor(colours[qBound(0, State, 2)]);
}

void TTPPanel::SetIconBmp(const QImage &V)
{
    m_icon = V;
    // The grey copy is made once per picture, not per paint.
    m_gray = V.isNull() ? QImage() : GrayBitmap(V);
    Redraw(0);
}

void TTPPanel::SetWidth(int V)
{
    resize(V, V);
}

void TTPPanel::SetEnabled(bool V)
{
    if (V == isEnabled())
        return;
    setEnabled(V);
    // Asks for 2 in both directions: Redraw keeps it for a disabled panel and turns it into 0 for
    // an enabled one.
    Redraw(2);
}

void TTPPanel::SetIsBackBrush(bool V)
{
    if (V == m_isBackBrush)
        return;
    m_isBackBrush = V;
    Redraw(0);
}

void TTPPanel::SetOnLine(bool V)
{
    m_onLine = V;
    Redraw(0);
}

void TTPPanel::Redraw(int State)
{
    // Without a parent nothing is drawn, and m_picture and m_drawn keep their former values.
    if (!parentWidget())
        return;
    // The enabled flag overrides the caller, so hover or resize events can't make a disabled panel
    // look active.
    if (!isEnabled())
        State = 2;
    else if (State == 2)
        State = 0;
    m_drawn = State;
    QImage pic(size(), QImage::Format_ARGB32_Premultiplied);
    pic.fill(Qt::transparent);
    QPainter p(&pic);
    paintBackground(p, this, m_isBackBrush, OneColorBack);
    const QImage &icon = m_onLine ? m_icon : m_gray;
    // Pictures up to 9 pixels wide are left out and just background and frame appear. The icon is
    // drawn unscaled at (3, 3), inside the frame.
    if (!icon.isNull() && icon.width() > 9)
        p.drawImage(3, 3, icon);
    p.setRenderHint(QPainter::Antialiasing);
    QColor c = FrameColor(State);
    c.setAlpha(200);
    roundFrame(p, QRectF(2.5, 2.5, width() - 5, height() - 5), c);
    // The glow is two fainter rings, each one pixel further out. On an 80-pixel panel the frame
    // covers columns 2 and 77, the rings 1 and 78, then 0 and 79, with alpha falling from 200 to
    // 80 to 20.
    if (State == 1) {
        c.setAlpha(80);
        roundFrame(p, QRectF(1.5, 1.5, width() - 3, height() - 3), c);
        c.setAlpha(20);
        roundFrame(p, QRectF(0.5, 0.5, width() - 1, height() - 1), c);
    }
    p.end();
    m_picture = pic;
    update();
}

void TTPPanel::enterEvent(QEnterEvent *e)
{
    QWidget::enterEvent(e);
    Redraw(1);
}

void TTPPanel::leaveEvent(QEvent *e)
{
    QWidget::leaveEvent(e);
    Redraw(0);
}

void TTPPanel::showEvent(QShowEvent *e)
{
    QWidget::showEvent(e);
    // Composes again on show, since the parent or skin may have changed while the panel was
    // hidden.
    Redraw(0);
}

void TTPPanel::hideEvent(QHideEvent *e)
{
    QWidget::hideEvent(e);
    Redraw(0);
}

void TTPPanel::resizeEvent(QResizeEvent *e)
{
    QWidget::resizeEvent(e);
    Redraw(0);
}

void TTPPanel::paintEvent(QPaintEvent *)
{
    QPainter(this).drawImage(0, 0, m_picture);
}

void TTPPanel::mousePressEvent(QMouseEvent *e)
{
    // A click on the picture is the panel's own, not the start of a window drag.
    e->accept();
}

void TTPPanel::mouseReleaseEvent(QMouseEvent *e)
{
    // Qt sends the release to the widget that got the press, even outside it, so the rect test
    // lets the user cancel a click by dragging away.
    if (e->button() == Qt::LeftButton && rect().contains(e->position().toPoint()) && OnClick)
        OnClick(this);
}

void TTPPanel::mouseDoubleClickEvent(QMouseEvent *)
{
    // Qt sends press, release, double-click, release, so OnClick runs both before and after
    // OnDBlClick when both are set.
    if (OnDBlClick)
        OnDBlClick(this);
}

TTowIconPanel::TTowIconPanel(QWidget *parent) : QWidget(parent)
{
    resize(80, 32);
}

void TTowIconPanel::SetLeftIcon(const QString &Name, const QString &)
{
    SetLeftImage(ZkResourceImage(Name));
}

void TTowIconPanel::SetRightIcon(const QString &Name, const QString &)
{
    SetRightImage(ZkResourceImage(Name));
}

void TTowIconPanel::SetLeftImage(const QImage &Image)
{
    m_left = Image;
    // Redraws with the remembered hover state, so a new picture under the mouse doesn't drop the
    // highlight.
    Redraw(m_hover);
}

void TTowIconPanel::SetRightImage(const QImage &Image)
{
    m_right = Image;
    Redraw(m_hover);
}

void TTowIconPanel::Redraw(bool Hover)
{
    m_hover = Hover;
    QImage pic(size(), QImage::Format_ARGB32_Premultiplied);
    pic.fill(Qt::transparent);
    QPainter p(&pic);
    paintBackground(p, this, false, false);
    p.fillRect(rect(), VclColor::toQColor(Hover ? EnterColor : LeaveColor, 200));
    p.setRenderHint(QPainter::Antialiasing);
    roundFrame(p, QRectF(0.5, 0.5, width() - 1, height() - 1), Hover ? QColor(255, 71, 80) : QColor(76, 71, 80));
    // Icons are centred vertically and kept 5 pixels from the sides: in an 80 by 32 panel a
    // 16-pixel right icon lands at x 59, y 8.
    if (!m_left.isNull())
        p.drawImage(5, (height() - m_left.height()) / 2, m_left);
    if (!m_right.isNull())
        p.drawImage(width() - m_right.width() - 5, (height() - m_right.height()) / 2, m_right);
    p.end();
    m_picture = pic;
    update();
}

void TTowIconPanel::enterEvent(QEnterEvent *e)
{
    QWidget::enterEvent(e);
    Redraw(true);
}

void TTowIconPanel::leaveEvent(QEvent *e)
{
    QWidget::leaveEvent(e);
    Redraw(false);
}

void TTowIconPanel::resizeEvent(QResizeEvent *e)
{
    QWidget::resizeEvent(e);
    // The mask clips the window to rounded corners. It is made from the current size, so it has to
    // be rebuilt on resize.
    QPainterPath path;
    path.addRoundedRect(QRectF(0, 0, width() + 1, height() + 1), 2.5, 2.5);
    setMask(QRegion(path.toFillPolygon().toPolygon()));
    Redraw(m_hover);
}

void TTowIconPanel::paintEvent(QPaintEvent *)
{
    QPainter(this).drawImage(0, 0, m_picture);
}

void TTowIconPanel::mousePressEvent(QMouseEvent *e)
{
    e->accept();
}

void TTowIconPanel::mouseReleaseEvent(QMouseEvent *e)
{
    if (e->button() == Qt::LeftButton && rect().contains(e->position().toPoint()) && OnClick)
        OnClick(this);
}
