#pragma once
// The goods-movement reports (sales, purchases, sales returns, purchase returns): totals by goods,
// partner, salesman, maker or branch and the document list, with the drill-down from a total to the
// goods of one row, to the lines of one item and to the document. One form driven by its report's
// row of values.
#include "goodsreportsql.h"
#include "reportframe.h"

class QAction;
class QMenu;

class TGoodsReportForm : public ReportFormBase
{
    Q_OBJECT
public:
    TGoodsReportForm(const GoodsReportKind &Kind, QWidget *Owner);
    const GoodsReportKind &K;

    TQorFindEdit *QorLabeledWLDW = nullptr;
    QPushButton *bsSkinSpeedButton1 = nullptr, *bsSkinSpeedButton2 = nullptr, *bsSkinSpeedButton3 = nullptr,
                *bsSkinSpeedButton4 = nullptr;
    TQorExGrid *QorExGrid1 = nullptr, *QorExGrid2 = nullptr, *QorExGrid6 = nullptr, *QorExGrid4 = nullptr,
               *QorExGrid5 = nullptr;
    QWidget *FlowPage = nullptr, *TotalsPage = nullptr;
    DetailBar Flow, Totals;
    QMenu *PopupMenu1 = nullptr;
    QAction *IsOnlyZero = nullptr, *N1 = nullptr;
    QString GoodsTitle, FlowFilter;

    void TileClicked(int Tag);
    // Runs the tile's query; a failure leaves rows, titles and period as they were, with a tip at At.
    void RunReport(bool ZeroPriceOnly = false, QWidget *At = nullptr);
    void LoadGoodsTotals(const QString &DimId);
    void LoadGoodsFlow();
    // The grid of the current tile.
    TQorExGrid *TileGrid() const;
    GoodsReportSql::Choice CurrentChoice() const;

protected:
    void ShowStep() override;
    void Refresh() override;

private:
    void wireFindEdit();
    void textChanged(const QString &Text);
    void buttonClicked();
    void markDocumentRow(TQorExGrid *Grid, int Row) const;
    void markFlowRow(TQorExGrid *Grid, int Row) const;
};

class TXSBBForm : public TGoodsReportForm
{
    Q_OBJECT
public:
    explicit TXSBBForm(QWidget *Owner = nullptr) : TGoodsReportForm(GoodsReportKindOf(0), Owner) {}
};
class TJHBBForm : public TGoodsReportForm
{
    Q_OBJECT
public:
    explicit TJHBBForm(QWidget *Owner = nullptr) : TGoodsReportForm(GoodsReportKindOf(1), Owner) {}
};
class TXSTHBBForm : public TGoodsReportForm
{
    Q_OBJECT
public:
    explicit TXSTHBBForm(QWidget *Owner = nullptr) : TGoodsReportForm(GoodsReportKindOf(2), Owner) {}
};
class TJHTHBBForm : public TGoodsReportForm
{
    Q_OBJECT
public:
    explicit TJHTHBBForm(QWidget *Owner = nullptr) : TGoodsReportForm(GoodsReportKindOf(3), Owner) {}
};
