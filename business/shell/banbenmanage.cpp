/*
 * Holds a shop's settings as one string of characters, where each switch or number sits at a fixed
 * position counted from 1. Reads and writes go through charAt and setAt, so a position beyond the
 * text reads as "0" and is created on writing. ApplyOptionFlags then copies the switches into the
 * shared line flags; a later change to the options reaches those flags only when it runs again.
 */
#include "banbenmanage.h"

#include "pubfunutil.h"
#include "pubvarunit.h"

TBanBenManage ShopOptions;

const std::array<const char *, TBanBenManage::VariantCount> VariantShortNames = {
    "通用版", "数码电器版", "服饰鞋帽版", "食药日化版", "母婴版", "持卡消费版"};
const std::array<const char *, TBanBenManage::VariantCount> VariantProductNames = {
    "QuelboUra管理软件通用版",     "QuelboUra管理软件数码电器版", "QuelboUra管理软件服饰鞋帽版",
    "QuelboUra管理软件食药日化版", "QuelboUra管理软件母婴版",     "QuelboUra管理软件持卡版"};
const std::array<const char *, 5> CardKeyCaptions = {"车牌号", "会员号", "会员号", "会员号", "会员号"};

TBanBenManage::TBanBenManage() : OptionText(Length, QLatin1Char('0'))
{
}

void TBanBenManage::SetOptionText(const QString &Text)
{
    OptionText = Text;
    if (OptionText.size() < Length)
        OptionText += QString(Length - OptionText.size(), QLatin1Char('0'));
}

QChar TBanBenManage::charAt(int Pos) const
{
    return Pos >= 1 && Pos <= OptionText.size() ? OptionText.at(Pos - 1) : QLatin1Char('0');
}

void TBanBenManage::setAt(int Pos, QChar C)
{
    if (Pos < 1)
        return;
    // Fills the gap with "0" so the positions skipped over read the same as before; writing
    // position 13 of a 10-character text first adds three.
    if (OptionText.size() < Pos)
        OptionText += QString(Pos - OptionText.size(), QLatin1Char('0'));
    OptionText[Pos - 1] = C;
}

int TBanBenManage::GetIndustryVariant() const
{
    bool ok = false;
    const int v = OptionText.left(2).toInt(&ok);
    return ok ? v : 0;
}

int TBanBenManage::VariantIndex() const
{
    const int v = GetIndustryVariant();
    return v >= 0 && v < VariantCount ? v : 0;
}

void TBanBenManage::SetIndustryVariant(int Variant)
{
    // Two digits keep the later positions in place: variant 3 is stored as "03", and of a longer
    // number only the last two digits remain.
    const QString digits = QStringLiteral("%1").arg(Variant, 2, 10, QLatin1Char('0')).right(2);
    setAt(1, digits.at(0));
    setAt(2, digits.at(1));
    // Switches each variant does not offer go back to off.
    static const std::array<std::initializer_list<int>, VariantCount> reset = {{
        {5, 6, 7, 8},
        {3, 4, 6, 7, 8},
        {5, 6, 7},
        {5, 7, 8},
        {5, 8},
        {5, 6, 7, 8},
    }};
    // An unknown variant has its digits stored but no row in the table, so the switches stay as
    // they are.
    if (Variant < 0 || Variant >= VariantCount)
        return;
    // Variant 1, for example, clears 3, 4, 6, 7 and 8 and leaves serial numbers at 5 as set.
    for (int pos : reset[size_t(Variant)])
        setOn(pos, false);
}

int TBanBenManage::GetServiceTrade() const
{
    return OptionDigitValue(charAt(9));
}

void TBanBenManage::SetServiceTrade(int N)
{
    setAt(9, OptionDigitChar(N));
}

void ApplyOptionFlags(const TBanBenManage &Options)
{
    PubVar::LineFlags &f = PubVar::Flags();
    f.SalesLineDiscountOn = Options.GetSalesLineDiscount();
    f.PurchaseLineDiscountOn = Options.GetPurchaseLineDiscount();
    f.SerialNumbersOn = Options.GetSerialNumbers();
    f.ColourSizeOn = Options.GetColourSize();
    f.BatchExpiryOn = Options.GetBatchExpiry();
    f.MilkDepositOn = Options.GetMilkDeposit();
    // Lines have one attribute column, so the order decides when several switches are on: serial
    // numbers win over colour/size, and that over batches.
    if (f.SerialNumbersOn) {
        f.LineAttrColumn = 1;
        f.LineAttrCaption = QStringLiteral("序列号");
    } else if (f.ColourSizeOn) {
        f.LineAttrColumn = 2;
        f.LineAttrCaption = QStringLiteral("颜色尺码");
    } else if (f.BatchExpiryOn) {
        f.LineAttrColumn = 3;
        f.LineAttrCaption = QStringLiteral("批号质保");
    } else {
        f.LineAttrColumn = 0; // caption stays as it was
    }
}
