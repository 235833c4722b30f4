#pragma once
// What the three conversation windows share: the message view and input, the style bar and tool
// buttons, quick replies and the send key, the locked send queue and its thread, failure and
// notice lines, the window's link commands, the right panel with its pages (history, transfer
// rows) and its widening, placement and the last-read mark on close.
#include "chatinput.h"
#include "myunit.h"
#include "talkcommon.h"
#include "talkhistory.h"
#include "talkwindow.h"

#include <QHash>
#include <QMutex>
#include <QPointer>
#include <QSet>

class ChatPageView;
class QAction;
class QComboBox;
class QFontComboBox;
class QLabel;
class QMenu;
class QPushButton;
class QScrollArea;
class QStackedWidget;
class QVBoxLayout;
class SeamTimer;
class TTPPanel;
class TTalkSender;
class TSendRecvFrame;

// The input editor of a window: pasted or dropped text arrives as plain text; pictures and files
// only when the window takes them (OnPasteFiles, OnPasteImage).
class TTalkInput : public TChatInput
{
    Q_OBJECT
public:
    explicit TTalkInput(QWidget *parent = nullptr);
    std::function<void(const QStringList &Files)> OnPasteFiles;
    std::function<void(const QImage &Image)> OnPasteImage;
    bool IsEmpty() const;
    // What a paste or drop of this data does.
    void PasteMime(const QMimeData *Source) { insertFromMimeData(Source); }

protected:
    bool canInsertFromMimeData(const QMimeData *Source) const override;
    void insertFromMimeData(const QMimeData *Source) override;
};

class TTalkBaseForm : public TMyForm, public TTalkWindow
{
    Q_OBJECT
public:
    TTalkBaseForm(quint8 Kind, QWidget *parent = nullptr);
    ~TTalkBaseForm() override;

    QWidget *PanelDDB;
    QWidget *PanelL;
    TTPPanel *TPPanel1;
    QLabel *LabelDHBT;
    QLabel *LabelFTilte;
    ChatPageView *WebBrowser1;
    TTalkInput *WebBrowser2;
    // Older names the core's tests know.
    QLabel *LabelName;
    QLabel *LabelSub;
    ChatPageView *MessageView;

    QWidget *TransPanelTools;
    QPushButton *SpeedButtonSETZT, *bsSkinSpeedButton4, *bsSkinSpeedButton3, *bsSkinSpeedButton2, *bsSkinSpeedButton9,
        *bsSkinButton2, *bsSkinSpeedButton5;
    QWidget *bsSkinPaintPanelZT;
    QFontComboBox *bsSkinFontComboBox1;
    QComboBox *bsSkinFontSizeComboBox1;
    QPushButton *SpeedButtonCT, *SpeedButtonXT, *SpeedButtonXX, *SpeedButtonCL;
    QPushButton *bsSkinSpeedButton1, *bsSkinMenuSpeedButton1;
    QMenu *PopupMenu1, *PopupMenu2;
    QAction *MenuItemEHF, *MenuItemCEHF;

    QWidget *PanelR;
    QWidget *PanelCDXX;
    QStackedWidget *RightPages;
    QList<QPushButton *> RightTabs;
    QWidget *PanelFG;
    THistoryPane *History;
    QScrollArea *ScrollBox1;
    SeamTimer *TimerShowSelfMsg;

    TSendQueue SendQueue;
    TTalkSender *Sender;
    QStringList NoticeQueue;
    QMutex NoticeLock;
    qint8 WideState = -1;
    int SendKeyMode = 0;
    bool StylePartsShown = false;
    // Items that failed, kept for their resend link (used once).
    QHash<int, TMSGText> FailedItems;
    // The rows by TransferKey: an own offer and a peer's offer of the same number stay apart.
    QHash<qint64, QPointer<TSendRecvFrame>> Transfers;
    static qint64 TransferKey(int Number, bool Sending) { return (Sending ? 0 : (qint64(1) << 32)) | quint32(Number); }
    // The row of a number on a side (0 sending, 1 receiving, -1 receiving first, then sending).
    TSendRecvFrame *TransferRow(int Number, int Side = -1) const;
    // The row whose event is being handled (OnTransferEvent).
    QPointer<TSendRecvFrame> EventRow;
    // Files this window saved (received); only these open from a notice.
    QSet<QString> SavedFiles;
    // Pictures the window put into the input, the only local files its lines show.
    QSet<QString> InsertedPictures;
    // Screen captures and pasted pictures the window made; they go with the window, when what
    // was queued has been sent.
    QStringList OwnPictures;

    // The opener's calls.
    void ShowIncomingMessage(int FYID, const QString &MSG, const QString &FYXM, const QString &FYSJ) override;
    void ShowStoredMessage(const QDateTime &At, qint64 ID, int FYID, const QString &MSG, const QString &FYXM,
                           const QString &FYSJ) override;
    void TellEarlier(int Count, const QDateTime &At, qint64 ID, int FYID, const QString &MSG) override;
    // Fetches the older unread messages the earlier line tells of into the view; the line goes.
    void ShowEarlier();
    void TellNotice(const QString &Text) override { ShowNotice(Text.toHtmlEscaped(), 0); }
    void SetGroupName(const QString &Name) override;
    void SetGroupKindText(const QString &Text) override;

    // Sending.
    void SendTyped(const QString &Text = QString());
    void SendButtonClick();
    void QueueItem(const TMSGText &Item);
    void ShowSendFailure(const TMSGText &Item, bool Picture = false, bool LoginEnded = false);
    void Resend(int Key);
    // Notice lines: kind 1 query icon, 0 error icon. QueueNotice is safe from any thread.
    // At: the record it goes before; at the end when none.
    void ShowNotice(const QString &TextHtml, int Kind, int At = -1);
    void OnRemovedFromGroup(const QString &Text) override;
    // A removed member sees the group's members no more (the group windows' lists).
    virtual void DropMembers() {}
    void QueueNotice(const QString &TextHtml, int Kind);
    void DrainNotices();

    // Links of the view: a window line's "Open://" command, or a web page of a body.
    void HandleLink(const QString &Url, int From);

    // Pictures, emoticons, capture.
    void InsertPicture(const QString &Path);
    void ChoosePicture();
    void ChooseEmoticon();
    void PickEmoticon(int Number);
    void CaptureScreen();
    void PasteImage(const QImage &Image);

    // The style bar.
    void ToggleFontBar();
    void ShowStyleParts();
    void SetStylePart(const QString &Name, const QString &Value);
    void ChooseColour();

    void SetSendKeyMode(int Mode);
    // Enter in the input by the send-key mode; true when it was taken.
    bool InputEnter(Qt::KeyboardModifiers Modifiers);

    // The right panel: pages are added by the windows; a wide page widens the window by 205 px.
    int AddRightPage(QWidget *Page, const QString &Caption, bool Wide, bool TabShown);
    void ShowRightPage(int Index);
    void SetRightTabShown(int Index, bool Shown);
    bool RightTabShown(int Index) const;
    void ToggleHistory();
    int HistoryIndex = -1;
    int FileIndex = -1;
    int HomeIndex = 0;

    // Transfers.
    // A row (modes of TTransferMode); own offers get a fresh random number, received ones keep
    // theirs. Nullptr when the file cannot be sent (the row has told why).
    TSendRecvFrame *AddTransferFrame(const QString &FileName, int Mode, qint64 MsgId, qint64 Size, int Number);
    void OnFrameReleased(qint64 Key);
    // A transfer row's event (codes of the engine); Name, Size and the saved path of the row.
    virtual void OnTransferEvent(int Number, int Code, const QString &Name, qint64 Size, const QString &SavedPath);
    // The notice of a failed transfer (teError): the service's refusal, or "文件传输错误…".
    QString TransferErrorText(int Number, const QString &QuotedHtml) const;
    void ChooseFiles();
    // Cancels every row, last first, and waits for each to end.
    void CancelTransfers();
    // A file is being sent or received now.
    bool TransferRunning() const;

protected:
    // The item a typed message becomes, and its post; the notice after a good one.
    virtual TMSGText TypedItem(const QString &Html) const = 0;
    virtual qint64 PostZQID() const { return 0; }
    virtual void AfterPost(const TMSGText &Item);
    // After a post while offline: says once (until online again) when the peer will hear of it.
    void TellIfHeld();
    // The receiver is not known to be online (said of a person; a group has no one receiver).
    virtual bool ReceiverOffline() const { return true; }
    virtual QString LookParams() const = 0;
    virtual THistoryRequests HistoryRequests() const = 0;
    virtual int TransferModeOfSend() const { return 0; } // tmSendOnline
    virtual bool ShowQuickRepliesWhenEmpty() const { return true; }
    // The icon of notice lines: the program folder's picture file.
    virtual QString NoticeIcon(int Kind) const;
    // Moves the window back inside its screen's work area after it grew.
    void KeepOnScreen();
    // Brings the minimum sizes up to date after the right panel changed, so a resize may shrink.
    void ActivateLayouts();
    void InitHistory();

    void showEvent(QShowEvent *e) override;
    void closeEvent(QCloseEvent *e) override;
    bool eventFilter(QObject *o, QEvent *e) override;
    void resizeEvent(QResizeEvent *e) override;
    void changeEvent(QEvent *e) override;

    QVBoxLayout *RightLayout;
    QVBoxLayout *LeftLayout;
    bool m_placed = false;
    bool m_closing = false;
    int m_nextFailKey = 1;
    bool m_toldHeld = false;
    QString m_removedText; // set once the user was removed from the group
    // The messages of the view in the service's order (its time, then its row), each by the view's
    // record of its head line (its body follows); below them the own messages not stored yet, in
    // the order they were sent. A stored own message moves up to its place.
    struct Placed {
        QDateTime At; // invalid while an own message waits to be stored
        qint64 ID = 0;
        quint64 Head = 0;
        QString SendID;
        bool Failed = false;
        bool Own = false; // placed by its row among the others of its second
        QDateTime Typed;  // an own message not stored yet: when it was sent, its place till then
    };
    QList<Placed> m_order;
    // Failure lines by their resend key: a resent message's line goes.
    QHash<int, quint64> m_failLines;
    // The time each own message not stored yet was sent, by its identity.
    QHash<QString, QString> m_sentAt;
    // The line above the oldest message saying how many earlier unread ones the service keeps.
    struct Earlier {
        quint64 Line = 0;
        int Count = 0;
        QDateTime At;
        qint64 ID = 0;
        int FYID = 0;
        QString MSG;
    } m_earlier;
    bool m_fetchingEarlier = false;
    // Where a message stored at (At, ID) goes: its index among m_order and in the view.
    qsizetype orderPos(const QDateTime &At, qint64 ID, int *Record, bool ByID = false);
    // ByID: placed by the service's row within its second too (own messages, the history's).
    void showStored(const QDateTime &At, qint64 ID, int FYID, const QString &MSG, const QString &FYXM,
                    const QString &FYSJ, bool ByID);
    // An own message not stored yet reads as not sent (Failed) or as sending again; false when
    // the view holds no such message.
    bool markUnsent(const QString &SendID, bool Failed);
    qsizetype pendingOf(const QString &SendID) const;
    // The record right below an own message not stored yet (its head and body); the end when none.
    int unsentEnd(const QString &SendID) const;
    void showOwn(const QString &Html, const QString &SendID);
    // An own message the service stored takes its place and time.
    void ownStored(const TMSGText &Item);
    QList<bool> m_wide;
};
