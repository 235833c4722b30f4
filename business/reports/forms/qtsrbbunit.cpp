/*
 * Builds and runs a report of other-income lines for a period, either line by line or summed by
 * the group of the chosen tile. A tile click sets GroupKind, clears the keyword edit and calls
 * RunReport, which turns the period and the edit's Tag or text into SQL and fills the grid that
 * MainGrid names. A link in a total's row opens the detail page with the lines behind it.
 * GroupKind ties it together: it indexes the tile table and picks the grid, the SQL and the kind
 * of look-up. The detail page relies on the period kept by the last successful run.
 */
#include "qtsrbbunit.h"

#include "alphapanel.h"
#include "excomctrls.h"
#include "httpcomm.h"
#include "msgeditunit.h"
#include "myxml.h"
#include "pickers.h"
#include "qorexgrid.h"
#include "qorfindedit.h"
#include "reportkeyedit.h"
#include "reportkeys.h"
#include "rights.h"
#include "sqlquote.h"

#include <QLabel>
#include <QPushButton>
#include <QTabWidget>

namespace {
const QString kSrTitle = QStringLiteral("其它收入报表");
const QString kSrDetailTitle = QStringLiteral("其它收入明细");
// One paper key serves both the main grids and the detail grid, so a paper setting stored under it
// applies to both.
const QString kSrPaperKey = QStringLiteral("其它收入明细纸张");
// Goes unchanged into IN (...), so it carries its own SQL quotes; entries are compared with the
// first two characters of DJID.
const QString kSrKinds = QStringLiteral("'SR'");

// Texts of one tile: its caption, the hint of the keyword edit, the heading of the name column in
// the totals grid and the ending of the detail title.
struct SrTile {
    const char *Caption, *Hint, *Column, *TitleTail;
};
// The position in this table is the tile's tag and becomes GroupKind. ReportSql, DetailSql and
// keyKind use the same numbers, so reordering the rows means changing them too. A TitleTail starts
// with a blank because it is appended straight after the end date.
const SrTile kSrTiles[] = {{"全  部", "", "", ""},
                           {"按类型", "输入收款类型关键字", "类型", ""},
                           {"按单位", "输入往来单位关键字", "往来单位", " 往来单位"},
                           {"按帐户", "输入结算帐户关键字", "结算帐户", ""},
                           {"按业务", "输入业务员关键字", "业务", " 业务"},
                           {"按制单", "输入制单人关键字", "制单", " 制单"}};

// The ReportKeys kind of the partner and staff tiles.
int keyKind(int Tile)
{
    // Everything but 2 and 4 falls through to Makers, including 1 and 3, which have no such kind;
    // callers must handle those two before asking.
    return Tile == 2 ? ReportKeys::Customers : Tile == 4 ? ReportKeys::Salesmen : ReportKeys::Makers;
}

QString linesSql(int From, int To, const QString &Condition)
{
    // Both period ends are included. Condition comes without a leading AND, which is added here:
    // "LBID=5" becomes " AND LBID=5", and an empty one adds nothing. It is filled in last, so a
    // percent sign in it is not taken for a placeholder.
    return QStringLiteral("SELECT RQ,A.DJID,LBMC,RZFS,A.YSYF,A.JE,B.RYA,B.RYB FROM XJYHMX A INNER JOIN DANJU B ON "
                          "A.DJID=B.DJID WHERE A.Enabled=1 AND LEFT(A.DJID,2) IN (%1) AND RQ BETWEEN %2 AND %3%4 ORDER "
                          "BY A.RQ DESC,A.ID")
        .arg(kSrKinds)
        .arg(From)
        .arg(To)
        .arg(Condition.isEmpty() ? QString() : QStringLiteral(" AND ") + Condition);
}
} // namespace

TQTSRBBForm::TQTSRBBForm(QWidget *Owner) : ReportFormBase(Owner)
{
    setObjectName(QStringLiteral("QTSRBBForm"));
    setWindowTitle(kSrTitle);
    TitleLabel->setText(kSrTitle);
    // Tags count from 0 in table order, which makes a tile's tag its index in kSrTiles.
    int tag = 0;
    for (const SrTile &t : kSrTiles) {
        TAlphaPanel *p = AddTile(QString::fromUtf8(t.Caption), tag++);
        connect(p, &TAlphaPanel::clicked, this, [this, p] { TileClicked(p->property("Tag").toInt()); });
    }
    QorLabeledWLDW =
        ReportKeyEdit::NewEdit(FirstPage, QStringLiteral("QorLabeledWLDW"), QStringLiteral("输入关键字查找"));
    QorLabeledWLDW->SetPubParent(FirstPage);
    TileBar->addWidget(QorLabeledWLDW, 1);
    bsSkinSpeedButton1 = AddButton(QStringLiteral("查询(&F)"));
    bsSkinSpeedButton2 = AddButton(QStringLiteral("导出(&S)"));
    bsSkinSpeedButton3 = AddButton(QStringLiteral("预览(&V)"));
    bsSkinSpeedButton4 = AddButton(QStringLiteral("打印(&P)"));
    const QString money = QStringLiteral("YSYF,JE");
    // Only the page that this call adds is wanted: the grid it returns is deleted and replaced by
    // one with the report's own columns. The pages must be added in this order, since widget(0)
    // and widget(1) find them by position.
    delete AddInnerGrid(QStringLiteral("全部_0"), QStringLiteral("QorExGrid1"));
    QorExGrid1 = NewReportGrid(RzPageControl2->widget(0), QStringLiteral("QorExGrid1"),
                               {"GridCol0", "RQ", "LBMC", "RYA", "YSYF", "JE", "RYB", "MX"},
                               {"行号", "日期", "收入类型", "单位名称", "应收金额", "实收金额", "业务", "单据"},
                               {48, 48, 48, 48, 48, 48, 48, 48}, {QStringLiteral("DJID")}, money);
    delete AddInnerGrid(QStringLiteral("分类_1"), QStringLiteral("QorExGrid2"));
    // The hidden ID field carries the group's key for the detail query. The caption of MC is only
    // a start value; TileClicked sets it for each grouped tile.
    QorExGrid2 = NewReportGrid(RzPageControl2->widget(1), QStringLiteral("QorExGrid2"),
                               {"GridCol0", "MC", "YSYF", "JE", "MX"}, {"", "名称", "应收金额", "实收金额", "明细"},
                               {48, 313, 214, 191, 91}, {QStringLiteral("ID")}, money);
    DocPage = AddPage(QStringLiteral("单据_1"));
    DetailPage = AddPage(QStringLiteral("货品统计_2"));
    Detail = AddDetailBar(DetailPage);
    Detail.Title->setObjectName(QStringLiteral("LabelFindTitleF"));
    Detail.Title->setText(QStringLiteral("分类限制下的货品统计"));
    Detail.Period->setText(kSrDetailTitle);
    QorExGrid5 = NewReportGrid(DetailPage, QStringLiteral("QorExGrid5"),
                               {"GridCol0", "RQ", "LBMC", "RYA", "YSYF", "JE", "RYB", "MX"},
                               {"行号", "日期", "收入类型", "单位名称", "应收金额", "实收金额", "业务", "单据"},
                               {48, 90, 146, 220, 114, 106, 80, 49}, {QStringLiteral("DJID")}, money);

    // The kind is passed as a function, so it follows the tile chosen at the time of the call and
    // not the one at construction.
    ReportKeyEdit::Wire(
        QorLabeledWLDW, [this] { return keyKind(GroupKind); }, [this] { RunReport(); });
    // categories and accounts have look-ups and lists of their own
    QorLabeledWLDW->TextChange = [this](QObject *, const QString &Text, qint32) { textChanged(Text); };
    // Both handlers are assigned after Wire, so they are the ones that remain in place.
    QorLabeledWLDW->ButtonClick = [this](QObject *) { buttonClicked(); };
    for (TQorExGrid *g : {QorExGrid1, QorExGrid5})
        WireLinkColumn(g, QStringLiteral("MX"), [this, g](int Row) {
            ShowDocument(g->GetCell(QStringLiteral("DJID"), Row), QStringLiteral("SR"));
        });
    // GroupTitle comes from the last successful run, so the heading names the period of the totals
    // on show even if the date pickers were changed since.
    WireLinkColumn(QorExGrid2, QStringLiteral("MX"), [this](int Row) {
        RzPageControl1->setCurrentWidget(DetailPage);
        Detail.Title->setText(GroupTitle + QLatin1Char(':') + QorExGrid2->GetCell(QStringLiteral("MC"), Row));
        LoadDetailList(QorExGrid2->GetCell(QStringLiteral("ID"), Row));
    });
    connect(MsgComboBox1, &QComboBox::currentIndexChanged, this, [this] {
        if (PeriodChanged())
            RunReport();
    });
    connect(bsSkinSpeedButton1, &QPushButton::clicked, this, &TQTSRBBForm::RunReport);
    // MainGrid() is asked at the click, so export, preview and print act on the grid of the
    // current tile.
    connect(bsSkinSpeedButton2, &QPushButton::clicked, this, [this] {
        ExportReportGrid(bsSkinSpeedButton2, MainGrid(), kSrTitle, QStringLiteral("MX"), QStringLiteral("TM"), false);
    });
    connect(bsSkinSpeedButton3, &QPushButton::clicked, this, [this] {
        PrintReportGrid(bsSkinSpeedButton3, MainGrid(), kSrTitle, kSrPaperKey, QStringLiteral("MX"), true);
    });
    connect(bsSkinSpeedButton4, &QPushButton::clicked, this, [this] {
        PrintReportGrid(bsSkinSpeedButton4, MainGrid(), kSrTitle, kSrPaperKey, QStringLiteral("MX"), false);
    });
    connect(Detail.Export, &QPushButton::clicked, this, [this] {
        ExportReportGrid(Detail.Export, QorExGrid5, kSrDetailTitle, QStringLiteral("MX"), QStringLiteral("TM"), false);
    });
    connect(Detail.Preview, &QPushButton::clicked, this, [this] {
        PrintReportGrid(Detail.Preview, QorExGrid5, kSrDetailTitle, kSrPaperKey, QStringLiteral("MX"), true);
    });
    connect(Detail.Print, &QPushButton::clicked, this, [this] {
        PrintReportGrid(Detail.Print, QorExGrid5, kSrDetailTitle, kSrPaperKey, QStringLiteral("MX"), false);
    });
    // The right is registered under objectName(), so the name must be set before this call.
    RegisterRight(objectName(), kSrTitle, 34, QStringLiteral("查看,打印,导出"), 4);
}

TQorExGrid *TQTSRBBForm::MainGrid() const
{
    // Must agree with the page that TileClicked shows, or a report would fill a grid that is out
    // of sight.
    return GroupKind == 0 ? QorExGrid1 : QorExGrid2;
}

void TQTSRBBForm::ShowStep()
{
    if (!CheckViewRight())
        return;
    // CanClose stays false until the first report and the paper setting are done. The rights check
    // comes before it, so a refused showing leaves the flag untouched.
    CanClose = false;
    RzPageControl1->setCurrentIndex(0);
    for (TQorExGrid *g : {QorExGrid1, QorExGrid2, QorExGrid5})
        g->InitOptions(false);
    // The period must be reset before TileClicked, because that call runs the report at once with
    // the picked dates.
    ResetPeriod();
    TileClicked(0);
    LoadPaper(kSrPaperKey);
    CanClose = true;
}

void TQTSRBBForm::Refresh()
{
    // On the detail page the group is taken from the current row of the totals grid; the totals
    // themselves are not queried again.
    if (RzPageControl1->currentWidget() == DetailPage)
        LoadDetailList(QorExGrid2->GetCell(QStringLiteral("ID"), QorExGrid2->Row()));
    else
        RunReport();
}

void TQTSRBBForm::TileClicked(int Tag)
{
    // Out-of-range tags are pulled to the nearest tile, for example 7 to 5 and -1 to 0, so the
    // table look-ups below stay in bounds. GroupKind is set first because the steps after it,
    // RunReport included, read it.
    GroupKind = quint8(std::clamp(Tag, 0, 5));
    Tiles.at(GroupKind)->SelectInGroup();
    // An id picked under the former tile belongs to another column, so it has to go before
    // RunReport reads the edit.
    ReportKeyEdit::Clear(QorLabeledWLDW);
    QorLabeledWLDW->setEnabled(GroupKind != 0);
    QorLabeledWLDW->SetHint(QString::fromUtf8(kSrTiles[GroupKind].Hint));
    RzPageControl2->setCurrentIndex(GroupKind == 0 ? 0 : 1);
    if (GroupKind != 0)
        if (TGridCol *c = QorExGrid2->ColByName(QStringLiteral("MC")))
            c->SetCaption(QString::fromUtf8(kSrTiles[GroupKind].Column));
    QorLabeledWLDW->update();
    RunReport();
}

// Kind 0 gives plain lines and ignores Tag and Keyword. For the others a nonzero Tag wins over the
// keyword, and with neither, every group having lines in the period is returned.
QString TQTSRBBForm::ReportSql(int Kind, int From, int To, qint32 Tag, bool IsRecord, const QString &Keyword)
{
    const QString k = Keyword.trimmed();
    if (Kind == 0)
        return linesSql(From, To, QString());
    if (Kind == 1 || Kind == 3) {
        const QString column = Kind == 1 ? QStringLiteral("LBID") : QStringLiteral("RZFS");
        const QString table = Kind == 1 ? QStringLiteral("ML_XJYHLB") : QStringLiteral("ML_JSZH");
        // FX weights each amount before summing: a line of 100 with FX 1 and one of 30 with FX -1
        // total 70. The inner join drops groups whose ID has no row in the directory table.
        QString sql =
            QStringLiteral("SELECT MC,A.* FROM(SELECT %1 ID,SUM(FX*YSYF) YSYF,SUM(FX*JE) JE FROM XJYHMX WHERE "
                           "Enabled=1 AND LEFT(DJID,2) IN (%2) AND RQ BETWEEN %3 AND %4 GROUP BY %1)A INNER "
                           "JOIN %5 B ON A.ID=B.ID")
                .arg(column, kSrKinds)
                .arg(From)
                .arg(To)
                .arg(table);
        // one chosen entry whatever the picker said
        if (Tag != 0)
            return sql + QStringLiteral(" WHERE A.ID=%1").arg(Sql::num(Tag));
        // In '%%1%' only the middle %1 is a placeholder; the outer percent signs remain as
        // wildcards, so the keyword abc gives '%abc%'.
        if (!k.isEmpty())
            return sql + QStringLiteral(" WHERE MC LIKE '%%1%' OR PY LIKE '%%1%'").arg(Sql::like(k));
        return sql;
    }
    const QString column = Kind == 2   ? QStringLiteral("RYAID")
                           : Kind == 4 ? QStringLiteral("RYBID")
                                       : QStringLiteral("ZDRID");
    // A single record is filtered inside the subquery, before grouping: Kind 4 with Tag 12 adds "
    // AND RYBID=12". It stays empty for a Tag that is no record, which is handled on the directory
    // table further down.
    const QString record = Tag != 0 && IsRecord ? QStringLiteral(" AND %1=%2").arg(column, Sql::num(Tag)) : QString();
    const QString inner =
        QStringLiteral("SELECT %1 ID,SUM(A.FX*A.YSYF) YSYF,SUM(A.FX*A.JE) JE FROM XJYHMX A INNER JOIN "
                       "DANJU B ON A.DJID=B.DJID WHERE A.Enabled=1 AND LEFT(A.DJID,2) IN (%2) AND RQ "
                       "BETWEEN %3 AND %4%5 GROUP BY B.%1")
            .arg(column, kSrKinds)
            .arg(From)
            .arg(To)
            .arg(record);
    // Partners take their name from DWMC and staff from XM; both are returned as MC, so one grid
    // column fits all groupings.
    const QString sql =
        Kind == 2 ? QStringLiteral("SELECT DWMC MC,C.* FROM(%1)C INNER JOIN RY_GYS D ON C.ID=D.ID").arg(inner)
                  : QStringLiteral("SELECT XM MC,C.* FROM(%1)C INNER JOIN RY_ZiYuan D ON C.ID=D.ID").arg(inner);
    if (Tag != 0 && !IsRecord)
        return sql + QStringLiteral(" WHERE") + ReportKeys::Filter(keyKind(Kind), Tag, false, {}, {}, {});
    // D.ID is qualified because the subquery C has an ID column as well.
    if (Tag == 0 && !k.isEmpty()) {
        const QStringList cols = Kind == 2 ? QStringList{"PY", "DWMC", "XM", "Phone", "ZJPhone", "D.ID"}
                                           : QStringList{"PY", "XM", "Phone", "ZJPhone"};
        return sql + QStringLiteral(" WHERE ") + ReportKeys::Filter(keyKind(Kind), 0, true, {}, k, cols);
    }
    return sql;
}

QString TQTSRBBForm::DetailSql(int Kind, int From, int To, const QString &Id)
{
    // Indexed by Kind in tile order. The clamp to 1..5 keeps the empty first entry from being
    // used; Kind 3 with Id 7 gives "RZFS=7".
    static const char *const columns[] = {"", "LBID", "RYAID", "RZFS", "RYBID", "ZDRID"};
    return linesSql(From, To,
                    QStringLiteral("%1=%2").arg(QLatin1String(columns[std::clamp(Kind, 1, 5)]), Sql::numText(Id)));
}

void TQTSRBBForm::RunReport()
{
    if (!PeriodInOrder())
        return;
    const int from = PickedFrom(), to = PickedTo();
    const QString sql =
        ReportSql(GroupKind, from, to, QorLabeledWLDW->Tag(), QorLabeledWLDW->TagIsRecord, QorLabeledWLDW->text());
    // On failure the method leaves before TakePeriod, so the kept period and GroupTitle still
    // describe the last successful run.
    if (!FillReportGrid(sql, MainGrid(), {}, QStringLiteral("MX"),
                        GroupKind == 0 ? QStringLiteral("单据") : QStringLiteral("明细"))) {
        QueryFailedTip(bsSkinSpeedButton1);
        return;
    }
    TakePeriod();
    // Built after TakePeriod because it reads PeriodFrom and PeriodTo.
    GroupTitle = QStringLiteral("%1查询: 日期 %2 至 %3").arg(QStringLiteral("其它收入")).arg(PeriodFrom).arg(PeriodTo) +
                 QString::fromUtf8(kSrTiles[GroupKind].TitleTail);
}

void TQTSRBBForm::LoadDetailList(const QString &Id)
{
    // The ungrouped report has no group id to filter by.
    if (GroupKind == 0)
        return;
    // Uses the kept period and not the pickers, so the lines match the total they were opened
    // from.
    if (!FillReportGrid(DetailSql(GroupKind, PeriodFrom, PeriodTo, Id), QorExGrid5, {}, QStringLiteral("MX"),
                        QStringLiteral("单据")))
        QueryFailedTip(Detail.Return);
}

void TQTSRBBForm::textChanged(const QString &Text)
{
    if (GroupKind != 1 && GroupKind != 3) {
        ReportKeyEdit::Lookup(QorLabeledWLDW, keyKind(GroupKind), Text);
        return;
    }
    const QString t = Text.trimmed();
    // Typing cancels an earlier pick; otherwise ReportSql would keep preferring the old Tag to the
    // new text.
    if (QorLabeledWLDW->Tag() != 0)
        QorLabeledWLDW->SetTag(0);
    QorLabeledWLDW->ClearItems();
    if (t.isEmpty())
        return;
    const QString k = Sql::like(t);
    // The brackets keep the LX condition in force for both matches, since AND binds tighter than
    // OR. Both values are filled in by one arg call, so a %2 within the keyword is not replaced.
    const QString sql =
        GroupKind == 1
            ? QStringLiteral("SELECT TOP 20 ID,MC FROM ML_XJYHLB WHERE (MC LIKE '%%1%' OR PY LIKE "
                             "'%%1%') AND LX='%2'")
                  .arg(k, QStringLiteral("SR"))
            : QStringLiteral("SELECT TOP 20 ID,MC FROM ML_JSZH WHERE MC LIKE '%%1%' OR PY LIKE '%%1%'").arg(k);
    const std::unique_ptr<TMyXML> doc = QueryToXml(sql);
    if (doc->Error)
        return QueryFailedTipAt(QorLabeledWLDW);
    for (int i = 0; i < doc->RecordCount(); ++i)
        QorLabeledWLDW->AddItemData(doc->GetStr(i, QStringLiteral("MC"), QString()),
                                    doc->GetInt(i, QStringLiteral("ID"), 0));
    QorLabeledWLDW->ShowList(false);
    // Tag stays 0 until an entry is chosen, so the text counts as a keyword up to then.
    QorLabeledWLDW->SetTag(0);
}

void TQTSRBBForm::buttonClicked()
{
    if (GroupKind == 1 || GroupKind == 3) {
        // Unlike the typed look-up, the button offers the whole directory, without a keyword or a
        // row limit.
        const QString sql = GroupKind == 1 ? QStringLiteral("SELECT ID,MC FROM ML_XJYHLB WHERE LX='%1'").arg("SR")
                                           : QStringLiteral("SELECT ID,MC FROM ML_JSZH");
        const std::unique_ptr<TMyXML> doc = QueryToXml(sql);
        QorLabeledWLDW->ClearItems();
        if (doc->Error)
            return QueryFailedTipAt(QorLabeledWLDW);
        for (int i = 0; i < doc->RecordCount(); ++i) {
            const QString mc = doc->GetStr(i, QStringLiteral("MC"), QString());
            if (!mc.isEmpty())
                QorLabeledWLDW->AddItemData(mc, doc->GetInt(i, QStringLiteral("ID"), 0));
        }
        QorLabeledWLDW->ShowList(false);
        QorLabeledWLDW->SetTag(0);
        return;
    }
    TPickerForm *p = nullptr;
    if (GroupKind == 2) {
        TSeleWldwForm::Instance().SetTargetEdit(QorLabeledWLDW);
        p = &TSeleWldwForm::Instance();
    } else {
        // Tiles 4 and 5 share the staff picker. The pickers are shared instances, so the target
        // edit and AllowCategory are set at each opening.
        TSeleYWYForm::Instance().SetTargetEdit(QorLabeledWLDW);
        p = &TSeleYWYForm::Instance();
    }
    p->AllowCategory = true;
    p->ShowUnder(QorLabeledWLDW);
}
