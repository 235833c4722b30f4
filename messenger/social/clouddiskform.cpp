/*
 * Shows the user's cloud disk as pages of file rows with search, type filter, used space and
 * uploads, and holds the two dialogs that choose groups or users to copy files to. A refresh,
 * filter change or picked suggestion leads to Recount, which sets count and pages and goes through
 * ShowPageButtons to LoadPage, where the rows are built. Server queries may run events while they
 * wait, so Suggest and countAgain number their requests and drop an answer that a newer one has
 * overtaken. The dialogs are shared: whoever opens one first takes over its Picked signal.
 * RegisterCloudDisk must run before its two hooks are used.
 */
#include "clouddiskform.h"

#include "cloudfilerow.h"
#include "dialogs.h"
#include "httpcomm.h"
#include "localdb.h"
#include "tppanel.h"
#include "zkconst.h"
#include "zknetconst.h"
#include "zkpartner.h"
#include "zkqqgroup.h"
#include "zksession.h"
#include "zkweb.h"

#include <QApplication>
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
#include <QProgressBar>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QStackedWidget>
#include <QToolButton>
#include <QVBoxLayout>
#include <QWheelEvent>

namespace {
// Caps what SearchUsers and Suggest put in their lists, however many records the server returns.
constexpr int MaxItems = CloudDisk::SuggestionLimit;

QString msgCaption()
{
    return QStringLiteral("消息");
}
} // namespace

// Wheel events arrive at the viewport and key events at the area itself, so each needs its own
// filter. The scroller is a child of the area and goes away with it, which is why callers use new
// and keep no pointer.
TListScroller::TListScroller(QAbstractScrollArea *Area, bool Keys) : QObject(Area), m_area(Area)
{
    Area->viewport()->installEventFilter(this);
    if (Keys)
        Area->installEventFilter(this);
}

// Returning true ends the event here, so the area's own wheel and arrow handling does not move it
// a second time.
bool TListScroller::eventFilter(QObject *o, QEvent *e)
{
    // Only wheel and key events touch the area: others also arrive while it is made or destroyed.
    if (e->type() == QEvent::Wheel && o == m_area->viewport()) {
        QScrollBar *bar = m_area->verticalScrollBar();
        // A usual wheel notch reports 120, so the bar moves by 12. Turning the wheel away from the
        // user gives a positive delta and must lower the value, hence the minus; setValue keeps
        // the result within the bar's range.
        bar->setValue(bar->value() - static_cast<QWheelEvent *>(e)->angleDelta().y() / 10);
        return true;
    }
    if (e->type() == QEvent::KeyPress && o == m_area) {
        const int key = static_cast<QKeyEvent *>(e)->key();
        if (key == Qt::Key_Down || key == Qt::Key_Up) {
            QScrollBar *bar = m_area->verticalScrollBar();
            // The arrows scroll the view by KeyStep and leave the list's current row where it is.
            bar->setValue(bar->value() + (key == Qt::Key_Down ? KeyStep : -KeyStep));
            return true;
        }
    }
    return false;
}

// ---- TSelectQunForm ----

TSelectQunForm::TSelectQunForm(QWidget *parent) : QDialog(parent), ListGroups(new QListWidget(this))
{
    setWindowTitle(QStringLiteral("选择群"));
    auto *lay = new QVBoxLayout(this);
    lay->addWidget(new QLabel(QStringLiteral("选择我的群"), this));
    lay->addWidget(ListGroups);
    auto *send = new QPushButton(QStringLiteral("发送"), this);
    // In a QDialog a push button is auto-default, so Enter could otherwise trigger the sending.
    send->setAutoDefault(false);
    lay->addWidget(send);
    connect(send, &QPushButton::clicked, this, &TSelectQunForm::Send);
    // Makes one unit of the scroll bar a pixel. With per-item scrolling the steps of TListScroller
    // would count whole rows, 12 of them for one wheel notch.
    ListGroups->setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
    new TListScroller(ListGroups, true);
}

// Passing ListGroups to the constructor both appends the item and gives it to the list. The number
// is also kept under Qt::UserRole, so Send reads it from there and does not have to parse the
// shown text.
void TSelectQunForm::FillFromGroups()
{
    for (TZkQQGroup *g : QunGroups().Groups())
        for (int i = 0; i < g->Count(); ++i) {
            const TZkQQUser *u = g->Row(i);
            auto *item = new QListWidgetItem(QStringLiteral("%1(%2)").arg(u->ANC()).arg(u->UID()), ListGroups);
            item->setFlags(item->flags() | Qt::ItemIsUserCheckable);
            item->setCheckState(Qt::Unchecked);
            item->setData(Qt::UserRole, u->UID());
            item->setIcon(QIcon(QPixmap::fromImage(u->MainHead())));
        }
}

void TSelectQunForm::showEvent(QShowEvent *e)
{
    // Filled at the first showing and kept afterwards; a list that stayed empty is tried again the
    // next time.
    if (ListGroups->count() == 0)
        FillFromGroups();
    QDialog::showEvent(e);
}

// Collects the checked groups and unchecks them on the way, so the next showing starts without
// marks. With nothing checked the dialog stays open. Otherwise Picked goes out with true, and the
// close() after it leads to done(), which emits Picked once more with false.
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

// Closing, Escape and the close() in Send all end here. The false flag tells receivers that
// nothing is to be copied; Result may still hold the ids of an earlier sending, so they must go by
// the flag and not by the list.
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
    // Both edits pass Up, Down and Enter to the visible list through eventFilter, so a recipient
    // can be chosen without the mouse.
    EditSearch->installEventFilter(this);
    EditRemark->installEventFilter(this);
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
    // Enter picks from the lists; it never sends.
    send->setAutoDefault(false);
    lay->addWidget(send);
    connect(send, &QPushButton::clicked, this, &TSelectYunForm::Send);
    // Text of blanks alone counts as empty and brings the contacts back. PickFromList relies on
    // this: clearing the edit after a hit returns to the contacts page.
    connect(EditSearch, &QLineEdit::textChanged, this, [this](const QString &t) {
        const QString text = t.trimmed();
        if (text.isEmpty()) {
            Pages->setCurrentWidget(ListContacts);
        } else {
            Pages->setCurrentWidget(ListFound);
            SearchUsers(text);
        }
    });
    // Where the platform activates an item on a single click, both signals arrive for that click.
    // PickFromList replaces an id that is already picked, so the second call still leaves one row.
    connect(ListContacts, &QListWidget::itemActivated, this, [this] { PickFromList(ListContacts); });
    connect(ListContacts, &QListWidget::itemClicked, this, [this] { PickFromList(ListContacts); });
    connect(ListFound, &QListWidget::itemActivated, this, [this] { PickFromList(ListFound); });
    connect(ListFound, &QListWidget::itemClicked, this, [this] { PickFromList(ListFound); });
    ListPicked->setContextMenuPolicy(Qt::ActionsContextMenu);
    auto *del = new QAction(QStringLiteral("删除"), ListPicked);
    auto *clear = new QAction(QStringLiteral("清空"), ListPicked);
    del->setShortcuts({QKeySequence(Qt::Key_Delete), QKeySequence(Qt::Key_Backspace)});
    // The keys delete a pick only while this list has the focus; with a wider context Backspace
    // typed in an edit could be taken as the shortcut.
    del->setShortcutContext(Qt::WidgetShortcut);
    ListPicked->addActions({del, clear});
    connect(del, &QAction::triggered, this, &TSelectYunForm::RemovePicked);
    connect(clear, &QAction::triggered, ListPicked, &QListWidget::clear);
}

// The own account is left out, since a file is not sent to oneself; PickFromList refuses it as
// well, because a search may still find it.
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

// The cast of the current page holds because Pages contains the two list widgets and nothing else.
// The focus moves to the list first, so further arrow keys reach it directly.
bool TSelectYunForm::eventFilter(QObject *o, QEvent *e)
{
    if ((o == EditSearch || o == EditRemark) && e->type() == QEvent::KeyPress) {
        const int key = static_cast<QKeyEvent *>(e)->key();
        if (key == Qt::Key_Return || key == Qt::Key_Enter || key == Qt::Key_Up || key == Qt::Key_Down) {
            auto *list = static_cast<QListWidget *>(Pages->currentWidget());
            list->setFocus();
            // Enter picks what the list would on its own Enter; sent on, the list leaves it to
            // the dialog, whose default button would send.
            if (key == Qt::Key_Up || key == Qt::Key_Down) {
                // sendEvent delivers at once and does not take ownership, so the copy may live on
                // the stack. The modifiers go along unchanged.
                QKeyEvent again(QEvent::KeyPress, key, static_cast<QKeyEvent *>(e)->modifiers());
                QApplication::sendEvent(list, &again);
            } else {
                PickFromList(list);
            }
            return true;
        }
    }
    return QDialog::eventFilter(o, e);
}

// Replaces the found list for the typed text; a failed query leaves it empty. Items are written as
// "name(id)" because PickFromList takes the id back out of the trailing parentheses.
void TSelectYunForm::SearchUsers(const QString &Text)
{
    ListFound->clear();
    TMyXML doc;
    if (!FastFindToDoc(doc, QStringLiteral("ZkUsers"), QStringLiteral("ID,NC"), CloudDisk::UserSearchWhere(Text),
                       QString()))
        return;
    // arg() with two strings fills both places in one pass, so a nickname that itself contains
    // "%2" is left as it is.
    for (int i = 0; i < doc.RecordCount() && i < MaxItems; ++i)
        ListFound->addItem(QStringLiteral("%1(%2)").arg(doc.GetStr(i, QStringLiteral("NC"), {}),
                                                        doc.GetStr(i, QStringLiteral("ID"), {})));
    // The first hit becomes current so that Enter in the search edit picks it; PickFromList does
    // nothing without a current item.
    if (ListFound->count() > 0)
        ListFound->setCurrentRow(0);
}

// Moves the current item of either list to the picks, keyed by id. An item without an id and the
// own account are ignored. Picking an id again drops the old row and appends a new one: picks 5, 7
// and then 5 leave 7, 5.
void TSelectYunForm::PickFromList(QListWidget *List)
{
    QListWidgetItem *item = List->currentItem();
    if (!item)
        return;
    const QString id = CloudDisk::IdOfItem(item->text());
    if (id.isEmpty() || id.toLongLong() == LoginAccountNo)
        return;
    // Runs from the end because taking a row shifts those after it. takeItem hands the item over
    // to the caller, which must delete it.
    for (int i = ListPicked->count() - 1; i >= 0; --i)
        if (ListPicked->item(i)->data(Qt::UserRole).toString() == id)
            delete ListPicked->takeItem(i);
    auto *picked = new QListWidgetItem(item->text(), ListPicked);
    picked->setData(Qt::UserRole, id);
    ListPicked->setCurrentItem(picked);
    // After a search hit the edit is emptied and focused for the next name; a pick from the
    // contacts leaves the focus where it is.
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
    // The row number now belongs to the following pick, so repeated Delete works down the list.
    // Removing row 2 of three leaves two rows, and min(2, 1) selects the new last one.
    if (ListPicked->count() > 0)
        ListPicked->setCurrentRow(std::min(row, ListPicked->count() - 1));
}

// Takes the ids from the picks in their shown order and empties the list before Picked goes out,
// so the next showing starts with no recipients. The remark is sent as typed, within the length
// set on the edit. close() then brings the second Picked, with false, from done().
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
    // The same signal with false marks the end of the dialog; receivers must copy nothing on it,
    // whatever ids it carries.
    emit Picked(Result, EditRemark->text(), false);
    QDialog::done(r);
}

// ---- TMYYunCunForm ----

TMYYunCunForm::TMYYunCunForm(QWidget *parent)
    : TMyForm(parent), LabelCount(new QLabel(this)), LabelNick(new QLabel(this)), TPPanel1(new TTPPanel(this)),
      LabelCapacity(new QLabel(this)), GaugeCapacity(new QProgressBar(this)), ComboKind(new QComboBox(this)),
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
    // The stretch stays the last layout item and pushes the rows to the top. Other code counts on
    // it: rows are inserted at count() - 1, and count() - 1 is also the number of rows.
    m_rows->addStretch(1);
    // ListBox was created without a parent; setWidget makes the scroll area its owner.
    Scroll->setWidget(ListBox);
    Scroll->setWidgetResizable(true);
    auto *refresh = new QPushButton(QStringLiteral("刷新"), this);
    auto *upload = new QPushButton(QStringLiteral("上传"), this);
    auto *yun = new QPushButton(QStringLiteral("云传"), this);

    TPPanel1->setFixedSize(60, 60);
    LabelNick->setTextFormat(Qt::PlainText);
    LabelCapacity->setText(CloudDisk::CapacityText(0));
    // The gauge works in thousandths, the unit CapacityPermille returns: 1 GB used of the nominal
    // 2 GB stands at 500.
    GaugeCapacity->setRange(0, 1000);
    GaugeCapacity->setValue(0);
    GaugeCapacity->setTextVisible(false);
    GaugeCapacity->setFixedSize(120, 8);
    new TListScroller(Scroll, false);

    auto *lay = new QVBoxLayout;
    lay->setContentsMargins(8, 34, 8, 8); // under the title bar
    auto *header = new QHBoxLayout;
    header->addWidget(TPPanel1);
    auto *texts = new QVBoxLayout;
    texts->addWidget(LabelNick);
    auto *capacity = new QHBoxLayout;
    capacity->addWidget(GaugeCapacity);
    capacity->addWidget(LabelCapacity);
    capacity->addStretch(1);
    texts->addLayout(capacity);
    header->addLayout(texts, 1);
    lay->addLayout(header);
    auto *top = new QHBoxLayout;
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
    // The buttons are created once and reused for each block. The page is read from the "page"
    // property at the moment of the click, so ShowPageButtons only has to rewrite that property
    // and the text.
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
    // A widget that already has a layout does not accept another through setLayout, so lay is
    // nested in the one present. The cast requires that one to be a QBoxLayout.
    if (layout())
        static_cast<QBoxLayout *>(layout())->addLayout(lay, 1);
    else
        setLayout(lay);

    // With an interval of 0 the timer fires once per pass of the event loop, so painting and input
    // get their turn between two batches of rows.
    m_showTimer.setInterval(0);
    connect(&m_showTimer, &QTimer::timeout, this, &TMYYunCunForm::ShowWaitingRows);
    connect(refresh, &QPushButton::clicked, this, &TMYYunCunForm::Refresh);
    connect(upload, &QPushButton::clicked, this,
            [this] { UploadFiles(Dialogs::openFileNames(QStringLiteral("上传"), QString(), QString(), this)); });
    connect(yun, &QPushButton::clicked, this, &TMYYunCunForm::YunChuanChecked);
    // The order of the combo entries must match TKindFilter, as the index is cast to it. An index
    // of -1, meaning no selection, becomes 0 and shows all files. The connection comes after
    // addItems, which selects the first entry and would otherwise start a Refresh during
    // construction.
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
    // No upper bound is checked here; the button is visible only while PageBlock reports a
    // following block.
    connect(BtnNext, &QToolButton::clicked, this, [this] {
        ++Block;
        ShowPageButtons();
    });
    CloudRows::ShowDiskProc() = [this] { show(); };
}

// The count and the page query both take their filter from here. They must agree, or the page
// buttons would not match the rows.
QString TMYYunCunForm::FilterText() const
{
    return CloudDisk::FilterText(SearchKey, Kind);
}

// Showing the form again starts over: Refresh drops the search key and returns to the first page,
// while the chosen kind stays.
void TMYYunCunForm::showEvent(QShowEvent *e)
{
    ShowHeader();
    TMyForm::showEvent(e);
    Refresh();
    SetCaption(ZkNetConst::MyNickName + QStringLiteral("的Ostrel"));
    LabelBT->setText(QStringLiteral("Ostrel"));
    const QImage head = TPPanel1->IconBmp();
    if (!head.isNull())
        setWindowIcon(QIcon(QPixmap::fromImage(head.scaled(16, 16, Qt::IgnoreAspectRatio, Qt::SmoothTransformation))));
}

// Runs its body once, at the first showing, because nickname and account number are read here and
// the form may be built earlier. GetHeadProc is tested before the call since it may be unset;
// without it, or when it returns false, the default picture is used.
void TMYYunCunForm::ShowHeader()
{
    if (!m_headerPending)
        return;
    m_headerPending = false;
    LabelNick->setText(ZkNetConst::MyNickName);
    AID = LoginAccountNo;
    RegisterLabel(LabelBT);
    RegisterLabel(LabelNick);
    QImage own;
    if (!(GetHeadProc && GetHeadProc(own, 0, 60, LoginAccountNo)))
        own = TLocalDb::DefaultHead(false, 60);
    TPPanel1->SetIconBmp(own);
}

// Text that is not a number, such as an empty reply, clears ok and counts as a failed query.
void TMYYunCunForm::ShowCapacity()
{
    // A failed query shows an empty disk, as the count does.
    bool ok = false;
    UsedBytes = QueryValue(CloudDisk::DiskUsedSql(LoginAccountNo)).toLongLong(&ok);
    if (!ok)
        UsedBytes = 0;
    LabelCapacity->setText(CloudDisk::CapacityText(UsedBytes));
    GaugeCapacity->setValue(CloudDisk::CapacityPermille(UsedBytes));
}

void TMYYunCunForm::closeEvent(QCloseEvent *e)
{
    // Null receiver and method drop all connections of this signal, so a picker still open when
    // the form closes starts no copy any more.
    disconnect(QunPicker, &TSelectQunForm::Picked, nullptr, nullptr);
    disconnect(YunPicker, &TSelectYunForm::Picked, nullptr, nullptr);
    TMyForm::closeEvent(e);
}

void TMYYunCunForm::Refresh()
{
    // Without the block, clear() would call Suggest and send a query for an empty change.
    const QSignalBlocker block(EditSearch);
    EditSearch->clear();
    // As Suggest is not called, the number is advanced here; a suggestion request still waiting
    // then finds itself outdated and does not reopen the list.
    ++m_suggestSeq;
    ListSuggest->hide();
    SearchKey.clear();
    Recount();
    ShowCapacity();
}

// Starts the listing again from block 1 under the current filter. 17 files at 8 a page give 3
// pages, and ShowPageButtons then loads the first. A failed count is taken as 0, which leaves no
// pages and clears the idle rows.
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

// Button i stands for page First + i. With First 11 and Last 13, buttons 0 to 2 show 11 to 13 and
// the others are hidden. Changing the block also loads its first page; with no pages, LoadPage(0)
// just clears the list.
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
    // Goes through the layout from top to bottom, rows still waiting to be shown included. The
    // stretch has no widget, so the cast yields null and it is skipped.
    for (int i = 0; i < m_rows->count(); ++i)
        if (auto *r = qobject_cast<TYunCunFrame *>(m_rows->itemAt(i)->widget()))
            out << r;
    return out;
}

// Removes the idle rows and adds those of Page; a page below 1 asks for the removal alone.
// Deleting a row takes it out of the layout too, so the loop walks a list made beforehand. Rows
// that stay come before the new ones, which are added at the end. A failed query leaves just the
// busy rows.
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

// Builds one row for a stored file (LoadPage, mode 1) or a new upload (UploadFile, mode 2) and
// places it above the stretch. The signals are connected before Setup, so whatever the row emits
// during it is already heard.
TYunCunFrame *TMYYunCunForm::AddGongXiangFile(qint64 OwnerID, qint64 UploaderID, quint8 RowMode, const QString &Remark,
                                              qint64 DownNum, bool CanDelete, const QString &DateText, qint64 FileSize,
                                              const QString &SourceName, const QString &FilePath, qint64 FileID)
{
    // The counter runs on over page changes, giving each row its own object name. Odd numbers get
    // the cream colour and even ones white, so neighbours added in sequence alternate.
    ++RowCounter;
    auto *row = new TYunCunFrame(ListBox);
    row->setObjectName(QStringLiteral("GXCom%1").arg(RowCounter));
    row->SetRowColor(RowCounter % 2 ? QColor(251, 249, 236) : QColor(Qt::white));
    // Beyond the first screens a row is shown a moment later with others: hundreds of rows
    // added at once are not laid out one by one before the first ones are on screen.
    if (m_rows->count() - 1 >= ShownAtOnce) {
        row->hide();
        m_unshown << row;
        connect(row, &TCloudFileRow::Released, this, [this](TCloudFileRow *r) { m_unshown.removeAll(r); });
        if (!m_showTimer.isActive())
            m_showTimer.start();
    }
    m_rows->insertWidget(m_rows->count() - 1, row);
    connect(row, &TCloudFileRow::Released, this, &TMYYunCunForm::countAgain);
    connect(row, &TYunCunFrame::WantGroupPicker, this, &TMYYunCunForm::openGroupPicker);
    connect(row, &TYunCunFrame::WantUserPicker, this, &TMYYunCunForm::openUserPicker);
    row->Setup(OwnerID, UploaderID, RowMode, Remark, DownNum, CanDelete, DateText, FileSize, SourceName, FilePath,
               FileID);
    return row;
}

void TMYYunCunForm::ShowWaitingRows()
{
    // At most ShowBatch entries are handled per timer turn. An entry is null when its row was
    // deleted while waiting and is passed over. Once the list is empty the timer stops, and
    // AddGongXiangFile starts it again when needed.
    for (int n = 0; n < ShowBatch && !m_unshown.isEmpty(); ++n)
        if (const QPointer<TYunCunFrame> row = m_unshown.takeFirst())
            row->show();
    // The box grows with the rows now, not a turn later: rows squeezed below their height overlap.
    m_rows->activate();
    ListBox->resize(ListBox->width(), std::max(ListBox->height(), m_rows->minimumSize().height()));
    if (m_unshown.isEmpty())
        m_showTimer.stop();
}

// Opening the file for reading yields its size; one that is missing or unreadable counts as 0 and
// gets the same message as an empty one. The new row carries FileID 0, and the functions for
// checked rows skip a row as long as it has that id.
void TMYYunCunForm::UploadFile(const QString &Path)
{
    QFile f(Path);
    const qint64 size = f.open(QIODevice::ReadOnly) ? f.size() : 0;
    if (size <= 0) {
        Dialogs::messageBox(QStringLiteral("文件【%1】长度为零,不能传送!").arg(Path), msgCaption(),
                            Dialogs::Ok | Dialogs::IconError, this);
        return;
    }
    TYunCunFrame *row = AddGongXiangFile(LoginAccountNo, LoginAccountNo, 2, QString(), 0, true,
                                         QDateTime::currentDateTime().toString(QStringLiteral("yyyy-MM-dd HH:mm:ss")),
                                         size, ZkNetConst::MyNickName, Path, 0);
    if (row)
        connect(row, &TCloudFileRow::TransferEnded, this, [this](quint8 State) {
            // Only a completed upload changes what the server holds, so other end states cause no
            // new count.
            if (State == ctsUploaded)
                countAgain();
        });
}

// A file stored or deleted changes the used space and the count; the rows shown stay.
void TMYYunCunForm::countAgain()
{
    // the query waits with events running: an upload finished meanwhile counts again inside it, and
    // that newer answer stands
    const quint64 asked = ++CountsAsked;
    bool ok = false;
    const qint64 count = QueryValue(CloudDisk::DiskCountSql(LoginAccountNo, FilterText())).toLongLong(&ok);
    if (asked != CountsAsked)
        return;
    // A failed query keeps the last known count, unlike Recount, which falls back to 0. Pages is
    // updated for the next ShowPageButtons; calling that here would load a page and replace the
    // rows on screen.
    if (ok) {
        FileCount = count;
        Pages = CloudDisk::PageCount(FileCount);
        LabelCount->setText(QStringLiteral("共%1个文件").arg(FileCount));
    }
    ShowCapacity();
}

// An empty list, as from a cancelled file dialog, does nothing. A file that UploadFile refuses
// does not stop the ones after it.
void TMYYunCunForm::UploadFiles(const QStringList &Paths)
{
    // Many rows at once are laid out and shown together, not one by one.
    const bool many = Paths.size() > 1;
    if (many)
        ListBox->hide();
    for (const QString &path : Paths)
        UploadFile(path);
    if (many)
        ListBox->show();
}

// Proposes stored names for the typed text. The number is advanced before the empty check, so
// emptying the edit also discards a request still waiting. A failed query or one without hits
// hides the list.
void TMYYunCunForm::Suggest(const QString &Text)
{
    const quint64 seq = ++m_suggestSeq;
    ListSuggest->clear();
    const QString text = Text.trimmed();
    if (text.isEmpty()) {
        ListSuggest->hide();
        return;
    }
    TMyXML doc;
    const bool ok = FastFindToDoc(doc, QStringLiteral("MSGFile"), QStringLiteral("SHowFName"),
                                  CloudDisk::DiskSuggestWhere(LoginAccountNo, text), QStringLiteral("MKRQ DESC"));
    // Keys typed while the request waited asked again; their answer is the one shown.
    if (seq != m_suggestSeq)
        return;
    if (ok) {
        QStringList names;
        for (int i = 0; i < doc.RecordCount() && i < MaxItems; ++i)
            names << doc.GetStr(i, QStringLiteral("SHowFName"), {});
        ListSuggest->addItems(names);
    }
    ListSuggest->setVisible(ListSuggest->count() > 0);
}

// The picked name becomes the search key, cut to KeyLimit, and Recount lists the matches under the
// kind already chosen. Advancing the number keeps a waiting Suggest from opening the list again.
void TMYYunCunForm::PickSuggestion(const QString &Text)
{
    ++m_suggestSeq;
    SearchKey = Text.left(CloudDisk::KeyLimit);
    {
        // The inner scope ends the block before Recount, so text typed while its query waits
        // reaches Suggest again.
        const QSignalBlocker block(EditSearch);
        EditSearch->clear();
    }
    ListSuggest->hide();
    if (!SearchKey.isEmpty())
        Recount();
}

// Earlier receivers are dropped first, or the previous row would copy its file as well. With Row
// as the receiver, Qt ends the connection by itself if the row is deleted while the picker is
// open.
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

// Looks for the first checked row with a file on the server, to refuse an empty choice and to name
// a file in the picker. The rows to copy are not remembered: CopyCheckedToUsers reads the check
// marks again, so marks changed while the picker is open count.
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
    // CopyToUsers stands before "&& all" so that it runs for each checked row; the other way
    // round, the first failure would skip the remaining files. One failure is enough for the
    // warning at the end.
    for (TYunCunFrame *r : Rows())
        if (r->CheckBox->isChecked() && r->FileID != 0)
            all = r->CopyToUsers(IDs, Remark) && all;
    Dialogs::messageBox(all ? QStringLiteral("文件云传成功!") : QStringLiteral("文件云传结束,但有错误发生!"),
                        msgCaption(), Dialogs::Ok | (all ? Dialogs::IconInformation : Dialogs::IconWarning), this);
}

// Creates the form at first use and returns the same one afterwards. The QPointer turns null when
// the form is destroyed, and the next call then makes a new one.
TMYYunCunForm *MYYunCunForm()
{
    static QPointer<TMYYunCunForm> f;
    if (!f)
        f = new TMYYunCunForm;
    return f;
}

void RegisterCloudDisk()
{
    ShowCloudDiskProc() = [] {
        TMYYunCunForm *w = MYYunCunForm();
        w->show();
        w->raise();
    };
    // The form is shown before the upload: showing a hidden form runs Refresh, which rebuilds the
    // rows, and the upload's row is added after that.
    OpenCloudDiskProc() = [](const QString &Path) {
        TMYYunCunForm *w = MYYunCunForm();
        w->show();
        w->UploadFile(Path);
    };
}
