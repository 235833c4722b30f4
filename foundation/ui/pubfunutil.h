#pragma once
// The small shared routines of PubFunUnit that need widgets: validation tips, rich-text margins
// and tree look-ups, with the widget-free rest of the unit (pubfunbase.h).
#include "pubfunbase.h"

#include <QPoint>
#include <functional>

class QWidget;
class QTextEdit;
class QTreeWidget;
class QTreeWidgetItem;

// Balloon tips (information icon) through the application's one tooltip.
void ShowControlTip(QWidget *control, const QString &text, const QString &title);
void ShowControlTip2(QWidget *control, const QString &text, const QString &title);
void ShowEditTip(QWidget *edit, const QString &text, const QString &title);
void ShowCursorTip(const QString &text, const QString &title);
void ShowPointTip(const QPoint &point, const QString &text, const QString &title);
// The word for a query that found no server or no answer: a tip at the control that asked for it.
void QueryFailedTipAt(QWidget *At);
// The same pointing at a screen point (a grid's cell).
void QueryFailedTipAtPoint(const QPoint &Global);
void CreateAppToolTip(QWidget *mainForm);
// Tests watch the tips here (text, title); an empty function restores the plain behaviour.
void SetTipObserver(std::function<void(const QString &text, const QString &title)> observer);

void SetRichTextMargins(QTextEdit *richText);

// The form a control sits on: its window, or the docked business form around it.
QWidget *ParentForm(QWidget *control);

// Tree look-ups: a node keeps its record ID in column 0 under TreeNodeIdRole.
constexpr int TreeNodeIdRole = Qt::UserRole;
int NodeSel(const QTreeWidgetItem *item);
void SetNodeSel(QTreeWidgetItem *item, int id);
// Absolute index: the node's position when every node of the tree is counted depth first.
QTreeWidgetItem *NodeAtAbsoluteIndex(QTreeWidget *tree, int index);
int AbsoluteIndexOf(const QTreeWidgetItem *item);
int FindNodeBySel(QTreeWidget *tree, int id);
int FindCheckNodeBySel(QTreeWidget *treeCheck, int id);
int NeighbourSel(QTreeWidget *tree);
