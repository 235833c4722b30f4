#pragma once
// The drawing layer: turns the engine's operations into published callbacks, applies the column
// settings when a cell is selected, edited or drawn, draws money and check-box cells, and defines
// whole column sets at once.
#include "customexgrid.h"

#include <QStringList>
#include <vector>

class TDrawExGrid : public TCustomExGrid
{
    Q_OBJECT
public:
    explicit TDrawExGrid(QWidget *parent = nullptr);

    bool InitColumns(int count, const QStringList &colNames, const QStringList &captions,
                     const std::vector<int> &widths, const std::vector<int> &visible,
                     const std::vector<int> &isSystemID, const std::vector<int> &readOnly,
                     const std::vector<int> &isFixedVisible);
    // The cell under a client point; remembers the column for OnColumnSize.
    void MouseToCell(int x, int y, int &col, int &row);
    int SizingCol = -1;
    bool SetupChanged = false;

    bool SelectCell(int c, int r) override;
    void DrawCell(int c, int r, const QRect &rect, TGridDrawState state, QPainter &p) override;
    QString GetEditText(int c, int r) override;
    void SetEditText(int c, int r, const QString &value) override;
    QString GetEditMask(int c, int r) override;
    void ColumnMoved(int from, int to) override;
    void RowMoved(int from, int to) override;
    void ColWidthsChanged() override;
    void TopLeftChanged() override;
    void PaintHeader(QPainter &p, const TGridDrawInfo &di) override;
};
