// The offline side of a transfer: the upload in 2 MiB parts, the download and the refusal, each on
// a worker thread of its own that reports back to the transfer's thread by a queued call.
#include "filetransfer.h"

#include "gbk.h"
#include "httpcomm.h"
#include "zkweb.h"

#include <QFile>
#include <QFileInfo>
#include <QStringDecoder>
#include <QThread>
#include <QUrl>
#include <QUuid>

#include <cstdio>

namespace {

// runWorker and workerDone take these values as a plain int, because the enum is visible only in
// this file.
enum WorkerKind { Upload = 0, Download = 1, Refuse = 2 };
// For an upload the value goes into FileTransfer::Result as it is (0 to 2); a download is recorded
// as 3 or 4 instead.
enum WorkerResult : quint8 { Done = 0, Failed = 1, Cancelled = 2 };

// A copy of the transfer's settings, taken on the object's own thread so that the worker never
// reads its QString members. The three pointers lead back to atomics inside the FileTransfer, so
// that object must outlive the worker.
struct Job {
    QString web, path, savePath;
    qint32 own = 0, peer = 0, no = 0, group = 0;
    quint8 kind = 0;
    qint64 size = 0;
    qint64 messageId = 0;
    std::atomic<bool> *cancel = nullptr;
    std::atomic<qint64> *done = nullptr;
    std::atomic<bool> *saved = nullptr;
};

// Tries UTF-8 first, because its strict byte patterns show when a reply is something else; only
// then are the bytes read as GBK.
QString replyText(const QByteArray &bytes)
{
    QStringDecoder utf8(QStringDecoder::Utf8);
    QString text = utf8(bytes);
    if (utf8.hasError())
        text = Gbk::decode(bytes);
    return text.trimmed();
}

// Accepts 1 to 64 ASCII letters, digits, hyphens and braces: "{3F-A1}" passes, a reply starting
// with "错误" does not. isLetterOrNumber alone would also let Chinese characters through, hence the
// limit of 128.
bool isChainToken(const QString &s)
{
    if (s.isEmpty() || s.size() > 64)
        return false;
    for (QChar c : s)
        if (!(c.isLetterOrNumber() && c.unicode() < 128) && c != u'-' && c != u'{' && c != u'}')
            return false;
    return true;
}

// Digits only, without sign or spaces. Up to 18 digits fit a qint64 without overflow.
bool isNumber(const QString &s)
{
    if (s.isEmpty() || s.size() > 18)
        return false;
    for (QChar c : s)
        if (c < u'0' || c > u'9')
            return false;
    return true;
}

// Tells the service to drop the parts sent so far under guid. It blocks the worker while the
// request runs, and its outcome is ignored because the upload has already ended. A cancel before
// the first part was accepted sends the initial "NO" as guid.
void abandon(const Job &job, const QString &guid)
{
    THttpClient http;
    http.UseCookies = true;
    http.TimeoutMs = 10000;
    TFormPart name;
    name.Name = "FN";
    name.Data = job.path.toUtf8();
    const QByteArray body = MultipartBody({name}, http.ContentType);
    http.Post(job.web + QStringLiteral("ClentForm.aspx?LX=FKSendFileQX&CKID=%1&GUID=%2")
                            .arg(job.peer)
                            .arg(QString::fromLatin1(QUrl::toPercentEncoding(guid))),
              body);
}

// Sends the file as a chain of POSTs: the first carries the GUID "NO", and each later one the
// token returned by the part before it. A file of 5000000 bytes goes as 2097152, 2097152 and
// 805696 bytes. On failure, chain holds the token of the parts the service still keeps, for the
// caller to abandon; it is empty when there is nothing to drop.
quint8 upload(const Job &job, QString &error, QString &chain)
{
    QFile f(job.path);
    if (!f.open(QIODevice::ReadOnly)) {
        error = QStringLiteral("无法读取文件");
        return Failed;
    }
    // The size is read again here, not taken from the job. An empty file must be refused: the loop
    // below would not run once, and the upload would count as done with nothing sent.
    const qint64 size = f.size();
    if (size <= 0 || size > MaxTransferSize) {
        error = QStringLiteral("文件大小不正确");
        return Failed;
    }
    QString guid = QStringLiteral("NO");
    qint64 pos = 0;
    while (pos < size) {
        if (job.cancel->load()) {
            abandon(job, guid);
            return Cancelled;
        }
        // The comparison includes equality so that a file of exactly 2097152 bytes goes out as one
        // final part. Otherwise the loop would end without a request marked IsEnd=YES.
        const bool last = size - pos <= OfflinePartSize;
        const qint64 part = std::min(OfflinePartSize, size - pos);
        QByteArray bytes;
        if (f.seek(pos))
            bytes = f.read(part);
        // Catches a failed seek as well as a file that became shorter during the upload.
        if (bytes.size() != part) {
            error = QStringLiteral("无法读取文件");
            return Failed;
        }
        const QString g = QString::fromLatin1(QUrl::toPercentEncoding(guid));
        // Only the final request describes the whole transfer (sender, number, window kind,
        // group); earlier ones just extend the chain. The token and the IsEnd value are filled in
        // by one arg call, so escapes in the token, such as %7B for a brace, are not taken for
        // placeholders. The %7 left in the text does no harm to the last arg either, which fills
        // the lowest number, %6.
        const QString url =
            last ? QStringLiteral("%1ClentForm.aspx?LX=FKSendFile&FYID=%2&CKID=%3&FNHM=%4&MainID=")
                           .arg(job.web)
                           .arg(job.own)
                           .arg(job.peer)
                           .arg(job.no) +
                       FileReqMainID() +
                       QStringLiteral("&QX=%1&FLX=%2&XXLB=%3&GUID=%4&IsEnd=%5&ZQID=%6")
                           .arg(7)
                           .arg(QStringLiteral("LXFILE"))
                           .arg(job.kind)
                           .arg(g, QStringLiteral("YES"))
                           .arg(job.group)
                 : job.web + QStringLiteral("ClentForm.aspx?LX=FKSendFile&CKID=%1&MainID=").arg(job.peer) +
                       FileReqMainID() + QStringLiteral("&GUID=%1&IsEnd=%2").arg(g, QStringLiteral("NO"));
        THttpClient http;
        http.UseCookies = true;
        TFormPart file;
        file.Name = "FD1";
        file.IsFile = true;
        file.FileName = job.path.toUtf8();
        file.ContentType = "multipart/form-data";
        file.Data = std::move(bytes);
        const QByteArray body = MultipartBody({file}, http.ContentType);
        file.Data.clear();
        http.ShouldCancel = [&job] { return job.cancel->load(); };
        const qint64 base = pos;
        // sent and total count the whole multipart body, so they are scaled to the file bytes of
        // this part. Halfway through the second full part the gauge shows 2097152 + 1048576 =
        // 3145728.
        http.OnUploadProgress = [&job, base, part](qint64 sent, qint64 total) {
            if (total > 0)
                job.done->store(base + std::min(part, sent * part / total));
        };
        const THttpResult r = http.Post(url, body);
        // Checked before the reply is looked at, so that a request broken off by the cancel is
        // reported as cancelled and not as a network error.
        if (job.cancel->load()) {
            abandon(job, guid);
            return Cancelled;
        }
        const QString reply = replyText(r.Body);
        if (SessionExpiredReply(r)) {
            // The web login ended under the upload (its password changed elsewhere, or the service
            // restarted): the service has dropped the parts, and the user is told why.
            error = QStringLiteral("错误:") + UploadLoginEndedText();
            // With an empty chain runWorker sends no abandon request for parts that are already
            // gone.
            chain.clear();
            return Failed;
        }
        if (!r.Ok) {
            // A refusal comes with a status of its own; its words are kept.
            error = ZkWeb::IsRefusal(r.Status, reply) ? reply : r.Error;
            return Failed;
        }
        // The service's refusals ("错误:…") are no chain token and no id.
        if (last ? !isNumber(reply) : !isChainToken(reply)) {
            // The reply can be any text, even a whole page, so only its first 200 characters are
            // kept.
            error = reply.isEmpty() ? QStringLiteral("上传失败") : reply.left(200);
            return Failed;
        }
        guid = reply;
        // After the final part the service holds a finished file, not an open chain, so there is
        // nothing left to abandon.
        chain = last ? QString() : guid;
        pos += part;
        job.done->store(pos);
    }
    return Done;
}

// Serves two ends: refusing an offer, and clearing the service's copy after a download. An
// answered request still counts as failed when its text begins with "错误".
bool deleteOffline(const Job &job, QString *reply)
{
    THttpClient http;
    http.UseCookies = true;
    http.TimeoutMs = 10000;
    const THttpResult r =
        http.Get(job.web + QStringLiteral("ClentForm.aspx?LX=DelOfflineFile&MID=%1&MainID=").arg(job.messageId) +
                 FileReqMainID());
    const QString text = replyText(r.Body);
    if (reply)
        *reply = text.left(255);
    return r.Ok && !text.startsWith(QStringLiteral("错误"));
}

// A good reply is the two characters "11" followed directly by the file's bytes. They are written
// to the working file, which gets the final name only when exactly job.size bytes have arrived;
// the other outcomes after opening it remove it.
quint8 download(const Job &job, QString &error, QString &saved)
{
    const QString partPath = WorkingFileName(job.savePath);
    QFile part(partPath);
    if (!part.open(QIODevice::WriteOnly | QIODevice::Truncate)) {
        error = QStringLiteral("无法写入文件");
        return Failed;
    }
    QByteArray prefix;
    QByteArray other; // the start of a reply that is no file: the service's words, if any
    qint64 written = 0;
    bool bad = false;
    THttpClient http;
    http.UseCookies = true;
    http.ShouldCancel = [&job] { return job.cancel->load(); };
    // The marker may be split between chunks: after "1" and then "1abc", prefix is "11" and only
    // "abc" is written. Returning false stops the transfer.
    http.OnData = [&](const QByteArray &chunk) {
        QByteArray rest = chunk;
        if (prefix.size() < 2) {
            const qsizetype need = 2 - prefix.size();
            prefix += rest.left(need);
            rest = rest.mid(need);
            if (prefix.size() == 2 && prefix != "11") {
                other = (prefix + rest).left(1024);
                bad = true;
            }
        }
        // The size is checked before writing, so a longer reply never puts more than the announced
        // size on disk.
        if (bad || written + rest.size() > job.size) {
            bad = true;
            return false;
        }
        if (!rest.isEmpty() && part.write(rest) != rest.size()) {
            bad = true;
            return false;
        }
        written += rest.size();
        job.done->store(written);
        return true;
    };
    const THttpResult r =
        http.Get(job.web + QStringLiteral("ClentForm.aspx?LX=DownOfflineFile&MID=%1&MainID=").arg(job.messageId) +
                 FileReqMainID());
    part.close();
    if (job.cancel->load()) {
        QFile::remove(partPath);
        return Cancelled;
    }
    if (!r.Ok || bad || prefix != "11" || written != job.size) {
        QFile::remove(partPath);
        // The service's refusal (an offer gone or past its seven days) is told in its words.
        const QString words = replyText(other);
        // Stopping in OnData can make the request itself count as failed, so the service's words
        // are tried before r.Error.
        error = !ZkWeb::RefusalText(words).isEmpty() ? words : !r.Ok ? r.Error : QStringLiteral("文件不完整");
        return Failed;
    }
    // Only a complete file replaces the reserved name; then the service may drop its copy.
    saved = CommitFileName(partPath, job.savePath);
    if (saved.isEmpty()) {
        QFile::remove(partPath);
        error = QStringLiteral("无法写入文件");
        return Failed;
    }
    // Set before the delete request, which may take seconds: from here on the file is complete,
    // even though workerDone has not run yet.
    job.saved->store(true);
    QThread::msleep(100);
    // The result is ignored: the file is already saved, and a copy left at the service does not
    // make the download fail.
    deleteOffline(job, nullptr);
    return Done;
}

} // namespace

QString UploadLoginEndedText()
{
    return QStringLiteral("登录已失效,未能发送文件");
}

// Starts at most one worker at a time; a call while one exists does nothing. The thread object is
// kept until workerDone has joined it.
void FileTransfer::runWorker(int kind)
{
    if (m_worker)
        return;
    // Cleared before the thread starts, or a cancel meant for an earlier worker would end this one
    // at once.
    m_cancelWorker = false;
    Job job;
    job.web = WebBase;
    job.path = FilePath;
    job.savePath = SavePath;
    job.own = OwnUid;
    job.peer = PeerId;
    job.no = TransferNo;
    job.group = GroupId;
    job.kind = WindowKind;
    job.size = FileSize;
    job.messageId = MessageId;
    job.cancel = &m_cancelWorker;
    job.done = &m_doneBytes;
    job.saved = &m_workerSaved;
    if (kind != Refuse)
        speedTimer(true);
    m_worker = QThread::create([this, kind, job] {
        QString error;
        QString saved;
        quint8 result = Failed;
        if (kind == Upload) {
            QString chain;
            result = upload(job, error, chain);
            // A failed upload leaves nothing behind at the service either.
            if (result == Failed && !chain.isEmpty())
                abandon(job, chain);
        } else if (kind == Download)
            result = download(job, error, saved);
        else
            result = deleteOffline(job, nullptr) ? Done : Failed;
        // The strings are captured by value because the worker's locals are gone when the call
        // runs. With this as context it runs on the transfer's thread, and Qt drops it if the
        // object is destroyed first.
        QMetaObject::invokeMethod(
            this, [this, kind, result, error, saved] { workerDone(kind, result, error, saved); }, Qt::QueuedConnection);
    });
    m_worker->start();
}

void FileTransfer::workerDone(int kind, quint8 result, const QString &error, const QString &saved)
{
    if (m_worker) {
        // The worker posts its report as its last step, so this wait is short. It has to come
        // before the delete, since a QThread must not be destroyed while running.
        m_worker->wait();
        delete m_worker;
        m_worker = nullptr;
    }
    speedTimer(false);
    LastError = error;
    // Tested only after the thread is released, so that a transfer that ended meanwhile still
    // frees its worker but raises no second ending.
    if (m_finished)
        return;
    if (kind == Upload) {
        Result = result;
        if (result == Failed)
            Refusal = ZkWeb::RefusalText(error);
        raise(result == Done ? teOfflineSent : result == Cancelled ? teCancelled : teError);
    } else if (kind == Download) {
        if (result == Done) {
            Result = 3;
            SavePath = saved;
            FilePath = SavePath;
            raise(teOfflineReceived);
        } else {
            Result = 4;
            // Also covers the case where download could not open the working file and returned
            // without removing it.
            QFile::remove(WorkingFileName(SavePath));
            if (result == Failed)
                Refusal = ZkWeb::RefusalText(error);
            raise(result == Cancelled ? teCancelled : teError);
        }
    } else if (result == Done) {
        raise(teOfflineRefused);
    }
    // Reached by each kind of worker. A refusal the service did not take raises no event, but the
    // transfer still ends here.
    finish();
}
