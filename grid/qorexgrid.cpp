/*
 * Turns a string grid into both a document grid, where a clerk types goods lines, and a read-only
 * listing. Keys marked in the editor's event filter reach HandleSetEditText, which tells the form;
 * leaving the cell through HandleSelectCell, HandleExit or CommitEdit checks the text and runs
 * CalcLine to bring price, quantity and amount into step. These steps share the watched cell:
 * CalcColIndex, CalcRow and CalcText, the text it held when watching began. Methods taking ACol
 * mean a position on screen, while CalcColIndex, CheckInputCol and the JS fields hold a ColIndex,
 * which stays with a column when it is moved. The rest arranges column widths, runs the pick list
 * and draws the cells.
 */
#include "qorexgrid.h"

#include "celltip.h"
#include "dialogs.h"
#include "excurrency.h"
#include "gridformat.h"
#include "inplaceedit.h"
#include "numberfit.h"
#include "popupplace.h"
#include "pubfunutil.h"
#include "pubvarunit.h"
#include "qorfindedit.h"
#include "qorlistbox.h"
#include "textfmt.h"

#include <QApplication>
#include <QKeyEvent>
#include <QPainter>
#include <QRegularExpression>
#include <QScrollBar>
#include <QToolTip>
#include <QWheelEvent>
#include <cmath>

namespace {
// Barcodes and goods codes, document and serial numbers, phone numbers: a listing shows them whole,
// each column at least as wide as its widest value.
void keepCodesWhole(TQorExGrid &G)
{
    static const QStringList names = {QStringLiteral("TM"), QStringLiteral("ZC_ID"), QStringLiteral("DJID"),
                                      QStringLiteral("XLH"), QStringLiteral("Phone")};
    const QFontMetrics fm(G.font());
    for (const QString &name : names) {
        const int p = G.IndexOfColName(name);
        // A hidden column is one without width; it is passed over so that measuring its values
        // does not bring it back into view.
        if (p < 0 || G.ColWidths(p) <= 0)
            continue;
        QString widest;
        int most = 0;
        // Widths are compared in pixels, since in a proportional font the value with the most
        // characters need not be the widest.
        for (int r = G.FixedRows(); r < G.RowCount(); ++r)
            if (const int w = fm.horizontalAdvance(G.Cells(p, r)); w > most) {
                most = w;
                widest = G.Cells(p, r);
            }
        if (!widest.isEmpty())
            G.FitColumnToSample(name, widest);
    }
    // Numbers of a listing likewise: a cut amount reads as another amount. Decimals are fixed per
    // column, so the value with the longest whole part is the widest one shown.
    if (!G.IsReadOnly())
        return;
    for (int p = G.FixedCols(); p < G.ColCount(); ++p) {
        const TGridCol *col = G.Column(p);
        if (!col || G.ColWidths(p) <= 0 || !isNumericType(col->DataTypePro()) || col->ControlType() == ctCheck)
            continue;
        int longest = 0, row = -1;
        for (int r = G.FixedRows(); r < G.RowCount(); ++r) {
            const QString text = G.Cells(p, r);
            const int point = text.indexOf(QLatin1Char('.'));
            // The characters before the point are counted, a minus sign included: "1234.5" counts
            // 4 and "99.125" counts 2, so the first wins although it has fewer characters in all.
            // Blank cells count 0 and leave row at -1, which skips an empty column.
            if (const int whole = point < 0 ? int(text.size()) : point; whole > longest) {
                longest = whole;
                row = r;
            }
        }
        if (row < 0)
            continue;
        // The shown text is measured, not the stored one, because the column's format may add
        // decimals. The 8 extra pixels cover the 2 that DrawQorCell leaves free on either side.
        int need = fm.horizontalAdvance(G.ShownText(p, row)) + 8;
        // the total below, drawn as text with the column's decimals (see the footer's drawing)
        if (col->ColSumFooter) {
            NumFormatSwitches sw = G.NumSwitches();
            sw.ledgerDigits = false;
            const QString sum = GridFormat::formatCellValue(G.GetColSumText(p), GridFormat::maskFor(*col, sw));
            need = std::max(need, fm.horizontalAdvance(sum) + 8);
        }
        // Columns are widened here but not narrowed, so a wider setting stays as it is.
        if (G.ColWidths(p) < need)
            G.SetColWidths(p, need);
    }
}
} // namespace

namespace {
const char *kRateTip = "折扣率须为1到100之间的整数";

// An integer rate 1..100; blank is not a rate.
bool parseRate(const QString &text, int &rate)
{
    bool ok = false;
    const int v = text.trimmed().toInt(&ok);
    if (!ok || v < 1 || v > 100)
        return false;
    // Written on success alone, so the caller's rate keeps its value when the text is refused.
    // Texts such as "95.5", "0" and "101" are refused.
    rate = v;
    return true;
}
} // namespace

int IntMax(int A, int B)
{
    return A > B ? A : B;
}

// Hooks the grid's own handlers into the slots of the base class. Those slots are written with
// TCustomExGrid:: because this class has members of the same names for the form; the Handle
// methods do the grid's bookkeeping and then call the form's handler.
TQorExGrid::TQorExGrid(QWidget *parent) : TStringExGrid(parent)
{
    Color = Qt::white;
    BKColor = Qt::white;
    EditFocusColor = FooterColor = HeaderColor = QApplication::palette().color(QPalette::Button);
    ZebraColor = Qt::white;
    ShowLock = false;
    SetCreateLinkGrid(true);
    SaveColumnWidths();
    TCustomExGrid::OnSelectCell = [this](TCustomExGrid *, int c, int r, bool &can) { HandleSelectCell(c, r, can); };
    TCustomExGrid::OnEnter = [this](TCustomExGrid *) { HandleEnter(); };
    TCustomExGrid::OnExit = [this](TCustomExGrid *) { HandleExit(); };
    TCustomExGrid::OnSetEditText = [this](TCustomExGrid *, int c, int r, const QString &v) {
        HandleSetEditText(c, r, v);
    };
    TCustomExGrid::OnDrawCell = [this](TCustomExGrid *, int c, int r, const QRect &rc, TGridDrawState st, QPainter &p) {
        DrawQorCell(c, r, rc, st, p);
    };
    // The list starts as a child of the grid, and SetPubParent can move it to a wider parent.
    m_list = new TQorListBox(this);
    m_list->resize(430, 0);
    m_list->hide();
    m_list->OwnsItemData = false;
    m_list->OnListBoxMouseDown = [this](QObject *, Qt::MouseButton, QPoint) { ListMouseDown(); };
    m_list->OnListBoxKeyDown = [this](QObject *, int &key, Qt::KeyboardModifiers) { ListKeyDown(key); };
    // Qt sends actionTriggered before the scroll bar takes its new value. A single step therefore
    // asks for more rows when the view was at the bottom already, and a drag has to be judged by
    // sliderPosition, not by value.
    connect(verticalScrollBar(), &QScrollBar::actionTriggered, this, [this](int action) {
        if (!ScrollToBottom)
            return;
        if (action == QAbstractSlider::SliderSingleStepAdd && AtBottom())
            FirePaging();
        else if (action == QAbstractSlider::SliderMove &&
                 verticalScrollBar()->sliderPosition() >= verticalScrollBar()->maximum())
            FirePaging();
    });
}

TQorExGrid::~TQorExGrid()
{
    // the handlers below read this grid's state: nothing calls them once it goes
    TCustomExGrid::OnEnter = nullptr;
    TCustomExGrid::OnExit = nullptr;
}

// ---- cells ----

QString TQorExGrid::GetCell(const QString &ColName, int ARow) const
{
    // An unknown column reads as empty text, which the number getters below turn into 0.
    const int c = IndexOfColName(ColName);
    return c < 0 ? QString() : Cells(c, ARow);
}

void TQorExGrid::SetCell(const QString &ColName, int ARow, const QString &Value)
{
    // Writing to a column the grid does not have does nothing, so a form can fill grids with
    // different column sets through the same calls.
    const int c = IndexOfColName(ColName);
    if (c >= 0)
        SetCells(c, ARow, Value);
}

double TQorExGrid::GetCellFloat(const QString &ColName, int ARow) const
{
    return TextFmt::strToFloatDef(GetCell(ColName, ARow).trimmed(), 0);
}

// Reads whole numbers alone: "12" gives 12, while "12.5", blank and text give 0. A caller that
// must tell a blank from a zero has to read the cell's text.
int TQorExGrid::GetCellInt(const QString &ColName, int ARow) const
{
    bool ok = false;
    const int v = GetCell(ColName, ARow).trimmed().toInt(&ok);
    return ok ? v : 0;
}

// For values beyond the range of int: "3000000000" is read here, while GetCellInt gives 0 for it.
qint64 TQorExGrid::GetCellInt64(const QString &ColName, int ARow) const
{
    bool ok = false;
    const qint64 v = GetCell(ColName, ARow).trimmed().toLongLong(&ok);
    return ok ? v : 0;
}

void TQorExGrid::SetCellFloat(const QString &ColName, int ARow, double Value)
{
    SetCell(ColName, ARow, TextFmt::floatToStr(Value));
}

void TQorExGrid::SetCellInt(const QString &ColName, int ARow, qint64 Value)
{
    SetCell(ColName, ARow, QString::number(Value));
}

// For row 0 the answer comes from the column's captions, Caption2 before Caption, and not from a
// stored cell.
QString TQorExGrid::GetCellAt(int ACol, int ARow) const
{
    if (ARow == 0 && ACol >= 0 && ACol < ColCount() && Column(ACol)) {
        const QString lower = Column(ACol)->Caption2();
        return lower.isEmpty() ? Column(ACol)->Caption() : lower;
    }
    return Cells(ACol, ARow);
}

// The product is not rounded to cents, and a blank or unreadable factor counts as 0.
QString TQorExGrid::CellProduct(const QString &ColName1, const QString &ColName2, int ARow) const
{
    return TextFmt::floatToStr(GetCellFloat(ColName1, ARow) * GetCellFloat(ColName2, ARow));
}

void TQorExGrid::DoForceCellChange(int ACol, int ARow, const QString &Value)
{
    if (OnForceCellChange)
        OnForceCellChange(this, ACol, ARow, Value);
}

// ---- rows ----

void TQorExGrid::SetLineCount(int N)
{
    if (N > LineCount)
        ClearSortMark();
    LineCount = N;
    // At most one row is added per call. With 6 rows, the header included, N = 5 adds nothing and
    // N = 6 adds a seventh, so a caller that counts up line by line keeps a row free.
    if (N >= RowCount())
        InsertRow(RowCount());
}

void TQorExGrid::KeepLineBelow(int ARow)
{
    // The last row gets a blank one below it once it holds something. The new last row is blank
    // and fails this test, so repeated calls do not pile up empty lines.
    if (GrowLines && IsDocumentGrid() && ARow >= FixedRows() && ARow == RowCount() - 1 && !IsRowBlank(ARow))
        SetRowCount(RowCount() + 1);
}

void TQorExGrid::CellWritten(int c, int r)
{
    Q_UNUSED(c)
    // the line the clerk is on: typed into, or filled from a goods item; a form's pass over every
    // line writes into the last one only when the clerk is there, so it adds one line at most
    if (r == Row())
        KeepLineBelow(r);
}

void TQorExGrid::ClearRows()
{
    ClearSortMark();
    // The rows are emptied but kept, and row 0 with the header is left alone.
    for (int r = 1; r < RowCount(); ++r)
        ClearRow(r);
    // Scrolling also moves the selected row, which is pointless while the window is not on screen.
    if (window() && window()->isVisible())
        ScrollToTop();
}

void TQorExGrid::ScrollToTop()
{
    verticalScrollBar()->triggerAction(QAbstractSlider::SliderToMinimum);
    if (RowCount() > 1)
        SetRow(1);
}

// Column 0 is left out, and a cell holding just spaces counts as filled, unlike in IsLineEntered,
// which trims.
bool TQorExGrid::IsRowBlank(int ARow) const
{
    for (int c = 1; c < ColCount(); ++c)
        if (!Cells(c, ARow).isEmpty())
            return false;
    return true;
}

int TQorExGrid::CountFilledRows() const
{
    int n = 0;
    for (int r = 1; r < RowCount(); ++r)
        if (!IsRowBlank(r))
            ++n;
    return n;
}

// A line counts as entered by its CheckInputCol cell alone. The amount total, the Tab key and
// GridRowsToRecXml go by the same trimmed test, so a line with a quantity but nothing in that
// column is not part of the document.
bool TQorExGrid::IsLineEntered(int ARow) const
{
    return !CellsByIndex(CheckInputCol, ARow).trimmed().isEmpty();
}

// Compares the whole text exactly, upper and lower case and spaces included, and returns the first
// match or -1. SkipRow lets a caller look for a second row holding the value of its own row.
int TQorExGrid::FindRow(const QString &ColName, const QString &Text, int SkipRow) const
{
    const int c = IndexOfColName(ColName);
    if (c < 0)
        return -1;
    for (int r = 1; r < RowCount(); ++r)
        if (r != SkipRow && Cells(c, r) == Text)
            return r;
    return -1;
}

// The number is compared as decimal text, so 7 finds "7" but neither "007" nor "7.0".
int TQorExGrid::FindRowInt(const QString &ColName, qint64 Value, int SkipRow) const
{
    return FindRow(ColName, QString::number(Value), SkipRow);
}

// ---- columns ----

void TQorExGrid::InitOptions(bool NoAlwaysEditor)
{
    TGridOptions o =
        goFixedVertLine | goFixedHorzLine | goVertLine | goHorzLine | goRangeSelect | goColSizing | goEditing | goTabs;
    // This option together with goEditing is what IsDocumentGrid asks for. Leaving it out
    // therefore also switches off the checks on leaving a cell, the Enter and Tab handling of
    // KeyDown and the blank line kept at the bottom.
    if (!NoAlwaysEditor)
        o |= goAlwaysShowEditor;
    SetOptions(o);
}

void TQorExGrid::SetColCountKeep(int N)
{
    SetColCount(N);
    SaveColumnWidths();
}

// Stores each column's share of Total for FitColumns. Total must not be 0, which is why the
// callers start their sums above it. With a total of 400, a column 100 wide gets 0.25.
void TQorExGrid::ratiosFrom(int Total)
{
    m_ratios.assign(size_t(ColCount()), 0.0);
    for (int p = 0; p < ColCount(); ++p)
        m_ratios[size_t(p)] = double(ColWidths(p)) / double(Total);
}

// Sets up a grid from lists indexed by ColIndex, where entry 0 belongs to column 0. A column
// without an entry in Visible is hidden, as is one with another value than 1.
void TQorExGrid::SetupColumns(const QStringList &ColNames, const QStringList &Captions, const std::vector<int> &Widths,
                              const std::vector<int> &Visible, const std::vector<int> &EditReadOnly)
{
    // Positions and indexes must agree again before names are assigned, or a grid set up a second
    // time would give names to the wrong columns.
    ResetColumnOrder();
    const int n = int(Widths.size());
    SetColCountKeep(n);
    InitColumns(n, ColNames, Captions, Widths, {}, {}, {}, {});
    int total = 1;
    for (int i = 1; i < n; ++i) {
        const QString name = i < ColNames.size() ? ColNames[i] : QString();
        if (size_t(i) < Visible.size() && Visible[size_t(i)] == 1) {
            ShowColumnByName(name);
            total += Widths[size_t(i)];
        } else {
            HideColumnByName(name);
        }
        if (size_t(i) < EditReadOnly.size() && EditReadOnly[size_t(i)] == 1)
            if (TGridCol *col = ColByIndex(i))
                col->EditReadOnly = true;
    }
    FitHeaderToFont();
    // Added up again from the widths as they now stand, after the columns were shown or hidden and
    // the header was fitted.
    total = 1;
    for (int p = 1; p < ColCount(); ++p)
        total += qMax(0, ColWidths(p));
    ratiosFrom(total);
}

// Hides the columns whose flag is not 1 and shares the width among the others. A flag of 1 does
// not bring back a hidden column; it just counts its present width.
void TQorExGrid::ApplyVisibleFlags(const std::vector<int> &Flags)
{
    int total = 1;
    for (size_t i = 1; i < Flags.size(); ++i) {
        // Looked up anew in each pass, since hiding a column can shift the positions of the rest.
        const int p = PositionOfColIndex(int(i));
        if (p < 0)
            continue;
        if (Flags[i] == 1) {
            total += ColWidths(p);
        } else {
            HideColumn(p);
        }
    }
    ratiosFrom(total);
}

// Puts the columns back so that position equals ColIndex, with the hidden ones shown. SetupColumns
// depends on this.
void TQorExGrid::ResetColumnOrder()
{
    // Every hidden column shown first: showing one moves it, so a single pass by position could
    // leave one hidden, and the moves below would then stop short of it and leave names and
    // indexes crossed for the next set-up.
    for (int round = 0; round < ColCount(); ++round) {
        int hidden = -1;
        for (int p = 1; p < ColCount() && hidden < 0; ++p)
            if (ColWidths(p) <= 0)
                hidden = p;
        if (hidden < 0)
            break;
        ShowColumn(hidden);
    }
    // Going upward, places already settled are not disturbed. For the order 3, 1, 2 the first step
    // moves 1 to the front and gives 1, 3, 2; the next moves 2 to the second place and gives 1, 2,
    // 3.
    for (int idx = 1; idx < ColCount(); ++idx) {
        const int at = PositionOfColIndex(idx);
        if (at >= 0 && at != idx)
            MoveColumn(at, idx);
    }
}

// Takes the present widths as the new shares, so that the next FitColumns keeps their proportions.
void TQorExGrid::SaveColumnRatios()
{
    int total = 3;
    for (int p = 1; p < ColCount(); ++p)
        total += qMax(0, ColWidths(p));
    ratiosFrom(total);
}

void TQorExGrid::FitColumns()
{
    if (m_ratios.empty())
        return;
    const int w = viewport()->width();
    const int w0 = ColWidths(0);
    // No room to share out (a grid its layout has not sized yet): fitting would leave every
    // column a pixel wide and drop those rounded to nothing for good.
    if (w <= w0 + 30)
        return;
    // The tests of p against visible below rely on the hidden columns standing after the visible
    // ones.
    int visible = 0;
    for (int p = 0; p < ColCount(); ++p)
        if (ColWidths(p) > 0)
            ++visible;
    std::vector<int> widths(size_t(ColCount()), 0);
    for (int p = 1; p < ColCount(); ++p)
        if (p < visible && size_t(p) < m_ratios.size())
            widths[size_t(p)] = int(std::lround((w - w0 - 30) * m_ratios[size_t(p)]));
    // While this is set, HandleSelectCell returns at once, so a selection reported during the
    // fitting neither checks nor calculates the watched cell.
    Fitting = true;
    for (int p = FixedCols(); p < ColCount(); ++p)
        if (p < visible)
            SetColWidths(p, widths[size_t(p)]);
    // Comes after the sharing, which would otherwise narrow the columns again. The columns may
    // then be wider together than the view.
    keepCodesWhole(*this);
    Fitting = false;
}

// Remembers widths as "name=width" lines, replacing a line whose name differs just in case, for
// ShowColumnByNameRestore to use later.
void TQorExGrid::SaveColumnWidths()
{
    for (int p = 0; p < ColCount(); ++p) {
        TGridCol *col = Column(p);
        if (!col || ColWidths(p) < 0)
            continue;
        if (IndexOfColName(col->ColName) != p)
            continue; // the first column of that name counts
        const QString line = QStringLiteral("%1=%2").arg(col->ColName).arg(ColWidths(p));
        bool found = false;
        for (QString &l : m_savedWidths)
            if (l.section(QLatin1Char('='), 0, 0).compare(col->ColName, Qt::CaseInsensitive) == 0) {
                l = line;
                found = true;
                break;
            }
        if (!found)
            m_savedWidths.append(line);
    }
}

void TQorExGrid::ShowColumnByNameRestore(const QString &ColName)
{
    const int p = IndexOfColName(ColName);
    if (p < 0)
        return;
    ShowColumn(p);
    // The width used for a column that has no saved line.
    int w = 64;
    for (const QString &l : m_savedWidths)
        if (l.section(QLatin1Char('='), 0, 0).compare(ColName, Qt::CaseInsensitive) == 0)
            w = l.section(QLatin1Char('='), 1).toInt();
    // The position is asked for again because ShowColumn may have moved the column.
    SetColWidths(IndexOfColName(ColName), w);
}

// Returns the position of the named column, adding it when missing. A column that exists already
// stays where it is, so the result can differ from Position.
int TQorExGrid::EnsureColumn(const QString &ColName, int Position)
{
    const int p = IndexOfColName(ColName);
    if (p >= 0)
        return p;
    AddColumn(ColName, ColCount());
    const int at = IndexOfColName(ColName);
    if (at >= 0 && at != Position)
        MoveColumn(at, Position);
    return Position;
}

bool TQorExGrid::IsColumnHiddenByName(const QString &ColName) const
{
    return ColWidths(IndexOfColName(ColName)) < 1;
}

TGridCol *TQorExGrid::ColByName(const QString &ColName) const
{
    const int p = IndexOfColName(ColName);
    return p < 0 ? nullptr : Column(p);
}

// ColIndex is the column's own number and the position is where it stands now; the two part as
// soon as a column is moved. Null means that no column has this index.
TGridCol *TQorExGrid::ColByIndex(int ColIndex) const
{
    const int p = PositionOfColIndex(ColIndex);
    return p < 0 ? nullptr : Column(p);
}

// Returns -1 for an unknown name, which SetProductSums uses to treat a missing factor as 0.
int TQorExGrid::ColIndexOfName(const QString &ColName) const
{
    TGridCol *c = ColByName(ColName);
    return c ? c->ColIndex : -1;
}

int TQorExGrid::ColIndexAt(int ACol) const
{
    TGridCol *c = (ACol >= 0 && ACol < ColCount()) ? Column(ACol) : nullptr;
    return c ? c->ColIndex : -1;
}

void TQorExGrid::SetColEditReadOnly(const QString &ColName, bool Value)
{
    if (TGridCol *c = ColByName(ColName))
        c->EditReadOnly = Value;
}

void TQorExGrid::SelectColumn(const QString &ColName)
{
    SetCol(IndexOfColName(ColName));
}

QPoint TQorExGrid::CellCenter(int ACol, int ARow) const
{
    const QRect r = CellRect(ACol, ARow);
    // The result is in screen coordinates, as the tips need it. QRect::right() is the last pixel
    // inside, hence the + 1: a cell from 10 to 29 is 20 wide and has its centre at 20.
    return viewport()->mapToGlobal(QPoint((r.left() + r.right() + 1) / 2, (r.top() + r.bottom() + 1) / 2));
}

QPoint TQorExGrid::CellCenterByName(const QString &ColName, int ARow) const
{
    return CellCenter(IndexOfColName(ColName), ARow);
}

void TQorExGrid::SetGridReadOnly(bool On)
{
    // Read before the switch, so that a second call with On can be told from the first.
    const bool was = IsReadOnly();
    SetReadOnly(On);
    // Comes after SetReadOnly, because keepCodesWhole widens the number columns of a read-only
    // grid alone.
    if (On)
        keepCodesWhole(*this);
    for (int p = 1; p < ColCount(); ++p) {
        TGridCol *col = Column(p);
        if (!col)
            continue;
        const int k = col->ColIndex;
        if (On) {
            // A column's own setting is noted on the first switch to read-only. Noting it again
            // would record the locked state, and switching back would then unlock nothing. The
            // notes are kept by ColIndex, 1 to 100, so they hold when columns are moved.
            if (!was && k >= 1 && k <= 100)
                m_editReadOnlyMemory[k - 1] = col->EditReadOnly ? QLatin1Char('1') : QLatin1Char('0');
            col->EditReadOnly = true;
        } else if (k >= 1 && k <= 100 && m_editReadOnlyMemory[k - 1] == QLatin1Char('0')) {
            col->EditReadOnly = false;
        }
    }
}

// ---- footer ----

QString TQorExGrid::GetSumText(const QString &ColName) const
{
    const int p = IndexOfColName(ColName);
    return p < 0 ? QString() : GetColSumText(p);
}

// Like GetSumText, but a column at position 0 also gives an empty text.
QString TQorExGrid::GetSumTextNotFirst(const QString &ColName) const
{
    const int p = IndexOfColName(ColName);
    return p <= 0 ? QString() : GetColSumText(p);
}

// Puts a given text under a column as its total. The text is not compared with the rows, so the
// caller must set it again when they change.
void TQorExGrid::SetFixedSum(const QString &ColName, const QString &Text)
{
    TGridCol *c = ColByName(ColName);
    if (!c)
        return;
    c->ColSumFooter = true;
    c->FixColSumValue = true;
    c->DataType = ftString;
    c->SetDataTypePro(dpCurrency);
    c->ColSumValue = Text;
    viewport()->update();
}

void TQorExGrid::ClearFixedSum(const QString &ColName)
{
    // Drops just the fixed mark; the footer flag, the data types and the last text stay as
    // SetFixedSum left them.
    if (TGridCol *c = ColByName(ColName)) {
        c->FixColSumValue = false;
        viewport()->update();
    }
}

// Sets the total of each named column to the sum of its values times the factor on the same row.
// Values 2 and 3 with factors 10 and 5 give 20 + 15 = 35. The result is a snapshot, so the method
// has to be called again after the cells change.
void TQorExGrid::SetProductSums(const QString &ColNames, const QString &FactorName)
{
    const int factorIdx = ColIndexOfName(FactorName);
    for (const QString &name : CommaTextToList(ColNames)) {
        TGridCol *c = ColByName(name);
        if (!c)
            continue;
        if (c->DataTypePro() != dpCurrency)
            c->SetDataTypePro(dpCurrency);
        c->FixColSumValue = true;
        double sum = 0;
        for (int r = 1; r < RowCount(); ++r)
            sum += NumByIndex(c->ColIndex, r) * (factorIdx < 0 ? 0.0 : NumByIndex(factorIdx, r));
        // A sum of 0 is left blank, which is also the outcome when the factor column is missing.
        c->ColSumValue = sum == 0 ? QString() : TextFmt::floatToStr(sum);
    }
    viewport()->update();
}

// ---- pick list ----

void TQorExGrid::ListAdd(const QString &Text)
{
    // OwnsItemData is one switch for the whole list, not one per item. Fill a list with plain
    // numbers or with goods, and clear it before changing from one to the other.
    m_list->OwnsItemData = false;
    m_list->AddItemData(Text, 0);
}

void TQorExGrid::ListAddObject(const QString &Text, qint32 Data)
{
    m_list->OwnsItemData = false;
    m_list->AddItemData(Text, Data);
}

// The list takes over the goods object, so the caller must not count on it after the call.
void TQorExGrid::ListAddGoods(const QString &Text, std::unique_ptr<PubVar::TGoods> Goods)
{
    m_list->OwnsItemData = true;
    // Has to come before the move below, after which Goods is null.
    if (Goods)
        Goods->Id = Goods->ID;
    m_list->AddOwnedItem(Text, std::move(Goods));
}

void TQorExGrid::ListClear()
{
    m_list->ClearItems();
}

int TQorExGrid::ListCount() const
{
    return m_list->count();
}

// Shows the filled list with its first item chosen, so that Enter picks it straight away. An empty
// list is hidden instead.
void TQorExGrid::ShowListBox()
{
    if (m_list->count() == 0) {
        m_list->hide();
        return;
    }
    // The height is set before placing, since the place beside the cell depends on how tall the
    // list is.
    m_list->resize(m_list->width(), m_list->count() * m_list->DefaultItemHeight() + 4);
    if (m_listAnchor.isValid())
        PopupPlace::placeBeside(m_list, m_listAnchor);
    m_list->show();
    m_list->raise();
    m_list->SetItemIndex(0);
}

// Does nothing until SetPubParent has been given a widget. The cell's rectangle is remembered in
// screen coordinates so that ShowListBox can place the list again once its height is known.
void TQorExGrid::PlaceListBox(const QRect &Cell)
{
    if (!parentWidget() || !m_pubParent)
        return;
    m_listAnchor = PopupPlace::globalRect(viewport(), Cell);
    PopupPlace::placeBeside(m_list, m_listAnchor);
}

QString TQorExGrid::ListBoxItems() const
{
    QStringList l;
    for (int i = 0; i < m_list->count(); ++i)
        l << m_list->item(i)->text();
    return ListToCommaText(l);
}

// Replaces the items by those of a comma text and shows the list where it stands, without placing
// it beside the anchor; an empty text hides it.
void TQorExGrid::SetListBoxItems(const QString &CommaText)
{
    m_list->ClearItems();
    if (CommaText.isEmpty()) {
        m_list->hide();
        return;
    }
    for (const QString &s : CommaTextToList(CommaText))
        m_list->AddItemData(s, 0);
    m_list->resize(m_list->width(), m_list->count() * m_list->DefaultItemHeight() + 4);
    m_list->show();
    m_list->SetItemIndex(0);
}

void TQorExGrid::SetPubParent(QWidget *W)
{
    m_pubParent = W;
    if (W) {
        // Qt clips a child to its parent, so under W the list can reach beyond the grid's edges. W
        // also becomes its owner and deletes it. Changing the parent hides the list until it is
        // shown again. With a null W the list keeps its former parent.
        m_list->setParent(W);
        m_list->raise();
    }
}

int TQorExGrid::ListBoxWidth() const
{
    return m_list->width();
}

void TQorExGrid::SetListBoxWidth(int W)
{
    m_list->resize(W, m_list->height());
}

void TQorExGrid::ListMouseDown()
{
    m_list->hide();
    const int i = m_list->ItemIndex();
    if (i >= 0 && SeleItemEvent) {
        // The typing must be ended before the handler runs, because the handler may write into the
        // line, and those writes must not count as typed.
        EndTypingForPick();
        SeleItemEvent(this, m_list->item(i)->text(), m_list->ItemData(i));
    }
}

// Reached from the list when it has the focus and from KeyDown when the grid or its editor has it.
// The list is not hidden here, as it is after a click.
void TQorExGrid::ListKeyDown(int &Key)
{
    if (Key != Qt::Key_Return && Key != Qt::Key_Enter)
        return;
    const int i = m_list->ItemIndex();
    if (m_list->count() > 0 && i >= 0 && SeleItemEvent) {
        EndTypingForPick();
        SeleItemEvent(this, m_list->item(i)->text(), m_list->ItemData(i));
    }
}

void TQorExGrid::EndTypingForPick()
{
    // What was typed only searched the list: the choice fills the line, and the cell the typing was
    // in reports neither a new search nor a change when the fill moves on.
    EditorTyped = false;
    Retyped = false;
    ValueChangeFired = true;
}

// ---- keys, paging, watching ----

bool TQorExGrid::IsDocumentGrid() const
{
    return (Options() & goEditing) && (Options() & goAlwaysShowEditor) && !IsReadOnly();
}

bool TQorExGrid::CheckedWhenLeft(int c) const
{
    // The range test relies on the number kinds from dpInteger to dpCurrency standing side by side
    // in the enum.
    const TGridCol *col = c >= 0 && c < ColCount() ? Column(c) : nullptr;
    // the kinds AcceptWatchedText checks; ledger digits take digits only
    return col && IsDocumentGrid() && col->DataTypePro() >= dpInteger && col->DataTypePro() <= dpCurrency &&
           col->ControlType() != ctCheck && !(col->ControlType() == ctCurrency && CurrencyStyle()->DrawCurrency);
}

bool TQorExGrid::IsValidCellNumber(const TGridCol &Col, const QString &Text)
{
    return CheckCellNumber(Col, Text) == NumberCheck::Ok;
}

TQorExGrid::NumberCheck TQorExGrid::CheckCellNumber(const TGridCol &Col, const QString &Text)
{
    // The groups are the sign, the whole digits without leading zeros and the decimals: "-007.50"
    // gives "-", "7" and "50". Grouped or scientific forms such as "1,000" and "1e3" do not match.
    static const QRegularExpression number(QStringLiteral("^(-?)0*(\\d*)(?:\\.(\\d*))?$"));
    const QString t = Text.trimmed();
    const QRegularExpressionMatch m = number.match(t);
    // The pattern lets these signs without digits through, so they are refused by name. A blank
    // text passes as Ok, and AcceptWatchedText has accepted it before coming here.
    if (!m.hasMatch() || t == QLatin1String("-") || t == QLatin1String(".") || t == QLatin1String("-."))
        return NumberCheck::Bad;
    if (!m.captured(1).isEmpty() && !Col.AllowNegative)
        return NumberCheck::Bad;
    // An integer column takes no decimals: "5.0" is bad, while "5." passes because nothing follows
    // the point.
    const int dec = Col.DataTypePro() == dpInteger ? 0 : Col.GetDataDec();
    if (m.captured(3).size() > std::max(0, dec))
        return NumberCheck::Bad;
    // Leading zeros were dropped above and do not count: with 6 digits allowed, "000123" is fine
    // and "1234567" is too large.
    return m.captured(2).size() > GridFormat::integerDigits(Col) ? NumberCheck::TooLarge : NumberCheck::Ok;
}

// Works out beforehand what CalcLine would make of a typed value and returns the tip for the first
// limit it breaks, or an empty text. No cell is written, so a refusal has nothing to undo but the
// typed cell.
QString TQorExGrid::LineBoundTip(int ColIndex, int Row, double V) const
{
    const auto captionOf = [](const TGridCol &c) { return c.Caption2().isEmpty() ? c.Caption() : c.Caption2(); };
    // amounts alone (cash lines): only their total is bounded
    const bool amounts = CheckInputCol > 0 && JSJE_Col > 0 && JSSL_Col == 0 && JSDJ_Col == 0;
    if (amounts)
        return ColIndex == JSJE_Col ? AmountTotalTip(Row, V) : QString();
    const bool line = CheckInputCol > 0 && JSSL_Col > 0 && JSDJ_Col > 0 && JSJE_Col > 0;
    if (!line || !(ColIndex == JSSL_Col || ColIndex == JSDJ_Col || ColIndex == JSJE_Col ||
                   (ColIndex == JSYDJ_Col && JSYDJ_Col > 0)))
        return {};
    // the line as the calculation would make it from the typed value
    double sl = ColIndex == JSSL_Col ? V : NumByIndex(JSSL_Col, Row);
    double dj = ColIndex == JSDJ_Col ? V : NumByIndex(JSDJ_Col, Row);
    double je = ColIndex == JSJE_Col ? V : 0;
    if (ColIndex == JSYDJ_Col) {
        // A blank rate counts as 100, as in ReadRate. A typed 80 at a rate of 90 gives a price of
        // 72.
        const double rate =
            JSZKB_Col > 0 && !CellsByIndex(JSZKB_Col, Row).trimmed().isEmpty() ? NumByIndex(JSZKB_Col, Row) : 100.0;
        dj = V * rate / 100.0;
    }
    // A typed amount changes the price when there is a quantity: 100 over 4 gives 25. Without a
    // quantity the price stands and the quantity follows. With both at 0 nothing is derived, which
    // also avoids a division by zero.
    if (ColIndex == JSJE_Col) {
        if (sl != 0)
            dj = je / sl;
        else if (dj != 0)
            sl = je / dj;
    } else {
        je = sl * dj;
    }
    // All three values are tested, since a small typed number can push another cell over its
    // limit: a quantity of 1000 at a price of 5000 makes an amount of 5000000.
    for (const auto &[idx, v] : {std::pair{JSSL_Col, sl}, std::pair{JSDJ_Col, dj}, std::pair{JSJE_Col, je}}) {
        const TGridCol *c = ColByIndex(idx);
        // a cent's rounding is no excess
        if (c && std::fabs(v) >= GridFormat::maxValue(*c) + 0.005)
            return QStringLiteral("【%1】不能超过%2").arg(captionOf(*c), GridFormat::maxValueText(*c));
    }
    return AmountTotalTip(Row, je);
}

// Checks the sum of the entered lines, with Amount standing in for row Row. With a limit of 1000
// and other lines of 600 and 300, an amount of 100 passes and 150 is refused. A limit of 0 or less
// turns the check off.
QString TQorExGrid::AmountTotalTip(int Row, double Amount) const
{
    if (MaxAmountTotal <= 0)
        return {};
    // Added up in whole cents, so that many lines do not gather rounding errors near the limit.
    qint64 total = TextFmt::toCents(Amount);
    for (int r = 1; r < RowCount(); ++r)
        if (r != Row && !CellsByIndex(CheckInputCol, r).trimmed().isEmpty())
            total += TextFmt::toCents(NumByIndex(JSJE_Col, r));
    // The absolute value is compared, so a large negative total is bounded in the same way.
    if (std::llabs(total) <= TextFmt::toCents(MaxAmountTotal))
        return {};
    const TGridCol *c = ColByIndex(JSJE_Col);
    if (!c)
        return {};
    return QStringLiteral("【%1】合计不能超过%2")
        .arg(c->Caption2().isEmpty() ? c->Caption() : c->Caption2(), TextFmt::fixed(MaxAmountTotal, 2));
}

// Checks the watched cell before it is left. False means that the text was refused and the former
// one is back in the cell; blank and unchanged texts are accepted.
bool TQorExGrid::AcceptWatchedText()
{
    if (!IsDocumentGrid() || CalcRow < 1)
        return true;
    const QString text = CellsByIndex(CalcColIndex, CalcRow);
    if (text == CalcText || text.trimmed().isEmpty())
        return true;
    const TGridCol *col = ColByIndex(CalcColIndex);
    // the rate has its own check in the line calculation
    if (!col || CalcColIndex == JSZKB_Col || col->DataTypePro() < dpInteger || col->DataTypePro() > dpCurrency)
        return true;
    const QString caption = col->Caption2().isEmpty() ? col->Caption() : col->Caption2();
    QString tip;
    switch (CheckCellNumber(*col, text)) {
    case NumberCheck::Bad:
        tip = col->InputTip.isEmpty() ? QStringLiteral("请在【%1】输入正确的数字").arg(caption) : col->InputTip;
        break;
    case NumberCheck::TooLarge:
        tip = QStringLiteral("【%1】不能超过%2").arg(caption, GridFormat::maxValueText(*col));
        break;
    case NumberCheck::Ok:
        // The limits of the whole line are tested once the text has passed as a number of its own
        // column.
        tip = LineBoundTip(CalcColIndex, CalcRow, GridFormat::readNumber(text));
        break;
    }
    if (tip.isEmpty())
        return true;
    // With the old text back, the cell no longer differs from CalcText. Callers that ignore the
    // result can therefore go on without calculating from the refused number.
    SetCellsByIndex(CalcColIndex, CalcRow, CalcText);
    LastTip = tip;
    if (isVisible())
        ShowPointTip(CellCenter(PositionOfColIndex(CalcColIndex), CalcRow), LastTip, QStringLiteral("消息"));
    return false;
}

bool TQorExGrid::WatchedChanged() const
{
    // typed again as it was is typed too: a code whose pick list was closed is looked up again
    return Retyped || CellsByIndex(CalcColIndex, CalcRow) != CalcText;
}

// Calculates the line once per change. CommitEdit calls it, and the selection that follows would
// calculate again if the starting text were not renewed at the end.
void TQorExGrid::CalcWatched()
{
    if (!WatchedChanged())
        return;
    const int watched = CalcColIndex;
    if (OnAotherCalc)
        OnAotherCalc(this);
    const int p = PositionOfColIndex(watched);
    if (p > 0)
        CalcLine(p, false);
    // CalcLine overwrites CalcColIndex, so the watched column is put back. Its text is read again
    // because the calculation may have changed it.
    CalcColIndex = watched;
    CalcText = CellsByIndex(CalcColIndex, CalcRow);
    Retyped = false;
}

bool TQorExGrid::CommitEdit()
{
    // Must run first: the checks below read the cell, not the editor, so the typed text has to be
    // in the cell by then.
    TStringExGrid::CommitEdit();
    if (!IsDocumentGrid())
        return true;
    if (!AcceptWatchedText())
        return false;
    // the last key's change, reported with the next one while typing goes on, is reported now
    if (EditorTyped && !ValueChangeFired && EnteredRow == Row() && EnteredCol == Col() &&
        CellsByIndex(CalcColIndex, CalcRow) != CalcText) {
        EditorTyped = false;
        ValueChangeFired = true;
        if (CellValueChange)
            CellValueChange(this, Col(), Row());
    }
    CalcWatched();
    return true;
}

// Handles a key in a fixed order: an open pick list first, then the check of the typed text, then
// the form's NewKeyDown, then the moves of Tab and Enter, and the base grid for the rest. True
// means that the key is used up.
bool TQorExGrid::KeyDown(int key, Qt::KeyboardModifiers mods)
{
    const bool enter = key == Qt::Key_Return || key == Qt::Key_Enter;
    if (!m_list->isHidden() && m_list->count() > 0) {
        // Handled here rather than re-sent: keys the list ignores would come back to the grid.
        if (key == Qt::Key_Return || key == Qt::Key_Enter) {
            int k = key;
            ListKeyDown(k);
            return true;
        }
        if (key == Qt::Key_Up || key == Qt::Key_Down) {
            const int i = m_list->ItemIndex() + (key == Qt::Key_Down ? 1 : -1);
            // The choice stops at the first and last item and does not wrap round.
            if (i >= 0 && i < m_list->count())
                m_list->SetItemIndex(i);
            return true;
        }
        if (key == Qt::Key_Escape) {
            m_list->hide();
            return true;
        }
    }
    // Enter and Tab end the typing in the cell first; a refused text keeps the clerk there.
    const bool leaving = enter || key == Qt::Key_Tab || key == Qt::Key_Backtab;
    if (leaving && IsDocumentGrid() && !CommitEdit())
        return true;
    int k = key;
    // The handler gets k by reference: it can turn the key into another one, or set it to 0 to use
    // it up.
    if (NewKeyDown)
        NewKeyDown(this, k, mods);
    // The selection that follows comes from the keyboard, so HandleSelectCell must not report it
    // as a click.
    MouseSelecting = false;
    if (k == 0)
        return true;
    if ((k == Qt::Key_Tab || k == Qt::Key_Backtab) && IsDocumentGrid()) {
        const bool back = k == Qt::Key_Backtab || (mods & Qt::ShiftModifier);
        // Ctrl+Tab leaves the lines from wherever the cell is.
        if ((mods & Qt::ControlModifier) || TabLeavesLines(back)) {
            LeaveLines(back);
            return true;
        }
    }
    if ((k == Qt::Key_Return || k == Qt::Key_Enter) && IsDocumentGrid() && CheckInputCol > 0 &&
        !(mods & Qt::ControlModifier)) {
        // on to the next column a clerk types into, in the grid's order; past the last one to the
        // first of the next line
        auto typable = [this](int c) { return TypableCol(c); };
        for (int c = Col() + 1; c < ColCount(); ++c)
            if (typable(c)) {
                FocusCell(c, Row(), true);
                return true;
            }
        if (Row() + 1 < RowCount())
            for (int c = FixedCols(); c < ColCount(); ++c)
                if (typable(c)) {
                    FocusCell(c, Row() + 1, true);
                    return true;
                }
        // The key is used up even when no cell is left to go to, so the base grid does not act on
        // it.
        return true;
    }
    return TStringExGrid::KeyDown(k, mods);
}

// Going forward, Tab leaves once no tab stop follows in the row and no entered line lies below;
// the blank line kept at the bottom does not hold it. Going back, it leaves from the first row
// alone.
bool TQorExGrid::TabLeavesLines(bool back) const
{
    for (int c = back ? Col() - 1 : Col() + 1; back ? c >= FixedCols() : c < ColCount(); c += back ? -1 : 1)
        if (ColWidths(c) > 0 && TabStops(c))
            return false;
    if (back)
        return Row() <= FixedRows();
    for (int r = Row() + 1; r < RowCount(); ++r)
        if (IsLineEntered(r))
            return false;
    return true;
}

void TQorExGrid::LeaveLines(bool back)
{
    // the next field in the window's tab order that is not a part of the grid (its editor included)
    for (QWidget *w = back ? previousInFocusChain() : nextInFocusChain(); w && w != this;
         w = back ? w->previousInFocusChain() : w->nextInFocusChain()) {
        if (isAncestorOf(w) || w->window() != window() || !(w->focusPolicy() & Qt::TabFocus) ||
            !w->isVisibleTo(window()) || !w->isEnabled())
            continue;
        w->setFocus(back ? Qt::BacktabFocusReason : Qt::TabFocusReason);
        return;
    }
}

bool TQorExGrid::TypableCol(int c) const
{
    const TGridCol *col = c >= 0 && c < ColCount() ? Column(c) : nullptr;
    return ColWidths(c) > 0 && col && !col->ReadOnly() && !col->EditReadOnly;
}

void TQorExGrid::focusInEvent(QFocusEvent *e)
{
    // Tabbed into, a document grid starts where a clerk types: the first open cell of its line.
    const bool tabbed = e->reason() == Qt::TabFocusReason || e->reason() == Qt::BacktabFocusReason;
    if (tabbed && IsDocumentGrid() && Row() >= FixedRows())
        for (int c = FixedCols(); c < ColCount(); ++c)
            if (TypableCol(c)) {
                if (c != Col())
                    FocusCell(c, Row(), true);
                break;
            }
    TStringExGrid::focusInEvent(e);
}

bool TQorExGrid::AtBottom() const
{
    // True as soon as the last row is next below the view: with 100 rows, the top at 80 and 19
    // visible, 99 >= 99 holds, although row 99 itself is not counted as visible.
    return TopRow() + VisibleRowCount() >= RowCount() - 1;
}

void TQorExGrid::FirePaging()
{
    if (ScrollToBottom)
        ScrollToBottom(this);
}

void TQorExGrid::keyReleaseEvent(QKeyEvent *e)
{
    // Asked on release, when the press has already moved the row. While the editor has the focus,
    // its keys come through eventFilter, which makes the same request.
    if (ScrollToBottom) {
        if (e->key() == Qt::Key_Down && Row() >= RowCount() - 1)
            FirePaging();
        else if (e->key() == Qt::Key_PageDown && AtBottom())
            FirePaging();
    }
    TStringExGrid::keyReleaseEvent(e);
}

void TQorExGrid::wheelEvent(QWheelEvent *e)
{
    // A wheel notch is 120 units, so 360 makes three steps, and a smaller movement still makes
    // one.
    const int notches = qMax(1, qAbs(e->angleDelta().y()) / 120);
    // The steps go through the scroll bar's actions, so that the paging connected to
    // actionTriggered in the constructor works for the wheel as well.
    for (int i = 0; i < notches; ++i)
        verticalScrollBar()->triggerAction(e->angleDelta().y() <= 0 ? QAbstractSlider::SliderSingleStepAdd
                                                                    : QAbstractSlider::SliderSingleStepSub);
    e->accept();
}

void TQorExGrid::mousePressEvent(QMouseEvent *e)
{
    // Set before the base handles the press, because the selection it may cause asks for this
    // mark.
    MouseSelecting = true;
    TStringExGrid::mousePressEvent(e);
}

TInplaceEdit *TQorExGrid::CreateEditor()
{
    TInplaceEdit *ed = TStringExGrid::CreateEditor();
    // The filter sees the editor's keys before the editor does, and that is how typing by the
    // clerk is told from writing by the program.
    if (ed)
        ed->installEventFilter(this);
    return ed;
}

bool TQorExGrid::eventFilter(QObject *o, QEvent *e)
{
    if (o == static_cast<QObject *>(InplaceEditor())) {
        TGridCol *col = Col() < ColCount() ? Column(Col()) : nullptr;
        const bool here = EnteredRow == Row() && EnteredCol == Col();
        if (e->type() == QEvent::KeyPress) {
            auto *k = static_cast<QKeyEvent *>(e);
            const bool changing =
                k->matches(QKeySequence::Cut) || k->matches(QKeySequence::Paste) || k->key() == Qt::Key_Delete;
            // A column closed to editing swallows these keys, so that they neither change the text
            // nor count as typing.
            if (changing && here && col && col->EditReadOnly)
                return true;
            // These count as typing on the press, before the editor changes its text.
            if (changing && here)
                EditorTyped = true;
        }
        if (e->type() == QEvent::KeyRelease) {
            auto *k = static_cast<QKeyEvent *>(e);
            if ((k->key() == Qt::Key_Down || k->key() == Qt::Key_PageDown) && ScrollToBottom && AtBottom())
                FirePaging();
            // Other keys count on release, after their own text has gone through. A key is thus
            // reported with the one after it, and CommitEdit has to report the last.
            const bool typing = k->key() == Qt::Key_Backspace || !k->text().isEmpty();
            if (typing && here && !(col && col->EditReadOnly))
                EditorTyped = true;
        }
    }
    return TStringExGrid::eventFilter(o, e);
}

// Runs before the selection moves: Row() and Col() still name the old cell, while ACol and ARow
// name the new one. The old cell is checked and calculated first, and the watch is then set on the
// new cell; in the other order the typed change would be lost.
void TQorExGrid::HandleSelectCell(int ACol, int ARow, bool &CanSelect)
{
    if (Fitting)
        return;
    if (ARow != EnteredRow || ACol != EnteredCol) {
        EnteredRow = ARow;
        EnteredCol = ACol;
        ValueChangeFired = false;
    }
    // The result can be ignored, because a refused text has been put back by now.
    AcceptWatchedText();
    if (WatchedChanged()) {
        if (OnAotherCalc)
            OnAotherCalc(this);
        CalcLine(Col(), false);
    }
    if (ACol < ColCount()) {
        // From here on the new cell is watched, with its present text as the one to compare
        // against.
        CalcColIndex = ColIndexAt(ACol);
        CalcRow = ARow;
        CalcText = CellsByIndex(CalcColIndex, CalcRow);
        Retyped = false;
    }
    if (!DrawFooter() && ARow != Row())
        viewport()->update();
    if (DontSelectCell.contains(QString::number(ACol))) {
        CanSelect = false;
        // The cell is refused, but the selection still goes to its row within the current column.
        SetRow(ARow);
        if (MouseSelecting && OnDontSelectClick)
            OnDontSelectClick(this, ACol, ARow);
    }
    if (ForwardSelectCell) {
        if (OnSelectCell)
            OnSelectCell(this, ACol, ARow, CanSelect);
    } else {
        // A false ForwardSelectCell holds back the form's handler for a single selection and then
        // turns itself on again.
        ForwardSelectCell = true;
    }
    // a line filled while the clerk was elsewhere (a scan) has its blank line once the clerk is on it
    if (CanSelect)
        KeepLineBelow(ARow);
}

// Starts the watch afresh on the current cell when the grid gets the focus. A text written while
// the focus was elsewhere thereby becomes the starting text and does not count as a change.
void TQorExGrid::HandleEnter()
{
    if (Row() != EnteredRow || Col() != EnteredCol) {
        EnteredRow = Row();
        EnteredCol = Col();
        ValueChangeFired = false;
    }
    CalcColIndex = ColIndexAt(Col());
    CalcRow = Row();
    CalcText = CellsByIndex(CalcColIndex, CalcRow);
    Retyped = false;
    if (OnEnter)
        OnEnter(this);
}

// Cuts the ties to the form by clearing its callbacks. The base class slots filled in the
// constructor are not touched, so the grid's own bookkeeping goes on.
void TQorExGrid::DropFormHandlers()
{
    OnJEChange = OnAotherCalc = OnCheckClick = ScrollToBottom = nullptr;
    OnColumnJJS = ColSumValueFix = CellValueChange = OnDontSelectClick = nullptr;
    TextChange = nullptr;
    NewKeyDown = nullptr;
    SeleItemEvent = nullptr;
    OnForceCellChange = nullptr;
    OnRateRefused = nullptr;
    OnSelectCell = nullptr;
    OnEnter = OnExit = nullptr;
    OnSetEditText = nullptr;
}

void TQorExGrid::HandleExit()
{
    // Leaving the grid settles the cell as moving to another one does. HandleEnter sets up the
    // watch again when the focus comes back.
    AcceptWatchedText();
    if (WatchedChanged()) {
        if (OnAotherCalc)
            OnAotherCalc(this);
        CalcLine(Col(), false);
    }
    Retyped = false;
    if (OnExit)
        OnExit(this);
}

void TQorExGrid::HandleSetEditText(int ACol, int ARow, const QString &Value)
{
    // The program wrote the cell since the last key (a goods item picked into the line): the typing
    // there is over and reports neither a type-ahead nor a change of the line.
    if (EditorTyped && InplaceEditor() && Value == InplaceEditor()->ProgramText)
        EditorTyped = false;
    if (EditorTyped) {
        EditorTyped = false;
        // Typing counts as a new entry for the watched cell alone, so that leaving it calculates
        // again even when the text ended up the same.
        if (ACol == Col() && ARow == CalcRow && ColIndexAt(ACol) == CalcColIndex)
            Retyped = true;
        // Sent for each typed change that gets here, with the cell's rectangle for placing a list.
        // CellValueChange below comes once after the cell was entered.
        if (!m_list->hasFocus() && TextChange)
            TextChange(this, Value, CellRect(Col(), Row()), ACol, ARow);
        if (!ValueChangeFired) {
            if (CellValueChange)
                CellValueChange(this, Col(), Row());
            ValueChangeFired = true;
        }
    }
    if (OnSetEditText)
        OnSetEditText(this, ACol, ARow, Value);
}

// ---- drawing ----

namespace {
// A stored number as its column shows it. The text is drawn as text, never in ledger digits, so a
// money column of a two-decimal grid keeps its two cent places.
QString formattedNumber(const TGridCol &Col, const QString &Text, NumFormatSwitches Switches)
{
    bool number = false;
    // A text in a number column that does not read as a number is shown as it is.
    Text.trimmed().toDouble(&number);
    if (!number || !isNumericType(Col.DataTypePro()) || Col.ControlType() == ctCheck)
        return Text;
    Switches.ledgerDigits = false;
    return GridFormat::formatCellValue(Text, GridFormat::maskFor(Col, Switches));
}
} // namespace

// Gives the text of a cell as DrawQorCell would show it. keepCodesWhole measures with it, so a
// change to the drawing rules has to be made in both places.
QString TQorExGrid::ShownText(int ACol, int ARow) const
{
    const TGridCol *col = ACol >= 0 && ACol < ColCount() ? Column(ACol) : nullptr;
    if (!col)
        return QString();
    QString text = ACol >= FixedCols() ? Cells(ACol, ARow) : QString::number(ARow);
    if (!col->ShowZero && text == QLatin1String("0") && col->DataType != ftGraphic)
        return QString();
    if (col->ControlType() == ctCheck)
        return text == QLatin1String("1") ? QStringLiteral("√") : QString();
    return ACol >= FixedCols() && col->DataType != ftGraphic ? formattedNumber(*col, text, NumSwitches()) : text;
}

void TQorExGrid::DrawQorCell(int ACol, int ARow, const QRect &R, TGridDrawState S, QPainter &P)
{
    if (ACol < 0 || ACol >= ColCount())
        return;
    const TGridCol *col = Column(ACol);
    QString text = ACol >= FixedCols() ? Cells(ACol, ARow) : QString::number(ARow);
    const QColor face = QApplication::palette().color(QPalette::Button);
    P.fillRect(R, ARow == Row() || ACol < FixedCols() ? face : QColor(Qt::white));
    // A bare "0" is blanked in cells without a drawing state; a cell with one, such as a selected
    // cell, still shows it. "0.00" is a different text and stays.
    if (S == 0 && !col->ShowZero && text == QLatin1String("0") && col->DataType != ftGraphic)
        text.clear();
    if (text.isEmpty())
        return;
    if (col->ControlType() == ctCheck)
        text = text == QLatin1String("1") ? QStringLiteral("√") : QString();
    else if (ACol >= FixedCols() && col->DataType != ftGraphic)
        text = formattedNumber(*col, text, NumSwitches());
    if (col->DataType != ftGraphic) {
        if (text.isEmpty())
            return;
        QColor pen = palette().color(QPalette::Text);
        if (!HongChongFiledName.isEmpty()) {
            bool ok = false;
            const int v = GetCell(HongChongFiledName, ARow).trimmed().toInt(&ok);
            // Just a readable 0 in that column recolours the row; a blank fails to convert and
            // leaves the normal colour.
            if (ok && v == 0)
                pen = HongChongFontColor;
        }
        const TAlignment al = ACol == FixedCols() - 1 ? taCenter : col->Alignment;
        // The text and the font may both come back changed to suit the width, so measuring and
        // drawing below use the returned ones.
        const FittedNumber fit = FitCellText(*col, text, P.font(), R.width() - 4, P.device());
        text = fit.text;
        const QFont font = fit.font;
        // New metrics are built for the painter's device when the font was changed; otherwise the
        // painter's own serve.
        const QFontMetrics fm = fit.font != P.font() ? QFontMetrics(font, P.device()) : P.fontMetrics();
        const int tw = fm.horizontalAdvance(text);
        int x = R.left() + 2;
        if (al == taRightJustify)
            x = R.right() + 1 - tw - 2;
        else if (al == taCenter)
            x = (R.left() + R.right() + 1 - tw) / 2;
        // Measured on one fixed character and not on the text itself, so that the baselines along
        // a row agree whatever the cells contain.
        const int h = fm.boundingRect(QStringLiteral("中")).height();
        const int y = R.top() + (R.height() - h) / 2 + fm.ascent();
        P.save();
        P.setClipRect(R);
        P.setPen(pen);
        P.setFont(font);
        P.drawText(x, y, text);
        P.restore();
        return;
    }
    bool ok = false;
    int idx = text.trimmed().toInt(&ok);
    // A text that is no number shows the first picture. A number outside the list draws nothing,
    // and a blank cell has returned above.
    if (!ok)
        idx = 0;
    if (idx >= 0 && idx < ImageList.size()) {
        const QPixmap &pm = ImageList[idx];
        P.drawPixmap(R.left() + (16 - pm.width()) / 2 + (R.width() - 16) / 2, R.top() + (R.height() - pm.height()) / 2,
                     pm);
    }
}

bool TQorExGrid::event(QEvent *e)
{
    // The base goes first, so that the frame lies on top of what it has painted.
    const bool done = TStringExGrid::event(e);
    if (e->type() == QEvent::Paint) {
        // The one-pixel frame over the scroll area's own: sides in the fixed colour, top and bottom grey.
        QPainter p(this);
        const int w = width(), h = height();
        p.setPen(FixedColor);
        p.drawLine(0, 0, 0, h - 1);
        p.drawLine(w - 1, 0, w - 1, h - 1);
        p.setPen(QColor(0x80, 0x80, 0x80));
        p.drawLine(0, 0, w - 1, 0);
        p.drawLine(0, h - 1, w - 1, h - 1);
    }
    return done;
}

// ---- line calculation ----

double TQorExGrid::NumByIndex(int ColIndex, int Row) const
{
    // Blank and unreadable cells count as 0 in the calculations.
    return TextFmt::strToFloatDef(CellsByIndex(ColIndex, Row).trimmed(), 0);
}

void TQorExGrid::SetNumByIndex(int ColIndex, int Row, double V)
{
    SetCellsByIndex(ColIndex, Row, TextFmt::floatToStr(V));
}

// Sets LastTip before telling the form, so the handler can already read it. The tip itself appears
// for a visible grid alone, but LastTip and the handler serve a hidden one too.
void TQorExGrid::RefuseRate(int Row, const QString &Text)
{
    LastTip = QString::fromUtf8(kRateTip);
    if (OnRateRefused)
        OnRateRefused(Row, Text);
    if (isVisible()) {
        const int p = PositionOfColIndex(JSZKB_Col);
        ShowCellTip(this, CellCenter(p, Row), LastTip, QRect());
    }
}

// A blank rate means no discount and becomes 100. A rate that is not an integer from 1 to 100 is
// refused: the cell gets back its last good value and the line is left as it was.
bool TQorExGrid::ReadRate(int Row, int &Rate)
{
    // Kept in a variable, since the cell is overwritten before RefuseRate passes on the refused
    // text.
    const QString text = CellsByIndex(JSZKB_Col, Row);
    if (text.trimmed().isEmpty()) {
        Rate = 100;
        SetCellsByIndex(JSZKB_Col, Row, QStringLiteral("100"));
        return true;
    }
    if (parseRate(text, Rate))
        return true;
    int old = 0;
    // CalcText is the rate's former value only when the rate cell itself is the one being watched;
    // m_calcFromCol remembers this from before CalcLine changed CalcColIndex. A 150 typed over 90
    // goes back to 90; in other cases the cell is blanked.
    const bool watchedRate = m_calcFromCol == JSZKB_Col && CalcRow == Row && parseRate(CalcText, old);
    SetCellsByIndex(JSZKB_Col, Row, watchedRate ? CalcText : QString());
    RefuseRate(Row, text);
    return false;
}

// Brings the line in CalcRow into step after a change in one column. Col is a ColIndex when
// IsColIndex is true and a position otherwise. The column that changed decides which of the others
// are derived.
void TQorExGrid::CalcLine(int Col, bool IsColIndex)
{
    if (CalcRow < 1 || Col == 0)
        return;
    // Saved before the next line replaces it, because ReadRate needs to know which cell was being
    // watched.
    m_calcFromCol = CalcColIndex;
    CalcColIndex = Col;
    if (!IsColIndex)
        Col = ColIndexAt(Col);
    if (Col > ColCount() - 1 || Col < 0)
        return;
    // Comes before the tests on the line's columns, so a grid without a line calculation gets this
    // call too.
    if (OnColumnJJS)
        OnColumnJJS(this, Col, Row());
    if (TGridCol *c = ColByIndex(Col))
        if (DrawFooter() && c->DataTypePro() == dpCurrency && IsFixColSumValue && ColSumValueFix) {
            c->FixColSumValue = true;
            ColSumValueFix(this, Col, Row());
        }
    if (CheckInputCol == 0)
        return;
    // The discount columns are optional; without both of them the amount is simply quantity times
    // price.
    const bool discount = JSYDJ_Col > 0 && JSZKB_Col > 0;
    if (JSDJ_Col == 0 || JSDJ_Col == JSSL_Col || JSDJ_Col == JSJE_Col)
        return;
    const int last = ColCount() - 1;
    if (JSDJ_Col > last || JSSL_Col > last || JSJE_Col > last || (discount && JSYDJ_Col > last)) {
        Dialogs::messageBox(QStringLiteral("单价或数量或金额列号设置错误!"), QStringLiteral("消息"),
                            int(Dialogs::Ok) | int(Dialogs::IconError), QApplication::focusWidget());
        return;
    }
    const int r = CalcRow;
    // A line without an entry in the check column is not calculated, and a number typed into one
    // of its calculating columns is wiped.
    if (CellsByIndex(CheckInputCol, r).isEmpty()) {
        const bool calcCol = Col == JSDJ_Col || Col == JSSL_Col || Col == JSJE_Col ||
                             (discount && (Col == JSYDJ_Col || Col == JSBAK_Col || Col == JSZKB_Col));
        if (calcCol)
            SetCellsByIndex(Col, r, QString());
        return;
    }
    // These read the cells afresh on each call, so they see values written a step earlier in the
    // same calculation.
    auto DJ = [&] { return NumByIndex(JSDJ_Col, r); };
    auto SL = [&] { return NumByIndex(JSSL_Col, r); };
    auto JE = [&] { return NumByIndex(JSJE_Col, r); };
    auto fireJE = [&] {
        if (OnJEChange)
            OnJEChange(this);
    };
    if (!discount) {
        if (Col == JSDJ_Col || Col == JSSL_Col) {
            // Rounded to cents: 3 at 0.333 is 0.999 and gives an amount of 1.
            SetNumByIndex(JSJE_Col, r, TextFmt::roundCents(SL() * DJ()));
            fireJE();
        } else if (Col == JSJE_Col) {
            // The typed amount is already in its cell, so the form is told before price or
            // quantity is derived from it.
            fireJE();
            if (SL() == 0 && DJ() == 0)
                return;
            // An amount of 100 with a price of 20 and no quantity gives a quantity of 5; with a
            // quantity of 4 it gives a price of 25. The test above has ruled out dividing by a
            // zero price.
            if (SL() == 0)
                SetNumByIndex(JSSL_Col, r, JE() / DJ());
            else
                SetNumByIndex(JSDJ_Col, r, JE() / SL());
        }
        return;
    }
    int rate = 100;
    if (Col == JSDJ_Col) {
        if (!ReadRate(r, rate))
            return;
        // Works back to the price before the discount: 72 at a rate of 90 gives 80.00. ReadRate
        // has made sure that the rate is at least 1, so the division holds.
        SetCellsByIndex(JSYDJ_Col, r, TextFmt::fixed(DJ() / rate * 100.0, 2));
        SetNumByIndex(JSJE_Col, r, TextFmt::roundCents(SL() * DJ()));
        fireJE();
    } else if (Col == JSYDJ_Col || Col == JSSL_Col || Col == JSZKB_Col) {
        if (!ReadRate(r, rate))
            return;
        // The price is rounded before it is multiplied, so that the amount agrees with the price
        // shown: 80 at a rate of 90 gives 72, and a quantity of 2 gives 144.
        const double dj = TextFmt::roundCents(rate * NumByIndex(JSYDJ_Col, r) / 100.0);
        SetNumByIndex(JSDJ_Col, r, dj);
        SetNumByIndex(JSJE_Col, r, TextFmt::roundCents(SL() * dj));
        fireJE();
    } else if (Col == JSJE_Col) {
        fireJE();
        if (SL() == 0 && DJ() == 0)
            return;
        if (SL() == 0) {
            // Here the price stands and the quantity follows, so neither the rate nor the price
            // before the discount needs changing.
            SetNumByIndex(JSSL_Col, r, JE() / DJ());
            return;
        }
        const double dj = GetCellFloat(QStringLiteral("JE"), r) / SL();
        SetNumByIndex(JSDJ_Col, r, dj);
        if (!ReadRate(r, rate))
            return;
        SetNumByIndex(JSYDJ_Col, r, TextFmt::roundCents(dj * 100.0 / rate));
    }
}

void TQorExGrid::CalcLineByName(const QString &ColName)
{
    CalcLine(IndexOfColName(ColName), false);
}

// ---- line records ----

QString GridRowsToRecXml(const TQorExGrid &Grid, const QString &ExcludedFields, bool WithEditMark)
{
    // Builds one REC element for each entered line and leaves out the rest, such as the blank line
    // at the bottom. A grid without entered lines gives an empty text.
    QString out;
    for (int r = 1; r < Grid.RowCount(); ++r) {
        if (Grid.CellsByIndex(Grid.CheckInputCol, r).trimmed().isEmpty())
            continue;
        out += WithEditMark ? QStringLiteral("<REC><EDITFS>E</EDITFS>") : QStringLiteral("<REC>");
        // Goes by position and does not look at the width, so hidden columns are written too, and
        // the fields come in the present order of the columns.
        for (int c = 1; c < Grid.ColCount(); ++c) {
            TGridCol *col = Grid.Column(c);
            if (!col)
                continue;
            // The column's name serves as the field name where none is set; the exclusion list is
            // compared with the name chosen here.
            const QString field = col->FieldName.isEmpty() ? col->ColName : col->FieldName;
            if (PubVar::InFieldList(field, ExcludedFields, true))
                continue;
            QString text = Grid.Cells(c, r);
            // A blank number is written as 0, so that the reader of the record finds a number in
            // the field; blank texts of other kinds go out as they are.
            if (text.trimmed().isEmpty()) {
                switch (col->DataTypePro()) {
                case dpInteger:
                case dpDecimal:
                case dpPrice:
                case dpCurrency:
                case dpDiscount:
                case dpOrderNo:
                    text = QStringLiteral("0");
                    break;
                default:
                    break;
                }
            }
            out += PubVar::XmlField(field, text);
        }
        out += QStringLiteral("</REC>");
    }
    return out;
}
