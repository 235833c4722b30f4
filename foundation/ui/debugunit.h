#pragma once
// "调试日志": request traces, shown only when the debug switch is on.
#include "debuglog.h"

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

TDebugForm *DebugForm();
void DebugFormAdd(const QString &text);
