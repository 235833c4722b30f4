/*
 * Collects helpers for tips, rich text margins, tree items and the search for a control's form.
 * The tip functions all end in showTip, which hands the words to an observer if one is set and
 * otherwise shows them in one shared balloon. That balloon is made on first need or by
 * CreateAppToolTip. The tree look-ups share one depth-first walk, so the indexes they take and
 * return agree.
 */
#include "pubfunutil.h"

#include "dialogs.h"
#include "tooltiputil.h"

#include <QApplication>
#include <QCursor>
#include <QPointer>
#include <QTextEdit>
#include <QTextFrame>
#include <QTreeWidget>

// ---- tips --------------------------------------------------------------------------------

namespace {
std::function<void(const QString &, const QString &)> &tipObserver()
{
    static std::function<void(const QString &, const QString &)> f;
    return f;
}

QPointer<TToolTip> &appToolTip()
{
    // The window that owns the balloon deletes it; the QPointer then turns null and toolTip makes
    // a new one.
    static QPointer<TToolTip> t;
    return t;
}

// A field-validation tip must be read before it goes: it stays until the user's next key or click.
void keepUntilInput(TToolTip *t)
{
    t->Alignment = taCenter;
    t->Interval = 0;
    t->HideOnInput = true;
}

// The shared balloon. Before the main window made one, the anchor's window owns it.
TToolTip *toolTip(QWidget *anchor)
{
    if (!appToolTip()) {
        // Without an anchor the active window becomes the owner; when there is none either, no
        // balloon is shown.
        QWidget *owner = anchor ? anchor->window() : QApplication::activeWindow();
        if (!owner)
            return nullptr;
        appToolTip() = new TToolTip(owner);
        keepUntilInput(appToolTip());
    }
    return appToolTip();
}

// The one place a balloon is shown.
void showTip(QWidget *control, const QPoint &global, const QString &text, const QString &title)
{
    // Runs before the observer is asked, so it also counts tips that never reach a balloon.
    Dialogs::noteWordShown();
    if (tipObserver()) {
        tipObserver()(text, title);
        return;
    }
    TToolTip *t = toolTip(control);
    if (!t)
        return;
    // The point matters only without a control, so callers can pass the cursor position in either
    // case.
    if (control)
        t->PopupAtControl(control, ttInformationIcon, title, text);
    else
        t->PopupAtPoint(global, ttInformationIcon, title, text);
}
} // namespace

void SetTipObserver(std::function<void(const QString &, const QString &)> observer)
{
    // An empty function removes the observer and brings the balloon back.
    tipObserver() = std::move(observer);
}

void ShowControlTip(QWidget *control, const QString &text, const QString &title)
{
    showTip(control, QCursor::pos(), text, title);
}

void ShowControlTip2(QWidget *control, const QString &text, const QString &title)
{
    ShowControlTip(control, text, title);
}

void ShowEditTip(QWidget *edit, const QString &text, const QString &title)
{
    showTip(edit, QCursor::pos(), text, title);
}

void ShowCursorTip(const QString &text, const QString &title)
{
    showTip(nullptr, QCursor::pos(), text, title);
}

void ShowPointTip(const QPoint &point, const QString &text, const QString &title)
{
    showTip(nullptr, point, text, title);
}

namespace {
const QString kQueryFailed = QStringLiteral("查询失败，请稍后再试");
}

void QueryFailedTipAt(QWidget *At)
{
    ShowControlTip(At, kQueryFailed, QStringLiteral("消息"));
}

void QueryFailedTipAtPoint(const QPoint &Global)
{
    ShowPointTip(Global, kQueryFailed, QStringLiteral("消息"));
}

void CreateAppToolTip(QWidget *mainForm)
{
    // If an earlier tip already made the balloon, it keeps its owner and this call changes
    // nothing.
    if (!mainForm || appToolTip())
        return;
    appToolTip() = new TToolTip(mainForm);
    keepUntilInput(appToolTip());
}

void SetRichTextMargins(QTextEdit *richText)
{
    if (!richText)
        return;
    // frameFormat returns a copy, so the changed margins take effect only once it is set back.
    QTextFrameFormat fmt = richText->document()->rootFrame()->frameFormat();
    fmt.setLeftMargin(15);
    fmt.setTopMargin(5);
    fmt.setRightMargin(0);
    fmt.setBottomMargin(0);
    richText->document()->rootFrame()->setFrameFormat(fmt);
}

// ---- tree look-ups -----------------------------------------------------------------------

int NodeSel(const QTreeWidgetItem *item)
{
    // An item without a stored id also answers 0, so a search for 0 stops at the first such item.
    return item ? item->data(0, TreeNodeIdRole).toInt() : 0;
}

void SetNodeSel(QTreeWidgetItem *item, int id)
{
    if (item)
        item->setData(0, TreeNodeIdRole, id);
}

namespace {
// Visits every node depth first; stops when f answers true. Returns the index it stopped at.
int walk(QTreeWidget *tree, const std::function<bool(QTreeWidgetItem *)> &f)
{
    if (!tree)
        return -1;
    int index = 0;
    std::function<bool(QTreeWidgetItem *)> visit = [&](QTreeWidgetItem *parent) {
        for (int i = 0; i < parent->childCount(); ++i) {
            QTreeWidgetItem *c = parent->child(i);
            if (f(c))
                return true;
            // Counting happens after the test and before the children: A with children A1 and A2,
            // followed by B, gives 0, 1, 2 and 3. On a match the index still names that node.
            ++index;
            if (visit(c))
                return true;
        }
        return false;
    };
    return visit(tree->invisibleRootItem()) ? index : -1;
}
} // namespace

QTreeWidgetItem *NodeAtAbsoluteIndex(QTreeWidget *tree, int index)
{
    QTreeWidgetItem *found = nullptr;
    int i = 0;
    walk(tree, [&](QTreeWidgetItem *it) {
        // A negative index or one past the last node matches nothing, and the result stays null.
        if (i++ == index) {
            found = it;
            return true;
        }
        return false;
    });
    return found;
}

int AbsoluteIndexOf(const QTreeWidgetItem *item)
{
    if (!item || !item->treeWidget())
        return -1;
    return walk(item->treeWidget(), [item](QTreeWidgetItem *it) { return it == item; });
}

int FindNodeBySel(QTreeWidget *tree, int id)
{
    return walk(tree, [id](QTreeWidgetItem *it) { return NodeSel(it) == id; });
}

int FindCheckNodeBySel(QTreeWidget *treeCheck, int id)
{
    return FindNodeBySel(treeCheck, id);
}

int NeighbourSel(QTreeWidget *tree)
{
    QTreeWidgetItem *s = tree ? tree->currentItem() : nullptr;
    // A top-level item has no parent item, so the answer for it is 0.
    QTreeWidgetItem *p = s ? s->parent() : nullptr;
    if (!p)
        return 0;
    if (p->childCount() < 2)
        return NodeSel(p);
    // Takes the first sibling with another id: among 5, 6 and 7 the answer is 6 for current 5, and
    // 5 for current 7. An only child gave its parent's id above.
    for (int i = 0; i < p->childCount(); ++i)
        if (NodeSel(p->child(i)) != NodeSel(s))
            return NodeSel(p->child(i));
    return 0;
}

QWidget *ParentForm(QWidget *control)
{
    // Docked business forms are not windows, so stop at the first form as well.
    for (QWidget *w = control; w; w = w->parentWidget())
        if (w->inherits("TQORJCForm") || w->isWindow())
            return w;
    // Reached for a null control only, because a widget without a parent is itself a window.
    return nullptr;
}
