/*
 * Fetches program files from the web server after asking for their MD5, either one named support
 * file or the client itself. A client update is downloaded into a subfolder first and then handed
 * to ReplaceRunningExe to take the running program's place. A step that fails ends the call with
 * false, so the running program is left alone until the download has succeeded.
 */
#include "selfupdate.h"

#include "dialogs.h"
#include "httpcomm.h"
#include "programdir.h"
#include "zknetconst.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>

namespace {
const QString kUpdateFolder = QStringLiteral("updatetb");
const QString kProgramName = QStringLiteral("Quelbo");
} // namespace

bool DownloadSupportFile(const QString &Name)
{
    const QString md5 = RequestFileMd5(Name);
    if (md5.isEmpty()) {
        Dialogs::messageBox(QStringLiteral("通讯错误"), QStringLiteral("消息"), Dialogs::IconError);
        return false;
    }
    if (IsMissingFileMd5(md5)) {
        Dialogs::messageBox(QStringLiteral("升级的文件[") + Name + QStringLiteral("]不存在,不能下载!"),
                            QStringLiteral("消息"), Dialogs::IconError);
        return false;
    }
    // The name comes from us, but it must stay inside the program folder all the same.
    const QString rel = QDir::cleanPath(QString(Name).replace(QLatin1Char('\\'), QLatin1Char('/')));
    // The test needs the cleaned path: a\..\..\b becomes ../b and is refused, while a\..\b becomes
    // b and passes. A refusal shows no message.
    if (rel.startsWith(QLatin1String("..")) || QDir::isAbsolutePath(rel))
        return false;
    return DownloadCheckedFile(WebBase + rel, ProgramDir::path(rel), md5);
}

bool SelfUpdate(QWidget *Parent)
{
    const QString md5 = RequestFileMd5(ClientProductKey + QLatin1Char('\\') + kProgramName);
    if (md5.isEmpty()) {
        Dialogs::messageBox(QStringLiteral("通讯错误"), QStringLiteral("消息"), Dialogs::IconError, Parent);
        return false;
    }
    if (IsMissingFileMd5(md5)) {
        Dialogs::messageBox(QStringLiteral("直接升级的文件不存在,不能直接升级,下面将下载安装程序!"),
                            QStringLiteral("消息"), Dialogs::IconError, Parent);
        // The opener is a callable that may not be set, so it is tested first. The result is false
        // even when the page opens, because nothing has been replaced.
        if (OpenWebPage())
            OpenWebPage()(WebBase + ClientProductKey + QStringLiteral("/QuelboUra通用版.EXE"));
        return false;
    }
    const QString folder = QFileInfo(UpdateProgramPath()).absolutePath();
    // mkpath also succeeds when the folder is already there, so a repeated update gets past this.
    if (!QDir().mkpath(QDir(folder).filePath(kUpdateFolder)))
        return false;
    TJDTForm progress;
    progress.Start(QStringLiteral("请稍候，Quelbo正在升级…"));
    const bool ok =
        DownloadCheckedFile(WebBase + ClientProductKey + QLatin1Char('/') + kProgramName,
                            QDir(folder).filePath(kUpdateFolder + QLatin1Char('/') + kProgramName), md5, &progress);
    progress.Stop();
    if (!ok) {
        Dialogs::messageBox(QStringLiteral("本次系统升级失败,请另行安排时间升级!"), QStringLiteral("消息"),
                            Dialogs::IconError, Parent);
        return false;
    }
    Dialogs::messageBox(QStringLiteral("自动升级成功,系统将会重新启动!"), QStringLiteral("消息"), Dialogs::IconWarning,
                        Parent);
    // The path given here is relative, unlike the full one used for the download.
    return ReplaceRunningExe(kUpdateFolder + QLatin1Char('/') + kProgramName);
}
