#pragma once
// Picks the target node when a category is moved in a tree.
#include <QDialog>

class QLabel;
class QPushButton;
class QTreeWidget;
class QTreeWidgetItem;

// Mode 0: any node but the moved one. Mode 1: neither the moved node, its current parent nor
// any node below it.
bool SeleTreeTargetValid(const QTreeWidgetItem *target, const QTreeWidgetItem *moving, int mode);

class TSeleTreeForm : public QDialog
{
    Q_OBJECT
public:
    explicit TSeleTreeForm(QWidget *parent = nullptr);

    QLabel *Label1;
    QTreeWidget *TreeView1;
    QPushButton *ButtonOK;
    QPushButton *ButtonCancel;

    // The chosen node of the form's copy of tree (valid until the next call), or nullptr.
    QTreeWidgetItem *ChooseTarget(QTreeWidget *tree, int nodeIndex, int mode, const QString &caption);
    QTreeWidgetItem *MovingNode() const;

protected:
    void keyPressEvent(QKeyEvent *e) override;

private:
    void selectionChanged();
    int m_nodeIndex = -1;
    int m_mode = 0;
};
