#include "clouddiskform.h"

#include "cloudfilerow.h"
#include "dialogs.h"
#include "httpcomm.h"
#include "zkconst.h"
#include "zknetconst.h"
#include "zkpartner.h"
#include "zkqqgroup.h"
#include "zkweb.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDateTime>
#include <QFile>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QStackedWidget>
#include <QToolButton>
#include <QVBoxLayout>

namespace {
constexpr int MaxItems = CloudDisk::SuggestionLimit;

QString msgCaption()
{
    return QStringLiteral("消息");
}
} // namespace

// ---- TSelectQunForm ----

TSelectQunForm::TSelectQunForm(QWidget *parent) : QDialog(parent), ListGroups(new QListWidget(this))
{
    setWindowTitle(QStringLiteral("选择群"));
    auto *lay = new QVBoxLayout(this);
    lay->addWidget(new QLabel(QStringLiteral("选择我的群"), this));
    lay->addWidget(ListGroups);
    auto *send = new QPushButton(QStringLiteral("发送"), this);
    lay->addWidget(send);
    connect(send, &QPushButton::clicked, this, &TSelectQunForm::Send);
}

void TSelectQunForm::FillFromGroups()
{
    for (TZkQQGroup *g : QunGroups().Groups())
        for (int i = 0; i < g->Count(); ++i) {
            const TZkQQUser *u = g->Row(i);
            auto *item = new QListWidgetItem(QStringLiteral("%1(%2)").arg(u->ANC()).arg(u->UID()), ListGroups);
            item->setFlags(item->flags() | Qt::ItemIsUserCheckable);
            item->setCheckState(Qt::Unchecked);
            item->setData(Qt::UserRole, u->UID());
        }
}

void TSelectQunForm::showEvent(QShowEvent *e)
{
    if (ListGroups->count() == 0)
        FillFromGroups();
    QDialog::showEvent(e);
}

void TSelectQunForm::Send()
{
    Result.clear();
    for (int i = 0; i < ListGroups->count(); ++i) {
        QListWidgetItem *item = ListGroups->item(i);
        if (item->checkState() == Qt::Checked) {
            Result << QString::number(item->data(Qt::UserRole).toLongLong());
            item->setCheckState(Qt::Unchecked);
        }
    }
    if (Result.isEmpty()) {
        Dialogs::messageBox(QStringLiteral("请选择准备转入的群!"), msgCaption(), Dialogs::Ok | Dialogs::IconError,
                            this);
        return;
    }
    emit Picked(Result, QString(), true);
    close();
}

void TSelectQunForm::done(int r)
{
    emit Picked(Result, QString(), false);
    QDialog::done(r);
}

// ---- TSelectYunForm ----

TSelectYunForm::TSelectYunForm(QWidget *parent)
    : QDialog(parent), EditSearch(new QLineEdit(this)), EditRemark(new QLineEdit(this)), LabelFile(new QLabel(this)),
      Pages(new QStackedWidget(this)), ListContacts(new QListWidget(this)), ListFound(new QListWidget(this)),
      ListPicked(new QListWidget(this))
{
    setWindowTitle(QStringLiteral("选择云传对象"));
    EditRemark->setMaxLength(CloudDisk::RemarkLimit);
    Pages->addWidget(ListContacts);
    Pages->addWidget(ListFound);
    auto *lay = new QVBoxLayout(this);
    lay->addWidget(LabelFile);
    lay->addWidget(EditSearch);
    auto *lists = new QHBoxLayout;
    lists->addWidget(Pages);
    lists->addWidget(ListPicked);
    lay->addLayout(lists);
    lay->addWidget(EditRemark);
    auto *send = new QPushButton(QStringLiteral("发送"), this);
    lay->addWidget(send);
    connect(send, &QPushButton::clicked, this, &TSelectYunForm::Send);
    connect(EditSearch, &QLineEdit::textChanged, this, [this](const QString &t) {
        const QString text = t.trimmed();
        if (text.isEmpty()) {
            Pages->setCurrentWidget(ListContacts);
        } else {
            Pages->setCurrentWidget(ListFound);
            SearchUsers(text);
        }
    });
    connect(ListContacts, &QListWidget::itemActivated, this, [this] { PickFromList(ListContacts); });
    connect(ListContacts, &QListWidget::itemClicked, this, [this] { PickFromList(ListContacts); });
    connect(ListFound, &QListWidget::itemActivated, this, [this] { PickFromList(ListFound); });
    connect(ListFound, &QListWidget::itemClicked, this, [this] { PickFromList(ListFound); });
    ListPicked->setContextMenuPolicy(Qt::ActionsContextMenu);
    auto *del = new QAction(QStringLiteral("删除"), ListPicked);
    auto *clear = new QAction(QStringLiteral("清空"), ListPicked);
    del->setShortcuts({QKeySequence(Qt::Key_Delete), QKeySequence(Qt::Key_Backspace)});
    del->setShortcutContext(Qt::WidgetShortcut);
    ListPicked->addActions({del, clear});
    connect(del, &QAction::triggered, this, &TSelectYunForm::RemovePicked);
    connect(clear, &QAction::triggered, ListPicked, &QListWidget::clear);
}

void TSelectYunForm::FillFromContacts()
{
    for (TZkQQGroup *g : FriendGroups().Groups())
        for (int i = 0; i < g->Count(); ++i) {
            const TZkQQUser *u = g->Row(i);
            if (u->UID() == LoginAccountNo)
                continue;
            ListContacts->addItem(QStringLiteral("%1(%2)").arg(u->ANC()).arg(u->UID()));
        }
}

void TSelectYunForm::showEvent(QShowEvent *e)
{
    EditSearch->clear();
    EditRemark->clear();
    if (ListContacts->count() == 0)
        FillFromContacts();
    Pages->setCurrentWidget(ListContacts);
    QDialog::showEvent(e);
}

void TSelectYunForm::SearchUsers(const QString &Text)
{
    ListFound->clear();
    TMyXML doc;
    if (!FastFindToDoc(doc, QStringLiteral("ZkUsers"), QStringLiteral("ID,NC"), CloudDisk::UserSearchWhere(Text),
                       QString()))
        return;
    for (int i = 0; i < doc.RecordCount() && i < MaxItems; ++i)
        ListFound->addItem(QStringLiteral("%1(%2)").arg(doc.GetStr(i, QStringLiteral("NC"), {}),
                                                        doc.GetStr(i, QStringLiteral("ID"), {})));
    if (ListFound->count() > 0)
        ListFound->setCurrentRow(0);
}

void TSelectYunForm::PickFromList(QListWidget *List)
{
    QListWidgetItem *item = List->currentItem();
    if (!item)
        return;
    const QString id = CloudDisk::IdOfItem(item->text());
    if (id.isEmpty() || id.toLongLong() == LoginAccountNo)
        return;
    for (int i = ListPicked->count() - 1; i >= 0; --i)
        if (ListPicked->item(i)->data(Qt::UserRole).toString() == id)
            delete ListPicked->takeItem(i);
    auto *picked = new QListWidgetItem(item->text(), ListPicked);
    picked->setData(Qt::UserRole, id);
    ListPicked->setCurrentItem(picked);
    if (List == ListFound) {
        EditSearch->clear();
        EditSearch->setFocus();
    }
}

void TSelectYunForm::RemovePicked()
{
    const int row = ListPicked->currentRow();
    if (row < 0)
        return;
    delete ListPicked->takeItem(row);
    if (ListPicked->count() > 0)
        ListPicked->setCurrentRow(std::min(row, ListPicked->count() - 1));
}

void TSelectYunForm::Send()
{
    Result.clear();
    for (int i = 0; i < ListPicked->count(); ++i)
        Result << ListPicked->item(i)->data(Qt::UserRole).toString();
    ListPicked->clear();
    if (Result.isEmpty()) {
        Dialogs::messageBox(QStringLiteral("请选择准备转入联系人!"), msgCaption(), Dialogs::Ok | Dialogs::IconError,
                            this);
        return;
    }
    emit Picked(Result, EditRemark->text(), true);
    close();
}

void TSelectYunForm::done(int r)
{
    emit Picked(Result, EditRemark->text(), false);
    QDialog::done(r);
}

// ---- TMYYunCunForm ----

TMYYunCunForm::TMYYunCunForm(QWidget *parent)
    : TMyForm(parent), LabelCount(new QLabel(this)), LabelNick(new QLabel(this)), ComboKind(new QComboBox(this)),
      EditSearch(new QLineEdit(this)), ListSuggest(new QListWidget(this)), BtnPrior(new QToolButton(this)),
      BtnNext(new QToolButton(this)), ListBox(new QWidget), Scroll(new QScrollArea(this)),
      QunPicker(new TSelectQunForm(this)), YunPicker(new TSelectYunForm(this)), m_rows(new QVBoxLayout(ListBox))
{
    SetCaption(QStringLiteral("我的Ostrel"));
    resize(720, 520);
    ComboKind->addItems({QStringLiteral("全部"), QStringLiteral("云收件"), QStringLiteral("云发件")});
    EditSearch->setPlaceholderText(QStringLiteral("输入关键字搜索"));
    ListSuggest->hide();
    BtnPrior->setText(QStringLiteral("<<"));
    BtnNext->setText(QStringLiteral(">>"));
    m_rows->setContentsMargins(0, 0, 0, 0);
    m_rows->setSpacing(1);
    m_rows->addStretch(1);
    Scroll->setWidget(ListBox);
    Scroll->setWidgetResizable(true);
    auto *refresh = new QPushButton(QStringLiteral("刷新"), this);
    auto *upload = new QPushButton(QStringLiteral("上传"), this);
    auto *yun = new QPushButton(QStringLiteral("云传"), this);

    auto *lay = new QVBoxLayout;
    auto *top = new QHBoxLayout;
    top->addWidget(LabelNick);
    top->addWidget(ComboKind);
    top->addWidget(EditSearch, 1);
    top->addWidget(refresh);
    top->addWidget(upload);
    top->addWidget(yun);
    lay->addLayout(top);
    lay->addWidget(ListSuggest);
    lay->addWidget(Scroll, 1);
    auto *pages = new QHBoxLayout;
    pages->addWidget(LabelCount);
    pages->addStretch(1);
    pages->addWidget(BtnPrior);
    for (int i = 0; i < CloudDisk::ButtonsPerBlock; ++i) {
        auto *b = new QToolButton(this);
        b->setObjectName(QStringLiteral("SpeedPage%1").arg(i + 1));
        b->hide();
        SpeedPages << b;
        pages->addWidget(b);
        connect(b, &QToolButton::clicked, this, [this, b] { LoadPage(b->property("page").toLongLong()); });
    }
    pages->addWidget(BtnNext);
    lay->addLayout(pages);
    if (layout())
        static_cast<QBoxLayout *>(layout())->addLayout(lay, 1);
    else
        setLayout(lay);

    connect(refresh, &QPushButton::clicked, this, &TMYYunCunForm::Refresh);
    connect(upload, &QPushButton::clicked, this, [this] {
        const QString path = Dialogs::openFileName(QStringLiteral("上传"), QString(), QString(), this);
        if (!path.isEmpty())
            UploadFile(path);
    });
    connect(yun, &QPushButton::clicked, this, &TMYYunCunForm::YunChuanChecked);
    connect(ComboKind, &QComboBox::currentIndexChanged, this, [this](int i) {
        Kind = CloudDisk::TKindFilter(std::clamp(i, 0, 2));
        Refresh();
    });
    connect(EditSearch, &QLineEdit::textChanged, this, &TMYYunCunForm::Suggest);
    connect(ListSuggest, &QListWidget::itemClicked, this,
            [this](QListWidgetItem *item) { PickSuggestion(item->text()); });
    connect(BtnPrior, &QToolButton::clicked, this, [this] {
        Block = std::max<qint64>(1, Block - 1);
        ShowPageButtons();
    });
    connect(BtnNext, &QToolButton::clicked, this, [this] {
        ++Block;
        ShowPageButtons();
    });
    CloudRows::ShowDiskProc() = [this] { show(); };
}

QString TMYYunCunForm::FilterText() const
{
    return CloudDisk::FilterText(SearchKey, Kind);
}

void TMYYunCunForm::showEvent(QShowEvent *e)
{
    if (m_headerPending) {
        m_headerPending = false;
        LabelNick->setText(ZkNetConst::MyNickName);
        AID = LoginAccountNo;
    }
    TMyForm::showEvent(e);
    SetCaption(ZkNetConst::MyNickName + QStringLiteral("的Ostrel"));
    Refresh();
}

void TMYYunCunForm::closeEvent(QCloseEvent *e)
{
    disconnect(QunPicker, &TSelectQunForm::Picked, nullptr, nullptr);
    disconnect(YunPicker, &TSelectYunForm::Picked, nullptr, nullptr);
    TMyForm::closeEvent(e);
}

void TMYYunCunForm::Refresh()
{
    const QSignalBlocker block(EditSearch);
    EditSearch->clear();
    ListSuggest->hide();
    SearchKey.clear();
    Recount();
}

void TMYYunCunForm::Recount()
{
    Block = 1;
    bool ok = false;
    FileCount = QueryValue(CloudDisk::DiskCountSql(LoginAccountNo, FilterText())).toLongLong(&ok);
    if (!ok)
        FileCount = 0;
    Pages = CloudDisk::PageCount(FileCount);
    LabelCount->setText(QStringLiteral("共%1个文件").arg(FileCount));
    ShowPageButtons();
}

void TMYYunCunForm::ShowPageButtons()
{
    const CloudDisk::TPageBlock b = CloudDisk::PageBlock(Block, Pages);
    for (int i = 0; i < SpeedPages.size(); ++i) {
        const qint64 page = b.First + i;
        QToolButton *btn = SpeedPages.at(i);
        btn->setText(QString::number(page));
        btn->setProperty("page", page);
        btn->setVisible(page <= b.Last && !b.Single);
    }
    BtnNext->setVisible(b.Next);
    BtnPrior->setVisible(b.Prior);
    if (b.Last >= b.First)
        LoadPage(b.First);
    else
        LoadPage(0);
}

QList<TYunCunFrame *> TMYYunCunForm::Rows() const
{
    QList<TYunCunFrame *> out;
    for (int i = 0; i < m_rows->count(); ++i)
        if (auto *r = qobject_cast<TYunCunFrame *>(m_rows->itemAt(i)->widget()))
            out << r;
    return out;
}

void TMYYunCunForm::LoadPage(qint64 Page)
{
    // Rows with a transfer running stay; freeing them would end the transfer.
    const QList<TYunCunFrame *> rows = Rows();
    for (auto it = rows.crbegin(); it != rows.crend(); ++it)
        if (!(*it)->Busy())
            delete *it;
    if (Page < 1)
        return;
    TMyXML doc;
    if (!SeleSQLToDoc(doc, CloudDisk::DiskPageSql(LoginAccountNo, Page, FilterText())))
        return;
    for (int i = 0; i < doc.RecordCount(); ++i)
        AddGongXiangFile(
            LoginAccountNo, doc.GetStr(i, QStringLiteral("UID"), {}).toLongLong(), 1,
            doc.GetStr(i, QStringLiteral("ACap"), {}), doc.GetStr(i, QStringLiteral("DownNum"), {}).toLongLong(), true,
            doc.GetStr(i, QStringLiteral("MKRQ"), {}), doc.GetStr(i, QStringLiteral("FSize"), {}).toLongLong(),
            doc.GetStr(i, QStringLiteral("NC"), {}), doc.GetStr(i, QStringLiteral("SHowFName"), {}),
            doc.GetStr(i, QStringLiteral("ID"), {}).toLongLong());
}

TYunCunFrame *TMYYunCunForm::AddGongXiangFile(qint64 OwnerID, qint64 UploaderID, quint8 RowMode, const QString &Remark,
                                              qint64 DownNum, bool CanDelete, const QString &DateText, qint64 FileSize,
                                              const QString &SourceName, const QString &FilePath, qint64 FileID)
{
    ++RowCounter;
    auto *row = new TYunCunFrame(ListBox);
    row->setObjectName(QStringLiteral("GXCom%1").arg(RowCounter));
    row->SetRowColor(RowCounter % 2 ? QColor(251, 249, 236) : QColor(Qt::white));
    m_rows->insertWidget(m_rows->count() - 1, row);
    connect(row, &TYunCunFrame::WantGroupPicker, this, &TMYYunCunForm::openGroupPicker);
    connect(row, &TYunCunFrame::WantUserPicker, this, &TMYYunCunForm::openUserPicker);
    row->Setup(OwnerID, UploaderID, RowMode, Remark, DownNum, CanDelete, DateText, FileSize, SourceName, FilePath,
               FileID);
    return row;
}

void TMYYunCunForm::UploadFile(const QString &Path)
{
    QFile f(Path);
    const qint64 size = f.open(QIODevice::ReadOnly) ? f.size() : 0;
    if (size <= 0) {
        Dialogs::messageBox(QStringLiteral("文件【%1】长度为零,不能传送!").arg(Path), msgCaption(),
                            Dialogs::Ok | Dialogs::IconError, this);
        return;
    }
    AddGongXiangFile(LoginAccountNo, LoginAccountNo, 2, QString(), 0, true,
                     QDateTime::currentDateTime().toString(QStringLiteral("yyyy-MM-dd HH:mm:ss")), size,
                     ZkNetConst::MyNickName, Path, 0);
}

void TMYYunCunForm::Suggest(const QString &Text)
{
    ListSuggest->clear();
    const QString text = Text.trimmed();
    if (text.isEmpty()) {
        ListSuggest->hide();
        return;
    }
    TMyXML doc;
    if (FastFindToDoc(doc, QStringLiteral("MSGFile"), QStringLiteral("SHowFName"),
                      CloudDisk::DiskSuggestWhere(LoginAccountNo, text), QStringLiteral("MKRQ DESC")))
        for (int i = 0; i < doc.RecordCount() && i < MaxItems; ++i)
            ListSuggest->addItem(doc.GetStr(i, QStringLiteral("SHowFName"), {}));
    ListSuggest->setVisible(ListSuggest->count() > 0);
}

void TMYYunCunForm::PickSuggestion(const QString &Text)
{
    SearchKey = Text.left(CloudDisk::KeyLimit);
    {
        const QSignalBlocker block(EditSearch);
        EditSearch->clear();
    }
    ListSuggest->hide();
    if (!SearchKey.isEmpty())
        Recount();
}

void TMYYunCunForm::openGroupPicker(TYunCunFrame *Row)
{
    disconnect(QunPicker, &TSelectQunForm::Picked, nullptr, nullptr);
    connect(QunPicker, &TSelectQunForm::Picked, Row, &TYunCunFrame::CopyToGroups);
    QunPicker->show();
}

void TMYYunCunForm::openUserPicker(TYunCunFrame *Row)
{
    disconnect(YunPicker, &TSelectYunForm::Picked, nullptr, nullptr);
    connect(YunPicker, &TSelectYunForm::Picked, Row, &TYunCunFrame::CopyToUsersPicked);
    YunPicker->LabelFile->setText(QStringLiteral("文件:") + Row->FileName);
    YunPicker->show();
}

void TMYYunCunForm::YunChuanChecked()
{
    TYunCunFrame *first = nullptr;
    for (TYunCunFrame *r : Rows())
        if (r->CheckBox->isChecked() && r->FileID != 0) {
            first = r;
            break;
        }
    if (!first) {
        Dialogs::messageBox(QStringLiteral("请先钩选文件再云传!"), msgCaption(), Dialogs::Ok | Dialogs::IconError,
                            this);
        return;
    }
    disconnect(YunPicker, &TSelectYunForm::Picked, nullptr, nullptr);
    connect(YunPicker, &TSelectYunForm::Picked, this, &TMYYunCunForm::CopyCheckedToUsers);
    YunPicker->LabelFile->setText(QStringLiteral("文件:") + first->FileName);
    YunPicker->show();
}

void TMYYunCunForm::CopyCheckedToUsers(const QStringList &IDs, const QString &Remark, bool OK)
{
    if (!OK)
        return;
    bool all = true;
    for (TYunCunFrame *r : Rows())
        if (r->CheckBox->isChecked() && r->FileID != 0)
            all = r->CopyToUsers(IDs, Remark) && all;
    Dialogs::messageBox(all ? QStringLiteral("文件云传成功!") : QStringLiteral("文件云传结束,但有错误发生!"),
                        msgCaption(), Dialogs::Ok | (all ? Dialogs::IconInformation : Dialogs::IconWarning), this);
}

TMYYunCunForm *MYYunCunForm()
{
    static QPointer<TMYYunCunForm> f;
    if (!f)
        f = new TMYYunCunForm;
    return f;
}

void RegisterCloudDisk()
{
    OpenCloudDiskProc() = [](const QString &Path) {
        TMYYunCunForm *w = MYYunCunForm();
        w->show();
        w->UploadFile(Path);
    };
}
