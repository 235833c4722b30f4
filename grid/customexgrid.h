#pragma once
// Grid engine: layout, scrolling, current cell and selection, keyboard and mouse, the in-place
// editor's life cycle, column and row arrangement and painting. Own painting on a scroll area: the
// grid draws its header, cells and footer itself and stores nothing per cell (the cell storage
// layer does).
#include "excomctrls.h"
#include "gridformat.h"

#include <QAbstractScrollArea>
#include <QColor>
#include <QFont>
#include <functional>
#include <memory>
#include <optional>
#include <stdexcept>
#include <vector>

class TInplaceEdit;
class TMoneyStyle;
class SeamTimer;

enum TGridOption : unsigned {
    goFixedVertLine = 1u << 0,
    goFixedHorzLine = 1u << 1,
    goVertLine = 1u << 2,
    goHorzLine = 1u << 3,
    goRangeSelect = 1u << 4,
    goDrawFocusSelected = 1u << 5,
    goRowSizing = 1u << 6,
    goColSizing = 1u << 7,
    goRowMoving = 1u << 8,
    goColMoving = 1u << 9,
    goEditing = 1u << 10,
    goTabs = 1u << 11,
    goRowSelect = 1u << 12,
    goMoreRowSelect = 1u << 13,
    goAlwaysShowEditor = 1u << 14,
    goThumbTracking = 1u << 15
};
using TGridOptions = unsigned;

enum TGridState { gsNormal, gsSelecting, gsRowSizing, gsColSizing, gsRowMoving, gsColMoving };
enum TGridDrawStateFlag : unsigned { gdSelected = 1, gdFocused = 2, gdFixed = 4 };
using TGridDrawState = unsigned;
enum TButtonGlyphMode { bmDETAIL, bmDOWN, bmSEARCH };

struct TGridCoord {
    int X = 0, Y = 0;
};
struct TGridRect {
    int Left = 0, Top = 0, Right = 0, Bottom = 0;
};

class EInvalidGridOperation : public std::runtime_error
{
public:
    using std::runtime_error::runtime_error;
};

// One axis of the layout (computed afresh when needed).
struct TGridAxisDrawInfo {
    int EffectiveLineWidth = 0;
    int FixedBoundary = 0;
    int GridBoundary = 0;
    int GridExtent = 0;
    int LastFullVisibleCell = 0;
    int FullVisBoundary = 0;
    int FixedCellCount = 0;
    int FirstGridCell = 0;
    int GridCellCount = 0;
    const std::vector<int> *Extents = nullptr;
    int DefaultExtent = 0;
    int Extent0 = -2; // forced extent of cell 0 (the header row), -2 when none
    int extent(int i) const
    {
        if (i == 0 && Extent0 != -2)
            return Extent0;
        return Extents && size_t(i) < Extents->size() ? (*Extents)[size_t(i)] : DefaultExtent;
    }
    // Space a cell takes: hidden cells (extent <= 0) take none.
    int span(int i) const
    {
        const int e = extent(i);
        return e > 0 ? e + EffectiveLineWidth : 0;
    }
};
// Cell index at a client position along one axis (-1 outside), and the largest useful first cell.
int gridAxisCoord(const TGridAxisDrawInfo &a, int pos);
int gridMaxTopLeft(const TGridAxisDrawInfo &a, int clientExtent);

struct TGridDrawInfo {
    TGridAxisDrawInfo Horz, Vert;
};

class TCustomExGrid : public QAbstractScrollArea
{
    Q_OBJECT
public:
    explicit TCustomExGrid(QWidget *parent = nullptr);
    ~TCustomExGrid() override;

    // --- extents ---
    int ColCount() const { return m_colCount; }
    void SetColCount(int n);
    int RowCount() const { return m_rowCount; }
    virtual void SetRowCount(int n);
    int FixedCols() const { return m_fixedCols; }
    void SetFixedCols(int n);
    int FixedRows() const { return m_fixedRows; }
    void SetFixedRows(int n);
    int DefaultColWidth() const { return m_defaultColWidth; }
    void SetDefaultColWidth(int w);
    int DefaultRowHeight() const { return m_defaultRowHeight; }
    void SetDefaultRowHeight(int h);
    int ColWidths(int c) const;
    void SetColWidths(int c, int w);
    int RowHeights(int r) const;
    void SetRowHeights(int r, int h);
    bool TabStops(int c) const;
    void SetTabStops(int c, bool on);
    int ColCountV() const;
    int VisibleColCount() const;
    int VisibleRowCount() const;

    // --- current cell, selection, scrolling ---
    int Col() const { return m_cur.X; }
    int Row() const { return m_cur.Y; }
    void SetCol(int c);
    void SetRow(int r);
    void FocusCell(int c, int r, bool moveAnchor = true);
    TGridRect Selection() const;
    int LeftCol() const { return m_topLeft.X; }
    int TopRow() const { return m_topLeft.Y; }
    void SetLeftCol(int c);
    void SetTopRow(int r);
    TGridCoord MouseCoord(int x, int y) const;
    QRect CellRect(int c, int r) const;
    TGridState GridState() const { return m_state; }

    TGridOptions Options() const { return m_options; }
    void SetOptions(TGridOptions o);
    bool IsReadOnly() const { return m_readOnly; }
    void SetReadOnly(bool on);
    bool DrawFooter() const { return m_drawFooter; }
    void SetDrawFooter(bool on);
    void SetDecimals(int defaultDec, int qty, int pri, int sum, int dis, int tax);
    void SetDecimalQTY(int n);
    void SetDecimalPRI(int n);
    void SetDecimalSUM(int n);

    // --- columns ---
    TGridCols *GridCols() { return m_header->Sections(); }
    const TGridCols *GridCols() const { return m_header->Sections(); }
    TGridCol *Column(int c) const { return m_header->Sections()->GetItem(c); }
    int IndexOfColName(const QString &name) const;
    int IndexOfCaption(const QString &text) const;
    int PositionOfColIndex(int colIndex) const;
    TGridCol *ColumnByName(const QString &name) const;
    void HideColumn(int c);
    void HideColumnByName(const QString &name);
    void ShowColumn(int c);
    void ShowColumnByName(const QString &name);
    void AddColumn(const QString &colName, int c);
    void MoveColumn(int from, int to);
    void MoveRow(int from, int to);
    void SetLockedColumns(int count);
    int LockedColumns() const { return m_lockedCount; }
    void FixColumn(int c);
    void UnfixColumn(int c);

    // --- editor ---
    void ShowEditor();
    void HideEditor();
    void ShowEditorChar(QChar ch);
    void InvalidateEditor();
    bool EditorMode() const { return m_editorMode; }
    void SetEditorMode(bool on);
    TInplaceEdit *InplaceEditor() const { return m_editor; }
    // Writes the editor's text to the cell it holds (the editor calls this after a pop-up or money key).
    void EditorTextToCell();
    // Ends the typing in the cell the editor holds before the current cell moves (a click on
    // another cell, Enter, Tab): its text goes to that cell. False when the cell refused it; the
    // current cell then stays.
    virtual bool CommitEdit();
    // The grid or its cell editor has the focus.
    bool HoldsFocus(QWidget *w) const { return w && (w == this || isAncestorOf(w)); }
    // The user's own presses on the cells so far. A fill that waited on the server compares it
    // before it moves the current cell: a clerk who clicked meanwhile stays where he clicked.
    int UserPresses() const { return m_userPresses; }

    // --- repaint ---
    void InvalidateCell(int c, int r);
    void InvalidateRow(int r);
    void InvalidateGrid();

    // --- side tables ---
    QColor ColColor(int c) const;
    void SetColColor(int c, const QColor &v);
    QColor RowColor(int r) const;
    void SetRowColor(int r, const QColor &v);
    QFont &ColFont(int c);
    QFont RowFont(int r) const;
    void SetRowFont(int r, const QFont &f);
    bool RowChecked(int r) const;
    void SetRowChecked(int r, bool on);

    QString GetColSumText(int c) const;
    void FormatCellValue(int c, QString &text) const;
    NumFormatSwitches NumSwitches() const;
    TMoneyStyle *CurrencyStyle() const { return m_money.get(); }

    virtual void BeginBulkUpdate();
    virtual void EndBulkUpdate();
    virtual void AutoSizeColumn(int c);

    // --- key entry points (also used by the editor) ---
    // True when the key was consumed.
    virtual bool KeyDown(int key, Qt::KeyboardModifiers mods);
    // ch may be changed or cleared (QChar()) to drop it.
    virtual void KeyPress(QChar &ch);
    // Column c's text is checked whole when the cell is left, so its keys are not filtered one by one.
    virtual bool CheckedWhenLeft(int c) const
    {
        Q_UNUSED(c)
        return false;
    }
    void DblClick();
    // The editor turned the check cell it holds (a click or Space).
    virtual void CheckToggled() {}

    // --- published attributes without rules beyond a repaint ---
    QColor Color, FixedColor, BKColor, LineColor, HeaderColor, FooterColor, EditFocusColor, ZebraColor;
    Qt::PenStyle LineStyle = Qt::SolidLine;
    int HeaderHeight = 18;
    int GridLineWidth = 1;
    int Ctl3DThickNess = 1;
    bool Ctl3D = true;
    bool DefaultDrawing = true;
    int FooterHeight = 30;
    int CaptionSumCol = 1;
    bool DrawZebra = true;
    TButtonGlyphMode ButtonGlyphMode = bmDETAIL;
    bool FixedRadixPoint = false, FixQuantityDecimal = false, FixPriceDecimal = false, FixTotalDecimal = false,
         FixTotal2Decimal = false;
    int PrintFlag = 0;
    bool AutoNext = false;
    bool ShowLock = false;
    bool CtrlFixCol = false;
    // Sort marks (kept by the sorting code): last pressed header column, sorted column, ascending.
    int SortPressedCol = -1, SortedCol = -1;
    bool SortAscending = true;
    // Rows put in afresh (a query's answer, a page added below) come in their own order: the
    // header no longer shows a sort they do not follow.
    void ClearSortMark();

    // --- callbacks ---
    std::function<void(TCustomExGrid *)> OnClick, OnDblClick, OnEdited, OnEditing, OnTopLeftChanged, OnDrawHeader,
        OnEnter, OnExit;
    std::function<void(QWidget *)> OnButtonClick;
    std::function<void(TCustomExGrid *, int, int)> OnColumnMoved, OnRowMoved;
    std::function<void(TCustomExGrid *, int)> OnColumnSize;
    std::function<void(TCustomExGrid *, int, int, const QRect &, TGridDrawState, QPainter &)> OnDrawCell;
    std::function<void(TCustomExGrid *, int, int, QString &)> OnGetEditMask, OnGetEditText;
    std::function<void(TCustomExGrid *, int, int, const QString &)> OnSetEditText;
    std::function<void(TCustomExGrid *, int, int, bool &)> OnSelectCell;
    std::function<void(int, bool &)> OnSizeLineDblClick, OnHeaderDblClick;
    std::function<void(TCustomExGrid *, int &key, Qt::KeyboardModifiers)> OnKeyDown, OnKeyUp;
    std::function<void(TCustomExGrid *, QChar &)> OnKeyPress;
    std::function<void(TCustomExGrid *, Qt::MouseButton, Qt::KeyboardModifiers, int, int)> OnMouseDown, OnMouseUp;

    // --- overridable operations ---
    virtual TInplaceEdit *CreateEditor();
    virtual bool CanEditShow() const;
    virtual bool SelectCell(int c, int r);
    virtual void DrawCell(int c, int r, const QRect &rect, TGridDrawState state, QPainter &p);
    virtual bool CanEditAcceptKey(QChar key) const;
    virtual bool CanGridAcceptKey(int key, Qt::KeyboardModifiers mods) const;
    virtual bool CanEditModify() const { return m_canModify; }
    virtual QString GetEditText(int c, int r);
    virtual void SetEditText(int c, int r, const QString &value);
    virtual QString GetEditMask(int c, int r);
    virtual int GetEditLimit() const { return 0; }
    virtual void ColumnMoved(int from, int to);
    virtual void RowMoved(int from, int to);
    virtual void AfterRowMoved(int from, int to);
    virtual void TopLeftChanged();
    virtual void ColWidthsChanged();
    virtual void RowHeightsChanged();
    virtual void SizeChanged(int oldColCount, int oldRowCount);
    virtual void PaintHeader(QPainter &p, const TGridDrawInfo &di);
    virtual void PaintFooter(QPainter &p, const TGridDrawInfo &di);

    TGridDrawInfo CalcDrawInfo() const;
    // Mouse-down flag kept for the layout-change tracking of the column setup.
    bool LeftButtonDown() const { return m_leftDown; }

protected:
    void paintEvent(QPaintEvent *e) override;
    void resizeEvent(QResizeEvent *e) override;
    void keyPressEvent(QKeyEvent *e) override;
    void keyReleaseEvent(QKeyEvent *e) override;
    void mousePressEvent(QMouseEvent *e) override;
    void mouseDoubleClickEvent(QMouseEvent *e) override;
    void mouseMoveEvent(QMouseEvent *e) override;
    void mouseReleaseEvent(QMouseEvent *e) override;
    void wheelEvent(QWheelEvent *e) override;
    void focusInEvent(QFocusEvent *e) override;
    void focusOutEvent(QFocusEvent *e) override;
    bool focusNextPrevChild(bool next) override;
    void scrollContentsBy(int, int) override {}
    bool event(QEvent *e) override;

    void MoveCurrent(int c, int r, bool moveAnchor, bool show);
    void UpdateEdit();
    void UpdateScrollRange();
    void DrawHeaderCell(QPainter &p, int left, int top, int right, int bottom, const QFont &font, int thickness,
                        const QString &text);
    void PaintCells(QPainter &p, const TGridDrawInfo &di, const QRect &update);
    void PaintLines(QPainter &p, const TGridDrawInfo &di);
    // The in-place editor is shown over the current cell, which is then not painted.
    bool editorShown() const;
    void MouseDownOn(QMouseEvent *e, bool dbl);
    int FooterTop() const;
    int HeaderColAt(int x) const;
    void ChangeSize(int newColCount, int newRowCount);
    void EnsureMissingColumns();
    void ClampCurrent();
    void ScrollToShow(int c, int r);
    // Repaints after TopRow moved from oldTop: the row band is scrolled when that is enough.
    void ScrollRowsFrom(int oldTop);
    // Repaints the visible part of rows from..to over the full width.
    void InvalidateRows(int from, int to);
    void ModifyScrollBar(Qt::Orientation o, int action, int pos);
    void RegroupAfterMove(bool toLeft);
    void LockedShift(int oldLeft, int newLeft);
    template <class T> static void moveEntry(std::vector<T> &v, int from, int to, const T &def);
    bool isActiveControl() const;
    bool CellVisibleRowQuick(int r) const;
    void timedScroll();

    // Members (shared with the painting and arrangement code).
    std::unique_ptr<TGridHeaderControl> m_header;
    std::unique_ptr<TMoneyStyle> m_money;
    TInplaceEdit *m_editor = nullptr;
    int m_colCount = 0, m_rowCount = 0, m_fixedCols = 1, m_fixedRows = 1;
    int m_defaultColWidth = 64, m_defaultRowHeight = 18;
    std::vector<int> m_colWidths, m_rowHeights;
    std::vector<char> m_tabStops;
    TGridCoord m_cur{1, 1}, m_anchor{1, 1}, m_topLeft{1, 1};
    int m_colOffset = 0;
    TGridState m_state = gsNormal;
    int m_sizingIndex = -1, m_sizingPos = 0, m_sizingOfs = 0;
    int m_moveIndex = -1, m_movePos = -1;
    bool m_editorMode = false;
    TGridCoord m_editCell{-1, -1};
    bool m_canModify = true;
    QString m_editLoadedText;
    int m_lockedCount = 0;
    bool m_internalMove = false;
    bool m_movingLeftByKey = false;
    bool m_mouseScrolled = false;
    TGridOptions m_options = 0x6BF;
    bool m_readOnly = false;
    bool m_drawFooter = false;
    bool m_leftDown = false;
    bool m_inSetTopLeft = false;
    int m_bulk = 0;
    std::vector<QColor> m_colColors, m_rowColors;
    std::vector<std::optional<QFont>> m_colFonts, m_rowFonts;
    std::vector<char> m_rowChecked;
    QPoint m_lastMouse;
    SeamTimer *m_timer = nullptr;
    QMetaObject::Connection m_focusWatch;
    int m_userPresses = 0;
};

template <class T> void TCustomExGrid::moveEntry(std::vector<T> &v, int from, int to, const T &def)
{
    const size_t need = size_t(std::max(from, to)) + 1;
    if (v.empty())
        return;
    if (v.size() < need)
        v.resize(need, def);
    T item = std::move(v[size_t(from)]);
    v.erase(v.begin() + from);
    v.insert(v.begin() + to, std::move(item));
}
