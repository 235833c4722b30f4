#pragma once
// Which SQL the central service runs for a caller. The business client sends a fixed set of
// statements without a session; only their shapes (literal values aside) are taken from such a
// caller. A caller with a live web session may send other statements, but none that names a
// password column or reads every column of the account and shop tables.
#include <QString>

namespace CentralSqlShapes {

// One of the client's statements with its values in their places.
bool isClientShape(const QString &sql);
// Names MM or PubPassword, or uses * beside ZkUsers or ZkQbServer; malformed texts count too.
bool touchesSecrets(const QString &sql);

} // namespace CentralSqlShapes
