#pragma once
// The "相册" page of the group window: the group's photos, 9 a page as tiles in rows that follow
// the page's width, the page navigator below, a type-ahead by album name, uploads into the group
// album and the comment box of a tile. Tiles and rows are reused from page to page. The group
// window hosts the page and sets GroupId and OwnRole when it shows it.
#include "albumpageahead.h"
#include "albumtilerows.h"

#include <QList>
#include <QWidget>

class QLabel;
class QLineEdit;
class QListWidget;
class QPushButton;
class QScrollArea;
class QVBoxLayout;
class TAnyPageFrame;
class TCommentPhotoFrame;
class TMyTimer;
class TXcMLFrame;
class TXcOneFrame;

class TQunAlbumPage : public QWidget, public TAlbumTileRows
{
    Q_OBJECT
public:
    explicit TQunAlbumPage(QWidget *parent = nullptr);

    qint64 GroupId = 0;
    int OwnRole = 0; // 0 member, 1 administrator, 2 owner
    QString AlbumFilter;
    qint64 PhotoCount = 0;
    qint64 PhotoPageCount = 0;
    bool Loaded = false; // the refresh button's tag

    QLabel *LabelXPNum;
    QLineEdit *ThinkEditFindPhoto;
    QListWidget *ListSuggest;
    QPushButton *bsSkinSpeedButton12; // refresh
    QPushButton *bsSkinSpeedButton11; // "上传照片"
    QScrollArea *ScrollBox3;
    TAnyPageFrame *AnyPageFrame1;
    TCommentPhotoFrame *CommentBox;
    TMyTimer *MyTimer1;

    // The tab was shown: the first showing after a top tab click loads the page.
    void PageShown(bool TopTabClicked);
    void bsSkinSpeedButton12Click();
    void RefreshPhotos();
    void LoadPhotoPage(qint64 Page);
    TXcMLFrame *AddPhotoTile(qint64 UploaderID, bool CanDelete, const QString &UploadTime, const QString &Caption,
                             const QString &UploaderName, qint64 PhotoID);
    void ShowCommentBox(TXcMLFrame *Tile, const QPoint &ScreenPoint);
    void bsSkinSpeedButton11Click();
    void UploadPhoto(const QString &Path);
    void TileChanged(TXcMLFrame *Tile, const QString &Text);
    void MyTimer1MyOnTimer(const QString &Text);
    void Suggest(const QString &Text);
    void PickSuggestion(const QString &Text);

    // The pages before and after the one shown, read ahead.
    TAlbumPageAhead PageAhead;

protected:
    bool eventFilter(QObject *o, QEvent *e) override;
    void hideEvent(QHideEvent *e) override;

private:
};
