/*
 * Drives one money report from a CashReportKind row: the constructor builds the grids and wires
 * the controls, then ShowStep puts them in their starting state and runs the first query. A tile
 * sets GroupKind, which picks both the statement and the grid it fills: the line list for tile 0,
 * the sums for the others. The link in a sum row loads its lines into the detail page, and the
 * link in a line opens its document. A drill-down relies on an earlier successful RunReport, which
 * sets the period and the DimensionCaption that the detail query and its title use.
 */
#include "cashreport.h"

#include "alphapanel.h"
#include "excomctrls.h"
#include "msgeditunit.h"
#include "pubvarunit.h"
#include "qorexgrid.h"
#include "qorfindedit.h"
#include "reportfind.h"
#include "reportkeys.h"
#include "rights.h"

#include <QLabel>
#include <QPushButton>
#include <QTabWidget>
#include <QVBoxLayout>

namespace {
// Name of the link column, shared by the click wiring, the row marking and the export and print
// calls. The field lists of the grids spell it out as "MX" and must agree with it.
const QString kLink = QStringLiteral("MX");

// The order of the calls counts, because ShowStep and TileClicked address the pages by index: the
// line list has to become page 0 and the sums page 1.
QWidget *cashInnerPage(QTabWidget *Pages, const QString &Name)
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

// The first list and the detail list share this layout, so markLine can serve both. The expense
// layout shows the due amount YSYF where the other reports have the account, and totals both
// amounts. The account column takes its name from K.Account, the same field the line statements
// select.
TQorExGrid *TCashReportForm::lineGrid(QWidget *Page, const QString &Name)
{
    if (K.Expense)
        return NewReportGrid(Page, Name, {"GridCol0", "RQ", "LBMC", "RYA", "YSYF", "JE", "RYB", "MX"},
                             {QStringLiteral("行号"), QStringLiteral("日期"), K.LbCaption, QStringLiteral("单位名称"),
                              QStringLiteral("应付金额"), K.JeCaption, QStringLiteral("业务"), QStringLiteral("单据")},
                             {48, 90, 130, 200, 110, 110, 80, 45}, {QStringLiteral("DJID")}, QStringLiteral("YSYF,JE"));
    return NewReportGrid(Page, Name, {"GridCol0", "RQ", "LBMC", "RYA", K.Account, "JE", "RYB", "MX"},
                         {QStringLiteral("行号"), QStringLiteral("日期"), K.LbCaption, QStringLiteral("单位名称"),
                          K.AccountCaption, K.JeCaption, QStringLiteral("业务"), QStringLiteral("单据")},
                         {48, 90, 130, 200, 110, 110, 80, 45}, {QStringLiteral("DJID")}, QStringLiteral("JE"));
}

// K stays a reference, so Kind must outlive the form; the rows returned by CashReportKindOf are
// static and do.
TCashReportForm::TCashReportForm(const CashReportKind &Kind, QWidget *Owner) : ReportFormBase(Owner), K(Kind)
{
    setObjectName(K.FormName);
    setWindowTitle(K.Caption);
    TitleLabel->setText(K.Caption);
    bsSkinSpeedButton1 = AddButton(QStringLiteral("查询(&F)"));
    bsSkinSpeedButton2 = AddButton(QStringLiteral("导出(&S)"));
    bsSkinSpeedButton3 = AddButton(QStringLiteral("预览(&V)"));
    bsSkinSpeedButton4 = AddButton(QStringLiteral("打印(&P)"));
    const QStringList tiles{QStringLiteral("全  部"), QStringLiteral("按类型"), QStringLiteral("按单位"),
                            QStringLiteral("按帐户"), QStringLiteral("按业务"), QStringLiteral("按制单")};
    // The loop index becomes the tile's tag, then GroupKind, and at last the Tile number of the
    // CashReportSql functions. The order of the captions above must therefore match the numbering
    // there: 2 is the partner, 4 the salesman.
    for (int i = 0; i < tiles.size(); ++i)
        connect(AddTile(tiles[i], i), &TAlphaPanel::clicked, this, [this, i] { TileClicked(i); });
    QorLabeledWLDW = ReportFind::NewFindEdit(FirstPage);
    TileBar->addWidget(QorLabeledWLDW, 1);

    QorExGrid1 = lineGrid(cashInnerPage(RzPageControl2, QStringLiteral("全部_0")), QStringLiteral("QorExGrid1"));
    QWidget *sums = cashInnerPage(RzPageControl2, QStringLiteral("分类_1"));
    if (K.Expense)
        QorExGrid2 = NewReportGrid(sums, QStringLiteral("QorExGrid2"), {"GridCol0", "MC", "YSYF", "JE", "MX"},
                                   {QStringLiteral("行号"), QStringLiteral("名称"), QStringLiteral("应付金额"),
                                    QStringLiteral("实付金额"), QStringLiteral("明细")},
                                   {48, 376, 170, 170, 53}, {QStringLiteral("ID")}, QStringLiteral("YSYF,JE"));
    else
        QorExGrid2 = NewReportGrid(
            sums, QStringLiteral("QorExGrid2"), {"GridCol0", "MC", "JE", "MX"},
            {QStringLiteral("行号"), QStringLiteral("名称"), QStringLiteral("金额"), QStringLiteral("明细")},
            {48, 420, 250, 53}, {QStringLiteral("ID")}, QStringLiteral("JE"));
    DocPage = AddPage(QStringLiteral("单据_1"));
    DetailPage = AddPage(QStringLiteral("货品统计_2"));
    Detail = AddDetailBar(DetailPage);
    Detail.Title->setText(K.DetailLabel);
    QorExGrid5 = lineGrid(DetailPage, QStringLiteral("QorExGrid5"));

    for (TQorExGrid *g : {QorExGrid1, QorExGrid5})
        WireLinkColumn(g, kLink,
                       [this, g](int Row) { ShowDocument(g->GetCell(QStringLiteral("DJID"), Row), K.DocPrefixes); });
    // LoadDetailList writes DetailTitle onto the page, so the title is set before the call. It
    // returns no result: the switch to DetailPage is the sign of success. Without it the old title
    // comes back, since it still describes the lines in QorExGrid5.
    WireLinkColumn(QorExGrid2, kLink, [this](int Row) {
        const QString saved = DetailTitle;
        DetailTitle = DimensionCaption + QLatin1Char(':') + QorExGrid2->GetCell(QStringLiteral("MC"), Row);
        LoadDetailList(QorExGrid2->GetCell(QStringLiteral("ID"), Row));
        if (RzPageControl1->currentWidget() != DetailPage)
            DetailTitle = saved; // the lines did not load
    });
    connect(MsgComboBox1, &QComboBox::currentIndexChanged, this, [this] {
        if (PeriodChanged())
            RunReport(MsgComboBox1);
    });
    connect(bsSkinSpeedButton1, &QPushButton::clicked, this, [this] { RunReport(bsSkinSpeedButton1); });
    connect(bsSkinSpeedButton2, &QPushButton::clicked, this, [this] {
        ExportReportGrid(bsSkinSpeedButton2, TileGrid(), K.Caption, kLink, QStringLiteral("TM"), false);
    });
    connect(bsSkinSpeedButton3, &QPushButton::clicked, this,
            [this] { PrintReportGrid(bsSkinSpeedButton3, TileGrid(), K.Caption, K.PaperKey, kLink, true); });
    connect(bsSkinSpeedButton4, &QPushButton::clicked, this,
            [this] { PrintReportGrid(bsSkinSpeedButton4, TileGrid(), K.Caption, K.PaperKey, kLink, false); });
    connect(Detail.Export, &QPushButton::clicked, this,
            [this] { ExportReportGrid(Detail.Export, QorExGrid5, K.DetailTitle, kLink, QStringLiteral("TM"), false); });
    connect(Detail.Preview, &QPushButton::clicked, this,
            [this] { PrintReportGrid(Detail.Preview, QorExGrid5, K.DetailTitle, K.PaperKey, kLink, true); });
    connect(Detail.Print, &QPushButton::clicked, this,
            [this] { PrintReportGrid(Detail.Print, QorExGrid5, K.DetailTitle, K.PaperKey, kLink, false); });

    // Empty text and a tile without a look-up both end in an empty statement, and then no list is
    // filled.
    QorLabeledWLDW->TextChange = [this](QObject *, const QString &Text, qint32) {
        const QString t = ReportFind::StartTyping(QorLabeledWLDW, Text);
        const QString sql = t.isEmpty() ? QString() : CashReportSql::Lookup(K, GroupKind, t);
        if (!sql.isEmpty())
            ReportFind::FillList(QorLabeledWLDW, sql, CashReportSql::LookupField(GroupKind));
    };
    // Categories and accounts drop down as a full list; partners and persons are chosen in a
    // picker. Salesmen and makers share one picker because both are summed against the same table,
    // RY_ZiYuan.
    QorLabeledWLDW->ButtonClick = [this](QObject *) {
        if (GroupKind == 1 || GroupKind == 3)
            ReportFind::FillList(QorLabeledWLDW, CashReportSql::ButtonList(K, GroupKind), QStringLiteral("MC"), false);
        else if (GroupKind == 2)
            ReportFind::OpenPicker(QorLabeledWLDW, ReportKeys::Customers);
        else if (GroupKind >= 4)
            ReportFind::OpenPicker(QorLabeledWLDW, ReportKeys::Salesmen);
    };
    ReportFind::Wire(QorLabeledWLDW, {}, [this] { RunReport(QorLabeledWLDW); });
    RegisterRight(objectName(), K.Caption, K.Right, QStringLiteral("查看,打印,导出"), 4);
}

// Sets up tile 0 by hand rather than through TileClicked. ResetPeriod has to come before
// RunReport, which reads the picked dates. Without the view right the form is left untouched.
void TCashReportForm::ShowStep()
{
    if (!CheckViewRight())
        return;
    CanClose = false;
    RzPageControl1->setCurrentIndex(0);
    for (TQorExGrid *g : {QorExGrid1, QorExGrid2, QorExGrid5})
        g->InitOptions(false);
    Tiles.first()->SelectInGroup();
    GroupKind = 0;
    ReportFind::Clear(QorLabeledWLDW);
    QorLabeledWLDW->setEnabled(false);
    QorLabeledWLDW->SetHint(QString());
    RzPageControl2->setCurrentIndex(0);
    ResetPeriod();
    RunReport(bsSkinSpeedButton1);
    LoadPaper(K.PaperKey);
    CanClose = true;
}

void TCashReportForm::TileClicked(int Tag)
{
    static const char *const hints[] = {
        "", "", "输入往来单位关键字", "输入结算帐户关键字", "输入业务员关键字", "输入制单人关键字"};
    static const char *const columns[] = {"", "类型", "往来单位", "结算帐户", "业务", "制单"};
    // Also guards the two tables above, which have one entry for each of the six tiles.
    if (Tag < 0 || Tag >= Tiles.size())
        return;
    Tiles[Tag]->SelectInGroup();
    QorLabeledWLDW->setEnabled(true);
    // Drops the record chosen under the previous tile. Its id would otherwise filter the new
    // grouping, so that partner 7 would be read as account 7.
    ReportFind::Clear(QorLabeledWLDW);
    GroupKind = quint8(Tag);
    RzPageControl2->setCurrentIndex(Tag == 0 ? 0 : 1);
    if (Tag == 0) {
        QorLabeledWLDW->setEnabled(false);
        QorLabeledWLDW->SetHint(QString());
    } else {
        // The category hint differs by report, so it comes from K and hints[1] stays empty.
        QorLabeledWLDW->SetHint(Tag == 1 ? K.CategoryHint : QString::fromUtf8(hints[Tag]));
        if (TGridCol *c = QorExGrid2->ColByName(QStringLiteral("MC")))
            c->SetCaption(QString::fromUtf8(columns[Tag]));
    }
    QorLabeledWLDW->update();
    RunReport(Tiles[Tag]);
}

TQorExGrid *TCashReportForm::TileGrid() const
{
    return GroupKind == 0 ? QorExGrid1 : QorExGrid2;
}

void TCashReportForm::RunReport(QWidget *At)
{
    if (!PeriodInOrder())
        return;
    const int from = PickedFrom(), to = PickedTo();
    CashReportSql::Choice c;
    c.Id = QorLabeledWLDW->Tag();
    c.IsItem = QorLabeledWLDW->TagIsRecord;
    c.Keyword = QorLabeledWLDW->text().trimmed();
    const QString sql = CashReportSql::Main(K, GroupKind, c, from, to);
    // Lines need markLine for each row; a sum row needs only the link text, so no row callback is
    // passed.
    const bool ok = GroupKind == 0 ? FillReportGrid(sql, QorExGrid1, [this](TQorExGrid *G, int R) { markLine(G, R); })
                                   : FillReportGrid(sql, QorExGrid2, {}, kLink, QStringLiteral("明细"));
    if (!ok) {
        QueryFailedTip(At ? At : bsSkinSpeedButton1);
        return;
    }
    // TakePeriod comes first because RunTitle puts PeriodFrom and PeriodTo into the caption. Both
    // steps wait for a successful query, so a later drill-down matches the rows on screen.
    TakePeriod();
    DimensionCaption = CashReportSql::RunTitle(K, GroupKind, PeriodFrom, PeriodTo);
}

void TCashReportForm::LoadDetailList(const QString &Id)
{
    // Takes the period of the last successful run, not the picked dates, so the lines cover the
    // same days as the sum that was clicked. On tile 0 the statement is empty and nothing happens.
    const QString sql = CashReportSql::Detail(K, GroupKind, Id, PeriodFrom, PeriodTo);
    if (sql.isEmpty())
        return;
    if (!FillReportGrid(sql, QorExGrid5, [this](TQorExGrid *G, int R) { markLine(G, R); })) {
        // The tip goes to the grid in view: the detail list on a refresh, the sums on a
        // drill-down.
        QueryFailedTip(RzPageControl1->currentWidget() == DetailPage ? QorExGrid5 : QorExGrid2);
        return;
    }
    Detail.Period->setText(DetailTitle);
    RzPageControl1->setCurrentWidget(DetailPage);
}

// Must run once per loaded row: it overwrites the account number with a name, and a second pass
// would turn that text into 0 through toInt.
void TCashReportForm::markLine(TQorExGrid *Grid, int Row) const
{
    Grid->SetCell(kLink, Row, QStringLiteral("单据"));
    // The expense layout has no account column to translate.
    if (K.Expense)
        return;
    // the lists show the account's name in place of its number
    Grid->SetCell(K.Account, Row, PubVar::AccountName(Grid->GetCell(K.Account, Row).toInt()));
}

// On the detail page the lines are read again for the current row of the sums, under the
// DetailTitle kept from the last drill-down. On a page other than these two nothing is reloaded.
void TCashReportForm::Refresh()
{
    if (RzPageControl1->currentWidget() == FirstPage)
        RunReport(bsSkinSpeedButton1);
    else if (RzPageControl1->currentWidget() == DetailPage)
        LoadDetailList(QorExGrid2->GetCurCell(QStringLiteral("ID")));
}
