// The tool side of the conversation windows: pictures, emoticons, capture, the style bar and
// the transfer rows.
#include "chatbody.h"
#include "chatpageview.h"
#include "dialogs.h"
#include "facialunit.h"
#include "framerelease.h"
#include "httpcomm.h"
#include "talkbase.h"
#include "zkconst.h"
#include "zksession.h"

#include <QColorDialog>
#include <QComboBox>
#include <QCursor>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QFontComboBox>
#include <QGuiApplication>
#include <QLabel>
#include <QPushButton>
#include <QScreen>
#include <QScrollArea>
#include <QUuid>
#include <QVBoxLayout>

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
        QStringLiteral("图片文件(*.jpg,*.bmp,*.gif,*.png)|*.jpg;*.bmp;*.gif;*.png|JPEG Image File (*.jpg)|*.jpg|Bitmaps "
                       "(*.bmp)|*.bmp|GIF Image File(*.gif)|*.gif"),
        this);
    if (!path.isEmpty())
        InsertPicture(PrepareSendPicture(path, GetTempDir()));
}

void TTalkBaseForm::ChooseEmoticon()
{
    TFacialForm *f = FacialForm();
    QPointer<TTalkBaseForm> self(this);
    f->OnPick = [self](int n) {
        if (self)
            self->PickEmoticon(n);
    };
    const QScreen *s = QGuiApplication::screenAt(QCursor::pos());
    f->ShowAt(QCursor::pos(), s ? s->availableGeometry() : QRect(0, 0, 1024, 768));
}

void TTalkBaseForm::PickEmoticon(int Number)
{
    if (Number >= 0 && Number <= 99 && QFile::exists(FacialDir + QString::number(Number) + QStringLiteral(".gif")))
        WebBrowser2->InsertEmoticon(Number);
    WebBrowser2->setFocus();
}

void TTalkBaseForm::CaptureScreen()
{
    if (!ScreenCaptureProc())
        return;
    const QString path = ScreenCaptureProc()(this);
    if (!path.isEmpty())
        InsertPicture(path);
}

void TTalkBaseForm::PasteImage(const QImage &Image)
{
    const QString dir = GetTempDir();
    QDir().mkpath(dir);
    const QString path =
        QDir(dir).filePath(QUuid::createUuid().toString(QUuid::Id128).left(16).toUpper() + QStringLiteral(".BMP"));
    if (Image.save(path, "BMP"))
        InsertPicture(path);
}

void TTalkBaseForm::ToggleFontBar()
{
    const bool show = bsSkinPaintPanelZT->isHidden();
    bsSkinPaintPanelZT->setVisible(show);
    SpeedButtonSETZT->setChecked(show);
    if (show && !StylePartsShown) {
        ShowStyleParts();
        StylePartsShown = true;
    }
}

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
    const QColor start(SpeedButtonCL->property("colour").toString());
    const QColor c = QColorDialog::getColor(start.isValid() ? start : Qt::black, this);
    if (!c.isValid())
        return;
    SpeedButtonCL->setProperty("colour", c.name());
    SetStylePart(QStringLiteral("color"), c.name().toUpper());
}

void TTalkBaseForm::AddTransferFrame(const QString &FileName, int Mode, qint64 MsgId, qint64 Size, int Number)
{
    if (PanelR->isHidden()) {
        PanelR->show();
        resize(width() + PanelR->width(), height());
    }
    PanelCDXX->show();
    SetRightTabShown(FileIndex, true);
    ShowRightPage(FileIndex);
    // Numbers of own offers are random: a counter from the own uid collides between accounts.
    int number = Number;
    if (Mode == 0 || Mode == 4 || number <= 0)
        do
            number = NewTransferNumber();
        while (Transfers.contains(number));
    TTransferRequest r;
    r.FileName = FileName;
    r.Mode = Mode;
    r.Number = number;
    r.MsgId = MsgId;
    r.Size = Size;
    r.WindowKind = ALX;
    r.Target = AID;
    r.GroupId = ALX == 2 ? GroupID : 0;
    QWidget *holder = ScrollBox1->widget();
    QWidget *row = TransferRowMaker() ? TransferRowMaker()(r, holder) : nullptr;
    if (!row) {
        // Without the transfer engine the row only names the file.
        row = new QLabel(QFileInfo(FileName).fileName(), holder);
        static_cast<QLabel *>(row)->setTextFormat(Qt::PlainText);
    }
    row->setObjectName(QStringLiteral("%1%2")
                           .arg(Mode == 0 || Mode == 4 ? QStringLiteral("SEN")
                                : Mode == 2            ? QStringLiteral("RCV")
                                : Mode == 3            ? QStringLiteral("RLV")
                                                       : QStringLiteral("ALV"))
                           .arg(number));
    row->setProperty("transferMode", Mode);
    row->setProperty("fileName", QFileInfo(FileName).fileName());
    row->setProperty("fileSize", Size);
    auto *lay = static_cast<QVBoxLayout *>(holder->layout());
    lay->insertWidget(lay->count() - 1, row);
    Transfers.insert(number, row);
}

void TTalkBaseForm::OnFrameReleased(int Number)
{
    QPointer<QWidget> row = Transfers.take(Number);
    if (row)
        ReleaseFrameLater(row);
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
    AddTransferFrame(path, TransferModeOfSend(), 0, QFileInfo(path).size(), 0);
    if (ALX == 0 && SendMsgNoticeProc)
        SendMsgNoticeProc(qint32(AID), XXLB_GeRen);
}

void TTalkBaseForm::CancelTransfers()
{
    QList<int> numbers = Transfers.keys();
    std::sort(numbers.begin(), numbers.end());
    for (auto it = numbers.crbegin(); it != numbers.crend(); ++it) {
        QPointer<QWidget> row = Transfers.value(*it);
        if (row && TransferRowCanceller())
            TransferRowCanceller()(row);
    }
}

void TTalkBaseForm::OnTransferEvent(int, int Code, const QString &Name, qint64 Size, const QString &SavedPath)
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
        QMetaObject::invokeMethod(this, [this, SavedPath] { SavedFiles.insert(SavedPath); }, Qt::QueuedConnection);
        QueueNotice(QStringLiteral("您已成功接收了文件%1。<BR><a href=\"Open://打开=%2\">打开</a>&nbsp;&nbsp;&nbsp;&nbsp;"
                                   "&nbsp;&nbsp;<a href=\"Open://打开目录=%2\">打开文件夹</a>")
                        .arg(quoted, enc.toHtmlEscaped()),
                    1);
        break;
    }
    case 5:
        QueueNotice(QStringLiteral("文件传输错误%1。").arg(quoted), 0);
        break;
    default:
        break;
    }
}
