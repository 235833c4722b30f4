#pragma once
// The opening-balance form's steps that need no page: page numbers, the kept edits of a page and
// the LX=72 text built from them, a partner row's netting and the page queries.
#include <QString>

class TQorListID;

namespace QCLRSteps {

// A kept edit of one row (page 1 goods, page 2 partner, page 3 account).
struct TQCDat {
    double Quantity = 0;    // SL
    double FirstPrice = 0;  // YDJ / YSJE / JE
    double SecondPrice = 0; // DJ / YFJE
    double Amount = 0;      // JE
    quint8 Discount = 0;    // ZKB, a whole per cent
    QString Attr;           // QT
};

// A text as a number, 0 when it is not one.
double Num(const QString &Text);
// ZKB as a whole per cent 0..255; 0 for anything else.
quint8 DiscountByte(const QString &Text);
// The shortest decimal text of a number.
QString NumText(double V);

// QC0001+branch (nine digits, the last nine of a larger id), QC0002, QC0003.
QString PageNumber(int Page, qint64 Branch = 0);

// The LX=72 text of a page from its kept edits in the order first kept; Final 1 or 0.
QString BatchText(int Page, bool Final, const QString &DocNo, qint64 Branch, const QString &Maker,
                  const QString &MakerId, const TQorListID &Edits);

// Receivable and payable of one partner row netted: both non-zero become their difference on
// the larger side and "0" on the other; false when nothing changed.
bool NetPartner(double &Receivable, double &Payable);

// Page queries (keywords through the one quoting helper).
QString StockSql(const QString &DocNo, qint64 Branch, int Category);
QString StockFindSql(const QString &DocNo, qint64 Branch, int GoodsId, const QString &Text);
QString PartnerSql(int Category);
QString PartnerFindSql(int PartnerId, const QString &Text);
QString AccountSql();
QString AccountFindSql(int AccountId, const QString &Text);

} // namespace QCLRSteps
