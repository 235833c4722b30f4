// Grid engine: column arrangement (moves with two-level regrouping, hiding, showing, adding,
// fixing, the locked block) and row moves.
#include "customexgrid.h"

namespace {
// Tells where index i ends up when the entry at from moves to to and the entries between close the
// gap. For a move from 1 to 3, 1 becomes 3, 2 and 3 become 1 and 2, and 4 stays.
int follow(int i, int from, int to)
{
    if (i == from)
        return to;
    if (from < to && i > from && i <= to)
        return i - 1;
    if (from > to && i >= to && i < from)
        return i + 1;
    return i;
}

// Runs the body with the internal-move flag set, restoring it afterwards.
struct InternalMove {
    bool &flag;
    // Keeping the earlier value lets guards nest: an inner one leaves the flag set for the outer
    // one.
    bool old;
    explicit InternalMove(bool &f) : flag(f), old(f) { flag = true; }
    ~InternalMove() { flag = old; }
};
} // namespace

// The per-column settings and the column object move with the same from and to, then the cursor,
// anchor and edit cell follow, so that they stay on the same column. Moves made under the internal
// flag skip the lock check and the regrouping, which also keeps RegroupAfterMove from starting
// itself again.
void TCustomExGrid::MoveColumn(int from, int to)
{
    if (from == to || from < 0 || to < 0 || from >= m_colCount || to >= m_colCount)
        return;
    if (!m_internalMove && m_lockedCount > 0) {
        const int b0 = m_topLeft.X, b1 = m_topLeft.X + m_lockedCount - 1;
        if ((from >= b0 && from <= b1) || (to >= b0 && to <= b1))
            return;
    }
    if (ColWidths(from) > 0) {
        int firstHidden = -1;
        for (int c = 0; c < m_colCount; ++c)
            if (ColWidths(c) < 1) {
                firstHidden = c;
                break;
            }
        if (firstHidden >= 0 && to >= firstHidden) {
            // A visible column stays in front of the first hidden one. With columns 4 and 5
            // hidden, a move from 1 to 5 is cut to 3, since taking column 1 out shifts the others
            // left by one.
            to = firstHidden > from ? firstHidden - 1 : firstHidden;
            if (to == from)
                return;
        }
    }
    moveEntry(m_colWidths, from, to, m_defaultColWidth);
    moveEntry(m_tabStops, from, to, char(1));
    moveEntry(m_colColors, from, to, QColor());
    moveEntry(m_colFonts, from, to, std::optional<QFont>());
    GridCols()->Move(from, to);
    m_cur.X = follow(m_cur.X, from, to);
    m_anchor.X = follow(m_anchor.X, from, to);
    if (m_editCell.X >= 0)
        m_editCell.X = follow(m_editCell.X, from, to);
    ColumnMoved(from, to);
    if (!m_colWidths.empty())
        ColWidthsChanged();
    UpdateEdit();
    if (!m_internalMove)
        RegroupAfterMove(to < from);
    viewport()->update();
}

// Brings visible columns with the same Caption1 next to each other; an empty Caption1 forms no
// group. The scan starts at the side the move went towards, and the group gathers at its outermost
// member there: A B A becomes A A B after a move to the left and B A A after a move to the right.
void TCustomExGrid::RegroupAfterMove(bool toLeft)
{
    InternalMove guard(m_internalMove);
    auto upper = [this](int c) { return Column(c)->Caption1(); };
    auto visible = [this](int c) { return ColWidths(c) > 0; };
    if (toLeft) {
        for (int c = 0; c < m_colCount; ++c) {
            if (!visible(c) || upper(c).isEmpty())
                continue;
            const QString key = upper(c);
            int end = c;
            for (int k = c + 1; k < m_colCount; ++k) {
                if (!visible(k) || upper(k) != key)
                    continue;
                if (k != end + 1)
                    MoveColumn(k, end + 1);
                ++end;
            }
            c = end;
        }
    } else {
        for (int c = m_colCount - 1; c >= 0; --c) {
            if (!visible(c) || upper(c).isEmpty())
                continue;
            const QString key = upper(c);
            int start = c;
            for (int k = c - 1; k >= 0; --k) {
                if (!visible(k) || upper(k) != key)
                    continue;
                if (k != start - 1) {
                    MoveColumn(k, start - 1);
                    // the columns between shifted left; the group now starts one earlier
                }
                --start;
            }
            c = start;
        }
    }
}

void TCustomExGrid::MoveRow(int from, int to)
{
    if (from == to || from < 0 || to < 0 || from >= m_rowCount || to >= m_rowCount)
        return;
    moveEntry(m_rowHeights, from, to, m_defaultRowHeight);
    m_cur.Y = follow(m_cur.Y, from, to);
    m_anchor.Y = follow(m_anchor.Y, from, to);
    if (m_editCell.Y >= 0)
        m_editCell.Y = follow(m_editCell.Y, from, to);
    RowMoved(from, to);
    if (!m_rowHeights.empty())
        RowHeightsChanged();
    UpdateEdit();
    AfterRowMoved(from, to);
    viewport()->update();
}

void TCustomExGrid::HideColumn(int c)
{
    if (c < m_fixedCols || c >= m_colCount || ColWidths(c) < 1)
        return;
    if (m_lockedCount > 0 && c >= m_topLeft.X && c < m_topLeft.X + m_lockedCount)
        return;
    TGridCol *col = Column(c);
    // The old width is kept for ShowColumn before it is overwritten. The column must be hidden
    // before the move, because MoveColumn holds a visible column in front of the hidden ones.
    col->HiddenWidth = ColWidths(c);
    col->Width = -1;
    SetColWidths(c, -1);
    MoveColumn(c, m_colCount - 1);
    if (m_cur.X < m_colCount && ColWidths(m_cur.X) <= 0) {
        // The current cell may not stay on a hidden column.
        for (int k = m_fixedCols; k < m_colCount; ++k)
            if (ColWidths(k) > 0) {
                m_cur.X = m_anchor.X = k;
                break;
            }
    }
}

void TCustomExGrid::HideColumnByName(const QString &name)
{
    const int c = IndexOfColName(name);
    if (c >= 0)
        HideColumn(c);
}

void TCustomExGrid::ShowColumn(int c)
{
    if (c < 0 || c >= m_colCount)
        return;
    TGridCol *col = Column(c);
    if (ColWidths(c) > 0 || col->Width > 0)
        return;
    const int w = col->HiddenWidth > 0 ? col->HiddenWidth : m_defaultColWidth;
    col->Width = w;
    // The width is set before the move so that MoveColumn applies its limit for visible columns.
    SetColWidths(c, w);
    AutoSizeColumn(c);
    MoveColumn(c, std::clamp(col->ColIndex, 0, m_colCount - 1));
}

void TCustomExGrid::ShowColumnByName(const QString &name)
{
    const int c = IndexOfColName(name);
    if (c >= 0)
        ShowColumn(c);
}

void TCustomExGrid::AddColumn(const QString &colName, int c)
{
    SetColCount(m_colCount + 1);
    Column(m_colCount - 1)->ColName = colName;
    // An out-of-range c makes MoveColumn return at once, and the new column stays last.
    MoveColumn(m_colCount - 1, c);
}

void TCustomExGrid::SetLockedColumns(int count)
{
    // With 6 columns and 1 fixed, at most 3 can be locked: 1 + 4 reaches 5 and is refused.
    if (count < 0 || count >= m_colCount - m_fixedCols || m_fixedCols + count >= m_colCount - 1)
        return;
    m_lockedCount = count;
    viewport()->update();
}

// Keeps the locked block at the left edge during scrolling by passing neighbours over it one at a
// time. With 2 locked and the left going from 1 to 2, column 3 moves to 1 and the block then
// covers 2 and 3; scrolling back moves column 1 to 3. Without the guard MoveColumn would refuse
// targets inside the block.
void TCustomExGrid::LockedShift(int oldLeft, int newLeft)
{
    if (m_lockedCount <= 0 || m_internalMove || oldLeft == newLeft)
        return;
    InternalMove guard(m_internalMove);
    if (newLeft > oldLeft) {
        for (int left = oldLeft; left < newLeft; ++left) {
            const int after = left + m_lockedCount;
            if (after >= m_colCount)
                break;
            MoveColumn(after, left);
        }
    } else {
        for (int left = oldLeft; left > newLeft; --left) {
            const int before = left - 1;
            MoveColumn(before, before + m_lockedCount);
        }
    }
}

void TCustomExGrid::FixColumn(int c)
{
    if (c < m_fixedCols || c >= m_colCount || m_fixedCols + m_lockedCount >= m_colCount - 1)
        return;
    // A locked column leaves the block when it becomes fixed, so the block shrinks by one.
    if (m_lockedCount > 0 && c >= m_topLeft.X && c < m_topLeft.X + m_lockedCount)
        --m_lockedCount;
    {
        InternalMove guard(m_internalMove);
        MoveColumn(c, m_fixedCols);
    }
    SetFixedCols(m_fixedCols + 1);
}

void TCustomExGrid::UnfixColumn(int c)
{
    if (c < 0 || c >= m_fixedCols || m_fixedCols + m_lockedCount > m_colCount - 1)
        return;
    const int left = m_topLeft.X;
    const int oldFixed = m_fixedCols;
    m_fixedCols = c;
    {
        InternalMove guard(m_internalMove);
        // With 2 fixed, left 2 and nothing locked, column 0 moves to 1 and becomes the first free
        // column once the fixed count drops to 1. m_fixedCols is lowered to c only while the move
        // runs.
        MoveColumn(c, std::max(0, left + m_lockedCount - 1));
    }
    m_fixedCols = oldFixed;
    SetFixedCols(oldFixed - 1);
}
