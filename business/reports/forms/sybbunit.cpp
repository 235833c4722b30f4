/*
 * Lists stock loss and overflow lines for a period and shows each line's quantity and value on
 * either the found or the lost side. RunReport reads the period, branch and goods edits, has
 * ReportSql turn them into a query, and splits each returned row into four columns as the grid
 * fills. The edits, the period combo and the query button all lead to RunReport, and ShowStep runs
 * it once with the default branch. The period and branch are recorded only after a fill succeeds.
 */
#include "sybbunit.h"

#include "dataunit.h"
#include "excomctrls.h"
#include "msgeditunit.h"
#include "pubvaredits.h"
#include "qorexgrid.h"
#include "qorfindedit.h"
#include "reportfind.h"
#include "reportkeys.h"
#include "rights.h"
#include "shareddialogs.h"
#include "sqlquote.h"
#include "waitunit.h"

#include <QHBoxLayout>
#include <QPushButton>
#include <QScopeGuard>
#include <QTabWidget>

namespace {
const QString kSyTitle = QStringLiteral("损溢报表");
const QString kSyPaperKey = QStringLiteral("损溢明细纸张");
} // namespace

TSYBBForm::TSYBBForm(QWidget *Owner) : ReportFormBase(Owner)
{
    setObjectName(QStringLiteral("SYBBForm"));
    setWindowTitle(kSyTitle);
    TitleLabel->setText(kSyTitle);
    bsSkinSpeedButton1 = AddButton(QStringLiteral("查询(&F)"));
    QorLabeledWLDW = ReportFind::NewFindEdit(FirstPage);
    QorLabeledWLDW->SetHint(QStringLiteral("输入或选择货品或货品类别"));
    TileBar->addWidget(QorLabeledWLDW, 1);
    QorFindEditCK = ReportFind::NewFindEdit(FirstPage, QStringLiteral("QorFindEditCK"));
    QorFindEditCK->EditLabel()->setText(QStringLiteral("分店"));
    QorFindEditCK->SetLabelPosition(lpLeft);
    QorFindEditCK->SetHint(QStringLiteral("输入分店名称关键字"));
    TileBar->addWidget(QorFindEditCK);
    bsSkinSpeedButton2 = AddButton(QStringLiteral("导出(&S)"), TileBar);
    bsSkinSpeedButton3 = AddButton(QStringLiteral("预览(&V)"), TileBar);
    bsSkinSpeedButton4 = AddButton(QStringLiteral("打印(&P)"), TileBar);
    // ML_ID, SL and JE have no heading or width of their own: they carry the query's raw values,
    // from which RunReport fills the four BY and BS columns.
    QorExGrid1 = NewReportGrid(
        FirstPage, QStringLiteral("QorExGrid1"),
        {"GridCol0", "RQ", "ZC_ID", "ZC_MC", "GG", "DW", "BYSL", "BYJE", "BSSL", "BSJE", "ZRR"},
        {QStringLiteral("行号"), QStringLiteral("日期"), QStringLiteral("代码"), QStringLiteral("品名"),
         QStringLiteral("规格型号"), QStringLiteral("单位"), QStringLiteral("报溢|数量"), QStringLiteral("报溢|金额"),
         QStringLiteral("报损|数量"), QStringLiteral("报损|金额"), QStringLiteral("责任人")},
        {48, 79, 103, 82, 161, 38, 68, 69, 66, 73, 63},
        {QStringLiteral("ML_ID"), QStringLiteral("SL"), QStringLiteral("JE")}, QStringLiteral("BYSL,BYJE,BSSL,BSJE"));
    // The grouped captions take two lines, so the header is at least two text heights plus 4
    // pixels: a font height of 15 gives 34.
    QorExGrid1->HeaderHeight = std::max(QorExGrid1->HeaderHeight, 2 * QorExGrid1->fontMetrics().height() + 4);
    for (const char *c : {"BYSL", "BYJE", "BSSL", "BSJE"})
        QorExGrid1->ColByName(QLatin1String(c))->ShowZero = true;
    FirstLayout->addWidget(QorExGrid1, 1);

    connect(MsgComboBox1, &QComboBox::currentIndexChanged, this, [this] {
        if (PeriodChanged())
            RunReport(MsgComboBox1);
    });
    connect(bsSkinSpeedButton1, &QPushButton::clicked, this, [this] { RunReport(bsSkinSpeedButton1); });
    // the codes are written as text: as numbers 6901234567890 and 00123 would lose digits
    connect(bsSkinSpeedButton2, &QPushButton::clicked, this, [this] {
        ExportReportGrid(bsSkinSpeedButton2, QorExGrid1, kSyTitle, QStringLiteral("MX"), QStringLiteral("ZC_ID"),
                         false);
    });
    connect(bsSkinSpeedButton3, &QPushButton::clicked, this, [this] {
        PrintReportGrid(bsSkinSpeedButton3, QorExGrid1, kSyTitle, kSyPaperKey, QStringLiteral("MX"), true);
    });
    connect(bsSkinSpeedButton4, &QPushButton::clicked, this, [this] {
        PrintReportGrid(bsSkinSpeedButton4, QorExGrid1, kSyTitle, kSyPaperKey, QStringLiteral("MX"), false);
    });

    // A lookup starts only when StartTyping hands back some text; blank input asks the server
    // nothing.
    QorLabeledWLDW->TextChange = [this](QObject *, const QString &Text, qint32) {
        const QString t = ReportFind::StartTyping(QorLabeledWLDW, Text);
        if (!t.isEmpty())
            ReportFind::FillList(QorLabeledWLDW, ReportKeys::LookupSql(ReportKeys::Goods, t), QString());
    };
    QorLabeledWLDW->ButtonClick = [this](QObject *) { ReportFind::OpenPicker(QorLabeledWLDW, ReportKeys::Goods); };
    ReportFind::Wire(QorLabeledWLDW, {}, [this] { RunReport(QorLabeledWLDW); });
    // The handler present after Wire is copied and then wrapped, so this has to come after Wire.
    // The lambda holds the copy because calling the member itself would call the wrapper again
    // without end. TagIsRecord is set first so that a report started from the old handler already
    // treats the id as one goods item and not as a category.
    auto pick = QorLabeledWLDW->SeleItemEvent;
    QorLabeledWLDW->SeleItemEvent = [this, pick](QObject *S, const QString &Text, qint32 Id) {
        QorLabeledWLDW->TagIsRecord = true;
        pick(S, Text, Id);
    };
    QorFindEditCK->TextChange = [this](QObject *, const QString &Text, qint32) {
        const QString t = ReportFind::StartTyping(QorFindEditCK, Text);
        if (!t.isEmpty())
            ReportFind::FillList(QorFindEditCK, ReportKeys::LookupSql(ReportKeys::Branches, t), QStringLiteral("MC"));
    };
    QorFindEditCK->ButtonClick = [this](QObject *) {
        PubVar::FillWarehouseEdit(QorFindEditCK, true);
        QorFindEditCK->ListBox()->setFocus();
    };
    ReportFind::Wire(
        QorFindEditCK, [] { return true; }, [this] { RunReport(QorFindEditCK); });
    RegisterRight(objectName(), kSyTitle, 38, QStringLiteral("查看,打印,导出"), 4);
}

void TSYBBForm::ShowStep()
{
    // Without the view right nothing is filled in and no query is sent.
    if (!CheckViewRight())
        return;
    // Stays false until the first report and the paper setting are loaded.
    CanClose = false;
    // The default name is set by code, not typed, so the change handler is held off and no lookup
    // starts. The id follows the text, so that name and Tag belong together. Without a DataForm
    // the id is 0, which ReportSql takes as no branch filter.
    QorFindEditCK->SuppressChange = true;
    QorFindEditCK->setText(DataForm ? DataForm->DefaultWarehouseName : QString());
    QorFindEditCK->SuppressChange = false;
    QorFindEditCK->SetTag(DataForm ? DataForm->DefaultWarehouseId : 0);
    // With any other RightsKind the edit is locked and the report keeps to the default branch set
    // above.
    QorFindEditCK->setEnabled(RightsKind == QLatin1String("2"));
    RzPageControl1->setCurrentIndex(0);
    QorExGrid1->InitOptions(false);
    // Comes before RunReport, which reads the picked dates.
    ResetPeriod();
    RunReport(bsSkinSpeedButton1);
    LoadPaper(kSyPaperKey);
    CanClose = true;
}

// SL comes back signed by FX, while JE is signed only when the quantity is zero. A line with FX
// -1, SL 3 and CKJ 10 gives SL -3 and JE 30; one with FX -1, SL 0 and JE 25 gives SL 0 and JE -25.
// RunReport relies on exactly these signs. Inside the CASE, SL is the table's column and not the
// signed alias, since SQL Server does not see an alias within the same select list.
QString TSYBBForm::ReportSql(int From, int To, qint32 Branch, qint32 Goods, bool IsItem, const QString &Keyword)
{
    // a line of a value alone (a cost difference the server booked) is worth its amount, signed by
    // its direction
    QString sql =
        QStringLiteral("SELECT ML_ID,RQ,ZC_ID,ZC_MC,GG,DW,FX*SL SL,(CASE WHEN SL=0 THEN FX*JE ELSE SL*CKJ END) "
                       "JE,ZRR FROM ZC_SF WHERE Enabled=1 AND LEFT(DJID,2) IN ('BS','BY') AND RQ BETWEEN %1 "
                       "AND %2")
            .arg(From)
            .arg(To);
    // Branch 0 means all branches.
    if (Branch != 0)
        sql += QStringLiteral(" AND CKID=%1").arg(Sql::num(Branch));
    // Only one goods filter applies, in this order: a single item, a category, then the typed
    // keyword. A category matches by the prefix of its JGBM, so 0102 also takes in 010203 and the
    // category's own row. The keyword is searched in code, name and specification, and one arg
    // call fills all three places. With no id and no keyword, all goods are listed.
    if (Goods != 0 && IsItem)
        sql += QStringLiteral(" AND ML_ID=%1").arg(Sql::num(Goods));
    else if (Goods != 0)
        sql += QStringLiteral(" AND ML_ID IN (SELECT ID FROM ML_ZCA WHERE JGBM LIKE (SELECT JGBM FROM ML_ZCA WHERE "
                              "ID=%1)+'%')")
                   .arg(Sql::num(Goods));
    else if (!Keyword.isEmpty())
        sql +=
            QStringLiteral(" AND (ZC_ID LIKE '%%1%' OR ZC_MC LIKE '%%1%' OR GG LIKE '%%1%')").arg(Sql::like(Keyword));
    return sql;
}

void TSYBBForm::RunReport(QWidget *At)
{
    if (!PeriodInOrder())
        return;
    // Period and branch are read once before the query, so the values kept after the fill are the
    // ones the query was built with.
    const int from = PickedFrom(), to = PickedTo();
    const qint32 branch = QorFindEditCK->Tag();
    const QString sql = ReportSql(from, to, branch, QorLabeledWLDW->Tag(), QorLabeledWLDW->TagIsRecord,
                                  QorLabeledWLDW->text().trimmed());
    // Runs for each row and moves the signed values to one side. SL -3 with JE 30 fills BSSL with
    // 3 and BSJE with 30; SL 0 with JE -25 leaves both quantities 0 and puts 25 into BSJE. The
    // side not concerned gets 0, and a line with neither quantity nor value shows 0 in all four.
    const auto split = [](TQorExGrid *G, int R) {
        const double x = G->GetCell(QStringLiteral("SL"), R).toDouble();
        QString je = G->GetCell(QStringLiteral("JE"), R);
        const QString zero = QStringLiteral("0");
        // a value alone goes in by its sign
        const bool in = x > 0 || (x == 0 && je.toDouble() > 0), out = x < 0 || (x == 0 && je.toDouble() < 0);
        // The minus is cut from the text instead of converting the number, so the amount keeps the
        // digits the server sent. The side was already decided above, from the signed text.
        if (x == 0 && je.startsWith(u'-'))
            je.remove(0, 1);
        G->SetCell(QStringLiteral("BYSL"), R, x > 0 ? QString::number(x, 'g', 15) : zero);
        G->SetCell(QStringLiteral("BYJE"), R, in ? je : zero);
        G->SetCell(QStringLiteral("BSSL"), R, x < 0 ? QString::number(-x, 'g', 15) : zero);
        G->SetCell(QStringLiteral("BSJE"), R, out ? je : zero);
    };
    // Declared outside the block because the result is needed after the busy window has closed.
    bool ok = false;
    {
        // the busy window closes also when the fill throws
        TWaitForm *wait = SharedDialogs().WaitForm;
        // Without a wait form the report still runs, just without the busy window.
        if (wait)
            wait->ShowBusy();
        const auto closeWait = qScopeGuard([wait] {
            if (wait)
                wait->close();
        });
        ok = FillReportGrid(sql, QorExGrid1, split);
    }
    if (!ok) {
        // The tip is shown at the control that started the report, or at the query button when the
        // caller gave none.
        QueryFailedTip(At ? At : bsSkinSpeedButton1);
        return;
    }
    // Reached only after a successful fill, so a failed query leaves the recorded branch and
    // period as they were.
    BranchID = branch;
    TakePeriod();
}
