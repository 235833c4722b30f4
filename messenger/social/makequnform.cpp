/*
 * Runs a three-page wizard that creates a group: a category click, then a form of details, then a
 * friend picker, stacked in one widget and switched through ShowPage. The choices gather in
 * Category, SizeChoice, JoinRule and the edits, and MakeQunParams turns them into one request when
 * the last button is pressed. Showing the form starts it over at the first page and reads the
 * account's quota, which limits the size choice. After an accepted post the invited uids are
 * worked off one per timer shot, and the window closes once none is left.
 */
#include "makequnform.h"

#include "clock.h"
#include "dialogs.h"
#include "gbk.h"
#include "pubfunutil.h"
#include "selejrhyform.h"
#include "sqlquote.h"
#include "talkwindow.h"
#include "zknetconst.h"
#include "zksession.h"
#include "zkweb.h"

#include <QButtonGroup>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QStackedWidget>
#include <QVBoxLayout>

// Surrounding spaces are dropped, so " 1000 " counts as 1000; text too large for an int falls back
// like any other non-number. The fallback equals the smallest entry of GroupSizes, so a failed
// read leaves the wizard usable with the larger sizes locked.
int QuotaOf(bool CallOk, const QString &Value)
{
    bool ok = false;
    const int v = Value.trimmed().toInt(&ok);
    return CallOk && ok ? v : 500;
}

const QStringList &TMakeQunForm::Categories()
{
    // Built once, on the first call. The position here is the index CategoryClick receives, and
    // the text itself is posted as QunLB, so rewording an entry changes the request too.
    static const QStringList list =
        QStringLiteral("同事朋友,兴趣爱好,置业安家,行业交流,品牌产品,产品投诉,游戏玩乐,粉丝明星,生活休闲").split(u',');
    return list;
}

namespace {
// A QButtonGroup is exclusive by default, so checking one button unchecks its neighbours. Id is
// the number idClicked hands on.
QPushButton *checkButton(const QString &Text, QWidget *Parent, QButtonGroup *Group, int Id)
{
    auto *b = new QPushButton(Text, Parent);
    b->setCheckable(true);
    Group->addButton(b, Id);
    return b;
}
} // namespace

TMakeQunForm::TMakeQunForm(QWidget *parent) : TMyForm(parent)
{
    setObjectName(QStringLiteral("MakeQunForm"));
    SetIsMaxIcon(false);
    SetCaption(QStringLiteral("创建群"));
    resize(600, 460);
    auto *outer = new QVBoxLayout(this);
    outer->setContentsMargins(8, 34, 8, 8);
    auto *steps = new QHBoxLayout;
    for (const char *t : {"1、选择类别", "2、填写信息", "3、邀请成员"}) {
        auto *l = new QLabel(QString::fromUtf8(t), this);
        StepLabels << l;
        steps->addWidget(l);
    }
    outer->addLayout(steps);
    Pages = new QStackedWidget(this);
    outer->addWidget(Pages, 1);

    auto *pageA = new QWidget;
    auto *ga = new QGridLayout(pageA);
    for (int i = 0; i < Categories().size(); ++i) {
        auto *b = new QPushButton(Categories().at(i), pageA);
        // Three to a row: index 5 lands in row 1, column 2.
        ga->addWidget(b, i / 3, i % 3);
        connect(b, &QPushButton::clicked, this, [this, i] { CategoryClick(i); });
        CategoryButtons << b;
    }
    Pages->addWidget(pageA);

    auto *pageB = new QWidget;
    auto *gb = new QGridLayout(pageB);
    gb->addWidget(new QLabel(QStringLiteral("群名称"), pageB), 0, 0);
    EditName = new QLineEdit(pageB);
    gb->addWidget(EditName, 0, 1, 1, 4);
    gb->addWidget(new QLabel(QStringLiteral("群介绍"), pageB), 1, 0);
    MemoIntro = new QPlainTextEdit(pageB);
    MemoIntro->setPlaceholderText(QStringLiteral("请输入介绍群功能的不超过70字符的文字。"));
    gb->addWidget(MemoIntro, 1, 1, 1, 4);
    gb->addWidget(new QLabel(QStringLiteral("群规模"), pageB), 2, 0);
    auto *sizes = new QButtonGroup(this);
    int col = 1;
    for (const char *t : {"500人", "1000人", "2000人"}) {
        // Column 0 holds the label, so col - 1 gives the ids 0 to 2, which must match the indexes
        // of SizeButtons and GroupSizes.
        QPushButton *b = checkButton(QString::fromUtf8(t), pageB, sizes, col - 1);
        gb->addWidget(b, 2, col++);
        SizeButtons << b;
    }
    // Checking a button from code does not emit idClicked, so this must agree with SizeChoice's
    // initial 0. The join rules below follow the same pattern.
    SizeButtons[0]->setChecked(true);
    connect(sizes, &QButtonGroup::idClicked, this, &TMakeQunForm::SizeClick);
    gb->addWidget(new QLabel(QStringLiteral("加入群"), pageB), 3, 0);
    auto *rules = new QButtonGroup(this);
    col = 1;
    for (const char *t : {"允许任何人", "禁止任何人", "需身份验证", "需密码验证"}) {
        QPushButton *b = checkButton(QString::fromUtf8(t), pageB, rules, col - 1);
        gb->addWidget(b, 3, col++);
        RuleButtons << b;
    }
    RuleButtons[0]->setChecked(true);
    connect(rules, &QButtonGroup::idClicked, this, [this](int id) { JoinRule = id; });
    ButtonBackB = new QPushButton(QStringLiteral("上一步"), pageB);
    ButtonNextB = new QPushButton(QStringLiteral("下一步"), pageB);
    gb->addWidget(ButtonBackB, 4, 3);
    gb->addWidget(ButtonNextB, 4, 4);
    Pages->addWidget(pageB);

    auto *pageC = new QWidget;
    auto *vc = new QVBoxLayout(pageC);
    Picker = new TSeleJRHYForm(pageC);
    // A part of the page: no title bar, buttons or screen place of its own.
    Picker->setWindowFlags(Qt::Widget);
    Picker->SetIsClosIcon(false);
    Picker->LabelBT->hide();
    vc->addWidget(Picker, 1);
    auto *cb = new QHBoxLayout;
    cb->addStretch(1);
    ButtonBackC = new QPushButton(QStringLiteral("上一步"), pageC);
    ButtonFinish = new QPushButton(QStringLiteral("完  成"), pageC);
    cb->addWidget(ButtonBackC);
    cb->addWidget(ButtonFinish);
    vc->addLayout(cb);
    Pages->addWidget(pageC);

    // The caption carries the category from page two on, so only the step back to page one has to
    // reset it.
    connect(ButtonBackB, &QPushButton::clicked, this, [this] {
        ShowPage(0);
        SetCaption(QStringLiteral("创建群"));
    });
    connect(ButtonNextB, &QPushButton::clicked, this, &TMakeQunForm::NextFromB);
    connect(ButtonBackC, &QPushButton::clicked, this, [this] { ShowPage(1); });
    connect(ButtonFinish, &QPushButton::clicked, this, &TMakeQunForm::FinishClick);
    ShowPage(0);
}

// The edits and picks are emptied at each show, while size and join rule keep their last values.
// Category needs no reset, since page two is reached from page one through a new category click.
void TMakeQunForm::showEvent(QShowEvent *e)
{
    TMyForm::showEvent(e);
    ShowPage(0);
    // Changing window flags can leave a widget hidden in Qt, so the picker needs one explicit
    // show; after that it appears and disappears with its page.
    if (!m_pickerPlaced) {
        m_pickerPlaced = true;
        Picker->show();
    }
    EditName->clear();
    MemoIntro->clear();
    Picker->ClearPicked();
    TCrcDec dec;
    WebGetFieldValue(QStringLiteral("SELECT QunMenBerS FROM ZkUsers WHERE ID=%1").arg(Sql::num(LoginAccountNo)), true,
                     dec);
    Quota = QuotaOf(dec.Flag == 0, Gbk::decode(dec.Text));
    SetCaption(QStringLiteral("创建群"));
}

// Entering page 2 reloads the friends each time, also after a step back to the details.
void TMakeQunForm::ShowPage(int Page)
{
    Pages->setCurrentIndex(Page);
    for (int i = 0; i < StepLabels.size(); ++i)
        StepLabels[i]->setEnabled(i == Page);
    if (Page == 2) {
        Picker->LoadFriends();
        Picker->ShowFriends();
    }
}

void TMakeQunForm::CategoryClick(int Index)
{
    Category = Categories().value(Index);
    ShowPage(1);
    SetCaption(QStringLiteral("创建群 - ") + Category);
}

// Falls back to the largest size the quota allows. With a quota of 1000, a click on "2000人" shows
// the tip and chooses index 1; with 500 it chooses index 0.
void TMakeQunForm::SizeClick(int Index)
{
    int chosen = Index;
    if (Index == 1 && Quota < 1000) {
        ShowControlTip(SizeButtons[1], QStringLiteral("成为会员后可用"), QStringLiteral("消息"));
        chosen = 0;
    } else if (Index == 2 && Quota < 2000) {
        ShowControlTip(SizeButtons[2], QStringLiteral("成为高级会员后可用"), QStringLiteral("消息"));
        chosen = Quota >= 1000 ? 1 : 0;
    }
    // The click has already checked the refused button, so the allowed one must be checked again
    // to keep the row in step with SizeChoice.
    SizeButtons[chosen]->setChecked(true);
    SizeChoice = chosen;
}

// Text of blanks alone counts as empty. The name is tested first, so at most one box appears per
// click.
bool TMakeQunForm::NextFromB()
{
    auto refuse = [this](const QString &What) {
        Dialogs::messageBox(QStringLiteral("请输入") + What, QStringLiteral("消息"), Dialogs::Ok | Dialogs::IconError,
                            this);
        return false;
    };
    if (EditName->text().trimmed().isEmpty())
        return refuse(QStringLiteral("群名称"));
    if (MemoIntro->toPlainText().trimmed().isEmpty())
        return refuse(QStringLiteral("群介绍"));
    ShowPage(2);
    return true;
}

// Joins key=value fields with the bell character. The size goes out as a member count, so
// SizeChoice 1 gives QunGM=1000, while the join rule goes out as its index. A line break in the
// introduction becomes CR LF.
QString TMakeQunForm::MakeQunParams(const QString &Picked) const
{
    // Every value in one pass, so a typed "%n" stays as typed.
    return QStringLiteral("UID=%1\aQunLB=%2\aQunMC=%3\aQunJS=%4\aQunGM=%5\aQunXY=%6\aQunCY=%7\aCKLB=%8\aFYSJ=%9")
        .arg(QString::number(LoginAccountNo), Category, EditName->text(),
             MemoIntro->toPlainText().split(u'\n').join(QStringLiteral("\r\n")),
             QString::number(GroupSizes[SizeChoice]), QString::number(JoinRule), Picked, QStringLiteral("2"),
             Clock::now().toString(QStringLiteral("MM月dd日 HH:mm:ss")));
}

bool TMakeQunForm::FinishClick()
{
    // Read once, so the request and the notices work from the same picks.
    const QString picked = Picker->PickedIDs();
    // One post at a time: the button waits with the request and the notices after it.
    ButtonFinish->setEnabled(false);
    TCrcDec dec;
    WebCallParams(MakeQunParams(picked), QStringLiteral("MakeQun"), dec);
    if (dec.Flag != 0) {
        ButtonFinish->setEnabled(true);
        Dialogs::messageBox(Gbk::decode(dec.Text), QStringLiteral("错误"), Dialogs::Ok | Dialogs::IconError, this);
        return false;
    }
    // The own account gets no notice, and empty parts are skipped: with own uid 5, "5,,8" leaves
    // just "8".
    QStringList uids;
    for (const QString &id : picked.split(u',', Qt::SkipEmptyParts))
        if (id.toLongLong() != LoginAccountNo)
            uids << id;
    sendNotices(uids);
    return true;
}

// Handles one uid per call and passes the shortened list to the next shot. Two uids take three
// calls: a notice, a notice, then the finish with the empty list.
void TMakeQunForm::sendNotices(QStringList Uids)
{
    if (Uids.isEmpty()) {
        if (MainNotifyProc)
            MainNotifyProc(this, QStringLiteral("新建群成功"));
        // Enabled again before closing, because the same form can be shown for another group.
        ButtonFinish->setEnabled(true);
        close();
        return;
    }
    const qint32 uid = Uids.takeFirst().toInt();
    if (SendMsgNoticeProc)
        SendMsgNoticeProc(uid, XXLB_GeRen);
    SeamTimer::singleShot(5, this, [this, Uids] { sendNotices(Uids); });
}
