#pragma once
// "用户注册": applies for a service account, with an e-mail address verified by a mailed code.
#include <QDialog>
#include <QRegularExpression>

class QCheckBox;
class QLabel;
class QLineEdit;
class QRadioButton;
class QStackedWidget;
class QPushButton;

// The service's mail account (settings with the shipped values as defaults; never logged).
struct TMailAccount {
    QString Host;
    int Port = 25;
    QString User;
    QString Password;
    QString Sender;
};
TMailAccount ServiceMailAccount();

// The check of the mobile number: "" when it passes, else the tip.
QString CheckMobileText(const QString &Mobile);
// Sends a plain-text mail through SMTP with AUTH LOGIN; false on any failure.
bool SendSmtpMail(const TMailAccount &Account, const QString &To, const QString &Subject, const QString &Body);

class TUserZCForm : public QDialog
{
    Q_OBJECT
public:
    explicit TUserZCForm(QWidget *parent = nullptr);

    QString NewAccount;
    QString NewPassword;
    QString VerifyCode;
    QString VerifiedMail;
    const QRegularExpression MailPattern;

    QStackedWidget *RzPageControl1;
    QLineEdit *QorLabeledEditNC, *QorLabeledEditMM, *QorLabeledEditMMF, *QorLabeledEditSJH, *QorLabeledEditYZYX,
        *QorLabeledEditYZ, *QorLabeledEditGL, *QorLabeledEditLL, *QorLabeledEditSZD;
    QPushButton *bsSkinSpeedButtonYZ;
    QRadioButton *RadioButton1, *RadioButton2;
    QCheckBox *CheckBoxTY;
    QLabel *Label3;
    QPushButton *TransPanelOK;
    QLabel *LabelTXH;
    QPushButton *TransPanelOK2;

    bool SendVerificationMail(const QString &Subject, const QString &Purpose, const QString &ItemName,
                              const QString &Code, const QString &Recipient);
    void NewCode();
    void bsSkinSpeedButtonYZClick();
    void QorLabeledEditYZYXChange();
    void QorLabeledEditGLButtonClick();
    // The region picker under the location edit, which receives the choice.
    void QorLabeledEditSZDButtonClick();
    void TransPanelOKClick();

protected:
    void showEvent(QShowEvent *e) override;
};

// The sign-up dialog shown modally for a caller that takes the new account and its password
// (login dialog, service setup, binding); false when no account was made.
bool RunSignUp(QWidget *parent, QString &Account, QString &Password);
