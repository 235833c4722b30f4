/*
 * Runs one of six views over the goods movements and opens further detail from the rows shown.
 * GroupKind holds the tile number and decides the query, the inner page, the lookup list and the
 * grid that is printed or exported. A link in the goods grid opens the flow of that item; a link
 * in the grouped grid opens the goods totals of that row, and from there the flow narrowed by
 * FlowFilter. These steps use PeriodFrom and PeriodTo, taken at the last good run, and not the
 * dates picked since. The SQL text comes from GoodsReportSql, steered by the values in K.
 */
#include "goodsreport.h"

#include "alphapanel.h"
#include "excomctrls.h"
#include "msgeditunit.h"
#include "pubvaredits.h"
#include "pubvarunit.h"
#include "qorctrls.h"
#include "qorexgrid.h"
#include "qorfindedit.h"
#include "reportfind.h"
#include "reportkeys.h"
#include "rights.h"

#include <QAction>
#include <QHBoxLayout>
#include <QLabel>
#include <QMenu>
#include <QPushButton>
#include <QTabWidget>
#include <QVBoxLayout>
#include <utility>

namespace {
// The link column has this name in the five grids, and the wiring, filling, export and print calls
// refer to it by that name.
const QString kMX = QStringLiteral("MX");

// Tabs are numbered in the order of the calls, and TileClicked() selects them by number, so the
// three calls in the constructor must keep their order.
QWidget *innerPage(QTabWidget *Pages, const QString &Name)
{
    auto *page = new QWidget(Pages);
    page->setObjectName(Name);
    auto *v = new QVBoxLayout(page);
    v->setContentsMargins(0, 0, 0, 0);
    Pages->addTab(page, Name);
    Pages->show();
    return page;
}

// The goods list and the goods totals share this layout. LoadGoodsFlow() reads the hidden ML_ID
// from either of them, so the column has to exist in both.
TQorExGrid *goodsGrid(QWidget *Page, const QString &Name)
{
    return ReportFormBase::NewReportGrid(
        Page, Name, {"GridCol0", "TM", "MC", "GG", "DW", "SL", "JE", "MX"},
        {QStringLiteral("行号"), QStringLiteral("代码"), QStringLiteral("品名"), QStringLiteral("规格型号"),
         QStringLiteral("单位"), QStringLiteral("数量"), QStringLiteral("金额"), QStringLiteral("明细")},
        {48, 130, 135, 221, 55, 103, 111, 49}, {QStringLiteral("ML_ID")}, QStringLiteral("SL,JE"));
}
} // namespace

// K is kept as a reference, so Kind must outlive the form. The derived forms pass entries of a
// static table, which do.
TGoodsReportForm::TGoodsReportForm(const GoodsReportKind &Kind, QWidget *Owner) : ReportFormBase(Owner), K(Kind)
{
    setObjectName(K.FormName);
    setWindowTitle(K.Caption);
    TitleLabel->setText(K.Caption);
    bsSkinSpeedButton1 = AddButton(QStringLiteral("查询(&F)"));
    bsSkinSpeedButton2 = AddButton(QStringLiteral("导出(&S)"));
    bsSkinSpeedButton3 = AddButton(QStringLiteral("预览(&V)"));
    bsSkinSpeedButton4 = AddButton(QStringLiteral("打印(&P)"));
    // The position in this list is the tile number used as GroupKind, by the SQL builders and by
    // the arrays in TileClicked(); a new order here would have to be made there too.
    const QStringList tiles{QStringLiteral("按货品"), K.Tile1Caption,           QStringLiteral("按业务"),
                            QStringLiteral("按制单"), QStringLiteral("按分店"), QStringLiteral("按单据")};
    for (int i = 0; i < tiles.size(); ++i) {
        TAlphaPanel *t = AddTile(tiles[i], i);
        connect(t, &TAlphaPanel::clicked, this, [this, i] { TileClicked(i); });
    }
    QorLabeledWLDW = ReportFind::NewFindEdit(FirstPage);
    TileBar->addWidget(QorLabeledWLDW, 1);

    QorExGrid1 = goodsGrid(innerPage(RzPageControl2, QStringLiteral("全部_0")), QStringLiteral("QorExGrid1"));
    QorExGrid2 = NewReportGrid(
        innerPage(RzPageControl2, QStringLiteral("分类_1")), QStringLiteral("QorExGrid2"),
        {"GridCol0", "MC", "SL", "JE", "MX"},
        {QString(), QStringLiteral("名称"), QStringLiteral("数量"), QStringLiteral("金额"), QStringLiteral("明细")},
        {48, 376, 181, 193, 53}, {QStringLiteral("ID")}, QStringLiteral("SL,JE"));
    const QString listCol = K.Returns ? QStringLiteral("ZY") : QStringLiteral("DDBH");
    // ZY has to stay first, because the return reports drop it with removeFirst().
    QStringList hidden{QStringLiteral("ZY"),   QStringLiteral("ZDZK"),    QStringLiteral("JEZK"),
                       QStringLiteral("JSZH"), QStringLiteral("Enabled"), QStringLiteral("RYAID")};
    if (K.Returns)
        hidden.removeFirst(); // the memo is a shown column there
    QorExGrid6 =
        NewReportGrid(innerPage(RzPageControl2, QStringLiteral("按单据")), QStringLiteral("QorExGrid6"),
                      {"GridCol0", "RQA", "DJID", "RYA", "JE", "YSYFJE", "JEF", "JSZH_MC", listCol, "RYB", "HC", "MX"},
                      {QStringLiteral("行号"), QStringLiteral("单据日期"), QStringLiteral("单据编号"), K.RyaCaption,
                       K.JeCaption, K.YsyfCaption, K.JefCaption, QStringLiteral("结算帐户"),
                       K.Returns ? QStringLiteral("摘要") : QStringLiteral("订单编号"), QStringLiteral("业务"),
                       QStringLiteral("红冲"), QStringLiteral("单据")},
                      {48, 68, 101, 104, 73, 73, 70, 70, 82, 72, 46, 42}, hidden, QStringLiteral("JE,YSYFJE,JEF"));
    QorExGrid6->HongChongFiledName = QStringLiteral("Enabled");

    DocPage = AddPage(QStringLiteral("单据_1"));
    FlowPage = AddPage(QStringLiteral("货品明细_2"));
    Flow = AddDetailBar(FlowPage);
    Flow.Title->setText(K.FlowLabel);
    QorExGrid4 =
        NewReportGrid(FlowPage, QStringLiteral("QorExGrid4"),
                      {"GridCol0", "RQ", "DJID", "ZC_ID", "ZC_MC", "GG", "DW", "SL", "DJ", "JE", "XZ", "RYA", "MX"},
                      {QStringLiteral("行号"), QStringLiteral("日期"), QStringLiteral("单据编号"),
                       QStringLiteral("代码"), QStringLiteral("品名"), QStringLiteral("规格型号"),
                       QStringLiteral("单位"), QStringLiteral("数量"), QStringLiteral("单价"), QStringLiteral("金额"),
                       QStringLiteral("性质"), K.FlowRyaCaption, QStringLiteral("单据")},
                      {48, 72, 96, 94, 73, 118, 39, 54, 57, 62, 42, 55, 39}, {QStringLiteral("FX")},
                      QStringLiteral("SL,JE"), QStringLiteral("DJ"));
    // Unit prices of different lines do not add up to a meaningful figure, so this column gets no
    // sum.
    if (TGridCol *c = QorExGrid4->ColByName(QStringLiteral("DJ")))
        c->ColSumFooter = false;
    TotalsPage = AddPage(QStringLiteral("货品统计_3"));
    Totals = AddDetailBar(TotalsPage);
    Totals.Title->setText(K.TotalsLabel);
    QorExGrid5 = goodsGrid(TotalsPage, QStringLiteral("QorExGrid5"));

    // The return reports get no menu, and PopupMenu1, IsOnlyZero and N1 stay null there. Main()
    // ignores the zero-price flag for them as well.
    if (!K.Returns) {
        PopupMenu1 = new QMenu(this);
        IsOnlyZero = PopupMenu1->addAction(QStringLiteral("仅显示零单价货品(零单价有可能为赠送)"));
        N1 = PopupMenu1->addAction(QStringLiteral("取消仅显示零单价"));
        connect(IsOnlyZero, &QAction::triggered, this, [this] { RunReport(true); });
        connect(N1, &QAction::triggered, this, [this] { RunReport(false); });
        QorExGrid1->setContextMenuPolicy(Qt::CustomContextMenu);
        connect(QorExGrid1, &QWidget::customContextMenuRequested, this,
                [this](const QPoint &P) { PopupMenu1->popup(QorExGrid1->mapToGlobal(P)); });
    }

    WireLinkColumn(QorExGrid1, kMX, [this](int) {
        // An empty filter also tells LoadGoodsFlow() that the item is to be read from QorExGrid1.
        FlowFilter.clear();
        LoadGoodsFlow();
    });
    WireLinkColumn(QorExGrid2, kMX, [this](int Row) {
        const QString title = DimensionCaption + QLatin1Char(':') + QorExGrid2->GetCell(QStringLiteral("MC"), Row);
        // LoadGoodsTotals() writes GoodsTitle on the totals page, so the title is set before the
        // call. It returns no result; the page switch at its end is the sign of success, and
        // without it the old title is put back.
        const QString saved = GoodsTitle;
        GoodsTitle = title;
        LoadGoodsTotals(QorExGrid2->GetCell(QStringLiteral("ID"), Row));
        if (RzPageControl1->currentWidget() != TotalsPage)
            GoodsTitle = saved; // the totals did not load
    });
    WireLinkColumn(QorExGrid5, kMX, [this](int) {
        // The filter is made from the row still current in QorExGrid2, which is the row the totals
        // were opened from.
        FlowFilter = GoodsReportSql::DimensionFilter(GroupKind, QorExGrid2->GetCurCell(QStringLiteral("ID")));
        LoadGoodsFlow();
    });
    for (TQorExGrid *g : {QorExGrid4, QorExGrid6})
        WireLinkColumn(g, kMX,
                       [this, g](int Row) { ShowDocument(g->GetCell(QStringLiteral("DJID"), Row), K.DocPrefixes); });

    // the flow goes back to the goods totals it was opened from
    connect(Flow.Return, &QPushButton::clicked, this, [this] {
        // For tile 0 the flow was opened straight from the goods list, so there are no totals to
        // go back to and this handler does nothing.
        if (GroupKind != 0)
            RzPageControl1->setCurrentWidget(TotalsPage);
    });
    connect(MsgComboBox1, &QComboBox::currentIndexChanged, this, [this] {
        if (PeriodChanged())
            RunReport(false, MsgComboBox1);
    });
    connect(bsSkinSpeedButton1, &QPushButton::clicked, this, [this] { RunReport(false, bsSkinSpeedButton1); });
    connect(bsSkinSpeedButton2, &QPushButton::clicked, this,
            [this] { ExportReportGrid(bsSkinSpeedButton2, TileGrid(), K.Caption, kMX, QStringLiteral("TM"), false); });
    connect(bsSkinSpeedButton3, &QPushButton::clicked, this,
            [this] { PrintReportGrid(bsSkinSpeedButton3, TileGrid(), K.Caption, K.PaperKey, kMX, true); });
    connect(bsSkinSpeedButton4, &QPushButton::clicked, this,
            [this] { PrintReportGrid(bsSkinSpeedButton4, TileGrid(), K.Caption, K.PaperKey, kMX, false); });
    for (const auto &[b, g] : {std::pair{&Flow, QorExGrid4}, std::pair{&Totals, QorExGrid5}}) {
        // Plain copies are made because C++17 does not let a lambda capture structured bindings.
        // The pointers refer to members and children of the form, and AddDetailBar() must have
        // filled both bars before this loop.
        DetailBar *bar = b;
        TQorExGrid *grid = g;
        connect(bar->Export, &QPushButton::clicked, this, [this, bar, grid] {
            ExportReportGrid(bar->Export, grid, K.FlowLabel, kMX, QStringLiteral("TM"), false);
        });
        connect(bar->Preview, &QPushButton::clicked, this,
                [this, bar, grid] { PrintReportGrid(bar->Preview, grid, K.FlowLabel, K.PaperKey, kMX, true); });
        connect(bar->Print, &QPushButton::clicked, this,
                [this, bar, grid] { PrintReportGrid(bar->Print, grid, K.FlowLabel, K.PaperKey, kMX, false); });
    }
    wireFindEdit();
    RegisterRight(objectName(), K.Caption, K.Right, QStringLiteral("查看,打印,导出"), 4);
}

void TGoodsReportForm::wireFindEdit()
{
    QorLabeledWLDW->TextChange = [this](QObject *, const QString &Text, qint32) { textChanged(Text); };
    QorLabeledWLDW->ButtonClick = [this](QObject *) { buttonClicked(); };
    // The lambdas read GroupKind when they are called, so a change of tile needs no new wiring.
    ReportFind::Wire(
        QorLabeledWLDW, [this] { return GroupKind == 0; }, [this] { RunReport(false, QorLabeledWLDW); });
}

void TGoodsReportForm::textChanged(const QString &Text)
{
    const QString t = ReportFind::StartTyping(QorLabeledWLDW, Text);
    // The test on GroupKind also guards the array below, which ends at index 4. Tile 5 therefore
    // offers no list while typing, and its text serves only as a keyword.
    if (t.isEmpty() || GroupKind > 4)
        return;
    // Indexed by GroupKind, this is the column shown in the list: tile 1 takes DWMC, tiles 2 and 3
    // take XM, tile 4 takes MC.
    static const char *const fields[] = {"", "DWMC", "XM", "XM", "MC"};
    ReportFind::FillList(QorLabeledWLDW, ReportKeys::LookupSql(GroupKind, t), QLatin1String(fields[GroupKind]));
}

void TGoodsReportForm::buttonClicked()
{
    // Branches come from the warehouse list, tiles 0 to 3 use the picker, and for tile 5 the
    // button does nothing.
    if (GroupKind == 4) {
        PubVar::FillWarehouseEdit(QorLabeledWLDW, false);
        QorLabeledWLDW->ListBox()->setFocus();
    } else if (GroupKind < 4) {
        ReportFind::OpenPicker(QorLabeledWLDW, GroupKind);
    }
}

void TGoodsReportForm::ShowStep()
{
    if (!CheckViewRight())
        return;
    CanClose = false;
    for (TQorExGrid *g : {QorExGrid1, QorExGrid2, QorExGrid4, QorExGrid5, QorExGrid6})
        g->InitOptions(false);
    // the first tile with this month: one run, on the dates it shows
    Tiles.first()->SelectInGroup();
    // The state of tile 0 is set by hand, because TileClicked(0) would run a query of its own
    // before the period is reset.
    GroupKind = 0;
    ReportFind::Clear(QorLabeledWLDW);
    QorLabeledWLDW->setEnabled(true);
    QorLabeledWLDW->SetHint(QStringLiteral("输入货品信息关键字"));
    RzPageControl2->setCurrentIndex(0);
    RzPageControl1->setCurrentIndex(0);
    ResetPeriod();
    RunReport(false, bsSkinSpeedButton1);
    LoadPaper(K.PaperKey);
    CanClose = true;
}

void TGoodsReportForm::TileClicked(int Tag)
{
    static const char *const hints[] = {
        "输入货品信息关键字", "", "输入业务员关键字", "输入制单人关键字", "输入分店关键字", "输入单据号关键字"};
    static const char *const columns[] = {"", "", "业务员", "制单人", "分店", ""};
    // The range check protects Tiles and the two arrays above, which have one entry for each of
    // the six tiles.
    if (Tag < 0 || Tag >= Tiles.size())
        return;
    Tiles[Tag]->SelectInGroup();
    QorLabeledWLDW->setEnabled(true);
    // The old choice has to go before the query runs: an id picked under one tile would otherwise
    // be taken as an id of another table.
    ReportFind::Clear(QorLabeledWLDW);
    GroupKind = quint8(Tag);
    // Tiles 1 to 4 share the grouped grid on page 1, tile 0 has page 0 and the document list of
    // tile 5 has page 2.
    RzPageControl2->setCurrentIndex(Tag == 0 ? 0 : Tag == 5 ? 2 : 1);
    QorLabeledWLDW->SetHint(Tag == 1 ? K.Tile1Hint : QString::fromUtf8(hints[Tag]));
    // The shared grid keeps the column name MC for these tiles, and only its heading follows the
    // tile.
    if (Tag >= 1 && Tag <= 4)
        if (TGridCol *c = QorExGrid2->ColByName(QStringLiteral("MC")))
            c->SetCaption(Tag == 1 ? K.Tile1Column : QString::fromUtf8(columns[Tag]));
    QorLabeledWLDW->update();
    RunReport(false, Tiles[Tag]);
}

// Main() takes an Id of 0 to mean that nothing was picked; for tiles 0 to 4 the keyword counts
// only then.
GoodsReportSql::Choice TGoodsReportForm::CurrentChoice() const
{
    GoodsReportSql::Choice c;
    c.Id = QorLabeledWLDW->Tag();
    c.IsItem = QorLabeledWLDW->TagIsRecord;
    c.Keyword = QorLabeledWLDW->text().trimmed();
    return c;
}

TQorExGrid *TGoodsReportForm::TileGrid() const
{
    return GroupKind == 0 ? QorExGrid1 : GroupKind == 5 ? QorExGrid6 : QorExGrid2;
}

// Queries with the picked dates, fills the grid of the current tile and only then takes over the
// period and the title. Without At, the tip for a failure appears at the query button.
void TGoodsReportForm::RunReport(bool ZeroPriceOnly, QWidget *At)
{
    if (!PeriodInOrder())
        return;
    const int from = PickedFrom(), to = PickedTo();
    const QString sql = GoodsReportSql::Main(K, GroupKind, CurrentChoice(), from, to, ZeroPriceOnly);
    // The document list needs work on its rows after loading, so it passes markDocumentRow(); the
    // other tiles only get a fixed text in the link column.
    const bool ok = GroupKind == 5
                        ? FillReportGrid(sql, QorExGrid6, [this](TQorExGrid *G, int R) { markDocumentRow(G, R); })
                        : FillReportGrid(sql, TileGrid(), {}, kMX, QStringLiteral("明细"));
    if (!ok) {
        QueryFailedTip(At ? At : bsSkinSpeedButton1);
        return;
    }
    // This has to come before the title, which is built from PeriodFrom and PeriodTo.
    TakePeriod();
    const QString title = GoodsReportSql::RunTitle(K, GroupKind, PeriodFrom, PeriodTo);
    // Tile 0 leads straight to the flow, so its title is stored ready for use. The title of the
    // other tiles is only the first half; the link in QorExGrid2 adds a colon and the name of the
    // row.
    if (GroupKind == 0)
        GoodsTitle = title;
    else
        DimensionCaption = title;
    if (GroupKind == 5)
        QorExGrid6->SetProductSums(QStringLiteral("JE,YSYFJE,JEF"), QStringLiteral("Enabled"));
}

void TGoodsReportForm::LoadGoodsTotals(const QString &DimId)
{
    const QString sql = GoodsReportSql::Totals(K, GroupKind, DimId, PeriodFrom, PeriodTo);
    // Tiles 0 and 5 have no grouping to narrow by and yield an empty query, so the page stays as
    // it is and no tip is shown.
    if (sql.isEmpty())
        return;
    if (!FillReportGrid(sql, QorExGrid5, {}, kMX, QStringLiteral("明细"))) {
        // Refresh() can call this with the totals page already open, so the tip goes to whichever
        // grid the user is looking at.
        QueryFailedTip(RzPageControl1->currentWidget() == TotalsPage ? static_cast<QWidget *>(QorExGrid5) : QorExGrid2);
        return;
    }
    Totals.Period->setText(GoodsTitle);
    RzPageControl1->setCurrentWidget(TotalsPage);
}

void TGoodsReportForm::LoadGoodsFlow()
{
    // FlowFilter tells where the flow was opened from. It is kept afterwards, so Refresh() on the
    // flow page repeats the query with the same filter and source grid.
    TQorExGrid *from = FlowFilter.isEmpty() ? QorExGrid1 : QorExGrid5;
    const QString sql =
        GoodsReportSql::Flow(K, from->GetCurCell(QStringLiteral("ML_ID")), FlowFilter, PeriodFrom, PeriodTo);
    if (!FillReportGrid(sql, QorExGrid4, [this](TQorExGrid *G, int R) { markFlowRow(G, R); })) {
        QueryFailedTip(RzPageControl1->currentWidget() == FlowPage ? QorExGrid4 : from);
        return;
    }
    Flow.Period->setText(GoodsTitle);
    RzPageControl1->setCurrentWidget(FlowPage);
}

void TGoodsReportForm::markDocumentRow(TQorExGrid *Grid, int Row) const
{
    bool ok = false;
    // An empty or non-numeric account leaves ok false and the account name blank, so that it is
    // not looked up as account 0.
    const int account = Grid->GetCell(QStringLiteral("JSZH"), Row).toInt(&ok);
    Grid->SetCell(QStringLiteral("JSZH_MC"), Row, ok ? PubVar::AccountName(account) : QString());
    Grid->SetCell(QStringLiteral("HC"), Row,
                  Grid->GetCell(QStringLiteral("Enabled"), Row) != QLatin1String("1") ? QStringLiteral("已红冲")
                                                                                      : QString());
    Grid->SetCell(kMX, Row, QStringLiteral("单据"));
    // The amounts of return documents are turned negative so that they count against the others:
    // in the sales report a TH document with JE 120 shows -120, while an XS document keeps its
    // sign. The pure return reports have an empty ReturnPrefix and skip this.
    if (!K.ReturnPrefix.isEmpty() && Grid->GetCell(QStringLiteral("DJID"), Row).left(2) == K.ReturnPrefix)
        for (const char *c : {"JE", "YSYFJE", "JEF"})
            Grid->SetCellFloat(QLatin1String(c), Row, -Grid->GetCellFloat(QLatin1String(c), Row));
}

void TGoodsReportForm::markFlowRow(TQorExGrid *Grid, int Row) const
{
    const int fx = Grid->GetCell(QStringLiteral("FX"), Row).toInt();
    // An FX of 0, an empty cell or a negative value gives WordOut; only 1 and above gives WordIn.
    // In the sales report FX -1 thus reads 销售 and FX 1 reads 退货.
    Grid->SetCell(QStringLiteral("XZ"), Row, fx < 1 ? K.WordOut : K.WordIn);
    Grid->SetCell(kMX, Row, QStringLiteral("单据"));
}

void TGoodsReportForm::Refresh()
{
    // Only the visible page is loaded again. On the document page none of the branches applies and
    // nothing is queried.
    QWidget *page = RzPageControl1->currentWidget();
    if (page == FirstPage)
        RunReport(false, bsSkinSpeedButton1);
    else if (page == FlowPage)
        LoadGoodsFlow();
    else if (page == TotalsPage)
        LoadGoodsTotals(QorExGrid2->GetCurCell(QStringLiteral("ID")));
}
