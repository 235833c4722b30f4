#include "quietshow.h"

#include <QApplication>
#include <QEvent>
#include <QPointer>
#include <QWidget>

namespace {
class HandBack : public QObject
{
public:
    explicit HandBack(QWidget *W) : QObject(W), m_window(W)
    {
        setObjectName(QStringLiteral("QuietShowHandBack"));
        W->installEventFilter(this);
    }
    QPointer<QWidget> Owner;
    bool Always = false;
    bool Armed = false;

protected:
    bool eventFilter(QObject *Watched, QEvent *Event) override
    {
        if (Watched != m_window)
            return false;
        if (Event->type() == QEvent::Hide) {
            Armed = false;
        } else if (Event->type() == QEvent::WindowActivate && Armed) {
            Armed = Always;
            if (Owner && Owner != m_window && Owner->isVisible())
                Owner->activateWindow();
        }
        return false;
    }

private:
    QWidget *m_window;
};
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
        h->Armed = true;
    }
    W->show();
}

} // namespace QuietShow
