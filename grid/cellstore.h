#pragma once
// Cell texts and objects of a grid, stored per row in one packed text (the cells' characters one
// after another with their end offsets). Empty cells take no storage; a row whose cells are all
// empty is released. Reads of missing rows or cells give an empty text and no object. A row may be
// shared with a filter's snapshot of the grid; it is copied when next written.
#include <QObject>
#include <QString>
#include <memory>
#include <vector>

class CellStore
{
public:
    QString text(int c, int r) const;
    // Appends the cell's text view without a copy (valid until the next write).
    QStringView view(int c, int r) const;
    QObject *object(int c, int r) const;
    // True when the stored text changed.
    bool setText(int c, int r, const QString &t);
    void setObject(int c, int r, QObject *o);
    bool rowExists(int r) const { return size_t(r) < m_rows.size() && m_rows[size_t(r)]; }
    // Number of row slots (one more than the highest row ever written, adjusted by moves).
    int rowSlots() const { return int(m_rows.size()); }
    void clearRow(int r);
    void clear() { m_rows.clear(); }
    void moveRow(int from, int to);
    void insertRow(int r);
    void deleteRow(int r);
    // Every stored row moves its cell from to to (the cells between shift).
    void moveColumn(int from, int to);
    // Approximate bytes held (for the benchmarks).
    size_t bytes() const;

    struct Row {
        QString chars;
        std::vector<quint32> ends; // end offset of each cell in chars, up to the last stored cell
        std::vector<std::pair<int, QObject *>> objs;
        bool empty() const { return chars.isEmpty() && objs.empty(); }
        QStringView cell(int c) const;
    };
    // The stored row (texts and objects), null when the row is empty.
    const Row *rowData(int r) const { return rowExists(r) ? m_rows[size_t(r)].get() : nullptr; }
    // The stored row itself, to be shared (null when the row is empty).
    std::shared_ptr<const Row> sharedRow(int r) const { return rowExists(r) ? m_rows[size_t(r)] : nullptr; }
    // Row r becomes src (null empties it), shared until either side writes.
    void putRow(int r, std::shared_ptr<const Row> src);
    // Row first + i receives the row that stood at order[i]; order is a permutation of its rows.
    void permuteRows(int first, const std::vector<int> &order);

private:
    Row *row(int r, bool create);
    void trim(int r);
    void reserveLike(Row &rw, int prev, int c) const;
    Row *own(size_t r);
    std::vector<std::shared_ptr<const Row>> m_rows;
};
