#pragma once
// The messenger's login dialog. Created once at start, it owns the session and the local
// account database for the whole run; the dialog is shown modally for the login and stays
// alive (with its session) after it closed.
#include "combboxedit.h"
#include "localdb.h"
#include "tppanel.h"
#include "zkmenuitem.h"
#include "zksession.h"

#include <QDialog>

class QCheckBox;
class QLabel;
class QLineEdit;
class QMenu;
class QPushButton;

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
    // Another copy already runs Account: it comes to the front and the user is told; true then.
    bool RunningCopyRefused(const QString &Account);
    void ShowLoginUser(qint64 uid, bool clear);
    void LoadUserMenu();
    void DeleteAccount(qint64 uid, const QString &caption);
    void DelAllID();
    void SignUp();
    // Records the login that just succeeded (nickname, remembered password, time).
    void SaveLoginUser();
    // Stores a received own head (cmd 29 reply) and its CRC.
    void StoreOwnHead(const TPicMsg &msg);

    // The typed account; empty while the box shows its hint.
    QString InputAccount() const;
    // Opens the remembered accounts under the account box (choose mode).
    void ShowUserList();
    // Opens them at the cursor in delete mode: a click asks to delete that account.
    void ShowDeleteList();
    bool DeleteMode() const { return m_deleteMode; }
    // The messenger's self-update (zkselfupdate.h): true when the new program was started.
    bool SelfUpdate();

    TZkSession *Session;
    TLocalDb Db;
    TLocalDb::OpenResult DbState = TLocalDb::Opened;
    bool KnownShown = false;
    int DoneResult = -1; // the last result the dialog closed with, -1 while open

    // The account box: the 20 px head at its left, the remembered accounts behind its button.
    TCombBoxEdit *CombBoxEditUseID;
    QMenu *PopupMenuUSLIST;
    QLineEdit *EditPassWord;
    QCheckBox *QorCheckBoxJZMM;
    QCheckBox *QorCheckBoxHide;
    QPushButton *TransPanelOK;
    QPushButton *TransPanelClose;
    QPushButton *Label1; // "注册帐号"
    QLabel *LabelConnA;
    TTPPanel *TPPanel1; // the 80 px head
    // The presence choice: its items only copy their picture to the hidden LoginState panel.
    TTowIconPanel *LoginState;
    QMenu *PopupMenuZT;
    TMenuItem *NWZX, *NLKL, *NYSL, *NMLA;
    // The account box's context menu.
    QMenu *PopupMenuDEL;
    TMenuItem *DelUseID, *DelAllIDItem;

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
    bool m_deleteMode = false;
    // The account this run registered as running (a later login of it here is no second copy).
    QString m_registered;
};
