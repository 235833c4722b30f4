// Sales order: the list of orders, one order with its delivered quantities, and the delivery.
#include "xsddunit.h"

#include "docframe.h"

#include "banbenmanage.h"
#include "clock.h"
#include "dataunit.h"
#include "dialogs.h"
#include "docpacket.h"
#include "httpcomm.h"
#include "immeedit.h"
#include "lineattrs.h"
#include "msgeditunit.h"
#include "pickers.h"
#include "pubfunutil.h"
#include "pubvarunit.h"
#include "qorexgrid.h"
#include "qorfindedit.h"
#include "rights.h"
#include "sockettask.h"
#include "sqlquote.h"
#include "textfmt.h"
#include "tradeedits.h"
#include "tradegrid.h"
#include "tradesql.h"
#include "tradesteps.h"

#include <QCheckBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QHash>
#include <QLabel>
#include <QPushButton>
#include <QScopeGuard>
#include <QTabWidget>
#include <QVBoxLayout>
#include <algorithm>

using namespace PubVar;

namespace {
// Zero-based places in the column list that buildListPage passes to SetupColumns: HH is 0, so DDBH
// is 7, HC 8 and MX 9. A column inserted or moved ahead of them there must be matched here, or
// clicks run the wrong action.
enum { lDDBH = 7, lHC = 8, lMX = 9 };

// Shared maker of the captioned edits. ReadOnly true is for fields the program fills itself, false
// for those the clerk types into.
TQorLabeledEdit *labeledEdit(QWidget *Parent, const QString &Caption, bool ReadOnly)
{
    auto *e = new TQorLabeledEdit(Parent);
    e->EditLabel()->setText(Caption);
    e->setReadOnly(ReadOnly);
    return e;
}
} // namespace

// Builds the page and wires it last. The signals are connected only after the combos have their
// items, so filling them does not start a query.
void TXSDDForm::buildListPage()
{
    auto *v = new QVBoxLayout(TabSheet2);
    auto *bar = new QHBoxLayout;
    bar->addWidget(new QLabel(K.ListTitle, TabSheet2));
    ImmeEdit1 = new TImmeEdit(TabSheet2);
    ImmeEdit1->SetHint(K.ListHint);
    QorDatePicker2 = new TQorDatePicker(TabSheet2);
    QorDatePicker3 = new TQorDatePicker(TabSheet2);
    MsgComboBox3 = TradeEdits::NewPeriodCombo(TabSheet2);
    MsgComboBox2 = new TMsgComboBox(TabSheet2);
    // The first entry means no filter. The other texts go unchanged into the query as the wanted
    // state and are compared with the DDBH cell elsewhere, so their spelling must stay the same in
    // all these places.
    MsgComboBox2->addItems({QStringLiteral("全部"), QStringLiteral("执行中"), QStringLiteral("已完成")});
    bsSkinSpeedButton10 = new QPushButton(QStringLiteral("查询(&F)"), TabSheet2);
    bsSkinSpeedButton5 = new QPushButton(QStringLiteral("导出(&S)"), TabSheet2);
    bsSkinSpeedButton6 = new QPushButton(QStringLiteral("打印(&P)"), TabSheet2);
    bsSkinSpeedButton7 = new QPushButton(QStringLiteral("预览(&V)"), TabSheet2);
    bsSkinSpeedButton8 = new QPushButton(QStringLiteral("返回(&C)"), TabSheet2);
    bar->addWidget(ImmeEdit1, 1);
    for (QWidget *w : std::initializer_list<QWidget *>{QorDatePicker2, QorDatePicker3, MsgComboBox3, MsgComboBox2})
        bar->addWidget(w);
    // The buttons on a line of their own: the search box keeps the room for its whole hint.
    auto *actions = new QHBoxLayout;
    actions->addStretch(1);
    for (QPushButton *b :
         {bsSkinSpeedButton10, bsSkinSpeedButton5, bsSkinSpeedButton6, bsSkinSpeedButton7, bsSkinSpeedButton8})
        actions->addWidget(b);
    v->addLayout(bar);
    v->addLayout(actions);
    QorExGrid2 = new TQorExGrid(TabSheet2);
    v->addWidget(QorExGrid2, 1);
    // The name order fixes lDDBH, lHC and lMX. The names themselves are the keys by which the
    // cells are read later.
    QorExGrid2->SetupColumns({"HH", "RQA", "DJID", "RYA", "JE", "JEF", "ZY", "DDBH", "HC", "MX"},
                             {QStringLiteral("行号"), QStringLiteral("单据日期"), QStringLiteral("单据编号"),
                              K.ListPartnerCaption, QStringLiteral("金额"), QStringLiteral("订金"),
                              QStringLiteral("摘要"), QStringLiteral("订单状态"), QStringLiteral("红冲"),
                              QStringLiteral("单据")},
                             {48, 80, 120, 120, 80, 80, 120, 70, 50, 50}, std::vector<int>(10, 1), {});
    // The hidden columns carry what OpenOrderView needs but the list does not show: partner and
    // staff ids, account, discount and ordered amount. Enabled also decides whether a row counts
    // in the sums.
    TradeSteps::SetupListGrid(QorExGrid2, {"ZDZK", "DHJE", "JSZH", "Enabled", "RYAID", "RYB", "RYBID"});
    for (const char *n : {"JE", "JEF"})
        QorExGrid2->ColByName(QLatin1String(n))->SetDataTypePro(dpCurrency);
    TradeGrid::ShowMoneyFixed(*QorExGrid2);
    connect(bsSkinSpeedButton10, &QPushButton::clicked, this, &TXSDDForm::QueryDocumentList);
    connect(bsSkinSpeedButton8, &QPushButton::clicked, this, [this] { RzPageControl1->setCurrentIndex(0); });
    connect(MsgComboBox3, &QComboBox::currentIndexChanged, this, &TXSDDForm::MsgComboBox3Change);
    connect(MsgComboBox2, &QComboBox::currentIndexChanged, this, &TXSDDForm::QueryDocumentList);
    ImmeEdit1->OnEnterClick = [this](QObject *) { QueryDocumentList(); };
    connect(bsSkinSpeedButton5, &QPushButton::clicked, this, &TXSDDForm::ExportList);
    connect(bsSkinSpeedButton6, &QPushButton::clicked, this, [this] { PrintDocumentList(false); });
    connect(bsSkinSpeedButton7, &QPushButton::clicked, this, [this] { PrintDocumentList(true); });
    // The state, reversal and document cells work as buttons: selection is refused and the click
    // handled instead. The event gives a grid position, which ColIndexAt turns into the column
    // index that the l* constants stand for.
    QorExGrid2->OnSelectCell = [this](TCustomExGrid *, int c, int r, bool &can) {
        const int idx = QorExGrid2->ColIndexAt(c);
        if (idx == lDDBH || idx == lHC || idx == lMX) {
            can = false;
            QorExGrid2SelectCell(c, r);
        }
    };
    // Page index 1 is the list. Returning from the order view or from a saved delivery also passes
    // here, so the list is read again each time.
    connect(RzPageControl1, &QTabWidget::currentChanged, this, [this](int i) {
        if (i != 1)
            return;
        // the period the first time only; the list at every show
        TradeSteps::FirstListShow(this, QorDatePicker2, QorDatePicker3, QorDatePicker1->date());
        QueryDocumentList();
    });
}

// Choosing a period sets both date pickers. The query runs only when ApplyPeriod reports true.
void TXSDDForm::MsgComboBox3Change()
{
    if (TradeEdits::ApplyPeriod(MsgComboBox3->currentIndex(), QorDatePicker2, QorDatePicker3))
        QueryDocumentList();
}

// Builds the SQL from the dates, the search text and the state, then lets FillList load, decorate
// and sum. When FillList returns false the old rows stay. SubmitDelivery calls this too, so that
// the list follows a new delivery.
void TXSDDForm::QueryDocumentList()
{
    // Index 0 and the index -1 of an empty choice both give an empty state text; only a real state
    // is passed on.
    const QString state = MsgComboBox2->currentIndex() > 0 ? MsgComboBox2->currentText() : QString();
    const QString sql =
        TradeSql::OrderList(TextFmt::dateToInt(QorDatePicker2->date()), TextFmt::dateToInt(QorDatePicker3->date()),
                            ImmeEdit1->Text().trimmed(), state, K.Prefix);
    TradeSteps::FillList(QorExGrid2, sql, QStringLiteral("JE,JEF"), [this](int r) { DecorateListRow(QorExGrid2, r); });
}

void TXSDDForm::DecorateListRow(TQorExGrid *Grid, int Row)
{
    TradeSteps::DecorateRow(Grid, Row);
}

// Runs the action of the clicked cell: force completion, reverse, or open the order. It takes the
// grid position from OnSelectCell and the row, and works from the cells of that row.
void TXSDDForm::QorExGrid2SelectCell(int ACol, int ARow)
{
    TQorExGrid *g = QorExGrid2;
    if (!g->IsDataLine(ARow))
        return;
    // The event refused the selection, so the current row is set here by hand.
    g->SetRow(ARow);
    const int idx = g->ColIndexAt(ACol);
    const QString no = g->GetCell(QStringLiteral("DJID"), ARow);
    if (idx == lDDBH) {
        // The conditions run left to right: only an order in progress brings up the question, and
        // the cell changes only after the update has succeeded. The list is not queried again, so
        // under a state filter the row stays visible until the next query.
        if (g->GetCell(QStringLiteral("DDBH"), ARow) == QStringLiteral("执行中") &&
            TradeEdits::AskOk(QStringLiteral("确定要将当前订单状态强制改为【已完成】吗?")) && DataForm &&
            DataForm->ExecSql(TradeSql::ForceComplete(no)))
            g->SetCell(QStringLiteral("DDBH"), ARow, QStringLiteral("已完成"));
    } else if (idx == lHC) {
        // an order is reversed only while no enabled delivery refers to it
        if (g->GetCell(QStringLiteral("Enabled"), ARow) == QLatin1String("1") && DataForm &&
            TradeGrid::Num(DataForm->QueryScalar(TradeSql::EnabledDeliveries(no))) >= 2) {
            Dialogs::messageBox(K.ReverseBlocked, QStringLiteral("消息"), Dialogs::IconError);
            return;
        }
        // ReverseRow updates the row and the sums itself, so no new query follows. A row that is
        // already reversed skips the delivery check above and gets its tip from ReverseRow. The
        // memo keeps the order's summary and deposit, for example "摘要:春季，订金:100".
        TradeSteps::ReverseRow(
            g, ARow,
            QStringLiteral("摘要:%1，订金:%2")
                .arg(g->GetCell(QStringLiteral("ZY"), ARow), g->GetCell(QStringLiteral("JEF"), ARow)),
            QStringLiteral("JE,JEF"));
    } else if (idx == lMX) {
        OpenOrderView(ARow);
    }
}

// ---- order view ----

void TXSDDForm::buildViewPage()
{
    // Builds the read-only view of one order. Only the XFSL column of its grid is meant for input,
    // and OpenOrderView opens or locks it by the order's state.
    auto *v = new QVBoxLayout(TabSheet3);
    auto *head = new QGridLayout;
    head->addWidget(new QLabel(K.Caption, TabSheet3), 0, 0);
    LabelDJID = new QLabel(TabSheet3);
    bsSkinSpeedButton14 = new QPushButton(QStringLiteral("返回(&C)"), TabSheet3);
    head->addWidget(LabelDJID, 0, 1);
    head->addWidget(bsSkinSpeedButton14, 0, 3);
    QorLabeledWLDWF = labeledEdit(TabSheet3, K.PartnerCaption, true);
    QorLabeledYWYF = labeledEdit(TabSheet3, QStringLiteral("业务"), true);
    QorLabeledDJRQF = labeledEdit(TabSheet3, QStringLiteral("单据日期"), true);
    head->addWidget(QorLabeledWLDWF, 1, 0);
    head->addWidget(QorLabeledYWYF, 1, 1);
    head->addWidget(QorLabeledDJRQF, 1, 2);
    v->addLayout(head);
    QorExGrid3 = new TQorExGrid(TabSheet3);
    v->addWidget(QorExGrid3, 1);
    auto *foot = new QHBoxLayout;
    QorLabeledZYF = labeledEdit(TabSheet3, QStringLiteral("摘要"), true);
    QorLabeledSSJEF = labeledEdit(TabSheet3, QStringLiteral("订金"), true);
    QorLabeledYSYFF = labeledEdit(TabSheet3, QStringLiteral("订货金额"), true);
    QorLabeledZDZKF = labeledEdit(TabSheet3, QStringLiteral("整单折扣率"), true);
    QorLabeledJSZHF = labeledEdit(TabSheet3, QStringLiteral("结算帐户"), true);
    QorCheckBox1 = new QCheckBox(K.AllCheck, TabSheet3);
    bsSkinSpeedButton11 = new QPushButton(QStringLiteral("打印(&P)"), TabSheet3);
    bsSkinSpeedButton12 = new QPushButton(QStringLiteral("预览(&V)"), TabSheet3);
    bsSkinSpeedButton1 = new QPushButton(K.MakeButton, TabSheet3);
    for (QWidget *w : std::initializer_list<QWidget *>{QorLabeledZYF, QorLabeledZDZKF, QorLabeledYSYFF, QorLabeledSSJEF,
                                                       QorLabeledJSZHF, QorCheckBox1, bsSkinSpeedButton11,
                                                       bsSkinSpeedButton12, bsSkinSpeedButton1})
        foot->addWidget(w);
    v->addLayout(foot);
    // Going to index 1 fires the page change handler of buildListPage, which queries the list
    // again.
    connect(bsSkinSpeedButton14, &QPushButton::clicked, this, [this] { RzPageControl1->setCurrentIndex(1); });
    // The signal is clicked, not toggled, so the setChecked(false) in OpenOrderView does not run
    // the handler and touch the quantities.
    connect(QorCheckBox1, &QCheckBox::clicked, this, &TXSDDForm::QorCheckBox1Click);
    connect(bsSkinSpeedButton1, &QPushButton::clicked, this, &TXSDDForm::bsSkinSpeedButton1Click);
    connect(bsSkinSpeedButton11, &QPushButton::clicked, this, [this] { PrintDocument(3, false); });
    connect(bsSkinSpeedButton12, &QPushButton::clicked, this, [this] { PrintDocument(3, true); });
}

// Shows the order of a list row. The header comes from the list's cells, hidden ones included, and
// only the goods lines are queried. It also sets the tags, ViewedOrderNo and ViewedTotal; the
// delivery later takes partner, staff and order number from here.
void TXSDDForm::OpenOrderView(int Row)
{
    // A call that arrives while an order is still being loaded is dropped, so two orders cannot
    // mix in the same fields.
    if (ListViewBusy)
        return;
    ListViewBusy = true;
    // The guard clears the flag on every way out, an exception included; a flag left set would
    // block each later opening.
    auto clear = qScopeGuard([] { ListViewBusy = false; });
    TQorExGrid *l = QorExGrid2;
    // Index 2 does not trigger the list query, so Row still points at the clicked order while the
    // cells below are read.
    RzPageControl1->setCurrentIndex(2);
    QorCheckBox1->setChecked(false);
    auto cell = [&](const char *n) { return l->GetCell(QString::fromLatin1(n), Row); };
    QorLabeledWLDWF->setText(cell("RYA"));
    // The id goes beside the name because the delivery is posted with both; the visible text alone
    // would not identify the partner.
    WLDWFTag = l->GetCellInt(QStringLiteral("RYAID"), Row);
    QorLabeledYWYF->setText(cell("RYB"));
    YWYFTag = l->GetCellInt(QStringLiteral("RYBID"), Row);
    // A date number that cannot be turned into text leaves the field blank instead of stopping the
    // whole view.
    try {
        QorLabeledDJRQF->setText(IntDateText(l->GetCellInt(QStringLiteral("RQA"), Row)));
    } catch (const std::exception &) {
        QorLabeledDJRQF->clear();
    }
    QorLabeledZYF->setText(cell("ZY"));
    // A blank cell stays blank, so a missing amount is not shown as a zero.
    const auto money = [&](const char *n) {
        const QString t = cell(n);
        return t.isEmpty() ? t : TextFmt::moneyText(TradeGrid::Num(t));
    };
    QorLabeledYSYFF->setText(money("DHJE"));
    QorLabeledZDZKF->setText(cell("ZDZK"));
    QorLabeledSSJEF->setText(money("JEF"));
    QorLabeledJSZHF->setText(AccountName(l->GetCellInt(QStringLiteral("JSZH"), Row)));
    // Three cases: Enabled "0" is reversed, red and cannot be printed; otherwise state 执行中 is
    // open, black and can be delivered; anything else is blue and can be printed but not
    // delivered. Reversal wins over the state text.
    const bool reversed = cell("Enabled") == QLatin1String("0");
    const bool open = !reversed && cell("DDBH") == QStringLiteral("执行中");
    const QColor colour = reversed ? QColor(Qt::red) : open ? QColor(Qt::black) : QColor(Qt::blue);
    bsSkinSpeedButton11->setEnabled(!reversed);
    bsSkinSpeedButton12->setEnabled(!reversed);
    QorCheckBox1->setEnabled(open);
    bsSkinSpeedButton1->setEnabled(open);
    ViewedTotal = TradeGrid::Num(cell("JE"));
    // SubmitDelivery and UpdateDeliveredQty use this number later, so it must remain that of the
    // order whose lines are in QorExGrid3.
    ViewedOrderNo = cell("DJID");
    LabelDJID->setText(QStringLiteral("单据号:") + ViewedOrderNo);
    // The grid as a whole is opened first; whether XFSL takes input is then decided for that
    // column alone, after the rows are loaded.
    QorExGrid3->SetGridReadOnly(false);
    TradeGrid::LoadRows(*QorExGrid3, TradeSql::OrderViewLines(ViewedOrderNo));
    // Row 0 is the header, so the rows are counted from 1 here and in the other loops.
    for (int r = 1; r < QorExGrid3->RowCount(); ++r)
        QorExGrid3->SetRowColor(r, colour);
    QorExGrid3->SetColEditReadOnly(QStringLiteral("XFSL"), !open);
}

// Ticked, each filled line gets its WFSL as XFSL, so a WFSL of 6 gives 6. Unticked, XFSL is
// blanked, amounts typed by hand included. Lines with an empty CheckInputCol are left alone.
void TXSDDForm::QorCheckBox1Click()
{
    TQorExGrid *g = QorExGrid3;
    for (int r = 1; r < g->RowCount(); ++r)
        if (!g->CellsByIndex(g->CheckInputCol, r).isEmpty())
            g->SetCell(QStringLiteral("XFSL"), r,
                       QorCheckBox1->isChecked() ? g->GetCell(QStringLiteral("WFSL"), r) : QString());
}

// Turns the order in view into an unsaved delivery. Lines with a positive XFSL are copied to
// QorExGrid4, the header is taken over, and the page is put into its editing state. Nothing is
// written to the server until SpeedButtonPOSTGClick.
void TXSDDForm::bsSkinSpeedButton1Click()
{
    TQorExGrid *v = QorExGrid3;
    // The current line is calculated before any XFSL is read, so this call must stay ahead of the
    // loop.
    v->CalcLine(v->Col(), false);
    // whether the order is done is decided on the server after the save, from what is delivered then
    bool any = false;
    for (int r = 1; r < v->RowCount() && !any; ++r)
        any = TradeGrid::Num(v->GetCell(QStringLiteral("XFSL"), r)) > 0;
    // Without a positive quantity the clerk stays on the order view, and the delivery page keeps
    // what it held.
    if (!any) {
        ShowControlTip(v, K.NothingTip, QStringLiteral("消息"));
        return;
    }
    RzPageControl1->setCurrentIndex(3);
    QorLabeledWLDWG->setText(QorLabeledWLDWF->text());
    WLDWGTag = WLDWFTag;
    TradeEdits::TakeItem(QorLabeledYWYG, QorLabeledYWYF->text(), YWYFTag);
    // The delivery person does not come from the order, so one left from an earlier delivery is
    // removed.
    TradeEdits::ClearEdit(QorLabeledSHR);
    QorLabeledDJRQG->setDate(Clock::now().date());
    TradeSteps::ShowPartnerBalanceIn(QorLabeledLSQKG, WLDWGTag);
    // While these footer fields are reset the grid still holds the previous delivery. Totals
    // worked out by their change handlers at this point do not count; the DeliveryTotals call
    // after the copy gives the real ones.
    QorLabeledZDZKG->setText(QorLabeledZDZKF->text());
    QorLabeledEditYHLTG->clear();
    QorLabeledSSJEG->clear();
    LabeledZYG->clear();
    TQorExGrid *d = QorExGrid4;
    // A saved delivery leaves the grid read-only, so it is opened before the old rows are cleared.
    d->SetGridReadOnly(false);
    d->ClearRows();
    // At least 50 rows leave room for added goods, and a longer order raises the number: a view of
    // 81 rows gives 81. The copy can therefore not run past the end.
    d->SetRowCount(std::max(50, v->RowCount()));
    int row = 0;
    // Lines without a positive quantity are skipped and the rest close up: XFSL of 5, blank and 2
    // in rows 1 to 3 fill delivery rows 1 and 2.
    for (int r = 1; r < v->RowCount(); ++r) {
        const QString x = v->GetCell(QStringLiteral("XFSL"), r);
        if (TradeGrid::Num(x) <= 0)
            continue;
        ++row;
        // Prices and discount are copied from the order line, not looked up from the goods again,
        // so the delivery keeps what was agreed in the order.
        for (const char *n : {"ML_ID", "ZC_ID", "ZC_MC", "GG", "DW", "YDJ", "ZKB", "DJ", "CKJ"})
            d->SetCell(QString::fromLatin1(n), row, v->GetCell(QString::fromLatin1(n), r));
        d->SetCell(QStringLiteral("SL"), row, x);
        // The amount is worked out anew for the quantity delivered now and rounded to cents: 3 at
        // 1.333 is 3.999 and becomes 4.
        d->SetCell(QStringLiteral("JE"), row,
                   TextFmt::floatToStr(
                       TextFmt::roundCents(TradeGrid::Num(x) * TradeGrid::Num(v->GetCell(QStringLiteral("DJ"), r)))));
        d->SetCell(QStringLiteral("InFJ"), row,
                   GoodsHasAttr(v->GetCellInt(QStringLiteral("ML_ID"), r), AttrKind) ? QStringLiteral("1")
                                                                                     : QStringLiteral("0"));
        // Marks the line as coming from the order. The grid's OnSelectCell locks its goods columns
        // by this mark, and the packet carries it to the server.
        d->SetCell(QStringLiteral("IsZ"), row, QStringLiteral("1"));
    }
    d->SetLineCount(row);
    LabelDDBH->clear();
    // Until the save this label shows the order number. Afterwards SubmitDelivery puts the new
    // document number here and moves the order number to LabelDDBH.
    LabelDJHG->setText(QStringLiteral("订单编号:") + ViewedOrderNo);
    // Needed for a second delivery in the same form, as the previous save switched the save button
    // and the fields off.
    SetDeliveryState(false);
    DeliveryTotals();
    // Going through column index 2 first makes the second call a real change of cell, even if the
    // cursor already stood on index 1.
    d->FocusCell(d->PositionOfColIndex(2), 1);
    d->FocusCell(d->PositionOfColIndex(1), 1);
}

// ---- delivery ----

void TXSDDForm::buildDeliveryPage()
{
    // Builds the delivery page. Changes of lines, discount or odd amount lead to DeliveryTotals, a
    // change of the paid amount only to the balance.
    auto *v = new QVBoxLayout(TabSheet4);
    auto *head = new QGridLayout;
    head->addWidget(new QLabel(K.BillName, TabSheet4), 0, 0);
    LabelDJHG = new QLabel(TabSheet4);
    LabelDDBH = new QLabel(TabSheet4);
    head->addWidget(LabelDJHG, 0, 1);
    head->addWidget(LabelDDBH, 0, 2);
    QorLabeledDJRQG = new TQorDatePicker(TabSheet4);
    QorLabeledDJRQG->setDisplayFormat(QStringLiteral("yyyy年MM月dd日"));
    QorLabeledWLDWG = labeledEdit(TabSheet4, K.PartnerCaption, true);
    QorLabeledYWYG = new TQorFindEdit(TabSheet4);
    QorLabeledYWYG->EditLabel()->setText(QStringLiteral("业务"));
    QorLabeledYWYG->SetHint(QStringLiteral("输入业务员"));
    QorLabeledSHR = new TQorFindEdit(TabSheet4);
    QorLabeledSHR->EditLabel()->setText(QStringLiteral("配送"));
    QorLabeledSHR->SetHint(QStringLiteral("默认客户自提"));
    head->addWidget(QorLabeledWLDWG, 1, 0);
    head->addWidget(QorLabeledYWYG, 1, 1);
    head->addWidget(QorLabeledSHR, 1, 2);
    if (!K.Sales) { // goods received have no delivery person
        QorLabeledSHR->hide();
        QorLabeledSHR->EditLabel()->hide();
    }
    head->addWidget(QorLabeledDJRQG, 1, 3);
    v->addLayout(head);
    QorExGrid4 = new TQorExGrid(TabSheet4);
    QorExGrid4->SetPubParent(this);
    v->addWidget(QorExGrid4, 1);
    auto *foot = new QHBoxLayout;
    QorLabeledZDZKG = labeledEdit(TabSheet4, QStringLiteral("整单折扣"), false);
    LabeledZYG = labeledEdit(TabSheet4, QStringLiteral("摘要"), false);
    QorLabeledLSQKG = labeledEdit(TabSheet4, QStringLiteral("历史欠款"), true);
    QorLabeledSSJEG = labeledEdit(TabSheet4, K.PaidCaption, false);
    QorLabeledSSJEG->SetHint(K.PaidHint);
    QorLabeledYSJEG = labeledEdit(TabSheet4, K.ReceivableCaption, true);
    QorLabeledBDQKG = labeledEdit(TabSheet4, QStringLiteral("本单欠款"), true);
    QorLabeledEditYHLTG = labeledEdit(TabSheet4, QStringLiteral("优惠零头"), false);
    MsgComboBoxG = new TMsgComboBox(TabSheet4);
    SpeedButtonPOSTG = new QPushButton(QStringLiteral("保存(&S)"), TabSheet4);
    SpeedButtonPrintG = new QPushButton(QStringLiteral("打印(&P)"), TabSheet4);
    SpeedButtonPViewG = new QPushButton(QStringLiteral("预览(&V)"), TabSheet4);
    bsSkinSpeedButtonCancelG = new QPushButton(QStringLiteral("取消(&C)"), TabSheet4);
    for (QWidget *w :
         std::initializer_list<QWidget *>{QorLabeledZDZKG, LabeledZYG, QorLabeledLSQKG, QorLabeledEditYHLTG,
                                          QorLabeledYSJEG, QorLabeledSSJEG, QorLabeledBDQKG, MsgComboBoxG})
        foot->addWidget(w);
    // the buttons on a line of their own, as on the bills: the paid amount shows its whole hint
    QorLabeledSSJEG->setMinimumWidth(QorLabeledSSJEG->fontMetrics().horizontalAdvance(QorLabeledSSJEG->Hint()) + 12);
    auto *buttons = new QHBoxLayout;
    buttons->addStretch(1);
    for (QWidget *w : std::initializer_list<QWidget *>{SpeedButtonPOSTG, SpeedButtonPrintG, SpeedButtonPViewG,
                                                       bsSkinSpeedButtonCancelG})
        buttons->addWidget(w);
    v->addLayout(foot);
    v->addLayout(buttons);
    wireFindEdit(QorLabeledYWYG, false, QorLabeledSHR);
    wireFindEdit(QorLabeledSHR, false, QorExGrid4);
    TradeEdits::WireLineGrid(QorExGrid4, Tasks, [this] { SetModified(true); });
    // A goods item chosen in the drop-down fills the current line. The list is hidden even when
    // nothing was chosen.
    QorExGrid4->SeleItemEvent = [this](QObject *, const QString &, qint32) {
        if (const auto g = TradeEdits::ChosenGoods(QorExGrid4))
            fillLine(QorExGrid4, QorExGrid4->Row(), *g, g->DJ, false);
        QorExGrid4->ListBox()->hide();
    };
    QorExGrid4->OnJEChange = [this](QObject *) { DeliveryTotals(); };
    // Decides on entry to a cell whether it can be edited. The read-only flag belongs to a whole
    // column while the rule depends on the row, so it is set again at each entry.
    QorExGrid4->OnSelectCell = [this](TCustomExGrid *, int c, int r, bool &can) {
        // The save button is off once the delivery is stored and while a save runs; then no lock
        // is changed and no attribute editor opens.
        if (!SpeedButtonPOSTG->isEnabled())
            return;
        TQorExGrid *g = QorExGrid4;
        const int idx = g->ColIndexAt(c);
        const bool fromOrder = g->GetCell(QStringLiteral("IsZ"), r) == QLatin1String("1");
        if (idx == TradeGrid::cZC_ID || idx == TradeGrid::cZC_MC || idx == TradeGrid::cGG || idx == TradeGrid::cDW) {
            // A line from the order keeps its goods, so these columns are locked on it; on a line
            // added here they are open.
            g->SetColEditReadOnly(g->Column(c)->ColName, fromOrder);
        } else if (idx == TradeGrid::cQT) {
            // QT is never typed into. The click opens the attribute editor instead, and only when
            // the line has a GG.
            can = false;
            if (!g->GetCell(QStringLiteral("GG"), r).trimmed().isEmpty())
                EditLineAttrs(Flags().LineAttrColumn, g->GetCellInt(QStringLiteral("ML_ID"), r), g, K.AttrDirection,
                              g->GetCell(QStringLiteral("QT"), r), r);
        } else if (idx == TradeGrid::cSL) {
            // As soon as the line has attribute text in QT, its quantity can no longer be typed
            // directly.
            g->SetColEditReadOnly(QStringLiteral("SL"), !g->GetCell(QStringLiteral("QT"), r).trimmed().isEmpty());
        } else if (idx >= TradeGrid::cYDJ && idx <= TradeGrid::cJE) {
            TradeEdits::LockPriceCell(g, c, r);
        }
    };
    QorExGrid4->OnButtonClick = [this](QWidget *) {
        TradeEdits::OpenGoodsPicker(QorExGrid4, [this](const TGoods &g) { AddDeliveryLine(g); });
    };
    // The tip does not stop the calculation here; the save makes the same check again and ends
    // there if it fails.
    QorLabeledZDZKG->OnChange = [this](QObject *) {
        TradeSteps::DiscountAccepted(QorLabeledZDZKG);
        DeliveryTotals();
    };
    QorLabeledEditYHLTG->OnChange = [this](QObject *) { DeliveryTotals(); };
    // This must not go through DeliveryTotals, which clears the paid amount and would wipe what
    // the clerk is typing.
    QorLabeledSSJEG->OnChange = [this](QObject *) { QorLabeledSSJEGChange(); };
    connect(SpeedButtonPOSTG, &QPushButton::clicked, this, &TXSDDForm::SpeedButtonPOSTGClick);
    connect(bsSkinSpeedButtonCancelG, &QPushButton::clicked, this, &TXSDDForm::bsSkinSpeedButtonCancelGClick);
    connect(SpeedButtonPrintG, &QPushButton::clicked, this, [this] { PrintDocument(4, false); });
    connect(SpeedButtonPViewG, &QPushButton::clicked, this, [this] { PrintDocument(4, true); });
}

// Puts goods from the picker into the current line. The last argument is true only for a sale with
// the fixed price option on and a price above 0, so goods without a price stay open to one.
void TXSDDForm::AddDeliveryLine(const TGoods &Goods)
{
    fillLine(QorExGrid4, QorExGrid4->Row(), Goods, Goods.DJ,
             K.Sales && ShopOptions.GetFixedPriceLock() && Goods.DJ > 0);
}

// Switches the page between its two states: editing, with save on and printing off, and stored,
// with the reverse. Printing thus waits until the document has its final number.
void TXSDDForm::SetDeliveryState(bool ReadOnly)
{
    QorLabeledDJRQG->setEnabled(!ReadOnly);
    MsgComboBoxG->setEnabled(!ReadOnly);
    QorExGrid4->SetGridReadOnly(ReadOnly);
    for (QLineEdit *e : std::initializer_list<QLineEdit *>{LabeledZYG, QorLabeledZDZKG, QorLabeledSSJEG})
        e->setReadOnly(ReadOnly);
    SpeedButtonPrintG->setEnabled(ReadOnly);
    SpeedButtonPViewG->setEnabled(ReadOnly);
    // The text is more than a label: bsSkinSpeedButtonCancelGClick reads it to choose the page to
    // go to.
    bsSkinSpeedButtonCancelG->setText(ReadOnly ? QStringLiteral("返回(&C)") : QStringLiteral("取消(&C)"));
    SpeedButtonPOSTG->setEnabled(!ReadOnly);
}

// Cancelling an unsaved delivery goes back to the order view, index 2, whose quantities are still
// there. After a save the button reads 返回 and leads to the list, index 1.
void TXSDDForm::bsSkinSpeedButtonCancelGClick()
{
    RzPageControl1->setCurrentIndex(bsSkinSpeedButtonCancelG->text() == QStringLiteral("取消(&C)") ? 2 : 1);
}

// Works out the receivable from the lines, the discount rate and the odd amount. Lines of 200 at
// rate 95 less 0.50 give 19000 - 50 = 18950 cents, shown as 189.50. Any call clears the paid
// amount, so it has to be entered after the last change to the lines.
void TXSDDForm::DeliveryTotals()
{
    DeliveryTotal = TradeGrid::Num(QorExGrid4->GetSumText(QStringLiteral("JE")));
    double disc = 100;
    DocPacket::DiscountRate(QorLabeledZDZKG->text(), disc);
    // Both parts are whole cents before they are subtracted, so no binary remainder gets into the
    // receivable.
    const double r = double(TextFmt::toCents(DeliveryTotal * disc / 100) -
                            TextFmt::toCents(DocPacket::AmountOr(QorLabeledEditYHLTG->text(), 0))) /
                     100;
    QorLabeledYSJEG->setText(TextFmt::moneyText(r));
    // The paid amount is cleared before the balance is written, because its change handler writes
    // the same balance field. The caption is reset too, as an earlier overpayment may have left
    // 找回金额 there.
    QorLabeledSSJEG->clear();
    QorLabeledBDQKG->setText(TextFmt::moneyText(r));
    QorLabeledBDQKG->EditLabel()->setText(QStringLiteral("本单欠款"));
}

// With 189.50 receivable, 200 paid shows 10.50 under 找回金额 and 100 paid shows 89.50 under 本单欠款.
void TXSDDForm::QorLabeledSSJEGChange()
{
    TradeSteps::ShowBalance(QorLabeledBDQKG, TradeGrid::Num(QorLabeledSSJEG->text()),
                            TradeGrid::Num(QorLabeledYSJEG->text()));
}

// The caption of the balance field tells what its amount means, so this and DeliveryChange read
// the same field and at most one of them is not 0.
double TXSDDForm::DeliveryArrears() const
{
    return TradeSteps::BalanceUnder(QorLabeledBDQKG, QStringLiteral("本单欠款"));
}

double TXSDDForm::DeliveryChange() const
{
    return TradeSteps::BalanceUnder(QorLabeledBDQKG, QStringLiteral("找回金额"));
}

// Checks the delivery, asks the open questions and then posts it. Each early return leaves the
// page as typed, and the SaveAttempt destructor gives the save button back.
void TXSDDForm::SpeedButtonPOSTGClick()
{
    // a delivery is a sales bill: it saves under the sales bill's right
    TradeSteps::SaveAttempt attempt(SpeedButtonPOSTG, HasRightByName(K.BillFormName, QStringLiteral("保存")),
                                    K.BillSaveTip, m_saving);
    if (!attempt.Started())
        return;
    TQorExGrid *g = QorExGrid4;
    if (!TradeSteps::DiscountAccepted(QorLabeledZDZKG))
        return;
    // The line under the cursor is calculated before the rows are collected and checked, so the
    // checks see its current figures.
    g->CalcLine(g->Col(), false);
    const QList<int> rows = TradeSteps::EnteredLines(g);
    if (rows.isEmpty())
        return;
    // The first entered line without a quantity ends the save before any question is asked.
    for (int r : rows)
        if (g->CellsByIndex(g->JSSL_Col, r).trimmed().isEmpty()) {
            ShowControlTip(g, QStringLiteral("请输入货品数量"), QStringLiteral("消息"));
            return;
        }
    // The questions come one after another, and the first Cancel skips the rest.
    if (!TradeSteps::ZeroPriceAccepted(g, rows) || !TradeSteps::BelowCostAccepted(g, rows) ||
        !TradeSteps::ArrearsAccepted(QorLabeledBDQKG))
        return;
    // A memo of blanks counts as empty. The default, made from the first entered line and the
    // partner name, goes into the edit because SubmitDelivery reads it from there.
    if (LabeledZYG->text().trimmed().isEmpty())
        LabeledZYG->setText(
            K.BillMemoFormat.arg(g->CellsByIndex(g->CheckInputCol, rows.first()), QorLabeledWLDWG->text()));
    // DocDate and the provisional number must be set before SubmitDelivery, which builds the
    // header from them. The final number comes with the server's reply.
    DocDate = TextFmt::dateToInt(QorLabeledDJRQG->date());
    DeliveryNo = K.BillPrefix + QString::number(DocDate);
    if (!SubmitDelivery())
        return;
    // Without this the destructor would switch the save button on again for a delivery that is
    // already stored.
    attempt.Saved();
    // A new id is taken only after success, so a repeated attempt after a failed post goes out
    // with the same PGUID.
    PGUID = TDataForm::NewGuid();
    SetModified(false);
}

// Posts the delivery, then does the follow-up writes and shows the stored document. False means
// the post was not accepted; after that point the result is true even if a follow-up fails, since
// a second save would store the delivery twice.
bool TXSDDForm::SubmitDelivery()
{
    DocPacket::Header h = DocPacket::SessionHeader(DeliveryNo, K.BillMC, LabeledZYG->text(), DocDate);
    h.Partner = QorLabeledWLDWG->text();
    h.PartnerId = WLDWGTag;
    h.Staff = QorLabeledYWYG->text().trimmed();
    h.StaffId = QorLabeledYWYG->Tag();
    h.Delivery = QorLabeledSHR->text();
    h.DeliveryId = QorLabeledSHR->Tag();
    h.AccountId = MsgComboBoxG->currentData().toInt();
    h.LinesTotal = DeliveryTotal;
    h.Receivable = TradeGrid::Num(QorLabeledYSJEG->text());
    // Change handed back is not income: with 189.50 receivable, 200 received and 10.50 change,
    // Paid is 189.50 and Arrears 0. With 100 received, Paid is 100 and Arrears 89.50.
    h.Paid = TradeGrid::Num(QorLabeledSSJEG->text()) - DeliveryChange();
    h.Arrears = DeliveryArrears();
    DocPacket::DiscountRate(QorLabeledZDZKG->text(), h.Discount);
    h.OddAmount = DocPacket::AmountOr(QorLabeledEditYHLTG->text(), 0);
    h.Sign = K.BillSign;
    h.OrderNo = ViewedOrderNo;
    const QString packet =
        DocPacket::Build(K.Sales ? DocPacket::Layout::SalesFromOrder : DocPacket::Layout::PurchaseFromOrder, h,
                         *QorExGrid4, QStringLiteral("CKJ,InFJ,IsZ"));
    QString reply, number;
    PostDocument(K.BillUrlFX, packet, PGUID, 79, reply);
    // On refusal nothing on the page has changed yet, so the clerk can correct it and save again.
    if (!DocPacket::ReplyAccepted(reply, DeliveryNo, number))
        return false;
    // From here on the document exists, so failures are collected and told together at the end.
    QStringList failed;
    if (K.Sales && !TradeSteps::WriteMemberPoints(h.PartnerId, h.Receivable, number))
        failed << QStringLiteral("会员积分");
    // Has to run before LoadRows replaces the lines below, because it reads the quantities from
    // the same grid.
    if (!UpdateDeliveredQty(ViewedOrderNo))
        failed << QStringLiteral("订单【%1】的已发货数量").arg(ViewedOrderNo);
    DeliveryNo = number;
    // Follows the quantity update so that the list shows the order's state after this delivery.
    QueryDocumentList();
    LabelDDBH->setText(QStringLiteral("订单编号:") + ViewedOrderNo);
    LabelDJHG->setText(QStringLiteral("单据编号:") + number);
    // The grid is filled from the stored document, so what is shown and printed afterwards is what
    // the server holds.
    TradeGrid::LoadRows(*QorExGrid4, TradeSql::DeliveryLines(number, K.BillLinesFXF));
    if (DataForm)
        CreateTime = DataForm->ServerNow(number);
    SetDeliveryState(true);
    TradeSteps::FollowUpFailed(failed);
    return true;
}

// The delivered quantities go to the order as one batch of relative updates, with the completion
// guarded by the lines' state at that moment (see TradeSql::DeliveredQty). Only goods that the
// order holds are sent; the quantities are those of the delivery grid before it is reloaded.
bool TXSDDForm::UpdateDeliveredQty(const QString &OrderNo)
{
    QList<TradeSql::DeliveredLine> lines;
    for (int r = 1; r < QorExGrid4->RowCount(); ++r) {
        const int id = QorExGrid4->GetCellInt(QStringLiteral("ML_ID"), r);
        // Empty rows have id 0. FindRowInt gives a row number from 1 for a hit, so a smaller
        // result means goods added on the delivery page that the order lacks.
        if (id == 0 || QorExGrid3->FindRowInt(QStringLiteral("ML_ID"), id, 0) < 1)
            continue;
        // Lines are not merged here: the same goods on two rows give two entries, each with its
        // own quantity.
        lines << TradeSql::DeliveredLine{id, TradeGrid::Num(QorExGrid4->GetCell(QStringLiteral("SL"), r))};
    }
    QString sql;
    // A quantity that cannot be written as a number stops the batch before anything is sent, so
    // the order is not updated in part. The caller then reports the failure along with the others.
    try {
        sql = TradeSql::DeliveredQty(OrderNo, lines);
    } catch (const Sql::NotANumber &) {
        Dialogs::messageBox(QStringLiteral("发货数量不是有效数字，不能保存！"), QStringLiteral("消息"),
                            Dialogs::IconError);
        return false;
    }
    // Without a data module the result is false as well, so the caller tells the clerk that the
    // order was not updated.
    return DataForm && DataForm->ExecSql(sql);
}
