/*
 * Builds a two-page form in which a list of partner balances leads to one partner's ledger. The
 * filter box supplies an id or a keyword to BalanceSql, and LoadBalances fills the first grid from
 * the answer. LoadLedger then takes the partner from that grid's current row, so the balances must
 * be loaded before a ledger can be. It asks for the sum before the period and for the vouchers
 * within it, and adds them up row by row. Both loaders write to their grid only after their
 * queries have succeeded.
 */
#include "ysyfbbunit.h"

#include "excomctrls.h"
#include "httpcomm.h"
#include "jhexcelunit.h"
#include "msgeditunit.h"
#include "myxml.h"
#include "qorctrls.h"
#include "qorexgrid.h"
#include "qorfindedit.h"
#include "reportfind.h"
#include "reportkeys.h"
#include "rights.h"
#include "sqlquote.h"
#include "textfmt.h"
#include "tradegrid.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QShowEvent>
#include <QTabWidget>
#include <QVBoxLayout>
#include <cmath>
#include <utility>

namespace {
const QString kYsTitle = QStringLiteral("应收应付报表");
const QString kYsLedger = QStringLiteral("应收应付明细");
// Both the balance list and the ledger print under this one key, and ShowStep loads it, so a
// change here affects both printouts.
const QString kYsPaperKey = QStringLiteral("应收应付明细纸张");

// Fifteen significant digits hide binary rounding noise: 0.1 + 0.2 gives "0.3". The comparison is
// also true for negative zero, which would otherwise print as "-0".
QString general(double V)
{
    return QString::number(V == 0 ? 0.0 : V, 'g', 15);
}
// the running balance is kept in cents, so many small amounts add up exactly
qint64 toCents(double V)
{
    return TextFmt::toCents(V);
}
} // namespace

// Nothing is queried here; the first load comes with ShowStep. The filter box is added after the
// loop that hides the date row's labels, and the date controls get new labels on the ledger page.
TYSYFBBForm::TYSYFBBForm(QWidget *Owner) : ReportFormBase(Owner)
{
    setObjectName(QStringLiteral("YSYFBBForm"));
    setWindowTitle(kYsTitle);
    TitleLabel->setText(kYsTitle);
    // the period belongs to the ledger page: the frame's date row moves there
    for (int i = CriteriaBar->count() - 1; i >= 1; --i)
        if (QWidget *w = CriteriaBar->itemAt(i)->widget())
            if (qobject_cast<QLabel *>(w))
                w->hide();
    QorLabeledWLDW = ReportFind::NewFindEdit(FirstPage);
    QorLabeledWLDW->SetHint(QStringLiteral("输入往来单位名称查找"));
    CriteriaBar->addWidget(QorLabeledWLDW, 1);
    bsSkinSpeedButton2 = AddButton(QStringLiteral("导出(&S)"));
    bsSkinSpeedButton3 = AddButton(QStringLiteral("预览(&V)"));
    bsSkinSpeedButton4 = AddButton(QStringLiteral("打印(&P)"));
    // ID is listed apart from the captioned columns, but it has to stay: LoadLedger reads the
    // partner's key from it.
    QorExGrid1 =
        NewReportGrid(FirstPage, QStringLiteral("QorExGrid1"), {"GridCol0", "DWMC", "YSYE", "YFYE", "CE", "MX"},
                      {QStringLiteral("行号"), QStringLiteral("往来单位"), QStringLiteral("应收余额"),
                       QStringLiteral("应付余额"), QStringLiteral("收付差额"), QStringLiteral("明细")},
                      {48, 300, 150, 150, 150, 50}, {QStringLiteral("ID")}, QStringLiteral("YSYE,YFYE,CE"));
    // the difference is money like the two balances it nets
    TradeGrid::ShowMoneyFixed(*QorExGrid1, QStringLiteral("CE"));
    FirstLayout->addWidget(QorExGrid1, 1);

    LedgerPage = AddPage(QStringLiteral("货品统计_1"));
    Ledger = AddDetailBar(LedgerPage);
    Label2 = Ledger.Title;
    Label2->setText(kYsLedger);
    auto *dates = new QHBoxLayout;
    dates->addWidget(new QLabel(QStringLiteral("日期"), LedgerPage));
    // Adding the frame's own pickers here takes them out of the criteria bar, since a widget
    // belongs to one layout at a time. They become children of LedgerPage once the row is added to
    // its layout.
    dates->addWidget(QorDatePicker1);
    dates->addWidget(new QLabel(QStringLiteral("至"), LedgerPage));
    dates->addWidget(QorDatePicker2);
    dates->addWidget(MsgComboBox1);
    bsSkinSpeedButton1 = AddButton(QStringLiteral("查询(&F)"), dates);
    dates->addStretch(1);
    // The cast is unchecked, so AddPage must keep giving its pages a QVBoxLayout.
    static_cast<QVBoxLayout *>(LedgerPage->layout())->addLayout(dates);
    QorExGrid2 = NewReportGrid(LedgerPage, QStringLiteral("QorExGrid2"),
                               {"GridCol0", "RQA", "DJID", "MC", "YSJE", "SSJE", "YFJE", "SFJE", "YE", "RYB"},
                               {QStringLiteral("行号"), QStringLiteral("日期"), QStringLiteral("单据编号"),
                                QStringLiteral("单据类型"), QStringLiteral("应收"), QStringLiteral("实收"),
                                QStringLiteral("应付"), QStringLiteral("实付"), QStringLiteral("余额(负为应付)"),
                                QStringLiteral("业务")},
                               {48, 80, 120, 90, 80, 80, 80, 80, 110, 70}, {QStringLiteral("Enabled")},
                               QStringLiteral("YSJE,SSJE,YFJE,SFJE"), QStringLiteral("YE"));
    QorExGrid2->HongChongFiledName = QStringLiteral("Enabled");
    TradeGrid::ShowMoneyFixed(*QorExGrid2, QStringLiteral("YE"));
    // a balance of nothing reads "0", not an empty cell
    for (auto [grid, cols] : {std::pair{QorExGrid1, "YSYE,YFYE,CE"}, std::pair{QorExGrid2, "YSJE,SSJE,YFJE,SFJE,YE"}})
        for (const QString &c : QString::fromLatin1(cols).split(QLatin1Char(',')))
            if (TGridCol *col = grid->ColByName(c))
                col->ShowZero = true;
    // Running balances have no meaningful total: rows of 100, 150 and 120 end at 120, not at 370.
    if (TGridCol *c = QorExGrid2->ColByName(QStringLiteral("YE")))
        c->ColSumFooter = false;

    // The row handed to the handler is ignored. LoadLedger goes by the grid's current row, so the
    // clicked row must be the current one by then.
    WireLinkColumn(QorExGrid1, QStringLiteral("MX"), [this](int) { LoadLedger(QorExGrid1, QorExGrid1); });
    // PeriodChanged() comes first in the test, so it runs even when no partner row is current;
    // only the load is skipped then.
    connect(MsgComboBox1, &QComboBox::currentIndexChanged, this, [this] {
        if (PeriodChanged() && QorExGrid1->IsDataLine(QorExGrid1->Row()))
            LoadLedger(QorExGrid1, MsgComboBox1);
    });
    connect(bsSkinSpeedButton1, &QPushButton::clicked, this, [this] { LoadLedger(QorExGrid1, bsSkinSpeedButton1); });
    // The argument order selects the overload that takes BlankFields before the grid and
    // TextFields last. The empty string therefore blanks no column, and "TM" is the list of text
    // columns. MX is left out because it holds only the link text.
    connect(bsSkinSpeedButton2, &QPushButton::clicked, this, [this] {
        const QString title = QStringLiteral("%1 - (%2)").arg(kYsTitle, RangeText());
        ExportGridToExcel(kYsTitle + QStringLiteral(".xls"), title,
                          BuildExportColumnList(QorExGrid1, QStringLiteral("MX"), false), QString(), 0, QorExGrid1,
                          QStringLiteral("TM"));
    });
    connect(bsSkinSpeedButton3, &QPushButton::clicked, this, [this] {
        PrintReportGrid(bsSkinSpeedButton3, QorExGrid1, kYsTitle, kYsPaperKey, QStringLiteral("MX"), true);
    });
    connect(bsSkinSpeedButton4, &QPushButton::clicked, this, [this] {
        PrintReportGrid(bsSkinSpeedButton4, QorExGrid1, kYsTitle, kYsPaperKey, QStringLiteral("MX"), false);
    });
    connect(Ledger.Export, &QPushButton::clicked, this,
            [this] { ExportReportGrid(Ledger.Export, QorExGrid2, Label2->text(), QString(), QString(), false); });
    connect(Ledger.Preview, &QPushButton::clicked, this,
            [this] { PrintReportGrid(Ledger.Preview, QorExGrid2, Label2->text(), kYsPaperKey, QString(), true); });
    connect(Ledger.Print, &QPushButton::clicked, this,
            [this] { PrintReportGrid(Ledger.Print, QorExGrid2, Label2->text(), kYsPaperKey, QString(), false); });

    QorLabeledWLDW->TextChange = [this](QObject *, const QString &Text, qint32) {
        const QString t = ReportFind::StartTyping(QorLabeledWLDW, Text);
        if (!t.isEmpty())
            ReportFind::FillList(QorLabeledWLDW, ReportKeys::LookupSql(ReportKeys::Customers, t),
                                 QStringLiteral("DWMC"));
    };
    QorLabeledWLDW->ButtonClick = [this](QObject *) { ReportFind::OpenPicker(QorLabeledWLDW, ReportKeys::Customers); };
    ReportFind::Wire(QorLabeledWLDW, {}, [this] { LoadBalances(QorLabeledWLDW); });
    // a pick from the drop-down names one partner
    auto pick = QorLabeledWLDW->SeleItemEvent;
    // Wraps the handler in place after Wire, so this must stay below that call. The flag is set
    // before the earlier handler runs, so a load started from there already sees a single partner
    // and not a group.
    QorLabeledWLDW->SeleItemEvent = [this, pick](QObject *S, const QString &Text, qint32 Id) {
        QorLabeledWLDW->TagIsRecord = true;
        pick(S, Text, Id);
    };
    // The right is registered under the object name, so setObjectName must have run before this.
    RegisterRight(objectName(), kYsTitle, 36, QStringLiteral("查看,打印,导出"), 4);
}

// m_stepRan is set even when the view right is missing, which tells showEvent that this showing
// has been dealt with.
void TYSYFBBForm::ShowStep()
{
    m_stepRan = true;
    if (!CheckViewRight())
        return;
    CanClose = false;
    RzPageControl1->setCurrentIndex(0);
    QorExGrid1->InitOptions(false);
    QorExGrid2->InitOptions(false);
    ResetPeriod();
    // The filter is cleared before the load because LoadBalances builds its query from the box.
    ReportFind::Clear(QorLabeledWLDW);
    LoadBalances(QorLabeledWLDW);
    LoadPaper(kYsPaperKey);
    CanClose = true;
}

// The flag is reset before the base class handles the event. If ShowStep runs in there, the flag
// is true afterwards and the balances are not queried twice. Spontaneous events come from the
// window system, such as restoring a minimised window, and cause no reload.
void TYSYFBBForm::showEvent(QShowEvent *Event)
{
    m_stepRan = false;
    ReportFormBase::showEvent(Event);
    if (!m_stepRan && !Event->spontaneous() && HasRight(this, QStringLiteral("查看")))
        LoadBalances(QorLabeledWLDW);
}

// With the ledger in front only the ledger is asked again; the balance list behind it keeps its
// figures and its current row, which names the partner.
void TYSYFBBForm::Refresh()
{
    if (RzPageControl1->currentWidget() == LedgerPage)
        LoadLedger(QorExGrid1, bsSkinSpeedButton1);
    else
        LoadBalances(QorLabeledWLDW);
}

// An id wins over a keyword, so text standing in the box beside an id is ignored; with neither,
// all balances are listed. Each variant has to deliver DWMC, YE and ID, the columns LoadBalances
// reads.
QString TYSYFBBForm::BalanceSql(qint32 Id, bool IsItem, const QString &Keyword)
{
    if (Id != 0 && IsItem)
        return QStringLiteral("SELECT * FROM YSYFView WHERE ID=%1").arg(Sql::num(Id));
    // An id that is not a single record stands for a branch of the code tree: if its JGBM is 01,
    // the pattern 01% matches 01 itself and every code beginning with it.
    if (Id != 0)
        return QStringLiteral("SELECT DWMC,YE,ID FROM YSYFView WHERE ID IN (SELECT ID FROM RY_GYS WHERE JGBM LIKE "
                              "(SELECT JGBM FROM RY_GYS WHERE ID=%1)+'%')")
            .arg(Sql::num(Id));
    // arg() replaces every %1 at once and leaves the outer percent signs as wildcards, so the
    // keyword abc becomes '%abc%' in all six conditions.
    if (!Keyword.isEmpty())
        return QStringLiteral("SELECT A.DWMC,YE,A.ID FROM YSYFView A INNER JOIN RY_GYS B ON A.ID=B.ID WHERE IsMJ=1 AND "
                              "(PY LIKE '%%1%' OR B.DWMC LIKE '%%1%' OR XM LIKE '%%1%' OR Phone LIKE '%%1%' OR "
                              "ZJPhone LIKE '%%1%' OR B.ID LIKE '%%1%')")
            .arg(Sql::like(Keyword));
    return QStringLiteral("SELECT * FROM YSYFView");
}

// Uses the same signed difference as the ledger loop: FX 1 with 100 due and 30 paid adds 70, FX -1
// subtracts it. The loop looks only at the sign of FX, so the two agree as long as FX is -1, 0 or
// 1. The date test is strict because LedgerSql includes the first day; a voucher of that day must
// not count twice.
QString TYSYFBBForm::OpeningSql(const QString &PartnerId, int From)
{
    return QStringLiteral("SELECT SUM(FX*(YSYFJE-JEF)) FROM DANJU WHERE RYAID=%1 AND RQA<%2")
        .arg(Sql::numText(PartnerId))
        .arg(From);
}

// The order matters to the result, since LoadLedger accumulates the balance in the order the rows
// arrive; CreateDT settles vouchers of the same day.
QString TYSYFBBForm::LedgerSql(const QString &PartnerId, int From, int To)
{
    return QStringLiteral("SELECT DJID,MC,RQA,RYB,YSYFJE,JEF,FX,Enabled FROM DANJU WHERE RYAID=%1 AND RQA BETWEEN %2 "
                          "AND %3 ORDER BY RQA,CreateDT")
        .arg(Sql::numText(PartnerId))
        .arg(From)
        .arg(To);
}

// A box holding only spaces counts as empty, as it does for the keyword in LoadBalances.
QString TYSYFBBForm::RangeText() const
{
    const QString t = QorLabeledWLDW->text().trimmed();
    return t.isEmpty() ? QStringLiteral("全部") : t;
}

QString TYSYFBBForm::PrintPeriod() const
{
    // the balance list has no period: its printout names the partners it shows
    if (RzPageControl1->currentWidget() != LedgerPage)
        return RangeText();
    return ReportFormBase::PrintPeriod();
}

void TYSYFBBForm::LoadBalances(QWidget *At)
{
    auto doc = AskFor(QorExGrid1, [&] {
        return QueryToXml(
            BalanceSql(QorLabeledWLDW->Tag(), QorLabeledWLDW->TagIsRecord, QorLabeledWLDW->text().trimmed()));
    });
    // A failed query returns before the grid is touched, so the previous list stays on screen.
    if (!doc || doc->Error) {
        QueryFailedTip(At ? At : QorLabeledWLDW);
        return;
    }
    TQorExGrid *g = QorExGrid1;
    const int n = doc->RecordCount();
    g->ClearRows();
    // Row 0 is the header, hence n + 1; short lists are padded with empty rows. 10 partners give
    // 50 rows, 80 give 81.
    g->SetRowCount(std::max(50, n + 1));
    g->SetLineCount(0);
    for (int i = 0; i < n; ++i) {
        const int r = i + 1;
        g->SetLineCount(r);
        g->SetCell(QStringLiteral("DWMC"), r, doc->GetStr(i, QStringLiteral("DWMC"), QString()));
        g->SetCell(QStringLiteral("ID"), r, doc->GetStr(i, QStringLiteral("ID"), QString()));
        // One signed balance fills three columns: 120.5 becomes 120.5, 0 and 120.5, while -80
        // becomes 0, 80 and -80.
        const double b = doc->GetFloat(i, QStringLiteral("YE"), 0);
        g->SetCell(QStringLiteral("YSYE"), r, b > 0 ? general(b) : QStringLiteral("0"));
        g->SetCell(QStringLiteral("YFYE"), r, b < 0 ? general(-b) : QStringLiteral("0"));
        g->SetCell(QStringLiteral("CE"), r, general(b));
        g->SetCell(QStringLiteral("MX"), r, QStringLiteral("明细"));
    }
    g->SetGridReadOnly(true);
    g->SetRow(1);
}

// Row, period order and both queries are checked first; period, title, page and grid change
// together only after that, so the heading used for export and print matches the rows.
void TYSYFBBForm::LoadLedger(TQorExGrid *Grid, QWidget *At)
{
    const int row = Grid->Row();
    if (!Grid->IsDataLine(row))
        return;
    const QString id = Grid->GetCell(QStringLiteral("ID"), row);
    const QString name = Grid->GetCell(QStringLiteral("DWMC"), row);
    if (!PeriodInOrder())
        return;
    // Kept in locals until the queries have succeeded; PeriodFrom and PeriodTo go on describing
    // the ledger already shown.
    const int from = PickedFrom(), to = PickedTo();
    // without the carried-forward balance every running balance would be wrong: nothing loads
    auto opening = AskFor(QorExGrid2, [&] { return QueryToXml(OpeningSql(id, from)); });
    // A failed opening query leaves doc null, so the single test below covers both queries.
    auto doc =
        opening && !opening->Error ? AskFor(QorExGrid2, [&] { return QueryToXml(LedgerSql(id, from, to)); }) : nullptr;
    if (!doc || doc->Error) {
        QueryFailedTip(At ? At : bsSkinSpeedButton1);
        return;
    }
    bool ok = false;
    // The SUM column has no name, so it is read by position. With no earlier vouchers SUM is NULL,
    // the text does not convert and the balance starts at 0.
    const double o = opening->RecordCount() > 0 ? opening->GetByIndex(0, 0, QString()).toDouble(&ok) : 0;
    qint64 balance = toCents(ok ? o : 0);
    PeriodFrom = from;
    PeriodTo = to;
    Label2->setText(kYsLedger + QStringLiteral(" - ") + name);
    RzPageControl1->setCurrentWidget(LedgerPage);
    TQorExGrid *g = QorExGrid2;
    const int n = doc->RecordCount();
    g->ClearRows();
    // Row 0 is the header and row 1 the carried balance, so vouchers start at row 2 and n of them
    // need n + 2 rows.
    g->SetRowCount(std::max(50, n + 2));
    g->SetLineCount(1);
    g->SetCell(QStringLiteral("RQA"), 1, QStringLiteral("上期结余"));
    g->SetCell(QStringLiteral("YE"), 1, general(double(balance) / 100));
    for (int i = 0; i < n; ++i) {
        const int r = i + 2;
        g->SetLineCount(r);
        for (const char *f : {"DJID", "MC", "RQA", "RYB", "Enabled"})
            g->SetCell(QLatin1String(f), r, doc->GetStr(i, QLatin1String(f), QString()));
        // A missing FX reads as 0 and enters neither branch: the row shows no amounts and repeats
        // the balance before it.
        const int k = doc->GetInt(i, QStringLiteral("FX"), 0);
        const QString due = doc->GetStr(i, QStringLiteral("YSYFJE"), QStringLiteral("0"));
        const QString paid = doc->GetStr(i, QStringLiteral("JEF"), QStringLiteral("0"));
        // Each amount is turned into cents before subtracting, so the difference is exact integer
        // arithmetic.
        const qint64 change = toCents(doc->GetFloat(i, QStringLiteral("YSYFJE"), 0)) -
                              toCents(doc->GetFloat(i, QStringLiteral("JEF"), 0));
        // From a balance of 100, FX 1 with 50 due and 20 paid gives 130; a following FX -1 with 40
        // due and nothing paid gives 90. Below zero the partner is owed money.
        if (k > 0) {
            g->SetCell(QStringLiteral("YSJE"), r, due.isEmpty() ? QStringLiteral("0") : due);
            g->SetCell(QStringLiteral("SSJE"), r, paid.isEmpty() ? QStringLiteral("0") : paid);
            g->SetCell(QStringLiteral("YFJE"), r, QStringLiteral("0"));
            g->SetCell(QStringLiteral("SFJE"), r, QStringLiteral("0"));
            balance += change;
        } else if (k < 0) {
            g->SetCell(QStringLiteral("YFJE"), r, due.isEmpty() ? QStringLiteral("0") : due);
            g->SetCell(QStringLiteral("SFJE"), r, paid.isEmpty() ? QStringLiteral("0") : paid);
            g->SetCell(QStringLiteral("YSJE"), r, QStringLiteral("0"));
            g->SetCell(QStringLiteral("SSJE"), r, QStringLiteral("0"));
            balance -= change;
        }
        g->SetCell(QStringLiteral("YE"), r, general(double(balance) / 100));
    }
    g->SetGridReadOnly(true);
}
