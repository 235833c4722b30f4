#pragma once
// The two album photo viewers: one photo large with its comment thread at the right, read 28
// lines first and 7 more whenever the lines are scrolled near their end. TMaxPicForm shows group
// photos with the uploader's head and name, TMaxGRPicForm personal ones. Both are made at start
// and reused; a tile fills one through OpenPhoto.
#include "albumseams.h"
#include "myunit.h"
#include "photothread.h"
#include "threadpageahead.h"
#include "zkwebhelpers.h"

#include <QImage>
#include <memory>

class QLabel;
class QMenu;
class QPushButton;
class SeamTimer;
class TPLTextFrame;
class TThreadLinesView;
struct TCommentEventRec;

class TAlbumViewer : public TMyForm
{
    Q_OBJECT
public:
    explicit TAlbumViewer(bool Group, QWidget *parent = nullptr);

    const bool GroupMode;
    QImage Bitmap;
    int Rotation = 0;
    qint64 PhotoID = 0;
    qint64 UploaderID = 0;
    TPageDownState PageState;
    int LastScrollPos = 0;

    QWidget *Panel1;
    QLabel *Image1;
    QWidget *Panel2;              // the bottom bar
    QPushButton *RotateButton;    // bsSkinSpeedButton12 / TransPanel4
    QLabel *Label2, *Label3;      // upload time, caption
    QPushButton *Label4, *Label5; // "赞", "评论"
    QPushButton *Label6, *Label7; // "转载", "举报"
    QPushButton *Label8;          // "刷新"
    QPushButton *TransClose;
    QWidget *Panel6;
    TPLTextFrame *PLTextFrame1;
    TThreadLinesView *ScrollBox1;
    QMenu *PopupMenu1;
    SeamTimer *TimerReadPL;

    // The photo of a tile: its large picture fetched anew (none when it cannot be had), the labels,
    // the thread from its first page; shown and raised.
    void OpenPhoto(const TPhotoViewRequest &Photo);
    void ShowPicture();
    void LoadComments(bool First);
    quint8 CommentEvent(TCommentEventRec &Rec, const QString &Text);
    void ReplyToLine(int Index);
    void DeleteLine(int Index);
    void Label4Click();
    void Label5Click();
    void Label7Click();
    void Label8Click();
    void N1Click(const QString &Reason);
    void MenuItem1Click();
    void RotateClick();
    void TransCloseClick();
    void ScrollBox1CanResize();
    void TimerReadPLTimer();
    // What is drawn now (tests).
    QImage Shown() const { return m_shown; }
    // The next page has been read ahead (tests and the benchmark).
    bool ReadAheadDone() const;

protected:
    void showEvent(QShowEvent *e) override;
    void resizeEvent(QResizeEvent *e) override;
    bool eventFilter(QObject *o, QEvent *e) override;
    void hideEvent(QHideEvent *e) override;
    virtual void fillLabels(const TPhotoViewRequest &) {}
    virtual void ShowUploaderHead() {}
    QWidget *m_header; // where the group viewer puts the uploader

private:
    void draw(const QImage &Img);
    void boxBack();
    // The next pages of the thread, read on a worker of the viewer's own.
    TThreadPageAhead m_pageAhead;
    QWidget *m_body;
    QImage m_shown;
    QString m_caption;
};

class TMaxPicForm : public TAlbumViewer
{
    Q_OBJECT
public:
    explicit TMaxPicForm(QWidget *parent = nullptr);
    QLabel *Image2; // the uploader's head
    QLabel *Label1; // the uploader
    void ShowUploaderHead() override;

protected:
    void fillLabels(const TPhotoViewRequest &Photo) override;
};

class TMaxGRPicForm : public TAlbumViewer
{
    Q_OBJECT
public:
    explicit TMaxGRPicForm(QWidget *parent = nullptr);
};

// The program's two viewers (made by CreateAlbumViewers at start, else on first use).
TMaxPicForm *MaxPicForm();
TMaxGRPicForm *MaxGRPicForm();
void CreateAlbumViewers();
// Opens a tile's photo in the viewer of its kind.
void OpenAlbumPhoto(const TPhotoViewRequest &Request);
