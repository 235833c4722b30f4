/*
 * Does the albums' arithmetic and builds their SQL from plain arguments, keeping no state. Pages
 * and blocks count from 0, tiles and rows from 1, so callers must not mix the two.
 */
#include "albumlogic.h"

#include "feedlogic.h"

#include <algorithm>

namespace Album {

qint64 PageCountOf(qint64 Count, int PerPage)
{
    // Rounds up: 10 photos at 9 a page give (10 + 8) / 9 = 2 pages.
    return Count <= 0 || PerPage <= 0 ? 0 : (Count + PerPage - 1) / PerPage;
}

TPagerView FirstBlock(qint64 PageCount, int PageLen)
{
    TPagerView v;
    PageLen = std::clamp(PageLen, 1, MaxPageLen);
    v.Buttons = PageCount <= 1 ? 0 : int(std::min<qint64>(PageLen, PageCount));
    v.Next = PageLen < PageCount;
    return v;
}

TPagerView BlockView(qint64 Block, qint64 PageCount, int PageLen)
{
    TPagerView v;
    PageLen = std::clamp(PageLen, 1, MaxPageLen);
    Block = std::max<qint64>(0, Block);
    v.FirstPage = Block * PageLen;
    // The block's last page, cut at the end of the album. With 12 pages and PageLen 5, block 2
    // starts at page 10 and ends at min(11, 14) = 11, giving 11 % 5 + 1 = 2 buttons and no next
    // block. A block past the end has last below FirstPage and gets no buttons.
    const qint64 last = std::min(PageCount - 1, (Block + 1) * PageLen - 1);
    v.Buttons = last < v.FirstPage ? 0 : int(last % PageLen + 1);
    v.Next = (Block + 1) * PageLen < PageCount;
    v.Prior = Block > 0;
    return v;
}

// A box 600 wide with tiles of 188 holds (600 - 18) / 188 = 3 a row.
int TilesPerRow(int BoxWidth, int TileWidth)
{
    // A box narrower than one tile still holds one a row.
    return TileWidth <= 0 ? 1 : std::max(1, (BoxWidth - 18) / TileWidth);
}

int RowOfTile(int N, int PerRow)
{
    return (std::max(1, N) - 1) / std::max(1, PerRow) + 1;
}

QString PersonalCountSql(qint64 Uid)
{
    return QStringLiteral("SELECT COUNT(*) FROM MSGPhotos WHERE FLX='GRPhoto' AND DID=%1").arg(Uid);
}

QString PersonalPageSql(qint64 Uid, qint64 Page)
{
    // Page 2 has first = 18: the inner query numbers the newest 27 photos and the outer one keeps
    // numbers 19 to 27.
    const qint64 first = Page * PhotosPerPage;
    return QStringLiteral("SELECT TOP %1 * FROM (SELECT TOP %2 ROW_NUMBER() OVER (ORDER BY MKRQ DESC) AS MMTMP_ID,A.ID,"
                          "UID,B.NC,ACap,CONVERT(varchar,MKRQ,120) MKRQ,FSize,DownNum,A.IsHide FROM MSGPhotos A "
                          "INNER JOIN ZkUsers B ON A.UID=B.ID WHERE FLX='GRPhoto' AND DID=%3) X WHERE MMTMP_ID>%4")
        .arg(PhotosPerPage)
        .arg(first + PhotosPerPage)
        .arg(Uid)
        .arg(first);
}

QString HideSql(bool Hide, qint64 PhotoId)
{
    return QStringLiteral("UPDATE MSGPhotos SET IsHide=%1 WHERE ID=%2").arg(Hide ? 1 : 0).arg(PhotoId);
}

QString CountText(qint64 Count)
{
    return QStringLiteral("共%1张照片").arg(Count);
}

QSize LargeSize(const QSize &Cut)
{
    return Feed::FitCenter(Cut.width(), Cut.height(), LargeBox.width(), LargeBox.height()).size();
}

QRect ThumbRegion(const QSize &Cut)
{
    return Feed::FitPictureRect(Cut.width(), Cut.height(), ThumbBox.width(), ThumbBox.height());
}

} // namespace Album
