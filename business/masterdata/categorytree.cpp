/*
 * Fills a tree widget with the category rows (IsMJ=0) of the goods or partner table and, for the
 * two maintained kinds, offers a menu to add, move, rename, delete, stop and enable them. Each
 * command works on the current node, checks the user's right, asks, writes to the database and
 * changes the tree only after the write succeeded. The owner hooks in through callbacks:
 * ListSelected is told when the selection or its data changes, ShowStopped decides whether stopped
 * categories are listed. The root stands for id 0, which is no row of the table, so commands that
 * change a row demand an id above 0.
 */
#include "categorytree.h"

#include "dataunit.h"
#include "dialogs.h"
#include "httpcomm.h"
#include "idhashcrc.h"
#include "inputunit.h"
#include "myxml.h"
#include "pubfunutil.h"
#include "rights.h"
#include "seletreeunit.h"
#include "shareddialogs.h"
#include "sqlquote.h"

#include <QMap>
#include <QMenu>
#include <QSignalBlocker>
#include <QTreeWidget>

namespace {
constexpr int kDataRole = Qt::UserRole + 1;
const QString kTreeMsg = QStringLiteral("消息");
} // namespace

// The tree is the QObject parent, so this object is deleted along with it. Prices reads the goods
// table like Goods but gets no maintenance menu.
TCategoryTree::TCategoryTree(QTreeWidget *tree, Kind kind, QWidget *form)
    : QObject(tree), Tree(tree), TreeKind(kind), Form(form)
{
    const bool goods = kind == Goods || kind == Prices;
    Table = goods ? QStringLiteral("ML_ZCA") : QStringLiteral("RY_GYS");
    NameColumn = goods ? QStringLiteral("MC") : QStringLiteral("DWMC");
    RootCaption = kind == Partners ? QStringLiteral("往来单位") : QStringLiteral("全部类别");
    Maintenance = kind == Goods || kind == Partners;
    Tree->setHeaderHidden(true);
    // The callback is tested at each signal, not here, so the owner may set it after construction.
    connect(Tree, &QTreeWidget::currentItemChanged, this, [this] {
        if (ListSelected)
            ListSelected();
    });
    if (Maintenance) {
        Tree->setContextMenuPolicy(Qt::CustomContextMenu);
        connect(Tree, &QWidget::customContextMenuRequested, this, [this](const QPoint &p) {
            QMenu m(Tree);
            FillMenu(m);
            m.exec(Tree->viewport()->mapToGlobal(p));
        });
    }
}

// 0 means the root or no selection at all; callers cannot tell the two apart.
int TCategoryTree::Selected() const
{
    const QTreeWidgetItem *n = Tree->currentItem();
    return n ? NodeSel(n) : 0;
}

QString TCategoryTree::SelectedText() const
{
    const QTreeWidgetItem *n = Tree->currentItem();
    return n ? n->text(0) : QString();
}

TCategoryNodeData TCategoryTree::NodeData(const QTreeWidgetItem *node)
{
    return node ? node->data(0, kDataRole).value<TCategoryNodeData>() : TCategoryNodeData{};
}

QTreeWidgetItem *TCategoryTree::addNode(QTreeWidgetItem *parent, const QString &text, const TCategoryNodeData &d)
{
    auto *n = new QTreeWidgetItem({text});
    // Each child goes in at the top, so rows read in ascending JGBM order end up in descending
    // order among their siblings.
    if (parent)
        parent->insertChild(0, n);
    else
        Tree->addTopLevelItem(n);
    // The id is stored twice, through SetNodeSel for the shared tree helpers and in the node data;
    // both must agree.
    SetNodeSel(n, d.Id);
    n->setData(0, kDataRole, QVariant::fromValue(d));
    return n;
}

// Rebuilds the tree and selects SelectId, where 0 is the root. If the query fails it returns
// before anything is cleared, so the old tree stays and ListSelected is not called.
void TCategoryTree::Load(int SelectId)
{
    const bool stopped = Maintenance && ShowStopped && ShowStopped();
    const QString cols =
        Maintenance ? QStringLiteral("ID,PID,%1,Stop").arg(NameColumn) : QStringLiteral("ID,PID,%1").arg(NameColumn);
    // The sort by JGBM puts a parent ahead of its children, which the loop below relies on: a
    // child read first would find no parent and be dropped.
    const QString sql =
        stopped ? QStringLiteral("SELECT %1 FROM %2 WHERE IsMJ=0 ORDER BY JGBM").arg(cols, Table)
                : QStringLiteral("SELECT %1 FROM %2 WHERE Stop=0 AND IsMJ=0 ORDER BY JGBM").arg(cols, Table);
    TMyXML doc;
    if (!QueryToDocument(doc, 1, sql, false) || doc.Error)
        return;
    // Must be read before clear(), while the old current node still has neighbours.
    const int fallback = SelectId > 0 ? NeighbourSel(Tree) : 0;
    {
        const QSignalBlocker block(Tree);
        Tree->clear();
        QTreeWidgetItem *root = addNode(nullptr, RootCaption, {-1, 0, 0});
        // Id 0 maps to the root, so rows with PID 0 become top categories.
        QMap<int, QTreeWidgetItem *> nodes{{0, root}};
        for (int i = 0; i < doc.RecordCount(); ++i) {
            // A row whose parent is not listed (stopped and hidden) is left out with its subtree.
            QTreeWidgetItem *parent = nodes.value(doc.GetInt(i, QStringLiteral("PID"), 0));
            if (!parent)
                continue;
            TCategoryNodeData d;
            d.ParentId = doc.GetInt(i, QStringLiteral("PID"), 0);
            d.Id = doc.GetInt(i, QStringLiteral("ID"), 0);
            d.Stopped = Maintenance && doc.GetInt(i, QStringLiteral("Stop"), 0) == 1 ? 1 : 0;
            nodes.insert(d.Id, addNode(parent, doc.GetStr(i, NameColumn, {}), d));
        }
        // If SelectId is gone, for instance just stopped and hidden, the old neighbour is taken,
        // and failing that the root.
        QTreeWidgetItem *sel = SelectId == 0 ? root : nodes.value(SelectId, nodes.value(fallback, root));
        Tree->setCurrentItem(sel);
        sel->setExpanded(true);
        root->setExpanded(true);
    }
    // The change notification was held back while the tree was rebuilt.
    if (ListSelected)
        ListSelected();
}

bool TCategoryTree::allowed(const QString &subRight, const QString &what) const
{
    if (HasRight(Form, subRight))
        return true;
    ShowCursorTip(NoRightTip(what), kTreeMsg);
    return false;
}

void TCategoryTree::FillMenu(QMenu &Menu)
{
    const QTreeWidgetItem *n = Tree->currentItem();
    // False for the root too, so only adding is possible there.
    const bool node = n && NodeSel(n) > 0;
    const bool stopped = NodeData(n).Stopped == 1;
    // With Goods and an AddItem callback the owner takes over adding; otherwise a category is
    // added.
    Menu.addAction(QStringLiteral("新增"), this, [this] {
        if (TreeKind == Goods && AddItem)
            AddItem();
        else
            AddCategory();
    });
    Menu.addAction(QStringLiteral("移动"), this, &TCategoryTree::MoveCategory)->setEnabled(node);
    Menu.addAction(QStringLiteral("修改"), this, &TCategoryTree::RenameCategory)->setEnabled(node);
    Menu.addSeparator();
    Menu.addAction(QStringLiteral("删除"), this, &TCategoryTree::DeleteCategory)->setEnabled(node);
    Menu.addAction(QStringLiteral("停用"), this, [this] { StopCategory(true); })->setEnabled(node && !stopped);
    Menu.addAction(QStringLiteral("启用"), this, [this] { StopCategory(false); })->setEnabled(node && stopped);
}

void TCategoryTree::AddCategory()
{
    QTreeWidgetItem *n = Tree->currentItem();
    if (!n)
        return ShowControlTip(Tree, QStringLiteral("请选择一个类别上级,再增加新类别"), kTreeMsg);
    if (!allowed(QStringLiteral("新增"), QStringLiteral("新增")))
        return;
    // The shared dialog may not exist yet, in which case the command ends silently.
    TInputForm *input = SharedDialogs().InputForm;
    if (!input || !input->Input(QStringLiteral("输入新类别名称"),
                                QStringLiteral("确定要在【%1】下建立新类别吗?").arg(n->text(0)), true))
        return;
    const QString name = input->ResultText;
    TCrcDec reply;
    // The new row's PID is the current node's id, and 0 under the root makes it a top category.
    RunSqlReturn(QStringLiteral("INSERT %1(PID,%2,IsMJ) VALUES(%3,'%4',0)")
                     .arg(Table, NameColumn, Sql::num(NodeSel(n)), Sql::esc(name)),
                 reply);
    bool ok = false;
    const int id = reply.Text.trimmed().toInt(&ok);
    // The reply must be the new id as a number above 0. Without it no node is added, since later
    // commands would address a wrong row.
    if (reply.Flag != 0 || !ok || id <= 0)
        return;
    addNode(n, name, {qint32(NodeSel(n)), qint32(id), 0});
}

void TCategoryTree::RenameCategory()
{
    QTreeWidgetItem *n = Tree->currentItem();
    if (!n || NodeSel(n) <= 0)
        return;
    if (!HasRight(Form, QStringLiteral("保存")))
        return ShowCursorTip(QStringLiteral("您未获得修改权限"), kTreeMsg);
    TInputForm *input = SharedDialogs().InputForm;
    if (!input || !input->Input(n->text(0), QStringLiteral("输入新的类别名"), true))
        return;
    // The caption changes only once the database has taken the name; a failed update leaves the
    // old one showing.
    if (DataForm->ExecSql(QStringLiteral("UPDATE %1 SET %2='%3' WHERE ID=%4")
                              .arg(Table, NameColumn, Sql::esc(input->ResultText), Sql::num(NodeSel(n)))))
        n->setText(0, input->ResultText);
}

void TCategoryTree::MoveCategory()
{
    QTreeWidgetItem *n = Tree->currentItem();
    TSeleTreeForm *picker = SharedDialogs().SeleTreeForm;
    if (!n || NodeSel(n) <= 0 || !picker)
        return;
    if (!allowed(QStringLiteral("移动"), QStringLiteral("移动")))
        return;
    const int id = NodeSel(n);
    QTreeWidgetItem *target =
        picker->ChooseTarget(Tree, AbsoluteIndexOf(n), 1, QStringLiteral("选择【%1】移动至").arg(n->text(0)));
    if (!target)
        return;
    // Dropping on the root writes PID 0. The reload then places the node and its subtree under the
    // new parent and selects it again.
    if (DataForm->ExecSql(
            QStringLiteral("UPDATE %1 SET PID=%2 WHERE ID=%3").arg(Table, Sql::num(NodeSel(target)), Sql::num(id))))
        Load(id);
}

void TCategoryTree::DeleteCategory()
{
    QTreeWidgetItem *n = Tree->currentItem();
    if (!n || NodeSel(n) <= 0)
        return;
    if (!allowed(QStringLiteral("删除"), QStringLiteral("删除")))
        return;
    // The tree holds categories only and may leave out stopped ones, so the table is asked as
    // well; either answer stops the deletion.
    if (DataForm->ChildCount(Table, NodeSel(n)) != 0 || n->childCount() > 0) {
        Dialogs::messageBox(QStringLiteral("类别【%1】不为空,不能删除!").arg(n->text(0)), kTreeMsg,
                            Dialogs::Ok | Dialogs::IconError);
        return;
    }
    if (Dialogs::messageBox(QStringLiteral("确定要删除类别【%1】吗?").arg(n->text(0)), kTreeMsg,
                            Dialogs::OkCancel | Dialogs::IconQuestion) != Dialogs::IdOk)
        return;
    if (!DataForm->ExecSql(QStringLiteral("DELETE %1 WHERE ID=%2").arg(Table, Sql::num(NodeSel(n))))) {
        Dialogs::messageBox(QStringLiteral("网络故障,未能删除成功!"), kTreeMsg, Dialogs::Ok | Dialogs::IconError);
        return;
    }
    // Deleting the item also takes it out of the tree; n must not be used afterwards, and the
    // selection goes to the root.
    delete n;
    Tree->setCurrentItem(Tree->topLevelItem(0));
}

// Stops (true) or enables (false) the category together with everything below it.
void TCategoryTree::StopCategory(bool Stop)
{
    QTreeWidgetItem *n = Tree->currentItem();
    if (!n || NodeSel(n) <= 0)
        return;
    if (!HasRight(Form, QStringLiteral("停用")))
        return ShowCursorTip(QStringLiteral("您未获得停用启用权限"), kTreeMsg);
    const int id = NodeSel(n);
    const QString name = n->text(0);
    QString question = QStringLiteral("确定要停用类别【%1】吗?").arg(name);
    if (!Stop) {
        question = QStringLiteral("类别【%1】已停用,确定要启用吗?").arg(name);
    } else if (TreeKind == Goods) {
        // An empty or unreadable answer counts as stock present.
        const QString n1 = DataForm->QueryScalar(
            QStringLiteral("SELECT COUNT(*)+1 XX FROM %1 A LEFT JOIN ML_CKKC B ON A.ID=B.ML_ID AND B.CKID=0 WHERE "
                           "KC<>0 AND JGBM LIKE (SELECT JGBM FROM %1 WHERE ID=%2)+'%'")
                .arg(Table, Sql::num(id)));
        // The query adds 1 to the count, so "1" means no stock and three stocked goods give "4".
        // That only makes the question sharper; the user may still go on.
        if (n1.trimmed() != QLatin1String("1"))
            question = QStringLiteral("类别【%1】下有库存不为零的货品,确定要停用吗?").arg(name);
    }
    if (Dialogs::messageBox(question, kTreeMsg, Dialogs::OkCancel | Dialogs::IconQuestion) != Dialogs::IdOk)
        return;
    // The JGBM prefix covers the whole subtree, and as IsMJ is not tested, the goods or partners
    // in it get the same Stop value as the categories.
    if (!DataForm->ExecSql(QStringLiteral("UPDATE %1 SET Stop=%3 WHERE JGBM LIKE (SELECT JGBM FROM %1 WHERE ID=%2)+'%'")
                               .arg(Table, Sql::num(id), Stop ? QStringLiteral("1") : QStringLiteral("0"))))
        return;
    const bool shown = ShowStopped && ShowStopped();
    // Stopped nodes are hidden now, so the tree is rebuilt; id is no longer found and Load falls
    // back to the neighbour.
    if (Stop && !shown)
        return Load(id);
    TCategoryNodeData d = NodeData(n);
    d.Stopped = Stop ? 1 : 0;
    n->setData(0, kDataRole, QVariant::fromValue(d));
    // The current node is still the same, so no selection signal comes and the list must be told
    // directly.
    if (ListSelected)
        ListSelected();
}
