/*
 * Shows stock movement over a period: a first page lists quantity in, quantity out and their
 * difference per item, a second the document lines of one item. RunReport builds a statement with
 * PageSql and lets fillPage write the answer; scrolling to the bottom appends the next page from
 * the kept PeriodFrom, PeriodTo and QueryBranch. PageNo and LastPage record how far the list has
 * got, and printing or exporting it first loads the rest through LoadAllPages. The link column
 * calls openFlow, which must set FlowGoodsId and the dates before LoadGoodsFlow queries with them.
 */
#include "hplsbbunit.h"

#include "reportfind.h"

#include "dataunit.h"
#include "httpcomm.h"
#include "jhexcelunit.h"
#include "listprint.h"
#include "msgeditunit.h"
#include "myxml.h"
#include "pubfunbase.h"
#include "pubfunutil.h"
#include "pubvaredits.h"
#include "qorctrls.h"
#include "qorexgrid.h"
#include "qorfindedit.h"
#include "qornode.h"
#include "reportkeyedit.h"
#include "reportkeys.h"
#include "rights.h"
#include "shareddialogs.h"
#include "sqlquote.h"
#include "textfmt.h"
#include "tradeedits.h"
#include "waitunit.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QScopeGuard>
#include <QTabWidget>
#include <QVBoxLayout>
#include <cmath>

namespace {
const QString kLsTitle = QStringLiteral("货品流水报表");
const QString kLsFlowTitle = QStringLiteral("货品流水帐");
const QString kLsPaperKey = QStringLiteral("货品流水报表纸张");
// These two captions are also the state of the switch: HideEmpty compares the button's text with
// kShowEmpty, so a different text on the button changes what is queried.
const QString kShowEmpty = QStringLiteral("显示空行");
const QString kHideEmpty = QStringLiteral("隐藏空行");

// The busy animation for the length of a scope, closed also when the step fails.
auto busy()
{
    // The caller must keep the returned guard in a named variable, since a discarded one closes
    // the animation at once. Without a wait window both ends do nothing.
    TWaitForm *wait = SharedDialogs().WaitForm;
    if (wait)
        wait->ShowBusy();
    return qScopeGuard([wait] {
        if (wait)
            wait->close();
    });
}
} // namespace

// Builds both pages and wires their events, but runs no report itself: the first query comes from
// ShowStep, once branch and period have their starting values.
THPLSBBForm::THPLSBBForm(QWidget *Owner) : ReportFormBase(Owner)
{
    setObjectName(QStringLiteral("HPLSBBForm"));
    setWindowTitle(kLsTitle);
    TitleLabel->setText(kLsTitle);
    QorLabeledWLDW =
        ReportKeyEdit::NewEdit(FirstPage, QStringLiteral("QorLabeledWLDW"), QStringLiteral("输入或选择货品或货品类别"));
    QorLabeledWLDW->SetPubParent(FirstPage);
    TileBar->addWidget(QorLabeledWLDW, 1);
    TileBar->addWidget(new QLabel(QStringLiteral("分店"), FirstPage));
    QorFindEditCK =
        ReportKeyEdit::NewEdit(FirstPage, QStringLiteral("QorFindEditCK"), QStringLiteral("输入分店名称关键字"));
    TileBar->addWidget(QorFindEditCK);
    bsSkinSpeedButtonKH = AddButton(kShowEmpty, TileBar);
    bsSkinSpeedButton1 = AddButton(QStringLiteral("查询(&F)"));
    bsSkinSpeedButton2 = AddButton(QStringLiteral("导出(&S)"));
    bsSkinSpeedButton3 = AddButton(QStringLiteral("预览(&V)"));
    bsSkinSpeedButton4 = AddButton(QStringLiteral("打印(&P)"));
    // ID is named apart from the shown columns. The answer fills it by field name like the others,
    // and openFlow reads it to know which item was clicked.
    QorExGrid1 = NewReportGrid(
        FirstPage, QStringLiteral("QorExGrid1"), {"GridCol0", "TM", "MC", "GG", "DW", "SL1", "SL2", "CE", "LS"},
        {QStringLiteral("行号"), QStringLiteral("货品代码"), QStringLiteral("品名"), QStringLiteral("规格型号"),
         QStringLiteral("单位"), QStringLiteral("入库数量"), QStringLiteral("出库数量"), QStringLiteral("差额"),
         QStringLiteral("流水")},
        {48, 99, 132, 237, 62, 71, 70, 70, 63}, {QStringLiteral("ID")}, QStringLiteral("SL1,SL2,CE"));
    QorExGrid1->HeaderHeight = 40;
    FirstLayout->addWidget(QorExGrid1, 1);

    FlowPage = AddPage(QStringLiteral("流水_1"));
    Flow = AddDetailBar(FlowPage);
    LabelDMMCGG = Flow.Title;
    LabelDMMCGG->setObjectName(QStringLiteral("LabelDMMCGG"));
    auto *criteria = new QHBoxLayout;
    MsgComboBox2 = TradeEdits::NewPeriodCombo(FlowPage);
    MsgComboBox2->setObjectName(QStringLiteral("MsgComboBox2"));
    QorDatePicker3 = new TQorDatePicker(FlowPage);
    QorDatePicker4 = new TQorDatePicker(FlowPage);
    // Both dates start disabled and are set through the period combo, by TradeEdits::ApplyPeriod.
    for (TQorDatePicker *p : {QorDatePicker3, QorDatePicker4}) {
        p->setDisplayFormat(QStringLiteral("yyyy年MM月dd日"));
        p->setEnabled(false);
    }
    // This edit only displays the branch name that openFlow copies into it. LoadGoodsFlow takes
    // the branch from the Tag of QorFindEditCK on the first page.
    QorFindEditCK2 = ReportKeyEdit::NewEdit(FlowPage, QStringLiteral("QorFindEditCK2"), QString());
    QorFindEditCK2->setEnabled(false);
    criteria->addWidget(new QLabel(QStringLiteral("日期"), FlowPage));
    criteria->addWidget(QorDatePicker3);
    criteria->addWidget(new QLabel(QStringLiteral("至"), FlowPage));
    criteria->addWidget(QorDatePicker4);
    criteria->addWidget(MsgComboBox2);
    criteria->addWidget(new QLabel(QStringLiteral("分店"), FlowPage));
    criteria->addWidget(QorFindEditCK2);
    bsSkinSpeedButton9 = AddButton(QStringLiteral("查询(&F)"), criteria);
    criteria->addStretch(1);
    // Index 1 puts the criteria directly after the page's first layout item. The cast is
    // unchecked, so the page's layout has to be a QVBoxLayout.
    static_cast<QVBoxLayout *>(FlowPage->layout())->insertLayout(1, criteria);
    QorExGrid2 = NewReportGrid(FlowPage, QStringLiteral("QorExGrid2"),
                               {"GridCol0", "RQ", "DJID", "MC", "SL", "DJ", "JE", "RYA", "RYB", "ZDR", "HC"},
                               {QStringLiteral("行号"), QStringLiteral("日期"), QStringLiteral("单据编号"),
                                QStringLiteral("单据类型"), QStringLiteral("数量"), QStringLiteral("单价"),
                                QStringLiteral("金额"), QStringLiteral("往来单位"), QStringLiteral("业务"),
                                QStringLiteral("制单"), QStringLiteral("红冲")},
                               {48, 87, 108, 91, 83, 70, 70, 116, 62, 63, 51}, {QStringLiteral("Enabled")},
                               QStringLiteral("SL,JE"), QStringLiteral("DJ"));
    QorExGrid2->HeaderHeight = 40;
    // a reversed document's line is drawn in the reversal colour
    QorExGrid2->HongChongFiledName = QStringLiteral("Enabled");

    ReportKeyEdit::Wire(
        QorLabeledWLDW, [] { return int(ReportKeys::Goods); }, [this] { RunReport(true); });
    QorFindEditCK->TextChange = [this](QObject *, const QString &t, qint32) { branchTextChanged(t); };
    // The picked item is taken into the edit before the run, because RunReport reads the branch
    // from the edit's Tag and not from its text.
    QorFindEditCK->SeleItemEvent = [this](QObject *, const QString &t, qint32 id) {
        TradeEdits::TakeItem(QorFindEditCK, t, id);
        QorFindEditCK->ClearItems();
        RunReport(true);
    };
    QorFindEditCK->ButtonClick = [this](QObject *) {
        PubVar::FillWarehouseEdit(QorFindEditCK, true);
        QorFindEditCK->ListBox()->setFocus();
    };
    ReportFind::EnterRuns(QorFindEditCK, [this] { RunReport(true); });
    QorFindEditCK->OnKeyDown = [this](QObject *, int &Key, Qt::KeyboardModifiers) {
        if (Key == Qt::Key_Escape && QorFindEditCK->ListVisible())
            QorFindEditCK->ClearItems();
    };
    QorFindEditCK->OnClickOut = [this](QObject *) { QorFindEditCK->ClearItems(); };
    // PageLoading keeps a second scroll event from asking for the same page while the first answer
    // is still awaited. The guard resets it on failure too, so a later scroll can try again.
    QorExGrid1->ScrollToBottom = [this](QObject *) {
        if (LastPage || QorExGrid1->PageLoading)
            return;
        QorExGrid1->PageLoading = true;
        auto clear = qScopeGuard([this] { QorExGrid1->PageLoading = false; });
        RunReport(false);
    };
    WireLinkColumn(QorExGrid1, QStringLiteral("LS"), [this](int Row) { openFlow(Row); });

    connect(MsgComboBox1, &QComboBox::currentIndexChanged, this, [this] {
        if (PeriodChanged())
            RunReport(true);
    });
    connect(bsSkinSpeedButton1, &QPushButton::clicked, this, [this] { RunReport(true); });
    // The caption names what the next click does: while empty rows are hidden it offers to show
    // them. HideEmpty gives the state before the click, so the text is set to the opposite one,
    // and page 1 is queried anew because the row set changes.
    connect(bsSkinSpeedButtonKH, &QPushButton::clicked, this, [this] {
        bsSkinSpeedButtonKH->setText(HideEmpty() ? kHideEmpty : kShowEmpty);
        RunReport(true);
    });
    connect(bsSkinSpeedButton2, &QPushButton::clicked, this, [this] {
        // The grid may hold only the pages scrolled to so far, so the remaining ones are fetched
        // first. If one fails, no file is written.
        auto done = busy();
        if (!LoadAllPages())
            return;
        const QString title =
            QorFindEditCK->text() + QStringLiteral(" - ") + QStringLiteral("%1 - (%2)").arg(kLsTitle, PrintPeriod());
        ExportGridToExcel(kLsTitle + QStringLiteral(".xls"), title,
                          BuildExportColumnList(QorExGrid1, QStringLiteral("LS"), false), QString(), 0, QorExGrid1,
                          QStringLiteral("TM"));
    });
    connect(bsSkinSpeedButton3, &QPushButton::clicked, this, [this] { printMain(bsSkinSpeedButton3, true); });
    connect(bsSkinSpeedButton4, &QPushButton::clicked, this, [this] { printMain(bsSkinSpeedButton4, false); });

    // ApplyPeriod fills the two flow dates and tells whether to load at once. openFlow blocks this
    // signal while it sets the combo, otherwise the flow could be queried before its dates are
    // final.
    connect(MsgComboBox2, &QComboBox::currentIndexChanged, this, [this](int Index) {
        if (TradeEdits::ApplyPeriod(Index, QorDatePicker3, QorDatePicker4))
            LoadGoodsFlow();
    });
    connect(bsSkinSpeedButton9, &QPushButton::clicked, this, &THPLSBBForm::LoadGoodsFlow);
    auto printFlow = [this](QWidget *Sender, bool Preview) {
        if (!HasRight(this, QStringLiteral("打印"))) {
            ShowControlTip(Sender, QStringLiteral("您未获得打印权限"), QStringLiteral("消息"));
            return;
        }
        if (QorExGrid2->CountFilledRows() == 0) {
            ShowControlTip(Sender, QStringLiteral("没有可打印的记录！"), QStringLiteral("消息"));
            return;
        }
        // The period is read from the flow page's own pickers, which may differ from the period of
        // the list on the first page.
        const int from = TextFmt::dateToInt(QorDatePicker3->date()), to = TextFmt::dateToInt(QorDatePicker4->date());
        ListPrint::PrintGrid(QorExGrid2, kLsFlowTitle, PaperSetting, kLsPaperKey,
                             IntDateText(from) + QLatin1Char('-') + IntDateText(to), QString(), Preview,
                             branchPeriod(from, to));
    };
    connect(Flow.Preview, &QPushButton::clicked, this, [this, printFlow] { printFlow(Flow.Preview, true); });
    connect(Flow.Print, &QPushButton::clicked, this, [this, printFlow] { printFlow(Flow.Print, false); });
    connect(Flow.Export, &QPushButton::clicked, this, [this] {
        auto done = busy();
        const QString period = IntDateText(TextFmt::dateToInt(QorDatePicker3->date())) + QLatin1Char('-') +
                               IntDateText(TextFmt::dateToInt(QorDatePicker4->date()));
        const QString title =
            QorFindEditCK->text() + QStringLiteral(" - ") + QStringLiteral("%1 - (%2)").arg(kLsFlowTitle, period);
        ExportGridToExcel(kLsFlowTitle + QStringLiteral(".xls"), title,
                          BuildExportColumnList(QorExGrid2, QString(), false), QString(), 0, QorExGrid2, QString());
    });
    RegisterRight(objectName(), kLsTitle, 45, QStringLiteral("查看,打印,导出"), 4);
}

// True while the button offers to show the empty rows, which means they are hidden now. The
// constructor gives it that caption, so a new form starts with empty rows hidden.
bool THPLSBBForm::HideEmpty() const
{
    return bsSkinSpeedButtonKH->text() == kShowEmpty;
}

// Prepares a fresh showing; the order matters, as RunReport reads the branch Tag and the period
// set here. CanClose stays false until the first query and the paper setting are done.
void THPLSBBForm::ShowStep()
{
    if (!CheckViewRight())
        return;
    CanClose = false;
    // SuppressChange keeps the programmatic text from starting the keyword lookup in
    // branchTextChanged. Without DataForm the name is empty and the Tag 0, which FlowSql takes as
    // no branch condition.
    QorFindEditCK->SuppressChange = true;
    QorFindEditCK->setText(DataForm ? DataForm->DefaultWarehouseName : QString());
    QorFindEditCK->SuppressChange = false;
    QorFindEditCK->SetTag(DataForm ? DataForm->DefaultWarehouseId : 0);
    // Only rights kind 2 may choose another branch; with a different kind the report stays on the
    // default branch set above.
    QorFindEditCK->setEnabled(RightsKind == QLatin1String("2"));
    RzPageControl1->setCurrentIndex(0);
    QorExGrid1->InitOptions(true);
    QorExGrid2->InitOptions(false);
    ResetPeriod();
    RunReport(true);
    LoadPaper(kLsPaperKey);
    CanClose = true;
}

// Reloads just the page in view: the flow of the current item, or the list from page 1 with the
// criteria as they stand now.
void THPLSBBForm::Refresh()
{
    if (RzPageControl1->currentWidget() == FlowPage)
        LoadGoodsFlow();
    else
        RunReport(true);
}

// PageLength goes into the statement and is also what fillPage measures a short page by. The two
// must stay the same number, or the list ends too early or asks for pages beyond its end.
QString THPLSBBForm::PageSql(int Page, int From, int To, int Branch, qint32 Tag, bool IsRecord, const QString &Keyword,
                             bool Hide)
{
    return ReportFind::StockProcSql(QStringLiteral("HPKCLS"), Page, PageLength, From, To, Branch, Tag, IsRecord,
                                    Keyword, Hide);
}

// Quantity carries the sign of FXF and the amount the opposite one: with FXF -1, SL 5 and JE 100
// the line shows -5 and 100. Enabled is selected but not filtered on, so reversed lines are listed
// too and LoadGoodsFlow can mark them. Branch 0 adds no condition and covers all branches.
QString THPLSBBForm::FlowSql(int GoodsId, int From, int To, int Branch)
{
    // a price protection moves no stock: it is no line of the goods' flow
    const QString head =
        QStringLiteral("SELECT RQ,SL*FXF SL,DJ,-FXF*A.JE JE,A.DJID,B.RYA,B.RYB,B.ZDR,B.MC,A.Enabled FROM "
                       "ZC_SF A INNER JOIN DANJU B ON A.DJID=B.DJID WHERE ML_ID=%1 AND RQ BETWEEN %2 AND "
                       "%3 AND LEFT(A.DJID,2)<>'JB'")
            .arg(Sql::num(GoodsId))
            .arg(From)
            .arg(To);
    // the headers have an ID of their own: the lines' order names the line's
    if (Branch != 0)
        return head + QStringLiteral(" AND CKID=%1 ORDER BY RQ,A.ID").arg(Branch);
    return head + QStringLiteral(" ORDER BY RQ,A.ID");
}

// Chooses the criteria, fills the grid through fillPage and only then moves the paging state. For
// page 1 it also settles the footers, by a second query when the list is paged.
bool THPLSBBForm::RunReport(bool First)
{
    // further pages continue the query of page 1: its period, branch and switch, never a filter
    // typed since (a filtered answer is always complete)
    if (First && !PeriodInOrder())
        return false;
    // PageNo advances only after success, so after a failed page 3 it is still 2 and the next call
    // asks for page 3 again.
    const int page = First ? 1 : PageNo + 1;
    const int from = First ? PickedFrom() : PeriodFrom, to = First ? PickedTo() : PeriodTo;
    const int branch = First ? QorFindEditCK->Tag() : QueryBranch;
    const bool hide = HideEmpty();
    const QString keyword = First ? QorLabeledWLDW->text() : QString();
    const qint32 tag = First ? QorLabeledWLDW->Tag() : 0;
    // Only a list without a chosen record and without a keyword is paged; a keyword of blanks
    // counts as none. Further pages pass neither, so they are paged as well.
    const bool paged = tag == 0 && keyword.trimmed().isEmpty();
    auto done = busy();
    const QString sql = PageSql(page, from, to, branch, tag, QorLabeledWLDW->TagIsRecord, keyword, hide);
    if (!fillPage(sql, page)) {
        QueryFailedTip(First ? static_cast<QWidget *>(bsSkinSpeedButton1) : QorExGrid1);
        return false;
    }
    // These are stored after the rows have arrived. Setting them earlier would let a failed query
    // change the period and branch that later pages and the printout rely on.
    PageNo = page;
    if (First) {
        TakePeriod();
        QueryBranch = branch;
    }
    // a filtered or hide-empty answer holds every row; a paged one ends with a short page
    if (!paged || hide)
        LastPage = true;
    else if (page == 1)
        LastPage = false;
    if (paged && page == 1) {
        // the footers of a paged list are the server's totals and what follows from them; without
        // them no total shows, rather than the loaded rows' or an earlier query's
        auto node = AskFor(QorExGrid1, [&] {
            return QueryToNode(QStringLiteral("EXEC HPKCLS_MX_SUM %1,%2,%3").arg(from).arg(to).arg(branch));
        });
        const bool whole = node && !node->Error;
        const QString in = whole ? node->GetValue(QStringLiteral("SL1")) : QString();
        const QString out = whole ? node->GetValue(QStringLiteral("SL2")) : QString();
        // When the totals query fails the three footers are blanked, unless a newer run has
        // overtaken this one: its totals are then left alone.
        if (whole || !Overtaken()) {
            QorExGrid1->SetFixedSum(QStringLiteral("SL1"), in);
            QorExGrid1->SetFixedSum(QStringLiteral("SL2"), out);
            QorExGrid1->SetFixedSum(QStringLiteral("CE"),
                                    whole ? Difference(in.toDouble(), out.toDouble()) : QString());
        }
    } else if (LastPage && page == 1) {
        // A filtered answer is complete in the grid, so fixed totals left from an unfiltered run,
        // which cover other rows, have to go.
        for (const char *c : {"SL1", "SL2", "CE"})
            QorExGrid1->ClearFixedSum(QLatin1String(c));
    }
    return true;
}

// Rounds to six decimals before formatting. For 0.3 in and 0.1 out the raw difference is
// 0.19999999999999998; scaled by 1e6 it rounds to 200000 and shows as 0.2.
QString THPLSBBForm::Difference(double In, double Out)
{
    // quantities carry at most a few decimals: the difference shows as they do, without a float's tail
    return QString::number(std::round((In - Out) * 1e6) / 1e6, 'g', 15);
}

// Replaces the rows for page 1 and appends them for later pages. The grid is touched only after
// the answer is in, so a failure leaves the shown rows in place.
bool THPLSBBForm::fillPage(const QString &Sql, int Page)
{
    TMyXML doc;
    if (!AskFor(QorExGrid1, [&] { return QueryToDocument(doc, 1, Sql, false); }))
        return false;
    TQorExGrid *g = QorExGrid1;
    const int n = doc.RecordCount();
    int select = g->Row();
    if (Page < 2) {
        g->ClearRows();
        // Data starts at row 1, hence the extra row in the count. Fewer than 50 records still give
        // a grid of 50 rows.
        g->SetRowCount(std::max(50, n + 1));
        g->SetLineCount(0);
        select = 1;
    } else {
        // Room is made for the old and the new lines: 45 lines plus 45 new ones need 91 rows. The
        // selected row is kept, so the user's place in the list survives.
        g->SetRowCount(std::max(g->RowCount(), g->LineCount + n + 1));
        // A page shorter than 45 is the last. With exactly 90 items page 2 is full, so page 3 is
        // asked for, brings 0 rows and ends the list.
        LastPage = n < PageLength;
    }
    for (int i = 0; i < n; ++i) {
        const int r = g->LineCount + 1;
        g->SetLineCount(r);
        // Cells are addressed by the answer's field names, so a column fills only if its name
        // matches a field. An empty name marks the end of the record.
        for (int k = 0;; ++k) {
            const QString name = doc.GetFieldName(i, k);
            if (name.isEmpty())
                break;
            g->SetCell(name, r, doc.GetByIndex(i, k, QString()));
        }
        // The difference is computed here from the two quantities, so it has to follow the loop
        // that writes them.
        g->SetCell(QStringLiteral("CE"), r,
                   Difference(g->GetCellFloat(QStringLiteral("SL1"), r), g->GetCellFloat(QStringLiteral("SL2"), r)));
        g->SetCell(QStringLiteral("LS"), r, QStringLiteral("流水"));
    }
    g->SetGridReadOnly(true);
    g->SetRow(std::max(1, select));
    return true;
}

// Each successful RunReport(false) moves one page on until a short one sets LastPage. For 100
// items with page 1 loaded it fetches 45 and then 10 rows.
bool THPLSBBForm::LoadAllPages()
{
    // a failed page ends the loop: the caller prints or exports nothing
    while (!LastPage)
        if (!RunReport(false))
            return false;
    return true;
}

void THPLSBBForm::branchTextChanged(const QString &Text)
{
    ReportKeyEdit::Lookup(QorFindEditCK, ReportKeys::Branches, Text);
}

// Carries the clicked row's item and the first page's criteria over to the flow page, then loads
// it once.
void THPLSBBForm::openFlow(int Row)
{
    FlowGoodsId = QorExGrid1->GetCell(QStringLiteral("ID"), Row).toInt();
    RzPageControl1->setCurrentWidget(FlowPage);
    LabelDMMCGG->setText(
        QStringLiteral("%1 %2 %3 %4")
            .arg(QorExGrid1->GetCell(QStringLiteral("TM"), Row), QorExGrid1->GetCell(QStringLiteral("MC"), Row),
                 QorExGrid1->GetCell(QStringLiteral("GG"), Row), QorExGrid1->GetCell(QStringLiteral("DW"), Row)));
    {
        // The blocker holds back the combo's change handler, which would otherwise load the flow
        // here and again below.
        const QSignalBlocker block(MsgComboBox2);
        MsgComboBox2->setCurrentIndex(MsgComboBox1->currentIndex());
    }
    TradeEdits::ApplyPeriod(MsgComboBox2->currentIndex(), QorDatePicker3, QorDatePicker4);
    // At index 3 the dates come from the first page's pickers. They are copied after ApplyPeriod
    // so that it cannot overwrite them.
    if (MsgComboBox2->currentIndex() == 3) {
        QorDatePicker3->setDate(QorDatePicker1->date());
        QorDatePicker4->setDate(QorDatePicker2->date());
    }
    QorFindEditCK2->SuppressChange = true;
    QorFindEditCK2->setText(QorFindEditCK->text());
    QorFindEditCK2->SuppressChange = false;
    LoadGoodsFlow();
}

// Queries the item in FlowGoodsId for the flow page's dates and replaces the whole grid; this list
// is not paged. On failure the earlier lines stay and a tip appears at the query button.
void THPLSBBForm::LoadGoodsFlow()
{
    const int from = TextFmt::dateToInt(QorDatePicker3->date()), to = TextFmt::dateToInt(QorDatePicker4->date());
    auto done = busy();
    TMyXML doc;
    if (!AskFor(QorExGrid2,
                [&] { return QueryToDocument(doc, 1, FlowSql(FlowGoodsId, from, to, QorFindEditCK->Tag()), false); })) {
        QueryFailedTip(bsSkinSpeedButton9);
        return;
    }
    TQorExGrid *g = QorExGrid2;
    const int n = doc.RecordCount();
    g->ClearRows();
    g->SetRowCount(std::max(50, n + 1));
    g->SetLineCount(0);
    for (int i = 0; i < n; ++i) {
        const int r = i + 1;
        g->SetLineCount(r);
        for (int k = 0;; ++k) {
            const QString name = doc.GetFieldName(i, k);
            if (name.isEmpty())
                break;
            g->SetCell(name, r, doc.GetByIndex(i, k, QString()));
        }
        // HC is not selected by FlowSql. It is filled here for lines whose Enabled is 0 and stays
        // empty for the others.
        if (g->GetCell(QStringLiteral("Enabled"), r) == QLatin1String("0"))
            g->SetCell(QStringLiteral("HC"), r, QStringLiteral("已红冲"));
    }
    g->SetGridReadOnly(true);
    g->SetRow(1);
    // reversed lines count in no footer
    g->SetProductSums(QStringLiteral("SL,JE"), QStringLiteral("Enabled"));
}

// Gives the branch name as it stands in the edit, followed by a space; the period text reaches
// PrintGrid as an argument of its own.
QString THPLSBBForm::branchPeriod(int, int) const
{
    return QorFindEditCK->text() + QLatin1Char(' ');
}

void THPLSBBForm::printMain(QWidget *Sender, bool Preview)
{
    if (!HasRight(this, QStringLiteral("打印"))) {
        ShowControlTip(Sender, QStringLiteral("您未获得打印权限"), QStringLiteral("消息"));
        return;
    }
    // the printout holds every row; a page that cannot be had prints nothing
    {
        // The inner block closes the busy animation before a tip or the printing starts.
        auto done = busy();
        if (!LoadAllPages())
            return;
    }
    if (QorExGrid1->CountFilledRows() == 0) {
        ShowControlTip(Sender, QStringLiteral("没有可打印的记录！"), QStringLiteral("消息"));
        return;
    }
    ListPrint::PrintGrid(QorExGrid1, kLsTitle, PaperSetting, kLsPaperKey, PrintPeriod(), QStringLiteral("LS"), Preview,
                         branchPeriod(PeriodFrom, PeriodTo));
}
