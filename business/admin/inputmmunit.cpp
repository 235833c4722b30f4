/*
 * Runs a modal password prompt that compares the entry with a password given by the caller.
 * Execute stores the expected text, resets the dialog and blocks until it closes; the OK button
 * and the Return key both lead to SpeedButton1Click, which accepts on a match and rejects on the
 * third miss.
 */
#include "inputmmunit.h"

#include "dialogexec.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

TInputMMForm::TInputMMForm(QWidget *parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("InputMMForm"));
    setWindowTitle(QStringLiteral("输入密码"));
    auto *lay = new QVBoxLayout(this);
    Label1 = new QLabel(QStringLiteral("输入用户密码"), this);
    LabeledEdit2 = new QLineEdit(this);
    LabeledEdit2->setEchoMode(QLineEdit::Password);
    LabeledEdit2->setPlaceholderText(QStringLiteral("输入用户密码"));
    lay->addWidget(Label1);
    lay->addWidget(LabeledEdit2);
    auto *row = new QHBoxLayout;
    SpeedButton1 = new QPushButton(QStringLiteral("确定"), this);
    SpeedButton2 = new QPushButton(QStringLiteral("取消"), this);
    row->addWidget(SpeedButton1);
    row->addWidget(SpeedButton2);
    lay->addLayout(row);
    resize(m_designWidth, 104);
    connect(SpeedButton1, &QPushButton::clicked, this, &TInputMMForm::SpeedButton1Click);
    connect(LabeledEdit2, &QLineEdit::returnPressed, this, &TInputMMForm::SpeedButton1Click);
    connect(SpeedButton2, &QPushButton::clicked, this, &QDialog::reject);
}

bool TInputMMForm::Execute(const QString &Expected, const QString &Prompt)
{
    ExpectedPassword = Expected;
    Label1->setText(Prompt.isEmpty() ? QStringLiteral("输入用户密码") : Prompt);
    // The label's left offset is counted for both sides: at offset 9, a prompt 300 wide needs 318,
    // which wins over the design width of 258.
    const int margin = 2 * Label1->x();
    resize(std::max(m_designWidth, Label1->sizeHint().width() + margin), height());
    LabeledEdit2->clear();
    FailCount = 0;
    return Dialogs::execDialog(this) != QDialog::Accepted;
}

// Resets the entry and the count on each show, so this also holds when the dialog is opened
// without Execute.
void TInputMMForm::showEvent(QShowEvent *e)
{
    QDialog::showEvent(e);
    LabeledEdit2->clear();
    FailCount = 0;
    LabeledEdit2->setFocus();
}

void TInputMMForm::SpeedButton1Click()
{
    if (LabeledEdit2->text() == ExpectedPassword)
        return accept();
    ++FailCount;
    // Misses one and two leave the dialog open for another try; the third falls through to reject,
    // which Execute reports as cancelled.
    if (FailCount < 3) {
        Dialogs::messageBox(QStringLiteral("密码输入错误!"), QStringLiteral("错误"), Dialogs::IconError);
        return;
    }
    Dialogs::messageBox(QStringLiteral("密码多次错误!"), QStringLiteral("错误"), Dialogs::IconError);
    reject();
}
