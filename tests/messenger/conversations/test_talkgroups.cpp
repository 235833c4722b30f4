/*
 * Drives the group, sub-group and member-picker windows through their own handlers, then checks
 * both the widgets and the rows the service stored. A slot that needs the service builds a fresh
 * TalkFixture, logs accounts in, opens a window with f.open and reads the database back with
 * f.value. The account logged in last, or chosen with f.as, is the one the next window belongs to,
 * so the order of those calls matters. Questions and forms are answered by a DialogScript, whose
 * answers have to be queued before the click that raises them.
 */
#include "gbk.h"
#include "grouppickers.h"
#include "sendrecvframe.h"
#include "talkfixture.h"
#include "talkmembers.h"
#include "testmain.h"
#include "zkdialogs.h"
#include "zkqqgroup.h"

#include <QLineEdit>
#include <QListWidget>
#include <QMenu>
#include <httplib.h>

// The group and sub-group windows of the demo group 20001 (10001 owner, 10002 administrator,
// 10003 member) and its sub-group 29001 "收银组" (10001, 10002).
class TestTalkGroups : public QObject
{
    Q_OBJECT

    static TZkQQUser *row(TTalkQunForm *w, int uid) { return w->MemberList->FindAnyUser(uid); }
    // No real right click happens, so the row is set by hand before the popup handler works out
    // which actions apply to it. PopupRow keeps its value after the return, and callers use that
    // to run an action on the row they checked last.
    static bool popup(TTalkQunForm *w, int uid, QAction *action)
    {
        w->MemberList->PopupRow = row(w, uid);
        w->PopupMenuHYPopup();
        return action->isEnabled();
    }

private slots:
    void memberMenusFollowRolesAndRemovalIsTheManagers()
    {
        // Both accounts log in up front, so f.as can later switch between the member's view and
        // the administrator's view of the same group.
        TalkFixture f;
        QVERIFY(f.login(QStringLiteral("10003")));
        QVERIFY(f.login(QStringLiteral("10002")));
        f.as(QStringLiteral("10003"));
        TTalkQunForm *plain = f.open<TTalkQunForm>(20001, QStringLiteral("演示店员群"));
        QCOMPARE(plain->MemberList->Count(), 3);
        QCOMPARE(plain->OwnListRole, 0);
        QVERIFY(!popup(plain, 10002, plain->DelFrend));
        QVERIFY(!popup(plain, 10002, plain->N9));
        QVERIFY(popup(plain, 10003, plain->N9));
        QVERIFY(!popup(plain, 10003, plain->N10));
        // A plain member's removal is refused by the service too.
        TCrcDec dec;
        // The request bypasses the menu and goes out as 10003, so the disabled action plays no
        // part here. The reply text is only compared with the success text; the count of three
        // after it proves that nobody was removed.
        WebCallParams(QStringLiteral("QID=20001\aUID=10002\aGLYMC=x\aQunMC=y"), QStringLiteral("ReMoveQun"), dec);
        QVERIFY(Gbk::decode(dec.Text) != QStringLiteral("移除成功"));
        QCOMPARE(f.value(QStringLiteral("SELECT COUNT(*) FROM ZkCrods WHERE CrdID=20001")).toInt(), 3);
        plain->close();

        f.as(QStringLiteral("10002"));
        TTalkQunForm *admin = f.open<TTalkQunForm>(20001, QStringLiteral("演示店员群"));
        QCOMPARE(admin->OwnListRole, 1);
        QCOMPARE(admin->OwnRole, 1);
        QVERIFY(!popup(admin, 10001, admin->DelFrend)); // the owner, never
        QVERIFY(!popup(admin, 10002, admin->DelFrend)); // oneself
        QVERIFY(popup(admin, 10003, admin->DelFrend));
        DialogScript script;
        script.expect(QStringLiteral("移出本群吗?"), Dialogs::IdOk);
        // Acts on 10003, because the last popup call above left PopupRow there.
        admin->DelFrendClick();
        QVERIFY(script.allUsed());
        QVERIFY(!row(admin, 10003));
        QCOMPARE(f.value(QStringLiteral("SELECT COUNT(*) FROM ZkCrods WHERE CrdID=20001 AND UseID=10003")).toInt(), 0);
        // Removal also leaves one message for the removed user: CKID holds 10003 and FYID the
        // group.
        QCOMPARE(
            f.value(QStringLiteral("SELECT COUNT(*) FROM MSGTable WHERE CKLB=7 AND CKID=10003 AND FYID=20001")).toInt(),
            1);
        // The remark goes through quoting and shows once stored.
        script.expectForm(QStringLiteral("修改备注名"), [](QDialog *d) {
            static_cast<Zk::TInputForm *>(d)->Edit1->setText(QStringLiteral("老板'大"));
            return int(QDialog::Accepted);
        });
        // PopupRow has to be set again, since it was last set to the row of 10003, which the
        // removal has taken off the list.
        admin->MemberList->PopupRow = row(admin, 10002);
        admin->N9Click();
        QCOMPARE(row(admin, 10002)->ANC(), QStringLiteral("老板'大"));
        QCOMPARE(f.value(QStringLiteral("SELECT BZName FROM ZkCrods WHERE CrdID=20001 AND UseID=10002")).toString(),
                 QStringLiteral("老板'大"));
    }

    void onlineStatesArePolledWithoutOverlap()
    {
        // The second argument changes how the text is read: "01" is offline with false and online
        // with true, while "1" with false is online and "0" with true is offline.
        QCOMPARE(MemberStateOnline(QStringLiteral("1"), false), true);
        QCOMPARE(MemberStateOnline(QStringLiteral("01"), false), false);
        QCOMPARE(MemberStateOnline(QStringLiteral("01"), true), true);
        QCOMPARE(MemberStateOnline(QStringLiteral("0"), true), false);

        TalkFixture f;
        // 10002 logs in before the window opens and 10003 not at all, which gives the poll one
        // member of each state to report.
        QVERIFY(f.login(QStringLiteral("10002")));
        QVERIFY(f.login(QStringLiteral("10001")));
        TTalkQunForm *w = f.open<TTalkQunForm>(20001, QStringLiteral("演示店员群"));
        // Waiting for the poll to end as well as for 10002 to come online makes the offline check
        // on 10003 read a finished result.
        QVERIFY(f.pump([&] { return !w->Poll->Running() && !row(w, 10002)->DownLine(); }, 0));
        QVERIFY(!row(w, 10001)->DownLine());
        QVERIFY(row(w, 10003)->DownLine());
        QCOMPARE(w->PanelQHD->text().left(4), QStringLiteral("    "));
        // A member added meanwhile gets a row at the next tick; ticks never overlap.
        f.sql(QStringLiteral("INSERT INTO ZkCrods(CrdID,UseID,IsMange) VALUES(20001,10004,0)"));
        const int before = int(f.trace(QStringLiteral("GetOnLines")).size());
        // The count was taken just before these two ticks, so before + 1 below shows that the
        // second one, coming while the first still runs, sends no request.
        w->Poll->Tick();
        w->Poll->Tick();
        QVERIFY(f.pump([&] { return !w->Poll->Running() && row(w, 10004); }, 0));
        QCOMPARE(int(f.trace(QStringLiteral("GetOnLines")).size()), before + 1);
        QVERIFY(row(w, 10004)->DownLine());
        // No Tick call this time: moving the fixture's clock on by 5000 is enough to start the
        // next poll, the second since the count was taken.
        f.clock.advance(5000);
        QVERIFY(f.pump([&] { return int(f.trace(QStringLiteral("GetOnLines")).size()) == before + 2; }, 0));
    }

    void subGroupsAreCreatedNamedAndLimited()
    {
        TalkFixture f;
        QVERIFY(f.login(QStringLiteral("10001")));
        TTalkQunForm *w = f.open<TTalkQunForm>(20001, QStringLiteral("演示店员群"));
        w->LoadSubGroups();
        QCOMPARE(w->ListBoxCYZ->count(), 1);
        QCOMPARE(w->ListBoxCYZ->item(0)->text(), QStringLiteral("收银组(店主)"));
        DialogScript script;
        script.expectForm(QStringLiteral("请为成员组命名"), [](QDialog *d) {
            static_cast<Zk::TInputForm *>(d)->Edit1->setText(QStringLiteral("店'员"));
            return int(QDialog::Accepted);
        });
        // By the time this click returns, the scripted form has been filled in and accepted, the
        // sub-group is stored and the picker is open.
        w->AlphaPanel5Click();
        QVERIFY(script.allUsed());
        // The name is bound as ?1, so its quote needs no escaping here. A missing row would
        // convert to 0, which the next check rejects.
        const qint64 id =
            f.value(QStringLiteral("SELECT ID FROM ZkChildMain WHERE MC=?1"), {QStringLiteral("店'员")}).toLongLong();
        QVERIFY(id > 0);
        QCOMPARE(w->ListBoxCYZ->count(), 2);
        // The picker opened for its members: the own row picked; all members added and saved.
        QVERIFY(w->SubGroupPicker);
        TSeleQCYForm *picker = w->SubGroupPicker;
        QCOMPARE(picker->MembersGroup->Count(), 3);
        QCOMPARE(picker->SelectedIDs(true), QStringLiteral("10001"));
        picker->AddSelected(true);
        QVERIFY(picker->Modified);
        picker->AlphaPanel3->click();
        // The picker is deleted through a deferred delete, and no event loop runs here to deliver
        // it. Without this call SubGroupPicker would still be set at the next check.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QVERIFY(!w->SubGroupPicker);
        QCOMPARE(f.value(QStringLiteral("SELECT COUNT(*) FROM ZkChildMenber WHERE CGID=?1"), {id}).toInt(), 3);
        // A second name that is listed is refused; the sixth of the user in the group too.
        for (int i = 0; i < 3; ++i)
            f.sql(QStringLiteral("INSERT INTO ZkChildMain(CID,UID,MC,LX) VALUES(20001,10001,'组%1',0)").arg(i));
        // The demo sub-group, 店'员 and the three inserted rows make five, so the next click gets
        // this message instead of the naming form.
        script.expect(QStringLiteral("您目前至多能建立 5 个成员组,若需更多,请联系客服!"), Dialogs::IdOk);
        w->AlphaPanel5Click();
        QVERIFY(script.allUsed());
        // Only the creator edits or dissolves; a member sees the sub-group.
        w->ListBoxCYZ->setCurrentRow(0);
        // The handler sets the actions from the current list row. 10001 created that sub-group, so
        // editing is enabled and the view-only action is not.
        w->PopupMenuCYZPopup();
        QVERIFY(w->ActionEditCYZ->isEnabled());
        QVERIFY(!w->ActionInfoCYZ->isEnabled());
        TCrcDec dec;
        f.as(QStringLiteral("10001"));
        MessengerFixture::useAccount(QStringLiteral("10001"));
        // Three ids are sent, but 10004 is not in group 20001. Flag still comes back 0 and two
        // members are stored, so a foreign id is dropped without failing the whole request.
        WebCallParams(QStringLiteral("SunQunID=29001\aUsers=10001,10002,10004"), QStringLiteral("EditSunQun"), dec);
        QCOMPARE(int(dec.Flag), 0);
        // Not a member of the group: left out.
        QCOMPARE(f.value(QStringLiteral("SELECT COUNT(*) FROM ZkChildMenber WHERE CGID=29001")).toInt(), 2);
    }

    void pickersWalkEveryRow()
    {
        TempRoot root;
        MessengerFixture::useAccount(QStringLiteral("10001"));
        TZkQQGroup source(nullptr, false, false);
        // The upper bound is excluded, so this adds 200 rows, 50000 to 50199; the own row makes
        // 201.
        for (int uid = 50000; uid < 50200; ++uid)
            source.AddUser(uid, QStringLiteral("成员%1").arg(uid), {}, {}, 0, 5);
        source.AddUser(10001, QStringLiteral("我"), {}, {}, 2, 5);
        TSeleQCYForm picker;
        picker.LoadGroupMembers(&source);
        QCOMPARE(picker.MembersGroup->Count(), 201);
        picker.AddSelected(true);
        // An empty part would count in the split, so exactly 201 also shows that the list has no
        // stray comma.
        QCOMPARE(picker.SelectedIDs(true).split(u',').size(), 201);
        // Removing everything spares the own row and asks once; Cancel keeps all.
        DialogScript script;
        script.expect(QStringLiteral("确定删除选定的群成员吗?"), Dialogs::IdCancel);
        // AddSelected has set the flag, so it is cleared to let the check after Cancel speak for
        // the removal alone.
        picker.Modified = false;
        picker.RemoveSelected(true);
        QCOMPARE(picker.PickedGroup->Count(), 201);
        QVERIFY(!picker.Modified);
        script.expect(QStringLiteral("确定删除选定的群成员吗?"), Dialogs::IdOk);
        picker.RemoveSelected(true);
        QCOMPARE(picker.SelectedIDs(true), QStringLiteral("10001"));
        // Only the own row: nothing asked.
        picker.RemoveSelected(true);
        QVERIFY(script.allUsed());
    }

    void invitationsGoToNewUsersOnly()
    {
        TalkFixture f;
        QVERIFY(f.login(QStringLiteral("10001")));
        TTalkQunForm *w = f.open<TTalkQunForm>(20001, QStringLiteral("演示店员群"));
        w->N8Click();
        QVERIFY(w->InviteForm);
        TYQAddQunForm *pick = w->InviteForm;
        QCOMPARE(pick->Caption(), QStringLiteral("邀请加入群:演示店员群"));
        pick->EditFind->setText(QStringLiteral("1000"));
        // The search depends on the clock, so it is moved on before waiting for rows to arrive.
        f.clock.advance(500);
        QVERIFY(f.pump([&] { return pick->SearchGroup->Count() > 0; }, 0));
        // Members are never listed.
        QVERIFY(pick->SearchGroup->FindAnyUser(10004));
        QVERIFY(!pick->SearchGroup->FindAnyUser(10003));
        // The same text again does not search again.
        const int searches = int(f.trace(QStringLiteral("FastFindFrend")).size());
        // EditFind still holds 1000, so this tick must leave the request count as it was.
        pick->SearchTick();
        QCOMPARE(int(f.trace(QStringLiteral("FastFindFrend")).size()), searches);
        pick->SearchGroup->FindAnyUser(10004)->SetSelectState(1);
        pick->AddSelected();
        // A member picked some other way is dropped before the request.
        const TAddUserResult member = pick->PickedGroup->AddUserEx(10003, QStringLiteral("x"), {}, {}, 0, 5);
        member.Row->HostState = 1;
        pick->AlphaPanel3->click();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QVERIFY(!w->InviteForm);
        // Two rows were picked, 10004 and 10003, yet a single invitation is stored.
        QCOMPARE(f.value(QStringLiteral("SELECT COUNT(*) FROM MSGTable WHERE CKLB=2")).toInt(), 1);
        // Joins three columns for one comparison: the invited user, the group and the inviter.
        QCOMPARE(f.value(QStringLiteral("SELECT CKID||','||ZQID||','||FYID FROM MSGTable WHERE CKLB=2")).toString(),
                 QStringLiteral("10004,20001,10001"));
        // A search text with quotes and wildcards stays a literal.
        w->N8Click();
        // Pasted unescaped into a query, this text would close the quoted pattern and OR 1=1 would
        // match every user. Taken literally, it matches nobody.
        w->InviteForm->SearchUsers(QStringLiteral("%' OR 1=1 --"));
        QCOMPARE(w->InviteForm->SearchGroup->Count(), 0);
    }

    void windowsOpenedFromTheGroup()
    {
        TalkFixture f;
        QVERIFY(f.login(QStringLiteral("10001")));
        TTalkQunForm *w = f.open<TTalkQunForm>(20001, QStringLiteral("演示店员群"));
        // A member's row opens the chat with that member; the own row nothing.
        w->OpenMemberChat(row(w, 10001));
        QVERIFY(TalkFixture::windows<TTalkForm>().isEmpty());
        w->MemberList->PopupRow = row(w, 10002);
        w->MenuSendMsgClick();
        QList<TTalkForm *> chats = TalkFixture::windows<TTalkForm>();
        QCOMPARE(chats.size(), 1);
        QCOMPARE(chats.first()->AID, qint64(10002));
        QCOMPARE(chats.first()->LabelDHBT->text(), row(w, 10002)->ANC());
        // The sub-group's window takes the group as its parent.
        w->LoadSubGroups();
        w->ListBoxCYZ->setCurrentRow(0);
        w->ActionCYZFYExecute();
        QList<TTalkZiQunForm *> subs = TalkFixture::windows<TTalkZiQunForm>();
        QCOMPARE(subs.size(), 1);
        QCOMPARE(subs.first()->AID, qint64(29001));
        // The sub-group window keeps two ids: AID is the sub-group itself and GroupID the group it
        // was opened from.
        QCOMPARE(subs.first()->GroupID, qint64(20001));
        QCOMPARE(subs.first()->LabelDHBT->text(), QStringLiteral("收银组(店主)"));
        QCOMPARE(subs.first()->LabelFTilte->text(), w->LabelFTilte->text());
        // A second time brings it to the front only.
        w->ActionCYZFYExecute();
        QCOMPARE(TalkFixture::windows<TTalkZiQunForm>().size(), 1);
        // Dissolving closes it.
        DialogScript script;
        script.expect(QStringLiteral("确定要解散群组【收银组(店主)】吗?"), Dialogs::IdOk);
        w->ActionDelCYZExecute();
        QVERIFY(script.allUsed());
        QCOMPARE(w->ListBoxCYZ->count(), 0);
        // This reads through a plain pointer, so it relies on dissolving to close the window
        // without deleting it at once.
        QVERIFY(subs.first()->isHidden());
        QCOMPARE(f.value(QStringLiteral("SELECT COUNT(*) FROM ZkChildMenber WHERE CGID=29001")).toInt(), 0);
    }

    void groupFileOffersBecomeRowsCancelledOnClose()
    {
        TalkFixture f;
        QVERIFY(f.login(QStringLiteral("10001")));
        // Closing may delete the window and its rows, so both are held in QPointers that turn null
        // instead of dangling.
        QPointer<TTalkQunForm> w = f.open<TTalkQunForm>(20001, QStringLiteral("演示店员群"));
        w->OnGroupFileOffer(FileOfferText(QStringLiteral("价目表.xls"), 5, 2048), 777);
        QCOMPARE(w->Transfers.size(), 1);
        QPointer<TSendRecvFrame> rowFrame = w->Transfers.begin().value();
        QCOMPARE(rowFrame->MessageId, qint64(777));
        QCOMPARE(rowFrame->Mode(), tmRecvOffline);
        QVERIFY(w->RightTabShown(w->FileIndex));
        // No question: the window closes and its rows end with it.
        w->close();
        // Either outcome is accepted: the row is already gone, or it still exists and its transfer
        // engine has finished.
        QVERIFY(!rowFrame || rowFrame->Engine()->IsFinished());
    }

    void groupAndSubGroupMessagesCarryTheirKinds()
    {
        TalkFixture f;
        QVERIFY(f.login(QStringLiteral("10001")));
        TTalkQunForm *g = f.open<TTalkQunForm>(20001, QStringLiteral("演示店员群"));
        g->SendTyped(QStringLiteral("群里好"));
        QVERIFY(MessengerFixture::waitFor([&] {
            return f.value(QStringLiteral("SELECT COUNT(*) FROM MSGTable WHERE MSG='<p>群里好</p>'")).toInt() == 3;
        }));
        // Each stored row is folded into one word: XXLB 1, CKLB 1 and ToID 10002 give "11>10002".
        // The sender 10001 gets no row, while one row carries ToID 0.
        QCOMPARE(f.value(QStringLiteral("SELECT group_concat(XXLB||CKLB||'>'||ToID, ' ') FROM MSGTable WHERE "
                                        "MSG='<p>群里好</p>' ORDER BY ID"))
                     .toString(),
                 QStringLiteral("11>0 11>10002 11>10003"));
        g->close();
        // Closing the window is what writes this record, so the query has to come after close. The
        // group is stored with SunID 0; the sub-group below keeps the same FrdID but has HYorQunLB
        // 2 and its own id in SunID.
        QCOMPARE(f.value(QStringLiteral("SELECT COUNT(*) FROM ZkLookRQ WHERE FrdID=20001 AND HYorQunLB=1 AND SunID=0"))
                     .toInt(),
                 1);

        TTalkZiQunForm *s = f.open<TTalkZiQunForm>(29001, QStringLiteral("收银组(店主)"), 20001);
        QCOMPARE(s->MemberList->Count(), 2);
        s->SendTyped(QStringLiteral("组里好"));
        QVERIFY(MessengerFixture::waitFor([&] {
            return f.value(QStringLiteral("SELECT COUNT(*) FROM MSGTable WHERE MSG='<p>组里好</p>'")).toInt() == 2;
        }));
        QCOMPARE(
            f.value(QStringLiteral("SELECT COUNT(*) FROM MSGTable WHERE MSG='<p>组里好</p>' AND XXLB=2 AND CKLB=6 AND "
                                   "CKID=29001 AND ZQID=20001"))
                .toInt(),
            2);
        // The sub-group's history is the member's.
        QCOMPARE(s->History->LoadHistoryCount(QString()), 1);
        s->close();
        QCOMPARE(f.value(QStringLiteral("SELECT COUNT(*) FROM ZkLookRQ WHERE UseID=10001 AND FrdID=20001 AND "
                                        "HYorQunLB=2 AND SunID=29001"))
                     .toInt(),
                 1);
        // 10003 is no member of the sub-group: its posts are refused.
        QVERIFY(f.login(QStringLiteral("10003")));
        // Kinds, sub-group and parent match the rows accepted above, so only the account differs.
        // Belonging to group 20001, as 10003 does, is not enough to post in 29001.
        QVERIFY(!PostChatMessage(QStringLiteral("外人"), 2, 6, 29001, 20001, QStringLiteral("x")));
    }
};

// The Q_OBJECT class is defined in this .cpp, so moc's output has to be included after it for the
// test to link.
QUELBO_TEST_MAIN(TestTalkGroups)
#include "test_talkgroups.moc"
