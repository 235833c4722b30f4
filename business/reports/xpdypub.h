#pragma once
// TXPDYPub, the document printer: one layout for every business document, built from the print
// template of the document's kind and the shop's chosen format, filled by the owner before each
// preview or print through the DocSet* setters and DocLoadGrid.
#include "bandreport.h"
#include "printtemplates.h"

class TQORJCForm;
class TQorExGrid;
class QWidget;

class TXPDYPub : public TBandReport
{
    Q_OBJECT
public:
    explicit TXPDYPub(QObject *Owner = nullptr);

    // Page header
    TQRItem *QRBTF, *QRShape3, *QRLabelGSMCF, *QRLabelLXDHF, *QRBHF, *QRLianSMF, *QRXMF, *QRSKRQF, *QRBDQKF,
        *QRLabelDTF;
    // Column titles, line, total
    TQRItem *QRShapeBTKJ, *QRShapeMXKJ, *QRShapeHJKJ;
    TQRItem *QRLabel11, *QRJEDX1, *QRXXHJF, *QRYWYF, *QRLabelQMF, *QRShape21;

    bool Ruled = false;
    TQRItem *TwoLineCells[6] = {};
    int PageWidth = 0;
    qint8 TwoLineCount = -1;
    bool Narrow = false;
    quint8 FontSize = 9;

    void BuildColumns(int TotalWidth, const std::vector<qint16> &Weights, const QString &Captions,
                      const QString &Fields, const QString &Aligns, const QString &TwoLineFields,
                      const QString &ZeroFields);
    void SetPageWidth(int W);
    void CentreTitle();
    void SetRuled(bool On);
    void SetNarrowLayout(bool On);
    void ShowAmountInWords(const QString &Text);

    // The data controls laid out by BuildColumns, in column order.
    std::vector<TQRItem *> ColumnTitles, ColumnCells;

protected:
    // Header and footer texts that would run into each other shrink, move or wrap, for this run.
    void BeforePrint() override;
    void fitAmountInWords(int Right);

private:
    void Table1AfterScroll();
    void clearColumns();
};

// Frees what Printer holds, makes a new printer owned by Owner and lays it out from the
// template of Kind and the shop's format digit.
void CreateDocPrinter(TXPDYPub *&Printer, TQORJCForm *Owner, int Kind);
void CreateDocPrinterForFrame(TXPDYPub *&Printer, QWidget *Owner, int Kind);
void ApplyPrintTemplate(TXPDYPub *Printer, const QString &Key);

void DocSetTitle(TXPDYPub *Printer, const QString &Text);
void DocSetNumber(TXPDYPub *Printer, const QString &Text);
void DocSetDate(TXPDYPub *Printer, const QString &Text);
void DocSetCopiesNote(TXPDYPub *Printer, const QString &Text);
void DocSetPrintTime(TXPDYPub *Printer, const QString &Text);
void DocSetPartner(TXPDYPub *Printer, const QString &Text);
void DocSetSummary(TXPDYPub *Printer, const QString &Text);
void DocSetHotline(TXPDYPub *Printer, const QString &Text);
void DocSetCompany(TXPDYPub *Printer, const QString &Text);
void DocSetSalesman(TXPDYPub *Printer, const QString &Text);
void DocSetSignature(TXPDYPub *Printer, const QString &Text);
void DocSetAmountFigures(TXPDYPub *Printer, double Amount);
void DocSetAmountInWords(TXPDYPub *Printer, double Amount);

void DocLoadGrid(TXPDYPub *Printer, const TQorExGrid *Grid);
void DocAppendGridRows(TXPDYPub *Printer, const TQorExGrid *Grid);
TPrintFieldRef DocField(TXPDYPub *Printer, const QString &FieldName);
void DocAppend(TXPDYPub *Printer);
void DocInsert(TXPDYPub *Printer);
void DocPost(TXPDYPub *Printer);
void DocFirst(TXPDYPub *Printer);

// Amount in capital numerals: every digit with its unit from 分 upwards, zeros written out
// (壹佰零拾零元零角零分); "负" in front of a negative amount only WithSign. Empty when the
// amount needs more than the fifteen units.
QString AmountInChineseCapitals(int Places, bool WithSign, double Amount);

// Helpers of the layout, kept apart for the tests.
TQRItem *CloneLabel(TXPDYPub *Printer, TQRItem *Template, const QString &Name);
int CharsPerLine(TQRItem &Control);
int TwoLineFontSize(int Height);
QString FitFirstLine(const QString &Text, int Limit);
void WrapTwoLineCell(TQRItem &Cell, const TPrintTable &DataSet, int OneLineTop, int TwoLineTop);
QStringList SplitToFields(const QString &Text, int Count, QChar Separator);
bool InTemplateFieldList(const QString &Entry, const QString &List, bool IgnoreCase);
