#pragma once
// The registry as the system's callers use it: keys under the five root names, each with named
// values, kept in an ini-like file under QUELBO_ROOT ("Registry.ini"), one section per key path
// ("HKEY_CURRENT_USER\Software\Demo"). Key names compare without regard to case.
#include <QString>
#include <QStringList>
#include <QtGlobal>

namespace RegistryFile {

// The roots' handles; 0 is none.
enum : quintptr {
    HKEY_CLASSES_ROOT = 0x80000000u,
    HKEY_CURRENT_USER = 0x80000001u,
    HKEY_LOCAL_MACHINE = 0x80000002u,
    HKEY_USERS = 0x80000003u,
    HKEY_CURRENT_CONFIG = 0x80000005u,
};

// The handle of a root name, compared exactly; 0 for any other text.
quintptr RootKeyFromName(const QString &name);
QString RootName(quintptr root);
QString FilePath();

// Opens the key, creating it (and the keys above it) when missing. False for no root or a path
// with an empty part.
bool OpenKey(quintptr root, const QString &path);
bool KeyExists(quintptr root, const QString &path);
bool SetValue(quintptr root, const QString &path, const QString &name, const QString &value);
// Empty name: the key's default value.
QString Value(quintptr root, const QString &path, const QString &name, bool *found = nullptr);
QStringList ValueNames(quintptr root, const QString &path);
bool DeleteValue(quintptr root, const QString &path, const QString &name);
// The key with every key below it.
bool DeleteKey(quintptr root, const QString &path);

} // namespace RegistryFile
