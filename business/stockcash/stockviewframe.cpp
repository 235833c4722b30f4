/*
 * Shows saved transfer, loss, overflow and assembly documents read-only and fills the printer from
 * what is shown. The constructors fit the common view to the kind: they hide its money edits and
 * set up the line grids, and some add warehouse edits. LoadLines then puts the header's values
 * into the edits and the lines into the grids, and PreparePrint reads those same edits and grids,
 * so the lines must be loaded before printing. RegisterStockViewFrames ties each prefix to the
 * class that is created for it.
 */
#include "stockviewframe.h"

#include "companyinfo.h"
#include "dataunit.h"
#include "httpcomm.h"
#include "lineattrs.h"
#include "myxml.h"
#include "pubvarunit.h"
#include "qorctrls.h"
#include "qorexgrid.h"
#include "stockdocform.h"
#include "stockdocsql.h"
#include "stockdocsteps.h"
#include "textfmt.h"
#include "tradegrid.h"
#include "tradeprint.h"
#include "xpdypub.h"

#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

using namespace PubVar;

namespace {
ViewFrameKind viewKind(const char *Prefix, const char *Object, const QString &Name, const char *Partner, bool Delivery,
                       int PrintKind, const QString &Title)
{
    ViewFrameKind k;
    k.Prefix = QString::fromLatin1(Prefix);
    k.ObjectName = QString::fromLatin1(Object);
    k.Name = Name;
    k.PartnerCaption = QString::fromUtf8(Partner);
    k.Delivery = Delivery;
    k.SalesDiscount = false;
    k.PrintKind = PrintKind;
    k.PrintTitle = Title;
    k.SignLabel = QStringLiteral("签名:");
    return k;
}

// The view has its summary and buttons only; the money edits of the bills' view go.
void keepSummaryOnly(TDocViewFrame *F)
{
    // Each label is a widget of its own and must be hidden along with its edit.
    for (TQorLabeledEdit *e :
         {F->QorLabeledSSJEF, F->QorLabeledYSYFF, F->QorLabeledZDZKF, F->QorLabeledJSZHF, F->QorLabeledYHLTF})
        e->EditLabel()->hide(), e->hide();
    for (QLabel *l : F->findChildren<QLabel *>())
        if (l->text() == QLatin1String("%"))
            l->hide();
}

// Columns of a view grid: the kind's set with QT by the shop's setting, PID hidden.
void setupViewGrid(TQorExGrid *G, const QStringList &Names, const QStringList &Captions, const std::vector<int> &Widths)
{
    // One flag per column, in the order of Names: all start shown and read-only, and QT is
    // switched off below when LineAttrColumn is 0. The column stays in the grid in that case, so
    // the positions of those after it do not shift.
    std::vector<int> shown(size_t(Names.size()), 1), readOnly(size_t(Names.size()), 1);
    const int qt = int(Names.indexOf(QStringLiteral("QT")));
    if (qt >= 0 && Flags().LineAttrColumn == 0)
        shown[size_t(qt)] = 0;
    G->SetupColumns(Names, Captions, Widths, shown, readOnly);
    // PID goes in behind the other columns and is hidden at once; wireAttrCell reads it by name to
    // know whose attributes to show.
    G->EnsureColumn(QStringLiteral("PID"), G->ColCount());
    G->HideColumnByName(QStringLiteral("PID"));
    SetQuantityOnly(*G);
    G->ColByName(QStringLiteral("SL"))->SetDataTypePro(dpCurrency);
    G->ColByName(QStringLiteral("SL"))->ColSumFooter = true;
    G->InitOptions(false);
    if (G->RowCount() < 50)
        G->SetRowCount(50);
}

// The shown red or black of a reversed or standing document, then read-only.
void loadViewLines(TQorExGrid *G, const QString &SQL, bool Reversed)
{
    G->SetGridReadOnly(false);
    TradeGrid::LoadRows(*G, SQL);
    // Row 0 holds the captions. Black is set outright for a standing document, so red left from a
    // reversed one shown earlier in the same grid is overwritten.
    for (int r = 1; r < G->RowCount(); ++r)
        G->SetRowColor(r, Reversed ? QColor(Qt::red) : QColor(Qt::black));
    G->SetGridReadOnly(true);
}

void wireAttrCell(TQorExGrid *G)
{
    // Shows the attributes only for a line that has both a specification and an attribute text,
    // which keeps the empty rows quiet. The handler is stored in the grid it captures, so G is
    // there whenever it runs.
    G->OnSelectCell = [G](TCustomExGrid *, int c, int r, bool &) {
        if (G->ColIndexAt(c) != TradeGrid::cQT || G->GetCell(QStringLiteral("GG"), r).trimmed().isEmpty() ||
            G->GetCell(QStringLiteral("QT"), r).trimmed().isEmpty())
            return;
        ShowLineAttrs(G->GetCellInt(QStringLiteral("PID"), r));
    };
}

TQorLabeledEdit *viewEdit(QWidget *Owner, const QString &Caption, const char *Name)
{
    auto *e = new TQorLabeledEdit(Owner);
    e->setObjectName(QString::fromLatin1(Name));
    e->EditLabel()->setText(Caption);
    e->setReadOnly(true);
    return e;
}

// Null stands for a failed query as well as for a document without a header row. LoadLines then
// leaves the header edits as they are and goes on to the lines.
std::unique_ptr<TMyXML> header(const QString &SQL)
{
    auto doc = QueryToXml(SQL);
    if (!doc || doc->Error || doc->RecordCount() == 0)
        return nullptr;
    return doc;
}

// Relies on the head grid being the first item of the frame's layout; the cast gives null if that
// item is no grid layout.
QGridLayout *headLayout(TDocViewFrame *F)
{
    return qobject_cast<QGridLayout *>(F->layout()->itemAt(0)->layout());
}
} // namespace

// ---- transfer ----

TDBDKJFrame::TDBDKJFrame(QWidget *Owner)
    : TDocViewFrame(
          viewKind("DB", "DBDKJFrame", QStringLiteral("调拨单"), "调入", true, 8, QStringLiteral("商 品 调 拨 单")),
          Owner)
{
    keepSummaryOnly(this);
    QorDCCKF = viewEdit(this, QStringLiteral("调出"), "QorDCCKF");
    if (QGridLayout *head = headLayout(this)) {
        head->addWidget(QorDCCKF->EditLabel(), 1, 4);
        head->addWidget(QorDCCKF, 2, 4);
    }
    setupViewGrid(QorExGrid1, {"HH", "ZC_ID", "ZC_MC", "GG", "QT", "DW", "SL", "SMEMO"},
                  {QStringLiteral("行号"), QStringLiteral("代码"), QStringLiteral("品名"), QStringLiteral("规格型号"),
                   Flags().LineAttrCaption, QStringLiteral("单位"), QStringLiteral("数量"), QStringLiteral("备注")},
                  {48, 111, 140, 208, 58, 46, 77, 162});
    wireAttrCell(QorExGrid1);
}

void TDBDKJFrame::LoadLines(const QString &Number)
{
    if (auto doc = header(StockDocSql::BranchViewHeader(Number))) {
        // The partner edit is the receiving warehouse here, CKB, and the added edit the sending
        // one, CKA. The header holds their numbers, so both are turned into names.
        QorLabeledWLDWF->setText(WarehouseName(doc->GetInt(0, QStringLiteral("CKB"), 0)));
        QorDCCKF->setText(WarehouseName(doc->GetInt(0, QStringLiteral("CKA"), 0)));
        QorLabeledYWYF->setText(doc->GetStr(0, QStringLiteral("RYB"), QString()));
        QorLabeledSHR->setText(doc->GetStr(0, QStringLiteral("RYC"), QString()));
    }
    loadViewLines(QorExGrid1, StockDocSql::TransferViewLines(Number), Reversed);
}

void TDBDKJFrame::PreparePrint()
{
    DocSetTitle(Printer, K.PrintTitle);
    DocSetNumber(Printer, LabelDJID->text());
    DocSetDate(Printer, TradePrint::PrintDate(TradePrint::ShownDate(QorLabeledDJRQF->text())));
    DocSetCopiesNote(Printer, ReceiptCopiesText);
    // Without a DataForm the print time stays empty; the user's name below is handled the same
    // way.
    DocSetPrintTime(Printer, DataForm ? DataForm->ServerNow() : QString());
    DocSetPartner(Printer, QStringLiteral("单位部门:%1").arg(CompanyFullName));
    // Both texts go into one arg call, which replaces the places in a single pass, so a percent
    // sign in a warehouse name is not taken for a place.
    DocSetSummary(Printer, QStringLiteral("调出:%1 调入:%2").arg(QorDCCKF->text(), QorLabeledWLDWF->text()));
    DocLoadGrid(Printer, QorExGrid1);
    // The printout carries no money, so both amounts are passed as 0.
    DocSetAmountInWords(Printer, 0);
    DocSetAmountFigures(Printer, 0);
    DocSetCompany(Printer, CompanyShortName);
    DocSetHotline(Printer, QStringLiteral("电话:") + CompanyPhone);
    DocSetSalesman(Printer,
                   QStringLiteral("业务:%1 制单:%2 配送:%3")
                       .arg(QorLabeledYWYF->text(), DataForm ? DataForm->UserName : QString(), QorLabeledSHR->text()));
    DocSetSignature(Printer, QStringLiteral("签名:"));
}

// ---- loss and overflow ----

TLossOverflowKJFrame::TLossOverflowKJFrame(const QString &Prefix, QWidget *Owner)
    : TDocViewFrame(viewKind(Prefix == QLatin1String("BY") ? "BY" : "BS",
                             Prefix == QLatin1String("BY") ? "BYDKJFrame" : "BSDKJFrame",
                             LossOverflowKind(Prefix).Caption, "单位部门", false, LossOverflowKind(Prefix).PrintKind,
                             LossOverflowKind(Prefix).PrintTitle),
                    Owner),
      S(LossOverflowKind(Prefix))
{
    // The base class is constructed before S is bound, so its arguments look the kind up by prefix
    // instead of using S. For the prefix and object name, anything but BY counts as BS.
    keepSummaryOnly(this);
    QorLabeledYWYF->EditLabel()->setText(QStringLiteral("经管人"));
    setupViewGrid(QorExGrid1, {"HH", "ZC_ID", "ZC_MC", "GG", "QT", "DW", "SL", "ZRR", "SMEMO"},
                  {QStringLiteral("行号"), QStringLiteral("代码"), QStringLiteral("品名"), QStringLiteral("规格型号"),
                   Flags().LineAttrCaption, QStringLiteral("单位"), QStringLiteral("数量"), QStringLiteral("责任人"),
                   QStringLiteral("备注")},
                  {48, 101, 128, 183, 63, 48, 70, 80, 160}); // the note ends within the view
    wireAttrCell(QorExGrid1);
}

void TLossOverflowKJFrame::LoadLines(const QString &Number)
{
    if (auto doc = header(StockDocSql::LossOverflowViewHeader(Number))) {
        QorLabeledWLDWF->setText(doc->GetStr(0, QStringLiteral("RYD"), QString()));
        PartnerId = doc->GetInt(0, QStringLiteral("RYDID"), 0);
        QorLabeledYWYF->setText(doc->GetStr(0, QStringLiteral("RYB"), QString()));
    }
    loadViewLines(QorExGrid1, StockDocSql::LossOverflowViewLines(Number), Reversed);
}

void TLossOverflowKJFrame::PreparePrint()
{
    DocSetTitle(Printer, S.PrintTitle);
    DocSetNumber(Printer, LabelDJID->text());
    DocSetDate(Printer, TradePrint::PrintDate(TradePrint::ShownDate(QorLabeledDJRQF->text())));
    DocSetCopiesNote(Printer, ReceiptCopiesText);
    DocSetPrintTime(Printer, DataForm ? DataForm->ServerNow() : QString());
    DocSetPartner(Printer, QStringLiteral("单位部门:%1").arg(QorLabeledWLDWF->text()));
    // The branch is already printed as the partner, so the summary line is left empty.
    DocSetSummary(Printer, QString());
    DocLoadGrid(Printer, QorExGrid1);
    DocSetAmountInWords(Printer, 0);
    DocSetAmountFigures(Printer, 0);
    DocSetCompany(Printer, CompanyShortName);
    DocSetHotline(Printer, QStringLiteral("电话:") + CompanyPhone);
    DocSetSalesman(
        Printer,
        QStringLiteral("经管人:%1  制单:%2").arg(QorLabeledYWYF->text(), DataForm ? DataForm->UserName : QString()));
    DocSetSignature(Printer, QStringLiteral("签名:"));
}

// ---- assembly ----

TCZDKJFrame::TCZDKJFrame(QWidget *Owner)
    : TDocViewFrame(viewKind("ZC", "CZDKJFrame", QStringLiteral("拆装单"), "货品入库", false, 15,
                             QStringLiteral("货 品 拆 装 单")),
                    Owner)
{
    keepSummaryOnly(this);
    QorLabeledYWYF->EditLabel()->setText(QStringLiteral("经管人"));
    auto *v = qobject_cast<QVBoxLayout *>(layout());
    QGridLayout *head = headLayout(this);
    // The partner edit leaves the head for the panel above the second grid, as it names the
    // warehouse the goods go into; the outgoing warehouse takes over its cells. removeWidget only
    // ends the layout's hold on a widget and deletes nothing.
    head->removeWidget(QorLabeledWLDWF->EditLabel());
    head->removeWidget(QorLabeledWLDWF);
    QorDCCKF = viewEdit(this, QStringLiteral("货品出库"), "QorDCCKF");
    head->addWidget(QorDCCKF->EditLabel(), 1, 0);
    head->addWidget(QorDCCKF, 2, 0);
    auto *panel1 = new QWidget(this);
    panel1->setObjectName(QStringLiteral("Panel1"));
    auto *mid = new QHBoxLayout(panel1);
    mid->setContentsMargins(0, 0, 0, 0);
    mid->addWidget(QorLabeledWLDWF->EditLabel());
    mid->addWidget(QorLabeledWLDWF);
    mid->addStretch();
    // beside its edit: a label kept above it would sit outside the one-line panel
    QorLabeledWLDWF->SetLabelPosition(lpLeft);
    // Positions matter: the panel goes in at 2 and the second grid at 3, which moves the footer
    // from 2 to 4, where itemAt looks for it. Anything inserted earlier in this layout changes
    // that index too.
    v->insertWidget(2, panel1);
    QorExGrid2 = new TQorExGrid(this);
    QorExGrid2->setObjectName(QStringLiteral("QorExGrid2"));
    v->insertWidget(3, QorExGrid2, 1);
    auto *foot = qobject_cast<QGridLayout *>(v->itemAt(4)->layout());
    QorLabeledCE = viewEdit(this, QStringLiteral("差额"), "QorLabeledCE");
    // Read before anything is added, so the note lands in the first free column c, over two rows,
    // and the difference beside it in c + 1.
    const int c = foot->columnCount();
    // on two lines, so the summary beside it keeps room to be read
    auto *note = new QLabel(QStringLiteral("(说明:拆装前后差额值尽量为零,允许有少量差异)"), this);
    note->setWordWrap(true);
    foot->addWidget(note, 0, c, 2, 1);
    foot->addWidget(QorLabeledCE->EditLabel(), 0, c + 1);
    foot->addWidget(QorLabeledCE, 1, c + 1);
    for (TQorExGrid *g : {QorExGrid1, QorExGrid2}) {
        TradeGrid::SetupDocLines(*g, false, false, {QStringLiteral("PID")});
        g->InitOptions(false);
        wireAttrCell(g);
    }
}

void TCZDKJFrame::LoadLines(const QString &Number)
{
    if (auto doc = header(StockDocSql::BranchViewHeader(Number))) {
        QorDCCKF->setText(WarehouseName(doc->GetInt(0, QStringLiteral("CKA"), 0)));
        QorLabeledWLDWF->setText(WarehouseName(doc->GetInt(0, QStringLiteral("CKB"), 0)));
        QorLabeledYWYF->setText(doc->GetStr(0, QStringLiteral("RYB"), QString()));
    }
    // Direction -1 fetches the goods taken out, for the first grid, and 1 the goods put in, for
    // the second.
    loadViewLines(QorExGrid1, StockDocSql::AssemblyLines(-1, Number), Reversed);
    loadViewLines(QorExGrid2, StockDocSql::AssemblyLines(1, Number), Reversed);
    // Needs both grids loaded, as it reads their JE sums; the outgoing sum goes first.
    QorLabeledCE->setText(
        StockDocSteps::CostDifferenceText(TradeGrid::Num(QorExGrid1->GetSumText(QStringLiteral("JE"))),
                                          TradeGrid::Num(QorExGrid2->GetSumText(QStringLiteral("JE")))));
}

void TCZDKJFrame::PreparePrint()
{
    DocSetTitle(Printer, K.PrintTitle);
    DocSetNumber(Printer, LabelDJID->text());
    DocSetDate(Printer, TradePrint::PrintDate(TradePrint::ShownDate(QorLabeledDJRQF->text())));
    DocSetCopiesNote(Printer, ReceiptCopiesText);
    DocSetPrintTime(Printer, DataForm ? DataForm->ServerNow() : QString());
    DocSetPartner(Printer, QStringLiteral("单位:%1").arg(CompanyFullName));
    DocSetSummary(Printer,
                  QStringLiteral("出库:") + QorDCCKF->text() + QStringLiteral("   入库:") + QorLabeledWLDWF->text());
    // Takes both grids, where the other views hand DocLoadGrid a single one.
    AssemblyPrintLines(Printer, QorExGrid1, QorExGrid2);
    DocSetAmountInWords(Printer, 0);
    DocSetAmountFigures(Printer, 0);
    DocSetCompany(Printer, CompanyShortName);
    DocSetHotline(Printer, QStringLiteral("电话:") + CompanyPhone);
    DocSetSalesman(
        Printer,
        QStringLiteral("业务:%1  制单:%2").arg(QorLabeledYWYF->text(), DataForm ? DataForm->UserName : QString()));
    DocSetSignature(Printer, QStringLiteral("收货签名:"));
}

void RegisterStockViewFrames()
{
    // Each entry is a factory keyed by prefix; a frame is created only when the factory is called,
    // under the owner the caller passes. BS and BY share one implementation through two small
    // classes that fix the prefix.
    RegisterViewFrame(QStringLiteral("DB"), [](QWidget *o) { return new TDBDKJFrame(o); });
    RegisterViewFrame(QStringLiteral("ZC"), [](QWidget *o) { return new TCZDKJFrame(o); });
    RegisterViewFrame(QStringLiteral("BS"), [](QWidget *o) { return new TBSDKJFrame(o); });
    RegisterViewFrame(QStringLiteral("BY"), [](QWidget *o) { return new TBYDKJFrame(o); });
}
