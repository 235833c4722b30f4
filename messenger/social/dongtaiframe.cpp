/*
 * Shows one post of a feed either as a bare painted frame or, once the pointer enters or an action
 * needs them, as real widgets. The frame's members hold the texts, counts, picture ids and
 * comments; the widgets are copies that Materialize builds and fills and Dematerialize frees, with
 * m_live telling which form is current. SetContent starts a new post and needs UID and PID set
 * before it. Counts and picture ids then come through askData in the background or LoadCounts at
 * once, and both end in takeData, after which askThumbnails fetches the pictures. Comments are
 * read at the first click on "评论" and drawn by two blocks with the input box between them.
 */
#include "dongtaiframe.h"

#include "backgroundreads.h"
#include "clock.h"
#include "dialogs.h"
#include "framerelease.h"
#include "immeedit.h"
#include "myxml.h"
#include "photoroutines.h"
#include "pubfunutil.h"
#include "qornode.h"
#include "socialrecords.h"
#include "thumbloader.h"
#include "zkconst.h"
#include "zkdialogs.h"
#include "zknetconst.h"
#include "zkweb.h"

#include <QApplication>
#include <QHash>
#include <QLabel>
#include <QMenu>
#include <QPushButton>
#include <QTextDocument>
#include <QTimer>
#include <QVBoxLayout>
#include <atomic>

namespace {
// Author details by user id. An entry stays until ClearFeedUserCache, so a changed profile shows
// its old details till then. There is no lock: the background reads must keep away from it.
QHash<int, Feed::TFeedUserInfo> &userCache()
{
    static QHash<int, Feed::TFeedUserInfo> c;
    return c;
}
const QColor NameColour(153, 180, 209); // the active caption gradient

// The counts and picture ids of shown posts are read here, two at a time, off the UI thread; a
// frame's reads stop when it goes, and every read stops at the application's end.
TBackgroundReads &dataReads()
{
    // Made with new and not deleted, so no destructor runs for it while the program's statics are
    // torn down.
    static auto *reads = new TBackgroundReads(2);
    return *reads;
}

// Plain values that a worker can hand to the UI thread by copy. Ok speaks for the three counts
// alone; Ids is filled whatever Ok says.
struct TPostData {
    bool Ok = false;
    int Likes = 0, Comments = 0, Reposts = 0;
    QStringList Ids;
};

// A button as wide as its text ("评论(12)"), not the style's 80 px: the row fits a narrow window.
void fitToText(QPushButton *B)
{
    // The width is fixed, so it has to be set again after a change of the text, as the count
    // setters do. A text 50 px wide gives a button of 62 px.
    B->setFixedWidth(B->fontMetrics().horizontalAdvance(B->text()) + 12);
}

// Makes two blocking requests, one for the counts and one for the picture ids. It runs on a worker
// for askData and on the caller's thread for LoadCounts, so it must not touch a frame or a widget.
TPostData readPostData(qint64 Post)
{
    TPostData d;
    const std::unique_ptr<TMyXML> doc = WebQueryToXml(Feed::CountsSql(Post), true);
    // An answer without a record is a failure too: there is no row 0 to read the counts from.
    d.Ok = !doc->Error && doc->RecordCount() > 0;
    if (d.Ok) {
        d.Likes = doc->GetInt(0, QStringLiteral("A"), 0);
        d.Comments = doc->GetInt(0, QStringLiteral("B"), 0);
        d.Reposts = doc->GetInt(0, QStringLiteral("C"), 0);
    }
    // Empty parts are dropped, so "5,,7" gives two ids and an empty answer gives none instead of
    // one blank id.
    d.Ids = WebGetFieldList(Feed::PhotoIdsSql(Post)).split(u',', Qt::SkipEmptyParts);
    return d;
}
} // namespace

// A hook for opening a user's space, empty until someone assigns it; Image1Click tests it before
// the call.
std::function<void(int, const QString &)> &OpenSpaceProc()
{
    static std::function<void(int, const QString &)> proc;
    return proc;
}

// Blocks on a request the first time an id is asked for and answers from the cache afterwards. On
// failure it returns false, leaves Info as it was and caches nothing, so the next call asks again.
bool GetFeedUserInfo(int UID, Feed::TFeedUserInfo &Info)
{
    if (userCache().contains(UID)) {
        Info = userCache().value(UID);
        return true;
    }
    const std::unique_ptr<TQORNode> node = WebGetRecToNode(Feed::AuthorSql(UID));
    if (!node || node->Error)
        return false;
    // CSDate arrives as text and goes through a double, which also accepts a fraction or an
    // exponent; the cast cuts the fraction off. What is worked out from the current year stays in
    // the cache as it was on the day of the read.
    Info = Feed::MakeUserInfo(qint64(node->GetValue(QStringLiteral("CSDate")).toDouble()),
                              node->GetValue(QStringLiteral("XB")), node->GetValue(QStringLiteral("Seng")),
                              node->GetValue(QStringLiteral("Shi")), Clock::now().date().year());
    userCache().insert(UID, Info);
    return true;
}

void ClearFeedUserCache()
{
    userCache().clear();
}

// Makes no widgets, so a long list of posts stays cheap. The fixed vertical policy takes the
// height from the size hint, which is why later changes of content have to call updateGeometry().
TDongTaiFrame::TDongTaiFrame(QWidget *Owner) : QFrame(Owner)
{
    setAutoFillBackground(true);
    QPalette pal = palette();
    pal.setColor(QPalette::Window, Qt::white);
    setPalette(pal);
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
}

TDongTaiFrame::~TDongTaiFrame()
{
    // Workers test this flag before and after their requests, so a read that is still queued or
    // running for this frame delivers nothing.
    m_alive->store(false);
    // The thumbnail callbacks hold a plain this pointer and must be dropped before the frame is
    // gone.
    TThumbLoader::Instance().Cancel(this);
}

// Builds the empty widgets from top to bottom: head, text, "全文" line, pictures, then buttons and
// comments. The frame must have no layout at this point, since Qt refuses a second one;
// Dematerialize deletes the old one for that reason. The head has to stay the first item because
// showRepostText inserts at place 1.
void TDongTaiFrame::buildWidgets()
{
    auto *lay = new QVBoxLayout(this);
    lay->setContentsMargins(0, 0, 0, 0);
    lay->setSpacing(0);
    auto *panel1 = new QWidget(this);
    panel1->setFixedHeight(48);
    auto *top = new QHBoxLayout(panel1);
    top->setContentsMargins(4, 4, 21, 0);
    Image1 = new QPushButton(panel1);
    Image1->setObjectName(QStringLiteral("Image1"));
    Image1->setFixedSize(40, 40);
    Image1->setFlat(true);
    Image1->setIconSize(QSize(40, 40));
    Label1 = new QLabel(panel1);
    Label1->setTextFormat(Qt::PlainText);
    Label2 = new QLabel(panel1);
    Label2->setTextFormat(Qt::PlainText);
    Label2->setAutoFillBackground(true);
    Label3 = new QLabel(panel1);
    Label3->setTextFormat(Qt::PlainText);
    Label4 = new QLabel(panel1);
    // The name and the place give way to the post's time in a narrow window.
    for (QLabel *l : {Label1, Label3})
        l->setMinimumWidth(1);
    top->addWidget(Image1);
    // On the head's first line, as the painted post shows them.
    Label2->setFixedHeight(16);
    top->addWidget(Label1, 0, Qt::AlignTop);
    top->addWidget(Label2, 0, Qt::AlignTop);
    top->addStretch(1);
    top->addWidget(Label3, 0, Qt::AlignTop);
    top->addWidget(Label4, 0, Qt::AlignTop);
    lay->addWidget(panel1);
    DTTextFrame1 = new TDTTextFrame(this);
    DTTextFrame1->setObjectName(QStringLiteral("DTTextFrame1"));
    lay->addWidget(DTTextFrame1);
    PanelQanWen = new QWidget(this);
    PanelQanWen->setFixedHeight(20);
    auto *ql = new QHBoxLayout(PanelQanWen);
    ql->setContentsMargins(48, 0, 0, 0);
    Label5 = new QPushButton(QStringLiteral("全文"), PanelQanWen);
    Label5->setObjectName(QStringLiteral("Label5"));
    Label5->setFlat(true);
    ql->addWidget(Label5);
    ql->addStretch(1);
    PanelQanWen->hide();
    lay->addWidget(PanelQanWen);
    Panel2 = new QWidget(this);
    Panel2->setFixedHeight(0);
    for (int i = 0; i < 9; ++i) {
        ImageH[i] = new QPushButton(Panel2);
        ImageH[i]->setObjectName(QStringLiteral("ImageH%1").arg(i + 1));
        // Three cells to a row, 86 px apart, which leaves 6 px between the 80 px pictures. For i =
        // 5 the column is 2 and the row 1: x = 48 + 172 = 220, y = 4 + 86 = 90.
        ImageH[i]->setGeometry(48 + (i % 3) * 86, 4 + (i / 3) * 86, 80, 80);
        ImageH[i]->setFlat(true);
        ImageH[i]->setIconSize(QSize(80, 80));
        // Pictures are counted from 1 in PicIDs, the handlers and the bit masks, but ImageH counts
        // from 0; hence the i + 1 here and the n - 1 elsewhere.
        connect(ImageH[i], &QPushButton::clicked, this, [this, i] { ImageH1Click(i + 1); });
    }
    lay->addWidget(Panel2);
    PanelPL = new QWidget(this);
    m_pl = new QVBoxLayout(PanelPL);
    m_pl->setContentsMargins(0, 0, 0, 0);
    m_pl->setSpacing(0);
    auto *panel3 = new QWidget(PanelPL);
    panel3->setFixedHeight(30);
    auto *bl = new QHBoxLayout(panel3);
    bl->setContentsMargins(48, 2, 4, 2);
    bsSkinSpeedButton1 = new QPushButton(QStringLiteral("赞"), panel3);
    bsSkinSpeedButton2 = new QPushButton(QStringLiteral("评论"), panel3);
    bsSkinSpeedButton4 = new QPushButton(QStringLiteral("转载"), panel3);
    bsSkinSpeedButton3 = new QPushButton(QStringLiteral("更多"), panel3);
    bl->setSpacing(4);
    // The order on screen, which differs from the numbers in the names: button 4 ("转载") stands
    // before button 3 ("更多").
    for (QPushButton *b : {bsSkinSpeedButton1, bsSkinSpeedButton2, bsSkinSpeedButton4, bsSkinSpeedButton3}) {
        fitToText(b);
        bl->addWidget(b);
    }
    bl->addStretch(1);
    m_pl->addWidget(panel3);
    // Both blocks draw from the same m_comments: this one the lines above the input box, the
    // second those below it. placeComments deals out the ranges.
    m_blockA = new TCommentBlock(this, PanelPL);
    m_pl->addWidget(m_blockA);
    m_blockB = new TCommentBlock(this, PanelPL);
    m_pl->addWidget(m_blockB);
    auto *bevel = new QFrame(PanelPL);
    bevel->setFrameShape(QFrame::HLine);
    bevel->setFixedHeight(2);
    m_pl->addWidget(bevel);
    lay->addWidget(PanelPL);
    // A direct child of the frame, so Dematerialize deletes it along with the other widgets and
    // Materialize has to leave it out when it shows them.
    PopupMenu1 = new QMenu(this);
    QMenu *report = PopupMenu1->addMenu(QStringLiteral("举报"));
    for (const char *r : {"色情", "暴力", "侵权", "隐私", "反动", "涉赌", "涉毒"}) {
        const QString reason = QString::fromUtf8(r);
        report->addAction(reason, this, [this, reason] { N5Click(reason); });
    }
    QAction *del = PopupMenu1->addAction(QStringLiteral("删除"), this, &TDongTaiFrame::N3Click);
    // Decided each time the menu opens: one's own post can be deleted but not reported, another's
    // reported but not deleted.
    connect(PopupMenu1, &QMenu::aboutToShow, this, [this, report, del] {
        report->setEnabled(AuthorID() != int(LoginAccountNo));
        del->setEnabled(AuthorID() == int(LoginAccountNo));
    });
    connect(bsSkinSpeedButton1, &QPushButton::clicked, this, &TDongTaiFrame::bsSkinSpeedButton1Click);
    connect(bsSkinSpeedButton2, &QPushButton::clicked, this, &TDongTaiFrame::bsSkinSpeedButton2Click);
    connect(bsSkinSpeedButton4, &QPushButton::clicked, this, &TDongTaiFrame::bsSkinSpeedButton4Click);
    connect(bsSkinSpeedButton3, &QPushButton::clicked, this, [this] { PopupMenu1->popup(QCursor::pos()); });
    connect(Label5, &QPushButton::clicked, this, &TDongTaiFrame::Label5Click);
    connect(Image1, &QPushButton::clicked, this, &TDongTaiFrame::Image1Click);
}

// Turns the painted post into widgets and does nothing if they are there already, so handlers call
// it freely before they use a button or a panel.
void TDongTaiFrame::Materialize()
{
    if (m_live)
        return;
    // m_data is 0 before a read, 1 while a background read is under way and 2 once its values were
    // taken. Anything short of 2 is read here at once, which blocks; a background answer that
    // comes later finds 2 and is dropped.
    if (m_data != 2)
        LoadCounts();
    // A frame that was not laid out yet has no useful width: 0 or 50 counts as 400, while 320 is
    // taken as it is.
    layoutTexts(width() > 50 ? width() : 400);
    buildWidgets();
    // Must come after buildWidgets and before fillWidgets: the count setters and placeComments
    // touch widgets only while this is set, and would otherwise leave the captions and comment
    // blocks unfilled.
    m_live = true;
    fillWidgets();
    // Qt keeps children hidden that are added to a parent already on screen, so they are shown by
    // hand. The menu would pop up, and PanelQanWen has just been shown or hidden by fillWidgets
    // according to the text.
    for (QWidget *w : findChildren<QWidget *>(Qt::FindDirectChildrenOnly))
        if (w != PopupMenu1 && w != PanelQanWen)
            w->show();
    updateGeometry();
    update();
}

void TDongTaiFrame::fillWidgets()
{
    Label1->setText(m_name);
    Label4->setText(m_age);
    if (!m_head.isNull())
        Image1->setIcon(QPixmap::fromImage(m_head));
    if (m_hasInfo) {
        QPalette p = Label2->palette();
        p.setColor(QPalette::Window, m_male ? NameColour : QColor(255, 0, 255));
        p.setColor(QPalette::WindowText, Qt::white);
        Label2->setPalette(p);
        Label2->setText(m_badge);
        Label3->setText(m_place);
    }
    DTTextFrame1->SetLeftMargin(48);
    DTTextFrame1->SetRightMargin(3);
    DTTextFrame1->SetTextInset(1);
    DTTextFrame1->LoadText(PostText);
    // Counted anew: showRepostText adds one and the comments are added below. A repost with three
    // comments ends at 4.
    LineCount = 0;
    if (PID > 0)
        showRepostText();
    // Collapsed even for an expanded post, because the answer decides whether the "全文" line is
    // shown at all; the full text is then loaded again.
    const bool cut = DTTextFrame1->Collapse(5);
    if (cut && m_expanded)
        DTTextFrame1->LoadText(PostText);
    Label5->setText(m_expanded ? QStringLiteral("收起") : QStringLiteral("全文"));
    PanelQanWen->setVisible(cut);
    Panel2->setFixedHeight(Feed::PictureRowsHeight(PicNum));
    SetLikeCount(LikeCount);
    SetCommentCount(CommentCount);
    SetRepostCount(RepostCount);
    LineCount += int(m_comments.size());
    m_boxAfter = int(m_comments.size());
    placeComments();
    // The thumbnails from the cache; the others asked for.
    TThumbLoader &loader = TThumbLoader::Instance();
    for (int n = 1; n <= PicNum; ++n) {
        const QImage img = PicIDs[n] ? loader.Cached(PicIDs[n]) : QImage();
        if (!img.isNull())
            ImageH[n - 1]->setIcon(QPixmap::fromImage(img));
    }
    askThumbnails();
}

// Frees the widgets and goes back to painting. It refuses, with false, while an input box is open,
// the pointer or the focus is inside or the menu is showing, since the user would lose what they
// are doing. The comments and counts survive in the members.
bool TDongTaiFrame::Dematerialize()
{
    if (!m_live || m_box || underMouse() || (PopupMenu1 && PopupMenu1->isVisible()))
        return false;
    if (QWidget *f = QApplication::focusWidget(); f && isAncestorOf(f))
        return false;
    // Cleared before the children go, so that code set off by their deletion takes the frame for a
    // painted one and leaves the dying widgets alone.
    m_live = false;
    const QList<QWidget *> kids = findChildren<QWidget *>(Qt::FindDirectChildrenOnly);
    // Deleting a layout does not delete its widgets, hence the two steps. The direct children also
    // include the repost line, which has no member of its own.
    delete layout();
    qDeleteAll(kids);
    Image1 = nullptr;
    Label1 = Label2 = Label3 = Label4 = nullptr;
    DTTextFrame1 = nullptr;
    PanelQanWen = nullptr;
    Label5 = nullptr;
    Panel2 = nullptr;
    std::fill(std::begin(ImageH), std::end(ImageH), nullptr);
    PanelPL = nullptr;
    bsSkinSpeedButton1 = bsSkinSpeedButton2 = bsSkinSpeedButton3 = bsSkinSpeedButton4 = nullptr;
    PopupMenu1 = nullptr;
    m_pl = nullptr;
    m_blockA = m_blockB = nullptr;
    m_layoutWidth = -1;
    updateGeometry();
    update();
    return true;
}

void TDongTaiFrame::enterEvent(QEnterEvent *e)
{
    QFrame::enterEvent(e);
    Materialize();
}

void TDongTaiFrame::leaveEvent(QEvent *e)
{
    // The pointer may be back before the 400 ms are over; Dematerialize asks underMouse() at that
    // time and then keeps the widgets.
    QFrame::leaveEvent(e);
    // A little later: a menu or a tip may still be on its way.
    SeamTimer::singleShot(400, this, [this] { Dematerialize(); });
}

void TDongTaiFrame::mousePressEvent(QMouseEvent *e)
{
    QFrame::mousePressEvent(e);
    Materialize();
}

// Call it after a change that may alter the height. With widgets present their layout passes on
// new sizes and they repaint themselves; a painted frame has to ask for both.
void TDongTaiFrame::changed()
{
    dropHeights();
    if (!m_live) {
        updateGeometry();
        update();
    }
}

void TDongTaiFrame::SetContent(const QString &Text, const QString &RepostWords, quint8 Pics, qint64 ID)
{
    LineCount = 0;
    PostID = ID;
    // There are nine picture cells, so a post said to have 12 pictures is treated as having 9.
    PicNum = std::min<quint8>(Pics, 9);
    PostText = Text;
    RepostText = RepostWords;
    // The laid-out texts belong to the old post; layoutTexts has to make them again before m_text
    // is used.
    m_text.reset();
    m_repost.reset();
    m_expanded = false;
    Feed::TFeedUserInfo info;
    m_hasInfo = GetFeedUserInfo(UID, info);
    if (m_hasInfo) {
        m_male = info.Male;
        m_badge = Feed::BadgeText(info);
        m_place = info.Place;
    }
    m_data = 0;
    m_picturesDone = PicNum == 0;
    m_pending = m_failed = 0;
    std::fill(std::begin(PicIDs), std::end(PicIDs), 0);
    // A thumbnail callback knows its cell number but not its post, so one left over from the old
    // post would put its picture into the new one.
    TThumbLoader::Instance().Cancel(this);
    if (m_live) {
        LoadCounts();
        fillWidgets();
    }
    changed();
}

// Starts at most one background read per content, so it may be called repeatedly. The post id is
// taken here, on the UI thread, because the worker must not read the frame's members.
void TDongTaiFrame::askData()
{
    if (m_data != 0)
        return;
    m_data = 1;
    QPointer<TDongTaiFrame> self(this);
    const qint64 post = CountedPost();
    dataReads().Start([self, post, alive = m_alive](const TBackgroundReads::Cancelled &cancelled) {
        // A frame freed while this waited for its turn wants nothing any more.
        if (!alive->load())
            return;
        const ZkWeb::TWorkerRequests worker([&cancelled, &alive] { return cancelled() || !alive->load(); });
        const TPostData d = readPostData(post);
        if (cancelled() || !alive->load())
            return;
        // Posted to the application and not to the frame, which may be freed at this very moment.
        // The QPointer is tested on the UI thread, where the frame is also destroyed, so it cannot
        // go between the test and the call.
        QMetaObject::invokeMethod(
            qApp,
            [self, d] {
                if (self)
                    self->takeData(d.Ok, d.Likes, d.Comments, d.Reposts, d.Ids);
            },
            Qt::QueuedConnection);
    });
}

// Reads at once and blocks. m_data goes back to 0 first, as takeData would otherwise throw this
// answer away when an earlier one was already taken.
void TDongTaiFrame::LoadCounts()
{
    const TPostData d = readPostData(CountedPost());
    m_data = 0;
    takeData(d.Ok, d.Likes, d.Comments, d.Reposts, d.Ids);
}

void TDongTaiFrame::takeData(bool Ok, int Likes, int Comments, int Reposts, const QStringList &Ids)
{
    if (m_data == 2)
        return; // read already, maybe changed since
    m_data = 2;
    // A failed read shows zeros and is not repeated, since m_data is now 2; LoadCounts reads again
    // when called.
    SetLikeCount(Ok ? Likes : 0);
    SetCommentCount(Ok ? Comments : 0);
    SetRepostCount(Ok ? Reposts : 0);
    // The post's own picture number and the ids received may differ, and the smaller wins. With
    // PicNum 4 and three ids, count is 3 and slots 4 to 9 are 0, which means no picture.
    const int count = std::min<int>({9, int(Ids.size()), int(PicNum)});
    for (int n = 1; n <= 9; ++n)
        PicIDs[n] = n <= count ? Ids[n - 1].toLongLong() : 0;
    // Done once the thumbnails were asked for (a paint or the widgets ask) and came.
    m_picturesDone = count == 0;
    m_pending = m_failed = 0;
    if (m_live)
        askThumbnails();
    update();
}

// Safe to repeat from each paint: pictures that are cached, on their way or failed are not
// requested again. Before the ids are known it does nothing.
void TDongTaiFrame::askThumbnails()
{
    if (m_data != 2)
        return;
    TThumbLoader &loader = TThumbLoader::Instance();
    for (int n = 1; n <= 9; ++n) {
        // Bit n stands for picture n. With pictures 1 and 3 on their way m_pending is 2 + 8 = 10.
        const int bit = 1 << n;
        if (!PicIDs[n] || (m_pending & bit) || (m_failed & bit))
            continue;
        if (loader.IsCached(PicIDs[n])) {
            if (m_live && ImageH[n - 1]->icon().isNull())
                ImageH[n - 1]->setIcon(QPixmap::fromImage(loader.Cached(PicIDs[n])));
            continue;
        }
        // Decoded on the loader's pool; the answer comes back queued, only while the frame lives.
        m_pending |= bit;
        loader.Request(this, PicIDs[n], [this, n](const QImage &img) { thumbArrived(n, img); });
    }
    // Done means that nothing is on its way any more; pictures that failed count as done too.
    m_picturesDone = m_pending == 0;
}

void TDongTaiFrame::thumbArrived(int N, const QImage &Img)
{
    // Clears this picture's bit: with 1 and 3 pending (10), the arrival of 3 takes away 8 and
    // leaves 2.
    m_pending &= ~(1 << N);
    // One that did not come is not asked again by every paint.
    if (Img.isNull())
        m_failed |= 1 << N;
    else if (m_live && ImageH[N - 1])
        ImageH[N - 1]->setIcon(QPixmap::fromImage(Img));
    m_picturesDone = m_pending == 0;
    if (!m_live)
        update();
}

void TDongTaiFrame::showRepostText()
{
    // LineCount was just set to 0, so the line is named PLHF1, the name RepostLineText looks for.
    ++LineCount;
    auto *line = new TDTTextFrame(this);
    line->setObjectName(QStringLiteral("PLHF%1").arg(LineCount));
    QPalette p = line->palette();
    p.setColor(QPalette::Window, QColor(255, 251, 240));
    p.setColor(QPalette::Base, QColor(255, 251, 240));
    line->setPalette(p);
    line->RxRichEdit1->setPalette(p);
    // Place 1 is right below the head, so the reposted words stand above the post's text.
    static_cast<QVBoxLayout *>(layout())->insertWidget(1, line);
    line->SetLeftMargin(48);
    line->SetRightMargin(3);
    line->SetTextInset(1);
    line->LoadText(RepostText);
    // Only a text that was cut gets the tip and the double click. Tag is 0 while it is folded and
    // 1 while it is shown in full, and each double click swaps them.
    if (line->Collapse(2)) {
        line->RxRichEdit1->setToolTip(QStringLiteral("双击查看全部"));
        line->setProperty("Tag", 0);
        line->OnDoubleClick = [this, line] {
            const int tag = line->property("Tag").toInt();
            if (tag == 1)
                line->Collapse(2);
            else
                line->LoadText(RepostText);
            line->setProperty("Tag", 1 - tag);
        };
    }
}

// With widgets this is the text as it stands in the frame, folded or not. Without them layoutTexts
// must run first, as m_text may have been reset.
QString TDongTaiFrame::ShownText() const
{
    if (m_live)
        return DTTextFrame1->PlainText();
    layoutTexts(width() > 50 ? width() : 400);
    return m_text->toPlainText();
}

QString TDongTaiFrame::RepostLineText() const
{
    if (PID <= 0)
        return {};
    if (m_live) {
        auto *line = findChild<TDTTextFrame *>(QStringLiteral("PLHF1"), Qt::FindDirectChildrenOnly);
        return line ? line->PlainText() : QString();
    }
    layoutTexts(width() > 50 ? width() : 400);
    return m_repost ? m_repost->toPlainText() : QString();
}

void TDongTaiFrame::SetAge(qint64 Minutes)
{
    m_age = AgoText(Minutes);
    if (m_live)
        Label4->setText(m_age);
    update();
}

void TDongTaiFrame::SetAuthorName(const QString &Name)
{
    m_name = Name;
    if (m_live)
        Label1->setText(Name);
    update();
}

void TDongTaiFrame::SetAuthorHead(const QImage &Head)
{
    // Keeps just the reduced picture, in its own proportions: 200 x 100 becomes 40 x 20.
    m_head = Head.scaled(40, 40, Qt::KeepAspectRatio, Qt::SmoothTransformation);
    if (m_live)
        Image1->setIcon(QPixmap::fromImage(m_head));
    update();
}

void TDongTaiFrame::SetLikeCount(int N)
{
    LikeCount = N;
    if (m_live) {
        bsSkinSpeedButton1->setText(Feed::CountCaption(QStringLiteral("赞"), N));
        fitToText(bsSkinSpeedButton1);
    }
    update();
}

void TDongTaiFrame::SetCommentCount(int N)
{
    CommentCount = N;
    if (m_live) {
        bsSkinSpeedButton2->setText(Feed::CountCaption(QStringLiteral("评论"), N));
        fitToText(bsSkinSpeedButton2);
    }
    update();
}

void TDongTaiFrame::SetRepostCount(int N)
{
    RepostCount = N;
    if (m_live) {
        bsSkinSpeedButton4->setText(Feed::CountCaption(QStringLiteral("转载"), N));
        fitToText(bsSkinSpeedButton4);
    }
    update();
}

void TDongTaiFrame::bsSkinSpeedButton1Click()
{
    Materialize();
    // Remembered in the frame, so a second click is answered without another request.
    if (Liked) {
        ShowControlTip(bsSkinSpeedButton1, QStringLiteral("您已赞过了,不能重复哦!"), QStringLiteral("消息"));
        return;
    }
    bool failed = true;
    QString refusal;
    const qint8 r = AddFeedLike(int(LoginAccountNo), PostID, &failed, &refusal);
    // A failed request is no repeat: try again later. A refusal is said in the service's words.
    if (failed) {
        if (!refusal.isEmpty())
            ShowControlTip(bsSkinSpeedButton1, refusal, QStringLiteral("消息"));
        return;
    }
    // -1 means the like was there before, so the count stays; a positive answer is a new like and
    // raises the shown count by one without reading it again.
    if (r == -1) {
        Liked = true;
        ShowControlTip(bsSkinSpeedButton1, QStringLiteral("您已赞过了,不能重复哦!"), QStringLiteral("消息"));
    } else if (r > 0) {
        Liked = true;
        SetLikeCount(LikeCount + 1);
        ShowControlTip(bsSkinSpeedButton1, QStringLiteral("您成功送给了他一个赞!"), QStringLiteral("消息"));
    }
}

// The pointers stay owned by m_comments; do not keep them beyond the life of its entries.
QList<TCommentLine *> TDongTaiFrame::CommentLines() const
{
    QList<TCommentLine *> lines;
    for (const auto &c : m_comments)
        lines << c.get();
    return lines;
}

TPLTextFrame *TDongTaiFrame::InputBox() const
{
    return m_box;
}

// Adds the comments read to those already there and clears nothing, so a second successful call
// would double them; the caller guards this with CommentsRead. On an error it changes nothing and
// returns false.
bool TDongTaiFrame::LoadComments()
{
    const std::unique_ptr<TMyXML> doc = WebQueryToXml(Feed::CommentsSql(CountedPost()), true);
    if (doc->Error)
        return false;
    // A copy of the order in m_comments as pairs of comment id and target id, for finding a
    // reply's place. Both lists must take each insertion at the same index, or later replies land
    // beside the wrong comment.
    QList<QPair<qint64, qint64>> ids;
    for (const auto &c : std::as_const(m_comments))
        ids.append({c->CommentID, c->TargetID});
    for (int i = 0; i < doc->RecordCount(); ++i) {
        const qint64 hfid = doc->GetStr(i, QStringLiteral("HFID"), QStringLiteral("0")).toLongLong();
        const qint64 id = doc->GetStr(i, QStringLiteral("ID"), QStringLiteral("0")).toLongLong();
        const int at = hfid > 0 ? Feed::ReplyInsertIndex(ids, hfid) : -1;
        auto line = std::make_shared<TCommentLine>();
        line->AuthorName = doc->GetStr(i, QStringLiteral("UMC"), QString());
        line->TargetID = hfid;
        line->CommentID = id;
        line->TargetName = doc->GetStr(i, QStringLiteral("HFMC"), QString());
        line->Text = doc->GetStr(i, QStringLiteral("PLTxt"), QString());
        if (at >= 0 && at < m_comments.size()) {
            m_comments.insert(at, line);
            ids.insert(at, {id, hfid});
        } else {
            m_comments.append(line);
            ids.append({id, hfid});
        }
        ++LineCount;
    }
    relayoutComments();
    return true;
}

TCommentLine *TDongTaiFrame::AddCommentLine(const QString &Text, const QString &AuthorName, qint64 TargetID,
                                            qint64 CommentID, const QString &TargetName, int At)
{
    ++LineCount;
    auto line = std::make_shared<TCommentLine>();
    line->AuthorName = AuthorName;
    line->TargetID = TargetID;
    line->CommentID = CommentID;
    line->TargetName = TargetName;
    line->Text = Text;
    // At: the place among the comment lines; the end otherwise.
    if (At >= 0 && At < m_comments.size()) {
        m_comments.insert(At, line);
        // A line put above the input box pushes the box down by one. With m_boxAfter 2, a line at
        // 1 makes it 3, while a line at 2 goes below the box and leaves it at 2.
        if (At < m_boxAfter)
            ++m_boxAfter;
    } else {
        m_comments.append(line);
    }
    relayoutComments();
    return line.get();
}

void TDongTaiFrame::relayoutComments()
{
    layoutTexts(width() > 50 ? width() : 400);
    if (m_live)
        placeComments();
    changed();
}

// Deals the comments out around the input box; To is one past a block's last line. With five
// comments and the box after two, the first block gets 0 to 2 and the second 2 to 5. Without a box
// the first block gets them all and the second is empty.
void TDongTaiFrame::placeComments()
{
    if (!m_live)
        return;
    if (!m_box)
        m_boxAfter = int(m_comments.size());
    m_boxAfter = std::clamp(m_boxAfter, 0, int(m_comments.size()));
    m_blockA->From = 0;
    m_blockA->To = m_boxAfter;
    m_blockB->From = m_boxAfter;
    m_blockB->To = int(m_comments.size());
    if (m_box) {
        // Taken out before the index is looked up, so the box goes in right after the first block
        // wherever it was before.
        m_pl->removeWidget(m_box);
        m_pl->insertWidget(m_pl->indexOf(m_blockA) + 1, m_box);
    }
    m_blockA->Relayout();
    m_blockB->Relayout();
}

// Opens the box below the first AfterLines comments; Target 0 is a comment on the post itself,
// otherwise the id of the comment replied to. Materialize comes first, as PanelPL is null without
// widgets. When the box goes, the lines are rejoined through a zero timer, because destroyed() is
// sent while the box is still being torn down.
TPLTextFrame *TDongTaiFrame::makeInputBox(int AfterLines, qint64 Target, const QString &TargetName)
{
    Materialize();
    auto *box = new TPLTextFrame(PanelPL);
    box->setObjectName(QStringLiteral("PLTextFrame99"));
    box->UserName = ZkNetConst::MyNickName;
    box->TargetName = TargetName;
    box->SetTarget(Target);
    box->CloseWhenEmpty = true;
    box->MaxLength = 200;
    SetCommentPlaceholder(box, QStringLiteral("我来说点什么吧…"));
    box->SetEditMode(true);
    m_box = box;
    m_boxAfter = AfterLines;
    placeComments();
    box->OnCommentEvent = [this](TCommentEventRec &Rec, const QString &Text) { return CommentInputEvent(Rec, Text); };
    // Gone: the lines join again.
    connect(box, &QObject::destroyed, this, [this] { QTimer::singleShot(0, this, [this] { placeComments(); }); });
    box->RxRichEdit1->setFocus();
    return box;
}

void TDongTaiFrame::bsSkinSpeedButton2Click()
{
    Materialize();
    // CommentsRead stays false after a failed read, so the next click tries again; the input box
    // opens in either case.
    if (!CommentsRead && LoadComments())
        CommentsRead = true;
    if (InputBox())
        return;
    makeInputBox(0, 0, QString());
}

// Starts a reply to a comment. Line is first compared by address only, so one that has left
// m_comments is ignored without being read.
void TDongTaiFrame::N4Click(const TCommentLine *Line)
{
    if (!Line)
        return;
    int index = -1;
    for (int i = 0; i < m_comments.size(); ++i)
        if (m_comments[i].get() == Line)
            index = i;
    if (index < 0)
        return;
    Materialize();
    TPLTextFrame *box = InputBox();
    // A box already open is moved and given the new target, and what was typed in it is cleared.
    // For the line at index 1 it goes after two lines.
    if (box) {
        m_boxAfter = index + 1;
        placeComments();
        box->RxRichEdit1->clear();
        box->TargetName = Line->AuthorName;
        box->UserName = ZkNetConst::MyNickName;
        box->SetTarget(Line->CommentID);
    } else {
        makeInputBox(index + 1, Line->CommentID, Line->AuthorName);
    }
}

// Answers 0 once the comment is stored and 2 in every other case. The new line and the raised
// count are put in locally, with no second read from the server.
quint8 TDongTaiFrame::CommentInputEvent(TCommentEventRec &Rec, const QString &Text)
{
    if (Rec.Kind != 0)
        return 2;
    if (Text.isEmpty())
        return 2;
    QString refusal;
    const qint64 id = AddFeedComment(Text, int(LoginAccountNo), ZkNetConst::MyNickName, CountedPost(), Rec.ID,
                                     Rec.TargetName, &refusal);
    // The box keeps the typed text; a refusal is said at its "发表".
    if (id <= 0) {
        if (!refusal.isEmpty() && m_box)
            ShowControlTip(m_box->bsSkinButton3, refusal, QStringLiteral("消息"));
        return 2;
    }
    AddCommentLine(Text, ZkNetConst::MyNickName, Rec.ID, id, Rec.TargetName);
    SetCommentCount(CommentCount + 1);
    return 0;
}

void TDongTaiFrame::Label5Click()
{
    m_expanded = !m_expanded;
    // Laid out for the other state, folded or full, so it has to be made again.
    m_text.reset();
    if (!m_live) {
        changed();
        return;
    }
    if (m_expanded) {
        Label5->setText(QStringLiteral("收起"));
        DTTextFrame1->LoadText(PostText);
    } else {
        Label5->setText(QStringLiteral("全文"));
        DTTextFrame1->Collapse(5);
        DTTextFrame1->AutoHeight();
    }
}

// Nothing is sent when the input is cancelled. The count on this frame is left alone; OnRepost
// gets the new post's id.
void TDongTaiFrame::bsSkinSpeedButton4Click()
{
    Zk::TInputNoXZForm input(window());
    if (!input.Execute(QString(), QStringLiteral("我想说点什么..."), QStringLiteral("转载"), true))
        return;
    const qint64 id = AddFeedPost(Feed::RepostWords(input.Edit1->Text()), int(LoginAccountNo), ZkNetConst::MyNickName,
                                  0, CountedPost());
    if (OnRepost)
        OnRepost(id);
}

void TDongTaiFrame::N3Click()
{
    if (Dialogs::messageBox(QStringLiteral("确定要删除吗?"), QStringLiteral("消息"),
                            Dialogs::OkCancel | Dialogs::IconQuestion, window()) != Dialogs::IdOk)
        return;
    // Not deleted on the spot: this runs from an action of the popup menu, which is the frame's
    // own child and would be destroyed during its own signal.
    if (WebRunSql(Feed::DeletePostSql(PostID), true))
        ReleaseFrameLater(this);
}

void TDongTaiFrame::N5Click(const QString &Reason)
{
    // The widgets may have been freed since the menu was opened, and the tip needs its button.
    Materialize();
    if (AddExposeReport(int(LoginAccountNo), QStringLiteral("动态"), Reason, PostID))
        ShowControlTip(bsSkinSpeedButton3, QStringLiteral("举报成功，工作人员会尽快进行处理，感谢支持！"),
                       QStringLiteral("消息"));
}

void TDongTaiFrame::Image1Click()
{
    if (OpenSpaceProc())
        OpenSpaceProc()(AuthorID(), m_name);
}

void TDongTaiFrame::ImageH1Click(int N)
{
    // All nine cells exist whatever the post holds, so a number beyond its pictures is turned away
    // here.
    if (N < 1 || N > PicNum || N > 9)
        return;
    TMaxDTPicForm *viewer = MaxDTPicForm();
    // A picture that does not come shows nothing, not the one before.
    if (!LoadPhotoBitmap(viewer->Bitmap, QStringLiteral("DT"), QStringLiteral("Max"), PicIDs[N]))
        viewer->Bitmap = QImage();
    // The one viewer is reused. If it is open already it must be told to draw the new picture, and
    // showNormal() brings it back from a minimised state.
    if (viewer->isVisible()) {
        viewer->ShowPicture();
        viewer->showNormal();
        viewer->raise();
    } else {
        viewer->show();
    }
}
