/*
 * Binds an employee to an account, or releases the binding, through a request and reply over the
 * network. The dialog builds a head, passes it to SendHeadEvent and waits on the shared BindReply,
 * which StoreBindReply fills when the answer comes in. Because there is a single BindReply, only
 * one request can be under way at a time. SendHeadEvent has to be set beforehand, or every request
 * ends as if it had timed out.
 */
#include "bangdingunit.h"

#include "dialogs.h"
#include "gbk.h"
#include "httpcomm.h"
#include "idhashcrc.h"
#include "pubfunutil.h"
#include "usezcunit.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

TBindReply BindReply;
std::function<bool(const TNetHead &)> SendHeadEvent;
quint8 AccountSetNo = 1;

namespace {
constexpr quint8 cmdBindAccount = 41;
}

// Takes the result from the low byte of Param1 and the message from the GBK body, cut to 128
// characters. A result of 0 does not count as an arrival, so the waiting dialog keeps waiting.
// Arrived is set last, after the text and result it announces.
void StoreBindReply(const TNetHead &Head, const QByteArray &Body)
{
    BindReply.Text = Gbk::decode(Body).left(128);
    BindReply.Result = quint8(Head.Param1 & 0xFF);
    BindReply.Arrived = BindReply.Result != 0;
}

// Serves both requests: a positive Account asks for a binding, while 0 asks for release and
// carries no password check value.
TNetHead BuildBindHead(int Account, const QString &Password, int EmployeeId, int CurrentAccount)
{
    TNetHead h;
    h.Cmd = cmdBindAccount;
    h.TargetID = CurrentShopId;
    h.UserID = Account;
    h.Param1 = EmployeeId;
    h.Param2 = AccountSetNo;
    h.Param3 = CurrentAccount;
    // The value depends on each step: GBK bytes, MD5 as upper-case hex, then CRC32 of that text.
    // Another encoding or letter case gives a different number for the same password.
    h.BodyCrc = Account > 0 ? StrCrc32(MD5Hex(Gbk::encode(Password)).toUpper().toLatin1()) : 0;
    return h;
}

TBangDingForm::TBangDingForm(QWidget *parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("BangDingForm"));
    setWindowTitle(QStringLiteral("绑定Miravo号"));
    auto *lay = new QVBoxLayout(this);
    Label1 = new QLabel(this);
    lay->addWidget(Label1);
    QorLabeledTXID = new QLineEdit(this);
    QorLabeledTXID->setPlaceholderText(QStringLiteral("输入被绑定职员Miravo帐号"));
    QorLabeledTXMM = new QLineEdit(this);
    QorLabeledTXMM->setPlaceholderText(QStringLiteral("输入被绑定职员Miravo密码"));
    QorLabeledTXMM->setEchoMode(QLineEdit::Password);
    lay->addWidget(new QLabel(QStringLiteral("Miravo帐号"), this));
    lay->addWidget(QorLabeledTXID);
    lay->addWidget(new QLabel(QStringLiteral("Miravo密码"), this));
    lay->addWidget(QorLabeledTXMM);
    auto *row = new QHBoxLayout;
    Label2 = new QLabel(QStringLiteral("<a href=\"#\">注册Miravo帐号</a>"), this);
    bsSkinSpeedButton8 = new QPushButton(QStringLiteral("解除绑定"), this);
    bsSkinSpeedButtonSave = new QPushButton(QStringLiteral("绑定"), this);
    row->addWidget(Label2);
    row->addStretch();
    row->addWidget(bsSkinSpeedButton8);
    row->addWidget(bsSkinSpeedButtonSave);
    lay->addLayout(row);
    connect(QorLabeledTXID, &QLineEdit::textChanged, this, [this] { bsSkinSpeedButtonSave->setEnabled(true); });
    connect(bsSkinSpeedButtonSave, &QPushButton::clicked, this, &TBangDingForm::bsSkinSpeedButtonSaveClick);
    connect(bsSkinSpeedButton8, &QPushButton::clicked, this, &TBangDingForm::bsSkinSpeedButton8Click);
    connect(Label2, &QLabel::linkActivated, this, &TBangDingForm::Label2Click);
}

void TBangDingForm::showEvent(QShowEvent *e)
{
    QDialog::showEvent(e);
    Label1->setText(EmployeeName + QStringLiteral(" 的Miravo帐号绑定"));
    QorLabeledTXID->setText(CurrentAccount > 0 ? QString::number(CurrentAccount) : QString());
    bsSkinSpeedButton8->setEnabled(CurrentAccount > 0 && EmployeeId > 1);
    // Must come after the setText above, whose textChanged signal would enable the button again;
    // it then stays off until the user edits the account.
    bsSkinSpeedButtonSave->setEnabled(false);
}

void TBangDingForm::Label2Click()
{
    QString account, password;
    if (!RunSignUp(this, account, password))
        return;
    QorLabeledTXID->setText(account);
    QorLabeledTXMM->setText(password);
}

bool TBangDingForm::sendAndWait(const TNetHead &head, const QString &timeoutText)
{
    // Clears the previous answer before sending, so an old Arrived cannot end the wait at once.
    // The timeout text stays in place as the message to show if nothing comes back.
    BindReply = TBindReply{timeoutText, 0, false};
    if (SendHeadEvent && SendHeadEvent(head))
        WaitForFlag(BindReply.Arrived, WaitMs);
    // Only 1 is success; a timeout or a refused send leaves the 0 set above and so counts as
    // failure.
    return BindReply.Result == 1;
}

void TBangDingForm::bsSkinSpeedButtonSaveClick()
{
    bool ok = false;
    // Text that is not a number, or is too large for an int, becomes 0 and is turned down like an
    // empty field.
    ResultAccount = QorLabeledTXID->text().trimmed().toInt(&ok);
    if (!ok)
        ResultAccount = 0;
    if (ResultAccount == 0)
        return ShowControlTip(QorLabeledTXID, QStringLiteral("请输入被绑定职员的Miravo号"), QStringLiteral("消息"));
    if (ResultAccount == MasterAccount)
        return ShowControlTip(QorLabeledTXID, QStringLiteral("管理员的Miravo号不能重复绑定"), QStringLiteral("消息"));
    // The account is already bound to this employee, so the dialog closes as accepted without a
    // request or a password check.
    if (ResultAccount == CurrentAccount)
        return accept();
    if (sendAndWait(BuildBindHead(ResultAccount, QorLabeledTXMM->text(), EmployeeId, CurrentAccount),
                    QStringLiteral("网络超时,授权失败")))
        return accept();
    Dialogs::messageBox(BindReply.Text, QStringLiteral("错误"), Dialogs::IconError);
}

void TBangDingForm::bsSkinSpeedButton8Click()
{
    if (CurrentAccount <= 0)
        return ShowControlTip(bsSkinSpeedButton8, QStringLiteral("还未绑定,不能执行解除"), QStringLiteral("消息"));
    if (Dialogs::messageBox(QStringLiteral("确定要解除其绑定吗?"), QStringLiteral("消息"),
                            Dialogs::OkCancel | Dialogs::IconQuestion) != Dialogs::IdOk)
        return;
    SendUnbind();
}

void TBangDingForm::SendUnbind()
{
    // Account 0 marks the release; CurrentAccount still travels in Param3 to name the binding
    // concerned.
    if (sendAndWait(BuildBindHead(0, QString(), EmployeeId, CurrentAccount), QStringLiteral("网络超时,解除失败"))) {
        QorLabeledTXID->clear();
        ResultAccount = 0;
        Dialogs::messageBox(BindReply.Text, QStringLiteral("消息"), Dialogs::IconQuestion);
        return accept();
    }
    Dialogs::messageBox(BindReply.Text, QStringLiteral("错误"), Dialogs::IconError);
}
