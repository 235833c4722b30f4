#include "clouddisktransfer.h"

#include "clouddisk.h"
#include "httpcomm.h"

#include <QFile>
#include <QFileInfo>
#include <QMutex>
#include <QSaveFile>
#include <QThread>

namespace {

// At most MaxUploads uploads post at a time. The others wait in line without a thread of their
// own: a slot given back is handed to the oldest waiting upload, which starts on its own thread.
struct UploadSlots {
    QMutex lock;
    int busy = 0;
    QList<CloudTransfer *> waiting;
};
UploadSlots &uploadSlots()
{
    static UploadSlots s;
    return s;
}

} // namespace

CloudTransfer::CloudTransfer(QObject *parent) : QObject(parent)
{
}

CloudTransfer::~CloudTransfer()
{
    m_cancel = true;
    {
        UploadSlots &s = uploadSlots();
        QMutexLocker l(&s.lock);
        s.waiting.removeAll(this);
        // A slot handed to this upload that never started goes on to the next one.
        if (m_slot == SlotHanded) {
            m_slot = SlotNone;
            passSlotLocked();
        }
    }
    if (m_thread) {
        m_thread->wait();
        delete m_thread;
    }
}

int CloudTransfer::UploadsInFlight()
{
    QMutexLocker l(&uploadSlots().lock);
    return uploadSlots().busy;
}

int CloudTransfer::UploadsWaiting()
{
    QMutexLocker l(&uploadSlots().lock);
    return int(uploadSlots().waiting.size());
}

bool CloudTransfer::Busy() const
{
    QMutexLocker l(&uploadSlots().lock);
    return m_slot != SlotNone || (m_thread && m_thread->isRunning());
}

void CloudTransfer::Cancel()
{
    m_cancel = true;
    UploadSlots &s = uploadSlots();
    QMutexLocker l(&s.lock);
    if (m_slot == SlotWaiting) {
        // Never started: nothing was sent, nothing to drop.
        s.waiting.removeAll(this);
        m_slot = SlotNone;
        QMetaObject::invokeMethod(
            this, [this] { emit Finished(ctsUploadCancelled, 0, QString()); }, Qt::QueuedConnection);
    }
}

// With the lock held: the slot just given back goes to the oldest waiting upload, else it is free.
void CloudTransfer::passSlotLocked()
{
    UploadSlots &s = uploadSlots();
    if (s.waiting.isEmpty()) {
        --s.busy;
        return;
    }
    CloudTransfer *next = s.waiting.takeFirst();
    next->m_slot = SlotHanded;
    QMetaObject::invokeMethod(next, &CloudTransfer::startHanded, Qt::QueuedConnection);
}

void CloudTransfer::giveSlot()
{
    UploadSlots &s = uploadSlots();
    QMutexLocker l(&s.lock);
    if (m_slot == SlotRunning) {
        m_slot = SlotNone;
        passSlotLocked();
    }
}

void CloudTransfer::startHanded()
{
    {
        QMutexLocker l(&uploadSlots().lock);
        if (m_slot != SlotHanded)
            return;
        m_slot = SlotRunning;
    }
    if (m_cancel) {
        giveSlot();
        emit Finished(ctsUploadCancelled, 0, QString());
        return;
    }
    launch(std::move(m_waitingWork));
}

void CloudTransfer::launch(std::function<void()> work)
{
    if (m_thread) {
        m_thread->wait();
        delete m_thread;
    }
    m_thread = QThread::create(std::move(work));
    m_thread->start();
}

void CloudTransfer::StartUpload(const QString &Path, qint64 OwnerId, qint64 UploaderId, quint8 RowMode)
{
    m_cancel = false;
    std::function<void()> work = [this, Path, OwnerId, UploaderId, RowMode] {
        runUpload(Path, OwnerId, UploaderId, RowMode);
        giveSlot();
    };
    UploadSlots &s = uploadSlots();
    {
        QMutexLocker l(&s.lock);
        if (m_slot != SlotNone)
            return;
        if (s.busy >= MaxUploads) {
            m_slot = SlotWaiting;
            m_waitingWork = std::move(work);
            s.waiting << this;
            return;
        }
        ++s.busy;
        m_slot = SlotRunning;
    }
    launch(std::move(work));
}

void CloudTransfer::StartDownload(qint64 FileId, const QString &Target)
{
    m_cancel = false;
    launch([this, FileId, Target] { runDownload(FileId, Target); });
}

void CloudTransfer::runUpload(QString path, qint64 owner, qint64 uploader, quint8 mode)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly) || file.size() <= 0) {
        emit Finished(ctsUploadFailed, 0, QString());
        return;
    }
    const qint64 size = file.size();
    const QByteArray bareName = QFileInfo(path).fileName().toUtf8();
    QString guid = QStringLiteral("NO");
    quint8 state = ctsUploaded;
    qint64 base = 0;
    THttpClient http;
    http.UseCookies = true;
    // A part in flight is let finish: its chain token is needed to drop the parts kept.
    http.OnUploadProgress = [&](qint64 sent, qint64) { emit Progress(std::min(size, base + sent), size); };
    while (file.pos() < size) {
        if (m_cancel) {
            state = ctsUploadCancelled;
            break;
        }
        const qint64 remaining = size - file.pos();
        const bool last = remaining <= CloudDisk::PartSize;
        const QByteArray part = file.read(last ? remaining : CloudDisk::PartSize);
        if (part.size() != (last ? remaining : CloudDisk::PartSize)) {
            state = ctsUploadFailed;
            break;
        }
        QByteArray type;
        const QByteArray body = MultipartBody({TFormPart{"FD1", part, true, bareName, "multipart/form-data"}}, type);
        http.ContentType = type;
        const QString query =
            last ? CloudDisk::UploadLastQuery(uploader, owner, mode, guid) : CloudDisk::UploadPartQuery(owner, guid);
        const THttpResult r = http.Post(WebBase + QStringLiteral("ClentForm.aspx?") + query, body);
        if (!r.Ok) {
            state = ctsUploadFailed;
            break;
        }
        // The token first: a cancel that came meanwhile drops the parts kept under it.
        guid = QString::fromUtf8(r.Body).trimmed();
        if (m_cancel && !last) {
            state = ctsUploadCancelled;
            break;
        }
        base += part.size();
        emit Progress(base, size);
    }
    qint64 fileId = 0;
    if (state == ctsUploadCancelled && guid != QLatin1String("NO")) {
        // The parts already kept are dropped.
        THttpClient drop;
        drop.UseCookies = true;
        QByteArray type;
        const QByteArray body = MultipartBody({TFormPart{"FN", bareName, false, {}, {}}}, type);
        drop.ContentType = type;
        drop.Post(WebBase + QStringLiteral("ClentForm.aspx?") + CloudDisk::UploadCancelQuery(owner, guid), body);
    } else if (state == ctsUploaded) {
        bool ok = false;
        fileId = guid.toLongLong(&ok);
        if (!ok)
            fileId = 0;
    }
    emit Finished(state, fileId, QString());
}

void CloudTransfer::runDownload(qint64 fileId, QString target)
{
    QSaveFile out(target);
    if (!out.open(QIODevice::WriteOnly)) {
        emit Finished(ctsNotDownloaded, 0, QString());
        return;
    }
    QByteArray head;
    bool marked = false;
    qint64 got = 0;
    THttpClient http;
    http.UseCookies = true;
    http.ShouldCancel = [this] { return bool(m_cancel); };
    http.OnProgress = [&](qint64 received, qint64 total) { emit Progress(received, total); };
    http.OnData = [&](const QByteArray &chunk) {
        if (m_cancel)
            return false;
        QByteArray data = chunk;
        if (!marked) {
            head += data;
            if (head.size() < 2)
                return true;
            if (!head.startsWith("11"))
                return false;
            marked = true;
            data = head.mid(2);
        }
        got += data.size();
        return out.write(data) == data.size();
    };
    const THttpResult r = http.Get(WebBase + QStringLiteral("ClentForm.aspx?") + CloudDisk::DownloadQuery(fileId));
    if (!r.Ok || !marked || m_cancel || !out.commit()) {
        out.cancelWriting();
        emit Finished(ctsNotDownloaded, 0, QString());
        return;
    }
    QFile::setPermissions(target, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ReadGroup |
                                      QFileDevice::ReadOther);
    emit Finished(ctsDownloaded, fileId, target);
}
