/*
 * Runs the list and count tabs of the stock-take window and the way into its scope tab.
 * QueryDocumentList fills QorExGrid1, and a click on one of its action cells passes that row to
 * the scope tab or to OpenCounts, which loads the lines into QorExGrid3. Edits there mark their
 * line in IsChange and enable the draft button, whose enabled state doubles as the flag for
 * unsaved work. PostCountDraft sends the marked lines and clears the flags; FinishStockTake saves
 * any pending draft first and then sets IsOver. CountFinished guards the edit handlers, so it must
 * be right before a line can be changed.
 */
#include "hppcunit.h"

#include "clock.h"
#include "dataunit.h"
#include "dialogs.h"
#include "docframe.h"
#include "docpacket.h"
#include "excomctrls.h"
#include "hppcsteps.h"
#include "httpcomm.h"
#include "immeedit.h"
#include "jhexcelunit.h"
#include "listprint.h"
#include "msgeditunit.h"
#include "pubfunbase.h"
#include "pubfunutil.h"
#include "qorctrls.h"
#include "qorexgrid.h"
#include "qorfindedit.h"
#include "qorlistid.h"
#include "qrdjcxb.h"
#include "rights.h"
#include "sqlquote.h"
#include "textfmt.h"
#include "tradeedits.h"
#include "tradesteps.h"

#include <QAction>
#include <QDate>
#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QScopeGuard>
#include <QTabWidget>
#include <QVBoxLayout>

namespace {
const QString kPcMsg = QStringLiteral("消息");
const QString kListTitle = QStringLiteral("盘存单列表");
// PrintCountSheet passes this key too, so the list and the count sheet share one paper setting.
const QString kPaperKey = QStringLiteral("盘存单列表纸张");
// Left out of both the printout and the export of the list. MX, HC and HP hold click captions
// rather than data, while CKA and IsOver are values the handlers read.
const QString kListSkip = QStringLiteral("MX,HC,HP,CKA,IsOver");

QPushButton *button(const QString &Caption, QWidget *Parent, QHBoxLayout *Bar, const char *Name)
{
    auto *b = new QPushButton(Caption, Parent);
    b->setObjectName(QLatin1String(Name));
    // In a QDialog a push button is auto-default unless told otherwise, and Enter typed in a field
    // could then press it.
    b->setAutoDefault(false);
    Bar->addWidget(b);
    return b;
}

TQorLabeledEdit *labeled(const QString &Label, QWidget *Parent, QHBoxLayout *Bar, const char *Name)
{
    auto *e = new TQorLabeledEdit(Parent);
    e->setObjectName(QLatin1String(Name));
    e->EditLabel()->setText(Label);
    Bar->addWidget(e);
    return e;
}
} // namespace

THPPCForm::THPPCForm(QWidget *Owner) : TQORJCForm(Owner), ChosenGoods(std::make_unique<TQorListID>())
{
    setObjectName(QStringLiteral("HPPCForm"));
    setWindowTitle(QStringLiteral("盘存单"));
    auto *v = new QVBoxLayout(this);
    v->setContentsMargins(0, 0, 0, 0);
    PageControl = new QTabWidget(this);
    PageControl->setObjectName(QStringLiteral("RzPageControl1"));
    // With the bar hidden the user has no tabs to click; the handlers move between pages with
    // setCurrentIndex.
    PageControl->tabBar()->hide();
    v->addWidget(PageControl);
    TabSheet1 = new QWidget(PageControl);
    TabSheet2 = new QWidget(PageControl);
    TabSheet3 = new QWidget(PageControl);
    PageControl->addTab(TabSheet1, QStringLiteral("TabSheet1"));
    PageControl->addTab(TabSheet2, QStringLiteral("TabSheet2"));
    PageControl->addTab(TabSheet3, QStringLiteral("TabSheet3"));
    buildListPage();
    buildScopePage();
    buildCountPage();
    // Connected after the pages are built, because QTabWidget already emits currentChanged when
    // its first tab is added, and a query at that point would reach pickers and a grid that do not
    // exist yet. From here on a switch to index 0 reloads the list and one to index 1 loads the
    // category tree. Index 2 loads nothing by itself; OpenCounts does that.
    connect(PageControl, &QTabWidget::currentChanged, this, [this](int i) {
        if (i == 0)
            QueryDocumentList();
        else if (i == 1)
            LoadCategoryTree();
    });
    SetModified(false);
    // The filter goes on the viewports because eventFilter compares the watched object with
    // viewport(), the inner area the columns have to fit.
    for (TQorExGrid *g : {QorExGrid1, QorExGrid2, QorExGrid3}) {
        g->SaveColumnRatios();
        g->viewport()->installEventFilter(this);
    }
    // The right names in this list are the ones HasRight is asked for by the handlers below, so a
    // name changed here must be changed there as well.
    RegisterRight(objectName(), QStringLiteral("盘存"), 21, QStringLiteral("保存,打印,查看,导出"), 4);
}

THPPCForm::~THPPCForm()
{
    // The grids' handlers call into the form: none may run while the form's window closes.
    for (TQorExGrid *g : {QorExGrid1, QorExGrid2, QorExGrid3})
        if (g)
            g->DropFormHandlers();
}

void THPPCForm::buildListPage()
{
    auto *v = new QVBoxLayout(TabSheet1);
    auto *bar = new QHBoxLayout;
    bar->addWidget(new QLabel(QStringLiteral("盘存"), TabSheet1));
    ImmeEdit1 = new TImmeEdit(TabSheet1);
    ImmeEdit1->setObjectName(QStringLiteral("ImmeEdit1"));
    ImmeEdit1->SetHint(QStringLiteral("输入单据编号或盘存人关键字查找"));
    bar->addWidget(ImmeEdit1, 1);
    MsgComboBox3 = TradeEdits::NewPeriodCombo(TabSheet1);
    bar->addWidget(MsgComboBox3);
    bar->addWidget(new QLabel(QStringLiteral("日期"), TabSheet1));
    QorDatePicker1 = new TQorDatePicker(TabSheet1);
    bar->addWidget(QorDatePicker1);
    bar->addWidget(new QLabel(QStringLiteral("至"), TabSheet1));
    QorDatePicker2 = new TQorDatePicker(TabSheet1);
    bar->addWidget(QorDatePicker2);
    // The buttons on a line of their own: the search box keeps the room for its whole hint.
    auto *actions = new QHBoxLayout;
    actions->addStretch(1);
    bsSkinSpeedButton11 = button(QStringLiteral("查询(&F)"), TabSheet1, actions, "bsSkinSpeedButton11");
    bsSkinSpeedButton10 = button(QStringLiteral("新增盘存单"), TabSheet1, actions, "bsSkinSpeedButton10");
    bsSkinSpeedButton1 = button(QStringLiteral("导出(&S)"), TabSheet1, actions, "bsSkinSpeedButton1");
    bsSkinSpeedButton2 = button(QStringLiteral("打印(&P)"), TabSheet1, actions, "bsSkinSpeedButton2");
    bsSkinSpeedButton9 = button(QStringLiteral("预览(&V)"), TabSheet1, actions, "bsSkinSpeedButton9");
    v->addLayout(bar);
    v->addLayout(actions);
    QorExGrid1 = new TQorExGrid(TabSheet1);
    QorExGrid1->setObjectName(QStringLiteral("QorExGrid1"));
    // Names, captions and widths run in parallel, nine entries each, and the vector of ones has
    // the same length. A column added to one list has to be added to the others at the same
    // position.
    QorExGrid1->SetupColumns({"HH", "RQA", "DJID", "CKMC", "RYB", "ZY", "HC", "MX", "HP"},
                             {QStringLiteral("行号"), QStringLiteral("单据日期"), QStringLiteral("单据编号"),
                              QStringLiteral("分店仓库"), QStringLiteral("盘存人"), QStringLiteral("摘要"),
                              QStringLiteral("红冲"), QStringLiteral("输入"), QStringLiteral("货品")},
                             {48, 80, 120, 100, 80, 240, 50, 50, 50}, std::vector<int>(9, 1), {});
    // Row values beside the nine columns above: CKA is the branch id handed to the scope and count
    // tabs, IsOver and Enabled decide the captions and what a click may do.
    TradeSteps::SetupListGrid(QorExGrid1, {QStringLiteral("CKA"), QStringLiteral("IsOver"), QStringLiteral("Enabled")});
    v->addWidget(QorExGrid1, 1);

    connect(bsSkinSpeedButton11, &QPushButton::clicked, this, &THPPCForm::QueryDocumentList);
    connect(bsSkinSpeedButton10, &QPushButton::clicked, this, &THPPCForm::NewStockTakeClick);
    connect(bsSkinSpeedButton1, &QPushButton::clicked, this, &THPPCForm::ExportDocumentList);
    connect(bsSkinSpeedButton2, &QPushButton::clicked, this, [this] { PrintDocumentList(false); });
    connect(bsSkinSpeedButton9, &QPushButton::clicked, this, [this] { PrintDocumentList(true); });
    // Picking a period moves both date pickers, and the list is read again only if ApplyPeriod
    // returns true.
    connect(MsgComboBox3, &QComboBox::currentIndexChanged, this, [this] {
        if (TradeEdits::ApplyPeriod(MsgComboBox3->currentIndex(), QorDatePicker1, QorDatePicker2))
            QueryDocumentList();
    });
    // Makes the HC, MX and HP cells act as buttons. The selection is refused before the action
    // runs, so ListCellClick has to move the grid to the clicked row itself. Rows without data
    // refuse the selection and do nothing.
    QorExGrid1->OnSelectCell = [this](TCustomExGrid *, int c, int r, bool &can) {
        if (!QorExGrid1->IsDataLine(r)) {
            can = false;
            return;
        }
        const TGridCol *col = QorExGrid1->Column(c);
        if (col && (col->ColName == QLatin1String("HC") || col->ColName == QLatin1String("MX") ||
                    col->ColName == QLatin1String("HP"))) {
            can = false;
            ListCellClick(c, r);
        }
    };
}

void THPPCForm::buildCountPage()
{
    auto *v = new QVBoxLayout(TabSheet3);
    auto *top = new QHBoxLayout;
    top->addWidget(new QLabel(QStringLiteral("盘存输入"), TabSheet3));
    LabelDJID = new QLabel(TabSheet3);
    top->addWidget(LabelDJID);
    QorLabeledWLDWF = labeled(QStringLiteral("分店"), TabSheet3, top, "QorLabeledWLDWF");
    QorLabeledYWYF = labeled(QStringLiteral("盘存人"), TabSheet3, top, "QorLabeledYWYF");
    QorLabeledDJRQF = labeled(QStringLiteral("盘存日期"), TabSheet3, top, "QorLabeledDJRQF");
    for (TQorLabeledEdit *e : {QorLabeledWLDWF, QorLabeledYWYF, QorLabeledDJRQF})
        e->setReadOnly(true);
    // the date shows whole: as wide as the widest date text
    QorLabeledDJRQF->setMinimumWidth(
        QorLabeledDJRQF->fontMetrics().horizontalAdvance(QStringLiteral("0000年00月00日")) +
        QorLabeledDJRQF->textMargins().left() + QorLabeledDJRQF->textMargins().right() + 12);
    QorLabeledEdit1 = labeled(QString(), TabSheet3, top, "QorLabeledEdit1");
    QorLabeledEdit1->setPlaceholderText(QStringLiteral("输入货品信息关键字定位(Ctrl+F)"));
    QorLabeledEdit1->SetIsRightButton(true);
    bsSkinSpeedButton16 = button(QStringLiteral("导出"), TabSheet3, top, "bsSkinSpeedButton16");
    bsSkinSpeedButton3 = button(QStringLiteral("导出空表"), TabSheet3, top, "bsSkinSpeedButton3");
    bsSkinSpeedButton12 = button(QStringLiteral("返回"), TabSheet3, top, "bsSkinSpeedButton12");
    // the whole hint shows beside the picker button; the buttons as narrow as their captions
    QorLabeledEdit1->setMinimumWidth(
        QorLabeledEdit1->fontMetrics().horizontalAdvance(QorLabeledEdit1->placeholderText()) +
        QorLabeledEdit1->textMargins().left() + QorLabeledEdit1->textMargins().right() + 16);
    for (QPushButton *b : {bsSkinSpeedButton16, bsSkinSpeedButton3, bsSkinSpeedButton12})
        b->setMinimumWidth(b->fontMetrics().horizontalAdvance(b->text()) + 16);
    v->addLayout(top);
    QorExGrid3 = new TQorExGrid(TabSheet3);
    QorExGrid3->setObjectName(QStringLiteral("QorExGrid3"));
    // The lists are parallel again. The last one holds 0 for SJKC and SMEMO alone, the same two
    // columns CellValueChange treats as typed input.
    QorExGrid3->SetupColumns({"HH", "TM", "MC", "GG", "DW", "SJKC", "ZMKC", "CY", "SMEMO"},
                             {QStringLiteral("行号"), QStringLiteral("代码"), QStringLiteral("品名"),
                              QStringLiteral("规格型号"), QStringLiteral("单位"), QStringLiteral("盘存数量"),
                              QStringLiteral("帐面数量"), QStringLiteral("差异"), QStringLiteral("备注")},
                             {48, 110, 140, 120, 50, 80, 80, 80, 160}, std::vector<int>(9, 1),
                             {1, 1, 1, 1, 1, 0, 1, 1, 0});
    for (const char *c : {"SJKC", "ZMKC", "CY"})
        if (TGridCol *col = QorExGrid3->ColByName(QLatin1String(c)))
            col->SetDataTypePro(dpCurrency);
    // Hidden row data, appended after the visible columns. ID helps tell a goods line from an
    // empty row, and IsChange "1" marks a line for the next draft packet.
    for (const char *c : {"ID", "IsChange"}) {
        QorExGrid3->EnsureColumn(QLatin1String(c), QorExGrid3->ColCount());
        QorExGrid3->HideColumnByName(QLatin1String(c));
    }
    QorExGrid3->CheckInputCol = QorExGrid3->ColIndexOfName(QStringLiteral("GG"));
    QorExGrid3->SetDrawFooter(true);
    QorExGrid3->SetRowCount(50);
    // locked once at the start, so every unlock gives the book and the difference their own lock
    // back instead of opening them to typing
    QorExGrid3->SetGridReadOnly(true);
    v->addWidget(QorExGrid3, 1);
    auto *bottom = new QHBoxLayout;
    QorLabeledZYF = labeled(QStringLiteral("摘要"), TabSheet3, bottom, "QorLabeledZYF");
    bottom->setStretchFactor(QorLabeledZYF, 1);
    bsSkinSpeedButtonPrint = button(QStringLiteral("打印(&P)"), TabSheet3, bottom, "bsSkinSpeedButtonPrint");
    bsSkinSpeedButtonView = button(QStringLiteral("预览(&V)"), TabSheet3, bottom, "bsSkinSpeedButtonView");
    bsSkinSpeedButtonPostF = button(QStringLiteral("保存为草稿"), TabSheet3, bottom, "bsSkinSpeedButtonPostF");
    bsSkinSpeedButtonOver = button(QStringLiteral("完成盘存"), TabSheet3, bottom, "bsSkinSpeedButtonOver");
    v->addLayout(bottom);
    N1 = new QAction(QStringLiteral("快速定位"), this);
    N1->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_F));
    // This context limits Ctrl+F to the widgets the action is added to and their children, so it
    // works on the count tab and leaves the other two tabs alone.
    N1->setShortcutContext(Qt::WidgetWithChildrenShortcut);
    QorLabeledEdit1->addAction(N1);
    QorExGrid3->addAction(N1);
    TabSheet3->addAction(N1);

    connect(N1, &QAction::triggered, this, &THPPCForm::FindCountLine);
    QorLabeledEdit1->ButtonClick = [this](QObject *) { FindCountLine(); };
    QorLabeledEdit1->OnKeyDown = [this](QObject *, int &Key, Qt::KeyboardModifiers) {
        if (Key == Qt::Key_Return || Key == Qt::Key_Enter)
            FindCountLine();
    };
    connect(bsSkinSpeedButtonPostF, &QPushButton::clicked, this, &THPPCForm::PostCountDraft);
    connect(bsSkinSpeedButtonOver, &QPushButton::clicked, this, &THPPCForm::FinishStockTake);
    connect(bsSkinSpeedButton12, &QPushButton::clicked, this, &THPPCForm::ReturnFromCounts);
    connect(bsSkinSpeedButton16, &QPushButton::clicked, this, [this] { ExportCounts(false); });
    connect(bsSkinSpeedButton3, &QPushButton::clicked, this, [this] { ExportCounts(true); });
    connect(bsSkinSpeedButtonPrint, &QPushButton::clicked, this, [this] { PrintCountSheet(false); });
    connect(bsSkinSpeedButtonView, &QPushButton::clicked, this, [this] { PrintCountSheet(true); });
    // textChanged fires for text set by code as well as for typing, which is why OpenCounts blocks
    // the signal while it loads the stored summary.
    connect(QorLabeledZYF, &QLineEdit::textChanged, this, [this] {
        SummaryChanged = true;
        setCountsDirty();
    });
    // The column test keeps what the code itself writes to IsChange and CY from being taken for an
    // edit by the user.
    QorExGrid3->CellValueChange = [this](QObject *, int ACol, int ARow) {
        const TGridCol *c = QorExGrid3->Column(ACol);
        if (c && (c->ColName == QLatin1String("SJKC") || c->ColName == QLatin1String("SMEMO")))
            CountCellChanged(ARow);
    };
    // a typed count shows its difference as it is typed and once it is entered
    QorExGrid3->OnSetEditText = [this](TCustomExGrid *, int ACol, int ARow, const QString &Value) {
        const TGridCol *c = QorExGrid3->Column(ACol);
        if (!c || c->ColName != QLatin1String("SJKC") || CountFinished || !QorExGrid3->IsDataLine(ARow))
            return;
        bool ok = false;
        const double counted = QString(Value).remove(QLatin1Char(',')).trimmed().toDouble(&ok);
        const double booked = QorExGrid3->GetCell(QStringLiteral("ZMKC"), ARow).trimmed().toDouble();
        QorExGrid3->SetCell(QStringLiteral("CY"), ARow, ok ? QString::number(counted - booked, 'g', 15) : QString());
    };
    // RecalcDifference reads the count back from the cell, so the value worked out from the raw
    // typing gives way to one based on what the grid stored.
    QorExGrid3->OnColumnJJS = [this](QObject *, int, int ARow) { RecalcDifference(ARow); };
    // a count entered goes on to the next line's count: the counter walks the shelf, not the row
    QorExGrid3->NewKeyDown = [this](QObject *, int &Key, Qt::KeyboardModifiers Mods) {
        const int col = QorExGrid3->Col(), row = QorExGrid3->Row();
        const TGridCol *c = QorExGrid3->Column(col);
        // Enter keeps its usual effect with Ctrl held, in other columns, in a finished stock-take
        // and on the last data line, where row + 1 is no line to go to.
        if ((Key != Qt::Key_Return && Key != Qt::Key_Enter) || (Mods & Qt::ControlModifier) || !c ||
            c->ColName != QLatin1String("SJKC") || CountFinished || !QorExGrid3->IsDataLine(row + 1))
            return;
        QorExGrid3->FocusCell(col, row + 1, true);
        // Key is passed by reference; zero leaves no Enter to be handled a second time after the
        // jump.
        Key = 0;
    };
    QorExGrid3->OnDblClick = [this](TCustomExGrid *) {
        const TGridCol *c = QorExGrid3->Column(QorExGrid3->Col());
        if (c && c->ColName == QLatin1String("SJKC"))
            CountDoubleClick(QorExGrid3->Row());
    };
}

void THPPCForm::ShowStep()
{
    CanClose = false;
    // The guard puts CanClose back on every way out, an exception included, so the form cannot be
    // left with it false.
    auto done = qScopeGuard([this] { CanClose = true; });
    PageControl->setCurrentIndex(0);
    for (TQorExGrid *g : {QorExGrid1, QorExGrid2, QorExGrid3})
        g->InitOptions(false);
    ImmeEdit1->SetFocusInner();
    // Each showing draws a new id, which PostCountDraft passes along with the draft packet.
    PGUID = TDataForm::NewGuid();
    ListPaper = ListPaperSetting(kPaperKey);
    {
        // shown as "本月" without running the change: the pickers keep their state
        const QSignalBlocker block(MsgComboBox3);
        MsgComboBox3->setCurrentIndex(1);
    }
    const QDate today = Clock::now().date();
    // On the 17th of a month the range runs from the 1st to the 17th: it ends today, not on the
    // last day of the month.
    QorDatePicker1->setDate(QDate(today.year(), today.month(), 1));
    QorDatePicker2->setDate(today);
    // Called directly because setCurrentIndex(0) emits no signal when the list tab is already
    // current, as on the first showing. It has to follow the date pickers, since the query reads
    // them.
    QueryDocumentList();
}

// The columns follow the grid's own area (a page not shown yet has none), never narrower than
// their captions.
bool THPPCForm::eventFilter(QObject *Watched, QEvent *Event)
{
    if (Event->type() == QEvent::Resize)
        for (TQorExGrid *g : {QorExGrid1, QorExGrid2, QorExGrid3})
            if (Watched == g->viewport()) {
                g->FitColumns();
                g->FitHeaderToFont();
            }
    // The resize is observed, not consumed: the base class still decides the result, so the grid
    // gets its own event.
    return TQORJCForm::eventFilter(Watched, Event);
}

// ---- list page ----

void THPPCForm::QueryDocumentList()
{
    const QString sql = HPPCSteps::ListSql(TextFmt::dateToInt(QorDatePicker1->date()),
                                           TextFmt::dateToInt(QorDatePicker2->date()), ImmeEdit1->Text());
    // The callback runs for a filled row r and turns its stored flags into the captions of the
    // click columns. With IsOver "0" the row offers 输入 and 调整; any other value, an empty one
    // included, shows 查询 and 完成. Enabled other than "1" shows 已红冲.
    TradeSteps::FillList(QorExGrid1, sql, QString(), [this](int r) {
        TQorExGrid *g = QorExGrid1;
        g->SetCell(QStringLiteral("HC"), r,
                   g->GetCell(QStringLiteral("Enabled"), r) != QLatin1String("1") ? QStringLiteral("已红冲")
                                                                                  : QStringLiteral("红冲"));
        const bool open = g->GetCell(QStringLiteral("IsOver"), r) == QLatin1String("0");
        g->SetCell(QStringLiteral("HP"), r, open ? QStringLiteral("调整") : QStringLiteral("完成"));
        g->SetCell(QStringLiteral("MX"), r, open ? QStringLiteral("输入") : QStringLiteral("查询"));
    });
    QorExGrid1->SetGridReadOnly(true);
}

void THPPCForm::NewStockTakeClick()
{
    // The mode is set before the page is switched, because the switch runs LoadCategoryTree
    // through currentChanged.
    SetScopeMode(true);
    PageControl->setCurrentIndex(1);
}

// Serves the three action columns: HC reverses the document, MX opens its counts, and what
// remains, HP, loads the row into the scope tab for adjusting. HC and MX return early, so the
// checks further down apply to HP alone. A finished or reversed stock-take can therefore still be
// opened for viewing through MX.
void THPPCForm::ListCellClick(int ACol, int ARow)
{
    TQorExGrid *g = QorExGrid1;
    const TGridCol *col = g->Column(ACol);
    if (!col || !g->IsDataLine(ARow))
        return;
    g->SetRow(ARow);
    const bool enabled = g->GetCell(QStringLiteral("Enabled"), ARow) == QLatin1String("1");
    if (col->ColName == QLatin1String("HC")) {
        TradeSteps::ReverseRow(g, ARow, QStringLiteral("摘要:%1").arg(g->GetCell(QStringLiteral("ZY"), ARow)),
                               QString());
        return;
    }
    if (col->ColName == QLatin1String("MX")) {
        if (!HasRight(this, QStringLiteral("查看"))) {
            ShowControlTip(g, QStringLiteral("您未获得查看权限"), kPcMsg);
            return;
        }
        // Stops a second click from starting another load while the first is still inside
        // OpenCounts. The flag does not belong to one form object, as the guard clears it without
        // capturing this, so it must be cleared on every return.
        if (ListViewBusy)
            return;
        ListViewBusy = true;
        auto clear = qScopeGuard([] { ListViewBusy = false; });
        OpenCounts(ARow);
        return;
    }
    // Finished is tested before reversed, so a document that is both gets the message about being
    // finished.
    if (g->GetCell(QStringLiteral("IsOver"), ARow) == QLatin1String("1"))
        return ShowCursorTip(QStringLiteral("盘存单已完成,不能增减修改货品!"), kPcMsg);
    if (!enabled)
        return ShowCursorTip(QStringLiteral("盘存单已红冲,不能增减修改货品!"), kPcMsg);
    DocNo = g->GetCell(QStringLiteral("DJID"), ARow);
    NewScope = false;
    ChosenGoods->ClearAll();
    // ML_ID keeps the chosen goods as one comma list. Skipping empty parts turns an empty field
    // into an empty choice instead of one blank id, and "12, 15" yields 12 and 15 after trimming.
    const QString ids =
        DataForm->QueryScalar(QStringLiteral("SELECT ML_ID FROM ZC_PC_ML WHERE DJID='%1'").arg(Sql::esc(DocNo)));
    for (const QString &id : ids.split(u',', Qt::SkipEmptyParts))
        ChosenGoods->AddID(id.trimmed());
    SetScopeMode(false);
    // SuppressChange is raised around text set by code, so that loading the name is not handled
    // like typing. The tag carries the branch id CKA, since the text holds just the name.
    QorLabeledWLDW->SuppressChange = true;
    QorLabeledWLDW->setText(g->GetCell(QStringLiteral("CKMC"), ARow));
    QorLabeledWLDW->SuppressChange = false;
    QorLabeledWLDW->SetTag(g->GetCellInt(QStringLiteral("CKA"), ARow));
    QorLabeledYWY->SuppressChange = true;
    QorLabeledYWY->setText(g->GetCell(QStringLiteral("RYB"), ARow));
    QorLabeledYWY->SuppressChange = false;
    QorDatePickerNewPC->setDate(TDataForm::DateIntToDate(g->GetCellInt(QStringLiteral("RQA"), ARow)));
    SpeedButtonPOST->setText(QStringLiteral("保存"));
    bsSkinSpeedButtonCancel->setText(QStringLiteral("取消"));
    // Comes last because the switch loads the category tree; DocNo, ChosenGoods and the header
    // fields already describe the row by then.
    PageControl->setCurrentIndex(1);
}

void THPPCForm::PrintDocumentList(bool Preview)
{
    // Both buttons share this method, and Preview also picks the button the tip points at. The
    // right is asked before the row count, so a user without it gets the rights message even for
    // an empty list.
    QPushButton *b = Preview ? bsSkinSpeedButton9 : bsSkinSpeedButton2;
    if (!HasRight(this, QStringLiteral("打印")))
        return ShowControlTip(b, QStringLiteral("您未获得打印权限"), kPcMsg);
    if (QorExGrid1->LineCount < 1)
        return ShowControlTip(b, QStringLiteral("没有可打印的记录！"), kPcMsg);
    ListPrint::PrintGrid(QorExGrid1, kListTitle, ListPaper, kPaperKey,
                         DateText(QorDatePicker1->date()) + u'-' + DateText(QorDatePicker2->date()), kListSkip,
                         Preview);
}

void THPPCForm::ExportDocumentList()
{
    if (!HasRight(this, QStringLiteral("导出")))
        return ShowControlTip(bsSkinSpeedButton1, QStringLiteral("您未获得导出权限"), kPcMsg);
    const QString title =
        QStringLiteral("%1 - (%2)")
            .arg(kListTitle, DateText(QorDatePicker1->date()) + u'-' + DateText(QorDatePicker2->date()));
    ExportGridToExcel(kListTitle + QStringLiteral(".xls"), title, BuildExportColumnList(QorExGrid1, kListSkip, false),
                      QString(), 0, QorExGrid1, QString());
}

// ---- count page ----

void THPPCForm::OpenCounts(int Row)
{
    TQorExGrid *g = QorExGrid1;
    // Fills the count tab from the list row and then reads the lines by document number. The
    // header comes from the grid as last queried, not from a new query.
    PageControl->setCurrentIndex(2);
    QorLabeledWLDWF->setText(g->GetCell(QStringLiteral("CKMC"), Row));
    QorLabeledWLDWF->setProperty("Tag", g->GetCellInt(QStringLiteral("CKA"), Row));
    QorLabeledYWYF->setText(g->GetCell(QStringLiteral("RYB"), Row));
    QorLabeledDJRQF->setText(IntDateText(g->GetCellInt(QStringLiteral("RQA"), Row)));
    {
        const QSignalBlocker block(QorLabeledZYF);
        QorLabeledZYF->setText(g->GetCell(QStringLiteral("ZY"), Row));
    }
    SummaryChanged = false;
    // CountFinished is settled before the lines are loaded, because the edit handlers and the
    // locks further down depend on it.
    CountFinished = g->GetCell(QStringLiteral("IsOver"), Row) == QLatin1String("1");
    const bool reversed = g->GetCell(QStringLiteral("Enabled"), Row) == QLatin1String("0");
    const QString colour = reversed ? QStringLiteral("color:red") : QString();
    QorExGrid3->setStyleSheet(colour);
    QorLabeledZYF->setStyleSheet(colour);
    bsSkinSpeedButtonPrint->setEnabled(!reversed);
    bsSkinSpeedButtonView->setEnabled(!reversed);
    // A reversed document is handled like a finished one even if its IsOver is "0", so the same
    // checks lock its counts, its summary and the finish button.
    if (reversed)
        CountFinished = true;
    // FinishStockTake and ReturnFromCounts read this button's enabled state to learn whether edits
    // are unsaved, so a newly opened document must start with it off.
    bsSkinSpeedButtonPostF->setEnabled(false);
    OpenDocNo = g->GetCell(QStringLiteral("DJID"), Row);
    LabelDJID->setText(QStringLiteral("单据号:") + OpenDocNo);
    // The grid is unlocked for the fill and gets its final state afterwards from CountFinished.
    // The fill's callback works out CY line by line, so the difference comes from the two
    // quantities and not from the query.
    QorExGrid3->SetGridReadOnly(false);
    TradeSteps::FillList(QorExGrid3, HPPCSteps::LinesSql(OpenDocNo), QString(), [this](int r) { RecalcDifference(r); });
    QorExGrid3->SetGridReadOnly(CountFinished);
    QorLabeledZYF->setReadOnly(CountFinished);
    bsSkinSpeedButtonOver->setEnabled(!CountFinished);
    bsSkinSpeedButtonOver->setText(QStringLiteral("完成盘存"));
    // Kept at the end so that a freshly loaded document does not count as modified.
    SetModified(false);
}

// Raises the unsaved state for line and summary edits alike. It does nothing while another tab is
// showing or when the stock-take is finished, so text set at such times cannot enable saving.
void THPPCForm::setCountsDirty()
{
    if (CountFinished || PageControl->currentIndex() != 2)
        return;
    bsSkinSpeedButtonPostF->setEnabled(true);
    // The caption follows what the button will do: with the draft button enabled, FinishStockTake
    // saves the draft before it finishes.
    bsSkinSpeedButtonOver->setText(QStringLiteral("保存并完成盘存"));
    // the main window's close check sees pending counts
    SetModified(true);
}

void THPPCForm::CountCellChanged(int Row)
{
    // A row with neither a GG text nor an ID holds no goods; typing there marks nothing, so it
    // neither enters the draft nor enables saving.
    const bool holdsItem = !QorExGrid3->GetCell(QStringLiteral("GG"), Row).trimmed().isEmpty() ||
                           !QorExGrid3->GetCell(QStringLiteral("ID"), Row).isEmpty();
    if (CountFinished || !holdsItem)
        return;
    QorExGrid3->SetCell(QStringLiteral("IsChange"), Row, QStringLiteral("1"));
    setCountsDirty();
}

// Takes the booked quantity over as the counted one: with 24 booked, SJKC becomes 24 and CY
// becomes 0. A blank ZMKC leaves the count blank and so the difference too. The mark, the
// difference and the unsaved state are set here explicitly, so the result does not depend on the
// grid reporting a cell written by code.
void THPPCForm::CountDoubleClick(int Row)
{
    if (CountFinished || !QorExGrid3->IsDataLine(Row))
        return;
    QorExGrid3->SetCell(QStringLiteral("SJKC"), Row, QorExGrid3->GetCell(QStringLiteral("ZMKC"), Row));
    QorExGrid3->SetCell(QStringLiteral("IsChange"), Row, QStringLiteral("1"));
    RecalcDifference(Row);
    setCountsDirty();
}

void THPPCForm::RecalcDifference(int Row)
{
    // Text that is blank or no number counts as 0, so a line without a booked quantity shows its
    // whole count as the difference: 5 counted against a blank gives 5.
    auto num = [this, Row](const char *c) {
        bool ok = false;
        const double v = QorExGrid3->GetCell(QLatin1String(c), Row).trimmed().toDouble(&ok);
        return ok ? v : 0.0;
    };
    // a line not counted yet has no difference
    if (QorExGrid3->GetCell(QStringLiteral("SJKC"), Row).trimmed().isEmpty()) {
        QorExGrid3->SetCell(QStringLiteral("CY"), Row, QString());
        return;
    }
    // Fifteen significant digits hide the rounding noise of binary fractions: 0.3 - 0.1 shows as
    // 0.2 and not 0.19999999999999998.
    QorExGrid3->SetCell(QStringLiteral("CY"), Row, QString::number(num("SJKC") - num("ZMKC"), 'g', 15));
}

// Sends the marked lines, then stores the summary by a separate UPDATE if it was edited.
// FinishStockTake goes on only when this returns true.
bool THPPCForm::PostCountDraft()
{
    if (!HasRight(this, QStringLiteral("保存"))) {
        ShowControlTip(bsSkinSpeedButtonPostF, QStringLiteral("您未获得保存权限"), kPcMsg);
        return false;
    }
    QString reply, none;
    PostStockTakeDraft(0, HPPCSteps::DraftPacket(QorExGrid3), PGUID, reply);
    // On this reply the method leaves before any flag is touched: the lines keep IsChange "1" and
    // the button stays enabled, so the same draft can be sent again.
    if (DocPacket::CheckReply(reply, QString(), none) == DocPacket::Reply::BadSeal) {
        if (!LastRefusalTold())
            Dialogs::messageBox(SubmitErrorText(), kPcMsg, Dialogs::IconError, this);
        return false;
    }
    if (SummaryChanged) {
        QString summary = QorLabeledZYF->text();
        // An emptied summary is stored as a standard sentence built from the branch and date shown
        // above the grid; the edit itself stays empty.
        if (summary.isEmpty())
            summary =
                QStringLiteral("分店【%1】于【%2】进行盘存").arg(QorLabeledWLDWF->text(), QorLabeledDJRQF->text());
        summary.remove(u'\'');
        // Both values go in with one arg() call, which fills the places in a single pass: a
        // summary that itself contains "%2" is kept as typed and not replaced by the document
        // number.
        if (DataForm->ExecSql(
                QStringLiteral("UPDATE DANJU SET ZY='%1' WHERE DJID='%2'").arg(Sql::esc(summary), Sql::esc(OpenDocNo))))
            SummaryChanged = false;
    }
    bsSkinSpeedButtonPostF->setEnabled(false);
    bsSkinSpeedButtonOver->setText(QStringLiteral("完成盘存"));
    // Clearing the marks makes the next draft carry just the lines edited after this one.
    for (int r = 1; r <= QorExGrid3->LineCount; ++r)
        if (QorExGrid3->GetCell(QStringLiteral("IsChange"), r) == QLatin1String("1"))
            QorExGrid3->SetCell(QStringLiteral("IsChange"), r, QStringLiteral("0"));
    // If the UPDATE failed, SummaryChanged is still set and the form stays marked as modified
    // although the lines were sent.
    SetModified(SummaryChanged);
    return true;
}

void THPPCForm::FinishStockTake()
{
    if (!HasRight(this, QStringLiteral("保存")))
        return ShowControlTip(bsSkinSpeedButtonOver, QStringLiteral("您未获得保存权限"), kPcMsg);
    // a refused draft stops here: finishing would leave the counts unsaved
    if (bsSkinSpeedButtonPostF->isEnabled() && !PostCountDraft())
        return;
    // Asked after the draft has been saved, so Cancel leaves the counts stored and the stock-take
    // open for more input.
    if (Dialogs::messageBox(QStringLiteral("完成盘存后将不能修改其中的数据了,确定完成盘存吗?"), kPcMsg,
                            Dialogs::OkCancel | Dialogs::IconQuestion, this) != Dialogs::IdOk)
        return;
    if (!DataForm->ExecSql(QStringLiteral("UPDATE DANJU SET IsOver=1 WHERE DJID='%1'").arg(Sql::esc(OpenDocNo))))
        return;
    // The grid is locked only once the UPDATE has succeeded; after a failure the document stays
    // editable.
    QorExGrid3->SetGridReadOnly(true);
    CountFinished = true;
    // The list row is updated in place if it still shows this document. Its captions follow when
    // ReturnFromCounts switches to the list tab, which queries it again.
    const int row = QorExGrid1->Row();
    if (QorExGrid1->IsDataLine(row) && QorExGrid1->GetCell(QStringLiteral("DJID"), row) == OpenDocNo)
        QorExGrid1->SetCell(QStringLiteral("IsOver"), row, QStringLiteral("1"));
    bsSkinSpeedButtonOver->setEnabled(false);
    QorLabeledZYF->setReadOnly(true);
}

void THPPCForm::ReturnFromCounts()
{
    if (bsSkinSpeedButtonPostF->isEnabled() &&
        Dialogs::messageBox(QStringLiteral("数据修改后未保存,确定不保存数据吗?"), kPcMsg,
                            Dialogs::OkCancel | Dialogs::IconQuestion, this) != Dialogs::IdOk)
        return;
    // Declined edits are dropped by clearing the flags alone. The grid keeps its contents, as
    // OpenCounts refills it for the next document, and the switch to index 0 reloads the list.
    bsSkinSpeedButtonPostF->setEnabled(false);
    SetModified(false);
    PageControl->setCurrentIndex(0);
}

void THPPCForm::FindCountLine()
{
    const QString text = QorLabeledEdit1->text().trimmed();
    if (text.isEmpty())
        return ShowControlTip(QorLabeledEdit1, QStringLiteral("请输入货品关键字进行定位"), kPcMsg);
    int start = 1;
    if (text != LastFindText)
        LastFindText = text;
    else
        start = QorExGrid3->Row() + 1;
    const int found = HPPCSteps::FindLine(QorExGrid3, text, start);
    if (found == 0) {
        ShowControlTip(QorLabeledEdit1, QStringLiteral("已到最后,未找到匹配的行"), kPcMsg);
        LastFindText.clear();
        return;
    }
    QorExGrid3->SetRow(found);
}

void THPPCForm::ExportCounts(bool Blank)
{
    QPushButton *b = Blank ? bsSkinSpeedButton3 : bsSkinSpeedButton16;
    if (!HasRight(this, QStringLiteral("导出")))
        return ShowControlTip(b, QStringLiteral("您未获得导出权限"), kPcMsg);
    const QString title = Blank ? QStringLiteral("盘存单空表") : QStringLiteral("盘存单明细");
    const QString sheet = QStringLiteral("%1 - (%2)")
                              .arg(title, QStringLiteral("分店:") + QorLabeledWLDWF->text() +
                                              QStringLiteral("  时间:") + QorLabeledDJRQF->text());
    // The blank sheet omits ZMKC and CY, so whoever counts with it sees neither the booked
    // quantity nor a difference. SJKC stays in the column list and is named in the last argument
    // for the blank sheet alone.
    const QString skip = Blank ? QStringLiteral("ID,IsChange,ZMKC,CY") : QStringLiteral("ID,IsChange");
    ExportGridToExcel(title + QStringLiteral(".xls"), sheet, BuildExportColumnList(QorExGrid3, skip, false),
                      QStringLiteral("TM,SMEMO"), QorExGrid3, 0, Blank ? QStringLiteral("SJKC") : QString());
}

void THPPCForm::PrintCountSheet(bool Preview)
{
    QPushButton *b = Preview ? bsSkinSpeedButtonView : bsSkinSpeedButtonPrint;
    // An empty grid is reported before the right is asked, the reverse of the order in
    // PrintDocumentList. For a reversed document OpenCounts has already disabled both buttons.
    if (QorExGrid3->LineCount < 1)
        return ShowControlTip(b, QStringLiteral("没有可打印的记录！"), kPcMsg);
    if (!HasRight(this, QStringLiteral("打印")))
        return ShowControlTip(b, QStringLiteral("您未获得打印权限"), kPcMsg);
    ListPrint::PrintGrid(QorExGrid3, QStringLiteral("盘存单明细"), ListPaper, kPaperKey, QString(),
                         QStringLiteral("ID,IsChange"), Preview, QString(),
                         QStringLiteral("盘存分店：") + QorLabeledWLDWF->text() + QStringLiteral("  盘存时间：") +
                             QorLabeledDJRQF->text());
}
