#include "debugunit.h"
#include "dialogexec.h"
#include "uilocale.h"
#include "widgetseams.h"

#include <QApplication>
#include <QDialog>
#include <QEventLoop>
#include <QFileDialog>
#include <QGridLayout>
#include <QInputDialog>
#include <QMessageBox>
#include <QPointer>
#include <QScopeGuard>
#include <QTimer>
#include <QWindow>

namespace {
QMessageBox::StandardButtons buttonsFor(int flags)
{
    switch (flags & 0xF) {
    case Dialogs::OkCancel:
        return QMessageBox::Ok | QMessageBox::Cancel;
    case Dialogs::AbortRetryIgnore:
        return QMessageBox::Abort | QMessageBox::Retry | QMessageBox::Ignore;
    case Dialogs::YesNoCancel:
        return QMessageBox::Yes | QMessageBox::No | QMessageBox::Cancel;
    case Dialogs::YesNo:
        return QMessageBox::Yes | QMessageBox::No;
    case Dialogs::RetryCancel:
        return QMessageBox::Retry | QMessageBox::Cancel;
    default:
        return QMessageBox::Ok;
    }
}

int resultFor(int button)
{
    switch (button) {
    case QMessageBox::Ok:
        return Dialogs::IdOk;
    case QMessageBox::Abort:
        return Dialogs::IdAbort;
    case QMessageBox::Retry:
        return Dialogs::IdRetry;
    case QMessageBox::Ignore:
        return Dialogs::IdIgnore;
    case QMessageBox::Yes:
        return Dialogs::IdYes;
    case QMessageBox::No:
        return Dialogs::IdNo;
    default:
        return Dialogs::IdCancel;
    }
}

int messageBox(const Dialogs::Request &r)
{
    QMessageBox box(r.parent);
    box.setWindowTitle(r.caption);
    box.setText(r.text);
    switch (r.flags & 0xF0) {
    case Dialogs::IconError:
        box.setIcon(QMessageBox::Critical);
        break;
    case Dialogs::IconQuestion:
        box.setIcon(QMessageBox::Question);
        break;
    case Dialogs::IconWarning:
        box.setIcon(QMessageBox::Warning);
        break;
    case Dialogs::IconInformation:
        box.setIcon(QMessageBox::Information);
        break;
    default:
        break;
    }
    box.setStandardButtons(buttonsFor(r.flags));
    // A short text makes a narrow box whose title bar cuts the caption: room for it and the
    // title bar's buttons.
    if (auto *grid = qobject_cast<QGridLayout *>(box.layout())) {
        const int least = box.fontMetrics().horizontalAdvance(r.caption) + 140;
        grid->addItem(new QSpacerItem(least, 0, QSizePolicy::Minimum, QSizePolicy::Expanding), grid->rowCount(), 0, 1,
                      grid->columnCount());
    }
    return resultFor(box.exec());
}

// A file dialog as Qt's own ones open, its filter in Qt's form, with the dates, sizes and types of
// its list in the program's locale.
QStringList askFiles(const Dialogs::Request &r, QFileDialog::FileMode Mode, QFileDialog::AcceptMode Accept)
{
    const QString filter =
        Mode == QFileDialog::Directory ? QString() : Dialogs::qtFileFilter(r.text, Accept == QFileDialog::AcceptOpen);
    QFileDialog d(r.parent, r.caption, r.value, filter);
    d.setFileMode(Mode);
    d.setAcceptMode(Accept);
    if (Mode == QFileDialog::Directory)
        d.setOption(QFileDialog::ShowDirsOnly);
    if (Accept == QFileDialog::AcceptSave && (r.flags & Dialogs::ReplaceAskedByCaller))
        d.setOption(QFileDialog::DontConfirmOverwrite);
    ShowDatesInOwnLocale(&d);
    return d.exec() == QDialog::Accepted ? d.selectedFiles() : QStringList();
}

// The window a dialog without an owner belongs to: the modal one in front, else the active one.
QWidget *windowInFront()
{
    if (QWidget *modal = QApplication::activeModalWidget())
        return modal;
    return QApplication::activeWindow();
}

// Quits its loop once the watched window is on the screen.
class ExposeWatch : public QObject
{
public:
    ExposeWatch(QWindow *w, QEventLoop *loop) : m_window(w), m_loop(loop) { w->installEventFilter(this); }

protected:
    bool eventFilter(QObject *o, QEvent *e) override
    {
        if (o == m_window && e->type() == QEvent::Expose && m_window->isExposed())
            m_loop->quit();
        return false;
    }

private:
    QPointer<QWindow> m_window;
    QEventLoop *m_loop;
};
} // namespace

// A dialog over an owner that is shown but not on the screen yet (the login window while it is
// still being mapped, when an automatic login is answered at once) waits until it is: the window
// manager puts the dialog of an unmapped owner in a corner, and on a plain X server leaves it
// unpainted until it is moved. A second at most: then it is shown all the same.
void WaitUntilOnScreen(QWidget *owner)
{
    QWidget *top = owner ? owner->window() : nullptr;
    QWindow *w = top ? top->windowHandle() : nullptr;
    if (!w || !top->isVisible() || w->isExposed() || (w->windowStates() & Qt::WindowMinimized))
        return;
    QEventLoop loop;
    ExposeWatch watch(w, &loop);
    QTimer::singleShot(1000, &loop, &QEventLoop::quit);
    loop.exec(QEventLoop::ExcludeUserInputEvents);
}

namespace {

Dialogs::Answer realDialog(const Dialogs::Request &given)
{
    using Dialogs::Kind;
    Dialogs::Answer a;
    // Without an owner a dialog could open behind a window kept on top (a maximised preview):
    // it belongs to the window in front.
    Dialogs::Request r = given;
    if (!r.parent)
        r.parent = windowInFront();
    WaitUntilOnScreen(r.parent);
    switch (r.kind) {
    case Kind::Message:
        a.result = messageBox(r);
        return a;
    case Kind::Input: {
        bool ok = false;
        a.value = QInputDialog::getText(r.parent, r.caption, r.text, r.flags ? QLineEdit::Password : QLineEdit::Normal,
                                        r.value, &ok);
        a.result = ok ? Dialogs::IdOk : Dialogs::IdCancel;
        return a;
    }
    case Kind::OpenFile:
        a.value = askFiles(r, QFileDialog::ExistingFile, QFileDialog::AcceptOpen).value(0);
        break;
    case Kind::OpenFiles:
        a.value = askFiles(r, QFileDialog::ExistingFiles, QFileDialog::AcceptOpen).join(QLatin1Char('\n'));
        break;
    case Kind::SaveFile:
        a.value = askFiles(r, QFileDialog::AnyFile, QFileDialog::AcceptSave).value(0);
        break;
    case Kind::Directory:
        a.value = askFiles(r, QFileDialog::Directory, QFileDialog::AcceptOpen).value(0);
        break;
    case Kind::Form:
        a.result = r.dialog ? r.dialog->exec() : 0;
        return a;
    }
    a.result = a.value.isEmpty() ? Dialogs::IdCancel : Dialogs::IdOk;
    return a;
}
} // namespace

namespace Dialogs {

int execDialog(QDialog *dialog)
{
    // A form made once for the whole run has no owner: while it runs it belongs to the window in
    // front, so it opens in front of it, kept on top when that window is (a maximised preview).
    QPointer<QWidget> borrowed;
    const Qt::WindowFlags flags = dialog->windowFlags();
    // Never one of its own boxes: a dialog inside its own child loops for good.
    auto ownedBy = [dialog](const QWidget *w) {
        for (; w; w = w->parentWidget())
            if (w == dialog)
                return true;
        return false;
    };
    if (!dialog->parentWidget())
        if (QWidget *front = windowInFront(); front && !ownedBy(front)) {
            borrowed = front;
            dialog->setParent(front, flags | (front->windowFlags() & Qt::WindowStaysOnTopHint));
        }
    const QPointer<QDialog> self(dialog);
    // the clerk goes on where the form was asked for: the window system may hand the activation
    // to no window or another one when the form closes
    const QPointer<QWidget> focusWas = QApplication::focusWidget();
    auto giveBack = qScopeGuard([&] {
        if (self && borrowed)
            self->setParent(nullptr, flags);
        QWidget *now = QApplication::focusWidget();
        if (focusWas && focusWas->isVisible() && focusWas->isEnabled() && (!now || (self && self->isAncestorOf(now)))) {
            focusWas->activateWindow();
            focusWas->setFocus(Qt::ActiveWindowFocusReason);
        }
    });
    if (hasResponder()) {
        const int r = ask({Kind::Form, dialog->windowTitle(), {}, 0, {}, dialog, nullptr}).result;
        dialog->setResult(r);
        return r;
    }
    return dialog->exec();
}

} // namespace Dialogs

void InstallWidgetSeams()
{
    Dialogs::setBackend(realDialog);
    SetDebugSink(DebugFormAdd);
}
