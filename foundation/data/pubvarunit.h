#pragma once
// What every document form shares: document type codes, the standard line column sets, the
// shop-wide line flags, the XML field writers of line records, small look-up lists, the records
// carried by type-ahead lists and the warehouse look-ups.
#include "reclisttext.h" // ListItem, UnescapeListItem

#include <QList>
#include <QPair>
#include <QString>
#include <QStringList>
#include <array>


namespace PubVar {

struct DocTypeCodes {
    static const std::array<const char *, 16> Codes;
    static const std::array<const char *, 16> Names;
};

// Standard document line columns (entry 0 is the first data column; callers put the row-number
// column in front when they pass these to a grid).
struct DocLineColumns {
    static constexpr int Count = 13;
    static const std::array<const char *, Count> Fields;
    static const std::array<const char *, Count> Captions;
    static const std::array<int, Count> Widths;
    static const std::array<int, Count> VisibleOn;
    static const std::array<int, Count> VisibleOff;
    static const std::array<int, Count> ReadOnly;
};

struct OrderLineColumns {
    static constexpr int Count = 15;
    static const std::array<const char *, Count> Fields;
    static const std::array<const char *, Count> CaptionsDeliver;
    static const std::array<const char *, Count> CaptionsReceive;
    static const std::array<int, Count> Widths;
    static const std::array<int, Count> VisibleOn;
    static const std::array<int, Count> VisibleOff;
    static const std::array<int, Count> ReadOnly;
};

// Shop-wide line flags, written by the shop options and the main window.
struct LineFlags {
    bool SalesLineDiscountOn = true;
    bool PurchaseLineDiscountOn = true;
    bool SerialNumbersOn = false;
    bool ColourSizeOn = false;
    bool BatchExpiryOn = false;
    bool MilkDepositOn = false;
    quint8 LineAttrColumn = 0;
    QString LineAttrCaption = QStringLiteral("颜色尺码");
};
LineFlags &Flags();

// Records carried by type-ahead lists (the list owns them).
struct TGoods : TListItemBlock {
    int ML_ID = 0;
    int ID = 0; // kept in TListItemBlock::Id as well
    QString TM, MC, GG, DW; // at most 30, 50, 80, 20 characters
    double DJ = 0;
    double SL = 0;
};
struct TPH_RQ : TListItemBlock {
    QString PH;
    int SCRQ = 0;
    int DQRQ = 0;
};
struct TCKInfoRec : TListItemBlock {
    int ID = 0;
    QString DWMC;
    QString Spare;
    QString HYKH;
};
// A card item as the card forms' item drop-down carries it: id, name, unit and price per use.
struct TUser_CZXF : TListItemBlock {
    int ID = 0;
    QString MC; // at most 50 characters
    QString DW; // at most 20 characters
    double DJ = 0;
};

// Look-up lists: name with its id.
using IdList = QList<QPair<QString, qint32>>;
QStringList &UnitNames();
IdList &AccountList();
IdList &WarehouseList();

QString DocTypeName(const QString &DocNo);
quint8 LineAttrKind();
void AddUnitName(const QString &Name);
QString AccountName(qint32 ID);

// Warehouse look-ups through the gateway (FillWarehouseEdit in pubvaredits.h).
bool LoadWarehouseList(IdList &List, bool WithAll);
QString WarehouseName(qint32 ID);
// The warehouse query and its reply parsing, apart from the gateway (reused by tests).
QString WarehouseSql();

QString FixWidthText(const QString &Text, int Width);
QString GoodsLineText(const TGoods &G);
QString BatchItemText(const TPH_RQ &R);
QString CardHolderText(const TCKInfoRec &R, const QString &CardWord);

QString CleanXmlText(const QString &Text);
QString XmlField(const QString &Name, const QString &Value);
QString XmlFieldInt(const QString &Name, qint64 Value);
QString XmlFieldFloat(const QString &Name, double Value);
bool InFieldList(const QString &FieldName, const QString &List, bool IgnoreCase);

QString LeftText(const QString &Text, int N);
int CommaIndexOf(const QString &Item, const QString &CommaText);
QString MulFloatText(const QString &A, const QString &B);

} // namespace PubVar
