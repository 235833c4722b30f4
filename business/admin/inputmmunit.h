#pragma once
// "输入密码": asks for the logged-in user's password before a data-management action.
#include <QDialog>

class QLabel;
class QLineEdit;
class QPushButton;

class TInputMMForm : public QDialog
{
    Q_OBJECT
public:
    explicit TInputMMForm(QWidget *parent = nullptr);

    QString ExpectedPassword;
    int FailCount = 0;
    QLabel *Label1;
    QLineEdit *LabeledEdit2;
    QPushButton *SpeedButton1; // 确定
    QPushButton *SpeedButton2; // 取消

    // True when cancelled (Cancel, close, Esc or three wrong entries), False when the password matched.
    bool Execute(const QString &Expected, const QString &Prompt);
    void SpeedButton1Click();

protected:
    void showEvent(QShowEvent *e) override;

private:
    int m_designWidth = 258;
};
