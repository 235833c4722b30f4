#pragma once
// "选择单位部门": the departments as a tree under the company, chosen into a find edit.
#include <QWidget>

class QTreeWidget;
class TQorFindEdit;

class TSeleTreeDWForm : public QWidget
{
    Q_OBJECT
public:
    explicit TSeleTreeDWForm(QWidget *parent = nullptr);

    QTreeWidget *QorTreeView1;
    TQorFindEdit *TargetEdit = nullptr;

    // The tree afresh from the shop; false (the tree as it was) when the query fails.
    bool LoadTree();
    // The selected department (the root: the company, id 0) into TargetEdit, then closed. Without a
    // selected node only the window closes.
    void ChooseSelected();

protected:
    void keyPressEvent(QKeyEvent *e) override;
};

// The one picker of the program.
TSeleTreeDWForm *SeleTreeDWForm();
// The picker under Edit, choosing into it.
void OpenDepartmentPicker(TQorFindEdit *Edit);
