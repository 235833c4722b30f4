/*
 * Builds the common window of a report form and carries the chosen period from the pickers to the
 * grid, the printout and the export. The pickers are only a proposal: PeriodInOrder checks them,
 * FillReportGrid runs the query, and TakePeriod, called after a good fill, copies them into the
 * fields that printing and export read. A click in a link column passes one shared busy flag
 * before its action runs. ShowDocument remembers the page it leaves so that ReturnFromDocument can
 * go back to it.
 */
#include "reportframe.h"

#include "alphapanel.h"
#include "dialogs.h"
#include "docframe.h"
#include "docviewframe.h"
#include "excomctrls.h"
#include "httpcomm.h"
#include "jhexcelunit.h"
#include "listprint.h"
#include "msgeditunit.h"
#include "pubfunbase.h"
#include "pubfunutil.h"
#include "qorctrls.h"
#include "qorexgrid.h"
#include "qrdjcxb.h"
#include "reportfit.h"
#include "rights.h"
#include "textfmt.h"
#include "tradeedits.h"
#include "tradegrid.h"

#include "clock.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QPushButton>
#include <QScopeGuard>
#include <QTabWidget>
#include <QTimer>
#include <QVBoxLayout>

// FirstPage has to be the first page added: the Return buttons of the detail bars go to index 0.
// The criteria bar, the tile bar and RzPageControl2 are stacked in that order, and only the last
// one takes the spare height.
ReportFormBase::ReportFormBase(QWidget *Owner) : TQORJCForm(Owner)
{
    SetModified(false);
    auto *outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    RzPageControl1 = new QTabWidget(this);
    RzPageControl1->setObjectName(QStringLiteral("RzPageControl1"));
    RzPageControl1->tabBar()->hide();
    outer->addWidget(RzPageControl1);

    FirstPage = AddPage(QStringLiteral("首页_0"));
    FirstLayout = static_cast<QVBoxLayout *>(FirstPage->layout());
    CriteriaBar = new QHBoxLayout;
    TitleLabel = new QLabel(FirstPage);
    CriteriaBar->addWidget(TitleLabel);
    CriteriaBar->addWidget(new QLabel(QStringLiteral("日期"), FirstPage));
    QorDatePicker1 = new TQorDatePicker(FirstPage);
    QorDatePicker1->setObjectName(QStringLiteral("QorDatePicker1"));
    QorDatePicker1->setDisplayFormat(QStringLiteral("yyyy年MM月dd日"));
    CriteriaBar->addWidget(QorDatePicker1);
    CriteriaBar->addWidget(new QLabel(QStringLiteral("至"), FirstPage));
    QorDatePicker2 = new TQorDatePicker(FirstPage);
    QorDatePicker2->setObjectName(QStringLiteral("QorDatePicker2"));
    QorDatePicker2->setDisplayFormat(QStringLiteral("yyyy年MM月dd日"));
    CriteriaBar->addWidget(QorDatePicker2);
    MsgComboBox1 = TradeEdits::NewPeriodCombo(FirstPage);
    MsgComboBox1->setObjectName(QStringLiteral("MsgComboBox1"));
    CriteriaBar->addWidget(MsgComboBox1);
    FirstLayout->addLayout(CriteriaBar);
    TileBar = new QHBoxLayout;
    FirstLayout->addLayout(TileBar);
    RzPageControl2 = new QTabWidget(FirstPage);
    RzPageControl2->setObjectName(QStringLiteral("RzPageControl2"));
    RzPageControl2->tabBar()->hide();
    FirstLayout->addWidget(RzPageControl2, 1);
    RzPageControl2->hide(); // shown once a grid is added
}

ReportFormBase::~ReportFormBase() = default;

// The layout must stay a QVBoxLayout, because the constructor and AddDetailBar cast it without a
// check. Pages get their index in the order of the calls.
QWidget *ReportFormBase::AddPage(const QString &Name)
{
    auto *page = new QWidget(RzPageControl1);
    page->setObjectName(Name);
    auto *v = new QVBoxLayout(page);
    v->setContentsMargins(2, 2, 2, 2);
    RzPageControl1->addTab(page, Name);
    return page;
}

// The grid comes back without any columns set up here, unlike one from NewReportGrid; that is left
// to the caller.
TQorExGrid *ReportFormBase::AddInnerGrid(const QString &Name, const QString &GridName)
{
    auto *page = new QWidget(RzPageControl2);
    page->setObjectName(Name);
    auto *v = new QVBoxLayout(page);
    v->setContentsMargins(0, 0, 0, 0);
    auto *g = new TQorExGrid(page);
    g->setObjectName(GridName);
    v->addWidget(g);
    RzPageControl2->addTab(page, Name);
    RzPageControl2->show();
    return g;
}

TQorExGrid *ReportFormBase::NewReportGrid(QWidget *Parent, const QString &Name, const QStringList &Columns,
                                          const QStringList &Captions, const std::vector<int> &Widths,
                                          const QStringList &Hidden, const QString &Money, const QString &Prices)
{
    auto *g = new TQorExGrid(Parent);
    g->setObjectName(Name);
    g->SetupColumns(Columns, Captions, Widths, std::vector<int>(size_t(Columns.size()), 1), {});
    // Names that are not among the columns are skipped. Prices are set after money, so a column
    // named in both lists ends up as a price.
    for (const QString &n : Money.split(QLatin1Char(','), Qt::SkipEmptyParts))
        if (TGridCol *c = g->ColByName(n))
            c->SetDataTypePro(dpCurrency);
    for (const QString &n : Prices.split(QLatin1Char(','), Qt::SkipEmptyParts))
        if (TGridCol *c = g->ColByName(n))
            c->SetDataTypePro(dpPrice);
    TradeGrid::ShowMoneyFixed(*g);
    for (const QString &n : Hidden) {
        // Key columns go behind the designed ones, which therefore keep their indexes. They are
        // real columns, only hidden, so a fill by column name can reach them and a row hook or
        // link can read a row's key from them.
        g->EnsureColumn(n, g->ColCount());
        g->HideColumnByName(n);
    }
    // The ratios are saved once all columns exist and before the resize filter is installed, so
    // that the first fitting already has the designed widths to go by.
    g->SaveColumnRatios();
    // the columns share the page's width in their designed proportions, whatever its size
    ReportFit::FitOnResize(g);
    g->SetDrawFooter(true);
    g->SetRowCount(35);
    g->SetGridReadOnly(true);
    if (Parent && Parent->layout())
        Parent->layout()->addWidget(g);
    return g;
}

// The tile is numbered before it joins Tiles, so the first one is AlphaPanel1. The test for the
// pressed tile must also come before the append, or no tile would start pressed. Tag is kept as a
// dynamic property, to be read back with property("Tag").
TAlphaPanel *ReportFormBase::AddTile(const QString &Caption, int Tag)
{
    auto *t = new TAlphaPanel(FirstPage);
    t->setObjectName(QStringLiteral("AlphaPanel%1").arg(Tiles.size() + 1));
    t->SetCaption(Caption);
    t->GroupIndex = 1;
    t->setProperty("Tag", Tag);
    t->setMinimumSize(90, 26);
    if (Tiles.isEmpty())
        t->SetIsDown(true);
    Tiles << t;
    TileBar->addWidget(t);
    return t;
}

QPushButton *ReportFormBase::AddButton(const QString &Caption, QHBoxLayout *Bar)
{
    QHBoxLayout *bar = Bar ? Bar : CriteriaBar;
    // A layout not yet placed in a widget has no parentWidget, so the button then starts out as a
    // child of FirstPage.
    auto *b = new QPushButton(Caption, bar->parentWidget() ? bar->parentWidget() : FirstPage);
    // In a dialog an auto-default button would be pressed by Enter, the key that runs the query in
    // the keyword edit.
    b->setAutoDefault(false);
    bar->addWidget(b);
    return b;
}

// Page must come from AddPage or have a QVBoxLayout of its own. The bar is inserted at position 0,
// so it stands on top even when the page already holds its grid. Only Return is connected here;
// the caller connects Print, Preview and Export.
ReportFormBase::DetailBar ReportFormBase::AddDetailBar(QWidget *Page)
{
    DetailBar d;
    auto *bar = new QHBoxLayout;
    d.Title = new QLabel(Page);
    d.Period = new QLabel(Page);
    // the chosen goods or period can be long: a second line rather than a window wider than its page
    d.Period->setWordWrap(true);
    bar->addWidget(d.Title);
    bar->addWidget(d.Period, 1);
    auto button = [&](const QString &c) {
        auto *b = new QPushButton(c, Page);
        b->setAutoDefault(false);
        bar->addWidget(b);
        return b;
    };
    d.Return = button(QStringLiteral("返回(&C)"));
    d.Print = button(QStringLiteral("打印(&P)"));
    d.Preview = button(QStringLiteral("预览(&V)"));
    d.Export = button(QStringLiteral("导出(&S)"));
    static_cast<QVBoxLayout *>(Page->layout())->insertLayout(0, bar);
    connect(d.Return, &QPushButton::clicked, this, [this] { RzPageControl1->setCurrentIndex(0); });
    return d;
}

// The caller has to stop its opening on false, as the form still exists at that point. The close
// is queued with this as its context, so it is dropped if the form is destroyed first.
bool ReportFormBase::CheckViewRight()
{
    if (HasRight(this, QStringLiteral("查看")))
        return true;
    Dialogs::messageBox(QStringLiteral("您未获得查看权限!"), QStringLiteral("系统错误"), Dialogs::IconError, this);
    // the page closes once the opening has returned
    QTimer::singleShot(0, this, [this] { close(); });
    return false;
}

bool ReportFormBase::PeriodChanged()
{
    return TradeEdits::ApplyPeriod(MsgComboBox1->currentIndex(), QorDatePicker1, QorDatePicker2);
}

void ReportFormBase::ResetPeriod()
{
    // With the combo's signals blocked, setting the item starts no query, but nothing sets the
    // pickers either; hence the direct call of ApplyPeriod.
    const QSignalBlocker block(MsgComboBox1);
    MsgComboBox1->setCurrentIndex(1);
    TradeEdits::ApplyPeriod(1, QorDatePicker1, QorDatePicker2);
}

int ReportFormBase::PickedFrom() const
{
    return TextFmt::dateToInt(QorDatePicker1->date());
}

int ReportFormBase::PickedTo() const
{
    return TextFmt::dateToInt(QorDatePicker2->date());
}

// Equal dates pass, as a period of one day.
bool ReportFormBase::PeriodInOrder()
{
    if (QorDatePicker2->date() >= QorDatePicker1->date())
        return true;
    ShowControlTip(QorDatePicker2, QStringLiteral("结束日期不能在开始日期之前!"), QStringLiteral("消息"));
    return false;
}

// For March 2024 the fields become 20240301 and 20240331. Calling this before the query has
// succeeded would put a new period over the old rows.
void ReportFormBase::TakePeriod()
{
    PeriodFrom = PickedFrom();
    PeriodTo = PickedTo();
    PeriodCaption = QStringLiteral("查询期间 %1 至 %2").arg(PeriodFrom).arg(PeriodTo);
}

bool ReportFormBase::FillReportGrid(const QString &Sql, TQorExGrid *Grid, const RowHook &Hook, const QString &LinkCol,
                                    const QString &LinkText)
{
    TMyXML doc;
    // AskFor gives false for a failed query and for an overtaken one alike. Returning before
    // FillRows is what keeps the old rows; QueryFailedTip later tells the two cases apart.
    if (!AskFor(Grid, [&] { return QueryToDocument(doc, 1, Sql, false); }))
        return false;
    TradeGrid::FillRows(*Grid, doc);
    const int link = LinkCol.isEmpty() ? -1 : Grid->IndexOfColName(LinkCol);
    // Data rows run from 1 to LineCount. The hook comes first, so the link text replaces whatever
    // the hook wrote into the link cell.
    for (int r = 1; r <= Grid->LineCount; ++r) {
        if (Hook)
            Hook(Grid, r);
        if (link >= 0)
            Grid->SetCells(link, r, LinkText);
    }
    Grid->SetGridReadOnly(true);
    Grid->SetRow(1);
    return true;
}

void ReportFormBase::QueryFailedTip(QWidget *At)
{
    // a reply dropped for a newer one failed nothing: the newer run shows its answer
    if (Overtaken())
        return;
    QueryFailedTipAt(At ? At : static_cast<QWidget *>(this));
}

// The flag is shared by all callers, so a second click that arrives while Link is still running,
// for instance from a nested event loop, is dropped and gives false. The scope guard resets the
// flag even if Link throws; otherwise no link would work again.
bool ReportFormBase::RunLink(const std::function<void()> &Link)
{
    if (ListViewBusy)
        return false;
    ListViewBusy = true;
    auto clear = qScopeGuard([] { ListViewBusy = false; });
    Link();
    return true;
}

void ReportFormBase::WireLinkColumn(TQorExGrid *Grid, const QString &LinkCol, std::function<void(int Row)> Link)
{
    // Lines without data can't be selected at all. In the link column the selection is refused
    // too, so the row has to be set by hand before Link runs with it.
    Grid->OnSelectCell = [Grid, LinkCol, Link](TCustomExGrid *, int ACol, int ARow, bool &Can) {
        if (!Grid->IsDataLine(ARow)) {
            Can = false;
            return;
        }
        const TGridCol *c = Grid->Column(ACol);
        if (!c || c->ColName != LinkCol)
            return;
        Can = false;
        Grid->SetRow(ARow);
        RunLink([&] { Link(ARow); });
    };
}

bool ReportFormBase::ShowDocument(const QString &Number, const QString &Prefixes)
{
    // "xs0012" gives "XS", which is found in "XS,JH,TH". The length test also stops an empty
    // number, which would match an empty Prefixes, since splitting that yields one empty entry.
    const QString prefix = Number.left(2).toUpper();
    if (prefix.size() < 2 || !Prefixes.split(QLatin1Char(',')).contains(prefix))
        return false;
    if (!DocPage)
        return false;
    // The new frame is made before the old one is deleted, so a number without a view frame leaves
    // the document shown so far untouched.
    TDocViewFrame *f = NewViewFrame(Number, this);
    if (!f)
        return false;
    delete DocFrame;
    DocFrame = f;
    DocPage->layout()->addWidget(f);
    connect(f->ButtonReturn, &QPushButton::clicked, this, &ReportFormBase::ReturnFromDocument);
    // Has to be read before the switch to DocPage, or the way back would lead to the document
    // itself.
    ReturnPage = RzPageControl1->currentIndex();
    f->LoadDocument(Number);
    RzPageControl1->setCurrentWidget(DocPage);
    return true;
}

void ReportFormBase::ReturnFromDocument()
{
    RzPageControl1->setCurrentIndex(ReturnPage);
}

// Uses the taken period, not the pickers: dates changed since the last run don't appear over rows
// they were not used for.
QString ReportFormBase::PrintPeriod() const
{
    return IntDateText(PeriodFrom) + QLatin1Char('-') + IntDateText(PeriodTo);
}

// The right is checked before the rows, so a user without it gets that tip even on an empty grid.
// Both tips end the call before anything is printed.
void ReportFormBase::PrintReportGrid(QWidget *Sender, TQorExGrid *Grid, const QString &Title, const QString &PaperKey,
                                     const QString &Skip, bool Preview, bool CheckRight)
{
    if (CheckRight && !HasRight(this, QStringLiteral("打印"))) {
        ShowControlTip(Sender, QStringLiteral("您未获得打印权限"), QStringLiteral("消息"));
        return;
    }
    if (Grid->CountFilledRows() == 0) {
        ShowControlTip(Sender, QStringLiteral("没有可打印的记录！"), QStringLiteral("消息"));
        return;
    }
    ListPrint::PrintGrid(Grid, Title, PaperSetting, PaperKey, PrintPeriod(), Skip, Preview);
}

void ReportFormBase::ExportReportGrid(QWidget *Sender, TQorExGrid *Grid, const QString &Title, const QString &Skip,
                                      const QString &TextField, bool CheckRight)
{
    if (CheckRight && !HasRight(this, QStringLiteral("导出"))) {
        ShowControlTip(Sender, QStringLiteral("您未获得导出权限"), QStringLiteral("消息"));
        return;
    }
    // Title names the file alone, while the heading inside also carries the period.
    const QString title = QStringLiteral("%1 - (%2)").arg(Title, PrintPeriod());
    ExportGridToExcel(Title + QStringLiteral(".xls"), title, BuildExportColumnList(Grid, Skip, false), QString(), 0,
                      Grid, TextField);
}

void ReportFormBase::LoadPaper(const QString &Key)
{
    PaperSetting = ListPaperSetting(Key);
}

void ReportFormBase::showEvent(QShowEvent *Event)
{
    TQORJCForm::showEvent(Event);
}

// On the document page a double click acts like the Return button; elsewhere it calls Refresh,
// which does nothing unless the report overrides it.
void ReportFormBase::mouseDoubleClickEvent(QMouseEvent *Event)
{
    if (DocPage && RzPageControl1->currentWidget() == DocPage)
        ReturnFromDocument();
    else
        Refresh();
    TQORJCForm::mouseDoubleClickEvent(Event);
}
