#pragma once
// What the feed windows compute without a widget: the SQL texts of the feed, the picture rows,
// the crop geometry of the croppers, the composer's slots, where a reply goes among the comment
// lines, the collapsed text, the author badge and the parts of the SendDTPhotos upload.
#include <QImage>
#include <QList>
#include <QPair>
#include <QRect>
#include <QString>
#include <QStringList>

namespace Feed {

// ---- SQL texts -------------------------------------------------------------------------
// A page of posts: first page TOP 8 (LastID ignored), next page TOP 2 below LastID.
QString PageSql(bool FirstPage, const QString &Where, qint64 LastID);
int PageSize(bool FirstPage);
QString OnePostSql(qint64 ID);
QString RepostSourceSql(qint64 PID);
QString CountsSql(qint64 Post);
QString CommentsSql(qint64 Post);
QString PhotoIdsSql(qint64 Post);
QString AuthorSql(int UID);
QString DeletePostSql(qint64 PostID);
// The counted post of a row: the reposted one when there is one.
inline qint64 CountedPost(qint64 PostID, qint64 OrigID)
{
    return OrigID > 0 ? OrigID : PostID;
}

// ---- post frame ------------------------------------------------------------------------
// Panel height of the picture rows: 0, 88, 174, 260.
int PictureRowsHeight(int PicNum);
// "赞(%d)" or "赞" when Count is 0 (the same for "评论", "转载").
QString CountCaption(const QString &Word, int Count);
// The words of a repost: "转载一个链接" or "转载一个链接:|13|10" + the typed text as RichCommentText.
QString RepostWords(const QString &Typed);
// Plain typed text as RichCommentText: "|" -> "|~", line breaks -> "|13|10", ESC -> "|27".
QString PlainToRichComment(const QString &Typed);

struct TFeedUserInfo {
    QString Sex;
    int Age = 0;
    QString Place;
    bool Male = false;
};
// From CSDate (yyyymmdd), XB, Seng, Shi with the year of today.
TFeedUserInfo MakeUserInfo(qint64 CSDate, const QString &XB, const QString &Seng, const QString &Shi, int ThisYear);
// "%s%3d" of sex and age.
QString BadgeText(const TFeedUserInfo &Info);

// The comment lines as (CommentID, TargetID) in their order; where a reply to AnswerID goes:
// after the last reply to it, else after it, else at the end (-1).
int ReplyInsertIndex(const QList<QPair<qint64, qint64>> &Lines, qint64 AnswerID);

// Cuts a text's lines to N: false when it has N lines or fewer; else empty lines met before
// the N+1-th kept line are dropped and the rest cut after N.
bool TruncateLines(QStringList &Lines, int N);

// ---- croppers --------------------------------------------------------------------------
// Largest region of the box's proportion inside the picture, centred across, 0.282 down.
QRect FitPictureRect(int W, int H, int BoxW, int BoxH);
// The picture scaled down (never up) into the box, centred.
QRect FitCenter(int W, int H, int BoxW, int BoxH);
// The picture pixels under a crop frame: the frame's inside (1 px border) relative to the shown
// picture, scaled by picture width / shown width, truncated and clipped to the picture; the whole
// picture when Frame is empty.
QRect CropSource(const QRect &Frame, const QRect &Shown, const QSize &Picture);
// A rectangle of the picture turned by Turns quarter turns, in the unturned picture of size Original.
QRect UnturnRect(const QRect &R, int Turns, const QSize &Original);
// Turns an image clockwise by Turns quarter turns (modulo 4).
QImage RotateBitmap(const QImage &Image, int Turns);

// ---- composer --------------------------------------------------------------------------
struct TSlotFiles {
    QString Large, Small;
};
// The slot a crop lands in: min(SlotIndex, PictureCount + 1), none (0) when all nine are full.
int TargetSlot(int SlotIndex, int PictureCount);
// Removes slot N (1-based) of the filled slots, the later ones moving down.
void RemoveSlot(QList<TSlotFiles> &Slots, int N);
// Panel height of the composer's picture rows for the last filled slot N.
int ComposerPanelHeight(int N);

// The form parts of SendDTPhotos in order: UID, DTID, ImageCount, then maxFile i / minFile i.
struct TUploadPart {
    QString Name;
    QString Value; // a field's text, or a file's path
    bool IsFile = false;
};
QList<TUploadPart> SendDTPhotosParts(const QString &UserNo, qint64 PostID, const QList<TSlotFiles> &Slots);

} // namespace Feed
