#pragma once
// "绑定Miravo号": binds an employee to a messenger account, changes or removes the binding, by a
// header-only relay message (command 41) on the login socket.
#include "zknetconst.h"

#include <QDialog>
#include <functional>

class QLabel;
class QLineEdit;
class QPushButton;

// The relay's answer to command 41, filled by the login dialog's reader.
struct TBindReply {
    QString Text; // at most 128 characters
    quint8 Result = 0;
    bool Arrived = false; // set together with Result (the wait's flag)
};
extern TBindReply BindReply;
// Sends a header-only message on the relay socket (set by the login dialog); false on failure.
extern std::function<bool(const TNetHead &)> SendHeadEvent;
// Account set of the shop login (set at the shop login).
extern quint8 AccountSetNo;
// What the login dialog's reader does with a command-41 message.
void StoreBindReply(const TNetHead &Head, const QByteArray &Body);

// The header of a bind (Account > 0) or unbind (Account 0) request.
TNetHead BuildBindHead(int Account, const QString &Password, int EmployeeId, int CurrentAccount);

class TBangDingForm : public QDialog
{
    Q_OBJECT
public:
    static constexpr int WaitMs = 5000;
    explicit TBangDingForm(QWidget *parent = nullptr);

    int EmployeeId = 0;
    int CurrentAccount = 0;
    QString EmployeeName;
    int MasterAccount = 0;
    int ResultAccount = 0;

    QLabel *Label1;
    QPushButton *bsSkinSpeedButton8;    // 解除绑定
    QPushButton *bsSkinSpeedButtonSave; // 绑定
    QLabel *Label2;                     // 注册Miravo帐号
    QLineEdit *QorLabeledTXID;
    QLineEdit *QorLabeledTXMM;

    void bsSkinSpeedButtonSaveClick();
    void bsSkinSpeedButton8Click();
    void Label2Click();
    void SendUnbind();

protected:
    void showEvent(QShowEvent *e) override;

private:
    bool sendAndWait(const TNetHead &head, const QString &timeoutText);
};
