#pragma once
// The relay login dialog: one TCP connection to the relay for the whole run (login, conflict and
// kick, heartbeats, server information, binding replies), the HTTP login to the shop's data
// server that follows, recent accounts (LoginList.bin) and the remembered password.
#include "roundunit.h"
#include "zknetconst.h"

#include <QStringList>
#include <functional>

class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QTcpSocket;
class TCheckInternetOnLine;

// The binding reply, the header-only sender and the account set live with the binding dialog.
#include "bangdingunit.h"

// StrCrc32 of a new GUID's text.
quint32 NewSessionNumber();
// Header with BodyCrc, BodyLen, Cmd, TargetID and Param1, then the body; false when not sent.
bool SendFramedPacket(QTcpSocket *Socket, const QByteArray &Body, quint8 Cmd, qint32 TargetID, qint32 Param1);

class TLoginForm : public TRoundForm
{
    Q_OBJECT
public:
    explicit TLoginForm(QWidget *parent = nullptr);
    ~TLoginForm() override;

    // FormShow, then the modal run (through the dialog seam). QDialog::Accepted after a login.
    int RunModal();
    void FormShow();

    void SendLoginRequest();
    // While the user's own password change waits for its answer, a login again (the relay ends
    // the one held with the old password) waits for it too, so that it goes with the password the
    // account has then, never with the old one.
    void BeginPasswordChange();
    void EndPasswordChange();
    bool SendHeadOnly(const TNetHead &Head);
    void ApplyServerInfo(const QString &Body);
    void HttpLogin();
    void LoadRights(bool Notice);
    bool FetchServerIP();
    // The same request on a worker thread, so that no request of the clerk's waits for it; the
    // address is taken on this thread once it came.
    void FetchServerIPInBackground();
    QString ServerIPUrl() const;
    void RememberAccount(const QString &Account);
    void NetworkBack(bool Ok);
    void TransPanelOKClick();
    void TimerReLoginTimer();
    // Recent accounts into the drop-down; choosing one loads its remembered password.
    void LoadRecentAccount(const QString &Account);

    static QString LoginListPath();

    quint32 SessionNumber = 0;
    QStringList RecentAccounts;
    TNetReader Reader;
    bool LoggedIn = false;
    bool Connected = false;
    bool Shown = false;
    bool AutoLogin = false;
    bool FromServiceSetup = false;
    bool PasswordChanging = false;
    bool LoginHeld = false;
    qint32 OwnUid = 0;
    // Shop-server data of the relay's command 40.
    QString ZTName;
    QString PubIP;
    int ShopIdCopy = 0;
    int StaffId = 0;
    QString PubPassword;
    int SXJG = 0;

    TCheckInternetOnLine *InternetCheck = nullptr;
    SeamTimer *TimerReLogin = nullptr;
    QTcpSocket *ClientSocket1 = nullptr;

    QLabel *LabelConnA;
    QComboBox *LabeledTXH;
    QLineEdit *LabeledEditMM;
    QCheckBox *QorCheckBoxJZMM;
    QPushButton *TransPanelOK;
    QLabel *Label1; // "注册帐号"
    QLabel *Label3; // "找回密码"

    // Set by the main window (TMainForm::LoginStateChanged).
    std::function<void(bool Online)> OnLoginState;
    // The sign-up dialog (attached by the account sign-up page): true with the new account.
    std::function<bool(QString &Account, QString &Password)> SignUp;
    // Ends the program (forced offline, unbinding, a cancelled conflict while logged in).
    std::function<void()> EndProgram;

private:
    void readRelay();
    void dispatch(const TNetMessage &M);
    void onConnected();
    void onLost(bool error, int code);
    void sendAck(TNetHead Head);
    void setDot(const QColor &c);
    void showOk();
    void tip(const QString &Text);
    QString m_lastDot;
    bool m_fetchingIP = false;
};

extern TLoginForm *LoginForm;
