// The personal album window against the stand-in: counts and pages (10 and 101 photos), tiles
// in rows of four and then five, the owner's hide toggle and delete, a visitor's view (no
// upload, no delete, the open marker, hidden photos left out), the like, and the viewer seam.
#include "albumfixture.h"
#include "albumseams.h"
#include "albumtiles.h"
#include "anypageframe.h"
#include "editpicform.h"
#include "gerenxcform.h"
#include "pltextframe.h"
#include "testmain.h"
#include "thumbloader.h"

#include <QEnterEvent>
#include <QLabel>
#include <QPushButton>
#include <QScrollArea>
#include <QToolButton>

class TestAlbumWindow : public QObject
{
    Q_OBJECT

    static TGeRenXCForm *open(qint64 uid)
    {
        TGeRenXCForm *w = OpenPersonalAlbum(uid, uid == 20001 ? QStringLiteral("小王") : QStringLiteral("小李"),
                                            QStringLiteral("签名"), QImage());
        FeedFixture::settle();
        return w;
    }
    static void hover(QWidget *w)
    {
        QEnterEvent e(QPointF(5, 5), QPointF(5, 5), QPointF(5, 5));
        QCoreApplication::sendEvent(w, &e);
    }
    static void clickLabel(QLabel *l) { QTest::mouseClick(l, Qt::LeftButton, {}, QPoint(3, 3)); }
    // Row (from 1) of each tile shown.
    static QList<int> rowsOf(TGeRenXCForm *w)
    {
        QList<int> out;
        for (TXcMLFrame *t : w->Tiles())
            out << w->Rows().indexOf(static_cast<TXcOneFrame *>(t->parentWidget())) + 1;
        return out;
    }

private slots:
    void init() { AlbumThumbLoader().ClearCache(); }

    void pagesOfTenAndOneHundredOne()
    {
        AlbumFixture f;
        QVERIFY(f.started && f.asUser(20001));
        f.seedPhotos(10, 20001, 20001);
        TGeRenXCForm *w = open(20001);
        QCOMPARE(w->Caption(), QStringLiteral("小王的相册"));
        QCOMPARE(w->LabelXPNum->text(), QStringLiteral("共10张照片"));
        QCOMPARE(w->AnyPageFrame1->Captions(), (QStringList{"1", "2"}));
        QCOMPARE(w->TileCount, 9);
        // Newest first.
        QCOMPARE(w->Tiles().first()->PhotoCaption, QStringLiteral("照片10"));
        w->AnyPageFrame1->SpeedPhoto[1]->click();
        QCOMPARE(w->TileCount, 1);
        QCOMPARE(w->Tiles().first()->PhotoCaption, QStringLiteral("照片1"));
        w->close();

        f.seedPhotos(91, 20001, 20001);
        w = open(20001);
        QCOMPARE(w->LabelXPNum->text(), QStringLiteral("共101张照片"));
        QCOMPARE(w->AnyPageFrame1->Captions().size(), 10);
        QVERIFY(!w->AnyPageFrame1->SpeedPhotoNext->isHidden());
        w->AnyPageFrame1->SpeedPhotoNext->click();
        QCOMPARE(w->AnyPageFrame1->Captions(), (QStringList{"11", "12"}));
        QCOMPARE(w->TileCount, 9);
        w->AnyPageFrame1->SpeedPhoto[1]->click();
        QCOMPARE(w->TileCount, 2);
        QCOMPARE(w->Tiles().last()->PhotoCaption, QStringLiteral("照片1"));
        // Thumbnails arrive for the tiles shown.
        QVERIFY(MessengerFixture::waitFor([&] {
            for (TXcMLFrame *t : w->Tiles())
                if (t->Image1->Picture().isNull())
                    return false;
            return true;
        }));
        QCOMPARE(w->Tiles().first()->Image1->Picture().size(), QSize(180, 120));
        // A reload: block 1 again, page 0.
        w->TransPanel4->click();
        QCOMPARE(w->AnyPageFrame1->Captions().first(), QStringLiteral("1"));
        QCOMPARE(w->Tiles().first()->PhotoCaption, QStringLiteral("照片101"));
    }

    void pageAskedForWhileOneLoads()
    {
        AlbumFixture f;
        QVERIFY(f.started && f.asUser(20001));
        f.seedPhotos(12, 20001, 20001);
        TGeRenXCForm *w = open(20001);
        // Page 2 is asked for while page 1's request waits: it follows, the tiles are page 2's alone.
        // (Nothing kept, so page 1 is requested.)
        w->PageAhead.Drop();
        QMetaObject::invokeMethod(
            w, [w] { w->LoadPage(1); }, Qt::QueuedConnection);
        w->LoadPage(0);
        QCOMPARE(w->TileCount, 3);
        QStringList captions;
        for (TXcMLFrame *t : w->Tiles())
            captions << t->PhotoCaption;
        QCOMPARE(captions, (QStringList{"照片3", "照片2", "照片1"}));
    }

    void fourThenFiveARow()
    {
        AlbumFixture f;
        QVERIFY(f.started && f.asUser(20001));
        f.seedPhotos(9, 20001, 20001);
        TGeRenXCForm *w = open(20001);
        // A box four tiles wide (18 kept for the scroll bar).
        w->resize(w->width() - w->ScrollBox3->width() + 18 + 4 * w->TileWidth + 20, 600);
        FeedFixture::settle();
        w->TransPanel4->click();
        QCOMPARE(rowsOf(w), (QList<int>{1, 1, 1, 1, 2, 2, 2, 2, 3}));
        QCOMPARE(w->Rows().size(), 3);
        // Five a row: 6..9 move to row 2, row 3 stays empty.
        w->resize(w->width() + w->TileWidth, 600);
        FeedFixture::settle();
        QCOMPARE(rowsOf(w), (QList<int>{1, 1, 1, 1, 1, 2, 2, 2, 2}));
        QCOMPARE(w->Rows().size(), 3);
        for (TXcMLFrame *t : w->Tiles())
            QVERIFY(t->parentWidget() != w->Rows()[2]);
        // In number order within a row.
        QVERIFY(w->Tiles()[5]->x() < w->Tiles()[6]->x());
        QVERIFY(MessengerFixture::waitFor([&] { return !w->Tiles().last()->Image1->Picture().isNull(); }));
        hover(w->Tiles().first());
        QVERIFY(grabNotBlank(w, QStringLiteral("album_five_a_row")));
        QCOMPARE(w->Tiles()[5]->objectName(), QStringLiteral("XcMLCom6"));
    }

    void ownerHidesAndVisitorSeesLess()
    {
        AlbumFixture f;
        QVERIFY(f.started && f.asUser(20001));
        f.seedPhotos(3, 20001, 20001);
        TGeRenXCForm *w = open(20001);
        QVERIFY(w->bsSkinSpeedButton9->isEnabled());
        TXcMLFrame *tile = w->Tiles().first();
        QVERIFY(tile->Label5->isEnabled());
        hover(tile);
        QVERIFY(tile->Panel1->isVisible());
        QCOMPARE(tile->Image2->toolTip(), QStringLiteral("状态:公开,点击更改"));
        // Cancel changes nothing; OK hides it on the service and marks the tile.
        f.script.expect(QStringLiteral("确定要改变相片隐藏状态吗?"), Dialogs::IdCancel);
        clickLabel(tile->Image2);
        QVERIFY(!tile->IsHide);
        f.script.expect(QStringLiteral("确定要改变相片隐藏状态吗?"), Dialogs::IdOk);
        clickLabel(tile->Image2);
        QVERIFY(f.script.allUsed());
        QVERIFY(tile->IsHide);
        QCOMPARE(tile->Image2->toolTip(), QStringLiteral("状态:隐藏,点击更改"));
        const qint64 hidden = tile->PhotoID;
        QCOMPARE(f.value(QStringLiteral("SELECT IsHide FROM MSGPhotos WHERE ID=?1"), {hidden}).toInt(), 1);
        // The owner still sees it, marked, after a reload.
        w->TransPanel4->click();
        QCOMPARE(w->LabelXPNum->text(), QStringLiteral("共3张照片"));
        QVERIFY(w->Tiles().first()->IsHide);
        w->close();

        // B visits: no upload, no delete, the open marker; the hidden photo is not there.
        QVERIFY(f.asUser(20002));
        w = open(20001);
        QVERIFY(!w->bsSkinSpeedButton9->isEnabled());
        QCOMPARE(w->LabelXPNum->text(), QStringLiteral("共2张照片"));
        QCOMPARE(w->TileCount, 2);
        for (TXcMLFrame *t : w->Tiles()) {
            QVERIFY(t->PhotoID != hidden);
            QVERIFY(!t->Label5->isEnabled());
        }
        tile = w->Tiles().first();
        hover(tile);
        QCOMPARE(tile->Image2->toolTip(), QStringLiteral("点击看大图"));
        // The marker opens the large photo through the viewers' seam.
        QList<TPhotoViewRequest> opened;
        OpenPhotoViewerProc() = [&opened](const TPhotoViewRequest &r) { opened << r; };
        clickLabel(tile->Image2);
        QTest::mouseClick(tile->Image1, Qt::LeftButton, {}, QPoint(20, 20));
        OpenPhotoViewerProc() = nullptr;
        QCOMPARE(opened.size(), 2);
        QCOMPARE(opened[0].PhotoID, tile->PhotoID);
        QVERIFY(!opened[0].GroupMode);
        QCOMPARE(opened[0].UploaderID, qint64(20001));
        QCOMPARE(opened[0].Caption, tile->PhotoCaption);
        // Deleting is not offered, and the service refuses it too.
        clickLabel(tile->Label5);
        QCOMPARE(f.value(QStringLiteral("SELECT COUNT(*) FROM MSGPhotos")).toInt(), 3);
        // A like: a new thread (its own first line) with the nickname and emoticon 76, and the tip.
        clickLabel(tile->Label1);
        QCOMPARE(f.value(QStringLiteral("SELECT PLText||'/'||XCID||'/'||UID||'/'||(PID=ID)||'/'||XH FROM MSGXCPL"))
                     .toString(),
                 QStringLiteral("小李 :[|2776]/%1/20002/1/1").arg(tile->PhotoID));
        QVERIFY(f.tips.contains(QStringLiteral("已成功发出【赞】")));
    }

    void ownerDeletesAndUploads()
    {
        AlbumFixture f;
        QVERIFY(f.started && f.asUser(20001));
        f.seedPhotos(10, 20001, 20001);
        TGeRenXCForm *w = open(20001);
        TXcMLFrame *tile = w->Tiles().first();
        const qint64 id = tile->PhotoID;
        f.script.expect(QStringLiteral("确定要删除当前图片吗?"), Dialogs::IdOk);
        clickLabel(tile->Label5);
        QVERIFY(f.script.allUsed());
        // Reloaded from the timer: nine left, one page.
        QVERIFY(MessengerFixture::waitFor([&] {
            FeedFixture::settle(1);
            return w->LabelXPNum->text() == QStringLiteral("共9张照片");
        }));
        QVERIFY(w->AnyPageFrame1->Captions().isEmpty());
        QCOMPARE(f.value(QStringLiteral("SELECT COUNT(*) FROM MSGPhotos WHERE ID=?1"), {id}).toInt(), 0);
        for (TXcMLFrame *t : w->Tiles())
            QVERIFY(t->PhotoID != id);

        // Two files chosen at once: both go through the upload window, the album reloads after each.
        f.script.expect(QStringLiteral("打开"), Dialogs::IdOk,
                        f.jpeg(QStringLiteral("u1.jpg"), 900, 600) + u'\n' +
                            f.jpeg(QStringLiteral("u2.jpg"), 600, 900));
        w->bsSkinSpeedButton9->click();
        TEditPicForm *up = EditPicForm();
        QVERIFY(up->isVisible());
        QCOMPARE(up->Queued(), 1);
        for (const char *cap : {"一", "二"}) {
            QVERIFY(MessengerFixture::waitFor([&] { return up->isVisible(); }));
            up->ImmeEdit1->setText(QString::fromUtf8(cap));
            up->bsSkinSpeedButton1->click();
        }
        QVERIFY(MessengerFixture::waitFor([&] {
            FeedFixture::settle(1);
            return w->LabelXPNum->text() == QStringLiteral("共11张照片");
        }));
        QCOMPARE(w->AnyPageFrame1->Captions().size(), 2);
    }

    void commentBoxAndMainWindowHook()
    {
        AlbumFixture f;
        QVERIFY(f.started && f.asUser(20001));
        f.seedPhotos(2, 20001, 20001);
        TGeRenXCForm *w = open(20001);
        TXcMLFrame *tile = w->Tiles().first();
        clickLabel(tile->Label2);
        QVERIFY(w->CommentBox->isVisible());
        QCOMPARE(w->CommentBox->PhotoID, tile->PhotoID);
        QVERIFY(w->CommentBox->x() >= 3);
        // A page load hides it.
        w->TransPanel4->click();
        QVERIFY(!w->CommentBox->isVisible());
        // A second opening raises the same window.
        QCOMPARE(OpenPersonalAlbum(20001, QStringLiteral("小王"), QString(), QImage()), w);
    }
};

QUELBO_TEST_MAIN(TestAlbumWindow)
#include "test_albumwindow.moc"
