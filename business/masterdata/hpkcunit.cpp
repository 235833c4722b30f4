/*
 * Lists goods with their stock in one branch and lets the user search, move, stop and delete them
 * from the grid. A category, toggle, branch or search puts a query in ListSql and loads page 1;
 * reaching the bottom of the grid fetches the next page of that same query. PageNo, ListComplete
 * and Paging carry the paging state between calls, while ListBranchId and the captions of two
 * buttons supply the filters. ShowStep has to set branch and captions before it loads the tree,
 * since listings read them. Moving, stopping and deleting check the user's right before writing to
 * the database.
 */
#include "hpkcunit.h"

#include "categorytree.h"
#include "dataunit.h"
#include "dialogs.h"
#include "httpcomm.h"
#include "myxml.h"
#include "pubfunutil.h"
#include "pubvaredits.h"
#include "pubvarunit.h"
#include "qorexgrid.h"
#include "qorfindedit.h"
#include "rights.h"
#include "seletreeunit.h"
#include "shareddialogs.h"
#include "sqlquote.h"
#include "waitunit.h"

#include <QHBoxLayout>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QSplitter>
#include <QTreeWidget>
#include <QVBoxLayout>

using namespace PubVar;

namespace {
const QString kTable = QStringLiteral("ML_ZCA");
const QString kMsg = QStringLiteral("消息");
// The LEFT JOIN keeps goods that have no stock row in the branch; their KC comes back as NULL. The
// text ends in WHERE, so its user has to add at least one condition.
const QString kCols = QStringLiteral("SELECT ID,TM,MC,GG,DW,KC,Stop FROM %1 A LEFT JOIN ML_CKKC B ON A.ID=B.ML_ID AND "
                                     "CKID=%2 WHERE ");
// Positions of the action columns in the list SetupLineColumns gives the grid, counted from 0: HH
// is 0, KC is 6, XG is 7. If a column is inserted or moved there, these numbers must follow, or a
// click runs the wrong action.
enum { cXG = 7, cYD = 8, cStop = 9, cSC = 10 };

// The added conditions start with AND, so the SQL handed in must already have one after WHERE.
// KC<>0 is not true for NULL either: hiding zero stock also drops goods without a stock row in the
// branch, while negative stock stays listed.
QString withToggles(QString sql, bool hideZero, bool hideStopped)
{
    if (hideZero)
        sql += QStringLiteral(" AND KC<>0");
    if (hideStopped)
        sql += QStringLiteral(" AND Stop=0");
    return sql;
}
} // namespace

QString GoodsListSql(int CategoryId, int BranchId, bool HideZero, bool HideStopped)
{
    QString sql = kCols.arg(kTable, Sql::num(BranchId));
    // A subtree is found by the prefix of JGBM: a category with 0102 takes in goods with 010205
    // but not 0103. The prefix matches the category's own row too, which IsMJ=1 is there to keep
    // out.
    sql += CategoryId == 0 ? QStringLiteral("IsMJ=1")
                           : QStringLiteral("JGBM LIKE (SELECT JGBM FROM %1 WHERE ID=%2)+'%' AND IsMJ=1")
                                 .arg(kTable, Sql::num(CategoryId));
    // ORDER BY has to come last, because the toggles still extend the WHERE clause.
    return withToggles(sql, HideZero, HideStopped) + QStringLiteral(" ORDER BY JGBM");
}

QString GoodsSearchSql(int GoodsId, const QString &Text, int BranchId, bool HideZero, bool HideStopped)
{
    QString sql = kCols.arg(kTable, Sql::num(BranchId));
    // A positive ID wins and Text is then ignored. Otherwise the commas keep a match from running
    // across two columns: code A1 beside name 23 is not found by A123. CHARINDEX compares
    // literally, so a typed % or _ is an ordinary character here.
    if (GoodsId > 0)
        sql += QStringLiteral("ID=%1 AND IsMJ=1").arg(Sql::num(GoodsId));
    else
        // A goods item without a code (or pinyin) is found by its other columns too.
        sql += QStringLiteral("IsMJ=1 AND CHARINDEX('%1',ISNULL(A.TM,'')+','+ISNULL(A.MC,'')+','+ISNULL(A.GG,'')+','+"
                              "ISNULL(A.PY,''))>0")
                   .arg(Sql::esc(Text));
    return withToggles(sql, HideZero, HideStopped);
}

THPKCForm::THPKCForm(QWidget *parent) : TQORJCForm(parent)
{
    setObjectName(QStringLiteral("HPKCForm"));
    setWindowTitle(QStringLiteral("货品库存"));
    auto *lay = new QVBoxLayout(this);
    auto *top = new QHBoxLayout;
    bsSkinSpeedButton1 = new QPushButton(QStringLiteral("新增货品"), this);
    bsSkinSpeedButton4 = new QPushButton(QStringLiteral("新增类别"), this);
    bsSkinSpeedButton6 = new QPushButton(QStringLiteral("隐藏零库存"), this);
    bsSkinSpeedButton7 = new QPushButton(QStringLiteral("显示停用"), this);
    bsSkinSpeedButton2 = new QPushButton(QStringLiteral("导出(&S)"), this);
    bsSkinSpeedButton3 = new QPushButton(QStringLiteral("预览(&V)"), this);
    bsSkinSpeedButton5 = new QPushButton(QStringLiteral("打印(&P)"), this);
    ThinkEditFind = new TQorFindEdit(this);
    ThinkEditFind->setPlaceholderText(QStringLiteral("输入货品名称、代码、规格型号等关键字"));
    QorFindEditCK = new TQorFindEdit(this);
    QorFindEditCK->EditLabel()->setText(QStringLiteral("分店"));
    top->addWidget(ThinkEditFind, 1);
    top->addWidget(QorFindEditCK);
    for (QPushButton *b : {bsSkinSpeedButton1, bsSkinSpeedButton4, bsSkinSpeedButton6, bsSkinSpeedButton7,
                           bsSkinSpeedButton2, bsSkinSpeedButton3, bsSkinSpeedButton5}) {
        // as narrow as their captions: the search box keeps the room for its whole hint
        b->setMinimumWidth(b->fontMetrics().horizontalAdvance(b->text()) + 16);
        top->addWidget(b);
    }
    ThinkEditFind->setMinimumWidth(ThinkEditFind->fontMetrics().horizontalAdvance(ThinkEditFind->placeholderText()) +
                                   16);
    lay->addLayout(top);
    // Has to run before the next line: DetailPanel has no initial value in the class and is not
    // created in this constructor.
    buildEditor();
    lay->addWidget(DetailPanel);
    auto *split = new QSplitter(this);
    QorTreeView1 = new QTreeWidget(split);
    QorExGrid1 = new TQorExGrid(split);
    split->setStretchFactor(1, 1);
    lay->addWidget(split, 1);
    Categories = new TCategoryTree(QorTreeView1, TCategoryTree::Goods, this);
    // The callbacks read the toggle and the selected category when they run, not now, so the tree
    // follows the state at that moment.
    Categories->ShowStopped = [this] { return !HideStopped(); };
    Categories->ListSelected = [this] { LoadGoodsList(Categories->Selected(), 0); };
    Categories->AddItem = [this] { OpenDetail(0); };
    SetupLineColumns();

    connect(bsSkinSpeedButton1, &QPushButton::clicked, this, [this] { OpenDetail(0); });
    connect(bsSkinSpeedButton4, &QPushButton::clicked, Categories, &TCategoryTree::AddCategory);
    // The caption is switched before loading, because LoadGoodsList reads the toggle back through
    // HideZero.
    connect(bsSkinSpeedButton6, &QPushButton::clicked, this, [this] {
        bsSkinSpeedButton6->setText(HideZero() ? QStringLiteral("隐藏零库存") : QStringLiteral("显示零库存"));
        LoadGoodsList(Categories->Selected(), 0);
    });
    // Reloads the tree and not just the grid, since ShowStopped makes this toggle count for the
    // categories as well.
    connect(bsSkinSpeedButton7, &QPushButton::clicked, this, [this] {
        bsSkinSpeedButton7->setText(HideStopped() ? QStringLiteral("隐藏停用") : QStringLiteral("显示停用"));
        Categories->Load(Categories->Selected());
    });
    connect(bsSkinSpeedButton2, &QPushButton::clicked, this, &THPKCForm::ExportList);
    connect(bsSkinSpeedButton3, &QPushButton::clicked, this, [this] { PrintList(true); });
    connect(bsSkinSpeedButton5, &QPushButton::clicked, this, [this] { PrintList(false); });
    ThinkEditFind->TextChange = [this](QObject *, const QString &t, qint32) { searchTextChanged(t); };
    // SuppressChange brackets the clearing so that it does not pass for typing and start
    // searchTextChanged. SearchGoods prefers the ID; the text with its spaces removed matters only
    // when the ID is 0 or less.
    ThinkEditFind->SeleItemEvent = [this](QObject *, const QString &t, qint32 id) {
        QString text = t;
        text.remove(u' ');
        ThinkEditFind->SuppressChange = true;
        ThinkEditFind->clear();
        ThinkEditFind->SuppressChange = false;
        ThinkEditFind->ClearItems();
        SearchGoods(id, text);
    };
    ThinkEditFind->OnKeyDown = [this](QObject *, int &key, Qt::KeyboardModifiers) {
        if (key == Qt::Key_Escape && ThinkEditFind->ListVisible())
            ThinkEditFind->ListBox()->hide();
        // Text and Tag are read before the box is cleared. Typing has set the Tag to 0, so Enter
        // then searches by text, and an empty box brings back the category's list. While the
        // suggestions are open, Enter is left alone here.
        if ((key == Qt::Key_Return || key == Qt::Key_Enter) && !ThinkEditFind->ListVisible()) {
            const QString text = ThinkEditFind->text().trimmed();
            const int id = ThinkEditFind->Tag();
            ThinkEditFind->SuppressChange = true;
            ThinkEditFind->clear();
            ThinkEditFind->SuppressChange = false;
            SearchGoods(id, text);
        }
    };
    ThinkEditFind->OnClickOut = [this](QObject *) { ThinkEditFind->ListBox()->hide(); };
    QorFindEditCK->OnClickOut = [this](QObject *) { QorFindEditCK->ListBox()->hide(); };
    QorFindEditCK->SetIsRightButton(true);
    QorFindEditCK->ButtonClick = [this](QObject *) {
        FillWarehouseEdit(QorFindEditCK, true);
        QorFindEditCK->ListBox()->setFocus();
    };
    QorFindEditCK->TextChange = [this](QObject *, const QString &t, qint32) { branchTextChanged(t); };
    QorFindEditCK->SeleItemEvent = [this](QObject *, const QString &t, qint32 id) {
        QString text = t;
        text.remove(u' ');
        SelectBranch(id, text);
    };
    QorFindEditCK->OnKeyDown = [this](QObject *, int &key, Qt::KeyboardModifiers) {
        // Typing has set the Tag to 0 although the grid still shows the old branch. Escape
        // therefore puts name and ID back together, from the copies that belong to the list on
        // screen.
        if (key == Qt::Key_Escape && QorFindEditCK->ListVisible()) {
            QorFindEditCK->ListBox()->hide();
            QorFindEditCK->SuppressChange = true;
            QorFindEditCK->setText(ListBranchName);
            QorFindEditCK->SuppressChange = false;
            QorFindEditCK->SetTag(ListBranchId);
        }
    };
    QorExGrid1->OnSelectCell = [this](TCustomExGrid *, int c, int r, bool &can) { QorExGrid1SelectCell(c, r, can); };
    QorExGrid1->ScrollToBottom = [this](QObject *) { LoadNextPage(); };
    QorExGrid1->setContextMenuPolicy(Qt::CustomContextMenu);
    // exec blocks until the menu closes, so the menu can live on the stack. The row is read again
    // when the action runs, and MoveRow repeats the data line test.
    connect(QorExGrid1, &QWidget::customContextMenuRequested, this, [this](const QPoint &p) {
        QMenu m(this);
        m.addAction(QStringLiteral("移动至…"), this, [this] {
             MoveRow(QorExGrid1->Row());
         })->setEnabled(QorExGrid1->IsDataLine(QorExGrid1->Row()));
        m.exec(QorExGrid1->mapToGlobal(p));
    });
    OnScanCode = [this](QObject *, const QString &code) { ScanCode(code); };
    SetModified(false);
    // HasRight is asked for these same names, such as 移动, 停用 and 删除. A name changed here has to
    // change there too.
    RegisterRight(objectName(), windowTitle(), 6, QStringLiteral("新增,保存,删除,移动,停用,导出,打印"), 4);
    CloseDetail();
}

// The caption is the only store of the toggle and names the next action: the button offers 显示零库存
// (show zero stock) while zero stock is hidden. A reworded caption has to be changed in the
// constructor, here and in ShowStep alike, or the comparison fails.
bool THPKCForm::HideZero() const
{
    return bsSkinSpeedButton6->text() == QStringLiteral("显示零库存");
}

// Same scheme as HideZero: the button offers to show stopped goods while they are hidden.
bool THPKCForm::HideStopped() const
{
    return bsSkinSpeedButton7->text() == QStringLiteral("显示停用");
}

void THPKCForm::SetupLineColumns()
{
    // When the attribute column is switched off it gets width 0 but keeps its place, so the action
    // columns stay at positions 7 to 10 either way.
    const bool qt = Flags().LineAttrColumn != 0;
    QorExGrid1->SetupColumns({"HH", "TM", "MC", "GG", "QT", "DW", "KC", "XG", "YD", "Stop", "SC"},
                             {"行号", "代码", "品名", "规格型号", Flags().LineAttrCaption, "单位", "库存数量", "详情",
                              "移动", "停用", "删除"},
                             {48, 88, 92, 140, qt ? 54 : 0, 36, 60, 42, 42, 42, 42}, {1, 1, 1, 1, qt, 1, 1, 1, 1, 1, 1},
                             {1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1});
    // The ID goes in behind the last visible column. It lies past cSC, outside the range tested
    // for action clicks, and the row actions read it by name.
    QorExGrid1->EnsureColumn(QStringLiteral("ID"), QorExGrid1->ColCount());
    QorExGrid1->HideColumnByName(QStringLiteral("ID"));
}

// Puts the page into its starting state: default branch, zero stock shown, stopped goods hidden,
// editor closed. CanClose is false until the loading is done.
void THPKCForm::ShowStep()
{
    CanClose = false;
    QorFindEditCK->SuppressChange = true;
    QorFindEditCK->setText(DataForm->DefaultWarehouseName);
    QorFindEditCK->SuppressChange = false;
    QorFindEditCK->SetTag(DataForm->DefaultWarehouseId);
    // Only with RightsKind 2 can the user change the branch in this box; otherwise it stays on the
    // default.
    QorFindEditCK->setEnabled(RightsKind == QLatin1String("2"));
    // The list's own copy of the branch. It must be set before Categories->Load, because a listing
    // set off by the tree puts ListBranchId into its query.
    ListBranchName = DataForm->DefaultWarehouseName;
    ListBranchId = DataForm->DefaultWarehouseId;
    bsSkinSpeedButton6->setText(QStringLiteral("隐藏零库存"));
    bsSkinSpeedButton7->setText(QStringLiteral("显示停用"));
    QorExGrid1->InitOptions(true);
    CloseDetail();
    PaperSetting = DataForm->IniFile->ReadString(QStringLiteral("本地数据"), QStringLiteral("货品库存纸张"),
                                                 QStringLiteral("A4竖放"));
    Categories->Load(0);
    if (QTreeWidgetItem *n = QorTreeView1->currentItem()) {
        n->setExpanded(false);
        n->setExpanded(true);
    }
    if (ThinkEditFind->isEnabled())
        ThinkEditFind->setFocus();
    CanClose = true;
}

// Does nothing while the editor is open, so a stray double click does not reload the tree during
// an entry.
void THPKCForm::mouseDoubleClickEvent(QMouseEvent *)
{
    if (!DetailOpen)
        Categories->Load(0);
}

// Mode 0 starts again at page 1, mode 1 takes the following page, and other values ask for the
// remainder with a negative number: with page 2 loaded, PageNo becomes -3. LoadGoodsPage treats a
// negative page as the end of the list.
void THPKCForm::LoadGoodsList(int CategoryId, int Mode)
{
    ListSql = GoodsListSql(CategoryId, ListBranchId, HideZero(), HideStopped());
    if (Mode == 0) {
        PageNo = 1;
        ListComplete = false;
    } else if (Mode == 1) {
        ++PageNo;
    } else {
        PageNo = -(PageNo + 1);
    }
    LoadGoodsPage(ListSql, QStringLiteral("SUM(KC) KC"));
}

// Expects PageNo to be set by the caller. Page 1 replaces the rows in the grid, other pages are
// appended below the last data line. On a query error the rows stay as they were.
void THPKCForm::LoadGoodsPage(const QString &Sql, const QString &Totals)
{
    TWaitForm *wait = SharedDialogs().WaitForm;
    if (wait)
        wait->ShowBusy();
    const std::unique_ptr<TMyXML> doc = QueryPaged(Sql, Totals, PageNo, PageLength);
    // Closed before the error test, so a failed query does not leave the busy window open.
    if (wait)
        wait->close();
    if (doc->Error)
        return;
    const int n = doc->RecordCount();
    // A short answer ends the list: with PageLength 65 that is 64 records or fewer. The totals
    // record counts as well, so 64 goods plus totals make 65 and one more page is asked for, which
    // comes back empty and ends the list.
    ListComplete = n <= PageLength - 1 || PageNo < 0;
    int first = 0, line = QorExGrid1->LineCount;
    // Read before the rows change, so the current row can be restored after a page is appended.
    // Page 1 goes to the first data row instead.
    const int keep = QorExGrid1->Row();
    if (PageNo == 1) {
        QorExGrid1->ClearRows();
        // Record 0 of page 1 holds the totals: 30 goods arrive as 31 records, the sum goes to
        // SetFixedSum and the loop starts at record 1. The minimum of 50 leaves blank rows under a
        // short list, and QorExGrid1SelectCell turns clicks on those away.
        QorExGrid1->SetRowCount(std::max(50, n + 1));
        QorExGrid1->SetLineCount(0);
        line = 0;
        QorExGrid1->SetFixedSum(QStringLiteral("KC"), n > 0 ? doc->GetStr(0, QStringLiteral("KC"), {}) : QString());
        first = 1;
    } else {
        QorExGrid1->SetRowCount(QorExGrid1->RowCount() + n);
    }
    for (int i = first; i < n; ++i) {
        const int r = ++line;
        for (const char *c : {"ID", "TM", "MC", "GG", "DW", "KC"})
            QorExGrid1->SetCell(QLatin1String(c), r, doc->GetStr(i, QLatin1String(c), {}));
        QorExGrid1->SetCell(QStringLiteral("XG"), r, QStringLiteral("详情"));
        // The cell names what a click will do, not the present state: a stopped item (Stop=1)
        // shows 启用 (enable). StopRow reads this text back to decide which way to go.
        QorExGrid1->SetCell(QStringLiteral("Stop"), r,
                            doc->GetInt(i, QStringLiteral("Stop"), 0) == 1 ? QStringLiteral("启用")
                                                                           : QStringLiteral("停用"));
        QorExGrid1->SetCell(QStringLiteral("SC"), r, QStringLiteral("删除"));
        QorExGrid1->SetCell(QStringLiteral("YD"), r, QStringLiteral("移动"));
    }
    // Goods start in row 1, so 70 lines need 71 rows.
    if (QorExGrid1->RowCount() <= line)
        QorExGrid1->SetRowCount(line + 1);
    QorExGrid1->SetLineCount(line);
    // the longest code listed shows whole
    QString widest;
    // Rows of earlier pages are measured again too, so an appended page can't make the column
    // narrower. The comparison is in pixels, as a longer text may still be the narrower one.
    for (int r = 1; r <= line; ++r) {
        const QString code = QorExGrid1->GetCell(QStringLiteral("TM"), r);
        if (QorExGrid1->fontMetrics().horizontalAdvance(code) > QorExGrid1->fontMetrics().horizontalAdvance(widest))
            widest = code;
    }
    QorExGrid1->FitColumnToSample(QStringLiteral("TM"), widest);
    QorExGrid1->SetRow(PageNo == 1 ? 1 : std::max(1, keep));
}

void THPKCForm::LoadNextPage()
{
    // The grid fires again while a page is added.
    if (ListComplete || Paging)
        return;
    // ListSql is used as it stands, so scrolling continues a search result just as it does a
    // category. No totals are requested, because page 1 has already set the sum.
    Paging = true;
    ++PageNo;
    LoadGoodsPage(ListSql, QString());
    Paging = false;
}

void THPKCForm::LoadRest()
{
    if (!ListComplete)
        LoadGoodsList(Categories->Selected(), 2);
}

void THPKCForm::SearchGoods(int GoodsId, const QString &Text)
{
    // With neither ID nor text there is nothing to look for, and the selected category's list
    // returns.
    if (GoodsId <= 0 && Text.isEmpty())
        return LoadGoodsList(Categories->Selected(), 0);
    ListSql = GoodsSearchSql(GoodsId, Text, ListBranchId, HideZero(), HideStopped());
    PageNo = 1;
    ListComplete = false;
    LoadGoodsPage(ListSql, QStringLiteral("SUM(KC) KC"));
}

// Offers up to 20 goods while the user types. The Tag is dropped first, since edited text no
// longer stands for an item picked before; empty text only clears the suggestions.
void THPKCForm::searchTextChanged(const QString &Text)
{
    const QString t = Text.trimmed();
    if (ThinkEditFind->Tag() != 0)
        ThinkEditFind->SetTag(0);
    ThinkEditFind->ClearItems();
    if (t.isEmpty())
        return;
    const QString l = Sql::like(t);
    // In '%%1%' the outer percent signs are LIKE wildcards and %1 is the placeholder: typing ab
    // gives LIKE '%ab%'. The single argument fills all five places. Stopped goods are not
    // suggested, whatever the toggle says.
    const std::unique_ptr<TMyXML> doc =
        QueryToXml(QStringLiteral("SELECT TOP 20 ID,TM,MC,GG,DW FROM ML_ZCA WHERE IsMJ=1 AND Stop=0 AND (TM LIKE "
                                  "'%%1%' OR TMF LIKE '%%1%' OR MC LIKE '%%1%' OR GG LIKE '%%1%' OR PY LIKE '%%1%')")
                       .arg(l));
    if (doc->Error)
        return;
    for (int i = 0; i < doc->RecordCount(); ++i) {
        TGoods g;
        g.ID = doc->GetInt(i, QStringLiteral("ID"), 0);
        g.TM = doc->GetStr(i, QStringLiteral("TM"), {}).left(30);
        g.MC = doc->GetStr(i, QStringLiteral("MC"), {}).left(50);
        g.GG = doc->GetStr(i, QStringLiteral("GG"), {}).left(80);
        g.DW = doc->GetStr(i, QStringLiteral("DW"), {}).left(20);
        ThinkEditFind->AddItemData(GoodsLineText(g), g.ID);
    }
    ThinkEditFind->ShowList(false);
    // The Tag stays 0 until an entry is picked, so that Enter searches for the typed text.
    ThinkEditFind->SetTag(0);
}

void THPKCForm::branchTextChanged(const QString &Text)
{
    const QString t = Text.trimmed();
    if (QorFindEditCK->Tag() != 0)
        QorFindEditCK->SetTag(0);
    QorFindEditCK->ClearItems();
    if (t.isEmpty())
        return;
    // DIFFERENCE rates from 0 to 4 how alike two texts sound, so descending order puts the closest
    // pinyin first. The list on screen keeps its branch until SelectBranch runs.
    const std::unique_ptr<TMyXML> doc = QueryToXml(
        QStringLiteral("SELECT TOP 20 ID,MC FROM ML_CK WHERE Stop=0 AND IsMJ=1 AND (PY LIKE '%%1%' OR MC LIKE '%%1%') "
                       "ORDER BY DIFFERENCE('%2',PY) DESC")
            .arg(Sql::like(t), Sql::esc(t)));
    if (doc->Error)
        return;
    for (int i = 0; i < doc->RecordCount(); ++i)
        QorFindEditCK->AddItemData(doc->GetStr(i, QStringLiteral("MC"), {}), doc->GetInt(i, QStringLiteral("ID"), 0));
    QorFindEditCK->ShowList(false);
    QorFindEditCK->SetTag(0);
}

// Box text, Tag and the list's copies change together, and only then is the list loaded, as its
// query takes ListBranchId.
void THPKCForm::SelectBranch(int Id, const QString &Name)
{
    QorFindEditCK->SuppressChange = true;
    QorFindEditCK->setText(Name);
    QorFindEditCK->SuppressChange = false;
    QorFindEditCK->SetTag(Id);
    QorFindEditCK->ListBox()->hide();
    ListBranchId = Id;
    ListBranchName = Name;
    LoadGoodsList(Categories->Selected(), 0);
}

// Rows without data can't be selected, and ordinary cells are left to the grid. An action cell
// refuses the selection but still makes its row the current one, then runs its action on that row.
void THPKCForm::QorExGrid1SelectCell(int ACol, int ARow, bool &CanSelect)
{
    if (!QorExGrid1->IsDataLine(ARow)) {
        CanSelect = false;
        return;
    }
    // cXG to cSC count columns in the order of their setup, so they are compared with the column's
    // index and not with ACol.
    const int index = QorExGrid1->ColIndexAt(ACol);
    if (index < cXG || index > cSC)
        return;
    CanSelect = false;
    QorExGrid1->SetRow(ARow);
    switch (index) {
    case cXG:
        return OpenDetail(QorExGrid1->GetCellInt(QStringLiteral("ID"), ARow));
    case cYD:
        return MoveRow(ARow);
    case cStop:
        return StopRow(ARow);
    default:
        return DeleteRow(ARow);
    }
}

// Both the grid cell and the context menu end here, so the data line and the right are tested
// here. Closing the picker without a target changes nothing; after a successful update the list is
// loaded afresh, as the item may no longer belong to the category shown.
void THPKCForm::MoveRow(int Row)
{
    TSeleTreeForm *picker = SharedDialogs().SeleTreeForm;
    QTreeWidgetItem *node = QorTreeView1->currentItem();
    if (!QorExGrid1->IsDataLine(Row) || !picker || !node)
        return;
    if (!HasRight(this, QStringLiteral("移动")))
        return ShowCursorTip(NoRightTip(QStringLiteral("移动")), kMsg);
    QTreeWidgetItem *target =
        picker->ChooseTarget(QorTreeView1, AbsoluteIndexOf(node), 0,
                             QStringLiteral("选择【%1】移动至").arg(QorExGrid1->GetCell(QStringLiteral("MC"), Row)));
    if (!target)
        return;
    if (DataForm->ExecSql(
            QStringLiteral("UPDATE %1 SET PID=%2 WHERE ID=%3")
                .arg(kTable, Sql::num(NodeSel(target)), Sql::numText(QorExGrid1->GetCell(QStringLiteral("ID"), Row)))))
        LoadGoodsList(Categories->Selected(), 0);
}

void THPKCForm::StopRow(int Row)
{
    if (!HasRight(this, QStringLiteral("停用")))
        return ShowCursorTip(QStringLiteral("您未获得停用权限"), kMsg);
    const QString id = Sql::numText(QorExGrid1->GetCell(QStringLiteral("ID"), Row));
    const QString mc = QorExGrid1->GetCell(QStringLiteral("MC"), Row),
                  gg = QorExGrid1->GetCell(QStringLiteral("GG"), Row);
    // The cell text is the action on offer, so 启用 means the item is stopped now. Enabling needs a
    // confirmation but no stock test, and afterwards only this cell changes.
    if (QorExGrid1->GetCell(QStringLiteral("Stop"), Row) == QStringLiteral("启用")) {
        if (Dialogs::messageBox(QStringLiteral("货品【%1】【%2】已经停用，确定要重新启用吗?").arg(mc, gg), kMsg,
                                Dialogs::OkCancel | Dialogs::IconQuestion) != Dialogs::IdOk)
            return;
        if (DataForm->ExecSql(QStringLiteral("UPDATE %1 SET Stop=0 WHERE ID=%2").arg(kTable, id)))
            QorExGrid1->SetCell(QStringLiteral("Stop"), Row, QStringLiteral("停用"));
        return;
    }
    // A failed all-branches query refuses the stop, as the category stop does: stock unknown.
    const QString all =
        DataForm->QueryScalar(QStringLiteral("SELECT KC FROM ML_CKKC WHERE CKID=0 AND ML_ID=%1").arg(id)).trimmed();
    // Taken right after the query, because an empty answer alone would read as a stock of 0.
    const bool failed = DataForm->LastQueryFailed;
    // Absolute values keep opposite signs from cancelling out: 3 in this branch and -3 overall
    // give 6, not 0, and the stop is refused.
    const double stock = std::abs(QorExGrid1->GetCellFloat(QStringLiteral("KC"), Row)) + std::abs(all.toDouble());
    if (failed || stock != 0) {
        Dialogs::messageBox(QStringLiteral("货品【%1】【%2】库存不为零,不能停用!").arg(mc, gg), kMsg,
                            Dialogs::Ok | Dialogs::IconError);
        return;
    }
    if (Dialogs::messageBox(QStringLiteral("确定要停用货品【%1】【%2】吗?").arg(mc, gg), kMsg,
                            Dialogs::OkCancel | Dialogs::IconQuestion) != Dialogs::IdOk)
        return;
    if (!DataForm->ExecSql(QStringLiteral("UPDATE %1 SET Stop=1 WHERE ID=%2").arg(kTable, id)))
        return;
    if (HideStopped())
        QorExGrid1->SetCell(QStringLiteral("Stop"), Row, QStringLiteral("启用"));
    else
        LoadGoodsList(Categories->Selected(), 0);
}

void THPKCForm::DeleteRow(int Row)
{
    if (!HasRight(this, QStringLiteral("删除")))
        return ShowCursorTip(QStringLiteral("您未获得删除权限"), kMsg);
    const QString id = Sql::numText(QorExGrid1->GetCell(QStringLiteral("ID"), Row));
    const QString mc = QorExGrid1->GetCell(QStringLiteral("MC"), Row),
                  gg = QorExGrid1->GetCell(QStringLiteral("GG"), Row);
    // Counts the rows that use the item in four tables and adds 1, so an unused item answers
    // exactly 1. Two rows in ZC_SF and one in ML_HG give 4. An empty answer, as after a failed
    // query, is not 1 either and refuses the deletion.
    const QString uses = DataForm->QueryScalar(
        QStringLiteral("DECLARE @A INT;SELECT @A=COUNT(*) FROM ZC_SF WHERE ML_ID=%1;SELECT @A=@A+COUNT(*) FROM ZC_DH "
                       "WHERE ML_ID=%1;SELECT @A=@A+COUNT(*) FROM ML_HG WHERE ML_ID=%1;SELECT @A=@A+COUNT(*) FROM "
                       "ZC_SHMX WHERE ML_ID=%1;SELECT @A+1 AS XX")
            .arg(id));
    if (uses.trimmed() != QLatin1String("1"))
        return ShowCursorTip(QStringLiteral("由于货品【%1】【%2】已有单据使用,不能删除!").arg(mc, gg), kMsg);
    if (Dialogs::messageBox(QStringLiteral("确定要删除货品【%1】【%2】吗?").arg(mc, gg), kMsg,
                            Dialogs::OkCancel | Dialogs::IconQuestion) != Dialogs::IdOk)
        return;
    if (!DataForm->ExecSql(QStringLiteral("DELETE %1 WHERE ID=%2").arg(kTable, id))) {
        Dialogs::messageBox(QStringLiteral("网络故障,未能删除成功!"), kMsg, Dialogs::Ok | Dialogs::IconError);
        return;
    }
    // The row is taken out without loading the list again. The line count has to shrink with it,
    // because LoadGoodsPage appends the next page behind that count.
    QorExGrid1->RemoveRow(Row);
    QorExGrid1->SetLineCount(QorExGrid1->LineCount - 1);
}
