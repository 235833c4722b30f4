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
#include "zkconst.h"
#include "zknetconst.h"
#include "zkweb.h"

#include <QHBoxLayout>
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
      AnyPageFrame1(new TAnyPageFrame(this)), MyTimer1(new TMyTimer(this)), m_box(new QWidget),
      m_rowsLayout(new QVBoxLayout(m_box))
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
    ScrollBox3->setWidgetResizable(true);
    ScrollBox3->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_rowsLayout->setContentsMargins(0, 0, 0, 0);
    m_rowsLayout->setSpacing(0);
    m_rowsLayout->addStretch(1);
    ScrollBox3->setWidget(m_box);
    ScrollBox3->installEventFilter(this);
    lay->addWidget(ScrollBox3, 1);
    auto *pager = new QHBoxLayout;
    AnyPageFrame1->setFixedSize(AnyPageFrame1->size());
    pager->addStretch(1);
    pager->addWidget(AnyPageFrame1);
    pager->addStretch(1);
    lay->addLayout(pager);
    MyTimer1->MyOnTimer = [this](const QString &Text, QObject *) { MyTimer1MyOnTimer(Text); };
    CommentBox = new TCommentPhotoFrame(ScrollBox3);
    CommentBox->hide();
    {
        TXcMLFrame probe;
        TileWidth = probe.width();
    }
    connect(bsSkinSpeedButton12, &QPushButton::clicked, this, &TQunAlbumPage::bsSkinSpeedButton12Click);
    connect(bsSkinSpeedButton11, &QPushButton::clicked, this, &TQunAlbumPage::bsSkinSpeedButton11Click);
    connect(ThinkEditFindPhoto, &QLineEdit::textChanged, this, &TQunAlbumPage::Suggest);
    connect(ListSuggest, &QListWidget::itemClicked, this,
            [this](QListWidgetItem *item) { PickSuggestion(item->text()); });
}

void TQunAlbumPage::PageShown(bool TopTabClicked)
{
    if (LastPhotoBoxWidth == 0)
        LastPhotoBoxWidth = ScrollBox3->width();
    if (TopTabClicked && !Loaded)
        bsSkinSpeedButton12Click();
}

void TQunAlbumPage::bsSkinSpeedButton12Click()
{
    AlbumFilter.clear();
    {
        const QSignalBlocker block(ThinkEditFindPhoto);
        ThinkEditFindPhoto->clear();
    }
    ListSuggest->hide();
    RefreshPhotos();
    Loaded = true;
}

void TQunAlbumPage::RefreshPhotos()
{
    // The count as the service gives it (0 when it cannot be read), never cut to 16 bits.
    PhotoCount = std::max<qint64>(0, QueryValue(QunAlbum::CountSql(GroupId, AlbumFilter)).trimmed().toLongLong());
    PhotoPageCount = Album::PageCountOf(PhotoCount);
    LabelXPNum->setText(Album::CountText(PhotoCount));
    AnyPageFrame1->SpeedPhotoEvent = [this](qint64 Page) { LoadPhotoPage(Page); };
    AnyPageFrame1->SetPageCount(PhotoPageCount);
    AnyPageFrame1->CanRunReadEvent = true;
    // Page 0 loads once.
    AnyPageFrame1->SetNowPage(0);
}

void TQunAlbumPage::LoadPhotoPage(qint64 Page)
{
    if (CommentBox->isVisible())
        CommentBox->CloseBox();
    TileCount = 0;
    TMyXML doc;
    if (SeleSQLToDoc(doc, QunAlbum::PageSql(GroupId, Page, AlbumFilter)))
        for (int i = 0; i < doc.RecordCount() && i < Album::PhotosPerPage; ++i) {
            const qint64 uid = doc.GetStr(i, QStringLiteral("UID"), {}).toLongLong();
            AddPhotoTile(uid, CloudDisk::MayDeleteGroupFile(OwnRole, uid, LoginAccountNo),
                         doc.GetStr(i, QStringLiteral("MKRQ"), {}), doc.GetStr(i, QStringLiteral("ACap"), {}),
                         doc.GetStr(i, QStringLiteral("NC"), {}), doc.GetStr(i, QStringLiteral("ID"), {}).toLongLong());
        }
    // Tiles and rows this page does not need go.
    for (int i = TileCount; i < m_tiles.size(); ++i)
        m_tiles[i]->hide();
    const int rows = TileCount ? Album::RowOfTile(TileCount, Album::TilesPerRow(ScrollBox3->width(), TileWidth)) : 0;
    while (m_rows.size() > rows) {
        TXcOneFrame *r = m_rows.takeLast();
        for (TXcMLFrame *t : std::as_const(m_tiles))
            if (t->parentWidget() == r)
                t->setParent(m_box);
        delete r;
    }
}

TXcMLFrame *TQunAlbumPage::AddPhotoTile(qint64 UploaderID, bool CanDelete, const QString &UploadTime,
                                        const QString &Caption, const QString &UploaderName, qint64 PhotoID)
{
    const int n = ++TileCount;
    TXcMLFrame *tile;
    if (n <= m_tiles.size()) {
        tile = m_tiles[n - 1];
    } else {
        tile = new TXcMLFrame(m_box);
        tile->setObjectName(QStringLiteral("XcMLCom%1").arg(n));
        tile->OnComment = [this](TXcMLFrame *t, const QPoint &p) { ShowCommentBox(t, p); };
        tile->OnChanged = [this](TXcMLFrame *t, const QString &What) { TileChanged(t, What); };
        m_tiles << tile;
    }
    placeTile(tile, n, Album::TilesPerRow(ScrollBox3->width(), TileWidth));
    tile->SetPhoto(GroupId, UploaderID, UploadTime, Caption, UploaderName, CanDelete, PhotoID);
    tile->show();
    return tile;
}

void TQunAlbumPage::placeTile(TXcMLFrame *Tile, int N, int PerRow)
{
    TXcOneFrame *row = PhotoRow(Album::RowOfTile(N, PerRow));
    if (Tile->parentWidget() != row) {
        const bool shown = !Tile->isHidden();
        Tile->setParent(row);
        Tile->setVisible(shown);
    }
    Tile->move(((N - 1) % PerRow) * TileWidth, 2);
}

TXcOneFrame *TQunAlbumPage::PhotoRow(int Index)
{
    while (m_rows.size() < Index) {
        auto *r = new TXcOneFrame(int(m_rows.size()) + 1, m_box);
        r->setObjectName(QStringLiteral("XcOneCom%1").arg(m_rows.size() + 1));
        m_rowsLayout->insertWidget(m_rowsLayout->count() - 1, r);
        m_rows << r;
    }
    return m_rows[Index - 1];
}

void TQunAlbumPage::RelayoutPhotoTiles()
{
    const int perRow = Album::TilesPerRow(ScrollBox3->width(), TileWidth);
    for (int n = TileCount; n >= 1; --n)
        placeTile(m_tiles[n - 1], n, perRow);
}

bool TQunAlbumPage::eventFilter(QObject *o, QEvent *e)
{
    if (o == ScrollBox3 && e->type() == QEvent::Resize && TileWidth > 0 && LastPhotoBoxWidth > 0) {
        const int w = ScrollBox3->width();
        if (Album::TilesPerRow(w, TileWidth) != Album::TilesPerRow(LastPhotoBoxWidth, TileWidth)) {
            LastPhotoBoxWidth = w;
            RelayoutPhotoTiles();
        }
    }
    return QWidget::eventFilter(o, e);
}

void TQunAlbumPage::ShowCommentBox(TXcMLFrame *Tile, const QPoint &ScreenPoint)
{
    const QPoint p = ScrollBox3->mapFromGlobal(ScreenPoint);
    const int formWidth = window()->width();
    int x = std::max(3, p.x() - CommentBox->width() / 2);
    if (x + CommentBox->width() > formWidth - 22)
        x = formWidth - CommentBox->width() - 22;
    int y = p.y() + 2;
    if (y + CommentBox->height() > ScrollBox3->height())
        y = y - CommentBox->height() - 21;
    CommentBox->move(x, y);
    CommentBox->raise();
    CommentBox->OpenFor(Tile->PhotoID);
}

void TQunAlbumPage::bsSkinSpeedButton11Click()
{
    const QStringList files = Dialogs::openFileNames(
        QStringLiteral("打开"), QString(),
        QStringLiteral("All (*.png *.jpg *.jpeg *.bmp);;Portable Network Graphics (*.png);;JPEG Image File (*.jpg);;"
                       "JPEG Image File (*.jpeg);;Bitmaps (*.bmp)"),
        this);
    for (const QString &file : files)
        UploadPhoto(file);
}

void TQunAlbumPage::UploadPhoto(const QString &Path)
{
    // The upload window queues pictures and drops the result of a page that went away.
    EditPicForm()->Enqueue(Path, QStringLiteral("GXPhoto"), GroupId, this,
                           [this](TEditPicForm *) { MyTimer1->AddItem(QStringLiteral("DelPhoto")); });
}

void TQunAlbumPage::TileChanged(TXcMLFrame *, const QString &Text)
{
    // The reload runs from the timer, never inside the click of the tile it refills.
    MyTimer1->AddItem(Text);
}

void TQunAlbumPage::MyTimer1MyOnTimer(const QString &Text)
{
    if (Text == QLatin1String("DelPhoto"))
        bsSkinSpeedButton12Click();
}

void TQunAlbumPage::Suggest(const QString &Text)
{
    ListSuggest->clear();
    const QString text = Text.trimmed();
    if (!text.isEmpty()) {
        TMyXML doc;
        if (FastFindToDoc(doc, QStringLiteral("MSGPhotos"), QStringLiteral("ACap"),
                          QunAlbum::SuggestWhere(GroupId, text), QStringLiteral("MKRQ DESC")))
            for (int i = 0; i < doc.RecordCount() && i < CloudDisk::SuggestionLimit; ++i)
                ListSuggest->addItem(doc.GetStr(i, QStringLiteral("ACap"), {}));
    }
    ListSuggest->setVisible(ListSuggest->count() > 0);
}

void TQunAlbumPage::PickSuggestion(const QString &Text)
{
    AlbumFilter = Text.left(CloudDisk::KeyLimit);
    {
        const QSignalBlocker block(ThinkEditFindPhoto);
        ThinkEditFindPhoto->clear();
    }
    ListSuggest->hide();
    RefreshPhotos();
    Loaded = true;
}
