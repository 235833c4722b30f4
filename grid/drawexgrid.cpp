/*
 * Turns the base grid's operations into optional callbacks and lets the column at each position
 * steer selection, edit masks and painting. Cell text is not kept here: it is fetched through
 * OnGetEditText and handed on through OnSetEditText. MouseToCell stores the column it finds in
 * SizingCol and a later ColWidthsChanged reports that value, so the hit test has to come first.
 * Moves and resizes set SetupChanged only while the left button is down.
 */
#include "drawexgrid.h"
#include "celltext.h"

#include "excurrency.h"

#include <QPainter>

TDrawExGrid::TDrawExGrid(QWidget *parent) : TCustomExGrid(parent)
{
}

// Lists are indexed by column position with the fixed columns counted, so with one fixed column
// entry 0 is skipped. A list shorter than count leaves names, captions and widths as they were,
// but a missing flag is switched off.
bool TDrawExGrid::InitColumns(int count, const QStringList &colNames, const QStringList &captions,
                              const std::vector<int> &widths, const std::vector<int> &visible,
                              const std::vector<int> &isSystemID, const std::vector<int> &readOnly,
                              const std::vector<int> &isFixedVisible)
{
    auto flag = [](const std::vector<int> &v, int i) { return size_t(i) < v.size() && v[size_t(i)] == 1; };
    if (ColCount() != count)
        SetColCount(count);
    for (int i = FixedCols(); i < count; ++i) {
        TGridCol *col = Column(i);
        if (i < colNames.size())
            col->ColName = colNames[i].left(255);
        if (i < captions.size())
            col->SetCaption(captions[i]);
        if (size_t(i) < widths.size())
            SetColWidths(i, widths[size_t(i)]);
        col->IsSystemID = flag(isSystemID, i);
        col->SetReadOnly(flag(readOnly, i));
        col->IsFixedVisible = flag(isFixedVisible, i);
    }
    // Hiding waits for a second pass, when all names, widths and flags are in place. HideColumn
    // takes a position, so j is first looked up as a column index.
    for (int j = FixedCols(); j < count; ++j) {
        if (size_t(j) >= visible.size())
            continue;
        const int fixedVisible = size_t(j) < isFixedVisible.size() ? isFixedVisible[size_t(j)] : 0;
        if (visible[size_t(j)] == 0 && fixedVisible == 0) {
            const int pos = PositionOfColIndex(j);
            if (pos >= 0)
                HideColumn(pos);
        }
    }
    return true;
}

void TDrawExGrid::MouseToCell(int x, int y, int &col, int &row)
{
    const TGridCoord c = MouseCoord(x, y);
    col = c.X;
    row = c.Y;
    SizingCol = col;
}

bool TDrawExGrid::SelectCell(int c, int r)
{
    if (ColWidths(c) <= 0)
        return false;
    bool can = true;
    if (OnSelectCell)
        OnSelectCell(this, c, r, can);
    // goEditing is decided again on each selection, so a read-only column does not leave editing
    // off for the next one.
    if (!IsReadOnly() && c < GridCols()->Count()) {
        if (Column(c)->ReadOnly())
            m_options &= ~goEditing;
        else
            m_options |= goEditing;
    }
    if (can)
        TCustomExGrid::SelectCell(c, r);
    return can;
}

void TDrawExGrid::DrawCell(int c, int r, const QRect &rect, TGridDrawState state, QPainter &p)
{
    if (c < GridCols()->Count() && r >= FixedRows()) {
        TGridCol *col = Column(c);
        if (col->ControlType() == ctCurrency && CurrencyStyle()->DrawCurrency) {
            CellText::flushBatch(p);
            const bool hl = (state & gdSelected) && (Options() & goDrawFocusSelected);
            const QPalette pal = palette();
            TMoneyStyle *ms = CurrencyStyle();
            ms->CurrencyFontColor = p.pen().color();
            // Keep the background the cell was given (row colour, zebra, selection).
            const QColor bg = hl ? pal.color(QPalette::Highlight) : p.background().color();
            ms->DrawValue(p, GetEditText(c, r), hl, rect, pal.color(QPalette::HighlightedText), bg);
        } else if (col->ControlType() == ctCheck) {
            CellText::flushBatch(p);
            drawGridCheckBox(p, rect, isCheckedText(GetEditText(c, r)), col->ReadOnly());
        }
    }
    // Runs last, so whatever the callback paints lies over the built-in cell.
    if (OnDrawCell) {
        CellText::flushBatch(p);
        OnDrawCell(this, c, r, rect, state, p);
    }
}

QString TDrawExGrid::GetEditText(int c, int r)
{
    QString t;
    if (OnGetEditText)
        OnGetEditText(this, c, r, t);
    return t;
}

void TDrawExGrid::SetEditText(int c, int r, const QString &value)
{
    if (OnSetEditText)
        OnSetEditText(this, c, r, value);
}

QString TDrawExGrid::GetEditMask(int c, int r)
{
    // The column's own mask is the starting value, which the callback may replace.
    QString m = c >= 0 && c < GridCols()->Count() ? Column(c)->EditMask() : QString();
    if (OnGetEditMask)
        OnGetEditMask(this, c, r, m);
    return m;
}

void TDrawExGrid::ColumnMoved(int from, int to)
{
    if (LeftButtonDown())
        SetupChanged = true;
    if (OnColumnMoved)
        OnColumnMoved(this, from, to);
}

void TDrawExGrid::RowMoved(int from, int to)
{
    if (OnRowMoved)
        OnRowMoved(this, from, to);
}

void TDrawExGrid::ColWidthsChanged()
{
    // Width changes made without the button held go to the base class only and do not reach
    // OnColumnSize.
    if (LeftButtonDown()) {
        SetupChanged = true;
        if (OnColumnSize)
            OnColumnSize(this, SizingCol);
    }
    TCustomExGrid::ColWidthsChanged();
}

void TDrawExGrid::TopLeftChanged()
{
    TCustomExGrid::TopLeftChanged();
    if (OnTopLeftChanged)
        OnTopLeftChanged(this);
}

void TDrawExGrid::PaintHeader(QPainter &p, const TGridDrawInfo &di)
{
    TCustomExGrid::PaintHeader(p, di);
    TMoneyStyle *ms = CurrencyStyle();
    if (!ms->DrawCurrency || !ms->ShowHeader)
        return;
    const int h = ms->CHNHeight();
    for (int c = 0; c < ColCount(); ++c) {
        TGridCol *col = Column(c);
        // Columns scrolled out of view are skipped: with FixedCols 1 and LeftCol 4, those are
        // columns 1 to 3.
        if (col->ControlType() != ctCurrency || ColWidths(c) <= 0 || (c >= FixedCols() && c < LeftCol()))
            continue;
        // The strip sits at the bottom of the header: a height of 40 and an h of 16 put its top at
        // 24.
        const QRect r(col->HeaderLeft, HeaderHeight - h, ColWidths(c), h);
        // The style object outlives this call, so the borrowed colour is put back after each
        // header.
        QColor keep = ms->HeaderColor;
        ms->HeaderColor = palette().color(QPalette::ToolTipBase);
        ms->DrawHeader(p, r);
        ms->HeaderColor = keep;
    }
}
