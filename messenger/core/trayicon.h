#pragma once
// The messenger's notification-area icon: an icon from a list, optionally animated, a hint,
// restore or menu on chosen mouse actions, and minimising to the tray. The system tray sits
// behind a small seam so that tests drive it with a fake; without a notification area the
// messenger runs without an icon and never hides a window into it.
#include <QIcon>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QRect>
#include <functional>
#include <memory>

class QMenu;
class QWidget;
class SeamTimer;

enum TTrayIconMessage {
    imClick,
    imDoubleClick,
    imMouseDown,
    imMouseUp,
    imLeftClickUp,
    imLeftDoubleClick,
    imRightClickUp,
    imRightDoubleClick,
    imNone
};

// What the icon needs of the system tray.
class TTrayBackend : public QObject
{
    Q_OBJECT
public:
    enum Action { LeftClick, LeftDoubleClick, RightClick, MiddleClick };
    using QObject::QObject;
    virtual bool Available() const = 0;
    virtual void SetShown(bool On) = 0;
    virtual void SetIcon(const QIcon &Icon) = 0;
    virtual void SetToolTip(const QString &Text) = 0;
    // The icon's place on the screen; empty when the system does not tell.
    virtual QRect Geometry() const = 0;
signals:
    void activated(TTrayBackend::Action action);
};

// QSystemTrayIcon behind the seam.
std::unique_ptr<TTrayBackend> MakeSystemTrayBackend();

class TTrayIcon : public QObject
{
    Q_OBJECT
public:
    explicit TTrayIcon(QObject *parent = nullptr, std::unique_ptr<TTrayBackend> Backend = {});
    ~TTrayIcon() override;

    TTrayBackend *Backend() const { return m_backend.get(); }
    bool Visible() const { return m_visible; }
    void SetVisible(bool V);
    // True while the icon really shows (a notification area exists).
    bool Shown() const;
    QString Hint() const { return m_hint; }
    // Ignored when equal to the current hint or 64 GBK bytes or longer.
    void SetHint(const QString &V);
    QPointer<QMenu> PopupMenu;
    bool Hide() const { return m_hide; }
    void SetHide(bool V);
    TTrayIconMessage RestoreOn = imDoubleClick;
    TTrayIconMessage PopupMenuOn = imNone;
    QList<QIcon> Icons() const { return m_icons; }
    void SetIcons(const QList<QIcon> &V);
    int IconIndex() const { return m_iconIndex; }
    void SetIconIndex(int N);
    int AnimateInterval() const { return m_animateInterval; }
    void SetAnimateInterval(int Ms);
    bool Animate() const { return m_animate; }
    void SetAnimate(bool V);
    // The window that minimises to the tray and is restored from it (the main window).
    void SetMainWindow(QWidget *W);
    QWidget *MainWindow() const { return m_main; }
    // Where the cursor is (a seam for the hover poll).
    std::function<QPoint()> CursorPos;

    std::function<void(QObject *)> OnMinimize, OnRestore, OnClick, OnDblClick, OnAnimate;
    std::function<void(QObject *, const QPoint &)> OnMouseEnter, OnMouseExit, OnMuuseMove;
    std::function<void(QObject *, Qt::MouseButton)> OnMouseDown, OnMouseUp;

    void Minimize();
    void Restore();
    void Popup();
    void AnimateStep();
    void Update();
    void ResetIcon();
    bool Hovering() const { return m_hovering; }
    // The system reported the cursor over the icon (where it can): starts the hover poll.
    void MouseMovedOver(const QPoint &P);

protected:
    bool eventFilter(QObject *o, QEvent *e) override;

private:
    void activated(TTrayBackend::Action action);
    void act(TTrayIconMessage m);
    void Click();
    void DblClick();
    void pollHover();
    std::unique_ptr<TTrayBackend> m_backend;
    bool m_visible = false;
    QString m_hint;
    bool m_hide = false;
    QList<QIcon> m_icons;
    int m_iconIndex = 0;
    int m_animateInterval = 1000;
    bool m_animate = false;
    QIcon m_icon;
    QPointer<QWidget> m_main;
    SeamTimer *m_animTimer;
    SeamTimer *m_hoverTimer;
    bool m_hovering = false;
    bool m_noTrayLogged = false;
};
