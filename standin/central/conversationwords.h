#pragma once
// The words of the conversation windows: posting messages, their history and deletion marks,
// group members and their removal, invitations and sub-group members, the last-read mark.
// Every id that names the caller is the cookie's account, whatever the request says.
#include <QList>
#include <QPair>
#include <QString>

namespace httplib {
struct Response;
}
class CentralServer;

namespace ConversationWords {
using Fields = QList<QPair<QString, QString>>;
// False when lx is none of these words.
bool handle(CentralServer &central, qint64 account, const Fields &fields, httplib::Response &res, const QString &lx);
} // namespace ConversationWords
