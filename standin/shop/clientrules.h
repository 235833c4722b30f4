#pragma once
// What a client's SQL may not do on the shop server, whatever statement, batch or procedure text
// it sends: asked of each table and column SQLite compiles for the client's own statements. The
// server's own tables (names beginning standin_) are neither read nor written; documents and their
// lines leave the database only through the data procedures and the restore, keep their numbers,
// and of a stored one a client sets only the columns its own forms set (the values they may take:
// ledgerrules.h); the stock figures and a member's points totals are the server's to write; no
// view or trigger of the client's own runs on the server's connections.
#include <QList>
#include <QString>
#include <QStringList>
#include <functional>

namespace ClientRules {

// Who sends a client's statement, as the server's session knows it.
struct Caller {
    // whether the caller holds sub-right mask of right number (the level holding every right holds all)
    std::function<bool(int number, quint8 mask)> has;
    // an administrator's schema upgrade: it makes tables and adds columns, and fills the columns
    // it added (added: whether this batch added the column), nothing else of a stored document
    bool upgrade = false;
    std::function<bool(const char *table, const char *column)> added;
};

// Why the client's statement may not do the action SQLite asks about (an authorizer action code,
// its two names); empty when it may. A table or column no form writes is closed; the engine's
// tables (sqlite_*, tsql_*) and the server's own are neither read nor written.
QString refusal(int action, const char *first, const char *second, const Caller &caller);

// The words of these rules and the ledger's (after "错误:"): a statement refused in them is one
// the client's own forms never send.
QStringList ruleWords();

// A column of a table as the database holds it: its name, declared type, the SQL text of its
// default (empty: none) and whether it is the row's key.
struct Column {
    QString name;
    QString type;
    QString fallback;
    bool key = false;
};

// The triggers that keep a client's statement within its grants row by row, whatever statement
// makes the change: a new row sets only the columns a form of the caller's sets (every other
// keeps its default) and meets the grant's condition; a changed column is one the caller's grant
// covers on that row. Dropped and made again, on the server's connection (standin_client_text(),
// standin_client_may()), at every open and after a schema upgrade (columnsOf: a table's columns,
// none for one there is not).
QStringList grantTriggers(const std::function<QList<Column>(const QString &table)> &columnsOf);

// The triggers that write a log line a client's statement adds in its session's own name
// (standin_client_staff()), whatever staff member the statement names.
QStringList sessionTriggers();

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
