// The tool side of the conversation windows: pictures, emoticons, capture, the style bar and
// the transfer rows.
#include "chatbody.h"
#include "chatpageview.h"
#include "dialogexec.h"
#include "facialunit.h"
#include "framerelease.h"
#include "httpcomm.h"
#include "jietuunit.h"
#include "sendrecvframe.h"
#include "talkbase.h"
#include "zkconst.h"
#include "zksession.h"

#include <QColorDialog>
#include <QComboBox>
#include <QCoreApplication>
#include <QCursor>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QFontComboBox>
#include <QGuiApplication>
#include <QLabel>
#include <QPushButton>
#include <QScreen>
#include <QScrollArea>
#include <QVBoxLayout>

namespace {
// Feeds pictures, emoticons and screen captures into the input, keeps the send style in step with
// the style bar, and runs the file transfer rows from offer to release. Chosen, pasted and
// captured pictures all end in InsertPicture. Rows live in Transfers under a key of number and
// direction, and this test of the mode supplies the direction. The file page is shown when a row
// is added and its tab is hidden once the last entry goes. Row events set EventRow first and then
// reach OnTransferEvent, which answers through QueueNotice.
bool IsSendingMode(int Mode)
{
    return Mode == tmSendOnline || Mode == tmSendOffline || Mode == tmSendToGroup;
}
} // namespace

// An empty path is ignored, so callers may hand over a result without checking it, as
// ChoosePicture does. The message view is told to allow the file before the input receives it.
void TTalkBaseForm::InsertPicture(const QString &Path)
{
    if (Path.isEmpty())
        return;
    InsertedPictures.insert(Path);
    WebBrowser1->AllowFile(Path);
    WebBrowser2->InsertPicture(Path);
    WebBrowser2->setFocus();
}

void TTalkBaseForm::ChoosePicture()
{
    const QString path = Dialogs::openFileName(
        QStringLiteral("发送图片"), QString(),
        QStringLiteral(
            "图片文件(*.jpg,*.bmp,*.gif,*.png)|*.jpg;*.bmp;*.gif;*.png|JPEG Image File (*.jpg)|*.jpg|Bitmaps "
            "(*.bmp)|*.bmp|GIF Image File(*.gif)|*.gif"),
        this);
    // What goes into the input is the path PrepareSendPicture returns, which need not be the
    // chosen file. It is not added to OwnPictures, unlike captures and pasted pictures.
    if (!path.isEmpty())
        InsertPicture(PrepareSendPicture(path, GetTempDir()));
}

void TTalkBaseForm::ChooseEmoticon()
{
    TFacialForm *f = FacialForm();
    // The pick comes after this method has returned, so the callback holds a guarded pointer: once
    // the window is gone, a pick does nothing.
    QPointer<TTalkBaseForm> self(this);
    f->OnPick = [self](int n) {
        if (self)
            self->PickEmoticon(n);
    };
    // screenAt gives null when the cursor lies on no screen; a 1024 x 768 area stands in then.
    const QScreen *s = QGuiApplication::screenAt(QCursor::pos());
    f->ShowAt(QCursor::pos(), s ? s->availableGeometry() : QRect(0, 0, 1024, 768));
}

void TTalkBaseForm::PickEmoticon(int Number)
{
    // Number 7 needs 7.gif in FacialDir. A number out of range or without its file inserts
    // nothing, yet the input gets the focus back either way.
    if (Number >= 0 && Number <= 99 && QFile::exists(FacialDir + QString::number(Number) + QStringLiteral(".gif")))
        WebBrowser2->InsertEmoticon(Number);
    WebBrowser2->setFocus();
}

void TTalkBaseForm::CaptureScreen()
{
    TJIETUForm *capture = JIETUForm();
    // A capture already on screen keeps the form; this request is dropped rather than running the
    // same dialog twice.
    if (capture->isVisible())
        return;
    if (Dialogs::execDialog(capture) == QDialog::Accepted && !capture->PictureFile.isEmpty()) {
        OwnPictures << capture->PictureFile;
        InsertPicture(capture->PictureFile);
    }
}

void TTalkBaseForm::PasteImage(const QImage &Image)
{
    // A pasted picture is often a capture: kept where captures are.
    const QString path = SaveCapture(Image, "BMP", QStringLiteral("BMP"));
    if (path.isEmpty())
        return;
    OwnPictures << path;
    InsertPicture(path);
}

void TTalkBaseForm::ToggleFontBar()
{
    // isHidden reads the panel's own state, so the toggle works even while the window itself is
    // not shown.
    const bool show = bsSkinPaintPanelZT->isHidden();
    bsSkinPaintPanelZT->setVisible(show);
    SpeedButtonSETZT->setChecked(show);
    // The controls are filled from MyStyleParts at the first opening only; later openings keep
    // what they hold.
    if (show && !StylePartsShown) {
        ShowStyleParts();
        StylePartsShown = true;
    }
}

// Each part is read as a CSS declaration. "font-size: 14px;" gives the name "font-size" and the
// value "14px", then "14", which is looked up in the size box; a size not listed there leaves the
// box as it was.
void TTalkBaseForm::ShowStyleParts()
{
    for (const QString &part : MyStyleParts) {
        const QString name = part.section(u':', 0, 0).trimmed().toLower();
        QString value = part.section(u':', 1).trimmed();
        value.remove(u';');
        if (name == QLatin1String("font-family")) {
            value.remove(u'\'').remove(u'"');
            bsSkinFontComboBox1->setCurrentFont(QFont(value));
        } else if (name == QLatin1String("font-size")) {
            value.remove(QLatin1String("px"));
            const int i = bsSkinFontSizeComboBox1->findText(value);
            if (i >= 0)
                bsSkinFontSizeComboBox1->setCurrentIndex(i);
        } else if (name == QLatin1String("font-weight")) {
            SpeedButtonCT->setChecked(value.contains(QLatin1String("bold")));
        } else if (name == QLatin1String("font-style")) {
            SpeedButtonXT->setChecked(value.contains(QLatin1String("italic")));
        } else if (name == QLatin1String("text-decoration")) {
            SpeedButtonXX->setChecked(value.contains(QLatin1String("underline")));
        } else if (name == QLatin1String("color")) {
            SpeedButtonCL->setProperty("colour", value);
        }
    }
}

// Replaces the first part containing Name, so "color" with "#FF0000" leaves "color:#FF0000" in its
// place. When no part contains Name, nothing is changed, cached or saved.
void TTalkBaseForm::SetStylePart(const QString &Name, const QString &Value)
{
    bool found = false;
    for (QString &line : MyStyleParts)
        if (line.contains(Name)) {
            line = Name + u':' + Value;
            found = true;
            break;
        }
    if (!found)
        return;
    MySendStyle = StyleCss(cvkView);
    const QString own = QString::number(LoginAccountNo);
    if (SendStyleCache.HasKey(own))
        SendStyleCache.SetValue(own, MySendStyle);
    else
        SendStyleCache.Add(own, MySendStyle);
    MyInputStyle = StyleCss(cvkInput);
    WriteSendStylePage();
    WebBrowser2->ApplyInputStyle(MyInputStyle);
    SaveMySendStyle();
}

void TTalkBaseForm::ChooseColour()
{
    // A property that is missing or not a readable colour gives an invalid QColor, and the dialog
    // starts at black. A cancelled dialog returns an invalid colour too, which leaves the style
    // alone.
    const QColor start(SpeedButtonCL->property("colour").toString());
    const QColor c = QColorDialog::getColor(start.isValid() ? start : Qt::black, this);
    if (!c.isValid())
        return;
    SpeedButtonCL->setProperty("colour", c.name());
    SetStylePart(QStringLiteral("color"), c.name().toUpper());
}

TSendRecvFrame *TTalkBaseForm::AddTransferFrame(const QString &FileName, int Mode, qint64 MsgId, qint64 Size,
                                                int Number)
{
    // The window grows by the panel's width, so opening the panel does not take the room from the
    // conversation.
    if (PanelR->isHidden()) {
        PanelR->show();
        resize(width() + PanelR->width(), height());
    }
    PanelCDXX->show();
    SetRightTabShown(FileIndex, true);
    ShowRightPage(FileIndex);
    // Numbers of own offers are random: a counter from the own uid collides between accounts.
    int number = Number;
    // Online and group offers are always renumbered; other modes keep a positive Number. The draw
    // repeats while a row of either direction holds the number.
    if (Mode == tmSendOnline || Mode == tmSendToGroup || number <= 0)
        do
            number = NewTransferNumber();
        while (TransferRow(number));
    // Number 5 has the key 5 when sent and 4294967301 (2^32 + 5) when received.
    const qint64 key = TransferKey(number, IsSendingMode(Mode));
    QWidget *holder = ScrollBox1->widget();
    auto *row = new TSendRecvFrame(holder);
    row->setObjectName(QStringLiteral("%1%2")
                           .arg(Mode == tmSendOnline || Mode == tmSendToGroup ? QStringLiteral("SEN")
                                : Mode == tmRecvOnline                        ? QStringLiteral("RCV")
                                : Mode == tmRecvOffline                       ? QStringLiteral("RLV")
                                                                              : QStringLiteral("ALV"))
                           .arg(number));
    row->TransferNo = number;
    row->MessageId = MsgId;
    row->GroupId = ALX == 2 ? qint32(GroupID) : 0;
    connect(row, &TSendRecvFrame::TransferEvent, this, [this](TSendRecvFrame *f, quint8 code) {
        // Set before the handler runs, so that TransferErrorText can ask the very row that failed.
        EventRow = f;
        OnTransferEvent(f->TransferNo, code, f->FileName(), f->FileSize(), f->FilePath());
    });
    // Released under the key it is kept by: a receiving row's key is not its bare number.
    connect(row, &TSendRecvFrame::FrameReleased, this, [this, key] { OnFrameReleased(key); });
    auto *lay = static_cast<QVBoxLayout *>(holder->layout());
    // Inserted before the layout's last item, which stays last; new rows therefore stand below
    // older ones.
    lay->insertWidget(lay->count() - 1, row);
    // Registered before Start, so an event raised while starting finds the row, and a failed start
    // is undone through OnFrameReleased.
    Transfers.insert(key, row);
    if (!row->Start(FileName, qint32(LoginAccountNo), Size, ALX, TTransferMode(Mode), qint32(AID))) {
        OnFrameReleased(key);
        return nullptr;
    }
    return row;
}

// A destroyed row whose entry is still kept reads as null, just like an unknown number.
TSendRecvFrame *TTalkBaseForm::TransferRow(int Number, int Side) const
{
    if (Side != 0)
        if (TSendRecvFrame *r = Transfers.value(TransferKey(Number, false)))
            return r;
    return Side == 1 ? nullptr : Transfers.value(TransferKey(Number, true)).data();
}

// Also called when a row fails to start. While other rows remain the page stays; after the last
// one the panel turns to the history if its tab is shown, else to the home page.
void TTalkBaseForm::OnFrameReleased(qint64 Key)
{
    Transfers.remove(Key);
    if (!Transfers.isEmpty())
        return;
    SetRightTabShown(FileIndex, false);
    if (RightTabShown(HistoryIndex))
        ShowRightPage(HistoryIndex);
    else
        ShowRightPage(HomeIndex);
}

void TTalkBaseForm::ChooseFiles()
{
    const QString path = Dialogs::openFileName(QStringLiteral("发送文件"), QString(), QString(), this);
    if (path.isEmpty())
        return;
    // Number 0 makes AddTransferFrame draw a fresh number whatever the sending mode.
    AddTransferFrame(path, TransferModeOfSend(), 0, QFileInfo(path).size(), 0);
    if (ALX == 0 && SendMsgNoticeProc)
        SendMsgNoticeProc(qint32(AID), XXLB_GeRen);
}

bool TTalkBaseForm::TransferRunning() const
{
    // A row gone, or finished and not yet released, is no running transfer; an offer still
    // waiting for its answer is.
    for (const QPointer<TSendRecvFrame> &row : Transfers)
        if (row && !(row->Engine() && row->Engine()->IsFinished()))
            return true;
    return false;
}

void TTalkBaseForm::CancelTransfers()
{
    // A copy of the keys, because the event loop below can release rows and so change Transfers.
    // Receiving keys have bit 32 set, so walking backwards cancels the receiving rows before the
    // sending ones.
    QList<qint64> numbers = Transfers.keys();
    std::sort(numbers.begin(), numbers.end());
    for (auto it = numbers.crbegin(); it != numbers.crend(); ++it) {
        QPointer<TSendRecvFrame> row = Transfers.value(*it);
        if (!row)
            continue;
        row->LabelQXClick();
        // The cancel tells the peer and abandons an upload; the row ends on its own.
        QElapsedTimer waited;
        waited.start();
        // Events must run here for the engine to finish, and they may delete the row, hence the
        // guarded pointer. The wait is at most about 3 seconds a row, so three stuck rows can take
        // some 9 seconds.
        while (row && row->Engine() && !row->Engine()->IsFinished() && waited.elapsed() < 3000)
            QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    }
}

QString TTalkBaseForm::TransferErrorText(int Number, const QString &QuotedHtml) const
{
    // A transfer the service refused is told in its words; anything else failed on the way.
    const TSendRecvFrame *row = EventRow && EventRow->TransferNo == Number ? EventRow.data() : TransferRow(Number);
    if (row && row->Engine() && !row->Engine()->Refusal.isEmpty())
        return RefusedFileHtml(row->Engine()->Refusal, QuotedHtml);
    return QStringLiteral("文件传输错误%1。").arg(QuotedHtml);
}

void TTalkBaseForm::OnTransferEvent(int Number, int Code, const QString &Name, qint64 Size, const QString &SavedPath)
{
    // The group windows: every offered file is an upload every member may fetch.
    const QString quoted = QuotedFileText(Name, Size).toHtmlEscaped();
    switch (Code) {
    case 1:
        QueueNotice(QStringLiteral("您取消了群发文件%1的发送，文件传输失败。").arg(quoted), 0);
        break;
    case 3:
        QueueNotice(QStringLiteral("您已成功群发文件%1，文件将暂存7天。").arg(quoted), 1);
        if (SendMsgNoticeProc)
            QMetaObject::invokeMethod(
                this, [this] { SendMsgNoticeProc(qint32(AID), TXXLB(ALX)); }, Qt::QueuedConnection);
        break;
    case 4: {
        const QString enc = HttpFormEncode(SavedPath);
        QMetaObject::invokeMethod(
            this, [this, SavedPath] { SavedFiles.insert(SavedPath); }, Qt::QueuedConnection);
        // Both texts go into one arg call, which fills the places in a single pass. With chained
        // calls, a percent sequence in the file name or the encoded path could be taken for a
        // placeholder.
        QueueNotice(
            QStringLiteral("您已成功接收了文件%1。<BR><a href=\"Open://打开=%2\">打开</a>&nbsp;&nbsp;&nbsp;&nbsp;"
                           "&nbsp;&nbsp;<a href=\"Open://打开目录=%2\">打开文件夹</a>")
                .arg(QuotedFileText(SavedName(Name, SavedPath), Size).toHtmlEscaped(), enc.toHtmlEscaped()),
            1);
        break;
    }
    case 5:
        QueueNotice(TransferErrorText(Number, quoted), 0);
        break;
    default:
        break;
    }
}
