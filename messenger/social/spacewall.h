#pragma once
// The photo wall of the personal and group spaces without a widget: up to 40 positions shown eight
// at a time, the add tile in edit mode, deleting with the later photos moving up, and the three
// lists of the SendKJPhotos post.
#include <QList>
#include <QString>
#include <QStringList>
#include <array>

class QUrl;

// One wall position.
class TPhotoStruc
{
public:
    QString MaxFile;  // local large picture (cached download or the cropper's file)
    QString MinFile;  // local small picture
    qint64 ID = 0;    // the SpacePhotos row of a stored photo
    quint8 State = 0; // 0 empty, 1 stored, 2 new (not yet uploaded)
    qint16 XH = 0;    // the position the stored photo had on the server; 0 for a new photo

    void Assign(const TPhotoStruc &Source) { *this = Source; }
    void Clear() { *this = TPhotoStruc(); }
    // The path, fetched first (GetOnePhoto "ZPQ") while it is empty and the photo stored; a failed
    // download leaves it empty, so it is tried again at the next use.
    QString GetMaxFile();
    QString GetMinFile();
};

// A wall row as the server sends it: (ID, XH).
struct TWallRow {
    qint64 ID = 0;
    int XH = 0;
};

class TSpaceWall
{
public:
    static constexpr int MaxPhotos = 40;
    static constexpr int TilesPerPage = 8;
    static constexpr int MaxPages = 5;

    // How the wall panel is laid out for the current count.
    struct TLayout {
        int PanelHeight = 0; // 0, 84 (one row), 173 (two rows), 201 (with the page bar)
        bool PageBarVisible = false;
        int PageButtons = 0; // buttons "1".."n" shown; 0 when one page is in use
    };
    enum class TTileKind { Empty, Photo, AddTile };
    struct TTile {
        TTileKind Kind = TTileKind::Empty;
        int Position = 0;        // wall position 1..40
        bool DeleteMark = false; // the "×" shows
    };

    TSpaceWall() = default;

    const TPhotoStruc &Slot(int Position) const { return Slots[Position]; }
    TPhotoStruc &Slot(int Position) { return Slots[Position]; }
    int PhotoCount() const { return Count; }
    int CurPage = 0;
    bool EditMode = false;
    QStringList DeletedXH;

    // Stores the count; the layout counts the add tile in edit mode.
    TLayout SetPhotoCount(int N);
    TLayout Layout() const;
    // Every position empty, count 0, nothing deleted or pending.
    void Clear();
    // Edit mode from a saved wall: nothing deleted yet.
    void StartEdit();
    // The server's rows in reply order: row k takes position k and keeps its XH (a gap in the
    // server's positions heals at the next save). At most 40 rows are placed.
    void LoadRows(const QList<TWallRow> &Rows);
    // The eight tiles of the current page.
    std::array<TTile, TilesPerPage> PageTiles() const;
    // The add tile's position: PhotoCount + 1 in edit mode with room, else 0.
    int AddTilePosition() const;
    // Position of tile Tag (1..8) on the current page.
    int TilePosition(int Tag) const { return CurPage * TilesPerPage + Tag; }
    // A cropped picture becomes the next position (State 2); false (nothing changed) outside edit
    // mode or on a full wall.
    bool AddCropped(const QString &MaxFile, const QString &MinFile);
    // Removes a filled position: a stored photo's XH goes to DeletedXH, the later ones move up.
    bool DeleteAt(int Position);

    // The lists of the post.
    QString DelXHText() const;
    QString ReXHText() const;
    QString AddXHText() const;
    bool HasChanges() const;
    // The new photos' positions with their files.
    struct TNewPhoto {
        int Position = 0;
        QString MaxFile, MinFile;
    };
    QList<TNewPhoto> NewPhotos() const;
    // The first file of a new photo that no longer exists; empty when all do.
    QString MissingFile() const;
    // After a successful post: new photos stored, every stored photo's XH its position, nothing
    // deleted.
    void MarkSaved();
    // True when the server's rows (ordered by XH) already are the result of the pending changes:
    // positions 1..n, the stored photos' IDs in place and unknown IDs where the new photos are.
    // The new photos then take their IDs and the wall is marked saved.
    bool AdoptIfSaved(const QList<TWallRow> &Rows);
    // A post went out and did not come back good: before the next one the wall is read.
    bool PostFailed = false;

private:
    std::array<TPhotoStruc, MaxPhotos + 1> Slots{}; // element 0 unused (the add-tile picture is the form's)
    int Count = 0;
    QList<qint64> DeletedIDs; // IDs behind DeletedXH, for AdoptIfSaved
};

// "SELECT TOP 40 ID,XH FROM SpacePhotos WHERE UID=%d AND FLX='%s' ORDER BY XH" (FLX "GRZPQ" or
// "QUNZPQ").
QString WallSql(qint64 UID, const QString &FLX);
// The wall's rows read through the web layer; false when the query failed.
bool ReadWallRows(qint64 UID, const QString &FLX, QList<TWallRow> &Rows);

// The SendKJPhotos post of the pending changes of UID's wall.
enum class TWallSave {
    Saved,       // posted ("11"), nothing to post, or an earlier post found applied
    MissingFile, // a new photo's file is gone: nothing posted, every change kept
    Failed       // not saved (or unknown): every change kept, the wall is read before the next post
};
// Fields UID, FLX, DELXH, ReXH, AddXH, then "maxFile<i>"/"minFile<i>" for each new photo.
TWallSave SaveWall(TSpaceWall &Wall, qint64 UID, const QString &FLX);

// The web-page link of a space: the trimmed text unless empty or the placeholder; without a scheme
// "http://" goes in front. Only http and https with a host open; anything else gives an empty URL.
QUrl SpaceWebPageUrl(const QString &Text, const QString &Placeholder);
