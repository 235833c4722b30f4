/*
 * Joins a date editor and a time editor in one frame, so that the day is read from the first and
 * the clock time from the second. A write hands the same full QDateTime to both, and each shows
 * its own part. An event filter on both carries Enter, Left and Right across the gap between them,
 * and a change in either one calls OnChange with the frame as sender. Switching seconds on or off
 * rebuilds the time format, then the positions and the frame's width that depend on it.
 */
#include "qordatetime.h"

#include "clock.h"

#include <QKeyEvent>
#include <QLineEdit>

TQORDateTime::TQORDateTime(QWidget *owner) : QFrame(owner)
{
    setFrameShape(QFrame::NoFrame);
    setFixedHeight(22);
    setAutoFillBackground(true);
    DateTimePicker1 = new QDateTimeEdit(this);
    DateTimePicker1->setDisplayFormat(QStringLiteral("yyyy年MM月dd日"));
    DateTimePicker1->setCalendarPopup(true);
    DateTimePicker1->setGeometry(1, 1, 109, 20);
    DateTimePicker2 = new QDateTimeEdit(this);
    DateTimePicker2->setGeometry(110, 1, 72, 20);
    // One reading of the clock serves both pickers, so the date and the time cannot fall on
    // different sides of midnight.
    const QDateTime now = Clock::now();
    DateTimePicker1->setDateTime(now);
    DateTimePicker2->setDateTime(now);
    // The widths fit the Windows picker; Qt's spin buttons need room of their own.
    DateTimePicker1->resize(std::max(109, DateTimePicker1->sizeHint().width()), 20);
    // Runs once the date picker has its final width, because the time picker is placed from that
    // picker's right edge.
    ApplyTimeFormat();
    for (QDateTimeEdit *p : {DateTimePicker1, DateTimePicker2}) {
        connect(p, &QDateTimeEdit::dateTimeChanged, this, [this] {
            if (OnChange)
                OnChange(this);
        });
        p->installEventFilter(this);
    }
    resize(DateTimePicker2->geometry().right() + 2, 22);
}

qint64 TQORDateTime::Date() const
{
    const QDate d = DateTimePicker1->date();
    const QTime t = DateTimePicker2->time();
    // Each part gets its own decimal places: 2024-03-05 14:07 gives 202403051407. The sum outgrows
    // 32 bits, hence the casts, and seconds are left out.
    return qint64(d.year()) * 100000000 + qint64(d.month()) * 1000000 + qint64(d.day()) * 10000 + t.hour() * 100 +
           t.minute();
}

bool TQORDateTime::SetDate(qint64 V)
{
    QDateTime dt;
    if (V > 190000000000LL) {
        // The last four digits are the time and the rest is the date: 202403051407 splits into
        // 20240305, read as 2024, 3 and 5, and 1407, read as 14 and 7.
        const qint64 d = V / 10000;
        const QDate date(int(d / 10000), int((d % 10000) / 100), int(d % 100));
        const QTime time(int((V % 10000) / 100), int(V % 100));
        // A value whose parts form no date is refused and leaves both pickers as they are.
        if (!date.isValid() || !time.isValid())
            return false;
        dt = QDateTime(date, time);
    } else {
        dt = Clock::now();
    }
    SetDateTime(dt);
    return true;
}

QDateTime TQORDateTime::DateTime() const
{
    const QTime t = DateTimePicker2->time();
    // Rebuilding the time from its parts drops the milliseconds a clock reading can carry; seconds
    // stay in, unlike in Date.
    return QDateTime(DateTimePicker1->date(), QTime(t.hour(), t.minute(), t.second()));
}

void TQORDateTime::SetDateTime(const QDateTime &dt)
{
    // The pickers change one after the other, so OnChange can run twice, the first time with the
    // new date beside the old time.
    DateTimePicker1->setDateTime(dt);
    DateTimePicker2->setDateTime(dt);
}

void TQORDateTime::SetTimeIsSecond(bool v)
{
    m_timeIsSecond = v;
    ApplyTimeFormat();
}

void TQORDateTime::ApplyTimeFormat()
{
    DateTimePicker2->setDisplayFormat(m_timeIsSecond ? QStringLiteral("HH时mm分ss秒") : QStringLiteral("HH时mm分"));
    // Placed after the format is set, since the size hint is measured for the current format; 96
    // or 72 is only the least width.
    DateTimePicker2->setGeometry(DateTimePicker1->geometry().right() + 1, 1,
                                 std::max(m_timeIsSecond ? 96 : 72, DateTimePicker2->sizeHint().width()), 20);
    resize(DateTimePicker2->geometry().right() + 2, 22);
}

int TQORDateTime::CurrentField(const QDateTimeEdit *picker)
{
    const int i = picker ? picker->currentSectionIndex() : -1;
    // The editor counts editable sections alone, so doubling skips the literal after each one:
    // section 1, the month, is field 2.
    return i < 0 ? -1 : i * 2;
}

void TQORDateTime::SelectField(QDateTimeEdit *picker, int field)
{
    // Halving undoes CurrentField, and an odd field falls back to the section before it: 3 selects
    // section 1. A field out of range changes nothing.
    if (field >= 0 && field / 2 < picker->sectionCount())
        picker->setCurrentSectionIndex(field / 2);
}

// Returns true when the key was used up here, which makes eventFilter swallow it; false leaves the
// key to the picker. Left and Right go round in a ring, so Left on the year lands on the last time
// field and Right on that field lands on the year.
bool TQORDateTime::PickerKeyDown(QDateTimeEdit *sender, int key)
{
    const int lastTime = m_timeIsSecond ? 4 : 2;
    const int field = CurrentField(sender);
    auto jump = [](QDateTimeEdit *to, int f) {
        to->setFocus(Qt::OtherFocusReason);
        SelectField(to, f);
        return true;
    };
    switch (key) {
    case Qt::Key_Return:
    case Qt::Key_Enter:
        if (sender == DateTimePicker1)
            return jump(DateTimePicker2, 0);
        // On to the next control, as Tab would.
        for (QWidget *w = sender->nextInFocusChain(); w && w != sender; w = w->nextInFocusChain())
            if ((w->focusPolicy() & Qt::TabFocus) && w->isVisible() && w->isEnabled() && w != DateTimePicker2 &&
                !sender->isAncestorOf(w)) {
                w->setFocus(Qt::TabFocusReason);
                return true;
            }
        // The focus chain came back to the sender without a usable control, so Enter stays with
        // the picker.
        return false;
    case Qt::Key_Left:
        if (sender == DateTimePicker2 && field == 0)
            return jump(DateTimePicker1, 4);
        if (sender == DateTimePicker1 && field == 0)
            return jump(DateTimePicker2, lastTime);
        return false;
    case Qt::Key_Right:
        if (sender == DateTimePicker1 && field == 4)
            return jump(DateTimePicker2, 0);
        if (sender == DateTimePicker2 && field == lastTime)
            return jump(DateTimePicker1, 0);
        return false;
    default:
        return false;
    }
}

bool TQORDateTime::eventFilter(QObject *watched, QEvent *event)
{
    if (event->type() == QEvent::KeyPress && (watched == DateTimePicker1 || watched == DateTimePicker2))
        if (PickerKeyDown(static_cast<QDateTimeEdit *>(watched), static_cast<QKeyEvent *>(event)->key()))
            return true;
    return QFrame::eventFilter(watched, event);
}
