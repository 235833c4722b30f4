#pragma once
// Files and folders the stand-in makes hold data or secrets: each is the owner's only (0600,
// folders 0700) from the moment it exists, whatever the umask.
#include <QByteArray>
#include <QString>

namespace PrivateFiles {
// Writes data as path, replacing what was there in one step; false with the reason.
bool write(const QString &path, const QByteArray &data, QString *error = nullptr);
// Writes data as path only when no file is there; false with the reason, also when one is.
bool writeNew(const QString &path, const QByteArray &data, QString *error = nullptr);
// Writes all n bytes to fd, again after an interruption; false with errno (ENOSPC when the file
// took no more).
bool writeAll(int fd, const char *data, qint64 n);
// Makes path and its missing parents, each made 0700.
bool makeFolder(const QString &path);
// A database file before SQLite opens it: made 0600 when missing; one that is there, and the
// write-ahead log, shared-memory index and journal beside it, made 0600 too. SQLite gives the
// files it makes beside a database the database's mode.
bool prepareDatabase(const QString &path, QString *error = nullptr);

// What a key kept beside a database guards: rows a new key would lock out.
struct KeyUse {
    const char *server;     // the start that refuses, as its messages begin
    const char *rows;       // a SELECT finding a row of the database that depends on the key
    const char *dependents; // those rows, as the refusal names them
};
// The key kept in "<dbPath>-secret", the owner's only. A missing one is made at random while the
// database holds nothing that depends on it; the file is never written over. Empty, with what to
// do, when it is missing while rows depend on it, unreadable or shorter than 32 characters; with
// no dbPath a new one for this run.
QString keyBeside(const QString &dbPath, const KeyUse &use, QString *error = nullptr);
} // namespace PrivateFiles
