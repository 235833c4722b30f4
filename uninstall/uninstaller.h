#pragma once
// The removal an installation log ("INSTALL.LOG", GBK ini) describes, without a window: services,
// programs, files, folders, shortcuts and program groups, registry values, the uninstall entry and
// leftovers, each step's lines handed to OnLine. The log is not trusted: files, folders and
// leftovers are removed only inside the uninstaller's own folder, shortcuts only in the desktop
// and applications folders, links are never followed; what is passed over goes to the program log.
#include "inifile.h"

#include <QString>
#include <QStringList>
#include <functional>

namespace Uninstall {

// The removal of a registry value (IsValue) or of a subkey with all below it; the key path is
// opened or created first. False when it cannot be (no such root, an empty path part).
bool DeleteRegistryEntry(const QString &RootName, const QString &KeyPath, const QString &Name, bool IsValue);

class TUnInstaller
{
public:
    // AppDir: the folder of the uninstaller and of its log; SelfPath: its own program file.
    TUnInstaller(const QString &AppDir, const QString &SelfPath);

    QString AppDir; // with a trailing "/"
    QString SelfPath;
    TIniFile InstallLog;
    std::function<void(const QString &Line)> OnLine;
    QString FailedKey; // the registry key that abandoned the removal

    QString ProductName() const;
    // The whole removal; false when a registry key abandoned it (FailedKey says which).
    bool Run();
    // The registry values of a section, keys in file order but "目录"; false at the first key
    // that cannot be opened.
    bool RemoveLoggedRegistryValues(const QString &Section);
    // After a finished removal: the log and the uninstaller's own file; processes running this
    // very file are ended first (this process spared).
    void DeleteSelf();

    // The folders shortcuts may be removed from (desktop, applications).
    static QString DesktopDir();
    static QString ApplicationsDir();

private:
    void line(const QString &Text) const;
    QStringList valuesLastFirst(const QString &Section, QStringList *Keys = nullptr) const;
    bool insideAppDir(const QString &Path) const;
    bool isSelf(const QString &Path) const;
    void stopServices();
    QStringList removePrograms(const QStringList &Keys);
    void removeFiles(const QStringList &Keys);
    void removeFolders();
    void removeShortcuts();
    void removeLeftovers();
};

} // namespace Uninstall
