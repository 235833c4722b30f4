/*
 * Reports goods transfers between branches, by goods or from the view of one branch. HPDBView
 * holds a transfer as two lines, one going out with FX=-1 and one coming in with FX=1, and both
 * statements join the view to itself to bring the two sides into one row. TileClicked sets
 * GroupKind and prepares the search edit, then RunReport builds the matching statement and fills
 * that tile's grid. In the branch grid the signed quantity is split into an out and an in column
 * while the rows load.
 */
#include "dbbbunit.h"

#include "alphapanel.h"
#include "dataunit.h"
#include "excomctrls.h"
#include "httpcomm.h"
#include "msgeditunit.h"
#include "myxml.h"
#include "pubfunutil.h"
#include "pubvaredits.h"
#include "pubvarunit.h"
#include "qorexgrid.h"
#include "qorfindedit.h"
#include "reportfind.h"
#include "reportkeys.h"
#include "rights.h"
#include "sqlquote.h"

#include <QPushButton>
#include <QTabWidget>
#include <QVBoxLayout>

namespace {
const QString kDbTitle = QStringLiteral("调拨报表");
const QString kDbPaperKey = QStringLiteral("调拨明细纸张");

// TileClicked switches by index, so the goods page has to be added before the branch page.
QWidget *transferPage(QTabWidget *Pages, const QString &Name)
{
    auto *page = new QWidget(Pages);
    page->setObjectName(Name);
    auto *v = new QVBoxLayout(page);
    v->setContentsMargins(0, 0, 0, 0);
    Pages->addTab(page, Name);
    Pages->show();
    return page;
}
} // namespace

TDBBBForm::TDBBBForm(QWidget *Owner) : ReportFormBase(Owner)
{
    setObjectName(QStringLiteral("DBBBForm"));
    setWindowTitle(kDbTitle);
    TitleLabel->setText(kDbTitle);
    bsSkinSpeedButton1 = AddButton(QStringLiteral("查询(&F)"));
    bsSkinSpeedButton2 = AddButton(QStringLiteral("导出(&S)"));
    bsSkinSpeedButton3 = AddButton(QStringLiteral("预览(&V)"));
    bsSkinSpeedButton4 = AddButton(QStringLiteral("打印(&P)"));
    const QStringList tiles{QStringLiteral("按货品"), QStringLiteral("按分店"), QStringLiteral("按业务"),
                            QStringLiteral("按制单")};
    for (int i = 0; i < tiles.size(); ++i) {
        TAlphaPanel *t = AddTile(tiles[i], i);
        connect(t, &TAlphaPanel::clicked, this, [this, i] { TileClicked(i); });
        t->setVisible(i < 2);
    }
    QorLabeledWLDW = ReportFind::NewFindEdit(FirstPage);
    TileBar->addWidget(QorLabeledWLDW, 1);
    QorExGrid1 =
        NewReportGrid(transferPage(RzPageControl2, QStringLiteral("TabSY1")), QStringLiteral("QorExGrid1"),
                      {"GridCol0", "RQ", "ZC_ID", "ZC_MC", "GG", "DW", "SL", "CKA", "CKB"},
                      {QStringLiteral("行号"), QStringLiteral("日期"), QStringLiteral("代码"), QStringLiteral("品名"),
                       QStringLiteral("规格型号"), QStringLiteral("单位"), QStringLiteral("数量"),
                       QStringLiteral("调出分店"), QStringLiteral("调入分店")},
                      {48, 82, 103, 78, 169, 49, 80, 121, 121}, {QStringLiteral("ML_ID")}, QStringLiteral("SL"));
    // CSL and RSL are not fields of the statement: the row callback in RunReport fills them from
    // SL, which is why SL is among the extra fields of this grid.
    QorExGrid2 = NewReportGrid(transferPage(RzPageControl2, QStringLiteral("TabSY2")), QStringLiteral("QorExGrid2"),
                               {"GridCol0", "RQ", "ZC_ID", "ZC_MC", "GG", "DW", "CSL", "RSL", "CKB"},
                               {QStringLiteral("行号"), QStringLiteral("日期"), QStringLiteral("货品代码"),
                                QStringLiteral("品名"), QStringLiteral("规格型号"), QStringLiteral("单位"),
                                QStringLiteral("调出数量"), QStringLiteral("调入数量"), QStringLiteral("对方分店")},
                               {48, 87, 117, 93, 150, 48, 75, 83, 150}, {QStringLiteral("ID"), QStringLiteral("SL")},
                               QStringLiteral("CSL,RSL"));

    // Each row has a 0 in at least one of the two columns, and it is meant to be seen.
    for (const char *c : {"CSL", "RSL"})
        QorExGrid2->ColByName(QLatin1String(c))->ShowZero = true;
    connect(MsgComboBox1, &QComboBox::currentIndexChanged, this, [this] {
        if (PeriodChanged())
            RunReport(MsgComboBox1);
    });
    connect(bsSkinSpeedButton1, &QPushButton::clicked, this, [this] { RunReport(bsSkinSpeedButton1); });
    // the codes are written as text: as numbers 6901234567890 and 00123 would lose digits
    connect(bsSkinSpeedButton2, &QPushButton::clicked, this, [this] {
        ExportReportGrid(bsSkinSpeedButton2, TileGrid(), kDbTitle, QStringLiteral("MX"), QStringLiteral("ZC_ID"),
                         false);
    });
    connect(bsSkinSpeedButton3, &QPushButton::clicked, this, [this] {
        PrintReportGrid(bsSkinSpeedButton3, TileGrid(), kDbTitle, kDbPaperKey, QStringLiteral("MX"), true);
    });
    connect(bsSkinSpeedButton4, &QPushButton::clicked, this, [this] {
        PrintReportGrid(bsSkinSpeedButton4, TileGrid(), kDbTitle, kDbPaperKey, QStringLiteral("MX"), false);
    });
    QorLabeledWLDW->TextChange = [this](QObject *, const QString &Text, qint32) {
        const QString t = ReportFind::StartTyping(QorLabeledWLDW, Text);
        // Only goods and branches have a type-ahead list; empty text opens none.
        if (t.isEmpty() || GroupKind > 1)
            return;
        ReportFind::FillList(QorLabeledWLDW,
                             ReportKeys::LookupSql(GroupKind == 0 ? ReportKeys::Goods : ReportKeys::Branches, t),
                             GroupKind == 0 ? QString() : QStringLiteral("MC"));
    };
    QorLabeledWLDW->ButtonClick = [this](QObject *) {
        if (GroupKind == 0) {
            ReportFind::OpenPicker(QorLabeledWLDW, ReportKeys::Goods);
        } else if (GroupKind == 1) {
            // Branches come as a plain list in the edit's own drop-down, not in a picker. The
            // focus moves there so that the keyboard works on the list at once.
            PubVar::FillWarehouseEdit(QorLabeledWLDW, false);
            QorLabeledWLDW->ListBox()->setFocus();
        }
    };
    ReportFind::Wire(
        QorLabeledWLDW, [this] { return GroupKind == 0; }, [this] { RunReport(QorLabeledWLDW); });
    RegisterRight(objectName(), kDbTitle, 39, QStringLiteral("查看,打印,导出,选择分店"), 4);
}

// The period is reset before TileClicked(0), because that call already runs the first report with
// the picked dates. Without the view right nothing is touched.
void TDBBBForm::ShowStep()
{
    if (!CheckViewRight())
        return;
    CanClose = false;
    RzPageControl1->setCurrentIndex(0);
    QorExGrid1->InitOptions(false);
    QorExGrid2->InitOptions(false);
    ResetPeriod();
    TileClicked(0);
    LoadPaper(kDbPaperKey);
    CanClose = true;
}

// Puts the default warehouse into the edit as if it had been chosen. Without a DataForm the text
// is empty and the tag 0, and RunReport then asks for a branch instead of querying.
void TDBBBForm::showOwnBranch()
{
    // Keeps TextChange quiet: the name set here is not typed text and must not start a look-up.
    QorLabeledWLDW->SuppressChange = true;
    QorLabeledWLDW->setText(DataForm ? DataForm->DefaultWarehouseName : QString());
    QorLabeledWLDW->SuppressChange = false;
    QorLabeledWLDW->SetTag(DataForm ? DataForm->DefaultWarehouseId : 0);
}

void TDBBBForm::TileClicked(int Tag)
{
    if (Tag < 0 || Tag >= Tiles.size())
        return;
    Tiles[Tag]->SelectInGroup();
    QorLabeledWLDW->setEnabled(true);
    // Has to come before showOwnBranch, which fills the edit again. It also keeps a goods id from
    // being read as a branch id.
    ReportFind::Clear(QorLabeledWLDW);
    GroupKind = quint8(Tag);
    RzPageControl2->setCurrentIndex(Tag == 0 ? 0 : 1);
    if (Tag == 0) {
        QorLabeledWLDW->SetHint(QStringLiteral("输入货品信息关键字"));
    } else if (Tag == 1) {
        // the own branch; another one only with all rights
        showOwnBranch();
        QorLabeledWLDW->SetHint(QString());
        QorLabeledWLDW->setEnabled(RightsKind == QLatin1String("2"));
    }
    QorLabeledWLDW->update();
    RunReport(Tiles[Tag]);
}

TQorExGrid *TDBBBForm::TileGrid() const
{
    return GroupKind == 0 ? QorExGrid1 : QorExGrid2;
}

QString TDBBBForm::GoodsSql(int From, int To, qint32 Id, bool IsItem, const QString &Keyword)
{
    QString sql = QStringLiteral("SELECT A.RQ,A.ZC_ID,A.ZC_MC,A.GG,A.DW,A.SL,A.MC CKA,B.MC CKB FROM HPDBView A INNER "
                                 "JOIN HPDBView B ON A.DJID=B.DJID AND B.BakID=A.ID AND A.FX=-1 AND B.FX=1 WHERE "
                                 "A.Enabled=1 AND A.RQ BETWEEN %1 AND %2")
                      .arg(From)
                      .arg(To);
    // A chosen article is matched by its id, a chosen group by the prefix of its JGBM, so that all
    // levels below it count. The keyword is used only when nothing is chosen.
    if (Id != 0 && IsItem)
        sql += QStringLiteral(" AND A.ML_ID=%1").arg(Sql::num(Id));
    else if (Id != 0)
        sql += QStringLiteral(" AND A.ML_ID IN (SELECT ID FROM ML_ZCA WHERE JGBM LIKE (SELECT JGBM FROM ML_ZCA WHERE "
                              "ID=%1)+'%')")
                   .arg(Sql::num(Id));
    else if (!Keyword.isEmpty())
        sql += QStringLiteral(" AND (A.ZC_ID LIKE '%%1%' OR A.ZC_MC LIKE '%%1%' OR A.GG LIKE '%%1%')")
                   .arg(Sql::like(Keyword));
    return sql;
}

// A is the line of the chosen branch, whichever side it is on, so the join tries BakID in both
// directions to find the other branch. SL comes out signed: 5 pieces sent give -5, 2 received give
// 2.
QString TDBBBForm::BranchSql(int From, int To, qint32 Branch)
{
    return QStringLiteral("SELECT A.RQ,A.ZC_ID,A.ZC_MC,A.GG,A.DW,A.SL*A.FX SL,B.MC CKB FROM HPDBView A INNER JOIN "
                          "HPDBView B ON A.DJID=B.DJID AND (A.ID=B.BakID OR B.ID=A.BakID) WHERE A.Enabled=1 AND A.RQ "
                          "BETWEEN %1 AND %2 AND A.CKID=%3")
        .arg(From)
        .arg(To)
        .arg(Sql::num(Branch));
}

void TDBBBForm::RunReport(QWidget *At)
{
    if (!PeriodInOrder())
        return;
    // Without a widget to point at, as when At is null, a failure is shown at the query button.
    QWidget *tipAt = At ? At : bsSkinSpeedButton1;
    const int from = PickedFrom(), to = PickedTo();
    if (GroupKind == 0) {
        if (!FillReportGrid(GoodsSql(from, to, QorLabeledWLDW->Tag(), QorLabeledWLDW->TagIsRecord,
                                     QorLabeledWLDW->text().trimmed()),
                            QorExGrid1)) {
            QueryFailedTip(tipAt);
            return;
        }
    } else if (GroupKind == 1) {
        // A typed name alone is not enough here: the statement needs the id of one branch, and 0
        // means that none was chosen.
        if (QorLabeledWLDW->Tag() == 0) {
            ShowControlTip(QorLabeledWLDW, QStringLiteral("必须选择一个确定的分店!"), QStringLiteral("消息"));
            return;
        }
        // Splits the signed quantity: -5 gives CSL 5 and RSL 0, while 2 gives CSL 0 and RSL 2. An
        // SL of 0 leaves both at 0.
        const auto split = [](TQorExGrid *G, int R) {
            const double x = G->GetCell(QStringLiteral("SL"), R).toDouble();
            // Fifteen digits, because the default of six would turn 1234567 into 1.23457e+06.
            G->SetCell(QStringLiteral("RSL"), R, x >= 0 ? QString::number(x, 'g', 15) : QStringLiteral("0"));
            G->SetCell(QStringLiteral("CSL"), R, x < 0 ? QString::number(-x, 'g', 15) : QStringLiteral("0"));
        };
        if (!FillReportGrid(BranchSql(from, to, QorLabeledWLDW->Tag()), QorExGrid2, split)) {
            QueryFailedTip(tipAt);
            return;
        }
    } else {
        return;
    }
    // Reached only after a successful query; the early returns above leave the former period in
    // force together with the former rows.
    TakePeriod();
}
