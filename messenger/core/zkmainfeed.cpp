// The feed page of the main window: six feed tabs, each loaded the first time it is shown after
// the start-up, a next page when scrolled near its end, "刷新", "发布", and a new post put at the
// top of its list. The post frames and the page loader are the social library's.
#include "debugmsgunit.h"
#include "feedstate.h"
#include "msgtasks.h"
#include "myxml.h"
#include "sqlquote.h"
#include "tasklist.h"
#include "zkconst.h"
#include "zkmainunit.h"
#include "zksession.h"
#include "zkweb.h"

#include <QBoxLayout>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QStackedWidget>

// Keeps one TDTDataStruc per tab in FeedLists; the tab number is at once the button's Tag, the
// stacked page's index and the filter's case. A tab's first load goes through LoadQueue as an item
// of kind 5, a next page is asked for through PageTasks, and a refresh calls the loader directly.
// The loader, the frame maker and the compose procedure are hooks that may be unset, so they are
// tested before use. buildFeedPage and SetupFeedFilters have to run before a list is loaded.
std::function<void(int UserID, std::function<void()> AfterPost)> &ComposePostProc()
{
    // A static inside the function is constructed at the first call, so another unit can install
    // its procedure from its own start-up code whatever the order of initialisation.
    static std::function<void(int, std::function<void()>)> proc;
    return proc;
}

// Gives a bare SQL condition without WHERE. Tab 0 and unknown numbers give a null string, meaning
// no restriction. One arg() call fills every %1 in the text.
QString FeedWhere(int Tab, qint64 Own)
{
    const QString me = Sql::num(Own);
    switch (Tab) {
    // The own user matches his own place, so unlike the next three cases this one can also show
    // his own posts.
    case 1:
        return QStringLiteral("(UID IN (SELECT ID FROM ZkUsers WHERE Guo+Seng+Shi=(SELECT Guo+Seng+Shi FROM ZkUsers "
                              "WHERE ID=%1)))")
            .arg(me);
    // Both directions must exist: with the rows (UseID 7, FrdID 9) and (9, 7), user 7 sees the
    // posts of 9. The last condition drops the user himself, who may be stored as his own friend.
    case 2:
        return QStringLiteral("UID IN (SELECT FrdID FROM ZkFrnds WHERE UseID=%1) AND UID IN (SELECT UseID FROM ZkFrnds "
                              "WHERE FrdID=%1) AND UID<>%1")
            .arg(me);
    case 3:
        // One direction is enough here: the row (UseID 7, FrdID 9) puts 9 into this tab for user
        // 7, and 7 into the next tab for user 9.
        return QStringLiteral("UID IN (SELECT FrdID FROM ZkFrnds WHERE UseID=%1) AND UID<>%1").arg(me);
    case 4:
        return QStringLiteral("UID IN (SELECT UseID FROM ZkFrnds WHERE FrdID=%1) AND UID<>%1").arg(me);
    case 5:
        return QStringLiteral("UID=%1").arg(me);
    default:
        return QString();
    }
}

void TZkMainForm::buildFeedPage(QWidget *Page)
{
    auto *pl = new QVBoxLayout(Page);
    pl->setContentsMargins(0, 0, 0, 0);
    pl->setSpacing(0);
    auto *row = new QWidget(Page);
    auto *rl = new QHBoxLayout(row);
    rl->setContentsMargins(0, 0, 0, 0);
    rl->setSpacing(0);
    static const char *captions[] = {"广场", "同城", "好友", "关注", "粉丝", "我的"};
    for (int i = 0; i < 6; ++i) {
        auto *b = new QPushButton(QString::fromUtf8(captions[i]), row);
        // Object names count from 1 for the buttons but from 0 for the scroll boxes below; the Tag
        // counts from 0 for both.
        b->setObjectName(QStringLiteral("AlphaPanelDT%1").arg(i + 1));
        b->setCheckable(true);
        b->setAutoExclusive(true);
        b->setProperty("Tag", i);
        rl->addWidget(b);
        connect(b, &QPushButton::clicked, this, [this, i] { ShowFeedTab(i); });
        FeedButtons << b;
    }
    Label2 = new QPushButton(QStringLiteral("刷新"), row);
    Label2->setObjectName(QStringLiteral("Label2"));
    Label2->setToolTip(QStringLiteral("刷新"));
    Label1 = new QPushButton(QStringLiteral("发布"), row);
    Label1->setObjectName(QStringLiteral("Label1"));
    Label1->setToolTip(QStringLiteral("发布"));
    rl->addWidget(Label2);
    rl->addWidget(Label1);
    connect(Label2, &QPushButton::clicked, this, &TZkMainForm::Label2Click);
    connect(Label1, &QPushButton::clicked, this, &TZkMainForm::Label1Click);
    pl->addWidget(row);
    RzPageControl1 = new QStackedWidget(Page);
    RzPageControl1->setObjectName(QStringLiteral("RzPageControl1"));
    pl->addWidget(RzPageControl1, 1);
    for (int i = 0; i < 6; ++i) {
        auto *box = new QScrollArea;
        box->setObjectName(QStringLiteral("ScrollBoxDT%1").arg(i));
        box->setWidgetResizable(true);
        box->setFrameShape(QFrame::NoFrame);
        // The posts take the box's width; nothing is reached by scrolling sideways.
        box->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        box->setProperty("Tag", i);
        RzPageControl1->addWidget(box);
        TDTDataStruc &s = FeedLists[i];
        s.ScrollBox = box;
        s.Owner = this;
        // The state comes in as an argument, so the callback works on the list that raised it.
        s.OnNewPost = [this](TDTDataStruc &State, qint64 PostID) { InsertNewPost(State, PostID); };
        s.Loaded = false;
        NewFeedContainer(s);
        // The signal also comes for moves made by code, such as the jump to 0 in InsertNewPost;
        // FeedBoxCanResize then just records the position, because it isn't a move downwards.
        connect(box->verticalScrollBar(), &QScrollBar::valueChanged, this, [this, i] { FeedBoxCanResize(i); });
    }
    // setChecked emits no clicked signal, so nothing is loaded here; AShow queues the first tab
    // later.
    FeedButtons[0]->setChecked(true);
}

// Needs LoginAccountNo, so it can't be part of building the page: it has to run after the login
// and before the first load.
void TZkMainForm::SetupFeedFilters()
{
    for (int i = 0; i < 6; ++i) {
        FeedLists[i].UserID = int(LoginAccountNo);
        FeedLists[i].Where = FeedWhere(i, LoginAccountNo);
    }
}

// RunFeedLoad doesn't clear the flag, so showing a tab again while its load waits adds no second
// item. Later reloads bypass the queue.
void TZkMainForm::QueueFeedLoad(int Tab)
{
    if (FeedQueued[Tab])
        return;
    FeedQueued[Tab] = true;
    auto item = std::make_shared<TLoadItem>();
    // RunQueuedLoad sends kind 5 to RunFeedLoad and passes Sub on as the tab.
    item->Kind = 5;
    item->Sub = quint8(Tab);
    LoadQueue->AddItem(item, true);
}

void TZkMainForm::AShow()
{
    if (ListsStarted && !FeedLists[0].Loaded && RzPageControl1->currentIndex() == 0 && !FeedQueued[0]) {
        WriteLog(QStringLiteral("添加任务"));
        QueueFeedLoad(0);
    }
}

void TZkMainForm::ShowFeedTab(int Tab)
{
    // Needed when the call comes from code; after a click the button is checked already.
    FeedButtons[Tab]->setChecked(true);
    RzPageControl1->setCurrentIndex(Tab);
    if (!FeedLists[Tab].Loaded && ListsStarted)
        QueueFeedLoad(Tab);
}

void TZkMainForm::RunFeedLoad(int Tab)
{
    WriteLog(QStringLiteral("运行任务"));
    // Tab arrives as a byte from the queue item, so it is checked before it indexes FeedLists. The
    // loader's second argument is true for starting the list afresh and false for the next page.
    if (Tab >= 0 && Tab < 6 && LoadFeedPageProc())
        LoadFeedPageProc()(FeedLists[Tab], true);
    // Called even when nothing was loaded, since the queue waits for it before it goes on.
    LoadQueue->Done();
}

void TZkMainForm::FeedBoxCanResize(int Tab)
{
    TDTDataStruc &s = FeedLists[Tab];
    QScrollBar *bar = s.ScrollBox->verticalScrollBar();
    const int p = bar->value();
    // Maximum plus page step is the height of the content. With 2000 px of posts in a 600 px view
    // the maximum is 1400: at 1320 the lower edge is 1920, past 1910, and a page is requested; at
    // 1300 it is 1900 and nothing happens. Moving upwards requests nothing.
    if (p > s.ScrollPos && p + s.ScrollBox->viewport()->height() > bar->maximum() + bar->pageStep() - 90 &&
        !s.Paging.NoMore)
        PageTasks->Add(QStringLiteral("-5"));
    s.ScrollPos = p;
}

void TZkMainForm::LoadNextFeedPage()
{
    // The tab is read when the task runs, not when it was queued, and NoMore is tested again
    // because another load may have ended the list meanwhile.
    TDTDataStruc &s = FeedLists[RzPageControl1->currentIndex()];
    if (!s.Paging.NoMore && LoadFeedPageProc())
        LoadFeedPageProc()(s, false);
}

void TZkMainForm::Label2Click()
{
    // Disabled while the loader runs, so clicks handled during that time start no second load.
    Label2->setEnabled(false);
    if (LoadFeedPageProc())
        LoadFeedPageProc()(FeedLists[RzPageControl1->currentIndex()], true);
    Label2->setEnabled(true);
}

void TZkMainForm::Label1Click()
{
    // The callback refreshes the tab that is current when the post is finished, which may differ
    // from the one shown at the click.
    if (ComposePostProc())
        ComposePostProc()(int(LoginAccountNo), [this] { RefreshActiveFeed(); });
}

void TZkMainForm::RefreshActiveFeed()
{
    if (LoadFeedPageProc())
        LoadFeedPageProc()(FeedLists[RzPageControl1->currentIndex()], true);
}

// Returns the new frame, or null when the query fails, the post is not found or no frame can be
// made.
QWidget *TZkMainForm::InsertNewPost(TDTDataStruc &State, qint64 PostID)
{
    const std::unique_ptr<TMyXML> doc = WebQueryToXml(
        QStringLiteral("SELECT ID,PID,UID,UMC,PLText,DATEDIFF(minute,MKRQ,GETDATE()) MKRQ,PicNum FROM MSGDongTai WHERE "
                       "ID=%1")
            .arg(Sql::num(PostID)),
        true);
    // Tested before anything is changed, so a failure leaves the list and its scroll position as
    // they were.
    if (doc->Error || doc->RecordCount() == 0 || !PostFrameMaker())
        return nullptr;
    State.ScrollBox->verticalScrollBar()->setValue(0);
    const qint64 id = doc->GetStr(0, QStringLiteral("ID"), QStringLiteral("0")).toLongLong();
    const qint64 pid = doc->GetStr(0, QStringLiteral("PID"), QStringLiteral("0")).toLongLong();
    const int uid = doc->GetInt(0, QStringLiteral("UID"), 0);
    int picNum = doc->GetInt(0, QStringLiteral("PicNum"), 0);
    QString text = doc->GetStr(0, QStringLiteral("PLText"), QString());
    QString quoted;
    if (pid > 0) {
        // A repost shows the original's text, its own text quoted.
        quoted = text;
        const std::unique_ptr<TMyXML> orig =
            WebQueryToXml(QStringLiteral("SELECT PLText,PicNum FROM MSGDongTai WHERE ID=%1").arg(Sql::num(pid)), true);
        if (!orig->Error && orig->RecordCount() > 0) {
            text = orig->GetStr(0, QStringLiteral("PLText"), QString());
            picNum = orig->GetInt(0, QStringLiteral("PicNum"), 0);
        } else {
            // The repost still gets its frame; the picture count stays the one of its own record.
            text = QStringLiteral("原帖已被删除。");
        }
    }
    if (!State.Container)
        NewFeedContainer(State);
    QWidget *w = PostFrameMaker()(State.Container);
    TPostFrame *f = PostFrameOf(w);
    // The widget isn't a usable post frame and has no further use, so it is deleted here rather
    // than left in the container.
    if (!f) {
        delete w;
        return nullptr;
    }
    w->setObjectName(QStringLiteral("DTComFram%1").arg(id));
    f->PID = pid;
    f->UID = uid;
    f->SetContent(text, quoted, quint8(picNum), id);
    PlacePostFrame(State, w, true);
    f->SetAuthorName(doc->GetStr(0, QStringLiteral("UMC"), QString()));
    // The frame keeps this pointer for later reposts, so the state must stay at its address as
    // long as the frame lives. A repost made from the frame goes into the same list.
    TDTDataStruc *state = &State;
    f->OnRepost = [this, state](qint64 NewID) { InsertNewPost(*state, NewID); };
    QImage head;
    if (GetHeadProc && GetHeadProc(head, 0, 40, uid))
        f->SetAuthorHead(head);
    // The age in minutes is computed by the server, so a wrong local clock doesn't change it:
    // posted at 10:00 and read at 10:45 gives 45.
    f->SetAge(doc->GetStr(0, QStringLiteral("MKRQ"), QStringLiteral("0")).toLongLong());
    return w;
}
