#pragma once
// Stock-takes and opening balances of the shop server. A stock-take (LX=76) is a DANJU header
// with prefix PC, one ZC_PC_ML row of its scope and one ZC_PC count line per goods item holding
// the book quantity at the cut-off; its counts are saved as drafts (LX=75). Finishing it books
// each counted line's difference as a loss or an overflow at the cut-off.
// The opening balances (LX=72) are written page by page: goods as incoming ZC_SF lines of
// QC0001+branch dated 0, partners as DANJU rows QC0002+partner, accounts as XJYHMX lines
// QC0003+account. Each call runs in one transaction; the caller holds the database lock.
#include "tsqlengine.h"

#include <QString>

namespace StockTake {

struct Reply {
    bool sealed = true; // false: a refusal that goes back unsealed, nothing stored
    QString text;
    bool busy = false; // the database stayed locked by another connection: nothing stored
};

// LX=76: the number (new or the adjusted one), or a sealed error text that does not begin with
// the posted stem. A new stem posted again under the same PGUID answers the stored number.
Reply postScope(tsql::Engine &engine, const QString &pguid, const QString &packet);
// LX=75: SJKC and SMEMO of the named count lines, all or none.
Reply postCounts(tsql::Engine &engine, const QString &packet);
// LX=72: one page of opening values.
Reply postOpening(tsql::Engine &engine, const QString &text);
// Stock-takes finished since the last settle book their differences to the book quantity as a
// loss (BS) and an overflow (BY) document dated at the cut-off, each naming the stock-take in DDBH
// and linked to it by the server (a client's document naming it is none of them), which the settling
// prices at the branch's cost; one reversed or reopened takes them back. Call
// inside the transaction, before settling. Throws StockCost::Failure.
void bookCounts(tsql::Engine &engine);
// The number of an opening document: page 1 goods of a branch, 2 a partner, 3 an account.
QString openingNumber(int page, qint64 id);

} // namespace StockTake
