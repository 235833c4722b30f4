#pragma once
// Widget-free parts of the goods stock documents (transfer, assembly, loss and overflow): the
// rows of the loss and overflow twins, default summaries, the assembly's cost difference and its
// question, and the look-up texts with typed names quoted.
#include <QString>

struct StockDocKind {
    QString FormName; // "BSDForm"
    QString Caption;  // "报损单"
    QString Prefix;   // "BS"
    int RightNo = 13;
    int FX = -1; // header FX, post FX and reload FXF
    QString MC;  // "货品报损单"
    int PrintKind = 9;
    QString PrintTitle;    // "商 品 报 损 单"
    QString SummaryFormat; // %1 branch, %2 first line's model (GG)
    QString ListTitle, ExportFile, PaperKey;
    QString ReversalFormat; // %1 summary
    QString BranchHint;
};

// The loss ("BS") or overflow ("BY") row.
const StockDocKind &LossOverflowKind(const QString &Prefix);

namespace StockDocSteps {
QString TransferSummary(const QString &FromBranch, const QString &FirstSpec, const QString &ToBranch);
QString AssemblySummary(const QString &OutSpec, const QString &MadeSpec);
QString LossOverflowSummary(const StockDocKind &Kind, const QString &Branch, const QString &FirstSpec);

// The 差额 text: made minus taken out.
QString CostDifferenceText(double CostBefore, double CostAfter);
// The sides differ by more than a tenth of their sum: the save asks first.
bool CostDifferenceAsks(double CostBefore, double CostAfter);

// A typed branch found by its exact name, never created.
QString BranchByNameSql(const QString &Name);
// A typed to-branch found by name or created as a top-level branch.
QString BranchFindOrCreateSql(const QString &Name);
// The cost price of a line's goods on a date; a line tied to no goods asks for item 0.
QString GoodsCostSql(const QString &GoodsIdText, int Date);
} // namespace StockDocSteps
