#pragma once
// "往来单位": the trading partners of the shop with their category tree, the partner editor,
// export and print.
#include "qorjcunit.h"

#include <QMap>

class QLineEdit;
class QPushButton;
class QTreeWidget;
class QWidget;
class TCategoryTree;
class TQorExGrid;

class TWLDWForm : public TQORJCForm
{
    Q_OBJECT
public:
    explicit TWLDWForm(QWidget *parent = nullptr);

    int EditId = 0;
    int EditCategoryId = 0;
    bool SearchShown = false;
    bool DetailOpen = false;
    QString PaperSetting;

    QTreeWidget *QorTreeView1;
    TCategoryTree *Categories;
    TQorExGrid *QorExGrid1;
    QLineEdit *ThinkEditFind;
    QPushButton *bsSkinSpeedButton1; // 新增往来单位
    QPushButton *bsSkinSpeedButton4; // 新增类别
    QPushButton *bsSkinSpeedButton6; // stopped toggle
    QPushButton *bsSkinSpeedButton5; // 导出
    QPushButton *bsSkinSpeedButton3; // 预览(&V)
    QPushButton *bsSkinSpeedButton2; // 打印(&P)
    QPushButton *bsSkinSpeedButtonSave;
    QPushButton *bsSkinSpeedButton8; // 取消
    QWidget *DetailPanel;
    QMap<QString, QLineEdit *> Edits; // DWMC, XM, Phone, Bank, Email, ZJPhone, Address, QQ, LB

    bool ShowStopped() const;
    void LoadPartnerList(int CategoryId);
    void ThinkEditFindEnterClick();
    void QorExGrid1SelectCell(int ACol, int ARow, bool &CanSelect);
    void OpenDetail(int PartnerId);
    void CloseDetail();
    void SetEditText(const QString &Column, const QString &Text);
    bool SavePartner();
    void ExportList();
    void PrintList(bool Preview);

protected:
    void ShowStep() override;
    void mouseDoubleClickEvent(QMouseEvent *e) override;

private:
    void fill(const class TMyXML &doc);
    void stopRow(int Row);
    void moveRow(int Row);
    void deleteRow(int Row);
};
