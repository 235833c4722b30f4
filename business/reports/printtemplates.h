#pragma once
// The print-template table DYMBCS: one row per document print kind and paper format, carried as
// a resource and loaded once at start. The document printer lays itself out from one row.
#include <QString>
#include <QStringList>
#include <utility>
#include <vector>

enum TDocPrintKind : int {
    pkSale = 1,
    pkPurchase,
    pkReceipt,
    pkPayment,
    pkPointsExchange,
    pkSalesOrder,
    pkPurchaseOrder,
    pkTransfer,
    pkLoss,
    pkGain,
    pkSalesReturn,
    pkPurchaseReturn,
    pkOtherIncome,
    pkExpense,
    pkAssembly,
    pkPriceProtect,
    pkCashBank,
    pkCardTopUp,
    pkCardConsume
};

struct TPrintTemplate {
    QString Name;
    QString Paper;
    qint16 FontSize = 9;
    qint16 TotalWidth = 519; // mm
    QString ColWidths;
    QString Captions;
    QString Fields;
    QString Aligns;
    QString TwoLineFields;
    QString ZeroFields;
    qint16 Flags = 0; // 1 ruled, 2 print time, 4 copies note
};

using TPrintTemplateList = std::vector<std::pair<QString, TPrintTemplate>>;
extern TPrintTemplateList PrintTemplates;

// Fills PrintTemplates from the DYMBCS resource (GBK, CR LF); missing resource: empty table.
void LoadPrintTemplates();
// Parses the table's text (already decoded) into PrintTemplates.
void LoadPrintTemplatesFromText(const QString &Text);
void FreePrintTemplates();
// The Name of the row keyed by the number's decimal text; "未定义" when there is none.
QString PrintTemplateName(qint16 Number);
// The row of Key; the first row when the key is missing; nullptr only for an empty table.
const TPrintTemplate *FindPrintTemplate(const QString &Key);
// Format("%d%d", [kind, GetPrintOption(kind)]).
QString TemplateKey(int Kind);

// The table's splitting: blanks at the start of a part dropped, a single or double quote holds
// the separator off until the same quote comes again (quotes kept), empty parts left out.
QStringList SplitQuoted(const QString &Text, QChar Separator);
