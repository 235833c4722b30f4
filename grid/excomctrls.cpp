/*
 * Keeps the grid's columns in an ordered list that owns them, where a column's position is its
 * place in the list. A setter that calls changed() sends word through TGridCols::Update to the
 * header control, which passes it to OnUpdate. The data type governs other attributes: changing it
 * can overwrite alignment, width, decimals, mask and read-only state, so set the type before
 * adjusting those.
 */
#include "excomctrls.h"

#include <QGuiApplication>
#include <stdexcept>

// Add builds the column before it joins the list, so Count() is still the old size: the first
// column gets ColIndex 0, the fourth 3.
TGridCol::TGridCol(TGridCols *owner) : m_owner(owner)
{
    TitleFont = QGuiApplication::font();
    if (owner)
        ColIndex = owner->Count();
}

TGridCol::~TGridCol() = default;

int TGridCol::Index() const
{
    return m_owner ? m_owner->IndexOf(this) : -1;
}

void TGridCol::changed()
{
    // The last column reports itself and the others report null: of three columns, a change at
    // index 2 passes the column, one at index 0 passes nullptr.
    if (m_owner)
        m_owner->Update(Index() == m_owner->Count() - 1 ? this : nullptr);
}

void TGridCol::SetCaption(const QString &text)
{
    m_caption = text;
    // Only the first bar splits: "A|B|C" gives the parts "A" and "B|C".
    const int bar = text.indexOf(QLatin1Char('|'));
    if (bar < 0) {
        m_caption1.clear();
        m_caption2 = text;
    } else {
        m_caption1 = text.left(bar);
        m_caption2 = text.mid(bar + 1);
    }
    changed();
}

void TGridCol::SetCaption1(const QString &text)
{
    m_caption1 = text;
    if (!text.trimmed().isEmpty())
        m_caption = m_caption1 + QLatin1Char('|') + m_caption2;
    changed();
}

void TGridCol::SetCaption2(const QString &text)
{
    m_caption2 = text;
    // A blank first part is left out along with its bar, so the full caption never starts with an
    // empty half.
    m_caption = m_caption1.trimmed().isEmpty() ? text : m_caption1 + QLatin1Char('|') + m_caption2;
    changed();
}

void TGridCol::SetDataTypePro(TDataTypePro t)
{
    // Setting the same type again must not reset a width or decimals chosen since.
    if (t == m_dataTypePro)
        return;
    m_dataTypePro = t;
    switch (t) {
    case dpDecimal:
    case dpQuantity:
    case dpPrice:
        Alignment = taRightJustify;
        m_dataWidth = 15;
        m_dataDec = 4;
        break;
    case dpCurrency:
    case dpDiscount:
    case dpTaxRate:
        Alignment = taRightJustify;
        m_dataWidth = 15;
        m_dataDec = 2;
        break;
    case dpString:
        Alignment = taLeftJustify;
        break;
    case dpCode:
        DataType = ftString;
        m_dataDec = 0;
        m_editMask.clear();
        break;
    case dpOrderNo:
        Alignment = taLeftJustify;
        m_dataDec = 0;
        m_readOnly = true;
        break;
    default:
        break;
    }
    changed();
}

void TGridCol::SetControlType(TControlType t)
{
    m_controlType = t;
    // Currency brings its data type along, which right-aligns the column and gives it two decimals
    // unless it already had that type.
    if (t == ctCurrency)
        SetDataTypePro(dpCurrency);
    changed();
}

void TGridCol::SetDataWidth(int n)
{
    // The width must exceed the decimals by at least one: with 4 decimals, 5 is accepted and 4
    // becomes 6.
    m_dataWidth = n < m_dataDec + 1 ? 6 : n;
}

void TGridCol::SetDataDec(int n)
{
    // Checked against the current width, so set the width first: at width 15, 0 to 14 are accepted
    // and 15 becomes 0. Non-numeric types get 0.
    m_dataDec = (isNumericType(m_dataTypePro) && n >= 0 && n <= m_dataWidth - 1) ? n : 0;
}

int TGridCol::GetDataDec() const
{
    if (!m_owner)
        return 0;
    int o;
    switch (m_dataTypePro) {
    case dpDecimal:
    case dpQuantity:
        o = m_owner->DecimalQTY;
        break;
    case dpPrice:
        o = m_owner->DecimalPRI;
        break;
    case dpCurrency:
        o = m_owner->DecimalSUM;
        break;
    case dpDiscount:
        o = m_owner->DecimalDIS;
        break;
    case dpTaxRate:
        o = m_owner->DecimalTAX;
        break;
    default:
        o = m_owner->DefaultDecimal;
        break;
    }
    // An override of 0 counts as set. With 4 decimals of its own, a price column shows 2 when
    // DecimalPRI is 2, and 4 when it is -1.
    return o >= 0 ? o : m_dataDec;
}

void TGridCol::SetEditMask(const QString &mask)
{
    m_editMask = m_dataTypePro == dpOrderNo ? QString() : mask;
}

void TGridCol::SetReadOnly(bool on)
{
    // An order number column stays read-only whatever the caller asks.
    m_readOnly = m_dataTypePro == dpOrderNo ? true : on;
}

void TGridCol::Assign(const TGridCol &src)
{
    SetCaption(src.Caption());
    Width = src.Width;
    Alignment = src.Alignment;
}

QString TGridCol::GetDisplayName() const
{
    return m_caption.isEmpty() ? QStringLiteral("TGridCol") : m_caption;
}

int TGridCol::GetLeft() const
{
    int left = 0;
    if (!m_owner)
        return 0;
    const int me = Index();
    // Sums the widths of the columns before this one: after two of 64 the third starts at 128.
    for (int i = 0; i < me; ++i)
        left += m_owner->GetItem(i)->Width;
    return left;
}

void TGridCol::SetWidthAlign(int width, TAlignment align)
{
    Width = width;
    Alignment = align;
}

// Writes the fields directly, so no type rule alters the copied values and no change is reported.
// ColIndex and ColName travel with the content, while the owner stays. A new attribute has to be
// added here by hand.
void TGridCol::CopyAll(const TGridCol &src)
{
    TGridCols *keep = m_owner;
    m_caption = src.m_caption;
    m_caption1 = src.m_caption1;
    m_caption2 = src.m_caption2;
    m_dataTypePro = src.m_dataTypePro;
    m_controlType = src.m_controlType;
    m_dataWidth = src.m_dataWidth;
    m_dataDec = src.m_dataDec;
    m_editMask = src.m_editMask;
    m_readOnly = src.m_readOnly;
    m_comboItems = src.m_comboItems;
    Alignment = src.Alignment;
    Width = src.Width;
    AutoEnter = src.AutoEnter;
    FieldName = src.FieldName;
    ColIndex = src.ColIndex;
    ColName = src.ColName;
    ImeMode = src.ImeMode;
    ImeName = src.ImeName;
    PopupMenu = src.PopupMenu;
    DataType = src.DataType;
    ShowZero = src.ShowZero;
    Money = src.Money;
    Ratio = src.Ratio;
    TitleFont = src.TitleFont;
    CurValue = src.CurValue;
    OnChange = src.OnChange;
    EditReadOnly = src.EditReadOnly;
    AllowNegative = src.AllowNegative;
    InputTip = src.InputTip;
    CheckValue = src.CheckValue;
    IsSystemID = src.IsSystemID;
    IsFixedVisible = src.IsFixedVisible;
    DoubleHeaderHeight = src.DoubleHeaderHeight;
    ColSumFooter = src.ColSumFooter;
    SaveColCustom = src.SaveColCustom;
    PrintFlag = src.PrintFlag;
    GetUniteHeader = src.GetUniteHeader;
    FixColSumValue = src.FixColSumValue;
    ColSumValue = src.ColSumValue;
    HiddenWidth = src.HiddenWidth;
    HeaderLeft = src.HeaderLeft;
    HeaderTop = src.HeaderTop;
    BaseCaption = src.BaseCaption;
    m_owner = keep;
}

// ---------------------------------------------------------------------------------------------

TGridCols::TGridCols(TGridHeaderControl *owner) : m_owner(owner)
{
}

TGridCols::~TGridCols() = default;

TGridCol *TGridCols::Add()
{
    m_items.push_back(std::make_unique<TGridCol>(this));
    TGridCol *c = m_items.back().get();
    // The handler is copied at this moment; one assigned to the collection later does not reach
    // existing columns.
    c->OnChange = OnChange;
    if (OnChange)
        OnChange(nullptr);
    return c;
}

TGridCol *TGridCols::GetItem(int index) const
{
    if (index < 0 || index >= Count())
        throw std::out_of_range("List index out of bounds (" + std::to_string(index) + ")");
    return m_items[size_t(index)].get();
}

void TGridCols::Delete(int index)
{
    if (index >= 0 && index < Count())
        m_items.erase(m_items.begin() + index);
}

void TGridCols::Clear()
{
    m_items.clear();
}

void TGridCols::Move(int from, int to)
{
    if (from == to || from < 0 || to < 0 || from >= Count() || to >= Count())
        return;
    auto item = std::move(m_items[size_t(from)]);
    m_items.erase(m_items.begin() + from);
    // After the erase, to is already the final place: moving 0 to 2 in A B C D leaves B C D, then
    // B C A D. ColIndex values do not change.
    m_items.insert(m_items.begin() + to, std::move(item));
}

int TGridCols::IndexOf(const TGridCol *col) const
{
    for (size_t i = 0; i < m_items.size(); ++i)
        if (m_items[i].get() == col)
            return int(i);
    return -1;
}

void TGridCols::Update(TGridCol *col)
{
    if (m_owner)
        m_owner->UpdateSection(col);
}

TGridHeaderControl::TGridHeaderControl() : m_sections(this)
{
}

void TGridHeaderControl::UpdateSection(TGridCol *col)
{
    if (OnUpdate)
        OnUpdate(col);
}
