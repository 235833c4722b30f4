/*
 * Turns a grid's visible columns into a ruled table on paper, and handles the paper choice that
 * lists print with. The constructor makes the design items; BuildColumns copies them under
 * numbered names for the printed columns, shares out the widths and sets captions and totals.
 * PrepareReport paginates and then writes the page count, while BeforePrint does the final
 * placement of the header line, rules and cells. One report serves list after list, so items left
 * from a wider list are parked at Left -1 instead of deleted, and m_tableRight carries the table's
 * edge from BuildColumns to BeforePrint.
 */
#include "qrdjcxb.h"

#include "clock.h"
#include "dataunit.h"
#include "dialogexec.h"
#include "printtemplates.h"
#include "pubfunutil.h"
#include "qorexgrid.h"
#include "textfmt.h"

#include <QComboBox>
#include <QGridLayout>
#include <QLabel>
#include <QPushButton>

// The wrapper has no destructor, so the instance lives until reset is called, and a use after
// reset makes a new one.
TPrintSingleton<TQRDJCXB> QRDJCXB;
TPrintSingleton<TSetPaperForm> SetPaperForm;

namespace {
const QString Song = QStringLiteral("宋体");

// The band owns the new item through its Items; the returned pointer is for setting it up. Caption
// and size are left to the caller.
TQRItem *item(TQRBand &band, TQRItem::Kind kind, const QString &name, const QFont &font, int left, int top)
{
    TQRItem *i = band.Add(kind, name);
    i->Font = font;
    i->Left = left;
    i->Top = top;
    return i;
}

} // namespace

TQRDJCXB::TQRDJCXB(QObject *Owner) : TBandReport(Owner)
{
    Page.PaperSize = 9;
    Page.Landscape = true;
    applyPage();
    MarginsMm = QMarginsF(22, 10, 10, 10);
    PageHeaderBand1.Height = 52;
    ColumnHeaderBand1.Height = 26;
    DetailBand1.Height = 26;
    // BuildColumns switches the totals row on when the grid shows its footer.
    SummaryBand1.Enabled = false;
    // The rules made below take their width from DetailBand1, so the band widths are brought up to
    // date first.
    UpdateBandWidths();

    TQRBand &h = PageHeaderBand1;
    QRLabelBT = item(h, TQRItem::Label, QStringLiteral("QRLabelBT"), ReportFont(QStringLiteral("黑体"), 15), 0, 4);
    QRLabelBT->SetCaption(QStringLiteral("单据查询表"));
    QRLabelLEFT = item(h, TQRItem::Label, QStringLiteral("QRLabelLEFT"), ReportFont(Song, 9), 9, 38);
    QRLabelLEFT->SetCaption(QStringLiteral("打印范围:"));
    QRLabelCerter = item(h, TQRItem::Label, QStringLiteral("QRLabelCerter"), ReportFont(Song, 9), 0, 38);
    QRLabelCerter->SetCaption(QStringLiteral("统计截止:2008年09月30日"));
    QRExpr1 = item(h, TQRItem::Expr, QStringLiteral("QRExpr1"), ReportFont(Song, 9), 0, 38);
    QRExpr1->Expression = QStringLiteral("'第'+STR(PAGENUMBER)+'页'");
    QRExpr1->AutoSize = false;
    QRExpr1->Alignment = Qt::AlignRight;
    QRExpr1->Height = TextHeightPx(QRExpr1->Font);
    QRLSumPage = item(h, TQRItem::Label, QStringLiteral("QRLSumPage"), ReportFont(Song, 9), 0, 38);
    // Holds the place until PrepareReport knows the number of pages.
    QRLSumPage->SetCaption(QStringLiteral("共?页"));

    TQRBand &c = ColumnHeaderBand1;
    QRHeadTxt0 = item(c, TQRItem::Label, QStringLiteral("QRHeadTxt0"), ReportFont(Song, 8), 0, 7);
    QRHeadTxt0->AutoSize = false;
    QRHeadTxt0->Alignment = Qt::AlignHCenter;
    QRHeadTxt0->Height = 14;
    QRHeadTxt0->Caption = QStringLiteral("标题");
    QRHeadXan1 = c.AddShape(QStringLiteral("QRHeadXan1"), TQRItem::VertLine, 0, 0, 1, 26);
    QRShapeTOP = c.AddShape(QStringLiteral("QRShapeTOP"), TQRItem::HorLine, 0, 0, DetailBand1.Width - 1, 1);
    // the rule under the titles, so the first line of the list is not read as part of its title
    QRShapeHeadEnd = c.AddShape(QStringLiteral("QRShapeHeadEnd"), TQRItem::HorLine, 0, 25, DetailBand1.Width - 1, 1);

    TQRBand &d = DetailBand1;
    QRDetai0 = item(d, TQRItem::DBText, QStringLiteral("QRDetai0"), ReportFont(Song, 8), 0, 6);
    QRDetai0->AutoSize = false;
    QRDetai0->Height = 15;
    // Starts a pixel above the row, covering the last pixel of the row before, which lies below
    // that row's rule. Its 25 pixels from -1 end just before 24, where QRShapeHX is drawn.
    QRDetaiXan1 = d.AddShape(QStringLiteral("QRDetaiXan1"), TQRItem::VertLine, 0, -1, 1, 25);
    QRShapeHX = d.AddShape(QStringLiteral("QRShapeHX"), TQRItem::HorLine, 0, 24, DetailBand1.Width - 1, 1);
    QRHeadXanR = c.AddShape(QStringLiteral("QRHeadXanR"), TQRItem::VertLine, 0, 0, 1, 26);
    QRDetaiXanR = d.AddShape(QStringLiteral("QRDetaiXanR"), TQRItem::VertLine, 0, -1, 1, 25);

    TQRBand &s = SummaryBand1;
    s.Height = 26;
    QRSumTxt0 = item(s, TQRItem::Label, QStringLiteral("QRSumTxt0"), ReportFont(Song, 8), 0, 6);
    QRSumTxt0->AutoSize = false;
    QRSumTxt0->Height = 15;
    QRSumXan0 = s.AddShape(QStringLiteral("QRSumXan0"), TQRItem::VertLine, 0, -1, 1, 25);
    QRSumXanR = s.AddShape(QStringLiteral("QRSumXanR"), TQRItem::VertLine, 0, -1, 1, 25);
    QRShapeSum = s.AddShape(QStringLiteral("QRShapeSum"), TQRItem::HorLine, 0, 24, DetailBand1.Width - 1, 1);
    // Until a list lays its columns out, the design controls stay out of the way.
    for (TQRItem *i :
         {QRHeadTxt0, QRHeadXan1, QRDetai0, QRDetaiXan1, QRHeadXanR, QRDetaiXanR, QRSumTxt0, QRSumXan0, QRSumXanR})
        i->Left = -1;
    // BeforePrint and the scroll handler pass over data texts without a table, so the design item
    // stays untouched until BuildColumns gives it a field.
    QRDetai0->HasTable = false;
}

// Copies the lists' paper from Page into the report's own page fields. UpdateBandWidths has to
// follow, or the bands keep the width of the former paper.
void TQRDJCXB::applyPage()
{
    PageSize = PaperPageSize(Page.PaperSize);
    Landscape = Page.Landscape;
}

// Takes the paper again, as Page may have changed since the columns were laid out. The columns
// themselves keep the positions BuildColumns gave them, so filling a new paper width takes another
// BuildColumns.
void TQRDJCXB::BeforePrint()
{
    applyPage();
    UpdateBandWidths();
    // the rules end at the table's right edge
    const int ruled = m_tableRight > 0 ? m_tableRight + 1 : DetailBand1.Width - 1;
    // The rules start at 0 and must cover the closing vertical line as well, hence one more than
    // the edge: an edge at 700 gives a width of 701.
    for (TQRItem *l : {QRShapeHX, QRShapeTOP, QRShapeHeadEnd, QRShapeSum})
        l->Width = ruled;
    // The header line: range on the left, print date in the middle unless the range reaches it,
    // page number and count on the right; the date gives way when they would meet.
    const int W = PageHeaderBand1.Width;
    // The right end is placed first, since the page number stands left of the count and the date
    // is checked against the page number.
    QRLSumPage->Left = W - QRLSumPage->Width - 10;
    // Measured for at least two digits: a report of 5 pages reserves room for 第99页, one of 120
    // pages for 第120页.
    QRExpr1->Width = TextWidthPx(QRExpr1->Font, QStringLiteral("第%1页").arg(qMax(PageCount(), 99)));
    QRExpr1->Left = QRLSumPage->Left - QRExpr1->Width - 4;
    const int rangeEnd = QRLabelLEFT->Left + QRLabelLEFT->Width;
    // With a band of 1000 and a date 160 wide the centre is 420. A range ending at 300 leaves it
    // there; one ending at 450 pushes the date to 470.
    QRLabelCerter->Left = qMax((W - QRLabelCerter->Width) / 2, rangeEnd + 20);
    if (QRLabelCerter->Left + QRLabelCerter->Width > QRExpr1->Left - 8) {
        // The range is cut back to about half the band before the date is fitted, because the date
        // starts from the range's new right edge.
        FitForRun(QRLabelLEFT, QRLabelLEFT->Left, (W - QRLabelLEFT->Left) / 2);
        FitForRun(QRLabelCerter, QRLabelLEFT->Left + QRLabelLEFT->Width + 12, QRExpr1->Left - 8);
    }
    // Cells too narrow for their text break into a second line (band renderer's fitting), and the
    // row grows to hold it above its bottom rule.
    for (const auto &i : DetailBand1.Items)
        if (i->kind == TQRItem::DBText && i->Left >= 0 && i->HasTable) {
            // CharsPerLine caches its result in Tag and measures again when it finds 0; the column
            // may have another width than in the last list.
            i->Tag = 0;
            i->WordWrap = true;
            i->AutoStretch = true;
            i->Height = 2 * TextHeightPx(i->Font);
        }
    // Refits the printed cells to the record the table has moved to. The 6 and 1 are the tops of a
    // cell with one line and with two, as in WrapTwoLineCell.
    Table1.AfterScroll = [this] {
        for (const auto &i : DetailBand1.Items)
            if (i->kind == TQRItem::DBText && i->Left >= 0 && i->HasTable)
                FitQRDBText(*i, Table1, 6, 1);
    };
}

QString TQRDJCXB::PrintDateCaption()
{
    // Read once, so that year, month and day come from the same day even around midnight. Month
    // and day are padded: 5 March 2024 gives 2024年03月05日.
    const QDate today = Clock::now().date();
    return QStringLiteral("打印日期:%1年%2月%3日")
        .arg(today.year())
        .arg(today.month(), 2, 10, QLatin1Char('0'))
        .arg(today.day(), 2, 10, QLatin1Char('0'));
}

// Centres the title on the current paper and the date beside the range. Set the paper and the
// captions of QRLabelLEFT and QRLabelCerter first, because their widths are read here; BeforePrint
// places the date again but not the title.
void TQRDJCXB::SetTitle(const QString &Title)
{
    applyPage();
    UpdateBandWidths();
    QRLabelBT->SetCaption(Title);
    QRLabelBT->Left = (PageHeaderBand1.Width - QRLabelBT->Width) / 2;
    const int c = (PageHeaderBand1.Width - QRLabelCerter->Width) / 2;
    const int e = QRLabelLEFT->Left + QRLabelLEFT->Width;
    QRLabelCerter->Left = c >= e + 20 ? c : e + 20;
}

// Returns the item named Prefix plus N, or makes it as a copy of Design. An existing item comes
// back unchanged, so later changes to Design do not reach it. The design item can itself be one of
// the numbered ones: QRHeadTxt with 0 yields QRHeadTxt0, while for QRHeadXan the design serves as
// number 1 and number 0 is a copy.
TQRItem *TQRDJCXB::column(TQRBand &Band, const QString &Prefix, int N, TQRItem *Design)
{
    const QString name = Prefix + QString::number(N);
    if (TQRItem *i = Band.Find(name))
        return i;
    TQRItem *i = Band.Add(Design->kind, name);
    // Design may sit in the band that has just grown; the band holds its items by pointer, so the
    // reference stays valid.
    const TQRItem &src = *Design;
    i->ShapeType = src.ShapeType;
    i->Top = src.Top;
    i->Height = src.Height;
    i->Width = src.Width;
    i->Font = src.Font;
    i->Alignment = src.Alignment;
    i->AutoSize = src.AutoSize;
    i->Transparent = src.Transparent;
    // Parked until the caller places it.
    i->Left = -1;
    // Created data texts (not the design one) print a float zero as nothing.
    if (i->kind == TQRItem::DBText)
        i->OnPrint = [this](TQRItem &it, QString &value) {
            // The default of 1 keeps text that does not parse as a number from counting as zero,
            // so it is printed as it is.
            if (Table1.IsFloatField(it.DataField) && TextFmt::strToFloatDef(value, 1) == 0)
                value.clear();
        };
    return i;
}

namespace {
// Columns with these names are kept on one line by fitCodeColumns and give up no room in either
// fitting step.
const QStringList &codeColumns()
{
    static const QStringList codes = {QStringLiteral("TM"), QStringLiteral("ZC_ID"), QStringLiteral("DJID"),
                                      QStringLiteral("XLH")};
    return codes;
}

// A column's total as the grid's footer shows it, money to the cent; empty without one.
QString totalText(const TQorExGrid &Grid, int Col)
{
    // Col must be a column the grid really has, as the result is used unchecked; BuildColumns
    // collects such columns before it asks for totals.
    const TGridCol *col = Grid.Column(Col);
    if (!Grid.DrawFooter() || !col->ColSumFooter)
        return {};
    const QString text = Grid.GetColSumText(Col);
    // A money total of 1234.5 becomes 1234.50; other totals keep the grid's own text.
    if (col->IsMoney() && !text.isEmpty())
        return TextFmt::fixed(TextFmt::strToFloatDef(text, 0), 2);
    return text;
}

// Width gives a column up to Need pixels, taken from the widest column MayGive allows, which keeps 20.
template <typename MayGive>
void widenFromWidest(std::vector<std::pair<int, int>> &Printed, int &Width, int Need, MayGive mayGive)
{
    // The strict comparison makes the first of several equally wide columns the giver. Just one
    // column gives per call, so Need may be met in part.
    auto donor = Printed.end();
    for (auto it = Printed.begin(); it != Printed.end(); ++it)
        if (mayGive(it->first) && (donor == Printed.end() || it->second > donor->second))
            donor = it;
    if (donor == Printed.end())
        return;
    // A giver of 40 asked for 30 hands over 20 and the column stays 10 short; one already at 20 or
    // less gives nothing. What one side loses the other gains, so the table's width does not
    // change. MayGive has to refuse the column being widened, or the two steps would cancel out.
    const int given = qMin(Need, qMax(0, donor->second - 20));
    donor->second -= given;
    Width += given;
}
} // namespace

void TQRDJCXB::fitCodeColumns(const TQorExGrid &Grid, std::vector<std::pair<int, int>> &Printed) const
{
    // A code cut onto two lines reads as two codes: code columns print their widest code on one
    // line, the room coming off the widest other column.
    const QStringList &codes = codeColumns();
    // width refers into Printed, so widening it changes the list that BuildColumns lays out.
    for (auto &[c, width] : Printed) {
        if (!codes.contains(Grid.Column(c)->ColName))
            continue;
        // as wide as drawn, and as many "A"s as it has characters (the fitting counts so)
        const int a = TextWidthPx(QRDetai0->Font, QStringLiteral("A"));
        int widest = 0;
        for (int r = 1; r < Grid.RowCount(); ++r) {
            const QString code = Grid.Cells(c, r).trimmed();
            widest = qMax(widest, qMax(TextWidthPx(QRDetai0->Font, code), int(code.size()) * a));
        }
        // the data text is 2 pixels narrower than its title
        const int need = widest + 3 - width;
        // A code of 90 pixels in a column of 80 needs 13 more: the title becomes 93 and the data
        // text 91, a pixel to spare. A column without codes asks for nothing.
        if (widest == 0 || need <= 0)
            continue;
        widenFromWidest(Printed, width, need, [&](int Col) { return !codes.contains(Grid.Column(Col)->ColName); });
    }
}

void TQRDJCXB::fitTotalColumns(const TQorExGrid &Grid, std::vector<std::pair<int, int>> &Printed) const
{
    // A total is longer than the amounts above it: printed smaller to fit, it would stand in tiny
    // letters at the top of its row. Its column takes the room from the widest column without a total.
    for (auto &[c, width] : Printed) {
        const QString total = totalText(Grid, c);
        // the total's text is 2 pixels narrower than its title and may reach a pixel past it
        const int need = total.isEmpty() ? 0 : TextWidthPx(QRSumTxt0->Font, total) + 1 - width;
        // A total of 75 pixels in a column of 60 asks for 16. Columns without a total, or with one
        // that fits, keep their width.
        if (need <= 0)
            continue;
        // Code columns are spared too, or the room fitCodeColumns has just given them would be
        // lost again.
        widenFromWidest(Printed, width, need, [&](int Col) {
            return totalText(Grid, Col).isEmpty() && !codeColumns().contains(Grid.Column(Col)->ColName);
        });
    }
}

// Lays out the title, data and totals items for the grid's columns, leaving out those named in
// SkipFields. TotalWidth is the sum of grid widths that is scaled to the band. All widths are
// settled first, then the items are placed from left to right, then captions are stacked and
// leftovers parked. Without a grid the previous layout stays.
void TQRDJCXB::BuildColumns(const TQorExGrid *GridP, int TotalWidth, const QString &SkipFields)
{
    if (!GridP)
        return;
    const TQorExGrid &Grid = *GridP;
    applyPage();
    UpdateBandWidths();
    const int W = DetailBand1.Width;
    int visible = 0;
    for (int c = 0; c < Grid.ColCount(); ++c)
        if (Grid.ColWidths(c) > 0)
            ++visible;
    // Item numbers run up to N - 1, and N is at most the visible count. As MaxColumns does not
    // shrink, the loop at the end reaches the items of the widest list so far.
    MaxColumns = quint8(qMax(int(MaxColumns), visible - 1));
    const bool footer = Grid.DrawFooter();

    // Widths that sum to nothing leave every column at its minimum.
    std::vector<std::pair<int, int>> printed; // grid column, title width
    // With a band of 1000 and a TotalWidth of 500, a grid column of 60 takes 120 pixels: a title
    // of 118 and the 2 added again when x moves on.
    for (int c = 1; c < Grid.ColCount(); ++c)
        if (const TGridCol *col = Grid.Column(c);
            col && !InCommaList(col->ColName, SkipFields) && Grid.ColWidths(c) > 0)
            printed.emplace_back(c, (TotalWidth > 0 ? int(double(W) / TotalWidth * Grid.ColWidths(c)) : 0) - 2);
    // Code columns come first because they may take room from a column that has a total; the
    // second step then measures that total against the reduced width.
    fitCodeColumns(Grid, printed);
    fitTotalColumns(Grid, printed);

    int x = 0, N = 0;
    // N numbers the printed items without gaps, while c is the grid's column and skips whatever is
    // not printed.
    for (const auto &[c, width] : printed) {
        const TGridCol *col = Grid.Column(c);
        TQRItem *t = column(ColumnHeaderBand1, QStringLiteral("QRHeadTxt"), N, QRHeadTxt0);
        t->Left = x + 2;
        t->Width = width;
        t->Caption = col->Caption();
        TQRItem *d = column(DetailBand1, QStringLiteral("QRDetai"), N, QRDetai0);
        // From here on BeforePrint counts this text among the cells to fit.
        d->HasTable = true;
        d->DataField = col->ColName;
        d->Alignment = col->Alignment == taRightJustify ? Qt::AlignRight
                       : col->Alignment == taCenter     ? Qt::AlignHCenter
                                                        : Qt::AlignLeft;
        d->Left = x + 4;
        d->Width = t->Width - 2;
        column(ColumnHeaderBand1, QStringLiteral("QRHeadXan"), N, QRHeadXan1)->Left = x;
        column(DetailBand1, QStringLiteral("QRDetaiXan"), N, QRDetaiXan1)->Left = x;
        // the totals row as the grid's footer shows it
        TQRItem *sum = column(SummaryBand1, QStringLiteral("QRSumTxt"), N, QRSumTxt0);
        sum->Left = d->Left;
        sum->Width = d->Width;
        sum->Alignment = Qt::AlignRight;
        sum->Caption = totalText(Grid, c);
        // The grid's caption column is labelled unless it carries a total of its own, which takes
        // precedence.
        if (sum->Caption.isEmpty() && footer && c == Grid.CaptionSumCol) {
            sum->Caption = QStringLiteral("合计");
            sum->Alignment = Qt::AlignHCenter;
        }
        column(SummaryBand1, QStringLiteral("QRSumXan"), N, QRSumXan0)->Left = x;
        x += t->Width + 2;
        ++N;
    }
    // Needs the titles complete with caption, left edge and width, and replaces their captions, so
    // it runs once per layout.
    stackCaptions(N);
    // the caption column not printed: 合计 goes to the first column without a total
    bool captioned = false;
    for (int k = 0; k < N; ++k)
        captioned |= SummaryBand1.Find(QStringLiteral("QRSumTxt%1").arg(k))->Caption == QStringLiteral("合计");
    // When each printed column has a total, no label is set.
    for (int k = 0; footer && !captioned && k < N; ++k)
        if (TQRItem *t = SummaryBand1.Find(QStringLiteral("QRSumTxt%1").arg(k)); t->Caption.isEmpty()) {
            t->Caption = QStringLiteral("合计");
            t->Alignment = Qt::AlignHCenter;
            captioned = true;
        }
    // Keeps the closing line inside the band: columns ending at 1000 in a band of 1000 put it at
    // 999.
    m_tableRight = N > 0 ? qMin(x, W - 1) : 0;
    for (TQRItem *l : {QRHeadXanR, QRDetaiXanR, QRSumXanR})
        l->Left = N > 0 ? m_tableRight : -1;
    SummaryBand1.Enabled = footer && N > 0;
    // Parks what a wider list left behind. Clearing HasTable also takes the data texts out of the
    // fitting in BeforePrint.
    for (int k = N; k <= MaxColumns; ++k) {
        if (TQRItem *t = SummaryBand1.Find(QStringLiteral("QRSumTxt%1").arg(k))) {
            t->Caption.clear();
            t->Left = -1;
        }
        if (TQRItem *t = ColumnHeaderBand1.Find(QStringLiteral("QRHeadTxt%1").arg(k))) {
            t->Caption.clear();
            t->Left = -1;
        }
        if (TQRItem *d = DetailBand1.Find(QStringLiteral("QRDetai%1").arg(k))) {
            d->HasTable = false;
            d->DataField.clear();
            d->Left = -1;
        }
        for (auto [band, prefix] : {std::pair{&ColumnHeaderBand1, QStringLiteral("QRHeadXan")},
                                    std::pair{&DetailBand1, QStringLiteral("QRDetaiXan")},
                                    std::pair{&SummaryBand1, QStringLiteral("QRSumXan")}})
            if (TQRItem *l = band->Find(prefix + QString::number(k)))
                l->Left = -1;
    }
}

void TQRDJCXB::stackCaptions(int N)
{
    // A two-level caption ("期初结存|数量") prints its upper level once over the columns that
    // share it and its lower level under that in each of them, so that every column can be told
    // apart; single-level captions stand in the middle of the header.
    const int line = QRHeadTxt0->Height;
    QList<QStringList> parts;
    bool twoLevel = false;
    for (int k = 0; k < N; ++k) {
        const QString caption = ColumnHeaderBand1.Find(QStringLiteral("QRHeadTxt%1").arg(k))->Caption;
        // Splits at the first bar, so a further bar would stay in the lower text.
        const int bar = int(caption.indexOf(QLatin1Char('|')));
        parts << (bar < 0 ? QStringList{QString(), caption} : QStringList{caption.left(bar), caption.mid(bar + 1)});
        twoLevel |= bar >= 0;
    }
    // With a title line of 14 the two-level header is 34 high: upper text at 2, rule at 17, lower
    // text at 19, and a caption without a bar at 10.
    const int height = twoLevel ? 2 * line + 6 : 26;
    const int middle = line + 3; // the rule between the levels
    ColumnHeaderBand1.Height = height;
    // Set on each call, as the list before may have had the other header height.
    QRShapeHeadEnd->Top = height - 1;
    QRHeadXanR->Height = height;
    int groups = 0;
    for (int k = 0; k < N; ++k) {
        TQRItem *t = ColumnHeaderBand1.Find(QStringLiteral("QRHeadTxt%1").arg(k));
        const QString upper = parts[k][0];
        t->Caption = parts[k][1];
        t->Top = !twoLevel ? QRHeadTxt0->Top : upper.isEmpty() ? (height - line) / 2 : middle + 2;
        TQRItem *rule = ColumnHeaderBand1.Find(QStringLiteral("QRHeadXan%1").arg(k));
        // Only neighbours form a group; the same upper text after a different column starts a new
        // one. Inside a group the vertical rule begins at the middle, so that it does not cut the
        // shared text.
        const bool inGroup = k > 0 && !upper.isEmpty() && parts[k - 1][0] == upper;
        if (rule) {
            rule->Top = inGroup ? middle : 0;
            rule->Height = inGroup ? height - middle : height;
        }
        if (upper.isEmpty() || inGroup)
            continue;
        int last = k;
        while (last + 1 < N && parts[last + 1][0] == upper)
            ++last;
        const TQRItem *end = ColumnHeaderBand1.Find(QStringLiteral("QRHeadTxt%1").arg(last));
        TQRItem *top = column(ColumnHeaderBand1, QStringLiteral("QRHeadTop"), groups, QRHeadTxt0);
        top->Caption = upper;
        top->Left = t->Left;
        // Runs from the first title's left to the last one's right: titles at 102 and 162, each 58
        // wide, give 118. The rule below starts at 100 and is 120 long, reaching the next column's
        // line.
        top->Width = end->Left + end->Width - t->Left;
        top->Top = 2;
        top->Height = line;
        TQRItem *under = column(ColumnHeaderBand1, QStringLiteral("QRHeadMid"), groups, QRShapeTOP);
        under->Left = t->Left - 2;
        under->Top = middle;
        under->Width = top->Width + 2;
        under->Height = 1;
        ++groups;
    }
    // groups of a wider list printed before
    for (int g = groups;; ++g) {
        // Groups are numbered without gaps and their items are kept, so the first number with
        // neither item ends the search.
        TQRItem *top = ColumnHeaderBand1.Find(QStringLiteral("QRHeadTop%1").arg(g));
        TQRItem *under = ColumnHeaderBand1.Find(QStringLiteral("QRHeadMid%1").arg(g));
        if (!top && !under)
            break;
        for (TQRItem *i : {top, under})
            if (i) {
                i->Caption.clear();
                i->Left = -1;
            }
    }
}

// The page count exists only after Prepare, so the header's right end is placed again for the
// final text. The page number needs no more room than the count, which it cannot exceed.
void TQRDJCXB::PrepareReport()
{
    const int pages = Prepare();
    QRLSumPage->SetCaption(QStringLiteral("共%1页").arg(pages));
    QRLSumPage->Left = PageHeaderBand1.Width - QRLSumPage->Width - 10;
    QRExpr1->Width = QRLSumPage->Width;
    QRExpr1->Left = QRLSumPage->Left - QRExpr1->Width - 4;
}

// ---------------------------------------------------------------------------------------------

TSetPaperForm::TSetPaperForm(QWidget *Parent) : QDialog(Parent)
{
    setWindowTitle(QStringLiteral("报表纸张设置"));
    setWindowFlags(Qt::Dialog | Qt::MSWindowsFixedSizeDialogHint | Qt::WindowSystemMenuHint |
                   Qt::WindowCloseButtonHint);
    Label1 = new QLabel(QStringLiteral("纸张名称"), this);
    ComboBox1 = new QComboBox(this);
    // Execute looks for these texts in the stored paper text and builds the new one from them, as
    // in A4竖放. Other wording would no longer match settings already saved.
    ComboBox1->addItems({QStringLiteral("A3"), QStringLiteral("A4"), QStringLiteral("B4"), QStringLiteral("B5")});
    Label2 = new QLabel(QStringLiteral("纸张方向"), this);
    ComboBox2 = new QComboBox(this);
    ComboBox2->addItems({QStringLiteral("竖放"), QStringLiteral("横放")});
    BitBtn1 = new QPushButton(QStringLiteral("确定"), this);
    BitBtn1->setDefault(true);
    BitBtn2 = new QPushButton(QStringLiteral("取消"), this);
    connect(BitBtn1, &QPushButton::clicked, this, &QDialog::accept);
    connect(BitBtn2, &QPushButton::clicked, this, &QDialog::reject);
    auto *g = new QGridLayout(this);
    g->addWidget(Label1, 0, 0);
    g->addWidget(ComboBox1, 1, 0);
    g->addWidget(Label2, 0, 1);
    g->addWidget(ComboBox2, 1, 1);
    g->addWidget(BitBtn1, 2, 0);
    g->addWidget(BitBtn2, 2, 1);
}

// Boxes are preset by the first item text found in PaperText; a box without a match keeps its
// former choice. Cancel leaves PaperText as it was.
bool TSetPaperForm::Execute(QString &PaperText)
{
    for (QComboBox *box : {ComboBox1, ComboBox2})
        for (int i = 0; i < box->count(); ++i)
            if (PaperText.contains(box->itemText(i))) {
                box->setCurrentIndex(i);
                break;
            }
    if (Dialogs::execDialog(this) != QDialog::Accepted)
        return false;
    PaperText = ComboBox1->currentText() + ComboBox2->currentText();
    return true;
}

void CreatePrintServices()
{
    // Templates already loaded are kept, so a second call does not load them again.
    if (PrintTemplates.empty())
        LoadPrintTemplates();
    QRDJCXB.get();
    SetPaperForm.get();
}

void FreePrintServices()
{
    QRDJCXB.reset();
    SetPaperForm.reset();
    FreePrintTemplates();
}

// Falls back to the default paper when the data form or its settings file does not exist, too.
QString ListPaperSetting(const QString &Key)
{
    const QString paper = QStringLiteral("A4竖放");
    return DataForm && DataForm->IniFile ? DataForm->IniFile->ReadString(QStringLiteral("本地数据"), Key, paper)
                                         : paper;
}

bool ChooseListPaper(QString &Paper, const QString &PaperKey)
{
    QString text = Paper;
    if (!SetPaperForm->Execute(text))
        return false;
    Paper = text;
    // Without a settings file the choice still reaches the caller through Paper, but is not kept
    // for the next start.
    if (DataForm && DataForm->IniFile)
        DataForm->IniFile->WriteString(QStringLiteral("本地数据"), PaperKey, Paper);
    return true;
}
