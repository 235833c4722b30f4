#pragma once
// "货品库存": the goods master with the category tree, the goods of a subtree with their stock in
// one branch (paged), the goods editor, export and print.
#include "qorjcunit.h"

#include <QMap>

class QLineEdit;
class QPushButton;
class QTreeWidget;
class QWidget;
class TCategoryTree;
class TQorExGrid;
class TQorFindEdit;

// The listing query of a category (0: all goods) with the toggles' conditions, ordered by code.
QString GoodsListSql(int CategoryId, int BranchId, bool HideZero, bool HideStopped);
// The search query: one goods item by ID, or every item whose code, name, model (GG) or
// pinyin contains the text.
QString GoodsSearchSql(int GoodsId, const QString &Text, int BranchId, bool HideZero, bool HideStopped);

class THPKCForm : public TQORJCForm
{
    Q_OBJECT
public:
    static constexpr int PageLength = 65;
    explicit THPKCForm(QWidget *parent = nullptr);

    int ListBranchId = 0;
    QString ListBranchName;
    QString ListSql;
    int PageNo = 0;
    bool ListComplete = true;
    int EditId = 0;
    int EditCategoryId = 0;
    QString PaperSetting;
    bool DetailOpen = false;
    bool Paging = false; // a next page is being added

    QTreeWidget *QorTreeView1;
    TCategoryTree *Categories;
    TQorExGrid *QorExGrid1;
    TQorFindEdit *ThinkEditFind;
    TQorFindEdit *QorFindEditCK;
    QPushButton *bsSkinSpeedButton1; // 新增货品
    QPushButton *bsSkinSpeedButton4; // 新增类别
    QPushButton *bsSkinSpeedButton6; // zero-stock toggle
    QPushButton *bsSkinSpeedButton7; // stopped toggle
    QPushButton *bsSkinSpeedButton2; // 导出(&S)
    QPushButton *bsSkinSpeedButton3; // 预览(&V)
    QPushButton *bsSkinSpeedButton5; // 打印(&P)
    QPushButton *bsSkinSpeedButtonSave;
    QPushButton *bsSkinSpeedButton8; // 取消
    QWidget *DetailPanel;
    // The editor's edits by column (MC, GG, TM, LB for the category, DW, CD, KCSX, KCXX, KCZQ, ZBYJ);
    // each edit's changed flag is its "changed" property.
    QMap<QString, QLineEdit *> Edits;

    bool HideZero() const;
    bool HideStopped() const;
    void SetupLineColumns();
    void LoadGoodsList(int CategoryId, int Mode);
    void LoadGoodsPage(const QString &Sql, const QString &Totals);
    void LoadNextPage();
    void LoadRest();
    void SearchGoods(int GoodsId, const QString &Text);
    void SelectBranch(int Id, const QString &Name);
    void QorExGrid1SelectCell(int ACol, int ARow, bool &CanSelect);
    void MoveRow(int Row);
    void StopRow(int Row);
    void DeleteRow(int Row);

    void OpenDetail(int GoodsId);
    void CloseDetail();
    // As the user types: the text set and the edit's changed flag raised.
    void SetEditText(const QString &Column, const QString &Text);
    bool SaveGoods();
    void ScanCode(const QString &Code);
    void ExportList();
    void PrintList(bool Preview);

protected:
    void ShowStep() override;
    void mouseDoubleClickEvent(QMouseEvent *e) override;

private:
    void buildEditor();
    void markChanged(QLineEdit *edit);
    bool changed(const QString &Column) const;
    QString text(const QString &Column) const;
    void searchTextChanged(const QString &Text);
    void branchTextChanged(const QString &Text);
};
