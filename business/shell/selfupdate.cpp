#include "selfupdate.h"

#include "dialogs.h"
#include "gbk.h"
#include "httpcomm.h"
#include "idhashcrc.h"
#include "processlist.h"
#include "programdir.h"
#include "qornode.h"
#include "zknetconst.h"

#include <QCoreApplication>
#include <QDesktopServices>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLabel>
#include <QProcess>
#include <QProgressBar>
#include <QSaveFile>
#include <QUrl>
#include <QVBoxLayout>
#include <unistd.h>

namespace {
const QString kUpdateFolder = QStringLiteral("updatetb");
const QString kOldProgram = QStringLiteral("FD12345AB99FH.TMP");
const QString kProgramName = QStringLiteral("Quelbo");

// GET url into file; false when the request failed or the file could not be written.
bool downloadTo(const QString &url, const QString &file, QString &md5)
{
    THttpClient c;
    c.TimeoutMs = 300000;
    const THttpResult r = c.Get(url);
    QSaveFile out(file);
    if (!out.open(QIODevice::WriteOnly))
        return false;
    out.write(r.Ok ? r.Body : QByteArray());
    if (!out.commit())
        return false;
    md5 = Md5HexFile(file);
    return r.Ok;
}
} // namespace

QString &UpdateProgramPath()
{
    static QString path = QCoreApplication::applicationFilePath();
    return path;
}

std::function<bool(const QString &)> &StartUpdatedProgram()
{
    static std::function<bool(const QString &)> start = [](const QString &path) {
        return QProcess::startDetached(path, QCoreApplication::arguments().mid(1));
    };
    return start;
}

std::function<void(const QString &)> &OpenWebPage()
{
    static std::function<void(const QString &)> open = [](const QString &url) { QDesktopServices::openUrl(QUrl(url)); };
    return open;
}

QString RequestFileMd5(const QString &FileName)
{
    TQORNode node;
    node.AddValue(QStringLiteral("FN"), FileName);
    THttpClient c;
    const THttpResult r = c.Post(WebBase + QStringLiteral("SQLFOrm.aspx?LX=7"), AddCrcPrefix(Gbk::encode(node.Text)));
    TCrcDec dec;
    CheckCrcPrefix(r.Body, dec);
    if (!r.Ok || dec.Flag != 0)
        return {};
    return QString::fromLatin1(dec.Text).trimmed();
}

bool DownloadSupportFile(const QString &Name)
{
    const QString md5 = RequestFileMd5(Name);
    if (md5.isEmpty()) {
        Dialogs::messageBox(QStringLiteral("通讯错误"), QStringLiteral("消息"), Dialogs::IconError);
        return false;
    }
    if (md5 == QString(32, QLatin1Char('0'))) {
        Dialogs::messageBox(QStringLiteral("升级的文件[") + Name + QStringLiteral("]不存在,不能下载!"),
                            QStringLiteral("消息"), Dialogs::IconError);
        return false;
    }
    // The name comes from us, but it must stay inside the program folder all the same.
    const QString rel = QDir::cleanPath(QString(Name).replace(QLatin1Char('\\'), QLatin1Char('/')));
    if (rel.startsWith(QLatin1String("..")) || QDir::isAbsolutePath(rel))
        return false;
    QString got;
    downloadTo(WebBase + rel, ProgramDir::path(rel), got);
    return got.compare(md5, Qt::CaseInsensitive) == 0;
}

bool SelfUpdate(QWidget *Parent)
{
    const QString md5 = RequestFileMd5(ClientProductKey + QLatin1Char('\\') + kProgramName);
    if (md5.isEmpty()) {
        Dialogs::messageBox(QStringLiteral("通讯错误"), QStringLiteral("消息"), Dialogs::IconError, Parent);
        return false;
    }
    if (md5 == QString(32, QLatin1Char('0'))) {
        Dialogs::messageBox(QStringLiteral("直接升级的文件不存在,不能直接升级,下面将下载安装程序!"),
                            QStringLiteral("消息"), Dialogs::IconError, Parent);
        if (OpenWebPage())
            OpenWebPage()(WebBase + ClientProductKey + QStringLiteral("/QuelboUra通用版.EXE"));
        return false;
    }
    const QString folder = QFileInfo(UpdateProgramPath()).absolutePath();
    if (!QDir().mkpath(QDir(folder).filePath(kUpdateFolder)))
        return false;
    TJDTForm progress;
    progress.Start(QStringLiteral("请稍候，Quelbo正在升级…"));
    QString got;
    downloadTo(WebBase + ClientProductKey + QLatin1Char('/') + kProgramName,
               QDir(folder).filePath(kUpdateFolder + QLatin1Char('/') + kProgramName), got);
    progress.Stop();
    if (got.compare(md5, Qt::CaseInsensitive) != 0) {
        Dialogs::messageBox(QStringLiteral("本次系统升级失败,请另行安排时间升级!"), QStringLiteral("消息"),
                            Dialogs::IconError, Parent);
        return false;
    }
    Dialogs::messageBox(QStringLiteral("自动升级成功,系统将会重新启动!"), QStringLiteral("消息"), Dialogs::IconWarning,
                        Parent);
    return ReplaceRunningExe(kUpdateFolder + QLatin1Char('/') + kProgramName);
}

bool ReplaceRunningExe(const QString &RelativeName)
{
    const QString program = UpdateProgramPath();
    const QDir folder = QFileInfo(program).absoluteDir();
    const QString fresh = folder.filePath(RelativeName);
    const QString old = folder.filePath(kOldProgram);
    if (!QFileInfo::exists(fresh)) {
        Dialogs::messageBox(QStringLiteral("升级文件不存在,不能升级"), QStringLiteral("错误"), Dialogs::IconError);
        return false;
    }
    // Other running copies of this program end first; this one ends after the new one started.
    for (const TProcessEntry &p : ProcessList())
        if (p.Pid != getpid() && SameShortPath(p.ExePath, program))
            TerminateProcessById(p.Pid);
    QFile::remove(old);
    if (QFileInfo::exists(program) && !QFile::copy(program, old))
        return false;
    // Written beside, then renamed over the running file: the running process keeps its old image.
    const QString beside = program + QStringLiteral(".new");
    QFile::remove(beside);
    if (!QFile::copy(fresh, beside))
        return false;
    QFile::setPermissions(beside, QFile::permissions(beside) | QFileDevice::ExeOwner | QFileDevice::ReadOwner |
                                      QFileDevice::ExeGroup | QFileDevice::ExeOther);
    if (::rename(QFile::encodeName(beside).constData(), QFile::encodeName(program).constData()) != 0) {
        QFile::remove(beside);
        return false;
    }
    return StartUpdatedProgram() ? StartUpdatedProgram()(program) : false;
}

TJDTForm::TJDTForm(QWidget *parent) : QWidget(parent, Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint)
{
    resize(362, 78);
    setStyleSheet(QStringLiteral("background:#7FE07F"));
    auto *v = new QVBoxLayout(this);
    Label1 = new QLabel(QStringLiteral("请稍候，系统正在升级…"), this);
    Label1->setAlignment(Qt::AlignCenter);
    Gauge1 = new QProgressBar(this);
    v->addWidget(Label1);
    v->addWidget(Gauge1);
}

void TJDTForm::Start(const QString &Text)
{
    Label1->setText(Text);
    Gauge1->setValue(0);
    Active = true;
    show();
    QCoreApplication::processEvents();
}

void TJDTForm::SetMax(qint64 N)
{
    Gauge1->setRange(0, int(std::min<qint64>(N, INT_MAX)));
}

void TJDTForm::SetProgress(qint64 N)
{
    Gauge1->setValue(int(std::min<qint64>(N, INT_MAX)));
    QCoreApplication::processEvents();
}

void TJDTForm::Stop()
{
    Active = false;
    close();
}
