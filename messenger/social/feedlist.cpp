/*
 * Reads posts with SQL queries and turns the rows into TDongTaiFrame widgets inside a list's
 * container. LoadFeedPage fetches a page and MakePostFrame a single post; both build their frames
 * through frameFromRow. In the window, a scroll change goes through WantsNextPage to a timer,
 * whose tick loads the next page, while showing the window or pressing the refresh button loads
 * the first. The list's Paging and ScrollPos carry the state from one page to the next.
 */
#include "feedlist.h"

#include "clock.h"
#include "dongtaiframe.h"
#include "feedlogic.h"
#include "myxml.h"
#include "zkconst.h"
#include "zksession.h"
#include "zkweb.h"

#include <QLabel>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QSet>
#include <QVBoxLayout>

namespace {
// Holds the lists whose page is being read, shared by all lists. Each way out of LoadFeedPage
// after the insert must remove the entry, or that list would never load again.
QSet<const TDTDataStruc *> &loading()
{
    static QSet<const TDTDataStruc *> s;
    return s;
}

TDongTaiFrame *frameFromRow(TDTDataStruc &List, const TMyXML &Doc, int Row)
{
    const qint64 id = Doc.GetStr(Row, QStringLiteral("ID"), QStringLiteral("0")).toLongLong();
    const qint64 pid = Doc.GetStr(Row, QStringLiteral("PID"), QStringLiteral("0")).toLongLong();
    const int uid = Doc.GetInt(Row, QStringLiteral("UID"), 0);
    int picNum = Doc.GetInt(Row, QStringLiteral("PicNum"), 0);
    QString text = Doc.GetStr(Row, QStringLiteral("PLText"), QString());
    QString words;
    // In a repost the row's own text is the reposter's words, while the shown text and picture
    // count come from the source post, at the cost of one more query. If that query fails or finds
    // no row, a notice replaces the text and the row's own PicNum stays.
    if (pid > 0) {
        words = text;
        const std::unique_ptr<TMyXML> orig = WebQueryToXml(Feed::RepostSourceSql(pid), true);
        if (!orig->Error && orig->RecordCount() > 0) {
            text = orig->GetStr(0, QStringLiteral("PLText"), QString());
            picNum = orig->GetInt(0, QStringLiteral("PicNum"), 0);
        } else {
            text = QStringLiteral("原帖已被删除。");
        }
    }
    if (!List.Container)
        NewFeedContainer(List);
    auto *f = new TDongTaiFrame(List.Container);
    // LoadFeedPage looks for this name to recognise a post that is already in the list.
    f->setObjectName(QStringLiteral("DTComFram%1").arg(id));
    f->PID = pid;
    f->UID = uid;
    // The clamp must come before the cast: 300 cast straight to quint8 would become 44.
    f->SetContent(text, words, quint8(std::clamp(picNum, 0, 9)), id);
    f->SetAuthorName(Doc.GetStr(Row, QStringLiteral("UMC"), QString()));
    TDTDataStruc *list = &List;
    // A QPointer turns null when the container is deleted, so the callback's first test fails
    // before the list pointer is used.
    QPointer<QWidget> container = List.Container;
    f->OnRepost = [list, container](qint64 NewID) {
        // The list outlives its frames; a list made anew since has its own container.
        if (container && list->Container == container && list->OnNewPost)
            list->OnNewPost(*list, NewID);
    };
    QImage head;
    if (GetHeadProc && GetHeadProc(head, 0, 40, uid))
        f->SetAuthorHead(head);
    // MKRQ is not a date here: the query returns the post's age in minutes under that name.
    f->SetAge(Doc.GetStr(Row, QStringLiteral("MKRQ"), QStringLiteral("0")).toLongLong());
    return f;
}
} // namespace

bool WantsNextPage(int Position, int LastPosition, int Range, int ClientHeight, bool NoMore)
{
    // With Range 1000 and ClientHeight 500, position 411 asks for more (910 < 911) and 410 does
    // not (910 < 910). Scrolling up never does, as Position must exceed the last one.
    return Position > LastPosition && Range - 90 < ClientHeight + Position && !NoMore;
}

void LoadFeedPage(TDTDataStruc &List, bool FirstPage)
{
    if (List.UserID == 0 || loading().contains(&List))
        return;
    loading().insert(&List);
    // Loaded stays true after a failed query, so showing the window again does not retry by
    // itself; Label2Click does.
    List.Loaded = true;
    const std::unique_ptr<TMyXML> doc = WebQueryToXml(Feed::PageSql(FirstPage, List.Where, List.Paging.LastID), true);
    if (doc->Error) {
        loading().remove(&List);
        return;
    }
    // The old posts are cleared only after a good answer, so a failed refresh leaves them in
    // place. ScrollPos restarts at 0 because WantsNextPage compares against it.
    if (FirstPage) {
        NewFeedContainer(List);
        List.Paging.Reset();
        List.ScrollPos = 0;
    }
    // A short page marks the end: 5 rows out of 8 set NoMore. With exactly 8 posts it stays false
    // until the next page comes back empty.
    List.Paging.NoMore = doc->RecordCount() < Feed::PageSize(FirstPage);
    for (int i = 0; i < doc->RecordCount(); ++i) {
        const qint64 id = doc->GetStr(i, QStringLiteral("ID"), QStringLiteral("0")).toLongLong();
        // Set before the duplicate test, so that skipped posts move the mark too; otherwise the
        // next query would return the same rows. Rows come newest first, so the last row has the
        // lowest ID.
        List.Paging.LastID = id;
        if (List.Container &&
            List.Container->findChild<QWidget *>(QStringLiteral("DTComFram%1").arg(id), Qt::FindDirectChildrenOnly))
            continue;
        PlacePostFrame(List, frameFromRow(List, *doc, i), false);
    }
    loading().remove(&List);
}

TDongTaiFrame *MakePostFrame(TDTDataStruc &List, qint64 ID)
{
    const std::unique_ptr<TMyXML> doc = WebQueryToXml(Feed::OnePostSql(ID), true);
    if (doc->Error || doc->RecordCount() == 0)
        return nullptr;
    // The frame is a child of the list's container but not yet placed; the caller does that with
    // PlacePostFrame.
    return frameFromRow(List, *doc, 0);
}

TMyDongTaiForm::TMyDongTaiForm(QWidget *parent) : TMyForm(parent)
{
    setObjectName(QStringLiteral("MyDongTaiForm"));
    setAttribute(Qt::WA_DeleteOnClose);
    SetIsMaxIcon(false);
    SetMinTaskLX(1);
    resize(420, 640);
    auto *lay = new QVBoxLayout(this);
    lay->setContentsMargins(4, 34, 4, 4);
    auto *head = new QWidget(this);
    auto *hl = new QHBoxLayout(head);
    LabelNC_HM = new QLabel(head);
    LabelFTilte = new QLabel(head);
    Label1XBLL = new QLabel(head);
    LabelSX = new QLabel(head);
    LabelXZ = new QLabel(head);
    LabelCity = new QLabel(head);
    for (QLabel *l : {LabelNC_HM, LabelFTilte, Label1XBLL, LabelSX, LabelXZ, LabelCity}) {
        l->setTextFormat(Qt::PlainText);
        hl->addWidget(l);
        RegisterLabel(l);
    }
    Label2 = new QPushButton(QStringLiteral("刷新"), head);
    Label2->setObjectName(QStringLiteral("Label2"));
    hl->addWidget(Label2);
    lay->addWidget(head);
    ScrollBox1 = new QScrollArea(this);
    ScrollBox1->setObjectName(QStringLiteral("ScrollBox1"));
    ScrollBox1->setWidgetResizable(true);
    ScrollBox1->setFrameShape(QFrame::NoFrame);
    lay->addWidget(ScrollBox1, 1);
    TimerReadDT = new SeamTimer(this);
    TimerReadDT->setInterval(1);
    connect(TimerReadDT, &SeamTimer::timeout, this, &TMyDongTaiForm::TimerReadDTTimer);
    connect(Label2, &QPushButton::clicked, this, &TMyDongTaiForm::Label2Click);
    connect(ScrollBox1->verticalScrollBar(), &QScrollBar::valueChanged, this, &TMyDongTaiForm::ScrollBox1CanResize);
    List.ScrollBox = ScrollBox1;
    List.Owner = this;
    // A repost made in one of the frames comes back here through OnRepost and OnNewPost, and
    // PostAdded shows it.
    List.OnNewPost = [this](TDTDataStruc &, qint64 NewID) { PostAdded(NewID); };
    NewFeedContainer(List);
}

void TMyDongTaiForm::showEvent(QShowEvent *e)
{
    TMyForm::showEvent(e);
    // Loads on the first show and again when the account has changed. With AID 0 LoadFeedPage
    // returns at once and Loaded stays false, so the next show tries again.
    if (!List.Loaded || List.UserID != int(AID)) {
        List.UserID = int(AID);
        List.Where = QStringLiteral("UID=%1").arg(AID);
        List.Loaded = false;
        LoadFeedPage(List, true);
    }
    SetCaption(AMC() + QStringLiteral("的动态"));
}

void TMyDongTaiForm::ScrollBox1CanResize()
{
    QScrollBar *bar = ScrollBox1->verticalScrollBar();
    const int p = bar->value();
    // Maximum plus page step is the full height of the scrolled content. ScrollPos is updated
    // after the test, which needs the previous position.
    if (WantsNextPage(p, List.ScrollPos, bar->maximum() + bar->pageStep(), ScrollBox1->viewport()->height(),
                      List.Paging.NoMore))
        TimerReadDT->start();
    List.ScrollPos = p;
}

void TMyDongTaiForm::TimerReadDTTimer()
{
    // Without the stop the timer would keep firing and load page after page.
    TimerReadDT->stop();
    LoadFeedPage(List, false);
}

void TMyDongTaiForm::Label2Click()
{
    LoadFeedPage(List, true);
}

void TMyDongTaiForm::PostAdded(qint64 NewID)
{
    if (NewID <= 0)
        return;
    TDongTaiFrame *f = MakePostFrame(List, NewID);
    if (!f)
        return;
    // Jumping to the top cannot trigger a page load, because position 0 is never greater than the
    // last one. The frame is read first, so a failed read leaves the view where it was.
    ScrollBox1->verticalScrollBar()->setValue(0);
    PlacePostFrame(List, f, true);
}
