#pragma once
// The small borderless pickers of the SMS page: templates, partner phones, the scheduled time
// and the reminder cycle. The SMS page owns one of each and reuses it.
#include "strings2.h"

#include <QDialog>

class TWindowDrag;

class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QTreeWidgetItem;
class TCategoryTree;
class TQORDateTime;
class TQorExGrid;
class TQorTreeCheck;

// "选择常用短信".
class TSeleCYDXForm : public QDialog
{
    Q_OBJECT
public:
    explicit TSeleCYDXForm(QWidget *parent = nullptr);
    QWidget *HeaderPanel;
    QWidget *GridPanel;
    QLabel *TitleLabel;
    TQorExGrid *QorExGrid1;
    QPushButton *ButtonOk, *ButtonClose;
    QString Chosen;
    // Moves the borderless window from its panels.
    TWindowDrag *Drag;
    bool Execute();
    void GridSelectCell(int ACol, int ARow, bool &CanSelect);

protected:
    bool eventFilter(QObject *o, QEvent *e) override;
    void showEvent(QShowEvent *e) override;
};

// "选择往来单位电话".
class TSeleWldwDHForm : public QDialog
{
    Q_OBJECT
public:
    explicit TSeleWldwDHForm(QWidget *parent = nullptr);
    QLineEdit *QorLabeledEdit1;
    QPushButton *ButtonSearch, *ButtonDone, *ButtonClose;
    TQorTreeCheck *QorTreeView1;
    TCategoryTree *Categories;
    TQorExGrid *QorExGrid1;
    // Partner ID (name side) and phone (value side), in the order of choosing.
    TStrings2 Chosen;

    void LoadCategories();
    void LoadPartners(int Category);
    void FillPartners(const QString &SQL, bool Clear);
    void Search();
    // The check cell of Row was clicked (its XZ already toggled).
    void CheckClicked(int Row);
    int CategoryState() const;
    // A node's check box was set by the user: marks the grid and adds or removes its partners.
    void NodeCascaded(QTreeWidgetItem *Node);

protected:
    void showEvent(QShowEvent *e) override;
    bool eventFilter(QObject *o, QEvent *e) override;

private:
    bool m_cascading = false;
    bool m_optionsSet = false;
};

// "选择日期时间": writes "yyyy-MM-dd HH:mm:ss" into the target edit.
class TSeleDateTimeForm : public QWidget
{
    Q_OBJECT
public:
    explicit TSeleDateTimeForm(QWidget *parent = nullptr);
    TQORDateTime *QORDateTime1;
    QPushButton *ButtonOk, *ButtonCancel;
    QLineEdit *Target = nullptr;
    // Shows at P, kept inside the screen's work area.
    void ShowAt(const QPoint &P);
    void OkClick();
};

// "选择提醒周期".
class TSelectZQForm : public QWidget
{
    Q_OBJECT
public:
    explicit TSelectZQForm(QWidget *parent = nullptr);
    QPushButton *ButtonDone;
    QComboBox *MsgComboBox1, *MsgComboBox2, *MsgComboBox3;
    QLineEdit *Target = nullptr;
    void MsgComboBox1Change();
    void Execute(const QString &Text, QLineEdit *Target);
    void DoneClick();
};
