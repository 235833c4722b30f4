/*
 * Shows gross profit over a period. A tile sets GroupKind, which selects the texts in kTiles, the
 * SQL variant in ReportSql and the grid to fill, so these have to change together. RunReport fills
 * the front page, and a row's link column then opens the lines or documents behind it. Those
 * detail queries take their range from PeriodFrom and PeriodTo and their id from the front grid's
 * row. Profit and rate are not selected by the SQL: a hook from ProfitHook writes them as a grid
 * is filled, and RateFooter then derives the total rate from the written cells.
 */
#include "xsmlbbunit.h"

#include "alphapanel.h"
#include "excomctrls.h"
#include "jhexcelunit.h"
#include "msgeditunit.h"
#include "pubvarunit.h"
#include "qorexgrid.h"
#include "qorfindedit.h"
#include "reportkeyedit.h"
#include "reportkeys.h"
#include "rights.h"
#include "sqlquote.h"
#include "textfmt.h"
#include "tradegrid.h"

#include <QLabel>
#include <QPushButton>
#include <QTabWidget>
#include <charconv>
#include <cmath>

namespace {
const QString kMlTitle = QStringLiteral("销售毛利润报表");
const QString kMlPrintTitle = QStringLiteral("销售毛利报表");
const QString kMlDetailTitle = QStringLiteral("销售毛利明细");
const QString kMlPaperKey = QStringLiteral("销售毛利明细纸张");
// The document kinds counted, quoted for an SQL IN list and compared with the first two characters
// of DJID.
const QString kKinds = QStringLiteral("'XS','TH'");

// Texts of one tile: the hint of the keyword edit, the heading of the MC column in the grouped
// grid, and the prefix of the title over the documents of a row.
struct TileText {
    const char *Hint, *Column, *Dimension;
};
// Indexed by GroupKind, so the order must match the tiles added in the constructor. Column and
// Dimension of entry 0 are not read, because the goods tile has a grid of its own.
const TileText kTiles[] = {{"输入货品信息关键字", "客户名称", ""},
                           {"输入客户信息关键字", "客户", "客户:"},
                           {"输入业务员关键字", "业务员", "业务:"},
                           {"输入制单人关键字", "制单人", "制单:"},
                           {"输入分店关键字", "分店", "分店:"}};

// "%0.2f"
QString fixed2(double V)
{
    return TextFmt::moneyText(V);
}

// A cell's number (0 when empty or not a number); plain decimal texts without the locale-aware parser.
double cellNumber(const QString &Text)
{
    // The text is copied into a plain char buffer because from_chars works on char ranges, while
    // the cell holds UTF-16.
    char buf[64] = {};
    int n = 0;
    for (const QChar c : Text) {
        // A character outside ASCII, or a 65th character, ends the quick path before anything is
        // written past the buffer.
        if (c.unicode() > 127 || n == int(sizeof buf))
            return TextFmt::strToFloatDef(Text, 0);
        buf[n++] = char(c.unicode());
    }
    // Blanks at both ends are stepped over here because from_chars accepts no leading blank and a
    // trailing one would fail the test for full use of the text.
    const char *b = buf, *e = buf + n;
    while (b < e && *b == ' ')
        ++b;
    while (e > b && e[-1] == ' ')
        --e;
    double v = 0;
    const auto [end, ec] = std::from_chars(b, e, v);
    if (b == e)
        return 0;
    // The quick result counts only if the whole text was consumed. "1234.50" is taken as it is;
    // "1,234.50" stops at the comma after 1, so it goes to the slower parser instead of becoming
    // 1.
    return ec == std::errc() && end == e ? v : TextFmt::strToFloatDef(Text, 0);
}

// A footer sum as the grid shows it: each cell at two decimals, the sum at two decimals.
double footerSum(const TQorExGrid *Grid, int Col)
{
    // Data rows start at 1. A Col of -1, for a column the grid does not have, skips the loop and
    // gives 0. Rounding each cell before adding keeps the sum equal to what a reader would add up
    // from the screen.
    double sum = 0;
    for (int r = 1; Col >= 0 && r <= Grid->LineCount; ++r) {
        const QString t = Grid->Cells(Col, r);
        if (!t.isEmpty())
            sum += TextFmt::roundCents(cellNumber(t));
    }
    return TextFmt::roundCents(sum);
}
} // namespace

TXSMLBBForm::TXSMLBBForm(QWidget *Owner) : ReportFormBase(Owner)
{
    setObjectName(QStringLiteral("XSMLBBForm"));
    setWindowTitle(kMlTitle);
    TitleLabel->setText(kMlTitle);
    int tag = 0;
    // The running tag becomes GroupKind, so the order of these captions decides which Kind reaches
    // ReportSql: 0 goods, 1 customer, 2 salesman, 3 maker, 4 branch.
    for (const char *c : {"按货品", "按客户", "按业务", "按制单", "按分店"}) {
        TAlphaPanel *t = AddTile(QString::fromUtf8(c), tag++);
        connect(t, &TAlphaPanel::clicked, this, [this, t] { TileClicked(t->property("Tag").toInt()); });
    }
    QorLabeledWLDW =
        ReportKeyEdit::NewEdit(FirstPage, QStringLiteral("QorLabeledWLDW"), QStringLiteral("输入关键字查找"));
    QorLabeledWLDW->SetPubParent(FirstPage);
    TileBar->addWidget(QorLabeledWLDW, 1);
    bsSkinSpeedButton1 = AddButton(QStringLiteral("查询(&F)"));
    bsSkinSpeedButton2 = AddButton(QStringLiteral("导出(&S)"));
    bsSkinSpeedButton3 = AddButton(QStringLiteral("预览(&V)"));
    bsSkinSpeedButton4 = AddButton(QStringLiteral("打印(&P)"));

    const QString money = QStringLiteral("SL,JE,ZHJE,CBJE,JEZK,MLR,MLL");
    // AddInnerGrid is called for the page it adds; its grid is deleted at once and replaced by one
    // with this report's columns on the same page. The goods page has to be added first, since
    // TileClicked expects it at index 0 and the grouped one at index 1.
    QorExGrid1 = AddInnerGrid(QStringLiteral("全部_0"), QStringLiteral("QorExGrid1"));
    delete QorExGrid1;
    // ML_ID is passed apart from the visible columns. LoadGoodsFlow reads it from the row to query
    // that goods item, so both the SQL and this grid must keep it.
    QorExGrid1 = NewReportGrid(
        RzPageControl2->widget(0), QStringLiteral("QorExGrid1"),
        {"GridCol0", "TM", "MC", "GG", "DW", "SL", "JE", "CBJE", "MLR", "MLL", "MX"},
        {"行号", "代码", "品名", "规格型号", "单位", "数量", "折后金额", "成本金额", "毛利润", "毛利率(%)", "明细"},
        {48, 91, 107, 171, 49, 67, 76, 71, 72, 56, 43}, {QStringLiteral("ML_ID")}, money);
    // One grid serves the four grouped tiles. Only the heading of MC changes with the tile, and ID
    // holds the customer, person or branch id that LoadDimensionDocuments needs.
    QorExGrid2 = AddInnerGrid(QStringLiteral("分类_1"), QStringLiteral("QorExGrid2"));
    delete QorExGrid2;
    QorExGrid2 =
        NewReportGrid(RzPageControl2->widget(1), QStringLiteral("QorExGrid2"),
                      {"GridCol0", "MC", "SL", "ZHJE", "CBJE", "JEZK", "MLR", "MLL", "MX"},
                      {"行号", "客户名称", "数量", "折后金额", "成本金额", "优惠零头", "毛利润", "毛利润率(%)", "明细"},
                      {48, 232, 89, 92, 92, 85, 90, 78, 47}, {QStringLiteral("ID")}, money);
    DocPage = AddPage(QStringLiteral("单据_1"));
    GoodsPage = AddPage(QStringLiteral("货品明细_2"));
    Goods = AddDetailBar(GoodsPage);
    Goods.Title->setObjectName(QStringLiteral("LabelFindTitle"));
    Goods.Period->setObjectName(QStringLiteral("LabelCXQJ"));
    // This grid has JE but neither ZHJE nor JEZK, which is why its rows are worked out with the
    // goods variant of ProfitHook.
    QorExGrid4 = NewReportGrid(GoodsPage, QStringLiteral("QorExGrid4"),
                               {"GridCol0", "RQ", "DJID", "MC", "SL", "DJ", "CKJ", "JE", "CBJE", "MLR", "MLL", "MX"},
                               {"行号", "日期", "单据编号", "单据名称", "数量", "折后单价", "成本单价", "折后金额",
                                "成本金额", "毛利润", "毛利率(%)", "单据"},
                               {48, 81, 99, 68, 72, 68, 66, 77, 77, 76, 72, 46}, {QStringLiteral("FX")}, money,
                               QStringLiteral("DJ,CKJ"));
    GroupPage = AddPage(QStringLiteral("货品统计_3"));
    Group = AddDetailBar(GroupPage);
    Group.Title->setObjectName(QStringLiteral("LabelFindTitleF"));
    Group.Period->setObjectName(QStringLiteral("LabelCXQJF"));
    QorExGrid5 = NewReportGrid(GroupPage, QStringLiteral("QorExGrid5"),
                               {"GridCol0", "RQA", "DJID", "MC", "SL", "ZHJE", "CBJE", "JEZK", "MLR", "MLL", "MX"},
                               {"行号", "日期", "单据编号", "单据名称", "数量", "折后金额", "成本金额", "优惠零头",
                                "毛利润", "毛利润率(%)", "单据"},
                               {48, 83, 109, 75, 88, 87, 87, 74, 85, 71, 42}, {QStringLiteral("ML_ID")}, money);

    // the rates read with two decimals beside the amounts; a row without cost shows its rate 0
    for (TQorExGrid *g : {QorExGrid1, QorExGrid2, QorExGrid4, QorExGrid5}) {
        // Each of the four grids must have an MLL column, because the result of ColByName is used
        // here without a test.
        TradeGrid::ShowMoneyFixed(*g, QStringLiteral("MLL"));
        g->ColByName(QStringLiteral("MLL"))->Ratio = true;
        g->ColByName(QStringLiteral("MLL"))->ShowZero = true;
    }

    // The kind is handed over as a function, so that it is read from GroupKind at the time of the
    // call and follows a change of tile.
    ReportKeyEdit::Wire(
        QorLabeledWLDW, [this] { return int(GroupKind); }, [this] { RunReport(); });
    // The row argument is not used: LoadGoodsFlow reads the current row of QorExGrid1 itself,
    // which lets Refresh call it in the same way.
    WireLinkColumn(QorExGrid1, QStringLiteral("MX"), [this](int) {
        RzPageControl1->setCurrentWidget(GoodsPage);
        LoadGoodsFlow();
    });
    // Title and period are set here and not in LoadDimensionDocuments. A refresh of the open page
    // calls only that method and leaves both texts as they are.
    WireLinkColumn(QorExGrid2, QStringLiteral("MX"), [this](int Row) {
        RzPageControl1->setCurrentWidget(GroupPage);
        Group.Title->setText(DimensionCaption + QorExGrid2->GetCell(QStringLiteral("MC"), Row));
        Group.Period->setText(PeriodCaption);
        LoadDimensionDocuments(QorExGrid2->GetCell(QStringLiteral("ID"), Row));
    });
    for (TQorExGrid *g : {QorExGrid4, QorExGrid5})
        WireLinkColumn(g, QStringLiteral("MX"), [this, g](int Row) {
            ShowDocument(g->GetCell(QStringLiteral("DJID"), Row), QStringLiteral("XS,TH"));
        });

    connect(MsgComboBox1, &QComboBox::currentIndexChanged, this, [this] {
        if (PeriodChanged())
            RunReport();
    });
    connect(bsSkinSpeedButton1, &QPushButton::clicked, this, &TXSMLBBForm::RunReport);
    connect(bsSkinSpeedButton2, &QPushButton::clicked, this, [this] {
        ExportReportGrid(bsSkinSpeedButton2, TileGrid(), kMlPrintTitle, QStringLiteral("MX"), QStringLiteral("TM"),
                         false);
    });
    connect(bsSkinSpeedButton3, &QPushButton::clicked, this, [this] {
        PrintReportGrid(bsSkinSpeedButton3, TileGrid(), kMlPrintTitle, kMlPaperKey, QStringLiteral("MX"), true);
    });
    connect(bsSkinSpeedButton4, &QPushButton::clicked, this, [this] {
        PrintReportGrid(bsSkinSpeedButton4, TileGrid(), kMlPrintTitle, kMlPaperKey, QStringLiteral("MX"), false);
    });
    for (auto [bar, grid] : {std::pair{&Goods, QorExGrid4}, std::pair{&Group, QorExGrid5}}) {
        // The structured bindings are copied to ordinary variables because C++17 does not let a
        // lambda capture them. The pointer b refers to a member of the form, so it stays valid
        // after the loop.
        DetailBar *b = bar;
        TQorExGrid *g = grid;
        connect(b->Preview, &QPushButton::clicked, this, [this, b, g] {
            PrintReportGrid(b->Preview, g, kMlDetailTitle, kMlPaperKey, QStringLiteral("MX"), true);
        });
        connect(b->Print, &QPushButton::clicked, this, [this, b, g] {
            PrintReportGrid(b->Print, g, kMlDetailTitle, kMlPaperKey, QStringLiteral("MX"), false);
        });
        connect(b->Export, &QPushButton::clicked, this, [this, b, g] {
            ExportReportGrid(b->Export, g, kMlDetailTitle, QStringLiteral("MX"), QStringLiteral("TM"), false);
        });
    }
    RegisterRight(objectName(), kMlTitle, 40, QStringLiteral("查看,打印,导出"), 4);
}

TQorExGrid *TXSMLBBForm::TileGrid() const
{
    return GroupKind == 0 ? QorExGrid1 : QorExGrid2;
}

void TXSMLBBForm::ShowStep()
{
    // Without the view right nothing is reset and no query runs.
    if (!CheckViewRight())
        return;
    CanClose = false;
    RzPageControl1->setCurrentIndex(0);
    RzPageControl2->setCurrentIndex(0);
    for (TQorExGrid *g : {QorExGrid1, QorExGrid2, QorExGrid4, QorExGrid5})
        g->InitOptions(false);
    // The tile, GroupKind, the keyword edit and the period are all reset before RunReport, which
    // builds its query from them. Running it earlier would use what was left from the last time
    // the form was shown.
    Tiles.first()->SelectInGroup();
    GroupKind = 0;
    ReportKeyEdit::Clear(QorLabeledWLDW);
    QorLabeledWLDW->SetHint(QString::fromUtf8(kTiles[0].Hint));
    ResetPeriod();
    RunReport();
    LoadPaper(kMlPaperKey);
    CanClose = true;
}

void TXSMLBBForm::Refresh()
{
    // Reloads what the open page shows. A detail page is queried again for the current row of its
    // front grid; the document page falls under the last branch and reruns the main report.
    QWidget *page = RzPageControl1->currentWidget();
    if (page == GoodsPage)
        LoadGoodsFlow();
    else if (page == GroupPage)
        LoadDimensionDocuments(QorExGrid2->GetCell(QStringLiteral("ID"), QorExGrid2->Row()));
    else
        RunReport();
}

void TXSMLBBForm::TileClicked(int Tag)
{
    // The clamp keeps GroupKind a valid index into kTiles, which is read below without a further
    // test: a tag of 7 would become 4.
    GroupKind = quint8(std::clamp(Tag, 0, 4));
    Tiles.value(GroupKind)->SelectInGroup();
    QorLabeledWLDW->setEnabled(true);
    // an id chosen under one tile is never applied to another
    ReportKeyEdit::Clear(QorLabeledWLDW);
    RzPageControl2->setCurrentIndex(GroupKind == 0 ? 0 : 1);
    QorLabeledWLDW->SetHint(QString::fromUtf8(kTiles[GroupKind].Hint));
    if (GroupKind != 0)
        if (TGridCol *c = QorExGrid2->ColByName(QStringLiteral("MC")))
            c->SetCaption(QString::fromUtf8(kTiles[GroupKind].Column));
    QorLabeledWLDW->update();
    QorExGrid2->viewport()->update();
    RunReport();
}

QString TXSMLBBForm::ReportSql(int Kind, int From, int To, qint32 Tag, bool IsRecord, const QString &Keyword)
{
    // BETWEEN includes both ends, so the first and last day of the period count.
    const QString period = QStringLiteral(" AND RQ BETWEEN %1 AND %2").arg(From).arg(To);
    const QString k = Keyword.trimmed();
    // Goods are summed straight from the lines. The sign -FX turns a line of quantity 3 into +3
    // when FX is -1 and into -3 when FX is 1, so movements in opposite directions offset each
    // other.
    if (Kind == 0) {
        // A chosen goods item limits the lines themselves through ML_ID, before grouping. A
        // category can only be tested on the goods table, so it goes into the outer WHERE.
        QString lineFilter, goodsFilter;
        if (Tag != 0 && IsRecord)
            lineFilter = QStringLiteral(" AND ML_ID=%1").arg(Sql::num(Tag));
        else if (Tag != 0)
            goodsFilter = QStringLiteral(" WHERE ") + ReportKeys::Filter(ReportKeys::Goods, Tag, false, {}, {}, {});
        // A typed keyword counts only when no record or category is chosen. It is matched against
        // columns of the lines and so lands inside the inner query. The single arg call with all
        // five texts matters: a keyword containing "%5" is not treated as a placeholder.
        QString keyword;
        if (Tag == 0 && !k.isEmpty())
            keyword = QStringLiteral(" AND ") +
                      ReportKeys::Filter(ReportKeys::Goods, 0, true, {}, k, {"ZC_ID", "ZC_MC", "GG"});
        return QStringLiteral("SELECT A.*,B.TM,B.MC,B.GG,B.DW FROM(SELECT ML_ID,SUM(-FX*SL) SL,SUM(-FX*JE*ZDZK) JE,"
                              "SUM(-FX*CKJ*SL) CBJE FROM ZC_SF WHERE Enabled=1%1 AND LEFT(DJID,2) IN (%2)%3%4 GROUP BY "
                              "ML_ID)A INNER JOIN ML_ZCA B ON A.ML_ID=B.ID%5")
            .arg(lineFilter, kKinds, period, keyword, goodsFilter);
    }
    // Lines are first summed per document and only then joined to DANJU. JEZK belongs to the
    // document, so joining by line would repeat it: with three lines and a JEZK of 5 it would add
    // 15 instead of 5. MAX(FX) carries the direction out of the grouping so that JEZK gets the
    // same sign as the amounts.
    const bool branch = Kind == 4;
    const QString inner = QStringLiteral("DJID,SUM(-FX*SL) SL,SUM(-FX*JE*ZDZK) ZHJE,SUM(-FX*SL*CKJ) CBJE,MAX(FX) FXX") +
                          (branch ? QStringLiteral(",MAX(CKID) CKID") : QString());
    const QString middle = (branch ? QStringLiteral("CKID,") : QString()) +
                           QStringLiteral("SUM(-FXX*JEZK) JEZK,SUM(SL) SL,SUM(ZHJE) ZHJE,SUM(CBJE) CBJE FROM(SELECT %1 "
                                          "FROM ZC_SF WHERE Enabled=1 AND LEFT(DJID,2) IN (%2)%3 GROUP BY DJID)X INNER "
                                          "JOIN DANJU Y ON X.DJID=Y.DJID")
                               .arg(inner, kKinds, period);
    // The field to group by. For 1 to 3 it comes from the document; the branch comes from the
    // lines, through the CKID added to the inner query above.
    const QString column = Kind == 1   ? QStringLiteral("RYAID")
                           : Kind == 2 ? QStringLiteral("RYBID")
                           : Kind == 3 ? QStringLiteral("ZDRID")
                                       : QStringLiteral("CKID");
    QString sql;
    QString idColumn = QStringLiteral("D.ID");
    QStringList columns;
    if (Kind == 1) {
        sql = QStringLiteral("SELECT DWMC MC,C.* FROM(SELECT %1 ID,%2 GROUP BY %1)C INNER JOIN RY_GYS D ON C.ID=D.ID");
        columns = QStringList{"PY", "DWMC", "XM", "Phone", "ZJPhone", "D.ID"};
    } else if (Kind == 4) {
        sql =
            QStringLiteral("SELECT MC,CKID ID,JEZK,SL,ZHJE,CBJE FROM(SELECT %1 ID,%2 GROUP BY %1)C INNER JOIN ML_CK D "
                           "ON CKID=D.ID");
        idColumn = QStringLiteral("CKID");
        columns = QStringList{"PY", "MC", "Phone", "Adress"};
    } else {
        sql = QStringLiteral("SELECT XM MC,C.* FROM(SELECT %1 ID,%2 GROUP BY %1)C INNER JOIN RY_ZiYuan D ON C.ID=D.ID");
        columns = QStringList{"PY", "XM", "Phone", "ZJPhone"};
    }
    // The filter is appended after the placeholders are filled, so a percent sign in the keyword
    // is left alone.
    sql = sql.arg(column, middle);
    const QString filter = ReportKeys::Filter(Kind, Tag, IsRecord, idColumn, k, columns);
    if (filter.isEmpty())
        return sql;
    // the category filter begins with its own blank
    return sql + QStringLiteral(" WHERE ") + (filter.startsWith(QLatin1Char(' ')) ? filter.mid(1) : filter);
}

QString TXSMLBBForm::GoodsFlowSql(int From, int To, const QString &GoodsId)
{
    // Returns single lines, with the same signs and the same ZDZK factor as the sums in ReportSql.
    // FX is selected too, for the grid's extra column. The id passes through Sql::numText because
    // it comes from a cell as text.
    return QStringLiteral("SELECT RQ,DJID,-FX*SL SL,DJ*ZDZK DJ,CKJ,-FX*JE*ZDZK JE,-FX*SL*CKJ CBJE,FX FROM ZC_SF WHERE "
                          "Enabled=1 AND LEFT(DJID,2) IN (%1) AND RQ BETWEEN %2 AND %3 AND ML_ID=%4")
        .arg(kKinds)
        .arg(From)
        .arg(To)
        .arg(Sql::numText(GoodsId));
}

QString TXSMLBBForm::DimensionSql(int Kind, int From, int To, const QString &GroupId)
{
    const QString id = Sql::numText(GroupId);
    // Here JEZK takes its sign from the document's total quantity: a quantity of -2 with a JEZK of
    // 5 gives -5, and a quantity of 0 gives 0.
    const QString head = QStringLiteral("SELECT B.RQA,B.MC,A.*,SIGN(A.SL)*B.JEZK JEZK FROM(SELECT DJID,SUM(-FX*SL) SL,"
                                        "SUM(-FX*JE*ZDZK) ZHJE,SUM(-FX*SL*CKJ) CBJE ");
    const QString tail =
        QStringLiteral("LEFT(A.DJID,2) IN (%1) AND RQA BETWEEN %2 AND %3").arg(kKinds).arg(From).arg(To);
    // The branch is a field of the lines, so it is tested before they are summed and only that
    // branch's lines enter the amounts. The other kinds are fields of DANJU and are tested after
    // the join.
    if (Kind == 4)
        return head +
               QStringLiteral("FROM ZC_SF WHERE Enabled=1 AND CKID=%1 GROUP BY DJID)A INNER JOIN DANJU B ON "
                              "A.DJID=B.DJID WHERE ")
                   .arg(id) +
               tail;
    const QString column = Kind == 1   ? QStringLiteral("RYAID")
                           : Kind == 2 ? QStringLiteral("RYBID")
                                       : QStringLiteral("ZDRID");
    return head +
           QStringLiteral("FROM ZC_SF WHERE Enabled=1 GROUP BY DJID)A INNER JOIN DANJU B ON A.DJID=B.DJID WHERE ") +
           tail + QStringLiteral(" AND %1=%2").arg(column, id);
}

void TXSMLBBForm::MarkProfit(TQorExGrid *Grid, int Row, bool GoodsRow)
{
    ProfitHook(Grid, GoodsRow)(Grid, Row);
}

ReportFormBase::RowHook TXSMLBBForm::ProfitHook(TQorExGrid *Grid, bool GoodsRow)
{
    // Column positions are looked up once and copied into the returned hook, which saves a search
    // by name for each row. The hook therefore fits only a grid with this column order and must be
    // made anew if columns move.
    auto at = [Grid](const char *Name) { return Grid->IndexOfColName(QLatin1String(Name)); };
    const int je = at("JE"), zhje = at("ZHJE"), jezk = at("JEZK"), cbje = at("CBJE"), mlr = at("MLR"), mll = at("MLL");
    return [=](TQorExGrid *G, int Row) {
        // amounts as shown, in cents: the profit is the difference of what the clerk reads
        auto num = [G, Row](int Col) { return Col < 0 ? 0.0 : TextFmt::roundCents(cellNumber(G->Cells(Col, Row))); };
        // The rate is taken on cost, not on sales. A goods row with JE 120 and CBJE 80 gets a
        // profit of 40.00 and a rate of 50.00.
        const double cost = num(cbje);
        if (GoodsRow) {
            const double amount = num(je);
            // no cost: the whole amount is profit and there is no rate to take
            G->SetCells(mlr, Row, cost != 0 ? fixed2(amount - cost) : G->Cells(je, Row));
            G->SetCells(mll, Row, cost != 0 ? fixed2((amount - cost) / cost * 100) : QStringLiteral("0"));
            return;
        }
        // JEZK is taken off first: ZHJE 120, JEZK 5 and CBJE 80 leave 115, a profit of 35.00 and a
        // rate of 43.75. Without cost the base itself is the profit.
        const double base = num(zhje) - num(jezk);
        G->SetCells(mlr, Row, cost != 0 ? fixed2(base - cost) : QString::number(base, 'g', 15));
        G->SetCells(mll, Row, cost != 0 ? fixed2((base - cost) / cost * 100) : QStringLiteral("0"));
    };
}

void TXSMLBBForm::RateFooter(TQorExGrid *Grid)
{
    // Works from the finished cells, so it must run after the row hooks. The rate comes from the
    // totals and is no average: profits of 40 on 80 and 10 on 100 give 50 / 180, or 27.78, where
    // the mean of 50 and 10 would be 30. With a total cost of 0 the footer stays blank.
    const double profit = footerSum(Grid, Grid->IndexOfColName(QStringLiteral("MLR")));
    const double cost = footerSum(Grid, Grid->IndexOfColName(QStringLiteral("CBJE")));
    Grid->SetFixedSum(QStringLiteral("MLL"), cost != 0 ? fixed2(profit / cost * 100) : QString());
}

void TXSMLBBForm::RunReport()
{
    if (!PeriodInOrder())
        return;
    const int from = PickedFrom(), to = PickedTo();
    TQorExGrid *g = TileGrid();
    const bool goods = GroupKind == 0;
    // The text of the edit is passed as a keyword only while its tag is 0. With a tag set, the
    // text is just the name of the choice and must not filter a second time.
    const QString sql = ReportSql(GroupKind, from, to, QorLabeledWLDW->Tag(), QorLabeledWLDW->TagIsRecord,
                                  QorLabeledWLDW->Tag() == 0 ? QorLabeledWLDW->text() : QString());
    // After a failed query the method stops before the footer, TakePeriod and DimensionCaption, so
    // none of them is updated for a report that was not filled.
    if (!FillReportGrid(sql, g, ProfitHook(g, goods), QStringLiteral("MX"), QStringLiteral("明细"))) {
        QueryFailedTip(bsSkinSpeedButton1);
        return;
    }
    RateFooter(g);
    TakePeriod();
    if (GroupKind != 0)
        DimensionCaption = QString::fromUtf8(kTiles[GroupKind].Dimension);
}

void TXSMLBBForm::LoadGoodsFlow()
{
    const int row = QorExGrid1->Row();
    Goods.Period->setText(PeriodCaption);
    // All four texts go into one arg call, so a goods name that contains "%2" is shown as it is
    // and not replaced.
    Goods.Title->setText(
        QStringLiteral("货品: 代码:%1 品名:%2 规格型号:%3 单位:%4")
            .arg(QorExGrid1->GetCell(QStringLiteral("TM"), row), QorExGrid1->GetCell(QStringLiteral("MC"), row),
                 QorExGrid1->GetCell(QStringLiteral("GG"), row), QorExGrid1->GetCell(QStringLiteral("DW"), row)));
    const QString sql = GoodsFlowSql(PeriodFrom, PeriodTo, QorExGrid1->GetCell(QStringLiteral("ML_ID"), row));
    const RowHook profit = ProfitHook(QorExGrid4, true);
    // The query returns no document name, so the hook derives it from DJID. It also writes the
    // link text itself, because this call passes no link column to FillReportGrid.
    if (!FillReportGrid(sql, QorExGrid4, [profit](TQorExGrid *G, int Row) {
            G->SetCell(QStringLiteral("MC"), Row, PubVar::DocTypeName(G->GetCell(QStringLiteral("DJID"), Row)));
            G->SetCell(QStringLiteral("MX"), Row, QStringLiteral("单据"));
            profit(G, Row);
        })) {
        QueryFailedTip(Goods.Return);
        return;
    }
    RateFooter(QorExGrid4);
}

void TXSMLBBForm::LoadDimensionDocuments(const QString &GroupId)
{
    // Uses the current GroupKind, so GroupId must be an id of the same tile. The rows have ZHJE
    // and JEZK, hence the grouped variant of ProfitHook.
    if (!FillReportGrid(DimensionSql(GroupKind, PeriodFrom, PeriodTo, GroupId), QorExGrid5,
                        ProfitHook(QorExGrid5, false), QStringLiteral("MX"), QStringLiteral("单据"))) {
        QueryFailedTip(Group.Return);
        return;
    }
    RateFooter(QorExGrid5);
}
