/*
 * Turns the line grid of a cash document into checked lines with ids and then into the packet,
 * reading the differences between the kinds from CashKind. FilledLines is the common reading of
 * the grid: both resolving steps go through it, and CheckEntry takes its result. The checks only
 * read, while the resolving steps write ids back into the grid. Packet takes the lines from the
 * grid itself, so the ids have to be in their cells before it runs. Lookups go out only through
 * the Scalar callback the caller passes in.
 */
#include "cashsteps.h"

#include "cashkinds.h"
#include "dataunit.h"
#include "docpacket.h"
#include "pubvarunit.h"
#include "qorexgrid.h"
#include "tradegrid.h"

#include <QHash>

using namespace PubVar;

namespace CashSteps {

namespace {
double num(const QString &Text)
{
    return DocPacket::AmountOr(Text, 0);
}

void appendHidden(TQorExGrid &Grid, const QStringList &Names)
{
    for (const QString &n : Names) {
        Grid.EnsureColumn(n, Grid.ColCount());
        Grid.HideColumnByName(n);
    }
}

QString cell(const TQorExGrid &Grid, const QString &Col, int Row)
{
    return Grid.GetCell(Col, Row).trimmed();
}
} // namespace

void SetupLineGrid(const CashKind &Kind, TQorExGrid &Grid)
{
    const qsizetype n = Kind.LineColumns.size();
    std::vector<int> visible(size_t(n), 1), readOnly(size_t(n), 0);
    Grid.SetupColumns(Kind.LineColumns, Kind.LineCaptions, Kind.LineWidths, visible, readOnly);
    // The ratios are saved while the grid holds just the visible columns, before the hidden ones
    // are appended.
    Grid.SaveColumnRatios();
    appendHidden(Grid, Kind.LineHidden);
    // no quantity or price: nothing to calculate on a cash line
    Grid.JSDJ_Col = Grid.JSSL_Col = Grid.JSYDJ_Col = Grid.JSZKB_Col = Grid.JSBAK_Col = 0;
    // Positions in LineColumns serve as grid column numbers, so the list has to run in step with
    // the grid from column 0. A name that is not in the list gives -1.
    Grid.CheckInputCol = int(Kind.LineColumns.indexOf(Kind.CheckColumn));
    Grid.JSJE_Col = int(Kind.LineColumns.indexOf(Kind.AmountColumn));
    for (const QString &c : Kind.LineColumns) {
        TGridCol *col = Grid.ColByName(c);
        if (!col)
            continue;
        const bool money = c == QLatin1String("JE") || c == QLatin1String("YSYF");
        col->SetDataTypePro(money ? dpCurrency : dpString);
        col->ColSumFooter = money;
        col->Money = money;
        if (c == QLatin1String("LBMC") || c == QLatin1String("RZMC") || c == QLatin1String("CZMC"))
            col->SetControlType(ctButton);
    }
    // typed amounts keep the plain editor; they and the footer show two decimals
    Grid.FixTotal2Decimal = true;
    Grid.MaxAmountTotal = TradeGrid::MaxBillTotal;
    // Only grows the grid. With 50 rows there are 49 for lines, because the loops here start at
    // row 1.
    if (Grid.RowCount() < 50)
        Grid.SetRowCount(50);
}

// A line counts as filled when its CheckColumn cell holds more than blanks. Gaps between lines are
// allowed, so Row keeps the grid row that later steps write back to.
QList<Line> FilledLines(const CashKind &Kind, const TQorExGrid &Grid)
{
    QList<Line> out;
    for (int r = 1; r < Grid.RowCount(); ++r) {
        if (cell(Grid, Kind.CheckColumn, r).isEmpty())
            continue;
        Line l;
        l.Row = r;
        l.Category = cell(Grid, QStringLiteral("LBMC"), r);
        l.Account = cell(Grid, Kind.AccountName, r);
        l.OutAccount = cell(Grid, QStringLiteral("CZMC"), r);
        l.Amount = cell(Grid, Kind.AmountColumn, r);
        // In a kind whose AmountColumn is JE this repeats Amount; CheckEntry looks at Paid only
        // for DueAndPaid.
        l.Paid = cell(Grid, QStringLiteral("JE"), r);
        out << l;
    }
    return out;
}

// Stops at the first failure, so the caller gets one tip and one place to put the focus. An empty
// Refusal reads as false and means that everything passed.
Refusal CheckEntry(const CashKind &Kind, const QString &Partner, const QString &Staff, const QList<Line> &Lines)
{
    if (Partner.trimmed().isEmpty())
        return {Target::Partner, Kind.Frame.PartnerTip};
    if (Staff.trimmed().isEmpty())
        return {Target::Staff, QStringLiteral("请输入业务员")};
    if (Lines.isEmpty())
        return {Target::Grid, Kind.NoLineTip};
    for (const Line &l : Lines) {
        bool complete = true;
        switch (Kind.Layout) {
        case CashKind::Lines::Money:
            complete = !l.Category.isEmpty() && !l.Amount.isEmpty();
            break;
        case CashKind::Lines::DueAndPaid:
            // A due amount of 100 with nothing paid needs no account; once Paid holds 40, the
            // account must be named too.
            complete = !l.Amount.isEmpty() && (l.Paid.isEmpty() || !l.Account.isEmpty());
            break;
        case CashKind::Lines::Transfer:
            complete = !l.OutAccount.isEmpty() && !l.Amount.isEmpty();
            break;
        }
        if (!complete)
            return {Target::Grid, Kind.LineTip};
    }
    // A separate pass, so an incomplete line anywhere is reported before a pair of equal names.
    if (Kind.Layout == CashKind::Lines::Transfer)
        for (const Line &l : Lines)
            if (l.OutAccount.compare(l.Account, Qt::CaseInsensitive) == 0)
                return {Target::Grid, QStringLiteral("出入帐方式不能相同!")};
    return {};
}

bool ResolveCategories(const CashKind &Kind, TQorExGrid &Grid, const std::function<QString(const QString &)> &Scalar,
                       int &FailedRow)
{
    FailedRow = 0;
    if (Kind.CategoryKind.isEmpty())
        return true;
    for (const Line &l : FilledLines(Kind, Grid)) {
        // A blank or non-numeric LBID also converts to 0 and is looked up. Ids written before a
        // failure stay in the grid, so the next attempt skips those rows.
        if (l.Category.isEmpty() || Grid.GetCell(QStringLiteral("LBID"), l.Row).trimmed().toLongLong() != 0)
            continue;
        const QString answer = Scalar(l.Category).trimmed();
        bool ok = false;
        const qint64 id = answer.toLongLong(&ok);
        // An empty answer, as when no category has the name, fails the conversion and ends here
        // like a zero or negative id.
        if (!ok || id <= 0) {
            FailedRow = l.Row;
            return false;
        }
        Grid.SetCell(QStringLiteral("LBID"), l.Row, QString::number(id));
    }
    return true;
}

// A transfer line has two accounts to check, so one row can give two entries, the CZMC one first.
QList<Unresolved> AccountsToResolve(const CashKind &Kind, const TQorExGrid &Grid)
{
    QList<QPair<QString, QString>> pairs; // name column, id column
    if (Kind.Layout == CashKind::Lines::Transfer)
        pairs << qMakePair(QStringLiteral("CZMC"), QStringLiteral("CZFS"));
    pairs << qMakePair(Kind.AccountName, Kind.AccountId);
    QList<Unresolved> out;
    for (const Line &l : FilledLines(Kind, Grid))
        for (const auto &[nameCol, idCol] : pairs) {
            const QString name = cell(Grid, nameCol, l.Row);
            if (!name.isEmpty() && Grid.GetCell(idCol, l.Row).trimmed().toLongLong() == 0)
                out << Unresolved{l.Row, idCol, name};
        }
    return out;
}

bool ResolveAccounts(const CashKind &Kind, TQorExGrid &Grid, const std::function<QString(const QString &)> &Scalar,
                     QString &Failed, bool &Created)
{
    Created = false;
    // Keyed by the exact name: the same account on rows 1 and 4 costs one Scalar call and gets two
    // cells written. Names that differ only in case are asked separately.
    QHash<QString, qint64> known;
    for (const Unresolved &u : AccountsToResolve(Kind, Grid)) {
        qint64 id = known.value(u.Name, 0);
        if (id == 0) {
            bool ok = false;
            // Read as a double so that an answer written like 12.0 is accepted too; toLongLong
            // would refuse it.
            id = Scalar(u.Name).trimmed().toDouble(&ok);
            if (!ok || id <= 0) {
                Failed = u.Name;
                return false;
            }
            known.insert(u.Name, id);
            if (AccountName(qint32(id)).isEmpty())
                Created = true;
        }
        Grid.SetCell(u.IdColumn, u.Row, QString::number(id));
    }
    return true;
}

QString DefaultMemo(const CashKind &Kind, const QString &Partner, const QString &FirstCategory)
{
    const QString &f = Kind.Frame.MemoFormat;
    // A format without %2 is given the partner alone, because QString::arg warns about an argument
    // that has no placeholder.
    return f.contains(QLatin1String("%2")) ? f.arg(Partner, FirstCategory) : f.arg(Partner);
}

// Fills only the sums and the maker. Number stem, partner, staff, date, memo and discount keep
// their defaults until the caller sets them.
Header HeaderFromGrid(const CashKind &Kind, const TQorExGrid &Grid)
{
    Header h;
    h.Amount = num(Grid.GetSumText(Kind.AmountColumn));
    if (Kind.Layout == CashKind::Lines::DueAndPaid)
        h.Paid = num(Grid.GetSumText(QStringLiteral("JE")));
    if (DataForm) {
        h.Maker = DataForm->UserName;
        h.MakerId = DataForm->UserIdText;
    }
    return h;
}

QString HeaderRecord(const CashKind &Kind, const Header &H)
{
    const bool transfer = Kind.Layout == CashKind::Lines::Transfer;
    QString s = QStringLiteral("<REC>");
    s += XmlField(QStringLiteral("EDITFS"), QStringLiteral("E"));
    s += XmlField(QStringLiteral("DJID"), H.Stem);
    s += XmlField(QStringLiteral("MC"), Kind.Frame.MC);
    s += XmlField(transfer ? QStringLiteral("RYD") : QStringLiteral("RYA"), H.Partner);
    s += XmlFieldInt(transfer ? QStringLiteral("RYDID") : QStringLiteral("RYAID"), H.PartnerId);
    s += XmlField(QStringLiteral("ZY"), DocPacket::CleanMemo(H.Memo));
    s += XmlFieldInt(QStringLiteral("RQA"), H.Date);
    s += XmlField(QStringLiteral("ZDR"), H.Maker);
    s += XmlField(QStringLiteral("ZDRID"), H.MakerId);
    s += XmlField(QStringLiteral("RYB"), H.Staff);
    s += XmlFieldInt(QStringLiteral("RYBID"), H.StaffId);
    // The same Amount travels under another name in each layout: due 100 and paid 40 gives YSYFJE
    // 100 and JEF 40, while a Money document of 100 gives JEF 100.
    switch (Kind.Layout) {
    case CashKind::Lines::Money:
        s += XmlFieldFloat(QStringLiteral("JEF"), H.Amount);
        s += XmlFieldFloat(QStringLiteral("JEZK"), H.Discount);
        break;
    case CashKind::Lines::DueAndPaid:
        s += XmlFieldFloat(QStringLiteral("YSYFJE"), H.Amount);
        s += XmlFieldFloat(QStringLiteral("JEF"), H.Paid);
        break;
    case CashKind::Lines::Transfer:
        s += XmlFieldFloat(QStringLiteral("JE"), H.Amount);
        break;
    }
    s += XmlFieldInt(QStringLiteral("FX"), Kind.Frame.HeaderFX);
    return s + QStringLiteral("</REC>");
}

QString Packet(const CashKind &Kind, const Header &H, const TQorExGrid &Grid)
{
    // The account names stay out of the line records; the accounts travel as the ids that
    // ResolveAccounts put into the grid.
    const QString excluded = Kind.Layout == CashKind::Lines::Transfer ? QStringLiteral("RZMC,CZMC") : Kind.AccountName;
    return DocPacket::Prologue() + HeaderRecord(Kind, H) + GridRowsToRecXml(Grid, excluded, true) +
           QStringLiteral("</root>");
}

void NameAccounts(const CashKind &Kind, TQorExGrid &Grid)
{
    QList<QPair<QString, QString>> pairs{qMakePair(Kind.AccountName, Kind.AccountId)};
    if (Kind.Layout == CashKind::Lines::Transfer)
        pairs << qMakePair(QStringLiteral("CZMC"), QStringLiteral("CZFS"));
    // Visits every row rather than FilledLines, so it does not depend on CheckColumn already
    // holding text.
    for (int r = 1; r < Grid.RowCount(); ++r)
        for (const auto &[nameCol, idCol] : pairs) {
            const QString id = Grid.GetCell(idCol, r).trimmed();
            if (!id.isEmpty())
                Grid.SetCell(nameCol, r, AccountName(id.toInt()));
        }
}

} // namespace CashSteps
