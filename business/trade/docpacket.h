#pragma once
// The document packet of the goods documents: header record, line records and the reply test,
// apart from the forms so they can be checked alone.
#include <QString>

class TQorExGrid;

namespace DocPacket {

// Header layouts of the goods documents (element order differs per kind).
enum class Layout { SalesBill, SalesOrder, SalesFromOrder, PurchaseBill, PurchaseFromOrder, Protection };

struct Header {
    QString Stem; // prefix + yyyymmdd
    QString MC;   // kind name
    QString Memo; // cleaned while writing
    int Date = 0; // yyyymmdd
    int WarehouseA = 0, WarehouseB = 0;
    QString Maker, MakerId;
    QString Partner;
    int PartnerId = 0;
    QString Staff;
    int StaffId = 0;
    QString Delivery; // blank reads "客户自提"
    int DeliveryId = 0;
    int AccountId = 0;
    double LinesTotal = 0;
    double Receivable = 0;  // YSYFJE
    double OrderAmount = 0; // DHJE
    double Paid = 0;        // JEF
    double Arrears = 0;     // BDQK
    double Discount = 100;  // ZDZK
    double OddAmount = 0;   // JEZK
    QString OrderNo;        // DDBH
    int Sign = 1;           // FX element
};

// The memo as the packet carries it: trimmed, "<" and ">" as "[" and "]". Apostrophes stay: the
// packet is XML and the server stores values quoted, so "Bob's order" reads back as typed.
QString CleanMemo(const QString &Memo);
// A header with the stem, kind name, memo and date, and the login's branch and maker filled in.
Header SessionHeader(const QString &Stem, const QString &MC, const QString &Memo, int Date);
QString Prologue();
QString HeaderRecord(Layout L, const Header &H);
// Prologue, header, the line records of Grid without Excluded, "</root>".
QString Build(Layout L, const Header &H, const TQorExGrid &Grid, const QString &Excluded);

// Whole-order discount or odd amount from an edit's text: Default when blank or not a number.
double AmountOr(const QString &Text, double Default);
// A whole-order discount rate in percent: blank is 100, a number from 0 to 100 is itself. Anything
// else (a sign, letters, more than 100) is no rate: false, Rate then 100.
bool DiscountRate(const QString &Text, double &Rate);

enum class Reply { Accepted, BadSeal, Refused };
// The reply test: seal first, then the stem. Accepted gives the new number in Number.
Reply CheckReply(const QString &ReplyText, const QString &Stem, QString &Number);
// Shows what the user sees for a failed reply; true when accepted.
bool ReplyAccepted(const QString &ReplyText, const QString &Stem, QString &Number);

} // namespace DocPacket
