// The SMS page's send log: period query, totals of the submitted sends, export, print and the
// detail of one send.
#include "dxqfunit.h"

#include "clock.h"
#include "dataunit.h"
#include "httpcomm.h"
#include "jhexcelunit.h"
#include "myxml.h"
#include "printtable.h"
#include "pubfunbase.h"
#include "pubfunutil.h"
#include "qorexgrid.h"
#include "qrdjcxb.h"
#include "rights.h"
#include "sqlquote.h"

#include <QComboBox>
#include <QDateEdit>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPointer>
#include <QPushButton>
#include <QTimer>
#include <QVBoxLayout>

namespace {
const QString kLogMsg = QStringLiteral("消息");
const QString kLogTitle = QStringLiteral("短信报表");
// Index of the MX column in the SetupColumns list of buildLogPage, counted from GridCol0 as 0.
// LogSelectCell compares the clicked column with it, so a column put in before MX, or a new order,
// has to change this number too.
enum { cMX = 9 };
} // namespace

// Called once by the constructor, which puts the returned page into the page stack. The widgets
// are kept in members because the query, export and print methods read them later.
QWidget *TDXQFForm::buildLogPage()
{
    auto *page = new QWidget(this);
    auto *lay = new QVBoxLayout(page);
    auto *top = new QHBoxLayout;
    MsgComboBox1 = new QComboBox(page);
    MsgComboBox1->addItems(
        {QStringLiteral("今日"), QStringLiteral("本月"), QStringLiteral("本年"), QStringLiteral("自定义")});
    // Index 3 is the free period, which leaves both date boxes open for input. It is set before
    // the signal is connected below, so building the page doesn't run PeriodChange and its query.
    MsgComboBox1->setCurrentIndex(3);
    QorDatePicker1 = new QDateEdit(page);
    QorDatePicker2 = new QDateEdit(page);
    QorLabeledWLDW = new QLineEdit(page);
    QorLabeledWLDW->setPlaceholderText(QStringLiteral("输入手机号码、短信内容、发布者关键字查找"));
    ButtonFindKeyword = new QPushButton(QStringLiteral("查找"), page);
    ButtonQuery = new QPushButton(QStringLiteral("查询(&F)"), page);
    ButtonExport = new QPushButton(QStringLiteral("导出(&S)"), page);
    ButtonPreview = new QPushButton(QStringLiteral("预览(&V)"), page);
    ButtonPrint = new QPushButton(QStringLiteral("打印(&P)"), page);
    ButtonLogBack = new QPushButton(QStringLiteral("返回"), page);
    top->addWidget(MsgComboBox1);
    top->addWidget(new QLabel(QStringLiteral("日期"), page));
    top->addWidget(QorDatePicker1);
    top->addWidget(new QLabel(QStringLiteral("至"), page));
    top->addWidget(QorDatePicker2);
    top->addWidget(QorLabeledWLDW, 1);
    top->addWidget(ButtonFindKeyword);
    lay->addLayout(top);
    // The actions on a row of their own, so the page fits the main window's width.
    auto *actions = new QHBoxLayout;
    actions->addStretch();
    for (QPushButton *b : {ButtonQuery, ButtonExport, ButtonPreview, ButtonPrint, ButtonLogBack})
        actions->addWidget(b);
    lay->addLayout(actions);
    QorExGrid1 = new TQorExGrid(page);
    // The names are those of the fields in QueryLog's SELECT, because FillLogGrid finds the column
    // for a field by its name. JE and MX have no field there and are filled by FillLogGrid itself.
    QorExGrid1->SetupColumns({"GridCol0", "DT", "VAL", "QM", "SL", "DJ", "JE", "XM", "ErrTxt", "MX"},
                             {"", "日期时间", "内容", "签名", "发送数量", "单价", "金额", "发送者", "状态", "明细"},
                             {40, 130, 260, 80, 70, 70, 70, 70, 80, 40}, {1, 1, 1, 1, 1, 1, 1, 1, 1, 1},
                             {1, 1, 1, 1, 1, 1, 1, 1, 1, 1});
    // Two fields the user doesn't see but the page needs: HM for the number list of the detail
    // page, IsOK for the footer sums. They are appended behind the visible columns, so MX keeps
    // its index.
    for (const QString &c : {QStringLiteral("HM"), QStringLiteral("IsOK")}) {
        QorExGrid1->EnsureColumn(c, QorExGrid1->ColCount());
        QorExGrid1->HideColumnByName(c);
    }
    QorExGrid1->SaveColumnRatios();
    // the footer carries the sent count and the amount of the rows that went out
    QorExGrid1->SetDrawFooter(true);
    lay->addWidget(QorExGrid1, 1);
    connect(MsgComboBox1, &QComboBox::currentIndexChanged, this, &TDXQFForm::PeriodChange);
    connect(ButtonQuery, &QPushButton::clicked, this, &TDXQFForm::QueryLog);
    connect(ButtonFindKeyword, &QPushButton::clicked, this, &TDXQFForm::FindKeywordClick);
    connect(QorLabeledWLDW, &QLineEdit::returnPressed, this, &TDXQFForm::FindKeywordClick);
    connect(ButtonExport, &QPushButton::clicked, this, &TDXQFForm::ExportLog);
    connect(ButtonPreview, &QPushButton::clicked, this, [this] { PrintLog(true); });
    connect(ButtonPrint, &QPushButton::clicked, this, [this] { PrintLog(false); });
    connect(ButtonLogBack, &QPushButton::clicked, this, [this] { ShowPage(PageSend); });
    QorExGrid1->OnSelectCell = [this](TCustomExGrid *, int c, int r, bool &can) { LogSelectCell(c, r, can); };
    return page;
}

// Every field here is read-only and stays empty until LogSelectCell copies a grid row into it.
// Going back shows the log page without a new query, so the grid is as the user left it.
QWidget *TDXQFForm::buildDetailPage()
{
    auto *page = new QWidget(this);
    auto *g = new QGridLayout(page);
    g->addWidget(new QLabel(QStringLiteral("短信明细"), page), 0, 0, 1, 2);
    LabelFSSL = new QLabel(page);
    LabelDT = new QLabel(page);
    g->addWidget(LabelFSSL, 1, 0);
    g->addWidget(LabelDT, 1, 1);
    g->addWidget(new QLabel(QStringLiteral("短信内容"), page), 2, 0);
    g->addWidget(new QLabel(QStringLiteral("接收号码"), page), 2, 1);
    MsgMemoVAL = new QPlainTextEdit(page);
    MsgMemoHM = new QPlainTextEdit(page);
    MsgMemoVAL->setReadOnly(true);
    MsgMemoHM->setReadOnly(true);
    g->addWidget(MsgMemoVAL, 3, 0);
    g->addWidget(MsgMemoHM, 3, 1);
    auto *edits = new QHBoxLayout;
    auto edit = [&](const QString &label) {
        edits->addWidget(new QLabel(label, page));
        auto *e = new QLineEdit(page);
        e->setReadOnly(true);
        edits->addWidget(e);
        return e;
    };
    DetailQM = edit(QStringLiteral("发送签名"));
    DetailXM = edit(QStringLiteral("发送者"));
    DetailJE = edit(QStringLiteral("金额"));
    DetailDJ = edit(QStringLiteral("单价"));
    DetailState = edit(QStringLiteral("发送状态"));
    g->addLayout(edits, 4, 0, 1, 2);
    ButtonDetailBack = new QPushButton(QStringLiteral("返回"), page);
    g->addWidget(ButtonDetailBack, 5, 1, Qt::AlignRight);
    connect(ButtonDetailBack, &QPushButton::clicked, this, [this] { ShowPage(PageLog); });
    return page;
}

// The free period, index 3, just opens the date boxes and waits for the query button. The other
// choices lock the boxes, set both dates and query at once, with whatever keyword is still in the
// box.
void TDXQFForm::PeriodChange()
{
    const int i = MsgComboBox1->currentIndex();
    QorDatePicker1->setEnabled(i == 3);
    QorDatePicker2->setEnabled(i == 3);
    if (i == 3)
        return;
    const QDate today = Clock::now().date();
    if (i == 0) {
        QorDatePicker1->setDate(today);
        QorDatePicker2->setDate(today);
    } else {
        // Index 1 is the month and passes 2, index 2 is the year and passes 4. The flag tells the
        // two ends apart: false for the date in the first box, true for the one in the second.
        QorDatePicker1->setDate(PeriodBound(i == 1 ? 2 : 4, false, today));
        QorDatePicker2->setDate(PeriodBound(i == 1 ? 2 : 4, true, today));
    }
    QueryLog();
}

void TDXQFForm::QueryLog()
{
    // The period is kept in members because ExportLog and prepareLogReport print it. They name the
    // period last queried, even if the date boxes have been changed since.
    LogFrom = DateToInt(QorDatePicker1->date());
    LogTo = DateToInt(QorDatePicker2->date());
    const QString keyword = QorLabeledWLDW->text().trimmed();
    // Style 20 turns DT into text of the form yyyy-mm-dd hh:mi:ss. BETWEEN includes both ends, so
    // a single day is queried with the same date twice, and a start after the end finds nothing.
    QString sql = QStringLiteral("SELECT XM,DT=CONVERT(varchar,DT,20),VAL,SL,DJ,HM,QM,ErrTxt,IsOK FROM Send_SMS "
                                 "WHERE dbo.GET_DTTOINT8(DT) BETWEEN %1 AND %2")
                      .arg(LogFrom)
                      .arg(LogTo);
    if (!keyword.isEmpty()) {
        // Each %%1% becomes the keyword between two SQL wildcards: 138 gives LIKE '%138%' for
        // sender, text and numbers alike. The arg call works on this piece alone, before it is
        // appended, so the query built above isn't scanned for markers again.
        const QString k = Sql::like(keyword);
        sql += QStringLiteral(" AND (XM LIKE '%%1%' OR VAL LIKE '%%1%' OR HM LIKE '%%1%')").arg(k);
    }
    FillLogGrid(sql);
}

// Serves both the button and the Enter key. QueryLog would take an empty box as "no filter" and
// list everything, so an empty keyword is stopped here with a hint.
void TDXQFForm::FindKeywordClick()
{
    if (QorLabeledWLDW->text().trimmed().isEmpty())
        return ShowControlTip(QorLabeledWLDW, QStringLiteral("请输入关键字再进行查找"), kLogMsg);
    QueryLog();
    // The keyword filters this one query only.
    QorLabeledWLDW->clear();
}

// Runs the query first and touches the grid after it has succeeded, so a failed query leaves the
// earlier rows on screen.
void TDXQFForm::FillLogGrid(const QString &SQL)
{
    TMyXML doc;
    if (!QueryToDocument(doc, 1, SQL, false) || doc.Error)
        return;
    const int n = doc.RecordCount();
    QorExGrid1->ClearRows();
    // Row 0 is the header and record i goes to row i + 1, hence n + 1 rows. Short results are
    // padded to 50 rows: 12 records give 50 rows, 80 give 81. The line count below holds the true
    // number of records.
    QorExGrid1->SetRowCount(std::max(50, n + 1));
    QorExGrid1->SetLineCount(n);
    for (int i = 0; i < n; ++i) {
        // Fields are matched by element name, not by position, and one without a column of that
        // name is skipped. The SELECT can therefore change its order freely, but not its aliases.
        for (pugi::xml_node f : doc.Records().at(size_t(i)).children()) {
            const QString name = QString::fromUtf8(f.name());
            if (QorExGrid1->ColByName(name))
                QorExGrid1->SetCell(name, i + 1, TMyXML::NodeText(f));
        }
        QorExGrid1->SetCell(QStringLiteral("MX"), i + 1, QStringLiteral("明细"));
        // The amount isn't stored in the log, so it is worked out here from count and price, which
        // must already be in the row: 200 messages at 0.09 give 18. A refused send has price 0 and
        // so amount 0.
        QorExGrid1->SetCell(QStringLiteral("JE"), i + 1,
                            QorExGrid1->CellProduct(QStringLiteral("SL"), QStringLiteral("DJ"), i + 1));
    }
    // A refused send still has its count in SL, so IsOK is needed to keep it out of the footer.
    QorExGrid1->SetProductSums(QStringLiteral("SL,JE"), QStringLiteral("IsOK"));
    if (n > 0)
        QorExGrid1->SetRow(1);
}

// The grid asks this before a cell is selected. Rows without data are refused, ordinary cells
// pass, and the MX cell works as a button: it opens the detail page but is refused as a selection.
void TDXQFForm::LogSelectCell(int ACol, int ARow, bool &CanSelect)
{
    if (!QorExGrid1->IsDataLine(ARow)) {
        CanSelect = false;
        return;
    }
    if (ACol != cMX)
        return;
    CanSelect = false;
    // A further select event that arrives while the page is being switched and filled opens
    // nothing. The flag is set before ShowPage and cleared after the last field.
    if (DetailOpening)
        return;
    DetailOpening = true;
    ShowPage(PageDetail);
    DetailQM->setText(QorExGrid1->GetCell(QStringLiteral("QM"), ARow));
    DetailXM->setText(QorExGrid1->GetCell(QStringLiteral("XM"), ARow));
    DetailDJ->setText(QorExGrid1->GetCell(QStringLiteral("DJ"), ARow));
    DetailJE->setText(QorExGrid1->GetCell(QStringLiteral("JE"), ARow));
    DetailState->setText(QorExGrid1->GetCell(QStringLiteral("ErrTxt"), ARow));
    LabelDT->setText(QStringLiteral("日期时间:") + QorExGrid1->GetCell(QStringLiteral("DT"), ARow));
    LabelFSSL->setText(QStringLiteral("发送数量:") + QorExGrid1->GetCell(QStringLiteral("SL"), ARow));
    MsgMemoVAL->setPlainText(QorExGrid1->GetCell(QStringLiteral("VAL"), ARow));
    // The numbers come from the hidden HM column, so the detail needs no query of its own.
    MsgMemoHM->setPlainText(QorExGrid1->GetCell(QStringLiteral("HM"), ARow));
    DetailOpening = false;
}

// Exports the rows as they stand in the grid, without querying again. The MX column is left out,
// since its cells hold just the link text.
void TDXQFForm::ExportLog()
{
    ExportGridToExcel(QStringLiteral("短信报表.xls"),
                      QStringLiteral("%1 - (%2)").arg(kLogTitle, IntDateText(LogFrom) + u'-' + IntDateText(LogTo)),
                      BuildExportColumnList(QorExGrid1, QStringLiteral("MX"), false), QString(), 0, QorExGrid1,
                      QStringLiteral("DT"));
}

void TDXQFForm::PrintLog(bool Preview)
{
    QPushButton *b = Preview ? ButtonPreview : ButtonPrint;
    if (!HasRight(this, QStringLiteral("打印")))
        return ShowControlTip(b, QStringLiteral("您未获得打印权限"), kLogMsg);
    if (QorExGrid1->CountFilledRows() == 0)
        return ShowControlTip(b, QStringLiteral("没有可打印的记录！"), kLogMsg);
    prepareLogReport();
    TQRDJCXB *r = QRDJCXB;
    if (Preview) {
        // The preview may call back after this form has been closed. The QPointer is null by then,
        // and the callback answers false instead of using a deleted form.
        r->OnSetPaper = [page = QPointer<TDXQFForm>(this)](QObject *) { return page && page->PickLogPaper(); };
        r->Preview();
    } else {
        r->Print();
    }
}

// QRDJCXB is a global report object, so title, columns, captions and rows are all set afresh for
// each print. PrepareReport comes after the rows have been copied into Table1.
void TDXQFForm::prepareLogReport()
{
    const QString skip = QStringLiteral("MX");
    TQRDJCXB *r = QRDJCXB;
    TDataForm::ApplyPaperSetting(PaperSetting, r->Page);
    const QDate today = Clock::now().date();
    r->SetTitle(kLogTitle);
    r->BuildColumns(QorExGrid1, VisibleColWidth(QorExGrid1, skip), skip);
    r->QRLabelLEFT->SetCaption(QStringLiteral("查询期间：") + IntDateText(LogFrom) + u'-' + IntDateText(LogTo));
    r->QRLabelCerter->SetCaption(QStringLiteral("打印日期:%1年%2月%3日")
                                     .arg(today.year())
                                     .arg(today.month(), 2, 10, QLatin1Char('0'))
                                     .arg(today.day(), 2, 10, QLatin1Char('0')));
    GridToDataSet(QorExGrid1, r->Table1, skip);
    r->PrepareReport();
    r->ReportTitle = kLogTitle;
}

bool TDXQFForm::PickLogPaper()
{
    if (!ChooseListPaper(PaperSetting, QStringLiteral("短信报表纸张")))
        return false;
    // The zero timer waits until control is back in the event loop, so the new preview doesn't
    // start inside the callback of the one still running. PrintLog then checks the right and the
    // rows again and rebuilds the report with PaperSetting.
    QTimer::singleShot(0, this, [page = QPointer<TDXQFForm>(this)] {
        if (page)
            page->PrintLog(true);
    });
    return true;
}
