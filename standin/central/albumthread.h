#pragma once
// The comment threads of album photos (MSGXCPL): a row without a thread opens one (PID := its own
// ID, XH 1), a reply goes to the end of its thread (the thread's last XH + 1), natively in the
// database whatever path wrote the row.
#include <QString>

class CentralServer;
namespace tsql {
class Engine;
}

namespace AlbumThread {
// Installs the numbering (idempotent).
bool attach(tsql::Engine &engine, QString *error);
} // namespace AlbumThread
