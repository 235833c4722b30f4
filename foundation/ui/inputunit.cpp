/*
 * Builds a frameless modal dialog that asks for one line of text. Input prepares prompt and text,
 * runs the dialog and then stores the trimmed text and its number for the caller. The enabled
 * state of the OK button is the one rule for acceptance: updateOk sets it on each text change, and
 * both the Enter handler and done test it. As there is no title bar, an event filter lets the user
 * drag the form by its surface or its label.
 */
#include "inputunit.h"

#include "dialogexec.h"
#include "qorctrls.h"
#include "textfmt.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPushButton>
#include <QVBoxLayout>

TInputForm::TInputForm(QWidget *parent) : QDialog(parent, Qt::FramelessWindowHint | Qt::Dialog)
{
    setObjectName(QStringLiteral("InputForm"));
    setWindowTitle(QStringLiteral("输入"));
    setStyleSheet(QStringLiteral("TInputForm{background:white;border:1px solid #7f9db9;}"));
    Label1 = new QLabel(QStringLiteral("请输入:"), this);
    Edit1 = new TQorEdit(this);
    Edit1->setObjectName(QStringLiteral("Edit1"));
    Edit1->setMinimumWidth(220);
    m_editDesignWidth = 220;
    ButtonOK = new QPushButton(QStringLiteral("确定"), this);
    ButtonOK->setDefault(true);
    ButtonCancel = new QPushButton(QStringLiteral("取消"), this);
    CloseTile = new QPushButton(QStringLiteral("×"), this);
    CloseTile->setFlat(true);
    CloseTile->setFixedSize(22, 22);
    auto *top = new QHBoxLayout;
    top->addWidget(Label1);
    top->addStretch();
    top->addWidget(CloseTile);
    auto *buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(ButtonOK);
    buttons->addWidget(ButtonCancel);
    auto *lay = new QVBoxLayout(this);
    lay->addLayout(top);
    lay->addWidget(Edit1);
    lay->addLayout(buttons);
    connect(Edit1, &QLineEdit::textChanged, this, &TInputForm::updateOk);
    connect(Edit1, &QLineEdit::returnPressed, this, [this] {
        if (ButtonOK->isEnabled())
            accept();
    });
    connect(ButtonOK, &QPushButton::clicked, this, &TInputForm::accept);
    connect(ButtonCancel, &QPushButton::clicked, this, &TInputForm::reject);
    connect(CloseTile, &QPushButton::clicked, this, &TInputForm::reject);
    Label1->installEventFilter(this);
    installEventFilter(this);
    updateOk();
}

bool TInputForm::Input(const QString &initial, const QString &prompt, bool selectAll)
{
    // The prompt goes in first, because the width below is taken from the label's size hint.
    Label1->setText(prompt);
    // The edit is at least as wide as the prompt, never narrower than designed.
    Edit1->setMinimumWidth(qMax(m_editDesignWidth, Label1->sizeHint().width()));
    adjustSize();
    Edit1->setText(initial);
    m_selectAll = selectAll;
    updateOk();
    const bool ok = Dialogs::execDialog(this) == QDialog::Accepted;
    // The results are filled after a cancel too, so the caller must go by the returned value.
    ResultText = Edit1->text().trimmed();
    ResultValue = TextFmt::strToFloatDef(ResultText, 0);
    return ok;
}

bool TInputForm::InputWithHint(const QString &hint, const QString &initial, const QString &prompt, bool selectAll)
{
    // Input does not reset the hint, so it also applies to later calls of Input.
    Edit1->SetHint(hint);
    return Input(initial, prompt, selectAll);
}

void TInputForm::showEvent(QShowEvent *e)
{
    QDialog::showEvent(e);
    Edit1->setFocus();
    // Without select-all the cursor goes behind the second character, or to the end of a shorter
    // text.
    if (m_selectAll)
        Edit1->selectAll();
    else
        Edit1->setCursorPosition(qMin(2, int(Edit1->text().size())));
}

void TInputForm::done(int r)
{
    // accept ends up here whatever triggered it, so a blank text cannot be accepted; a reject
    // passes.
    if (r == QDialog::Accepted && !ButtonOK->isEnabled())
        return;
    QDialog::done(r);
}

void TInputForm::updateOk()
{
    ButtonOK->setEnabled(!Edit1->text().trimmed().isEmpty());
}

bool TInputForm::eventFilter(QObject *o, QEvent *e)
{
    if (o == this || o == Label1) {
        if (e->type() == QEvent::MouseButtonPress) {
            auto *me = static_cast<QMouseEvent *>(e);
            // Keeps the pointer's offset from the frame: a press at (510, 320) on a form at (500,
            // 300) stores (10, 20), and moving to (530, 330) puts the form at (520, 310).
            if (me->button() == Qt::LeftButton)
                m_dragFrom = me->globalPosition().toPoint() - frameGeometry().topLeft();
        } else if (e->type() == QEvent::MouseMove) {
            auto *me = static_cast<QMouseEvent *>(e);
            if (me->buttons() & Qt::LeftButton)
                move(me->globalPosition().toPoint() - m_dragFrom);
        }
    }
    return QDialog::eventFilter(o, e);
}
