#pragma once
// "分店管理": the shop's branches (ML_CK) with add, edit, delete, stop and enable.
#include "qorjcunit.h"

class QLabel;
class QLineEdit;
class QPushButton;
class QWidget;
class TQorExGrid;

class TFDGLForm : public TQORJCForm
{
    Q_OBJECT
public:
    explicit TFDGLForm(QWidget *parent = nullptr);

    int EditingBranchId = 0;
    bool EditPanelOpen = false;

    QLabel *Label1;
    QPushButton *bsSkinSpeedButton4; // 新增分店
    QPushButton *bsSkinSpeedButton6; // 显示/隐藏停用分店
    QPushButton *bsSkinSpeedButtonSave;
    QPushButton *bsSkinSpeedButton8; // 取消
    QLineEdit *ThinkEditFind;
    QWidget *EditPanel;
    QLineEdit *QorLabeledWLDW;  // MC
    QLineEdit *QorLabeledEdit4; // Phone
    QLineEdit *QorLabeledEdit9; // Adress
    TQorExGrid *QorExGrid1;

    void LoadBranches(bool Reset);
    void OpenBranch(int Id);
    void CloseEditPanel();
    bool ShowingStopped() const;

    void bsSkinSpeedButton6Click();
    void bsSkinSpeedButtonSaveClick();
    void ThinkEditFindEnterClick();
    // Columns 4-6 act as buttons.
    void QorExGrid1SelectCell(int ACol, int ARow, bool &CanSelect);

protected:
    void ShowStep() override;
    void mouseDoubleClickEvent(QMouseEvent *e) override;

private:
    void fieldChanged(QLineEdit *edit);
    void fillRows(const class TMyXML &doc, bool reset);
};
