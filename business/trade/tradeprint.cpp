/*
 * Puts one goods document on the document printer, and hands document lists to the list printer or
 * to an Excel export. For a document the caller fills a DocPrintData, FillDocPrinter copies it
 * into the printer's labels and lines, and Output then previews or prints that same printer, so
 * the filling has to come first. Nothing here stores a document; the only query reads the
 * partner's address.
 */
#include "tradeprint.h"

#include "clock.h"
#include "companyinfo.h"
#include "dataunit.h"
#include "inifile.h"
#include "jhexcelunit.h"
#include "listprint.h"
#include "pubfunutil.h"
#include "qorexgrid.h"
#include "qrdjcxb.h"
#include "textfmt.h"
#include "tradesql.h"
#include "xpdypub.h"

#include <QTimer>

namespace TradePrint {

QString PrintDate(int Date)
{
    // Splits the number by division: for 20261204 the year is 20261204 / 10000 = 2026, the month
    // 202612 % 100 = 12 and the day 4, padded to 04.
    return QStringLiteral("%1年%2月%3日")
        .arg(Date / 10000)
        .arg(Date / 100 % 100, 2, 10, QLatin1Char('0'))
        .arg(Date % 100, 2, 10, QLatin1Char('0'));
}

int ShownDate(const QString &Text)
{
    try {
        return DigitsToInt(Text, -1);
    } catch (const std::exception &) {
        // When the digits can't be converted, the date falls back to the result for an empty text,
        // the same as for a text without digits.
        return DigitsToInt(QString(), -1);
    }
}

QString StaffLine(const QString &Staff, const QString &Delivery)
{
    QString s =
        QStringLiteral("业务:") + Staff + QStringLiteral("  制单:") + (DataForm ? DataForm->UserName : QString());
    // A delivery name of blanks only counts as none, so the line doesn't end in a bare caption.
    if (!Delivery.trimmed().isEmpty())
        s += QStringLiteral("  配送") + Delivery;
    return s;
}

void FillDocPrinter(TXPDYPub *Printer, const DocPrintData &Doc)
{
    if (!Printer)
        return;
    DocSetTitle(Printer, Doc.Title);
    DocSetNumber(Printer, Doc.NumberLine);
    DocSetDate(Printer, PrintDate(Doc.Date));
    DocSetCopiesNote(Printer, ReceiptCopiesText);
    DocSetPrintTime(Printer, Doc.PrintTime);
    // Without DataForm the document still prints, only without phone and address behind the
    // partner's name.
    const QString where = DataForm ? DataForm->QueryScalar(TradeSql::PartnerAddress(Doc.PartnerId)) : QString();
    DocSetPartner(Printer, Doc.PartnerCaption + QLatin1Char(':') + Doc.PartnerName + where);
    DocSetSummary(Printer, Doc.Summary);
    if (Doc.Lines)
        DocLoadGrid(Printer, Doc.Lines);
    DocSetAmountInWords(Printer, Doc.Amount);
    DocSetAmountFigures(Printer, Doc.Amount);
    DocSetCompany(Printer, CompanyShortName);
    DocSetHotline(Printer, QStringLiteral("电话:") + CompanyPhone);
    DocSetSalesman(Printer, Doc.Staff);
    // what is left unpaid is signed for as arrears
    const bool arrears = Doc.ArrearsWhenOverpaid ? Doc.Paid > Doc.Amount + 0.005 : Doc.Paid < Doc.Amount - 0.005;
    // The half cent keeps rounding noise in the doubles from asking for an arrears signature: with
    // Amount 100, Paid 99.996 gets SignLabel and 99.99 the arrears text. For returns the test is
    // mirrored, so 100.01 paid is arrears.
    DocSetSignature(Printer, arrears ? QStringLiteral("欠款签名:") : Doc.SignLabel);
}

void Output(TXPDYPub *Printer, const QString &ReportTitle, bool Preview)
{
    if (!Printer)
        return;
    Printer->ReportTitle = ReportTitle;
    if (Preview)
        Printer->Preview();
    else
        Printer->Print();
}

void PrintList(TQorExGrid *Grid, const QString &Title, QString &Paper, const QString &PaperKey, const QDate &From,
               const QDate &To, bool Preview)
{
    // The action columns (the view link and the reversal) are no data, on paper as in the export.
    ListPrint::PrintGrid(Grid, Title, Paper, PaperKey, DateText(From) + QLatin1Char('-') + DateText(To),
                         QStringLiteral("MX,HC"), Preview);
}

void ExportList(const TQorExGrid *Grid, const QString &ListTitle, const QDate &From, const QDate &To,
                const QString &Excluded)
{
    // Both values go in with one arg() call, so a percent sign in ListTitle isn't taken for a
    // marker.
    const QString title = QStringLiteral("%1 - (%2)").arg(ListTitle, DateText(From) + QLatin1Char('-') + DateText(To));
    ExportGridToExcel(ListTitle + QStringLiteral(".xls"), title, BuildExportColumnList(Grid, Excluded, false),
                      QString(), 0, Grid, QString());
}

} // namespace TradePrint
