// The group wizard against the stand-ins: sizes held to the user's quota, the name required,
// picked friends invited, notices sent one after another on the clock, refusals shown.
#include "../core/mainfixture.h"
#include "dialogs.h"
#include "layoutcheck.h"
#include "makequnform.h"
#include "pubfunutil.h"
#include "selejrhyform.h"
#include "socialforms.h"
#include "testmain.h"
#include "testsupport.h"
#include "uilocale.h"
#include "zkqqgroup.h"
#include "zksession.h"

#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScrollArea>
#include <QStackedWidget>
#include <QTest>

// Drives the group wizard through an in-process fixture and checks both the form's state and the
// rows left in the tables. Three tests start a MainFixture, take the wizard from MakeQunForm() and
// move through category, information and members, by slots, by real mouse events or by jumping to
// a page. Dialog answers are queued in the fixture's script before the call that opens the dialog,
// and allUsed() then proves the dialog appeared. Tip texts reach the tests through a global
// observer that init() installs and cleanup() removes. Finishing completes asynchronously, so the
// tests pump events until it shows.
class TestMakeQun : public QObject
{
    Q_OBJECT
private slots:
    // Qt Test runs this before each test function, and cleanup() after each one, even when the
    // test failed.
    void init()
    {
        SetTipObserver([this](const QString &text, const QString &) { tips << text; });
    }
    void cleanup()
    {
        // The observer holds this object's pointer, so it is taken out before the list is emptied
        // and nothing can append between tests.
        SetTipObserver(nullptr);
        tips.clear();
    }

    // The number counts only when the flag is true: "2000" without it still gives 500. Empty or
    // non-numeric text falls back to 500 as well.
    void quotaOf()
    {
        QCOMPARE(QuotaOf(true, QStringLiteral("1000")), 1000);
        QCOMPARE(QuotaOf(true, QStringLiteral("")), 500);
        QCOMPARE(QuotaOf(true, QStringLiteral("abc")), 500);
        QCOMPARE(QuotaOf(false, QStringLiteral("2000")), 500);
    }

    // Walks the whole path with a quota of 1000: the refused size, the blank name, one invited
    // friend, then the request text, the notices and the stored rows.
    void createGroupWithInvitation()
    {
        MainFixture f;
        // Written before A starts, so the raised quota is in the table whenever the wizard reads
        // it; w->Quota is checked against it below.
        f.sql(QStringLiteral("UPDATE ZkUsers SET QunMenBerS=1000 WHERE ID=20001"));
        QVERIFY(f.startA());
        TMakeQunForm *w = MakeQunForm();
        QVERIFY(w);
        QVERIFY(!w->isVisible());
        auto *open = f.main->findChild<QPushButton *>(QStringLiteral("AlphaPanelQunCJ"));
        QVERIFY(open);
        open->click();
        QVERIFY(w->isVisible());
        QCOMPARE(w->Quota, 1000);
        QCOMPARE(w->Pages->currentIndex(), 0);
        QVERIFY(w->StepLabels[0]->isEnabled());
        QVERIFY(!w->StepLabels[1]->isEnabled());

        w->CategoryButtons[3]->click();
        QCOMPARE(w->Caption(), QStringLiteral("创建群 - 行业交流"));
        QCOMPARE(w->Pages->currentIndex(), 1);

        // With a quota of 1000 choice 1 is already set and choice 2 is refused: a tip appears and
        // the checked button falls back to 1. Clicking 1 again must add no second tip, hence the
        // size check on the list.
        w->SizeButtons[2]->click();
        QCOMPARE(tips.value(0), QStringLiteral("成为高级会员后可用"));
        QVERIFY(w->SizeButtons[1]->isChecked());
        QCOMPARE(w->SizeChoice, 1);
        w->SizeButtons[1]->click();
        QCOMPARE(tips.size(), 1);
        QCOMPARE(w->SizeChoice, 1);

        // Spaces alone count as no name. The answer is queued first because the message opens
        // inside NextFromB(), which returns false and stays on the page.
        w->EditName->setText(QStringLiteral("   "));
        w->MemoIntro->setPlainText(QStringLiteral("供货"));
        f.script.expect(QStringLiteral("请输入群名称"), Dialogs::IdOk);
        QVERIFY(!w->NextFromB());
        QVERIFY(f.script.allUsed());
        w->EditName->setText(QStringLiteral("供货群"));
        w->RuleButtons[2]->click();
        QVERIFY(w->NextFromB());
        QCOMPARE(w->Pages->currentIndex(), 2);

        // The friends box copies the friend groups; A's own row is picked from the start.
        TSeleJRHYForm *p = w->Picker;
        QCOMPARE(p->PickedIDs(), QStringLiteral("20001"));
        TZkQQGroup *friends = nullptr;
        for (TZkQQGroup *g : p->FriendPanels())
            if (g->GroupName() == QStringLiteral("朋友"))
                friends = g;
        QVERIFY(friends);
        TZkQQUser *b = friends->FindAnyUser(20002);
        QVERIFY(b);
        b->SetSelectState(1);
        p->AddSelected();
        // Adding clears the selection on the source row, so a second AddSelected() would not find
        // it still marked.
        QCOMPARE(b->SelectState(), 0);
        QCOMPARE(p->PickedIDs(), QStringLiteral("20001,20002"));
        // The request carries the current time in FYSJ, so the clock is pinned before the text is
        // built; otherwise the exact comparison could not hold.
        Clock::setNow(QDateTime(QDate(2026, 6, 1), QTime(10, 0)));
        // Each field traces back to a step above: category button 3 gives QunLB, size choice 1
        // gives QunGM=1000, rule button 2 gives QunXY=2, and QunCY lists the picked IDs with the
        // creator first.
        QCOMPARE(
            w->MakeQunParams(p->PickedIDs()),
            QStringLiteral("UID=20001\aQunLB=行业交流\aQunMC=供货群\aQunJS=供货\aQunGM=1000\aQunXY=2\aQunCY=20001,20002"
                           "\aCKLB=2\aFYSJ=06月01日 10:00:00"));

        QList<int> notices;
        // The earlier hook is kept so that the recording one can pass each call on, which leaves
        // the normal sending in place, and so that it can be put back afterwards.
        const auto send = SendMsgNoticeProc;
        SendMsgNoticeProc = [&notices, send](qint32 id, TXXLB kind) {
            notices << id;
            if (send)
                send(id, kind);
        };
        QStringList told;
        const auto notify = MainNotifyProc;
        MainNotifyProc = [&told, notify](QObject *s, const QString &t) {
            told << t;
            if (notify)
                notify(s, t);
        };
        // Counted before finishing, so that requests made while starting up cannot satisfy the
        // last wait of this test.
        const int groupsBefore = f.trace(QStringLiteral("MyQuing")).size();
        QVERIFY(w->FinishClick());
        // The notices wait on the clock; the button waits with them.
        QVERIFY(!w->ButtonFinish->isEnabled());
        QVERIFY(MainFixture::pump([&told] { return !told.isEmpty(); }));
        // Only the invited friend is notified; the creator, though in the picked list, gets no
        // notice.
        QCOMPARE(notices, QList<int>({20002}));
        QCOMPARE(told, QStringList({QStringLiteral("新建群成功")}));
        QVERIFY(!w->isVisible());
        QVERIFY(w->ButtonFinish->isEnabled());
        SendMsgNoticeProc = send;
        MainNotifyProc = notify;

        const qint64 id = f.value(QStringLiteral("SELECT ID FROM ZkCrowd WHERE CName='供货群'")).toLongLong();
        QCOMPARE(id, 30002);
        QCOMPARE(
            f.value(QStringLiteral("SELECT QunGM||'/'||QunXY||'/'||MainID||'/'||QunLB FROM ZkCrowd WHERE ID=?1"), {id})
                .toString(),
            QStringLiteral("1000/2/20001/行业交流"));
        QCOMPARE(f.value(QStringLiteral("SELECT IsMange FROM ZkCrods WHERE CrdID=?1 AND UseID=20001"), {id}).toInt(),
                 2);
        // GROUP_CONCAT folds all invitation rows into one string, so an extra row for the creator
        // or a duplicate for the friend would break the match.
        QCOMPARE(f.value(QStringLiteral("SELECT GROUP_CONCAT(CKID) FROM MSGTable WHERE CKLB=2 AND ZQID=?1"), {id})
                     .toString(),
                 QStringLiteral("20002"));
        // Success also leads to a further MyQuing request, which may arrive after the
        // notification, so it is waited for rather than compared at once.
        QVERIFY(MainFixture::pump([&] { return f.trace(QStringLiteral("MyQuing")).size() > groupsBefore; }));
    }

    // The three steps as the user takes them: clicks and typing only. The member step shows both
    // panes whole; a friend clicked and added is invited with the new group.
    void memberStepByClicks()
    {
        InstallChineseUi();
        MainFixture f;
        QVERIFY(f.startA());
        TMakeQunForm *w = MakeQunForm();
        auto *open = f.main->findChild<QPushButton *>(QStringLiteral("AlphaPanelQunCJ"));
        QVERIFY(open);
        QTest::mouseClick(open, Qt::LeftButton);
        QVERIFY(w->isVisible());
        QTest::mouseClick(w->CategoryButtons[0], Qt::LeftButton);
        QTest::keyClicks(w->EditName, QStringLiteral("Shop friends"));
        QTest::keyClicks(w->MemoIntro, QStringLiteral("Orders and deliveries"));
        QStringList faults;
        // Problems are collected in the list, which must be empty here because the same list is
        // passed again for the member step.
        CheckLayout(w, w, faults); // the information step
        QVERIFY2(faults.isEmpty(), qPrintable(faults.join(u'\n')));
        QTest::mouseClick(w->ButtonNextB, Qt::LeftButton);
        QCOMPARE(w->Pages->currentIndex(), 2);
        // Lets pending layout and show events run before any geometry is read.
        QCoreApplication::processEvents();

        TSeleJRHYForm *p = w->Picker;
        QVERIFY(p->isVisible());
        grabNotBlank(w, QStringLiteral("makequn_members"));
        // The picker fills the page above its two buttons.
        const QRect page = w->Pages->currentWidget()->rect();
        const QRect picker = p->geometry();
        // The allowance is 24 pixels across and 60 down: on a page 600 by 400 the picker must be
        // at least 576 by 340.
        QVERIFY2(picker.width() >= page.width() - 24 && picker.height() >= page.height() - 60,
                 qPrintable(WidgetPlace(p)));
        // The button's position is mapped into the page's coordinates so that it can be compared
        // with the picker's bottom edge.
        QVERIFY2(picker.bottom() < w->ButtonFinish->mapTo(w->Pages->currentWidget(), QPoint(0, 0)).y(),
                 qPrintable(WidgetPlace(p) + WidgetPlace(w->ButtonFinish)));
        QVERIFY2(p->FriendsBox->height() >= 200 && p->PickedBox->height() >= 200,
                 qPrintable(WidgetPlace(p->FriendsBox) + WidgetPlace(p->PickedBox)));
        CheckLayout(w, w, faults);
        QVERIFY2(faults.isEmpty(), qPrintable(faults.join(u'\n')));

        // A click on 小李's row selects it; "添加 >" moves it over.
        TZkQQUser *b = nullptr;
        for (TZkQQGroup *g : p->FriendPanels())
            if (TZkQQUser *r = g->FindAnyUser(20002))
                b = r;
        QVERIFY(b);
        TZkQQGroup *g = b->Group();
        // The title is clicked only when the group is shut; a row can be hit only once its group
        // is open.
        if (!g->ExPand())
            QTest::mouseClick(g->GroupTitle, Qt::LeftButton); // open the group by its title
        QVERIFY(g->ExPand());
        // The opened group gets its new size first, so that scrolling to it works with current
        // geometry.
        QCoreApplication::processEvents();
        p->FriendsBox->ensureWidgetVisible(g);
        // The click is sent to the group widget at the centre of the rectangle it reports for the
        // row, not to a widget of the row's own.
        QTest::mouseClick(g, Qt::LeftButton, {}, g->RowRect(b).center());
        QCOMPARE(b->SelectState(), 1);
        QTest::mouseClick(p->ButtonAdd, Qt::LeftButton);
        QCOMPARE(p->PickedIDs(), QStringLiteral("20001,20002"));
        QTest::mouseClick(w->ButtonFinish, Qt::LeftButton);
        QVERIFY(MainFixture::pump([w] { return !w->isVisible(); }));
        // A missing row reads as 0, so the check for a positive ID also proves that the group was
        // stored.
        const qint64 id = f.value(QStringLiteral("SELECT ID FROM ZkCrowd WHERE CName='Shop friends'")).toLongLong();
        QVERIFY(id > 0);
        QCOMPARE(f.value(QStringLiteral("SELECT GROUP_CONCAT(CKID) FROM MSGTable WHERE CKLB=2 AND ZQID=?1"), {id})
                     .toString(),
                 QStringLiteral("20002"));
        // The default locale is process-wide, so it is set to C again for the tests that follow.
        QLocale::setDefault(QLocale::c());
    }

    // No quota is written here, so 500 applies: sizes 1 and 2 are both refused, each with its own
    // tip, and choice 0 stays.
    void refusedAndSmallQuota()
    {
        MainFixture f;
        QVERIFY(f.startA());
        TMakeQunForm *w = MakeQunForm();
        w->show();
        QCOMPARE(w->Quota, 500);
        w->CategoryButtons[0]->click();
        w->SizeButtons[2]->click();
        QCOMPARE(tips.value(0), QStringLiteral("成为高级会员后可用"));
        QVERIFY(w->SizeButtons[0]->isChecked());
        w->SizeButtons[1]->click();
        QCOMPARE(tips.value(1), QStringLiteral("成为会员后可用"));
        QCOMPARE(w->SizeChoice, 0);

        // Posted directly above the quota: refused, no rows; the wizard stays.
        const int crowds = f.value(QStringLiteral("SELECT COUNT(*) FROM ZkCrowd")).toInt();
        // Setting the field skips the check made by the size buttons, so the oversized request
        // gets as far as FinishClick() and must be refused there.
        w->SizeChoice = 2;
        w->EditName->setText(QStringLiteral("大群"));
        w->MemoIntro->setPlainText(QStringLiteral("x"));
        QVERIFY(w->NextFromB());
        f.script.expect(QStringLiteral("错误:群规模超过了您的会员等级允许的人数"), Dialogs::IdOk);
        QVERIFY(!w->FinishClick());
        QVERIFY(f.script.allUsed());
        QVERIFY(w->isVisible());
        // After a refusal the button is usable again, so the user can correct the size and retry.
        QVERIFY(w->ButtonFinish->isEnabled());
        QCOMPARE(f.value(QStringLiteral("SELECT COUNT(*) FROM ZkCrowd")).toInt(), crowds);
    }

    void pickerRemoveAndSearch()
    {
        MainFixture f;
        QVERIFY(f.startA());
        TMakeQunForm *w = MakeQunForm();
        w->show();
        // Goes straight to the member step; the picker needs neither a category nor a name.
        w->ShowPage(2);
        TSeleJRHYForm *p = w->Picker;
        // More than 128 found users: every selected one of them counts.
        for (int i = 0; i < 140; ++i)
            f.sql(QStringLiteral("INSERT INTO ZkUsers(ID,NC) VALUES(?1,?2)"),
                  {50000 + i, QStringLiteral("批量%1").arg(i)});
        // Changing the text is enough to run the search and switch the left side to the result
        // box.
        p->EditSearch->setText(QStringLiteral("批量"));
        QVERIFY(p->LeftPages->currentWidget() == p->SearchBox);
        QVERIFY(p->SearchGroup->Count() > 0);
        QVERIFY(p->SearchGroup->Count() <= TSeleJRHYForm::MaxFound);
        for (int i = 0; i < p->SearchGroup->Count(); ++i)
            p->SearchGroup->Row(i)->SetSelectState(1);
        // Taken before adding, as the expected total is the found users plus the creator's own
        // row.
        const int found = p->SearchGroup->Count();
        p->AddSelected();
        QCOMPARE(p->PickedGroup->Count(), found + 1);

        // A search text with LIKE's signs matches them literally.
        f.sql(QStringLiteral("INSERT INTO ZkUsers(ID,NC) VALUES(50500,'百分之50%')"));
        // 批量50 is among the users inserted above, so an unescaped percent sign would match it too
        // and the count would exceed 1.
        p->EditSearch->setText(QStringLiteral("50%"));
        QCOMPARE(p->SearchGroup->Count(), 1);
        QCOMPARE(p->SearchGroup->Row(0)->UID(), 50500);

        // Removing asks once; Cancel keeps everything, the own row is only unselected.
        for (int i = 0; i < p->PickedGroup->Count(); ++i)
            p->PickedGroup->Row(i)->SetSelectState(1);
        f.script.expect(QStringLiteral("确定删除选定的群成员吗?"), Dialogs::IdCancel);
        p->RemoveSelected();
        QCOMPARE(p->PickedGroup->Count(), found + 1);
        // One answer per RemoveSelected() call suffices however many rows are selected; a prompt
        // for each row would need more than the script holds.
        f.script.expect(QStringLiteral("确定删除选定的群成员吗?"), Dialogs::IdOk);
        p->RemoveSelected();
        QCOMPARE(p->PickedIDs(), QStringLiteral("20001"));
        QVERIFY(f.script.allUsed());
    }

private:
    // Tips of the running test, oldest first. Reading with value(n) yields an empty string when no
    // tip came, so the comparison fails instead of going out of range.
    QStringList tips;
};

QUELBO_TEST_MAIN(TestMakeQun)
#include "test_makequn.moc"
