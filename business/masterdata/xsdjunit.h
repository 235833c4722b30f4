#pragma once
// "销售定价": the retail price and one price per member level of the goods of a subtree, edited
// in the grid and saved together.
#include "qorjcunit.h"

class QLineEdit;
class QPushButton;
class QTreeWidget;
class TCategoryTree;
class TQorExGrid;

class TXSDJForm : public TQORJCForm
{
    Q_OBJECT
public:
    explicit TXSDJForm(QWidget *parent = nullptr);

    int LastPriceCol = 5;
    QString PaperSetting;

    QTreeWidget *QorTreeView1;
    TCategoryTree *Categories;
    TQorExGrid *QorExGrid1;
    QLineEdit *ThinkEditFind;
    QPushButton *bsSkinSpeedButtonSave;
    QPushButton *bsSkinSpeedButtonCancel;
    QPushButton *bsSkinSpeedButton5; // 导出
    QPushButton *bsSkinSpeedButton3; // 预览(&V)
    QPushButton *bsSkinSpeedButton2; // 打印(&P)

    void SetupPriceColumns();
    void LoadPrices(int CategoryId);
    bool SavePrices();
    void SaveClick();
    void ThinkEditFindEnterClick();
    void PriceEdited(int Row);
    void EnterKey();
    void ExportList();
    void PrintList(bool Preview);
    // Asks about unsaved prices before they would be dropped (saving on Yes).
    void AskToSave();

protected:
    void ShowStep() override;
    void closeEvent(QCloseEvent *e) override;

private:
    void fill(const class TMyXML &doc);
    QString exportSql() const;
};
