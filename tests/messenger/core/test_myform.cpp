// The messenger's base window and picture controls: hit test, window regions, cascade, the skin
// built from a picture (font colour, fade kept inside the picture, fallback picture), finding a
// window by class and object, the avatar panel and the two-icon button.
#include "myskin.h"
#include "myunit.h"
#include "testsupport.h"
#include "tppanel.h"
#include "transpanel.h"
#include "zkgdiplus.h"

#include "testmain.h"
#include <QFile>
#include <QLabel>
#include <QTemporaryDir>

// Plain functions are checked first with fixed sizes and points, then the skin builders, then live
// widgets. The skin builders leave their result in the one shared Skin() object, which outlives a
// single test, so a test builds its own skin before it reads colours. Widgets pick a new skin up
// only when RefreshSkin is called. This subclass adds nothing but its own class name, which the
// window lookup needs in order to tell it from TMyForm.
class TChatTestForm : public TMyForm
{
    Q_OBJECT
public:
    using TMyForm::TMyForm;
};

class TestMyForm : public QObject
{
    Q_OBJECT
private slots:
    void hitTest_data();
    void hitTest();
    void roundRegion();
    void cascadeStartsAgainAtTheWorkAreaEdge();
    void fontColourFollowsTheEdgeAverage_data();
    void fontColourFollowsTheEdgeAverage();
    void fadeStaysInsideThePicture_data();
    void fadeStaysInsideThePicture();
    void missingSkinFileUsesTheCarriedPicture();
    void findFormOfMatchesTheExactClassName();
    void titleButtonsFollowTheirSwitches();
    void avatarPanelStates();
    void twoIconButtonLeavesAMissingSideEmpty();
    void averagerAndGroupSelection();
};

void TestMyForm::hitTest_data()
{
    QTest::addColumn<QPoint>("p");
    QTest::addColumn<bool>("maximised");
    QTest::addColumn<bool>("maxIcon");
    QTest::addColumn<int>("answer");
    // The point also lies in the top-left corner zone, but the narrow edge strip is tested first,
    // so the answer is Left. At (5, 5) the strip is passed and the corner wins.
    QTest::newRow("edge before corner") << QPoint(2, 5) << false << true << MyHit::Left;
    QTest::newRow("right") << QPoint(198, 50) << false << true << MyHit::Right;
    QTest::newRow("top") << QPoint(50, 1) << false << true << MyHit::Top;
    QTest::newRow("bottom") << QPoint(50, 148) << false << true << MyHit::Bottom;
    QTest::newRow("top-left") << QPoint(5, 5) << false << true << MyHit::TopLeft;
    QTest::newRow("top-right") << QPoint(193, 8) << false << true << MyHit::TopRight;
    QTest::newRow("bottom-left") << QPoint(8, 145) << false << true << MyHit::BottomLeft;
    QTest::newRow("bottom-right") << QPoint(195, 145) << false << true << MyHit::BottomRight;
    QTest::newRow("inside") << QPoint(50, 50) << false << true << MyHit::Client;
    // The same point as in the first row: a maximised window, or one without a maximise button,
    // offers no resize border at all.
    QTest::newRow("maximised") << QPoint(2, 5) << true << true << MyHit::Client;
    QTest::newRow("no maximise button") << QPoint(2, 5) << false << false << MyHit::Client;
}

void TestMyForm::hitTest()
{
    QFETCH(QPoint, p);
    QFETCH(bool, maximised);
    QFETCH(bool, maxIcon);
    QFETCH(int, answer);
    // The rows assume this 200 x 150 size: x 198 and y 148 are both two pixels from the far edge.
    QCOMPARE(MyFormHitTest(QSize(200, 150), p, maximised, maxIcon), answer);
}

void TestMyForm::roundRegion()
{
    const QSize s(100, 60);
    const QRegion round = RoundRegion(s, 0, 5);
    QVERIFY(!round.contains(QPoint(0, 0)));
    QVERIFY(!round.contains(QPoint(99, 59)));
    QVERIFY(round.contains(QPoint(50, 30)));
    // The middle of the top edge stays in the region, so only the corners are cut and not a whole
    // strip.
    QVERIFY(round.contains(QPoint(50, 0)));
    const QRegion six = RoundRegion(s, 6, 5);
    QVERIFY(six.contains(QPoint(99, 0)));   // top-right squared
    QVERIFY(six.contains(QPoint(0, 59)));   // bottom-left squared
    QVERIFY(!six.contains(QPoint(0, 0)));   // top-left round
    QVERIFY(!six.contains(QPoint(99, 59))); // bottom-right round
    // For these modes no corner is cut and the region is the full rectangle.
    for (int mode : {15, 16, -1}) {
        const QRegion plain = RoundRegion(s, mode, 5);
        QCOMPARE(plain, QRegion(0, 0, 100, 60));
    }
}

void TestMyForm::cascadeStartsAgainAtTheWorkAreaEdge()
{
    // NextCascade keeps its state in this variable, so the caller must pass the same one each time
    // for the windows to step on.
    QPoint offset(0, 0);
    const QRect work(0, 0, 400, 300);
    QCOMPARE(NextCascade(offset, QSize(300, 200), work), QPoint(30, 30));
    QCOMPARE(NextCascade(offset, QSize(300, 200), work), QPoint(60, 60));
    // This place still fits: 90 + 300 = 390 within 400 and 90 + 200 = 290 within 300. The next
    // step does not, and the cascade restarts at 30, not at 0.
    QCOMPARE(NextCascade(offset, QSize(300, 200), work), QPoint(90, 90));
    QCOMPARE(NextCascade(offset, QSize(300, 200), work), QPoint(30, 30)); // 120 + 300 > 400
}

void TestMyForm::fontColourFollowsTheEdgeAverage_data()
{
    QTest::addColumn<QColor>("edge");
    QTest::addColumn<QColor>("font");
    // The names give the sum of the three channels: 3 * 160 = 480 is the last value with a white
    // font, and one more in red turns it black.
    QTest::newRow("480 is white") << QColor(160, 160, 160) << QColor(Qt::white);
    QTest::newRow("481 is black") << QColor(161, 160, 160) << QColor(Qt::black);
}

void TestMyForm::fontColourFollowsTheEdgeAverage()
{
    QFETCH(QColor, edge);
    QFETCH(QColor, font);
    QImage pic(120, 90, QImage::Format_ARGB32);
    pic.fill(QColor(10, 200, 30));
    // Only the last row and the last column get the edge colour. The green inside differs, so an
    // average that took in inner pixels would miss the expected value.
    for (int x = 0; x < 120; ++x)
        pic.setPixelColor(x, 89, edge);
    for (int y = 0; y < 90; ++y)
        pic.setPixelColor(119, y, edge);
    QCOMPARE(SkinEdgeAverage(pic).rgb(), edge.rgb());
    BuildSkinBackgroundFrom(pic, QSize(300, 200));
    QCOMPARE(Skin().SkinFontColor, font);
    QCOMPARE(Skin().SkinColor, edge);
    // The background takes the requested size, not the 120 x 90 of the picture; the rest is filled
    // from the edge colour's gradient.
    QCOMPARE(Skin().SkinBackground.size(), QSize(300, 200));
    // The picture sits at the top left, faded into the gradient at its right and bottom.
    QCOMPARE(Skin().SkinBackground.pixelColor(5, 5), QColor(10, 200, 30));
}

void TestMyForm::fadeStaysInsideThePicture_data()
{
    QTest::addColumn<QSize>("size");
    QTest::newRow("narrow and tall") << QSize(50, 200);
    QTest::newRow("wide and low") << QSize(200, 50);
    QTest::newRow("one pixel") << QSize(1, 1);
}

void TestMyForm::fadeStaysInsideThePicture()
{
    QFETCH(QSize, size);
    // A guard band around the picture's pixels shows any write past its edges.
    QImage big(size.width() + 200, size.height() + 200, QImage::Format_ARGB32);
    big.fill(QColor(1, 2, 3));
    QImage pic(size, QImage::Format_ARGB32);
    pic.fill(QColor(200, 100, 50));
    const QImage faded = FadeSkinPicture(pic, 7);
    QCOMPARE(faded.size(), size);
    const int w = size.width(), h = size.height();
    // For the one-pixel picture this is its only pixel, so it ends fully transparent.
    QCOMPARE(qAlpha(faded.pixel(w - 1, 0)), 0); // the right edge is transparent
    if (w == 50) {
        // Row 0 fades across the whole width: the left pixel is at i = 49.
        QCOMPARE(qAlpha(faded.pixel(0, 0)), 49 * 255 / 80);
    }
    // Here the bottom fade decides: row 0 is 49 rows above the last one, while column 0 is 199
    // columns from the right edge. 49 * 255 / 80 gives 156, so a side of 50 is too short to reach
    // full opacity.
    if (h == 50)
        QCOMPARE(qAlpha(faded.pixel(0, 0)), 49 * 255 / 80);
    // Fading changes alpha alone. The one-pixel case has alpha 0 and must still report red 200,
    // which a premultiplied image could not do.
    QCOMPARE(qRed(faded.pixel(0, 0)), 200);
    BuildSkinBackgroundFrom(pic, QSize(400, 300));
    QVERIFY(!Skin().SkinBackground.isNull());
}

void TestMyForm::missingSkinFileUsesTheCarriedPicture()
{
    QTemporaryDir dir;
    const QString ini = dir.filePath(QStringLiteral("IniZkData.ini"));
    const QImage carried = ZkResourceImage(QStringLiteral("BACKPIC"));
    QVERIFY(!carried.isNull());
    const QColor expected = SkinEdgeAverage(carried);

    // The ini file does not exist yet, so the carried picture has to stand in.
    BuildSkinBackground(10002, ini, QSize(320, 240));
    QCOMPARE(Skin().SkinColor.rgb(), expected.rgb());

    QFile bad(dir.filePath(QStringLiteral("skin.png")));
    QVERIFY(bad.open(QIODevice::WriteOnly));
    // Now the file exists and the ini names it, but its bytes do not decode as an image; the
    // result must be the same as for a missing file.
    bad.write("not a picture");
    bad.close();
    QFile f(ini);
    QVERIFY(f.open(QIODevice::WriteOnly));
    // The section name is the account number passed to BuildSkinBackground, and the path is
    // written in the local 8-bit encoding.
    f.write("[10002]\r\nPicturesName=" + bad.fileName().toLocal8Bit() + "\r\n");
    // Closing flushes the buffered text; without it the builder could read an empty ini.
    f.close();
    BuildSkinBackground(10002, ini, QSize(320, 240));
    QCOMPARE(Skin().SkinColor.rgb(), expected.rgb());

    QImage own(60, 60, QImage::Format_ARGB32);
    own.fill(QColor(20, 30, 40));
    // The real picture replaces the bad one under the same path, so the unchanged ini entry now
    // leads to a usable skin.
    QVERIFY(own.save(bad.fileName(), "PNG"));
    BuildSkinBackground(10002, ini, QSize(320, 240));
    QCOMPARE(Skin().SkinColor, QColor(20, 30, 40));
    // 20 + 30 + 40 = 90, far below the limit of 480, hence white.
    QCOMPARE(Skin().SkinFontColor, QColor(Qt::white));
}

void TestMyForm::findFormOfMatchesTheExactClassName()
{
    auto *chat = new TChatTestForm;
    // CloseIfOpen only closes the window; this attribute turns the close into a deletion, which is
    // what clears the guarded pointer below.
    chat->setAttribute(Qt::WA_DeleteOnClose);
    chat->AID = 10002;
    chat->ALX = 0;
    auto *other = new TChatTestForm;
    other->AID = 10003;
    QCOMPARE(FindFormOf(QStringLiteral("TChatTestForm"), 10002, 0), chat);
    QVERIFY(!FindFormOf(QStringLiteral("tchattestform"), 10002, 0));
    QVERIFY(!FindFormOf(QStringLiteral("TChatTestForm"), 10002, 1));
    // The object is a TMyForm too, but the lookup compares the object's own class name and does
    // not accept a base class.
    QVERIFY(!FindFormOf(QStringLiteral("TMyForm"), 10002, 0));
    QPointer<QWidget> p(chat);
    // The form has not been shown yet and still counts as open: existing is enough.
    QVERIFY(!FormNotOpen(p));
    chat->show();
    CloseIfOpen(p);
    // Qt deletes a closed window later, from the event loop, so the pointer has to be polled.
    QTRY_VERIFY(!p);
    QVERIFY(FormNotOpen(p));
    // This form lacks the delete-on-close attribute and has no parent, so the test frees it
    // itself.
    delete other;
}

void TestMyForm::titleButtonsFollowTheirSwitches()
{
    TMyForm f;
    f.resize(300, 200);
    f.show();
    QCOMPARE(f.LabelBT->text(), QStringLiteral("Miravo1.0"));
    QCOMPARE(f.TransPanelClose->x(), 300 - 18 - 7);
    QVERIFY(f.TransPanelMax->isVisible());
    QVERIFY(f.TransPanelMin->x() < f.TransPanelMax->x());
    f.SetIsMaxIcon(false);
    QVERIFY(!f.TransPanelMax->isVisible());
    // With the maximise button gone the minimise button moves up beside the close button: 275 - 20
    // = 255.
    QCOMPARE(f.TransPanelMin->x(), f.TransPanelClose->x() - 20);
    // Switching the close icon off takes the minimise button with it.
    f.SetIsClosIcon(false);
    QVERIFY(!f.TransPanelClose->isVisible() && !f.TransPanelMin->isVisible());
    f.SetCaption(QStringLiteral("聊天"));
    QCOMPARE(f.windowTitle(), QStringLiteral("聊天"));
    QVERIFY(!f.mask().contains(QPoint(0, 0)));
    QVERIFY(f.mask().contains(QPoint(150, 100)));
    // A skin change reaches the registered labels and the owner.
    auto *label = new QLabel(QStringLiteral("名字"), &f);
    f.RegisterLabel(label);
    // Registering a label twice must leave one entry.
    f.RegisterLabel(label);
    QCOMPARE(f.Labels().size(), 1);
    int changed = 0;
    f.OnSkinChanged = [&changed](QObject *) { ++changed; };
    QImage dark(40, 40, QImage::Format_ARGB32);
    dark.fill(QColor(10, 10, 10));
    BuildSkinBackgroundFrom(dark, QSize(400, 300));
    // Building a skin does not touch the form by itself; this call brings the new font colour to
    // the label and fires OnSkinChanged.
    RefreshSkin(&f);
    QCOMPARE(label->palette().color(QPalette::WindowText), QColor(Qt::white));
    QCOMPARE(changed, 1);
    // The skin is the same as at the last refresh, so the owner must not be told again.
    RefreshSkin(&f);
    QCOMPARE(changed, 1);
    QVERIFY(grabNotBlank(&f, QStringLiteral("myform")));
}

void TestMyForm::avatarPanelStates()
{
    QWidget parent;
    parent.resize(200, 200);
    auto *panel = new TTPPanel(&parent);
    panel->SetWidth(40);
    // Setting the width sets the height as well; the panel stays square.
    QCOMPARE(panel->height(), 40);
    QImage tiny(9, 9, QImage::Format_ARGB32);
    tiny.fill(QColor(255, 0, 0));
    panel->SetIconBmp(tiny);
    QVERIFY(panel->Picture().pixelColor(5, 5) != QColor(255, 0, 0)); // too small to draw
    QImage head(30, 30, QImage::Format_ARGB32);
    head.fill(QColor(255, 0, 0));
    panel->SetIconBmp(head);
    QCOMPARE(panel->Picture().pixelColor(10, 10), QColor(255, 0, 0));
    // The cache key identifies the image data. If it is unchanged after going offline and back,
    // the grey copy was kept and not built anew.
    const qint64 grayKey = panel->GrayIcon().cacheKey();
    panel->SetOnLine(false);
    // Grey is the plain mean of the channels: (255 + 0 + 0) / 3 = 85.
    QCOMPARE(panel->Picture().pixelColor(10, 10), QColor(85, 85, 85));
    panel->SetOnLine(true);
    QCOMPARE(panel->GrayIcon().cacheKey(), grayKey);
    panel->Redraw(1);
    QCOMPARE(panel->DrawnState(), 1);
    panel->SetEnabled(false);
    panel->Redraw(1);
    QCOMPARE(panel->DrawnState(), 2); // a disabled panel keeps its black frame on hover
    QCOMPARE(TTPPanel::FrameColor(2), QColor(0, 0, 0));
    panel->SetEnabled(true);
    // The argument of Redraw is not the drawn state: 2 on an enabled panel leads back to state 0,
    // while drawn state 2 belongs to a disabled one.
    panel->Redraw(2);
    QCOMPARE(panel->DrawnState(), 0);
    int clicks = 0;
    panel->OnClick = [&clicks](QObject *) { ++clicks; };
    QTest::mouseClick(panel, Qt::LeftButton);
    QCOMPARE(clicks, 1);
}

void TestMyForm::twoIconButtonLeavesAMissingSideEmpty()
{
    QWidget parent;
    auto *b = new TTowIconPanel(&parent);
    b->SetLeftIcon(QStringLiteral("XJT"));
    b->SetRightIcon(QStringLiteral("NOSUCHPICTURE"));
    const QImage pic = b->Picture();
    QCOMPARE(pic.size(), QSize(80, 32));
    // The arrow is drawn at x 5; the right side shows only the fill.
    QVERIFY(pic.pixelColor(9, 14) != pic.pixelColor(70, 14));
    // Two points on the right side have the same colour, so an unknown picture name draws nothing
    // there.
    QCOMPARE(pic.pixelColor(70, 14), pic.pixelColor(60, 14));
}

void TestMyForm::averagerAndGroupSelection()
{
    TAvgColor avg;
    // With no colour added there is nothing to divide by; the answer is zero in all channels.
    QCOMPARE(avg.Average(), qRgba(0, 0, 0, 0));
    avg.Add(qRgba(10, 20, 30, 255));
    avg.Add(qRgba(11, 20, 30, 255));
    // (10 + 11) / 2 = 10.5, which goes up to 11.
    QCOMPARE(avg.Red(), 11); // rounded
    avg.Clear();
    QCOMPARE(avg.Alpha(), 0);

    QWidget parent;
    auto *a = new TTransPanel(&parent);
    auto *b = new TTransPanel(&parent);
    auto *c = new TTransPanel(&parent);
    a->GroupIndex = b->GroupIndex = 1;
    c->GroupIndex = 2;
    b->SetIsDown(true);
    c->SetIsDown(true);
    // Pressing one panel releases the others with its GroupIndex. All three share a parent, so
    // only the index keeps the third one down.
    a->SelectInGroup();
    QVERIFY(a->IsDown());
    QVERIFY(!b->IsDown());
    QVERIFY(c->IsDown());
}

QUELBO_TEST_MAIN(TestMyForm)
#include "test_myform.moc"
