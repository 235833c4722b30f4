#include "zkloginform.h"

#include "dialogexec.h"
#include "dialogs.h"
#include "programdir.h"
#include "runoncetest.h"
#include "usezcunit.h"
#include "windowhandle.h"

#include <QCheckBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QToolButton>
#include <QVBoxLayout>

namespace {
QPixmap pixmapOf(const QImage &img)
{
    return QPixmap::fromImage(img);
}
} // namespace

TZkLoginForm::TZkLoginForm(QWidget *parent) : QDialog(parent), Session(new TZkSession(this))
{
    setObjectName(QStringLiteral("ZkLoginForm"));
    setWindowTitle(QStringLiteral("Miravo1.0"));
    CombBoxEditUseID = new QLineEdit(this);
    CombBoxEditUseID->setObjectName(QStringLiteral("CombBoxEditUseID"));
    CombBoxEditUseID->setPlaceholderText(QStringLiteral("帐号"));
    UseIDList = new QToolButton(this);
    UseIDList->setArrowType(Qt::DownArrow);
    PopupMenuUSLIST = new QMenu(this);
    EditPassWord = new QLineEdit(this);
    EditPassWord->setObjectName(QStringLiteral("EditPassWord"));
    EditPassWord->setEchoMode(QLineEdit::Password);
    QorCheckBoxJZMM = new QCheckBox(QStringLiteral("记住密码"), this);
    QorCheckBoxHide = new QCheckBox(QStringLiteral("隐身登录"), this);
    TransPanelOK = new QPushButton(QStringLiteral("登录"), this);
    TransPanelOK->setObjectName(QStringLiteral("TransPanelOK"));
    TransPanelOK->setAutoDefault(false);
    TransPanelClose = new QPushButton(QStringLiteral("关闭"), this);
    TransPanelClose->setAutoDefault(false);
    Label1 = new QPushButton(QStringLiteral("注册帐号"), this);
    Label1->setFlat(true);
    Label1->setAutoDefault(false);
    LabelConnA = new QLabel(QStringLiteral("●"), this);
    LabelConnA->setStyleSheet(QStringLiteral("color: lightgray"));
    TPPanel1 = new QLabel(this);
    TPPanel1->setFixedSize(80, 80);
    AccountHead = new QLabel(this);
    AccountHead->setFixedSize(20, 20);

    auto *grid = new QGridLayout;
    grid->addWidget(AccountHead, 0, 0);
    grid->addWidget(CombBoxEditUseID, 0, 1);
    grid->addWidget(UseIDList, 0, 2);
    grid->addWidget(Label1, 0, 3);
    grid->addWidget(EditPassWord, 1, 1, 1, 2);
    auto *checks = new QHBoxLayout;
    checks->addWidget(QorCheckBoxJZMM);
    checks->addWidget(QorCheckBoxHide);
    grid->addLayout(checks, 2, 1, 1, 3);
    auto *top = new QHBoxLayout;
    top->addWidget(TPPanel1);
    top->addLayout(grid);
    auto *buttons = new QHBoxLayout;
    buttons->addWidget(LabelConnA);
    buttons->addStretch();
    buttons->addWidget(TransPanelOK);
    buttons->addWidget(TransPanelClose);
    auto *v = new QVBoxLayout(this);
    v->addLayout(top);
    v->addLayout(buttons);

    connect(TransPanelOK, &QPushButton::clicked, this, &TZkLoginForm::TransPanelOKClick);
    connect(TransPanelClose, &QPushButton::clicked, this, &QDialog::reject);
    connect(Label1, &QPushButton::clicked, this, &TZkLoginForm::SignUp);
    connect(UseIDList, &QToolButton::clicked, this, [this] {
        LoadUserMenu();
        PopupMenuUSLIST->popup(CombBoxEditUseID->mapToGlobal(QPoint(0, CombBoxEditUseID->height())));
    });
    connect(CombBoxEditUseID, &QLineEdit::textEdited, this, &TZkLoginForm::accountEdited);
    connect(QorCheckBoxHide, &QCheckBox::clicked, this, &TZkLoginForm::hideToggled);
    CombBoxEditUseID->installEventFilter(this);
    EditPassWord->installEventFilter(this);

    connect(Session, &TZkSession::ServerReady, this, [this] { TransPanelOK->setEnabled(true); });
    connect(Session, &TZkSession::DotChanged, this,
            [this](const QColor &c) { LabelConnA->setStyleSheet(QStringLiteral("color: %1").arg(c.name())); });
    connect(Session, &TZkSession::LoginAccepted, this, &TZkLoginForm::loginAccepted);
    connect(Session, &TZkSession::LoginConflict, this, &TZkLoginForm::loginConflict);
    connect(Session, &TZkSession::LoginBadPassword, this, [this] {
        Dialogs::messageBox(QStringLiteral("帐号或密码错误,请重输!"), QStringLiteral("消息"),
                            Dialogs::Ok | Dialogs::IconError, this);
        TransPanelOK->setEnabled(true);
    });
    connect(Session, &TZkSession::LoginLocked, this, [this] {
        Dialogs::messageBox(QStringLiteral("帐号或密码错误超过三次!"), QStringLiteral("消息"),
                            Dialogs::Ok | Dialogs::IconError, this);
        if (isVisible() || DoneResult < 0)
            done(QDialog::Rejected);
    });
    connect(Session, &TZkSession::KickedOut, this, [this](const QString &msg) {
        Dialogs::messageBox(msg, QStringLiteral("消息"), Dialogs::Ok | Dialogs::IconWarning, this);
    });
    connect(Session, &TZkSession::ServerText, this, [this](const QString &text) { Dialogs::showMessage(text, this); });

    // The database: a file that cannot be made leaves the run working in memory.
    DbState = Db.Open(ProgramDir::path(QStringLiteral("Dat/UserInfo.mdb")));
    if (DbState == TLocalDb::CannotCreateFile)
        Dialogs::messageBox(QStringLiteral("建立用户数据库失败 Dat\\UserInfo.mdb"), QStringLiteral(" 错误"),
                            Dialogs::Ok | Dialogs::IconError, this);
    else if (DbState == TLocalDb::CannotCreateTable)
        Dialogs::messageBox(QStringLiteral("建立用户登录表失败 LoginUserHD"), QStringLiteral(" 错误"),
                            Dialogs::Ok | Dialogs::IconError, this);
    GetHeadProc = [this](QImage &bitmap, int kind, int size, qint64 uid) {
        return Db.GetHead(bitmap, kind, size, uid);
    };
    SendMsgNoticeProc = [this](qint32 id, TXXLB kind) { Session->SendMsgNotice(id, kind); };
    ShowLoginUser(Db.UserCount() > 0 ? 0 : -1, true);
}

TZkLoginForm::~TZkLoginForm()
{
    // The picture queue outlives the session: nothing may send through it any more.
    PicTasks().OnTimer = nullptr;
    PicTasks().Clear();
    GetHeadProc = nullptr;
    SendMsgNoticeProc = nullptr;
}

QString TZkLoginForm::InputAccount() const
{
    return CombBoxEditUseID->text().trimmed();
}

void TZkLoginForm::showHeads(const QByteArray &p20, const QByteArray &p80)
{
    QImage small;
    QImage large;
    if (p20.isEmpty() || !small.loadFromData(p20))
        small = TLocalDb::DefaultHead(false, 20);
    if (p80.isEmpty() || !large.loadFromData(p80))
        large = TLocalDb::DefaultHead(false, 80);
    AccountHead->setPixmap(pixmapOf(small));
    TPPanel1->setPixmap(pixmapOf(large));
}

void TZkLoginForm::ShowLoginUser(qint64 uid, bool clear)
{
    m_suppressChange = true;
    std::optional<TLoginUserRow> row;
    if (uid > 0)
        row = Db.User(uid);
    else if (uid == 0 && Db.UserCount() > 0)
        row = Db.User(Db.LatestUid());
    if (row) {
        CombBoxEditUseID->setText(QString::number(row->UID));
        const QString password = TLocalDb::UnscramblePassword(row->MM);
        EditPassWord->setText(password);
        QorCheckBoxJZMM->setChecked(!password.isEmpty());
        ZkNetConst::MyHideLog = quint8(row->HideLog);
        QorCheckBoxHide->setChecked(row->HideLog == 0);
        showHeads(row->P20, row->P80);
        KnownShown = true;
    } else {
        if (clear) {
            CombBoxEditUseID->clear();
            EditPassWord->clear();
            QorCheckBoxJZMM->setChecked(false);
        }
        showHeads({}, {});
        KnownShown = false;
    }
    m_suppressChange = false;
}

void TZkLoginForm::accountEdited(const QString &text)
{
    if (m_suppressChange)
        return;
    bool ok = false;
    const qint64 uid = text.trimmed().toLongLong(&ok);
    if (ok && uid > 0 && Db.User(uid))
        ShowLoginUser(uid, false);
    else if (KnownShown)
        ShowLoginUser(-1, false);
}

void TZkLoginForm::hideToggled(bool hidden)
{
    ZkNetConst::MyHideLog = hidden ? 0 : 1;
    bool ok = false;
    const qint64 uid = InputAccount().toLongLong(&ok);
    if (ok)
        Db.SetHideLog(uid, ZkNetConst::MyHideLog);
}

void TZkLoginForm::LoadUserMenu()
{
    PopupMenuUSLIST->clear();
    for (const TLoginUserRow &row : Db.Users()) {
        QImage head;
        if (row.P20.isEmpty() || !head.loadFromData(row.P20))
            head = TLocalDb::DefaultHead(false, 20);
        const QString caption = QStringLiteral("%1(%2)").arg(row.UID).arg(row.MC);
        QAction *a = PopupMenuUSLIST->addAction(QIcon(pixmapOf(head)), caption);
        const qint64 uid = row.UID;
        connect(a, &QAction::triggered, this, [this, uid] { ShowLoginUser(uid, false); });
    }
}

void TZkLoginForm::DeleteAccount(qint64 uid, const QString &caption)
{
    if (Dialogs::messageBox(QStringLiteral("确定要删除帐号 %1 吗").arg(caption), QStringLiteral("消息"),
                            Dialogs::OkCancel | Dialogs::IconQuestion, this) == Dialogs::IdOk) {
        Db.DeleteUser(uid);
        LoadUserMenu();
    }
    if (InputAccount() == QString::number(uid))
        ShowLoginUser(uid, true);
}

void TZkLoginForm::DelAllID()
{
    if (Dialogs::messageBox(QStringLiteral("清除登录帐号仅影响登录痕迹,确定要清除登录用户帐号吗?"),
                            QStringLiteral("消息"), Dialogs::OkCancel | Dialogs::IconQuestion, this) != Dialogs::IdOk)
        return;
    PopupMenuUSLIST->clear();
    Db.DeleteAllUsers();
    ShowLoginUser(-1, true);
}

void TZkLoginForm::SignUp()
{
    QString account;
    QString password;
    if (!RunSignUp(this, account, password))
        return;
    m_suppressChange = true;
    CombBoxEditUseID->setText(account);
    EditPassWord->setText(password);
    m_suppressChange = false;
}

void TZkLoginForm::FormShow()
{
    DoneResult = -1;
    setWindowTitle(QStringLiteral("Miravo1.0"));
    if (!Session->AutoLogin)
        LoadUserMenu();
    bool ok = false;
    const qint64 uid = InputAccount().toLongLong(&ok);
    if (ok && uid > 0 && Db.User(uid))
        ShowLoginUser(uid, false);
    Session->OpenSession();
    TransPanelOK->setEnabled(false);
}

int TZkLoginForm::RunModal()
{
    FormShow();
    return Dialogs::execDialog(this);
}

void TZkLoginForm::TransPanelOKClick()
{
    const QString account = InputAccount();
    if (account.isEmpty()) {
        Dialogs::messageBox(QStringLiteral("请输入帐号"), QStringLiteral("消息"), Dialogs::Ok | Dialogs::IconError,
                            this);
        CombBoxEditUseID->setFocus();
        TransPanelOK->setEnabled(true);
        return;
    }
    bool numeric = false;
    const qint64 number = account.toLongLong(&numeric);
    if (!numeric || number <= 0 || number > 0x7FFFFFFF) {
        Dialogs::messageBox(QStringLiteral("帐号只能是数字"), QStringLiteral("消息"), Dialogs::Ok | Dialogs::IconError,
                            this);
        CombBoxEditUseID->setFocus();
        return;
    }
    if (ActivateRunningInstance(QString(), account)) {
        Dialogs::messageBox(QStringLiteral("您已登录了 %1 ,不能重复登录!").arg(account), QStringLiteral("消息"),
                            Dialogs::Ok | Dialogs::IconError, this);
        return;
    }
    TransPanelOK->setEnabled(false);
    LoginAccount = account;
    LoginAccountNo = number;
    LoginPassword = EditPassWord->text();
    Session->SendLogin();
    TransPanelOK->setEnabled(true);
}

void TZkLoginForm::loginAccepted(bool again)
{
    RegisterRunningInstance(WindowHandle::ownHandle(), LoginAccount);
    if (!again && DoneResult < 0)
        done(QDialog::Accepted);
}

void TZkLoginForm::loginConflict()
{
    const int answer =
        Dialogs::messageBox(QStringLiteral("用户已在别处登录,选择【确定】对方将强制下线,选择【取消】将放弃登录!"),
                            QStringLiteral("消息"), Dialogs::OkCancel | Dialogs::IconQuestion, this);
    Session->AnswerConflict(answer == Dialogs::IdOk);
}

bool TZkLoginForm::eventFilter(QObject *watched, QEvent *event)
{
    if (event->type() == QEvent::KeyPress) {
        const int key = static_cast<QKeyEvent *>(event)->key();
        if (watched == CombBoxEditUseID && key == Qt::Key_Down) {
            UseIDList->click();
            return true;
        }
        const bool enter = key == Qt::Key_Return || key == Qt::Key_Enter;
        if (watched == CombBoxEditUseID && enter) {
            EditPassWord->setFocus();
            return true;
        }
        if (watched == EditPassWord && enter) {
            TransPanelOKClick();
            return true;
        }
        if (watched == EditPassWord && key == Qt::Key_Up) {
            CombBoxEditUseID->setFocus();
            return true;
        }
    }
    return QDialog::eventFilter(watched, event);
}

void TZkLoginForm::done(int r)
{
    DoneResult = r;
    if (r == QDialog::Accepted) {
        Db.SetCurrentAccount(Session->OwnUID);
        Db.CreateAccountTables(Session->OwnUID);
    }
    QDialog::done(r);
}

void TZkLoginForm::SaveLoginUser()
{
    Db.SaveLoginUser(LoginAccountNo, ZkNetConst::MyNickName, LoginPassword, QorCheckBoxJZMM->isChecked());
}

void TZkLoginForm::StoreOwnHead(const TPicMsg &msg)
{
    if (msg.Data.isEmpty())
        return;
    if (Db.SaveHeadToDb(msg.Data, msg.UserID, TLocalDb::KindAccount))
        Db.UpdateInt(TLocalDb::KindAccount, msg.UserID, QStringLiteral("CRC"), msg.PicCrc);
}
