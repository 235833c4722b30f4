#pragma once
// One album photo as a tile (thumbnail, an action bar on hover with like, comment, report and
// delete, and the owner's hidden/public marker) and the row a page's tiles sit in. The personal
// album and the group window's album page share them. Thumbnails come through an album loader
// of their own (parallel fetch, decoded off the user-interface thread, cached by photo id).
#include <QFrame>
#include <QImage>
#include <QPoint>
#include <functional>

class QLabel;
class QMenu;
class QObject;
class TMyXML;
class TThumbLoader;

// The small pictures the tiles draw: the public, hidden and open-large markers.
enum class TAlbumIcon { Public, Hidden, OpenLarge };
QImage AlbumStatusIcon(TAlbumIcon Kind);
// The loader of the album thumbnails (GetOnePhoto "XC" "Min").
TThumbLoader &AlbumThumbLoader();
// The thumbnails of a page read ahead (rows with "ID"), fetched into the loader's cache when idle,
// for Owner (AlbumThumbLoader().Cancel(Owner) gives them up).
void PrefetchAlbumThumbs(QObject *Owner, const TMyXML &Page);

// A row of tiles; odd rows (from 1) are tinted.
class TXcOneFrame : public QFrame
{
    Q_OBJECT
public:
    explicit TXcOneFrame(int Row, QWidget *parent = nullptr);
    int Row;
};

// The thumbnail: painted straight from the decoded picture.
class TXcThumb : public QWidget
{
    Q_OBJECT
public:
    explicit TXcThumb(QWidget *parent = nullptr);
    void SetPicture(const QImage &Img);
    const QImage &Picture() const { return m_img; }
    std::function<void()> OnClick;

protected:
    void paintEvent(QPaintEvent *e) override;
    void mouseReleaseEvent(QMouseEvent *e) override;

private:
    QImage m_img;
};

class TXcMLFrame : public QFrame
{
    Q_OBJECT
public:
    explicit TXcMLFrame(QWidget *parent = nullptr);
    ~TXcMLFrame() override;

    TXcThumb *Image1;
    QFrame *Panel1; // the action bar
    QLabel *Image2; // marker (personal) or uploader head (group)
    QLabel *Label1, *Label2, *Label3, *Label4, *Label5;
    // The report reasons.
    QMenu *ReportMenu();

    bool GroupMode = true;
    bool StatusDrawn = false;
    qint64 OwnerID = 0;
    qint64 PhotoID = 0;
    qint64 UploaderID = 0;
    QString UploaderName;
    QString PhotoCaption;
    bool CanDelete = false;
    QString UploadTime;
    bool IsHide = false;
    std::function<void(TXcMLFrame *Sender, const QPoint &ScreenPoint)> OnComment;
    std::function<void(TXcMLFrame *Sender, const QString &What)> OnChanged;

    void SetPhoto(qint64 AOwnerID, qint64 AUploaderID, const QString &AUploadTime, const QString &ACaption,
                  const QString &AUploaderName, bool ACanDelete, qint64 APhotoID);
    void SetHidden(bool V);
    void DrawStatus();

    void Image1Click();
    void Image2Click();
    void Label1Click();
    void Label2Click();
    void Label4Click();
    void Label5Click();
    void N1Click(const QString &Reason);

protected:
    void enterEvent(QEnterEvent *e) override;
    void leaveEvent(QEvent *e) override;
    bool eventFilter(QObject *o, QEvent *e) override;

private:
    bool m_image2OpensLarge = false;
    QMenu *PopupMenu1 = nullptr;
};
