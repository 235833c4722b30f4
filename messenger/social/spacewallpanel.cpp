/*
 * Shows one page of a TSpaceWall as a grid of eight tiles and turns clicks into changes of it.
 * Mouse releases on a tile's labels pass through the event filter to TileClick or DeleteClick;
 * after a change applyLayout sets the panel's size and ShowPage refills the tiles. New pictures
 * take a longer path: the cropper calls back into AddCroppedPhoto, which hands their files to the
 * wall. OwnerID must be set before the wall is loaded or saved or a cropper opened. Picture files
 * collected on the way live until the destructor, so a save has to come before that.
 */
#include "spacewallpanel.h"

#include "dialogs.h"
#include "dttextframe.h"
#include "jiesquareform.h"

#include <QEvent>
#include <QFile>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPushButton>
#include <QVBoxLayout>

namespace {

constexpr int TileSize = 80;

// The strokes run from 20 to 60 and cross at (40, 40), which leaves 20 pixels free on each side of
// the tile.
QImage addTilePicture()
{
    QImage img(TileSize, TileSize, QImage::Format_ARGB32);
    img.fill(QColor(240, 240, 240));
    QPainter p(&img);
    p.setPen(QPen(QColor(160, 160, 160), 3));
    p.drawLine(TileSize / 2, 20, TileSize / 2, TileSize - 20);
    p.drawLine(20, TileSize / 2, TileSize - 20, TileSize / 2);
    return img;
}

} // namespace

TSpaceWallPanel::TSpaceWallPanel(const QString &FLX, QWidget *parent) : QWidget(parent), m_flx(FLX)
{
    AddTileBmp = addTilePicture();
    auto *lay = new QVBoxLayout(this);
    lay->setContentsMargins(0, 0, 0, 0);
    auto *grid = new QGridLayout;
    for (int i = 0; i < TSpaceWall::TilesPerPage; ++i) {
        auto *tile = new QWidget(this);
        tile->setFixedSize(TileSize, TileSize);
        ImageH[i] = new QLabel(tile);
        ImageH[i]->setGeometry(0, 0, TileSize, TileSize);
        ImageH[i]->setScaledContents(true);
        // Tags count from 1 because TilePosition adds them to the page offset: tag 3 on page index
        // 1 is position 8 + 3 = 11.
        ImageH[i]->setProperty("Tag", i + 1);
        ImageH[i]->installEventFilter(this);
        // Created after the picture label in the same parent, so it lies on top and receives the
        // clicks in its corner.
        LabelH[i] = new QLabel(QStringLiteral("×"), tile);
        LabelH[i]->setToolTip(QStringLiteral("删除"));
        LabelH[i]->setGeometry(TileSize - 16, 0, 16, 16);
        LabelH[i]->setAlignment(Qt::AlignCenter);
        LabelH[i]->setCursor(Qt::PointingHandCursor);
        LabelH[i]->setProperty("Tag", i + 1);
        LabelH[i]->installEventFilter(this);
        LabelH[i]->hide();
        // Four tiles to a row: i = 5 goes to row 1, column 1.
        grid->addWidget(tile, i / 4, i % 4);
    }
    lay->addLayout(grid);
    PanelPage = new QWidget(this);
    auto *bar = new QHBoxLayout(PanelPage);
    bar->setContentsMargins(0, 0, 0, 0);
    bar->addStretch(1);
    for (int i = 0; i < TSpaceWall::MaxPages; ++i) {
        SpeedPhoto[i] = new QPushButton(QString::number(i + 1), PanelPage);
        SpeedPhoto[i]->setFlat(true);
        SpeedPhoto[i]->setFixedWidth(24);
        SpeedPhoto[i]->hide();
        bar->addWidget(SpeedPhoto[i]);
        // The page index is captured by value and counts from 0, so the button "3" calls
        // SetPage(2).
        connect(SpeedPhoto[i], &QPushButton::clicked, this, [this, i] { SetPage(i); });
    }
    PanelPage->hide();
    lay->addWidget(PanelPage);
    applyLayout();
}

TSpaceWallPanel::~TSpaceWallPanel()
{
    // The cropper goes first, so that no crop is delivered while the files are being removed.
    CloseCropper();
    for (const QString &f : std::as_const(m_ownFiles))
        QFile::remove(f);
}

// Returns the path unchanged so that it can wrap a getter. The set takes a path once however often
// its tile is redrawn, and the empty path of a failed download is left out.
QString TSpaceWallPanel::keepFile(const QString &File)
{
    if (!File.isEmpty())
        m_ownFiles.insert(File);
    return File;
}

// Callers keep the result in a local for as long as they need the window. Without a Hold callback
// it is null and guards nothing.
std::shared_ptr<void> TSpaceWallPanel::hold()
{
    return Hold ? Hold() : nullptr;
}

// The callback is cleared before close(), so nothing that closing sets off can reach the wall. The
// pointer itself stays set until the form is freed, which is why OpenCropper also looks at its
// visibility.
void TSpaceWallPanel::CloseCropper()
{
    if (Cropper) {
        Cropper->OnCropped = nullptr;
        Cropper->close();
    }
}

// Has to run after each change of the photo count or of EditMode, since both enter the layout.
void TSpaceWallPanel::applyLayout()
{
    const TSpaceWall::TLayout l = Wall.Layout();
    setFixedHeight(l.PanelHeight);
    PanelPage->setVisible(l.PageBarVisible);
    for (int i = 0; i < TSpaceWall::MaxPages; ++i)
        SpeedPhoto[i]->setVisible(i < l.PageButtons);
}

// Sets the rows and the panel's size but leaves the tiles as they are; SetPage or ShowPage has to
// follow to show the new photos.
void TSpaceWallPanel::LoadWall()
{
    QList<TWallRow> rows;
    const auto busy = hold();
    if (ReadWallRows(OwnerID, m_flx, rows))
        Wall.LoadRows(rows);
    else
        Wall.Clear();
    applyLayout();
}

void TSpaceWallPanel::SetPage(int Page)
{
    // Out-of-range pages are clamped: -1 becomes 0 and 7 becomes 4.
    Wall.CurPage = qBound(0, Page, TSpaceWall::MaxPages - 1);
    for (int i = 0; i < TSpaceWall::MaxPages; ++i) {
        QFont f = SpeedPhoto[i]->font();
        f.setBold(i == Wall.CurPage);
        SpeedPhoto[i]->setFont(f);
        SpeedPhoto[i]->setStyleSheet(i == Wall.CurPage ? QStringLiteral("color:blue") : QStringLiteral("color:gray"));
    }
    ShowPage();
}

void TSpaceWallPanel::ShowPage()
{
    // The tiles are a copy taken before the downloads start, and the hold lasts until the last
    // tile is filled.
    const auto tiles = Wall.PageTiles();
    const auto busy = hold();
    for (int i = 0; i < TSpaceWall::TilesPerPage; ++i) {
        const TSpaceWall::TTile &t = tiles[i];
        QString &shown = m_tileFiles[i];
        LabelH[i]->setVisible(t.DeleteMark);
        if (t.Kind == TSpaceWall::TTileKind::Photo) {
            // A picture whose download failed shows an empty tile; it is fetched again next time.
            shown = keepFile(Wall.Slot(t.Position).GetMinFile());
            ImageH[i]->setPixmap(shown.isEmpty() ? QPixmap() : QPixmap(shown));
        } else if (t.Kind == TSpaceWall::TTileKind::AddTile) {
            // A marker for TileFile, not a path; it is never handed to keepFile.
            shown = QStringLiteral("+");
            ImageH[i]->setPixmap(QPixmap::fromImage(AddTileBmp));
        } else {
            shown.clear();
            ImageH[i]->clear();
        }
    }
}

// Only the flag changes here: additions and deletions still pending stay in the wall.
void TSpaceWallPanel::SetEditMode(bool E)
{
    Wall.EditMode = E;
    // A cropper left open would add to a wall that is no longer edited.
    if (!E)
        CloseCropper();
    applyLayout();
    ShowPage();
}

void TSpaceWallPanel::TileClick(int Tag)
{
    const int i = Wall.TilePosition(Tag);
    // Tested before the range check below, which would reject it: with 10 photos the add tile is
    // position 11, one past the count.
    if (Wall.EditMode && i == Wall.AddTilePosition()) {
        const QStringList files = Dialogs::openFileNames(
            QStringLiteral("打开"), QString(),
            QStringLiteral("All (*.png;*.jpg;*.jpeg;*.bmp)|*.png;*.jpg;*.jpeg;*.bmp|Portable Network Graphics "
                           "(*.png)|*.png|JPEG Image File (*.jpg)|*.jpg|JPEG Image File (*.jpeg)|*.jpeg|Bitmaps "
                           "(*.bmp)|*.bmp"),
            this);
        // The first file opens a cropper if none is visible; the others are then loaded into that
        // same one.
        for (const QString &f : files)
            OpenCropper(f);
        return;
    }
    if (i < 1 || i > Wall.PhotoCount())
        return;
    // Declared outside the block so that the hold ends with the download, before the picture is
    // loaded and shown.
    QString file;
    {
        const auto busy = hold();
        file = keepFile(Wall.Slot(i).GetMaxFile());
    }
    QImage img;
    if (file.isEmpty() || !img.load(file))
        return;
    TMaxDTPicForm *viewer = MaxDTPicForm();
    viewer->Bitmap = img;
    if (viewer->isVisible()) {
        viewer->ShowPicture();
        if (viewer->isMinimized())
            viewer->showNormal();
        viewer->raise();
    } else {
        viewer->show();
    }
}

void TSpaceWallPanel::DeleteClick(int Tag)
{
    // The marks show in edit mode only.
    if (!Wall.EditMode || !Wall.DeleteAt(Wall.TilePosition(Tag)))
        return;
    // The whole page is redrawn, not just the one tile, because the later photos move up and the
    // shorter wall may need fewer rows or page buttons.
    applyLayout();
    ShowPage();
}

void TSpaceWallPanel::OpenCropper(const QString &File)
{
    // A cropper that closed (and waits to be freed) is not reused.
    if (!Cropper || !Cropper->isVisible()) {
        // The form has no parent and can outlive the panel, so it is watched through a QPointer,
        // and the callback below checks its own QPointer to the panel before using it. With the
        // panel gone, the callback removes the two files itself, as no one else would.
        Cropper = new TJIESquareForm;
        Cropper->AID = OwnerID;
        const QPointer<TSpaceWallPanel> self(this);
        Cropper->OnCropped = [self](TJIESquareForm *c) {
            if (self) {
                self->AddCroppedPhoto(c);
            } else {
                QFile::remove(c->BigFile);
                QFile::remove(c->SmallFile);
            }
        };
        Cropper->show();
    }
    Cropper->LoadPicture(File);
}

void TSpaceWallPanel::AddCroppedPhoto(TJIESquareForm *C)
{
    if (!C)
        return;
    // Outside edit mode or on a full wall the crop has no place: its files go.
    if (!Wall.AddCropped(C->BigFile, C->SmallFile)) {
        QFile::remove(C->BigFile);
        QFile::remove(C->SmallFile);
        return;
    }
    // Registered only once the wall has accepted them: from here the files must stay on disk for
    // the post and are removed with the panel.
    keepFile(C->BigFile);
    keepFile(C->SmallFile);
    applyLayout();
    ShowPage();
}

bool TSpaceWallPanel::FilesPresent()
{
    if (Wall.MissingFile().isEmpty())
        return true;
    Dialogs::messageBox(QStringLiteral("图片临时文件被第三方程序清除,无法提交,请关闭后重做!"), QStringLiteral("消息"),
                        Dialogs::Ok | Dialogs::IconError, this);
    return false;
}

// A file that disappears between the check and the post also ends in false, but without the
// message, just like a failed post.
bool TSpaceWallPanel::Save()
{
    if (!FilesPresent())
        return false;
    return SaveWall(Wall, OwnerID, m_flx) == TWallSave::Saved;
}

// Watches the picture and delete labels, told apart by pointer. The event is not consumed but
// passed on to the base class.
bool TSpaceWallPanel::eventFilter(QObject *o, QEvent *e)
{
    if (e->type() == QEvent::MouseButtonRelease) {
        const int tag = o->property("Tag").toInt();
        for (int i = 0; i < TSpaceWall::TilesPerPage; ++i) {
            if (o == ImageH[i])
                TileClick(tag);
            else if (o == LabelH[i])
                DeleteClick(tag);
        }
    }
    return QWidget::eventFilter(o, e);
}
