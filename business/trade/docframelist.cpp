// List page of the goods bills: period query, reversal, quick view, export and list print.
#include "docframe.h"

#include "dataunit.h"
#include "dialogs.h"
#include "docviewframe.h"
#include "immeedit.h"
#include "msgeditunit.h"
#include "pubfunutil.h"
#include "pubvarunit.h"
#include "qorexgrid.h"
#include "rights.h"
#include "textfmt.h"
#include "tradeedits.h"
#include "tradegrid.h"
#include "tradeprint.h"
#include "tradesql.h"
#include "tradesteps.h"

#include "clock.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QScopeGuard>
#include <QTabWidget>
#include <QVBoxLayout>

using namespace PubVar;

// Set while a list click builds a view, against a second click meanwhile; one for every form.
bool ListViewBusy = false;

namespace {
// Matches the two action cells by column name, not by position, so it serves both the configured
// column set and the standard one. A position without a column yields false. The row is not looked
// at here; QorExGrid2SelectCell sorts out the lines that hold no data.
bool isListAction(const TQorExGrid *G, int ACol)
{
    const TGridCol *c = G->Column(ACol);
    return c && (c->ColName == QLatin1String("HC") || c->ColName == QLatin1String("MX"));
}
} // namespace

// Lays out the page, then the grid, and connects the handlers last, so filling the period combo
// while the page is being built cannot start a query through them.
void TDocFrameForm::buildListPage()
{
    auto *v = new QVBoxLayout(TabSheet2);
    auto *bar = new QHBoxLayout;
    bar->addWidget(new QLabel(K.ListTitle, TabSheet2));
    ImmeEdit1 = new TImmeEdit(TabSheet2);
    ImmeEdit1->setObjectName(QStringLiteral("ImmeEdit1"));
    ImmeEdit1->SetHint(K.ListHint);
    QorDatePicker2 = new TQorDatePicker(TabSheet2);
    QorDatePicker3 = new TQorDatePicker(TabSheet2);
    MsgComboBox3 = TradeEdits::NewPeriodCombo(TabSheet2);
    bsSkinSpeedButton10 = new QPushButton(QStringLiteral("查询(&F)"), TabSheet2);
    bsSkinSpeedButton5 = new QPushButton(QStringLiteral("导出(&S)"), TabSheet2);
    bsSkinSpeedButton6 = new QPushButton(QStringLiteral("打印(&P)"), TabSheet2);
    bsSkinSpeedButton7 = new QPushButton(QStringLiteral("预览(&V)"), TabSheet2);
    bsSkinSpeedButton8 = new QPushButton(QStringLiteral("返回(&C)"), TabSheet2);
    bar->addWidget(ImmeEdit1, 1);
    bar->addWidget(MsgComboBox3);
    bar->addWidget(QorDatePicker2);
    bar->addWidget(QorDatePicker3);
    // The buttons on a line of their own: the search box keeps the room for its whole hint.
    auto *actions = new QHBoxLayout;
    actions->addStretch(1);
    for (QPushButton *b :
         {bsSkinSpeedButton10, bsSkinSpeedButton5, bsSkinSpeedButton6, bsSkinSpeedButton7, bsSkinSpeedButton8}) {
        b->setAutoDefault(false);
        actions->addWidget(b);
    }
    v->addLayout(bar);
    v->addLayout(actions);
    QorExGrid2 = new TQorExGrid(TabSheet2);
    QorExGrid2->setObjectName(QStringLiteral("QorExGrid2"));
    v->addWidget(QorExGrid2, 1);

    if (!K.ListColumns.isEmpty()) {
        // One flag per configured column, all 1; the fields to be hidden are passed separately in
        // K.ListHidden.
        std::vector<int> shown(size_t(K.ListColumns.size()), 1);
        QorExGrid2->SetupColumns(K.ListColumns, K.ListCaptions, K.ListWidths, shown, {});
        TradeSteps::SetupListGrid(QorExGrid2, K.ListHidden);
    } else {
        QorExGrid2->SetupColumns(
            {"HH", "RQA", "DJID", "RYA", "JE", "YSYFJE", "JEF", "JSZH_MC", K.ListMidField, "RYB", "HC", "MX"},
            {QStringLiteral("行号"), QStringLiteral("单据日期"), QStringLiteral("单据编号"), K.ListPartnerCaption,
             K.ListAmountCaption, K.ReceivableCaption, K.PaidCaption, QStringLiteral("结算帐户"), K.ListMidCaption,
             QStringLiteral("业务"), QStringLiteral("红冲"), QStringLiteral("单据")},
            {48, 80, 120, 120, 80, 80, 80, 80, 120, 60, 50, 50}, {1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1}, {});
        QStringList hidden{"ZY", "ZDZK", "JEZK", "JSZH", "Enabled", "RYAID"};
        // The middle column is configurable and may be one of these fields. With K.ListMidField
        // "ZY" the hidden list shrinks to the other five, so the same field is not both shown and
        // hidden; with "DDBH" nothing is removed. The hidden fields are still read: JSZH for the
        // account name, ZY for the reversal memo.
        hidden.removeAll(K.ListMidField);
        TradeSteps::SetupListGrid(QorExGrid2, hidden);
    }
    for (const QString &n : K.ListSums.split(QLatin1Char(',')))
        if (TGridCol *c = QorExGrid2->ColByName(n))
            c->SetDataTypePro(dpCurrency);
    // the amounts of the standard list show as money too; their totals stay with the summed kinds
    if (K.ListColumns.isEmpty())
        for (const char *n : {"JE", "YSYFJE", "JEF"})
            if (TGridCol *c = QorExGrid2->ColByName(QLatin1String(n)); c && c->DataTypePro() != dpCurrency) {
                // Only columns not already made currency by K.ListSums get here. If K.ListSums
                // names just JE, then JE is skipped and keeps its footer setting, while YSYFJE and
                // JEF become currency with the footer sum switched off.
                c->SetDataTypePro(dpCurrency);
                c->ColSumFooter = false;
            }
    TradeGrid::ShowMoneyFixed(*QorExGrid2);

    connect(bsSkinSpeedButton10, &QPushButton::clicked, this, &TDocFrameForm::QueryDocumentList);
    connect(bsSkinSpeedButton8, &QPushButton::clicked, this, [this] { RzPageControl1->setCurrentIndex(0); });
    connect(bsSkinSpeedButton5, &QPushButton::clicked, this, &TDocFrameForm::ExportList);
    connect(bsSkinSpeedButton6, &QPushButton::clicked, this, [this] { PrintDocumentList(false); });
    connect(bsSkinSpeedButton7, &QPushButton::clicked, this, [this] { PrintDocumentList(true); });
    connect(MsgComboBox3, &QComboBox::currentIndexChanged, this, &TDocFrameForm::MsgComboBox3Change);
    ImmeEdit1->OnEnterClick = [this](QObject *) { QueryDocumentList(); };
    // A click on an action cell is refused as a selection and handled as a button press instead.
    // Other cells keep the value of can that the grid passed in.
    QorExGrid2->OnSelectCell = [this](TCustomExGrid *, int c, int r, bool &can) {
        if (isListAction(QorExGrid2, c)) {
            can = false;
            QorExGrid2SelectCell(c, r);
        }
    };
    // Entering page 1 by any route, including the return from a view, ends in TabSheet2Show and so
    // in a fresh query. Setting the index to 1 while page 1 is already current emits no signal and
    // reads nothing.
    connect(RzPageControl1, &QTabWidget::currentChanged, this, [this](int i) {
        if (i == 1)
            TabSheet2Show();
    });
}

// Without the view right the page is not changed and a tip appears at the button. With it, the
// page switch alone is enough, because the currentChanged connection starts the query.
void TDocFrameForm::bsSkinSpeedButtonHostClick()
{
    if (!HasRight(this, QStringLiteral("查看"))) {
        ShowControlTip(bsSkinSpeedButtonHost, QStringLiteral("您未获得查看权限"), QStringLiteral("消息"));
        return;
    }
    RzPageControl1->setCurrentIndex(1);
}

void TDocFrameForm::TabSheet2Show()
{
    // The period is set the first time only; the list is read at every show, so a bill saved or
    // reversed since is there.
    TradeSteps::FirstListShow(this, QorDatePicker2, QorDatePicker3, QorDatePicker1->date());
    // Has to follow FirstListShow, since the query takes its period from the two date pickers.
    QueryDocumentList();
}

// Queries only when ApplyPeriod reports true. The date pickers have no query connected on this
// page, so a date changed by hand takes effect at the next query by button, Enter or page change.
void TDocFrameForm::MsgComboBox3Change()
{
    if (TradeEdits::ApplyPeriod(MsgComboBox3->currentIndex(), QorDatePicker2, QorDatePicker3))
        QueryDocumentList();
}

void TDocFrameForm::QueryDocumentList()
{
    const int from = TextFmt::dateToInt(QorDatePicker2->date()), to = TextFmt::dateToInt(QorDatePicker3->date());
    const QString key = ImmeEdit1->Text().trimmed();
    // The middle column decides the statement: "DDBH" reads through BillList, any other field
    // through ReturnList, which also takes the second sort field. A new list kind must therefore
    // set K.ListMidField to suit its query as well as its caption.
    const QString sql = K.ListMidField == QLatin1String("DDBH")
                            ? TradeSql::BillList(K.Prefix, from, to, key)
                            : TradeSql::ReturnList(K.Prefix, from, to, key, K.ListSecondSort);
    TradeSteps::FillList(QorExGrid2, sql, K.ListSums, [this](int r) { DecorateListRow(QorExGrid2, r); });
}

// Runs for the rows FillList reports. The query supplies the account as an id in JSZH; the visible
// JSZH_MC cell gets the name looked up from it.
void TDocFrameForm::DecorateListRow(TQorExGrid *Grid, int Row)
{
    Grid->SetCell(QStringLiteral("JSZH_MC"), Row, AccountName(Grid->GetCellInt(QStringLiteral("JSZH"), Row)));
    TradeSteps::DecorateRow(Grid, Row);
}

void TDocFrameForm::QorExGrid2SelectCell(int ACol, int ARow)
{
    if (!QorExGrid2->IsDataLine(ARow))
        return;
    const TGridCol *col = QorExGrid2->Column(ACol);
    if (!col)
        return;
    // The click was refused as a selection, so the row is set here explicitly before the action
    // runs on it.
    QorExGrid2->SetRow(ARow);
    if (col->ColName == QLatin1String("HC"))
        ReverseRow(ARow);
    else if (col->ColName == QLatin1String("MX"))
        OpenView(QorExGrid2->GetCell(QStringLiteral("DJID"), ARow));
}

// Reverses the bill of one row and, for kinds with K.OrderFollowUp, then updates the order behind
// it. The memo is put together from the row before the reversal: a ZY of "A" and an amount of 120
// give "摘要:A，发生额:120". K.ReversalAmount names the column that supplies the amount.
void TDocFrameForm::ReverseRow(int Row)
{
    TQorExGrid *g = QorExGrid2;
    const QString memo = QStringLiteral("摘要:%1，发生额:%2")
                             .arg(g->GetCell(QStringLiteral("ZY"), Row), g->GetCell(K.ReversalAmount, Row));
    if (!TradeSteps::ReverseRow(g, Row, memo, K.ListSums) || !K.OrderFollowUp)
        return;
    const QString no = g->GetCell(QStringLiteral("DJID"), Row);
    // a delivery of an order gives its quantities back and reopens the order
    const QString order = DataForm->QueryScalar(TradeSql::OrderNoOf(no));
    // Only a reply of exactly 15 characters counts as an order number, so an empty reply for a
    // bill without an order ends here quietly. If reopening fails, the reversal stands and the
    // clerk is told which order's quantities were not updated.
    if (order.size() == 15 && !DataForm->ExecSql(TradeSql::ReopenOrder(order, no)))
        TradeSteps::FollowUpFailed({QStringLiteral("订单【%1】的已发货数量").arg(order)});
}

// Shows a bill of the list on page 2, with the way back leading to page 1 and the form's own
// prefix choosing the view.
void TDocFrameForm::OpenView(const QString &Number)
{
    openViewOn(Number, TabSheet3, 2, 1, false);
}

// One view frame at a time for the list and the related page: the one shown before is freed.
void TDocFrameForm::openViewOn(const QString &Number, QWidget *Sheet, int Page, int BackPage, bool Related)
{
    if (ListViewBusy)
        return;
    ListViewBusy = true;
    // Clears the flag on every way out, including the return when no frame could be made;
    // otherwise no form could open a view again.
    auto clear = qScopeGuard([] { ListViewBusy = false; });
    delete ViewFrame;
    // Must be cleared before NewViewFrame, because a null result returns early and would leave the
    // member pointing at the deleted frame.
    ViewFrame = nullptr;
    // the list shows this form's documents; the related page those of the related prefix
    TDocViewFrame *f = NewViewFrame(Related ? K.RelatedPrefix : K.Prefix, this);
    if (!f)
        return;
    ViewFrame = f;
    Sheet->layout()->addWidget(f);
    // BackPage is captured by value, as the click comes long after this call has ended. The
    // connection goes away with the button when the frame is deleted.
    connect(f->ButtonReturn, &QPushButton::clicked, this,
            [this, BackPage] { RzPageControl1->setCurrentIndex(BackPage); });
    f->LoadDocument(Number);
    // The page is switched only after the document has been loaded into the frame.
    RzPageControl1->setCurrentIndex(Page);
}

void TDocFrameForm::TabSheet3DblClick()
{
    RzPageControl1->setCurrentIndex(1);
}

// The empty list is reported before the right is checked, and either tip appears at the button
// that was pressed. Print and preview share the same checks and differ only in the flag handed to
// PrintList.
void TDocFrameForm::PrintDocumentList(bool Preview)
{
    QPushButton *b = Preview ? bsSkinSpeedButton7 : bsSkinSpeedButton6;
    if (QorExGrid2->LineCount < 1) {
        ShowControlTip(b, QStringLiteral("没有可打印的记录！"), QStringLiteral("消息"));
        return;
    }
    // the purchase list prints without the print right
    if (K.ListPrintRight && !HasRight(this, QStringLiteral("打印"))) {
        ShowControlTip(b, QStringLiteral("您未获得打印权限"), QStringLiteral("消息"));
        return;
    }
    TradePrint::PrintList(QorExGrid2, K.ListTitle, ListPaper, K.PaperKey, QorDatePicker2->date(),
                          QorDatePicker3->date(), Preview);
}

// The export right is asked for with every kind of bill; there is no switch for it as
// K.ListPrintRight is for printing. K.ExportExcluded is handed on with the grid and the period.
void TDocFrameForm::ExportList()
{
    if (!HasRight(this, QStringLiteral("导出"))) {
        ShowControlTip(bsSkinSpeedButton5, QStringLiteral("您未获得导出权限"), QStringLiteral("消息"));
        return;
    }
    TradePrint::ExportList(QorExGrid2, K.ListTitle, QorDatePicker2->date(), QorDatePicker3->date(), K.ExportExcluded);
}
