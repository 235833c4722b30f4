#include "talkbase.h"

#include "chatbody.h"
#include "chatpageview.h"
#include "clock.h"
#include "dialogs.h"
#include "gbk.h"
#include "httpcomm.h"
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
#include <QScreen>
#include <QScrollArea>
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

bool TTalkInput::canInsertFromMimeData(const QMimeData *Source) const
{
    return Source->hasText() || Source->hasUrls() || Source->hasImage();
}

void TTalkInput::insertFromMimeData(const QMimeData *Source)
{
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
    ScrollBox1 = new QScrollArea;
    ScrollBox1->setObjectName(QStringLiteral("ScrollBox1"));
    ScrollBox1->setWidgetResizable(true);
    auto *rows = new QWidget;
    auto *rowsLay = new QVBoxLayout(rows);
    rowsLay->setContentsMargins(0, 0, 0, 0);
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
    connect(Sender, &TTalkSender::Posted, this, &TTalkBaseForm::AfterPost);
    // The service was restarted and forgot the web login: logged in again, the held item goes
    // once more; only a service that cannot be reached shows a failure.
    connect(Sender, &TTalkSender::SessionLost, this, [this] {
        CheckWebSession();
        Sender->Kick();
    });
    connect(Sender, &TTalkSender::Failed, this, [this](const TMSGText &item, const QString &reply, bool picture) {
        // A refusal is said in the service's words and offers no resend: it would be refused again.
        const QString refusal = ZkWeb::RefusalText(reply);
        if (m_closing)
            Dialogs::messageBox(!refusal.isEmpty()
                                    ? refusal
                                    : FailureText(QTextDocumentFragment::fromHtml(item.Text).toPlainText(), picture),
                                QStringLiteral("消息"), Dialogs::Ok | Dialogs::IconError);
        else if (!refusal.isEmpty())
            ShowNotice(refusal.toHtmlEscaped(), 0);
        else
            ShowSendFailure(item, picture);
    });

    connect(WebBrowser1, &ChatPageView::LinkActivated, this, &TTalkBaseForm::HandleLink);
    connect(bsSkinSpeedButton1, &QPushButton::clicked, this, &TTalkBaseForm::SendButtonClick);
    connect(SpeedButtonSETZT, &QPushButton::clicked, this, &TTalkBaseForm::ToggleFontBar);
    connect(bsSkinSpeedButton4, &QPushButton::clicked, this, &TTalkBaseForm::ChoosePicture);
    connect(bsSkinSpeedButton3, &QPushButton::clicked, this, &TTalkBaseForm::CaptureScreen);
    connect(bsSkinButton2, &QPushButton::clicked, this, &TTalkBaseForm::ChooseEmoticon);
    connect(bsSkinSpeedButton2, &QPushButton::clicked, this, &TTalkBaseForm::ChooseFiles);
    connect(bsSkinSpeedButton5, &QPushButton::clicked, this, &TTalkBaseForm::ToggleHistory);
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
    for (const auto &[button, name, on] : toggles)
        connect(button, &QPushButton::toggled, this, [this, name = name, on = on](bool pressed) {
            if (StylePartsShown)
                SetStylePart(name, pressed ? on : QStringLiteral("normal"));
        });
    connect(SpeedButtonCL, &QPushButton::clicked, this, &TTalkBaseForm::ChooseColour);
}

TTalkBaseForm::~TTalkBaseForm()
{
    Sender->Stop();
    for (const QString &path : std::as_const(OwnPictures))
        QFile::remove(path);
}

void TTalkBaseForm::InitHistory()
{
    History = new THistoryPane(HistoryRequests());
}

void TTalkBaseForm::ShowIncomingMessage(int FYID, const QString &MSG, const QString &FYXM, const QString &FYSJ)
{
    ShowStoredMessage({}, FYID, MSG, FYXM, FYSJ);
}

int TTalkBaseForm::placeFor(const QDateTime &At)
{
    const int end = WebBrowser1->RecordCount();
    if (!m_order.isEmpty() && m_order.last().Record >= end)
        m_order.clear(); // the view was cleared
    if (!At.isValid())
        return end;
    qsizetype i = m_order.size();
    while (i > 0 && m_order.at(i - 1).At > At)
        --i;
    const int record = i < m_order.size() ? m_order.at(i).Record : end;
    for (qsizetype j = i; j < m_order.size(); ++j)
        m_order[j].Record += 2;
    m_order.insert(i, {At, record});
    return record;
}

void TTalkBaseForm::ShowStoredMessage(const QDateTime &At, int FYID, const QString &MSG, const QString &FYXM,
                                      const QString &FYSJ)
{
    // The head is ours; the body is the sender's and may only show pictures and web links.
    const int at = placeFor(At);
    WebBrowser1->Insert(at, PeerHeadLine(FYXM, FYSJ), ChatPageView::FromWindow);
    WebBrowser1->Insert(at + 1,
                        QStringLiteral("<div style=\"%1\">%2</div>")
                            .arg(SafePeerStyle(GetSendStyleOf(FYID)).toHtmlEscaped(), ChatTextDecode(MSG)),
                        ChatPageView::FromBody);
    if (at + 2 == WebBrowser1->RecordCount())
        WebBrowser1->ScrollToEnd();
}

void TTalkBaseForm::showOwn(const QString &Html)
{
    // Sent now: below everything, and above what the service stores in a later second (its times
    // are whole seconds).
    placeFor({});
    const QDateTime now = Clock::now();
    Placed own{QDateTime(now.date(), QTime(now.time().hour(), now.time().minute(), now.time().second())),
               WebBrowser1->RecordCount()};
    if (!m_order.isEmpty())
        own.At = std::max(own.At, m_order.last().At);
    m_order << own;
    WebBrowser1->Append(OwnHeadLine(ZkNetConst::MyNickName, TalkTimeText()), ChatPageView::FromWindow);
    WebBrowser1->Append(QStringLiteral("<div style=\"%1\">%2</div>").arg(MySendStyle.toHtmlEscaped(), Html),
                        ChatPageView::FromBody);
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
    QString html = Text.isEmpty() ? WebBrowser2->Html() : Text;
    if (!html.contains(QLatin1String("<p>")))
        html = QStringLiteral("<p>") + html + QStringLiteral("</p>");
    // The own message shows at once, its pictures still the local files.
    showOwn(html);
    WebBrowser1->ScrollToEnd();
    WebBrowser2->clear();
    WebBrowser2->setFocus();
    QueueItem(TypedItem(html));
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
    const bool held = SessionOnlineProc && !SessionOnlineProc();
    if (held && !m_toldHeld)
        ShowNotice(QStringLiteral("您当前处于离线状态，对方将在您上线后收到此消息。"), 1);
    m_toldHeld = held;
}

void TTalkBaseForm::ShowSendFailure(const TMSGText &Item, bool Picture)
{
    const int key = m_nextFailKey++;
    FailedItems.insert(key, Item);
    WebBrowser1->Append(FailureLines(QLatin1Char(' ') + TalkTimeText(),
                                     QTextDocumentFragment::fromHtml(Item.Text).toPlainText(), key, Picture),
                        ChatPageView::FromWindow);
    WebBrowser1->ScrollToEnd();
}

void TTalkBaseForm::Resend(int Key)
{
    // Each failure line resends once, the message exactly as it was queued.
    if (!FailedItems.contains(Key))
        return;
    const TMSGText item = FailedItems.take(Key);
    showOwn(item.Text);
    QueueItem(item);
}

QString TTalkBaseForm::NoticeIcon(int Kind) const
{
    return NoticePictureUrl(Kind);
}

void TTalkBaseForm::ShowNotice(const QString &TextHtml, int Kind)
{
    WebBrowser1->Append(NoticeLines(NoticeIcon(Kind), TalkTimeText(), TextHtml), ChatPageView::FromWindow);
    WebBrowser1->ScrollToEnd();
}

void TTalkBaseForm::QueueNotice(const QString &TextHtml, int Kind)
{
    {
        QMutexLocker lock(&NoticeLock);
        NoticeQueue << QString::number(Kind) + TextHtml;
    }
    QMetaObject::invokeMethod(
        this, [this] { TimerShowSelfMsg->start(); }, Qt::QueuedConnection);
}

void TTalkBaseForm::DrainNotices()
{
    QStringList lines;
    {
        QMutexLocker lock(&NoticeLock);
        lines = std::exchange(NoticeQueue, {});
    }
    for (const QString &l : lines)
        ShowNotice(l.mid(1), l.left(1).toInt());
    TimerShowSelfMsg->stop();
}

void TTalkBaseForm::HandleLink(const QString &Url, int From)
{
    QString command, value;
    if (From == ChatPageView::FromBody || !SplitOpenLink(Url, command, value)) {
        AdminUtil::OpenWebLink(Url);
        return;
    }
    if (command == QStringLiteral("重发")) {
        Resend(value.toInt());
        return;
    }
    if (command != QStringLiteral("打开") && command != QStringLiteral("打开目录"))
        return;
    QString encoded = value;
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
        ActivateLayouts();
        resize(width() + (show ? PanelR->width() : -PanelR->width()), height());
        KeepOnScreen();
        return true;
    }
    return TMyForm::eventFilter(o, e);
}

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
    return Index >= 0 && Index < RightTabs.size() && !RightTabs[Index]->isHidden();
}

void TTalkBaseForm::ToggleHistory()
{
    if (PanelR->isHidden()) {
        PanelR->show();
        resize(width() + PanelR->width(), height());
        KeepOnScreen();
    }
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
    if (m_placed)
        return;
    m_placed = true;
    SendKeyMode = LoadSendKeyMode();
    MenuItemEHF->setChecked(SendKeyMode == 0);
    MenuItemCEHF->setChecked(SendKeyMode == 1);
    if (QScreen *s = screen()) {
        move(TalkFormPlace(s->availableGeometry(), size(), pos(), LastTalkFormPos()));
        LastTalkFormPos() = pos();
    }
    SpeedButtonSETZT->setChecked(false);
    bsSkinPaintPanelZT->hide();
    if (History)
        History->HistoryFind.clear();
    ShowRightPage(HomeIndex);
    WebBrowser2->setFocus();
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
    if (m_closing)
        return TMyForm::closeEvent(e);
    m_closing = true;
    // What is still queued is posted now, or shown failed: nothing is dropped silently.
    Sender->DrainAll();
    CancelTransfers();
    TCrcDec dec;
    WebCallText(QString(), LookParams(), QStringLiteral("SetLookRQ"), dec);
    TMyForm::closeEvent(e);
}
