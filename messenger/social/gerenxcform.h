#pragma once
// A user's personal photo album: nine photos a page as tiles in rows that follow the window's
// width, the page navigator below, uploads for the owner. Pages reuse their tiles and rows, so a
// page change only refills them; thumbnails arrive from the album loader.
#include "albumpageahead.h"
#include "albumtilerows.h"
#include "myunit.h"

#include <QList>

class QLabel;
class QLineEdit;
class QPushButton;
class QScrollArea;
class QVBoxLayout;
class TAnyPageFrame;
class TCommentPhotoFrame;
class TMyTimer;
class TTPPanel;
class TXcMLFrame;
class TXcOneFrame;

class TGeRenXCForm : public TMyForm, public TAlbumTileRows
{
    Q_OBJECT
public:
    explicit TGeRenXCForm(QWidget *parent = nullptr);

    TTPPanel *TPPanel1;
    QLabel *LabelNC_HM;
    QLabel *LabelFTilte;
    QPushButton *bsSkinSpeedButton9; // "上传照片"
    QPushButton *TransPanel4;        // reload
    QLineEdit *ThinkEditFindPhoto;
    QLabel *LabelXPNum;
    QScrollArea *ScrollBox3;
    TAnyPageFrame *AnyPageFrame1;
    TMyTimer *MyTimer1;
    TCommentPhotoFrame *CommentBox;

    qint64 PhotoCount = 0;
    qint64 PageCount = 0;

    void bsSkinSpeedButton11Click(); // upload
    void bsSkinSpeedButton12Click(); // reload
    void CountPhotos();
    void LoadPage(qint64 Page);
    TXcMLFrame *AddTile(qint64 UID, bool Own, const QString &UploadTime, const QString &Caption, const QString &Name,
                        bool IsHide, qint64 PhotoID);
    void TileComment(TXcMLFrame *Tile, const QPoint &ScreenPoint);
    void TileChanged(TXcMLFrame *Tile, const QString &What);
    void UploadPicture(const QString &File);
    void MyTimer1MyOnTimer(const QString &Text);

    // The pages before and after the one shown, read ahead.
    TAlbumPageAhead PageAhead;

protected:
    void showEvent(QShowEvent *e) override;
    void closeEvent(QCloseEvent *e) override;
    bool eventFilter(QObject *o, QEvent *e) override;

private:
    // A page asked for while one loads (the request waits in a local event loop) loads after it.
    bool m_loading = false;
    qint64 m_pendingPage = -1;
};

// Opens (or raises) the album of a user, filling a new window with the head, name and signature.
TGeRenXCForm *OpenPersonalAlbum(qint64 Uid, const QString &Name, const QString &Signature, const QImage &Head);
