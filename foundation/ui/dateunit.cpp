/*
 * Lets the user pick a day in a modal calendar and can hold the choice to one accounting period.
 * With LockedPeriod set, OkClick accepts only a day inside it, while reject and closeEvent block
 * the other ways out. LockedPeriod therefore has to be set before Execute runs the dialog.
 */
#include "dateunit.h"

#include "dialogexec.h"

#include <QCalendarWidget>
#include <QCloseEvent>
#include <QHBoxLayout>
#include <QPushButton>
#include <QVBoxLayout>

bool DateInPeriod(const QDate &date, const QString &period)
{
    if (period.isEmpty())
        return true;
    // Zero padding makes the text comparable: 5 March 2024 gives "202403".
    return QStringLiteral("%1%2")
               .arg(date.year(), 4, 10, QLatin1Char('0'))
               .arg(date.month(), 2, 10, QLatin1Char('0')) == period;
}

QDate PeriodLastDay(const QString &period)
{
    bool ok = false;
    const int n = period.toInt(&ok);
    if (!ok || period.size() != 6)
        return {};
    // "202402" splits into 2024 and 2 and yields 29 February; "202413" has no month 13 and yields
    // an invalid date.
    const QDate first(n / 100, n % 100, 1);
    return first.isValid() ? QDate(first.year(), first.month(), first.daysInMonth()) : QDate();
}

TDateForm::TDateForm(QWidget *parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("DateForm"));
    setWindowTitle(QStringLiteral("编辑日期"));
    MonthCalendar1 = new QCalendarWidget(this);
    MonthCalendar1->setObjectName(QStringLiteral("MonthCalendar1"));
    ButtonOK = new QPushButton(QStringLiteral("确定"), this);
    ButtonOK->setDefault(true);
    ButtonCancel = new QPushButton(QStringLiteral("取消"), this);
    auto *buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(ButtonOK);
    buttons->addWidget(ButtonCancel);
    auto *lay = new QVBoxLayout(this);
    lay->addWidget(MonthCalendar1);
    lay->addLayout(buttons);
    connect(ButtonOK, &QPushButton::clicked, this, &TDateForm::OkClick);
    connect(ButtonCancel, &QPushButton::clicked, this, &TDateForm::reject);
    // A double click on a day (or Enter) acts as OK.
    connect(MonthCalendar1, &QCalendarWidget::activated, this, [this](const QDate &) { OkClick(); });
}

// An invalid date opens the calendar on today. On cancel, date is left untouched; an empty caption
// keeps the title already set.
bool TDateForm::Execute(QDate &date, const QString &caption)
{
    if (!caption.isEmpty())
        setWindowTitle(caption);
    MonthCalendar1->setSelectedDate(date.isValid() ? date : QDate::currentDate());
    // Cleared for each run, or an earlier OK would let closeEvent through in a locked period.
    m_closingByOk = false;
    ButtonCancel->setEnabled(LockedPeriod.isEmpty());
    if (Dialogs::execDialog(this) != QDialog::Accepted)
        return false;
    date = MonthCalendar1->selectedDate();
    return true;
}

void TDateForm::OkClick()
{
    const QDate d = MonthCalendar1->selectedDate();
    if (!DateInPeriod(d, LockedPeriod)) {
        Dialogs::messageBox(QStringLiteral("日期超出【帐务期间】范围,请重新输入!"), QStringLiteral("消息"),
                            Dialogs::IconError, this);
        // Moves the selection back into the period, so pressing OK again can succeed.
        MonthCalendar1->setSelectedDate(PeriodLastDay(LockedPeriod));
        return;
    }
    // Set before accept so that closeEvent does not refuse a close that came from OK.
    m_closingByOk = true;
    accept();
}

void TDateForm::showEvent(QShowEvent *e)
{
    // Repeated here so that a form shown without Execute also follows LockedPeriod.
    ButtonCancel->setEnabled(LockedPeriod.isEmpty());
    QDialog::showEvent(e);
}

void TDateForm::closeEvent(QCloseEvent *e)
{
    if (!LockedPeriod.isEmpty() && !m_closingByOk) {
        e->ignore(); // a locked period is left only through OK
        return;
    }
    QDialog::closeEvent(e);
}

// Escape arrives here as well as the cancel button, so disabling the button alone would not hold
// the dialog.
void TDateForm::reject()
{
    if (!LockedPeriod.isEmpty())
        return;
    QDialog::reject();
}
