/*
 * Finds serial numbers, either directly or through a goods item, shows whether each is still in
 * stock, and lists the movements behind one of them. Mode decides what the search edit looks up
 * and whether a choice goes to ChooseSerial or ChooseGoods. Both store their query in SerialQuery,
 * which RunSerialQuery shows and Refresh repeats. The link column of the result opens the
 * movements page through LoadSerialMovements, and the link column there opens the document.
 * Printing and export serve both lists and pick the grid by the page that is showing.
 */
#include "xlhbbunit.h"

#include "alphapanel.h"
#include "clock.h"
#include "httpcomm.h"
#include "jhexcelunit.h"
#include "listprint.h"
#include "msgeditunit.h"
#include "myxml.h"
#include "pickers.h"
#include "pubfunbase.h"
#include "pubfunutil.h"
#include "pubvarunit.h"
#include "qorctrls.h"
#include "qorexgrid.h"
#include "qorfindedit.h"
#include "reportkeyedit.h"
#include "rights.h"
#include "sockettask.h"
#include "sqlquote.h"
#include "tradeedits.h"

#include <QCoreApplication>
#include <QLabel>
#include <QPushButton>
#include <QTabWidget>

namespace {
const QString kXlhTitle = QStringLiteral("序列号报表");
const QString kXlhMovesTitle = QStringLiteral("序列号入库出库明细");
const QString kXlhPaperKey = QStringLiteral("预警明细纸张");
const QString kXlhJobTitle = QStringLiteral("预警报表");
const QString kXlhPrefixes = QStringLiteral("XS,JH,TH,FH,DB,JF,ZC,BS,BY");
} // namespace

TXLHBBForm::TXLHBBForm(QWidget *Owner) : ReportFormBase(Owner)
{
    setObjectName(QStringLiteral("XLHBBForm"));
    setWindowTitle(kXlhTitle);
    TitleLabel->setText(kXlhTitle);
    // no period: the frame's combo becomes the status box
    QorDatePicker1->hide();
    QorDatePicker2->hide();
    // Hides the frame's own labels but keeps the title. Items that are not widgets yield null and
    // are skipped. The status label is created after this loop, so it is not hidden with them.
    for (int i = 0; i < CriteriaBar->count(); ++i)
        if (auto *l = qobject_cast<QLabel *>(CriteriaBar->itemAt(i)->widget()); l && l != TitleLabel)
            l->hide();
    {
        // Signals are held so that refilling the combo does not reach handlers already connected
        // to it. The order of the entries matters: their index is passed to BuildSerialQuery as
        // Status, where 1 keeps serials that are out and 2 those in stock.
        const QSignalBlocker block(MsgComboBox1);
        MsgComboBox1->clear();
        MsgComboBox1->addItems({QStringLiteral("全部"), QStringLiteral("已出库"), QStringLiteral("未出库")});
        MsgComboBox1->setCurrentIndex(0);
    }
    Label4 = new QLabel(QStringLiteral("状态"), FirstPage);
    CriteriaBar->insertWidget(CriteriaBar->indexOf(MsgComboBox1), Label4);
    // The tile tags become Mode: 0 searches by serial number, 1 by goods.
    int tag = 0;
    for (const char *c : {"按序列号", "按货品"}) {
        TAlphaPanel *t = AddTile(QString::fromUtf8(c), tag++);
        connect(t, &TAlphaPanel::clicked, this, [this, t] { TileClicked(t->property("Tag").toInt()); });
    }
    QorFindEditHP = ReportKeyEdit::NewEdit(FirstPage, QStringLiteral("QorFindEditHP"), QString());
    QorFindEditHP->SetPubParent(FirstPage);
    TileBar->addWidget(QorFindEditHP, 1);
    bsSkinSpeedButton2 = AddButton(QStringLiteral("导出(&S)"));
    bsSkinSpeedButton3 = AddButton(QStringLiteral("预览(&V)"));
    bsSkinSpeedButton4 = AddButton(QStringLiteral("打印(&P)"));
    // ML_ID has no heading but is needed with XLH to find a row's movements, since one serial
    // number can occur under several goods.
    QorExGrid1 =
        NewReportGrid(FirstPage, QStringLiteral("QorExGrid1"), {"GridCol0", "TM", "MC", "GG", "DW", "XLH", "ZT", "MX"},
                      {"行号", "代码", "品名", "规格型号", "单位", "序列号", "状态", "明细"},
                      {48, 99, 119, 245, 54, 183, 60, 44}, {QStringLiteral("ML_ID")});
    FirstLayout->addWidget(QorExGrid1, 1);
    MovesPage = AddPage(kXlhMovesTitle);
    Moves = AddDetailBar(MovesPage);
    Moves.Title->setText(QStringLiteral("序列号对应货品的收发明细"));
    Moves.Return->setText(QStringLiteral("返回"));
    Label5 = Moves.Period;
    // Enabled is carried without a heading, because LoadSerialMovements needs it to tell reversed
    // lines from live ones.
    QorExGrid2 = NewReportGrid(MovesPage, QStringLiteral("QorExGrid2"),
                               {"GridCol0", "RQ", "DJID", "MC", "RYA", "XLH", "ZT", "MX"},
                               {"行号", "单据日期", "单据编号", "单据名称", "往来单位", "序列号", "方式", "单据"},
                               {48, 105, 114, 98, 207, 160, 64, 54}, {QStringLiteral("Enabled")});
    QorExGrid2->HongChongFiledName = QStringLiteral("Enabled");
    DocPage = AddPage(QStringLiteral("单据"));

    Tasks = new TSocketTask(this);
    // The kind given to AddTask comes back here, so lookup knows whether the rows are serial
    // numbers (0) or goods (1).
    Tasks->OnTask = [this](QWidget *Control, quint8 Kind, const QString &Sql, const QRect &, const QString &) {
        lookup(Control, Kind, Sql);
    };
    QorFindEditHP->TextChange = [this](QObject *, const QString &Text, qint32) {
        const QString t = Text.trimmed();
        // Once the text changes it no longer stands for the goods picked earlier, so the old id is
        // dropped.
        if (QorFindEditHP->Tag() != 0)
            QorFindEditHP->SetTag(0);
        QorFindEditHP->ClearItems();
        if (t.isEmpty())
            return;
        const QString k = Sql::like(t);
        // A serial number has a row for each movement, hence DISTINCT. It is returned under the
        // name MC because lookup reads that column for kind 0.
        if (Mode == 0)
            Tasks->AddTask(
                QorFindEditHP, 0,
                QStringLiteral("SELECT DISTINCT TOP 20 MC=XLH FROM ZC_SF_XLH WHERE XLH LIKE '%%1%' ORDER BY XLH")
                    .arg(k));
        else
            Tasks->AddTask(
                QorFindEditHP, 1,
                QStringLiteral("SELECT TOP 20 ID,TM,MC,GG,DW FROM ML_ZCA WHERE IsMJ=1 AND Stop=0 AND (GG LIKE "
                               "'%%1%' OR MC LIKE '%%1%' OR PY LIKE '%%1%' OR TM LIKE '%%1%' OR TMF LIKE "
                               "'%%1%' )")
                    .arg(k));
    };
    // In serial mode the button lists the first 30 serial numbers without a keyword; in goods mode
    // it opens the goods picker under the edit.
    QorFindEditHP->ButtonClick = [this](QObject *) {
        if (Mode == 0) {
            Tasks->AddTask(QorFindEditHP, 0,
                           QStringLiteral("SELECT DISTINCT TOP 30 MC=XLH FROM ZC_SF_XLH ORDER BY XLH"));
            return;
        }
        TSeleSPForm &p = TSeleSPForm::Instance();
        p.SetTargetEdit(QorFindEditHP);
        p.AllowCategory = true;
        p.ShowUnder(QorFindEditHP);
    };
    // A serial number is identified by its text and a goods item by its id, so each mode passes on
    // a different argument.
    QorFindEditHP->SeleItemEvent = [this](QObject *, const QString &Text, qint32 Id) {
        if (Mode == 0)
            ChooseSerial(Text);
        else
            ChooseGoods(Id);
    };
    QorFindEditHP->SelectOK = [this](QObject *) { ChooseGoods(QorFindEditHP->Tag()); };
    // Escape is handled only while the list is open.
    QorFindEditHP->OnKeyDown = [this](QObject *, int &Key, Qt::KeyboardModifiers) {
        if (Key == Qt::Key_Escape && QorFindEditHP->ListVisible())
            QorFindEditHP->ClearItems();
    };
    QorFindEditHP->OnClickOut = [this](QObject *) { QorFindEditHP->ClearItems(); };
    connect(MsgComboBox1, &QComboBox::currentIndexChanged, this, [this](int Index) {
        // Until a goods item is chosen there is nothing to filter, so a change of status sends no
        // query.
        if (ChosenGoodsId == 0)
            return;
        SerialQuery = BuildSerialQuery(ChosenGoodsId, Index);
        RunSerialQuery(SerialQuery);
    });

    WireLinkColumn(QorExGrid1, QStringLiteral("MX"), [this](int Row) {
        RzPageControl1->setCurrentWidget(MovesPage);
        // Lets the page just turned to be painted before the query runs.
        QCoreApplication::processEvents();
        LoadSerialMovements(Row);
    });
    WireLinkColumn(QorExGrid2, QStringLiteral("MX"),
                   [this](int Row) { ShowDocument(QorExGrid2->GetCell(QStringLiteral("DJID"), Row), kXlhPrefixes); });
    // One handler serves the buttons of both pages, since it works out the grid from the page
    // showing when it is clicked.
    for (QPushButton *b : {bsSkinSpeedButton2, Moves.Export})
        connect(b, &QPushButton::clicked, this, &TXLHBBForm::exportShown);
    for (QPushButton *b : {bsSkinSpeedButton3, Moves.Preview})
        connect(b, &QPushButton::clicked, this, [this, b] { printShown(b, true); });
    for (QPushButton *b : {bsSkinSpeedButton4, Moves.Print})
        connect(b, &QPushButton::clicked, this, [this, b] { printShown(b, false); });
    RegisterRight(objectName(), kXlhTitle, 48, QStringLiteral("查看,打印,导出"), 4);
}

void TXLHBBForm::ShowStep()
{
    if (!CheckViewRight())
        return;
    CanClose = false;
    RzPageControl1->setCurrentIndex(0);
    QorExGrid1->InitOptions(false);
    QorExGrid2->InitOptions(false);
    LoadPaper(kXlhPaperKey);
    TileClicked(0);
    // The form opens with an empty list and no query. Id 0 keeps the status box from querying, and
    // the empty SerialQuery does the same for Refresh.
    ChosenGoodsId = 0;
    SerialQuery.clear();
    CanClose = true;
}

void TXLHBBForm::Refresh()
{
    // Only the result list is repeated, and only after a choice has produced a query.
    if (RzPageControl1->currentIndex() == 0 && !SerialQuery.isEmpty())
        RunSerialQuery(SerialQuery);
}

// Any tag outside 0 and 1 is pulled into that range, as Mode also indexes Tiles. The edit and the
// rows are cleared because they belong to the other way of searching. The status box shows only
// for goods.
void TXLHBBForm::TileClicked(int Tag)
{
    Mode = std::clamp(Tag, 0, 1);
    Tiles.at(Mode)->SelectInGroup();
    QorFindEditHP->SetHint(Mode == 0 ? QStringLiteral("输入序列号关键字查询")
                                     : QStringLiteral("输入货品代码、名称、规格型号等关键字查询"));
    ReportKeyEdit::Clear(QorFindEditHP);
    MsgComboBox1->setVisible(Mode == 1);
    Label4->setVisible(Mode == 1);
    QorExGrid1->ClearRows();
    QorExGrid1->SetLineCount(0);
}

// ZT is the balance of a serial number: the sum of direction times quantity, where lines with
// Enabled 0 add nothing. One in and one out give 0, which means gone; if the outgoing line is
// reversed, the sum is 1 and the item is in stock again. Grouping by goods as well gives a
// separate row for each goods item that shares the number.
QString TXLHBBForm::SerialSql(const QString &Serial)
{
    return QStringLiteral("SELECT ML_ID,TM,MC,GG,DW,XLH,ZT FROM(SELECT ML_ID,XLH,ZT=SUM(FX*SL*Enabled) FROM ZC_SF_XLH "
                          "WHERE XLH='%1' GROUP BY XLH,ML_ID)A INNER JOIN ML_ZCA B ON A.ML_ID=B.ID")
        .arg(Sql::esc(Serial));
}

// Computes the same balance as SerialSql, but for all serial numbers of one goods item. The status
// filter is wrapped around the query because ZT is a sum and cannot be tested in the inner WHERE.
// Its limit at 0 has to match SerialStatusText, or rows would show a status other than the one
// picked. Any Status but 1 or 2 returns all rows.
QString TXLHBBForm::BuildSerialQuery(int GoodsId, int Status)
{
    const QString inner = QStringLiteral("SELECT ML_ID,TM,MC,GG,DW,XLH,ZT FROM(SELECT ML_ID,XLH,ZT=SUM(FX*SL*Enabled) "
                                         "FROM ZC_SF_XLH WHERE ML_ID=%1 GROUP BY XLH,ML_ID)A INNER JOIN ML_ZCA B ON "
                                         "A.ML_ID=B.ID")
                              .arg(Sql::num(GoodsId));
    if (Status == 1)
        return QStringLiteral("SELECT * FROM(%1)X WHERE ZT<=0").arg(inner);
    if (Status == 2)
        return QStringLiteral("SELECT * FROM(%1)X WHERE ZT>0").arg(inner);
    return inner;
}

// Follows each serial line to its stock line through SFID and from there to the document for name
// and partner. Enabled is selected and not filtered on, so reversed lines stay in the list. Both
// values go into a single arg call, which fills the places in one pass, so a %2 inside a serial
// number is not taken for a place.
QString TXLHBBForm::MovementsSql(const QString &GoodsId, const QString &Serial)
{
    return QStringLiteral(
               "SELECT RQ,B.DJID,C.MC,C.RYA,XLH,ZT=A.FX*A.SL,A.Enabled FROM ZC_SF_XLH A INNER JOIN ZC_SF B ON "
               "A.SFID=B.ID INNER JOIN DANJU C ON B.DJID=C.DJID WHERE XLH='%1' AND A.ML_ID=%2 ORDER BY "
               "B.RQ,B.ID")
        .arg(Sql::esc(Serial), Sql::numText(GoodsId));
}

// A balance of 0 or below counts as out, and anything above as in stock; the filters of
// BuildSerialQuery use the same limit.
QString TXLHBBForm::SerialStatusText(double Balance)
{
    return Balance <= 0 ? QStringLiteral("已出库") : QStringLiteral("未出库");
}

QString TXLHBBForm::SerialWayText(double Way, bool Enabled)
{
    // a reversal clears the line's Enabled and leaves its direction
    if (!Enabled || Way == 0)
        return QStringLiteral("已红冲");
    // Only live lines get this far, so the sign alone decides: -1 is out and 1 is in.
    return Way < 0 ? QStringLiteral("出库") : QStringLiteral("入库");
}

void TXLHBBForm::ChooseSerial(const QString &Serial)
{
    // The query is kept so that Refresh can run it again after the edit has been cleared.
    SerialQuery = SerialSql(Serial);
    ReportKeyEdit::Clear(QorFindEditHP);
    RunSerialQuery(SerialQuery);
}

// The id is remembered so that a later change of status can rebuild the query for the same goods.
// Outside goods mode the status box is hidden, so its index is not used and 0 asks for all serial
// numbers.
void TXLHBBForm::ChooseGoods(int GoodsId)
{
    ChosenGoodsId = GoodsId;
    SerialQuery = BuildSerialQuery(ChosenGoodsId, Mode == 1 ? MsgComboBox1->currentIndex() : 0);
    ReportKeyEdit::Clear(QorFindEditHP);
    RunSerialQuery(SerialQuery);
}

// Inside this method Sql is the query text and hides the namespace of that name. As each row
// arrives its numeric balance is replaced by the status text, so the number can't be read from the
// grid afterwards.
void TXLHBBForm::RunSerialQuery(const QString &Sql)
{
    const bool ok = FillReportGrid(
        Sql, QorExGrid1,
        [](TQorExGrid *G, int Row) {
            G->SetCell(QStringLiteral("ZT"), Row, SerialStatusText(G->GetCellFloat(QStringLiteral("ZT"), Row)));
        },
        QStringLiteral("MX"), QStringLiteral("明细"));
    // A failed query and an empty result get different tips, so an error is not mistaken for a
    // serial number that does not exist.
    if (!ok)
        QueryFailedTip(QorFindEditHP);
    else if (QorExGrid1->LineCount == 0)
        ShowControlTip(QorExGrid1, QStringLiteral("没有找到匹配的记录!"), QStringLiteral("消息"));
}

void TXLHBBForm::LoadSerialMovements(int Row)
{
    // The four values are filled in by one arg call, so a percent sign with a digit in a goods
    // name is left as it is.
    Label5->setText(
        QStringLiteral("代码:%1 品名:%2 规格型号:%3 单位:%4")
            .arg(QorExGrid1->GetCell(QStringLiteral("TM"), Row), QorExGrid1->GetCell(QStringLiteral("MC"), Row),
                 QorExGrid1->GetCell(QStringLiteral("GG"), Row), QorExGrid1->GetCell(QStringLiteral("DW"), Row)));
    // Goods id and serial number are both taken from the clicked row, as the number alone may
    // belong to several goods.
    const QString sql = MovementsSql(QorExGrid1->GetCell(QStringLiteral("ML_ID"), Row),
                                     QorExGrid1->GetCell(QStringLiteral("XLH"), Row));
    const bool ok = FillReportGrid(
        sql, QorExGrid2,
        [](TQorExGrid *G, int R) {
            // Way and Enabled are read before ZT is overwritten with text. Only the text 0 marks a
            // line as reversed; any other content, even an empty cell, counts as enabled.
            G->SetCell(QStringLiteral("ZT"), R,
                       SerialWayText(G->GetCellFloat(QStringLiteral("ZT"), R),
                                     G->GetCell(QStringLiteral("Enabled"), R).trimmed() != QLatin1String("0")));
        },
        QStringLiteral("MX"), QStringLiteral("单据"));
    if (!ok)
        QueryFailedTip(Moves.Return);
    else if (QorExGrid2->LineCount == 0)
        ShowControlTip(QorExGrid2, QStringLiteral("没有找到匹配的记录!"), QStringLiteral("消息"));
}

void TXLHBBForm::lookup(QWidget *Control, quint8 Kind, const QString &Sql)
{
    // The task hands over a plain widget; one that is not a find edit is ignored.
    auto *edit = qobject_cast<TQorFindEdit *>(Control);
    if (!edit)
        return;
    // Emptied before the query, so a failure does not leave suggestions from an earlier keyword on
    // show.
    edit->ClearItems();
    const std::unique_ptr<TMyXML> doc = QueryToXml(Sql);
    if (doc->Error)
        return QueryFailedTipAt(edit);
    for (int i = 0; i < doc->RecordCount(); ++i) {
        // Serial numbers are added as text alone, while goods lines carry their id, which the
        // selection handler later passes to ChooseGoods.
        if (Kind == 0)
            edit->AddItem(doc->GetStr(i, QStringLiteral("MC"), QString()));
        else
            edit->AddItemData(GoodsLineText(*TradeEdits::GoodsOf(*doc, i)), doc->GetInt(i, QStringLiteral("ID"), 0));
    }
    edit->ShowList(false);
    // Showing suggestions is not a choice, so the edit holds no id until one is picked.
    edit->SetTag(0);
}

// Serves preview and print for both lists. The print right is checked before the row count, so a
// user without it gets that message even when the list is empty; an empty list is never sent to
// the printer.
void TXLHBBForm::printShown(QWidget *Sender, bool Preview)
{
    const bool moves = RzPageControl1->currentWidget() == MovesPage;
    TQorExGrid *g = moves ? QorExGrid2 : QorExGrid1;
    if (!HasRight(this, QStringLiteral("打印"))) {
        ShowControlTip(Sender, QStringLiteral("您未获得打印权限"), QStringLiteral("消息"));
        return;
    }
    if (g->CountFilledRows() == 0) {
        ShowControlTip(Sender, QStringLiteral("没有可打印的记录！"), QStringLiteral("消息"));
        return;
    }
    ListPrint::PrintGrid(g, moves ? kXlhMovesTitle : kXlhTitle, PaperSetting, kXlhPaperKey, QString(),
                         QStringLiteral("MX"), Preview, QString(),
                         QStringLiteral("查询日期：") + DateText(Clock::now().date()), kXlhJobTitle);
}

void TXLHBBForm::exportShown()
{
    // Every page other than the movements page stands for the result list. The grid and title
    // follow from this, and the title is used in both the file name and the heading.
    const bool moves = RzPageControl1->currentWidget() == MovesPage;
    TQorExGrid *g = moves ? QorExGrid2 : QorExGrid1;
    const QString title = moves ? kXlhMovesTitle : kXlhTitle;
    ExportGridToExcel(
        title + QStringLiteral(".xls"),
        QStringLiteral("%1 - (%2)").arg(title, QStringLiteral("预警日期:") + DateText(Clock::now().date())),
        BuildExportColumnList(g, QStringLiteral("MX"), false), QString(), 0, g, QStringLiteral("TM"));
}
