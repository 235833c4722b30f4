// The main window's presence: the session going up and down, online, offline and hidden from the
// tray menu, the tray icon that shows it, and the own head's picture replies.
#include "dialogs.h"
#include "localdb.h"
#include "msgtasks.h"
#include "tppanel.h"
#include "trayicon.h"
#include "zkconst.h"
#include "zkloginform.h"
#include "zkmainunit.h"
#include "zkqqgroup.h"

#include <QAction>
#include <QApplication>
#include <QCursor>
#include <QTcpSocket>

void TZkMainForm::SetTrayIndex(int Icon)
{
    // The presence is always kept; the shown icon changes only while no head blinks.
    PresenceIcon = Icon;
    if (RzTrayIcon1->IconIndex() >= 0 && RzTrayIcon1->IconIndex() < 3 && !RzTrayIcon1->Animate())
        RzTrayIcon1->SetIconIndex(Icon);
}

void TZkMainForm::OnUserOnLine(int A)
{
    TPPanel1->SetOnLine(A != 0);
    int icon = 0;
    if (A != 0) {
        icon = ZkNetConst::MyHideLog != 0 ? 1 : 2;
        SetFriendDownLine(int(LoginAccountNo), false);
        if (StartupDone)
            TimerGetQQMsg->start();
    } else {
        AllFriendsDownLine(true);
    }
    SetTrayIndex(icon);
}

void TZkMainForm::OnHeadPicture(const TPicMsg &Msg)
{
    // The own head's reply is stored by the session start-up; the window shows the stored picture.
    if (Msg.UserID != Login->Session->OwnUID || Msg.Data.isEmpty())
        return;
    QImage img;
    if (GetHeadProc && GetHeadProc(img, 0, 60, Msg.UserID))
        TPPanel1->SetIconBmp(img);
    if (TZkQQUser *own = FindUserRow(Msg.UserID, 0)) {
        QImage small;
        if (GetHeadProc && GetHeadProc(small, 0, 40, Msg.UserID))
            own->SetMainHead(small);
    }
}

void TZkMainForm::ApplyVisibility()
{
    Login->Db.SetHideLog(LoginAccountNo, ZkNetConst::MyHideLog);
    Login->Session->SendStatus();
    if (Login->Session->MainReady)
        SetTrayIndex(ZkNetConst::MyHideLog != 0 ? 1 : 2);
}

void TZkMainForm::N11Click()
{
    if (Login->Session->MainReady)
        return;
    Login->Session->Kicked = false;
    Login->Session->OpenSession();
}

void TZkMainForm::N15Click()
{
    if (!Login->Session->Connected())
        return;
    Login->Session->ClientSocket1->abort();
    OnUserOnLine(0);
    Login->Session->MainReady = false;
    Login->Session->Kicked = true;
}

void TZkMainForm::NHideLoginClick()
{
    const QString text = ZkNetConst::MyHideLog == 1 ? QStringLiteral("确定要改为隐身状态吗?")
                                                    : QStringLiteral("现在是隐身状态,确定要改为不隐身状态吗?");
    if (Dialogs::messageBox(text, QStringLiteral("消息"), Dialogs::OkCancel | Dialogs::IconQuestion) != Dialogs::IdOk)
        return;
    ZkNetConst::MyHideLog = quint8(1 - ZkNetConst::MyHideLog);
    ApplyVisibility();
}

void TZkMainForm::PopupMenuTrayIconPopup()
{
    MsgsBox->close();
    NHideLogin->setChecked(ZkNetConst::MyHideLog == 0);
}

void TZkMainForm::OpenMainFormClick()
{
    if (!isVisible() || !isActiveWindow())
        show();
    if (y() < -10) {
        raise();
        HoldOpen = true;
        TimerLeave->start();
        move(x(), 0);
    }
}

void TZkMainForm::SetLocked(bool V)
{
    Locked = V;
    if (V)
        LockMainForm->setText(QStringLiteral("解除Zk锁定"));
}

void TZkMainForm::RzTrayIcon1Click()
{
    // Without hover over the tray: a click shows the waiting messages at the icon.
    if (MsgsBox->WaitingCount() > 0) {
        RzTrayIcon1MouseEnter();
        return;
    }
    if (!isVisible()) {
        show();
        return;
    }
    if (!isActiveWindow())
        activateWindow();
    OpenMainFormClick();
}

void TZkMainForm::RzTrayIcon1MouseEnter()
{
    if (MsgsBox->WaitingCount() <= 0)
        return;
    const QRect g = RzTrayIcon1->Backend() ? RzTrayIcon1->Backend()->Geometry() : QRect();
    MsgsBox->ShowNearTray(g.isEmpty() ? QCursor::pos() : g.center());
}
