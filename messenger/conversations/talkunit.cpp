/*
 * Runs the one-to-one chat window on top of the base form: it sets up the right-hand pages and the
 * input's edit menu, shows the peer's name, head and state, and turns file-transfer events into
 * notices and messages to the peer. Typed text and shakes go out as queue items, while transfer
 * messages are posted directly through postKind. Messages from the peer arrive in the On...
 * handlers, which find a transfer row by its number and end it or add a new one. The rows' own
 * events come back through OnTransferEvent. The two directions share the "peerEnded" mark on a
 * row, which keeps a cancel that came from the peer from being sent back to it.
 */
#include "talkunit.h"

#include "chatpageview.h"
#include "clock.h"
#include "dialogs.h"
#include "httpcomm.h"
#include "localdb.h"
#include "pubfunutil.h"
#include "sendrecvframe.h"
#include "soundplayer.h"
#include "sqlquote.h"
#include "talksender.h"
#include "talkwindow.h"
#include "tppanel.h"
#include "zkconst.h"
#include "zknetconst.h"
#include "zksession.h"
#include "zkweb.h"

#include <QAction>
#include <QCloseEvent>
#include <QFileInfo>
#include <QKeyEvent>
#include <QLabel>
#include <QMenu>
#include <QPushButton>
#include <QStackedWidget>
#include <QVBoxLayout>

namespace {
// Worded from the receiver's side, because this is the body that is sent. The sender's own page
// gets a different text in SendShake.
const QString kShakeBody = QStringLiteral("<div class=\"FYDX\"><br/>&nbsp;&nbsp;向您发送了一个抖动。<br/>&nbsp;</div>");
// Compared with the upper-cased suffix, so "a.png" matches. A suffix outside the list, "jpeg"
// included, makes PasteFiles treat the file as a transfer.
const QStringList kPictureTypes = {QStringLiteral("JPG"), QStringLiteral("BMP"), QStringLiteral("PNG"),
                                   QStringLiteral("GIF")};
} // namespace

TTalkForm::TTalkForm(QWidget *parent) : TTalkBaseForm(0, parent)
{
    setObjectName(QStringLiteral("TalkForm"));
    // History is put on a page and has its links connected further down, so this call has to stay
    // ahead of those lines.
    InitHistory();
    TabSheetSY = new QWidget;
    TabSheetSY->setObjectName(QStringLiteral("TabSheetSY"));
    Image1 = new QLabel(TabSheetSY);
    Image1->setObjectName(QStringLiteral("Image1"));
    new QVBoxLayout(TabSheetSY);
    TabSheetSY->layout()->addWidget(Image1);
    HomeIndex = AddRightPage(TabSheetSY, QStringLiteral("资料"), false, true);
    HistoryIndex = AddRightPage(History, QStringLiteral("消息记录"), true, false);
    FileIndex = AddRightPage(ScrollBox1, QStringLiteral("文件"), true, false);
    PanelCDXX->hide();
    // Links that delete history are left out here, whatever the case of their letters; the rest
    // take the same path through HandleLink as other links.
    connect(History->WebBrowser3, &ChatPageView::LinkActivated, this, [this](const QString &url, int from) {
        if (!url.startsWith(QStringLiteral("Open://删除历史="), Qt::CaseInsensitive))
            HandleLink(url, from);
    });
    connect(bsSkinSpeedButton9, &QPushButton::clicked, this, &TTalkForm::SendShake);
    WebBrowser2->OnPasteFiles = [this](const QStringList &files) { PasteFiles(files); };
    WebBrowser2->OnPasteImage = [this](const QImage &img) { PasteImage(img); };
    // Any change of the text sets this, changes made by code included; the edit menu reads it to
    // enable undo.
    connect(WebBrowser2, &QTextEdit::textChanged, this, [this] { InputModified = true; });

    // The input's edit menu.
    PopupMenu3 = new QMenu(this);
    QAction *undo = PopupMenu3->addAction(QStringLiteral("撤销"), WebBrowser2, &QTextEdit::undo);
    PopupMenu3->addSeparator();
    PopupMenu3->addAction(QStringLiteral("剪切"), WebBrowser2, &QTextEdit::cut);
    PopupMenu3->addAction(QStringLiteral("复制"), WebBrowser2, &QTextEdit::copy);
    QAction *paste = PopupMenu3->addAction(QStringLiteral("粘贴"), WebBrowser2, &QTextEdit::paste);
    PopupMenu3->addAction(QStringLiteral("删除"), WebBrowser2,
                          [this] { WebBrowser2->textCursor().removeSelectedText(); });
    PopupMenu3->addSeparator();
    PopupMenu3->addAction(QStringLiteral("全选"), WebBrowser2, &QTextEdit::selectAll);
    // With this policy Qt emits customContextMenuRequested instead of opening the text edit's
    // standard menu, so the connection below is what brings up a menu.
    WebBrowser2->setContextMenuPolicy(Qt::CustomContextMenu);
    // The two states are worked out at each opening, since the clipboard may have changed in
    // between. The captured actions belong to PopupMenu3 and so live as long as the menu.
    connect(WebBrowser2, &QWidget::customContextMenuRequested, this, [this, undo, paste](const QPoint &p) {
        undo->setEnabled(InputModified);
        paste->setEnabled(WebBrowser2->canPaste());
        PopupMenu3->popup(WebBrowser2->mapToGlobal(p));
    });
    // OpenPersonalSpaceProc() returns the hook, hence the double parentheses: one call to test it,
    // one to get and run it. Name and signature are read at the click, so later changes are picked
    // up.
    TPPanel1->OnClick = [this](QObject *) {
        if (OpenPersonalSpaceProc())
            OpenPersonalSpaceProc()(AID, AMC(), LabelFTilte->text());
    };
}

void TTalkForm::SetPeerName(const QString &Name)
{
    LabelDHBT->setText(Name);
    SetCaption(QString());
    SetAMC(Name);
}

void TTalkForm::SetPeerOnline(bool Online)
{
    PeerOnline = Online;
    TPPanel1->SetOnLine(Online);
    // The head is set again after each change of state. Before the first show m_head is still
    // null, and showEvent sets the icon then.
    if (!m_head.isNull())
        TPPanel1->SetIconBmp(m_head);
}

void TTalkForm::SetPeerSignature(const QString &Text)
{
    LabelFTilte->setText(Text);
    LabelFTilte->setToolTip(Text);
}

TMSGText TTalkForm::TypedItem(const QString &Html) const
{
    // The second value is 0 for typed text, where a shake carries 19.
    return {0, 0, Html};
}

void TTalkForm::AfterPost(const TMSGText &)
{
    // The peer is told only when NotifyAfterPost is set and the hook exists; TellIfHeld below runs
    // in either case.
    if (NotifyAfterPost && SendMsgNoticeProc)
        SendMsgNoticeProc(qint32(AID), XXLB_GeRen);
    TellIfHeld();
}

QString TTalkForm::LookParams() const
{
    // Fields are separated by the \a control character. With account 7 and peer 42 this gives
    // UseID=7, FrdID=42, HYorQunLB=0, SunID=0.
    return QStringLiteral("UseID=%1\aFrdID=%2\aHYorQunLB=0\aSunID=0").arg(LoginAccountNo).arg(AID);
}

THistoryRequests TTalkForm::HistoryRequests() const
{
    // The functions stored here hold a plain pointer to the window and read AID when they are
    // called, not now. They must not be called once the window is gone.
    THistoryRequests r;
    const qint64 peer = AID;
    const TTalkForm *self = this;
    r.CountParams = [self](const QString &find) {
        // The last two values go in with a single arg call, so a sequence such as "%2" inside the
        // search words stays as typed and is not filled in.
        return QStringLiteral("CKID=%1\aFYID=%2\aFinds=%3\aXXLB=0").arg(self->AID).arg(LoginAccount, find);
    };
    r.PageParams = [self](const QString &find, int page, int len) {
        return QStringLiteral("CKID=%1\aFYID=%2\aFinds=%3\aiPage=%4\aPageLen=%5\aXXLB=0")
            .arg(self->AID)
            .arg(LoginAccountNo)
            .arg(find)
            .arg(page)
            .arg(len);
    };
    r.DeleteParams = [self](const QString &b, const QString &e) {
        return QStringLiteral("BGDate=%1\aEDDate=%2\aXXLB=0\aDFID=%3\aUseID=%4")
            .arg(b, e)
            .arg(self->AID)
            .arg(LoginAccountNo);
    };
    Q_UNUSED(peer);
    r.OwnId = LoginAccount;
    return r;
}

void TTalkForm::showEvent(QShowEvent *e)
{
    // Taken before the base call and used again after it, so both first-time steps follow the same
    // answer.
    const bool first = !m_placed;
    if (first) {
        QImage head;
        // The default head is used both when there is no hook and when the hook returns false, so
        // head is set either way.
        if (!(GetHeadProc && GetHeadProc(head, 0, 60, AID)))
            head = TLocalDb::DefaultHead(false, 60);
        m_head = head;
        TPPanel1->SetIconBmp(head);
        Image1->setPixmap(QPixmap::fromImage(head));
        setWindowIcon(QIcon(QPixmap::fromImage(head.scaled(16, 16))));
    }
    TTalkBaseForm::showEvent(e);
    if (first && ClearUnreadProc)
        ClearUnreadProc(int(AID), 0);
}

void TTalkForm::closeEvent(QCloseEvent *e)
{
    // The question appears only while a transfer runs and the window is not already closing. Any
    // answer but yes, closing the box included, ignores the event and keeps the window and its
    // transfers.
    if (!m_closing && TransferRunning() &&
        Dialogs::messageBox(QStringLiteral("如果关闭窗口，将会终止文件传输，是否要关闭窗口？"), QStringLiteral("提示"),
                            Dialogs::YesNo | Dialogs::IconQuestion, this) != Dialogs::IdYes) {
        e->ignore();
        return;
    }
    TTalkBaseForm::closeEvent(e);
}

bool TTalkForm::eventFilter(QObject *o, QEvent *e)
{
    if (o == WebBrowser2 && e->type() == QEvent::KeyPress) {
        auto *k = static_cast<QKeyEvent *>(e);
        // Returning true swallows F5 before the input sees it; other keys go on to the base
        // filter.
        if (k->key() == Qt::Key_F5)
            return true;
    }
    return TTalkBaseForm::eventFilter(o, e);
}

void TTalkForm::SendShake()
{
    const qint64 now = Clock::tickMs();
    if (!ShakeAllowed(LastShakeTick, now)) {
        ShowControlTip(bsSkinSpeedButton9, QStringLiteral("不能频繁发送屏幕抖动,请稍后再试!"), QStringLiteral("消息"));
        return;
    }
    // Keeps the stored tick nonzero after a shake: a clock reading of 0 is kept as 1.
    LastShakeTick = now == 0 ? 1 : now;
    // This is only a hint; the shake is still sent to a peer that is offline.
    if (!PeerOnline)
        ShowControlTip(bsSkinSpeedButton9, QStringLiteral("对方离线或隐身,可能无法立即回复!"), QStringLiteral("消息"));
    WebBrowser1->Append(QStringLiteral("<div class=\"FYDX\">%1</div>").arg(TalkTimeText()), ChatPageView::FromWindow);
    WebBrowser1->Append(QStringLiteral("<div class=\"FYDX\"><br/>&nbsp;&nbsp;您发送了一个抖动。<br/>&nbsp;</div>"),
                        ChatPageView::FromWindow);
    // The page was given its own wording above; the item carries the peer's wording and the kind
    // 19, and joins the same queue as other items.
    QueueItem({0, 19, kShakeBody});
    ShakeWindow();
}

void TTalkForm::ShakeWindow()
{
    ++Shakes;
    SoundPlayer::play(ExeDir() + QStringLiteral("Dat/shake.wav"));
    // Twice the steps, each after its pause, then back where it started (clock seam).
    const QPoint start = pos();
    // The timers outlast this call, so each one checks that the window still exists before moving
    // it.
    QPointer<TTalkForm> self(this);
    int at = 0;
    for (int round = 0; round < 2; ++round)
        for (const TShakeStep &s : ShakeSteps()) {
            // Start times add up over both rounds. With two steps pausing 10 and 20 ms, the moves
            // come at 0, 10, 30 and 40 ms and the return at 60 ms. Each move is relative to where
            // the window is at that moment.
            SeamTimer::singleShot(at, this, [self, s] {
                if (self)
                    self->move(self->pos() + QPoint(s.dx, s.dy));
            });
            at += s.pauseMs;
        }
    // An absolute move, so the window ends at start even if the steps do not add up to zero.
    SeamTimer::singleShot(at, this, [self, start] {
        if (self)
            self->move(start);
    });
}

void TTalkForm::PasteFiles(const QStringList &Files)
{
    // The whole list is judged before anything is inserted: one file of another type turns all of
    // them into transfers. "a.png" with "b.txt" gives two transfer rows and no picture in the
    // input. An empty list does nothing.
    bool pictures = true;
    for (const QString &f : Files)
        pictures = pictures && kPictureTypes.contains(QFileInfo(f).suffix().toUpper());
    for (const QString &f : Files) {
        if (pictures)
            InsertPicture(f);
        else
            AddTransferFrame(f, tmSendOnline, 0, QFileInfo(f).size(), 0);
    }
    // One notice for the whole batch, after its rows were added. Pictures only land in the input
    // here, so they need none yet.
    if (!pictures && SendMsgNoticeProc)
        SendMsgNoticeProc(qint32(AID), XXLB_GeRen);
}

void TTalkForm::OnOnlineFileOffer(const QString &Msg)
{
    TFileOffer offer;
    // An online offer needs a number above 0, because later messages about the transfer find its
    // row by that number. Other offers are dropped without a word.
    if (ParseFileOffer(Msg, offer) && offer.FNHM > 0)
        AddTransferFrame(offer.FN, tmRecvOnline, 0, offer.Size, offer.FNHM);
}

void TTalkForm::OnOfflineFileOffer(const QString &Msg, qint64 MsgId)
{
    TFileOffer offer;
    // An offline offer is accepted without a usable number: 0 stands in for it, and the row is
    // given MsgId as well.
    if (ParseFileOffer(Msg, offer))
        AddTransferFrame(offer.FN, tmRecvOffline, MsgId, offer.Size, offer.FNHM > 0 ? offer.FNHM : 0);
}

// A row that ends without telling the peer: the peer ended it, or the service refused its offer.
static void endUntold(TSendRecvFrame *Row)
{
    // Set before Cancel, so that a cancel event raised by it already finds the mark in
    // OnTransferEvent and posts nothing to the peer.
    Row->setProperty("peerEnded", true);
    if (Row->Engine())
        Row->Engine()->Cancel();
}

void TTalkForm::OnPeerCancelledTransfer(const QString &Msg)
{
    // Text that is not a number becomes 0. When no row is found, for instance because it has
    // already gone, the message is ignored.
    QPointer<TSendRecvFrame> row = TransferRow(Msg.trimmed().toInt());
    if (!row)
        return;
    // The wording is the peer's side of our row: if we are not sending online, the peer was the
    // sender and cancelled its sending. The file name is escaped because the notice is HTML.
    ShowNotice((row->Mode() != tmSendOnline ? QStringLiteral("对方取消了%1的发送，文件传输失败。")
                                            : QStringLiteral("对方取消了%1的接收，文件传输失败。"))
                   .arg(QuotedFileText(row->FileName(), row->FileSize()).toHtmlEscaped()),
               0);
    endUntold(row);
}

void TTalkForm::OnPeerChoseOffline(const QString &Msg)
{
    // Only the sender turns its offer offline: our receiving row.
    QPointer<TSendRecvFrame> row = TransferRow(Msg.trimmed().toInt(), 1);
    if (!row)
        return;
    ShowNotice(QStringLiteral("对方取消了在线传输，转为离线发送文件%1。")
                   .arg(QuotedFileText(row->FileName(), row->FileSize()).toHtmlEscaped()),
               1);
    endUntold(row);
}

void TTalkForm::OnPeerBlocked()
{
    // Refused as with "拒绝": the peer hears of it; transfers under way go on.
    QList<QPointer<TSendRecvFrame>> offers;
    // Picks online offers still waiting for an answer. They are gathered first and clicked
    // afterwards, so a click that changes Transfers cannot disturb this loop, and the QPointers
    // cover rows deleted meanwhile.
    for (TSendRecvFrame *row : std::as_const(Transfers))
        if (row && row->Mode() == tmRecvOnline && row->Engine() && !row->Engine()->OnlineRunning)
            offers << row;
    for (const QPointer<TSendRecvFrame> &row : std::as_const(offers))
        if (row)
            row->LabelQXClick();
}

void TTalkForm::OnTransferReceipt(const QString &Msg, int Kind)
{
    // Msg is the file text the other side posted from OnTransferEvent: 16 after an online receive,
    // 17 after an offline one, 18 for a cancelled offline receive. Any kind but 16 and 17 gets the
    // last wording. It is posted unescaped, so it is escaped below.
    const QString text = Kind == 16   ? QStringLiteral("对方已成功接收了您发送的文件%1。")
                         : Kind == 17 ? QStringLiteral("对方已成功接收了您发送的离线文件%1。")
                                      : QStringLiteral("对方已取消了离线文件%1的接收。");
    ShowNotice(text.arg(Msg.toHtmlEscaped()), 1);
}

QString TTalkForm::postKind(const QString &Text, quint8 Cklb)
{
    // Posts at once instead of going through the send queue. An empty result means posted; after a
    // failure the text is made from the service's reply.
    QString reply;
    if (PostChatMessage(Text, 0, Cklb, AID, 0, OwnName, &reply))
        return {};
    return ZkWeb::RefusalText(reply);
}

void TTalkForm::notify()
{
    QPointer<TTalkForm> self(this);
    // Queued, so the hook runs later in the window's own thread, whichever thread called. AID is
    // read at that time.
    QMetaObject::invokeMethod(
        this,
        [self] {
            if (self && SendMsgNoticeProc)
                SendMsgNoticeProc(qint32(self->AID), XXLB_GeRen);
        },
        Qt::QueuedConnection);
}

void TTalkForm::OnTransferEvent(int Number, int Code, const QString &Name, qint64 Size, const QString &SavedPath)
{
    // Two forms of the same text: quoted goes to the peer as it is, shown is escaped for the HTML
    // notices here.
    const QString quoted = QuotedFileText(Name, Size);
    const QString shown = quoted.toHtmlEscaped();
    // The path is form-encoded to survive as a link value, then escaped for the attribute. Both
    // links carry the same path and differ in their verb.
    const QString open = QStringLiteral("<BR><a href=\"Open://打开=%1\">打开</a>&nbsp;&nbsp;&nbsp;&nbsp;&nbsp;&nbsp;"
                                        "<a href=\"Open://打开目录=%1\">打开文件夹</a>")
                             .arg(HttpFormEncode(SavedPath).toHtmlEscaped());
    // EventRow is preferred when it carries this number; otherwise the row is looked up. There may
    // be none, in which case the mode counts as online sending and peerEnded as false.
    QPointer<TSendRecvFrame> row = EventRow && EventRow->TransferNo == Number ? EventRow.data() : TransferRow(Number);
    const int mode = row ? int(row->Mode()) : tmSendOnline;
    const bool peerEnded = row && row->property("peerEnded").toBool();
    switch (Code) {
    case 0:
    case 2: {
        // A refused offer can never be answered, nor a refused turn to offline be fetched: the row
        // ends here, in the service's words, before anything is uploaded.
        const QString refusal =
            Code == 0 ? postKind(FileOfferText(Name, Number, Size), 8) : postKind(QString::number(Number), 10);
        if (!refusal.isEmpty() && row) {
            ShowNotice(RefusedFileHtml(refusal, shown), 0);
            endUntold(row);
        } else if (Code == 2) {
            notify();
        }
        break;
    }
    case 1:
        // The peer already knows, and its handler has shown a notice; going on would post the
        // cancel back and add a second, wrong notice.
        if (peerEnded)
            break;
        postKind(QString::number(Number), 9);
        // The wording depends on the row's mode, so without a row no notice is shown, though the
        // peer is still told.
        if (row)
            QueueNotice((mode != tmSendOnline && mode != tmSendOffline
                             ? QStringLiteral("您取消了%1的接收，文件传输失败。")
                             : QStringLiteral("您取消了%1的发送，文件传输失败。"))
                            .arg(shown),
                        0);
        notify();
        break;
    case 3:
        QueueNotice(QStringLiteral("您已成功发送了离线文件%1，文件将暂存7天。").arg(shown), 1);
        notify();
        break;
    case 4:
    case 12:
        // The set is changed in the window's thread; Qt drops the queued call if the window is
        // destroyed first.
        QMetaObject::invokeMethod(
            this, [this, SavedPath] { SavedFiles.insert(SavedPath); }, Qt::QueuedConnection);
        // Named as saved: a taken name made it "name(1).ext".
        QueueNotice(
            (Code == 4 ? QStringLiteral("您已成功接收了离线文件%1。") : QStringLiteral("您已成功接收了文件%1。"))
                    .arg(QuotedFileText(SavedName(Name, SavedPath), Size).toHtmlEscaped()) +
                open,
            1);
        // Sends the original name, not the saved one, since that is the name the sender knows. The
        // value 17 or 16 selects the sentence in the peer's OnTransferReceipt.
        postKind(quoted, Code == 4 ? 17 : 16);
        notify();
        break;
    case 5:
        QueueNotice(TransferErrorText(Number, shown), 0);
        break;
    case 6:
        // Codes 6 to 9 only show a notice: nothing is posted and the peer is not notified.
        QueueNotice(QStringLiteral("您取消了%1的发送，文件传输失败。").arg(shown), 0);
        break;
    case 7:
        QueueNotice(QStringLiteral("您取消了%1的接收，文件传输失败。").arg(shown), 0);
        break;
    case 8:
        QueueNotice(QStringLiteral("对方取消了%1的发送，文件传输失败。").arg(shown), 0);
        break;
    case 9:
        QueueNotice(QStringLiteral("对方取消了%1的接收，文件传输失败。").arg(shown), 0);
        break;
    case 10:
        // A receive ends so too when its sender went quiet (its offer had lapsed).
        QueueNotice((mode == tmRecvOnline ? QStringLiteral("网络故障，取消了%1的接收，传输失败。")
                                          : QStringLiteral("网络故障，取消了%1的发送，传输失败。"))
                        .arg(shown),
                    0);
        // The same message as for a cancel in code 1: the bare number, by which the other side can
        // find its row.
        postKind(QString::number(Number), 9);
        notify();
        break;
    case 11:
        QueueNotice(QStringLiteral("您已成功发送了文件%1。").arg(shown), 1);
        break;
    case 13:
        QueueNotice(QStringLiteral("您取消了%1的接收，文件传输失败。").arg(shown), 0);
        // Besides our own notice the sender gets a receipt; 18 leads to the cancelled wording in
        // OnTransferReceipt.
        postKind(quoted, 18);
        notify();
        break;
    default:
        break;
    }
}
