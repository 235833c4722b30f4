#pragma once
// The business grid: cells by column name and by stable column identity, the line calculation of
// price, quantity, amount (with base price and discount rate), a pick list under the edited cell,
// fixed footer values, a paging callback at the bottom and width fitting by ratios.
#include "numberfit.h"
#include "stringexgrid.h"

#include <QPixmap>
#include <QPointer>
#include <QStringList>
#include <functional>
#include <vector>

class TQorListBox;
namespace PubVar {
struct TGoods;
}

class TQorExGrid : public TStringExGrid
{
    Q_OBJECT
public:
    using TCellValueChange = std::function<void(QObject *Sender, int Col, int Row)>;
    using TSeleItemEvent = std::function<void(QObject *Sender, const QString &SelItem, qint32 Val)>;
    using TCellsChanged =
        std::function<void(QObject *Sender, const QString &CellTxt, const QRect &R, int iCol, int iRow)>;
    using TSetEditEvent = std::function<void(TCustomExGrid *, int, int, const QString &)>;
    using TSelectCellEvent = std::function<void(TCustomExGrid *, int, int, bool &)>;
    using TNotify = std::function<void(QObject *Sender)>;
    using TKeyEvent = std::function<void(QObject *Sender, int &Key, Qt::KeyboardModifiers Shift)>;

    explicit TQorExGrid(QWidget *parent = nullptr);
    ~TQorExGrid() override;

    // --- line calculation set-up (ColIndex values) ---
    int CheckInputCol = 0;
    int JSDJ_Col = 0, JSSL_Col = 0, JSJE_Col = 0, JSBAK_Col = 0, JSYDJ_Col = 0, JSZKB_Col = 0;
    bool IsFixColSumValue = false;
    QString HongChongFiledName;
    QColor HongChongFontColor = Qt::red;
    // Pictures of ftGraphic columns, chosen by the cell's number.
    QList<QPixmap> ImageList;
    QColor BorderLRColor = QColor(0x80, 0x80, 0x80);
    bool FormFlag = true;
    bool ForwardSelectCell = true;

    TNotify OnJEChange, OnAotherCalc, OnCheckClick, ScrollToBottom;
    // Set while a paged grid loads its next page, against a nested scroll asking for it again.
    bool PageLoading = false;
    TCellValueChange OnColumnJJS, ColSumValueFix, CellValueChange, OnDontSelectClick;
    TCellsChanged TextChange;
    TKeyEvent NewKeyDown;
    TSeleItemEvent SeleItemEvent;
    TSetEditEvent OnForceCellChange;
    // A discount rate the calculation refused (row, typed text); the grid also shows a tip.
    std::function<void(int Row, const QString &Text)> OnRateRefused;

    // The form's handlers; the grid's own handlers run first and call these.
    TSelectCellEvent OnSelectCell;
    std::function<void(TCustomExGrid *)> OnEnter, OnExit;
    TSetEditEvent OnSetEditText;

    // Drops every handler a form set: a form's end calls it, so that focus moving while its
    // children go cannot call into the form.
    void DropFormHandlers();

    // --- cells ---
    QString GetCell(const QString &ColName, int ARow) const;
    void SetCell(const QString &ColName, int ARow, const QString &Value);
    QString GetCurCell(const QString &ColName) const { return GetCell(ColName, Row()); }
    void SetCurCell(const QString &ColName, const QString &Value) { SetCell(ColName, Row(), Value); }
    double GetCellFloat(const QString &ColName, int ARow) const;
    int GetCellInt(const QString &ColName, int ARow) const;
    qint64 GetCellInt64(const QString &ColName, int ARow) const;
    void SetCellFloat(const QString &ColName, int ARow, double Value);
    void SetCellInt(const QString &ColName, int ARow, qint64 Value);
    double GetCurFloat(const QString &ColName) const { return GetCellFloat(ColName, Row()); }
    int GetCurInt(const QString &ColName) const { return GetCellInt(ColName, Row()); }
    void SetCurFloat(const QString &ColName, double V) { SetCellFloat(ColName, Row(), V); }
    void SetCurInt(const QString &ColName, qint64 V) { SetCellInt(ColName, Row(), V); }
    QString GetCellAt(int ACol, int ARow) const;
    void SetCellAt(int ACol, int ARow, const QString &Value) { SetCells(ACol, ARow, Value); }
    QString GetCellByIndex(int ColIndex, int ARow) const { return CellsByIndex(ColIndex, ARow); }
    void SetCellByIndex(int ColIndex, int ARow, const QString &V) { SetCellsByIndex(ColIndex, ARow, V); }
    QString CellProduct(const QString &ColName1, const QString &ColName2, int ARow) const;
    void DoForceCellChange(int ACol, int ARow, const QString &Value);

    // --- rows ---
    int LineCount = 0;
    // A document's line grid: the clerk always finds a blank line below the last filled one, so a
    // document takes as many lines as are typed, picked or scanned into it.
    bool GrowLines = false;
    // Adds a blank line at the end when Row is the last one and holds something (GrowLines only).
    void KeepLineBelow(int Row);
    void SetLineCount(int N);
    bool IsDataLine(int ARow) const { return ARow > 0 && ARow <= LineCount; }
    void ClearRows();
    void ScrollToTop();
    int CountFilledRows() const;
    bool IsRowBlank(int ARow) const;
    bool IsLineEntered(int ARow) const;
    int FindRow(const QString &ColName, const QString &Text, int SkipRow) const;
    int FindRowInt(const QString &ColName, qint64 Value, int SkipRow) const;

    // --- columns ---
    void InitOptions(bool NoAlwaysEditor);
    void SetupColumns(const QStringList &ColNames, const QStringList &Captions, const std::vector<int> &Widths,
                      const std::vector<int> &Visible, const std::vector<int> &EditReadOnly);
    void ApplyVisibleFlags(const std::vector<int> &Flags);
    // Every shown column at least as wide as its caption (the lower one of a two-level caption)
    // and the header as high as one or two lines of the title font: the design widths assume
    // another font than the machine's.
    void FitHeaderToFont();
    // The column at least as wide as Sample in the cells' font (a full barcode in the code column).
    void FitColumnToSample(const QString &ColName, const QString &Sample);
    void ResetColumnOrder();
    void SaveColumnRatios();
    void FitColumns();
    void SaveColumnWidths();
    void ShowColumnByNameRestore(const QString &ColName);
    int EnsureColumn(const QString &ColName, int Position);
    bool IsColumnHidden(int ACol) const { return ColWidths(ACol) <= 0; }
    bool IsColumnHiddenByName(const QString &ColName) const;
    TGridCol *ColByName(const QString &ColName) const;
    TGridCol *ColByIndex(int ColIndex) const;
    int ColIndexOfName(const QString &ColName) const;
    int ColIndexAt(int ACol) const;
    void SetColEditReadOnly(const QString &ColName, bool Value);
    void SelectColumn(const QString &ColName);
    QPoint CellCenter(int ACol, int ARow) const;
    QPoint CellCenterByName(const QString &ColName, int ARow) const;
    void SetColCountKeep(int N); // ColCount with the widths remembered first
    void SetGridReadOnly(bool On);
    const std::vector<double> &WidthRatios() const { return m_ratios; }
    const QStringList &SavedWidths() const { return m_savedWidths; }

    // --- footer ---
    QString GetSumText(const QString &ColName) const;
    QString GetSumTextNotFirst(const QString &ColName) const;
    void SetFixedSum(const QString &ColName, const QString &Text);
    void ClearFixedSum(const QString &ColName);
    void SetProductSums(const QString &ColNames, const QString &FactorName);

    // --- pick list ---
    TQorListBox *ListBox() const { return m_list; }
    void ListAdd(const QString &Text);
    void ListAddObject(const QString &Text, qint32 Data);
    void ListAddGoods(const QString &Text, std::unique_ptr<PubVar::TGoods> Goods);
    void ListClear();
    int ListCount() const;
    void ShowListBox();
    // Cell: the rectangle of the cell the list belongs to (CellRect); the list opens below it, or
    // above it where there is no room below.
    void PlaceListBox(const QRect &Cell);
    QString ListBoxItems() const;
    void SetListBoxItems(const QString &CommaText);
    QWidget *PubParent() const { return m_pubParent; }
    void SetPubParent(QWidget *W);
    int ListBoxWidth() const;
    void SetListBoxWidth(int W);
    QStringList DontSelectCell;

    // --- line calculation ---
    void CalcLine(int Col, bool IsColIndex);
    void CalcLineByName(const QString &ColName);
    // The watched cell (ColIndex, row) and its text when watching began.
    int CalcColIndex = 0, CalcRow = 0;
    QString CalcText;
    // The watched cell was typed into since watching began (possibly back to CalcText).
    bool Retyped = false;
    int EnteredRow = -1, EnteredCol = -1;
    bool ValueChangeFired = false, EditorTyped = false, MouseSelecting = false, Fitting = false;
    // The text of the last refusal tip (empty when none was shown).
    QString LastTip;
    // The largest total the amount column may reach (0: no limit): a document's printed total in
    // words holds no more.
    double MaxAmountTotal = 0;
    // The tip refusing Amount in Row's amount cell when the column's total would pass
    // MaxAmountTotal (empty when it does not).
    QString AmountTotalTip(int Row, double Amount) const;

    bool KeyDown(int key, Qt::KeyboardModifiers mods) override;
    TInplaceEdit *CreateEditor() override;
    void CellWritten(int c, int r) override;
    // A document's number cell takes the keys as typed and refuses its text whole when it is left
    // (no number: the cell back to its value, a tip), rather than dropping keys and keeping the rest
    // ("1e5" is no 15).
    bool CheckedWhenLeft(int c) const override;
    // Every turn of a check cell, by mouse or Space, reaches OnCheckClick.
    void CheckToggled() override
    {
        if (OnCheckClick)
            OnCheckClick(this);
    }
    // The editor's text into its own cell, checked, and the line and the form's totals computed
    // from it; false (the cell back to its last value, a tip beside it) when the text was refused.
    bool CommitEdit() override;
    // A typed number of a document grid's numeric column: a number within what the column stores
    // (GridFormat::maxValue), with at most the column's decimals, not below zero unless the column
    // allows it. Empty is no number.
    static bool IsValidCellNumber(const TGridCol &Col, const QString &Text);
    enum class NumberCheck { Ok, Bad, TooLarge };
    static NumberCheck CheckCellNumber(const TGridCol &Col, const QString &Text);
    // The grid a clerk types document lines into (the editor always shown).
    bool IsDocumentGrid() const;
    // A column a clerk types into: shown, and neither the column nor its editor read-only.
    bool TypableCol(int c) const;
    // Tab past the last cell of the last line (shift+Tab before the first of the first) leaves
    // the lines for the bill's next (previous) field, as ctrl+Tab does from any cell.
    bool TabLeavesLines(bool back) const;
    void LeaveLines(bool back);

    // The grid's own cell drawing (installed as OnDrawCell): current row shaded, "0" hidden unless
    // the column shows zeros, "√" for a checked cell, reversed lines in HongChongFontColor.
    void DrawQorCell(int ACol, int ARow, const QRect &R, TGridDrawState S, QPainter &P);
    // The text DrawQorCell writes into a data cell that is not selected: a number as its column
    // formats it (money of a two-decimal grid with its cent places: no ledger digits are drawn
    // there), "0" left out unless the column shows zeros, "√" for a ticked check column.
    QString ShownText(int ACol, int ARow) const;
    // A cell's shown text in a box Room pixels wide: a number whole, in a smaller font or as "###"
    // (a part of a number reads as another one), whatever type its column was given; a text cut
    // at the box ends with "…". Changed when it is not the text in the font as given.
    static FittedNumber FitCellText(const TGridCol &Col, const QString &Text, const QFont &Font, int Room,
                                    const QPaintDevice *Device);

protected:
    bool event(QEvent *e) override;
    // A cell whose text does not show whole has the whole text as its tip.
    bool viewportEvent(QEvent *e) override;
    void focusInEvent(QFocusEvent *e) override;
    void keyReleaseEvent(QKeyEvent *e) override;
    void wheelEvent(QWheelEvent *e) override;
    void mousePressEvent(QMouseEvent *e) override;
    bool eventFilter(QObject *o, QEvent *e) override;

private:
    void HandleSelectCell(int ACol, int ARow, bool &CanSelect);
    bool WatchedChanged() const;
    void HandleEnter();
    void HandleExit();
    void HandleSetEditText(int ACol, int ARow, const QString &Value);
    bool AtBottom() const;
    void FirePaging();
    void ListMouseDown();
    void EndTypingForPick();
    void ListKeyDown(int &Key);
    void RefuseRate(int Row, const QString &Text);
    // The watched cell's new text is refused when it is no valid number: the cell gets back the
    // text it had when watching began and the column's tip shows beside it. False when refused.
    bool AcceptWatchedText();
    // A quantity, price or amount typed into the line at ColIndex: the tip when the line computed
    // from it would hold a value beyond what its column stores; empty when it fits.
    QString LineBoundTip(int ColIndex, int Row, double V) const;
    // The watched cell changed since watching began: the form hears of it and the line is
    // computed; the cell is watched afresh with its new text.
    void CalcWatched();
    bool ReadRate(int Row, int &Rate);
    double NumByIndex(int ColIndex, int Row) const;
    void SetNumByIndex(int ColIndex, int Row, double V);
    void ratiosFrom(int Total);

    TQorListBox *m_list = nullptr;
    QRect m_listAnchor; // global
    QPointer<QWidget> m_pubParent;
    QStringList m_savedWidths;
    std::vector<double> m_ratios;
    QString m_editReadOnlyMemory = QString(100, QLatin1Char('0'));
    int m_calcFromCol = 0;
};

int IntMax(int A, int B);

// A left click at the centre of the named column's cell in the current row, as the user's mouse
// would give it (it opens the cell's editor); Twice adds the second click of a double click.
void ClickGridCell(TQorExGrid *Grid, const QString &FieldName, bool Twice);

// The line records of a document: one "<REC>" per entered row, one field per column not excluded.
QString GridRowsToRecXml(const TQorExGrid &Grid, const QString &ExcludedFields, bool WithEditMark);
