#pragma once
// Our stand-in for the report platform: bands of labels, data texts, expressions and shapes laid
// out in screen pixels (96 per inch) on a page set in millimetres, paginated and painted with
// QPainter onto a QPrinter (a real printer, the preview, or a PDF file).
#include "printtable.h"

#include <QFont>
#include <QLine>
#include <QMarginsF>
#include <QObject>
#include <QPageSize>
#include <QPointer>
#include <functional>
#include <memory>
#include <vector>

class QPainter;
class QPrinter;

// Fonts are given in points and kept as pixel sizes at 96 dpi, so measuring and painting agree
// on every device.
QFont ReportFont(const QString &Family, double Points, bool Bold = false, bool Italic = false);
double FontPoints(const QFont &Font);
void SetFontPoints(QFont &Font, double Points);
int TextWidthPx(const QFont &Font, const QString &Text);
int TextHeightPx(const QFont &Font);
int MmToPx(double Mm);

class TQRItem
{
public:
    enum Kind { Label, DBText, Expr, Shape };
    enum ShapeKind { Rectangle, HorLine, VertLine };

    Kind kind = Label;
    QString Name;
    QString Caption;
    QString DataField;  // DBText
    QString Expression; // Expr: "COUNT", a page-number expression, or fields and quoted literals joined by "+"
    QFont Font;
    int Left = 0, Top = 0, Width = 0, Height = 0;
    Qt::Alignment Alignment = Qt::AlignLeft;
    bool AutoSize = true;
    bool WordWrap = false; // a fixed-size text breaks into lines anywhere
    // The band grows, for the record that prints it, to hold every line this text prints above
    // the band's bottom rule; the rules and frames that reach the band's bottom follow. Its print
    // event runs once more to measure it, so it must only fit the text.
    bool AutoStretch = false;
    bool Visible = true;
    bool Transparent = true;
    ShapeKind ShapeType = Rectangle;
    Qt::PenStyle Pen = Qt::SolidLine;
    int Tag = 0;
    bool HasTable = true; // DBText: bound to the report's table
    // Print event: may replace the text about to print (an empty text prints nothing).
    std::function<void(TQRItem &Item, QString &Value)> OnPrint;

    // A sizing label keeps its left, right or centre edge, by its alignment.
    void SetCaption(const QString &Text);
    void SetFont(const QFont &F);
    void Resize(); // recomputes width and height of a sizing label
};

class TQRBand
{
public:
    QString Name;
    int Height = 0;
    int Width = 0;
    bool Enabled = true;
    std::vector<std::unique_ptr<TQRItem>> Items;

    TQRItem *Add(TQRItem::Kind Kind, const QString &Name);
    TQRItem *AddShape(const QString &Name, TQRItem::ShapeKind Kind, int Left, int Top, int Width, int Height);
    TQRItem *Find(const QString &Name) const;
};

// One painted text: where its letters landed and whether some of them fell outside its box.
struct TRenderedItem {
    QString Name;
    QString Text;
    QRect Box;
    bool Clipped = false;
};

// What one painted page holds, as text and rules, for checks without a PDF reader.
struct TRenderedPage {
    QStringList Texts;
    std::vector<TRenderedItem> Items;
    std::vector<QLine> Rules; // every horizontal and vertical line, in band pixels
};

class TBandReport : public QObject
{
    Q_OBJECT
public:
    explicit TBandReport(QObject *Owner = nullptr);
    ~TBandReport() override;

    // Page set-up: a named size or a custom one (mm), orientation, margins (mm).
    QPageSize PageSize = QPageSize(QPageSize::A4);
    bool Landscape = false;
    QMarginsF MarginsMm = QMarginsF(10, 10, 10, 10); // left, top, right, bottom
    QString ReportTitle;
    TPrintTable Table1;

    TQRBand PageHeaderBand1, ColumnHeaderBand1, DetailBand1, SummaryBand1;

    // Band width in pixels: the page's printable width.
    int ContentWidthPx() const;
    int ContentHeightPx() const;
    QSizeF PageSizeMm() const;
    void UpdateBandWidths();

    // Runs the report once without painting and gives its page count.
    int Prepare();
    int PageCount() const { return m_pageCount; }
    // Paints every page on the printer (page size and margins are set here); false when the
    // printer could not be painted on (a file that cannot be written).
    bool Render(QPrinter *Printer);
    // False when the file was not written.
    bool PrintToPdf(const QString &FileName);
    // To a PDF file the user names; a file that could not be written is reported.
    void PrintToFile();
    // To the default printer; with none, PrintToFile.
    void Print();
    void Preview();
    // Text of every page of the last run (Prepare or Render).
    const std::vector<TRenderedPage> &RenderedPages() const { return m_pages; }

    // Free for the report's users; QuickRepEndPage reads and writes it.
    int Tag = 0;
    // Runs at the end of every page; StopRun() there ends the run after that page.
    std::function<void(TBandReport &Report)> OnEndPage;
    void StopRun() { m_stop = true; }

    // Set by the list printer for its preview's paper button.
    std::function<bool(QObject *Sender)> OnSetPaper;

    // Test seams: where Print() and Preview() hand the report (unset: printer and window).
    static std::function<void(TBandReport *)> &PrintHook();
    static std::function<void(QWidget *PreviewForm)> &PreviewHook();

    // Page size, orientation and full-page mode of a printer for this report.
    void SetupPrinter(QPrinter *Printer) const;

protected:
    virtual void BeforePrint() {}
    // After every run, painted or not.
    virtual void AfterPrint() {}
    // FitLabelWidth for this run only: the label is as its owner set it again after the run.
    void FitForRun(TQRItem *Label, int LeftLimit, int RightLimit, double MinPoints = 6);
    // The label as it is now comes back after the run, whatever the run's fitting changes.
    void KeepForRun(TQRItem *Label);

private:
    void run(QPainter *P, QPrinter *Printer);
    // Extra: the pixels the band grew by for this record (stretchOf).
    void paintBand(QPainter *P, const TQRBand &Band, int Y, int PageNo, int RecNo, int Extra = 0);
    // How much the band must grow for the current record to hold its stretching texts.
    int stretchOf(const TQRBand &Band, int PageNo, int RecNo) const;
    QString valueOf(TQRItem &Item, int PageNo, int RecNo) const;
    // The text an item prints (its print event applied): a number whole, smaller or "###", other
    // texts fitted to the item's box; Font gets the font it prints in.
    QString printedText(TQRItem &Item, int PageNo, int RecNo, QFont &Font) const;
    struct FittedItem {
        TQRItem *Item;
        QFont Font;
        int Left, Top, Width, Height;
        bool AutoSize, WordWrap, Visible;
        QString Caption;
    };
    std::vector<FittedItem> m_fitted;
    int m_pageCount = 0;
    bool m_stop = false;
    std::vector<TRenderedPage> m_pages;
};

// End-of-page handler: a report whose Tag is -1000 keeps in Tag the 1-based number of the record
// its table stands on and stops, so a one-page trial run tells how many records fit on a page.
void QuickRepEndPage(TBandReport &Report);

// How many characters as wide as "A" fit on one line of the label.
int LabelCharsPerLine(const TQRItem &Label);
// A label whose Tag is 0 first keeps its characters per line in Tag. The text (the label's field
// of the current record, or Text) cut at that many bytes either is the whole text, and the label
// sits at OneLineTop, or leaves a rest for a second line, and the label moves to TwoLineTop.
void FitQRDBText(TQRItem &Label, const TPrintTable &DataSet, int OneLineTop, int TwoLineTop);
void FitQRExpr(TQRItem &Label, const QString &Text, int OneLineTop, int TwoLineTop);
// A sizing label kept between LeftLimit and RightLimit (band pixels): from its Design font it
// shrinks down to MinPoints while too wide, then moves inside the limits (a centred one to the
// middle); a text still too wide breaks into two lines of the room there is.
void FitLabelWidth(TQRItem &Label, int LeftLimit, int RightLimit, const QFont &Design, double MinPoints = 6);

// A printed amount or count ("-1,234.50", "￥1999998.00", "85%"): it never breaks onto a second line.
bool IsPrintedNumber(const QString &Text);
// A text as it prints in a box: broken into lines at word boundaries (inside a word only when the
// word is longer than a line) when Wrap, and ended with "…" on the last line that fits when it is
// longer than the box. The text itself when it prints as it is.
QString FitTextToBox(const QString &Text, const QFont &Font, QSize Box, bool Wrap);

// Joins the named fields and quoted literals of a "+" expression for the current record.
QString EvalTemplateExpr(const TPrintTable &DataSet, const QString &Expr);
