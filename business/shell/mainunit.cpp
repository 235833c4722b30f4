/*
 * Builds and runs the frameless main window: navigation tiles, fixed tile pages, tabs with docked
 * forms, a link banner, a bottom bar and the tray icon. A tile click goes to OpenPage, which looks
 * the caption up in the page registry, opens a tab and docks the form there; m_docked records
 * which form sits in which tab until PageClose or CloseHiddenForm undoes it. An event filter on
 * the application passes keystrokes to the scanner detector and notices docked forms that hide
 * themselves. The constructor wires probe, timers, login dialog and shell hooks, and the
 * destructor takes the hooks back. The start-up work is queued from the first show, and closing
 * passes through one question unless the program itself decided to close.
 */
#include "mainunit.h"

#include "dataunit.h"
#include "dialogs.h"
#include "livenessunit.h"
#include "loginunit.h"
#include "popupplace.h"
#include "pubfunutil.h"
#include "qbmsgunit.h"
#include "qorctrls.h"
#include "qorexgrid.h"
#include "qorjcunit.h"
#include "qorpagecontrol.h"
#include "rights.h"
#include "roundunit.h"
#include "selecolounit.h"
#include "shellconst.h"
#include "smstopupunit.h"
#include "tmscanmsg.h"
#include "transpanel.h"
#include "vclcolor.h"
#include "windowdrag.h"
#include "windowhandle.h"

#include <QAction>
#include <QApplication>
#include <QCloseEvent>
#include <QDesktopServices>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMouseEvent>
#include <QPainter>
#include <QProcess>
#include <QScreen>
#include <QSystemTrayIcon>
#include <QTabBar>
#include <QTabWidget>
#include <QUrl>
#include <QVBoxLayout>
#include <QWindow>

TMainForm *MainForm = nullptr;
QString ServerVersionText;

namespace {
// Each caption is also a key: it is the tile's text, its key in PageButtons and the name OpenPage
// looks up in the registry. A caption the registry does not know opens an empty tab, so both
// places must be changed together.
const QStringList kBusinessCaptions = {
    QStringLiteral("销售单"),     QStringLiteral("进货单"),     QStringLiteral("销售订单"),
    QStringLiteral("进货订单"),   QStringLiteral("销售退货单"), QStringLiteral("进货退货单"),
    QStringLiteral("收款单"),     QStringLiteral("付款单"),     QStringLiteral("货品库存"),
    QStringLiteral("往来单位"),   QStringLiteral("会员管理"),   QStringLiteral("销售定价"),
    QStringLiteral("调拨单"),     QStringLiteral("报损单"),     QStringLiteral("报溢单"),
    QStringLiteral("拆装单"),     QStringLiteral("费用单"),     QStringLiteral("价保单"),
    QStringLiteral("现金银行"),   QStringLiteral("盘存"),       QStringLiteral("其它收入单"),
    QStringLiteral("积分兑换单"), QStringLiteral("期初"),       QStringLiteral("库存报价查询")};
// buildPages looks up the tile "序列号报表" by this exact text, and ApplyShopOptions later shows or
// renames it.
const QStringList kReportCaptions = {
    QStringLiteral("销售报表"),       QStringLiteral("进货报表"),     QStringLiteral("进货退货报表"),
    QStringLiteral("销售退货报表"),   QStringLiteral("收款报表"),     QStringLiteral("付款报表"),
    QStringLiteral("应收应付报表"),   QStringLiteral("库存报表"),     QStringLiteral("货品流水报表"),
    QStringLiteral("费用报表"),       QStringLiteral("调拨报表"),     QStringLiteral("损溢报表"),
    QStringLiteral("现金银行报表"),   QStringLiteral("单据红冲报表"), QStringLiteral("期初报表"),
    QStringLiteral("销售毛利润报表"), QStringLiteral("其它收入报表"), QStringLiteral("经营净利润报表"),
    QStringLiteral("预警报表"),       QStringLiteral("序列号报表")};
const QStringList kSystemCaptions = {QStringLiteral("单位信息"), QStringLiteral("修改密码"), QStringLiteral("参数设置"),
                                     QStringLiteral("打印设置"), QStringLiteral("物流快递"), QStringLiteral("结算帐户"),
                                     QStringLiteral("数据管理"), QStringLiteral("职员管理"), QStringLiteral("系统日志"),
                                     QStringLiteral("分店管理"), QStringLiteral("条码管理")};
const QStringList kCardCaptions = {QStringLiteral("消费项目设置"), QStringLiteral("持卡充值单"),
                                   QStringLiteral("消费单"), QStringLiteral("充值消费报表")};

// A tile picture: a rounded square in the tile's colour with the caption's first character.
QPixmap tileIcon(const QString &caption, const QColor &colour, int size)
{
    // All measures follow from size: at 40 the square is 38 wide with corners of radius 8 and a
    // 20-pixel letter. The one-pixel margin leaves room for the smoothed edge.
    QPixmap pm(size, size);
    pm.fill(Qt::transparent);
    QPainter p(&pm);
    p.setRenderHint(QPainter::Antialiasing);
    p.setBrush(colour);
    p.setPen(Qt::NoPen);
    p.drawRoundedRect(QRectF(1, 1, size - 2, size - 2), size / 5.0, size / 5.0);
    QFont f = p.font();
    f.setPixelSize(size / 2);
    f.setBold(true);
    p.setFont(f);
    p.setPen(Qt::white);
    // The caption is trimmed first, so that a leading blank cannot become the picture; the padded
    // "应     用" gives 应.
    p.drawText(pm.rect(), Qt::AlignCenter, caption.trimmed().left(1));
    return pm;
}

QColor tileColour(int i)
{
    static const QColor c[] = {QColor(0x2E, 0x9B, 0xE6), QColor(0x3C, 0xB3, 0x71), QColor(0xF0, 0x8C, 0x2E),
                               QColor(0x9B, 0x59, 0xB6), QColor(0xE7, 0x4C, 0x3C), QColor(0x16, 0xA0, 0x85)};
    // The colours repeat after six tiles, so tile 6 has the colour of tile 0. i must not be
    // negative.
    return c[i % 6];
}

QIcon trayIcon(bool online)
{
    QPixmap pm(32, 32);
    pm.fill(Qt::transparent);
    QPainter p(&pm);
    p.setRenderHint(QPainter::Antialiasing);
    p.setBrush(online ? QColor(6, 154, 216) : QColor(150, 150, 150));
    p.setPen(Qt::NoPen);
    p.drawEllipse(2, 2, 28, 28);
    p.setPen(Qt::white);
    QFont f = p.font();
    f.setPixelSize(18);
    f.setBold(true);
    p.setFont(f);
    p.drawText(pm.rect(), Qt::AlignCenter, QStringLiteral("Q"));
    return QIcon(pm);
}

TTransPanel *windowButton(QWidget *parent, const QString &glyph, const QString &hint)
{
    auto *b = new TTransPanel(parent);
    b->setFixedSize(18, 18);
    b->SetColor(0xFFFFFF);
    b->setToolTip(hint);
    auto *l = new QLabel(glyph, b);
    l->setGeometry(0, 0, 18, 18);
    l->setAlignment(Qt::AlignCenter);
    l->setStyleSheet(QStringLiteral("color:white;background:transparent;font-weight:bold"));
    // The label covers the whole panel. Without this attribute it would receive the clicks, and
    // the panel under it would not report them.
    l->setAttribute(Qt::WA_TransparentForMouseEvents);
    return b;
}
} // namespace

void TNavButton::mouseReleaseEvent(QMouseEvent *e)
{
    // The base class handles the release first. A click counts only when the left button is let go
    // over the tile, so sliding off before releasing cancels it.
    TQorDHButton::mouseReleaseEvent(e);
    if (e->button() == Qt::LeftButton && rect().contains(e->position().toPoint()))
        emit clicked();
}

// Built in a fixed order: each build method creates the panel that is added to the layout right
// after it. The callbacks set here use members created further up or are called only once events
// run. Nothing connects to a server yet; that waits for StartUp.
TMainForm::TMainForm(QWidget *parent) : QWidget(parent, Qt::Window | Qt::FramelessWindowHint)
{
    MainForm = this;
    Drag = new TWindowDrag(this);
    setObjectName(QStringLiteral("MainForm"));
    setWindowTitle(QStringLiteral("QuelboIlo通用版 V1.2"));
    resize(890, 610);
    setAutoFillBackground(true);
    setPalette(QPalette(QColor(0xF4, 0xF7, 0xFA)));

    auto *v = new QVBoxLayout(this);
    v->setContentsMargins(1, 1, 1, 1);
    v->setSpacing(0);
    buildTopBar();
    v->addWidget(Panel1);
    Panel3 = new QWidget(this);
    auto *p3 = new QVBoxLayout(Panel3);
    p3->setContentsMargins(0, 0, 0, 0);
    p3->setSpacing(0);
    auto *strip = new QWidget(Panel3);
    strip->setFixedHeight(28);
    strip->setStyleSheet(QStringLiteral("background:#E6EEF5"));
    auto *sh = new QHBoxLayout(strip);
    sh->setContentsMargins(0, 0, 6, 0);
    PageTopButton1 = new TPageTopButton(strip);
    // The tabs live in this strip, while the pages belong to RzPageControl1, whose own tab bar is
    // hidden; LinkPageControl ties the two together.
    PageTopButton1->PageButtonWidth = 110;
    // The active tab is white like the page under it: its title must not be white too.
    PageTopButton1->DownFontColor = VclColor::clBlack;
    PageTopButton1->IsFree = true;
    PageTopButton1->setFixedHeight(28);
    sh->addWidget(PageTopButton1, 1);
    ImmeEdit1 = new QLineEdit(strip);
    ImmeEdit1->setPlaceholderText(QStringLiteral("库存报价查询"));
    ImmeEdit1->setToolTip(QStringLiteral("库存报价查询"));
    ImmeEdit1->setFixedWidth(200);
    sh->addWidget(ImmeEdit1);
    p3->addWidget(strip);
    RzPageControl1 = new QTabWidget(Panel3);
    RzPageControl1->tabBar()->hide();
    RzPageControl1->setDocumentMode(true);
    PageTopButton1->LinkPageControl = RzPageControl1;
    p3->addWidget(RzPageControl1, 1);
    buildPages();
    v->addWidget(Panel3, 1);
    // outside the work area, so that it stays readable while the area is greyed
    LabelLinkState = new QLabel(this);
    LabelLinkState->setObjectName(QStringLiteral("LabelLinkState"));
    LabelLinkState->setContentsMargins(8, 3, 8, 3);
    LabelLinkState->hide();
    v->addWidget(LabelLinkState);
    buildBottomBar();
    v->addWidget(Panel2);
    buildTray();
    // Created after the bottom bar, because the callbacks below work on the message button that
    // buildBottomBar makes.
    MessagePoll = new TMessagePoll(this);
    MessagePoll->AnchorPoint = [this] { return MessageAnchor(); };
    MessagePoll->ButtonRect = [this] { return PopupPlace::globalRect(QorDHButtonMSG); };
    MessagePoll->SetBlinking = [this](bool on) { QorDHButtonMSG->SetBlinking(on); };

    // PageClose answers whether the tab may go; false keeps it open.
    PageTopButton1->OnPageClose = [this](QObject *, int page) { return PageClose(page); };
    connect(ImmeEdit1, &QLineEdit::returnPressed, this, [this] {
        const QString text = ImmeEdit1->text().trimmed();
        if (text.isEmpty()) {
            ShowControlTip(ImmeEdit1, QStringLiteral("输入货品名称、规格型号或代码等关键字"), QStringLiteral("消息"));
            return;
        }
        // The look-up page runs the keyword search itself (an invokable SearchKeyword).
        if (QWidget *f = OpenPageByCaption(QStringLiteral("库存报价查询"));
            f && f->metaObject()->indexOfMethod("SearchKeyword(QString)") >= 0)
            QMetaObject::invokeMethod(f, "SearchKeyword", Q_ARG(QString, text));
    });

    // FormCreate
    SetTrayImage(1);
    // Marks the probe as stopped until ConnectAndLogin clears the value and starts the thread.
    AliveStop = 255;
    CreateAppToolTip(this);
    RegisterRight(QStringLiteral("MainForm"), QStringLiteral("高级权限"), 1,
                  QStringLiteral("红冲,授权,行业版本选择,积分清零,短信群发"), 4);
    // The detector has to exist before the application-wide filter is installed, since eventFilter
    // uses it without asking whether it is there.
    ScanDetector = new TTMScanMsg(this);
    ScanDetector->OnTaoMaOutPut = [](QObject *Form, const QString &Code) {
        if (auto *f = qobject_cast<TQORJCForm *>(Form); f && f->OnScanCode)
            f->OnScanCode(f, Code);
    };
    // keys typed quickly into a form without a scanner (a path, a name) stay typing
    ScanDetector->TakesCodes = [](QObject *Form) {
        auto *f = qobject_cast<TQORJCForm *>(Form);
        return f && f->OnScanCode;
    };
    // Installed on the application, so events of all its widgets pass through eventFilter, not
    // only those of this window. Work added there runs very often and must stay cheap.
    qApp->installEventFilter(this);
    // The sender waits for our answer on the channel: act (and answer it) after that returned.
    WindowHandle::setCopyDataHandler([this](quint32 sender, const QByteArray &block) {
        QMetaObject::invokeMethod(
            this, [this, sender, block] { ReceiveCopyData(sender, block); }, Qt::QueuedConnection);
    });

    IdThreadSrvOnLine = new TSrvOnLine(this);
    IdThreadSrvOnLine->OnProbeFailed = [this](int tag) { probeFailed(tag); };
    IdThreadSrvOnLine->OnProbeOk = [this](int previous) { probeOk(previous); };
    TimerLinkWords = new SeamTimer(this);
    // The "reconnected" banner goes away by itself after BackOnlineShownMs. The timeout checks
    // Online, so it cannot take down an offline banner.
    TimerLinkWords->setSingleShot(true);
    TimerLinkWords->setInterval(BackOnlineShownMs);
    connect(TimerLinkWords, &SeamTimer::timeout, this, [this] {
        if (Online)
            LabelLinkState->hide();
    });
    TimerYianShiDX = new SeamTimer(this);
    // This is the grace period between the first sign of trouble and the greyed work area. A login
    // that succeeds within 25 seconds stops the timer, and SetOnline(false) is not called.
    TimerYianShiDX->setInterval(25000);
    connect(TimerYianShiDX, &SeamTimer::timeout, this, [this] {
        SetTrayImage(1);
        ReLoginCB->setEnabled(true);
        SetOnline(false);
        DebugLogLine(QStringLiteral("执行掉线通知"));
    });

    Login = new TLoginForm(this);
    Login->OnLoginState = [this](bool on) { LoginStateChanged(on); };

    // Other units reach the main window through these functions. Each holds this, so each one set
    // here must be cleared in the destructor.
    ShellHooks::ApplyShopOptions = [this] { ApplyShopOptions(); };
    ShellHooks::RefreshCompanyCaption = [this] { RefreshCompanyCaption(); };
    ShellHooks::DataManageNotify = [this](bool ok, const QString &path) { DataManageNotify(ok, path); };
    ShellHooks::Online = [this] { return Online; };
    ShellHooks::DocumentsRemoved = [this](QWidget *Keep) {
        // Each docked document except Keep is told to start afresh. Entries without a form give a
        // null cast and are skipped.
        for (const QPointer<QWidget> &f : std::as_const(m_docked))
            if (auto *jc = qobject_cast<TQORJCForm *>(f.data()); jc && jc != Keep)
                jc->RequestShowStep();
    };
    Starting = true;
    // Set directly rather than through SetOnline, so that the first login is no change of state
    // and brings up no banner.
    Online = true;
}

TMainForm::~TMainForm()
{
    // Comes first, so that hiding the docked forms below no longer runs through eventFilter and
    // queues tab closings for a window that is going away.
    qApp->removeEventFilter(this);
    WindowHandle::setCopyDataHandler(nullptr);
    ShellHooks::ApplyShopOptions = nullptr;
    ShellHooks::RefreshCompanyCaption = nullptr;
    ShellHooks::DataManageNotify = nullptr;
    ShellHooks::Online = nullptr;
    ShellHooks::DocumentsRemoved = nullptr;
    OpenPageEvent = nullptr;
    // Docked forms belong to the page registry: take them off our pages before those go.
    for (const QPointer<QWidget> &f : std::as_const(m_docked))
        if (f) {
            // Without the detachment the forms would be children of the tab pages and be deleted
            // along with them. The entries are guarded pointers, so a form already gone reads as
            // null.
            f->hide();
            f->setParent(nullptr);
        }
    if (MainForm == this)
        MainForm = nullptr;
}

void TMainForm::buildTopBar()
{
    Panel1 = new QWidget(this);
    Panel1->setObjectName(QStringLiteral("Panel1"));
    Panel1->setFixedHeight(117);
    Panel1->setAutoFillBackground(true);
    Panel1->setPalette(QPalette(QColor(6, 154, 216)));
    Panel1->installEventFilter(this);
    auto *h = new QHBoxLayout(Panel1);
    h->setContentsMargins(14, 6, 6, 6);
    auto *left = new QVBoxLayout;
    LabelCaption = new QLabel(QStringLiteral("QuelboIlo通用版 V1.2"), Panel1);
    LabelCaption->setStyleSheet(QStringLiteral("color:white;font-size:15pt;font-weight:bold"));
    LabelCaption->setAttribute(Qt::WA_TransparentForMouseEvents);
    // the product caption set after the login is longer: it takes a second line rather than
    // widening the window past its size
    LabelCaption->setWordWrap(true);
    left->addWidget(LabelCaption);
    left->addStretch();
    h->addLayout(left);
    h->addSpacing(20);
    const QList<QPair<QString, int>> top = {{QStringLiteral("业务管理"), 0},  {QStringLiteral("统计报表"), 1},
                                            {QStringLiteral("系统设置"), 2},  {QStringLiteral("充值付费"), 3},
                                            {QStringLiteral("应     用"), 4}, {QStringLiteral("短信群发"), 5},
                                            {QStringLiteral("持卡业务"), 7}};
    for (const auto &[caption, tag] : top) {
        auto *b = new TNavButton(Panel1);
        b->setFixedSize(80, 80);
        b->SetCaption(caption);
        b->SetPng(tileIcon(caption, QColor(255, 255, 255, 70), 40));
        b->Tag = tag;
        // The object names count from 1 while the tags count from 0, so tag 0 becomes
        // QorDHButton1. Tag 6 is not used, and tag 7 has a name of its own.
        b->setObjectName(tag == 7 ? QStringLiteral("QorDHButtonCKYW") : QStringLiteral("QorDHButton%1").arg(tag + 1));
        connect(b, &TNavButton::clicked, this, [this, b] {
            // Tag 5 opens the registered form in a tab; the other tags switch to a fixed page.
            if (b->Tag == 5)
                OpenPage(PageTable::System, QStringLiteral("短信群发"), b);
            else
                TopButtonClick(b->Tag, b);
        });
        h->addWidget(b);
        TopButtons << b;
        if (tag == 7) {
            QorDHButtonCKYW = b;
            // Hidden until ApplyShopOptions finds the industry variant that uses this page.
            b->hide();
        }
    }
    h->addStretch();
    auto *winButtons = new QVBoxLayout;
    auto *row = new QHBoxLayout;
    row->setSpacing(2);
    auto *pf = windowButton(Panel1, QStringLiteral("◐"), QStringLiteral("更换皮肤"));
    auto *help = windowButton(Panel1, QStringLiteral("?"), QStringLiteral("帮助"));
    auto *mn = windowButton(Panel1, QStringLiteral("–"), QString());
    auto *mx = windowButton(Panel1, QStringLiteral("□"), QString());
    auto *cl = windowButton(Panel1, QStringLiteral("×"), QString());
    for (auto *b : {pf, help, mn, mx, cl})
        row->addWidget(b);
    TransPanelPF = pf;
    connect(pf, &TTransPanel::clicked, this, &TMainForm::TransPanelPFClick);
    connect(help, &TTransPanel::clicked, this,
            [] { QDesktopServices::openUrl(QUrl(ProductSiteUrl(QStringLiteral("page3.html")))); });
    connect(mn, &TTransPanel::clicked, this, &QWidget::showMinimized);
    connect(mx, &TTransPanel::clicked, this, [this] { isMaximized() ? showNormal() : showMaximized(); });
    connect(cl, &TTransPanel::clicked, this, &QWidget::close);
    winButtons->addLayout(row);
    winButtons->addStretch();
    h->addLayout(winButtons);
}

// Makes one page of tiles for a registry table. Each tile is also entered in PageButtons by its
// caption, so a caption used on two pages would leave only the later tile to be found there.
QWidget *TMainForm::buttonPage(const QStringList &captions, PageTable table)
{
    auto *page = new QWidget;
    page->setAutoFillBackground(true);
    page->setPalette(QPalette(Qt::white));
    auto *g = new QGridLayout(page);
    // Eight tiles a row within the window's default width.
    g->setContentsMargins(20, 24, 20, 24);
    // Eight tiles of 96 with seven gaps of 10 and two margins of 20 make 878 pixels, which just
    // fits the 890-pixel window. Wider tiles or gaps would force the window to grow.
    g->setHorizontalSpacing(10);
    g->setVerticalSpacing(14);
    int i = 0;
    for (const QString &caption : captions) {
        auto *b = new TNavButton(page);
        b->setFixedSize(96, 84);
        b->SetCaption(caption);
        b->SetEnterFillColor(0xF5E1C8);
        b->SetPng(tileIcon(caption, tileColour(i), 40));
        b->setStyleSheet(QStringLiteral("color:#333"));
        // The caption is read at the click, not captured here, so a tile that ApplyShopOptions has
        // renamed opens the page of its new name.
        connect(b, &TNavButton::clicked, this, [this, b, table] { OpenPage(table, b->Caption(), b); });
        // Tile 8 lands in row 1, column 0, and tile 10 in row 1, column 2.
        g->addWidget(b, i / 8, i % 8, Qt::AlignLeft | Qt::AlignTop);
        PageButtons.insert(caption, b);
        if (caption == QStringLiteral("条码管理"))
            b->hide();
        ++i;
    }
    // The empty last row and the ninth column take up the spare space, so the tiles stay packed at
    // the top left when the window grows.
    g->setRowStretch(g->rowCount(), 1);
    g->setColumnStretch(8, 1);
    return page;
}

// The keys of FixedPages are the tags of the top tiles, not tab positions: key 6 is left out, so
// key 7 cannot be used as an index. Switching therefore goes through the page widget, as
// TopButtonClick does.
void TMainForm::buildPages()
{
    FixedPages.insert(0, buttonPage(kBusinessCaptions, PageTable::Business));
    FixedPages.insert(1, buttonPage(kReportCaptions, PageTable::Reports));
    QorDHButtonXLHPH = PageButtons.value(QStringLiteral("序列号报表"));
    if (QorDHButtonXLHPH)
        QorDHButtonXLHPH->hide();
    FixedPages.insert(2, buttonPage(kSystemCaptions, PageTable::System));
    auto placeholder = [](const QString &text) {
        auto *w = new QWidget;
        w->setAutoFillBackground(true);
        w->setPalette(QPalette(Qt::white));
        auto *l = new QVBoxLayout(w);
        auto *t = new QLabel(text, w);
        t->setStyleSheet(QStringLiteral("color:#666;font-size:12pt"));
        l->addWidget(t, 0, Qt::AlignTop | Qt::AlignLeft);
        return w;
    };
    TopUpPage = new TSmsTopUpPage;
    FixedPages.insert(3, TopUpPage);
    // the application tiles lead nowhere, so none is shown
    auto *apps = placeholder(QStringLiteral("应用"));
    static_cast<QVBoxLayout *>(apps->layout())->addStretch();
    FixedPages.insert(4, apps);
    FixedPages.insert(5, placeholder(QStringLiteral("短信群发")));
    FixedPages.insert(7, buttonPage(kCardCaptions, PageTable::Business));
    // Indexed by the same key, which is why an empty text fills place 6. Without it the name for
    // key 7 would be out of range.
    const QStringList names = {QStringLiteral("业务管理"),
                               QStringLiteral("统计报表"),
                               QStringLiteral("系统设置"),
                               QStringLiteral("升级充值"),
                               QStringLiteral("应用"),
                               QStringLiteral("短信群发"),
                               QString(),
                               QStringLiteral("持卡消费")};
    for (auto it = FixedPages.cbegin(); it != FixedPages.cend(); ++it) {
        it.value()->setObjectName(QStringLiteral("Tab%1").arg(it.key()));
        RzPageControl1->addTab(it.value(), names.at(it.key()));
    }
    RzPageControl1->setCurrentIndex(0);
}

void TMainForm::buildBottomBar()
{
    Panel2 = new QWidget(this);
    Panel2->setFixedHeight(24);
    Panel2->setAutoFillBackground(true);
    Panel2->setPalette(QPalette(QColor(0xDD, 0xE6, 0xEE)));
    auto *h = new QHBoxLayout(Panel2);
    h->setContentsMargins(8, 0, 8, 0);
    LabelDWMC = new QLabel(Panel2);
    LabelDWMC->setStyleSheet(QStringLiteral("color:#234"));
    LabelDWMC->installEventFilter(this);
    h->addWidget(LabelDWMC, 1);
    auto small = [this, h](const QString &caption, const QString &hint) {
        auto *b = new TNavButton(Panel2);
        b->setFixedSize(22, 22);
        b->SetPng(tileIcon(caption, QColor(6, 154, 216), 18));
        b->setToolTip(hint);
        h->addWidget(b);
        return b;
    };
    auto *calc = small(QStringLiteral("计"), QStringLiteral("计算器"));
    connect(calc, &TNavButton::clicked, this, [] {
        // Tries the calculators in this order and stops at the first that can be started. If none
        // is installed, the click has no effect.
        for (const char *p : {"gnome-calculator", "kcalc", "galculator", "xcalc"})
            if (QProcess::startDetached(QString::fromLatin1(p), {}))
                return;
    });
    QorDHButton41 = small(QStringLiteral("M"), QStringLiteral("Miravo"));
    connect(QorDHButton41, &TNavButton::clicked, this, &TMainForm::StartMessenger);
    QorDHButtonMSG = small(QStringLiteral("信"), QStringLiteral("消息"));
    // MessagePoll does not exist yet at this point; the function reads the member when the pointer
    // enters the button, long after the constructor has set it.
    QorDHButtonMSG->MouseEnter = [this](QObject *) { MessagePoll->MessageButtonEntered(); };
}

void TMainForm::buildTray()
{
    PopupMenuTray = new QMenu(this);
    PopupMenuTray->addAction(QStringLiteral("显示"), this, [this] {
        showNormal();
        raise();
        activateWindow();
    });
    ReLoginCB = PopupMenuTray->addAction(QStringLiteral("重新登录"), this, &TMainForm::ReLoginCBClick);
    // Opened by a failed probe or the offline notice, and closed again by a successful login.
    ReLoginCB->setEnabled(false);
    PopupMenuTray->addSeparator();
    PopupMenuTray->addAction(QStringLiteral("退出"), this, &QWidget::close);
    bsTrayIcon1 = new QSystemTrayIcon(this);
    bsTrayIcon1->setContextMenu(PopupMenuTray);
    bsTrayIcon1->setToolTip(windowTitle());
    connect(bsTrayIcon1, &QSystemTrayIcon::activated, this, [this](QSystemTrayIcon::ActivationReason r) {
        if (r == QSystemTrayIcon::Trigger) {
            showNormal();
            raise();
            activateWindow();
        }
    });
    // The icon object is made even when the desktop has no tray, so other code can set its picture
    // and hint without a separate case. changeEvent asks whether it is visible before it hides the
    // window.
    if (QSystemTrayIcon::isSystemTrayAvailable())
        bsTrayIcon1->show();
}

void TMainForm::SetTrayImage(int I)
{
    // 0 means online, and the other value used here means offline with a grey picture. The number
    // is kept as well, because FormCloseQuery decides by it whether to send its last request.
    m_trayImage = I;
    if (bsTrayIcon1)
        bsTrayIcon1->setIcon(trayIcon(I == 0));
}

// ---- Dispatch ----

QWidget *TMainForm::OpenPageByCaption(const QString &Caption)
{
    // the search box's stock and price look-up is a report page
    const bool report =
        !PageRegistry::Find(PageTable::Business, Caption) && PageRegistry::Find(PageTable::Reports, Caption);
    // A caption found in both tables opens the business page, and one found in neither is also
    // tried as a business page.
    return OpenPage(report ? PageTable::Reports : PageTable::Business, Caption);
}

QWidget *TMainForm::DockedForm(const QString &Caption) const
{
    // Null both when no tab has this caption and when its tab holds no form, so callers have to
    // check just once.
    const int i = PageTopButton1->FindPage(Caption);
    return i < 0 ? nullptr : m_docked.value(PageTopButton1->ButtonAt(i)).data();
}

// Returns the docked form, new or already there, or null when the page is refused, has no form or
// could not be made. Button is only the place where the refusal tip appears; without it the tip
// goes to the window.
QWidget *TMainForm::OpenPage(PageTable Table, const QString &Caption, QWidget *Button)
{
    const PageEntry *e = PageRegistry::Find(Table, Caption);
    const bool refused = Caption == QStringLiteral("短信群发") || (e && e->RefusedOffline);
    // Refused before a tab is opened, so being offline leaves no empty tab behind. A page already
    // open is refused in the same way when asked for again.
    if (refused && !Online) {
        ShowControlTip(Button ? Button : this, QStringLiteral("网络掉线,不能操作"), QStringLiteral("消息"));
        return nullptr;
    }
    TSYXFPanel *tab = nullptr;
    const int page = PageTopButton1->OpenPage(tab, Caption, false);
    if (!tab)
        return nullptr;
    // The tab was there before. Its form comes back as it is, without BeforeDocking or
    // RequestShowStep, so a half-written document survives a second click on its tile.
    if (page < 0 || m_docked.contains(tab))
        return m_docked.value(tab).data();
    // Entered before the form is made. If the page has no form, the empty entry keeps later clicks
    // from trying again until the tab is closed, which removes it.
    m_docked.insert(tab, nullptr);
    if (!e || !e->Form)
        return nullptr;
    QWidget *form = e->Form();
    if (!form)
        return nullptr;
    // A form can be docked more than once in its life, and ApplyShopOptions calls this hook on
    // docked forms too, so the hook must allow repetition.
    if (e->BeforeDocking)
        e->BeforeDocking(form);
    BoxLabeledEdits(form);
    QWidget *sheet = tab->TabSheet();
    // The sheet gets its layout once; another form added to the same sheet would share it.
    if (!sheet->layout()) {
        auto *l = new QVBoxLayout(sheet);
        l->setContentsMargins(0, 0, 0, 0);
    }
    // The new parent makes the form a child of the sheet, and the flags take away its own window
    // frame. The parent must be set before the form goes into the sheet's layout.
    form->setParent(sheet);
    form->setWindowFlags(Qt::Widget);
    sheet->layout()->addWidget(form);
    // This looks for the form's own page control, which has the same object name as the one of the
    // main window but is searched for below the form.
    if (e->FirstPage)
        if (auto *pc = form->findChild<QTabWidget *>(QStringLiteral("RzPageControl1")))
            pc->setCurrentIndex(0);
    // Docked by its caption: the form starts a new document (never when its tab is shown again).
    if (auto *jc = qobject_cast<TQORJCForm *>(form))
        jc->RequestShowStep();
    form->show();
    m_docked.insert(tab, form);
    return form;
}

void TMainForm::TopButtonClick(int Tag, QWidget *Button)
{
    if (Tag == 3 && !Online) {
        ShowControlTip(Button ? Button : this, QStringLiteral("网络掉线,不能操作"), QStringLiteral("消息"));
        return;
    }
    // No document tab stays marked as active while a fixed page is in front.
    PageTopButton1->DeactivateAll();
    if (QWidget *p = FixedPages.value(Tag))
        RzPageControl1->setCurrentWidget(p);
    // Records the page now shown, so the tab strip has a fixed page to return to when its last
    // document tab is closed.
    PageTopButton1->DefaultActivePageIndex = RzPageControl1->currentIndex();
}

bool TMainForm::PageClose(int PageIndex)
{
    QWidget *sheet = RzPageControl1->widget(PageIndex);
    if (!sheet)
        return true;
    bool answer = true;
    QList<QWidget *> forms;
    // Only direct children of the sheet count. Controls deeper inside a form are left out, even if
    // they are of a form class.
    for (QWidget *w : sheet->findChildren<QWidget *>(Qt::FindDirectChildrenOnly))
        if (w->inherits("TQORJCForm") || m_docked.values().contains(w))
            forms << w;
    for (QWidget *w : forms)
        if (auto *f = qobject_cast<TQORJCForm *>(w))
            answer = ConfirmCloseForm(f);
    if (!answer)
        return false;
    // The form outlives its tab: it is docked again the next time.
    for (QWidget *w : forms) {
        // The registry still owns the form. Left under the sheet it would be deleted with the tab,
        // and the next OpenPage would be handed a dead form.
        w->hide();
        w->setParent(nullptr);
    }
    // The keys are plain pointers to the tab panels, so the entry has to go while the panel still
    // exists. erase returns the next position, which is why the loop does not advance after it.
    for (auto it = m_docked.begin(); it != m_docked.end();)
        if (it.key()->TabSheet() == sheet)
            it = m_docked.erase(it);
        else
            ++it;
    return true;
}

// ---- Window ----

bool TMainForm::FormCloseQuery()
{
    // Before a login there is no work to lose and no session to end, so the window closes without
    // a question.
    if (!Login || !Login->LoggedIn)
        return true;
    const QString q =
        AnyFormUnsaved() ? QStringLiteral("有未保存单据,确定不保存单据?") : QStringLiteral("确定关闭Quelbo吗?");
    if (Dialogs::messageBox(q, QStringLiteral("消息"), int(Dialogs::OkCancel) | Dialogs::IconQuestion, this) !=
        Dialogs::IdOk)
        return false;
    // Read after the question was answered, so a connection lost while the box stood open is taken
    // into account. The last request below is sent only with the online picture, since offline it
    // could only wait in vain.
    const int image = m_trayImage;
    AliveStop = 255;
    IdThreadSrvOnLine->Stop();
    if (Login->LoggedIn && image == 0 && DataForm) {
        QString ignored;
        DataForm->ShopGet(QStringLiteral("LX=7"), ignored);
    }
    return true;
}

void TMainForm::closeEvent(QCloseEvent *e)
{
    // Once a close was accepted, or the program itself decided on it, the question is skipped. A
    // failed start and the finished screenshot both set the flag before calling close.
    if (m_closeAccepted || FormCloseQuery()) {
        m_closeAccepted = true;
        if (bsTrayIcon1)
            bsTrayIcon1->hide();
        e->accept();
        QWidget::closeEvent(e);
        if (OnClosed)
            OnClosed();
    } else {
        e->ignore();
    }
}

// Without a visible tray icon the window stays an ordinary minimised one; hidden, it could not be
// brought back.
void TMainForm::changeEvent(QEvent *e)
{
    QWidget::changeEvent(e);
    // Minimised, the window lives on in the tray.
    if (e->type() == QEvent::WindowStateChange && (windowState() & Qt::WindowMinimized) && bsTrayIcon1 &&
        bsTrayIcon1->isVisible())
        hide();
}

// Returning true swallows the event. That happens for a press on the top panel, a double click on
// the company line and a key the scanner detector has taken; the other events go on to their
// target.
bool TMainForm::eventFilter(QObject *o, QEvent *e)
{
    if (o == Panel1 && e->type() == QEvent::MouseButtonPress &&
        static_cast<QMouseEvent *>(e)->button() == Qt::LeftButton) {
        Drag->Arm(static_cast<QMouseEvent *>(e)->globalPosition().toPoint());
        return true;
    }
    if (o == LabelDWMC && e->type() == QEvent::MouseButtonDblClick) {
        RefreshCompanyCaption();
        return true;
    }
    // Keys held back for the scanner test are typing once the user clicks: they go where they
    // were typed before the click moves the focus or a grid's current cell. A click the program
    // makes itself (into the price after a look-up) leaves them for after it.
    if ((e->type() == QEvent::MouseButtonPress || e->type() == QEvent::MouseButtonDblClick) && e->spontaneous() &&
        ScanDetector->hasHeldKeys())
        ScanDetector->FlushBeforeClick();
    if (e->type() == QEvent::KeyPress) {
        auto *k = static_cast<QKeyEvent *>(e);
        // Only what the user typed into the focused control: a key a control hands on to its own
        // drop-down list (posted to the list) is not a keystroke to hold back. Keys the detector
        // does not take (Ctrl, Tab, arrows) still let the held ones out first.
        if (o->isWidgetType() && o == QApplication::focusWidget() && static_cast<QWidget *>(o)->window() == this &&
            ScanDetector->HostKeyDown(o, k))
            return true;
    }
    // A docked form that closes itself (a report refused for lack of its view right) takes its
    // tab along; checked once the close has run, so a tab closed by the user is already gone.
    if (e->type() == QEvent::Hide && o->isWidgetType() && static_cast<QWidget *>(o)->isHidden())
        for (auto it = m_docked.cbegin(); it != m_docked.cend(); ++it)
            if (it.value() == o) {
                // isHidden is true when the form itself was hidden, not when its sheet merely went
                // behind another tab, so switching tabs does not come here. Tab and form travel as
                // guarded pointers, since either may be gone when the queued call runs.
                QMetaObject::invokeMethod(
                    this,
                    [this, tab = QPointer<TSYXFPanel>(it.key()), form = it.value()] { CloseHiddenForm(tab, form); },
                    Qt::QueuedConnection);
                break;
            }
    return QWidget::eventFilter(o, e);
}

void TMainForm::CloseHiddenForm(const QPointer<TSYXFPanel> &Tab, const QPointer<QWidget> &Form)
{
    // Between the hide and this call the tab may have been closed, or the form shown again or
    // docked in another tab. Each of these makes one condition true and leaves everything as it
    // is.
    if (!Tab || !Form || !Form->isHidden() || m_docked.value(Tab) != Form)
        return;
    // Undocked first: the page's close then has no form left to ask.
    Form->setParent(nullptr);
    m_docked.remove(Tab);
    PageTopButton1->ClosePage(Tab);
}

void TMainForm::showEvent(QShowEvent *e)
{
    QWidget::showEvent(e);
    // The first show only queues StartUp. It opens modal dialogs and waits for the network, which
    // should not run inside a show event. Until it has finished, Starting stays true, so a second
    // show in between does not begin the message polling.
    if (m_firstShow && AutoStartUp) {
        m_firstShow = false;
        QMetaObject::invokeMethod(
            this,
            [this] {
                if (!StartUp()) {
                    m_closeAccepted = true;
                    close();
                    return;
                }
                everyShow();
                afterStartUp();
            },
            Qt::QueuedConnection);
    } else if (!Starting) {
        everyShow();
    }
}

// Runs after the start-up and again on each later show, such as the return from the tray, so its
// steps have to be repeatable.
void TMainForm::everyShow()
{
    TopUpPage->QorExGrid1->InitOptions(false);
    MessagePoll->List->OnListChanged = [this](QObject *) { StopMessageBlink(); };
    MessagePoll->Start();
    Starting = false;
}

QPoint TMainForm::MessageAnchor() const
{
    // The button's own position taken as a point of its client area, as the poll always placed it.
    return QPoint(x() + width(), QorDHButtonMSG->mapToGlobal(QorDHButtonMSG->pos()).y());
}

void TMainForm::StopMessageBlink()
{
    QorDHButtonMSG->SetBlinking(false);
}

void TMainForm::TransPanelPFClick()
{
    // A cancelled choice leaves the panel as it was. The colour is only applied to the panel here,
    // not written to UserColor.
    int colour = 0;
    if (PickSkinColour(this, colour))
        Panel1->setPalette(QPalette(VclColor::toQColor(colour)));
}

void TMainForm::afterStartUp()
{
    // Without a path for a picture the start-up ends here and the program stays open.
    if (ScreenshotPath.isEmpty())
        return;
    // Let the docked pages and fonts settle before the picture.
    SeamTimer::singleShot(1500, this, [this] {
        const bool ok = grab().save(ScreenshotPath, "PNG");
        // The output is the path after a success or a fixed failure text, so a calling script can
        // tell them apart. It is flushed before the window closes.
        std::printf("%s\n", ok ? qPrintable(ScreenshotPath) : "screenshot failed");
        std::fflush(stdout);
        m_closeAccepted = true;
        close();
    });
}
