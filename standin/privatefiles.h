#pragma once
// Files and folders the stand-in makes hold data or secrets: each is the owner's only (0600,
// folders 0700) from the moment it exists, whatever the umask.
#include <QByteArray>
#include <QString>

namespace PrivateFiles {
// Writes data as path, replacing what was there in one step; false with the reason.
bool write(const QString &path, const QByteArray &data, QString *error = nullptr);
// Makes path and its missing parents, each made 0700.
bool makeFolder(const QString &path);
// A database file before SQLite opens it: made 0600 when missing; one that is there, and the
// write-ahead log, shared-memory index and journal beside it, made 0600 too. SQLite gives the
// files it makes beside a database the database's mode.
bool prepareDatabase(const QString &path, QString *error = nullptr);
} // namespace PrivateFiles
