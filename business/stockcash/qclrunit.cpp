/*
 * Builds and drives a form with three pages of opening balances: goods stock, partner receivables
 * and payables, and cash or bank accounts. The constructor builds all pages once, ShowStep
 * prepares the form for a show and loads the goods tree, and ShowPage fetches pages 2 and 3 on
 * their first visit. On the partner page, selecting a tree node loads the rows of the grid, while
 * typed searches replace those rows with matches. Unsaved edits are shared state: reloads on pages
 * 2 and 3 call KeepEdits first when the page is dirty. Methods take page numbers 1 to 3, but the
 * arrays and the tab widget count from 0.
 */
#include "qclrunit.h"

#include "alphapanel.h"
#include "dataunit.h"
#include "dialogs.h"
#include "excomctrls.h"
#include "httpcomm.h"
#include "jhexcelunit.h"
#include "listprint.h"
#include "myxml.h"
#include "pubfunbase.h"
#include "pubfunutil.h"
#include "pubvarunit.h"
#include "qclrsteps.h"
#include "qorctrls.h"
#include "qorexgrid.h"
#include "qorfindedit.h"
#include "qorlistid.h"
#include "qrdjcxb.h"
#include "rights.h"
#include "sqlquote.h"
#include "tradeedits.h"
#include "tradegrid.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QHash>
#include <QPushButton>
#include <QScopeGuard>
#include <QSplitter>
#include <QTabWidget>
#include <QVBoxLayout>

using QCLRSteps::TQCDat;

namespace {
const QString kQcMsg = QStringLiteral("消息");
// ShowStep reads the paper setting under this key and PrintOpeningGrid hands the same key to the
// printing code, so both must use one constant.
const QString kQcPaperKey = QStringLiteral("期初录入纸张");
// Indexed by page number minus one. The texts serve as tab titles, export file names and print
// headings, so a change here shows up in all three.
const char *const kPageTitles[3] = {"货品期初", "应收应付期初", "现金银行期初"};
} // namespace

TQCLRForm::TQCLRForm(QWidget *Owner) : TQORJCForm(Owner)
{
    setObjectName(QStringLiteral("QCLRForm"));
    setWindowTitle(QStringLiteral("期初"));
    // Every slot gets its list object up front, because ShowStep calls Edits[0]->Count() without a
    // null check.
    for (auto &e : Edits)
        e = std::make_unique<TQorListID>();
    auto *v = new QVBoxLayout(this);
    v->setContentsMargins(0, 0, 0, 0);
    auto *top = new QHBoxLayout;
    const char *tiles[3] = {"货品", "应收应付", "现金银行"};
    for (int i = 0; i < 3; ++i) {
        auto *t = new TAlphaPanel(this);
        t->setObjectName(QStringLiteral("AlphaPanel%1").arg(i + 1));
        t->SetCaption(QString::fromUtf8(tiles[i]));
        t->GroupIndex = 1;
        t->setProperty("Tag", i);
        t->setMinimumSize(90, 26);
        // Captures the tile and its index by value, since the handler runs long after the loop has
        // ended. The index is 0-based and ShowPage wants 1 to 3.
        t->OnClick = [this, t, i](QObject *) {
            t->SetIsDown(true);
            ShowPage(i + 1);
        };
        Tiles[size_t(i)] = t;
        top->addWidget(t);
    }
    top->addStretch(1);
    // Each pair holds the address of a button member, so the loop can both create the button and
    // store it in the form.
    for (auto [b, caption] :
         {std::pair{&bsSkinSpeedButtonExport, "导出(&S)"}, std::pair{&bsSkinSpeedButtonView, "预览(&V)"},
          std::pair{&bsSkinSpeedButtonPrint, "打印(&P)"}}) {
        *b = new QPushButton(QString::fromUtf8(caption), this);
        (*b)->setAutoDefault(false);
        top->addWidget(*b);
    }
    v->addLayout(top);
    RzPageControl1 = new QTabWidget(this);
    RzPageControl1->setObjectName(QStringLiteral("RzPageControl1"));
    // With the tab bar hidden, the user changes pages through the tiles, whose click handler calls
    // ShowPage and so triggers the first load of a page.
    RzPageControl1->tabBar()->hide();
    v->addWidget(RzPageControl1, 1);
    for (int i = 0; i < 3; ++i) {
        auto *page = new QWidget(RzPageControl1);
        RzPageControl1->addTab(page, QString::fromUtf8(kPageTitles[i]));
    }
    // The order matters: buildPartnerPage also creates the account grid that buildAccountPage lays
    // out, and buildAccountPage wires handlers onto the partner grid and search box. The lines
    // below use all three grids, so they must come after these calls.
    buildStockPage(RzPageControl1->widget(0));
    buildPartnerPage(RzPageControl1->widget(1));
    buildAccountPage(RzPageControl1->widget(2));
    connect(bsSkinSpeedButtonExport, &QPushButton::clicked, this, &TQCLRForm::ExportPage);
    connect(bsSkinSpeedButtonView, &QPushButton::clicked, this, [this] { PrintOpeningGrid(true); });
    connect(bsSkinSpeedButtonPrint, &QPushButton::clicked, this, [this] { PrintOpeningGrid(false); });
    for (TQorExGrid *g : {QorExGrid1, QorExGrid2, QorExGrid3})
        g->viewport()->installEventFilter(this);
    // Enter walks the typed columns: From to To, To to From of the next row (page 3: the next row)
    auto enterWalk = [](TQorExGrid *g, int From, int To) {
        // To is 0 for a page with one typed column. With 4 and 5, Enter in column 4 of row 3 goes
        // to column 5 of row 3, then to column 4 of row 4. With 5 and 0 it goes straight down
        // column 5. Key is zeroed only when a move was made, so on the last row the key passes
        // through unchanged.
        g->NewKeyDown = [g, From, To](QObject *, int &Key, Qt::KeyboardModifiers) {
            if (Key != Qt::Key_Return && Key != Qt::Key_Enter)
                return;
            if (To > 0 && g->Col() == From) {
                g->FocusCell(To, g->Row());
                Key = 0;
            } else if (g->Col() == (To > 0 ? To : From) && g->Row() + 1 < g->RowCount()) {
                g->FocusCell(From, g->Row() + 1);
                Key = 0;
            }
        };
    };
    enterWalk(QorExGrid1, 5, 6);
    enterWalk(QorExGrid2, 4, 5);
    enterWalk(QorExGrid3, 5, 0);
    SetModified(false);
    // ExportPage and PrintOpeningGrid ask HasRight for 导出 and 打印, so those names must stay spelled
    // as they are registered here.
    RegisterRight(objectName(), windowTitle(), 47, QStringLiteral("保存,查看,导出,打印"), 4);
}

// Defined here rather than in the header because destroying a unique_ptr needs the complete type,
// which qorlistid.h supplies to this file.
TQCLRForm::~TQCLRForm() = default;

void TQCLRForm::buildPageButtons(QWidget *Page, int Index, QHBoxLayout *Bar)
{
    auto make = [&](const QString &Caption) {
        auto *b = new QPushButton(Caption, Page);
        // In a dialog, an auto-default button can answer the Enter key, which the grids and search
        // boxes here use themselves.
        b->setAutoDefault(false);
        Bar->addWidget(b);
        return b;
    };
    DraftButtons[size_t(Index)] = make(QStringLiteral("保存为草稿"));
    FinalButtons[size_t(Index)] = make(QStringLiteral("完成录入"));
    CancelButtons[size_t(Index)] = make(QStringLiteral("取消"));
    // Index counts from 0 for the button arrays, while the save and cancel methods take the page
    // from 1. The handlers copy this value, as the parameter is gone when they run.
    const int page = Index + 1;
    connect(DraftButtons[size_t(Index)], &QPushButton::clicked, this, [this, page] { SaveDraft(page); });
    connect(FinalButtons[size_t(Index)], &QPushButton::clicked, this, [this, page] { SaveFinal(page); });
    connect(CancelButtons[size_t(Index)], &QPushButton::clicked, this, [this, page] { CancelPage(page); });
}

void TQCLRForm::buildPartnerPage(QWidget *Page)
{
    auto *v = new QVBoxLayout(Page);
    auto *bar = new QHBoxLayout;
    SearchEdits[1] = new TQorFindEdit(Page);
    SearchEdits[1]->setObjectName(QStringLiteral("QorFindEdit2"));
    SearchEdits[1]->setPlaceholderText(QStringLiteral("输入往来单位名称、联系人、电话号码等关键字"));
    bar->addWidget(SearchEdits[1], 1);
    buildPageButtons(Page, 1, bar);
    v->addLayout(bar);
    auto *split = new QSplitter(Page);
    QorTreeView2 = new TQorTreeView(split);
    QorTreeView2->setHeaderHidden(true);
    QorExGrid2 = new TQorExGrid(split);
    QorExGrid2->setObjectName(QStringLiteral("QorExGrid2"));
    split->setStretchFactor(1, 1);
    split->setSizes({160, 800});
    v->addWidget(split, 1);
    QorExGrid2->SetupColumns({"HH", "DWMC", "XM", "Phone", "YSJE", "YFJE"},
                             {QStringLiteral("行号"), QStringLiteral("单位名称"), QStringLiteral("联系人"),
                              QStringLiteral("手机号码"), QStringLiteral("应收金额"), QStringLiteral("应付金额")},
                             {48, 158, 126, 163, 96, 89}, std::vector<int>(6, 1), {1, 1, 1, 1, 0, 0});
    // The account grid is made here, together with the partner grid, so that both share the setup
    // below. Its parent is already page 3, and buildAccountPage only places it in that page's
    // layout.
    QorExGrid3 = new TQorExGrid(RzPageControl1->widget(2));
    QorExGrid3->setObjectName(QStringLiteral("QorExGrid3"));
    QorExGrid3->SetupColumns({"HH", "MC", "YXZH", "XM", "KHH", "JE"},
                             {QStringLiteral("行号"), QStringLiteral("帐户名称"), QStringLiteral("帐号"),
                              QStringLiteral("户名"), QStringLiteral("开户行"), QStringLiteral("期初金额")},
                             {48, 155, 205, 115, 208, 124}, std::vector<int>(6, 1), {1, 1, 1, 1, 1, 0});
    for (TQorExGrid *g : {QorExGrid2, QorExGrid3}) {
        // The hidden columns are requested after the six visible ones, whose indexes 0 to 5 must
        // not shift: the Enter walk in the constructor addresses columns by number.
        for (const char *c : {"ID", "EDIT"}) {
            g->EnsureColumn(QLatin1String(c), g->ColCount());
            g->HideColumnByName(QLatin1String(c));
        }
        g->SaveColumnRatios();
        g->SetDrawFooter(true);
        g->SetRowCount(50);
    }
    for (const char *c : {"YSJE", "YFJE"})
        QorExGrid2->ColByName(QLatin1String(c))->SetDataTypePro(dpCurrency);
    QorExGrid3->ColByName(QStringLiteral("JE"))->SetDataTypePro(dpCurrency);
    QorExGrid2->CheckInputCol = QorExGrid2->ColIndexOfName(QStringLiteral("DWMC"));
    QorExGrid3->CheckInputCol = QorExGrid3->ColIndexOfName(QStringLiteral("MC"));
    // Edits are stored before the load replaces the rows they were typed in, and are put back
    // afterwards. Dirty is cleared in between, so that the same edits are not kept a second time.
    // The item is null when the tree loses its current node, and then the grid is left alone.
    connect(QorTreeView2, &QTreeWidget::currentItemChanged, this, [this](QTreeWidgetItem *n) {
        if (!n)
            return;
        if (Dirty[1]) {
            KeepEdits(2);
            Dirty[1] = false;
        }
        LoadOpeningPartners(NodeSel(n));
        RestoreEdits(2);
    });
    QorExGrid2->ScrollToBottom = [this](QObject *) { ScrollToBottom(2); };
}

void TQCLRForm::buildAccountPage(QWidget *Page)
{
    auto *v = new QVBoxLayout(Page);
    auto *bar = new QHBoxLayout;
    SearchEdits[2] = new TQorFindEdit(Page);
    SearchEdits[2]->setObjectName(QStringLiteral("QorFindEdit3"));
    SearchEdits[2]->setPlaceholderText(QStringLiteral("输入帐户名称、帐号、户名关键字"));
    bar->addWidget(SearchEdits[2], 1);
    buildPageButtons(Page, 2, bar);
    v->addLayout(bar);
    v->addWidget(QorExGrid3, 1);
    for (int p : {2, 3}) {
        TQorExGrid *g = GridOf(p);
        // p is copied into the handler, so each grid reports its edits under its own page number.
        g->CellValueChange = [this, p](QObject *, int, int ARow) { CellEdited(p, ARow); };
    }
    // a changed partner cell that is left nets its row
    QorExGrid2->OnSelectCell = [this](TCustomExGrid *, int, int ARow, bool &Can) {
        LeavePartnerRow(QorExGrid2->Row());
        if (!QorExGrid2->IsDataLine(ARow))
            Can = false;
    };
    QorExGrid3->OnSelectCell = [this](TCustomExGrid *, int, int ARow, bool &Can) {
        if (!QorExGrid3->IsDataLine(ARow))
            Can = false;
    };
    wirePartnerAndAccountEdits();
}

void TQCLRForm::wirePartnerAndAccountEdits()
{
    TQorFindEdit *partners = SearchEdits[1], *accounts = SearchEdits[2];
    // Fills the suggestion list of a search box with the names and IDs a query returns. A failed
    // query leaves the list empty. The tag ends at 0 because offering suggestions chooses nothing:
    // until an item is taken, a search has to go by the typed text.
    auto lookup = [](TQorFindEdit *Edit, const QString &Sql, const QString &Field) {
        Edit->ClearItems();
        const std::unique_ptr<TMyXML> doc = QueryToXml(Sql);
        if (doc->Error)
            return;
        for (int i = 0; i < doc->RecordCount(); ++i)
            Edit->AddItemData(doc->GetStr(i, Field, {}), doc->GetInt(i, QStringLiteral("ID"), 0));
        Edit->ShowList(false);
        Edit->SetTag(0);
    };
    // Any typing drops the ID of an earlier choice, otherwise a later Enter would search for the
    // old partner instead of the new text.
    partners->TextChange = [=](QObject *, const QString &Text, qint32) {
        const QString t = Text.trimmed();
        partners->SetTag(0);
        if (t.isEmpty())
            return partners->ClearItems();
        // The text is needed in two forms: escaped for a LIKE pattern, and escaped as a plain
        // string for DIFFERENCE. In the query '%%1%' is a literal percent sign, the placeholder %1
        // and another percent sign, so "ab" gives '%ab%'. Both values go into one arg call, which
        // fills them in a single pass, so a "%2" typed by the user is not taken for a placeholder.
        const QString k = Sql::like(t), e = Sql::esc(t);
        lookup(
            partners,
            QStringLiteral("SELECT TOP 20 ID,DWMC FROM RY_GYS WHERE Stop=0 AND IsMJ=1 AND (PY LIKE '%%1%' OR DWMC LIKE "
                           "'%%1%' OR XM LIKE '%%1%' OR Phone LIKE '%%1%' OR ZJPhone LIKE '%%1%' OR ID LIKE '%%1%') "
                           "ORDER BY DIFFERENCE('%2',PY) DESC")
                .arg(k, e),
            QStringLiteral("DWMC"));
    };
    accounts->TextChange = [=](QObject *, const QString &Text, qint32) {
        const QString t = Text.trimmed();
        accounts->SetTag(0);
        if (t.isEmpty())
            return accounts->ClearItems();
        lookup(
            accounts,
            QStringLiteral("SELECT TOP 20 ID,MC FROM ML_JSZH WHERE PY LIKE '%%1%' OR MC LIKE '%%1%' OR XM LIKE '%%1%' "
                           "OR YXZH LIKE '%%1%' OR KHH LIKE '%%1%' ORDER BY DIFFERENCE('%2',PY) DESC")
                .arg(Sql::like(t), Sql::esc(t)),
            QStringLiteral("MC"));
    };
    for (int p : {2, 3}) {
        TQorFindEdit *e = SearchEdits[size_t(p - 1)];
        // Reads the tag and the text when it is called, not when it is wired, so a chosen item
        // must be taken into the box before this runs.
        auto run = [this, p, e] {
            if (p == 2)
                FindOpeningPartners(e->Tag(), e->text().trimmed());
            else
                FindOpeningAccounts(e->Tag(), e->text().trimmed());
        };
        e->SeleItemEvent = [e, run](QObject *, const QString &t, qint32 id) {
            TradeEdits::TakeItem(e, t, id);
            run();
        };
        // Enter starts a search only while the suggestion list is closed. With the list open,
        // neither branch handles Enter here, and Escape hides the list.
        e->OnKeyDown = [e, run](QObject *, int &Key, Qt::KeyboardModifiers) {
            if ((Key == Qt::Key_Return || Key == Qt::Key_Enter) && !e->ListVisible())
                run();
            else if (Key == Qt::Key_Escape && e->ListVisible())
                e->ListBox()->hide();
        };
        e->OnClickOut = [e](QObject *) { e->ListBox()->hide(); };
    }
}

TQorExGrid *TQCLRForm::GridOf(int Page) const
{
    // Any number other than 1 or 2 yields the account grid, so callers must pass a valid page.
    return Page == 1 ? QorExGrid1 : Page == 2 ? QorExGrid2 : QorExGrid3;
}

void TQCLRForm::ShowPage(int Page)
{
    RzPageControl1->setCurrentIndex(Page - 1);
    // The flag is raised before the load, so later visits just switch the page and keep what the
    // grid holds. Loading the tree also selects a node, which in turn loads the partner rows.
    if (Page == 2 && !m_partnersLoaded) {
        m_partnersLoaded = true;
        LoadPartnerTree(0);
    } else if (Page == 3 && !m_accountsLoaded) {
        m_accountsLoaded = true;
        LoadOpeningAccounts();
    }
}

void TQCLRForm::ShowStep()
{
    // The form is marked as not closable while it loads. The guard restores the flag on every way
    // out of the method, including an exception.
    CanClose = false;
    auto done = qScopeGuard([this] { CanClose = true; });
    RzPageControl1->setCurrentIndex(0);
    Tiles[0]->SetIsDown(true);
    for (TQorExGrid *g : {QorExGrid1, QorExGrid2, QorExGrid3})
        g->InitOptions(false);
    // quantity and amount take two decimals, prices four: the columns' number kinds
    // kept page-1 edits belong to the branch they were made for: the show keeps that branch
    if (Edits[0]->Count() > 0 && EditsBranch != 0) {
        FBranchID = EditsBranch;
        FBranchName = EditsBranchName;
    } else {
        FBranchID = DataForm ? DataForm->DefaultWarehouseId : 0;
        FBranchName = DataForm ? DataForm->DefaultWarehouseName : QString();
    }
    // Change handling is suppressed so that filling in the name does not act like typing. The tag
    // is set after the text, so the box ends up holding the ID that belongs to the name.
    QorFindEditCK->SuppressChange = true;
    QorFindEditCK->setText(FBranchName);
    QorFindEditCK->SuppressChange = false;
    QorFindEditCK->SetTag(FBranchID);
    QorFindEditCK->setEnabled(RightsKind == QLatin1String("2"));
    for (int p = 1; p <= 3; ++p)
        SetPageDirty(p, false);
    for (int p = 1; p <= 3; ++p)
        SetOpeningState(p);
    LoadGoodsTree(0);
    if (SearchEdits[0]->isEnabled())
        SearchEdits[0]->setFocus();
    FPaperText = ListPaperSetting(kQcPaperKey);
}

// The columns follow the grid's own area (a page not shown yet has none), never narrower than
// their captions or, for the code, a whole barcode.
bool TQCLRForm::eventFilter(QObject *Watched, QEvent *Event)
{
    if (Event->type() == QEvent::Resize)
        for (TQorExGrid *g : {QorExGrid1, QorExGrid2, QorExGrid3})
            if (Watched == g->viewport()) {
                // FitColumns spreads the columns first, and the two calls after it then apply the
                // minimum widths for captions and barcodes to that result.
                g->FitColumns();
                g->FitHeaderToFont();
                g->FitColumnToSample(QStringLiteral("ZC_ID"), TradeGrid::FullBarcodeSample);
            }
    return TQORJCForm::eventFilter(Watched, Event);
}

// Rebuilds a category tree from rows of ID, PID and name, then selects a node. A failed query
// returns before anything is cleared, so the old tree stays. The SQL must list a parent before its
// children, because a row is attached only if its parent has already been read.
void TQCLRForm::loadTree(TQorTreeView *Tree, const QString &Sql, const QString &NameField, const QString &RootText,
                         int CategoryID)
{
    const std::unique_ptr<TMyXML> doc = QueryToXml(Sql);
    if (doc->Error)
        return;
    // Has to be read before the tree is cleared, since it depends on the node currently selected.
    // It is the fallback if the wanted category no longer exists.
    const int neighbour = NeighbourSel(Tree);
    {
        // Clearing and filling the tree can change its current item. Without the block, the
        // selection handler would load rows in the middle of the rebuild.
        const QSignalBlocker block(Tree);
        Tree->clear();
        auto *root = new QTreeWidgetItem(Tree);
        root->setText(0, RootText);
        SetNodeSel(root, 0);
        // The root is entered under ID 0, so rows whose PID is 0 or absent hang directly below it.
        QHash<int, QTreeWidgetItem *> nodes{{0, root}};
        for (int i = 0; i < doc->RecordCount(); ++i) {
            const int id = doc->GetInt(i, QStringLiteral("ID"), 0), pid = doc->GetInt(i, QStringLiteral("PID"), 0);
            QTreeWidgetItem *parent = nodes.value(pid);
            // Rows with an unknown parent are skipped, and so are repeated IDs, including an ID of
            // 0, which would clash with the root.
            if (!parent || nodes.contains(id))
                continue;
            auto *n = new QTreeWidgetItem;
            n->setText(0, doc->GetStr(i, NameField, {}));
            SetNodeSel(n, id);
            // Inserting at position 0 puts each row above the siblings read before it: rows read
            // as A, B, C under one parent appear as C, B, A.
            parent->insertChild(0, n);
            nodes.insert(id, n);
        }
    }
    QTreeWidgetItem *pick = nullptr;
    // Searches depth first and stops once pick is set. It is a std::function because a plain
    // lambda held in an auto variable cannot call itself by name.
    std::function<void(QTreeWidgetItem *, int)> find = [&](QTreeWidgetItem *n, int id) {
        for (int i = 0; i < n->childCount() && !pick; ++i) {
            if (NodeSel(n->child(i)) == id)
                pick = n->child(i);
            else
                find(n->child(i), id);
        }
    };
    find(Tree->invisibleRootItem(), CategoryID);
    // If category 7 is gone and the neighbour was 5, node 5 is selected. If that is missing too,
    // the root is. Category 0 needs no fallback, because the root carries 0 and is found by the
    // first search.
    if (!pick && CategoryID != 0)
        find(Tree->invisibleRootItem(), neighbour);
    if (!pick)
        pick = Tree->topLevelItem(0);
    pick->setExpanded(true);
    // selecting the node loads its rows
    if (Tree->currentItem() == pick)
        emit Tree->currentItemChanged(pick, pick);
    else
        Tree->setCurrentItem(pick);
}

void TQCLRForm::LoadGoodsTree(int CategoryID)
{
    loadTree(QorTreeView1, QStringLiteral("SELECT ID,PID,MC FROM ML_ZCA WHERE Stop=0 AND IsMJ=0 ORDER BY JGBM"),
             QStringLiteral("MC"), QStringLiteral("全部类别"), CategoryID);
}

void TQCLRForm::LoadPartnerTree(int CategoryID)
{
    loadTree(QorTreeView2, QStringLiteral("SELECT ID,PID,DWMC FROM RY_GYS WHERE Stop=0 AND IsMJ=0 ORDER BY JGBM"),
             QStringLiteral("DWMC"), QStringLiteral("往来单位"), CategoryID);
}

int TQCLRForm::selectedCategory(TQorTreeView *Tree) const
{
    return NodeSel(Tree->currentItem());
}

void TQCLRForm::LoadOpeningPartners(int CategoryID)
{
    FPartnerDocNo = QCLRSteps::PageNumber(2);
    FPartnerSql = QCLRSteps::PartnerSql(CategoryID);
    // The query and page number are kept in members, so the position in the list belongs to this
    // query. Each new query must start again at page 1.
    FPartnerPageNo = 1;
    // The SIGN factors split one signed column into two totals. For an amount of 100 with FX = 1,
    // the first term is 100*1*SIGN(2) = 100 and the second 100*1*SIGN(0) = 0. With FX = -1 the
    // first is 0 and the second 100*-1*SIGN(-2) = 100. FindOpeningPartners passes the same
    // expression, so the two must be changed together.
    LoadPartnerPage(FPartnerSql, QStringLiteral("SUM(YSYFJE*FX*SIGN(FX+1)) YSJE,SUM(YSYFJE*FX*SIGN(FX-1)) YFJE"));
}

bool TQCLRForm::LoadPartnerPage(const QString &Sql, const QString &SumFields)
{
    return loadPaged(2, Sql, SumFields);
}

void TQCLRForm::FindOpeningPartners(int ID, const QString &Text)
{
    if (Dirty[1]) {
        KeepEdits(2);
        Dirty[1] = false;
    }
    // With neither an ID nor text, there is nothing to search for, and the list goes back to the
    // category selected in the tree.
    if (ID <= 0 && Text.isEmpty())
        return LoadOpeningPartners(selectedCategory(QorTreeView2));
    FPartnerSql = QCLRSteps::PartnerFindSql(ID, Text);
    FPartnerPageNo = 1;
    LoadPartnerPage(FPartnerSql, QStringLiteral("SUM(YSYFJE*FX*SIGN(FX+1)) YSJE,SUM(YSYFJE*FX*SIGN(FX-1)) YFJE"));
}

void TQCLRForm::LoadOpeningAccounts()
{
    FAccountDocNo = QCLRSteps::PageNumber(3);
    TMyXML doc;
    // A failed query returns before ClearRows, so the grid keeps its present rows.
    if (!QueryToDocument(doc, 1, QCLRSteps::AccountSql(), false) || doc.Error)
        return;
    if (doc.RecordCount() == 0 && !m_accountsSeeded) {
        // a shop without accounts gets the four usual ones, once: when they cannot be made the
        // grid stays empty
        m_accountsSeeded = true;
        for (const char *name : {"现金", "建设银行", "工商银行", "农业银行"})
            DataForm->ExecSql(QStringLiteral("INSERT %1(MC) VALUES('%2')")
                                  .arg(QStringLiteral("ML_JSZH"), Sql::esc(QString::fromUtf8(name))));
        doc.Reset();
        if (!QueryToDocument(doc, 1, QCLRSteps::AccountSql(), false) || doc.Error)
            return;
    }
    TQorExGrid *g = QorExGrid3;
    const int n = doc.RecordCount();
    g->ClearRows();
    // Data starts in row 1 below the header, so n records need n + 1 rows. The minimum of 50 fills
    // out short lists: 3 accounts give 50 rows, 60 accounts give 61.
    g->SetRowCount(std::max(50, n + 1));
    g->SetLineCount(0);
    // The shared account list is rebuilt along with the grid, so it matches the accounts just
    // read, including newly seeded ones. An account without a name gets a substitute name in this
    // list, while its grid cell stays empty.
    PubVar::AccountList().clear();
    for (int i = 0; i < n; ++i) {
        g->SetLineCount(i + 1);
        for (const char *f : {"ID", "MC", "YXZH", "XM", "KHH", "JE"})
            g->SetCell(QLatin1String(f), i + 1, doc.GetStr(i, QLatin1String(f), QString()));
        const QString name = doc.GetStr(i, QStringLiteral("MC"), QString());
        PubVar::AccountList().append(
            {name.isEmpty() ? QStringLiteral("未命名银行") : name, doc.GetInt(i, QStringLiteral("ID"), 0)});
    }
    g->SetRow(1);
}

// Shows the accounts matching an ID or text. An empty search reloads the full list and puts kept
// edits back. A real search leaves PubVar::AccountList untouched, since its result may be only
// part of the accounts.
void TQCLRForm::FindOpeningAccounts(int ID, const QString &Text)
{
    if (Dirty[2]) {
        KeepEdits(3);
        Dirty[2] = false;
    }
    if (ID < 1 && Text.isEmpty()) {
        LoadOpeningAccounts();
        RestoreEdits(3);
        return;
    }
    TMyXML doc;
    if (!QueryToDocument(doc, 1, QCLRSteps::AccountFindSql(ID, Text), false) || doc.Error)
        return;
    TQorExGrid *g = QorExGrid3;
    g->ClearRows();
    g->SetRowCount(std::max(50, doc.RecordCount() + 1));
    g->SetLineCount(0);
    for (int i = 0; i < doc.RecordCount(); ++i) {
        g->SetLineCount(i + 1);
        for (const char *f : {"ID", "MC", "YXZH", "XM", "KHH", "JE"})
            g->SetCell(QLatin1String(f), i + 1, doc.GetStr(i, QLatin1String(f), QString()));
    }
    g->SetRow(1);
}

void TQCLRForm::LeavePartnerRow(int Row)
{
    TQorExGrid *g = QorExGrid2;
    // The cursor can stand on a blank filler row, which has no amounts to net.
    if (!g->IsDataLine(Row))
        return;
    double in = QCLRSteps::Num(g->GetCell(QStringLiteral("YSJE"), Row));
    double out = QCLRSteps::Num(g->GetCell(QStringLiteral("YFJE"), Row));
    // Cells and totals are rewritten only when NetPartner reports a change, so merely moving
    // through the rows leaves their text as it was.
    if (!QCLRSteps::NetPartner(in, out))
        return;
    g->SetCell(QStringLiteral("YSJE"), Row, QCLRSteps::NumText(in));
    g->SetCell(QStringLiteral("YFJE"), Row, QCLRSteps::NumText(out));
    ShowTypedTotals(2);
}

void TQCLRForm::ExportPage()
{
    if (!HasRight(this, QStringLiteral("导出")))
        return ShowControlTip(bsSkinSpeedButtonExport, QStringLiteral("您未获得导出权限"), kQcMsg);
    const int page = RzPageControl1->currentIndex() + 1;
    const QString title = QString::fromUtf8(kPageTitles[page - 1]);
    // Names the column of each page that holds long digit strings: goods codes, phone numbers or
    // account numbers. Read as numbers, Excel would drop their leading zeros and keep only 15
    // significant digits.
    const QString text = page == 1   ? QStringLiteral("ZC_ID")
                         : page == 2 ? QStringLiteral("Phone")
                                     : QStringLiteral("YXZH");
    ExportGridToExcel(title + QStringLiteral(".xls"), title, BuildExportColumnList(GridOf(page), QString(), false),
                      text, GridOf(page), 0, QString());
}

void TQCLRForm::PrintOpeningGrid(bool Preview)
{
    // The refusal tip has to appear at the button that was pressed, and both buttons share this
    // method and the same 打印 right.
    QPushButton *b = Preview ? bsSkinSpeedButtonView : bsSkinSpeedButtonPrint;
    if (!HasRight(this, QStringLiteral("打印")))
        return ShowControlTip(b, QStringLiteral("您未获得打印权限"), kQcMsg);
    const int page = RzPageControl1->currentIndex() + 1;
    // the opening pages print without a range line (a blank label stands for none)
    ListPrint::PrintGrid(GridOf(page), QString::fromUtf8(kPageTitles[page - 1]), FPaperText, kQcPaperKey, QString(),
                         QString(), Preview, QString(), QStringLiteral(" "));
}
