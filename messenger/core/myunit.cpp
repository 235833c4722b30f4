/*
 * Draws and runs the frame of a window that has no system border. The geometry functions at the
 * top keep no window state; TMyForm feeds them its size for mouse presses, for its mask and for
 * its first placement, where all forms advance one shared cascade offset. Title changes reach the
 * painted title through changeEvent. The functions at the end find, raise or close forms and push
 * a new skin into them; RefreshSkin reads Skin(), so the skin has to be built before it is called.
 */
#include "myunit.h"

#include "alphapanel.h"
#include "myskin.h"
#include "tppanel.h"
#include "transpanel.h"
#include "windowdrag.h"

#include <QAbstractScrollArea>
#include <QApplication>
#include <QGroupBox>
#include <QKeyEvent>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QScreen>
#include <QStackedWidget>
#include <QWindow>
#include <cmath>

int MyFormHitTest(const QSize &Size, const QPoint &P, bool Maximised, bool IsMaxIcon)
{
    if (Maximised || !IsMaxIcon)
        return MyHit::Client;
    const int w = Size.width(), h = Size.height();
    const int x = P.x(), y = P.y();
    if (x < 3)
        return MyHit::Left;
    if (x >= w - 3)
        return MyHit::Right;
    if (y < 3)
        return MyHit::Top;
    if (y >= h - 3)
        return MyHit::Bottom;
    // Reached only by points at least 3 px inside, so the corner zones are what the edge strips
    // leave: (5, 5) is TopLeft, while (1, 1) was already answered as Left.
    const bool left = x < 10, right = x >= w - 10, top = y < 10, bottom = y >= h - 10;
    if (top && left)
        return MyHit::TopLeft;
    if (top && right)
        return MyHit::TopRight;
    if (bottom && left)
        return MyHit::BottomLeft;
    if (bottom && right)
        return MyHit::BottomRight;
    return MyHit::Client;
}

QRegion RoundRegion(const QSize &Size, int Mode, int W)
{
    const int w = Size.width(), h = Size.height();
    if (Mode < 0 || Mode > 14 || w <= 0 || h <= 0)
        return QRegion(0, 0, w, h);
    // Each row of a corner band is cut where the corner ellipse passes the pixel centres.
    const double rad = W / 2.0;
    // Half the height, rounded up, is the limit, so that on a low window the top and bottom bands
    // meet instead of running past each other.
    const int band = std::min(int(std::ceil(rad)), (h + 1) / 2);
    QRegion r(0, band, w, std::max(0, h - 2 * band));
    for (int i = 0; i < band; ++i) {
        const double dy = rad - (i + 0.5);
        // The inset is the number of pixels cut from each end of the row. With W = 5 the radius is
        // 2.5 and the band has 3 rows: row 0 has dy = 2 and inset 1, rows 1 and 2 have inset 0, so
        // just the corner pixel goes.
        const int inset = dy > 0 ? int(std::ceil(rad - std::sqrt(std::max(0.0, rad * rad - dy * dy)) - 0.5)) : 0;
        const int len = std::max(0, w - 2 * inset);
        r += QRect(inset, i, len, 1);
        r += QRect(inset, h - 1 - i, len, 1);
    }
    // A square one pixel larger than the ellipse fills a cut corner again. On a small window it
    // can reach outside, which the final intersection trims.
    const int s = W + 1;
    if (Mode & 1)
        r += QRect(w - s, h - s, s, s);
    if (Mode & 2)
        r += QRect(0, h - s, s, s);
    if (Mode & 4)
        r += QRect(w - s, 0, s, s);
    if (Mode & 8)
        r += QRect(0, 0, s, s);
    return r & QRegion(0, 0, w, h);
}

QPoint NextCascade(QPoint &Offset, const QSize &Size, const QRect &WorkArea)
{
    // The caller's offset is changed in place, so the next call goes on from here. A 480 px wide
    // window in a 1024 px area moves from x = 540 to 570, and since 570 + 480 is over 1024, x
    // starts again at 30 while y keeps its own course.
    Offset += QPoint(30, 30);
    if (Offset.x() + Size.width() > WorkArea.width())
        Offset.setX(30);
    if (Offset.y() + Size.height() > WorkArea.height())
        Offset.setY(30);
    return Offset;
}

QPoint &CascadeOffset()
{
    static QPoint offset;
    return offset;
}

QPixmap TitleButtonSign(int Kind)
{
    QPixmap pm(12, 12);
    pm.fill(Qt::transparent);
    QPainter p(&pm);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(QPen(QColor(40, 40, 40), 1.6, Qt::SolidLine, Qt::SquareCap));
    switch (Kind) {
    case 0:
        p.drawLine(QPointF(2, 9), QPointF(10, 9));
        break;
    case 1:
        p.drawRect(QRectF(2, 2, 8, 8));
        break;
    case 2:
        p.drawRect(QRectF(1.5, 4.5, 6, 6));
        p.drawPolyline(QPolygonF(
            {QPointF(4.5, 4.5), QPointF(4.5, 1.5), QPointF(10.5, 1.5), QPointF(10.5, 7.5), QPointF(7.5, 7.5)}));
        break;
    default:
        p.drawLine(QPointF(2.5, 2.5), QPointF(9.5, 9.5));
        p.drawLine(QPointF(9.5, 2.5), QPointF(2.5, 9.5));
        break;
    }
    return pm;
}

TMyForm::TMyForm(QWidget *parent) : QDialog(parent, Qt::Window | Qt::FramelessWindowHint)
{
    setAttribute(Qt::WA_TranslucentBackground, false);
    QFont f(QStringLiteral("宋体"));
    f.setPixelSize(12);
    setFont(f);
    // The label and buttons that resizeEvent uses do not exist yet. This works because Qt holds
    // back the resize event of a hidden widget until it is shown.
    resize(480, 360);
    LabelBT = new QLabel(this);
    LabelBT->setGeometry(4, 1, 453, 17);
    QFont tf(QStringLiteral("Gulim"));
    tf.setPixelSize(14);
    tf.setBold(true);
    LabelBT->setFont(tf);
    LabelBT->setAlignment(Qt::AlignLeft | Qt::AlignBottom);
    // Presses and double clicks on the title go to the label first; the filter lets the form act
    // on them.
    LabelBT->installEventFilter(this);
    m_drag = new TWindowDrag(this);
    TransPanelMin = new TTransPanel(this);
    TransPanelMax = new TTransPanel(this);
    TransPanelClose = new TTransPanel(this);
    // Seen at rest on any skin: a light tile under a dark sign; under the pointer the tile lights up.
    for (TTransPanel *b : {TransPanelMin, TransPanelMax, TransPanelClose}) {
        b->resize(18, 18);
        b->CTLeave = {0xF0F0F0, 45};
        b->CTEnter = {0x00C000, 75};
        b->SetColor(0xF0F0F0);
        b->SetBlendValue(45);
    }
    TransPanelClose->CTEnter = {0x2020E0, 85};
    TransPanelMin->setToolTip(QStringLiteral("最小化"));
    TransPanelMax->setToolTip(QStringLiteral("最大化"));
    TransPanelClose->setToolTip(QStringLiteral("关闭"));
    TransPanelMin->SetIconUp(TitleButtonSign(0));
    TransPanelMax->SetIconUp(TitleButtonSign(1));
    TransPanelMax->SetIocnDown(TitleButtonSign(2));
    TransPanelClose->SetIconUp(TitleButtonSign(3));
    TransPanelMin->OnClick = [this](QObject *) { TransPanelMinClick(); };
    TransPanelMax->OnClick = [this](QObject *) { TransPanelMaxClick(); };
    TransPanelClose->OnClick = [this](QObject *) { TransPanelCloseClick(); };
    // FormCreate
    SetIsMaxIcon(true);
    // These setters and placeButtons use the three button panels, so they have to come after the
    // panels are created.
    SetIsClosIcon(true);
    LabelBT->setText(QStringLiteral("Miravo1.0"));
    placeButtons();
}

void TMyForm::SetCaption(const QString &V)
{
    if (V == m_caption)
        return;
    m_caption = V;
    setWindowTitle(V);
}

// SetCaption and SetAMC only set the window title; this is where it reaches the label. An empty
// title leaves the label's last text standing.
void TMyForm::changeEvent(QEvent *e)
{
    // The painted title bar reads the window's own title, as a system title bar would.
    if (e->type() == QEvent::WindowTitleChange && !windowTitle().isEmpty())
        LabelBT->setText(windowTitle());
    QDialog::changeEvent(e);
}

void TMyForm::SetAMC(const QString &V)
{
    m_amc = V;
    setWindowTitle(V);
}

// Besides the button, this flag governs edge resizing in HitTest and the double click on the
// title. With the close icon off it is only stored, and SetIsClosIcon(true) applies it later.
void TMyForm::SetIsMaxIcon(bool V)
{
    m_isMaxIcon = V;
    if (m_isClosIcon) {
        TransPanelMax->setVisible(V);
        placeButtons();
    }
}

// Shows or hides the whole button group; the maximise button comes back only if its own flag is
// set.
void TMyForm::SetIsClosIcon(bool V)
{
    m_isClosIcon = V;
    TransPanelClose->setVisible(V);
    TransPanelMin->setVisible(V);
    if (V)
        SetIsMaxIcon(m_isMaxIcon);
    else
        TransPanelMax->setVisible(false);
    placeButtons();
}

// Qt hides a visible window when its flags change, so a form that loses the Tool flag while open
// has to be shown again.
void TMyForm::SetMinTaskLX(int V)
{
    m_minTaskLX = V;
    // Only an own taskbar button means something here: the window is a top-level window.
    if (V == 1)
        setWindowFlag(Qt::Tool, false);
}

void TMyForm::SetIsBackBmp(bool V)
{
    m_isBackBmp = V;
    update();
}

// Null and repeated controls are ignored. The entries are guarded pointers, so a control deleted
// later turns null and ApplyLabelColors skips it.
void TMyForm::RegisterLabel(QWidget *Control)
{
    if (Control && !m_labels.contains(Control))
        m_labels.append(Control);
}

void TMyForm::ApplyLabelColors()
{
    for (const QPointer<QWidget> &l : std::as_const(m_labels))
        if (l) {
            QPalette pal = l->palette();
            pal.setColor(QPalette::WindowText, Skin().SkinFontColor);
            l->setPalette(pal);
        }
}

int TMyForm::HitTest(const QPoint &P) const
{
    return MyFormHitTest(size(), P, m_maximised || isMaximized(), m_isMaxIcon);
}

// Works from right to left, each button placed from its neighbour. At width 480 with 18 px
// buttons, close stands at 455, maximise at 435 and minimise at 415, which leaves the title,
// starting at 4, a width of 409.
void TMyForm::placeButtons()
{
    TransPanelClose->move(width() - TransPanelClose->width() - 7, 1);
    // isVisibleTo answers for the button's own setting even while the form is still hidden, when
    // isVisible would be false.
    if (TransPanelMax->isVisibleTo(this)) {
        TransPanelMax->move(TransPanelClose->x() - TransPanelMax->width() - 2, 1);
        TransPanelMin->move(TransPanelMax->x() - TransPanelMin->width() - 2, 1);
    } else {
        TransPanelMin->move(TransPanelClose->x() - TransPanelMin->width() - 2, 1);
    }
    // The title ends before the buttons.
    const int end = m_isClosIcon ? TransPanelMin->x() - 2 : width() - 4;
    LabelBT->resize(std::max(0, end - LabelBT->x()), LabelBT->height());
}

void TMyForm::TransPanelMaxClick()
{
    // The flag changes before setGeometry in both branches, because resizeEvent can run inside
    // that call and reads it to decide whether to round the corners.
    if (m_maximised) {
        m_maximised = false;
        TransPanelMax->SetIsDown(false);
        setGeometry(m_normalGeometry);
    } else {
        // Has to be saved before the window grows, as it is what the next click restores.
        m_normalGeometry = geometry();
        m_maximised = true;
        TransPanelMax->SetIsDown(true);
        if (QScreen *s = screen())
            setGeometry(s->availableGeometry());
    }
    // An empty region removes the mask, so a maximised window fills the work area with square
    // corners.
    setMask(m_maximised ? QRegion() : RoundRegion(size(), 0, 5));
}

void TMyForm::TransPanelMinClick()
{
    showMinimized();
}

void TMyForm::TransPanelCloseClick()
{
    close();
}

void TMyForm::showEvent(QShowEvent *e)
{
    QDialog::showEvent(e);
    // A spontaneous event comes from the window system, for example on restoring a minimised
    // window, and needs no new setup.
    if (e->spontaneous())
        return;
    ApplyLabelColors();
    // A form embedded in another window has no frame and no place of its own on the screen.
    if (!isWindow())
        return;
    SetRoundRegion(this, 0, 5);
    // Placed once: a window shown again (a message arrived, back from the tray) stays where the
    // user put it.
    if (ChuoWeiShow && !m_placed && !m_maximised && !isMinimized() && !isMaximized()) {
        m_placed = true;
        const QRect work = screen() ? screen()->availableGeometry() : QRect(0, 0, 1024, 768);
        // Comes after QDialog::showEvent, which may place the dialog itself and would otherwise
        // override the cascade.
        move(NextCascade(CascadeOffset(), size(), work));
    }
}

void TMyForm::resizeEvent(QResizeEvent *e)
{
    QDialog::resizeEvent(e);
    placeButtons();
    // A mask is fixed in pixels and does not grow with the window, so it is rebuilt for each new
    // size.
    if (!m_maximised && isWindow())
        SetRoundRegion(this, 0, 5);
    RefreshSkinControls(this);
}

void TMyForm::paintEvent(QPaintEvent *)
{
    if (!isWindow())
        return; // embedded: the window around it shows through
    QPainter p(this);
    const QImage &bg = Skin().SkinBackground;
    if (m_isBackBmp && !bg.isNull())
        p.drawImage(0, 0, bg);
    else
        p.fillRect(rect(), QColor(192, 220, 192));
    // DrawFrame
    if (m_maximised)
        return;
    p.setRenderHint(QPainter::Antialiasing, false);
    p.setBrush(Qt::NoBrush);
    p.setPen(QColor(150, 150, 150));
    // A 1 px pen draws one pixel beyond the rectangle's width and height, hence the - 1: at width
    // 480 this line covers columns 0 to 479 and the inner one 1 to 478.
    p.drawRoundedRect(QRect(0, 0, width() - 1, height() - 1), 4, 4);
    p.setPen(QColor(198, 198, 198));
    p.drawRoundedRect(QRect(1, 1, width() - 3, height() - 3), 3, 3);
}

void TMyForm::mousePressEvent(QMouseEvent *e)
{
    if (e->button() != Qt::LeftButton) {
        QDialog::mousePressEvent(e);
        return;
    }
    Qt::Edges edges;
    switch (HitTest(e->position().toPoint())) {
    case MyHit::Left:
        edges = Qt::LeftEdge;
        break;
    case MyHit::Right:
        edges = Qt::RightEdge;
        break;
    case MyHit::Top:
        edges = Qt::TopEdge;
        break;
    case MyHit::Bottom:
        edges = Qt::BottomEdge;
        break;
    case MyHit::TopLeft:
        edges = Qt::TopEdge | Qt::LeftEdge;
        break;
    case MyHit::TopRight:
        edges = Qt::TopEdge | Qt::RightEdge;
        break;
    case MyHit::BottomLeft:
        edges = Qt::BottomEdge | Qt::LeftEdge;
        break;
    case MyHit::BottomRight:
        edges = Qt::BottomEdge | Qt::RightEdge;
        break;
    default:
        break;
    }
    // On success the window system takes over the resize. If it declines, nothing is dragged
    // either, since a drag needs a press away from the edges.
    if (edges && windowHandle() && windowHandle()->startSystemResize(edges))
        return;
    if (!edges && isDragArea(childAt(e->position().toPoint())))
        ArmDrag(e->globalPosition().toPoint());
}

void TMyForm::mouseMoveEvent(QMouseEvent *e)
{
    // The drag follows through its watch, which sees this move too.
    QDialog::mouseMoveEvent(e);
}

void TMyForm::mouseReleaseEvent(QMouseEvent *e)
{
    m_drag->End();
    QDialog::mouseReleaseEvent(e);
}

bool TMyForm::isDragArea(const QWidget *Under) const
{
    // The window itself or a bare panel of it; a control (a label, a button, a row, a group's
    // title) keeps its own press and release, and so does everything inside a scrolling view (the
    // message area, lists): their bare viewports are no frame.
    if (!Under || Under == this)
        return true;
    for (const QWidget *w = Under; w && w != this; w = w->parentWidget())
        if (qobject_cast<const QAbstractScrollArea *>(w))
            return false;
    // Compares the exact class, since a cast to QFrame would also accept a QLabel. A subclass
    // without Q_OBJECT shares its base's meta-object and so counts as the base.
    const QMetaObject *m = Under->metaObject();
    return m == &QWidget::staticMetaObject || m == &QFrame::staticMetaObject ||
           m == &QStackedWidget::staticMetaObject || m == &QGroupBox::staticMetaObject;
}

void TMyForm::ArmDrag(const QPoint &Global)
{
    m_drag->Arm(Global);
}

void TMyForm::keyPressEvent(QKeyEvent *e)
{
    // A window of the messenger does not close on Escape as a dialog would.
    if (e->key() == Qt::Key_Escape && !isModal())
        return;
    QDialog::keyPressEvent(e);
}

bool TMyForm::eventFilter(QObject *o, QEvent *e)
{
    // A press arms the drag and still goes on to the label, while a double click that toggles the
    // size ends here. Qt reports the second press of a double click as its own event type, so it
    // arms no drag.
    if (o == LabelBT) {
        if (e->type() == QEvent::MouseButtonPress) {
            auto *me = static_cast<QMouseEvent *>(e);
            if (me->button() == Qt::LeftButton)
                ArmDrag(me->globalPosition().toPoint());
        } else if (e->type() == QEvent::MouseButtonDblClick && m_isMaxIcon) {
            TransPanelMaxClick();
            return true;
        }
    }
    return QDialog::eventFilter(o, e);
}

// Looks through top-level widgets, hidden ones included, so a form embedded in another window is
// not found. A subclass needs Q_OBJECT for its own name to be seen here.
TMyForm *FindFormOf(const QString &ClassName, qint64 AID, quint8 ALX)
{
    for (QWidget *w : QApplication::topLevelWidgets())
        if (auto *f = qobject_cast<TMyForm *>(w);
            f && QLatin1String(f->metaObject()->className()) == ClassName && f->AID == AID && f->ALX == ALX)
            return f;
    return nullptr;
}

// True tells the caller that no window exists. The pointer turns null when the form is deleted,
// not when it is merely hidden.
bool FormNotOpen(const QPointer<QWidget> &Form)
{
    if (!Form)
        return true;
    if (Form->isMinimized())
        Form->showNormal();
    Form->raise();
    Form->activateWindow();
    return false;
}

void CloseIfOpen(const QPointer<QWidget> &Form)
{
    if (Form)
        Form->close();
}

// Uses the size at the time of the call, so it has to be called again after a resize.
void SetRoundRegion(QWidget *Control, int Mode, int W)
{
    if (Control)
        Control->setMask(RoundRegion(Control->size(), Mode, W));
}

void RefreshSkinControls(QWidget *Owner)
{
    if (!Owner)
        return;
    // findChildren searches every level, so controls nested inside panels are reached too.
    for (TTransPanel *p : Owner->findChildren<TTransPanel *>())
        RecreatePanelWnd(p);
    for (TAlphaPanel *p : Owner->findChildren<TAlphaPanel *>())
        p->update();
    for (TTPPanel *p : Owner->findChildren<TTPPanel *>())
        p->Redraw(0);
}

void RefreshSkin(TMyForm *Form)
{
    if (!Form)
        return;
    Form->update();
    RefreshSkinControls(Form);
    // The title's palette serves as the record of the last font colour applied. A new skin with
    // the same font colour therefore repaints the form but leaves the label palettes alone and
    // does not call OnSkinChanged.
    if (Form->LabelBT->palette().color(QPalette::WindowText) != Skin().SkinFontColor) {
        QPalette pal = Form->LabelBT->palette();
        pal.setColor(QPalette::WindowText, Skin().SkinFontColor);
        Form->LabelBT->setPalette(pal);
        Form->ApplyLabelColors();
        if (Form->OnSkinChanged)
            Form->OnSkinChanged(Form);
    }
}
