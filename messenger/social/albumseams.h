#pragma once
// Where the album tiles meet the large-photo viewers: a tile fills a request and calls the
// opener, which the viewers' unit sets at start (RegisterSocialForms); while it is unset a click
// opens nothing.
#include <QString>
#include <functional>

class QWidget;

struct TPhotoViewRequest {
    bool GroupMode = false; // a group album's photo (TMaxPicForm), else a personal one (TMaxGRPicForm)
    qint64 PhotoID = 0;     // MSGPhotos.ID
    qint64 UploaderID = 0;  // MSGPhotos.UID
    qint64 OwnerID = 0;     // the album's owner: the user, or the group
    QString UploaderName;   // NC of the uploader
    QString UploadTime;     // MKRQ, "yyyy-MM-dd hh:mm:ss"
    QString Caption;        // ACap
    QWidget *Opener = nullptr;
};

std::function<void(const TPhotoViewRequest &Request)> &OpenPhotoViewerProc();
