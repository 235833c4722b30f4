// The state nodes of the check tree: states 1/2/3 and their cascade.
#include "pubfunutil.h"
#include "qorctrls.h"

namespace {
// State 2 becomes Checked and 3 becomes PartiallyChecked; every other number, 0 as well as 1,
// becomes Unchecked.
Qt::CheckState qtState(int State)
{
    return State == 2 ? Qt::Checked : State == 3 ? Qt::PartiallyChecked : Qt::Unchecked;
}

// Recognises a state node by its flags alone: user-checkable without auto-tristate, the pair
// AddStateNode sets. Null gives false.
bool isStateNode(const QTreeWidgetItem *Item)
{
    return Item && (Item->flags() & Qt::ItemIsUserCheckable) && !(Item->flags() & Qt::ItemIsAutoTristate);
}
} // namespace

QTreeWidgetItem *TQorTreeCheck::AddStateNode(QTreeWidgetItem *Parent, const QString &Text, int Id)
{
    auto *item = new QTreeWidgetItem;
    item->setText(0, Text);
    // With auto-tristate on, Qt would work out a parent's state by itself; here cascade does that.
    item->setFlags((item->flags() | Qt::ItemIsUserCheckable) & ~Qt::ItemIsAutoTristate);
    SetNodeSel(item, Id);
    // The previous value is put back afterwards, not plain false, so a call from inside a running
    // cascade leaves the flag raised.
    const bool was = m_cascading;
    m_cascading = true;
    item->setCheckState(0, Qt::Unchecked);
    if (Parent)
        Parent->insertChild(0, item);
    else
        insertTopLevelItem(0, item);
    m_cascading = was;
    // The handler is connected once, with the first state node; a second connection would cascade
    // every toggle twice.
    if (!m_stateWired) {
        m_stateWired = true;
        connect(this, &QTreeWidget::itemChanged, this, [this](QTreeWidgetItem *changed, int column) {
            // a user's toggle: the only change that arrives while no cascade runs
            if (m_cascading || column != 0 || !isStateNode(changed))
                return;
            cascade(changed);
            if (OnCascadeComplete)
                OnCascadeComplete(changed);
        });
    }
    return item;
}

int TQorTreeCheck::NodeState(const QTreeWidgetItem *Item)
{
    if (!Item)
        return 1;
    switch (Item->checkState(0)) {
    case Qt::Checked:
        return 2;
    case Qt::PartiallyChecked:
        return 3;
    default:
        return 1;
    }
}

// The write is made under the flag, so the itemChanged handler ignores it and the explicit cascade
// runs once. OnCascadeComplete is not called on this path, as it belongs to user toggles.
void TQorTreeCheck::SetNodeState(QTreeWidgetItem *Item, int State)
{
    if (!Item)
        return;
    const bool was = m_cascading;
    m_cascading = true;
    Item->setCheckState(0, qtState(State));
    m_cascading = was;
    cascade(Item);
}

void TQorTreeCheck::cascade(QTreeWidgetItem *Item)
{
    const bool was = m_cascading;
    m_cascading = true;
    const Qt::CheckState s = Item->checkState(0);
    // A partial state has no single value to hand down, so the children keep theirs and only the
    // ancestors are recalculated.
    if (s != Qt::PartiallyChecked) {
        std::function<void(QTreeWidgetItem *)> down = [&](QTreeWidgetItem *n) {
            for (int i = 0; i < n->childCount(); ++i) {
                n->child(i)->setCheckState(0, s);
                down(n->child(i));
            }
        };
        down(Item);
    }
    // Goes from the nearest parent upwards because each level reads the one below. Children
    // Checked, Checked, Unchecked clear both flags and make the parent partial; that partial child
    // then makes the grandparent partial too.
    for (QTreeWidgetItem *p = Item->parent(); p; p = p->parent()) {
        bool all = true, none = true;
        for (int i = 0; i < p->childCount(); ++i) {
            const Qt::CheckState c = p->child(i)->checkState(0);
            all = all && c == Qt::Checked;
            none = none && c == Qt::Unchecked;
        }
        p->setCheckState(0, all ? Qt::Checked : none ? Qt::Unchecked : Qt::PartiallyChecked);
    }
    m_cascading = was;
}
