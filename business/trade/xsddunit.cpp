// Sales order: construction, the order entry page and the list of orders. The order view and
// the delivery are in xsdddelivery.cpp.
#include "xsddunit.h"

#include "banbenmanage.h"
#include "clock.h"
#include "dataunit.h"
#include "dialogs.h"
#include "docpacket.h"
#include "httpcomm.h"
#include "immeedit.h"
#include "msgeditunit.h"
#include "myxml.h"
#include "pickers.h"
#include "pubfunutil.h"
#include "pubvarunit.h"
#include "qorexgrid.h"
#include "qorfindedit.h"
#include "qrdjcxb.h"
#include "rights.h"
#include "sockettask.h"
#include "textfmt.h"
#include "tradeedits.h"
#include "tradegrid.h"
#include "tradesql.h"
#include "tradesteps.h"
#include "xpdypub.h"

#include <QApplication>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QShowEvent>
#include <QTabBar>
#include <QTabWidget>
#include <QVBoxLayout>

using namespace PubVar;

namespace {
// Everything in which a sales order differs from a purchase order is held as data here, so the
// form can serve both. A field added for one kind needs a value in purchaseOrder as well, or a
// default that suits it.
OrderKind salesOrder()
{
    OrderKind k;
    k.Sales = true;
    k.FormName = QStringLiteral("XSDDForm");
    k.Caption = QStringLiteral("销售订单");
    k.Prefix = QStringLiteral("XD");
    k.RightNo = 3;
    k.PrintKind = 6;
    k.PartnerCaption = QStringLiteral("客户");
    k.PartnerHint = QStringLiteral("输入客户名称");
    k.PartnerTip = QStringLiteral("请输入客户名称");
    k.ListPartnerCaption = QStringLiteral("客户名称");
    k.PaperKey = QStringLiteral("销售订单列表纸张");
    k.CashCategory = QStringLiteral("销售订金");
    k.ListTitle = QStringLiteral("销售订单列表");
    k.ListHint = QStringLiteral("输入键字查找");
    // %1 is the partner and %2 the first goods entered, as SpeedButtonPOSTClick passes them; the
    // purchase text must keep the same numbering.
    k.MemoFormat = QStringLiteral("【%1】预订了【%2】等货品");
    k.OrderPrintTitle = QStringLiteral("销 售 订 货 单");
    k.BillName = QStringLiteral("销售单");
    k.BillPrefix = QStringLiteral("XS");
    k.BillMC = QStringLiteral("货品销售单");
    k.BillFormName = QStringLiteral("XSDForm");
    k.BillUrlFX = -1;
    k.BillSign = 1;
    k.BillLinesFXF = -1;
    k.BillSaveTip = QStringLiteral("您未获得销售单的保存权限");
    k.BillPrintTip = QStringLiteral("您未获得销售单打印权限");
    k.BillMemoFormat = QStringLiteral("订单转销售单,发出了【%1】等货品给【%2】");
    k.BillPrintTitle = QStringLiteral("商 品 销 售 单");
    // PreparePrint fills the places in the order total, discount, money received.
    k.BillSummary = QStringLiteral("本单合计:%1元 优惠:%2元 实收:%3元");
    k.SignLabel = QStringLiteral("客户签名:");
    k.ReceivableCaption = QStringLiteral("应收金额");
    k.PaidCaption = QStringLiteral("实收金额");
    k.PaidHint = QStringLiteral("输入实收金额");
    k.AllCheck = QStringLiteral("全部发货");
    k.MakeButton = QStringLiteral("生成销售单(&M)");
    k.NothingTip = QStringLiteral("没有输入本次发货数量,不能生成销售单");
    k.ReverseBlocked = QStringLiteral("须先红冲已生成的销售单,才能红冲本单!");
    k.AttrDirection = 2;
    return k;
}

// The mirror image of salesOrder: BillUrlFX, BillSign and BillLinesFXF have the opposite signs.
// OrderSign is set only here, so a sales order keeps whatever default OrderKind gives it.
OrderKind purchaseOrder()
{
    OrderKind k;
    k.Sales = false;
    k.FormName = QStringLiteral("JHDDForm");
    k.Caption = QStringLiteral("进货订单");
    k.Prefix = QStringLiteral("DH");
    k.RightNo = 10;
    k.PrintKind = 7;
    k.PartnerCaption = QStringLiteral("供应商");
    k.PartnerHint = QStringLiteral("输入供应商名称");
    k.PartnerTip = QStringLiteral("请输入供应商名称");
    k.ListPartnerCaption = QStringLiteral("供应商名称");
    k.PaperKey = QStringLiteral("进货订单列表纸张");
    k.CashCategory = QStringLiteral("进货订金");
    k.ListTitle = QStringLiteral("进货订单列表");
    k.ListHint = QStringLiteral("输入键字查找");
    k.MemoFormat = QStringLiteral("从【%1】预订了【%2】等货品");
    k.OrderPrintTitle = QStringLiteral("进 货 订 货 单");
    k.BillName = QStringLiteral("进货单");
    k.BillPrefix = QStringLiteral("JH");
    k.BillMC = QStringLiteral("货品进货单");
    k.BillFormName = QStringLiteral("JHDForm");
    k.BillUrlFX = 1;
    k.BillSign = -1;
    k.BillLinesFXF = 1;
    k.BillSaveTip = QStringLiteral("您未获得进货单的保存权限");
    k.BillPrintTip = QStringLiteral("您未获得进货单的打印权限");
    // The numbers matter more than the position: %1 is still the goods and %2 the partner, as in
    // the sales text, although the partner is named first here.
    k.BillMemoFormat = QStringLiteral("订单转进货单,收到了【%2】的【%1】等货品");
    k.BillPrintTitle = QStringLiteral("商 品 进 货 单");
    k.BillSummary = QStringLiteral("本单合计:%1元 优惠:%2元 实付:%3元");
    k.SignLabel = QStringLiteral("签名:");
    k.ReceivableCaption = QStringLiteral("应付金额");
    k.PaidCaption = QStringLiteral("实付金额");
    k.PaidHint = QStringLiteral("输入实付金额");
    k.AllCheck = QStringLiteral("全部收货");
    k.MakeButton = QStringLiteral("生成进货单(&M)");
    k.NothingTip = QStringLiteral("没有输入本次收货数量,不能生成进货单");
    k.ReverseBlocked = QStringLiteral("须先红冲已生成的进货单,才能红冲本单!");
    k.AttrDirection = 1;
    k.OrderSign = -1;
    return k;
}
} // namespace

// Any prefix other than DH yields the sales kind, so an unknown prefix is not reported.
const OrderKind &OrderKindOf(const QString &Prefix)
{
    // Static storage keeps the returned references valid after the call, and both kinds are built
    // once, on the first call.
    static const OrderKind xd = salesOrder(), dh = purchaseOrder();
    return Prefix == QLatin1String("DH") ? dh : xd;
}

TXSDDForm::TXSDDForm(QWidget *parent) : TXSDDForm(OrderKindOf(QStringLiteral("XD")), parent)
{
}

TJHDDForm::TJHDDForm(QWidget *parent) : TXSDDForm(OrderKindOf(QStringLiteral("DH")), parent)
{
}

// Both public forms end up here and differ only in the kind they pass. The steps depend on each
// other: the queue comes before the pages, and the pages before the column setup, which uses their
// grids.
TXSDDForm::TXSDDForm(const OrderKind &Kind, QWidget *parent) : TQORJCForm(parent), K(Kind)
{
    setObjectName(K.FormName);
    setWindowTitle(K.Caption);
    // the grids' type-ahead is wired to the queue while the pages are built
    Tasks = new TSocketTask(this);
    Tasks->OnTask = [this](QWidget *c, quint8 k, const QString &sql, const QRect &r, const QString &key) {
        RunLookupTask(c, k, sql, r, key);
    };
    auto *lay = new QVBoxLayout(this);
    lay->setContentsMargins(0, 0, 0, 0);
    RzPageControl1 = new QTabWidget(this);
    RzPageControl1->setObjectName(QStringLiteral("RzPageControl1"));
    // With the tab bar hidden the user cannot switch pages directly; the form's own code does it
    // through setCurrentIndex.
    RzPageControl1->tabBar()->hide();
    lay->addWidget(RzPageControl1);
    // The order of this list fixes the page numbers used elsewhere: 0 is entry, 1 the list, 2 the
    // view and 3 the delivery. RunLookupTask tests for 0 and 3, so inserting a page would
    // misdirect scans.
    for (QWidget **t : {&TabSheet1, &TabSheet2, &TabSheet3, &TabSheet4}) {
        *t = new QWidget;
        RzPageControl1->addTab(*t, QString());
    }
    buildOrderPage();
    buildListPage();
    buildViewPage();
    buildDeliveryPage();
    RzPageControl1->setCurrentIndex(0);
    RegisterRight(K.FormName, K.Caption, K.RightNo, QStringLiteral("保存,打印,查看,导出"), 4);
    OrderLevel = 0;
    OnScanCode = [this](QObject *s, const QString &c) { ScanCode(s, c); };
    // Must follow the build calls, since it reaches into the entry, view and delivery grids that
    // they create.
    SetupLineColumns();
}

TXSDDForm::~TXSDDForm()
{
    // The grids' handlers call into the form: none may run while the form's window closes.
    for (TQorExGrid *g : {QorExGrid1, QorExGrid2, QorExGrid3, QorExGrid4})
        if (g)
            g->DropFormHandlers();
}

// Builds the entry page in two stages: first the controls and their layout, then the handlers. The
// handlers name several controls, so all of these must exist before the wiring starts.
void TXSDDForm::buildOrderPage()
{
    auto *v = new QVBoxLayout(TabSheet1);
    auto *head = new QGridLayout;
    head->addWidget(new QLabel(K.Caption, TabSheet1), 0, 0);
    LabelDJH = new QLabel(TabSheet1);
    bsSkinSpeedButtonHost = new QPushButton(QStringLiteral("查看历史订单"), TabSheet1);
    head->addWidget(LabelDJH, 0, 2);
    head->addWidget(bsSkinSpeedButtonHost, 0, 3);
    QorLabeledWLDW = new TQorFindEdit(TabSheet1);
    QorLabeledWLDW->EditLabel()->setText(K.PartnerCaption);
    QorLabeledWLDW->SetHint(K.PartnerHint);
    QorLabeledYWY = new TQorFindEdit(TabSheet1);
    QorLabeledYWY->EditLabel()->setText(QStringLiteral("业务"));
    QorLabeledYWY->SetHint(QStringLiteral("输入业务员"));
    QorDatePicker1 = new TQorDatePicker(TabSheet1);
    QorDatePicker1->setDisplayFormat(QStringLiteral("yyyy年MM月dd日"));
    head->addWidget(QorLabeledWLDW, 1, 0);
    head->addWidget(QorLabeledYWY, 1, 1);
    head->addWidget(QorDatePicker1, 1, 3);
    v->addLayout(head);
    QorExGrid1 = new TQorExGrid(TabSheet1);
    QorExGrid1->SetPubParent(this);
    v->addWidget(QorExGrid1, 1);
    auto *foot = new QHBoxLayout;
    auto edit = [this](const QString &Caption, bool ReadOnly) {
        auto *e = new TQorLabeledEdit(TabSheet1);
        e->EditLabel()->setText(Caption);
        e->setReadOnly(ReadOnly);
        return e;
    };
    QorLabeledYSJE = edit(QStringLiteral("订货金额"), true);
    QorLabeledSSJE = edit(QStringLiteral("订金"), false);
    QorLabeledSSJE->SetHint(QStringLiteral("输入订金金额"));
    QorLabeledZDZK = edit(QStringLiteral("整单折扣率"), false);
    QorLabeledLSQK = edit(QStringLiteral("历史欠款"), true);
    LabeledZY = edit(QStringLiteral("摘要"), false);
    MsgComboBox1 = new TMsgComboBox(TabSheet1);
    for (QWidget *w : std::initializer_list<QWidget *>{QorLabeledZDZK, LabeledZY, QorLabeledLSQK, QorLabeledYSJE,
                                                       QorLabeledSSJE, MsgComboBox1})
        foot->addWidget(w);
    SpeedButtonPOST = new QPushButton(QStringLiteral("保存(&S)"), TabSheet1);
    SpeedButtonPrint = new QPushButton(QStringLiteral("打印(&P)"), TabSheet1);
    SpeedButtonPView = new QPushButton(QStringLiteral("预览(&V)"), TabSheet1);
    bsSkinSpeedButtonCancel = new QPushButton(QStringLiteral("清空(&C)"), TabSheet1);
    for (QPushButton *b : {SpeedButtonPOST, SpeedButtonPrint, SpeedButtonPView, bsSkinSpeedButtonCancel})
        foot->addWidget(b);
    v->addLayout(foot);

    // The last argument sets the path of the Enter key: from partner to staff, and from staff to
    // the line grid.
    wireFindEdit(QorLabeledWLDW, true, QorLabeledYWY);
    wireFindEdit(QorLabeledYWY, false, QorExGrid1);
    // Tag holds the chosen partner's id, which SubmitDocument later sends; a change of it
    // refreshes the balance and, for sales, the price level.
    QorLabeledWLDW->TagChange = [this](QObject *, qint32 t) { customerChanged(t); };
    QorLabeledWLDW->ButtonClick = [this](QObject *) { TradeEdits::OpenPartnerPicker(QorLabeledWLDW); };
    TradeEdits::WireLineGrid(QorExGrid1, Tasks, [this] { SetModified(true); });
    TradeEdits::WireTypedCode(QorExGrid1, [this](int Row, const TGoods &G) {
        // a typed code is priced as a scan of it
        const double price = K.Sales ? LevelPrice(OrderLevel, G.ID) : 0;
        // The price is locked only when the shop option is on and a price was found. Goods priced
        // at 0 stay open, as otherwise nobody could enter a price for them.
        fillLine(QorExGrid1, Row, G, price, K.Sales && ShopOptions.GetFixedPriceLock() && price > 0);
    });
    QorExGrid1->SeleItemEvent = [this](QObject *, const QString &, qint32) {
        // The choice may yield no goods, in which case no line is filled, but the list is hidden
        // either way.
        if (const auto g = TradeEdits::ChosenGoods(QorExGrid1))
            AddGoodsLine(*g);
        QorExGrid1->ListBox()->hide();
    };
    // A change of a line's amount comes back through this handler, which keeps the order total and
    // the amount after discount in step with the grid.
    QorExGrid1->OnJEChange = [this](QObject *) { OrderTotals(); };
    QorExGrid1->OnSelectCell = [this](TCustomExGrid *, int c, int r, bool &) {
        const int idx = QorExGrid1->ColIndexAt(c);
        // Only the columns from cYDJ to cJE concern the price lock, and once the save button is
        // disabled there is nothing left to guard.
        if (!SpeedButtonPOST->isEnabled() || idx < TradeGrid::cYDJ || idx > TradeGrid::cJE)
            return;
        TradeEdits::LockPriceCell(QorExGrid1, c, r);
    };
    QorExGrid1->OnButtonClick = [this](QWidget *) {
        TradeEdits::OpenGoodsPicker(QorExGrid1, [this](const TGoods &g) { AddGoodsLine(g); });
    };
    // The totals are worked out again even if the rate is not accepted, so the amount follows the
    // text in the field; saving repeats the check and stops on a refusal.
    QorLabeledZDZK->OnChange = [this](QObject *) {
        TradeSteps::DiscountAccepted(QorLabeledZDZK);
        OrderTotals();
    };
    connect(SpeedButtonPOST, &QPushButton::clicked, this, &TXSDDForm::SpeedButtonPOSTClick);
    connect(bsSkinSpeedButtonCancel, &QPushButton::clicked, this, &TXSDDForm::DelallClick);
    connect(bsSkinSpeedButtonHost, &QPushButton::clicked, this, [this] {
        if (!HasRight(this, QStringLiteral("查看"))) {
            ShowControlTip(bsSkinSpeedButtonHost, QStringLiteral("您未获得查看权限"), QStringLiteral("消息"));
            return;
        }
        RzPageControl1->setCurrentIndex(1);
    });
    connect(SpeedButtonPrint, &QPushButton::clicked, this, [this] { PrintDocument(1, false); });
    connect(SpeedButtonPView, &QPushButton::clicked, this, [this] { PrintDocument(1, true); });
}

// Type-ahead, keys and drop-down choice of a customer or staff find edit.
void TXSDDForm::wireFindEdit(TQorFindEdit *Edit, bool Partner, QWidget *Next)
{
    Edit->SetIsRightButton(true);
    Edit->SetPubParent(this);
    // The look-up is queued rather than run here. Its answer arrives in RunLookupTask, which
    // passes it on to FillFindEdit.
    Edit->TextChange = [this, Edit, Partner](QObject *, const QString &t, qint32) {
        TradeEdits::QueueLookup(Edit, Tasks, Partner, true, t);
    };
    Edit->SeleItemEvent = [Edit](QObject *, const QString &item, qint32 id) { TradeEdits::TakeItem(Edit, item, id); };
    Edit->OnClickOut = [Edit](QObject *) { Edit->ListBox()->hide(); };
    // Enter moves on only while the list is closed. With the list open the key is left alone here,
    // so that it does not carry the focus away from an unfinished choice.
    Edit->OnKeyDown = [Edit, Next](QObject *, int &key, Qt::KeyboardModifiers) {
        const bool open = Edit->ListVisible();
        if ((key == Qt::Key_Return || key == Qt::Key_Enter) && !open)
            Next->setFocus();
        else if (key == Qt::Key_Escape && open)
            Edit->ListBox()->hide();
    };
    // The staff picker is the same for each staff field; a partner field gets its button handler
    // from the code that builds its page.
    if (!Partner)
        Edit->ButtonClick = [Edit](QObject *) { TradeEdits::OpenStaffPicker(Edit); };
}

// Sets the columns of three grids. The entry and delivery grids share SetupDocLines, while the
// view grid is assembled from the OrderLineColumns tables. The line discount option is read per
// kind, so sales and purchases can differ.
void TXSDDForm::SetupLineColumns()
{
    const bool discountOn = K.Sales ? Flags().SalesLineDiscountOn : Flags().PurchaseLineDiscountOn;
    TradeGrid::SetupDocLines(*QorExGrid1, discountOn, true,
                             {QStringLiteral("ML_ID"), QStringLiteral("PID"), QStringLiteral("IsDJXS")});
    TradeGrid::SetupDocLines(*QorExGrid4, discountOn, false,
                             {QStringLiteral("ML_ID"), QStringLiteral("PID"), QStringLiteral("InFJ"),
                              QStringLiteral("IsZ"), QStringLiteral("IsDJXS")});
    // order view: the order-line set
    QStringList names, caps;
    std::vector<int> widths, visible, readOnly;
    // The option switches only which columns are visible. The set and order of fields stay the
    // same, so code that finds columns by name works in both cases.
    const auto &vis = discountOn ? OrderLineColumns::VisibleOn : OrderLineColumns::VisibleOff;
    // The tables are parallel: entry i of each describes the same column, so a new column has to
    // be added at the same index in all of them, including both visibility sets.
    for (int i = 0; i < OrderLineColumns::Count; ++i) {
        names << QString::fromUtf8(OrderLineColumns::Fields[size_t(i)]);
        caps << QString::fromUtf8(
            (K.Sales ? OrderLineColumns::CaptionsDeliver : OrderLineColumns::CaptionsReceive)[size_t(i)]);
        widths.push_back(OrderLineColumns::Widths[size_t(i)]);
        visible.push_back(vis[size_t(i)]);
        readOnly.push_back(OrderLineColumns::ReadOnly[size_t(i)]);
    }
    QorExGrid3->SetupColumns(names, caps, widths, visible, readOnly);
    // The barcode column is sized to a full sample code rather than to a fixed width from the
    // table.
    QorExGrid3->FitColumnToSample(QStringLiteral("ZC_ID"), TradeGrid::FullBarcodeSample);
    QorExGrid3->CheckInputCol = 3;
    for (const char *n : {"SL", "JE"})
        QorExGrid3->ColByName(QString::fromLatin1(n))->SetDataTypePro(dpCurrency);
    for (const char *n : {"YDJ", "ZKB", "DJ"})
        QorExGrid3->ColByName(QString::fromLatin1(n))->SetDataTypePro(dpPrice);
    TradeGrid::ShowMoneyFixed(*QorExGrid3);
    QorExGrid3->SetRowCount(50);
    // Goods name and specification carry a button in the cell; on the entry page a press arrives
    // in OnButtonClick and opens the goods picker.
    for (TQorExGrid *g : {QorExGrid1, QorExGrid4})
        for (const char *n : {"ZC_MC", "GG"})
            g->ColByName(QString::fromLatin1(n))->SetControlType(ctButton);
}

// Brings the form to its starting state. CanClose is false for the whole run and true again only
// on the last line, so an early return added in between would leave it false.
void TXSDDForm::FormShow()
{
    CanClose = false;
    for (TQorExGrid *g : {QorExGrid1, QorExGrid2, QorExGrid3, QorExGrid4})
        g->InitOptions(false);
    QorLabeledWLDW->setFocus();
    for (TQorExGrid *g : {QorExGrid1, QorExGrid4})
        if (TGridCol *dw = g->ColByName(QStringLiteral("DW"))) {
            dw->SetControlType(ctCombo);
            dw->SetComboItems(UnitNames());
        }
    // Runs before the account boxes are filled, which is one reason why DelallClick checks the
    // count before selecting an entry.
    DelallClick();
    for (TMsgComboBox *c : {MsgComboBox1, MsgComboBoxG})
        TradeSteps::FillAccounts(c);
    // PGUID identifies one document when it is posted. It is renewed here and after a successful
    // save, but not after a failed one, so a second try of the same entry is sent with the same
    // value.
    PGUID = TDataForm::NewGuid();
    ListPaper = ListPaperSetting(K.PaperKey);
    if (DataForm)
        DataForm->ExecSql(TradeSql::CashCategory(K.CashCategory, K.Prefix));
    // fillLine passes this on with the goods, so it has to be read before the first line is
    // entered.
    AttrKind = LineAttrKind();
    CreateDocPrinter(Printer, this, K.PrintKind);
    CanClose = true;
}

// Receives the answers to queued look-ups. Kind says who asked: 1 is the goods list under a grid,
// 2 a scanned goods code, and the rest go to the find edits.
void TXSDDForm::RunLookupTask(QWidget *Control, quint8 Kind, const QString &SQL, const QRect &Rect,
                              const QString &KeyText)
{
    auto doc = QueryToXml(SQL);
    if (!doc || doc->Error) {
        // a look-up typed or asked for says at its field that its list cannot be had; a scan has
        // its own word
        if (Kind == 1 || Kind == 3 || Kind == 4)
            TradeEdits::LookupFailed(Control, Rect);
        return;
    }
    const int n = doc->RecordCount();
    auto *grid = qobject_cast<TQorExGrid *>(Control);
    switch (Kind) {
    case 1:
        if (grid)
            TradeEdits::ShowGoodsList(grid, *doc, Rect);
        break;
    case 2: {
        const int page = RzPageControl1->currentIndex();
        // The target is chosen when the answer arrives, not when the code was scanned: the user
        // may have changed pages since. Without an open entry or delivery on screen the scan is
        // dropped.
        TQorExGrid *g = page == 0 && SpeedButtonPOST->isEnabled()    ? QorExGrid1
                        : page == 3 && SpeedButtonPOSTG->isEnabled() ? QorExGrid4
                                                                     : nullptr;
        if (!g)
            return;
        // The remembered row counts only if the scan went into this very grid; otherwise the
        // current row is used.
        const int typedRow = Scanned.Grid == g ? Scanned.Row : g->Row();
        if (n == 0) {
            // In the delivery grid an unknown code on a row marked IsZ gets its own message,
            // because a barcode is not changed from there; other misses go to ScanMissed.
            if (g == QorExGrid4 && g->GetCell(QStringLiteral("IsZ"), typedRow) == QLatin1String("1")) {
                ShowControlTip(g, QStringLiteral("若要更改条码,请在货品库存中进行!"), QStringLiteral("消息"));
                return;
            }
            TradeEdits::ScanMissed(g, Scanned, KeyText);
            return;
        }
        auto goods = TradeEdits::GoodsOf(*doc, 0);
        // a scanned purchase line is priced by the user
        const double price = K.Sales ? LevelPrice(OrderLevel, goods->ID) : 0;
        // ScanLine decides which row takes the goods. It may differ from the row scanned into, so
        // typedRow must not be used directly.
        fillLine(g, TradeEdits::ScanLine(g, typedRow), *goods, price,
                 K.Sales && ShopOptions.GetFixedPriceLock() && price > 0);
        break;
    }
    default:
        TradeSteps::FillFindEdit(Kind, Control, *doc, QorLabeledWLDW);
        break;
    }
}

// The focus decides what a scan means: inside a line grid it is a goods code, anywhere else a
// member card for the partner field.
void TXSDDForm::ScanCode(QObject *, const QString &Code)
{
    QWidget *f = QApplication::focusWidget();
    // The focus is often on an editor inside the grid and not on the grid itself, hence the
    // ancestor tests.
    const bool inGrid =
        f && (f == QorExGrid1 || f == QorExGrid4 || QorExGrid1->isAncestorOf(f) || QorExGrid4->isAncestorOf(f));
    if (inGrid) {
        // The cell must be noted before the task is queued, as the focus may have moved by the
        // time the answer comes.
        Scanned = TradeEdits::CellScannedInto({QorExGrid1, QorExGrid4});
        // The entry grid is named even when the scan went into the delivery grid. That does no
        // harm, since kind 2 looks up its target grid itself.
        Tasks->AddTask(QorExGrid1, 2, TradeSql::GoodsScan(Code), {}, Code);
    } else {
        QorLabeledWLDW->setFocus();
        Tasks->AddTask(QorLabeledWLDW, 5, TradeSql::MemberCard(Code), {}, Code);
    }
}

// One goods item into a line of the order or delivery grid.
void TXSDDForm::fillLine(TQorExGrid *G, int Row, const TGoods &Goods, double Price, bool Lock)
{
    if (Row < 1)
        return;
    // The count of the user's own presses is taken before filling and compared afterwards. If the
    // user has pressed something meanwhile, the cell is not moved to quantity or price under their
    // hands.
    const int presses = G->UserPresses();
    TradeEdits::FillGoodsLine(G, Row, Goods, Price, Lock, AttrKind);
    if (G == QorExGrid1)
        OrderTotals();
    else
        DeliveryTotals();
    G->ListClear();
    SetModified(true);
    if (G->UserPresses() == presses)
        TradeEdits::ClickQtyOrPrice(G, Row, Lock);
}

// Picked goods bring their price along in DJ, so LevelPrice is not asked as it is for a scan. A
// purchase takes DJ too, but is never locked.
void TXSDDForm::AddGoodsLine(const TGoods &Goods)
{
    fillLine(QorExGrid1, QorExGrid1->Row(), Goods, Goods.DJ,
             K.Sales && ShopOptions.GetFixedPriceLock() && Goods.DJ > 0);
}

// Lines summing to 200 at a rate of 95 give 190 as the order amount. OrderTotal keeps the 200,
// from which printing derives the discount.
void TXSDDForm::OrderTotals()
{
    OrderTotal = TradeGrid::Num(QorExGrid1->GetSumText(QStringLiteral("JE")));
    // 100 is the starting value, so a rate that DiscountRate leaves unset means no reduction.
    double disc = 100;
    DocPacket::DiscountRate(QorLabeledZDZK->text(), disc);
    QorLabeledYSJE->setText(TextFmt::moneyText(OrderTotal * disc / 100));
}

// The balance is refreshed for both kinds, while prices depend on the partner only in sales. If
// the new customer has the same level, the lines are left as they are.
void TXSDDForm::customerChanged(qint32 Tag)
{
    TradeSteps::ShowPartnerBalanceIn(QorLabeledLSQK, Tag);
    if (!K.Sales)
        return;
    const int level = PartnerLevel(Tag);
    if (level == OrderLevel)
        return;
    // The level is stored before repricing, so codes typed or scanned later are priced at the same
    // level as the lines already present.
    OrderLevel = level;
    if (TradeSteps::RepriceLines(QorExGrid1, level))
        OrderTotals();
}

// Clears the page for a new order; also used by FormShow for the first one. It discards the entry
// without asking.
void TXSDDForm::DelallClick()
{
    TradeEdits::ClearEdit(QorLabeledWLDW);
    TradeEdits::ClearEdit(QorLabeledYWY);
    QorDatePicker1->setDate(Clock::now().date());
    QorExGrid1->ClearRows();
    QorExGrid1->SetLineCount(0);
    QorLabeledZDZK->clear();
    QorLabeledSSJE->clear();
    // Comes after the rows and the discount are cleared, so the shown amount is worked out from an
    // empty grid.
    OrderTotals();
    LabelDJH->clear();
    LabeledZY->clear();
    if (MsgComboBox1->count() > 0)
        MsgComboBox1->setCurrentIndex(0);
    // SetSavedState does not touch the save button, so it has to be enabled here.
    SpeedButtonPOST->setEnabled(true);
    bsSkinSpeedButtonCancel->setText(QStringLiteral("清空(&C)"));
    SetSavedState(false);
    customerChanged(0);
    // Stays last: the grid's change handler sets the modified mark, and clearing must not leave an
    // empty order marked as changed.
    SetModified(false);
}

// Editing and printing exclude each other: an unsaved order can be edited but not printed, a saved
// one the reverse. This ensures that OrderNo and CreateTime belong to a stored order when the
// entry page is printed.
void TXSDDForm::SetSavedState(bool Saved)
{
    for (QLineEdit *e :
         std::initializer_list<QLineEdit *>{QorLabeledWLDW, QorLabeledYWY, LabeledZY, QorLabeledZDZK, QorLabeledSSJE})
        e->setReadOnly(Saved);
    QorDatePicker1->setEnabled(!Saved);
    MsgComboBox1->setEnabled(!Saved);
    QorExGrid1->SetGridReadOnly(Saved);
    SpeedButtonPrint->setEnabled(Saved);
    SpeedButtonPView->setEnabled(Saved);
}

// Saves in stages: right, header, lines, memo, date, then the post itself. Any stage that fails
// returns with the entry still on screen, so the user can correct it and save again.
void TXSDDForm::SpeedButtonPOSTClick()
{
    TradeSteps::SaveAttempt attempt(SpeedButtonPOST, HasRight(this, QStringLiteral("保存")),
                                    QStringLiteral("您未获得保存权限"), m_saving);
    if (!attempt.Started())
        return;
    TQorExGrid *g = QorExGrid1;
    if (!TradeSteps::HeaderNamed(QorLabeledWLDW, K.PartnerTip, QorLabeledYWY) ||
        !TradeSteps::DiscountAccepted(QorLabeledZDZK))
        return;
    g->CalcLine(g->Col(), false);
    g->CalcLine(g->Col(), false);
    const QList<int> rows = TradeSteps::EnteredLines(g);
    // The order counts: the tests stop at the first refusal, and the row checks rely on there
    // being at least one row, as does rows.first() below.
    if (rows.isEmpty() || !TradeSteps::RequiredFilled(g, rows) || !TradeSteps::CodesAgree(g, rows) ||
        !TradeSteps::ZeroPriceAccepted(g, rows) || !TradeSteps::BelowCostAccepted(g, rows))
        return;
    // A memo typed by the user is kept. For sales, partner 甲 with 茶杯 on the first line gives
    // 【甲】预订了【茶杯】等货品.
    if (LabeledZY->text().trimmed().isEmpty())
        LabeledZY->setText(
            K.MemoFormat.arg(QorLabeledWLDW->text().trimmed(), g->CellsByIndex(g->CheckInputCol, rows.first())));
    DocDate = TextFmt::dateToInt(QorDatePicker1->date());
    // A true result means the date is refused, and the save ends before a number is formed.
    if (CheckFirstBizDate(DocDate))
        return;
    // Only a provisional number of prefix and date; on success SubmitDocument replaces it with the
    // one taken from the reply.
    OrderNo = K.Prefix + QString::number(DocDate);
    if (!SubmitDocument())
        return;
    // Reached only after the post was accepted, so attempt can tell a finished save from one of
    // the early returns above.
    attempt.Saved();
    PGUID = TDataForm::NewGuid();
    SetModified(false);
}

// Builds the packet from the page, posts it, and on acceptance turns the page into the saved
// order. On refusal it returns false before anything on the page is changed.
bool TXSDDForm::SubmitDocument()
{
    DocPacket::Header h = DocPacket::SessionHeader(OrderNo, K.Caption, LabeledZY->text(), DocDate);
    h.Partner = QorLabeledWLDW->text().trimmed();
    h.PartnerId = QorLabeledWLDW->Tag();
    h.Staff = QorLabeledYWY->text().trimmed();
    h.StaffId = QorLabeledYWY->Tag();
    h.AccountId = MsgComboBox1->currentData().toInt();
    h.LinesTotal = OrderTotal;
    // Read back from the field, so the amount sent is the one the user saw, rounding included;
    // LinesTotal is the sum before the discount.
    h.OrderAmount = TradeGrid::Num(QorLabeledYSJE->text());
    h.Paid = TradeGrid::Num(QorLabeledSSJE->text());
    DocPacket::DiscountRate(QorLabeledZDZK->text(), h.Discount);
    // For an order this header field carries the state 执行中; the order's own number already went
    // into SessionHeader.
    h.OrderNo = QStringLiteral("执行中");
    h.Sign = K.OrderSign;
    const QString packet = DocPacket::Build(DocPacket::Layout::SalesOrder, h, *QorExGrid1, QStringLiteral("CKJ,InFJ"));
    QString reply, number;
    PostDocument(2, packet, PGUID, 79, reply);
    // The number comes out of the reply, so nothing below may run unless the reply was accepted.
    if (!DocPacket::ReplyAccepted(reply, OrderNo, number))
        return false;
    OrderNo = number;
    LabelDJH->setText(QStringLiteral("单据编号:") + number);
    // Loads the stored lines by the new number, replacing those typed in.
    TradeGrid::LoadRows(*QorExGrid1, TradeSql::OrderLines(number));
    // the lines as stored make the total shown and printed
    OrderTotals();
    if (DataForm)
        CreateTime = DataForm->ServerNow(number);
    bsSkinSpeedButtonCancel->setText(QStringLiteral("新增(&C)"));
    SetSavedState(true);
    // The customer is the same, but the balance was read before this order was stored and is
    // therefore fetched again.
    customerChanged(QorLabeledWLDW->Tag());
    return true;
}
