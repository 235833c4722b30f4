/*
 * Checks translucent tiles, their count badge and a scroll box. A tile has one blend percentage
 * for each state, 50 idle, 60 hovered and 90 down, and the tests read it directly or measure it in
 * rendered pixels. Hovering is started by an enter event and ended by a timer that looks at the
 * cursor position, so the tests place the cursor as well as send events. The scroll box takes the
 * focus while the mouse is inside, turns keys and wheel steps into scrolling and reports when the
 * end is near. Timers run on a FakeClock.
 */
#include "alphapanel.h"
#include "controlsbresources.h"
#include "controltestutil.h"
#include "numimage.h"
#include "qpscrollbox.h"
#include "testsupport.h"
#include "transpanel.h"

#include "testmain.h"
#include <QCursor>
#include <QEnterEvent>
#include <QLabel>
#include <QLineEdit>
#include <QScrollBar>
#include <QTest>

namespace {
// Sends just the notice; the cursor stays where it is, which lets a test hold the two apart.
void leave(QWidget *w)
{
    QEvent e(QEvent::Leave);
    QCoreApplication::sendEvent(w, &e);
}

// A tile over a white background, so the blend shows in the picture.
QImage tileOverWhite(QWidget *tile)
{
    QImage img(tile->size(), QImage::Format_ARGB32);
    img.fill(Qt::white);
    tile->render(&img, QPoint(), QRegion(), QWidget::DrawChildren);
    return img;
}
} // namespace

class TestTiles : public QObject
{
    Q_OBJECT
private slots:
    void blendValues()
    {
        // Turns a percentage into an alpha from 0 to 255 and cuts off the fraction: 60 % is
        // exactly 153, while 50 % is 127.5 and becomes 127.
        QCOMPARE(TColorTran::alpha(60), 153);
        QCOMPARE(TColorTran::alpha(50), 127);
        QCOMPARE(TColorTran::alpha(90), 229);
        // Yellow at 50 % over white: blue channel 255 * (1 - 127/255).
        TTransPanel t;
        const QColor mid = tileOverWhite(&t).pixelColor(40, 40);
        QCOMPARE(mid.red(), 255);
        // One step of tolerance allows for rounding while blending.
        QVERIFY(qAbs(mid.blue() - 128) <= 1);
        // Rounded: the outermost corner pixel stays untouched, its inner neighbour is drawn.
        const QImage img = tileOverWhite(&t);
        QCOMPARE(img.pixelColor(0, 0), QColor(Qt::white));
        QVERIFY(qAbs(img.pixelColor(1, 1).blue() - mid.blue()) <= 1);
        t.SetIsRounded(false);
        // Without rounding the corner pixel has the same blended colour as the middle.
        QCOMPARE(tileOverWhite(&t).pixelColor(0, 0), mid);
    }

    void transPanelHoverAndDown()
    {
        FakeClock clock;
        QWidget host;
        host.resize(300, 200);
        auto *t = new TTransPanel(&host);
        t->move(10, 10);
        host.show();
        QCursor::setPos(t->mapToGlobal(QPoint(5, 5)));
        enter(t);
        QCOMPARE(t->Color(), t->CTEnter.Color);
        QCOMPARE(t->BlendValue(), 60);
        // Only the cursor is moved and no leave event is sent, so the timer has to restore the
        // idle colour and blend, and then stop itself.
        QCursor::setPos(host.mapToGlobal(QPoint(250, 150)));
        clock.advance(300); // the leave notice was missed
        QCOMPARE(t->Color(), t->CTLeave.Color);
        QCOMPARE(t->BlendValue(), 50);
        QVERIFY(!t->HoverTimer->isActive());

        QPixmap up(10, 10), down(12, 12), off(8, 8);
        up.fill(Qt::green);
        down.fill(Qt::blue);
        off.fill(Qt::gray);
        // Three different sizes let CurrentIcon() be recognised by its size alone: 10 for up, 12
        // for down, 8 for disabled.
        t->SetIconUp(up);
        t->SetIocnDown(down);
        t->SetInvalidBmp(off);
        QCOMPARE(t->CurrentIcon().size(), QSize(10, 10));
        QCOMPARE(t->IconImage->pos(), QPoint(37, 37));
        t->SetIsDown(true);
        QCOMPARE(t->BlendValue(), 90);
        QCOMPARE(t->CurrentIcon().size(), QSize(12, 12));
        QCursor::setPos(t->mapToGlobal(QPoint(5, 5)));
        enter(t); // hovering a down tile changes nothing
        QCOMPARE(t->BlendValue(), 90);
        QVERIFY(!t->HoverTimer->isActive());
        // Disabling overrides the down state in both icon and blend but does not clear it, so the
        // down icon is back after enabling.
        t->SetEnabled(false);
        QCOMPARE(t->CurrentIcon().size(), QSize(8, 8));
        QCOMPARE(t->BlendValue(), 50);
        t->SetEnabled(true);
        QCOMPARE(t->CurrentIcon().size(), QSize(12, 12));

        int clicks = 0;
        t->OnClick = [&](QObject *) { ++clicks; };
        // The icon is a child lying over the tile, so a click on it has to be passed on and
        // counted like one on the tile itself.
        QTest::mouseClick(t->IconImage, Qt::LeftButton);
        QTest::mouseClick(t, Qt::LeftButton, {}, QPoint(3, 3));
        QCOMPARE(clicks, 2);
        t->SetBoxNum(7);
        t->SetBorder(true);
        saveAndCheck(&host, QStringLiteral("transpanel"));
    }

    void badge_data()
    {
        QTest::addColumn<int>("count");
        QTest::addColumn<bool>("shown");
        QTest::addColumn<int>("width");
        // Width 0 is a placeholder, as the test returns before the width check when no badge is
        // shown.
        QTest::newRow("zero") << 0 << false << 0;
        QTest::newRow("seven") << 7 << true << 14;
        QTest::newRow("forty-two") << 42 << true << 16;
        QTest::newRow("many") << 150 << true << 16;
    }
    void badge()
    {
        QFETCH(int, count);
        QFETCH(bool, shown);
        QFETCH(int, width);
        QWidget host;
        host.resize(85, 85);
        TNumImage badge(&host);
        badge.SetCount(quint32(count));
        QCOMPARE(!badge.isHidden(), shown);
        // Count keeps the value it was given, even 150, where the picture shows less.
        QCOMPARE(badge.Count, quint32(count));
        if (!shown) {
            QVERIFY(badge.pixmap().isNull());
            return;
        }
        QCOMPARE(badge.pixmap().width(), width);
        // The badge sits in its parent's top right corner: one digit is 14 wide and starts at x =
        // 71, two digits are 16 wide and start at 69.
        QCOMPARE(badge.pos(), QPoint(85 - width, 0));
        const QImage img = badge.pixmap().toImage();
        bool red = false, white = false;
        for (int y = 0; y < img.height(); ++y)
            for (int x = 0; x < img.width(); ++x) {
                const QColor c = img.pixelColor(x, y);
                // Looks for the solid red ground and the light digits anywhere in the picture. The
                // limits for white are looser because smoothed digit edges mix with the red.
                red = red || (c.red() > 240 && c.green() < 16 && c.blue() < 16 && c.alpha() == 255);
                white = white || (c.red() > 200 && c.green() > 160 && c.blue() > 160 && c.alpha() > 200);
            }
        QVERIFY(red && white);
        // 150 reads as 99: the same picture.
        if (count == 150)
            QCOMPARE(TNumImage::BadgeImage(150), TNumImage::BadgeImage(99));
        img.save(testArtifactDir() + QStringLiteral("/ctlb_badge_%1.png").arg(count));
    }

    void alphaPanelGroup()
    {
        QWidget row;
        row.resize(400, 100);
        TAlphaPanel *a = new TAlphaPanel(&row), *b = new TAlphaPanel(&row), *c = new TAlphaPanel(&row);
        b->move(90, 0);
        c->move(180, 0);
        // a and b keep the default group, so c can stay down beside either of them.
        c->GroupIndex = 1;
        a->SetCaption(QStringLiteral("日报"));
        b->SetCaption(QStringLiteral("月报"));
        c->SetCaption(QStringLiteral("年报"));
        a->SetPicUp(ControlsB::picture(QStringLiteral("icon1")));
        c->SelectInGroup();
        a->SelectInGroup();
        QVERIFY(a->IsDown());
        // Selecting b must release a, and the blend values must follow: 90 for the one down, 50
        // for the one released.
        b->SelectInGroup();
        QVERIFY(b->IsDown());
        QVERIFY(!a->IsDown());
        QVERIFY(c->IsDown()); // another group
        QCOMPARE(b->BlendValue(), 90);
        QCOMPARE(a->BlendValue(), 50);
        QObject *changed = nullptr;
        a->VisibleChange = [&](QObject *o) { changed = o; };
        a->SetVisible(true);
        QCOMPARE(changed, a);
        a->SetBoxNum(3);
        saveAndCheck(&row, QStringLiteral("alphapanels"));

        // Disabled tiles paint in DisEnabledColor.
        TAlphaPanel d;
        d.DisEnabledColor = VclColor::clBlue;
        d.SetEnabled(false);
        const QColor off = tileOverWhite(&d).pixelColor(40, 40);
        // Blue at the idle blend over white: blue stays 255 and red falls to 255 - 127 = 128.
        QVERIFY2(qAbs(off.red() - 128) <= 1 && off.blue() == 255, qPrintable(off.name()));
    }

    void alphaPanelHover()
    {
        FakeClock clock;
        QWidget host;
        host.resize(300, 200);
        auto *t = new TAlphaPanel(&host);
        host.show();
        QCursor::setPos(t->mapToGlobal(QPoint(5, 5)));
        enter(t);
        QCOMPARE(t->BlendValue(), 60);
        // A leave event alone does not end the hover while the cursor is still over the tile.
        leave(t); // still inside: the timer keeps watching
        QCOMPARE(t->BlendValue(), 60);
        QCursor::setPos(host.mapToGlobal(QPoint(250, 150)));
        // The cursor is looked at every 300 ms, so nothing may change at 299 and the idle blend
        // must be back one millisecond later.
        clock.advance(299);
        QCOMPARE(t->BlendValue(), 60);
        clock.advance(1);
        QCOMPARE(t->BlendValue(), 50);
    }

    void scrollBox()
    {
        FakeClock clock;
        QWidget form;
        form.resize(400, 400);
        auto *other = new QLineEdit(&form);
        other->setGeometry(0, 360, 100, 20);
        auto *box = new TQpScrollBox(&form);
        box->setGeometry(0, 0, 300, 300);
        auto *content = new QWidget;
        // Taller than the 300 pixel box but narrower, so there is something to scroll vertically.
        content->resize(280, 1000);
        box->setWidget(content);
        form.show();
        // The checks below ask the application for its focus widget, which needs a window on
        // screen.
        QVERIFY(QTest::qWaitForWindowExposed(&form));
        box->ScrollStep = 60;
        QList<int> wheel;
        box->OnMouseWheel = [&](QObject *, Qt::KeyboardModifiers, int d, QPoint, bool &) { wheel << d; };
        int bottoms = 0;
        box->OnScrollBottom = [&](QObject *) { ++bottoms; };

        other->setFocus();
        // Entering takes the focus from the line edit, and the box has to remember it for the
        // leave further down.
        enter(box);
        QCOMPARE(QApplication::focusWidget(), box->FocusCatcher);
        QTest::keyClick(box->FocusCatcher, Qt::Key_Down);
        // An arrow key scrolls by ScrollStep, here 60.
        QCOMPARE(box->Position(), 60);
        QCOMPARE(box->FocusCatcher->text(), QString()); // keys are swallowed
        QTest::keyClick(box->FocusCatcher, Qt::Key_A);
        QCOMPARE(box->Position(), 60);
        // One wheel notch towards the user. It moves the position by 20, from 60 to 80, and not by
        // ScrollStep.
        QWheelEvent back(QPointF(5, 5), box->mapToGlobal(QPointF(5, 5)), QPoint(), QPoint(0, -120), Qt::NoButton,
                         Qt::NoModifier, Qt::NoScrollPhase, false);
        QCoreApplication::sendEvent(box->viewport(), &back);
        QCOMPARE(box->Position(), 80);
        QWheelEvent fwd(QPointF(5, 5), box->mapToGlobal(QPointF(5, 5)), QPoint(), QPoint(0, 120), Qt::NoButton,
                        Qt::NoModifier, Qt::NoScrollPhase, false);
        QCoreApplication::sendEvent(box->viewport(), &fwd);
        QCOMPARE(box->Position(), 60);
        // The sign depends on the source: the Down key reports +60, but a notch backwards reports
        // -20 although it also scrolls down. The letter key reports nothing.
        QCOMPARE(wheel, QList<int>({60, -20, 20}));
        leave(box);
        QCOMPARE(QApplication::focusWidget(), other);

        // Far from the end: nothing. Near the end going down: once, 5 ms later. Up: nothing.
        clock.advance(10);
        QCOMPARE(bottoms, 0);
        const int max = box->verticalScrollBar()->maximum();
        box->verticalScrollBar()->setValue(max - 20);
        // The notice is delayed, so it must not arrive from within setValue().
        QCOMPARE(bottoms, 0);
        clock.advance(5);
        QCOMPARE(bottoms, 1);
        // Still close to the end, but reached by scrolling up, so the count must stay at 1.
        box->verticalScrollBar()->setValue(max - 40);
        clock.advance(10);
        QCOMPARE(bottoms, 1);
        saveAndCheck(&form, QStringLiteral("scrollbox"));

        // Switches the focus handling off: entering now leaves the focus with the line edit.
        box->CanMouseEnterLeave = false;
        other->setFocus();
        enter(box);
        QCOMPARE(QApplication::focusWidget(), other);
    }
};

QUELBO_TEST_MAIN(TestTiles)
#include "test_ctlb_tiles.moc"
