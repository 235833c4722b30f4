#pragma once
// Printing and export of the goods documents: one saved document on the document printer, a list
// of documents on the list printer, a list to an Excel workbook.
#include <QDate>
#include <QString>

class TQorExGrid;
class TXPDYPub;

namespace TradePrint {

// What the document printer shows of one document.
struct DocPrintData {
    QString Title;      // "商 品 销 售 单"
    QString NumberLine; // "单据号:XS..."
    int Date = 0;       // yyyymmdd
    QString PrintTime;
    QString PartnerCaption; // "客户", "供应商"
    QString PartnerName;
    int PartnerId = 0;
    QString Summary;
    const TQorExGrid *Lines = nullptr;
    double Amount = 0;                // in words and in figures
    double Paid = 0;                  // paid against Amount: less than it gets the arrears signature
    QString Staff;                    // the whole staff line
    QString SignLabel;                // without arrears: "客户签名:", "签名:", "供应商签名:"
    bool ArrearsWhenOverpaid = false; // returns: the arrears signature when Paid exceeds Amount
};

// "%d年%0.2d月%0.2d日" of a yyyymmdd date.
QString PrintDate(int Date);
// The digits of a shown date ("2026年12月14日") as yyyymmdd; today when it has none.
int ShownDate(const QString &Text);
// "业务:" + staff + "  制单:" + the user, "  配送" + delivery when there is one.
QString StaffLine(const QString &Staff, const QString &Delivery = QString());
// Fills the printer's labels and lines.
void FillDocPrinter(TXPDYPub *Printer, const DocPrintData &Doc);
// The job's title, then the preview or the printer.
void Output(TXPDYPub *Printer, const QString &ReportTitle, bool Preview);

// The list printer over a document list (the action columns MX and HC not printed), for the period From..To on the
// paper text Paper; the preview's paper button runs ChooseListPaper and shows the list again.
void PrintList(TQorExGrid *Grid, const QString &Title, QString &Paper, const QString &PaperKey, const QDate &From,
               const QDate &To, bool Preview);

// The list to a workbook titled "<ListTitle> - (<from>-<to>)", the columns up to the first hidden
// one without Excluded; default file "<ListTitle>.xls".
void ExportList(const TQorExGrid *Grid, const QString &ListTitle, const QDate &From, const QDate &To,
                const QString &Excluded);

} // namespace TradePrint
