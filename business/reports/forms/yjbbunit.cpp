/*
 * Lists goods that need attention today in three tiles: stock outside its limits, stock held too
 * long and batches near the end of their shelf life. GroupKind selects the SQL, the inner page and
 * the grid, and RunReport combines it with the branch id in the tag of QorFindEditFD and the last
 * searched Keyword. A link in the second or third list opens a page with the receipts or batches
 * of that goods item. Printing and export go through ShownGrid, which picks the grid and title
 * from the page in view. Typing in the branch edit queues a lookup that branchTask answers with a
 * list of suggestions.
 */
#include "yjbbunit.h"

#include "alphapanel.h"
#include "clock.h"
#include "dataunit.h"
#include "httpcomm.h"
#include "jhexcelunit.h"
#include "listprint.h"
#include "msgeditunit.h"
#include "myxml.h"
#include "pubfunbase.h"
#include "pubfunutil.h"
#include "pubvaredits.h"
#include "pubvarunit.h"
#include "qorctrls.h"
#include "qorexgrid.h"
#include "qorfindedit.h"
#include "qorlistbox.h"
#include "reportfind.h"
#include "reportkeyedit.h"
#include "reportkeys.h"
#include "rights.h"
#include "sockettask.h"
#include "sqlquote.h"
#include "tradeedits.h"

#include <QCoreApplication>
#include <QLabel>
#include <QPushButton>
#include <QTabWidget>

namespace {
const QString kYjTitle = QStringLiteral("预警报表");
const QString kYjPaperKey = QStringLiteral("预警明细纸张");
constexpr quint8 kYjBranchKind = 3;

QString yjGeneral(double V)
{
    // Writes up to 15 significant digits without trailing zeros, so 2.5 stays "2.5" and 6 stays
    // "6".
    return QString::number(V, 'g', 15);
}
} // namespace

TYJBBForm::TYJBBForm(QWidget *Owner) : ReportFormBase(Owner)
{
    setObjectName(QStringLiteral("YJBBForm"));
    setWindowTitle(kYjTitle);
    TitleLabel->setText(kYjTitle);
    // the lists are as of today: no period
    for (QWidget *w : std::initializer_list<QWidget *>{QorDatePicker1, QorDatePicker2, MsgComboBox1})
        w->hide();
    // A layout item may hold no widget, in which case widget() is null and the cast gives null as
    // well. The title label shares this bar and is spared.
    for (int i = 0; i < CriteriaBar->count(); ++i)
        if (auto *l = qobject_cast<QLabel *>(CriteriaBar->itemAt(i)->widget()); l && l != TitleLabel)
            l->hide();
    int tag = 0;
    // The tags 0 to 2 serve as GroupKind, as the Kind of ReportSql and as the index of the inner
    // page, so the captions must stay in the order in which the grids are added below.
    for (const char *c : {"库存预警", "积压预警", "质保预警"}) {
        TAlphaPanel *t = AddTile(QString::fromUtf8(c), tag++);
        connect(t, &TAlphaPanel::clicked, this, [this, t] { TileClicked(t->property("Tag").toInt()); });
    }
    QorLabeledWLDW =
        ReportKeyEdit::NewEdit(FirstPage, QStringLiteral("QorLabeledWLDW"), QStringLiteral("输入货品关键字查找"));
    QorLabeledWLDW->SetPubParent(FirstPage);
    TileBar->addWidget(QorLabeledWLDW, 1);
    TileBar->addWidget(new QLabel(QStringLiteral("分店 "), FirstPage));
    QorFindEditFD = ReportKeyEdit::NewEdit(FirstPage, QStringLiteral("QorFindEditFD"), QStringLiteral("输入分店名称"));
    TileBar->addWidget(QorFindEditFD);
    bsSkinSpeedButton2 = AddButton(QStringLiteral("导出(&S)"));
    bsSkinSpeedButton3 = AddButton(QStringLiteral("预览(&V)"));
    bsSkinSpeedButton4 = AddButton(QStringLiteral("打印(&P)"));

    // These two lists serve all five grids, so they name some columns that a given grid does not
    // have.
    const QString money = QStringLiteral("KC,DQSL,CCSL,SL,JE");
    const QString limits = QStringLiteral("KCXX,KCSX,ZBYJ,TS,DQTS");
    // Adds a page, drops the grid that came with it and puts one with the wanted columns in its
    // place. The new page is the last one, hence count() - 1. Key names an extra column with the
    // goods id that the detail queries read.
    auto inner = [&](const QString &Page, const QString &Name, const QStringList &Cols, const QStringList &Caps,
                     const std::vector<int> &Widths, const QString &Key) {
        delete AddInnerGrid(Page, Name);
        return NewReportGrid(RzPageControl2->widget(RzPageControl2->count() - 1), Name, Cols, Caps, Widths, {Key},
                             money, limits);
    };
    QorExGrid1 =
        inner(QStringLiteral("库存"), QStringLiteral("QorExGrid1"),
              {"GridCol0", "TM", "MC", "GG", "DW", "KCXX", "KCSX", "KC", "DQSL", "CCSL"},
              {"行号", "代码", "品名", "规格型号", "单位", "下限参数", "上限参数", "当前库存", "短缺数量", "超出数量"},
              {48, 99, 112, 185, 54, 68, 67, 72, 72, 72}, QStringLiteral("ID"));
    QorExGrid2 =
        inner(QStringLiteral("积压"), QStringLiteral("QorExGrid2"),
              {"GridCol0", "TM", "MC", "GG", "DW", "KCZQ", "KC", "SL", "JE", "MX"},
              {"行号", "代码", "品名", "规格型号", "单位", "积压参数(天)", "当前库存", "积压数量", "积压金额", "明细"},
              {48, 99, 112, 188, 54, 94, 64, 73, 75, 45}, QStringLiteral("ID"));
    QorExGrid3 = inner(QStringLiteral("质保"), QStringLiteral("QorExGrid3"),
                       {"GridCol0", "TM", "MC", "GG", "DW", "ZBYJ", "SL", "MX"},
                       {"行号", "代码", "品名", "规格型号", "单位", "预警参数(天)", "预警数量", "明细"},
                       {48, 99, 112, 228, 60, 107, 134, 62}, QStringLiteral("ML_ID"));
    SlowPage = AddPage(QStringLiteral("积压明细"));
    Slow = AddDetailBar(SlowPage);
    Slow.Title->setText(QStringLiteral("积压明细"));
    Slow.Return->setText(QStringLiteral("返回"));
    // The goods columns of this grid are not taken from its query; LoadSlowMovingReceipts copies
    // them from the row that was clicked.
    QorExGrid4 = NewReportGrid(
        SlowPage, QStringLiteral("QorExGrid4"), {"GridCol0", "TM", "MC", "GG", "DW", "RQ", "TS", "SL", "JE"},
        {"行号", "代码", "品名", "规格型号", "单位", "进货日期", "积压天数", "积压数量", "积压金额"},
        {48, 99, 112, 188, 54, 92, 92, 86, 81}, {}, money, limits);
    ExpiryPage = AddPage(QStringLiteral("质保明细"));
    Expiry = AddDetailBar(ExpiryPage);
    Expiry.Title->setText(QStringLiteral("质保明细"));
    Expiry.Return->setText(QStringLiteral("返回"));
    QorExGrid5 = NewReportGrid(ExpiryPage, QStringLiteral("QorExGrid5"),
                               {"GridCol0", "TM", "MC", "GG", "DW", "SL", "DQRQ", "DQTS"},
                               {"行号", "代码", "品名", "规格型号", "单位", "数量", "有效期至", "剩余天数"},
                               {48, 97, 150, 251, 54, 88, 82, 79}, {}, money, limits);
    // an expired batch shows a text in its days column
    if (TGridCol *c = QorExGrid5->ColByName(QStringLiteral("DQTS")))
        c->SetDataTypePro(dpString);

    // the keyword searches on its button or Enter only
    QorLabeledWLDW->ButtonClick = [this](QObject *) { Search(); };
    ReportFind::EnterRuns(QorLabeledWLDW, [this] { Search(); });
    QorLabeledWLDW->OnClickOut = [this](QObject *) { QorLabeledWLDW->ClearItems(); };
    Tasks = new TSocketTask(this);
    // The branch edit is the one control that queues tasks here, so the kind passed along is
    // ignored.
    Tasks->OnTask = [this](QWidget *Control, quint8, const QString &Sql, const QRect &, const QString &) {
        branchTask(Control, Sql);
    };
    // Once the text is edited it no longer stands for the chosen branch, so the tag goes back to 0
    // and the old suggestions are dropped. A blank text starts no lookup.
    QorFindEditFD->TextChange = [this](QObject *, const QString &Text, qint32) {
        const QString t = Text.trimmed();
        if (QorFindEditFD->Tag() != 0)
            QorFindEditFD->SetTag(0);
        QorFindEditFD->ClearItems();
        if (!t.isEmpty())
            Tasks->AddTask(QorFindEditFD, kYjBranchKind, ReportKeys::LookupSql(ReportKeys::Branches, t));
    };
    // Choosing a suggestion is what gives the edit its branch id again. The report runs only after
    // that, because it reads the id from the tag.
    QorFindEditFD->SeleItemEvent = [this](QObject *, const QString &Text, qint32 Id) {
        TradeEdits::TakeItem(QorFindEditFD, Text, Id);
        QorFindEditFD->ClearItems();
        RunReport();
    };
    QorFindEditFD->ButtonClick = [this](QObject *) { PubVar::FillWarehouseEdit(QorFindEditFD, true); };
    ReportFind::EnterRuns(QorFindEditFD, [this] { RunReport(); });
    QorFindEditFD->OnKeyDown = [this](QObject *, int &Key, Qt::KeyboardModifiers) {
        // Escape closes the suggestions only while they are open; otherwise the key is left alone.
        if (Key == Qt::Key_Escape && QorFindEditFD->ListVisible())
            QorFindEditFD->ClearItems();
    };
    QorFindEditFD->OnClickOut = [this](QObject *) { QorFindEditFD->ClearItems(); };

    WireLinkColumn(QorExGrid2, QStringLiteral("MX"), [this](int Row) {
        RzPageControl1->setCurrentWidget(SlowPage);
        // Pending events are handled first so that the page just switched to can be painted before
        // the query starts.
        QCoreApplication::processEvents();
        LoadSlowMovingReceipts(Row);
    });
    WireLinkColumn(QorExGrid3, QStringLiteral("MX"), [this](int Row) {
        RzPageControl1->setCurrentWidget(ExpiryPage);
        QCoreApplication::processEvents();
        LoadShelfLifeBatches(Row);
    });
    // One handler serves the front page and both detail pages. The grid is found through ShownGrid
    // when the button is clicked, not fixed here.
    for (QPushButton *b : {bsSkinSpeedButton2, Slow.Export, Expiry.Export})
        connect(b, &QPushButton::clicked, this, [this, b] { ExportShown(b); });
    for (QPushButton *b : {bsSkinSpeedButton3, Slow.Preview, Expiry.Preview})
        connect(b, &QPushButton::clicked, this, [this, b] { PrintShown(b, true); });
    for (QPushButton *b : {bsSkinSpeedButton4, Slow.Print, Expiry.Print})
        connect(b, &QPushButton::clicked, this, [this, b] { PrintShown(b, false); });
    RegisterRight(objectName(), kYjTitle, 46, QStringLiteral("查看,打印,导出"), 4);
}

void TYJBBForm::ShowStep()
{
    if (!CheckViewRight())
        return;
    CanClose = false;
    // Setting the text is no typing by the user: the TextChange handler would clear the tag and
    // start a lookup. The id is set after the text for the same reason. Without a DataForm the
    // edit starts empty with id 0.
    QorFindEditFD->SuppressChange = true;
    QorFindEditFD->setText(DataForm ? DataForm->DefaultWarehouseName : QString());
    QorFindEditFD->SuppressChange = false;
    QorFindEditFD->SetTag(DataForm ? DataForm->DefaultWarehouseId : 0);
    RzPageControl1->setCurrentIndex(0);
    RzPageControl2->setCurrentIndex(0);
    for (TQorExGrid *g : {QorExGrid1, QorExGrid2, QorExGrid3, QorExGrid4, QorExGrid5})
        g->InitOptions(false);
    Tiles.first()->SelectInGroup();
    GroupKind = 0;
    // Keyword outlives the text in the edit, so clearing the edit alone would leave the last
    // search filtering the first list.
    Keyword.clear();
    ReportKeyEdit::Clear(QorLabeledWLDW);
    RunReport();
    LoadPaper(kYjPaperKey);
    // The shelf life tile is offered only when batch expiry is switched on. The list loaded above
    // is the stock one, so hiding this tile does not affect it.
    Tiles.at(2)->setVisible(PubVar::Flags().BatchExpiryOn);
    CanClose = true;
}

void TYJBBForm::Refresh()
{
    // A detail page is loaded again from the current row of the list it was opened from; otherwise
    // the list itself is rerun.
    QWidget *page = RzPageControl1->currentWidget();
    if (page == SlowPage)
        LoadSlowMovingReceipts(QorExGrid2->Row());
    else if (page == ExpiryPage)
        LoadShelfLifeBatches(QorExGrid3->Row());
    else
        RunReport();
}

void TYJBBForm::TileClicked(int Tag)
{
    // GroupKind is used below as an index into the tiles and as a page number, so a tag outside 0
    // to 2 is brought back into that range.
    GroupKind = quint8(std::clamp(Tag, 0, 2));
    Tiles.at(GroupKind)->SelectInGroup();
    // the last searched keyword stays in force until the next search
    ReportKeyEdit::Clear(QorLabeledWLDW);
    RzPageControl2->setCurrentIndex(GroupKind);
    QorLabeledWLDW->SetHint(QStringLiteral("输入货品信息"));
    RunReport();
}

void TYJBBForm::Search()
{
    // The text is copied so that the filter changes only on a search. Text typed but not yet
    // searched has no effect when a tile or a branch is chosen.
    Keyword = QorLabeledWLDW->text();
    RunReport();
}

QString TYJBBForm::ReportSql(int Kind, int Branch, const QString &Keyword)
{
    // This form of the keyword is meant for LIKE patterns. The procedure call at the end takes the
    // keyword as a plain string and therefore escapes it differently.
    const QString k = Sql::like(Keyword.trimmed());
    const QString branch = Sql::num(Branch);
    if (Kind == 0) {
        // In '%%2%' only the middle part is a placeholder: a keyword of ab gives '%ab%'. The
        // brackets around the two limit tests are needed because AND binds tighter than OR;
        // without them a goods item with an upper limit would be listed whatever its name.
        if (!k.isEmpty())
            return QStringLiteral(
                       "SELECT * FROM (SELECT ID,TM,MC,GG,DW,KCXX,KCSX,KC FROM ML_ZCA A INNER JOIN ML_CKKC B ON "
                       "A.ID=B.ML_ID AND B.CKID=%1 WHERE (KCSX>0 OR KCXX>0) AND (MC LIKE '%%2%' OR GG LIKE "
                       "'%%2%' OR TM LIKE '%%2%'))C WHERE KC<KCXX OR KC>KCSX")
                .arg(branch, k);
        return QStringLiteral("SELECT * FROM (SELECT ID,TM,MC,GG,DW,KCXX,KCSX,KC FROM ML_ZCA A INNER JOIN ML_CKKC B ON "
                              "A.ID=B.ML_ID AND B.CKID=%1 WHERE KCSX>0 OR KCXX>0)C WHERE KC<KCXX OR KC>KCSX")
            .arg(branch);
    }
    if (Kind == 1) {
        // SL is computed in the inner query because SQL Server cannot test a column alias in the
        // WHERE of the same SELECT. The branch is filled in here, before the keyword part is
        // added, so the keyword is never scanned for placeholders.
        const QString head =
            QStringLiteral("SELECT *,JE=dbo.GET_HPJYJE(ID,%1,KCZQ,KC) FROM(SELECT ID,TM,MC,GG,DW,KCZQ,KC,"
                           "SL=dbo.GET_HPJYSL(ID,%1,KCZQ,KC) FROM ML_ZCA A INNER JOIN ML_CKKC B ON "
                           "A.ID=B.ML_ID AND B.CKID=%1 ")
                .arg(branch);
        if (!k.isEmpty())
            return head +
                   QStringLiteral("WHERE KCZQ>0 AND (MC LIKE '%%1%' OR GG LIKE '%%1%' OR TM LIKE '%%1%'))C WHERE "
                                  "SL>0 ORDER BY SL DESC")
                       .arg(k);
        // Goods with a KCZQ of 0 take no part in this list, and the largest quantities come first.
        return head + QStringLiteral("WHERE KCZQ>0)C WHERE SL>0 ORDER BY SL DESC");
    }
    // A Kind other than 0 or 1 ends here. The keyword is passed on even when it is blank, so there
    // is no second variant as in the lists above.
    return QStringLiteral("EXEC DBO.HP_ZBQ_BJ %1,'%2'").arg(branch, Sql::esc(Keyword.trimmed()));
}

void TYJBBForm::MarkLimits(TQorExGrid *Grid, int Row)
{
    const double low = Grid->GetCellFloat(QStringLiteral("KCXX"), Row);
    const double high = Grid->GetCellFloat(QStringLiteral("KCSX"), Row);
    const double stock = Grid->GetCellFloat(QStringLiteral("KC"), Row);
    // A lower limit of 0 means that none is set. With a limit of 10 and a stock of 4 the shortage
    // is written as 6; at exactly 10 the cell stays blank.
    if (stock < low && low > 0)
        Grid->SetCell(QStringLiteral("DQSL"), Row, yjGeneral(low - stock));
    if (high > 0 && stock > high)
        Grid->SetCell(QStringLiteral("CCSL"), Row, yjGeneral(high - stock));
}

void TYJBBForm::RunReport()
{
    TQorExGrid *g = GroupKind == 0 ? QorExGrid1 : GroupKind == 1 ? QorExGrid2 : QorExGrid3;
    const bool limits = GroupKind == 0;
    // Just the stock list needs its rows worked on, so the hook does nothing for the other two. In
    // turn the stock grid has no MX column, and its call passes an empty name for the link column.
    const bool ok = FillReportGrid(
        ReportSql(GroupKind, QorFindEditFD->Tag(), Keyword), g,
        [limits](TQorExGrid *G, int Row) {
            if (limits)
                MarkLimits(G, Row);
        },
        limits ? QString() : QStringLiteral("MX"), QStringLiteral("明细"));
    if (!ok)
        QueryFailedTip(QorLabeledWLDW);
}

void TYJBBForm::LoadSlowMovingReceipts(int Row)
{
    TQorExGrid *src = QorExGrid2;
    // Three of the arguments come from cells as text and go through Sql::numText before they enter
    // the statement; the branch is already a number.
    const QString sql = QStringLiteral("SELECT * FROM DBO.GETHPJYMX(%1,%2,%3,%4)")
                            .arg(Sql::numText(src->GetCell(QStringLiteral("ID"), Row)))
                            .arg(QorFindEditFD->Tag())
                            .arg(Sql::numText(src->GetCell(QStringLiteral("KCZQ"), Row)))
                            // the stock as read: a fraction is stock too
                            .arg(Sql::numText(src->GetCell(QStringLiteral("KC"), Row)));
    // Row is the line in the list and R the line being filled here. The receipts belong to one
    // goods item, so each of them gets the same code, name, specification and unit.
    if (!FillReportGrid(sql, QorExGrid4, [src, Row](TQorExGrid *G, int R) {
            for (const char *c : {"TM", "MC", "GG", "DW"})
                G->SetCell(QLatin1String(c), R, src->GetCell(QLatin1String(c), Row));
        }))
        QueryFailedTip(Slow.Return);
}

void TYJBBForm::LoadShelfLifeBatches(int Row)
{
    const QString sql = QStringLiteral("EXEC DBO.HP_ZBQ_BJMX %1,%2")
                            .arg(Sql::numText(QorExGrid3->GetCell(QStringLiteral("ML_ID"), Row)))
                            .arg(QorFindEditFD->Tag());
    // A negative number of days means the date has passed: -5 becomes "过期5天". Zero, positive
    // numbers and texts that are no whole number stay as they came.
    if (!FillReportGrid(sql, QorExGrid5, [](TQorExGrid *G, int R) {
            bool ok = false;
            const int days = G->GetCell(QStringLiteral("DQTS"), R).trimmed().toInt(&ok);
            if (ok && days < 0)
                G->SetCell(QStringLiteral("DQTS"), R, QStringLiteral("过期%1天").arg(-days));
        }))
        QueryFailedTip(Expiry.Return);
}

void TYJBBForm::branchTask(QWidget *Control, const QString &Sql)
{
    // The task hands over a plain widget. If it is not a find edit, the cast gives null and no
    // query is made.
    auto *edit = qobject_cast<TQorFindEdit *>(Control);
    if (!edit)
        return;
    edit->ClearItems();
    const std::unique_ptr<TMyXML> doc = QueryToXml(Sql);
    edit->ClearItems();
    // On an error the list stays closed and empty, and the tip is shown at the edit.
    if (doc->Error)
        return QueryFailedTipAt(edit);
    // Each suggestion pairs the branch name with its id, which comes back through SeleItemEvent
    // when the user picks it.
    for (int i = 0; i < doc->RecordCount(); ++i)
        edit->AddItemData(doc->GetStr(i, QStringLiteral("MC"), QString()), doc->GetInt(i, QStringLiteral("ID"), 0));
    edit->ShowList(false);
    // Showing suggestions is not a choice. The tag stays 0 until an item is picked, even if the
    // typed text equals a branch name.
    edit->SetTag(0);
}

TQorExGrid *TYJBBForm::ShownGrid(QString *Title) const
{
    // The detail pages are tested first, because the inner page control keeps its index while one
    // of them covers it. Title is written on every path and must not be null.
    QWidget *page = RzPageControl1->currentWidget();
    if (page == SlowPage) {
        *Title = QStringLiteral("积压预警明细报表");
        return QorExGrid4;
    }
    if (page == ExpiryPage) {
        *Title = QStringLiteral("质保预警明细报表");
        return QorExGrid5;
    }
    switch (RzPageControl2->currentIndex()) {
    case 1:
        *Title = QStringLiteral("积压预警报表");
        return QorExGrid2;
    case 2:
        *Title = QStringLiteral("质保预警报表");
        return QorExGrid3;
    default:
        *Title = QStringLiteral("库存预警报表");
        return QorExGrid1;
    }
}

void TYJBBForm::PrintShown(QWidget *Sender, bool Preview)
{
    QString title;
    TQorExGrid *g = ShownGrid(&title);
    // The right is tested before the rows, so a user without it gets that message even over an
    // empty list. Both tips appear at the button that was pressed.
    if (!HasRight(this, QStringLiteral("打印"))) {
        ShowControlTip(Sender, QStringLiteral("您未获得打印权限"), QStringLiteral("消息"));
        return;
    }
    if (g->CountFilledRows() == 0) {
        ShowControlTip(Sender, QStringLiteral("没有可打印的记录！"), QStringLiteral("消息"));
        return;
    }
    // All five grids share one paper setting. The lists have no period, so the date of printing is
    // put on the page instead.
    ListPrint::PrintGrid(g, title, PaperSetting, kYjPaperKey, QString(), QStringLiteral("MX"), Preview, QString(),
                         QStringLiteral("查询日期：") + DateText(Clock::now().date()), kYjTitle);
}

void TYJBBForm::ExportShown(QWidget *)
{
    // The button passed in is not needed, since the open page decides what is exported. The plain
    // title names the .xls file, while the heading inside also carries the current date.
    QString title;
    TQorExGrid *g = ShownGrid(&title);
    ExportGridToExcel(
        title + QStringLiteral(".xls"),
        QStringLiteral("%1 - (%2)").arg(title, QStringLiteral("预警日期:") + DateText(Clock::now().date())),
        BuildExportColumnList(g, QStringLiteral("MX"), false), QString(), 0, g, QStringLiteral("TM"));
}
