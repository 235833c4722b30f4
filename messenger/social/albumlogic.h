#pragma once
// The albums without widgets: the page navigator's arithmetic, which row a tile goes to, the
// personal album's SQL texts and the sizes of an uploaded photo's two pictures.
#include <QRect>
#include <QSize>
#include <QString>

namespace Album {
constexpr int PhotosPerPage = 9;
constexpr int MaxPageLen = 10;
constexpr int CaptionLimit = 50;
constexpr QSize LargeBox{900, 600};
constexpr QSize ThumbBox{180, 120};

// Pages of Count items, PerPage a page.
qint64 PageCountOf(qint64 Count, int PerPage = PhotosPerPage);

// The navigator's page buttons: Buttons of them for the pages FirstPage .. FirstPage + Buttons - 1
// (from 0), and whether the next- and previous-block buttons show.
struct TPagerView {
    int Buttons = 0;
    qint64 FirstPage = 0;
    bool Next = false;
    bool Prior = false;
    bool operator==(const TPagerView &) const = default;
};
// After a new page count: the first block; no buttons at all for one page or none.
TPagerView FirstBlock(qint64 PageCount, int PageLen);
// Block B (from 0) of the pages.
TPagerView BlockView(qint64 Block, qint64 PageCount, int PageLen);

// Tiles in a row of a box BoxWidth wide (at least one).
int TilesPerRow(int BoxWidth, int TileWidth);
// The row (from 1) of tile N (from 1).
int RowOfTile(int N, int PerRow);

// The personal album of Uid.
QString PersonalCountSql(qint64 Uid);
QString PersonalPageSql(qint64 Uid, qint64 Page);
QString HideSql(bool Hide, qint64 PhotoId);
QString CountText(qint64 Count);

// The large picture of a cut of Cut pixels (never made larger), and the region of the cut the
// thumbnail is made from.
QSize LargeSize(const QSize &Cut);
QRect ThumbRegion(const QSize &Cut);
} // namespace Album
