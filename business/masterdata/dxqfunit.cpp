/*
 * Builds the SMS form as a stack of pages and runs the send page, from typing the text to
 * recording the result of a send. The constructor adds the pages in the order of the indexes that
 * ShowPage uses, and showEvent refills the send page from stored texts at each opening. SendClick
 * is the main path: it checks the input, logs the send in Send_SMS, submits it and then writes the
 * outcome into that same log row. Drafts, kept numbers and templates share the table ML_SMS, told
 * apart by LX and XMMC, and are all written through SaveSmsText. The numbers live in the text box
 * itself, which the methods clean, count and join.
 */
#include "dxqfunit.h"

#include "clock.h"
#include "dataunit.h"
#include "dialogexec.h"
#include "dialogs.h"
#include "gbk.h"
#include "httpcomm.h"
#include "inputunit.h"
#include "myxml.h"
#include "pubfununit.h"
#include "pubfunutil.h"
#include "qordatetime.h"
#include "qorexgrid.h"
#include "qrdjcxb.h"
#include "rights.h"
#include "shareddialogs.h"
#include "smspickers.h"
#include "smstext.h"
#include "smstopupunit.h"
#include "sqlquote.h"
#include "strings2.h"
#include "zknetconst.h"

#include <QCheckBox>
#include <QDateEdit>
#include <QFile>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QShowEvent>
#include <QStackedWidget>
#include <QVBoxLayout>
#include <algorithm>

namespace {
const QString kMsg = QStringLiteral("消息");
// These captions are also the LX values of the stored rows. Draft and kept numbers use the login
// account as XMMC, so each account has one of each, while templates use their title.
const QString kDraft = QStringLiteral("保存草稿");
const QString kKeptNumbers = QStringLiteral("暂存号码");
// LoadTemplates and SaveTemplateClick spell this value out in their SQL, so it has to be changed
// in all three places together.
const QString kTemplate = QStringLiteral("常用短信");

// The Rich Textbox gave its text with CR LF line breaks; they count and travel so.
QString memoText(const QPlainTextEdit *m)
{
    // The box separates lines with LF alone. Two lines "a" and "b" come out as four characters,
    // not three, and that is the length the counter is given.
    return m->toPlainText().replace(u'\n', QLatin1String("\r\n"));
}

// The counterpart of memoText, for texts that were stored with CR LF. It works on a copy, because
// replace changes the string it is called on.
void setMemoText(QPlainTextEdit *m, const QString &text)
{
    m->setPlainText(QString(text).replace(QLatin1String("\r\n"), QLatin1String("\n")));
}

// Splitting an empty text would give a list with one empty string. An empty box must give an empty
// list, so that no number appears where there is none.
QStringList memoLines(const QPlainTextEdit *m)
{
    const QString t = m->toPlainText();
    return t.isEmpty() ? QStringList() : t.split(u'\n');
}

QPushButton *button(const QString &caption, QWidget *parent)
{
    return new QPushButton(caption, parent);
}
} // namespace

TDXQFForm::TDXQFForm(QWidget *parent) : TQORJCForm(parent)
{
    setObjectName(QStringLiteral("DXQFForm"));
    setWindowTitle(QStringLiteral("短信群发"));
    auto *lay = new QVBoxLayout(this);
    RzPageControl1 = new QStackedWidget(this);
    lay->addWidget(RzPageControl1);
    // The order of these calls fixes the page indexes: ShowPage passes its argument straight to
    // setCurrentIndex. A new page belongs at the end, or the page constants have to move with it.
    RzPageControl1->addWidget(buildSendPage());
    RzPageControl1->addWidget(buildAgreementPage());
    RzPageControl1->addWidget(buildPricesPage());
    RzPageControl1->addWidget(buildRemindersPage());
    RzPageControl1->addWidget(buildLogPage());
    RzPageControl1->addWidget(buildDetailPage());
    // The dialogs have the form as parent and are deleted with it. They are kept for its whole
    // life, and the buttons reach them through the members.
    SeleCYDXForm = new TSeleCYDXForm(this);
    SeleWldwDHForm = new TSeleWldwDHForm(this);
    SeleDateTimeForm = new TSeleDateTimeForm(this);
    SelectZQForm = new TSelectZQForm(this);
    // An inner margin of 5 pixels at the left and top of every text box.
    for (QPlainTextEdit *m : findChildren<QPlainTextEdit *>())
        m->document()->setDocumentMargin(5);
    PaperSetting = ListPaperSetting(QStringLiteral("短信报表纸张"));
}

QWidget *TDXQFForm::buildSendPage()
{
    auto *page = new QWidget(this);
    auto *g = new QGridLayout(page);
    ButtonReminders = button(QStringLiteral("短信提醒"), page);
    ButtonPrices = button(QStringLiteral("费用标准"), page);
    ButtonReport = button(QStringLiteral("短信报表"), page);
    auto *top = new QHBoxLayout;
    LabelDXYE = new QLabel(QStringLiteral("短信余额（人民币）：%1元").arg(SmsBalance, 0, 'f', 2), page);
    top->addWidget(LabelDXYE, 1);
    for (QPushButton *b : {ButtonReminders, ButtonPrices, ButtonReport})
        top->addWidget(b);
    g->addLayout(top, 0, 0, 1, 2);

    g->addWidget(new QLabel(QStringLiteral("短信内容"), page), 1, 0);
    MsgMemo1 = new QPlainTextEdit(page);
    MsgMemo1->setObjectName(QStringLiteral("MsgMemo1"));
    g->addWidget(MsgMemo1, 2, 0);
    auto *right = new QVBoxLayout;
    right->addWidget(new QLabel(QStringLiteral("接收号码"), page));
    right->addWidget(new QLabel(QStringLiteral("(用“，”或“；”分隔)"), page));
    MsgMemo2 = new QPlainTextEdit(page);
    MsgMemo2->setObjectName(QStringLiteral("MsgMemo2"));
    right->addWidget(MsgMemo2, 1);
    LabelHMGS = new QLabel(QStringLiteral("共计号码:0个"), page);
    right->addWidget(LabelHMGS);
    g->addLayout(right, 1, 1, 2, 1);

    auto *sig = new QHBoxLayout;
    sig->addWidget(new QLabel(QStringLiteral("发送签名"), page));
    QorEditQM = new QLineEdit(page);
    sig->addWidget(QorEditQM);
    LabelZSMsg = new QLabel(page);
    sig->addWidget(LabelZSMsg);
    sig->addStretch(1);
    // across both columns: the hint names the shop, and the counters follow the edit
    g->addLayout(sig, 3, 0, 1, 2);

    auto *agree = new QHBoxLayout;
    QorCheckBoxSYXY = new QCheckBox(QStringLiteral(" "), page);
    // The address "#" leads nowhere. It just makes the label clickable, and linkActivated below
    // opens the agreement page.
    Label7 = new QLabel(QStringLiteral("<a href=\"#\">用户使用协议</a>"), page);
    agree->addWidget(QorCheckBoxSYXY);
    agree->addWidget(Label7);
    agree->addWidget(new QLabel(QStringLiteral("定时发送"), page));
    QorLabeledEditDSFS = new QLineEdit(page);
    // Filled through ScheduleClick, not by typing. SendClick still checks the text, and an empty
    // field means that the message goes out at once.
    QorLabeledEditDSFS->setReadOnly(true);
    agree->addWidget(QorLabeledEditDSFS);
    ButtonSchedule = button(QStringLiteral("..."), page);
    agree->addWidget(ButtonSchedule);
    agree->addWidget(new QLabel(QStringLiteral("若为空，表示立即发送。"), page));
    agree->addStretch();
    g->addLayout(agree, 4, 0, 1, 2);

    auto *buttons = new QHBoxLayout;
    ButtonSend = button(QStringLiteral("发送短信"), page);
    ButtonTemplates = button(QStringLiteral("常用短信"), page);
    ButtonSaveTemplate = button(QStringLiteral("保存为常用"), page);
    ButtonDraft = button(QStringLiteral("保存为草稿"), page);
    ButtonImport = button(QStringLiteral("TXT导入"), page);
    ButtonContacts = button(QStringLiteral("通讯录"), page);
    ButtonClean = button(QStringLiteral("过滤错重号"), page);
    ButtonClear = button(QStringLiteral("清除信息"), page);
    ButtonKeepNumbers = button(QStringLiteral("暂存号码"), page);
    for (QPushButton *b : {ButtonSend, ButtonTemplates, ButtonSaveTemplate, ButtonDraft, ButtonClear, ButtonImport,
                           ButtonContacts, ButtonClean, ButtonKeepNumbers})
        buttons->addWidget(b);
    g->addLayout(buttons, 5, 0, 1, 2);
    g->addWidget(new QLabel(QStringLiteral("专用短信通道   发送成功率99.9%   每条0.09～0.12元"), page), 6, 0, 1, 2);

    // The signature is part of the message length, so a change in either box has to update the
    // counter.
    connect(QorEditQM, &QLineEdit::textChanged, this, [this] { UpdateLengthCounter(); });
    connect(MsgMemo1, &QPlainTextEdit::textChanged, this, [this] { UpdateLengthCounter(); });
    connect(MsgMemo2, &QPlainTextEdit::textChanged, this, &TDXQFForm::UpdateNumberCount);
    connect(ButtonSend, &QPushButton::clicked, this, &TDXQFForm::SendClick);
    connect(ButtonDraft, &QPushButton::clicked, this, &TDXQFForm::SaveDraftClick);
    connect(ButtonClear, &QPushButton::clicked, this, &TDXQFForm::ClearClick);
    connect(ButtonKeepNumbers, &QPushButton::clicked, this, &TDXQFForm::KeepNumbersClick);
    connect(ButtonTemplates, &QPushButton::clicked, this, &TDXQFForm::TemplatesClick);
    connect(ButtonSaveTemplate, &QPushButton::clicked, this, &TDXQFForm::SaveTemplateClick);
    connect(ButtonImport, &QPushButton::clicked, this, &TDXQFForm::ImportClick);
    connect(ButtonContacts, &QPushButton::clicked, this, &TDXQFForm::ContactsClick);
    connect(ButtonClean, &QPushButton::clicked, this, [this] {
        CleanNumbers();
        ShowControlTip(MsgMemo2, QStringLiteral("已成功过滤了错号重号及非11位的号码!"), kMsg);
    });
    connect(ButtonSchedule, &QPushButton::clicked, this, &TDXQFForm::ScheduleClick);
    connect(ButtonReminders, &QPushButton::clicked, this, [this] { ShowPage(PageReminders); });
    connect(ButtonPrices, &QPushButton::clicked, this, [this] { ShowPage(PagePrices); });
    // The log is queried here and not in ShowPage. Coming back from the detail page also goes
    // through ShowPage and should find the grid as it was.
    connect(ButtonReport, &QPushButton::clicked, this, [this] {
        ShowPage(PageLog);
        QueryLog();
    });
    connect(Label7, &QLabel::linkActivated, this, [this] { ShowPage(PageAgreement); });
    return page;
}

QWidget *TDXQFForm::buildAgreementPage()
{
    auto *page = new QWidget(this);
    auto *lay = new QVBoxLayout(page);
    lay->addWidget(new QLabel(QStringLiteral("Quelbo短信用户使用协议"), page));
    static const char *const kLines[] = {
        "第一、不发送违反中华人民共和国法律所确定的相关法律法规的短信消息； ",
        "第二、不发送危害国家安全，泄露国家秘密，颠覆国家政权，破坏国家统一的短信消息；",
        "第三、不发送损害国家荣誉和利益的短信消息； ",
        "第四、不发送煽动民族仇恨、民族歧视，破坏民族团结的短信消息； ",
        "第五、不发送破坏国家宗教政策，宣扬邪教和封建迷信的短信消息； ",
        "第六、不发送造谣中伤，扰乱社会秩序，破坏社会稳定的短信消息；",
        "第七、不发送反动、色情、淫秽、赌博、暴力、凶杀、恐怖、恐吓、庸俗或者教唆犯罪的短信消息；",
        "第八、不发送侮辱、侵权、骚扰、伤害、谩骂、挑衅、诈骗、诽谤他人的短信消息；",
        "第九、不向不认识的手机客户随意发送任何短信消息；",
        "第十、不发送中华人民共和国法律、行政法规所禁止的其它内容的短信消息；",
        ("第十一、如违反以上各项规定，本公司将保留配合公安部门追查信息来源的权利，使违反者接受处罚直至承担相应法律"
         "责任。 "),
        "第十二、发送短信时，用户勾选《用户使用协议》即表示同意本协议的条款。"};
    QStringList lines;
    for (const char *l : kLines)
        lines << QString::fromUtf8(l);
    // The joiner is two line feeds, which leaves a blank line between the clauses.
    auto *memo = new QPlainTextEdit(lines.join(QLatin1String("\n\n")), page);
    memo->setReadOnly(true);
    lay->addWidget(memo, 1);
    QPushButton *back = button(QStringLiteral("返回"), page);
    lay->addWidget(back);
    connect(back, &QPushButton::clicked, this, [this] { ShowPage(PageSend); });
    return page;
}

// Plain labels that take no part in any calculation. The price of a send is taken from the reply
// in SendClick, so a new tariff has to be entered here by hand.
QWidget *TDXQFForm::buildPricesPage()
{
    auto *page = new QWidget(this);
    auto *lay = new QVBoxLayout(page);
    for (const QString &t :
         {QStringLiteral("短信费用标准"), QStringLiteral("单次发送1000条以内，0.12元/条"),
          QStringLiteral("单次发送1000条~10000条以内，0.10元/条"), QStringLiteral("单次发送10000条以上，0.09元/条")})
        lay->addWidget(new QLabel(t, page));
    lay->addStretch();
    QPushButton *back = button(QStringLiteral("返回"), page);
    lay->addWidget(back);
    connect(back, &QPushButton::clicked, this, [this] { ShowPage(PageSend); });
    return page;
}

// The reminder page is read again at each visit, which also drops changes the user gave up. The
// other pages are merely shown.
void TDXQFForm::ShowPage(int Page)
{
    RzPageControl1->setCurrentIndex(Page);
    if (Page == PageReminders)
        LoadReminders();
}

void TDXQFForm::showEvent(QShowEvent *e)
{
    TQORJCForm::showEvent(e);
    // A spontaneous event comes from the window system, for instance when a minimised window is
    // restored. Going on would replace the text and numbers being typed with the stored ones.
    if (e->spontaneous())
        return;
    RzPageControl1->setCurrentIndex(PageSend);
    QDate from, to;
    SetPeriodPickers(from, to, 0);
    QorDatePicker1->setDate(from);
    QorDatePicker2->setDate(to);
    // Both texts are stored per login account, so another user of the same shop gets their own
    // draft and numbers.
    setMemoText(MsgMemo1, LoadSmsText(kDraft, LoginAccount));
    setMemoText(MsgMemo2, LoadSmsText(kKeptNumbers, LoginAccount));
    // Consent and schedule are not carried over: the agreement has to be ticked again at each
    // opening, and an old send time can't slip into a new message.
    QorCheckBoxSYXY->setChecked(false);
    QorLabeledEditDSFS->clear();
    LoadSmsBalance();
    QorEditQM->setPlaceholderText(QStringLiteral("输入签名，未输将默认为【%1】").arg(CompanyCategory));
    QorEditQM->setToolTip(QorEditQM->placeholderText());
    // wide enough for the whole hint, within reason for a long shop name
    QorEditQM->setMinimumWidth(
        std::min(420, QorEditQM->fontMetrics().horizontalAdvance(QorEditQM->placeholderText()) + 16));
    PaperSetting = ListPaperSetting(QStringLiteral("短信报表纸张"));
    // The default signature counts towards the length, but a change of CompanyCategory raises no
    // text signal, so the counter is brought up to date here.
    UpdateLengthCounter();
}

// Blanks alone count as no signature, and the shop's default stands in. The counter, the log row
// and the submission all take the signature from here, so the length checked is the length sent.
QString TDXQFForm::Signature() const
{
    const QString s = QorEditQM->text().trimmed();
    return s.isEmpty() ? CompanyCategory : s;
}

bool TDXQFForm::UpdateLengthCounter()
{
    const TSmsLength l = SmsLength(Signature(), memoText(MsgMemo1));
    Remaining = l.Remaining;
    LabelZSMsg->setText(SmsLengthText(l));
    return Remaining <= 0;
}

void TDXQFForm::UpdateNumberCount()
{
    NumberCount = CountBoxNumbers(MsgMemo2->toPlainText());
    LabelHMGS->setText(QStringLiteral("共计号码:%1个").arg(NumberCount));
}

void TDXQFForm::setNumbersText(const QStringList &Lines)
{
    MsgMemo2->setPlainText(Lines.join(u'\n'));
}

// The member has the same name as the free function and hides it, so the leading :: is needed to
// reach it. The result goes back into the box, where the user sees what was dropped.
void TDXQFForm::CleanNumbers()
{
    setNumbersText(::CleanNumbers(memoLines(MsgMemo2)));
}

QString TDXQFForm::JoinNumbers() const
{
    return ::JoinNumbers(memoLines(MsgMemo2));
}

int TDXQFForm::CountNumbers(const QString &Joined)
{
    // Without the leading :: this call would find the member itself and recurse without end.
    return ::CountNumbers(Joined);
}

QString TDXQFForm::LoadSmsText(const QString &LX, const QString &XMMC)
{
    const auto x = QueryToXml(
        QStringLiteral("SELECT VAL FROM ML_SMS WHERE LX='%1' AND XMMC='%2'").arg(Sql::esc(LX), Sql::esc(XMMC)));
    // A failed query and a missing row both give an empty text, so callers can fill a box with the
    // result without checking it.
    if (x->Error || x->RecordCount() == 0)
        return {};
    return x->GetStr(0, QStringLiteral("VAL"), {});
}

// Stores one text under the pair LX and XMMC, and gives true when the reply's Flag is 0. An
// exception on the way becomes false. Callers pass an empty VAL to empty a draft.
bool TDXQFForm::SaveSmsText(const QString &LX, const QString &XMMC, const QString &VAL)
{
    TMyXML x;
    x.AddRecord(QStringLiteral("REC"));
    x.SetField(QStringLiteral("LX"), LX);
    x.SetField(QStringLiteral("XMMC"), XMMC);
    x.SetFieldCData(QStringLiteral("VAL"), VAL);
    try {
        QString reply;
        SaveTableRows(QString(), x.GetXml(), QStringLiteral("ML_SMS"), QStringLiteral("XMMC,LX"), reply);
        TCrcDec dec;
        CheckCrcPrefix(reply.toUtf8(), dec);
        return dec.Flag == 0;
    } catch (const std::exception &) {
        return false;
    }
}

void TDXQFForm::LoadSmsBalance()
{
    const QString t = DataForm->QueryScalar(QStringLiteral("SELECT SUM(JE) JE FROM Qb_CZXF WHERE QbID=%1 AND LX='短信'")
                                                .arg(Sql::num(qint64(CurrentShopId))),
                                            false);
    bool ok = false;
    // SUM over no rows is NULL in SQL, so a shop without movements has no number to read. Text
    // that doesn't parse as a number counts as balance 0.
    const double v = t.toDouble(&ok);
    SmsBalance = ok ? v : 0;
    LabelDXYE->setText(QStringLiteral("短信余额（人民币）：%1元").arg(SmsBalance, 0, 'f', 2));
}

// Writes the log row before anything is submitted and hands back its number in ID, which SendClick
// needs to record the outcome. The return value says whether the row was accepted. A reply that is
// accepted but holds no number gives true with ID 0.
bool TDXQFForm::LogSendRequest(const QString &Text, const QString &Numbers, qint64 &ID, int Count, qint64 UID,
                               const QString &XM, const QString &QM)
{
    // Stored as typed: the shop server quotes the record's values itself.
    TMyXML x;
    x.AddRecord(QStringLiteral("REC"));
    x.SetField(QStringLiteral("UID"), UID);
    x.SetField(QStringLiteral("XM"), XM);
    x.SetField(QStringLiteral("SL"), Count);
    x.SetFieldCData(QStringLiteral("VAL"), Text);
    x.SetField(QStringLiteral("HM"), Numbers);
    x.SetFieldCData(QStringLiteral("QM"), QM);
    try {
        QString reply;
        // No key columns are named here, unlike for ML_SMS: two sends with the same text and
        // numbers are two entries in the log.
        SaveTableRows(QString(), x.GetXml(), QStringLiteral("Send_SMS"), QString(), reply);
        TCrcDec dec;
        CheckCrcPrefix(reply.toUtf8(), dec);
        if (dec.Flag != 0)
            return false;
        bool ok = false;
        ID = QString::fromLatin1(dec.Text).toLongLong(&ok);
        if (!ok)
            ID = 0;
        return true;
    } catch (const std::exception &) {
        return false;
    }
}

void TDXQFForm::SendClick()
{
    // The request lets events run: a second press meanwhile would charge twice.
    if (Sending)
        return;
    const QString text = memoText(MsgMemo1);
    if (text.trimmed().isEmpty())
        return ShowControlTip(MsgMemo1, QStringLiteral("请输入短信内容"), kMsg);
    UpdateLengthCounter();
    // Exactly full is allowed: a text that leaves 0 characters is sent, one that goes over by a
    // single character leaves -1 and is refused.
    if (Remaining < 0)
        return ShowControlTip(MsgMemo1, QStringLiteral("短信内容超过规定长度,请重新编辑"), kMsg);
    // The cleaned list replaces the text in the box before it is counted, so the count and the
    // numbers written to the log belong together. A box with nothing but unusable numbers ends up
    // empty and is stopped by the check below.
    CleanNumbers();
    UpdateNumberCount();
    if (NumberCount == 0)
        return ShowControlTip(MsgMemo2, QStringLiteral("请输入接收短信的电话号码"), kMsg);
    // Taken once and used for both the log row and the submission, so the two can't differ if the
    // field changes while a request runs.
    const QString fsqm = Signature();
    if (!QorCheckBoxSYXY->isChecked())
        return ShowControlTip(Label7, QStringLiteral("请阅读短信发送《用户使用协议》并同意后才能发送短信"), kMsg);
    if (!HasRightByName(QStringLiteral("MainForm"), QStringLiteral("短信群发")))
        return ShowControlTip(ButtonSend, QStringLiteral("您未获得短信群发权限"), kMsg);
    // A schedule that is no date-time stops before anything is logged or charged.
    bool scheduleOk = true;
    const qint64 dsdt = ScheduleSeconds(QorLabeledEditDSFS->text(), &scheduleOk);
    if (!scheduleOk)
        return ShowControlTip(QorLabeledEditDSFS, QStringLiteral("定时发送时间错误"), kMsg);
    // Set after the last check, so the early returns above needn't reset it. From here on each way
    // out has to clear it, or the button would do nothing until the form is created anew.
    Sending = true;
    qint64 id = 0;
    // The log row comes first: the outcome below is written to it by id, and if it can't be stored
    // nothing is submitted, so no message goes out without a trace in the log.
    if (!LogSendRequest(text, MsgMemo2->toPlainText().replace(u'\n', QLatin1String("\r\n")), id, NumberCount,
                        LoginAccountNo, DataForm->UserName, fsqm)) {
        Sending = false;
        return;
    }
    // Once the send is logged the stored draft is emptied, so the next opening starts without this
    // text. The box keeps it for now.
    SaveSmsText(kDraft, LoginAccount, QString());
    const QString dhhm = JoinNumbers();
    TCrcDec r;
    // The count is taken from the joined string itself, so it agrees with the numbers that go out
    // in the same call.
    SendSms(CurrentShopId, LoginAccountNo, CountNumbers(dhhm), dhhm, text, fsqm, dsdt, r);
    const QString reply = Gbk::decode(r.Text);
    if (r.Flag != 0) {
        Dialogs::messageBox(reply, kMsg, Dialogs::Ok | Dialogs::IconError, this);
        // The price is set to 0 so that the log shows no amount for a refused send. The reply
        // becomes its status text and is escaped, since it may contain quotes.
        DataForm->ExecSql(QStringLiteral("UPDATE Send_SMS SET IsOK=0,DJ=0,ErrTxt='%1' WHERE ID=%2")
                              .arg(Sql::esc(reply), Sql::num(id)));
    } else {
        bool ok = false;
        // On success the reply text is the price per message. "0.10" for 1500 numbers stores 0.10,
        // and the log shows 150 as the amount. If the text is no number, 0.12 is used, the rate
        // the price page gives for up to 1000 messages.
        double price = reply.trimmed().toDouble(&ok);
        if (!ok)
            price = 0.12;
        Dialogs::messageBox(QStringLiteral("短信已成功提交到发送通道!"), kMsg, Dialogs::Ok | Dialogs::IconInformation,
                            this);
        // QString::number writes a decimal point whatever the system's language settings are, so
        // the value is valid SQL.
        DataForm->ExecSql(QStringLiteral("UPDATE Send_SMS SET IsOK=1,DJ=%1,ErrTxt='成功提交' WHERE ID=%2")
                              .arg(QString::number(price, 'f', 2), Sql::num(id)));
        LoadSmsBalance();
    }
    Sending = false;
}

void TDXQFForm::SaveDraftClick()
{
    const QString text = memoText(MsgMemo1);
    if (text.trimmed().isEmpty())
        return ShowControlTip(MsgMemo1, QStringLiteral("没有内容,不能保存为草稿!"), kMsg);
    if (SaveSmsText(kDraft, LoginAccount, text))
        Dialogs::messageBox(QStringLiteral("草稿保存成功"), kMsg, Dialogs::Ok | Dialogs::IconWarning, this);
}

// Empties the stored draft as well, or the cleared text would be back at the next opening. Numbers
// and signature stay.
void TDXQFForm::ClearClick()
{
    MsgMemo1->clear();
    SaveSmsText(kDraft, LoginAccount, QString());
}

void TDXQFForm::KeepNumbersClick()
{
    CleanNumbers();
    UpdateNumberCount();
    if (NumberCount == 0)
        return ShowControlTip(MsgMemo2, QStringLiteral("请输入接收短信的手机号码"), kMsg);
    // Saves the cleaned list with CR LF between the numbers, the form that showEvent turns back
    // with setMemoText.
    if (SaveSmsText(kKeptNumbers, LoginAccount, memoLines(MsgMemo2).join(QLatin1String("\r\n"))))
        ShowControlTip(MsgMemo2, QStringLiteral("已完成暂存号码,下次打开仍可使用"), kMsg);
}

void TDXQFForm::LoadTemplates()
{
    const auto x = QueryToXml(QStringLiteral("SELECT ID,XMMC,VAL FROM ML_SMS WHERE LX='常用短信' ORDER BY XMMC"));
    // On an error the dialog keeps the list it had.
    if (x->Error)
        return;
    TQorExGrid *g = SeleCYDXForm->QorExGrid1;
    g->ClearRows();
    g->SetLineCount(x->RecordCount());
    for (int i = 0; i < x->RecordCount(); ++i) {
        g->SetCell(QStringLiteral("ID"), i + 1, x->GetStr(i, QStringLiteral("ID"), {}));
        g->SetCell(QStringLiteral("XMMC"), i + 1, x->GetStr(i, QStringLiteral("XMMC"), {}));
        g->SetCell(QStringLiteral("VAL"), i + 1, x->GetStr(i, QStringLiteral("VAL"), {}));
        g->SetCell(QStringLiteral("SC"), i + 1, QStringLiteral("删除"));
    }
}

void TDXQFForm::TemplatesClick()
{
    // Read before each opening, so that templates saved since the last time are in the list.
    LoadTemplates();
    if (!SeleCYDXForm->Execute())
        return;
    setMemoText(MsgMemo1, SeleCYDXForm->Chosen);
    // The template has replaced the text in the box, so the stored draft is emptied too.
    SaveSmsText(kDraft, LoginAccount, QString());
}

void TDXQFForm::SaveTemplateClick()
{
    TInputForm *in = SharedDialogs().InputForm;
    if (!in || !in->InputWithHint(QStringLiteral("输入常用短信标题"), QString(), QStringLiteral("请输入"), false))
        return;
    const QString title = in->ResultText;
    bool ok = false;
    // The query adds one to the count, so 1 means the title is new and 2 that it exists.
    int n =
        DataForm
            ->QueryScalar(
                QStringLiteral("SELECT COUNT(*)+1 FROM ML_SMS WHERE LX='常用短信' AND XMMC='%1'").arg(Sql::esc(title)))
            .toInt(&ok);
    // If the count can't be read, the title is treated as existing. The user is then asked once
    // too often rather than losing a template without being asked.
    if (!ok)
        n = 2;
    if (n > 1 && Dialogs::messageBox(QStringLiteral("常用短信标题已经存在,确定要覆盖原来的内容?"), kMsg,
                                     Dialogs::OkCancel | Dialogs::IconQuestion, this) != Dialogs::IdOk)
        return;
    if (SaveSmsText(kTemplate, title, memoText(MsgMemo1))) {
        Dialogs::messageBox(QStringLiteral("常用短信保存成功"), kMsg, Dialogs::Ok | Dialogs::IconWarning, this);
        SaveSmsText(kDraft, LoginAccount, QString());
    }
}

void TDXQFForm::ImportClick()
{
    const QString path =
        Dialogs::openFileName(QStringLiteral("TXT导入"), QString(), QStringLiteral("文本号码(*.txt)|*.txt"), this);
    if (!path.isEmpty())
        ImportNumbers(path);
}

// The file's lines replace what is in the box. They are put in as read, and wrong or repeated
// numbers are sorted out later by CleanNumbers.
void TDXQFForm::ImportNumbers(const QString &Path)
{
    QFile f(Path);
    if (!f.open(QIODevice::ReadOnly))
        return;
    const QByteArray bytes = f.readAll();
    // A file with the UTF-8 mark is UTF-8; any other is the system's GBK text.
    const QString text = bytes.startsWith("\xEF\xBB\xBF") ? QString::fromUtf8(bytes.mid(3)) : Gbk::decode(bytes);
    QStringList lines = QString(text).replace(QLatin1String("\r\n"), QLatin1String("\n")).split(u'\n');
    // A file that ends with a line break splits into one extra empty string. "a", "b" and a final
    // break give three parts, of which the last is dropped.
    if (!lines.isEmpty() && lines.last().isEmpty())
        lines.removeLast();
    setNumbersText(lines);
}

void TDXQFForm::ContactsClick()
{
    if (Dialogs::execDialog(SeleWldwDHForm) != QDialog::Accepted || SeleWldwDHForm->Chosen.Count() == 0)
        return;
    QStringList lines;
    for (int i = 0; i < SeleWldwDHForm->Chosen.Count(); ++i) {
        QString phone = SeleWldwDHForm->Chosen.Item(i, true).trimmed();
        if (phone.isEmpty())
            continue;
        // Decides whether a blank separates two numbers or belongs to one. Counted from 1, a blank
        // at position 5 or later becomes a comma: after an 11-digit number it stands at 12 and is
        // replaced. After a three-digit area code it stands at 4 and stays.
        if (phone.indexOf(u' ') + 1 > 4)
            phone.replace(u' ', u',');
        lines << phone;
    }
    setNumbersText(lines);
}

void TDXQFForm::ScheduleClick()
{
    // Opens the picker at the time chosen before, so it can be adjusted. An empty field doesn't
    // parse, and the picker then starts at the current time.
    QDateTime t = QDateTime::fromString(QorLabeledEditDSFS->text(), QStringLiteral("yyyy-MM-dd HH:mm:ss"));
    if (!t.isValid())
        t = Clock::now();
    SeleDateTimeForm->Target = QorLabeledEditDSFS;
    SeleDateTimeForm->QORDateTime1->SetDateTime(t);
    // The position is converted to screen coordinates, just below the edit: one pixel up, so that
    // the borders meet, and two to the left.
    SeleDateTimeForm->ShowAt(QorLabeledEditDSFS->mapToGlobal(QPoint(-2, QorLabeledEditDSFS->height() - 1)));
}
