#pragma once
// The small shared dialogs, made once at program start and reused by every form.
#include <QPointer>

class QWidget;
class TDataForm;
class TDateForm;
class TCJGLYSQForm;
class TInputForm;
class TSeleTreeForm;
class TSeleXZQYForm;
class TWaitForm;
class TAutoMsgBox;

struct TSharedDialogs {
    QPointer<TDateForm> DateForm;
    QPointer<TCJGLYSQForm> CJGLYSQForm;
    QPointer<TInputForm> InputForm;
    QPointer<TSeleTreeForm> SeleTreeForm;
    QPointer<TSeleXZQYForm> SeleXZQYForm;
    QPointer<TWaitForm> WaitForm;
    QPointer<TAutoMsgBox> AutoMsgBox;
};

TSharedDialogs &SharedDialogs();
// Makes the dialogs as children of owner (the main window) and plugs the date dialog, the
// supervisor authorization and the self-closing message into the data module; from then on a
// request the clerk asked for that finds no server is told (TUnreachableNotice), and every text
// field refuses a character GBK cannot hold (TGbkTextGuard).
void CreateSharedDialogs(QWidget *owner, TDataForm *data);
