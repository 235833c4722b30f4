#pragma once
// The main window's feed lists and what it needs of the social library's post frames and feed
// loader, which live above the core: the state of one feed, the calls of a post frame, and the
// makers that library registers at start (RegisterSocialForms).
#include "zkwebhelpers.h"

#include <QImage>
#include <QPointer>
#include <QString>
#include <functional>

class QScrollArea;
class QWidget;

struct TDTDataStruc;
using TNewPostEvent = std::function<void(TDTDataStruc &State, qint64 PostID)>;

// The state of one feed list.
struct TDTDataStruc {
    // Owns the post frames; the loader makes it anew for a first page.
    QPointer<QWidget> Container;
    QScrollArea *ScrollBox = nullptr;
    QObject *Owner = nullptr;
    TPageDownState Paging;
    int UserID = 0;
    TNewPostEvent OnNewPost;
    QString Where;
    bool Loaded = false;
    int ScrollPos = 0;
};

// The calls of one post frame.
class TPostFrame
{
public:
    virtual ~TPostFrame() = default;
    virtual void SetContent(const QString &Text, const QString &Quoted, quint8 PicNum, qint64 ID) = 0;
    virtual void SetAge(qint64 Minutes) = 0;
    virtual void SetAuthorName(const QString &Name) = 0;
    virtual void SetAuthorHead(const QImage &Head) = 0;
    qint64 PID = 0;
    int UID = 0;
    // Fired with the new post's id when the user reposts from the frame.
    std::function<void(qint64 PostID)> OnRepost;
};

// The frame's calls, nullptr when Frame is no post frame.
TPostFrame *PostFrameOf(QWidget *Frame);

// Makes a post frame owned by Owner; set by the social library (no frame while unset).
std::function<QWidget *(QWidget *Owner)> &PostFrameMaker();
// Loads the first or the next page of a feed; set by the social library.
std::function<void(TDTDataStruc &State, bool FirstPage)> &LoadFeedPageProc();
// Makes a feed's container: a widget with a top-down layout inside the scroll box.
QWidget *NewFeedContainer(TDTDataStruc &State);
// Adds a post frame at the top (AtTop) or the end of the state's container.
void PlacePostFrame(TDTDataStruc &State, QWidget *Frame, bool AtTop);
