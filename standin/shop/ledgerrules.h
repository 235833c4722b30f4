#pragma once
// What values a client's own statement may give the columns of a stored document it may set at
// all (clientrules.h), and how the ledger rises: checked by triggers on the server's connection,
// row by row while the client's text runs, whatever statement makes the change; the server's own
// writes are not watched. A reversal is checked as a whole when the batch ends: a document whose
// header or rows the batch reversed stands reversed with every row.
#include <QString>
#include <QStringList>

namespace LedgerRules {

// Right number and sub-right mask the server asks for a points adjustment and a change of the
// points rate (the member page's "保存") and a points clearing (the main window's "积分清零").
inline constexpr int kAdjustRight = 23;
inline constexpr int kAdjustMask = 0x80;
inline constexpr int kClearRight = 1;
inline constexpr int kClearMask = 0x10;

// The triggers, on a connection that registers standin_client_text() (a client's text runs) and
// standin_client_may(number, mask) (the caller holds the right).
QStringList triggers();

// The check of a client's batch as a whole: one value, the number of a document the batch
// reversed in part; the statement that ends it; its refusal.
QString partReversalSql();
QString partReversalDoneSql();
QString partReversalRefusal();
// The refusal of a change of a reversed document.
QString reversedText();

} // namespace LedgerRules
