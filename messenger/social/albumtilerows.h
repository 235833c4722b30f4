#pragma once
// The photo tiles of an album page in rows that follow the box's width. Tiles and rows are kept
// from page to page, so a page change only refills them. Shared by the personal album window and
// the group window's album page.
#include <QList>

#include <functional>

class QPoint;
class QScrollArea;
class QVBoxLayout;
class QWidget;
class TXcMLFrame;
class TXcOneFrame;

class TAlbumTileRows
{
public:
    int TileCount = 0;
    int TileWidth = 0;

    // The tiles of the page shown, in order; the rows in order.
    QList<TXcMLFrame *> Tiles() const { return m_tiles.mid(0, TileCount); }
    QList<TXcOneFrame *> Rows() const { return m_rows; }

protected:
    // Puts the box of rows into Box and measures a tile.
    void SetUpTileBox(QScrollArea *Box);
    // The next tile of the page, placed in its row; Init runs once on a new tile.
    TXcMLFrame *NextTile(const std::function<void(TXcMLFrame *)> &Init);
    // After a page: tiles it did not need hide, rows it did not need go.
    void EndTilePage();
    // On the box's resize: the tiles move only when the number a row changes.
    void TileBoxResized();
    void RelayoutTiles();
    // Moves a tile's comment box under the click, kept inside the window.
    void PlaceCommentBox(QWidget *CommentBox, const QPoint &ScreenPoint) const;

    int LastTileBoxWidth = 0;

private:
    void placeTile(TXcMLFrame *Tile, int N, int PerRow);
    TXcOneFrame *tileRow(int Index);
    QScrollArea *m_scroll = nullptr;
    QWidget *m_box = nullptr;
    QVBoxLayout *m_rowsLayout = nullptr;
    QList<TXcOneFrame *> m_rows;
    QList<TXcMLFrame *> m_tiles; // kept across pages; the first TileCount show
};

// The file chooser's filter for pictures to upload.
QString PhotoUploadFilter();
