#pragma once
// The steps of the cash documents that need no form: the line grid's columns, the save's checks,
// the accounts a save has to find or create, the default memo and the packet.
#include <QList>
#include <QString>
#include <functional>

struct CashKind;
class TQorExGrid;

namespace CashSteps {

// Columns of the entry lines, the hidden id columns appended.
void SetupLineGrid(const CashKind &Kind, TQorExGrid &Grid);

// A filled line as the checks read it (texts trimmed).
struct Line {
    int Row = 0;
    QString Category, Account, OutAccount, Amount, Paid;
};
QList<Line> FilledLines(const CashKind &Kind, const TQorExGrid &Grid);

enum class Target { None, Partner, Staff, Grid };
struct Refusal {
    Target At = Target::None;
    QString Tip;
    explicit operator bool() const { return At != Target::None; }
};
// The save's checks before anything is written: partner (or department), salesman, a filled
// line, every line complete. The transfer's out and in names are compared without regard to case,
// as the server matches account names.
Refusal CheckEntry(const CashKind &Kind, const QString &Partner, const QString &Staff, const QList<Line> &Lines);

// Every filled line's category is one of the kind's: a name typed rather than picked (LBID 0)
// gets the id of the category of that name through Scalar. The first name that gets no id stops
// it: false with that line's row.
bool ResolveCategories(const CashKind &Kind, TQorExGrid &Grid, const std::function<QString(const QString &)> &Scalar,
                       int &FailedRow);

// A typed account name whose id column reads 0.
struct Unresolved {
    int Row = 0;
    QString IdColumn, Name;
};
QList<Unresolved> AccountsToResolve(const CashKind &Kind, const TQorExGrid &Grid);
// Finds or creates each account through Scalar (one name asked once) and writes the ids. False with
// the name in Failed when one cannot be resolved: nothing may be posted without its account.
// Created is set when an id is not yet in AccountList.
bool ResolveAccounts(const CashKind &Kind, TQorExGrid &Grid, const std::function<QString(const QString &)> &Scalar,
                     QString &Failed, bool &Created);

// The memo of a save that left it empty: partner (department) and the first line's category.
QString DefaultMemo(const CashKind &Kind, const QString &Partner, const QString &FirstCategory);

struct Header {
    QString Stem, Memo, Maker, MakerId;
    QString Partner, Staff; // partner or department
    int PartnerId = 0, StaffId = 0, Date = 0;
    double Amount = 0, Paid = 0, Discount = 0; // JEF / YSYFJE / JE; JEF of the due-and-paid kinds; JEZK
};
// The header of the kind's packet, fields in its order; Amount and Paid read from Grid's footer.
Header HeaderFromGrid(const CashKind &Kind, const TQorExGrid &Grid);
QString HeaderRecord(const CashKind &Kind, const Header &H);
QString Packet(const CashKind &Kind, const Header &H, const TQorExGrid &Grid);

// Account names of reloaded lines from their ids (AccountList).
void NameAccounts(const CashKind &Kind, TQorExGrid &Grid);

} // namespace CashSteps
