/*
 * Takes typed text, picked items and scanned codes on the goods document forms through to a filled
 * edit or grid line. Typing in a cell queues a look-up task, a finished code is queried once the
 * cell has been left, and FillGoodsLine writes a goods item into its line. ML_ID 0 marks a line
 * not bound to goods, which the cell-change handler, the typed-code look-up and the scan-line
 * choice all use. A failed look-up leaves its cell in a grid property, which LookupAgain consumes
 * and new typing clears.
 */
#include "tradeedits.h"

#include "clock.h"
#include "dialogs.h"
#include "httpcomm.h"
#include "inplaceedit.h"
#include "msgeditunit.h"
#include "myxml.h"
#include "pickers.h"
#include "popupplace.h"
#include "pubfunutil.h"
#include "pubvarunit.h"
#include "qorctrls.h"
#include "qorexgrid.h"
#include "qorfindedit.h"
#include "sockettask.h"
#include "textfmt.h"
#include "tradegrid.h"
#include "tradesql.h"

#include <QApplication>
#include <QPointer>

using namespace PubVar;

namespace TradeEdits {

void TakeItem(TQorFindEdit *Edit, const QString &Text, qint32 Id)
{
    // SuppressChange covers setText only, so the chosen text starts no search. Tag is set after
    // the text: a change handler that zeroes it, as QueueLookup does, would otherwise wipe the
    // chosen Id.
    Edit->SuppressChange = true;
    Edit->setText(Text);
    Edit->SuppressChange = false;
    Edit->SetTag(Id);
    Edit->setFocus();
    Edit->setCursorPosition(Text.size());
    Edit->ListBox()->hide();
}

void FillEditList(TQorFindEdit *Edit, const TMyXML &Doc, const QString &Field)
{
    Edit->ClearItems();
    for (int i = 0; i < Doc.RecordCount(); ++i)
        Edit->AddItemData(Doc.GetStr(i, Field, QString()), Doc.GetInt(i, QStringLiteral("ID"), 0));
    if (Doc.RecordCount() > 0)
        Edit->ShowList(false);
    // A fresh list means nothing is chosen yet; Tag stays 0 until TakeItem stores an Id.
    Edit->SetTag(0);
}

std::unique_ptr<TGoods> GoodsOf(const TMyXML &Doc, int I)
{
    auto g = std::make_unique<TGoods>();
    // The names shift by one here: the record's PID goes into ML_ID and its ID into ID.
    // FillGoodsLine reverses this, writing Goods.ML_ID to column PID and Goods.ID to column ML_ID.
    g->ML_ID = Doc.GetInt(I, QStringLiteral("PID"), 0);
    g->ID = Doc.GetInt(I, QStringLiteral("ID"), 0);
    g->TM = Doc.GetStr(I, QStringLiteral("TM"), QString()).left(30);
    g->MC = Doc.GetStr(I, QStringLiteral("MC"), QString()); // whole: a line shows the name as the goods have it
    g->GG = Doc.GetStr(I, QStringLiteral("GG"), QString()).left(80);
    g->DW = Doc.GetStr(I, QStringLiteral("DW"), QString()).left(20);
    g->DJ = Doc.GetFloat(I, QStringLiteral("DJ1"), 0);
    return g;
}

void ShowGoodsList(TQorExGrid *Grid, const TMyXML &Doc, const QRect &Rect)
{
    for (int i = 0; i < Doc.RecordCount(); ++i) {
        auto g = GoodsOf(Doc, i);
        // The text is made in its own statement because the next call moves g away, and the order
        // in which arguments are evaluated is not fixed.
        const QString text = GoodsLineText(*g);
        Grid->ListAddGoods(text, std::move(g));
    }
    // Items are appended and the grid's whole list is counted, so a caller clears the list first,
    // as lookUpTypedCode does; older items would otherwise be shown with the new ones.
    if (Grid->ListCount() > 0) {
        Grid->PlaceListBox(Rect);
        Grid->ShowListBox();
    }
}

std::optional<TGoods> ChosenGoods(TQorExGrid *Grid)
{
    TQorListBox *list = Grid->ListBox();
    // dynamic_cast gives null both for a missing block and for a block that is not a TGoods, so
    // either ends as no choice.
    if (const auto *g = dynamic_cast<const TGoods *>(list->ItemBlock(list->ItemIndex())))
        return *g;
    return std::nullopt;
}

bool AskOk(const QString &Text)
{
    return Dialogs::messageBox(Text, QStringLiteral("消息"), int(Dialogs::OkCancel) | int(Dialogs::IconQuestion)) ==
           Dialogs::IdOk;
}

namespace {
// The grid's cell whose look-up could not be had (a property of the grid).
const char *const kFailedCell = "lookupFailedCell";
} // namespace

void WireLineGrid(TQorExGrid *Grid, TSocketTask *Tasks, std::function<void()> Modified)
{
    Grid->TextChange = [Grid, Tasks](QObject *, const QString &t, const QRect &r, int c, int row) {
        // New typing outdates the note of a failed look-up, so it goes before any of the early
        // returns.
        Grid->setProperty(kFailedCell, QVariant());
        Grid->ListClear();
        if (t.isEmpty() || c != Grid->Col() || row != Grid->Row())
            return;
        // An empty statement means there is nothing to look up for this column and text, and no
        // task is queued.
        const QString sql = TradeSql::GoodsLookup(Grid->ColIndexAt(c), t);
        if (!sql.isEmpty())
            Tasks->AddTask(Grid, 1, sql, r);
    };
    Grid->CellValueChange = [Grid, Modified](QObject *, int col, int row) {
        const int idx = Grid->ColIndexAt(col);
        // The range is 1 to 4, code to attribute. Retyping GG (3) unbinds the line from its goods
        // item, while changing SL (6) or a price keeps the binding.
        if (idx >= TradeGrid::cZC_ID && idx <= TradeGrid::cQT)
            Grid->SetCell(QStringLiteral("ML_ID"), row, QStringLiteral("0"));
        if (Modified)
            Modified();
    };
}

namespace {
// The typed code of line Row, still as typed and the line still unbound, looked up.
void lookUpTypedCode(TQorExGrid *Grid, int Row, const QString &Code, const FillFromGoods &Fill)
{
    // This runs from a queued call, so the line may have changed since the code was read. It goes
    // on only if the row still exists, the trimmed cell still equals Code and ML_ID is still 0;
    // otherwise a late reply could overwrite a line already filled.
    if (Grid->IsReadOnly() || Row >= Grid->RowCount() ||
        Grid->GetCell(QStringLiteral("ZC_ID"), Row).trimmed() != Code ||
        Grid->GetCellInt(QStringLiteral("ML_ID"), Row) != 0)
        return;
    auto doc = QueryToXml(TradeSql::GoodsScan(Code));
    if (!doc || doc->Error)
        return LookupFailed(Grid, Grid->CellRect(Grid->IndexOfColName(QStringLiteral("ZC_ID")), Row));
    if (doc->RecordCount() > 0) {
        // Only the first record is used, even when several goods items carry the code.
        const std::unique_ptr<TGoods> g = GoodsOf(*doc, 0);
        Grid->ListClear();
        Grid->ListBox()->hide();
        // A clerk who clicked into another cell meanwhile stays there; one who went on with Enter
        // or Tab into the goods columns goes to the price, as after a scan.
        const int col = Grid->Col(), row = Grid->Row();
        // cQT is 4. If the clerk is already in SL (6) of the same row, stay is true and the focus
        // returns there after Fill; in ZC_MC (2) the move made by Fill stands. Being in another
        // row counts as staying whatever the column.
        const int idx = Grid->ColIndexAt(col);
        const bool stay = row != Row || idx > TradeGrid::cQT;
        Fill(Row, *g);
        if (stay && (Grid->Col() != col || Grid->Row() != row))
            Grid->FocusCell(col, row);
        return;
    }
    // no goods item carries it: it may be a name or its pinyin typed into the code cell
    if (Grid->Row() != Row)
        return;
    // The same text is now searched as if typed into the name column, but only while the clerk is
    // still on this row, since the list would open under a line already left.
    auto names = QueryToXml(TradeSql::GoodsLookup(TradeGrid::cZC_MC, Code));
    if (!names || names->Error)
        return LookupFailed(Grid, Grid->CellRect(Grid->IndexOfColName(QStringLiteral("ZC_ID")), Row));
    Grid->ListClear();
    ShowGoodsList(Grid, *names, Grid->CellRect(Grid->IndexOfColName(QStringLiteral("ZC_ID")), Row));
}
} // namespace

void WireTypedCode(TQorExGrid *Grid, FillFromGoods Fill)
{
    Grid->OnAotherCalc = [Grid, Fill](QObject *) {
        // CalcColIndex and CalcRow are read now and copied into the queued call, because a later
        // calculation may have changed them by the time it runs.
        const TGridCol *col = Grid->ColByIndex(Grid->CalcColIndex);
        const int row = Grid->CalcRow;
        if (!col || col->ColName != QLatin1String("ZC_ID") || row < 1)
            return;
        const QString code = Grid->CellsByIndex(Grid->CalcColIndex, row).trimmed();
        if (code.isEmpty() || Grid->GetCellInt(QStringLiteral("ML_ID"), row) != 0)
            return;
        // after the move that ended the typing, not inside it
        QPointer<TQorExGrid> g(Grid);
        // Queued on the grid, so the clerk's move to the next cell is complete and lookUpTypedCode
        // sees where the focus ended up. Qt drops the call if the grid is destroyed first, and the
        // QPointer guards the same case.
        QMetaObject::invokeMethod(
            Grid,
            [g, row, code, Fill] {
                if (g)
                    lookUpTypedCode(g, row, code, Fill);
            },
            Qt::QueuedConnection);
    };
}

void LockPriceCell(TQorExGrid *Grid, int ACol, int ARow)
{
    const bool locked = Grid->GetCell(QStringLiteral("IsDJXS"), ARow) == QLatin1String("1");
    if (locked)
        ShowPointTip(Grid->CellCenter(ACol, ARow), QStringLiteral("已设定了定价销售的销售单禁改价格功能"),
                     QStringLiteral("消息"));
    // The read-only switch belongs to the column but IsDJXS to the line, so it is set both ways:
    // going from a fixed-price line to an ordinary one must open the column again.
    if (TGridCol *col = Grid->Column(ACol))
        Grid->SetColEditReadOnly(col->ColName, locked);
}

void FillGoodsLine(TQorExGrid *Grid, int Row, const TGoods &Goods, double Price, bool Lock, quint8 AttrKind)
{
    Grid->SetCell(QStringLiteral("PID"), Row, QString::number(Goods.ML_ID));
    Grid->SetCell(QStringLiteral("ML_ID"), Row, QString::number(Goods.ID));
    Grid->SetCell(QStringLiteral("ZC_ID"), Row, Goods.TM);
    Grid->SetCell(QStringLiteral("ZC_MC"), Row, Goods.MC);
    Grid->SetCell(QStringLiteral("GG"), Row, Goods.GG);
    Grid->SetCell(QStringLiteral("DW"), Row, Goods.DW);
    Grid->SetCell(QStringLiteral("YDJ"), Row, TextFmt::floatToStr(Price));
    Grid->SetCell(QStringLiteral("SL"), Row, QStringLiteral("1"));
    Grid->SetCell(QStringLiteral("IsDJXS"), Row, Lock ? QStringLiteral("1") : QString());
    if (Grid->IndexOfColName(QStringLiteral("InFJ")) >= 0)
        Grid->SetCell(QStringLiteral("InFJ"), Row,
                      GoodsHasAttr(Goods.ID, AttrKind) ? QStringLiteral("1") : QStringLiteral("0"));
    // CalcLine is handed a column but no row, so Row is made the current one before it runs.
    if (Grid->Row() != Row)
        Grid->FocusCell(Grid->Col(), Row);
    Grid->CalcLine(Grid->JSYDJ_Col, true);
}

void ClickQtyOrPrice(TQorExGrid *Grid, int Row, bool Lock)
{
    if (Row != Grid->Row())
        Grid->FocusCell(Grid->Col(), Row);
    ClickGridCell(Grid, Lock ? QStringLiteral("SL") : QStringLiteral("YDJ"), false);
}

ScanCell CellScannedInto(std::initializer_list<TQorExGrid *> Grids)
{
    // While a cell is being edited the focus sits in a child of the grid, hence the ancestor test.
    // With no match the result has a null Grid and -1 for both positions, which ScanMissed takes
    // as not typed into a grid.
    QWidget *f = QApplication::focusWidget();
    for (TQorExGrid *g : Grids)
        if (f && (f == g || g->isAncestorOf(f)))
            return {g, g->Col(), g->Row()};
    return {};
}

int ScanLine(TQorExGrid *Grid, int Row)
{
    // A code without a bound item also counts as goods, so a missed scan written by ScanMissed is
    // not overwritten by the next one.
    const auto holdsGoods = [Grid](int r) {
        return Grid->GetCellInt(QStringLiteral("ML_ID"), r) != 0 ||
               !Grid->GetCell(QStringLiteral("ZC_ID"), r).trimmed().isEmpty();
    };
    if (Row >= 1 && Row < Grid->RowCount() && !holdsGoods(Row))
        return Row;
    for (int r = 1; r < Grid->RowCount(); ++r)
        if (Grid->IsRowBlank(r))
            return r;
    // No blank line is left, so one is added at the end: 50 rows become 51 and row 50 is returned.
    Grid->SetRowCount(Grid->RowCount() + 1);
    return Grid->RowCount() - 1;
}

void ScanMissed(TQorExGrid *Grid, const ScanCell &Cell, const QString &Code)
{
    // The remembered cell may be gone by now: its grid destroyed (the QPointer is then null), its
    // row removed, or the run typed elsewhere. The code then goes into the code column of the scan
    // line.
    if (Cell.Grid != Grid || Cell.Row < 1 || Cell.Row >= Grid->RowCount() || Cell.Col < 0 ||
        Cell.Col >= Grid->ColCount()) {
        Grid->SetCell(QStringLiteral("ZC_ID"), ScanLine(Grid, Grid->Row()), Code);
        return;
    }
    if (Grid->IsReadOnly())
        return;
    // The clerk's present cell is noted before the focus goes back to the typed cell, so that the
    // last step can return there.
    const int col = Grid->Col(), row = Grid->Row();
    if (col != Cell.Col || row != Cell.Row)
        Grid->FocusCell(Cell.Col, Cell.Row);
    if (Grid->Col() != Cell.Col || Grid->Row() != Cell.Row)
        return; // the cell refused the move: nothing could have been typed there
    Grid->ShowEditor();
    TInplaceEdit *e = Grid->InplaceEditor();
    if (!e || !e->isVisible())
        return;
    for (const QChar c : Code)
        e->TypeChar(c);
    Grid->EditorTyped = true;
    // the key that ended the run has moved the clerk on: the typed cell is left as that key left it
    if (col != Cell.Col || row != Cell.Row)
        Grid->FocusCell(col, row);
}

void QueueLookup(TQorFindEdit *Edit, TSocketTask *Tasks, bool Partner, bool WithCard, const QString &Text)
{
    const QString t = Text.trimmed();
    // Any typed change makes the earlier chosen Id stale, so Tag drops to 0 even when the text is
    // blank and nothing is queued.
    if (Edit->Tag() != 0)
        Edit->SetTag(0);
    Edit->ClearItems();
    if (t.isEmpty())
        return;
    if (Partner)
        Tasks->AddTask(Edit, 3, TradeSql::PartnerLookup(t, WithCard));
    else
        Tasks->AddTask(Edit, 4, TradeSql::StaffLookup(t));
}

namespace {
// The cell being typed of a grid, or the field itself.
QWidget *typedField(QWidget *Field)
{
    if (auto *g = qobject_cast<TCustomExGrid *>(Field))
        if (QWidget *e = g->InplaceEditor(); e && e->isVisible())
            return e;
    return Field;
}
} // namespace

void LookupFailed(QWidget *Field, const QRect &Cell)
{
    if (!Field || LastRefusalTold())
        return;
    auto *g = qobject_cast<TQorExGrid *>(Field);
    if (!g)
        return QueryFailedTipAt(Field);
    const QRect cell = Cell.isEmpty() ? g->CellRect(g->Col(), g->Row()) : Cell;
    // The cell is in viewport coordinates and the editor is a widget of its own, so both are
    // brought to screen coordinates before they are compared.
    const QRect global(g->viewport()->mapToGlobal(cell.topLeft()), cell.size());
    QWidget *e = g->InplaceEditor();
    // The editor's centre lying inside the cell shows that the clerk is still typing there. Only
    // then is the cell marked for LookupAgain; otherwise the tip just points at the cell and Enter
    // keeps its usual meaning.
    if (e && e->isVisible() && global.contains(e->mapToGlobal(e->rect().center()))) {
        // Enter in that cell asks again
        g->setProperty(kFailedCell, QPoint(g->Col(), g->Row()));
        return QueryFailedTipAt(e);
    }
    QueryFailedTipAtPoint(global.center());
}

bool LookupAgain(TQorExGrid *Grid)
{
    const QVariant failed = Grid->property(kFailedCell);
    // The mark is used up by this call whatever the outcome, so one failure gives one retry; a
    // second failure sets it again through LookupFailed.
    Grid->setProperty(kFailedCell, QVariant());
    QWidget *e = Grid->InplaceEditor();
    auto *edit = qobject_cast<QLineEdit *>(e);
    if (!failed.isValid() || failed.toPoint() != QPoint(Grid->Col(), Grid->Row()) || !edit || !edit->isVisible() ||
        edit->text().trimmed().isEmpty() || !Grid->TextChange)
        return false;
    // The text has not changed, so the edit would report nothing by itself; the handler is called
    // directly to clear the list and queue the same look-up.
    Grid->TextChange(Grid, edit->text(), Grid->CellRect(Grid->Col(), Grid->Row()), Grid->Col(), Grid->Row());
    return true;
}

void OpenPartnerPicker(TQorFindEdit *Edit)
{
    TSeleWldwForm &p = TSeleWldwForm::Instance();
    // The picker comes from Instance and is not made per edit, so its target is set at each
    // opening, before it is shown.
    p.SetTargetEdit(Edit);
    p.ShowUnder(Edit);
}

void OpenStaffPicker(TQorFindEdit *Edit)
{
    TSeleYWYForm &p = TSeleYWYForm::Instance();
    p.SetTargetEdit(Edit);
    p.ShowUnder(Edit);
}

void OpenGoodsPicker(TQorExGrid *Grid, std::function<void(const TGoods &)> OnSelected)
{
    const int idx = Grid->ColIndexAt(Grid->Col());
    if (idx != TradeGrid::cZC_MC && idx != TradeGrid::cGG)
        return;
    TSeleSPForm &p = TSeleSPForm::Instance();
    p.SetOnSelected(std::move(OnSelected));
    // a list that cannot be had is told at the cell it was asked from
    p.ShowFor(typedField(Grid),
              PopupPlace::globalRect(Grid->viewport(), Grid->CellRect(Grid->Col(), Grid->Row()).adjusted(0, 0, 0, 1)));
}

TMsgComboBox *NewPeriodCombo(QWidget *Parent)
{
    auto *c = new TMsgComboBox(Parent);
    // ApplyPeriod reads these positions as numbers (0 to 3), so the order here and the tests there
    // must change together.
    c->addItems({QStringLiteral("今日"), QStringLiteral("本月"), QStringLiteral("本年"), QStringLiteral("自定义")});
    c->setCurrentIndex(3);
    return c;
}

bool ApplyPeriod(int Index, TQorDatePicker *From, TQorDatePicker *To)
{
    From->setEnabled(Index == 3);
    To->setEnabled(Index == 3);
    if (Index == 3)
        return false;
    // Read once, so both dates agree even if midnight passes in between.
    const QDate today = Clock::now().date();
    To->setDate(today);
    // The period ends today, not at the end of the month or year. Index 0 starts today as well; 1
    // asks PeriodBound with 2, and 2 asks it with 4.
    From->setDate(Index == 0 ? today : PeriodBound(Index == 1 ? 2 : 4, false, today));
    return true;
}

void ClearEdit(TQorFindEdit *Edit)
{
    // Clearing is a text change too, so it is suppressed as in TakeItem; the list and Tag go as
    // well, leaving no Id behind an empty text.
    Edit->SuppressChange = true;
    Edit->clear();
    Edit->SuppressChange = false;
    Edit->ClearItems();
    Edit->SetTag(0);
}

} // namespace TradeEdits
