// The opening-balance form's goods page, its paged loads and what the three pages share: kept
// edits, the dirty and finished states and the LX=72 posts.
#include "dataunit.h"
#include "dialogs.h"
#include "httpcomm.h"
#include "lineattrs.h"
#include "myxml.h"
#include "pubfunutil.h"
#include "pubvaredits.h"
#include "pubvarunit.h"
#include "qclrsteps.h"
#include "qclrunit.h"
#include "qorctrls.h"
#include "qorexgrid.h"
#include "qorfindedit.h"
#include "qorlistid.h"
#include "rights.h"
#include "sqlquote.h"
#include "textfmt.h"
#include "tradeedits.h"
#include "tradegrid.h"

#include <QHBoxLayout>
#include <QPushButton>
#include <QScopeGuard>
#include <QSplitter>
#include <QVBoxLayout>

using QCLRSteps::TQCDat;

namespace {
const QString kStockMsg = QStringLiteral("消息");
// Asked for with the first page of a query; later pages come without totals.
const QString kStockSums = QStringLiteral("SUM(SL) SL,SUM(JE) JE");
QString docNoOf(const TQCLRForm &F, int Page)
{
    return Page == 1 ? F.FStockDocNo : Page == 2 ? F.FPartnerDocNo : F.FAccountDocNo;
}

// The order matters: a column's position here is also its index in m_unloadedCents. Page 3 has no
// totals, and ShowTypedTotals returns before asking for it.
QStringList totalledColumns(int Page)
{
    return Page == 1 ? QStringList{QStringLiteral("SL"), QStringLiteral("JE")}
                     : QStringList{QStringLiteral("YSJE"), QStringLiteral("YFJE")};
}

// Adds whole cents, so many lines cannot build up a binary rounding error: 0.1 and 0.2 count as 10
// and 20. Both ends are included, and a range whose start lies behind its end gives 0.
qint64 linesCents(const TQorExGrid *G, const QString &Col, int From, int To)
{
    qint64 sum = 0;
    for (int r = From; r <= To; ++r)
        sum += TextFmt::toCents(QCLRSteps::Num(G->GetCell(Col, r)));
    return sum;
}
} // namespace

// Builds the goods page and connects the grid, the category tree and the two search edits. The
// columns are set up before the callbacks, which look cells up by column name.
void TQCLRForm::buildStockPage(QWidget *Page)
{
    auto *v = new QVBoxLayout(Page);
    auto *bar = new QHBoxLayout;
    QorFindEditCK = new TQorFindEdit(Page);
    QorFindEditCK->setObjectName(QStringLiteral("QorFindEditCK"));
    QorFindEditCK->EditLabel()->setText(QStringLiteral("分店"));
    QorFindEditCK->SetIsRightButton(true);
    bar->addWidget(QorFindEditCK);
    SearchEdits[0] = new TQorFindEdit(Page);
    SearchEdits[0]->setObjectName(QStringLiteral("QorFindEdit1"));
    SearchEdits[0]->setPlaceholderText(QStringLiteral("输入货品名称、代码、规格型号等关键字"));
    bar->addWidget(SearchEdits[0], 1);
    buildPageButtons(Page, 0, bar);
    v->addLayout(bar);
    auto *split = new QSplitter(Page);
    QorTreeView1 = new TQorTreeView(split);
    QorTreeView1->setHeaderHidden(true);
    QorExGrid1 = new TQorExGrid(split);
    QorExGrid1->setObjectName(QStringLiteral("QorExGrid1"));
    split->setStretchFactor(1, 1);
    split->setSizes({160, 800});
    v->addWidget(split, 1);
    SetupLineColumns();
    QorExGrid1->CellValueChange = [this](QObject *, int, int ARow) { CellEdited(1, ARow); };
    // an amount the line calculation made counts in the footer at once
    QorExGrid1->OnJEChange = [this](QObject *) {
        if (!m_finished[0])
            ShowTypedTotals(1);
    };
    QorExGrid1->OnSelectCell = [this](TCustomExGrid *, int ACol, int ARow, bool &Can) {
        if (!QorExGrid1->IsDataLine(ARow)) {
            Can = false;
            return;
        }
        const TGridCol *c = QorExGrid1->Column(ACol);
        if (c && c->ColName == QLatin1String("QT")) {
            // The attribute cell is never entered; selecting it opens the attribute entry or view
            // instead.
            Can = false;
            AttrCellClick(ARow);
        } else if (c && c->ColName == QLatin1String("SL") && !m_finished[0]) {
            // the attribute entry makes the quantity of a line with attributes
            const bool attrs = !QorExGrid1->GetCell(QStringLiteral("QT"), ARow).trimmed().isEmpty();
            if (attrs && !c->EditReadOnly)
                ShowControlTip(QorExGrid1,
                               QStringLiteral("输入了【%1】,数量已自动生成!").arg(PubVar::Flags().LineAttrCaption),
                               kStockMsg);
            // This setting covers the whole column, so it is renewed for the line at each
            // selection. The hint above appears when the column was still editable, so moving
            // between lines with attributes does not repeat it.
            QorExGrid1->SetColEditReadOnly(QStringLiteral("SL"), attrs);
        }
    };
    QorExGrid1->ScrollToBottom = [this](QObject *) { ScrollToBottom(1); };
    connect(QorTreeView1, &QTreeWidget::currentItemChanged, this, [this](QTreeWidgetItem *n) {
        // There is no current node while the tree is emptied, and then the grid stays as it is.
        if (!n)
            return;
        // Dirty means that the grid holds edits not yet copied into the kept list. They are copied
        // before the new category replaces the rows. The draft button stays enabled, because the
        // edits are kept but not posted.
        if (Dirty[0]) {
            QorExGrid1->CalcLineByName(QStringLiteral("YDJ"));
            KeepEdits(1);
            Dirty[0] = false;
        }
        LoadOpeningStock(NodeSel(n));
        // Puts kept edits back over the server's figures, so changes survive a move between
        // categories.
        RestoreEdits(1);
    });
    wireStockEdits();
}

void TQCLRForm::SetupLineColumns()
{
    // The extra columns hold the goods id, the line id and the EDIT mark that CellEdited sets and
    // KeepEdits looks for.
    TradeGrid::SetupDocLines(*QorExGrid1, PubVar::Flags().PurchaseLineDiscountOn, false,
                             {QStringLiteral("ML_ID"), QStringLiteral("PID"), QStringLiteral("EDIT")});
    // the goods are listed, not typed
    for (const char *c : {"ZC_ID", "ZC_MC", "GG", "DW"})
        QorExGrid1->SetColEditReadOnly(QLatin1String(c), true);
    QorExGrid1->SetDrawFooter(true);
    QorExGrid1->SaveColumnRatios();
}

// Connects the goods search and the branch edit. In both, the Tag holds the id of the chosen item
// and 0 means that the text was typed and nothing chosen.
void TQCLRForm::wireStockEdits()
{
    TQorFindEdit *search = SearchEdits[0];
    search->TextChange = [search](QObject *, const QString &Text, qint32) {
        const QString t = Text.trimmed();
        // Typing makes an earlier choice invalid; without this, Enter would search for the old id
        // instead of the new text.
        search->SetTag(0);
        search->ClearItems();
        if (t.isEmpty())
            return;
        const std::unique_ptr<TMyXML> doc = QueryToXml(
            QStringLiteral("SELECT TOP 20 ID,TM,MC,GG,DW FROM ML_ZCA WHERE IsMJ=1 AND Stop=0 AND (TM LIKE "
                           "'%%1%' OR TMF LIKE '%%1%' OR MC LIKE '%%1%' OR GG LIKE '%%1%' OR PY LIKE '%%1%')")
                .arg(Sql::like(t)));
        if (doc->Error)
            return;
        for (int i = 0; i < doc->RecordCount(); ++i) {
            PubVar::TGoods g;
            g.ID = doc->GetInt(i, QStringLiteral("ID"), 0);
            g.TM = doc->GetStr(i, QStringLiteral("TM"), {}).left(30);
            g.MC = doc->GetStr(i, QStringLiteral("MC"), {}).left(50);
            g.GG = doc->GetStr(i, QStringLiteral("GG"), {}).left(80);
            g.DW = doc->GetStr(i, QStringLiteral("DW"), {}).left(20);
            search->AddItemData(PubVar::GoodsLineText(g), g.ID);
        }
        search->ShowList(false);
        search->SetTag(0);
    };
    // Blanks are removed from the list line before it goes into the edit, then the goods are
    // looked up by id.
    search->SeleItemEvent = [this, search](QObject *, const QString &t, qint32 id) {
        TradeEdits::TakeItem(search, QString(t).remove(u' '), id);
        FindOpeningStock(id, search->text());
    };
    search->OnKeyDown = [this, search](QObject *, int &Key, Qt::KeyboardModifiers) {
        // While the list is open, Enter does not search here. With the list closed, a Tag above 0
        // searches by id, otherwise the typed text is used.
        if ((Key == Qt::Key_Return || Key == Qt::Key_Enter) && !search->ListVisible())
            FindOpeningStock(search->Tag(), search->text().trimmed());
        else if (Key == Qt::Key_Escape && search->ListVisible())
            search->ListBox()->hide();
    };
    search->OnClickOut = [search](QObject *) { search->ListBox()->hide(); };

    QorFindEditCK->TextChange = [this](QObject *, const QString &Text, qint32) {
        const QString t = Text.trimmed();
        QorFindEditCK->SetTag(0);
        QorFindEditCK->ClearItems();
        if (t.isEmpty())
            return;
        // DIFFERENCE rates how alike two texts sound from 0 to 4, so descending order puts the
        // closest names first. The text is needed twice, prepared once as a LIKE pattern and once
        // as a plain literal.
        const std::unique_ptr<TMyXML> doc = QueryToXml(
            QStringLiteral("SELECT TOP 20 ID,MC FROM ML_CK WHERE Stop=0 AND IsMJ=1 AND (PY LIKE '%%1%' OR MC LIKE "
                           "'%%1%') ORDER BY DIFFERENCE('%2',PY) DESC")
                .arg(Sql::like(t), Sql::esc(t)));
        if (doc->Error)
            return;
        for (int i = 0; i < doc->RecordCount(); ++i)
            QorFindEditCK->AddItemData(doc->GetStr(i, QStringLiteral("MC"), {}),
                                       doc->GetInt(i, QStringLiteral("ID"), 0));
        QorFindEditCK->ShowList(false);
        QorFindEditCK->SetTag(0);
    };
    QorFindEditCK->ButtonClick = [this](QObject *) {
        PubVar::FillWarehouseEdit(QorFindEditCK, false);
        QorFindEditCK->ShowList(true);
    };
    QorFindEditCK->SeleItemEvent = [this](QObject *, const QString &t, qint32 id) {
        // The switch can be cancelled or its save refused; the edit then has to show the branch
        // that is still loaded. SuppressChange keeps the text change from starting a search, and
        // the Tag is restored last.
        if (!ChangeBranch(id, QString(t).remove(u' '))) {
            QorFindEditCK->SuppressChange = true;
            QorFindEditCK->setText(FBranchName);
            QorFindEditCK->SuppressChange = false;
            QorFindEditCK->SetTag(FBranchID);
        }
        QorFindEditCK->ListBox()->hide();
    };
    QorFindEditCK->OnKeyDown = [this](QObject *, int &Key, Qt::KeyboardModifiers) {
        // Escape drops what was typed and returns to the loaded branch, name and id alike.
        if (Key == Qt::Key_Escape && QorFindEditCK->ListVisible()) {
            QorFindEditCK->ListBox()->hide();
            QorFindEditCK->SuppressChange = true;
            QorFindEditCK->setText(FBranchName);
            QorFindEditCK->SuppressChange = false;
            QorFindEditCK->SetTag(FBranchID);
        }
    };
}

// On a finished page a line with attributes opens for viewing and one without does nothing. On an
// open page the attributes can be edited, and the line counts as changed if its text differs
// afterwards, so a cancelled entry does not mark it.
void TQCLRForm::AttrCellClick(int Row)
{
    TQorExGrid *g = QorExGrid1;
    g->SetRow(Row);
    const QString goods = g->GetCell(QStringLiteral("ML_ID"), Row);
    if (goods.isEmpty())
        return;
    const QString before = g->GetCell(QStringLiteral("QT"), Row);
    if (m_finished[0] && !before.trimmed().isEmpty())
        return ShowLineAttrs(g->GetCellInt(QStringLiteral("PID"), Row));
    if (m_finished[0])
        return;
    EditLineAttrs(PubVar::LineAttrKind(), goods.toInt(), g, 1, before, Row);
    // the attribute entry writes the text and the quantity: an edit of the line
    if (g->GetCell(QStringLiteral("QT"), Row) != before)
        CellEdited(1, Row);
}

// Returns true when Id is the current branch at the end and false when the old one stays. With
// unposted edits, Yes posts them as a draft first, No drops them and Cancel stops the switch.
bool TQCLRForm::ChangeBranch(int Id, const QString &Name)
{
    if (Id == FBranchID)
        return true;
    // The button is the sign of unposted edits. Dirty would not do, since it is cleared as soon as
    // edits are kept.
    if (DraftButtons[0]->isEnabled()) {
        const int answer =
            Dialogs::messageBox(QStringLiteral("上一个分店数据修改后还未保存,是否要将修改的数据保存为草稿?"), kStockMsg,
                                Dialogs::YesNoCancel | Dialogs::IconQuestion, this);
        if (answer == Dialogs::IdCancel)
            return false;
        if (answer == Dialogs::IdYes) {
            if (Dirty[0])
                KeepEdits(1);
            // posted for the old branch; a refusal keeps the old branch and its edits
            if (!PostOpeningBatch(1, false))
                return false;
        }
    }
    QorFindEditCK->SuppressChange = true;
    QorFindEditCK->setText(Name);
    QorFindEditCK->SuppressChange = false;
    QorFindEditCK->SetTag(Id);
    // Set before loading, because the document number and the query are built from it.
    FBranchID = Id;
    FBranchName = Name;
    SetPageDirty(1, false);
    // The kept edits belong to the old branch; left in place, they would be posted under the new
    // branch's number.
    Edits[0]->ClearAll();
    EditsBranch = 0;
    LoadOpeningStock(selectedCategory(QorTreeView1));
    SetOpeningState(1);
    return true;
}

// Starts a category from its first page. The query is stored because ScrollToBottom runs it again
// for the following pages.
void TQCLRForm::LoadOpeningStock(int CategoryID)
{
    FStockDocNo = QCLRSteps::PageNumber(1, FBranchID);
    FStockSql = QCLRSteps::StockSql(FStockDocNo, FBranchID, CategoryID);
    FStockPageNo = 1;
    LoadStockPage(FStockSql, kStockSums);
}

bool TQCLRForm::LoadStockPage(const QString &Sql, const QString &SumFields)
{
    return loadPaged(1, Sql, SumFields);
}

void TQCLRForm::FindOpeningStock(int ID, const QString &Text)
{
    // The search replaces the rows, so changes still in the grid are kept first and laid over the
    // result at the end.
    if (Dirty[0]) {
        KeepEdits(1);
        Dirty[0] = false;
    }
    FStockDocNo = QCLRSteps::PageNumber(1, FBranchID);
    // An empty search returns to the category selected in the tree.
    if (ID <= 0 && Text.isEmpty())
        LoadOpeningStock(selectedCategory(QorTreeView1));
    else {
        FStockSql = QCLRSteps::StockFindSql(FStockDocNo, FBranchID, ID, Text);
        FStockPageNo = 1;
        LoadStockPage(FStockSql, kStockSums);
    }
    RestoreEdits(1);
}

// Loads one page of rows into the goods or partner grid: page number 1 replaces the contents, a
// higher one appends. Callers set the page number beforehand. A failed query returns before the
// grid, the totals or the loaded flag change.
bool TQCLRForm::loadPaged(int Page, const QString &Sql, const QString &SumFields)
{
    TQorExGrid *g = GridOf(Page);
    int &pageNo = Page == 1 ? FStockPageNo : FPartnerPageNo;
    bool &allLoaded = Page == 1 ? FStockAllLoaded : FPartnerAllLoaded;
    const bool first = pageNo == 1;
    const std::unique_ptr<TMyXML> doc = QueryPaged(Sql, first ? SumFields : QString(), pageNo, PageLen);
    if (!doc || doc->Error)
        return false;
    const int n = doc->RecordCount();
    // The first reply starts with a totals record when sums were asked for, and that is not a
    // line.
    const int lead = first && !SumFields.isEmpty() && n > 0 ? 1 : 0;
    // With a page length of 50, a first reply of 51 records is totals plus 50 lines, so more may
    // follow; 31 records are 30 lines and the end. If the last page is exactly full, one more
    // request comes back empty and sets the flag.
    allLoaded = n - lead < PageLen;
    int select = g->Row();
    if (first) {
        g->ClearRows();
        g->SetRowCount(std::max(50, n));
        g->SetLineCount(0);
        select = 1;
        if (lead) {
            const QStringList sums = Page == 1 ? QStringList{"SL", "JE"} : QStringList{"YSJE", "YFJE"};
            for (const QString &c : sums)
                g->SetFixedSum(c, doc->GetStr(0, c, QStringLiteral("0")));
        }
    } else {
        // Makes room for the new lines plus a spare row and never shrinks the grid.
        g->SetRowCount(std::max(g->RowCount(), g->LineCount + n + 1));
    }
    const QString attr = QString::number(PubVar::Flags().LineAttrColumn);
    // Remembers where this page begins, so that just its lines are taken off the remaining totals
    // below.
    const int firstNew = g->LineCount + 1;
    for (int i = lead; i < n; ++i) {
        const int r = g->LineCount + 1;
        g->SetLineCount(r);
        if (Page == 2) {
            for (const char *f : {"ID", "DWMC", "XM", "Phone"})
                g->SetCell(QLatin1String(f), r, doc->GetStr(i, QLatin1String(f), QString()));
            const QString amount = doc->GetStr(i, QStringLiteral("YSYFJE"), QString());
            // One amount and a direction become two columns: 80 with FX 1 goes to YSJE, and 80
            // with any other FX, an empty one included, goes to YFJE. The other column gets 0.
            const bool in = doc->GetStr(i, QStringLiteral("FX"), QString()) == QLatin1String("1");
            g->SetCell(QStringLiteral("YSJE"), r, in ? amount : QStringLiteral("0"));
            g->SetCell(QStringLiteral("YFJE"), r, in ? QStringLiteral("0") : amount);
            continue;
        }
        // Goods fields are copied by name until the first empty field name; names without a grid
        // column are passed over.
        for (int k = 0;; ++k) {
            const QString name = doc->GetFieldName(i, k);
            if (name.isEmpty())
                break;
            const QString value = doc->GetByIndex(i, k, QString());
            // An attribute text is taken over if it ends with the number of the attribute set in
            // the settings; otherwise the cell is not written.
            if (name == QLatin1String("QT") && !value.endsWith(attr))
                continue;
            if (g->ColByName(name))
                g->SetCell(name, r, value);
        }
    }
    // the server's totals cover every page: what is not loaded yet stays in them apart
    const QStringList sums = totalledColumns(Page);
    for (int k = 0; k < sums.size(); ++k) {
        qint64 &rest = m_unloadedCents[Page - 1][k];
        // Example: a server total of 1000.00 with 300.00 on the first page leaves 70000 cents, and
        // a second page of 200.00 leaves 50000. The cells read here must still hold the server's
        // figures, so kept edits are restored after this method.
        if (first)
            rest = lead ? TextFmt::toCents(QCLRSteps::Num(doc->GetStr(0, sums[k], QString()))) : 0;
        rest -= linesCents(g, sums[k], firstNew, g->LineCount);
    }
    g->SetRow(std::max(1, select));
    return true;
}

// Footer total = cents not loaded yet + the lines in the grid as they stand, edits included. With
// 50000 cents outstanding and 510.50 in the grid it shows 1010.5.
void TQCLRForm::ShowTypedTotals(int Page)
{
    if (Page < 1 || Page > 2)
        return;
    TQorExGrid *g = GridOf(Page);
    const QStringList sums = totalledColumns(Page);
    for (int k = 0; k < sums.size(); ++k)
        g->SetFixedSum(
            sums[k],
            QString::number(double(m_unloadedCents[Page - 1][k] + linesCents(g, sums[k], 1, g->LineCount)) / 100, 'g',
                            15));
}

void TQCLRForm::ScrollToBottom(int Page)
{
    TQorExGrid *g = GridOf(Page);
    const bool all = Page == 1 ? FStockAllLoaded : FPartnerAllLoaded;
    if (all || g->PageLoading)
        return;
    // Filling the grid can make it scroll again; the flag stops a second load inside the first.
    // The guard clears it on each way out, exceptions included.
    g->PageLoading = true;
    auto clear = qScopeGuard([g] { g->PageLoading = false; });
    int &pageNo = Page == 1 ? FStockPageNo : FPartnerPageNo;
    // Raised first because loadPaged reads it to tell an appended page from a new start.
    ++pageNo;
    if (!loadPaged(Page, Page == 1 ? FStockSql : FPartnerSql, QString()))
        --pageNo; // asked again at the next scroll
}

// Marks the row for KeepEdits, enables the draft and cancel buttons and brings the totals up to
// date. Finished pages, rows beyond the data and rows without an id are ignored, as they could not
// be posted.
void TQCLRForm::CellEdited(int Page, int Row)
{
    TQorExGrid *g = GridOf(Page);
    const QString key = g->GetCell(Page == 1 ? QStringLiteral("ML_ID") : QStringLiteral("ID"), Row);
    if (m_finished[Page - 1] || !g->IsDataLine(Row) || key.isEmpty())
        return;
    g->SetCell(QStringLiteral("EDIT"), Row, QStringLiteral("1"));
    SetPageDirty(Page, true);
    ShowTypedTotals(Page);
}

// Copies the marked rows into the page's list under their goods, partner or account id. The list
// outlives the grid's contents and is what gets posted, so this has to run before the grid is
// reloaded and before a save.
void TQCLRForm::KeepEdits(int Page)
{
    TQorExGrid *g = GridOf(Page);
    TQorListID &list = *Edits[size_t(Page - 1)];
    for (int r = 1; r <= g->LineCount; ++r) {
        if (g->GetCell(QStringLiteral("EDIT"), r) != QLatin1String("1"))
            continue;
        // Called before the amounts are read, so the list gets the values it leaves in the row.
        if (Page == 2)
            LeavePartnerRow(r);
        auto d = std::make_unique<TQCDat>();
        auto num = [g, r](const char *c) { return QCLRSteps::Num(g->GetCell(QLatin1String(c), r)); };
        QString key;
        if (Page == 1) {
            key = g->GetCell(QStringLiteral("ML_ID"), r);
            d->Quantity = num("SL");
            d->FirstPrice = num("YDJ");
            d->SecondPrice = num("DJ");
            d->Amount = num("JE");
            d->Discount = QCLRSteps::DiscountByte(g->GetCell(QStringLiteral("ZKB"), r));
            d->Attr = g->GetCell(QStringLiteral("QT"), r);
        } else if (Page == 2) {
            key = g->GetCell(QStringLiteral("ID"), r);
            d->FirstPrice = num("YSJE");
            d->SecondPrice = num("YFJE");
        } else {
            key = g->GetCell(QStringLiteral("ID"), r);
            d->FirstPrice = num("JE");
        }
        if (key.trimmed().isEmpty())
            continue;
        // The list takes over ownership of the record.
        list.PutRecord(key, std::move(d));
    }
    // Records which branch the kept goods edits belong to; partners and accounts do not depend on
    // a branch.
    if (Page == 1 && list.Count() > 0) {
        EditsBranch = FBranchID;
        EditsBranchName = FBranchName;
    }
}

// The reverse of KeepEdits: rows whose id is in the list get the kept values, and rows with no
// positive id or no kept edit stay as loaded.
void TQCLRForm::RestoreEdits(int Page)
{
    TQorExGrid *g = GridOf(Page);
    const TQorListID &list = *Edits[size_t(Page - 1)];
    const QString keyCol = Page == 1 ? QStringLiteral("ML_ID") : QStringLiteral("ID");
    for (int r = 1; r <= g->LineCount; ++r) {
        const QString key = g->GetCell(keyCol, r);
        if (QCLRSteps::Num(key) <= 0)
            continue;
        const auto *d = list.GetDataAs<TQCDat>(key);
        if (!d)
            continue;
        using QCLRSteps::NumText;
        if (Page == 1) {
            g->SetCell(QStringLiteral("SL"), r, NumText(d->Quantity));
            g->SetCell(QStringLiteral("YDJ"), r, NumText(d->FirstPrice));
            g->SetCell(QStringLiteral("ZKB"), r, QString::number(d->Discount));
            g->SetCell(QStringLiteral("DJ"), r, NumText(d->SecondPrice));
            g->SetCell(QStringLiteral("JE"), r, NumText(d->Amount));
            g->SetCell(QStringLiteral("QT"), r, d->Attr);
        } else if (Page == 2) {
            g->SetCell(QStringLiteral("YSJE"), r, NumText(d->FirstPrice));
            g->SetCell(QStringLiteral("YFJE"), r, NumText(d->SecondPrice));
        } else {
            g->SetCell(QStringLiteral("JE"), r, NumText(d->FirstPrice));
        }
    }
    // With nothing kept, the totals set by the load still hold.
    if (list.Count() > 0)
        ShowTypedTotals(Page);
}

// Sets the grid state and both buttons together. Places that merely keep edits clear Dirty
// directly and leave the buttons enabled, since those edits still have to be posted.
void TQCLRForm::SetPageDirty(int Page, bool On)
{
    Dirty[size_t(Page - 1)] = On;
    DraftButtons[size_t(Page - 1)]->setEnabled(On);
    CancelButtons[size_t(Page - 1)]->setEnabled(On);
    refreshModified();
}

void TQCLRForm::refreshModified()
{
    // edits not yet posted: the main window's close check asks
    bool pending = false;
    // Looks at all pages, so posting one page does not hide open edits on another.
    for (QPushButton *b : DraftButtons)
        pending = pending || b->isEnabled();
    SetModified(pending);
}

// Posts the kept list and not the grid, so callers run KeepEdits first. Goods need a branch, as
// their document number contains it.
bool TQCLRForm::PostOpeningBatch(int Page, bool Final)
{
    if (Page == 1 && FBranchID == 0) {
        ShowControlTip(QorFindEditCK, QStringLiteral("没有选择分店,不能保存!"), kStockMsg);
        return false;
    }
    const QString maker = DataForm ? DataForm->UserName : QString();
    const QString makerId = DataForm ? DataForm->UserIdText : QString();
    return PostStockRows(
        QCLRSteps::BatchText(Page, Final, docNoOf(*this, Page), FBranchID, maker, makerId, *Edits[size_t(Page - 1)]));
}

bool TQCLRForm::PageFinished(int Page) const
{
    return m_finished[Page - 1];
}

// Sets the page's document number and asks the server whether the page was finally saved: goods
// are asked per branch in DANJU, the other two pages in SysIni. An answer other than "1", an empty
// one included, leaves the page open.
void TQCLRForm::SetOpeningState(int Page)
{
    QString answer;
    if (Page == 1) {
        FStockDocNo = QCLRSteps::PageNumber(1, FBranchID);
        answer = DataForm->QueryScalar(
            QStringLiteral("SELECT Enabled FROM DANJU WHERE DJID='%1'").arg(Sql::esc(FStockDocNo)));
    } else {
        QString &no = Page == 2 ? FPartnerDocNo : FAccountDocNo;
        no = QCLRSteps::PageNumber(Page);
        answer = DataForm->QueryScalar(QStringLiteral("SELECT QZ FROM SysIni WHERE MC='%1'").arg(Sql::esc(no)));
    }
    const bool finished = answer.trimmed() == QLatin1String("1");
    m_finished[Page - 1] = finished;
    FinalButtons[size_t(Page - 1)]->setEnabled(!finished);
    GridOf(Page)->SetGridReadOnly(finished);
}

void TQCLRForm::SaveDraft(int Page)
{
    QPushButton *finalButton = FinalButtons[size_t(Page - 1)];
    if (!HasRight(this, QStringLiteral("保存")))
        return ShowControlTip(finalButton, QStringLiteral("您未获得该项权限"), kStockMsg);
    // Works out the current line first, so that the amount matches the figures just typed.
    if (Page == 1)
        QorExGrid1->CalcLine(QorExGrid1->Col(), false);
    // The edits are safe in the list from here on. If the post is refused, the buttons stay
    // enabled and a new attempt sends the same list.
    if (Dirty[size_t(Page - 1)]) {
        KeepEdits(Page);
        Dirty[size_t(Page - 1)] = false;
    }
    if (PostOpeningBatch(Page, false))
        SetPageDirty(Page, false);
}

// Like a draft, but the page cannot be edited afterwards, hence the question first. The lock is
// set here without asking the server again, and only after the post succeeded; a refusal leaves
// the page open with its edits kept.
void TQCLRForm::SaveFinal(int Page)
{
    QPushButton *finalButton = FinalButtons[size_t(Page - 1)];
    if (!HasRight(this, QStringLiteral("保存")))
        return ShowControlTip(finalButton, QStringLiteral("您未获得该项权限"), kStockMsg);
    if (Dialogs::messageBox(QStringLiteral("若数据未录入完毕，请选择“保存为草稿”，直接保存将不能修改，确定保存吗？"),
                            kStockMsg, Dialogs::OkCancel | Dialogs::IconQuestion, this) != Dialogs::IdOk)
        return;
    if (Dirty[size_t(Page - 1)]) {
        KeepEdits(Page);
        Dirty[size_t(Page - 1)] = false;
    }
    if (!PostOpeningBatch(Page, true))
        return;
    SetPageDirty(Page, false);
    m_finished[Page - 1] = true;
    GridOf(Page)->SetGridReadOnly(true);
    finalButton->setEnabled(false);
}

// Drops the kept edits before reloading, so the page returns to the figures stored on the server.
// Edits already posted as a draft are part of those figures and remain.
void TQCLRForm::CancelPage(int Page)
{
    Edits[size_t(Page - 1)]->ClearAll();
    if (Page == 1) {
        EditsBranch = 0;
        LoadOpeningStock(selectedCategory(QorTreeView1));
    } else if (Page == 2) {
        LoadOpeningPartners(selectedCategory(QorTreeView2));
    } else {
        LoadOpeningAccounts();
    }
    SetPageDirty(Page, false);
}
