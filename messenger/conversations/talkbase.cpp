/*
 * Builds the chat window shared by the conversation kinds and keeps its messages in order. Typed
 * text goes from SendTyped to the view as a pending line and into SendQueue; Sender posts it, and
 * its signals either move the line to its stored place or mark it failed with a resend link.
 * Received and fetched messages go through showStored. m_order lists the messages in display order
 * and ties each to its head record in WebBrowser1 by record id, since indexes shift with every
 * insertion. Notices, failure lines and the earlier line are not in m_order.
 */
#include "talkbase.h"

#include "chatbody.h"
#include "chatpageview.h"
#include "clock.h"
#include "dialogs.h"
#include "gbk.h"
#include "httpcomm.h"
#include "myxml.h"
#include "programdir.h"
#include "pubfununit.h"
#include "talksender.h"
#include "tppanel.h"
#include "weblink.h"
#include "zkconst.h"
#include "zknetconst.h"
#include "zksession.h"
#include "zkweb.h"

#include <QApplication>
#include <QCloseEvent>
#include <QComboBox>
#include <QCursor>
#include <QFile>
#include <QFontComboBox>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QMenu>
#include <QMimeData>
#include <QPushButton>
#include <QScopeGuard>
#include <QScreen>
#include <QScrollArea>
#include <QScrollBar>
#include <QStackedWidget>
#include <QTextDocumentFragment>
#include <QUrl>
#include <QVBoxLayout>

// ---- TTalkInput ----

TTalkInput::TTalkInput(QWidget *parent) : TChatInput(parent)
{
}

bool TTalkInput::IsEmpty() const
{
    // A lone picture is content (its object character is text); blanks alone are not.
    return document()->toPlainText().trimmed().isEmpty();
}

// Without this widening the text edit would refuse clipboard or drop data that insertFromMimeData
// can handle, such as a bare picture or a list of files.
bool TTalkInput::canInsertFromMimeData(const QMimeData *Source) const
{
    return Source->hasText() || Source->hasUrls() || Source->hasImage();
}

void TTalkInput::insertFromMimeData(const QMimeData *Source)
{
    // Files come first, then a picture, then text, because one copy often offers several forms at
    // once: a file manager gives a file's path as text too. Addresses that are not local files
    // fall through, so a copied web link still arrives as text.
    if (Source->hasUrls() && OnPasteFiles) {
        QStringList files;
        for (const QUrl &u : Source->urls())
            if (u.isLocalFile())
                files << u.toLocalFile();
        if (!files.isEmpty())
            return OnPasteFiles(files);
    }
    if (Source->hasImage() && OnPasteImage) {
        const QImage img = qvariant_cast<QImage>(Source->imageData());
        if (!img.isNull())
            return OnPasteImage(img);
    }
    // Text and HTML arrive as the text the user sees, never as markup.
    if (Source->hasText())
        textCursor().insertText(Source->text());
}

// ---- TTalkBaseForm ----

TTalkBaseForm::TTalkBaseForm(quint8 Kind, QWidget *parent) : TMyForm(parent)
{
    // An accepted close deletes the form, and the destructor then removes the files in
    // OwnPictures. Nothing may keep using the window after closeEvent has passed the event on.
    setAttribute(Qt::WA_DeleteOnClose);
    ALX = Kind;
    resize(590, 515);
    PanelDDB = new QWidget(this);
    PanelDDB->setObjectName(QStringLiteral("PanelDDB"));
    PanelL = new QWidget(PanelDDB);
    PanelL->setObjectName(QStringLiteral("PanelL"));
    PanelL->setMinimumWidth(407);

    TPPanel1 = new TTPPanel(PanelL);
    TPPanel1->setObjectName(QStringLiteral("TPPanel1"));
    TPPanel1->SetWidth(60);
    TPPanel1->setFixedSize(60, 60);
    LabelDHBT = new QLabel(PanelL);
    LabelDHBT->setObjectName(QStringLiteral("LabelDHBT"));
    // By default a QLabel guesses whether its text is markup; a name containing tags must show as
    // typed.
    LabelDHBT->setTextFormat(Qt::PlainText);
    LabelFTilte = new QLabel(PanelL);
    LabelFTilte->setObjectName(QStringLiteral("LabelFTilte"));
    LabelFTilte->setTextFormat(Qt::PlainText);
    LabelName = LabelDHBT;
    LabelSub = LabelFTilte;
    RegisterLabel(LabelDHBT);
    RegisterLabel(LabelFTilte);

    WebBrowser1 = new ChatPageView(PanelL);
    WebBrowser1->setObjectName(QStringLiteral("WebBrowser1"));
    WebBrowser1->LoadPageStyle(ProgramDir::path(QStringLiteral("Drv/aminling.bin")));
    MessageView = WebBrowser1;
    // The notice lines' pictures are the program's own files.
    WebBrowser1->AllowFile(NoticePicturePath(0));
    WebBrowser1->AllowFile(NoticePicturePath(1));
    WebBrowser2 = new TTalkInput(PanelL);
    WebBrowser2->setObjectName(QStringLiteral("WebBrowser2"));
    WebBrowser2->ApplyInputStyle(MyInputStyle);
    WebBrowser2->installEventFilter(this);

    // The style bar.
    bsSkinPaintPanelZT = new QWidget(PanelL);
    bsSkinPaintPanelZT->setObjectName(QStringLiteral("bsSkinPaintPanelZT"));
    bsSkinPaintPanelZT->setStyleSheet(QStringLiteral("background: rgb(230,253,242);"));
    bsSkinFontComboBox1 = new QFontComboBox(bsSkinPaintPanelZT);
    bsSkinFontComboBox1->setObjectName(QStringLiteral("bsSkinFontComboBox1"));
    bsSkinFontSizeComboBox1 = new QComboBox(bsSkinPaintPanelZT);
    bsSkinFontSizeComboBox1->setObjectName(QStringLiteral("bsSkinFontSizeComboBox1"));
    for (int size : {8, 9, 10, 11, 12, 14, 16, 18, 20, 22, 24, 26, 28, 36, 48, 72})
        bsSkinFontSizeComboBox1->addItem(QString::number(size));
    auto tool = [](QWidget *parent, const char *name, const QString &text, bool checkable = false) {
        auto *b = new QPushButton(text, parent);
        b->setObjectName(QLatin1String(name));
        b->setCheckable(checkable);
        return b;
    };
    SpeedButtonCT = tool(bsSkinPaintPanelZT, "SpeedButtonCT", QStringLiteral("粗体"), true);
    SpeedButtonXT = tool(bsSkinPaintPanelZT, "SpeedButtonXT", QStringLiteral("斜体"), true);
    SpeedButtonXX = tool(bsSkinPaintPanelZT, "SpeedButtonXX", QStringLiteral("下划线"), true);
    SpeedButtonCL = tool(bsSkinPaintPanelZT, "SpeedButtonCL", QStringLiteral("字体颜色"));
    // The bars share the 407-px column: each tool as wide as its text, not the style's 80 px.
    auto fit = [](QPushButton *b) { b->setFixedWidth(b->fontMetrics().horizontalAdvance(b->text()) + 12); };
    auto *zt = new QHBoxLayout(bsSkinPaintPanelZT);
    zt->setContentsMargins(2, 2, 2, 2);
    zt->addWidget(bsSkinFontComboBox1, 1);
    zt->addWidget(bsSkinFontSizeComboBox1);
    for (QPushButton *b : {SpeedButtonCT, SpeedButtonXT, SpeedButtonXX, SpeedButtonCL}) {
        fit(b);
        zt->addWidget(b);
    }
    bsSkinPaintPanelZT->hide();

    TransPanelTools = new QWidget(PanelL);
    SpeedButtonSETZT = tool(TransPanelTools, "SpeedButtonSETZT", QStringLiteral("字体"), true);
    bsSkinButton2 = tool(TransPanelTools, "bsSkinButton2", QStringLiteral("选择表情"));
    bsSkinSpeedButton4 = tool(TransPanelTools, "bsSkinSpeedButton4", QStringLiteral("发送图片"));
    bsSkinSpeedButton3 = tool(TransPanelTools, "bsSkinSpeedButton3", QStringLiteral("屏幕截图"));
    bsSkinSpeedButton2 = tool(TransPanelTools, "bsSkinSpeedButton2", QStringLiteral("发送文件"));
    bsSkinSpeedButton9 = tool(TransPanelTools, "bsSkinSpeedButton9", QStringLiteral("抖动"));
    bsSkinSpeedButton5 = tool(TransPanelTools, "bsSkinSpeedButton5", QStringLiteral("消息记录"));
    auto *tl = new QHBoxLayout(TransPanelTools);
    tl->setContentsMargins(0, 0, 0, 0);
    tl->setSpacing(2);
    for (QPushButton *b : {SpeedButtonSETZT, bsSkinButton2, bsSkinSpeedButton4, bsSkinSpeedButton3, bsSkinSpeedButton2,
                           bsSkinSpeedButton9, bsSkinSpeedButton5})
        fit(b);
    for (QWidget *w : std::initializer_list<QWidget *>{SpeedButtonSETZT, bsSkinButton2, bsSkinSpeedButton4,
                                                       bsSkinSpeedButton3, bsSkinSpeedButton2, bsSkinSpeedButton9})
        tl->addWidget(w);
    tl->addStretch(1);
    tl->addWidget(bsSkinSpeedButton5);

    bsSkinSpeedButton1 = tool(PanelL, "bsSkinSpeedButton1", QStringLiteral("发送"));
    bsSkinMenuSpeedButton1 = tool(PanelL, "bsSkinMenuSpeedButton1", QStringLiteral("▼"));
    PopupMenu1 = new QMenu(this);
    // The chosen reply replaces whatever is in the input. It is escaped because SendTyped takes
    // HTML, not plain text.
    for (const QString &t : {QStringLiteral("哦"), QStringLiteral("我正忙,稍候再联系!"),
                             QStringLiteral("你好,请问有事吗?"), QStringLiteral("谢谢!"), QStringLiteral("再见!")})
        connect(PopupMenu1->addAction(t), &QAction::triggered, this, [this, t] {
            WebBrowser2->clear();
            SendTyped(t.toHtmlEscaped());
        });
    PopupMenu2 = new QMenu(this);
    MenuItemEHF = PopupMenu2->addAction(QStringLiteral("按Enter发送"));
    MenuItemCEHF = PopupMenu2->addAction(QStringLiteral("按Ctrl+Enter发送"));
    for (QAction *a : {MenuItemEHF, MenuItemCEHF})
        a->setCheckable(true);
    connect(MenuItemEHF, &QAction::triggered, this, [this] { SetSendKeyMode(0); });
    connect(MenuItemCEHF, &QAction::triggered, this, [this] { SetSendKeyMode(1); });
    connect(bsSkinMenuSpeedButton1, &QPushButton::clicked, this, [this] {
        PopupMenu2->popup(bsSkinMenuSpeedButton1->mapToGlobal(QPoint(0, bsSkinMenuSpeedButton1->height())));
    });

    auto *head = new QHBoxLayout;
    auto *names = new QVBoxLayout;
    names->addWidget(LabelDHBT);
    names->addWidget(LabelFTilte);
    head->addWidget(TPPanel1);
    head->addLayout(names, 1);
    auto *sendRow = new QHBoxLayout;
    sendRow->addStretch(1);
    sendRow->addWidget(bsSkinSpeedButton1);
    sendRow->addWidget(bsSkinMenuSpeedButton1);
    LeftLayout = new QVBoxLayout(PanelL);
    LeftLayout->setContentsMargins(0, 0, 0, 0);
    LeftLayout->addLayout(head);
    LeftLayout->addWidget(WebBrowser1, 3);
    LeftLayout->addWidget(bsSkinPaintPanelZT);
    LeftLayout->addWidget(TransPanelTools);
    LeftLayout->addWidget(WebBrowser2, 1);
    LeftLayout->addLayout(sendRow);

    // The right panel and the bar that shows or hides it.
    PanelFG = new QWidget(PanelDDB);
    PanelFG->setObjectName(QStringLiteral("PanelFG"));
    PanelFG->setFixedWidth(6);
    PanelFG->installEventFilter(this);
    PanelR = new QWidget(PanelDDB);
    PanelR->setObjectName(QStringLiteral("PanelR"));
    PanelR->setFixedWidth(170);
    PanelCDXX = new QWidget(PanelR);
    PanelCDXX->setObjectName(QStringLiteral("PanelCDXX"));
    new QHBoxLayout(PanelCDXX);
    PanelCDXX->layout()->setContentsMargins(0, 0, 0, 0);
    RightPages = new QStackedWidget(PanelR);
    RightLayout = new QVBoxLayout(PanelR);
    RightLayout->setContentsMargins(0, 0, 0, 0);
    RightLayout->addWidget(PanelCDXX);
    RightLayout->addWidget(RightPages, 1);
    // Created without a parent; whoever puts it into a page takes ownership.
    ScrollBox1 = new QScrollArea;
    ScrollBox1->setObjectName(QStringLiteral("ScrollBox1"));
    ScrollBox1->setWidgetResizable(true);
    auto *rows = new QWidget;
    auto *rowsLay = new QVBoxLayout(rows);
    rowsLay->setContentsMargins(0, 0, 0, 0);
    // The stretch takes the spare height, so rows inserted before it stay packed at the top.
    rowsLay->addStretch(1);
    ScrollBox1->setWidget(rows);
    History = nullptr;

    auto *main = new QHBoxLayout(PanelDDB);
    main->setContentsMargins(0, 0, 0, 0);
    main->setSpacing(0);
    main->addWidget(PanelL, 1);
    main->addWidget(PanelFG);
    main->addWidget(PanelR);
    auto *outer = new QVBoxLayout(this);
    outer->setContentsMargins(1, 34, 1, 4);
    outer->addWidget(PanelDDB);

    TimerShowSelfMsg = new SeamTimer(this);
    TimerShowSelfMsg->setInterval(20);
    connect(TimerShowSelfMsg, &SeamTimer::timeout, this, &TTalkBaseForm::DrainNotices);

    Sender = new TTalkSender(
        &SendQueue,
        [this](const TMSGText &item, const QString &body, QString &reply, bool &answered) {
            // Group windows are opened without a name of their own: theirs is the nickname.
            return PostChatMessage(body, item.XXLB, item.CKLB, AID, PostZQID(),
                                   OwnName.isEmpty() ? ZkNetConst::MyNickName : OwnName, &reply, item.SendID,
                                   &answered);
        },
        this);
    // The line is moved to its stored place first; the notice AfterPost may add then goes below
    // it.
    connect(Sender, &TTalkSender::Posted, this, [this](const TMSGText &item) {
        ownStored(item);
        AfterPost(item);
    });
    // The service was restarted and forgot the web login: logged in again, the held item goes
    // once more; only a service that cannot be reached shows a failure.
    connect(Sender, &TTalkSender::SessionLost, this, [this] {
        CheckWebSession();
        Sender->Kick();
    });
    connect(Sender, &TTalkSender::Failed, this, [this](const TMSGText &item, const QString &reply, bool picture) {
        // A refusal is said in the service's words and offers no resend: it would be refused again.
        const QString refusal = ZkWeb::RefusalText(reply);
        // A login the service no longer knows and that could not be renewed ended (the password
        // was changed elsewhere): said so, not blamed on the network.
        const bool ended = TTalkSender::IsSessionLost(reply);
        // During closing the window is about to go, so a line in the view would hardly be read:
        // the failure is told in a message box instead. m_closing is set before closeEvent drains
        // the queue, which is what brings this branch into play.
        if (m_closing)
            Dialogs::messageBox(!refusal.isEmpty() ? refusal : FailureText(FailureSubject(item.Text), picture, ended),
                                QStringLiteral("消息"), Dialogs::Ok | Dialogs::IconError);
        else if (!refusal.isEmpty()) {
            // Refused for good: the own line no longer says it is being sent; the refusal stands
            // right below it.
            markUnsent(item.SendID, true);
            ShowNotice(refusal.toHtmlEscaped(), 0, unsentEnd(item.SendID));
        } else {
            ShowSendFailure(item, picture, ended);
        }
    });

    connect(WebBrowser1, &ChatPageView::LinkActivated, this, &TTalkBaseForm::HandleLink);
    connect(bsSkinSpeedButton1, &QPushButton::clicked, this, &TTalkBaseForm::SendButtonClick);
    connect(SpeedButtonSETZT, &QPushButton::clicked, this, &TTalkBaseForm::ToggleFontBar);
    connect(bsSkinSpeedButton4, &QPushButton::clicked, this, &TTalkBaseForm::ChoosePicture);
    connect(bsSkinSpeedButton3, &QPushButton::clicked, this, &TTalkBaseForm::CaptureScreen);
    connect(bsSkinButton2, &QPushButton::clicked, this, &TTalkBaseForm::ChooseEmoticon);
    connect(bsSkinSpeedButton2, &QPushButton::clicked, this, &TTalkBaseForm::ChooseFiles);
    connect(bsSkinSpeedButton5, &QPushButton::clicked, this, &TTalkBaseForm::ToggleHistory);
    // currentFontChanged also fires when code sets the box. StylePartsShown gates this and the
    // other style controls, so such changes do not write back into the style while it is false.
    connect(bsSkinFontComboBox1, &QFontComboBox::currentFontChanged, this, [this](const QFont &f) {
        if (StylePartsShown)
            SetStylePart(QStringLiteral("font-family"), u'\'' + f.family() + u'\'');
    });
    connect(bsSkinFontSizeComboBox1, &QComboBox::currentTextChanged, this, [this](const QString &t) {
        if (StylePartsShown && !t.isEmpty())
            SetStylePart(QStringLiteral("font-size"), t + QStringLiteral("px"));
    });
    const QList<std::tuple<QPushButton *, QString, QString>> toggles = {
        {SpeedButtonCT, QStringLiteral("font-weight"), QStringLiteral("bold")},
        {SpeedButtonXT, QStringLiteral("font-style"), QStringLiteral("italic")},
        {SpeedButtonXX, QStringLiteral("text-decoration"), QStringLiteral("underline")}};
    // Structured bindings cannot be captured by plain name in C++17, hence the copies. The copies
    // also outlive the local list, which is gone when a button is toggled.
    for (const auto &[button, name, on] : toggles)
        connect(button, &QPushButton::toggled, this, [this, name = name, on = on](bool pressed) {
            if (StylePartsShown)
                SetStylePart(name, pressed ? on : QStringLiteral("normal"));
        });
    connect(SpeedButtonCL, &QPushButton::clicked, this, &TTalkBaseForm::ChooseColour);
}

TTalkBaseForm::~TTalkBaseForm()
{
    // The sender is a child object and is deleted by the base class later than this body runs. It
    // is stopped here, while the queue and the members its callback uses still exist.
    Sender->Stop();
    for (const QString &path : std::as_const(OwnPictures))
        QFile::remove(path);
}

// Must run before the history button is used: ToggleHistory calls History without a test, while
// showEvent accepts that it is null.
void TTalkBaseForm::InitHistory()
{
    History = new THistoryPane(HistoryRequests());
}

// Finds the place of a message with the given time and ID: the return value is the slot in
// m_order, and Record receives the index in the view to insert at. Both are needed because the
// view also holds lines m_order does not know. ByID says that ID may be compared with those of
// other entries in the same second. Callers must insert at both places, or the two orders drift
// apart.
qsizetype TTalkBaseForm::orderPos(const QDateTime &At, qint64 ID, int *Record, bool ByID)
{
    // From the end: most messages are the newest. An own one not stored yet keeps the place it
    // was sent at: a message stored later goes below it. Within a second a fetched message keeps
    // the order it came in (a database put back from a copy hands out IDs again); the service's
    // row tells it from an own one of that second.
    qsizetype i = m_order.size();
    auto after = [&](const Placed &p) {
        if (!p.At.isValid())
            return !p.Typed.isValid() || p.Typed > At;
        // With an entry of ID 40 at 12:00:05, a new message of ID 39 and the same second goes
        // above it when ByID is set. Without ByID it goes below, unless the entry is marked Own.
        return p.At > At || (p.At == At && (ByID || p.Own) && p.ID > ID);
    };
    while (i > 0 && after(m_order.at(i - 1)))
        --i;
    *Record = i < m_order.size() ? WebBrowser1->IndexOfId(m_order.at(i).Head) : WebBrowser1->RecordCount();
    // A head no longer in the view gives no position, so the message goes to the end.
    if (*Record < 0)
        *Record = WebBrowser1->RecordCount();
    // A message older than the one the earlier line stands above goes above the line.
    if (m_earlier.Line && i < m_order.size() && WebBrowser1->IndexOfId(m_earlier.Line) + 1 == *Record)
        --*Record;
    return i;
}

void TTalkBaseForm::ShowIncomingMessage(int FYID, const QString &MSG, const QString &FYXM, const QString &FYSJ)
{
    ShowStoredMessage({}, 0, FYID, MSG, FYXM, FYSJ);
}

void TTalkBaseForm::ShowStoredMessage(const QDateTime &At, qint64 ID, int FYID, const QString &MSG, const QString &FYXM,
                                      const QString &FYSJ)
{
    showStored(At, ID, FYID, MSG, FYXM, FYSJ, false);
}

void TTalkBaseForm::showStored(const QDateTime &At, qint64 ID, int FYID, const QString &MSG, const QString &FYXM,
                               const QString &FYSJ, bool ByID)
{
    // The head is ours, with the time the service stored the message; the body is the sender's
    // and may only show pictures and web links. One without a time goes below the stored ones.
    QDateTime when = At;
    // It borrows the time and ID of the last stored message. Equal values do not count as later in
    // orderPos, so it lands below that message. A pending own line typed after that time still
    // stays beneath it: stored 12:00:00, pending 12:00:30, and the new one goes between them.
    if (!when.isValid()) {
        qsizetype last = m_order.size();
        while (last > 0 && !m_order.at(last - 1).At.isValid())
            --last;
        when = last > 0 ? m_order.at(last - 1).At : Clock::now();
        ID = last > 0 ? m_order.at(last - 1).ID : ID;
    }
    int at = 0;
    const qsizetype i = orderPos(when, ID, &at, ByID);
    // Taken before the insertions change the count. The view follows only a message that went to
    // the bottom; one sorted in further up leaves the reader where they are.
    const bool end = at == WebBrowser1->RecordCount();
    const QString time = At.isValid() ? StoredTimeText(At) : FYSJ;
    // The history brings the own messages of the conversation too.
    WebBrowser1->Insert(at, FYID == LoginAccountNo ? OwnHeadLine(FYXM, time) : PeerHeadLine(FYXM, time),
                        ChatPageView::FromWindow);
    // FromBody marks the record as a sender's content, and HandleLink relies on that mark to keep
    // the window's own commands out of reach. The style is filtered and then escaped, because it
    // stands inside an attribute.
    WebBrowser1->Insert(at + 1,
                        QStringLiteral("<div style=\"%1\">%2</div>")
                            .arg(SafePeerStyle(GetSendStyleOf(FYID)).toHtmlEscaped(), ChatTextDecode(MSG)),
                        ChatPageView::FromBody);
    // The record id of the head identifies the pair; the body is taken to be the record right
    // after it, so nothing may be inserted between the two. Own is set for the user's fetched rows
    // alone, which lets orderPos compare their IDs within a second.
    m_order.insert(i, {when, ID, WebBrowser1->RecordId(at), {}, false, ByID && FYID == LoginAccountNo, {}});
    if (end)
        WebBrowser1->ScrollToEnd();
}

void TTalkBaseForm::TellEarlier(int Count, const QDateTime &At, qint64 ID, int FYID, const QString &MSG)
{
    if (Count <= 0)
        return;
    // A newer count replaces the old line, so the view holds one such line at most.
    if (m_earlier.Line)
        WebBrowser1->Remove(WebBrowser1->IndexOfId(m_earlier.Line));
    // The line goes above the message with this time and ID, or to the very top when none matches.
    int at = 0;
    for (const Placed &p : std::as_const(m_order))
        if (p.At == At && p.ID == ID) {
            at = std::max(0, WebBrowser1->IndexOfId(p.Head));
            break;
        }
    WebBrowser1->Insert(at, EarlierLine(Count), ChatPageView::FromWindow);
    // The line is kept by record id because its index moves as messages arrive. ID is where
    // ShowEarlier starts reading backwards.
    m_earlier = {WebBrowser1->RecordId(at), Count, At, ID, FYID, MSG};
}

void TTalkBaseForm::ShowEarlier()
{
    // Once: the pages are waited for with events running, and a second click meanwhile would show
    // them again.
    if (!m_earlier.Line || m_fetchingEarlier)
        return;
    m_fetchingEarlier = true;
    // Cleared on every way out. After a failed read m_earlier is still set, so the same line can
    // be clicked again.
    const auto done = qScopeGuard([this] { m_fetchingEarlier = false; });
    // The service's history before the oldest message shown, page by page before the oldest row
    // read, until as many texts of others as it said were left out. Paged by row, a message stored
    // meanwhile moves nothing; in a group the service finds the history row of the member's copy.
    struct Row {
        qint64 ID = 0;
        QDateTime At;
        int FYID = 0;
        QString MSG, FYXM;
    };
    const THistoryRequests req = HistoryRequests();
    constexpr int Len = 100;
    QList<Row> rows; // newest first
    int peers = 0;
    qint64 before = m_earlier.ID;
    // Own rows are shown but not counted. With a Count of 150 and a first page of 100 rows, 60 of
    // them from others, a second page is asked for before the oldest ID read, and reading stops at
    // the 150th text from others.
    while (peers < m_earlier.Count && before > 0) {
        TMyXML doc;
        // Rows are collected first and shown after the loop, so a failure on a later page leaves
        // the view as it was.
        if (!WebCallToDoc(doc, {}, req.PageParams({}, 1, Len) + QStringLiteral("\aBeforeID=%1").arg(before),
                          QStringLiteral("GetQQHostTMsg"))) {
            ShowNotice(QStringLiteral("未能读取更早的消息，请稍后再试。"), 0);
            return;
        }
        const qint64 was = before;
        // Read from the end of the page, since the IDs must fall from one row to the next to pass
        // the test below.
        for (int i = doc.RecordCount() - 1; i >= 0 && peers < m_earlier.Count; --i) {
            Row r;
            r.ID = doc.GetStr(i, QStringLiteral("ID"), QStringLiteral("0")).toLongLong();
            // A page that is not before the row asked for ends the reading.
            if (r.ID <= 0 || r.ID >= before)
                break;
            // 19 characters are exactly the date and time down to the second; anything behind
            // them, such as a fraction, would make the parse fail.
            r.At = QDateTime::fromString(doc.GetStr(i, QStringLiteral("FYDT"), {}).left(19),
                                         QStringLiteral("yyyy-MM-dd HH:mm:ss"));
            r.FYID = doc.GetInt(i, QStringLiteral("FYID"), 0);
            r.MSG = doc.GetStr(i, QStringLiteral("MSG"), {});
            r.FYXM = doc.GetStr(i, QStringLiteral("FYXM"), {});
            if (r.FYID != int(LoginAccountNo))
                ++peers;
            rows << r;
            before = r.ID;
        }
        // A short page means the history has no more rows. An unchanged before means the page
        // brought nothing usable, and asking again would loop forever.
        if (doc.RecordCount() < Len || before == was)
            break;
    }
    // Removed and forgotten before the rows go in, so orderPos no longer makes room for the line.
    WebBrowser1->Remove(WebBrowser1->IndexOfId(m_earlier.Line));
    m_earlier = {};
    // A row the window shows already stays as it is.
    QSet<qint64> shown;
    for (const Placed &p : std::as_const(m_order))
        if (p.At.isValid() && p.ID > 0)
            shown.insert(p.ID);
    for (const Row &r : std::as_const(rows))
        if (!shown.contains(r.ID))
            showStored(r.At, r.ID, r.FYID, r.MSG, r.FYXM, {}, true);
}

// The index just below a pending message: its head, its body, then the place for a failure or
// refusal line. With the head at 10 that is 12. If the message cannot be found, the line goes to
// the end.
int TTalkBaseForm::unsentEnd(const QString &SendID) const
{
    const qsizetype i = pendingOf(SendID);
    const int head = i < 0 ? -1 : WebBrowser1->IndexOfId(m_order.at(i).Head);
    return head < 0 ? WebBrowser1->RecordCount() : std::min(head + 2, WebBrowser1->RecordCount());
}

// An entry without a valid At is one the service has not confirmed yet. An empty SendID matches
// nothing, as stored entries carry none.
qsizetype TTalkBaseForm::pendingOf(const QString &SendID) const
{
    for (qsizetype i = 0; i < m_order.size(); ++i)
        if (!m_order.at(i).At.isValid() && !SendID.isEmpty() && m_order.at(i).SendID == SendID)
            return i;
    return -1;
}

// Swaps the head line of a pending message between sending and failed; the body stays. The result
// tells whether the message is still pending, not whether the view changed: it is true even when
// the head is gone from the view, so Resend does not add a second entry.
bool TTalkBaseForm::markUnsent(const QString &SendID, bool Failed)
{
    const qsizetype i = pendingOf(SendID);
    if (i < 0)
        return false;
    Placed &entry = m_order[i];
    entry.Failed = Failed;
    const int at = WebBrowser1->IndexOfId(entry.Head);
    if (at < 0)
        return true;
    WebBrowser1->Remove(at);
    WebBrowser1->Insert(at, OwnPendingLine(ZkNetConst::MyNickName, m_sentAt.value(entry.SendID), Failed),
                        ChatPageView::FromWindow);
    // The replacement is a new record, so the old id would no longer find it.
    entry.Head = WebBrowser1->RecordId(at);
    return true;
}

void TTalkBaseForm::showOwn(const QString &Html, const QString &SendID)
{
    // Sent now: at the very bottom, as sending, until the service's answer gives its place.
    m_sentAt.insert(SendID, TalkTimeText());
    WebBrowser1->Append(OwnPendingLine(ZkNetConst::MyNickName, m_sentAt.value(SendID), false),
                        ChatPageView::FromWindow);
    const QDateTime now = Clock::now();
    // The empty At marks the entry as pending. Typed is cut to whole seconds to compare fairly
    // with stored times: typed at 12:00:05.7 and uncut, it would count as later than a message
    // stored at 12:00:05, which would then go above it.
    m_order.append({{},
                    0,
                    WebBrowser1->RecordId(WebBrowser1->RecordCount() - 1),
                    SendID,
                    false,
                    false,
                    QDateTime(now.date(), QTime(now.time().hour(), now.time().minute(), now.time().second()))});
    WebBrowser1->Append(QStringLiteral("<div style=\"%1\">%2</div>").arg(MySendStyle.toHtmlEscaped(), Html),
                        ChatPageView::FromBody);
    WebBrowser1->ScrollToEnd();
}

void TTalkBaseForm::ownStored(const TMSGText &Item)
{
    const qsizetype i = pendingOf(Item.SendID);
    if (i < 0)
        return;
    // Taken out before orderPos runs, so the message is not compared with its own pending entry.
    const Placed was = m_order.takeAt(i);
    const int head = WebBrowser1->IndexOfId(was.Head);
    if (head < 0)
        return;
    // The body is carried over from the view as shown, with the local pictures, and not rebuilt
    // from the item. It and the scroll position must be read before the records are removed.
    const QString body = WebBrowser1->RecordHtml(head + 1);
    const bool end = WebBrowser1->verticalScrollBar()->value() >= WebBrowser1->verticalScrollBar()->maximum();
    // The body goes first; removing the head would shift it to another index.
    WebBrowser1->Remove(head + 1);
    WebBrowser1->Remove(head);
    m_sentAt.remove(Item.SendID);
    // An answer without a time (an older service): the second it came.
    QDateTime at = Item.StoredAt;
    if (!at.isValid()) {
        const QDateTime now = Clock::now();
        at = QDateTime(now.date(), QTime(now.time().hour(), now.time().minute(), now.time().second()));
    }
    int record = 0;
    // The service's ID settles the order within a second, so the line may move up or down from
    // where it was typed.
    const qsizetype slot = orderPos(at, Item.StoredID, &record, true);
    WebBrowser1->Insert(record, OwnHeadLine(ZkNetConst::MyNickName, StoredTimeText(at)), ChatPageView::FromWindow);
    WebBrowser1->Insert(record + 1, body, ChatPageView::FromBody);
    m_order.insert(slot, {at, Item.StoredID, WebBrowser1->RecordId(record), {}, false, true, {}});
    if (end)
        WebBrowser1->ScrollToEnd();
}

void TTalkBaseForm::SetGroupName(const QString &Name)
{
    LabelDHBT->setText(Name);
    SetCaption(QString());
    SetAMC(Name);
}

void TTalkBaseForm::SetGroupKindText(const QString &Text)
{
    LabelFTilte->setText(Text.isEmpty() ? QStringLiteral("无名") : Text);
}

void TTalkBaseForm::OnRemovedFromGroup(const QString &Text)
{
    // A non-empty text is what blocks SendTyped from now on, so an empty one would leave sending
    // open.
    m_removedText = Text;
    DropMembers();
    ShowNotice(Text.toHtmlEscaped(), 0);
}

void TTalkBaseForm::SendTyped(const QString &Text)
{
    // No longer a member: nothing goes out, and the window says why (the typed text stays).
    if (!m_removedText.isEmpty()) {
        ShowNotice(m_removedText.toHtmlEscaped(), 0);
        return;
    }
    // An empty argument means the content of the input; the quick replies pass their own text.
    QString html = Text.isEmpty() ? WebBrowser2->Html() : Text;
    if (!html.contains(QLatin1String("<p>")))
        html = QStringLiteral("<p>") + html + QStringLiteral("</p>");
    // The own message shows at once, its pictures still the local files.
    TMSGText item = TypedItem(html);
    // The SendID ties the shown line to the service's later answer, so it must be set before both
    // showOwn and QueueItem. One already given by TypedItem is kept.
    if (item.SendID.isEmpty())
        item.SendID = NewSendID();
    showOwn(html, item.SendID);
    WebBrowser2->clear();
    WebBrowser2->setFocus();
    // Queued last, so the pending line exists by the time the sender reports success or failure.
    QueueItem(item);
}

void TTalkBaseForm::SendButtonClick()
{
    if (WebBrowser2->IsEmpty()) {
        if (ShowQuickRepliesWhenEmpty())
            PopupMenu1->popup(QCursor::pos());
        return;
    }
    SendTyped();
}

void TTalkBaseForm::QueueItem(const TMSGText &Item)
{
    SendQueue.Append(Item);
    Sender->Kick();
}

void TTalkBaseForm::AfterPost(const TMSGText &)
{
    if (SendMsgNoticeProc)
        SendMsgNoticeProc(qint32(AID), TXXLB(ALX));
    TellIfHeld();
}

void TTalkBaseForm::TellIfHeld()
{
    // The message is stored; only its notice waits for the next login.
    const bool held = SessionOnlineProc && !SessionOnlineProc() && ReceiverOffline();
    if (held && !m_toldHeld)
        ShowNotice(QStringLiteral("您当前处于离线状态，对方将在您上线后收到此消息。"), 1);
    // Remembered so the notice appears once per stretch: further posts stay quiet until one finds
    // the condition gone, which arms it again.
    m_toldHeld = held;
}

void TTalkBaseForm::ShowSendFailure(const TMSGText &Item, bool Picture, bool LoginEnded)
{
    // The key goes into the resend link of the failure line; HandleLink reads it back as a number
    // and Resend uses it to find the item and the line. Keys are not reused in a window, so an old
    // link cannot reach a newer failure.
    const int key = m_nextFailKey++;
    FailedItems.insert(key, Item);
    markUnsent(Item.SendID, true);
    // Right below the message it tells of, wherever that stands now.
    const int at = unsentEnd(Item.SendID);
    WebBrowser1->Insert(
        at, FailureLines(QLatin1Char(' ') + TalkTimeText(), FailureSubject(Item.Text), key, Picture, LoginEnded),
        ChatPageView::FromWindow);
    m_failLines.insert(key, WebBrowser1->RecordId(at));
    if (at == WebBrowser1->RecordCount() - 1)
        WebBrowser1->ScrollToEnd();
}

void TTalkBaseForm::Resend(int Key)
{
    // Each failure line resends once, the message exactly as it was queued.
    if (!FailedItems.contains(Key))
        return;
    // Taking the item out of the map makes a second click on the same link do nothing.
    const TMSGText item = FailedItems.take(Key);
    // The message is on screen once: its line goes back to sending and the failure line goes.
    WebBrowser1->Remove(WebBrowser1->IndexOfId(m_failLines.take(Key)));
    // False means no pending entry is left for this SendID, so the message is shown anew at the
    // bottom.
    if (!markUnsent(item.SendID, false))
        showOwn(item.Text, item.SendID);
    QueueItem(item);
}

QString TTalkBaseForm::NoticeIcon(int Kind) const
{
    return NoticePictureUrl(Kind);
}

void TTalkBaseForm::ShowNotice(const QString &TextHtml, int Kind, int At)
{
    const int count = WebBrowser1->RecordCount();
    // A negative or too large position means the end; only a notice placed there scrolls the view.
    const int at = At < 0 || At > count ? count : At;
    WebBrowser1->Insert(at, NoticeLines(NoticeIcon(Kind), TalkTimeText(), TextHtml), ChatPageView::FromWindow);
    if (at == count)
        WebBrowser1->ScrollToEnd();
}

void TTalkBaseForm::QueueNotice(const QString &TextHtml, int Kind)
{
    {
        QMutexLocker lock(&NoticeLock);
        // The kind is stored as the first character and DrainNotices reads back exactly one, so it
        // must be a single digit: kind 1 with "abc" is kept as "1abc".
        NoticeQueue << QString::number(Kind) + TextHtml;
    }
    // The lock lets other threads add notices, but a timer may only be started in its own thread,
    // so the start is posted to the form's event loop.
    QMetaObject::invokeMethod(
        this, [this] { TimerShowSelfMsg->start(); }, Qt::QueuedConnection);
}

void TTalkBaseForm::DrainNotices()
{
    QStringList lines;
    {
        QMutexLocker lock(&NoticeLock);
        // The queue is swapped out under the lock and shown after it is released, so a thread
        // adding a notice does not wait for the view.
        lines = std::exchange(NoticeQueue, {});
    }
    for (const QString &l : lines)
        ShowNotice(l.mid(1), l.left(1).toInt());
    // A notice added while the lines are being shown is not lost: its posted start is handled
    // later and sets the timer going again.
    TimerShowSelfMsg->stop();
}

void TTalkBaseForm::HandleLink(const QString &Url, int From)
{
    QString command, value;
    // Links inside a message body are opened as web links even if they are spelled like a command,
    // so a sender's text cannot trigger a resend or open a file.
    if (From == ChatPageView::FromBody || !SplitOpenLink(Url, command, value)) {
        AdminUtil::OpenWebLink(Url);
        return;
    }
    if (command == QStringLiteral("重发")) {
        Resend(value.toInt());
        return;
    }
    if (command == QStringLiteral("更早")) {
        ShowEarlier();
        return;
    }
    if (command != QStringLiteral("打开") && command != QStringLiteral("打开目录"))
        return;
    QString encoded = value;
    // Plus signs are turned before the percent decoding; the other way round a real plus would be
    // lost. "a+b%2Bc" becomes "a b+c".
    encoded.replace(u'+', u' ');
    const QString path = QUrl::fromPercentEncoding(encoded.toUtf8());
    // Only what this window saved opens, and nothing that would run.
    if (!SavedFiles.contains(path))
        return;
    OpenSavedFile(path, command == QStringLiteral("打开目录") || IsRunnableFile(path));
}

void TTalkBaseForm::SetSendKeyMode(int Mode)
{
    SendKeyMode = Mode ? 1 : 0;
    // Both marks are set each time, because a checkable action flips itself when clicked: choosing
    // the current mode again would otherwise leave it unchecked.
    MenuItemEHF->setChecked(SendKeyMode == 0);
    MenuItemCEHF->setChecked(SendKeyMode == 1);
    SaveSendKeyMode(SendKeyMode);
}

bool TTalkBaseForm::InputEnter(Qt::KeyboardModifiers Modifiers)
{
    switch (EnterAction(SendKeyMode, Modifiers)) {
    case TEnterAction::Send:
        SendButtonClick();
        return true;
    case TEnterAction::LineBreak:
        // A line separator breaks the line within the same paragraph, where a newline would start
        // another one.
        WebBrowser2->textCursor().insertText(QString(QChar::LineSeparator));
        return true;
    case TEnterAction::Pass:
        break;
    }
    return false;
}

bool TTalkBaseForm::eventFilter(QObject *o, QEvent *e)
{
    if (o == WebBrowser2 && e->type() == QEvent::KeyPress) {
        auto *k = static_cast<QKeyEvent *>(e);
        if ((k->key() == Qt::Key_Return || k->key() == Qt::Key_Enter) && InputEnter(k->modifiers()))
            return true;
    }
    if (o == PanelFG && e->type() == QEvent::MouseButtonRelease) {
        const bool show = PanelR->isHidden();
        PanelR->setVisible(show);
        // The layouts must take in the hidden panel before the resize, or their old minimum would
        // stop the window from shrinking. At 590 pixels with a 170-pixel panel the window goes to
        // 420.
        ActivateLayouts();
        resize(width() + (show ? PanelR->width() : -PanelR->width()), height());
        KeepOnScreen();
        return true;
    }
    return TMyForm::eventFilter(o, e);
}

// The page, its tab and its entry in m_wide share one index, and the click handler keeps that
// index. Pages are therefore added through here and must not be reordered or removed.
int TTalkBaseForm::AddRightPage(QWidget *Page, const QString &Caption, bool Wide, bool TabShown)
{
    const int index = RightPages->addWidget(Page);
    m_wide << Wide;
    auto *tab = new QPushButton(Caption, PanelCDXX);
    tab->setObjectName(QStringLiteral("AlphaPanel%1").arg(index + 1));
    tab->setCheckable(true);
    tab->setVisible(TabShown);
    PanelCDXX->layout()->addWidget(tab);
    RightTabs << tab;
    connect(tab, &QPushButton::clicked, this, [this, index] { ShowRightPage(index); });
    return index;
}

void TTalkBaseForm::ShowRightPage(int Index)
{
    if (Index < 0 || Index >= RightPages->count())
        return;
    RightPages->setCurrentIndex(Index);
    for (int i = 0; i < RightTabs.size(); ++i)
        RightTabs[i]->setChecked(i == Index);
    if (m_wide.value(Index)) {
        // 205 is the difference between the panel widths 375 and 170, so the chat column keeps its
        // size: a 590-pixel window becomes 795. WideState keeps a change between two wide pages
        // from growing the window again.
        if (WideState == 0) {
            resize(width() + 205, height());
            PanelR->setFixedWidth(375);
        }
        WideState = 1;
    } else {
        if (WideState > 0) {
            // The panel narrows first: the window cannot give back width the panel still holds.
            PanelR->setFixedWidth(170);
            ActivateLayouts();
            resize(width() - 205, height());
        }
        WideState = 0;
    }
    KeepOnScreen();
}

// Qt normally recalculates layouts later, from the event loop. Callers resize right afterwards and
// need the new minimum sizes at once.
void TTalkBaseForm::ActivateLayouts()
{
    // Inner layouts first: each passes its new minimum on to the one around it.
    for (QWidget *w = PanelR->parentWidget(); w; w = w == this ? nullptr : w->parentWidget())
        if (w->layout())
            w->layout()->activate();
}

void TTalkBaseForm::KeepOnScreen()
{
    QScreen *s = screen();
    if (!s || !isVisible())
        return;
    const QRect area = s->availableGeometry();
    const QRect frame = frameGeometry();
    QPoint p = frame.topLeft();
    // QRect::right() is the last pixel inside, hence the + 1. On an area from 0 to 1919, a
    // 795-pixel frame at 1300 moves to 1125. The outer max wins for a frame larger than the area,
    // so its top left corner stays reachable.
    p.setX(std::max(area.left(), std::min(p.x(), area.right() + 1 - frame.width())));
    p.setY(std::max(area.top(), std::min(p.y(), area.bottom() + 1 - frame.height())));
    if (p != frame.topLeft())
        move(p);
}

void TTalkBaseForm::SetRightTabShown(int Index, bool Shown)
{
    if (Index >= 0 && Index < RightTabs.size())
        RightTabs[Index]->setVisible(Shown);
}

bool TTalkBaseForm::RightTabShown(int Index) const
{
    // Asks for the tab's own flag, which holds even while the panel around it is hidden.
    return Index >= 0 && Index < RightTabs.size() && !RightTabs[Index]->isHidden();
}

void TTalkBaseForm::ToggleHistory()
{
    if (PanelR->isHidden()) {
        PanelR->show();
        resize(width() + PanelR->width(), height());
        KeepOnScreen();
    }
    // With its tab already shown, the button closes the history and falls back to the file page if
    // that has a tab, else to the home page.
    if (RightTabShown(HistoryIndex)) {
        SetRightTabShown(HistoryIndex, false);
        ShowRightPage(RightTabShown(FileIndex) ? FileIndex : HomeIndex);
        return;
    }
    PanelCDXX->show();
    SetRightTabShown(HistoryIndex, true);
    ShowRightPage(HistoryIndex);
    History->Open();
}

void TTalkBaseForm::showEvent(QShowEvent *e)
{
    TMyForm::showEvent(e);
    // The setup below belongs to the first showing; a window hidden and shown again keeps its
    // place, page and input.
    if (m_placed)
        return;
    m_placed = true;
    SendKeyMode = LoadSendKeyMode();
    MenuItemEHF->setChecked(SendKeyMode == 0);
    MenuItemCEHF->setChecked(SendKeyMode == 1);
    if (QScreen *s = screen()) {
        // LastTalkFormPos is shared between windows, so each new one is placed with regard to the
        // one before. The position is read back after the move for the next.
        move(TalkFormPlace(s->availableGeometry(), size(), pos(), LastTalkFormPos()));
        LastTalkFormPos() = pos();
    }
    SpeedButtonSETZT->setChecked(false);
    bsSkinPaintPanelZT->hide();
    if (History)
        History->HistoryFind.clear();
    ShowRightPage(HomeIndex);
    WebBrowser2->setFocus();
    // Comes last, when the window is placed and ready to show what it is handed.
    if (FlushToWindowProc)
        FlushToWindowProc(this);
}

void TTalkBaseForm::resizeEvent(QResizeEvent *e)
{
    TMyForm::resizeEvent(e);
}

void TTalkBaseForm::changeEvent(QEvent *e)
{
    TMyForm::changeEvent(e);
    // An activated window types into its input (while the chat itself is shown).
    if (e->type() == QEvent::ActivationChange && isActiveWindow() && WebBrowser2->isVisible())
        WebBrowser2->setFocus();
}

void TTalkBaseForm::closeEvent(QCloseEvent *e)
{
    // Draining can open message boxes, whose event loop may deliver another close; that one goes
    // straight to the base class and does not drain again.
    if (m_closing)
        return TMyForm::closeEvent(e);
    m_closing = true;
    // What is still queued is posted now, or shown failed: nothing is dropped silently.
    Sender->DrainAll();
    // Transfers are cancelled while their rows still exist, before the base class accepts the
    // close and the form is deleted.
    CancelTransfers();
    TCrcDec dec;
    WebCallText(QString(), LookParams(), QStringLiteral("SetLookRQ"), dec);
    TMyForm::closeEvent(e);
}
