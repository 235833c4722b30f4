#include "editdongtaiform.h"
#include "editdtpicform.h"
#include "feedfixture.h"
#include "immeedit.h"
#include "photoroutines.h"
#include "testmain.h"
#include "zkdialogs.h"

#include <QCheckBox>
#include <QImageReader>
#include <QPushButton>
#include <QScrollBar>
#include <httplib.h>

// The feed driven through its windows against the stand-in: what reached the server and what
// the user sees.
class TestFeedFlows : public QObject
{
    Q_OBJECT

    // A composes and posts Text with the pictures, each confirmed in the cropper as it comes.
    static TEditDongTaiForm *compose(FeedFixture &f, const QStringList &files, const QString &text)
    {
        // AID is the same user the callers have signed in with as(). The text is only typed here;
        // nothing is sent until the caller presses bsSkinButton3 in PLTextFrame1.
        auto *w = new TEditDongTaiForm;
        w->AID = 20001;
        w->show();
        // One dialog answer carries all the chosen files, joined by line breaks, so a single click
        // on the first slot can fill several.
        f.script.expect(QStringLiteral("打开"), Dialogs::IdOk, files.join(u'\n'));
        w->ImageH[0]->click();
        // Each press confirms one picture, and the loop ends as soon as the cropper hides. The
        // limit of 12 covers the longest list used here, 11 names, and turns a cropper that does
        // not close into a failed check instead of an endless loop.
        for (int i = 0; i < 12 && w->Cropper()->isVisible(); ++i) {
            w->Cropper()->bsSkinSpeedButton1->click();
            FeedFixture::settle(3);
        }
        w->PLTextFrame1->RxRichEdit1->setPlainText(text);
        return w;
    }

    // Puts a post straight into the table, past the composer, and returns its ID. MAX(ID) is the
    // right row because nothing else inserts between the two statements. PID 0 makes it a post of
    // its own and not a repost. pics sets PicNum alone: no MSGDTPhotos rows are made for it.
    static qint64 post(FeedFixture &f, int uid, const QString &text, int pics = 0)
    {
        // The text is stored as given, without the escaping a composed post goes through, so a bar
        // or line break in it would have to be passed in its stored form.
        f.sql(QStringLiteral("INSERT INTO MSGDongTai(PID,UID,UMC,PLText,MKRQ,PicNum) VALUES(0,?1,?2,?3,'2026-06-01 "
                             "09:00:00',?4)"),
              {uid, uid == 20001 ? QStringLiteral("小王") : QStringLiteral("小李"), text, pics});
        return f.value(QStringLiteral("SELECT MAX(ID) FROM MSGDongTai")).toLongLong();
    }

private slots:
    // Follows one post all the way: crop files on disk, upload parts, rows in both tables,
    // pictures read back, the frame in the feed and the large viewer.
    void postWithPictures()
    {
        FeedFixture f;
        QVERIFY(f.started && f.as(20001));
        const QStringList files = {f.jpeg(QStringLiteral("a.jpg"), 1800, 1200),
                                   f.jpeg(QStringLiteral("b.jpg"), 1800, 1200),
                                   f.jpeg(QStringLiteral("c.jpg"), 1800, 1200)};
        TEditDongTaiForm *w = compose(f, files, QStringLiteral("到货|新品"));
        // Each chosen file into its own slot.
        QCOMPARE(w->PictureCount(), 3);
        // LabelH goes with filled slots: index 2 is the third picture, index 3 the first empty
        // slot.
        QVERIFY(w->LabelH[2]->isVisibleTo(w) && !w->LabelH[3]->isVisibleTo(w));
        // The paths are copied now because they are needed after posting, when both files of each
        // slot must be gone from the disk.
        QStringList temp;
        for (const auto &s : w->Slots)
            temp << s.Large << s.Small;
        for (const QString &t : temp)
            QVERIFY(QFile::exists(t));
        bool posted = false;
        w->OnPosted = [&posted](TEditDongTaiForm *) { posted = true; };
        QStringList names;
        QString uidPart;
        f.servers->central().setClentOverride([&](const QString &lx, const httplib::Request &req, httplib::Response &) {
            if (lx == QLatin1String("SendDTPhotos"))
                for (const auto &p : req.files) {
                    // httplib keeps the parts in a map sorted by name, so they arrive here in byte
                    // order, capitals before small letters. That is why DTID comes first below
                    // although the body starts with UID.
                    names << QString::fromStdString(p.first);
                    if (p.first == "UID")
                        uidPart = QString::fromStdString(p.second.content);
                }
            return false;
        });
        // The checks follow with no wait, so the row and the upload have to be finished by the
        // time click() returns.
        w->PLTextFrame1->bsSkinButton3->click();
        f.servers->central().setClentOverride({});
        QVERIFY(posted);
        const qint64 id = f.value(QStringLiteral("SELECT MAX(ID) FROM MSGDongTai")).toLongLong();
        // The typed bar is stored as "|~", since a bare bar starts an escape in stored text. The
        // frame further down shows it as a plain bar again.
        QCOMPARE(f.value(QStringLiteral("SELECT PLText||'/'||PicNum||'/'||UID FROM MSGDongTai WHERE ID=?1"), {id})
                     .toString(),
                 QStringLiteral("到货|~新品/3/20001"));
        // Every part reached the service (their order is the body's: see TestFeedLogic).
        QCOMPARE(names,
                 (QStringList{QStringLiteral("DTID"), QStringLiteral("ImageCount"), QStringLiteral("UID"),
                              QStringLiteral("maxFile1"), QStringLiteral("maxFile2"), QStringLiteral("maxFile3"),
                              QStringLiteral("minFile1"), QStringLiteral("minFile2"), QStringLiteral("minFile3")}));
        QCOMPARE(uidPart, QStringLiteral("20001"));
        QCOMPARE(f.value(QStringLiteral("SELECT COUNT(*) FROM MSGDTPhotos WHERE DTID=?1"), {id}).toInt(), 3);
        // The lowest photo ID belongs to the first picture, the one the viewer is asked for below.
        const qint64 photo =
            f.value(QStringLiteral("SELECT MIN(ID) FROM MSGDTPhotos WHERE DTID=?1"), {id}).toLongLong();
        QImage big, small;
        QVERIFY(LoadPhotoBitmap(big, QStringLiteral("DT"), QStringLiteral("Max"), photo));
        QVERIFY(LoadPhotoBitmap(small, QStringLiteral("DT"), QStringLiteral("Min"), photo));
        // The 1800x1200 source is halved to fit 900x600; the small one is a square cut scaled to
        // 80x80.
        QCOMPARE(big.size(), QSize(900, 600));
        QCOMPARE(small.size(), QSize(80, 80));
        for (const QString &t : temp)
            QVERIFY2(!QFile::exists(t), qPrintable(t));
        // First in the author's feed with its row of pictures and badge.
        TMyDongTaiForm *feed = f.feedOf(20001);
        // value(0) yields a null pointer on an empty list, so a feed without frames fails at the
        // next check instead of crashing.
        TDongTaiFrame *top = FeedFixture::frames(feed->List).value(0);
        QVERIFY(top);
        QCOMPARE(top->PostID, id);
        QCOMPARE(top->ShownText(), QStringLiteral("到货|新品"));
        // Three pictures fill one row, and one row is 88 high.
        QCOMPARE(top->Panel2->height(), 88);
        QCOMPARE(top->Label2->text(), QStringLiteral("男 36"));
        // The small pictures arrive after the frame is already shown, so the icon and IDs are
        // looked at only once PicturesDone() holds.
        QVERIFY(MessengerFixture::waitFor([top] { return top->PicturesDone(); }));
        // Two countings meet here: PicIDs and ImageH1Click count pictures from 1, while the ImageH
        // array starts at 0.
        QCOMPARE(top->PicIDs[1], photo);
        QVERIFY(!top->ImageH[0]->icon().isNull());
        // The large picture in the viewer; a picture number beyond the post's does nothing.
        top->ImageH1Click(1);
        QCOMPARE(MaxDTPicForm()->Bitmap.size(), QSize(900, 600));
        QVERIFY(MaxDTPicForm()->isVisible());
        // The turn affects what Shown() returns, 600x900, while Bitmap keeps the unturned 900x600.
        // Turning therefore does not alter the loaded picture.
        MaxDTPicForm()->bsSkinSpeedButton12Click();
        QCOMPARE(MaxDTPicForm()->Shown().size(), QSize(600, 900));
        QCOMPARE(MaxDTPicForm()->Bitmap.size(), QSize(900, 600));
        // A picture that does not come: nothing, not the one before.
        f.sql(QStringLiteral("UPDATE MSGDTPhotos SET MaxPic=?1 WHERE ID=?2"), {QByteArray("<html>no</html>"), photo});
        // The photo row still exists but its bytes no longer decode. A null Bitmap proves that the
        // viewer let go of the picture it showed a moment ago.
        top->ImageH1Click(1);
        QVERIFY(MaxDTPicForm()->Bitmap.isNull());
        top->ImageH1Click(4);
        QVERIFY(MaxDTPicForm()->Bitmap.isNull());
        QVERIFY(f.script.allUsed());
    }

    // Uses the cropper alone, with no composer and no signed-in user: load a picture, switch the
    // frame on or off, cut, and receive the files through OnCropped.
    void cropperEdges()
    {
        FeedFixture f;
        TEditDTPicForm c;
        c.show();
        // 50x50: neither enlarged; a small picture starts with a 20x20 frame.
        QVERIFY(c.LoadPicture(f.jpeg(QStringLiteral("s.jpg"), 50, 50), QStringLiteral("DTPhoto"), 20001));
        // The first click brings up the frame and the second takes it away again, so the cut below
        // covers the whole 50x50 picture.
        c.bsSkinCheckRadioBox1->click();
        QCOMPARE(c.PaintBox1->size(), QSize(20, 20));
        c.bsSkinCheckRadioBox1->click();
        QStringList got;
        // SlotIndex passes through the cropper unchanged, which is how the receiver knows the slot
        // the two files belong to.
        c.OnCropped = [&got](TEditDTPicForm *Cr) {
            got << QString::number(Cr->SlotIndex) << Cr->BigFile << Cr->SmallFile;
        };
        c.SlotIndex = 4;
        c.bsSkinSpeedButton1->click();
        QCOMPARE(got.size(), 3);
        QCOMPARE(got[0], QStringLiteral("4"));
        QCOMPARE(QImageReader(got[1]).size(), QSize(50, 50));
        QCOMPARE(QImageReader(got[2]).size(), QSize(50, 50));
        // 60x200 is shown narrower than 80: a 20x20 frame.
        c.show();
        QVERIFY(c.LoadPicture(f.jpeg(QStringLiteral("t.jpg"), 60, 200), QStringLiteral("DTPhoto"), 20001));
        c.bsSkinCheckRadioBox1->click();
        QCOMPARE(c.PaintBox1->size(), QSize(20, 20));
        // A big picture: the frame is two thirds of it; its cut is what the frame covers.
        QVERIFY(c.LoadPicture(f.jpeg(QStringLiteral("u.jpg"), 1800, 1200), QStringLiteral("DTPhoto"), 20001));
        // setChecked() instead of click() gives a frame whatever state the box was left in by the
        // previous picture; Redraw() then lays it out.
        c.bsSkinCheckRadioBox1->setChecked(true);
        c.Redraw();
        QCOMPARE(c.PaintBox1->width(), c.PictureRect.width() * 2 / 3);
        const QRect src = c.SourceRect();
        // Two thirds of 1800 is 1200, but the frame's border does not count and the shown size is
        // rounded to screen pixels. The result is a little under 1200, so a range is checked and
        // not one number.
        QVERIFY(src.width() > 1000 && src.width() < 1200);
        // A file that is no picture: said so, the window keeps its picture, nothing cropped.
        const QString text = f.dir.filePath(QStringLiteral("x.jpg"));
        QFile t(text);
        QVERIFY(t.open(QIODevice::WriteOnly));
        t.write("hello");
        t.close();
        f.script.expect(QStringLiteral("不能读取该图片文件"), Dialogs::IdOk);
        // The name ends in .jpg but the content is plain text, so the refusal has to come from
        // reading the file and not from its extension.
        QVERIFY(!c.LoadPicture(text, QStringLiteral("DTPhoto"), 20001));
        QCOMPARE(c.PictureFile, f.dir.filePath(QStringLiteral("u.jpg")));
        QVERIFY(f.script.allUsed());
        // got holds the slot number followed by the two paths, so mid(1) leaves just the files. No
        // composer took them over here, which leaves the test to delete them.
        for (const QString &p : got.mid(1))
            QFile::remove(p);
    }

    // Covers the limits of the composer: more files than slots, a file that cannot be read,
    // removal, an empty text, a refused upload and closing without posting.
    void composerSlotsAndRefusals()
    {
        FeedFixture f;
        QVERIFY(f.started && f.as(20001));
        QStringList ten;
        for (int i = 0; i < 10; ++i)
            ten << f.jpeg(QStringLiteral("p%1.jpg").arg(i), 300, 200);
        // The missing file goes in second place, between good ones, to show that a failed load
        // does not stop the files behind it. Ten readable pictures for nine slots leave one
        // without a place.
        ten.insert(1, f.dir.filePath(QStringLiteral("nothing.jpg")));
        // The message gets a standing answer, because how often it appears is not what is checked
        // here.
        f.script.always(QStringLiteral("不能读取该图片文件"), Dialogs::IdOk);
        TEditDongTaiForm *w = compose(f, ten, QString());
        QCOMPARE(w->PictureCount(), 9);
        // Nine pictures take three rows, and the panel is then 278 high.
        QCOMPARE(w->Panel1->height(), 278);
        // A click on a filled slot does nothing; removing slot 1 shifts the others down.
        const QString second = w->Slots[1].Small, first = w->Slots[0].Small;
        w->ImageH1Click(3);
        // LabelH1Click counts from 1, so this removes Slots[0] and deletes its file.
        w->LabelH1Click(1);
        QVERIFY(!QFile::exists(first));
        QCOMPARE(w->PictureCount(), 8);
        QCOMPARE(w->Slots[0].Small, second);
        // With eight pictures left, index 8 is the next free place: its button is shown for
        // choosing a file, but there is nothing in it to remove.
        QVERIFY(w->ImageH[8]->isVisibleTo(w) && !w->LabelH[8]->isVisibleTo(w));
        // No text: a tip, nothing sent.
        f.servers->central().clearClentTrace();
        // compose() was given an empty text. The trace was cleared just before, so a request found
        // in it could come only from this click.
        w->PLTextFrame1->bsSkinButton3->click();
        QCOMPARE(f.tips.value(f.tips.size() - 1), QStringLiteral("没有文字,不能发表!"));
        QVERIFY(f.servers->central().clentTrace().isEmpty());
        // An upload the service refuses: no post row, the window back with text and pictures.
        f.servers->central().setClentOverride([](const QString &lx, const httplib::Request &, httplib::Response &res) {
            if (lx != QLatin1String("SendDTPhotos"))
                return false;
            // The refusal is in the body, "0", while the HTTP status is 200. A client that looked
            // at the status alone would take the upload for done.
            res.status = 200;
            res.set_content("0", "text/plain");
            return true;
        });
        // The quote would end an SQL literal if it were not escaped, and the tag would become a
        // picture if the text were read as markup. Both must come back exactly as typed.
        w->PLTextFrame1->RxRichEdit1->setPlainText(QStringLiteral("O'Neil <img src=file:///etc/passwd>"));
        f.script.expect(QStringLiteral("动态发布失败,请重试!"), Dialogs::IdOk);
        w->PLTextFrame1->bsSkinButton3->click();
        // The upload names its post by DTID, yet no row may remain after the refusal, or the feed
        // would show a post whose pictures are missing.
        QCOMPARE(f.value(QStringLiteral("SELECT COUNT(*) FROM MSGDongTai")).toInt(), 0);
        QVERIFY(w->isVisible());
        QCOMPARE(w->PictureCount(), 8);
        QCOMPARE(w->PLTextFrame1->RxRichEdit1->toPlainText(), QStringLiteral("O'Neil <img src=file:///etc/passwd>"));
        // The files must outlive the failed attempt, because a second press of the button has to
        // send them again.
        QVERIFY(QFile::exists(w->Slots[0].Large));
        // Closing the window takes the pictures with it.
        const QString kept = w->Slots[0].Large;
        f.servers->central().setClentOverride({});
        w->close();
        QVERIFY(!QFile::exists(kept));
        QVERIFY(f.script.allUsed());
    }

    // Two users act in turn on one open window that lists A's posts, 20001 being A and 20002 being
    // B. After each click on Label2 the frame is fetched anew, as the refresh rebuilds the list.
    void likesCommentsAndReplies()
    {
        FeedFixture f;
        QVERIFY(f.started);
        const qint64 id = post(f, 20001, QStringLiteral("开业"));
        QVERIFY(f.as(20002));
        TMyDongTaiForm *feed = f.feedOf(20001);
        TDongTaiFrame *fr = FeedFixture::frames(feed->List).value(0);
        QVERIFY(fr);
        fr->bsSkinSpeedButton1->click();
        QCOMPARE(f.tips.value(f.tips.size() - 1), QStringLiteral("您成功送给了他一个赞!"));
        QCOMPARE(fr->bsSkinSpeedButton1->text(), QStringLiteral("赞(1)"));
        // From here the trace shows just the second like, which must be turned down in the window
        // without a request to the service.
        f.servers->central().clearClentTrace();
        fr->bsSkinSpeedButton1->click();
        QCOMPARE(f.tips.value(f.tips.size() - 1), QStringLiteral("您已赞过了,不能重复哦!"));
        QVERIFY(f.servers->central().clentTrace().isEmpty());
        // A refresh must not open a way to like twice: the new frame gives the same refusal, and
        // the table still holds one row.
        feed->Label2->click();
        fr = FeedFixture::frames(feed->List).value(0);
        QCOMPARE(fr->bsSkinSpeedButton1->text(), QStringLiteral("赞(1)"));
        fr->bsSkinSpeedButton1->click();
        QCOMPARE(f.tips.value(f.tips.size() - 1), QStringLiteral("您已赞过了,不能重复哦!"));
        QVERIFY(fr->Liked);
        QCOMPARE(f.value(QStringLiteral("SELECT COUNT(*) FROM MsgDTPL WHERE PID=?1 AND LX='赞'"), {id}).toInt(), 1);

        // B comments; an empty comment stays in its box.
        fr->bsSkinSpeedButton2->click();
        TPLTextFrame *box = fr->InputBox();
        QVERIFY(box);
        // Pressed with nothing typed: the box has to stay open.
        box->bsSkinButton3->click();
        QVERIFY(fr->InputBox());
        box->RxRichEdit1->setPlainText(QStringLiteral("好"));
        box->bsSkinButton3->click();
        // The box goes away and the new line appears only after the event loop has run, so the
        // checks wait for it.
        FeedFixture::settle();
        QVERIFY(!fr->InputBox());
        QCOMPARE(fr->CommentLines().size(), 1);
        QCOMPARE(fr->CommentLines()[0]->PlainText(), QStringLiteral("小李:好"));

        // A answers B's comment under it.
        QVERIFY(f.as(20001));
        feed->Label2->click();
        fr = FeedFixture::frames(feed->List).value(0);
        fr->bsSkinSpeedButton2->click();
        // Picks the line to be answered. The click on bsSkinSpeedButton2 has to come first,
        // because it is what fills CommentLines(); without it there would be no element 0.
        fr->N4Click(fr->CommentLines()[0]);
        fr->InputBox()->RxRichEdit1->setPlainText(QStringLiteral("谢谢"));
        fr->InputBox()->bsSkinButton3->click();
        FeedFixture::settle();
        // The caption counts replies as well: one comment and one answer make 2.
        QCOMPARE(fr->bsSkinSpeedButton2->text(), QStringLiteral("评论(2)"));
        // Another comment, then a second reply reading in after the first reply.
        f.sql(QStringLiteral("INSERT INTO MsgDTPL(PID,HFID,UID,UMC,HFMC,LX,PLTxt,DT) VALUES(?1,0,20002,'小李','','评',"
                             "'[|27999] <b>x</b>','2026-06-01 11:00:00')"),
              {id});
        // B's first comment has the lowest ID among the comments. It becomes the HFID of the next
        // row, which is what ties that reply to it.
        const qint64 first = f.value(QStringLiteral("SELECT MIN(ID) FROM MsgDTPL WHERE LX='评'")).toLongLong();
        f.sql(QStringLiteral(
                  "INSERT INTO MsgDTPL(PID,HFID,UID,UMC,HFMC,LX,PLTxt,DT) VALUES(?1,?2,20001,'小王','小李','评',"
                  "'再次','2026-06-01 12:00:00')"),
              {id, first});
        feed->Label2->click();
        fr = FeedFixture::frames(feed->List).value(0);
        QCOMPARE(fr->bsSkinSpeedButton2->text(), QStringLiteral("评论(4)"));
        fr->bsSkinSpeedButton2->click();
        QStringList lines;
        for (const TCommentLine *l : fr->CommentLines())
            lines << l->PlainText();
        // A reply stands under the comment it answers: the last row inserted comes third, before
        // the separate comment. The stored "[|27999]" reads back as a bracket, character 27 and
        // "999]", and the tag stays plain text. The literal is split after \x1b because the
        // compiler would otherwise take the following digits into the hex escape.
        QCOMPARE(lines, (QStringList{QStringLiteral("小李:好"), QStringLiteral("小王 回复 小李:谢谢"),
                                     QStringLiteral("小王 回复 小李:再次"),
                                     QStringLiteral("小李:[\x1b"
                                                    "999] <b>x</b>")}));
    }

    // A has blocked B: B's like and comment on A's post are refused, each said at its control in
    // the service's words; the comment stays typed in its box, and after the block is lifted the
    // same like and comment go through.
    void blockedLikeAndCommentAreSaid()
    {
        FeedFixture f;
        QVERIFY(f.started);
        const qint64 id = post(f, 20001, QStringLiteral("开业"));
        // The direction matters: UseID is the user who blocks, FrdID the one who is blocked.
        f.sql(QStringLiteral("INSERT INTO ZkBlack(UseID,FrdID) VALUES(20001,20002)"));
        QVERIFY(f.as(20002));
        TMyDongTaiForm *feed = f.feedOf(20001);
        TDongTaiFrame *fr = FeedFixture::frames(feed->List).value(0);
        QVERIFY(fr);

        fr->bsSkinSpeedButton1->click();
        // The whole list is compared, so the refusal must be the one tip given so far.
        QCOMPARE(f.tips, QStringList{QStringLiteral("对方拒绝接收您的赞")});
        // A refused like must leave Liked unset. Otherwise the attempt after the block is lifted
        // would be turned down as a repeat.
        QVERIFY(!fr->Liked);
        QCOMPARE(fr->bsSkinSpeedButton1->text(), QStringLiteral("赞"));

        fr->bsSkinSpeedButton2->click();
        TPLTextFrame *box = fr->InputBox();
        QVERIFY(box);
        box->RxRichEdit1->setPlainText(QStringLiteral("恭喜"));
        box->bsSkinButton3->click();
        FeedFixture::settle();
        QCOMPARE(f.tips.value(1), QStringLiteral("对方拒绝接收您的评论"));
        // The same pointer shows that the box was left alone, not closed and replaced by a new one
        // with the text copied over.
        QCOMPARE(fr->InputBox(), box);
        QCOMPARE(box->RxRichEdit1->toPlainText(), QStringLiteral("恭喜"));
        QVERIFY(fr->CommentLines().isEmpty());
        QCOMPARE(f.value(QStringLiteral("SELECT COUNT(*) FROM MsgDTPL WHERE PID=?1"), {id}).toInt(), 0);

        f.sql(QStringLiteral("DELETE FROM ZkBlack"));
        // Sends the text still standing in the box; nothing is typed again.
        box->bsSkinButton3->click();
        FeedFixture::settle();
        QVERIFY(!fr->InputBox());
        QCOMPARE(fr->CommentLines().size(), 1);
        fr->bsSkinSpeedButton1->click();
        QCOMPARE(f.tips.value(f.tips.size() - 1), QStringLiteral("您成功送给了他一个赞!"));
        // Two refusals and one thank-you. A comment that goes through gives no tip of its own.
        QCOMPARE(f.tips.size(), 3);
    }

    // Keeps the feed windows of both users open and switches the signed-in user between steps, so
    // that reposting, reporting and deleting are seen from either side.
    void repostsReportAndDelete()
    {
        FeedFixture f;
        QVERIFY(f.started);
        // PicNum is 2 without photo rows, which is enough to see whether a repost takes over the
        // number of the original.
        const qint64 a = post(f, 20001, QStringLiteral("原文"), 2);
        QVERIFY(f.as(20002));
        TMyDongTaiForm *feedB = f.feedOf(20002);
        // B's window shows A's post through a repost: B reposts it from A's feed window.
        TMyDongTaiForm *feedA = f.feedOf(20001);
        TDongTaiFrame *fr = FeedFixture::frames(feedA->List).value(0);
        // The handler fills in the dialog, and what it returns becomes the dialog's result. The
        // cast holds only as long as the form opened for 转载 is a TInputNoXZForm.
        f.script.expectForm(QStringLiteral("转载"), [](QDialog *d) {
            static_cast<Zk::TInputNoXZForm *>(d)->Edit1->SetText(QStringLiteral("推荐|x"));
            return int(QDialog::Accepted);
        });
        // A hand on the post brings its buttons; a click on 转载 asks for the words.
        QTest::mouseMove(fr, fr->rect().center());
        QVERIFY(fr->bsSkinSpeedButton4);
        QTest::mouseClick(fr->bsSkinSpeedButton4, Qt::LeftButton);
        const qint64 b = f.value(QStringLiteral("SELECT MAX(ID) FROM MSGDongTai")).toLongLong();
        // PID points to A's post. In the stored text "|13|10" is the line break between the fixed
        // words and the typed ones, and "|~" is the typed bar.
        QCOMPARE(
            f.value(QStringLiteral("SELECT PID||'/'||PLText||'/'||UID FROM MSGDongTai WHERE ID=?1"), {b}).toString(),
            QStringLiteral("%1/转载一个链接:|13|10推荐|~x/20002").arg(a));
        // The repost comes first in the window it was made from.
        QCOMPARE(FeedFixture::frames(feedA->List).value(0)->PostID, b);
        // This window was opened before the repost existed, so it has to be refreshed to show it.
        feedB->Label2->click();
        TDongTaiFrame *rep = FeedFixture::frames(feedB->List).value(0);
        // The frame takes the text and picture count from the original, while B's own words stand
        // in the repost line.
        QCOMPARE(rep->ShownText(), QStringLiteral("原文"));
        QCOMPARE(rep->RepostLineText(), QStringLiteral("转载一个链接:\n推荐|x"));
        QCOMPARE(rep->PicNum, quint8(2));
        // A reposts B's repost: it points at A's post.
        QVERIFY(f.as(20001));
        // Accepted with the field left as it was: reposting does not need words.
        f.script.expectForm(QStringLiteral("转载"), [](QDialog *) { return int(QDialog::Accepted); });
        // rep is itself a repost, so the new row takes over its PID and not its ID. A repost is
        // thus one step away from the original, however often it is passed on.
        rep->bsSkinSpeedButton4Click();
        QCOMPARE(f.value(QStringLiteral("SELECT PID FROM MSGDongTai WHERE ID=(SELECT MAX(ID) FROM MSGDongTai)"))
                     .toLongLong(),
                 a);

        // B reports A's post; B cannot delete it.
        QVERIFY(f.as(20002));
        feedA->Label2->click();
        TDongTaiFrame *orig = nullptr;
        // Looked up by ID, because A's new repost now stands before the original in this feed.
        for (TDongTaiFrame *x : FeedFixture::frames(feedA->List))
            if (x->PostID == a)
                orig = x;
        QVERIFY(orig);
        orig->N5Click(QStringLiteral("暴力"));
        QCOMPARE(f.value(QStringLiteral("SELECT UID||','||LX||','||RID||','||Txt FROM MsgExpose")).toString(),
                 QStringLiteral("20002,动态,%1,暴力").arg(a));
        QCOMPARE(f.tips.value(f.tips.size() - 1), QStringLiteral("举报成功，工作人员会尽快进行处理，感谢支持！"));
        // B confirms the question, so what keeps the post is the refusal of the deletion and not a
        // cancelled dialog.
        f.script.expect(QStringLiteral("确定要删除吗?"), Dialogs::IdOk);
        orig->N3Click();
        FeedFixture::settle();
        QVERIFY(FeedFixture::frames(feedA->List).contains(orig));
        QCOMPARE(f.value(QStringLiteral("SELECT COUNT(*) FROM MSGDongTai WHERE ID=?1"), {a}).toInt(), 1);
        // A deletes it: the frame goes, the repost shows the original as deleted.
        QVERIFY(f.as(20001));
        f.script.expect(QStringLiteral("确定要删除吗?"), Dialogs::IdOk);
        orig->N3Click();
        FeedFixture::settle();
        // orig is only compared as an address here. Its frame has left the list, so it must not be
        // used any more.
        QVERIFY(!FeedFixture::frames(feedA->List).contains(orig));
        QCOMPARE(f.value(QStringLiteral("SELECT COUNT(*) FROM MSGDongTai WHERE ID=?1"), {a}).toInt(), 0);
        feedB->Label2->click();
        // The repost keeps its own row when the original goes; the notice takes the place of the
        // text it can no longer read.
        QCOMPARE(FeedFixture::frames(feedB->List).value(0)->ShownText(), QStringLiteral("原帖已被删除。"));
        QVERIFY(f.script.allUsed());
    }

    // Eleven posts against a first page of 8 and further pages of 2 give 8, then 10, then 11
    // frames.
    void paging()
    {
        FeedFixture f;
        QVERIFY(f.started);
        for (int i = 1; i <= 11; ++i)
            post(f, 20001, QStringLiteral("动态%1").arg(i));
        QVERIFY(f.as(20001));
        // Cleared before the window opens, so the "TOP " queries counted later are those of this
        // window.
        f.servers->central().clearClentTrace();
        TMyDongTaiForm *w = f.feedOf(20001);
        // The window is made low enough for eight frames to overflow it; without a scroll range
        // there would be no move to the end.
        w->resize(420, 400);
        FeedFixture::settle();
        QCOMPARE(FeedFixture::frames(w->List).size(), 8);
        QCOMPARE(FeedFixture::frames(w->List).first()->ShownText(), QStringLiteral("动态11"));
        QVERIFY(!w->List.Paging.NoMore);
        QScrollBar *bar = w->ScrollBox1->verticalScrollBar();
        auto scrollEnd = [&] {
            FeedFixture::settle();
            // Going to the top first makes the next setValue() a real change, and resetting
            // ScrollPos makes it count as a move downwards. The settling before this lets the bar
            // take the new maximum after frames were added.
            bar->setValue(0);
            w->List.ScrollPos = 0;
            bar->setValue(bar->maximum());
            FeedFixture::settle();
        };
        scrollEnd();
        QCOMPARE(FeedFixture::frames(w->List).size(), 10);
        scrollEnd();
        QCOMPARE(FeedFixture::frames(w->List).size(), 11);
        // The last page asked for two posts and got one, and that short answer marks the end.
        QVERIFY(w->List.Paging.NoMore);
        const int pages = int(f.servers->central().clentTrace().filter(QStringLiteral("TOP ")).size());
        // Once NoMore is set, another trip to the end must not send a query, so the count stays
        // the same.
        scrollEnd();
        QCOMPARE(int(f.servers->central().clentTrace().filter(QStringLiteral("TOP ")).size()), pages);
        QCOMPARE(FeedFixture::frames(w->List).last()->ShownText(), QStringLiteral("动态1"));
        // A refresh starts over with the first page and must clear NoMore, or the older posts
        // could not be reached again.
        w->Label2->click();
        QCOMPARE(FeedFixture::frames(w->List).size(), 8);
        QVERIFY(!w->List.Paging.NoMore);
        // Going from 400 to 500 is a move down that ends close enough to the limit. Each of the
        // next three calls changes a single argument of this one, so each tests one condition by
        // itself.
        QVERIFY(WantsNextPage(500, 400, 1000, 450, false));
        QVERIFY(!WantsNextPage(300, 400, 1000, 450, false)); // up
        QVERIFY(!WantsNextPage(500, 400, 1000, 450, true));  // no more
        QVERIFY(!WantsNextPage(401, 400, 1000, 450, false)); // far from the end
    }
};

// The class with Q_OBJECT stands in a .cpp, so the moc output has to be included below, after the
// full class definition.
QUELBO_TEST_MAIN(TestFeedFlows)
#include "test_feedflows.moc"
