#pragma once
// The grid with cell storage: a text and an object per cell, row and column views, an optional
// hidden linked grid whose rows follow this grid's, row insertion, removal and clearing, drawing
// of the stored texts and sizing columns to their contents.
#include "cellstore.h"
#include "drawexgrid.h"
#include "gridfilter.h"
#include "gridsort.h"

class QAction;
class QMenu;

class TStringExGrid;

// A row or column of a grid seen as a list of texts.
class TStringExGridStrings
{
public:
    TStringExGridStrings(TStringExGrid *grid, int index, bool isRow) : m_grid(grid), m_index(index), m_row(isRow) {}
    int Count() const;
    QString Get(int i) const;
    void Put(int i, const QString &s);
    QObject *GetObject(int i) const;
    void PutObject(int i, QObject *o);
    // Writes s into the first empty line; -1 when every line has text.
    int Add(const QString &s);
    void Clear();
    // Copies line by line up to the smaller count, inside one update.
    void Assign(const QStringList &src);
    QStringList ToList() const;

private:
    TStringExGrid *m_grid;
    int m_index;
    bool m_row;
};

using TAddDelRowEvent = std::function<void(int row, bool &canAddDel)>;

class TStringExGrid : public TDrawExGrid
{
    Q_OBJECT
public:
    explicit TStringExGrid(QWidget *parent = nullptr);
    ~TStringExGrid() override;

    QString Cells(int c, int r) const;
    void SetCells(int c, int r, const QString &v);
    QObject *Objects(int c, int r) const;
    void SetObjects(int c, int r, QObject *o);
    QString CellsByIndex(int colIndex, int r) const;
    void SetCellsByIndex(int colIndex, int r, const QString &v);
    QString CellsByName(const QString &colName, int r) const;
    void SetCellsByName(const QString &colName, int r, const QString &v);
    int CurColIndex() const;
    TStringExGridStrings Rows(int r) { return TStringExGridStrings(this, r, true); }
    TStringExGridStrings Cols(int c) { return TStringExGridStrings(this, c, false); }

    void CellChanged(int c, int r);
    // A data cell's text was changed by SetCells (typing reaches the cell through it too).
    virtual void CellWritten(int c, int r)
    {
        Q_UNUSED(c)
        Q_UNUSED(r)
    }
    void SetUpdateState(bool updating);
    void LockEditorUpdate() { ++m_editorLock; }
    void UnlockEditorUpdate() { --m_editorLock; }

    void SetRowCount(int n) override;
    bool InsertRow(int row);
    int RemoveRow(int row);
    void ClearRow(int row);
    void ClearAll();
    bool IsRowEmpty(int row) const;
    int FindRowByText(int c, const QString &text) const;
    bool GetCellNumber(int row, const QString &colName, double &value);
    void AutoSizeColumn(int c) override;

    QString GetEditText(int c, int r) override;
    void SetEditText(int c, int r, const QString &value) override;
    void ColumnMoved(int from, int to) override;
    void RowMoved(int from, int to) override;
    void AfterRowMoved(int from, int to) override;
    void DrawCell(int c, int r, const QRect &rect, TGridDrawState state, QPainter &p) override;

    TStringExGrid *LinkGrid() const { return m_linkGrid; }
    void SetLinkGrid(TStringExGrid *g);
    bool CreateLinkGrid() const { return m_createLinkGrid; }
    void SetCreateLinkGrid(bool on);

    bool CanHeaderMenu = true;
    void SetCanHeaderMenu(bool on);
    int PrintFixCols = 1;
    bool AutoColWidth = true;
    int VersionTag = 0, GradingTag = 0, PositionTag = 0;
    QString FileNameSaved;
    TAddDelRowEvent OnRowAdding, OnRowDeleting;
    const CellStore &Store() const { return m_store; }

    // --- sorting by a header click ---
    TSortOptions SortOptions;
    void Sort(int ACol);
    // Rows first + i receive the rows that stood at order[i] (texts, objects, colour, font, mark,
    // linked row); order is a permutation of those rows.
    void PermuteRows(int first, const std::vector<int> &order);
    // Raw row access for the filter: the sides of row r, and a row (shared) written without
    // repainting.
    void RowSides(int r, QColor &color, std::optional<QFont> &font, bool &mark) const;
    void PutRowRaw(int r, std::shared_ptr<const CellStore::Row> cells, const QColor &color,
                   const std::optional<QFont> &font);

    // --- header menu: find, filter, exports (and the column setup for a grid with a setup name) ---
    // The menu while CanHeaderMenu is on, else none.
    QMenu *HeaderMenu();
    void HeaderMenuClick(QAction *item);
    // Each writes a file and offers it to the desktop; false (with the message shown) when the
    // file cannot be written.
    bool ExportToWord();
    bool ExportToExcel(const QString &FileName, const QString &SheetName);
    bool ExportToHtml(const QString &FileName);

    // --- find ---
    int FindColumn = 0;    // index of the dialog's column list
    int FindDirection = 0; // 0 whole grid, 1 up, 2 down
    QString FindText;
    void ShowFind();

    // --- filter ---
    bool FilterOff = true;
    GridFilter::Conditions FilterConditions;
    // From the header menu FindMode is off; with it on, Text is searched in every column without
    // showing the dialog.
    void Filter(bool FindMode, const QString &Text);
    const GridFilter::Snapshot *FilterSnapshot() const { return m_filterSnapshot.get(); }

    // --- column setup ---
    QString SetupName;
    int SetupStyle = 0;
    bool SetupReverted = false;
    void ShowColumnSetup();
    void SaveColSetup();

    bool KeyDown(int key, Qt::KeyboardModifiers mods) override;

protected:
    void mousePressEvent(QMouseEvent *e) override;
    void mouseDoubleClickEvent(QMouseEvent *e) override;
    void mouseReleaseEvent(QMouseEvent *e) override;

private:
    void resetRowSides(int r);
    CellStore m_store;
    bool m_viewsUpdating = false;
    bool m_repaintPending = false;
    int m_editorLock = 0;
    TStringExGrid *m_linkGrid = nullptr;
    std::unique_ptr<TStringExGrid> m_ownLinkGrid;
    bool m_createLinkGrid = false;
    QMenu *m_headerMenu = nullptr;
    std::shared_ptr<GridFilter::Snapshot> m_filterSnapshot;
};
