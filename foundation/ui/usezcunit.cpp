/*
 * Runs a two-page registration dialog that mails a random code to an address, submits the checked
 * entries to the service and shows the account number it returns. RunSignUp opens the dialog and
 * reads NewAccount and NewPassword once it has closed. The mail button makes a new VerifyCode and,
 * when the mail has gone out, notes the address in VerifiedMail; the first page's OK button
 * compares both with the edits before it builds the query. Each showing starts over with empty
 * edits and a new code.
 */
#include "usezcunit.h"

#include "weblink.h"
#include "dataunit.h"
#include "dialogexec.h"
#include "gbk.h"
#include "httpcomm.h"
#include "pubfununit.h"
#include "pubfunutil.h"
#include "selexzqyunit.h"
#include "shareddialogs.h"
#include "sharedsecrets.h"
#include "wnlunit.h"

#include <QAction>
#include <QCheckBox>
#include <QFormLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QRandomGenerator>
#include <QStackedWidget>
#include <QStyle>
#include <QVBoxLayout>
#include <curl/curl.h>
#include <memory>

TMailAccount ServiceMailAccount()
{
    TMailAccount a;
    a.Host = AdminUtil::Setting(QStringLiteral("MailHost"), QStringLiteral("smtp.miravo.net"));
    // A setting that is not a number gives port 0, not the default, which stands in only when the
    // key is absent.
    a.Port = AdminUtil::Setting(QStringLiteral("MailPort"), QStringLiteral("25")).toInt();
    a.User = AdminUtil::Setting(QStringLiteral("MailUser"), QStringLiteral("service@miravo.net"));
    a.Password = AdminUtil::Setting(QStringLiteral("MailPassword"), QStringLiteral("Mv2015svc"));
    // Falls back to the user name just read, so User has to be filled before this line.
    a.Sender = AdminUtil::Setting(QStringLiteral("MailSender"), a.User);
    return a;
}

QString CheckMobileText(const QString &Mobile)
{
    if (Mobile.isEmpty())
        return QStringLiteral("请输入手机号码");
    bool ok = false;
    Mobile.toLongLong(&ok);
    // The length is tested before the second character is read, so a lone "1" never indexes past
    // its end. Eleven digits exceed a 32-bit int, hence the 64-bit conversion, which serves only
    // to refuse non-digits.
    if (Mobile.at(0) != u'1' || Mobile.size() != 11 || Mobile.at(1) == u'0' || !ok)
        return QStringLiteral("请输入正确的手机号码");
    return {};
}

namespace {
// The mail text and the position up to which libcurl has taken it.
struct Upload {
    QByteArray data;
    qsizetype at = 0;
};
// libcurl calls this until it returns 0, which ends the mail. With 100 bytes left and room for 64,
// the calls return 64, 36 and then 0.
size_t readUpload(char *buf, size_t size, size_t n, void *user)
{
    auto *u = static_cast<Upload *>(user);
    const size_t len = std::min(size * n, size_t(u->data.size() - u->at));
    memcpy(buf, u->data.constData() + u->at, len);
    u->at += qsizetype(len);
    return len;
}
} // namespace

// Blocks until the mail is handed over or a limit is hit. The handle frees itself on every return,
// but the recipient list has to be freed by hand.
bool SendSmtpMail(const TMailAccount &Account, const QString &To, const QString &Subject, const QString &Body)
{
    std::unique_ptr<CURL, decltype(&curl_easy_cleanup)> curl(curl_easy_init(), curl_easy_cleanup);
    if (!curl)
        return false;
    const QByteArray url = QStringLiteral("smtp://%1:%2").arg(Account.Host).arg(Account.Port).toUtf8();
    const QByteArray user = Account.User.toUtf8(), pass = Account.Password.toUtf8();
    const QByteArray from = ('<' + Account.Sender + '>').toUtf8(), to = ('<' + To + '>').toUtf8();
    Upload up;
    // The subject goes out as a Base64 encoded word, because a plain header line carries only
    // ASCII and the subjects here are Chinese. The empty line after the headers separates them
    // from the body, which stays raw UTF-8 as its 8bit header announces.
    up.data = "From: " + Account.Sender.toUtf8() + "\r\nTo: " + To.toUtf8() + "\r\nSubject: =?UTF-8?B?" +
              Subject.toUtf8().toBase64() +
              "?=\r\nMIME-Version: 1.0\r\nContent-Type: text/plain; charset=UTF-8\r\n"
              "Content-Transfer-Encoding: 8bit\r\n\r\n" +
              Body.toUtf8() + "\r\n";
    // libcurl does not copy this list, so it may be freed only after curl_easy_perform has
    // returned. The same holds for up, which is passed by address.
    curl_slist *rcpt = curl_slist_append(nullptr, to.constData());
    CURL *c = curl.get();
    curl_easy_setopt(c, CURLOPT_URL, url.constData());
    curl_easy_setopt(c, CURLOPT_USERNAME, user.constData());
    curl_easy_setopt(c, CURLOPT_PASSWORD, pass.constData());
    curl_easy_setopt(c, CURLOPT_LOGIN_OPTIONS, "AUTH=LOGIN");
    // STARTTLS whenever the server offers it, so the password crosses the wire encrypted there.
    curl_easy_setopt(c, CURLOPT_USE_SSL, long(CURLUSESSL_TRY));
    curl_easy_setopt(c, CURLOPT_MAIL_FROM, from.constData());
    curl_easy_setopt(c, CURLOPT_MAIL_RCPT, rcpt);
    curl_easy_setopt(c, CURLOPT_READFUNCTION, readUpload);
    curl_easy_setopt(c, CURLOPT_READDATA, &up);
    curl_easy_setopt(c, CURLOPT_UPLOAD, 1L);
    // Ten seconds at most for connecting, thirty for the whole transfer.
    curl_easy_setopt(c, CURLOPT_CONNECTTIMEOUT, 10L);
    curl_easy_setopt(c, CURLOPT_TIMEOUT, 30L);
    // Keeps libcurl from using signals for its timeouts, which would affect the whole process.
    curl_easy_setopt(c, CURLOPT_NOSIGNAL, 1L);
    const CURLcode rc = curl_easy_perform(c);
    curl_slist_free_all(rcpt);
    return rc == CURLE_OK;
}

TUserZCForm::TUserZCForm(QWidget *parent)
    : QDialog(parent), MailPattern(QStringLiteral("\\w+([-+.]\\w+)*@\\w+([-.]\\w+)*\\.\\w+([-.]\\w+)*"))
{
    setObjectName(QStringLiteral("UserZCForm"));
    setWindowTitle(QStringLiteral("用户注册"));
    auto *lay = new QVBoxLayout(this);
    lay->addWidget(new QLabel(QStringLiteral("Miravo  欢迎注册"), this));
    RzPageControl1 = new QStackedWidget(this);
    lay->addWidget(RzPageControl1);
    auto *form = new QWidget(RzPageControl1);
    auto *fl = new QFormLayout(form);
    // Takes the member pointer by reference and fills it in, so the order of these calls is the
    // order of the rows and no edit may be used before its call.
    auto edit = [&](const char *caption, QLineEdit *&e) {
        e = new QLineEdit(form);
        fl->addRow(QString::fromUtf8(caption), e);
    };
    edit("昵称  ", QorLabeledEditNC);
    edit("密码  ", QorLabeledEditMM);
    edit("确认密码  ", QorLabeledEditMMF);
    QorLabeledEditMM->setEchoMode(QLineEdit::Password);
    QorLabeledEditMMF->setEchoMode(QLineEdit::Password);
    edit("手机号码  ", QorLabeledEditSJH);
    edit("验证邮箱  ", QorLabeledEditYZYX);
    edit("邮箱验证码  ", QorLabeledEditYZ);
    bsSkinSpeedButtonYZ = new QPushButton(QStringLiteral("获取邮箱验证码"), form);
    fl->addRow(QString(), bsSkinSpeedButtonYZ);
    RadioButton1 = new QRadioButton(QStringLiteral("男"), form);
    RadioButton2 = new QRadioButton(QStringLiteral("女"), form);
    RadioButton1->setChecked(true);
    auto *sex = new QHBoxLayout;
    sex->addWidget(RadioButton1);
    sex->addWidget(RadioButton2);
    fl->addRow(QStringLiteral("性别"), sex);
    edit("生日(公历)  ", QorLabeledEditGL);
    edit("农历", QorLabeledEditLL);
    edit("所在地  ", QorLabeledEditSZD);
    // Read-only edits change only through the code behind their arrow buttons, so their text comes
    // from the calendar or the region picker and is not typed.
    QorLabeledEditGL->setReadOnly(true);
    QorLabeledEditLL->setReadOnly(true);
    QorLabeledEditSZD->setReadOnly(true);
    connect(QorLabeledEditGL->addAction(style()->standardIcon(QStyle::SP_ArrowDown), QLineEdit::TrailingPosition),
            &QAction::triggered, this, &TUserZCForm::QorLabeledEditGLButtonClick);
    connect(QorLabeledEditSZD->addAction(style()->standardIcon(QStyle::SP_ArrowDown), QLineEdit::TrailingPosition),
            &QAction::triggered, this, &TUserZCForm::QorLabeledEditSZDButtonClick);
    CheckBoxTY = new QCheckBox(QStringLiteral("我已阅读并同意"), form);
    CheckBoxTY->setChecked(true);
    Label3 = new QLabel(QStringLiteral("《Zentor服务协议》"), form);
    auto *agree = new QHBoxLayout;
    agree->addWidget(CheckBoxTY);
    agree->addWidget(Label3);
    agree->addWidget(new QLabel(QStringLiteral("的所有条款"), form));
    fl->addRow(agree);
    TransPanelOK = new QPushButton(QStringLiteral("确定"), form);
    fl->addRow(TransPanelOK);
    RzPageControl1->addWidget(form);
    auto *done = new QWidget(RzPageControl1);
    auto *dl = new QVBoxLayout(done);
    dl->addWidget(new QLabel(QStringLiteral("申请成功，Miravo号码为："), done));
    LabelTXH = new QLabel(done);
    dl->addWidget(LabelTXH);
    dl->addWidget(new QLabel(QStringLiteral("请记录好号码"), done));
    TransPanelOK2 = new QPushButton(QStringLiteral("确定"), done);
    dl->addWidget(TransPanelOK2);
    // Pages are addressed by the order they were added: 0 is the form, 1 the result.
    RzPageControl1->addWidget(done);
    connect(QorLabeledEditYZYX, &QLineEdit::textChanged, this, &TUserZCForm::QorLabeledEditYZYXChange);
    connect(bsSkinSpeedButtonYZ, &QPushButton::clicked, this, &TUserZCForm::bsSkinSpeedButtonYZClick);
    connect(TransPanelOK, &QPushButton::clicked, this, &TUserZCForm::TransPanelOKClick);
    connect(TransPanelOK2, &QPushButton::clicked, this, &QDialog::accept);
    // The agreement page of the product's web site opens in the browser.
    connect(Label3, &QLabel::linkActivated, this, [] {
        AdminUtil::OpenWebLink(
            AdminUtil::Setting(QStringLiteral("AgreementUrl"), QStringLiteral("http://www.miravo.net/mvusexy.html")));
    });
    // linkActivated fires only for an anchor in the text, so this replaces the plain caption set
    // above; without it a click would do nothing.
    Label3->setText(QStringLiteral("<a href=\"#\">《Zentor服务协议》</a>"));
}

void TUserZCForm::NewCode()
{
    // bounded gives 0 to 5633, so the code runs from 1234 to 6867 and has four digits without
    // padding.
    VerifyCode = QString::number(QRandomGenerator::global()->bounded(5634) + 1234);
}

void TUserZCForm::showEvent(QShowEvent *e)
{
    QDialog::showEvent(e);
    RzPageControl1->setCurrentIndex(0);
    for (QLineEdit *ed : {QorLabeledEditNC, QorLabeledEditMM, QorLabeledEditMMF, QorLabeledEditSJH, QorLabeledEditYZYX,
                          QorLabeledEditYZ, QorLabeledEditGL, QorLabeledEditLL, QorLabeledEditSZD})
        ed->clear();
    // Clearing an edit that is already empty sends no textChanged, so the button is switched off
    // here and not left to the address handler.
    bsSkinSpeedButtonYZ->setEnabled(false);
    NewCode();
    VerifiedMail.clear();
    NewAccount.clear();
}

void TUserZCForm::QorLabeledEditYZYXChange()
{
    bsSkinSpeedButtonYZ->setEnabled(MailPattern.match(QorLabeledEditYZYX->text()).hasMatch());
    // A code typed for the previous address says nothing about the new one.
    QorLabeledEditYZ->clear();
}

bool TUserZCForm::SendVerificationMail(const QString &Subject, const QString &Purpose, const QString &ItemName,
                                       const QString &Code, const QString &Recipient)
{
    const QString body = QStringLiteral("您正在进行:") + Purpose + QStringLiteral(",系统返回的") + ItemName +
                         QStringLiteral("为 ") + Code + QStringLiteral("\r\n本邮件为系统自动发出,无须回复!");
    return SendSmtpMail(ServiceMailAccount(), Recipient, Subject, body);
}

void TUserZCForm::bsSkinSpeedButtonYZClick()
{
    // Made before sending, so a code from an earlier mail stops working even when this mail fails.
    NewCode();
    const QString mail = QorLabeledEditYZYX->text().trimmed();
    if (SendVerificationMail(QStringLiteral("Quelbo邮箱验证信息"), QStringLiteral("Miravo号码的申请"),
                             QStringLiteral("邮箱验证码"), VerifyCode, mail)) {
        Dialogs::messageBox(QStringLiteral("请登录你的邮箱获取验证码，并填写在输入框中!"), QStringLiteral("消息"),
                            Dialogs::IconWarning);
        // Set only after a successful send. It holds the trimmed text, which is also what the OK
        // button compares with.
        VerifiedMail = mail;
        QorLabeledEditYZ->setFocus();
        // Stays off until the address is edited, so one address is not mailed repeatedly by
        // further clicks.
        bsSkinSpeedButtonYZ->setEnabled(false);
    } else {
        Dialogs::messageBox(QStringLiteral("发送验证码到您绑定的邮箱失败,请检查!"), QStringLiteral("消息"),
                            Dialogs::IconError);
        QorLabeledEditYZYX->setFocus();
    }
}

void TUserZCForm::QorLabeledEditGLButtonClick()
{
    // The perpetual calendar opens at the birthday, today when there is none (0 means today).
    const int from = QorLabeledEditGL->text().isEmpty() ? 0 : DigitsToInt(QorLabeledEditGL->text(), 0);
    TWnlForm calendar(this);
    // Zero or less means nothing was chosen, and both edits keep their text. Otherwise the solar
    // and lunar texts are made from the same number, so they agree.
    const int chosen = calendar.PickDate(from, true);
    if (chosen <= 0)
        return;
    QorLabeledEditGL->setText(IntDateTextNZ(chosen));
    QorLabeledEditLL->setText(LunarDateText(chosen));
}

void TUserZCForm::QorLabeledEditSZDButtonClick()
{
    TSeleXZQYForm *picker = SharedDialogs().SeleXZQYForm;
    if (!picker)
        return;
    // The picker is shared and not owned by this form, so it has to be told its target before each
    // opening.
    picker->TargetControl = QorLabeledEditSZD;
    const QString text = QorLabeledEditSZD->text();
    picker->PopupAt(text.isEmpty() ? QStringLiteral("中国") : text,
                    QRect(QorLabeledEditSZD->mapToGlobal(QPoint(0, 0)), QorLabeledEditSZD->size()));
}

// Checks the entries in a fixed order and stops at the first failure with a tip at that control;
// nothing is sent until all of them pass.
void TUserZCForm::TransPanelOKClick()
{
    auto tip = [](QWidget *w, const QString &t) { ShowControlTip(w, t, QStringLiteral("消息")); };
    const QString nc = QorLabeledEditNC->text().trimmed();
    if (nc.isEmpty())
        return tip(QorLabeledEditNC, QStringLiteral("请输入昵称"));
    NewPassword = QorLabeledEditMM->text().trimmed();
    // Counted after trimming: five characters are refused, six pass, and spaces around them do not
    // help.
    if (NewPassword.size() <= 5)
        return tip(QorLabeledEditMM, QStringLiteral("密码的长度不能少于6"));
    if (NewPassword != QorLabeledEditMMF->text().trimmed())
        return tip(QorLabeledEditMMF, QStringLiteral("确认密码与密码不相同"));
    if (QorLabeledEditGL->text().isEmpty())
        return tip(QorLabeledEditGL, QStringLiteral("请输入生日"));
    if (QorLabeledEditSZD->text().isEmpty())
        return tip(QorLabeledEditSZD, QStringLiteral("请输入所在地"));
    const QString mobile = QorLabeledEditSJH->text().trimmed();
    if (const QString t = CheckMobileText(mobile); !t.isEmpty())
        return tip(QorLabeledEditSJH, t);
    const QString mail = QorLabeledEditYZYX->text().trimmed();
    if (mail.isEmpty())
        return tip(QorLabeledEditYZYX, QStringLiteral("请输入验证邮箱"));
    // The code proves the address it was mailed to, and only that one is submitted.
    if (VerifiedMail.isEmpty() || mail != VerifiedMail || QorLabeledEditYZ->text().trimmed() != VerifyCode)
        return tip(QorLabeledEditYZ, QStringLiteral("请通过验证邮箱获取并输入邮箱验证码"));
    if (!CheckBoxTY->isChecked())
        return tip(CheckBoxTY, QStringLiteral("请阅读并同意") + QStringLiteral("《Zentor服务协议》") +
                                   QStringLiteral("的所有条款"));
    int birthday = 0;
    try {
        // A text that does not convert ends in the same tip as an empty birthday, and the
        // exception stays out of Qt's event loop.
        birthday = DigitsToInt(QorLabeledEditGL->text(), 0);
    } catch (const EConvertError &) {
        return tip(QorLabeledEditGL, QStringLiteral("请输入生日"));
    }
    // One pass, so that nothing typed can be read as a placeholder.
    const QString query =
        QStringLiteral("SQLForm.aspx?LX=ZhuCeMiravoHM&NC=%1&MM=%2&XB=%3&SR=%4&SZD=%5&SJHM=%6&YZYX=%7&JMMM=%8")
            .arg(HttpFormEncode(nc), HttpFormEncode(NewPassword),
                 HttpFormEncode(RadioButton2->isChecked() ? QStringLiteral("女") : QStringLiteral("男")),
                 QString::number(birthday), HttpFormEncode(QorLabeledEditSZD->text()), HttpFormEncode(mobile),
                 HttpFormEncode(VerifiedMail), SignUpCheckCode(nc, NewPassword));
    THttpClient client;
    const THttpResult r = client.Get(WebBase + query);
    if (!r.Ok)
        return;
    TCrcDec dec;
    // The reply is read as UTF-8, but the seal is checked over GBK bytes, so it is converted first
    // and the unwrapped text decoded back.
    CheckCrcPrefix(Gbk::encode(QString::fromUtf8(r.Body)), dec);
    if (dec.Flag != 0)
        return;
    NewAccount = Gbk::decode(dec.Text);
    LabelTXH->setText(NewAccount);
    RzPageControl1->setCurrentIndex(1);
}

bool RunSignUp(QWidget *parent, QString &Account, QString &Password)
{
    TUserZCForm f(parent);
    Dialogs::execDialog(&f);
    // The account decides and not the dialog's result: closing the second page with the title bar
    // still counts as success. NewPassword alone proves nothing, as it is stored before the checks
    // are done.
    if (f.NewAccount.isEmpty())
        return false;
    Account = f.NewAccount;
    Password = f.NewPassword;
    return true;
}
