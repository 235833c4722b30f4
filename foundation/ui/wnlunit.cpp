/*
 * Turns Gregorian dates into lunar names and lets the user pick a day on a month grid. PickDate
 * stores the start day in CurrentDate and runs the dialog; showEvent copies that day to the
 * picker, fills the grid through RefreshDate and highlights the day. After that H0Click sets the
 * picker, and the picker's change signal moves the highlight through selectDay; m_pickerChanging
 * breaks this circle. FirstWeekday, set by RefreshDate, ties day numbers to cells, so the grid
 * must be refreshed before a day of another month is selected.
 */
#include "wnlunit.h"

#include "clock.h"
#include "dialogexec.h"
#include "nonglifunc.h"
#include "vclcolor.h"

#include <QDateEdit>
#include <QFrame>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPushButton>
#include <QWheelEvent>

namespace {
const char16_t *const YearDigits[10] = {u"○", u"一", u"二", u"三", u"四", u"五", u"六", u"七", u"八", u"九"};
const QColor CellBlue(0, 0, 255);
const QDate PickerMin(1882, 2, 18);
const QDate PickerMax(2050, 12, 31);

// Column 0 is Sunday and column 6 Saturday, so weekends are red: tag 13 gives 13 % 7 = 6.
QColor columnColor(int tag)
{
    return (tag % 7 == 0 || tag % 7 == 6) ? VclColor::toQColor(VclColor::clRed)
                                          : VclColor::toQColor(VclColor::clWindowText);
}
} // namespace

bool NLDateParts(const QDate &date, QString &Digits, QString &MonthName, QString &DayName)
{
    Digits.clear();
    MonthName.clear();
    DayName.clear();
    int ly = 0, lm = 0, ld = 0;
    SolarToLunar(date.year(), date.month(), date.day(), ly, lm, ld);
    if (ly == 0)
        return false;
    const QString y = QStringLiteral("%1").arg(ly, 4, 10, QLatin1Char('0'));
    for (QChar c : y)
        Digits += QString::fromUtf16(YearDigits[c.digitValue()]);
    MonthName = LunarMonthName(lm);
    // A leap month's name comes without 月, so 闰二 becomes 闰二月 while 正月 stays as it is.
    if (!MonthName.contains(QStringLiteral("月")))
        MonthName += QStringLiteral("月");
    DayName = LunarDayName(ld);
    return true;
}

QString LunarDateText(int Date)
{
    QString y, m, d;
    if (!NLDateParts(QDate(Date / 10000, Date / 100 % 100, Date % 100), y, m, d))
        return {};
    return y + QStringLiteral("年") + m + d + QStringLiteral("日");
}

// Converts only the first day of each lunar month met, then counts ld up to that month's length. 1
// February 2024 is lunar day 22 of a 30-day month: days 1 to 9 take the names of 22 to 30, and the
// second round starts at day 10 with 正月. The list keeps one entry per day because RefreshDate
// takes its size as the length of the month.
QStringList LunarCellNames(int year, int month)
{
    const int days = QDate(year, month, 1).daysInMonth();
    QStringList names;
    int s = 1;
    // A Gregorian month touches at most three lunar months.
    for (int round = 0; round < 3 && s <= days; ++round) {
        int ly = 0, lm = 0, ld = 0;
        SolarToLunar(year, month, s, ly, lm, ld);
        if (ly == 0)
            break;
        const int len = LunarMonthDays(ly, lm);
        for (; s <= days && ld <= len; ++s, ++ld)
            names << (ld == 1 ? LunarMonthName(lm) : LunarDayName(ld));
    }
    while (names.size() < days) // days outside the table stay unnamed
        names << QString();
    return names;
}

TWnlDayCell::TWnlDayCell(int tag, QWidget *parent) : QLabel(parent), Tag(tag)
{
    setObjectName(QStringLiteral("H%1").arg(tag));
    setFixedSize(44, 18);
    setAlignment(Qt::AlignCenter);
    setCursor(Qt::PointingHandCursor);
    setTextColor(columnColor(tag));
}

void TWnlDayCell::setTextColor(const QColor &c)
{
    m_color = c;
    QPalette p = palette();
    p.setColor(QPalette::WindowText, c);
    setPalette(p);
}

void TWnlDayCell::mousePressEvent(QMouseEvent *e)
{
    if (e->button() == Qt::LeftButton)
        emit clicked(this);
}

// A double click begins with a plain press, so clicked has already selected this cell when the
// form accepts.
void TWnlDayCell::mouseDoubleClickEvent(QMouseEvent *e)
{
    if (e->button() == Qt::LeftButton)
        emit doubleClicked(this);
}

TWnlForm::TWnlForm(QWidget *parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("WnlForm"));
    setWindowTitle(QStringLiteral("万年历精简版"));
    setWindowFlags(windowFlags() | Qt::WindowStaysOnTopHint);
    setFixedSize(341, 244);
    setAutoFillBackground(true);

    DateTimePicker1 = new QDateEdit(this);
    DateTimePicker1->setObjectName(QStringLiteral("DateTimePicker1"));
    DateTimePicker1->setDisplayFormat(QStringLiteral("公元yyyy年MM月dd日"));
    DateTimePicker1->setDateRange(PickerMin, PickerMax);
    DateTimePicker1->setGeometry(8, 6, 180, 22);
    // Connected after the range is set: the handler uses the H cells, which are only created
    // further down.
    connect(DateTimePicker1, &QDateEdit::dateChanged, this, [this] { DateTimePicker1Change(); });

    BackBox = new QFrame(this);
    BackBox->setObjectName(QStringLiteral("BackBox"));
    BackBox->setStyleSheet(QStringLiteral("background-color: rgb(255,255,0);"));
    BackBox->setGeometry(0, 0, 44, 18);

    const char16_t *const week[7] = {u"星期日", u"星期一", u"星期二", u"星期三", u"星期四", u"星期五", u"星期六"};
    for (int i = 0; i < 7; ++i) {
        XQ[i] = new QLabel(QString::fromUtf16(week[i]), this);
        XQ[i]->setObjectName(QStringLiteral("XQ%1").arg(i));
        XQ[i]->setAlignment(Qt::AlignCenter);
        XQ[i]->setGeometry(10 + i * 46, 34, 44, 18);
    }
    // At most 6 blank cells precede the first and 31 days follow, hence 37. Cell 36 lands in
    // column 1 of row 5, at x 56, y 166.
    for (int i = 0; i < 37; ++i) {
        H[i] = new TWnlDayCell(i, this);
        H[i]->move(10 + (i % 7) * 46, 56 + (i / 7) * 22);
        connect(H[i], &TWnlDayCell::clicked, this, &TWnlForm::H0Click);
        connect(H[i], &TWnlDayCell::doubleClicked, this, [this] { BitBtn1->click(); });
    }
    LabelNL = new QLabel(QStringLiteral("阴阳历混合查询工具"), this);
    LabelNL->setObjectName(QStringLiteral("LabelNL"));
    LabelNL->setGeometry(10, 190, 321, 18);
    BitBtn1 = new QPushButton(QStringLiteral("确定"), this);
    BitBtn1->setObjectName(QStringLiteral("BitBtn1"));
    BitBtn1->setDefault(true);
    BitBtn1->setGeometry(170, 212, 75, 25);
    connect(BitBtn1, &QPushButton::clicked, this, &QDialog::accept);
    BitBtn2 = new QPushButton(QStringLiteral("取消"), this);
    BitBtn2->setObjectName(QStringLiteral("BitBtn2"));
    BitBtn2->setGeometry(256, 212, 75, 25);
    connect(BitBtn2, &QPushButton::clicked, this, &QDialog::reject);
}

int TWnlForm::DateToInt(const QDate &Date)
{
    return Date.year() * 10000 + Date.month() * 100 + Date.day();
}

int TWnlForm::PickDate(int Date, bool Solar)
{
    QDate start;
    if (Date < 18000000) {
        start = Clock::now().date();
    } else if (Solar) {
        start = QDate(Date / 10000, Date / 100 % 100, Date % 100);
    } else {
        int ly = 0, lm = 0, ld = 0, y = 0, m = 0, d = 0;
        if (DecodeLunarInt(Date, ly, lm, ld))
            LunarToSolar(ly, lm, ld, y, m, d);
        // A y still 0 means that no solar day was found; the invalid date then returns -1 before
        // the dialog opens.
        start = y ? QDate(y, m, d) : QDate();
    }
    if (!start.isValid())
        return -1;
    CurrentDate = start;
    if (Dialogs::execDialog(this) != QDialog::Accepted)
        return -1;
    const QDate picked = DateTimePicker1->date();
    if (Solar)
        return DateToInt(picked);
    int ly = 0, lm = 0, ld = 0;
    SolarToLunar(picked.year(), picked.month(), picked.day(), ly, lm, ld);
    return ly ? EncodeLunarInt(ly, lm, ld) : -1;
}

void TWnlForm::RefreshDate(const QDate &Date)
{
    for (TWnlDayCell *c : std::as_const(MarkedCells))
        c->setTextColor(columnColor(c->Tag));
    MarkedCells.clear();
    const QStringList names = LunarCellNames(Date.year(), Date.month());
    const QDate first(Date.year(), Date.month(), 1);
    // Qt counts Monday 1 to Sunday 7, and % 7 turns Sunday into 0. 1 February 2024 is a Thursday:
    // FirstWeekday is 4, day 10 goes to H[13], and cells 33 to 36 are hidden after day 29.
    FirstWeekday = first.dayOfWeek() % 7;
    for (int i = 0; i < FirstWeekday; ++i)
        H[i]->hide();
    for (int d = 1; d <= names.size(); ++d) {
        TWnlDayCell *c = H[FirstWeekday + d - 1];
        const QString &name = names.at(d - 1);
        c->setText(QString::number(d) + name);
        c->show();
        // 闰 is tested as well because a leap month's name such as 闰二 has no 月.
        if (name.contains(QStringLiteral("月")) || name.contains(QStringLiteral("闰"))) {
            c->setTextColor(CellBlue);
            MarkedCells << c;
        }
    }
    for (int i = FirstWeekday + int(names.size()); i < 37; ++i)
        H[i]->hide();
}

void TWnlForm::NLDateStr(QString &YearDigits, QString &MonthName, QString &DayName) const
{
    NLDateParts(CurrentDate, YearDigits, MonthName, DayName);
}

void TWnlForm::UpdateLunarLabel()
{
    LabelNL->setText(LunarDateText(DateToInt(CurrentDate)));
}

void TWnlForm::WnlJs()
{
    CurrentDate = DateTimePicker1->date();
}

void TWnlForm::selectDay(int day)
{
    const int i = FirstWeekday + day - 1;
    if (i >= 0 && i < 37)
        H0Click(H[i]);
}

void TWnlForm::H0Click(TWnlDayCell *Cell)
{
    BackBox->setGeometry(Cell->geometry());
    BackBox->lower();
    // During a picker change CurrentDate may still hold the previous month, so only the highlight
    // moves.
    if (m_pickerChanging)
        return;
    // Reverses the placing in RefreshDate: tag 13 with FirstWeekday 4 is day 10.
    const QDate d(CurrentDate.year(), CurrentDate.month(), Cell->Tag - FirstWeekday + 1);
    if (!d.isValid())
        return;
    // Set before the picker, whose signal arrives inside setDate: DateTimePicker1Change then sees
    // the same month and leaves the grid alone.
    CurrentDate = d;
    DateTimePicker1->setDate(CurrentDate);
    UpdateLunarLabel();
}

void TWnlForm::DateTimePicker1Change()
{
    if (m_pickerChanging)
        return;
    m_pickerChanging = true;
    const QDate p = DateTimePicker1->date();
    // Compares against the old CurrentDate, which is therefore replaced only after the grid and
    // highlight are done.
    if (p.year() != CurrentDate.year() || p.month() != CurrentDate.month())
        RefreshDate(p);
    selectDay(p.day());
    CurrentDate = p;
    m_pickerChanging = false;
    UpdateLunarLabel();
}

void TWnlForm::showEvent(QShowEvent *e)
{
    QDialog::showEvent(e);
    {
        // Unblocked, the handler would find picker and CurrentDate in the same month, skip the
        // refresh and select a cell by an outdated FirstWeekday.
        const QSignalBlocker block(DateTimePicker1);
        DateTimePicker1->setDate(CurrentDate);
    }
    RefreshDate(CurrentDate);
    selectDay(CurrentDate.day());
    UpdateLunarLabel();
    WnlJs();
}

void TWnlForm::wheelEvent(QWheelEvent *e)
{
    if (focusWidget() != DateTimePicker1) {
        QDialog::wheelEvent(e);
        return;
    }
    // Every second wheel message steps the picker once.
    m_wheelPhase ^= 1;
    if (m_wheelPhase == 0) {
        // Scrolling down, or a zero angle, sends Down, which lowers the picker's current section;
        // scrolling up raises it.
        QKeyEvent key(QEvent::KeyPress, e->angleDelta().y() <= 0 ? Qt::Key_Down : Qt::Key_Up, Qt::NoModifier);
        QCoreApplication::sendEvent(DateTimePicker1, &key);
    }
    e->accept();
}
