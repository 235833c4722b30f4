#include "unreachablenotice.h"

#include "clock.h"
#include "dialogs.h"
#include "httpcomm.h"

#include <QCoreApplication>
#include <QEvent>
#include <QTimer>

const QString TUnreachableNotice::Text = QStringLiteral("可能Quelbo服务器启动未完成或网络故障！请稍候再试。");
const QString TUnreachableNotice::Caption = QStringLiteral("检查服务器");

TUnreachableNotice::TUnreachableNotice(QObject *Owner) : QObject(Owner)
{
    qApp->installEventFilter(this);
    SetUnreachableObserver([this] { requestFailed(); });
}

TUnreachableNotice::~TUnreachableNotice()
{
    SetUnreachableObserver({});
}

bool TUnreachableNotice::eventFilter(QObject *, QEvent *Event)
{
    switch (Event->type()) {
    case QEvent::MouseButtonPress:
    case QEvent::KeyPress:
    case QEvent::Shortcut:
        m_asked = true;
        break;
    default:
        break;
    }
    return false;
}

void TUnreachableNotice::requestFailed()
{
    if (m_pending)
        return;
    m_pending = true;
    QTimer::singleShot(0, this, &TUnreachableNotice::tell);
}

void TUnreachableNotice::tell()
{
    m_pending = false;
    // inside another request's wait the work goes on; the gateway asks again when that one ends
    if (HttpWaitDepth() > 0)
        return;
    if (!UnreachableUntold())
        return;
    MarkUnreachableTold();
    // keys typed on after the message (a name spelt out letter by letter) are the same request
    if (!m_asked || (m_toldAt >= 0 && Clock::tickMs() - m_toldAt < QuietMs))
        return;
    m_asked = false;
    Dialogs::messageBox(Text, Caption, Dialogs::IconError);
    m_toldAt = Clock::tickMs();
}
