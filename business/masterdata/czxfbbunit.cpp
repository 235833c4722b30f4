/*
 * Reports top-ups and uses over a period, either as a list of movements (mode 0) or as sums by
 * holder, salesman or maker (modes 1 to 3). A tile calls SetMode, which resets the filter edit and
 * calls RunQuery to fill the grid that MainGrid returns. From a sum, the link column leads to its
 * movements on the detail page, and from a movement to its document. RunQuery works with the dates
 * now picked, while RunDetailQuery uses PeriodFrom and PeriodTo, so TakePeriod must follow a
 * successful query for details to match their sums.
 */
#include "czxfbbunit.h"

#include "alphapanel.h"
#include "banbenmanage.h"
#include "cardrules.h"
#include "httpcomm.h"
#include "msgeditunit.h"
#include "myxml.h"
#include "pickers.h"
#include "pubfunutil.h"
#include "qorexgrid.h"
#include "qorfindedit.h"
#include "rights.h"
#include "sqlquote.h"
#include "tradeedits.h"
#include "tradesql.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QTabWidget>
#include <QVBoxLayout>

namespace {
const QString kCzxfTitle = QStringLiteral("充值消费报表");
const QString kCzxfDetail = QStringLiteral("充值消费明细");
const QString kCzxfPaper = QStringLiteral("充值消费明细纸张");

// The name serves as object name and tab caption alike. Pages get their index from the order of
// the calls, which SetMode relies on.
QWidget *innerPage(QTabWidget *Pages, const QString &Name)
{
    auto *page = new QWidget(Pages);
    page->setObjectName(Name);
    auto *v = new QVBoxLayout(page);
    v->setContentsMargins(0, 0, 0, 0);
    Pages->addTab(page, Name);
    return page;
}

// Shared by the main list and the detail page, so both have the DJID column that ShowDocumentOf
// reads and the MX column that is wired as a link.
TQorExGrid *movementsGrid(QWidget *Parent, const QString &Name)
{
    return ReportFormBase::NewReportGrid(Parent, Name, {"XH", "DJID", "RQA", "RYA", "LB", "MC", "DW", "SL", "JE", "MX"},
                                         {QStringLiteral("行号"), QStringLiteral("单据编号"), QStringLiteral("日期"),
                                          QStringLiteral("持卡人"), QStringLiteral("类别"), QStringLiteral("项目名称"),
                                          QStringLiteral("项目单位"), QStringLiteral("数量"), QStringLiteral("金额"),
                                          QStringLiteral("单据")},
                                         {48, 130, 80, 110, 50, 130, 70, 80, 90, 45}, {}, QStringLiteral("SL,JE"));
}
} // namespace

TCZXFBBForm::TCZXFBBForm(QWidget *Owner) : ReportFormBase(Owner)
{
    setObjectName(QStringLiteral("CZXFBBForm"));
    setWindowTitle(kCzxfTitle);
    TitleLabel->setText(kCzxfTitle);
    // The number becomes the ReportMode: the click handler reads it from the tile's Tag property
    // and passes it to SetMode.
    AddTile(QStringLiteral("全  部"), 0);
    AddTile(QStringLiteral("按客户"), 1);
    AddTile(QStringLiteral("按业务"), 2);
    AddTile(QStringLiteral("按制单"), 3);
    QorLabeledWLDW = new TQorFindEdit(FirstPage);
    QorLabeledWLDW->setObjectName(QStringLiteral("QorLabeledWLDW"));
    QorLabeledWLDW->SetIsRightButton(true);
    QorLabeledWLDW->SetPubParent(this);
    TileBar->addWidget(QorLabeledWLDW, 1);
    bsSkinSpeedButton1 = AddButton(QStringLiteral("查询(&F)"));
    bsSkinSpeedButton2 = AddButton(QStringLiteral("导出(&S)"));
    bsSkinSpeedButton3 = AddButton(QStringLiteral("预览(&V)"));
    bsSkinSpeedButton4 = AddButton(QStringLiteral("打印(&P)"));

    // Must be added before the sums page, because SetMode shows index 0 for the list and index 1
    // for the sums.
    QorExGrid1 = movementsGrid(innerPage(RzPageControl2, QStringLiteral("全部_0")), QStringLiteral("QorExGrid1"));
    // One grid serves modes 1 to 3, with the MC caption changed by SetMode. ID has no caption; it
    // holds the key that the link column hands to RunDetailQuery.
    QorExGrid2 = NewReportGrid(innerPage(RzPageControl2, QStringLiteral("分类_1")), QStringLiteral("QorExGrid2"),
                               {"XH", "MC", "JE", "CZSL", "XFSL", "MX"},
                               {QStringLiteral("行号"), QStringLiteral("名称"), QStringLiteral("充值金额"),
                                QStringLiteral("充值数量"), QStringLiteral("使用数量"), QStringLiteral("明细")},
                               {48, 200, 110, 110, 110, 45}, {QStringLiteral("ID")}, QStringLiteral("JE,CZSL,XFSL"));
    RzPageControl2->show();
    DocPage = AddPage(QStringLiteral("单据_1"));
    DetailPage = AddPage(QStringLiteral("货品统计_2"));
    Detail = AddDetailBar(DetailPage);
    Detail.Title->setText(kCzxfDetail);
    LabelFindTitleF = Detail.Period;
    LabelFindTitleF->setObjectName(QStringLiteral("LabelFindTitleF"));
    QorExGrid5 = movementsGrid(DetailPage, QStringLiteral("QorExGrid5"));

    for (TAlphaPanel *t : Tiles)
        t->OnClick = [this, t](QObject *) {
            t->SelectInGroup();
            SetMode(t->property("Tag").toInt());
        };
    QorLabeledWLDW->TextChange = [this](QObject *, const QString &t, qint32) { findTextChange(t); };
    QorLabeledWLDW->SeleItemEvent = [this](QObject *, const QString &Item, qint32 Id) {
        // Without the suppression, setting the text would run findTextChange and start a new
        // lookup for a name just chosen. The Tag is set afterwards and before RunQuery, which
        // filters by it.
        QorLabeledWLDW->SuppressChange = true;
        QorLabeledWLDW->setText(Item);
        QorLabeledWLDW->SuppressChange = false;
        QorLabeledWLDW->SetTag(Id);
        QorLabeledWLDW->setFocus();
        QorLabeledWLDW->setCursorPosition(Item.size());
        QorLabeledWLDW->ClearItems();
        RunQuery();
    };
    QorLabeledWLDW->SelectOK = [this](QObject *) { RunQuery(); };
    QorLabeledWLDW->ButtonClick = [this](QObject *) { openPicker(); };
    QorLabeledWLDW->OnClickOut = [this](QObject *) { QorLabeledWLDW->ClearItems(); };
    // Enter runs the query only while the suggestion list is closed; with the list open the key is
    // left alone. Escape closes an open list.
    QorLabeledWLDW->OnKeyDown = [this](QObject *, int &key, Qt::KeyboardModifiers) {
        const bool open = QorLabeledWLDW->ListVisible();
        if ((key == Qt::Key_Return || key == Qt::Key_Enter) && !open)
            RunQuery();
        else if (key == Qt::Key_Escape && open)
            QorLabeledWLDW->ClearItems();
    };
    // a sum's movements on page 2; a movement's document on page 1
    WireLinkColumn(QorExGrid2, QStringLiteral("MX"), [this](int Row) {
        // The heading joins the title of the last sums query with the name in the clicked row, so
        // the detail page tells which period and which person it shows.
        LabelFindTitleF->setText(SumsTitle + u':' + QorExGrid2->GetCell(QStringLiteral("MC"), Row));
        RzPageControl1->setCurrentWidget(DetailPage);
        RunDetailQuery(QorExGrid2->GetCell(QStringLiteral("ID"), Row));
    });
    WireLinkColumn(QorExGrid1, QStringLiteral("MX"), [this](int Row) { ShowDocumentOf(QorExGrid1, Row); });
    WireLinkColumn(QorExGrid5, QStringLiteral("MX"), [this](int Row) { ShowDocumentOf(QorExGrid5, Row); });
    // Queries again only if the choice really altered the period.
    connect(MsgComboBox1, &QComboBox::currentIndexChanged, this, [this] {
        if (PeriodChanged())
            RunQuery();
    });
    connect(bsSkinSpeedButton1, &QPushButton::clicked, this, &TCZXFBBForm::RunQuery);
    connect(bsSkinSpeedButton2, &QPushButton::clicked, this, [this] {
        // MainGrid() is evaluated at the click, so the export follows the mode shown at that
        // moment; the print buttons do the same.
        ExportReportGrid(bsSkinSpeedButton2, MainGrid(), kCzxfTitle, QStringLiteral("MX"), QStringLiteral("TM"), true);
    });
    connect(bsSkinSpeedButton3, &QPushButton::clicked, this, [this] {
        // The last argument separates the two buttons: true opens the preview, false prints.
        PrintReportGrid(bsSkinSpeedButton3, MainGrid(), kCzxfTitle, kCzxfPaper, QStringLiteral("MX"), true);
    });
    connect(bsSkinSpeedButton4, &QPushButton::clicked, this, [this] {
        PrintReportGrid(bsSkinSpeedButton4, MainGrid(), kCzxfTitle, kCzxfPaper, QStringLiteral("MX"), false);
    });
    connect(Detail.Export, &QPushButton::clicked, this, [this] {
        ExportReportGrid(Detail.Export, QorExGrid5, kCzxfDetail, QStringLiteral("MX"), QStringLiteral("TM"), true);
    });
    connect(Detail.Preview, &QPushButton::clicked, this, [this] {
        PrintReportGrid(Detail.Preview, QorExGrid5, kCzxfDetail, kCzxfPaper, QStringLiteral("MX"), true);
    });
    connect(Detail.Print, &QPushButton::clicked, this, [this] {
        PrintReportGrid(Detail.Print, QorExGrid5, kCzxfDetail, kCzxfPaper, QStringLiteral("MX"), false);
    });
    RegisterRight(objectName(), kCzxfTitle, 52, QStringLiteral("查看,打印,导出"), 4);
}

void TCZXFBBForm::ShowStep()
{
    // Comes before everything else, so without the right to view no query is sent.
    if (!CheckViewRight())
        return;
    // Held down until the first query and the paper setup are done, and raised again in the last
    // line.
    CanClose = false;
    RzPageControl1->setCurrentIndex(0);
    for (TQorExGrid *g : {QorExGrid1, QorExGrid2, QorExGrid5})
        g->InitOptions(false);
    Tiles.first()->SelectInGroup();
    // The period has to stand before SetMode, because SetMode ends by running the query with it.
    ResetPeriod();
    SetMode(0);
    LoadPaper(kCzxfPaper);
    CanClose = true;
}

void TCZXFBBForm::Refresh()
{
    // On the detail page the movements of the sum row still current in QorExGrid2 are read again;
    // on the first page the main query is repeated. On the document page nothing happens.
    if (RzPageControl1->currentWidget() == DetailPage)
        RunDetailQuery(QorExGrid2->GetCell(QStringLiteral("ID"), QorExGrid2->Row()));
    else if (RzPageControl1->currentIndex() == 0)
        RunQuery();
}

TQorExGrid *TCZXFBBForm::MainGrid() const
{
    return ReportMode == 0 ? QorExGrid1 : QorExGrid2;
}

void TCZXFBBForm::SetMode(int Mode)
{
    // Set first, since the query at the end and the choice of grid depend on it.
    ReportMode = Mode;
    QorLabeledWLDW->setEnabled(Mode != 0);
    // Clearing the edit would otherwise count as typing and reach findTextChange.
    QorLabeledWLDW->SuppressChange = true;
    QorLabeledWLDW->clear();
    QorLabeledWLDW->SuppressChange = false;
    QorLabeledWLDW->ClearItems();
    // An id picked in one mode means nothing in another: a holder's id would be taken for that of
    // a salesman or maker.
    QorLabeledWLDW->SetTag(0);
    RzPageControl2->setCurrentIndex(Mode == 0 ? 0 : 1);
    TGridCol *name = QorExGrid2->ColByName(QStringLiteral("MC"));
    if (Mode == 0) {
        QorLabeledWLDW->SetHint(QString());
    } else if (Mode == 1) {
        // the key caption of the shop's trade, also before a card form has shown
        if (ShopOptions.CardKeyCaption.isEmpty())
            ShopOptions.CardKeyCaption =
                QString::fromUtf8(CardKeyCaptions[size_t(qBound(0, ShopOptions.GetServiceTrade(), 4))]);
        QorLabeledWLDW->SetHint(QStringLiteral("输入客户姓名、") + ShopOptions.CardKeyCaption +
                                QStringLiteral("、手机号关键字"));
        // The column keeps its name MC in each mode and changes just its caption, so the code
        // reading the cells needs no distinction.
        name->SetCaption(QStringLiteral("客户"));
    } else {
        QorLabeledWLDW->SetHint(Mode == 2 ? QStringLiteral("输入业务员关键字") : QStringLiteral("输入制单人关键字"));
        name->SetCaption(Mode == 2 ? QStringLiteral("业务") : QStringLiteral("制单"));
    }
    // Each change of mode ends in a fresh query, so the grid does not keep sums made for another
    // grouping.
    RunQuery();
}

void TCZXFBBForm::RunQuery()
{
    const int from = PickedFrom(), to = PickedTo();
    bool filled = false;
    if (ReportMode == 0) {
        filled = FillReportGrid(CardRules::ReportMovementsSql(from, to), QorExGrid1, {}, QStringLiteral("MX"),
                                QStringLiteral("单据"));
    } else {
        // A picked record filters by its id and the text is sent empty; with Tag 0 the typed text
        // is the filter. So Tag 12 asks for record 12 whatever the edit shows, and an edit left
        // empty sends neither.
        const int tag = QorLabeledWLDW->Tag();
        filled = FillReportGrid(CardRules::ReportSumsSql(ReportMode, from, to, tag, QorLabeledWLDW->TagIsRecord,
                                                         tag ? QString() : QorLabeledWLDW->text()),
                                QorExGrid2, {}, QStringLiteral("MX"), QStringLiteral("明细"));
        // Indexed by ReportMode, so the order must follow the tiles; the first entry is a
        // placeholder for mode 0, which does not come here.
        static const char *const suffix[] = {"", "往来单位", "业务", "制单"};
        SumsTitle = QStringLiteral("充值消费查询: 日期 %1 至 %2 %3")
                        .arg(from)
                        .arg(to)
                        .arg(QString::fromUtf8(suffix[qBound(0, ReportMode, 3)]));
    }
    // Leaving before TakePeriod keeps the period of the last successful query for RunDetailQuery.
    if (!filled) {
        QueryFailedTip(bsSkinSpeedButton1);
        return;
    }
    TakePeriod();
}

void TCZXFBBForm::RunDetailQuery(const QString &Id)
{
    // ReportMode goes along because it decides whether Id stands for a holder, a salesman or a
    // maker. The failure tip is attached to the return button, which is on the page being shown.
    if (!FillReportGrid(CardRules::ReportDetailSql(ReportMode, PeriodFrom, PeriodTo, Id), QorExGrid5, {},
                        QStringLiteral("MX"), QStringLiteral("单据")))
        QueryFailedTip(Detail.Return);
}

void TCZXFBBForm::ShowDocumentOf(TQorExGrid *Grid, int Row)
{
    // the frame of a top-up or of a use; 返回 leads back to the page the row was listed on
    ShowDocument(Grid->GetCell(QStringLiteral("DJID"), Row).trimmed(), QStringLiteral("CK,KX"));
}

void TCZXFBBForm::findTextChange(const QString &Text)
{
    const QString t = Text.trimmed();
    // Typing undoes an earlier pick; with the old id still set, RunQuery would go on filtering by
    // that record and ignore the new text.
    if (QorLabeledWLDW->Tag() != 0)
        QorLabeledWLDW->SetTag(0);
    QorLabeledWLDW->ClearItems();
    // The old suggestions are already cleared here, so emptying the edit also empties the list.
    if (t.isEmpty() || ReportMode == 0)
        return;
    const bool holders = ReportMode == 1;
    // Mode 1 looks among partners, modes 2 and 3 among staff, since salesmen and makers are both
    // looked up there. A missing or failed answer simply leaves the list empty.
    auto doc = QueryToXml(holders ? TradeSql::PartnerLookup(t, false) : TradeSql::StaffLookup(t));
    if (!doc || doc->Error)
        return;
    // The two lookups return the name under different columns.
    const QString field = holders ? QStringLiteral("DWMC") : QStringLiteral("XM");
    for (int i = 0; i < doc->RecordCount(); ++i)
        QorLabeledWLDW->AddItemData(doc->GetStr(i, field, QString()), doc->GetInt(i, QStringLiteral("ID"), 0));
    QorLabeledWLDW->ShowList(false);
    // Suggestions alone are no choice: the Tag stays 0 until SeleItemEvent delivers an id, and
    // until then the typed text is the filter.
    QorLabeledWLDW->SetTag(0);
}

void TCZXFBBForm::openPicker()
{
    // The full list has no filter, so there is nothing to pick in mode 0.
    if (ReportMode == 0)
        return;
    // The same split as in findTextChange: partners for mode 1, staff for modes 2 and 3.
    if (ReportMode == 1)
        TradeEdits::OpenPartnerPicker(QorLabeledWLDW);
    else
        TradeEdits::OpenStaffPicker(QorLabeledWLDW);
}
