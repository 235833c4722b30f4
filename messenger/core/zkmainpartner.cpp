// The main window's link with the business client: the command line, the records over the
// window-handle channel and the button that starts Quelbo.
#include "debugmsgunit.h"
#include "pubfunutil.h"
#include "runoncetest.h"
#include "windowhandle.h"
#include "zkloginform.h"
#include "zkmainunit.h"
#include "zknetconst.h"
#include "zkpartner.h"
#include "zksession.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPushButton>

quint32 PartnerWnd = 0;

namespace {
class SignatureClickFilter : public QObject
{
public:
    SignatureClickFilter(QObject *parent, std::function<void()> onClick)
        : QObject(parent), m_onClick(std::move(onClick))
    {
    }
    bool eventFilter(QObject *o, QEvent *e) override
    {
        if (e->type() == QEvent::MouseButtonRelease && static_cast<QMouseEvent *>(e)->button() == Qt::LeftButton) {
            m_onClick();
            return true;
        }
        return QObject::eventFilter(o, e);
    }

private:
    std::function<void()> m_onClick;
};
} // namespace

std::function<void(const QString &)> &OpenCloudDiskProc()
{
    static std::function<void(const QString &)> proc;
    return proc;
}

std::function<void()> &ShowCloudDiskProc()
{
    static std::function<void()> proc;
    return proc;
}

bool OpenDiskPathAccepted(const QString &Path)
{
    if (Path.isEmpty())
        return false;
    const QFileInfo info(Path);
    return info.exists() && info.isFile();
}

QString QuelboProgramPath()
{
    return QDir(QCoreApplication::applicationDirPath()).filePath(QStringLiteral("Quelbo"));
}

void TZkMainForm::buildPartnerLink()
{
    Image1 = new QPushButton(this);
    Image1->setObjectName(QStringLiteral("Image1"));
    Image1->setToolTip(QStringLiteral("Quelbo"));
    Image1->setFixedSize(20, 20);
    Image1->move(4, height() - 24);
    connect(Image1, &QPushButton::clicked, this, &TZkMainForm::Image1Click);
    PartnerProgram = QuelboProgramPath();
    // A click on the signature edits it.
    LabelBZ->installEventFilter(new SignatureClickFilter(LabelBZ, [this] { EditSignatureClick(); }));
    // The sender waits for our answer on the channel: act (and answer it) after that returned.
    WindowHandle::setCopyDataHandler([this](quint32 Sender, const QByteArray &Block) {
        QMetaObject::invokeMethod(
            this, [this, Sender, Block] { WMCopyData(Sender, Block); }, Qt::QueuedConnection);
    });
}

void TZkMainForm::ReadPartnerCommandLine(const QStringList &Arguments)
{
    const TPartnerArgs a = ParsePartnerArgs(Arguments);
    // Fewer than three arguments, or an account that is no number: no partner start.
    if (!a.HasArguments || !a.AccountIsNumber)
        return;
    PartnerWnd = a.PartnerWnd;
    StartedBy = a.PartnerWnd;
    Start.Account = a.Account;
    Start.Password = a.Password;
    // Started by the partner without the password: it follows over the local channel.
    WaitingForPartnerPassword = a.Password.isEmpty() && a.PartnerWnd != 0;
    Start.PasswordFollows = WaitingForPartnerPassword;
    if (PartnerWnd != 0) {
        WindowHandle::registerWindow(this);
        SendToPartner(cdRequest, QStringLiteral("请求Quelbo相关信息"));
    }
}

void TZkMainForm::SendToPartner(quint8 Cmd, const QString &Text)
{
    if (PartnerWnd == 0)
        return;
    WindowHandle::sendCopyData(PartnerWnd, WindowHandle::registerWindow(this), BuildCopyDataBlock(Cmd, Text));
}

bool TZkMainForm::PartnerTrusted(quint32 Handle) const
{
    return Handle != 0 && (Handle == StartedBy || Handle == StartedPartner);
}

void TZkMainForm::SendPasswordToPartner()
{
    // The password goes only to a business client that started us or that we started.
    if (PartnerWnd != 0 && PartnerTrusted(PartnerWnd))
        SendToPartner(cdPassword, LoginPassword);
}

void TZkMainForm::WMCopyData(quint32 Sender, const QByteArray &Block)
{
    const TCopyDataRec rec = ParseCopyDataBlock(Block);
    PartnerWnd = Sender;
    switch (rec.Cmd) {
    case cdRequest:
        SendToPartner(cdTest, QString());
        if (PartnerTrusted(Sender) && !LoginPassword.isEmpty() && !WaitingForPartnerPassword)
            SendToPartner(cdPassword, LoginPassword);
        return;
    case cdTest:
        WriteLog(QStringLiteral("程序间通讯测试"));
        return;
    case cdPassword:
        if (WaitingForPartnerPassword && Sender == StartedBy)
            TakePartnerPassword(rec.Text);
        return;
    case cdOpenDisk:
        if (OpenDiskPathAccepted(rec.Text) && OpenCloudDiskProc())
            OpenCloudDiskProc()(rec.Text);
        return;
    default:
        return;
    }
}

void TZkMainForm::TakePartnerPassword(const QString &Password)
{
    WaitingForPartnerPassword = false;
    // The start record carries it into a login dialog that is still to come; one already
    // running gets it in its box and logs in.
    Start.Password = Password;
    Start.PasswordFollows = false;
    LoginPassword = Password;
    Login->EditPassWord->setText(Password);
    TZkSession *s = Login->Session;
    if (s->LoggedIn)
        return;
    // The server is ready already: log in now, as the automatic login does; else its ready
    // notice will.
    if (s->Connected() && Login->TransPanelOK->isEnabled() && !LoginAccount.isEmpty()) {
        if (!Login->RunningCopyRefused(LoginAccount))
            s->SendLogin();
    } else {
        s->AutoLogin = true;
    }
}

void TZkMainForm::Image1Click()
{
    if (!QFileInfo::exists(PartnerProgram)) {
        ShowControlTip(Image1, QStringLiteral("Quelbo程序不存在!"), QStringLiteral("消息"));
        return;
    }
    if (ActivateRunningInstance(PartnerProgram, QString::number(LoginAccountNo)))
        return;
    StartedPartner = StartPartnerProgram(PartnerProgram, WindowHandle::registerWindow(this), LoginAccountNo);
}
