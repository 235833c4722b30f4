#pragma once
// The words answering group invitations and join requests: AgreeGroup and DonAddGroup.
// The caller is the cookie's account, whatever the request says.
#include <QList>
#include <QPair>
#include <QString>

namespace httplib {
struct Response;
}
class CentralServer;

namespace GroupWords {
using Fields = QList<QPair<QString, QString>>;
// False when lx is none of these words.
bool handle(CentralServer &central, qint64 account, const Fields &fields, httplib::Response &res, const QString &lx);
} // namespace GroupWords
