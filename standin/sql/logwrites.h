#pragma once
// The servers' files on disk, as SQLite's own Unix layer keeps them, except that the frames of a
// transaction are handed to the write-ahead log in one write rather than two per page: on a
// virtual machine each system call costs more than copying a page.

namespace tsql {

// The name of that layer for sqlite3_open_v2, registered on first use.
const char *logWritesVfs();

} // namespace tsql
