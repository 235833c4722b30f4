// "选择商品类别": the goods categories as a tree, for a goods line typed by hand in the assembly.
#include "stockdocform.h"

#include "httpcomm.h"
#include "myxml.h"
#include "stockdocsql.h"

#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QTreeWidget>
#include <QVBoxLayout>

namespace {
// The picker sits in a QPointer, which turns null by itself when the widget is deleted, so
// Instance can tell a live picker from one that is gone.
QPointer<TSeleSPLBForm> &categoryPicker()
{
    static QPointer<TSeleSPLBForm> picker;
    return picker;
}
} // namespace

TSeleSPLBForm &TSeleSPLBForm::Instance()
{
    if (!categoryPicker())
        categoryPicker() = new TSeleSPLBForm;
    return *categoryPicker();
}

// Deleting a null pointer does nothing, so a call before the first Instance, or a second call in a
// row, has no effect. A later Instance builds a new picker with no handler set.
void TSeleSPLBForm::Destroy()
{
    delete categoryPicker();
}

// A popup: a click elsewhere closes it without a pick.
TSeleSPLBForm::TSeleSPLBForm() : QWidget(nullptr, Qt::Popup | Qt::FramelessWindowHint)
{
    setObjectName(QStringLiteral("SeleSPLBForm"));
    setWindowTitle(QStringLiteral("选择商品类别"));
    resize(250, 300);
    auto *v = new QVBoxLayout(this);
    v->setContentsMargins(0, 0, 0, 0);
    auto *top = new QHBoxLayout;
    Label2 = new QLabel(this);
    Label2->setObjectName(QStringLiteral("Label2"));
    TransPanelClose = new QPushButton(QStringLiteral("×"), this);
    TransPanelClose->setObjectName(QStringLiteral("TransPanelClose"));
    TransPanelClose->setFlat(true);
    top->addWidget(Label2, 1);
    top->addWidget(TransPanelClose);
    v->addLayout(top);
    QorTreeView1 = new QTreeWidget(this);
    QorTreeView1->setObjectName(QStringLiteral("QorTreeView1"));
    QorTreeView1->setHeaderHidden(true);
    QorTreeView1->setEditTriggers(QAbstractItemView::NoEditTriggers);
    v->addWidget(QorTreeView1, 1);
    connect(TransPanelClose, &QPushButton::clicked, this, &QWidget::close);
    connect(QorTreeView1, &QTreeWidget::itemDoubleClicked, this, [this] { PickSelected(); });
}

// Returns the number of top-level categories, or 0 when the query fails, in which case the tree
// shown before stays as it was.
int TSeleSPLBForm::LoadCategories()
{
    auto doc = QueryToXml(StockDocSql::Categories());
    if (!doc || doc->Error)
        return 0;
    QorTreeView1->clear();
    auto *root = new QTreeWidgetItem(QorTreeView1, {QStringLiteral("全部类别")});
    root->setData(0, Qt::UserRole, 0);
    root->setData(0, Qt::UserRole + 1, -1);
    for (int i = 0; i < doc->RecordCount(); ++i) {
        const qint64 pid = doc->GetInt(i, QStringLiteral("PID"), 0);
        // the first node in tree order with that id; a category whose parent is not there yet is left out
        QTreeWidgetItem *parent = nullptr;
        // The root carries id 0, so a row with PID 0 lands directly under it. Parents must come
        // before their children in the result: if ID 7 with PID 3 arrives ahead of ID 3, it is
        // dropped, and rows with PID 7 then find no parent either.
        for (QTreeWidgetItemIterator it(QorTreeView1); *it; ++it)
            if ((*it)->data(0, Qt::UserRole).toLongLong() == pid) {
                parent = *it;
                break;
            }
        if (!parent)
            continue;
        auto *node = new QTreeWidgetItem({doc->GetStr(i, QStringLiteral("MC"), QString())});
        node->setData(0, Qt::UserRole, doc->GetInt(i, QStringLiteral("ID"), 0));
        node->setData(0, Qt::UserRole + 1, pid);
        // Each row goes in front of its siblings, so they show in reverse of the query's order:
        // rows A, B, C under one parent read C, B, A.
        parent->insertChild(0, node);
    }
    QorTreeView1->setCurrentItem(root);
    root->setExpanded(true);
    return root->childCount();
}

void TSeleSPLBForm::SetPrompt(const QString &Text)
{
    Label2->setText(QStringLiteral("请选择【%1】的类别").arg(Text));
    const int w = Label2->fontMetrics().horizontalAdvance(Label2->text());
    // Text up to 180 pixels keeps the width of 250; wider text gets 70 pixels more, as the label
    // shares its row with the close button. A prompt of 200 pixels gives 270.
    resize(w <= 180 ? 250 : w + 70, height());
}

void TSeleSPLBForm::PickSelected()
{
    if (!OnCategoryPicked)
        return;
    QTreeWidgetItem *node = QorTreeView1->currentItem();
    const int id = node ? node->data(0, Qt::UserRole).toInt() : 0;
    // Id and handler are copied before closing, so the handler runs with the popup gone and may
    // set OnCategoryPicked anew. With no node selected the id is 0, the same as for the root.
    const auto picked = OnCategoryPicked;
    close();
    picked(id);
}

bool TSeleSPLBForm::event(QEvent *e)
{
    if (e->type() == QEvent::WindowDeactivate && isVisible())
        close();
    return QWidget::event(e);
}

void TSeleSPLBForm::keyPressEvent(QKeyEvent *e)
{
    if (e->key() == Qt::Key_Return || e->key() == Qt::Key_Enter)
        PickSelected();
    else if (e->key() == Qt::Key_Escape)
        close();
    else
        QWidget::keyPressEvent(e);
}
