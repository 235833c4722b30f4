/*
 * Works out SQL texts, display texts, rectangles and slot numbers from the arguments alone,
 * keeping no state between calls. The two queries for whole posts share PostColumns, so a page and
 * a single post can be read by the same code. For cropping, CropSource maps a frame on the shown
 * picture to picture pixels, and UnturnRect maps a rectangle of a turned picture back to the
 * unturned one. TruncateLines and RemoveSlot change the list they are given.
 */
#include "feedlogic.h"

#include "sqlquote.h"

#include <QTransform>
#include <algorithm>
#include <cmath>

namespace Feed {

namespace {
// Includes the FROM clause, so callers add only the SELECT before it and the conditions after it.
// The names must match those the feed loader reads from the rows.
const QString PostColumns =
    QStringLiteral("ID,PID,UID,UMC,PLText,DATEDIFF(minute,MKRQ,GETDATE()) MKRQ,PicNum FROM MSGDongTai");
}

int PageSize(bool FirstPage)
{
    return FirstPage ? 8 : 2;
}

QString PageSql(bool FirstPage, const QString &Where, qint64 LastID)
{
    const QString top = QStringLiteral("SELECT TOP %1 ").arg(PageSize(FirstPage)) + PostColumns;
    if (FirstPage)
        return Where.isEmpty() ? top + QStringLiteral(" ORDER BY ID DESC")
                               : top + QStringLiteral(" WHERE %1 ORDER BY ID DESC").arg(Where);
    // Paging goes by ID, not by row offset, so posts added meanwhile do not shift the next page.
    // Where is inserted as raw SQL; the brackets keep an OR inside it, as in UID=7 OR UID=9, from
    // escaping the ID limit.
    return Where.isEmpty()
               ? top + QStringLiteral(" WHERE ID<%1 ORDER BY ID DESC").arg(Sql::num(LastID))
               : top + QStringLiteral(" WHERE (%1) AND (ID<%2) ORDER BY ID DESC").arg(Where, Sql::num(LastID));
}

QString OnePostSql(qint64 ID)
{
    return QStringLiteral("SELECT ") + PostColumns + QStringLiteral(" WHERE ID=%1").arg(Sql::num(ID));
}

QString RepostSourceSql(qint64 PID)
{
    return QStringLiteral("SELECT PLText,PicNum FROM MSGDongTai WHERE ID=%1").arg(Sql::num(PID));
}

QString CountsSql(qint64 Post)
{
    // One arg() call fills all three %1 places. A counts likes, B comments and C reposts.
    return QStringLiteral("SELECT (SELECT COUNT(*) FROM MsgDTPL WHERE PID=%1 AND LX='赞') A, (SELECT COUNT(*) FROM "
                          "MsgDTPL WHERE PID=%1 AND LX='评') B,(SELECT COUNT(*) FROM MSGDongTai WHERE PID=%1) C")
        .arg(Sql::num(Post));
}

QString CommentsSql(qint64 Post)
{
    return QStringLiteral("SELECT ID,UID,HFID,UMC,HFMC,LX,PLTxt FROM MsgDTPL WHERE PID=%1 AND LX='评' ORDER BY DT")
        .arg(Sql::num(Post));
}

QString PhotoIdsSql(qint64 Post)
{
    return QStringLiteral("SELECT ID FROM MSGDTPhotos WHERE DTID=%1 ORDER BY ID").arg(Sql::num(Post));
}

QString AuthorSql(int UID)
{
    return QStringLiteral("SELECT CSDate,XB,Seng,Shi FROM ZkUsers WHERE ID=%1").arg(Sql::num(UID));
}

QString DeletePostSql(qint64 PostID)
{
    // The comments go with the post. Reposts keep their PID, and their source query then finds no
    // row.
    return QStringLiteral("DELETE MSGDongTai WHERE ID=%1;DELETE MsgDTPL WHERE PID=%1").arg(Sql::num(PostID));
}

int PictureRowsHeight(int PicNum)
{
    if (PicNum <= 0)
        return 0;
    // Three pictures to a row; each further row adds 86.
    if (PicNum <= 3)
        return 88;
    if (PicNum <= 6)
        return 174;
    return 260;
}

QString CountCaption(const QString &Word, int Count)
{
    return Count != 0 ? QStringLiteral("%1(%2)").arg(Word).arg(Count) : Word;
}

QString PlainToRichComment(const QString &Typed)
{
    QString out;
    for (int i = 0; i < Typed.size(); ++i) {
        const QChar c = Typed.at(i);
        // Escaping the bar keeps a typed "|13" from being read as a code: it becomes "|~13".
        if (c == u'|')
            out += QStringLiteral("|~");
        else if (c == QChar(27))
            out += QStringLiteral("|27");
        else if (c == u'\r' && i + 1 < Typed.size() && Typed.at(i + 1) == u'\n') {
            out += QStringLiteral("|13|10");
            // Skips the line feed of the pair, which would otherwise give a second break.
            ++i;
        } else if (c == u'\n' || c == QChar::LineSeparator || c == QChar::ParagraphSeparator)
            out += QStringLiteral("|13|10");
        else
            out += c;
    }
    return out;
}

QString RepostWords(const QString &Typed)
{
    if (Typed.isEmpty())
        return QStringLiteral("转载一个链接");
    // Only the typed part is converted; passing the whole string through would escape the bars of
    // the break itself.
    return QStringLiteral("转载一个链接:|13|10") + PlainToRichComment(Typed);
}

static QString cutBytes(const QString &s, int bytes)
{
    // The columns were byte-sized; cut on whole characters.
    QString out;
    int used = 0;
    for (const QChar c : s) {
        // Characters beyond ASCII count as two bytes, so "ab男" cut to 3 bytes gives "ab".
        const int n = c.unicode() < 0x80 ? 1 : 2;
        if (used + n > bytes)
            break;
        used += n;
        out += c;
    }
    return out;
}

TFeedUserInfo MakeUserInfo(qint64 CSDate, const QString &XB, const QString &Seng, const QString &Shi, int ThisYear)
{
    TFeedUserInfo info;
    // 19900512 / 10000 is 1990, so in 2024 the age is 34; month and day are not considered. Values
    // below 19000000 count as no birthday and give 0.
    info.Age = CSDate >= 19000000 ? int(ThisYear - CSDate / 10000) : 0;
    info.Sex = cutBytes(XB, 2);
    info.Place = cutBytes((Seng + QLatin1Char(' ') + Shi).trimmed(), 50);
    info.Male = info.Sex == QStringLiteral("男");
    return info;
}

QString BadgeText(const TFeedUserInfo &Info)
{
    // No birthday, no age.
    if (Info.Age <= 0)
        return Info.Sex;
    // The age is padded to three places: "男" and 34 give "男 34".
    return Info.Sex + QStringLiteral("%1").arg(Info.Age, 3);
}

int ReplyInsertIndex(const QList<QPair<qint64, qint64>> &Lines, qint64 AnswerID)
{
    int c = -1, r = -1;
    for (int i = 0; i < Lines.size(); ++i) {
        if (Lines[i].first == AnswerID)
            c = i + 1;
        // Later matches overwrite earlier ones, so the last reply wins. For (1,0), (2,1), (3,0),
        // (4,1), an answer to 1 gives index 4, and an answer to 3, which has no replies yet, gives
        // 3.
        if (Lines[i].second == AnswerID)
            r = i + 1;
    }
    return r >= 0 ? r : c;
}

bool TruncateLines(QStringList &Lines, int N)
{
    if (Lines.size() <= N)
        return false;
    int kept = 0;
    int i = 0;
    // Runs until one line more than N is kept. With N = 2, the lines a, blank, b, c become a, b, c
    // and are then cut to a, b. After a removal i stays, because the next line has moved into its
    // place.
    while (i < Lines.size() && kept <= N) {
        if (Lines[i].trimmed().isEmpty()) {
            Lines.removeAt(i);
            continue;
        }
        ++kept;
        ++i;
    }
    if (Lines.size() > N)
        Lines = Lines.mid(0, N);
    return true;
}

QRect FitPictureRect(int W, int H, int BoxW, int BoxH)
{
    int rw = W, rh = H;
    if (W > BoxW && H > BoxH) {
        // An 800 x 600 picture with a 400 x 200 box has ratios 2 and 3; the smaller gives a region
        // of 800 x 400, placed at top 56 (200 * 0.282, truncated).
        const double m = std::min(double(W) / BoxW, double(H) / BoxH);
        rw = int(std::trunc(BoxW * m));
        rh = int(std::trunc(BoxH * m));
    } else if (W > BoxW) {
        rw = BoxW;
    } else if (H > BoxH) {
        rh = BoxH;
    }
    rw = std::min(rw, W);
    rh = std::min(rh, H);
    return QRect((W - rw) / 2, int(std::trunc((H - rh) * 0.282)), rw, rh);
}

QRect FitCenter(int W, int H, int BoxW, int BoxH)
{
    int w = W, h = H;
    if (W > BoxW || H > BoxH) {
        const double s = std::min(double(BoxW) / W, double(BoxH) / H);
        // 1000 x 500 in a 200 x 200 box becomes 200 x 100 at (0, 50). The lower limit of 1 keeps a
        // very thin picture from vanishing.
        w = std::max(1, int(W * s));
        h = std::max(1, int(H * s));
    }
    return QRect((BoxW - w) / 2, (BoxH - h) / 2, w, h);
}

QRect CropSource(const QRect &Frame, const QRect &Shown, const QSize &Picture)
{
    const QRect whole(QPoint(0, 0), Picture);
    if (Frame.isEmpty() || Shown.width() <= 0)
        return whole;
    // With Shown at (10, 10), 400 wide, and a picture 800 wide, k is 2; a 102 x 52 frame at (10,
    // 10) gives x 2 to 202 and y 2 to 102, a cut of 200 x 100. The same k serves both axes.
    const double k = double(Picture.width()) / Shown.width();
    const int l = Frame.left() - Shown.left() + 1;
    const int t = Frame.top() - Shown.top() + 1;
    const int x1 = int(std::trunc(l * k));
    const int y1 = int(std::trunc(t * k));
    const int x2 = int(std::trunc((l + Frame.width() - 2) * k));
    const int y2 = int(std::trunc((t + Frame.height() - 2) * k));
    // Keys or a jump may carry the frame past the picture: cut only what is there.
    return QRect(QPoint(x1, y1), QPoint(x2 - 1, y2 - 1)).intersected(whole);
}

QRect UnturnRect(const QRect &R, int Turns, const QSize &Original)
{
    const int W = Original.width(), H = Original.height();
    const int x1 = R.left(), y1 = R.top(), x2 = R.left() + R.width(), y2 = R.top() + R.height();
    // In C++ the remainder keeps the sign, so adding 4 brings -1 to 3. For one turn of a 400 x 300
    // original, (10, 20) sized 30 x 40 comes from (20, 260) sized 40 x 30.
    switch (((Turns % 4) + 4) % 4) {
    case 1:
        return QRect(y1, H - x2, y2 - y1, x2 - x1);
    case 2:
        return QRect(W - x2, H - y2, x2 - x1, y2 - y1);
    case 3:
        return QRect(W - y2, x1, y2 - y1, x2 - x1);
    default:
        return R;
    }
}

QImage RotateBitmap(const QImage &Image, int Turns)
{
    const int t = ((Turns % 4) + 4) % 4;
    if (t == 0 || Image.isNull())
        return Image;
    QTransform m;
    // A positive angle turns clockwise on an image, which is the direction UnturnRect undoes.
    m.rotate(90 * t);
    return Image.transformed(m);
}

int TargetSlot(int SlotIndex, int PictureCount)
{
    if (PictureCount >= 9)
        return 0;
    // Filled slots stay without gaps: a crop meant for slot 5 with two pictures present lands in
    // slot 3.
    return std::max(1, std::min(SlotIndex, PictureCount + 1));
}

void RemoveSlot(QList<TSlotFiles> &Slots, int N)
{
    if (N >= 1 && N <= Slots.size())
        Slots.removeAt(N - 1);
}

int ComposerPanelHeight(int N)
{
    // N + 1 counts the next free slot too, so three filled slots already need the second row.
    if (N + 1 > 6)
        return 278;
    if (N + 1 > 3)
        return 192;
    return 106;
}

QList<TUploadPart> SendDTPhotosParts(const QString &UserNo, qint64 PostID, const QList<TSlotFiles> &Slots)
{
    QList<TUploadPart> parts;
    parts.append({QStringLiteral("UID"), UserNo, false});
    parts.append({QStringLiteral("DTID"), QString::number(PostID), false});
    // Counts slots, not files: two slots give ImageCount 2 and four file parts, numbered from 1.
    parts.append({QStringLiteral("ImageCount"), QString::number(Slots.size()), false});
    for (int i = 0; i < Slots.size(); ++i) {
        parts.append({QStringLiteral("maxFile%1").arg(i + 1), Slots[i].Large, true});
        parts.append({QStringLiteral("minFile%1").arg(i + 1), Slots[i].Small, true});
    }
    return parts;
}

} // namespace Feed
