#pragma once
// "库存报表": per goods item the opening balance, the receipts, the issues and the closing balance
// of a period in one branch or all, as quantity and cost value, from the server's HPKC_MX
// procedures. The unfiltered report comes in pages of 45 rows as the grid scrolls, with the
// server's totals in the footer; every page is loaded before an export or a printout.
#include "reportframe.h"

class QPushButton;

class TKCBBForm : public ReportFormBase
{
    Q_OBJECT
public:
    explicit TKCBBForm(QWidget *Owner = nullptr);

    TQorFindEdit *QorLabeledWLDW = nullptr, *QorFindEditCK = nullptr;
    QPushButton *bsSkinSpeedButton1 = nullptr, *bsSkinSpeedButton2 = nullptr, *bsSkinSpeedButton3 = nullptr,
                *bsSkinSpeedButton4 = nullptr, *bsSkinSpeedButtonKH = nullptr, *bsSkinSpeedButtonNF = nullptr;
    TQorExGrid *QorExGrid1 = nullptr;

    int FDateFrom = 0, FDateTo = 0, FBranchID = 0, FPageNo = 0;
    bool FAllLoaded = true;

    static constexpr int PageLen = 45;

    // The call of a run: goods item (Tag, item), category (Tag, not an item), keyword, or the paged
    // call of every goods item.
    static QString ReportSql(int GoodsTag, bool TagIsItem, const QString &Keyword, int PageNo, int From, int To,
                             int Branch, bool Hide);
    // First page of a new run or the next page; false when the call failed (nothing changed).
    bool RunReport(bool FirstPage);
    // RunReport(true) from a control of the clerk's: a failure is told by a tip at At.
    void RunAndTell(QWidget *At);
    bool FillReportGrid(const QString &Sql, TQorExGrid *Grid);
    // Every remaining page; false when a page failed (loading stops there).
    bool LoadAllPages();
    void PrintReport(QWidget *Sender, bool Preview);
    void ExportReport();
    void ScrollToBottom();
    bool HidesEmptyRows() const;

protected:
    void ShowStep() override;
    void Refresh() override;
    bool eventFilter(QObject *Watched, QEvent *Event) override;

private:
    void printGrid(bool Preview);
};
