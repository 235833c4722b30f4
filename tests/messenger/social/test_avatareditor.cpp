// The avatar editor: where a picture is shown, the darkened view, the byte-wise resampling of
// the previews, and the form's load, pick and key paths.
#include "avatarimage.h"
#include "jietouxiangform.h"
#include "testsupport.h"
#include "tppanel.h"
#include "udrag.h"

#include "testmain.h"
#include <QApplication>
#include <QClipboard>
#include <QLabel>
#include <QMouseEvent>
#include <QPointer>
#include <QTemporaryDir>
#include <QTest>

// Checks the avatar editor from its image arithmetic up to the whole form. The Avatar functions
// are tested with hand-computed numbers, and the form tests then look for the same numbers in its
// widgets: the 488 by 301 view, the 50-step darkening, the preview sizes. File dialogs and message
// boxes are answered by a DialogScript, so each expectation has to be queued before the call that
// opens the dialog. Pictures are written to a temporary directory in a single colour, so a pixel's
// value tells which copy it came from.
class TestAvatarEditor : public QObject
{
    Q_OBJECT
private slots:
    void scaleAndRect_data();
    void scaleAndRect();
    void darkenKeepsAlpha();
    void smoothResizeByFormula();
    void smoothResizeFormats();
    void loadShowsCentredAndPreviews();
    void refusesOtherTypesAndBadPictures();
    void pickOldAndEnter();
};

// Scale is picture pixels per view pixel, so above 1 means shrinking. A picture that already fits
// keeps 1.0 and is not enlarged.
void TestAvatarEditor::scaleAndRect_data()
{
    QTest::addColumn<QSize>("picture");
    QTest::addColumn<double>("scale");
    QTest::addColumn<QRect>("rect");
    // Centring drops the half pixel: left is (488-300)/2 = 94, top is (301-200)/2 = 50.5, taken as
    // 50.
    QTest::newRow("fits") << QSize(300, 200) << 1.0 << QRect(94, 50, 300, 200);
    QTest::newRow("exact") << QSize(488, 301) << 1.0 << QRect(0, 0, 488, 301);
    // The width decides: 976/488 = 2. The height becomes 150.5, cut to 150, and the top is
    // (301-150)/2 = 75.
    QTest::newRow("wide") << QSize(976, 301) << 2.0 << QRect(0, 75, 488, 150);
    QTest::newRow("tall") << QSize(100, 602) << 2.0 << QRect(219, 0, 50, 301);
    // One side too long is enough to shrink both. The height is 100/(500/488) = 97.6, cut to 97
    // rather than rounded, which puts the top at (301-97)/2 = 102.
    QTest::newRow("one side over") << QSize(500, 100) << 500.0 / 488 << QRect(0, 102, 488, 97);
}

void TestAvatarEditor::scaleAndRect()
{
    QFETCH(QSize, picture);
    QFETCH(double, scale);
    QFETCH(QRect, rect);
    const double s = Avatar::Scale(picture, QSize(488, 301));
    QCOMPARE(s, scale);
    QCOMPARE(Avatar::PictureRect(picture, QSize(488, 301), s), rect);
}

void TestAvatarEditor::darkenKeepsAlpha()
{
    QImage a(2, 1, QImage::Format_ARGB32);
    a.setPixel(0, 0, qRgba(10, 60, 255, 128));
    a.setPixel(1, 0, qRgba(50, 49, 0, 255));
    const QImage d = Avatar::DarkenBitmap(a, 50);
    // Each colour channel loses 50 and stops at 0 instead of wrapping: 10 gives 0, 60 gives 10,
    // 255 gives 205. Alpha stays 128.
    QCOMPARE(d.pixel(0, 0), qRgba(0, 10, 205, 128));
    QCOMPARE(d.pixel(1, 0), qRgba(0, 0, 0, 255));
    QCOMPARE(a.pixel(0, 0), qRgba(10, 60, 255, 128)); // the source is untouched
    QImage b(1, 1, QImage::Format_RGB888);
    b.setPixel(0, 0, qRgb(100, 200, 30));
    const QImage e = Avatar::DarkenBitmap(b, 50);
    QCOMPARE(e.format(), QImage::Format_RGB888);
    QCOMPARE(e.pixel(0, 0), qRgb(50, 150, 0));
}

void TestAvatarEditor::smoothResizeByFormula()
{
    QImage s(2, 2, QImage::Format_RGB888);
    s.setPixel(0, 0, qRgb(0, 0, 0));
    s.setPixel(1, 0, qRgb(100, 100, 100));
    s.setPixel(0, 1, qRgb(200, 200, 200));
    s.setPixel(1, 1, qRgb(40, 40, 40));
    const QImage t = Avatar::SmoothResize(s, QSize(3, 3));
    QCOMPARE(t.format(), QImage::Format_RGB888);
    // The middle target pixel lies halfway between all four source pixels, so they weigh the same.
    // Adding half the divisor before the integer division rounds the result: 342 div 4 = 85.
    QCOMPARE(qRed(t.pixel(1, 1)), 85); // (0+100+200+40 + 2) div 4
    // Corners map exactly onto source corners and must come through unblended.
    QCOMPARE(t.pixel(0, 0), s.pixel(0, 0));
    QCOMPARE(t.pixel(2, 0), s.pixel(1, 0));
    QCOMPARE(t.pixel(0, 2), s.pixel(0, 1));
    QCOMPARE(t.pixel(2, 2), s.pixel(1, 1));
    QCOMPARE(qRed(t.pixel(1, 0)), 50);  // (1*0 + 1*100 + 1) div 2
    QCOMPARE(qRed(t.pixel(0, 1)), 100); // (0 + 200 + 1) div 2
    QCOMPARE(qRed(t.pixel(2, 1)), 70);  // (100 + 40 + 1) div 2
    // A one-pixel side divides by nothing: the first row or column.
    const QImage line = Avatar::SmoothResize(s, QSize(1, 1));
    QCOMPARE(line.pixel(0, 0), s.pixel(0, 0));
}

void TestAvatarEditor::smoothResizeFormats()
{
    QImage s(4, 4, QImage::Format_ARGB32);
    s.fill(qRgba(90, 30, 200, 100));
    const QImage t = Avatar::SmoothResize(s, QSize(7, 5));
    QCOMPARE(t.format(), QImage::Format_ARGB32);
    QCOMPARE(t.size(), QSize(7, 5));
    // In a picture of one colour the weights have to add up to the divisor, or the colour would
    // drift. Alpha is held to the same rule.
    QCOMPARE(t.pixel(3, 2), qRgba(90, 30, 200, 100));
    QImage mono(4, 4, QImage::Format_Indexed8);
    mono.setColorCount(1);
    mono.setColor(0, qRgb(7, 8, 9));
    mono.fill(0);
    // For an indexed picture the colour is compared, not the format of the result.
    QCOMPARE(Avatar::SmoothResize(mono, QSize(2, 2)).pixel(1, 1), qRgb(7, 8, 9));
}

void TestAvatarEditor::loadShowsCentredAndPreviews()
{
    QTemporaryDir dir;
    const QString wide = dir.filePath(QStringLiteral("w.jpg"));
    QImage img(976, 301, QImage::Format_RGB32);
    img.fill(qRgb(120, 130, 140));
    QVERIFY(img.save(wide, "JPEG"));
    // The upper-case extension checks that the file type is matched without regard to case.
    const QString small = dir.filePath(QStringLiteral("s.BMP"));
    QImage sm(300, 200, QImage::Format_RGB32);
    sm.fill(qRgb(200, 10, 10));
    QVERIFY(sm.save(small, "BMP"));

    TJIETouXiangForm f;
    f.show();
    QCOMPARE(f.Caption(), QStringLiteral("编辑头像"));
    QVERIFY(!f.SpeedButtonOK->isEnabled());
    DialogScript script;
    script.expect(QStringLiteral("打开"), Dialogs::IdOk, small);
    f.SpeedButton1Click();
    QCOMPARE(f.Scale, 1.0);
    // PictureRect is in the form's coordinates, hence the shift by the position of Image1.
    QCOMPARE(f.PictureRect, QRect(94, 50, 300, 200).translated(f.Image1->pos()));
    QVERIFY(f.SpeedButtonOK->isEnabled());
    QCOMPARE(f.PaintBox1->size(), QSize(80, 80));
    // The 80-pixel crop frame starts centred in the view: (488-80)/2 = 204 and (301-80)/2 = 110.
    QCOMPARE(f.PaintBox1->pos(), f.Image1->pos() + QPoint(204, 110));
    // The view shows the darkened copy; the previews the bright picture.
    QCOMPARE(f.Image1->pixmap().toImage().pixel(200, 100), qRgb(150, 0, 0));
    QCOMPARE(f.TPPanel100->IconBmp().size(), QSize(100, 100));
    QCOMPARE(f.TPPanel60->IconBmp().size(), QSize(60, 60));
    QCOMPARE(f.TPPanel40->IconBmp().size(), QSize(40, 40));
    QCOMPARE(f.TPPanel100->IconBmp().pixel(50, 50), qRgb(200, 10, 10));

    script.expect(QStringLiteral("打开"), Dialogs::IdOk, wide);
    f.SpeedButton1Click();
    QCOMPARE(f.Scale, 2.0);
    QCOMPARE(f.PictureRect, QRect(0, 75, 488, 150).translated(f.Image1->pos()));
    // Dragging the frame keeps it on the shown picture; the previews follow on release.
    QVERIFY(f.Dragger);
    const QImage before = f.TPPanel100->IconBmp();
    // The local point stays at (5, 5) in every event, so only the global position can move the
    // frame. A release reports no buttons held, as Qt does.
    auto mouse = [&f](QEvent::Type t, QPoint global) {
        QMouseEvent e(t, QPointF(5, 5), QPointF(global), Qt::LeftButton,
                      t == QEvent::MouseButtonRelease ? Qt::NoButton : Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(f.PaintBox1, &e);
    };
    mouse(QEvent::MouseButtonPress, QPoint(100, 100));
    // A move of 1000 pixels each way goes far past the picture, so the frame must stop with its
    // bottom right corner on the picture's.
    mouse(QEvent::MouseMove, QPoint(1100, 1100));
    mouse(QEvent::MouseButtonRelease, QPoint(1100, 1100));
    QCOMPARE(f.PaintBox1->geometry().bottomRight(), f.PictureRect.bottomRight());
    QVERIFY(f.TPPanel100->IconBmp().size() == before.size());
    // The drag left the frame against the right edge; placing it again gives the Right key room to
    // move it.
    f.PlaceCropFrame();
    // Arrow keys move the frame by a pixel, with Shift they resize it, never below 15.
    const QPoint was = f.PaintBox1->pos();
    QTest::keyClick(&f, Qt::Key_Right);
    QCOMPARE(f.PaintBox1->pos(), was + QPoint(1, 0));
    // From 80 pixels wide, 65 presses reach 15 and the other five must change nothing. Without the
    // limit the width would end at 10.
    for (int i = 0; i < 70; ++i)
        QTest::keyClick(&f, Qt::Key_Left, Qt::ShiftModifier);
    QCOMPARE(f.PaintBox1->width(), 15);
    QVERIFY(script.allUsed());
}

void TestAvatarEditor::refusesOtherTypesAndBadPictures()
{
    QTemporaryDir dir;
    const QString good = dir.filePath(QStringLiteral("g.jpg"));
    QImage img(300, 200, QImage::Format_RGB32);
    img.fill(Qt::green);
    QVERIFY(img.save(good, "JPEG"));
    const QString png = dir.filePath(QStringLiteral("p.png"));
    QVERIFY(img.save(png, "PNG"));
    // The name and the first bytes are those of a JPEG, so the file passes the type check and
    // fails only when decoded. The inner block closes it, so the bytes are on disk before it is
    // loaded.
    const QString bad = dir.filePath(QStringLiteral("bad.jpg"));
    {
        QFile b(bad);
        QVERIFY(b.open(QIODevice::WriteOnly));
        b.write("\xFF\xD8\xFF\xE0 not really a jpeg");
    }
    TJIETouXiangForm f;
    f.show();
    DialogScript script;
    script.expect(QStringLiteral("本系统仅支持文件格式为BMP/JPG,其它格式暂不支持!"), Dialogs::IdOk);
    QVERIFY(!f.LoadPicture(png));
    // Nothing has been loaded yet, so the scale is still 0.
    QCOMPARE(f.Scale, 0.0);
    QVERIFY(f.LoadPicture(good));
    const QImage before = f.LoadedBitmap;
    const QRect rect = f.PictureRect;
    script.expect(QStringLiteral("图片无法读取"), Dialogs::IdOk);
    QVERIFY(!f.LoadPicture(bad));
    // A failed load leaves the earlier picture, its rectangle and its scale as they were.
    QCOMPARE(f.LoadedBitmap, before);
    QCOMPARE(f.PictureRect, rect);
    QCOMPARE(f.Scale, 1.0);
    QVERIFY(script.allUsed());
}

void TestAvatarEditor::pickOldAndEnter()
{
    {
        // The form deletes itself when it is done, so it lives on the heap and the QPointer turns
        // null once it has gone.
        QPointer<TJIETouXiangForm> f = new TJIETouXiangForm;
        int tag = 0;
        bool ok = false;
        f->OnPickOld = [&tag](TTPPanel *p) { tag = p ? p->property("Tag").toInt() : -1; };
        f->OnOK = [&ok](QObject *) { ok = true; };
        f->show();
        // OldPanel counts from 1 and the array from 0, so panel 3 is element 2, and its Tag is 3
        // as well.
        QCOMPARE(AvatarEditorOf(f)->OldPanel(3), f->TPPanelOld[2]);
        f->TPPanelOld[2]->OnClick(f->TPPanelOld[2]);
        QCOMPARE(tag, 3);
        QVERIFY(!ok);
        // Deletion may come only through the event loop, so this waits. The callbacks hold
        // references to tag and ok, which end with this block.
        QTRY_VERIFY(f.isNull());
    }
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("a.bmp"));
    QImage img(300, 200, QImage::Format_RGB32);
    img.fill(qRgb(1, 2, 3));
    QVERIFY(img.save(path, "BMP"));
    QPointer<TJIETouXiangForm> f = new TJIETouXiangForm;
    bool ok = false;
    f->OnOK = [&ok](QObject *) { ok = true; };
    f->show();
    DialogScript script;
    script.expect(QStringLiteral("打开"), Dialogs::IdOk, path);
    f->SpeedButton1Click();
    QTest::keyClick(f.data(), Qt::Key_Return);
    // Enter takes a different path from OK: the cropped picture goes to the clipboard, OnOK is not
    // called, and the form closes.
    QVERIFY(!ok);
    const QImage clip = QApplication::clipboard()->image();
    // The copy is two pixels smaller each way than the 80-pixel frame.
    QCOMPARE(clip.size(), QSize(78, 78));
    // The crop comes from the bright picture; the darkened one would give 0, 0, 0 here.
    QCOMPARE(clip.pixel(10, 10), qRgb(1, 2, 3));
    QTRY_VERIFY(f.isNull());
}

QUELBO_TEST_MAIN(TestAvatarEditor)
#include "test_avatareditor.moc"
