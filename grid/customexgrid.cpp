/*
 * Keeps the grid's geometry and state: cell counts, widths and heights, the current cell, the
 * selection anchor and the first scrolled cell, with colours, fonts and check marks by row or
 * column. CalcDrawInfo works the layout out afresh from these on each call, and cell rectangles,
 * hit testing, scroll limits and scrolling into view are derived from its result. A change of
 * counts goes through ChangeSize, which brings the stored coordinates back into range before the
 * scroll bars and the repaint read them. Cell text is not held here: it comes through GetEditText,
 * one of the virtual hooks with plain defaults at the end.
 */
#include "customexgrid.h"

#include "clock.h"
#include "excurrency.h"
#include "inplaceedit.h"

#include <QApplication>
#include <QKeyEvent>
#include <QMenu>
#include <QScrollBar>

namespace {
// Throws and never returns, so a range check that calls it works as a guard: the code below the
// check can rely on the index.
[[noreturn]] void invalidOp(const char *msg)
{
    throw EInvalidGridOperation(msg);
}
// The bars hold a position from 0 to this, not a cell index; UpdateScrollRange maps cell to
// position and ModifyScrollBar maps back. Both divisions round down: with fixed 1 and a largest
// first cell of 101, cell 51 gives 50 * 127 / 100 = 63, and 63 gives back 63 * 100 / 127 + 1 = 50.
constexpr int kScrollRange = 127;
} // namespace

TCustomExGrid::TCustomExGrid(QWidget *parent) : QAbstractScrollArea(parent)
{
    // Entering and leaving are of the grid with its cell editor: the focus passing between the two
    // is neither.
    m_focusWatch = connect(qApp, &QApplication::focusChanged, this, [this](QWidget *from, QWidget *to) {
        // HoldsFocus is false for a null widget, so focus going to no widget at all counts as
        // leaving.
        const bool was = HoldsFocus(from), is = HoldsFocus(to);
        if (!was && is && OnEnter)
            OnEnter(this);
        else if (was && !is && OnExit && window()->isVisible()) // not while its window closes
            OnExit(this);
    });
    Color = palette().color(QPalette::Base);
    FixedColor = palette().color(QPalette::Button);
    BKColor = Qt::white;
    LineColor = QColor(0xC0, 0xC0, 0xC0);
    HeaderColor = palette().color(QPalette::Button);
    FooterColor = QColor(0xD9, 0xEE, 0xEE);
    EditFocusColor = QColor(0xE6, 0xF2, 0xFF);
    ZebraColor = QColor(0xE8, 0xFF, 0xEC);
    m_header = std::make_unique<TGridHeaderControl>();
    m_header->OnUpdate = [this](TGridCol *) { viewport()->update(); };
    m_money = std::make_unique<TMoneyStyle>();
    m_money->OnChange = [this] { viewport()->update(); };
    m_timer = new SeamTimer(this);
    m_timer->setInterval(60);
    connect(m_timer, &SeamTimer::timeout, this, &TCustomExGrid::timedScroll);
    setFocusPolicy(Qt::StrongFocus);
    viewport()->setMouseTracking(true);
    setAttribute(Qt::WA_InputMethodEnabled);
    // The size must be set before EnsureMissingColumns, which adds column objects up to
    // m_colCount. Called from the constructor, SizeChanged runs this class's empty version, not an
    // override.
    ChangeSize(2, 5);
    EnsureMissingColumns();
    m_cur = m_anchor = m_topLeft = {m_fixedCols, m_fixedRows};
    resize(2 * m_defaultColWidth + 4, 5 * m_defaultRowHeight + 4);
    for (QScrollBar *bar : {verticalScrollBar(), horizontalScrollBar()}) {
        const Qt::Orientation o = bar == verticalScrollBar() ? Qt::Vertical : Qt::Horizontal;
        // Qt sends actionTriggered when the slider position is already set but the value is not,
        // so the position is what gets passed on. scrollContentsBy is empty, so the grid moves
        // through this connection and not through the bars' values.
        connect(bar, &QScrollBar::actionTriggered, this,
                [this, o, bar](int action) { ModifyScrollBar(o, action, bar->sliderPosition()); });
    }
}

TCustomExGrid::~TCustomExGrid()
{
    // Qt itself would drop the connection as late as the QObject destructor. A focus change while
    // the widget is torn down would then run the lambda on members that are already gone.
    disconnect(m_focusWatch);
}

// ------------------------------------------------------------------------------------ extents

int TCustomExGrid::ColWidths(int c) const
{
    // A negative index turns into a huge size_t and so gets the default width, as does any index
    // while the table is still empty.
    return size_t(c) < m_colWidths.size() ? m_colWidths[size_t(c)] : m_defaultColWidth;
}

void TCustomExGrid::SetColWidths(int c, int w)
{
    if (c < 0 || c >= m_colCount)
        invalidOp("Grid index out of range");
    // The table stays empty until one column gets its own width. From then on it has an entry for
    // each column, and ChangeSize keeps its length in step with the count.
    if (m_colWidths.empty())
        m_colWidths.assign(size_t(m_colCount), m_defaultColWidth);
    m_colWidths[size_t(c)] = w;
    if (c < GridCols()->Count())
        Column(c)->Width = w;
    UpdateScrollRange();
    viewport()->update();
}

int TCustomExGrid::RowHeights(int r) const
{
    // With a fixed row, row 0 is the header and HeaderHeight overrides the height table.
    // CalcDrawInfo does the same through Extent0; the two must agree.
    if (r == 0 && m_fixedRows == 1)
        return HeaderHeight;
    return size_t(r) < m_rowHeights.size() ? m_rowHeights[size_t(r)] : m_defaultRowHeight;
}

void TCustomExGrid::SetRowHeights(int r, int h)
{
    if (r < 0 || r >= m_rowCount)
        invalidOp("Grid index out of range");
    if (m_rowHeights.empty())
        m_rowHeights.assign(size_t(m_rowCount), m_defaultRowHeight);
    m_rowHeights[size_t(r)] = h;
    UpdateScrollRange();
    viewport()->update();
}

bool TCustomExGrid::TabStops(int c) const
{
    return size_t(c) < m_tabStops.size() ? m_tabStops[size_t(c)] != 0 : true;
}

void TCustomExGrid::SetTabStops(int c, bool on)
{
    if (c < 0 || c >= m_colCount)
        invalidOp("Grid index out of range");
    if (m_tabStops.empty())
        m_tabStops.assign(size_t(m_colCount), 1);
    m_tabStops[size_t(c)] = on ? 1 : 0;
}

void TCustomExGrid::ChangeSize(int newColCount, int newRowCount)
{
    const int oldCols = m_colCount, oldRows = m_rowCount;
    // Read before the counts change. When a width table exists, added columns take the width of
    // the last old one: widths 64 and 100 grown to four columns become 64, 100, 100, 100.
    const int lastWidth = oldCols > 0 ? ColWidths(oldCols - 1) : m_defaultColWidth;
    m_colCount = newColCount;
    m_rowCount = newRowCount;
    if (!m_colWidths.empty())
        m_colWidths.resize(size_t(newColCount), lastWidth);
    if (!m_rowHeights.empty())
        m_rowHeights.resize(size_t(newRowCount), m_defaultRowHeight);
    if (!m_tabStops.empty())
        m_tabStops.resize(size_t(newColCount), 1);
    // Clamping comes first because the layout behind UpdateScrollRange starts at m_topLeft.
    // SizeChanged comes after both, so an override sees a consistent grid along with the old
    // counts.
    ClampCurrent();
    UpdateScrollRange();
    SizeChanged(oldCols, oldRows);
    viewport()->update();
}

void TCustomExGrid::ClampCurrent()
{
    auto clampC = [this](TGridCoord &p) {
        // The lower bound is itself held to the last index, since std::clamp is undefined when the
        // low bound exceeds the high one. One column with m_fixedCols still at 1 gives the bounds
        // 0 and 0.
        p.X = std::clamp(p.X, std::min(m_fixedCols, m_colCount - 1), m_colCount - 1);
        p.Y = std::clamp(p.Y, std::min(m_fixedRows, m_rowCount - 1), m_rowCount - 1);
    };
    clampC(m_cur);
    clampC(m_anchor);
    clampC(m_topLeft);
}

void TCustomExGrid::EnsureMissingColumns()
{
    // Only adds column objects, never removes them, so it does nothing when there are enough. Each
    // takes the width the layout already uses at that position, and is named by it, such as
    // GridCol3.
    while (GridCols()->Count() < m_colCount) {
        const int pos = GridCols()->Count();
        TGridCol *c = GridCols()->Add();
        c->ColName = QStringLiteral("GridCol") + QString::number(pos);
        c->Width = ColWidths(pos);
        c->Alignment = taLeftJustify;
        c->DataType = ftString;
        c->SetDataWidth(6);
        c->SetReadOnly(false);
    }
}

void TCustomExGrid::SetColCount(int n)
{
    // The column objects follow the number asked for, while the grid keeps at least one column.
    // SetColCount(0) deletes them all, sets the count to 1, and EnsureMissingColumns then puts in
    // one fresh default column.
    if (n < GridCols()->Count()) {
        while (GridCols()->Count() > std::max(n, 0))
            GridCols()->Delete(GridCols()->Count() - 1);
        viewport()->update();
    }
    n = std::max(1, n);
    // At least one column stays outside the fixed ones, which the current cell and the scrolling
    // need.
    if (m_fixedCols >= n)
        m_fixedCols = n - 1;
    if (n != m_colCount)
        ChangeSize(n, m_rowCount);
    EnsureMissingColumns();
    // A row selection reaches from the current cell to the anchor, so the anchor must follow the
    // last column when the count changes.
    if (m_options & goRowSelect)
        m_anchor.X = m_colCount - 1;
}

void TCustomExGrid::SetRowCount(int n)
{
    if (n <= 0)
        n = 1;
    if (m_fixedRows >= n)
        m_fixedRows = n - 1;
    if (n != m_rowCount)
        ChangeSize(m_colCount, n);
}

void TCustomExGrid::SetFixedCols(int n)
{
    if (n < 0)
        invalidOp("Grid index out of range");
    if (n >= m_colCount)
        invalidOp("Fixed column count must be less than column count");
    m_fixedCols = n;
    // The old positions may now lie among the fixed columns, so the view, the current cell and the
    // anchor all restart at the first cell that is not fixed.
    m_topLeft = m_cur = m_anchor = {m_fixedCols, m_fixedRows};
    if (m_options & goRowSelect)
        m_anchor.X = m_colCount - 1;
    UpdateScrollRange();
    viewport()->update();
}

void TCustomExGrid::SetFixedRows(int n)
{
    if (n < 0)
        invalidOp("Grid index out of range");
    if (n >= m_rowCount)
        invalidOp("Fixed row count must be less than row count");
    if (n > 1)
        throw EInvalidGridOperation("固定行数暂时只支持 0 或 1 ！");
    m_fixedRows = n;
    m_topLeft = m_cur = m_anchor = {m_fixedCols, m_fixedRows};
    if (m_options & goRowSelect)
        m_anchor.X = m_colCount - 1;
    UpdateScrollRange();
    viewport()->update();
}

void TCustomExGrid::SetDefaultColWidth(int w)
{
    m_defaultColWidth = w;
    // Drops the widths set for single columns; the empty table makes ColWidths return the new
    // default everywhere.
    m_colWidths.clear();
    UpdateScrollRange();
    viewport()->update();
}

void TCustomExGrid::SetDefaultRowHeight(int h)
{
    m_defaultRowHeight = h;
    m_rowHeights.clear();
    UpdateScrollRange();
    viewport()->update();
}

int TCustomExGrid::ColCountV() const
{
    int n = 0;
    // Hidden columns are those with a width of zero or less; they keep their index but are not
    // counted.
    for (int c = 0; c < m_colCount; ++c)
        n += ColWidths(c) > 0;
    return n;
}

int TCustomExGrid::VisibleColCount() const
{
    const auto di = CalcDrawInfo();
    // Counts by index, so a hidden column in between is included: first column 3 and last full
    // column 7 give 5. The result is at least 1, because calcAxis reports the first cell as the
    // last full one even when it does not fit.
    return di.Horz.LastFullVisibleCell - LeftCol() + 1;
}

int TCustomExGrid::VisibleRowCount() const
{
    const auto di = CalcDrawInfo();
    return di.Vert.LastFullVisibleCell - TopRow() + 1;
}

// ------------------------------------------------------------------------------------ layout

static void calcAxis(TGridAxisDrawInfo &a, int fixedCount, int firstCell, int cellCount, int clientExtent)
{
    a.FixedCellCount = fixedCount;
    a.FirstGridCell = firstCell;
    a.GridCellCount = cellCount;
    a.GridExtent = clientExtent;
    // pos is the running end of the cells, each with its line. With a client extent of 200, one
    // fixed cell and spans of 65, the ends are 65, 130, 195 and 260: cell 2 is the last full one,
    // FullVisBoundary is 195 and GridBoundary is 200, as cell 3 is cut.
    int pos = 0;
    for (int i = 0; i < fixedCount; ++i)
        pos += a.span(i);
    a.FixedBoundary = pos;
    a.FullVisBoundary = pos;
    // These values stand when not even the first scrolled cell fits; the index then still names a
    // real cell.
    a.LastFullVisibleCell = firstCell;
    a.GridBoundary = pos;
    for (int i = firstCell; i < cellCount; ++i) {
        pos += a.span(i);
        // The line after a cell may fall outside the client area: a cell ending at 195 with its
        // line counts as full in 194 pixels.
        if (pos > clientExtent + a.EffectiveLineWidth) {
            a.GridBoundary = clientExtent;
            return;
        }
        a.LastFullVisibleCell = i;
        a.FullVisBoundary = pos;
        a.GridBoundary = pos;
    }
}

TGridDrawInfo TCustomExGrid::CalcDrawInfo() const
{
    TGridDrawInfo di;
    // One line width serves the whole axis, so turning on either the fixed or the ordinary lines
    // reserves room for lines after every visible cell.
    di.Horz.EffectiveLineWidth = (m_options & (goFixedVertLine | goVertLine)) ? GridLineWidth : 0;
    di.Vert.EffectiveLineWidth = (m_options & (goFixedHorzLine | goHorzLine)) ? GridLineWidth : 0;
    // The result points into the grid's own tables. Use it at once and compute it again after a
    // change of counts, widths or heights.
    di.Horz.Extents = &m_colWidths;
    di.Horz.DefaultExtent = m_defaultColWidth;
    di.Vert.Extents = &m_rowHeights;
    di.Vert.DefaultExtent = m_defaultRowHeight;
    if (m_fixedRows == 1)
        di.Vert.Extent0 = HeaderHeight;
    const QSize vs = viewport()->size();
    // The footer takes its room from the rows here, so scroll limits and visible rows allow for
    // it: the default FooterHeight of 30 takes 26 pixels. A window lower than that gives an extent
    // of 0, not a negative one.
    const int h = vs.height() - (m_drawFooter ? FooterHeight - 4 : 0);
    calcAxis(di.Horz, m_fixedCols, m_topLeft.X, m_colCount, vs.width());
    calcAxis(di.Vert, m_fixedRows, m_topLeft.Y, m_rowCount, std::max(0, h));
    return di;
}

static bool axisRect(const TGridAxisDrawInfo &a, int idx, int &start, int &extent)
{
    // Finds where a cell starts and how much of it shows. The result is false for a hidden cell
    // and for one scrolled out on either side; the outputs are then not to be used.
    start = 0;
    extent = a.extent(idx);
    if (extent <= 0)
        return false;
    if (idx < a.FixedCellCount) {
        for (int i = 0; i < idx; ++i)
            start += a.span(i);
    } else {
        if (idx < a.FirstGridCell)
            return false;
        start = a.FixedBoundary;
        for (int i = a.FirstGridCell; i < idx; ++i) {
            start += a.span(i);
            // Stops at the client edge, so asking for a row far below the view costs no more than
            // walking the visible ones.
            if (start > a.GridExtent)
                return false;
        }
    }
    if (start >= a.GridBoundary && idx >= a.FixedCellCount)
        return false;
    // Cuts a partly visible cell at the edge: one starting at 195 with a width of 64 in 200 pixels
    // keeps 5.
    if (start + extent > a.GridExtent)
        extent = a.GridExtent - start;
    return extent > 0;
}

QRect TCustomExGrid::CellRect(int c, int r) const
{
    // An empty rectangle is the answer for an index out of range, a hidden cell and a cell out of
    // view alike; callers test for it before using the place.
    if (c < 0 || r < 0 || c >= m_colCount || r >= m_rowCount)
        return {};
    const auto di = CalcDrawInfo();
    int x, w, y, h;
    if (!axisRect(di.Horz, c, x, w) || !axisRect(di.Vert, r, y, h))
        return {};
    // A lone column is scrolled by pixels, not by cells, so its offset is taken off here.
    if (m_colCount == 1)
        x -= m_colOffset;
    return QRect(x, y, w, h);
}

int gridAxisCoord(const TGridAxisDrawInfo &a, int pos)
{
    if (pos < 0)
        return -1;
    int start = 0;
    // The fixed cells do not scroll and are searched from 0; past their boundary the search starts
    // at the first scrolled cell instead.
    if (pos < a.FixedBoundary) {
        for (int i = 0; i < a.FixedCellCount; ++i) {
            start += a.span(i);
            if (pos < start)
                return i;
        }
        return -1;
    }
    if (pos > a.GridBoundary)
        return -1;
    start = a.FixedBoundary;
    for (int i = a.FirstGridCell; i < a.GridCellCount; ++i) {
        start += a.span(i);
        // The line after a cell belongs to that cell, and a hidden cell adds nothing to start, so
        // it cannot be hit. With a fixed boundary of 65 and spans of 65 from cell 1, position 129
        // is cell 1 and 130 is cell 2.
        if (pos < start)
            return i;
        if (start > a.GridExtent)
            break;
    }
    return -1;
}

TGridCoord TCustomExGrid::MouseCoord(int x, int y) const
{
    const auto di = CalcDrawInfo();
    TGridCoord r{gridAxisCoord(di.Horz, x), gridAxisCoord(di.Vert, y)};
    // A miss on one axis makes the whole point a miss, so callers never get a valid column with an
    // invalid row.
    if (r.X < 0 || r.Y < 0)
        return {-1, -1};
    return r;
}

bool TCustomExGrid::CellVisibleRowQuick(int r) const
{
    if (r < m_fixedRows)
        return true;
    if (r < m_topLeft.Y)
        return false;
    // A cheap test that spares the layout, taking rows to be at least this high. With top row 1,
    // the default height of 18 and a view of 400 pixels, row 102 passes (100 * 4 = 400) and row
    // 103 does not. A row that passes may still be below the view.
    const int minH = std::max(1, std::min(m_defaultRowHeight, 4));
    // The product is taken in 64 bits, since a large row number times the height could overflow an
    // int.
    return qint64(r - m_topLeft.Y - 1) * minH <= viewport()->height();
}

// ------------------------------------------------------------------------------------ scrolling

int gridMaxTopLeft(const TGridAxisDrawInfo &a, int clientExtent)
{
    // Largest first cell that still shows the last cell in full.
    int avail = clientExtent - a.FixedBoundary;
    int i = a.GridCellCount - 1;
    int used = 0;
    // Fills the room from the last cell backwards. With 200 pixels, a fixed boundary of 65, spans
    // of 65 and ten cells, cells 9 and 8 use 130 of 135; a third does not fit, so the answer is 8.
    while (i >= a.FixedCellCount) {
        const int s = a.span(i);
        if (used + s > avail + a.EffectiveLineWidth)
            break;
        used += s;
        --i;
    }
    // A last cell too big for the room becomes the first cell itself. When everything fits, the
    // loop runs down to the fixed cells and the answer is the first cell after them.
    return std::max(a.FixedCellCount, std::min(a.GridCellCount - 1, i + 1));
}

void TCustomExGrid::UpdateScrollRange()
{
    const auto di = CalcDrawInfo();
    const int maxTop = gridMaxTopLeft(di.Vert, di.Vert.GridExtent);
    const int maxLeft = gridMaxTopLeft(di.Horz, di.Horz.GridExtent);
    auto setBar = [](QScrollBar *bar, int first, int fixed, int maxFirst) {
        // Signals are blocked because the bar is only being matched to the grid; the change is not
        // a scroll by the user.
        const QSignalBlocker block(bar);
        if (maxFirst <= fixed) {
            bar->setRange(0, 0);
        } else {
            bar->setRange(0, kScrollRange);
            bar->setPageStep(8);
            // The first cell can lie beyond maxFirst, as SetTopRow lets it go up to the last row;
            // setValue then holds the position to the end of the range.
            bar->setValue((first - fixed) * kScrollRange / (maxFirst - fixed));
        }
    };
    // For a lone column the bar's value is the pixel offset itself, not a position on the 127
    // scale.
    if (m_colCount == 1) {
        const int cw = ColWidths(0);
        const int vw = viewport()->width();
        const QSignalBlocker block(horizontalScrollBar());
        horizontalScrollBar()->setRange(0, std::max(0, cw - vw));
        horizontalScrollBar()->setValue(m_colOffset);
    } else {
        setBar(horizontalScrollBar(), m_topLeft.X, m_fixedCols, maxLeft);
    }
    setBar(verticalScrollBar(), m_topLeft.Y, m_fixedRows, maxTop);
}

void TCustomExGrid::ModifyScrollBar(Qt::Orientation o, int action, int pos)
{
    // Using a scroll bar brings the focus to the grid, unless the grid or its cell editor already
    // has it; taking it from the editor would disturb the typing.
    if (isVisible() && focusPolicy() != Qt::NoFocus && !hasFocus() && !(m_editor && m_editor->hasFocus()))
        setFocus();
    const auto di = CalcDrawInfo();
    const bool horz = o == Qt::Horizontal;
    // While this is set, ScrollToShow does not call LockedShift.
    if (horz)
        m_mouseScrolled = true;
    if (horz && m_colCount == 1) {
        m_colOffset = std::clamp(pos, 0, std::max(0, ColWidths(0) - viewport()->width()));
        viewport()->update();
        return;
    }
    const TGridAxisDrawInfo &a = horz ? di.Horz : di.Vert;
    const int fixed = a.FixedCellCount;
    const int maxFirst = gridMaxTopLeft(a, a.GridExtent);
    const int first = horz ? m_topLeft.X : m_topLeft.Y;
    // The full cells now in view, at least 1 so that a page step moves even when no cell fits:
    // first 5 and last full 14 give a step of 10.
    const int page = std::max(1, a.LastFullVisibleCell - first + 1);
    int n = first;
    switch (action) {
    case QAbstractSlider::SliderSingleStepAdd:
        n = first + 1;
        break;
    case QAbstractSlider::SliderSingleStepSub:
        n = first - 1;
        break;
    case QAbstractSlider::SliderPageStepAdd:
        n = first + page;
        break;
    case QAbstractSlider::SliderPageStepSub:
        n = first - page;
        break;
    case QAbstractSlider::SliderToMinimum:
        n = fixed;
        break;
    case QAbstractSlider::SliderToMaximum:
        n = maxFirst;
        break;
    case QAbstractSlider::SliderMove:
        // Without goThumbTracking the cells stay put while the slider is held down.
        if (!(m_options & goThumbTracking) && (horz ? horizontalScrollBar() : verticalScrollBar())->isSliderDown())
            return;
        [[fallthrough]];
    default:
        n = maxFirst > fixed ? pos * (maxFirst - fixed) / kScrollRange + fixed : fixed;
        break;
    }
    n = std::clamp(n, fixed, std::max(fixed, maxFirst));
    // With locked columns, each action moves the view by one column in its direction, even a page
    // step or a jump to the end.
    if (horz && m_lockedCount > 0 && n != first)
        n = first + (n > first ? 1 : -1);
    if (horz)
        SetLeftCol(n);
    else
        SetTopRow(n);
    // Once this handler returns, Qt gives the bar the slider position as its value. Updating from
    // the event loop comes after that and sets the value that matches the cell reached.
    QMetaObject::invokeMethod(
        this, [this] { UpdateScrollRange(); }, Qt::QueuedConnection);
}

void TCustomExGrid::SetLeftCol(int c)
{
    // The limit is the last column, not the largest useful first one; ModifyScrollBar applies that
    // narrower limit before it calls here.
    c = std::clamp(c, m_fixedCols, std::max(m_fixedCols, m_colCount - 1));
    if (c == m_topLeft.X)
        return;
    const int old = m_topLeft.X;
    m_topLeft.X = c;
    LockedShift(old, c);
    UpdateScrollRange();
    viewport()->update();
    TopLeftChanged();
}

void TCustomExGrid::SetTopRow(int r)
{
    r = std::clamp(r, m_fixedRows, std::max(m_fixedRows, m_rowCount - 1));
    if (r == m_topLeft.Y)
        return;
    const int old = m_topLeft.Y;
    m_topLeft.Y = r;
    // m_topLeft.Y must be set by now: the scroll range, the shift of the pixels and the editor's
    // new place in TopLeftChanged are all worked out from it.
    UpdateScrollRange();
    ScrollRowsFrom(old);
    TopLeftChanged();
}

void TCustomExGrid::ScrollRowsFrom(int oldTop)
{
    // The rows keep their pixels: only the rows coming into view are painted. Everything drawn in
    // the row band belongs to a row, except the sizing and moving lines and the focus frame
    // around a row selection, which repaint it all.
    const TGridDrawInfo di = CalcDrawInfo();
    const int top = di.Vert.FixedBoundary;
    const int bottom = m_drawFooter ? std::min(di.Vert.GridExtent, FooterTop()) : di.Vert.GridExtent;
    const int band = bottom - top;
    const int newTop = m_topLeft.Y;
    int dy = 0;
    // Adds up the rows passed and gives up once they fill the band, so a long jump does not walk
    // every row. From row 10 to 12 with spans of 19, dy is 38.
    for (int i = std::min(oldTop, newTop); i < std::max(oldTop, newTop) && dy < band; ++i)
        dy += di.Vert.span(i);
    // Shifting pixels is no use when nothing would remain in view, and none when something drawn
    // does not move with its row or the widget is not painting; a full repaint is asked for
    // instead.
    if (band <= 0 || dy >= band || m_state != gsNormal || (m_options & goRowSelect) || !updatesEnabled() ||
        !isVisible()) {
        viewport()->update();
        return;
    }
    // A negative distance moves the pixels up, which is what a later top row needs. Qt then
    // repaints just the strip laid bare.
    viewport()->scroll(0, newTop > oldTop ? -dy : dy, QRect(0, top, viewport()->width(), band));
}

void TCustomExGrid::ScrollToShow(int c, int r)
{
    auto di = CalcDrawInfo();
    const int oldLeft = m_topLeft.X;
    int left = m_topLeft.X, top = m_topLeft.Y;
    if (c >= m_fixedCols) {
        if (c < left)
            left = c;
        else if (c > di.Horz.LastFullVisibleCell) {
            // Step the first column until c fits.
            while (left < c) {
                // The space from the candidate first column through c is summed anew at each step.
                // The move is thus the smallest that shows c in full, or makes c the first column
                // when it is wider than the room.
                int pos = di.Horz.FixedBoundary;
                for (int i = left; i <= c; ++i)
                    pos += di.Horz.span(i);
                if (pos <= di.Horz.GridExtent + di.Horz.EffectiveLineWidth)
                    break;
                ++left;
            }
        }
    }
    if (r >= m_fixedRows) {
        if (r < top)
            top = r;
        else if (r > di.Vert.LastFullVisibleCell) {
            int pos = di.Vert.FixedBoundary;
            int t = r;
            // Goes up from r while rows fit, so r ends at the bottom. With a fixed boundary of 19,
            // spans of 19 and an extent of 200, rows 20 to 12 reach 190 and another would not fit,
            // so row 12 becomes the top.
            while (t > m_fixedRows) {
                const int s = di.Vert.span(t);
                if (pos + s > di.Vert.GridExtent + di.Vert.EffectiveLineWidth)
                    break;
                pos += s;
                --t;
            }
            top = std::min(r, t + 1);
            if (pos == di.Vert.FixedBoundary)
                top = r;
        }
    }
    if (left != m_topLeft.X) {
        const int old = m_topLeft.X;
        m_topLeft.X = left;
        if (m_lockedCount > 0 && !m_mouseScrolled && left > old)
            LockedShift(old, left);
    }
    if (top != m_topLeft.Y || left != m_topLeft.X) {
        const int oldTop = m_topLeft.Y;
        const bool leftMoved = m_topLeft.X != oldLeft;
        m_topLeft.Y = top;
        UpdateScrollRange();
        // A sideways move changes every row, so the shortcut of shifting the row band serves
        // purely vertical moves.
        if (leftMoved)
            viewport()->update();
        else
            ScrollRowsFrom(oldTop);
        TopLeftChanged();
    }
}

void TCustomExGrid::resizeEvent(QResizeEvent *e)
{
    QAbstractScrollArea::resizeEvent(e);
    UpdateScrollRange();
    viewport()->update();
}

void TCustomExGrid::wheelEvent(QWheelEvent *e)
{
    const int dy = e->angleDelta().y();
    // Moves the current cell by one row for each wheel event, whatever the size of the turn, and
    // stops at the first row after the fixed ones and at the last row.
    if (dy < 0 && m_cur.Y < m_rowCount - 1) {
        MoveCurrent(m_cur.X, m_cur.Y + 1, true, true);
        UpdateEdit();
    } else if (dy > 0 && m_cur.Y > m_fixedRows) {
        MoveCurrent(m_cur.X, m_cur.Y - 1, true, true);
        UpdateEdit();
    }
    // Accepted even at either end, so that the turn does not go on to scroll a parent widget.
    e->accept();
}

// ------------------------------------------------------------------------------------ options

void TCustomExGrid::SetOptions(TGridOptions o)
{
    // A row selection rules out the permanent editor. goDrawFocusSelected is then derived as the
    // opposite of goAlwaysShowEditor, so the caller's own setting of that bit has no effect.
    if (o & goRowSelect)
        o &= ~goAlwaysShowEditor;
    if (o & goAlwaysShowEditor)
        o &= ~goDrawFocusSelected;
    else
        o |= goDrawFocusSelected;
    // Compared before m_options is overwritten: the first data row is checked just when
    // goMoreRowSelect goes from off to on, not at each later call with it on.
    const bool moreRowsNew = (o & goMoreRowSelect) && !(m_options & goMoreRowSelect);
    m_options = o;
    if (moreRowsNew && m_rowCount > m_fixedRows)
        SetRowChecked(m_fixedRows, true);
    if (o & goAlwaysShowEditor) {
        m_editorMode = true;
        UpdateEdit();
    }
    if (o & goRowSelect)
        MoveCurrent(m_cur.X, m_cur.Y, true, false);
    UpdateScrollRange();
    viewport()->update();
}

void TCustomExGrid::SetReadOnly(bool on)
{
    m_readOnly = on;
    if (on) {
        HideEditor();
        m_options &= ~goEditing;
        // An editor the grid shows all the time goes too, its text not written back: the cells
        // may have been reloaded under it (a saved document), and it must not stay drawn on them.
        if (m_editor && !m_editor->isHidden())
            m_editor->HideEditor();
        m_editCell = {-1, -1};
    } else {
        // Leaving read-only turns goEditing on whatever it was before; a caller that wants it off
        // has to clear it afterwards.
        m_options |= goEditing;
    }
}

void TCustomExGrid::SetDrawFooter(bool on)
{
    m_drawFooter = on;
    UpdateScrollRange();
    viewport()->update();
}

void TCustomExGrid::SetDecimals(int defaultDec, int qty, int pri, int sum, int dis, int tax)
{
    TGridCols *c = GridCols();
    c->DefaultDecimal = defaultDec;
    c->DecimalQTY = qty;
    c->DecimalPRI = pri;
    c->DecimalSUM = sum;
    c->DecimalDIS = dis;
    c->DecimalTAX = tax;
    viewport()->update();
}

void TCustomExGrid::SetDecimalQTY(int n)
{
    GridCols()->DecimalQTY = n;
    viewport()->update();
}

void TCustomExGrid::SetDecimalPRI(int n)
{
    GridCols()->DecimalPRI = n;
    viewport()->update();
}

void TCustomExGrid::SetDecimalSUM(int n)
{
    GridCols()->DecimalSUM = n;
    viewport()->update();
}

// ------------------------------------------------------------------------------------ lookups

int TCustomExGrid::IndexOfColName(const QString &name) const
{
    // An empty name finds nothing, even if some column has none. Otherwise the first match wins,
    // without regard to case.
    if (name.isEmpty())
        return -1;
    const TGridCols *cols = GridCols();
    for (int i = 0; i < cols->Count(); ++i)
        if (cols->GetItem(i)->ColName.compare(name, Qt::CaseInsensitive) == 0)
            return i;
    return -1;
}

int TCustomExGrid::IndexOfCaption(const QString &text) const
{
    if (text.isEmpty())
        return -1;
    const TGridCols *cols = GridCols();
    for (int i = 0; i < cols->Count(); ++i)
        if (cols->GetItem(i)->Caption().compare(text, Qt::CaseInsensitive) == 0)
            return i;
    return -1;
}

int TCustomExGrid::PositionOfColIndex(int colIndex) const
{
    // ColIndex is a number the column carries with it and need not equal its position, hence the
    // search.
    const TGridCols *cols = GridCols();
    for (int i = 0; i < cols->Count(); ++i)
        if (cols->GetItem(i)->ColIndex == colIndex)
            return i;
    return -1;
}

TGridCol *TCustomExGrid::ColumnByName(const QString &name) const
{
    const int i = IndexOfColName(name);
    return i >= 0 ? Column(i) : nullptr;
}

// ------------------------------------------------------------------------------------ repaint

void TCustomExGrid::InvalidateCell(int c, int r)
{
    // During a bulk update single repaints are dropped, since EndBulkUpdate repaints everything at
    // the end.
    if (m_bulk > 0 || !CellVisibleRowQuick(r))
        return;
    const QRect rc = CellRect(c, r);
    if (!rc.isEmpty())
        viewport()->update(rc);
    // The column totals from GetColSumText are made of cell texts, so a changed cell can change
    // the footer too.
    if (m_drawFooter)
        viewport()->update(QRect(0, FooterTop(), viewport()->width(), FooterHeight));
}

void TCustomExGrid::InvalidateRow(int r)
{
    if (m_bulk > 0 || !CellVisibleRowQuick(r))
        return;
    // The row number only decides whether to repaint; a row that passes the test repaints the
    // whole viewport.
    viewport()->update();
}

void TCustomExGrid::InvalidateGrid()
{
    viewport()->update();
}

// ------------------------------------------------------------------------------------ side tables

QColor TCustomExGrid::ColColor(int c) const
{
    // An invalid QColor means no colour of its own. Setting one takes the column back to Color,
    // and entries filled in when the table grows start that way.
    return size_t(c) < m_colColors.size() && m_colColors[size_t(c)].isValid() ? m_colColors[size_t(c)] : Color;
}

void TCustomExGrid::SetColColor(int c, const QColor &v)
{
    if (c < 0)
        return;
    if (m_colColors.size() <= size_t(c))
        m_colColors.resize(size_t(c) + 1);
    m_colColors[size_t(c)] = v;
    viewport()->update();
}

QColor TCustomExGrid::RowColor(int r) const
{
    return size_t(r) < m_rowColors.size() && m_rowColors[size_t(r)].isValid() ? m_rowColors[size_t(r)] : Color;
}

void TCustomExGrid::SetRowColor(int r, const QColor &v)
{
    if (r < 0)
        return;
    if (m_rowColors.size() <= size_t(r))
        m_rowColors.resize(size_t(r) + 1);
    m_rowColors[size_t(r)] = v;
    InvalidateRow(r);
}

QFont &TCustomExGrid::ColFont(int c)
{
    if (m_colFonts.size() <= size_t(c))
        m_colFonts.resize(size_t(c) + 1);
    // The first request copies the grid's font into the column, so a later change of the grid's
    // font does not reach it. The reference points into a vector: it ends when a call for a higher
    // column grows the table. c must not be negative, and a change made through it needs its own
    // repaint.
    if (!m_colFonts[size_t(c)])
        m_colFonts[size_t(c)] = font();
    return *m_colFonts[size_t(c)];
}

QFont TCustomExGrid::RowFont(int r) const
{
    return size_t(r) < m_rowFonts.size() && m_rowFonts[size_t(r)] ? *m_rowFonts[size_t(r)] : font();
}

void TCustomExGrid::SetRowFont(int r, const QFont &f)
{
    if (r < 0)
        return;
    if (m_rowFonts.size() <= size_t(r))
        m_rowFonts.resize(size_t(r) + 1);
    m_rowFonts[size_t(r)] = f;
    InvalidateRow(r);
}

bool TCustomExGrid::RowChecked(int r) const
{
    return size_t(r) < m_rowChecked.size() && m_rowChecked[size_t(r)];
}

void TCustomExGrid::SetRowChecked(int r, bool on)
{
    if (r < 0)
        return;
    if (m_rowChecked.size() <= size_t(r)) {
        // A row beyond the table already counts as unchecked, so clearing it need not grow the
        // table.
        if (!on)
            return;
        m_rowChecked.resize(size_t(r) + 1, 0);
    }
    m_rowChecked[size_t(r)] = on;
    InvalidateRow(r);
}

// ------------------------------------------------------------------------------------ numbers

NumFormatSwitches TCustomExGrid::NumSwitches() const
{
    NumFormatSwitches s;
    s.fixedRadixPoint = FixedRadixPoint;
    s.fixQuantityDecimal = FixQuantityDecimal;
    s.fixPriceDecimal = FixPriceDecimal;
    s.fixTotalDecimal = FixTotalDecimal;
    s.fixTotal2Decimal = FixTotal2Decimal;
    s.ledgerDigits = m_money->DrawCurrency;
    return s;
}

void TCustomExGrid::FormatCellValue(int c, QString &text) const
{
    if (c < 0 || c >= GridCols()->Count())
        return;
    const TGridCol *col = Column(c);
    // The text is changed in place, and text of a column that is not numeric is left as it is.
    if (!isNumericType(col->DataTypePro()))
        return;
    if (m_cur.X < GridCols()->Count() && Column(m_cur.X)->DataTypePro() == dpInteger)
        return;
    text = GridFormat::formatCellValue(text, GridFormat::maskFor(*col, NumSwitches()));
}

QString TCustomExGrid::GetColSumText(int c) const
{
    if (c < 0 || c >= GridCols()->Count())
        return {};
    const TGridCol *col = Column(c);
    const TDataTypePro t = col->DataTypePro();
    if (t != dpInteger && t != dpDecimal && t != dpQuantity && t != dpCurrency)
        return {};
    // A total supplied from outside is returned as it stands, without reading the cells.
    if (col->FixColSumValue)
        return col->ColSumValue;
    const NumMask m = GridFormat::maskFor(*col, NumSwitches());
    // GetEditText is a virtual that is not const, as overrides may call back into the program;
    // this const method needs the cast to reach it.
    auto *self = const_cast<TCustomExGrid *>(this);
    double sum = 0;
    bool any = false;
    for (int r = 1; r < m_rowCount; ++r) {
        const QString text = self->GetEditText(c, r);
        if (text.isEmpty())
            continue;
        any = true;
        // Each cell is rounded by the column's mask before it is added, so the total agrees with
        // the figures as formatted. With a mask of two decimals, three cells of 0.333 give 0.99,
        // not 1.00.
        sum += GridFormat::readNumber(GridFormat::formatNumber(GridFormat::readNumber(text), m));
    }
    // A column without any text gives an empty string rather than a zero.
    return any ? GridFormat::formatNumber(sum, m) : QString();
}

// ------------------------------------------------------------------------------------ defaults

void TCustomExGrid::BeginBulkUpdate()
{
    // The counter mutes InvalidateCell and InvalidateRow. Each call also pushes an override
    // cursor, so it has to be matched by one EndBulkUpdate.
    ++m_bulk;
    setUpdatesEnabled(false);
    // The editor is put away while the grid is still enabled; disabling it first would take the
    // focus from the editor.
    HideEditor();
    QApplication::setOverrideCursor(Qt::WaitCursor);
    setEnabled(false);
}

void TCustomExGrid::EndBulkUpdate()
{
    if (m_bulk > 0)
        --m_bulk;
    // The count is unchanged, but the call brings the column objects back in step with it after a
    // bulk change, deleting extra ones and adding missing ones. SetRowCount is virtual, so an
    // override gets its turn here as well.
    SetColCount(m_colCount);
    SetRowCount(m_rowCount);
    setEnabled(true);
    QApplication::restoreOverrideCursor();
    setUpdatesEnabled(true);
    UpdateScrollRange();
    viewport()->update();
}

void TCustomExGrid::AutoSizeColumn(int)
{
}

bool TCustomExGrid::SelectCell(int, int)
{
    // The base refuses no cell; an override that returns without calling it also leaves out this
    // footer repaint.
    if (m_drawFooter)
        viewport()->update();
    return true;
}

void TCustomExGrid::DrawCell(int, int, const QRect &, TGridDrawState, QPainter &)
{
}

QString TCustomExGrid::GetEditText(int, int)
{
    // The base has no cell text to give, so without an override GetColSumText finds nothing to add
    // and returns an empty total.
    return {};
}

void TCustomExGrid::SetEditText(int, int, const QString &)
{
}

QString TCustomExGrid::GetEditMask(int c, int)
{
    if (c < 0 || c >= GridCols()->Count())
        return {};
    const TGridCol *col = Column(c);
    if (col->EditMask().trimmed().isEmpty() && col->DataTypePro() == dpString)
        return QStringLiteral("cccccccccccccccccccccc").left(std::max(0, col->DataWidth()));
    return col->EditMask();
}

void TCustomExGrid::ColumnMoved(int, int)
{
}
void TCustomExGrid::RowMoved(int, int)
{
}
void TCustomExGrid::AfterRowMoved(int, int)
{
}

void TCustomExGrid::TopLeftChanged()
{
    // The open editor is a widget of its own and does not move with the painted cells, so it is
    // placed again after each scroll. CellRect is empty once the cell is out of view.
    if (m_editor && m_editor->isVisible() && m_editorMode)
        m_editor->Move(CellRect(m_cur.X, m_cur.Y));
}

void TCustomExGrid::ColWidthsChanged()
{
    // The scroll limits depend on the widths, and the editor has to take on the new rectangle of
    // its cell. RowHeightsChanged passes through here too, so an override of this method affects
    // both.
    UpdateScrollRange();
    if (m_editor && m_editor->isVisible())
        m_editor->Move(CellRect(m_cur.X, m_cur.Y));
}

void TCustomExGrid::RowHeightsChanged()
{
    ColWidthsChanged();
}

void TCustomExGrid::SizeChanged(int, int)
{
}

void TCustomExGrid::ClearSortMark()
{
    // With no mark set there is nothing to repaint. SortAscending keeps its value, as it says
    // nothing without a sorted column.
    if (SortedCol < 0 && SortPressedCol < 0)
        return;
    SortedCol = -1;
    SortPressedCol = -1;
    viewport()->update();
}
