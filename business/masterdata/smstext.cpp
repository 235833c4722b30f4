/*
 * Plain functions for the text behind the SMS page: they count and clean typed phone numbers,
 * measure a message against 70 characters, and turn schedules, reminders and cycles into text and
 * back. No function keeps state between calls; the item lists are static and built on first use.
 * The readers accept loose input and fall back to defaults, so a caller that must tell bad input
 * from empty input has to look at the Ok flag or the bool result. CountBoxNumbers and CleanNumbers
 * share one idea of a digit run but not one idea of a valid number.
 */
#include "smstext.h"

#include <QDateTime>
#include <QSet>
#include <QTimeZone>
#include <algorithm>

QString ToHalfWidth(const QString &Text)
{
    QString out(Text);
    for (QChar &c : out) {
        const char16_t u = c.unicode();
        if (u == 0x3000)
            c = QChar(u' ');
        else if (u >= 0xFF01 && u <= 0xFF5E)
            c = QChar(char16_t(u - 0xFEE0));
    }
    return out;
}

namespace {
// Calls Take(start, length) for each run of the half-width line; runs are kept as views.
template <typename F> void scanRuns(const QString &Line, F &&Take)
{
    // Skipped characters leave the run open, so "138-00 1" is one run, "138001"; only a comma, a
    // semicolon or the end of the line closes it.
    QString run;
    for (QChar c : Line) {
        char16_t u = c.unicode();
        if (u == 0x3000)
            u = u' ';
        else if (u >= 0xFF01 && u <= 0xFF5E)
            u = char16_t(u - 0xFEE0);
        if (u >= u'0' && u <= u'9')
            run.append(QChar(u));
        else if (u == u',' || u == u';') {
            if (!run.isEmpty())
                Take(run);
            run.clear();
        }
    }
    if (!run.isEmpty())
        Take(run);
}
} // namespace

int CountBoxNumbers(const QStringList &Lines)
{
    int n = 0;
    // Every run counts, whatever its length and however often it occurs, so this can exceed what
    // CleanNumbers keeps.
    for (const QString &line : Lines)
        scanRuns(line, [&n](const QString &) { ++n; });
    return n;
}

int CountBoxNumbers(const QString &Box)
{
    int n = 0;
    bool inRun = false;
    for (QChar c : Box) {
        char16_t u = c.unicode();
        // U+3000 needs no folding here, as a blank neither extends nor ends a run.
        if (u >= 0xFF01 && u <= 0xFF5E)
            u = char16_t(u - 0xFEE0);
        if (u >= u'0' && u <= u'9') {
            inRun = true;
        } else if (u == u',' || u == u';' || u == u'\n' || u == u'\r' || u == 0x2029) {
            n += inRun ? 1 : 0;
            inRun = false;
        }
    }
    // The last run has no separator behind it: "138,139" adds 1 at the comma and 1 here.
    return n + (inRun ? 1 : 0);
}

QStringList CleanNumbers(const QStringList &Lines)
{
    QSet<QString> taken;
    taken.reserve(Lines.size());
    QStringList out;
    // Going upwards makes the lowest line win, while within one line the first occurrence wins.
    // With valid numbers A and B, the lines "A,B" and "A" become "B" and "A"; prepend restores the
    // top-down order.
    for (qsizetype i = Lines.size() - 1; i >= 0; --i) {
        QString result;
        scanRuns(Lines.at(i), [&](const QString &run) {
            if (run.size() != 11 || run.at(0) != u'1' || taken.contains(run))
                return;
            taken.insert(run);
            if (!result.isEmpty())
                result += u',';
            result += run;
        });
        if (!result.isEmpty())
            out.prepend(result);
    }
    return out;
}

QString JoinNumbers(const QStringList &Lines)
{
    return Lines.join(u',');
}

int CountNumbers(const QString &Joined)
{
    return int(Joined.split(u',', Qt::SkipEmptyParts).size());
}

TSmsLength SmsLength(const QString &Signature, const QString &Text)
{
    TSmsLength l;
    // size() counts UTF-16 units, so a character outside the basic plane takes two. A signature of
    // 4 and a text of 30 leave 70 - 6 - 30 = 34.
    l.Signature = int(Signature.size()) + 2;
    l.Text = int(Text.size());
    // Clamped: a huge text must not wrap round to a positive remainder.
    l.Remaining = qint16(std::max(-32768, 70 - l.Signature - l.Text));
    return l;
}

QString SmsLengthText(const TSmsLength &L)
{
    if (L.Remaining >= 0)
        return QStringLiteral("已输入内容%1字  签名%2字  还剩%3字  最多70字")
            .arg(L.Text)
            .arg(L.Signature)
            .arg(L.Remaining);
    return QStringLiteral("已输入内容%1字  签名%2字  超过%3字  最多70字")
        .arg(L.Text)
        .arg(L.Signature)
        .arg(-int(L.Remaining));
}

qint64 ScheduleSeconds(const QString &Text, bool *Ok)
{
    if (Ok)
        *Ok = true;
    if (Text.trimmed().isEmpty())
        return 0;
    QDateTime t = QDateTime::fromString(Text.trimmed(), QStringLiteral("yyyy-MM-dd HH:mm:ss"));
    // A date without a time is accepted and means midnight.
    if (!t.isValid())
        t = QDateTime::fromString(Text.trimmed(), QStringLiteral("yyyy-MM-dd"));
    if (!t.isValid()) {
        if (Ok)
            *Ok = false;
        // The same 0 as for an empty text; only Ok tells them apart.
        return 0;
    }
    // The wall-clock time as if it were UTC: no time-zone shift.
    return QDateTime(t.date(), t.time(), QTimeZone::utc()).toSecsSinceEpoch();
}

QString ReminderValue(const TReminderRow &Row)
{
    return (Row.On ? QStringLiteral("1") : QStringLiteral("0")) + u',' + Row.Recipient + u',' + Row.Time;
}

TReminderRow ReadReminderValue(const QString &Value)
{
    TReminderRow r;
    const qsizetype first = Value.indexOf(u',');
    r.On = (first < 0 ? Value : Value.left(first)) == QLatin1String("1");
    if (first < 0)
        return r;
    const qsizetype last = Value.lastIndexOf(u',');
    // A single comma means flag and recipient, with the time left empty. With more, "1,a,b,08:00"
    // gives recipient "a,b" and time "08:00", so a time must not hold a comma.
    if (last == first) {
        r.Recipient = Value.mid(first + 1);
        return r;
    }
    r.Recipient = Value.mid(first + 1, last - first - 1);
    r.Time = Value.mid(last + 1);
    return r;
}

QString BirthdayKey(bool On, const QString &DaysText)
{
    bool ok = false;
    const int days = DaysText.trimmed().toInt(&ok);
    // No separator: on with 3 days gives "13", off with an unreadable text gives "00".
    return (On ? QStringLiteral("1") : QStringLiteral("0")) + QString::number(ok ? days : 0);
}

const QStringList &CycleItems()
{
    // The order matters: ParseCycleText and CycleText treat index 0 as the cycle without a day.
    static const QStringList items = {QStringLiteral("每日"), QStringLiteral("每周"), QStringLiteral("每月")};
    return items;
}

const QStringList &HourItems()
{
    static const QStringList items = [] {
        QStringList l;
        for (int h = 0; h < 24; ++h)
            l << QStringLiteral("%1时").arg(h);
        return l;
    }();
    return items;
}

QStringList DayItems(const QString &Cycle)
{
    if (Cycle == QStringLiteral("每周"))
        return QStringLiteral("星期一,星期二,星期三,星期四,星期五,星期六,星期日").split(u',');
    if (Cycle == QStringLiteral("每月")) {
        QStringList l;
        for (int d = 1; d <= 28; ++d)
            l << QStringLiteral("%1日").arg(d);
        l << QStringLiteral("月末");
        return l;
    }
    return {};
}

bool ParseCycleText(const QString &Text, TCycleText &Out)
{
    const QStringList f = Text.split(u' ', Qt::SkipEmptyParts);
    const QStringList &hours = HourItems();
    // Hours carry no leading zero, so "08时" is not found and becomes "0时".
    auto hourOf = [&hours](const QString &h) { return hours.contains(h) ? h : hours.first(); };
    if (f.size() < 2) {
        Out = {CycleItems().at(0), {}, hours.first()};
        return true;
    }
    if (f.size() == 2 && f.at(0) == CycleItems().at(0)) {
        Out = {CycleItems().at(0), {}, hourOf(f.at(1))};
        return true;
    }
    if (f.size() == 3) {
        const qsizetype c = CycleItems().indexOf(f.at(0));
        // Three fields need a cycle with days, so "每日" or an unknown word becomes "每周". That also
        // keeps DayItems non-empty for days.first() below.
        Out.Cycle = c > 0 ? f.at(0) : CycleItems().at(1);
        const QStringList days = DayItems(Out.Cycle);
        Out.Day = days.contains(f.at(1)) ? f.at(1) : days.first();
        Out.Hour = hourOf(f.at(2));
        return true;
    }
    return false;
}

QString CycleText(const TCycleText &C)
{
    if (C.Cycle != CycleItems().at(0))
        return C.Cycle + u' ' + C.Day + u' ' + C.Hour;
    return C.Cycle + u' ' + C.Hour;
}
