/*
 * Drives the crop windows, the picture viewer and the comment boxes as a user would, with clicks,
 * keys and mouse drags, and checks geometry, saved files and database rows. For the croppers a
 * generated JPEG goes through LoadPicture, the frame is dragged, moved or turned, and OnCropped
 * hands over a big and a small file whose sizes are read back. The corner rule is also tested by
 * itself as plain arithmetic, without a window. The slots share no state: those that need a server
 * or files build their own FeedFixture, and the _data slots supply the rows for the slot of the
 * same name.
 */
#include "dttextframe.h"
#include "editdtpicform.h"
#include "feedfixture.h"
#include "jiesquareform.h"
#include "photoroutines.h"
#include "pltextframe.h"
#include "testmain.h"
#include "udrag.h"
#include "udragjtx.h"

#include <QCheckBox>
#include <QImageReader>
#include <QPushButton>
#include <httplib.h>

using namespace uDrag;

// A left-button drag on a widget by real mouse events: press at From, one move by D, release.
static void dragBy(QWidget *w, const QPoint &From, const QPoint &D)
{
    // The global point is worked out once, before the press, because the dragged widget may move
    // under the pointer and would then map the same point elsewhere. sendEvent delivers at once,
    // so callers can check the geometry right after the drag. The move names no button of its own
    // but reports the left one as held, as Qt does for a real drag.
    const QPoint g = w->mapToGlobal(From);
    QMouseEvent press(QEvent::MouseButtonPress, From, g, Qt::LeftButton, Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(w, &press);
    QMouseEvent move(QEvent::MouseMove, From + D, g + D, Qt::NoButton, Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(w, &move);
    QMouseEvent release(QEvent::MouseButtonRelease, From + D, g + D, Qt::LeftButton, Qt::NoButton, Qt::NoModifier);
    QCoreApplication::sendEvent(w, &release);
}

// The square crop frame's corner rule, the square cropper, the comment boxes.
class TestCroppers : public QObject
{
    Q_OBJECT

private slots:
    // d is the corner's movement across, positive to the right; the height follows to keep the
    // square. Top left by 85 would leave less than the minimum, so the whole step is refused and
    // the frame stays 100x100 instead of shrinking part of the way. Top right by 60 has only 25
    // pixels above it and ends at 125x125. Bottom right may reach 126 where bottom left stops at
    // 125, so the two limits are separate.
    void cornerDrags_data()
    {
        QTest::addColumn<int>("corner");
        QTest::addColumn<int>("d");
        QTest::addColumn<QRect>("frame");
        // A 100x100 frame at (50, 25) inside 200x150.
        QTest::newRow("bottom right grows") << int(BottomRight) << 10 << QRect(50, 25, 110, 110);
        QTest::newRow("top left shrinks") << int(TopLeft) << 20 << QRect(70, 45, 80, 80);
        QTest::newRow("stops at 16 wide") << int(TopLeft) << 85 << QRect(50, 25, 100, 100);
        QTest::newRow("top right up to the top") << int(TopRight) << 60 << QRect(50, 0, 125, 125);
        QTest::newRow("bottom left down to the bottom") << int(BottomLeft) << -60 << QRect(25, 25, 125, 125);
        QTest::newRow("bottom right to the bottom") << int(BottomRight) << 80 << QRect(50, 25, 126, 126);
    }
    void cornerDrags()
    {
        QFETCH(int, corner);
        QFETCH(int, d);
        QFETCH(QRect, frame);
        const TCorners c = PlaceCorners(50, 25, 150, 125);
        // PlaceCorners takes left, top, right and bottom, and FitTarget turns the corners back
        // into a rectangle. Checking the round trip first means that a wrong result below comes
        // from DragCorner.
        QCOMPARE(FitTarget(c), QRect(50, 25, 100, 100));
        const TCorners after = DragCorner(c, TCorner(corner), d, TBounds{0, 0, 200, 150});
        const QRect r = FitTarget(after);
        QCOMPARE(r, frame);
        QCOMPARE(r.width(), r.height()); // still square
    }

    void minimumWidth()
    {
        // Toward the opposite corner: stops when the next step would leave less than 15 between.
        TCorners c = PlaceCorners(50, 25, 150, 125);
        // In steps of 1 the frame shrinks 84 times, from 100 to 16, and the other 116 calls change
        // nothing. Unlike the single step of 85 in the table, small steps do reach the minimum.
        for (int i = 0; i < 200; ++i)
            c = DragCorner(c, TopLeft, 1, TBounds{0, 0, 200, 150});
        QCOMPARE(FitTarget(c).width(), 16);
        QCOMPARE(FitTarget(c).height(), 16);
    }

    // The steps after the turns use the geometry left by the step before, so their order matters:
    // the arrow keys start from the first frame, and Enter crops the frame that they leave.
    void squareCropper()
    {
        FeedFixture f;
        auto *w = new TJIESquareForm;
        w->show();
        QVERIFY(!w->bsSkinSpeedButton1->isEnabled());
        QCOMPARE(w->Caption(), QStringLiteral("编辑图片"));
        QVERIFY(w->LoadPicture(f.jpeg(QStringLiteral("w.jpg"), 1600, 1000)));
        QVERIFY(w->bsSkinSpeedButton1->isEnabled());
        // The whole smaller side, centred, with four handles.
        QCOMPARE(w->PaintBox1->width(), w->PictureRect.height());
        QCOMPARE(w->PaintBox1->height(), w->PictureRect.height());
        QVERIFY(w->Dragger && w->Dragger->HTopLeft->isVisible());
        // Turning four times: back to the first orientation, a fresh centred frame each time.
        const QRect first = w->PaintBox1->geometry();
        for (int i = 0; i < 4; ++i) {
            // A QPointer becomes null only when its object is destroyed. The check therefore
            // proves that a turn deletes the old dragger and does not merely replace it, so no
            // handles of the old one stay behind.
            QPointer<uDrag::TDragClass> before = w->Dragger;
            w->bsSkinSpeedButton12->click();
            QVERIFY(!before && w->Dragger);
        }
        QCOMPARE(w->Turns, 0);
        QCOMPARE(w->PaintBox1->geometry(), first);
        // Shift+arrows make it non-square; keys never go below 15.
        QTest::keyClick(w, Qt::Key_Right, Qt::ShiftModifier);
        QCOMPARE(w->PaintBox1->width(), first.width() + 1);
        QCOMPARE(w->PaintBox1->height(), first.height());
        // Without Shift the arrow moves the frame instead of resizing it. The x is compared with
        // the first frame because widening by Shift+Right left the left edge where it was.
        QTest::keyClick(w, Qt::Key_Left);
        QCOMPARE(w->PaintBox1->x(), first.x() - 1);
        QStringList got;
        w->OnCropped = [&got](TJIESquareForm *c) { got << c->BigFile << c->SmallFile; };
        QTest::keyClick(w, Qt::Key_Return);
        QCOMPARE(got.size(), 2);
        // The frame's inside of the 1000 high picture, made smaller into 600x600.
        const QSize big = QImageReader(got[0]).size();
        // Shift+Right made the frame one pixel wider than high, so the width reaches the limit of
        // 600 first and the height ends slightly below it. Hence a range and not an exact number.
        QVERIFY2(big.height() <= 600 && big.height() > 590 && big.width() <= 600,
                 qPrintable(QString::number(big.height())));
        // The small picture is 80x80 even though the frame is no longer square.
        QCOMPARE(QImageReader(got[1]).size(), QSize(80, 80));
        // The cropped files stay on disk after the callback, so the test removes them itself.
        for (const QString &p : got)
            QFile::remove(p);
        // A small picture starts with a 20x20 frame.
        auto *s = new TJIESquareForm;
        s->show();
        // One short side is enough: the picture is 300 high, but its width of 70 already leads to
        // the small frame.
        QVERIFY(s->LoadPicture(f.jpeg(QStringLiteral("s.jpg"), 70, 300)));
        QCOMPARE(s->PaintBox1->size(), QSize(20, 20));
    }

    // A positive margin moves an edge outwards and a negative one inwards, so dragging the top
    // left handle by (15, 25) gives -15 and -25. Edge handles ignore the other direction: the left
    // one dragged by (-30, 50) moves its edge by 30 only. In the last row -600 is more than the
    // frame's width of 514, so the drag is refused as a whole.
    void feedCropperHandles_data()
    {
        QTest::addColumn<QString>("handle");
        QTest::addColumn<QPoint>("d");
        QTest::addColumn<QMargins>("grow"); // left, top, right, bottom edges moved outwards
        QTest::newRow("bottom right") << "HBottomRight" << QPoint(20, 10) << QMargins(0, 0, 20, 10);
        QTest::newRow("top left") << "HTopLeft" << QPoint(15, 25) << QMargins(-15, -25, 0, 0);
        QTest::newRow("top right") << "HTopRight" << QPoint(-10, -30) << QMargins(0, 30, -10, 0);
        QTest::newRow("bottom left") << "HBottomLeft" << QPoint(-40, 5) << QMargins(40, 0, 0, 5);
        QTest::newRow("left edge: across only") << "HLeft" << QPoint(-30, 50) << QMargins(30, 0, 0, 0);
        QTest::newRow("right edge: across only") << "HRight" << QPoint(-25, -40) << QMargins(0, 0, -25, 0);
        QTest::newRow("top edge: up and down only") << "HTop" << QPoint(60, -20) << QMargins(0, 20, 0, 0);
        QTest::newRow("bottom edge: up and down only") << "HBottom" << QPoint(-5, -35) << QMargins(0, 0, 0, -35);
        QTest::newRow("not below 15") << "HRight" << QPoint(-600, 0) << QMargins(0, 0, 0, 0);
    }
    void feedCropperHandles()
    {
        QFETCH(QString, handle);
        QFETCH(QPoint, d);
        QFETCH(QMargins, grow);
        FeedFixture f;
        TEditDTPicForm c;
        c.show();
        QVERIFY(c.LoadPicture(f.jpeg(QStringLiteral("h.jpg"), 1800, 1200), QStringLiteral("DTPhoto"), 20001));
        QVERIFY(!c.FrameDragger);
        // Checked several times: one frame, one set of eight handles, centred again.
        c.bsSkinCheckRadioBox1->click();
        c.bsSkinCheckRadioBox1->click();
        c.bsSkinCheckRadioBox1->click();
        QVERIFY(c.FrameDragger && c.bsSkinCheckRadioBox1->isChecked());
        // Three clicks mean on, off and on again. Handles left over from the first time would be
        // found here too and make more than eight.
        const auto handles = c.Image1->findChildren<::TDragPoint *>(Qt::FindDirectChildrenOnly);
        QCOMPARE(handles.size(), 8);
        for (::TDragPoint *h : handles)
            QVERIFY(h->isVisible());
        const QRect first = c.PaintBox1->geometry();
        // Centred in an area of 777x514: the left edge is (777 - 514) / 2 = 131, rounded down, and
        // the top edge (514 - 342) / 2 = 86.
        QCOMPARE(first, QRect((777 - 514) / 2, (514 - 342) / 2, 514, 342));

        // The namespace has to be written out, because the using directive above would make a
        // plain TDragClass mean the square cropper's uDrag::TDragClass.
        uDragJTX::TDragClass *dr = c.FrameDragger;
        // The data rows hold names, since the handles do not exist until the box is checked. A
        // name in the table must match a key here exactly; an unknown one gives a null pointer,
        // which dragBy would then use.
        const QHash<QString, ::TDragPoint *> byName = {{"HTopLeft", dr->HTopLeft},   {"HBottomLeft", dr->HBottomLeft},
                                                       {"HTopRight", dr->HTopRight}, {"HBottomRight", dr->HBottomRight},
                                                       {"HLeft", dr->HLeft},         {"HTop", dr->HTop},
                                                       {"HRight", dr->HRight},       {"HBottom", dr->HBottom}};
        dragBy(byName.value(handle), QPoint(2, 2), d);
        // For the bottom right row, (20, 10) turns 514x342 into 534x352 with the top left corner
        // unmoved.
        const QRect sized = first.marginsAdded(grow);
        QCOMPARE(c.PaintBox1->geometry(), sized);
        // The handles follow the frame's corners.
        QCOMPARE(dr->HTopLeft->X(), sized.left());
        // The handle sits on the last row inside the frame, hence the -1. With the frame unchanged
        // that is 86 + 342 - 1 = 427.
        QCOMPARE(dr->HBottomRight->Y(), sized.top() + sized.height() - 1);

        // Moving the frame itself: by the pointer's movement, once; stops at the picture's edge.
        dragBy(c.PaintBox1, QPoint(30, 30), QPoint(7, -6));
        QCOMPARE(c.PaintBox1->geometry(), sized.translated(7, -6));
        // 500 is far more than the room above the frame. The second drag checks that pushing on
        // does not carry it past the edge, and the x compared below shows that a vertical drag
        // does not shift it sideways.
        dragBy(c.PaintBox1, QPoint(30, 30), QPoint(0, -500));
        dragBy(c.PaintBox1, QPoint(30, 30), QPoint(0, -500));
        QCOMPARE(c.PaintBox1->y(), c.PictureRect.top());
        QCOMPARE(c.PaintBox1->x(), sized.x() + 7);

        // "确定" cuts what the frame shows, in the picture's own pixels.
        const QRect src = c.SourceRect();
        // Picture pixels per screen pixel. The frame's border, one pixel on each side, is not part
        // of the cut, hence the width less 2. The tolerance of 3 picture pixels allows for
        // rounding, as one screen pixel covers more than two of them.
        const double scale = 1800.0 / c.PictureRect.width();
        QVERIFY2(qAbs(src.width() - (c.PaintBox1->width() - 2) * scale) < 3, qPrintable(QString::number(src.width())));
        QVERIFY(QRect(0, 0, 1800, 1200).contains(src));
        QStringList got;
        c.OnCropped = [&got](TEditDTPicForm *Cr) { got << Cr->BigFile << Cr->SmallFile; };
        c.bsSkinSpeedButton1->click();
        QCOMPARE(got.size(), 2);
        const QSize big = QImageReader(got[0]).size();
        // Compares proportions and not sizes, because the saved file may have been made smaller
        // than the cut.
        QVERIFY(qAbs(big.width() / double(big.height()) - src.width() / double(src.height())) < 0.02);
        for (const QString &p : got)
            QFile::remove(p);
        QVERIFY(!c.FrameDragger && !c.bsSkinCheckRadioBox1->isChecked());
    }

    void feedCropperTurnAndJump()
    {
        FeedFixture f;
        TEditDTPicForm c;
        c.show();
        QVERIFY(c.LoadPicture(f.jpeg(QStringLiteral("j.jpg"), 1800, 1200), QStringLiteral("DTPhoto"), 20001));
        c.bsSkinCheckRadioBox1->click();
        // One jump of a handle past the picture: the cut stays on the picture.
        dragBy(c.FrameDragger->HTopLeft, QPoint(2, 2), QPoint(-400, -300));
        // The frame itself may leave the picture: from (131, 86) the corner goes to about (-269,
        // -214). SourceRect is what limits the cut, so its corner comes out as (0, 0).
        QVERIFY(c.PaintBox1->x() < c.PictureRect.left());
        const QRect src = c.SourceRect();
        QVERIFY2(QRect(0, 0, 1800, 1200).contains(src), qPrintable(QStringLiteral("%1,%2").arg(src.x()).arg(src.y())));
        QCOMPARE(src.topLeft(), QPoint(0, 0));
        // A turn switches cropping off: no frame, no handles.
        c.bsSkinSpeedButton12->click();
        QVERIFY(!c.bsSkinCheckRadioBox1->isChecked());
        QVERIFY(c.PaintBox1->isHidden());
        for (::TDragPoint *h : c.Image1->findChildren<::TDragPoint *>())
            QVERIFY(h->isHidden());
        // With cropping off the source is the whole picture, and after a quarter turn its sides
        // are swapped from 1800x1200.
        QCOMPARE(c.SourceRect(), QRect(0, 0, 1200, 1800));
        // Enter and arrows do nothing in this window.
        c.bsSkinCheckRadioBox1->click();
        // The same keys move and resize the frame in the square cropper, so a key handler shared
        // between the two windows would break this.
        const QRect before = c.PaintBox1->geometry();
        QTest::keyClick(&c, Qt::Key_Left);
        QTest::keyClick(&c, Qt::Key_Right, Qt::ShiftModifier);
        QCOMPARE(c.PaintBox1->geometry(), before);
        QVERIFY(c.isVisible());
    }

    void viewerBarAndSave()
    {
        FeedFixture f;
        TMaxDTPicForm v;
        QImage pic(300, 200, QImage::Format_RGB32);
        pic.fill(Qt::white);
        for (int y = 0; y < 60; ++y)
            for (int x = 0; x < 60; ++x)
                pic.setPixel(x, y, qRgb(255, 0, 0)); // the top left corner, to see turns
        v.Bitmap = pic;
        v.show();
        QCOMPARE(v.Caption(), QStringLiteral("图片显示"));
        // The bottom bar only while the pointer is within its height of the bottom.
        QVERIFY(v.Panel2->isHidden());
        // Takes y in the window's coordinates, as the bar's rule does, and maps it to Image1,
        // which receives the event. No button is held, so this is plain hovering and not a drag.
        const auto moveTo = [&v](int y) {
            const QPoint local = v.Image1->mapFrom(&v, QPoint(100, y));
            QMouseEvent me(QEvent::MouseMove, local, v.Image1->mapToGlobal(local), Qt::NoButton, Qt::NoButton,
                           Qt::NoModifier);
            QCoreApplication::sendEvent(v.Image1, &me);
        };
        // The bar is 23 pixels high, so 24 from the bottom is just outside its zone and 10 is well
        // inside.
        moveTo(v.height() - 24);
        QVERIFY(v.Panel2->isHidden());
        moveTo(v.height() - 10);
        QVERIFY(v.Panel2->isVisible());
        QCOMPARE(v.Panel2->geometry(), QRect(0, v.height() - 23, v.width(), 23));
        QVERIFY(v.bsSkinSpeedButton12->isVisible());
        v.bsSkinSpeedButton12->click();
        // The turn stays in force while saving. The saved file must still be 300x200 with red at
        // (20, 20); a turned picture would be 200x300.
        QCOMPARE(v.Rotation, 1);
        moveTo(200);
        QVERIFY(v.Panel2->isHidden());

        // "另存为": the unturned picture; an existing file only after the question.
        const QString path = f.dir.filePath(QStringLiteral("saved.jpg"));
        f.script.expect(QStringLiteral("另存为"), Dialogs::IdOk, path);
        v.N1Click();
        QImage saved(path);
        QCOMPARE(saved.size(), QSize(300, 200));
        // JPEG does not keep colours exactly, so red is tested with limits. The point lies well
        // inside the 60x60 corner.
        QVERIFY(qRed(saved.pixel(20, 20)) > 200 && qGreen(saved.pixel(20, 20)) < 80);
        // A kept picture is an ordinary file, not a private upload copy.
        QVERIFY(QFileInfo(path).permissions() & QFile::ReadOther);
        const QStringList before = f.script.seen();
        QVERIFY(!before.join(u'\n').contains(QStringLiteral("文件名已存在")));
        // The new picture has another size so that the file tells which one it holds: 300x200
        // after the question is cancelled, 40x30 once it is accepted.
        v.Bitmap = QImage(40, 30, QImage::Format_RGB32);
        v.Bitmap.fill(Qt::blue);
        f.script.expect(QStringLiteral("另存为"), Dialogs::IdOk, path);
        f.script.expect(QStringLiteral("文件名已存在,确定覆盖该文件吗?"), Dialogs::IdCancel);
        QVERIFY(!SaveBitmapAsJpg(v.Bitmap, &v));
        QCOMPARE(QImage(path).size(), QSize(300, 200));
        f.script.expect(QStringLiteral("另存为"), Dialogs::IdOk, path);
        f.script.expect(QStringLiteral("文件名已存在,确定覆盖该文件吗?"), Dialogs::IdOk);
        QVERIFY(SaveBitmapAsJpg(v.Bitmap, &v));
        QCOMPARE(QImage(path).size(), QSize(40, 30));
        // The file dialog cancelled, or nothing shown: nothing written.
        f.script.expect(QStringLiteral("另存为"), Dialogs::IdCancel);
        QVERIFY(!SaveBitmapAsJpg(v.Bitmap, &v));
        // No answer is queued for the empty image, unlike the calls before it.
        QVERIFY(!SaveBitmapAsJpg(QImage(), &v));
        QVERIFY(f.script.allUsed());
    }

    // The line and the input box are the same class in two modes, and both report to kinds, which
    // is checked once at the end. The line must be gone before the box is made, or findChild could
    // return the wrong frame.
    void commentBoxes()
    {
        FeedFixture f;
        // the photos the comments go with, shown to everybody
        f.sql(QStringLiteral("INSERT INTO MSGPhotos(ID,DID,UID,FLX,IsHide) VALUES(77,20001,20001,'GRPhoto',0),"
                             "(78,20001,20001,'GRPhoto',0)"));
        QVERIFY(f.started && f.as(20002));
        // A read line: the mark deletes it only when the owner says so.
        QWidget host;
        auto *line = new TPLTextFrame(&host);
        line->SetEditMode(false);
        line->SetTarget(5);
        line->CanDelete = true;
        line->LoadText(QStringLiteral("<b>x</b>"));
        // The tags show up as typed, so a comment's text is not treated as rich text.
        QCOMPARE(line->RxRichEdit1->toPlainText(), QStringLiteral("<b>x</b>"));
        // Captured by reference, so a new value changes what the next click gets back: 2 keeps the
        // line, 0 lets it go.
        quint8 answer = 2;
        QList<int> kinds;
        line->OnCommentEvent = [&](TCommentEventRec &r, const QString &) {
            kinds << r.Kind;
            return answer;
        };
        line->bsSkinButton1->click();
        // Gives a deferred deletion time to happen. Without it the check that the line is still
        // there could pass for a line already due to go.
        FeedFixture::settle();
        QVERIFY(host.findChild<TPLTextFrame *>()); // a failed delete keeps its line
        answer = 0;
        line->bsSkinButton1->click();
        FeedFixture::settle();
        QVERIFY(!host.findChild<TPLTextFrame *>());
        // An input box: the mark clears text first, then frees an empty box that may close.
        auto *box = new TPLTextFrame(&host);
        box->SetEditMode(true);
        box->SetTarget(9);
        box->CloseWhenEmpty = true;
        box->OnCommentEvent = [&](TCommentEventRec &r, const QString &) {
            kinds << r.Kind;
            return quint8(1);
        };
        SetCommentPlaceholder(box, QStringLiteral("我来说点什么吧…"));
        QCOMPARE(box->RxRichEdit1->placeholderText(), QStringLiteral("我来说点什么吧…"));
        box->RxRichEdit1->setPlainText(QStringLiteral("abc"));
        box->bsSkinButton3->click(); // 1: kept, cleared
        QVERIFY(box->RxRichEdit1->document()->isEmpty());
        box->RxRichEdit1->setPlainText(QStringLiteral("abc"));
        box->bsSkinButton1->click();
        FeedFixture::settle();
        QVERIFY(host.findChild<TPLTextFrame *>());
        QVERIFY(box->RxRichEdit1->document()->isEmpty());
        // The box is empty now and CloseWhenEmpty is set, so the same button that cleared the text
        // a moment ago closes the box.
        box->bsSkinButton1->click();
        FeedFixture::settle();
        QVERIFY(!host.findChild<TPLTextFrame *>());
        // In order: two clicks on the line's mark (3, 3), the text sent from the box (0) and the
        // empty box closing (4). Clearing the text raised no event, or there would be a fifth
        // entry.
        QCOMPARE(kinds, (QList<int>{3, 3, 0, 4}));

        // The photo box stores RichCommentText and keeps its text when the insert fails.
        TCommentPhotoFrame photo;
        photo.OpenFor(77);
        photo.bsSkinRichEdit1->setPlainText(QStringLiteral(" 好|看 "));
        QVERIFY(photo.bsSkinSpeedButton1Click());
        QVERIFY(photo.isHidden());
        // The spaces at both ends are gone and the bar is stored as |~. 77 is the photo given to
        // OpenFor and 20002 the user signed in above.
        QCOMPARE(f.value(QStringLiteral("SELECT PLText||'/'||XCID||'/'||UID FROM MSGXCPL")).toString(),
                 QStringLiteral("好|~看/77/20002"));
        photo.OpenFor(78);
        photo.bsSkinRichEdit1->setPlainText(QStringLiteral("再来"));
        ClearWebCookies();
        f.servers->central().forgetWebSessions();
        // Returning false leaves a request to the server's normal handling, true means the reply
        // is already written. Only InsertOneRec fails with 500, so whatever else the client asks
        // for after losing its session still works.
        f.servers->central().setClentOverride([](const QString &lx, const httplib::Request &, httplib::Response &res) {
            if (lx != QLatin1String("InsertOneRec"))
                return false;
            res.status = 500;
            return true;
        });
        QVERIFY(!photo.bsSkinSpeedButton1Click());
        QVERIFY(photo.isVisible());
        QCOMPARE(photo.bsSkinRichEdit1->toPlainText(), QStringLiteral("再来"));
        // An empty function takes the override away again.
        f.servers->central().setClentOverride({});
    }
};

QUELBO_TEST_MAIN(TestCroppers)
#include "test_croppers.moc"
