#pragma once
// A list of named records (branches, card items) with an edit row above it: add, edit, delete,
// stop and enable. Each form names its table, texts and columns; the list handling is shared.
#include "qorjcunit.h"

#include <QStringList>

#include <vector>

class QLabel;
class QLineEdit;
class QPushButton;
class QWidget;
class TMyXML;
class TQorExGrid;

struct ListEditSetup {
    QString Name;     // object name
    QString Title;    // window title and heading
    QString Noun;     // "分店", "项目": buttons and questions
    QString FindHint; // the search box's hint
    QString Table;
    int Right = 0;
    QStringList EditCaptions;  // three edits
    QList<int> EditMaxLengths; // 0: no limit
    QStringList EditColumns;   // grid columns behind the three edits
    QStringList GridColumns, GridTitles;
    std::vector<int> GridWidths;
    QString Tip = QStringLiteral("消息");
    QString ErrorCaption = QStringLiteral("错误");
    QString DeleteGuardSql;  // %1 = id; a count above zero forbids the delete
    QString DeleteGuardText; // shown when forbidden
};

class TListEditForm : public TQORJCForm
{
    Q_OBJECT
public:
    TListEditForm(const ListEditSetup &setup, QWidget *parent);

    QLabel *Label1;
    QPushButton *bsSkinSpeedButton4; // 新增
    QPushButton *bsSkinSpeedButton6; // 显示/隐藏停用
    QPushButton *bsSkinSpeedButtonSave;
    QPushButton *bsSkinSpeedButton8; // 取消
    QLineEdit *ThinkEditFind;
    QWidget *EditPanel;
    QLineEdit *QorLabeledWLDW; // name
    QLineEdit *QorLabeledEdit4;
    QLineEdit *QorLabeledEdit9;
    TQorExGrid *QorExGrid1;

    int EditingId = 0; // 0: a new record
    bool EditPanelOpen = false;

    bool ShowingStopped() const;
    void bsSkinSpeedButton6Click();

protected:
    const ListEditSetup m_setup;

    virtual void reload(bool clear) = 0;
    virtual void save() = 0;
    virtual void search() = 0;
    // The form's own cells of row r from record i.
    virtual void fillOwnCells(const TMyXML &doc, int i, int r) = 0;

    void fillRows(const TMyXML &doc, bool clear);
    void openEditor(int id);
    void closeEditor();
    // Columns SC, Stop and GD act as buttons.
    void cellClick(int col, int row, bool &canSelect);
    QList<QLineEdit *> edits() const { return {QorLabeledWLDW, QorLabeledEdit4, QorLabeledEdit9}; }
    void showStep(bool focusFind);
    void mouseDoubleClickEvent(QMouseEvent *e) override;

private:
    void fieldChanged(QLineEdit *edit);
};
