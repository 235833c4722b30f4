/*
 * Shows one file transfer as a row of labels and a gauge, and turns clicks on the action labels
 * into calls on a FileTransfer engine. The window sets TransferNo, MessageId and GroupId, then
 * calls Start, which hands them to the engine, words the labels for the mode and starts it. From
 * then on the engine's signals drive the gauge and the texts. Its Finished signal leads to
 * finished(), which releases the row; m_released, set there and on a failed start, keeps that from
 * happening twice.
 */
#include "sendrecvframe.h"

#include "dialogs.h"
#include "framerelease.h"
#include "zkconst.h"

#include <QEvent>
#include <QFileInfo>
#include <QLabel>
#include <QMouseEvent>
#include <QProgressBar>

namespace {
QLabel *actionLabel(QWidget *parent, const QString &text, int x, int y)
{
    auto *l = new QLabel(text, parent);
    l->setCursor(Qt::PointingHandCursor);
    l->setStyleSheet(QStringLiteral("color:#0000FF;text-decoration:underline;"));
    l->move(x, y);
    l->adjustSize();
    return l;
}

// The name cut to Max display units (a wide character counts two), "..." marking the cut.
QString shortName(const QString &name, int max)
{
    int width = 0;
    for (int i = 0; i < name.size(); ++i) {
        width += name.at(i).unicode() < 128 ? 1 : 2;
        // The cut falls one character before the one that overflows: with max 22, thirty ASCII
        // letters pass the limit at i = 22, so the first 21 stay and the dots follow.
        if (width > max)
            return name.left(std::max(0, i - 1)) + QStringLiteral("...");
    }
    return name;
}
} // namespace

TSendRecvFrame::TSendRecvFrame(QWidget *parent) : QFrame(parent), m_engine(new FileTransfer(this))
{
    setFixedHeight(72);
    setMinimumWidth(200);
    Image = new QLabel(this);
    Image->setGeometry(4, 4, 32, 32);
    Lab1 = new QLabel(this);
    Lab1->move(42, 2);
    Lab2 = new QLabel(this);
    Lab2->move(42, 18);
    JD = new QProgressBar(this);
    JD->setGeometry(4, 38, 180, 10);
    JD->setTextVisible(false);
    LabelSD = new QLabel(this);
    LabelSD->move(4, 50);
    LabelJD = new QLabel(this);
    LabelJD->move(110, 18);
    // A QLabel has no clicked signal, so these three are watched through eventFilter.
    LabelJS = actionLabel(this, QStringLiteral("接收"), 60, 54);
    LabelNC = actionLabel(this, QStringLiteral("另存为"), 100, 54);
    LabelQX = actionLabel(this, QStringLiteral("取消"), 150, 54);
    for (QLabel *l : {LabelJS, LabelNC, LabelQX})
        l->installEventFilter(this);

    // The row passes itself along, so a window listening to several rows can tell which one
    // reports.
    connect(m_engine, &FileTransfer::TransferEvent, this, [this](quint8 code) { emit TransferEvent(this, code); });
    connect(m_engine, &FileTransfer::Progress, this, [this](qint64 done, qint64 total) {
        // The gauge counts in KiB so sizes above 2 GiB fit its int range.
        JD->setMaximum(int(total / 1024) + 1);
        // The maximum is one more than the whole KiB, so even a file under 1 KiB has a range above
        // zero; QProgressBar shows 0 to 0 as a busy bar. 5,000,000 bytes give a maximum of 4883
        // and end at 4882.
        JD->setValue(int(done / 1024));
    });
    connect(m_engine, &FileTransfer::SpeedChanged, this, [this](const QString &speed, const QString &sizes) {
        LabelSD->setText(speed);
        LabelSD->adjustSize();
        LabelJD->setText(sizes);
        LabelJD->adjustSize();
        layoutLabels();
    });
    connect(m_engine, &FileTransfer::Finished, this, &TSendRecvFrame::finished);
}

// The widget leaves its list as it goes (QWidget detaches from its parent); the engine, a child,
// closes its sockets and waits for a running upload or download to stop.
TSendRecvFrame::~TSendRecvFrame() = default;

bool TSendRecvFrame::Start(const QString &FileName, qint32 OwnUid, qint64 Size, quint8 WindowKind, TTransferMode Mode,
                           qint32 PeerId)
{
    m_engine->TransferNo = TransferNo;
    m_engine->MessageId = MessageId;
    m_engine->GroupId = GroupId;
    switch (Mode) {
    case tmSendOnline:
        Lab1->setText(QStringLiteral("发送文件请求:"));
        LabelJS->setText(QStringLiteral("发送离线文件"));
        LabelNC->hide();
        LabelQX->setText(QStringLiteral("取消"));
        break;
    case tmRecvOnline:
    case tmRecvOffline:
        Lab1->setText(Mode == tmRecvOnline ? QStringLiteral("接收文件请求:") : QStringLiteral("接收文件:"));
        LabelJS->setText(QStringLiteral("接收"));
        LabelNC->setText(QStringLiteral("另存为"));
        LabelQX->setText(QStringLiteral("拒绝"));
        break;
    case tmSendToGroup:
    case tmSendOffline:
        // Nothing to accept or rename in these modes: the cancel label stays, with the text the
        // constructor gave it.
        LabelJS->hide();
        LabelNC->hide();
        break;
    }
    for (QLabel *l : {Lab1, LabelJS, LabelNC, LabelQX})
        l->adjustSize();
    QString error;
    if (!m_engine->Start(FileName, OwnUid, Size, WindowKind, Mode, PeerId, &error)) {
        Dialogs::messageBox(error, QStringLiteral("消息"), Dialogs::Ok | Dialogs::IconError, parentWidget());
        // Set before the release, so a Finished signal that still arrives finds the row given up.
        // FrameReleased is not emitted on this path; the false result tells the caller.
        m_released = true;
        ReleaseFrameLater(this);
        return false;
    }
    Image->setPixmap(GetFileIcon(m_engine->FileName, true).pixmap(32, 32));
    LabelJD->setText(SizeText(m_engine->FileSize));
    LabelJD->adjustSize();
    Lab2->setText(shortName(m_engine->FileName, 22));
    Lab2->setToolTip(m_engine->FileName);
    Lab2->adjustSize();
    JD->setRange(0, int(m_engine->FileSize / 1024) + 1);
    JD->setValue(0);
    layoutLabels();
    return true;
}

void TSendRecvFrame::resizeEvent(QResizeEvent *event)
{
    QFrame::resizeEvent(event);
    layoutLabels();
}

void TSendRecvFrame::layoutLabels()
{
    Lab1->move(42, 2);
    Lab2->move(42, 20);
    LabelJD->move(Lab2->x() + Lab2->width() + 8, 20);
    JD->setGeometry(4, 40, std::max(40, width() - 8), 10);
    LabelSD->move(4, 54);
    int x = width() - 4;
    for (QLabel *l : {LabelQX, LabelNC, LabelJS}) {
        // isHidden asks for the label's own flag, so the layout is right even before the window is
        // shown. A hidden label takes no room: at width 200 a 24-pixel LabelQX stands at 172 and
        // the next label ends at 162.
        if (l->isHidden())
            continue;
        x -= l->width();
        l->move(x, 54);
        x -= 10;
    }
}

void TSendRecvFrame::SetPeerAddress(const QString &Ip, int Port, quint8 RelayedCmd)
{
    m_engine->SetPeerAddress(Ip, Port, RelayedCmd);
}

void TSendRecvFrame::LabelJSClick()
{
    if (!m_engine->Running())
        return;
    // For an online send this label offers the offline way instead; the engine goes on with the
    // same transfer.
    if (m_engine->Mode == tmSendOnline) {
        LabelJS->hide();
        layoutLabels();
        m_engine->SendOffline();
        return;
    }
    QString error;
    // An empty path means no place was chosen by the user. On failure the labels stay, so the user
    // can try again.
    if (!m_engine->Accept({}, &error)) {
        if (!error.isEmpty())
            Dialogs::messageBox(error, QStringLiteral("消息"), Dialogs::Ok | Dialogs::IconError, parentWidget());
        return;
    }
    LabelJS->hide();
    LabelNC->hide();
    LabelQX->setText(QStringLiteral("取消"));
    LabelQX->adjustSize();
    layoutLabels();
}

void TSendRecvFrame::LabelNCClick()
{
    if (!m_engine->Running() || (m_engine->Mode != tmRecvOnline && m_engine->Mode != tmRecvOffline))
        return;
    const QString path = Dialogs::saveFileName(QStringLiteral("另存为"), m_engine->FileName, QString(), parentWidget());
    if (path.isEmpty())
        return;
    QString error;
    if (!m_engine->Accept(path, &error)) {
        if (!error.isEmpty())
            Dialogs::messageBox(error, QStringLiteral("消息"), Dialogs::Ok | Dialogs::IconError, parentWidget());
        return;
    }
    LabelJS->hide();
    LabelNC->hide();
    LabelQX->setText(QStringLiteral("取消"));
    LabelQX->adjustSize();
    layoutLabels();
}

void TSendRecvFrame::LabelQXClick()
{
    // The row is not released here; that waits for the engine's Finished signal.
    m_engine->Cancel();
}

bool TSendRecvFrame::eventFilter(QObject *watched, QEvent *event)
{
    if (event->type() == QEvent::MouseButtonRelease && static_cast<QMouseEvent *>(event)->button() == Qt::LeftButton) {
        if (watched == LabelJS)
            LabelJSClick();
        else if (watched == LabelNC)
            LabelNCClick();
        else if (watched == LabelQX)
            LabelQXClick();
        else
            return QFrame::eventFilter(watched, event);
        return true;
    }
    return QFrame::eventFilter(watched, event);
}

void TSendRecvFrame::finished()
{
    if (m_released)
        return;
    m_released = true;
    // Told before the release is asked for, so the window can drop its pointer while the row still
    // exists.
    emit FrameReleased(this);
    ReleaseFrameLater(this);
}
