// The main window's presence: the session going up and down, online, offline and hidden from the
// tray menu, the tray icon that shows it, and the own head's picture replies.
#include "clock.h"
#include "dialogs.h"
#include "localdb.h"
#include "msgtasks.h"
#include "talkwindow.h"
#include "tppanel.h"
#include "trayicon.h"
#include "zkconst.h"
#include "zkloginform.h"
#include "zkmainunit.h"
#include "zkqqgroup.h"
#include "zksession.h"
#include "zkweb.h"

#include <QAction>
#include <QApplication>
#include <QBuffer>
#include <QCursor>
#include <QPainter>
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
        // A login again after going offline: the window's set-up stands from the first one, the
        // friends' presence is read again as at the first login (all went offline with the user).
        if (StartupDone) {
            Login->Session->MainReady = true;
            ReloadOnLines();
            TimerGetQQMsg->start();
        }
    } else {
        AllFriendsDownLine(true);
    }
    SetTrayIndex(icon);
}

void TZkMainForm::OnHeadPicture(const TPicMsg &Msg)
{
    if (Msg.UserID != Login->Session->OwnUID)
        return;
    // A picture for a panel (a used avatar); the own head's reply is stored by the session
    // start-up, which removed its task: the window shows the stored picture.
    if (PicTasks().Find(Msg.SeqNo)) {
        TakePictureReply(Msg, 0);
        return;
    }
    if (Msg.Data.isEmpty())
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

void TZkMainForm::OnGroupPicture(const TPicMsg &Msg)
{
    TakePictureReply(Msg, 1);
}

void TZkMainForm::TakePictureReply(const TPicMsg &Msg, int Kind)
{
    TTaskType *task = PicTasks().Find(Msg.SeqNo);
    // A reply whose task was dropped (or its panel closed) touches nothing.
    if (!task)
        return;
    auto *panel = qobject_cast<TTPPanel *>(task->Panel.data());
    if (!Msg.Data.isEmpty()) {
        if (task->Kind == 1 && Kind == 1) {
            QImage probe;
            // Only a reply that decodes as a picture is stored.
            if (probe.loadFromData(Msg.Data) && Login->Db.SaveHeadToDb(Msg.Data, Msg.UserID, TLocalDb::KindGroup)) {
                Login->Db.UpdateInt(TLocalDb::KindGroup, Msg.UserID, QStringLiteral("CRC"), Msg.PicCrc);
                QImage big, small;
                Login->Db.GetHead(big, TLocalDb::KindGroup, 60, Msg.UserID);
                Login->Db.GetHead(small, TLocalDb::KindGroup, 40, Msg.UserID);
                if (panel)
                    panel->SetIconBmp(big);
                const TFindFormResult open = FindTalkForm(Msg.UserID, 1);
                if (TTalkWindow *w = open.Form ? TalkOf(open.Form) : nullptr)
                    w->SetHeadPicture(big);
                if (TZkQQUser *row = FindUserRow(Msg.UserID, 1))
                    row->SetMainHead(small);
            }
        } else if (task->Kind == 2 && panel) {
            QImage img;
            if (img.loadFromData(Msg.Data, "PNG"))
                panel->SetIconBmp(img);
            if (task->Slot > 0 && panel->parentWidget()) {
                panel->SetEnabled(true);
                panel->ID = Msg.PicID;
            }
        }
    } else if (task->Slot > 0 && panel) {
        panel->SetEnabled(false);
    }
    PicTasks().Remove(Msg.SeqNo);
    Login->Session->SendQueuedTask();
}

void TZkMainForm::OnUseOldAvatar(TTPPanel *Panel)
{
    if (!Panel || Dialogs::messageBox(QStringLiteral("确定将选择的头像作为当前头像吗?"), QStringLiteral("消息"),
                                      Dialogs::OkCancel | Dialogs::IconQuestion) != Dialogs::IdOk)
        return;
    TTaskType t;
    t.Kind = 1;
    t.Cmd = ZkCmd::SetHeadFromPhoto;
    t.Size = 100;
    t.UserID = int(LoginAccountNo);
    t.Panel = TPPanel1;
    t.PicID = Panel->ID;
    PicTasks().Add(TTask::NewKey(), t);
    Login->Session->SendQueuedTask();
}

void TZkMainForm::TPPanel1Click()
{
    const qint64 own = LoginAccountNo;
    if (TMyForm *open = FindFormOf(QStringLiteral("TJIETouXiangForm"), own, 0)) {
        if (open->isMinimized())
            open->showNormal();
        open->raise();
        open->activateWindow();
        return;
    }
    if (!AvatarEditorMaker())
        return;
    TMyForm *form = AvatarEditorMaker()(own, 0);
    TAvatarEditor *editor = AvatarEditorOf(form);
    if (!editor)
        return;
    editor->OnOK = [this](QObject *e) { OnAvatarEdited(e); };
    editor->OnPickOld = [this](TTPPanel *p) { OnUseOldAvatar(p); };
    QImage now;
    if (GetHeadProc && GetHeadProc(now, 0, 40, own))
        editor->NowPanel()->SetIconBmp(now);
    for (int slot = 1; slot <= 4; ++slot) {
        TTaskType t;
        t.Kind = 2;
        t.Cmd = ZkCmd::GetHead;
        t.Slot = quint8(slot);
        t.Panel = editor->OldPanel(slot);
        t.Size = 40;
        t.UserID = int(own);
        PicTasks().Add(TTask::NewKey(), t);
    }
    Login->Session->SendQueuedTask();
    form->show();
}

void TZkMainForm::OnAvatarEdited(QObject *Editor)
{
    TAvatarEditor *e = AvatarEditorOf(qobject_cast<QWidget *>(Editor));
    if (!e)
        return;
    const QImage p = e->Result();
    if (p.isNull())
        return;
    Login->Session->SendOwnHead(p);
    QByteArray png;
    QBuffer buf(&png);
    buf.open(QIODevice::WriteOnly);
    p.save(&buf, "PNG");
    Login->Db.SaveHeadToDb(png, LoginAccountNo, TLocalDb::KindFriend);
    Login->Db.SaveHeadToDb(png, LoginAccountNo, TLocalDb::KindAccount);
    TPPanel1->SetIconBmp(p.scaled(60, 60, Qt::IgnoreAspectRatio, Qt::SmoothTransformation));
    if (TZkQQUser *own = FindUserRow(int(LoginAccountNo), 0))
        own->SetMainHead(p.scaled(40, 40, Qt::IgnoreAspectRatio, Qt::SmoothTransformation));
}

QList<QIcon> PutTrayHeadIcon(QList<QIcon> Icons, QSize Size, const QImage &Head, int Index)
{
    // Black behind the head: the picture fills the icon, nothing of it is transparent.
    QImage img(Size, QImage::Format_ARGB32);
    img.fill(Qt::black);
    if (!Head.isNull()) {
        QPainter p(&img);
        p.drawImage(QRect(QPoint(0, 0), Size), Head);
    }
    const QIcon icon(QPixmap::fromImage(img));
    if (Index >= Icons.size())
        Icons << icon;
    else
        Icons[Index] = icon;
    return Icons;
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
    // A connection the re-login timer made while offline is up but not logged in: log in on it.
    if (Login->Session->Connected())
        Login->Session->SendLogin();
    else
        Login->Session->OpenSession();
}

void TZkMainForm::N15Click()
{
    if (!Login->Session->Connected())
        return;
    // Offline until the user goes online again: no reconnect in the meantime.
    Login->Session->Kicked = true;
    Login->Session->TimerReLogin->stop();
    Login->Session->ClientSocket1->abort();
    OnUserOnLine(0);
    Login->Session->MainReady = false;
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
