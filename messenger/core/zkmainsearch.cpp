// The people and group pages of the main window: the friend and category lists, the follow,
// fan, recommended, custom search and visitor tabs with their filters and paging, and the quick
// search of the search box.
#include "clock.h"
#include "getadressunit.h"
#include "immeedit.h"
#include "msgtasks.h"
#include "myxml.h"
#include "pubfunbase.h"
#include "socialhooks.h"
#include "sqlquote.h"
#include "talkwindow.h"
#include "tasklist.h"
#include "thinkedit.h"
#include "zkconst.h"
#include "zkmainunit.h"
#include "zkpubfun.h"
#include "zkqqgroup.h"
#include "zkweb.h"

#include <QAction>
#include <QApplication>
#include <QBoxLayout>
#include <QComboBox>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QStackedWidget>

namespace {
QScrollArea *makeBox(const QString &Name)
{
    auto *area = new QScrollArea;
    area->setObjectName(Name);
    area->setWidgetResizable(true);
    area->setFrameShape(QFrame::NoFrame);
    auto *inner = new QWidget;
    auto *lay = new QVBoxLayout(inner);
    lay->setContentsMargins(0, 0, 0, 0);
    lay->setSpacing(0);
    // The trailing stretch takes the spare height, so a list inserted before it stays at the top
    // at its own height instead of being spread over the viewport.
    lay->addStretch(1);
    area->setWidget(inner);
    return area;
}

// The captions double as data: AgeWhere reads the bounds back out of the chosen text, splitting at
// the full-width ～ and taking 不限 as no filter, so a change of wording here has to be matched
// there.
QComboBox *ageBox(const QString &Name)
{
    auto *b = new QComboBox;
    b->setObjectName(Name);
    for (const char *t :
         {"不限", "0～13岁", "14～16岁", "15～18岁", "19～23岁", "24～30岁", "31～40岁", "41～50岁", "50岁以上"})
        b->addItem(QString::fromUtf8(t));
    return b;
}

QPushButton *toggle(const QString &Name, const QString &Caption)
{
    auto *b = new QPushButton(Caption);
    b->setObjectName(Name);
    b->setCheckable(true);
    return b;
}

// Row must already have its layout, as buttonRow gives it. Row also forms the exclusive group: Qt
// unchecks the other auto-exclusive buttons of the same parent, so the people tabs and the group
// tabs do not disturb each other.
QPushButton *tabButton(const QString &Name, const QString &Caption, int Tag, QWidget *Row)
{
    auto *b = new QPushButton(Caption, Row);
    b->setObjectName(Name);
    b->setCheckable(true);
    b->setAutoExclusive(true);
    b->setProperty("Tag", Tag);
    Row->layout()->addWidget(b);
    return b;
}

QWidget *buttonRow(QWidget *Parent)
{
    auto *row = new QWidget(Parent);
    auto *l = new QHBoxLayout(row);
    l->setContentsMargins(0, 0, 0, 0);
    l->setSpacing(0);
    return row;
}

// FindLX by search list index: 0 follows, 1 fans, 2 recommended people, 3 custom people, 4
// recommended groups, 5 custom groups, 6 visitors. The 0 at index 3 and the 7 at index 5 are also
// the values the two custom searches go back to when their conditions are emptied.
const int kFindLX[7] = {5, 4, 3, 0, 6, 7, 8};
} // namespace

// Turns an age range into a condition on years, so the bounds change places: with a = 14, b = 16
// and Year 2014 it gives BETWEEN 1998 AND 2000. Without an upper bound b stays -1 and only the
// older side is limited: a = 50 gives a year below 1964. An empty text or 不限 gives no condition.
QString AgeWhere(const QString &AgeText, int Year)
{
    if (AgeText.isEmpty() || AgeText == QStringLiteral("不限"))
        return QString();
    int a = 0, b = -1;
    SplitNumPair(a, b, AgeText, QStringLiteral("～"));
    if (b > 0)
        return QStringLiteral("(CSDate/10000 BETWEEN %1 AND %2)").arg(Year - b).arg(Year - a);
    return QStringLiteral("(CSDate/10000<%1)").arg(Year - a);
}

// Joins the chosen conditions with AND and leaves out whatever is empty or 不限. With nothing chosen
// the result is empty, which SearchPeopleClick takes as a search without conditions. RegionWhere
// is inserted as it stands, so it has to be a finished SQL condition.
QString PeopleSearchWhere(const QString &AgeText, const QString &Sex, const QString &RegionWhere,
                          const QString &Keyword, int Year)
{
    QString c;
    const QString age = AgeWhere(AgeText, Year);
    if (!age.isEmpty())
        AddWithSep(c, age, QStringLiteral(" AND "));
    if (!Sex.isEmpty() && Sex != QStringLiteral("不限"))
        AddWithSep(c, QStringLiteral("XB='%1'").arg(Sql::esc(Sex)), QStringLiteral(" AND "));
    if (!RegionWhere.isEmpty())
        AddWithSep(c, RegionWhere, QStringLiteral(" AND "));
    const QString k = Keyword.trimmed();
    // In '%%1%' the outer percent signs are the LIKE wildcards and %1 is the place marker; the one
    // arg() fills all three places. A keyword that passes through as 88 gives ID LIKE '%88%'.
    if (!k.isEmpty())
        AddWithSep(c, QStringLiteral("(ID LIKE '%%1%' OR NC LIKE '%%1%' OR Company LIKE '%%1%')").arg(Sql::like(k)),
                   QStringLiteral(" AND "));
    return c;
}

void TZkMainForm::buildSearchPages(QWidget *PeoplePage, QWidget *GroupPage)
{
    // People page: six tab buttons over the friend groups and the five people lists.
    auto *pl = new QVBoxLayout(PeoplePage);
    pl->setContentsMargins(0, 0, 0, 0);
    pl->setSpacing(0);
    QWidget *row = buttonRow(PeoplePage);
    pl->addWidget(row);
    static const char *people[] = {"好友", "关注", "粉丝", "推荐", "自定义", "访客"};
    for (int i = 0; i < 6; ++i) {
        QPushButton *b = tabButton(QStringLiteral("AlphaPLXR%1").arg(i + 1), QString::fromUtf8(people[i]), i, row);
        connect(b, &QPushButton::clicked, this, [this, i] { ShowPeopleTab(i); });
        PeopleButtons << b;
    }
    AlphaPLXR1 = PeopleButtons[0];
    // The pages go into the stack in tab order because ShowPeopleTab uses the tab number as the
    // page index; a page added elsewhere in the order would open under the wrong button.
    RzPageCLXR = new QStackedWidget(PeoplePage);
    RzPageCLXR->setObjectName(QStringLiteral("RzPageCLXR"));
    pl->addWidget(RzPageCLXR, 1);
    ScrollBox1 = makeBox(QStringLiteral("ScrollBox1"));
    RzPageCLXR->addWidget(ScrollBox1);

    // Follows, fans, recommended: an age box and two sex toggles each.
    static const char *boxes[] = {"ScrollBox7", "ScrollBox6", "ScrollBox5"};
    static const char *ages[] = {"ComboBox5", "ComboBox4", "ComboBox3"};
    // The number of the female toggle, with the male one next to it: s = 0 gives RzPanel5 and
    // RzPanel6, s = 2 gives RzPanel1 and RzPanel2.
    static const int toggles[] = {5, 3, 1};
    for (int s = 0; s < 3; ++s) {
        auto *tab = new QWidget;
        auto *tl = new QVBoxLayout(tab);
        tl->setContentsMargins(0, 0, 0, 0);
        auto *filters = new QHBoxLayout;
        AgeBoxes[s] = ageBox(QLatin1String(ages[s]));
        filters->addWidget(AgeBoxes[s]);
        Female[s] = toggle(QStringLiteral("RzPanel%1").arg(toggles[s]), QStringLiteral("选女"));
        Male[s] = toggle(QStringLiteral("RzPanel%1").arg(toggles[s] + 1), QStringLiteral("选男"));
        filters->addWidget(Female[s]);
        filters->addWidget(Male[s]);
        tl->addLayout(filters);
        SearchBoxes[s] = makeBox(QLatin1String(boxes[s]));
        tl->addWidget(SearchBoxes[s], 1);
        RzPageCLXR->addWidget(tab);
        // Connected after ageBox has filled the box and both toggles exist: the first item added
        // moves the current index from -1 to 0, and FilterPeople reads all three controls.
        connect(AgeBoxes[s], &QComboBox::currentIndexChanged, this, [this, s] { FilterPeople(s); });
        connect(Female[s], &QPushButton::clicked, this, [this, s] { SexToggleClick(s, true); });
        connect(Male[s], &QPushButton::clicked, this, [this, s] { SexToggleClick(s, false); });
    }

    // Custom people search.
    auto *custom = new QWidget;
    auto *cl = new QVBoxLayout(custom);
    cl->setContentsMargins(0, 0, 0, 0);
    auto *c1 = new QHBoxLayout;
    ComboBox1 = ageBox(QStringLiteral("ComboBox1"));
    ComboBox2 = new QComboBox;
    ComboBox2->setObjectName(QStringLiteral("ComboBox2"));
    ComboBox2->addItems({QStringLiteral("不限"), QStringLiteral("男"), QStringLiteral("女")});
    Panel5 = new QPushButton(QStringLiteral("所在地"));
    Panel5->setObjectName(QStringLiteral("Panel5"));
    // The Tag tells the shared region window whose choice it is making: 0 for people here, 1 for
    // groups on Panel11. RegionBoxClick passes it on as Target.
    Panel5->setProperty("Tag", 0);
    c1->addWidget(ComboBox1);
    c1->addWidget(ComboBox2);
    c1->addWidget(Panel5);
    cl->addLayout(c1);
    auto *c2 = new QHBoxLayout;
    ImmeEdit1 = new TImmeEdit;
    ImmeEdit1->setObjectName(QStringLiteral("ImmeEdit1"));
    ImmeEdit1->SetHint(QStringLiteral("输入Miravo号/昵称/单位名称关键字"));
    AlphaPanel6 = new QPushButton(QStringLiteral("查找"));
    AlphaPanel6->setObjectName(QStringLiteral("AlphaPanel6"));
    c2->addWidget(ImmeEdit1, 1);
    c2->addWidget(AlphaPanel6);
    cl->addLayout(c2);
    SearchBoxes[3] = makeBox(QStringLiteral("ScrollBox4"));
    cl->addWidget(SearchBoxes[3], 1);
    RzPageCLXR->addWidget(custom);
    connect(AlphaPanel6, &QPushButton::clicked, this, &TZkMainForm::SearchPeopleClick);
    // Enter in an empty box does nothing, while the button also searches by age, sex and region
    // alone.
    ImmeEdit1->OnEnterClick = [this](QObject *) {
        if (!ImmeEdit1->Text().isEmpty())
            SearchPeopleClick();
    };
    connect(Panel5, &QPushButton::clicked, this, [this] { RegionBoxClick(Panel5); });

    // The visitors have no filter row, so the scroll box itself is the page. It is page 5 of the
    // stack but list 6, because 4 and 5 belong to the group page.
    SearchBoxes[6] = makeBox(QStringLiteral("ScrollBox11"));
    RzPageCLXR->addWidget(SearchBoxes[6]);

    // Group page: the categories, recommended groups and the custom group search.
    auto *gl = new QVBoxLayout(GroupPage);
    gl->setContentsMargins(0, 0, 0, 0);
    gl->setSpacing(0);
    QWidget *grow = buttonRow(GroupPage);
    gl->addWidget(grow);
    static const char *groups[] = {"群组", "推荐", "自定义"};
    for (int i = 0; i < 3; ++i) {
        QPushButton *b = tabButton(QStringLiteral("AlphaPanelQun%1").arg(i + 1), QString::fromUtf8(groups[i]), i, grow);
        connect(b, &QPushButton::clicked, this, [this, i] { ShowGroupTab(i); });
        QunButtons << b;
    }
    // This button is not checkable, so it takes no part in the row's exclusive choice and has no
    // page. The hook is looked up on each click; until it is registered the click does nothing.
    auto *make = new QPushButton(QStringLiteral("创建群"), grow);
    make->setObjectName(QStringLiteral("AlphaPanelQunCJ"));
    connect(make, &QPushButton::clicked, this, [] {
        if (ShowMakeQunProc())
            ShowMakeQunProc()();
    });
    grow->layout()->addWidget(make);
    RzPageControlQun = new QStackedWidget(GroupPage);
    RzPageControlQun->setObjectName(QStringLiteral("RzPageControlQun"));
    gl->addWidget(RzPageControlQun, 1);
    ScrollBox2 = makeBox(QStringLiteral("ScrollBox2"));
    RzPageControlQun->addWidget(ScrollBox2);
    SearchBoxes[4] = makeBox(QStringLiteral("ScrollBox9"));
    RzPageControlQun->addWidget(SearchBoxes[4]);
    auto *gcustom = new QWidget;
    auto *gcl = new QVBoxLayout(gcustom);
    gcl->setContentsMargins(0, 0, 0, 0);
    auto *g1 = new QHBoxLayout;
    Panel11 = new QPushButton(QStringLiteral("所在地"));
    Panel11->setObjectName(QStringLiteral("Panel11"));
    Panel11->setProperty("Tag", 1);
    Edit1 = new QLineEdit;
    Edit1->setObjectName(QStringLiteral("Edit1"));
    Edit1->setPlaceholderText(QStringLiteral("行业"));
    g1->addWidget(Panel11);
    g1->addWidget(Edit1);
    gcl->addLayout(g1);
    auto *g2 = new QHBoxLayout;
    ImmeEdit2 = new TImmeEdit;
    ImmeEdit2->setObjectName(QStringLiteral("ImmeEdit2"));
    ImmeEdit2->SetHint(QStringLiteral("输入群号/昵称关键字"));
    AlphaPanel1 = new QPushButton(QStringLiteral("查找"));
    AlphaPanel1->setObjectName(QStringLiteral("AlphaPanel1"));
    g2->addWidget(ImmeEdit2, 1);
    g2->addWidget(AlphaPanel1);
    gcl->addLayout(g2);
    SearchBoxes[5] = makeBox(QStringLiteral("ScrollBox10"));
    gcl->addWidget(SearchBoxes[5], 1);
    RzPageControlQun->addWidget(gcustom);
    connect(AlphaPanel1, &QPushButton::clicked, this, &TZkMainForm::SearchGroupsClick);
    ImmeEdit2->OnEnterClick = [this](QObject *) {
        if (!ImmeEdit2->Text().isEmpty())
            SearchGroupsClick();
    };
    connect(Panel11, &QPushButton::clicked, this, [this] { RegionBoxClick(Panel11); });

    // Paging: a list asks for its next page when scrolled down near its end.
    for (int i : {0, 1, 2, 3}) {
        // Lists 0 to 3 are the ones that page on scrolling; the two group lists and the visitors
        // are not connected here.
        QScrollBar *bar = SearchBoxes[i]->verticalScrollBar();
        connect(bar, &QScrollBar::valueChanged, this, [this, i] { SearchBoxCanResize(i); });
    }
    // Page requests travel as text: SearchBoxCanResize adds the list index plus 2, and
    // OnPageRequest turns the number back into the index.
    PageTasks = new TSingleTask(this);
    PageTasks->OnTask = [this](const QString &Text) { OnPageRequest(Text); };
}

void TZkMainForm::CShow()
{
    PeopleButtons[0]->setChecked(true);
    ShowPeopleTab(0);
}

void TZkMainForm::DShow()
{
    QunButtons[0]->setChecked(true);
    ShowGroupTab(0);
}

void TZkMainForm::ShowPeopleTab(int Tag)
{
    PeopleButtons[Tag]->setChecked(true);
    RzPageCLXR->setCurrentIndex(Tag);
    // The Sub number queued for each tab; entry 0 is not used because the friend tab queues
    // nothing here. SearchIndexOfSub is the inverse, so both have to change together.
    static const int subs[] = {0, 2, 3, 4, 5, 8};
    // The page is shown at once and its list is loaded through the queue when the tab is first
    // opened. Tab 2, for example, looks at SearchLists[1] and queues Sub 3, which maps back to 1;
    // tab 5 is the exception and uses list 6.
    if (Tag > 0 && LoginAccountNo != 0 && !SearchLists[Tag == 5 ? 6 : Tag - 1]) {
        auto item = std::make_shared<TLoadItem>();
        item->Kind = 6;
        item->Sub = quint8(subs[Tag]);
        LoadQueue->AddItem(item, true);
    }
}

// Unlike the people tabs, the group tabs load directly, not through the queue: tab 1 becomes list
// 4 and tab 2 list 5. LoadSearchList returns at once when the list already exists.
void TZkMainForm::ShowGroupTab(int Tag)
{
    QunButtons[Tag]->setChecked(true);
    RzPageControlQun->setCurrentIndex(Tag);
    if (Tag > 0)
        LoadSearchList(Tag + 3);
}

// An unknown Sub gives -1, which LoadSearchList rejects before it touches an array.
int SearchIndexOfSub(int Sub)
{
    switch (Sub) {
    case 2:
        return 0;
    case 3:
        return 1;
    case 4:
        return 2;
    case 5:
        return 3;
    case 8:
        return 6;
    default:
        return -1;
    }
}

void TZkMainForm::LoadSearchList(int Index)
{
    // A list is created once per index. Without a login nothing is created, so a later call can
    // still load it.
    if (Index < 0 || Index > 6 || LoginAccountNo == 0 || SearchLists[Index])
        return;
    const bool group = Index == 4 || Index == 5;
    auto *g = new TZkQQGroup(SearchBoxes[Index]->widget(), true, false);
    g->setObjectName(QStringLiteral("SearchList%1").arg(Index));
    g->SetIsHide(true);
    g->XXLB = 5;
    g->ShowLLHM = Index >= 2;
    // Index 0 puts the list before the stretch that makeBox added. The cast is needed because
    // QLayout itself has no insertWidget, and it holds because makeBox gives the inner widget a
    // QVBoxLayout.
    static_cast<QBoxLayout *>(SearchBoxes[Index]->widget()->layout())->insertWidget(0, g);
    SearchLists[Index] = g;
    AttachSearchMenu(g, Index);
    // The callbacks are set before the fill at the end of this method, so a count change that the
    // first fill reports already reaches the badges.
    if (group) {
        g->UserOpenTalk = [this](TZkQQUser *r) { OpenGroupSpaceOfRow(r); };
        g->NumChange = [this](int d) { AddRecommendBadge(d); };
    } else {
        g->UserOpenTalk = [this](TZkQQUser *r) { OpenSpaceOfRow(r); };
        if (Index == 0)
            g->NumChange = [this](int d) {
                AddBadge(QStringLiteral("AlphaPLXR2"), d);
                AddBadge(QStringLiteral("TransPanel3"), d);
            };
        else if (Index == 1)
            g->NumChange = [this](int d) {
                AddBadge(QStringLiteral("AlphaPLXR3"), d);
                AddBadge(QStringLiteral("TransPanel3"), d);
            };
        else if (Index == 2)
            g->NumChange = [this](int d) { AddRecommendBadge(d); };
    }
    // The state starts afresh with the list's own FindLX and the account. The filters, the custom
    // searches and the paging later change this same entry, and FillSearchList reads it for each
    // request.
    TFindZkQQWhere &w = SearchStates[Index];
    w = TFindZkQQWhere{};
    w.FindLX = quint8(kFindLX[Index]);
    w.UID = int(LoginAccountNo);
    FillSearchList(Index);
}

void TZkMainForm::AddRecommendBadge(int Delta)
{
    AddBadge(QStringLiteral("AlphaPLXR4"), Delta);
    AddBadge(QStringLiteral("TransPanel3"), Delta);
}

// False means no list yet or a failed fill; OnPageRequest relies on it to take its page step back.
bool TZkMainForm::FillSearchList(int Index)
{
    TZkQQGroup *g = SearchLists[Index];
    if (!g)
        return false;
    return Index == 4 || Index == 5 ? FillSearchGroups(g, SearchStates[Index])
                                    : FillSearchFriendsWhere(g, SearchStates[Index]);
}

void TZkMainForm::AttachSearchMenu(TZkQQGroup *G, int Index)
{
    // The menu is a child of G and goes with it. Its actions ask for the row when they are
    // triggered, not when they are built, and through the guarded pointer they get null once the
    // list is gone. Both Open methods accept a null row; the other actions test it first.
    QPointer<TZkQQGroup> g(G);
    auto *m = new QMenu(G);
    auto add = [m](const char *name, const char *caption) {
        QAction *a = m->addAction(QString::fromUtf8(caption));
        a->setObjectName(QLatin1String(name));
        return a;
    };
    auto row = [g] { return g ? g->PopupRow : nullptr; };
    if (Index == 4 || Index == 5) {
        m->setObjectName(QStringLiteral("PopupMenuCaQun"));
        connect(add("LookZiLiao", "查看资料"), &QAction::triggered, this, [this, row] { OpenGroupSpaceOfRow(row()); });
        connect(add("AddGaiQun", "加入群"), &QAction::triggered, this, [this, row] {
            if (row())
                AskJoinGroupClick(row());
        });
    } else {
        // Lists 1, 2 and 3 share one menu that offers to follow. The follows list offers to
        // unfollow instead, and the visitors list has neither entry.
        const bool follows = Index == 0, visitors = Index == 6;
        m->setObjectName(follows    ? QStringLiteral("PopupMenuGZ")
                         : visitors ? QStringLiteral("PopupMenuFK")
                                    : QStringLiteral("PopupMenuFS"));
        connect(add(follows    ? "N14"
                    : visitors ? "MenuItem3"
                               : "N22",
                    "发送消息"),
                &QAction::triggered, this, [this, row] { OpenChatFromRow(row()); });
        connect(add(follows    ? "N7"
                    : visitors ? "MenuItem14"
                               : "N12",
                    "查看空间"),
                &QAction::triggered, this, [this, row] { OpenSpaceOfRow(row()); });
        if (follows)
            connect(add("N8", "取消关注"), &QAction::triggered, this, [this, row] {
                if (row())
                    UnfollowRowClick(row());
            });
        else if (!visitors)
            connect(add("N13", "添加关注"), &QAction::triggered, this, [this, row] {
                if (row())
                    FollowRowClick(row());
            });
    }
    G->UserMenu = m;
}

void TZkMainForm::OpenSpaceOfRow(TZkQQUser *Row)
{
    // The spaces live in the social library; nothing opens while it has not registered them.
    if (Row && OpenPersonalSpaceProc())
        OpenPersonalSpaceProc()(Row->UID(), Row->ANC(), Row->Mood());
}

void TZkMainForm::OpenGroupSpaceOfRow(TZkQQUser *Row)
{
    if (Row && OpenGroupSpaceProc())
        OpenGroupSpaceProc()(Row->UID(), Row->ANC(), Row->Mood(), QString());
}

void TZkMainForm::FilterPeople(int State)
{
    QString c = AgeWhere(AgeBoxes[State]->currentText(), Clock::now().date().year());
    // SexToggleClick keeps at most one of the two toggles on, so the two conditions do not meet in
    // one query. With both off the sex is left open.
    if (Female[State]->isChecked())
        AddWithSep(c, QStringLiteral("XB='女'"), QStringLiteral(" AND "));
    if (Male[State]->isChecked())
        AddWithSep(c, QStringLiteral("XB='男'"), QStringLiteral(" AND "));
    TFindZkQQWhere &w = SearchStates[State];
    // A changed filter starts a new result: with the old Page the fill would ask for a later part
    // of it, and with NoMore still set scrolling would no longer ask for more. When the list is
    // not loaded yet, just the state changes.
    w.Page = 1;
    w.Findstr = c;
    w.NoMore = false;
    if (SearchLists[State])
        FillSearchList(State);
}

void TZkMainForm::SexToggleClick(int State, bool FemaleToggle)
{
    // The button has already toggled itself; turning one on turns the other off.
    QPushButton *me = FemaleToggle ? Female[State] : Male[State];
    QPushButton *other = FemaleToggle ? Male[State] : Female[State];
    // setChecked does not emit clicked, so turning the other button off does not run FilterPeople
    // a second time.
    if (me->isChecked())
        other->setChecked(false);
    FilterPeople(State);
}

void TZkMainForm::SearchPeopleClick()
{
    const QString c = PeopleSearchWhere(ComboBox1->currentText(), ComboBox2->currentText(), PeopleRegionWhere,
                                        ImmeEdit1->Text(), Clock::now().date().year());
    TFindZkQQWhere &w = SearchStates[3];
    // Without conditions the search runs once, to bring back the unconditioned list, and is then
    // skipped. After a search FindLX is 2; emptying the fields and clicking sets it to 0 and
    // fills, and a further click returns here.
    if (c.isEmpty() && w.FindLX == 0)
        return;
    w.FindLX = c.isEmpty() ? 0 : 2;
    w.UID = int(LoginAccountNo);
    w.Page = 1;
    w.Findstr = c;
    w.NoMore = false;
    FillSearchList(3);
}

void TZkMainForm::SearchGroupsClick()
{
    QString c = GroupRegionWhere;
    const QString trade = Edit1->text().trimmed();
    if (!trade.isEmpty())
        AddWithSep(c, QStringLiteral("SuoSuXY LIKE '%%1%'").arg(Sql::like(trade)), QStringLiteral(" AND "));
    TFindZkQQWhere &w = SearchStates[5];
    // The keyword travels in its own field and is not part of Findstr, so both must be empty
    // before the search counts as unconditioned. The state then goes back to FindLX 7, and a
    // repeated empty search is skipped as in SearchPeopleClick.
    w.FindKWord = ImmeEdit2->Text().trimmed();
    if (c.isEmpty() && w.FindKWord.isEmpty()) {
        if (w.FindLX == 7)
            return;
        w.FindLX = 7;
    } else {
        w.FindLX = 2;
    }
    w.UID = int(LoginAccountNo);
    w.Page = 1;
    w.Findstr = c;
    w.NoMore = false;
    FillSearchList(5);
}

void TZkMainForm::RegionBoxClick(QPushButton *Box)
{
    // One region window serves both boxes, so callback, preset and target are set anew before each
    // show. The preset is the region chosen last for that box, or 中国 when there is none.
    const int target = Box->property("Tag").toInt();
    GetAdressForm->MySele = [this](QObject *) { OnRegionChosen(); };
    const QString text = target == 1 ? GroupRegionText : PeopleRegionText;
    GetAdressForm->Preset = text.isEmpty() ? QStringLiteral("中国") : text;
    GetAdressForm->Target = quint8(target);
    GetAdressForm->move(Box->mapToGlobal(QPoint(0, Box->height())));
    GetAdressForm->show();
}

void TZkMainForm::OnRegionChosen()
{
    // Target decides, not the box, which the window does not know. The full text is kept for the
    // next preset, the last name labels the button, and the condition waits for the next click on
    // 查找; no search starts here.
    if (GetAdressForm->Target == 1) {
        GroupRegionText = GetAdressForm->RegionText();
        Panel11->setText(GetAdressForm->LastRegionName());
        GroupRegionWhere = GetAdressForm->RegionWhere();
    } else {
        PeopleRegionText = GetAdressForm->RegionText();
        Panel5->setText(GetAdressForm->LastRegionName());
        PeopleRegionWhere = GetAdressForm->RegionWhere();
    }
}

void TZkMainForm::SearchBoxCanResize(int Index)
{
    QScrollBar *bar = SearchBoxes[Index]->verticalScrollBar();
    const int p = bar->value();
    TFindZkQQWhere &w = SearchStates[Index];
    // Maximum plus page step is the height of the content, so this asks for a page when the lower
    // edge of the view comes within 90 pixels of its end. With 1000 pixels of content and a
    // 400-pixel view the request starts at position 511. Comparing with ScrollPos leaves out
    // upward scrolling.
    if (p > w.ScrollPos && p + SearchBoxes[Index]->viewport()->height() > bar->maximum() + bar->pageStep() - 90 &&
        !w.NoMore)
        PageTasks->Add(QString::number(Index + 2));
    // Stored on the way up as well, so that the next downward move is measured from where the list
    // really stands.
    w.ScrollPos = p;
}

void TZkMainForm::OnPageRequest(const QString &Text)
{
    bool ok = false;
    const int n = Text.toInt(&ok);
    if (!ok)
        return;
    if (n >= 2 && n <= 5) {
        const int i = n - 2;
        // A request queued before the last page came back finds the list complete.
        if (!SearchLists[i] || SearchStates[i].NoMore)
            return;
        // The fill reads the page from the state, so the step comes first. When page 3 fails the
        // state returns to 2, and the next scroll asks for page 3 again instead of skipping it.
        ++SearchStates[i].Page;
        if (!FillSearchList(i))
            --SearchStates[i].Page;
    } else if (n == -5) {
        LoadNextFeedPage();
    }
}

void TZkMainForm::QuickSearch(const QString &Typed)
{
    const QString text = Typed.trimmed();
    // The old entries go before the text is tested, so an emptied box leaves neither suggestions
    // nor picks behind.
    TransEdit1->ClearItems();
    SearchPicks.clear();
    if (text.isEmpty())
        return;
    // An ID of -1 adds a heading with the value -1. A result carries the index its pick is about
    // to get in SearchPicks, so the size has to be read before the append.
    auto add = [this](int ID, quint8 Kind, const QString &Name) {
        if (ID == -1) {
            TransEdit1->AddItemData(Name, -1);
            return;
        }
        TransEdit1->AddItemData(QStringLiteral("  %1(%2)").arg(Name.left(30)).arg(ID), qint32(SearchPicks.size()));
        SearchPicks.append({ID, Kind, Name.left(30)});
    };
    // Contacts are looked up in both directions of ZkFrnds, and the account itself is left out.
    // The two-argument arg() fills both markers in one pass, so a typed %2 is not mistaken for the
    // account's place.
    const QString me = Sql::num(LoginAccountNo);
    // A failed people query offers only the matching groups.
    if (const std::unique_ptr<TMyXML> doc = WebQueryToXml(
            QStringLiteral("SELECT TOP 15 ID,NC FROM ZkUsers WHERE ID IN (SELECT FrdID FROM ZkFrnds WHERE "
                           "UseID=%2 UNION ALL SELECT UseID FROM ZkFrnds WHERE FrdID=%2) AND ID<>%2 AND "
                           "(ID LIKE '%%1%' OR NC LIKE '%%1%')")
                .arg(Sql::like(text), me),
            true);
        !doc->Error) {
        for (int i = 0; i < doc->RecordCount(); ++i) {
            if (i == 0)
                add(-1, 0, QStringLiteral("联系人"));
            add(doc->GetInt(i, QStringLiteral("ID"), 0), 0, doc->GetStr(i, QStringLiteral("NC"), QString()));
        }
    }
    // The groups come from the lists already loaded, without a query, and the name comparison is
    // case-sensitive. The flag lives outside the loop over the categories, so the heading appears
    // once, before the first match.
    bool first = true;
    for (TZkQQGroup *g : QunGroups().Groups())
        for (int i = 0; i < g->Count(); ++i) {
            TZkQQUser *r = g->Row(i);
            if (!r->ANC().contains(text) && !QString::number(r->UID()).contains(text))
                continue;
            if (first)
                add(-1, 1, QStringLiteral("群"));
            first = false;
            add(r->UID(), 1, r->ANC());
        }
    if (TransEdit1->Count() > 0)
        TransEdit1->ShowList(false);
}

void TZkMainForm::QuickSearchChosen(qint32 Value)
{
    // Headings carry -1 and are refused here, as is an index beyond the current picks.
    if (Value < 0 || Value >= SearchPicks.size())
        return;
    // A copy, not a reference: QuickSearch clears SearchPicks when the text of the box changes,
    // and the end of this method clears it too.
    const TSearchPick pick = SearchPicks.at(Value);
    OpenChatById(pick.ID, pick.Kind, pick.Name);
    TransEdit1->setFocus();
    TransEdit1->ClearItems();
    TransEdit1->SetText(QString());
    SearchPicks.clear();
}
