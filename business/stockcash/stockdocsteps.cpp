/*
 * Supplies the fixed rows that make one form serve as loss or overflow document, the default
 * summaries, the assembly's cost comparison and a few look-up texts. It touches no widgets and
 * runs no SQL: callers pass plain values and get text or a yes or no back. The two rows are built
 * once and handed out by reference.
 */
#include "stockdocsteps.h"

#include "sqlquote.h"
#include "textfmt.h"

#include <cmath>

namespace {

StockDocKind lossKind()
{
    StockDocKind k;
    k.FormName = QStringLiteral("BSDForm");
    k.Caption = QStringLiteral("报损单");
    k.Prefix = QStringLiteral("BS");
    k.RightNo = 13;
    k.FX = -1;
    k.MC = QStringLiteral("货品报损单");
    k.PrintKind = 9;
    k.PrintTitle = QStringLiteral("商 品 报 损 单");
    k.SummaryFormat = QStringLiteral("【%1】报损了【%2】等货品");
    k.ListTitle = QStringLiteral("报损单列表");
    k.ExportFile = QStringLiteral("报损单列表.xls");
    k.PaperKey = QStringLiteral("报损单列表纸张");
    k.ReversalFormat = QStringLiteral("报损单,摘要:%1");
    k.BranchHint = QStringLiteral("输入分店名称");
    return k;
}

StockDocKind overflowKind()
{
    StockDocKind k;
    k.FormName = QStringLiteral("BYDForm");
    k.Caption = QStringLiteral("报溢单");
    k.Prefix = QStringLiteral("BY");
    k.RightNo = 12;
    k.FX = 1;
    k.MC = QStringLiteral("货品报溢单");
    k.PrintKind = 10;
    k.PrintTitle = QStringLiteral("商 品 报 溢 单");
    k.SummaryFormat = QStringLiteral("【%1】报溢了【%2】等货品");
    k.ListTitle = QStringLiteral("报溢单列表");
    k.ExportFile = QStringLiteral("报溢单列表.xls");
    k.PaperKey = QStringLiteral("报溢单列表纸张");
    k.ReversalFormat = QStringLiteral("报溢单,摘要:%1");
    k.BranchHint = QStringLiteral("输入分店名称关键字");
    return k;
}

} // namespace

// The rows are static, so a form may keep the reference for its lifetime. Only the exact prefix BY
// gives overflow; anything else, an empty text included, gives loss.
const StockDocKind &LossOverflowKind(const QString &Prefix)
{
    static const StockDocKind loss = lossKind();
    static const StockDocKind overflow = overflowKind();
    return Prefix == QLatin1String("BY") ? overflow : loss;
}

namespace StockDocSteps {

// Summaries are filled with %1.. in one pass so a bracket or "%1" typed into a name stays text.
QString TransferSummary(const QString &FromBranch, const QString &FirstSpec, const QString &ToBranch)
{
    return QStringLiteral("从【%1】调拨【%2】等货品到【%3】").arg(FromBranch, FirstSpec, ToBranch);
}

QString AssemblySummary(const QString &OutSpec, const QString &MadeSpec)
{
    return QStringLiteral("将【%1】等货品拆装成【%2】等货品").arg(OutSpec, MadeSpec);
}

QString LossOverflowSummary(const StockDocKind &Kind, const QString &Branch, const QString &FirstSpec)
{
    return Kind.SummaryFormat.arg(Branch, FirstSpec);
}

QString CostDifferenceText(double CostBefore, double CostAfter)
{
    return TextFmt::moneyText(CostAfter - CostBefore);
}

bool CostDifferenceAsks(double CostBefore, double CostAfter)
{
    // The test is strict: 100 against 80 asks (20 > 18), 100 against 82 does not (18 < 18.2). Two
    // zero sides do not ask, but a cost on one side alone does.
    return std::abs(CostBefore - CostAfter) > (CostBefore + CostAfter) / 10.0;
}

QString BranchByNameSql(const QString &Name)
{
    return QStringLiteral("SELECT ID FROM ML_CK WHERE MC='%1' AND IsMJ=1 AND Stop=0").arg(Sql::esc(Name));
}

// Unlike BranchByNameSql it does not filter on Stop, so a stopped branch of that name is found,
// not created twice. Both paths end in a SELECT of the id, so the caller reads the result the same
// way.
QString BranchFindOrCreateSql(const QString &Name)
{
    const QString n = Sql::esc(Name);
    return QStringLiteral("IF EXISTS(SELECT * FROM ML_CK WHERE MC='%1' AND IsMJ=1) SELECT ID FROM ML_CK WHERE "
                          "MC='%1' AND IsMJ=1 ELSE BEGIN INSERT ML_CK(PID,MC) VALUES(0,'%1') SELECT @@identity END")
        .arg(n);
}

// The id comes as cell text, hence numText; the date is a number already.
QString GoodsCostSql(const QString &GoodsIdText, int Date)
{
    return QStringLiteral("SELECT dbo.Kvd_CFHP_CKJ(%1,%2)").arg(Sql::numText(GoodsIdText), Sql::num(Date));
}

} // namespace StockDocSteps
