#pragma once
// Balloon tooltip through which forms point at a field that needs the user's attention; it hides
// itself after Interval ms, or when the control it points at is disabled, hidden, left or gone, and
// keeps the control's own hint quiet while it shows.
#include "clock.h"

#include <QList>
#include <QPointer>
#include <QWidget>

enum TTipTool_ICON { ttNoneIcon, ttInformationIcon, ttWarningIcon, ttStopIcon };
enum TTipAlignment { taLeft, taCenter, taRight };

struct TTipInfo {
    QPointer<QWidget> Control;
    QWidget *Handle = nullptr;
    QString Title;
    QString Text;
    TTipTool_ICON Icon = ttNoneIcon;
    Qt::CursorShape Cursor = Qt::ArrowCursor;
};

// The balloon window: a rounded box with a stem whose point is the anchor.
class TBalloonWindow : public QWidget
{
    Q_OBJECT
public:
    TBalloonWindow();
    QString Title, Text;
    TTipTool_ICON Icon = ttNoneIcon;
    // Places the balloon so its stem points at p (screen coordinates).
    void pointAt(const QPoint &p);
    QPoint anchor() const { return m_anchor; }

protected:
    void paintEvent(QPaintEvent *e) override;

private:
    QSize contentSize() const;
    QPoint m_anchor;
    bool m_below = false; // the box under the anchor, the stem on its top
    int m_stemX = 16;     // the stem's point from the box's left edge
};

class TToolTip : public QObject
{
    Q_OBJECT
public:
    // The owner must be a widget: throws std::invalid_argument otherwise.
    explicit TToolTip(QObject *Owner);
    ~TToolTip() override;

    TBalloonWindow *Handle() const { return m_balloon; }
    QString Text() const { return m_text; }
    void SetText(const QString &S);
    QString Title() const { return m_title; }
    void SetTitle(const QString &S);

    void ShowAtPoint(const QPoint &P);
    void ShowAtWindow(QWidget *H);
    void ShowAtControl(QWidget *C);
    void PopupAtWindow(QWidget *H, TTipTool_ICON Icon, const QString &Title, const QString &Text);
    void PopupAtControl(QWidget *C, TTipTool_ICON Icon, const QString &Title, const QString &Text);
    void PopupAtPoint(const QPoint &P, TTipTool_ICON Icon, const QString &Title, const QString &Text);
    void RestartHideTimer();
    void HideTimerProc();
    void RestoreCursors();
    // True while the control's own hint is held back by the balloon.
    bool HintSuppressed(const QWidget *w) const { return w && w == TipControl; }

    TTipTool_ICON ICON = ttNoneIcon;
    TTipAlignment Alignment = taLeft;
    quint32 Interval = 2000;
    // Hide at the user's next key press or mouse press anywhere in the program.
    bool HideOnInput = false;
    bool Shown = false;
    QPointer<QWidget> TipControl;
    QList<TTipInfo> TipList;
    QPointer<QWidget> LastClickWindow;
    SeamTimer *HideTimer;
    // A left-button release restarts the hide timer (the business client's hook); the messenger's
    // hook switches this off, so that only a tip that shows restarts it.
    bool ClickRestartsHideTimer = true;

protected:
    bool eventFilter(QObject *o, QEvent *e) override;

private:
    void ClickWatch(const QPoint &global);
    void HideOnUserInput(QEvent *e);
    // The press being delivered, and the one during which the balloon was shown (compared only).
    const QEvent *m_input = nullptr;
    const QEvent *m_tipInput = nullptr;
    // The last press by its time: a press whose handler waits for a reply (events dispatched
    // meanwhile, its release among them) shows the balloon after the release was seen, then goes on
    // to the parents; that same press leaves the balloon standing.
    quint64 m_lastPressTime = 0, m_tipPressTime = 0;
    void anchorAtControl(QWidget *w);
    // A balloon at a control goes when the control is disabled, hidden, left by the focus or gone.
    void AnchorChanged(QObject *o, QEvent *e);
    void FocusMoved(QWidget *Old, QWidget *Now);
    QPointer<QWidget> m_anchor;
    const QObject *m_anchorId = nullptr; // compared only, never used: the anchor may be gone
    QMetaObject::Connection m_anchorGone;
    TBalloonWindow *m_balloon;
    QString m_text, m_title;
};
