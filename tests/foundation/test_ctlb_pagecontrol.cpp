/*
 * Drives a strip of tab buttons linked to a QTabWidget, and a navigation tile with a blinking
 * icon. The strip has to keep three things in step: its list of buttons, which of them fit and are
 * shown, and the sheets of the page control with the current one. The tests open, click, scroll,
 * close and resize, then compare the captions still shown with the page count and current page. A
 * button's index in the strip also counts buttons that are scrolled out. The hover and blink tests
 * run on a FakeClock, so their timers move only with advance().
 */
#include "controlsbresources.h"
#include "controltestutil.h"
#include "qordhbuttonnav.h"
#include "qorpagecontrol.h"
#include "testsupport.h"

#include "testmain.h"
#include <QCursor>
#include <QEnterEvent>
#include <QTabWidget>
#include <QTest>
#include <QToolButton>

namespace {
// The strip the main window builds: 634 pixels wide, tabs 110 wide, sheets in a page control.
struct Strip {
    // Declared before pages on purpose: members are destroyed in reverse order, so pages leaves
    // its parent window before the window deletes its remaining children.
    QWidget window;
    QTabWidget pages{&window};
    TPageTopButton *strip = new TPageTopButton(&window);
    QStringList closeAsked;
    Strip()
    {
        window.resize(700, 300);
        strip->setGeometry(0, 0, 634, 27);
        pages.setGeometry(0, 27, 634, 260);
        strip->LinkPageControl = &pages;
        strip->PageButtonWidth = 110;
        strip->IsFree = true;
        strip->DownFontColor = VclColor::clBlack;
    }
    int open(const QString &caption)
    {
        // OpenPage hands the button back through this pointer; the helper drops it and returns
        // just the index.
        TSYXFPanel *b = nullptr;
        return strip->OpenPage(b, caption, false);
    }
    // Joins the captions of the buttons that are not hidden. isHidden() tells whether a button
    // itself was hidden, so this works in tests that never show the window, where isVisible()
    // would be false for all.
    QString visible() const
    {
        QStringList v;
        for (const auto &e : strip->Buttons)
            if (!e.second->isHidden())
                v << e.second->Caption();
        return v.join(QLatin1Char(','));
    }
};
} // namespace

class TestPageControl : public QObject
{
    Q_OBJECT
private slots:
    void openSameCaptionTwice()
    {
        Strip s;
        TSYXFPanel *none = nullptr;
        TPageTopButton lonely;
        // A strip without a linked page control cannot open anything and returns -1.
        QCOMPARE(lonely.OpenPage(none, QStringLiteral("x"), true), -1);
        QCOMPARE(s.open(QStringLiteral("销售单")), 0);
        QCOMPARE(s.open(QStringLiteral("进货单")), 1);
        TSYXFPanel *b = nullptr;
        // Opening a caption that exists adds nothing and also returns -1. The result tells new
        // from old, while b is set to the existing button and that page becomes active.
        QCOMPARE(s.strip->OpenPage(b, QStringLiteral("销售单"), false), -1);
        QCOMPARE(b, s.strip->ButtonAt(0));
        QCOMPARE(s.strip->Buttons.size(), 2);
        QVERIFY(b->Active);
        QVERIFY(!s.strip->ButtonAt(1)->Active);
        QCOMPARE(s.strip->ActivePageIndex(), 0);
        QCOMPARE(s.strip->FindPage(QStringLiteral("进货单")), 1);
        // The caption must match as a whole; the beginning of one is not found.
        QCOMPARE(s.strip->FindPage(QStringLiteral("进货")), -1);
    }

    void overflowAndScrolling()
    {
        Strip s;
        QStringList leftClicks;
        s.strip->LButtonClick = [&](QObject *o) { leftClicks << o->objectName(); };
        // Five tabs take 5 * 110 = 550 of the strip's 634 pixels. A sixth would need 660, so
        // opening P6 pushes P1 out at the left and enables LeftScroll.
        for (int i = 1; i <= 5; ++i)
            s.open(QStringLiteral("P%1").arg(i));
        QCOMPARE(s.visible(), QStringLiteral("P1,P2,P3,P4,P5"));
        QVERIFY(!s.strip->LeftScroll->isEnabled());
        s.open(QStringLiteral("P6"));
        QCOMPARE(s.visible(), QStringLiteral("P2,P3,P4,P5,P6"));
        QVERIFY(s.strip->LeftScroll->isEnabled());
        QVERIFY(!s.strip->RightScroll->isEnabled());
        saveAndCheck(&s.window, QStringLiteral("tabstrip"));

        // One click moves the row by one tab. Each arrow is enabled only while there are buttons
        // hidden on its side.
        QTest::mouseClick(s.strip->LeftScroll, Qt::LeftButton);
        QCOMPARE(s.visible(), QStringLiteral("P1,P2,P3,P4,P5"));
        QVERIFY(!s.strip->LeftScroll->isEnabled());
        QVERIFY(s.strip->RightScroll->isEnabled());
        // The handler is passed the arrow itself as sender, recognised here by its object name.
        QCOMPARE(leftClicks, QStringList{QStringLiteral("LeftScroll")});
        // A disabled label does nothing.
        QTest::mouseClick(s.strip->LeftScroll, Qt::LeftButton);
        QCOMPARE(leftClicks.size(), 1);

        QTest::mouseClick(s.strip->RightScroll, Qt::LeftButton);
        QCOMPARE(s.visible(), QStringLiteral("P2,P3,P4,P5,P6"));
        QVERIFY(!s.strip->RightScroll->isEnabled());

        // Re-opening a scrolled-out page scrolls it back into view.
        TSYXFPanel *b = nullptr;
        QCOMPARE(s.strip->OpenPage(b, QStringLiteral("P1"), false), -1);
        QCOMPARE(s.visible(), QStringLiteral("P1,P2,P3,P4,P5"));
        QVERIFY(b->Active);
        QCOMPARE(s.pages.currentIndex(), 0);
    }

    void clickingATab()
    {
        Strip s;
        s.open(QStringLiteral("A"));
        s.open(QStringLiteral("B"));
        QObject *clicked = nullptr;
        s.strip->OnTabButtonClick = [&](QObject *o) { clicked = o; };
        // B was opened last and is active, so the click on A has to move both the Active flag and
        // the current page.
        TSYXFPanel *a = s.strip->ButtonAt(0);
        QTest::mouseClick(a, Qt::LeftButton, {}, QPoint(20, 10));
        QCOMPARE(clicked, a);
        QVERIFY(a->Active);
        QVERIFY(!s.strip->ButtonAt(1)->Active);
        QCOMPARE(s.pages.currentIndex(), 0);
        // Resets the buttons' look as well as their flags, which is why the colour is checked too.
        s.strip->DeactivateAll();
        QVERIFY(!a->Active);
        QCOMPARE(a->Color(), a->LeaveColor);
    }

    void closing()
    {
        Strip s;
        for (const char *c : {"A", "B", "C"})
            s.open(QString::fromLatin1(c));
        QList<int> asked;
        bool allow = false;
        // Asked before a page is closed, with its index. Returning false keeps the page; allow is
        // captured by reference, so the test can switch the answer later.
        s.strip->OnPageClose = [&](QObject *, int page) {
            asked << page;
            return allow;
        };
        // Veto keeps everything.
        s.strip->TabClicked(s.strip->ButtonAt(1));
        QTest::mouseClick(s.strip->ButtonAt(1)->CloseButton, Qt::LeftButton);
        QCOMPARE(asked, QList<int>{1});
        QCOMPARE(s.visible(), QStringLiteral("A,B,C"));
        QCOMPARE(s.pages.count(), 3);

        // Closing the active middle tab activates the one to its right.
        allow = true;
        QTest::mouseClick(s.strip->ButtonAt(1)->CloseButton, Qt::LeftButton);
        // Carries out pending deleteLater() requests at once, so the checks that follow do not
        // meet objects that are still waiting to be deleted.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QCOMPARE(s.visible(), QStringLiteral("A,C"));
        QCOMPARE(s.pages.count(), 2);
        // Index 1 was B and is now C, the former right neighbour, which has moved up.
        QVERIFY(s.strip->ButtonAt(1)->Active);
        QCOMPARE(s.pages.currentWidget(), s.strip->ButtonAt(1)->TabSheet());

        // The last tab, when active, hands over to its left neighbour.
        QTest::mouseClick(s.strip->ButtonAt(1)->CloseButton, Qt::LeftButton);
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QCOMPARE(s.visible(), QStringLiteral("A"));
        QVERIFY(s.strip->ButtonAt(0)->Active);

        // The only tab: the default page (or the last one there is).
        QWidget home;
        // Adds a page that has no button. The sheet of A moves to page 1 while its button stays at
        // index 0, so closing must remove the sheet that belongs to the button.
        s.pages.insertTab(0, &home, QStringLiteral("home"));
        // Beyond the pages that remain, so the last one left, home, has to become current.
        s.strip->DefaultActivePageIndex = 5;
        QTest::mouseClick(s.strip->ButtonAt(0)->CloseButton, Qt::LeftButton);
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QVERIFY(s.strip->Buttons.isEmpty());
        QCOMPARE(s.pages.count(), 1);
        QCOMPARE(s.pages.currentWidget(), &home);
        // removeTab() does not delete the page, and home is a local object of this test.
        s.pages.removeTab(0);
    }

    void closingRefillsFromTheLeft()
    {
        Strip s;
        for (int i = 1; i <= 6; ++i)
            s.open(QStringLiteral("P%1").arg(i));
        QCOMPARE(s.visible(), QStringLiteral("P2,P3,P4,P5,P6"));
        // Index 3 is P4, because the scrolled-out P1 still counts. The five buttons left fit
        // again, so P1 returns and both arrows are disabled.
        QTest::mouseClick(s.strip->ButtonAt(3)->CloseButton, Qt::LeftButton);
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QCOMPARE(s.visible(), QStringLiteral("P1,P2,P3,P5,P6"));
        QVERIFY(!s.strip->LeftScroll->isEnabled());
        QVERIFY(!s.strip->RightScroll->isEnabled());
    }

    void shrinkingKeepsTheActiveButton()
    {
        Strip s;
        for (int i = 1; i <= 4; ++i)
            s.open(QStringLiteral("P%1").arg(i));
        s.strip->TabClicked(s.strip->ButtonAt(3));
        // A hidden widget gets its resize event only when it is shown, so the window must be up
        // for the resizes below to rearrange the buttons at once.
        s.window.show();
        // At 275 pixels there is room for two tabs of 110. Buttons give way from the left, so the
        // active P4 stays.
        s.strip->resize(45 + 230, 27);
        QCOMPARE(s.visible(), QStringLiteral("P3,P4"));
        s.strip->resize(45 + 100, 27); // too narrow even for the active button: it stays
        QCOMPARE(s.visible(), QStringLiteral("P4"));
        s.strip->resize(634, 27);
        QCOMPARE(s.visible(), QStringLiteral("P1,P2,P3,P4"));
    }

    void tabHover()
    {
        FakeClock clock;
        Strip s;
        s.open(QStringLiteral("A"));
        s.open(QStringLiteral("B"));
        s.window.show();
        TSYXFPanel *a = s.strip->ButtonAt(0);
        // The hover check looks at the real cursor position, so the cursor has to be placed over
        // the tab and not just the enter event sent.
        QCursor::setPos(a->mapToGlobal(QPoint(5, 5)));
        enter(a);
        QCOMPARE(a->Color(), a->EnterColor);
        QVERIFY(a->HoverTimer->isActive());
        // The cursor is still over the tab when the timer fires, so the hover colour must stay.
        clock.advance(300);
        QCOMPARE(a->Color(), a->EnterColor);
        // The leave notice is missed; the timer notices within 300 ms.
        QCursor::setPos(s.window.mapToGlobal(QPoint(650, 200)));
        clock.advance(300);
        QCOMPARE(a->Color(), a->LeaveColor);
        QVERIFY(!a->HoverTimer->isActive());
        // The active tab ignores hovering.
        TSYXFPanel *b = s.strip->ButtonAt(1);
        enter(b);
        QCOMPARE(b->Color(), b->DownColor);
    }

    void navigationTileBlinks()
    {
        FakeClock clock;
        TQorDHButton tile;
        tile.resize(80, 70);
        tile.SetPng(ControlsB::picture(QStringLiteral("tile")));
        QVERIFY(!tile.Png().isNull());
        tile.SetCaption(QStringLiteral("销售开单"));
        bool entered = false;
        tile.MouseEnter = [&](QObject *) { entered = true; };
        enter(&tile);
        QVERIFY(entered);
        QVERIFY(tile.MouseInside);
        saveAndCheck(&tile, QStringLiteral("navtile"));
        tile.SetBlinking(true);
        // Blinking starts with IconPhase true and flips it every 500 ms: false at 500, true at
        // 1000, false at 1500.
        QVERIFY(tile.IconPhase);
        clock.advance(500);
        QVERIFY(!tile.IconPhase);
        clock.advance(500);
        QVERIFY(tile.IconPhase);
        clock.advance(500);
        // Stopped in the false phase. IconPhase must go back to true and stay there, or the tile
        // would be left on its other picture.
        tile.SetBlinking(false);
        QVERIFY(tile.IconPhase);
        clock.advance(2000);
        QVERIFY(tile.IconPhase);
        tile.SetIconLayout(blIocnLeft);
        saveAndCheck(&tile, QStringLiteral("navtile_left"));
    }
};

QUELBO_TEST_MAIN(TestPageControl)
#include "test_ctlb_pagecontrol.moc"
