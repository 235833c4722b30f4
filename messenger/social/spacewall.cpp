/*
 * Holds a wall of numbered photos while it is shown and edited, and saves the edits in one post.
 * LoadRows fills the slots from server rows, AddCropped and DeleteAt change them, and the XH texts
 * describe the difference from which SaveWall builds its request. Slots count from 1 and stay
 * packed: 1 to Count are filled, and the first with State 0 ends the wall. State 1 is a photo the
 * server has, State 2 a new one known only by its local files. After a failed post, SaveWall first
 * compares the wall with the server's rows before it sends again.
 */
#include "spacewall.h"

#include "httpcomm.h"
#include "photoroutines.h"
#include "zkweb.h"

#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QSet>
#include <QUrl>

// Downloads on first use and keeps the path; while the path is empty, a later call tries again.
// Only State 1 is fetched, as a new photo brings its files with it.
QString TPhotoStruc::GetMaxFile()
{
    if (MaxFile.isEmpty() && State == 1)
        MaxFile = DownloadPhotoFile(QStringLiteral("ZPQ"), QStringLiteral("Max"), ID);
    return MaxFile;
}

QString TPhotoStruc::GetMinFile()
{
    if (MinFile.isEmpty() && State == 1)
        MinFile = DownloadPhotoFile(QStringLiteral("ZPQ"), QStringLiteral("Min"), ID);
    return MinFile;
}

TSpaceWall::TLayout TSpaceWall::SetPhotoCount(int N)
{
    Count = qBound(0, N, MaxPhotos);
    return Layout();
}

TSpaceWall::TLayout TSpaceWall::Layout() const
{
    TLayout l;
    // The add tile takes a place of its own in edit mode: four photos need a height of 84 when
    // viewed, but count as five and need 173 when edited.
    const int k = Count + (EditMode ? 1 : 0);
    if (k == 0)
        l.PanelHeight = 0;
    else if (k <= 4)
        l.PanelHeight = 84;
    else if (k <= 8)
        l.PanelHeight = 173;
    else
        l.PanelHeight = 201;
    l.PageBarVisible = k > 8;
    // Rounded up and capped at MaxPages; a single page gets no buttons.
    const int pages = qMin((k + TilesPerPage - 1) / TilesPerPage, MaxPages);
    l.PageButtons = pages >= 2 ? pages : 0;
    return l;
}

// EditMode is left as it is, so a reload during editing stays in edit mode.
void TSpaceWall::Clear()
{
    for (auto &s : Slots)
        s.Clear();
    Count = 0;
    DeletedXH.clear();
    DeletedIDs.clear();
    PostFailed = false;
}

void TSpaceWall::StartEdit()
{
    EditMode = true;
    DeletedXH.clear();
    DeletedIDs.clear();
    PostFailed = false;
}

void TSpaceWall::LoadRows(const QList<TWallRow> &Rows)
{
    Clear();
    const int n = qMin<int>(Rows.size(), MaxPhotos);
    for (int k = 1; k <= n; ++k) {
        TPhotoStruc &s = Slots[k];
        s.State = 1;
        s.ID = Rows[k - 1].ID;
        // XH is limited to the 16-bit range before the cast, so 40000 becomes 32767 instead of
        // wrapping to a negative number.
        s.XH = qint16(qBound(-32768, Rows[k - 1].XH, 32767));
    }
    Count = n;
}

std::array<TSpaceWall::TTile, TSpaceWall::TilesPerPage> TSpaceWall::PageTiles() const
{
    std::array<TTile, TilesPerPage> tiles{};
    for (int t = 1; t <= TilesPerPage; ++t) {
        TTile &tile = tiles[t - 1];
        tile.Position = TilePosition(t);
        // The last page may reach past the final slot; such tiles keep their default kind, and
        // Slots is not read out of range.
        if (tile.Position > MaxPhotos)
            continue;
        if (Slots[tile.Position].State != 0) {
            tile.Kind = TTileKind::Photo;
            tile.DeleteMark = EditMode;
        } else if (tile.Position == AddTilePosition()) {
            tile.Kind = TTileKind::AddTile;
        }
    }
    return tiles;
}

// Positions start at 1, so 0 matches no tile and means there is no add tile: outside edit mode or
// on a full wall.
int TSpaceWall::AddTilePosition() const
{
    return EditMode && Count < MaxPhotos ? Count + 1 : 0;
}

bool TSpaceWall::AddCropped(const QString &MaxFile, const QString &MinFile)
{
    if (!EditMode || Count >= MaxPhotos)
        return false;
    // Because the slots are packed, Count + 1 is the first free one, the same place where the add
    // tile is shown.
    TPhotoStruc &s = Slots[Count + 1];
    s.Clear();
    s.MaxFile = MaxFile;
    s.MinFile = MinFile;
    s.State = 2;
    ++Count;
    return true;
}

bool TSpaceWall::DeleteAt(int Position)
{
    if (Position < 1 || Position > Count)
        return false;
    const TPhotoStruc &gone = Slots[Position];
    // Only a photo the server has needs to be reported as deleted; a new one just disappears. This
    // is read before the shift below, because gone refers to the slot itself and would then show
    // the next photo.
    if (gone.State == 1) {
        DeletedXH << QString::number(gone.XH);
        DeletedIDs << gone.ID;
    }
    // Closes the gap: with four photos, deleting position 2 moves 3 to 2 and 4 to 3. The last slot
    // has no successor and is cleared separately.
    for (int i = Position; i < MaxPhotos; ++i)
        Slots[i].Assign(Slots[i + 1]);
    Slots[MaxPhotos].Clear();
    --Count;
    return true;
}

QString TSpaceWall::DelXHText() const
{
    return DeletedXH.join(QLatin1Char(','));
}

// Lists old and new number of the server photos that moved. With XH 1, 2 and 3 loaded and position
// 2 deleted, the result is "3-2", while DelXHText gives "2"; a photo added then makes AddXHText
// "3".
QString TSpaceWall::ReXHText() const
{
    QStringList moves;
    for (int i = 1; i <= MaxPhotos && Slots[i].State != 0; ++i)
        if (Slots[i].State == 1 && Slots[i].XH != i)
            moves << QStringLiteral("%1-%2").arg(Slots[i].XH).arg(i);
    return moves.join(QLatin1Char(','));
}

QString TSpaceWall::AddXHText() const
{
    QStringList adds;
    for (const TNewPhoto &p : NewPhotos())
        adds << QString::number(p.Position);
    return adds.join(QLatin1Char(','));
}

bool TSpaceWall::HasChanges() const
{
    return !DelXHText().isEmpty() || !ReXHText().isEmpty() || !AddXHText().isEmpty();
}

QList<TSpaceWall::TNewPhoto> TSpaceWall::NewPhotos() const
{
    QList<TNewPhoto> r;
    for (int i = 1; i <= MaxPhotos && Slots[i].State != 0; ++i)
        if (Slots[i].State == 2)
            r << TNewPhoto{i, Slots[i].MaxFile, Slots[i].MinFile};
    return r;
}

// Returns the first path that is no existing file, or "?" for a photo without a path; empty means
// that all files are there.
QString TSpaceWall::MissingFile() const
{
    for (const TNewPhoto &p : NewPhotos())
        for (const QString &f : {p.MaxFile, p.MinFile})
            if (f.isEmpty() || !QFileInfo(f).isFile())
                return f.isEmpty() ? QStringLiteral("?") : f;
    return QString();
}

// Makes the current order the new starting point: each XH equals its position, so the three XH
// texts come out empty. IDs are not changed here; AdoptIfSaved fills them in before calling this.
void TSpaceWall::MarkSaved()
{
    for (int i = 1; i <= MaxPhotos; ++i) {
        TPhotoStruc &s = Slots[i];
        if (s.State == 0)
            continue;
        s.State = 1;
        s.XH = qint16(i);
    }
    DeletedXH.clear();
    DeletedIDs.clear();
}

// Decides whether the server's rows already show the edited wall. Numbers must run 1, 2, 3 and so
// on, known photos must sit at their positions, and a new photo's place must hold an unknown id.
// Say ids 11 and 12 were loaded, 12 was deleted and a photo added: unchanged rows still match in
// count and numbering, but the second holds 12, which is known as deleted, so the answer is false.
bool TSpaceWall::AdoptIfSaved(const QList<TWallRow> &Rows)
{
    if (Rows.size() != Count)
        return false;
    QSet<qint64> known(DeletedIDs.cbegin(), DeletedIDs.cend());
    for (int i = 1; i <= Count; ++i)
        if (Slots[i].State == 1 && Slots[i].ID != 0)
            known.insert(Slots[i].ID);
    for (int i = 1; i <= Count; ++i) {
        const TWallRow &row = Rows[i - 1];
        if (row.XH != i)
            return false;
        const TPhotoStruc &s = Slots[i];
        if (s.State == 1 && s.ID != 0 ? row.ID != s.ID : known.contains(row.ID))
            return false;
    }
    // Slots are changed only after all rows have passed, so a false result leaves the wall
    // untouched.
    for (int i = 1; i <= Count; ++i)
        Slots[i].ID = Rows[i - 1].ID;
    MarkSaved();
    return true;
}

// The order by XH matters: AdoptIfSaved compares row and slot by their place in the list.
QString WallSql(qint64 UID, const QString &FLX)
{
    return QStringLiteral("SELECT TOP 40 ID,XH FROM SpacePhotos WHERE UID=%1 AND FLX='%2' ORDER BY XH")
        .arg(UID)
        .arg(FLX);
}

// Rows is emptied in either case, so the result has to be checked: false is a failed query, true
// with no rows an empty wall.
bool ReadWallRows(qint64 UID, const QString &FLX, QList<TWallRow> &Rows)
{
    Rows.clear();
    TMyXML doc;
    if (!SeleSQLToDoc(doc, WallSql(UID, FLX)))
        return false;
    for (int i = 0; i < doc.RecordCount(); ++i)
        Rows << TWallRow{doc.GetStr(i, QStringLiteral("ID"), QString()).toLongLong(),
                         doc.GetInt(i, QStringLiteral("XH"), 0)};
    return true;
}

namespace {
// Adds the part only after the file could be opened, so a failure leaves Parts unchanged.
bool readFilePart(QList<TFormPart> &Parts, const QString &Name, const QString &File)
{
    QFile f(File);
    if (!f.open(QIODevice::ReadOnly))
        return false;
    TFormPart p;
    p.Name = Name.toLatin1();
    p.Data = f.readAll();
    p.IsFile = true;
    p.FileName = QFileInfo(File).fileName().toUtf8();
    p.ContentType = "image/jpeg";
    Parts << p;
    return true;
}
} // namespace

// Nothing is sent for an unchanged wall or while a file is missing. Success clears the recorded
// changes; the other results keep them, so the user can save again.
TWallSave SaveWall(TSpaceWall &Wall, qint64 UID, const QString &FLX)
{
    if (!Wall.HasChanges())
        return TWallSave::Saved;
    if (!Wall.MissingFile().isEmpty())
        return TWallSave::MissingFile;
    if (Wall.PostFailed) {
        // The last reply may have been lost after the server applied the post: positional DELXH
        // sent again would delete other photos.
        QList<TWallRow> rows;
        // Without the server's rows it can't be told whether the last post took effect, so nothing
        // is sent. If they can be read but don't show the edit, the post below is repeated.
        if (!ReadWallRows(UID, FLX, rows))
            return TWallSave::Failed;
        if (Wall.AdoptIfSaved(rows)) {
            Wall.PostFailed = false;
            return TWallSave::Saved;
        }
    }
    QList<TFormPart> parts;
    const auto field = [&parts](const char *Name, const QString &Value) {
        parts << TFormPart{Name, Value.toUtf8(), false, {}, {}};
    };
    field("UID", QString::number(UID));
    field("FLX", FLX);
    field("DELXH", Wall.DelXHText());
    field("ReXH", Wall.ReXHText());
    field("AddXH", Wall.AddXHText());
    // The files are read into memory before the request, so one that has vanished since the check
    // above still stops the save with nothing sent.
    for (const TSpaceWall::TNewPhoto &p : Wall.NewPhotos())
        if (!readFilePart(parts, QStringLiteral("maxFile%1").arg(p.Position), p.MaxFile) ||
            !readFilePart(parts, QStringLiteral("minFile%1").arg(p.Position), p.MinFile))
            return TWallSave::MissingFile;
    QByteArray contentType;
    const QByteArray body = MultipartBody(parts, contentType);
    THttpClient http;
    http.UseCookies = true;
    http.ContentType = contentType;
    const THttpResult r = http.Post(WebBase + QStringLiteral("ClentForm.aspx?LX=SendKJPhotos"), body);
    if (r.Ok && r.Body == "11") {
        Wall.MarkSaved();
        Wall.PostFailed = false;
        return TWallSave::Saved;
    }
    // Set on an outright refusal as well as on a lost reply; the next save then reads the rows
    // first.
    Wall.PostFailed = true;
    if (r.Ok)
        CheckWebSession();
    return TWallSave::Failed;
}

QUrl SpaceWebPageUrl(const QString &Text, const QString &Placeholder)
{
    const QString t = Text.trimmed();
    if (t.isEmpty() || t == Placeholder)
        return QUrl();
    static const QRegularExpression scheme(QStringLiteral("^[A-Za-z][A-Za-z0-9+.-]*:"));
    const QRegularExpressionMatch m = scheme.match(t);
    // "host:port/..." reads like a scheme; it is taken as a host when a digit follows.
    const bool hasScheme = m.hasMatch() && !(t.size() > m.capturedLength() && t.at(m.capturedLength()).isDigit());
    const QUrl url(hasScheme ? t : QStringLiteral("http://") + t, QUrl::StrictMode);
    const QString s = url.scheme().toLower();
    // Only http and https with a host pass, so file paths and script schemes yield the empty QUrl,
    // the same answer as for blank text or the untouched placeholder.
    if (!url.isValid() || (s != QLatin1String("http") && s != QLatin1String("https")) || url.host().isEmpty())
        return QUrl();
    return url;
}
