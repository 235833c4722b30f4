/*
 * Checks the published version at the start and, when it is higher, replaces the running program.
 * ZkCheckVersion asks the server and compares; ZkSelfUpdate then fetches the expected MD5,
 * downloads the file against it and hands it to ReplaceRunningExe. The order matters: nothing is
 * swapped unless the checked download succeeded.
 */
#include "zkselfupdate.h"

#include "clock.h"
#include "dialogs.h"
#include "httpcomm.h"
#include "replaceexe.h"
#include "updatedownload.h"
#include "zkconst.h"

#include <QDir>
#include <QFileInfo>

namespace {
const QString kProgramFile = QStringLiteral("Miravo");
const QString kUpdateFolder = QStringLiteral("updatetb");
const QString kProduct = QStringLiteral("Miravo1.0");

void errorBox(const QString &text, QWidget *parent)
{
    Dialogs::messageBox(text, QStringLiteral("消息"), Dialogs::IconError, parent);
}
} // namespace

QString ZkExeVersionText()
{
    return QStringLiteral("1.0");
}

bool ZkVersionNewer(const QString &Published, const QString &Own)
{
    // Reading versions as decimals means "1.10" equals "1.1" and is below "1.2". Text with two
    // dots, such as "1.0.1", is no number and counts as 0.
    bool okP = false, okO = false;
    const double p = Published.trimmed().toDouble(&okP);
    const double o = Own.trimmed().toDouble(&okO);
    return (okP ? p : 0) > (okO ? o : 0);
}

bool ZkSelfUpdate(QWidget *Parent)
{
    // The MD5 is requested first because it answers two questions: empty means the request failed,
    // and a special value means that no file is published.
    const QString md5 = RequestFileMd5(ZkNetConst::ClientID + QLatin1Char('/') + kProgramFile);
    if (md5.isEmpty()) {
        errorBox(QStringLiteral("通讯错误,不能下载升级文件!"), Parent);
        return false;
    }
    if (IsMissingFileMd5(md5)) {
        errorBox(QStringLiteral("直接升级的文件不存在,下面将下载安装程序!"), Parent);
        // The page opener is a replaceable handler and may be unset. Offering the installer still
        // returns false, since no new program was started here.
        if (OpenWebPage())
            OpenWebPage()(WebBase + ZkNetConst::ClientID + QStringLiteral("/MiravoPC版.EXE"));
        return false;
    }
    const QDir folder = QFileInfo(UpdateProgramPath()).absoluteDir();
    // mkpath also succeeds when the folder exists, so a repeated update passes.
    if (!QDir().mkpath(folder.filePath(kUpdateFolder)))
        return false;
    TJDTForm progress;
    progress.Start(QStringLiteral("请稍候，【%1】正在升级…").arg(kProduct));
    const bool ok =
        DownloadCheckedFile(WebBase + ZkNetConst::ClientID + QLatin1Char('/') + kProgramFile,
                            folder.filePath(kUpdateFolder + QLatin1Char('/') + kProgramFile), md5, &progress);
    // The progress window closes whatever became of the download.
    progress.Stop();
    if (!ok) {
        errorBox(QStringLiteral("本次系统升级失败,请另行安排时间升级!"), Parent);
        return false;
    }
    Dialogs::messageBox(QStringLiteral("【%1】升级成功!").arg(kProduct), QStringLiteral("消息"), Dialogs::IconWarning,
                        Parent);
    Clock::sleepMs(500);
    return ReplaceRunningExe(kUpdateFolder + QLatin1Char('/') + kProgramFile);
}

bool ZkCheckVersion(QWidget *Parent)
{
    TCrcDec dec;
    GetSetServerVersion(ZkNetConst::ClientID, ZkExeVersionText(), QString(), dec);
    // A failed version request must not keep the user out, so the start goes on.
    if (dec.Flag != 0)
        return true;
    const QString server = QString::fromUtf8(dec.Text).trimmed();
    if (!ZkVersionNewer(server, ZkExeVersionText()))
        return true;
    if (!ZkSelfUpdate(Parent))
        Dialogs::messageBox(QStringLiteral("自动升级失败,请联系生产商!"), QStringLiteral("消息"), Dialogs::IconError,
                            Parent);
    return false;
}
