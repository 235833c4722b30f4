#pragma once
// One post of a feed: the author line with badge and place, the text collapsed to five lines,
// a repost's own words above it, up to nine thumbnails, like / comment / repost with their
// counts, the comment lines with replies, and a menu to report or delete.
#include "feedlogic.h"
#include "feedstate.h"
#include "pltextframe.h"

#include <QFrame>
#include <QPointer>

class QLabel;
class QMenu;
class QPushButton;
class QVBoxLayout;

class TDongTaiFrame : public QFrame, public TPostFrame
{
    Q_OBJECT
public:
    explicit TDongTaiFrame(QWidget *Owner = nullptr);
    ~TDongTaiFrame() override;
    QPushButton *Image1; // the author's head
    QLabel *Label1;      // nickname
    QLabel *Label2;      // sex and age badge
    QLabel *Label3;      // place
    QLabel *Label4;      // age of the post
    TDTTextFrame *DTTextFrame1;
    QWidget *PanelQanWen;
    QPushButton *Label5; // "全文" / "收起"
    QWidget *Panel2;
    QPushButton *ImageH[9];
    QWidget *PanelPL;
    QPushButton *bsSkinSpeedButton1; // like
    QPushButton *bsSkinSpeedButton2; // comment
    QPushButton *bsSkinSpeedButton4; // repost
    QPushButton *bsSkinSpeedButton3; // "更多"
    QMenu *PopupMenu1;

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

    void SetLikeCount(int N);
    void SetCommentCount(int N);
    void SetRepostCount(int N);
    void LoadCounts();
    bool LoadComments();
    TDTTextFrame *AddCommentLine(const QString &Text, const QString &AuthorName, qint64 TargetID, qint64 CommentID,
                                 const QString &TargetName, int At = -1);
    QList<TDTTextFrame *> CommentLines() const;
    TPLTextFrame *InputBox() const;
    quint8 CommentInputEvent(TCommentEventRec &Rec, const QString &Text);

    void bsSkinSpeedButton1Click(); // like
    void bsSkinSpeedButton2Click(); // comment
    void bsSkinSpeedButton4Click(); // repost
    void Label5Click();
    void N3Click();                      // delete
    void N4Click(TDTTextFrame *Line);    // reply to a line
    void N5Click(const QString &Reason); // report
    void Image1Click();
    void ImageH1Click(int N);
    // What the frame shows: the post text, a repost's own words.
    QString ShownText() const { return DTTextFrame1->PlainText(); }
    QString RepostLineText() const;
    // True once every thumbnail arrived (or failed).
    bool PicturesDone() const { return m_picturesDone; }

private:
    TPLTextFrame *makeInputBox(int At, qint64 Target, const QString &TargetName);
    void showRepostText();
    static void loadPictures(QPointer<TDongTaiFrame> Self, qint64 Post);
    QVBoxLayout *m_pl = nullptr;
    bool m_picturesDone = false;
    int m_picturesLeft = 0;
};

// Opens a user's space (set when the spaces are built; nothing while unset).
std::function<void(int UID, const QString &Name)> &OpenSpaceProc();
// The author data of a badge, cached per uid for the run; false when the query failed.
bool GetFeedUserInfo(int UID, Feed::TFeedUserInfo &Info);
void ClearFeedUserCache();
