/*
 * Builds the widgets that stand for one cloud file each and carries out what a click on them asks:
 * upload, download, delete, or copy to groups, users or the own disk. A shared base row holds the
 * file's data, buttons and one CloudTransfer; two derived rows lay the widgets out and supply
 * their own second action and delete question. Setup fills a row and starts an upload for modes 0
 * and 2. Transfers report back by signal, and FinishTransfer then settles the buttons, the failure
 * text and the notice. Rows share the last download folder, an icon cache and two notice dialogs
 * made on first use.
 */
#include "cloudfilerow.h"

#include "clouddisk.h"
#include "dialogexec.h"
#include "dialogs.h"
#include "framerelease.h"
#include "httpcomm.h"
#include "zkconst.h"
#include "zknetconst.h"

#include <QCheckBox>
#include <QDateTime>
#include <QDesktopServices>
#include <QDir>
#include <QEnterEvent>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QProgressBar>
#include <QPushButton>
#include <QToolButton>
#include <QVBoxLayout>

namespace CloudRows {
// Returned by reference so Download can both read and replace it. It stays empty until a first
// target is chosen, and nothing here stores it beyond the run of the program.
QString &LastDownloadFolder()
{
    static QString folder;
    return folder;
}

// The opener is held in a replaceable function: assigning to the returned reference redirects each
// later open made by the download notice. Without an assignment the desktop's own handler gets the
// URL.
std::function<void(const QUrl &)> &OpenUrlProc()
{
    static std::function<void(const QUrl &)> proc = [](const QUrl &u) { QDesktopServices::openUrl(u); };
    return proc;
}

// Empty until someone assigns it, so a caller tests it first; calling an empty std::function
// throws.
std::function<void()> &ShowDiskProc()
{
    static std::function<void()> proc;
    return proc;
}

// Shortens the middle and keeps the extension readable. With Max 16, "quarterly-report.docx" (21
// characters) keeps 16 - 5 - 3 = 8 characters and becomes "quarterl....docx", 16 in all.
QString ShortName(const QString &Name, int Max)
{
    if (Name.size() <= Max)
        return Name;
    const qsizetype dot = Name.lastIndexOf(u'.');
    // An extension counts up to 10 characters with its dot; a longer tail is cut like the rest of
    // the name. A dot at position 0 starts a hidden file's name and is no extension.
    const QString ext = dot > 0 && Name.size() - dot <= 10 ? Name.mid(dot) : QString();
    // At least one leading character stays, so with a very small Max the result can be longer than
    // Max.
    return Name.left(std::max<qsizetype>(1, Max - ext.size() - 3)) + QStringLiteral("...") + ext;
}
} // namespace CloudRows

namespace {
const QColor HoverColor(243, 246, 248);

// The icon of a kind of file, looked up once per extension: a list of hundreds of rows asks
// the icon theme once.
QPixmap iconOf(const QString &FileName)
{
    static QHash<QString, QPixmap> icons;
    // Lower case lets "A.PDF" and "b.pdf" share one entry.
    const QString ext = QFileInfo(FileName).suffix().toLower();
    const auto it = icons.constFind(ext);
    if (it != icons.constEnd())
        return *it;
    // Once 256 extensions are held, a new one is still looked up here but no longer kept, which
    // bounds the cache.
    const QPixmap p = GetFileIcon(FileName, true).pixmap(32, 32);
    // A name without an extension is known by the name itself.
    if (!ext.isEmpty() && icons.size() < 256)
        icons.insert(ext, p);
    return p;
}

QToolButton *rowButton(QWidget *parent, const QString &text)
{
    auto *b = new QToolButton(parent);
    b->setText(text);
    b->setToolTip(text);
    b->setAutoRaise(true);
    return b;
}
} // namespace

// Creates the widgets and wires them, but sets no layout: each derived constructor places them.
// The transfer is a child of the row, so destroying the row cancels a running transfer and waits
// for its end.
TCloudFileRow::TCloudFileRow(QWidget *parent)
    : QFrame(parent), LabelIcon(new QLabel(this)), LabelName(new QLabel(this)), LabelSize(new QLabel(this)),
      LabelSource(new QLabel(this)), LabelDown(new QLabel(this)), LabelDate(new QLabel(this)),
      LabelState(new QLabel(this)), Gauge(new QProgressBar(this)), BtnDown(rowButton(this, QStringLiteral("下载"))),
      BtnSecond(rowButton(this, QString())), BtnThird(rowButton(this, QStringLiteral("删除"))),
      m_transfer(new CloudTransfer(this))
{
    setFixedHeight(44);
    // Without this the palette's Window colour, which carries the row and hover colours, would not
    // be painted.
    setAutoFillBackground(true);
    LabelState->setVisible(false);
    LabelState->setStyleSheet(QStringLiteral("color: red;"));
    Gauge->setVisible(false);
    Gauge->setTextVisible(false);
    Gauge->setFixedHeight(6);
    LabelSize->setCursor(Qt::PointingHandCursor);
    // A QLabel has no click signal, so eventFilter watches its mouse events.
    LabelSize->installEventFilter(this);
    connect(BtnDown, &QToolButton::clicked, this, &TCloudFileRow::Download);
    connect(BtnSecond, &QToolButton::clicked, this, [this] { SecondAction(); });
    connect(BtnThird, &QToolButton::clicked, this, &TCloudFileRow::DeleteOrCancel);
    connect(m_transfer, &CloudTransfer::Progress, this, [this](qint64 done, qint64 total) {
        // A download of unknown length reports a total that is not positive; the bar then stays as
        // it is. The + 1 below keeps the maximum above 0, since a 0 to 0 range turns a
        // QProgressBar into a busy indicator. For 3 GiB the maximum is 3145729.
        if (total > 0) {
            // The bar counts in KiB so files over 2 GiB fit its range.
            Gauge->setMaximum(int(std::min<qint64>(total / 1024 + 1, INT_MAX)));
            Gauge->setValue(int(std::min<qint64>(done / 1024, INT_MAX)));
        }
    });
    connect(m_transfer, &CloudTransfer::Finished, this, &TCloudFileRow::FinishTransfer);
}

// Fills the row and, for a file still to be sent, starts the upload at once. RowMode has to be set
// before SetFilePath, which chooses the shown name by it, and Remark before EnableActions, which
// writes it in the derived disk row.
void TCloudFileRow::Setup(qint64 AOwnerID, qint64 AUploaderID, quint8 ARowMode, const QString &ARemark, qint64 ADownNum,
                          bool ACanDelete, const QString &DateText, qint64 AFileSize, const QString &ASourceName,
                          const QString &AFilePath, qint64 AFileID)
{
    OwnerID = AOwnerID;
    UploaderID = AUploaderID;
    RowMode = ARowMode;
    Remark = ARemark;
    CanDelete = ACanDelete;
    FileID = AFileID;
    LabelDate->setText(DateText);
    SetDownNum(ADownNum);
    SetFileSize(AFileSize);
    SetSourceName(ASourceName);
    SetFilePath(AFilePath);
    // Modes 0 and 2 name a local file to send; FinishTransfer turns the row into mode 1 once it is
    // stored. Busy is set before the start so that the third button already means cancel while the
    // upload waits in line.
    if (RowMode == 0 || RowMode == 2) {
        EnableActions(false);
        SetBusy(true);
        Gauge->setVisible(true);
        m_transfer->StartUpload(FilePath, OwnerID, UploaderID, RowMode);
    } else {
        BtnThird->setEnabled(CanDelete);
    }
}

// Remembers the colour as well as painting it, because leaveEvent restores the row from RowColor.
void TCloudFileRow::SetRowColor(const QColor &C)
{
    RowColor = C;
    QPalette p = palette();
    p.setColor(QPalette::Window, C);
    setPalette(p);
}

void TCloudFileRow::SetDownNum(qint64 N)
{
    DownNum = N;
    LabelDown->setText(QStringLiteral("下载:%1次").arg(N));
}

void TCloudFileRow::SetFilePath(const QString &P)
{
    FilePath = P;
    // A listed file's stored name may carry folders of the sender's machine: only its last part counts.
    FileName = RowMode == 1 ? CloudDisk::SaveNameOf(P) : QFileInfo(P).fileName();
    LabelName->setText(CloudRows::ShortName(FileName));
    LabelName->setToolTip(FileName);
    LabelIcon->setPixmap(iconOf(FileName));
}

void TCloudFileRow::SetFileSize(qint64 N)
{
    FileSize = N;
    LabelSize->setText(SizeText(N));
}

void TCloudFileRow::SetSourceName(const QString &S)
{
    SourceName = S;
    LabelSource->setText(QStringLiteral("来源:") + S);
}

// The shown number rises by one at once, and the outcome of the server call is not looked at here.
void TCloudFileRow::CountDownload()
{
    SetDownNum(DownNum + 1);
    CloudDisk::CountDownloadOnServer(FileID);
}

bool TCloudFileRow::Busy() const
{
    return m_busy;
}

// Switches the third button between cancel and delete. It enables that button in both directions,
// so a caller that wants it off must disable it after this call, as FinishTransfer does.
void TCloudFileRow::SetBusy(bool Busy)
{
    m_busy = Busy;
    BtnThird->setEnabled(true);
    BtnThird->setText(Busy ? QStringLiteral("取消") : QStringLiteral("删除"));
    BtnThird->setToolTip(BtnThird->text());
}

void TCloudFileRow::EnableActions(bool On)
{
    BtnDown->setEnabled(On);
    BtnSecond->setEnabled(On);
}

// Asks for a target and starts the download. A row without a file id, such as an upload whose
// reply held no number, has nothing to fetch, and a busy row is already using its transfer.
void TCloudFileRow::Download()
{
    if (m_busy || FileID == 0)
        return;
    const QString folder = CloudRows::LastDownloadFolder();
    QString proposed;
    if (!folder.isEmpty()) {
        proposed = QDir(folder).filePath(FileName);
    } else {
        const QString recv = ZkNetConst::UserDir + QStringLiteral("RecvFiles/");
        // The receive folder is made before the dialog opens, so the proposed path lies in a
        // folder that can be shown.
        QDir().mkpath(recv);
        proposed = recv + FileName;
    }
    const QString chosen = Dialogs::saveFileName(QStringLiteral("另存为"), proposed, QString(), this);
    if (chosen.isEmpty())
        return;
    // Reached only with a chosen target: dismissing the dialog leaves the folder used by the other
    // rows unchanged.
    CloudRows::LastDownloadFolder() = QFileInfo(chosen).absolutePath().left(255);
    SavePath = CloudDisk::FreeFileName(chosen);
    // Holds the unfinished state until FinishTransfer sets the real one; the next line hides the
    // words of an earlier failure.
    TransferState = ctsNotDownloaded;
    LabelState->setVisible(false);
    Gauge->setVisible(true);
    EnableActions(false);
    SetBusy(true);
    m_transfer->StartDownload(FileID, SavePath);
}

// One button, two meanings, chosen by m_busy.
void TCloudFileRow::DeleteOrCancel()
{
    if (m_busy) {
        // Cancel only asks. The row stays busy until the transfer's Finished signal arrives, and
        // FinishTransfer then resets the buttons.
        m_transfer->Cancel();
        return;
    }
    if (Dialogs::messageBox(DeleteQuestion(), QStringLiteral("消息"), Dialogs::OkCancel | Dialogs::IconQuestion,
                            this) != Dialogs::IdOk)
        return;
    // A delete that fails keeps the row in the list; it is released only after the stored file is
    // gone.
    if (!CloudDisk::DeleteSharedFile(FileID))
        return;
    Dialogs::messageBox(QStringLiteral("文件删除成功!"), QStringLiteral("消息"), Dialogs::Ok | Dialogs::IconInformation,
                        this);
    Release();
}

// Runs on the row's thread when the transfer reports its end. Saved is the path after a download,
// the reason after a failure, and empty after a cancel.
void TCloudFileRow::FinishTransfer(quint8 State, qint64 NewFileID, const QString &Saved)
{
    TransferState = State;
    Gauge->setVisible(false);
    // Goes before the switch because it enables the third button, which each case then sets for
    // its own outcome.
    SetBusy(false);
    switch (State) {
    case ctsUploaded:
        // From here the row acts like a listed file: it has an id and may be downloaded, copied or
        // deleted.
        FileID = NewFileID;
        RowMode = 1;
        EnableActions(true);
        BtnThird->setEnabled(true);
        break;
    case ctsUploadFailed:
        // The row stays and tells why; it holds no stored file to act on. A click on its size
        // takes it out of the list.
        BtnThird->setEnabled(false);
        ShowFailure(QStringLiteral("上传失败:") + Saved);
        break;
    case ctsUploadCancelled:
        // Nothing was kept: the row holds no file to act on.
        BtnThird->setEnabled(false);
        break;
    case ctsDownloaded: {
        EnableActions(true);
        BtnThird->setEnabled(CanDelete);
        // Counted only here, after the file was saved whole, so a failed or cancelled download
        // leaves the number as it was.
        CountDownload();
        // The notice is one shared dialog, so its name and path are written anew before each
        // showing.
        TGXRecvOKForm *f = GXRecvOKForm();
        f->Label1->setText(FileName);
        f->SavedPath = Saved;
        Dialogs::execDialog(f);
        break;
    }
    default:
        EnableActions(true);
        BtnThird->setEnabled(CanDelete);
        // A cancelled download comes without words: the user knows.
        if (!Saved.isEmpty())
            ShowFailure(QStringLiteral("下载失败:") + Saved);
        break;
    }
    // Comes last, so a listener finds the id, mode and buttons already settled.
    emit TransferEnded(State);
}

void TCloudFileRow::ShowFailure(const QString &Words)
{
    LabelState->setText(Words);
    LabelState->setToolTip(Words);
    LabelState->setVisible(true);
}

// Listeners get the pointer while the row still exists and can drop it from their lists. The row
// is not deleted directly here, because this runs inside its own button and mouse handling, which
// still has to return through it.
void TCloudFileRow::Release()
{
    hide();
    emit Released(this);
    ReleaseFrameLater(this);
}

// Paints the hover colour without SetRowColor, so RowColor keeps the colour that leaveEvent puts
// back.
void TCloudFileRow::enterEvent(QEnterEvent *e)
{
    QPalette p = palette();
    p.setColor(QPalette::Window, HoverColor);
    setPalette(p);
    QFrame::enterEvent(e);
}

void TCloudFileRow::leaveEvent(QEvent *e)
{
    SetRowColor(RowColor);
    QFrame::leaveEvent(e);
}

bool TCloudFileRow::eventFilter(QObject *o, QEvent *e)
{
    // A click on the size takes the row out of the list; the stored file stays.
    if (o == LabelSize && e->type() == QEvent::MouseButtonRelease && !m_busy) {
        Release();
        return true;
    }
    return QFrame::eventFilter(o, e);
}

// ---- TYunCunFrame ----

TYunCunFrame::TYunCunFrame(QWidget *parent)
    : TCloudFileRow(parent), BtnYunChuan(rowButton(this, QStringLiteral("云传"))), CheckBox(new QCheckBox(this)),
      LabelRemark(new QLabel(this))
{
    // The base constructor made this button without a text, so both text and tooltip are set here.
    BtnSecond->setText(QStringLiteral("转入群文件"));
    BtnSecond->setToolTip(BtnSecond->text());
    connect(BtnYunChuan, &QToolButton::clicked, this, &TYunCunFrame::YunChuanAction);
    auto *lay = new QHBoxLayout(this);
    lay->setContentsMargins(4, 2, 4, 2);
    lay->addWidget(CheckBox);
    lay->addWidget(LabelIcon);
    auto *mid = new QVBoxLayout;
    auto *top = new QHBoxLayout;
    top->addWidget(LabelName, 1);
    top->addWidget(LabelState);
    top->addWidget(LabelSize);
    top->addWidget(LabelSource);
    top->addWidget(LabelDate);
    top->addWidget(LabelDown);
    mid->addLayout(top);
    mid->addWidget(LabelRemark);
    mid->addWidget(Gauge);
    lay->addLayout(mid, 1);
    for (QToolButton *b : {BtnDown, BtnSecond, BtnThird, BtnYunChuan})
        lay->addWidget(b);
}

// Also rewrites the remark, so the label follows Remark each time the actions are switched; the
// tooltip carries the remark unprocessed.
void TYunCunFrame::EnableActions(bool On)
{
    TCloudFileRow::EnableActions(On);
    BtnYunChuan->setEnabled(On);
    LabelRemark->setText(QStringLiteral("备注:") + CloudDisk::ShownRemark(Remark));
    LabelRemark->setToolTip(Remark);
}

QString TYunCunFrame::DeleteQuestion() const
{
    return QStringLiteral("确定要删除当前却在文件【%1】吗?").arg(FileName);
}

// Deleting is blocked while the picker is open for this row. CopyToGroups sets the button back,
// also when the picker was dismissed, so the picker has to answer in both cases.
void TYunCunFrame::SecondAction()
{
    BtnThird->setEnabled(false);
    emit WantGroupPicker(this);
}

// Same hold on the delete button as for groups; CopyToUsersPicked ends it.
void TYunCunFrame::YunChuanAction()
{
    BtnThird->setEnabled(false);
    emit WantUserPicker(this);
}

// Answers the group picker. The unnamed argument is the remark, which a copy to groups does not
// use but the Picked signal carries.
void TYunCunFrame::CopyToGroups(const QStringList &IDs, const QString &, bool OK)
{
    if (OK) {
        bool error = false;
        for (const QString &id : IDs) {
            // Counted per group and before the copy is tried: three groups raise the number by
            // three, whatever the copies return.
            CountDownload();
            if (!CloudDisk::CopySharedFile(CloudDisk::CopyToGroupQuery(FileID, id))) {
                Dialogs::messageBox(QStringLiteral("文件【%1】转入群【%2】失败!").arg(FileName, id),
                                    QStringLiteral("消息"), Dialogs::Ok | Dialogs::IconError, this);
                // A failed group is reported and remembered, and the loop goes on, so one refusal
                // does not keep the file from the remaining groups.
                error = true;
            }
        }
        Dialogs::messageBox(
            error ? QStringLiteral("转入群文件结束,但有错误发生!") : QStringLiteral("已成功转入群文件!"),
            QStringLiteral("消息"), Dialogs::Ok | (error ? Dialogs::IconWarning : Dialogs::IconInformation), this);
    }
    BtnThird->setEnabled(CanDelete);
}

// Sends the file to each user in turn and returns true when no copy failed, which includes an
// empty list. Failures are shown one by one; the closing summary is left to the caller.
bool TYunCunFrame::CopyToUsers(const QStringList &IDs, const QString &ARemark)
{
    bool all = true;
    for (const QString &id : IDs) {
        CountDownload();
        if (!CloudDisk::CopySharedFile(CloudDisk::CopyToUserQuery(FileID, id, ARemark))) {
            Dialogs::messageBox(QStringLiteral("文件【%1】云传到【%2】失败!").arg(FileName, id), QStringLiteral("消息"),
                                Dialogs::Ok | Dialogs::IconError, this);
            all = false;
        }
    }
    return all;
}

void TYunCunFrame::CopyToUsersPicked(const QStringList &IDs, const QString &ARemark, bool OK)
{
    if (OK) {
        const bool all = CopyToUsers(IDs, ARemark);
        Dialogs::messageBox(all ? QStringLiteral("文件云传成功!") : QStringLiteral("文件云传结束,但有错误发生!"),
                            QStringLiteral("消息"),
                            Dialogs::Ok | (all ? Dialogs::IconInformation : Dialogs::IconWarning), this);
    }
    // Outside the OK branch, so a dismissed picker gives the delete button back as well. It
    // returns to what CanDelete allows, not simply to enabled.
    BtnThird->setEnabled(CanDelete);
}

// ---- TGongXinagFrame ----

TGongXinagFrame::TGongXinagFrame(QWidget *parent) : TCloudFileRow(parent)
{
    BtnSecond->setText(QStringLiteral("转入Ostrel"));
    BtnSecond->setToolTip(BtnSecond->text());
    auto *lay = new QHBoxLayout(this);
    lay->setContentsMargins(4, 2, 4, 2);
    lay->addWidget(LabelIcon);
    auto *mid = new QVBoxLayout;
    auto *top = new QHBoxLayout;
    top->addWidget(LabelName, 1);
    top->addWidget(LabelState);
    top->addWidget(LabelSize);
    mid->addLayout(top);
    auto *bottom = new QHBoxLayout;
    bottom->addWidget(LabelSource);
    bottom->addWidget(LabelDate);
    bottom->addWidget(LabelDown);
    mid->addLayout(bottom);
    mid->addWidget(Gauge);
    lay->addLayout(mid, 1);
    for (QToolButton *b : {BtnDown, BtnSecond, BtnThird})
        lay->addWidget(b);
}

QString TGongXinagFrame::DeleteQuestion() const
{
    return QStringLiteral("确定要删除共享文件【%1】吗?").arg(FileName);
}

// Copies the file on the server into the disk of the account logged in, after a question. No
// transfer of this row is used, so the row does not become busy.
void TGongXinagFrame::SecondAction()
{
    if (Dialogs::messageBox(QStringLiteral("确定要将共享文件【%1】转入您的Ostrel吗?").arg(FileName),
                            QStringLiteral("消息"), Dialogs::OkCancel | Dialogs::IconQuestion, this) != Dialogs::IdOk)
        return;
    CountDownload();
    if (CloudDisk::CopySharedFile(CloudDisk::CopyToOwnDiskQuery(FileID, LoginAccountNo))) {
        TGXToYunCunForm *f = GXToYunCunForm();
        f->Label1->setText(FileName);
        Dialogs::execDialog(f);
    } else {
        Dialogs::messageBox(QStringLiteral("文件转入Ostrel失败!"), QStringLiteral("消息"),
                            Dialogs::Ok | Dialogs::IconError, this);
    }
}

// ---- notices ----

TGXRecvOKForm::TGXRecvOKForm(QWidget *parent) : QDialog(parent), Label1(new QLabel(this))
{
    setWindowTitle(QStringLiteral("下载成功"));
    auto *lay = new QVBoxLayout(this);
    lay->addWidget(Label1);
    auto *row = new QHBoxLayout;
    auto *open = new QPushButton(QStringLiteral("打开"), this);
    auto *folder = new QPushButton(QStringLiteral("打开文件夹"), this);
    auto *close = new QPushButton(QStringLiteral("关闭"), this);
    row->addWidget(open);
    row->addWidget(folder);
    row->addWidget(close);
    lay->addLayout(row);
    connect(open, &QPushButton::clicked, this, &TGXRecvOKForm::OpenFile);
    connect(folder, &QPushButton::clicked, this, &TGXRecvOKForm::OpenFolder);
    connect(close, &QPushButton::clicked, this, &QDialog::reject);
}

// Needs SavedPath set by whoever shows the dialog. Both ways out close it through accept, the
// folder way inside OpenFolder.
void TGXRecvOKForm::OpenFile()
{
    // A program, script or desktop entry from the network is never started: its folder opens.
    if (CloudDisk::MayRunAsProgram(SavedPath))
        return OpenFolder();
    CloudRows::OpenUrlProc()(QUrl::fromLocalFile(SavedPath));
    accept();
}

void TGXRecvOKForm::OpenFolder()
{
    CloudRows::OpenUrlProc()(QUrl::fromLocalFile(QFileInfo(SavedPath).absolutePath()));
    accept();
}

TGXToYunCunForm::TGXToYunCunForm(QWidget *parent) : QDialog(parent), Label1(new QLabel(this))
{
    setWindowTitle(QStringLiteral("成功转入Ostrel"));
    auto *lay = new QVBoxLayout(this);
    lay->addWidget(Label1);
    auto *row = new QHBoxLayout;
    auto *open = new QPushButton(QStringLiteral("打开Ostrel"), this);
    auto *close = new QPushButton(QStringLiteral("关闭"), this);
    row->addWidget(open);
    row->addWidget(close);
    lay->addLayout(row);
    connect(open, &QPushButton::clicked, this, &TGXToYunCunForm::OpenDisk);
    connect(close, &QPushButton::clicked, this, &QDialog::reject);
}

// Closes the notice even when no procedure for showing the disk has been set.
void TGXToYunCunForm::OpenDisk()
{
    if (CloudRows::ShowDiskProc())
        CloudRows::ShowDiskProc()();
    accept();
}

// Made on first use without a parent, so it outlives the row that asked for it. The QPointer turns
// null if the dialog is destroyed, and the next call then makes a new one instead of returning a
// dangling pointer.
TGXRecvOKForm *GXRecvOKForm()
{
    static QPointer<TGXRecvOKForm> f;
    if (!f)
        f = new TGXRecvOKForm;
    return f;
}

// Kept and remade in the same way; callers must write Label1 again, since it still shows the
// previous file.
TGXToYunCunForm *GXToYunCunForm()
{
    static QPointer<TGXToYunCunForm> f;
    if (!f)
        f = new TGXToYunCunForm;
    return f;
}
