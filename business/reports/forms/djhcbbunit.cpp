/*
 * Lists the documents whose Enabled is 0 and queries again on the button, on Enter in the keyword
 * box or on a change of period. ShowStep() resets the period and calls RunReport(), which gets its
 * text from ReportSql() and copies the answer into the grid cell by cell. PeriodFrom and PeriodTo
 * change only after a good answer, so a failed query leaves the old rows together with their own
 * dates.
 */
#include "djhcbbunit.h"

#include "httpcomm.h"
#include "immeedit.h"
#include "msgeditunit.h"
#include "myxml.h"
#include "pubfunbase.h"
#include "qorctrls.h"
#include "qorexgrid.h"
#include "sqlquote.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QTabWidget>
#include <QVBoxLayout>

namespace {
const QString kTitle = QStringLiteral("单据红冲报表");
// LoadPaper() and both PrintReportGrid() calls share this key, so it has to stay the same in the
// three places.
const QString kPaperKey = QStringLiteral("单据红冲报表纸张");
} // namespace

TDJHCBBForm::TDJHCBBForm(QWidget *Owner) : ReportFormBase(Owner)
{
    setObjectName(QStringLiteral("DJHCBBForm"));
    setWindowTitle(kTitle);
    TitleLabel->setText(kTitle);
    bsSkinSpeedButton11 = AddButton(QStringLiteral("查询(&F)"));
    ImmeEdit1 = new TImmeEdit(FirstPage);
    ImmeEdit1->setObjectName(QStringLiteral("ImmeEdit1"));
    ImmeEdit1->SetHint(QStringLiteral("输入单据编号、类型、往来单位等关键字"));
    // the keyword box on the line below the period: it keeps the room for its whole hint
    // (a frame without a size hint: kept at the height it is made with)
    ImmeEdit1->setMinimumHeight(ImmeEdit1->height());
    TileBar->addWidget(ImmeEdit1, 1);
    bsSkinSpeedButton1 = AddButton(QStringLiteral("导出(&S)"));
    bsSkinSpeedButton2 = AddButton(QStringLiteral("打印(&P)"));
    bsSkinSpeedButton9 = AddButton(QStringLiteral("预览(&V)"));
    QorExGrid1 = NewReportGrid(
        FirstPage, QStringLiteral("QorExGrid1"), {"GridCol0", "RQA", "DJID", "MC", "RYA", "HCR", "ZY"},
        {QStringLiteral("行号"), QStringLiteral("单据日期"), QStringLiteral("单据编号"), QStringLiteral("单据类型"),
         QStringLiteral("往来单位"), QStringLiteral("红冲人"), QStringLiteral("摘要")},
        {48, 82, 109, 86, 107, 69, 350}, {});
    QorExGrid1->SetDrawFooter(false);
    FirstLayout->addWidget(QorExGrid1, 1);
    // page 1 is empty; a double click on it shows the list again
    AddPage(QStringLiteral("TabSheet2"));

    connect(MsgComboBox1, &QComboBox::currentIndexChanged, this, [this] {
        if (PeriodChanged())
            RunReport();
    });
    connect(bsSkinSpeedButton11, &QPushButton::clicked, this, &TDJHCBBForm::RunReport);
    ImmeEdit1->OnEnterClick = [this](QObject *) { RunReport(); };
    // no right of its own: only a user holding all rights may export
    connect(bsSkinSpeedButton1, &QPushButton::clicked, this,
            [this] { ExportReportGrid(bsSkinSpeedButton1, QorExGrid1, kTitle, QString(), QString(), true); });
    connect(bsSkinSpeedButton2, &QPushButton::clicked, this, [this] {
        PrintReportGrid(bsSkinSpeedButton2, QorExGrid1, kTitle, kPaperKey, QStringLiteral("MX"), false, false);
    });
    connect(bsSkinSpeedButton9, &QPushButton::clicked, this, [this] {
        PrintReportGrid(bsSkinSpeedButton9, QorExGrid1, kTitle, kPaperKey, QStringLiteral("MX"), true, false);
    });
}

void TDJHCBBForm::ShowStep()
{
    if (!CheckViewRight())
        return;
    CanClose = false;
    RzPageControl1->setCurrentIndex(0);
    QorExGrid1->InitOptions(false);
    QorExGrid1->FitColumns();
    ImmeEdit1->setFocus();
    ResetPeriod();
    // The query reads the picked dates, so it has to follow ResetPeriod().
    RunReport();
    LoadPaper(kPaperKey);
    CanClose = true;
}

QString TDJHCBBForm::ReportSql(int From, int To, const QString &Keyword)
{
    QString sql = QStringLiteral("SELECT RQA,DJID,MC,RYA,HCR,ZY FROM DANJU WHERE Enabled=0 AND RQA BETWEEN %1 AND %2")
                      .arg(From)
                      .arg(To);
    if (!Keyword.isEmpty()) {
        const QString k = Sql::like(Keyword);
        // One arg() call fills the four markers; the percent signs around them stay as wildcards.
        // With k as abc, the first test reads DJID LIKE '%abc%'. The brackets keep the OR tests
        // inside the Enabled and date conditions.
        sql += QStringLiteral(" AND (DJID LIKE '%%1%' OR MC LIKE '%%1%' OR HCR LIKE '%%1%' OR RYA LIKE '%%1%')").arg(k);
    }
    return sql + QStringLiteral(" ORDER BY RQA DESC,CreateDT DESC");
}

void TDJHCBBForm::RunReport()
{
    if (!PeriodInOrder())
        return;
    // The dates are read once, so the pair stored after the answer is the pair that was queried.
    const int from = PickedFrom(), to = PickedTo();
    auto doc = AskFor(QorExGrid1, [&] { return QueryToXml(ReportSql(from, to, ImmeEdit1->Text().trimmed())); });
    if (!doc || doc->Error) {
        QueryFailedTip(bsSkinSpeedButton11);
        return;
    }
    // the period is the shown rows' own: the printout and the export name it
    PeriodFrom = from;
    PeriodTo = to;
    TQorExGrid *g = QorExGrid1;
    const int n = doc->RecordCount();
    g->ClearRows();
    // Record i goes to row i + 1, hence n + 1 rows, with a floor of 50: 10 records give 50 rows,
    // 60 records give 61.
    g->SetRowCount(std::max(50, n + 1));
    g->SetLineCount(0);
    for (int i = 0; i < n; ++i) {
        // The line count grows before the cells of the new line are written, and it stays 0 when
        // nothing was found.
        g->SetLineCount(i + 1);
        for (const char *f : {"RQA", "DJID", "MC", "RYA", "HCR", "ZY"})
            g->SetCell(QLatin1String(f), i + 1, doc->GetStr(i, QLatin1String(f), QString()));
    }
    g->SetRow(1);
}
