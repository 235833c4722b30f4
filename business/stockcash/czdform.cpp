// The assembly ("拆装单"): the goods taken out (first grid, 货品出库) and the goods made (second
// grid, 货品入库), each line at the cost on the date picker's day, the difference shown and asked
// about when it exceeds a tenth of both sides.
#include "stockdocform.h"

#include "companyinfo.h"
#include "dataunit.h"
#include "docpacket.h"
#include "httpcomm.h"
#include "immeedit.h"
#include "msgeditunit.h"
#include "popupplace.h"
#include "pubvarunit.h"
#include "qorexgrid.h"
#include "qorfindedit.h"
#include "rights.h"
#include "stockdocsql.h"
#include "stockkinds.h"
#include "textfmt.h"
#include "tradeedits.h"
#include "tradegrid.h"
#include "tradeprint.h"
#include "tradesteps.h"
#include "xpdypub.h"

#include <QApplication>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QMenu>
#include <QPushButton>
#include <QVBoxLayout>
#include <cmath>

using namespace PubVar;

namespace {
const QString kNote = QStringLiteral("(说明:拆装前后差额值尽量为零,允许有少量差异)");

// Applied to both grids, so goods taken out and goods made have the same columns. ZC_MC and GG are
// used without a null check and must exist after SetupDocLines; DW may be absent.
void setupAssemblyGrid(TQorExGrid *G)
{
    TradeGrid::SetupDocLines(
        *G, false, false,
        {QStringLiteral("ML_ID"), QStringLiteral("PID"), QStringLiteral("FX"), QStringLiteral("InFJ")});
    for (const char *n : {"ZC_MC", "GG"})
        G->ColByName(QString::fromLatin1(n))->SetControlType(ctButton);
    if (TGridCol *dw = G->ColByName(QStringLiteral("DW"))) {
        dw->SetControlType(ctCombo);
        dw->SetComboItems(UnitNames());
    }
}

// Empty text is not a number but "0" is, and offerCategory relies on that to tell a missing
// category from a set one.
bool isNumber(const QString &Text)
{
    bool ok = false;
    Text.trimmed().toDouble(&ok);
    return ok;
}
} // namespace

TCZDForm::TCZDForm(QWidget *parent) : TStockDocForm(StockDocFrameKindOf(QStringLiteral("ZC")), parent)
{
    // The base page is addressed by position: item 0 has to be the header grid and item 2 the
    // footer grid. Both are fetched before anything is inserted, because the inserts below move
    // the footer to item 4.
    auto *v = qobject_cast<QVBoxLayout *>(TabSheet1->layout());
    auto *head = qobject_cast<QGridLayout *>(v->itemAt(0)->layout());
    auto *foot = qobject_cast<QGridLayout *>(v->itemAt(2)->layout());
    // 货品出库 in the header where the frame has its partner; 货品入库 between the grids
    head->removeWidget(QorLabeledWLDW->EditLabel());
    head->removeWidget(QorLabeledWLDW);
    QorDCCK = NewBranchEdit(QStringLiteral("货品出库"), QStringLiteral("输入分店名称"), "QorDCCK");
    head->addWidget(QorDCCK->EditLabel(), 1, 0);
    head->addWidget(QorDCCK, 2, 0);
    // room for each edit's picker button beside it
    head->setHorizontalSpacing(QorDCCK->RightButton() ? QorDCCK->RightButton()->width() + 8 : 24);
    auto *panel6 = new QWidget(TabSheet1);
    panel6->setObjectName(QStringLiteral("Panel6"));
    auto *mid = new QHBoxLayout(panel6);
    mid->setContentsMargins(0, 0, 0, 0);
    mid->addWidget(QorLabeledWLDW->EditLabel());
    mid->addWidget(QorLabeledWLDW);
    mid->addStretch();
    // Going in at 2 and then 3 puts the panel and the second grid between the first grid and the
    // footer.
    v->insertWidget(2, panel6);
    QorExGrid4 = new TQorExGrid(TabSheet1);
    QorExGrid4->setObjectName(QStringLiteral("QorExGrid4"));
    QorExGrid4->SetPubParent(this);
    v->insertWidget(3, QorExGrid4, 1);
    QorLabeledCE = new TQorLabeledEdit(TabSheet1);
    QorLabeledCE->setObjectName(QStringLiteral("QorLabeledCE"));
    QorLabeledCE->EditLabel()->setText(QStringLiteral("差额"));
    QorLabeledCE->setReadOnly(true);
    // The column count is read once, before the additions, so the note takes the first free column
    // and the difference the one after it.
    const int c = foot->columnCount();
    foot->addWidget(new QLabel(kNote, TabSheet1), 1, c);
    foot->addWidget(QorLabeledCE->EditLabel(), 0, c + 1);
    foot->addWidget(QorLabeledCE, 1, c + 1);

    wireBranchEdit(QorLabeledWLDW, false, QorLabeledYWY, QorExGrid1);
    wireBranchEdit(QorDCCK, false, QorExGrid4, QorExGrid4);
    // The earlier handler is copied before it is replaced, so all other keys, and Down while the
    // list is open, still reach it.
    auto keys = QorLabeledYWY->OnKeyDown;
    QorLabeledYWY->OnKeyDown = [this, keys](QObject *s, int &key, Qt::KeyboardModifiers m) {
        if (key == Qt::Key_Down && !QorLabeledYWY->ListVisible()) {
            TradeEdits::OpenStaffPicker(QorLabeledYWY);
            return;
        }
        keys(s, key, m);
    };
    // Called once QorExGrid4 exists, so that both grids get their columns before their handlers
    // are wired.
    SetupLineColumns();
    for (TQorExGrid *g : {QorExGrid1, QorExGrid4}) {
        wireLines(g, QorLabeledYWY, QStringLiteral("SL"));
        // A changed amount on either side leads to the same recalculation, because the difference
        // needs both sums.
        g->OnJEChange = [this](QObject *) { QorExGrid1JEChange(); };
    }
    // A second way to the category popup, for the made goods only. The result is dropped because
    // there is no cell selection to refuse here.
    QorExGrid4->OnForceCellChange = [this](TCustomExGrid *, int, int ARow, const QString &) {
        offerCategory(QorExGrid4, ARow);
    };
    // the popup menu belongs to both grids: "删除行" blanks the row of the grid it opened on
    QorExGrid4->setContextMenuPolicy(Qt::CustomContextMenu);
    connect(QorExGrid4, &QWidget::customContextMenuRequested, this, [this](const QPoint &p) {
        QMenu menu;
        const bool on = SpeedButtonPOST->isEnabled();
        QAction *line = menu.addAction(QStringLiteral("删除行"));
        QAction *all = menu.addAction(QStringLiteral("清空"));
        line->setEnabled(on);
        all->setEnabled(on);
        // exec returns null when the menu is dismissed, and then neither branch matches.
        QAction *chosen = menu.exec(QorExGrid4->mapToGlobal(p));
        if (chosen == line) {
            // The row is blanked from column 1 on and not removed, so the rows below keep their
            // numbers. The difference is then refreshed explicitly.
            for (int col = 1; col < QorExGrid4->ColCount(); ++col)
                QorExGrid4->SetCells(col, QorExGrid4->Row(), QString());
            QorExGrid1JEChange();
        } else if (chosen == all) {
            // Empties both grids and not just the one the menu opened on.
            DelallClick();
        }
    });
}

void TCZDForm::SetupLineColumns()
{
    setupAssemblyGrid(QorExGrid1);
    // The guard covers a call made before the constructor has built the second grid.
    if (QorExGrid4)
        setupAssemblyGrid(QorExGrid4);
}

void TCZDForm::ShowStep()
{
    TStockDocForm::ShowStep();
    QorExGrid4->InitOptions(false);
    // The unit list is filled again when the page is shown, so it does not stay at what the
    // constructor found.
    if (TGridCol *dw = QorExGrid4->ColByName(QStringLiteral("DW")))
        dw->SetComboItems(UnitNames());
    FillUserBranch(QorDCCK);
    // only a user with all rights takes goods out of another branch
    QorDCCK->setEnabled(RightsKind.startsWith(QLatin1Char('2')));
    FillUserBranch(QorLabeledWLDW);
    QorLabeledYWY->setFocus();
}

// Writes the chosen goods into one row with quantity 1 and the cost of the picker's day, then
// recalculates the line and the difference. A row below 1 is no line row and is ignored.
void TCZDForm::fillLine(TQorExGrid *Grid, int Row, const TGoods &G)
{
    if (Row < 1)
        return;
    // Remembered so that the cursor moves on to the price cell only if the user has done nothing
    // in the grid meanwhile; otherwise the jump would pull them away from where they are.
    const int presses = Grid->UserPresses();
    // Must come before the cost query below, which asks for the cost on this day.
    DocDate = TextFmt::dateToInt(QorDatePicker1->date());
    if (Grid->Row() != Row)
        Grid->FocusCell(Grid->Col(), Row);
    // The names cross here: the goods' ML_ID goes into column PID, which holds the category, and
    // the goods' own ID goes into column ML_ID.
    Grid->SetCell(QStringLiteral("PID"), Row, QString::number(G.ML_ID));
    Grid->SetCell(QStringLiteral("ML_ID"), Row, QString::number(G.ID));
    Grid->SetCell(QStringLiteral("ZC_ID"), Row, G.TM);
    Grid->SetCell(QStringLiteral("ZC_MC"), Row, G.MC);
    Grid->SetCell(QStringLiteral("GG"), Row, G.GG);
    Grid->SetCell(QStringLiteral("DW"), Row, G.DW);
    Grid->SetCell(QStringLiteral("YDJ"), Row,
                  DataForm ? DataForm->QueryScalar(StockDocSteps::GoodsCostSql(QString::number(G.ID), DocDate))
                           : QString());
    Grid->SetCell(QStringLiteral("SL"), Row, QStringLiteral("1"));
    Grid->SetCell(QStringLiteral("InFJ"), Row,
                  GoodsHasAttr(G.ID, AttrKind) ? QStringLiteral("1") : QStringLiteral("0"));
    // Price and quantity both have to be in place before this calculates the line.
    Grid->CalcLineByName(QStringLiteral("YDJ"));
    Grid->ListClear();
    SetModified(true);
    QorExGrid1JEChange();
    if (Grid->UserPresses() == presses)
        ClickGridCell(Grid, QStringLiteral("YDJ"), true);
}

void TCZDForm::PickGoodsAfter(const TGoods &Goods)
{
    fillLine(QorExGrid4, QorExGrid4->Row(), Goods);
}

// While a cell is being edited the focus can sit on a child of the grid, hence the ancestor test.
// With the focus anywhere else, or nowhere, the first grid is taken.
TQorExGrid *TCZDForm::scanGrid()
{
    QWidget *f = QApplication::focusWidget();
    return f && (f == QorExGrid4 || QorExGrid4->isAncestorOf(f)) ? QorExGrid4 : QorExGrid1;
}

// Both costs are kept for the save: SpeedButtonPOSTClick decides with them whether to ask, and
// SubmitDocument sends their difference. Call this after any change to the grids that might not
// raise OnJEChange.
void TCZDForm::QorExGrid1JEChange()
{
    CostBefore = TradeGrid::Num(QorExGrid1->GetSumText(QStringLiteral("JE")));
    CostAfter = TradeGrid::Num(QorExGrid4->GetSumText(QStringLiteral("JE")));
    QorLabeledCE->setText(StockDocSteps::CostDifferenceText(CostBefore, CostAfter));
}

// A line typed for goods the table does not know yet is given a category on its quantity cell.
void TCZDForm::afterQuantityCell(TQorExGrid *Grid, int, int ARow, bool &CanSelect)
{
    // Refusing the selection keeps the cursor off the quantity cell while the category popup is
    // open.
    if (offerCategory(Grid, ARow))
        CanSelect = false;
}

// Returns true only when the popup was shown. It opens only while saving is enabled, the quantity
// column is editable and the row is an entered line whose PID is not a number. The call does not
// wait for a choice; the pick arrives later through OnCategoryPicked.
bool TCZDForm::offerCategory(TQorExGrid *Grid, int Row)
{
    const TGridCol *sl = Grid->ColByName(QStringLiteral("SL"));
    if (!SpeedButtonPOST->isEnabled() || !sl || sl->EditReadOnly || !Grid->IsLineEntered(Row) ||
        isNumber(Grid->GetCell(QStringLiteral("PID"), Row)))
        return false;
    TSeleSPLBForm &p = TSeleSPLBForm::Instance();
    if (p.LoadCategories() <= 0)
        return false;
    // The pick handlers write to the grid's current row, so the row in question has to be made
    // current first.
    Grid->SetRow(Row);
    const int col = Grid->IndexOfColName(QStringLiteral("SL"));
    PopupPlace::placeBeside(&p,
                            PopupPlace::globalRect(Grid->viewport(), Grid->CellRect(col, Row).adjusted(1, 0, 0, 1)));
    // The popup is one shared instance, so its handler is set again at each opening; otherwise a
    // pick would land in the grid that used it last.
    if (Grid == QorExGrid1)
        p.OnCategoryPicked = [this](int id) { PickCategoryBefore(id); };
    else
        p.OnCategoryPicked = [this](int id) { PickCategoryAfter(id); };
    p.SetPrompt(Grid->GetCell(QStringLiteral("GG"), Row));
    p.show();
    return true;
}

void TCZDForm::PickCategoryBefore(int Id)
{
    QorExGrid1->SetCurCell(QStringLiteral("PID"), QString::number(Id));
    QorExGrid1->SetCurCell(QStringLiteral("SL"), QStringLiteral("1"));
}

// Unlike PickCategoryBefore, this keeps a quantity already typed: 3 stays 3, and one that reads as
// 0 becomes 1.
void TCZDForm::PickCategoryAfter(int Id)
{
    QorExGrid4->SetCurCell(QStringLiteral("PID"), QString::number(Id));
    if (TradeGrid::Num(QorExGrid4->GetCurCell(QStringLiteral("SL"))) == 0)
        QorExGrid4->SetCurCell(QStringLiteral("SL"), QStringLiteral("1"));
}

void TCZDForm::DelallClick()
{
    TStockDocForm::DelallClick();
    if (!QorExGrid4)
        return;
    QorExGrid4->ClearRows();
    QorExGrid4->SetLineCount(0);
    // Only the shown text is cleared here; CostBefore and CostAfter are worked out afresh at the
    // next save.
    QorLabeledCE->clear();
}

// Runs the checks in order and returns at the first that fails, so nothing is posted until
// SubmitDocument. The attempt is marked as saved only after that succeeded.
void TCZDForm::SpeedButtonPOSTClick()
{
    TradeSteps::SaveAttempt attempt(SpeedButtonPOST, HasRight(this, QStringLiteral("保存")),
                                    QStringLiteral("您未获得保存权限"), m_saving);
    if (!attempt.Started())
        return;
    if (QorLabeledYWY->text().trimmed().isEmpty())
        return tip(QorLabeledYWY, QStringLiteral("请输入业务员"));
    // a nameless in-branch would be created by the find-or-create of the post
    if (QorLabeledWLDW->text().trimmed().isEmpty())
        return tip(QorLabeledWLDW, QStringLiteral("请输入分店名称"));
    // Both grids calculate their current line first, so that the sums read next include the cell
    // typed last.
    for (TQorExGrid *g : {QorExGrid1, QorExGrid4})
        g->CalcLine(g->Col(), false);
    QorExGrid1JEChange();
    // Index 0 is the side taken out and index 1 the side made, here and in rows.
    const struct {
        TQorExGrid *G;
        QString Side;
    } sides[] = {{QorExGrid1, QStringLiteral("拆装前")}, {QorExGrid4, QStringLiteral("拆装后")}};
    QList<int> rows[2];
    for (int i = 0; i < 2; ++i) {
        // The row numbers are collected once and used down to the FX marks, so no step in between
        // may move or remove rows.
        rows[i] = TradeGrid::EnteredRows(*sides[i].G);
        if (rows[i].isEmpty())
            return tip(sides[i].G, QStringLiteral("请输入%1货品信息").arg(sides[i].Side));
        for (int r : rows[i])
            if (sides[i].G->GetCell(QStringLiteral("DW"), r).trimmed().isEmpty())
                return tip(sides[i].G, QStringLiteral("请输入%1货品的单位").arg(sides[i].Side));
    }
    // Asked only once both sides are known to have lines and units; cancelling leaves everything
    // as typed.
    if (StockDocSteps::CostDifferenceAsks(CostBefore, CostAfter) &&
        !TradeEdits::AskOk(QStringLiteral("拆装前后成本相差太大,取消返回修改,确定继续!")))
        return;
    for (int i = 0; i < 2; ++i)
        if (!TradeSteps::RequiredFilled(sides[i].G, rows[i]))
            return;
    // a made line may bring goods the shop does not know yet
    for (int i = 0; i < 2; ++i)
        if (!TradeSteps::CodesAgree(sides[i].G, rows[i], i == 1))
            return;
    // Taken from the first entered line of each side for the default memo. first() needs a
    // non-empty list, which the loop above has ensured.
    const QString outSpec = QorExGrid1->GetCell(QStringLiteral("GG"), rows[0].first());
    const QString madeSpec = QorExGrid4->GetCell(QStringLiteral("GG"), rows[1].first());
    for (int i = 0; i < 2; ++i)
        if (!attrsEntered(sides[i].G, rows[i]))
            return;
    // The sign tells the two sides apart once they share one packet: -1 goes out, 1 comes in.
    // AssemblyLines reloads them by the same signs.
    for (int r : rows[0])
        QorExGrid1->SetCell(QStringLiteral("FX"), r, QStringLiteral("-1"));
    for (int r : rows[1])
        QorExGrid4->SetCell(QStringLiteral("FX"), r, QStringLiteral("1"));
    if (LabeledZY->text().isEmpty())
        LabeledZY->setText(StockDocSteps::AssemblySummary(outSpec, madeSpec));
    // Read again, because fillLine may have set DocDate before the picker was moved to another
    // day.
    DocDate = TextFmt::dateToInt(QorDatePicker1->date());
    // A true result means the date is refused.
    if (CheckFirstBizDate(DocDate))
        return;
    DocNo = K.Prefix + QString::number(DocDate);
    if (!SubmitDocument())
        return;
    attempt.Saved();
    // PGUID goes out with the post, so a failed save is retried under the same one; only a
    // successful save moves on to a new one.
    PGUID = TDataForm::NewGuid();
    SetModified(false);
}

bool TCZDForm::SubmitDocument()
{
    m_inId = QorLabeledWLDW->Tag();
    // Tag 0 means that no known branch stands behind the name, so its id is looked up by the text,
    // and the branch is created if missing.
    if (m_inId == 0 && DataForm)
        m_inId = DataForm->QueryScalar(StockDocSteps::BranchFindOrCreateSql(QorLabeledWLDW->text())).toInt();
    QString packet = DocPacket::Prologue() + QStringLiteral("<REC>");
    // CKA is the branch the goods leave and CKB the one they enter. JE is made minus taken out:
    // cost 100 before and 95 after gives -5.
    packet += XmlField(QStringLiteral("EDITFS"), QStringLiteral("E")) + XmlField(QStringLiteral("DJID"), DocNo) +
              XmlField(QStringLiteral("MC"), K.MC) +
              XmlField(QStringLiteral("ZY"), DocPacket::CleanMemo(LabeledZY->text())) +
              XmlFieldInt(QStringLiteral("RQA"), DocDate) + XmlFieldInt(QStringLiteral("CKA"), QorDCCK->Tag()) +
              XmlFieldInt(QStringLiteral("CKB"), m_inId) +
              XmlField(QStringLiteral("ZDR"), DataForm ? DataForm->UserName : QString()) +
              XmlField(QStringLiteral("ZDRID"), DataForm ? DataForm->UserIdText : QString()) +
              XmlField(QStringLiteral("RYB"), QorLabeledYWY->text()) +
              XmlFieldInt(QStringLiteral("RYBID"), QorLabeledYWY->Tag()) +
              XmlFieldFloat(QStringLiteral("JE"), TextFmt::roundCents(CostAfter - CostBefore)) +
              XmlFieldInt(QStringLiteral("FX"), K.HeaderFX);
    // Lines of both grids follow the header in one root, so a single post carries the whole
    // assembly.
    packet += QStringLiteral("</REC>") + GridRowsToRecXml(*QorExGrid1, QStringLiteral("CKJ,InFJ"), true) +
              GridRowsToRecXml(*QorExGrid4, QStringLiteral("CKJ,InFJ"), true) + QStringLiteral("</root>");
    QString reply;
    PostDocument(K.UrlFX, packet, PGUID, 79, reply);
    // A refused post returns before any state changes, so the page stays editable for another try.
    if (!replyAccepted(reply))
        return false;
    // Reads the grids as they were posted, before the reload below replaces their rows.
    markAttrGoods({QorExGrid1, QorExGrid4});
    SetSavedState(true);
    // The lines are read back by document number and FX, and the difference is then worked out
    // from the reloaded amounts.
    LoadLines(StockDocSql::AssemblyLines(-1, DocNo), QorExGrid1);
    LoadLines(StockDocSql::AssemblyLines(1, DocNo), QorExGrid4);
    QorExGrid1JEChange();
    if (DataForm)
        CreateTime = DataForm->ServerNow(DocNo);
    bsSkinSpeedButtonCancel->setText(QStringLiteral("新增(&C)"));
    return true;
}

// Entry and printing switch in opposite directions: a saved document locks its fields and grids
// and frees the preview and print buttons, and false undoes both.
void TCZDForm::SetSavedState(bool Saved)
{
    QorLabeledYWY->setReadOnly(Saved);
    LabeledZY->setReadOnly(Saved);
    QorDatePicker1->setEnabled(!Saved);
    QorExGrid1->SetGridReadOnly(Saved);
    if (QorExGrid4)
        QorExGrid4->SetGridReadOnly(Saved);
    SpeedButtonPView->setEnabled(Saved);
    SpeedButtonPrint->setEnabled(Saved);
}

void TCZDForm::QueryDocumentList()
{
    const int from = TextFmt::dateToInt(QorDatePicker2->date()), to = TextFmt::dateToInt(QorDatePicker3->date());
    TradeSteps::FillList(QorExGrid2, StockDocSql::AssemblyList(from, to, ImmeEdit1->Text().trimmed()), K.ListSums,
                         [this](int r) { TradeSteps::DecorateRow(QorExGrid2, r); });
}

QString TCZDForm::reversalNote(int Row) const
{
    return QStringLiteral("拆装单,摘要:%1").arg(QorExGrid2->GetCell(QStringLiteral("ZY"), Row));
}

void TCZDForm::PreparePrint()
{
    DocSetTitle(Printer, K.PrintTitle);
    DocSetNumber(Printer, QStringLiteral("单据号:") + DocNo);
    DocSetDate(Printer, TradePrint::PrintDate(TextFmt::dateToInt(QorDatePicker1->date())));
    DocSetCopiesNote(Printer, ReceiptCopiesText);
    // The time is the one fetched after the save, so printing again later shows the same time.
    DocSetPrintTime(Printer, CreateTime);
    DocSetPartner(Printer, QStringLiteral("单位:%1").arg(CompanyFullName));
    DocSetSummary(Printer,
                  QStringLiteral("出库:") + QorDCCK->text() + QStringLiteral("   入库:") + QorLabeledWLDW->text());
    AssemblyPrintLines(Printer, QorExGrid1, QorExGrid4);
    DocSetAmountInWords(Printer, 0);
    DocSetAmountFigures(Printer, 0);
    DocSetCompany(Printer, CompanyShortName);
    DocSetHotline(Printer, QStringLiteral("电话:") + CompanyPhone);
    DocSetSalesman(
        Printer,
        QStringLiteral("业务:%1  制单:%2").arg(QorLabeledYWY->text(), DataForm ? DataForm->UserName : QString()));
    DocSetSignature(Printer, QStringLiteral("收货签名:"));
}

// Builds one list in the order marker, rows before, marker, rows after: 2 lines taken out and 3
// made print as 7 rows.
void AssemblyPrintLines(TXPDYPub *Printer, const TQorExGrid *Before, const TQorExGrid *After)
{
    DocLoadGrid(Printer, Before);
    const auto marker = [Printer](const QString &Side) {
        DocField(Printer, QStringLiteral("ZC_MC")) = Side;
        DocField(Printer, QStringLiteral("GG")) = QStringLiteral("--------");
        DocField(Printer, QStringLiteral("DW")) = QStringLiteral("--");
    };
    // Moving to the first row makes the insert land ahead of the lines already loaded; the second
    // marker is appended behind them and posted before the other grid's rows follow.
    DocFirst(Printer);
    DocInsert(Printer);
    marker(QStringLiteral("拆装前"));
    DocAppend(Printer);
    marker(QStringLiteral("拆装后"));
    DocPost(Printer);
    DocAppendGridRows(Printer, After);
}
