#pragma once
// One file transfer between the user and one peer, without widgets: online peer to peer over UDP
// (37-byte headers, 8000-byte parts, stop and wait) or through the file relay beside the session
// server (4096-byte parts), or offline through the web service in 2 MiB parts. Sockets are
// asynchronous on the thread the object lives on; uploads and downloads run on a worker thread of
// their own and report back by queued calls. Timers use the clock seam.
//
// How a conversation window uses it (through TSendRecvFrame, which owns one engine):
//   offer:   row->TransferNo = n; row->Start(path, ownUid, 0, kind, tmSendOnline, peer);
//            teOffered arrives -> post FileOfferText(name, n, size) as mkFileOffer.
//   receive: on mkFileOffer, ParseFileOffer(msg, offer) (false: ignore the offer);
//            row->TransferNo = offer.FNHM; row->Start(offer.FN, ownUid, offer.Size, kind,
//            tmRecvOnline, peer); the user's "接收"/"另存为" calls Accept(path or empty).
//   offline: the sender's "发送离线文件" calls SendOffline (teToOffline: post mkFileToOffline);
//            an mkOfflineFileOffer row sets MessageId and starts tmRecvOffline.
//   cancel:  Cancel() ("取消"/"拒绝", and for every row when the window closes).
//   peer addresses (session commands 21/22) reach the engine through RouteFilePeerAddress,
//            which the session hook calls; windows need not route them.
//   end:     every transfer ends once with Finished(); the row then releases itself.
#include "msgpicid.h"

#include <QHostAddress>
#include <QObject>
#include <QString>
#include <atomic>
#include <memory>

class QThread;

enum TTransferMode : quint8 {
    tmSendOnline = 0,
    tmRecvOnline = 1,
    tmSendOffline = 2,
    tmRecvOffline = 3,
    tmSendToGroup = 4,
};

enum TTransferEvent : quint8 {
    teOffered = 0,
    teCancelled = 1,
    teToOffline = 2,
    teOfflineSent = 3,
    teOfflineReceived = 4,
    teError = 5,
    teSendAborted = 6,
    teRecvAborted = 7,
    tePeerCancelledSend = 8,
    tePeerCancelledRecv = 9,
    teNetworkFailure = 10,
    teOnlineSent = 11,
    teOnlineReceived = 12,
    teOfflineRefused = 13,
};

// Commands of the transfer packets.
namespace FileCmd {
enum : quint8 {
    RelayJoin = 1,
    RelayText = 4,
    Data = 16,
    End = 17,
    Ack = 18,
    Resend = 19,
    SenderAddr = 21,
    ReceiverAddr = 22,
    Hello = 23,
    HelloAck = 24,
    PeerAddr = 27,
    Cancel = 36,
};
}

constexpr int UdpPartSize = 8000;
constexpr int RelayPartSize = 4096;
constexpr qint64 OfflinePartSize = 2097152;
// Sizes travel as unsigned 32-bit numbers: larger files cannot be offered.
constexpr qint64 MaxTransferSize = 0xFFFFFFFFLL;

// {FN}name{/FN}{FNHM}number{/FNHM}{Size}bytes{/Size}
struct TFileOffer {
    QString FN;
    qint32 FNHM = 0;
    qint64 Size = 0;
};
QString FileOfferText(const QString &Name, qint32 No, qint64 Size);
// False for a text that is no offer or whose size is not a number from 1 to MaxTransferSize.
bool ParseFileOffer(const QString &Text, TFileOffer &Offer);
// A name a peer sent, made safe to save: the last component after "/" or "\", control characters
// dropped, "未命名" for an empty, "." or ".." name.
QString SafeReceivedName(const QString &Name);
// Path itself when free (no file and no file being received there), else "name(1).ext", "name(2).ext", ...
QString UniqueFileName(const QString &Path);
// A file being received is written under a working name beside its final one and takes the
// final name only when whole, so a broken transfer never leaves a part that looks complete.
QString WorkingFileName(const QString &Final);
// Picks a free final name for Path (numbered as UniqueFileName) and creates its working file
// exclusively with mode 0644; the final name, empty when no working file can be created.
QString ReserveFileName(const QString &Path);
// Gives the whole working file its final name, or the next free numbered one when that name was
// taken meanwhile (nothing is replaced); the name it got, empty on failure.
QString CommitFileName(const QString &Working, const QString &Final);
// Why an upload ended when the web login it ran under ended (a password changed elsewhere).
QString UploadLoginEndedText();
// "速度:%s/S 剩余:%s"
QString SpeedLine(qint64 BytesPerSecond, const QString &RemainText);

// Speed and time left of a transfer: bytes over the time between the newest of five samples
// (bytes done, ms) and the oldest, which is the moment the transfer started moving until five
// samples have been taken.
class TTransferSpeed
{
public:
    // The transfer starts (again) moving now: every sample is this one.
    void Start(qint64 Bytes, qint64 Ms);
    void Sample(qint64 Bytes, qint64 Ms);
    // Bytes per second; 0 before any time has passed.
    qint64 BytesPerSecond() const;
    // "hh:mm:ss" until Total at this speed, "--:--:--" without one.
    QString RemainText(qint64 Total) const;
    QString Line(qint64 Total) const { return SpeedLine(BytesPerSecond(), RemainText(Total)); }

private:
    qint64 m_bytes[5] = {};
    qint64 m_ms[5] = {};
};

class FileTransfer : public QObject
{
    Q_OBJECT
public:
    explicit FileTransfer(QObject *parent = nullptr);
    ~FileTransfer() override;

    // Where the transfer goes; taken from the messenger's globals at construction.
    QString ServerHost; // rendezvous (UDP) and, on ServerPort + 1, the file relay
    int ServerPort = 0;
    QString WebBase; // "http://host:port/" of the web service
    QString HeadCrc; // the CRC text of the own login reply (relay join)
    QString RecvDir; // where received files go ("<UserDir>RecvFiles/")
    int UdpPortFirst = 3333;
    int UdpPortLast = 4999;

    // Set by the window before Start.
    qint32 TransferNo = 0;
    qint64 MessageId = 0; // the mkOfflineFileOffer message (tmRecvOffline)
    qint32 GroupId = 0;   // ZQID of group uploads

    // False (nothing started) for a file that cannot be sent: Error holds the text to show
    // ("不能传送0字节长度的文件!" for an empty file).
    bool Start(const QString &FileName, qint32 OwnUid, qint64 Size, quint8 WindowKind, TTransferMode Mode,
               qint32 PeerId, QString *Error = nullptr);
    // Receiver: accept into SaveAs (chosen by the user) or, when empty, into RecvDir. False (and
    // Error) when no file could be created.
    bool Accept(const QString &SaveAs = {}, QString *Error = nullptr);
    // Sender of an online offer: upload it for the peer instead.
    void SendOffline();
    // "取消" / "拒绝": what it does depends on the state (upload, download, online, offer).
    void Cancel();
    // The peer's public address from the session (RelayedCmd 22: we send; 21: we receive).
    void SetPeerAddress(const QString &Ip, int Port, quint8 RelayedCmd);
    // The server refused the transfer: it ends in the server's words (teError).
    void Refused(const QString &Words);

    TTransferMode Mode = tmSendOnline;
    quint8 WindowKind = 0;
    qint32 OwnUid = 0;
    qint32 PeerId = 0;
    QString FileName; // name without folder
    QString FilePath; // file sent; after a finished receive the saved file
    QString SavePath; // file being received
    qint64 FileSize = 0;
    quint8 Path = 0; // 0 none chosen, 1 relay, 2 direct UDP
    quint32 AckedOffset = 0;
    quint8 CancelState = 0; // 0 normal, 1 ended by the peer, 2 cancelled here
    quint8 Result = 0;
    bool OnlineRunning = false;
    QString LastError; // why a transfer failed (teError), for the log
    QString Refusal;   // the service's words when it refused the transfer (teError)

    bool Uploading() const;
    bool Downloading() const;
    bool Running() const { return m_started && !m_finished; }
    bool IsFinished() const { return m_finished; }
    qint64 DoneBytes() const { return m_doneBytes.load(); }
    int UdpPort() const;
    bool RelayConnected() const;

signals:
    void TransferEvent(quint8 Code);
    // Bytes done changed (the gauge).
    void Progress(qint64 Done, qint64 Total);
    // Once a second while running: "速度:…/S 剩余:…" and "done/total".
    void SpeedChanged(const QString &SpeedLine, const QString &SizeLine);
    // The transfer ended (exactly once).
    void Finished();

private:
    struct Private;
    std::unique_ptr<Private> d;
    bool m_started = false;
    bool m_finished = false;
    std::atomic<qint64> m_doneBytes{0};
    std::atomic<bool> m_cancelWorker{false};
    std::atomic<bool> m_workerSaved{false}; // the download's file is complete in its place
    QThread *m_worker = nullptr;

    void openEndpoints();
    void registerAddress(quint8 Cmd);
    void onDatagrams();
    void onRelayData();
    void onRelayConnected();
    void handle(const QByteArray &head, const QByteArray &body, bool viaRelay, const QHostAddress &from,
                quint16 fromPort);
    void sendChunk(quint32 askedOffset, bool viaRelay);
    void storeChunk(const QByteArray &head, const QByteArray &body, bool viaRelay, const QHostAddress &from,
                    quint16 fromPort);
    void sendPacket(quint8 Cmd, quint32 Param1, const QByteArray &body, bool viaRelay, const QHostAddress &to = {},
                    quint16 toPort = 0);
    void sendOutTick();
    void speedTick();
    void speedTimer(bool on);
    void startSpeed();
    void runWorker(int kind);
    void workerDone(int kind, quint8 result, const QString &error, const QString &saved);
    // Ends a receive that cannot go on (teError, or Code), telling the peer.
    void failReceive(const QString &why, quint8 Code = teError);
    void finish();
    void raise(quint8 Code);
    void closeFile(bool removeReceived);
};

// Hands a session 21/22 address notice to the live transfer with the peer and number: 22 only to a
// sending transfer, 21 only to a receiving one; nothing when there is none.
void RouteFilePeerAddress(qint32 PeerUid, qint32 TransferNo, int Port, quint8 Cmd, const QString &Ip);
// Ends the live transfer with the peer and number whose notice Cmd the server refused (21: our
// offer, 22: our acceptance) with the server's words (teError, Refusal set).
void RouteFileRefusal(qint32 PeerUid, qint32 TransferNo, quint8 Cmd, const QString &Words);
