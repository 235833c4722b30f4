#pragma once
// Another login of an account, apart from the program under test: its own web session, as the
// business client or a second messenger would have.
#include "../../standin/standintestutil.h"

#include <QCryptographicHash>

namespace OtherLogin {

// Changes the account's password from another web login; true when the service took it.
inline bool changePassword(int centralPort, const QString &account, const char *from, const char *to)
{
    const std::string cookie = StandinTest::messengerLogin(centralPort, account);
    if (cookie.empty())
        return false;
    auto digest = [](const char *p) {
        return QString::fromLatin1(QCryptographicHash::hash(p, QCryptographicHash::Md5).toHex().toUpper());
    };
    const QString sql =
        QStringLiteral("UPDATE ZkUsers SET MM='%1' WHERE ID=%2 AND MM='%3'").arg(digest(to), account, digest(from));
    httplib::Client cli("127.0.0.1", centralPort);
    return StandinTest::toReply(
               cli.Post("/ClentForm.aspx?LX=RunSql", {{"Cookie", cookie}},
                        StandinTest::bytes(StandinTest::recXml(
                            {{QStringLiteral("SQL"), sql}, {QStringLiteral("IsReturn"), QStringLiteral("NO")}})),
                        "text/plain"))
        .sealOk;
}

} // namespace OtherLogin
