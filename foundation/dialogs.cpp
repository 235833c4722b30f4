/*
 * Puts message boxes, input prompts, file choosers and form dialogs behind one set of functions.
 * Each of them first looks for an installed responder; when there is one, the question goes to it
 * as a record and its answer is used, and no window opens. Without one the Qt dialog runs modally
 * and its outcome is translated to the module's own result codes.
 */
#include "dialogs.h"

#include <QApplication>
#include <QDialog>
#include <QFileDialog>
#include <QInputDialog>
#include <QMessageBox>

namespace {
Dialogs::Responder &responder()
{
    // An empty function means no responder, which is what the bool tests ask.
    static Dialogs::Responder r;
    return r;
}

QMessageBox::StandardButtons buttonsFor(int flags)
{
    // The low four bits of flags choose the buttons and the next four the icon, so YesNo and
    // IconQuestion can be combined in one value.
    switch (flags & 0xF) {
    case Dialogs::OkCancel: return QMessageBox::Ok | QMessageBox::Cancel;
    case Dialogs::AbortRetryIgnore: return QMessageBox::Abort | QMessageBox::Retry | QMessageBox::Ignore;
    case Dialogs::YesNoCancel: return QMessageBox::Yes | QMessageBox::No | QMessageBox::Cancel;
    case Dialogs::YesNo: return QMessageBox::Yes | QMessageBox::No;
    case Dialogs::RetryCancel: return QMessageBox::Retry | QMessageBox::Cancel;
    default: return QMessageBox::Ok;
    }
}

int resultFor(int button)
{
    switch (button) {
    case QMessageBox::Ok: return Dialogs::IdOk;
    case QMessageBox::Abort: return Dialogs::IdAbort;
    case QMessageBox::Retry: return Dialogs::IdRetry;
    case QMessageBox::Ignore: return Dialogs::IdIgnore;
    case QMessageBox::Yes: return Dialogs::IdYes;
    case QMessageBox::No: return Dialogs::IdNo;
    // A button outside the list, or no button, counts as cancel.
    default: return Dialogs::IdCancel;
    }
}
} // namespace

namespace Dialogs {

void setResponder(Responder r)
{
    responder() = std::move(r);
}

bool hasResponder()
{
    return bool(responder());
}

int messageBox(const QString &text, const QString &caption, int flags, QWidget *parent)
{
    if (responder())
        return responder()({Kind::Message, caption, text, flags, {}, nullptr}).result;
    QMessageBox box(parent);
    box.setWindowTitle(caption);
    box.setText(text);
    switch (flags & 0xF0) {
    case IconError: box.setIcon(QMessageBox::Critical); break;
    case IconQuestion: box.setIcon(QMessageBox::Question); break;
    case IconWarning: box.setIcon(QMessageBox::Warning); break;
    case IconInformation: box.setIcon(QMessageBox::Information); break;
    default: break;
    }
    box.setStandardButtons(buttonsFor(flags));
    return resultFor(box.exec());
}

void showMessage(const QString &text, QWidget *parent)
{
    messageBox(text, QApplication::applicationDisplayName(), Ok, parent);
}

bool inputQuery(const QString &caption, const QString &prompt, QString &value, QWidget *parent, bool password)
{
    if (responder()) {
        // The flags field carries 1 for a password prompt, and the current value travels along as
        // the default answer.
        const Answer a = responder()({Kind::Input, caption, prompt, password ? 1 : 0, value, nullptr});
        if (a.result != IdOk)
            return false;
        value = a.value;
        return true;
    }
    bool ok = false;
    const QString v = QInputDialog::getText(parent, caption, prompt, password ? QLineEdit::Password : QLineEdit::Normal,
                                            value, &ok);
    // value changes only on acceptance, so a cancelled prompt leaves the caller's text as it was.
    if (ok)
        value = v;
    return ok;
}

static QString askPath(Kind kind, const QString &caption, const QString &start, const QString &filter, QWidget *parent)
{
    if (responder()) {
        // The filter travels in the text field and the start path in the value field. Cancelling
        // gives an empty path, as Qt's own choosers do.
        const Answer a = responder()({kind, caption, filter, 0, start, nullptr});
        return a.result == IdOk ? a.value : QString();
    }
    switch (kind) {
    case Kind::OpenFile: return QFileDialog::getOpenFileName(parent, caption, start, filter);
    case Kind::SaveFile: return QFileDialog::getSaveFileName(parent, caption, start, filter);
    default: return QFileDialog::getExistingDirectory(parent, caption, start);
    }
}

QString openFileName(const QString &caption, const QString &dir, const QString &filter, QWidget *parent)
{
    return askPath(Kind::OpenFile, caption, dir, filter, parent);
}

QString saveFileName(const QString &caption, const QString &path, const QString &filter, QWidget *parent)
{
    return askPath(Kind::SaveFile, caption, path, filter, parent);
}

QString existingDirectory(const QString &caption, const QString &dir, QWidget *parent)
{
    return askPath(Kind::Directory, caption, dir, {}, parent);
}

int execDialog(QDialog *dialog)
{
    if (responder()) {
        // The dialog itself is passed, so the responder can work on its widgets.
        const int r = responder()({Kind::Form, dialog->windowTitle(), {}, 0, {}, dialog}).result;
        // Stored in the dialog too, so that result() agrees with the returned value as it does
        // after exec().
        dialog->setResult(r);
        return r;
    }
    return dialog->exec();
}

} // namespace Dialogs
