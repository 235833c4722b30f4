/*
 * Moves pictures between memory, private temporary files and the web server. A crop decodes the
 * chosen part, turns it, scales it and writes JPEG files; an upload packs files into one multipart
 * body; a download accepts JPEG data alone and hands it back as bytes, file or image. Functions
 * that return a file name leave the file's removal to the caller, and an empty name means failure.
 */
#include "photoroutines.h"

#include "dialogs.h"
#include "gbk.h"
#include "httpcomm.h"
#include "programdir.h"
#include "zknetconst.h"

#include <QBuffer>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QImageReader>
#include <QImageWriter>
#include <QLabel>
#include <QPixmap>
#include <QRandomGenerator>
#include <QStandardPaths>
#include <QUuid>

namespace {
// The permissions are set on each call, so a folder that already existed is narrowed to its owner
// too.
QString privateFolder()
{
    // The user's own cache, never a folder other users share.
    QString base = QStandardPaths::writableLocation(QStandardPaths::CacheLocation);
    if (base.isEmpty())
        base = ProgramDir::path(QString::number(LoginAccountNo));
    const QString dir = base + QStringLiteral("/pictures");
    QDir().mkpath(dir);
    QFile::setPermissions(dir, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    return dir;
}

// Source is given in the picture as turned, not as stored. A 400x300 file with Turns = 1 counts as
// 300x400, so a Source at (250,0) of 100x100 is clipped to 50x100. An empty Source means the whole
// picture, while one lying fully outside is an error.
QImage cutOut(const QString &File, const QRect &Source, int Turns, QString &Error)
{
    QImageReader reader(File);
    // Orientation data in the file is ignored, because size and clip rectangle refer to the stored
    // pixels and Turns alone decides the rotation.
    reader.setAutoTransform(false);
    const QSize original = reader.size();
    if (!original.isValid()) {
        Error = QStringLiteral("图片无法读取");
        return {};
    }
    const QSize turned = Turns % 2 ? original.transposed() : original;
    const QRect src = Source.isEmpty() ? QRect(QPoint(0, 0), turned) : Source.intersected(QRect(QPoint(0, 0), turned));
    if (src.isEmpty()) {
        Error = QStringLiteral("裁剪区域为空");
        return {};
    }
    // Only the cut is decoded.
    reader.setClipRect(Feed::UnturnRect(src, Turns, original));
    QImage img = reader.read();
    if (img.isNull()) {
        Error = QStringLiteral("图片无法读取");
        return {};
    }
    return Feed::RotateBitmap(img, Turns);
}

// Only the size of the fitted rectangle matters here, not its position. An image that already has
// that size is returned without resampling.
QImage scaledInto(const QImage &Img, const QSize &Box)
{
    const QRect r = Feed::FitCenter(Img.width(), Img.height(), Box.width(), Box.height());
    if (r.size() == Img.size())
        return Img;
    return Img.scaled(r.size(), Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
}
} // namespace

// Creates the file as well as the name: NewOnly fails on an existing file, so a returned name was
// free and is now taken. "jpg" and ".jpg" give the same result. After eight failed tries the name
// is empty, which SaveImageAs rejects.
QString MakeTempFile(const QString &Extension)
{
    const QString ext = Extension.startsWith(u'.') || Extension.isEmpty() ? Extension : u'.' + Extension;
    const QString dir = privateFolder();
    for (int i = 0; i < 8; ++i) {
        const QString path = dir + u'/' + QUuid::createUuid().toString(QUuid::Id128) +
                             QString::number(QRandomGenerator::system()->generate(), 36) + ext;
        QFile f(path);
        if (f.open(QIODevice::NewOnly | QIODevice::WriteOnly)) {
            f.setPermissions(QFile::ReadOwner | QFile::WriteOwner);
            return path;
        }
    }
    return {};
}

// The format comes from the MIME type: "image/png" gives "png", with JPEG mapped to "jpg". Alpha
// is dropped for every format, PNG included.
bool SaveImageAs(const QString &MimeType, const QString &FileName, const QImage &Picture)
{
    if (Picture.isNull() || FileName.isEmpty())
        return false;
    QImageWriter w(FileName,
                   MimeType == QLatin1String("image/jpeg") ? QByteArray("jpg") : MimeType.section(u'/', 1).toLatin1());
    w.setQuality(-1);
    const bool ok = w.write(Picture.hasAlphaChannel() ? Picture.convertToFormat(QImage::Format_RGB32) : Picture);
    if (ok)
        QFile::setPermissions(FileName, QFile::ReadOwner | QFile::WriteOwner);
    return ok;
}

// False covers a cancelled dialog and a declined overwrite as well as a failed write, so it
// doesn't always mean an error. The dialog leaves the overwrite question to this function.
bool SaveBitmapAsJpg(const QImage &Bitmap, QWidget *Parent)
{
    if (Bitmap.isNull())
        return false;
    const QString path = Dialogs::saveFileName(
        QStringLiteral("另存为"), QUuid::createUuid().toString(QUuid::WithoutBraces).toUpper() + QStringLiteral(".JPG"),
        QStringLiteral("JPEG (*.jpg)"), Parent, Dialogs::ReplaceAskedByCaller);
    if (path.isEmpty())
        return false;
    if (QFileInfo::exists(path) &&
        Dialogs::messageBox(QStringLiteral("文件名已存在,确定覆盖该文件吗?"), QStringLiteral("消息"),
                            Dialogs::OkCancel | Dialogs::IconQuestion, Parent) != Dialogs::IdOk)
        return false;
    if (!SaveImageAs(QStringLiteral("image/jpeg"), path, Bitmap))
        return false;
    // A picture the user keeps is an ordinary file, unlike the private upload copies.
    QFile::setPermissions(path, QFile::ReadOwner | QFile::WriteOwner | QFile::ReadGroup | QFile::ReadOther);
    return true;
}

// A label without a size yet counts as 1x1, so the fit never gets a zero box. A null image clears
// the old picture.
void ShowFittedPicture(QLabel *Label, const QImage &Img)
{
    if (Img.isNull()) {
        Label->clear();
        return;
    }
    const QRect r =
        Feed::FitCenter(Img.width(), Img.height(), std::max(1, Label->width()), std::max(1, Label->height()));
    Label->setPixmap(QPixmap::fromImage(Img.scaled(r.size(), Qt::KeepAspectRatio, Qt::SmoothTransformation)));
}

// An empty result stands for a failed request or a reply that isn't a JPEG. The first two bytes
// are tested because a request can succeed and still bring a text or error page.
QByteArray DownloadPhotoBytes(const QString &Kind, const QString &Size, qint64 ID,
                              const std::function<bool()> &ShouldCancel)
{
    THttpClient http;
    http.UseCookies = true;
    http.ShouldCancel = ShouldCancel;
    const THttpResult r = http.Get(QStringLiteral("%1ClentForm.aspx?LX=%2&ID=%3&PhotoLX=%4&PhotoGG=%5")
                                       .arg(WebBase, QStringLiteral("GetOnePhoto"), QString::number(ID), Kind, Size));
    if (!r.Ok)
        return {};
    // Only a JPEG is a picture here.
    if (!r.Body.startsWith("\xFF\xD8"))
        return {};
    return r.Body;
}

QString DownloadPhotoFile(const QString &Kind, const QString &Size, qint64 ID)
{
    const QByteArray bytes = DownloadPhotoBytes(Kind, Size, ID);
    if (bytes.isEmpty())
        return {};
    const QString path = MakeTempFile(QStringLiteral(".jpg"));
    QFile f(path);
    // The order matters: with no name nothing is opened, and with no open file nothing is written.
    // A short write removes the file, so no partial picture is handed out.
    if (path.isEmpty() || !f.open(QIODevice::WriteOnly) || f.write(bytes) != bytes.size()) {
        f.remove();
        return {};
    }
    return path;
}

// Bitmap is assigned only after a full decode and keeps its old content on failure.
bool LoadPhotoBitmap(QImage &Bitmap, const QString &Kind, const QString &Size, qint64 ID)
{
    const QByteArray bytes = DownloadPhotoBytes(Kind, Size, ID);
    QImage img;
    if (bytes.isEmpty() || !img.loadFromData(bytes, "JPG"))
        return false;
    Bitmap = img;
    return true;
}

// Scales while reading, so a large photo needn't be held in full size where the format supports
// that. Original gets the stored size even if decoding fails later, and an invalid size if the
// file can't be read.
QImage DecodeFitted(const QString &File, const QSize &Box, QSize *Original)
{
    QImageReader reader(File);
    reader.setAutoTransform(false);
    const QSize size = reader.size();
    if (Original)
        *Original = size;
    if (!size.isValid())
        return {};
    const QRect r = Feed::FitCenter(size.width(), size.height(), Box.width(), Box.height());
    if (r.size() != size)
        reader.setScaledSize(r.size());
    return reader.read();
}

// Both files or none: if either save fails, both are removed and the names in the result stay
// empty, with Error set.
TCropOutput MakeCropFiles(const QString &PictureFile, const QRect &Source, int Turns, const QSize &BigBox,
                          const QSize &SmallBox)
{
    TCropOutput out;
    const QImage cut = cutOut(PictureFile, Source, Turns, out.Error);
    if (cut.isNull())
        return out;
    const QImage big = scaledInto(cut, BigBox);
    const QRect region = Feed::FitPictureRect(cut.width(), cut.height(), SmallBox.width(), SmallBox.height());
    // The small picture is cut from the full-size cut, not from big, so it is resampled at most
    // once.
    const QImage small = scaledInto(cut.copy(region), SmallBox);
    const QString bigFile = MakeTempFile(QStringLiteral(".jpg"));
    const QString smallFile = MakeTempFile(QStringLiteral(".jpg"));
    if (!SaveImageAs(QStringLiteral("image/jpeg"), bigFile, big) ||
        !SaveImageAs(QStringLiteral("image/jpeg"), smallFile, small)) {
        QFile::remove(bigFile);
        QFile::remove(smallFile);
        out.Error = QStringLiteral("图片保存失败");
        return out;
    }
    out.BigFile = bigFile;
    out.SmallFile = smallFile;
    return out;
}

// Error is written only on failure and not cleared on success, so judge the result by the returned
// name.
QString MakeCutFile(const QString &PictureFile, const QRect &Source, int Turns, const QSize &Box, QString &Error)
{
    const QImage cut = cutOut(PictureFile, Source, Turns, Error);
    if (cut.isNull())
        return {};
    const QString file = MakeTempFile(QStringLiteral(".jpg"));
    if (!SaveImageAs(QStringLiteral("image/jpeg"), file, scaledInto(cut, Box))) {
        QFile::remove(file);
        Error = QStringLiteral("图片保存失败");
        return {};
    }
    return file;
}

// With boundary B each part opens with "--B" and the body ends with "--B--". On false, Body holds
// a half-built request and must not be sent. Files are read whole into memory and declared as JPEG
// whatever they contain.
bool BuildMultipart(const QList<Feed::TUploadPart> &Parts, const QByteArray &Boundary, QByteArray &Body)
{
    Body.clear();
    for (const Feed::TUploadPart &p : Parts) {
        Body += "--" + Boundary + "\r\n";
        if (p.IsFile) {
            QFile f(p.Value);
            if (!f.open(QIODevice::ReadOnly))
                return false;
            Body += "Content-Disposition: form-data; name=\"" + p.Name.toLatin1() + "\"; filename=\"" +
                    p.Name.toLatin1() + ".jpg\"\r\nContent-Type: image/jpeg\r\n\r\n";
            Body += f.readAll();
        } else {
            Body += "Content-Disposition: form-data; name=\"" + p.Name.toLatin1() + "\"\r\n\r\n";
            Body += p.Value.toUtf8();
        }
        Body += "\r\n";
    }
    Body += "--" + Boundary + "--\r\n";
    return true;
}

bool SendDTPhotos(qint64 PostID, const QList<Feed::TSlotFiles> &Slots)
{
    // A random id makes it practically impossible for the boundary to occur inside the photo
    // bytes.
    const QByteArray boundary = "----QuelboDT" + QUuid::createUuid().toByteArray(QUuid::Id128);
    QByteArray body;
    if (!BuildMultipart(Feed::SendDTPhotosParts(QString::number(LoginAccountNo), PostID, Slots), boundary, body))
        return false;
    THttpClient http;
    http.UseCookies = true;
    http.Accept = "text/html, */*";
    http.ContentType = "multipart/form-data; boundary=" + boundary;
    const THttpResult r = http.Post(WebBase + QStringLiteral("ClentForm.aspx?LX=SendDTPhotos"), body);
    if (r.Ok && r.Body == "11")
        return true;
    // The server answered but not with "11", so the session is checked. The photos aren't sent
    // again here; the caller gets false either way.
    if (r.Ok)
        CheckWebSession();
    return false;
}
