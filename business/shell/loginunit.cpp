/*
 * Signs a user in through two servers: first over a framed TCP connection to the relay, then by
 * HTTP at the shop server whose address the relay sends. A ready message enables the button,
 * SendLoginRequest sends the credentials, an accepted login is acknowledged, and the server
 * information leads through ApplyServerInfo to HttpLogin, which fills the session globals and
 * accepts the dialog. The socket outlives the dialog's acceptance, so after a reconnect the same
 * path runs again as a renewal, told apart by LoggedIn. Shown mutes the loss handling while the
 * code closes the socket itself. Lost connections are retried by the timer and by the internet
 * check.
 */
#include "loginunit.h"

#include "clock.h"
#include "dataunit.h"
#include "debugmsgunit.h"
#include "debugunit.h"
#include "dialogexec.h"
#include "gbk.h"
#include "httpcomm.h"
#include "livenessunit.h"
#include "nodelist.h"
#include "programdir.h"
#include "pubfunutil.h"
#include "rights.h"
#include "runoncetest.h"
#include "sealconst.h"
#include "serverunit.h"
#include "shellconst.h"
#include "sqlquote.h"
#include "usezcunit.h"

#include <QCheckBox>
#include <QComboBox>
#include <QCoreApplication>
#include <QFile>
#include <QGridLayout>
#include <QHostAddress>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSaveFile>
#include <QTcpSocket>
#include <QUuid>
#include <QVBoxLayout>

TLoginForm *LoginForm = nullptr;

namespace {
constexpr int clMenuHighlight = -16777187;

QString localSection()
{
    return QStringLiteral("本地");
}
// Null while there is no data form, so callers test the result and fall back to defaults.
TIniFile *ini()
{
    return DataForm ? DataForm->IniFile.get() : nullptr;
}
} // namespace

quint32 NewSessionNumber()
{
    return StrCrc32(QUuid::createUuid().toString().toUpper().toLatin1());
}

// True means that the socket took bytes for sending, not that the relay received them. A null or
// unconnected socket gives false.
bool SendFramedPacket(QTcpSocket *Socket, const QByteArray &Body, quint8 Cmd, qint32 TargetID, qint32 Param1)
{
    if (!Socket || Socket->state() != QAbstractSocket::ConnectedState)
        return false;
    TNetHead h;
    h.Cmd = Cmd;
    h.TargetID = TargetID;
    h.Param1 = Param1;
    return Socket->write(BuildNetMessage(h, Body)) > 0;
}

TLoginForm::TLoginForm(QWidget *parent) : TRoundForm(parent, QSize(405, 284))
{
    SetCaption(QStringLiteral("登录"));
    FromProperty1->MaxButton = false;
    FromProperty1->MinButton = true;

    auto *body = new QWidget(this);
    auto *g = new QGridLayout(body);
    g->setContentsMargins(48, 24, 48, 16);
    g->setVerticalSpacing(12);
    auto *brand = new QLabel(QStringLiteral("QuelboUra 管理软件"), body);
    brand->setStyleSheet(QStringLiteral("font-size:16pt;font-weight:bold;color:#0A8ACF"));
    LabelConnA = new QLabel(QStringLiteral("●"), body);
    setDot(Qt::red);
    g->addWidget(brand, 0, 0, 1, 2);
    g->addWidget(LabelConnA, 0, 2, Qt::AlignRight);
    g->addWidget(new QLabel(QStringLiteral("帐  号"), body), 1, 0);
    LabeledTXH = new QComboBox(body);
    LabeledTXH->setObjectName(QStringLiteral("LabeledTXH"));
    LabeledTXH->setEditable(true);
    LabeledTXH->setInsertPolicy(QComboBox::NoInsert);
    g->addWidget(LabeledTXH, 1, 1, 1, 2);
    g->addWidget(new QLabel(QStringLiteral("密  码"), body), 2, 0);
    LabeledEditMM = new QLineEdit(body);
    LabeledEditMM->setObjectName(QStringLiteral("LabeledEditMM"));
    LabeledEditMM->setEchoMode(QLineEdit::Password);
    g->addWidget(LabeledEditMM, 2, 1, 1, 2);
    QorCheckBoxJZMM = new QCheckBox(QStringLiteral("记住密码"), body);
    Label1 = new QLabel(QStringLiteral("<a href=\"#\">注册帐号</a>"), body);
    Label3 = new QLabel(QStringLiteral("<a href=\"#\">找回密码</a>"), body);
    auto *links = new QHBoxLayout;
    links->addWidget(QorCheckBoxJZMM);
    links->addStretch();
    links->addWidget(Label1);
    links->addWidget(Label3);
    g->addLayout(links, 3, 0, 1, 3);
    TransPanelOK = new QPushButton(QStringLiteral("登  录"), body);
    TransPanelOK->setObjectName(QStringLiteral("TransPanelOK"));
    // Stays disabled until the relay reports ready (cmdServerReady), since a login sent before
    // that has no connection to rely on.
    TransPanelOK->setEnabled(false);
    TransPanelOK->setMinimumHeight(32);
    TransPanelOK->setStyleSheet(QStringLiteral("QPushButton{background:#0A8ACF;color:white;border:none;"
                                               "font-size:11pt}QPushButton:disabled{background:#9CC9E4}"));
    g->addWidget(TransPanelOK, 4, 0, 1, 3);
    static_cast<QVBoxLayout *>(layout())->addWidget(body, 1);

    connect(TransPanelOK, &QPushButton::clicked, this, &TLoginForm::TransPanelOKClick);
    connect(LabeledEditMM, &QLineEdit::returnPressed, this, &TLoginForm::TransPanelOKClick);
    connect(LabeledTXH->lineEdit(), &QLineEdit::returnPressed, this, [this] { LabeledEditMM->setFocus(); });
    connect(LabeledTXH, &QComboBox::textActivated, this, &TLoginForm::LoadRecentAccount);
    connect(Label1, &QLabel::linkActivated, this, [this] {
        QString account, password;
        if (SignUp && SignUp(account, password)) {
            LabeledTXH->setEditText(account);
            LabeledEditMM->setText(password);
        }
    });

    // FormCreate
    FormCreate();
    QFile list(LoginListPath());
    if (list.open(QIODevice::ReadOnly))
        RecentAccounts = Gbk::decode(list.readAll()).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    // The file is written with CR LF but split at LF, so trimming removes the CR that would
    // otherwise stay on the account and break comparisons with typed text.
    for (QString &a : RecentAccounts)
        a = a.trimmed();
    SessionNumber = NewSessionNumber();
    ShopAccessToken.clear();
    ClientSocket1 = new QTcpSocket(this);
    connect(ClientSocket1, &QTcpSocket::connected, this, &TLoginForm::onConnected);
    connect(ClientSocket1, &QTcpSocket::disconnected, this, [this] { onLost(false, 0); });
    // When the relay closes the connection, Qt raises this error and then disconnected. Leaving it
    // out here makes a plain close arrive once, as a loss without error.
    connect(ClientSocket1, &QTcpSocket::errorOccurred, this, [this](QAbstractSocket::SocketError e) {
        if (e != QAbstractSocket::RemoteHostClosedError)
            onLost(true, int(e));
    });
    connect(ClientSocket1, &QTcpSocket::readyRead, this, &TLoginForm::readRelay);
    TimerReLogin = new SeamTimer(this);
    TimerReLogin->setInterval(8000);
    connect(TimerReLogin, &SeamTimer::timeout, this, &TLoginForm::TimerReLoginTimer);
    SendHeadEvent = [this](const TNetHead &h) { return SendHeadOnly(h); };
    SignUp = [this](QString &Account, QString &Password) { return RunSignUp(this, Account, Password); };
    // The check is created suspended; it does nothing until onLost calls Restart.
    InternetCheck = new TCheckInternetOnLine(BuildWebBase(WebHost, WebPort), this);
    InternetCheck->Callback = [this](bool ok) { NetworkBack(ok); };
    EndProgram = [] { QCoreApplication::exit(0); };
    LoginForm = this;
}

TLoginForm::~TLoginForm()
{
    // A closing socket must not report to a window that is going away.
    ClientSocket1->disconnect(this);
    ClientSocket1->abort();
    OnLoginState = nullptr;
    // The function captured this window. Left set, it would let the binding dialog call into a
    // destroyed object.
    SendHeadEvent = nullptr;
    if (LoginForm == this)
        LoginForm = nullptr;
}

QString TLoginForm::LoginListPath()
{
    return ProgramDir::path(QStringLiteral("LoginList.bin"));
}

void TLoginForm::setDot(const QColor &c)
{
    LabelConnA->setStyleSheet(QStringLiteral("color:%1;font-size:14pt").arg(c.name()));
    m_lastDot = c.name();
}

void TLoginForm::showOk()
{
    TransPanelOK->show();
}

void TLoginForm::tip(const QString &Text)
{
    ShowControlTip(TransPanelOK, Text, QStringLiteral("消息"));
}

// Each account has its own ini section, the local prefix followed by the account, so account 1001
// reads "本地1001". Without an ini file or a ticked save flag the password box is emptied, which
// keeps one account's password from staying beside another's name.
void TLoginForm::LoadRecentAccount(const QString &Account)
{
    LabeledTXH->setEditText(Account);
    TIniFile *f = ini();
    const bool save = f && f->ReadBool(localSection() + Account, QStringLiteral("IsSavePassword"), false);
    QorCheckBoxJZMM->setChecked(save);
    LabeledEditMM->setText(save ? TServerForm::UnscrambleSavedPassword(f->ReadString(
                                      localSection() + Account, QStringLiteral("SavePassword"), QString()))
                                : QString());
}

void TLoginForm::FormShow()
{
    Shown = true;
    // Clearing the combo box also clears its edit text, so the typed account is kept aside and put
    // back after the list is filled.
    const QString typed = LabeledTXH->currentText();
    LabeledTXH->clear();
    LabeledTXH->addItems(RecentAccounts);
    LabeledTXH->setEditText(typed);
    if (!FromServiceSetup) {
        TIniFile *f = ini();
        // For an automatic login the account and password already in the boxes are kept and only
        // the check box is read; otherwise the last used account replaces them.
        if (AutoLogin) {
            QorCheckBoxJZMM->setChecked(
                f && f->ReadBool(localSection() + LabeledTXH->currentText(), QStringLiteral("IsSavePassword"), false));
        } else {
            LoadRecentAccount(f ? f->ReadString(localSection(), QStringLiteral("登录帐号"), QString()) : QString());
        }
    }
    LabeledTXH->setFocus();
    // Covers an attempt that neither connects nor fails: after 8 seconds TimerReLoginTimer drops
    // it and starts another. onConnected stops the timer.
    TimerReLogin->start();
    if (ClientSocket1->state() == QAbstractSocket::UnconnectedState)
        ClientSocket1->connectToHost(RelayHost, quint16(RelayPort()));
    if (BG_Form)
        BG_Form->deleteLater();
}

int TLoginForm::RunModal()
{
    FormShow();
    return Dialogs::execDialog(this);
}

void TLoginForm::TransPanelOKClick()
{
    const QString account = LabeledTXH->currentText().trimmed();
    if (account.isEmpty()) {
        Dialogs::messageBox(QStringLiteral("请输入用户帐号！"), QStringLiteral("错误"), Dialogs::IconError, this);
        return;
    }
    // Hidden so that the request cannot be clicked twice; the paths that let the user try again
    // bring it back through showOk.
    TransPanelOK->hide();
    LoginAccount = account;
    bool ok = false;
    // An account that is not a whole number becomes 0. LoadRights depends on this when it compares
    // the number with CurrentMUID.
    LoginAccountNo = account.toLongLong(&ok);
    if (!ok)
        LoginAccountNo = 0;
    LoginPassword = LabeledEditMM->text();
    if (ActivateRunningInstance(QString(), LoginAccount)) {
        reject();
        return;
    }
    SendLoginRequest();
}

// Serves the first login and the renewal after a reconnect. It reads LoginAccount and
// LoginPassword, not the input boxes, so both must be set before the call.
void TLoginForm::SendLoginRequest()
{
    // A renewal during a password change would go out with a password that may be changing, so it
    // is only noted. Several held requests collapse into the one that EndPasswordChange sends. A
    // first login is not held.
    if (PasswordChanging && LoggedIn) {
        LoginHeld = true;
        return;
    }
    if (ClientSocket1->state() != QAbstractSocket::ConnectedState)
        return;
    TNodeList body;
    body.AddInt(QStringLiteral("UseLX"), 1);
    body.Add(QStringLiteral("UseName"), LoginAccount);
    body.Add(QStringLiteral("PassWord"), MD5HexAnsi(LoginPassword));
    body.Add(QStringLiteral("SFYZ"), QString::number(SessionNumber));
    if (!SendFramedPacket(ClientSocket1, Gbk::encode(body.GetText()), Relay::cmdLogin, 0, 0))
        showOk();
}

void TLoginForm::BeginPasswordChange()
{
    PasswordChanging = true;
}

void TLoginForm::EndPasswordChange()
{
    PasswordChanging = false;
    if (LoginHeld) {
        LoginHeld = false;
        SendLoginRequest();
    }
}

bool TLoginForm::SendHeadOnly(const TNetHead &Head)
{
    if (ClientSocket1->state() != QAbstractSocket::ConnectedState)
        return false;
    TNetHead h = Head;
    // Recomputed here because callers pass on received headers with changed fields, such as the
    // heartbeat's Param1, and the old check value would no longer match.
    h.Check = CalcHeadCheck(h);
    return ClientSocket1->write(h.toBytes()) == TNetHead::Size;
}

// Takes the header by value and returns it with just the command and length changed, so the
// remaining fields go back as the relay sent them. BodyLen must be 0 because no body follows; a
// received length would announce bytes that are not sent.
void TLoginForm::sendAck(TNetHead Head)
{
    Head.Cmd = Relay::cmdServerInfo;
    Head.BodyLen = 0;
    SendHeadOnly(Head);
}

void TLoginForm::readRelay()
{
    // Every complete message of the read is handled; a partial one waits for the next read.
    const QList<TNetMessage> messages = Reader.feed(ClientSocket1->readAll());
    for (const TNetMessage &m : messages)
        dispatch(m);
}

void TLoginForm::dispatch(const TNetMessage &M)
{
    const QString text = Gbk::decode(M.Body);
    // A body that does not parse as a node list yields an empty text instead of letting the
    // exception escape into the socket's signal handler.
    auto field = [&text](const char *name) {
        try {
            return TNodeList(text).GetValue(QLatin1String(name));
        } catch (const NodeListError &) {
            return QString();
        }
    };
    switch (M.Head.Cmd) {
    case Relay::cmdKicked:
        // Cleared before the box opens, because a cmdServerReady handled while LoggedIn is still
        // true would renew the login.
        LoggedIn = false;
        if (parentWidget())
            parentWidget()->window()->showMinimized();
        Dialogs::messageBox(field("Msg"), QStringLiteral("消息"), Dialogs::IconWarning);
        if (EndProgram)
            EndProgram();
        return;
    case Relay::cmdLoginOK:
        OwnUid = M.Head.UserID;
        sendAck(M.Head);
        return;
    case Relay::cmdLoginConflict: {
        OwnUid = M.Head.UserID;
        const int r = Dialogs::messageBox(
            QStringLiteral("您的用户已在别处登录,选择【确定】对方将强制下线,选择【取消】将放弃登录!"),
            QStringLiteral("消息"), int(Dialogs::OkCancel) | Dialogs::IconQuestion, this);
        // Taking over needs both messages: the first asks for the other session to be put offline,
        // the second acknowledges this login just as cmdLoginOK does.
        if (r == Dialogs::IdOk) {
            SendFramedPacket(ClientSocket1, Gbk::encode(QStringLiteral("<Msg>下线</Msg>")), Relay::cmdLoginConflict, 0,
                             0);
            sendAck(M.Head);
            return;
        }
        showOk();
        // A refusal during a renewal ends the program, since the session now belongs elsewhere.
        // Before the first login it only drops the connection and opens a new one, so another
        // account can be tried.
        if (LoggedIn) {
            LoggedIn = false;
            if (EndProgram)
                EndProgram();
        } else {
            // abort raises disconnected at once, and onLost would treat it as a real loss. With
            // Shown false it neither reports the login state nor restarts the internet check.
            Shown = false;
            ClientSocket1->abort();
            Reader.reset();
            Shown = true;
            ClientSocket1->connectToHost(RelayHost, quint16(RelayPort()));
        }
        return;
    }
    case Relay::cmdLoginBadPassword:
        Dialogs::messageBox(QStringLiteral("帐号或密码错误,请重输!"), QStringLiteral("消息"), Dialogs::IconError, this);
        showOk();
        return;
    case Relay::cmdLoginLocked:
        Dialogs::messageBox(QStringLiteral("帐号或密码错误超过三次!"), QStringLiteral("消息"), Dialogs::IconError,
                            this);
        reject();
        return;
    case Relay::cmdHeartbeat: {
        TNetHead h = M.Head;
        // Added as unsigned so that the sum wraps instead of overflowing a signed integer: a
        // Param1 of -1 comes back as the step minus 1. SendHeadOnly then refreshes the check
        // value.
        h.Param1 = qint32(quint32(h.Param1) + quint32(SealConst::kHeartbeatStep));
        setDot(Qt::blue);
        SendHeadOnly(h);
        return;
    }
    case Relay::cmdServerReady:
        setDot(Qt::green);
        TransPanelOK->setEnabled(true);
        // Logs in without a click in two cases: the one-time automatic login, whose flag is used
        // up here, and the renewal after a reconnect. Both bypass TransPanelOKClick, so the
        // account and password must already be stored.
        if (AutoLogin || LoggedIn) {
            AutoLogin = false;
            SendLoginRequest();
        }
        return;
    case Relay::cmdServerInfo:
        ApplyServerInfo(text);
        return;
    case Relay::cmdBindAccount:
        StoreBindReply(M.Head, M.Body);
        return;
    case Relay::cmdUnbound:
        Dialogs::messageBox(QStringLiteral("您已被Quelbo管理员解除了绑定,程序将退出!"), QStringLiteral("消息"),
                            Dialogs::IconWarning);
        if (EndProgram)
            EndProgram();
        return;
    default:
        return;
    }
}

void TLoginForm::onConnected()
{
    TimerReLogin->stop();
    ClientSocket1->setSocketOption(QAbstractSocket::KeepAliveOption, 1);
    WriteLog(QStringLiteral("客户端:设置心跳包成功"));
    setDot(Qt::yellow);
    Connected = true;
    // Drops a message cut off by the previous connection; its leftover bytes would otherwise be
    // joined to the first bytes of this one and spoil the framing.
    Reader.reset();
    DebugLog(QStringLiteral("2.连接成功了!"));
    InternetCheck->SuspendAfterProbe = true;
}

void TLoginForm::onLost(bool error, int code)
{
    // Read before the flag is cleared, because one loss can arrive twice. After a connection reset
    // the error call clears Connected and does the work; the disconnected call that follows finds
    // no error and no earlier connection, and returns below.
    const bool wasConnected = Connected;
    if (error)
        WriteLog(code == int(QAbstractSocket::ConnectionRefusedError) ? QStringLiteral("服务器未启动:%1").arg(code)
                                                                      : QStringLiteral("TCP通讯错误号:%1").arg(code));
    setDot(Qt::white);
    Connected = false;
    if (!error && !wasConnected)
        return;
    // An error is handled even while Shown is false; a plain disconnect is not, which is how a
    // deliberate abort stays silent. The restarted check leads back here through NetworkBack,
    // which reconnects once a probe succeeds.
    if (Shown || error) {
        if (OnLoginState)
            OnLoginState(false);
        InternetCheck->Restart();
    }
    DebugLog(error ? QStringLiteral("A.服务错误了") : QStringLiteral("A.连接断开了"));
}

// Called by the timer and by NetworkBack. An attempt in progress is aborted first, because a
// socket must be unconnected before connectToHost, and the timer is restarted so that the new
// attempt gets its full 8 seconds.
void TLoginForm::TimerReLoginTimer()
{
    Shown = false;
    if (ClientSocket1->state() != QAbstractSocket::UnconnectedState)
        ClientSocket1->abort();
    Shown = true;
    Reader.reset();
    ClientSocket1->connectToHost(RelayHost, quint16(RelayPort()));
    TimerReLogin->start();
}

void TLoginForm::NetworkBack(bool Ok)
{
    if (!Ok)
        return;
    TimerReLoginTimer();
    DebugLog(QStringLiteral("1.网络连通了!"));
}

// Stores the relay's answer in the session globals before judging it, so even an answer that stops
// short of HttpLogin replaces the earlier values.
void TLoginForm::ApplyServerInfo(const QString &Body)
{
    TNodeList n;
    try {
        n.SetText(Body);
    } catch (const NodeListError &) {
        return showOk();
    }
    // A missing or non-numeric field gives the default instead of an error: for the port, " 8080 "
    // reads as 8080, while "80a" or an empty field gives 80.
    auto num = [&n](const char *name, int def) {
        bool ok = false;
        const int v = n.GetValue(QLatin1String(name)).trimmed().toInt(&ok);
        return ok ? v : def;
    };
    ZTName = n.GetValue(QStringLiteral("ZTName")).left(30);
    PubIP = n.GetValue(QStringLiteral("PubIP")).left(30);
    ShopServerIP = PubIP;
    CurrentShopId = num("QbID", 0);
    ShopIdCopy = CurrentShopId;
    CurrentMUID = num("MUID", 0);
    StaffId = num("QbZYID", 0);
    if (DataForm)
        DataForm->UserIdText = QString::number(StaffId);
    PubPassword = n.GetValue(QStringLiteral("PubPassword"));
    ShopServerPort = num("Port", 80);
    SXJG = num("SXJG", 0);
    // The address goes into every request URL: a host name, port or path from the relay is refused.
    if (!IsDottedIPv4(ShopServerIP))
        ShopServerIP.clear();
    ShopBaseUrl =
        ShopServerIP.isEmpty() ? QString() : QStringLiteral("http://%1:%2/").arg(ShopServerIP).arg(ShopServerPort);
    // Tested before the address, so an account without a shop gets the binding hint rather than
    // the message about an unreachable server.
    if (CurrentShopId == 0) {
        tip(QStringLiteral("还未绑定到指定的Quelbo"));
        return showOk();
    }
    // An SXJG of 30 still passes; 31 stops the login just like a missing address does.
    if (SXJG > 30 || ShopServerIP.isEmpty()) {
        tip(QStringLiteral("可能Quelbo服务器启动未完成或网络故障！请稍候再试。"));
        return showOk();
    }
    HttpLogin();
}

// Finishes the login at the shop server and needs ShopBaseUrl, StaffId and PubPassword from
// ApplyServerInfo. It also runs for renewals, so the access token, rights and user data are read
// afresh after a reconnect.
void TLoginForm::HttpLogin()
{
    AccountSetNo = 1;
    THttpClient c;
    c.BasicAuth = true;
    c.BasicUser = QString::number(StaffId);
    c.BasicPassword = PubPassword;
    // RID is the session number as a signed 32-bit value, so 4294967295 would go out as -1.
    const THttpResult r =
        c.Get(QStringLiteral("%1login?ZTH=%2&RID=%3").arg(ShopBaseUrl).arg(AccountSetNo).arg(qint32(SessionNumber)));
    // Only a failure with Status 0 is reported as an unreachable server. A failure with another
    // status goes on to the reply test, where its body decides what is shown.
    if (!r.Ok && r.Status == 0) {
        // a renewal while the window is on says so under its work area, without a box over the work
        if (!LoggedIn)
            Dialogs::messageBox(QStringLiteral("可能Quelbo服务器启动未完成或网络故障！请稍候再试。"),
                                QStringLiteral("检查服务器"), Dialogs::IconError, this);
        return showOk();
    }
    const QString reply = Gbk::decode(r.Body);
    if (!reply.startsWith(QLatin1Char('1'))) {
        Dialogs::messageBox(reply.mid(2), QStringLiteral("错误"), Dialogs::IconError, this);
        return showOk();
    }
    // The reply is a result digit, one skipped character, then fields divided by character 31.
    // "1,T5", that character and "Li" give the token T5 and the user name Li; value() returns an
    // empty text for a missing field.
    const QStringList f = reply.mid(2).split(QChar(31));
    ShopAccessToken = f.value(0);
    if (!DataForm)
        return showOk();
    DataForm->UserName = f.value(1);
    DataForm->UserPassword = LoginPassword;
    LoadRights(false);
    const QString staff = Sql::num(StaffId);
    DataForm->DefaultWarehouseId =
        DataForm->QueryScalar(QStringLiteral("SELECT DefaultCKH FROM RY_ZiYuan WHERE ID=") + staff).toInt();
    // A missing row or a value that is not a number also converts to 0, so these cases end the
    // login with the same message as a warehouse of 0.
    if (DataForm->DefaultWarehouseId == 0) {
        Dialogs::messageBox(QStringLiteral("分店号读取错误,请管理员检查您是否已成功绑定了操作员!"),
                            QStringLiteral("消息"), Dialogs::IconError, this);
        reject();
        return;
    }
    DataForm->DefaultWarehouseName =
        DataForm->QueryScalar(QStringLiteral("SELECT DBO.GETDWMC(%1,'CK') MC").arg(DataForm->DefaultWarehouseId));
    bool ok = false;
    const int color = DataForm->QueryScalar(QStringLiteral("SELECT Color FROM RY_ZiYuan WHERE ID=") + staff).toInt(&ok);
    // The conversion flag decides, not the value, because 0 is a valid colour (black) and must not
    // be replaced by the default.
    DataForm->UserColor = ok ? color : clMenuHighlight;
    LoggedIn = true;
    // accept only ends the dialog's modal loop; the lines below still run before RunModal returns
    // to its caller.
    accept();
    RememberAccount(LoginAccount);
    if (TIniFile *ini = DataForm->IniFile.get()) {
        ini->WriteString(localSection(), QStringLiteral("登录帐号"), LoginAccount);
        const QString section = localSection() + LoginAccount;
        // With the box unticked an empty text is written, which wipes a password saved by an
        // earlier login of this account.
        ini->WriteString(section, QStringLiteral("SavePassword"),
                         QorCheckBoxJZMM->isChecked()
                             ? TServerForm::ScrambleSavedPassword(LabeledEditMM->text().trimmed())
                             : QString());
        ini->WriteBool(section, QStringLiteral("IsSavePassword"), QorCheckBoxJZMM->isChecked());
    }
    if (OnLoginState)
        OnLoginState(true);
}

// The first byte of the rights data is the kind, so a byte of 1 gives "1"; UserRights keeps the
// data whole, that byte included. A failed or empty read leaves the previous rights in place.
void TLoginForm::LoadRights(bool Notice)
{
    TByte bytes;
    if (GetBlob(StaffId, bytes) && !bytes.isEmpty()) {
        RightsKind = QString::number(quint8(bytes.at(0)));
        // An account whose number equals CurrentMUID gets kind "2" whatever the data says. The
        // test against 0 is needed because a missing MUID and a non-numeric account are both 0 and
        // would match.
        if (CurrentMUID != 0 && CurrentMUID == LoginAccountNo)
            RightsKind = QStringLiteral("2");
        UserRights = bytes;
    }
    if (Notice)
        Dialogs::messageBox(QStringLiteral("当管理员更改了您的权限后,刷新才能生效,刷新已完成!"), QStringLiteral("消息"),
                            Dialogs::IconWarning);
}

namespace {
// The shop server's address in the central service's answer ("OK,<dotted IPv4>"), empty otherwise.
QString serverIPOf(const THttpResult &R)
{
    const QString reply = Gbk::decode(R.Body).trimmed();
    if (!R.Ok || !reply.startsWith(QLatin1String("OK,")))
        return QString();
    const QString ip = reply.mid(3);
    QHostAddress a;
    // QHostAddress also accepts shortened IPv4 forms, so the three dots are counted to let only
    // the full form through.
    if (!a.setAddress(ip) || a.protocol() != QAbstractSocket::IPv4Protocol || ip.count(QLatin1Char('.')) != 3)
        return QString();
    return ip;
}

// Uses nothing but its argument, so it can run on the interface thread as well as on RunProbe's
// worker.
QString fetchServerIP(const QString &Url)
{
    THttpClient c;
    c.TimeoutMs = 10000;
    return serverIPOf(c.Get(Url));
}
} // namespace

QString TLoginForm::ServerIPUrl() const
{
    return QStringLiteral("%1UserLogin.aspx?FS=GETIP&ID=%2&MM=%3")
        .arg(WebBase)
        .arg(LoginAccountNo)
        .arg(MD5HexAnsi(LoginPassword));
}

// Blocks the caller until the service answers or the request gives up. On failure the earlier
// ShopServerIP is kept; ShopBaseUrl is not touched in either case.
bool TLoginForm::FetchServerIP()
{
    const QString ip = fetchServerIP(ServerIPUrl());
    if (ip.isEmpty())
        return false;
    ShopServerIP = ip;
    return true;
}

void TLoginForm::FetchServerIPInBackground()
{
    if (m_fetchingIP)
        return;
    m_fetchingIP = true;
    // The address is built here, before the worker starts, so the worker never reads the account
    // or password members. The result is stored back on this window's thread.
    RunProbe(
        this, [url = ServerIPUrl()] { return fetchServerIP(url); },
        [this](const QString &ip) {
            m_fetchingIP = false;
            if (!ip.isEmpty())
                ShopServerIP = ip;
        });
}

void TLoginForm::RememberAccount(const QString &Account)
{
    // The file is read again because another running instance may have added accounts since this
    // window loaded the list; writing the older copy would drop them.
    QFile in(LoginListPath());
    if (in.open(QIODevice::ReadOnly)) {
        RecentAccounts = Gbk::decode(in.readAll()).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
        for (QString &a : RecentAccounts)
            a = a.trimmed();
    }
    if (!RecentAccounts.isEmpty() && RecentAccounts.first() == Account)
        return;
    // Moves the account to the front without duplicates: A, B, C with C logging in becomes C, A,
    // B.
    RecentAccounts.removeAll(Account);
    RecentAccounts.prepend(Account);
    // QSaveFile replaces the old list only on commit, so an interrupted write leaves the previous
    // file intact.
    QSaveFile out(LoginListPath());
    if (out.open(QIODevice::WriteOnly)) {
        out.write(Gbk::encode(RecentAccounts.join(QStringLiteral("\r\n")) + QStringLiteral("\r\n")));
        out.commit();
    }
}
