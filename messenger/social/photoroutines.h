#pragma once
// Pictures of the social windows: the private folder of the pictures waiting for an upload,
// JPEG writing, the feed's picture downloads, the croppers' output files and the SendDTPhotos
// upload.
#include "feedlogic.h"

#include <QImage>
#include <QString>
#include <functional>

class QLabel;
class QWidget;

// A new empty file with an unpredictable name and the extension in the user's private picture
// folder (0700; the file 0600); empty when none could be made.
QString MakeTempFile(const QString &Extension);
// Writes the picture as JPEG (MIME "image/jpeg", the encoder's default quality); false when
// nothing was written.
bool SaveImageAs(const QString &MimeType, const QString &FileName, const QImage &Picture);
// "另存为" of the viewers: asks for a file (a new GUID + ".JPG" proposed), asks before overwriting
// an existing one and writes the picture as JPEG; true when it was written.
bool SaveBitmapAsJpg(const QImage &Bitmap, QWidget *Parent = nullptr);
// Shows a picture centred and scaled to fit the label; a null picture clears it.
void ShowFittedPicture(QLabel *Label, const QImage &Img);
// GetOnePhoto of a kind ("DT", "XC", "ZPQ") and size ("Min", "Max") into a new temporary file;
// empty when the download failed or the reply is no picture.
QString DownloadPhotoFile(const QString &Kind, const QString &Size, qint64 ID);
// The photo decoded into Bitmap; false (Bitmap untouched) when it failed.
bool LoadPhotoBitmap(QImage &Bitmap, const QString &Kind, const QString &Size, qint64 ID);
// The picture bytes of GetOnePhoto, empty on failure; ShouldCancel (when set) abandons the request.
QByteArray DownloadPhotoBytes(const QString &Kind, const QString &Size, qint64 ID,
                              const std::function<bool()> &ShouldCancel = {});

// What "确定" of a cropper writes: the cut of the picture file (Source in turned-picture pixels,
// Turns quarter turns) scaled into BigBox, and its largest SmallBox-shaped region scaled into
// SmallBox. Decodes only the cut. Error empty on success; both files then exist.
struct TCropOutput {
    QString BigFile, SmallFile, Error;
};
TCropOutput MakeCropFiles(const QString &PictureFile, const QRect &Source, int Turns, const QSize &BigBox,
                          const QSize &SmallBox);
// The cut alone, scaled into Box (never up), as a new temporary JPEG; empty (Error set) on failure.
QString MakeCutFile(const QString &PictureFile, const QRect &Source, int Turns, const QSize &Box, QString &Error);
// Decodes a picture file scaled down to fit Box (never up); Original gets the file's own size.
QImage DecodeFitted(const QString &File, const QSize &Box, QSize *Original);

// The multipart body of the parts (files read from disk); false when a file could not be read.
bool BuildMultipart(const QList<Feed::TUploadPart> &Parts, const QByteArray &Boundary, QByteArray &Body);
// POST ClentForm.aspx?LX=SendDTPhotos; true on the reply "11" (else the web session is checked).
bool SendDTPhotos(qint64 PostID, const QList<Feed::TSlotFiles> &Slots);
