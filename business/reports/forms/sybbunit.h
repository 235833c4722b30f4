#pragma once
// "损溢报表": the lines of the loss and overflow documents of a period, each split into the quantity
// and value found or lost, narrowed to a branch and to a goods item, category or keyword.
#include "reportframe.h"

class TSYBBForm : public ReportFormBase
{
    Q_OBJECT
public:
    explicit TSYBBForm(QWidget *Owner = nullptr);

    TQorFindEdit *QorLabeledWLDW = nullptr, *QorFindEditCK = nullptr;
    QPushButton *bsSkinSpeedButton1 = nullptr, *bsSkinSpeedButton2 = nullptr, *bsSkinSpeedButton3 = nullptr,
                *bsSkinSpeedButton4 = nullptr;
    TQorExGrid *QorExGrid1 = nullptr;
    qint32 BranchID = 0;

    void RunReport(QWidget *At = nullptr);
    static QString ReportSql(int From, int To, qint32 Branch, qint32 Goods, bool IsItem, const QString &Keyword);

protected:
    void ShowStep() override;
    void Refresh() override { RunReport(bsSkinSpeedButton1); }
};
