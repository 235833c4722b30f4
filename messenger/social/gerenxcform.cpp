#include "gerenxcform.h"

#include "albumlogic.h"
#include "albumtiles.h"
#include "anypageframe.h"
#include "dialogs.h"
#include "editpicform.h"
#include "mytimer.h"
#include "myxml.h"
#include "pltextframe.h"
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
    ScrollBox3->setWidgetResizable(true);
    ScrollBox3->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_box = new QWidget;
    m_rowsLayout = new QVBoxLayout(m_box);
    m_rowsLayout->setContentsMargins(0, 0, 0, 0);
    m_rowsLayout->setSpacing(0);
    m_rowsLayout->addStretch(1);
    ScrollBox3->setWidget(m_box);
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
    {
        TXcMLFrame probe;
        TileWidth = probe.width();
    }
    connect(bsSkinSpeedButton9, &QPushButton::clicked, this, &TGeRenXCForm::bsSkinSpeedButton11Click);
    connect(TransPanel4, &QPushButton::clicked, this, &TGeRenXCForm::bsSkinSpeedButton12Click);
}

void TGeRenXCForm::showEvent(QShowEvent *e)
{
    TMyForm::showEvent(e);
    if (e->spontaneous())
        return;
    bsSkinSpeedButton12Click();
    bsSkinSpeedButton9->setEnabled(AID == LoginAccountNo);
    LastBoxWidth = ScrollBox3->width();
    SetCaption(AMC() + QStringLiteral("的相册"));
    LabelBT->setText(QStringLiteral("个人相册"));
}

void TGeRenXCForm::closeEvent(QCloseEvent *e)
{
    TMyForm::closeEvent(e);
    // Going away: the next opening makes a new window.
    if (e->isAccepted())
        AID = -1;
}

void TGeRenXCForm::bsSkinSpeedButton12Click()
{
    ThinkEditFindPhoto->clear();
    CountPhotos();
    TransPanel4->setProperty("Tag", 1);
}

void TGeRenXCForm::CountPhotos()
{
    // The count as the service gives it; no cut to 16 bits.
    PhotoCount = std::max<qint64>(0, QueryValue(Album::PersonalCountSql(AID)).trimmed().toLongLong());
    PageCount = Album::PageCountOf(PhotoCount);
    LabelXPNum->setText(Album::CountText(PhotoCount));
    AnyPageFrame1->SpeedPhotoEvent = [this](qint64 Page) { LoadPage(Page); };
    AnyPageFrame1->SetPageCount(PageCount);
    AnyPageFrame1->CanRunReadEvent = true;
    AnyPageFrame1->SetNowPage(0);
}

QList<TXcMLFrame *> TGeRenXCForm::Tiles() const
{
    return m_tiles.mid(0, TileCount);
}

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
    TMyXML doc;
    const bool ok = SeleSQLToDoc(doc, Album::PersonalPageSql(AID, Page));
    const bool own = AID == LoginAccountNo;
    for (int i = 0; ok && i < doc.RecordCount() && i < Album::PhotosPerPage; ++i)
        AddTile(doc.GetStr(i, QStringLiteral("UID"), {}).toLongLong(), own, doc.GetStr(i, QStringLiteral("MKRQ"), {}),
                doc.GetStr(i, QStringLiteral("ACap"), {}), doc.GetStr(i, QStringLiteral("NC"), {}),
                doc.GetStr(i, QStringLiteral("IsHide"), {}).toInt() != 0,
                doc.GetStr(i, QStringLiteral("ID"), {}).toLongLong());
    // Tiles and rows the page does not need go.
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
    m_loading = false;
    if (m_pendingPage >= 0) {
        const qint64 next = std::exchange(m_pendingPage, -1);
        LoadPage(next);
    }
}

TXcMLFrame *TGeRenXCForm::AddTile(qint64 UID, bool Own, const QString &UploadTime, const QString &Caption,
                                  const QString &Name, bool IsHide, qint64 PhotoID)
{
    const int n = ++TileCount;
    TXcMLFrame *tile;
    if (n <= m_tiles.size()) {
        tile = m_tiles[n - 1];
    } else {
        tile = new TXcMLFrame(m_box);
        tile->setObjectName(QStringLiteral("XcMLCom%1").arg(n));
        tile->OnComment = [this](TXcMLFrame *t, const QPoint &p) { TileComment(t, p); };
        tile->OnChanged = [this](TXcMLFrame *t, const QString &What) { TileChanged(t, What); };
        m_tiles << tile;
    }
    placeTile(tile, n, Album::TilesPerRow(ScrollBox3->width(), TileWidth));
    tile->GroupMode = false;
    tile->SetPhoto(AID, UID, UploadTime, Caption, Name, Own, PhotoID);
    tile->SetHidden(IsHide);
    tile->show();
    return tile;
}

void TGeRenXCForm::placeTile(TXcMLFrame *Tile, int N, int PerRow)
{
    TXcOneFrame *row = RowFrame(Album::RowOfTile(N, PerRow));
    if (Tile->parentWidget() != row) {
        const bool shown = !Tile->isHidden();
        Tile->setParent(row);
        Tile->setVisible(shown);
    }
    Tile->move(((N - 1) % PerRow) * TileWidth, 2);
}

TXcOneFrame *TGeRenXCForm::RowFrame(int Row)
{
    while (m_rows.size() < Row) {
        auto *r = new TXcOneFrame(int(m_rows.size()) + 1, m_box);
        m_rowsLayout->insertWidget(m_rowsLayout->count() - 1, r);
        m_rows << r;
    }
    return m_rows[Row - 1];
}

void TGeRenXCForm::RelayoutTiles()
{
    const int perRow = Album::TilesPerRow(ScrollBox3->width(), TileWidth);
    for (int n = TileCount; n >= 1; --n)
        placeTile(m_tiles[n - 1], n, perRow);
}

bool TGeRenXCForm::eventFilter(QObject *o, QEvent *e)
{
    if (o == ScrollBox3 && e->type() == QEvent::Resize && TileWidth > 0) {
        const int w = ScrollBox3->width();
        if (Album::TilesPerRow(w, TileWidth) != Album::TilesPerRow(LastBoxWidth, TileWidth)) {
            LastBoxWidth = w;
            RelayoutTiles();
        }
    }
    return TMyForm::eventFilter(o, e);
}

void TGeRenXCForm::TileComment(TXcMLFrame *Tile, const QPoint &ScreenPoint)
{
    const QPoint p = ScrollBox3->mapFromGlobal(ScreenPoint);
    int x = std::max(3, p.x() - CommentBox->width() / 2);
    if (x + CommentBox->width() > width() - 22)
        x = width() - CommentBox->width() - 22;
    int y = p.y() + 2;
    if (y + CommentBox->height() > ScrollBox3->height())
        y = y - CommentBox->height() - 21;
    CommentBox->move(x, y);
    CommentBox->raise();
    CommentBox->OpenFor(Tile->PhotoID);
}

void TGeRenXCForm::TileChanged(TXcMLFrame *, const QString &What)
{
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
    const QStringList files = Dialogs::openFileNames(
        QStringLiteral("打开"), QString(),
        QStringLiteral("All (*.png *.jpg *.jpeg *.bmp);;Portable Network Graphics (*.png);;JPEG Image File (*.jpg);;"
                       "JPEG Image File (*.jpeg);;Bitmaps (*.bmp)"),
        this);
    for (const QString &file : files)
        UploadPicture(file);
}

void TGeRenXCForm::UploadPicture(const QString &File)
{
    EditPicForm()->Enqueue(File, QStringLiteral("GRPhoto"), AID, this,
                           [this](TEditPicForm *) { MyTimer1->AddItem(QStringLiteral("DelPhoto")); });
}

TGeRenXCForm *OpenPersonalAlbum(qint64 Uid, const QString &Name, const QString &Signature, const QImage &Head)
{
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
