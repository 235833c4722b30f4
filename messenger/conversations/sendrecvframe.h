#pragma once
// One file-transfer row of a conversation window's file list: icon, name, size, gauge, speed and
// the action labels over a FileTransfer engine. The row never frees itself inside its own
// handlers: when the transfer ends it reports FrameReleased and goes through ReleaseFrameLater.
//
// A window (see filetransfer.h for the flows):
//   auto *row = new TSendRecvFrame(ScrollBox);      // parent it, name it "SEN%d"/"RCV%d"/...
//   row->TransferNo = n; row->MessageId = id; row->GroupId = g;
//   connect(row, &TSendRecvFrame::TransferEvent, this, &Window::OnTransferEvent);
//   connect(row, &TSendRecvFrame::FrameReleased, this, [..](TSendRecvFrame *f) { drop it from Transfers; });
//   if (!row->Start(path, ownUid, size, kind, mode, peer)) -> the row has already shown its box and
//       released itself; do not list it.
//   Cancel on close: row->LabelQXClick().
#include "filetransfer.h"

#include <QFrame>

class QLabel;
class QProgressBar;

class TSendRecvFrame : public QFrame
{
    Q_OBJECT
public:
    explicit TSendRecvFrame(QWidget *parent = nullptr);
    ~TSendRecvFrame() override;

    QLabel *Image;
    QLabel *Lab1;
    QLabel *Lab2;
    QProgressBar *JD;
    QLabel *LabelSD;
    QLabel *LabelJD;
    QLabel *LabelJS; // "接收" / "发送离线文件"
    QLabel *LabelNC; // "另存为"
    QLabel *LabelQX; // "取消" / "拒绝"

    qint32 TransferNo = 0;
    qint64 MessageId = 0;
    qint32 GroupId = 0;

    // False when the file cannot be sent (the box was shown, the row released itself).
    bool Start(const QString &FileName, qint32 OwnUid, qint64 Size, quint8 WindowKind, TTransferMode Mode,
               qint32 PeerId);
    void SetPeerAddress(const QString &Ip, int Port, quint8 RelayedCmd);
    void LabelJSClick();
    void LabelNCClick();
    void LabelQXClick();

    FileTransfer *Engine() const { return m_engine; }
    TTransferMode Mode() const { return m_engine->Mode; }
    QString FileName() const { return m_engine->FileName; }
    QString FilePath() const { return m_engine->FilePath; }
    qint64 FileSize() const { return m_engine->FileSize; }

signals:
    void TransferEvent(TSendRecvFrame *Frame, quint8 Code);
    void FrameReleased(TSendRecvFrame *Frame);

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;

private:
    void finished();
    // Size after name, gauge across, speed at the left and the actions at the right.
    void layoutLabels();
    FileTransfer *m_engine;
    bool m_released = false;
};
