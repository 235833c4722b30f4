/*
 * Lets the base class paint first and then draws the hint on top, for a memo without text and a
 * combo box without a current item.
 */
#include "msgeditunit.h"

#include "vclcolor.h"

#include <QPainter>

TMsgMemo::TMsgMemo(QWidget *parent) : QPlainTextEdit(parent)
{
    connect(this, &QPlainTextEdit::textChanged, this, [this] {
        // Typing the first character may repaint just a part of the viewport, so the whole of it
        // is refreshed to remove the hint.
        viewport()->update();
        if (OnChange)
            OnChange(this);
    });
}

void TMsgMemo::paintEvent(QPaintEvent *e)
{
    QPlainTextEdit::paintEvent(e);
    if (!document()->isEmpty() || Hint.isEmpty())
        return;
    QPainter p(viewport());
    p.setFont(font());
    p.setPen(VclColor::toQColor(VclColor::clGray));
    p.drawText(QPoint(4, 2 + QFontMetrics(font()).ascent()), Hint);
}

TMsgComboBox::TMsgComboBox(QWidget *parent) : QComboBox(parent)
{
    setCurrentIndex(-1);
}

void TMsgComboBox::paintEvent(QPaintEvent *e)
{
    QComboBox::paintEvent(e);
    if (currentIndex() != -1 || Hint.isEmpty())
        return;
    QPainter p(this);
    p.setFont(font());
    p.setPen(VclColor::toQColor(VclColor::clGray));
    const QFontMetrics fm(font());
    p.drawText(QPoint(2, (height() - fm.height()) / 2 + fm.ascent()), Hint);
}
