/*
 * Changes the logged-in user's password in the central account table and then brings the copies
 * held by this program into line. The input is checked locally first; the write runs between
 * BeginPasswordChange and EndPasswordChange, so the login form knows a change is under way. After
 * success the session passwords are replaced before EndPasswordChange is called, and a remembered
 * password in the ini file follows. The page then locks itself until it is shown again.
 */
#include "repasswordunit.h"

#include "dataunit.h"
#include "dialogs.h"
#include "inifile.h"
#include "loginunit.h"
#include "pagewidgets.h"
#include "pubfunutil.h"
#include "qorctrls.h"
#include "sqlquote.h"
#include "zknetconst.h"

#include <QLabel>
#include <QPushButton>
#include <QShowEvent>
#include <QVBoxLayout>

std::function<QString(const QString &)> TRePassWordForm::CredentialScrambler;

namespace {
TQorLabeledEdit *makePasswordEdit(QWidget *parent, const char *name, const char *caption)
{
    TQorLabeledEdit *e = MakeLabeledEdit(parent, name, caption, 200);
    e->setEchoMode(QLineEdit::Password);
    return e;
}
} // namespace

TRePassWordForm::TRePassWordForm(QWidget *owner) : TQORJCForm(owner)
{
    setObjectName(QStringLiteral("RePassWordForm"));
    auto *main = new QVBoxLayout(this);
    Label1 = MakePageTitle(this, "修改密码");
    main->addWidget(Label1);
    QorLabeledYHMM = makePasswordEdit(this, "QorLabeledYHMM", "Miravo旧密码");
    QorLabeledEdit1 = makePasswordEdit(this, "QorLabeledEdit1", "Miravo新密码");
    QorLabeledEdit2 = makePasswordEdit(this, "QorLabeledEdit2", "确认新密码");
    for (QWidget *e : {QorLabeledYHMM, QorLabeledEdit1, QorLabeledEdit2})
        main->addWidget(e, 0, Qt::AlignLeft);
    Label2 = new QLabel(QStringLiteral("说明：Quelbo与Miravo采用相同帐号和密码。"), this);
    Label2->setObjectName(QStringLiteral("Label2"));
    main->addWidget(Label2);
    bsSkinSpeedButton11 = MakePageButton(this, "bsSkinSpeedButton11", "保存");
    main->addWidget(bsSkinSpeedButton11, 0, Qt::AlignLeft);
    main->addStretch();
    connect(bsSkinSpeedButton11, &QPushButton::clicked, this, [this] { bsSkinSpeedButton11Click(); });
}

// Covers the three edits and the button; the title and the note stay as they are.
void TRePassWordForm::setPageEnabled(bool On)
{
    for (QWidget *w : {static_cast<QWidget *>(QorLabeledYHMM), static_cast<QWidget *>(QorLabeledEdit1),
                       static_cast<QWidget *>(QorLabeledEdit2), static_cast<QWidget *>(bsSkinSpeedButton11)})
        w->setEnabled(On);
}

void TRePassWordForm::FormShow()
{
    // A successful change leaves the page disabled, so each show has to open it again.
    setPageEnabled(true);
}

void TRePassWordForm::bsSkinSpeedButton11Click()
{
    if (!DataForm)
        return;
    const QString caption = QStringLiteral("保存错误");
    // Compared with the password held in memory, so a typing mistake is reported without asking
    // the service.
    if (QorLabeledYHMM->text() != DataForm->UserPassword)
        return ShowEditTip(QorLabeledYHMM, QStringLiteral("Miravo旧密码错误!"), caption);
    const QString newPassword = QorLabeledEdit1->text();
    if (newPassword != QorLabeledEdit2->text())
        return ShowEditTip(QorLabeledEdit2, QStringLiteral("再次新密码不相同!"), caption);
    // Five characters are refused and six are accepted. The repeat is compared first, so a short
    // password typed differently twice gets the mismatch tip.
    if (newPassword.size() <= 5)
        return ShowEditTip(QorLabeledEdit1, QStringLiteral("新密码低于6位!"), QStringLiteral("不能保存"));

    // The relay ends our login held with the old password while the answer is on its way: the
    // login again waits for it and goes with the password the account has then.
    if (LoginForm)
        LoginForm->BeginPasswordChange();
    // The service changes only the caller's own password, and only with the old one's digest.
    const bool changed =
        DataForm->ExecCentralSql(QStringLiteral("UPDATE ZkUsers SET MM='%1' WHERE ID=%2 AND MM='%3'")
                                     .arg(Sql::esc(TDataForm::Md5Hex(newPassword)), Sql::num(LoginAccountNo),
                                          Sql::esc(TDataForm::Md5Hex(DataForm->UserPassword))));
    if (changed) {
        // The next change on this page compares the old password with this value, so without the
        // update a second change in the same session would be refused.
        DataForm->UserPassword = newPassword;
        // The session signs in to the central service and the relay again with this password, and
        // hands it to the messenger.
        LoginPassword = newPassword;
    }
    // Called after a failed write as well, so that the begin call is always answered. It must come
    // after the assignments above, because the login that was held back takes the password as it
    // is now.
    if (LoginForm)
        LoginForm->EndPasswordChange();
    // A failed write keeps the typed texts and the page enabled, so the user can press save again.
    if (!changed)
        return;
    if (DataForm->IniFile) {
        const QString section = QStringLiteral("本地") + LoginAccount;
        // The key is read with false as default, so nothing is written for an account that never
        // chose to remember its password. For the account "abc" the section is "本地abc". An empty
        // string overwrites the old entry when no scrambler is set, since the old password would
        // no longer work.
        if (DataForm->IniFile->ReadBool(section, QStringLiteral("IsSavePassword"), false))
            DataForm->IniFile->WriteString(section, QStringLiteral("SavePassword"),
                                           CredentialScrambler ? CredentialScrambler(newPassword) : QString());
    }
    // The passwords should not stay in the edits of a page that remains open.
    for (TQorLabeledEdit *e : {QorLabeledYHMM, QorLabeledEdit1, QorLabeledEdit2})
        e->clear();
    setPageEnabled(false);
    Dialogs::messageBox(QStringLiteral("密码修改完成!"), QStringLiteral("消息"), Dialogs::IconWarning, this);
}
