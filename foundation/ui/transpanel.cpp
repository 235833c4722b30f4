/*
 * Paints a translucent tile and switches its look between normal, hover and down. m_color and
 * m_blend hold what is painted now; the state changes copy one of the pairs CTLeave, CTEnter or
 * m_ctDown into them and ask for a repaint. Entering starts a timer that checks the cursor until
 * it has left. Clicks on the tile and on its icon meet in fireClick, which only reports them: the
 * down state changes through SetIsDown or SelectInGroup.
 */
#include "transpanel.h"

#include <QCursor>
#include <QEnterEvent>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>

TTransPanel::TTransPanel(QWidget *parent) : QWidget(parent)
{
    IconImage = new QLabel(this);
    IconImage->setAttribute(Qt::WA_TranslucentBackground);
    // The label covers part of the tile and gets the mouse events there, so the tile listens in.
    IconImage->installEventFilter(this);
    resize(85, 85);
    Badge = new TNumImage(this);
    Badge->SetCount(0);
    m_color = CTLeave.Color;
    m_blend = CTLeave.Tran;
    HoverTimer = new SeamTimer(this);
    HoverTimer->setInterval(300);
    connect(HoverTimer, &SeamTimer::timeout, this, &TTransPanel::CheckMouseLeave);
    SetIsDown(false);
}

void TTransPanel::SetBorder(bool b)
{
    m_border = b;
    update();
}

void TTransPanel::SetColor(int c)
{
    m_color = c;
    update();
}

void TTransPanel::SetBlendValue(TBlendValue v)
{
    m_blend = qBound(0, v, 100);
    update();
}

void TTransPanel::SetIsRounded(bool r)
{
    m_rounded = r;
    update();
}

void TTransPanel::SetBorderColor(int c)
{
    m_borderColor = c;
    update();
}

void TTransPanel::SetNoBorder(TNoBorder n)
{
    m_noBorder = n;
    update();
}

void TTransPanel::SetNoBorderShow(bool on)
{
    m_noBorderShow = on;
    update();
}

void TTransPanel::SetBoxNum(int n)
{
    // A negative count becomes 0; cast directly, -3 would turn into 4294967293.
    Badge->SetCount(quint32(qMax(0, n)));
    update();
}

QPixmap TTransPanel::CurrentIcon() const
{
    return IconImage->pixmap();
}

// The label takes the size of the picture, so callers have to run CenterIcon afterwards.
void TTransPanel::setIcon(const QPixmap &p)
{
    IconImage->setPixmap(p);
    IconImage->resize(p.size());
}

// Does not repaint; callers do that once all their changes are made.
void TTransPanel::applyLeave()
{
    if (m_color != CTLeave.Color || m_blend != CTLeave.Tran) {
        m_color = CTLeave.Color;
        m_blend = CTLeave.Tran;
    }
}

// A state without a picture of its own keeps the one now shown. Releasing goes to the leave
// colours even under the cursor; the hover colours return with the next enter event.
void TTransPanel::SetIsDown(bool V)
{
    if (V) {
        m_blend = m_ctDown.Tran;
        m_color = m_ctDown.Color;
        if (!m_iconDown.isNull())
            setIcon(m_iconDown);
    } else {
        if (!m_iconUp.isNull())
            setIcon(m_iconUp);
        applyLeave();
    }
    CenterIcon();
    m_down = V;
    update();
}

void TTransPanel::SetIconUp(const QPixmap &p)
{
    m_iconUp = p;
    setIcon(p);
    CenterIcon();
}

void TTransPanel::SetEnabled(bool on)
{
    setEnabled(on);
    if (!on) {
        if (!m_invalid.isNull())
            setIcon(m_invalid);
        applyLeave();
    } else if (m_down) {
        // Disabling leaves m_down untouched, so a tile that was down gets its down look back here.
        m_color = m_ctDown.Color;
        m_blend = m_ctDown.Tran;
        if (!m_iconDown.isNull())
            setIcon(m_iconDown);
    } else {
        if (!m_iconUp.isNull())
            setIcon(m_iconUp);
        applyLeave();
    }
    CenterIcon();
    update();
}

void TTransPanel::SetCTDown(const TColorTran &t)
{
    m_ctDown = t;
    if (m_down) {
        m_color = t.Color;
        m_blend = t.Tran;
        update();
    }
}

void TTransPanel::CenterIcon()
{
    // An 85 wide tile puts a 32 wide icon at x 26. A larger icon gets a negative offset and is cut
    // on both sides.
    IconImage->move((width() - IconImage->width()) / 2, (height() - IconImage->height()) / 2);
}

void TTransPanel::resizeEvent(QResizeEvent *e)
{
    QWidget::resizeEvent(e);
    CenterIcon();
}

void TTransPanel::enterEvent(QEnterEvent *e)
{
    QWidget::enterEvent(e);
    if (m_down)
        return;
    m_color = CTEnter.Color;
    m_blend = CTEnter.Tran;
    update();
    HoverTimer->start();
}

void TTransPanel::leaveEvent(QEvent *e)
{
    QWidget::leaveEvent(e);
    CheckMouseLeave();
}

// Judges by the real cursor position, for the leave event as well as the timer. If the cursor is
// still within the tile, the hover look stays and the timer looks again. While the tile is down
// nothing changes and a running timer keeps ticking.
void TTransPanel::CheckMouseLeave()
{
    if (m_down || rect().contains(mapFromGlobal(QCursor::pos())))
        return;
    HoverTimer->stop();
    m_color = CTLeave.Color;
    m_blend = CTLeave.Tran;
    update();
}

void TTransPanel::fireClick()
{
    // OnClick is read after the signal, so a slot called directly must leave the tile alive.
    emit clicked();
    if (OnClick)
        OnClick(this);
}

void TTransPanel::mousePressEvent(QMouseEvent *e)
{
    // The press is the tile's own: it does not reach a window that would start a drag with it.
    e->accept();
}

void TTransPanel::mouseReleaseEvent(QMouseEvent *e)
{
    // Letting go outside the tile cancels the click.
    if (e->button() == Qt::LeftButton && rect().contains(e->position().toPoint()))
        fireClick();
}

bool TTransPanel::eventFilter(QObject *o, QEvent *e)
{
    // A click on the icon counts as a click on the tile.
    if (o == IconImage && e->type() == QEvent::MouseButtonRelease &&
        static_cast<QMouseEvent *>(e)->button() == Qt::LeftButton) {
        fireClick();
        // Stops the release here; passed on by the label, it could reach mouseReleaseEvent and
        // count as a second click.
        return true;
    }
    return QWidget::eventFilter(o, e);
}

void TTransPanel::paintEvent(QPaintEvent *)
{
    const int w = width(), h = height();
    if (w < 4 || h < 4)
        return;
    // Fill and border are put together opaque first, so the opacity applies once to the finished
    // picture and the border does not mix with the fill.
    QImage bmp(w, h, QImage::Format_ARGB32);
    bmp.fill(VclColor::toQColor(m_color));
    if (m_border) {
        QPainter b(&bmp);
        b.setPen(VclColor::toQColor(m_borderColor));
        // Without a bottom line the frame reaches one pixel below the tile.
        const int extra = (m_noBorder == ntBottom && !m_noBorderShow) ? 1 : 0;
        // At height 85 the bottom line lies in row 84; the extra pixel moves it to row 85, outside
        // the bitmap, where it is clipped.
        b.drawRect(0, 0, w - 1, h - 1 + extra);
    }
    QPainter p(this);
    p.setOpacity(TColorTran::alpha(m_blend) / 255.0);
    if (!m_rounded) {
        p.drawImage(0, 0, bmp);
        return;
    }
    const bool squareBottom = m_noBorder == ntBottom;
    // The side strips are two pixels wide and start at row 2, which leaves the corners open. At
    // height 85 they end at row 82, or at row 84 when the bottom is square.
    const int sideBottom = squareBottom ? h : h - 2;
    p.drawImage(QPoint(2, 0), bmp, QRect(2, 0, w - 4, h));
    p.drawImage(QPoint(0, 2), bmp, QRect(0, 2, 2, sideBottom - 2));
    p.drawImage(QPoint(w - 2, 2), bmp, QRect(w - 2, 2, 2, sideBottom - 2));
    // Each cut corner keeps one inner pixel in the colour of the bitmap's outermost corner pixel.
    p.fillRect(1, 1, 1, 1, bmp.pixelColor(0, 0));
    p.fillRect(w - 2, 1, 1, 1, bmp.pixelColor(w - 1, 0));
    if (!squareBottom) {
        p.fillRect(1, h - 2, 1, 1, bmp.pixelColor(0, h - 1));
        p.fillRect(w - 2, h - 2, 1, 1, bmp.pixelColor(w - 1, h - 1));
    }
}

void TTransPanel::SelectInGroup()
{
    if (QWidget *parent = parentWidget())
        for (QObject *o : parent->children()) {
            auto *w = qobject_cast<TTransPanel *>(o);
            // The cast also accepts derived classes, so the class names are compared: a derived
            // tile with the same GroupIndex is left alone.
            if (w && w != this && qstrcmp(w->metaObject()->className(), metaObject()->className()) == 0 &&
                w->GroupIndex == GroupIndex && w->IsDown())
                w->SetIsDown(false);
        }
    SetIsDown(true);
}

void RecreatePanelWnd(TTransPanel *Panel)
{
    if (Panel)
        Panel->update();
}
