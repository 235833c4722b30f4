/*
 * Takes an installation apart by the lists in its INSTALL.LOG. Run works in a fixed order:
 * services, programs, other files, folders, shortcuts, registry, leftovers; a registry failure
 * ends it early with the key in FailedKey. What the log names is checked before it is touched: a
 * file or folder by its real place on disk, a service or registry entry by its name. Refused
 * entries go to the program's log through skipped, while progress goes to the OnLine callback.
 * DeleteSelf is a separate last step, since the log and the uninstaller are needed until then.
 */
#include "uninstaller.h"

#include "clock.h"
#include "debugmsgunit.h"
#include "processlist.h"
#include "reclisttext.h"
#include "registryfile.h"
#include "servicecontrol.h"
#include "tsetserverunit.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStandardPaths>
#include <algorithm>

namespace Uninstall {

namespace {
const QString kUninstallEntry = QStringLiteral("SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Uninstall");

// Logged paths may be in Windows form: " sub\a.dll " becomes "sub/a.dll".
QString localPath(const QString &Logged)
{
    QString p = Logged.trimmed();
    p.replace(QLatin1Char('\\'), QLatin1Char('/'));
    return p;
}

// A canonical folder with its trailing "/"; empty when it does not exist.
QString canonicalDir(const QString &Dir)
{
    const QString c = QFileInfo(Dir).canonicalFilePath();
    return c.isEmpty() ? c : c + QLatin1Char('/');
}

// The real place of a path's folder joined with its name: the path itself is not followed.
QString placeOf(const QString &Path)
{
    const QFileInfo f(Path);
    const QString dir = canonicalDir(f.absolutePath());
    return dir.isEmpty() ? QString() : dir + f.fileName();
}

// Both spellings count, in any case, because the log may list the uninstaller with the .exe that
// the file on disk lacks.
bool isUninstallerName(const QString &Name)
{
    return Name.compare(QLatin1String("UnInstall.exe"), Qt::CaseInsensitive) == 0 ||
           Name.compare(QLatin1String("UnInstall"), Qt::CaseInsensitive) == 0;
}

// For the program's log, not the user's window: an entry that was refused is left alone and the
// removal goes on.
void skipped(const QString &What, const QString &Path)
{
    WriteLog(QStringLiteral("卸载跳过%1: %2").arg(What, Path));
}
} // namespace

// False means the root name is unknown or the key cannot be opened. The outcome of the deletion
// itself is not reported, so a value that was already gone still gives true. With IsValue, Name is
// a value of KeyPath, otherwise a subkey of it.
bool DeleteRegistryEntry(const QString &RootName, const QString &KeyPath, const QString &Name, bool IsValue)
{
    const quintptr root = RegistryFile::RootKeyFromName(RootName);
    if (root == 0 || !RegistryFile::OpenKey(root, KeyPath))
        return false;
    if (IsValue)
        RegistryFile::DeleteValue(root, KeyPath, Name);
    else
        RegistryFile::DeleteKey(root, KeyPath + QLatin1Char('\\') + Name);
    return true;
}

// InstallLog's path is built from AppDir, so AppDir has to be declared before it in the class. The
// trailing "/" lets file names be appended directly.
TUnInstaller::TUnInstaller(const QString &Dir, const QString &Self)
    : AppDir(QDir(Dir).absolutePath() + QLatin1Char('/')), SelfPath(Self),
      InstallLog(AppDir + QStringLiteral("INSTALL.LOG"))
{
}

QString TUnInstaller::DesktopDir()
{
    return QStandardPaths::writableLocation(QStandardPaths::DesktopLocation);
}

QString TUnInstaller::ApplicationsDir()
{
    return QStandardPaths::writableLocation(QStandardPaths::ApplicationsLocation);
}

QString TUnInstaller::ProductName() const
{
    return InstallLog.ReadString(QStringLiteral("安装"), QStringLiteral("名称"), QStringLiteral("Miravo 3.0"));
}

void TUnInstaller::line(const QString &Text) const
{
    if (OnLine)
        OnLine(Text);
}

// Newest entry first, so things are undone in the reverse of the order they were logged; a
// subfolder logged after its parent is gone before the parent is tried. Keys, when given, receives
// the key names in the same order, index for index with the result. Values are cut to 2047
// characters.
QStringList TUnInstaller::valuesLastFirst(const QString &Section, QStringList *Keys) const
{
    QStringList keys = InstallLog.ReadSection(Section);
    std::reverse(keys.begin(), keys.end());
    if (Keys)
        *Keys = keys;
    QStringList out;
    for (const QString &k : keys)
        out << InstallLog.ReadString(Section, k, QString()).left(2047);
    return out;
}

// Both sides are resolved on disk, so ".." and linked folders on the way do not count as inside.
// The "/" at the end of app keeps "/opt/demo2/x" from passing for "/opt/demo/". The folder itself
// counts as inside too. False when either folder does not exist. A link in the last part of the
// path is not followed; callers test for that themselves.
bool TUnInstaller::insideAppDir(const QString &Path) const
{
    const QString app = canonicalDir(AppDir);
    const QString place = placeOf(Path);
    return !app.isEmpty() && !place.isEmpty() && (place.startsWith(app) || place + QLatin1Char('/') == app);
}

// The running uninstaller is recognised by name, by the path given to the constructor or by the
// executable of this process. It has to outlast Run and is left to DeleteSelf.
bool TUnInstaller::isSelf(const QString &Path) const
{
    return isUninstallerName(QFileInfo(Path).fileName()) || SameShortPath(Path, SelfPath) ||
           SameShortPath(Path, QCoreApplication::applicationFilePath());
}

void TUnInstaller::stopServices()
{
    for (const QString &name : valuesLastFirst(QStringLiteral("服务"))) {
        const QString n = name.trimmed();
        // The name becomes part of a command line below, so it is checked before any use.
        if (!ServiceControl::validName(n)) {
            skipped(QStringLiteral("服务"), n);
            continue;
        }
        const ServiceControl::State s = ServiceControl::state(n);
        if (s == ServiceControl::NotInstalled)
            continue;
        line(QStringLiteral("正在停止服务..."));
        // A service that is not running skips the stop and is only deleted.
        if (s == ServiceControl::Running)
            RunAndWait(QStringLiteral("sc stop ") + n, SW_HIDE);
        RunAndWait(QStringLiteral("sc delete ") + n, SW_HIDE);
    }
}

// First pass over the logged files: ends and deletes programs, and returns the keys of all that is
// not a program, or is the uninstaller, for removeFiles. The order of Keys is kept.
QStringList TUnInstaller::removePrograms(const QStringList &Keys)
{
    QStringList left;
    const QString section = QStringLiteral("安装文件");
    for (const QString &key : Keys) {
        const QString logged = localPath(InstallLog.ReadString(section, key, QString()));
        QString path = logged;
        // a Windows program name stands for the file without its extension
        if (!QFileInfo::exists(path) && path.endsWith(QLatin1String(".exe"), Qt::CaseInsensitive))
            path.chop(4);
        const QFileInfo f(path);
        // Either sign is enough: a logged name ending in .exe or the execute permission on the
        // file. A listed file that does not exist is not a program and stays in the list.
        const bool program = f.exists() && f.isFile() &&
                             (logged.endsWith(QLatin1String(".exe"), Qt::CaseInsensitive) || f.isExecutable());
        if (!program || isSelf(path)) {
            left << key;
            continue;
        }
        // taken out of the list whether or not it goes
        if (f.isSymLink() || !insideAppDir(path)) {
            skipped(QStringLiteral("程序"), path);
            continue;
        }
        // Ended before the deletion, as a program still running may hold its file.
        KillProcessesByExePath(path);
        // The file may stay busy for a moment after its process ends: up to 201 tries, 20 ms after
        // each failed one, about 4 seconds in all. If none succeeds, no line is written and the
        // removal goes on.
        for (int attempt = 0; attempt < 201; ++attempt) {
            if (QFile::remove(path)) {
                line(QStringLiteral("正在结束并删除文件:") + logged);
                break;
            }
            Clock::sleepMs(20);
        }
    }
    return left;
}

// Second pass, over the keys removePrograms left. The "准备" line comes before the checks, so a file
// already gone or the uninstaller itself shows that line and no "成功" one.
void TUnInstaller::removeFiles(const QStringList &Keys)
{
    for (const QString &key : Keys) {
        const QString path = localPath(InstallLog.ReadString(QStringLiteral("安装文件"), key, QString()));
        line(QStringLiteral("准备删除文件:") + path);
        const QFileInfo f(path);
        if (!f.exists() || isSelf(path))
            continue;
        // A link is refused even inside the folder, as is anything that is not a regular file.
        if (f.isSymLink() || !f.isFile() || !insideAppDir(path)) {
            skipped(QStringLiteral("文件"), path);
            continue;
        }
        if (QFile::remove(path))
            line(QStringLiteral("成功删除文件:") + path);
    }
}

void TUnInstaller::removeFolders()
{
    for (const QString &value : valuesLastFirst(QStringLiteral("安装文件夹"))) {
        const QString path = localPath(value);
        line(QStringLiteral("准备删除文件夹:") + path);
        const QFileInfo f(path);
        if (!f.exists())
            continue;
        if (f.isSymLink() || !f.isDir() || !insideAppDir(path)) {
            skipped(QStringLiteral("文件夹"), path);
            continue;
        }
        // only an empty folder goes
        if (QDir().rmdir(path))
            line(QStringLiteral("成功删除文件夹:") + path);
    }
}

// Deletes shortcuts on the desktop or below the applications folder, then the program groups they
// leave empty. Groups are handled after all shortcuts, since one group can hold several.
void TUnInstaller::removeShortcuts()
{
    const QString desktop = canonicalDir(DesktopDir()), apps = canonicalDir(ApplicationsDir());
    auto within = [](const QString &Place, const QString &Dir) { return !Dir.isEmpty() && Place.startsWith(Dir); };
    QStringList keys;
    const QStringList values = valuesLastFirst(QStringLiteral("快捷方式"), &keys);
    QStringList groups;
    for (qsizetype i = 0; i < values.size(); ++i) {
        const QString path = localPath(values[i]);
        const QFileInfo f(path);
        // Keys that start with "桌面" are desktop shortcuts and have no group. For the rest the
        // folder is noted before the file is checked, so a group whose shortcut the user already
        // deleted is still tidied up.
        if (!keys[i].startsWith(QStringLiteral("桌面"))) {
            const QString folder = f.absolutePath();
            if (!groups.contains(folder))
                groups << folder;
        }
        if (!f.exists())
            continue;
        const QString place = placeOf(path);
        if (f.isSymLink() || !f.isFile() || !(within(place, desktop) || within(place, apps))) {
            skipped(QStringLiteral("快捷方式"), path);
            continue;
        }
        if (QFile::remove(path))
            line(QStringLiteral("删除快捷方式:") + path);
    }
    for (const QString &group : std::as_const(groups)) {
        const QFileInfo f(group);
        if (!f.exists())
            continue;
        const QString place = canonicalDir(group);
        // a group is a folder below the applications folder, never that folder or the desktop
        if (f.isSymLink() || !f.isDir() || !within(place, apps) || place == apps || place == desktop) {
            skipped(QStringLiteral("程序组"), group);
            continue;
        }
        if (QDir().rmdir(group))
            line(QStringLiteral("删除程序组:") + group);
    }
}

// A key such as "HKEY_CURRENT_USER|Software|Demo" is split at the first bar into root and path,
// and the other bars become backslashes: "Software\Demo". Its value "Path=1,Ver=2" names the
// values to delete, Path and Ver; what follows "=" is not compared. The first key that cannot be
// opened ends the work with false, and values deleted before it stay deleted.
bool TUnInstaller::RemoveLoggedRegistryValues(const QString &Section)
{
    for (const QString &key : InstallLog.ReadSection(Section)) {
        if (key == QStringLiteral("目录"))
            continue;
        const qsizetype bar = key.indexOf(QLatin1Char('|'));
        const QString root = bar < 0 ? key : key.left(bar);
        QString path = bar < 0 ? QString() : key.mid(bar + 1);
        path.replace(QLatin1Char('|'), QLatin1Char('\\'));
        if (bar < 0 || RegistryFile::RootKeyFromName(root) == 0 ||
            !RegistryFile::OpenKey(RegistryFile::RootKeyFromName(root), path)) {
            FailedKey = key;
            return false;
        }
        for (const QString &item : CommaTextToList(InstallLog.ReadString(Section, key, QString()).left(2047))) {
            const qsizetype eq = item.indexOf(QLatin1Char('='));
            DeleteRegistryEntry(root, path, eq < 0 ? QString() : item.left(eq), true);
        }
    }
    return true;
}

// Files the program made itself, listed by bare name. Without a logged installation path there is
// nothing to join the names to, and nothing is deleted.
void TUnInstaller::removeLeftovers()
{
    const QString dir = localPath(InstallLog.ReadString(QStringLiteral("安装"), QStringLiteral("安装路径"), QString()));
    if (dir.isEmpty())
        return;
    for (const QString &name :
         CommaTextToList(InstallLog.ReadString(QStringLiteral("卸载"), QStringLiteral("残留文件"), QString()))) {
        // plain names of the installation folder only
        if (name.isEmpty() || name.contains(QLatin1Char('/')) || name.contains(QLatin1Char('\\')) ||
            name == QLatin1String("..") || name == QLatin1String(".")) {
            skipped(QStringLiteral("残留文件"), name);
            continue;
        }
        const QString path = dir + QLatin1Char('/') + name;
        const QFileInfo f(path);
        // exists follows links and is false for one whose target is gone, so links are asked for
        // separately.
        if (!f.exists() && !f.isSymLink())
            continue;
        // Joined with the path from the log, which may differ from AppDir; insideAppDir decides
        // whether the result really lies in the installation.
        if (f.isDir() || isSelf(path) || !insideAppDir(path)) {
            skipped(QStringLiteral("残留文件"), path);
            continue;
        }
        QFile::remove(path);
    }
}

// Files go before folders because a folder is removed only when empty. On false the uninstall
// entry or the leftovers have not been dealt with, and the closing line is not written.
bool TUnInstaller::Run()
{
    // A key from an earlier failed run must not be reported again.
    FailedKey.clear();
    stopServices();
    QStringList keys = InstallLog.ReadSection(QStringLiteral("安装文件"));
    std::reverse(keys.begin(), keys.end());
    removeFiles(removePrograms(keys));
    removeFolders();
    removeShortcuts();
    if (!RemoveLoggedRegistryValues(QStringLiteral("注册表")))
        return false;
    const QString entry =
        InstallLog.ReadString(QStringLiteral("安装"), QStringLiteral("安装标志号"), QString()).trimmed();
    if (!entry.isEmpty()) {
        // one key name below the uninstall entries, nothing above or beside them
        if (entry.contains(QLatin1Char('\\')) || entry.contains(QLatin1Char('/')) || entry.contains(QLatin1Char('|')) ||
            entry == QLatin1String("..") || entry == QLatin1String(".")) {
            skipped(QStringLiteral("安装标志号"), entry);
        } else if (!DeleteRegistryEntry(QStringLiteral("HKEY_LOCAL_MACHINE"), kUninstallEntry, entry, false)) {
            FailedKey = QStringLiteral("HKEY_LOCAL_MACHINE|") + kUninstallEntry + QLatin1Char('\\') + entry;
            return false;
        }
    }
    removeLeftovers();
    line(QStringLiteral("删除注册表完成."));
    return true;
}

// Meant for after a successful Run, as it deletes the log that Run reads. Other processes running
// from SelfPath are ended before the file goes; this process is left out by its id, or it would
// end itself before the last line.
void TUnInstaller::DeleteSelf()
{
    QFile::remove(AppDir + QStringLiteral("INSTALL.LOG"));
    const qint64 own = QCoreApplication::applicationPid();
    // only processes of this very file, not every program of its name
    for (const TProcessEntry &p : ProcessList())
        if (p.Pid != own && !p.ExePath.isEmpty() && SameShortPath(p.ExePath, SelfPath))
            TerminateProcessById(p.Pid);
    QFile::remove(SelfPath);
}

} // namespace Uninstall
