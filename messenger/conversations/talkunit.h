#pragma once
// The one-to-one conversation window: the peer's name, signature and picture, shakes, pasting,
// the input's edit menu, transfers with the peer and the close question while they run.
#include "talkbase.h"

class QMenu;

class TTalkForm : public TTalkBaseForm
{
    Q_OBJECT
public:
    explicit TTalkForm(QWidget *parent = nullptr);

    QWidget *TabSheetSY;
    QLabel *Image1;
    QMenu *PopupMenu3;
    bool PeerOnline = false;
    bool InputModified = false;
    bool NotifyAfterPost = true;
    qint64 LastShakeTick = 0;
    // Shakes shown (the own window's and the peer's).
    int Shakes = 0;

    void SetPeerName(const QString &Name) override;
    void SetPeerOnline(bool Online) override;
    void SetPeerSignature(const QString &Text) override;
    void ShakeWindow() override;
    void OnOnlineFileOffer(const QString &Msg) override;
    void OnOfflineFileOffer(const QString &Msg, qint64 MsgId) override;
    void OnPeerCancelledTransfer(const QString &Msg) override;
    void OnPeerChoseOffline(const QString &Msg) override;
    void OnTransferReceipt(const QString &Msg, int Kind) override;
    void OnPeerBlocked() override;
    void OnTransferEvent(int Number, int Code, const QString &Name, qint64 Size, const QString &SavedPath) override;

    // "抖动".
    void SendShake();
    // Files pasted or dropped: all pictures go into the input, else every file is sent.
    void PasteFiles(const QStringList &Files);

protected:
    TMSGText TypedItem(const QString &Html) const override;
    void AfterPost(const TMSGText &Item) override;
    bool ReceiverOffline() const override { return !PeerOnline; }
    QString LookParams() const override;
    THistoryRequests HistoryRequests() const override;
    void showEvent(QShowEvent *e) override;
    void closeEvent(QCloseEvent *e) override;
    bool eventFilter(QObject *o, QEvent *e) override;

private:
    // Posts a file notice; the service's words when it refused it.
    QString postKind(const QString &Text, quint8 Cklb);
    void notify();
    QImage m_head;
};
