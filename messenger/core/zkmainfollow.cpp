// Following and unfollowing people from the main window's rows (the friend list is loaded again
// after a change the server took), and asking to join a group.
#include "dialogs.h"
#include "gbk.h"
#include "pubfunutil.h"
#include "qornode.h"
#include "sqlquote.h"
#include "zkconst.h"
#include "zkmainunit.h"
#include "zknetconst.h"
#include "zkpubfun.h"
#include "zkqqgroup.h"
#include "zksession.h"
#include "zkweb.h"

#include <QLabel>
#include <QPushButton>
#include <QStackedWidget>

// Sends a follow, an unfollow or a join request for the clicked row and shows the outcome as a
// tip. A follow change that the server took is announced through SendMsgNoticeProc, and
// RefreshFollows then rebuilds the lists, the presence and the counts. That reload can delete the
// clicked row, so the handlers copy what they need from it first. A server answer becomes a text
// by its number, and one without a text gives an empty string.
QString FollowResultText(bool Failed, const QString &Result)
{
    if (Failed)
        return QStringLiteral("关注失败!");
    static const char *const texts[] = {"关注成功!", "已将对方拉黑,关注失败!", "已被对方拉黑,关注失败!",
                                        "曾经关注过对方!!", "对方已自动关注了您,你们已成为好友!"};
    bool ok = false;
    const int v = Result.trimmed().toInt(&ok);
    // "3" picks the fourth text; "7", "abc" and an empty answer give an empty string.
    return ok && v >= 0 && v <= 4 ? QString::fromUtf8(texts[v]) : QString();
}

void TZkMainForm::RefreshFollows()
{
    // The follows, the fans and the visitors that are shown, each from its first page again.
    for (const int list : {0, 1, 6})
        if (SearchLists[list]) {
            SearchStates[list].Page = 1;
            SearchStates[list].NoMore = false;
            FillSearchList(list);
        }
    // LoadMembers adds rows but removes none, so the groups are emptied first; otherwise someone
    // just unfollowed would stay. The online states come after it because they are applied to the
    // new rows.
    ClearFriendGroupsButSelf();
    LoadMembers(0);
    ReloadOnLines();
    LoadCounts();
}

void TZkMainForm::LoadCounts()
{
    const std::unique_ptr<TQORNode> n = WebGetRecToNode(
        // The own row (the user among the own friends) is not counted, with or without it.
        QStringLiteral(
            "SELECT (SELECT COUNT(*) FROM ZkFrnds WHERE UseID=%1 AND FrdID<>%1) GZ,(SELECT COUNT(*) "
            "FROM ZkFrnds WHERE FrdID=%1 AND UseID<>%1) FS,(SELECT SUM(FWCS) FROM ZkFangKe WHERE UseID=%1) FK")
            .arg(Sql::num(LoginAccountNo)));
    // Without an answer the old counts stay on show.
    if (!n)
        return;
    // SUM over no rows is NULL in SQL; a value that isn't a number becomes 0 through toInt.
    ShowCounts(MakeFollowCounts(n->GetValue(QStringLiteral("GZ")).trimmed().toInt(),
                                n->GetValue(QStringLiteral("FS")).trimmed().toInt(),
                                n->GetValue(QStringLiteral("FK")).trimmed().toInt()));
}

void TZkMainForm::ShowCounts(const TFollowCounts &Counts)
{
    FollowCount = Counts.GZ;
    FanCount = Counts.FS;
    VisitCount = Counts.FK;
    LabelGZS->setText(QString::number(FollowCount));
    LabelFSS->setText(QString::number(FanCount));
    LabelFKS->setText(QString::number(VisitCount));
    // Comes last, so the layout sees the new texts.
    LayoutCounts();
}

void TZkMainForm::CountLabelClick(QLabel *Label)
{
    int tab = 1;
    if (Label == LabelFS || Label == LabelFSS)
        tab = 2;
    else if (Label == LabelFK)
        tab = 5;
    // Checking the button emits no clicked signal, so the page is switched by hand before its tab
    // is chosen.
    TabButtons[0]->setChecked(true);
    Notebook1->setCurrentIndex(2);
    ShowPeopleTab(tab);
}

// Returns the text of the tip, which is empty for an answer that FollowResultText doesn't know.
QString TZkMainForm::FollowRowClick(TZkQQUser *Row)
{
    const int uid = Row->UID();
    QWidget *at = Row->Group();
    TCrcDec dec;
    WebGetFieldValue(QStringLiteral("EXEC dbo.GuanZhuPeople %1,%2").arg(Sql::num(LoginAccountNo), Sql::num(uid)), true,
                     dec);
    const QString result = Gbk::decode(dec.Text).trimmed();
    const QString text = FollowResultText(dec.Flag != 0, result);
    // 0, 3 and 4 mean that the follow now exists, so the lists are reloaded; 1 and 2 are refusals
    // because of a block and change nothing.
    if (dec.Flag == 0 &&
        (result == QLatin1String("0") || result == QLatin1String("3") || result == QLatin1String("4"))) {
        if (SendMsgNoticeProc)
            SendMsgNoticeProc(uid, XXLB_GuanZhu);
        // The row may go with the reload: the tip is shown at its group.
        RefreshFollows();
    }
    ShowControlTip(at, text, QStringLiteral("消息"));
    return text;
}

// Returns false when the user cancels or the delete fails; in both cases no notice is sent and
// nothing is reloaded.
bool TZkMainForm::UnfollowRowClick(TZkQQUser *Row)
{
    if (Dialogs::messageBox(QStringLiteral("确定取消关注吗?"), QStringLiteral("消息"),
                            Dialogs::OkCancel | Dialogs::IconQuestion, this) != Dialogs::IdOk)
        return false;
    const int uid = Row->UID();
    // Deletes just the own direction: if the other one follows back, that row stays and he remains
    // a fan.
    if (!WebRunSql(
            QStringLiteral("DELETE ZkFrnds WHERE UseID=%1 AND FrdID=%2").arg(Sql::num(LoginAccountNo), Sql::num(uid)),
            true))
        return false;
    if (SendMsgNoticeProc)
        SendMsgNoticeProc(uid, XXLB_GuanZhu);
    RefreshFollows();
    return true;
}

bool TZkMainForm::AskJoinGroupClick(TZkQQUser *Row)
{
    const int qun = Row->UID();
    // One request per group: a second click sends nothing.
    if (JoinAsked.contains(qun))
        return false;
    TCrcDec dec;
    WebCallParams(QStringLiteral("UseID=%1\aMyNC=%2\aQunID=%3\aQunMC=%4\a")
                      .arg(LoginAccountNo)
                      .arg(ZkNetConst::MyNickName)
                      .arg(qun)
                      .arg(Row->ANC()),
                  QStringLiteral("ReqAddOneQun"), dec);
    if (dec.Flag != 0) {
        ShowControlTip(Row->Group(), Gbk::decode(dec.Text), QStringLiteral("消息"));
        return false;
    }
    // On success the answer is a list of user ids, each of whom is notified: "12,15," notifies 12
    // and 15, the empty last part being skipped.
    for (const QString &id : Gbk::decode(dec.Text).split(u',', Qt::SkipEmptyParts))
        if (SendMsgNoticeProc)
            SendMsgNoticeProc(id.trimmed().toInt(), XXLB_GeRen);
    // Remembered only after a success, so a refused request can be tried again.
    JoinAsked.insert(qun);
    ShowControlTip(Row->Group(), QStringLiteral("已成功提交了加入群的申请,请等待群管理员的同意!"),
                   QStringLiteral("消息"));
    return true;
}
