#include "quietshow.h"

#include <QApplication>
#include <QEvent>
#include <QPointer>
#include <QWidget>

namespace {
// Watches the application while W is shown and armed: an activation of W goes back to Owner,
// however often the window system activates it. A click into W disarms it (unless Always): the
// clerk chose to work there, until W loses the keys again.
class HandBack : public QObject
{
public:
    explicit HandBack(QWidget *W);
    QPointer<QWidget> Owner;
    bool Always = false;

    void arm()
    {
        if (!m_armed)
            qApp->installEventFilter(this);
        m_armed = true;
    }
    void disarm()
    {
        if (m_armed)
            qApp->removeEventFilter(this);
        m_armed = false;
    }

protected:
    bool eventFilter(QObject *Watched, QEvent *Event) override
    {
        const QEvent::Type t = Event->type();
        if (Watched == m_window && t == QEvent::Hide) {
            disarm();
        } else if (Watched == m_window && t == QEvent::WindowActivate) {
            if (Owner && Owner != m_window && Owner->isVisible())
                Owner->activateWindow();
        } else if (t == QEvent::MouseButtonPress && !Always && Watched->isWidgetType() &&
                   static_cast<QWidget *>(Watched)->window() == m_window) {
            disarm();
        }
        return false;
    }

private:
    QWidget *m_window;
    bool m_armed = false;
};

// Arms W's hand-back again whenever W loses the keys: the clerk's click into it held until then.
class Rearm : public QObject
{
public:
    Rearm(QWidget *W, HandBack *H) : QObject(H), m_window(W), m_handBack(H) { W->installEventFilter(this); }

protected:
    bool eventFilter(QObject *Watched, QEvent *Event) override
    {
        if (Watched == m_window && Event->type() == QEvent::WindowDeactivate && m_window->isVisible())
            m_handBack->arm();
        return false;
    }

private:
    QWidget *m_window;
    HandBack *m_handBack;
};

HandBack::HandBack(QWidget *W) : QObject(W), m_window(W)
{
    setObjectName(QStringLiteral("QuietShowHandBack"));
    new Rearm(W, this);
}
} // namespace

namespace QuietShow {

void show(QWidget *W, bool Always)
{
    if (!W)
        return;
    W->setAttribute(Qt::WA_ShowWithoutActivating);
    auto *h = static_cast<HandBack *>(
        W->findChild<QObject *>(QStringLiteral("QuietShowHandBack"), Qt::FindDirectChildrenOnly));
    if (!h)
        h = new HandBack(W);
    h->Always = Always;
    if (!W->isVisible()) {
        QWidget *active = QApplication::activeWindow();
        h->Owner = active != W ? active : nullptr;
        h->arm();
    }
    W->show();
}

} // namespace QuietShow
