#pragma once
// The messenger's one TCP session to the session server, without widgets: connection and
// reconnection every 15 s, reassembly of the 37-byte-header messages, dispatch into signals,
// the login request and the small senders other windows use. The login dialog owns it and
// shows what its signals report.
#include "msgtasks.h"
#include "zkconst.h"
#include "zknetconst.h"

#include <QAbstractSocket>
#include <QByteArray>
#include <QObject>
#include <functional>

class QTcpSocket;
class QImage;
class SeamTimer;

struct TPicMsg {
    qint64 PicID = 0;
    qint32 UserID = 0;
    qint32 TargetID = 0;
    QByteArray Data;
    qint32 SeqNo = 0;
    qint32 PicCrc = 0;
};
Q_DECLARE_METATYPE(TPicMsg)

namespace ZkCmd {
enum : quint8 {
    Login = 1,
    Kicked = 2,
    ServerIgnored = 3,
    LoginOK = 4,
    LoginConflict = 5,
    LoginBadPassword = 6,
    LoginLocked = 7,
    Quit = 9,
    FriendOnline = 11,
    FriendOffline = 12,
    FileSenderAddr = 21,
    FileReceiverAddr = 22,
    UploadHead = 28,
    GetHead = 29,
    ServerText = 30,
    SetHeadFromPhoto = 31,
    NewMsgNotice = 32,
    UploadGroupHead = 33,
    SetGroupHeadFromPhoto = 34,
    GetGroupPics = 35,
    SetStatus = 37,
    Heartbeat = 38,
    ServerReady = 39,
};
}

// Hooks other windows send through (set by the session's owner).
extern std::function<void(qint32 id, TXXLB kind)> SendMsgNoticeProc;
extern std::function<bool(QImage &bitmap, int kind, int size, qint64 uid)> GetHeadProc;
// True while a login stands on the session (notices go out at once); unset counts as online.
extern std::function<bool()> SessionOnlineProc;

class TZkSession : public QObject
{
    Q_OBJECT
public:
    static constexpr int ReLoginMs = 15000;
    static constexpr int HeartbeatPauseMs = 10;
    static constexpr int MaxBody = 65535;

    explicit TZkSession(QObject *parent = nullptr);
    ~TZkSession() override;

    static quint32 NewSessionNumber();

    // Activates the socket (host and port from ZkNetConst).
    void OpenSession();
    bool Connected() const;
    void SendLogin();
    void AnswerConflict(bool takeOver);
    void Logout();
    bool SendFramedPacket(const QByteArray &text, quint8 cmd, qint32 targetId, qint32 param1);
    // False, nothing sent, when the body does not fit the 16-bit length.
    bool SendFramedBytes(const QByteArray &body, TNetHead head);
    bool SendOwnHead(const QImage &picture);
    bool SendGroupHead(const QImage &picture, qint32 groupId);
    void SendTaskPacket(const TTaskType &task, int key);
    void SendMsgNotice(qint32 id, TXXLB kind);
    void SendStatus();
    // The picture queue's retry: drops tasks sent too often, sends the first one again.
    void SendQueuedTask();

    quint32 SessionNumber = 0;
    qint32 OwnUID = 0;
    bool LoggedIn = false;
    bool Kicked = false;
    bool AutoLogin = false;
    // Asked before an automatic login of an account typed in no box (start-up or partner): false
    // when it must not go out (the login form's running-copy check).
    std::function<bool()> MayAutoLogin;
    bool MainReady = false;
    // The server accepted a login on the connection that is up now.
    bool Online = false;
    QTcpSocket *ClientSocket1;
    SeamTimer *TimerReLogin;
    TNetReader Reader{MaxBody};

signals:
    void UserOnLine(int online);
    void HYIsOnLine(qint64 uid, bool offline);
    void HaveMsg(int kind, int count);
    void ONSendPic(const TPicMsg &msg);
    void ONSendQunPic(const TPicMsg &msg);
    void FilePeerAddress(qint32 userId, qint32 transfer, int port, int cmd, const QString &ip);
    // The server refused a file address notice (cmd 21 or 22) of the transfer with the peer.
    void FileRefused(qint32 userId, qint32 transfer, int cmd, const QString &words);
    void LoginAccepted(bool again); // again: a re-login after a reconnect
    void LoginConflict();
    void LoginBadPassword();
    void LoginLocked();
    void KickedOut(const QString &message);
    void ServerText(const QString &text);
    void ServerReady();
    void DotChanged(const QColor &color);

private:
    // Notices of messages posted while no login stood: sent once the next login is accepted.
    QList<QPair<qint32, TXXLB>> PendingNotices;
    void sendPendingNotices();
    void onConnected();
    void onDisconnected();
    void onError(QAbstractSocket::SocketError error);
    void onReadyRead();
    void dispatch(const TNetMessage &m);
    void answerHeartbeat(TNetHead head);
    void reLoginTick();
    void accepted(const TNetHead &head, const QByteArray &body);
};
