#pragma once
// "职员管理": departments and employees (RY_ZiYuan), rights levels, branch and detail rights,
// messenger-account bindings, departures and transfers.
#include "qorjcunit.h"
#include "strings2.h"

#include <QMap>

class QLabel;
class QLineEdit;
class QComboBox;
class QPushButton;
class QTreeWidget;
class QTreeWidgetItem;
class QWidget;
class TMyXML;
class TQorExGrid;
class TMXQXForm;
class TBangDingForm;

class TZYGLForm : public TQORJCForm
{
    Q_OBJECT
public:
    explicit TZYGLForm(QWidget *parent = nullptr);

    QMap<int, int> BindingMap; // staff id -> bound messenger account
    int EditingEmployeeId = 0;
    int EditingDepartmentId = 0;
    bool SearchMode = false;
    bool EditPanelOpen = false;
    QString PaperSetting;

    QLabel *Label1;                  // title; the published-version gesture is pressed on it
    QPushButton *bsSkinSpeedButton2; // 打印(&P)
    QPushButton *bsSkinSpeedButton3; // 预览(&V)
    QPushButton *bsSkinSpeedButton5; // 导出
    QPushButton *bsSkinSpeedButton4; // 新增职员
    QPushButton *bsSkinSpeedButton6; // 显示/隐藏离职员工
    QPushButton *bsSkinSpeedButtonSave;
    QPushButton *bsSkinSpeedButton8; // 取消
    QPushButton *bsSkinSpeedButton1; // 新增部门
    QLineEdit *ThinkEditFind;
    QWidget *EditPanel;
    // The edit fields by column name (XM, XB, CSDate, WHCD, ZY, Phone, ZJPhone, SFIP, BYXX, HOME,
    // EMAIL, QQ, ZW, INQY, OUTQY); the combos are XB and WHCD.
    QMap<QString, QWidget *> Fields;
    QLineEdit *QorLabeledEdit14; // 农历
    QTreeWidget *QorTreeView1;
    TQorExGrid *QorExGrid1;
    TMXQXForm *MXQXForm;
    TBangDingForm *BangDingForm;

    static QString RightsLevelName(int Level);
    bool ShowingDeparted() const;
    int SelectedDepartment() const;

    void LoadBindings();
    void LoadDepartments(int SelectId);
    void LoadEmployees(int DepartmentId, TQorExGrid *Grid, bool Reset);
    void OpenEmployee(int Id);
    void CloseEditPanel();
    void OpenDetailRights();
    void OpenBindDialog();
    void SetFieldText(const QString &Column, const QString &Text); // as typed by the user

    // The staff list on the list printer, previewed or printed.
    void PrintList(bool Preview);
    // The paper dialog; OK stores the paper and shows the preview again.
    bool ChangePaper(QObject *Sender);
    void bsSkinSpeedButton5Click();
    // Shift, Ctrl, Alt and both buttons on the title: publishes a new client version.
    void Label1MouseDown(Qt::MouseButtons Buttons, Qt::KeyboardModifiers Modifiers);
    void bsSkinSpeedButton6Click();
    void bsSkinSpeedButtonSaveClick();
    void ThinkEditFindEnterClick();
    void QorExGrid1SelectCell(int ACol, int ARow, bool &CanSelect);
    // Department menu.
    void AddDepartment();
    void EditDepartment();
    void MoveDepartment();
    void DeleteDepartment();
    void StopDepartment(bool Stop);

protected:
    void ShowStep() override;
    void mouseDoubleClickEvent(QMouseEvent *e) override;
    bool eventFilter(QObject *Watched, QEvent *Event) override;

private:
    QString fieldText(const QString &Column) const;
    void fillEmployees(const TMyXML &doc, bool search, TQorExGrid *grid, bool reset);
    void markChanged(const QString &Column);
};
