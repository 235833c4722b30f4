// Scrolling of the lists by keyboard and wheel wherever the cursor is over one of the messenger's
// scroll boxes; conversation windows keep their own keys.
#include "talkwindow.h"
#include "zkmainunit.h"

#include <QAbstractItemView>
#include <QApplication>
#include <QComboBox>
#include <QCursor>
#include <QKeyEvent>
#include <QLabel>
#include <QScrollArea>
#include <QScrollBar>
#include <QTextEdit>
#include <QWheelEvent>

namespace {
QScrollArea *scrollBoxAt(const QPoint &Global)
{
    for (QWidget *w = QApplication::widgetAt(Global); w; w = w->parentWidget())
        if (auto *a = qobject_cast<QScrollArea *>(w))
            return a;
    return nullptr;
}

// Only the messenger's own forms, and not the conversation windows.
bool knownTarget(QObject *Target)
{
    auto *w = qobject_cast<QWidget *>(Target);
    if (!w)
        return false;
    QWidget *top = w->window();
    return qobject_cast<TMyForm *>(top) && !TalkOf(top);
}
} // namespace

bool HandleScrollMessage(QObject *Target, QEvent *Event, const QPoint &Cursor)
{
    if (Event->type() == QEvent::KeyPress) {
        const int key = static_cast<QKeyEvent *>(Event)->key();
        if ((key != Qt::Key_Up && key != Qt::Key_Down) || !knownTarget(Target))
            return false;
        QScrollArea *box = scrollBoxAt(Cursor);
        // A focused rich edit under the cursor keeps its keys.
        if (!box ||
            (qobject_cast<QTextEdit *>(QApplication::focusWidget()) && box->isAncestorOf(QApplication::focusWidget())))
            return false;
        box->verticalScrollBar()->triggerAction(key == Qt::Key_Up ? QAbstractSlider::SliderSingleStepSub
                                                                  : QAbstractSlider::SliderSingleStepAdd);
        return true;
    }
    if (Event->type() == QEvent::Wheel) {
        if (!knownTarget(Target))
            return false;
        QWidget *focus = QApplication::focusWidget();
        // List controls scroll themselves.
        if (qobject_cast<QAbstractItemView *>(focus) || qobject_cast<QComboBox *>(focus))
            return false;
        QScrollArea *box = scrollBoxAt(Cursor);
        if (!box)
            return false;
        const int delta = static_cast<QWheelEvent *>(Event)->angleDelta().y();
        box->verticalScrollBar()->triggerAction(delta > 0 ? QAbstractSlider::SliderPageStepSub
                                                          : QAbstractSlider::SliderPageStepAdd);
        return true;
    }
    return false;
}

bool TZkMainForm::eventFilter(QObject *Watched, QEvent *Event)
{
    // The count captions and numbers: a click shows the tab, a double click loads them again.
    if (auto *l = qobject_cast<QLabel *>(Watched);
        l && (l == LabelGZ || l == LabelFS || l == LabelFK || l == LabelGZS || l == LabelFSS || l == LabelFKS)) {
        if (Event->type() == QEvent::MouseButtonDblClick && (l == LabelGZ || l == LabelFS || l == LabelFK)) {
            LoadCounts();
            return true;
        }
        if (Event->type() == QEvent::MouseButtonRelease) {
            CountLabelClick(l);
            return true;
        }
    }
    if ((Event->type() == QEvent::KeyPress || Event->type() == QEvent::Wheel) &&
        HandleScrollMessage(Watched, Event, QCursor::pos()))
        return true;
    return TMyForm::eventFilter(Watched, Event);
}
