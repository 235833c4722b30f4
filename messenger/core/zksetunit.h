#pragma once
// Miravo's settings window: e-mail binding proved by a mailed code, hidden presence and its
// scope, the password, the black list, whether a follower becomes a friend, and a hidden page
// that publishes the running version. Every change goes to the server first.
#include "myunit.h"

#include <functional>

class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QRadioButton;
class QScrollArea;
class QStackedWidget;
class TZkQQGroup;
class TZkQQUser;

// The mailbox the verification mail is sent from (settings of section "邮件" in the messenger's
// settings file, the shipped values as defaults; the password is never logged).
struct TZkMailAccount {
    QString Host;
    int Port = 25;
    QString User;
    QString Password;
    QString Sender;
};
TZkMailAccount ZkMailAccount();
// The address check of the binding: an "@" at a position of at least 2 (counted from 1) and
// below the text's length - 2.
bool ValidMailAddress(const QString &Address);
// The tip after "解除并关注" by the returned code.
QString UnblockFollowText(const QString &Code);

class TZkSetForm : public TMyForm
{
    Q_OBJECT
public:
    explicit TZkSetForm(QWidget *parent = nullptr);

    QStackedWidget *RzPageControl1;
    // Page 0.
    QLabel *LabelEmai, *LabelEmaiF, *Label7, *Label15;
    QPushButton *RowMail, *RowHide, *RowPassword, *RowBlack, *RowFollow;
    // Page 1.
    QLineEdit *LabeledEdit0, *LabeledEdit1, *LabeledEdit2, *LabeledEdit3;
    QPushButton *SpeedButton1, *SpeedButton2;
    // Page 2.
    QRadioButton *RadioHide, *RadioOnline; // RadioGroup1: 0 hidden, 1 online
    QComboBox *ComboBox3;
    QPushButton *SpeedButton3, *SpeedButton4;
    // Page 3.
    QLineEdit *LabeledEdit4, *LabeledEdit5, *LabeledEdit6;
    QPushButton *SpeedButton5, *SpeedButton6;
    // Page 4.
    QScrollArea *ScrollBoxBlack;
    TZkQQGroup *BlackList = nullptr;
    // Page 5.
    QRadioButton *RadioFollowNo, *RadioFollowYes; // RadioGroup2
    QPushButton *SpeedButton8, *SpeedButton7;
    // Page 10.
    QLineEdit *LabeledEditServer, *LabeledEditLocal, *LabeledEdit8, *LabeledEdit7;
    QPushButton *SpeedButton10, *SpeedButton9;

    // The mailed code; lost with the window.
    QString VerifyCode;
    std::function<void(QObject *Sender)> OnVisibilityChanged;
    std::function<void(QObject *Sender)> OnPasswordChanged;
    // Sends the verification mail; SendVerifyMail by default (tests may record instead).
    std::function<bool(const QString &Subject, const QString &Action, const QString &Address, const QString &Code,
                       const QString &Account)>
        SendMail;

    // Pages 0..5 and 10.
    void ShowPage(int Page);
    int CurrentPage() const;
    void LoadSettings();

    // Page 1.
    void SpeedButton1Click();
    void SpeedButton2Click();
    // Page 2.
    void SpeedButton3Click();
    // Page 3.
    void SpeedButton5Click();
    // Page 4.
    void LoadBlackList();
    bool UnblockClick(TZkQQUser *Row);
    QString UnblockAndFollowClick(TZkQQUser *Row);
    // Page 5.
    void SpeedButton8Click();
    // Page 10.
    void SpeedButton10Click();

    static bool SendVerifyMail(const QString &Subject, const QString &Action, const QString &Address,
                               const QString &Code, const QString &Account);

protected:
    void showEvent(QShowEvent *e) override;
    void closeEvent(QCloseEvent *e) override;
    void mousePressEvent(QMouseEvent *e) override;

private:
    void buildPages();
    void showMailPage();
    void showHidePage();
    void showFollowPage();
    void showVersionPage();
    QString m_boundMail;
    bool m_scopeChanged = false, m_switchChanged = false;
    int m_followChoice = 0;
};
