#pragma once
// The statements of the money reports (receipts, payments, expenses): cash lines of a period as one
// list or summed by category, partner, account, salesman or maker. Each report is a row of values.
#include "goodsreportsql.h"

#include <QString>

struct CashReportKind {
    QString FormName, Caption;
    int Right = 0;
    QString Prefixes;     // "'SK','XS',..."
    QString DocPrefixes;  // "SK,XS,...": documents the report opens
    QString Kinds;        // the cash categories' kinds: "LX IN (...)" or "LX='FY'"
    bool Minus = false;   // sums signed -FX (else FX)
    QString Account;      // RZFS or CZFS
    bool Expense = false; // due amounts beside the paid ones; lines paid 0 count
    QString Word, DetailTitle, DetailLabel, PaperKey;
    QString LbCaption, AccountCaption, JeCaption, CategoryHint;
};

// 0 receipts, 1 payments, 2 expenses.
const CashReportKind &CashReportKindOf(int Index);

namespace CashReportSql {

using Choice = GoodsReportSql::Choice;

// The query of a tile (0 lines, 1 category, 2 partner, 3 account, 4 salesman, 5 maker).
QString Main(const CashReportKind &K, int Tile, const Choice &C, int From, int To);
// The lines of one summary row of tiles 1 to 5 (empty on tile 0).
QString Detail(const CashReportKind &K, int Tile, const QString &Id, int From, int To);
// The type-ahead look-up of a tile (empty where there is none) and its text field.
QString Lookup(const CashReportKind &K, int Tile, const QString &Text);
QString LookupField(int Tile);
// The full list of the right button on tiles 1 and 3 (empty on the others).
QString ButtonList(const CashReportKind &K, int Tile);
QString RunTitle(const CashReportKind &K, int Tile, int From, int To);

} // namespace CashReportSql
