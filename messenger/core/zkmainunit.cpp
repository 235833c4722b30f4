/*
 * Builds the main window around the session and runs it from the first show to the end. The
 * constructor creates the header, tab pages, tray icon, timers and load queue; the first show then
 * posts FormShow, which runs the modal login once through RunStartup. After a login that method
 * fills in the account's data, restores the window's place and starts the queue last. SaveState
 * writes the place and the expanded groups to the account's folder, and closeEvent calls it before
 * logging out. The docking methods share DockClamp and one slide timer, and the process-wide hooks
 * set here capture the window, so the destructor clears them.
 */
#include "zkmainunit.h"

#include "clock.h"
#include "gbk.h"
#include "getadressunit.h"
#include "inifile.h"
#include "localdb.h"
#include "msgtasks.h"
#include "programdir.h"
#include "socialhooks.h"
#include "talkwindow.h"
#include "thinkedit.h"
#include "tppanel.h"
#include "transpanel.h"
#include "trayicon.h"
#include "windowhandle.h"
#include "zkconst.h"
#include "zkloginform.h"
#include "zkpartner.h"
#include "zkqqgroup.h"
#include "zksetunit.h"
#include "zkweb.h"

#include <QAction>
#include <QApplication>
#include <QCloseEvent>
#include <QCursor>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QMenu>
#include <QPointer>
#include <QPushButton>
#include <QScrollArea>
#include <QStackedWidget>
#include <QTimer>
#include <QVBoxLayout>
#include <QtEndian>

// The record is four little-endian 16-bit numbers in the order top, left, width, height, whatever
// the machine's own byte order; a Left of 300 is stored as 2C 01. ReadDockPos uses the same
// offsets, so a change to one needs the other.
QByteArray DockPosBytes(const TDockPos &P)
{
    QByteArray b(8, '\0');
    qToLittleEndian<qint16>(P.Top, b.data());
    qToLittleEndian<qint16>(P.Left, b.data() + 2);
    qToLittleEndian<qint16>(P.Width, b.data() + 4);
    qToLittleEndian<qint16>(P.Height, b.data() + 6);
    return b;
}

bool ReadDockPos(const QByteArray &Bytes, TDockPos &P)
{
    // A record of another length is refused and P keeps its values, so the caller can leave the
    // window where it is.
    if (Bytes.size() != 8)
        return false;
    P.Top = qFromLittleEndian<qint16>(Bytes.constData());
    P.Left = qFromLittleEndian<qint16>(Bytes.constData() + 2);
    P.Width = qFromLittleEndian<qint16>(Bytes.constData() + 4);
    P.Height = qFromLittleEndian<qint16>(Bytes.constData() + 6);
    return true;
}

namespace {
QScrollArea *listBox(QWidget *page, const QString &name)
{
    auto *area = new QScrollArea(page);
    area->setObjectName(name);
    area->setWidgetResizable(true);
    area->setFrameShape(QFrame::NoFrame);
    auto *inner = new QWidget;
    auto *lay = new QVBoxLayout(inner);
    lay->setContentsMargins(0, 0, 0, 0);
    lay->setSpacing(0);
    lay->addStretch(1);
    area->setWidget(inner);
    // The page gets its layout here, so it must come without one. The stretch above keeps lists
    // inserted before it at the top.
    auto *pl = new QVBoxLayout(page);
    pl->setContentsMargins(0, 0, 0, 0);
    pl->addWidget(area);
    return area;
}
QPushButton *HeaderButton(QPushButton *B)
{
    // A flat one-character face that reads at 18 px.
    B->setFlat(true);
    B->setCursor(Qt::PointingHandCursor);
    B->setStyleSheet(QStringLiteral("QPushButton{border:1px solid rgba(0,0,0,60);border-radius:2px;padding:0;"
                                    "background:rgba(255,255,255,110);}"
                                    "QPushButton:hover{background:rgba(255,255,255,220);}"));
    return B;
}

} // namespace

TZkMainForm::TZkMainForm(TZkLoginForm *LoginForm, std::unique_ptr<TTrayBackend> TrayBackend, QWidget *parent)
    : TMyForm(parent), Login(LoginForm)
{
    setObjectName(QStringLiteral("ZkMainForm"));
    ChuoWeiShow = false;
    SetMinTaskLX(2);
    setWindowTitle(QStringLiteral("Za2014"));
    SetCaption(QStringLiteral("Miravo1.0"));
    setMinimumSize(328, 450);
    resize(320, 536);
    buildUi();
    buildTray(std::move(TrayBackend));
    buildPartnerLink();
    // Called by hand once the parts are built, because LayoutHeader returns early while Image1 is
    // still null and so skips the resize above.
    LayoutHeader();

    // Losing its parent makes this a window of its own, and Qt no longer deletes it with this one;
    // the destructor does. The region window keeps its parent and goes with it.
    MsgsBox = new TMsgsBoxForm(this);
    MsgsBox->setParent(nullptr);
    GetAdressForm = new TGetAdressForm(this);
    if (CreateSocialWindowsProc())
        CreateSocialWindowsProc()();
    // These hooks are reached from outside the class and hold this window's pointer, so each one
    // set here needs its counterpart in the destructor.
    ClearUnreadProc = [this](int ID, int Kind) { return ClearUnread(ID, Kind); };
    FlushToWindowProc = [this](TMyForm *W) { MsgsBox->FlushToWindow(W); };
    MsgsBox->OnKeptGone = [this](const QList<qint64> &Kept) { Login->Db.DropKeptMsgs(Kept); };
    qApp->installEventFilter(this);
    MainNotifyProc = [this](QObject *Sender, const QString &Text) { OnNotify(Sender, Text); };
    PeerBlockedProc() = [this](int PeerUid) { PeerBlocked(PeerUid); };

    TimerGetQQMsg = new SeamTimer(this);
    TimerGetQQMsg->setInterval(3000);
    // A single shot does not repeat: after each run the timer has to be started again for the next
    // one.
    TimerGetQQMsg->setSingleShot(true);
    connect(TimerGetQQMsg, &SeamTimer::timeout, this, &TZkMainForm::TimerGetQQMsgTimer);
    TimerLeave = new SeamTimer(this);
    // This one repeats. DockMoved starts it at the top edge, and it checks every half second until
    // TimerLeaveTimer slides the window away.
    TimerLeave->setInterval(500);
    connect(TimerLeave, &SeamTimer::timeout, this, &TZkMainForm::TimerLeaveTimer);
    m_slideTimer = new SeamTimer(this);
    m_slideTimer->setInterval(20);

    LoadThread = new TMyXMLThred(this);
    // Queued connections have the replies handled from this window's event loop, after the
    // emitting code has gone on, and not on the loader's thread.
    connect(LoadThread, &TMyXMLThred::DocDone, this, &TZkMainForm::OnLoadReply, Qt::QueuedConnection);
    connect(LoadThread, &TMyXMLThred::PicDone, this, &TZkMainForm::OnHeadReply, Qt::QueuedConnection);
    LoadQueue = new TThearList(this);
    // The cast is unchecked, so whatever is put into LoadQueue has to be a TLoadItem, as in
    // ShowPeopleTab. RunStartup starts the queue after the login.
    LoadQueue->OnTask = [this](const TThearList::Item &item) {
        RunQueuedLoad(*static_cast<const TLoadItem *>(item.get()));
    };
    // A missing entry reads as 0, and so does one that is not a number, because toLongLong returns
    // 0 when it fails.
    const TIniFile ini(ZkNetConst::SettingsPath());
    HeadMark = ini.ReadString(QStringLiteral("本地"), QStringLiteral("头像更新"), QStringLiteral("0")).toLongLong();
}

TZkMainForm::~TZkMainForm()
{
    // A window that was closed has saved already; this covers an end without closeEvent. With no
    // account logged in it returns at once.
    SaveState();
    WindowHandle::setCopyDataHandler(nullptr);
    // From here on no hook may reach the window, because the objects the callbacks use are about
    // to go.
    ClearUnreadProc = nullptr;
    FlushToWindowProc = nullptr;
    MainNotifyProc = nullptr;
    PeerBlockedProc() = nullptr;
    // Both windows were detached from this one, so its child list does not free them. SetForm is
    // still null when the settings were not opened, which delete accepts.
    delete MsgsBox;
    delete SetForm;
}

void TZkMainForm::buildUi()
{
    TPPanel1 = new TTPPanel(this);
    TPPanel1->setObjectName(QStringLiteral("TPPanel1"));
    TPPanel1->setGeometry(8, 24, 60, 60);
    TPPanel1->OnClick = [this](QObject *) { TPPanel1Click(); };
    LabelNC = new QLabel(this);
    LabelNC->setObjectName(QStringLiteral("LabelNC"));
    // Names and signatures are typed by users; as plain text, marks such as <b> in them are shown
    // and not rendered.
    LabelNC->setTextFormat(Qt::PlainText);
    LabelNC->setGeometry(76, 24, 170, 18);
    QFont bold = LabelNC->font();
    bold.setBold(true);
    bold.setPixelSize(14);
    LabelNC->setFont(bold);
    LabelBZ = new QLabel(this);
    LabelBZ->setObjectName(QStringLiteral("LabelBZ"));
    LabelBZ->setTextFormat(Qt::PlainText);
    LabelBZ->setWordWrap(true);
    LabelBZ->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    LabelBZ->setGeometry(76, 46, 150, 36);
    RegisterLabel(LabelNC);
    RegisterLabel(LabelBZ);

    static const char *hints[] = {"联系人", "群", "最近联系", "圈子", "Yarvik", "Pindor"};
    // The notebook page each button opens, in button order: the first button, 联系人, opens page 2
    // and the fourth, 圈子, page 0. The last two buttons are hidden, so pages 1 and 5 have no button
    // to open them, and SpreadTabButtons leaves no gap for them.
    static const int tags[] = {2, 3, 4, 0, 1, 5};
    for (int i = 0; i < 6; ++i) {
        auto *b = new QPushButton(QString::fromUtf8(hints[i]), this);
        b->setObjectName(QStringLiteral("TransPanel%1").arg(i + 1));
        b->setCheckable(true);
        b->setAutoExclusive(true);
        b->setProperty("Tag", tags[i]);
        b->setToolTip(QString::fromUtf8(hints[i]));
        b->setVisible(i != 4 && i != 5);
        connect(b, &QPushButton::clicked, this, [this, t = tags[i]] { TransPanelClick(t); });
        TabButtons << b;
    }
    Notebook1 = new QStackedWidget(this);
    Notebook1->setObjectName(QStringLiteral("Notebook1"));
    // The pages are added in index order because the tags above are page indexes. Feed, people,
    // groups and recent contacts take 0, 2, 3 and 4.
    QWidget *pages[6];
    for (QWidget *&p : pages) {
        p = new QWidget;
        Notebook1->addWidget(p);
    }
    buildFeedPage(pages[0]);
    buildSearchPages(pages[2], pages[3]);
    ScrollBox8 = listBox(pages[4], QStringLiteral("ScrollBox8"));

    static const char *counts[][2] = {{"LabelGZ", "关注"}, {"LabelFS", "粉丝"}, {"LabelFK", "访客"},
                                      {"LabelGZS", "0"},   {"LabelFSS", "0"},   {"LabelFKS", "0"}};
    // Runs in the same order as the captions above, first the three names and then their numbers,
    // so that each label lands in its own field.
    QLabel **targets[] = {&LabelGZ, &LabelFS, &LabelFK, &LabelGZS, &LabelFSS, &LabelFKS};
    for (int i = 0; i < 6; ++i) {
        auto *l = new QLabel(QString::fromUtf8(counts[i][1]), this);
        l->setObjectName(QLatin1String(counts[i][0]));
        l->setTextFormat(Qt::PlainText);
        l->adjustSize();
        l->installEventFilter(this);
        RegisterLabel(l);
        *targets[i] = l;
    }

    TransPanelSZ = HeaderButton(new QPushButton(this));
    TransPanelSZ->setObjectName(QStringLiteral("TransPanelSZ"));
    TransPanelSZ->setToolTip(QStringLiteral("设置"));
    TransPanelSZ->setText(QStringLiteral("设"));
    TransPanelSZ->resize(18, 18);
    connect(TransPanelSZ, &QPushButton::clicked, this, &TZkMainForm::TransPanelSZClick);
    TransPanelCZ = HeaderButton(new QPushButton(this));
    TransPanelCZ->setObjectName(QStringLiteral("TransPanelCZ"));
    TransPanelCZ->setToolTip(QStringLiteral("查找联系对象"));
    TransPanelCZ->setText(QStringLiteral("找"));
    TransPanelCZ->resize(18, 18);
    // The contact search, skin, disk and album windows are reached through hooks tested on each
    // click; while one is not registered its button does nothing.
    connect(TransPanelCZ, &QPushButton::clicked, this, [] {
        if (ShowContactSearchProc())
            ShowContactSearchProc()(int(LoginAccountNo));
    });

    TransPanelPF = HeaderButton(new QPushButton(this));
    TransPanelPF->setObjectName(QStringLiteral("TransPanelPF"));
    TransPanelPF->setToolTip(QStringLiteral("更改皮肤"));
    TransPanelPF->setText(QStringLiteral("肤"));
    TransPanelPF->resize(18, 18);
    connect(TransPanelPF, &QPushButton::clicked, this, [] {
        if (ShowSkinChooserProc())
            ShowSkinChooserProc()();
    });

    AlphaPanel4 = HeaderButton(new QPushButton(this));
    AlphaPanel4->setObjectName(QStringLiteral("AlphaPanel4"));
    AlphaPanel4->setToolTip(QStringLiteral("Ostrel"));
    AlphaPanel4->setText(QStringLiteral("盘"));
    AlphaPanel4->resize(18, 18);
    connect(AlphaPanel4, &QPushButton::clicked, this, [] {
        if (ShowCloudDiskProc())
            ShowCloudDiskProc()();
    });

    TransEdit1 = new TThinkEdit(this);
    TransEdit1->setObjectName(QStringLiteral("TransEdit1"));
    TransEdit1->SetHint(QStringLiteral("输入Miravo号、群号、昵称等关键字搜索"));
    // The drop-down lies over the window's pages, not inside the 22-px box.
    TransEdit1->SetPubParent(this);
    // The Value handed back for a chosen entry is the index QuickSearch gave it, and typing
    // rebuilds those indexes, so the two callbacks belong together.
    TransEdit1->TextChange = [this](QObject *, const QString &Text, qint32) { QuickSearch(Text); };
    TransEdit1->SeleItemEvent = [this](QObject *, const QString &, qint32 Value) { QuickSearchChosen(Value); };

    AlphaPanel5 = HeaderButton(new QPushButton(this));
    AlphaPanel5->setObjectName(QStringLiteral("AlphaPanel5"));
    AlphaPanel5->setToolTip(QStringLiteral("相册"));
    AlphaPanel5->setText(QStringLiteral("册"));
    AlphaPanel5->resize(18, 18);
    connect(AlphaPanel5, &QPushButton::clicked, this, [this] {
        if (OpenAlbumProc())
            OpenAlbumProc()(LoginAccountNo, ZkNetConst::MyNickName, LabelBZ->text(), TPPanel1->IconBmp());
    });
}

void TZkMainForm::LayoutHeader()
{
    if (!Image1)
        return; // still being built
    const int w = width();
    // Title bar: settings and skin left of the window's own buttons.
    const int firstButton = TransPanelMin->isVisibleTo(this) ? TransPanelMin->x() : TransPanelClose->x();
    // Placed from right to left, 20 pixels apart: a first button at 280 puts the skin at 260 and
    // the settings at 240. The minimise button is tested with isVisibleTo because isVisible would
    // be false for it until the window itself is shown.
    TransPanelPF->move(firstButton - 20, 1);
    TransPanelSZ->move(TransPanelPF->x() - 20, 1);
    LabelBT->resize(std::max(0, TransPanelSZ->x() - 2 - LabelBT->x()), LabelBT->height());
    // Beside the head: the nickname with the album, disk and search buttons at its right, the
    // signature, then the counts.
    TransPanelCZ->move(w - 8 - 18, 25);
    // At a width of 328 the three buttons stand at 302, 282 and 262, which leaves 182 pixels for
    // the nickname that starts at 76.
    AlphaPanel4->move(TransPanelCZ->x() - 20, 25);
    AlphaPanel5->move(AlphaPanel4->x() - 20, 25);
    LabelNC->setGeometry(76, 24, std::max(0, AlphaPanel5->x() - 4 - 76), 18);
    LayoutCounts();
    TransEdit1->setGeometry(4, 88, w - 8, 22);
    SpreadTabButtons();
    // The pages take what lies between the 140 pixels of header and tabs and a 28-pixel strip at
    // the bottom, where Image1 sits. A height of 536 gives 368; a smaller window stops at 0 and
    // not at a negative height.
    Notebook1->setGeometry(0, 140, w, std::max(0, height() - 140 - 28));
    Image1->move(4, height() - 24);
}

void TZkMainForm::LayoutCounts()
{
    // Captions over their numbers, laid out from the right: fans at the edge, follows left of
    // them, visits left of the follows; the signature takes two lines left of them.
    int edge = width() - 8;
    // Aligns caption and number at the right edge and returns the edge for the next pair, 4 pixels
    // left of the wider one. With right = 320, a caption of 24 and a number of 8 pixels, they
    // start at 296 and 312 and the result is 292. A growing number moves the pairs to its left.
    auto place = [](QLabel *caption, QLabel *number, int right) {
        caption->adjustSize();
        number->adjustSize();
        caption->setGeometry(right - caption->width(), 46, caption->width(), 16);
        number->setGeometry(right - number->width(), 64, number->width(), 16);
        return std::min(caption->x(), number->x()) - 4;
    };
    edge = place(LabelFS, LabelFSS, edge);
    edge = place(LabelGZ, LabelGZS, edge);
    edge = place(LabelFK, LabelFKS, edge);
    LabelBZ->setGeometry(76, 46, std::max(0, edge - 4 - 76), 36);
}

void TZkMainForm::SpreadTabButtons()
{
    QList<QPushButton *> shown;
    // isHidden tells whether a button was hidden on purpose. isVisible would be false for all of
    // them before the window is shown, and the tabs would not be laid out.
    for (QPushButton *b : std::as_const(TabButtons))
        if (!b->isHidden())
            shown << b;
    if (shown.isEmpty())
        return;
    const int w = width() - 8;
    for (int i = 0; i < shown.size(); ++i) {
        // Both edges come from the same division, so neighbours meet without a gap and the
        // rounding is spread: 322 pixels over four buttons give widths of 80, 81, 80 and 81.
        const int left = 4 + w * i / int(shown.size()), right = 4 + w * (i + 1) / int(shown.size());
        shown[i]->setGeometry(left, 112, right - left, 26);
    }
}

void TZkMainForm::resizeEvent(QResizeEvent *e)
{
    TMyForm::resizeEvent(e);
    LayoutHeader();
}

void TZkMainForm::buildTray(std::unique_ptr<TTrayBackend> Backend)
{
    RzTrayIcon1 = new TTrayIcon(this, std::move(Backend));
    QList<QIcon> icons;
    const QImage online = TLocalDb::DefaultHead(false, 16);
    QImage offline = online.convertToFormat(QImage::Format_Grayscale8);
    QImage hidden = online;
    hidden.fill(Qt::gray);
    // The icon index is the state: 0 is offline with the grey head, 1 online, 2 a plain grey block
    // for hidden, and 3 the online head again. The icon begins at 0 because nobody is logged in
    // yet.
    icons << QIcon(QPixmap::fromImage(offline)) << QIcon(QPixmap::fromImage(online))
          << QIcon(QPixmap::fromImage(hidden)) << QIcon(QPixmap::fromImage(online));
    RzTrayIcon1->SetIcons(icons);
    RzTrayIcon1->SetIconIndex(0);
    RzTrayIcon1->SetAnimateInterval(500);
    RzTrayIcon1->OnAnimate = [this](QObject *) { AnimateStep(); };
    RzTrayIcon1->RestoreOn = imLeftDoubleClick;
    RzTrayIcon1->PopupMenuOn = imRightClickUp;

    PopupMenuNoLogin = new QMenu(this);
    N24 = PopupMenuNoLogin->addAction(QStringLiteral("未登录状态"));
    N24->setEnabled(false);
    X1 = PopupMenuNoLogin->addAction(QStringLiteral("退出(&X)"));
    connect(X1, &QAction::triggered, qApp, &QApplication::quit);

    PopupMenuTrayIcon = new QMenu(this);
    N11 = PopupMenuTrayIcon->addAction(QStringLiteral("我在线上"), this, &TZkMainForm::N11Click);
    N15 = PopupMenuTrayIcon->addAction(QStringLiteral("离线"), this, &TZkMainForm::N15Click);
    NHideLogin = PopupMenuTrayIcon->addAction(QStringLiteral("隐身"), this, &TZkMainForm::NHideLoginClick);
    NHideLogin->setCheckable(true);
    OpenMainForm = PopupMenuTrayIcon->addAction(QStringLiteral("打开主面版"), this, &TZkMainForm::OpenMainFormClick);
    // Enabled by RunStartup once the login has succeeded, so the tray cannot bring up the window
    // before that.
    OpenMainForm->setEnabled(false);
    LockMainForm = PopupMenuTrayIcon->addAction(QStringLiteral("锁定Zk系统"), this, [this] { SetLocked(true); });
    LockMainForm->setShortcut(QKeySequence(QStringLiteral("Ctrl+Alt+L")));
    MenuClose = PopupMenuTrayIcon->addAction(QStringLiteral("退出"), this, &QWidget::close);
    connect(PopupMenuTrayIcon, &QMenu::aboutToShow, this, &TZkMainForm::PopupMenuTrayIconPopup);
    RzTrayIcon1->PopupMenu = PopupMenuNoLogin;
    RzTrayIcon1->SetMainWindow(this);
    RzTrayIcon1->SetVisible(true);
}

// Creates the account's folder on demand and returns it with a closing slash, ready for a file
// name. Account 0 would get a folder named 0, so SaveState tests the account first.
QString TZkMainForm::UserFolder()
{
    const QString dir = ProgramDir::path(QString::number(LoginAccountNo));
    QDir().mkpath(dir);
    return dir + u'/';
}

void TZkMainForm::showEvent(QShowEvent *e)
{
    TMyForm::showEvent(e);
    // The start-up runs the modal login; it starts once the show has finished.
    QTimer::singleShot(0, this, &TZkMainForm::FormShow);
}

void TZkMainForm::FormShow()
{
    // The modal login runs an event loop of its own, in which a further show can call this again;
    // the flag keeps that from starting a second login.
    if (m_startupRunning)
        return;
    if (m_firstShow) {
        m_firstShow = false;
        TZkSession *s = Login->Session;
        PicTasks().OnTimer = [s] { s->SendQueuedTask(); };
    }
    if (!m_startupTried && !Login->Session->MainReady) {
        // Set before the attempt and not taken back, so a login that failed is not offered again
        // by a later show. The close is posted and runs after this method has returned.
        m_startupTried = true;
        m_startupRunning = true;
        const bool ok = RunStartup();
        m_startupRunning = false;
        if (!ok) {
            QTimer::singleShot(0, this, &QWidget::close);
            return;
        }
    }
    CascadeOffset() = pos();
}

bool TZkMainForm::RunStartup()
{
    RzTrayIcon1->PopupMenu = PopupMenuNoLogin;
    // Connected before the login, so a UserOnLine sent while it runs is not missed. The unique
    // connection type keeps a repeated connect from calling the slot twice.
    connect(Login->Session, &TZkSession::UserOnLine, this, &TZkMainForm::OnUserOnLine, Qt::UniqueConnection);
    // The login registers this run under its account with this window's handle: a second start
    // of the account finds it whoever started this one.
    WindowHandle::registerWindow(this);
    ReadPartnerCommandLine(Arguments);
    // The session must stand before the steps below, since they use the account number for the
    // folder, the head and the lists. A failed login leaves them all undone.
    if (!RunSessionStartup(*Login, Start))
        return false;
    // After the login window's own handler, which shows the notice.
    connect(Login->Session, &TZkSession::KickedOut, this, &TZkMainForm::EndForcedOff, Qt::UniqueConnection);
    if (ChatPagesProc())
        ChatPagesProc()();
    // After the start-up's own handler, which stores the head this one shows.
    connect(Login->Session, &TZkSession::ONSendPic, this, &TZkMainForm::OnHeadPicture, Qt::UniqueConnection);
    connect(Login->Session, &TZkSession::ONSendQunPic, this, &TZkMainForm::OnGroupPicture, Qt::UniqueConnection);
    Start = {};
    LabelNC->setText(ZkNetConst::MyNickName);
    LoadSignature();
    OwnRowUID() = int(LoginAccountNo);
    MsgsBox->OwnUID = LoginAccountNo;
    const QString dir = UserFolder();
    QFile place(dir + QStringLiteral("DockForm.DLL"));
    TDockPos p;
    // Sixteen bytes are asked for so that a file longer than the eight-byte record fails the size
    // check instead of being cut to fit.
    if (place.open(QIODevice::ReadOnly) && ReadDockPos(place.read(16), p)) {
        DockPos = p;
        // A window slid up and closed there comes back at the top edge.
        const int top = p.Top < -10 ? 0 : p.Top;
        // The saved size is raised to the window's minimum. A window that was slid up with Top
        // -534 opens at 0, while a Top of -5 is kept.
        setGeometry(p.Left, top, std::max<int>(p.Width, minimumWidth()), std::max<int>(p.Height, minimumHeight()));
    }
    // setChecked does not emit clicked, so TransPanelClick does not run and the page is set by
    // hand; 2 is the tag of the first button.
    TabButtons[0]->setChecked(true);
    Notebook1->setCurrentIndex(2);
    SetupFeedFilters();
    OpenMainForm->setEnabled(true);
    ApplyVisibility();
    GetAdressForm->StartLoginWatch();
    QImage own;
    // Without a registered head source, or when it fails, the default head stands in, so the panel
    // is not left with an empty picture.
    if (!GetHeadProc || !GetHeadProc(own, 0, 60, LoginAccountNo))
        own = TLocalDb::DefaultHead(false, 60);
    TPPanel1->SetIconBmp(own);
    DefaultRowHead() = TLocalDb::DefaultHead(false, 40);
    if (StartupSkinProc())
        StartupSkinProc()();
    // Queued first and started last, so the first load finds the account, the default head and the
    // windows above set up.
    QueueStartupLoads();
    ListsStarted = true;
    LoadQueue->Start();
    return true;
}

void TZkMainForm::TransPanelClick(int Tag)
{
    // Clicking the recent tab while it is already open reloads it. The current page has to be read
    // before it is changed below, and when the call fails the list stays as it was.
    if (Tag == 4 && Notebook1->currentIndex() == 4 && RecentList) {
        TMyXML doc;
        if (WebCallToDoc(doc, QString(), QStringLiteral("UID=%1").arg(LoginAccount), QStringLiteral("FindRecently")))
            FillRecentFromDoc(doc);
    }
    Notebook1->setCurrentIndex(Tag);
    if (Tag == 0)
        AShow();
    else if (Tag == 2)
        CShow();
    else if (Tag == 3)
        DShow();
}

void TZkMainForm::TransPanelSZClick()
{
    // Created on first use and kept: closing hides it without deleting it, so the pointer stays
    // valid for the next click and for the destructor.
    if (!SetForm) {
        SetForm = new TZkSetForm(this);
        SetForm->setParent(nullptr);
        SetForm->setAttribute(Qt::WA_DeleteOnClose, false);
    }
    SetForm->OnVisibilityChanged = [this](QObject *) { ApplyVisibility(); };
    SetForm->OnPasswordChanged = [this](QObject *) { SendPasswordToPartner(); };
    SetForm->show();
    SetForm->raise();
}

void TZkMainForm::OnNotify(QObject *, const QString &Text)
{
    // The whole text is the message, so a sender has to use exactly these strings; a text that
    // matches none of them is ignored.
    if (Text == QStringLiteral("更新群组对象") || Text == QStringLiteral("新建群成功") ||
        Text == QStringLiteral("退出群成功"))
        ReloadLists(false, true);
    else if (Text == QStringLiteral("更新关注列表"))
        RefreshFollows();
}

void TZkMainForm::PeerBlocked(int PeerUid)
{
    // Offers from before the block are refused with it: none comes back once it is lifted.
    MsgsBox->DropOnlineOffers(PeerUid);
    // Kind 0 asks for the person's window, as in QuickSearch, where groups carry 1. With no such
    // window open there is nothing to tell.
    if (TMyForm *w = FindTalkForm(PeerUid, 0).Form)
        if (TTalkWindow *t = TalkOf(w))
            t->OnPeerBlocked();
}

void TZkMainForm::RestoreExpandedGroups()
{
    // The groups expanded at the last exit open, the others stay collapsed; without the file
    // every group stays as it was loaded.
    QFile f(UserFolder() + QStringLiteral("GroupExpand.XC"));
    if (!f.open(QIODevice::ReadOnly))
        return;
    // The counterpart of SaveState: GBK text with one group name per line. The last line break
    // leaves an empty entry at the end, which matches no named group. An empty file is valid and
    // collapses every group.
    const QStringList names = Gbk::decode(f.readAll()).split(QStringLiteral("\r\n"));
    for (TZkQQGroup *g : FriendGroups().Groups())
        if (g)
            g->SetExPand(names.contains(g->GroupName()));
}

void TZkMainForm::SaveState()
{
    if (LoginAccountNo == 0 || ZkNetConst::UserDir.isEmpty())
        return;
    const QString dir = UserFolder();
    // Opening the file truncates it, so without a ready session the saved choice would be replaced
    // by whatever the lists then hold, perhaps nothing.
    if (Login && Login->Session->MainReady) {
        QFile f(dir + QStringLiteral("GroupExpand.XC"));
        if (f.open(QIODevice::WriteOnly | QIODevice::Truncate))
            for (TZkQQGroup *g : FriendGroups().Groups())
                if (g && g->ExPand())
                    f.write(Gbk::encode(g->GroupName() + QStringLiteral("\r\n")));
    }
    // A maximised or minimised window has no place worth keeping, so DockPos stays as last read or
    // saved and that is written. A window slid up is stored with its negative Top, which
    // RunStartup corrects.
    if (!Maximised() && !isMinimized()) {
        DockPos.Top = qint16(y());
        DockPos.Left = qint16(x());
        DockPos.Width = qint16(width());
        DockPos.Height = qint16(height());
    }
    QFile f(dir + QStringLiteral("DockForm.DLL"));
    if (f.open(QIODevice::WriteOnly | QIODevice::Truncate))
        f.write(DockPosBytes(DockPos));
}

void TZkMainForm::closeEvent(QCloseEvent *e)
{
    // The state first: the expanded groups are written only while the session stands.
    SaveState();
    if (Login) {
        Login->Session->Kicked = true;
        Login->Session->Logout();
    }
    MsgsBox->close();
    TMyForm::closeEvent(e);
}

void TZkMainForm::EndForcedOff()
{
    // Stays set for good: a second KickedOut signal, even one that arrives while the window is
    // closing, finds the end already under way.
    if (m_ending)
        return;
    m_ending = true;
    // Every other window goes without being asked: one that refuses its close (the settings on
    // a sub-page) would hold the program open once the main window is gone, and a modal one
    // ends its own loop when hidden.
    QList<QPointer<QWidget>> others;
    // Collected first and hidden afterwards through guarded pointers, because hiding one window
    // can delete another that is still on the list.
    for (QWidget *w : QApplication::topLevelWidgets())
        if (w != this && w->isVisible())
            others << w;
    for (const QPointer<QWidget> &w : others)
        if (w)
            w->hide();
    // No icon stays behind to bring back a window that has ended.
    RzTrayIcon1->SetVisible(false);
    // Closed while shown (minimised included) it finishes itself; hidden in the tray a close
    // finishes nothing, so the end is said once more.
    bool finishedNow = false;
    // The slot writes to a local variable, so it must be disconnected before this method returns;
    // the done() below emits finished as well.
    const QMetaObject::Connection told =
        connect(this, &QDialog::finished, this, [&finishedNow] { finishedNow = true; });
    close();
    disconnect(told);
    if (!finishedNow)
        done(QDialog::Rejected);
}

// Docking: a window dragged against the top edge stays at Top 0 and hides itself upwards once
// the cursor left it; the slide runs on the clock seam.
void TZkMainForm::moveEvent(QMoveEvent *e)
{
    TMyForm::moveEvent(e);
    DockMoved();
}

void TZkMainForm::DockMoved()
{
    // Dragged to -6, the window is put back to 0. The move calls this method again, which ends
    // because y is then 0. The slide timer is tested so that a running slide is not pulled back.
    if (DockClamp && y() < 0 && !m_slideTimer->isActive())
        move(x(), 0);
    if (y() == 0) {
        // The 15-pixel margin keeps the window open while the cursor is just outside its frame.
        DockHotRect = frameGeometry().adjusted(-15, -15, 15, 15);
        TimerLeave->start();
    }
}

void TZkMainForm::TimerLeaveTimer()
{
    // Returning leaves the timer running, so the same test comes again half a second later until
    // the cursor has left, or for as long as HoldOpen is set.
    if (HoldOpen || y() < -3 || y() > 3 || DockHotRect.contains(QCursor::pos()))
        return;
    TimerLeave->stop();
    // Must come before the first move: the slide timer is not running yet, so DockMoved would pull
    // the window straight back to 0.
    DockClamp = false;
    // Ten equal steps have to end with 2 pixels in view, so the remainder is moved first. At
    // height 536 the way is 534: s is 53, the window jumps to -4, and ten steps bring it to -534.
    const int s = std::max(1, (y() + height() - 2) / 10);
    move(x(), y() - (y() + height() - 2) % s);
    m_slideStep = 0;
    // Both slides use this timer, so the slot of the earlier one has to go; otherwise each tick
    // would move the window by both steps.
    m_slideTimer->disconnect();
    connect(m_slideTimer, &SeamTimer::timeout, this, [this, s] {
        move(x(), y() - s);
        if (++m_slideStep >= 10) {
            m_slideTimer->stop();
            DockClamp = true;
        }
    });
    m_slideTimer->start(20);
}

void TZkMainForm::DockSlideIn()
{
    const int bottom = y() + height();
    // A lower edge between 0 and 3 means that just the strip left by the slide is in view;
    // elsewhere, or during a slide, entering the window moves nothing.
    if (bottom < 0 || bottom > 3 || m_slideTimer->isActive())
        return;
    DockClamp = false;
    // Three steps have to end exactly at 0. At height 535 the window waits at -533: s is 177, the
    // remainder of 2 brings it to -531, and three steps finish at 0. DockMoved then renews the
    // area the cursor must leave.
    const int s = std::max(1, -y() / 3);
    move(x(), y() + (-y()) % s);
    m_slideStep = 0;
    m_slideTimer->disconnect();
    connect(m_slideTimer, &SeamTimer::timeout, this, [this, s] {
        move(x(), y() + s);
        if (++m_slideStep >= 3) {
            m_slideTimer->stop();
            DockClamp = true;
            TimerLeave->start();
        }
    });
    m_slideTimer->start(10);
}

void TZkMainForm::enterEvent(QEnterEvent *e)
{
    TMyForm::enterEvent(e);
    // The strip that stays in view is what the cursor can enter to bring the window back.
    DockSlideIn();
}
