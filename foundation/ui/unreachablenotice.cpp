#include "unreachablenotice.h"

#include "clock.h"
#include "dialogs.h"
#include "httpcomm.h"

#include <QAbstractButton>
#include <QAbstractEventDispatcher>
#include <QApplication>
#include <QEvent>
#include <QMessageBox>
#include <QTimer>

const QString TUnreachableNotice::Text = QStringLiteral("可能Quelbo服务器启动未完成或网络故障！请稍候再试。");
const QString TUnreachableNotice::Caption = QStringLiteral("检查服务器");

namespace {
bool inMessageBox(const QWidget *W)
{
    return W && qobject_cast<const QMessageBox *>(W->window());
}
} // namespace

TUnreachableNotice::TUnreachableNotice(QObject *Owner) : QObject(Owner)
{
    qApp->installEventFilter(this);
    SetUnreachableObserver([this] { requestFailed(); });
    SetWaitObserver([this](bool On) { waiting(On); });
    // the work of a key or click is over once the program waits for the clerk again
    if (QAbstractEventDispatcher *d = QAbstractEventDispatcher::instance())
        connect(d, &QAbstractEventDispatcher::aboutToBlock, this, [] {
            if (HttpWaitDepth() == 0 && WorkStarted() >= 0)
                SetWorkStarted(-1);
        });
}

TUnreachableNotice::~TUnreachableNotice()
{
    SetUnreachableObserver({});
    SetWaitObserver({});
    SetWorkStarted(-1);
    if (m_waiting)
        waiting(false);
}

bool TUnreachableNotice::eventFilter(QObject *Watched, QEvent *Event)
{
    switch (Event->type()) {
    case QEvent::MouseButtonPress:
    case QEvent::Shortcut:
        // the window hears of a click before the widget it is for: the widget's turn decides; the
        // answer to a question goes on with the work of the button that asked it
        if (Watched->isWidgetType() && !inMessageBox(static_cast<QWidget *>(Watched)))
            m_pressed = qobject_cast<QAbstractButton *>(Watched);
        m_asked = true;
        m_wordsAtInput = Dialogs::wordsShown();
        SetWorkStarted(Clock::tickMs());
        break;
    case QEvent::KeyPress:
        if (!inMessageBox(QApplication::focusWidget()))
            m_pressed = qobject_cast<QAbstractButton *>(QApplication::focusWidget());
        m_asked = true;
        m_wordsAtInput = Dialogs::wordsShown();
        SetWorkStarted(Clock::tickMs());
        break;
    default:
        break;
    }
    return false;
}

void TUnreachableNotice::requestFailed()
{
    // judged by the key or click of the work that failed: keys the clerk typed on meanwhile (the
    // Return after an arrow in a list) come before the notice's turn and are another work
    if (!m_failed) {
        m_failed = true;
        m_failAsked = m_asked;
        m_failWordsAtInput = m_wordsAtInput;
    }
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
    if (!UnreachableUntold()) {
        m_failed = false;
        return;
    }
    MarkUnreachableTold();
    const bool asked = m_failed ? m_failAsked : m_asked;
    const quint64 wordsAtInput = m_failed ? m_failWordsAtInput : m_wordsAtInput;
    m_failed = false;
    if (!asked)
        return;
    // the work told the clerk itself (its tip or box), or a box is up: one word is enough
    if (Dialogs::wordsShown() != wordsAtInput || qobject_cast<QMessageBox *>(QApplication::activeModalWidget())) {
        m_asked = false;
        return;
    }
    // keys typed on after the message (a name spelt out letter by letter) are the same request
    if (m_toldAt >= 0 && Clock::tickMs() - m_toldAt < QuietMs)
        return;
    m_asked = false;
    Dialogs::messageBox(Text, Caption, Dialogs::IconError);
    m_toldAt = Clock::tickMs();
}

void TUnreachableNotice::waiting(bool On)
{
    if (On == m_waiting)
        return;
    m_waiting = On;
    if (On) {
        QApplication::setOverrideCursor(Qt::WaitCursor);
        if (m_asked && m_pressed && m_pressed->isEnabled()) {
            m_focus = QApplication::focusWidget();
            m_disabled = m_pressed;
            m_disabled->setEnabled(false);
        }
        return;
    }
    QApplication::restoreOverrideCursor();
    if (m_disabled) {
        m_disabled->setEnabled(true);
        // disabling the button moved the focus on: it goes back where the clerk left it
        if (m_focus && m_focus == m_disabled)
            m_disabled->setFocus();
    }
    m_disabled = nullptr;
    m_focus = nullptr;
}
