/*
 * Offers the names of one kind from a table in a popup and passes the clicked one to the caller's
 * callback. ShowPicker stores table, kind and callback and shows the window; showing it runs
 * LoadItems, which builds the query from Table and Kind. PickSelected reads the id from the list
 * item and, for card items, the matching record from m_cards. AddItem and DeleteItem change the
 * table and the list together, so the list need not be loaded again after them.
 */
#include "sfkfsunit.h"

#include "dataunit.h"
#include "dialogs.h"
#include "httpcomm.h"
#include "inputunit.h"
#include "myxml.h"
#include "pageregistry.h"
#include "pubfunutil.h"
#include "shareddialogs.h"
#include "sqlquote.h"

#include <QContextMenuEvent>
#include <QKeyEvent>
#include <QLabel>
#include <QListWidget>
#include <QMenu>
#include <QPushButton>
#include <QVBoxLayout>

namespace {
constexpr int kItemHeight = 20;
constexpr int kIdRole = Qt::UserRole;
// Holds the item's index in m_cards, not the card's id; it is set for card items only.
constexpr int kCardRole = Qt::UserRole + 1;
} // namespace

TSFKFSForm::TSFKFSForm(QWidget *parent) : QWidget(parent, Qt::Popup | Qt::FramelessWindowHint)
{
    setObjectName(QStringLiteral("SFKFSForm"));
    setFixedSize(240, 330);
    setStyleSheet(QStringLiteral("#SFKFSForm{border:1px solid gray;background:white}"));
    auto *main = new QVBoxLayout(this);
    main->setContentsMargins(1, 1, 1, 1);
    auto *top = new QHBoxLayout;
    Label2 = new QLabel(this);
    Label2->setObjectName(QStringLiteral("Label2"));
    Label1 = new QLabel(QStringLiteral("<a href='#'>添加</a>"), this);
    Label1->setObjectName(QStringLiteral("Label1"));
    TransPanelClose = new QPushButton(QStringLiteral("×"), this);
    TransPanelClose->setObjectName(QStringLiteral("TransPanelClose"));
    TransPanelClose->setFixedSize(18, 18);
    top->addWidget(Label2, 1);
    top->addWidget(Label1);
    top->addWidget(TransPanelClose);
    main->addLayout(top);
    bsSkinListBox1 = new QListWidget(this);
    bsSkinListBox1->setObjectName(QStringLiteral("bsSkinListBox1"));
    // With NoContextMenu the list leaves the right click to its parent, so it reaches
    // contextMenuEvent of this form.
    bsSkinListBox1->setContextMenuPolicy(Qt::NoContextMenu);
    main->addWidget(bsSkinListBox1, 1);

    PopupMenu1 = new QMenu(this);
    N1 = PopupMenu1->addAction(QStringLiteral("添加"));
    N2 = PopupMenu1->addAction(QStringLiteral("删除"));
    connect(PopupMenu1, &QMenu::aboutToShow, this, [this] { PopupMenu1Popup(); });
    connect(N1, &QAction::triggered, this, [this] { AddItem(); });
    connect(N2, &QAction::triggered, this, [this] { DeleteItem(); });
    connect(Label1, &QLabel::linkActivated, this, [this] { AddItem(); });
    connect(TransPanelClose, &QPushButton::clicked, this, &QWidget::close);
    connect(bsSkinListBox1, &QListWidget::itemClicked, this, [this] { PickSelected(); });
}

// An empty or unlisted kind falls through to the title for settlement accounts.
QString TSFKFSForm::TitleOf(const QString &Kind)
{
    if (Kind == QLatin1String("SK"))
        return QStringLiteral("选择收款类型");
    if (Kind == QLatin1String("FK"))
        return QStringLiteral("选择付款类型");
    if (Kind == QLatin1String("SR"))
        return QStringLiteral("选择其它收入类型");
    if (Kind == QLatin1String("FY"))
        return QStringLiteral("选择费用类型");
    if (Kind == QLatin1String("CK"))
        return QStringLiteral("选择充值项目");
    return QStringLiteral("选择结算帐户");
}

// Table, Kind and OnPick must be set before show, because showEvent loads the list from them at
// once.
void TSFKFSForm::ShowPicker(const QString &ATable, const QString &AKind, TPickItemEvent APick, QObject *Owner)
{
    Q_UNUSED(Owner);
    OnPick = std::move(APick);
    Kind = AKind;
    Table = ATable.isEmpty() ? QStringLiteral("ML_XJYHLB") : ATable;
    Label2->setText(TitleOf(Kind));
    // a card item needs its unit and price, given where card items are kept: no adding here
    const bool adds = Kind != QLatin1String("CK");
    Label1->setVisible(adds);
    N1->setVisible(adds);
    show();
    if (!isVisible()) // a hidden parent: the list is still wanted
        LoadItems();
}

void TSFKFSForm::showEvent(QShowEvent *e)
{
    QWidget::showEvent(e);
    LoadItems();
}

void TSFKFSForm::keyPressEvent(QKeyEvent *e)
{
    if (e->key() == Qt::Key_Escape) {
        close();
        return;
    }
    QWidget::keyPressEvent(e);
}

bool TSFKFSForm::event(QEvent *e)
{
    if (e->type() == QEvent::WindowDeactivate && isVisible())
        close();
    return QWidget::event(e);
}

void TSFKFSForm::contextMenuEvent(QContextMenuEvent *e)
{
    // A right press first selects the item under the mouse, so the menu acts on it.
    const QPoint inList = bsSkinListBox1->viewport()->mapFromGlobal(e->globalPos());
    if (QListWidgetItem *item = bsSkinListBox1->itemAt(inList))
        bsSkinListBox1->setCurrentItem(item);
    PopupMenu1->popup(e->globalPos());
}

void TSFKFSForm::PopupMenu1Popup()
{
    // DeleteItem works on this table only and makes the same test itself, so the menu entry and
    // the action have to stay in step.
    N2->setEnabled(Table == QLatin1String("ML_XJYHLB"));
    // Card items carry a unit and a price: they are added on their own page, not here.
    N1->setEnabled(Kind != QLatin1String("CK"));
}

void TSFKFSForm::addListItem(const QString &Name, qint32 Id)
{
    auto *item = new QListWidgetItem(Name, bsSkinListBox1);
    item->setData(kIdRole, Id);
    item->setSizeHint(QSize(0, kItemHeight));
}

// An index outside the list gives 0, as item() returns null for it.
qint32 TSFKFSForm::ItemId(int Index) const
{
    const QListWidgetItem *item = bsSkinListBox1->item(Index);
    return item ? item->data(kIdRole).toInt() : 0;
}

// Returns the number of rows loaded. List and card records are cleared first, so a failed query
// leaves the picker empty and returns 0. An empty Kind lists the whole table; another kind filters
// by LX, except CK, which reads unit and price as well and has no LX filter.
int TSFKFSForm::LoadItems()
{
    bsSkinListBox1->clear();
    m_cards.clear();
    OwnsRecords = false;
    QString sql;
    const bool cards = Kind == QLatin1String("CK");
    if (Kind.isEmpty())
        sql = QStringLiteral("SELECT ID,MC FROM %1").arg(Table);
    else if (cards)
        sql = QStringLiteral("SELECT ID,MC,DW,DJ FROM %1").arg(Table);
    else
        sql = QStringLiteral("SELECT ID,MC FROM %1 WHERE LX='%2'").arg(Table, Sql::esc(Kind));
    TMyXML doc;
    if (!QueryToDocument(doc, 1, sql, false))
        return 0;
    OwnsRecords = cards;
    for (int i = 0; i < doc.RecordCount(); ++i) {
        const qint32 id = doc.GetInt(i, QStringLiteral("ID"), 0);
        addListItem(doc.GetStr(i, QStringLiteral("MC"), QString()), id);
        if (cards) {
            m_cards.push_back(
                {id, doc.GetFloat(i, QStringLiteral("DJ"), 0), doc.GetStr(i, QStringLiteral("DW"), QString())});
            // The index of the record just appended: the first card gets 0, the second 1.
            bsSkinListBox1->item(i)->setData(kCardRole, int(m_cards.size() - 1));
        }
    }
    return doc.RecordCount();
}

void TSFKFSForm::PickSelected()
{
    QListWidgetItem *item = bsSkinListBox1->currentItem();
    if (!item || !OnPick)
        return;
    const TCardItemRec *card = nullptr;
    // Without card records the callback gets a null card; the index is checked against m_cards
    // before it is used.
    if (OwnsRecords) {
        const int at = item->data(kCardRole).toInt();
        if (at >= 0 && size_t(at) < m_cards.size())
            card = &m_cards[size_t(at)];
    }
    // Callback, id and name are copied so that they outlast the close and a change of OnPick or
    // the list by the callback. The card still points into m_cards and is valid only until the
    // next LoadItems, so a callback that keeps it must copy it.
    const TPickItemEvent pick = OnPick;
    const qint32 id = item->data(kIdRole).toInt();
    const QString name = item->text();
    close();
    pick(id, card, name);
}

void TSFKFSForm::AddItem()
{
    if (Kind == QLatin1String("CK") || !DataForm)
        return;
    TInputForm *input = SharedDialogs().InputForm;
    std::unique_ptr<TInputForm> own;
    // When there is no shared input dialog a temporary one is made; own deletes it on return, so
    // the entered text is copied out before that.
    if (!input) {
        own = std::make_unique<TInputForm>(this);
        input = own.get();
    }
    if (!input->Input(QStringLiteral("新的名称"), QStringLiteral("输入新的名称"), true))
        return;
    const QString name = input->ResultText;
    if (!bsSkinListBox1->findItems(name, Qt::MatchExactly).isEmpty())
        return ShowControlTip(bsSkinListBox1, QStringLiteral("名称已以存在!"), QStringLiteral("消息"));
    // The name may have been stored since the list was loaded. Such a row is looked up within the
    // same kind and its id taken over, instead of inserting the name a second time.
    QString find = QStringLiteral("SELECT ID FROM %1 WHERE MC='%2'").arg(Table, Sql::esc(name));
    if (!Kind.isEmpty())
        find += QStringLiteral(" AND LX='%1'").arg(Sql::esc(Kind));
    bool isNumber = false;
    // An answer that is not a number, such as an empty one, clears isNumber and leads to the
    // insert.
    const qint32 existing = DataForm->QueryScalar(find).toInt(&isNumber);
    if (isNumber) {
        addListItem(name, existing);
    } else {
        const QString insert =
            Kind.isEmpty()
                ? QStringLiteral("INSERT %1(MC) VALUES('%2')").arg(Table, Sql::esc(name))
                : QStringLiteral("INSERT %1(MC,LX) VALUES('%2','%3')").arg(Table, Sql::esc(name), Sql::esc(Kind));
        TCrcDec result;
        try {
            RunSqlReturn(insert, result);
        } catch (const GatewayError &) {
            // An exception is turned into a non-zero flag, so it ends like a refused insert:
            // nothing is added to the list.
            result.Flag = 1;
        }
        // On success the reply text is read as the new row's id, with surrounding blanks trimmed.
        if (result.Flag == 0)
            addListItem(name, QString::fromLatin1(result.Text).trimmed().toInt());
    }
    // Lets the accounts page reload, if the hook is set. It runs after the insert branch even when
    // that failed.
    if (ShellHooks::LoadAccounts)
        ShellHooks::LoadAccounts();
}

void TSFKFSForm::DeleteItem()
{
    QListWidgetItem *item = bsSkinListBox1->currentItem();
    if (!item || Table != QLatin1String("ML_XJYHLB") || !DataForm)
        return;
    const qint32 id = item->data(kIdRole).toInt();
    // The count is raised by one, so an unused item answers 1 and one used twice answers 3.
    // Comparing with exactly "1" means that an empty answer also refuses the deletion.
    if (DataForm->QueryScalar(QStringLiteral("SELECT COUNT(*)+1 FROM XJYHMX WHERE LBID=%1").arg(Sql::num(id))) !=
        QLatin1String("1")) {
        Dialogs::messageBox(QStringLiteral("该项已被使用,不能删除!"), QStringLiteral("消息"), Dialogs::IconError, this);
        return;
    }
    if (Dialogs::messageBox(QStringLiteral("确定要删除吗?"), QStringLiteral("消息"),
                            Dialogs::OkCancel | Dialogs::IconQuestion, this) != Dialogs::IdOk)
        return;
    // The list entry goes only after the database row is deleted; deleting a QListWidgetItem also
    // takes it out of its list.
    if (DataForm->ExecSql(QStringLiteral("DELETE ML_XJYHLB WHERE ID=%1").arg(Sql::num(id))))
        delete item;
}
