/*
 * Shows one user's profile row as a form and writes back just the columns that were edited. The
 * constructor builds the controls and a table that binds each column name to its control and a
 * change mark; loading, marking, reading values and saving all go through that table. An edit ends
 * in changed(), which sets the mark and enables the save button, and SaveProfile turns the marked
 * columns into one update. Filling from the database runs under m_loading, so it marks nothing.
 * AID and the header must be set before show(), because the first show event picks the mode, loads
 * the row and builds the caption from them.
 */
#include "mygerenzlform.h"

#include "clock.h"
#include "dialogs.h"
#include "nonglifunc.h"
#include "selexzqyunit.h"
#include "tppanel.h"
#include "wnlunit.h"
#include "zkconst.h"
#include "zkdialogs.h"
#include "zkpubfun.h"
#include "zkweb.h"

#include <QCloseEvent>
#include <QComboBox>
#include <QDateEdit>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScrollArea>
#include <QTextCursor>
#include <QToolButton>
#include <memory>

namespace {
// Both ends are used twice: as the range of the picker and as a test that a stored date must pass
// in setBirthday.
const QDate ProfileFirstBirthday(1882, 3, 1);
const QDate ProfileLastBirthday(2050, 12, 31);
// The header labels end at 74 + 18 = 92, so the scroll area begins 6 pixels below them.
constexpr int ProfileHeaderHeight = 98;

// Uses the same pattern as the picker's display format, so a birthday reads alike in both modes: 1
// May 1990 gives 公历1990年05月01日.
QString ProfileBirthdayText(const QDate &d)
{
    return d.toString(QStringLiteral("'公历'yyyy'年'MM'月'dd'日'"));
}

// Packs a date into the decimal form yyyymmdd that CSDate is saved in: 1 May 1990 is 19900000 +
// 500 + 1 = 19900501.
int ProfileDateInt(const QDate &d)
{
    return d.year() * 10000 + d.month() * 100 + d.day();
}

// A rich edit holds at most Limit characters, as a limited edit control does.
void LimitProfileText(QPlainTextEdit *Edit, int Limit)
{
    const QString text = Edit->toPlainText();
    // This return also ends the recursion: setPlainText below emits textChanged, whose handler
    // calls this function again, now with a text that fits.
    if (text.size() <= Limit)
        return;
    // The position is taken before setPlainText, which puts the cursor back at the start. It is
    // capped because the tail is gone: with a limit of 250, a cursor at 255 after a paste lands at
    // 250.
    const int pos = std::min(Edit->textCursor().position(), Limit);
    Edit->setPlainText(text.left(Limit));
    QTextCursor c = Edit->textCursor();
    c.setPosition(pos);
    Edit->setTextCursor(c);
}
} // namespace

TRegionBox::TRegionBox(QWidget *parent) : QWidget(parent)
{
    Edit = new QLineEdit(this);
    // The region comes only from the picker: typed or pasted characters never reach the box.
    Edit->setReadOnly(true);
    Button = new QToolButton(this);
    Button->setText(QStringLiteral("..."));
    auto *lay = new QHBoxLayout(this);
    lay->setContentsMargins(0, 0, 0, 0);
    lay->setSpacing(0);
    lay->addWidget(Edit);
    lay->addWidget(Button);
    // Read-only stops the keyboard and the clipboard, but setText still emits textChanged. That is
    // how a region set by code reaches the form and gets its column marked.
    connect(Edit, &QLineEdit::textChanged, this, &TRegionBox::textChanged);
    // The box passes itself along, so one slot of the form can serve both region boxes.
    connect(Button, &QToolButton::clicked, this, [this] { emit pickRequested(this); });
}

QString TRegionBox::text() const
{
    return Edit->text();
}

void TRegionBox::setText(const QString &V)
{
    Edit->setText(V);
}

// Hiding the button is enough to lock the box, since the text cannot be typed in either mode.
void TRegionBox::SetEditable(bool V)
{
    Button->setVisible(V);
}

TMyGeRenZLForm::TMyGeRenZLForm(QWidget *parent) : TMyForm(parent)
{
    setObjectName(QStringLiteral("MyGeRenZLForm"));
    // Closing frees the window, so a pointer to it must not be kept past an accepted close.
    setAttribute(Qt::WA_DeleteOnClose);
    SetIsMaxIcon(false);
    SetCaption(QStringLiteral("个人资料"));
    resize(520, 640);

    TPPanel1 = new TTPPanel(this);
    TPPanel1->SetWidth(60);
    TPPanel1->move(12, 32);
    LabelNCHM = new QLabel(this);
    LabelFTilte = new QLabel(this);
    Label1XBLL = new QLabel(this);
    LabelSX = new QLabel(this);
    LabelXZ = new QLabel(this);
    LabelCity = new QLabel(this);
    // The name and signature are free text. With the default format QLabel would render anything
    // that looks like markup instead of showing it as written.
    for (QLabel *l : {LabelNCHM, LabelFTilte, Label1XBLL, LabelSX, LabelXZ, LabelCity})
        l->setTextFormat(Qt::PlainText);
    LabelNCHM->setGeometry(82, 32, 300, 18);
    LabelFTilte->setGeometry(82, 52, 420, 18);
    Label1XBLL->setGeometry(82, 74, 50, 18);
    // Without this the background colour that SetHeader puts into the palette would not be
    // painted.
    Label1XBLL->setAutoFillBackground(true);
    LabelSX->setGeometry(140, 74, 50, 18);
    LabelXZ->setGeometry(196, 74, 60, 18);
    LabelCity->setGeometry(262, 74, 200, 18);
    RegisterLabel(LabelNCHM);
    RegisterLabel(LabelFTilte);

    ScrollBox1 = new QScrollArea(this);
    ScrollBox1->setWidgetResizable(true);
    ScrollBox1->setFrameShape(QFrame::NoFrame);
    auto *page = new QWidget;
    auto *grid = new QGridLayout(page);
    grid->setContentsMargins(12, 8, 12, 8);
    // The helpers below share this counter: caption fills column 0 of the current row, then the
    // control goes into column 1 and advances the row. The caption must therefore come first, and
    // the order of the calls is the order on screen.
    int row = 0;
    auto caption = [&](const QString &text) {
        grid->addWidget(new QLabel(text, page), row, 0, Qt::AlignRight | Qt::AlignTop);
    };
    // The text is cut before it is marked. The limit holds during loading too, so a longer stored
    // text is shown cut, yet it is not marked and so not written back by itself.
    auto rich = [&](const QString &text, int limit) {
        caption(text);
        auto *e = new QPlainTextEdit(page);
        e->setFixedHeight(54);
        connect(e, &QPlainTextEdit::textChanged, this, [this, e, limit] {
            LimitProfileText(e, limit);
            changed(e);
        });
        grid->addWidget(e, row++, 1);
        return e;
    };
    auto edit = [&](const QString &text, int limit) {
        caption(text);
        auto *e = new QLineEdit(page);
        // A limit of 0 keeps Qt's own default maximum length.
        if (limit > 0)
            e->setMaxLength(limit);
        connect(e, &QLineEdit::textChanged, this, [this, e] { changed(e); });
        grid->addWidget(e, row++, 1);
        return e;
    };
    auto combo = [&](const QString &text, const QStringList &items) {
        caption(text);
        auto *c = new QComboBox(page);
        c->addItems(items);
        // addItems selects the first entry, so the choice is taken back before the signal is
        // connected. Index -1 means nothing chosen, which ColumnValue reads as an empty text.
        c->setCurrentIndex(-1);
        connect(c, &QComboBox::currentIndexChanged, this, [this, c] { changed(c); });
        grid->addWidget(c, row++, 1);
        return c;
    };
    auto region = [&](const QString &text) {
        caption(text);
        auto *b = new TRegionBox(page);
        connect(b, &TRegionBox::textChanged, this, [this, b] { changed(b); });
        connect(b, &TRegionBox::pickRequested, this, &TMyGeRenZLForm::OpenRegionPicker);
        grid->addWidget(b, row++, 1);
        return b;
    };
    // These fields have no change handler and no entry in the column table: they are computed from
    // the birthday and never saved.
    auto derived = [&](const QString &text) {
        caption(text);
        auto *e = new QLineEdit(page);
        grid->addWidget(e, row++, 1);
        return e;
    };

    RichEdit1 = rich(QStringLiteral("经营项目："), 250);
    RichEdit2 = rich(QStringLiteral("兴趣爱好："), 250);
    RichEdit3 = rich(QStringLiteral("个人说明："), 250);
    Edit1 = edit(QStringLiteral("昵  称："), 30);
    Edit2 = edit(QStringLiteral("姓  名："), 50);
    Edit3 = edit(QStringLiteral("英文名："), 30);
    ComboBox1 = combo(QStringLiteral("性  别："), {QStringLiteral("男"), QStringLiteral("女")});
    caption(QStringLiteral("生  日："));
    DateTimePicker1 = new QDateEdit(page);
    DateTimePicker1->setDisplayFormat(QStringLiteral("'公历'yyyy'年'MM'月'dd'日'"));
    DateTimePicker1->setDateRange(ProfileFirstBirthday, ProfileLastBirthday);
    DateTimePicker1->setCalendarPopup(true);
    connect(DateTimePicker1, &QDateEdit::dateChanged, this, &TMyGeRenZLForm::birthdayChanged);
    // Shares the grid cell with the picker; SetEditable shows one of the two at a time.
    EditBirthday = new QLineEdit(page);
    EditBirthday->setReadOnly(true);
    auto *birthday = new QHBoxLayout;
    birthday->setContentsMargins(0, 0, 0, 0);
    birthday->addWidget(DateTimePicker1);
    birthday->addWidget(EditBirthday);
    grid->addLayout(birthday, row++, 1);
    Edit4 = derived(QStringLiteral("农  历："));
    Edit5 = derived(QStringLiteral("生  肖："));
    Edit6 = derived(QStringLiteral("星  座："));
    ComboBox2 =
        combo(QStringLiteral("血  型："), {QStringLiteral("A型血"), QStringLiteral("B型血"), QStringLiteral("AB型血"),
                                           QStringLiteral("O型血"), QStringLiteral("其它血型")});
    Edit7 = edit(QStringLiteral("行  业："), 0);
    Edit8 = edit(QStringLiteral("职  业："), 50);
    Edit9 = edit(QStringLiteral("职  务："), 50);
    ComboBox3 = combo(QStringLiteral("学  历："),
                      {QStringLiteral("小学及以下"), QStringLiteral("初中"), QStringLiteral("高中"),
                       QStringLiteral("中专"), QStringLiteral("大专"), QStringLiteral("本科"), QStringLiteral("硕士"),
                       QStringLiteral("博士"), QStringLiteral("博士后及以上")});
    ComboBox4 =
        combo(QStringLiteral("情  感："),
              {QStringLiteral("单身"), QStringLiteral("失恋"), QStringLiteral("恋爱中"), QStringLiteral("想恋爱了"),
               QStringLiteral("已婚"), QStringLiteral("离异"), QStringLiteral("保密")});
    Edit10 = edit(QStringLiteral("学  校："), 50);
    Edit11 = edit(QStringLiteral("电  话："), 40);
    Edit12 = edit(QStringLiteral("手  机："), 50);
    Edit13 = edit(QStringLiteral("网  页："), 180);
    Edit14 = edit(QStringLiteral("邮  箱："), 255);
    Edit15 = edit(QStringLiteral("单  位："), 150);
    Edit16 = edit(QStringLiteral("地  址："), 120);
    RegionBox1 = region(QStringLiteral("所在地："));
    RegionBox2 = region(QStringLiteral("故  乡："));
    Edit19 = edit(QStringLiteral("邮  编："), 6);

    ButtonSave = new QPushButton(QStringLiteral("保存"), page);
    ButtonClose = new QPushButton(QStringLiteral("关闭"), page);
    auto *buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(ButtonSave);
    buttons->addWidget(ButtonClose);
    grid->addLayout(buttons, row++, 0, 1, 2);
    // The empty row after the buttons takes up spare height, so the rows above stay packed at the
    // top.
    grid->setRowStretch(row, 1);
    ScrollBox1->setWidget(page);
    // The enabled state doubles as the flag for unsaved edits: changed() turns it on, a successful
    // save turns it off, and closeEvent reads it.
    ButtonSave->setEnabled(false);
    connect(ButtonSave, &QPushButton::clicked, this, &TMyGeRenZLForm::SaveClick);
    connect(ButtonClose, &QPushButton::clicked, this, &QWidget::close);

    // The columns in the order of the load query.
    addColumn(QStringLiteral("JinYinXM"), RichEdit1);
    addColumn(QStringLiteral("XinQuAH"), RichEdit2);
    addColumn(QStringLiteral("GeRenSM"), RichEdit3);
    addColumn(QStringLiteral("NC"), Edit1);
    addColumn(QStringLiteral("XM"), Edit2);
    addColumn(QStringLiteral("EnName"), Edit3);
    addColumn(QStringLiteral("XB"), ComboBox1);
    // Bound to the picker rather than to EditBirthday, so the value saved is the picker's date as
    // a number, not the display text.
    addColumn(QStringLiteral("CSDate"), DateTimePicker1);
    addColumn(QStringLiteral("XueXing"), ComboBox2);
    addColumn(QStringLiteral("SuoSuXY"), Edit7);
    addColumn(QStringLiteral("ZhiYie"), Edit8);
    addColumn(QStringLiteral("ZhiWu"), Edit9);
    addColumn(QStringLiteral("XueLi"), ComboBox3);
    addColumn(QStringLiteral("QingGan"), ComboBox4);
    addColumn(QStringLiteral("XueXiao"), Edit10);
    addColumn(QStringLiteral("DHHM"), Edit11);
    addColumn(QStringLiteral("PHID"), Edit12);
    addColumn(QStringLiteral("GRNetAdress"), Edit13);
    addColumn(QStringLiteral("Email"), Edit14);
    addColumn(QStringLiteral("Company"), Edit15);
    addColumn(QStringLiteral("Adress"), Edit16);
    addColumn(QStringLiteral("SuoZaiDi"), RegionBox1);
    addColumn(QStringLiteral("GuXiang"), RegionBox2);
    addColumn(QStringLiteral("YouBian"), Edit19);
    // Starts locked, so nothing is marked until showEvent has compared AID with the logged-in
    // account.
    SetEditable(false);
}

void TMyGeRenZLForm::addColumn(const QString &Name, QWidget *Control)
{
    m_columns.append({Name, Control, 0});
}

void TMyGeRenZLForm::SetHeader(const TProfileHeader &Header)
{
    TPPanel1->SetOnLine(true);
    TPPanel1->SetIconBmp(Header.Avatar);
    SetAMC(Header.Name);
    LabelNCHM->setText(Header.NameLine);
    LabelFTilte->setText(Header.Signature);
    Label1XBLL->setText(Header.SexAge);
    // An invalid colour leaves the label's palette as it is.
    if (Header.SexAgeColor.isValid()) {
        QPalette pal = Label1XBLL->palette();
        pal.setColor(QPalette::Window, Header.SexAgeColor);
        Label1XBLL->setPalette(pal);
    }
    LabelSX->setText(Header.Zodiac);
    LabelXZ->setText(Header.StarSign);
    LabelCity->setText(Header.City);
}

// Besides switching the controls, the flag gates changed(), birthdayChanged(), the region picker
// and the question on closing.
void TMyGeRenZLForm::SetEditable(bool V)
{
    m_editable = V;
    ButtonSave->setVisible(V);
    DateTimePicker1->setVisible(V);
    EditBirthday->setVisible(!V);
    for (QLineEdit *e : {Edit1, Edit2, Edit3, Edit4, Edit5, Edit6, Edit7, Edit8, Edit9, Edit10, Edit11, Edit12, Edit13,
                         Edit14, Edit15, Edit16, Edit19})
        e->setReadOnly(!V);
    for (QPlainTextEdit *e : {RichEdit1, RichEdit2, RichEdit3})
        e->setReadOnly(!V);
    // A combo has no read-only state: a locked one takes no choice.
    for (QComboBox *c : {ComboBox1, ComboBox2, ComboBox3, ComboBox4})
        c->setEnabled(V);
    RegionBox1->SetEditable(V);
    RegionBox2->SetEditable(V);
}

bool TMyGeRenZLForm::LoadProfile()
{
    const std::unique_ptr<TMyXML> xml = WebQueryToXml(
        QStringLiteral("SELECT JinYinXM,XinQuAH,GeRenSM,NC,XM,EnName,XB,CSDate,XueXing,SuoSuXY,ZhiYie,ZhiWu,XueLi,"
                       "QingGan,XueXiao,DHHM,PHID,GRNetAdress,Email,Company,Adress,SuoZaiDi,GuXiang,YouBian FROM "
                       "ZkUsers WHERE ID=%1")
            .arg(AID),
        true);
    // On failure the controls and marks stay untouched.
    if (!xml || xml->Error || xml->RecordCount() < 1)
        return false;
    // Setting the controls emits the same signals as typing; the flag keeps changed() and
    // birthdayChanged() from taking them for edits.
    m_loading = true;
    // The widget type decides how a value is put in. A stored text that a combo does not list
    // makes findText return -1, which leaves no choice. The date picker matches none of these
    // casts and is filled by setBirthday below.
    for (const Column &c : m_columns) {
        const QString v = xml->GetStr(0, c.Name, QString());
        if (auto *e = qobject_cast<QLineEdit *>(c.Control))
            e->setText(v);
        else if (auto *r = qobject_cast<QPlainTextEdit *>(c.Control))
            r->setPlainText(v);
        else if (auto *b = qobject_cast<QComboBox *>(c.Control))
            b->setCurrentIndex(b->findText(v));
        else if (auto *g = qobject_cast<TRegionBox *>(c.Control))
            g->setText(v);
    }
    // A birthday may come as a float text ("19900501.0").
    setBirthday(int(xml->GetFloat(0, QStringLiteral("CSDate"), 0)));
    // Reset only after setBirthday, because moving the picker emits dateChanged as well.
    m_loading = false;
    ClearMarks(0);
    return true;
}

void TMyGeRenZLForm::setBirthday(int Date)
{
    const QDate d = IntToDate(Date);
    // A missing value arrives as 0 and fails the first test, 19900501 passes them all, and
    // 20510101 lies beyond the picker's last day, so it counts as unknown.
    const bool known = Date > 19000000 && d.isValid() && d >= ProfileFirstBirthday && d <= ProfileLastBirthday;
    // No birthday stands for today in the picker; the text and the derived fields stay empty
    // rather than name a day that is nobody's birthday.
    DateTimePicker1->setDate(known ? d : Clock::now().date());
    EditBirthday->setText(known ? ProfileBirthdayText(d) : QString());
    ShowBirthdayInfo(known ? Date : 0);
}

// Date is in the form yyyymmdd; setBirthday passes 0 for an unknown birthday, which empties the
// three derived fields.
void TMyGeRenZLForm::ShowBirthdayInfo(int Date)
{
    const QDate d = IntToDate(Date);
    // The picker reaches back to 1882, but a day before 1900 also ends here: 18991231 is not above
    // 19000000.
    if (Date <= 19000000 || !d.isValid()) {
        Edit4->clear();
        Edit5->clear();
        Edit6->clear();
        return;
    }
    // The animal follows the lunar year, not the calendar year: 10 January 1990 precedes the lunar
    // new year, so it belongs to 1989. If ly stays 0, the animal is left empty.
    int ly = 0, lm = 0, ld = 0;
    SolarToLunar(d.year(), d.month(), d.day(), ly, lm, ld);
    Edit4->setText(LunarDateText(Date));
    Edit5->setText(ly ? ZodiacAnimal(ly) : QString());
    Edit6->setText(StarSign(Date));
}

// The mark records that an edit took place, not that the value differs: typing a text back to its
// old state leaves the column marked and it is sent.
void TMyGeRenZLForm::changed(QWidget *Control)
{
    if (m_loading || !m_editable)
        return;
    for (Column &c : m_columns)
        if (c.Control == Control)
            c.Mark = 100;
    ButtonSave->setEnabled(true);
}

// setBirthday refreshes the text and derived fields itself while loading, so this handler is
// needed just for a date the user picks.
void TMyGeRenZLForm::birthdayChanged()
{
    if (m_loading || !m_editable)
        return;
    const int date = ProfileDateInt(DateTimePicker1->date());
    EditBirthday->setText(ProfileBirthdayText(DateTimePicker1->date()));
    ShowBirthdayInfo(date);
    changed(DateTimePicker1);
}

// SaveProfile takes any mark other than 0, so a nonzero V would make the next save send the whole
// table.
void TMyGeRenZLForm::ClearMarks(int V)
{
    for (Column &c : m_columns)
        c.Mark = V;
}

int TMyGeRenZLForm::ChangeMark(const QString &Column) const
{
    for (const auto &c : m_columns)
        if (c.Name == Column)
            return c.Mark;
    return -1;
}

QWidget *TMyGeRenZLForm::ColumnControl(const QString &Column) const
{
    for (const auto &c : m_columns)
        if (c.Name == Column)
            return c.Control;
    return nullptr;
}

// An unknown column gives a null control, which fails every cast and ends in an empty text.
QString TMyGeRenZLForm::ColumnValue(const QString &Column) const
{
    QWidget *w = ColumnControl(Column);
    if (auto *e = qobject_cast<QLineEdit *>(w))
        return e->text();
    if (auto *r = qobject_cast<QPlainTextEdit *>(w))
        return r->toPlainText();
    if (auto *b = qobject_cast<QComboBox *>(w))
        return b->currentIndex() < 0 ? QString() : b->currentText();
    if (auto *g = qobject_cast<TRegionBox *>(w))
        return g->text();
    // For an unknown birthday the picker holds today's date. It is not saved by accident, because
    // SaveProfile asks only for marked columns and loading leaves this one unmarked.
    if (w == DateTimePicker1)
        return QString::number(ProfileDateInt(DateTimePicker1->date()));
    return {};
}

// Leaves the marks alone even on success; SaveClick and closeEvent clear them after a true result.
bool TMyGeRenZLForm::SaveProfile()
{
    QHash<QString, QString> marked;
    for (const auto &c : m_columns)
        if (c.Mark != 0)
            marked.insert(c.Name, ColumnValue(c.Name));
    const QList<TFieldUpdate> changes = ProfileChanges(marked);
    // With nothing to send no statement is run, and the result still counts as saved.
    if (changes.isEmpty())
        return true;
    QString error;
    if (RunFieldUpdate(ProfileUpdateSql(changes, AID), &error))
        return true;
    // A failed update is told; the marks stay so that the next save sends them again.
    Dialogs::messageBox(error, QStringLiteral("消息"), Dialogs::Ok | Dialogs::IconError, this);
    return false;
}

void TMyGeRenZLForm::SaveClick()
{
    if (!SaveProfile())
        return;
    ClearMarks(0);
    ButtonSave->setEnabled(false);
}

void TMyGeRenZLForm::OpenRegionPicker(TRegionBox *Box)
{
    if (!m_editable || !Box)
        return;
    // One picker serves both region boxes. It is a child of the window and is freed with it.
    if (!m_picker) {
        m_picker = new TSeleXZQYForm(this);
        UseMessengerRegionSource(m_picker);
    }
    // Must be set at each opening, since the picker may still point at the other box.
    m_picker->TargetControl = Box->Edit;
    const QString text = Box->text().isEmpty() ? QStringLiteral("中国") : Box->text();
    // The box's rectangle is passed in screen coordinates, because the picker is placed outside
    // the box's own coordinate system.
    m_picker->PopupAt(text, QRect(Box->mapToGlobal(QPoint(0, 0)), Box->size()));
}

void TMyGeRenZLForm::showEvent(QShowEvent *e)
{
    TMyForm::showEvent(e);
    // Show events come again when a window is hidden and shown; loading a second time would
    // overwrite edits not yet saved.
    if (m_shownOnce)
        return;
    m_shownOnce = true;
    ScrollBox1->setGeometry(0, ProfileHeaderHeight, width(), height() - ProfileHeaderHeight);
    SetEditable(AID == LoginAccountNo);
    // If the load fails, the window stays open with its fields empty and unmarked, so a save sends
    // nothing but what the user then enters.
    LoadProfile();
    ButtonSave->setEnabled(false);
    SetCaption(AMC() + QStringLiteral("的资料"));
}

// Only the scroll area follows the window size; at the initial height of 640 it gets 640 - 98 =
// 542.
void TMyGeRenZLForm::resizeEvent(QResizeEvent *e)
{
    TMyForm::resizeEvent(e);
    ScrollBox1->setGeometry(0, ProfileHeaderHeight, width(), height() - ProfileHeaderHeight);
}

void TMyGeRenZLForm::closeEvent(QCloseEvent *e)
{
    // Any answer but OK closes the window and drops the edits. After OK, a failed save ignores the
    // event, so the window stays open with its marks and the user can try again.
    if (m_editable && ButtonSave->isEnabled()) {
        const int answer = Dialogs::messageBox(QStringLiteral("您已修改了资料,是否保存?"), QStringLiteral("消息"),
                                               Dialogs::OkCancel | Dialogs::IconQuestion, this);
        if (answer == Dialogs::IdOk) {
            if (!SaveProfile()) {
                e->ignore();
                return;
            }
            ClearMarks(0);
            ButtonSave->setEnabled(false);
        }
    }
    TMyForm::closeEvent(e);
}

TMyGeRenZLForm *OpenProfileForm(qint64 UID, const TProfileHeader &Header)
{
    // The search goes by class name as text, so renaming the class means changing this string too.
    // For a window already open, Header is not used.
    if (auto *open = qobject_cast<TMyGeRenZLForm *>(FindFormOf(QStringLiteral("TMyGeRenZLForm"), UID, 0))) {
        FormNotOpen(open);
        return open;
    }
    // Has no parent; WA_DeleteOnClose frees it.
    auto *f = new TMyGeRenZLForm;
    f->AID = UID;
    f->SetHeader(Header);
    f->show();
    return f;
}
