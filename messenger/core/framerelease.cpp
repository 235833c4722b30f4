/*
 * Queues widgets in one shared list and deletes them from a single-shot timer, so that a widget is
 * not destroyed while its own handler still runs; also picks file icons and the temp path.
 */
#include "framerelease.h"

#include "clock.h"

#include <QApplication>
#include <QDir>
#include <QFileInfo>
#include <QMimeDatabase>
#include <QPointer>
#include <QStyle>
#include <QWidget>

namespace {
QList<QPointer<QWidget>> &pendingFrames()
{
    static QList<QPointer<QWidget>> list;
    return list;
}

SeamTimer *releaseTimer()
{
    // Made on first use as a child of qApp, so the application object must exist by then.
    static SeamTimer *timer = [] {
        auto *t = new SeamTimer(qApp);
        t->setSingleShot(true);
        t->setInterval(3);
        QObject::connect(t, &SeamTimer::timeout, t, &FreeQueuedFrames);
        return t;
    }();
    return timer;
}
} // namespace

void ReleaseFrameLater(QWidget *Frame)
{
    if (!Frame)
        return;
    for (const QPointer<QWidget> &p : std::as_const(pendingFrames()))
        if (p == Frame)
            return;
    Frame->hide();
    pendingFrames().append(Frame);
    releaseTimer()->start(3);
}

void FreeQueuedFrames()
{
    auto &list = pendingFrames();
    while (!list.isEmpty()) {
        // Taken out before the delete, since a destructor may queue another frame. The QPointer is
        // null for a frame already gone, and deleting null does nothing.
        QPointer<QWidget> f = list.takeFirst();
        delete f.data();
    }
    releaseTimer()->stop();
}

int PendingFrameCount()
{
    return pendingFrames().size();
}

QIcon GetFileIcon(const QString &FileName, bool Large)
{
    // Matched by the name alone, so the file need not exist.
    const QMimeType mime = QMimeDatabase().mimeTypeForFile(FileName, QMimeDatabase::MatchExtension);
    QIcon icon = QIcon::fromTheme(mime.iconName());
    if (icon.isNull())
        icon = QIcon::fromTheme(mime.genericIconName());
    if (icon.isNull())
        icon = qApp->style()->standardIcon(QStyle::SP_FileIcon);
    const int side = Large ? 64 : 32;
    QIcon sized;
    sized.addPixmap(icon.pixmap(side, side));
    return sized;
}

QString GetTempDir()
{
    return QDir::tempPath().left(256);
}
