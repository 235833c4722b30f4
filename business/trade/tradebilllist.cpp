// List page of the goods bills: period query, reversal, quick view, export and list print.
#include "tradebill.h"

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

namespace {
// Set while a quick view is being built, against a second click meanwhile.
bool QuickViewBusy = false;

// Positions of HC and MX in the column list of buildListPage, counted from 0 at HH; they must
// change with that list.
enum { lHC = 10, lMX = 11 };
} // namespace

// Builds the page once and wires it. Nothing is queried here: the list is filled when the tab is
// turned to, through TabSheet2Show.
void TTradeBillForm::buildListPage()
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
    for (QPushButton *b :
         {bsSkinSpeedButton10, bsSkinSpeedButton5, bsSkinSpeedButton6, bsSkinSpeedButton7, bsSkinSpeedButton8}) {
        b->setAutoDefault(false);
        bar->addWidget(b);
    }
    v->addLayout(bar);
    QorExGrid2 = new TQorExGrid(TabSheet2);
    QorExGrid2->setObjectName(QStringLiteral("QorExGrid2"));
    v->addWidget(QorExGrid2, 1);

    // Names, captions, widths and the last list run in parallel with twelve entries each, so a new
    // column needs an entry in all four.
    QorExGrid2->SetupColumns(
        {"HH", "RQA", "DJID", "RYA", "JE", "YSYFJE", "JEF", "JSZH_MC", "DDBH", "RYB", "HC", "MX"},
        {QStringLiteral("行号"), QStringLiteral("单据日期"), QStringLiteral("单据编号"), K.ListPartnerCaption,
         K.ListAmountCaption, K.ReceivableCaption, K.PaidCaption, QStringLiteral("结算帐户"),
         QStringLiteral("订单编号"), QStringLiteral("业务"), QStringLiteral("红冲"), QStringLiteral("单据")},
        {48, 80, 120, 120, 80, 80, 80, 80, 120, 60, 50, 50}, {1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1}, {});
    // Further fields of a saved bill that are used by name: ReverseRow reads ZY for its memo and
    // DecorateListRow reads JSZH.
    TradeSteps::SetupListGrid(QorExGrid2, {"ZY", "ZDZK", "JEZK", "JSZH", "Enabled", "RYAID"});
    for (const char *n : {"JE", "YSYFJE", "JEF"})
        QorExGrid2->ColByName(QString::fromLatin1(n))->SetDataTypePro(dpCurrency);

    connect(bsSkinSpeedButton10, &QPushButton::clicked, this, &TTradeBillForm::QueryDocumentList);
    connect(bsSkinSpeedButton8, &QPushButton::clicked, this, [this] { RzPageControl1->setCurrentIndex(0); });
    connect(bsSkinSpeedButton5, &QPushButton::clicked, this, &TTradeBillForm::ExportList);
    connect(bsSkinSpeedButton6, &QPushButton::clicked, this, [this] { PrintDocumentList(false); });
    connect(bsSkinSpeedButton7, &QPushButton::clicked, this, [this] { PrintDocumentList(true); });
    connect(MsgComboBox3, &QComboBox::currentIndexChanged, this, &TTradeBillForm::MsgComboBox3Change);
    ImmeEdit1->OnEnterClick = [this](QObject *) { QueryDocumentList(); };
    // The HC and MX cells act as buttons: the selection is refused and the click is carried out
    // instead. ColIndexAt turns the grid position into the index that lHC and lMX stand for.
    QorExGrid2->OnSelectCell = [this](TCustomExGrid *, int c, int r, bool &can) {
        const int idx = QorExGrid2->ColIndexAt(c);
        if (idx == lHC || idx == lMX) {
            can = false;
            QorExGrid2SelectCell(c, r);
        }
    };
    // Runs on each change to page 1, including the return from the quick view on page 2.
    connect(RzPageControl1, &QTabWidget::currentChanged, this, [this](int i) {
        if (i == 1)
            TabSheet2Show();
    });
}

void TTradeBillForm::bsSkinSpeedButtonHostClick()
{
    if (!HasRight(this, QStringLiteral("查看"))) {
        ShowControlTip(bsSkinSpeedButtonHost, QStringLiteral("您未获得查看权限"), QStringLiteral("消息"));
        return;
    }
    // Turning the page is enough; the currentChanged connection then reads the list.
    RzPageControl1->setCurrentIndex(1);
}

void TTradeBillForm::TabSheet2Show()
{
    // The period is set the first time only; the list is read at every show, so a bill saved or
    // reversed since is there.
    TradeSteps::FirstListShow(this, QorDatePicker2, QorDatePicker3, QorDatePicker1->date());
    QueryDocumentList();
}

// The list is read again only when ApplyPeriod returns true; otherwise the rows stay as they are.
void TTradeBillForm::MsgComboBox3Change()
{
    if (TradeEdits::ApplyPeriod(MsgComboBox3->currentIndex(), QorDatePicker2, QorDatePicker3))
        QueryDocumentList();
}

// Saved bills are limited by the kind's prefix, the two dates as integers and the trimmed search
// text. The callback decorates the rows, and the named columns are the three amounts.
void TTradeBillForm::QueryDocumentList()
{
    const QString sql = TradeSql::BillList(K.Prefix, TextFmt::dateToInt(QorDatePicker2->date()),
                                           TextFmt::dateToInt(QorDatePicker3->date()), ImmeEdit1->Text().trimmed());
    TradeSteps::FillList(QorExGrid2, sql, QStringLiteral("JE,YSYFJE,JEF"),
                         [this](int r) { DecorateListRow(QorExGrid2, r); });
}

// The query delivers the account as a number in JSZH; its name is looked up here and put in the
// visible JSZH_MC column.
void TTradeBillForm::DecorateListRow(TQorExGrid *Grid, int Row)
{
    Grid->SetCell(QStringLiteral("JSZH_MC"), Row, AccountName(Grid->GetCellInt(QStringLiteral("JSZH"), Row)));
    TradeSteps::DecorateRow(Grid, Row);
}

void TTradeBillForm::QorExGrid2SelectCell(int ACol, int ARow)
{
    if (!QorExGrid2->IsDataLine(ARow))
        return;
    const int idx = QorExGrid2->ColIndexAt(ACol);
    // OnSelectCell refused the selection, so the grid has not moved by itself; the row is made
    // current here before the action.
    QorExGrid2->SetRow(ARow);
    if (idx == lHC)
        ReverseRow(ARow);
    else if (idx == lMX)
        OpenView(QorExGrid2->GetCell(QStringLiteral("DJID"), ARow));
}

void TTradeBillForm::ReverseRow(int Row)
{
    TQorExGrid *g = QorExGrid2;
    // Both values go into one arg call, so a percent sign followed by a digit in the bill's memo
    // text is not taken for a placeholder.
    const QString memo = QStringLiteral("摘要:%1，发生额:%2")
                             .arg(g->GetCell(QStringLiteral("ZY"), Row), g->GetCell(QStringLiteral("JE"), Row));
    // The rest is for sales bills whose reversal went through; a purchase bill is finished here.
    if (!TradeSteps::ReverseRow(g, Row, memo, QStringLiteral("JE,YSYFJE,JEF")) || !K.Sales)
        return;
    const QString no = g->GetCell(QStringLiteral("DJID"), Row);
    // a delivery of an order gives its quantities back and reopens the order
    const QString order = DataForm->QueryScalar(TradeSql::OrderNoOf(no));
    // An order number has 15 characters; any other length, such as an empty answer, means there is
    // no order to reopen. The reversal is already done at this point, so a failure here is
    // reported and does not undo it.
    if (order.size() == 15 && !DataForm->ExecSql(TradeSql::ReopenOrder(order, no)))
        TradeSteps::FollowUpFailed({QStringLiteral("订单【%1】的已发货数量").arg(order)});
}

void TTradeBillForm::OpenView(const QString &Number)
{
    if (QuickViewBusy)
        return;
    QuickViewBusy = true;
    // Clears the flag however the function is left; otherwise one early exit would block the quick
    // view for the rest of the run.
    auto clear = qScopeGuard([] { QuickViewBusy = false; });
    // The previous view is kept until the next one is opened, and is null the first time. Its
    // return button merely turns the page, so the frame is not destroyed inside its own click.
    delete ViewFrame;
    ViewFrame = K.Sales ? static_cast<TDocViewFrame *>(new TXSDKJFrame(this)) : new TJHDKJFrame(this);
    TabSheet3->layout()->addWidget(ViewFrame);
    connect(ViewFrame->ButtonReturn, &QPushButton::clicked, this, &TTradeBillForm::TabSheet3DblClick);
    // Loaded before the page is turned, so the view does not come up empty first.
    ViewFrame->LoadDocument(Number);
    RzPageControl1->setCurrentIndex(2);
}

// Going back to page 1 also reads the list again, through the currentChanged connection.
void TTradeBillForm::TabSheet3DblClick()
{
    RzPageControl1->setCurrentIndex(1);
}

// The empty list is tested before the right, so a user without the right still gets the message
// about missing records. Both tips appear at the button that was pressed.
void TTradeBillForm::PrintDocumentList(bool Preview)
{
    QPushButton *b = Preview ? bsSkinSpeedButton7 : bsSkinSpeedButton6;
    if (QorExGrid2->LineCount < 1) {
        ShowControlTip(b, QStringLiteral("没有可打印的记录！"), QStringLiteral("消息"));
        return;
    }
    // the purchase list prints without the print right
    if (K.Sales && !HasRight(this, QStringLiteral("打印"))) {
        ShowControlTip(b, QStringLiteral("您未获得打印权限"), QStringLiteral("消息"));
        return;
    }
    TradePrint::PrintList(QorExGrid2, K.ListTitle, ListPaper, K.PaperKey, QorDatePicker2->date(),
                          QorDatePicker3->date(), Preview);
}

// Both kinds of bill need the export right, unlike printing. K.ExportExcluded is handed on with
// the grid, the title and the period.
void TTradeBillForm::ExportList()
{
    if (!HasRight(this, QStringLiteral("导出"))) {
        ShowControlTip(bsSkinSpeedButton5, QStringLiteral("您未获得导出权限"), QStringLiteral("消息"));
        return;
    }
    TradePrint::ExportList(QorExGrid2, K.ListTitle, QorDatePicker2->date(), QorDatePicker3->date(), K.ExportExcluded);
}
