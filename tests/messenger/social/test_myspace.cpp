// The personal space driven headlessly against the stand-in: the header of another's space and
// the recorded visit, follow/unfollow/block/report, the own wall edited and posted (with the lost
// reply, the missing file and the cropper rules), the wall's pages, the web-page link, and a window
// closed while its request waits.
#include "central/spacewords.h"
#include "cloudfilerow.h"
#include "debugmsgunit.h"
#include "dialogs.h"
#include "dttextframe.h"
#include "gerenxcform.h"
#include "myspaceform.h"
#include "socialforms.h"
#include "spacefixture.h"
#include "talkforms.h"
#include "talkunit.h"
#include "talkwindow.h"
#include "testmain.h"
#include "tppanel.h"
#include "zksession.h"

#include <QFileInfo>
#include <QLineEdit>
#include <QPushButton>
#include <QScopeGuard>
#include <QTimer>
#include <QUrl>

// Drives the space window through its real controls and checks each step against the window's
// labels, the fixture's database and the requests the server saw. Each test function builds its
// own SpaceFixture, logs in as 20001 and opens a window through open(); rows, triggers and hooks
// that opening should meet are put in place before that call. Answers to dialogs are queued with
// f.script.expect before the click that raises them. The wall tests share deleteThreeAddCrop,
// which leaves a window in edit mode with one deletion, two moves and one new photo pending. Hooks
// that refer to a test's local lists have to be taken off again before those lists go.
class TestMySpace : public QObject
{
    Q_OBJECT

    static TMySpaceForm *open(qint64 uid, const QString &name)
    {
        // The signature is the same for all windows opened here; albumLinkOpensOwnersAlbum later
        // expects this very text in the album's LabelFTilte.
        TMySpaceForm *f = OpenPersonalSpace(uid, name, QStringLiteral("签名"));
        FeedFixture::settle();
        return f;
    }
    // The query has to select one number: the value goes through toInt, which turns anything
    // unconvertible into 0.
    static int count(SpaceFixture &f, const QString &sql) { return f.value(sql).toInt(); }
    static int kjPosts(SpaceFixture &f)
    {
        // Counts from the last clearClentTrace, so a caller clears the trace just before the save
        // it wants to measure. The name is compared as a prefix, so whatever follows it in a trace
        // line does not matter.
        int n = 0;
        for (const QString &line : f.servers->central().clentTrace())
            n += line.startsWith(QLatin1String("SendKJPhotos")) ? 1 : 0;
        return n;
    }
    // Edit mode, photo 3 deleted, a 600 x 300 picture cropped onto the wall.
    static void deleteThreeAddCrop(SpaceFixture &f, TMySpaceForm *w)
    {
        // Needs the own window in viewing mode with a wall of five. The add tile follows the
        // photos: five photos put "+" on tile 6, the deletion moves it to 5, and the crop fills 5
        // and pushes it back to 6.
        w->bsSkinButton3->click();
        QCOMPARE(w->bsSkinButton3->text(), QStringLiteral("保存"));
        QCOMPARE(w->Panel2->TileFile(6), QStringLiteral("+"));
        // LabelH counts from 0 and tiles count from 1, so LabelH[2] belongs to tile 3.
        QVERIFY(w->Panel2->LabelH[2]->isVisibleTo(w));
        w->Panel2->DeleteClick(3);
        QCOMPARE(w->Panel2->Wall.PhotoCount(), 4);
        QCOMPARE(w->Panel2->TileFile(5), QStringLiteral("+"));
        // The answer is queued first because the click on the add tile opens the file dialog at
        // once.
        f.script.expect(QStringLiteral("打开"), Dialogs::IdOk, f.jpeg(QStringLiteral("wide.jpg"), 600, 300));
        w->Panel2->TileClick(5);
        QVERIFY(w->Panel2->Cropper);
        w->Panel2->Cropper->SpeedButtonOKClick();
        FeedFixture::settle();
        QCOMPARE(w->Panel2->Wall.PhotoCount(), 5);
        // State 2 marks a photo that was cropped here and not yet posted; its tile shows a local
        // file, which missingTempFileKeepsEverything later removes.
        QCOMPARE(w->Panel2->Wall.Slot(5).State, 2);
        QVERIFY(QFileInfo::exists(w->Panel2->TileFile(5)));
        QCOMPARE(w->Panel2->TileFile(6), QStringLiteral("+"));
    }

private slots:
    // Qt Test calls init before each test function and before each data row, so the form makers
    // are registered whichever test is run alone.
    void init() { RegisterSocialForms(); }

    void aOpensCsSpace()
    {
        SpaceFixture f;
        QVERIFY(f.started && f.as(20001));
        TMySpaceForm *w = open(20003, QStringLiteral("小张"));
        QCOMPARE(w->Label1XBLL->text(), QStringLiteral("男 36"));
        QCOMPARE(w->LabelSX->text(), QStringLiteral("属马"));
        QCOMPARE(w->LabelXZ->text(), QStringLiteral("金牛座"));
        QCOMPARE(w->LabelCity->text(), QStringLiteral("广东深圳"));
        QCOMPARE(w->LabelNCHM->text(), QStringLiteral("小张(20003)"));
        QCOMPARE(w->Caption(), QStringLiteral("小张的空间"));
        QCOMPARE(w->Edit1->text(), QString()); // the owner's prompt is not a visitor's
        QVERIFY(!w->Panel17->isHidden());
        QVERIFY(w->bsSkinButton3->isHidden());
        QCOMPARE(w->Label20->text(), QStringLiteral("添加关注"));
        // UseID is the visited account and FKID the visitor, so opening 20003's space as 20001
        // leaves exactly one row.
        QCOMPARE(count(f, QStringLiteral("SELECT COUNT(*) FROM ZkFangKe WHERE UseID=20003 AND FKID=20001")), 1);
        // Every opener finds the one window: the hooks of the lists and of the feed.
        QVERIFY(OpenPersonalSpaceProc() && OpenSpaceProc());
        // The signature is empty here and absent in the next call; neither may lead to a second
        // window, since a window is found by its uid.
        OpenPersonalSpaceProc()(20003, QStringLiteral("小张"), QString());
        OpenSpaceProc()(20003, QStringLiteral("小张"));
        QCOMPARE(FindFormOf(QStringLiteral("TMySpaceForm"), 20003, 0), w);
        int spaces = 0;
        // FindFormOf returns one window and would not reveal a second one for the same uid, so the
        // top-level widgets are counted as well.
        for (QWidget *top : QApplication::topLevelWidgets())
            spaces += qobject_cast<TMySpaceForm *>(top) ? 1 : 0;
        QCOMPARE(spaces, 1);
        // The conversation window's avatar opens the same window.
        RegisterConversationForms();
        auto *talk = static_cast<TTalkForm *>(TalkFormMaker()(0));
        // AID names the peer whose space the avatar has to find; the form was made without going
        // through a conversation, so it is set by hand.
        talk->AID = 20003;
        talk->SetPeerName(QStringLiteral("小张"));
        talk->TPPanel1->OnClick(talk->TPPanel1);
        QCOMPARE(FindFormOf(QStringLiteral("TMySpaceForm"), 20003, 0), w);
        delete talk;
        // The own space: no bottom bar, the edit button, no visit.
        TMySpaceForm *own = open(20001, QStringLiteral("小王"));
        // The window of 20003 is still open: two accounts have two windows, and only the own one
        // hides Panel17 and shows the edit button.
        QVERIFY(own != w && own->OwnSpace && own->Panel17->isHidden() && !own->bsSkinButton3->isHidden());
        QCOMPARE(own->Edit1->text(), QStringLiteral("输入您的个人网址"));
        // Looks for visits by anybody to 20001, so a visit recorded by the owner to the own space
        // would show up here.
        QCOMPARE(count(f, QStringLiteral("SELECT COUNT(*) FROM ZkFangKe WHERE UseID=20001")), 0);
    }

    void links()
    {
        SpaceFixture f;
        QVERIFY(f.started && f.as(20001));
        // The row goes in before the window opens, because opening reads the latest entry. The
        // stored "|13|10" stands between 早 and 上好 and comes out as a single space on the label.
        f.sql(QStringLiteral(
            "INSERT INTO MSGDongTai(UID,UMC,PLText,MKRQ) VALUES(20003,'小张','早|13|10上好','2026-05-30')"));
        TMySpaceForm *w = open(20003, QStringLiteral("小张"));
        QCOMPARE(w->bsSkinStdLabel1->text(), QStringLiteral("早 上好"));
        // The position is remembered because the label clicks below move the pointer while the
        // button is down, and that must not drag the window.
        const QPoint placed = w->pos();
        // A hand's click: pressed, a few pixels of movement, released.
        auto shakyClick = [](QWidget *target) {
            // The release lies (3,2) away from the press. That still has to count as a click,
            // whereas the (30,20) at the end of this test has to count as a drag.
            const QPoint at = target->rect().center();
            QTest::mousePress(target, Qt::LeftButton, {}, at);
            QTest::mouseMove(target, at + QPoint(3, 2));
            QTest::mouseRelease(target, Qt::LeftButton, {}, at + QPoint(3, 2));
        };
        shakyClick(w->bsSkinStdLabel1);
        // The feed is looked up under the owner's uid, 20003; a window opened for the logged-in
        // account would not be found.
        auto *feed = qobject_cast<TMyDongTaiForm *>(FindFormOf(QStringLiteral("TMyDongTaiForm"), 20003, 0));
        QVERIFY(feed);
        QCOMPARE(feed->LabelXZ->text(), QStringLiteral("金牛座"));
        QCOMPARE(w->pos(), placed);
        shakyClick(w->Panel12);
        QVERIFY(FindFormOf(QStringLiteral("TMyGeRenZLForm"), 20003, 0));
        shakyClick(w->bsSkinStdLabel4);
        QVERIFY(FindFormOf(QStringLiteral("TQunListForm"), 20003, 0));
        QCOMPARE(w->pos(), placed);
        // An instant click on the bare window leaves it where it is; the pointer moved further
        // with the button down drags it.
        QPoint bare(-1, -1);
        // Searches row by row, 4 pixels in from the edges, for a point with no child widget that
        // the window itself reports as client area. Both loop conditions test bare.x(), so the
        // first hit ends both loops.
        for (int y = 4; y < w->height() - 4 && bare.x() < 0; ++y)
            for (int x = 4; x < w->width() - 4 && bare.x() < 0; ++x)
                if (!w->childAt(QPoint(x, y)) && w->HitTest(QPoint(x, y)) == MyHit::Client)
                    bare = QPoint(x, y);
        QVERIFY(bare.x() >= 0);
        QTest::mouseClick(w, Qt::LeftButton, {}, bare);
        // The button is already up, so this movement would shift the window only if the click had
        // left a drag running.
        QTest::mouseMove(w, bare + QPoint(30, 20));
        QCOMPARE(w->pos(), placed);
        QTest::mousePress(w, Qt::LeftButton, {}, bare);
        QTest::mouseMove(w, bare + QPoint(30, 20));
        QTest::mouseRelease(w, Qt::LeftButton, {}, bare + QPoint(30, 20));
        // The window follows the pointer exactly: pressed at bare and released (30,20) further, it
        // stands (30,20) from where it was.
        QCOMPARE(w->pos(), placed + QPoint(30, 20));
    }

    // The album link opens the owner's album window, once.
    void albumLinkOpensOwnersAlbum()
    {
        SpaceFixture f;
        QVERIFY(f.started && f.as(20001));
        // The album row belongs to 20003 and is not hidden; its caption 开业 becomes the text of the
        // link.
        f.sql(QStringLiteral("INSERT INTO MSGPhotos(DID,FLX,UID,ACap,IsHide,MKRQ) "
                             "VALUES(20003,'GRPhoto',20003,'开业',0,'2026-05-30 10:00:00')"));
        TMySpaceForm *w = open(20003, QStringLiteral("小张"));
        QCOMPARE(w->bsSkinStdLabel2->text(), QStringLiteral("开业"));
        // Checked before the click, so that the window found afterwards is known to come from the
        // link.
        QVERIFY(!FindFormOf(QStringLiteral("TGeRenXCForm"), 20003, 0));
        QTest::mouseClick(w->bsSkinStdLabel2, Qt::LeftButton);
        auto *album = qobject_cast<TGeRenXCForm *>(FindFormOf(QStringLiteral("TGeRenXCForm"), 20003, 0));
        QVERIFY(album && album->isVisible());
        // The album takes over name, number and signature from the space it was opened from.
        QCOMPARE(album->LabelNC_HM->text(), QStringLiteral("小张(20003)"));
        QCOMPARE(album->LabelFTilte->text(), QStringLiteral("签名"));
        // The album has to be the space owner's; one under 20001 would mean that the link used the
        // logged-in account.
        QVERIFY(!FindFormOf(QStringLiteral("TGeRenXCForm"), 20001, 0));
        // The second click has to find the open album again, which the count of top-level windows
        // proves.
        QTest::mouseClick(w->bsSkinStdLabel2, Qt::LeftButton);
        int albums = 0;
        for (QWidget *top : QApplication::topLevelWidgets())
            albums += qobject_cast<TGeRenXCForm *>(top) ? 1 : 0;
        QCOMPARE(albums, 1);
        // Deleted by hand so that the album does not outlive the fixture it was loaded from.
        delete album;
    }

    void visitNotRecordedStillOpens()
    {
        SpaceFixture f;
        QVERIFY(f.started && f.as(20001));
        // The trigger makes every insert into ZkFangKe fail, so the visit cannot be stored while
        // all reading still works.
        f.sql(QStringLiteral("CREATE TRIGGER no_visit BEFORE INSERT ON ZkFangKe BEGIN SELECT RAISE(FAIL,'满'); END"));
        // Taken before the window opens, so that only log lines written from here on are searched.
        const QString marker = MessengerFixture::mark();
        TMySpaceForm *w = open(20003, QStringLiteral("小张"));
        QVERIFY(w->isVisible());
        // A header label is checked as well: the failed visit must not stop the rest of the window
        // from loading.
        QCOMPARE(w->LabelXZ->text(), QStringLiteral("金牛座"));
        QVERIFY(MessengerFixture::linesSince(marker).join(u'\n').contains(QLatin1String("RecordVisit 20003")));
    }

    void followUnfollowBlockReport()
    {
        SpaceFixture f;
        QVERIFY(f.started && f.as(20001));
        // C hears of the visit, the follows and the block, so that C's counts follow.
        QList<QPair<qint32, TXXLB>> notices;
        // Set before the window opens, because the visit made by opening is the first of the five
        // notices compared at the end.
        SendMsgNoticeProc = [&notices](qint32 id, TXXLB kind) { notices << qMakePair(id, kind); };
        // A failing check returns early, so a guard takes the hook off; it refers to the local
        // list, which ends with this function.
        auto restore = qScopeGuard([] { SendMsgNoticeProc = nullptr; });
        TMySpaceForm *w = open(20003, QStringLiteral("小张"));
        QStringList notes;
        MainNotifyProc = [&notes](QObject *, const QString &t) { notes << t; };
        QCOMPARE(w->Label20->text(), QStringLiteral("添加关注"));
        // One handler serves both directions: it follows while the label reads 添加关注 and asks to
        // unfollow while it reads 取消关注.
        w->Label20Click();
        // last() must not be called on an empty list, so this check comes first.
        QVERIFY(!f.tips.isEmpty());
        QCOMPARE(f.tips.last(), QStringLiteral("关注成功!"));
        QCOMPARE(w->Label20->text(), QStringLiteral("取消关注"));
        QCOMPARE(count(f, QStringLiteral("SELECT COUNT(*) FROM ZkGuanZhu WHERE UseID=20001 AND GZID=20003")), 1);
        // A friend row is added by hand so that the check after the unfollow can show that it was
        // removed together with the follow.
        f.sql(QStringLiteral("INSERT INTO ZkFrnds(UseID,FrdID) VALUES(20001,20003)"));
        f.script.expect(QStringLiteral("确定取消关注吗?"), Dialogs::IdOk);
        w->Label20Click();
        QCOMPARE(f.tips.last(), QStringLiteral("已成功取消关注"));
        QCOMPARE(w->Label20->text(), QStringLiteral("添加关注"));
        QCOMPARE(count(f, QStringLiteral("SELECT COUNT(*) FROM ZkFrnds WHERE UseID=20001 AND FrdID=20003")), 0);
        // Followed before: the label turns all the same.
        w->Label20Click();
        QCOMPARE(f.tips.last(), QStringLiteral("曾经关注过对方!!"));
        QCOMPARE(w->Label20->text(), QStringLiteral("取消关注"));
        f.script.expect(QStringLiteral("已拉黑!"), Dialogs::IdOk);
        // Blocking also ends the follow made just before, which is why the label falls back to
        // 添加关注.
        w->N8Click();
        QCOMPARE(count(f, QStringLiteral("SELECT COUNT(*) FROM ZkBlack WHERE UseID=20001 AND FrdID=20003")), 1);
        QCOMPARE(w->Label20->text(), QStringLiteral("添加关注"));
        // Blocked: following is refused and the label stays.
        w->Label20Click();
        QCOMPARE(f.tips.last(), QStringLiteral("已将对方拉黑,关注失败!"));
        QCOMPARE(w->Label20->text(), QStringLiteral("添加关注"));
        // In the report row UseID is the reported account and JuBaoID the one who reports, the
        // reverse of the follow table, where UseID is the acting account.
        w->N1Click(QStringLiteral("色情"));
        QCOMPARE(f.tips.last(), QStringLiteral("举报成功，工作人员会尽快进行处理，感谢支持！"));
        QCOMPARE(count(f, QStringLiteral("SELECT COUNT(*) FROM ZkJuBao WHERE UseID=20003 AND JuBaoID=20001 AND "
                                         "JuBaoTxt='色情' AND LX='GeRen'")),
                 1);
        // Only a lower bound is checked, so further refreshes of the follow list do not fail the
        // test.
        QVERIFY(notes.count(QStringLiteral("更新关注列表")) >= 3);
        // The visit, the follow, the unfollow, the second follow and the block.
        const QList<QPair<qint32, TXXLB>> toC(5, qMakePair(20003, XXLB_GuanZhu));
        // The comparison is exact: the refused follow and the report must add no notice to the
        // five.
        QCOMPARE(notices, toC);
        QVERIFY(f.script.allUsed());
        MainNotifyProc = nullptr;
    }

    void wallOfFiveDeleteThreeAddCrop()
    {
        SpaceFixture f;
        QVERIFY(f.started && f.as(20001));
        // Seeds the photos with IDs 501 to 505 at positions 1 to 5.
        f.seedWall(20001, 5);
        TMySpaceForm *w = open(20001, QStringLiteral("小王"));
        QCOMPARE(w->Panel2->Wall.PhotoCount(), 5);
        for (int t = 1; t <= 5; ++t)
            QVERIFY(QFileInfo::exists(w->Panel2->TileFile(t)));
        // Tile 6 is empty while viewing; the add tile belongs to edit mode.
        QCOMPARE(w->Panel2->TileFile(6), QString());
        // Viewing: a click shows the large picture; a click beyond the wall does nothing.
        MaxDTPicForm()->Bitmap = QImage();
        w->Panel2->TileClick(2);
        QCOMPARE(MaxDTPicForm()->Bitmap.size(), QSize(120, 120));
        // Hidden again so that the next check can tell whether the click on the empty tile 7
        // brought it back.
        MaxDTPicForm()->hide();
        w->Panel2->TileClick(7);
        QVERIFY(!MaxDTPicForm()->isVisible());
        deleteThreeAddCrop(f, w);
        // The paths are kept now, because the slot no longer exists when the files are checked
        // after the window has closed.
        const QString big = w->Panel2->Wall.Slot(5).MaxFile, small = w->Panel2->Wall.Slot(5).MinFile;
        // Holds both kinds of quote, so the saved column shows whether the text survives being put
        // into SQL.
        w->Edit2->setText(QStringLiteral("北京'店\""));
        w->bsSkinButton3->click();
        QCOMPARE(w->bsSkinButton3->text(), QStringLiteral("编辑"));
        QVERIFY(!w->EditMode());
        const auto posts = f.takePosts();
        // Deletion, renumbering and the new photo travel in one post.
        QCOMPARE(posts.size(), 1);
        QCOMPARE(posts[0].value(QStringLiteral("UID")), QStringLiteral("20001"));
        QCOMPARE(posts[0].value(QStringLiteral("FLX")), QStringLiteral("GRZPQ"));
        QCOMPARE(posts[0].value(QStringLiteral("DELXH")), QStringLiteral("3"));
        // The pairs read old-new: with 3 gone, photo 4 moves to 3 and photo 5 to 4. That frees
        // position 5 for the new photo, and its two files carry that 5 in their names.
        QCOMPARE(posts[0].value(QStringLiteral("ReXH")), QStringLiteral("4-3,5-4"));
        QCOMPARE(posts[0].value(QStringLiteral("AddXH")), QStringLiteral("5"));
        QCOMPARE(posts[0].value(QStringLiteral("files")), QStringLiteral("maxFile5,minFile5"));
        const qint64 added =
            f.value(QStringLiteral("SELECT ID FROM SpacePhotos WHERE UID=20001 AND XH=5")).toLongLong();
        // The wall reads as ID:position. 503 is gone, 504 and 505 have moved up, and the new row's
        // ID is not known beforehand, so it is read from the database.
        QCOMPARE(f.wall(20001), QStringLiteral("501:1 502:2 504:3 505:4 %1:5").arg(added));
        QCOMPARE(f.value(QStringLiteral("SELECT Company FROM ZkUsers WHERE ID=20001")).toString(),
                 QStringLiteral("北京'店\""));
        // The reloaded wall matches what the window kept.
        QList<qint64> kept;
        for (int i = 1; i <= 5; ++i)
            kept << w->Panel2->Wall.Slot(i).ID;
        w->LoadWall();
        for (int i = 1; i <= 5; ++i) {
            // The first four IDs are compared with what the window held before the reload, the
            // fifth with the row the server created.
            QCOMPARE(w->Panel2->Wall.Slot(i).ID, i == 5 ? added : kept[i - 1]);
            QCOMPARE(w->Panel2->Wall.Slot(i).XH, i);
        }
        QVERIFY(!w->Panel2->Wall.HasChanges());
        // The window's pictures go with it.
        QPointer<TMySpaceForm> gone(w);
        // The form is freed only after the close has been processed, so settle runs before the
        // pointer and the files are checked.
        w->close();
        FeedFixture::settle();
        QVERIFY(!gone);
        QVERIFY(!QFileInfo::exists(big) && !QFileInfo::exists(small));
    }

    // The server applied the post but its reply was lost: the next save reads the wall and posts
    // nothing, so photo 3 is not deleted twice.
    void lostReplyIsNotPostedAgain()
    {
        SpaceFixture f;
        QVERIFY(f.started && f.as(20001));
        f.seedWall(20001, 5);
        TMySpaceForm *w = open(20001, QStringLiteral("小王"));
        deleteThreeAddCrop(f, w);
        CentralServer &central = f.servers->central();
        // Returning false hands a request on to the normal handling, so only the photo post is
        // affected and the profile requests still get their answers.
        central.setClentOverride([&central](const QString &lx, const httplib::Request &req, httplib::Response &res) {
            if (lx != QLatin1String("SendKJPhotos"))
                return false;
            // The real handler runs first and changes the database; its response is then replaced
            // by a bare 502, so the window sees a failure after the work was done.
            SpaceWords::handle(central, central.sessionAccount(req), req, res, lx);
            res = httplib::Response();
            res.status = 502;
            return true;
        });
        central.clearClentTrace();
        w->bsSkinButton3->click();
        QCOMPARE(w->bsSkinButton3->text(), QStringLiteral("保存"));
        // The window cannot know that the post was applied, so it stays in edit mode and keeps its
        // changes.
        QVERIFY(w->Panel2->Wall.HasChanges());
        const QString applied = f.wall(20001);
        // Each photo has one colon in the wall text, so five colons mean five photos.
        QCOMPARE(applied.count(u':'), 5);
        QVERIFY(applied.startsWith(QLatin1String("501:1 502:2 504:3 505:4 ")));
        central.setClentOverride({});
        w->bsSkinButton3->click();
        QCOMPARE(w->bsSkinButton3->text(), QStringLiteral("编辑"));
        // The trace was cleared before the first save and not since, so this one post covers both
        // saves.
        QCOMPARE(kjPosts(f), 1);
        QCOMPARE(f.wall(20001), applied);
        // Takes the fifth entry, such as "506:5", and the part before its colon. The window must
        // have learned this ID by reading the wall, as no reply ever told it.
        QCOMPARE(w->Panel2->Wall.Slot(5).ID, applied.section(u' ', 4, 4).section(u':', 0, 0).toLongLong());
    }

    void missingTempFileKeepsEverything()
    {
        SpaceFixture f;
        QVERIFY(f.started && f.as(20001));
        f.seedWall(20001, 5);
        TMySpaceForm *w = open(20001, QStringLiteral("小王"));
        deleteThreeAddCrop(f, w);
        // Only the large file goes; the slot still names it, so the loss shows when the save looks
        // for the files.
        QFile::remove(w->Panel2->Wall.Slot(5).MaxFile);
        // A field edit is pending too. It shows that the save stops before writing anything, not
        // just before the photos.
        w->Edit3->setText(QStringLiteral("13800000000"));
        f.script.expect(QStringLiteral("图片临时文件被第三方程序清除,无法提交,请关闭后重做!"), Dialogs::IdOk);
        f.servers->central().clearClentTrace();
        w->bsSkinButton3->click();
        QVERIFY(f.script.allUsed());
        QCOMPARE(kjPosts(f), 0);
        QCOMPARE(w->bsSkinButton3->text(), QStringLiteral("保存"));
        // The pending lists are unchanged, so nothing of the edit has to be done again.
        QCOMPARE(w->Panel2->Wall.DelXHText(), QStringLiteral("3"));
        QCOMPARE(w->Panel2->Wall.ReXHText(), QStringLiteral("4-3,5-4"));
        QCOMPARE(w->Panel2->Wall.AddXHText(), QStringLiteral("5"));
        QCOMPARE(f.wall(20001), QStringLiteral("501:1 502:2 503:3 504:4 505:5"));
        QCOMPARE(f.value(QStringLiteral("SELECT DHHM FROM ZkUsers WHERE ID=20001")).toString(), QString());
        // Tag 1 marks a field as changed; it has to stay set as long as the value is not stored.
        QCOMPARE(w->Edit3->property("Tag").toInt(), 1);
        // Cancel shows the stored wall again.
        w->bsSkinButton1->click();
        QCOMPARE(w->Panel2->Wall.PhotoCount(), 5);
        // ID 503 in slot 3 shows that the deletion was undone from the stored wall; a count of 5
        // alone was also true before the cancel.
        QCOMPARE(w->Panel2->Wall.Slot(3).ID, 503);
        QVERIFY(!w->Panel2->Wall.HasChanges());
    }

    void failedFieldUpdateIsShown()
    {
        SpaceFixture f;
        QVERIFY(f.started && f.as(20001));
        TMySpaceForm *w = open(20001, QStringLiteral("小王"));
        w->bsSkinButton3->click();
        w->bsSkinRichEdit2->setPlainText(QStringLiteral("跑步"));
        // Created after the login and the opening, so that the save is what runs into it.
        f.sql(
            QStringLiteral("CREATE TRIGGER no_profile BEFORE UPDATE ON ZkUsers BEGIN SELECT RAISE(FAIL,'锁定'); END"));
        f.script.expect(QStringLiteral("保存失败!"), Dialogs::IdOk);
        w->bsSkinButton3->click();
        QVERIFY2(f.script.allUsed(), qPrintable(f.script.seen().join(u';')));
        QCOMPARE(w->bsSkinButton3->text(), QStringLiteral("保存"));
        // The mark survives the failure, which is why the second save below sends the text without
        // its being typed again.
        QCOMPARE(w->bsSkinRichEdit2->property("Tag").toInt(), 1);
        f.sql(QStringLiteral("DROP TRIGGER no_profile"));
        w->bsSkinButton3->click();
        QCOMPARE(w->bsSkinButton3->text(), QStringLiteral("编辑"));
        QCOMPARE(f.value(QStringLiteral("SELECT XinQuAH FROM ZkUsers WHERE ID=20001")).toString(),
                 QStringLiteral("跑步"));
    }

    void cropperFollowsEditMode()
    {
        SpaceFixture f;
        QVERIFY(f.started && f.as(20001));
        // 40 fills the wall: five pages of eight tiles.
        f.seedWall(20001, 40);
        TMySpaceForm *w = open(20001, QStringLiteral("小王"));
        w->bsSkinButton3->click();
        // Full wall: no add tile; a crop that still arrives is dropped with its files.
        TJIESquareForm stray;
        stray.BigFile = f.jpeg(QStringLiteral("b.jpg"), 60, 60);
        stray.SmallFile = f.jpeg(QStringLiteral("s.jpg"), 20, 20);
        // Called directly, since a full wall offers no tile that could open a cropper.
        w->Panel2->AddCroppedPhoto(&stray);
        QCOMPARE(w->Panel2->Wall.PhotoCount(), 40);
        QVERIFY(!QFileInfo::exists(stray.BigFile));
        // Leaving edit mode closes the cropper; a crop outside edit mode is dropped.
        w->Panel2->DeleteClick(1);
        // Two files chosen: one cropper, holding the last.
        const QString first = f.jpeg(QStringLiteral("p.jpg"), 300, 300),
                      last = f.jpeg(QStringLiteral("q.jpg"), 200, 100);
        // The dialog's answer lists several files, separated by line breaks.
        f.script.expect(QStringLiteral("打开"), Dialogs::IdOk, first + QLatin1Char('\n') + last);
        // Pages count from 0. After the deletion 39 photos remain, so the add tile is position 40:
        // page 4, tile 8, as 4 * 8 + 8 = 40.
        w->Panel2->SetPage(4);
        w->Panel2->TileClick(8);
        // Held by a guarded pointer, because leaving edit mode may free the form as well as hide
        // it.
        QPointer<TJIESquareForm> cropper = w->Panel2->Cropper;
        QVERIFY(cropper && cropper->isVisible());
        QCOMPARE(cropper->PictureFile, last);
        int croppers = 0;
        // stray is a top-level form of the same class but is never shown; asking for visible ones
        // leaves it out of the count.
        for (QWidget *top : QApplication::topLevelWidgets())
            croppers += qobject_cast<TJIESquareForm *>(top) && top->isVisible() ? 1 : 0;
        QCOMPARE(croppers, 1);
        w->bsSkinButton1->click();
        FeedFixture::settle();
        QVERIFY(!cropper || !cropper->isVisible());
        // New files are needed, as the first pair was deleted with the dropped crop.
        stray.BigFile = f.jpeg(QStringLiteral("b2.jpg"), 60, 60);
        stray.SmallFile = f.jpeg(QStringLiteral("s2.jpg"), 20, 20);
        w->Panel2->AddCroppedPhoto(&stray);
        // 40 again: the cancel brought back the deleted photo, and the late crop added nothing.
        QCOMPARE(w->Panel2->Wall.PhotoCount(), 40);
        QVERIFY(!QFileInfo::exists(stray.SmallFile));
    }

    void wallPages_data()
    {
        QTest::addColumn<int>("photos");
        QTest::addColumn<bool>("edit");
        // Buttons cover the photos plus the add tile, eight to a page. Editing 8 photos needs 9
        // tiles, hence 2 pages; 20 photos need 3 with or without the add tile.
        QTest::addColumn<int>("buttons");
        QTest::addColumn<int>("addPage"); // -1: no add tile anywhere
        QTest::addColumn<int>("addTag");
        // The first page is full, so the add tile opens page 1 on tile 1.
        QTest::newRow("8 editing") << 8 << true << 2 << 1 << 1;
        QTest::newRow("20") << 20 << false << 3 << -1 << 0;
        // The add tile is position 21, which is page 2, tile 5: 2 * 8 + 5.
        QTest::newRow("20 editing") << 20 << true << 3 << 2 << 5;
        QTest::newRow("40 editing") << 40 << true << 5 << -1 << 0;
    }
    void wallPages()
    {
        QFETCH(int, photos);
        QFETCH(bool, edit);
        QFETCH(int, buttons);
        QFETCH(int, addPage);
        QFETCH(int, addTag);
        SpaceFixture f;
        QVERIFY(f.started && f.as(20001));
        f.seedWall(20001, photos);
        TMySpaceForm *w = open(20001, QStringLiteral("小王"));
        if (edit)
            w->bsSkinButton3->click();
        QVERIFY(!w->Panel2->PanelPage->isHidden());
        // All five buttons exist whatever the size of the wall; those beyond the last page are
        // hidden.
        for (int p = 0; p < 5; ++p)
            QCOMPARE(!w->Panel2->SpeedPhoto[p]->isHidden(), p < buttons);
        for (int page = 0; page < buttons; ++page) {
            w->Panel2->SpeedPhoto[page]->click();
            for (int t = 1; t <= 8; ++t) {
                const bool add = page == addPage && t == addTag;
                QCOMPARE(w->Panel2->TileFile(t) == QLatin1String("+"), add);
                // Position on the whole wall: tile 5 of page 2 is 21, so with 20 photos it is the
                // first tile without one.
                const int pos = page * 8 + t;
                QCOMPARE(!w->Panel2->TileFile(t).isEmpty() && !add, pos <= photos);
                // The delete label belongs to photos in edit mode; neither the add tile nor an
                // empty tile has one.
                QCOMPARE(!w->Panel2->LabelH[t - 1]->isHidden(), edit && pos <= photos);
            }
        }
    }

    void webPageLink_data()
    {
        QTest::addColumn<QString>("stored");
        QTest::addColumn<QString>("opened"); // empty: nothing opens
        QTest::newRow("no scheme") << "www.shop.cn/a"
                                   << "http://www.shop.cn/a";
        QTest::newRow("https kept") << "https://shop.cn"
                                    << "https://shop.cn";
        QTest::newRow("file") << "file:///etc/passwd"
                              << "";
        QTest::newRow("path") << "/usr/bin/xterm"
                              << "";
        QTest::newRow("javascript") << "javascript:x"
                                    << "";
    }
    void webPageLink()
    {
        QFETCH(QString, stored);
        QFETCH(QString, opened);
        SpaceFixture f;
        QVERIFY(f.started && f.as(20001));
        f.sql(QStringLiteral("UPDATE ZkUsers SET GRNetAdress=?1 WHERE ID=20003"), {stored});
        QList<QUrl> urls;
        // Takes the place of the system's browser and notes what would have been opened.
        CloudRows::OpenUrlProc() = [&urls](const QUrl &u) { urls << u; };
        TMySpaceForm *w = open(20003, QStringLiteral("小张"));
        // The field shows the address as stored; completing or refusing it happens on the click.
        QCOMPARE(w->Edit1->text(), stored);
        w->Edit1Click();
        CloudRows::OpenUrlProc() = nullptr;
        QCOMPARE(urls.size(), opened.isEmpty() ? 0 : 1);
        if (!opened.isEmpty())
            QCOMPARE(urls.first().toString(), opened);
    }

    // Closed while a request waits: found no more, freed once the request returned.
    void closedWhileWaiting()
    {
        SpaceFixture f;
        QVERIFY(f.started && f.as(20001));
        QPointer<TMySpaceForm> w = open(20003, QStringLiteral("小张"));
        // The timer can fire only once events are processed, which happens while N1Click waits for
        // its reply. The close therefore lands in the middle of the request.
        QTimer::singleShot(0, w, [w] { w->close(); });
        w->N1Click(QStringLiteral("暴力"));
        // The form still exists although it is closed: N1Click was running on it, and freeing it
        // then would have pulled the object from under its own method.
        QVERIFY(w);
        QVERIFY(!FindFormOf(QStringLiteral("TMySpaceForm"), 20003, 0));
        QCOMPARE(f.tips.last(), QStringLiteral("举报成功，工作人员会尽快进行处理，感谢支持！"));
        // The test runs outside an event loop: the deferred delete is delivered by hand.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QVERIFY(!w);
        // The report was stored although its window was closed before the reply came.
        QCOMPARE(count(f, QStringLiteral("SELECT COUNT(*) FROM ZkJuBao WHERE JuBaoTxt='暴力'")), 1);
    }
};

// The Q_OBJECT class is declared in a .cpp, so its moc output has to be included at the end, after
// the class.
QUELBO_TEST_MAIN(TestMySpace)
#include "test_myspace.moc"
