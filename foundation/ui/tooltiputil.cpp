/*
 * Draws a balloon window and decides when it appears and goes away. A show call measures and
 * places the balloon, marks it as shown and starts the hide timer. The timer, user input, a focus
 * change or the loss of the control it points at all end in HideTimerProc, which clears that
 * state. One event filter on the application feeds the watching of input, clicks and controls.
 * Icon, title and text have to be set before a show call, because the size is measured only then.
 */
#include "tooltiputil.h"

#include "vclcolor.h"

#include <QApplication>
#include <QCursor>
#include <QGuiApplication>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QScreen>
#include <algorithm>
#include <stdexcept>

namespace {
// pointAt adds Stem to the box height and paintEvent takes it off again, so both have to use the
// same value.
constexpr int Stem = 10;
constexpr int Pad = 8;
constexpr int IconSize = 16;
} // namespace

TBalloonWindow::TBalloonWindow()
    : QWidget(nullptr, Qt::ToolTip | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint | Qt::WindowTransparentForInput)
{
    // A balloon only points: a click on it belongs to the field it covers.
    setAttribute(Qt::WA_TransparentForMouseEvents);
    // The window is a rectangle, but only the box and stem are painted; the rest has to show what
    // lies beneath.
    setAttribute(Qt::WA_TranslucentBackground);
    // Showing the balloon must not take the focus from the field the user is typing in.
    setAttribute(Qt::WA_ShowWithoutActivating);
}

// Size of the box without the stem. Text wraps at 300 pixels; a text of 120 x 15 without title or
// icon gives 136 x 31. paintEvent lays out the same rows with the same gaps, so a change here
// needs one there.
QSize TBalloonWindow::contentSize() const
{
    QFont bold = font();
    bold.setBold(true);
    const QFontMetrics fm(font()), fb(bold);
    const QRect text = fm.boundingRect(QRect(0, 0, 300, 1000), Qt::TextWordWrap, Text);
    int w = text.width();
    int h = text.height();
    if (!Title.isEmpty() || Icon != ttNoneIcon) {
        // The title is not wrapped, so a long one makes the box wider than the text's 300 pixels.
        w = qMax(w, (Icon != ttNoneIcon ? IconSize + 6 : 0) + fb.horizontalAdvance(Title));
        h += qMax(fb.height(), Icon != ttNoneIcon ? IconSize : 0) + 4;
    }
    return QSize(w + 2 * Pad, h + 2 * Pad);
}

void TBalloonWindow::pointAt(const QPoint &p)
{
    m_anchor = p;
    const QSize s = contentSize();
    resize(s.width(), s.height() + Stem);
    // The stem hangs from the box's lower left part, its point on the anchor; without room above
    // the anchor on its screen the box hangs below it, the stem on top.
    int x = p.x() - 16;
    // The height includes the stem: with an anchor at y 500 and a window 41 high the top is 459
    // and the stem ends at the anchor.
    int y = p.y() - height();
    m_below = false;
    if (const QScreen *screen = QGuiApplication::screenAt(p)) {
        const QRect room = screen->availableGeometry();
        if (y < room.top()) {
            y = p.y();
            m_below = true;
        }
        // right() is the last pixel inside, hence the + 1. On a screen from 0 to 1919, an anchor
        // at 1900 and a width of 200 move x from 1884 to 1720. The inner max keeps the bounds in
        // order, as std::clamp requires, when the balloon is wider than the screen.
        x = std::clamp(x, room.left(), std::max(room.left(), room.right() + 1 - width()));
    }
    // Taken after the shift, so the stem still finds the anchor: 1900 - 1720 puts it at 180
    // instead of the usual 16.
    m_stemX = p.x() - x;
    move(x, y);
    update();
}

void TBalloonWindow::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const int top = m_below ? Stem : 0;
    // The half pixel puts the one-pixel outline on pixel centres, inside the window.
    const QRectF box(0.5, top + 0.5, width() - 1, height() - Stem - 1);
    QPainterPath path;
    path.addRoundedRect(box, 6, 6);
    QPainterPath stem;
    const double sx = std::clamp(m_stemX, 8, std::max(8, width() - 8));
    // The stem starts one pixel inside the box, so that the union has a single outline with no
    // line between box and stem.
    const double base = m_below ? box.top() + 1 : box.bottom() - 1;
    stem.moveTo(std::max(2.0, sx - 6), base);
    stem.lineTo(sx, m_below ? 0.5 : height() - 0.5);
    stem.lineTo(std::min(width() - 2.0, sx + 10), base);
    stem.closeSubpath();
    path = path.united(stem);
    p.setPen(QColor(118, 118, 118));
    p.setBrush(QColor(255, 255, 225));
    p.drawPath(path);

    QFont bold = font();
    bold.setBold(true);
    int y = Pad + top;
    int x = Pad;
    if (!Title.isEmpty() || Icon != ttNoneIcon) {
        if (Icon != ttNoneIcon) {
            const QColor c = Icon == ttInformationIcon ? QColor(40, 110, 220)
                             : Icon == ttWarningIcon   ? QColor(240, 180, 20)
                                                       : QColor(220, 40, 40);
            p.setPen(Qt::NoPen);
            p.setBrush(c);
            p.drawEllipse(QRectF(x, y, IconSize, IconSize));
            p.setPen(Qt::white);
            p.setFont(bold);
            p.drawText(QRectF(x, y, IconSize, IconSize), Qt::AlignCenter,
                       Icon == ttInformationIcon ? QStringLiteral("i")
                       : Icon == ttWarningIcon   ? QStringLiteral("!")
                                                 : QStringLiteral("×"));
            x += IconSize + 6;
        }
        p.setFont(bold);
        p.setPen(Qt::black);
        const QFontMetrics fb(bold);
        p.drawText(QPoint(x, y + fb.ascent()), Title);
        y += qMax(fb.height(), Icon != ttNoneIcon ? IconSize : 0) + 4;
    }
    p.setFont(font());
    p.setPen(Qt::black);
    // The height runs from y to the lower edge of the box in both positions: with the stem on top,
    // Stem and top cancel out.
    p.drawText(QRect(Pad, y, width() - 2 * Pad, height() - Stem + top - y), Qt::TextWordWrap, Text);
}

TToolTip::TToolTip(QObject *Owner) : QObject(Owner)
{
    if (!qobject_cast<QWidget *>(Owner))
        throw std::invalid_argument("TToolTip's owner must be a 'TWinControl' type.");
    HideTimer = new SeamTimer(this);
    HideTimer->setSingleShot(true);
    connect(HideTimer, &SeamTimer::timeout, this, &TToolTip::HideTimerProc);
    // The balloon is a top-level window without a parent, so the destructor has to delete it.
    m_balloon = new TBalloonWindow;
    if (qApp) {
        qApp->installEventFilter(this);
        connect(qApp, &QApplication::focusChanged, this, &TToolTip::FocusMoved);
    }
}

TToolTip::~TToolTip()
{
    if (qApp)
        qApp->removeEventFilter(this);
    delete m_balloon;
}

void TToolTip::SetText(const QString &S)
{
    m_text = S;
    m_balloon->Text = S;
    m_balloon->update();
}

void TToolTip::SetTitle(const QString &S)
{
    m_title = S;
    m_balloon->Title = S;
    // The icon reaches the balloon only here, so a new ICON shows after the next SetTitle.
    m_balloon->Icon = ICON;
    m_balloon->update();
}

void TToolTip::HideOnUserInput(QEvent *e)
{
    switch (e->type()) {
    case QEvent::KeyPress:
    case QEvent::MouseButtonPress:
    case QEvent::MouseButtonDblClick: {
        // A key a child ignored goes on to its parents: the tip that key brought up stays.
        const quint64 time = static_cast<QInputEvent *>(e)->timestamp();
        // One press can arrive several times, at the child and then at its parents. If a press
        // with time 5000 brought up the tip, its later deliveries also carry 5000 and leave it
        // standing, while a press at 5200 hides it. A time of 0 identifies nothing, so then only
        // the event's address counts.
        const bool same = e == m_tipInput || (time != 0 && time == m_tipPressTime);
        if (!same && m_balloon->isVisible())
            HideTimerProc();
        // Recorded before the control handles the press, so that a tip shown by that handler can
        // be tied to it.
        m_input = e;
        m_lastPressTime = time;
        break;
    }
    case QEvent::KeyRelease:
    case QEvent::MouseButtonRelease:
        // The event is gone after its delivery and a later one may lie at the same address, so the
        // pointers must not outlive the press.
        m_input = nullptr;
        m_tipInput = nullptr;
        break;
    default:
        break;
    }
}

void TToolTip::ShowAtPoint(const QPoint &P)
{
    TipControl = nullptr;
    m_anchor = nullptr;
    // With no anchor, focus changes and hidden or disabled controls leave this balloon alone; a
    // connection left from an earlier control no longer matches either.
    m_anchorId = nullptr;
    m_balloon->pointAt(P);
    m_balloon->show();
    m_tipInput = m_input;
    m_tipPressTime = m_lastPressTime;
    Shown = true;
    RestartHideTimer();
}

void TToolTip::anchorAtControl(QWidget *w)
{
    const QPoint tl = w->mapToGlobal(QPoint(0, 0));
    // For a control at x 100 with width 80 the anchor is at 100, 140 or 180.
    const int x = Alignment == taLeft ? tl.x() : Alignment == taCenter ? tl.x() + w->width() / 2 : tl.x() + w->width();
    const QPoint anchor(x, tl.y() + w->height() / 2);
    m_balloon->pointAt(anchor);
    m_balloon->show();
    m_tipInput = m_input;
    m_tipPressTime = m_lastPressTime;
    // The control's own hint stays quiet while the balloon shows (see eventFilter).
    TipControl = w->toolTip().isEmpty() ? nullptr : w;
    if (m_anchorId != w) {
        disconnect(m_anchorGone);
        // QPointers to the control are already null when destroyed arrives, so the plain address
        // in m_anchorId is compared.
        m_anchorGone = connect(w, &QObject::destroyed, this, [this](QObject *gone) {
            if (gone == m_anchorId && Shown)
                HideTimerProc();
        });
    }
    m_anchor = w;
    m_anchorId = w;
    Shown = true;
    RestartHideTimer();
}

void TToolTip::ShowAtWindow(QWidget *H)
{
    if (H)
        anchorAtControl(H);
}

void TToolTip::ShowAtControl(QWidget *C)
{
    if (C)
        anchorAtControl(C);
}

// The order matters: SetTitle copies ICON, and the show call measures the texts. With a null H the
// texts change but nothing is shown.
void TToolTip::PopupAtWindow(QWidget *H, TTipTool_ICON Icon, const QString &Title, const QString &Text)
{
    ICON = Icon;
    SetTitle(Title);
    SetText(Text);
    ShowAtWindow(H);
}

void TToolTip::PopupAtControl(QWidget *C, TTipTool_ICON Icon, const QString &Title, const QString &Text)
{
    ICON = Icon;
    SetTitle(Title);
    SetText(Text);
    ShowAtControl(C);
}

void TToolTip::PopupAtPoint(const QPoint &P, TTipTool_ICON Icon, const QString &Title, const QString &Text)
{
    ICON = Icon;
    SetTitle(Title);
    SetText(Text);
    ShowAtPoint(P);
}

// Starts the full interval again. An Interval of 0 sets no time limit, and while Shown is false
// the call only stops the timer.
void TToolTip::RestartHideTimer()
{
    HideTimer->stop();
    if (Interval != 0 && Shown)
        HideTimer->start(int(Interval));
}

void TToolTip::HideTimerProc()
{
    // Cleared first, so that RestartHideTimer below stops the timer instead of starting it.
    Shown = false;
    m_balloon->hide();
    TipControl = nullptr;
    m_anchor = nullptr;
    m_anchorId = nullptr;
    RestartHideTimer();
}

void TToolTip::AnchorChanged(QObject *o, QEvent *e)
{
    // a parent disabled or hidden sends its children the same event
    if (!Shown || !m_anchor || o != m_anchor.data())
        return;
    // EnabledChange also comes when a control is enabled again, hence the check of its present
    // state.
    if ((e->type() == QEvent::EnabledChange && !m_anchor->isEnabled()) || e->type() == QEvent::Hide)
        HideTimerProc();
}

void TToolTip::FocusMoved(QWidget *Old, QWidget *Now)
{
    // Focus moving among the anchor's children stays inside. A null widget, as when the program
    // loses the focus, counts as outside. The lambda uses m_anchor unchecked, so the test below
    // must check it first.
    const auto inside = [this](const QWidget *w) { return w && (w == m_anchor || m_anchor->isAncestorOf(w)); };
    if (Shown && m_anchor && inside(Old) && !inside(Now))
        HideTimerProc();
}

void TToolTip::RestoreCursors()
{
    for (const TTipInfo &t : std::as_const(TipList))
        if (t.Control)
            t.Control->setCursor(t.Cursor);
}

void TToolTip::ClickWatch(const QPoint &global)
{
    QWidget *w = QApplication::widgetAt(global);
    // A release passed on to parents comes here again with the same position; this stops the
    // repeat. A second click on the same widget is skipped too.
    if (w == LastClickWindow)
        return;
    LastClickWindow = w;
    for (const TTipInfo &t : std::as_const(TipList)) {
        if (t.Control && t.Control == w && t.Control->cursor().shape() == Qt::WhatsThisCursor) {
            PopupAtWindow(t.Control, t.Icon, t.Title, t.Text);
            break;
        }
    }
    // Has to follow the loop, which recognises a waiting control by its WhatsThis cursor.
    RestoreCursors();
    // The messenger's hook leaves the hide timer to the tip that shows.
    if (!ClickRestartsHideTimer)
        return;
    Shown = true;
    RestartHideTimer();
}

bool TToolTip::eventFilter(QObject *o, QEvent *e)
{
    // Of all the events seen here only this one is swallowed.
    if (e->type() == QEvent::ToolTip && TipControl && o == TipControl.data())
        return true;
    if (e->type() == QEvent::EnabledChange || e->type() == QEvent::Hide)
        AnchorChanged(o, e);
    if (HideOnInput)
        HideOnUserInput(e);
    // The window object receives the release before the widget does; only the delivery to a widget
    // counts.
    if (e->type() == QEvent::MouseButtonRelease && o->isWidgetType() &&
        static_cast<QMouseEvent *>(e)->button() == Qt::LeftButton)
        ClickWatch(static_cast<QMouseEvent *>(e)->globalPosition().toPoint());
    return QObject::eventFilter(o, e);
}
