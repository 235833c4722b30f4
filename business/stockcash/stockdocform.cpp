// What the stock document forms share on the frame: branch edits, goods lines without prices,
// the attribute cells, the scans, the list's reversal note and the attribute marks.
#include "stockdocform.h"

#include "dataunit.h"
#include "docpacket.h"
#include "httpcomm.h"
#include "lineattrs.h"
#include "myxml.h"
#include "pickers.h"
#include "popupplace.h"
#include "pubfunutil.h"
#include "pubvaredits.h"
#include "pubvarunit.h"
#include "qorexgrid.h"
#include "qorfindedit.h"
#include "sockettask.h"
#include "stockdocsql.h"
#include "tradeedits.h"
#include "tradegrid.h"
#include "tradesql.h"
#include "tradesteps.h"

#include <QApplication>
#include <QPushButton>
#include <QTabWidget>

using namespace PubVar;

// Look-ups queued on Tasks come back through OnTask into runTask, which sorts them by kind: 1
// goods list, 2 scan, 3 branch, 4 staff. The lambdas call virtuals such as scanGrid and
// reversalNote when they fire, not while they are wired, so a derived form's override is in force
// although its constructor has not run yet here.
TStockDocForm::TStockDocForm(const DocFrameKind &Kind, QWidget *parent) : TDocFrameForm(Kind, parent)
{
    Tasks->OnTask = [this](QWidget *c, quint8 k, const QString &sql, const QRect &r, const QString &key) {
        runTask(c, k, sql, r, key);
    };
    // a scanned code is always goods
    OnScanCode = [this](QObject *, const QString &Code) {
        TQorExGrid *g = scanGrid();
        // Taken before the task is queued: runTask picks the line from Scanned, because the grid's
        // current row may have moved by the time the task runs.
        Scanned = TradeEdits::CellScannedInto({g});
        Tasks->AddTask(g, 2, TradeSql::GoodsScan(Code), {}, Code);
    };
    // the partner edit of the frame is a branch edit here: no balance, no price level
    QorLabeledWLDW->TagChange = [](QObject *, qint32) {};
    QorLabeledYWY->SetHint(QStringLiteral("输入业务员"));
    if (QorLabeledSHR)
        QorLabeledSHR->SetHint(QStringLiteral("默认自提"));

    // the list: the kind's reversal note
    QorExGrid2->OnSelectCell = [this](TCustomExGrid *, int c, int r, bool &can) {
        const TGridCol *col = QorExGrid2->Column(c);
        if (!col || (col->ColName != QLatin1String("HC") && col->ColName != QLatin1String("MX")))
            return;
        // HC and MX work as buttons, so their cells are not selected, on lines without data
        // either. With the selection refused, the row has to be set by hand below before the
        // reversal or the view opens.
        can = false;
        if (!QorExGrid2->IsDataLine(r))
            return;
        QorExGrid2->SetRow(r);
        if (col->ColName == QLatin1String("HC"))
            TradeSteps::ReverseRow(QorExGrid2, r, reversalNote(r), K.ListSums);
        else
            OpenView(QorExGrid2->GetCell(QStringLiteral("DJID"), r));
    };
}

TQorFindEdit *TStockDocForm::NewBranchEdit(const QString &Caption, const QString &Hint, const char *Name)
{
    auto *e = new TQorFindEdit(TabSheet1);
    e->setObjectName(QString::fromLatin1(Name));
    e->EditLabel()->setText(Caption);
    e->SetHint(Hint);
    e->SetIsRightButton(true);
    e->SetPubParent(this);
    return e;
}

// Typing queues a kind 3 task whose rows runTask puts into this same edit; picking one hands its
// text and id to TakeItem. The button and the Down key fill the list through FillWarehouseEdit
// instead, without a typed text.
void TStockDocForm::wireBranchEdit(TQorFindEdit *Edit, bool Outlets, QWidget *EnterNext, QWidget *RightNext)
{
    Edit->TextChange = [this, Edit, Outlets](QObject *, const QString &t, qint32) {
        const QString text = t.trimmed();
        // The id belongs to the text it was picked with. If it outlived a change of the text,
        // BranchId would return the old branch for the new name; with Tag 0 it looks the name up.
        if (Edit->Tag() != 0)
            Edit->SetTag(0);
        Edit->ClearItems();
        if (!text.isEmpty())
            Tasks->AddTask(Edit, 3, StockDocSql::BranchLookup(text, Outlets));
    };
    Edit->TagChange = [](QObject *, qint32) {};
    Edit->ButtonClick = [Edit](QObject *) { FillWarehouseEdit(Edit, false); };
    Edit->OnClickOut = [Edit](QObject *) { Edit->ListBox()->hide(); };
    Edit->SeleItemEvent = [Edit](QObject *, const QString &item, qint32 id) { TradeEdits::TakeItem(Edit, item, id); };
    Edit->OnKeyDown = [Edit, EnterNext, RightNext](QObject *, int &key, Qt::KeyboardModifiers) {
        // While the list is open, keys other than Escape are passed over here, so Enter does not
        // jump to the next edit and Down does not refill the list. Right leaves the edit only from
        // the end of the text, which keeps it usable for moving the cursor.
        const bool open = Edit->ListVisible();
        if (key == Qt::Key_Escape && open)
            Edit->ListBox()->hide();
        else if (open)
            return;
        else if (key == Qt::Key_Return || key == Qt::Key_Enter)
            EnterNext->setFocus();
        else if (key == Qt::Key_Right && Edit->cursorPosition() == Edit->text().size())
            RightNext->setFocus();
        else if (key == Qt::Key_Down)
            FillWarehouseEdit(Edit, false);
    };
}

// The order matters: WireLineGrid comes first because the staff column below wraps the TextChange
// handler already on the grid. Setting that handler again afterwards would cut off the staff
// look-up.
void TStockDocForm::wireLines(TQorExGrid *Grid, QWidget *UpTarget, const QString &EnterCol)
{
    TradeEdits::WireLineGrid(Grid, Tasks, [this] { SetModified(true); });
    TradeEdits::WireTypedCode(Grid, [this, Grid](int Row, const TGoods &G) { fillLine(Grid, Row, G); });
    const bool staffCol = Grid->IndexOfColName(QStringLiteral("ZRR")) >= 0;
    if (staffCol) {
        // A copy of the handler, not a call through Grid->TextChange, which by then would be the
        // new lambda calling itself without end.
        auto goods = Grid->TextChange;
        Grid->TextChange = [this, Grid, goods](QObject *s, const QString &t, const QRect &r, int c, int row) {
            const TGridCol *col = Grid->Column(c);
            if (!col || col->ColName != QLatin1String("ZRR")) {
                goods(s, t, r, c, row);
                return;
            }
            Grid->ListClear();
            // A change reported for a cell other than the current one, such as a value set by
            // code, starts no look-up, so no list opens away from the cursor.
            if (!t.isEmpty() && c == Grid->Col() && row == Grid->Row())
                Tasks->AddTask(Grid, 4, TradeSql::StaffLookup(t), r);
        };
    }
    Grid->SeleItemEvent = [this, Grid](QObject *, const QString &item, qint32 id) {
        const TGridCol *col = Grid->Column(Grid->Col());
        const int row = Grid->Row();
        if (col && col->ColName == QLatin1String("ZRR")) {
            Grid->SetCell(QStringLiteral("ZRR"), row, item);
            Grid->SetCell(QStringLiteral("ZRRID"), row, QString::number(id));
            Grid->ListBox()->hide();
        } else if (const auto g = TradeEdits::ChosenGoods(Grid)) {
            // fillLine moves to the quantity cell itself and holds back if the user has been
            // active, so this branch returns before the unconditional jump at the end.
            Grid->ListClear();
            Grid->ListBox()->hide();
            fillLine(Grid, row, *g);
            return;
        }
        ClickGridCell(Grid, QStringLiteral("SL"), true);
    };
    Grid->OnButtonClick = [this, Grid](QWidget *) { lineButton(Grid); };
    Grid->OnSelectCell = [this, Grid](TCustomExGrid *, int c, int r, bool &can) { selectLineCell(Grid, c, r, can); };
    Grid->NewKeyDown = [Grid, UpTarget, EnterCol](QObject *, int &key, Qt::KeyboardModifiers) {
        const TGridCol *col = Grid->Column(Grid->Col());
        // Enter in EnterCol goes to column 1 of the next line if there is one: with RowCount 5,
        // row 3 moves to row 4, but on row 4 the test 5 < 5 fails and the key is left as it is.
        // CalcLine runs before the move because it takes the column being left.
        if ((key == Qt::Key_Return || key == Qt::Key_Enter) && col && col->ColName == EnterCol &&
            Grid->Row() + 1 < Grid->RowCount()) {
            Grid->CalcLine(Grid->Col(), false);
            Grid->FocusCell(1, Grid->Row() + 1);
            key = 0;
        } else if (key == Qt::Key_Up && Grid->Row() == 1) {
            UpTarget->setFocus();
            key = 0;
        }
    };
}

void TStockDocForm::lineButton(TQorExGrid *Grid)
{
    const TGridCol *col = Grid->Column(Grid->Col());
    if (col && col->ColName == QLatin1String("ZRR")) {
        // The staff picker is one shared window, so it is told its target grid before each
        // showing.
        TSeleYWYForm &p = TSeleYWYForm::Instance();
        p.SetTargetGrid(Grid);
        p.ShowFor(Grid, PopupPlace::globalRect(Grid->viewport(), Grid->CellRect(Grid->Col(), Grid->Row())));
        return;
    }
    // The row is read when the goods are picked, not when the picker opens, so the goods land in
    // the line that is current at that moment.
    TradeEdits::OpenGoodsPicker(Grid, [this, Grid](const TGoods &g) { fillLine(Grid, Grid->Row(), g); });
}

void TStockDocForm::PickGoods(const TGoods &Goods)
{
    fillLine(QorExGrid1, QorExGrid1->Row(), Goods);
}

// The scan flag is ignored and the target is QorExGrid1 whatever scanGrid returns. fillLine is
// virtual, so a form's own version still runs.
void TStockDocForm::fillLineFromGoods(int Row, const TGoods &G, bool)
{
    fillLine(QorExGrid1, Row, G);
}

// Writes goods into a line with quantity 1, overwriting a quantity already there, and marks the
// document modified. Row 0 is the header, hence the early return. The column names shift by one
// level: PID takes the goods' ML_ID, while the ML_ID column takes the goods' own ID, the id the
// attribute steps read back later.
void TStockDocForm::fillLine(TQorExGrid *Grid, int Row, const TGoods &G)
{
    if (Row < 1)
        return;
    // Compared again after the cells are filled. If the count has changed, the user has acted in
    // the meantime, and the line stays filled but the cursor is not pulled to the quantity.
    const int presses = Grid->UserPresses();
    Grid->SetCell(QStringLiteral("PID"), Row, QString::number(G.ML_ID));
    Grid->SetCell(QStringLiteral("ML_ID"), Row, QString::number(G.ID));
    Grid->SetCell(QStringLiteral("ZC_ID"), Row, G.TM);
    Grid->SetCell(QStringLiteral("ZC_MC"), Row, G.MC);
    Grid->SetCell(QStringLiteral("GG"), Row, G.GG);
    Grid->SetCell(QStringLiteral("DW"), Row, G.DW);
    Grid->SetCell(QStringLiteral("SL"), Row, QStringLiteral("1"));
    Grid->SetCell(QStringLiteral("InFJ"), Row,
                  GoodsHasAttr(G.ID, AttrKind) ? QStringLiteral("1") : QStringLiteral("0"));
    Grid->ListClear();
    SetModified(true);
    if (Grid->UserPresses() != presses)
        return;
    if (Grid->Row() != Row)
        Grid->FocusCell(Grid->Col(), Row);
    ClickGridCell(Grid, QStringLiteral("SL"), true);
}

void TStockDocForm::runTask(QWidget *Control, quint8 Kind, const QString &SQL, const QRect &Rect,
                            const QString &KeyText)
{
    // Null when the task came from an edit; that is how the last branch tells edits from grids.
    auto *grid = qobject_cast<TQorExGrid *>(Control);
    if (Kind == 2 && (RzPageControl1->currentIndex() != 0 || !SpeedButtonPOST->isEnabled()))
        return; // a scan on the list page or after the save is dropped
    // A failed query ends the task without a message and leaves the control as it was.
    auto doc = QueryToXml(SQL);
    if (!doc || doc->Error)
        return;
    if (Kind == 1 && grid) {
        TradeEdits::ShowGoodsList(grid, *doc, Rect);
    } else if (Kind == 2 && grid) {
        // The record count is tested first because GoodsOf is dereferenced for record 0. The
        // remembered row counts only if it belongs to this grid; otherwise ScanLine starts from
        // the current row.
        if (doc->RecordCount() == 0)
            TradeEdits::ScanMissed(grid, Scanned, KeyText);
        else
            fillLine(grid, TradeEdits::ScanLine(grid, Scanned.Grid == grid ? Scanned.Row : grid->Row()),
                     *TradeEdits::GoodsOf(*doc, 0));
    } else if (Kind == 4 && grid) {
        grid->ListClear();
        for (int i = 0; i < doc->RecordCount(); ++i)
            grid->ListAddObject(doc->GetStr(i, QStringLiteral("XM"), QString()),
                                doc->GetInt(i, QStringLiteral("ID"), 0));
        if (grid->ListCount() > 0) {
            grid->PlaceListBox(Rect);
            grid->ShowListBox();
        }
    } else if (auto *edit = qobject_cast<TQorFindEdit *>(Control)) {
        edit->ClearItems();
        // Branch rows (kind 3) carry their name in MC, other look-ups for an edit in XM.
        TradeEdits::FillEditList(edit, *doc, Kind == 3 ? QStringLiteral("MC") : QStringLiteral("XM"));
    }
}

// Attribute cells: the dialog on QT, the quantity lock on SL. Nothing while the save button is off.
void TStockDocForm::selectLineCell(TQorExGrid *Grid, int ACol, int ARow, bool &CanSelect)
{
    if (!SpeedButtonPOST->isEnabled() || ARow < 1)
        return;
    const int idx = Grid->ColIndexAt(ACol);
    if (idx == TradeGrid::cQT) {
        // The QT cell is not entered for typing; its text comes from the dialog. The row is
        // therefore set by hand, and a line without GG opens no dialog. Only the outgoing
        // direction (-1) passes a branch, the other passes 0.
        CanSelect = false;
        Grid->SetRow(ARow);
        if (!Grid->GetCell(QStringLiteral("GG"), ARow).trimmed().isEmpty())
            EditLineAttrs(Flags().LineAttrColumn, Grid->GetCellInt(QStringLiteral("ML_ID"), ARow), Grid,
                          K.AttrDirection, Grid->GetCell(QStringLiteral("QT"), ARow), ARow,
                          K.AttrDirection == -1 ? attrBranch() : 0);
    } else if (idx == TradeGrid::cSL) {
        // The lock belongs to the whole SL column, not to one cell, so it is settled anew at each
        // selection from the QT of the line entered. The tip must be tested before the lock is
        // set: it shows only on the change from open to locked. Going from a line with QT to
        // another with QT gives no second tip; passing through a line without QT makes it show
        // again.
        const bool hasAttr = !Grid->GetCell(QStringLiteral("QT"), ARow).trimmed().isEmpty();
        TGridCol *sl = Grid->ColByName(QStringLiteral("SL"));
        if (hasAttr && sl && !sl->EditReadOnly)
            ShowPointTip(Grid->CellCenter(ACol, ARow),
                         QStringLiteral("输入了【%1】,数量已自动生成!").arg(Flags().LineAttrCaption),
                         QStringLiteral("消息"));
        Grid->SetColEditReadOnly(QStringLiteral("SL"), hasAttr);
        afterQuantityCell(Grid, ACol, ARow, CanSelect);
    }
}

bool TStockDocForm::attrsEntered(TQorExGrid *Grid, const QList<int> &Rows)
{
    // With no attribute kind in use there is nothing to ask for, so the check passes.
    if (AttrKind == 0)
        return true;
    for (int r : Rows)
        if (Grid->GetCell(QStringLiteral("InFJ"), r) == QLatin1String("1") &&
            Grid->GetCell(QStringLiteral("QT"), r).trimmed().isEmpty()) {
            const int c = Grid->IndexOfColName(QStringLiteral("QT"));
            ShowPointTip(Grid->CellCenter(c, r), QStringLiteral("请输入:") + Flags().LineAttrCaption,
                         QStringLiteral("消息"));
            return false;
        }
    return true;
}

// Marks lines whose InFJ is 2, a value fillLine does not write (it sets 1 or 0). A failed update
// does not stop the loop: the remaining goods are still tried, and the failure is reported once at
// the end.
void TStockDocForm::markAttrGoods(const QList<TQorExGrid *> &Grids)
{
    if (AttrKind == 0)
        return;
    bool failed = false;
    for (TQorExGrid *g : Grids)
        for (int r : TradeGrid::EnteredRows(*g))
            if (g->GetCell(QStringLiteral("InFJ"), r) == QLatin1String("2") &&
                !RunSqlNoReturn(TradeSql::MarkGoodsAttr(AttrKind, g->GetCellInt(QStringLiteral("ML_ID"), r))))
                failed = true;
    if (failed)
        TradeSteps::FollowUpFailed({QStringLiteral("货品属性标记")});
}

bool TStockDocForm::replyAccepted(const QString &Reply)
{
    // The number goes into a local first, so a refused reply leaves DocNo and its label unchanged.
    QString number;
    if (!DocPacket::ReplyAccepted(Reply, DocNo, number))
        return false;
    DocNo = number;
    LabelDJH->setText(QStringLiteral("单据编号:") + number);
    return true;
}

void TStockDocForm::tip(QWidget *At, const QString &Text)
{
    ShowControlTip(At, Text, QStringLiteral("消息"));
}

// A nonzero Tag is trusted without a query. Otherwise the typed name is looked up, and a blank
// text, a missing DataForm or a result that is no number gives 0, so callers can treat 0 as no
// branch.
int TStockDocForm::BranchId(TQorFindEdit *Edit) const
{
    if (Edit->Tag() != 0)
        return Edit->Tag();
    const QString name = Edit->text();
    if (name.trimmed().isEmpty() || !DataForm)
        return 0;
    return DataForm->QueryScalar(StockDocSteps::BranchByNameSql(name)).toInt();
}

void TStockDocForm::FillUserBranch(TQorFindEdit *Edit)
{
    if (!DataForm)
        return;
    // Without this, setting the text would run the TextChange of wireBranchEdit and queue a
    // look-up for a name that is already known. The Tag is set last, after the text it belongs to.
    Edit->SuppressChange = true;
    Edit->setText(DataForm->DefaultWarehouseName);
    Edit->SuppressChange = false;
    Edit->ClearItems();
    Edit->SetTag(DataForm->DefaultWarehouseId);
}

void TStockDocForm::ShowStep()
{
    FormShow();
    // The unit list is read again at each showing. A grid whose column set has no DW is left
    // alone.
    if (TGridCol *dw = QorExGrid1->ColByName(QStringLiteral("DW"))) {
        dw->SetControlType(ctCombo);
        dw->SetComboItems(UnitNames());
    }
}

void SetQuantityOnly(TQorExGrid &Grid)
{
    Grid.FitColumnToSample(QStringLiteral("ZC_ID"), TradeGrid::FullBarcodeSample);
    Grid.CheckInputCol = TradeGrid::cGG;
    Grid.JSSL_Col = TradeGrid::cSL;
    // 0 means no column holds these roles; the quantity role above stays on SL.
    Grid.JSYDJ_Col = Grid.JSZKB_Col = Grid.JSDJ_Col = Grid.JSJE_Col = Grid.JSBAK_Col = 0;
}
