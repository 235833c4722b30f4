/*
 * Runs the chat window of a sub-group: in the requests built here AID names the sub-group and
 * GroupID its parent group. The constructor lays out the right-hand pages; the first show loads
 * the member list and starts an online poll. Poll replies come back to ApplyOnline, which looks up
 * and adds the users that ApplyOnlineStates hands back. Closing the window stops the poll, while
 * DropMembers empties the list but keeps its widget and the poll.
 */
#include "talkziqununit.h"

#include "msgsboxunit.h"
#include "sendrecvframe.h"
#include "sqlquote.h"
#include "talkmembers.h"
#include "zkconst.h"
#include "zknetconst.h"
#include "zkqqgroup.h"
#include "zksession.h"
#include "zkweb.h"

#include <QCloseEvent>
#include <QLabel>
#include <QMenu>
#include <QPushButton>
#include <QScrollArea>
#include <QVBoxLayout>

TTalkZiQunForm::TTalkZiQunForm(QWidget *parent) : TTalkBaseForm(2, parent)
{
    setObjectName(QStringLiteral("TalkZiQunForm"));
    InitHistory();
    bsSkinSpeedButton9->hide();
    bsSkinSpeedButton2->setToolTip(QStringLiteral("群发文件"));
    auto *members = new QWidget;
    members->setObjectName(QStringLiteral("PageA"));
    PanelQHD = new QLabel(QStringLiteral("    群成员[0]"), members);
    PanelQHD->setObjectName(QStringLiteral("PanelQHD"));
    ScrollBoxQCY = new QScrollArea(members);
    ScrollBoxQCY->setObjectName(QStringLiteral("ScrollBoxQCY"));
    ScrollBoxQCY->setWidgetResizable(true);
    auto *ml = new QVBoxLayout(members);
    ml->setContentsMargins(0, 0, 0, 0);
    ml->addWidget(PanelQHD);
    ml->addWidget(ScrollBoxQCY, 1);
    HomeIndex = AddRightPage(members, QStringLiteral("成员"), false, true);
    HistoryIndex = AddRightPage(History, QStringLiteral("消息"), true, false);
    FileIndex = AddRightPage(ScrollBox1, QStringLiteral("传送"), true, false);
    PanelCDXX->hide();
}

TMSGText TTalkZiQunForm::TypedItem(const QString &Html) const
{
    return {XXLB_ZiQun, 6, Html};
}

QString TTalkZiQunForm::LookParams() const
{
    return QStringLiteral("UseID=%1\aFrdID=%2\aHYorQunLB=2\aSunID=%3").arg(LoginAccountNo).arg(GroupID).arg(AID);
}

THistoryRequests TTalkZiQunForm::HistoryRequests() const
{
    THistoryRequests r;
    // The lambdas hold a pointer to the window and read AID and GroupID when they are called, so
    // they follow a later change of the ids but must not be called once the window is gone.
    const TTalkZiQunForm *self = this;
    r.CountParams = [self](const QString &find) {
        return QStringLiteral("CKID=%1\aFYID=%2\aFinds=%3\aXXLB=2\aLogID=%4")
            .arg(self->AID)
            .arg(self->GroupID)
            .arg(find)
            .arg(LoginAccountNo);
    };
    r.PageParams = [self](const QString &find, int page, int len) {
        // arg() fills the lowest-numbered marker left, not the next one in the text: the account
        // goes to %5 at the end and len to %6 before it, so the calls must keep the order of the
        // numbers.
        return QStringLiteral("CKID=%1\aFYID=%2\aFinds=%3\aiPage=%4\aPageLen=%6\aXXLB=2\aLogID=%5")
            .arg(self->AID)
            .arg(self->GroupID)
            .arg(find)
            .arg(page)
            .arg(LoginAccountNo)
            .arg(len);
    };
    r.DeleteParams = [self](const QString &b, const QString &e) {
        return QStringLiteral("BGDate=%1\aEDDate=%2\aXXLB=2\aDFID=%3\aUseID=%4\aZQID=%5")
            .arg(b, e)
            .arg(self->AID)
            .arg(LoginAccountNo)
            .arg(self->GroupID);
    };
    r.OwnId = LoginAccount;
    return r;
}

void TTalkZiQunForm::showEvent(QShowEvent *e)
{
    // Read before the base handler runs, so that a change it makes to the flag can't hide the
    // first show.
    const bool first = !m_placed;
    TTalkBaseForm::showEvent(e);
    if (first)
        LoadMembers();
}

void TTalkZiQunForm::closeEvent(QCloseEvent *e)
{
    // Poll stays null until LoadMembers has run, so a window closed before its first show has
    // nothing to stop.
    if (Poll)
        Poll->Stop();
    TTalkBaseForm::closeEvent(e);
}

void TTalkZiQunForm::OnGroupFileOffer(const QString &Msg, qint64 MsgId)
{
    TFileOffer offer;
    // A message that doesn't parse as an offer adds no transfer frame.
    if (ParseFileOffer(Msg, offer))
        AddTransferFrame(offer.FN, tmRecvOffline, MsgId, offer.Size, 0);
}

// Builds the list and the poll on the first call; later calls reuse them and just refill and poll
// again.
void TTalkZiQunForm::LoadMembers()
{
    if (!MemberList) {
        auto *holder = new QWidget;
        auto *lay = new QVBoxLayout(holder);
        lay->setContentsMargins(0, 0, 0, 0);
        MemberList = new TZkQQGroup(holder, true, false);
        MemberList->setObjectName(QStringLiteral("MemberList"));
        MemberList->SetGroupName(QStringLiteral("子群成员"));
        MemberList->UserOpenTalk = [this](TZkQQUser *row) { OpenMemberChat(row); };
        MemberList->ID = 0;
        MemberList->XXLB = 2;
        MemberList->SendString = [this](const QString &t) { PanelQHD->setText(QStringLiteral("    ") + t); };
        MemberList->SetIsHide(true);
        lay->addWidget(MemberList);
        lay->addStretch(1);
        ScrollBoxQCY->setWidget(holder);
        // The poll is handed AID here and nowhere else, so AID has to be set before the first
        // load. The connection comes before Tick below, so that the first reply is not missed.
        Poll = new TOnlinePoll(AID, 2, this);
        connect(Poll, &TOnlinePoll::Reply, this, &TTalkZiQunForm::ApplyOnline);
    }
    FillMembers(MemberList, QStringLiteral("UID=%1").arg(AID), QStringLiteral("GetZiQunCY"), int(LoginAccountNo),
                nullptr);
    MemberList->UpdateCaption();
    Poll->Tick();
    Poll->Start();
}

void TTalkZiQunForm::ApplyOnline(const QString &Reply)
{
    if (!MemberList)
        return;
    // One web lookup is made per pair handed back, with the name taken from the parent group's
    // records: BZName, or NC where that is null.
    for (const auto &[uid, online] : ApplyOnlineStates(MemberList, Reply, int(LoginAccountNo))) {
        std::unique_ptr<TQORNode> n = WebGetRecToNode(
            QStringLiteral("SELECT ISNULL(BZName,NC) BZName,BZ FROM ZkCrods A INNER JOIN ZkUsers B ON A.UseID=B.ID "
                           "WHERE CrdID=%1 AND UseID=%2")
                .arg(Sql::num(GroupID), Sql::num(qint64(uid))));
        // A failed lookup skips this user; the rest of the reply is still applied.
        if (!n || n->Error)
            continue;
        const TAddUserResult r = MemberList->AddUserEx(uid, n->GetValue(QStringLiteral("BZName")), QString(),
                                                       n->GetValue(QStringLiteral("BZ")), 0, 5);
        if (r.Row)
            r.Row->SetDownLine(!online);
    }
}

void TTalkZiQunForm::OpenMemberChat(TZkQQUser *Row)
{
    // A click on one's own row opens nothing.
    if (!Row || Row->UID() == int(LoginAccountNo))
        return;
    const TFindFormResult r = OpenTalkForm(Row->UID(), 0);
    if (r.Status != 1 || !r.Form)
        return;
    if (TTalkWindow *t = TalkOf(r.Form)) {
        t->OwnName = ZkNetConst::MyNickName;
        t->SetPeerName(Row->ANC());
        r.Form->show();
        t->SetPeerOnline(!Row->DownLine());
    }
}

void TTalkZiQunForm::OnTransferEvent(int Number, int Code, const QString &Name, qint64 Size, const QString &SavedPath)
{
    TTalkBaseForm::OnTransferEvent(Number, Code, Name, Size, SavedPath);
}

void TTalkZiQunForm::DropMembers()
{
    if (MemberList)
        MemberList->ClearUsers();
    // Set after ClearUsers, so the zero stands whatever caption the list sends through SendString
    // while it empties.
    PanelQHD->setText(QStringLiteral("    群成员[0]"));
}
