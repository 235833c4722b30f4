/*
 * Turns the period, the goods or category edit, the branch edit and the empty-row toggle into one
 * procedure call and puts the reply into the grid. RunReport is the centre: buttons, picks and
 * period changes reach it through RunAndTell, scrolling through ScrollToBottom, export and print
 * through LoadAllPages. FPageNo and FAllLoaded carry the paging state between those calls, and
 * FillReportGrid replaces the rows on page 1 and appends on later pages. The dates of a run are
 * kept in fields, from which exports and printouts take the period in their headings.
 */
#include "kcbbunit.h"

#include "dataunit.h"
#include "excomctrls.h"
#include "httpcomm.h"
#include "jhexcelunit.h"
#include "listprint.h"
#include "myxml.h"
#include "pubfunbase.h"
#include "pubfunutil.h"
#include "pubvaredits.h"
#include "pubvarunit.h"
#include "qorexgrid.h"
#include "qorfindedit.h"
#include "reportfind.h"
#include "reportkeys.h"
#include "rights.h"
#include "shareddialogs.h"
#include "sqlquote.h"
#include "waitunit.h"

#include <QEvent>
#include <QPushButton>
#include <QScopeGuard>
#include <QTabWidget>

namespace {
const QString kKcTitle = QStringLiteral("库存报表");
const QString kKcPaperKey = QStringLiteral("库存报表明细纸张");
// These two captions are also the state of the toggle: HidesEmptyRows compares the button's text
// with this one, so the text must be set from these constants.
const QString kKcShowEmpty = QStringLiteral("显示空行");
const QString kKcHideEmpty = QStringLiteral("隐藏空行");
// The names serve twice: as grid columns and as the fields read from the reply of HPKC_MX_SUM, so
// both must keep the same spelling.
const QStringList kSumColumns{"SL0", "JE0", "SL1", "JE1", "SL2", "JE2", "SL3", "JE3"};

// The busy window around one step.
struct Busy {
    // The wait form may not exist yet; the step then runs without a busy window.
    Busy()
    {
        if (TWaitForm *w = SharedDialogs().WaitForm)
            w->ShowBusy();
    }
    // Closing in the destructor covers the early returns of a failed or overtaken run as well as
    // the normal end.
    ~Busy()
    {
        if (TWaitForm *w = SharedDialogs().WaitForm)
            w->close();
    }
};
} // namespace

TKCBBForm::TKCBBForm(QWidget *Owner) : ReportFormBase(Owner)
{
    setObjectName(QStringLiteral("KCBBForm"));
    setWindowTitle(kKcTitle);
    TitleLabel->setText(kKcTitle);
    QorLabeledWLDW = ReportFind::NewFindEdit(FirstPage);
    QorLabeledWLDW->SetHint(QStringLiteral("输入或选择货品或货品类别"));
    // the goods and branch edits on a line of their own below the period, as the flow report has them:
    // both keep the room for their whole hints within the default window
    TileBar->addWidget(QorLabeledWLDW, 1);
    QorFindEditCK = ReportFind::NewFindEdit(FirstPage, QStringLiteral("QorFindEditCK"));
    QorFindEditCK->EditLabel()->setText(QStringLiteral("分店"));
    QorFindEditCK->SetLabelPosition(lpLeft);
    QorFindEditCK->SetHint(QStringLiteral("输入分店名称关键字"));
    TileBar->addWidget(QorFindEditCK);
    bsSkinSpeedButton1 = AddButton(QStringLiteral("查询(&F)"));
    bsSkinSpeedButton2 = AddButton(QStringLiteral("导出(&S)"));
    bsSkinSpeedButton3 = AddButton(QStringLiteral("预览(&V)"));
    bsSkinSpeedButton4 = AddButton(QStringLiteral("打印(&P)"));
    bsSkinSpeedButtonKH = AddButton(kKcShowEmpty, TileBar);
    bsSkinSpeedButtonNF = AddButton(QStringLiteral("奶粉寄存表"), TileBar);

    // Names, captions and widths are parallel lists of thirteen entries, so a new column needs an
    // entry in each at the same position. ID is not among the visible columns, and kSumColumns
    // names those with a footer sum.
    QorExGrid1 = NewReportGrid(
        FirstPage, QStringLiteral("QorExGrid1"),
        {"GridCol0", "TM", "MC", "GG", "DW", "SL0", "JE0", "SL1", "JE1", "SL2", "JE2", "SL3", "JE3"},
        {QStringLiteral("行号"), QStringLiteral("货品代码"), QStringLiteral("品名"), QStringLiteral("规格型号"),
         QStringLiteral("单位"), QStringLiteral("期初结存(成本)|数量"), QStringLiteral("期初结存(成本)|金额"),
         QStringLiteral("期间进货(成本)|数量"), QStringLiteral("期间进货(成本)|金额"),
         QStringLiteral("期间出货(成本)|数量"), QStringLiteral("期间出货(成本)|金额"),
         QStringLiteral("期末结存(成本)|数量"), QStringLiteral("期末结存(成本)|金额")},
        {48, 85, 87, 129, 35, 58, 59, 57, 57, 58, 58, 59, 58}, {QStringLiteral("ID")}, kSumColumns.join(u','));
    QorExGrid1->HeaderHeight = 40;
    FirstLayout->addWidget(QorExGrid1, 1);
    QorExGrid1->ScrollToBottom = [this](QObject *) { ScrollToBottom(); };
    QorExGrid1->viewport()->installEventFilter(this);

    // A change of the period box runs the report only when PeriodChanged agrees.
    connect(MsgComboBox1, &QComboBox::currentIndexChanged, this, [this] {
        if (PeriodChanged())
            RunAndTell(MsgComboBox1);
    });
    connect(bsSkinSpeedButton1, &QPushButton::clicked, this, [this] { RunAndTell(bsSkinSpeedButton1); });
    connect(bsSkinSpeedButton2, &QPushButton::clicked, this, &TKCBBForm::ExportReport);
    connect(bsSkinSpeedButton3, &QPushButton::clicked, this, [this] { PrintReport(bsSkinSpeedButton3, true); });
    connect(bsSkinSpeedButton4, &QPushButton::clicked, this, [this] { PrintReport(bsSkinSpeedButton4, false); });
    connect(bsSkinSpeedButtonKH, &QPushButton::clicked, this, [this] {
        // The caption names what a click will do, not what is shown. With "显示空行" on the button
        // empty rows are hidden, so the click changes it to "隐藏空行" and the run that follows
        // includes them.
        bsSkinSpeedButtonKH->setText(HidesEmptyRows() ? kKcHideEmpty : kKcShowEmpty);
        RunAndTell(bsSkinSpeedButtonKH);
    });

    // both find edits: a pick (blanks removed), Enter with the list closed, the picker's choice run it
    ReportFind::Wire(
        QorLabeledWLDW, [] { return true; }, [this] { RunAndTell(QorLabeledWLDW); });
    ReportFind::Wire(
        QorFindEditCK, [] { return true; }, [this] { RunAndTell(QorFindEditCK); });
    QorLabeledWLDW->TextChange = [this](QObject *, const QString &Text, qint32) {
        const QString t = ReportFind::StartTyping(QorLabeledWLDW, Text);
        if (!t.isEmpty())
            ReportFind::FillList(QorLabeledWLDW, ReportKeys::LookupSql(ReportKeys::Goods, t), QString());
    };
    // the list holds goods items only: a category picked before must not turn a listed id into one
    QorLabeledWLDW->SeleItemEvent = [this, pick = QorLabeledWLDW->SeleItemEvent](QObject *Sender, const QString &Text,
                                                                                 qint32 Id) {
        // Must be set before pick, which starts the run that passes TagIsRecord to ReportSql. pick
        // is the handler Wire installed, copied before it is replaced, so this assignment has to
        // stay after the Wire call.
        QorLabeledWLDW->TagIsRecord = true;
        pick(Sender, Text, Id);
    };
    QorLabeledWLDW->ButtonClick = [this](QObject *) { ReportFind::OpenPicker(QorLabeledWLDW, ReportKeys::Goods); };
    QorFindEditCK->TextChange = [this](QObject *, const QString &Text, qint32) {
        const QString t = ReportFind::StartTyping(QorFindEditCK, Text);
        if (!t.isEmpty())
            ReportFind::FillList(QorFindEditCK, ReportKeys::LookupSql(ReportKeys::Branches, t), QStringLiteral("MC"));
    };
    QorFindEditCK->ButtonClick = [this](QObject *) {
        PubVar::FillWarehouseEdit(QorFindEditCK, true);
        QorFindEditCK->ShowList(true);
    };

    RegisterRight(objectName(), kKcTitle, 37, QStringLiteral("查看,打印,导出"), 4);
}

// Opens the form on the default branch and runs the first report at once. Without the view right
// it leaves before anything is set or queried.
void TKCBBForm::ShowStep()
{
    if (!CheckViewRight())
        return;
    CanClose = false;
    // The guard gives CanClose back on each way out, so the form cannot stay locked after the
    // first run.
    auto done = qScopeGuard([this] { CanClose = true; });
    bsSkinSpeedButtonNF->setVisible(PubVar::Flags().MilkDepositOn);
    // The text is set with the change event suppressed, because TextChange would treat it as
    // typing and look up branches. The tag follows, as it is the branch number the query uses.
    QorFindEditCK->SuppressChange = true;
    QorFindEditCK->setText(DataForm ? DataForm->DefaultWarehouseName : QString());
    QorFindEditCK->SuppressChange = false;
    QorFindEditCK->SetTag(DataForm ? DataForm->DefaultWarehouseId : 0);
    // With another RightsKind the edit is locked, so the report stays on the default branch set
    // above.
    QorFindEditCK->setEnabled(RightsKind == QLatin1String("2"));
    RzPageControl1->setCurrentIndex(0);
    QorExGrid1->InitOptions(true);
    ResetPeriod();
    FPageNo = 1;
    RunAndTell(bsSkinSpeedButton1);
    LoadPaper(kKcPaperKey);
}

// The columns follow the grid's own area, never narrower than their captions or a whole barcode.
bool TKCBBForm::eventFilter(QObject *Watched, QEvent *Event)
{
    if (Watched == QorExGrid1->viewport() && Event->type() == QEvent::Resize) {
        QorExGrid1->FitColumns();
        QorExGrid1->FitHeaderToFont();
        QorExGrid1->FitColumnToSample(QStringLiteral("TM"), QStringLiteral("0000000000000"));
    }
    return ReportFormBase::eventFilter(Watched, Event);
}

void TKCBBForm::Refresh()
{
    RunAndTell(bsSkinSpeedButton1);
}

bool TKCBBForm::HidesEmptyRows() const
{
    return bsSkinSpeedButtonKH->text() == kKcShowEmpty;
}

QString TKCBBForm::ReportSql(int GoodsTag, bool TagIsItem, const QString &Keyword, int PageNo, int From, int To,
                             int Branch, bool Hide)
{
    return ReportFind::StockProcSql(QStringLiteral("HPKC"), PageNo, PageLen, From, To, Branch, GoodsTag, TagIsItem,
                                    Keyword, Hide);
}

// Reads the controls, asks for one page and fills the grid, then sets the footers. The order
// matters: FPageNo must be right before FillReportGrid, which decides by it whether to replace or
// append, and FAllLoaded must be set before it, since a later page overwrites the flag from its
// own length.
bool TKCBBForm::RunReport(bool FirstPage)
{
    if (FirstPage && !PeriodInOrder())
        return false;
    // Kept so that a failed next page can be taken back: if page 3 fails, FPageNo returns to 2 and
    // the next scroll asks for page 3 again, leaving no gap in the rows.
    const int oldPage = FPageNo;
    FPageNo = FirstPage ? 1 : FPageNo + 1;
    FDateFrom = PickedFrom();
    FDateTo = PickedTo();
    FBranchID = QorFindEditCK->Tag();
    // A run counts as complete unless it turns out below to be the paged one, so filtered reports
    // and those without empty rows ask for no second page.
    FAllLoaded = true;
    bool wantTotals = false;
    const bool hide = HidesEmptyRows();
    const QString keyword = QorLabeledWLDW->text().trimmed();
    const int tag = QorLabeledWLDW->Tag();
    const QString sql =
        ReportSql(tag, QorLabeledWLDW->TagIsRecord, keyword, FPageNo, FDateFrom, FDateTo, FBranchID, hide);
    // No item, category or keyword means the report of all goods. It is paged only while empty
    // rows are shown, but the server's totals are fetched with its first page in both cases.
    if (tag == 0 && keyword.isEmpty()) {
        if (!hide)
            FAllLoaded = false;
        wantTotals = FPageNo == 1;
    }
    Busy busy;
    if (!FillReportGrid(sql, QorExGrid1)) {
        // the page is asked for again next time (a newer run has set its own)
        if (!FirstPage && !Overtaken())
            FPageNo = oldPage;
        return false;
    }
    if (wantTotals) {
        // the footers of a paged list are the server's totals; without them none shows, rather than
        // the loaded rows' or an earlier query's
        const std::unique_ptr<TQORNode> sums = AskFor(QorExGrid1, [&] {
            return QueryToNode(QStringLiteral("EXEC HPKC_MX_SUM %1,%2,%3").arg(FDateFrom).arg(FDateTo).arg(FBranchID));
        });
        // a newer run began meanwhile and has shown its own answer
        if (Overtaken())
            return false;
        // A failed totals query does not fail the run: the rows stay and the footers are set to
        // empty text.
        const bool whole = sums && !sums->Error;
        for (const QString &c : kSumColumns)
            QorExGrid1->SetFixedSum(c, whole ? sums->GetValue(c) : QString());
    } else if (FirstPage && FAllLoaded) {
        // A filtered run has all its rows in the grid, so the fixed totals of an earlier
        // unfiltered run are removed. On later pages neither branch applies, and the totals from
        // page 1 stay.
        for (const QString &c : kSumColumns)
            QorExGrid1->ClearFixedSum(c);
    }
    // Reached only with a successful answer, so a failed or overtaken run does not take over the
    // period.
    TakePeriod();
    return true;
}

// The period is checked here as well as in RunReport, because a refused period also returns false
// and would otherwise be told as a failed query. An overtaken run stays silent too, as the newer
// one reports for itself.
void TKCBBForm::RunAndTell(QWidget *At)
{
    if (PeriodInOrder() && !RunReport(true) && !Overtaken())
        QueryFailedTip(At);
}

// The query comes before the first change to the grid, so a failure leaves the old rows in place.
// Rows are then written after LineCount, which is 0 for page 1 and the number of rows loaded so
// far for later pages.
bool TKCBBForm::FillReportGrid(const QString &Sql, TQorExGrid *Grid)
{
    TMyXML doc;
    if (!AskFor(Grid, [&] { return QueryToDocument(doc, 1, Sql, false); }))
        return false;
    const int n = doc.RecordCount();
    // When a page is appended the selected row is kept, so the cursor does not jump while the
    // clerk scrolls; page 1 selects the first row.
    int select = Grid->Row();
    if (FPageNo < 2) {
        Grid->ClearRows();
        // Data rows start at 1, hence n + 1. A page of 45 rows gives a grid of 50, a filtered
        // reply of 120 rows one of 121.
        Grid->SetRowCount(std::max(50, n + 1));
        Grid->SetLineCount(0);
        select = 1;
    } else {
        Grid->SetRowCount(Grid->RowCount() + n);
        // A short page is the last one. With 100 goods, pages 1 and 2 bring 45 rows each and page
        // 3 brings 10, which ends the loading.
        FAllLoaded = n < PageLen;
    }
    for (int i = 0; i < n; ++i) {
        const int r = Grid->LineCount + 1;
        Grid->SetLineCount(r);
        // The reply tells its number of fields by an empty name after the last one.
        for (int k = 0;; ++k) {
            const QString name = doc.GetFieldName(i, k);
            if (name.isEmpty())
                break;
            // Fields without a column in the grid are skipped, so the procedure may return more
            // than is shown.
            if (Grid->ColByName(name))
                Grid->SetCell(name, r, doc.GetByIndex(i, k, QString()));
        }
    }
    Grid->SetGridReadOnly(true);
    Grid->SetRow(std::max(1, select));
    return true;
}

// Works because each later page updates FAllLoaded. When the rows fill the pages exactly, say 90,
// one more call returns none and ends the loop.
bool TKCBBForm::LoadAllPages()
{
    while (!FAllLoaded)
        if (!RunReport(false))
            return false;
    return true;
}

// Returns at once while a page is being fetched, since a second scroll event would otherwise ask
// for another page and advance FPageNo twice.
void TKCBBForm::ScrollToBottom()
{
    if (FAllLoaded || QorExGrid1->PageLoading)
        return;
    QorExGrid1->PageLoading = true;
    auto clear = qScopeGuard([this] { QorExGrid1->PageLoading = false; });
    if (!RunReport(false) && !Overtaken())
        QueryFailedTip(QorExGrid1);
}

void TKCBBForm::ExportReport()
{
    if (!LoadAllPages())
        return QueryFailedTip(bsSkinSpeedButton2);
    // Opened after the pages are loaded, because each RunReport closes the same wait form when it
    // ends.
    Busy busy;
    const QString title =
        QorFindEditCK->text() + QStringLiteral(" - ") +
        QStringLiteral("%1 - (%2)").arg(kKcTitle, IntDateText(FDateFrom) + u'-' + IntDateText(FDateTo));
    ExportGridToExcel(kKcTitle + QStringLiteral(".xls"), title,
                      BuildExportColumnList(QorExGrid1, QStringLiteral("MX"), false), QString(), 0, QorExGrid1,
                      QStringLiteral("TM"));
}

// The right and the row count are checked before the remaining pages are fetched, so a refused or
// empty printout costs no queries. The rows already loaded are enough to tell whether there is
// something to print.
void TKCBBForm::PrintReport(QWidget *Sender, bool Preview)
{
    if (!HasRight(this, QStringLiteral("打印")))
        return ShowControlTip(Sender, QStringLiteral("您未获得打印权限"), QStringLiteral("消息"));
    if (QorExGrid1->CountFilledRows() == 0)
        return ShowControlTip(Sender, QStringLiteral("没有可打印的记录！"), QStringLiteral("消息"));
    if (!LoadAllPages())
        return QueryFailedTip(Sender);
    printGrid(Preview);
}

// The period in the heading comes from the fields of the last run, not from the date boxes.
void TKCBBForm::printGrid(bool Preview)
{
    ListPrint::PrintGrid(QorExGrid1, kKcTitle, PaperSetting, kKcPaperKey,
                         IntDateText(FDateFrom) + u'-' + IntDateText(FDateTo), QStringLiteral("MX"), Preview,
                         QorFindEditCK->text() + u' ');
}
