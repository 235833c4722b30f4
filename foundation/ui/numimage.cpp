/*
 * Paints a count into a small red rounded picture and shows it as a label at the parent's top
 * right corner. SetCount makes the picture, adopts its width and then places the label; an event
 * filter on the parent places it again after each resize.
 */
#include "numimage.h"

#include <QEvent>
#include <QPainter>
#include <QPainterPath>

TNumImage::TNumImage(QWidget *parent) : QLabel(parent)
{
    resize(16, 14);
    setAttribute(Qt::WA_TranslucentBackground);
    // The filter stays with the parent given here; a later setParent does not move it.
    if (parent)
        parent->installEventFilter(this);
    hide();
}

QImage TNumImage::BadgeImage(quint32 N, int H)
{
    if (N == 0)
        return {};
    const QString text = N < 100 ? QString::number(N) : QStringLiteral("99");
    // Two digits need a wider badge, 16 pixels instead of 14.
    const int B = N < 10 ? 14 : 16;
    QImage img(B, H, QImage::Format_ARGB32);
    img.fill(Qt::transparent);
    QPainter p(&img);
    p.setRenderHint(QPainter::Antialiasing);
    QPainterPath path;
    path.addRoundedRect(QRectF(1, 1, B - 4, H - 3), 2.5, 2.5);
    p.fillPath(path, QColor(255, 0, 0));
    p.setPen(QColor(255, 50, 50));
    p.drawPath(path);
    QFont f(QStringLiteral("宋体"));
    f.setPointSize(8);
    p.setFont(f);
    const QFontMetricsF fm(f);
    const qreal tw = fm.horizontalAdvance(text);
    const qreal th = fm.height();
    p.setPen(Qt::white);
    p.drawText(QRectF((B - 3 - tw) / 2 + 1.2, (H - 2 - th) / 2 + 1, tw + 1, th), Qt::AlignLeft, text);
    return img;
}

void TNumImage::SetCount(quint32 N)
{
    Count = N;
    if (N == 0) {
        clear();
        hide();
        return;
    }
    const QImage img = BadgeImage(N, height());
    setPixmap(QPixmap::fromImage(img));
    resize(img.width(), height());
    // Must follow the resize, since the position is the parent's width minus the badge's own.
    placeTopRight();
    show();
    raise();
}

void TNumImage::placeTopRight()
{
    if (parentWidget())
        move(parentWidget()->width() - width(), 0);
}

bool TNumImage::eventFilter(QObject *o, QEvent *e)
{
    if (o == parentWidget() && e->type() == QEvent::Resize)
        placeTopRight();
    return QLabel::eventFilter(o, e);
}
