#pragma once
// "销售毛利润报表": the gross profit of sales and sales returns over a period by goods item,
// customer, salesman, maker or branch, with the documents and lines behind each row.
#include "reportframe.h"

class QPushButton;
class TQorFindEdit;

class TXSMLBBForm : public ReportFormBase
{
    Q_OBJECT
public:
    explicit TXSMLBBForm(QWidget *Owner = nullptr);

    TQorFindEdit *QorLabeledWLDW = nullptr;
    QPushButton *bsSkinSpeedButton1 = nullptr, *bsSkinSpeedButton2 = nullptr, *bsSkinSpeedButton3 = nullptr,
                *bsSkinSpeedButton4 = nullptr;
    TQorExGrid *QorExGrid1 = nullptr, *QorExGrid2 = nullptr, *QorExGrid4 = nullptr, *QorExGrid5 = nullptr;
    QWidget *GoodsPage = nullptr, *GroupPage = nullptr;
    DetailBar Goods, Group;

    // The main query of a tile with the keyword edit's record, category or keyword.
    static QString ReportSql(int Kind, int From, int To, qint32 Tag, bool IsRecord, const QString &Keyword);
    static QString GoodsFlowSql(int From, int To, const QString &GoodsId);
    static QString DimensionSql(int Kind, int From, int To, const QString &GroupId);
    // Profit and rate of a row: goods rows from JE, group and document rows from ZHJE less JEZK.
    static void MarkProfit(TQorExGrid *Grid, int Row, bool GoodsRow);
    // The same as a row hook of Grid, its columns looked up once.
    static RowHook ProfitHook(TQorExGrid *Grid, bool GoodsRow);
    // The MLL footer: the rate of the totals.
    static void RateFooter(TQorExGrid *Grid);

    void TileClicked(int Tag);
    void RunReport();
    void LoadGoodsFlow();
    void LoadDimensionDocuments(const QString &GroupId);
    TQorExGrid *TileGrid() const;

protected:
    void ShowStep() override;
    void Refresh() override;
};
