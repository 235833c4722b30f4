#pragma once
// The comment threads of album photos (MSGXCPL): a row without a thread opens one (PID := its own
// ID, XH 1), a reply goes to the end of its thread (the thread's last XH + 1), natively in the
// database whatever path wrote the row. Deleting by a client statement: a thread goes only with
// its first line, and only for that line's writer; a reply only by its own writer.
#include <QString>

class CentralServer;
namespace tsql {
class Engine;
}

namespace AlbumThread {
// Installs the numbering (idempotent).
bool attach(tsql::Engine &engine, QString *error);
// A client statement that writes MSGXCPL is refused (with the reason) unless it is one of the
// client's two deletes and the named line is the caller's.
bool allowedStatement(CentralServer &central, const QString &sql, qint64 account, QString *why);
} // namespace AlbumThread
