/*
 * Describes three document types as DocFrameKind records and hands them to the document frame. The
 * points exchange has a builder of its own, while top-up and use come from one builder with a
 * flag, so they differ only where that flag is tested. Each record is built on the first call of
 * its accessor and then stays in place for the rest of the program.
 */
#include "cardkinds.h"

namespace {

DocFrameKind exchange()
{
    DocFrameKind k;
    k.Sales = true;
    k.FormName = QStringLiteral("JFDHDForm");
    k.Caption = QStringLiteral("积分兑换单");
    k.Prefix = QStringLiteral("JF");
    k.MC = QStringLiteral("积分兑换单");
    k.RightNo = 24;
    k.UrlFX = -1;
    k.HeaderFX = 1;
    k.LinesFXF = -1;
    k.PrintKind = 5;
    k.PrintTitle = QStringLiteral("积 分 兑 换 单");
    // %1 and %2 are filled separately here, total and received, unlike the card documents, which
    // repeat one value.
    k.PrintSummary = QStringLiteral("本单合计:%1元  收款:%2元");
    k.PartnerCaption = QStringLiteral("会员");
    k.PartnerHint = QStringLiteral("输入会员名称、卡号、手机号等关键字");
    k.PartnerTip = QStringLiteral("请输入会员名称");
    k.ReceivableCaption = QStringLiteral("应收金额");
    k.PaidCaption = QStringLiteral("收款金额");
    k.PaidHint = QStringLiteral("输入收款金额");
    k.CashCategory = QStringLiteral("积分兑换单收款");
    k.ListTitle = QStringLiteral("积分兑换单列表");
    k.PaperKey = QStringLiteral("积分兑换单列表纸张");
    k.ListHint = QStringLiteral("输入会员名称或单据编号关键字查找");
    // ListColumns, ListCaptions and ListWidths belong together by position, ten entries each;
    // adding a column means adding to all three at the same place.
    k.ListColumns = {"HH", "RQA", "DJID", "RYA", "JF", "JEF", "JSZH_MC", "RYB", "HC", "MX"};
    k.ListCaptions = {"行号",     "单据日期", "单据编号", "会员名称", "使用积分",
                      "实收金额", "结算帐户", "业务",     "红冲",     "单据"};
    k.ListWidths = {48, 80, 130, 120, 80, 80, 90, 70, 50, 50};
    k.ListHidden = {"ZY", "ZDZK", "JEZK", "JSZH", "Enabled", "RYAID"};
    k.ListSums = QStringLiteral("JF,JEF");
    // the received amount is the money side of an exchange
    k.ReversalAmount = QStringLiteral("JEF");
    k.ExportExcluded = QStringLiteral("MX,HC,ZY,ZDZK,JEZK,JSZH,Enabled");
    k.MemoFormat = QStringLiteral("兑换【%1】等货品给【%2】");
    k.Price = DocFrameKind::LinePrice::Typed;
    k.Check = DocFrameKind::LineCheck::None;
    k.Delivery = false;
    k.PointsFX = 0; // the form writes its own two rows
    k.OrderFollowUp = false;
    return k;
}

DocFrameKind card(bool Use)
{
    DocFrameKind k;
    k.Sales = false;
    k.FormName = Use ? QStringLiteral("CKXFDForm") : QStringLiteral("CKCZDForm");
    k.Caption = Use ? QStringLiteral("持卡消费单") : QStringLiteral("持卡充值单");
    // CardRules::ReportSumsSql picks its movements by these two prefixes, so a changed prefix
    // would drop the document from the sums.
    k.Prefix = Use ? QStringLiteral("KX") : QStringLiteral("CK");
    // CardRules::Packet writes the same two titles as its own literals; keep both places equal.
    k.MC = k.Caption;
    k.RightNo = Use ? 54 : 51;
    k.UrlFX = Use ? -1 : 1;
    k.HeaderFX = 1;
    k.LinesFXF = Use ? -1 : 1;
    k.LinesWithAttr = false;
    k.PrintKind = Use ? 19 : 18;
    k.PrintTitle = Use ? QStringLiteral("持 卡 消 费 单") : QStringLiteral("持 卡 充 值 单");
    // One value fills all three places, because arg() replaces every %1: 150 gives total, due and
    // received 150.
    k.PrintSummary = QStringLiteral("本单合计:%1元,应收:%1元,实收:%1元");
    k.PartnerCaption = QStringLiteral("持卡人");
    k.PartnerTip = QStringLiteral("请输入持卡人");
    // Needs Caption set above, and PaperKey in turn needs this title: a use gives 持卡消费单列表 and then
    // 持卡消费单列表纸张.
    k.ListTitle = k.Caption + QStringLiteral("列表");
    k.PaperKey = k.ListTitle + QStringLiteral("纸张");
    k.ListHint = QStringLiteral("输入单据编号、往来单位或业务员关键字查找");
    k.ListColumns = {"HH", "RQA", "DJID", "RYA", "YSYFJE", "ZY", "RYB", "HC", "MX"};
    k.ListCaptions = {"行号", "单据日期", "单据编号", "往来单位", "金额", "摘要", "业务", "红冲", "单据"};
    k.ListWidths = {48, 80, 130, 140, 90, 180, 70, 50, 50};
    k.ListHidden = {"Enabled", "RYBID"};
    k.ListSums = QStringLiteral("YSYFJE");
    k.ReversalAmount = QStringLiteral("YSYFJE");
    k.ExportExcluded = QStringLiteral("MX,ZY,ZDZK,JEZK,JSZH,Enabled");
    k.Price = DocFrameKind::LinePrice::Typed;
    k.Check = DocFrameKind::LineCheck::None;
    k.Delivery = false;
    k.PointsFX = 0;
    k.OrderFollowUp = false;
    k.Footer = false;
    return k;
}

} // namespace

const DocFrameKind &PointsExchangeKind()
{
    // A function-local static is built once, so every caller gets a reference to the same record.
    static const DocFrameKind k = exchange();
    return k;
}

const DocFrameKind &CardTopUpKind()
{
    static const DocFrameKind k = card(false);
    return k;
}

const DocFrameKind &CardUseKind()
{
    static const DocFrameKind k = card(true);
    return k;
}

void AddCardDocFrameKinds()
{
    // The list holds pointers because an initializer list cannot hold references; this avoids
    // copying the records.
    for (const DocFrameKind *k : {&PointsExchangeKind(), &CardTopUpKind(), &CardUseKind()})
        AddDocFrameKind(*k);
}
