/*
 * Shows the opening balance, movements and closing balance of each cash or bank account for a
 * period, and on a second page the movements of one account with a running balance. LoadBalances
 * fills the first grid, and the link in its MX column opens the ledger page and calls LoadLedger.
 * The ledger takes the account id and opening balance from the current row of the first grid, so
 * the balances have to be loaded first. Both queries read XJYHView, where FX gives the direction
 * of an amount. Refresh reloads whichever of the two pages is showing.
 */
#include "xjyhbbunit.h"

#include "httpcomm.h"
#include "msgeditunit.h"
#include "myxml.h"
#include "qorctrls.h"
#include "qorexgrid.h"
#include "rights.h"
#include "sqlquote.h"
#include "textfmt.h"
#include "tradegrid.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QTabWidget>
#include <QVBoxLayout>
#include <cmath>

namespace {
const QString kXjTitle = QStringLiteral("现金银行报表");
const QString kXjPaperKey = QStringLiteral("现金银行明细纸张");

// Amounts of the ledger are summed in cents, so its last balance equals the account's 期末结存.
qint64 cents(double V)
{
    return TextFmt::toCents(V);
}
// Turns cents back into cell text without padding zeros: 15050 becomes 150.5 and 12025 becomes
// 120.25.
QString centsText(qint64 C)
{
    return QString::number(double(C) / 100, 'g', 15);
}
} // namespace

TXJYHBBForm::TXJYHBBForm(QWidget *Owner) : ReportFormBase(Owner)
{
    setObjectName(QStringLiteral("XJYHBBForm"));
    setWindowTitle(kXjTitle);
    TitleLabel->setText(kXjTitle);
    bsSkinSpeedButton1 = AddButton(QStringLiteral("查询(&F)"));
    bsSkinSpeedButton2 = AddButton(QStringLiteral("导出(&S)"));
    bsSkinSpeedButton3 = AddButton(QStringLiteral("预览(&V)"));
    bsSkinSpeedButton4 = AddButton(QStringLiteral("打印(&P)"));
    // ID has no heading; LoadLedger reads it from the row to query the account.
    QorExGrid1 = NewReportGrid(
        FirstPage, QStringLiteral("QorExGrid1"), {"GridCol0", "MC", "QC", "RZJE", "CZJE", "QM", "MX"},
        {QStringLiteral("行号"), QStringLiteral("结算帐户"), QStringLiteral("期初结存"), QStringLiteral("本期入帐"),
         QStringLiteral("本期出帐"), QStringLiteral("期末结存"), QStringLiteral("流水")},
        {48, 225, 135, 135, 135, 135, 41}, {QStringLiteral("ID")}, QStringLiteral("QC,RZJE,CZJE,QM"));
    // the opening and closing balances of an account are money here
    TradeGrid::ShowMoneyFixed(*QorExGrid1, QStringLiteral("QC,QM"));
    FirstLayout->addWidget(QorExGrid1, 1);

    LedgerPage = AddPage(QStringLiteral("货品统计_1"));
    Ledger = AddDetailBar(LedgerPage);
    Label2 = Ledger.Title;
    Label2->setText(QStringLiteral("现金银行流水"));
    QorDatePicker3 = new TQorDatePicker(LedgerPage);
    QorDatePicker4 = new TQorDatePicker(LedgerPage);
    // These dates only show the period of the ledger and cannot be edited; LoadLedger copies them
    // from the first page.
    for (TQorDatePicker *p : {QorDatePicker3, QorDatePicker4}) {
        p->setDisplayFormat(QStringLiteral("yyyy年MM月dd日"));
        p->setEnabled(false);
    }
    auto *dates = new QHBoxLayout;
    dates->addWidget(new QLabel(QStringLiteral("日期"), LedgerPage));
    dates->addWidget(QorDatePicker3);
    dates->addWidget(new QLabel(QStringLiteral("至"), LedgerPage));
    dates->addWidget(QorDatePicker4);
    dates->addStretch(1);
    // The cast is unchecked, so the layout that AddPage gives the page has to be a QVBoxLayout.
    static_cast<QVBoxLayout *>(LedgerPage->layout())->addLayout(dates);
    QorExGrid2 = NewReportGrid(
        LedgerPage, QStringLiteral("QorExGrid2"), {"GridCol0", "RQ", "SRJE", "ZCJE", "YE", "LBMC", "DJID"},
        {QStringLiteral("行号"), QStringLiteral("日期"), QStringLiteral("入帐"), QStringLiteral("出帐"),
         QStringLiteral("余额"), QStringLiteral("收支类型"), QStringLiteral("单据编号")},
        {48, 122, 140, 141, 140, 130, 131}, {}, QStringLiteral("SRJE,ZCJE"), QStringLiteral("YE"));
    TradeGrid::ShowMoneyFixed(*QorExGrid2, QStringLiteral("YE"));

    // The row passed in is ignored: LoadLedger works from the grid's current row, which also lets
    // Refresh call it without a click.
    WireLinkColumn(QorExGrid1, QStringLiteral("MX"), [this](int) {
        RzPageControl1->setCurrentWidget(LedgerPage);
        LoadLedger(QorExGrid1);
    });
    connect(MsgComboBox1, &QComboBox::currentIndexChanged, this, [this] {
        if (PeriodChanged())
            LoadBalances();
    });
    connect(bsSkinSpeedButton1, &QPushButton::clicked, this, &TXJYHBBForm::LoadBalances);
    connect(bsSkinSpeedButton2, &QPushButton::clicked, this, [this] {
        ExportReportGrid(bsSkinSpeedButton2, QorExGrid1, kXjTitle, QStringLiteral("MX"), QStringLiteral("TM"), false);
    });
    connect(bsSkinSpeedButton3, &QPushButton::clicked, this, [this] {
        PrintReportGrid(bsSkinSpeedButton3, QorExGrid1, kXjTitle, kXjPaperKey, QStringLiteral("MX"), true);
    });
    connect(bsSkinSpeedButton4, &QPushButton::clicked, this, [this] {
        PrintReportGrid(bsSkinSpeedButton4, QorExGrid1, kXjTitle, kXjPaperKey, QStringLiteral("MX"), false);
    });
    connect(Ledger.Export, &QPushButton::clicked, this,
            [this] { ExportReportGrid(Ledger.Export, QorExGrid2, Label2->text(), QString(), QString(), false); });
    connect(Ledger.Preview, &QPushButton::clicked, this, [this] {
        PrintReportGrid(Ledger.Preview, QorExGrid2, Label2->text(), kXjPaperKey, QStringLiteral("MX"), true);
    });
    connect(Ledger.Print, &QPushButton::clicked, this, [this] {
        PrintReportGrid(Ledger.Print, QorExGrid2, Label2->text(), kXjPaperKey, QStringLiteral("MX"), false);
    });
    RegisterRight(objectName(), kXjTitle, 35, QStringLiteral("查看,打印,导出"), 4);
}

void TXJYHBBForm::ShowStep()
{
    if (!CheckViewRight())
        return;
    // Stays false until the balances and the paper setting are loaded.
    CanClose = false;
    RzPageControl1->setCurrentIndex(0);
    QorExGrid1->InitOptions(false);
    QorExGrid2->InitOptions(false);
    // The period is set first because LoadBalances reads the picked dates.
    ResetPeriod();
    LoadBalances();
    LoadPaper(kXjPaperKey);
    CanClose = true;
}

void TXJYHBBForm::Refresh()
{
    // Reloading the ledger again takes the account from the current row of the balance grid.
    if (RzPageControl1->currentWidget() == LedgerPage)
        LoadLedger(QorExGrid1);
    else
        LoadBalances();
}

// QC sums the signed amounts before the first day and QM those up to and including the last, while
// RZJE and CZJE are unsigned sums of the two directions between them. With FX being 1 or -1 the
// columns agree: 100 opening, 50 in and 30 out give 120 closing. The sums are subqueries for each
// account with ISNULL, so an account without movements still gets a row, with zeros.
QString TXJYHBBForm::BalanceSql(int From, int To)
{
    return QStringLiteral("SELECT ID,MC,(SELECT ISNULL(SUM(FX*JE),0) FROM XJYHView WHERE JSFS=A.ID AND RQ<%1) QC,"
                          "(SELECT ISNULL(SUM(FX*JE),0) FROM XJYHView WHERE JSFS=A.ID AND RQ<=%2) QM,"
                          "(SELECT ISNULL(SUM(JE),0) FROM XJYHView WHERE JSFS=A.ID AND RQ BETWEEN %1 AND %2 AND FX=1) "
                          "RZJE,(SELECT ISNULL(SUM(JE),0) FROM XJYHView WHERE JSFS=A.ID AND RQ BETWEEN %1 AND %2 AND "
                          "FX=-1) CZJE FROM ML_JSZH A")
        .arg(From)
        .arg(To);
}

// Amounts come back signed by FX, which LoadLedger uses to pick the column. The order by date and
// then ID matters, since the running balance is added up in the order of the rows; ID settles the
// order within one date.
QString TXJYHBBForm::LedgerSql(const QString &AccountId, int From, int To)
{
    return QStringLiteral(
               "SELECT DJID,LBMC,JE*FX JE,RQ FROM XJYHView WHERE JSFS=%1 AND RQ BETWEEN %2 AND %3 ORDER BY RQ,ID")
        .arg(Sql::numText(AccountId))
        .arg(From)
        .arg(To);
}

void TXJYHBBForm::LoadBalances()
{
    if (!PeriodInOrder())
        return;
    const int from = PickedFrom(), to = PickedTo();
    if (!FillReportGrid(BalanceSql(from, to), QorExGrid1, {}, QStringLiteral("MX"), QStringLiteral("流水"))) {
        QueryFailedTip(bsSkinSpeedButton1);
        return;
    }
    // Records the period only when the grid really holds its balances; a failed query returns
    // before this.
    TakePeriod();
}

// Builds the ledger by hand instead of through FillReportGrid, because it needs an opening line
// before the records and a balance carried from row to row.
void TXJYHBBForm::LoadLedger(TQorExGrid *Grid)
{
    QorDatePicker3->setDate(QorDatePicker1->date());
    QorDatePicker4->setDate(QorDatePicker2->date());
    const int row = Grid->Row();
    const QString id = Grid->GetCell(QStringLiteral("ID"), row);
    bool ok = false;
    // An empty or unreadable cell leaves ok false, and the ledger then starts from 0.
    const double opening = Grid->GetCell(QStringLiteral("QC"), row).toDouble(&ok);
    Label2->setText(QStringLiteral("现金银行流水 - ") + Grid->GetCell(QStringLiteral("MC"), row));
    // The query is bounded by the recorded period, not by the pickers, because the opening balance
    // taken from the grid belongs to that period.
    auto doc = AskFor(QorExGrid2, [&] { return QueryToXml(LedgerSql(id, PeriodFrom, PeriodTo)); });
    // AskFor may give back nothing, so the pointer is tested before its Error flag. The rows of
    // the grid are not touched in either case.
    if (!doc || doc->Error) {
        QueryFailedTip(Ledger.Return);
        return;
    }
    TQorExGrid *g = QorExGrid2;
    const int n = doc->RecordCount();
    g->ClearRows();
    // Row 1 holds the opening balance and record i goes to row i + 2, so rows 0 to n + 1 are
    // needed: 60 records take 62 rows. Short ledgers still get 50.
    g->SetRowCount(std::max(50, n + 2));
    g->SetLineCount(1);
    // The balance is kept in whole cents so that no rounding error builds up over many rows.
    // Opening 100 is 10000; 50.5 in makes 15050, and 30.25 out then makes 12025, shown as 120.25.
    qint64 balance = cents(ok ? opening : 0);
    g->SetCell(QStringLiteral("RQ"), 1, QStringLiteral("上期结余"));
    g->SetCell(QStringLiteral("YE"), 1, centsText(balance));
    for (int i = 0; i < n; ++i) {
        const int r = i + 2;
        g->SetLineCount(r);
        for (const char *f : {"DJID", "LBMC", "RQ"})
            g->SetCell(QLatin1String(f), r, doc->GetStr(i, QLatin1String(f), QString()));
        const QString je = doc->GetStr(i, QStringLiteral("JE"), QString());
        const qint64 amount = cents(doc->GetFloat(i, QStringLiteral("JE"), 0));
        // The sign picks the column, and the outgoing side drops the leading minus from the text,
        // so -30.25 is shown as 30.25. A zero amount fills neither column, but its row and balance
        // still appear.
        if (amount > 0)
            g->SetCell(QStringLiteral("SRJE"), r, je);
        else if (amount < 0)
            g->SetCell(QStringLiteral("ZCJE"), r, je.mid(1));
        balance += amount;
        g->SetCell(QStringLiteral("YE"), r, centsText(balance));
    }
    g->SetGridReadOnly(true);
}
