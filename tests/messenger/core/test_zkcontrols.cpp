// The messenger's edit and list controls: the account box's hint contract and pasted line breaks,
// its picture drawn without wearing the picture down, the translucent edit's buttons, check labels
// in a group, the queue timer, menu rows with pictures, and the foundation's pieces switched for
// the messenger (suggestion list items, the tooltip's click hook).
#include "combboxedit.h"
#include "mytimer.h"
#include "testsupport.h"
#include "thinkedit.h"
#include "tooltiputil.h"
#include "vclcolor.h"
#include "zkmenuitem.h"

#include "testmain.h"
#include <QMenu>
#include <QPainter>

// Drives the messenger's controls one by one, with real key and mouse events where the event path
// matters and direct setters elsewhere. Results are read from texts, palettes, rendered pixels and
// callback counters. Tests that depend on focus or on a click reaching a child widget show a host
// window first, and those concerned with timers set up a FakeClock before creating the control.
// Each test builds its own controls, so none relies on the order of the slots.
class TestZkControls : public QObject
{
    Q_OBJECT
private slots:
    void accountBoxShowsItsHintWhileEmpty();
    void accountBoxDropsAPastedLineBreak_data();
    void accountBoxDropsAPastedLineBreak();
    void accountBoxPictureKeepsItsCorners();
    void accountBoxBorderFollowsTheMouse();
    void transEditButtonsFollowTheText();
    void checkLabelsOfOneGroup();
    void queueTimerHandsTextsOverOneByOne();
    void menuRows();
    void menuRowGreyIsACopy();
    void suggestionListWithOnlySeparators();
    void tooltipClickHookOfTheMessenger();
};

void TestZkControls::accountBoxShowsItsHintWhileEmpty()
{
    QWidget w;
    auto *box = new TCombBoxEdit(&w);
    auto *other = new QLineEdit(&w);
    other->move(0, 40);
    w.show();
    QVERIFY(QTest::qWaitForWindowExposed(&w));
    // The focus is parked on another edit, since the box shows its hint only while it is unfocused
    // and empty.
    other->setFocus();
    QTRY_VERIFY(other->hasFocus());
    box->SetHint(QStringLiteral("请输入帐号"));
    // Text() returns the hint itself while the hint is shown. Callers that need to tell it from
    // typed input have PlaceholderShown() for that.
    QCOMPARE(box->Text(), QStringLiteral("请输入帐号"));
    QVERIFY(box->PlaceholderShown());
    QCOMPARE(box->Edit->palette().color(QPalette::Text), QColor(Qt::gray));
    int changes = 0;
    box->OnChenge = [&changes](QObject *) { ++changes; };
    box->SetText(QStringLiteral("10002"));
    QCOMPARE(changes, 0); // suppressed until the owner has filled the box
    box->SuppressChange = false;
    box->SetText(QString());
    QCOMPARE(box->Text(), QStringLiteral("请输入帐号")); // unfocused and empty: the hint at once
    QVERIFY(changes > 0);
    box->SetFocus();
    // Focus arrives through the event loop, so it is polled before the emptied text and the black
    // colour are checked.
    QTRY_VERIFY(box->Edit->hasFocus());
    QCOMPARE(box->Text(), QString());
    QCOMPARE(box->Edit->palette().color(QPalette::Text), QColor(Qt::black));
    QTest::keyClicks(box->Edit, QStringLiteral("10003"));
    QCOMPARE(box->Text(), QStringLiteral("10003"));
    // A text that becomes the hint while focused is emptied.
    box->SetText(QStringLiteral("请输入帐号"));
    QCOMPARE(box->Text(), QString());
    other->setFocus();
    QTRY_VERIFY(other->hasFocus());
    QTRY_COMPARE(box->Text(), QStringLiteral("请输入帐号"));
}

void TestZkControls::accountBoxDropsAPastedLineBreak_data()
{
    QTest::addColumn<QString>("pasted");
    QTest::newRow("CR LF") << "10002\r\n";
    QTest::newRow("LF alone") << "10002\n";
}

void TestZkControls::accountBoxDropsAPastedLineBreak()
{
    QFETCH(QString, pasted);
    TCombBoxEdit box;
    box.SuppressChange = false;
    QString seen;
    // The handler reads the box back while it is being notified. The last notification must
    // therefore already see the cleaned text, not the one with the line break.
    box.OnChenge = [&](QObject *) { seen = box.Text(); };
    // The text goes straight into the inner edit, past the box's own SetText, so the cleaning has
    // to hang on the edit's change.
    box.Edit->setText(pasted);
    QCOMPARE(box.Text(), QStringLiteral("10002"));
    QCOMPARE(seen, QStringLiteral("10002"));
}

void TestZkControls::accountBoxPictureKeepsItsCorners()
{
    TCombBoxEdit box;
    QImage head(20, 20, QImage::Format_ARGB32);
    head.fill(QColor(30, 60, 90));
    box.SetSaveBmp(head);
    // Drawing blends the corners. If it worked on the saved picture itself, each of the five
    // rounds would fade the corner further and the alpha of 255 checked below would be lost.
    for (int i = 0; i < 5; ++i)
        box.DrawPicture();
    QCOMPARE(qAlpha(box.SaveBmp().pixel(0, 0)), 255);
    const QImage shown = box.PictureImage->pixmap().toImage();
    // The 20 px head sits in the middle of the 28 px column; its corner is 20 % over near-white.
    const int x0 = (shown.width() - 20) / 2, y0 = (shown.height() - 20) / 2;
    QCOMPARE(shown.pixelColor(x0 + 5, y0 + 5), QColor(30, 60, 90));
    const QColor corner = shown.pixelColor(x0, y0);
    // Worked for red: 0.2 * 30 + 0.8 * 255 = 210, hence the range from 200 to 240. A corner left
    // uncut would give 30, one cut away fully 255.
    QVERIFY(corner.red() > 200 && corner.red() < 240);
    QCOMPARE(shown.pixelColor(0, 0), QColor(255, 255, 254));
    // Without a picture of its own the box shows the carried head.
    TCombBoxEdit plain;
    // The point lies near the middle of the picture column, so a colour other than the column's
    // background means that a head was drawn.
    QVERIFY(plain.PictureImage->pixmap().toImage().pixelColor(14, 13) != QColor(255, 255, 254));
}

void TestZkControls::accountBoxBorderFollowsTheMouse()
{
    TCombBoxEdit box;
    QCOMPARE(box.BorderRings().first, VclColor::toQColor(13738062));
    // The box is never shown here, so the enter and leave events are sent by hand.
    QEnterEvent enter(QPointF(5, 5), QPointF(5, 5), QPointF(5, 5));
    QApplication::sendEvent(&box, &enter);
    QCOMPARE(box.BorderRings().first, VclColor::toQColor(16770171));
    box.SetIsOutHightBorder(true);
    box.SetBorderColor(0x306090);
    // The colour number holds blue in its high byte, so 0x306090 is red 0x90, green 0x60, blue
    // 0x30. Under the mouse each part of the outer ring grows by a third: 144 + 48 = 192, 96 + 32
    // = 128, 48 + 16 = 64. The inner ring keeps the plain colour.
    QCOMPARE(box.BorderRings().first, QColor(0x90 + 0x90 / 3, 0x60 + 0x60 / 3, 0x30 + 0x30 / 3));
    QCOMPARE(box.BorderRings().second, VclColor::toQColor(0x306090));
    QEvent leave(QEvent::Leave);
    QApplication::sendEvent(&box, &leave);
    // Once the mouse has left, the outer ring falls back to the colour that was set, not to the
    // default checked at the start.
    QCOMPARE(box.BorderRings().first, VclColor::toQColor(0x306090));
}

void TestZkControls::transEditButtonsFollowTheText()
{
    QWidget w;
    auto *e = new TTransEdit(&w);
    // isVisible() is false for every child of a hidden window, so without show() the first check
    // would prove nothing and the one after SetText would fail.
    w.show();
    QVERIFY(!e->DeleteImage->isVisible());
    e->SetText(QStringLiteral("找人"));
    QVERIFY(e->DeleteImage->isVisible() && e->EnterImage->isVisible());
    int deleted = 0, entered = 0;
    e->OnDeleteClick = [&](QObject *) { ++deleted; };
    e->OnEnterClick = [&](QObject *) { ++entered; };
    // Return in the edit takes the same callback as a click on the enter picture.
    QTest::keyClick(e->Edit, Qt::Key_Return);
    QCOMPARE(entered, 1);
    QTest::mouseClick(e->DeleteImage, Qt::LeftButton);
    QCOMPARE(deleted, 1);
    // The delete picture both reports the click and empties the text, which in turn hides the
    // buttons again.
    QCOMPARE(e->Text(), QString());
    QVERIFY(!e->EnterImage->isVisible());
}

void TestZkControls::checkLabelsOfOneGroup()
{
    QWidget w;
    auto *a = new TCheckLabel(&w);
    auto *b = new TCheckLabel(&w);
    auto *c = new TCheckLabel(&w);
    a->SetGroupIndex(1);
    b->SetGroupIndex(1);
    c->SetGroupIndex(2);
    c->SetChecked(true);
    // The press alone is enough to check a label; no release is sent in this test.
    QTest::mousePress(a, Qt::LeftButton);
    QVERIFY(a->Checked());
    QTest::mousePress(b, Qt::LeftButton);
    QVERIFY(b->Checked() && !a->Checked());
    // A second press on the checked label leaves it checked, as with a radio button, so a group
    // that has a choice keeps one. The label in group 2 is untouched throughout.
    QTest::mousePress(b, Qt::LeftButton);
    QVERIFY(b->Checked());
    QVERIFY(c->Checked());
}

void TestZkControls::queueTimerHandsTextsOverOneByOne()
{
    FakeClock clock;
    TMyTimer t;
    QStringList got;
    t.MyOnTimer = [&got](const QString &m, QObject *) { got << m; };
    t.AddItem(QStringLiteral("a"));
    t.AddItem(QStringLiteral("b"));
    t.AddItem(QStringLiteral("c"));
    // One text is handed over per 10 on the clock: "a" after the first step, then "b" and "c"
    // within the next 20, in the order they were added.
    clock.advance(10);
    QCOMPARE(got, QStringList{"a"});
    clock.advance(20);
    QCOMPARE(got, (QStringList{"a", "b", "c"}));
    // The timer is given one more step after the last text before it has to be off.
    clock.advance(10);
    QVERIFY(!t.Enabled());
}

void TestZkControls::menuRows()
{
    QMenu menu;
    auto *item = new TMenuItem(&menu);
    item->SetIDMC(QStringLiteral("10002"), QStringLiteral("王小明"));
    auto *plain = new TMenuItem(&menu);
    plain->SetIDMC(QString(), QStringLiteral("我在线上"));
    auto *amp = new TMenuItem(&menu);
    amp->SetIDMC(QString(), QStringLiteral("A&B"));
    menu.addAction(item);
    menu.addAction(plain);
    menu.addAction(amp);
    QCOMPARE(item->Caption(), QStringLiteral("10002(王小明)"));
    QCOMPARE(plain->Caption(), QStringLiteral("我在线上"));
    // The rows are already in the menu when the look is set, and the height is read back from an
    // item to show that it reached them.
    SetMenuLook(&menu, 34, 30);
    QCOMPARE(item->ListHeight, 34);
    QCOMPARE(item->Measure(menu.font()).height(), 34);
    const QFontMetrics fm(menu.font());
    // The row is as wide as its caption plus the 30 given to SetMenuLook plus a constant 28, so
    // the expected width follows the font in use.
    QCOMPARE(item->Measure(menu.font()).width(), fm.horizontalAdvance(item->Caption()) + 30 + 28);
    // The ampersand is drawn as written with a fixed height; with height 0 it marks the hot key.
    QImage withAmp(200, 34, QImage::Format_ARGB32), withHotKey(200, 34, QImage::Format_ARGB32);
    {
        // The painter lives in its own block because it must be finished with the image before the
        // image is compared.
        QPainter p(&withAmp);
        amp->Draw(p, withAmp.rect(), false);
    }
    amp->ListHeight = 0;
    {
        QPainter p(&withHotKey);
        amp->Draw(p, withHotKey.rect(), false);
    }
    QVERIFY(withAmp != withHotKey);
    // A separator draws only its line.
    auto *sep = new TMenuItem(&menu);
    sep->setText(QStringLiteral("-"));
    QImage line(100, 9, QImage::Format_ARGB32);
    // A new QImage has undefined pixels. The alpha check off the line depends on starting from
    // transparent ones.
    line.fill(Qt::transparent);
    {
        QPainter p(&line);
        // The last argument is true here and false for the rows above; even so, the area around
        // the separator's line must stay unpainted. In a height of 9 the line falls on row 4, the
        // middle.
        sep->Draw(p, line.rect(), true);
    }
    QCOMPARE(line.pixelColor(50, 4), QColor(172, 168, 153));
    QCOMPARE(line.pixelColor(50, 1).alpha(), 0);
    // A click on a row triggers its item.
    int chosen = 0;
    connect(item, &QAction::triggered, &menu, [&chosen] { ++chosen; });
    // popup() returns at once, unlike exec(), so the test can go on to click the row of the open
    // menu.
    menu.popup(QPoint(10, 10));
    QWidget *row = item->RowWidget();
    QVERIFY(row);
    QCOMPARE(row->sizeHint().height(), 34);
    QTest::mouseClick(row, Qt::LeftButton);
    QCOMPARE(chosen, 1);
}

void TestZkControls::menuRowGreyIsACopy()
{
    TMenuItem item(nullptr);
    item.SetIDMC(QStringLiteral("10002"), QStringLiteral("王小明"));
    QImage head(20, 20, QImage::Format_ARGB32);
    head.fill(QColor(200, 50, 20));
    item.GPBitmap = head;
    item.setEnabled(false);
    QImage grey = item.DrawnPicture();
    // Grey is the plain mean of the three parts: (200 + 50 + 20) / 3 = 90. A weighted formula
    // would give another value.
    QCOMPARE(grey.pixelColor(5, 5), QColor(90, 90, 90));
    QCOMPARE(grey.pixelColor(0, 0).alpha(), 0);
    // Greying and corner cutting happen on the picture handed out. GPBitmap keeps its colours and
    // its opaque corner, otherwise enabling the item again could not bring the coloured picture
    // back.
    QCOMPARE(item.GPBitmap.pixelColor(5, 5), QColor(200, 50, 20));
    QCOMPARE(item.GPBitmap.pixelColor(0, 0).alpha(), 255);
    item.setEnabled(true);
    QCOMPARE(item.DrawnPicture().pixelColor(5, 5), QColor(200, 50, 20));
}

void TestZkControls::suggestionListWithOnlySeparators()
{
    QWidget host;
    host.resize(300, 300);
    auto *e = new TThinkEdit(&host);
    e->SetPubParent(&host);
    host.show();
    e->HaveFenGeTiao = true;
    e->AddItemData(QStringLiteral("——"), -1);
    e->AddItemData(QStringLiteral("——"), -1);
    e->ShowList(false);
    QVERIFY(e->ListVisible());
    // The list opens although it holds nothing but separators, and no row may become current, as
    // there is none to choose.
    QCOMPARE(e->ListBox()->currentRow(), -1);
    // The separators are removed before ordinary items go in; the count of 2 below would otherwise
    // include them.
    e->ClearItems();
    e->HaveFenGeTiao = false;
    e->AddItem(QStringLiteral("北京"));
    e->AddItem(QStringLiteral("上海"));
    e->ShowList(false);
    QCOMPARE(e->Count(), 2);
    // With ordinary items the first row is current as soon as the list shows.
    QCOMPARE(e->ListBox()->currentRow(), 0);
}

void TestZkControls::tooltipClickHookOfTheMessenger()
{
    FakeClock clock;
    QWidget w;
    w.resize(200, 100);
    auto *plain = new QWidget(&w);
    plain->setGeometry(0, 0, 100, 100);
    w.show();
    QVERIFY(QTest::qWaitForWindowExposed(&w));
    TToolTip tip(&w);
    // Switches the click hook for this one tip. The tip created further down keeps the default,
    // under which the same kind of click does start its timer.
    tip.ClickRestartsHideTimer = false;
    QVERIFY(!tip.HideTimer->isActive());
    QTest::mouseClick(plain, Qt::LeftButton, {}, QPoint(50, 50));
    QVERIFY(!tip.HideTimer->isActive()); // a release on a window without a tip leaves the timer
    // Created only now, so the first click could not have started its timer.
    TToolTip business(&w);
    QTest::mouseClick(plain, Qt::LeftButton, {}, QPoint(60, 50));
    QVERIFY(business.HideTimer->isActive());
}

QUELBO_TEST_MAIN(TestZkControls)
#include "test_zkcontrols.moc"
