/*
 * Builds the read-only view of a saved document from a table row per kind, fills it from the
 * database and prints it. NewViewFrame picks the class by number prefix, and the constructor lays
 * out the edits, grid and print buttons from its ViewFrameKind. LoadDocument reads the header
 * first and then calls the virtual LoadLines, which relies on the state the header left, such as
 * Reversed. A print click checks the right, lets the virtual PreparePrint collect the shown values
 * into Printer, and then outputs it. Subclasses change the lines and the print data but keep this
 * sequence.
 */
#include "docviewframe.h"

#include "dataunit.h"
#include "httpcomm.h"
#include "lineattrs.h"
#include "myxml.h"
#include "pubfunutil.h"
#include "pubvarunit.h"
#include "qorctrls.h"
#include "qorexgrid.h"
#include "rights.h"
#include "textfmt.h"
#include "tradegrid.h"
#include "tradeprint.h"
#include "tradesql.h"
#include "xpdypub.h"

#include <QGridLayout>
#include <QHBoxLayout>
#include <QHash>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

using namespace PubVar;

namespace {
ViewFrameKind viewKind(const char *Prefix, const char *Object, const char *Name, const char *Partner, const char *Due,
                       const char *Paid, bool Delivery, bool SalesDiscount, int PrintKind, const char *Title,
                       const char *Summary, const char *Sign, bool Overpaid)
{
    // The values are matched to the fields of ViewFrameKind by position. Many neighbours are
    // strings, so reordering the struct without this list would still compile and put captions in
    // the wrong places.
    return {QString::fromUtf8(Prefix),
            QString::fromUtf8(Object),
            QString::fromUtf8(Name),
            QString::fromUtf8(Partner),
            QString::fromUtf8(Due),
            QString::fromUtf8(Paid),
            Delivery,
            SalesDiscount,
            PrintKind,
            QString::fromUtf8(Title),
            QString::fromUtf8(Summary),
            QString::fromUtf8(Sign),
            Overpaid};
}

const QList<ViewFrameKind> &viewKinds()
{
    // Built once on first use and never changed, so the pointers given out by ViewFrameKindOf stay
    // valid while the program runs. The placeholders in a summary must suit the PreparePrint that
    // fills it: the base passes four values, the price protection three and the points exchange
    // two.
    static const QList<ViewFrameKind> rows = {
        viewKind("XS", "XSDKJFrame", "销售单", "客户", "应收金额", "实收金额", true, true, 1, "商 品 销 售 单",
                 "本单合计:%1元 优惠:%2元 应收:%3元 实收:%4元", "客户签名:", false),
        viewKind("JH", "JHDKJFrame", "进货单", "供应商", "应付金额", "实付金额", false, false, 2, "商 品 进 货 单",
                 "本单合计:%1元 优惠:%2元 应付:%3元 实付:%4元", "供应商签名:", false),
        viewKind("TH", "XSTHDKJFrame", "销售退货单", "客户", "应付金额", "实付金额", false, true, 11, "销 售 退 货 单",
                 "本单合计:%1元 优惠:%2元 应付:%3元 实付:%4元", "客户签名:", true),
        viewKind("JB", "JBDKJFrame", "价保单", "供应商", "", "", false, true, 16, "商 品 价 保 单",
                 "价保金额合计:%1元 应收:%2元 实收:%3元", "", false),
        viewKind("FH", "JHTHDKJFrame", "进货退货单", "供应商", "应收金额", "实收金额", false, true, 12,
                 "进 货 退 货 单", "本单合计:%1元 优惠:%2元 应收:%3元 实收:%4元", "供应商签名:", true),
        viewKind("CK", "CKCZDKJFrame", "持卡充值单", "持卡入", "", "", false, true, 18, "持 卡 充 值 单",
                 "本单合计:%1元,应收:%1元,实收:%1元", "", false),
        viewKind("KX", "CKXFDKJFrame", "持卡消费单", "持卡入", "", "", false, true, 19, "持 卡 消 费 单",
                 "本单合计:%1元,应收:%1元,实收:%1元", "", false),
        viewKind("JF", "JFDHDKJFrame", "积分兑换单", "会员", "", "实收金额", false, true, 5, "积 分 兑 换 单",
                 "本单合计:%1元  收款:%2元 ", "", false),
    };
    return rows;
}
} // namespace

const ViewFrameKind *ViewFrameKindOf(const QString &Prefix)
{
    // The comparison is case-sensitive, so "xs" finds nothing. Constructors dereference the result
    // directly, which makes a row for each of their prefixes a precondition; removing one would
    // crash its frame.
    for (const ViewFrameKind &k : viewKinds())
        if (k.Prefix == Prefix)
            return &k;
    return nullptr;
}

namespace {
QHash<QString, std::function<TDocViewFrame *(QWidget *)>> &viewFrameMakers()
{
    // The map lives inside the function so that it exists as soon as somebody registers, even from
    // a static initializer in another source file.
    static QHash<QString, std::function<TDocViewFrame *(QWidget *)>> makers;
    return makers;
}
} // namespace

TDocViewFrame *NewViewFrame(const QString &Number, QWidget *Owner)
{
    // The first two letters decide, in upper case: "xs20240101001" opens the sales frame. The
    // built-in kinds are tested before the registered ones, so registering one of their prefixes
    // has no effect here.
    const QString prefix = Number.left(2).toUpper();
    if (prefix == QLatin1String("XS"))
        return new TXSDKJFrame(Owner);
    if (prefix == QLatin1String("JH"))
        return new TJHDKJFrame(Owner);
    if (prefix == QLatin1String("TH"))
        return new TXSTHDKJFrame(Owner);
    if (prefix == QLatin1String("FH"))
        return new TJHTHDKJFrame(Owner);
    if (prefix == QLatin1String("JB"))
        return new TJBDKJFrame(Owner);
    if (prefix == QLatin1String("CK"))
        return new TCKCZDKJFrame(Owner);
    if (prefix == QLatin1String("KX"))
        return new TCKXFDKJFrame(Owner);
    if (prefix == QLatin1String("JF"))
        return new TJFDHDKJFrame(Owner);
    // An unknown prefix yields an empty function, which tests false and gives nullptr, so callers
    // must be ready for no frame.
    const auto make = viewFrameMakers().value(prefix);
    return make ? make(Owner) : nullptr;
}

void RegisterViewFrame(const QString &Prefix, std::function<TDocViewFrame *(QWidget *Owner)> Make)
{
    // The key must be two upper-case letters, because NewViewFrame looks it up in that form. A
    // second registration of the same prefix replaces the first.
    viewFrameMakers().insert(Prefix, std::move(Make));
}

TDocViewFrame::TDocViewFrame(bool Sales, QWidget *Owner)
    : TDocViewFrame(*ViewFrameKindOf(Sales ? QStringLiteral("XS") : QStringLiteral("JH")), Owner)
{
}

TDocViewFrame::TDocViewFrame(const ViewFrameKind &Kind, QWidget *Owner) : QWidget(Owner), K(Kind)
{
    // True for XS alone; returns and the other kinds count as not sales here, whatever their
    // SalesDiscount says.
    const bool Sales = K.Prefix == QLatin1String("XS");
    setObjectName(K.ObjectName);
    auto *v = new QVBoxLayout(this);
    auto *head = new QGridLayout;
    Label7 = new QLabel(K.Name, this);
    LabelDJID = new QLabel(this);
    ButtonReturn = new QPushButton(QStringLiteral("返回(&C)"), this);
    auto edit = [this](const QString &Caption, const char *Name) {
        auto *e = new TQorLabeledEdit(this);
        e->setObjectName(QString::fromLatin1(Name));
        e->EditLabel()->setText(Caption);
        e->setReadOnly(true);
        return e;
    };
    QorLabeledWLDWF = edit(K.PartnerCaption, "QorLabeledWLDWF");
    QorLabeledYWYF = edit(QStringLiteral("业务"), "QorLabeledYWYF");
    QorLabeledDJRQF = edit(QStringLiteral("单据日期"), "QorLabeledDJRQF");
    // QorLabeledSHR stays nullptr for kinds without delivery, so later code has to test it before
    // use.
    if (K.Delivery)
        QorLabeledSHR = edit(QStringLiteral("配送"), "QorLabeledSHR");
    head->addWidget(Label7, 0, 0);
    head->addWidget(LabelDJID, 0, 1);
    head->addWidget(ButtonReturn, 0, 3);
    int c = 0;
    // The column advances only for edits that exist, so a missing delivery edit leaves no gap.
    for (TQorLabeledEdit *e : {QorLabeledWLDWF, QorLabeledYWYF, QorLabeledDJRQF, QorLabeledSHR})
        if (e) {
            head->addWidget(e->EditLabel(), 1, c);
            head->addWidget(e, 2, c++);
        }
    v->addLayout(head);
    QorExGrid1 = new TQorExGrid(this);
    QorExGrid1->setObjectName(QStringLiteral("QorExGrid1"));
    v->addWidget(QorExGrid1, 1);
    // SalesDiscount picks which line-discount switch is passed on. Among the kinds in the table
    // only JH uses the purchase one.
    TradeGrid::SetupDocLines(*QorExGrid1,
                             K.SalesDiscount ? Flags().SalesLineDiscountOn : Flags().PurchaseLineDiscountOn, false,
                             {QStringLiteral("PID")});
    if (!Sales)
        QorExGrid1->InitOptions(false);
    auto *foot = new QGridLayout;
    QorLabeledZYF = edit(QStringLiteral("摘要"), "QorLabeledZYF");
    QorLabeledSSJEF = edit(K.PaidCaption, "QorLabeledSSJEF");
    QorLabeledYSYFF = edit(K.ReceivableCaption, "QorLabeledYSYFF");
    QorLabeledZDZKF = edit(QStringLiteral("整单折扣率"), "QorLabeledZDZKF");
    QorLabeledJSZHF = edit(QStringLiteral("结算帐户"), "QorLabeledJSZHF");
    QorLabeledYHLTF = edit(QStringLiteral("优惠零头"), "QorLabeledYHLTF");
    c = 0;
    for (TQorLabeledEdit *e :
         {QorLabeledZYF, QorLabeledZDZKF, QorLabeledYHLTF, QorLabeledYSYFF, QorLabeledSSJEF, QorLabeledJSZHF}) {
        foot->addWidget(e->EditLabel(), 0, c);
        // the summary is text: it takes three shares of the room, each amount one (hidden edits none)
        QSizePolicy grow = e->sizePolicy();
        grow.setHorizontalStretch(e == QorLabeledZYF ? 3 : 1);
        e->setSizePolicy(grow);
        foot->addWidget(e, 1, c++);
        // the rate's sign right after the rate
        if (e == QorLabeledZDZKF)
            foot->addWidget(new QLabel(QStringLiteral("%"), this), 1, c++);
    }
    bsSkinSpeedButton11 = new QPushButton(QStringLiteral("打印(&P)"), this);
    bsSkinSpeedButton12 = new QPushButton(QStringLiteral("预览(&V)"), this);
    foot->addWidget(bsSkinSpeedButton11, 1, c++);
    foot->addWidget(bsSkinSpeedButton12, 1, c);
    v->addLayout(foot);
    // The lambdas run at click time, when the object is fully built, so print reaches the
    // PreparePrint and ReportTitle of the subclass.
    connect(bsSkinSpeedButton11, &QPushButton::clicked, this, [this] { print(false); });
    connect(bsSkinSpeedButton12, &QPushButton::clicked, this, [this] { print(true); });
    QorExGrid1->OnSelectCell = [this](TCustomExGrid *, int c, int r, bool &) { selectCell(c, r); };
    CreateDocPrinterForFrame(Printer, this, K.PrintKind);
}

void TDocViewFrame::LoadDocument(const QString &Number)
{
    // The header fields change only when the query returns a record. The number label and the
    // lines below are loaded in either case.
    auto doc = QueryToXml(TradeSql::ViewHeader(Number));
    if (doc && !doc->Error && doc->RecordCount() > 0) {
        auto s = [&](const char *n) { return doc->GetStr(0, QString::fromLatin1(n), QString()); };
        // amounts with two decimals, as the bill printed them
        auto money = [&](const char *n) {
            // A blank amount stays blank instead of turning into 0.00, while "12.5" becomes
            // "12.50".
            const QString t = s(n).trimmed();
            return t.isEmpty() ? t : TextFmt::fixed(TradeGrid::Num(t), 2);
        };
        QorLabeledWLDWF->setText(s("RYA"));
        PartnerId = doc->GetInt(0, QStringLiteral("RYAID"), 0);
        QorLabeledYWYF->setText(s("RYB"));
        if (QorLabeledSHR)
            QorLabeledSHR->setText(s("RYC"));
        // A date that cannot be turned into text only clears this edit; the rest of the document
        // still loads.
        try {
            QorLabeledDJRQF->setText(IntDateText(doc->GetInt(0, QStringLiteral("RQA"), 0)));
        } catch (const std::exception &) {
            QorLabeledDJRQF->clear();
        }
        QorLabeledZYF->setText(s("ZY"));
        QorLabeledZYF->setCursorPosition(0); // a long summary shows its beginning
        QorLabeledYSYFF->setText(money("YSYFJE"));
        QorLabeledZDZKF->setText(s("ZDZK"));
        QorLabeledYHLTF->setText(money("JEZK"));
        QorLabeledSSJEF->setText(money("JEF"));
        LinesTotal = doc->GetFloat(0, QStringLiteral("JE"), 0);
        QorLabeledJSZHF->setText(AccountName(doc->GetInt(0, QStringLiteral("JSZH"), 0)));
        // A document is reversed when Enabled is 0. A missing value counts as 1, that is, as
        // valid.
        Reversed = doc->GetInt(0, QStringLiteral("Enabled"), 1) == 0;
        QPalette p = QorExGrid1->palette();
        p.setColor(QPalette::Text, Reversed ? Qt::red : Qt::black);
        QorExGrid1->setPalette(p);
        QorExGrid1->setFont(QorExGrid1->font());
        for (int r = 1; r < QorExGrid1->RowCount(); ++r)
            QorExGrid1->SetRowColor(r, Reversed ? QColor(Qt::red) : QColor(Qt::black));
        // A reversed document can be read but neither printed nor previewed. Loading a valid one
        // into the same frame enables both buttons again.
        bsSkinSpeedButton11->setEnabled(!Reversed);
        bsSkinSpeedButton12->setEnabled(!Reversed);
    }
    LabelDJID->setText(QStringLiteral("单据号:") + Number);
    // This has to come after the header: LoadLines colours rows by Reversed, and the points
    // exchange takes its received amount from the edit filled above.
    LoadLines(Number);
}

void TDocViewFrame::LoadLines(const QString &Number)
{
    // The grid is opened for loading and locked again at the end. An override has to do both
    // itself, since it replaces this method completely.
    QorExGrid1->SetGridReadOnly(false);
    TradeGrid::LoadRows(*QorExGrid1, TradeSql::ViewLines(Number));
    // serial numbers are codes: shown whole
    if (Flags().LineAttrColumn == 1) {
        const int qt = QorExGrid1->IndexOfColName(QStringLiteral("QT"));
        QString widest;
        // The widest text is measured in pixels of the grid's font, not in characters. Without a
        // QT column, or with all its cells empty, the sample stays empty and the width is left
        // alone.
        for (int r = 1; qt > 0 && r <= QorExGrid1->LineCount; ++r)
            if (const QString t = QorExGrid1->Cells(qt, r);
                QorExGrid1->fontMetrics().horizontalAdvance(t) > QorExGrid1->fontMetrics().horizontalAdvance(widest))
                widest = t;
        if (!widest.isEmpty())
            QorExGrid1->FitColumnToSample(QStringLiteral("QT"), widest);
    }
    // LoadDocument coloured the rows that existed before loading, so the red is applied again to
    // the rows present now.
    if (Reversed)
        for (int r = 1; r < QorExGrid1->RowCount(); ++r)
            QorExGrid1->SetRowColor(r, QColor(Qt::red));
    QorExGrid1->SetGridReadOnly(true);
}

void TDocViewFrame::selectCell(int ACol, int ARow)
{
    // ACol is translated by ColIndexAt before it is compared with the QT constant. Only a click on
    // that column, in a row with both GG and QT filled, shows the attributes of the line named by
    // the hidden PID.
    if (QorExGrid1->ColIndexAt(ACol) != TradeGrid::cQT)
        return;
    if (QorExGrid1->GetCell(QStringLiteral("GG"), ARow).trimmed().isEmpty() ||
        QorExGrid1->GetCell(QStringLiteral("QT"), ARow).trimmed().isEmpty())
        return;
    ShowLineAttrs(QorExGrid1->GetCellInt(QStringLiteral("PID"), ARow));
}

// Print and preview need the print right of the form that hosts the frame.
void TDocViewFrame::print(bool Preview)
{
    // The frame sits inside a form that may itself be embedded, so the top-level window can be the
    // wrong owner of the right. The nearest TQORJCForm among the parents is taken, and window()
    // serves only when there is none.
    QWidget *host = window();
    for (QWidget *w = parentWidget(); w; w = w->parentWidget())
        if (w->inherits("TQORJCForm")) {
            host = w;
            break;
        }
    if (!HasRight(host, QStringLiteral("打印"))) {
        ShowControlTip(Preview ? bsSkinSpeedButton12 : bsSkinSpeedButton11, QStringLiteral("您未获得打印权限"),
                       QStringLiteral("消息"));
        return;
    }
    // Filled anew for each print or preview, so the output follows what the frame shows now.
    PreparePrint();
    TradePrint::Output(Printer, ReportTitle(host), Preview);
}

QString TDocViewFrame::ReportTitle(const QWidget *Host) const
{
    return Host->windowTitle();
}

void TDocViewFrame::PreparePrint()
{
    // Both amounts are read back from the edits, so the print uses the two-decimal values on
    // screen. LinesTotal comes from the header record instead.
    const double receivable = TradeGrid::Num(QorLabeledYSYFF->text());
    const double paid = TradeGrid::Num(QorLabeledSSJEF->text());
    TradePrint::DocPrintData d;
    d.Title = K.PrintTitle;
    d.NumberLine = LabelDJID->text();
    d.Date = TradePrint::ShownDate(QorLabeledDJRQF->text());
    d.PrintTime = DataForm ? DataForm->ServerNow() : QString();
    d.PartnerCaption = K.PartnerCaption;
    d.PartnerName = QorLabeledWLDWF->text();
    d.PartnerId = PartnerId;
    // The discount is not stored but derived as lines total less amount due. A sale with total
    // 100, due 95.5 and paid 90 prints 100.00, 4.50, 95.50 and 90.00.
    d.Summary = K.Summary.arg(TextFmt::fixed(LinesTotal, 2), TextFmt::fixed(LinesTotal - receivable, 2),
                              TextFmt::fixed(receivable, 2), TextFmt::fixed(paid, 2));
    d.Lines = QorExGrid1;
    d.Amount = receivable;
    d.Paid = paid;
    d.Staff = TradePrint::StaffLine(QorLabeledYWYF->text(), QorLabeledSHR ? QorLabeledSHR->text() : QString());
    d.SignLabel = K.SignLabel;
    d.ArrearsWhenOverpaid = K.ArrearsWhenOverpaid;
    TradePrint::FillDocPrinter(Printer, d);
}
