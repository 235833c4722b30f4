/*
 * Lays out printed business slips that share one design: a page header, a ruled column header,
 * detail rows and a totals band. The base constructor creates the fixed labels and frames,
 * placeHeader positions them from the printable width, and SetColumns builds the weighted columns,
 * so paper must be chosen before columns. Subclasses supply the title, paper and column list. When
 * the table scrolls, PlaceWrappedCells moves the two-line cells, whose print events break the text
 * at the same byte count. BeforePrint then fits the left-hand texts for one run. Shared instances
 * are created, found by class name and freed through one map.
 */
#include "fixedlayouts.h"

#include "dataunit.h"

#include <map>
#include <memory>

namespace {
const QString FixSong = QStringLiteral("宋体");
const QString FixKai = QStringLiteral("楷体_GB2312");
const QString FixHei = QStringLiteral("黑体");
const QSizeF FormPaper(225.4, 98.4);
constexpr int LineNoWeight = 5;

// Font and alignment are set before the caption because SetCaption measures the text and keeps the
// edge that the alignment names. Left is only provisional here; placeHeader gives the real
// position.
TQRItem *fixedLabel(TQRBand &band, const QString &name, const QString &caption, const QFont &font, int top,
                    Qt::Alignment align = Qt::AlignLeft)
{
    TQRItem *i = band.Add(TQRItem::Label, name);
    i->Font = font;
    i->Top = top;
    i->Alignment = align;
    i->SetCaption(caption);
    return i;
}

// A right-aligned sizing label keeps its right edge at Right.
void alignRight(TQRItem *i, int Right)
{
    i->Left = Right - i->Width;
}

// The leading underscore marks items made by SetColumns, which deletes them on its next call. A
// fixed label or frame with such a name would be deleted too, leaving its member pointer dangling.
bool isRunColumn(const TQRItem *i)
{
    return i->Name.startsWith(QLatin1Char('_'));
}

// Bytes of the first line of a wrapped cell: its own width, or its characters per line once.
int cutWidth(TQRItem &Cell)
{
    // The count is measured once and kept in Tag, so the cell needs its final font and width
    // before the first call. SetColumns makes new cells, which drops the old measurement.
    if (Cell.Tag == 0)
        Cell.Tag = LabelCharsPerLine(Cell);
    return Cell.Tag;
}
} // namespace

// Breaks a text at most once: if the cut keeps 10 of 14 characters, the result is those 10, a line
// break and the other 4. The rest is not cut again, however long it is. A text that fits comes
// back unchanged.
QString WrapAtBytes(const QString &Text, int Bytes)
{
    const QString first = CutToBytes(Text, Bytes);
    if (first.size() >= Text.size())
        return Text;
    return first + QLatin1Char('\n') + Text.mid(first.size());
}

TFixedLayout::TFixedLayout(QObject *Owner) : TBandReport(Owner)
{
    MarginsMm = QMarginsF(5, 5, 5, 5);
    PageSize = QPageSize(FormPaper, QPageSize::Millimeter, QString(), QPageSize::ExactMatch);
    const int line = TextHeightPx(ReportFont(FixSong, 9));
    PageHeaderBand1.Height = 86;
    ColumnHeaderBand1.Height = 24;
    // Room for two lines of 9-point text plus 2 pixels, and at least 25: a line of 15 pixels gives
    // 32, one of 11 gives 24 and so 25. Wrapped cells rely on this height.
    DetailBand1.Height = qMax(25, 2 * line + 2);
    SummaryBand1.Height = 52;

    TQRBand &h = PageHeaderBand1;
    QRBT = fixedLabel(h, QStringLiteral("QRBT"), QStringLiteral("商 品 销 售 单"), ReportFont(FixHei, 14), 6,
                      Qt::AlignHCenter);
    QRLabelGSMC = fixedLabel(h, QStringLiteral("QRLabelGSMC"), QStringLiteral("公司名称"),
                             ReportFont(FixKai, 11, true, true), 10);
    QRLabelLXDH = fixedLabel(h, QStringLiteral("QRLabelLXDH"), QStringLiteral("批发热线:"), ReportFont(FixSong, 9), 38);
    // The copies note stands right of the title, as the company left of it.
    QRLianSM =
        fixedLabel(h, QStringLiteral("QRLianSM"), QString(), ReportFont(FixSong, 7, false, true), 12, Qt::AlignRight);
    QRBH = fixedLabel(h, QStringLiteral("QRBH"), QStringLiteral("单据号:"), ReportFont(FixSong, 9), 38, Qt::AlignRight);
    QRXM = fixedLabel(h, QStringLiteral("QRXM"), QStringLiteral("客户:"), ReportFont(FixSong, 9), 54);
    QRSKRQ =
        fixedLabel(h, QStringLiteral("QRSKRQ"), QStringLiteral("日期:"), ReportFont(FixSong, 9), 54, Qt::AlignRight);
    QRLabelDT = fixedLabel(h, QStringLiteral("QRLabelDT"), QString(), ReportFont(FixSong, 7), 71, Qt::AlignRight);

    // The frames start with width 0 because placeHeader stretches them to the page width whenever
    // the paper changes.
    QRShapeBT =
        ColumnHeaderBand1.AddShape(QStringLiteral("QRShapeBT"), TQRItem::Rectangle, 0, 0, 0, ColumnHeaderBand1.Height);
    // Starting at -1 with one pixel more height lets each row's frame overlap the last pixel row
    // of the band above, so two borders share one line. QRShapeHJ does the same below the last
    // record.
    QRShapeMX = DetailBand1.AddShape(QStringLiteral("QRShapeMX"), TQRItem::Rectangle, 0, -1, 0, DetailBand1.Height + 1);

    TQRBand &s = SummaryBand1;
    QRShapeHJ = s.AddShape(QStringLiteral("QRShapeHJ"), TQRItem::Rectangle, 0, -1, 0, 26);
    QRLabelHJ = fixedLabel(s, QStringLiteral("QRLabelHJ"), QStringLiteral("合计"), ReportFont(FixSong, 9), 6);
    QRLabelRMB = fixedLabel(s, QStringLiteral("QRLabelRMB"), QStringLiteral("(RMB)"), ReportFont(FixSong, 9), 6);
    QRJEDX1 = fixedLabel(s, QStringLiteral("QRJEDX1"), QStringLiteral("金额大写:"), ReportFont(FixKai, 9), 6);
    QRXXHJ =
        fixedLabel(s, QStringLiteral("QRXXHJ"), QStringLiteral("小写:"), ReportFont(FixSong, 9), 6, Qt::AlignRight);
    QRYWY = fixedLabel(s, QStringLiteral("QRYWY"), QStringLiteral("业务:"), ReportFont(FixSong, 9), 32);
    QRLabelQM = fixedLabel(s, QStringLiteral("QRLabelQM"), QStringLiteral("欠款签名:"), ReportFont(FixSong, 9), 32,
                           Qt::AlignRight);

    // Ties cell placement to the table's movement. Until SetColumns has run, Wrapped is empty and
    // the call does nothing.
    Table1.AfterScroll = [this]() { PlaceWrappedCells(); };
    placeHeader();
}

// ExactMatch keeps the given millimetres instead of snapping to a nearby standard size. Only
// header, totals and frames are placed again; the columns keep their old widths until SetColumns
// is called.
void TFixedLayout::SetPaper(const QSizeF &Mm)
{
    PageSize = QPageSize(Mm, QPageSize::Millimeter, QString(), QPageSize::ExactMatch);
    placeHeader();
}

void TFixedLayout::SetPaper(QPageSize::PageSizeId Id)
{
    PageSize = QPageSize(Id);
    placeHeader();
}

// Used by the layouts that show this text; in the others QRBDQK stays null, so code touching it
// must test for that. The header is placed again to give the new label its left edge.
void TFixedLayout::AddDebtLabel()
{
    QRBDQK =
        fixedLabel(PageHeaderBand1, QStringLiteral("QRBDQK"), QStringLiteral("本单欠款:"), ReportFont(FixSong, 8), 71);
    placeHeader();
}

// Relies on the labels' current widths, so it must run after captions and fonts are set. It is
// repeated after each change of paper.
void TFixedLayout::placeHeader()
{
    UpdateBandWidths();
    const int w = ContentWidthPx();
    QRBT->Left = (w - QRBT->Width) / 2;
    for (TQRItem *i : {QRLabelGSMC, QRLabelLXDH, QRXM})
        i->Left = 2;
    if (QRBDQK)
        QRBDQK->Left = 2;
    for (TQRItem *i : {QRLianSM, QRBH, QRSKRQ, QRLabelDT})
        alignRight(i, w - 2);
    for (TQRItem *r : {QRShapeBT, QRShapeMX, QRShapeHJ})
        r->Width = w;
    QRLabelHJ->Left = 4;
    // These three form a chain, each starting where the previous one ends, so their order matters.
    QRLabelRMB->Left = QRLabelHJ->Left + QRLabelHJ->Width + 4;
    QRJEDX1->Left = QRLabelRMB->Left + QRLabelRMB->Width + 12;
    alignRight(QRXXHJ, w - 4);
    QRYWY->Left = 3;
    // Leaves a blank strip to the right of the label: 100 pixels on a page 814 wide, but a quarter
    // of the width, 85, on one 340 wide.
    alignRight(QRLabelQM, w - qMin(100, w / 4));
}

// Replaces all columns, so it may be called repeatedly. A subclass constructor does so to discard
// the columns its base class built for another paper.
void TFixedLayout::SetColumns(const std::vector<TFixedColumn> &Columns)
{
    for (TQRBand *b : {&ColumnHeaderBand1, &DetailBand1}) {
        auto &v = b->Items;
        v.erase(
            std::remove_if(v.begin(), v.end(), [](const std::unique_ptr<TQRItem> &i) { return isRunColumn(i.get()); }),
            v.end());
    }
    // These lists hold plain pointers to the items just deleted. Wrapped matters most, since
    // PlaceWrappedCells follows it whenever the table scrolls.
    ColumnTitles.clear();
    ColumnCells.clear();
    Wrapped.clear();
    placeHeader();

    std::vector<TFixedColumn> cols;
    TFixedColumn no;
    no.Caption = QStringLiteral("序号");
    no.Weight = LineNoWeight;
    no.Align = Qt::AlignHCenter;
    // The line number column is put first here, so callers leave it out. Its weight of 5 also
    // counts in the sum that the other widths are divided by.
    cols.push_back(no);
    cols.insert(cols.end(), Columns.begin(), Columns.end());

    const int w = ContentWidthPx();
    int sum = 0;
    for (const TFixedColumn &c : cols)
        sum += c.Weight;
    const QFont song = ReportFont(FixSong, 9);
    const int line = TextHeightPx(song);
    int acc = 0;
    for (size_t i = 0; i < cols.size(); ++i) {
        const TFixedColumn &c = cols[i];
        // Both edges come from the running weight, so rounding never adds up and the last column
        // ends exactly at w. With w 814 and sum 100, weights 5 and 22 give edges 0, 40 and 219, so
        // widths of 40 and 179.
        const int x = acc * w / sum;
        acc += c.Weight;
        const int colW = acc * w / sum - x;

        TQRItem *t = ColumnHeaderBand1.Add(TQRItem::Label, QStringLiteral("_QRTitle%1").arg(i));
        t->Font = song;
        t->SetCaption(c.Caption);
        // Shrinks a long title by about a point per step until it leaves a pixel free on each
        // side, or the font is down to 5 points. SetFont is used because the loop needs the
        // label's new width. A title still too wide sticks out equally on both sides.
        while (t->Width > colW - 2 && FontPoints(t->Font) > 5) {
            QFont f = t->Font;
            SetFontPoints(f, FontPoints(f) - 1);
            t->SetFont(f);
        }
        t->Left = x + (colW - t->Width) / 2;
        t->Top = (ColumnHeaderBand1.Height - t->Height) / 2;
        ColumnTitles.push_back(t);

        TQRItem *d;
        if (i == 0) {
            d = DetailBand1.Add(TQRItem::Expr, QStringLiteral("_QRCell0"));
            d->Expression = QStringLiteral("COUNT");
        } else if (c.Field.contains(QLatin1Char('+'))) {
            // A plus sign in the field makes the cell an expression, such as a name and a model
            // joined by a quoted slash; otherwise it is bound to one table field.
            d = DetailBand1.Add(TQRItem::Expr, QStringLiteral("_QRCell%1").arg(i));
            d->Expression = c.Field;
        } else {
            d = DetailBand1.Add(TQRItem::DBText, QStringLiteral("_QRCell%1").arg(i));
            d->DataField = c.Field;
        }
        d->AutoSize = false;
        d->Font = song;
        d->Left = x + 2;
        d->Width = colW - 4;
        d->Height = line;
        d->Top = (DetailBand1.Height - line) / 2;
        d->Alignment = c.Align;
        switch (c.Kind) {
        case TFixedColumn::Wrapped:
            d->Tag = c.CutBytes; // 0: the cell's characters per line, taken at the first record
            // The box takes the full band height to hold both lines. Top is only a starting value,
            // since PlaceWrappedCells sets it for each record.
            d->Height = DetailBand1.Height;
            d->Top = OneLineTop;
            d->OnPrint = [](TQRItem &Item, QString &Value) { Value = WrapAtBytes(Value, cutWidth(Item)); };
            Wrapped.push_back(d);
            break;
        case TFixedColumn::ZeroBlank:
            d->OnPrint = [](TQRItem &, QString &Value) {
                // Only the exact text "0" is blanked; "0.00" still prints.
                if (Value == QLatin1String("0"))
                    Value.clear();
            };
            break;
        case TFixedColumn::Blank:
            // The column keeps its title, rules and width, but its cells stay empty whatever the
            // field holds.
            d->OnPrint = [](TQRItem &, QString &Value) { Value.clear(); };
            break;
        case TFixedColumn::Plain:
            break;
        }
        ColumnCells.push_back(d);
        // The last column gets no rule of its own, as the frame's right side closes it.
        if (i + 1 < cols.size()) {
            ColumnHeaderBand1.AddShape(QStringLiteral("_QRTitleLine%1").arg(i), TQRItem::VertLine, x + colW, 0, 1,
                                       ColumnHeaderBand1.Height);
            DetailBand1.AddShape(QStringLiteral("_QRCellLine%1").arg(i), TQRItem::VertLine, x + colW, -1, 1,
                                 DetailBand1.Height + 1);
        }
    }
}

void TFixedLayout::PlaceWrappedCells()
{
    // The cell sits on its two-line place exactly when the cut leaves a rest for a second line.
    for (TQRItem *d : Wrapped) {
        // Settles the byte count before the text is fitted, so the position chosen here and the
        // break made by the print event agree. With a count of 16, a text of 12 bytes stays at
        // OneLineTop, while one of 20 leaves 4 and moves to TwoLineTop.
        cutWidth(*d);
        if (d->kind == TQRItem::DBText)
            FitQRDBText(*d, Table1, OneLineTop, TwoLineTop);
        else
            FitQRExpr(*d, EvalTemplateExpr(Table1, d->Expression), OneLineTop, TwoLineTop);
    }
}

void TFixedLayout::BeforePrint()
{
    const int w = ContentWidthPx();
    // Accepts null because QRBDQK may not exist. A hidden or empty label is not fitted, and as a
    // right-hand neighbour it gives up its room: the limit becomes the page width less 8 pixels.
    auto shown = [](const TQRItem *i) { return i && i->Visible && !i->Caption.isEmpty(); };
    // The right-hand texts keep their place; what stands left of them gives way.
    if (shown(QRLabelGSMC))
        FitForRun(QRLabelGSMC, QRLabelGSMC->Left, QRBT->Left - 6);
    // The title bounds the texts on both sides, even when it is hidden. This note may shrink to 5
    // points, while the others stop at the default of 6.
    if (shown(QRLianSM))
        FitForRun(QRLianSM, QRBT->Left + QRBT->Width + 6, w - 2, 5);
    if (shown(QRLabelLXDH))
        FitForRun(QRLabelLXDH, QRLabelLXDH->Left, (shown(QRBH) ? QRBH->Left : w) - 8);
    if (shown(QRXM))
        FitForRun(QRXM, QRXM->Left, (shown(QRSKRQ) ? QRSKRQ->Left : w) - 8);
    if (shown(QRBDQK))
        FitForRun(QRBDQK, QRBDQK->Left, (shown(QRLabelDT) ? QRLabelDT->Left : w) - 8);
    if (shown(QRJEDX1))
        FitForRun(QRJEDX1, QRJEDX1->Left, (shown(QRXXHJ) ? QRXXHJ->Left : w) - 8);
    if (shown(QRYWY))
        FitForRun(QRYWY, QRYWY->Left, (shown(QRLabelQM) ? QRLabelQM->Left : w) - 8);
}

// ---------------------------------------------------------------------------------------------

TQRXJYHD::TQRXJYHD(QObject *Owner) : TFixedLayout(Owner)
{
    ReportTitle = QStringLiteral("现金银行转帐单");
    // Each entry gives caption, field, weight, kind, bytes before the break, and alignment;
    // trailing values may be left out. With the line number's 5 the weights make 100 here, but
    // SetColumns accepts any total, as other layouts show.
    SetColumns({
        {QStringLiteral("出帐方式"), QStringLiteral("CZMC"), 22, TFixedColumn::Wrapped, 20},
        {QStringLiteral("入帐方式"), QStringLiteral("RZMC"), 22, TFixedColumn::Wrapped, 16},
        {QStringLiteral("金额(元)"), QStringLiteral("JE"), 14, TFixedColumn::ZeroBlank, 0, Qt::AlignRight},
        {QStringLiteral("备注"), QStringLiteral("BZ"), 37},
    });
}

TQRXJYH::TQRXJYH(QObject *Owner) : TFixedLayout(Owner)
{
    ReportTitle = QStringLiteral("现金银行单");
    SetColumns({
        {QStringLiteral("类别"), QStringLiteral("LBMC"), 20, TFixedColumn::Wrapped, 20},
        {QStringLiteral("结算帐户"), QStringLiteral("RZMC"), 20, TFixedColumn::Wrapped, 16},
        {QStringLiteral("金额(元)"), QStringLiteral("JE"), 14, TFixedColumn::ZeroBlank, 0, Qt::AlignRight},
        {QStringLiteral("备注"), QStringLiteral("BZ"), 41},
    });
}

TQRSRFY::TQRSRFY(QObject *Owner) : TFixedLayout(Owner)
{
    ReportTitle = QStringLiteral("收入费用单");
    SetColumns({
        {QStringLiteral("类别"), QStringLiteral("LBMC"), 20, TFixedColumn::Wrapped, 20},
        {QStringLiteral("结算帐户"), QStringLiteral("RZMC"), 18, TFixedColumn::Wrapped, 16},
        {QStringLiteral("实收(元)"), QStringLiteral("JE"), 12, TFixedColumn::ZeroBlank, 0, Qt::AlignRight},
        {QStringLiteral("应收(元)"), QStringLiteral("YSYF"), 12, TFixedColumn::ZeroBlank, 0, Qt::AlignRight},
        {QStringLiteral("备注"), QStringLiteral("BZ"), 33},
    });
}

TQRJFDH::TQRJFDH(QObject *Owner) : TFixedLayout(Owner)
{
    ReportTitle = QStringLiteral("积分兑换单");
    AddDebtLabel();
    SetColumns({
        {QStringLiteral("品名"), QStringLiteral("ZC_MC"), 19, TFixedColumn::Wrapped, 20},
        {QStringLiteral("规格型号"), QStringLiteral("GG"), 16, TFixedColumn::Wrapped, 16},
        {QStringLiteral("单位"), QStringLiteral("DW"), 7, TFixedColumn::Plain, 0, Qt::AlignHCenter},
        {QStringLiteral("数量"), QStringLiteral("SL"), 10, TFixedColumn::ZeroBlank, 0, Qt::AlignRight},
        {QStringLiteral("兑换单价"), QStringLiteral("YDJ"), 12, TFixedColumn::ZeroBlank, 0, Qt::AlignRight},
        {QStringLiteral("金额(元)"), QStringLiteral("JE"), 12, TFixedColumn::ZeroBlank, 0, Qt::AlignRight},
        {QStringLiteral("使用积分"), QStringLiteral("JF"), 12, TFixedColumn::ZeroBlank, 0, Qt::AlignRight},
    });
}

TQRSPXS::TQRSPXS(QObject *Owner) : TFixedLayout(Owner)
{
    ReportTitle = QStringLiteral("商品销售单");
    AddDebtLabel();
    SetSalesColumns(false);
}

void TQRSPXS::SetSalesColumns(bool WithCode)
{
    std::vector<TFixedColumn> cols;
    // The code column raises the total weight from 94 to 104, so every other column narrows. On a
    // width of 814 the name column goes from 190 to 172 pixels.
    if (WithCode)
        cols.push_back({QStringLiteral("编码"), QStringLiteral("ZC_ID"), 10});
    cols.insert(cols.end(),
                {
                    {QStringLiteral("品名"), QStringLiteral("ZC_MC"), 22, TFixedColumn::Wrapped},
                    {QStringLiteral("规格型号"), QStringLiteral("GG"), 16, TFixedColumn::Wrapped},
                    {QStringLiteral("单位"), QStringLiteral("DW"), 6, TFixedColumn::Plain, 0, Qt::AlignHCenter},
                    {QStringLiteral("数量"), QStringLiteral("SL"), 9, TFixedColumn::ZeroBlank, 0, Qt::AlignRight},
                    {QStringLiteral("单价(元)"), QStringLiteral("YDJ"), 10, TFixedColumn::ZeroBlank, 0, Qt::AlignRight},
                    {QStringLiteral("金额(元)"), QStringLiteral("JE"), 11, TFixedColumn::ZeroBlank, 0, Qt::AlignRight},
                    {QStringLiteral("备注"), QStringLiteral("SMemo"), 15},
                });
    SetColumns(cols);
}

TQRSPXSA4::TQRSPXSA4(QObject *Owner) : TQRSPXS(Owner)
{
    SetPaper(QPageSize::A4);
    // Both tops must be set before the columns are rebuilt, because SetColumns copies OneLineTop
    // into the new wrapped cells.
    OneLineTop = 7;
    TwoLineTop = 1;
    SetSalesColumns(true);
}

TQRSPXSA5::TQRSPXSA5(QObject *Owner) : TQRSPXS(Owner)
{
    SetPaper(QPageSize::A5);
    // The same columns as the base class, rebuilt because their pixel widths were computed for the
    // form paper.
    SetSalesColumns(false);
}

TQRSPXSA6::TQRSPXSA6(QObject *Owner) : TQRSPXS(Owner)
{
    // The page is a 100 mm square; the 5 mm margins leave 90 mm, about 340 pixels. Name and model
    // therefore share one wrapped column.
    SetPaper(QSizeF(100, 100));
    OneLineTop = 5;
    TwoLineTop = 1;
    SetColumns({
        {QStringLiteral("品名规格型号"), QStringLiteral("ZC_MC+'/'+GG"), 34, TFixedColumn::Wrapped},
        {QStringLiteral("单位"), QStringLiteral("DW"), 7, TFixedColumn::Plain, 0, Qt::AlignHCenter},
        {QStringLiteral("数量"), QStringLiteral("SL"), 10, TFixedColumn::ZeroBlank, 0, Qt::AlignRight},
        {QStringLiteral("单价(元)"), QStringLiteral("YDJ"), 12, TFixedColumn::ZeroBlank, 0, Qt::AlignRight},
        {QStringLiteral("金额(元)"), QStringLiteral("JE"), 12, TFixedColumn::ZeroBlank, 0, Qt::AlignRight},
        {QStringLiteral("备注"), QStringLiteral("SMemo"), 8, TFixedColumn::Blank},
    });
}

// ---------------------------------------------------------------------------------------------

namespace {
// The map owns the layouts. They are deleted through the base class pointer, which works because
// TBandReport has a virtual destructor.
std::map<QString, std::unique_ptr<TFixedLayout>> &fixedLayouts()
{
    static std::map<QString, std::unique_ptr<TFixedLayout>> layouts;
    return layouts;
}
} // namespace

// A second call does nothing while layouts exist, so pointers already handed out stay valid. The
// constructors measure text with fonts, so the Qt application object must exist first.
void CreateFixedLayouts()
{
    auto &m = fixedLayouts();
    if (!m.empty())
        return;
    m[QStringLiteral("TQRXJYHD")] = std::make_unique<TQRXJYHD>();
    m[QStringLiteral("TQRXJYH")] = std::make_unique<TQRXJYH>();
    m[QStringLiteral("TQRSRFY")] = std::make_unique<TQRSRFY>();
    m[QStringLiteral("TQRJFDH")] = std::make_unique<TQRJFDH>();
    m[QStringLiteral("TQRSPXS")] = std::make_unique<TQRSPXS>();
    m[QStringLiteral("TQRSPXSA4")] = std::make_unique<TQRSPXSA4>();
    m[QStringLiteral("TQRSPXSA5")] = std::make_unique<TQRSPXSA5>();
    m[QStringLiteral("TQRSPXSA6")] = std::make_unique<TQRSPXSA6>();
}

// Every pointer obtained from FixedLayout dangles after this. A later CreateFixedLayouts builds
// new instances with their initial settings.
void FreeFixedLayouts()
{
    fixedLayouts().clear();
}

// Gives null for an unknown name, and for any name before creation or after freeing. The caller
// gets the shared instance and must not delete it; changes to its paper or columns last for later
// users too.
TFixedLayout *FixedLayout(const QString &ClassName)
{
    const auto it = fixedLayouts().find(ClassName);
    return it == fixedLayouts().end() ? nullptr : it->second.get();
}
