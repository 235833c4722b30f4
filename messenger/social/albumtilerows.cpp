/*
 * Lays an album page's tiles out in rows inside a scroll area, reusing both from page to page.
 * After SetUpTileBox, the owner takes tiles one by one from NextTile and ends the page with
 * EndTilePage. NextTile counts TileCount up and nothing here sets it back, so a new page starts
 * from the value the owner leaves there. Resizing repeats the same placement with a new number a
 * row.
 */
#include "albumtilerows.h"

#include "albumlogic.h"
#include "albumtiles.h"

#include <QScrollArea>
#include <QVBoxLayout>

void TAlbumTileRows::SetUpTileBox(QScrollArea *Box)
{
    m_scroll = Box;
    m_scroll->setWidgetResizable(true);
    m_scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_box = new QWidget;
    m_rowsLayout = new QVBoxLayout(m_box);
    m_rowsLayout->setContentsMargins(0, 0, 0, 0);
    m_rowsLayout->setSpacing(0);
    m_rowsLayout->addStretch(1);
    m_scroll->setWidget(m_box);
    // A throwaway tile supplies the width, since a tile sets its own size when constructed.
    TXcMLFrame probe;
    TileWidth = probe.width();
}

TXcMLFrame *TAlbumTileRows::NextTile(const std::function<void(TXcMLFrame *)> &Init)
{
    const int n = ++TileCount;
    TXcMLFrame *tile;
    // A kept tile is used again without running Init. Neither path shows the tile, so one hidden
    // by EndTilePage stays hidden until the caller shows it.
    if (n <= m_tiles.size()) {
        tile = m_tiles[n - 1];
    } else {
        tile = new TXcMLFrame(m_box);
        tile->setObjectName(QStringLiteral("XcMLCom%1").arg(n));
        Init(tile);
        m_tiles << tile;
    }
    placeTile(tile, n, Album::TilesPerRow(m_scroll->width(), TileWidth));
    return tile;
}

void TAlbumTileRows::EndTilePage()
{
    for (int i = TileCount; i < m_tiles.size(); ++i)
        m_tiles[i]->hide();
    const int rows = TileCount ? Album::RowOfTile(TileCount, Album::TilesPerRow(m_scroll->width(), TileWidth)) : 0;
    while (m_rows.size() > rows) {
        TXcOneFrame *r = m_rows.takeLast();
        // Hidden spare tiles may still sit in this row. Deleting the row would delete them too and
        // leave dangling pointers in m_tiles, so they move to the box first.
        for (TXcMLFrame *t : std::as_const(m_tiles))
            if (t->parentWidget() == r)
                t->setParent(m_box);
        delete r;
    }
}

void TAlbumTileRows::placeTile(TXcMLFrame *Tile, int N, int PerRow)
{
    TXcOneFrame *row = tileRow(Album::RowOfTile(N, PerRow));
    if (Tile->parentWidget() != row) {
        // Qt hides a widget when its parent changes, so the earlier visibility is put back.
        const bool shown = !Tile->isHidden();
        Tile->setParent(row);
        Tile->setVisible(shown);
    }
    // With 3 a row and a width of 188, tile 5 goes to x = (4 % 3) * 188 = 188.
    Tile->move(((N - 1) % PerRow) * TileWidth, 2);
}

TXcOneFrame *TAlbumTileRows::tileRow(int Index)
{
    while (m_rows.size() < Index) {
        auto *r = new TXcOneFrame(int(m_rows.size()) + 1, m_box);
        r->setObjectName(QStringLiteral("XcOneCom%1").arg(m_rows.size() + 1));
        // The layout's last item is the stretch that pushes the rows to the top, so a new row goes
        // in just before it.
        m_rowsLayout->insertWidget(m_rowsLayout->count() - 1, r);
        m_rows << r;
    }
    return m_rows[Index - 1];
}

void TAlbumTileRows::RelayoutTiles()
{
    const int perRow = Album::TilesPerRow(m_scroll->width(), TileWidth);
    // Going backwards, the first step already creates all the rows this page needs.
    for (int n = TileCount; n >= 1; --n)
        placeTile(m_tiles[n - 1], n, perRow);
}

void TAlbumTileRows::TileBoxResized()
{
    if (TileWidth <= 0 || LastTileBoxWidth <= 0)
        return;
    const int w = m_scroll->width();
    // The stored width changes only with the number a row. From 600 to 650 both give 3 and nothing
    // moves; at 770 it is 752 / 188 = 4 and the tiles are placed again.
    if (Album::TilesPerRow(w, TileWidth) != Album::TilesPerRow(LastTileBoxWidth, TileWidth)) {
        LastTileBoxWidth = w;
        RelayoutTiles();
    }
}

void TAlbumTileRows::PlaceCommentBox(QWidget *CommentBox, const QPoint &ScreenPoint) const
{
    const QPoint p = m_scroll->mapFromGlobal(ScreenPoint);
    const int formWidth = m_scroll->window()->width();
    // Centred on the click, but at least 3 from the left and 22 from the window's right edge. In a
    // window 800 wide, a box of 300 clicked at 700 would start at 550 and end at 850, so it moves
    // to 478.
    int x = std::max(3, p.x() - CommentBox->width() / 2);
    if (x + CommentBox->width() > formWidth - 22)
        x = formWidth - CommentBox->width() - 22;
    int y = p.y() + 2;
    // If the box would run past the bottom, it flips above the click. With a height of 100, a
    // click at 380 and a scroll area of 400, y goes from 382 to 261.
    if (y + CommentBox->height() > m_scroll->height())
        y = y - CommentBox->height() - 21;
    CommentBox->move(x, y);
    CommentBox->raise();
}

QString PhotoUploadFilter()
{
    return QStringLiteral("All (*.png *.jpg *.jpeg *.bmp);;Portable Network Graphics (*.png);;JPEG Image File (*.jpg);;"
                          "JPEG Image File (*.jpeg);;Bitmaps (*.bmp)");
}
