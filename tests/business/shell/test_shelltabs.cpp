// The tab strip of the main window as the user reads it: every tab's title stands out from the
// tab's own colour whether the tab is idle, under the mouse or active, the SMS tab included.
#include "shelltestutil.h"

#include "qorpagecontrol.h"

#include <QApplication>
#include <QEnterEvent>
#include <QTabWidget>
#include "testmain.h"

namespace {
// Pixels of the caption area that differ clearly in brightness from the tab's fill.
int inkPixels(TSYXFPanel *tab)
{
    const QImage img = tab->grab().toImage().convertToFormat(QImage::Format_RGB32);
    const int fill = qGray(img.pixel(1, 1));
    int ink = 0;
    // The caption starts 4 pixels in; the close button keeps the right end.
    for (int y = 2; y < img.height() - 2; ++y)
        for (int x = 4; x < img.width() - 20; ++x)
            if (qAbs(qGray(img.pixel(x, y)) - fill) > 90)
                ++ink;
    return ink;
}

// Counts the presses that reach a widget, whether aimed at it or passed on by a child. It watches
// the application, as the main window's own filter does, ahead of that filter.
struct PressCount : QObject {
    QWidget *Target;
    int n = 0;
    explicit PressCount(QWidget *w) : Target(w) { qApp->installEventFilter(this); }
    ~PressCount() override { qApp->removeEventFilter(this); }
    bool eventFilter(QObject *o, QEvent *e) override
    {
        n += o == Target && e->type() == QEvent::MouseButtonPress ? 1 : 0;
        return false;
    }
};
} // namespace

class TestShellTabs : public QObject
{
    Q_OBJECT
private slots:
    void titlesReadableInEveryState();
    void tileOpensWithOneClick();
};

void TestShellTabs::titlesReadableInEveryState()
{
    TempRoot root;
    TMainForm w;
    w.show();
    QVERIFY(QTest::qWaitForWindowExposed(&w));
    // The SMS page through its top button, then two more pages.
    TNavButton *sms = nullptr;
    for (TNavButton *b : std::as_const(w.TopButtons))
        if (b->Caption() == QStringLiteral("短信群发"))
            sms = b;
    QVERIFY(sms);
    QTest::mouseClick(sms, Qt::LeftButton, {}, QPoint(10, 10));
    w.OpenPage(PageTable::System, QStringLiteral("数据管理"));
    w.OpenPage(PageTable::System, QStringLiteral("系统日志"));
    QCoreApplication::processEvents();
    TPageTopButton *strip = w.PageTopButton1;
    QCOMPARE(strip->Buttons.size(), 3);
    QCOMPARE(strip->ButtonAt(0)->Caption(), QStringLiteral("短信群发"));
    for (int active = 0; active < 3; ++active) {
        strip->TabClicked(strip->ButtonAt(active));
        for (int i = 0; i < 3; ++i) {
            TSYXFPanel *tab = strip->ButtonAt(i);
            QCOMPARE(tab->Active, i == active);
            const QString state = i == active ? QStringLiteral("active") : QStringLiteral("idle");
            QVERIFY2(inkPixels(tab) > 30, qPrintable(tab->Caption() + QLatin1Char(' ') + state));
            if (i == active)
                continue;
            QEnterEvent enter(QPointF(5, 5), tab->mapToGlobal(QPointF(5, 5)), tab->mapToGlobal(QPointF(5, 5)));
            QCoreApplication::sendEvent(tab, &enter);
            QVERIFY2(inkPixels(tab) > 30, qPrintable(tab->Caption() + QStringLiteral(" hovered")));
            QEvent leave(QEvent::Leave);
            QCoreApplication::sendEvent(tab, &leave);
        }
    }
    grabNotBlank(strip, QStringLiteral("shell_tabs"));
}

// After a top tile switched the page, one click on a page tile opens its page. A press on a tile
// is the tile's own: passed on to the title bar it would start a window move there, and the window
// manager would take the next click (the one on the page tile) to end that move.
void TestShellTabs::tileOpensWithOneClick()
{
    TempRoot root;
    TMainForm w;
    w.show();
    QVERIFY(QTest::qWaitForWindowExposed(&w));
    PressCount titlePresses(w.Panel1);
    TNavButton *system = nullptr;
    for (TNavButton *b : std::as_const(w.TopButtons))
        if (b->Tag == 2)
            system = b;
    QVERIFY(system);
    QTest::mouseClick(system, Qt::LeftButton, {}, QPoint(10, 10));
    QCOMPARE(w.RzPageControl1->currentWidget(), w.FixedPages.value(2));
    TNavButton *log = w.PageButtons.value(QStringLiteral("系统日志"));
    QVERIFY(log && log->isVisible());
    QTest::mouseClick(log, Qt::LeftButton, {}, QPoint(10, 10));
    QCoreApplication::processEvents();
    QCOMPARE(w.PageTopButton1->Buttons.size(), 1);
    QCOMPARE(w.PageTopButton1->ButtonAt(0)->Caption(), QStringLiteral("系统日志"));
    QCOMPARE(titlePresses.n, 0);
    // the title bar itself still moves the window
    QTest::mousePress(w.Panel1, Qt::LeftButton, {}, QPoint(4, 4));
    QTest::mouseRelease(w.Panel1, Qt::LeftButton, {}, QPoint(4, 4));
    QCOMPARE(titlePresses.n, 1);
}

QUELBO_TEST_MAIN(TestShellTabs)
#include "test_shelltabs.moc"
