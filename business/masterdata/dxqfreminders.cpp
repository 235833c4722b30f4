// The SMS page's reminder settings: eleven business reminders and the birthday greeting, kept in
// ML_SMS for whatever sends them.
#include "dxqfunit.h"

#include "dataunit.h"
#include "dialogs.h"
#include "gbk.h"
#include "httpcomm.h"
#include "myxml.h"
#include "pickers.h"
#include "pubfununit.h"
#include "pubfunutil.h"
#include "smspickers.h"
#include "smstext.h"
#include "sqlquote.h"

#include <QCheckBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScrollArea>
#include <QVBoxLayout>

namespace {
const QString kReminderMsg = QStringLiteral("消息");
// The position is stored data: caption i belongs to the ML_SMS row whose XMMC is i + 1. Reordering
// or inserting captions would attach saved settings to another reminder, and the loops over 11
// rows rely on the same length.
const char *const kReminderCaptions[11] = {"库存预警提醒", "积压预警提醒", "质保预警提醒", "销售金额提醒",
                                           "职员销售提醒", "现金银行提醒", "应收应付提醒", "经营费用提醒",
                                           "报损报溢提醒", "毛利润提醒",   "净利润提醒"};
const QString kBirthday = QStringLiteral("生日祝福");
} // namespace

QWidget *TDXQFForm::buildRemindersPage()
{
    auto *page = new QWidget(this);
    auto *lay = new QVBoxLayout(page);
    lay->addWidget(new QLabel(QStringLiteral("业务短信提醒"), page));
    auto *g = new QGridLayout;
    // Shared by all the inputs of this page as their change handler. The save button it enables is
    // created further down, which works because the member is read when a signal arrives, not when
    // the lambda is made. While LoadReminders fills the page the handler does nothing.
    auto changed = [this] {
        if (!m_loadingReminders)
            ButtonSaveReminders->setEnabled(true);
    };
    for (int i = 0; i < 11; ++i) {
        const QString n = QString::number(i + 1);
        ReminderBox[i] = new QCheckBox(QString::fromUtf8(kReminderCaptions[i]), page);
        ReminderBox[i]->setObjectName(QStringLiteral("QorCheckBox") + n);
        ReminderTo[i] = new QLineEdit(page);
        ReminderTo[i]->setObjectName(QStringLiteral("QorLabeledEdit") + n);
        // Recipient and time can't be typed, they come from the pickers behind the two buttons.
        // That keeps free text out of the values that ReminderValue packs into one field.
        ReminderTo[i]->setReadOnly(true);
        ReminderTo[i]->setPlaceholderText(QStringLiteral("选择短信接收人(手机号码)"));
        ReminderTime[i] = new QLineEdit(page);
        ReminderTime[i]->setObjectName(QStringLiteral("QorLabeledEditT") + n);
        ReminderTime[i]->setReadOnly(true);
        ReminderTime[i]->setPlaceholderText(QStringLiteral("发送时间"));
        ReminderToButton[i] = new QPushButton(QStringLiteral("..."), page);
        ReminderTimeButton[i] = new QPushButton(QStringLiteral("..."), page);
        g->addWidget(ReminderBox[i], i, 0);
        g->addWidget(ReminderTo[i], i, 1);
        g->addWidget(ReminderToButton[i], i, 2);
        g->addWidget(ReminderTime[i], i, 3);
        g->addWidget(ReminderTimeButton[i], i, 4);
        connect(ReminderBox[i], &QCheckBox::toggled, this, changed);
        // textChanged also fires for text set by code, unlike textEdited. Without that, a choice
        // made in a picker would not enable the save button.
        connect(ReminderTo[i], &QLineEdit::textChanged, this, changed);
        connect(ReminderTime[i], &QLineEdit::textChanged, this, changed);
        connect(ReminderToButton[i], &QPushButton::clicked, this, [this, i] {
            // One picker instance serves all the rows, so each click has to name its own edit as
            // the target before the picker is shown.
            TSeleYWYForm &p = TSeleYWYForm::Instance();
            p.SetTargetPhoneControl(ReminderTo[i]);
            p.ShowUnder(ReminderTo[i]);
        });
        // SelectZQForm is created by the constructor after this page is built. The lambda looks
        // the member up at the click, when it exists.
        connect(ReminderTimeButton[i], &QPushButton::clicked, this,
                [this, i] { SelectZQForm->Execute(ReminderTime[i]->text(), ReminderTime[i]); });
    }
    // Eleven reminder rows scroll, so the page fits the main window's height.
    auto *rows = new QWidget;
    rows->setLayout(g);
    auto *scroll = new QScrollArea(page);
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setWidget(rows);
    lay->addWidget(scroll, 2);
    lay->addWidget(new QLabel(QStringLiteral("客户生日短信"), page));
    auto *b = new QHBoxLayout;
    QorCheckBoxFSSR = new QCheckBox(QStringLiteral("发送生日祝福"), page);
    QorLabeledEditSRTQ = new QLineEdit(QStringLiteral("1"), page);
    b->addWidget(QorCheckBoxFSSR);
    b->addWidget(new QLabel(QStringLiteral("提前"), page));
    b->addWidget(QorLabeledEditSRTQ);
    b->addWidget(new QLabel(QStringLiteral("天发送"), page));
    b->addStretch();
    lay->addLayout(b);
    lay->addWidget(new QLabel(QStringLiteral("生日短信模板"), page));
    MsgMemo3 = new QPlainTextEdit(page);
    lay->addWidget(MsgMemo3, 1);
    auto *buttons = new QHBoxLayout;
    ButtonSaveReminders = new QPushButton(QStringLiteral("保存"), page);
    ButtonRemindersBack = new QPushButton(QStringLiteral("返回"), page);
    buttons->addStretch();
    buttons->addWidget(ButtonSaveReminders);
    buttons->addWidget(ButtonRemindersBack);
    lay->addLayout(buttons);
    ButtonSaveReminders->setEnabled(false);
    connect(QorCheckBoxFSSR, &QCheckBox::toggled, this, changed);
    connect(QorLabeledEditSRTQ, &QLineEdit::textChanged, this, changed);
    connect(MsgMemo3, &QPlainTextEdit::textChanged, this, changed);
    connect(ButtonSaveReminders, &QPushButton::clicked, this, &TDXQFForm::SaveReminders);
    connect(ButtonRemindersBack, &QPushButton::clicked, this, &TDXQFForm::RemindersBackClick);
    return page;
}

// Runs each time ShowPage opens this page. It first puts every input back to its default, off,
// empty and 1 day ahead, so that a reminder without a stored row, or a failed query, doesn't show
// values from the last visit.
void TDXQFForm::LoadReminders()
{
    m_loadingReminders = true;
    for (int i = 0; i < 11; ++i) {
        ReminderBox[i]->setChecked(false);
        ReminderTo[i]->clear();
        ReminderTime[i]->clear();
    }
    QorCheckBoxFSSR->setChecked(false);
    QorLabeledEditSRTQ->setText(QStringLiteral("1"));
    MsgMemo3->clear();
    const auto x = QueryToXml(QStringLiteral("SELECT XMMC,VAL FROM ML_SMS WHERE LX='业务提醒' ORDER BY XMMC"));
    for (int r = 0; !x->Error && r < x->RecordCount(); ++r) {
        // The row's place comes from XMMC, not from its position in the result, so gaps do no
        // harm: with rows 2 and 5 alone, the others stay at their defaults. A number outside 1 to
        // 11 would point outside the arrays and is skipped.
        const int i = x->GetInt(r, QStringLiteral("XMMC"), 0);
        if (i < 1 || i > 11)
            continue;
        const TReminderRow row = ReadReminderValue(x->GetStr(r, QStringLiteral("VAL"), {}));
        ReminderBox[i - 1]->setChecked(row.On);
        ReminderTo[i - 1]->setText(row.Recipient);
        ReminderTime[i - 1]->setText(row.Time);
    }
    const auto b = QueryToXml(QStringLiteral("SELECT XMMC,VAL FROM ML_SMS WHERE LX='生日祝福' ORDER BY XMMC"));
    // The newest row counts, should older ones have been left behind.
    int newest = -1;
    for (int r = 0; !b->Error && r < b->RecordCount(); ++r)
        newest = r;
    if (newest >= 0) {
        const QString key = b->GetStr(newest, QStringLiteral("XMMC"), {});
        // The key itself holds two settings: the first character is the switch, the rest the days
        // ahead. The key 13 means on and 3 days, 010 means off and 10 days. A key shorter than two
        // characters has no days, so the defaults stay.
        if (key.size() > 1) {
            QorCheckBoxFSSR->setChecked(key.at(0) == u'1');
            QorLabeledEditSRTQ->setText(key.mid(1));
            MsgMemo3->setPlainText(b->GetStr(newest, QStringLiteral("VAL"), {}));
        }
    }
    // Cleared after the last input is filled. The button is then disabled because the page now
    // shows the loaded state and holds no change yet.
    m_loadingReminders = false;
    ButtonSaveReminders->setEnabled(false);
}

// Collects all the settings in one document and sends it in a single request. A check that fails
// in the middle of the loop therefore leaves the stored rows untouched. The button is disabled
// first, so a second press can't start another save, and each failing path enables it again.
void TDXQFForm::SaveReminders()
{
    ButtonSaveReminders->setEnabled(false);
    TMyXML x;
    for (int i = 0; i < 11; ++i) {
        // Recipient and time are required just for reminders that are switched on. One that is off
        // is saved too, with whatever it has, so its recipient is still there when it is switched
        // on later.
        if (ReminderBox[i]->isChecked() && ReminderTo[i]->text().isEmpty()) {
            ShowControlTip(ReminderTo[i], QStringLiteral("没有选择短信接收人"), kReminderMsg);
            return ButtonSaveReminders->setEnabled(true);
        }
        if (ReminderBox[i]->isChecked() && ReminderTime[i]->text().isEmpty()) {
            ShowControlTip(ReminderTime[i], QStringLiteral("没有设置发送时间"), kReminderMsg);
            return ButtonSaveReminders->setEnabled(true);
        }
        x.AddRecord(QStringLiteral("REC"));
        x.SetField(QStringLiteral("LX"), QStringLiteral("业务提醒"));
        x.SetField(QStringLiteral("XMMC"), i + 1);
        x.SetField(QStringLiteral("VAL"),
                   ReminderValue({ReminderBox[i]->isChecked(), ReminderTo[i]->text(), ReminderTime[i]->text()}));
    }
    const QString key = BirthdayKey(QorCheckBoxFSSR->isChecked(), QorLabeledEditSRTQ->text());
    x.AddRecord(QStringLiteral("REC"));
    x.SetField(QStringLiteral("LX"), kBirthday);
    x.SetField(QStringLiteral("XMMC"), key);
    // The template is free text, and a CDATA section carries characters such as < and & without
    // escaping.
    x.SetFieldCData(QStringLiteral("VAL"), MsgMemo3->toPlainText());
    TCrcDec dec;
    try {
        QString reply;
        // XMMC and LX together identify a row of this table, since the reminder numbers alone say
        // nothing about the kind of row.
        SaveTableRows(QString(), x.GetXml(), QStringLiteral("ML_SMS"), QStringLiteral("XMMC,LX"), reply);
        CheckCrcPrefix(reply.toUtf8(), dec);
    } catch (const std::exception &) {
        return ButtonSaveReminders->setEnabled(true);
    }
    if (dec.Flag != 0) {
        Dialogs::messageBox(SubmitErrorText(), kReminderMsg, Dialogs::Ok | Dialogs::IconError, this);
        return ButtonSaveReminders->setEnabled(true);
    }
    // The key carries the flag and the days: the rows of earlier settings would linger.
    DataForm->ExecSql(QStringLiteral("DELETE ML_SMS WHERE LX='生日祝福' AND XMMC<>'%1'").arg(Sql::esc(key)));
    Dialogs::messageBox(QStringLiteral("数据保存成功"), kReminderMsg, Dialogs::Ok | Dialogs::IconWarning, this);
}

// The enabled save button doubles as the mark for unsaved changes. Changes given up need no
// undoing here, because ShowPage loads the stored values again on the next visit.
void TDXQFForm::RemindersBackClick()
{
    if (ButtonSaveReminders->isEnabled() &&
        Dialogs::messageBox(QStringLiteral("更改数据后未保存,确定放弃保存数据吗?"), kReminderMsg,
                            Dialogs::OkCancel | Dialogs::IconQuestion, this) != Dialogs::IdOk)
        return;
    ShowPage(PageSend);
}
