/*
 * Keeps grid rows as packed texts with end offsets, behind shared pointers that a snapshot can
 * hold too. Writes to a cell go through row(), which finds or creates the slot's row and has own()
 * copy it if it is shared; trim() then drops a row left without text and objects. Reads go through
 * view() or object() and never create anything. A null slot is an empty row, so slots can
 * outnumber stored rows, and Row pointers must not be kept across calls that may replace or
 * release the row.
 */
#include "cellstore.h"

#include <algorithm>
#include <stdexcept>

namespace {
void checkIndex(int i)
{
    if (i < 0)
        throw std::out_of_range(QStringLiteral("List index out of bounds (%1)").arg(i).toStdString());
}
} // namespace

// Without create a missing row gives null, so clearing a cell that was never written allocates
// nothing. With create the slot list grows to r + 1 and the new slots in between stay null.
CellStore::Row *CellStore::row(int r, bool create)
{
    checkIndex(r);
    if (size_t(r) >= m_rows.size()) {
        if (!create)
            return nullptr;
        m_rows.resize(size_t(r) + 1);
    }
    auto &slot = m_rows[size_t(r)];
    if (!slot) {
        if (!create)
            return nullptr;
        slot = std::make_shared<Row>();
    }
    return own(size_t(r));
}

// The row for writing: a row still shared with a snapshot is copied first.
CellStore::Row *CellStore::own(size_t r)
{
    auto &slot = m_rows[r];
    if (slot.use_count() > 1)
        slot = std::make_shared<Row>(*slot);
    // The const is cast away only once this slot is the sole owner; writing earlier would change
    // the snapshot's row too.
    return const_cast<Row *>(slot.get());
}

// Rows are mostly filled one after another with texts like the row before: taking that row's size
// up front spares the growing steps of both buffers.
void CellStore::reserveLike(Row &rw, int prev, int c) const
{
    const Row *p = prev >= 0 && size_t(prev) < m_rows.size() ? m_rows[size_t(prev)].get() : nullptr;
    if (!p)
        return;
    rw.ends.reserve(std::max(p->ends.size(), size_t(c) + 1));
    rw.chars.reserve(p->chars.size());
}

// A cell runs from the previous cell's end to its own. Cells "ab", "" and "c" are stored as "abc"
// with ends 2, 2, 3: cell 1 is empty and cell 2 is the one character from offset 2.
QStringView CellStore::Row::cell(int c) const
{
    if (c < 0 || size_t(c) >= ends.size())
        return {};
    const quint32 start = c == 0 ? 0 : ends[size_t(c) - 1];
    return QStringView(chars).mid(start, ends[size_t(c)] - start);
}

QStringView CellStore::view(int c, int r) const
{
    if (r < 0 || size_t(r) >= m_rows.size() || !m_rows[size_t(r)])
        return {};
    return m_rows[size_t(r)]->cell(c);
}

void CellStore::putRow(int r, std::shared_ptr<const Row> src)
{
    checkIndex(r);
    // An empty row is stored as a null slot, so that rowExists stays false for it.
    if (!src || src->empty()) {
        clearRow(r);
        return;
    }
    if (size_t(r) >= m_rows.size())
        m_rows.resize(size_t(r) + 1);
    m_rows[size_t(r)] = std::move(src);
}

void CellStore::permuteRows(int first, const std::vector<int> &order)
{
    checkIndex(first);
    if (order.empty())
        return;
    int top = first + int(order.size());
    for (int o : order)
        top = std::max(top, o + 1);
    if (m_rows.size() < size_t(top))
        m_rows.resize(size_t(top));
    // All rows are lifted out before any is put back, since targets and sources overlap. With
    // first 2 and order 4, 2, 3, row 2 gets the old row 4, row 3 the old 2 and row 4 the old 3. A
    // row named twice would come out null the second time, hence the need for a permutation.
    std::vector<std::shared_ptr<const Row>> moved(order.size());
    for (size_t i = 0; i < order.size(); ++i)
        moved[i] = std::move(m_rows[size_t(order[i])]);
    for (size_t i = 0; i < order.size(); ++i)
        m_rows[size_t(first) + i] = std::move(moved[i]);
}

QString CellStore::text(int c, int r) const
{
    checkIndex(c);
    checkIndex(r);
    return view(c, r).toString();
}

QObject *CellStore::object(int c, int r) const
{
    if (c < 0 || r < 0 || size_t(r) >= m_rows.size() || !m_rows[size_t(r)])
        return nullptr;
    for (const auto &o : m_rows[size_t(r)]->objs)
        if (o.first == c)
            return o.second;
    return nullptr;
}

bool CellStore::setText(int c, int r, const QString &t)
{
    checkIndex(c);
    Row *rw = row(r, !t.isEmpty());
    if (!rw)
        return false;
    if (size_t(c) >= rw->ends.size()) {
        if (t.isEmpty())
            return false;
        // A row filled left to right only appends: no offsets to move, no trailing cells to trim.
        const quint32 last = rw->ends.empty() ? 0 : rw->ends.back();
        if (rw->ends.empty() && rw->chars.isEmpty())
            reserveLike(*rw, r - 1, c);
        // At least doubles the capacity; reserving just c + 1 each time would reallocate for every
        // appended cell.
        if (rw->ends.capacity() <= size_t(c))
            rw->ends.reserve(std::max<size_t>(size_t(c) + 1, rw->ends.capacity() * 2));
        // Skipped cells get the current end and so have no length: with "ab" in cell 0, writing
        // "xy" to cell 3 gives ends 2, 2, 2, 4.
        while (rw->ends.size() < size_t(c))
            rw->ends.push_back(last);
        rw->chars.append(t);
        rw->ends.push_back(quint32(rw->chars.size()));
        return true;
    }
    const quint32 start = c == 0 ? 0 : rw->ends[size_t(c) - 1];
    const quint32 end = rw->ends[size_t(c)];
    const int oldLen = int(end - start);
    if (oldLen == t.size() && QStringView(rw->chars).mid(start, oldLen) == t)
        return false;
    rw->chars.replace(int(start), oldLen, t);
    // Signed, as a shorter text moves the later ends back. Replacing "ab" by "wxyz" in ends 2, 2,
    // 3 gives delta 2 and ends 4, 4, 5.
    const int delta = int(t.size()) - oldLen;
    for (size_t i = size_t(c); i < rw->ends.size(); ++i)
        rw->ends[i] = quint32(int(rw->ends[i]) + delta);
    // Trailing empty cells take no offsets.
    while (!rw->ends.empty() &&
           (rw->ends.size() == 1 ? rw->ends.back() == 0 : rw->ends.back() == rw->ends[rw->ends.size() - 2]))
        rw->ends.pop_back();
    // Assigning a new string gives up the buffer too, for a row that may live on with objects
    // only.
    if (rw->ends.empty())
        rw->chars = QString();
    trim(r);
    return true;
}

// Holds at most one entry per column; a null o removes it. The object itself is not owned and
// never deleted here.
void CellStore::setObject(int c, int r, QObject *o)
{
    checkIndex(c);
    Row *rw = row(r, o != nullptr);
    if (!rw)
        return;
    auto it = std::find_if(rw->objs.begin(), rw->objs.end(), [c](const auto &p) { return p.first == c; });
    if (it != rw->objs.end()) {
        if (o)
            it->second = o;
        else
            rw->objs.erase(it);
    } else if (o) {
        rw->objs.emplace_back(c, o);
    }
    trim(r);
}

// Releases only the row's data. The slot stays, so the rows below keep their numbers.
void CellStore::trim(int r)
{
    if (size_t(r) < m_rows.size() && m_rows[size_t(r)] && m_rows[size_t(r)]->empty())
        m_rows[size_t(r)].reset();
}

void CellStore::clearRow(int r)
{
    if (r >= 0 && size_t(r) < m_rows.size())
        m_rows[size_t(r)].reset();
}

// The target counts after the removal: moving row 0 to 2 in A B C D gives B C A D. Both slots must
// exist first, hence the resize.
void CellStore::moveRow(int from, int to)
{
    checkIndex(from);
    checkIndex(to);
    const size_t need = size_t(std::max(from, to)) + 1;
    if (m_rows.size() < need)
        m_rows.resize(need);
    auto item = std::move(m_rows[size_t(from)]);
    m_rows.erase(m_rows.begin() + from);
    m_rows.insert(m_rows.begin() + to, std::move(item));
}

void CellStore::insertRow(int r)
{
    checkIndex(r);
    // Past the last slot there is nothing to shift, and a missing row already reads as empty.
    if (size_t(r) <= m_rows.size())
        m_rows.insert(m_rows.begin() + r, nullptr);
}

void CellStore::deleteRow(int r)
{
    if (r >= 0 && size_t(r) < m_rows.size())
        m_rows.erase(m_rows.begin() + r);
}

void CellStore::moveColumn(int from, int to)
{
    if (from == to)
        return;
    for (size_t r = 0; r < m_rows.size(); ++r) {
        if (!m_rows[r])
            continue;
        Row *rw = own(r);
        // Covers both columns even when the row stores fewer cells, so that a text can move past
        // the last stored one.
        const int n = std::max<int>(int(rw->ends.size()), std::max(from, to) + 1);
        QStringList cells;
        cells.reserve(n);
        // Copies the texts, because the views point into chars, which is cleared before the row is
        // refilled.
        for (int c = 0; c < n; ++c)
            cells << view(c, int(r)).toString();
        cells.move(from, to);
        rw->chars.clear();
        rw->ends.clear();
        for (int c = 0; c < n; ++c)
            setText(c, int(r), cells[c]);
        if (!m_rows[r])
            m_rows[r] = std::make_shared<Row>();
        rw = own(r);
        // Objects carry their own column numbers and are shifted to match the texts: moving 1 to 3
        // turns 1 into 3, 2 into 1 and 3 into 2.
        for (auto &o : rw->objs) {
            const int c = o.first;
            if (c == from)
                o.first = to;
            else if (from < to && c > from && c <= to)
                o.first = c - 1;
            else if (from > to && c >= to && c < from)
                o.first = c + 1;
        }
        trim(int(r));
    }
}

// Counts capacities, so reserved but unused space is included, and a row shared with a snapshot
// counts in full.
size_t CellStore::bytes() const
{
    size_t b = m_rows.capacity() * sizeof(void *);
    for (const auto &rw : m_rows)
        if (rw)
            b += sizeof(Row) + size_t(rw->chars.capacity()) * 2 + 16 + rw->ends.capacity() * 4 +
                 rw->objs.capacity() * sizeof(std::pair<int, QObject *>);
    return b;
}
