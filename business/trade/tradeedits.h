#pragma once
// Small steps the goods document forms share on their find edits and line grids.
#include <QPointer>
#include <QRect>
#include <QString>
#include <functional>
#include <memory>
#include <optional>

class QWidget;
class TMsgComboBox;
class TMyXML;
class TQorDatePicker;
class TQorExGrid;
class TQorFindEdit;
class TSocketTask;
namespace PubVar {
struct TGoods;
}

namespace TradeEdits {

// A choice from an edit's drop-down: text without a new search, Tag, caret at the end, list closed.
void TakeItem(TQorFindEdit *Edit, const QString &Text, qint32 Id);
// Refills an edit's drop-down with one item per record (Field, carrying ID) and shows it.
void FillEditList(TQorFindEdit *Edit, const TMyXML &Doc, const QString &Field);
// A goods record of a look-up reply (PID, ID, TM, MC, GG, DW, DJ1), texts cut to their widths.
std::unique_ptr<PubVar::TGoods> GoodsOf(const TMyXML &Doc, int I);
// The grid's pick list with the goods of Doc, shown under Rect when not empty.
void ShowGoodsList(TQorExGrid *Grid, const TMyXML &Doc, const QRect &Rect);
// The goods chosen from the grid's pick list (none when nothing is chosen). A copy: filling them in
// may wait on the server (the line's price), and a look-up run meanwhile clears the list.
std::optional<PubVar::TGoods> ChosenGoods(TQorExGrid *Grid);
// The OK/Cancel question of the save checks; true on OK.
bool AskOk(const QString &Text);
// A line grid's type-ahead (code, name, model GG as task kind 1) and its cell change (typing
// into code to attribute clears ML_ID); Modified runs on every cell change.
void WireLineGrid(TQorExGrid *Grid, TSocketTask *Tasks, std::function<void()> Modified);
// A form's filling of line Row from a goods item (its price, its move into the price cell).
using FillFromGoods = std::function<void(int Row, const PubVar::TGoods &)>;
// A code typed into a line's code cell is looked up when the typing there ends (Enter, Tab, a
// click elsewhere) on a line not bound to a goods item: the item carrying that code fills the
// line through Fill; a code no item carries is looked up as a name or pinyin, its list shown
// under the cell.
void WireTypedCode(TQorExGrid *Grid, FillFromGoods Fill);
// T6: a goods item into line Row at Price with quantity 1, then the line calculation on the unit
// price. Lock marks a fixed-price line (IsDJXS); InFJ is set where the grid has it.
void FillGoodsLine(TQorExGrid *Grid, int Row, const PubVar::TGoods &Goods, double Price, bool Lock, quint8 AttrKind);
// T6: the click into the quantity cell of a fixed-price line, else into the unit price.
void ClickQtyOrPrice(TQorExGrid *Grid, int Row, bool Lock);

// The grid cell a scanner-fast run of keys was typed into; no grid when the focus was elsewhere.
struct ScanCell {
    QPointer<TQorExGrid> Grid;
    int Col = -1, Row = -1;
};
// The current cell of the first of Grids that holds the focus.
ScanCell CellScannedInto(std::initializer_list<TQorExGrid *> Grids);
// The line a scanned goods item goes into: Row while it holds no goods, else a new line (the
// first empty one), so a scan never changes a filled line.
int ScanLine(TQorExGrid *Grid, int Row);
// A scanned code that names no goods item was typing after all: it goes into the cell it was
// typed into as typed there (the clerk's place kept), else into the code of the scan line.
void ScanMissed(TQorExGrid *Grid, const ScanCell &Cell, const QString &Code);
// A price cell of a fixed-price line (IsDJXS 1) is locked with its tip; others are editable.
void LockPriceCell(TQorExGrid *Grid, int ACol, int ARow);
// T5: a typed partner (task kind 3; WithCard also by member card) or staff text (kind 4) queued
// for look-up; the edit's Tag and drop-down are cleared first.
void QueueLookup(TQorFindEdit *Edit, TSocketTask *Tasks, bool Partner, bool WithCard, const QString &Text);
// A look-up whose list could not be had says so at the field it was typed in (a grid's Cell, in
// its viewport; empty: the current one), unless the clerk was already told why it was not sent.
void LookupFailed(QWidget *Field, const QRect &Cell = {});
// Enter in the cell whose look-up could not be had asks for its list again: true when it did.
bool LookupAgain(TQorExGrid *Grid);
// T4: the partner or staff picker under the edit, choosing into it.
void OpenPartnerPicker(TQorFindEdit *Edit);
void OpenStaffPicker(TQorFindEdit *Edit);
// The goods picker under the current cell of the name or model (GG) column.
void OpenGoodsPicker(TQorExGrid *Grid, std::function<void(const PubVar::TGoods &)> OnSelected);
// The period combo of a list page: "今日", "本月", "本年", "自定义", the last one shown.
TMsgComboBox *NewPeriodCombo(QWidget *Parent);
// The period combo ("今日", "本月", "本年", "自定义"): dates set; true when the list is to be queried.
bool ApplyPeriod(int Index, TQorDatePicker *From, TQorDatePicker *To);
// Empties an edit without starting a search; Tag 0.
void ClearEdit(TQorFindEdit *Edit);

} // namespace TradeEdits
