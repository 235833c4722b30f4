/*
 * Draws the messenger's edit controls on top of Qt's line edit and label. The account box writes
 * its hint into the line edit as real text, so focus changes and text changes both run through one
 * rule that swaps the hint in or out, and a flag keeps the writes made on the way from being
 * reported again. The translucent box composes skin, blended fill and frame in its own paint.
 * Check labels act as a group through their shared parent, with no group object. Owners hear of
 * events through callback fields, which may stay unset.
 */
#include "combboxedit.h"

#include "immeedit.h"
#include "myskin.h"
#include "vclcolor.h"
#include "zkgdiplus.h"

#include <QKeyEvent>
#include <QPainter>
#include <QPainterPath>

namespace {
// alpha * Percent / 100 of one pixel.
void scalePixelAlphaPercent(QImage &img, int x, int y, int percent)
{
    ScaleBitmapAlpha(img, x, y, percent * 255 / 100);
}

QColor lighter(int colour)
{
    const QColor c = VclColor::toQColor(colour);
    // Adds a third to a channel and stops at 255: 150 becomes 200, while 210 would be 280 and
    // becomes 255.
    auto up = [](int v) { return std::min(v + v / 3, 255); };
    return QColor(up(c.red()), up(c.green()), up(c.blue()));
}

void setGrey(QLineEdit *e, bool grey)
{
    QPalette p = e->palette();
    p.setColor(QPalette::Text, grey ? QColor(Qt::gray) : QColor(Qt::black));
    e->setPalette(p);
}
} // namespace

// ---- TCombBoxEdit ----

TCombBoxEdit::TCombBoxEdit(QWidget *parent) : QFrame(parent)
{
    setAutoFillBackground(false);
    PictureImage = new QLabel(this);
    PictureImage->installEventFilter(this);
    DownImage = new QLabel(this);
    DownImage->setAlignment(Qt::AlignCenter);
    DownImage->setMouseTracking(true);
    DownImage->installEventFilter(this);
    Edit = new QLineEdit(this);
    Edit->setFrame(false);
    Edit->installEventFilter(this);
    connect(Edit, &QLineEdit::textChanged, this, &TCombBoxEdit::textChanged);
    resize(180, 28);
    // Qt holds back the resize event of a hidden widget until it is shown, so the children get
    // their places here.
    layoutChildren();
    SetBorderColor(13738062);
}

void TCombBoxEdit::resizeEvent(QResizeEvent *e)
{
    QFrame::resizeEvent(e);
    layoutChildren();
}

void TCombBoxEdit::layoutChildren()
{
    // At 180 by 28 the button starts at x 157 and the edit gets 128 pixels from x 30. An edit 20
    // high starts at y 7, which leaves the last row to the border. The pictures are drawn last
    // because they take the size of their labels.
    PictureImage->setGeometry(1, 1, 28, height() - 2);
    DownImage->setGeometry(width() - 22 - 1, 1, 22, height() - 2);
    const int eh = Edit->sizeHint().height();
    Edit->setGeometry(30, std::max(1, height() - eh - 1), std::max(0, width() - 28 - 22 - 2),
                      std::min(eh, height() - 2));
    DrawPicture();
    DrawArrow();
}

void TCombBoxEdit::SetHint(const QString &V)
{
    m_hint = V;
    setToolTip(V);
    placeholderRule(Edit->hasFocus());
}

QString TCombBoxEdit::Text() const
{
    return Edit->text();
}

void TCombBoxEdit::SetText(const QString &V)
{
    Edit->setText(V);
}

// Keeps hint and colour in step with the focus: focused, a text equal to the hint is taken away;
// unfocused, an empty text gives way to the grey hint; a different text set meanwhile turns black.
// Flag and colour change before setText, which re-enters through textChanged and must find them
// settled.
void TCombBoxEdit::placeholderRule(bool focused)
{
    const QString t = Edit->text();
    if (focused) {
        if (!m_hint.isEmpty() && t == m_hint) {
            m_placeholder = false;
            setGrey(Edit, false);
            Edit->setText(QString());
        } else if (m_placeholder) {
            m_placeholder = false;
            setGrey(Edit, false);
        }
    } else if (t.isEmpty() && !m_hint.isEmpty()) {
        m_placeholder = true;
        setGrey(Edit, true);
        Edit->setText(m_hint);
    } else if (t != m_hint && m_placeholder) {
        m_placeholder = false;
        setGrey(Edit, false);
    }
}

void TCombBoxEdit::textChanged()
{
    // setText below and in placeholderRule emits the signal again; the guard swallows that, so
    // OnChenge is called once for the outer change.
    if (m_inChange)
        return;
    m_inChange = true;
    placeholderRule(Edit->hasFocus());
    // A pasted line break goes: CR LF, or LF alone.
    QString t = Edit->text();
    qsizetype p = t.indexOf(QLatin1String("\r\n"));
    qsizetype n = 2;
    if (p < 0) {
        p = t.indexOf(QLatin1Char('\n'));
        n = 1;
    }
    if (p >= 0) {
        t.remove(p, n);
        Edit->setText(t);
    }
    m_inChange = false;
    // Showing or clearing the hint on a focus change gets here too, so the owner is told of it
    // unless SuppressChange is set.
    if (!SuppressChange && OnChenge)
        OnChenge(this);
}

void TCombBoxEdit::SetSaveBmp(const QImage &V)
{
    m_saveBmp = V;
    DrawPicture();
}

void TCombBoxEdit::DrawPicture()
{
    QImage bmp = m_saveBmp.isNull() ? ZkResourceImage(QStringLiteral("TEST")) : m_saveBmp;
    QImage pic(PictureImage->size(), QImage::Format_ARGB32);
    pic.fill(QColor(255, 255, 254));
    if (!bmp.isNull()) {
        // Softened on a copy: the picture itself keeps its corners however often it is drawn.
        bmp = bmp.convertToFormat(QImage::Format_ARGB32);
        // A corner keeps 20 percent of its alpha (51 of 255), its two neighbours along the edges
        // 80 percent (204). In a 24 by 24 picture the lower right corner is (23,23), its
        // neighbours (22,23) and (23,22).
        const int r = bmp.width() - 1, b = bmp.height() - 1;
        for (const QPoint c : {QPoint(0, 0), QPoint(r, 0), QPoint(0, b), QPoint(r, b)}) {
            scalePixelAlphaPercent(bmp, c.x(), c.y(), 20);
            scalePixelAlphaPercent(bmp, c.x() == 0 ? 1 : r - 1, c.y(), 80);
            scalePixelAlphaPercent(bmp, c.x(), c.y() == 0 ? 1 : b - 1, 80);
        }
        QPainter p(&pic);
        p.drawImage((pic.width() - bmp.width()) / 2, (pic.height() - bmp.height()) / 2, bmp);
    }
    PictureImage->setPixmap(QPixmap::fromImage(pic));
}

void TCombBoxEdit::DrawArrow()
{
    QImage pic(DownImage->size(), QImage::Format_ARGB32);
    pic.fill(Qt::white);
    QPainter p(&pic);
    if (m_downHover)
        p.fillRect(QRect(0, 1, pic.width(), pic.height() - 1), QColor(0, 0, 255, 80));
    const QImage arrow = ZkResourceImage(QStringLiteral("XJT"));
    if (!arrow.isNull())
        p.drawImage(6, (pic.height() - arrow.height()) / 2, arrow);
    p.end();
    DownImage->setPixmap(QPixmap::fromImage(pic));
}

void TCombBoxEdit::SetBorderColor(int V)
{
    m_borderColor = V;
    // The highlight is derived only while IsOutHightBorder is already on. Switching that on later
    // leaves HIGHTBorderColor as it is until the next call here.
    if (m_outHigh)
        HIGHTBorderColor = TextFmt::colorValue(lighter(V));
    update();
}

void TCombBoxEdit::SetIsOutHightBorder(bool V)
{
    m_outHigh = V;
    update();
}

// At rest the border colour is outside and the box colour inside. Under the mouse the highlight
// takes the outer ring, and with IsOutHightBorder the border colour moves to the inner one. With
// ShowHightColor off the resting pair stays.
QPair<QColor, QColor> TCombBoxEdit::BorderRings() const
{
    const QColor box = palette().color(QPalette::Base);
    const bool high = m_hover && ShowHightColor;
    if (!m_outHigh)
        return {VclColor::toQColor(high ? HIGHTBorderColor : m_borderColor), box};
    if (high)
        return {VclColor::toQColor(HIGHTBorderColor), VclColor::toQColor(m_borderColor)};
    return {VclColor::toQColor(m_borderColor), box};
}

void TCombBoxEdit::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.fillRect(rect(), palette().color(QPalette::Base));
    const auto rings = BorderRings();
    p.setPen(rings.first);
    p.drawRect(rect().adjusted(0, 0, -1, -1));
    p.setPen(rings.second);
    p.drawRect(rect().adjusted(1, 1, -2, -2));
}

void TCombBoxEdit::enterEvent(QEnterEvent *e)
{
    QFrame::enterEvent(e);
    m_hover = true;
    update();
}

void TCombBoxEdit::leaveEvent(QEvent *e)
{
    QFrame::leaveEvent(e);
    m_hover = false;
    update();
}

void TCombBoxEdit::SetFocus()
{
    Edit->setFocus();
}

// Sees the children's events before they do and then lets them through, so the edit still handles
// a key that OnKeyDown has seen.
bool TCombBoxEdit::eventFilter(QObject *o, QEvent *e)
{
    if (o == Edit) {
        if (e->type() == QEvent::FocusIn) {
            placeholderRule(true);
        } else if (e->type() == QEvent::FocusOut) {
            // The hint is put back before OnExit, so a handler that reads Text() of an emptied box
            // gets the hint.
            placeholderRule(false);
            if (OnExit)
                OnExit(this);
        } else if (e->type() == QEvent::KeyPress && OnKeyDown) {
            OnKeyDown(this, static_cast<QKeyEvent *>(e));
        }
    } else if (o == DownImage) {
        if (e->type() == QEvent::Enter || e->type() == QEvent::Leave) {
            m_downHover = e->type() == QEvent::Enter;
            DrawArrow();
        } else if (e->type() == QEvent::MouseButtonRelease && OnDownClick) {
            OnDownClick(this);
        }
    }
    return QFrame::eventFilter(o, e);
}

// ---- TTransEdit ----

TTransEdit::TTransEdit(QWidget *parent) : QWidget(parent)
{
    Edit = new TTBEdit(this);
    Edit->setFrame(false);
    Edit->move(6, 8);
    DeleteImage = new QLabel(this);
    EnterImage = new QLabel(this);
    for (QLabel *l : {DeleteImage, EnterImage}) {
        l->resize(16, 16);
        l->hide();
        l->installEventFilter(this);
    }
    DeleteImage->setText(QStringLiteral("×"));
    EnterImage->setText(QStringLiteral("→"));
    Edit->installEventFilter(this);
    connect(Edit, &QLineEdit::textChanged, this, [this](const QString &t) {
        DeleteImage->setVisible(!t.isEmpty());
        EnterImage->setVisible(!t.isEmpty());
        if (OnChenge)
            OnChenge(this);
    });
    resize(180, 30);
}

void TTransEdit::SetTransColor(int V)
{
    if (V != m_transColor) {
        m_transColor = V;
        update();
    }
}

void TTransEdit::SetBlendValue(int V)
{
    // Kept within 0-100 because paintEvent turns it into an alpha: 80 gives 204, 100 gives 255.
    V = qBound(0, V, 100);
    if (V != m_blend) {
        m_blend = V;
        update();
    }
}

void TTransEdit::SetIsBackBrush(bool V)
{
    m_backBrush = V;
    update();
    Edit->update();
}

QString TTransEdit::Text() const
{
    return Edit->text();
}

void TTransEdit::SetText(const QString &V)
{
    Edit->setText(V);
}

void TTransEdit::Relayout()
{
    QPainterPath path;
    path.addRoundedRect(QRectF(1, 1, width() - 2, height() - 2), 2.5, 2.5);
    setMask(QRegion(path.toFillPolygon().toPolygon()));
    // At width 180, with signs 16 wide, the edit gets 136 pixels from x 6 to 141, × starts at 142
    // and → at 158, which leaves 6 at the right.
    Edit->resize(std::max(0, width() - DeleteImage->width() - EnterImage->width() - 12), Edit->sizeHint().height());
    Edit->move(6, (height() - Edit->height()) / 2 + 3);
    DeleteImage->move(Edit->geometry().right() + 1, (height() - DeleteImage->height()) / 2);
    EnterImage->move(DeleteImage->geometry().right() + 1, (height() - EnterImage->height()) / 2);
    update();
}

void TTransEdit::resizeEvent(QResizeEvent *e)
{
    QWidget::resizeEvent(e);
    Relayout();
}

void TTransEdit::moveEvent(QMoveEvent *e)
{
    QWidget::moveEvent(e);
    // The piece of skin behind the widget depends on its place in the window, so a move needs a
    // new paint.
    update();
}

void TTransEdit::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    const QImage &bg = Skin().SkinBackground;
    // Shifted back by the widget's place in the window: at (40,60) the skin is drawn from
    // (-40,-60), so the piece belonging to that place shows.
    if (m_backBrush && !bg.isNull())
        p.drawImage(-mapTo(window(), QPoint(0, 0)), bg);
    p.setRenderHint(QPainter::Antialiasing);
    QPainterPath fill;
    fill.addRoundedRect(QRectF(0, 0, width() - 1, height() - 1), 1.5, 1.5);
    p.fillPath(fill, VclColor::toQColor(m_transColor, m_blend * 255 / 100));
    p.setPen(Qt::black);
    p.drawRoundedRect(QRectF(1.5, 1.5, width() - 4, height() - 4), 1.5, 1.5);
}

bool TTransEdit::eventFilter(QObject *o, QEvent *e)
{
    if (e->type() == QEvent::MouseButtonRelease) {
        if (o == DeleteImage) {
            Edit->clear();
            if (OnDeleteClick)
                OnDeleteClick(DeleteImage);
        } else if (o == EnterImage && OnEnterClick) {
            OnEnterClick(EnterImage);
        }
    } else if (o == Edit && e->type() == QEvent::KeyPress) {
        const int key = static_cast<QKeyEvent *>(e)->key();
        // The Sender tells the two ways apart: the control itself for the Enter key, EnterImage
        // for a click.
        if ((key == Qt::Key_Return || key == Qt::Key_Enter) && OnEnterClick)
            OnEnterClick(this);
    }
    return QWidget::eventFilter(o, e);
}

// ---- TMsgEdit ----

TMsgEdit::TMsgEdit(QWidget *parent) : QLineEdit(parent)
{
}

void TMsgEdit::SetHint(const QString &Hint)
{
    setToolTip(Hint);
    // Qt draws this placeholder itself, so text() stays empty, unlike with the hint of
    // TCombBoxEdit.
    setPlaceholderText(Hint);
}

// ---- TCheckLabel ----

TCheckLabel::TCheckLabel(QWidget *parent) : QLabel(parent)
{
    setMouseTracking(true);
}

void TCheckLabel::SetChecked(bool V)
{
    m_checked = V;
    if (V)
        UncheckGroup();
    update();
}

void TCheckLabel::SetGroupIndex(int V)
{
    m_group = V;
    // A checked label that joins a group wins over the one checked there.
    if (V != 0 && m_checked)
        UncheckGroup();
}

void TCheckLabel::UncheckGroup()
{
    if (!parentWidget() || m_group == 0)
        return;
    for (TCheckLabel *l : parentWidget()->findChildren<TCheckLabel *>(Qt::FindDirectChildrenOnly))
        if (l != this && l->m_group == m_group && l->m_checked) {
            l->m_checked = false;
            l->update();
        }
}

void TCheckLabel::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    // The box stops short of the bottom to leave room for the pointer: at width 60 its tip is at x
    // 30 and its base runs from 26 to 34.
    const QRectF box(0.5, 0.5, width() - 1, height() - 4);
    if (m_checked) {
        p.setPen(Qt::NoPen);
        p.setBrush(VclColor::toQColor(Color));
        p.drawRoundedRect(box, 1.5, 1.5);
        const int m = width() / 2;
        p.drawPolygon(QPolygon({QPoint(m, height()), QPoint(m - 4, height() - 4), QPoint(m + 4, height() - 4)}));
        p.setPen(Qt::white);
    } else {
        if (m_hover) {
            p.setPen(Qt::gray);
            p.setBrush(Qt::NoBrush);
            p.drawRoundedRect(box, 1.5, 1.5);
        }
        p.setPen(Qt::black);
    }
    const int tw = fontMetrics().horizontalAdvance(text());
    p.drawText((width() - tw) / 2, 2 + fontMetrics().ascent(), text());
}

void TCheckLabel::mousePressEvent(QMouseEvent *e)
{
    QLabel::mousePressEvent(e);
    // A press only checks: a grouped label is unchecked by pressing another one, and a label of
    // group 0 does not react.
    if (!m_checked && m_group != 0)
        SetChecked(true);
}

void TCheckLabel::enterEvent(QEnterEvent *e)
{
    QLabel::enterEvent(e);
    m_hover = true;
    update();
}

void TCheckLabel::leaveEvent(QEvent *e)
{
    QLabel::leaveEvent(e);
    m_hover = false;
    update();
}
