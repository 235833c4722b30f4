/*
 * Builds the constant table that tells the shared cash form how its five document kinds differ:
 * titles, direction, line grid, prompts and list layout. Each builder starts from common frame
 * values, adds its own, and the kinds with a partner column finish through one shared list layout.
 * CashKinds() builds the table on first use, and the two look-ups scan it by prefix. Later
 * assignments read fields set by earlier ones, so the order inside a builder matters.
 */
#include "cashkinds.h"

namespace {

// Must run before anything else in a builder, because the builders override some of these values
// and derive others from Caption and Prefix. Sign goes into three direction fields together so
// that they agree: 1 for SK, SR and YH, -1 for FK and FY.
void frame(CashKind &c, const char *Form, const char *Caption, const char *Prefix, const char *MC, int Sign, int Right,
           int PrintKind, const char *PrintTitle)
{
    DocFrameKind &k = c.Frame;
    k.FormName = QString::fromUtf8(Form);
    k.Caption = QString::fromUtf8(Caption);
    k.Prefix = QString::fromUtf8(Prefix);
    k.MC = QString::fromUtf8(MC);
    k.UrlFX = Sign;
    k.HeaderFX = Sign;
    k.LinesFXF = Sign;
    k.RightNo = Right;
    k.PrintKind = PrintKind;
    k.PrintTitle = QString::fromUtf8(PrintTitle);
    // The titles are composed once, as copies: "收款单" gives "收款单列表", then "收款单列表纸张". Changing
    // Caption or ListTitle afterwards does not update them.
    k.ListTitle = k.Caption + QStringLiteral("列表");
    k.PaperKey = k.ListTitle + QStringLiteral("纸张");
    k.PartnerCaption = QStringLiteral("往来单位");
    k.PartnerHint = QStringLiteral("输入往来单位名称");
    k.ListHint = QStringLiteral("输入单据编号、往来单位或业务员关键字查找");
    k.ListPrintRight = true;
    k.ListSecondSort = true;
    k.Delivery = false;
    k.PointsFX = 0;
    k.OrderFollowUp = false;
    k.Footer = false;
    k.LinesWithAttr = false;
    k.Check = DocFrameKind::LineCheck::None;
    k.Price = DocFrameKind::LinePrice::Typed;
    k.Sales = false;
    c.ViewTitle = k.Caption;
}

// Call this after Layout and ListViewCaption are set: it reads both, and a missing caption would
// leave the last heading blank. AmountField becomes the list column, the summed column and the
// reversal amount, so the three stay the same field.
void partnerList(CashKind &c, const char *AmountField, const char *AmountCaption)
{
    c.ListAmount = QString::fromLatin1(AmountField);
    c.ListAmountCaption = QString::fromUtf8(AmountCaption);
    // Columns, captions and widths pair up by position, nine of each here, so an entry added to
    // one list has to be added to the others at the same place.
    c.Frame.ListColumns = {"HH", "RQA", "DJID", "RYA", c.ListAmount, "ZY", "RYB", "HC", "MX"};
    c.Frame.ListCaptions = {"行号", "单据日期", "单据编号", "往来单位",       c.ListAmountCaption,
                            "摘要", "业务",     "红冲",     c.ListViewCaption};
    c.Frame.ListWidths = {48, 80, 130, 140, 90, 180, 70, 50, 50};
    c.Frame.ListHidden = {"Enabled", "RYAID"};
    if (c.Layout != CashKind::Lines::Money)
        c.Frame.ListHidden << QStringLiteral("RYBID");
    c.Frame.ListSums = c.ListAmount;
    c.Frame.ReversalAmount = c.ListAmount;
}

// Receipt and payment share one layout and mirror each other: the receipt books into an in-account
// (RZMC, RZFS), the payment out of an out-account (CZMC, CZFS).
CashKind money(bool Receipt)
{
    CashKind c;
    if (Receipt)
        frame(c, "SKDForm", "收款单", "SK", "收款单", 1, 16, 3, "收    款    单");
    else
        frame(c, "FKDForm", "付款单", "FK", "付款单", -1, 17, 4, "付    款    单");
    c.Layout = CashKind::Lines::Money;
    // Reusing the prefix as the category kind keeps the category sets apart, receipts under SK and
    // payments under FK.
    c.CategoryKind = c.Frame.Prefix;
    c.SeedNames = Receipt ? QStringList{"销售收款", "进货退货收款", "售后收款"}
                          : QStringList{"进货付款", "销售退货付款", "售后付款"};
    c.AccountName = Receipt ? QStringLiteral("RZMC") : QStringLiteral("CZMC");
    c.AccountId = Receipt ? QStringLiteral("RZFS") : QStringLiteral("CZFS");
    c.LineColumns = {"HH", "LBMC", c.AccountName, "JE", "BZ"};
    c.LineCaptions = {"行号", Receipt ? "收款类型" : "付款类型", "结算帐户", "金额", "备注"};
    c.LineWidths = {40, 140, 140, 100, 200};
    c.LineHidden = {"LBID", c.AccountId};
    c.AmountColumn = QStringLiteral("JE");
    // Here a line counts as filled once its account name is set, whereas expense and income go by
    // the category.
    c.CheckColumn = c.AccountName;
    c.Queued = Receipt;
    c.Discount = true;
    c.Frame.PartnerTip = Receipt ? QStringLiteral("请输入客户名称") : QStringLiteral("请输入往来单位");
    c.NoLineTip = Receipt ? QStringLiteral("请输入收款数据") : QStringLiteral("请输入付款数据");
    c.LineTip = Receipt ? QStringLiteral("请将收款类型或金额输入完整!") : QStringLiteral("请将付款类型或金额输入完整!");
    c.Frame.MemoFormat = Receipt ? QStringLiteral("收到【%1】的款项") : QStringLiteral("付给【%1】的款项");
    c.ListViewCaption = Receipt ? QStringLiteral("单据") : QStringLiteral("明细");
    partnerList(c, "JEF", Receipt ? "收款金额" : "付款金额");
    // Receipt and payment leave the HC column out of the export as well; the other kinds keep it.
    c.Frame.ExportExcluded = QStringLiteral("MX,HC,ZY,ZDZK,JEZK,JSZH,Enabled");
    c.EmptyExportRefused = Receipt;
    c.EmptyPreviewTip = Receipt ? QStringLiteral("没有可预览的记录！") : QStringLiteral("没有可打印的记录！");
    // Joined with + so that %1 stays in the text, to be replaced later by the memo of the reversed
    // row.
    c.ReversalNote = c.Frame.Caption + QStringLiteral(",摘要:%1");
    return c;
}

// Expense and income carry two amounts per line, due (YSYF) and paid (JE). Discount and
// EmptyExportRefused are not set, so both keep their default of false.
CashKind dueAndPaid(bool Expense)
{
    CashKind c;
    if (Expense)
        frame(c, "FYDForm", "费用单", "FY", "费用单", -1, 19, 14, "费    用    单");
    else
        frame(c, "QTSRDForm", "其它收入单", "SR", "其它收入单", 1, 18, 13, "其 它 收 入 单");
    c.Layout = CashKind::Lines::DueAndPaid;
    c.CategoryKind = c.Frame.Prefix;
    c.SeedNames = Expense ? QStringList{"运费", "电费", "电话费"} : QStringList{"上门服务", "维修维护", "利息收入"};
    c.AccountName = Expense ? QStringLiteral("CZMC") : QStringLiteral("RZMC");
    c.AccountId = Expense ? QStringLiteral("CZFS") : QStringLiteral("RZFS");
    c.LineColumns = {"HH", "LBMC", "BZ", c.AccountName, "YSYF", "JE"};
    c.LineCaptions = Expense ? QStringList{"行号", "费用类型", "费用名称", "结算帐户", "应付金额", "实付金额"}
                             : QStringList{"行号", "收入类型", "收入名称", "结算帐户", "应收金额", "实收金额"};
    c.LineWidths = {40, 120, 160, 120, 90, 90};
    c.LineHidden = {"LBID", c.AccountId};
    // The document amount follows what is due, not what is paid: a line with 100 due and 60 paid
    // counts as 100.
    c.AmountColumn = QStringLiteral("YSYF");
    // The category marks a filled line because the account may be blank: LineTip demands one only
    // when a paid amount is entered.
    c.CheckColumn = QStringLiteral("LBMC");
    c.Queued = !Expense;
    c.Frame.PartnerTip = QStringLiteral("请输入往来单位");
    c.NoLineTip = QStringLiteral("请输入收款数据");
    c.LineTip = Expense ? QStringLiteral("请将类型,金额输入完整,若有实付金额还必须输入对应帐户!")
                        : QStringLiteral("请将类型,金额输入完整,若有实收金额还必须输入对应帐户!");
    c.Frame.MemoFormat = QStringLiteral("对【%1】的【%2】进行收费");
    c.ListViewCaption = QStringLiteral("单据");
    partnerList(c, "YSYFJE", "金额");
    c.Frame.ExportExcluded = QStringLiteral("MX,ZY,ZDZK,JEZK,JSZH,Enabled");
    c.EmptyPreviewTip = QStringLiteral("没有可打印的记录！");
    c.ReversalNote = c.Frame.Caption + QStringLiteral(",摘要:%1");
    return c;
}

// A transfer moves money between two accounts, so each line names both and has no category;
// CategoryKind and SeedNames stay empty.
CashKind transfer()
{
    CashKind c;
    frame(c, "XJYHForm", "现金银行", "YH", "现金银行单", 1, 20, 17, "现 金 银 行 单");
    // Both titles are set again because frame() derived them from the caption "现金银行", without the
    // "单" wanted here. Replacing ListTitle alone would leave the old PaperKey.
    c.Frame.ListTitle = QStringLiteral("现金银行单列表");
    c.Frame.PaperKey = QStringLiteral("现金银行单列表纸张");
    c.Frame.PartnerCaption = QStringLiteral("单位部门");
    c.Frame.PartnerHint = QStringLiteral("输入单位部门名称");
    c.Frame.PartnerTip = QStringLiteral("请输入单位部门");
    c.Frame.ListHint = QStringLiteral("输入单据编号、单位部门或业务员关键字查找");
    c.Layout = CashKind::Lines::Transfer;
    c.AccountName = QStringLiteral("RZMC");
    c.AccountId = QStringLiteral("RZFS");
    c.LineColumns = {"HH", "CZMC", "RZMC", "JE", "BZ"};
    c.LineCaptions = {"行号", "出帐帐户", "入帐帐户", "金额", "备注"};
    c.LineWidths = {40, 140, 140, 100, 200};
    // The ids of both accounts are hidden columns beside the visible names; there is no LBID
    // without a category.
    c.LineHidden = {"RZFS", "CZFS"};
    c.AmountColumn = QStringLiteral("JE");
    c.CheckColumn = QStringLiteral("RZMC");
    c.Balance = false;
    c.NoLineTip = QStringLiteral("请输入现金银行数据");
    c.LineTip = QStringLiteral("请将数据输入完整!");
    c.Frame.MemoFormat = QStringLiteral("【%1】办理了现金银行业务");
    c.ListAmount = QStringLiteral("JE");
    c.ListAmountCaption = QStringLiteral("金额");
    c.ListViewCaption = QStringLiteral("单据");
    // Laid out by hand instead of through partnerList(), since the partner name comes from RYD
    // rather than RYA and no RYAID is hidden.
    c.Frame.ListColumns = {"HH", "RQA", "DJID", "RYD", "JE", "ZY", "RYB", "HC", "MX"};
    c.Frame.ListCaptions = {"行号", "单据日期", "单据编号", "单位部门", "金额", "摘要", "业务", "红冲", "单据"};
    c.Frame.ListWidths = {48, 80, 130, 140, 90, 180, 70, 50, 50};
    c.Frame.ListHidden = {"Enabled", "RYBID"};
    c.Frame.ListSums = QStringLiteral("JE");
    c.Frame.ReversalAmount = QStringLiteral("JE");
    c.Frame.ExportExcluded = QStringLiteral("MX,ZY,ZDZK,JEZK,JSZH,Enabled");
    c.EmptyPreviewTip = QStringLiteral("没有可打印的记录！");
    c.ReversalNote = QStringLiteral("现金银行,摘要:%1");
    c.CopiesNote = QStringLiteral("(白存根|红会计|黄出纳)");
    c.PartnerLine = QStringLiteral("单位部门:%1");
    return c;
}

} // namespace

// The list is built on the first call and never changed, so references to its rows stay valid
// while the program runs; the cash form keeps such a reference. The receipt must stay first, as
// CashKindOf() falls back to the first row.
const QList<CashKind> &CashKinds()
{
    static const QList<CashKind> rows = {money(true), money(false), dueAndPaid(true), dueAndPaid(false), transfer()};
    return rows;
}

// The comparison is exact and case-sensitive, so "sk" also ends up with the receipt row. Ask
// IsCashPrefix() first when an unknown prefix must be told apart from SK.
const CashKind &CashKindOf(const QString &Prefix)
{
    for (const CashKind &k : CashKinds())
        if (k.Frame.Prefix == Prefix)
            return k;
    return CashKinds().first();
}

bool IsCashPrefix(const QString &Prefix)
{
    for (const CashKind &k : CashKinds())
        if (k.Frame.Prefix == Prefix)
            return true;
    return false;
}
