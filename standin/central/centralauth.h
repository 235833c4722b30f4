#pragma once
// What the central service runs for a client: every SQL text a word carries (SeleSQL,
// GetFieldList, GetOneFieldValue, GetOneRecToNode, RunSql, SQLForm.aspx, FastFindFrend, and the
// conditions of FindFrend / FindAhotherQun) must match one of the statement shapes the messenger
// and the business client send, and then pass that shape's owner rule, checked against the
// database for the account of the caller's session. Anything else is refused, logged, and runs
// nothing. The table of shapes and rules is in centralauth.cpp.
#include <QList>
#include <QString>
#include <QStringList>

class CentralServer;

namespace CentralAuth {

struct Verdict {
    bool ok = false;
    QString why; // the refusal shown to the caller
};

// A statement of a word (named for the log) sent by account (0: no session: always refused).
Verdict checkStatement(CentralServer &central, qint64 account, const QString &word, const QString &sql);
// A search text of FindFrend / FindAhotherQun that is a condition the client's filters build
// (taken as SQL); any other text is searched for as a name or number.
bool isSearchCondition(const QString &text);

// Shape matching alone (no owner rule, no log): the index of the matched shape, -1 when none.
int shapeOf(const QString &sql, qint64 account);
// The shapes' texts, in table order (tests list them).
QStringList shapeTexts();

// Where every statement that matched no shape is appended (one line each: word, account, text),
// besides the warning log that every refusal gets: the file named by QUELBO_CENTRAL_SQL_LOG, when
// set (the clients' tests set it).
QString refusalLogPath();

} // namespace CentralAuth
