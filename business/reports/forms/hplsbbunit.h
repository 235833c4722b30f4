#pragma once
// "货品流水报表": quantity in and out of every goods item over a period in one branch or all,
// paged by the server 45 rows at a time, and the document lines of one item on a second page.
#include "reportframe.h"

class QLabel;
class QPushButton;
class TMsgComboBox;
class TQorDatePicker;
class TQorFindEdit;

class THPLSBBForm : public ReportFormBase
{
    Q_OBJECT
public:
    explicit THPLSBBForm(QWidget *Owner = nullptr);

    static constexpr int PageLength = 45;

    TQorFindEdit *QorLabeledWLDW = nullptr, *QorFindEditCK = nullptr, *QorFindEditCK2 = nullptr;
    QPushButton *bsSkinSpeedButton1 = nullptr, *bsSkinSpeedButton2 = nullptr, *bsSkinSpeedButton3 = nullptr,
                *bsSkinSpeedButton4 = nullptr, *bsSkinSpeedButtonKH = nullptr, *bsSkinSpeedButton9 = nullptr;
    TQorExGrid *QorExGrid1 = nullptr, *QorExGrid2 = nullptr;
    QWidget *FlowPage = nullptr;
    DetailBar Flow;
    QLabel *LabelDMMCGG = nullptr;
    TMsgComboBox *MsgComboBox2 = nullptr;
    TQorDatePicker *QorDatePicker3 = nullptr, *QorDatePicker4 = nullptr;
    int FlowGoodsId = 0;
    int QueryBranch = 0;

    // The statement of a page: the filtered procedure for a chosen record, category or keyword,
    // else the paged one.
    static QString PageSql(int Page, int From, int To, int Branch, qint32 Tag, bool IsRecord, const QString &Keyword,
                           bool Hide);
    static QString FlowSql(int GoodsId, int From, int To, int Branch);
    // 差额 of a row and of the totals: in minus out.
    static QString Difference(double In, double Out);

    // First: page 1 with the totals; else the next page appended. False when the query failed:
    // grid, PageNo and LastPage stay as they were.
    bool RunReport(bool First);
    // Every remaining page; false when one failed.
    bool LoadAllPages();
    void LoadGoodsFlow();
    bool HideEmpty() const;

protected:
    void ShowStep() override;
    void Refresh() override;

private:
    bool fillPage(const QString &Sql, int Page);
    void branchTextChanged(const QString &Text);
    void openFlow(int Row);
    void printMain(QWidget *Sender, bool Preview);
    QString branchPeriod(int From, int To) const;
};
