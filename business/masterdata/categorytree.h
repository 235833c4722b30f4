#pragma once
// The category tree of the goods and partner tables shared by the four master forms: loading,
// selection and, on the goods and partner forms, the category maintenance menu.
#include <QMetaType>
#include <QObject>
#include <functional>

class QMenu;
class QTreeWidget;
class QTreeWidgetItem;
class QWidget;

struct TCategoryNodeData {
    qint32 ParentId = -1;
    qint32 Id = 0;
    quint8 Stopped = 0;
};
Q_DECLARE_METATYPE(TCategoryNodeData)

class TCategoryTree : public QObject
{
    Q_OBJECT
public:
    enum Kind { Goods, Partners, Members, Prices };
    TCategoryTree(QTreeWidget *tree, Kind kind, QWidget *form);

    QTreeWidget *Tree;
    Kind TreeKind;
    QWidget *Form; // the owner of the rights
    QString Table, NameColumn, RootCaption;
    bool Maintenance = false;
    // Whether stopped categories show (the form's toggle); the members and prices never show them.
    std::function<bool()> ShowStopped;
    // Lists the selected category's items.
    std::function<void()> ListSelected;
    // The goods form's menu "新增" opens the goods editor instead of adding a category.
    std::function<void()> AddItem;

    int Selected() const;
    QString SelectedText() const;
    static TCategoryNodeData NodeData(const QTreeWidgetItem *node);
    // Rebuilds from the server and selects SelectId (0 the root); a failed query keeps the tree.
    void Load(int SelectId);

    void AddCategory();
    void RenameCategory();
    void MoveCategory();
    void DeleteCategory();
    void StopCategory(bool Stop);
    // The menu as the tree's pop-up shows it; its items enabled by the selected node.
    void FillMenu(QMenu &Menu);

private:
    QTreeWidgetItem *addNode(QTreeWidgetItem *parent, const QString &text, const TCategoryNodeData &d);
    bool allowed(const QString &subRight, const QString &what) const;
};
