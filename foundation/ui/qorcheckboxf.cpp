/*
 * Paints a one-line text with a 13-pixel box at its left and flips the state on a left release
 * inside the widget. paintEvent replaces QLabel's drawing and takes only text, font and palette
 * from it, while hovering changes the fill of the box. OnClick comes from the mouse handler alone,
 * after the new state is stored.
 */
#include "qorcheckboxf.h"

#include "controlsbresources.h"

#include <QMouseEvent>
#include <QPainter>

TQorCheckBoxF::TQorCheckBoxF(QWidget *parent) : QLabel(parent)
{
    resize(300, 20);
    setWordWrap(false);
    setAttribute(Qt::WA_TranslucentBackground);
    CheckMark = ControlsB::picture(QStringLiteral("QorXZFF"));
}

void TQorCheckBoxF::SetChecked(bool on)
{
    m_checked = on;
    update();
}

void TQorCheckBoxF::enterEvent(QEnterEvent *e)
{
    QLabel::enterEvent(e);
    MouseAway = false;
    update();
}

void TQorCheckBoxF::leaveEvent(QEvent *e)
{
    QLabel::leaveEvent(e);
    MouseAway = true;
    update();
}

void TQorCheckBoxF::mouseReleaseEvent(QMouseEvent *e)
{
    if (e->button() != Qt::LeftButton || !rect().contains(e->position().toPoint()))
        return;
    SetChecked(!m_checked);
    if (OnClick)
        OnClick(this);
}

void TQorCheckBoxF::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setFont(font());
    const QString t = text().isEmpty() ? QStringLiteral(" ") : text();
    // The band's height comes from one Chinese character, so it depends on the font and not on the
    // text shown.
    const int h = QFontMetrics(font()).boundingRect(QStringLiteral("中")).height();
    const QRect r(20, (height() - h) / 2, width() - 20, h);
    const int flags = Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine;
    if (isEnabled()) {
        p.setPen(palette().color(QPalette::Active, QPalette::WindowText));
        p.drawText(r, flags, t);
    } else {
        // Disabled text is drawn twice for an engraved look: first the highlight one pixel down
        // and right, then the shadow colour over it.
        p.setPen(VclColor::toQColor(VclColor::clBtnHighlight));
        p.drawText(r.translated(1, 1), flags, t);
        p.setPen(VclColor::toQColor(VclColor::clBtnShadow));
        p.drawText(r, flags, t);
    }
    const int top = (height() - 13) / 2;
    const QRect box(2, top, 13, 13);
    p.fillRect(box, VclColor::toQColor(MouseAway ? LeaveColor : EnterColor));
    p.setPen(Qt::black);
    p.drawRect(box.adjusted(0, 0, -1, -1));
    if (m_checked && !CheckMark.isNull())
        p.drawPixmap(2, (height() - CheckMark.height()) / 2, CheckMark);
}
