// The group space against the stand-ins: A 20001 小王 owns group 30001 (500 places), B 20002 小李
// is a member, C 20003 小张 is outside. What each of them sees, joining, quitting, reporting, the
// owner's field edits, the web-page link, the group avatar's five heads and a window closed while
// its request waits.
#include "../core/mainfixture.h"
#include "cloudfilerow.h"
#include "dttextframe.h"
#include "jiesquareform.h"
#include "jietouxiangform.h"
#include "msgsboxunit.h"
#include "pubfunutil.h"
#include "quncyform.h"
#include "qunspaceform.h"
#include "session/sessionheads.h"
#include "socialforms.h"
#include "spacewall.h"
#include "spacewallpanel.h"
#include "talkwindow.h"
#include "testmain.h"
#include "tppanel.h"
#include "zkweb.h"

#include <QBuffer>
#include <QFile>
#include <QInputMethodEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPointer>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTimer>

namespace {

// These are updates, so the fixture must already hold group 30001 and the memberships of 20001 and
// 20002; without them the statements would change nothing. A gets role 2, the owner, and B role 0.
void seedGroup(MainFixture &f)
{
    f.sql(
        QStringLiteral("UPDATE ZkCrowd SET QunGM=500,MainID=20001,CJID=20001,BZ='店里的群',QunNetAdress='www.shop.cn',"
                       "JianJie='门店',QunLB='行业交流',MKDate='2026-01-02 10:00:00' WHERE ID=30001"));
    f.sql(QStringLiteral("UPDATE ZkCrods SET IsMange=2,RQ='2026-01-01' WHERE CrdID=30001 AND UseID=20001"));
    f.sql(QStringLiteral("UPDATE ZkCrods SET IsMange=0,RQ='2026-02-01' WHERE CrdID=30001 AND UseID=20002"));
}

// Changes account and nickname together; any uid other than 20001 and 20002 gets C's nickname.
// Windows opened for the former account are not touched, so a test closes them before it switches.
void as(int uid)
{
    ClearWebCookies();
    MessengerFixture::useAccount(QString::number(uid));
    ZkNetConst::MyNickName = uid == 20001   ? QStringLiteral("小王")
                             : uid == 20002 ? QStringLiteral("小李")
                                            : QStringLiteral("小张");
    QVERIFY(WebLogin());
}

// One flat colour in a lossless format: any pixel read back equals the input, and encoding the
// same colour again gives the same bytes, which the CRC comparison in the avatar test needs.
QByteArray png(QRgb colour)
{
    QImage img(8, 8, QImage::Format_RGB32);
    img.fill(colour);
    QByteArray out;
    QBuffer buf(&out);
    buf.open(QIODevice::WriteOnly);
    img.save(&buf, "PNG");
    return out;
}

// Reads the centre pixel, away from any border. A panel without a picture gives 0, which no qRgb()
// colour can equal, because qRgb() sets alpha to 255.
QRgb colourOf(const TTPPanel *p)
{
    return p->IconBmp().isNull() ? 0 : p->IconBmp().pixel(p->IconBmp().width() / 2, p->IconBmp().height() / 2);
}

int spaces()
{
    return MainFixture::windows<TQunSpaceForm>().size();
}

} // namespace

// Each test that needs a server builds its own MainFixture, seeds the group, signs in with as()
// and opens the space through the same openers the program uses. Results are read from the window,
// from the server's tables and from the trace of requests. Tips are collected in m_tips, while
// dialogs must be announced to f.script before the action that raises them.
class TestQunSpace : public QObject
{
    Q_OBJECT
    QStringList m_tips;

private slots:
    void init()
    {
        m_tips.clear();
        SetTipObserver([this](const QString &text, const QString &) { m_tips << text; });
    }
    // Runs after a failed test too. The hooks are global and hold lambdas that refer to a test's
    // local lists, so they must be gone before the next test starts.
    void cleanup()
    {
        SetTipObserver({});
        SendMsgNoticeProc = nullptr;
        MainNotifyProc = nullptr;
    }

    void ownerAndMemberSeeTheirSpace()
    {
        MainFixture f;
        QVERIFY(f.started);
        seedGroup(f);
        as(20001);
        QPointer<TQunSpaceForm> w = OpenGroupSpace(30001, QStringLiteral("门店群"), QStringLiteral("店里"), QString());
        QVERIFY(w && w->isVisible());
        QCOMPARE(w->ALX, quint8(XXLB_Qun));
        QCOMPARE(w->Caption(), QStringLiteral("门店群的群空间"));
        QCOMPARE(w->LabelNCHM->text(), QStringLiteral("门店群(30001)"));
        // The opener passed "店里"; the label shows the BZ of the group row instead, so the loaded
        // summary replaces what the caller supplied.
        QCOMPARE(w->LabelFTilte->text(), QStringLiteral("店里的群"));
        // Two memberships out of the QunGM of 500.
        QCOMPARE(w->bsSkinQunGM->text(), QStringLiteral("2/500人"));
        QCOMPARE(w->bsSkinStdLabelQunZu->text(), QStringLiteral("小王(20001)"));
        QCOMPARE(w->bsSkinStdLabel3->text(), QStringLiteral("2026年01月02日"));
        QCOMPARE(w->EditQunWC->text(), QStringLiteral("www.shop.cn"));
        QCOMPARE(w->EditQunLB->text(), QStringLiteral("行业交流"));
        QVERIFY(w->bsSkinButton3->isVisibleTo(w));
        QCOMPARE(w->bsSkinButton3->text(), QStringLiteral("编辑"));
        QCOMPARE(w->ImageCY[0]->toolTip(), QStringLiteral("小王(20001)-群主"));
        QCOMPARE(w->ImageCY[1]->toolTip(), QStringLiteral("小李(20002)"));
        // The group has two members, so the third avatar place stays without a name.
        QVERIFY(w->ImageCY[2]->toolTip().isEmpty());
        QCOMPARE(w->Label20->text(), QStringLiteral("退出群"));
        // One window per group, whichever opener asks.
        OpenGroupSpaceProc()(30001, QStringLiteral("门店群"), QString(), QString());
        QCOMPARE(spaces(), 1);
        // The owner cannot leave.
        w->Label20Click();
        // No dialog was announced: knowing that A is the owner, the window refuses before it would
        // ask for confirmation.
        QCOMPARE(m_tips, QStringList{QStringLiteral("群主不能退出群!")});
        w->close();
        // The window is deleted a little after close(), so the event loop has to run. It must be
        // gone before B opens the same group, as a group has one window and B would get A's.
        QTRY_VERIFY(w.isNull());

        // B: no edit button; quitting asks and removes B.
        as(20002);
        QStringList notified;
        MainNotifyProc = [&notified](QObject *, const QString &t) { notified << t; };
        QPointer<TQunSpaceForm> b = OpenGroupSpace(30001, QStringLiteral("门店群"), QString(), QString());
        QVERIFY(!b->bsSkinButton3->isVisibleTo(b));
        QVERIFY(b->Label19->isVisibleTo(b) && b->Label21->isVisibleTo(b));
        f.script.expect(QStringLiteral("确定退出群吗?"), Dialogs::IdOk);
        b->Label20Click();
        QVERIFY(f.script.allUsed());
        // A null value means that the query found no row, so the membership is really deleted.
        QVERIFY(f.value(QStringLiteral("SELECT 1 FROM ZkCrods WHERE CrdID=30001 AND UseID=20002")).isNull());
        // The open window follows at once: the same label now offers joining.
        QCOMPARE(b->Label20->text(), QStringLiteral("加入群"));
        QCOMPARE(notified, QStringList{QStringLiteral("退出群成功")});
        // A member reports the group.
        b->ReportClick(QStringLiteral("色情"));
        // UseID holds the reported group, JuBaoID the account that reports, and LX marks the
        // target as a group.
        QCOMPARE(
            f.value(QStringLiteral("SELECT JuBaoTxt || ',' || LX FROM ZkJuBao WHERE UseID=30001 AND JuBaoID=20002"))
                .toString(),
            QStringLiteral("色情,Qun"));
        QCOMPARE(m_tips.last(), QStringLiteral("举报成功，工作人员会尽快进行处理，感谢支持！"));
        b->close();
    }

    void conversationAndListsOpenTheSpace()
    {
        MainFixture f;
        QVERIFY(f.started);
        seedGroup(f);
        as(20002);
        // The group's conversation window: its avatar opens the one space of the group.
        TFindFormResult talk = OpenTalkForm(30001, XXLB_Qun);
        QCOMPARE(talk.Status, 1);
        TalkOf(talk.Form)->SetGroupName(QStringLiteral("门店群"));
        auto *avatar = talk.Form->findChild<TTPPanel *>(QStringLiteral("TPPanel1"));
        QVERIFY(avatar && avatar->OnClick);
        // The handler is called directly, twice: the second call must find the window that the
        // first one made.
        avatar->OnClick(avatar);
        avatar->OnClick(avatar);
        QCOMPARE(spaces(), 1);
        QPointer<TQunSpaceForm> w = MainFixture::windows<TQunSpaceForm>().value(0);
        QCOMPARE(w->LabelNCHM->text(), QStringLiteral("门店群(30001)"));
        // No role given: the bottom bar shows for the member.
        QVERIFY(w->Panel17->isVisibleTo(w));
        w->close();
        // Waits for the deletion, so that the next opener builds a new window with its own role
        // instead of raising this one.
        QTRY_VERIFY(w.isNull());
        // The group list passes the row's role: the owner's space has no bottom bar.
        OpenGroupSpaceProc()(30001, QStringLiteral("门店群"), QStringLiteral("店里"), QStringLiteral("群主"));
        w = MainFixture::windows<TQunSpaceForm>().value(0);
        // The account is still 20002, a plain member by the table; the role text passed by the
        // opener is enough to set OwnGroup and hide the bar.
        QVERIFY(w->OwnGroup && !w->Panel17->isVisibleTo(w));
        w->close();
        talk.Form->close();
    }

    void spaceOpensMembersOwnerAndConversation()
    {
        MainFixture f;
        QVERIFY(f.started);
        seedGroup(f);
        f.sql(QStringLiteral("UPDATE ZkUsers SET BZ='A的签名' WHERE ID=20001"));
        as(20002);
        QPointer<TQunSpaceForm> w = OpenGroupSpace(30001, QStringLiteral("门店群"), QString(), QString());
        // The member list, once.
        w->bsSkinStdLabeCYS->click();
        // A second request after the click must reuse the member window that is already open.
        w->OpenMembers();
        QCOMPARE(MainFixture::windows<TQunCYForm>().size(), 1);
        TQunCYForm *members = MainFixture::windows<TQunCYForm>().value(0);
        QCOMPARE(members->AID, 30001);
        QCOMPARE(members->LabelCount->text(), QStringLiteral("2/500人"));
        members->close();
        // The owner's personal space with the owner's signature.
        QStringList personal;
        // The fixture's own hook is kept and put back right after the click, because the
        // replacement refers to the local list personal.
        const auto kept = OpenPersonalSpaceProc();
        OpenPersonalSpaceProc() = [&personal](qint64 uid, const QString &name, const QString &sign) {
            personal << QStringLiteral("%1 %2 %3").arg(uid).arg(name, sign);
        };
        w->bsSkinStdLabelQunZu->click();
        OpenPersonalSpaceProc() = kept;
        // Name and signature are those of account 20001, while 20002 is signed in.
        QCOMPARE(personal, QStringList{QStringLiteral("20001 小王 A的签名")});
        // "发送信息": the group's conversation window.
        w->Label19->click();
        const TFindFormResult talk = FindTalkForm(30001, XXLB_Qun);
        // Status 2 comes back for a conversation window that was already there; OpenTalkForm in
        // the test above gave 1 for one it had just made.
        QCOMPARE(talk.Status, 2);
        QVERIFY(talk.Form->isVisible());
        QCOMPARE(talk.Form->AMC(), QStringLiteral("门店群"));
        talk.Form->close();
        w->close();
    }

    // The server side of the rule that an owner cannot leave. With the summary missing, the window
    // treats A like any member, so the refusal has to come from the delete statement itself.
    void ownerRefusedByTheServerWhenTheSummaryFails()
    {
        MainFixture f;
        QVERIFY(f.started);
        seedGroup(f);
        as(20001);
        // The summary finds no group row: the window does not know A owns it.
        f.sql(QStringLiteral("UPDATE ZkCrowd SET ID=39999 WHERE ID=30001"));
        QPointer<TQunSpaceForm> w = OpenGroupSpace(30001, QStringLiteral("门店群"), QString(), QString());
        QVERIFY(!w->IsOwner);
        QCOMPARE(w->Label20->text(), QStringLiteral("退出群"));
        // Unlike the window that knows its owner, this one does ask first.
        f.script.expect(QStringLiteral("确定退出群吗?"), Dialogs::IdOk);
        w->Label20Click();
        QCOMPARE(m_tips, QStringList{QStringLiteral("群主不能退出群!")});
        // The membership is still there with role 2, so the confirmed request removed nothing.
        QCOMPARE(f.value(QStringLiteral("SELECT IsMange FROM ZkCrods WHERE CrdID=30001 AND UseID=20001")).toInt(), 2);
        QCOMPARE(w->Label20->text(), QStringLiteral("退出群"));
        // The statement carries a condition on IsMange, which is what keeps an owner's row from
        // matching even when the window has let the request through.
        QVERIFY(f.trace(QStringLiteral("RunSql"))
                    .last()
                    .contains(QStringLiteral("DELETE ZkCrods WHERE UseID=20001 AND CrdID=30001 AND IsMange")));
        w->close();
    }

    void outsiderJoinsOnce()
    {
        MainFixture f;
        QVERIFY(f.started);
        seedGroup(f);
        as(20003);
        QList<qint32> notices;
        // Notices of other kinds are ignored, so the list holds only those addressed to a person.
        SendMsgNoticeProc = [&notices](qint32 id, TXXLB kind) {
            if (kind == XXLB_GeRen)
                notices << id;
        };
        QPointer<TQunSpaceForm> w = OpenGroupSpace(30001, QStringLiteral("门店群"), QString(), QString());
        QCOMPARE(w->Label20->text(), QStringLiteral("加入群"));
        QVERIFY(!w->Label19->isVisibleTo(w) && !w->Label21->isVisibleTo(w));
        // Drops the requests made while opening, so that the trace below shows what the two clicks
        // sent.
        f.servers->central().clearClentTrace();
        w->Label20Click();
        w->Label20Click();
        // The second click sends nothing: one request, one notice to the owner and one tip for
        // both clicks.
        QCOMPARE(f.trace(QStringLiteral("ReqAddOneQun")).size(), 1);
        QCOMPARE(notices, QList<qint32>{20001});
        QCOMPARE(m_tips, QStringList{QStringLiteral("已成功提交,等待通过!")});
        // The application is stored as a message from C (FYID) to the owner (CKID) that names the
        // group in ZQID.
        QCOMPARE(f.value(QStringLiteral("SELECT COUNT(*) FROM MSGTable WHERE CKLB=3 AND FYID=20003 AND CKID=20001 "
                                        "AND ZQID=30001"))
                     .toInt(),
                 1);
        w->close();
    }

    // An empty second column means that nothing may be opened for that text.
    void webPageLinks_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("opened");
        QTest::newRow("no scheme") << QStringLiteral(" www.shop.cn ") << QStringLiteral("http://www.shop.cn");
        QTest::newRow("https kept") << QStringLiteral("https://shop.cn/a?b=1")
                                    << QStringLiteral("https://shop.cn/a?b=1");
        // QUrl turns scheme and host into lower case, hence the difference between input and
        // result.
        QTest::newRow("upper-case http") << QStringLiteral("HTTP://Shop.cn") << QStringLiteral("http://shop.cn");
        QTest::newRow("host with port") << QStringLiteral("shop.cn:8080/x") << QStringLiteral("http://shop.cn:8080/x");
        QTest::newRow("file") << QStringLiteral("file:///etc/passwd") << QString();
        QTest::newRow("path") << QStringLiteral("/usr/bin/xterm") << QString();
        QTest::newRow("script") << QStringLiteral("javascript:x") << QString();
        QTest::newRow("placeholder") << QStringLiteral("输入网址") << QString();
        QTest::newRow("empty") << QStringLiteral("  ") << QString();
    }
    // Needs no server: the window is never shown, and the hook records the address instead of
    // starting a browser.
    void webPageLinks()
    {
        QFETCH(QString, text);
        QFETCH(QString, opened);
        QStringList urls;
        const auto kept = CloudRows::OpenUrlProc();
        CloudRows::OpenUrlProc() = [&urls](const QUrl &u) { urls << u.toString(); };
        TQunSpaceForm w;
        w.EditQunWC->setText(text);
        w.EditQunWCClick();
        QCOMPARE(urls, opened.isEmpty() ? QStringList() : QStringList{opened});
        // In edit mode the field is being typed into: nothing opens.
        w.EditMode = true;
        w.EditQunWCClick();
        // The count is unchanged from the first click, which proves that the second one opened
        // nothing.
        QCOMPARE(urls.size(), opened.isEmpty() ? 0 : 1);
        CloudRows::OpenUrlProc() = kept;
    }

    void ownerSavesFieldsMemberCannotEdit()
    {
        MainFixture f;
        QVERIFY(f.started);
        seedGroup(f);
        as(20001);
        QPointer<TQunSpaceForm> w = OpenGroupSpace(30001, QStringLiteral("门店群"), QString(), QString());
        QVERIFY(w->EditDWMC->isReadOnly());
        w->bsSkinButton3->click();
        QCOMPARE(w->bsSkinButton3->text(), QStringLiteral("保存"));
        // The category field stays read-only even in edit mode, since its value is picked through
        // CategoryItemClick.
        QVERIFY(!w->EditDWMC->isReadOnly() && w->EditQunLB->isReadOnly());
        QVERIFY(w->bsSkinButton1->isVisibleTo(w));
        // The category already shown marks nothing.
        w->CategoryItemClick(QStringLiteral("行业交流"));
        // Field 2 is the category and field 4, further down, the text of EditDWMC. A mark stands
        // for a real difference, so choosing the present value leaves it unset.
        QVERIFY(!w->FieldChanged(2));
        w->CategoryItemClick(QStringLiteral("生活休闲"));
        QVERIFY(w->FieldChanged(2));
        w->EditDWMC->clear();
        QInputMethodEvent typed;
        typed.setCommitString(QStringLiteral("北京'店\""));
        // The committed string enters the field as typing does. setText() would not do, because a
        // QLineEdit emits textEdited only for changes made by the user. The text holds both kinds
        // of quotes to show that they reach the table unchanged.
        QApplication::sendEvent(w->EditDWMC, &typed);
        QVERIFY(w->FieldChanged(4));
        // A failed update is told; edit mode and the marks stay.
        f.sql(QStringLiteral(
            "CREATE TRIGGER NoGroupEdit BEFORE UPDATE ON ZkCrowd BEGIN SELECT RAISE(ABORT,'locked'); END"));
        // The wording of the failure message is left open; what counts is that exactly one message
        // appears.
        f.script.always(QString(), Dialogs::IdOk);
        w->bsSkinButton3->click();
        QCOMPARE(f.script.seen().size(), 1);
        QCOMPARE(w->bsSkinButton3->text(), QStringLiteral("保存"));
        QVERIFY(w->FieldChanged(2) && w->FieldChanged(4));
        f.sql(QStringLiteral("DROP TRIGGER NoGroupEdit"));
        // Nothing is typed again: the marks that survived the failure make this click send the
        // same two fields.
        w->bsSkinButton3->click();
        QCOMPARE(w->bsSkinButton3->text(), QStringLiteral("编辑"));
        QVERIFY(w->EditDWMC->isReadOnly());
        QCOMPARE(f.value(QStringLiteral("SELECT Company FROM ZkCrowd WHERE ID=30001")).toString(),
                 QStringLiteral("北京'店\""));
        QCOMPARE(f.value(QStringLiteral("SELECT QunLB FROM ZkCrowd WHERE ID=30001")).toString(),
                 QStringLiteral("生活休闲"));
        // JianJie was never marked, so it keeps its seeded value.
        QCOMPARE(f.value(QStringLiteral("SELECT JianJie FROM ZkCrowd WHERE ID=30001")).toString(),
                 QStringLiteral("门店"));
        w->close();

        as(20002);
        QPointer<TQunSpaceForm> b = OpenGroupSpace(30001, QStringLiteral("门店群"), QString(), QString());
        QVERIFY(!b->IsOwner);
        QVERIFY(!b->bsSkinButton3->isVisibleTo(b));
        // A member's click on the group avatar opens no editor.
        b->TPPanel1Click();
        // FindFormOf finds no editor window for this group.
        QVERIFY(!FindFormOf(QStringLiteral("TJIETouXiangForm"), 30001, XXLB_Qun));
        b->close();
    }

    void ownerSavesTheGroupWallMemberCannot()
    {
        MainFixture f;
        QVERIFY(f.started);
        seedGroup(f);
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("wall.jpg"));
        QImage img(600, 300, QImage::Format_RGB32);
        img.fill(qRgb(30, 140, 90));
        QVERIFY(img.save(path, "JPG"));
        as(20001);
        QPointer<TQunSpaceForm> w = OpenGroupSpace(30001, QStringLiteral("门店群"), QString(), QString());
        QCOMPARE(w->Panel2->Wall.PhotoCount(), 0);
        w->bsSkinButton3->click();
        // With no photo on the wall, the tile for adding one takes the first place.
        QCOMPARE(w->Panel2->Wall.AddTilePosition(), 1);
        // Two pictures cropped in turn through the one cropper.
        for (int n = 0; n < 2; ++n) {
            w->Panel2->OpenCropper(path);
            QVERIFY(w->Panel2->Cropper);
            // Confirming the crop puts the picture on the wall; it is not on the server until the
            // save button is clicked.
            w->Panel2->Cropper->SpeedButtonOKClick();
        }
        QCOMPARE(w->Panel2->Wall.PhotoCount(), 2);
        w->bsSkinButton3->click();
        QCOMPARE(w->bsSkinButton3->text(), QStringLiteral("编辑"));
        // Group photos are stored with the group's id in UID and are told apart by FLX.
        QCOMPARE(f.value(QStringLiteral("SELECT COUNT(*) FROM SpacePhotos WHERE UID=30001 AND FLX='QUNZPQ'")).toInt(),
                 2);
        // The inner query sorts before the values are joined, so the result does not depend on the
        // order of the rows. The two photos are numbered from 1 without a gap.
        QCOMPARE(f.value(QStringLiteral("SELECT GROUP_CONCAT(XH) FROM (SELECT XH FROM SpacePhotos WHERE UID=30001 "
                                        "AND FLX='QUNZPQ' ORDER BY XH)"))
                     .toString(),
                 QStringLiteral("1,2"));
        // A cropped file removed by another program: nothing is posted, edit mode and the photo stay.
        w->bsSkinButton3->click();
        w->Panel2->OpenCropper(path);
        w->Panel2->Cropper->SpeedButtonOKClick();
        QCOMPARE(w->Panel2->Wall.PhotoCount(), 3);
        // Slots count from 1, so this is the photo just added. The file removed is the one written
        // by the cropper, not the source picture at path, which is used again below.
        QVERIFY(QFile::remove(w->Panel2->Wall.Slot(3).MaxFile));
        // A changed field is added so that the failing save has both a photo and a field to send.
        w->CategoryItemClick(QStringLiteral("游戏玩乐"));
        f.servers->central().clearClentTrace();
        f.script.expect(QStringLiteral("图片临时文件被第三方程序清除,无法提交,请关闭后重做!"), Dialogs::IdOk);
        w->bsSkinButton3->click();
        QVERIFY(f.script.allUsed());
        QCOMPARE(w->bsSkinButton3->text(), QStringLiteral("保存"));
        QCOMPARE(w->Panel2->Wall.PhotoCount(), 3);
        QVERIFY(f.trace(QStringLiteral("SendKJPhotos")).isEmpty());
        // The fields wait too.
        QVERIFY(f.trace(QStringLiteral("RunSql")).isEmpty());
        // The wall is saved before the fields, so a wall that fails stops the whole save and
        // leaves the category marked for the next try.
        QVERIFY(w->FieldChanged(2));
        w->bsSkinButton1Click();
        // Cancelling drops the third photo and returns to the two that were saved.
        QCOMPARE(w->Panel2->Wall.PhotoCount(), 2);
        // Leaving edit mode closes a cropper still open.
        w->bsSkinButton3->click();
        w->Panel2->OpenCropper(path);
        QPointer<TJIESquareForm> cropper = w->Panel2->Cropper;
        QVERIFY(cropper && cropper->isVisible());
        w->bsSkinButton1Click();
        // Either outcome will do: the cropper may be deleted already or merely hidden.
        QVERIFY(cropper.isNull() || !cropper->isVisible());
        QCOMPARE(w->Panel2->Wall.PhotoCount(), 2);
        w->close();
        QTRY_VERIFY(w.isNull());

        // B sees the wall and cannot change it, not even by posting itself.
        as(20002);
        QPointer<TQunSpaceForm> b = OpenGroupSpace(30001, QStringLiteral("门店群"), QString(), QString());
        QCOMPARE(b->Panel2->Wall.PhotoCount(), 2);
        QVERIFY(!b->bsSkinButton3->isVisibleTo(b));
        // The tiles show the downloaded small pictures; a click shows the large one.
        QVERIFY(!b->Panel2->ImageH[0]->pixmap().isNull() && !b->Panel2->ImageH[1]->pixmap().isNull());
        // Indexes 0 and 1 hold the two saved photos; the third tile has nothing to show.
        QVERIFY(b->Panel2->ImageH[2]->pixmap().isNull());
        b->Panel2->TileClick(1);
        QVERIFY(MaxDTPicForm()->isVisible());
        QVERIFY(!MaxDTPicForm()->Bitmap.isNull());
        MaxDTPicForm()->hide();
        // Set directly, because B has no button that would do it. The deletion then works on B's
        // own copy of the wall, and it is SaveWall that the server turns down, leaving both rows
        // in place.
        b->Panel2->Wall.EditMode = true;
        QVERIFY(b->Panel2->Wall.DeleteAt(1));
        QCOMPARE(SaveWall(b->Panel2->Wall, 30001, QStringLiteral("QUNZPQ")), TWallSave::Failed);
        QCOMPARE(f.value(QStringLiteral("SELECT COUNT(*) FROM SpacePhotos WHERE UID=30001 AND FLX='QUNZPQ'")).toInt(),
                 2);
        b->close();
    }

    void closedWhileJoinWaits()
    {
        MainFixture f;
        QVERIFY(f.started);
        seedGroup(f);
        as(20003);
        QPointer<TQunSpaceForm> w = OpenGroupSpace(30001, QStringLiteral("门店群"), QString(), QString());
        f.servers->central().clearClentTrace();
        // A zero timer fires as soon as an event loop runs, which here is the one inside
        // Label20Click waiting for its answer. The window is thus closed in the middle of its own
        // call, and the rest of that call must not rely on it.
        QTimer::singleShot(0, w.data(), [w] { w->close(); });
        w->Label20Click();
        QCOMPARE(f.trace(QStringLiteral("ReqAddOneQun")).size(), 1);
        QTRY_VERIFY(w.isNull());
    }

    void groupAvatarShowsFiveHeads()
    {
        MainFixture f;
        QVERIFY(f.started);
        seedGroup(f);
        // One colour more than the editor has places for, so the oldest picture must drop out of
        // view.
        const QList<QRgb> colours = {qRgb(200, 0, 0),   qRgb(0, 200, 0),   qRgb(0, 0, 200),
                                     qRgb(200, 200, 0), qRgb(0, 200, 200), qRgb(200, 0, 200)};
        // Stored one after another, each head pushes the one before it among the former ones; the
        // last, colours[5], ends up as the current head.
        f.servers->central().withEngine([&](tsql::Engine &e) {
            for (QRgb c : colours)
                SessionHeads::store(e, 30001, true, png(c));
        });
        QVERIFY(f.startA());
        OpenGroupSpaceProc()(30001, QStringLiteral("门店群"), QString(), QString());
        QPointer<TQunSpaceForm> w = MainFixture::windows<TQunSpaceForm>().value(0);
        QVERIFY(w && w->IsOwner);
        w->TPPanel1Click();
        QPointer<TMyForm> editor = FindFormOf(QStringLiteral("TJIETouXiangForm"), 30001, XXLB_Qun);
        QVERIFY(editor && editor->isVisible());
        TAvatarEditor *e = AvatarEditorOf(editor);
        // Slot 0 the current head, slots 1..4 the former ones, newest first.
        QVERIFY(MainFixture::pump([&] { return colourOf(e->OldPanel(4)) == colours[1]; }));
        // From colours[5] as the current head, slot 1 shows colours[4] and slot 4 shows
        // colours[1]; colours[0] has no slot left.
        QCOMPARE(colourOf(e->NowPanel()), colours[5]);
        for (int slot = 1; slot <= 4; ++slot) {
            QCOMPARE(colourOf(e->OldPanel(slot)), colours[5 - slot]);
            // Each former head carries the id of its stored picture.
            QVERIFY(e->OldPanel(slot)->ID > 0);
        }
        // A second click raises the same editor.
        w->TPPanel1Click();
        int editors = 0;
        // The editors are counted by class name over all top-level windows, so a second one would
        // show even if FindFormOf returned the first.
        for (QWidget *x : QApplication::topLevelWidgets())
            if (QLatin1String(x->metaObject()->className()) == QLatin1String("TJIETouXiangForm"))
                ++editors;
        QCOMPARE(editors, 1);
        // Picking the third former head makes it the group's head.
        f.script.expect(QStringLiteral("确定将选择的头像作为当前头像吗?"), Dialogs::IdOk);
        // Slot 3 holds colours[5 - 3], that is colours[2], the colour waited for next.
        qobject_cast<TJIETouXiangForm *>(editor.data())->TPPanelOld1Click(e->OldPanel(3));
        QVERIFY(f.script.allUsed());
        QVERIFY(MainFixture::pump([&] { return colourOf(w->TPPanel1) == colours[2]; }));
        // The column holds the CRC as a signed 32-bit number, so the value is narrowed to qint32
        // before it is widened: 0xFFFFFFFF would be stored as -1, not as 4294967295.
        QCOMPARE(f.value(QStringLiteral("SELECT Crc FROM ZkHeadPic WHERE UID=30001 AND GR='Q'")).toLongLong(),
                 qint64(qint32(StrCrc32(png(colours[2])))));
        // The editor closes itself after the choice, and must be gone before the next click is to
        // open a new one.
        QTRY_VERIFY(editor.isNull());
        // A new head made in the editor goes to the server and onto the space.
        w->TPPanel1Click();
        editor = FindFormOf(QStringLiteral("TJIETouXiangForm"), 30001, XXLB_Qun);
        QVERIFY(editor);
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("head.jpg"));
        QImage img(300, 200, QImage::Format_RGB32);
        img.fill(qRgb(250, 250, 250));
        QVERIFY(img.save(path, "JPEG"));
        f.script.expect(QStringLiteral("打开"), Dialogs::IdOk, path);
        QPushButton *load = nullptr, *ok = nullptr;
        // The two buttons are found by their captions.
        for (QPushButton *b : editor->findChildren<QPushButton *>()) {
            if (b->text() == QStringLiteral("本地照片"))
                load = b;
            if (b->text() == QStringLiteral("确定"))
                ok = b;
        }
        QVERIFY(load && ok);
        load->click();
        // The order matters: the picture has to be loaded before it is confirmed, and confirming
        // closes the editor.
        ok->click();
        QTRY_VERIFY(editor.isNull());
        // The 300 by 200 picture arrives on the space as a square head of 60 by 60.
        QCOMPARE(w->TPPanel1->IconBmp().size(), QSize(60, 60));
        // The picture reaches the server some time after the editor has closed, hence the wait.
        // The former head, colours[2], has no red at all, so red above 200 can only come from the
        // new one; a limit is used because the picture went through JPEG and need not keep exactly
        // 250.
        QVERIFY(MainFixture::pump([&f] {
            return f.value(QStringLiteral("SELECT COUNT(*) FROM ZkHeadHis WHERE UID=30001 AND GR='Q'")).toInt() == 5 &&
                   qRed(QImage::fromData(f.value(QStringLiteral("SELECT Pic FROM ZkHeadPic WHERE UID=30001 AND GR='Q'"))
                                             .toByteArray())
                            .pixel(50, 50)) > 200;
        }));
        w->close();
    }
};

QUELBO_TEST_MAIN(TestQunSpace)
#include "test_qunspace.moc"
