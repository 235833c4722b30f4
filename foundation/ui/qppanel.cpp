#include "qppanel.h"

#include <QMouseEvent>
#include <QPainter>

TqpPanel::TqpPanel(QWidget *parent) : QWidget(parent)
{
    resize(185, 41);
}

void TqpPanel::SetCaption(const QString &c)
{
    m_caption = c;
    update();
}

void TqpPanel::SetColor(int c)
{
    m_color = c;
    update();
}

void TqpPanel::SetIsAlphaBlend(bool on)
{
    m_alphaBlend = on;
    update();
}

void TqpPanel::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    PaintBackground(p);
    PaintCaption(p);
}

void TqpPanel::mouseReleaseEvent(QMouseEvent *e)
{
    if (e->button() == Qt::LeftButton && rect().contains(e->position().toPoint()))
        emit clicked();
}

void TqpPanel::PaintBackground(QPainter &p)
{
    QWidget *form = window();
    const QBrush formBrush = form ? form->palette().brush(QPalette::Window) : QBrush();
    if (m_alphaBlend && form && form != this && !formBrush.textureImage().isNull()) {
        // The picture tiles from the form's origin, so shift the brush by our place in the form.
        const QPoint at = mapTo(form, QPoint(0, 0));
        p.setBrushOrigin(-at);
        p.fillRect(rect(), formBrush);
        p.setBrushOrigin(0, 0);
        return;
    }
    p.fillRect(rect(), VclColor::toQColor(m_color));
}

void TqpPanel::PaintCaption(QPainter &p)
{
    if (m_caption.isEmpty())
        return;
    p.setFont(font());
    p.setPen(VclColor::toQColor(FontColor));
    const QFontMetrics fm(font());
    const int h = fm.height();
    const QRect r = rect();
    const int top = (r.top() + r.bottom() + 1 - h) / 2;
    // The text box is only as wide as the caption, so the caption always starts 4 pixels in.
    const QRect text(r.left() + 4, top, fm.horizontalAdvance(m_caption), h);
    p.drawText(text, int(Alignment | Qt::AlignVCenter | Qt::TextExpandTabs), m_caption);
}
