/*
 * Shows an album page's photo tiles and carries out the actions on them. SetPhoto gives a tile its
 * photo and asks the shared thumbnail loader for the picture; pointing at the tile shows a bar
 * whose labels reach their handlers through the tile's event filter. The handlers call the server,
 * open the large-photo viewer, or tell the owner through OnComment and OnChanged. GroupMode and
 * CanDelete decide what the bar's icon shows and what a click on it does.
 */
#include "albumtiles.h"

#include "albumlogic.h"
#include "albumseams.h"
#include "dialogs.h"
#include "myxml.h"
#include "photoroutines.h"
#include "pubfunutil.h"
#include "socialrecords.h"
#include "thumbloader.h"
#include "zknetconst.h"
#include "zksession.h"
#include "zkweb.h"
#include "zkwebhelpers.h"

#include <QCoreApplication>
#include <QCursor>
#include <QEnterEvent>
#include <QLabel>
#include <QMenu>
#include <QMouseEvent>
#include <QPainter>
#include <QPointer>

namespace {
const QColor BarColour(64, 64, 64);

QByteArray fetchAlbumThumb(qint64 ID, const std::function<bool()> &Cancelled)
{
    return DownloadPhotoBytes(QStringLiteral("XC"), QStringLiteral("Min"), ID, Cancelled);
}

QLabel *barLabel(const QString &Text, int Left, QWidget *Parent)
{
    auto *l = new QLabel(Text, Parent);
    l->setGeometry(Left, 4, 30, 17);
    // A palette, not a style sheet: a style sheet gives each of the bar's labels style data of
    // its own, some 8 KiB a label once polished.
    QPalette pal = l->palette();
    pal.setColor(QPalette::WindowText, Qt::white);
    // A disabled action (another's photo cannot be deleted) reads as one.
    pal.setColor(QPalette::Disabled, QPalette::WindowText, QColor(150, 150, 150));
    l->setPalette(pal);
    l->setCursor(Qt::PointingHandCursor);
    return l;
}
} // namespace

// The background stays transparent, so DrawStatus can lay the icon over the bar's colour.
QImage AlbumStatusIcon(TAlbumIcon Kind)
{
    QImage img(20, 20, QImage::Format_ARGB32_Premultiplied);
    img.fill(Qt::transparent);
    QPainter p(&img);
    p.setRenderHint(QPainter::Antialiasing);
    switch (Kind) {
    case TAlbumIcon::Public:
        p.setBrush(QColor(46, 160, 67));
        p.setPen(Qt::NoPen);
        p.drawEllipse(4, 4, 12, 12);
        break;
    case TAlbumIcon::Hidden:
        p.setBrush(QColor(150, 150, 150));
        p.setPen(QPen(QColor(90, 90, 90), 2));
        p.drawEllipse(4, 4, 12, 12);
        p.drawLine(4, 16, 16, 4);
        break;
    case TAlbumIcon::OpenLarge:
        p.setPen(QPen(Qt::white, 2));
        p.setBrush(Qt::NoBrush);
        p.drawEllipse(3, 3, 10, 10);
        p.drawLine(12, 12, 17, 17);
        break;
    }
    return img;
}

TThumbLoader &AlbumThumbLoader()
{
    // The application object owns the loader and deletes it at exit. The QPointer turns null then,
    // where a plain pointer would dangle.
    static QPointer<TThumbLoader> one;
    if (!one) {
        one = new TThumbLoader(QCoreApplication::instance());
        one->SetFetcher(fetchAlbumThumb);
        // Going back finds the pages' compressed thumbnails (a few KiB each) and decodes them
        // again off this thread: only the shown page's pictures are held decoded.
        one->SetCacheBytes(true);
        one->SetCacheKiB(2 * 1024);
    }
    return *one;
}

// Goes through the same loader the tiles use, so a later SetPhoto can find the compressed bytes
// already there. Rows beyond PhotosPerPage are ignored.
void PrefetchAlbumThumbs(QObject *Owner, const TMyXML &Page)
{
    for (int i = 0; i < Page.RecordCount() && i < Album::PhotosPerPage; ++i)
        AlbumThumbLoader().Prefetch(Owner, Page.GetStr(i, QStringLiteral("ID"), {}).toLongLong());
}

TXcOneFrame::TXcOneFrame(int ARow, QWidget *parent) : QFrame(parent), Row(ARow)
{
    setObjectName(QStringLiteral("XcOneCom%1").arg(ARow));
    setAutoFillBackground(true);
    QPalette pal = palette();
    // Rows count from 1: odd ones are cream, even ones white.
    pal.setColor(QPalette::Window, ARow % 2 ? QColor(251, 249, 236) : QColor(Qt::white));
    setPalette(pal);
    // A tile is 128 high and placed at y = 2, which leaves 2 pixels above and below it.
    setFixedHeight(132);
}

TXcThumb::TXcThumb(QWidget *parent) : QWidget(parent)
{
    // Qt no longer clears the background, so paintEvent must cover the whole widget, as both of
    // its branches do.
    setAttribute(Qt::WA_OpaquePaintEvent);
    setCursor(Qt::PointingHandCursor);
}

void TXcThumb::SetPicture(const QImage &Img)
{
    m_img = Img;
    update();
}

void TXcThumb::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    if (m_img.isNull())
        p.fillRect(rect(), QColor(235, 235, 235));
    else
        p.drawImage(rect(), m_img);
}

void TXcThumb::mouseReleaseEvent(QMouseEvent *e)
{
    // Acts on release inside the picture, so a press can be called off by dragging away first.
    if (e->button() == Qt::LeftButton && rect().contains(e->position().toPoint()) && OnClick)
        OnClick();
}

TXcMLFrame::TXcMLFrame(QWidget *parent) : QFrame(parent)
{
    resize(188, 128);
    Image1 = new TXcThumb(this);
    Image1->setObjectName(QStringLiteral("Image1"));
    Image1->setGeometry(4, 4, 180, 120);
    Image1->OnClick = [this] { Image1Click(); };
    Panel1 = new QFrame(this);
    Panel1->setObjectName(QStringLiteral("Panel1"));
    // The bar covers the bottom 25 pixels of the picture: 99 + 25 = 124, where the picture (4 +
    // 120) also ends.
    Panel1->setGeometry(4, 99, 180, 25);
    Panel1->setAutoFillBackground(true);
    QPalette pal = Panel1->palette();
    pal.setColor(QPalette::Window, BarColour);
    Panel1->setPalette(pal);
    Panel1->hide();
    Image2 = new QLabel(Panel1);
    Image2->setObjectName(QStringLiteral("Image2"));
    Image2->setGeometry(3, 2, 20, 20);
    Label1 = barLabel(QStringLiteral("赞"), 34, Panel1);
    Label2 = barLabel(QStringLiteral("评论"), 62, Panel1);
    Label3 = barLabel(QStringLiteral("转载"), 92, Panel1);
    Label4 = barLabel(QStringLiteral("举报"), 122, Panel1);
    Label5 = barLabel(QStringLiteral("删除"), 152, Panel1);
    // The order matters: the first five are named Label1 to Label5 by position, while Image2 comes
    // last and keeps its name. A QLabel has no plain click signal, so the tile filters their mouse
    // events.
    const QList<QLabel *> labels = {Label1, Label2, Label3, Label4, Label5, Image2};
    for (int i = 0; i < labels.size(); ++i) {
        if (i < 5)
            labels[i]->setObjectName(QStringLiteral("Label%1").arg(i + 1));
        labels[i]->installEventFilter(this);
    }
}

QMenu *TXcMLFrame::ReportMenu()
{
    // Made on the first report: most tiles never need one.
    if (!PopupMenu1) {
        PopupMenu1 = new QMenu(this);
        for (const char *reason : {"色情", "暴力", "侵权", "隐私", "反动", "涉赌", "涉毒"}) {
            const QString text = QString::fromUtf8(reason);
            // The text is captured by value, so each action passes its own reason to N1Click.
            PopupMenu1->addAction(text, this, [this, text] { N1Click(text); });
        }
    }
    return PopupMenu1;
}

TXcMLFrame::~TXcMLFrame()
{
    // The loader's pending callback holds this tile's address and must not run once the tile is
    // gone.
    AlbumThumbLoader().Cancel(this);
}

void TXcMLFrame::SetPhoto(qint64 AOwnerID, qint64 AUploaderID, const QString &AUploadTime, const QString &ACaption,
                          const QString &AUploaderName, bool ACanDelete, qint64 APhotoID)
{
    OwnerID = AOwnerID;
    UploaderID = AUploaderID;
    UploadTime = AUploadTime;
    PhotoCaption = ACaption;
    UploaderName = AUploaderName;
    CanDelete = ACanDelete;
    // Compared before PhotoID is overwritten. Refilling a tile with the photo it already shows
    // keeps the picture and avoids a flicker; if that picture has not arrived yet, it is requested
    // again.
    const bool same = PhotoID == APhotoID && !Image1->Picture().isNull();
    PhotoID = APhotoID;
    // The next time the mouse enters, the icon is made anew, since the uploader and the right to
    // delete may differ.
    StatusDrawn = false;
    Label5->setEnabled(CanDelete);
    Label5->setCursor(CanDelete ? Qt::PointingHandCursor : Qt::ArrowCursor);
    Image2->setToolTip(QStringLiteral("%1(%2)").arg(UploaderName).arg(OwnerID));
    if (same)
        return;
    // A reused tile shows nothing of the photo before while its own picture comes.
    AlbumThumbLoader().Cancel(this);
    Image1->SetPicture(QImage());
    const qint64 id = APhotoID;
    AlbumThumbLoader().Request(this, id, [this, id](const QImage &Img) {
        // A late answer for a photo this tile no longer shows is ignored.
        if (PhotoID == id)
            Image1->SetPicture(Img);
    });
}

// Call it after SetPhoto: the icon drawn here depends on CanDelete, and SetPhoto clears
// StatusDrawn and replaces the tooltip.
void TXcMLFrame::SetHidden(bool V)
{
    IsHide = V;
    if (!GroupMode)
        DrawStatus();
}

void TXcMLFrame::DrawStatus()
{
    if (GroupMode)
        return;
    StatusDrawn = true;
    QImage img(20, 20, QImage::Format_ARGB32_Premultiplied);
    img.fill(BarColour);
    QPainter p(&img);
    // Whoever may delete the photo gets its public or hidden state, and a click toggles it. Others
    // get a magnifier, and m_image2OpensLarge sends their click to the viewer.
    if (CanDelete) {
        p.drawImage(0, 0, AlbumStatusIcon(IsHide ? TAlbumIcon::Hidden : TAlbumIcon::Public));
        Image2->setToolTip(IsHide ? QStringLiteral("状态:隐藏,点击更改") : QStringLiteral("状态:公开,点击更改"));
        m_image2OpensLarge = false;
    } else {
        p.drawImage(0, 0, AlbumStatusIcon(TAlbumIcon::OpenLarge));
        Image2->setToolTip(QStringLiteral("点击看大图"));
        m_image2OpensLarge = true;
    }
    // The painter must let go of the image before it is converted to a pixmap.
    p.end();
    Image2->setPixmap(QPixmap::fromImage(img));
}

void TXcMLFrame::enterEvent(QEnterEvent *e)
{
    QFrame::enterEvent(e);
    // The icon is made on the first visit after SetPhoto, so no head is fetched for tiles nobody
    // points at. In a group album it is the uploader's head; StatusDrawn is set even when none
    // came, so it is not asked for again until the next SetPhoto.
    if (!StatusDrawn) {
        if (GroupMode) {
            QImage head;
            if (GetHeadProc)
                GetHeadProc(head, 0, 20, UploaderID);
            if (!head.isNull())
                Image2->setPixmap(QPixmap::fromImage(head.scaled(20, 20, Qt::KeepAspectRatio)));
            m_image2OpensLarge = false;
            StatusDrawn = true;
        } else {
            DrawStatus();
        }
    }
    Panel1->show();
}

void TXcMLFrame::leaveEvent(QEvent *e)
{
    QFrame::leaveEvent(e);
    Panel1->hide();
}

bool TXcMLFrame::eventFilter(QObject *o, QEvent *e)
{
    if (e->type() != QEvent::MouseButtonRelease || static_cast<QMouseEvent *>(e)->button() != Qt::LeftButton)
        return QFrame::eventFilter(o, e);
    auto *w = qobject_cast<QWidget *>(o);
    // An event filter sees clicks on a disabled label before the label can discard them, so a
    // disabled delete is stopped here. Returning false lets the label handle the event as well.
    if (!w || !w->isEnabled())
        return false;
    if (o == Label1)
        Label1Click();
    else if (o == Label2)
        Label2Click();
    else if (o == Label4)
        Label4Click();
    else if (o == Label5)
        Label5Click();
    else if (o == Image2)
        Image2Click();
    return false;
}

// Does nothing until an opener is set. Clicks on the picture and on the magnifier both end up
// here.
void TXcMLFrame::Image1Click()
{
    if (!OpenPhotoViewerProc())
        return;
    TPhotoViewRequest r;
    r.GroupMode = GroupMode;
    r.PhotoID = PhotoID;
    r.UploaderID = UploaderID;
    r.OwnerID = OwnerID;
    r.UploaderName = UploaderName;
    r.UploadTime = UploadTime;
    r.Caption = PhotoCaption;
    r.Opener = this;
    OpenPhotoViewerProc()(r);
}

void TXcMLFrame::Image2Click()
{
    if (GroupMode)
        return;
    if (m_image2OpensLarge)
        return Image1Click();
    if (!CanDelete)
        return;
    if (Dialogs::messageBox(QStringLiteral("确定要改变相片隐藏状态吗?"), QStringLiteral("消息"),
                            Dialogs::OkCancel | Dialogs::IconQuestion, this) != Dialogs::IdOk)
        return;
    // The server is changed first and the tile follows only on success, so a failed update leaves
    // the icon showing the old state.
    if (WebRunSql(Album::HideSql(!IsHide, PhotoID), true))
        SetHidden(!IsHide);
}

void TXcMLFrame::Label1Click()
{
    // A like is sent as an ordinary album comment with a fixed text.
    const QString text = QStringLiteral("%1 :[|2776]").arg(ZkNetConst::MyNickName);
    QString refusal;
    if (AddAlbumComment(text, int(LoginAccountNo), ZkNetConst::MyNickName, 0, PhotoID, &refusal))
        ShowControlTip(Label1, QStringLiteral("已成功发出【赞】"), QStringLiteral("消息"));
    else if (!refusal.isEmpty())
        ShowControlTip(Label1, refusal, QStringLiteral("消息"));
}

void TXcMLFrame::Label2Click()
{
    if (OnComment)
        OnComment(this, Label2->mapToGlobal(QPoint(Label2->width() / 2, Label2->height())));
}

void TXcMLFrame::Label4Click()
{
    ReportMenu()->popup(QCursor::pos());
}

void TXcMLFrame::N1Click(const QString &Reason)
{
    // The thanks appear only when the report was accepted.
    if (AddExposeReport(int(LoginAccountNo), QStringLiteral("相册"), Reason, PhotoID))
        ShowControlTip(Label4, QStringLiteral("举报成功，工作人员会尽快进行处理，感谢支持！"), QStringLiteral("消息"));
}

void TXcMLFrame::Label5Click()
{
    // Repeats the event filter's check for calls that do not come through a click.
    if (!CanDelete)
        return;
    if (Dialogs::messageBox(QStringLiteral("确定要删除当前图片吗?"), QStringLiteral("消息"),
                            Dialogs::OkCancel | Dialogs::IconQuestion, this) != Dialogs::IdOk)
        return;
    // The tile does not remove itself after a deletion: OnChanged tells the owner, which has to
    // refresh the page.
    if (WebRunSimple(QStringLiteral("ID=%1").arg(PhotoID), QStringLiteral("DelPhoto"), QStringLiteral("IsOK")) &&
        OnChanged)
        OnChanged(this, QStringLiteral("DelPhoto"));
}
