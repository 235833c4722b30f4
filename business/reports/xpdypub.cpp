/*
 * Prints a business document: header labels, a table with weighted columns, and a summary with the
 * amount in figures and in Chinese capitals. makePrinter creates the report and ApplyPrintTemplate
 * shapes it from a template; the DocSet functions then fill the labels and others the rows of
 * Table1. While printing, BeforePrint fits neighbouring texts to each other and Table1AfterScroll
 * refits two-line cells. Narrow, set for paper under 90 mm, selects the roll layout that many
 * methods branch on. Labels are filled after the template is applied, because the layout step
 * resets some captions.
 */
#include "xpdypub.h"

#include "gbk.h"
#include "qorjcunit.h"
#include "textfmt.h"

#include <algorithm>
#include <cmath>

namespace {
const QString Song = QStringLiteral("宋体");
const QString Kai = QStringLiteral("楷体_GB2312");
const QString Hei = QStringLiteral("黑体");
// Digits is indexed by the digit's value, Units by the place counted up from the cent: place 0 is
// 分, place 2 is 元, place 6 is 万. The order of the characters is therefore fixed, and 15 places is
// the limit.
const QString Digits = QStringLiteral("零壹贰叁肆伍陆柒捌玖");
const QString Units = QStringLiteral("分角元拾佰仟万拾佰仟亿拾佰仟万");
constexpr double BaseFontPt = 9.75; // the report's 13-pixel base font
constexpr double MinFontPt = 4;
// The amount in words shrinks to this size before its last characters give way.
constexpr double kSmallestWordsPt = 6;

// The caption goes in last, once font, position and alignment are set, because setting it can
// change the label's size and place.
TQRItem *label(TQRBand &band, const QString &name, const QString &caption, const QFont &font, int left, int top,
               Qt::Alignment align = Qt::AlignLeft)
{
    TQRItem *i = band.Add(TQRItem::Label, name);
    i->Font = font;
    i->Left = left;
    i->Top = top;
    i->Alignment = align;
    i->SetCaption(caption);
    return i;
}

Qt::Alignment alignOf(const QString &digit)
{
    // Column alignment from one template character: 1 centres, a digit from 2 up aligns right, and
    // 0, an empty entry or anything else aligns left.
    if (digit.size() != 1 || !digit.at(0).isDigit() || digit == QLatin1String("0"))
        return Qt::AlignLeft;
    return digit == QLatin1String("1") ? Qt::AlignHCenter : Qt::AlignRight;
}

// Header and footer labels that a roll printout leaves out.
void hideOnRoll(TXPDYPub *p, TQRItem *item)
{
    // Narrow is read at print time, so the hook may be installed before the layout is chosen.
    item->OnPrint = [p](TQRItem &it, QString &value) {
        if (!it.Visible || p->Narrow)
            value.clear();
    };
}

// A zero prints as nothing, money ("0.00") included.
void BlankZeroPrint(TQRItem &, QString &Value)
{
    // Text that is not a number also converts to 0; the flag tells it apart, so it stays.
    bool number = false;
    if (Value.toDouble(&number) == 0 && number)
        Value.clear();
}

// Puts a line break after what fits on the first line. With room for 6 bytes, 商品名称 becomes 商品名 and
// 称, a Chinese character taking two; text that fits is left alone.
void WrapExprPrint(TQRItem &Item, QString &Value)
{
    const QString first = FitFirstLine(Value, CharsPerLine(Item));
    if (Value.size() > first.size())
        Value = first + QStringLiteral("\r\n") + Value.mid(first.size());
}
} // namespace

TXPDYPub::TXPDYPub(QObject *Owner) : TBandReport(Owner)
{
    // A first size so that the bands have a width; BuildColumns sets the template's own.
    PageSize = QPageSize(QSizeF(210, 120), QPageSize::Millimeter, QString(), QPageSize::ExactMatch);
    MarginsMm = QMarginsF(10, 5, 10, 5);
    PageHeaderBand1.Height = 84;
    ColumnHeaderBand1.Height = 26;
    DetailBand1.Height = 25;
    SummaryBand1.Height = 56;
    UpdateBandWidths();
    const int w = ContentWidthPx();

    TQRBand &h = PageHeaderBand1;
    QRBTF = label(h, QStringLiteral("QRBTF"), QStringLiteral("商 品 销 售 单"), ReportFont(Hei, 12), 0, 12,
                  Qt::AlignHCenter);
    QRShape3 = h.AddShape(QStringLiteral("QRShape3"), TQRItem::HorLine, 0, 30, 0, 1);
    QRLabelGSMCF =
        label(h, QStringLiteral("QRLabelGSMCF"), QStringLiteral("公司名称"), ReportFont(Kai, 11, true, true), 2, 13);
    QRLabelLXDHF = label(h, QStringLiteral("QRLabelLXDHF"), QStringLiteral("批发热线:"), ReportFont(Song, 9), 2, 35);
    QRBHF = label(h, QStringLiteral("QRBHF"), QStringLiteral("单据号:DB2009071100006"), ReportFont(Song, 9), 0, 35,
                  Qt::AlignRight);
    QRLianSMF =
        label(h, QStringLiteral("QRLianSMF"), QStringLiteral("QRLianSMF"), ReportFont(Song, 7, false, true), 0, 36);
    QRXMF = label(h, QStringLiteral("QRXMF"), QStringLiteral("客户:"), ReportFont(Song, 9), 2, 51);
    QRSKRQF = label(h, QStringLiteral("QRSKRQF"), QStringLiteral("日期:"), ReportFont(Song, 9), 0, 53, Qt::AlignRight);
    QRBDQKF = label(h, QStringLiteral("QRBDQKF"), QStringLiteral("本单欠款:12344"), ReportFont(Song, 8), 2, 68);
    QRLabelDTF = label(h, QStringLiteral("QRLabelDTF"), QStringLiteral("2011-12-13 14:38:24"), ReportFont(Song, 7), 0,
                       70, Qt::AlignRight);

    QRShapeBTKJ = ColumnHeaderBand1.AddShape(QStringLiteral("QRShapeBTKJ"), TQRItem::Rectangle, 0, 0, w, 26);
    // The frame begins a pixel above its band and is 26 high in a band of 25, so its top edge
    // falls on the bottom edge of the frame before and the border is not drawn double. QRShapeHJKJ
    // does the same.
    QRShapeMXKJ = DetailBand1.AddShape(QStringLiteral("QRShapeMXKJ"), TQRItem::Rectangle, 0, -1, w, 26);

    TQRBand &s = SummaryBand1;
    QRShapeHJKJ = s.AddShape(QStringLiteral("QRShapeHJKJ"), TQRItem::Rectangle, 0, -1, w, 26);
    QRLabel11 = label(s, QStringLiteral("QRLabel11"), QStringLiteral("合计(大写)"), ReportFont(Song, 9), 4, 6);
    // This label is both the first character of the amount in words and the pattern for the
    // others, QRJEDX2 and up, which ShowAmountInWords adds.
    QRJEDX1 = label(s, QStringLiteral("QRJEDX1"), QStringLiteral("金额大写:"), ReportFont(Kai, 9), 70, 7);
    QRXXHJF = label(s, QStringLiteral("QRXXHJF"), QStringLiteral("小写:"), ReportFont(Song, 9), 0, 6, Qt::AlignRight);
    QRYWYF = label(s, QStringLiteral("QRYWYF"), QStringLiteral("业务:"), ReportFont(Song, 9), 3, 29);
    QRLabelQMF =
        label(s, QStringLiteral("QRLabelQMF"), QStringLiteral("欠款签名:"), ReportFont(Song, 9), 0, 29, Qt::AlignRight);
    QRShape21 = s.AddShape(QStringLiteral("QRShape21"), TQRItem::HorLine, 0, 48, 88, 1);
    QRShape21->Pen = Qt::DotLine;

    for (TQRItem *i : {QRLabelQMF, QRLabelGSMCF, QRLabelLXDHF, QRLianSMF, QRBDQKF, QRLabelDTF})
        hideOnRoll(this, i);
    // A roll hides the company label in the header, so this line prints the company's name instead
    // of its own text. It is read when printing, so a name set later still counts.
    QRYWYF->OnPrint = [this](TQRItem &, QString &value) {
        if (Narrow)
            value = QRLabelGSMCF->Caption;
    };
    // Comes last because it positions all the items created above.
    SetPageWidth(w);
}

// Removes what BuildColumns added, known by the leading underscore in the name. Erasing destroys
// the items, so the lists and TwoLineCells that point to them must be emptied in the same step.
void TXPDYPub::clearColumns()
{
    for (TQRBand *b : {&ColumnHeaderBand1, &DetailBand1}) {
        auto &v = b->Items;
        v.erase(
            std::remove_if(v.begin(), v.end(),
                           [](const std::unique_ptr<TQRItem> &i) { return i->Name.startsWith(QLatin1String("_")); }),
            v.end());
    }
    ColumnTitles.clear();
    ColumnCells.clear();
    for (auto &c : TwoLineCells)
        c = nullptr;
    // TwoLineCount is the index of the last two-line column, so -1 means there is none.
    TwoLineCount = -1;
}

// Switches fonts, heights, alignments and fixed captions between sheet and roll. Left edges are
// not set here: SetPageWidth must follow, as it works from the label widths that result.
void TXPDYPub::SetNarrowLayout(bool On)
{
    Narrow = On;
    QFont f = QRBTF->Font;
    SetFontPoints(f, On ? 9 : 12);
    QRBTF->SetFont(f);
    f = QRLabelGSMCF->Font;
    SetFontPoints(f, On ? 9 : 11);
    QRLabelGSMCF->SetFont(f);
    QRLabelGSMCF->Top = On ? 35 : 13;
    // The hotline and summary labels do not print on a roll, so their places matter for the sheet
    // alone.
    if (!On) {
        QRLabelLXDHF->Top = 35;
        QRBDQKF->Top = 68;
        PageHeaderBand1.Height = 84;
    }
    QRXMF->Top = On ? 68 : 51;
    QRBHF->Top = On ? 37 : 35;
    QRBHF->Alignment = On ? Qt::AlignLeft : Qt::AlignRight;
    QRSKRQF->Top = 53;
    QRSKRQF->Alignment = On ? Qt::AlignLeft : Qt::AlignRight;
    QRLabelDTF->Top = 70;
    QRLabel11->SetCaption(On ? QStringLiteral("合计金额") : QStringLiteral("合计(大写)"));
    // The roll shows no amount in words, and ShowAmountInWords returns early there.
    QRJEDX1->SetCaption(On ? QString() : QStringLiteral("金额大写:"));
    QRShape21->Pen = On ? Qt::NoPen : Qt::DotLine;
}

void TXPDYPub::CentreTitle()
{
    QRBTF->Left = (PageWidth - QRBTF->Width) / 2;
    QRShape3->Left = QRBTF->Left;
    QRShape3->Width = QRBTF->Width;
}

// Stretches the frames to W and places the labels against its edges. It reads Narrow and the
// current label widths, so both must be settled before.
void TXPDYPub::SetPageWidth(int W)
{
    PageWidth = W;
    for (TQRItem *r : {QRShapeBTKJ, QRShapeMXKJ, QRShapeHJKJ})
        r->Width = W;
    CentreTitle();
    if (Narrow) {
        for (TQRItem *i : {QRBHF, QRSKRQF, QRLabelDTF, QRLianSMF, QRShape21})
            i->Left = 2;
        QRXXHJF->Left = W - QRXXHJF->Width - 2;
    } else {
        for (TQRItem *i : {QRBHF, QRSKRQF, QRLabelDTF})
            i->Left = W - i->Width;
        QRLianSMF->Left = (W - QRLianSMF->Width) / 2;
        QRXXHJF->Left = W - QRXXHJF->Width - 2;
        QRShape21->Left = W - QRShape21->Width;
    }
    // Ends where the signature line starts, so that line has to be placed first.
    QRLabelQMF->Left = QRShape21->Left - QRLabelQMF->Width;
}

// Changes the pens of the frames. The lines between columns are created by BuildColumns according
// to Ruled, so this must be called before it.
void TXPDYPub::SetRuled(bool On)
{
    Ruled = On;
    for (TQRItem *r : {QRShapeBTKJ, QRShapeMXKJ, QRShapeHJKJ})
        r->Pen = On ? Qt::SolidLine : Qt::NoPen;
}

// Rebuilds the column titles and cells from the template's lists, the entries of which belong
// together by position. Weights shares out the page width, and its length decides the number of
// columns. TotalWidth is the paper's width in millimetres.
void TXPDYPub::BuildColumns(int TotalWidth, const std::vector<qint16> &Weights, const QString &Captions,
                            const QString &Fields, const QString &Aligns, const QString &TwoLineFields,
                            const QString &ZeroFields)
{
    clearColumns();
    PageSize = QPageSize(QSizeF(TotalWidth, 120), QPageSize::Millimeter, QString(), QPageSize::ExactMatch);
    // Margins depend on Narrow, the band width on the margins and the page width on the band, so
    // the next steps keep this order. A paper of 80 is a roll, one of 90 a sheet.
    SetNarrowLayout(TotalWidth < 90);
    MarginsMm = Narrow ? QMarginsF(5, 0, 5, 5) : QMarginsF(10, 5, 10, 5);
    UpdateBandWidths();
    SetPageWidth(ColumnHeaderBand1.Width);

    const int n = int(Weights.size());
    // The lists are cut or filled up to n entries, so the lookups by i below stay in range even
    // when a template's list is short.
    const QStringList caps = SplitToFields(Captions, n, QLatin1Char(','));
    const QStringList fields = SplitToFields(Fields, n, QLatin1Char(','));
    const QStringList aligns = SplitToFields(Aligns, n, QChar(0));
    const int twoLineSize = TwoLineFontSize(QRShapeMXKJ->Height);
    double sum = 0;
    for (qint16 w : Weights)
        sum += w;
    // Weights that sum to nothing give no width (nothing to share out).
    const double scale = sum > 0 ? PageWidth / sum : 0.0;
    TwoLineCount = -1;

    // Positions come from the running weight, not from added pixel widths, so rounding does not
    // build up: seven equal columns on 100 pixels start the last one at 85, where adding widths of
    // 14 would give 84.
    double o = 0;
    for (int i = 0; i < n; ++i) {
        const double w = Weights[size_t(i)];
        const bool last = i == n - 1;
        const int colW = int(w * scale);

        TQRItem *t = ColumnHeaderBand1.Add(TQRItem::Label, QStringLiteral("_QRTitle%1").arg(i));
        t->Font = ReportFont(Song, BaseFontPt);
        t->SetCaption(caps.at(i));
        // A long title shrinks point by point. If it is still too wide at the smallest size it
        // stays so, and centring lets it overhang on both sides.
        while (t->Width > colW && FontPoints(t->Font) > MinFontPt) {
            QFont f = t->Font;
            SetFontPoints(f, FontPoints(f) - 1);
            t->SetFont(f);
        }
        t->Left = int(o * scale) + QRShapeBTKJ->Left + int((w * scale - t->Width) / 2) + 1;
        t->Top = QRShapeBTKJ->Top + (QRShapeBTKJ->Height - t->Height) / 2 + 1;
        ColumnTitles.push_back(t);
        // The frame's right edge closes the last column, so it gets no line.
        if (Ruled && !last)
            ColumnHeaderBand1.AddShape(QStringLiteral("_QRTitleLine%1").arg(i), TQRItem::VertLine,
                                       int((o + w) * scale) + QRShapeBTKJ->Left, QRShapeBTKJ->Top, 1,
                                       QRShapeBTKJ->Height);

        const QString field = fields.at(i);
        TQRItem *d;
        // A first column titled 序号 prints the running count, whatever field the template names for
        // it.
        if (i == 0 && caps.at(0) == QStringLiteral("序号")) {
            d = DetailBand1.Add(TQRItem::Expr, QStringLiteral("_QRCell%1").arg(i));
            d->Expression = QStringLiteral("COUNT");
        } else if (field.contains(QLatin1Char('+'))) {
            d = DetailBand1.Add(TQRItem::Expr, QStringLiteral("_QRCell%1").arg(i));
            d->Expression = field;
        } else {
            d = DetailBand1.Add(TQRItem::DBText, QStringLiteral("_QRCell%1").arg(i));
            d->DataField = field;
        }
        d->AutoSize = false;
        d->Font = ReportFont(Song, FontSize);
        // Leaves 2 pixels free on either side, together with the left edge set next.
        d->Width = colW - 4;
        d->Left = int(o * scale) + QRShapeMXKJ->Left + 2;
        d->Height = TextHeightPx(d->Font);
        d->Top = QRShapeMXKJ->Top + (QRShapeMXKJ->Height - d->Height) / 2;
        d->Alignment = (i == 0 && caps.at(0) == QStringLiteral("序号")) ? Qt::AlignHCenter : alignOf(aligns.at(i));
        // A field in both lists is treated as a two-line column and does not get the zero
        // blanking.
        if (!field.isEmpty() && InTemplateFieldList(field, TwoLineFields, false)) {
            ++TwoLineCount;
            // The first five such cells are stored for refitting. The count itself runs on, which
            // is why Table1AfterScroll also checks for 5.
            if (TwoLineCount < 5) {
                TwoLineCells[TwoLineCount] = d;
                d->OnPrint = WrapExprPrint;
            }
            SetFontPoints(d->Font, twoLineSize);
            d->Height = DetailBand1.Height;
        } else if (!field.isEmpty() && InTemplateFieldList(field, ZeroFields, false)) {
            d->OnPrint = BlankZeroPrint;
        }
        ColumnCells.push_back(d);
        if (Ruled && !last)
            DetailBand1.AddShape(QStringLiteral("_QRCellLine%1").arg(i), TQRItem::VertLine,
                                 int((o + w) * scale) + QRShapeMXKJ->Left, QRShapeMXKJ->Top, 1, QRShapeMXKJ->Height);
        o += w;
    }
    Table1.AfterScroll = [this]() { Table1AfterScroll(); };
}

// Fits the labels into the room their neighbours leave. The order matters: the hotline comes
// before the copies note, which starts at its end, and the amount in figures before the amount in
// words, which ends in front of it.
void TXPDYPub::BeforePrint()
{
    const int W = PageWidth;
    // Hidden or empty labels take no room, so their neighbours may spread up to the edge.
    auto shown = [](const TQRItem *i) { return i->Visible && !i->Caption.isEmpty(); };
    // On a roll these texts stand on lines of their own, so each may use the width up to the right
    // edge.
    if (Narrow) {
        for (TQRItem *i : {QRBHF, QRSKRQF, QRXMF, QRYWYF})
            if (shown(i))
                FitForRun(i, i->Left, W - 2);
        return;
    }
    // The right-hand texts keep their place; what stands left of them gives way.
    if (shown(QRLabelGSMCF))
        FitForRun(QRLabelGSMCF, QRLabelGSMCF->Left, QRBTF->Left - 6);
    const int number = shown(QRBHF) ? QRBHF->Left : W;
    if (shown(QRLabelLXDHF))
        FitForRun(QRLabelLXDHF, QRLabelLXDHF->Left, number - 6);
    if (shown(QRLianSMF)) {
        const int phone = shown(QRLabelLXDHF) ? QRLabelLXDHF->Left + QRLabelLXDHF->Width : 0;
        FitForRun(QRLianSMF, phone + 6, number - 6, 5);
        // Normally the note sits right above the partner's line, but not higher than just below
        // the title.
        if (QRLianSMF->WordWrap) // two lines under the title, above the partner's line
            QRLianSMF->Top = qMax(QRBTF->Top + QRBTF->Height + 1, QRXMF->Top - QRLianSMF->Height - 1);
    }
    if (shown(QRXMF))
        FitForRun(QRXMF, QRXMF->Left, (shown(QRSKRQF) ? QRSKRQF->Left : W) - 8);
    if (shown(QRBDQKF))
        FitForRun(QRBDQKF, QRBDQKF->Left, (shown(QRLabelDTF) ? QRLabelDTF->Left : W) - 8);
    if (shown(QRYWYF))
        FitForRun(QRYWYF, QRYWYF->Left, (shown(QRLabelQMF) ? QRLabelQMF->Left : W) - 8);
    // The figures are squeezed only when they come within 40 pixels of where the words begin;
    // otherwise they keep their size.
    if (shown(QRXXHJF) && QRXXHJF->Left < QRJEDX1->Left + 40)
        FitForRun(QRXXHJF, QRJEDX1->Left + 40, W - 2);
    fitAmountInWords(shown(QRXXHJF) ? QRXXHJF->Left - 8 : W - 2);
}

// The amount in words ends before the amount in figures: its characters close up and shrink
// together, and when even the smallest size does not fit, the last ones give way to "…".
void TXPDYPub::fitAmountInWords(int Right)
{
    std::vector<TQRItem *> chars;
    // The characters form an unbroken series of labels, so the first one missing, hidden or empty
    // ends the amount.
    for (int n = 1; n <= 20; ++n) {
        TQRItem *l = SummaryBand1.Find(QStringLiteral("QRJEDX%1").arg(n));
        if (!l || !l->Visible || l->Caption.isEmpty())
            break;
        chars.push_back(l);
    }
    if (chars.empty())
        return;
    const int left = chars.front()->Left;
    const int end = chars.back()->Left + chars.back()->Width;
    if (end <= Right)
        return;
    const double design = FontPoints(QRJEDX1->Font);
    // Room of 240 for 300 pixels gives 0.8. Room of 150 would give 0.5, but with a 9-point design
    // font the floor of 6 points holds it at about 0.67, and the text may then still be too wide.
    const double scale = std::max(double(kSmallestWordsPt) / design, double(Right - left) / double(end - left));
    for (TQRItem *l : chars) {
        KeepForRun(l);
        QFont f = l->Font;
        // Unit characters are 3 points smaller than the digits, so their lower limit is 3 points
        // less as well.
        SetFontPoints(f, std::max(double(kSmallestWordsPt) - 3, FontPoints(f) * scale));
        l->SetFont(f);
        // Distances from the first character shrink by the same factor: at 0.8, a label 30 pixels
        // along moves to 24.
        l->Left = left + int((l->Left - left) * scale);
    }
    // still too wide: the characters past the room go, the last one kept says so
    for (size_t i = 0; i < chars.size(); ++i) {
        TQRItem *l = chars[i];
        if (l->Left + l->Width <= Right)
            continue;
        // If the seventh of eight characters is the first to pass the edge, the sixth becomes the
        // ellipsis and the last two are hidden. If even the first one passes it, that one turns
        // into the ellipsis.
        const size_t last = i > 0 ? i - 1 : 0;
        chars[last]->SetCaption(QStringLiteral("…"));
        for (size_t k = last + 1; k < chars.size(); ++k)
            chars[k]->Visible = false;
        break;
    }
}

// Refits the stored two-line cells to the record the table now stands on; with a TwoLineCount of
// -1 the loop does not run.
void TXPDYPub::Table1AfterScroll()
{
    for (int k = 0; k <= TwoLineCount && k < 5; ++k)
        if (TwoLineCells[k])
            WrapTwoLineCell(*TwoLineCells[k], Table1, 6, 1);
}

// Gives each character of the amount its own label, with digits and units alternating in different
// fonts. Labels are reused from amount to amount.
void TXPDYPub::ShowAmountInWords(const QString &Text)
{
    if (Narrow)
        return;
    const bool sign = Text.startsWith(QStringLiteral("负"));
    for (int n = 1; n <= 20; ++n) {
        const QString name = QStringLiteral("QRJEDX%1").arg(n);
        // A shorter amount than the last one leaves labels over, which are emptied. They were
        // created in order, so the first missing name means that there are no more.
        if (Text.size() < n) {
            if (TQRItem *l = SummaryBand1.Find(name)) {
                l->SetCaption(QString());
                continue;
            }
            break;
        }
        // For n = 1 the name is that of QRJEDX1, so the pattern label itself comes back and no
        // copy is made.
        TQRItem *l = CloneLabel(this, QRJEDX1, name);
        // Without a sign the digits stand at odd places, as in 壹元; a leading 负 moves them to even
        // ones, as in 负壹元.
        const bool digit = sign ? n % 2 == 0 : n % 2 == 1;
        // the first label may carry the sign in the unit font since an earlier amount
        QFont f = QRJEDX1->Font;
        int top = QRJEDX1->Top, shift = 0;
        if (digit)
            f.setFamily(Kai);
        else {
            f.setFamily(Song);
            // A sign in first place keeps the full size; units after it are set smaller, 3 pixels
            // lower and 2 to the right.
            if (n > 1) {
                SetFontPoints(f, FontPoints(f) - 3);
                top += 3;
                shift = 2;
            }
        }
        l->Font = f;
        l->Top = top;
        l->Alignment = Qt::AlignLeft;
        l->SetCaption(Text.mid(n - 1, 1));
        // Set after the caption, which may move the label. Characters stand 15 pixels apart: from
        // 70, the second one, a unit, goes to 87 and the third to 100.
        l->Left = QRJEDX1->Left + 15 * (n - 1) + shift;
    }
}

// ---------------------------------------------------------------------------------------------

TQRItem *CloneLabel(TXPDYPub *Printer, TQRItem *Template, const QString &Name)
{
    // Looks for the band that holds Template itself, compared by address. A template found in none
    // of the four bands gives null.
    TQRBand *band = nullptr;
    for (TQRBand *b :
         {&Printer->PageHeaderBand1, &Printer->ColumnHeaderBand1, &Printer->DetailBand1, &Printer->SummaryBand1})
        for (const auto &i : b->Items)
            if (i.get() == Template)
                band = b;
    if (!band)
        return nullptr;
    TQRItem *l = band->Find(Name);
    if (!l) {
        l = band->Add(TQRItem::Label, Name);
        l->Transparent = true;
    }
    // Font and top are renewed on a reused label as well; caption and left edge are up to the
    // caller.
    l->Font = Template->Font;
    l->Top = Template->Top;
    return l;
}

// Measures on the first call and keeps the result in Tag. After a change of font or width Tag must
// go back to 0, or the old number is used.
int CharsPerLine(TQRItem &Control)
{
    if (Control.Tag == 0)
        Control.Tag = LabelCharsPerLine(Control);
    return Control.Tag;
}

// Finds the largest whole size from 12 down at which two lines fit into Height less 4 pixels. A
// height of 26 leaves 22, so a line may be 11 tall. The smallest size is returned even if it does
// not fit.
int TwoLineFontSize(int Height)
{
    int size = 12;
    while (size > int(MinFontPt) && Height - 4 < 2 * TextHeightPx(ReportFont(Song, size)))
        --size;
    return size;
}

QString FitFirstLine(const QString &Text, int Limit)
{
    const QString first = Gbk::cutBytes(Text, Limit);
    // a Latin word ("P60") cut in two goes whole onto the next line, unless it fills the line
    const auto inWord = [](QChar c) { return c.unicode() < 0x80 && c.isLetterOrNumber(); };
    // With a limit of 6, 手机P60 is first cut to 手机P6. The cut falls inside P60, so the line goes
    // back to 手机 and the whole word moves down.
    if (first.size() < Text.size() && !first.isEmpty() && inWord(first.back()) && inWord(Text.at(first.size()))) {
        qsizetype start = first.size();
        while (start > 0 && inWord(first.at(start - 1)))
            --start;
        // A word that begins the line has nowhere to go back to, so ABCDEFGH with a limit of 6
        // stays cut after ABCDEF.
        if (start > 0)
            return first.left(start);
    }
    return first;
}

// A data text is fitted from its field. An expression has to be evaluated here first, because the
// number of lines depends on its value for the current record.
void WrapTwoLineCell(TQRItem &Cell, const TPrintTable &DataSet, int OneLineTop, int TwoLineTop)
{
    if (Cell.kind == TQRItem::DBText)
        FitQRDBText(Cell, DataSet, OneLineTop, TwoLineTop);
    else
        FitQRExpr(Cell, EvalTemplateExpr(DataSet, Cell.Expression), OneLineTop, TwoLineTop);
}

// Returns exactly Count entries, for a Count of zero or more: extra ones are dropped and missing
// ones are empty. With a null Separator each character is an entry, so 021 gives 0, 2 and 1; an
// empty Text gives empty entries only.
QStringList SplitToFields(const QString &Text, int Count, QChar Separator)
{
    QStringList parts;
    if (Separator.isNull()) {
        for (const QChar c : Text)
            parts << QString(c);
    } else if (!Text.isEmpty()) {
        parts = Text.split(Separator);
    }
    while (parts.size() > Count)
        parts.removeLast();
    while (parts.size() < Count)
        parts << QString();
    return parts;
}

bool InTemplateFieldList(const QString &Entry, const QString &List, bool IgnoreCase)
{
    // The commas around both sides make whole entries match: SL is not found in SL2,DJ. An empty
    // Entry would be found in an empty List, so BuildColumns tests for an empty field before it
    // asks.
    const QString e = QLatin1Char(',') + Entry + QLatin1Char(',');
    const QString l = QLatin1Char(',') + List + QLatin1Char(',');
    return IgnoreCase ? l.toUpper().contains(e.toUpper()) : l.contains(e);
}

// Writes each digit with its unit, zeros included: 12.5 is 1250 cents and gives 壹拾贰元伍角零分. Places
// sets the rounding; the result still runs down to 分.
QString AmountInChineseCapitals(int Places, bool WithSign, double Amount)
{
    const double p = std::pow(10.0, Places);
    // at cents the amount in words is the amount in figures, rounded as money is
    double v = Places == 2 ? TextFmt::roundCents(Amount) : std::nearbyint(Amount * p) / p;
    // Tested after rounding, so 0.004 at two places counts as zero, and so does -0.004, without a
    // sign.
    if (v == 0)
        return QStringLiteral("零元零角零分");
    QString prefix;
    if (v < 0) {
        v = -v;
        if (WithSign)
            prefix = QStringLiteral("负");
    }
    const double hundredths = double(TextFmt::toCents(v));
    // Beyond 15 digits there is no unit left in Units, so the result is empty.
    if (hundredths >= 1e15)
        return {};
    // At least three digits, so that 元 is present in small amounts: 5 cents become 005 and read
    // 零元零角伍分.
    const QString s = QString::number(qint64(hundredths)).rightJustified(3, QLatin1Char('0'));
    QString out;
    for (int pos = 0; pos < s.size(); ++pos) {
        const int d = s.at(s.size() - 1 - pos).digitValue();
        out.prepend(QString(Digits.at(d)) + Units.at(pos));
    }
    return prefix + out;
}

// ---------------------------------------------------------------------------------------------

void ApplyPrintTemplate(TXPDYPub *Printer, const QString &Key)
{
    if (!Printer)
        return;
    if (PrintTemplates.empty())
        LoadPrintTemplates();
    const TPrintTemplate *t = FindPrintTemplate(Key);
    // An unknown key leaves the printer as it was.
    if (!t)
        return;
    std::vector<qint16> weights;
    for (const QString &w : SplitQuoted(t->ColWidths, QLatin1Char(','))) {
        bool ok = false;
        const int v = w.trimmed().toInt(&ok);
        // An unreadable weight counts as 0 but keeps its place, so the later weights still match
        // their captions and fields.
        weights.push_back(ok ? qint16(v) : 0);
    }
    // Font size and ruling are read by BuildColumns, so they are set before it. In Flags, 1 turns
    // on the ruling, 2 the print time and 4 the copies note.
    Printer->FontSize = quint8(t->FontSize);
    Printer->SetRuled(t->Flags & 1);
    Printer->QRLabelDTF->Visible = t->Flags & 2;
    Printer->QRLianSMF->Visible = t->Flags & 4;
    Printer->BuildColumns(t->TotalWidth, weights, t->Captions, t->Fields, t->Aligns, t->TwoLineFields, t->ZeroFields);
}

static void makePrinter(TXPDYPub *&Printer, QObject *Owner, int Kind)
{
    // Replaces a printer that already exists, so the variable must be null or point to a live one.
    // It is null while the new one is being built.
    delete Printer;
    Printer = nullptr;
    Printer = new TXPDYPub(Owner);
    ApplyPrintTemplate(Printer, TemplateKey(Kind));
}

void CreateDocPrinter(TXPDYPub *&Printer, TQORJCForm *Owner, int Kind)
{
    makePrinter(Printer, Owner, Kind);
}

// Differs from CreateDocPrinter only in the type of the owner.
void CreateDocPrinterForFrame(TXPDYPub *&Printer, QWidget *Owner, int Kind)
{
    makePrinter(Printer, Owner, Kind);
}

void DocSetTitle(TXPDYPub *Printer, const QString &Text)
{
    // Caption only: every title is as wide as the design caption it was centred with.
    const int left = Printer->QRBTF->Left;
    Printer->QRBTF->SetCaption(Text);
    // Setting the caption may move the label. The old edge keeps the title level with the
    // underline that CentreTitle placed at the same spot.
    Printer->QRBTF->Left = left;
}

// BeforePrint takes this label's left edge as the limit for the hotline and the copies note.
void DocSetNumber(TXPDYPub *Printer, const QString &Text)
{
    Printer->QRBHF->SetCaption(Text);
}

void DocSetDate(TXPDYPub *Printer, const QString &Text)
{
    Printer->QRSKRQF->SetCaption(Text);
}

void DocSetCopiesNote(TXPDYPub *Printer, const QString &Text)
{
    Printer->QRLianSMF->SetCaption(Text);
    // Centred again by hand because the new text has another width; BeforePrint may still move it
    // between its neighbours on a sheet.
    Printer->QRLianSMF->Left = (Printer->PageWidth - Printer->QRLianSMF->Width) / 2;
}

void DocSetPrintTime(TXPDYPub *Printer, const QString &Text)
{
    Printer->QRLabelDTF->SetCaption(Text);
}

// On a sheet this text gives way to the date when both are long.
void DocSetPartner(TXPDYPub *Printer, const QString &Text)
{
    Printer->QRXMF->SetCaption(Text);
}

void DocSetSummary(TXPDYPub *Printer, const QString &Text)
{
    Printer->QRBDQKF->SetCaption(Text);
}

void DocSetHotline(TXPDYPub *Printer, const QString &Text)
{
    Printer->QRLabelLXDHF->SetCaption(Text);
}

void DocSetCompany(TXPDYPub *Printer, const QString &Text)
{
    Printer->QRLabelGSMCF->SetCaption(Text);
}

void DocSetSalesman(TXPDYPub *Printer, const QString &Text)
{
    Printer->QRYWYF->SetCaption(Text);
}

void DocSetSignature(TXPDYPub *Printer, const QString &Text)
{
    Printer->QRLabelQMF->SetCaption(Text);
}

// Always two decimals, so 12.5 prints as ￥12.50. On a sheet this label's left edge is also where
// the amount in words has to end.
void DocSetAmountFigures(TXPDYPub *Printer, double Amount)
{
    Printer->QRXXHJF->SetCaption(QStringLiteral("￥") + TextFmt::fixed(Amount, 2));
}

void DocSetAmountInWords(TXPDYPub *Printer, double Amount)
{
    // a negative amount (a reversal, a refund) is not to read as money received
    Printer->ShowAmountInWords(AmountInChineseCapitals(2, true, Amount));
}

void DocLoadGrid(TXPDYPub *Printer, const TQorExGrid *Grid)
{
    GridToDataSet(Grid, Printer->Table1, QString());
}

void DocAppendGridRows(TXPDYPub *Printer, const TQorExGrid *Grid)
{
    AppendGridRows(Grid, Printer->Table1);
}

// Gives access to a field of Table1 by name, for rows that are built by hand and not loaded from a
// grid.
TPrintFieldRef DocField(TXPDYPub *Printer, const QString &FieldName)
{
    return Printer->Table1.Field(FieldName);
}

void DocAppend(TXPDYPub *Printer)
{
    Printer->Table1.Append();
}

void DocInsert(TXPDYPub *Printer)
{
    Printer->Table1.Insert();
}

void DocPost(TXPDYPub *Printer)
{
    Printer->Table1.Post();
}

void DocFirst(TXPDYPub *Printer)
{
    Printer->Table1.First();
}
