#pragma once
// The money reports (receipts, payments, expenses): the cash lines of a period as one list or
// summed by category, partner, account, salesman or maker, the lines of one sum on a detail page
// and the document of a line. One form driven by its report's row of values.
#include "cashreportsql.h"
#include "reportframe.h"

class TCashReportForm : public ReportFormBase
{
    Q_OBJECT
public:
    TCashReportForm(const CashReportKind &Kind, QWidget *Owner);
    const CashReportKind &K;

    TQorFindEdit *QorLabeledWLDW = nullptr;
    QPushButton *bsSkinSpeedButton1 = nullptr, *bsSkinSpeedButton2 = nullptr, *bsSkinSpeedButton3 = nullptr,
                *bsSkinSpeedButton4 = nullptr;
    TQorExGrid *QorExGrid1 = nullptr, *QorExGrid2 = nullptr, *QorExGrid5 = nullptr;
    QWidget *DetailPage = nullptr;
    DetailBar Detail;
    QString DetailTitle;

    void TileClicked(int Tag);
    // A failure leaves rows, titles and period as they were, with a tip at At.
    void RunReport(QWidget *At = nullptr);
    void LoadDetailList(const QString &Id);
    TQorExGrid *TileGrid() const;

protected:
    void ShowStep() override;
    void Refresh() override;

private:
    TQorExGrid *lineGrid(QWidget *Page, const QString &Name);
    void markLine(TQorExGrid *Grid, int Row) const;
};

class TSKBBForm : public TCashReportForm
{
    Q_OBJECT
public:
    explicit TSKBBForm(QWidget *Owner = nullptr) : TCashReportForm(CashReportKindOf(0), Owner) {}
};
class TFKBBForm : public TCashReportForm
{
    Q_OBJECT
public:
    explicit TFKBBForm(QWidget *Owner = nullptr) : TCashReportForm(CashReportKindOf(1), Owner) {}
};
class TFYBBForm : public TCashReportForm
{
    Q_OBJECT
public:
    explicit TFYBBForm(QWidget *Owner = nullptr) : TCashReportForm(CashReportKindOf(2), Owner) {}
};
