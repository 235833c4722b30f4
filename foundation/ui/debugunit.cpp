/*
 * Collects trace lines in one shared read-only window. DebugFormAdd appends the text first and
 * then shows the window if it is hidden, so closing it lasts only until the next line.
 */
#include "debugunit.h"

#include <QPlainTextEdit>
#include <QPointer>
#include <QToolButton>
#include <QVBoxLayout>

TDebugForm::TDebugForm(QWidget *parent) : QDialog(parent), Memo1(new QPlainTextEdit(this))
{
    setWindowTitle(QStringLiteral("调试日志"));
    Memo1->setReadOnly(true);
    auto *clear = new QToolButton(this);
    clear->setText(QStringLiteral("清空"));
    connect(clear, &QToolButton::clicked, Memo1, &QPlainTextEdit::clear);
    auto *lay = new QVBoxLayout(this);
    lay->addWidget(clear);
    lay->addWidget(Memo1);
    resize(600, 400);
}

void TDebugForm::Add(const QString &text)
{
    Memo1->appendPlainText(text);
}

TDebugForm *DebugForm()
{
    // QPointer turns null when the form is deleted, so the next call builds a new one instead of
    // using a dangling pointer.
    static QPointer<TDebugForm> form;
    if (!form)
        form = new TDebugForm();
    return form;
}

void DebugFormAdd(const QString &text)
{
    TDebugForm *f = DebugForm();
    f->Add(text);
    if (!f->isVisible())
        f->show();
}
