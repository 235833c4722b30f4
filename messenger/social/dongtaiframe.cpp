#include "dongtaiframe.h"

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

#include <QHash>
#include <QLabel>
#include <QMenu>
#include <QPushButton>
#include <QTimer>
#include <QVBoxLayout>

namespace {
QHash<int, Feed::TFeedUserInfo> &userCache()
{
    static QHash<int, Feed::TFeedUserInfo> c;
    return c;
}
const QColor NameColour(153, 180, 209); // the active caption gradient
} // namespace

std::function<void(int, const QString &)> &OpenSpaceProc()
{
    static std::function<void(int, const QString &)> proc;
    return proc;
}

bool GetFeedUserInfo(int UID, Feed::TFeedUserInfo &Info)
{
    if (userCache().contains(UID)) {
        Info = userCache().value(UID);
        return true;
    }
    const std::unique_ptr<TQORNode> node = WebGetRecToNode(Feed::AuthorSql(UID));
    if (!node || node->Error)
        return false;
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

TDongTaiFrame::TDongTaiFrame(QWidget *Owner) : QFrame(Owner)
{
    setAutoFillBackground(true);
    QPalette pal = palette();
    pal.setColor(QPalette::Window, Qt::white);
    setPalette(pal);
    auto *lay = new QVBoxLayout(this);
    lay->setContentsMargins(0, 0, 0, 0);
    lay->setSpacing(0);
    auto *panel1 = new QWidget(this);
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
    top->addWidget(Image1);
    top->addWidget(Label1);
    top->addWidget(Label2);
    top->addStretch(1);
    top->addWidget(Label3);
    top->addWidget(Label4);
    lay->addWidget(panel1);
    DTTextFrame1 = new TDTTextFrame(this);
    DTTextFrame1->setObjectName(QStringLiteral("DTTextFrame1"));
    lay->addWidget(DTTextFrame1);
    PanelQanWen = new QWidget(this);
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
        ImageH[i]->setGeometry(48 + (i % 3) * 86, 4 + (i / 3) * 86, 80, 80);
        ImageH[i]->setFlat(true);
        ImageH[i]->setIconSize(QSize(80, 80));
        connect(ImageH[i], &QPushButton::clicked, this, [this, i] { ImageH1Click(i + 1); });
    }
    lay->addWidget(Panel2);
    PanelPL = new QWidget(this);
    m_pl = new QVBoxLayout(PanelPL);
    m_pl->setContentsMargins(0, 0, 0, 0);
    m_pl->setSpacing(0);
    auto *panel3 = new QWidget(PanelPL);
    auto *bl = new QHBoxLayout(panel3);
    bl->setContentsMargins(48, 2, 4, 2);
    bsSkinSpeedButton1 = new QPushButton(QStringLiteral("赞"), panel3);
    bsSkinSpeedButton2 = new QPushButton(QStringLiteral("评论"), panel3);
    bsSkinSpeedButton4 = new QPushButton(QStringLiteral("转载"), panel3);
    bsSkinSpeedButton3 = new QPushButton(QStringLiteral("更多"), panel3);
    for (QPushButton *b : {bsSkinSpeedButton1, bsSkinSpeedButton2, bsSkinSpeedButton4, bsSkinSpeedButton3})
        bl->addWidget(b);
    bl->addStretch(1);
    m_pl->addWidget(panel3);
    auto *bevel = new QFrame(PanelPL);
    bevel->setFrameShape(QFrame::HLine);
    m_pl->addWidget(bevel);
    lay->addWidget(PanelPL);
    PopupMenu1 = new QMenu(this);
    QMenu *report = PopupMenu1->addMenu(QStringLiteral("举报"));
    for (const char *r : {"色情", "暴力", "侵权", "隐私", "反动", "涉赌", "涉毒"}) {
        const QString reason = QString::fromUtf8(r);
        report->addAction(reason, this, [this, reason] { N5Click(reason); });
    }
    QAction *del = PopupMenu1->addAction(QStringLiteral("删除"), this, &TDongTaiFrame::N3Click);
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

TDongTaiFrame::~TDongTaiFrame()
{
    TThumbLoader::Instance().Cancel(this);
}

void TDongTaiFrame::SetContent(const QString &Text, const QString &RepostWords, quint8 Pics, qint64 ID)
{
    LineCount = 0;
    PostID = ID;
    PicNum = std::min<quint8>(Pics, 9);
    DTTextFrame1->SetLeftMargin(48);
    DTTextFrame1->SetRightMargin(3);
    DTTextFrame1->SetTextInset(1);
    PostText = Text;
    RepostText = RepostWords;
    DTTextFrame1->LoadText(PostText);
    if (PID > 0)
        showRepostText();
    PanelQanWen->setVisible(DTTextFrame1->Collapse(5));
    Panel2->setFixedHeight(Feed::PictureRowsHeight(PicNum));
    Feed::TFeedUserInfo info;
    if (GetFeedUserInfo(UID, info)) {
        QPalette p = Label2->palette();
        p.setColor(QPalette::Window, info.Male ? NameColour : QColor(255, 0, 255));
        p.setColor(QPalette::WindowText, Qt::white);
        Label2->setPalette(p);
        Label2->setText(Feed::BadgeText(info));
        Label3->setText(info.Place);
    }
    LoadCounts();
    m_picturesDone = false;
    TThumbLoader::Instance().Cancel(this);
    // Thumbnails after the frame is shown; a freed frame drops its turn.
    QTimer::singleShot(0, this,
                       [self = QPointer<TDongTaiFrame>(this), post = CountedPost()] { loadPictures(self, post); });
}

void TDongTaiFrame::loadPictures(QPointer<TDongTaiFrame> Self, qint64 Post)
{
    const QStringList ids = WebGetFieldList(Feed::PhotoIdsSql(Post)).split(u',', Qt::SkipEmptyParts);
    if (!Self)
        return;
    const int count = std::min<int>(9, int(ids.size()));
    Self->m_picturesLeft = count;
    Self->m_picturesDone = count == 0;
    for (int n = 1; n <= count; ++n) {
        Self->PicIDs[n] = ids[n - 1].toLongLong();
        // Decoded on the loader's pool; the answer comes back queued, only while the frame lives.
        TThumbLoader::Instance().Request(Self, Self->PicIDs[n], [frame = Self.data(), n](const QImage &img) {
            if (!img.isNull())
                frame->ImageH[n - 1]->setIcon(QPixmap::fromImage(img));
            if (--frame->m_picturesLeft <= 0)
                frame->m_picturesDone = true;
        });
    }
}

void TDongTaiFrame::showRepostText()
{
    ++LineCount;
    auto *line = new TDTTextFrame(this);
    line->setObjectName(QStringLiteral("PLHF%1").arg(LineCount));
    QPalette p = line->palette();
    p.setColor(QPalette::Window, QColor(255, 251, 240));
    p.setColor(QPalette::Base, QColor(255, 251, 240));
    line->setPalette(p);
    line->RxRichEdit1->setPalette(p);
    static_cast<QVBoxLayout *>(layout())->insertWidget(1, line);
    line->SetLeftMargin(48);
    line->SetRightMargin(3);
    line->SetTextInset(1);
    line->LoadText(RepostText);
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

QString TDongTaiFrame::RepostLineText() const
{
    if (PID <= 0)
        return {};
    auto *line = findChild<TDTTextFrame *>(QStringLiteral("PLHF1"), Qt::FindDirectChildrenOnly);
    return line ? line->PlainText() : QString();
}

void TDongTaiFrame::SetAge(qint64 Minutes)
{
    Label4->setText(AgoText(Minutes));
}

void TDongTaiFrame::SetAuthorName(const QString &Name)
{
    Label1->setText(Name);
}

void TDongTaiFrame::SetAuthorHead(const QImage &Head)
{
    Image1->setIcon(QPixmap::fromImage(Head.scaled(40, 40, Qt::KeepAspectRatio, Qt::SmoothTransformation)));
}

void TDongTaiFrame::SetLikeCount(int N)
{
    LikeCount = N;
    bsSkinSpeedButton1->setText(Feed::CountCaption(QStringLiteral("赞"), N));
}

void TDongTaiFrame::SetCommentCount(int N)
{
    CommentCount = N;
    bsSkinSpeedButton2->setText(Feed::CountCaption(QStringLiteral("评论"), N));
}

void TDongTaiFrame::SetRepostCount(int N)
{
    RepostCount = N;
    bsSkinSpeedButton4->setText(Feed::CountCaption(QStringLiteral("转载"), N));
}

void TDongTaiFrame::LoadCounts()
{
    const std::unique_ptr<TMyXML> doc = WebQueryToXml(Feed::CountsSql(CountedPost()), true);
    const bool ok = !doc->Error && doc->RecordCount() > 0;
    SetLikeCount(ok ? doc->GetInt(0, QStringLiteral("A"), 0) : 0);
    SetCommentCount(ok ? doc->GetInt(0, QStringLiteral("B"), 0) : 0);
    SetRepostCount(ok ? doc->GetInt(0, QStringLiteral("C"), 0) : 0);
}

void TDongTaiFrame::bsSkinSpeedButton1Click()
{
    if (Liked) {
        ShowControlTip(bsSkinSpeedButton1, QStringLiteral("您已赞过了,不能重复哦!"), QStringLiteral("消息"));
        return;
    }
    bool failed = true;
    const qint8 r = AddFeedLike(int(LoginAccountNo), PostID, &failed);
    // A failed request is no repeat: try again later.
    if (failed)
        return;
    if (r == -1) {
        Liked = true;
        ShowControlTip(bsSkinSpeedButton1, QStringLiteral("您已赞过了,不能重复哦!"), QStringLiteral("消息"));
    } else if (r > 0) {
        Liked = true;
        SetLikeCount(LikeCount + 1);
        ShowControlTip(bsSkinSpeedButton1, QStringLiteral("您成功送给了他一个赞!"), QStringLiteral("消息"));
    }
}

QList<TDTTextFrame *> TDongTaiFrame::CommentLines() const
{
    QList<TDTTextFrame *> lines;
    for (int i = 0; i < m_pl->count(); ++i)
        if (auto *l = qobject_cast<TDTTextFrame *>(m_pl->itemAt(i)->widget()))
            lines << l;
    return lines;
}

TPLTextFrame *TDongTaiFrame::InputBox() const
{
    return findChild<TPLTextFrame *>(QStringLiteral("PLTextFrame99"));
}

bool TDongTaiFrame::LoadComments()
{
    const std::unique_ptr<TMyXML> doc = WebQueryToXml(Feed::CommentsSql(CountedPost()), true);
    if (doc->Error)
        return false;
    for (int i = 0; i < doc->RecordCount(); ++i) {
        const qint64 hfid = doc->GetStr(i, QStringLiteral("HFID"), QStringLiteral("0")).toLongLong();
        int at = -1;
        if (hfid > 0) {
            QList<QPair<qint64, qint64>> ids;
            for (TDTTextFrame *l : CommentLines())
                ids.append({l->CommentID, l->TargetID});
            at = Feed::ReplyInsertIndex(ids, hfid);
        }
        AddCommentLine(doc->GetStr(i, QStringLiteral("PLTxt"), QString()),
                       doc->GetStr(i, QStringLiteral("UMC"), QString()), hfid,
                       doc->GetStr(i, QStringLiteral("ID"), QStringLiteral("0")).toLongLong(),
                       doc->GetStr(i, QStringLiteral("HFMC"), QString()), at);
    }
    return true;
}

TDTTextFrame *TDongTaiFrame::AddCommentLine(const QString &Text, const QString &AuthorName, qint64 TargetID,
                                            qint64 CommentID, const QString &TargetName, int At)
{
    ++LineCount;
    auto *line = new TDTTextFrame(PanelPL);
    line->setObjectName(QStringLiteral("PLHF%1").arg(LineCount));
    line->CommentID = CommentID;
    line->TargetID = TargetID;
    line->AuthorName = AuthorName;
    // At: the place among the comment lines; the end (before the bevel) otherwise.
    const QList<TDTTextFrame *> lines = CommentLines();
    int index = m_pl->count() - 1;
    if (At >= 0 && At < lines.size())
        index = m_pl->indexOf(lines[At]);
    m_pl->insertWidget(index, line);
    line->SetLeftMargin(48);
    line->SetRightMargin(7);
    QPalette p = line->palette();
    p.setColor(QPalette::Base, QColor(245, 245, 245));
    line->RxRichEdit1->setPalette(p);
    line->LoadText(Text);
    if (TargetID > 0) {
        line->PrependColored(NameColour, TargetName, QStringLiteral(":"));
        line->PrependColored(Qt::black, QStringLiteral(" 回复 "));
        line->PrependColored(NameColour, AuthorName);
    } else {
        line->PrependColored(NameColour, AuthorName, QStringLiteral(":"));
    }
    line->RxRichEdit1->setToolTip(QStringLiteral("右键回复"));
    line->RxRichEdit1->setContextMenuPolicy(Qt::CustomContextMenu);
    connect(line->RxRichEdit1, &QWidget::customContextMenuRequested, this, [this, line](const QPoint &pos) {
        QMenu m(this);
        m.addAction(QStringLiteral("回复"), this, [this, line] { N4Click(line); });
        m.exec(line->RxRichEdit1->mapToGlobal(pos));
    });
    line->SetTextInset(1);
    return line;
}

TPLTextFrame *TDongTaiFrame::makeInputBox(int At, qint64 Target, const QString &TargetName)
{
    auto *box = new TPLTextFrame(PanelPL);
    box->setObjectName(QStringLiteral("PLTextFrame99"));
    box->UserName = ZkNetConst::MyNickName;
    box->TargetName = TargetName;
    box->SetTarget(Target);
    box->CloseWhenEmpty = true;
    box->MaxLength = 200;
    SetCommentPlaceholder(box, QStringLiteral("我来说点什么吧…"));
    box->SetEditMode(true);
    m_pl->insertWidget(At, box);
    box->OnCommentEvent = [this](TCommentEventRec &Rec, const QString &Text) { return CommentInputEvent(Rec, Text); };
    box->RxRichEdit1->setFocus();
    return box;
}

void TDongTaiFrame::bsSkinSpeedButton2Click()
{
    if (!CommentsRead && LoadComments())
        CommentsRead = true;
    if (InputBox())
        return;
    makeInputBox(1, 0, QString());
}

void TDongTaiFrame::N4Click(TDTTextFrame *Line)
{
    if (!Line)
        return;
    TPLTextFrame *box = InputBox();
    if (box) {
        m_pl->removeWidget(box);
        m_pl->insertWidget(m_pl->indexOf(Line) + 1, box);
        box->RxRichEdit1->clear();
        box->TargetName = Line->AuthorName;
        box->UserName = ZkNetConst::MyNickName;
        box->SetTarget(Line->CommentID);
    } else {
        makeInputBox(m_pl->indexOf(Line) + 1, Line->CommentID, Line->AuthorName);
    }
}

quint8 TDongTaiFrame::CommentInputEvent(TCommentEventRec &Rec, const QString &Text)
{
    if (Rec.Kind != 0)
        return 2;
    if (Text.isEmpty())
        return 2;
    const qint64 id =
        AddFeedComment(Text, int(LoginAccountNo), ZkNetConst::MyNickName, CountedPost(), Rec.ID, Rec.TargetName);
    if (id <= 0)
        return 2;
    AddCommentLine(Text, ZkNetConst::MyNickName, Rec.ID, id, Rec.TargetName);
    SetCommentCount(CommentCount + 1);
    return 0;
}

void TDongTaiFrame::Label5Click()
{
    if (Label5->text() == QStringLiteral("全文")) {
        Label5->setText(QStringLiteral("收起"));
        DTTextFrame1->LoadText(PostText);
    } else {
        Label5->setText(QStringLiteral("全文"));
        DTTextFrame1->Collapse(5);
        DTTextFrame1->AutoHeight();
    }
}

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
    if (WebRunSql(Feed::DeletePostSql(PostID), true))
        ReleaseFrameLater(this);
}

void TDongTaiFrame::N5Click(const QString &Reason)
{
    if (AddExposeReport(int(LoginAccountNo), QStringLiteral("动态"), Reason, PostID))
        ShowControlTip(bsSkinSpeedButton3, QStringLiteral("举报成功，工作人员会尽快进行处理，感谢支持！"),
                       QStringLiteral("消息"));
}

void TDongTaiFrame::Image1Click()
{
    if (OpenSpaceProc())
        OpenSpaceProc()(AuthorID(), Label1->text());
}

void TDongTaiFrame::ImageH1Click(int N)
{
    if (N < 1 || N > PicNum || N > 9)
        return;
    TMaxDTPicForm *viewer = MaxDTPicForm();
    // A picture that does not come shows nothing, not the one before.
    if (!LoadPhotoBitmap(viewer->Bitmap, QStringLiteral("DT"), QStringLiteral("Max"), PicIDs[N]))
        viewer->Bitmap = QImage();
    if (viewer->isVisible()) {
        viewer->ShowPicture();
        viewer->showNormal();
        viewer->raise();
    } else {
        viewer->show();
    }
}
