#pragma once
// The messenger's request words of ClentForm.aspx (and GetOneFieldValue of SQLForm.aspx).
// Every word needs the cookie of a web login; without one the reply is the unsealed "已经过期".
#include <QString>

namespace httplib {
struct Request;
struct Response;
} // namespace httplib

class CentralServer;

namespace MessengerWords {
void handle(CentralServer &central, qint64 account, const httplib::Request &req, httplib::Response &res,
            const QString &lx);
// GetOneFieldValue of ClentForm.aspx and SQLForm.aspx: the first value of the statement, when it is
// one the account (its session's, 0: none) may run.
void fieldValue(CentralServer &central, const httplib::Request &req, httplib::Response &res, qint64 account);
// A statement a client sent: only a shape of the clients' with its owner rule kept (see
// centralauth.h); a refusal is sent as the reply ("已经过期" without a session).
bool clientSqlAllowed(CentralServer &central, qint64 account, const QString &word, const QString &sql,
                      httplib::Response &res);
// The SELECT FastFindFrend composes, within scope (a condition of the rows the caller may see;
// empty: all); empty (with the reason) when a part is refused.
QString composeFastFind(const QStringList &knownColumns, const QString &table, const QString &fields,
                        const QString &wheres, const QString &orderBy, QString *why, const QString &scope = {});
} // namespace MessengerWords
