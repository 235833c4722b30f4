#pragma once
// The messenger's login dialog. Created once at start, it owns the session and the local
// account database for the whole run; the dialog is shown modally for the login and stays
// alive (with its session) after it closed.
#include "localdb.h"
#include "zksession.h"

#include <QDialog>

class QCheckBox;
class QLabel;
class QLineEdit;
class QMenu;
class QPushButton;
class QToolButton;

class TZkLoginForm : public QDialog
{
    Q_OBJECT
public:
    explicit TZkLoginForm(QWidget *parent = nullptr);
    ~TZkLoginForm() override;

    // FormShow, then the modal run through the dialog seam; QDialog::Accepted after a login.
    int RunModal();
    void FormShow();
    void TransPanelOKClick();
    void ShowLoginUser(qint64 uid, bool clear);
    void LoadUserMenu();
    void DeleteAccount(qint64 uid, const QString &caption);
    void DelAllID();
    void SignUp();
    // Records the login that just succeeded (nickname, remembered password, time).
    void SaveLoginUser();
    // Stores a received own head (cmd 29 reply) and its CRC.
    void StoreOwnHead(const TPicMsg &msg);

    QString InputAccount() const;

    TZkSession *Session;
    TLocalDb Db;
    TLocalDb::OpenResult DbState = TLocalDb::Opened;
    bool KnownShown = false;
    int DoneResult = -1; // the last result the dialog closed with, -1 while open

    QLineEdit *CombBoxEditUseID;
    QToolButton *UseIDList;
    QMenu *PopupMenuUSLIST;
    QLineEdit *EditPassWord;
    QCheckBox *QorCheckBoxJZMM;
    QCheckBox *QorCheckBoxHide;
    QPushButton *TransPanelOK;
    QPushButton *TransPanelClose;
    QPushButton *Label1; // "注册帐号"
    QLabel *LabelConnA;
    QLabel *TPPanel1;
    QLabel *AccountHead;

    void done(int r) override;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void showHeads(const QByteArray &p20, const QByteArray &p80);
    void accountEdited(const QString &text);
    void hideToggled(bool hidden);
    void loginAccepted(bool again);
    void loginConflict();
    bool m_suppressChange = false;
};
