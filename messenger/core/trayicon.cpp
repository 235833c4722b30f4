/*
 * Runs the messenger's tray icon on top of a replaceable backend. Backend actions become handler
 * calls and TTrayIconMessage values, which act() compares with RestoreOn and PopupMenuOn to
 * restore the window or open the menu. One timer steps the animation, another polls the cursor to
 * notice it entering and leaving the icon. An event filter on the main window turns minimizing
 * into hiding while the icon is shown, so SetMainWindow must be called before windows can be
 * hidden or restored.
 */
#include "trayicon.h"

#include "clock.h"
#include "gbk.h"
#include "zkconst.h"

#include <QApplication>
#include <QCursor>
#include <QEvent>
#include <QMenu>
#include <QSystemTrayIcon>
#include <QWidget>

namespace {
// Adapts QSystemTrayIcon to the backend interface; activation reasons outside the four mapped ones
// are dropped.
class SystemTrayBackend : public TTrayBackend
{
public:
    SystemTrayBackend()
    {
        connect(&m_icon, &QSystemTrayIcon::activated, this, [this](QSystemTrayIcon::ActivationReason r) {
            switch (r) {
            case QSystemTrayIcon::Trigger:
                emit activated(LeftClick);
                break;
            case QSystemTrayIcon::DoubleClick:
                emit activated(LeftDoubleClick);
                break;
            case QSystemTrayIcon::Context:
                emit activated(RightClick);
                break;
            case QSystemTrayIcon::MiddleClick:
                emit activated(MiddleClick);
                break;
            default:
                break;
            }
        });
    }
    bool Available() const override { return QSystemTrayIcon::isSystemTrayAvailable(); }
    void SetShown(bool On) override { m_icon.setVisible(On); }
    void SetIcon(const QIcon &Icon) override { m_icon.setIcon(Icon); }
    void SetToolTip(const QString &Text) override { m_icon.setToolTip(Text); }
    QRect Geometry() const override { return m_icon.geometry(); }

private:
    QSystemTrayIcon m_icon;
};
} // namespace

std::unique_ptr<TTrayBackend> MakeSystemTrayBackend()
{
    return std::make_unique<SystemTrayBackend>();
}

// A null Backend selects the system tray; passing another one replaces it. m_backend is set before
// the body because the connect and Update() there use it.
TTrayIcon::TTrayIcon(QObject *parent, std::unique_ptr<TTrayBackend> Backend)
    : QObject(parent), m_backend(Backend ? std::move(Backend) : MakeSystemTrayBackend())
{
    // The cursor is read through a member so that it can be replaced, as the backend can.
    CursorPos = [] { return QCursor::pos(); };
    m_icon = QApplication::windowIcon();
    m_animTimer = new SeamTimer(this);
    m_animTimer->setInterval(m_animateInterval);
    connect(m_animTimer, &SeamTimer::timeout, this, &TTrayIcon::AnimateStep);
    m_hoverTimer = new SeamTimer(this);
    m_hoverTimer->setInterval(200);
    connect(m_hoverTimer, &SeamTimer::timeout, this, &TTrayIcon::pollHover);
    connect(m_backend.get(), &TTrayBackend::activated, this, &TTrayIcon::activated);
    Update();
}

TTrayIcon::~TTrayIcon()
{
    if (m_main)
        m_main->removeEventFilter(this);
    m_backend->SetShown(false);
}

bool TTrayIcon::Shown() const
{
    return m_visible && m_backend->Available();
}

void TTrayIcon::SetVisible(bool V)
{
    m_visible = V;
    // Without a tray the wish is still kept in m_visible, but Shown() is false, so windows aren't
    // hidden where no icon could bring them back. The log line is written once per object.
    if (V && !m_backend->Available()) {
        if (!m_noTrayLogged)
            AppLog()->Add(QStringLiteral("没有系统托盘"));
        m_noTrayLogged = true;
        return;
    }
    m_backend->SetShown(V);
    // Hiding on minimize follows visibility, so this overwrites an earlier SetHide().
    SetHide(V);
    if (V) {
        Update();
        // Polling needs the icon's rectangle; a backend that reports an empty one has nothing to
        // compare the cursor with.
        if (!m_backend->Geometry().isEmpty())
            m_hoverTimer->start();
    } else {
        m_hoverTimer->stop();
    }
}

void TTrayIcon::SetHint(const QString &V)
{
    // The limit counts GBK bytes, not characters: 31 Chinese characters (62 bytes) pass, 32 (64
    // bytes) are refused and the former hint stays.
    if (V == m_hint || Gbk::byteLength(V) >= 64)
        return;
    m_hint = V;
    m_backend->SetToolTip(V);
}

void TTrayIcon::SetHide(bool V)
{
    // The flag is stored even when there is no icon or window to act on, as Minimize() and
    // eventFilter() read it later.
    m_hide = V;
    if (!Shown() || !m_main)
        return;
    if (V && m_main->isMinimized())
        m_main->hide();
    else if (!V && !m_main->isMinimized())
        m_main->showNormal();
}

void TTrayIcon::SetIcons(const QList<QIcon> &V)
{
    m_icons = V;
    // Animation can't run on an empty list, so emptying it also switches m_animate off; a later
    // list needs SetAnimate(true) again.
    if (m_icons.isEmpty())
        SetAnimate(false);
    else if (m_animate)
        m_animTimer->start();
    Update();
}

void TTrayIcon::SetIconIndex(int N)
{
    m_iconIndex = N;
    Update();
}

void TTrayIcon::SetAnimateInterval(int Ms)
{
    m_animateInterval = Ms;
    m_animTimer->setInterval(Ms);
}

void TTrayIcon::SetAnimate(bool V)
{
    if (m_icons.isEmpty() && V)
        return;
    m_animate = V;
    if (V)
        m_animTimer->start();
    else
        m_animTimer->stop();
}

void TTrayIcon::SetMainWindow(QWidget *W)
{
    if (m_main)
        m_main->removeEventFilter(this);
    m_main = W;
    if (W)
        W->installEventFilter(this);
}

void TTrayIcon::Update()
{
    // An index outside the list (-1 while a head blinks) shows no icon.
    if (!m_icons.isEmpty())
        m_icon = m_iconIndex >= 0 && m_iconIndex < m_icons.size() ? m_icons.at(m_iconIndex) : QIcon();
    // With an empty list m_icon is sent as it stands, so the last icon remains.
    m_backend->SetIcon(m_icon);
}

void TTrayIcon::ResetIcon()
{
    // The list and index stay untouched, so with a filled list the next Update() replaces the
    // window icon again.
    m_icon = QApplication::windowIcon();
    m_backend->SetIcon(m_icon);
}

void TTrayIcon::AnimateStep()
{
    // OnAnimate takes over the stepping, for example by calling SetIconIndex(). Otherwise the
    // index wraps: with 3 icons 2 goes to 0, and -1 also goes to 0.
    if (OnAnimate)
        OnAnimate(this);
    else if (!m_icons.isEmpty())
        m_iconIndex = (m_iconIndex + 1) % int(m_icons.size());
    Update();
}

void TTrayIcon::Minimize()
{
    if (m_main) {
        // eventFilter() gets here with a window already minimized, which then just needs hiding.
        if (!m_main->isMinimized())
            m_main->showMinimized();
        // Only into a tray that is there.
        if (m_hide && Shown())
            m_main->hide();
    }
    if (OnMinimize)
        OnMinimize(this);
}

void TTrayIcon::Restore()
{
    if (m_main) {
        m_main->showNormal();
        m_main->raise();
        m_main->activateWindow();
    }
    if (OnRestore)
        OnRestore(this);
}

void TTrayIcon::Popup()
{
    if (!PopupMenu)
        return;
    if (QWidget *w = QApplication::activeWindow())
        w->raise();
    PopupMenu->popup(CursorPos());
}

void TTrayIcon::act(TTrayIconMessage m)
{
    // The tests are independent: if both settings name the same message, the window is restored
    // first and the menu opens after it.
    if (RestoreOn == m)
        Restore();
    if (PopupMenuOn == m)
        Popup();
}

void TTrayIcon::Click()
{
    act(imClick);
    if (OnClick)
        OnClick(this);
}

void TTrayIcon::DblClick()
{
    act(imDoubleClick);
    if (OnDblClick)
        OnDblClick(this);
}

void TTrayIcon::activated(TTrayBackend::Action action)
{
    // The backend reports a finished click as one action, so the press, click and release steps
    // are played here in order. With RestoreOn at imMouseDown, for instance, the window is
    // restored before OnClick runs.
    switch (action) {
    case TTrayBackend::LeftClick:
        if (OnMouseDown)
            OnMouseDown(this, Qt::LeftButton);
        act(imMouseDown);
        Click();
        if (OnMouseUp)
            OnMouseUp(this, Qt::LeftButton);
        act(imMouseUp);
        act(imLeftClickUp);
        break;
    case TTrayBackend::LeftDoubleClick:
        DblClick();
        act(imLeftDoubleClick);
        break;
    case TTrayBackend::RightClick:
        if (OnMouseDown)
            OnMouseDown(this, Qt::RightButton);
        act(imMouseDown);
        if (OnMouseUp)
            OnMouseUp(this, Qt::RightButton);
        act(imMouseUp);
        act(imRightClickUp);
        break;
    // Reaches the handlers alone: without act(), a middle click neither restores the window nor
    // opens the menu.
    case TTrayBackend::MiddleClick:
        if (OnMouseDown)
            OnMouseDown(this, Qt::MiddleButton);
        if (OnMouseUp)
            OnMouseUp(this, Qt::MiddleButton);
        break;
    }
}

void TTrayIcon::MouseMovedOver(const QPoint &P)
{
    if (!m_hovering) {
        m_hovering = true;
        if (OnMouseEnter)
            OnMouseEnter(this, P);
    }
    if (OnMuuseMove)
        OnMuuseMove(this, P);
    // Keeps the poll running, since pollHover() is what reports the exit.
    m_hoverTimer->start();
}

void TTrayIcon::pollHover()
{
    const QRect r = m_backend->Geometry();
    // An unknown place says nothing about the cursor, so the hover state is left as it is.
    if (r.isEmpty())
        return;
    const QPoint p = CursorPos();
    const bool inside = r.contains(p);
    // Handlers run on a change of m_hovering, so a resting cursor causes no repeated calls; the
    // flag shared with MouseMovedOver() keeps both from reporting the same entry.
    if (inside && !m_hovering) {
        m_hovering = true;
        if (OnMouseEnter)
            OnMouseEnter(this, p);
    } else if (!inside && m_hovering) {
        m_hovering = false;
        if (OnMouseExit)
            OnMouseExit(this, p);
    }
}

bool TTrayIcon::eventFilter(QObject *o, QEvent *e)
{
    // Queued so that the window finishes its state change before Minimize() hides it; with this as
    // context the call is dropped if the tray icon is destroyed first.
    if (o == m_main && e->type() == QEvent::WindowStateChange && m_main->isMinimized() && m_hide && Shown())
        QMetaObject::invokeMethod(
            this, [this] { Minimize(); }, Qt::QueuedConnection);
    return QObject::eventFilter(o, e);
}
