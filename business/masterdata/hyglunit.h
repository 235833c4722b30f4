#pragma once
// "会员管理": members listed by partner category with their points (page 0), the member levels
// and the points rate (page 1), and one member's data with a points adjustment (page 2).
#include "qorjcunit.h"

#include <QMap>

class QLabel;
class QLineEdit;
class QMenu;
class QPushButton;
class QTabWidget;
class QToolButton;
class QTreeWidget;
class TCategoryTree;
class TQorExGrid;
class TQorFindEdit;
class TSeleIconForm;

class THYGLForm : public TQORJCForm
{
    Q_OBJECT
public:
    explicit THYGLForm(QWidget *parent = nullptr);

    bool ReloadOnReturn = false;
    QString PaperSetting;
    int BirthdayValue = 0; // yyyymmdd of the solar birthday on page 2
    bool MemberReadable = true;

    QTabWidget *RzPageControl1;
    // page 0
    QTreeWidget *QorTreeView1;
    TCategoryTree *Categories;
    TQorExGrid *QorExGrid1;
    QLineEdit *ThinkEditFind;
    QPushButton *bsSkinSpeedButton1; // 会员等级
    QPushButton *bsSkinSpeedButton4; // 新增会员
    QPushButton *bsSkinSpeedButton6; // 显示停用 / 隐藏停用
    QPushButton *bsSkinSpeedButton7; // 积分清零
    QPushButton *bsSkinSpeedButton5; // 导出
    QPushButton *bsSkinSpeedButton3; // 预览(&V)
    QPushButton *bsSkinSpeedButton2; // 打印(&P)
    QMenu *PopupMenu2;
    // page 1
    TQorExGrid *QorExGrid2;
    QLineEdit *QorLabeledEditJFXS;
    bool RateChanged = false;
    QPushButton *bsSkinSpeedButtonSaveDJ;
    QPushButton *bsSkinSpeedButtonCancelDJ;
    TSeleIconForm *SeleIconForm;
    // page 2: edits by column (DWMC is the find edit; HYKH, XM, HYXB, Phone, ZJPhone, CSRQGL,
    // CSRQNL, Bank, ZJHM, Email, QQ, Address, HYDJ, LJJF, HYJF, JFTZ, CPH)
    TQorFindEdit *QorFindEditDWMC;
    QMap<QString, QLineEdit *> Edits;
    int LevelTag = 0;  // 会员类型's level number
    int PointsTag = 0; // 累计积分's base of the preview
    QPushButton *bsSkinSpeedButtonSaveHY;
    QPushButton *bsSkinSpeedButtonCancelHY;
    QPushButton *bsSkinSpeedButton10; // 返回
    QToolButton *PartnerButton;       // the partner picker of a new member

    bool ShowStopped() const;
    void LoadMembers(int CategoryId);
    void ThinkEditFindEnterClick();
    void QorExGrid1SelectCell(int ACol, int ARow, bool &CanSelect);
    void OpenExchange(int Row);
    void ClearPointsOne();
    void ClearPointsAll();
    void ExportList();
    void PrintList(bool Preview);

    void ShowLevels();
    void LoadLevels();
    bool SaveLevels();
    void SaveLevelsClick();
    void CancelLevelsClick();
    void LevelCellChanged(int Row);
    void LevelDontSelectClick(int ACol, int ARow);

    void LoadMemberDetail(int PartnerId);
    bool SaveMember();
    void SaveMemberClick();
    void SetEditText(const QString &Column, const QString &Text); // as the user types
    void PickBirthday();
    void AdjustmentChanged();
    void ChoosePartner(int Id);
    void OpenPartnerPicker();
    void ScanCard(const QString &Code);

protected:
    void ShowStep() override;
    void mouseDoubleClickEvent(QMouseEvent *e) override;

private:
    QWidget *buildListPage();
    QWidget *buildLevelPage();
    QWidget *buildDetailPage();
    void fillMembers(const class TMyXML &doc);
    void memberEdited();
    void setMemberButtons(bool On);
    void partnerTextChanged(const QString &Text);
    QString exportSql() const;
};
