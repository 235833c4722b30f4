/*
 * Asks a second person to sign in and reports whether that person may approve an operation.
 * Authorize clears the previous outcome, fits and places the dialog, and runs it modally. OkClick
 * then checks in a fixed order: account format, account and password on the central service, shop
 * membership, and the reversal right. Only a pass through all of them fills the name, account and
 * proof and accepts. The servers are reached through the functions in Checks, which can be
 * replaced on the form.
 */
#include "cjglysqunit.h"

#include "dialogexec.h"
#include "httpcomm.h"
#include "idhashcrc.h"
#include "pubfunutil.h"
#include "qorctrls.h"
#include "reclisttext.h"
#include "sqlquote.h"

#include <QApplication>
#include <QFontMetrics>
#include <QLabel>
#include <QPushButton>
#include <QScreen>

TCJGLYSQForm::TCJGLYSQForm(QWidget *parent) : QDialog(parent, Qt::FramelessWindowHint | Qt::Dialog)
{
    setObjectName(QStringLiteral("CJGLYSQForm"));
    setWindowTitle(QStringLiteral("操作授权登录"));
    setStyleSheet(QStringLiteral("TCJGLYSQForm{background:white;border:1px solid #7f9db9;}"));
    m_designWidth = 300;
    resize(m_designWidth, 190);
    Label1 = new QLabel(QStringLiteral("红冲验证"), this);
    QFont f = Label1->font();
    f.setPixelSize(16);
    f.setBold(true);
    Label1->setFont(f);
    Label1->move(20, 14);
    CloseTile = new QPushButton(QStringLiteral("×"), this);
    CloseTile->setFlat(true);
    CloseTile->setGeometry(m_designWidth - 26, 4, 22, 22);
    LabeledEdit1 = new TQorLabeledEdit(this);
    LabeledEdit1->setObjectName(QStringLiteral("LabeledEdit1"));
    LabeledEdit1->SetLabelPosition(lpLeft);
    LabeledEdit1->EditLabel()->SetCaption(QStringLiteral("帐号"));
    LabeledEdit1->SetHint(QStringLiteral("输入Miravo号"));
    LabeledEdit1->setGeometry(70, 56, 200, 24);
    LabeledEdit2 = new TQorLabeledEdit(this);
    LabeledEdit2->setObjectName(QStringLiteral("LabeledEdit2"));
    LabeledEdit2->SetLabelPosition(lpLeft);
    LabeledEdit2->EditLabel()->SetCaption(QStringLiteral("密码"));
    LabeledEdit2->SetHint(QStringLiteral("输入Quelbo密码"));
    LabeledEdit2->setEchoMode(QLineEdit::Password);
    LabeledEdit2->setGeometry(70, 94, 200, 24);
    ButtonOK = new QPushButton(QStringLiteral("确定"), this);
    ButtonCancel = new QPushButton(QStringLiteral("取消"), this);
    // Enter belongs to the fields (帐号 on to 密码, 密码 tries): a default button would act as well
    for (QPushButton *b : {ButtonOK, ButtonCancel, CloseTile}) {
        b->setAutoDefault(false);
        b->setDefault(false);
    }
    placeButtons();
    connect(ButtonOK, &QPushButton::clicked, this, &TCJGLYSQForm::OkClick);
    connect(ButtonCancel, &QPushButton::clicked, this, &TCJGLYSQForm::reject);
    connect(CloseTile, &QPushButton::clicked, this, &TCJGLYSQForm::reject);
    connect(LabeledEdit1, &QLineEdit::returnPressed, this, [this] { LabeledEdit2->setFocus(); });
    connect(LabeledEdit2, &QLineEdit::returnPressed, this, &TCJGLYSQForm::OkClick);
    Checks = DefaultCJGLYSQChecks();
}

// Positions are computed from the current width, so call this after each resize. At 300 wide, OK
// sits at x = 110, cancel at 195 and the close tile at 274.
void TCJGLYSQForm::placeButtons()
{
    // The cancel button keeps its distance from the right edge when the form widens.
    ButtonCancel->setGeometry(width() - 30 - 75, 140, 75, 28);
    ButtonOK->setGeometry(width() - 30 - 75 - 10 - 75, 140, 75, 28);
    CloseTile->move(width() - 26, 4);
}

bool TCJGLYSQForm::Authorize(const QString &title)
{
    Label1->setText(title.isEmpty() ? QStringLiteral("红冲验证") : title);
    Label1->adjustSize();
    // The label must be resized to its text first, or its old width would be measured. A title 290
    // wide needs 20 + 290 + 30 = 340, so the form grows from 300 to 340; a shorter title brings it
    // back to 300.
    const int needed = Label1->x() + Label1->width() + 30;
    resize(qMax(m_designWidth, needed), height());
    placeButtons();
    // The form can be shown repeatedly, so the earlier result is wiped before running; a cancelled
    // showing then cannot leave the last authorizer behind. The account text is kept, only the
    // password is cleared.
    AuthorizerId = 0;
    AuthorizerName.clear();
    AuthorizerAccount = 0;
    AuthorizerProof.clear();
    // What a showing starts with (also when a test answers the dialog without showing it).
    LabeledEdit2->clear();
    FailCount = 0;
    // centred on the window it is asked from each time, not where an earlier showing left it: its
    // tips point at its fields from there
    QWidget *owner = QApplication::activeWindow();
    if (!owner || owner == this)
        owner = parentWidget() ? parentWidget()->window() : nullptr;
    if (owner) {
        // QDialog's own placing leaves room for a title bar this frameless dialog does not have
        QRect r = frameGeometry();
        r.moveCenter(owner->frameGeometry().center());
        const QRect screen = owner->screen()->availableGeometry();
        // The inner qMax keeps the upper bound from falling below the lower one when the form is
        // larger than the screen; it is then pinned to the left edge. On a screen 1920 wide from
        // 0, a 300 wide form may start at 1620 at most.
        r.moveLeft(qBound(screen.left(), r.left(), qMax(screen.left(), screen.right() - r.width() + 1)));
        r.moveTop(qBound(screen.top(), r.top(), qMax(screen.top(), screen.bottom() - r.height() + 1)));
        move(r.topLeft());
    }
    return Dialogs::execDialog(this) != QDialog::Accepted;
}

void TCJGLYSQForm::showEvent(QShowEvent *e)
{
    QDialog::showEvent(e);
    // A caller may disable the account field to fix the account; typing then starts at the
    // password.
    if (LabeledEdit1->isEnabled())
        LabeledEdit1->setFocus();
    else
        LabeledEdit2->setFocus();
}

// Both accept and reject end here, so a disabled account field lasts for one showing only.
void TCJGLYSQForm::done(int r)
{
    LabeledEdit1->setEnabled(true);
    QDialog::done(r);
}

void TCJGLYSQForm::OkClick()
{
    bool ok = false;
    int account = LabeledEdit1->text().trimmed().toInt(&ok);
    // Text that is not a number is folded into 0, so it gets the same message as an entered 0.
    if (!ok)
        account = 0;
    const QString password = LabeledEdit2->text().trimmed();
    if (account == 0) {
        Dialogs::messageBox(QStringLiteral("帐号输入错误!"), QStringLiteral("消息"), Dialogs::IconError, this);
        return;
    }
    // The digest, not the password, goes into the query, and it is kept as AuthorizerProof on
    // success.
    const QString proof = MD5HexAnsi(password);
    const QString sql = QStringLiteral("SELECT LinkQbID,QbZYID FROM ZkUsers WHERE ID=%1 AND MM='%2'")
                            .arg(Sql::num(account), Sql::esc(proof));
    // An unset CentralFirstRow yields an empty row, which counts as a wrong sign-in, not as a
    // missing answer.
    const std::optional<QStringList> answer =
        Checks.CentralFirstRow ? Checks.CentralFirstRow(sql) : std::optional<QStringList>(QStringList());
    // no answer says nothing about the password
    if (!answer) {
        ShowEditTip(LabeledEdit2, QStringLiteral("网络超时,授权失败"), QStringLiteral("消息"));
        return;
    }
    const QStringList &row = *answer;
    if (row.isEmpty()) {
        // Only an answered query without a row counts. Failures 1 and 2 show a tip and leave the
        // dialog open; the third closes it as rejected.
        ++FailCount;
        if (FailCount < 3) {
            ShowEditTip(LabeledEdit2, QStringLiteral("帐号或密码错误!"), QStringLiteral("消息"));
            return;
        }
        Dialogs::messageBox(QStringLiteral("帐号或密码多次错误,授权失败!"), QStringLiteral("错误"), Dialogs::IconError,
                            this);
        reject();
        return;
    }
    const int shop = Checks.ShopId ? Checks.ShopId() : 0;
    bool shopOk = false;
    // The conversion on the left fills shopOk before the right side reads it. The flag matters
    // because unreadable text converts to 0, which would equal the shop number 0 used when ShopId
    // is unset.
    if (row.value(0).trimmed().toInt(&shopOk) != shop || !shopOk) {
        Dialogs::messageBox(QStringLiteral("您不是本Quelbo的绑定成员，不能授权！"), QStringLiteral("错误"),
                            Dialogs::IconError, this);
        reject();
        return;
    }
    AuthorizerId = row.value(1).trimmed().toInt();
    // An unset HasReversalRight is treated as no right. Refusal here leaves the dialog open and
    // does not touch FailCount, so another account can be tried.
    if (Checks.HasReversalRight && Checks.HasReversalRight(AuthorizerId)) {
        AuthorizerName =
            Checks.ShopScalar
                ? Checks.ShopScalar(QStringLiteral("SELECT XM FROM RY_ZIYUAN WHERE ID=%1").arg(Sql::num(AuthorizerId)))
                : QString();
        AuthorizerAccount = account;
        AuthorizerProof = proof;
        accept();
        return;
    }
    Dialogs::messageBox(QStringLiteral("由于权限不够,不能进行相应操作!"), QStringLiteral("错误"), Dialogs::IconError,
                        this);
}

// Fills only CentralFirstRow and ShopId. Until HasReversalRight is set on the form's Checks,
// OkClick ends in the refusal message.
TCJGLYSQChecks DefaultCJGLYSQChecks()
{
    TCJGLYSQChecks c;
    c.CentralFirstRow = [](const QString &sql) -> std::optional<QStringList> {
        bool answered = false;
        const QStringList lines = RecListLines(GetRecList(sql, true, &answered));
        if (!answered)
            return std::nullopt;
        // A blank first line also means that no row came; OkClick takes the empty list as a wrong
        // account or password.
        return lines.isEmpty() || lines.first().trimmed().isEmpty() ? QStringList() : ListItems(lines.first());
    };
    // Read at each sign-in, so a later change of CurrentShopId is seen.
    c.ShopId = [] { return CurrentShopId; };
    return c;
}
