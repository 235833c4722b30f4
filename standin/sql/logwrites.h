#pragma once
// The servers' files on disk, kept by the process's default SQLite layer, except that the frames
// of a transaction are handed to the write-ahead log in one write rather than two per page: on a
// virtual machine each system call costs more than copying a page.

namespace tsql {

// The name of that layer for sqlite3_open_v2, registered on first use.
const char *logWritesVfs();

} // namespace tsql
