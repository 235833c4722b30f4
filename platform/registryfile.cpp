/*
 * Keeps a registry-like tree in one text file, as a flat list of sections whose full paths carry
 * the hierarchy. Nothing stays in memory between calls: a key or value operation loads the whole
 * file with regLoad, looks its key up with regFind and, when it changes something, writes the
 * whole list back with regSave. The caller's root and path first go through regFullPath, whose
 * empty result means the key is refused.
 */
#include "registryfile.h"

#include "programdir.h"

#include <QFile>
#include <QSaveFile>

namespace RegistryFile {

namespace {

// One section of the file. Parent and child keys are separate entries, related only by their path
// prefix.
struct RegKey {
    QString Path; // root name and path, "\" between the parts
    QList<QPair<QString, QString>> Values;
};

// Entry i here and entry i of kRegHandles are the same root, so both arrays must change together.
const char *const kRegRoots[] = {"HKEY_CLASSES_ROOT", "HKEY_CURRENT_USER", "HKEY_LOCAL_MACHINE", "HKEY_USERS",
                                 "HKEY_CURRENT_CONFIG"};
const quintptr kRegHandles[] = {HKEY_CLASSES_ROOT, HKEY_CURRENT_USER, HKEY_LOCAL_MACHINE, HKEY_USERS,
                                HKEY_CURRENT_CONFIG};
// The stored name of the default value, which callers address by an empty name. A line with
// nothing before "=" would be dropped on loading, so the file needs a visible name.
const QString kRegDefault = QStringLiteral("@");

QList<RegKey> regLoad()
{
    QList<RegKey> keys;
    QFile f(FilePath());
    // A file that cannot be opened reads as an empty registry, which lets the first OpenKey create
    // it.
    if (!f.open(QIODevice::ReadOnly))
        return keys;
    for (const QString &raw : QString::fromUtf8(f.readAll()).split(QLatin1Char('\n'))) {
        const QString line = raw.trimmed();
        if (line.startsWith(QLatin1Char('[')) && line.endsWith(QLatin1Char(']'))) {
            keys << RegKey{line.mid(1, line.size() - 2), {}};
            continue;
        }
        const qsizetype eq = line.indexOf(QLatin1Char('='));
        // The first "=" splits the line, so "a=b=c" is the name "a" with the value "b=c". That is
        // why regValidName refuses "=" in names while values may hold it. Lines before the first
        // section belong to no key and are dropped.
        if (eq > 0 && !keys.isEmpty())
            keys.last().Values << qMakePair(line.left(eq), line.mid(eq + 1));
    }
    return keys;
}

bool regSave(const QList<RegKey> &keys)
{
    QString text;
    for (const RegKey &k : keys) {
        text += QLatin1Char('[') + k.Path + QStringLiteral("]\n");
        for (const auto &[name, value] : k.Values)
            text += name + QLatin1Char('=') + value + QLatin1Char('\n');
    }
    // QSaveFile replaces the real file only at commit, so a failed write leaves the previous
    // registry whole.
    QSaveFile f(FilePath());
    if (!f.open(QIODevice::WriteOnly))
        return false;
    f.write(text.toUtf8());
    return f.commit();
}

// The full key path, or empty for no root or an empty part.
QString regFullPath(quintptr root, const QString &path)
{
    const QString r = RootName(root);
    if (r.isEmpty())
        return {};
    QString p = path;
    p.replace(QLatin1Char('/'), QLatin1Char('\\'));
    if (p.isEmpty())
        return r;
    const QStringList parts = p.split(QLatin1Char('\\'));
    // Brackets and line breaks would spoil the section line. "Software/Demo" under
    // HKEY_CURRENT_USER becomes "HKEY_CURRENT_USER\Software\Demo", while "\Software" is refused
    // for its empty first part.
    for (const QString &part : parts)
        if (part.trimmed().isEmpty() || part.contains(QLatin1Char('[')) || part.contains(QLatin1Char(']')) ||
            part.contains(QLatin1Char('\n')))
            return {};
    return r + QLatin1Char('\\') + parts.join(QLatin1Char('\\'));
}

qsizetype regFind(const QList<RegKey> &keys, const QString &path)
{
    for (qsizetype i = 0; i < keys.size(); ++i)
        if (keys[i].Path.compare(path, Qt::CaseInsensitive) == 0)
            return i;
    return -1;
}

QString regStored(const QString &name)
{
    return name.isEmpty() ? kRegDefault : name;
}

bool regValidName(const QString &name)
{
    // "@" is refused because it would collide with the stored default value.
    return !name.contains(QLatin1Char('=')) && !name.contains(QLatin1Char('\n')) && name != kRegDefault;
}

} // namespace

quintptr RootKeyFromName(const QString &name)
{
    for (size_t i = 0; i < std::size(kRegRoots); ++i)
        if (name == QLatin1String(kRegRoots[i]))
            return kRegHandles[i];
    return 0;
}

QString RootName(quintptr root)
{
    for (size_t i = 0; i < std::size(kRegRoots); ++i)
        if (root == kRegHandles[i])
            return QLatin1String(kRegRoots[i]);
    return {};
}

QString FilePath()
{
    return ProgramDir::path(QStringLiteral("Registry.ini"));
}

bool OpenKey(quintptr root, const QString &path)
{
    const QString full = regFullPath(root, path);
    if (full.isEmpty())
        return false;
    QList<RegKey> keys = regLoad();
    if (regFind(keys, full) >= 0)
        return true;
    // the keys above it exist as well
    const QStringList parts = full.split(QLatin1Char('\\'));
    // For "HKEY_USERS\A\B" the prefixes are the root, "HKEY_USERS\A" and the full path; those not
    // yet in the list are added.
    for (qsizetype n = 1; n <= parts.size(); ++n) {
        const QString p = parts.mid(0, n).join(QLatin1Char('\\'));
        if (regFind(keys, p) < 0)
            keys << RegKey{p, {}};
    }
    return regSave(keys);
}

bool KeyExists(quintptr root, const QString &path)
{
    const QString full = regFullPath(root, path);
    return !full.isEmpty() && regFind(regLoad(), full) >= 0;
}

bool SetValue(quintptr root, const QString &path, const QString &name, const QString &value)
{
    // OpenKey stands last in the condition, so a refused name or value creates no key.
    if (!regValidName(name) || value.contains(QLatin1Char('\n')) || !OpenKey(root, path))
        return false;
    // OpenKey changed its own copy of the list, so the file is read again to include a key it has
    // just created.
    QList<RegKey> keys = regLoad();
    RegKey &k = keys[regFind(keys, regFullPath(root, path))];
    for (auto &v : k.Values)
        if (v.first.compare(regStored(name), Qt::CaseInsensitive) == 0) {
            v.second = value;
            return regSave(keys);
        }
    k.Values << qMakePair(regStored(name), value);
    return regSave(keys);
}

QString Value(quintptr root, const QString &path, const QString &name, bool *found)
{
    if (found)
        *found = false;
    const QList<RegKey> keys = regLoad();
    const qsizetype i = regFind(keys, regFullPath(root, path));
    // A refused path is an empty string, which a section "[]" in the file would match, so it is
    // tested on its own.
    if (i < 0 || regFullPath(root, path).isEmpty())
        return {};
    for (const auto &v : keys[i].Values)
        if (v.first.compare(regStored(name), Qt::CaseInsensitive) == 0) {
            if (found)
                *found = true;
            return v.second;
        }
    return {};
}

QStringList ValueNames(quintptr root, const QString &path)
{
    QStringList out;
    const QList<RegKey> keys = regLoad();
    const qsizetype i = regFullPath(root, path).isEmpty() ? -1 : regFind(keys, regFullPath(root, path));
    if (i >= 0)
        for (const auto &v : keys[i].Values)
            out << (v.first == kRegDefault ? QString() : v.first);
    return out;
}

bool DeleteValue(quintptr root, const QString &path, const QString &name)
{
    const QString full = regFullPath(root, path);
    if (full.isEmpty())
        return false;
    QList<RegKey> keys = regLoad();
    const qsizetype i = regFind(keys, full);
    if (i < 0)
        return false;
    const qsizetype before = keys[i].Values.size();
    keys[i].Values.removeIf(
        [&](const QPair<QString, QString> &v) { return v.first.compare(regStored(name), Qt::CaseInsensitive) == 0; });
    // When no value matched, the answer is false and the file is not rewritten.
    return keys[i].Values.size() != before && regSave(keys);
}

bool DeleteKey(quintptr root, const QString &path)
{
    const QString full = regFullPath(root, path);
    // a root itself is never deleted
    if (full.isEmpty() || !full.contains(QLatin1Char('\\')))
        return false;
    QList<RegKey> keys = regLoad();
    const qsizetype before = keys.size();
    // The closing backslash protects neighbours with the same beginning: deleting "Demo" also
    // takes "Demo\A" but leaves "Demo2".
    const QString below = full + QLatin1Char('\\');
    keys.removeIf([&](const RegKey &k) {
        return k.Path.compare(full, Qt::CaseInsensitive) == 0 || k.Path.startsWith(below, Qt::CaseInsensitive);
    });
    return keys.size() != before && regSave(keys);
}

} // namespace RegistryFile
