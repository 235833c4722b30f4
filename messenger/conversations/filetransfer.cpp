/*
 * Moves one file between two users, straight over UDP when the peers reach each other and
 * otherwise through a TCP relay; offline and group transfers go to a worker. The online sender's
 * Start opens its sockets and waits for SetPeerAddress, while the receiver opens its own in
 * Accept. Packets from both sockets meet in handle, where sendChunk and storeChunk exchange one
 * part per answer, and sendOutTick picks the path, resends and gives up. Path, CancelState and
 * AckedOffset steer these steps, and a running online transfer ends in finish.
 */
#include "filetransfer.h"

#include "clock.h"
#include "gbk.h"
#include "httpcomm.h"
#include "idhashcrc.h"
#include "qornode.h"
#include "socketsend.h"
#include "zkconst.h"
#include "zknetconst.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QNetworkDatagram>
#include <QPointer>
#include <QTcpSocket>
#include <QThread>
#include <QUdpSocket>

#include <algorithm>
#include <cstdio>
#include <iterator>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

// Two fields of the class give these their meaning. Path is 0 while undecided, 1 for the relay and
// 2 for direct UDP. CancelState is 0 while running, 1 once the peer, a failure or a refusal ended
// the transfer, and 2 when it was cancelled here and the peer may still need telling.
struct FileTransfer::Private {
    QUdpSocket *udp = nullptr;
    QTcpSocket *relay = nullptr;
    TNetReader relayReader{RelayPartSize + 256};
    SeamTimer *sendOut = nullptr;
    SeamTimer *timerJD = nullptr;
    // The sender's source, or the receiver's working file. Null after closeFile, and sendChunk
    // then sends nothing.
    std::unique_ptr<QFile> file;
    // Head of the UDP message being put together. Empty means no message is open, and a datagram
    // that does not start with a valid head is then dropped.
    QByteArray udpHead;
    QByteArray reassembly;
    // Ticks of sendOut since the last part went out, because sendChunk sets it back to 0; before a
    // path is chosen it counts the registrations.
    int ticks = 0;
    quint32 lastResendOffset = 0;
    quint16 stallCount = 0;
    qint64 received = 0; // receiver: bytes stored from the start of the file
    // Set when the sender sends its End. Only after that does an End from the peer count as the
    // echo that completes the transfer.
    bool endSent = false;
    int endResends = 0;
    int lingerTicks = 0;
    int quietTicks = 0;  // receiver: ticks since the last new byte (or the acceptance)
    bool heard = false;  // a packet of the peer's came
    QHostAddress peerIp;
    quint16 peerPort = 0;
    TTransferSpeed speed;
};

namespace {

// The Route functions search this list to find the transfer a server message belongs to. The
// constructor adds each object and the destructor removes it; the pointers also turn null by
// themselves when an object dies.
QList<QPointer<FileTransfer>> &liveTransfers()
{
    static QList<QPointer<FileTransfer>> list;
    return list;
}

QHostAddress v4(const QHostAddress &a)
{
    bool ok = false;
    const quint32 ip = a.toIPv4Address(&ok);
    return ok ? QHostAddress(ip) : a;
}

// A tick is 500 ms: ticks 1 to 9 register the address, and the tenth, after 5 seconds, switches to
// the relay.
constexpr int HelloTicks = 9;         // ticks that register again before the relay is taken
constexpr int ResendTicks = 11;       // ticks without an answer before a part goes again
constexpr int MaxStalls = 6;          // relay resends at one offset before giving up
constexpr int MaxEndResends = 6;      // resends of the end before the sender stops waiting
constexpr int CancelLingerTicks = 12; // a cancelled transfer waits this long for the peer's packet
// A receiver that gets no new byte for this long (a minute) ends: well past the sender's choice of
// a path (10 ticks) and its give-up on the relay (six resends 11 ticks apart), so only a sender
// that is gone runs into it.
constexpr int ReceiveQuietTicks = 120;

} // namespace

// The keys must match those ParseFileOffer looks up, since the receiver finds the values by name.
QString FileOfferText(const QString &Name, qint32 No, qint64 Size)
{
    TQORNode n;
    n.AddValue(QStringLiteral("FN"), Name);
    n.AddInt(QStringLiteral("FNHM"), No);
    n.AddInt(QStringLiteral("Size"), Size);
    return n.Text;
}

// Fills Offer only when every check has passed, so on false the caller's Offer is unchanged. A
// lookup that throws counts as a bad offer.
bool ParseFileOffer(const QString &Text, TFileOffer &Offer)
{
    TQORNode n;
    n.SetText(Text);
    bool okNo = false, okSize = false;
    QString size, name;
    qint32 no = 0;
    try {
        size = n.GetValue(QStringLiteral("Size")).trimmed();
        no = n.GetValue(QStringLiteral("FNHM")).trimmed().toInt(&okNo);
        name = n.GetValue(QStringLiteral("FN"));
    } catch (...) {
        return false;
    }
    // Digits only: no sign, no blanks, no hex.
    for (QChar c : size)
        if (c < u'0' || c > u'9')
            return false;
    // An empty Size passes the digit loop but fails here, as does a number too large for 64 bits;
    // both leave okSize false.
    const qint64 bytes = size.toLongLong(&okSize);
    if (!okNo || !okSize || bytes < 1 || bytes > MaxTransferSize)
        return false;
    Offer.FN = name;
    Offer.FNHM = no;
    Offer.Size = bytes;
    return true;
}

// Reduces a name sent by the peer to a plain file name: "a\b/c.txt" becomes "c.txt", since the cut
// is at the last separator of either kind. Control and format characters are dropped before
// trimming, so a name made only of them ends up empty and gets the placeholder.
QString SafeReceivedName(const QString &Name)
{
    QString n = Name;
    const qsizetype cut = std::max(n.lastIndexOf(u'/'), n.lastIndexOf(u'\\'));
    if (cut >= 0)
        n = n.mid(cut + 1);
    QString out;
    for (QChar c : std::as_const(n))
        if (c.category() != QChar::Other_Control && c.category() != QChar::Other_Format)
            out += c;
    out = out.trimmed();
    if (out.isEmpty() || out == QLatin1String(".") || out == QLatin1String(".."))
        return QStringLiteral("未命名");
    return out.left(200);
}

namespace {
// Puts the number before the last extension: "a.tar.gz" with 2 gives "a.tar(2).gz". A dot in first
// place does not start an extension, so ".profile" with 1 gives ".profile(1)". Number 0 is the
// path itself.
QString numbered(const QString &Path, int n)
{
    if (n == 0)
        return Path;
    const QFileInfo fi(Path);
    const QString name = fi.fileName();
    const qsizetype dot = name.lastIndexOf(u'.');
    const QString stem = dot > 0 ? name.left(dot) : name;
    const QString ext = dot > 0 ? name.mid(dot) : QString();
    return fi.dir().filePath(QStringLiteral("%1(%2)%3").arg(stem).arg(n).arg(ext));
}
} // namespace

// Only looks for a free name and creates nothing, so another program can still take it before use;
// ReserveFileName holds the name it returns.
QString UniqueFileName(const QString &Path)
{
    for (int n = 0;; ++n) {
        const QString p = numbered(Path, n);
        if (!QFileInfo::exists(p) && !QFileInfo::exists(WorkingFileName(p)))
            return p;
    }
}

// The name a file has while it is being received. The name searches test or create it as well, so
// a running transfer keeps its number taken before the final file exists.
QString WorkingFileName(const QString &Final)
{
    return Final + QStringLiteral(".part");
}

// Returns the final name but creates the empty working file beside it, which holds the
// reservation. The caller must later commit or remove that file. An empty result means no name
// could be reserved.
QString ReserveFileName(const QString &Path)
{
    for (int n = 0; n < 10000; ++n) {
        const QString p = numbered(Path, n);
        if (QFileInfo::exists(p))
            continue;
        const QByteArray native = QFile::encodeName(WorkingFileName(p));
        // O_EXCL makes the check and the creation one step, so two transfers of the same name
        // cannot both get it: the second sees EEXIST and tries the next number. Other errors, such
        // as a missing folder, would repeat for each number and end the search.
        const int fd = ::open(native.constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
        if (fd >= 0) {
            ::fchmod(fd, 0644);
            ::close(fd);
            return p;
        }
        if (errno != EEXIST)
            return {};
    }
    return {};
}

// Moves the finished working file to its final name without replacing a file that appeared there
// meanwhile. The result may carry a higher number than Final, so the caller must keep the returned
// path.
QString CommitFileName(const QString &Working, const QString &Final)
{
    const QByteArray from = QFile::encodeName(Working);
    for (int n = 0; n < 10000; ++n) {
        const QString p = numbered(Final, n);
        const QByteArray to = QFile::encodeName(p);
        if (::renameat2(AT_FDCWD, from.constData(), AT_FDCWD, to.constData(), RENAME_NOREPLACE) == 0)
            return p;
        if (errno == EEXIST)
            continue;
        // A file system without the no-replace move: a plain one onto a name still free.
        if (errno == EINVAL && !QFileInfo::exists(p) && std::rename(from.constData(), to.constData()) == 0)
            return p;
        return {};
    }
    return {};
}

QString SpeedLine(qint64 BytesPerSecond, const QString &RemainText)
{
    return QStringLiteral("速度:%1/S 剩余:%2").arg(SizeText(BytesPerSecond), RemainText);
}

// Fills the whole window with one point, so the speed reads 0 until a later sample arrives and
// bytes moved before the start do not count.
void TTransferSpeed::Start(qint64 Bytes, qint64 Ms)
{
    std::fill(std::begin(m_bytes), std::end(m_bytes), Bytes);
    std::fill(std::begin(m_ms), std::end(m_ms), Ms);
}

// Drops the oldest sample and puts the newest at index 4. With one sample a second the window
// spans about four seconds.
void TTransferSpeed::Sample(qint64 Bytes, qint64 Ms)
{
    std::shift_left(std::begin(m_bytes), std::end(m_bytes), 1);
    std::shift_left(std::begin(m_ms), std::end(m_ms), 1);
    m_bytes[4] = Bytes;
    m_ms[4] = Ms;
}

// Average over the window: from 1000 to 9000 bytes in 4000 ms is 8000 * 1000 / 4000 = 2000 bytes a
// second. No elapsed time gives 0 rather than a division by zero, and a count that went back also
// gives 0.
qint64 TTransferSpeed::BytesPerSecond() const
{
    const qint64 ms = m_ms[4] - m_ms[0];
    return ms > 0 ? std::max<qint64>(0, m_bytes[4] - m_bytes[0]) * 1000 / ms : 0;
}

QString TTransferSpeed::RemainText(qint64 Total) const
{
    const qint64 speed = BytesPerSecond();
    if (speed <= 0)
        return QStringLiteral("--:--:--");
    // With 7322000 bytes left at 2000 a second, secs is 3661 and the text reads 01:01:01.
    const qint64 secs = qRound64(double(std::max<qint64>(0, Total - m_bytes[4])) / double(speed));
    return QString::asprintf("%.2lld:%.2lld:%.2lld", secs / 3600, (secs / 60) % 60, secs % 60);
}

FileTransfer::FileTransfer(QObject *parent) : QObject(parent), d(std::make_unique<Private>())
{
    ServerHost = ZkNetConst::ServerHost;
    ServerPort = ZkNetConst::ServerPort;
    WebBase = ::WebBase;
    HeadCrc = ZkNetConst::MyHeadCrc;
    RecvDir = ZkNetConst::UserDir + QStringLiteral("RecvFiles/");
    d->sendOut = new SeamTimer(this);
    d->sendOut->setInterval(500);
    connect(d->sendOut, &SeamTimer::timeout, this, &FileTransfer::sendOutTick);
    d->timerJD = new SeamTimer(this);
    d->timerJD->setInterval(1000);
    connect(d->timerJD, &SeamTimer::timeout, this, &FileTransfer::speedTick);
    liveTransfers().append(this);
}

// The worker is asked to stop and waited for before anything else is torn down, because it still
// works for this object.
FileTransfer::~FileTransfer()
{
    liveTransfers().removeAll(this);
    if (m_worker) {
        m_cancelWorker = true;
        m_worker->wait();
        delete m_worker;
    }
    // A receive that never completed leaves no partial file that would pass for the whole one.
    const bool incomplete = (Mode == tmRecvOnline || Mode == tmRecvOffline) && Result != 3 && !m_workerSaved;
    closeFile(false);
    if (incomplete && !SavePath.isEmpty() && !m_finished)
        QFile::remove(WorkingFileName(SavePath));
}

bool FileTransfer::Uploading() const
{
    return m_worker && Mode != tmRecvOffline;
}

bool FileTransfer::Downloading() const
{
    return m_worker && Mode == tmRecvOffline;
}

int FileTransfer::UdpPort() const
{
    return d->udp ? d->udp->localPort() : 0;
}

bool FileTransfer::RelayConnected() const
{
    return d->relay && d->relay->state() == QAbstractSocket::ConnectedState;
}

// Prepares a transfer in any mode. A refusal fills Error and marks the object finished without
// emitting Finished, so the caller must go by the return value. Receive modes only record name and
// size here; files and sockets wait for Accept.
bool FileTransfer::Start(const QString &FileName_, qint32 OwnUid_, qint64 Size, quint8 WindowKind_, TTransferMode Mode_,
                         qint32 PeerId_, QString *Error)
{
    Mode = Mode_;
    FilePath = FileName_;
    FileName = QFileInfo(FileName_).fileName();
    OwnUid = OwnUid_;
    PeerId = PeerId_;
    WindowKind = WindowKind_;
    auto refuse = [&](const QString &text) {
        if (Error)
            *Error = text;
        m_finished = true;
        return false;
    };
    if (Mode == tmSendOnline || Mode == tmSendToGroup) {
        auto f = std::make_unique<QFile>(FilePath);
        if (!f->open(QIODevice::ReadOnly))
            return refuse(QStringLiteral("无法打开文件“%1”!").arg(FileName));
        FileSize = f->size();
        if (FileSize == 0)
            return refuse(QStringLiteral("不能传送0字节长度的文件!"));
        // Offsets travel in a 32-bit field of the head, which bounds the size of a file.
        if (FileSize > MaxTransferSize)
            return refuse(QStringLiteral("不能传送4G字节以上的文件!"));
        // Only the online sender reads through this handle. For a group the open just proves the
        // file readable, and it closes again at the end of the block.
        if (Mode == tmSendOnline)
            d->file = std::move(f);
    } else {
        FileName = SafeReceivedName(FileName_);
        FilePath.clear();
        if (Size < 1 || Size > MaxTransferSize)
            return refuse(QStringLiteral("文件大小不正确!"));
        FileSize = Size;
    }
    m_started = true;
    if (Mode == tmSendOnline) {
        raise(teOffered);
        // The handler of teOffered runs inside raise and may already have ended the transfer;
        // opening sockets after that would leave them behind.
        if (m_finished)
            return true;
        openEndpoints();
    }
    if (Mode == tmSendToGroup)
        runWorker(0);
    return true;
}

// Can be called again without harm, since each socket is made only when missing. If no port of the
// range is free, udp stays null and the transfer can still use the relay.
void FileTransfer::openEndpoints()
{
    if (!d->relay) {
        d->relay = new QTcpSocket(this);
        connect(d->relay, &QTcpSocket::connected, this, &FileTransfer::onRelayConnected);
        connect(d->relay, &QTcpSocket::readyRead, this, &FileTransfer::onRelayData);
        d->relay->connectToHost(ServerHost, quint16(ServerPort + 1));
    }
    if (!d->udp) {
        auto *udp = new QUdpSocket(this);
        for (int port = UdpPortFirst; port <= UdpPortLast; ++port)
            if (udp->bind(QHostAddress::AnyIPv4, quint16(port))) {
                d->udp = udp;
                break;
            }
        if (!d->udp) {
            delete udp;
            return;
        }
        connect(d->udp, &QUdpSocket::readyRead, this, &FileTransfer::onDatagrams);
    }
}

void FileTransfer::onRelayConnected()
{
    // Stop and wait: each small write must leave at once. Set here: a socket that is not yet
    // connected has nothing to set the option on and drops it.
    d->relay->setSocketOption(QAbstractSocket::LowDelayOption, 1);
    TNetHead h;
    h.Cmd = FileCmd::RelayJoin;
    h.UserID = OwnUid;
    h.TargetID = PeerId;
    h.Param2 = TransferNo;
    // This head goes out without a body, and BodyCrc instead carries a checksum of own number,
    // HeadCrc and peer number joined by dashes. Check is computed last because it is taken over
    // the filled head.
    h.BodyCrc = StrCrc32(QStringLiteral("%1-%2-%3").arg(OwnUid).arg(HeadCrc).arg(PeerId).toLatin1());
    h.Check = CalcHeadCheck(h);
    d->relay->write(h.toBytes());
}

// Tells the server where this side can be reached. It is repeated on each tick while the path is
// open, because a datagram can be lost and the relay socket, which supplies the local address, may
// not be connected at the first call.
void FileTransfer::registerAddress(quint8 Cmd)
{
    TNetHead h;
    h.Cmd = Cmd;
    h.TargetID = PeerId;
    h.UserID = OwnUid;
    QHostAddress local;
    if (d->relay && d->relay->state() == QAbstractSocket::ConnectedState)
        local = d->relay->localAddress();
    h.Param1 = qint32(IPToInt(v4(local).toString()));
    h.Param2 = TransferNo;
    h.Param3 = UdpPort();
    const QByteArray bytes = BuildNetMessage(h, {});
    if (d->udp)
        d->udp->writeDatagram(bytes, QHostAddress(ServerHost), quint16(ServerPort));
}

bool FileTransfer::Accept(const QString &SaveAs, QString *Error)
{
    // A set SavePath means the offer was accepted before. The failure paths below leave it empty,
    // so Accept can be tried again with another name.
    if (!Running() || (Mode != tmRecvOnline && Mode != tmRecvOffline) || !SavePath.isEmpty())
        return false;
    QString target;
    if (SaveAs.isEmpty()) {
        QDir().mkpath(RecvDir);
        target = QDir(RecvDir).filePath(FileName);
    } else {
        target = SaveAs;
    }
    SavePath = ReserveFileName(target);
    if (SavePath.isEmpty()) {
        if (Error)
            *Error = QStringLiteral("无法创建文件“%1”!").arg(QFileInfo(target).fileName());
        return false;
    }
    if (Mode == tmRecvOffline) {
        runWorker(1);
        return true;
    }
    d->file = std::make_unique<QFile>(WorkingFileName(SavePath));
    if (!d->file->open(QIODevice::ReadWrite)) {
        d->file.reset();
        QFile::remove(WorkingFileName(SavePath));
        if (Error)
            *Error = QStringLiteral("无法创建文件“%1”!").arg(QFileInfo(target).fileName());
        SavePath.clear();
        return false;
    }
    openEndpoints();
    registerAddress(FileCmd::ReceiverAddr);
    OnlineRunning = true;
    d->sendOut->start();
    startSpeed();
    return true;
}

// Turns an unanswered online offer into an upload to the server. It works only before online data
// flows; both sockets and the file are closed before the worker starts.
void FileTransfer::SendOffline()
{
    if (!Running() || Mode != tmSendOnline || OnlineRunning)
        return;
    raise(teToOffline);
    // The window may have ended it (the service refused the turn): nothing goes up then.
    if (m_finished)
        return;
    Mode = tmSendOffline;
    d->sendOut->stop();
    if (d->relay)
        d->relay->abort();
    if (d->udp)
        d->udp->close();
    closeFile(false);
    runWorker(0);
}

// RelayedCmd says whose address this is. A sender given the receiver's address sends a Hello,
// registers its own and starts the timer that decides the path; a receiver given the sender's
// address answers with a HelloAck. Sending from both ends helps packets through address
// translators.
void FileTransfer::SetPeerAddress(const QString &Ip, int Port, quint8 RelayedCmd)
{
    if (!Running() || CancelState != 0 || Port <= 0 || Port > 65535)
        return;
    const QHostAddress ip(Ip);
    if (ip.isNull())
        return;
    // Once a path is chosen the peer's address is fixed.
    if (Path == 0) {
        d->peerIp = v4(ip);
        d->peerPort = quint16(Port);
    }
    if (RelayedCmd == FileCmd::ReceiverAddr && Mode == tmSendOnline) {
        sendPacket(FileCmd::Hello, 0, {}, false, d->peerIp, d->peerPort);
        registerAddress(FileCmd::SenderAddr);
        if (!d->sendOut->isActive())
            d->sendOut->start();
    } else if (RelayedCmd == FileCmd::SenderAddr && Mode == tmRecvOnline && OnlineRunning) {
        sendPacket(FileCmd::HelloAck, 0, {}, false, d->peerIp, d->peerPort);
    }
}

// A null address or port 0 means the known peer. A packet with no connected relay or no known
// address is dropped silently, and the resends of sendOutTick cover the loss.
void FileTransfer::sendPacket(quint8 Cmd, quint32 Param1, const QByteArray &body, bool viaRelay, const QHostAddress &to,
                              quint16 toPort)
{
    TNetHead h;
    h.Cmd = Cmd;
    h.UserID = OwnUid;
    h.TargetID = PeerId;
    // Offsets above 2147483647 turn negative here and are cast back on arrival: 3000000000 travels
    // as -1294967296 and reads as 3000000000 again.
    h.Param1 = qint32(Param1);
    h.Param2 = TransferNo;
    const QByteArray bytes = BuildNetMessage(h, body);
    if (viaRelay) {
        if (d->relay && d->relay->state() == QAbstractSocket::ConnectedState)
            SendNow(d->relay, bytes);
        return;
    }
    const QHostAddress addr = to.isNull() ? d->peerIp : to;
    const quint16 port = toPort ? toPort : d->peerPort;
    if (d->udp && !addr.isNull() && port)
        d->udp->writeDatagram(bytes, addr, port);
}

// Joins datagrams into messages: one with a valid head starts a new message and discards an
// unfinished one, others append to the body until BodyLen bytes are there. self is tested first in
// each round because handle can lead to this object's deletion.
void FileTransfer::onDatagrams()
{
    QPointer<FileTransfer> self(this);
    while (self && d->udp && d->udp->state() == QAbstractSocket::BoundState && d->udp->hasPendingDatagrams()) {
        const QNetworkDatagram dg = d->udp->receiveDatagram();
        if (m_finished)
            continue;
        const QByteArray data = dg.data();
        const QHostAddress from = v4(dg.senderAddress());
        const quint16 fromPort = quint16(dg.senderPort());
        if (data.size() >= TNetHead::Size && HeadCheckOK(TNetHead::fromBytes(data.constData()))) {
            d->udpHead = data.left(TNetHead::Size);
            d->reassembly = data.mid(TNetHead::Size);
        } else if (!d->udpHead.isEmpty()) {
            d->reassembly += data;
        } else {
            continue;
        }
        const TNetHead h = TNetHead::fromBytes(d->udpHead.constData());
        if (d->reassembly.size() < h.BodyLen)
            continue;
        const QByteArray head = d->udpHead;
        const QByteArray body = d->reassembly.left(h.BodyLen);
        // Cleared before handle runs, so the next datagram starts fresh whatever handle does; head
        // and body were copied out for that.
        d->udpHead.clear();
        d->reassembly.clear();
        handle(head, body, false, from, fromPort);
    }
}

void FileTransfer::onRelayData()
{
    QPointer<FileTransfer> self(this);
    const QList<TNetMessage> messages = d->relayReader.feed(d->relay->readAll());
    for (const TNetMessage &m : messages) {
        if (!self || m_finished)
            return;
        handle(m.Head.toBytes(), m.Body, true, {}, 0);
    }
}

void FileTransfer::handle(const QByteArray &head, const QByteArray &body, bool viaRelay, const QHostAddress &from,
                          quint16 fromPort)
{
    const TNetHead h = TNetHead::fromBytes(head.constData());
    const bool sender = Mode == tmSendOnline;
    // The relay is checked by user and transfer number below, a datagram by its source address and
    // port.
    const bool fromPeer = viaRelay || (from == d->peerIp && fromPort == d->peerPort);
    if (!viaRelay && !fromPeer) {
        // Only the path's opening packets may come from an address not known yet, and only until a
        // path is chosen.
        const bool opening = h.Cmd == FileCmd::Hello || h.Cmd == FileCmd::HelloAck || h.Cmd == FileCmd::PeerAddr;
        if (!opening || Path == 2)
            return;
    }
    if (viaRelay && (h.UserID != PeerId || h.Param2 != TransferNo) && h.Cmd != FileCmd::RelayText)
        return;
    if (h.Cmd != FileCmd::RelayText)
        d->heard = true;
    if (CancelState == 1)
        return;
    // Cancelled here: the peer's next packet shows it is still there, so it gets the Cancel once
    // more and the wait ends. A Cancel from the peer needs no answer.
    if (CancelState == 2) {
        if (h.Cmd != FileCmd::Cancel)
            sendPacket(FileCmd::Cancel, 0, {}, viaRelay, from, fromPort);
        finish();
        return;
    }
    switch (h.Cmd) {
    case FileCmd::Data:
        if (!sender && OnlineRunning)
            storeChunk(head, body, viaRelay, from, fromPort);
        return;
    case FileCmd::End:
        // For the sender this is the receiver's echo of its own End, the proof that the file was
        // stored.
        if (sender) {
            if (d->endSent)
                finish();
            return;
        }
        if (!OnlineRunning)
            return;
        if (d->received != FileSize)
            return failReceive(QStringLiteral("early end"));
        // Closing flushes buffered bytes to the working file before it is renamed. Result is still
        // not 3 here, so removal must be switched off by passing false.
        closeFile(false);
        {
            const QString saved = CommitFileName(WorkingFileName(SavePath), SavePath);
            if (saved.isEmpty())
                return failReceive(QStringLiteral("无法写入文件"));
            SavePath = saved;
        }
        sendPacket(FileCmd::End, 0, {}, viaRelay, from, fromPort);
        FilePath = SavePath;
        Result = 3;
        raise(teOnlineReceived);
        finish();
        return;
    case FileCmd::Ack:
    case FileCmd::Resend:
        // Both answers lead to the same step: send from the offset they name. An Ack names the end
        // of the stored part, a Resend the place to go on from.
        if (sender && Path != 0)
            sendChunk(quint32(h.Param1), viaRelay);
        return;
    case FileCmd::Hello:
        if (viaRelay || sender || !OnlineRunning)
            return;
        // The receiver takes the direct path even if it had fallen back to the relay. Its answers
        // follow the way each packet came, so a sender that stays on the relay is still served.
        Path = 2;
        d->peerIp = from;
        d->peerPort = fromPort;
        sendPacket(FileCmd::HelloAck, 0, {}, false, from, fromPort);
        return;
    case FileCmd::HelloAck:
        if (viaRelay || !sender)
            return;
        // Only the first HelloAck starts the data; repeated ones find Path set and change nothing.
        if (Path == 0) {
            d->peerIp = from;
            d->peerPort = fromPort;
            Path = 2;
            startSpeed();
            OnlineRunning = true;
            sendChunk(AckedOffset, false);
        }
        return;
    case FileCmd::PeerAddr:
        if (!viaRelay && Path == 0) {
            d->peerIp = from;
            d->peerPort = fromPort;
        }
        return;
    case FileCmd::Cancel:
        CancelState = 1;
        closeFile(!sender);
        raise(sender ? tePeerCancelledRecv : tePeerCancelledSend);
        finish();
        return;
    default:
        return;
    }
}

// Sends the part at the higher of AckedOffset and the asked offset, so a late answer never moves
// the transfer back. Once the offset reaches FileSize, left and part are 0 and the End goes out
// instead of data.
void FileTransfer::sendChunk(quint32 askedOffset, bool viaRelay)
{
    if (CancelState != 0 || !d->file)
        return;
    d->ticks = 0;
    const quint32 offset = std::max(AckedOffset, askedOffset);
    AckedOffset = offset;
    const qint64 left = FileSize - qint64(offset);
    const qint64 part = std::min<qint64>(viaRelay ? RelayPartSize : UdpPartSize, std::max<qint64>(left, 0));
    m_doneBytes = offset;
    emit Progress(offset, FileSize);
    if (part > 0) {
        QByteArray bytes;
        // Parts go in order: seeking only when they do not keeps the file's read-ahead.
        if (d->file->pos() == qint64(offset) || d->file->seek(offset))
            bytes = d->file->read(part);
        if (bytes.size() != part) {
            LastError = QStringLiteral("read failed");
            return;
        }
        sendPacket(FileCmd::Data, offset, bytes, viaRelay);
        return;
    }
    QString end;
    AddNodeText(end, QStringLiteral("Msg"), QStringLiteral("文件传送完毕"), true);
    d->endSent = true;
    sendPacket(FileCmd::End, offset, Gbk::encode(end), viaRelay);
}

// Stores one part and answers with the offset the sender should go on from. A repeated part is
// written again and acknowledged without lowering received: with 4096 bytes stored, 1024 bytes at
// 2048 are acknowledged as 3072 and received stays 4096.
void FileTransfer::storeChunk(const QByteArray &head, const QByteArray &body, bool viaRelay, const QHostAddress &from,
                              quint16 fromPort)
{
    const TNetHead h = TNetHead::fromBytes(head.constData());
    const qint64 offset = quint32(h.Param1);
    if (offset + body.size() > FileSize)
        return failReceive(QStringLiteral("data past the offered size"));
    // A part beyond what is stored would leave a hole: the sender goes on from where we are.
    if (offset > d->received) {
        sendPacket(FileCmd::Resend, quint32(d->received), {}, viaRelay, from, fromPort);
        return;
    }
    if (StrCrc32(body) != h.BodyCrc || body.isEmpty()) {
        sendPacket(FileCmd::Resend, quint32(offset), {}, viaRelay, from, fromPort);
        return;
    }
    if (!d->file || (d->file->pos() != offset && !d->file->seek(offset)) || d->file->write(body) != body.size())
        return failReceive(QStringLiteral("write failed"));
    // Only bytes beyond what is stored count as a sign of life, so endless repeats of an old part
    // do not put off the quiet limit.
    if (offset + body.size() > d->received)
        d->quietTicks = 0;
    d->received = std::max(d->received, offset + body.size());
    m_doneBytes = offset + body.size();
    emit Progress(m_doneBytes, FileSize);
    sendPacket(FileCmd::Ack, quint32(offset + body.size()), {}, viaRelay, from, fromPort);
}

// Ends a receive from this side. The Cancel goes first, while the sockets are open, and over both
// ways unless the relay is the chosen path. Result is set after closeFile, which removes the
// working file for any Result but 3.
void FileTransfer::failReceive(const QString &why, quint8 Code)
{
    LastError = why;
    sendPacket(FileCmd::Cancel, 0, {}, Path == 1);
    if (Path != 1)
        sendPacket(FileCmd::Cancel, 0, {}, true);
    CancelState = 1;
    closeFile(true);
    Result = 4;
    raise(Code);
    finish();
}

// The clock of an online transfer, every 500 ms. In order it handles the wait after a cancel, the
// receiver's quiet limit, the choice of path and the sender's resends; past the path choice a
// receiver only answers.
void FileTransfer::sendOutTick()
{
    if (m_finished)
        return;
    ++d->ticks;
    const bool sender = Mode == tmSendOnline;
    if (CancelState == 2) {
        if (++d->lingerTicks >= CancelLingerTicks)
            finish();
        return;
    }
    // An accepted offer whose sender is gone (its row ended unheard) would wait for ever.
    if (!sender && OnlineRunning && ++d->quietTicks >= ReceiveQuietTicks)
        return failReceive(QStringLiteral("no data"), teNetworkFailure);
    if (Path == 0) {
        if (d->ticks <= HelloTicks) {
            registerAddress(sender ? FileCmd::SenderAddr : FileCmd::ReceiverAddr);
            return;
        }
        Path = 1;
        startSpeed();
        d->ticks = 0;
        if (sender) {
            OnlineRunning = true;
            sendChunk(AckedOffset, true);
        }
        return;
    }
    if (!sender)
        return;
    if (d->ticks < ResendTicks)
        return;
    d->ticks = 0;
    // The receiver closes after its single echo, so a lost echo cannot be asked for again. The End
    // is resent six times, and the seventh expiry finishes the sender.
    if (d->endSent && ++d->endResends > MaxEndResends && Path == 2) {
        // The receiver's echo never came: it most likely has the file; stop waiting.
        finish();
        return;
    }
    sendChunk(AckedOffset, Path == 1);
    d->ticks = 0;
    if (Path != 1)
        return;
    // The first resend at a new offset only records it. Stuck at 4096, the second to seventh
    // resends raise stallCount to 6 and end the transfer; at offset 0, the starting value of
    // lastResendOffset, the sixth does.
    if (AckedOffset == d->lastResendOffset) {
        if (++d->stallCount >= MaxStalls) {
            raise(teNetworkFailure);
            finish();
        }
    } else {
        d->lastResendOffset = AckedOffset;
        d->stallCount = 0;
    }
}

void FileTransfer::speedTick()
{
    // Uploads and downloads count on their worker; the gauge follows here.
    if (m_worker)
        emit Progress(m_doneBytes, FileSize);
    const qint64 done = m_doneBytes;
    d->speed.Sample(done, Clock::tickMs());
    emit SpeedChanged(d->speed.Line(FileSize), QStringLiteral("%1/%2").arg(SizeText(done), SizeText(FileSize)));
}

void FileTransfer::startSpeed()
{
    // Counted from now: the time the offer waited for an answer or a path is no transfer time.
    d->speed.Start(m_doneBytes, Clock::tickMs());
    d->timerJD->start();
}

void FileTransfer::speedTimer(bool on)
{
    if (on)
        startSpeed();
    else
        d->timerJD->stop();
}

// What happens depends on the stage: a worker only gets a flag to stop, a running online transfer
// tells the peer and may linger, an offline receive starts a worker with job 2, and an unanswered
// offer just ends.
void FileTransfer::Cancel()
{
    if (!Running())
        return;
    if (m_worker) {
        m_cancelWorker = true;
        return;
    }
    if (OnlineRunning) {
        const bool sender = Mode == tmSendOnline;
        raise(sender ? teSendAborted : teRecvAborted);
        if (m_finished)
            return;
        CancelState = 2;
        Result = 4;
        // The peer hears of it at once; its next packet is answered again, then the row ends. A
        // peer never heard from sends none: nothing to wait for.
        if (d->udp && !d->peerIp.isNull())
            sendPacket(FileCmd::Cancel, 0, {}, false);
        sendPacket(FileCmd::Cancel, 0, {}, true);
        closeFile(!sender);
        if (!d->heard) {
            finish();
            return;
        }
        // finish is left to handle, when the peer's next packet comes, or to sendOutTick after 12
        // ticks, which is 6 seconds.
        d->lingerTicks = 0;
        d->sendOut->start();
        return;
    }
    if (Mode == tmRecvOffline) {
        runWorker(2);
        return;
    }
    raise(teCancelled);
    finish();
}

void FileTransfer::Refused(const QString &Words)
{
    if (!Running() || m_worker)
        return;
    Refusal = Words.trimmed();
    LastError = Refusal;
    // Makes handle ignore packets that still arrive while the handlers run.
    CancelState = 1;
    Result = 4;
    closeFile(true);
    raise(teError);
    finish();
}

// Removal applies only to an online receive that has a reserved name and has not succeeded, so a
// sender's source file is never deleted whatever is passed.
void FileTransfer::closeFile(bool removeReceived)
{
    if (d->file) {
        d->file->close();
        d->file.reset();
    }
    if (removeReceived && !SavePath.isEmpty() && Mode == tmRecvOnline && Result != 3)
        QFile::remove(WorkingFileName(SavePath));
}

void FileTransfer::raise(quint8 Code)
{
    emit TransferEvent(Code);
}

void FileTransfer::finish()
{
    if (m_finished)
        return;
    // Set before anything else, so a second call, even from a handler of Finished, returns at once
    // and the signal is emitted only once.
    m_finished = true;
    d->sendOut->stop();
    d->timerJD->stop();
    if (Mode == tmRecvOnline && Result != 3)
        closeFile(true);
    else
        closeFile(false);
    if (d->relay) {
        // What was written last (the echo of the end, a cancel) still goes out.
        d->relay->disconnect(this);
        d->relay->disconnectFromHost();
    }
    if (d->udp) {
        // Cut off before closing, so no late datagram calls back into a finished transfer.
        d->udp->disconnect(this);
        d->udp->close();
    }
    d->reassembly.clear();
    // Emitted last, after timers, file and sockets are done with, because a handler may drop the
    // transfer.
    emit Finished();
}

void RouteFileRefusal(qint32 PeerUid, qint32 TransferNo, quint8 Cmd, const QString &Words)
{
    if (Cmd != FileCmd::ReceiverAddr && Cmd != FileCmd::SenderAddr)
        return;
    // Cmd names this side's own registration that was refused, so SenderAddr means our sending
    // transfer. RouteFilePeerAddress maps the other way round, as there Cmd names the peer's
    // address.
    const TTransferMode own = Cmd == FileCmd::SenderAddr ? tmSendOnline : tmRecvOnline;
    for (const QPointer<FileTransfer> &t : liveTransfers())
        if (t && t->Running() && t->PeerId == PeerUid && t->TransferNo == TransferNo && t->Mode == own) {
            t->Refused(Words);
            return;
        }
}

void RouteFilePeerAddress(qint32 PeerUid, qint32 TransferNo, int Port, quint8 Cmd, const QString &Ip)
{
    const TTransferMode wanted = Cmd == FileCmd::ReceiverAddr ? tmSendOnline : tmRecvOnline;
    if (Cmd != FileCmd::ReceiverAddr && Cmd != FileCmd::SenderAddr)
        return;
    // Works on a copy, so a change to the live list during the call does not disturb the loop.
    // Peer and transfer number together pick the transfer, and only the first match is told.
    const QList<QPointer<FileTransfer>> live = liveTransfers();
    for (const QPointer<FileTransfer> &t : live)
        if (t && t->Running() && t->PeerId == PeerUid && t->TransferNo == TransferNo && t->Mode == wanted) {
            t->SetPeerAddress(Ip, Port, Cmd);
            return;
        }
}
