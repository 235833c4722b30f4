/*
 * Lists opening balances on three pages: goods stock, partners' receivables and payables, and cash
 * or bank accounts. Category listings and the goods search store their query text and reset the
 * page number to 1, then FillGoodsPage or FillPartnerPage puts that page into the grid. Scrolling
 * to the bottom moves the page number on, and print and export first fetch the remaining rows
 * through CompleteGoods or CompletePartners. The partner search and the account listing come back
 * whole, without pages. ShowStep has to run first, since it sets the BranchId that the goods
 * queries are built from.
 */
#include "qcbbunit.h"

#include "alphapanel.h"
#include "dataunit.h"
#include "httpcomm.h"
#include "jhexcelunit.h"
#include "listprint.h"
#include "msgeditunit.h"
#include "myxml.h"
#include "pubfunutil.h"
#include "pubvaredits.h"
#include "pubvarunit.h"
#include "qorctrls.h"
#include "qorexgrid.h"
#include "qorfindedit.h"
#include "qorlistbox.h"
#include "reportkeyedit.h"
#include "reportkeys.h"
#include "rights.h"
#include "shareddialogs.h"
#include "sqlquote.h"
#include "tradeedits.h"
#include "tradegrid.h"
#include "waitunit.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QScopeGuard>
#include <QSplitter>
#include <QTabWidget>
#include <QTimer>
#include <QTreeWidget>
#include <QVBoxLayout>

namespace {
const QString kQcTitle = QStringLiteral("期初报表");
const QString kQcPaperKey = QStringLiteral("货品期初报表纸张");
const QString kQcTitles[] = {QStringLiteral("货品期初报表"), QStringLiteral("应收应付期初报表"),
                             QStringLiteral("现金银行期初报表")};
// Asked for with page 1 only; the answer then carries these sums as its record 0, ahead of the
// goods rows.
const QString kGoodsTotals = QStringLiteral("SUM(SL) SL,SUM(JE) JE");
// The SIGN factors split one amount by direction. For FX=1, FX*SIGN(FX+1) is 1 and FX*SIGN(FX-1)
// is 0, so the amount counts as receivable; for FX=-1 the first gives 0 and the second
// (-1)*(-1)=1, so it counts as payable, with a positive sign.
const QString kPartnerTotals = QStringLiteral("SUM(YSYFJE*FX*SIGN(FX+1)) YSJE,SUM(YSYFJE*FX*SIGN(FX-1)) YFJE");
// The conditions on DJID and CKID stand in the ON clause, so goods without an opening entry in
// that branch are still listed, with empty amounts; in the WHERE they would drop out. The text
// ends in WHERE because the caller appends its own condition.
const QString kStockColumns =
    QStringLiteral("SELECT A.ID ML_ID,TM ZC_ID,MC ZC_MC,A.GG,A.DW,SL,YDJ,ZKB,DJ,JE FROM ML_ZCA A "
                   "LEFT JOIN ZC_SF B ON A.ID=B.ML_ID AND DJID='%1' AND B.CKID=%2 WHERE ");
// Adds up the openings of all branches per goods item before joining, so each item stays one row.
// The price columns YDJ, ZKB and DJ are absent here, as they belong to a single branch's entry.
const QString kAllStockColumns =
    QStringLiteral("SELECT A.ID ML_ID,TM ZC_ID,MC ZC_MC,A.GG,A.DW,SL,JE FROM ML_ZCA A LEFT "
                   "JOIN (SELECT ML_ID,SUM(SL) SL,SUM(JE) JE FROM ZC_SF WHERE "
                   "LEFT(DJID,6)='%1' GROUP BY ML_ID)B ON A.ID=B.ML_ID WHERE ");

// The busy animation while a scope runs.
auto qcBusy()
{
    TWaitForm *wait = SharedDialogs().WaitForm;
    if (wait)
        wait->ShowBusy();
    // The caller must hold the returned guard in a named local. If the result were dropped, the
    // guard would run at once and close the animation before the work began.
    return qScopeGuard([wait] {
        if (wait)
            wait->close();
    });
}

TQorExGrid *pageGrid(QWidget *Page, const QString &Name)
{
    auto *g = new TQorExGrid(Page);
    g->setObjectName(Name);
    g->SetDrawFooter(true);
    g->SetGridReadOnly(true);
    return g;
}
} // namespace

// Builds the pages and connects the handlers but loads no data: the goods come with ShowStep, the
// other two pages with their first TileClicked.
TQCBBForm::TQCBBForm(QWidget *Owner) : ReportFormBase(Owner)
{
    setObjectName(QStringLiteral("QCBBForm"));
    setWindowTitle(kQcTitle);
    TitleLabel->setText(kQcTitle);
    // no period: the first page holds the goods
    for (int i = 0; i < CriteriaBar->count(); ++i)
        if (QWidget *w = CriteriaBar->itemAt(i)->widget(); w && w != TitleLabel)
            w->hide();
    // The tags 0, 1 and 2 follow the order of the tab pages, because TileClicked uses the tag
    // directly as the page index.
    int tag = 0;
    for (const char *c : {"货品", "应收应付", "现金银行"}) {
        TAlphaPanel *t = AddTile(QString::fromUtf8(c), tag++);
        connect(t, &TAlphaPanel::clicked, this, [this, t] { TileClicked(t->property("Tag").toInt()); });
    }
    // The tiles choose the page: with the title they stay above the pages, not on the first one.
    auto *top = new QWidget(this);
    top->setObjectName(QStringLiteral("PanelTop"));
    auto *topBar = new QHBoxLayout(top);
    topBar->setContentsMargins(2, 2, 2, 0);
    CriteriaBar->removeWidget(TitleLabel);
    topBar->addWidget(TitleLabel);
    for (TAlphaPanel *t : std::as_const(Tiles)) {
        TileBar->removeWidget(t);
        topBar->addWidget(t);
    }
    topBar->addStretch(1);
    // Holds only as long as the base form's own layout is a QVBoxLayout; the cast does not check
    // it.
    static_cast<QVBoxLayout *>(layout())->insertWidget(0, top);
    // A page's grid shares out its width when the page shows or changes size (a grid fitted while
    // its page was hidden has nothing to share).
    SavedOnResize = [this](QObject *) { FitShownGrid(); };
    // The zero timer puts the fitting off until control is back in the event loop, when the tab
    // switch has finished and the new page's grid is visible with its real width.
    connect(RzPageControl1, &QTabWidget::currentChanged, this,
            [this] { QTimer::singleShot(0, this, &TQCBBForm::FitShownGrid); });
    // Takes the member pointers by reference and fills them. The members' names do not tell their
    // role: the CG buttons export, the Save buttons preview and the QX buttons print.
    auto buttons = [this](QHBoxLayout *Bar, QPushButton *&Export, QPushButton *&Preview, QPushButton *&Print) {
        Export = AddButton(QStringLiteral("导出"), Bar);
        Preview = AddButton(QStringLiteral("预览"), Bar);
        Print = AddButton(QStringLiteral("打印"), Bar);
    };

    // goods
    auto *goodsBar = new QHBoxLayout;
    goodsBar->addWidget(new QLabel(QStringLiteral("分店"), FirstPage));
    QorFindEditCK = ReportKeyEdit::NewEdit(FirstPage, QStringLiteral("QorFindEditCK"), QString());
    goodsBar->addWidget(QorFindEditCK);
    ThinkEditFind = ReportKeyEdit::NewEdit(FirstPage, QStringLiteral("ThinkEditFind"),
                                           QStringLiteral("输入货品名称、代码、规格型号等关键字"));
    goodsBar->addWidget(ThinkEditFind, 1);
    FirstLayout->addLayout(goodsBar);
    buttons(goodsBar, bsSkinSpeedButtonCG, bsSkinSpeedButtonSave, bsSkinSpeedButtonQX);
    auto *goodsSplit = new QSplitter(FirstPage);
    // A splitter orders its panes as its children are created, so the tree must be made before the
    // grid. Index 1 in setStretchFactor and the second size below both mean the grid.
    QorTreeView1 = new QTreeWidget(goodsSplit);
    QorTreeView1->setObjectName(QStringLiteral("QorTreeView1"));
    QorTreeView1->setHeaderHidden(true);
    QorExGrid1 = pageGrid(goodsSplit, QStringLiteral("QorExGrid1"));
    goodsSplit->setStretchFactor(1, 1);
    // the category tree as wide as its names need: the grid keeps the room for its columns
    goodsSplit->setSizes({170, 710});
    FirstLayout->addWidget(goodsSplit, 1);
    SetupGoodsColumns();

    // partners
    PartnerPage = AddPage(QStringLiteral("应收应付"));
    auto *partnerBar = new QHBoxLayout;
    ThinkEditFind2 = ReportKeyEdit::NewEdit(PartnerPage, QStringLiteral("ThinkEditFind2"),
                                            QStringLiteral("输入往来单位名称、联系人、电话号码等关键字"));
    partnerBar->addWidget(ThinkEditFind2, 1);
    static_cast<QVBoxLayout *>(PartnerPage->layout())->addLayout(partnerBar);
    buttons(partnerBar, bsSkinSpeedButtonCG2, bsSkinSpeedButtonSave2, bsSkinSpeedButtonQX2);
    auto *partnerSplit = new QSplitter(PartnerPage);
    QorTreeView2 = new QTreeWidget(partnerSplit);
    QorTreeView2->setObjectName(QStringLiteral("QorTreeView2"));
    QorTreeView2->setHeaderHidden(true);
    QorExGrid2 = pageGrid(partnerSplit, QStringLiteral("QorExGrid2"));
    QorExGrid2->SetupColumns({"GridCol0", "DWMC", "XM", "Phone", "YSJE", "YFJE"},
                             {"行号", "单位名称", "联系人", "手机号码", "应收金额", "应付金额"},
                             {48, 158, 126, 163, 96, 89}, {1, 1, 1, 1, 1, 1}, {});
    partnerSplit->setStretchFactor(1, 1);
    partnerSplit->setSizes({170, 710});
    PartnerPage->layout()->addWidget(partnerSplit);

    // accounts
    AccountPage = AddPage(QStringLiteral("现金银行"));
    auto *accountBar = new QHBoxLayout;
    ThinkEditFind3 = ReportKeyEdit::NewEdit(AccountPage, QStringLiteral("ThinkEditFind3"),
                                            QStringLiteral("输入帐户名称、帐号、户名关键字"));
    accountBar->addWidget(ThinkEditFind3, 1);
    static_cast<QVBoxLayout *>(AccountPage->layout())->addLayout(accountBar);
    buttons(accountBar, bsSkinSpeedButtonCG3, bsSkinSpeedButtonSave3, bsSkinSpeedButtonQX3);
    QorExGrid3 = pageGrid(AccountPage, QStringLiteral("QorExGrid3"));
    QorExGrid3->SetupColumns({"HH", "MC", "YXZH", "XM", "KHH", "JE"},
                             {"行号", "帐户名称", "帐号", "户名", "开户行", "期初金额"}, {48, 48, 48, 48, 48, 48},
                             {1, 1, 1, 1, 1, 1}, {});
    AccountPage->layout()->addWidget(QorExGrid3);
    // partnerLine and fillAccounts write the ID by column name, so the column has to exist
    // although the user does not see it. The goods grid gets its ML_ID column in
    // SetupGoodsColumns.
    for (TQorExGrid *g : {QorExGrid2, QorExGrid3}) {
        g->EnsureColumn(QStringLiteral("ID"), g->ColCount());
        g->HideColumnByName(QStringLiteral("ID"));
        g->SaveColumnRatios();
    }
    for (const char *c : {"YSJE", "YFJE"})
        QorExGrid2->ColByName(QLatin1String(c))->SetDataTypePro(dpCurrency);
    QorExGrid3->ColByName(QStringLiteral("JE"))->SetDataTypePro(dpCurrency);

    // Fires when the user picks another category. loadTree blocks the tree's signals while it
    // rebuilds, so a reload of the tree does not come through here.
    connect(QorTreeView1, &QTreeWidget::currentItemChanged, this,
            [this] { LoadOpeningStock(SelectedCategory(QorTreeView1)); });
    connect(QorTreeView2, &QTreeWidget::currentItemChanged, this,
            [this] { LoadOpeningPartners(SelectedCategory(QorTreeView2)); });
    // PageLoading turns away a second call while a page is still being fetched, and the scope
    // guard clears it on each way out. GoodsLastPage stops the requests once the listing is
    // complete.
    QorExGrid1->ScrollToBottom = [this](QObject *) {
        if (GoodsLastPage || QorExGrid1->PageLoading)
            return;
        QorExGrid1->PageLoading = true;
        auto clear = qScopeGuard([this] { QorExGrid1->PageLoading = false; });
        // From page 2 this asks for page 3; a plain failure goes back to 2, so the next scroll
        // asks for 3 again. When a newer listing has overtaken this one, GoodsPageNo is already
        // that listing's 1, and counting down would leave it at 0.
        ++GoodsPageNo;
        // a page that failed is asked for again (a newer listing has set its own)
        if (!FillGoodsPage(GoodsQuery, QString()) && !Overtaken())
            --GoodsPageNo;
    };
    // Works like the goods handler. After FindOpeningPartners it does nothing, because the search
    // sets PartnerLastPage and PartnerQuery still holds the earlier category listing.
    QorExGrid2->ScrollToBottom = [this](QObject *) {
        if (PartnerLastPage || QorExGrid2->PageLoading)
            return;
        QorExGrid2->PageLoading = true;
        auto clear = qScopeGuard([this] { QorExGrid2->PageLoading = false; });
        ++PartnerPageNo;
        if (!FillPartnerPage(PartnerQuery, QString()) && !Overtaken())
            --PartnerPageNo;
    };
    // The grids are padded to at least 50 rows, so many rows may be blank; only rows that hold
    // data can be selected.
    for (TQorExGrid *g : {QorExGrid1, QorExGrid2, QorExGrid3})
        g->OnSelectCell = [g](TCustomExGrid *, int, int ARow, bool &Can) { Can = g->IsDataLine(ARow); };

    // the search edits
    ReportKeyEdit::Wire(
        ThinkEditFind, [] { return int(ReportKeys::Goods); },
        [this] { FindOpeningStock(ThinkEditFind->Tag(), ThinkEditFind->text()); });
    // Has to come after Wire, so that whatever it may have put into these two hooks is dropped.
    // The same order holds for the other two search edits, and for the TextChange given to
    // ThinkEditFind3.
    ThinkEditFind->ButtonClick = nullptr;
    ThinkEditFind->SelectOK = nullptr;
    ReportKeyEdit::Wire(
        ThinkEditFind2, [] { return int(ReportKeys::Customers); },
        [this] { FindOpeningPartners(ThinkEditFind2->Tag(), ThinkEditFind2->text()); });
    ThinkEditFind2->ButtonClick = nullptr;
    ThinkEditFind2->SelectOK = nullptr;
    ReportKeyEdit::Wire(
        ThinkEditFind3, [] { return int(ReportKeys::Branches); },
        [this] { FindOpeningAccounts(ThinkEditFind3->Tag(), ThinkEditFind3->text()); });
    ThinkEditFind3->ButtonClick = nullptr;
    ThinkEditFind3->SelectOK = nullptr;
    ThinkEditFind3->TextChange = [this](QObject *, const QString &Text, qint32) {
        const QString t = Text.trimmed();
        // Typing makes an earlier pick invalid. With the old id left in the tag, the next search
        // would find that account and ignore the typed text, since AccountSql prefers the id.
        if (ThinkEditFind3->Tag() != 0)
            ThinkEditFind3->SetTag(0);
        ThinkEditFind3->ClearItems();
        if (t.isEmpty())
            return;
        // k is escaped for use inside LIKE patterns, while DIFFERENCE gets the text with plain
        // quoting. Both go in through one two-argument arg call, so a "%2" typed by the user is
        // not taken for a placeholder. For the input ab the pattern becomes '%ab%'.
        const QString k = Sql::like(t);
        const std::unique_ptr<TMyXML> doc = QueryToXml(
            QStringLiteral("SELECT TOP 20 ID,MC FROM ML_JSZH WHERE PY LIKE '%%1%' OR MC LIKE '%%1%' OR XM LIKE "
                           "'%%1%' OR YXZH LIKE '%%1%' OR KHH LIKE '%%1%' ORDER BY DIFFERENCE('%2',PY) DESC")
                .arg(k, Sql::esc(t)));
        if (doc->Error)
            return QueryFailedTipAt(ThinkEditFind3);
        TradeEdits::FillEditList(ThinkEditFind3, *doc, QStringLiteral("MC"));
    };
    QorFindEditCK->TextChange = [this](QObject *, const QString &Text, qint32) {
        ReportKeyEdit::Lookup(QorFindEditCK, ReportKeys::Branches, Text);
    };
    QorFindEditCK->ButtonClick = [this](QObject *) { PubVar::FillWarehouseEdit(QorFindEditCK, true); };
    QorFindEditCK->SeleItemEvent = [this](QObject *, const QString &Text, qint32 Id) {
        QString t = Text;
        t.remove(QLatin1Char(' '));
        TradeEdits::TakeItem(QorFindEditCK, t, Id);
        QorFindEditCK->ClearItems();
        // BranchId has to change before LoadOpeningStock, which builds its query from it. Together
        // with BranchName it also records the last confirmed choice, which Escape brings back.
        BranchId = Id;
        BranchName = t;
        LoadOpeningStock(SelectedCategory(QorTreeView1));
    };
    QorFindEditCK->OnKeyDown = [this](QObject *, int &Key, Qt::KeyboardModifiers) {
        // Escape on an open list undoes the typing: name and tag return to the last chosen branch.
        // SuppressChange is raised around setText so that restoring the name is not handled as new
        // input and looked up.
        if (Key == Qt::Key_Escape && QorFindEditCK->ListVisible()) {
            QorFindEditCK->ClearItems();
            QorFindEditCK->SuppressChange = true;
            QorFindEditCK->setText(BranchName);
            QorFindEditCK->SuppressChange = false;
            QorFindEditCK->SetTag(BranchId);
        }
    };
    QorFindEditCK->OnClickOut = [this](QObject *) { QorFindEditCK->ClearItems(); };

    // The kinds count from 1 (goods 1, partners 2, accounts 3), one more than the page index;
    // print and exportPage take 1 off to pick the title.
    const std::pair<QPushButton *, int> exports[] = {
        {bsSkinSpeedButtonCG, 1}, {bsSkinSpeedButtonCG2, 2}, {bsSkinSpeedButtonCG3, 3}};
    // The init captures b = b and kind = kind are needed because C++17 does not let a lambda
    // capture a structured binding directly.
    for (const auto &[b, kind] : exports)
        connect(b, &QPushButton::clicked, this, [this, b = b, kind = kind] { exportPage(kind, b); });
    const std::pair<QPushButton *, int> previews[] = {
        {bsSkinSpeedButtonSave, 1}, {bsSkinSpeedButtonSave2, 2}, {bsSkinSpeedButtonSave3, 3}};
    for (const auto &[b, kind] : previews)
        connect(b, &QPushButton::clicked, this, [this, b = b, kind = kind] { print(kind, b, true); });
    const std::pair<QPushButton *, int> prints[] = {
        {bsSkinSpeedButtonQX, 1}, {bsSkinSpeedButtonQX2, 2}, {bsSkinSpeedButtonQX3, 3}};
    for (const auto &[b, kind] : prints)
        connect(b, &QPushButton::clicked, this, [this, b = b, kind = kind] { print(kind, b, false); });
    // print and export are sub-rights of their own, so users given single rights can use them
    RegisterRight(objectName(), kQcTitle, 41, QStringLiteral("保存,查看,打印,导出"), 4);
}

// The lists run in parallel, 13 entries each, so a column must be added or removed at the same
// position in all of them. With PurchaseLineDiscountOn the discount columns ZKB and DJ are shown
// and SMEMO is hidden; without it, the other way round. CKJ stays hidden in both cases.
void TQCBBForm::SetupGoodsColumns()
{
    static const QStringList names{"HH",  "ZC_ID", "ZC_MC", "GG", "QT",    "DW", "SL",
                                   "YDJ", "ZKB",   "DJ",    "JE", "SMEMO", "CKJ"};
    static const QStringList captions{"行号", "代码",      "品名",     "规格型号", "颜色尺码", "单位",  "数量",
                                      "单价", "折扣率(%)", "折后单价", "金额",     "备注",     "参考价"};
    static const std::vector<int> widths{48, 98, 89, 140, 67, 38, 70, 69, 69, 67, 79, 50, 0};
    static const std::vector<int> off{1, 1, 1, 1, 1, 1, 1, 1, 0, 0, 1, 1, 0};
    static const std::vector<int> on{1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 0, 0};
    static const std::vector<int> locks{0, 0, 0, 0, 1, 0, 0, 0, 0, 0, 0, 0, 0};
    QorExGrid1->SetupColumns(names, captions, widths, PubVar::Flags().PurchaseLineDiscountOn ? on : off, locks);
    // FillGoodsPage writes each field of the answer to the column of the same name, and ML_ID is
    // one of those fields, so it gets a column that is then hidden.
    QorExGrid1->EnsureColumn(QStringLiteral("ML_ID"), QorExGrid1->ColCount());
    QorExGrid1->HideColumnByName(QStringLiteral("ML_ID"));
    QorExGrid1->SetDrawFooter(true);
    QorExGrid1->SetGridReadOnly(true);
}

void TQCBBForm::ShowStep()
{
    if (!CheckViewRight())
        return;
    // Stays false until the first load below has ended. The return above comes before this line,
    // so a refused view right leaves CanClose as it was.
    CanClose = false;
    Tiles.first()->SelectInGroup();
    RzPageControl1->setCurrentIndex(0);
    for (TQorExGrid *g : {QorExGrid1, QorExGrid2, QorExGrid3}) {
        g->InitOptions(false);
        g->FitColumns();
        g->FitHeaderToFont();
    }
    for (const char *c : {"SL", "JE"})
        if (TGridCol *col = QorExGrid1->ColByName(QLatin1String(c)))
            col->SetDataTypePro(dpCurrency);
    for (const char *c : {"YDJ", "ZKB", "DJ"})
        if (TGridCol *col = QorExGrid1->ColByName(QLatin1String(c)))
            col->SetDataTypePro(dpPrice);
    for (TQorExGrid *g : {QorExGrid1, QorExGrid2, QorExGrid3})
        TradeGrid::ShowMoneyFixed(*g);
    // Set before LoadGoodsCategories, which lists the stock of this branch. Without a DataForm the
    // id is 0, and StockSql then sums over all branches.
    BranchId = DataForm ? DataForm->DefaultWarehouseId : 0;
    BranchName = DataForm ? DataForm->DefaultWarehouseName : QString();
    QorFindEditCK->SuppressChange = true;
    QorFindEditCK->setText(BranchName);
    QorFindEditCK->SuppressChange = false;
    QorFindEditCK->SetTag(BranchId);
    // Only a RightsKind of "2" may choose another branch; other users stay on the default
    // warehouse set above.
    QorFindEditCK->setEnabled(RightsKind == QLatin1String("2"));
    AccountsSeeded = false;
    LoadGoodsCategories();
    LoadPaper(kQcPaperKey);
    CanClose = true;
}

// Runs after a resize and after a change of page. Hidden grids are left alone and get their turn
// when their page is shown; a current index of -1, for no page, is ignored too.
void TQCBBForm::FitShownGrid()
{
    TQorExGrid *const grids[] = {QorExGrid1, QorExGrid2, QorExGrid3};
    const int page = RzPageControl1->currentIndex();
    if (page >= 0 && page < 3 && grids[page]->isVisible()) {
        // shared out, but no column narrower than its caption
        grids[page]->FitColumns();
        grids[page]->FitHeaderToFont();
    }
}

// Reloads only the page in view. On the two tree pages a successful reload puts the selection back
// on the root, so the listing returns to all categories.
void TQCBBForm::Refresh()
{
    switch (RzPageControl1->currentIndex()) {
    case 1:
        LoadPartnerCategories();
        break;
    case 2:
        LoadOpeningAccounts();
        break;
    default:
        LoadGoodsCategories();
    }
}

void TQCBBForm::TileClicked(int Tag)
{
    const int page = std::clamp(Tag, 0, 2);
    Tiles.at(page)->SelectInGroup();
    RzPageControl1->setCurrentIndex(page);
    // the partner tree and the accounts load on their first showing
    if (page == 1 && !PartnersLoaded) {
        // Set before the load, so a further click on the tile while it runs does not start a
        // second one. Later clicks only switch the page; loading again is left to Refresh.
        PartnersLoaded = true;
        LoadPartnerCategories();
    } else if (page == 2 && !AccountsLoaded) {
        AccountsLoaded = true;
        LoadOpeningAccounts();
    }
}

// Builds a 15-character number: "QC", the kind in 4 digits, the id in 9. Kind 1 with id 37 gives
// "QC0001000000037". The queries depend on this layout: LEFT(DJID,6) picks the kind and
// RIGHT(DJID,9) the id. The modulo keeps the id within its 9 digits.
QString TQCBBForm::OpeningNumber(int Kind, int Id)
{
    return QStringLiteral("QC%1%2").arg(Kind, 4, 10, QLatin1Char('0')).arg(Id % 1000000000, 9, 10, QLatin1Char('0'));
}

QString TQCBBForm::StockSql(int Branch, int Category)
{
    // JGBM works as a path code: an entry below a category starts with the category's own code, so
    // the prefix match takes in all levels beneath it. A category coded 0102 would cover 010203.
    // IsMJ=1 keeps the goods themselves, while the tree is loaded with IsMJ=0. Category 0, the
    // root, sets no limit.
    const QString where =
        Category != 0
            ? QStringLiteral("JGBM LIKE (SELECT JGBM FROM ML_ZCA WHERE ID=%1)+'%' AND IsMJ=1").arg(Sql::num(Category))
            : QStringLiteral("IsMJ=1");
    // One branch is read through its exact opening number; for branch 0 the prefix "QC0001", the
    // part that opening numbers of kind 1 share, takes in all of them.
    if (Branch != 0)
        return kStockColumns.arg(OpeningNumber(1, Branch), Sql::num(Branch)) + where;
    return kAllStockColumns.arg(QStringLiteral("QC0001")) + where;
}

QString TQCBBForm::StockFindSql(int Branch, int GoodsId, const QString &Keyword)
{
    // all branches: the summed listing, as the category listing shows them
    const QString head = Branch != 0 ? kStockColumns.arg(OpeningNumber(1, Branch), Sql::num(Branch))
                                     : kAllStockColumns.arg(QStringLiteral("QC0001"));
    // A picked item wins over the keyword, which is then not looked at.
    if (GoodsId > 0)
        return head + QStringLiteral("A.ID=%1 AND IsMJ=1").arg(Sql::num(GoodsId));
    // CHARINDEX looks for plain text, so % and _ in the keyword have no special meaning and
    // quoting is enough. ISNULL is needed because a single NULL field would make the whole joined
    // string NULL and hide the item. The commas keep a match from running across two neighbouring
    // fields.
    return head +
           QStringLiteral("IsMJ=1 AND CHARINDEX('%1',ISNULL(A.TM,'')+','+ISNULL(A.MC,'')+','+ISNULL(A.GG,'')+','+"
                          "ISNULL(A.PY,''))>0")
               .arg(Sql::esc(Keyword.trimmed()));
}

QString TQCBBForm::PartnerSql(int Category)
{
    // The left join keeps partners that have no opening document in the list.
    const QString head =
        QStringLiteral("SELECT A.ID,A.DWMC,A.XM,A.Phone,YSYFJE-JEF YSYFJE,FX FROM RY_GYS A LEFT JOIN DANJU "
                       "B ON A.ID=B.RYAID AND LEFT(DJID,6)='QC0002' WHERE ");
    if (Category != 0)
        return head +
               QStringLiteral("JGBM LIKE (SELECT JGBM FROM RY_GYS WHERE ID=%1)+'%' AND IsMJ=1").arg(Sql::num(Category));
    return head + QStringLiteral("IsMJ=1");
}

QString TQCBBForm::PartnerFindSql(int PartnerId, const QString &Keyword)
{
    if (PartnerId >= 1)
        return QStringLiteral(
                   "SELECT A.ID,A.DWMC,A.XM,A.Phone,YSYFJE,FX FROM RY_GYS A LEFT JOIN DANJU B ON A.ID=B.RYAID "
                   "AND LEFT(DJID,6)='QC0002' WHERE A.ID=%1")
            .arg(Sql::num(PartnerId));
    // STR pads the id with leading blanks, which does not disturb a substring search: the keyword
    // 12 finds id 12, but also 112.
    return QStringLiteral(
               "SELECT A.ID,A.DWMC,A.XM,A.Phone,YSYFJE,FX FROM RY_GYS A LEFT JOIN DANJU B ON A.ID=B.RYAID AND "
               "LEFT(DJID,6)='QC0002' WHERE IsMJ=1 AND CHARINDEX('%1',STR(A.ID)+','+ISNULL(A.DWMC,'')+','+"
               "ISNULL(A.XM,'')+','+ISNULL(A.PY,'')+','+ISNULL(A.Phone,''))>0")
        .arg(Sql::esc(Keyword.trimmed()));
}

QString TQCBBForm::AccountSql(int AccountId, const QString &Keyword)
{
    // Joins on the id part of the opening number: the last nine digits 000000012 stand for account
    // 12. JE*FX gives the opening amount its sign.
    const QString head = QStringLiteral("SELECT A.ID,MC,YXZH,XM,KHH,JE*FX JE FROM ML_JSZH A LEFT JOIN XJYHMX B ON "
                                        "A.ID=RIGHT(DJID,9) AND LEFT(DJID,6)='QC0003'");
    // The id goes first, then the keyword; with neither, all accounts are listed.
    if (AccountId >= 1)
        return head + QStringLiteral(" WHERE A.ID=%1 ORDER BY A.ID").arg(Sql::num(AccountId));
    if (!Keyword.trimmed().isEmpty())
        return head + QStringLiteral(" WHERE CHARINDEX('%1',ISNULL(A.MC,'')+','+ISNULL(A.YXZH,'')+','+ISNULL(A.XM,'')+"
                                     "','+ISNULL(A.KHH,'')+','+ISNULL(A.PY,''))>0 ORDER BY A.ID")
                          .arg(Sql::esc(Keyword.trimmed()));
    return head + QStringLiteral(" ORDER BY A.ID");
}

int TQCBBForm::SelectedCategory(QTreeWidget *Tree) const
{
    const QTreeWidgetItem *i = Tree->currentItem();
    // Without a current item the result is 0, the same as for the root, so the loaders list all
    // categories.
    return i ? i->data(0, Qt::UserRole).toInt() : 0;
}

void TQCBBForm::loadTree(QTreeWidget *Tree, const QString &Sql, const QString &Root, const QString &Field)
{
    TMyXML doc;
    // A failed query leaves the old tree and its selection in place, and the caller then lists the
    // category that is still selected.
    if (!QueryToDocument(doc, 1, Sql, false))
        return;
    // Clearing the tree and setting the current item would otherwise each start a listing through
    // currentItemChanged. The callers load once themselves after this returns.
    const QSignalBlocker block(Tree);
    Tree->clear();
    auto *root = new QTreeWidgetItem(Tree, QStringList{Root});
    root->setData(0, Qt::UserRole, 0);
    QHash<int, QTreeWidgetItem *> byId{{0, root}};
    for (int i = 0; i < doc.RecordCount(); ++i) {
        // A parent must come before its children, which the queries arrange with ORDER BY JGBM. A
        // row whose parent is not in the map, for instance because the parent is stopped, is left
        // out, and with it everything below it.
        QTreeWidgetItem *parent = byId.value(doc.GetInt(i, QStringLiteral("PID"), 0));
        if (!parent)
            continue;
        auto *node = new QTreeWidgetItem(QStringList{doc.GetStr(i, Field, QString())});
        const int id = doc.GetInt(i, QStringLiteral("ID"), 0);
        node->setData(0, Qt::UserRole, id);
        // Each node goes in front of its siblings, so they appear in the reverse of the query's
        // order: rows A, B, C show as C, B, A.
        parent->insertChild(0, node);
        byId.insert(id, node);
    }
    root->setExpanded(true);
    Tree->setCurrentItem(root);
}

void TQCBBForm::LoadGoodsCategories()
{
    loadTree(QorTreeView1,
             QStringLiteral("SELECT ID,PID,MC FROM %1 WHERE Stop=0 AND IsMJ=0 ORDER BY JGBM").arg("ML_ZCA"),
             QStringLiteral("全部类别"), QStringLiteral("MC"));
    // Needed because loadTree blocks the signal that would otherwise start the listing.
    LoadOpeningStock(SelectedCategory(QorTreeView1));
}

void TQCBBForm::LoadOpeningStock(int Category)
{
    // The text is stored because later pages are asked for with it, so they continue the same
    // listing under the same conditions.
    GoodsQuery = StockSql(BranchId, Category);
    GoodsPageNo = 1;
    GoodsLastPage = false;
    FillGoodsPage(GoodsQuery, kGoodsTotals);
}

void TQCBBForm::FindOpeningStock(int GoodsId, const QString &Keyword)
{
    // An empty search goes back to the listing of the selected category.
    if (GoodsId <= 0 && Keyword.trimmed().isEmpty())
        return LoadOpeningStock(SelectedCategory(QorTreeView1));
    GoodsQuery = StockFindSql(BranchId, GoodsId, Keyword);
    GoodsPageNo = 1;
    GoodsLastPage = false;
    FillGoodsPage(GoodsQuery, kGoodsTotals);
}

bool TQCBBForm::FillGoodsPage(const QString &Sql, const QString &SumFields)
{
    auto done = qcBusy();
    const int page = GoodsPageNo;
    // Returns before the grid is touched when there is no document or it has an error, so the rows
    // already shown stay. The false result tells the callers to put their page number back.
    const std::unique_ptr<TMyXML> doc =
        AskFor(QorExGrid1, [&] { return QueryPaged(Sql, SumFields, page, PageLength); });
    if (!doc || doc->Error)
        return false;
    TQorExGrid *g = QorExGrid1;
    const int n = doc->RecordCount();
    // A short answer marks the end: if PageLength were 100, 99 records would end the listing and
    // 100 would leave it open. A negative page number comes from CompleteGoods and stands for all
    // the remaining rows, so nothing can follow it.
    GoodsLastPage = n <= PageLength - 1 || GoodsPageNo < 0;
    const bool first = GoodsPageNo == 1;
    int line = first ? 0 : g->LineCount;
    const int keep = g->Row();
    if (first) {
        g->ClearRows();
        // Row 0 holds the captions and record 0 the totals, so n records need n rows: 81 records
        // are 80 goods in rows 1 to 80. Shorter lists are padded to 50 rows.
        g->SetRowCount(std::max(50, n));
        g->SetLineCount(0);
    } else {
        g->SetRowCount(g->RowCount() + n);
    }
    // On page 1 the goods begin at record 1, behind the totals; later pages are asked for without
    // sum fields and begin at record 0.
    for (int i = first ? 1 : 0; i < n; ++i) {
        const int r = ++line;
        g->SetLineCount(r);
        // Goes through the fields until a name comes back empty. Cells are addressed by field
        // name, so the column order in the query does not matter.
        for (int k = 0;; ++k) {
            const QString name = doc->GetFieldName(i, k);
            if (name.isEmpty())
                break;
            g->SetCell(name, r, doc->GetByIndex(i, k, QString()));
        }
    }
    if (g->RowCount() <= line)
        g->SetRowCount(line + 1);
    g->SetGridReadOnly(true);
    // A new listing starts at its first row; an added page leaves the user on the row where he
    // was.
    g->SetRow(first ? 1 : std::max(1, keep));
    if (first) {
        // The footer shows the server's sums for the whole listing, not just for the rows loaded
        // so far, and further pages leave it as it is.
        g->SetFixedSum(QStringLiteral("SL"), n > 0 ? doc->GetStr(0, QStringLiteral("SL"), QString()) : QString());
        g->SetFixedSum(QStringLiteral("JE"), n > 0 ? doc->GetStr(0, QStringLiteral("JE"), QString()) : QString());
    }
    return true;
}

// Loads what scrolling has not fetched yet, so that print and export get the full list. With page
// 2 loaded, GoodsPageNo becomes -3, meaning page 3 and all after it. On success the negative
// number may stay, because GoodsLastPage is then set and stops further requests; the next listing
// starts again at 1.
bool TQCBBForm::CompleteGoods()
{
    if (GoodsLastPage)
        return true;
    const int before = GoodsPageNo;
    GoodsPageNo = -(GoodsPageNo + 1);
    if (FillGoodsPage(GoodsQuery, QString()))
        return true;
    // The old number comes back only if no newer listing has set its own in the meantime.
    if (!Overtaken())
        GoodsPageNo = before;
    return false;
}

void TQCBBForm::LoadPartnerCategories()
{
    loadTree(QorTreeView2, QStringLiteral("SELECT ID,PID,DWMC FROM RY_GYS WHERE Stop=0 AND IsMJ=0 ORDER BY JGBM"),
             QStringLiteral("往来单位"), QStringLiteral("DWMC"));
    LoadOpeningPartners(SelectedCategory(QorTreeView2));
}

void TQCBBForm::LoadOpeningPartners(int Category)
{
    PartnerQuery = PartnerSql(Category);
    PartnerPageNo = 1;
    PartnerLastPage = false;
    FillPartnerPage(PartnerQuery, kPartnerTotals);
}

// Puts one amount in one of two columns: "250" with FX 1 gives YSJE 250 and YFJE 0. Any other FX,
// including the fallback 0 for a missing value, puts it under YFJE.
void TQCBBForm::partnerLine(TQorExGrid *G, int Row, const QString &Id, const QString &Name, const QString &Contact,
                            const QString &Phone, const QString &Amount, int FX)
{
    G->SetCell(QStringLiteral("ID"), Row, Id);
    G->SetCell(QStringLiteral("DWMC"), Row, Name);
    G->SetCell(QStringLiteral("XM"), Row, Contact);
    G->SetCell(QStringLiteral("Phone"), Row, Phone);
    G->SetCell(QStringLiteral("YSJE"), Row, FX == 1 ? Amount : QStringLiteral("0"));
    G->SetCell(QStringLiteral("YFJE"), Row, FX == 1 ? QStringLiteral("0") : Amount);
}

bool TQCBBForm::FillPartnerPage(const QString &Sql, const QString &SumFields)
{
    auto done = qcBusy();
    const int page = PartnerPageNo;
    const std::unique_ptr<TMyXML> doc =
        AskFor(QorExGrid2, [&] { return QueryPaged(Sql, SumFields, page, PageLength); });
    if (!doc || doc->Error)
        return false;
    TQorExGrid *g = QorExGrid2;
    const int n = doc->RecordCount();
    PartnerLastPage = n <= PageLength - 1 || PartnerPageNo < 0;
    const bool first = PartnerPageNo == 1;
    int line = first ? 0 : g->LineCount;
    const int keep = g->Row();
    if (first) {
        g->ClearRows();
        g->SetRowCount(std::max(50, n));
        g->SetLineCount(0);
        g->SetFixedSum(QStringLiteral("YSJE"), n > 0 ? doc->GetStr(0, QStringLiteral("YSJE"), QString()) : QString());
        g->SetFixedSum(QStringLiteral("YFJE"), n > 0 ? doc->GetStr(0, QStringLiteral("YFJE"), QString()) : QString());
    } else {
        g->SetRowCount(g->RowCount() + n);
    }
    // Follows the same record rules as FillGoodsPage, but goes through partnerLine because the
    // single amount has to be split over two columns by FX.
    for (int i = first ? 1 : 0; i < n; ++i) {
        const int r = ++line;
        g->SetLineCount(r);
        auto s = [&](const char *F) { return doc->GetStr(i, QLatin1String(F), QString()); };
        partnerLine(g, r, s("ID"), s("DWMC"), s("XM"), s("Phone"), s("YSYFJE"),
                    doc->GetInt(i, QStringLiteral("FX"), 0));
    }
    if (g->RowCount() <= line)
        g->SetRowCount(line + 1);
    g->SetGridReadOnly(true);
    g->SetRow(first ? 1 : std::max(1, keep));
    return true;
}

bool TQCBBForm::CompletePartners()
{
    // Also true after a search, whose rows are already complete. Fetching more would add rows of
    // the stored category listing to the search result.
    if (PartnerLastPage)
        return true;
    const int before = PartnerPageNo;
    PartnerPageNo = -(PartnerPageNo + 1);
    if (FillPartnerPage(PartnerQuery, QString()))
        return true;
    if (!Overtaken())
        PartnerPageNo = before;
    return false;
}

void TQCBBForm::FindOpeningPartners(int PartnerId, const QString &Keyword)
{
    if (PartnerId < 1 && Keyword.trimmed().isEmpty())
        return LoadOpeningPartners(SelectedCategory(QorTreeView2));
    auto done = qcBusy();
    TMyXML doc;
    if (!AskFor(QorExGrid2, [&] { return QueryToDocument(doc, 1, PartnerFindSql(PartnerId, Keyword), false); }))
        return;
    // the search answers whole: no further page of the earlier listing, and footers of these rows
    PartnerLastPage = true;
    TQorExGrid *g = QorExGrid2;
    g->ClearFixedSum(QStringLiteral("YSJE"));
    g->ClearFixedSum(QStringLiteral("YFJE"));
    const int n = doc.RecordCount();
    g->ClearRows();
    // This answer has no totals record, so n partners need n rows and one for the captions, and
    // the loop starts at record 0.
    g->SetRowCount(std::max(50, n + 1));
    g->SetLineCount(0);
    for (int i = 0; i < n; ++i) {
        g->SetLineCount(i + 1);
        auto s = [&](const char *F) { return doc.GetStr(i, QLatin1String(F), QString()); };
        partnerLine(g, i + 1, s("ID"), s("DWMC"), s("XM"), s("Phone"), s("YSYFJE"),
                    doc.GetInt(i, QStringLiteral("FX"), 0));
    }
    g->SetGridReadOnly(true);
    g->SetRow(1);
}

bool TQCBBForm::fillAccounts(const QString &Sql, bool FillList)
{
    const std::unique_ptr<TMyXML> doc = AskFor(QorExGrid3, [&] { return QueryToXml(Sql); });
    if (!doc || doc->Error)
        return false;
    TQorExGrid *g = QorExGrid3;
    const int n = doc->RecordCount();
    g->ClearRows();
    g->SetRowCount(std::max(50, n + 1));
    g->SetLineCount(0);
    // AccountList is shared outside this form, so it is rebuilt only from the full listing; a
    // search would cut it down to its matches. The clearing waits until the query has succeeded,
    // so a failure keeps the old list.
    if (FillList)
        PubVar::AccountList().clear();
    for (int i = 0; i < n; ++i) {
        g->SetLineCount(i + 1);
        for (const char *f : {"ID", "MC", "YXZH", "XM", "KHH", "JE"})
            g->SetCell(QLatin1String(f), i + 1, doc->GetStr(i, QLatin1String(f), QString()));
        if (FillList) {
            const QString mc = doc->GetStr(i, QStringLiteral("MC"), QString());
            PubVar::AccountList().append(
                {mc.isEmpty() ? QStringLiteral("未命名银行") : mc, qint32(doc->GetInt(i, QStringLiteral("ID"), 0))});
        }
    }
    g->SetGridReadOnly(true);
    g->SetRow(1);
    return true;
}

void TQCBBForm::LoadOpeningAccounts()
{
    const QString sql = AccountSql(0, QString());
    // This first query only tells whether the table is empty. fillAccounts runs it again, so
    // accounts inserted in between appear with their ids.
    const std::unique_ptr<TMyXML> probe = QueryToXml(sql);
    if (probe->Error)
        return QueryFailedTipAt(QorExGrid3);
    // an empty account table gets the default accounts, asked for once per showing
    if (probe->RecordCount() == 0 && !AccountsSeeded && DataForm) {
        AccountsSeeded = true;
        for (const char *mc : {"现金", "建设银行", "工商银行", "农业银行"})
            DataForm->ExecSql(QStringLiteral("INSERT %1(MC) VALUES('%2')").arg("ML_JSZH", QString::fromUtf8(mc)));
    }
    fillAccounts(sql, true);
}

void TQCBBForm::FindOpeningAccounts(int AccountId, const QString &Keyword)
{
    if (AccountId < 1 && Keyword.trimmed().isEmpty())
        return LoadOpeningAccounts();
    auto done = qcBusy();
    // Passes false because a search result is only part of the accounts and must not replace the
    // shared list.
    fillAccounts(AccountSql(AccountId, Keyword), false);
}

void TQCBBForm::print(int Kind, QWidget *Sender, bool Preview)
{
    TQorExGrid *g = Kind == 1 ? QorExGrid1 : Kind == 2 ? QorExGrid2 : QorExGrid3;
    // Checks for rows first, then for the right, and only then loads the remaining pages, so a
    // refused print costs no query. Accounts need no completing, as they are loaded whole.
    if (g->CountFilledRows() == 0) {
        ShowControlTip(Sender, QStringLiteral("没有可打印的记录！"), QStringLiteral("消息"));
        return;
    }
    if (!HasRight(this, QStringLiteral("打印"))) {
        ShowControlTip(Sender, QStringLiteral("您未获得打印权限"), QStringLiteral("消息"));
        return;
    }
    // every row of the list, or nothing
    if ((Kind == 1 && !CompleteGoods()) || (Kind == 2 && !CompletePartners())) {
        QueryFailedTip(Sender);
        return;
    }
    QString range;
    if (Kind == 1)
        range = QStringLiteral("分店：") + QorFindEditCK->text();
    else if (Kind == 2)
        range = QStringLiteral("往来单位：") +
                (ThinkEditFind2->text().isEmpty() ? QStringLiteral("全部") : ThinkEditFind2->text());
    else
        range = QStringLiteral("现金银行：") +
                (ThinkEditFind3->text().isEmpty() ? QStringLiteral("全部") : ThinkEditFind3->text());
    ListPrint::PrintGrid(g, kQcTitles[Kind - 1], PaperSetting, kQcPaperKey, QString(), QString(), Preview, QString(),
                         range);
}

void TQCBBForm::exportPage(int Kind, QWidget *Sender)
{
    if (!HasRight(this, QStringLiteral("导出"))) {
        ShowControlTip(Sender, QStringLiteral("您未获得导出权限"), QStringLiteral("消息"));
        return;
    }
    if ((Kind == 1 && !CompleteGoods()) || (Kind == 2 && !CompletePartners())) {
        QueryFailedTip(Sender);
        return;
    }
    // Started only after the completion step, because FillGoodsPage and FillPartnerPage close the
    // same wait form when they end and would take this animation away with them.
    auto done = qcBusy();
    TQorExGrid *g = Kind == 1 ? QorExGrid1 : Kind == 2 ? QorExGrid2 : QorExGrid3;
    const QString title = kQcTitles[Kind - 1];
    ExportGridToExcel(title + QStringLiteral(".xls"),
                      Kind == 1 ? QStringLiteral("%1 - 分店:%2").arg(title, QorFindEditCK->text()) : title,
                      BuildExportColumnList(g, QString(), false), QString(), 0, g,
                      Kind == 1 ? QStringLiteral("ZC_ID") : QString());
}
