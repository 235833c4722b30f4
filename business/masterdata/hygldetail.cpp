// Page 2 of "会员管理": one member's data, birthdays and a points adjustment.
#include "dataunit.h"
#include "dialogs.h"
#include "httpcomm.h"
#include "hyglunit.h"
#include "memberlevels.h"
#include "myxml.h"
#include "pickers.h"
#include "pubfunbase.h"
#include "pubfunutil.h"
#include "qorfindedit.h"
#include "sqlquote.h"
#include "wnlunit.h"

#include <QFormLayout>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QMenu>
#include <QPointer>
#include <QPushButton>
#include <QTabWidget>
#include <QToolButton>
#include <QVBoxLayout>

namespace {
// Partners and members share this table; IsHY=1 marks a member. So an existing partner can be
// loaded here and becomes a member by being saved.
const QString kMember = QStringLiteral("RY_GYS");
const QString kHint = QStringLiteral("消息");

// column is the database column and also the key in Edits; label is the caption in the form.
struct MemberEdit {
    const char *column, *label;
};
// The order here is the order on the page. The name is missing because it has an edit of its own.
// Loading and saving fetch these edits by column and use them without a null test, so an entry
// can't be dropped here alone.
const MemberEdit kMemberEdits[] = {{"HYKH", "卡号"},       {"XM", "联 系 人"},      {"HYXB", "性别"},
                                   {"Phone", "手机号码"},  {"ZJPhone", "座机号码"}, {"CSRQGL", "公历生日"},
                                   {"CSRQNL", "农历生日"}, {"Bank", "银行帐号"},    {"ZJHM", "证件号码"},
                                   {"Email", "邮    箱"},  {"QQ", "即时通讯"},      {"Address", "地    址"},
                                   {"HYDJ", "会员类型"},   {"LJJF", "累计积分"},    {"HYJF", "可用积分"},
                                   {"JFTZ", "积分调整"},   {"CPH", "车 牌 号"}};

// Splits a date held as one number: 19850307 gives 1985, then 198503 % 100 = 3, then 7, shown as
// 1985年03月07日. Zero or less means no date and gives an empty text.
QString solarText(int v)
{
    return v > 0 ? QString::asprintf("%.4d年%.2d月%.2d日", v / 10000, v / 100 % 100, v % 100) : QString();
}
} // namespace

// Fills Edits, which loading, saving and the other methods of the page look things up in, so the
// page must be built before they run.
QWidget *THYGLForm::buildDetailPage()
{
    auto *page = new QWidget(this);
    // Two columns of fields, so the page fits the main window's default height.
    auto *outer = new QVBoxLayout(page);
    auto *columns = new QHBoxLayout;
    auto *left = new QFormLayout;
    auto *right = new QFormLayout;
    columns->addLayout(left, 1);
    columns->addSpacing(16);
    columns->addLayout(right, 1);
    outer->addLayout(columns);
    QFormLayout *form = left;
    QorFindEditDWMC = new TQorFindEdit(page);
    PartnerButton = new QToolButton(page);
    PartnerButton->setText(QStringLiteral("…"));
    auto *nameRow = new QHBoxLayout;
    nameRow->addWidget(QorFindEditDWMC, 1);
    nameRow->addWidget(PartnerButton);
    form->addRow(QStringLiteral("会员名称*"), nameRow);
    connect(PartnerButton, &QToolButton::clicked, this, &THYGLForm::OpenPartnerPicker);
    // Starts at 1 because the name row already stands on the left. With 17 entries the switch
    // comes at (17 + 2) / 2 = 9, the ninth entry: the name and eight fields on the left, nine on
    // the right.
    int shown = 1;
    for (const MemberEdit &m : kMemberEdits) {
        if (shown++ == (int(std::size(kMemberEdits)) + 2) / 2)
            form = right;
        const QString col = QString::fromUtf8(m.column);
        auto *e = new QLineEdit(page);
        e->setObjectName(col);
        Edits.insert(col, e);
        QWidget *row = e;
        if (col == QLatin1String("HYXB") || col == QLatin1String("CSRQGL") || col == QLatin1String("CSRQNL")) {
            auto *box = new QWidget(page);
            auto *h = new QHBoxLayout(box);
            h->setContentsMargins(0, 0, 0, 0);
            auto *b = new QToolButton(box);
            b->setText(QStringLiteral("…"));
            h->addWidget(e, 1);
            h->addWidget(b);
            row = box;
            if (col == QLatin1String("HYXB")) {
                // The choice goes through SetEditText, so it enables Save just as typing does.
                connect(b, &QToolButton::clicked, this, [this, b] {
                    QMenu m;
                    for (const QString &s : {QStringLiteral("男"), QStringLiteral("女")})
                        m.addAction(s, this, [this, s] { SetEditText(QStringLiteral("HYXB"), s); });
                    m.exec(b->mapToGlobal(QPoint(0, b->height())));
                });
            } else {
                // Birthdays can only be picked, because the number saved is BirthdayValue and
                // typed text would not reach it.
                e->setReadOnly(true);
                connect(b, &QToolButton::clicked, this, &THYGLForm::PickBirthday);
            }
        }
        const bool readOnly = col == QLatin1String("HYDJ") || col == QLatin1String("LJJF") ||
                              col == QLatin1String("HYJF") || col == QLatin1String("CPH");
        // Keeps the read-only state the birthday edits were given above.
        e->setReadOnly(e->isReadOnly() || readOnly);
        // The adjustment listens to textChanged, which also fires when code sets the text; the
        // editable fields use textEdited, which only typing fires. Filling the page from the
        // database therefore does not enable Save, but code that clears JFTZ has to block its
        // signals.
        if (col == QLatin1String("JFTZ")) {
            e->setPlaceholderText(QStringLiteral("（赠送积分为正数，扣除积分为负数）"));
            connect(e, &QLineEdit::textChanged, this, &THYGLForm::AdjustmentChanged);
        } else if (!readOnly) {
            connect(e, &QLineEdit::textEdited, this, &THYGLForm::memberEdited);
        }
        form->addRow(QString::fromUtf8(m.label), row);
    }
    auto *buttons = new QHBoxLayout;
    bsSkinSpeedButtonSaveHY = new QPushButton(QStringLiteral("保存"), page);
    bsSkinSpeedButtonCancelHY = new QPushButton(QStringLiteral("取消"), page);
    bsSkinSpeedButton10 = new QPushButton(QStringLiteral("返回"), page);
    buttons->addWidget(bsSkinSpeedButtonSaveHY);
    buttons->addWidget(bsSkinSpeedButtonCancelHY);
    buttons->addWidget(bsSkinSpeedButton10);
    outer->addLayout(buttons);
    outer->addStretch();
    connect(bsSkinSpeedButtonSaveHY, &QPushButton::clicked, this, &THYGLForm::SaveMemberClick);
    connect(bsSkinSpeedButton10, &QPushButton::clicked, this, [this] { RzPageControl1->setCurrentIndex(0); });
    // The name edit reports in two ways: textEdited enables Save, while TextChange looks up
    // matching partners.
    connect(QorFindEditDWMC, &QLineEdit::textEdited, this, &THYGLForm::memberEdited);
    QorFindEditDWMC->TextChange = [this](QObject *, const QString &t, qint32) { partnerTextChanged(t); };
    QorFindEditDWMC->SeleItemEvent = [this](QObject *, const QString &, qint32 id) { ChoosePartner(id); };
    QorFindEditDWMC->OnClickOut = [this](QObject *) { QorFindEditDWMC->ListBox()->hide(); };
    return page;
}

void THYGLForm::setMemberButtons(bool On)
{
    bsSkinSpeedButtonSaveHY->setEnabled(On);
    bsSkinSpeedButtonCancelHY->setEnabled(On);
}

// After a failed read the buttons stay off even if the user types.
void THYGLForm::memberEdited()
{
    setMemberButtons(MemberReadable);
}

// Stands in for typing. setText does not fire textEdited, so memberEdited is called by hand.
// SuppressChange keeps a name set by code from starting a partner search, and a column without an
// edit is ignored.
void THYGLForm::SetEditText(const QString &Column, const QString &Text)
{
    if (Column == QLatin1String("DWMC")) {
        QorFindEditDWMC->SuppressChange = true;
        QorFindEditDWMC->setText(Text);
        QorFindEditDWMC->SuppressChange = false;
        return memberEdited();
    }
    QLineEdit *e = Edits.value(Column);
    if (!e)
        return;
    e->setText(Text);
    // JFTZ has its own way: setText fires textChanged, and AdjustmentChanged sets the buttons.
    if (Column != QLatin1String("JFTZ"))
        memberEdited();
}

// Empties the whole page first and fills it afterwards, so nothing of the previous member remains.
// ID 0 prepares a new member.
void THYGLForm::LoadMemberDetail(int PartnerId)
{
    QorFindEditDWMC->SuppressChange = true;
    QorFindEditDWMC->clear();
    QorFindEditDWMC->SuppressChange = false;
    for (QLineEdit *e : std::as_const(Edits)) {
        // Without the blocker, clearing JFTZ would run AdjustmentChanged and write points and
        // level back from the previous member's PointsTag.
        const QSignalBlocker block(e);
        e->clear();
    }
    // These numbers stand behind the displayed texts: saving writes BirthdayValue and LevelTag,
    // and adjustments count from PointsTag.
    BirthdayValue = 0;
    LevelTag = 0;
    PointsTag = 0;
    MemberReadable = true;
    QorFindEditDWMC->SetTag(PartnerId);
    // Only a new member is chosen among the partners.
    PartnerButton->setVisible(PartnerId == 0);
    // A new member starts at level 0 with Save off until something is entered.
    if (PartnerId == 0) {
        QorFindEditDWMC->SetTag(0);
        Edits.value(QStringLiteral("HYDJ"))->setText(LevelName(0));
        return setMemberButtons(false);
    }
    const TXmlRow row = DataForm->QueryFirstRow(
        QStringLiteral("SELECT DWMC,HYKH,XM,Phone,LJJF,HYJF,HYXB,CPH,ZJPhone,CSRQGL,CSRQNL,Bank,ZJHM,Email,QQ,Address,"
                       "HYDJ,IsHY FROM %1 WHERE ID=%2")
            .arg(kMember, Sql::num(PartnerId)));
    if (row.IsNil()) {
        // Nothing of the previous member stays, and nothing can be saved over a row not read.
        MemberReadable = false;
        return setMemberButtons(false);
    }
    QorFindEditDWMC->SuppressChange = true;
    QorFindEditDWMC->setText(XmlNodeText(row, QStringLiteral("DWMC")));
    QorFindEditDWMC->SuppressChange = false;
    // These columns are shown as stored. Points, solar birthday and level follow separately,
    // because they are converted for display.
    for (const char *c :
         {"HYKH", "XM", "Phone", "HYXB", "CPH", "ZJPhone", "CSRQNL", "Bank", "ZJHM", "Email", "QQ", "Address"})
        Edits.value(QLatin1String(c))->setText(XmlNodeText(row, QLatin1String(c)));
    PointsTag = qRound(XmlNodeFloat(row, QStringLiteral("LJJF")));
    Edits.value(QStringLiteral("LJJF"))->setText(QString::number(PointsTag));
    Edits.value(QStringLiteral("HYJF"))->setText(QString::number(qRound(XmlNodeFloat(row, QStringLiteral("HYJF")))));
    BirthdayValue = XmlNodeInt(row, QStringLiteral("CSRQGL"));
    Edits.value(QStringLiteral("CSRQGL"))->setText(solarText(BirthdayValue));
    LevelTag = XmlNodeInt(row, QStringLiteral("HYDJ"));
    Edits.value(QStringLiteral("HYDJ"))->setText(LevelName(LevelTag));
    {
        const QSignalBlocker block(Edits.value(QStringLiteral("JFTZ")));
        Edits.value(QStringLiteral("JFTZ"))->clear();
    }
    // A partner who is not yet a member can be saved at once without an edit, since saving is what
    // sets IsHY. For a member the buttons wait for a change.
    setMemberButtons(XmlNodeInt(row, QStringLiteral("IsHY")) == 0);
}

void THYGLForm::partnerTextChanged(const QString &Text)
{
    const QString t = Text.trimmed();
    if (QorFindEditDWMC->Tag() != 0)
        QorFindEditDWMC->SetTag(0);
    QorFindEditDWMC->ClearItems();
    if (t.isEmpty())
        return;
    const QString l = Sql::like(t);
    // Digits are matched against both phone columns and the ID, so 12 also finds ID 512. The one
    // LIKE text fills six places; DIFFERENCE takes the typed text itself and puts the closest
    // pinyin first.
    const std::unique_ptr<TMyXML> doc = QueryToXml(
        QStringLiteral(
            "SELECT TOP 20 ID,DWMC FROM RY_GYS WHERE Stop=0 AND IsMJ=1 AND (PY LIKE '%%1%' OR DWMC LIKE '%%1%' "
            "OR XM LIKE '%%1%' OR Phone LIKE '%%1%' OR ZJPhone LIKE '%%1%' OR ID LIKE '%%1%') ORDER BY "
            "DIFFERENCE('%2',PY) DESC")
            .arg(l, Sql::esc(t)));
    if (doc->Error)
        return;
    for (int i = 0; i < doc->RecordCount(); ++i)
        QorFindEditDWMC->AddItemData(doc->GetStr(i, QStringLiteral("DWMC"), {}),
                                     doc->GetInt(i, QStringLiteral("ID"), 0));
    QorFindEditDWMC->ShowList(false);
    QorFindEditDWMC->SetTag(0);
}

void THYGLForm::OpenPartnerPicker()
{
    TSeleWldwForm &p = TSeleWldwForm::Instance();
    // The picker is shared and outlives a closed page.
    p.SetOnSelected([page = QPointer<THYGLForm>(this)](TSeleWldwForm *, const QString &, int id) {
        // A QPointer turns null when its object is destroyed, so a choice made after that is
        // dropped.
        if (page)
            page->ChoosePartner(id);
    });
    p.ShowUnder(QorFindEditDWMC);
}

// Loads the partner's stored data over the page; whatever was typed before is replaced.
void THYGLForm::ChoosePartner(int Id)
{
    QorFindEditDWMC->ListBox()->hide();
    LoadMemberDetail(Id);
}

// A scanned card goes into the card number only while the page at index 2 is in front, and it
// counts as an edit.
void THYGLForm::ScanCard(const QString &Code)
{
    if (RzPageControl1->currentIndex() == 2)
        SetEditText(QStringLiteral("HYKH"), Code);
}

// Serves both birthday buttons. The starting date comes from the digits of the solar text:
// 1985年03月07日 becomes 19850307, and an empty text becomes -1.
void THYGLForm::PickBirthday()
{
    TWnlForm wnl(this);
    QString digits;
    for (const QChar c : Edits.value(QStringLiteral("CSRQGL"))->text())
        if (c.isDigit())
            digits += c;
    const int chosen = wnl.PickDate(digits.isEmpty() ? -1 : digits.toInt(), true);
    if (chosen < 0)
        return;
    // Number, solar text and lunar text come from the same chosen date and have to change
    // together. Setting texts does not fire textEdited, hence the call to memberEdited.
    BirthdayValue = chosen;
    Edits.value(QStringLiteral("CSRQGL"))->setText(IntDateText(chosen));
    Edits.value(QStringLiteral("CSRQNL"))->setText(LunarDateText(chosen));
    memberEdited();
}

// Shows the effect of the adjustment before it is saved: with 120 points and -20 typed, the total
// reads 100. PointsTag stays at 120, so each keystroke counts from the loaded total. A lone minus
// sign or other text that is no number counts as 0.
void THYGLForm::AdjustmentChanged()
{
    const int adj = Edits.value(QStringLiteral("JFTZ"))->text().trimmed().toInt();
    Edits.value(QStringLiteral("LJJF"))->setText(QString::number(PointsTag + adj));
    // The level is set here already because SaveMember writes LevelTag with the member's row,
    // ahead of the adjustment.
    LevelTag = LevelForPoints(PointsTag + adj);
    Edits.value(QStringLiteral("HYDJ"))->setText(LevelName(LevelTag));
    setMemberButtons(MemberReadable);
}

// The buttons go off first, so a second click can't start another save meanwhile. Each refusal
// turns them on again for another try.
void THYGLForm::SaveMemberClick()
{
    setMemberButtons(false);
    if (QorFindEditDWMC->text().trimmed().isEmpty()) {
        ShowControlTip(QorFindEditDWMC, QStringLiteral("请输入会员名称"), kHint);
        return setMemberButtons(true);
    }
    if (Edits.value(QStringLiteral("Phone"))->text().trimmed().isEmpty()) {
        ShowControlTip(Edits.value(QStringLiteral("Phone")), QStringLiteral("请输入手机号码"), kHint);
        return setMemberButtons(true);
    }
    // After a success the buttons are not touched here, because SaveMember may have switched them
    // on for an adjustment that failed.
    if (!SaveMember())
        return setMemberButtons(MemberReadable);
    ReloadOnReturn = true;
}

// Writes the member's row first and the points second, since the points record needs the member's
// ID. False means the member was not saved; a failed adjustment alone still returns true.
bool THYGLForm::SaveMember()
{
    if (!MemberReadable)
        return false;
    auto t = [this](const char *c) { return Sql::esc(Edits.value(QLatin1String(c))->text()); };
    const int id = QorFindEditDWMC->Tag();
    // A card number names one holder: scans would find the wrong one otherwise.
    const QString card = Edits.value(QStringLiteral("HYKH"))->text().trimmed();
    // The count is raised by 1, so a free number gives 1 and one other holder gives 2. The
    // fallback of 2 makes an unanswered query refuse the save as well. The member's own row is
    // left out by its ID, and for a new member that ID is 0.
    if (!card.isEmpty() && QueryValueDef(QStringLiteral("SELECT COUNT(*)+1 FROM RY_GYS WHERE HYKH='%1' AND ID<>%2")
                                             .arg(Sql::esc(card), Sql::num(id)),
                                         QStringLiteral("2"))
                                   .trimmed()
                                   .toInt() > 1) {
        ShowControlTip(Edits.value(QStringLiteral("HYKH")), QStringLiteral("卡号已经存在,不能重复建立"), kHint);
        return false;
    }
    const QString name = Sql::esc(QorFindEditDWMC->text());
    int memberId = id;
    // A known ID updates its row and sets IsHY, which is how a partner becomes a member. ID 0
    // inserts a row under the selected category. Both statements are built from pieces whose
    // placeholder numbers start again at 1, joined only after their values are filled in.
    if (id != 0) {
        // One text per value, so no typed text is read as a placeholder of another.
        const QString sql =
            QStringLiteral("UPDATE %1 SET DWMC='%2',XM='%3',HYKH='%4',HYXB='%5',Phone='%6',ZJPhone='%7',")
                .arg(kMember, name, t("XM"), t("HYKH"), t("HYXB"), t("Phone"), t("ZJPhone")) +
            QStringLiteral("CSRQGL=%1,CSRQNL='%2',Bank='%3',Email='%4',ZJHM='%5',Address='%6',")
                .arg(Sql::num(BirthdayValue), t("CSRQNL"), t("Bank"), t("Email"), t("ZJHM"), t("Address")) +
            QStringLiteral("QQ='%1',HYDJ=%2,IsHY=1 WHERE ID=%3").arg(t("QQ"), Sql::num(LevelTag), Sql::num(id));
        if (!RunSqlNoReturn(sql))
            return false;
    } else {
        TCrcDec reply;
        RunSqlReturn(
            QStringLiteral("INSERT %1(PID,DWMC,XM,HYKH,HYXB,Phone,ZJPhone,CSRQGL,CSRQNL,Bank,Email,ZJHM,Address,"
                           "QQ,HYDJ,IsHY,IsMJ) VALUES(%2,'%3','%4','%5','%6','%7','%8',%9,")
                    .arg(kMember, Sql::num(Categories->Selected()), name, t("XM"), t("HYKH"), t("HYXB"), t("Phone"),
                         t("ZJPhone"), Sql::num(BirthdayValue)) +
                QStringLiteral("'%1','%2','%3','%4','%5','%6',%7,1,1)")
                    .arg(t("CSRQNL"), t("Bank"), t("Email"), t("ZJHM"), t("Address"), t("QQ"), Sql::num(LevelTag)),
            reply);
        // The reply has to carry the new row's ID. An empty or non-numeric text fails the
        // conversion and counts as a failed insert, just like an error flag or an ID of 0.
        bool ok = false;
        memberId = reply.Text.trimmed().toInt(&ok);
        if (reply.Flag != 0 || !ok || memberId <= 0)
            return false;
        // From here on the page belongs to the new row: another save updates it instead of
        // inserting a second one.
        QorFindEditDWMC->SetTag(memberId);
    }
    // The amount is stored without its sign and the direction goes into FX: -50 is written as 50
    // with -1, 50 as 50 with 1. An empty edit or 0 writes no record.
    const int adj = Edits.value(QStringLiteral("JFTZ"))->text().trimmed().toInt();
    if (adj != 0) {
        if (!RunSqlNoReturn(
                QStringLiteral("INSERT HY_JFInfo(ID,DT,ReJF,BZ,FX,YXKY) VALUES(%1,GETDATE(),%2,'积分调整',%3,0)")
                    .arg(Sql::num(memberId), Sql::num(std::abs(adj)),
                         adj > 0 ? QStringLiteral("1") : QStringLiteral("-1")))) {
            // The member is saved; the adjustment stays in its edit for another try.
            Dialogs::messageBox(QStringLiteral("会员资料已保存，但积分调整未能写入，请核对！"), kHint,
                                Dialogs::IconWarning);
            // With the Tag set, the next save repeats the update and tries the adjustment again.
            setMemberButtons(true);
            return true;
        }
        // The loaded total takes in the adjustment only once its record is written: 120 with -20
        // becomes 100, the figure the preview showed.
        PointsTag += adj;
        // Clearing the edit would otherwise run AdjustmentChanged, which turns Save on again right
        // after a complete save.
        const QSignalBlocker block(Edits.value(QStringLiteral("JFTZ")));
        Edits.value(QStringLiteral("JFTZ"))->clear();
        Edits.value(QStringLiteral("LJJF"))->setText(QString::number(PointsTag));
        LevelTag = LevelForPoints(PointsTag);
        Edits.value(QStringLiteral("HYDJ"))->setText(LevelName(LevelTag));
    }
    return true;
}
