#pragma once
// One post of a feed: the author line with badge and place, the text collapsed to five lines,
// a repost's own words above it, up to nine thumbnails, like / comment / repost with their
// counts, the comment lines with replies, and a menu to report or delete.
// A list holds many posts, so a frame is a light record that paints itself: its texts are laid
// out once and kept, its thumbnails come from the loader's cache, its counts and picture ids are
// fetched off the UI thread when it is first shown. The real widgets exist only while the
// pointer is over the frame, it holds the focus or an input box (Materialize).
#include "feedlogic.h"
#include "feedstate.h"
#include "pltextframe.h"

#include <QFrame>
#include <QPointer>
#include <atomic>
#include <memory>

class QLabel;
class QMenu;
class QPushButton;
class QTextDocument;
class QVBoxLayout;
class TDongTaiFrame;

// One comment line of a post: the record and its text laid out once (names coloured).
struct TCommentLine {
    QString AuthorName;  // UMC
    qint64 TargetID = 0; // HFID
    qint64 CommentID = 0;
    QString TargetName;
    QString Text;   // PLTxt as read
    int Height = 0; // at the frame's width
    // The line's plain text (emoticons as U+FFFC).
    QString PlainText() const;
    // The line laid out as a document: built when first painted, not when read.
    QTextDocument *Document() const;
    // The height at a comment width; lines without emoticons are measured without a document.
    int MeasureHeight(int Width) const;

private:
    mutable std::shared_ptr<QTextDocument> m_doc;
    mutable QString m_plain; // the whole line when it needs no document
    mutable int m_kind = -1; // -1 unknown, 0 plain, 1 a document
};

// A comment line's text laid out: the names coloured before the text, as the feed shows it.
std::shared_ptr<QTextDocument> MakeCommentDoc(const QString &Text, const QString &AuthorName, qint64 TargetID,
                                              const QString &TargetName);

// Paints a run of comment lines of a materialized frame; "回复" on the right button.
class TCommentBlock : public QWidget
{
    Q_OBJECT
public:
    TCommentBlock(TDongTaiFrame *Frame, QWidget *parent);
    int From = 0, To = 0;
    void Relayout();
    // The line at a point of the block, or nullptr.
    TCommentLine *LineAt(int Y) const;

protected:
    void paintEvent(QPaintEvent *e) override;
    void contextMenuEvent(QContextMenuEvent *e) override;

private:
    TDongTaiFrame *m_frame;
};

class TDongTaiFrame : public QFrame, public TPostFrame
{
    Q_OBJECT
public:
    explicit TDongTaiFrame(QWidget *Owner = nullptr);
    ~TDongTaiFrame() override;
    // The widgets: nullptr while the frame only paints itself.
    QPushButton *Image1 = nullptr; // the author's head
    QLabel *Label1 = nullptr;      // nickname
    QLabel *Label2 = nullptr;      // sex and age badge
    QLabel *Label3 = nullptr;      // place
    QLabel *Label4 = nullptr;      // age of the post
    TDTTextFrame *DTTextFrame1 = nullptr;
    QWidget *PanelQanWen = nullptr;
    QPushButton *Label5 = nullptr; // "全文" / "收起"
    QWidget *Panel2 = nullptr;
    QPushButton *ImageH[9] = {};
    QWidget *PanelPL = nullptr;
    QPushButton *bsSkinSpeedButton1 = nullptr; // like
    QPushButton *bsSkinSpeedButton2 = nullptr; // comment
    QPushButton *bsSkinSpeedButton4 = nullptr; // repost
    QPushButton *bsSkinSpeedButton3 = nullptr; // "更多"
    QMenu *PopupMenu1 = nullptr;

    qint64 PostID = 0;
    quint8 PicNum = 0;
    bool Liked = false;
    qint64 PicIDs[10] = {};
    int LineCount = 0;
    QString PostText;
    QString RepostText;
    int LikeCount = 0, CommentCount = 0, RepostCount = 0;
    bool CommentsRead = false;

    qint64 OrigID() const { return PID; }
    int AuthorID() const { return UID; }
    qint64 CountedPost() const { return Feed::CountedPost(PostID, PID); }

    void SetContent(const QString &Text, const QString &RepostWords, quint8 PicNum, qint64 PostID) override;
    void SetAge(qint64 Minutes) override;
    void SetAuthorName(const QString &Name) override;
    void SetAuthorHead(const QImage &Head) override;

    // The real widgets, filled from the record (the counts and picture ids read first when they
    // have not come yet); Dematerialize goes back to painting when nothing holds the widgets.
    void Materialize();
    bool Materialized() const { return m_live; }
    bool Dematerialize();

    void SetLikeCount(int N);
    void SetCommentCount(int N);
    void SetRepostCount(int N);
    // The counts and picture ids, read now.
    void LoadCounts();
    bool LoadComments();
    TCommentLine *AddCommentLine(const QString &Text, const QString &AuthorName, qint64 TargetID, qint64 CommentID,
                                 const QString &TargetName, int At = -1);
    QList<TCommentLine *> CommentLines() const;
    TPLTextFrame *InputBox() const;
    quint8 CommentInputEvent(TCommentEventRec &Rec, const QString &Text);

    void bsSkinSpeedButton1Click(); // like
    void bsSkinSpeedButton2Click(); // comment
    void bsSkinSpeedButton4Click(); // repost
    void Label5Click();
    void N3Click();                         // delete
    void N4Click(const TCommentLine *Line); // reply to a line
    void N5Click(const QString &Reason);    // report
    void Image1Click();
    void ImageH1Click(int N);
    // What the frame shows: the post text, a repost's own words.
    QString ShownText() const;
    QString RepostLineText() const;
    QString AuthorName() const { return m_name; }
    QString AgeCaption() const { return m_age; }
    // True when no thumbnail asked for is still on its way.
    bool PicturesDone() const { return m_picturesDone; }
    // The counts and picture ids are in.
    bool DataLoaded() const { return m_data == 2; }

    QSize sizeHint() const override;
    bool hasHeightForWidth() const override;
    int heightForWidth(int W) const override;

protected:
    void paintEvent(QPaintEvent *e) override;
    void resizeEvent(QResizeEvent *e) override;
    void enterEvent(QEnterEvent *e) override;
    void leaveEvent(QEvent *e) override;
    void mousePressEvent(QMouseEvent *e) override;

private:
    friend class TCommentBlock;
    void buildWidgets();
    void fillWidgets();
    void placeComments();
    void askData();
    void takeData(bool Ok, int Likes, int Comments, int Reposts, const QStringList &Ids);
    void askThumbnails();
    void thumbArrived(int N, const QImage &Img);
    void layoutTexts(int W) const;
    int paintedHeight(int W) const;
    int measureHeight(int W) const;
    void dropHeights() const;
    TPLTextFrame *makeInputBox(int AfterLines, qint64 Target, const QString &TargetName);
    void showRepostText();
    void relayoutComments();
    void changed();
    int commentWidth(int W) const { return std::max(20, W - 48 - 7); }

    bool m_live = false;
    int m_data = 0; // 0 not asked, 1 asked, 2 in
    std::shared_ptr<std::atomic_bool> m_alive = std::make_shared<std::atomic_bool>(true);
    bool m_picturesDone = false;
    int m_pending = 0, m_failed = 0; // thumbnails asked for / not had, bit n for picture n
    QString m_name, m_age, m_badge, m_place;
    bool m_male = true, m_hasInfo = false;
    QImage m_head;
    bool m_expanded = false; // "全文" pressed
    mutable std::unique_ptr<QTextDocument> m_text, m_repost;
    mutable bool m_cut = false, m_repostCut = false;
    mutable int m_layoutWidth = -1;
    mutable int m_textH = 0, m_repostH = 0;
    mutable int m_heightW[3] = {-1, -1, -1}, m_heightH[3] = {}, m_heightNext = 0;
    QList<std::shared_ptr<TCommentLine>> m_comments;
    int m_boxAfter = 0; // comment lines above the input box
    QVBoxLayout *m_pl = nullptr;
    TCommentBlock *m_blockA = nullptr, *m_blockB = nullptr;
    QPointer<TPLTextFrame> m_box;
};

// Opens a user's space (set when the spaces are built; nothing while unset).
std::function<void(int UID, const QString &Name)> &OpenSpaceProc();
// The author data of a badge, cached per uid for the run; false when the query failed.
bool GetFeedUserInfo(int UID, Feed::TFeedUserInfo &Info);
void ClearFeedUserCache();
