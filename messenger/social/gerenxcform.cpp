/*
 * Shows one user's photos page by page and lets the owner add more. OpenPersonalAlbum raises the
 * window already open for that user or makes one, and sets AID before showing it, because
 * showEvent starts the first count from AID. CountPhotos gets the number of photos and gives the
 * navigator LoadPage as its callback; LoadPage takes a page from PageAhead and fills tiles through
 * AddTile. Uploads and tile changes put a text into MyTimer1, and "DelPhoto" there leads back to a
 * fresh count.
 */
#include "gerenxcform.h"

#include "albumlogic.h"
#include "albumtiles.h"
#include "anypageframe.h"
#include "dialogs.h"
#include "editpicform.h"
#include "mytimer.h"
#include "myxml.h"
#include "pltextframe.h"
#include "thumbloader.h"
#include "tppanel.h"
#include "zknetconst.h"
#include "zkweb.h"

#include <QCloseEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScrollArea>
#include <QVBoxLayout>

TGeRenXCForm::TGeRenXCForm(QWidget *parent) : TMyForm(parent)
{
    setObjectName(QStringLiteral("GeRenXCForm"));
    setAttribute(Qt::WA_DeleteOnClose);
    SetCaption(QStringLiteral("相册"));
    SetMinTaskLX(1);
    resize(820, 600);
    auto *lay = new QVBoxLayout(this);
    lay->setContentsMargins(6, 34, 6, 6);
    auto *head = new QHBoxLayout;
    TPPanel1 = new TTPPanel(this);
    TPPanel1->SetWidth(60);
    head->addWidget(TPPanel1);
    auto *texts = new QVBoxLayout;
    LabelNC_HM = new QLabel(this);
    LabelNC_HM->setObjectName(QStringLiteral("LabelNC_HM"));
    LabelFTilte = new QLabel(this);
    LabelFTilte->setObjectName(QStringLiteral("LabelFTilte"));
    // Plain text, because name and signature come from the user: with QLabel's default detection,
    // text holding tags would be drawn as rich text.
    for (QLabel *l : {LabelNC_HM, LabelFTilte}) {
        l->setTextFormat(Qt::PlainText);
        texts->addWidget(l);
        RegisterLabel(l);
    }
    head->addLayout(texts, 1);
    lay->addLayout(head);

    auto *bar = new QHBoxLayout;
    bsSkinSpeedButton9 = new QPushButton(QStringLiteral("上传照片"), this);
    bsSkinSpeedButton9->setObjectName(QStringLiteral("bsSkinSpeedButton9"));
    TransPanel4 = new QPushButton(QStringLiteral("刷新"), this);
    TransPanel4->setObjectName(QStringLiteral("TransPanel4"));
    TransPanel4->setToolTip(QStringLiteral("圈子"));
    ThinkEditFindPhoto = new QLineEdit(this);
    ThinkEditFindPhoto->setObjectName(QStringLiteral("ThinkEditFindPhoto"));
    LabelXPNum = new QLabel(this);
    LabelXPNum->setObjectName(QStringLiteral("LabelXPNum"));
    bar->addWidget(bsSkinSpeedButton9);
    bar->addWidget(TransPanel4);
    bar->addWidget(ThinkEditFindPhoto, 1);
    bar->addWidget(LabelXPNum);
    lay->addLayout(bar);

    ScrollBox3 = new QScrollArea(this);
    ScrollBox3->setObjectName(QStringLiteral("ScrollBox3"));
    SetUpTileBox(ScrollBox3);
    ScrollBox3->installEventFilter(this);
    lay->addWidget(ScrollBox3, 1);

    auto *pager = new QHBoxLayout;
    AnyPageFrame1 = new TAnyPageFrame(this);
    AnyPageFrame1->setObjectName(QStringLiteral("AnyPageFrame1"));
    AnyPageFrame1->setFixedSize(AnyPageFrame1->size());
    pager->addStretch(1);
    pager->addWidget(AnyPageFrame1);
    pager->addStretch(1);
    lay->addLayout(pager);

    MyTimer1 = new TMyTimer(this);
    MyTimer1->MyOnTimer = [this](const QString &Text, QObject *) { MyTimer1MyOnTimer(Text); };
    CommentBox = new TCommentPhotoFrame(ScrollBox3);
    CommentBox->hide();
    // Asks for the thumbnails of a page that was read ahead. The window is passed as their owner,
    // and closeEvent cancels by the same pointer.
    PageAhead.OnReadAhead = [this](const TMyXML &Page) { PrefetchAlbumThumbs(this, Page); };
    connect(bsSkinSpeedButton9, &QPushButton::clicked, this, &TGeRenXCForm::bsSkinSpeedButton11Click);
    connect(TransPanel4, &QPushButton::clicked, this, &TGeRenXCForm::bsSkinSpeedButton12Click);
}

void TGeRenXCForm::showEvent(QShowEvent *e)
{
    TMyForm::showEvent(e);
    // A spontaneous show comes from the window system, for example when a minimised window is
    // restored; the album is not counted again for it.
    if (e->spontaneous())
        return;
    bsSkinSpeedButton12Click();
    bsSkinSpeedButton9->setEnabled(AID == LoginAccountNo);
    LastTileBoxWidth = ScrollBox3->width();
    SetCaption(AMC() + QStringLiteral("的相册"));
    LabelBT->setText(QStringLiteral("个人相册"));
}

void TGeRenXCForm::closeEvent(QCloseEvent *e)
{
    // The base class decides first: if it refuses the close, the album keeps its AID and the pages
    // read ahead.
    TMyForm::closeEvent(e);
    // Going away: the next opening makes a new window.
    if (e->isAccepted()) {
        AID = -1;
        PageAhead.Drop();
        AlbumThumbLoader().Cancel(this);
    }
}

void TGeRenXCForm::bsSkinSpeedButton12Click()
{
    ThinkEditFindPhoto->clear();
    CountPhotos();
    TransPanel4->setProperty("Tag", 1);
}

// Starts the album over at page 0. An answer that is empty or no number becomes 0 in toLongLong,
// and max lifts a negative one to 0.
void TGeRenXCForm::CountPhotos()
{
    // Counted again because the album may have changed: pages read before are not used.
    PageAhead.Drop();
    // The count as the service gives it; no cut to 16 bits.
    PhotoCount = std::max<qint64>(0, QueryValue(Album::PersonalCountSql(AID)).trimmed().toLongLong());
    PageCount = Album::PageCountOf(PhotoCount);
    LabelXPNum->setText(Album::CountText(PhotoCount));
    AnyPageFrame1->SpeedPhotoEvent = [this](qint64 Page) { LoadPage(Page); };
    AnyPageFrame1->SetPageCount(PageCount);
    AnyPageFrame1->CanRunReadEvent = true;
    AnyPageFrame1->SetNowPage(0);
}

// Runs one load at a time. A page asked for meanwhile is parked in m_pendingPage, where a later
// request replaces an earlier one: if 3 and then 5 are asked for while 2 loads, 2 is finished, 5
// follows and 3 is skipped.
void TGeRenXCForm::LoadPage(qint64 Page)
{
    if (m_loading) {
        m_pendingPage = Page;
        return;
    }
    m_loading = true;
    if (CommentBox->isVisible())
        CommentBox->hide();
    TileCount = 0;
    const QString sql = Album::PersonalPageSql(AID, Page);
    // The shared pointer keeps this page alive while the tiles are filled, even if PageAhead lets
    // go of it meanwhile. Null adds no tiles, but the steps after the loop still run, so m_loading
    // is cleared.
    const std::shared_ptr<const TMyXML> read = PageAhead.Read(sql);
    const bool own = AID == LoginAccountNo;
    if (read) {
        const TMyXML &doc = *read;
        for (int i = 0; i < doc.RecordCount() && i < Album::PhotosPerPage; ++i)
            AddTile(doc.GetStr(i, QStringLiteral("UID"), {}).toLongLong(), own,
                    doc.GetStr(i, QStringLiteral("MKRQ"), {}), doc.GetStr(i, QStringLiteral("ACap"), {}),
                    doc.GetStr(i, QStringLiteral("NC"), {}), doc.GetStr(i, QStringLiteral("IsHide"), {}).toInt() != 0,
                    doc.GetStr(i, QStringLiteral("ID"), {}).toLongLong());
    }
    EndTilePage();
    // The page shown is kept for going back; its neighbours are read ahead.
    QStringList next{sql};
    // Pages count from 0. With PageCount 3, page 0 asks for page 1, page 1 for 2 and 0, and page 2
    // for page 1.
    if (Page + 1 < PageCount)
        next << Album::PersonalPageSql(AID, Page + 1);
    if (Page > 0)
        next << Album::PersonalPageSql(AID, Page - 1);
    PageAhead.Keep(next);
    // Cleared before the parked page is loaded, or that call would just park itself again. The
    // exchange below empties the slot first, so the same page is not loaded over and over.
    m_loading = false;
    if (m_pendingPage >= 0) {
        const qint64 next = std::exchange(m_pendingPage, -1);
        LoadPage(next);
    }
}

TXcMLFrame *TGeRenXCForm::AddTile(qint64 UID, bool Own, const QString &UploadTime, const QString &Caption,
                                  const QString &Name, bool IsHide, qint64 PhotoID)
{
    // The callbacks hold the window alone and get the tile as an argument, so they stay right when
    // the tile is given another photo.
    TXcMLFrame *tile = NextTile([this](TXcMLFrame *t) {
        t->OnComment = [this](TXcMLFrame *x, const QPoint &p) { TileComment(x, p); };
        t->OnChanged = [this](TXcMLFrame *x, const QString &What) { TileChanged(x, What); };
    });
    tile->GroupMode = false;
    tile->SetPhoto(AID, UID, UploadTime, Caption, Name, Own, PhotoID);
    tile->SetHidden(IsHide);
    tile->show();
    return tile;
}

bool TGeRenXCForm::eventFilter(QObject *o, QEvent *e)
{
    if (o == ScrollBox3 && e->type() == QEvent::Resize)
        TileBoxResized();
    return TMyForm::eventFilter(o, e);
}

void TGeRenXCForm::TileComment(TXcMLFrame *Tile, const QPoint &ScreenPoint)
{
    PlaceCommentBox(CommentBox, ScreenPoint);
    CommentBox->OpenFor(Tile->PhotoID);
}

// Whatever changed, the pages read before are dropped at once. Whether the tiles are loaded again
// depends on the text, which MyTimer1MyOnTimer checks.
void TGeRenXCForm::TileChanged(TXcMLFrame *, const QString &What)
{
    PageAhead.Drop();
    // The reload runs from the timer, never inside the click of the tile it refills.
    MyTimer1->AddItem(What);
}

void TGeRenXCForm::MyTimer1MyOnTimer(const QString &Text)
{
    if (Text == QLatin1String("DelPhoto"))
        bsSkinSpeedButton12Click();
}

void TGeRenXCForm::bsSkinSpeedButton11Click()
{
    const QStringList files = Dialogs::openFileNames(QStringLiteral("打开"), QString(), PhotoUploadFilter(), this);
    for (const QString &file : files)
        UploadPicture(file);
}

// Queues the file with the edit window. Its callback sends "DelPhoto", the one text on which the
// timer handler counts and loads again, so an added photo takes the same path as a deleted one.
void TGeRenXCForm::UploadPicture(const QString &File)
{
    EditPicForm()->Enqueue(File, QStringLiteral("GRPhoto"), AID, this,
                           [this](TEditPicForm *) { MyTimer1->AddItem(QStringLiteral("DelPhoto")); });
}

TGeRenXCForm *OpenPersonalAlbum(qint64 Uid, const QString &Name, const QString &Signature, const QImage &Head)
{
    // A window found here is shown as it is: the name, signature and head passed in are not
    // applied to it.
    if (auto *f = qobject_cast<TGeRenXCForm *>(FindFormOf(QStringLiteral("TGeRenXCForm"), Uid, 0))) {
        if (f->isMinimized())
            f->showNormal();
        f->show();
        f->raise();
        return f;
    }
    auto *f = new TGeRenXCForm;
    f->AID = Uid;
    f->SetAMC(Name);
    f->TPPanel1->SetIconBmp(Head);
    f->LabelNC_HM->setText(QStringLiteral("%1(%2)").arg(Name).arg(Uid));
    f->LabelFTilte->setText(Signature);
    if (!Head.isNull())
        f->setWindowIcon(QIcon(QPixmap::fromImage(Head.scaled(16, 16, Qt::KeepAspectRatio, Qt::SmoothTransformation))));
    f->show();
    return f;
}
