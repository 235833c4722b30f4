#pragma once
// The shop's option string (industry variant and business switches), kept on the central
// service per shop, and the copy of its switches into the shared line flags.
#include <QString>
#include <array>

class TBanBenManage
{
public:
    static constexpr int Length = 20;
    static constexpr int VariantCount = 6;

    TBanBenManage();

    QString OptionText;
    QString CardKeyCaption; // written and read by the card documents; not stored

    // Pads a shorter text with "0" up to 20 characters; a longer one stays whole.
    void SetOptionText(const QString &Text);

    // First two characters as a number, 0 when they are not one.
    int GetIndustryVariant() const;
    // The variant clamped into the tables (a stored value above 5 reads as the general variant).
    int VariantIndex() const;
    // Writes positions 1-2 and resets the switches the variant does not offer.
    void SetIndustryVariant(int Variant);

    bool GetSalesLineDiscount() const { return isOn(3); }
    bool GetPurchaseLineDiscount() const { return isOn(4); }
    bool GetSerialNumbers() const { return isOn(5); }
    bool GetBatchExpiry() const { return isOn(6); }
    bool GetMilkDeposit() const { return isOn(7); }
    bool GetColourSize() const { return isOn(8); }
    void SetSalesLineDiscount(bool On) { setOn(3, On); }
    void SetPurchaseLineDiscount(bool On) { setOn(4, On); }
    void SetSerialNumbers(bool On) { setOn(5, On); }
    void SetBatchExpiry(bool On) { setOn(6, On); }
    void SetMilkDeposit(bool On) { setOn(7, On); }
    void SetColourSize(bool On) { setOn(8, On); }

    int GetServiceTrade() const;
    void SetServiceTrade(int N);

    // Position 10 is inverted: "0" allows negative stock.
    bool GetNegativeStockAllowed() const { return charAt(10) == QLatin1Char('0'); }
    void SetNegativeStockAllowed(bool On) { setOn(10, !On); }
    bool GetNegativeStockPrompt() const { return isOn(11); }
    void SetNegativeStockPrompt(bool On) { setOn(11, On); }
    bool GetBelowCostPrompt() const { return isOn(12); }
    void SetBelowCostPrompt(bool On) { setOn(12, On); }
    bool GetFixedPriceLock() const { return isOn(13); }
    void SetFixedPriceLock(bool On) { setOn(13, On); }

private:
    QChar charAt(int Pos) const; // 1-based
    bool isOn(int Pos) const { return charAt(Pos) == QLatin1Char('1'); }
    void setAt(int Pos, QChar C);
    void setOn(int Pos, bool On) { setAt(Pos, On ? QLatin1Char('1') : QLatin1Char('0')); }
};

extern TBanBenManage ShopOptions;

extern const std::array<const char *, TBanBenManage::VariantCount> VariantShortNames;
extern const std::array<const char *, TBanBenManage::VariantCount> VariantProductNames;
extern const std::array<const char *, 5> CardKeyCaptions;

// Copies the switches of Options into the shared line flags (Flags()): the discount, serial,
// colour/size, batch and deposit switches, and the line attribute column (LineAttrColumn 0 hides
// the QT column; 1 serial numbers, 2 colour/size, 3 batches, with LineAttrCaption).
void ApplyOptionFlags(const TBanBenManage &Options);
