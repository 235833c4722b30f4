/*
 * Backs up, restores and empties the shop's data through requests to the shop server. Each start
 * button first checks a right or the administrator kind, then the password, then whatever path
 * check or question the action has; only after that are the buttons turned off and the work
 * started. Local and network backup share backupTo, which has the server make a backup, downloads
 * it and compares MD5 sums, while Job tells the timer which bar to move. A restore goes the other
 * way and sends the file in parts. Clear, tidy and carry-forward hand their SQL to runProcedure.
 */
#include "sjglunit.h"

#include "programdir.h"

#include "adminutil.h"
#include "clock.h"
#include "dataunit.h"
#include "dialogs.h"
#include "gbk.h"
#include "httpcomm.h"
#include "inputmmunit.h"
#include "pageregistry.h"
#include "pubfunutil.h"
#include "rights.h"
#include "sqlquote.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QGridLayout>
#include <QLabel>
#include <QLineEdit>
#include <QProcess>
#include <QProgressBar>
#include <QPushButton>
#include <QSaveFile>
#include <QTemporaryDir>
#include <QUuid>

namespace {
const QString kFilter = QStringLiteral("Quelbo备份文件(*.QBK)|*.QBK");

// Builds the multipart body by hand and returns the matching header value through contentType. The
// two belong together, because the receiver splits the fields at the boundary named in the header.
QByteArray backupForm(QByteArray &contentType)
{
    // A fresh UUID makes it practically impossible for the boundary to occur inside a value, which
    // would cut that field short.
    const QByteArray boundary = "----QuelboBoundary" + QUuid::createUuid().toString(QUuid::Id128).toLatin1();
    contentType = "multipart/form-data; boundary=" + boundary;
    QByteArray body;
    for (const auto &[name, value] :
         std::initializer_list<std::pair<QByteArray, QByteArray>>{{"XRMS", "YES"}, {"SA", ""}})
        body += "--" + boundary + "\r\nContent-Disposition: form-data; name=\"" + name + "\"\r\n\r\n" + value + "\r\n";
    body += "--" + boundary + "--\r\n";
    return body;
}

// Uses a new client for each request, so no content type or proxy setting carries over. The query
// is appended as it stands: callers must pass text that needs no URL escaping.
THttpResult shopPost(const QString &query, const QByteArray &body, const QByteArray &contentType)
{
    THttpClient client;
    SetShopProxy(client, false);
    client.ContentType = contentType;
    return client.Post(ShopBaseUrl + QStringLiteral("SQLForm.aspx?") + query, body);
}
} // namespace

QString BackupGuard()
{
    return AdminUtil::Setting(QStringLiteral("BackupGuard"), QStringLiteral("7C3E9A1F5B2D4E6A8C0B1D3F5A7E9C2B"));
}

QString DefaultBackupName(const QString &Company, const QDate &Day)
{
    QString company = Company;
    // Control characters count as forbidden too. The company "A/B:C" gives a name that starts with
    // "A_B_C".
    for (QChar &c : company)
        if (c.unicode() < 32 || QStringLiteral("/\\:*?\"<>|").contains(c))
            c = u'_';
    // Dots may stay inside the name but not in front, where they would hide the file on Unix:
    // "..A.B" becomes "__A.B".
    for (qsizetype i = 0; i < company.size() && company.at(i) == u'.'; ++i)
        company[i] = u'_';
    // Both values go in with one arg call, so a company name that contains "%2" is not filled with
    // the date.
    return QStringLiteral("%1-Quelbo数据备份%2.QBK").arg(company, DateText(Day));
}

// Replaces only what follows the last dot: "/d/shop.old.zip" becomes "/d/shop.old.QBK" and
// "/d/shop" becomes "/d/shop.QBK". A dot that is part of the name counts as well, so "shop1.5"
// becomes "shop1.QBK".
QString WithQbkExtension(const QString &Path)
{
    const QFileInfo fi(Path);
    return fi.dir().filePath(fi.completeBaseName() + QStringLiteral(".QBK"));
}

// The first digit of Flags marks the first part, the second digit the last. With the default size,
// 2621440 bytes give "10" at 0 and "00" at 1048576, both full, then "01" at 2097152 with 524288
// bytes. PartSize must be above zero, or the offset would not advance.
QList<TRestorePart> RestoreParts(qint64 FileSize, qint64 PartSize)
{
    QList<TRestorePart> parts;
    qint64 at = 0;
    bool first = true;
    // The condition is tested at the end so that an empty file still yields one part, "11" with
    // length 0.
    do {
        const qint64 rest = FileSize - at;
        // Equality counts as last, so a file of exactly 1048576 bytes is one part "11" with no
        // empty part after it.
        const bool last = rest <= PartSize;
        parts.append({QString(first ? u'1' : u'0') + (last ? u'1' : u'0'), at, last ? rest : PartSize});
        at += parts.last().Length;
        first = false;
    } while (at < FileSize);
    return parts;
}

TSJGLForm::TSJGLForm(QWidget *parent) : TQORJCForm(parent)
{
    setObjectName(QStringLiteral("SJGLForm"));
    setWindowTitle(QStringLiteral("数据管理"));
    auto *g = new QGridLayout(this);
    g->addWidget(new QLabel(QStringLiteral("数据管理"), this), 0, 0);
    auto mkButton = [this](const char *t) { return new QPushButton(QString::fromUtf8(t), this); };
    QorLabeledWLDW = new QLineEdit(this);
    QorLabeledEdit1 = new QLineEdit(this);
    QorLabeledEdit2 = new QLineEdit(this);
    BrowseLocal = mkButton("浏览");
    BrowseRestore = mkButton("浏览");
    bsSkinSpeedButton1 = mkButton("开始备份");
    bsSkinSpeedButton2 = mkButton("开始恢复");
    bsSkinSpeedButton3 = mkButton("开始备份");
    bsSkinSpeedButton4 = mkButton("数据清空");
    bsSkinSpeedButton6 = mkButton("数据清理");
    bsSkinSpeedButton5 = mkButton("数据结转");
    ProgressBar1 = new QProgressBar(this);
    ProgressBar2 = new QProgressBar(this);
    ProgressBar3 = new QProgressBar(this);
    int row = 1;
    // Leaves row on the line below the text, where the caller places the controls of that section.
    auto section = [&](const char *title, const char *text) {
        g->addWidget(new QLabel(QString::fromUtf8(title), this), row, 0);
        auto *l = new QLabel(QString::fromUtf8(text), this);
        l->setWordWrap(true);
        g->addWidget(l, row++, 1, 1, 3);
    };
    section("本地数据备份",
            "请点击“浏览”按钮，选择数据文件保存位置，再点击“开始备份”。建议备份到“C盘”以外的磁盘上,避免数据丢失。");
    g->addWidget(QorLabeledWLDW, row, 1);
    g->addWidget(BrowseLocal, row, 2);
    g->addWidget(bsSkinSpeedButton1, row, 3);
    g->addWidget(ProgressBar1, ++row, 1, 1, 3);
    ++row;
    section("本地数据恢复",
            "请点击“浏览”按钮，选择备份的数据文件，再点击“开始恢复”按钮进行恢复。请注意“数据恢复”将覆盖当前已有数据！");
    g->addWidget(QorLabeledEdit1, row, 1);
    g->addWidget(BrowseRestore, row, 2);
    g->addWidget(bsSkinSpeedButton2, row, 3);
    g->addWidget(ProgressBar2, ++row, 1, 1, 3);
    ++row;
    section("网络备份", "网络备份将数据备份到“Ostrel”，安全保密。当需要恢复时，先将“Ostrel”内备份文件下载到本地，再执行"
                        "“本地数据恢复”。");
    g->addWidget(QorLabeledEdit2, row, 1);
    g->addWidget(bsSkinSpeedButton3, row, 3);
    g->addWidget(ProgressBar3, ++row, 1, 1, 3);
    ++row;
    section("数据清空", "数据清空将删除所有数据，同时将管理员的密码设为空，便于重新建立帐套。数据清空前请备份好数据。");
    g->addWidget(bsSkinSpeedButton4, row++, 3);
    section("数据结转", "数据结转将清除所有单据。并保留职员信息、货品信息及库存、往来单位资料及应收应付、现金银行余额等"
                        "数据，数据结转前请备份好数据。");
    g->addWidget(bsSkinSpeedButton5, row++, 3);
    section("数据清理", "数据清理将删除所有单据及期初数据（商品库存、定价、现金银行清零），将保留职员、往来单位、商品、"
                        "银行等信息，数据清理前请备份好数据。");
    g->addWidget(bsSkinSpeedButton6, row++, 3);
    g->setRowStretch(row, 1);
    for (QProgressBar *p : {ProgressBar1, ProgressBar2, ProgressBar3})
        p->hide();
    Timer1 = new SeamTimer(this);
    Timer1->setInterval(200);
    // Creeps forward while the server prepares a backup, whose length is unknown. It stops at 30
    // of the 300 that backupTo sets, which takes 30 ticks or about six seconds. Job 2 has no bar
    // here because Restore counts its own parts.
    connect(Timer1, &SeamTimer::timeout, this, [this] {
        QProgressBar *p = Job == 1 ? ProgressBar1 : Job == 3 ? ProgressBar3 : nullptr;
        if (p && !Downloading && p->value() < 30)
            p->setValue(p->value() + 1);
    });
    InputMM = new TInputMMForm(this);
    connect(BrowseLocal, &QPushButton::clicked, this, &TSJGLForm::QorLabeledWLDWButtonClick);
    connect(BrowseRestore, &QPushButton::clicked, this, &TSJGLForm::QorLabeledEdit1ButtonClick);
    connect(bsSkinSpeedButton1, &QPushButton::clicked, this, &TSJGLForm::bsSkinSpeedButton1Click);
    connect(bsSkinSpeedButton2, &QPushButton::clicked, this, &TSJGLForm::bsSkinSpeedButton2Click);
    connect(bsSkinSpeedButton3, &QPushButton::clicked, this, &TSJGLForm::bsSkinSpeedButton3Click);
    connect(bsSkinSpeedButton4, &QPushButton::clicked, this, &TSJGLForm::bsSkinSpeedButton4Click);
    connect(bsSkinSpeedButton5, &QPushButton::clicked, this, &TSJGLForm::bsSkinSpeedButton5Click);
    connect(bsSkinSpeedButton6, &QPushButton::clicked, this, &TSJGLForm::bsSkinSpeedButton6Click);
    // The click handlers pass these same words to HasRight, so a changed name must be changed in
    // both places.
    RegisterRight(objectName(), windowTitle(), 42, QStringLiteral("备份,恢复,结转"));
}

// Sets the proposed names afresh on every show, so the date in them is today's. The folder in the
// local path is not created here but when the backup starts.
void TSJGLForm::ShowStep()
{
    const QString name = DefaultBackupName(CompanyName, QDate::currentDate());
    QorLabeledWLDW->setText(QDir::home().filePath(QStringLiteral("Quelbo数据备份/") + name));
    const QString last =
        DataForm ? DataForm->IniFile->ReadString(QStringLiteral("Local"), QStringLiteral("最近备份"), {}) : QString();
    QorLabeledEdit1->setText(last);
    // The remembered file may have been moved or deleted since the last backup.
    bsSkinSpeedButton2->setEnabled(!last.isEmpty() && QFileInfo::exists(last));
    QorLabeledEdit2->setText(name);
}

// Switching on covers all six, including a restore button that ShowStep had left off; its handler
// therefore tests the file itself.
void TSJGLForm::SetButtonsEnabled(bool On)
{
    for (QPushButton *b : {bsSkinSpeedButton1, bsSkinSpeedButton2, bsSkinSpeedButton3, bsSkinSpeedButton4,
                           bsSkinSpeedButton5, bsSkinSpeedButton6})
        b->setEnabled(On);
}

// True means that the calling handler must stop without doing anything.
bool TSJGLForm::passwordCancelled()
{
    return InputMM->Execute(DataForm->UserPassword, QStringLiteral("输入用户密码"));
}

void TSJGLForm::QorLabeledWLDWButtonClick()
{
    const QString f = Dialogs::saveFileName(QStringLiteral("保存"), QorLabeledWLDW->text(), kFilter, this);
    if (!f.isEmpty())
        QorLabeledWLDW->setText(f);
}

void TSJGLForm::QorLabeledEdit1ButtonClick()
{
    const QString f = Dialogs::openFileName(QStringLiteral("打开"), QorLabeledEdit1->text(), kFilter, this);
    if (f.isEmpty())
        return;
    QorLabeledEdit1->setText(f);
    bsSkinSpeedButton2->setEnabled(true);
}

// Returns true only when the file on disk has the MD5 sum the server announced. On false, Failure
// holds the text to show; on success it is left alone. Job must be set before the call, or the
// timer finds no bar to move.
bool TSJGLForm::backupTo(const QString &Path, QProgressBar *Gauge, QString &Failure, bool Private)
{
    Downloading = false;
    Gauge->setRange(0, 300);
    Gauge->setValue(0);
    Gauge->show();
    Timer1->start();
    QByteArray type;
    const QByteArray form = backupForm(type);
    const THttpResult r = shopPost(QStringLiteral("LX=100"), form, type);
    const QString reply = r.Ok ? Gbk::decode(r.Body) : QString();
    Gauge->setValue(30);
    Timer1->stop();
    // A failed request leaves reply empty and so ends here too, with nothing after the error
    // prefix.
    if (!reply.contains(QStringLiteral("已成功备份"))) {
        Failure = QStringLiteral("错误：") + reply;
        return false;
    }
    // The sum is the second field between commas: "已成功备份,ABCD,x" gives "ABCD". A reply without a
    // comma gives an empty text, which is refused below.
    const QString md5 = reply.section(u',', 1, 1).trimmed();
    Downloading = true;
    const THttpResult file = shopPost(QStringLiteral("LX=101"), form, type);
    Downloading = false;
    QFile out(Path);
    // The permissions are part of the open call, so the private file does not exist with wider
    // ones even for a moment.
    const bool opened = Private ? out.open(QIODevice::WriteOnly | QIODevice::NewOnly,
                                           QFile::ReadOwner | QFile::WriteOwner | QFile::ReadUser | QFile::WriteUser)
                                : out.open(QIODevice::WriteOnly | QIODevice::Truncate);
    if (file.Ok && opened) {
        out.write(file.Body);
        // Closing writes out the buffered bytes; the check below reads the file again by its path
        // and would miss them otherwise.
        out.close();
    }
    // One unit per KB: 5000 bytes give 5000 / 1024 + 1 = 5. The added 1 keeps the maximum above
    // zero, since a range of 0 to 0 would turn the bar into a busy indicator.
    Gauge->setMaximum(int(file.Body.size() / 1024 + 1));
    Gauge->setValue(Gauge->maximum());
    // The sum is taken from the file and not from the reply in memory, so a write cut short by a
    // full disk also fails here.
    if (!file.Ok || md5.isEmpty() || DataForm->Md5HexFile(Path).compare(md5, Qt::CaseInsensitive) != 0) {
        Failure = QStringLiteral("数据备份错误!");
        return false;
    }
    return true;
}

void TSJGLForm::bsSkinSpeedButton1Click()
{
    if (!HasRight(this, QStringLiteral("备份")))
        return ShowControlTip(bsSkinSpeedButton1, QStringLiteral("您未获得备份权限"), QStringLiteral("消息"));
    if (passwordCancelled())
        return;
    const QString path = WithQbkExtension(QorLabeledWLDW->text().trimmed());
    // LocalBackup reads the path back from this field, so the corrected extension has to be stored
    // there first.
    QorLabeledWLDW->setText(path);
    if (!QDir().mkpath(QFileInfo(path).absolutePath()))
        return ShowControlTip(QorLabeledWLDW, QStringLiteral("备份文件路径错误!"), QStringLiteral("消息"));
    Job = 1;
    // Keeps a second job from being started while this one waits for the server.
    SetButtonsEnabled(false);
    LocalBackup();
    Job = 0;
    SetButtonsEnabled(true);
}

void TSJGLForm::LocalBackup()
{
    const QString path = QorLabeledWLDW->text();
    QString failure;
    if (backupTo(path, ProgressBar1, failure)) {
        Dialogs::messageBox(QStringLiteral("数据备份完成"), QStringLiteral("消息"), Dialogs::IconInformation);
        // Written only after a verified backup, so a failed run does not change which file
        // ShowStep offers for restoring.
        DataForm->IniFile->WriteString(QStringLiteral("Local"), QStringLiteral("最近备份"), path);
        QorLabeledEdit1->setText(path);
        bsSkinSpeedButton2->setEnabled(true);
        if (!Dialogs::hasResponder())
            QProcess::startDetached(QStringLiteral("xdg-open"), {QFileInfo(path).absolutePath()});
    } else {
        Dialogs::messageBox(failure, QStringLiteral("错误"), Dialogs::IconError);
    }
    ProgressBar1->setValue(0);
    ProgressBar1->hide();
}

void TSJGLForm::bsSkinSpeedButton3Click()
{
    if (!HasRight(this, QStringLiteral("备份")))
        return ShowControlTip(bsSkinSpeedButton3, QStringLiteral("您未获得备份权限"), QStringLiteral("消息"));
    if (passwordCancelled())
        return;
    // Only a file name: whatever folder part was typed is dropped, the file goes to the temp folder.
    QorLabeledEdit2->setText(QFileInfo(WithQbkExtension(QorLabeledEdit2->text().trimmed())).fileName());
    Job = 3;
    SetButtonsEnabled(false);
    NetworkBackup();
    Job = 0;
    SetButtonsEnabled(true);
}

void TSJGLForm::NetworkBackup()
{
    // The file waits for the messenger in a folder of its own inside the user's private folder,
    // and both go once it has been handed over.
    const QString base = ProgramDir::privateDir(QStringLiteral("private"));
    // Declared outside the branch below because its destructor deletes the folder with its
    // contents; it has to live until the method ends.
    std::unique_ptr<QTemporaryDir> folder;
    if (!base.isEmpty())
        folder = std::make_unique<QTemporaryDir>(base + QStringLiteral("/backup-XXXXXX"));
    const QString path = folder && folder->isValid() ? folder->filePath(QorLabeledEdit2->text()) : QString();
    // Preset for the case that no folder could be made: backupTo is then not called and cannot
    // supply a message.
    QString failure = QStringLiteral("数据备份错误!");
    if (!path.isEmpty() && backupTo(path, ProgressBar3, failure, true)) {
        // The file is gone as soon as this method returns, so the receiver must copy or send it
        // and not just keep the path.
        if (OnBackupDone)
            OnBackupDone(true, path);
        Dialogs::messageBox(QStringLiteral("数据网络备份完成!"), QStringLiteral("消息"), Dialogs::IconInformation);
    } else {
        Dialogs::messageBox(failure, QStringLiteral("错误"), Dialogs::IconError);
    }
    ProgressBar3->setValue(0);
    ProgressBar3->hide();
}

// The question about overwriting comes last, when right, password and file have passed, so
// agreeing to it starts the upload directly.
void TSJGLForm::bsSkinSpeedButton2Click()
{
    if (!HasRight(this, QStringLiteral("恢复")))
        return ShowControlTip(bsSkinSpeedButton2, QStringLiteral("您未获得恢复权限"), QStringLiteral("消息"));
    if (passwordCancelled())
        return;
    if (!QFileInfo::exists(QorLabeledEdit1->text()))
        return ShowControlTip(QorLabeledEdit1, QStringLiteral("本地文件不存在!"), QStringLiteral("消息"));
    if (Dialogs::messageBox(QStringLiteral("恢复数据将会覆盖现有数据,确定已做备份或不必保留现有数据吗?"),
                            QStringLiteral("消息"), Dialogs::OkCancel | Dialogs::IconQuestion) != Dialogs::IdOk)
        return;
    Job = 2;
    SetButtonsEnabled(false);
    Restore();
    Job = 0;
    SetButtonsEnabled(true);
}

// Sends the file part by part and stops at the first unexpected reply. Success is judged by the
// last reply alone; if the file cannot be opened, reply stays empty and the error is shown without
// a detail.
void TSJGLForm::Restore()
{
    QFile in(QorLabeledEdit1->text());
    QString reply;
    if (in.open(QIODevice::ReadOnly)) {
        const QString md5 = DataForm->Md5HexFile(in.fileName());
        const QList<TRestorePart> parts = RestoreParts(in.size());
        // The bar cannot fill up during the upload: 2621440 bytes give a maximum of 2 + 3 = 5 but
        // only three parts.
        ProgressBar2->setRange(0, int(in.size() / 1048576 + 3));
        ProgressBar2->setValue(0);
        ProgressBar2->show();
        for (const TRestorePart &p : parts) {
            in.seek(p.Offset);
            const QByteArray chunk = in.read(p.Length);
            QString query = QStringLiteral("LX=102&JTM=") + p.Flags;
            // The sum covers the whole file, so it goes along with the part that completes it. A
            // file of one part has the flags "11" and carries it at once.
            if (p.Flags.at(1) == u'1')
                query += QStringLiteral("&MD5M=") + md5;
            const THttpResult r = shopPost(query, chunk, "text/html");
            // A part that did not arrive ends the restore: the server would rebuild a broken file.
            reply = r.Ok ? Gbk::decode(r.Body).trimmed() : QStringLiteral("通讯错误");
            if (reply != QStringLiteral("成功一段") && reply != QStringLiteral("数据还原成功"))
                break;
            ProgressBar2->setValue(ProgressBar2->value() + 1);
        }
    }
    // If every part was taken but the last answer is still "成功一段", the restore was not confirmed
    // and counts as failed.
    if (reply == QStringLiteral("数据还原成功")) {
        Clock::sleepMs(2000);
        Dialogs::messageBox(QStringLiteral("数据还原完成,程序要求重启!"), QStringLiteral("消息"), Dialogs::IconWarning);
        DataForm->PingShopServer();
    } else {
        Dialogs::messageBox(QStringLiteral("数据恢复数失败") + (reply.isEmpty() ? QString() : u':' + reply),
                            QStringLiteral("错误"), Dialogs::IconError);
    }
    ProgressBar2->setValue(0);
    ProgressBar2->hide();
}

// Shows Title followed by the server's own reply, whether it reports success or refusal. Callers
// get no result back, so whatever they do next happens in either case.
void TSJGLForm::runProcedure(const QString &Title, const QString &Sql)
{
    const QString reply = DataForm->QueryScalar(Sql);
    // what the open forms show may be gone: they start anew (a refusal or no answer removed nothing)
    if (!reply.isEmpty() && !reply.startsWith(QStringLiteral("失败")) && ShellHooks::DocumentsRemoved)
        ShellHooks::DocumentsRemoved(this);
    Dialogs::messageBox(Title + reply, QStringLiteral("消息"), Dialogs::IconWarning);
}

void TSJGLForm::bsSkinSpeedButton4Click()
{
    // Clearing and tidying depend on the administrator kind and not on a right that can be
    // granted, as backup, restore and carry-forward do.
    if (RightsKind != QLatin1String("2"))
        return ShowControlTip(bsSkinSpeedButton4, QStringLiteral("您不是管理员,没有使用数据清空的权限"),
                              QStringLiteral("消息"));
    if (passwordCancelled())
        return;
    if (Dialogs::messageBox(QStringLiteral("数据清空将会删除所有数据,确定已做备份了吗?"), QStringLiteral("消息"),
                            Dialogs::OkCancel | Dialogs::IconQuestion) != Dialogs::IdOk)
        return;
    SetButtonsEnabled(false);
    // Runs before the clearing, so if the central service fails, the shop's data stays untouched.
    // The subselect turns the shop's QbID into the MUID that LinkQbID refers to; a user whose ID
    // equals its own LinkQbID keeps the link.
    if (DataForm->ExecCentralSql(QStringLiteral("UPDATE ZkUsers SET LinkQbID=0 WHERE LinkQbID=(SELECT MUID FROM "
                                                "ZkQbServer WHERE QbID=%1) AND ID<>LinkQbID")
                                     .arg(Sql::num(CurrentShopId)))) {
        runProcedure(QStringLiteral("数据清空"), QStringLiteral("EXEC DATACLEAR %1").arg(Sql::str(BackupGuard())));
        // The accounts may have changed with the clearing, so the list is read again.
        if (ShellHooks::LoadAccounts)
            ShellHooks::LoadAccounts();
    }
    SetButtonsEnabled(true);
}

void TSJGLForm::bsSkinSpeedButton6Click()
{
    if (RightsKind != QLatin1String("2"))
        return ShowControlTip(bsSkinSpeedButton6, QStringLiteral("您不是管理员,没有使用数据清理的权限"),
                              QStringLiteral("消息"));
    if (passwordCancelled())
        return;
    if (Dialogs::messageBox(QStringLiteral("数据清理将会删除重要数据,确定已做备份了吗?"), QStringLiteral("消息"),
                            Dialogs::OkCancel | Dialogs::IconQuestion) != Dialogs::IdOk)
        return;
    SetButtonsEnabled(false);
    // Unlike clearing, this touches no central table and does not reload the accounts.
    runProcedure(QStringLiteral("数据清理"), QStringLiteral("EXEC DATAQINLI %1").arg(Sql::str(BackupGuard())));
    SetButtonsEnabled(true);
}

void TSJGLForm::bsSkinSpeedButton5Click()
{
    if (!HasRight(this, QStringLiteral("结转")))
        return ShowControlTip(bsSkinSpeedButton5, QStringLiteral("您未获得数据结转权限"), QStringLiteral("消息"));
    if (passwordCancelled())
        return;
    if (Dialogs::messageBox(QStringLiteral("数据结转将会删除各种单据,仅保留余额部份,确定已做备份了吗?"),
                            QStringLiteral("消息"), Dialogs::OkCancel | Dialogs::IconQuestion) != Dialogs::IdOk)
        return;
    SetButtonsEnabled(false);
    // The only one of the three procedures that also receives the current user's name and ID.
    runProcedure(QStringLiteral("数据结转"),
                 QStringLiteral("EXEC DATAJIEZUAN %1,%2,%3")
                     .arg(Sql::str(BackupGuard()), Sql::str(DataForm->UserName), Sql::numText(DataForm->UserIdText)));
    SetButtonsEnabled(true);
}
