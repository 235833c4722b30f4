/*
 * Lays out a report made of bands in pixels of 1/96 inch and paints it on a printer or into a PDF,
 * or just measures it. Everything goes through run: Prepare calls it without a painter, Render
 * with a scaled one, and both fill m_pages with the texts and rules of each page. stretchOf and
 * paintBand take an item's text from the same printedText, so the measured height agrees with what
 * is painted. Labels altered for one run are saved by KeepForRun and put back at the end of run.
 * The free functions at the end make texts fit their boxes.
 */
#include "bandreport.h"

#include "dataunit.h"
#include "dialogs.h"
#include "numberfit.h"
#include "pvunit.h"

#include <QFontMetricsF>
#include <QPainter>
#include <QPrinter>
#include <QPrinterInfo>
#include <QRegularExpression>
#include <QTextLayout>
#include <cmath>

namespace {
// The smallest size a number too wide for its box is printed at before it is elided.
constexpr double kSmallestNumberPt = 5;
} // namespace

QFont ReportFont(const QString &Family, double Points, bool Bold, bool Italic)
{
    QFont f(Family);
    f.setBold(Bold);
    f.setItalic(Italic);
    SetFontPoints(f, Points);
    return f;
}

// Fonts set by SetFontPoints carry a pixel size, which is turned back at 96 pixels to 72 points:
// 12 px is 9 points. Without a pixel size the font's own point size counts.
double FontPoints(const QFont &Font)
{
    return Font.pixelSize() > 0 ? Font.pixelSize() * 72.0 / 96.0 : Font.pointSizeF();
}

// Whole pixels make the size inexact: 9 points give exactly 12 px, but 10 points give 13 px, which
// FontPoints reads back as 9.75. The minimum of 1 is there because Qt refuses a pixel size of 0.
void SetFontPoints(QFont &Font, double Points)
{
    Font.setPixelSize(qMax(1, int(std::lround(Points * 96.0 / 72.0))));
}

// The width of the widest line. "\r\n" is made one break first, so the carriage return is not
// measured, and rounding up keeps the box from being narrower than the text.
int TextWidthPx(const QFont &Font, const QString &Text)
{
    int w = 0;
    for (const QString &line :
         QString(Text).replace(QLatin1String("\r\n"), QLatin1String("\n")).split(QLatin1Char('\n')))
        w = qMax(w, int(std::ceil(QFontMetricsF(Font).horizontalAdvance(line))));
    return w;
}

int TextHeightPx(const QFont &Font)
{
    return int(std::ceil(QFontMetricsF(Font).height()));
}

// Cuts off the fraction, so 210 mm give 793 px rather than 794 and the result does not exceed the
// real length.
int MmToPx(double Mm)
{
    return int(Mm * 96.0 / 25.4);
}

// ---------------------------------------------------------------------------------------------

void TQRItem::Resize()
{
    if (!AutoSize || kind == Shape)
        return;
    const int oldW = Width;
    Width = TextWidthPx(Font, Caption);
    Height = TextHeightPx(Font);
    // The edge or centre the text is aligned to stays in place. When a width of 50 at Left 100
    // shrinks to 30, Left becomes 120 for right alignment and 110 for centred.
    if (Alignment & Qt::AlignRight)
        Left += oldW - Width;
    else if (Alignment & Qt::AlignHCenter)
        Left += (oldW - Width) / 2;
}

void TQRItem::SetCaption(const QString &Text)
{
    Caption = Text;
    Resize();
}

void TQRItem::SetFont(const QFont &F)
{
    Font = F;
    Resize();
}

// The item is allocated on its own and belongs to the band, so the returned pointer stays good
// when Items grows.
TQRItem *TQRBand::Add(TQRItem::Kind Kind, const QString &ItemName)
{
    auto item = std::make_unique<TQRItem>();
    item->kind = Kind;
    item->Name = ItemName;
    item->Font = ReportFont(QStringLiteral("宋体"), 9);
    Items.push_back(std::move(item));
    return Items.back().get();
}

TQRItem *TQRBand::AddShape(const QString &ItemName, TQRItem::ShapeKind Kind, int Left, int Top, int Width, int Height)
{
    TQRItem *i = Add(TQRItem::Shape, ItemName);
    i->ShapeType = Kind;
    i->AutoSize = false;
    i->Left = Left;
    i->Top = Top;
    i->Width = Width;
    i->Height = Height;
    return i;
}

// Case is ignored, the first of several equal names wins, and nullptr means there is none.
TQRItem *TQRBand::Find(const QString &ItemName) const
{
    for (const auto &i : Items)
        if (i->Name.compare(ItemName, Qt::CaseInsensitive) == 0)
            return i.get();
    return nullptr;
}

// ---------------------------------------------------------------------------------------------

QString EvalTemplateExpr(const TPrintTable &DataSet, const QString &Expr)
{
    // Plus, comma and space all separate parts; a part with a quote is literal text, the others
    // are field names. 'No.'+DWMC gives No. followed by the text of DWMC. Splitting comes before
    // the quotes are looked at, so a literal must not contain a separator itself.
    QString s = Expr;
    s.replace(QLatin1Char('+'), QLatin1Char(','));
    QString out;
    for (const QString &part : s.split(QRegularExpression(QStringLiteral("[, ]")), Qt::SkipEmptyParts)) {
        if (part.contains(QLatin1Char('\'')) || part.contains(QLatin1Char('"')))
            out += QString(part).remove(QLatin1Char('\'')).remove(QLatin1Char('"'));
        else
            out += DataSet.CurText(part);
    }
    return out;
}

TBandReport::TBandReport(QObject *Owner) : QObject(Owner)
{
    PageHeaderBand1.Name = QStringLiteral("PageHeaderBand1");
    ColumnHeaderBand1.Name = QStringLiteral("ColumnHeaderBand1");
    DetailBand1.Name = QStringLiteral("DetailBand1");
    SummaryBand1.Name = QStringLiteral("SummaryBand1");
}

TBandReport::~TBandReport() = default;

// One function shared by all reports; while it is set, Print calls it instead of printing.
std::function<void(TBandReport *)> &TBandReport::PrintHook()
{
    static std::function<void(TBandReport *)> hook;
    return hook;
}

std::function<void(QWidget *)> &TBandReport::PreviewHook()
{
    static std::function<void(QWidget *)> hook;
    return hook;
}

QSizeF TBandReport::PageSizeMm() const
{
    QSizeF s = PageSize.size(QPageSize::Millimeter);
    if (Landscape)
        s.transpose();
    return s;
}

// A4 upright with side margins of 10 mm leaves 190 mm, which is 718 px.
int TBandReport::ContentWidthPx() const
{
    return MmToPx(PageSizeMm().width() - MarginsMm.left() - MarginsMm.right());
}

int TBandReport::ContentHeightPx() const
{
    return MmToPx(PageSizeMm().height() - MarginsMm.top() - MarginsMm.bottom());
}

void TBandReport::UpdateBandWidths()
{
    const int w = ContentWidthPx();
    for (TQRBand *b : {&PageHeaderBand1, &ColumnHeaderBand1, &DetailBand1, &SummaryBand1})
        b->Width = w;
}

QString TBandReport::valueOf(TQRItem &Item, int PageNo, int RecNo) const
{
    switch (Item.kind) {
    case TQRItem::Label:
        return Item.Caption;
    case TQRItem::DBText:
        return Item.HasTable && !Item.DataField.isEmpty() ? Table1.CurText(Item.DataField) : QString();
    case TQRItem::Expr:
        // RecNo counts from 1 and is 0 in the header bands, where COUNT prints nothing. In the
        // summary band it is the number of records, so the same item prints the total. COUNT and
        // PAGENUMBER are tested first, as EvalTemplateExpr would take them for field names.
        if (Item.Expression == QLatin1String("COUNT"))
            return RecNo > 0 ? QString::number(RecNo) : QString();
        if (Item.Expression.contains(QLatin1String("PAGENUMBER")))
            return QStringLiteral("第%1页").arg(PageNo);
        return EvalTemplateExpr(Table1, Item.Expression);
    default:
        break;
    }
    return {};
}

// An item with AutoStretch in the detail band comes through here once for measuring and again for
// painting, so its OnPrint handler must give the same result each time. Font and Visible are read
// after the handler, which lets it change them for this record.
QString TBandReport::printedText(TQRItem &Item, int PageNo, int RecNo, QFont &Font) const
{
    QString value = valueOf(Item, PageNo, RecNo);
    if (Item.OnPrint)
        Item.OnPrint(Item, value);
    Font = Item.Font;
    if (!Item.Visible || value.isEmpty())
        return {};
    value.replace(QLatin1String("\r\n"), QLatin1String("\n"));
    if (Item.AutoSize)
        return value;
    // A number wider than its box is printed smaller, and as "###" when even the smallest size is
    // too wide: cut by the box, or broken onto a second line, it would read as another number.
    if (IsPrintedNumber(value)) {
        // The lower limit is passed in pixels: 5 points are 6.67, rounded to 7 px.
        const FittedNumber fit =
            FitNumber(value, Font, Item.Width + 1, nullptr, int(std::lround(kSmallestNumberPt * 96 / 72)));
        Font = fit.font;
        return fit.text;
    }
    return FitTextToBox(value, Font, QSize(Item.Width, Item.Height), Item.WordWrap);
}

namespace {
// The band's bottom rule under a text at Top: the highest horizontal line below it, else the band's end.
int ruleBelow(const TQRBand &Band, int Top)
{
    // With lines at 18 and 40 in a band 41 high, a text at Top 2 may reach down to 18; a text
    // below both lines has the whole band.
    int bottom = Band.Height;
    for (const auto &i : Band.Items)
        if (i->kind == TQRItem::Shape && i->ShapeType == TQRItem::HorLine && i->Visible && i->Pen != Qt::NoPen &&
            i->Left >= 0 && i->Top > Top)
            bottom = qMin(bottom, i->Top);
    return bottom;
}
} // namespace

// Returns by how many pixels the band must grow for its tallest text, and 0 when all fit; a band
// is not made smaller.
int TBandReport::stretchOf(const TQRBand &Band, int PageNo, int RecNo) const
{
    if (!Band.Enabled)
        return 0;
    int extra = 0;
    for (const auto &ip : Band.Items) {
        TQRItem &it = *ip;
        if (!it.AutoStretch || it.kind == TQRItem::Shape || it.Left < 0)
            continue;
        QFont font;
        const QString text = printedText(it, PageNo, RecNo, font);
        if (text.isEmpty())
            continue;
        const QFontMetricsF fm(font);
        // Wrapped texts count correctly too, because FitTextToBox puts a line break wherever it
        // wraps. With a line spacing of 15 and a height of 14, three lines at Top 2 end at 2 + 44
        // + 1 = 47; with the rule at 18 the band grows by 29.
        const int lines = int(text.count(QLatin1Char('\n'))) + 1;
        // the last line's letters end a pixel above the rule
        const int bottom = it.Top + int(std::ceil((lines - 1) * fm.lineSpacing() + fm.height())) + 1;
        extra = qMax(extra, bottom - ruleBelow(Band, it.Top));
    }
    return extra;
}

// Without a painter the texts and rules are still recorded in the last page of m_pages, so
// startPage must have added a page before this is called. A negative Left takes an item out of the
// report.
void TBandReport::paintBand(QPainter *P, const TQRBand &Band, int Y, int PageNo, int RecNo, int Extra)
{
    if (!Band.Enabled)
        return;
    TRenderedPage &page = m_pages.back();
    for (const auto &ip : Band.Items) {
        TQRItem &it = *ip;
        if (it.kind == TQRItem::Shape) {
            if (!it.Visible || it.Pen == Qt::NoPen || it.Left < 0)
                continue;
            // a grown band: what stands at its bottom goes down, what reaches its bottom grows
            const bool reaches = it.Top + it.Height >= Band.Height - 2;
            const int x = it.Left, y = Y + it.Top + (it.ShapeType == TQRItem::HorLine && reaches ? Extra : 0);
            const int h = it.Height + (it.ShapeType != TQRItem::HorLine && reaches ? Extra : 0);
            switch (it.ShapeType) {
            case TQRItem::Rectangle:
                page.Rules.insert(page.Rules.end(),
                                  {QLine(x, y, x + it.Width - 1, y), QLine(x, y + h - 1, x + it.Width - 1, y + h - 1),
                                   QLine(x, y, x, y + h - 1), QLine(x + it.Width - 1, y, x + it.Width - 1, y + h - 1)});
                break;
            case TQRItem::HorLine:
                page.Rules.push_back(QLine(x, y, x + it.Width, y));
                break;
            case TQRItem::VertLine:
                page.Rules.push_back(QLine(x, y, x, y + h));
                break;
            }
            if (!P)
                continue;
            P->save();
            P->setPen(QPen(Qt::black, 1, it.Pen));
            P->setBrush(Qt::NoBrush);
            switch (it.ShapeType) {
            case TQRItem::Rectangle:
                // A one-pixel pen covers one pixel more than the rectangle's size, so taking one
                // off puts the edges where Rules has them.
                P->drawRect(QRect(x, y, it.Width - 1, h - 1));
                break;
            case TQRItem::HorLine:
                P->drawLine(x, y, x + it.Width, y);
                break;
            case TQRItem::VertLine:
                P->drawLine(x, y, x, y + h);
                break;
            }
            P->restore();
            continue;
        }
        if (it.Left < 0)
            continue; // out of the way
        QFont font;
        const QString value = printedText(it, PageNo, RecNo, font);
        if (value.isEmpty())
            continue;
        QRect r(it.Left, Y + it.Top, it.Width, it.Height);
        page.Texts << value;
        const int flags = int(it.Alignment | Qt::AlignTop);
        // printedText returns the text of an AutoSize item uncut, so the box grows to hold it and
        // no clipping is set below.
        if (it.AutoSize)
            r.setSize(QSize(qMax(it.Width, TextWidthPx(font, value)), qMax(it.Height, TextHeightPx(font))));
        // What the letters cover; a pixel of rounding between measure and box is no cut.
        const QRect inked = it.AutoSize ? r : QFontMetrics(font).boundingRect(r, flags, value);
        const bool cut = inked.width() > r.width() + 1 || inked.height() > r.height() + 1;
        // Recorded before the test for a painter, so Prepare yields the same page contents as
        // printing.
        page.Items.push_back({it.Name, value, inked.intersected(r), cut});
        if (!P)
            continue;
        P->save();
        P->setFont(font);
        P->setPen(Qt::black);
        if (!it.AutoSize)
            P->setClipRect(r);
        P->drawText(r, flags, value);
        P->restore();
    }
}

void TBandReport::run(QPainter *P, QPrinter *Printer)
{
    // The widths are set before BeforePrint so that its code can place labels by the real width of
    // the bands.
    UpdateBandWidths();
    BeforePrint();
    m_pages.clear();
    const int pageH = ContentHeightPx();
    int pageNo = 0;
    int y = 0;
    // The printer already has its first page when painting begins, so newPage is called from the
    // second page on. Both header bands are repeated on each page.
    auto startPage = [&]() {
        if (pageNo > 0 && Printer)
            Printer->newPage();
        ++pageNo;
        m_pages.push_back({});
        y = 0;
        paintBand(P, PageHeaderBand1, y, pageNo, 0);
        y += PageHeaderBand1.Enabled ? PageHeaderBand1.Height : 0;
        paintBand(P, ColumnHeaderBand1, y, pageNo, 0);
        y += ColumnHeaderBand1.Enabled ? ColumnHeaderBand1.Height : 0;
    };
    m_stop = false;
    // The page ends; false when the end-of-page handler stopped the run.
    auto endPage = [&]() {
        if (OnEndPage)
            OnEndPage(*this);
        return !m_stop;
    };
    startPage();
    const int records = Table1.RecordCount();
    bool stopped = false;
    for (int r = 0; r < records && !stopped; ++r) {
        Table1.MoveTo(r);
        // Measured before the page test so that a grown line moves as a whole: at y 980 on a page
        // of 1000, a line of 20 fits, but with 15 extra it would end at 1015 and goes to the next
        // page.
        const int extra = stretchOf(DetailBand1, pageNo, r + 1);
        // A page takes at least one line, whatever the band heights.
        if (y + DetailBand1.Height + extra > pageH && y > PageHeaderBand1.Height + ColumnHeaderBand1.Height) {
            // At this point the table stands at the record that no longer fitted, which is what a
            // handler reads from RecNo. If it stops the run, that record is not painted.
            if (!endPage()) {
                stopped = true;
                break;
            }
            startPage();
        }
        paintBand(P, DetailBand1, y, pageNo, r + 1, extra);
        y += DetailBand1.Height + extra;
    }
    if (!stopped && SummaryBand1.Enabled && !SummaryBand1.Items.empty()) {
        // The summary moves to a new page when it does not fit. Without records, a page holding
        // nothing but the headers keeps it, as a fresh page would offer no more room.
        if (y + SummaryBand1.Height > pageH && (records > 0 || y > PageHeaderBand1.Height + ColumnHeaderBand1.Height)) {
            stopped = !endPage();
            if (!stopped)
                startPage();
        }
        if (!stopped)
            paintBand(P, SummaryBand1, y, pageNo, records);
    }
    // The last page gets its end-of-page call here; a stopped run has already had it.
    if (!stopped)
        endPage();
    Table1.First();
    m_pageCount = pageNo;
    AfterPrint();
    // Goes backwards so that a label kept more than once ends with its earliest state, the one
    // before the first change. The fields are set directly because SetFont and SetCaption would
    // resize the label again.
    for (auto it = m_fitted.rbegin(); it != m_fitted.rend(); ++it) {
        TQRItem *i = it->Item;
        i->Font = it->Font;
        i->Left = it->Left;
        i->Top = it->Top;
        i->Width = it->Width;
        i->Height = it->Height;
        i->AutoSize = it->AutoSize;
        i->WordWrap = it->WordWrap;
        i->Visible = it->Visible;
        i->Caption = it->Caption;
    }
    m_fitted.clear();
}

// The state has to be kept before FitLabelWidth changes it. The fitted look lasts until the end of
// the next run, whether that one measures or prints.
void TBandReport::FitForRun(TQRItem *Label, int LeftLimit, int RightLimit, double MinPoints)
{
    const TQRItem &l = *Label;
    KeepForRun(Label);
    FitLabelWidth(*Label, LeftLimit, RightLimit, l.Font, MinPoints);
}

void TBandReport::KeepForRun(TQRItem *Label)
{
    const TQRItem &l = *Label;
    m_fitted.push_back({Label, l.Font, l.Left, l.Top, l.Width, l.Height, l.AutoSize, l.WordWrap, l.Visible, l.Caption});
}

// This is a full run, so BeforePrint, AfterPrint and the OnPrint and OnEndPage handlers are called
// here just as for printing.
int TBandReport::Prepare()
{
    run(nullptr, nullptr);
    return m_pageCount;
}

void TBandReport::SetupPrinter(QPrinter *Printer) const
{
    const QSizeF mm = PageSize.size(QPageSize::Millimeter);
    // A custom page has no id to go by, so it is passed on by its size in millimetres.
    Printer->setPageSize(PageSize.id() == QPageSize::Custom ? QPageSize(mm, QPageSize::Millimeter) : PageSize);
    Printer->setPageOrientation(Landscape ? QPageLayout::Landscape : QPageLayout::Portrait);
    // The printer gets the full sheet and no margins because Render shifts the origin by MarginsMm
    // itself; otherwise they would count twice.
    Printer->setFullPage(true);
    Printer->setPageMargins(QMarginsF(0, 0, 0, 0), QPageLayout::Millimeter);
    Printer->setDocName(ReportTitle);
}

bool TBandReport::Render(QPrinter *Printer)
{
    QPainter p;
    if (!p.begin(Printer))
        return false;
    // Layout pixels are 1/96 inch, so a printer of 1200 dots per inch needs a scale of 12.5. The
    // scale is set before the shift, since the margins are given in layout pixels too.
    const double scale = Printer->resolution() / 96.0;
    p.scale(scale, scale);
    p.translate(MmToPx(MarginsMm.left()), MmToPx(MarginsMm.top()));
    run(&p, Printer);
    return p.end();
}

bool TBandReport::PrintToPdf(const QString &FileName)
{
    QPrinter printer(QPrinter::HighResolution);
    printer.setOutputFormat(QPrinter::PdfFormat);
    printer.setOutputFileName(FileName);
    SetupPrinter(&printer);
    // the file is opened (and emptied) when painting begins: what it holds after is this report
    return Render(&printer) && QFileInfo(FileName).size() > 0;
}

void TBandReport::PrintToFile()
{
    // An empty name means no file was chosen, and the call ends without a message.
    const QString file = Dialogs::saveFileName(QStringLiteral("打印到文件"), ReportTitle + QStringLiteral(".pdf"),
                                               QStringLiteral("PDF (*.pdf)"));
    // as an export that cannot write its file
    if (!file.isEmpty() && !PrintToPdf(file))
        Dialogs::messageBox(QStringLiteral("文件建立失败！"), QStringLiteral("消息"), Dialogs::IconError);
}

// The hook comes first, then a PDF file when the system knows no printer; otherwise the report
// goes to the default printer without a dialog.
void TBandReport::Print()
{
    if (PrintHook()) {
        PrintHook()(this);
        return;
    }
    if (QPrinterInfo::availablePrinterNames().isEmpty()) {
        PrintToFile();
        return;
    }
    QPrinter printer(QPrinter::HighResolution);
    SetupPrinter(&printer);
    Render(&printer);
}

void TBandReport::Preview()
{
    auto *form = new TPVForm(this);
    form->OnSetPaper = OnSetPaper;
    form->setWindowTitle(ReportTitle);
    if (PreviewHook()) {
        PreviewHook()(form);
    } else {
        form->show();
        // in front with the keys, so Escape and ctrl+W reach it at once
        form->raise();
        form->activateWindow();
    }
}

// ---------------------------------------------------------------------------------------------

void QuickRepEndPage(TBandReport &Report)
{
    // Acts just while Tag is -1000. It replaces that value with one more than the current record
    // number and stops the run, so the caller can read from Tag where the page ended, and later
    // page ends do nothing.
    if (Report.Tag != -1000)
        return;
    Report.Tag = Report.Table1.RecNo() + 1;
    Report.StopRun();
}

// Measured by the letter A: a label 120 px wide with an A of 6 px holds 20. A width of 0 gives 0
// instead of a division by zero.
int LabelCharsPerLine(const TQRItem &Label)
{
    const int a = TextWidthPx(Label.Font, QStringLiteral("A"));
    return a > 0 ? Label.Width / a : 0;
}

void FitQRExpr(TQRItem &Label, const QString &Text, int OneLineTop, int TwoLineTop)
{
    // The capacity is measured on the first call and kept in Tag, so later changes of width or
    // font do not alter it. With a capacity of 20, a text that CutToBytes has to shorten moves to
    // TwoLineTop. Numbers stay on one line, because printedText makes them smaller instead of
    // wrapping them.
    if (Label.Tag == 0)
        Label.Tag = LabelCharsPerLine(Label);
    Label.Top = CutToBytes(Text, Label.Tag).size() < Text.size() && !IsPrintedNumber(Text) ? TwoLineTop : OneLineTop;
}

QString FitTextToBox(const QString &Text, const QFont &Font, QSize Box, bool Wrap)
{
    const QFontMetricsF fm(Font);
    const int room = Box.width() + 1; // a pixel of rounding between measure and box is no cut
    // The first line needs the font height, each further one the line spacing: a box 30 high with
    // height 14 and spacing 15 holds 1 + (31 - 14) / 15, so 2 lines. Even a box that is too low
    // gets one.
    const int fit = 1 + qMax(0, int((Box.height() + 1 - fm.height()) / fm.lineSpacing()));
    QStringList lines;
    bool more = false;
    for (const QString &paragraph : Text.split(QLatin1Char('\n'))) {
        if (lines.size() == fit) {
            more = true;
            break;
        }
        if (!Wrap) {
            lines << paragraph;
            continue;
        }
        QTextLayout layout(paragraph, Font);
        QTextOption option;
        // Breaks between words where possible, but within a word that is wider than the box.
        option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
        layout.setTextOption(option);
        layout.beginLayout();
        for (QTextLine line = layout.createLine(); line.isValid(); line = layout.createLine()) {
            line.setLineWidth(room);
            if (lines.size() == fit) {
                // the rest goes on the last line that fits, to be ended with "…" below
                lines.last() += paragraph.mid(line.textStart());
                more = true;
                break;
            }
            lines << paragraph.mid(line.textStart(), line.textLength()).trimmed();
        }
        layout.endLayout();
    }
    if (more)
        lines.last() += QStringLiteral("…"); // ends elided below even when the line itself fits
    // Wrapping counts as a change when there are more lines than paragraphs. If nothing changed,
    // the original text is returned, so the trimming of the lines above has no effect on it.
    bool changed = more || (Wrap && lines.size() > Text.count(QLatin1Char('\n')) + 1);
    for (QString &line : lines)
        if (fm.horizontalAdvance(line) > room) {
            line = fm.elidedText(line, Qt::ElideRight, room);
            changed = true;
        }
    return changed ? lines.join(QLatin1Char('\n')) : Text;
}

// Accepts -1,234.50, ¥12.00 and 15%, but not "12.", as a digit must follow the point. A code made
// of digits alone counts as a number as well and is therefore shrunk, not wrapped.
bool IsPrintedNumber(const QString &Text)
{
    static const QRegularExpression number(QStringLiteral("^[-+]?[¥￥]?-?[\\d,]*\\.?\\d+%?$"));
    return number.match(Text.trimmed()).hasMatch();
}

void FitQRDBText(TQRItem &Label, const TPrintTable &DataSet, int OneLineTop, int TwoLineTop)
{
    FitQRExpr(Label, DataSet.CurText(Label.DataField), OneLineTop, TwoLineTop);
}

void FitLabelWidth(TQRItem &Label, int LeftLimit, int RightLimit, const QFont &Design, double MinPoints)
{
    Label.AutoSize = true;
    Label.WordWrap = false;
    // Starting from Design makes the result independent of an earlier fitting.
    Label.SetFont(Design);
    const int room = qMax(1, RightLimit - LeftLimit);
    // Steps are taken from the rounded size: from 12 points down to a minimum of 9 the font goes
    // through 16, 15, 14 and 13 px and stops there, since 13 px are 9.75 points and one less would
    // be below the minimum.
    while (Label.Width > room && FontPoints(Label.Font) - 1 >= MinPoints) {
        QFont f = Label.Font;
        SetFontPoints(f, FontPoints(f) - 1);
        Label.SetFont(f);
    }
    if (Label.Width > room) {
        // Two lines of the room there is, the second below the first.
        Label.AutoSize = false;
        // AutoSize has to be off for this, or printedText would return the text unwrapped. What
        // does not fit on the two lines is shortened by FitTextToBox when printing.
        Label.WordWrap = true;
        Label.Left = LeftLimit;
        Label.Width = room;
        Label.Height = 2 * TextHeightPx(Label.Font);
        return;
    }
    // A centred label is centred between the limits: 80 wide between 100 and 300 puts Left at 160.
    // Others keep their place and are moved just as far as needed to lie inside.
    if (Label.Alignment & Qt::AlignHCenter)
        Label.Left = LeftLimit + (room - Label.Width) / 2;
    else if (Label.Left < LeftLimit)
        Label.Left = LeftLimit;
    else if (Label.Left + Label.Width > RightLimit)
        Label.Left = RightLimit - Label.Width;
}
