#pragma once
// What the stored-value card documents compute and send, apart from their forms: the cash part of
// a use, the look-up texts and the packets.
#include <QList>
#include <QString>

namespace CardRules {

// The quantity of a use beyond the holder's balance (blank balance counts 0); never below 0.
double CashQuantity(double SL, double KYSL);
// The line's cash amount: the quantity beyond the balance at the item's price per use.
double CashAmount(double SL, double KYSL, double DJ);

// The balance of one item on one holder's card (reversed documents count 0).
QString ItemBalanceSql(int ItemId, int HolderId);
// The holder type-ahead: any partner row by pinyin, names, phones, card or key.
QString HolderLookupSql(const QString &Text);
// A scanned card number.
QString ScanCardSql(const QString &Code);
// The item type-ahead; the consumption form also reads the price per use.
QString ItemLookupSql(const QString &Text, bool WithPrice);
// The card list of one prefix and period, with an optional keyword.
QString DocumentListSql(const QString &Prefix, int From, int To, const QString &Keyword);

// The holder as the edit shows it: name(card), or name(无key) without card.
QString HolderText(const QString &Name, const QString &Card, const QString &KeyCaption);
// The work-log note of a reversed card or points document.
QString ReversalNote(const QString &Memo, const QString &Amount);

// The report of card movements: mode 0 every movement, 1 per holder, 2 per salesman, 3 per maker.
QString ReportMovementsSql(int From, int To);
// The sums of modes 1..3. A chosen Tag filters the holder or staff member (Item true) or the
// category subtree (Item false); without a Tag a typed Text filters by name, pinyin and phones.
QString ReportSumsSql(int Mode, int From, int To, int Tag, bool Item, const QString &Text);
// The movements behind one sum row.
QString ReportDetailSql(int Mode, int From, int To, const QString &Id);

// The text a failed balance request leaves in the available-quantity cell; it blocks the save.
inline const QString BalanceFailed = QStringLiteral("通讯错误");

// A filled line as the save checks read it: its row and cell texts.
struct EntryLine {
    int Row = 0;
    QString MC, ItemId, SL, JE, KYSL;
};
// A refused save: the tip, at the cell (Row, Column) or at the grid when Row is 0.
struct Refusal {
    int Row = 0;
    QString Column;
    QString Tip;
    explicit operator bool() const { return !Tip.isEmpty(); }
};
// The top-up's line checks: a line, each with a picked item, quantity and amount, a quantity
// above 0 (the server refuses the others anyway; the user learns it at the cell).
Refusal CheckTopUp(const QList<EntryLine> &Lines);
// The use's line checks: a line, each with a picked item (money would credit no item), a quantity
// above 0 (a negative use would add to the card), a balance that was read, no item twice.
Refusal CheckUse(const QList<EntryLine> &Lines);

struct Line {
    QString MC, DW;
    double SL = 0, JE = 0;
    int ItemId = 0;
    double CZSL = 0; // use lines only
};

struct Header {
    QString Stem; // CK or KX + yyyymmdd
    QString Holder;
    int HolderId = 0;
    QString Salesman;
    int SalesmanId = 0;
    QString Memo;
    int Date = 0;
    QString Maker, MakerId;
};

// The top-up (Use false) or use packet; both amounts of the header are the lines' JE total.
QString Packet(bool Use, const Header &H, const QList<Line> &Lines);

} // namespace CardRules
