/*
 * Paints a check box by hand and lets a click on the square or on its caption switch it. The box's
 * own mouse release and the event filter on the child label both end in Toggle, which sets the
 * state through SetChecked and then raises OnClick; a state set from code raises nothing. Hovering
 * only flips MouseAway, which paintEvent reads to choose its colours.
 */
#include "qorcheckbox.h"

#include "controlsbresources.h"

#include <QLabel>
#include <QMouseEvent>
#include <QPainter>

TQorCheckBox::TQorCheckBox(QWidget *parent) : QWidget(parent)
{
    resize(80, 32);
    Label = new QLabel(this);
    Label->setAttribute(Qt::WA_TranslucentBackground);
    Label->move(22, 0);
    Label->installEventFilter(this);
    Redraw();
}

QString TQorCheckBox::Caption() const
{
    return Label->text();
}

void TQorCheckBox::SetCaption(const QString &c)
{
    Label->setText(c);
    Label->adjustSize();
    Redraw();
}

void TQorCheckBox::SetEnabled(bool on)
{
    setEnabled(on);
    Label->setEnabled(on);
}

void TQorCheckBox::SetChecked(bool V)
{
    if (V != m_checked) {
        m_checked = V;
        Redraw();
    }
    // Runs even when V was already true, so checking again still clears the siblings. They are
    // called with false, which skips this block and ends the recursion. A sibling of another class
    // keeps its state even with the same GroupIndex.
    if (V && GroupIndex > 0 && parentWidget()) {
        for (QObject *o : parentWidget()->children()) {
            auto *other = qobject_cast<TQorCheckBox *>(o);
            if (other && other != this && other->metaObject() == metaObject() && other->GroupIndex == GroupIndex) {
                other->SetChecked(false);
                other->update();
            }
        }
    }
}

void TQorCheckBox::Toggle()
{
    // A click on a box that is already checked leaves it checked here, but OnClick is still
    // raised.
    if (IsDanXuan && GroupIndex > 0)
        SetChecked(true);
    else
        SetChecked(!m_checked);
    if (OnClick)
        OnClick(this);
}

void TQorCheckBox::Redraw()
{
    Label->move(22, (height() - Label->height()) / 2);
    update();
}

void TQorCheckBox::resizeEvent(QResizeEvent *e)
{
    QWidget::resizeEvent(e);
    Redraw();
}

void TQorCheckBox::enterEvent(QEnterEvent *e)
{
    QWidget::enterEvent(e);
    MouseAway = false;
    Redraw();
}

void TQorCheckBox::leaveEvent(QEvent *e)
{
    QWidget::leaveEvent(e);
    MouseAway = true;
    Redraw();
}

void TQorCheckBox::mouseReleaseEvent(QMouseEvent *e)
{
    if (e->button() == Qt::LeftButton && rect().contains(e->position().toPoint()))
        Toggle();
}

bool TQorCheckBox::eventFilter(QObject *o, QEvent *e)
{
    if (o == Label && e->type() == QEvent::MouseButtonRelease &&
        static_cast<QMouseEvent *>(e)->button() == Qt::LeftButton && isEnabled()) {
        // Returning true keeps the release from going on to the box, whose own handler would
        // toggle a second time.
        Toggle();
        return true;
    }
    return QWidget::eventFilter(o, e);
}

void TQorCheckBox::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    // Without IsBacKColor whatever lies behind shows through.
    if (IsBacKColor)
        p.fillRect(rect(), VclColor::toQColor(Color));
    const QRect box(2, (height() - 13) / 2, 13, 13);
    p.fillRect(box, VclColor::toQColor(MouseAway ? LeaveColor : EnterColor, 200));
    p.setPen(MouseAway ? QColor(76, 71, 80) : QColor(255, 71, 80));
    p.drawRect(box);
    if (m_checked) {
        const QPixmap mark = ControlsB::picture(QStringLiteral("QorXZF"));
        if (!mark.isNull())
            p.drawPixmap(2, (height() - mark.height()) / 2, mark);
    }
}
