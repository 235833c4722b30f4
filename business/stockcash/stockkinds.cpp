/*
 * Builds the four rows that tell the document frame how a transfer, an assembly, a loss and an
 * overflow document look and behave. Each builder sets its own names and numbers, calls common for
 * the values the kinds share, and then overrides what differs. The lookup by prefix reads a list
 * made once, on its first call.
 */
#include "stockkinds.h"

#include "stockdocsteps.h"

namespace {

// Needs k.ListTitle to be set already, as the paper key is derived from it: 调拨单列表 gives 调拨单列表纸张.
// It overwrites its fields without looking, so a builder's own values for them must come after the
// call.
void common(DocFrameKind &k)
{
    k.Sales = false;
    k.Footer = false;
    k.Delivery = false;
    k.PointsFX = 0;
    k.OrderFollowUp = false;
    k.Check = DocFrameKind::LineCheck::None;
    k.Price = DocFrameKind::LinePrice::Typed;
    k.ListPrintRight = true;
    k.PaperKey = k.ListTitle + QStringLiteral("纸张");
    k.ExportExcluded = QStringLiteral("MX,HC,ZY,ZDZK,JEZK,JSZH,Enabled");
    k.PartnerHint = QStringLiteral("输入分店名称");
    k.PartnerTip = QStringLiteral("请输入分店名称");
    k.ListSums.clear();
    k.LinesWithAttr = false;
}

DocFrameKind transfer()
{
    DocFrameKind k;
    k.FormName = QStringLiteral("DBDForm");
    k.Caption = QStringLiteral("调拨单");
    k.Prefix = QStringLiteral("DB");
    k.MC = QStringLiteral("货品调拨单");
    k.RightNo = 11;
    k.UrlFX = 0;
    k.HeaderFX = 0;
    k.LinesFXF = -1;
    k.PrintKind = 8;
    k.PrintTitle = QStringLiteral("货 品 调 拨 单");
    k.ListTitle = QStringLiteral("调拨单列表");
    common(k);
    // Set after common, which has just switched delivery off.
    k.Delivery = true;
    k.PartnerCaption = QStringLiteral("调入");
    k.ListHint = QStringLiteral("输入单位部门或单据编号关键字查找");
    // Columns, captions and widths are matched by position, nine of each here; a column added to
    // one list needs its entry in the other two.
    k.ListColumns = {"HH", "RQA", "DJID", "CKA", "CKB", "RYB", "ZY", "HC", "MX"};
    k.ListCaptions = {"行号", "单据日期", "单据编号", "调出", "调入", "业务", "摘要", "红冲", "单据"};
    k.ListWidths = {48, 80, 130, 100, 100, 70, 200, 50, 50};
    k.ListHidden = {"Enabled", "RYDID"};
    k.AttrDirection = -1;
    return k;
}

DocFrameKind assembly()
{
    DocFrameKind k;
    k.FormName = QStringLiteral("CZDForm");
    k.Caption = QStringLiteral("拆装单");
    k.Prefix = QStringLiteral("ZC");
    k.MC = QStringLiteral("货品拆装单");
    k.RightNo = 15;
    k.UrlFX = 3;
    k.HeaderFX = 1;
    k.LinesFXF = -1;
    k.PrintKind = 15;
    k.PrintTitle = QStringLiteral("货 品 拆 装 单");
    k.ListTitle = QStringLiteral("拆装单列表");
    common(k);
    k.PartnerCaption = QStringLiteral("货品入库");
    k.ListHint = QStringLiteral("输入货品信息、业务或单据编号关键字查找");
    k.ListColumns = {"HH", "RQA", "DJID", "JE", "RYB", "ZY", "HC", "MX"};
    k.ListCaptions = {"行号", "单据日期", "单据编号", "拆装差额", "业务", "摘要", "红冲", "单据"};
    k.ListWidths = {48, 80, 130, 90, 70, 220, 50, 50};
    k.ListHidden = {"Enabled", "CKA", "CKB"};
    // common clears the sums, so this must follow it.
    k.ListSums = QStringLiteral("JE");
    k.AttrDirection = 1;
    return k;
}

DocFrameKind lossOverflow(const QString &Prefix)
{
    const StockDocKind &s = LossOverflowKind(Prefix);
    DocFrameKind k;
    k.FormName = s.FormName;
    k.Caption = s.Caption;
    k.Prefix = s.Prefix;
    k.MC = s.MC;
    k.RightNo = s.RightNo;
    k.UrlFX = s.FX;
    k.HeaderFX = s.FX;
    k.LinesFXF = s.FX;
    k.PrintKind = s.PrintKind;
    k.PrintTitle = s.PrintTitle;
    k.ListTitle = s.ListTitle;
    common(k);
    // Replaces the key that common derived from the list title.
    k.PaperKey = s.PaperKey;
    k.PartnerCaption = QStringLiteral("分店");
    k.PartnerHint = s.BranchHint;
    k.PartnerTip = QStringLiteral("请输入单位部门");
    k.ListHint = QStringLiteral("输入单位部门或单据编号关键字查找");
    k.ListColumns = {"HH", "RQA", "DJID", "RYD", "RYB", "ZY", "HC", "MX"};
    k.ListCaptions = {"行号", "单据日期", "单据编号", "单位部门", "经管人", "摘要", "红冲", "单据"};
    k.ListWidths = {48, 80, 130, 120, 70, 220, 50, 50};
    k.ListHidden = {"Enabled", "RYDID"};
    k.AttrDirection = 1;
    return k;
}

} // namespace

QList<DocFrameKind> StockDocFrameKinds()
{
    return {transfer(), assembly(), lossOverflow(QStringLiteral("BS")), lossOverflow(QStringLiteral("BY"))};
}

const DocFrameKind &StockDocFrameKindOf(const QString &Prefix)
{
    // Built on the first call and kept for the run, so the returned reference stays valid; the
    // loop's k refers into this list, not to a copy.
    static const QList<DocFrameKind> rows = StockDocFrameKinds();
    for (const DocFrameKind &k : rows)
        if (k.Prefix == Prefix)
            return k;
    return rows.first();
}
