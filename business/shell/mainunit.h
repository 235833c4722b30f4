#pragma once
// The business client's main window: navigation, tab dispatch of the business forms, tray icon,
// start-up (connect-and-login loop, version check, schema upgrade and script upload), session
// settings, online state and the link with the messenger.
#include "pageregistry.h"
#include "qordhbuttonnav.h"

#include <QHash>
#include <QMap>
#include <QPointer>
#include <QWidget>

class TWindowDrag;

class QLabel;
class QMenu;
class QAction;
class QSystemTrayIcon;
class QTabWidget;
class QLineEdit;
class SeamTimer;
class TPageTopButton;
class TSYXFPanel;
class TSrvOnLine;
class TTMScanMsg;
class TTransPanel;
class TLoginForm;
class TMessagePoll;
class TSmsTopUpPage;

// A navigation tile that reports clicks.
class TNavButton : public TQorDHButton
{
    Q_OBJECT
public:
    using TQorDHButton::TQorDHButton;
    int Tag = 0;
signals:
    void clicked();

protected:
    void mouseReleaseEvent(QMouseEvent *e) override;
};

extern QString ServerVersionText; // the published version read at start (the staff page shows it)

class TMainForm : public QWidget
{
    Q_OBJECT
public:
    explicit TMainForm(QWidget *parent = nullptr);
    ~TMainForm() override;

    // The first show's start-up; false when the program is to close.
    bool StartUp();
    bool ConnectAndLogin();
    void LoadSessionSettings();
    void ApplyShopOptions();
    int QueryStaffDate();
    void LoginStateChanged(bool Online);
    void SetOnline(bool V);
    // The words under the work area about the link with the shop server: what the clerk reads
    // while the area is greyed, and for a while once it is back.
    static const QString OfflineWords;
    static const QString BackOnlineWords;
    static constexpr int BackOnlineShownMs = 8000;
    QString LinkWords() const;
    void UpgradeShopSchema();
    void UploadServerScripts();
    void RefreshCompanyCaption();
    void DataManageNotify(bool Ok, const QString &Path);
    // Notices: where the list and boxes anchor (right edge of the window, height of the message
    // button) and the end of the button's blinking.
    QPoint MessageAnchor() const;
    void StopMessageBlink();
    // "更换皮肤": the chosen colour paints the top bar.
    void TransPanelPFClick();

    // Page dispatch: the business table (also OpenPageEvent), reports and system pages.
    QWidget *OpenPageByCaption(const QString &Caption);
    QWidget *OpenPage(PageTable Table, const QString &Caption, QWidget *Button = nullptr);
    // The form docked in a caption's tab, nullptr when none.
    QWidget *DockedForm(const QString &Caption) const;
    void TopButtonClick(int Tag, QWidget *Button);
    bool PageClose(int PageIndex);

    // Closing: asks when logged in; false refuses.
    bool FormCloseQuery();
    // Tray image: 0 online, 1 offline.
    int TrayImage() const { return m_trayImage; }
    void SetTrayImage(int I);

    void ReLoginCBClick();
    void StartMessenger();
    void SendCopyData(quint8 Cmd, const QString &Text);
    void ReceiveCopyData(quint32 Sender, const QByteArray &Block);

    bool Starting = true;
    bool Online = true;
    quint8 AliveStop = 255;
    QString VersionText;
    int StaffDate = 0;
    bool AutoStartUp = false;
    // Called once the close was accepted (the program ends).
    std::function<void()> OnClosed;
    // When set, a picture of the window goes there after the start-up and the program ends.
    QString ScreenshotPath;
    // The partner program started by the messenger button (its handle), 0 when none.
    quint32 StartedPartner = 0;
    // Password of a login started by the partner arrives over the local channel (cdPassword).
    bool WaitingForPartnerPassword = false;

    TLoginForm *Login = nullptr;
    TSrvOnLine *IdThreadSrvOnLine = nullptr;
    SeamTimer *TimerYianShiDX = nullptr;
    QLabel *LabelLinkState = nullptr;
    SeamTimer *TimerLinkWords = nullptr;
    TTMScanMsg *ScanDetector = nullptr;

    QWidget *Panel1;
    QWidget *Panel2;
    QWidget *Panel3;
    QLabel *LabelCaption;
    QLabel *LabelDWMC;
    TPageTopButton *PageTopButton1;
    QTabWidget *RzPageControl1;
    QLineEdit *ImmeEdit1;
    QMap<int, QWidget *> FixedPages; // Tab0..Tab7 by Tag
    QList<TNavButton *> TopButtons;
    TNavButton *QorDHButtonCKYW = nullptr;
    TNavButton *QorDHButtonXLHPH = nullptr;
    TNavButton *QorDHButton41 = nullptr;
    TNavButton *QorDHButtonMSG = nullptr;
    TTransPanel *TransPanelPF = nullptr;
    TMessagePoll *MessagePoll = nullptr;
    TSmsTopUpPage *TopUpPage = nullptr;       // Tab3
    QHash<QString, TNavButton *> PageButtons; // caption -> button on the fixed pages
    QSystemTrayIcon *bsTrayIcon1 = nullptr;
    QMenu *PopupMenuTray = nullptr;
    QAction *ReLoginCB = nullptr;
    // Moves the borderless window from its top bar.
    TWindowDrag *Drag;

protected:
    void showEvent(QShowEvent *e) override;
    void closeEvent(QCloseEvent *e) override;
    void changeEvent(QEvent *e) override;
    bool eventFilter(QObject *o, QEvent *e) override;

private:
    void buildTopBar();
    void buildPages();
    void buildBottomBar();
    void buildTray();
    QWidget *buttonPage(const QStringList &captions, PageTable table);
    void afterStartUp();
    void everyShow();
    void probeFailed(int Tag);
    void probeOk(int PreviousTag);
    void CloseHiddenForm(const QPointer<TSYXFPanel> &Tab, const QPointer<QWidget> &Form);
    QHash<TSYXFPanel *, QPointer<QWidget>> m_docked;
    int m_trayImage = 1;
    bool m_firstShow = true;
    // The line discount switches the docked documents' columns were last set up with.
    bool m_lineDiscountShown = true, m_purchaseDiscountShown = true;
    bool m_closing = false;
    bool m_closeAccepted = false;
};

extern TMainForm *MainForm;
// A debug-window line stamped with the date and time.
void DebugLogLine(const QString &Text);
