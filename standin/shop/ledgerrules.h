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
// 红冲, asked of the supervisor a reversal names (HCR); the document forms' 保存 (sub-right 1) of
// the sale, the exchange and the sales return whose points rows follow them.
inline constexpr int kReverseRight = 1;
inline constexpr int kReverseMask = 0x80;
inline constexpr int kDocumentMask = 0x80;
inline constexpr int kSaleRight = 2;
inline constexpr int kExchangeRight = 24;
inline constexpr int kReturnRight = 9;

// The triggers, on a connection that registers standin_client_text() (a client's text runs),
// standin_client_may(number, mask) (the caller holds the right), standin_client_staff() (the
// caller's staff id) and standin_reverser_may(number, name) (the batch may name that reverser of
// the document: ShopServer::reversalAuthorised).
QStringList triggers();

// The check of a client's batch as a whole: one value, the number of a document the batch
// reversed in part; the statement that ends it; its refusal.
QString partReversalSql();
QString partReversalDoneSql();
// The check of a batch that reversed documents whole: one value, a document whose reversal names
// (HCR) a reverser the batch may not name; its refusal.
QString reverserSql();
QString reverserRefusal();
QString partReversalRefusal();
// The refusal of a change of a reversed document.
QString reversedText();
// The refusals of a reversal, an opening's change and a row without the right or place for it.
QStringList rightsTexts();

} // namespace LedgerRules
