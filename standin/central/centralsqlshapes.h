#pragma once
// Which SQL the central service runs for a caller. The business client sends a fixed set of
// statements without a session; only their shapes (literal values aside) are taken from such a
// caller. A caller with a live web session may send other statements, but none that names a
// password column or reads every column of the account and shop tables.
#include <QString>
#include <QtGlobal>

namespace CentralSqlShapes {

// One of the client's statements with its values in their places.
bool isClientShape(const QString &sql);
// Names MM, PubPassword, PubIP or ServiceBSMac, or reads every column (*) of ZkUsers or
// ZkQbServer; malformed texts count too.
bool touchesSecrets(const QString &sql);
// What a caller with the web session of account may run: anything that leaves the secrets alone,
// the clients' statements, a password proof, and setting the account's own password.
bool allowedForSession(const QString &sql, qint64 account);

} // namespace CentralSqlShapes
