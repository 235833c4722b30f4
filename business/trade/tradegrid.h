#pragma once
// Line grids of the goods documents: the standard column set, loading saved rows by element
// name, and the checks the save steps share.
#include <QString>
#include <QStringList>

class TQorExGrid;
class TMyXML;

namespace TradeGrid {

// The code column shows a whole EAN-13 barcode.
inline const QString FullBarcodeSample = QStringLiteral("0000000000000");

// The printed bill spells its total out in 20 characters at most: no bill's amounts go past this.
constexpr double MaxBillTotal = 99999999.99;

// Calculation column ids of the standard line set (ColIndex).
enum { cZC_ID = 1, cZC_MC, cGG, cQT, cDW, cSL, cYDJ, cZKB, cDJ, cJE, cSMEMO, cCKJ };

// The 13 standard goods-line columns with the visible set of DiscountOn (CKJ always hidden, QT
// hidden when the shop keeps no line attribute or when NoAttr), then the hidden Extra columns.
void SetupDocLines(TQorExGrid &G, bool DiscountOn, bool NoAttr, const QStringList &Extra);
// Each record fills the next line by element name; row count max(50, records + 1); row 1 current.
// QT is kept only when its kind digit is the shop's attribute column.
void FillRows(TQorExGrid &G, const TMyXML &Doc);
// Loads SQL into G; false (grid unchanged) when the query failed.
bool LoadRows(TQorExGrid &G, const QString &SQL);
// Rows 1.. whose check-column cell is not blank.
QList<int> EnteredRows(const TQorExGrid &G);
// Caption of the first blank of ZC_MC, GG, DW on an entered line (empty when none).
QString FirstEmptyRequired(const TQorExGrid &G, int Row);
// Name of that column (empty when none).
QString FirstEmptyRequiredCol(const TQorExGrid &G, int Row);
// "name:model/unit" of a line, as the stock and cost questions name it.
QString LineName(const TQorExGrid &G, int Row);
// Number of a cell text, 0 when blank or not a number.
double Num(const QString &Text);
// Whether a column of that name holds money (amounts, balances, profits), not a quantity or a price.
bool IsMoneyColumn(const QString &ColName);
// The money columns of G show two decimals always (their footers and prints too): the currency
// columns named as money, and the columns of the comma list Money, which a form names where a name
// holds money only there (the cash ledger's opening and closing balances QC and QM).
void ShowMoneyFixed(TQorExGrid &G, const QString &Money = QString());

} // namespace TradeGrid
