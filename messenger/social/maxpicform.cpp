/*
 * Shows one photo large with its comment thread beside it, in one of two long-lived windows, for
 * group or for personal photos. OpenAlbumPhoto picks the window, OpenPhoto loads the image and
 * labels, and ShowPicture then draws it and reads the first page of comments. Further pages are
 * appended as the list is scrolled, from the read-ahead if it has them, otherwise by a query that
 * continues from PageState. Posting, liking and deleting go to the server and then reload the
 * thread. A single comment box serves new comments and replies, moving between the panel and a
 * line of the list, so it has to leave the list before that is cleared.
 */
#include "maxpicform.h"

#include "dialogs.h"
#include "feedlogic.h"
#include "localdb.h"
#include "myxml.h"
#include "photoroutines.h"
#include "photothread.h"
#include "pltextframe.h"
#include "pubfunutil.h"
#include "socialrecords.h"
#include "threadlinesview.h"
#include "threadpageahead.h"
#include "zkconst.h"
#include "zknetconst.h"
#include "zksession.h"
#include "zkweb.h"

#include <QCoreApplication>
#include <QCursor>
#include <QHBoxLayout>
#include <QHideEvent>
#include <QLabel>
#include <QMenu>
#include <QMouseEvent>
#include <QPointer>
#include <QPushButton>
#include <QScrollBar>
#include <QUuid>
#include <QVBoxLayout>
#include <QWindow>

namespace {
QPushButton *linkButton(const QString &Text, QWidget *Parent, const char *Name)
{
    auto *b = new QPushButton(Text, Parent);
    b->setObjectName(QLatin1String(Name));
    b->setFlat(true);
    b->setCursor(Qt::PointingHandCursor);
    return b;
}
} // namespace

// Builds what both viewers share. The header gets only its close button here; TMaxPicForm puts the
// uploader's head and name in front of it.
TAlbumViewer::TAlbumViewer(bool Group, QWidget *parent) : TMyForm(parent), GroupMode(Group)
{
    SetMinTaskLX(1);
    resize(1068, 630);
    auto *body = m_body = new QWidget(this);
    body->setObjectName(QStringLiteral("Body"));
    // The body is placed by hand below a strip of 30 pixels, so a window 630 high leaves it 600.
    // resizeEvent repeats this sum, and the two must change together.
    body->setGeometry(0, 30, width(), height() - 30);
    auto *outer = new QHBoxLayout(body);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->setSpacing(0);

    Panel1 = new QWidget(body);
    Panel1->setObjectName(QStringLiteral("Panel1"));
    auto *pl = new QVBoxLayout(Panel1);
    pl->setContentsMargins(0, 0, 0, 0);
    Image1 = new QLabel(Panel1);
    Image1->setObjectName(QStringLiteral("Image1"));
    Image1->setAlignment(Qt::AlignCenter);
    // A label with a pixmap otherwise asks for at least the pixmap's size, which would keep the
    // window from being made smaller again.
    Image1->setMinimumSize(1, 1);
    // Without tracking, move events arrive only while a button is held, and the bottom bar would
    // not react to the bare pointer.
    Image1->setMouseTracking(true);
    Image1->installEventFilter(this);
    Image1->setContextMenuPolicy(Qt::CustomContextMenu);
    connect(Image1, &QWidget::customContextMenuRequested, this, [this](const QPoint &p) {
        QMenu m(this);
        m.addAction(QStringLiteral("另存为"), this, &TAlbumViewer::MenuItem1Click);
        if (GroupMode)
            m.addAction(QStringLiteral("转入相册"));
        m.exec(Image1->mapToGlobal(p));
    });
    pl->addWidget(Image1);
    // The bottom bar lies over the picture; it shows while the pointer is low on it.
    Panel2 = new QWidget(Panel1);
    Panel2->setObjectName(QStringLiteral("Panel2"));
    Panel2->setAutoFillBackground(true);
    Panel2->setFixedHeight(GroupMode ? 23 : 28);
    RotateButton = new QPushButton(QStringLiteral(" 旋转"), Panel2);
    RotateButton->setObjectName(GroupMode ? QStringLiteral("bsSkinSpeedButton12") : QStringLiteral("TransPanel4"));
    if (!GroupMode)
        RotateButton->setToolTip(QStringLiteral("圈子"));
    auto *bar = new QHBoxLayout(Panel2);
    bar->setContentsMargins(0, 0, 0, 0);
    bar->addStretch(1);
    bar->addWidget(RotateButton);
    bar->addStretch(1);
    Panel2->hide();
    // Panel2 is in no layout: the filter places it whenever Panel1 is resized. It is installed
    // here because the filter uses Panel2, which must exist by then.
    Panel1->installEventFilter(this);
    connect(RotateButton, &QPushButton::clicked, this, &TAlbumViewer::RotateClick);
    outer->addWidget(Panel1, 1);

    auto *panel3 = new QWidget(body);
    panel3->setObjectName(QStringLiteral("Panel3"));
    panel3->setFixedWidth(268);
    auto *rl = new QVBoxLayout(panel3);
    rl->setContentsMargins(4, 4, 4, 4);
    m_header = new QWidget(panel3);
    auto *hl = new QHBoxLayout(m_header);
    hl->setContentsMargins(0, 0, 0, 0);
    hl->addStretch(1);
    TransClose = linkButton(QStringLiteral("×"), m_header, "TransClose");
    hl->addWidget(TransClose);
    rl->addWidget(m_header);
    Label2 = new QLabel(panel3);
    Label2->setObjectName(QStringLiteral("Label2"));
    Label3 = new QLabel(panel3);
    Label3->setObjectName(QStringLiteral("Label3"));
    Label3->setWordWrap(true);
    for (QLabel *l : {Label2, Label3}) {
        // Names and captions show as typed; by default QLabel would render text that looks like
        // markup.
        l->setTextFormat(Qt::PlainText);
        rl->addWidget(l);
    }
    auto *actions = new QHBoxLayout;
    Label4 = linkButton(QStringLiteral("赞"), panel3, "Label4");
    Label5 = linkButton(QStringLiteral("评论"), panel3, "Label5");
    Label6 = linkButton(QStringLiteral("转载"), panel3, "Label6");
    Label7 = linkButton(QStringLiteral("举报"), panel3, "Label7");
    Label8 = linkButton(QStringLiteral("刷新"), panel3, "Label8");
    Label8->setStyleSheet(QStringLiteral("color: green"));
    for (QPushButton *b : {Label4, Label5, Label6, Label7, Label8})
        actions->addWidget(b);
    actions->addStretch(1);
    rl->addLayout(actions);
    Panel6 = new QWidget(panel3);
    Panel6->setObjectName(QStringLiteral("Panel6"));
    auto *cl = new QVBoxLayout(Panel6);
    cl->setContentsMargins(0, 0, 0, 0);
    PLTextFrame1 = new TPLTextFrame(Panel6);
    PLTextFrame1->setObjectName(QStringLiteral("PLTextFrame1"));
    ScrollBox1 = new TThreadLinesView(Panel6);
    ScrollBox1->setObjectName(QStringLiteral("ScrollBox1"));
    cl->addWidget(PLTextFrame1);
    cl->addWidget(ScrollBox1, 1);
    rl->addWidget(Panel6, 1);
    outer->addWidget(panel3);

    PopupMenu1 = new QMenu(this);
    // The text of the chosen entry is itself the reason sent with the report.
    for (const char *reason : {"色情", "暴力", "侵权", "隐私", "反动", "涉赌", "涉毒"}) {
        const QString r = QString::fromUtf8(reason);
        PopupMenu1->addAction(r, this, [this, r] { N1Click(r); });
    }
    // The short delay lets the scroll bar's signal handler return before new lines are added to
    // the list that is scrolling.
    TimerReadPL = new SeamTimer(this);
    TimerReadPL->setInterval(1);
    TimerReadPL->setSingleShot(true);
    connect(TimerReadPL, &SeamTimer::timeout, this, &TAlbumViewer::TimerReadPLTimer);

    SetCommentPlaceholder(PLTextFrame1, QStringLiteral("我来说点什么吧…"));
    connect(Label4, &QPushButton::clicked, this, &TAlbumViewer::Label4Click);
    connect(Label5, &QPushButton::clicked, this, &TAlbumViewer::Label5Click);
    connect(Label7, &QPushButton::clicked, this, &TAlbumViewer::Label7Click);
    connect(Label8, &QPushButton::clicked, this, &TAlbumViewer::Label8Click);
    connect(TransClose, &QPushButton::clicked, this, &TAlbumViewer::TransCloseClick);
    connect(ScrollBox1, &TThreadLinesView::ReplyRequested, this, &TAlbumViewer::ReplyToLine);
    connect(ScrollBox1, &TThreadLinesView::DeleteRequested, this, &TAlbumViewer::DeleteLine);
    connect(ScrollBox1->verticalScrollBar(), &QScrollBar::valueChanged, this, &TAlbumViewer::ScrollBox1CanResize);
    m_caption = GroupMode ? QStringLiteral("图片及评论") : QStringLiteral("显示图片");
}

// Bitmap, PhotoID and UploaderID must be set before the window is shown, because ShowPicture
// draws, queries and looks up the head from them.
void TAlbumViewer::OpenPhoto(const TPhotoViewRequest &Photo)
{
    // A photo that cannot be had shows none, never the one opened before.
    Bitmap = QImage();
    LoadPhotoBitmap(Bitmap, QStringLiteral("XC"), QStringLiteral("Max"), Photo.PhotoID);
    PhotoID = Photo.PhotoID;
    UploaderID = Photo.UploaderID;
    fillLabels(Photo);
    Label2->setText(QStringLiteral("上传时间:") + Photo.UploadTime);
    Label3->setText(QStringLiteral("名称描述:") + Photo.Caption);
    // A visible window gets no new show event, so the picture is refreshed directly; a hidden one
    // gets there through showEvent. A minimized window still counts as visible in Qt, hence the
    // inner test.
    if (isVisible()) {
        ShowPicture();
        if (isMinimized())
            showNormal();
        raise();
        activateWindow();
    } else {
        show();
    }
}

void TAlbumViewer::showEvent(QShowEvent *e)
{
    TMyForm::showEvent(e);
    // Restored from the taskbar: the photo and its thread as they were.
    if (e->spontaneous())
        return;
    ShowPicture();
    SetCaption(m_caption);
}

void TAlbumViewer::resizeEvent(QResizeEvent *e)
{
    TMyForm::resizeEvent(e);
    m_body->setGeometry(0, 30, width(), height() - 30);
}

void TAlbumViewer::draw(const QImage &Img)
{
    m_shown = Img;
    ShowFittedPicture(Image1, Img);
}

// Puts the view into its starting state for the current photo: unrotated, the box back in the
// panel, the thread read from the beginning.
void TAlbumViewer::ShowPicture()
{
    Rotation = 0;
    draw(Bitmap);
    PLTextFrame1->SetEditMode(true);
    PLTextFrame1->OnCommentEvent = [this](TCommentEventRec &Rec, const QString &Text) {
        return CommentEvent(Rec, Text);
    };
    PLTextFrame1->SetTarget(0);
    // LoadComments takes the box back only after a successful read; doing it here covers a failed
    // one too, so no reply target is carried over from the photo before.
    boxBack();
    LoadComments(true);
    ShowUploaderHead();
}

bool TAlbumViewer::ReadAheadDone() const
{
    return m_pageAhead.Done();
}

// Minimizing arrives as a spontaneous hide and leaves the read-ahead alone, just as showEvent
// keeps the thread on the way back.
void TAlbumViewer::hideEvent(QHideEvent *e)
{
    TMyForm::hideEvent(e);
    // Closed (the viewers are kept for the next photo): the reads under way stop.
    if (!e->spontaneous())
        m_pageAhead.Drop();
}

// With First the thread is replaced from its first page; otherwise the page after PageState's last
// line is appended.
void TAlbumViewer::LoadComments(bool First)
{
    QList<PhotoThread::TLine> lines;
    // A first page is never taken from the read-ahead. If a later page is not to be had there, the
    // read-ahead is dropped and the page is queried here.
    if (First || !m_pageAhead.Take(PhotoID, PageState.LastID, PageState.LastXH, lines)) {
        m_pageAhead.Drop();
        TMyXML doc;
        const QString sql = First ? PhotoThread::FirstPageSql(PhotoID)
                                  : PhotoThread::NextPageSql(PhotoID, PageState.LastID, PageState.LastXH);
        // A failed query returns before the list or PageState is touched, so the lines stay and a
        // later scroll can ask for the same page again.
        if (!SeleSQLToDoc(doc, sql))
            return;
        lines = PhotoThread::LinesOf(doc);
    }
    if (First) {
        // The box may sit inside the list, so it goes back to the panel before the lines are
        // cleared.
        if (ScrollBox1->Embedded())
            boxBack();
        ScrollBox1->Clear();
        PageState.Reset();
        // Fewer rows than a full page mean the end of the thread. If the thread ends exactly with
        // a full page, one more read brings no rows, and that sets NoMore.
        PageState.NoMore = lines.size() < PhotoThread::FirstPageRows;
        // Takes the position the cleared list has, so that the next scroll is not compared with
        // one from the old thread.
        LastScrollPos = ScrollBox1->verticalScrollBar()->value();
    } else {
        PageState.NoMore = lines.size() < PhotoThread::NextPageRows;
    }
    // An empty page leaves the position on the last line already held.
    if (!lines.isEmpty()) {
        PageState.LastID = lines.last().PID;
        PageState.LastXH = lines.last().XH;
    }
    // The pages after this one are read while it is laid out, each as soon as the one before is in.
    if (PageState.NoMore)
        m_pageAhead.Drop();
    else
        m_pageAhead.Continue(PhotoID, PageState.LastID, PageState.LastXH);
    // The flag marks the user's own lines, the same test DeleteLine makes before it deletes.
    for (const PhotoThread::TLine &l : lines)
        ScrollBox1->Append(l, l.UID == LoginAccountNo);
}

// Kind 0 posts the text and Kind 4 only takes the box back. The result is 2 for a post that failed
// and 1 in the other cases.
quint8 TAlbumViewer::CommentEvent(TCommentEventRec &Rec, const QString &Text)
{
    if (Rec.Kind == 0) {
        // A reply names its thread; a failed post keeps the typed text, a refused one says why.
        QString refusal;
        const bool ok = AddAlbumComment(Text, int(LoginAccountNo), ZkNetConst::MyNickName, Rec.ID, PhotoID, &refusal);
        // An ID of 0 is a comment of its own, written from the panel, so only a posted reply needs
        // the box moved.
        if (ok && Rec.ID != 0)
            boxBack();
        // Reloaded after a failure as well, so the list shows the thread as the server has it.
        LoadComments(true);
        if (!refusal.isEmpty())
            ShowControlTip(PLTextFrame1->bsSkinButton3, refusal, QStringLiteral("消息"));
        return ok ? 1 : 2;
    }
    if (Rec.Kind == 4)
        boxBack();
    return 1;
}

// Can be called wherever the box is: the moves are made only if needed, and the target is cleared
// in any case, so the next text starts a new comment instead of a reply.
void TAlbumViewer::boxBack()
{
    // The list must let go of the box before the panel takes it, or both would lay claim to the
    // same widget.
    if (ScrollBox1->Embedded() == PLTextFrame1)
        ScrollBox1->SetEmbedded(nullptr, -1);
    if (PLTextFrame1->parentWidget() != Panel6) {
        PLTextFrame1->setParent(Panel6);
        static_cast<QVBoxLayout *>(Panel6->layout())->insertWidget(0, PLTextFrame1);
        // setParent hides a widget in Qt, so it has to be shown again.
        PLTextFrame1->show();
    }
    PLTextFrame1->TargetID = 0;
}

void TAlbumViewer::ReplyToLine(int Index)
{
    if (Index < 0 || Index >= ScrollBox1->LineCount())
        return;
    const PhotoThread::TLine line = ScrollBox1->Line(Index);
    // Taken out of the panel's layout first, so the list gets the space above it; boxBack inserts
    // it there again.
    Panel6->layout()->removeWidget(PLTextFrame1);
    ScrollBox1->SetEmbedded(PLTextFrame1, Index);
    PLTextFrame1->RxRichEdit1->clear();
    // A reply goes into the thread of the line, whichever line of it was chosen.
    PLTextFrame1->TargetID = line.PID;
    PLTextFrame1->UserName = line.UMC;
    PLTextFrame1->RxRichEdit1->setFocus();
}

void TAlbumViewer::DeleteLine(int Index)
{
    if (Index < 0 || Index >= ScrollBox1->LineCount())
        return;
    const PhotoThread::TLine line = ScrollBox1->Line(Index);
    // Checked here whatever the list offered, so a request for another user's line ends without a
    // query.
    if (line.UID != LoginAccountNo)
        return;
    WebRunSql(PhotoThread::DeleteLineSql(line, LoginAccountNo), true);
    // Both viewers show what the server kept.
    LoadComments(true);
}

void TAlbumViewer::Label5Click()
{
    // Ends a reply that may be open, so the text typed next belongs to no thread.
    boxBack();
    PLTextFrame1->RxRichEdit1->clear();
    PLTextFrame1->RxRichEdit1->setFocus();
}

// A like is posted as a comment with prepared text and thread 0, and so appears as a line of the
// reloaded thread. The tip reports either the success or the reason for a refusal.
void TAlbumViewer::Label4Click()
{
    QString refusal;
    const bool ok = AddAlbumComment(PhotoThread::LikeText(ZkNetConst::MyNickName), int(LoginAccountNo),
                                    ZkNetConst::MyNickName, 0, PhotoID, &refusal);
    LoadComments(true);
    if (ok || !refusal.isEmpty())
        ShowControlTip(Label4, ok ? QStringLiteral("已成功发出【赞】") : refusal, QStringLiteral("消息"));
}

void TAlbumViewer::Label7Click()
{
    PopupMenu1->popup(QCursor::pos());
}

void TAlbumViewer::N1Click(const QString &Reason)
{
    // The thanks appear only once the report has been accepted.
    if (AddExposeReport(int(LoginAccountNo), QStringLiteral("相册"), Reason, PhotoID))
        ShowControlTip(Label7, QStringLiteral("举报成功，工作人员会尽快进行处理，感谢支持！"), QStringLiteral("消息"));
}

void TAlbumViewer::Label8Click()
{
    LoadComments(true);
}

// Runs on each change of the scroll position, not on a resize. The page is loaded from the timer
// rather than from within this signal.
void TAlbumViewer::ScrollBox1CanResize()
{
    const int pos = ScrollBox1->verticalScrollBar()->value();
    if (PhotoThread::WantsNextPage(pos, LastScrollPos, ScrollBox1->ContentHeight(), ScrollBox1->viewport()->height(),
                                   PageState.NoMore))
        TimerReadPL->start();
    // Updated last, because the test above needs both the old and the new position.
    LastScrollPos = pos;
}

void TAlbumViewer::TimerReadPLTimer()
{
    TimerReadPL->stop();
    LoadComments(false);
}

// Turns the loaded image by the whole count instead of turning the shown one again, so the steps
// do not build on each other. The count runs 1, 2, 3 and back to 0.
void TAlbumViewer::RotateClick()
{
    Rotation = (Rotation + 1) % 4;
    draw(Feed::RotateBitmap(Bitmap, Rotation));
}

void TAlbumViewer::MenuItem1Click()
{
    // Saves the image as loaded; a rotation exists only in the drawn copy.
    SaveBitmapAsJpg(Bitmap, this);
}

void TAlbumViewer::TransCloseClick()
{
    close();
}

// Handles the events of the picture and its panel. None is swallowed: each is passed on to
// TMyForm, including those handled here.
bool TAlbumViewer::eventFilter(QObject *o, QEvent *e)
{
    if (o == Panel1 && e->type() == QEvent::Resize) {
        // Keeps the bar along the lower edge, then fits the picture to the new size with its
        // current rotation.
        Panel2->setGeometry(0, Panel1->height() - Panel2->height(), Panel1->width(), Panel2->height());
        draw(Rotation ? Feed::RotateBitmap(Bitmap, Rotation) : Bitmap);
    } else if (o == Image1 && e->type() == QEvent::MouseMove) {
        const int y = Image1->mapTo(Panel1, static_cast<QMouseEvent *>(e)->position().toPoint()).y();
        // With a panel 600 high and a bar of 28, the bar shows for y above 572. Once the pointer
        // is on the bar, the picture gets no more moves, so the bar stays until the pointer
        // returns to the picture.
        Panel2->setVisible(y > Panel1->height() - Panel2->height());
        Panel2->raise();
    } else if (o == Image1 && e->type() == QEvent::MouseButtonPress &&
               static_cast<QMouseEvent *>(e)->button() == Qt::LeftButton) {
        // Dragging the photo moves the window.
        ArmDrag(static_cast<QMouseEvent *>(e)->globalPosition().toPoint());
    }
    return TMyForm::eventFilter(o, e);
}

TMaxPicForm::TMaxPicForm(QWidget *parent) : TAlbumViewer(true, parent)
{
    setObjectName(QStringLiteral("MaxPicForm"));
    Image2 = new QLabel(m_header);
    Image2->setObjectName(QStringLiteral("Image2"));
    Image2->setFixedSize(40, 40);
    Label1 = new QLabel(m_header);
    Label1->setObjectName(QStringLiteral("Label1"));
    Label1->setTextFormat(Qt::PlainText);
    // Relies on the header's layout being the QHBoxLayout made in the base constructor. Places 0
    // and 1 lie before the stretch, so the close button stays at the right edge.
    auto *hl = static_cast<QHBoxLayout *>(m_header->layout());
    hl->insertWidget(0, Image2);
    hl->insertWidget(1, Label1);
}

void TMaxPicForm::fillLabels(const TPhotoViewRequest &Photo)
{
    Label1->setText(QStringLiteral("%1(%2)").arg(Photo.UploaderName).arg(Photo.OwnerID));
}

void TMaxPicForm::ShowUploaderHead()
{
    QImage head;
    // The default head stands in both when no GetHeadProc is set and when it finds none.
    if (!(GetHeadProc && GetHeadProc(head, 0, 40, UploaderID)))
        head = TLocalDb::DefaultHead(false, 40);
    // Only the size of the fitted rectangle is used; the label does the placing.
    const QRect r = Feed::FitCenter(head.width(), head.height(), 40, 40);
    Image2->setPixmap(QPixmap::fromImage(head.scaled(r.size(), Qt::KeepAspectRatio, Qt::SmoothTransformation)));
}

TMaxGRPicForm::TMaxGRPicForm(QWidget *parent) : TAlbumViewer(false, parent)
{
    setObjectName(QStringLiteral("MaxGRPicForm"));
}

namespace {
// A QPointer turns null when its window is destroyed, so MaxPicForm makes a new one instead of
// returning a dead pointer. The personal viewer works the same way.
QPointer<TMaxPicForm> &groupViewer()
{
    static QPointer<TMaxPicForm> f;
    return f;
}
QPointer<TMaxGRPicForm> &personalViewer()
{
    static QPointer<TMaxGRPicForm> f;
    return f;
}
} // namespace

TMaxPicForm *MaxPicForm()
{
    if (!groupViewer())
        groupViewer() = new TMaxPicForm;
    return groupViewer();
}

TMaxGRPicForm *MaxGRPicForm()
{
    if (!personalViewer())
        personalViewer() = new TMaxGRPicForm;
    return personalViewer();
}

// Makes both windows without showing them; later calls reuse them for as long as they exist.
void CreateAlbumViewers()
{
    MaxPicForm();
    MaxGRPicForm();
}

void OpenAlbumPhoto(const TPhotoViewRequest &Request)
{
    if (Request.GroupMode)
        MaxPicForm()->OpenPhoto(Request);
    else
        MaxGRPicForm()->OpenPhoto(Request);
}
