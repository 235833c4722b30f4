// The uninstaller on a temporary installation: a running and a stopped service, a running program,
// a library, the uninstaller itself, folders, menu and desktop shortcuts, registry values, the
// uninstall entry and leftovers; the work log in order, what stays, and the log and program gone
// after "关闭". The log is not trusted: files outside the folder, "../" leftovers, a bad registry
// root and a cancelled removal touch nothing.
#include "inifile.h"
#include "layoutcheck.h"
#include "processlist.h"
#include "registryfile.h"
#include "servicecontrol.h"
#include "testsupport.h"
#include "uilocale.h"
#include "uninstallunit.h"

#include "testmain.h"
#include <QLabel>
#include <QPlainTextEdit>
#include <QProcess>
#include <QPushButton>
#include <QStackedWidget>
#include <QStandardPaths>
#include <QTest>

using namespace RegistryFile;

// Drives the real form on a throwaway installation: each test writes an INSTALL.LOG, clicks the
// form's buttons and then checks the files, services and registry that are left. BitBtn1 starts
// the removal; BitBtn2 cancels before it and closes after it. init and cleanup run around each
// test, so no test sees another's installation.
class TestUninstall : public QObject
{
    Q_OBJECT
    std::unique_ptr<TempRoot> root;
    std::unique_ptr<QTemporaryDir> home, inst;
    std::unique_ptr<FakeClock> clock;
    QByteArray oldHome;

    QString at(const QString &Rel) const { return inst->path() + QLatin1Char('/') + Rel; }
    // Creates the missing folders on the way, then a file of one byte. It has no execute
    // permission, so the uninstaller takes it for a plain file unless its logged name ends in
    // .exe.
    static void touch(const QString &Path)
    {
        QDir().mkpath(QFileInfo(Path).absolutePath());
        QFile f(Path);
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write("x");
    }
    // The work log as the user reads it, one entry a line with empty lines dropped.
    QStringList lines(TUnInstallForm &F) const
    {
        return F.Memo1->toPlainText().split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    }

private slots:
    // HOME is moved before anything asks for the desktop or applications folder, since Qt derives
    // both from it. The old value is kept for cleanup.
    void init()
    {
        oldHome = qgetenv("HOME");
        home = std::make_unique<QTemporaryDir>();
        qputenv("HOME", home->path().toLocal8Bit());
        QStandardPaths::setTestModeEnabled(true);
        root = std::make_unique<TempRoot>();
        inst = std::make_unique<QTemporaryDir>();
        clock = std::make_unique<FakeClock>();
    }
    // Undoes init: the clock and root go first, and HOME is put back before the temporary home is
    // deleted.
    void cleanup()
    {
        clock.reset();
        inst.reset();
        root.reset();
        QStandardPaths::setTestModeEnabled(false);
        qputenv("HOME", oldHome);
        home.reset();
    }

    void wholeInstallation()
    {
        const QString desktop = Uninstall::TUnInstaller::DesktopDir();
        const QString apps = Uninstall::TUnInstaller::ApplicationsDir();
        // Stops the test before it creates or deletes anything if the two folders do not lie in
        // the temporary home.
        QVERIFY(desktop.startsWith(home->path()) && apps.startsWith(home->path()));
        // A copy of sleep under the installation gives a real process whose executable is the file
        // to be deleted. It is named Main but logged below as Main.exe, which covers the fallback
        // to the name without extension.
        QVERIFY(QFile::copy("/bin/sleep", at("Main")));
        QFile::setPermissions(at("Main"), QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
        QProcess main;
        main.start(at("Main"), {"60"});
        QVERIFY(main.waitForStarted());
        touch(at("a.dll"));
        touch(at("UnInstall"));
        QDir().mkpath(at("sub"));
        // Keeps the data folder from being empty, so it must survive although the log lists it.
        touch(at("data/keep.txt"));
        touch(at("left1.txt"));
        // Lies beside the installation folder, where only the "../" leftover entry points.
        touch(inst->path() + "/../outside-x");
        touch(apps + "/Demo/menu.desktop");
        touch(desktop + "/Demo.desktop");
        QCOMPARE(ServiceControl::install("DemoRun", "/bin/sleep", {"60"}), 0);
        // DemoRun has to be stopped and then deleted; DemoStop is installed but never started and
        // needs the deletion alone. Each gives one line in the work log.
        QCOMPARE(ServiceControl::start("DemoRun"), 0);
        QCOMPARE(ServiceControl::install("DemoStop", "/bin/sleep", {"60"}), 0);
        QVERIFY(SetValue(HKEY_CURRENT_USER, "Software\\Demo", "Path", "1"));
        QVERIFY(SetValue(HKEY_CURRENT_USER, "Software\\Demo", "Ver", "2"));
        // Not named in the log's "Path=1,Ver=2", so it must stay in the key.
        QVERIFY(SetValue(HKEY_CURRENT_USER, "Software\\Demo", "Other", "3"));
        QVERIFY(
            SetValue(HKEY_LOCAL_MACHINE, "SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\DemoApp", "N", "1"));

        TIniFile log(at("INSTALL.LOG"));
        log.WriteString("安装", "名称", "演示软件");
        log.WriteString("安装", "安装标志号", "DemoApp");
        log.WriteString("安装", "安装路径", inst->path());
        log.WriteString("服务", "1", "DemoStop");
        log.WriteString("服务", "2", "DemoRun");
        log.WriteString("安装文件", "1", at("Main.exe"));
        log.WriteString("安装文件", "2", at("a.dll"));
        log.WriteString("安装文件", "3", at("UnInstall.exe"));
        log.WriteString("安装文件夹", "1", at("sub"));
        log.WriteString("安装文件夹", "2", at("data"));
        log.WriteString("快捷方式", "桌面", desktop + "/Demo.desktop");
        log.WriteString("快捷方式", "菜单", apps + "/Demo/menu.desktop");
        // This key of the section is no registry path and has to be passed over; taken as one it
        // would end the removal with a failure.
        log.WriteString("注册表", "目录", "x");
        log.WriteString("注册表", "HKEY_CURRENT_USER|Software|Demo", "Path=1,Ver=2");
        // One plain name that is to be deleted and one that climbs out of the folder.
        log.WriteString("卸载", "残留文件", "left1.txt,../outside-x");

        TUnInstallForm f(inst->path(), at("UnInstall"));
        f.show();
        QCOMPARE(f.windowTitle(), QStringLiteral("卸载 - 演示软件"));
        QCOMPARE(f.Label1->text(), QStringLiteral("欢迎使用 演示软件 的卸载程序。"));
        QCOMPARE(f.Label2->text(), QStringLiteral("本程序将您安装的 演示软件 从您的电脑中移除，\n\n移除后，若仍需要，"
                                                  "可重新下载安装程序进行安装。\n\n你确定要移除所安装的程序吗？"));
        f.BitBtn1->click();
        // Sections are worked last entry first, so data comes before sub and the menu shortcut
        // before the desktop one. Main.exe still leads the file lines because programs go in a
        // pass of their own before the other files. UnInstall.exe and data have only the "准备"
        // line: the uninstaller spares itself, and data is not empty.
        QCOMPARE(lines(f), (QStringList{"正在停止服务...", "正在停止服务...", "正在结束并删除文件:" + at("Main.exe"),
                                        "准备删除文件:" + at("UnInstall.exe"), "准备删除文件:" + at("a.dll"),
                                        "成功删除文件:" + at("a.dll"), "准备删除文件夹:" + at("data"),
                                        "准备删除文件夹:" + at("sub"), "成功删除文件夹:" + at("sub"),
                                        "删除快捷方式:" + apps + "/Demo/menu.desktop",
                                        "删除快捷方式:" + desktop + "/Demo.desktop", "删除程序组:" + apps + "/Demo",
                                        "删除注册表完成."}));
        QTRY_COMPARE(main.state(), QProcess::NotRunning); // ended before it was deleted
        QCOMPARE(ServiceControl::state("DemoRun"), ServiceControl::NotInstalled);
        QCOMPARE(ServiceControl::state("DemoStop"), ServiceControl::NotInstalled);
        // Values are deleted one by one; the key and the value the log does not name remain.
        QCOMPARE(ValueNames(HKEY_CURRENT_USER, "Software\\Demo"), QStringList{"Other"});
        QVERIFY(!KeyExists(HKEY_LOCAL_MACHINE, "SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\DemoApp"));
        // Only the product's own entry goes, not the parent that holds the entries of other
        // programs.
        QVERIFY(KeyExists(HKEY_LOCAL_MACHINE, "SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Uninstall"));
        QVERIFY(QFile::exists(inst->path() + "/../outside-x")); // "../" refused
        // Outside the temporary folder, so its automatic removal would leave this file behind.
        QFile::remove(inst->path() + "/../outside-x");
        // The log and the uninstaller are still there at this point: they go when the window is
        // closed, not during the removal. left1.txt is gone without a line of its own in the work
        // log.
        QCOMPARE(QDir(inst->path()).entryList(QDir::NoDotAndDotDot | QDir::AllEntries),
                 (QStringList{"data", "INSTALL.LOG", "UnInstall"}));
        QVERIFY(QDir(apps).exists()); // never a program group itself

        // the end page after the pause, then closing removes the log and the program
        QVERIFY(!f.Finished);
        // The form waits on the clock seam before it shows the end page, so moving the fake clock
        // replaces a real pause.
        clock->advance(2000);
        QVERIFY(f.Finished);
        QCOMPARE(f.RzPageControl1->currentWidget(), f.TabSheet3);
        QVERIFY(f.BitBtn1->isHidden());
        QCOMPARE(f.BitBtn2->text(), QStringLiteral("关闭"));
        f.BitBtn2->click();
        QCOMPARE(QDir(inst->path()).entryList(QDir::NoDotAndDotDot | QDir::AllEntries), QStringList{"data"});
    }

    // A log whose entries point at the user's own files. The removal must pass over them and then
    // stop at the registry root it does not know.
    void logNotTrusted()
    {
        const QString outside = home->path() + "/keep.exe";
        touch(outside);
        // Executable and named .exe, so it is taken up by the pass that kills and deletes
        // programs; notes.txt goes through the pass for plain files.
        QFile::setPermissions(outside, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
        touch(home->path() + "/notes.txt");
        touch(at("UnInstall"));
        TIniFile log(at("INSTALL.LOG"));
        log.WriteString("安装文件", "1", outside);
        log.WriteString("安装文件", "2", home->path() + "/notes.txt");
        // The folder of the two files, outside the installation and not empty.
        log.WriteString("安装文件夹", "1", home->path());
        log.WriteString("快捷方式", "菜单", home->path() + "/notes.txt");
        log.WriteString("安装", "安装标志号", "..\\..\\Run");
        log.WriteString("注册表", "HKEY_FOO|Software|Demo", "Path=1");
        TUnInstallForm f(inst->path(), at("UnInstall"));
        f.show();
        f.BitBtn1->click();
        QVERIFY(QFile::exists(outside));
        QVERIFY(QFile::exists(home->path() + "/notes.txt"));
        // The failure line names the registry key just as the log spells it, bars included.
        QCOMPARE(lines(f).last(), QStringLiteral("删除注册表失败:HKEY_FOO|Software|Demo"));
        QVERIFY(f.BitBtn2->isEnabled());
        QCOMPARE(f.BitBtn2->text(), QStringLiteral("关闭"));
        clock->advance(2000);
        // After a failure the end page does not come, however long the clock runs.
        QVERIFY(!f.Finished);
        f.BitBtn2->click();
        // Closing after a failed removal keeps the log and the uninstaller, so the removal can be
        // started again.
        QVERIFY(QFile::exists(at("INSTALL.LOG")));
        QVERIFY(QFile::exists(at("UnInstall")));
    }

    // BitBtn2 before the removal is the cancel button: the window goes, and the listed file, the
    // log and the uninstaller stay.
    void cancelTouchesNothing()
    {
        touch(at("a.dll"));
        touch(at("UnInstall"));
        TIniFile log(at("INSTALL.LOG"));
        log.WriteString("安装文件", "1", at("a.dll"));
        TUnInstallForm f(inst->path(), at("UnInstall"));
        f.show();
        // This log has no product name, so the title shows the default.
        QCOMPARE(f.windowTitle(), QStringLiteral("卸载 - Miravo 3.0"));
        f.BitBtn2->click();
        QVERIFY(QFile::exists(at("a.dll")));
        QVERIFY(QFile::exists(at("INSTALL.LOG")));
        QVERIFY(QFile::exists(at("UnInstall")));
    }

    // Each page at the window's size with Qt's Chinese texts: no text wider than its control, no
    // control over another; the question's breaks are line breaks.
    void pagesFitTheWindow()
    {
        InstallChineseUi();
        touch(at("UnInstall"));
        TIniFile log(at("INSTALL.LOG"));
        log.WriteString("安装", "名称", "测试产品");
        TUnInstallForm f(inst->path(), at("UnInstall"));
        f.show();
        QVERIFY(QTest::qWaitForWindowExposed(&f));
        QCOMPARE(f.windowTitle(), QStringLiteral("卸载 - 测试产品"));
        QVERIFY(!f.Label2->text().contains(QLatin1Char('\r')));
        // Three paragraphs with a blank line between them make five lines, so a label that ran
        // them together would be too low.
        QVERIFY(f.Label2->sizeHint().height() >= 5 * f.Label2->fontMetrics().lineSpacing());
        QStringList faults;
        // Faults of all pages are collected before the check, so one run reports them all; each
        // page is also saved as a picture for a look by eye.
        for (int p = 0; p < f.RzPageControl1->count(); ++p) {
            f.RzPageControl1->setCurrentIndex(p);
            QCoreApplication::processEvents();
            CheckLayout(&f, &f, faults);
            grabNotBlank(&f, QStringLiteral("uninstall_page_%1").arg(p));
        }
        for (const QString &l : std::as_const(faults))
            qInfo().noquote() << l;
        QVERIFY2(faults.isEmpty(), qPrintable(QStringLiteral("%1 layout faults").arg(faults.size())));
        // The default locale belongs to the process and would otherwise carry over into the tests
        // that follow.
        QLocale::setDefault(QLocale::c());
    }

    // Without a log each section reads as empty, so the removal succeeds with the closing line
    // alone. Closing the window then deletes the uninstaller.
    void missingLogRemovesNothingButItself()
    {
        touch(at("UnInstall"));
        TUnInstallForm f(inst->path(), at("UnInstall"));
        f.show();
        f.BitBtn1->click();
        QCOMPARE(lines(f), QStringList{"删除注册表完成."});
        clock->advance(2000);
        // Closed through the window this time, not the button: both ways must delete the program.
        f.close();
        QVERIFY(!QFile::exists(at("UnInstall")));
    }
};

QUELBO_TEST_MAIN(TestUninstall)
#include "test_uninstall.moc"
