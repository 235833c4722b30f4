/*
 * Binds a local data service to an administrator account and puts that service into operation. The
 * dialog collects account and password, has the central web service check them, and on a positive
 * answer writes them scrambled, with the returned shop id, to the settings file beside the service
 * program. A state number in the same file records how the dialog ended, and NeedsSetup reads it
 * back together with the account. InstallLocalService is separate from the dialog: it registers
 * the program under a fixed name and starts it.
 */
#include "servicesetunit.h"

#include "dialogs.h"
#include "gbk.h"
#include "httpcomm.h"
#include "idhashcrc.h"
#include "inifile.h"
#include "processlist.h"
#include "programdir.h"
#include "pubfunutil.h"
#include "serverunit.h"
#include "servicecontrol.h"
#include "tsetserverunit.h"
#include "usezcunit.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QGridLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QUrlQuery>

namespace {
const QString kSection = QStringLiteral("本地");
}

TServiceSetForm::TServiceSetForm(QWidget *parent) : QDialog(parent, Qt::Dialog | Qt::FramelessWindowHint)
{
    setWindowTitle(QStringLiteral("注册服务器"));
    resize(335, 301);
    setStyleSheet(QStringLiteral("QDialog{background:white;border:1px solid #A09798}"));
    auto *g = new QGridLayout(this);
    auto *title = new QLabel(QStringLiteral("服务器配置"), this);
    title->setStyleSheet(QStringLiteral("font-weight:bold;font-size:12pt"));
    g->addWidget(title, 0, 0, 1, 2);
    auto *info = new QLabel(QStringLiteral("·本配置将帐套放置于本机，若不放在本机请关闭。\n\n"
                                           "·以下输入的帐号将为管理员帐号。\n\n"
                                           "·如果您已有Miravo帐号，请直接输入帐号及密码。\n\n"
                                           "·如果您没有Miravo帐号，请立即注册Miravo帐号。\n\n"
                                           "·您只需输入管理员帐号和密码，点击完成配置即可。"),
                            this);
    info->setWordWrap(true);
    g->addWidget(info, 1, 0, 1, 2);
    g->addWidget(new QLabel(QStringLiteral("管理员帐号"), this), 2, 0);
    LabeledTXH = new QLineEdit(this);
    g->addWidget(LabeledTXH, 2, 1);
    g->addWidget(new QLabel(QStringLiteral("密码"), this), 3, 0);
    LabeledEditMM = new QLineEdit(this);
    LabeledEditMM->setEchoMode(QLineEdit::Password);
    g->addWidget(LabeledEditMM, 3, 1);
    auto *signUp = new QPushButton(QStringLiteral("注册帐号"), this);
    auto *finish = new QPushButton(QStringLiteral("完成配置"), this);
    g->addWidget(signUp, 4, 0);
    g->addWidget(finish, 4, 1);
    // The sign-up step is a replaceable member; the click handler below tests it for being empty
    // and copies the new account into the fields only when it returns true.
    SignUp = [this](QString &Account, QString &Password) { return RunSignUp(this, Account, Password); };
    connect(finish, &QPushButton::clicked, this, &TServiceSetForm::FinishClick);
    connect(signUp, &QPushButton::clicked, this, [this] {
        QString a, p;
        if (SignUp && SignUp(a, p)) {
            LabeledTXH->setText(a);
            LabeledEditMM->setText(p);
        }
    });
}

QString TServiceSetForm::ServiceFolder()
{
    return ProgramDir::path(QStringLiteral("QuelboService")) + QLatin1Char('/');
}

QString TServiceSetForm::ServiceProgram()
{
    return ServiceFolder() + QStringLiteral("RuZodiZova");
}

QString TServiceSetForm::ServiceIniPath()
{
    return ServiceFolder() + QStringLiteral("RuZodiZovaIni.dll");
}

// Without an installed service program there is nothing to set up. Otherwise setup counts as done
// only if LoginID unscrambles to a number above 0 and the state is 1 (written by WriteServiceIni)
// or 2 (written by done() on cancel); an unreadable LoginID means setup is needed whatever the
// state.
bool TServiceSetForm::NeedsSetup()
{
    if (!QFileInfo::exists(ServiceProgram()))
        return false;
    TIniFile ini(ServiceIniPath());
    bool ok = false;
    const qint64 id = TServerForm::UnscrambleCredential(ini.ReadString(kSection, QStringLiteral("LoginID"), QString()))
                          .toLongLong(&ok);
    const int state = ini.ReadInteger(kSection, QStringLiteral("QbSLoginOK"), 0);
    return !(ok && id > 0 && (state == 1 || state == 2));
}

// Derives a stable number from the machine id and the absolute program folder, so two program
// folders on one machine normally get different ids, and moving the folder changes the id. If the
// machine id file cannot be opened, a fixed text takes its place and only the folder tells
// installations apart.
qint64 TServiceSetForm::ServiceMachineId()
{
    QFile f(QStringLiteral("/etc/machine-id"));
    QByteArray id = f.open(QIODevice::ReadOnly) ? f.readAll().trimmed() : QByteArray("no-machine-id");
    id += QFile::encodeName(QDir(ProgramDir::root()).absolutePath());
    const QByteArray h = QCryptographicHash::hash(id, QCryptographicHash::Md5);
    qint32 v = 0;
    std::memcpy(&v, h.constData(), sizeof v);
    // Clearing the sign bit keeps the first four hash bytes within 0 to 2147483647, so the query
    // never carries a negative id.
    return qint64(v & 0x7FFFFFFF);
}

QString TServiceSetForm::CheckServerAccountQuery(const QString &Account, const QString &PasswordMd5, qint64 MachineId,
                                                 const QString &Mode)
{
    // One pass over the pattern: an encoded value ("a%2Fb") is never taken for a placeholder.
    return QStringLiteral("Default.aspx?FS=CheckQbServerAccount&ServerLogoID=%1&ServerLogoMM=%2&ServiceBSMac=%3"
                          "&CheckLX=%4")
        .arg(QString::fromLatin1(QUrl::toPercentEncoding(Account)),
             QString::fromLatin1(QUrl::toPercentEncoding(PasswordMd5)), QString::number(MachineId),
             QString::fromLatin1(QUrl::toPercentEncoding(Mode)));
}

// Mode "Check" only asks, while FinishClick sends "QZBande" once the user agrees to move the
// binding to this machine. The password travels as its MD5 text. A failed request returns 0, the
// same as a refused account, so callers cannot tell the two apart.
int TServiceSetForm::CheckServerAccount(const QString &Account, const QString &Password, const QString &Mode)
{
    THttpClient c;
    c.TimeoutMs = 20000;
    const THttpResult r =
        c.Get(WebBase + CheckServerAccountQuery(Account, MD5HexUtf8(Password), ServiceMachineId(), Mode));
    if (!r.Ok)
        return 0;
    QString reply = QString::fromUtf8(r.Body).trimmed();
    // The prefix is three characters long, so "正确,123" becomes "123" and the result is 123. A
    // reply that is no number gives 0.
    if (reply.startsWith(QStringLiteral("正确,")))
        reply = reply.mid(3);
    return reply.toInt();
}

// Uses the shared key texts, not the user's own, because the service program has to read these
// values too. The state 1 is written last, after the three values it vouches for.
void TServiceSetForm::WriteServiceIni(const QString &Account, const QString &Password, int ShopId)
{
    QDir().mkpath(ServiceFolder());
    TIniFile ini(ServiceIniPath());
    ini.SetPrivate(true);
    ini.WriteString(kSection, QStringLiteral("LoginID"), TServerForm::ScrambleCredential(Account));
    ini.WriteString(kSection, QStringLiteral("LoginMM"), TServerForm::ScrambleCredential(Password));
    ini.WriteString(kSection, QStringLiteral("LoginQbID"), TServerForm::ScrambleCredential(QString::number(ShopId)));
    ini.WriteInteger(kSection, QStringLiteral("QbSLoginOK"), 1);
}

QString TServiceSetForm::Account() const
{
    return LabeledTXH->text().trimmed();
}

QString TServiceSetForm::Password() const
{
    return LabeledEditMM->text();
}

void TServiceSetForm::FinishClick()
{
    if (Account().isEmpty()) {
        ShowControlTip(LabeledTXH, QStringLiteral("请输入帐号"), QStringLiteral("消息"));
        return;
    }
    if (Password().isEmpty()) {
        ShowControlTip(LabeledEditMM, QStringLiteral("请输入密码"), QStringLiteral("消息"));
        return;
    }
    int r = CheckServerAccount(Account(), Password(), QStringLiteral("Check"));
    if (r == 0) {
        Dialogs::messageBox(QStringLiteral("帐号或密码错误!"), QStringLiteral("消息"), Dialogs::IconError, this);
        return;
    }
    // A negative answer means the account is bound elsewhere. The second call overwrites r, so the
    // id written below is the positive one from the forced binding, never the negative answer.
    if (r < 0) {
        if (Dialogs::messageBox(
                QStringLiteral("检测到帐号已配置于其它机器上,你确定放弃其它机器的配置,而将配置用于本机吗?"),
                QStringLiteral("帐号配置重复"), int(Dialogs::OkCancel) | Dialogs::IconQuestion, this) != Dialogs::IdOk)
            return;
        r = CheckServerAccount(Account(), Password(), QStringLiteral("QZBande"));
        if (r <= 0) {
            Dialogs::messageBox(QStringLiteral("配置失败!"), QStringLiteral("消息"), Dialogs::IconError, this);
            // reject() ends in done(), which records the state 2.
            reject();
            return;
        }
    }
    WriteServiceIni(Account(), Password(), r);
    Dialogs::messageBox(QStringLiteral("配置成功!"), QStringLiteral("消息"), Dialogs::IconQuestion, this);
    accept();
}

// Accepting and rejecting both pass through here. After accept() the file already holds the state
// 1 from WriteServiceIni and must not be touched; any other result writes 2.
void TServiceSetForm::done(int r)
{
    // A cancelled setup is not offered again until the account is set.
    if (r != QDialog::Accepted) {
        QDir().mkpath(ServiceFolder());
        TIniFile ini(ServiceIniPath());
        ini.WriteInteger(kSection, QStringLiteral("QbSLoginOK"), 2);
    }
    QDialog::done(r);
}

// Handles four cases: not registered, it is installed; registered with another program path, it is
// stopped if running, removed and installed anew; registered with this path and running, it is
// stopped so that the start below is a restart; registered and idle, it is just started.
void InstallLocalService()
{
    const QString name = QString::fromLatin1(TServiceSetForm::ServiceName);
    const QString program = TServiceSetForm::ServiceProgram();
    // The service serves the shop data server alone, with its database beside it.
    const QStringList args = {QStringLiteral("--shop-only"), QStringLiteral("--db"),
                              TServiceSetForm::ServiceFolder() + QStringLiteral("shop.db")};
    auto install = [&] { ServiceControl::install(name, program, args, QStringLiteral("Quelbo数据服务")); };
    if (ServiceNotInstalled(QString(), name)) {
        install();
    } else if (!SameShortPath(ServiceBinaryPath(QString(), name), program)) {
        if (ServiceRunning(QString(), name))
            ServiceControl::stop(name);
        ServiceControl::remove(name);
        install();
    } else if (ServiceRunning(QString(), name)) {
        ServiceControl::stop(name);
    }
    ServiceControl::start(name);
}
