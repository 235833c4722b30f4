/*
 * Shows the departments as a tree in a popup and writes the chosen one into a find edit.
 * OpenDepartmentPicker reloads the tree on each opening, then sets TargetEdit, places the window
 * beside the edit and shows it. A double click or Enter ends in ChooseSelected, which hands name
 * and id to TradeEdits and closes. The one window is shared by all callers, so TargetEdit must be
 * set anew for each use.
 */
#include "seletreedwunit.h"

#include "cashsql.h"
#include "httpcomm.h"
#include "myxml.h"
#include "popupplace.h"
#include "qorfindedit.h"
#include "tradeedits.h"

#include <QKeyEvent>
#include <QPointer>
#include <QTreeWidget>
#include <QVBoxLayout>

TSeleTreeDWForm::TSeleTreeDWForm(QWidget *parent) : QWidget(parent, Qt::Popup | Qt::FramelessWindowHint)
{
    setObjectName(QStringLiteral("SeleTreeDWForm"));
    setWindowTitle(QStringLiteral("选择单位部门"));
    setFixedSize(243, 266);
    auto *v = new QVBoxLayout(this);
    v->setContentsMargins(0, 0, 0, 0);
    QorTreeView1 = new QTreeWidget(this);
    QorTreeView1->setObjectName(QStringLiteral("QorTreeView1"));
    QorTreeView1->setHeaderHidden(true);
    QorTreeView1->setEditTriggers(QAbstractItemView::NoEditTriggers);
    v->addWidget(QorTreeView1);
    connect(QorTreeView1, &QTreeWidget::itemDoubleClicked, this, [this] { ChooseSelected(); });
}

bool TSeleTreeDWForm::LoadTree()
{
    auto doc = QueryToXml(CashSql::DepartmentTree());
    if (!doc || doc->Error)
        return false;
    QorTreeView1->clear();
    auto *root = new QTreeWidgetItem(QorTreeView1, {CompanyName});
    root->setData(0, Qt::UserRole, 0);
    for (int i = 0; i < doc->RecordCount(); ++i) {
        const qint64 pid = doc->GetInt(i, QStringLiteral("PID"), 0);
        // the first node in tree order with that id; a row whose parent is missing is left out
        QTreeWidgetItem *parent = nullptr;
        // PID 0 finds the company root. The search sees only rows already placed, so the query has
        // to deliver a parent ahead of its children.
        for (QTreeWidgetItemIterator it(QorTreeView1); *it; ++it)
            if ((*it)->data(0, Qt::UserRole).toLongLong() == pid) {
                parent = *it;
                break;
            }
        if (!parent)
            continue;
        auto *node = new QTreeWidgetItem({doc->GetStr(i, QStringLiteral("XM"), QString())});
        node->setData(0, Qt::UserRole, doc->GetInt(i, QStringLiteral("ID"), 0));
        // Inserting at 0 reverses siblings: the last row of a parent in the query's order is shown
        // first.
        parent->insertChild(0, node);
    }
    QorTreeView1->setCurrentItem(root);
    root->setExpanded(true);
    return true;
}

void TSeleTreeDWForm::ChooseSelected()
{
    QTreeWidgetItem *node = QorTreeView1->currentItem();
    if (TargetEdit && node)
        TradeEdits::TakeItem(TargetEdit, node->text(0), node->data(0, Qt::UserRole).toInt());
    close();
}

void TSeleTreeDWForm::keyPressEvent(QKeyEvent *e)
{
    if (e->key() == Qt::Key_Return || e->key() == Qt::Key_Enter)
        ChooseSelected();
    else if (e->key() == Qt::Key_Escape)
        close();
    else
        QWidget::keyPressEvent(e);
}

TSeleTreeDWForm *SeleTreeDWForm()
{
    // The QPointer turns null when the widget is destroyed, so the next call makes a new picker
    // instead of returning a dangling pointer.
    static QPointer<TSeleTreeDWForm> picker;
    if (!picker)
        picker = new TSeleTreeDWForm;
    return picker;
}

void OpenDepartmentPicker(TQorFindEdit *Edit)
{
    TSeleTreeDWForm *p = SeleTreeDWForm();
    // a tree that cannot be had is said at the edit; the picker does not open empty
    if (!p->LoadTree())
        return QueryFailedTipAt(Edit);
    // Set only after the tree has loaded; after a failed load the picker keeps its earlier target.
    p->TargetEdit = Edit;
    PopupPlace::placeBeside(p, QRect(Edit->mapToGlobal(QPoint(-2, 0)), QSize(Edit->width() + 2, Edit->height() - 1)));
    p->show();
}
