// The album photo viewers against the in-process stand-in: a like is a new thread with its tip
// only when stored, the thread pages 28 then 7 while scrolling, replies join the thread of the
// line, a reply's delete takes only itself and a thread's first line the whole thread; a photo
// that cannot be had shows none.
#include "feedfixture.h"
#include "maxpicform.h"
#include "photothread.h"
#include "pltextframe.h"
#include "testmain.h"
#include "threadlinesview.h"

#include <QBuffer>
#include <QLabel>
#include <QPushButton>
#include <QScrollBar>
#include <QTest>

// Photo 5 of the viewer, shown to everybody.
const QString kPhotoRow = QStringLiteral("INSERT INTO MSGPhotos(ID,DID,UID,FLX,ACap,IsHide) VALUES(5,20001,20001,"
                                         "'GRPhoto','开业',0)");

class TestAlbumViewer : public QObject
{
    Q_OBJECT

    static TPhotoViewRequest photo(qint64 id)
    {
        TPhotoViewRequest p;
        p.PhotoID = id;
        p.UploaderID = 20001;
        p.OwnerID = 30001;
        p.UploaderName = QStringLiteral("小王");
        p.UploadTime = QStringLiteral("2026-06-01 09:00:00");
        p.Caption = QStringLiteral("开业");
        return p;
    }
    static QStringList texts(TThreadLinesView *v)
    {
        QStringList out;
        for (int i = 0; i < v->LineCount(); ++i)
            out << v->LineText(i);
        return out;
    }
    static void post(TAlbumViewer *w, const QString &text)
    {
        w->PLTextFrame1->RxRichEdit1->setPlainText(text);
        w->PLTextFrame1->bsSkinButton3->click();
    }
    static int lineOf(TThreadLinesView *v, const QString &text)
    {
        for (int i = 0; i < v->LineCount(); ++i)
            if (v->LineText(i) == text)
                return i;
        return -1;
    }
    // The delete mark of a line, clicked as the user does (hover, then the mark).
    static void clickDelete(TThreadLinesView *v, int i)
    {
        const QRect mark = v->DeleteMarkRect(i);
        QTest::mouseMove(v->viewport(), mark.center());
        QTest::mouseClick(v->viewport(), Qt::LeftButton, {}, mark.center());
    }

private slots:
    void likeAndPaging_data()
    {
        QTest::addColumn<bool>("group");
        QTest::newRow("group viewer") << true;
        QTest::newRow("personal viewer") << false;
    }
    void likeAndPaging()
    {
        QFETCH(bool, group);
        FeedFixture f;
        f.sql(kPhotoRow); // the photo the comments go with
        QVERIFY(f.as(20001));
        for (int i = 1; i <= 29; ++i)
            f.sql(QStringLiteral("INSERT INTO MSGXCPL(XCID,UID,UMC,PLText) VALUES(5,20002,'小李',?1)"),
                  {QStringLiteral("第%1条").arg(i)});
        TAlbumViewer *w = group ? static_cast<TAlbumViewer *>(MaxPicForm()) : MaxGRPicForm();
        w->resize(1068, 300);
        w->OpenPhoto(photo(5));
        QVERIFY(w->isVisible());
        QCOMPARE(w->Caption(), group ? QStringLiteral("图片及评论") : QStringLiteral("显示图片"));
        QCOMPARE(w->Label3->text(), QStringLiteral("名称描述:开业"));
        QCOMPARE(w->ScrollBox1->LineCount(), 28);
        QVERIFY(!w->PageState.NoMore);

        // The like: a new thread of its own, the tip only now that it is stored.
        w->Label4->click();
        const qint64 like = f.value(QStringLiteral("SELECT MAX(ID) FROM MSGXCPL")).toLongLong();
        QCOMPARE(f.value(QStringLiteral("SELECT PLText||'|'||(PID=ID)||'|'||XH||'|'||UID||'|'||UMC FROM MSGXCPL "
                                        "WHERE ID=?1"),
                         {like})
                     .toString(),
                 QStringLiteral("小王 :[|2776]|1|1|20001|小王"));
        QCOMPARE(f.tips, QStringList{QStringLiteral("已成功发出【赞】")});
        QCOMPARE(w->ScrollBox1->LineCount(), 28);
        QCOMPARE(w->ScrollBox1->Line(0).ID, like);
        QCOMPARE(w->ScrollBox1->LineText(0), QStringLiteral("小王 :") + QChar(QChar::ObjectReplacementCharacter));
        QVERIFY(w->ScrollBox1->CanDelete(0) && !w->ScrollBox1->CanDelete(1));

        // Scrolling to the end reads the last 2; then there is no more.
        QScrollBar *bar = w->ScrollBox1->verticalScrollBar();
        QVERIFY(bar->maximum() > 0);
        bar->setValue(bar->maximum());
        f.clock.advance(1);
        QCOMPARE(w->ScrollBox1->LineCount(), 30);
        QVERIFY(w->PageState.NoMore);
        QCOMPARE(w->ScrollBox1->LineText(29), QStringLiteral("第1条"));
        bar->setValue(0);
        bar->setValue(bar->maximum());
        f.clock.advance(1);
        QCOMPARE(w->ScrollBox1->LineCount(), 30);
        // Only the lines in sight hold a layout.
        QVERIFY(w->ScrollBox1->LaidOutCount() <= 64);
        w->close();
    }

    void failedLikeShowsNoTip()
    {
        FeedFixture f;
        f.sql(kPhotoRow); // the photo the comments go with
        QVERIFY(f.as(20001));
        f.sql(QStringLiteral("CREATE TRIGGER NoLikes BEFORE INSERT ON MSGXCPL BEGIN SELECT RAISE(ABORT,'full'); END"));
        TMaxPicForm *w = MaxPicForm();
        w->OpenPhoto(photo(5));
        w->Label4->click();
        QVERIFY(f.tips.isEmpty());
        QCOMPARE(f.value(QStringLiteral("SELECT COUNT(*) FROM MSGXCPL")).toInt(), 0);
        // A failed post keeps what was typed.
        post(w, QStringLiteral("留着"));
        QCOMPARE(w->PLTextFrame1->RxRichEdit1->toPlainText(), QStringLiteral("留着"));
        w->close();
    }

    // The photo's owner has blocked the user: a like and a comment in either viewer are refused in
    // the service's words at their controls, and the typed comment stays.
    void blockedLikeAndCommentAreSaid_data()
    {
        QTest::addColumn<bool>("group");
        QTest::newRow("group viewer") << true;
        QTest::newRow("personal viewer") << false;
    }
    void blockedLikeAndCommentAreSaid()
    {
        QFETCH(bool, group);
        FeedFixture f;
        f.sql(kPhotoRow);
        f.sql(QStringLiteral("INSERT INTO ZkBlack(UseID,FrdID) VALUES(20001,20002)"));
        QVERIFY(f.as(20002));
        TAlbumViewer *w = group ? static_cast<TAlbumViewer *>(MaxPicForm()) : MaxGRPicForm();
        w->OpenPhoto(photo(5));
        w->Label4->click();
        QCOMPARE(f.tips, QStringList{QStringLiteral("对方拒绝接收您的评论")});
        post(w, QStringLiteral("好看"));
        QCOMPARE(f.tips.value(1), QStringLiteral("对方拒绝接收您的评论"));
        QCOMPARE(w->PLTextFrame1->RxRichEdit1->toPlainText(), QStringLiteral("好看"));
        QCOMPARE(f.value(QStringLiteral("SELECT COUNT(*) FROM MSGXCPL")).toInt(), 0);
        w->close();
    }

    void replyDeleteAndThreadDelete_data()
    {
        QTest::addColumn<bool>("group");
        QTest::newRow("group viewer") << true;
        QTest::newRow("personal viewer") << false;
    }
    void replyDeleteAndThreadDelete()
    {
        QFETCH(bool, group);
        FeedFixture f;
        f.sql(kPhotoRow); // the photo the comments go with
        auto viewer = [group]() -> TAlbumViewer * {
            return group ? static_cast<TAlbumViewer *>(MaxPicForm()) : MaxGRPicForm();
        };
        QVERIFY(f.as(20001));
        TAlbumViewer *w = viewer();
        w->OpenPhoto(photo(5));
        post(w, QStringLiteral("主题T"));
        post(w, QStringLiteral("另一个"));
        const qint64 t = f.value(QStringLiteral("SELECT ID FROM MSGXCPL WHERE PLText='主题T'")).toLongLong();
        QCOMPARE(f.value(QStringLiteral("SELECT PID FROM MSGXCPL WHERE ID=?1"), {t}).toLongLong(), t);
        QCOMPARE(texts(w->ScrollBox1), (QStringList{QStringLiteral("另一个"), QStringLiteral("主题T")}));

        // B answers T twice, the second time from his own reply line: both go into T.
        QVERIFY(f.as(20002));
        w->OpenPhoto(photo(5));
        w->ScrollBox1->ReplyClicked(lineOf(w->ScrollBox1, QStringLiteral("主题T")));
        QCOMPARE(w->ScrollBox1->Embedded(), w->PLTextFrame1);
        post(w, QStringLiteral("B的回复"));
        QCOMPARE(w->ScrollBox1->Embedded(), nullptr); // the box is back on top
        w->ScrollBox1->ReplyClicked(lineOf(w->ScrollBox1, QStringLiteral("B的回复")));
        post(w, QStringLiteral("B再回复"));
        QCOMPARE(f.value(QStringLiteral("SELECT GROUP_CONCAT(PLText||':'||XH,',') FROM (SELECT * FROM MSGXCPL WHERE "
                                        "PID=?1 ORDER BY XH)"),
                         {t})
                     .toString(),
                 QStringLiteral("主题T:1,B的回复:2,B再回复:3"));
        QCOMPARE(texts(w->ScrollBox1), (QStringList{QStringLiteral("另一个"), QStringLiteral("主题T"),
                                                    QStringLiteral("B的回复"), QStringLiteral("B再回复")}));
        // B may delete only his own lines; his reply goes alone and the thread is read again.
        QVERIFY(!w->ScrollBox1->CanDelete(lineOf(w->ScrollBox1, QStringLiteral("主题T"))));
        clickDelete(w->ScrollBox1, lineOf(w->ScrollBox1, QStringLiteral("B的回复")));
        QCOMPARE(f.value(QStringLiteral("SELECT COUNT(*) FROM MSGXCPL WHERE XCID=5")).toInt(), 3);
        QCOMPARE(texts(w->ScrollBox1),
                 (QStringList{QStringLiteral("另一个"), QStringLiteral("主题T"), QStringLiteral("B再回复")}));
        // Answering again still counts on in T.
        w->ScrollBox1->ReplyClicked(lineOf(w->ScrollBox1, QStringLiteral("主题T")));
        post(w, QStringLiteral("B第三"));
        QCOMPARE(f.value(QStringLiteral("SELECT XH FROM MSGXCPL WHERE PLText='B第三'")).toInt(), 4);

        // A deletes T's first line: the thread goes whole, B's replies too; the other thread stays.
        QVERIFY(f.as(20001));
        w->OpenPhoto(photo(5));
        clickDelete(w->ScrollBox1, lineOf(w->ScrollBox1, QStringLiteral("主题T")));
        QCOMPARE(f.value(QStringLiteral("SELECT COUNT(*) FROM MSGXCPL WHERE PID=?1"), {t}).toInt(), 0);
        QCOMPARE(texts(w->ScrollBox1), QStringList{QStringLiteral("另一个")});
        w->close();
    }
    void pictureOrNone()
    {
        FeedFixture f;
        auto bytes = [](QColor c, int w, int h) {
            QImage img(w, h, QImage::Format_RGB32);
            img.fill(c);
            QByteArray out;
            QBuffer b(&out);
            b.open(QIODevice::WriteOnly);
            img.save(&b, "JPG");
            return out;
        };
        f.sql(
            QStringLiteral("INSERT INTO MSGPhotos(ID,DID,FLX,UID,ACap,IsHide) VALUES(5,20001,'GRPhoto',20001,'开业',0),"
                           "(6,20001,'GRPhoto',20001,'',0),(7,20001,'GRPhoto',20001,'',1)"));
        f.sql(QStringLiteral("INSERT INTO MSGPhotoPics(ID,MaxPic,MinPic) VALUES(5,?1,?1),(7,?2,?2)"),
              {bytes(Qt::red, 300, 200), bytes(Qt::blue, 200, 300)});
        QVERIFY(f.as(20002));
        TPhotoViewRequest r = photo(5);
        OpenAlbumPhoto(r);
        TMaxGRPicForm *w = MaxGRPicForm();
        QCOMPARE(w->Shown().size(), QSize(300, 200));
        // Turned four times: the photo as it came; "另存为" always saves it unturned.
        w->RotateButton->click();
        QCOMPARE(w->Shown().size(), QSize(200, 300));
        for (int i = 0; i < 3; ++i)
            w->RotateButton->click();
        QCOMPARE(w->Rotation, 0);
        QCOMPARE(w->Shown().size(), QSize(300, 200));
        // A photo without a picture shows none, not the one before; so does another's hidden photo.
        for (qint64 id : {6, 7}) {
            OpenAlbumPhoto(photo(id));
            QVERIFY2(w->Shown().isNull(), qPrintable(QString::number(id)));
            QCOMPARE(w->PhotoID, id);
        }
        // Its owner still sees it; the group viewer opens through the same call.
        QVERIFY(f.as(20001));
        OpenAlbumPhoto(photo(7));
        QCOMPARE(w->Shown().size(), QSize(200, 300));
        r.GroupMode = true;
        OpenAlbumPhoto(r);
        QCOMPARE(MaxPicForm()->Shown().size(), QSize(300, 200));
        QCOMPARE(MaxPicForm()->Label1->text(), QStringLiteral("小王(30001)"));
        QCOMPARE(MaxPicForm()->Label2->text(), QStringLiteral("上传时间:2026-06-01 09:00:00"));
    }
    void readAheadOnlyWhileFresh()
    {
        FeedFixture f;
        f.sql(kPhotoRow); // the photo the comments go with
        QVERIFY(f.as(20001));
        for (int i = 1; i <= 30; ++i)
            f.sql(QStringLiteral("INSERT INTO MSGXCPL(XCID,UID,UMC,PLText) VALUES(5,20002,'小李',?1)"),
                  {QStringLiteral("第%1条").arg(i)});
        TMaxGRPicForm *w = MaxGRPicForm();
        w->resize(1068, 300);
        w->OpenPhoto(photo(5));
        QCOMPARE(w->ScrollBox1->LineCount(), 28);
        QVERIFY(QTest::qWaitFor([w] { return w->ReadAheadDone(); }, 5000));
        // Read ahead a while ago: the scroll reads the page again and sees the server's state.
        f.sql(QStringLiteral("DELETE FROM MSGXCPL WHERE PLText='第1条'"));
        f.clock.advance(31000);
        QScrollBar *bar = w->ScrollBox1->verticalScrollBar();
        bar->setValue(bar->maximum());
        f.clock.advance(1);
        QCOMPARE(w->ScrollBox1->LineCount(), 29);
        QCOMPARE(w->ScrollBox1->LineText(28), QStringLiteral("第2条"));
        QVERIFY(w->PageState.NoMore);
        // A reply box given up with its mark goes back on top.
        w->ScrollBox1->ReplyClicked(3);
        QCOMPARE(w->ScrollBox1->Embedded(), w->PLTextFrame1);
        QCOMPARE(w->PLTextFrame1->TargetID, w->ScrollBox1->Line(3).PID);
        w->PLTextFrame1->bsSkinButton1->click();
        QCOMPARE(w->ScrollBox1->Embedded(), nullptr);
        QCOMPARE(w->PLTextFrame1->parentWidget(), w->Panel6);
        QCOMPARE(w->PLTextFrame1->TargetID, 0);
        w->close();
    }
};

QUELBO_TEST_MAIN(TestAlbumViewer)
#include "test_albumviewer.moc"
