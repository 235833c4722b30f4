/*
 * Runs a dialog on a copy of a tree and returns the node picked as the destination of a move.
 * ChooseTarget clones the top-level items with their subtrees and remembers the moved node by its
 * index. SeleTreeTargetValid is the single rule for what may be picked: it switches the OK button
 * at each selection change and is asked again once the dialog is accepted.
 */
#include "seletreeunit.h"

#include "dialogexec.h"
#include "pubfunutil.h"

#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QPushButton>
#include <QTreeWidget>
#include <QVBoxLayout>

bool SeleTreeTargetValid(const QTreeWidgetItem *target, const QTreeWidgetItem *moving, int mode)
{
    if (!target || !moving)
        return false;
    if (target == moving)
        return false;
    // With A over B over C and A being moved, target C is refused because the walk up from C
    // passes B and reaches A. Other modes skip these tests and refuse only the moved node itself.
    if (mode == 1) {
        if (target == moving->parent())
            return false;
        for (const QTreeWidgetItem *p = target->parent(); p; p = p->parent())
            if (p == moving)
                return false;
    }
    return true;
}

TSeleTreeForm::TSeleTreeForm(QWidget *parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("SeleTreeForm"));
    setWindowTitle(QStringLiteral("选择"));
    Label1 = new QLabel(QStringLiteral("选择"), this);
    TreeView1 = new QTreeWidget(this);
    TreeView1->setHeaderHidden(true);
    ButtonOK = new QPushButton(QStringLiteral("确定"), this);
    ButtonCancel = new QPushButton(QStringLiteral("取消"), this);
    auto *buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(ButtonOK);
    buttons->addWidget(ButtonCancel);
    auto *lay = new QVBoxLayout(this);
    lay->addWidget(Label1);
    lay->addWidget(TreeView1);
    lay->addLayout(buttons);
    connect(TreeView1, &QTreeWidget::currentItemChanged, this, &TSeleTreeForm::selectionChanged);
    connect(ButtonOK, &QPushButton::clicked, this, [this] {
        if (ButtonOK->isEnabled())
            accept();
    });
    connect(ButtonCancel, &QPushButton::clicked, this, &TSeleTreeForm::reject);
}

QTreeWidgetItem *TSeleTreeForm::MovingNode() const
{
    // Looks the index up in the form's copy, not in the caller's tree. The validity test compares
    // pointers, so both nodes must come from the same tree.
    return NodeAtAbsoluteIndex(TreeView1, m_nodeIndex);
}

QTreeWidgetItem *TSeleTreeForm::ChooseTarget(QTreeWidget *tree, int nodeIndex, int mode, const QString &caption)
{
    TreeView1->clear();
    if (tree)
        for (int i = 0; i < tree->topLevelItemCount(); ++i)
            TreeView1->addTopLevelItem(tree->topLevelItem(i)->clone());
    TreeView1->expandAll();
    m_nodeIndex = nodeIndex;
    m_mode = mode;
    Label1->setText(caption);
    TreeView1->setCurrentItem(nullptr);
    // Called by hand because clearing a selection that is already empty sends no signal, and
    // signals sent during the refill were judged by the previous index and mode.
    selectionChanged();
    if (Dialogs::execDialog(this) != QDialog::Accepted)
        return nullptr;
    QTreeWidgetItem *chosen = TreeView1->currentItem();
    return SeleTreeTargetValid(chosen, MovingNode(), m_mode) ? chosen : nullptr;
}

void TSeleTreeForm::selectionChanged()
{
    ButtonOK->setEnabled(SeleTreeTargetValid(TreeView1->currentItem(), MovingNode(), m_mode));
}

void TSeleTreeForm::keyPressEvent(QKeyEvent *e)
{
    // Return is consumed even while OK is disabled; passed on, it would let QDialog press its
    // default button.
    if (e->key() == Qt::Key_Return || e->key() == Qt::Key_Enter) {
        if (ButtonOK->isEnabled())
            accept();
        return;
    }
    QDialog::keyPressEvent(e); // Esc closes
}
