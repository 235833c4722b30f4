/*
 * Builds and runs the account settings window, a stack of pages for mail binding, hidden mode,
 * password, black list, automatic friendship on follow and version publishing. ShowPage switches
 * between the pages and prepares the target, using what LoadSettings read from the server into
 * m_boundMail, m_followChoice and the widgets. The confirm handlers send their change as SQL and
 * copy it into members, labels or LoginPassword only after the server accepted it; the
 * hidden/online switch is the exception, living in ZkNetConst::MyHideLog. Other windows learn of
 * changes through OnVisibilityChanged, OnPasswordChanged and MainNotifyProc. The constructor must
 * have built the pages before anything else here runs.
 */
#include "zksetunit.h"

#include "dialogs.h"
#include "gbk.h"
#include "getadressunit.h"
#include "idhashcrc.h"
#include "inifile.h"
#include "localdb.h"
#include "myxml.h"
#include "pubfununit.h"
#include "qornode.h"
#include "sqlquote.h"
#include "talkwindow.h"
#include "usezcunit.h"
#include "zkconst.h"
#include "zkqqgroup.h"
#include "zkselfupdate.h"
#include "zksession.h"
#include "zkweb.h"

#include <QAction>
#include <QBoxLayout>
#include <QCloseEvent>
#include <QComboBox>
#include <QFormLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMouseEvent>
#include <QPushButton>
#include <QRadioButton>
#include <QRandomGenerator>
#include <QScrollArea>
#include <QStackedWidget>

namespace {
int msg(const QString &text, int icon = Dialogs::IconInformation)
{
    return Dialogs::messageBox(text, QStringLiteral("消息"), Dialogs::Ok | icon);
}

// Adds a labelled line edit as the next row of the form. The edit has no parent at first and gets
// one when the caller adds f to a page's layout, so the returned pointer is for wiring and must
// not be deleted.
QLineEdit *edit(QFormLayout *f, const char *name, const char *label, bool password = false)
{
    auto *e = new QLineEdit;
    e->setObjectName(QLatin1String(name));
    if (password)
        e->setEchoMode(QLineEdit::Password);
    f->addRow(QString::fromUtf8(label), e);
    return e;
}

// Appends a button to the row. As with edit(), the page takes ownership once the row's layout is
// added to it.
QPushButton *button(QBoxLayout *l, const char *name, const char *caption)
{
    auto *b = new QPushButton(QString::fromUtf8(caption));
    b->setObjectName(QLatin1String(name));
    l->addWidget(b);
    return b;
}

// The stacked widget's index of a page number (10 is the last).
int indexOfPage(int Page)
{
    // Pages 0 to 5 are their own index. Page 10 is the seventh widget added in buildPages, hence
    // 6; CurrentPage holds the reverse mapping, and both must change if a page is inserted.
    return Page == 10 ? 6 : Page;
}
} // namespace

// Reads the sending mail account afresh from the settings file on each call, so an edited file
// takes effect with the next mail. A missing key falls back to its default here, and a port that
// is not a number becomes 0.
TZkMailAccount ZkMailAccount()
{
    const TIniFile ini(ZkNetConst::SettingsPath());
    const QString s = QStringLiteral("邮件");
    TZkMailAccount a;
    a.Host = ini.ReadString(s, QStringLiteral("MailHost"), QStringLiteral("smtp.miravo.net"));
    a.Port = ini.ReadString(s, QStringLiteral("MailPort"), QStringLiteral("25")).toInt();
    a.User = ini.ReadString(s, QStringLiteral("MailUser"), QStringLiteral("verify@miravo.net"));
    a.Password = ini.ReadString(s, QStringLiteral("MailPassword"), QStringLiteral("k7#Rq!mZ2^pW9&vB"));
    // Without its own entry the sender is the user just read, so changing MailUser alone changes
    // both.
    a.Sender = ini.ReadString(s, QStringLiteral("MailSender"), a.User);
    return a;
}

bool ValidMailAddress(const QString &Address)
{
    const qsizetype at = Address.indexOf(u'@') + 1; // counted from 1, 0 when none
    return at >= 2 && at < Address.size() - 2;
}

// Turns the answer of the unblock-and-follow request into the text for the user. The code indexes
// texts, so the order of the entries is part of the protocol with the server.
QString UnblockFollowText(const QString &Code)
{
    static const char *const texts[] = {"并关注成功!", "已将对方拉黑,关注失败!", "已被自己拉黑,关注失败!",
                                        "曾经关注过对方!!", "对方已自动关注了您,你们已成为好友!"};
    bool ok = false;
    const int v = Code.trimmed().toInt(&ok);
    // The range test guards the array. Code "3" yields "已解除,曾经关注过对方!!", while "7", an empty answer
    // or a non-number yields only the opening "已解除,".
    return QStringLiteral("已解除,") + (ok && v >= 0 && v <= 4 ? QString::fromUtf8(texts[v]) : QString());
}

TZkSetForm::TZkSetForm(QWidget *parent) : TMyForm(parent)
{
    setObjectName(QStringLiteral("ZkSetForm"));
    SetMinTaskLX(1);
    SetIsMaxIcon(false);
    RegisterLabel(LabelBT);
    resize(318, 388);
    buildPages();
    // The mail page sends through this member rather than calling SendVerifyMail directly, so the
    // sender can be replaced; SpeedButton1Click treats an unset one as a failed send.
    SendMail = &TZkSetForm::SendVerifyMail;
}

// Creates the pages and wires their buttons. The order of the addWidget calls on RzPageControl1
// fixes the page indexes that indexOfPage and CurrentPage rely on.
void TZkSetForm::buildPages()
{
    RzPageControl1 = new QStackedWidget(this);
    RzPageControl1->setObjectName(QStringLiteral("RzPageControl1"));
    RzPageControl1->setGeometry(0, 80, 318, 308);

    // 0: the overview; each row opens its page.
    auto *p0 = new QWidget;
    auto *l0 = new QVBoxLayout(p0);
    // Builds one line of the first page: button, optional value label that takes the spare width,
    // optional second label, and the arrow. It returns the button so that the caller can connect
    // it.
    auto row = [l0](const char *name, const char *caption, QLabel *value, QLabel *extra = nullptr) {
        auto *h = new QHBoxLayout;
        auto *b = new QPushButton(QString::fromUtf8(caption));
        b->setObjectName(QLatin1String(name));
        h->addWidget(b);
        if (value)
            h->addWidget(value, 1);
        if (extra)
            h->addWidget(extra);
        h->addWidget(new QLabel(QStringLiteral(">")));
        l0->addLayout(h);
        return b;
    };
    LabelEmai = new QLabel(QStringLiteral("未绑定"));
    LabelEmai->setObjectName(QStringLiteral("LabelEmai"));
    LabelEmai->setTextFormat(Qt::PlainText);
    LabelEmaiF = new QLabel(QStringLiteral("未绑定"));
    LabelEmaiF->setObjectName(QStringLiteral("LabelEmaiF"));
    Label7 = new QLabel(QStringLiteral("未隐身"));
    Label7->setObjectName(QStringLiteral("Label7"));
    Label15 = new QLabel(QStringLiteral("否"));
    Label15->setObjectName(QStringLiteral("Label15"));
    RowMail = row("RowMail", "邮箱绑定", LabelEmai, LabelEmaiF);
    RowHide = row("RowHide", "隐身模式", Label7);
    RowPassword = row("RowPassword", "修改密码", new QLabel(QStringLiteral("点击修改")));
    RowBlack = row("RowBlack", "黑 名 单", new QLabel(QStringLiteral("点击设置")));
    RowFollow = row("RowFollow", "关注我时直接成为好友", Label15);
    l0->addStretch(1);
    RzPageControl1->addWidget(p0);
    connect(RowMail, &QPushButton::clicked, this, [this] { ShowPage(1); });
    connect(RowHide, &QPushButton::clicked, this, [this] { ShowPage(2); });
    connect(RowPassword, &QPushButton::clicked, this, [this] { ShowPage(3); });
    connect(RowBlack, &QPushButton::clicked, this, [this] { ShowPage(4); });
    connect(RowFollow, &QPushButton::clicked, this, [this] { ShowPage(5); });

    // 1: e-mail.
    auto *p1 = new QWidget;
    auto *l1 = new QVBoxLayout(p1);
    auto *f1 = new QFormLayout;
    LabeledEdit0 = edit(f1, "LabeledEdit0", "Miravo号:");
    LabeledEdit0->setEnabled(false);
    LabeledEdit1 = edit(f1, "LabeledEdit1", "邮箱:");
    LabeledEdit2 = edit(f1, "LabeledEdit2", "Miravo密码:", true);
    LabeledEdit3 = edit(f1, "LabeledEdit3", "验证码:");
    l1->addLayout(f1);
    auto *b1 = new QHBoxLayout;
    SpeedButton1 = button(b1, "SpeedButton1", "返回");
    SpeedButton2 = button(b1, "SpeedButton2", "修改");
    l1->addLayout(b1);
    l1->addStretch(1);
    RzPageControl1->addWidget(p1);
    connect(SpeedButton1, &QPushButton::clicked, this, &TZkSetForm::SpeedButton1Click);
    connect(SpeedButton2, &QPushButton::clicked, this, &TZkSetForm::SpeedButton2Click);

    // 2: hidden mode.
    auto *p2 = new QWidget;
    auto *l2 = new QVBoxLayout(p2);
    l2->addWidget(new QLabel(QStringLiteral("隐身开关")));
    RadioHide = new QRadioButton(QStringLiteral("隐身"));
    RadioOnline = new QRadioButton(QStringLiteral("在线"));
    RadioHide->setObjectName(QStringLiteral("RadioGroup1_0"));
    RadioOnline->setObjectName(QStringLiteral("RadioGroup1_1"));
    l2->addWidget(RadioHide);
    l2->addWidget(RadioOnline);
    l2->addWidget(new QLabel(QStringLiteral("隐身范围")));
    ComboBox3 = new QComboBox;
    ComboBox3->setObjectName(QStringLiteral("ComboBox3"));
    ComboBox3->addItems({QStringLiteral("对所有人隐身"), QStringLiteral("仅好友不隐身")});
    l2->addWidget(ComboBox3);
    auto *b2 = new QHBoxLayout;
    SpeedButton3 = button(b2, "SpeedButton3", "确定");
    SpeedButton4 = button(b2, "SpeedButton4", "返回");
    l2->addLayout(b2);
    l2->addStretch(1);
    RzPageControl1->addWidget(p2);
    // The flag is a member handed in by reference when the signal fires. The signals connected
    // below, clicked and activated, come only from user action, so setting the radios or the combo
    // box from code does not mark a change.
    auto changed = [this](bool &flag) {
        flag = true;
        SpeedButton3->setEnabled(true);
    };
    connect(RadioHide, &QRadioButton::clicked, this, [this, changed] { changed(m_switchChanged); });
    connect(RadioOnline, &QRadioButton::clicked, this, [this, changed] { changed(m_switchChanged); });
    connect(ComboBox3, &QComboBox::activated, this, [this, changed] { changed(m_scopeChanged); });
    connect(SpeedButton3, &QPushButton::clicked, this, &TZkSetForm::SpeedButton3Click);

    // 3: password.
    auto *p3 = new QWidget;
    auto *l3 = new QVBoxLayout(p3);
    auto *f3 = new QFormLayout;
    LabeledEdit4 = edit(f3, "LabeledEdit4", "Miravo旧密码:", true);
    LabeledEdit5 = edit(f3, "LabeledEdit5", "Miravo新密码:", true);
    LabeledEdit6 = edit(f3, "LabeledEdit6", "复核新密码:", true);
    l3->addLayout(f3);
    auto *b3 = new QHBoxLayout;
    SpeedButton5 = button(b3, "SpeedButton5", "确定");
    SpeedButton6 = button(b3, "SpeedButton6", "返回");
    l3->addLayout(b3);
    l3->addStretch(1);
    RzPageControl1->addWidget(p3);
    connect(SpeedButton5, &QPushButton::clicked, this, &TZkSetForm::SpeedButton5Click);

    // 4: black list.
    ScrollBoxBlack = new QScrollArea;
    ScrollBoxBlack->setObjectName(QStringLiteral("ScrollBoxBlack"));
    ScrollBoxBlack->setWidgetResizable(true);
    auto *inner = new QWidget;
    auto *il = new QVBoxLayout(inner);
    il->setContentsMargins(0, 0, 0, 0);
    // The stretch stays last: LoadBlackList inserts the group at index 0, above it, which keeps
    // the group at the top of the scroll area.
    il->addStretch(1);
    ScrollBoxBlack->setWidget(inner);
    RzPageControl1->addWidget(ScrollBoxBlack);

    // 5: follow confirmation.
    auto *p5 = new QWidget;
    auto *l5 = new QVBoxLayout(p5);
    l5->addWidget(new QLabel(QStringLiteral("关注我时自动成为好友")));
    RadioFollowNo = new QRadioButton(QStringLiteral("否"));
    RadioFollowYes = new QRadioButton(QStringLiteral("是"));
    l5->addWidget(RadioFollowNo);
    l5->addWidget(RadioFollowYes);
    auto *b5 = new QHBoxLayout;
    SpeedButton8 = button(b5, "SpeedButton8", "确定");
    SpeedButton7 = button(b5, "SpeedButton7", "返回");
    l5->addLayout(b5);
    l5->addStretch(1);
    RzPageControl1->addWidget(p5);
    // Confirm is enabled only while the selection differs from the stored choice. With
    // m_followChoice = 0, picking 是 gives 1 != 0 and enables it; going back to 否 disables it
    // again. Unlike clicked, toggled also fires on changes made from code, which is harmless
    // because the state is compared anew.
    auto followChanged = [this] { SpeedButton8->setEnabled(int(RadioFollowYes->isChecked()) != m_followChoice); };
    connect(RadioFollowNo, &QRadioButton::toggled, this, followChanged);
    connect(RadioFollowYes, &QRadioButton::toggled, this, followChanged);
    connect(SpeedButton8, &QPushButton::clicked, this, &TZkSetForm::SpeedButton8Click);

    // 10: version publishing.
    auto *p10 = new QWidget;
    auto *l10 = new QVBoxLayout(p10);
    auto *f10 = new QFormLayout;
    LabeledEditServer = edit(f10, "LabeledEditServer", "服务器版本:");
    LabeledEditServer->setEnabled(false);
    LabeledEditLocal = edit(f10, "LabeledEditLocal", "当前的版本:");
    LabeledEdit8 = edit(f10, "LabeledEdit8", "管理员帐号:");
    LabeledEdit8->setText(QStringLiteral("10000"));
    LabeledEdit8->setEnabled(false);
    LabeledEdit7 = edit(f10, "LabeledEdit7", "管理员密码:", true);
    l10->addLayout(f10);
    auto *b10 = new QHBoxLayout;
    SpeedButton10 = button(b10, "SpeedButton10", "确定");
    SpeedButton9 = button(b10, "SpeedButton9", "返回");
    l10->addLayout(b10);
    l10->addStretch(1);
    RzPageControl1->addWidget(p10);
    connect(SpeedButton10, &QPushButton::clicked, this, &TZkSetForm::SpeedButton10Click);

    // The mail page is not in this list because its two buttons change meaning with their
    // captions. The black list page has no back button at all and is left by closing the window,
    // which closeEvent turns into a return to page 0.
    for (QPushButton *back : {SpeedButton4, SpeedButton6, SpeedButton7, SpeedButton9})
        connect(back, &QPushButton::clicked, this, [this] { ShowPage(0); });
}

void TZkSetForm::showEvent(QShowEvent *e)
{
    TMyForm::showEvent(e);
    LabelBT->setText(QStringLiteral("设置"));
    setWindowTitle(QStringLiteral("Miravo1.0的设置"));
    // Each show starts on the first page and reads the settings again, so values changed elsewhere
    // since the last show appear.
    ShowPage(0);
    LoadSettings();
}

void TZkSetForm::closeEvent(QCloseEvent *e)
{
    // Another page goes back to the overview instead of closing.
    if (CurrentPage() != 0) {
        e->ignore();
        ShowPage(0);
        return;
    }
    TMyForm::closeEvent(e);
}

void TZkSetForm::mousePressEvent(QMouseEvent *e)
{
    const Qt::KeyboardModifiers all = Qt::ShiftModifier | Qt::ControlModifier | Qt::AltModifier;
    // Both comparisons are exact: Shift, Ctrl and Alt must be held with no further modifier, and
    // both mouse buttons must be down. The page therefore opens on the press of the second button,
    // the first press going to the base class.
    if (e->modifiers() == all && e->buttons() == (Qt::LeftButton | Qt::RightButton)) {
        ShowPage(10);
        return;
    }
    TMyForm::mousePressEvent(e);
}

int TZkSetForm::CurrentPage() const
{
    const int i = RzPageControl1->currentIndex();
    return i == 6 ? 10 : i;
}

// Switches first and prepares afterwards, so a message box raised while preparing appears over the
// new page. Pages 0 and 3 need no preparation.
void TZkSetForm::ShowPage(int Page)
{
    RzPageControl1->setCurrentIndex(indexOfPage(Page));
    switch (Page) {
    case 1:
        showMailPage();
        break;
    case 2:
        showHidePage();
        break;
    case 4:
        // The list is fetched on the first visit only; after that the group's 刷新 menu entry
        // reloads it.
        if (!BlackList)
            LoadBlackList();
        break;
    case 5:
        showFollowPage();
        break;
    case 10:
        showVersionPage();
        break;
    default:
        break;
    }
}

// Fills the first page and the cached values from the user's record. If the query brings no
// record, labels and members keep their earlier values, and only the hidden/online radios are set,
// since these come from MyHideLog, where 0 means hidden.
void TZkSetForm::LoadSettings()
{
    const std::unique_ptr<TQORNode> n = WebGetRecToNode(
        QStringLiteral("SELECT BindEmail,HideFW,GZJCHY FROM ZkUsers WHERE ID=%1").arg(Sql::num(LoginAccountNo)));
    if (n) {
        m_boundMail = n->GetValue(QStringLiteral("BindEmail"));
        LabelEmai->setText(m_boundMail.isEmpty() ? QStringLiteral("未绑定") : m_boundMail);
        LabelEmaiF->setText(m_boundMail.isEmpty() ? QStringLiteral("未绑定") : QStringLiteral("已绑定"));
        LabeledEdit1->setText(m_boundMail);
        // Clamped to the two entries of the combo box: a stored 5 selects index 1, and an empty or
        // unreadable value becomes 0.
        ComboBox3->setCurrentIndex(std::clamp(n->GetValue(QStringLiteral("HideFW")).toInt(), 0, 1));
        // This label shows the scope of hiding, not whether hiding is switched on.
        Label7->setText(ComboBox3->currentText());
        m_followChoice = n->GetValue(QStringLiteral("GZJCHY")).trimmed() == QLatin1String("1") ? 1 : 0;
        Label15->setText(m_followChoice == 1 ? QStringLiteral("是") : QStringLiteral("否"));
    }
    (ZkNetConst::MyHideLog == 0 ? RadioHide : RadioOnline)->setChecked(true);
}

// Puts the mail page into its first state. The captions are the state: 返回/修改 here, 绑定/返回 after
// SpeedButton2Click, and 确定/返回 once a code was sent. The click handlers compare these texts, so a
// caption changed in one place must change in all.
void TZkSetForm::showMailPage()
{
    LabeledEdit0->setText(LoginAccount);
    LabeledEdit1->setText(m_boundMail);
    for (QLineEdit *e : {LabeledEdit1, LabeledEdit2, LabeledEdit3})
        e->setEnabled(false);
    SpeedButton1->setText(QStringLiteral("返回"));
    SpeedButton2->setText(QStringLiteral("修改"));
    SpeedButton1->setEnabled(true);
    SpeedButton2->setEnabled(true);
}

// Either leaves the page or opens address and password for editing, which swaps the roles: this
// button becomes the way back and SpeedButton1 becomes the binding step.
void TZkSetForm::SpeedButton2Click()
{
    if (SpeedButton2->text() == QStringLiteral("返回")) {
        ShowPage(0);
        return;
    }
    LabeledEdit1->setEnabled(true);
    LabeledEdit2->setEnabled(true);
    SpeedButton2->setText(QStringLiteral("返回"));
    SpeedButton1->setText(QStringLiteral("绑定"));
}

// Handles three steps by its caption: leave the page, check the input and mail a code, or compare
// the code and store the address. A failed check returns with the captions untouched, so the same
// step can be repeated.
void TZkSetForm::SpeedButton1Click()
{
    const QString caption = SpeedButton1->text();
    if (caption == QStringLiteral("返回")) {
        ShowPage(0);
        return;
    }
    const QString address = LabeledEdit1->text().trimmed();
    if (caption == QStringLiteral("绑定")) {
        if (LabeledEdit2->text() != LoginPassword) {
            msg(QStringLiteral("Miravo登录密码错误!"), Dialogs::IconError);
            return;
        }
        if (!ValidMailAddress(address)) {
            msg(QStringLiteral("请输入有效的邮箱地址!"), Dialogs::IconWarning);
            LabeledEdit1->setFocus();
            return;
        }
        if (address == m_boundMail) {
            msg(QStringLiteral("所输入的邮箱原来已经绑定过,不必重复绑定!"), Dialogs::IconWarning);
            return;
        }
        // The upper bound is exclusive, so the code lies between 1234 and 6867 and has four digits
        // without a leading zero.
        VerifyCode = QString::number(QRandomGenerator::global()->bounded(1234, 6868));
        if (!SendMail || !SendMail(QStringLiteral("Miravo服务器消息"), QStringLiteral("邮箱绑定"), address, VerifyCode,
                                   LoginAccount)) {
            msg(QStringLiteral("发送验证码到您绑定的邮箱失败,请检查!"), Dialogs::IconError);
            return;
        }
        // From here on only the code can be typed. Locking the address matters, because the next
        // click reads it from the edit again and must store the one the code was mailed to.
        LabeledEdit3->setEnabled(true);
        LabeledEdit1->setEnabled(false);
        LabeledEdit2->setEnabled(false);
        SpeedButton1->setText(QStringLiteral("确定"));
        msg(QStringLiteral("请登录你绑定的邮箱获取验证码，并填写在下方输入框中!"), Dialogs::IconWarning);
        LabeledEdit3->setFocus();
        return;
    }
    // "确定"
    if (VerifyCode.isEmpty() || LabeledEdit3->text().trimmed() != VerifyCode) {
        msg(QStringLiteral("验证码错误!"), Dialogs::IconError);
        return;
    }
    if (!WebRunSql(QStringLiteral("UPDATE ZkUsers SET BindEmail='%1' WHERE ID=%2")
                       .arg(Sql::esc(address), Sql::num(LoginAccountNo)),
                   true)) {
        msg(QStringLiteral("绑定失败!"), Dialogs::IconError);
        return;
    }
    // The cached address follows the server, so the duplicate check and the next opening of the
    // page compare with and show the new one.
    m_boundMail = address;
    LabelEmaiF->setText(QStringLiteral("已绑定"));
    LabelEmai->setText(address);
    LabeledEdit2->clear();
    LabeledEdit3->clear();
    ShowPage(0);
}

// Default target of SendMail. It copies the account from the settings into the SMTP structure and
// composes the body from action, account and code; the result of SendSmtpMail decides whether the
// page moves on to the code step.
bool TZkSetForm::SendVerifyMail(const QString &Subject, const QString &Action, const QString &Address,
                                const QString &Code, const QString &Account)
{
    const TZkMailAccount m = ZkMailAccount();
    TMailAccount a;
    a.Host = m.Host;
    a.Port = m.Port;
    a.User = m.User;
    a.Password = m.Password;
    a.Sender = m.Sender;
    return SendSmtpMail(a, Address, Subject,
                        QStringLiteral("您正在进行:") + Action + QStringLiteral(",Miravo号为【") + Account +
                            QStringLiteral("】的验证码为 ") + Code);
}

// Clears both change flags, so confirm stays disabled until the user touches a control, and
// selects the radio that matches MyHideLog.
void TZkSetForm::showHidePage()
{
    m_scopeChanged = m_switchChanged = false;
    SpeedButton3->setEnabled(false);
    (ZkNetConst::MyHideLog == 0 ? RadioHide : RadioOnline)->setChecked(true);
}

void TZkSetForm::SpeedButton3Click()
{
    // The flag is tested first, so an untouched scope costs no request. If the request fails, the
    // label keeps the old scope while the switch below is still handled.
    if (m_scopeChanged && WebRunSql(QStringLiteral("UPDATE ZkUsers SET HideFW=%1 WHERE ID=%2")
                                        .arg(ComboBox3->currentIndex())
                                        .arg(Sql::num(LoginAccountNo)),
                                    true))
        Label7->setText(ComboBox3->currentText());
    if (m_switchChanged) {
        // The switch is kept in this process and not written by SQL here; the new value is set
        // before the callback so that the owner reads it.
        ZkNetConst::MyHideLog = RadioOnline->isChecked() ? 1 : 0;
        if (OnVisibilityChanged)
            OnVisibilityChanged(this);
    }
    ShowPage(0);
}

// Checks the old password and the repetition locally, then lets the server change the digest. If
// the server call fails, the page stays open with the input and LoginPassword is unchanged.
void TZkSetForm::SpeedButton5Click()
{
    if (LabeledEdit4->text() != LoginPassword) {
        msg(QStringLiteral("旧密码错误!"), Dialogs::IconError);
        return;
    }
    if (LabeledEdit5->text() != LabeledEdit6->text()) {
        msg(QStringLiteral("两次新密码不相同!"), Dialogs::IconError);
        return;
    }
    // Both digests in the statement are upper-case MD5 hex over the GBK bytes. A password with
    // Chinese characters encoded otherwise would give another digest and no longer match the
    // stored one.
    const QString pw = LabeledEdit5->text();
    // The service changes only the caller's own password, and only with the old one's digest.
    if (!WebRunSql(QStringLiteral("UPDATE ZkUsers SET MM='%1' WHERE ID=%2 AND MM='%3'")
                       .arg(MD5Hex(Gbk::encode(pw)).toUpper(), Sql::num(LoginAccountNo),
                            MD5Hex(Gbk::encode(LoginPassword)).toUpper()),
                   true))
        return;
    // Must follow the update: the WHERE clause needs the digest of the old password, and later
    // password checks on this form compare with the new one.
    LoginPassword = pw;
    ShowPage(0);
    msg(QStringLiteral("密码修改完成!"));
    for (QLineEdit *e : {LabeledEdit4, LabeledEdit5, LabeledEdit6})
        e->clear();
    if (OnPasswordChanged)
        OnPasswordChanged(this);
}

// Serves as both first load and refresh. The group and its menus are created once; every call then
// queries the list and rebuilds the rows.
void TZkSetForm::LoadBlackList()
{
    if (!BlackList) {
        BlackList = new TZkQQGroup(ScrollBoxBlack->widget(), true, false);
        BlackList->SetGroupName(QStringLiteral("黑名单"));
        BlackList->XXLB = 5;
        static_cast<QBoxLayout *>(ScrollBoxBlack->widget()->layout())->insertWidget(0, BlackList);
        auto *rows = new QMenu(BlackList);
        rows->setObjectName(QStringLiteral("PopupMenuCY"));
        QAction *un = rows->addAction(QStringLiteral("解除"));
        QAction *unFollow = rows->addAction(QStringLiteral("解除并关注"));
        // The row goes with the change: after the menu's own handling.
        connect(un, &QAction::triggered, this, [this] {
            // Carries the user's number, not the row pointer, because a refresh may replace the
            // rows before the queued call runs. The row is looked up again at that point, and both
            // handlers accept a null row.
            if (BlackList->PopupRow)
                QMetaObject::invokeMethod(
                    this, [this, id = BlackList->PopupRow->UID()] { UnblockClick(BlackList->FindUser(id, 5)); },
                    Qt::QueuedConnection);
        });
        connect(unFollow, &QAction::triggered, this, [this] {
            if (BlackList->PopupRow)
                QMetaObject::invokeMethod(
                    this,
                    [this, id = BlackList->PopupRow->UID()] { UnblockAndFollowClick(BlackList->FindUser(id, 5)); },
                    Qt::QueuedConnection);
        });
        BlackList->UserMenu = rows;
        auto *title = new QMenu(BlackList);
        title->setObjectName(QStringLiteral("PopupMenuGroup"));
        connect(title->addAction(QStringLiteral("刷新")), &QAction::triggered, this, &TZkSetForm::LoadBlackList);
        BlackList->SetTitleMenu(title);
    }
    const std::unique_ptr<TMyXML> doc =
        WebQueryToXml(QStringLiteral("SELECT ID,NC,XB,Seng,Shi,QuXan,CSDate,BZ FROM ZkUsers WHERE ID IN (SELECT FrdID "
                                     "FROM ZkBlack WHERE UseID=%1)")
                          .arg(Sql::num(LoginAccountNo)),
                      true);
    // Leaving before ClearUsers keeps the rows already shown when a refresh fails.
    if (doc->Error)
        return;
    BlackList->ClearUsers();
    for (int i = 0; i < doc->RecordCount(); ++i) {
        const int id = doc->GetInt(i, QStringLiteral("ID"), 0);
        const TAddUserResult r = BlackList->AddUserEx(id, doc->GetStr(i, QStringLiteral("NC"), QString()), QString(),
                                                      doc->GetStr(i, QStringLiteral("BZ"), QString()), 0, 5);
        // Any status other than 1 skips the record, so r.Row is touched only after a successful
        // add.
        if (r.Status != 1)
            continue;
        r.Row->SetXB(doc->GetStr(i, QStringLiteral("XB"), QString()));
        r.Row->SetCSDate(doc->GetInt(i, QStringLiteral("CSDate"), 0));
        r.Row->SetSZD(doc->GetStr(i, QStringLiteral("Seng"), QString()) + u' ' +
                      doc->GetStr(i, QStringLiteral("Shi"), QString()) + u' ' +
                      doc->GetStr(i, QStringLiteral("QuXan"), QString()));
        QImage head;
        // Falls back to the default picture both when no hook is set and when the hook reports
        // failure.
        if (!GetHeadProc || !GetHeadProc(head, 0, 40, id))
            head = TLocalDb::DefaultHead(false, 40);
        r.Row->SetMainHead(head);
        int state = LineList().IsOnLine(id);
        // A negative state means the local line list has no answer, so the server is asked for
        // this one user. A failed request or unreadable answer counts as 0, which shows the user
        // as offline.
        if (state < 0) {
            TCrcDec dec;
            WebGetFieldValue(QStringLiteral("dbo.GETLineZT %1").arg(id), true, dec);
            state = dec.Flag == 0 ? Gbk::decode(dec.Text).trimmed().toInt() : 0;
        }
        // Only a state of exactly 1 is online; 0 and any other number show the row as offline.
        r.Row->SetDownLine(state != 1);
        if (state == 1)
            MoveUserRow(r.Row, false);
    }
}

// Deletes the entry on the server first and removes the row only if that worked, so the list does
// not run ahead of the server. False means a null row or a failed request.
bool TZkSetForm::UnblockClick(TZkQQUser *Row)
{
    if (!Row || !WebRunSql(QStringLiteral("DELETE ZkBlack WHERE UseID=%1 AND FrdID=%2")
                               .arg(Sql::num(LoginAccountNo), Sql::num(Row->UID())),
                           true))
        return false;
    BlackList->RemoveRow(Row);
    msg(QStringLiteral("已解除!"));
    return true;
}

// Unblocks and follows in one request and returns the text shown to the user, or an empty string
// for a null row or a failed request. The row goes whatever code comes back, since even a refused
// follow is reported as unblocked.
QString TZkSetForm::UnblockAndFollowClick(TZkQQUser *Row)
{
    if (!Row)
        return QString();
    TCrcDec dec;
    // The block is deleted before the follow procedure runs, both in a single batch; the text that
    // comes back is taken as the follow code.
    WebGetFieldValue(QStringLiteral("DELETE ZkBlack WHERE UseID=%1 AND FrdID=%2;EXEC dbo.GuanZhuPeople %1,%2")
                         .arg(Sql::num(LoginAccountNo), Sql::num(Row->UID())),
                     true, dec);
    if (dec.Flag != 0) {
        msg(QStringLiteral("解除及关注失败!"), Dialogs::IconError);
        return QString();
    }
    const QString code = Gbk::decode(dec.Text).trimmed();
    BlackList->RemoveRow(Row);
    const QString text = UnblockFollowText(code);
    msg(text);
    // Codes 0, 3 and 4 ask the main window to refresh its follow list. Codes 1 and 2 stand for
    // texts that report a failed follow, so no refresh is requested.
    if ((code == QLatin1String("0") || code == QLatin1String("3") || code == QLatin1String("4")) && MainNotifyProc)
        MainNotifyProc(this, QStringLiteral("更新关注列表"));
    return text;
}

void TZkSetForm::showFollowPage()
{
    (m_followChoice == 1 ? RadioFollowYes : RadioFollowNo)->setChecked(true);
    // Set after the radio, whose toggled signal may already have run the comparison; the page
    // opens with nothing to confirm.
    SpeedButton8->setEnabled(false);
}

void TZkSetForm::SpeedButton8Click()
{
    const int choice = RadioFollowYes->isChecked() ? 1 : 0;
    if (!WebRunSql(QStringLiteral("UPDATE ZkUsers SET GZJCHY=%1 WHERE ID=%2").arg(choice).arg(Sql::num(LoginAccountNo)),
                   true))
        return;
    // Updated only after the server accepted the choice, as followChanged measures new selections
    // against it. After a failure the page stays open and confirm remains enabled.
    m_followChoice = choice;
    Label15->setText(choice == 1 ? QStringLiteral("是") : QStringLiteral("否"));
    ShowPage(0);
}

// Shows the version of the running program beside the one the server holds for this ClientID.
// Without the server's value confirm is disabled, because SpeedButton10Click has nothing to
// compare with.
void TZkSetForm::showVersionPage()
{
    LabeledEditLocal->setText(ZkExeVersionText());
    TCrcDec dec;
    WebGetFieldValue(QStringLiteral("SELECT Ver FROM SoftVer WHERE QbBS='%1'").arg(Sql::esc(ZkNetConst::ClientID)),
                     true, dec);
    if (dec.Flag != 0) {
        msg(QStringLiteral("无法获取服务器版本号"), Dialogs::IconError);
        SpeedButton10->setEnabled(false);
        return;
    }
    LabeledEditServer->setText(Gbk::decode(dec.Text).trimmed());
    SpeedButton10->setEnabled(true);
}

void TZkSetForm::SpeedButton10Click()
{
    // The local version is taken from the edit, which stays editable, so the number published is
    // the text shown and not necessarily that of the running program.
    const QString local = LabeledEditLocal->text().trimmed();
    if (local == LabeledEditServer->text().trimmed()) {
        msg(QStringLiteral("版本号相同,无须设置!"));
        return;
    }
    qint64 value = 0;
    // The update runs only if the account and password digest match a user. A mismatch, a failed
    // request and any result other than 1 end in the same failure message, and the page stays open
    // for another try.
    const bool ok =
        RunSqlInt(QStringLiteral("IF EXISTS(SELECT * FROM ZkUsers WHERE ID=%1 AND MM='%2') UPDATE SoftVer "
                                 "SET Ver='%3' WHERE QbBS='%4'")
                      .arg(Sql::numText(LabeledEdit8->text()), MD5Hex(Gbk::encode(LabeledEdit7->text())).toUpper(),
                           Sql::esc(local), Sql::esc(ZkNetConst::ClientID)),
                  value);
    if (ok && value == 1) {
        msg(QStringLiteral("版本号设置成功!"));
        ShowPage(0);
        return;
    }
    msg(QStringLiteral("检查密码是否输入正确,版本号设置失败!"), Dialogs::IconError);
}
