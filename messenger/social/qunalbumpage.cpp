/*
 * Shows a group's album photos page by page, with a name filter, uploads and comments. A refresh
 * counts the photos, sets up the pager and moves it to page 0, which calls LoadPhotoPage to fill
 * the tiles. Uploads and tile changes come back through MyTimer1 and end in the same refresh.
 * Loads read GroupId, OwnRole and AlbumFilter as they stand, so the group and role must be set
 * before the page is first shown.
 */
#include "qunalbumpage.h"

#include "albumlogic.h"
#include "albumtiles.h"
#include "anypageframe.h"
#include "clouddisk.h"
#include "dialogs.h"
#include "editpicform.h"
#include "mytimer.h"
#include "myxml.h"
#include "pltextframe.h"
#include "qunalbum.h"
#include "thumbloader.h"
#include "zkconst.h"
#include "zknetconst.h"
#include "zkweb.h"

#include <QHBoxLayout>
#include <QHideEvent>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QScrollArea>
#include <QSignalBlocker>
#include <QVBoxLayout>

TQunAlbumPage::TQunAlbumPage(QWidget *parent)
    : QWidget(parent), LabelXPNum(new QLabel(this)), ThinkEditFindPhoto(new QLineEdit(this)),
      ListSuggest(new QListWidget(this)), bsSkinSpeedButton12(new QPushButton(QStringLiteral("刷新"), this)),
      bsSkinSpeedButton11(new QPushButton(QStringLiteral("上传照片"), this)), ScrollBox3(new QScrollArea(this)),
      AnyPageFrame1(new TAnyPageFrame(this)), MyTimer1(new TMyTimer(this))
{
    LabelXPNum->setObjectName(QStringLiteral("LabelXPNum"));
    ThinkEditFindPhoto->setObjectName(QStringLiteral("ThinkEditFindPhoto"));
    bsSkinSpeedButton12->setObjectName(QStringLiteral("bsSkinSpeedButton12"));
    bsSkinSpeedButton11->setObjectName(QStringLiteral("bsSkinSpeedButton11"));
    ScrollBox3->setObjectName(QStringLiteral("ScrollBox3"));
    AnyPageFrame1->setObjectName(QStringLiteral("AnyPageFrame1"));
    ListSuggest->hide();
    auto *lay = new QVBoxLayout(this);
    auto *top = new QHBoxLayout;
    top->addWidget(LabelXPNum);
    top->addWidget(ThinkEditFindPhoto, 1);
    top->addWidget(bsSkinSpeedButton12);
    top->addWidget(bsSkinSpeedButton11);
    lay->addLayout(top);
    lay->addWidget(ListSuggest);
    SetUpTileBox(ScrollBox3);
    // The scroll box's own resizes reach the page only through eventFilter, which lays the tiles
    // out again.
    ScrollBox3->installEventFilter(this);
    lay->addWidget(ScrollBox3, 1);
    auto *pager = new QHBoxLayout;
    // The pager keeps its own size, so the two stretches centre it instead of the layout widening
    // it.
    AnyPageFrame1->setFixedSize(AnyPageFrame1->size());
    pager->addStretch(1);
    pager->addWidget(AnyPageFrame1);
    pager->addStretch(1);
    lay->addLayout(pager);
    MyTimer1->MyOnTimer = [this](const QString &Text, QObject *) { MyTimer1MyOnTimer(Text); };
    // A child of the scroll box, so it lies over the tiles and is moved to wherever the comment
    // was asked for.
    CommentBox = new TCommentPhotoFrame(ScrollBox3);
    PageAhead.OnReadAhead = [this](const TMyXML &Page) { PrefetchAlbumThumbs(this, Page); };
    CommentBox->hide();
    connect(bsSkinSpeedButton12, &QPushButton::clicked, this, &TQunAlbumPage::bsSkinSpeedButton12Click);
    connect(bsSkinSpeedButton11, &QPushButton::clicked, this, &TQunAlbumPage::bsSkinSpeedButton11Click);
    connect(ThinkEditFindPhoto, &QLineEdit::textChanged, this, &TQunAlbumPage::Suggest);
    connect(ListSuggest, &QListWidget::itemClicked, this,
            [this](QListWidgetItem *item) { PickSuggestion(item->text()); });
}

void TQunAlbumPage::PageShown(bool TopTabClicked)
{
    if (LastTileBoxWidth == 0)
        LastTileBoxWidth = ScrollBox3->width();
    // Loads on the first click of the tab only; later visits show what is there until a refresh or
    // a change.
    if (TopTabClicked && !Loaded)
        bsSkinSpeedButton12Click();
}

// Also drops the filter, so a refresh always returns to page 0 of all the group's photos.
void TQunAlbumPage::bsSkinSpeedButton12Click()
{
    AlbumFilter.clear();
    {
        // Without the block, clearing the field would run Suggest once more.
        const QSignalBlocker block(ThinkEditFindPhoto);
        ThinkEditFindPhoto->clear();
    }
    ListSuggest->hide();
    RefreshPhotos();
    Loaded = true;
}

void TQunAlbumPage::hideEvent(QHideEvent *e)
{
    QWidget::hideEvent(e);
    // Out of sight (another tab, the window closing): the reads ahead stop.
    PageAhead.Drop();
    AlbumThumbLoader().Cancel(this);
}

void TQunAlbumPage::RefreshPhotos()
{
    // Counted again because the album or its filter may have changed: pages read before are not used.
    PageAhead.Drop();
    // The count as the service gives it (0 when it cannot be read), never cut to 16 bits.
    PhotoCount = std::max<qint64>(0, QueryValue(QunAlbum::CountSql(GroupId, AlbumFilter)).trimmed().toLongLong());
    PhotoPageCount = Album::PageCountOf(PhotoCount);
    LabelXPNum->setText(Album::CountText(PhotoCount));
    // The handler must be in place before SetNowPage below, which is what brings page 0 to
    // LoadPhotoPage. The count comes first because the pager needs the number of pages.
    AnyPageFrame1->SpeedPhotoEvent = [this](qint64 Page) { LoadPhotoPage(Page); };
    AnyPageFrame1->SetPageCount(PhotoPageCount);
    AnyPageFrame1->CanRunReadEvent = true;
    // Page 0 loads once.
    AnyPageFrame1->SetNowPage(0);
}

// The SQL text is the key of the pages kept ahead, so another group, filter or page number never
// finds a wrong one.
void TQunAlbumPage::LoadPhotoPage(qint64 Page)
{
    // The box belongs to a photo of the page being left, and its tile is about to show another
    // one.
    if (CommentBox->isVisible())
        CommentBox->CloseBox();
    TileCount = 0;
    const QString sql = QunAlbum::PageSql(GroupId, Page, AlbumFilter);
    // Holding the shared pointer keeps doc valid through the loop, even if PageAhead lets go of
    // the page. When nothing could be read, no tile is added and EndTilePage still runs.
    if (const std::shared_ptr<const TMyXML> read = PageAhead.Read(sql)) {
        const TMyXML &doc = *read;
        for (int i = 0; i < doc.RecordCount() && i < Album::PhotosPerPage; ++i) {
            const qint64 uid = doc.GetStr(i, QStringLiteral("UID"), {}).toLongLong();
            AddPhotoTile(uid, CloudDisk::MayDeleteGroupFile(OwnRole, uid, LoginAccountNo),
                         doc.GetStr(i, QStringLiteral("MKRQ"), {}), doc.GetStr(i, QStringLiteral("ACap"), {}),
                         doc.GetStr(i, QStringLiteral("NC"), {}), doc.GetStr(i, QStringLiteral("ID"), {}).toLongLong());
        }
    }
    EndTilePage();
    // The page shown is kept for going back; its neighbours are read ahead.
    QStringList next{sql};
    // On page 1 of 3 the pages 1, 2 and 0 are kept, the next before the previous; on page 0 only 0
    // and 1.
    if (Page + 1 < PhotoPageCount)
        next << QunAlbum::PageSql(GroupId, Page + 1, AlbumFilter);
    if (Page > 0)
        next << QunAlbum::PageSql(GroupId, Page - 1, AlbumFilter);
    PageAhead.Keep(next);
}

TXcMLFrame *TQunAlbumPage::AddPhotoTile(qint64 UploaderID, bool CanDelete, const QString &UploadTime,
                                        const QString &Caption, const QString &UploaderName, qint64 PhotoID)
{
    TXcMLFrame *tile = NextTile([this](TXcMLFrame *t) {
        // The handlers get the tile as an argument and its PhotoID is read at the click, so they
        // stay right when a tile is filled with another photo.
        t->OnComment = [this](TXcMLFrame *x, const QPoint &p) { ShowCommentBox(x, p); };
        t->OnChanged = [this](TXcMLFrame *x, const QString &What) { TileChanged(x, What); };
    });
    tile->SetPhoto(GroupId, UploaderID, UploadTime, Caption, UploaderName, CanDelete, PhotoID);
    tile->show();
    return tile;
}

bool TQunAlbumPage::eventFilter(QObject *o, QEvent *e)
{
    if (o == ScrollBox3 && e->type() == QEvent::Resize)
        TileBoxResized();
    // The event is only watched, not consumed, so the scroll box still handles its own resize.
    return QWidget::eventFilter(o, e);
}

void TQunAlbumPage::ShowCommentBox(TXcMLFrame *Tile, const QPoint &ScreenPoint)
{
    PlaceCommentBox(CommentBox, ScreenPoint);
    CommentBox->OpenFor(Tile->PhotoID);
}

void TQunAlbumPage::bsSkinSpeedButton11Click()
{
    // A cancelled dialog gives an empty list, and nothing is uploaded.
    const QStringList files = Dialogs::openFileNames(QStringLiteral("打开"), QString(), PhotoUploadFilter(), this);
    for (const QString &file : files)
        UploadPhoto(file);
}

// A finished upload queues the same "DelPhoto" text as a deletion. The refresh it causes clears
// the filter and goes to page 0, where the newest photos stand.
void TQunAlbumPage::UploadPhoto(const QString &Path)
{
    // The upload window queues pictures and drops the result of a page that went away.
    EditPicForm()->Enqueue(Path, QStringLiteral("GXPhoto"), GroupId, this,
                           [this](TEditPicForm *) { MyTimer1->AddItem(QStringLiteral("DelPhoto")); });
}

void TQunAlbumPage::TileChanged(TXcMLFrame *, const QString &Text)
{
    // The pages kept ahead were read before the change and would show the old rows.
    PageAhead.Drop();
    // The reload runs from the timer, never inside the click of the tile it refills.
    MyTimer1->AddItem(Text);
}

// Other texts are ignored, so a tile change that reports something else causes no reload.
void TQunAlbumPage::MyTimer1MyOnTimer(const QString &Text)
{
    if (Text == QLatin1String("DelPhoto"))
        bsSkinSpeedButton12Click();
}

// Runs on each change of the field. Blank text or a failed search leaves the list empty and
// hidden.
void TQunAlbumPage::Suggest(const QString &Text)
{
    ListSuggest->clear();
    const QString text = Text.trimmed();
    if (!text.isEmpty()) {
        TMyXML doc;
        // The limit counts photos, not albums: if all the rows read belong to one album, a single
        // name is offered.
        if (FastFindToDoc(doc, QStringLiteral("MSGPhotos"), QStringLiteral("ACap"),
                          QunAlbum::SuggestWhere(GroupId, text), QStringLiteral("MKRQ DESC")))
            for (int i = 0; i < doc.RecordCount() && i < CloudDisk::SuggestionLimit; ++i) {
                // Every photo carries its album's name: each album is offered once.
                const QString album = doc.GetStr(i, QStringLiteral("ACap"), {});
                if (ListSuggest->findItems(album, Qt::MatchExactly).isEmpty())
                    ListSuggest->addItem(album);
            }
    }
    ListSuggest->setVisible(ListSuggest->count() > 0);
}

// Narrows the page to exactly the picked album, unlike the typed text, which matches any part of a
// name.
void TQunAlbumPage::PickSuggestion(const QString &Text)
{
    AlbumFilter = Text.left(CloudDisk::KeyLimit);
    {
        // Clearing with signals on would run Suggest, which empties the list and deletes the
        // clicked item while its click is still being handled.
        const QSignalBlocker block(ThinkEditFindPhoto);
        ThinkEditFindPhoto->clear();
    }
    ListSuggest->hide();
    RefreshPhotos();
    Loaded = true;
}
