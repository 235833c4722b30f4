#pragma once
// Every file the system keeps "beside the program" lives under one root (QUELBO_ROOT).
#include <QString>

namespace ProgramDir {
// The root folder, created when missing.
QString root();
// A file of the program folder; Windows separators in rel are accepted.
QString path(const QString &rel);
// A folder of the root that only the user may enter (0700), created when missing; empty when it is
// a link, belongs to someone else or cannot be closed to others.
QString privateDir(const QString &rel);
// Overrides the root for this process (tests); empty restores the default.
void setRoot(const QString &dir);
} // namespace ProgramDir
