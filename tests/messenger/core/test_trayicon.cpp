// The tray icon over a fake notification area: hint length, animation, restore and menu on the
// chosen actions, minimising into the tray, hover by polling, and a desktop without a tray.
#include "testsupport.h"
#include "trayicon.h"

#include "testmain.h"
#include <QMenu>
#include <QWidget>

namespace {
// Takes the place of the desktop's tray. It keeps what TTrayIcon last sent down, so tests can read
// it, and press() sends a user's action back up through the activated signal. Availability and
// geometry are plain fields that a test sets before it gives the fake away.
class FakeTray : public TTrayBackend
{
public:
    bool available = true;
    bool shown = false;
    QIcon icon;
    QString tip;
    QRect geometry;
    int iconSets = 0;
    bool Available() const override { return available; }
    void SetShown(bool On) override { shown = On; }
    void SetIcon(const QIcon &Icon) override
    {
        icon = Icon;
        ++iconSets;
    }
    void SetToolTip(const QString &Text) override { tip = Text; }
    QRect Geometry() const override { return geometry; }
    void press(Action a) { emit activated(a); }
};

QIcon colourIcon(Qt::GlobalColor c)
{
    QPixmap p(16, 16);
    p.fill(c);
    return QIcon(p);
}
} // namespace

class TestTrayIcon : public QObject
{
    Q_OBJECT
private slots:
    void hintUnder64Bytes();
    void animationWrapsWithoutHandler();
    void restoreAndMenuFollowTheirActions();
    void minimisingHidesIntoTheTray();
    void noNotificationAreaNeverHides();
    void hoverIsPolled();
};

void TestTrayIcon::hintUnder64Bytes()
{
    auto fake = std::make_unique<FakeTray>();
    // The raw pointer is taken before the move, because the unique_ptr is empty afterwards. The
    // tray owns the fake from then on, so the pointer is good only while the tray lives.
    FakeTray *f = fake.get();
    TTrayIcon tray(nullptr, std::move(fake));
    tray.SetHint(QStringLiteral("Miravo1.0"));
    QCOMPARE(f->tip, QStringLiteral("Miravo1.0"));
    tray.SetHint(QString(32, QChar(0x4E2D))); // 32 Chinese characters = 64 bytes
    // A hint that is too long is refused whole, not cut, and the old one stays.
    QCOMPARE(tray.Hint(), QStringLiteral("Miravo1.0"));
    // 31 * 2 + 1 = 63: a Chinese character counts as two bytes and a Latin letter as one, so
    // neither the number of characters nor UTF-8 length would give this limit.
    tray.SetHint(QString(31, QChar(0x4E2D)) + QLatin1Char('a')); // 63 bytes
    QCOMPARE(f->tip.size(), 32);
}

void TestTrayIcon::animationWrapsWithoutHandler()
{
    FakeClock clock;
    auto fake = std::make_unique<FakeTray>();
    FakeTray *f = fake.get();
    TTrayIcon tray(nullptr, std::move(fake));
    tray.SetAnimate(true); // no icons yet: refused
    QVERIFY(!tray.Animate());
    tray.SetIcons({colourIcon(Qt::red), colourIcon(Qt::green), colourIcon(Qt::blue)});
    tray.SetAnimateInterval(500);
    // The refused request above was not remembered, so animation has to be switched on again once
    // icons are there.
    tray.SetAnimate(true);
    tray.SetIconIndex(1);
    clock.advance(500);
    QCOMPARE(tray.IconIndex(), 2);
    clock.advance(500);
    // Index 2 is the last of three icons, so the next step goes back to 0.
    QCOMPARE(tray.IconIndex(), 0);
    QCOMPARE(f->icon.pixmap(16).toImage().pixelColor(0, 0), QColor(Qt::red));
    // With a handler the handler decides: the head blinks between 3 and none.
    int steps = 0;
    tray.OnAnimate = [&](QObject *) {
        ++steps;
        // The handler replaces the built-in step. The index stands at 0 here, so the first call
        // sets -1, which sends an empty icon to the tray.
        tray.SetIconIndex(tray.IconIndex() == 0 ? -1 : 0);
    };
    clock.advance(500);
    QCOMPARE(steps, 1);
    QVERIFY(f->icon.isNull());
    tray.SetAnimate(false);
    // Time for four more steps at 500 ms; none may come once animation is off.
    clock.advance(2000);
    QCOMPARE(steps, 1);
}

void TestTrayIcon::restoreAndMenuFollowTheirActions()
{
    auto fake = std::make_unique<FakeTray>();
    FakeTray *f = fake.get();
    TTrayIcon tray(nullptr, std::move(fake));
    tray.RestoreOn = imLeftDoubleClick;
    tray.PopupMenuOn = imRightClickUp;
    int restores = 0, clicks = 0, dbl = 0;
    tray.OnRestore = [&](QObject *) { ++restores; };
    tray.OnClick = [&](QObject *) { ++clicks; };
    tray.OnDblClick = [&](QObject *) { ++dbl; };
    f->press(TTrayBackend::LeftDoubleClick);
    QCOMPARE(restores, 1);
    // One double click does both: it restores the window and still reaches OnDblClick.
    QCOMPARE(dbl, 1);
    f->press(TTrayBackend::LeftClick);
    QCOMPARE(restores, 1);
    QCOMPARE(clicks, 1);
    QMenu menu;
    menu.addAction(QStringLiteral("退出"));
    tray.PopupMenu = &menu;
    // A fixed position keeps the menu's place independent of the real mouse.
    tray.CursorPos = [] { return QPoint(100, 100); };
    f->press(TTrayBackend::RightClick);
    QTRY_VERIFY(menu.isVisible());
    menu.close();
    // imDoubleClick restores on the double-click path, for any button.
    tray.RestoreOn = imDoubleClick;
    f->press(TTrayBackend::LeftDoubleClick);
    QCOMPARE(restores, 2);
}

void TestTrayIcon::minimisingHidesIntoTheTray()
{
    auto fake = std::make_unique<FakeTray>();
    TTrayIcon tray(nullptr, std::move(fake));
    QWidget main;
    main.show();
    tray.SetMainWindow(&main);
    tray.SetVisible(true);
    // Hiding on minimise is on without any call to SetHide.
    QVERIFY(tray.Hide());
    int minimised = 0;
    tray.OnMinimize = [&](QObject *) { ++minimised; };
    main.showMinimized();
    // The change of window state arrives through the event loop, so the count is polled.
    QTRY_COMPARE(minimised, 1);
    QVERIFY(!main.isVisible());
    // Restore has to undo two things, the hidden state and the minimised one.
    tray.Restore();
    QVERIFY(main.isVisible());
    QVERIFY(!main.isMinimized());
}

void TestTrayIcon::noNotificationAreaNeverHides()
{
    auto fake = std::make_unique<FakeTray>();
    fake->available = false;
    FakeTray *f = fake.get();
    TTrayIcon tray(nullptr, std::move(fake));
    QWidget main;
    main.show();
    tray.SetMainWindow(&main);
    tray.SetVisible(true);
    // Hiding is asked for and must still have no effect: without a tray icon the user would have
    // nothing to bring the window back with.
    tray.SetHide(true);
    QVERIFY(!f->shown);
    QVERIFY(!tray.Shown());
    tray.Minimize();
    QVERIFY(main.isVisible()); // minimised on the taskbar, not hidden away
}

void TestTrayIcon::hoverIsPolled()
{
    FakeClock clock;
    auto fake = std::make_unique<FakeTray>();
    fake->geometry = QRect(500, 700, 24, 24);
    TTrayIcon tray(nullptr, std::move(fake));
    QPoint cursor(10, 10);
    // The lambda holds a reference, so assigning to the variable moves the pointer for the next
    // poll.
    tray.CursorPos = [&cursor] { return cursor; };
    QStringList events;
    tray.OnMouseEnter = [&](QObject *, const QPoint &) { events << QStringLiteral("enter"); };
    tray.OnMouseExit = [&](QObject *, const QPoint &) { events << QStringLiteral("exit"); };
    tray.SetVisible(true);
    clock.advance(200);
    // A pointer that starts outside causes no exit event; an exit needs an enter before it.
    QVERIFY(events.isEmpty());
    cursor = QPoint(510, 710);
    clock.advance(200);
    // A second poll with the pointer still over the icon must not report another enter.
    clock.advance(200);
    cursor = QPoint(10, 10);
    clock.advance(200);
    QCOMPARE(events, (QStringList{"enter", "exit"}));
}

QUELBO_TEST_MAIN(TestTrayIcon)
#include "test_trayicon.moc"
