// The main window's group and contact actions against the stand-ins: adding, renaming and
// deleting friend groups, moving a friend between them, and remark names with quotes.
#include "dialogs.h"
#include "mainfixture.h"
#include "testmain.h"
#include "zkdialogs.h"
#include "zkqqgroup.h"

#include "inifile.h"
#include "pubfunutil.h"
#include "zkconst.h"

#include <QAction>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QSqlDatabase>
#include <QSqlQuery>

namespace {
// Answers the next input box of that caption with text.
void typeInto(DialogScript &script, const QString &caption, const QString &text)
{
    // The handler runs later, while the box is open, so the text is captured by value. The cast is
    // unchecked: the caption given must belong to a Zk::TInputForm. The button is clicked before
    // result() is read, because the click is what sets the answer handed back to the script.
    script.expectForm(caption, [text](QDialog *d) {
        auto *box = static_cast<Zk::TInputForm *>(d);
        box->Edit1->setText(text);
        box->BitBtn1->click();
        return box->result();
    });
}
} // namespace

class TestZkMainActions : public QObject
{
    Q_OBJECT
private slots:
    void addRenameGroup();
    void moveFriendAndDeleteGroup();
    void remarkName();
    void followAndUnfollow();
    void menuRules();
    void joinRequestOnce();
    void signature();
    void signatureWithoutTheOwnRow();
};

// Follows one group from creation through renaming to deletion, and after each step compares the
// places that must agree: the registry, the ZkGroup table and the item in the move menu.
void TestZkMainActions::addRenameGroup()
{
    MainFixture f;
    QVERIFY(f.started);
    QVERIFY(f.startA());
    typeInto(f.script, QStringLiteral("添加新的分组"), QStringLiteral("供应商"));
    TZkQQGroup *g = f.main->AddGroupClick(0);
    QVERIFY(g);
    // Found by name, the registry must give the very object AddGroupClick returned, not a second
    // group of the same name.
    QCOMPARE(FriendGroups().Find(QStringLiteral("供应商")), g);
    QCOMPARE(f.value(QStringLiteral("SELECT GName FROM ZkGroup WHERE ID=?1 AND UID=20001"), {g->ID}).toString(),
             QStringLiteral("供应商"));
    QAction *item = f.main->FindMoveMenuItem(0, g->ID);
    QVERIFY(item);
    QCOMPARE(item->text(), QStringLiteral("供应商"));
    QCOMPARE(item->objectName(), QStringLiteral("GR%1").arg(g->ID));

    // Twice: refused on the screen, nothing sent.
    const int sent = int(f.trace(QStringLiteral("AddGrup")).size());
    // Two boxes are scripted in the order they come: the input box, then the refusal. The
    // unchanged AddGrup count below shows that the name was turned down before a request went out.
    typeInto(f.script, QStringLiteral("添加新的分组"), QStringLiteral("供应商"));
    f.script.expect(QStringLiteral("相同名称的分组已经存在,不能重复添加!"), Dialogs::IdOk);
    QVERIFY(!f.main->AddGroupClick(0));
    QCOMPARE(int(f.trace(QStringLiteral("AddGrup")).size()), sent);

    // A name with a quote reaches the table verbatim; registry and move item follow it.
    typeInto(f.script, QStringLiteral("重命名分组"), QStringLiteral("供应商'A"));
    // The quote would end a string literal early if the name were pasted into an SQL statement, so
    // this rename also covers how the name is passed on.
    QVERIFY(f.main->RenameGroupClick(g, 0));
    QCOMPARE(f.value(QStringLiteral("SELECT GName FROM ZkGroup WHERE ID=?1"), {g->ID}).toString(),
             QStringLiteral("供应商'A"));
    QCOMPARE(FriendGroups().Find(QStringLiteral("供应商'A")), g);
    QVERIFY(!FriendGroups().Find(QStringLiteral("供应商")));
    // This is the action fetched before the rename, so the rename has to change the existing menu
    // item rather than put a new one in its place.
    QCOMPARE(item->text(), QStringLiteral("供应商'A"));
    QCOMPARE(g->GroupName(), QStringLiteral("供应商'A"));

    // An empty group goes after the question.
    f.script.expect(QStringLiteral("确定要删除组【供应商'A】吗?"), Dialogs::IdOk);
    // The ID is copied first because g must not be used once the group has been deleted.
    const qint64 id = g->ID;
    QVERIFY(f.main->DeleteGroupClick(g, 0));
    QVERIFY(!FindFriendGroupByID(false, id));
    QVERIFY(!f.main->FindMoveMenuItem(0, id));
    // A null value here means the query found no row.
    QVERIFY(f.value(QStringLiteral("SELECT ID FROM ZkGroup WHERE ID=?1"), {id}).isNull());
    QVERIFY(f.script.allUsed());
}

// Moves friend 20002 from group 501 to 502, first cancelled and then confirmed, then tries a
// target that user 20001 does not own, and last tries to delete a group that still has a friend in
// it.
void TestZkMainActions::moveFriendAndDeleteGroup()
{
    MainFixture f;
    QVERIFY(f.started);
    QVERIFY(f.startA());
    TZkQQGroup *friends = FindFriendGroupByID(false, 501);
    TZkQQUser *b = friends->FindUser(20002, friends->XXLB);
    QVERIFY(b);
    // The state is set by hand so that the row in the new group has something definite to match:
    // the move must carry over both this flag and the head picture.
    b->SetDownLine(false);
    const QImage head = b->MainHead();
    QAction *item = nullptr;
    for (QAction *a : f.main->MoveMenu(0)->actions())
        if (a->text() == QStringLiteral("同事"))
            item = a;
    QVERIFY(item);

    // Cancelled: nothing moves.
    f.script.expect(QStringLiteral("确定要将联系人【小李】从【朋友】组移动到【同事】组吗?"), Dialogs::IdCancel);
    QVERIFY(!f.main->MoveRowTo(b, 0, item));
    QVERIFY(friends->FindUser(20002, friends->XXLB));

    f.script.expect(QStringLiteral("确定要将联系人【小李】从【朋友】组移动到【同事】组吗?"), Dialogs::IdOk);
    QVERIFY(f.main->MoveRowTo(b, 0, item));
    TZkQQGroup *work = FindFriendGroupByID(false, 502);
    // The row is looked up afresh in the target group; b belonged to the old group, which no
    // longer lists the friend.
    TZkQQUser *moved = work->FindUser(20002, work->XXLB);
    QVERIFY(moved);
    QVERIFY(!friends->FindUser(20002, friends->XXLB));
    QCOMPARE(moved->MainHead(), head);
    QVERIFY(!moved->DownLine());
    QCOMPARE(f.value(QStringLiteral("SELECT GrpID FROM ZkFrnds WHERE UseID=20001 AND FrdID=20002")).toLongLong(), 502);

    // A group of somebody else's is refused by the server: the row stays.
    f.sql(QStringLiteral("INSERT INTO ZkGroup(ID,UID,GName,XH,LB) VALUES(777,20002,'别人的',1,0)"));
    // ZkGroup gives 777 to user 20002. Building the group and its menu item by hand lets the
    // window offer a move that the tables do not allow for 20001.
    TZkQQGroup *foreign = GetFriendGroup(QStringLiteral("别人的"), f.main->ScrollBox1->widget(), nullptr, true, true);
    foreign->ID = 777;
    QAction *bad = f.main->AddMoveMenuItem(f.main->MoveMenu(0), QStringLiteral("777"), 0, QStringLiteral("别人的"));
    f.script.expect(QStringLiteral("【别人的】"), Dialogs::IdOk);
    QVERIFY(!f.main->MoveRowTo(moved, 0, bad));
    QVERIFY(work->FindUser(20002, work->XXLB));

    f.script.expect(QStringLiteral("当前组不为空,请首先移去组中好友,然后再进行删除!"), Dialogs::IdOk);
    // The refused move left 20002 in this group, so it is not empty and the deletion must stop
    // with the message, leaving 502 registered.
    QVERIFY(!f.main->DeleteGroupClick(work, 0));
    QVERIFY(FindFriendGroupByID(false, 502));
    QVERIFY(f.script.allUsed());
}

// A remark name is kept in three places, all checked after the change: the row on the screen,
// BZName in the server's ZkFrnds and MC in the local Frend20001.
void TestZkMainActions::remarkName()
{
    MainFixture f;
    QVERIFY(f.started);
    QVERIFY(f.startA());
    TZkQQGroup *friends = FindFriendGroupByID(false, 501);
    TZkQQUser *b = friends->FindUser(20002, friends->XXLB);
    QVERIFY(b);
    QSqlQuery seed(QSqlDatabase::database(f.login->Db.ConnectionName()));
    // The local table needs a row for 20002 for the new name to show up in; OR IGNORE leaves one
    // that is already there untouched.
    seed.exec(QStringLiteral("INSERT OR IGNORE INTO Frend20001(UID,MC) VALUES(20002,'小李')"));

    typeInto(f.script, QStringLiteral("修改备注名"), QStringLiteral("李'总"));
    QVERIFY(f.main->RemarkRowClick(b, 0));
    QCOMPARE(b->ANC(), QStringLiteral("李'总"));
    QCOMPARE(f.value(QStringLiteral("SELECT BZName FROM ZkFrnds WHERE UseID=20001 AND FrdID=20002")).toString(),
             QStringLiteral("李'总"));
    QSqlQuery q(QSqlDatabase::database(f.login->Db.ConnectionName()));
    QVERIFY(q.exec(QStringLiteral("SELECT MC FROM Frend20001 WHERE UID=20002")) && q.next());
    QCOMPARE(q.value(0).toString(), QStringLiteral("李'总"));

    // A row the server does not know: the screen keeps the old name and shows the reply.
    TZkQQGroup *work = FindFriendGroupByID(false, 502);
    // The row is added on the screen only, with no ZkFrnds entry for 20001 and 20003, so the
    // rename has nothing to change on the server.
    work->AddUser(20003, QStringLiteral("小张"), QString(), QString(), 0, 5);
    TZkQQUser *c = work->FindUser(20003, work->XXLB);
    typeInto(f.script, QStringLiteral("修改备注名"), QStringLiteral("张总"));
    f.script.expect(QStringLiteral("错误"), Dialogs::IdOk);
    QVERIFY(!f.main->RemarkRowClick(c, 0));
    QCOMPARE(c->ANC(), QStringLiteral("小张"));
    QVERIFY(f.script.allUsed());
}

void TestZkMainActions::followAndUnfollow()
{
    // These four need no window. An empty text, as for the unlisted reply "7", means there is no
    // failure to report.
    QCOMPARE(FollowResultText(true, QString()), QStringLiteral("关注失败!"));
    QCOMPARE(FollowResultText(false, QStringLiteral("1")), QStringLiteral("已将对方拉黑,关注失败!"));
    QCOMPARE(FollowResultText(false, QStringLiteral("2")), QStringLiteral("已被对方拉黑,关注失败!"));
    QCOMPARE(FollowResultText(false, QStringLiteral("7")), QString());

    MainFixture f;
    QVERIFY(f.started);
    f.sql(QStringLiteral("UPDATE ZkUsers SET GZJCHY='1' WHERE ID=20003"));
    QVERIFY(f.startA());
    QStringList tips;
    // The observer collects the tips, so the test can compare what the user is shown with what
    // FollowRowClick returns.
    SetTipObserver([&tips](const QString &text, const QString &) { tips << text; });
    TZkQQGroup *work = FindFriendGroupByID(false, 502);
    work->AddUser(20003, QStringLiteral("小张"), QString(), QString(), 0, 5);
    QCOMPARE(f.main->FollowRowClick(work->FindUser(20003, work->XXLB)),
             QStringLiteral("对方已自动关注了您,你们已成为好友!"));
    QCOMPARE(tips, QStringList{QStringLiteral("对方已自动关注了您,你们已成为好友!")});
    // Reloaded: C is now a friend in the default group, the row added by hand is gone.
    TZkQQGroup *friends = FindFriendGroupByID(false, 501);
    // The reload rebuilt the rows, so the friend is looked up again instead of using a pointer
    // from before the follow.
    TZkQQUser *c = friends->FindUser(20003, friends->XXLB);
    QVERIFY(c);
    QVERIFY(!work->FindUser(20003, work->XXLB));
    QCOMPARE(f.main->FollowRowClick(c), QStringLiteral("曾经关注过对方!!"));
    // Following a second time must not add a second row: the count stays at 1.
    QCOMPARE(f.value(QStringLiteral("SELECT COUNT(*) FROM ZkGuanZhu WHERE UseID=20001 AND GZID=20003")).toInt(), 1);

    f.script.expect(QStringLiteral("确定取消关注吗?"), Dialogs::IdOk);
    c = friends->FindUser(20003, friends->XXLB);
    QVERIFY(f.main->UnfollowRowClick(c));
    QVERIFY(!friends->FindUser(20003, friends->XXLB));
    QVERIFY(f.value(QStringLiteral("SELECT 1 FROM ZkFrnds WHERE UseID=20001 AND FrdID=20003")).isNull());
    // The observer writes into the local list tips, so it is removed before that list goes out of
    // scope.
    SetTipObserver(nullptr);
    QVERIFY(f.script.allUsed());
}

// No menu is opened here: the test sets PopupRow and emits aboutToShow itself, which runs the
// rules that show, hide or enable the items for that row.
void TestZkMainActions::menuRules()
{
    MainFixture f;
    QVERIFY(f.started);
    QVERIFY(f.startA());
    auto act = [](QMenu *m, const char *name) { return m->findChild<QAction *>(QLatin1String(name)); };
    TZkQQGroup *friends = FindFriendGroupByID(false, 501);
    QMenu *rows = friends->UserMenu;
    QVERIFY(rows);
    QMenu *move = f.main->MoveMenu(0);
    auto moveItem = [move](const QString &name) {
        for (QAction *a : move->actions())
            if (a->text() == name)
                return a;
        // The cast gives both return statements the type QAction *, which the lambda's deduced
        // return type requires.
        return static_cast<QAction *>(nullptr);
    };
    QVERIFY(moveItem(QStringLiteral("朋友")) && moveItem(QStringLiteral("同事")));
    QVERIFY(!moveItem(QStringLiteral("Quelbo客服")));

    friends->PopupRow = friends->FindUser(20002, friends->XXLB);
    emit rows->aboutToShow();
    QVERIFY(act(rows, "DelFrend")->isVisible() && act(rows, "DelFrend")->isEnabled());
    // 20002 is already in 朋友, so that target is disabled while 同事 stays available.
    QVERIFY(!moveItem(QStringLiteral("朋友"))->isEnabled());
    QVERIFY(moveItem(QStringLiteral("同事"))->isEnabled());
    // Preparing the menu also records the row that a later choice in the move menu will act on.
    QCOMPARE(f.main->MoveFrendRow, friends->PopupRow);
    // The own row: no unfollow, move, remark or message.
    friends->PopupRow = friends->FindUser(20001, friends->XXLB);
    emit rows->aboutToShow();
    QVERIFY(!act(rows, "DelFrend")->isVisible());
    QVERIFY(!act(rows, "N18")->isVisible());
    QVERIFY(!act(rows, "MenuSendMsg")->isVisible());

    // Small rows for every friend group, kept in the settings; the categories keep theirs.
    auto anyAct = [](QObject *o, const char *name) { return o->findChild<QAction *>(QLatin1String(name)); };
    anyAct(friends, "SmallHeadPic")->trigger();
    for (TZkQQGroup *g : FriendGroups().Groups())
        QVERIFY(!g->BigIcons());
    QVERIFY(FindQunGroupByID(false, 601)->BigIcons());
    // The default passed is true, so false can only come from a value that was really written to
    // the settings.
    QVERIFY(!TIniFile(ZkNetConst::SettingsPath()).ReadBool(QStringLiteral("20001"), QStringLiteral("头像大小"), true));
    anyAct(friends, "BigHeadPic")->trigger();
    // The choice was made in group 501 but is checked on 502, which shows that it reaches the
    // other friend groups too.
    QVERIFY(FindFriendGroupByID(false, 502)->BigIcons());

    // The default group cannot be deleted; another can.
    QMenu *t1 = nullptr, *t2 = nullptr;
    for (QMenu *m : friends->findChildren<QMenu *>(QStringLiteral("PopupMenuHYGroup")))
        t1 = m;
    TZkQQGroup *work = FindFriendGroupByID(false, 502);
    for (QMenu *m : work->findChildren<QMenu *>(QStringLiteral("PopupMenuHYGroup")))
        t2 = m;
    QVERIFY(t1 && t2);
    emit t1->aboutToShow();
    QVERIFY(!act(t1, "DelGroup")->isEnabled());
    emit t2->aboutToShow();
    QVERIFY(act(t2, "DelGroup")->isEnabled());
    // "删除当前分组" of the empty group removes it once the menu is done.
    f.script.expect(QStringLiteral("确定要删除组【同事】吗?"), Dialogs::IdOk);
    act(t2, "DelGroup")->trigger();
    // The deletion does not happen inside trigger(), so events are run until 502 has left the
    // registry. After this, work and t2 must not be used.
    QVERIFY(MainFixture::pump([] { return !FindFriendGroupByID(false, 502); }));
    QVERIFY(!moveItem(QStringLiteral("同事")));
    QVERIFY(f.script.allUsed());
}

// Asks to join a group that 20001 is not in, and checks who receives the request, that a repeat is
// not sent, and that a failed request is not remembered.
void TestZkMainActions::joinRequestOnce()
{
    MainFixture f;
    QVERIFY(f.started);
    f.sql(QStringLiteral("INSERT INTO ZkCrowd(ID,CName,BZ,QunLB,QunGM,CJID) VALUES(40001,'供货群','',0,100,20002)"));
    // The group has two people to ask: 20002 as its CJID and 20003 through IsGLY=1. The query
    // further down expects one message for each, "20002,20003"; its inner ORDER BY keeps that
    // order steady.
    f.sql(QStringLiteral("INSERT INTO ZkCrods(CrdID,UseID,GrpID,QunMC,IsGLY) VALUES(40001,20003,0,'',1)"));
    QVERIFY(f.startA());
    QStringList tips;
    SetTipObserver([&tips](const QString &text, const QString &) { tips << text; });
    TZkQQGroup *mine = FindQunGroupByID(false, 601);
    mine->AddUser(40001, QStringLiteral("供货群"), QString(), QString(), 0, 5);
    TZkQQUser *row = mine->FindUser(40001, mine->XXLB);
    QVERIFY(row);
    QVERIFY(f.main->AskJoinGroupClick(row));
    QCOMPARE(tips, QStringList{QStringLiteral("已成功提交了加入群的申请,请等待群管理员的同意!")});
    QCOMPARE(f.value(QStringLiteral("SELECT GROUP_CONCAT(CKID) FROM (SELECT CKID FROM MSGTable WHERE XXLB=0 AND "
                                    "CKLB=3 AND FYID=20001 AND ZQID=40001 ORDER BY CKID)"))
                 .toString(),
             QStringLiteral("20002,20003"));
    // Once per group.
    QVERIFY(!f.main->AskJoinGroupClick(row));
    // Still one ReqAddOneQun in the trace, so the second click was stopped before anything was
    // sent.
    QCOMPARE(f.trace(QStringLiteral("ReqAddOneQun")).size(), 1);
    // A group that is gone: the reply as the tip, and a later try is still allowed.
    mine->AddUser(49999, QStringLiteral("没了"), QString(), QString(), 0, 5);
    QVERIFY(!f.main->AskJoinGroupClick(mine->FindUser(49999, mine->XXLB)));
    QCOMPARE(tips.size(), 2);
    // Only a request that went through is entered in JoinAsked; an entry for 49999 would block the
    // later try.
    QVERIFY(!f.main->JoinAsked.contains(49999));
    SetTipObserver(nullptr);
}

void TestZkMainActions::signature()
{
    MainFixture f;
    QVERIFY(f.started);
    QVERIFY(f.startA());
    QCOMPARE(f.main->LabelBZ->text(), QStringLiteral("A的签名"));
    // Scripted before the click, because mouseClick returns only after the box it opens has been
    // closed.
    typeInto(f.script, QStringLiteral("编辑"), QStringLiteral("今天'不忙"));
    QTest::mouseClick(f.main->LabelBZ, Qt::LeftButton);
    QCOMPARE(f.main->LabelBZ->text(), QStringLiteral("今天'不忙"));
    QCOMPARE(f.value(QStringLiteral("SELECT BZ FROM ZkUsers WHERE ID=20001")).toString(), QStringLiteral("今天'不忙"));
    // An empty signature shows the invitation instead. The label's text ends with an exclamation
    // mark and the tooltip's does not, so the two are compared separately.
    f.main->ShowSignature(QString());
    QCOMPARE(f.main->LabelBZ->text(), QStringLiteral("点击编辑个性签名!"));
    QCOMPARE(f.main->LabelBZ->toolTip(), QStringLiteral("点击编辑个性签名"));
    QVERIFY(f.script.allUsed());
}

void TestZkMainActions::signatureWithoutTheOwnRow()
{
    // The user is not among the own friends (as in the demo shop): the header still shows the
    // own signature after the login, or the invitation to write one.
    const QList<QPair<QString, QString>> cases = {{QStringLiteral("A的签名"), QStringLiteral("A的签名")},
                                                  {QString(), QStringLiteral("点击编辑个性签名!")}};
    for (const auto &[stored, shown] : cases) {
        // A fresh fixture for each case, with both table changes made before startA(), so that the
        // login already finds the own row missing and the signature stored.
        MainFixture f;
        QVERIFY(f.started);
        f.sql(QStringLiteral("DELETE FROM ZkFrnds WHERE UseID=20001 AND FrdID=20001"));
        f.sql(QStringLiteral("UPDATE ZkUsers SET BZ=?1 WHERE ID=20001"), {stored});
        QVERIFY(f.startA());
        QCOMPARE(f.main->LabelBZ->text(), shown);
        // A stored signature is its own tooltip; an empty one gives the invitation.
        QCOMPARE(f.main->LabelBZ->toolTip(), stored.isEmpty() ? QStringLiteral("点击编辑个性签名") : stored);
    }
}

// The class with Q_OBJECT is defined in this .cpp, so moc's output has to be included here, after
// the class, for the test to link.
QUELBO_TEST_MAIN(TestZkMainActions)
#include "test_zkmainactions.moc"
