/*
 * Runs the login dialog, from choosing an account to the session's answer. The constructor builds
 * the controls, connects the session's signals, opens the local database and installs the global
 * hooks through which other code reaches both; the destructor takes those hooks back. RunModal
 * resets the form and opens the session, the OK button checks the input and sends the login, and
 * the session's signals then close the form or leave it open for another try. DoneResult below 0
 * means that the current run has no outcome yet.
 */
#include "zkloginform.h"

#include "dialogexec.h"
#include "dialogs.h"
#include "headcache.h"
#include "programdir.h"
#include "runoncetest.h"
#include "socialhooks.h"
#include "usezcunit.h"
#include "windowhandle.h"
#include "zkmenuitem.h"
#include "zkselfupdate.h"

#include <QApplication>
#include <QBuffer>
#include <QCheckBox>
#include <QCursor>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QTimer>
#include <QVBoxLayout>
#include <QWindow>

// The order matters: controls come first, then the signals that use them, then the database and
// hooks. ShowLoginUser runs near the end because it needs both the controls and the open database.
TZkLoginForm::TZkLoginForm(QWidget *parent) : QDialog(parent), Session(new TZkSession(this))
{
    setObjectName(QStringLiteral("ZkLoginForm"));
    setWindowTitle(QStringLiteral("Miravo1.0"));
    CombBoxEditUseID = new TCombBoxEdit(this);
    CombBoxEditUseID->setObjectName(QStringLiteral("CombBoxEditUseID"));
    CombBoxEditUseID->setMinimumSize(180, 28);
    CombBoxEditUseID->SetHint(QStringLiteral("请输入帐号"));
    PopupMenuUSLIST = new QMenu(this);
    EditPassWord = new QLineEdit(this);
    EditPassWord->setObjectName(QStringLiteral("EditPassWord"));
    EditPassWord->setEchoMode(QLineEdit::Password);
    QorCheckBoxJZMM = new QCheckBox(QStringLiteral("记住密码"), this);
    QorCheckBoxHide = new QCheckBox(QStringLiteral("隐身登录"), this);
    TransPanelOK = new QPushButton(QStringLiteral("登录"), this);
    TransPanelOK->setObjectName(QStringLiteral("TransPanelOK"));
    // Push buttons in a QDialog are auto-default and would react to Enter in an edit field. That
    // is turned off on the form's buttons, because eventFilter gives Enter its meaning.
    TransPanelOK->setAutoDefault(false);
    TransPanelClose = new QPushButton(QStringLiteral("关闭"), this);
    TransPanelClose->setAutoDefault(false);
    Label1 = new QPushButton(QStringLiteral("注册帐号"), this);
    Label1->setFlat(true);
    Label1->setAutoDefault(false);
    LabelConnA = new QLabel(QStringLiteral("●"), this);
    LabelConnA->setStyleSheet(QStringLiteral("color: lightgray"));
    TPPanel1 = new TTPPanel(this);
    TPPanel1->SetIsBackBrush(false);
    TPPanel1->setFixedSize(86, 86);
    LoginState = new TTowIconPanel(this);
    LoginState->hide();
    LoginState->SetLeftIcon(QStringLiteral("XJT"));
    LoginState->SetRightIcon(QStringLiteral("WZX"));
    PopupMenuZT = new QMenu(this);
    // Adds one presence entry to the menu. The picture name is captured by value, since the
    // handler runs long after this call, and choosing the entry puts that picture on the right of
    // LoginState.
    auto presence = [this](const QString &caption, const QString &picture) {
        auto *item = new TMenuItem(PopupMenuZT);
        item->SetIDMC(QString(), caption);
        item->SetIcon(picture);
        PopupMenuZT->addAction(item);
        connect(item, &QAction::triggered, this, [this, picture] { LoginState->SetRightIcon(picture); });
        return item;
    };
    NWZX = presence(QStringLiteral("在线"), QStringLiteral("WZX"));
    NLKL = presence(QStringLiteral("离开"), QStringLiteral("LKL"));
    NYSL = presence(QStringLiteral("隐身"), QStringLiteral("YSL"));
    NMLA = presence(QStringLiteral("忙碌"), QStringLiteral("MLA"));
    LoginState->OnClick = [this](QObject *) { PopupMenuZT->popup(QCursor::pos()); };
    PopupMenuDEL = new QMenu(this);
    DelUseID = new TMenuItem(PopupMenuDEL);
    DelUseID->SetIDMC(QString(), QStringLiteral("删除无用帐号"));
    DelUseID->SetIcon(QStringLiteral("DEL"));
    DelAllIDItem = new TMenuItem(PopupMenuDEL);
    DelAllIDItem->SetIDMC(QString(), QStringLiteral("清除所有帐号"));
    DelAllIDItem->SetIcon(QStringLiteral("CLEAR"));
    PopupMenuDEL->addAction(DelUseID);
    PopupMenuDEL->addAction(DelAllIDItem);
    connect(DelUseID, &QAction::triggered, this, &TZkLoginForm::ShowDeleteList);
    connect(DelAllIDItem, &QAction::triggered, this, &TZkLoginForm::DelAllID);
    // Replaces the line edit's built-in context menu with the one for deleting accounts.
    CombBoxEditUseID->Edit->setContextMenuPolicy(Qt::CustomContextMenu);
    connect(CombBoxEditUseID->Edit, &QWidget::customContextMenuRequested, this,
            [this](const QPoint &p) { PopupMenuDEL->popup(CombBoxEditUseID->Edit->mapToGlobal(p)); });
    // The list's mode lasts for one opening.
    connect(PopupMenuUSLIST, &QMenu::aboutToHide, this, [this] { m_deleteMode = false; });

    auto *grid = new QGridLayout;
    grid->addWidget(CombBoxEditUseID, 0, 1, 1, 2);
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
    CombBoxEditUseID->OnDownClick = [this](QObject *) { ShowUserList(); };
    // The text goes through InputAccount so that a displayed hint is not taken for an account.
    CombBoxEditUseID->OnChenge = [this](QObject *) { accountEdited(InputAccount()); };
    // Connected to clicked, not toggled: ShowLoginUser sets this box from the database, and that
    // must not be written back as if the user had chosen it.
    connect(QorCheckBoxHide, &QCheckBox::clicked, this, &TZkLoginForm::hideToggled);
    // The filter sits on the inner edit, which is the object that receives the keys.
    CombBoxEditUseID->Edit->installEventFilter(this);
    EditPassWord->installEventFilter(this);

    connect(Session, &TZkSession::ServerReady, this, [this] { TransPanelOK->setEnabled(true); });
    connect(Session, &TZkSession::DotChanged, this,
            [this](const QColor &c) { LabelConnA->setStyleSheet(QStringLiteral("color: %1").arg(c.name())); });
    connect(Session, &TZkSession::LoginAccepted, this, &TZkLoginForm::loginAccepted);
    connect(Session, &TZkSession::LoginConflict, this, &TZkLoginForm::loginConflict);
    // The form stays open after a wrong password, and OK is enabled again for another try.
    connect(Session, &TZkSession::LoginBadPassword, this, [this] {
        Dialogs::messageBox(QStringLiteral("帐号或密码错误,请重输!"), QStringLiteral("消息"),
                            Dialogs::Ok | Dialogs::IconError, this);
        TransPanelOK->setEnabled(true);
    });
    connect(Session, &TZkSession::LoginLocked, this, [this] {
        Dialogs::messageBox(QStringLiteral("帐号或密码错误超过三次!"), QStringLiteral("消息"),
                            Dialogs::Ok | Dialogs::IconError, this);
        // A run without an outcome is ended even if the form is not visible. A form that is hidden
        // after an earlier outcome is left alone.
        if (isVisible() || DoneResult < 0)
            done(QDialog::Rejected);
    });
    connect(Session, &TZkSession::KickedOut, this, [this](const QString &msg) {
        // The notice comes while any program may be in front: once up it is put before them all.
        QTimer::singleShot(0, this, [] {
            // The timer is queued before the message box blocks, so this runs inside the box's own
            // event loop, when the box is already the active modal widget.
            QWidget *box = QApplication::activeModalWidget();
            if (!box)
                return;
            // The flag is set on the native window because changing a QWidget's window flags would
            // hide the box.
            if (QWindow *w = box->windowHandle())
                w->setFlags(w->flags() | Qt::WindowStaysOnTopHint);
            box->raise();
            box->activateWindow();
        });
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
    // This hook and the ones below capture the form, so they are valid only while it lives; the
    // destructor resets them.
    GetHeadProc = [this](QImage &bitmap, int kind, int size, qint64 uid) {
        return Db.GetHead(bitmap, kind, size, uid);
    };
    HeadCache::ReadHeadsProc() = [this](int kind, int size, const QList<qint64> &uids) {
        return Db.HeadBytes(kind, size, uids);
    };
    SendMsgNoticeProc = [this](qint32 id, TXXLB kind) { Session->SendMsgNotice(id, kind); };
    // The automatic login goes the OK button's way past a copy already running this account.
    Session->MayAutoLogin = [this] { return !RunningCopyRefused(LoginAccount); };
    SessionOnlineProc = [this] { return Session->Online; };
    // The picture is encoded as PNG and stored locally under the group before it is sent, so the
    // local copy does not wait for the server.
    SendGroupHeadProc() = [this](const QImage &picture, qint64 group) {
        QByteArray png;
        QBuffer buf(&png);
        buf.open(QIODevice::WriteOnly);
        picture.save(&buf, "PNG");
        Db.SaveHeadToDb(png, group, TLocalDb::KindGroup);
        return Session->SendGroupHead(picture, qint32(group));
    };
    SendQueuedTaskProc() = [this] { Session->SendQueuedTask(); };
    // Zero asks for the most recent account, -1 for none; an empty database starts with empty
    // fields.
    ShowLoginUser(Db.UserCount() > 0 ? 0 : -1, true);
    // Filled: from now on every change of the account box is the user's.
    CombBoxEditUseID->SuppressChange = false;
}

TZkLoginForm::~TZkLoginForm()
{
    // The account box outlives this body while the dialog's children go: its handlers must not call back.
    CombBoxEditUseID->OnChenge = nullptr;
    CombBoxEditUseID->OnDownClick = nullptr;
    // The picture queue outlives the session: nothing may send through it any more.
    PicTasks().OnTimer = nullptr;
    PicTasks().Clear();
    // The run's registration goes with the login that made it.
    if (!m_registered.isEmpty())
        CloseRunMapping();
    // Left in place, these hooks would call into a destroyed form. The head readers also use Db, a
    // member that is destroyed right after this body.
    GetHeadProc = nullptr;
    HeadCache::ReadHeadsProc() = nullptr;
    HeadCache::Clear();
    SendMsgNoticeProc = nullptr;
    SessionOnlineProc = nullptr;
    SendGroupHeadProc() = nullptr;
    SendQueuedTaskProc() = nullptr;
}

QString TZkLoginForm::InputAccount() const
{
    // While the hint is displayed the account counts as empty, whatever text the box holds.
    return CombBoxEditUseID->PlaceholderShown() ? QString() : CombBoxEditUseID->Text().trimmed();
}

void TZkLoginForm::ShowDeleteList()
{
    // The mode must be set before the list is built, because each row copies it at that moment.
    m_deleteMode = true;
    LoadUserMenu();
    PopupMenuUSLIST->popup(QCursor::pos());
}

void TZkLoginForm::ShowUserList()
{
    m_deleteMode = false;
    LoadUserMenu();
    // Opens the list directly below the account box, at its left edge.
    PopupMenuUSLIST->popup(CombBoxEditUseID->mapToGlobal(QPoint(0, CombBoxEditUseID->height())));
}

bool TZkLoginForm::SelfUpdate()
{
    return ZkSelfUpdate(this);
}

void TZkLoginForm::showHeads(const QByteArray &p20, const QByteArray &p80)
{
    QImage small;
    QImage large;
    // Each size falls back to the default head on its own, when its data is missing or cannot be
    // decoded. Passing two empty arrays therefore shows both defaults.
    if (p20.isEmpty() || !small.loadFromData(p20))
        small = TLocalDb::DefaultHead(false, 20);
    if (p80.isEmpty() || !large.loadFromData(p80))
        large = TLocalDb::DefaultHead(false, 80);
    CombBoxEditUseID->SetSaveBmp(small);
    TPPanel1->SetIconBmp(large);
}

// Fills the form from a stored account. A positive uid names the account, 0 means the latest one,
// and a negative uid means none. The clear flag matters only when no row is found.
void TZkLoginForm::ShowLoginUser(qint64 uid, bool clear)
{
    // Setting the account text triggers the change handler, which would call back into this
    // method; the flag makes accountEdited return at once.
    m_suppressChange = true;
    std::optional<TLoginUserRow> row;
    if (uid > 0)
        row = Db.User(uid);
    else if (uid == 0 && Db.UserCount() > 0)
        row = Db.User(Db.LatestUid());
    if (row) {
        CombBoxEditUseID->SetText(QString::number(row->UID));
        const QString password = TLocalDb::UnscramblePassword(row->MM);
        EditPassWord->setText(password);
        // The box follows the stored password: it is ticked only when there is one.
        QorCheckBoxJZMM->setChecked(!password.isEmpty());
        // Showing an account also switches the program-wide presence flag to that account's stored
        // choice.
        ZkNetConst::MyHideLog = quint8(row->HideLog);
        QorCheckBoxHide->setChecked(row->HideLog == 0);
        showHeads(row->P20, row->P80);
        KnownShown = true;
    } else {
        // Without clear the typed text stays and only the heads go back to the defaults, so a user
        // typing an unknown account is not interrupted.
        if (clear) {
            CombBoxEditUseID->SetText(QString());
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
    // As soon as the typed number matches a stored account, its details are filled in. Typing on
    // to an unknown number resets the heads once; KnownShown then turns false and spares further
    // keystrokes the same work.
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
    // Only a numeric account is written to the database; otherwise the choice lives in MyHideLog
    // alone.
    if (ok)
        Db.SetHideLog(uid, ZkNetConst::MyHideLog);
}

void TZkLoginForm::LoadUserMenu()
{
    // Clearing also deletes the old rows, since they are owned by this menu.
    PopupMenuUSLIST->clear();
    for (const TLoginUserRow &row : Db.Users()) {
        QImage head;
        if (row.P20.isEmpty() || !head.loadFromData(row.P20))
            head = TLocalDb::DefaultHead(false, 20);
        auto *item = new TMenuItem(PopupMenuUSLIST);
        item->SetIDMC(QString::number(row.UID), row.MC);
        item->GPBitmap = head;
        PopupMenuUSLIST->addAction(item);
        const qint64 uid = row.UID;
        // Copied as text so that the queued handler does not have to touch the menu item, which
        // may be gone by then.
        const QString caption = item->Caption();
        // Queued: a deletion rebuilds the list, which must not happen inside its own row's click.
        const bool deleting = m_deleteMode;
        // The delete mode is captured by value: the menu resets m_deleteMode when it hides, which
        // happens before the queued handler runs.
        connect(
            item, &QAction::triggered, this,
            [this, uid, caption, deleting] {
                if (deleting)
                    DeleteAccount(uid, caption);
                else
                    ShowLoginUser(uid, false);
            },
            Qt::QueuedConnection);
    }
    SetMenuLook(PopupMenuUSLIST, 34, 30);
}

void TZkLoginForm::DeleteAccount(qint64 uid, const QString &caption)
{
    if (Dialogs::messageBox(QStringLiteral("确定要删除帐号 %1 吗").arg(caption), QStringLiteral("消息"),
                            Dialogs::OkCancel | Dialogs::IconQuestion, this) == Dialogs::IdOk) {
        Db.DeleteUser(uid);
        // By now the menu has closed and the mode is reset, so the rebuilt rows select accounts
        // instead of deleting them.
        LoadUserMenu();
    }
    // Runs after a cancel too: the row then still exists and is merely shown again. After a
    // deletion no row is found, and the clear flag empties the fields.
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
    // With no account and clear set, this empties the account and password, unticks the password
    // box and shows the default heads.
    ShowLoginUser(-1, true);
}

void TZkLoginForm::SignUp()
{
    QString account;
    QString password;
    // When sign-up returns false the fields keep what they held.
    if (!RunSignUp(this, account, password))
        return;
    // Keeps the new account number from being handled as typing, which could load stored details
    // or reset the heads.
    m_suppressChange = true;
    CombBoxEditUseID->SetText(account);
    EditPassWord->setText(password);
    m_suppressChange = false;
}

void TZkLoginForm::FormShow()
{
    // Marks the run as undecided before the session opens, because the handlers for an accepted
    // and a locked login test this value.
    DoneResult = -1;
    setWindowTitle(QStringLiteral("Miravo1.0"));
    // An automatic login needs no list to choose from.
    if (!Session->AutoLogin)
        LoadUserMenu();
    bool ok = false;
    const qint64 uid = InputAccount().toLongLong(&ok);
    // A known account is read again, so that a repeated showing picks up what the database holds
    // now. An unknown one keeps its typed text.
    if (ok && uid > 0 && Db.User(uid))
        ShowLoginUser(uid, false);
    Session->OpenSession();
    // The ServerReady signal enables the button again.
    TransPanelOK->setEnabled(false);
}

int TZkLoginForm::RunModal()
{
    // Comes first because the modal run blocks until done is called.
    FormShow();
    return Dialogs::execDialog(this);
}

// Reached from the OK button and from Enter in the password field. The input is checked step by
// step, and the login globals change only after all checks have passed.
void TZkLoginForm::TransPanelOKClick()
{
    const QString account = InputAccount();
    if (account.isEmpty()) {
        Dialogs::messageBox(QStringLiteral("请输入帐号"), QStringLiteral("消息"), Dialogs::Ok | Dialogs::IconError,
                            this);
        CombBoxEditUseID->SetFocus();
        TransPanelOK->setEnabled(true);
        return;
    }
    bool numeric = false;
    const qint64 number = account.toLongLong(&numeric);
    // Account numbers must fit a positive signed 32-bit integer. Parsing as 64-bit first lets
    // 2147483648 be recognised as too large instead of failing to parse.
    if (!numeric || number <= 0 || number > 0x7FFFFFFF) {
        Dialogs::messageBox(QStringLiteral("帐号只能是数字"), QStringLiteral("消息"), Dialogs::Ok | Dialogs::IconError,
                            this);
        CombBoxEditUseID->SetFocus();
        return;
    }
    // Checked before the globals are written, so a refusal leaves the previous login's values
    // untouched.
    if (RunningCopyRefused(account))
        return;
    TransPanelOK->setEnabled(false);
    // SendLogin takes no arguments, so the account, its number and the password are put into the
    // globals first. SaveLoginUser and loginAccepted use them again later.
    LoginAccount = account;
    LoginAccountNo = number;
    LoginPassword = EditPassWord->text();
    Session->SendLogin();
    TransPanelOK->setEnabled(true);
}

bool TZkLoginForm::RunningCopyRefused(const QString &Account)
{
    // The account registered by this very run is let through, otherwise logging in again would be
    // refused because of its own registration. The text comparison comes first, so no other copy
    // is looked for in that case.
    if (Account == m_registered || !ActivateRunningInstance(QString(), Account))
        return false;
    Dialogs::messageBox(QStringLiteral("您已登录了 %1 ,不能重复登录!").arg(Account), QStringLiteral("消息"),
                        Dialogs::Ok | Dialogs::IconError, this);
    return true;
}

void TZkLoginForm::loginAccepted(bool again)
{
    // A true result leaves m_registered empty. A non-empty value means that this run holds the
    // registration, which the destructor relies on when it closes the mapping.
    m_registered = RegisterRunningInstance(WindowHandle::ownHandle(), LoginAccount) ? QString() : LoginAccount;
    // A repeated login during a running session must not close the form again, nor may an outcome
    // already set be overwritten.
    if (!again && DoneResult < 0)
        done(QDialog::Accepted);
}

void TZkLoginForm::loginConflict()
{
    const int answer =
        Dialogs::messageBox(QStringLiteral("用户已在别处登录,选择【确定】对方将强制下线,选择【取消】将放弃登录!"),
                            QStringLiteral("消息"), Dialogs::OkCancel | Dialogs::IconQuestion, this);
    // Anything but OK, including closing the box, counts as giving up the login.
    Session->AnswerConflict(answer == Dialogs::IdOk);
}

// Gives the two edits their keys: Down opens the account list, Enter goes from account to password
// and from there to the login, and Up leads back. Returning true consumes the key, so neither the
// edit nor the dialog handles it a second time.
bool TZkLoginForm::eventFilter(QObject *watched, QEvent *event)
{
    if (event->type() == QEvent::KeyPress) {
        const int key = static_cast<QKeyEvent *>(event)->key();
        if (watched == CombBoxEditUseID->Edit && key == Qt::Key_Down) {
            ShowUserList();
            return true;
        }
        // Qt reports the main key as Return and the keypad key as Enter.
        const bool enter = key == Qt::Key_Return || key == Qt::Key_Enter;
        if (watched == CombBoxEditUseID->Edit && enter) {
            EditPassWord->setFocus();
            return true;
        }
        if (watched == EditPassWord && enter) {
            TransPanelOKClick();
            return true;
        }
        if (watched == EditPassWord && key == Qt::Key_Up) {
            CombBoxEditUseID->SetFocus();
            return true;
        }
    }
    return QDialog::eventFilter(watched, event);
}

void TZkLoginForm::done(int r)
{
    DoneResult = r;
    if (r == QDialog::Accepted) {
        // The database is switched to the account and its tables are created before the dialog
        // closes, so they are ready when RunModal returns. OwnUID comes from the session, not from
        // the account box.
        Db.SetCurrentAccount(Session->OwnUID);
        Db.CreateAccountTables(Session->OwnUID);
    }
    QDialog::done(r);
}

void TZkLoginForm::SaveLoginUser()
{
    // Saves the values the login was sent with, not the current text of the fields, which may have
    // been edited since. Only the choice to remember the password is read from the form.
    Db.SaveLoginUser(LoginAccountNo, ZkNetConst::MyNickName, LoginPassword, QorCheckBoxJZMM->isChecked());
}

void TZkLoginForm::StoreOwnHead(const TPicMsg &msg)
{
    // An empty picture must not overwrite the head already stored.
    if (msg.Data.isEmpty())
        return;
    // Into the friend table too: the main window's header and the own row read it from there.
    if (Db.SaveHeadToDb(msg.Data, msg.UserID, TLocalDb::KindAccount)) {
        Db.SaveHeadToDb(msg.Data, msg.UserID, TLocalDb::KindFriend);
        // The checksum is updated only after the picture was saved, so it does not describe a
        // picture the database lacks.
        Db.UpdateInt(TLocalDb::KindAccount, msg.UserID, QStringLiteral("CRC"), msg.PicCrc);
    }
}
