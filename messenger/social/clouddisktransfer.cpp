#include "clouddisktransfer.h"

#include "clouddisk.h"
#include "filetransfer.h"
#include "gbk.h"
#include "httpcomm.h"
#include "zkweb.h"

#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QMutex>
#include <QSaveFile>
#include <QStringDecoder>
#include <QThread>
#include <QWaitCondition>
#include <cerrno>

namespace {

// At most MaxUploads uploads post at a time, each on one of as many long-lived workers: a worker
// takes the uploads given to it in turn, so its thread's kept connection serves them all. The
// others wait in line without a thread; a place given back goes to the oldest waiting upload.
// The workers end when the application object goes.
struct UploadLine {
    QMutex lock;
    QWaitCondition work;  // a worker has an upload to take, or the line stops
    QWaitCondition ended; // an upload left its worker
    int busy = 0;         // uploads given a place and not yet ended
    QList<CloudTransfer *> waiting;
    QList<CloudTransfer *> ready; // given a place, not yet taken by a worker
    QList<QThread *> workers;
    int idle = 0;
    bool stopping = false;
};

thread_local bool t_onWorker = false;

UploadLine *&lineInstance()
{
    static UploadLine *line = nullptr;
    return line;
}

void stopUploadWorkers()
{
    UploadLine *line = lineInstance();
    if (!line)
        return;
    {
        QMutexLocker l(&line->lock);
        line->stopping = true;
        line->work.wakeAll();
    }
    for (QThread *t : std::as_const(line->workers)) {
        t->wait();
        delete t;
    }
    delete line;
    lineInstance() = nullptr;
}

UploadLine &uploadLine()
{
    static QMutex made;
    QMutexLocker l(&made);
    UploadLine *&line = lineInstance();
    if (!line) {
        line = new UploadLine;
        qAddPostRoutine(stopUploadWorkers);
    }
    return *line;
}

// The start of a reply as text: the service answers in GBK or UTF-8.
QString replyText(const QByteArray &reply)
{
    const QByteArray head = reply.left(1024);
    QStringDecoder utf8(QStringDecoder::Utf8);
    const QString text = utf8(head);
    return utf8.hasError() ? Gbk::decode(head) : text;
}

// Why a request failed, as the row tells it: the service's own words when it gave a reason, else
// the way lost (no answer, a cut connection, a reply that is none of the service's).
QString failureWords(const QByteArray &reply)
{
    const QString text = replyText(reply);
    // The web login ended (the service restarted, the password changed elsewhere).
    if (text.trimmed() == QStringLiteral("已经过期"))
        return QStringLiteral("登录已失效");
    const QString words = ZkWeb::RefusalText(text);
    return words.isEmpty() ? QStringLiteral("网络故障") : words.left(200);
}

// A local file could not be written: a full disk is named as such.
QString writeFailureWords(int error)
{
    return error == ENOSPC || error == EDQUOT || error == EFBIG ? QStringLiteral("磁盘空间不足")
                                                                : QStringLiteral("无法写入文件");
}

} // namespace

CloudTransfer::CloudTransfer(QObject *parent) : QObject(parent)
{
}

CloudTransfer::~CloudTransfer()
{
    m_cancel = true;
    {
        UploadLine &s = uploadLine();
        QMutexLocker l(&s.lock);
        if (m_slot == SlotWaiting) {
            s.waiting.removeAll(this);
            m_slot = SlotNone;
        } else if (m_slot == SlotHanded) {
            // Given a place but never started: the place goes on to the next one.
            s.ready.removeAll(this);
            m_slot = SlotNone;
            passSlotLocked();
        }
        while (m_slot == SlotRunning)
            s.ended.wait(&s.lock);
    }
    if (m_thread) {
        m_thread->wait();
        delete m_thread;
    }
}

int CloudTransfer::UploadsInFlight()
{
    QMutexLocker l(&uploadLine().lock);
    return uploadLine().busy;
}

int CloudTransfer::UploadsWaiting()
{
    QMutexLocker l(&uploadLine().lock);
    return int(uploadLine().waiting.size());
}

bool CloudTransfer::Busy() const
{
    QMutexLocker l(&uploadLine().lock);
    return m_slot != SlotNone || (m_thread && m_thread->isRunning());
}

void CloudTransfer::Cancel()
{
    m_cancel = true;
    UploadLine &s = uploadLine();
    QMutexLocker l(&s.lock);
    if (m_slot == SlotWaiting) {
        // Never started: nothing was sent, nothing to drop.
        s.waiting.removeAll(this);
        m_slot = SlotNone;
        QMetaObject::invokeMethod(
            this, [this] { emit Finished(ctsUploadCancelled, 0, QString()); }, Qt::QueuedConnection);
    }
}

// With the lock held: a place just given back goes to the oldest waiting upload, else it is free.
void CloudTransfer::passSlotLocked()
{
    UploadLine &s = uploadLine();
    if (s.waiting.isEmpty()) {
        --s.busy;
        return;
    }
    CloudTransfer *next = s.waiting.takeFirst();
    giveWorkerLocked(next);
}

// With the lock held: the upload holds a place; an idle worker takes it, or a new one when fewer
// than MaxUploads run.
void CloudTransfer::giveWorkerLocked(CloudTransfer *t)
{
    UploadLine &s = uploadLine();
    t->m_slot = SlotHanded;
    s.ready << t;
    // A worker passing its place on takes the next upload itself.
    if (!t_onWorker && s.ready.size() > s.idle && s.workers.size() < MaxUploads && !s.stopping) {
        QThread *w = QThread::create(&CloudTransfer::uploadWorker);
        w->setObjectName(QStringLiteral("upload"));
        s.workers << w;
        w->start();
    } else {
        s.work.wakeOne();
    }
}

void CloudTransfer::uploadWorker()
{
    t_onWorker = true;
    UploadLine &s = uploadLine();
    QMutexLocker l(&s.lock);
    for (;;) {
        ++s.idle;
        while (s.ready.isEmpty() && !s.stopping)
            s.work.wait(&s.lock);
        --s.idle;
        if (s.ready.isEmpty())
            return;
        CloudTransfer *t = s.ready.takeFirst();
        t->m_slot = SlotRunning;
        l.unlock();
        t->runUpload();
        l.relock();
        t->m_slot = SlotNone;
        passSlotLocked();
        s.ended.wakeAll();
    }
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
    UploadLine &s = uploadLine();
    QMutexLocker l(&s.lock);
    if (m_slot != SlotNone)
        return;
    m_cancel = false;
    m_upPath = Path;
    m_upOwner = OwnerId;
    m_upUploader = UploaderId;
    m_upMode = RowMode;
    if (s.busy >= MaxUploads) {
        m_slot = SlotWaiting;
        s.waiting << this;
        return;
    }
    ++s.busy;
    giveWorkerLocked(this);
}

void CloudTransfer::StartDownload(qint64 FileId, const QString &Target)
{
    m_cancel = false;
    launch([this, FileId, Target] { runDownload(FileId, Target); });
}

void CloudTransfer::runUpload()
{
    const QString path = m_upPath;
    const qint64 owner = m_upOwner;
    const qint64 uploader = m_upUploader;
    const quint8 mode = m_upMode;
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly) || file.size() <= 0) {
        emit Finished(ctsUploadFailed, 0, QStringLiteral("无法读取文件"));
        return;
    }
    const qint64 size = file.size();
    const QByteArray bareName = QFileInfo(path).fileName().toUtf8();
    QString guid = QStringLiteral("NO");
    quint8 state = ctsUploaded;
    QString why;
    qint64 base = 0;
    THttpClient http;
    http.UseCookies = true;
    // A part in flight is let finish: its chain token is needed to drop the parts kept.
    // The bar moves a few times a second: a report for every slice the network layer sends would
    // wake the window's thread dozens of times for one small file.
    QElapsedTimer sinceReport;
    sinceReport.start();
    http.OnUploadProgress = [&](qint64 sent, qint64) {
        if (sinceReport.elapsed() < ProgressEveryMs)
            return;
        sinceReport.restart();
        emit Progress(std::min(size, base + sent), size);
    };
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
            why = QStringLiteral("无法读取文件");
            break;
        }
        QByteArray type;
        const QByteArray body = MultipartBody({TFormPart{"FD1", part, true, bareName, "multipart/form-data"}}, type);
        http.ContentType = type;
        const QString query =
            last ? CloudDisk::UploadLastQuery(uploader, owner, mode, guid) : CloudDisk::UploadPartQuery(owner, guid);
        const THttpResult r = http.Post(WebBase + QStringLiteral("ClentForm.aspx?") + query, body);
        // The web login ended under the upload (its password changed elsewhere): the service has
        // dropped the parts; the user is told why.
        if (SessionExpiredReply(r)) {
            state = ctsUploadFailed;
            why = UploadLoginEndedText();
            guid = QStringLiteral("NO");
            break;
        }
        if (!r.Ok || replyText(r.Body).startsWith(QStringLiteral("错误"))) {
            state = ctsUploadFailed;
            why = failureWords(r.Body);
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
    if (state != ctsUploaded && guid != QLatin1String("NO")) {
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
    emit Finished(state, fileId, why);
}

void CloudTransfer::runDownload(qint64 fileId, QString target)
{
    QSaveFile out(target);
    if (!out.open(QIODevice::WriteOnly)) {
        emit Finished(ctsNotDownloaded, 0, writeFailureWords(errno));
        return;
    }
    QByteArray head;
    bool marked = false;
    int writeError = 0; // errno of a write that failed
    qint64 got = 0;
    THttpClient http;
    http.UseCookies = true;
    http.ShouldCancel = [this] { return bool(m_cancel); };
    QElapsedTimer sinceReport;
    sinceReport.start();
    http.OnProgress = [&](qint64 received, qint64 total) {
        if ((total < 0 || received < total) && sinceReport.elapsed() < ProgressEveryMs)
            return;
        sinceReport.restart();
        emit Progress(received, total);
    };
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
        if (out.write(data) == data.size())
            return true;
        writeError = errno;
        return false;
    };
    const THttpResult r = http.Get(WebBase + QStringLiteral("ClentForm.aspx?") + CloudDisk::DownloadQuery(fileId));
    errno = 0;
    const bool committed = r.Ok && marked && !m_cancel && !writeError && out.commit();
    if (!committed) {
        if (r.Ok && marked && !m_cancel && !writeError)
            writeError = errno ? errno : EIO;
        out.cancelWriting();
        // A cancel is the user's own doing: nothing to tell.
        const QString why = m_cancel     ? QString()
                            : writeError ? writeFailureWords(writeError)
                                         : failureWords(marked ? QByteArray() : head + r.Body);
        emit Finished(ctsNotDownloaded, 0, why);
        return;
    }
    QFile::setPermissions(target, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ReadGroup |
                                      QFileDevice::ReadOther);
    emit Finished(ctsDownloaded, fileId, target);
}
