#pragma once
// The messenger's small dialogs: two one-line input boxes on the messenger's base window, the
// time-range picker, and the region picker switched to the messenger's web gateway.
#include "myunit.h"

#include <QDialog>

class QLineEdit;
class QPushButton;
class QLabel;
class TImmeEdit;
class TQORDateTime;
class TSeleXZQYForm;

// The business client has its own TInputForm: the messenger's boxes live in their own namespace.
namespace Zk {

class TInputForm : public TMyForm
{
    Q_OBJECT
public:
    explicit TInputForm(QWidget *parent = nullptr);
    QLineEdit *Edit1;
    QPushButton *BitBtn1; // "确定"
    QPushButton *BitBtn2; // "取消"
    bool SelectAll = false;
    QString ResultText;
    double ResultValue = 0;
    // True when closed with "确定"; the modal run goes through the dialog seam.
    bool Execute(const QString &Text, const QString &ACaption, bool ASelectAll);
    void SetMaxLength(int N);
    void done(int r) override;

protected:
    void showEvent(QShowEvent *e) override;
};

class TInputNoXZForm : public TMyForm
{
    Q_OBJECT
public:
    explicit TInputNoXZForm(QWidget *parent = nullptr);
    TImmeEdit *Edit1;
    QPushButton *BitBtn1;
    QPushButton *BitBtn2;
    bool AllowEmpty = false;
    QString ResultText;
    double ResultValue = 0;
    bool Execute(const QString &Text, const QString &AHint, const QString &ACaption, bool AAllowEmpty);
    void done(int r) override;
    void RefreshOk();

protected:
    void showEvent(QShowEvent *e) override;
};

} // namespace Zk

// The closing text of an input box: trimmed, and as a number (0 when it is none).
void InputResult(const QString &Typed, QString &ResultText, double &ResultValue);

class TSeleTimeForm : public QDialog
{
    Q_OBJECT
public:
    explicit TSeleTimeForm(QWidget *parent = nullptr);
    QLabel *Label1;
    QLabel *Label2;
    TQORDateTime *QorDateTime1;
    TQORDateTime *QorDateTime2;
    QPushButton *Button1; // "清除"
    QPushButton *Button2; // "取消"
    void RefreshClear();
};

// "清除" is offered while the end is not earlier than the start, both to the minute (yyyymmddhhmm).
bool TimeRangeClearable(qint64 Start, qint64 End);

// Points the region picker at the messenger's web gateway ("SQLForm.aspx" LX 1, no cookies).
void UseMessengerRegionSource(TSeleXZQYForm *Form);
