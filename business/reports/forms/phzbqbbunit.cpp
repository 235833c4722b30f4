/*
 * Reports the stock movement of batches, found either by batch or by goods item, and the single
 * receipts and issues behind a row. The choice made in the search edit becomes an SQL condition in
 * BatchCondition, which RunReport combines with the period and branch; without a choice it does
 * nothing. A click in the MX column opens the second page, where LoadBatchMovements uses the cells
 * of that row as its keys. Suggestions for both edits go through the task object to lookup.
 * Printing and exporting serve whichever page is in front.
 */
#include "phzbqbbunit.h"

#include "alphapanel.h"
#include "clock.h"
#include "dataunit.h"
#include "httpcomm.h"
#include "jhexcelunit.h"
#include "listprint.h"
#include "msgeditunit.h"
#include "myxml.h"
#include "pickers.h"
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
const QString kPhTitle = QStringLiteral("批号报表");
const QString kPhListTitle = QStringLiteral("批号查询报表");
const QString kPhMovesTitle = QStringLiteral("批号收发明细报表");
const QString kPhPaperKey = QStringLiteral("预警明细纸张");
const QString kPhPrefixes = QStringLiteral("XS,JH,TH,FH,DB,JF,ZC,BS,BY");
// Task kinds tell lookup how to read a reply: 0 is a batch, 1 a goods item, and this one a branch,
// which lookup handles in its last branch.
constexpr quint8 kPhBranchKind = 2;
} // namespace

TPHZBQBBForm::TPHZBQBBForm(QWidget *Owner) : ReportFormBase(Owner)
{
    setObjectName(QStringLiteral("PHZBQBBForm"));
    setWindowTitle(kPhTitle);
    TitleLabel->setText(kPhTitle);
    // A second name for the period box of the base form, not another control.
    MsgComboBox3 = MsgComboBox1;
    MsgComboBox3->setObjectName(QStringLiteral("MsgComboBox3"));
    // The tags 0 and 1 are the values of Mode and the positions in Tiles, so the order of the
    // captions matters.
    int tag = 0;
    for (const char *c : {"按批号", "按货品"}) {
        TAlphaPanel *t = AddTile(QString::fromUtf8(c), tag++);
        connect(t, &TAlphaPanel::clicked, this, [this, t] { TileClicked(t->property("Tag").toInt()); });
    }
    QorFindEditPHHP = ReportKeyEdit::NewEdit(FirstPage, QStringLiteral("QorFindEditPHHP"), QString());
    QorFindEditPHHP->SetPubParent(FirstPage);
    TileBar->addWidget(QorFindEditPHHP, 1);
    TileBar->addWidget(new QLabel(QStringLiteral("分店"), FirstPage));
    QorFindEditFD = ReportKeyEdit::NewEdit(FirstPage, QStringLiteral("QorFindEditFD"), QStringLiteral("输入分店名称"));
    TileBar->addWidget(QorFindEditFD);
    bsSkinSpeedButton1 = AddButton(QStringLiteral("查询(&F)"));
    bsSkinSpeedButton2 = AddButton(QStringLiteral("导出(&S)"));
    bsSkinSpeedButton3 = AddButton(QStringLiteral("预览(&V)"));
    bsSkinSpeedButton4 = AddButton(QStringLiteral("打印(&P)"));
    // ML_ID is carried with each row without a visible column; LoadBatchMovements needs it to find
    // the item's movements.
    QorExGrid1 =
        NewReportGrid(FirstPage, QStringLiteral("QorExGrid1"),
                      {"GridCol0", "TM", "MC", "GG", "PH", "SCRQ", "DQRQ", "DW", "QC", "QJJH", "QJCH", "QM", "MX"},
                      {"行号", "代码", "品名", "规格型号", "货品批号", "生产日期", "有效期至", "单位", "期初结存",
                       "期间进货", "期间出货", "期末结存", "明细"},
                      {48, 74, 63, 109, 89, 80, 73, 44, 59, 58, 57, 58, 36}, {QStringLiteral("ML_ID")},
                      QStringLiteral("QC,QJJH,QJCH,QM"));
    FirstLayout->addWidget(QorExGrid1, 1);
    MovesPage = AddPage(QStringLiteral("批号入库出库明细"));
    Moves = AddDetailBar(MovesPage);
    Moves.Title->setText(QStringLiteral("批号对应货品的收发明细"));
    Moves.Return->setText(QStringLiteral("返回"));
    Label4 = Moves.Period;
    QorExGrid2 = NewReportGrid(
        MovesPage, QStringLiteral("QorExGrid2"),
        {"GridCol0", "RQ", "DJID", "MC", "RYA", "PH", "SCRQ", "DQRQ", "SL", "MX"},
        {"行号", "单据日期", "单据编号", "单据名称", "往来单位", "货品批号", "生产日期", "有效期至", "数量", "单据"},
        {48, 76, 100, 76, 175, 100, 68, 70, 85, 53}, {QStringLiteral("Enabled")}, QStringLiteral("SL"));
    QorExGrid2->HongChongFiledName = QStringLiteral("Enabled");
    DocPage = AddPage(QStringLiteral("单据"));

    Tasks = new TSocketTask(this);
    // Each suggestion query comes back here with the edit it was asked for, so one handler fills
    // the lists of both edits.
    Tasks->OnTask = [this](QWidget *Control, quint8 Kind, const QString &Sql, const QRect &, const QString &) {
        lookup(Control, Kind, Sql);
    };
    QorFindEditPHHP->TextChange = [this](QObject *, const QString &Text, qint32) {
        const QString t = Text.trimmed();
        // Typing makes an earlier choice invalid, so the id is dropped before new suggestions are
        // asked for.
        if (QorFindEditPHHP->Tag() != 0)
            QorFindEditPHHP->SetTag(0);
        QorFindEditPHHP->ClearItems();
        if (t.isEmpty())
            return;
        // In the patterns below the first percent sign stays and %1 is replaced, so typing AB
        // gives LIKE '%AB%'. Each %1 in the statement gets the same text.
        const QString k = Sql::like(t);
        if (Mode == 0)
            Tasks->AddTask(
                QorFindEditPHHP, 0,
                QStringLiteral("SELECT DISTINCT TOP 20 PH,SCRQ,DQRQ FROM ZC_SF_PHZBQ WHERE PH LIKE '%%1%' OR "
                               "SCRQ LIKE  '%%1%' OR DQRQ LIKE '%%1%' ORDER BY PH DESC,SCRQ DESC,DQRQ DESC")
                    .arg(k));
        else
            Tasks->AddTask(
                QorFindEditPHHP, 1,
                QStringLiteral("SELECT TOP 20 ID,TM,MC,GG,DW FROM ML_ZCA WHERE IsMJ=1 AND Stop=0 AND (GG LIKE "
                               "'%%1%' OR MC LIKE '%%1%' OR PY LIKE '%%1%' OR TM LIKE '%%1%' OR TMF LIKE "
                               "'%%1%' )")
                    .arg(k));
    };
    QorFindEditPHHP->ButtonClick = [this](QObject *) {
        // The button lists up to 30 batches without a keyword; for goods it opens the picker under
        // the edit instead.
        if (Mode == 0) {
            Tasks->AddTask(QorFindEditPHHP, 0,
                           QStringLiteral("SELECT DISTINCT TOP 30 PH,SCRQ,DQRQ FROM ZC_SF_PHZBQ ORDER BY PH DESC,SCRQ "
                                          "DESC,DQRQ DESC"));
            return;
        }
        TSeleSPForm &p = TSeleSPForm::Instance();
        p.SetTargetEdit(QorFindEditPHHP);
        p.AllowCategory = true;
        p.ShowUnder(QorFindEditPHHP);
    };
    QorFindEditPHHP->SeleItemEvent = [this](QObject *, const QString &, qint32 Id) {
        // A goods item is known by its id. A batch has no single id, so its three parts are read
        // from the object lookup attached to the list entry; an entry without one is ignored.
        if (Mode == 1) {
            ChooseGoods(Id);
            return;
        }
        const TQorListBox *list = QorFindEditPHHP->ListBox();
        if (const auto *b = dynamic_cast<const PubVar::TPH_RQ *>(list->ItemBlock(list->ItemIndex())))
            ChooseBatch(b->PH, b->SCRQ, b->DQRQ);
    };
    QorFindEditPHHP->SelectOK = [this](QObject *) { ChooseGoods(QorFindEditPHHP->Tag()); };
    QorFindEditPHHP->OnClickOut = [this](QObject *) { QorFindEditPHHP->ClearItems(); };
    QorFindEditFD->TextChange = [this](QObject *, const QString &Text, qint32) {
        const QString t = Text.trimmed();
        if (QorFindEditFD->Tag() != 0)
            QorFindEditFD->SetTag(0);
        QorFindEditFD->ClearItems();
        if (!t.isEmpty())
            Tasks->AddTask(QorFindEditFD, kPhBranchKind, ReportKeys::LookupSql(ReportKeys::Branches, t));
    };
    QorFindEditFD->SeleItemEvent = [this](QObject *, const QString &Text, qint32 Id) {
        // The branch must be in the edit before the run, since RunReport reads its tag.
        TradeEdits::TakeItem(QorFindEditFD, Text, Id);
        QorFindEditFD->ClearItems();
        RunReport();
    };
    QorFindEditFD->ButtonClick = [this](QObject *) { PubVar::FillWarehouseEdit(QorFindEditFD, true); };
    ReportFind::EnterRuns(QorFindEditFD, [this] { RunReport(); });
    QorFindEditFD->OnKeyDown = [this](QObject *, int &Key, Qt::KeyboardModifiers) {
        if (Key == Qt::Key_Escape && QorFindEditFD->ListVisible())
            QorFindEditFD->ClearItems();
    };
    QorFindEditFD->OnClickOut = [this](QObject *) { QorFindEditFD->ClearItems(); };
    connect(MsgComboBox3, &QComboBox::currentIndexChanged, this, [this] {
        if (PeriodChanged())
            RunReport();
    });
    // the query button runs the report as its caption says
    connect(bsSkinSpeedButton1, &QPushButton::clicked, this, &TPHZBQBBForm::RunReport);

    WireLinkColumn(QorExGrid1, QStringLiteral("MX"), [this](int Row) {
        // The page is switched and pending events are handled first, so the clerk sees the new
        // page before the query starts.
        RzPageControl1->setCurrentWidget(MovesPage);
        QCoreApplication::processEvents();
        LoadBatchMovements(Row);
    });
    WireLinkColumn(QorExGrid2, QStringLiteral("MX"),
                   [this](int Row) { ShowDocument(QorExGrid2->GetCell(QStringLiteral("DJID"), Row), kPhPrefixes); });
    // The buttons of both pages share these handlers, which find the grid to use from the current
    // page.
    connect(bsSkinSpeedButton2, &QPushButton::clicked, this, &TPHZBQBBForm::exportShown);
    connect(Moves.Export, &QPushButton::clicked, this, &TPHZBQBBForm::exportShown);
    for (QPushButton *b : {bsSkinSpeedButton3, Moves.Preview})
        connect(b, &QPushButton::clicked, this, [this, b] { printShown(b, true); });
    for (QPushButton *b : {bsSkinSpeedButton4, Moves.Print})
        connect(b, &QPushButton::clicked, this, [this, b] { printShown(b, false); });
    RegisterRight(objectName(), kPhTitle, 49, QStringLiteral("查看,打印,导出"), 4);
}

// Prepares the form without running a report: BatchCondition is emptied, so the first result
// appears after a batch or an item has been chosen.
void TPHZBQBBForm::ShowStep()
{
    if (!CheckViewRight())
        return;
    CanClose = false;
    RzPageControl1->setCurrentIndex(0);
    QorExGrid1->InitOptions(false);
    QorExGrid2->InitOptions(false);
    LoadPaper(kPhPaperKey);
    TileClicked(0);
    // first of this month to today; the period box keeps its choice
    const QDate today = Clock::now().date();
    QorDatePicker1->setDate(PeriodBound(2, false, today));
    QorDatePicker2->setDate(today);
    BatchCondition.clear();
    // Without the suppression, TextChange would set the tag to 0 and ask for branch suggestions.
    // The tag is set after the text for the same reason.
    QorFindEditFD->SuppressChange = true;
    QorFindEditFD->setText(DataForm ? DataForm->DefaultWarehouseName : QString());
    QorFindEditFD->SuppressChange = false;
    QorFindEditFD->SetTag(DataForm ? DataForm->DefaultWarehouseId : 0);
    CanClose = true;
}

void TPHZBQBBForm::Refresh()
{
    RunReport();
}

// Switches between searching by batch and by item. The edit and the rows are cleared because both
// belong to the former kind of search.
void TPHZBQBBForm::TileClicked(int Tag)
{
    Mode = std::clamp(Tag, 0, 1);
    Tiles.at(Mode)->SelectInGroup();
    QorFindEditPHHP->SetHint(Mode == 0 ? QStringLiteral("输入批号关键字查询")
                                       : QStringLiteral("输入货品代码、名称、规格型号等关键字查询"));
    ReportKeyEdit::Clear(QorFindEditPHHP);
    QorFindEditPHHP->update();
    QorExGrid1->ClearRows();
    QorExGrid1->SetLineCount(0);
}

// Batch number, production date and expiry together identify a batch, since the same number may
// occur with other dates. Batch "A1" with the values 100 and 200 gives PH='A1' AND SCRQ=100 AND
// DQRQ=200.
QString TPHZBQBBForm::BatchCondition4(const QString &Batch, int Produced, int Expires)
{
    return QStringLiteral("PH='%1' AND SCRQ=%2 AND DQRQ=%3").arg(Sql::esc(Batch)).arg(Produced).arg(Expires);
}

// Condition is inserted as SQL just as it stands, so its values must already be escaped, as
// ChooseBatch and ChooseGoods have done. It goes in last, so that a percent sign in a batch number
// is not taken for one of the other places.
QString TPHZBQBBForm::ReportSql(int From, int To, int Branch, const QString &Condition)
{
    return QStringLiteral("SELECT * FROM dbo.GET_PH_ZBQ(%1,%2,%3) WHERE %4")
        .arg(From)
        .arg(To)
        .arg(Branch)
        .arg(Condition);
}

// Lists the documents that moved one batch of one item within the period. Multiplying SL by FX
// gives the quantity its sign: 5 with an FX of -1 is shown as -5, so the column's sum is the net
// movement.
QString TPHZBQBBForm::MovementsSql(const QString &GoodsId, const QString &Batch, const QString &Produced,
                                   const QString &Expires, int From, int To, int Branch)
{
    QString sql = QStringLiteral("SELECT B.RQ,B.DJID,C.MC,C.RYA,SL=A.SL*A.FX,B.Enabled FROM ZC_SF_PHZBQ A INNER JOIN "
                                 "ZC_SF B ON A.SFID=B.ID INNER JOIN DANJU C ON B.DJID=C.DJID WHERE A.ML_ID=%1 AND "
                                 "PH='%2' AND SCRQ=%3 AND DQRQ=%4 AND B.RQ BETWEEN %5 AND %6")
                      .arg(Sql::numText(GoodsId), Sql::esc(Batch), Sql::numText(Produced), Sql::numText(Expires))
                      .arg(From)
                      .arg(To);
    // Branch 0 stands for all branches and adds no condition.
    if (Branch != 0)
        sql += QStringLiteral(" AND B.CKID=%1").arg(Branch);
    return sql;
}

// The choice lives on in BatchCondition, not in the edit, which is emptied for the next search.
// That is why the query button and a change of period or branch can repeat the report with an
// empty edit.
void TPHZBQBBForm::ChooseBatch(const QString &Batch, int Produced, int Expires)
{
    BatchCondition = BatchCondition4(Batch, Produced, Expires);
    ReportKeyEdit::Clear(QorFindEditPHHP);
    RunReport();
}

void TPHZBQBBForm::ChooseGoods(int GoodsId)
{
    // An item's condition covers all its batches, so the report shows a row for each one the
    // function returns.
    BatchCondition = QStringLiteral("ML_ID=%1").arg(Sql::num(GoodsId));
    ReportKeyEdit::Clear(QorFindEditPHHP);
    RunReport();
}

void TPHZBQBBForm::RunReport()
{
    // Nothing has been chosen since the form was opened, so there is no condition to put after
    // WHERE.
    if (BatchCondition.isEmpty())
        return;
    if (!PeriodInOrder())
        return;
    // Both dates are read once, before the query.
    const int from = PickedFrom(), to = PickedTo();
    if (!FillReportGrid(ReportSql(from, to, QorFindEditFD->Tag(), BatchCondition), QorExGrid1, {}, QStringLiteral("MX"),
                        QStringLiteral("明细"))) {
        QueryFailedTip(bsSkinSpeedButton1);
        return;
    }
    // Skipped when the query failed, so the period is taken over only with rows that match it.
    TakePeriod();
}

// The movements use PeriodFrom and PeriodTo rather than the date boxes, which the clerk may have
// changed since the list was loaded.
void TPHZBQBBForm::LoadBatchMovements(int Row)
{
    TQorExGrid *src = QorExGrid1;
    auto cell = [src, Row](const char *Name) { return src->GetCell(QLatin1String(Name), Row); };
    Label4->setText(
        QStringLiteral("代码:%1 品名:%2 规格型号:%3 单位:%4").arg(cell("TM"), cell("MC"), cell("GG"), cell("DW")));
    // These three are not among the fields the movement query returns, as they are the same for
    // every row. They are copied here and written into each row by the callback, together with the
    // link text.
    const QString ph = cell("PH"), scrq = cell("SCRQ"), dqrq = cell("DQRQ");
    const QString sql = MovementsSql(cell("ML_ID"), ph, scrq, dqrq, PeriodFrom, PeriodTo, QorFindEditFD->Tag());
    if (!FillReportGrid(sql, QorExGrid2, [ph, scrq, dqrq](TQorExGrid *G, int R) {
            G->SetCell(QStringLiteral("PH"), R, ph);
            G->SetCell(QStringLiteral("SCRQ"), R, scrq);
            G->SetCell(QStringLiteral("DQRQ"), R, dqrq);
            G->SetCell(QStringLiteral("MX"), R, QStringLiteral("单据"));
        }))
        QueryFailedTip(Moves.Return);
}

// Runs a suggestion query and shows the reply as the edit's drop-down list. A control that is not
// a find edit is ignored.
void TPHZBQBBForm::lookup(QWidget *Control, quint8 Kind, const QString &Sql)
{
    auto *edit = qobject_cast<TQorFindEdit *>(Control);
    if (!edit)
        return;
    // Emptied before the query, so a failure leaves no suggestions from an earlier keyword.
    edit->ClearItems();
    const std::unique_ptr<TMyXML> doc = QueryToXml(Sql);
    if (doc->Error)
        return QueryFailedTipAt(edit);
    for (int i = 0; i < doc->RecordCount(); ++i) {
        if (Kind == 0) {
            auto b = std::make_unique<PubVar::TPH_RQ>();
            b->PH = doc->GetStr(i, QStringLiteral("PH"), QString()).left(30);
            b->SCRQ = doc->GetInt(i, QStringLiteral("SCRQ"), 0);
            b->DQRQ = doc->GetInt(i, QStringLiteral("DQRQ"), 0);
            // The text is made in a statement of its own, because b is moved away in the next one
            // and may not be read after that.
            const QString text = PubVar::BatchItemText(*b);
            edit->AddOwnedItem(text, std::move(b));
        } else if (Kind == 1) {
            // The id goes with the entry and comes back as Id in SeleItemEvent, where ChooseGoods
            // uses it.
            edit->AddItemData(GoodsLineText(*TradeEdits::GoodsOf(*doc, i)), doc->GetInt(i, QStringLiteral("ID"), 0));
        } else {
            edit->AddItemData(doc->GetStr(i, QStringLiteral("MC"), QString()), doc->GetInt(i, QStringLiteral("ID"), 0));
        }
    }
    edit->ShowList(false);
    // Showing suggestions is not a choice yet; the id stays 0 until an entry is picked.
    edit->SetTag(0);
}

QString TPHZBQBBForm::rangeText() const
{
    return QStringLiteral("查询期间：") + DateText(QorDatePicker1->date()) + QStringLiteral(" - ") +
           DateText(QorDatePicker2->date()) + QStringLiteral(" 分店:") + QorFindEditFD->text();
}

// The page in front decides the grid and the title. The right is checked before the rows, so a
// user without it gets that message even when the list is empty.
void TPHZBQBBForm::printShown(QWidget *Sender, bool Preview)
{
    const bool moves = RzPageControl1->currentWidget() == MovesPage;
    TQorExGrid *g = moves ? QorExGrid2 : QorExGrid1;
    if (!HasRight(this, QStringLiteral("打印"))) {
        ShowControlTip(Sender, QStringLiteral("您未获得打印权限"), QStringLiteral("消息"));
        return;
    }
    // The grid keeps spare empty rows, so the filled ones are counted rather than the grid's rows.
    if (g->CountFilledRows() == 0) {
        ShowControlTip(Sender, QStringLiteral("没有可打印的记录！"), QStringLiteral("消息"));
        return;
    }
    ListPrint::PrintGrid(g, moves ? kPhMovesTitle : kPhListTitle, PaperSetting, kPhPaperKey, QString(),
                         QStringLiteral("MX"), Preview, QString(), rangeText(), QStringLiteral("预警报表"));
}

void TPHZBQBBForm::exportShown()
{
    const bool moves = RzPageControl1->currentWidget() == MovesPage;
    TQorExGrid *g = moves ? QorExGrid2 : QorExGrid1;
    const QString title = moves ? kPhMovesTitle : kPhListTitle;
    // All four texts go in with one arg call, so a percent sign in the branch name is not taken
    // for a place to fill.
    ExportGridToExcel(
        title + QStringLiteral(".xls"),
        QStringLiteral("%1 - 期间:%2 至 %3 分店:%4")
            .arg(title, DateText(QorDatePicker1->date()), DateText(QorDatePicker2->date()), QorFindEditFD->text()),
        BuildExportColumnList(g, QStringLiteral("MX"), false), QString(), 0, g, QStringLiteral("TM"));
}
