// The rows of the goods documents on the document frame.
#include "docframe.h"

namespace {

// Builds the table of document kinds that drives the shared document form, one row per prefix, and
// looks rows up in it. Small builder functions each fill one row; the returns share a common step,
// and the price protection row starts as a copy of the purchase row. The rows sit in one list that
// is built on first use and shared by all three public functions. Other libraries can add or
// replace rows there at run time, so lookups made earlier and later can give different results.
DocFrameKind salesBill()
{
    // Starts from the defaults of the struct. Price, Check, Delivery, PointsFX and OrderFollowUp
    // are not set here, so changing one of those defaults changes the sales bill too.
    DocFrameKind k;
    k.Sales = true;
    k.FormName = QStringLiteral("XSDForm");
    k.Caption = QStringLiteral("销售单");
    k.Prefix = QStringLiteral("XS");
    k.MC = QStringLiteral("货品销售单");
    k.RightNo = 2;
    // In the four bills and returns LinesFXF equals UrlFX and HeaderFX has the opposite sign: -1,
    // 1, -1 here and for FH; 1, -1, 1 for JH and TH. The price protection row breaks this pattern.
    k.UrlFX = -1;
    k.HeaderFX = 1;
    k.LinesFXF = -1;
    k.PrintKind = 1;
    k.PrintTitle = QStringLiteral("商 品 销 售 单");
    k.PrintSummary = QStringLiteral("本单合计:%1元 优惠:%2元 应收:%3元 实收:%4元");
    k.PrintSignLabel = QStringLiteral("客户签名:");
    k.PartnerCaption = QStringLiteral("客户");
    k.PartnerHint = QStringLiteral("输入客户名称");
    k.PartnerTip = QStringLiteral("请输入客户名称");
    k.ReceivableCaption = QStringLiteral("应收金额");
    k.PaidCaption = QStringLiteral("实收金额");
    k.PaidHint = QStringLiteral("输入实收金额");
    k.CashCategory = QStringLiteral("销售单收款");
    k.ListTitle = QStringLiteral("销售单列表");
    k.PaperKey = QStringLiteral("销售单列表纸张");
    k.ListPartnerCaption = QStringLiteral("客户名称");
    k.ListAmountCaption = QStringLiteral("销售金额");
    k.ListHint = QStringLiteral("输入客户名称或单据编号关键字查找");
    k.ExportExcluded = QStringLiteral("MX,HC,ZY,ZDZK,JEZK,JSZH,Enabled");
    k.MemoFormat = QStringLiteral("销售【%1】等货品给【%2】");
    return k;
}

// Also the base of the price protection row: whatever is set here carries over to JB unless
// priceProtection() sets it again.
DocFrameKind purchaseBill()
{
    DocFrameKind k;
    k.Sales = false;
    k.FormName = QStringLiteral("JHDForm");
    k.Caption = QStringLiteral("进货单");
    k.Prefix = QStringLiteral("JH");
    k.MC = QStringLiteral("货品进货单");
    k.RightNo = 7;
    k.UrlFX = 1;
    k.HeaderFX = -1;
    k.LinesFXF = 1;
    k.PrintKind = 2;
    k.PrintTitle = QStringLiteral("商 品 进 货 单");
    k.PrintSummary = QStringLiteral("本单合计:%1元 优惠:%2元 应付:%3元 实付:%4元");
    k.PrintSignLabel = QStringLiteral("签名:");
    k.PartnerCaption = QStringLiteral("供应商");
    k.PartnerHint = QStringLiteral("输入供应商名称");
    k.PartnerTip = QStringLiteral("请输入供应商名称");
    k.ReceivableCaption = QStringLiteral("应付金额");
    k.PaidCaption = QStringLiteral("实付金额");
    k.PaidHint = QStringLiteral("输入实付金额");
    k.CashCategory = QStringLiteral("进货单付款");
    k.ListTitle = QStringLiteral("进货单列表");
    k.PaperKey = QStringLiteral("进货单列表纸张");
    k.ListPartnerCaption = QStringLiteral("供应商名称");
    k.ListAmountCaption = QStringLiteral("进货金额");
    k.ListHint = QStringLiteral("输入供应商名称或单据编号关键字查找");
    k.ListPrintRight = false;
    // Unlike the sales row, HC is not in this list of excluded fields.
    k.ExportExcluded = QStringLiteral("MX,ZY,ZDZK,JEZK,JSZH,Enabled");
    // The markers go by number, not by position: with first line 纸 and partner 甲 this reads
    // 从供应商【甲】处购进【纸】等货品.
    k.MemoFormat = QStringLiteral("从供应商【%2】处购进【%1】等货品");
    k.Price = DocFrameKind::LinePrice::Typed;
    k.Check = DocFrameKind::LineCheck::BelowCost;
    k.PriceFirst = false;
    k.Delivery = false;
    k.PointsFX = 0;
    k.AttrDirection = 1;
    // a receipt of a purchase order gives its quantities back when reversed
    k.OrderFollowUp = true;
    return k;
}

// Both returns: the list shows the memo where the bills show the order number, no delivery, no
// stock check, attributes typed.
void returnCommon(DocFrameKind &k)
{
    k.ListMidField = QStringLiteral("ZY");
    k.ListMidCaption = QStringLiteral("摘要");
    k.ListAmountCaption = QStringLiteral("退货金额");
    k.ExportExcluded = QStringLiteral("MX,HC,ZY,ZDZK,JEZK,JSZH,Enabled");
    k.PriceFirst = false;
    k.Delivery = false;
    k.AttrDirection = 1;
    // The default is true, so without this line a reversed return would be handled as one that
    // gives an order's quantities back.
    k.OrderFollowUp = false;
    k.PrintSignLabel = QStringLiteral("签名:");
    // Check is not set here and its default is Stock, so each return has to choose its own value
    // after this call.
    k.ArrearsWhenOverpaid = true;
}

DocFrameKind salesReturn()
{
    DocFrameKind k;
    // Runs before the row's own settings, so a value set further down wins over the common one.
    returnCommon(k);
    k.Sales = true;
    k.FormName = QStringLiteral("XSTHDForm");
    k.Caption = QStringLiteral("销售退货单");
    k.Prefix = QStringLiteral("TH");
    k.MC = QStringLiteral("销售退货单");
    k.RightNo = 9;
    k.UrlFX = 1;
    k.HeaderFX = -1;
    k.LinesFXF = 1;
    k.PrintKind = 11;
    k.PrintTitle = QStringLiteral("销 售 退 货 单");
    k.PrintSummary = QStringLiteral("本单合计:%1元 优惠:%2元 应付:%3元 实付:%4元");
    k.PartnerCaption = QStringLiteral("客户");
    k.PartnerHint = QStringLiteral("输入客户名称");
    k.PartnerTip = QStringLiteral("请输入客户名称");
    k.ReceivableCaption = QStringLiteral("应付金额");
    k.PaidCaption = QStringLiteral("实付金额");
    k.PaidHint = QStringLiteral("输入实付金额");
    k.CashCategory = QStringLiteral("销售退货单付款");
    k.ListTitle = QStringLiteral("销售退货单列表");
    k.PaperKey = QStringLiteral("销售退货单列表纸张");
    k.ListPartnerCaption = QStringLiteral("客户名称");
    k.ListHint = QStringLiteral("输入客户名称或单据编号关键字查找");
    k.MemoFormat = QStringLiteral("客户【%2】退回了【%1】等货品");
    k.Price = DocFrameKind::LinePrice::Return;
    // Needed to turn off the default Stock check, since this return brings goods in.
    k.Check = DocFrameKind::LineCheck::None;
    k.ServerCost = true;
    // Opposite to the 1 of a sale, so the points of a return go the other way.
    k.PointsFX = -1;
    k.PointsNote = QStringLiteral("退货积分");
    k.RelatedPrefix = QStringLiteral("XS");
    k.RelatedButton = QStringLiteral("查看相关销售单");
    k.RelatedTitle = QStringLiteral("相关销售单列表");
    k.RelatedNoPartnerTip = QStringLiteral("还未输入客户,不能查看相关销售单据!");
    k.RelatedNoneTip = QStringLiteral("输入客户目前还没有相关销售单据!");
    k.RelatedAmountCaption = QStringLiteral("销售金额");
    k.RelatedReceivableCaption = QStringLiteral("应收金额");
    k.RelatedPaidCaption = QStringLiteral("实收金额");
    return k;
}

DocFrameKind purchaseReturn()
{
    DocFrameKind k;
    returnCommon(k);
    k.Sales = false;
    k.FormName = QStringLiteral("JHTHDForm");
    k.Caption = QStringLiteral("进货退货单");
    k.Prefix = QStringLiteral("FH");
    k.MC = QStringLiteral("进货退货单");
    k.RightNo = 8;
    k.UrlFX = -1;
    k.HeaderFX = 1;
    k.LinesFXF = -1;
    // The only row here that turns this off; the others keep the default and read PID and QT on
    // the reload.
    k.LinesWithAttr = false;
    k.PrintKind = 12;
    k.PrintTitle = QStringLiteral("进 货 退 货 单");
    k.PrintSummary = QStringLiteral("本单合计:%1元 优惠:%2元 应收:%3元 实收:%4元");
    k.PartnerCaption = QStringLiteral("供应商");
    k.PartnerHint = QStringLiteral("输入供应商名称");
    k.PartnerTip = QStringLiteral("请输入供应商名称");
    k.ReceivableCaption = QStringLiteral("应收金额");
    k.PaidCaption = QStringLiteral("实收金额");
    k.PaidHint = QStringLiteral("输入实收金额");
    k.CashCategory = QStringLiteral("进货退货单收款");
    k.ListTitle = QStringLiteral("进货退货单列表");
    k.PaperKey = QStringLiteral("进货退货单列表纸张");
    k.ListPartnerCaption = QStringLiteral("供应商名称");
    k.ListHint = QStringLiteral("输入供应商名称或单据编号关键字查找");
    k.MemoFormat = QStringLiteral("退回【%1】等货品给供应商【%2】");
    k.Price = DocFrameKind::LinePrice::Typed;
    // A purchase return does get a per-line check, the same one as the purchase bill, where the
    // sales return has none.
    k.Check = DocFrameKind::LineCheck::BelowCost;
    k.PointsFX = 0;
    k.RelatedPrefix = QStringLiteral("JH");
    k.RelatedButton = QStringLiteral("查看相关进货单");
    k.RelatedTitle = QStringLiteral("相关进货单列表");
    k.RelatedNoPartnerTip = QStringLiteral("还未输入供应商,不能查看相关进货单据!");
    k.RelatedNoneTip = QStringLiteral("输入供应商目前还没有相关进货单据!");
    k.RelatedAmountCaption = QStringLiteral("进货金额");
    k.RelatedReceivableCaption = QStringLiteral("应付金额");
    k.RelatedPaidCaption = QStringLiteral("实付金额");
    // The related list holds purchase bills, so their form's right is asked. The sales return
    // leaves this field empty.
    k.RelatedQueryRightForm = QStringLiteral("JHDForm");
    k.ListSecondSort = false;
    return k;
}

DocFrameKind priceProtection()
{
    // Copies the purchase row, so the supplier captions, typed prices, HeaderFX of -1 and the lack
    // of points and delivery come from there.
    DocFrameKind k = purchaseBill();
    k.FormName = QStringLiteral("JGBHDForm");
    k.Caption = QStringLiteral("价保单");
    k.Prefix = QStringLiteral("JB");
    k.MC = QStringLiteral("货品价保单");
    k.RightNo = 53;
    // Overrides the 1 of the purchase row: the post has no stock direction, while the stored lines
    // keep LinesFXF at 1.
    k.UrlFX = 0;
    k.LinesFXF = 1;
    k.PrintKind = 16;
    k.PrintTitle = QStringLiteral("商 品 价 保 单");
    k.PrintSummary = QStringLiteral("价保金额合计:%1元 应收:%2元 实收:%3元");
    // The copied row carries a signature label, so it has to be emptied explicitly.
    k.PrintSignLabel.clear();
    k.ListTitle = QStringLiteral("价保单列表");
    // Columns, captions and widths are parallel lists of ten entries matched by position. The
    // fourth, for example, is RYA with the caption 供应商名称 and width 120. Add, remove or move an
    // entry in all three together.
    k.ListColumns = {"HH", "RQA", "DJID", "RYA", "ZY", "DHJE", "YSYFJE", "RYB", "HC", "MX"};
    k.ListCaptions = {"行号",     "单据日期", "单据编号", "供应商名称", "摘要",
                      "价保数量", "价保差额", "业务",     "红冲",       "单据"};
    k.ListWidths = {48, 80, 120, 120, 160, 80, 80, 60, 50, 50};
    k.ListHidden = {"Enabled", "RYAID"};
    // Replaces the default sums, which name JE and JEF; this list has neither column.
    k.ListSums = QStringLiteral("DHJE,YSYFJE");
    // the list has no JE: the note names the protected amount
    k.ReversalAmount = QStringLiteral("YSYFJE");
    k.ListPrintRight = false;
    k.ExportExcluded = QStringLiteral("MX,ZY,ZDZK,JEZK,JSZH,Enabled");
    k.MemoFormat = QStringLiteral("【%1】被【%2】进行了价保");
    k.Check = DocFrameKind::LineCheck::None;
    k.Footer = false;
    // The purchase row sets this to true, so it has to be switched off again here.
    k.OrderFollowUp = false;
    return k;
}

} // namespace

namespace {
// The list is a local static, so it is built on the first call from anywhere. A library that
// registers its row during start-up therefore finds the built-in rows already in place.
QList<DocFrameKind> &kindRows()
{
    static QList<DocFrameKind> rows = {salesBill(), purchaseBill(), salesReturn(), purchaseReturn(), priceProtection()};
    return rows;
}
} // namespace

const QList<DocFrameKind> &DocFrameKinds()
{
    return kindRows();
}

// Replacement is by exact prefix and takes the whole row; nothing of the old one is merged in. The
// row keeps its place in the list. A form holds its own copy of its row in K, so forms already
// created do not change.
void AddDocFrameKind(const DocFrameKind &Kind)
{
    for (DocFrameKind &k : kindRows())
        if (k.Prefix == Kind.Prefix) {
            k = Kind;
            return;
        }
    // Appending can move the list's storage, so a reference obtained earlier from DocFrameKindOf
    // must not be kept across this call; copy the row instead.
    kindRows() << Kind;
}

const DocFrameKind &DocFrameKindOf(const QString &Prefix)
{
    for (const DocFrameKind &k : DocFrameKinds())
        if (k.Prefix == Prefix)
            return k;
    // An unknown prefix gives the first row, the one for XS, so a caller can tell a miss only by
    // comparing Prefix. first() is valid because the list starts with five rows and is only added
    // to or replaced in place.
    return DocFrameKinds().first();
}
