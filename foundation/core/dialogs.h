#pragma once
// Every message box, input box, file dialog and modal form goes through here, so tests can
// answer them by caption and text (setResponder) and no test ever blocks on a real dialog.
// The real dialogs are widgets: the programs install them with InstallWidgetSeams() (widgetseams.h);
// modal forms run through execDialog (dialogexec.h).
#include <QString>
#include <QStringList>
#include <functional>

class QWidget;
class QDialog;

namespace Dialogs {

// Button sets and icons carry the values of the original's message-box flags.
enum Buttons { Ok = 0x0, OkCancel = 0x1, AbortRetryIgnore = 0x2, YesNoCancel = 0x3, YesNo = 0x4, RetryCancel = 0x5 };
enum Icon { IconError = 0x10, IconQuestion = 0x20, IconWarning = 0x30, IconInformation = 0x40 };
// Buttons and icon combine into the flags of one message box.
constexpr int operator|(Buttons b, Icon i)
{
    return int(b) | int(i);
}
enum Result { IdOk = 1, IdCancel = 2, IdAbort = 3, IdRetry = 4, IdIgnore = 5, IdYes = 6, IdNo = 7 };

enum class Kind { Message, Input, OpenFile, SaveFile, Directory, Form, OpenFiles };

struct Request {
    Kind kind = Kind::Message;
    QString caption;
    QString text;              // message text, input prompt, or file-dialog filter
    int flags = 0;             // buttons | icon for messages; SaveFile: ReplaceAskedByCaller or 0
    QString value;             // default input text / starting path
    QDialog *dialog = nullptr; // Kind::Form: the form, already set up
    QWidget *parent = nullptr; // where a real dialog is placed
};

struct Answer {
    int result = IdCancel; // message: Id*; input/file: IdOk or IdCancel; form: the dialog's result code
    QString value;         // typed text or chosen path
};

using Responder = std::function<Answer(const Request &)>;

// Installs a responder for every later dialog; an empty one restores real dialogs.
void setResponder(Responder responder);
bool hasResponder();
// The real dialogs, asked when no responder is installed. Without them a dialog is answered with
// Cancel and its text goes to the warning log.
void setBackend(Responder backend);
// Asks the responder, else the real dialogs.
Answer ask(const Request &request);

int messageBox(const QString &text, const QString &caption, int flags = Ok, QWidget *parent = nullptr);
// Words put before the user so far (message boxes and balloon tips), counted so that a notice can
// tell whether a form already said something about the work at hand.
quint64 wordsShown();
void noteWordShown();
// Plain notice with the application's title as caption.
void showMessage(const QString &text, QWidget *parent = nullptr);
bool inputQuery(const QString &caption, const QString &prompt, QString &value, QWidget *parent = nullptr,
                bool password = false);
QString openFileName(const QString &caption, const QString &dir, const QString &filter, QWidget *parent = nullptr);
// Several files: the answer's value holds the paths one per line.
QStringList openFileNames(const QString &caption, const QString &dir, const QString &filter, QWidget *parent = nullptr);
// The save dialog asks before it names a file that exists, unless the caller asks that itself
// (of the name it will write, which may differ): the question comes once.
constexpr int ReplaceAskedByCaller = 0x1;
QString saveFileName(const QString &caption, const QString &path, const QString &filter, QWidget *parent = nullptr,
                     int flags = 0);
QString existingDirectory(const QString &caption, const QString &dir, QWidget *parent = nullptr);

// A filter as the system writes it ("name|*.jpg;*.png|…") or in Qt's form ("name (*.jpg);;…"),
// as Qt's file dialog reads it, named in Chinese: a list of picture types is "图片文件 (*.jpg
// *.png)", one picture type "PNG 图片 (*.png)", other names stay; a dialog that opens files ends
// with "所有文件 (*)". Empty stays empty (every file).
QString qtFileFilter(const QString &filter, bool open);

} // namespace Dialogs
