#pragma once
// Column model of the editable grids: one TGridCol per column position, held by TGridCols.
// Columns keep a stable identity (ColIndex) and a lookup key (ColName) while their positions change.
#include <QFont>
#include <QString>
#include <QStringList>
#include <functional>
#include <memory>
#include <vector>

class QMenu;
class TGridCols;
class TGridCol;

enum TAlignment { taLeftJustify, taRightJustify, taCenter };

enum TDataTypePro {
    dpString,
    dpInteger,
    dpDecimal,
    dpQuantity,
    dpPrice,
    dpCurrency,
    dpDiscount,
    dpTaxRate,
    dpDate,
    dpDateTime,
    dpCode,
    dpOrderNo
};

enum TControlType { ctDefault, ctButton, ctCheck, ctCombo, ctDate, ctCurrency };

// The database field types the grid keeps for storage and exports.
enum TFieldType {
    ftUnknown,
    ftString,
    ftSmallint,
    ftInteger,
    ftWord,
    ftBoolean,
    ftFloat,
    ftCurrency,
    ftDate,
    ftDateTime,
    ftGraphic
};

// dpDecimal .. dpTaxRate.
inline bool isNumericType(TDataTypePro t)
{
    return t >= dpDecimal && t <= dpTaxRate;
}

using TNotifyColChange = std::function<void(TGridCol *)>;

class TGridCol
{
public:
    explicit TGridCol(TGridCols *owner = nullptr);
    ~TGridCol();
    TGridCol(const TGridCol &) = delete;
    TGridCol &operator=(const TGridCol &) = delete;

    TGridCols *Collection() const { return m_owner; }
    int Index() const;

    // Attributes with rules.
    QString Caption() const { return m_caption; }
    QString Caption1() const { return m_caption1; }
    QString Caption2() const { return m_caption2; }
    void SetCaption(const QString &text);
    void SetCaption1(const QString &text);
    void SetCaption2(const QString &text);
    TDataTypePro DataTypePro() const { return m_dataTypePro; }
    void SetDataTypePro(TDataTypePro t);
    TControlType ControlType() const { return m_controlType; }
    void SetControlType(TControlType t);
    // An amount of money: a currency column, or one marked Money. Quantities share dpCurrency but
    // not this.
    bool IsMoney() const { return Money || m_controlType == ctCurrency; }
    int DataWidth() const { return m_dataWidth; }
    void SetDataWidth(int n);
    // The decimals in effect: the grid-wide override for the type when set, else the column's own.
    int DataDec() const { return GetDataDec(); }
    int GetDataDec() const;
    int OwnDataDec() const { return m_dataDec; }
    void SetDataDec(int n);
    QString EditMask() const { return m_editMask; }
    void SetEditMask(const QString &mask);
    bool ReadOnly() const { return m_readOnly; }
    void SetReadOnly(bool on);
    const QStringList &ComboItems() const { return m_comboItems; }
    void SetComboItems(const QStringList &items) { m_comboItems = items; }

    void Assign(const TGridCol &src);
    QString GetDisplayName() const;
    int GetLeft() const;
    int GetRight() const { return GetLeft() + Width; }
    void SetWidthAlign(int width, TAlignment align);
    // Copies every attribute and the unpublished state (used when columns are re-arranged in place).
    void CopyAll(const TGridCol &src);

    // Attributes carried as they are.
    TAlignment Alignment = taLeftJustify;
    int Width = 64;
    bool AutoEnter = false;
    QString FieldName;
    int ColIndex = 0;
    QString ColName = QStringLiteral("GridCol");
    int ImeMode = 0;
    QString ImeName;
    QMenu *PopupMenu = nullptr;
    TFieldType DataType = ftUnknown;
    bool ShowZero = false;
    // Money typed in the plain editor: shown, totalled and printed with two decimals in a grid that
    // fixes its totals to two, as a currency column is.
    bool Money = false;
    // A rate taken from other columns (a margin on cost): a row without a base has no rate, and its
    // cell is blank on screen and in an export, never a 0.
    bool Ratio = false;
    QFont TitleFont;
    QString CurValue;
    TNotifyColChange OnChange;
    bool EditReadOnly = false;
    // A typed number of this column may be below zero (document cells carry no sign otherwise).
    bool AllowNegative = false;
    // The tip shown next to the cell when a typed number is refused (a general one when empty).
    QString InputTip;
    QString CheckValue = QStringLiteral("1");
    bool IsSystemID = false;
    bool IsFixedVisible = false;
    int DoubleHeaderHeight = 0;
    bool ColSumFooter = true;
    bool SaveColCustom = true;
    int PrintFlag = 0;
    bool GetUniteHeader = false;
    bool FixColSumValue = false;
    QString ColSumValue;

    // Unpublished state.
    int HiddenWidth = 0;
    int HeaderLeft = 0;
    int HeaderTop = 0;
    QString BaseCaption;

private:
    void changed();
    TGridCols *m_owner;
    QString m_caption, m_caption1, m_caption2;
    TDataTypePro m_dataTypePro = dpString;
    TControlType m_controlType = ctDefault;
    int m_dataWidth = 0;
    int m_dataDec = 0;
    QString m_editMask;
    bool m_readOnly = false;
    QStringList m_comboItems;
};

class TGridHeaderControl;

class TGridCols
{
public:
    explicit TGridCols(TGridHeaderControl *owner = nullptr);
    ~TGridCols();

    TGridHeaderControl *Owner() const { return m_owner; }
    int Count() const { return int(m_items.size()); }
    TGridCol *Add();
    TGridCol *GetItem(int index) const; // throws std::out_of_range outside 0..Count-1
    TGridCol *operator[](int index) const { return GetItem(index); }
    void Delete(int index);
    void Clear();
    // Moves the item at from to to (items between shift one place towards from).
    void Move(int from, int to);
    int IndexOf(const TGridCol *col) const;
    void Update(TGridCol *col);

    TNotifyColChange OnChange;
    // Grid-wide decimal overrides; -1 means not set.
    int DefaultDecimal = -1, DecimalQTY = -1, DecimalPRI = -1, DecimalSUM = -1, DecimalDIS = -1, DecimalTAX = -1;

private:
    TGridHeaderControl *m_owner;
    std::vector<std::unique_ptr<TGridCol>> m_items;
};

// Owner of the column collection. The grid paints its own header, so this is never shown: it only
// passes section refreshes on (to the grid's repaint).
class TGridHeaderControl
{
public:
    TGridHeaderControl();
    TGridCols *Sections() { return &m_sections; }
    void UpdateSection(TGridCol *col);
    std::function<void(TGridCol *)> OnUpdate;
    int Height = 17;
    bool HotTrack = false;

private:
    TGridCols m_sections;
};
