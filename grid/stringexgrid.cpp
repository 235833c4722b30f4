/*
 * Holds a grid's cell texts and objects in m_store and paints them, while row 0 of a grid with
 * fixed rows lives in the column captions instead. Row colours, fonts and check marks sit in side
 * tables indexed by row position; these may be shorter than the grid, and a missing entry means a
 * plain row. Code that inserts, removes or reorders rows must therefore shift the side tables
 * along with the cells. Text written through SetCells reaches CellChanged, which repaints and
 * refreshes the editor, and then CellWritten. Numbers are formatted only while painting, so the
 * stored text stays as entered.
 */
#include "stringexgrid.h"

#include "celltext.h"
#include "gridformat.h"
#include "inplaceedit.h"
#include "numberfit.h"

#include <QPainter>
#include <cmath>
#include <limits>

// ------------------------------------------------------------------------------------ views

int TStringExGridStrings::Count() const
{
    // m_row tells the direction of the view: when set, m_index is a row and i runs over its
    // columns, otherwise m_index is a column and i runs over the rows.
    return m_row ? m_grid->ColCount() : m_grid->RowCount();
}

QString TStringExGridStrings::Get(int i) const
{
    return m_row ? m_grid->Cells(i, m_index) : m_grid->Cells(m_index, i);
}

void TStringExGridStrings::Put(int i, const QString &s)
{
    if (m_row)
        m_grid->SetCells(i, m_index, s);
    else
        m_grid->SetCells(m_index, i, s);
}

QObject *TStringExGridStrings::GetObject(int i) const
{
    return m_row ? m_grid->Objects(i, m_index) : m_grid->Objects(m_index, i);
}

void TStringExGridStrings::PutObject(int i, QObject *o)
{
    if (m_row)
        m_grid->SetObjects(i, m_index, o);
    else
        m_grid->SetObjects(m_index, i, o);
}

// Fills the first empty cell and returns its place, or -1 when none is empty; the grid is not
// enlarged. In a column view place 0 is the header, so an empty caption is filled first.
int TStringExGridStrings::Add(const QString &s)
{
    for (int i = 0; i < Count(); ++i)
        if (Get(i).isEmpty()) {
            Put(i, s);
            return i;
        }
    return -1;
}

void TStringExGridStrings::Clear()
{
    for (int i = Count() - 1; i >= 0; --i) {
        Put(i, QString());
        PutObject(i, nullptr);
    }
}

// Entries beyond the end of the view are dropped, and cells beyond the end of src keep their text.
// The update state turns the repaints of the single data cells into one.
void TStringExGridStrings::Assign(const QStringList &src)
{
    m_grid->SetUpdateState(true);
    const int n = std::min<int>(Count(), int(src.size()));
    for (int i = 0; i < n; ++i)
        Put(i, src[i]);
    m_grid->SetUpdateState(false);
}

QStringList TStringExGridStrings::ToList() const
{
    QStringList l;
    for (int i = 0; i < Count(); ++i)
        l << Get(i);
    return l;
}

// ------------------------------------------------------------------------------------ grid

TStringExGrid::TStringExGrid(QWidget *parent) : TDrawExGrid(parent)
{
    OnSizeLineDblClick = [this](int c, bool &canLock) {
        // With Ctrl held a double click on a size line fits all columns, otherwise only the column
        // at that line.
        if (QGuiApplication::keyboardModifiers() & Qt::ControlModifier) {
            try {
                AutoSizeColumn(-1);
            } catch (...) {
            }
        } else if (c >= 0 && c < GridCols()->Count()) {
            AutoSizeColumn(c);
        }
        canLock = false;
    };
}

TStringExGrid::~TStringExGrid()
{
    // A layout the user changed with the mouse is kept for the next time.
    if (SetupChanged)
        SaveColSetup();
}

QString TStringExGrid::Cells(int c, int r) const
{
    // Header text comes from the caption's Caption2, and a column out of range gives an empty
    // text.
    if (r == 0 && FixedRows() > 0)
        return c >= 0 && c < ColCount() ? Column(c)->Caption2() : QString();
    return m_store.text(c, r);
}

void TStringExGrid::SetCells(int c, int r, const QString &v)
{
    // Writing a header past the last column adds columns up to it. This branch returns before
    // CellWritten, so a caption change is not reported as a cell change.
    if (r == 0 && FixedRows() > 0) {
        if (c >= ColCount())
            SetColCount(c + 1);
        Column(c)->SetCaption(v);
        InvalidateGrid();
        return;
    }
    // Both notices depend on the store's answer, so CellWritten does not run when setText returns
    // false.
    if (m_store.setText(c, r, v)) {
        CellChanged(c, r);
        CellWritten(c, r);
    }
}

QObject *TStringExGrid::Objects(int c, int r) const
{
    return m_store.object(c, r);
}

void TStringExGrid::SetObjects(int c, int r, QObject *o)
{
    m_store.setObject(c, r, o);
    CellChanged(c, r);
}

QString TStringExGrid::CellsByIndex(int colIndex, int r) const
{
    // ColIndex stays with a column when it is moved, so it is turned into the present position on
    // each call. An unknown index reads as empty text, and SetCellsByIndex ignores a write to it.
    const int c = PositionOfColIndex(colIndex);
    return c >= 0 ? Cells(c, r) : QString();
}

void TStringExGrid::SetCellsByIndex(int colIndex, int r, const QString &v)
{
    const int c = PositionOfColIndex(colIndex);
    if (c >= 0)
        SetCells(c, r, v);
}

QString TStringExGrid::CellsByName(const QString &colName, int r) const
{
    const int c = IndexOfColName(colName);
    return c >= 0 ? Cells(c, r) : QString();
}

void TStringExGrid::SetCellsByName(const QString &colName, int r, const QString &v)
{
    const int c = IndexOfColName(colName);
    if (c >= 0)
        SetCells(c, r, v);
}

int TStringExGrid::CurColIndex() const
{
    return Col() < GridCols()->Count() ? Column(Col())->ColIndex : -1;
}

void TStringExGrid::CellChanged(int c, int r)
{
    // During a batch only a flag is set; SetUpdateState(false) then repaints once.
    if (m_viewsUpdating)
        m_repaintPending = true;
    else
        InvalidateCell(c, r);
    // The editor over the current cell must show the new text too, except while it is locked
    // because the text came from the editor itself.
    if (c == Col() && r == Row() && m_editorLock == 0 && InplaceEditor())
        InvalidateEditor();
}

// This is a plain flag and not a counter: in nested batches the first call with false ends them
// all.
void TStringExGrid::SetUpdateState(bool updating)
{
    m_viewsUpdating = updating;
    if (!updating && m_repaintPending) {
        m_repaintPending = false;
        InvalidateGrid();
    }
}

QString TStringExGrid::GetEditText(int c, int r)
{
    // Reads the store itself, not the formatted text on screen, and OnGetEditText may then replace
    // what the editor gets.
    QString t = m_store.text(c, r);
    if (OnGetEditText)
        OnGetEditText(this, c, r, t);
    return t;
}

void TStringExGrid::SetEditText(int c, int r, const QString &value)
{
    // Without the lock, SetCells would reach CellChanged and refresh the editor from the cell in
    // the middle of typing. The base class is told after the unlock, when the cell already holds
    // the value.
    LockEditorUpdate();
    if (value != Cells(c, r))
        SetCells(c, r, value);
    UnlockEditorUpdate();
    TDrawExGrid::SetEditText(c, r, value);
}

void TStringExGrid::ColumnMoved(int from, int to)
{
    // The store moves its texts first, so the repaint and the base class's handling find them at
    // their new positions.
    m_store.moveColumn(from, to);
    InvalidateGrid();
    TDrawExGrid::ColumnMoved(from, to);
}

void TStringExGrid::RowMoved(int from, int to)
{
    m_store.moveRow(from, to);
    InvalidateGrid();
    TDrawExGrid::RowMoved(from, to);
}

void TStringExGrid::AfterRowMoved(int from, int to)
{
    if (m_createLinkGrid && m_linkGrid)
        m_linkGrid->MoveRow(from, to);
}

void TStringExGrid::SetRowCount(int n)
{
    TDrawExGrid::SetRowCount(n);
    // Only a link grid created here follows the row count. One given to SetLinkGrid leaves
    // m_createLinkGrid off and keeps its own count.
    if (m_createLinkGrid && m_linkGrid)
        m_linkGrid->SetRowCount(n);
}

void TStringExGrid::SetLinkGrid(TStringExGrid *g)
{
    // A grid linked to itself would make PermuteRows call itself without end.
    if (g == this || g == m_linkGrid)
        return;
    // Ends the grid's own link grid, if there is one. The grid passed in stays its owner's:
    // nothing here deletes it.
    SetCreateLinkGrid(false);
    m_linkGrid = g;
}

void TStringExGrid::SetCreateLinkGrid(bool on)
{
    if (on == m_createLinkGrid)
        return;
    m_createLinkGrid = on;
    if (on) {
        m_ownLinkGrid = std::make_unique<TStringExGrid>();
        m_ownLinkGrid->setObjectName(QStringLiteral("LinkGrid"));
        m_ownLinkGrid->SetColCount(10);
        m_ownLinkGrid->SetRowCount(RowCount());
        m_ownLinkGrid->setProperty("tag", 99);
        m_linkGrid = m_ownLinkGrid.get();
    } else {
        // The link is cleared only when it points to the own grid, which is deleted next; a link
        // to another grid stays.
        if (m_linkGrid == m_ownLinkGrid.get())
            m_linkGrid = nullptr;
        m_ownLinkGrid.reset();
    }
}

void TStringExGrid::resetRowSides(int r)
{
    // The tables grow only when something is set, so a row past their end is plain already.
    if (size_t(r) < m_rowColors.size())
        m_rowColors[size_t(r)] = QColor();
    if (size_t(r) < m_rowFonts.size())
        m_rowFonts[size_t(r)].reset();
    if (size_t(r) < m_rowChecked.size())
        m_rowChecked[size_t(r)] = 0;
}

// The row is added at the end and then moved into place. With rows 0 to 4, InsertRow(2) makes row
// 5 and moves it to 2, and the former row 2 becomes 3. A row of 0 or less means append. Returns
// false, with nothing changed here, when OnRowAdding refuses.
bool TStringExGrid::InsertRow(int row)
{
    bool can = true;
    if (OnRowAdding)
        OnRowAdding(row, can);
    if (!can)
        return false;
    SetRowCount(RowCount() + 1);
    const int last = RowCount() - 1;
    // The heights table may already have an entry at this position, which must not give the new
    // row its height.
    if (size_t(last) < m_rowHeights.size())
        m_rowHeights[size_t(last)] = DefaultRowHeight();
    if (row <= 0) {
        row = last;
    } else if (row < last) {
        MoveRow(last, row);
        // The side tables stay with their positions; the new row starts plain.
        for (int r = last; r > row; --r) {
            // Running from the end down, each entry is copied on before it is overwritten;
            // upwards, the first one would be repeated through all rows.
            if (size_t(r) < m_rowColors.size())
                m_rowColors[size_t(r)] = m_rowColors[size_t(r) - 1];
            if (size_t(r) < m_rowFonts.size())
                m_rowFonts[size_t(r)] = m_rowFonts[size_t(r) - 1];
            if (size_t(r) < m_rowChecked.size())
                m_rowChecked[size_t(r)] = m_rowChecked[size_t(r) - 1];
        }
        resetRowSides(row);
    }
    SetRow(row);
    return true;
}

// Returns 1 when a row was taken out and 0 otherwise. A 0 does not mean that nothing happened: in
// a grid of two rows or fewer the row is emptied but stays.
int TStringExGrid::RemoveRow(int row)
{
    bool can = true;
    if (OnRowDeleting)
        OnRowDeleting(row, can);
    if (!can || row > RowCount() - 1 || row < 0)
        return 0;
    ClearRow(row);
    if (RowCount() <= 2)
        return 0;
    const int last = RowCount() - 1;
    if (row == Row()) {
        // The selection leaves the row before it goes: to the row below, or from the last row to
        // the one above. It is not moved into the fixed rows.
        const int next = row < last ? row + 1 : row - 1;
        if (next >= FixedRows())
            MoveCurrent(Col(), next, true, false);
    }
    // SetRowCount cuts rows off at the end, so the row to be removed has to be there first.
    if (row != last)
        MoveRow(row, last);
    for (int r = row; r < last; ++r) {
        // Removing row 2 of rows 0 to 4 gives row 2 the sides of row 3 and row 3 those of row 4. A
        // colour equal to the grid's own Color is stored as unset, so that the row keeps following
        // Color.
        SetRowColor(r, RowColor(r + 1) == Color ? QColor() : RowColor(r + 1));
        if (size_t(r + 1) < m_rowFonts.size() && m_rowFonts[size_t(r) + 1])
            SetRowFont(r, *m_rowFonts[size_t(r) + 1]);
        else if (size_t(r) < m_rowFonts.size())
            m_rowFonts[size_t(r)].reset();
        SetRowChecked(r, RowChecked(r + 1));
    }
    // The tables are not shortened, so entries left here would show up on the next row added at
    // this position.
    resetRowSides(last);
    SetRowCount(RowCount() - 1);
    return 1;
}

void TStringExGrid::ClearRow(int row)
{
    // For a fixed row this wipes the column definitions, names and types included, so lookups by
    // column name no longer find those columns.
    if (row < FixedRows()) {
        for (int c = 0; c < GridCols()->Count(); ++c) {
            TGridCol *col = Column(c);
            col->ColName.clear();
            col->SetCaption(QString());
            col->IsSystemID = false;
            col->SetDataTypePro(dpString);
            col->SetControlType(ctDefault);
        }
    } else {
        m_store.clearRow(row);
        resetRowSides(row);
        InvalidateRow(row);
        if (row == Row() && InplaceEditor())
            InvalidateEditor();
    }
    if (m_createLinkGrid && m_linkGrid)
        m_linkGrid->ClearRow(row);
}

void TStringExGrid::ClearAll()
{
    // Row by row, but one repaint: the filter clears grids of many thousand rows.
    for (int r = 1; r < RowCount(); ++r) {
        // Fixed rows below row 0 take the ClearRow path, which works on the columns and not on the
        // store.
        if (r < FixedRows()) {
            ClearRow(r);
            continue;
        }
        m_store.clearRow(r);
        resetRowSides(r);
    }
    InvalidateGrid();
    if (InplaceEditor())
        InplaceEditor()->setText(QString());
    if (m_createLinkGrid && m_linkGrid)
        m_linkGrid->ClearAll();
    // The rows a filter snapshot belonged to are gone, so the filter state ends with them.
    FilterOff = true;
    m_filterSnapshot.reset();
}

// order[i] is the present row number, not an offset, of the row that goes to first + i: with first
// 1 and order {3, 1, 2}, row 1 gets the old row 3, row 2 the old 1 and row 3 the old 2. Each row
// may appear only once, because the side values are moved out of their old places.
void TStringExGrid::PermuteRows(int first, const std::vector<int> &order)
{
    if (order.empty())
        return;
    m_store.permuteRows(first, order);
    // One past the highest row read or written: first 1 with order {5, 2} writes rows 1 and 2 but
    // reads row 5, so top is 6.
    size_t top = size_t(first) + order.size();
    for (int o : order)
        top = std::max(top, size_t(o) + 1);
    auto permute = [&](auto &v, const auto &def) {
        if (v.size() <= size_t(first))
            return; // nothing set there
        // A table reaching only part of the way is filled up with plain entries, so that no index
        // below runs past its end.
        if (v.size() < top)
            v.resize(top, def);
        // The values are gathered aside first, since writing in place would overwrite rows still
        // to be read.
        std::vector<std::decay_t<decltype(v[0])>> moved(order.size());
        for (size_t i = 0; i < order.size(); ++i)
            moved[i] = std::move(v[size_t(order[i])]);
        for (size_t i = 0; i < order.size(); ++i)
            v[size_t(first) + i] = std::move(moved[i]);
    };
    permute(m_rowColors, QColor());
    permute(m_rowFonts, std::optional<QFont>());
    permute(m_rowChecked, char(0));
    if (m_linkGrid)
        m_linkGrid->PermuteRows(first, order);
    InvalidateGrid();
    // The current cell keeps its position but may now hold another row's text, so its editor has
    // to be refreshed.
    if (Row() >= first && size_t(Row()) < size_t(first) + order.size() && m_editorLock == 0 && InplaceEditor())
        InvalidateEditor();
}

void TStringExGrid::RowSides(int r, QColor &color, std::optional<QFont> &font, bool &mark) const
{
    // An invalid colour and an empty font mean that nothing was set for the row.
    color = size_t(r) < m_rowColors.size() ? m_rowColors[size_t(r)] : QColor();
    font = size_t(r) < m_rowFonts.size() ? m_rowFonts[size_t(r)] : std::nullopt;
    mark = RowChecked(r);
}

// Puts a whole row in without SetCells: no CellWritten, no editor refresh and no repaint, which
// are left to the caller. The check mark that RowSides also reads is not set here.
void TStringExGrid::PutRowRaw(int r, std::shared_ptr<const CellStore::Row> cells, const QColor &color,
                              const std::optional<QFont> &font)
{
    m_store.putRow(r, std::move(cells));
    // An unset colour is still written where the table has an entry, or the row's former colour
    // would remain; otherwise the table is not enlarged for it. The font below follows the same
    // rule.
    if (color.isValid() || size_t(r) < m_rowColors.size()) {
        if (m_rowColors.size() <= size_t(r))
            m_rowColors.resize(size_t(r) + 1);
        m_rowColors[size_t(r)] = color;
    }
    if (font || size_t(r) < m_rowFonts.size()) {
        if (m_rowFonts.size() <= size_t(r))
            m_rowFonts.resize(size_t(r) + 1);
        m_rowFonts[size_t(r)] = font;
    }
}

bool TStringExGrid::IsRowEmpty(int row) const
{
    // Cells with nothing but white space count as empty. For row 0 of a grid with fixed rows the
    // captions are tested.
    for (int c = 0; c < ColCount(); ++c)
        if (!Cells(c, row).trimmed().isEmpty())
            return false;
    return true;
}

int TStringExGrid::FindRowByText(int c, const QString &text) const
{
    // The whole text must match exactly, case included; the first matching row wins.
    for (int r = FixedRows(); r < RowCount(); ++r)
        if (m_store.view(c, r) == text)
            return r;
    return -1;
}

// False means an unknown column or a row out of range. An empty cell gives true with value 0, so
// the result does not tell an empty cell from a zero.
bool TStringExGrid::GetCellNumber(int row, const QString &colName, double &value)
{
    value = 0;
    const int c = IndexOfColName(colName);
    if (row < 1 || row >= RowCount() || c < 0)
        return false;
    QString t = Cells(c, row);
    // The number is read after the column's formatting has been applied to the copy t; the cell
    // itself is not changed.
    FormatCellValue(c, t);
    if (!t.trimmed().isEmpty())
        value = GridFormat::readNumber(t);
    return true;
}

void TStringExGrid::AutoSizeColumn(int c)
{
    if (c < 0) {
        for (int i = 0; i < ColCount(); ++i)
            AutoSizeColumn(i);
        return;
    }
    if (c >= ColCount())
        return;
    TGridCol *col = Column(c);
    const QFontMetrics fm(font());
    QString cap = col->Caption();
    int cut = cap.indexOf(QLatin1Char('|'));
    if (cut < 0)
        cut = cap.indexOf(QLatin1Char(';'));
    // Of a caption with '|' or ';' only the part from that sign on is measured, at most 20
    // characters of it.
    if (cut >= 0)
        cap = cap.mid(cut).left(20);
    const int h = fm.horizontalAdvance(cap) + 4;
    int m = 0;
    const bool numeric = col->DataType != ftUnknown && col->DataType != ftString;
    for (int r = FixedRows(); r < RowCount(); ++r) {
        int len;
        if (numeric) {
            double v = 0;
            GetCellNumber(r, col->ColName, v);
            // Whole digits, decimals and 4 to spare: 1234.5 in a column of two decimals counts 4 +
            // 2 + 4 = 10 characters.
            len = int(QString::number(std::trunc(std::fabs(v)), 'f', 0).size()) + col->OwnDataDec() + 4;
        } else {
            len = int(m_store.view(c, r).size()) + 4;
        }
        m = std::max(m, len);
    }
    // Setting a width here would bring a hidden column of width -1 back into view.
    if (ColWidths(c) == -1 || col->Width == -1)
        return;
    const int a = fm.horizontalAdvance(QLatin1Char('A'));
    // Cells are reckoned in widths of 'A': 10 characters of 8 pixels give 77, unless the caption
    // needs 80 or more, when it sets the width.
    SetColWidths(c, h < a * m ? a * m - 3 : h + 4);
}

void TStringExGrid::DrawCell(int c, int r, const QRect &rect, TGridDrawState state, QPainter &p)
{
    // Header cells are left to the base class entirely. For other cells the text is drawn here
    // first and the base class is called after it, on each way out.
    if (r < 1 && FixedRows() > 0) {
        TDrawExGrid::DrawCell(c, r, rect, state, p);
        return;
    }
    if (DefaultDrawing && c < GridCols()->Count()) {
        TGridCol *col = Column(c);
        const TControlType ct = col->ControlType();
        // Check cells and cells with drawn currency columns get no text here.
        const bool special = ct == ctCheck || (ct == ctCurrency && CurrencyStyle()->DrawCurrency);
        if (!special) {
            const TDataTypePro t = col->DataTypePro();
            QStringView view = m_store.view(c, r);
            QString text;
            if (isNumericType(t)) {
                // Shown formatted; the stored text is left as it is. What a cell shows does not
                // depend on which column is current.
                text = GridFormat::formatCellValue(view.toString(), GridFormat::maskFor(*col, NumSwitches()));
                // The test uses the formatted text, so a small value shown as 0.00 counts as zero
                // too: it appears as "0" or not at all.
                if (!text.trimmed().isEmpty() && GridFormat::readNumber(text) == 0)
                    text = col->ShowZero ? QStringLiteral("0") : QString();
                if (c == Col() && r == Row())
                    col->CurValue = text;
                // The view only points into text, so it must be set again whenever text changes,
                // as happens after fitting below.
                view = text;
            } else if (t == dpOrderNo) {
                // An order number column shows the row's position and ignores its stored text.
                text = QString::number(r);
                view = text;
            }
            if (!view.isEmpty()) {
                if (col->AutoEnter && (t == dpString || t == dpCode)) {
                    const QFontMetrics fm = p.fontMetrics();
                    const QString s = view.toString();
                    // The limit is counted in digit widths: a cell 80 pixels wide with 8-pixel
                    // digits gives 80 / 8 - 1 = 9. Characters above code 128 count as two.
                    const int l = rect.width() / std::max(1, fm.horizontalAdvance(QLatin1Char('0'))) - 1;
                    int bytes = 0, brk = -1;
                    for (int i = 0; i < s.size(); ++i) {
                        if (s[i] == QLatin1Char('\n')) {
                            brk = i;
                            break;
                        }
                        bytes += s[i].unicode() > 128 ? 2 : 1;
                        if (bytes > l) {
                            // With a limit of 9, twelve Latin letters pass it at index 9, so the
                            // break is at 8: eight letters above and four below.
                            brk = std::max(0, i - 1);
                            break;
                        }
                    }
                    if (brk >= 0) {
                        // There are two lines at most: further line breaks are removed and their
                        // text runs on in the second.
                        const QString l1 = s.left(brk), l2 = s.mid(brk).remove(QLatin1Char('\n'));
                        // Painting raises the row to two lines, but nothing here lowers it again
                        // when the text gets shorter.
                        if (RowHeights(r) < 2 * DefaultRowHeight())
                            SetRowHeights(r, 2 * DefaultRowHeight());
                        const int mid = rect.top() + rect.height() / 2 + 3;
                        const int lh = fm.boundingRect(QStringLiteral("Wg")).height() + 1;
                        CellText::flushBatch(p);
                        p.save();
                        p.setClipRect(rect);
                        p.drawText(QRect(rect.left() + 1, rect.top(), rect.width(), mid - rect.top()),
                                   Qt::AlignLeft | Qt::AlignVCenter, l1);
                        p.drawText(QRect(rect.left() + 1, mid, rect.width(), std::max(lh, rect.bottom() - mid)),
                                   Qt::AlignLeft | Qt::AlignTop, l2);
                        p.restore();
                        TDrawExGrid::DrawCell(c, r, rect, state, p);
                        return;
                    }
                }
                CellText &cellText = CellText::forPainter(p);
                // A negative result means the text cannot be drawn from the cache; it is then
                // measured and drawn by the painter.
                int cached = cellText.prepare(view);
                int tw = cached >= 0 ? cached : p.fontMetrics().horizontalAdvance(view.toString());
                // The 4 pixels are the margins of 2 on either side. Only numeric types are fitted;
                // other texts that are too wide are clipped.
                if (tw + 4 > rect.width() && isNumericType(t)) {
                    const FittedNumber fit = FitNumber(view.toString(), p.font(), rect.width() - 4, p.device());
                    if (fit.font != p.font()) {
                        // shrunk to fit: drawn the ordinary way in its own font
                        CellText::flushBatch(p);
                        const QFontMetrics fm(fit.font, p.device());
                        const int w = fm.horizontalAdvance(fit.text);
                        int x = rect.left() + 2;
                        if (col->Alignment == taRightJustify)
                            x = rect.right() + 1 - w - 2;
                        else if (col->Alignment == taCenter)
                            x = rect.left() + (rect.width() - w) / 2;
                        p.save();
                        p.setClipRect(rect);
                        p.setFont(fit.font);
                        p.drawText(QRect(x, rect.top() + 2, w, RowHeights(r)), Qt::AlignLeft | Qt::AlignVCenter,
                                   fit.text);
                        p.restore();
                        TDrawExGrid::DrawCell(c, r, rect, state, p);
                        return;
                    }
                    // The font is unchanged but the text may not be, so view, cache and width are
                    // all taken anew before the text is placed.
                    text = fit.text;
                    view = text;
                    cached = cellText.prepare(view);
                    tw = cached >= 0 ? cached : p.fontMetrics().horizontalAdvance(text);
                }
                int x = rect.left() + 2;
                if (col->Alignment == taRightJustify)
                    x = rect.right() + 1 - tw - 2;
                else if (col->Alignment == taCenter)
                    x = rect.left() + (rect.width() - tw) / 2;
                const int y = rect.top() + 2 + (RowHeights(r) - cellText.height()) / 2 + cellText.ascent();
                // The margin rule asks for a clip that, when the ink stays inside the cell, changes
                // no pixel: leave it out and keep the text in the row's batch. A cell cut by the
                // window's right edge is already clipped there.
                bool clip = tw + 4 > rect.width();
                if (clip && cached >= 0) {
                    QRect room = rect;
                    // Half the largest int is far beyond any window and still keeps QRect's width
                    // arithmetic from overflowing.
                    if (p.device() == viewport() && rect.right() + 1 >= viewport()->width())
                        room.setRight(std::numeric_limits<int>::max() / 2);
                    clip = !room.contains(cellText.inkRect().translated(x, y));
                }
                // Texts waiting in the batch must go out before the clip changes, or they would be
                // cut to this cell.
                if (clip || cached < 0)
                    CellText::flushBatch(p);
                if (clip) {
                    p.save();
                    p.setClipRect(rect);
                }
                if (cached >= 0)
                    cellText.draw(p, x, y);
                else
                    p.drawText(x, y, view.toString());
                if (clip) {
                    // The text must leave the batch while the clip still holds; after restore it
                    // would be drawn over the next cell.
                    CellText::flushBatch(p);
                    p.restore();
                }
            }
        }
    }
    TDrawExGrid::DrawCell(c, r, rect, state, p);
}
