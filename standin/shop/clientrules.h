#pragma once
// What a client's SQL may not do on the shop server, whatever statement, batch or procedure text
// it sends: asked of each table and column SQLite compiles for the client's own statements. The
// server's own tables (names beginning standin_) are neither read nor written; documents and their
// lines leave the database only through the data procedures and the restore, keep their numbers,
// and of a stored one a client sets only the columns its own forms set (the values they may take:
// ledgerrules.h); the stock figures and a member's points totals are the server's to write; no
// view or trigger of the client's own runs on the server's connections.
#include <QString>
#include <QStringList>

namespace ClientRules {

// Why the client's statement may not do the action SQLite asks about (an authorizer action code,
// its two names and the database); empty when it may. An administrator's schema upgrade may
// change the database's structure, documents' tables included, so it fills the columns it adds
// (upgrade): the server's own tables stay closed to it all the same.
QString refusal(int action, const char *first, const char *second, const char *db, bool upgrade = false);

// The words of these rules and the ledger's (after "错误:"): a statement refused in them is one
// the client's own forms never send.
QStringList ruleWords();

// The triggers that keep the shop's balances whatever statement changes their rows: a member's
// points and a card holder's balance of each card item never go below zero through a change.
// On the server's connection, which registers standin_client_text(): whether a client's statement
// runs (its triggers fire).
QStringList balanceTriggers();

// The check of a client's batch as a whole (one value, the card item's name, where a holder's
// balance the batch lowered is below zero), the statement that ends it, and its refusal.
QString cardCheckSql();
QString cardCheckDoneSql();
QString cardRefusal(const QString &item);

// A table the client's saved rows may not touch: documents, lines, stock figures and the server's own.
bool documentTable(const QString &table);

} // namespace ClientRules
