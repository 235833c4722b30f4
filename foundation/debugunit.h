#pragma once
// "调试日志": request traces, shown only when the debug switch is on.
#include <QDialog>

class QPlainTextEdit;

class TDebugForm : public QDialog
{
    Q_OBJECT
public:
    explicit TDebugForm(QWidget *parent = nullptr);
    QPlainTextEdit *Memo1;
    void Add(const QString &text);
};

// Off in the delivered program; QUELBO_DEBUG=1 turns it on.
bool DebugSwitch();
void SetDebugSwitch(bool on);
TDebugForm *DebugForm();
void DebugFormAdd(const QString &text);
void DebugLog(const QString &text);
