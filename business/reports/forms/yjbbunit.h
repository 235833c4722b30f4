#pragma once
// "预警报表": goods outside their stock limits, slow-moving stock and goods near the end of their
// shelf life in one branch, as of today, with the receipts or batches behind a row.
#include "reportframe.h"

class QPushButton;
class TQorFindEdit;
class TSocketTask;

class TYJBBForm : public ReportFormBase
{
    Q_OBJECT
public:
    explicit TYJBBForm(QWidget *Owner = nullptr);

    TQorFindEdit *QorLabeledWLDW = nullptr, *QorFindEditFD = nullptr;
    QPushButton *bsSkinSpeedButton2 = nullptr, *bsSkinSpeedButton3 = nullptr, *bsSkinSpeedButton4 = nullptr;
    TQorExGrid *QorExGrid1 = nullptr, *QorExGrid2 = nullptr, *QorExGrid3 = nullptr, *QorExGrid4 = nullptr,
               *QorExGrid5 = nullptr;
    QWidget *SlowPage = nullptr, *ExpiryPage = nullptr;
    DetailBar Slow, Expiry;
    TSocketTask *Tasks = nullptr;
    QString Keyword;

    static QString ReportSql(int Kind, int Branch, const QString &Keyword);
    // Shortage and excess of a stock row: DQSL below the lower limit, CCSL (negative) above the upper.
    static void MarkLimits(TQorExGrid *Grid, int Row);

    void TileClicked(int Tag);
    void Search();
    void RunReport();
    void LoadSlowMovingReceipts(int Row);
    void LoadShelfLifeBatches(int Row);
    // The grid and title of the page that shows.
    TQorExGrid *ShownGrid(QString *Title) const;
    void PrintShown(QWidget *Sender, bool Preview);
    void ExportShown(QWidget *Sender);

protected:
    void ShowStep() override;
    void Refresh() override;

private:
    void branchTask(QWidget *Control, const QString &Sql);
};
