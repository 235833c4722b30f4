// The contact model: rows added, found, moved and removed through a group and the registries;
// captions, presence counts, unread badges, heights and the texts a row shows.
#include "testsupport.h"
#include "zkqqgroup.h"

#include "numimage.h"
#include "vclcolor.h"

#include "testmain.h"
#include <QLabel>
#include <QScrollArea>
#include <QVBoxLayout>

// Rows are reached in two ways: through a group held by the test, or through the registries, which
// search by id and kind. The registries, the default head and OwnRowUID() are shared by the whole
// process, so what a test changes there has to be put back.
class TestZkQQGroup : public QObject
{
    Q_OBJECT
private slots:
    void init();
    void cleanup();
    void addingIsKeyedByIdAndKind();
    void captionCountsOnlineRows();
    void presenceMovesOnlineRowsFirst();
    void unreadCountsAddUpOnTheGroupBadge();
    void heightsFollowLayoutAndTitle();
    void removeKindRemovesOnlyThatKind();
    void registriesFindGroupsAndRows();
    void rowTexts_data();
    void rowTexts();
    void headsAreNeverChangedInPlace();
    void lineListAnswersUnknownIds();
    void paintsOnlyTheVisibleRows();
    void rowsPaintTheirState();

private:
    QWidget *m_box = nullptr;
};

// Each test gets a new parent widget and a plain opaque head. Its single colour makes the pixel
// values in the head tests easy to calculate.
void TestZkQQGroup::init()
{
    m_box = new QWidget;
    m_box->resize(300, 600);
    QImage head(40, 40, QImage::Format_ARGB32);
    head.fill(QColor(200, 40, 40));
    DefaultRowHead() = head;
}

// Deleting the box also deletes the groups parented to it. The registries are emptied as well, so
// that no test finds groups of the one before.
void TestZkQQGroup::cleanup()
{
    delete m_box;
    m_box = nullptr;
    FriendGroups().Clear();
    QunGroups().Clear();
}

void TestZkQQGroup::addingIsKeyedByIdAndKind()
{
    // The group is a child of m_box but lives on the stack: it is destroyed at the end of the test
    // and leaves its parent, so cleanup() doesn't delete it again. The second constructor argument
    // picks big rows, the third the counting of online rows.
    TZkQQGroup g(m_box, false, true);
    QCOMPARE(g.AddUser(7, QStringLiteral("王"), {}, {}, 0, 0), 1);
    QCOMPARE(g.AddUser(7, QStringLiteral("王"), {}, {}, 0, 0), 0);
    QCOMPARE(g.Count(), 1);
    QCOMPARE(g.AddUser(7, QStringLiteral("群"), {}, {}, 0, 1), 1);
    QCOMPARE(g.Count(), 2);
    // For a row that is already there AddUser() answers 0, while AddUserEx() reports status 2 and
    // hands back the existing row.
    const TAddUserResult again = g.AddUserEx(7, {}, {}, {}, 0, 1);
    QCOMPARE(again.Status, 2);
    QCOMPARE(again.Row, g.FindUser(7, 1));
    QVERIFY(g.FindUser(7, 0) != g.FindUser(7, 1));
    // Kind 5 stands for the group's own kind.
    g.XXLB = 3;
    // The row is stored under the kind that 5 was turned into, so it is looked up as kind 3 below.
    QCOMPARE(g.AddUserEx(8, {}, {}, {}, 0, 5).Row->XXLB, quint8(3));
    QVERIFY(!g.FindUser(9, 0));
    // A double click opens the talk of the group's handler unless the row has its own.
    TZkQQUser *opened = nullptr;
    g.UserOpenTalk = [&opened](TZkQQUser *r) { opened = r; };
    g.FindUser(8, 3)->DoDBClick();
    QCOMPARE(opened, g.FindUser(8, 3));
    // Removing by id alone takes the first added of that id.
    g.RemoveUser(7);
    QVERIFY(!g.FindUser(7, 0));
    QVERIFY(g.FindUser(7, 1));
}

// A presence group shows online and total, as in [1/3]; a group without presence shows just the
// total. SendString gets the same caption as the label.
void TestZkQQGroup::captionCountsOnlineRows()
{
    TZkQQGroup band(m_box, false, true);
    QString sent;
    band.SendString = [&sent](const QString &c) { sent = c; };
    band.SetGroupName(QStringLiteral("好友"));
    for (int uid : {1, 2, 3})
        band.AddUser(uid, QString::number(uid), {}, {}, 0, 0);
    QVERIFY(band.FindUser(2, 0)->DownLine()); // rows of a presence group start offline
    band.FindUser(2, 0)->SetDownLine(false);
    QCOMPARE(band.LineOn(), 1);
    QCOMPARE(band.GroupLabel->text(), QStringLiteral("好友[1/3]"));
    QCOMPARE(sent, QStringLiteral("好友[1/3]"));
    // Were the repeated call counted, LineOn() would rise to 2 with one row online.
    band.FindUser(2, 0)->SetDownLine(false); // same value: nothing changes
    QCOMPARE(band.LineOn(), 1);
    // The removed row was the one online, so both numbers go down: [1/3] becomes [0/2].
    band.RemoveUser(2);
    QCOMPARE(band.GroupLabel->text(), QStringLiteral("好友[0/2]"));

    TZkQQGroup plain(m_box, false, false);
    plain.SetGroupName(QStringLiteral("好友"));
    for (int uid : {1, 2, 3})
        plain.AddUser(uid, QString::number(uid), {}, {}, 0, 0);
    QCOMPARE(plain.GroupLabel->text(), QStringLiteral("好友[3]"));
}

void TestZkQQGroup::presenceMovesOnlineRowsFirst()
{
    // The group comes from the registry because SetFriendDownLine() gets only an id and has to
    // find the row there.
    TZkQQGroup *g = GetFriendGroup(QStringLiteral("好友"), m_box, nullptr, true, true);
    for (int uid : {1, 2, 3})
        g->AddUser(uid, QString::number(uid), {}, {}, 0, 0);
    QVERIFY(SetFriendDownLine(3, false));
    // The row jumps from last place to first, directly below the title, which is 22 pixels high.
    QCOMPARE(g->Row(0)->UID(), 3);
    QCOMPARE(g->LineOn(), 1);
    QCOMPARE(g->RowRect(g->FindUser(3, 0)).top(), 22);
    // Going offline keeps the place.
    QVERIFY(SetFriendDownLine(3, true));
    QCOMPARE(g->Row(0)->UID(), 3);
    QCOMPARE(g->LineOn(), 0);
    QVERIFY(!SetFriendDownLine(99, false));
    // The shown order was 3, 1, 2; moving row 1 to the end makes it 3, 2, 1.
    MoveUserRow(g->FindUser(1, 0), true);
    QCOMPARE(g->Row(2)->UID(), 1);
    // UserList keeps the order the rows were added in.
    QCOMPARE(g->UserList().first()->UID(), 1);
}

void TestZkQQGroup::unreadCountsAddUpOnTheGroupBadge()
{
    TZkQQGroup g(m_box, false, true);
    int forwarded = 0;
    // The handler gets differences, not totals: +3, +1 and then -3 add up to the 1 expected below.
    g.NumChange = [&forwarded](int d) { forwarded += d; };
    g.AddUser(1, {}, {}, {}, 0, 0);
    g.AddUser(2, {}, {}, {}, 0, 0);
    g.FindUser(1, 0)->SetAddNum(3);
    g.FindUser(2, 0)->SetAddNum(1);
    QCOMPARE(g.UnreadTotal(), 4);
    // The total is right at once, but the badge is brought up to date through the event loop, so
    // events must run before it is checked.
    QCoreApplication::processEvents();
    QCOMPARE(g.GroupBadge()->Count, 4u);
    g.FindUser(1, 0)->SetAddNum(0);
    QCOMPARE(g.UnreadTotal(), 1);
    QCOMPARE(forwarded, 1);
    // Marking a row as deleted takes its unread count out of the total, though the row itself
    // stays in the group.
    g.FindUser(2, 0)->SetIsDelete(true);
    QCOMPARE(g.UnreadTotal(), 0);
    // A removed row takes its count with it.
    g.FindUser(2, 0)->SetAddNum(5);
    g.RemoveUser(2);
    QCOMPARE(g.UnreadTotal(), 0);
}

// The height is the title's 22 pixels plus the rows, 54 each when big and 28 when small. A
// collapsed group keeps only the title; a hidden title takes away only its 22.
void TestZkQQGroup::heightsFollowLayoutAndTitle()
{
    TZkQQGroup g(m_box, true, true);
    QCOMPARE(g.height(), 22);
    g.AddUser(1, {}, {}, {}, 0, 0);
    g.AddUser(2, {}, {}, {}, 0, 0);
    // 22 + 2 * 54 = 130.
    QCOMPARE(g.height(), 130);
    g.SetExPand(false);
    QCOMPARE(g.height(), 22);
    g.SetExPand(true);
    g.SetIsHide(true);
    QCOMPARE(g.height(), 108);
    g.SetIsHide(false);
    g.SetBigIcon(false);
    QCOMPARE(g.height(), 22 + 2 * 28);
    // A collapsed group that gets a row opens.
    g.SetExPand(false);
    g.AddUser(3, {}, {}, {}, 0, 0);
    QVERIFY(g.ExPand());
    QCOMPARE(g.height(), 22 + 3 * 28);
    // A list load sizes and captions the group once at its end.
    g.SetGroupName(QStringLiteral("好友"));
    // Between BeginUpdate() and EndUpdate() the height stays at 22 + 3 * 28 = 106, although ten
    // rows are added. EndUpdate() then goes to 22 + 13 * 28 = 386, so each BeginUpdate() needs its
    // partner.
    g.BeginUpdate();
    for (int uid = 10; uid < 20; ++uid)
        g.AddUser(uid, {}, {}, {}, 0, 0);
    QCOMPARE(g.height(), 22 + 3 * 28);
    g.EndUpdate();
    QCOMPARE(g.height(), 22 + 13 * 28);
    QCOMPARE(g.GroupLabel->text(), QStringLiteral("好友[0/13]"));
}

// Id 7 is there twice, as kind 1 and kind 0. Removal by kind must leave the other one and keep the
// order of the rest.
void TestZkQQGroup::removeKindRemovesOnlyThatKind()
{
    TZkQQGroup g(m_box, false, false);
    g.AddUser(1, {}, {}, {}, 0, 0);
    g.AddUser(7, {}, {}, {}, 0, 1);
    g.AddUser(2, {}, {}, {}, 0, 0);
    g.AddUser(7, {}, {}, {}, 0, 0);
    g.RemoveUserKind(7, 1);
    QCOMPARE(g.Count(), 3);
    QCOMPARE(g.Row(0)->UID(), 1);
    QCOMPARE(g.Row(1)->UID(), 2);
    QCOMPARE(g.Row(2)->UID(), 7);
    // Tells RemoveAllButSelf() which row is our own. The value is global, so it goes back to 0 at
    // the end.
    OwnRowUID() = 2;
    g.RemoveAllButSelf();
    QCOMPARE(g.Count(), 1);
    QCOMPARE(g.Row(0)->UID(), 2);
    g.ClearUsers();
    QCOMPARE(g.Count(), 0);
    OwnRowUID() = 0;
}

void TestZkQQGroup::registriesFindGroupsAndRows()
{
    auto *box = new QWidget(m_box);
    auto *layout = new QVBoxLayout(box);
    // The stretch has to remain the last item, to keep the groups at the top. New groups go in
    // front of it, which is why they land at 0 and 1 in the order they were made.
    layout->addStretch();
    TZkQQGroup *a = GetFriendGroup(QStringLiteral("同学"), box, nullptr, false, true);
    TZkQQGroup *b = GetFriendGroup(QStringLiteral("默认"), box, nullptr, false, true);
    QCOMPARE(GetFriendGroup(QStringLiteral("同学"), box, nullptr, false, true), a);
    QCOMPARE(layout->indexOf(a), 0);
    QCOMPARE(layout->indexOf(b), 1);
    a->ID = 11;
    b->ID = 12;
    // LB 1 marks the fallback group: with true as first argument an unknown id finds this one,
    // with false it finds nothing.
    b->LB = 1;
    QCOMPARE(FindFriendGroupByID(false, 11), a);
    QCOMPARE(FindFriendGroupByID(true, 99), b);
    QVERIFY(!FindFriendGroupByID(false, 99));
    b->AddUser(5, {}, {}, {}, 0, 0);
    QCOMPARE(FindUserRow(5, 0), b->FindUser(5, 0));
    QVERIFY(UserRowExists(5, 0));
    QVERIFY(!FindUserRow(5, 1));
    QVERIFY(!FindUserRow(5, 2));
    TZkQQGroup *q = GetQunGroup(QStringLiteral("群"), box, nullptr, false, false);
    q->AddUser(5, {}, {}, {}, 0, 1);
    // The kind counts here too: the row of id 5 in the friend group goes, the one of kind 1 in the
    // other registry stays.
    RemoveUserEverywhere(5, 0);
    QVERIFY(!UserRowExists(5, 0));
    QVERIFY(UserRowExists(5, 1));
    // The pointer a must not be used from here on.
    DeleteFriendGroupByID(11);
    QCOMPARE(FriendGroups().Groups(), QList<TZkQQGroup *>{b});
    b->AddUser(6, {}, {}, {}, 0, 0);
    SetFriendDownLine(6, false);
    AllFriendsDownLine(true);
    QVERIFY(b->FindUser(6, 0)->DownLine());
    QCOMPARE(b->LineOn(), 0);
}

// The columns follow the setters: sex, birthday as yyyymmdd, then the two expected texts and
// whether sex and age are shown at all.
void TestZkQQGroup::rowTexts_data()
{
    QTest::addColumn<QString>("xb");
    QTest::addColumn<int>("csDate");
    QTest::addColumn<QString>("sexAge");
    QTest::addColumn<QString>("zodiacPlace");
    QTest::addColumn<bool>("shown");
    // 1 January 1990 lies before that year's lunar new year, so the animal is still the snake, not
    // the horse that the year 1990 gives alone.
    QTest::newRow("man") << "男" << 19900101 << "男 36"
                         << "属蛇 摩羯座 北京" << true;
    QTest::newRow("other is woman") << "x" << 20080808 << "女 18"
                                    << "属鼠 狮子座 北京" << true;
    // The text is still put together; only SexAgeShown() says that it isn't to be displayed.
    QTest::newRow("none hides") << "无" << 20080808 << "无 18"
                                << "属鼠 狮子座 北京" << false;
    // Without a birthday the animal and sign drop out, but the blank before the place stays.
    QTest::newRow("no birthday, no age") << "男" << 0 << "男"
                                         << " 北京" << true;
}

void TestZkQQGroup::rowTexts()
{
    QFETCH(QString, xb);
    QFETCH(int, csDate);
    QFETCH(QString, sexAge);
    QFETCH(QString, zodiacPlace);
    QFETCH(bool, shown);
    // Holds the year at 2026 for the whole test; with the real clock the expected ages would be
    // wrong a year later.
    FakeClock clock; // 2026
    TZkQQGroup g(m_box, true, true);
    TZkQQUser *r = g.AddUserEx(1, QStringLiteral("小王"), {}, {}, 0, 0).Row;
    r->SetCSDate(csDate);
    r->SetXB(xb);
    r->SetSZD(QStringLiteral("北京"));
    QCOMPARE(r->SexAgeText(), sexAge);
    QCOMPARE(r->ZodiacPlaceText(), zodiacPlace);
    QCOMPARE(r->SexAgeShown(), shown);
    // The age is the difference of the years: 20080808 / 10000 is 2008, which gives 18. A missing
    // birthday gives 0, not 2026.
    QCOMPARE(r->Age(), csDate ? 2026 - csDate / 10000 : 0);
}

// A row shows a treated copy of its head, with softened corners and grey when offline. The stored
// head is shared, so a change in place would spoil it for other rows and for the online picture.
void TestZkQQGroup::headsAreNeverChangedInPlace()
{
    TZkQQGroup g(m_box, true, true);
    TZkQQUser *r = g.AddUserEx(1, QStringLiteral("小王"), {}, {}, 0, 0).Row;
    const QImage head = DefaultRowHead();
    QImage shown = r->ShownHead(); // offline: grey
    QCOMPARE(qAlpha(shown.pixel(0, 0)), 0);
    QCOMPARE(qAlpha(shown.pixel(1, 0)), 150);
    // Grey is the mean of the three channels: 280 / 3 gives 93.
    QCOMPARE(qRed(shown.pixel(5, 5)), (200 + 40 + 40) / 3);
    // Repeated calls must start from the untouched head each time; treating the last result again
    // could shift the corner's alpha away from 150.
    for (int i = 0; i < 3; ++i)
        shown = r->ShownHead();
    QCOMPARE(qAlpha(shown.pixel(1, 0)), 150);
    QCOMPARE(r->MainHead().pixel(0, 0), head.pixel(0, 0));
    QCOMPARE(DefaultRowHead().pixel(0, 0), head.pixel(0, 0));
    r->SetDownLine(false);
    QCOMPARE(qRed(r->ShownHead().pixel(5, 5)), 200);
    QCOMPARE(r->SmallHead().width(), 20);
    // Names: the remark wins; with ShowLLHM the id follows the nickname.
    QCOMPARE(r->NameText(), QStringLiteral("小王"));
    r->ShowLLHM = true;
    QCOMPARE(r->NameText(), QStringLiteral("小王(1)"));
    // ShowLLHM is still on, yet no id follows: it is added to the nickname only.
    r->SetBZName(QStringLiteral("老王"));
    QCOMPARE(r->NameText(), QStringLiteral("老王"));
}

// An unknown id answers -1 for its state and 4 for its kind, so neither is mistaken for offline or
// for kind 0.
void TestZkQQGroup::lineListAnswersUnknownIds()
{
    TGeRenLineList l;
    QCOMPARE(l.IsOnLine(5), -1);
    QCOMPARE(l.GetKind(5), 4);
    l.SetLine(5, 3, 1);
    // Kind 0 leaves the stored kind alone: the state changes to 0 while the kind remains 3.
    l.SetLine(5, 0, 0);
    QCOMPARE(l.IsOnLine(5), 0);
    QCOMPARE(l.GetKind(5), 3);
}

// Thousands of rows stay affordable because the group draws them itself instead of making a widget
// for each.
void TestZkQQGroup::paintsOnlyTheVisibleRows()
{
    QScrollArea area;
    area.resize(280, 200);
    auto *box = new QWidget;
    auto *layout = new QVBoxLayout(box);
    layout->setContentsMargins(0, 0, 0, 0);
    TZkQQGroup *g = NewGroupPanel(QStringLiteral("最近"), box);
    layout->addWidget(g);
    area.setWidget(box);
    area.setWidgetResizable(true);
    for (int i = 0; i < 5000; ++i)
        g->AddUser(10000 + i, QStringLiteral("好友%1").arg(i), {}, QStringLiteral("签名"), 0, 0);
    QCOMPARE(g->height(), 22 + 5000 * 28);
    area.show();
    QVERIFY(QTest::qWaitForWindowExposed(&area));
    QVERIFY(grabNotBlank(&area, QStringLiteral("contact_rows")));
    // The group is one widget with its title: the rows are no widgets.
    QVERIFY(g->findChildren<QWidget *>().size() < 8);
    // y = 22 + 84 + 1 = 107 is the first line or so of the fourth row, index 3. A point inside the
    // title belongs to no row.
    QCOMPARE(g->RowAt(QPoint(5, 22 + 28 * 3 + 1))->UID(), 10003);
    QVERIFY(!g->RowAt(QPoint(5, 5)));
}

// Checks single pixels of a rendered group: a plain row, a selected one and one with a
// half-transparent colour, then the mouse handling.
void TestZkQQGroup::rowsPaintTheirState()
{
    TZkQQGroup g(m_box, false, false);
    g.resize(200, 22);
    // With this value a click switches the row's selection on and a second click switches it off
    // again.
    g.SelectState = 0;
    TZkQQUser *plain = g.AddUserEx(1, QStringLiteral("甲"), {}, {}, 0, 0).Row;
    TZkQQUser *picked = g.AddUserEx(2, QStringLiteral("乙"), {}, {}, 0, 0).Row;
    TZkQQUser *glass = g.AddUserEx(3, QStringLiteral("丙"), {}, {}, 0, 0).Row;
    QTest::mouseClick(&g, Qt::LeftButton, {}, g.RowRect(picked).center());
    QCOMPARE(picked->SelectState(), 1);
    QTest::mouseClick(&g, Qt::LeftButton, {}, g.RowRect(picked).center());
    QCOMPARE(picked->SelectState(), 0);
    // Selected again, because the second click cleared it and the picture needs a selected row.
    picked->SetSelectState(1);
    glass->IsTransBack = true;
    // Colours are in VCL order with red in the lowest byte, so 0x0000FF is red, not blue.
    glass->Color = 0x0000FF; // red
    glass->BlendValue = 50;
    const QImage img = g.grab().toImage();
    // Near the right end of the 200 pixel wide rows, away from the short names, so the background
    // is what gets measured.
    const QPoint edge(190, 0);
    QCOMPARE(img.pixelColor(g.RowRect(plain).topLeft() + edge + QPoint(0, 2)), QColor(Qt::white));
    QCOMPARE(img.pixelColor(g.RowRect(picked).topLeft() + edge + QPoint(0, 2)),
             VclColor::toQColor(VclColor::clGradientInactiveCaption));
    const QColor half = img.pixelColor(g.RowRect(glass).topLeft() + edge + QPoint(0, 2));
    // Half red over white keeps red at 255 and brings green down to about 128; the range leaves
    // room for rounding.
    QVERIFY(half.red() == 255 && half.green() > 100 && half.green() < 160);
    // Double clicks open the talk of the row under the mouse.
    TZkQQUser *opened = nullptr;
    g.UserOpenTalk = [&opened](TZkQQUser *r) { opened = r; };
    QTest::mouseDClick(&g, Qt::LeftButton, {}, g.RowRect(glass).center());
    QCOMPARE(opened, glass);
}

QUELBO_TEST_MAIN(TestZkQQGroup)
#include "test_zkqqgroup.moc"
