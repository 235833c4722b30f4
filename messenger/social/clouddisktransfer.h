#pragma once
// One transfer of a cloud file row, without widgets: an upload in 2 MiB parts read from the file
// as they are sent, or a download streamed into a temporary file beside the target and renamed
// when whole. An upload runs on one of the long-lived upload workers, a download on a thread of
// its own; Progress and Finished arrive queued on the thread the object lives on. Destroying the
// object cancels the transfer and waits for its end.
#include <QObject>
#include <QString>
#include <atomic>
#include <functional>

class QThread;

enum TCloudTransferState : quint8 {
    ctsUploaded = 0,
    ctsUploadFailed = 1,
    ctsUploadCancelled = 2,
    ctsDownloaded = 3,
    ctsNotDownloaded = 4,
};

class CloudTransfer : public QObject
{
    Q_OBJECT
public:
    // Uploads of all rows in flight at one time.
    static constexpr int MaxUploads = 2;
    // Progress while a part or a download travels comes at most this often (and at each part's end).
    static constexpr int ProgressEveryMs = 40;

    explicit CloudTransfer(QObject *parent = nullptr);
    ~CloudTransfer() override;

    // RowMode 0 into the group files of OwnerId, 2 into the cloud disk. Only the bare file name
    // goes to the server.
    void StartUpload(const QString &Path, qint64 OwnerId, qint64 UploaderId, quint8 RowMode);
    // Into Target (mode 0644); nothing is left there when the download fails.
    void StartDownload(qint64 FileId, const QString &Target);
    void Cancel();
    bool Busy() const;

    // Uploads posting now, and uploads waiting for one of them to end (they hold no thread).
    static int UploadsInFlight();
    static int UploadsWaiting();

signals:
    void Progress(qint64 Done, qint64 Total);
    // FileId: the new id of a finished upload (0 when the reply was no number); SavedPath of a
    // finished download, or why a failed upload or download ended (empty after a cancel).
    void Finished(quint8 State, qint64 FileId, const QString &SavedPath);

private:
    void runUpload();
    void runDownload(qint64 fileId, QString target);
    void launch(std::function<void()> work);
    static void passSlotLocked();
    static void giveWorkerLocked(CloudTransfer *t);
    static void uploadWorker();

    // SlotHanded: given a place, not yet taken by a worker.
    enum TSlot : quint8 { SlotNone, SlotWaiting, SlotHanded, SlotRunning };
    QThread *m_thread = nullptr; // of a download
    std::atomic_bool m_cancel{false};
    TSlot m_slot = SlotNone; // guarded by the upload line's lock
    QString m_upPath;
    qint64 m_upOwner = 0;
    qint64 m_upUploader = 0;
    quint8 m_upMode = 0;
};
