/*
 * Lists a group's shared files page by page and adds rows for new uploads. A refresh counts the
 * files, hands the page count to the navigator and sets it to page 0; the navigator calls back
 * through SpeedPhotoEvent, which runs LoadSharedFilePage. FileKeyword goes into both the count and
 * the page query, so a change of it has to be followed by RefreshSharedFiles. GroupId and OwnRole
 * must be set before the page is first shown. A stored upload or a released row comes back as a
 * signal and renews the count alone.
 */
#include "qunfilespage.h"
#include "anypageframe.h"

#include "clouddisk.h"
#include "cloudfilerow.h"
#include "dialogs.h"
#include "zkconst.h"
#include "zknetconst.h"
#include "zkweb.h"

#include <QDateTime>
#include <QFile>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QScrollArea>
#include <QToolButton>
#include <QVBoxLayout>

TQunFilesPage::TQunFilesPage(QWidget *parent)
    : QWidget(parent), LabelFNum(new QLabel(this)), Edit3(new QLineEdit(this)), ListSuggest(new QListWidget(this)),
      BtnRefresh(new QPushButton(QStringLiteral("刷新"), this)),
      BtnUpload(new QPushButton(QStringLiteral("上传文件"), this)), AnyPageFrame2(new TAnyPageFrame(this)),
      m_box(new QWidget), m_rows(new QVBoxLayout(m_box))
{
    ListSuggest->hide();
    AnyPageFrame2->setObjectName(QStringLiteral("AnyPageFrame2"));
    // Pinned to the size the navigator made for itself, so the layout can neither stretch nor
    // squeeze it.
    AnyPageFrame2->setFixedSize(AnyPageFrame2->size());
    m_rows->setContentsMargins(0, 0, 0, 0);
    m_rows->setSpacing(1);
    // This stretch stays the last item of m_rows. AddSharedFileRow relies on that when it inserts
    // at count() - 1, and it keeps a short list at the top.
    m_rows->addStretch(1);
    auto *scroll = new QScrollArea(this);
    scroll->setWidget(m_box);
    scroll->setWidgetResizable(true);
    auto *lay = new QVBoxLayout(this);
    auto *top = new QHBoxLayout;
    top->addWidget(LabelFNum);
    top->addWidget(Edit3, 1);
    top->addWidget(BtnRefresh);
    top->addWidget(BtnUpload);
    lay->addLayout(top);
    lay->addWidget(ListSuggest);
    lay->addWidget(scroll, 1);
    auto *pager = new QHBoxLayout;
    pager->addStretch(1);
    pager->addWidget(AnyPageFrame2);
    pager->addStretch(1);
    lay->addLayout(pager);

    connect(BtnRefresh, &QPushButton::clicked, this, &TQunFilesPage::Refresh);
    connect(BtnUpload, &QPushButton::clicked, this, [this] {
        const QString path = Dialogs::openFileName(QStringLiteral("上传文件"), QString(), QString(), this);
        if (!path.isEmpty())
            UploadFiles({path});
    });
    connect(Edit3, &QLineEdit::textChanged, this, &TQunFilesPage::Suggest);
    connect(ListSuggest, &QListWidget::itemClicked, this,
            [this](QListWidgetItem *item) { PickSuggestion(item->text()); });
    AnyPageFrame2->SpeedPhotoEvent = [this](qint64 Page) { LoadSharedFilePage(Page); };
}

void TQunFilesPage::PageShown()
{
    if (!Loaded)
        Refresh();
}

void TQunFilesPage::Refresh()
{
    {
        // Without the block, clear() would send textChanged and run Suggest; the list is hidden
        // directly below instead.
        const QSignalBlocker block(Edit3);
        Edit3->clear();
    }
    ListSuggest->hide();
    FileKeyword.clear();
    RefreshSharedFiles();
    Loaded = true;
}

void TQunFilesPage::RefreshSharedFiles()
{
    bool ok = false;
    FileCount = QueryValue(CloudDisk::GroupFileCountSql(GroupId, FileKeyword)).toLongLong(&ok);
    // An answer that is no number counts as no files here, while CountAgain keeps the old count in
    // that case.
    if (!ok)
        FileCount = 0;
    FilePageCount = CloudDisk::PageCount(FileCount, CloudDisk::GroupFilesPerPage);
    LabelFNum->setText(QStringLiteral("共%1个文件").arg(FileCount));
    // Page 0 is loaded once per refresh.
    AnyPageFrame2->SetPageCount(FilePageCount);
    AnyPageFrame2->CanRunReadEvent = true;
    AnyPageFrame2->SetNowPage(0);
}

void TQunFilesPage::CountAgain()
{
    // the query waits with events running: an upload finished meanwhile counts again inside it, and
    // that newer answer stands
    const quint64 asked = ++CountsAsked;
    bool ok = false;
    const qint64 count = QueryValue(CloudDisk::GroupFileCountSql(GroupId, FileKeyword)).toLongLong(&ok);
    // Example: the outer call asks as number 5, an upload ends during its wait and the nested call
    // asks as number 6 and stores its answer. Back in the outer call 5 differs from 6, so the
    // older count is dropped.
    if (!ok || asked != CountsAsked)
        return;
    FileCount = count;
    // The navigator is not told and no page is loaded, so the user's place in the list is kept;
    // FilePageCount still moves the limit that LoadSharedFilePage checks.
    FilePageCount = CloudDisk::PageCount(FileCount, CloudDisk::GroupFilesPerPage);
    LabelFNum->setText(QStringLiteral("共%1个文件").arg(FileCount));
}

// Walks the layout from top to bottom. The closing stretch has no widget, so the cast gives null
// and it is left out.
QList<TGongXinagFrame *> TQunFilesPage::Rows() const
{
    QList<TGongXinagFrame *> out;
    for (int i = 0; i < m_rows->count(); ++i)
        if (auto *r = qobject_cast<TGongXinagFrame *>(m_rows->itemAt(i)->widget()))
            out << r;
    return out;
}

// Clears the old page before it checks the number or asks for data, so a page out of range or a
// failed query leaves just the rows that are still busy.
void TQunFilesPage::LoadSharedFilePage(qint64 Page)
{
    CurrentPage = Page;
    // Rows with a transfer running stay; freeing them would end the transfer.
    const QList<TGongXinagFrame *> rows = Rows();
    // Goes over a copy of the list, because deleting a row takes it out of m_rows and shifts the
    // indexes behind it.
    for (auto it = rows.crbegin(); it != rows.crend(); ++it)
        if (!(*it)->Busy())
            delete *it;
    if (Page < 0 || Page >= FilePageCount)
        return;
    TMyXML doc;
    if (!SeleSQLToDoc(doc, CloudDisk::GroupFilePageSql(GroupId, Page, FileKeyword)))
        return;
    for (int i = 0; i < doc.RecordCount(); ++i) {
        // Ids, counts and sizes are read as text and converted to 64 bits, which leaves room for
        // files over 2 GB; text that is no number becomes 0.
        const qint64 uid = doc.GetStr(i, QStringLiteral("UID"), {}).toLongLong();
        AddSharedFileRow(
            GroupId, uid, 1, doc.GetStr(i, QStringLiteral("DownNum"), {}).toLongLong(),
            CloudDisk::MayDeleteGroupFile(OwnRole, uid, LoginAccountNo), doc.GetStr(i, QStringLiteral("MKRQ"), {}),
            doc.GetStr(i, QStringLiteral("FSize"), {}).toLongLong(), doc.GetStr(i, QStringLiteral("NC"), {}),
            doc.GetStr(i, QStringLiteral("SHowFName"), {}), doc.GetStr(i, QStringLiteral("ID"), {}).toLongLong());
    }
}

TGongXinagFrame *TQunFilesPage::AddSharedFileRow(qint64 OwnerID, qint64 UploaderID, quint8 RowMode, qint64 DownNum,
                                                 bool CanDelete, const QString &DateText, qint64 FileSize,
                                                 const QString &SourceName, const QString &FilePath, qint64 FileID)
{
    // The counter is not set back between pages, so object names do not repeat while busy rows
    // stay on. It also drives the colours: row 1 is tinted, row 2 white, row 3 tinted again.
    ++FileRowCount;
    auto *row = new TGongXinagFrame(m_box);
    row->setObjectName(QStringLiteral("GXCom%1").arg(FileRowCount));
    row->SetRowColor(FileRowCount % 2 ? QColor(251, 249, 236) : QColor(Qt::white));
    m_rows->insertWidget(m_rows->count() - 1, row);
    // Both signals are connected before Setup, so one sent from inside it is not missed.
    connect(row, &TCloudFileRow::TransferEnded, this, [this](quint8 State) {
        if (State == ctsUploaded)
            CountAgain();
    });
    connect(row, &TCloudFileRow::Released, this, &TQunFilesPage::CountAgain);
    row->Setup(OwnerID, UploaderID, RowMode, QString(), DownNum, CanDelete, DateText, FileSize, SourceName, FilePath,
               FileID);
    return row;
}

void TQunFilesPage::UploadFiles(const QStringList &Paths)
{
    for (const QString &path : Paths) {
        QFile f(path);
        const qint64 size = f.open(QIODevice::ReadOnly) ? f.size() : 0;
        // A file that cannot be opened gets size 0 and the same message as an empty one. The
        // remaining paths are still handled.
        if (size <= 0) {
            Dialogs::messageBox(QStringLiteral("文件【%1】长度为零,不能传送!").arg(path), QStringLiteral("消息"),
                                Dialogs::Ok | Dialogs::IconError, this);
            continue;
        }
        // Mode 0 with the local path and file id 0 stands for an upload; rows read from the server
        // come with mode 1 and their stored id. The user may delete his own upload, hence the
        // plain true.
        AddSharedFileRow(GroupId, LoginAccountNo, 0, 0, true,
                         QDateTime::currentDateTime().toString(QStringLiteral("yyyy-MM-dd HH:mm:ss")), size,
                         ZkNetConst::MyNickName, path, 0);
    }
}

// Runs on each change of the search text. The list shows only when it has entries, so blank text,
// a failed query and no match all hide it.
void TQunFilesPage::Suggest(const QString &Text)
{
    ListSuggest->clear();
    const QString text = Text.trimmed();
    if (!text.isEmpty()) {
        TMyXML doc;
        if (FastFindToDoc(doc, QStringLiteral("MSGFile"), QStringLiteral("SHowFName"),
                          CloudDisk::GroupFileSuggestWhere(GroupId, text), QStringLiteral("MKRQ DESC")))
            for (int i = 0; i < doc.RecordCount() && i < CloudDisk::SuggestionLimit; ++i)
                ListSuggest->addItem(doc.GetStr(i, QStringLiteral("SHowFName"), {}));
    }
    ListSuggest->setVisible(ListSuggest->count() > 0);
}

void TQunFilesPage::PickSuggestion(const QString &Text)
{
    // The picked name becomes the filter, cut to KeyLimit characters. An empty pick clears the
    // search box but leaves the page shown as it is.
    FileKeyword = Text.left(CloudDisk::KeyLimit);
    {
        const QSignalBlocker block(Edit3);
        Edit3->clear();
    }
    ListSuggest->hide();
    if (!FileKeyword.isEmpty()) {
        RefreshSharedFiles();
        Loaded = true;
    }
}
