/*
 * Runs the messenger's TCP session with the server: connecting, logging in, reconnecting, and
 * turning incoming messages into signals. Bytes read from the socket go through Reader, which
 * yields whole messages, and dispatch branches on the command in each header. Outgoing messages
 * are built from a TNetHead and a body, mostly through SendFramedBytes. Online means that a login
 * stands now, LoggedIn that one has succeeded before, and Kicked that no reconnect may follow;
 * these flags steer the timer and the repeated login. A login is sent from here once the server
 * reports ready, not directly on connecting.
 */
#include "zksession.h"

#include "clock.h"
#include "gbk.h"
#include "httpcomm.h"
#include "idhashcrc.h"
#include "nodelist.h"
#include "sealconst.h"

#include <QBuffer>
#include <QColor>
#include <QImage>
#include <QTcpSocket>
#include <QUuid>

#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/socket.h>

// These hooks start out empty, and calling an empty std::function throws, so test them before use.
std::function<void(qint32, TXXLB)> SendMsgNoticeProc;
std::function<bool(QImage &, int, int, qint64)> GetHeadProc;
std::function<bool()> SessionOnlineProc;

namespace {
// A body that cannot be parsed gives an empty text, so a numeric field read from it becomes 0.
QString nodeValue(const QByteArray &body, const QString &name)
{
    TNodeList list;
    try {
        list.SetText(Gbk::decode(body));
    } catch (const NodeListError &) {
        return {};
    }
    return list.GetValue(name);
}
} // namespace

TZkSession::TZkSession(QObject *parent)
    : QObject(parent), ClientSocket1(new QTcpSocket(this)), TimerReLogin(new SeamTimer(this))
{
    qRegisterMetaType<TPicMsg>();
    // Chosen when the session object is built, not per login; SendLogin passes it to the server as
    // SFYZ.
    SessionNumber = NewSessionNumber();
    TimerReLogin->setInterval(ReLoginMs);
    connect(TimerReLogin, &SeamTimer::timeout, this, &TZkSession::reLoginTick);
    connect(ClientSocket1, &QTcpSocket::connected, this, &TZkSession::onConnected);
    connect(ClientSocket1, &QTcpSocket::disconnected, this, &TZkSession::onDisconnected);
    connect(ClientSocket1, &QTcpSocket::errorOccurred, this, &TZkSession::onError);
    connect(ClientSocket1, &QTcpSocket::readyRead, this, &TZkSession::onReadyRead);
}

TZkSession::~TZkSession()
{
    // The socket is a child and is destroyed after this body. Closing it then could still signal
    // disconnected, and the slot would run on a half-destroyed session.
    ClientSocket1->disconnect(this);
}

quint32 TZkSession::NewSessionNumber()
{
    return StrCrc32(QUuid::createUuid().toString().toLatin1());
}

void TZkSession::OpenSession()
{
    // A connect already under way is left alone, so calling this repeatedly does no harm.
    if (ClientSocket1->state() != QAbstractSocket::UnconnectedState)
        return;
    // Half a message left from the old connection would otherwise be joined to the first bytes of
    // the new one.
    Reader.reset();
    ClientSocket1->connectToHost(ZkNetConst::ServerHost, quint16(ZkNetConst::ServerPort));
}

bool TZkSession::Connected() const
{
    return ClientSocket1->state() == QAbstractSocket::ConnectedState;
}

void TZkSession::onConnected()
{
    ClientSocket1->setSocketOption(QAbstractSocket::KeepAliveOption, 1);
    WriteLog(QStringLiteral("客户端:设置心跳包成功"));
    // A dead peer is noticed after 3 s of silence, probed every second.
    const int fd = int(ClientSocket1->socketDescriptor());
    const int idle = 3;
    const int interval = 1;
    // The second option is not tried once the first has failed. Failure is just logged; the
    // connection goes on with the system's keepalive timing.
    const bool tuned = fd >= 0 && setsockopt(fd, IPPROTO_TCP, TCP_KEEPIDLE, &idle, sizeof idle) == 0 &&
                       setsockopt(fd, IPPROTO_TCP, TCP_KEEPINTVL, &interval, sizeof interval) == 0;
    WriteLog(tuned ? QStringLiteral("客户端:接收到心跳包吗?") : QStringLiteral("客户端:WSAIoctl KeepAlive Error!"));
    emit DotChanged(Qt::yellow);
    TimerReLogin->stop();
}

void TZkSession::onDisconnected()
{
    // LoggedIn is deliberately left as it is: after the reconnect it makes the ServerReady branch
    // log in again.
    Online = false;
    if (!Kicked)
        TimerReLogin->start();
    emit UserOnLine(0);
    emit DotChanged(Qt::white);
    MainReady = false;
}

void TZkSession::onError(QAbstractSocket::SocketError error)
{
    if (error == QAbstractSocket::ConnectionRefusedError)
        WriteLog(QStringLiteral("服务器未启动:%1").arg(int(error)));
    else
        WriteLog(QStringLiteral("TCP通讯错误号:%1").arg(int(error)));
    // Every failed connect keeps the reconnect going, not only a refused one; never after a kick.
    if (!Kicked && ClientSocket1->state() != QAbstractSocket::ConnectedState)
        TimerReLogin->start();
}

void TZkSession::reLoginTick()
{
    // A tick that falls into a pending connect writes the log line and nothing else.
    if (ClientSocket1->state() == QAbstractSocket::UnconnectedState)
        OpenSession();
    WriteLog(QStringLiteral("掉线后重新连接"));
}

void TZkSession::onReadyRead()
{
    // Messages are cut from the stream whole: two in one read, or a header split over reads,
    // lose nothing.
    const QList<TNetMessage> messages = Reader.feed(ClientSocket1->readAll());
    for (const TNetMessage &m : messages)
        dispatch(m);
}

// Login results change the session's state here or in accepted; most other commands just unpack
// their fields into a signal. Unknown commands are ignored.
void TZkSession::dispatch(const TNetMessage &m)
{
    const TNetHead &h = m.Head;
    switch (h.Cmd) {
    case ZkCmd::Kicked:
        // Set before the connection drops, so that onDisconnected does not start the reconnect
        // timer and ServerReady does not repeat the login.
        Kicked = true;
        Online = false;
        emit UserOnLine(0);
        emit KickedOut(nodeValue(m.Body, QStringLiteral("Msg")));
        return;
    case ZkCmd::LoginOK:
        return accepted(h, m.Body);
    case ZkCmd::LoginConflict:
        // The identity is stored already, but Online stays false until the user decides and
        // AnswerConflict(true) is called.
        OwnUID = h.UserID;
        ZkNetConst::MyNickName = nodeValue(m.Body, QStringLiteral("NC"));
        ZkNetConst::MyHeadCrc = nodeValue(m.Body, QStringLiteral("CRC"));
        emit LoginConflict();
        return;
    case ZkCmd::LoginBadPassword:
        emit LoginBadPassword();
        return;
    case ZkCmd::LoginLocked:
        emit LoginLocked();
        return;
    case ZkCmd::FriendOnline:
    case ZkCmd::FriendOffline: {
        bool ok = false;
        // The body is a plain decimal number here, not a node list; anything else is dropped.
        const qint64 uid = Gbk::decode(m.Body).trimmed().toLongLong(&ok);
        // The second argument is true when the friend went offline, whatever the signal's name
        // suggests.
        if (ok)
            emit HYIsOnLine(uid, h.Cmd == ZkCmd::FriendOffline);
        return;
    }
    case ZkCmd::FileSenderAddr:
    case ZkCmd::FileReceiverAddr: {
        const int port = nodeValue(m.Body, QStringLiteral("PT")).toInt();
        emit FilePeerAddress(h.UserID, h.Param2, port, h.Cmd, nodeValue(m.Body, QStringLiteral("IP")));
        return;
    }
    case ZkCmd::GetHead:
    case ZkCmd::GetGroupPics: {
        if (h.TargetID < 0)
            return;
        TPicMsg pic;
        // The 64-bit ID travels in two header fields, Param2 and Param3, the same pair that
        // SendTaskPacket fills.
        pic.PicID = MakeInt64(h.Param2, h.Param3);
        pic.UserID = h.UserID;
        pic.TargetID = h.TargetID;
        pic.Data = m.Body;
        pic.SeqNo = h.SeqNo;
        pic.PicCrc = h.PicCrc;
        if (h.Cmd == ZkCmd::GetHead)
            emit ONSendPic(pic);
        else
            emit ONSendQunPic(pic);
        return;
    }
    case ZkCmd::ServerText:
        // A refused file address notice belongs to its transfer, not to a box.
        if ((h.Param1 == ZkCmd::FileSenderAddr || h.Param1 == ZkCmd::FileReceiverAddr) && h.Param2 != 0)
            emit FileRefused(h.UserID, h.Param2, int(h.Param1), Gbk::decode(m.Body));
        else
            emit ServerText(Gbk::decode(m.Body));
        return;
    case ZkCmd::NewMsgNotice:
        // The message kind is the low byte of Param3: 0x0102 gives 2.
        emit HaveMsg(h.Param3 & 0xFF, 1);
        return;
    case ZkCmd::Heartbeat:
        return answerHeartbeat(h);
    case ZkCmd::ServerReady:
        emit DotChanged(Qt::green);
        emit ServerReady();
        // Two cases log in by themselves: a requested automatic login, and a reconnect after an
        // earlier success unless the user was kicked.
        if (AutoLogin || (LoggedIn && !Kicked)) {
            const bool first = AutoLogin && !LoggedIn;
            AutoLogin = false;
            // MayAutoLogin is asked for the first login only. AutoLogin is already cleared, so a
            // refusal is not asked again at the next ServerReady; a reconnect has LoggedIn set and
            // skips the question.
            if (first && MayAutoLogin && !MayAutoLogin())
                return;
            SendLogin();
        }
        return;
    default:
        return; // 3, the business relay's commands above 39 and the rest: nothing to do
    }
}

void TZkSession::accepted(const TNetHead &head, const QByteArray &body)
{
    // Must be read before LoggedIn is set below, or the first login would look like a repeated
    // one.
    const bool again = LoggedIn;
    OwnUID = head.UserID;
    ZkNetConst::MyNickName = nodeValue(body, QStringLiteral("NC"));
    ZkNetConst::MyHeadCrc = nodeValue(body, QStringLiteral("CRC"));
    Online = true;
    emit UserOnLine(1);
    LoggedIn = true;
    emit LoginAccepted(again);
    // Needs Online to be true already; otherwise SendMsgNotice would put each notice straight back
    // into the list.
    sendPendingNotices();
    if (again) {
        // The server may have been restarted with the web service: the next poll must not fail
        // on a cookie it forgot. Queued, so the read handler never waits on the web.
        QMetaObject::invokeMethod(
            this, [] { CheckWebSession(); }, Qt::QueuedConnection);
    }
}

void TZkSession::answerHeartbeat(TNetHead head)
{
    // The sum is made unsigned because it may wrap around, and signed overflow is undefined.
    head.Param1 = qint32(quint32(head.Param1) + quint32(SealConst::kHeartbeatStep));
    // The check is computed from the header, so it has to follow the change of Param1.
    head.Check = CalcHeadCheck(head);
    const QByteArray bytes = head.toBytes();
    // The pause is a timer: the user-interface thread never sleeps.
    SeamTimer::singleShot(HeartbeatPauseMs, this, [this, bytes] {
        emit DotChanged(Qt::blue);
        // The connection may have closed during the pause.
        if (Connected())
            ClientSocket1->write(bytes);
    });
}

void TZkSession::SendLogin()
{
    // Cleared before the connection test, so even an attempt that sends nothing leaves the session
    // without a user.
    OwnUID = 0;
    Online = false;
    if (!Connected())
        return;
    QString body;
    AddNodeText(body, QStringLiteral("UseLX"), QStringLiteral("1"), true);
    AddNodeText(body, QStringLiteral("UseName"), LoginAccount, false);
    // The digest is taken over the GBK bytes. For a password with Chinese characters UTF-8 would
    // give another digest; for plain ASCII both agree.
    AddNodeText(body, QStringLiteral("PassWord"), MD5Hex(Gbk::encode(LoginPassword)), false);
    AddNodeText(body, QStringLiteral("IsHide"), QString::number(ZkNetConst::MyHideLog), false);
    AddNodeText(body, QStringLiteral("SFYZ"), QString::number(SessionNumber), false);
    if (!SendFramedPacket(Gbk::encode(body), ZkCmd::Login, 0, 0))
        TimerReLogin->start();
}

void TZkSession::AnswerConflict(bool takeOver)
{
    SendFramedPacket(Gbk::encode(takeOver ? QStringLiteral("<Msg>继续</Msg>") : QStringLiteral("<Msg>取消</Msg>")),
                     ZkCmd::LoginConflict, 0, 0);
    if (takeOver) {
        // Taking over counts as logged in at once, without waiting for LoginOK. LoginAccepted gets
        // false, so this is reported as a first login even after a reconnect.
        Online = true;
        emit UserOnLine(1);
        LoggedIn = true;
        emit LoginAccepted(false);
        sendPendingNotices();
    } else {
        emit UserOnLine(0);
    }
}

void TZkSession::Logout()
{
    TimerReLogin->stop();
    // Has to precede disconnectFromHost, whose disconnected signal would otherwise restart the
    // timer in onDisconnected.
    Kicked = true; // no reconnect after the end
    if (Connected()) {
        TNetHead h;
        h.Cmd = ZkCmd::Quit;
        ClientSocket1->write(BuildNetMessage(h, {}));
        ClientSocket1->flush();
        ClientSocket1->disconnectFromHost();
    }
}

bool TZkSession::SendFramedPacket(const QByteArray &text, quint8 cmd, qint32 targetId, qint32 param1)
{
    TNetHead h;
    h.Cmd = cmd;
    h.TargetID = targetId;
    h.Param1 = param1;
    return SendFramedBytes(text, h);
}

bool TZkSession::SendFramedBytes(const QByteArray &body, TNetHead head)
{
    // True from this function means that the socket accepted the bytes for sending, not that the
    // server has received them.
    if (body.size() > MaxBody || !Connected())
        return false;
    return ClientSocket1->write(BuildNetMessage(head, body)) >= 0;
}

static QByteArray pngBytes(const QImage &picture)
{
    QByteArray out;
    QBuffer b(&out);
    b.open(QIODevice::WriteOnly);
    // A failed save may leave partial data behind; clearing it lets callers test for empty.
    if (!picture.save(&b, "PNG"))
        out.clear();
    return out;
}

bool TZkSession::SendOwnHead(const QImage &picture)
{
    const QByteArray png = pngBytes(picture);
    if (png.isEmpty())
        return false;
    TNetHead h;
    h.Cmd = ZkCmd::UploadHead;
    h.UserID = OwnUID;
    return SendFramedBytes(png, h);
}

bool TZkSession::SendGroupHead(const QImage &picture, qint32 groupId)
{
    const QByteArray png = pngBytes(picture);
    if (png.isEmpty())
        return false;
    TNetHead h;
    h.Cmd = ZkCmd::UploadGroupHead;
    // The UserID field carries the group's number here, where SendOwnHead puts the user's own.
    h.UserID = groupId;
    return SendFramedBytes(png, h);
}

// The task's key goes out as SeqNo. The send result is dropped: SendQueuedTask counts the try
// beforehand, so a failed send uses one up as well.
void TZkSession::SendTaskPacket(const TTaskType &task, int key)
{
    TNetHead h;
    h.Cmd = task.Cmd;
    h.TargetID = task.Slot;
    h.UserID = task.UserID;
    h.Param1 = task.Size;
    h.Param2 = Int64Hi(task.PicID);
    h.Param3 = Int64Lo(task.PicID);
    h.SeqNo = key;
    h.PicCrc = task.Crc;
    SendFramedBytes({}, h);
}

void TZkSession::SendMsgNotice(qint32 id, TXXLB kind)
{
    TNetHead h;
    h.Cmd = ZkCmd::NewMsgNotice;
    h.TargetID = id;
    h.Param3 = kind;
    // The message is stored on the server already; without a login standing the receiver
    // hears of it when the user is online again, once per conversation.
    if (!Online || !SendFramedBytes({}, h)) {
        if (!PendingNotices.contains(qMakePair(id, kind)))
            PendingNotices << qMakePair(id, kind);
    }
}

void TZkSession::sendPendingNotices()
{
    // The list is emptied before sending because SendMsgNotice appends to it again on failure.
    // Looping over the separate copy tries each notice once and stays valid while the member
    // grows.
    const QList<QPair<qint32, TXXLB>> pending = std::exchange(PendingNotices, {});
    for (const auto &[id, kind] : pending)
        SendMsgNotice(id, kind);
}

void TZkSession::SendStatus()
{
    TNetHead h;
    h.Cmd = ZkCmd::SetStatus;
    // The same value goes out as IsHide at login, so a change made while disconnected still
    // reaches the server with the next login.
    h.TargetID = ZkNetConst::MyHideLog;
    SendFramedBytes({}, h);
}

// Sends the first task of the picture queue. The task is not removed after sending, so calling
// this again repeats it until its tries run out or it is taken out elsewhere.
void TZkSession::SendQueuedTask()
{
    TTask &tasks = PicTasks();
    // Cleared first, so an empty queue ends inactive; it turns active again just when a task was
    // found.
    tasks.SetActive(false);
    // The test is strictly greater: if MaxTries were 3, a task with 3 tries would be sent once
    // more and one with 4 dropped.
    while (tasks.First() && tasks.First()->Tries > TTask::MaxTries)
        tasks.Remove(tasks.FirstKey());
    if (TTaskType *t = tasks.First()) {
        t->IncTries();
        SendTaskPacket(*t, tasks.FirstKey());
        tasks.SetActive(true);
    }
}
