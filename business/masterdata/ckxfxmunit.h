#pragma once
// "持卡消费项目": the items stored-value cards are topped up with and spent on (ML_FCXM), with add,
// edit, delete, stop and enable.
#include "qorjcunit.h"

class QLabel;
class QLineEdit;
class QPushButton;
class QWidget;
class TMyXML;
class TQorExGrid;

class TCKXFXMForm : public TQORJCForm
{
    Q_OBJECT
public:
    explicit TCKXFXMForm(QWidget *parent = nullptr);

    int EditingItemId = 0;
    bool EditorOpen = false;
    bool SearchShown = false;

    QLabel *Label1;
    QPushButton *bsSkinSpeedButton4; // 新增项目
    QPushButton *bsSkinSpeedButton6; // 显示/隐藏停用项目
    QPushButton *bsSkinSpeedButtonSave;
    QPushButton *bsSkinSpeedButton8; // 取消
    QLineEdit *ThinkEditFind;
    QWidget *EditPanel;
    QLineEdit *QorLabeledWLDW;  // MC
    QLineEdit *QorLabeledEdit4; // DW
    QLineEdit *QorLabeledEdit9; // DJ
    TQorExGrid *QorExGrid1;

    void LoadItems(bool Clear);
    void OpenEditor(int Id);
    void CloseEditor();
    void SaveItem();
    bool ShowingStopped() const;
    void bsSkinSpeedButton6Click();
    void ThinkEditFindEnterClick();
    // Columns 4-6 act as buttons.
    void ItemCellClick(int ACol, int ARow, bool &CanSelect);

protected:
    void ShowStep() override;
    void mouseDoubleClickEvent(QMouseEvent *e) override;

private:
    void fieldChanged(QLineEdit *edit);
    void fillRows(const TMyXML &doc, bool clear);
};
